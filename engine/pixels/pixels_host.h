// What the pixel layer asks of the session above it.
//
// The pixel layer never includes the session: the session implements this
// small interface and installs it when it starts (setPixelsHost), and takes
// it away when it ends. Without a host the pixel layer does without: stores
// get no background colour from the palette, no page pool is asked before a
// store is created, no message is shown, and no scratch store can be had.
#pragma once

#include <cstdint>

class COLOR;
class PAGE_POOL;
class PIX_STORE;

class PIXELS_HOST {
public:
    virtual ~PIXELS_HOST() = default;
    // The palette's background colour, or null when there is none.
    virtual COLOR* viewBackgroundColor() = 0;
    // The page pool that decides whether a store of a number of bytes may be
    // created, or null.
    virtual PAGE_POOL* viewPagePool() = 0;
    // Shows a string-table text (text id, caption id or -1, style).
    virtual void showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style) = 0;
    // A new temporary store from the session's scratch manager; null when
    // there is none.
    virtual void newScratchStore(PIX_STORE** store_ptr) = 0;
};

// The installed host, null when none.
PIXELS_HOST* pixelsHost() noexcept;
void setPixelsHost(PIXELS_HOST* host) noexcept;
