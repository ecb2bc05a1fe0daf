// What the engine asks of the system clipboard and of the Operation Mask
// dialog, as interfaces the application implements (optional, like the brush
// services of engine/model/session/brush_services.h; the application builds
// ClipboardService over its toolkit's clipboard).
//  - ClipboardService: images go out as 32-bit ARGB rows (A, R, G, B bytes,
//    rows top first, no padding) written into a buffer the service hands
//    out, then offered on the system clipboard as a plain image and under
//    the private type CLIPBOARD_OWN_MIME_TYPE, so that a later paste can tell
//    this program's own content (isOwnContent) from a foreign image. An
//    image comes back the same way, as ARGB rows in a buffer the service
//    keeps (the toolkit's image converted once, the buffer kept from paste
//    to paste as the export buffer is), which the engine copies once into
//    the store it makes; text comes back as a string.
//  - OpMaskPickService: the Operation Mask dialog's pick toggle, the pixels
//    of its picked mask clip, and its pick buttons, which a paste switches off once it has
//    used the mask.
// Without a service the session answers: nothing on the clipboard, no
// picked mask; an export puts nothing anywhere.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"

class PIX_STORE;

// The private clipboard type under which this program offers its images
// (the application's service puts the image's packed DIB there).
inline constexpr const char* CLIPBOARD_OWN_MIME_TYPE = "application/x-glimmora-dib";

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // A buffer of width x height ARGB pixels for the next putImage (owned by
    // the service, valid until then); null when it cannot be had.
    virtual std::uint8_t* viewImageBuffer(std::int32_t width, std::int32_t height) = 0;
    // Offers the buffer's image on the system clipboard, as a plain image
    // and under own_type; FALSE when the clipboard refused it.
    virtual Boolean putImage(std::int32_t width, std::int32_t height, const char* own_type) = 0;
    virtual Boolean hasImage() = 0;
    // The clipboard's image as width x height ARGB rows in the service's own
    // buffer, valid until the next call on the service; null when it holds
    // none.
    virtual const std::uint8_t* viewImageARGB(std::int32_t* width, std::int32_t* height) = 0;
    virtual Boolean hasText() = 0;
    virtual Boolean readText(std::string* text) = 0;
    // TRUE while the clipboard holds what this process put there last.
    virtual Boolean isOwnContent() = 0;
};

class OpMaskPickService {
public:
    virtual ~OpMaskPickService() = default;
    // The dialog exists, is enabled and its pick toggle is on.
    virtual Boolean isPickOn() = 0;
    // The pixel store of the picked mask clip, open while the dialog holds
    // it (null: none).
    virtual PIX_STORE* viewPickedMaskStore() = 0;
    // Switches the dialog's pick buttons off.
    virtual void switchPickOff() = 0;
};
