// RASTER_OP: the replay of a recorded copy (the direct road that composites
// the pixels straight into the display store, and the painting road through
// the interpreter), the alpha limited to the op's shape, the fast-mode copy
// of the shape and the session's build-up effect.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_UPDATE_ALPHA = "RASTER_OP::_updateAlphaByShape( )";

void progressBegin() {
    if (theSession) theSession->progressBegin();
}
void progress(float fraction) {
    if (theSession) theSession->progressReport(fraction);
}
void progressEnd() {
    if (theSession) theSession->progressEnd();
}

}  // namespace

// ---------------------------------------------------------------------------
// The build-up effect and the interpreter's brush mode

EFFECT* RASTER_OP::viewBuildUpInForce() const noexcept { return viewBuildUp() ? viewBuildUpEffect() : nullptr; }

void RASTER_OP::takeSessionBuildUp() noexcept {
    if (viewLinksOwned()) return;
    setBuildUpLink(viewBuildUp() && theSession ? theSession->viewBuildUpEffect() : nullptr);
}

void RASTER_OP::passBrushMode(GEOM_INTERP* interp, Boolean on) noexcept {
    if (!interp) return;
    interp->onePlopAtATime = on ? 1 : 0;
    interp->fadeFlag = on ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The alpha limited to the shape

void RASTER_OP::_updateAlphaByShape(PIX_STORE* store, GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    if (!store || !shape) return;
    BBOX box;
    shape->viewBBox(box);
    if (statusFailed() || box.isEmpty()) return;
    std::unique_ptr<REGION> region(REGION::create(shape, LOC_UPDATE_ALPHA));
    if (!region) return;
    std::uint32_t tile_width = 0, tile_height = 0;
    store->viewTileSize(&tile_width, &tile_height);
    const std::size_t length = std::size_t{tile_width} * tile_height;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length > 0 ? length : 1]);
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE_ALPHA);
        return;
    }
    // The whole store, placed at the shape box's top-left: what lies beyond
    // the shape's box is outside the shape.
    const LONG_POINT origin(box.left, box.top);
    BBOX store_box;
    store->viewBBox(&store_box);
    region->maskAlpha(store, buffer.get(), static_cast<std::int64_t>(length), store_box.movedBy(box.left, box.top),
                      TRUE, &origin);
}

// ---------------------------------------------------------------------------
// Fast mode

GEOM_COMP* RASTER_OP::scaledForFastMode(GEOM_COMP* shape, const BBOX& box, std::int32_t factor) {
    ENGINE_ROUTINE;
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    shape->duplicate(&copy, nullptr, &is_new);
    if (statusFailed()) return nullptr;
    std::unique_ptr<GEOM_COMP> owned(copy);
    const float f = 1.0f / static_cast<float>(factor);
    copy->setRecordingSuppressed(TRUE);
    copy->scale(f, f, LONG_POINT(0, 0));
    // A mask keeps the box of the full-size shape: the interpreter works at
    // the reduction over the same picture box.
    if (auto* mask = dynamic_cast<PIX_MAP*>(copy); mask && !statusFailed()) mask->setBBox(box);
    if (statusFailed()) return nullptr;
    return owned.release();
}

// ---------------------------------------------------------------------------
// Replay

void RASTER_OP::multiplyByRegionAlpha(PICTURE* picture, PIX_STORE* store, const BBOX& part,
                                      const LONG_POINT& origin) {
    ENGINE_ROUTINE;
    picture->rebuildRegionLayerAlpha(part);
    PIX_STORE* mask = nullptr;
    picture->viewRegionMaskStore(&mask);
    if (statusFailed() || !mask) return;
    LONG_POINT at = origin;
    store->multiplyAlpha(mask, part, at);
}

void RASTER_OP::replay() {
    ENGINE_ROUTINE;
    if (isDisabled() || isAncestorDisabled()) return;
    takeDisplayReduction();
    if (statusFailed()) return;
    float opacity = 0;
    viewOpacity(&opacity);
    if (opacity == 0.0f) return;
    PICTURE* picture = viewPicture();
    GEOM_INTERP* interp = viewBrush();
    if (!picture || !interp) return;
    _ensureWorkCopies();
    if (statusFailed() || !work_shape_ || !pixel_buffer_) return;
    const BBOX effective = pixel_buffer_->viewProcessedBBox();
    if (effective.isEmpty()) return;
    interp->setShape(work_shape_);
    BBOX box;
    interp->viewOpBBox(box);
    if (statusFailed()) return;
    GEOM_COMP* scaled = nullptr;
    const std::int32_t factor = picture->viewFastModeFactor();
    if (factor >= 2 && !work_shape_->isVertexBased()) {
        scaled = scaledForFastMode(work_shape_, box, factor);
        if (!scaled) return;
        interp->setShape(scaled);
    }
    const std::uint8_t* body = viewBody();
    PIX_STORE* display = picture->viewDisplayStore();
    const Boolean direct = !viewInvertedFlag() && viewBodyInt32(PIXEL_TYPE_OFFSET) == 0 && body[MODE_OFFSET + 1] == 0 &&
                           body[MODE_OFFSET + 2] == 0 && body[MODE_OFFSET + 3] == 0 && !viewAttenuator() &&
                           !viewBuildUpInForce() && display && display->pixelType() == pixel_buffer_->pixelType() &&
                           interp->interpKind == GEOM_INTERP_KIND_FILL && pixel_buffer_masked_;
    const std::int16_t kind = viewKind();
    if (!direct && (kind == 8 || kind == 4)) setShapeAlphaStale(FALSE);
    // The pixels are copied only when their alpha is to be masked now; the
    // pixel buffer itself is painted as it is otherwise.
    const bool masks = isShapeAlphaStale() || (!direct && !pixel_buffer_masked_);
    PIX_STORE* temp = nullptr;
    if (masks) pixel_buffer_->duplicate(&temp);
    if (!statusFailed() && (temp || !masks)) {
        PIX_STORE* pixels = temp ? temp : pixel_buffer_;
        if (direct) {
            replayDirect(picture, pixels, masks, box, effective, opacity);
        } else {
            replayPainting(picture, interp, scaled ? scaled : work_shape_, pixels, masks, box, effective, opacity);
        }
    }
    if (statusFailed()) openLevel();
    freeStore(temp, TRUE);
    delete scaled;
    if (statusFailed()) clearError();
}

