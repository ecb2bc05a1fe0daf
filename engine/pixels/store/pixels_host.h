// What the pixel layer asks of the session above it.
//
// The pixel layer never includes the session: the session implements this
// small interface and installs it when it starts (setPixelsHost), and takes
// it away when it ends. The page pool and the texts for the user come from
// the foundation's host (engine/foundation/core/engine_host.h). Without a host the
// pixel layer does without: stores get no background colour from the palette,
// no scratch store can be had and nothing is redisplayed.
#pragma once

#include <cstdint>

class COLOR;
class PICTURE;
class PIX_STORE;
class TILE;

class PIXELS_HOST {
public:
    virtual ~PIXELS_HOST() = default;
    // The palette's background colour, or null when there is none.
    virtual COLOR* viewBackgroundColor() = 0;
    // A new simple store from the session's scratch manager, listed there;
    // null when there is none.
    virtual void newScratchStore(PIX_STORE** store_ptr) = 0;
    // A new native raster file on a scratch path (a temporary store of the
    // session's scratch manager), listed, not created; null when there is
    // none.
    virtual void newTmpStore(PIX_STORE** store_ptr) { *store_ptr = nullptr; }
    // Takes a store off the scratch manager's lists (not deleted); nothing
    // when it is not listed.
    virtual void removeScratchStore(PIX_STORE* store_ptr) = 0;
    // Redraws the part of the picture that the tile covers (the picture's
    // display layer); nothing without a display.
    virtual void updateDisplay(PICTURE* picture, TILE* tile) = 0;
    // Marks the whole picture for redrawing.
    virtual void invalidateDisplay(PICTURE* picture) = 0;
};

// The installed host, null when none.
PIXELS_HOST* pixelsHost() noexcept;
void setPixelsHost(PIXELS_HOST* host) noexcept;
