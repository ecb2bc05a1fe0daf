// The export settings: the format options asked before an export, and the
// size an export is expected to take.
#include "engine/formats/dispatch/export_settings.h"

#include <filesystem>
#include <system_error>

#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/file_format_prompts.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// The store the picture shows: its display store, or its current store
// while it has no display store (a picture no window shows yet).
PIX_STORE* shownStore(PICTURE* picture) {
    if (!picture) return nullptr;
    PIX_STORE* store = picture->viewDisplayStore();
    // Reached only when viewDisplayStore gave null; the result can still be null, which both
    // callers test for.
    if (!store) picture->viewCurrPixStore(&store);
    return store;
}

}  // namespace

Boolean EXPORT_OPTIONS::askFormatOptions(const char* path, PICTURE* exported, std::int16_t kind) {
    ENGINE_ROUTINE;
    flag = 1;
    picture = exported;
    PIX_STORE* display = shownStore(exported);
    if (display) {
        float dpi = 0.0f;
        display->viewResolution(&dpi);
        // A resolution of 0 means none is recorded, so 72 is used; 300 stays 300.
        resolution = dpi == 0.0f ? 72.0f : dpi;
        display->viewSize(&width, &height);
    }
    // This must be set before the switch, since the Targa case decides by it whether to ask.
    if (exported) pixel_type = exported->viewPixelType();
    FileFormatPrompts* prompts = theSession ? theSession->viewFileFormatPrompts() : nullptr;
    const auto ask = [&]() -> Boolean {
        // The prompt gets this object itself and can write its answers into it. Without prompts
        // the answer is TRUE and the options keep their present values.
        return prompts ? prompts->askExportOptions(path, exported, kind, this) : TRUE;
    };
    switch (kind) {
        case 2:   // TIFF
        case 16:  // raw
            return ask();
        case 3:  // PICT
            option_value_1 = 8;
            return TRUE;
        case 12:  // Targa
            // Only the two four-channel types listed here lead to a question; other types get 8 in
            // both fields at once.
            if (pixel_type == RGBA8 || pixel_type == CMYKA8) return ask();
            fShortParam1 = 8;
            option_value_1 = 8;
            return TRUE;
        case 1:
        case 4:
        case 6:
        case 7:
        case 10:
        case 14:
        case 15:
            return TRUE;
        default:
            // Kinds 19 to 26 pass without a question; what is left, such as 0, 5 or 8, is refused.
            return kind >= 19 && kind <= 26 ? TRUE : FALSE;
    }
}

void EXPORT_OPTIONS::estimateSaveSize(std::int16_t kind, PICTURE* picture, std::int64_t* out) {
    *out = 0;
    if (!picture) return;
    if (kind == 1) {
        std::error_code error;
        // The error_code overload does not throw for a missing file; *out then keeps the 0 set
        // above.
        const auto size = std::filesystem::file_size(PICTURE_CACHE::filePathOf(picture), error);
        if (!error) *out = static_cast<std::int64_t>(size);
        return;
    }
    PIX_STORE* display = shownStore(picture);
    if (!display) return;
    std::uint32_t width = 0, height = 0;
    display->viewSize(&width, &height);
    const Otype type = display->pixelType();
    // One byte a pixel is taken off the store's size. For a type of 4 bytes, 1000 x 500 pixels
    // give 3 x 500,000 + 1024 = 1,501,024.
    const std::int64_t bytes = type < 26 ? pixBytesPerPixel[type] : 0;
    *out = (bytes - 1) * std::int64_t{width} * std::int64_t{height} + 1024;
}