void RASTER_OP::replayDirect(PICTURE* picture, PIX_STORE* pixels, bool masks, const BBOX& box,
                             const BBOX& effective, float opacity) {
    ENGINE_ROUTINE;
    progressBegin();
    progress(0.05f);
    if (statusFailed()) return;
    if (masks) {
        picture->rebuildRegionLayerAlpha(box);
        progress(0.1f);
        PIX_STORE* mask = nullptr;
        if (!statusFailed()) picture->viewRegionMaskStore(&mask);
        if (!statusFailed()) _updateAlphaByShape(pixels, work_shape_);
        progress(0.5f);
        LONG_POINT origin(box.left, box.top);
        if (!statusFailed() && mask) pixels->multiplyAlpha(mask, box, origin);
        progress(0.7f);
        if (statusFailed()) return;
    }
    BBOX replay_box;
    picture->viewReplayBBox(&replay_box);
    if (replay_box.isEmpty()) picture->viewBBox(&replay_box);
    BBOX q = replay_box.movedBy(-box.left, -box.top);
    q.intersect(effective, q);
    if (!q.isEmpty()) {
        // The pixel (u, v) of the copy lands at (u + box.left, v + box.top).
        picture->viewDisplayStore()->compositeOverFrom(pixels, q, LONG_POINT(-box.left, -box.top),
                                                       static_cast<std::int32_t>(PICTURE::opacityByte(opacity)));
        if (statusFailed()) return;
    }
    progress(1.0f);
    progressEnd();
}

void RASTER_OP::replayPainting(PICTURE* picture, GEOM_INTERP* interp, GEOM_COMP* shape, PIX_STORE* pixels,
                               bool masks, const BBOX& box, const BBOX& effective, float opacity) {
    ENGINE_ROUTINE;
    if (masks) {
        // In fast mode only the part the current op layer shows is masked;
        // the mask stays placed at the box's top-left all the same.
        BBOX part = box;
        BBOX shown;
        picture->viewFastModeRefreshBBox(&shown);
        if (picture->isFastMode() && !shown.isEmpty()) part.intersect(shown, part);
        if (!part.isEmpty()) multiplyByRegionAlpha(picture, pixels, part, LONG_POINT(box.left, box.top));
        if (statusFailed()) return;
    }
    // Pixels narrower than the box are centred in it; wider ones (a capture
    // keeps a column and a row beyond the shape's box) start at its corner.
    source_->positionX = box.left + std::max(0, (box.viewWidth() - effective.viewWidth()) / 2);
    source_->positionY = box.top + std::max(0, (box.viewHeight() - effective.viewHeight()) / 2);
    source_->setPixStore(pixels);
    passBrushMode(interp, source_brush_mode_);
    if (paints_dab_by_dab_ && interp) interp->onePlopAtATime = 1;
    // A dab filled with one sampled colour reaches past the pixels it was
    // sampled from: each dab is cut to the limit box, as the stroke's own
    // were (its replay box was the limit box).
    BBOX saved_replay;
    picture->viewReplayBBox(&saved_replay);
    if (paints_dab_by_dab_) {
        BBOX limit;
        viewLimitBBox(limit);
        if (!limit.isEmpty()) {
            BBOX cut = limit;
            if (!saved_replay.isEmpty()) limit.intersect(saved_replay, cut);
            // Nothing of the stroke lies in what is replayed.
            if (cut.isEmpty()) {
                source_->setPixStore(nullptr);
                return;
            }
            picture->setReplayBBox(cut);
        }
    }
    source_busy_ = TRUE;
    const std::uint8_t* body = viewBody();
    picture->render(1, interp, shape, viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET), source_, opacity,
                    body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3], viewBodyInt32(COLOR_OFFSET),
                    viewColor(), viewAttenuator(), viewBuildUpInForce(), 1, 0, 0);
    source_busy_ = FALSE;
    source_->setPixStore(nullptr);
    picture->setReplayBBox(saved_replay);
}
