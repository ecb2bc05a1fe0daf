// PICTURE: painting a raster source through a shape, the paint context of a
// raster op's stroke, and the region layer's alpha.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source_raster.h"

namespace {

constexpr const char* LOC_RENDER = "PICTURE::render( )";
constexpr const char* LOC_PAINT_CONTEXT = "PICTURE::setPaintContext( PAINT_RECORD * )";
// Rows painted in one band.
constexpr std::int32_t BAND_ROWS = 64;

using pixarith::div255r;

}  // namespace

bool PICTURE::interpreterCoverage(GEOM_INTERP* interp, const BBOX& part, std::uint8_t* cov,
                                  std::unique_ptr<PIX_VEC_LIST>& list, const char* location) {
    ENGINE_ROUTINE;
    if (!list) {
        list.reset(new (std::nothrow) PIX_VEC_LIST(16384, GRAY8));
        if (!list) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return false;
        }
        if (statusFailed()) return false;
    }
    const std::int32_t w = part.viewWidth();
    interp->initForInterpreting(1);
    interp->setROI(part);
    Boolean complete = FALSE;
    while (!complete) {
        list->clear();
        interp->interpretGeom(list.get(), &complete, FALSE);
        if (statusFailed()) break;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&v, &found); found && v; list->viewNext(&v, &found)) {
            const bool column = (v->viewKind() & ~Otype{1}) == PIX_VEC_COLUMN;
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                if (x < part.left || x > part.right || y < part.top || y > part.bottom) continue;
                std::uint8_t& at = cov[static_cast<std::size_t>(y - part.top) * w + (x - part.left)];
                at = std::max(at, *v->pixelAt(i));
            }
        }
    }
    list->clear();
    if (statusFailed()) {
        openLevel();
        interp->endInterpreting();
        return false;
    }
    interp->endInterpreting();
    return !statusFailed();
}

void PICTURE::render(std::int32_t, GEOM_INTERP* interp, GEOM_COMP* shape, Boolean, Otype, SOURCE_RASTER* source,
                     float opacity, std::uint8_t, std::uint8_t, std::uint8_t, std::int32_t, COLOR*, ATTENUATOR*,
                     EFFECT*, std::int32_t, std::int32_t, std::int32_t) {
    ENGINE_ROUTINE;
    // A source made a box at a time is read in place of its store.
    SOURCE_RASTER::BAND_SOURCE* bands = source ? source->bandSource : nullptr;
    if (!display_store_ || !interp || !shape || !source || !(source->pixStore || bands)) return;
    const std::uint32_t o8 = opacityByte(opacity);
    if (o8 == 0) return;
    interp->setGeomComp(shape);
    BBOX area;
    interp->viewOpBBox(area);
    if (statusFailed()) return;
    area.intersect(display_store_->viewProcessedBBox(), area);
    if (!replay_box_.isEmpty()) area.intersect(replay_box_, area);
    // Only where the source has pixels.
    const std::int32_t px = source->positionX, py = source->positionY;
    area.intersect((bands ? bands->viewBox() : source->pixStore->viewProcessedBBox()).movedBy(px, py), area);
    if (area.isEmpty()) return;
    // A reduced display shows the image pixels on its scale's grid: the
    // bands start on it, and each shown pixel takes the coverage of the
    // image pixel it shows (none outside the area).
    const std::int32_t s = std::max<std::int32_t>(static_cast<std::int32_t>(display_store_->scaleFactor()), 1);
    const BBOX inside = area;
    const auto onGrid = [s](std::int32_t v) { return v - ((v % s) + s) % s; };
    area.left = onGrid(area.left);
    area.top = onGrid(area.top);
    const std::int32_t band_rows = std::max(s, BAND_ROWS / s * s);
    std::unique_ptr<PIX_VEC_LIST> list;
    const std::int32_t w = area.viewWidth();
    std::vector<std::uint8_t> cov, src, dst;
    for (std::int32_t top = area.top; top <= area.bottom; top += band_rows) {
        const BBOX part(top, area.left, area.right, std::min(area.bottom, top + band_rows - 1));
        std::size_t n = static_cast<std::size_t>(w) * part.viewHeight();
        cov.assign(n, 0);
        src.resize(n * 4);
        dst.resize(n * 4);
        if (!interpreterCoverage(interp, part, cov.data(), list, LOC_RENDER)) return;
        if (s > 1) {
            const std::int32_t shown_w = (w - 1 + s) / s, shown_h = (part.viewHeight() - 1 + s) / s;
            std::size_t at = 0;
            for (std::int32_t y = part.top, r = 0; r < shown_h; ++r, y += s) {
                for (std::int32_t x = part.left, c = 0; c < shown_w; ++c, x += s) {
                    const bool in = x >= inside.left && y >= inside.top && x <= inside.right && y <= inside.bottom;
                    cov[at++] = in ? cov[static_cast<std::size_t>(y - part.top) * w + (x - part.left)] : 0;
                }
            }
            n = at;
        }
        if (bands) {
            if (!bands->readRGBA(part.movedBy(-px, -py), src.data())) return;
        } else {
            source->pixStore->copyToPixelBuffer(RGBA8, part.movedBy(-px, -py), reinterpret_cast<char*>(src.data()), TRUE);
        }
        if (statusFailed()) return;
        display_store_->copyToPixelBuffer(RGBA8, part, reinterpret_cast<char*>(dst.data()), TRUE);
        if (statusFailed()) return;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t c = div255r(cov[i] * o8);
            const std::uint8_t* s = &src[i * 4];
            std::uint8_t* d = &dst[i * 4];
            const std::uint32_t k = div255r(c * s[0]);
            if (k == 0) continue;
            d[0] = static_cast<std::uint8_t>(div255r(255 * k + d[0] * (255 - k)));
            for (int b = 1; b < 4; ++b) d[b] = static_cast<std::uint8_t>(div255r(s[b] * k + d[b] * (255 - k)));
        }
        display_store_->putPixelBuffer(RGBA8, part, reinterpret_cast<char*>(dst.data()), FALSE);
        if (statusFailed()) return;
    }
}

