// GIF_RASTER_FILE: the Web Saver's transparent export. The area cut to the
// current picture's selection is copied into a scratch store and painted
// with the transparent colour wherever the picture's region mask (the
// selected lenses, and their drop shadows) leaves it uncovered.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/formats/raster/gif_raster_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_SHADOWS = "GIF_RASTER_FILE::_collectShadowRegions( )";
constexpr const char* LOC_PAINT = "GIF_RASTER_FILE::_paintOutsideMask( )";

// Rows copied, painted and put back at a time.
constexpr std::int32_t WEB_STRIP_ROWS = 64;

}  // namespace

// Undoes what prepareWebArea did to the layer and frees what it made, after success and failure
// alike. The layer pointer is set before the first region is added, so a run broken off halfway is
// undone as well.
GIF_RASTER_FILE::WebArea::~WebArea() {
    ENGINE_ROUTINE;
    const bool failed = statusFailed();
    if (failed) openLevel();
    if (layer) {
        // The regions leave the layer before they are deleted, or it would be left holding
        // pointers to freed regions.
        for (REGION* region : shadows) layer->removeRegion(region, FALSE);
    }
    // A region leaves its shape to its maker.
    for (REGION* region : shadows) {
        // The shape is read out first, since a deleted region can no longer be asked for it.
        GEOM_COMP* shape = region->viewShape();
        delete region;
        delete shape;
    }
    shadows.clear();
    if (store) store->freeData();
    store.reset();
    if (failed) clearError();
}

// Walks from the session through the current bred to its picture and selection. A null on the way,
// or a selection whose mode is 0, gives null, which _writeGIF takes as the sign to write the
// exported area as it is.
PICTURE* GIF_RASTER_FILE::selectionPicture() {
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    return selection && selection->viewMode() != 0 ? picture : nullptr;
}

// Every lens that passes the tests below gives one region: a copy of its shape, moved by the
// shadow's offset. A failure returns early with the regions made so far left in out, so the caller
// has to free them even then.
void GIF_RASTER_FILE::_collectShadowRegions(PICTURE* picture, std::vector<REGION*>* out) {
    ENGINE_ROUTINE;
    SELECTION* selection = picture->viewSelection();
    if (!selection) return;
    for (LENS* lens : selection->viewLenses()) {
        REGION_SHADOW* shadow = nullptr;
        lens->viewShadowOp(&shadow);
        REGION* region = lens->viewRegion();
        GEOM_COMP* shape = region ? region->viewShape() : nullptr;
        // A disabled shadow is not drawn, and an inner one is drawn inside
        // the lens, which its region already keeps.
        if (!shadow || !shape || shadow->isShadowDisabled() || shadow->isInner()) continue;
        const long double angle = shadow->viewAngle();
        const long double distance = shadow->viewDistance();
        const float softness = shadow->viewSoftness();
        GEOM_COMP* copy = nullptr;
        Boolean made = FALSE;
        shape->duplicate(&copy, nullptr, &made);
        if (statusFailed()) return;
        if (!copy) continue;
        if (!made) {
            // A shared shape cannot be moved.
            continue;
        }
        // The angle is in radians. Adding pi turns the sign of the cosine, so angle 0 with
        // distance 10 gives the offsets -10 and 0. The casts drop the fraction toward zero: 7.9
        // becomes 7.
        copy->moveBy(static_cast<std::int32_t>(std::cos(angle + 3.14159265358979323846L) * distance),
                     static_cast<std::int32_t>(std::sin(angle) * distance));
        REGION* moved = statusFailed() ? nullptr : REGION::create(copy, LOC_SHADOWS);
        if (!moved) {
            // No region refers to the copy yet, so nobody else would free it.
            delete copy;
            return;
        }
        // Adding a half before the cast rounds to the nearest whole number: 2.4 gives 2 and 2.5
        // gives 3.
        moved->setSoftEdge(static_cast<std::int32_t>(softness + 0.5f));
        out->push_back(moved);
        // Tested only after the push, so that a region whose soft edge failed is still in the list
        // and gets freed.
        if (statusFailed()) return;
    }
}

