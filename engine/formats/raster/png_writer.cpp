// PNG_WRITER and exportPng.
#include "engine/formats/raster/png_writer.h"

#include <string>

#include "engine/formats/library/export_pixels.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Turns an area of a store into a PNG file and the outcome into an error report. exportPng checks
// the pixel type, builds a PNG_WRITER, whose constructor does the writing, and then reads the
// writer's flags. An error already on the status stack is left as it is; only an empty area or
// another failure without a status is reported here.
constexpr const char* LOC_CREATE = "PNG_RASTER_FILE::create";

// One copy for all writers, so a setCompression call holds for later exports until the next call.
image_io::PngOptions png_options;

}  // namespace

void PNG_WRITER::setCompression(const image_io::PngOptions& options) noexcept { png_options = options; }

PNG_WRITER::PNG_WRITER(PIX_STORE* store, const char* path, std::int32_t bits, Boolean whole) {
    ENGINE_ROUTINE;
    if (!store || !path || bits != 32) {
        ok_ = FALSE;
        return;
    }
    BBOX area;
    exportArea(store, whole, &area);
    if (statusFailed()) {
        ok_ = FALSE;
        return;
    }
    if (area.isEmpty()) {
        ok_ = FALSE;
        empty_ = TRUE;
        return;
    }
    image_io::Result result;
    {
        STORE_ROWS rows(store, area);
        if (!rows.viewOk()) {
            ok_ = FALSE;
            return;
        }
        width_ = rows.width();
        height_ = rows.height();
        result = image_io::savePngRows(path, rows, png_options);
    }
    if (statusFailed()) {
        ok_ = FALSE;
        return;
    }
    if (!result.ok()) {
        ok_ = FALSE;
        reason_ = result.reason;
    }
}

void exportPng(PIX_STORE* store, const char* path, Boolean whole) {
    ENGINE_ROUTINE;
    // A null store gets type 0, which the test below refuses.
    const Otype type = store ? store->pixelType() : 0;
    if (type != RGBA8 && type != CMYKA8 && type != GRAYA8) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE);
        return;
    }
    PNG_WRITER writer(store, path, 32, whole);
    if (statusFailed()) return;
    if (writer.viewEmpty()) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE);
    } else if (!writer.viewOk()) {
        // No status is set here, so the reason is all the caller learns; it is empty when the
        // writer stopped before the library call.
        const std::string text = "File error: " + writer.viewReason();
        reportError(OS_FILE_ERROR, text.c_str(), LOC_CREATE);
    }
}
