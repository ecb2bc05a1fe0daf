// PICTURE on its own file: the creation forms beside the blank one (from a
// pixel store, from a pattern).
#include <memory>

#include "engine/model/picture/picture.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/pix_store_tiling.h"

namespace {

constexpr const char* LOC_PATTERN = "PICTURE::create( u_int, u_int, PIX_STORE* )";
// The resolution of a picture made from a pattern.
constexpr float PATTERN_RESOLUTION = 72.0f;

}  // namespace

void PICTURE::create(PIX_STORE* source, Otype pix_type) {
    ENGINE_ROUTINE;
    std::uint32_t width = 0, height = 0;
    source->viewSize(&width, &height);
    if (statusFailed()) return;
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    if (statusFailed()) return;
    if (pix_type == 0) pix_type = source->pixelType();
    _create(width, height, pix_type, resolution, nullptr, source, nullptr);
}

void PICTURE::create(std::uint32_t width, std::uint32_t height, PIX_STORE* pattern) {
    ENGINE_ROUTINE;
    // The pattern repeated over a store of the picture's size, which the
    // picture is then made from as from any pixel store.
    const Otype type = pattern->pixelType();
    PICTURE_FILE_LAYOUT layout;
    if (!planPictureFile(width, height, type, current_in_file_, &layout, LOC_PATTERN)) return;
    std::unique_ptr<PIX_STORE> tiled(FAST_RASTER::make(LOC_PATTERN));
    if (!tiled) return;
    tiled->createWithColor(width, height, type, PATTERN_RESOLUTION, nullptr, 0, 0, 1, 0);
    if (!statusFailed()) tileStoreFrom(tiled.get(), pattern);
    if (!statusFailed()) _create(width, height, type, PATTERN_RESOLUTION, nullptr, tiled.get(), nullptr);
    // A failure stays; one while letting the store go is dropped.
    if (statusFailed()) openLevel();
    tiled->freeData();
    clearError();
}
