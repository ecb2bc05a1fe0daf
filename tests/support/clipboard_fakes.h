// Fakes of the system clipboard and of the Operation Mask dialog
// (engine/model/session/clipboard_services.h), as the application's services
// stand: the clipboard keeps the last image put (its pixels, size and
// private type) and counts the puts; the dialog hands out a store and
// counts the times its pick buttons were switched off.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/model/session/clipboard_services.h"

class FakeClipboardService : public ClipboardService {
public:
    std::uint8_t* viewImageBuffer(std::int32_t width, std::int32_t height) override {
        if (refuse_buffer) return nullptr;
        buffer.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
        return buffer.data();
    }
    Boolean putImage(std::int32_t w, std::int32_t h, const char* own_type) override {
        ++puts;
        width = w;
        height = h;
        image.swap(buffer);
        mime = own_type ? own_type : "";
        own = TRUE;
        return TRUE;
    }
    Boolean hasImage() override { return image.empty() ? FALSE : TRUE; }
    const std::uint8_t* viewImageARGB(std::int32_t* w, std::int32_t* h) override {
        if (image.empty()) return nullptr;
        *w = width;
        *h = height;
        return image.data();
    }
    Boolean hasText() override { return text.empty() ? FALSE : TRUE; }
    Boolean readText(std::string* out) override {
        *out = text;
        return text.empty() ? FALSE : TRUE;
    }
    Boolean isOwnContent() override { return own; }

    std::vector<std::uint8_t> buffer;  // handed out for the next put
    std::vector<std::uint8_t> image;   // the last image put
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string mime;
    std::string text;
    std::int32_t puts = 0;
    Boolean own = FALSE;
    bool refuse_buffer = false;
};

class FakeOpMaskPick : public OpMaskPickService {
public:
    Boolean isPickOn() override { return pick_on; }
    PIX_STORE* viewPickedMaskStore() override { return store; }
    void switchPickOff() override {
        pick_on = FALSE;
        ++switched_off;
    }

    Boolean pick_on = FALSE;
    PIX_STORE* store = nullptr;
    std::int32_t switched_off = 0;
};
