// CFileIO::saveFile: a store written as JPEG or BMP through the image layer.
#include <atomic>
#include <string>

#include "engine/formats/library/cfile_io.h"
#include "engine/formats/library/export_pixels.h"
#include "engine/foundation/core/os_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/image_io/image_io.h"

namespace {

constexpr const char* LOC_SAVE = "CFileIO::saveFile( )";

}  // namespace

extern std::atomic<bool> cfileioStartedSinceTaken;

namespace {

}  // namespace

void CFileIO::saveFile(PIX_STORE* store, const char* path, std::int32_t format, std::int32_t bits,
                       std::int32_t quality, Boolean whole, EXPORT_SETTINGS*) {
    ENGINE_ROUTINE;
    cfileioStartedSinceTaken = true;
    if (!store || !path) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SAVE);
        return;
    }
    // A grey store saves with 8 bits (a grey JPEG, a palette of greys).
    if (store->pixelType() == GRAYA8) bits = 8;
    image_io::BmpLayout layout = image_io::BmpLayout::Windows;
    switch (format) {
    case CFILEIO_FORMAT_JPEG: break;
    case CFILEIO_FORMAT_BMP: layout = image_io::BmpLayout::Windows; break;
    case CFILEIO_FORMAT_BMP_RLE: layout = image_io::BmpLayout::WindowsRle; break;
    case CFILEIO_FORMAT_OS2_1: layout = image_io::BmpLayout::Os2v1; break;
    case CFILEIO_FORMAT_OS2_2: layout = image_io::BmpLayout::Os2v2; break;
    default:
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SAVE);
        return;
    }
    BBOX area;
    exportArea(store, whole, &area);
    if (statusFailed()) return;
    if (area.isEmpty()) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SAVE);
        return;
    }
    image_io::Image image;
    collectRgba(store, area, &image);
    if (statusFailed()) return;
    image_io::Result result;
    if (format == CFILEIO_FORMAT_JPEG) {
        image_io::JpegOptions options;
        options.quality = jpegQualityFor(quality);
        options.grey = bits == 8;
        float resolution = 0.0f;
        store->viewResolution(&resolution);
        if (statusFailed()) clearError();
        options.resolution = resolution;
        result = image_io::saveJpeg(path, image, options);
    } else {
        result = image_io::saveBmp(path, image, layout, bits);
    }
    if (result.outcome == image_io::Outcome::BadRequest) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SAVE);
    } else if (!result.ok()) {
        const std::string text = std::string("File error: ") + result.reason;
        reportError(OS_FILE_ERROR, text.c_str(), LOC_SAVE);
    }
}
