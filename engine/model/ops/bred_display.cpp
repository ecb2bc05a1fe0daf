// BRED: the display side of the edit controller (the protocol is at the end
// of BRED in bred_op.h): the canvas layers of its window, the window's
// cursor and the fast-mode step of the recording.
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/cursor_manager.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"

// ---------------------------------------------------------------------------
// Canvas layers

void BRED::addCanvasLayers(Q418_CANVAS* canvas) {
    ENGINE_ROUTINE;
    // With any of these missing, layer_canvas_ stays as it was, so removeCanvasLayers() has
    // nothing new to undo.
    if (!canvas || !picture_ || statusFailed()) return;
    // The canvas is noted before the first layer goes on: when a later addLayer() fails,
    // removeCanvasLayers() can still find the canvas and take off the layers already added.
    layer_canvas_ = canvas;
    struct ASK {
        REND_LAYER* layer;
        CANVAS_LAYER** out;
    };
    const ASK asks[] = {
        {picture_->viewRegionLayer(), &region_cv_layer_},
        {picture_->viewRevealLayer(), &reveal_cv_layer_},
        {picture_->viewLensPreviewLayer(), &lens_preview_cv_layer_},
    };
    for (const ASK& ask : asks) {
        if (!ask.layer) continue;
        canvas->addLayer(ask.layer, ask.out);
        if (statusFailed()) return;
    }
}

void BRED::removeCanvasLayers() noexcept {
    // A null layer_canvas_ means nothing was added, or all of it has been removed. The loop clears
    // each member as it goes, so a second call does nothing and the activate and deactivate calls
    // find null pointers to skip.
    if (!layer_canvas_) return;
    for (CANVAS_LAYER** layer : {&reveal_cv_layer_, &region_cv_layer_, &lens_preview_cv_layer_}) {
        if (!*layer) continue;
        layer_canvas_->removeLayer(*layer);
        *layer = nullptr;
    }
    layer_canvas_ = nullptr;
}

namespace {

Boolean isActive(const CANVAS_LAYER* layer) noexcept { return layer && layer->isActive() ? TRUE : FALSE; }
void activate(CANVAS_LAYER* layer) {
    if (layer) layer->activate();
}
void deactivate(CANVAS_LAYER* layer) noexcept {
    if (layer) layer->deactivate();
}

}  // namespace

Boolean BRED::isRegionLayerActive() const noexcept { return isActive(region_cv_layer_); }
Boolean BRED::isRevealLayerActive() const noexcept { return isActive(reveal_cv_layer_); }
Boolean BRED::isLensPreviewLayerActive() const noexcept { return isActive(lens_preview_cv_layer_); }
void BRED::activateRegionLayer() { activate(region_cv_layer_); }
void BRED::deactivateRegionLayer() { deactivate(region_cv_layer_); }
void BRED::activateRevealLayer() { activate(reveal_cv_layer_); }
void BRED::deactivateRevealLayer() { deactivate(reveal_cv_layer_); }
void BRED::activateLensPreviewLayer() { activate(lens_preview_cv_layer_); }
void BRED::deactivateLensPreviewLayer() { deactivate(lens_preview_cv_layer_); }

// Without a canvas the box comes out empty, and fastModeStep() then clips what it would update to
// nothing.
void BRED::viewVisibleBBox(BBOX& box) const noexcept { box = canvas_ ? canvas_->viewVisibleBBox() : BBOX(); }

// ---------------------------------------------------------------------------
// Cursor

void BRED::setCursorFor(BRED_OP* op) {
    if (!theSession) return;
    if (VL_CURSOR_MANAGER* manager = theSession->viewCursorManager()) manager->setCursorFor(this, op, FALSE);
    if (CursorService* cursors = theSession->viewCursorService()) cursors->setCursorFor(this, op);
}

// ---------------------------------------------------------------------------
// Fast-mode recording

namespace {

// A box clipped to another (empty: the empty box).
BBOX clipped(const BBOX& box, const BBOX& to) noexcept {
    BBOX out;
    box.intersect(to, out);
    return out.isEmpty() ? BBOX() : out;
}

// An empty box lies inside any other, but a box with content never lies inside an empty one. A box
// reaching from left 10 to right 50 fails against one from 0 to 40, since 50 > 40.
bool liesInside(const BBOX& box, const BBOX& in) noexcept {
    return box.isEmpty() || (!in.isEmpty() && box.top >= in.top && box.left >= in.left && box.right <= in.right &&
                             box.bottom <= in.bottom);
}

// Whether the op paints strokes through a brush interpreter: the live op's
// interpreter, else its recorded copy's (a live op may have let go of the
// one it borrowed).
bool paintsWithBrush(BRED_OP* op) {
    auto* painter = dynamic_cast<GRAPHIST_GI_OP*>(op);
    GEOM_INTERP* brush = painter ? painter->viewBrush() : nullptr;
    return brush && brush->interpKind == GEOM_INTERP_KIND_BRUSH;
}
bool strokesWithBrush(BRED_OP* op, BRED_OP* copy) {
    return op->isBrushDriven() && (paintsWithBrush(op) || (copy && paintsWithBrush(copy)));
}

}  // namespace

// Takes one of three courses: an area-wide op is noted and painted over all of d, a brush op
// repaints just what the canvas has pending, and any other op has d cut down to the visible part.
// *handled is TRUE for the first two. The caller reads d afterwards as the area still to update,
// so the changes to it matter.
void BRED::fastModeStep(PICTURE* picture, GRAPHIC* g, BRED_OP* op, BRED_OP* copy, BBOX& d, Boolean on_rtop,
                        Boolean* handled) {
    ENGINE_ROUTINE;
    *handled = FALSE;
    BBOX visible;
    viewVisibleBBox(visible);
    if (OP_LAYER* layer = picture->viewCurrentOpLayer()) layer->expandFastModeBBox(d);
    BBOX r;
    BBOX s;
    if (op->isAreaWide()) {
        *handled = TRUE;
        picture->noteGraphicChange(g, 0, d, &r, &s, TRUE);
        if (!statusFailed()) picture->updateArea(&r, &s);
        return;
    }
    if (strokesWithBrush(op, copy)) {
        *handled = TRUE;
        // The brush's own strokes have left their area as pending on the canvas; clipping it to
        // the visible box keeps the repaint from reaching outside the window.
        const BBOX pending = canvas_ ? clipped(canvas_->viewPendingRepaintBBox(), visible) : BBOX();
        if (!pending.isEmpty()) {
            picture->noteGraphicChange(g, 0, pending, &r, &s, FALSE);
            if (!statusFailed()) picture->updateArea(&r, &s);
        }
        if (canvas_) canvas_->resetPendingRepaintBBox();
        // For a new RTOP the caller refreshes its cache over d next, so d shrinks to the strip
        // just painted, or to the empty box when nothing was pending.
        if (on_rtop) d = pending;
        return;
    }
    // With d from left 0 to right 500 and 100 to 300 visible, d becomes 100 to 300. The picture is
    // then marked as partly updated, because the rest of the change has not been brought up to
    // date.
    if (!liesInside(d, visible)) {
        d = clipped(d, visible);
        picture->setPartiallyUpdated(TRUE);
    }
}
