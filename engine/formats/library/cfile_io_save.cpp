// CFileIO::saveFile: a store written as JPEG or BMP through the image layer.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "engine/formats/library/cfile_io.h"
#include "engine/formats/library/export_pixels.h"
#include "engine/foundation/core/os_file.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/image_io/image_io.h"

namespace {

constexpr const char* LOC_SAVE = "CFileIO::saveFile( )";

}  // namespace

extern std::atomic<bool> cfileioStartedSinceTaken;

namespace {

// A save cut to the selection carries the region mask in each pixel's
// fourth byte (the alpha byte of a 32-bit BMP): 255 minus the mask's
// coverage there, after the region layer of the current edit window's
// picture is brought up to date. Grey stores carry 0. Without a picture the
// pixels keep their alpha.
void putRegionMaskByte(PIX_STORE* store, const BBOX& area, image_io::Image* image) {
    ENGINE_ROUTINE;
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (statusFailed() || !picture) return;
    const std::size_t pixels = std::size_t{image->width} * image->height;
    if (store->pixelType() == GRAYA8) {
        for (std::size_t i = 0; i < pixels; ++i) image->rgba[i * 4 + 3] = 0;
        return;
    }
    if (REGION_LAYER* layer = picture->viewRegionLayer()) layer->refresh(TRUE);
    if (statusFailed()) return;
    PIX_STORE* mask = nullptr;
    picture->viewRegionMaskStore(&mask);
    if (statusFailed() || !mask) return;
    // Outside the mask the coverage is 0.
    for (std::size_t i = 0; i < pixels; ++i) image->rgba[i * 4 + 3] = 255;
    BBOX mask_box;
    mask->viewBBox(&mask_box);
    const BBOX inside(std::max(area.top, mask_box.top), std::max(area.left, mask_box.left),
                      std::min(area.right, mask_box.right), std::min(area.bottom, mask_box.bottom));
    if (inside.isEmpty()) return;
    const std::size_t width = static_cast<std::size_t>(inside.viewWidth());
    std::vector<char> argb(width * static_cast<std::size_t>(inside.viewHeight()) * 4);
    mask->copyToPixelBuffer(RGBA8, inside, argb.data(), TRUE);
    if (statusFailed()) return;
    for (std::int32_t y = inside.top; y <= inside.bottom; ++y) {
        const char* from = argb.data() + std::size_t(y - inside.top) * width * 4;
        std::uint8_t* to = image->row(static_cast<std::uint32_t>(y - area.top)) + std::size_t(inside.left - area.left) * 4;
        for (std::size_t x = 0; x < width; ++x) to[x * 4 + 3] = static_cast<std::uint8_t>(255 - std::uint8_t(from[x * 4]));
    }
}

}  // namespace

void CFileIO::saveFile(PIX_STORE* store, const char* path, std::int32_t format, std::int32_t bits,
                       std::int32_t quality, Boolean whole, EXPORT_OPTIONS*) {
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
    image_io::Result result;
    if (format == CFILEIO_FORMAT_JPEG) {
        image_io::JpegOptions options;
        options.quality = jpegQualityFor(quality);
        options.grey = bits == 8;
        float resolution = 0.0f;
        store->viewResolution(&resolution);
        if (statusFailed()) clearError();
        options.resolution = resolution;
        // The store's bands go straight into the encoder.
        STORE_ROWS rows(store, area);
        if (!rows.viewOk()) return;
        result = image_io::saveJpegRows(path, rows, options);
    } else {
        image_io::Image image;
        collectRgba(store, area, &image);
        if (statusFailed()) return;
        if (!whole) putRegionMaskByte(store, area, &image);
        if (statusFailed()) return;
        result = image_io::saveBmp(path, image, layout, bits);
    }
    // A failure of the store's reading is on the status stack already.
    if (statusFailed()) return;
    if (result.outcome == image_io::Outcome::BadRequest) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SAVE);
    } else if (!result.ok()) {
        const std::string text = std::string("File error: ") + result.reason;
        reportError(OS_FILE_ERROR, text.c_str(), LOC_SAVE);
    }
}