void PICTURE::setPaintContext(PAINT_RECORD* record) {
    ENGINE_ROUTINE;
    if (record && !record->interp) {
        reportInvalidInvocation(LOC_PAINT_CONTEXT);
        return;
    }
    paint_context_ = record;
}

void PICTURE::paintIncrement() {
    ENGINE_ROUTINE;
    ++paint_increments;
    const PAINT_RECORD* r = paint_context_;
    if (!r) return;
    render(1, r->interp, r->shape, r->inverted ? TRUE : FALSE, r->channel_type, r->source, r->opacity, r->modes[0],
           r->modes[1], r->modes[2], 0, r->colour, r->attenuator, r->build_up, 0, 0, 0);
}

void PICTURE::rebuildRegionLayerAlpha() {
    // An area beyond every picture: the whole mask.
    constexpr std::int32_t far = std::numeric_limits<std::int32_t>::max();
    rebuildRegionLayerAlpha(BBOX(0, 0, far, far));
}

void PICTURE::rebuildRegionLayerAlpha(const BBOX& area) {
    ENGINE_ROUTINE;
    PIX_STORE* mask = nullptr;
    viewRegionMaskStore(&mask);
    if (statusFailed() || !mask) return;
    BBOX whole;
    mask->viewBBox(&whole);
    // A graphic replaying masks its ops with its own region, not with what
    // the picture shows selected: the whole mask becomes its coverage.
    if (REGION* region = replay_graphic_ ? replay_graphic_->viewRegion() : nullptr) {
        std::uint32_t tile_width = 0, tile_height = 0;
        mask->viewTileSize(&tile_width, &tile_height);
        std::vector<char> buffer(std::size_t{tile_width} * tile_height);
        mask->setUniformAlpha(0.0f);
        if (!statusFailed())
            region->writeAlphas(mask, buffer.data(), static_cast<std::int64_t>(buffer.size()), whole, FALSE, nullptr);
        return;
    }
    if (region_layer_ && region_layer_->viewRegionCount() > 0) return;
    // Opaque where nothing is veiled: only the area read needs it. Tiles
    // opaque already (every render after the first) keep their pages.
    mask->keepUniformAlpha(1.0f, area);
}
