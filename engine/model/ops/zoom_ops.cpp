/*
 * Turns menu commands, presses and drags into zooms and scrolls of an edit controller's canvas. A
 * press stores its target in controller_ and picture_, which the later steps of the gesture read.
 * A plain zoom is finished by the press itself, while zooming in hands the press to GEOM_OP's
 * construction and ends in either a click zoom or a zoom to the dragged box. Panning keeps its
 * last pointer in one file-wide state from press to release. Failures travel on the status stack,
 * and most steps are skipped once one is pending.
 */
#include "engine/model/ops/zoom_ops.h"

#include <cmath>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_ZOOM_IN_CONSTRUCT = "ZOOM_IN_OP::ZOOM_IN_OP( )";
constexpr const char* LOC_ZOOM_IN_START = "ZOOM_IN_OP::noteConstructionBegin( )";

// Shared by every PAN_OP, so an op compares window with its own controller_ before it scrolls or
// clears anything.
PAN_OP::PAN_STATE thePan;

LONG_POINT wholePixels(const FLOAT_POINT& p) noexcept {
    LONG_POINT out(truncateToInt32(p.x), truncateToInt32(p.y));
    out.flag = p.flag;
    return out;
}

void updateCursors() {
    if (theSession) theSession->updateCursors();
}

// A missing controller or canvas counts as level 0, which means a display scale of 1.
std::int32_t zoomLevelOf(const BRED* bred) noexcept {
    const Q418_CANVAS* canvas = bred ? bred->viewCanvas() : nullptr;
    return canvas ? canvas->viewZoomLevel() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// ZOOM_OP

ZOOM_OP::ZOOM_OP(Boolean zoom_in) : GEOM_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)), zoom_in_(zoom_in) {}

void ZOOM_OP::beginZoom() {
    if (theSession) theSession->beginProgressDisplay(0, viewOpName());
}

void ZOOM_OP::endZoom() {
    if (!statusFailed() && theSession) theSession->endProgressDisplay();
}

void ZOOM_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    if (statusFailed() || !bred) return;
    beginZoom();
    const std::int32_t sign = zoom_in_ ? 1 : -1;
    if (!statusFailed()) {
        // The absolute case: with step 4, zooming in sets level 3, a display scale of 4, and
        // zooming out sets level -3, a scale of 1/4.
        if (!by_factor_)
            bred->setZoom(zoom_in_ ? step_ - 1 : 1 - step_);
        else if (use_float_factor_)
            bred->zoomByFactor(static_cast<float>(sign * step_));
        else
            bred->zoomBy(sign * step_);
    }
    updateCursors();
    endZoom();
}

// Relative even when by_factor_ is FALSE, as only performOn reads that flag. The target is
// controller_, so it must be set before the call.
void ZOOM_OP::zoomAt(const LONG_POINT& p) {
    ENGINE_ROUTINE;
    BRED* bred = controller_;
    if (statusFailed() || !bred) return;
    beginZoom();
    const std::int32_t sign = zoom_in_ ? 1 : -1;
    if (!statusFailed()) {
        if (use_float_factor_)
            bred->zoomByFactorAt(static_cast<float>(sign * step_), p);
        else
            bred->zoomByAt(sign * step_, p);
    }
    endZoom();
}

void ZOOM_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    *is_op_completed = FALSE;
    controller_ = bred;
    picture_ = bred ? bred->viewPicture() : nullptr;
    zoomAt(wholePixels(event.position));
    updateCursors();
    // The press is the whole gesture, so the target is forgotten even when the zoom failed.
    controller_ = nullptr;
    picture_ = nullptr;
    if (!statusFailed()) *is_op_completed = TRUE;
}

BRED_OP* ZOOM_OP::viewAlternateOp() {
    BRED_OP* other = nullptr;
    if (theSession)
        other = zoom_in_ ? static_cast<BRED_OP*>(viewCachedObjectAs<ZOOM_OUT_OP>("ZoomOutOp"))
                         : static_cast<BRED_OP*>(viewCachedObjectAs<ZOOM_IN_OP>("ZoomInOp"));
    return other ? other : this;
}

void ZOOM_OP::resetZoom() {
    ENGINE_ROUTINE;
    if (!theSession) return;
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    if (!bred) return;
    bred->setZoom(0);
    updateCursors();
}

// ---------------------------------------------------------------------------
// ZOOM_IN_OP

ZOOM_IN_OP::ZOOM_IN_OP() : ZOOM_OP(TRUE) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // One rectangle serves every drag of this op; noteConstructionBegin gives it new corners each
    // time.
    rectangle_ = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(ZOOM_BOX_MIN_SIDE, ZOOM_BOX_MIN_SIDE));
    if (!rectangle_ && !statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ZOOM_IN_CONSTRUCT);
}

