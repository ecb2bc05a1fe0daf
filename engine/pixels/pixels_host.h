// What the pixel layer asks of the session above it.
//
// The pixel layer never includes the session: the session implements this
// small interface and installs it when it starts (setPixelsHost), and takes
// it away when it ends. The page pool and the texts for the user come from
// the foundation's host (engine/foundation/engine_host.h). Without a host the
// pixel layer does without: stores get no background colour from the palette
// and no scratch store can be had.
#pragma once

#include <cstdint>

class COLOR;
class PIX_STORE;

class PIXELS_HOST {
public:
    virtual ~PIXELS_HOST() = default;
    // The palette's background colour, or null when there is none.
    virtual COLOR* viewBackgroundColor() = 0;
    // A new temporary store from the session's scratch manager; null when
    // there is none.
    virtual void newScratchStore(PIX_STORE** store_ptr) = 0;
};

// The installed host, null when none.
PIXELS_HOST* pixelsHost() noexcept;
void setPixelsHost(PIXELS_HOST* host) noexcept;