// Colour must point to four bytes in the pixels' own order, alpha first. A null mask counts as
// covering nothing, which fills the whole area with the colour. The target is written from row 0
// and column 0, wherever the area lies in the source.
void GIF_RASTER_FILE::_paintOutsideMask(PIX_STORE* mask, const std::uint8_t* colour, PIX_STORE* source,
                                        const BBOX& area, PIX_STORE* target) {
    ENGINE_ROUTINE;
    const std::size_t width = static_cast<std::size_t>(area.viewWidth());
    std::vector<std::uint8_t> pixels, coverage;
    try {
        // Both buffers are sized once for a full strip and reused; a shorter last strip uses only
        // their front part.
        pixels.resize(width * WEB_STRIP_ROWS * 4);
        coverage.resize(width * WEB_STRIP_ROWS * 4);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PAINT);
        return;
    }
    BBOX mask_box;
    if (mask) mask->viewBBox(&mask_box);
    // Box edges are inclusive. For rows 0 to 99 the strips are 0 to 63 and 64 to 99, the second
    // with 36 rows.
    for (std::int32_t top = area.top; top <= area.bottom && !statusFailed(); top += WEB_STRIP_ROWS) {
        const BBOX strip(top, area.left, area.right, std::min(area.bottom, top + WEB_STRIP_ROWS - 1));
        const std::size_t count = width * static_cast<std::size_t>(strip.viewHeight());
        source->copyToPixelBuffer(RGBA8, strip, reinterpret_cast<char*>(pixels.data()), TRUE);
        if (statusFailed()) return;
        // The coverage is the mask's alpha; none outside the mask's box.
        std::fill(coverage.begin(), coverage.begin() + static_cast<std::ptrdiff_t>(count * 4), std::uint8_t{0});
        const BBOX inside(std::max(strip.top, mask_box.top), std::max(strip.left, mask_box.left),
                          std::min(strip.right, mask_box.right), std::min(strip.bottom, mask_box.bottom));
        if (mask && !inside.isEmpty()) {
            const std::size_t inside_width = static_cast<std::size_t>(inside.viewWidth());
            std::vector<std::uint8_t> argb(inside_width * static_cast<std::size_t>(inside.viewHeight()) * 4);
            mask->copyToPixelBuffer(RGBA8, inside, reinterpret_cast<char*>(argb.data()), TRUE);
            if (statusFailed()) return;
            for (std::int32_t y = inside.top; y <= inside.bottom; ++y) {
                // The part inside the mask has its own, narrower row length, so the two pointers
                // are worked out separately. With the strip starting at row 64, column 10 and the
                // inside box at row 70, column 15, the first byte goes to row 6, column 5 of the
                // coverage.
                const std::uint8_t* from = argb.data() + static_cast<std::size_t>(y - inside.top) * inside_width * 4;
                std::uint8_t* to = coverage.data() + (static_cast<std::size_t>(y - strip.top) * width +
                                                      static_cast<std::size_t>(inside.left - strip.left)) * 4;
                for (std::size_t x = 0; x < inside_width; ++x) to[x * 4] = from[x * 4];
            }
        }
        // The pixel where the mask covers it, the transparent colour where
        // it does not, blended by the coverage in between.
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned c = coverage[i * 4];
            if (c == 255) continue;
            std::uint8_t* p = pixels.data() + i * 4;
            // Adding 127 before the division rounds to nearest. A pixel byte of 100 and a colour
            // byte of 200 at coverage 51 give (5100 + 40800 + 127) / 255 = 180. Coverage 0 gives
            // exactly the colour byte, and alpha is blended like the rest.
            for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>((p[k] * c + colour[k] * (255u - c) + 127u) / 255u);
        }
        const BBOX at(strip.top - area.top, 0, static_cast<std::int32_t>(width) - 1, strip.bottom - area.top);
        target->putPixelBuffer(RGBA8, at, reinterpret_cast<char*>(pixels.data()), FALSE);
    }
}

// Uses the picture's mask as it stands: unlike prepareWebArea, it adds no shadow regions and does
// not refresh the layer.
void GIF_RASTER_FILE::paintThroughMask(PIX_STORE* source, PICTURE* picture, const BBOX& area,
                                       const std::uint8_t* colour, PIX_STORE* target) {
    ENGINE_ROUTINE;
    if (!source || !picture || !target || !colour) {
        reportInvalidInvocation(LOC_PAINT);
        return;
    }
    PIX_STORE* mask = nullptr;
    picture->viewRegionMaskStore(&mask);
    if (statusFailed()) return;
    _paintOutsideMask(mask, colour, source, area, target);
}

// Leaves the painted copy in web and turns area into that copy's box. The caller must keep web
// alive until the last pixel is read, and must let it go after a failure too, because it may
// already hold regions that sit in the layer.
void GIF_RASTER_FILE::prepareWebArea(PIX_STORE* store, PICTURE* picture, BBOX* area, WebArea* web) {
    ENGINE_ROUTINE;
    // The drop shadows of the selected lenses join the shown regions until
    // the file is written; the mask brought up to date.
    REGION_LAYER* layer = picture->viewRegionLayer();
    if (layer) {
        _collectShadowRegions(picture, &web->shadows);
        web->layer = layer;
        for (REGION* region : web->shadows) {
            if (statusFailed()) break;
            layer->addRegion(region, FALSE);
        }
        // Comes after all the regions are added and before the mask is fetched below, so that the
        // mask includes the shadows.
        if (!statusFailed()) layer->refresh(TRUE);
        if (statusFailed()) return;
    }
    PIX_STORE* mask = nullptr;
    picture->viewRegionMaskStore(&mask);
    if (statusFailed()) return;
    std::uint32_t tile_width = 0, tile_height = 0;
    store->viewTileSize(&tile_width, &tile_height);
    web->store.reset(new (std::nothrow) FAST_RASTER());
    if (!web->store) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PAINT);
        return;
    }
    // The copy takes over the source's tile size, with 128 standing in for a size of 0.
    web->store->createBlank(static_cast<std::uint32_t>(area->viewWidth()), static_cast<std::uint32_t>(area->viewHeight()),
                            RGBA8, tile_width ? tile_width : 128, tile_height ? tile_height : 128, 0);
    if (statusFailed()) return;
    _paintOutsideMask(mask, viewTransparentColor(), store, *area, web->store.get());
    if (statusFailed()) return;
    // From here on the caller works in the copy's coordinates, no longer in those of the source.
    // Area stays unchanged if anything above failed.
    web->store->viewBBox(area);
}