ZOOM_IN_OP::~ZOOM_IN_OP() {
    // The rectangle is ours, never GEOM_OP's to delete.
    if (shape_ == rectangle_) shape_ = nullptr;
    // The layer has to let go of the rectangle before the delete, or it would keep a dangling
    // pointer.
    if (rectangle_ && rectangle_->viewRbandRendLayer())
        rectangle_->viewRbandRendLayer()->removeShape(rectangle_, RBAND_KIND_SELECTION);
    delete rectangle_;
}

void ZOOM_IN_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    // Bypasses ZOOM_OP's handler, which would zoom at once instead of letting a box be dragged.
    GEOM_OP::handleEvent(event, bred, is_op_completed);
}

void ZOOM_IN_OP::noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape_ptr) {
    ENGINE_ROUTINE;
    *shape_ptr = nullptr;
    if (!rectangle_ || !picture_) {
        reportInvalidInvocation(LOC_ZOOM_IN_START);
        return;
    }
    rband_layer_ = picture_->viewRbandRendLayer();
    picture_->setSelectionRefreshed(TRUE);
    const LONG_POINT p(point.x, point.y);
    rectangle_->initForConstruction();
    if (!statusFailed()) rectangle_->dropCachedLoops(TRUE);
    if (!statusFailed() && rband_layer_) rband_layer_->addShape(rectangle_, RBAND_KIND_SELECTION, FALSE);
    if (!statusFailed())
        rectangle_->setCorners(p, LONG_POINT(p.x + ZOOM_BOX_MIN_SIDE, p.y + ZOOM_BOX_MIN_SIDE));
    // A failure in any step above undoes the registration and leaves the caller with a null shape.
    if (statusFailed()) {
        dropRectangle();
        return;
    }
    *shape_ptr = rectangle_;
}

void ZOOM_IN_OP::dropRectangle() noexcept {
    if (!rectangle_) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    rectangle_->dropCachedLoops(TRUE);
    // The layer is asked of the rectangle itself, not taken from rband_layer_, so this also works
    // when that field is null.
    if (RBAND_REND_LAYER* layer = rectangle_->viewRbandRendLayer()) layer->removeShape(rectangle_, RBAND_KIND_SELECTION);
    rectangle_->endConstruction();
    rband_layer_ = nullptr;
}

void ZOOM_IN_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    if (shape_ == rectangle_) shape_ = nullptr;  // never GEOM_OP's to delete
    if (!rectangle_ || !picture_) return;
    rectangle_->endConstruction();
    BBOX box;
    if (!statusFailed()) rectangle_->viewBBox(box);
    BBOX picture_box;
    picture_->viewBBox(&picture_box);
    BBOX cut;
    box.intersect(picture_box, cut);
    // Only the part inside the picture counts: in a picture 100 wide, a drag from x 97 to 130
    // leaves a box 3 wide, which is then handled as a click.
    last_box_ = cut.isEmpty() ? BBOX() : cut;
    if (!statusFailed()) picture_->hideSelectionShapes();
    if (!statusFailed() && rband_layer_) rband_layer_->removeShape(rectangle_, RBAND_KIND_SELECTION);
    if (statusFailed()) return;  // GEOM_OP's failure step drops the rectangle
    rband_layer_ = nullptr;
    const BBOX& b = last_box_;
    if (b.isEmpty() || b.right - b.left < ZOOM_BOX_MIN_SIDE || b.bottom - b.top < ZOOM_BOX_MIN_SIDE) {
        LONG_POINT centre;
        // A drag wholly outside the picture has an empty cut with no useful centre, so the uncut
        // box supplies the point.
        if (b.isEmpty()) {
            box.viewCenter(centre);
        } else {
            b.viewCenter(centre);
        }
        zoomAt(centre);
    } else {
        zoomToBox(b);
    }
}

void ZOOM_IN_OP::noteConstructionFailure() {
    ENGINE_ROUTINE;
    if (shape_ == rectangle_) shape_ = nullptr;
    dropRectangle();
}

// Finds the largest power of two by which the box can grow and still fit the client area. Unlike
// zoomAt it ignores step_ and the factor flags.
std::int32_t ZOOM_IN_OP::zoomToBox(const BBOX& box) {
    ENGINE_ROUTINE;
    BRED* bred = controller_;
    if (statusFailed() || !bred || box.isEmpty()) return 1;
    // These sizes stand when there is no session to ask.
    std::int32_t client_width = SESSION::HEADLESS_CLIENT_WIDTH;
    std::int32_t client_height = SESSION::HEADLESS_CLIENT_HEIGHT;
    if (theSession) theSession->viewMainClientSize(&client_width, &client_height);
    // Widened before subtracting, so that edges far apart cannot overflow 32 bits.
    const double w = static_cast<double>(box.right) - box.left;
    const double h = static_cast<double>(box.bottom) - box.top;
    double s = ZOOM_FACTOR(zoomLevelOf(bred)).inverse();
    std::int32_t k = 1;
    // At level 0 with a box of 100 by 50 and a client area of 800 by 600, scales 2, 4 and 8 fit
    // (800 is not greater than 800) and 16 does not, so k ends at 8.
    while (s < ZOOM_BOX_MAX_SCALE) {
        s *= 2.0;
        // Leaves before k is doubled, so k keeps the last factor that fitted.
        if (s * w > client_width || s * h > client_height) break;
        k *= 2;
    }
    if (k > 1) {
        const LONG_POINT centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        beginZoom();
        if (!statusFailed()) bred->zoomByFactorAt(static_cast<float>(k), centre);
        endZoom();
    }
    return k;
}

// ---------------------------------------------------------------------------
// PAN_OP

PAN_OP::PAN_OP() : GEOM_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

PAN_OP::~PAN_OP() {
    // Ends a pan still under way on this op's window, so the shared state does not outlive the op
    // that started it.
    if (thePan.window == controller_ && controller_) thePan = PAN_STATE();
}

const PAN_OP::PAN_STATE& PAN_OP::viewPanState() noexcept { return thePan; }

void PAN_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    *is_op_completed = FALSE;
    controller_ = bred;
    picture_ = bred ? bred->viewPicture() : nullptr;
    const std::int32_t level = zoomLevelOf(bred);
    // At level -3 the scale is 1/4, so a move of 8 picture pixels scrolls by 2. The 64-bit step
    // keeps 1 - level from overflowing at the lowest level.
    scale_ = level >= 0 ? 1.0f : 1.0f / static_cast<float>(1 - static_cast<std::int64_t>(level));
    const LONG_POINT p = wholePixels(event.position);
    thePan.window = bred;
    thePan.word = p.flag;
    thePan.x = p.x;
    thePan.y = p.y;
}

void PAN_OP::drag(const Q418_EVENT& event) {
    ENGINE_ROUTINE;
    BRED* bred = thePan.window;
    // Ignores a drag without a press, or one after another op's press has taken over the shared
    // state with a different window.
    if (!bred || bred != controller_) return;
    const std::int32_t x = truncateToInt32(event.position.x);
    const std::int32_t y = truncateToInt32(event.position.y);
    // Last minus current: a hand moving right gives a negative scroll.
    std::int32_t dx = thePan.x - x;
    std::int32_t dy = thePan.y - y;
    if (scale_ != 1.0f) {
        dx = truncateToInt32(scale_ * static_cast<float>(dx));
        dy = truncateToInt32(scale_ * static_cast<float>(dy));
    }
    if (dx != 0 || dy != 0) {
        if (Q418_CANVAS* canvas = bred->viewCanvas()) canvas->scrollBy(dx, dy);
        // The kept pointer stays as it was when the scroll fails.
        if (statusFailed()) return;
    }
    // Zoomed out, a window pixel scrolled is 1 / scale picture pixels: the
    // kept pointer is the picture pixel now under the pointer, so that the
    // next drag measures from where the hand holds the picture.
    const std::int32_t picture_per_scrolled = scale_ != 1.0f ? static_cast<std::int32_t>(std::lround(1.0f / scale_)) : 1;
    thePan.word = event.position.flag;
    // At level -3, with 100 kept and the pointer now at 92, dx is 8, scaled to 2, and the new
    // value is 92 + 2 * 4 = 100. Rounding the reciprocal above keeps the multiplier whole although
    // a scale such as 1/3 is inexact in a float.
    thePan.x = x + dx * picture_per_scrolled;
    thePan.y = y + dy * picture_per_scrolled;
}

void PAN_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    *is_op_completed = FALSE;
    drag(event);
}

void PAN_OP::handleEvent(DRAG_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    (void)bred;
    // The window passed in is not used; drag goes by the one kept at the press.
    handleEvent(event, is_op_completed);
}

void PAN_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    (void)event;
    // Cleared before controller_ is reset, since the comparison needs it.
    if (thePan.window == controller_) thePan = PAN_STATE();
    controller_ = nullptr;
    picture_ = nullptr;
    *is_op_completed = TRUE;
}

void PAN_OP::handleEvent(UP_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    (void)bred;
    handleEvent(event, is_op_completed);
}
