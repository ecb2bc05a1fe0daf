// SCALE_OP and its handle variants: the scale gesture, the dialog's factors
// and target size, and the scaling of regions, lenses and raster ops (see
// scale_op.h).
#include "engine/model/ops/scale_op.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"

namespace {

// Offsets from the anchor no longer than this count as zero. _computeFactors then keeps the axis's
// current factor instead of dividing by next to nothing.
constexpr float MIN_DISTANCE = 1.1920929e-7f;
constexpr float MAX_EXTENT = 32767.0f;

// A modifier may sit in either key slot of the event, so both are compared.
bool hasKeyCode(const Q418_EVENT& event, std::int16_t code) noexcept {
    return event.first_key == code || event.second_key == code;
}

// The anchor of a handle on the box (its centre for no handle).
FLOAT_POINT handleAnchor(std::int32_t handle, const FLOAT_BBOX& b) noexcept {
    // The anchor lies opposite the handle, so dragging a handle leaves the far corner or side in
    // place. For a box from (10, 20) to (50, 40), handle 0 gives (50, 40) and handle 1 gives (30,
    // 40).
    const float mid_x = (b.left + b.right) / 2, mid_y = (b.top + b.bottom) / 2;
    switch (handle) {
        case 0: return FLOAT_POINT(b.right, b.bottom);
        case 1: return FLOAT_POINT(mid_x, b.bottom);
        case 2: return FLOAT_POINT(b.left, b.bottom);
        case 3: return FLOAT_POINT(b.left, mid_y);
        case 4: return FLOAT_POINT(b.left, b.top);
        case 5: return FLOAT_POINT(mid_x, b.top);
        case 6: return FLOAT_POINT(b.right, b.top);
        case 7: return FLOAT_POINT(b.right, mid_y);
        default: return FLOAT_POINT(mid_x, mid_y);
    }
}

// One axis of a one-way handle: the factor f keeps the extent e * f
// between 2 and 32767 pixels.
float limitExtent(float e, float f) noexcept {
    // Dividing by e + 1 lands below the limit, not on it: e = 99 and f = 400 give 327.67, an
    // extent of about 32439.
    if (e * f >= MAX_EXTENT) return MAX_EXTENT / (e + 1);
    // A factor of zero or less passes through unchanged, and _computeFactors drops it later. The
    // lower stop is a little above 2 pixels: e = 100 and f = 0.01 give 0.020625, an extent of
    // 2.0625.
    if (f > 0 && e * f <= 2) return 2.0625f / e;
    return f;
}

// Half of an extent about the anchor coordinate a, lowered to the room on
// either side within 0..limit; TRUE when lowered.
bool lowerHalf(float* half, float a, float limit) noexcept {
    bool lowered = false;
    // Both sides are tested in turn, so the smaller room wins. With a = 30, limit = 100 and a half
    // of 50, the first test lowers it to 30 and the second leaves it, as 70 is more.
    if (a < *half) {
        *half = a;
        lowered = true;
    }
    if (limit - a < *half) {
        *half = limit - a;
        lowered = true;
    }
    return lowered;
}

}  // namespace

SCALE_OP::SCALE_OP() : SCALE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

SCALE_OP::SCALE_OP(const ImplConstr& ic) : TRANSFORM_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A new op scales by nothing until told (a loaded one reads its factors).
    if (!statusFailed() && !ic.file) setFactorsOnly(1.0f, 1.0f);
}

SCALE_OP::~SCALE_OP() = default;

// Leaves target_size_ alone, so performOn can store the factors it derives without cancelling the
// requested size. Without a body it does nothing.
void SCALE_OP::setFactorsOnly(float x_factor, float y_factor) noexcept {
    if (!viewBody()) return;
    setBodyFloat(X_FACTOR_OFFSET, x_factor);
    setBodyFloat(Y_FACTOR_OFFSET, y_factor);
}

// Explicit factors replace a target size asked for earlier, which performOn would otherwise turn
// into factors of its own.
void SCALE_OP::setFactors(float x_factor, float y_factor) {
    setFactorsOnly(x_factor, y_factor);
    target_size_ = FALSE;
}

// Only notes the size. The factors depend on the outline's extent, which performOn knows once the
// outline is made.
void SCALE_OP::setTargetSize(std::int32_t width, std::int32_t height) noexcept {
    target_width_ = width;
    target_height_ = height;
    target_size_ = TRUE;
}

void SCALE_OP::setScaleMode(std::int32_t mode) noexcept {
    setTransformMode(mode);
    // Kept apart from transform_mode_, because _beginScale overwrites that at each press.
    // endGesture uses this flag to put the proportional mode back.
    proportional_mode_ = mode == SCALE_MODE_PROPORTIONAL ? TRUE : FALSE;
}

Boolean SCALE_OP::keepsProportions() const noexcept {
    return transform_mode_ == SCALE_MODE_PROPORTIONAL || shift_ || proportional_mode_ ? TRUE : FALSE;
}

FLOAT_BBOX SCALE_OP::outlineBox() const {
    FLOAT_BBOX box;
    if (outline_) outline_->viewBBox(box);
    return box;
}

void SCALE_OP::setHandle(std::int32_t handle, const FLOAT_BBOX& box) {
    // A centre already set is kept. Otherwise it moves to the handle's anchor, or to the middle of
    // the box while Control is held, so ctrl_ must be up to date before this call.
    if (!centre_set_) {
        const std::int32_t h = ctrl_ ? SCALE_NO_HANDLE : handle;
        const FLOAT_POINT anchor = handleAnchor(h, box);
        FLOAT_POINT centre = viewTransformCenter();
        centre.x = anchor.x;
        centre.y = anchor.y;
        setTransformCenterPoint(centre);
    }
    // Stored even when the centre is kept, since _beginScale picks the axis and _limitToPicture
    // the free sides by it.
    handle_ = handle;
}

// Needs the outline and the modifier flags, so the press calls it last. The anchor is read after
// setHandle, which may move the centre.
void SCALE_OP::_beginScale() {
    switch (handle_) {
        case 1:
        case 5: transform_mode_ = SCALE_MODE_Y; break;
        case 3:
        case 7: transform_mode_ = SCALE_MODE_X; break;
        default: transform_mode_ = SCALE_MODE_FREE; break;
    }
    handle_box_ = outlineBox();
    setHandle(handle_, handle_box_);
    anchor_ = viewTransformCenter();
}

// Takes the mouse's distance from the anchor now against that at the press, so the result is the
// whole factor since the press, not a step. With the anchor at x = 100, a press at 200 and the
// mouse at 250, x is 150 / 100 = 1.5.
void SCALE_OP::_computeFactors() {
    ENGINE_ROUTINE;
    const float x0 = viewXFactor(), y0 = viewYFactor();
    const float dx0 = previous_.x - anchor_.x, dx1 = current_.x - anchor_.x;
    const float dy0 = previous_.y - anchor_.y, dy1 = current_.y - anchor_.y;
    float x = x0, y = y0;
    if (std::fabs(dx0) > MIN_DISTANCE) x = dx1 / dx0;
    if (std::fabs(dy0) > MIN_DISTANCE) y = dy1 / dy0;
    const FLOAT_BBOX b = outlineBox();
    const Boolean keeps = keepsProportions();
    if (transform_mode_ == SCALE_MODE_Y || transform_mode_ == SCALE_MODE_X) {
        // The outline's extent at factor 1: the limits hold for the whole
        // factor, also when the outline was scaled by earlier drags.
        const bool along_y = transform_mode_ == SCALE_MODE_Y;
        // An outline now 150 wide at factor 1.5 has an extent of 100 here.
        const float extent = along_y ? b.height() / y0 : b.width() / x0;
        if (!(extent > 0)) {
            reportError(STATUS_INVALID_INVOCATION, MSG_SCALE_EMPTY_OUTLINE, LOC_SCALE_FACTORS);
            return;
        }
        float& f = along_y ? y : x;
        float& other = along_y ? x : y;
        f = limitExtent(extent, f);
        // Without kept proportions the other axis returns to 1, so letting go of Shift during a
        // drag undoes what it had added there.
        other = keeps ? f : 1.0f;
    } else if (keeps && x > 0 && y > 0) {
        // A press on the anchor gives no distance to compare with.
        const float q0 = dx0 * dx0 + dy0 * dy0 + dx0 * dy0;
        // One factor comes from both axes. Press offsets (30, 40) give q0 = 900 + 1600 + 1200 =
        // 3700, the mouse at (60, 80) gives 14800, and the root of 4 is 2 for x and y alike.
        if (q0 > 0) x = y = std::sqrt((dx1 * dx1 + dy1 * dy1 + dx1 * dy1) / q0);
        else x = x0, y = y0;
    }
    // A mouse on or beyond the anchor gives a factor of zero or less. The last good pair then
    // stays, so the drag neither flips nor flattens the outline, and later divisions by the stored
    // factors hold.
    if (x > 0 && y > 0) setFactorsOnly(x, y);
    // The old factors go along because the outline is still drawn at them.
    if (fetch_) _limitToPicture(x0, y0);
}

void SCALE_OP::_limitToPicture(float x0, float y0) {
    // The limit applies only with Control or Shift held, and below only when at least one factor
    // is 1 or more.
    if (!(ctrl_ || shift_) || !picture_) return;
    float x = viewXFactor(), y = viewYFactor();
    if (!(x >= 1 || y >= 1)) return;
    std::int32_t width = 0, height = 0;
    picture_->viewRefSize(&width, &height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const FLOAT_BBOX b = outlineBox();
    // The extents at factor 1, against which the new whole factors are measured.
    const float ew = b.width() / x0, eh = b.height() / y0;
    if (!(ew > 0) || !(eh > 0)) return;
    const float big_w = x * ew, big_h = y * eh;
    const FLOAT_POINT a = anchor_;
    auto limitX = [&]() {
        float l = big_w / 2;
        // Here the box grows equally to both sides of the anchor. In a picture 400 wide with the
        // anchor at x = 100, an extent of 100 and x = 3, the half of 150 drops to 100 and x
        // becomes 2.
        if (lowerHalf(&l, a.x, w)) x = 2 * l / ew;
    };
    auto limitY = [&]() {
        float l = big_h / 2;
        if (lowerHalf(&l, a.y, h)) y = 2 * l / eh;
    };
    if (ctrl_ && shift_) {
        limitX();
        limitY();
        x = y = std::min(x, y);
    } else {
        // From a corner the outline grows away from the anchor only, so the room runs from the
        // anchor to the picture's edge on the handle's side. With 150 of room, an extent of 100
        // and a factor of 2, the factor becomes 1.5. The smaller of the two factors then serves
        // both axes.
        const float left_room = a.x, right_room = w - a.x, top_room = a.y, bottom_room = h - a.y;
        auto corner = [&](float room_x, float room_y) {
            if (room_x < big_w) x = room_x / ew;
            if (room_y < big_h) y = room_y / eh;
            x = y = std::min(x, y);
        };
        switch (handle_) {
            case 1:
            case 5:
                limitX();
                y = x;
                break;
            case 3:
            case 7:
                limitY();
                x = y;
                break;
            case 0: corner(left_room, top_room); break;
            case 2: corner(right_room, top_room); break;
            case 4: corner(right_room, bottom_room); break;
            case 6: corner(left_room, bottom_room); break;
            default: return;
        }
    }
    setFactorsOnly(x, y);
}

void SCALE_OP::endGesture() noexcept {
    shift_ = FALSE;
    fetch_ = FALSE;
    if (proportional_mode_) transform_mode_ = SCALE_MODE_PROPORTIONAL;
}

// ---------------------------------------------------------------------------
// The gesture

void SCALE_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    bind(bred);
    SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
    if (!selection || selection->viewMode() == SELECTION_NONE) {
        reportError(SCALE_NO_SELECTION, MSG_SCALE_NO_SELECTION, LOC_SCALE_DOWN);
        return failStep();
    }
    current_ = event.position;
    fetch_ = event.picking_flag ? TRUE : FALSE;
    // When this answers TRUE the press ends here, with no outline made and the factors untouched.
    // The start point is taken afterwards because the call gets current_ by pointer.
    if (_pickTransformCenter(&current_)) return;
    start_ = current_;
    previous_ = current_;
    first_drag_ = TRUE;
    // The factors must be 1 when the new outline is made, as the extents are found by dividing its
    // size by them.
    setFactorsOnly(1.0f, 1.0f);
    _removeOutline();
    _initTransformOp();
    if (statusFailed()) return;
    shift_ = hasKeyCode(event, MODIFIER_SHIFT) ? TRUE : FALSE;
    // Control is read at the press only, so the anchor stays fixed for the gesture, while Shift is
    // read again at each drag and at the release.
    ctrl_ = hasKeyCode(event, MODIFIER_CONTROL) ? TRUE : FALSE;
    _beginScale();
    *is_op_completed = FALSE;
}

void SCALE_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    current_ = event.position;
    if (!outline_) return;
    auto fail = [&]() {
        failStep();
        endGesture();
        *is_op_completed = TRUE;
    };
    if (first_drag_ && !box_outline_) {
        // Shown again last: taken off the layer first, so that it is
        // registered once.
        rbandLayer()->removeShape(outline_, RBAND_KIND_SELECTION);
        if (!statusFailed()) rband_layer_->addShape(outline_, RBAND_KIND_SELECTION, 0);
        if (statusFailed()) return fail();
        first_drag_ = FALSE;
    }
    shift_ = hasShiftCode(event) ? TRUE : FALSE;
    const float x0 = viewXFactor(), y0 = viewYFactor();
    _computeFactors();
    if (statusFailed()) return fail();
    const float x = viewXFactor(), y = viewYFactor();
    // The outline already carries the earlier factors, so it is scaled by the step alone: going
    // from 1.5 to 1.8 scales it by 1.2.
    if (x != x0 || y != y0) outline_->scale(x / x0, y / y0, anchor_);
    if (statusFailed()) return fail();
    *is_op_completed = FALSE;
}

void SCALE_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (outline_) {
        current_ = event.position;
        shift_ = hasShiftCode(event) ? TRUE : FALSE;
        // The release point counts as a last drag, but the outline is not redrawn as it is removed
        // next.
        _computeFactors();
        if (statusFailed()) {
            failStep();
            return endGesture();
        }
        _removeOutline();
        // Factors of exactly 1, as after a click without movement, leave the items untouched.
        if (!statusFailed() && !(viewXFactor() == 1.0f && viewYFactor() == 1.0f)) {
            _noteTransformComplete();
            if (statusFailed()) {
                unbind();
                return endGesture();
            }
        }
        if (statusFailed()) {
            failStep();
            return endGesture();
        }
    }
    // A release without an outline comes straight here and ends the step with nothing applied.
    unbind();
    *is_op_completed = TRUE;
    endGesture();
}

void SCALE_OP::handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed) {
    *is_op_completed = FALSE;
    // Fetch mode can change in the middle of a gesture; the next drag or release computes with the
    // new value.
    fetch_ = event.picking_flag ? TRUE : FALSE;
}

void SCALE_OP::handleEvent(MOTION_EVENT&, Boolean* is_op_completed) { *is_op_completed = FALSE; }

void SCALE_OP::handleEvent(MULTI_CLICK_EVENT&, Boolean* is_op_completed) { *is_op_completed = FALSE; }

void SCALE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    bind(bred);
    _initTransformOp();
    if (!statusFailed() && target_size_) {
        handle_box_ = outlineBox();
        anchor_ = viewTransformCenter();
        // The target is lowered by a sixteenth of a pixel, so the scaled outline ends just short
        // of it: 200 on an outline 100 wide gives 199.9375 / 100 = 1.999375. An outline without
        // width or height is refused before the division.
        const float w = handle_box_.width(), h = handle_box_.height();
        if (!(w > 0) || !(h > 0))
            reportError(STATUS_INVALID_INVOCATION, MSG_SCALE_EMPTY_OUTLINE, LOC_SCALE_PERFORM);
        else
            setFactorsOnly((static_cast<float>(target_width_) - 0.0625f) / w,
                           (static_cast<float>(target_height_) - 0.0625f) / h);
    }
    if (!statusFailed() && !(viewXFactor() == 1.0f && viewYFactor() == 1.0f)) _noteTransformComplete();
    if (statusFailed()) openLevel();
    // Runs after success and failure alike, so neither the outline nor the binding outlives the
    // call.
    _removeOutline();
    unbind();
}

// ---------------------------------------------------------------------------
// Copies and raster replay

void SCALE_OP::_copyParameters(SCALE_OP* copy) const {
    // setFactors also clears the copy's target size, so the copy keeps these factors when
    // performed and does not derive new ones.
    copy->setFactors(viewXFactor(), viewYFactor());
    _copyTransformBody(copy);
}

void SCALE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    _duplicateTransform<SCALE_OP>(mgr, out, is_new, LOC_SCALE_DUPLICATE,
                                  [&](SCALE_OP* copy) { _copyParameters(copy); });
}

void SCALE_OP::replayRaster(RASTER_OP* raster_op) {
    // The raster op takes a whole-pixel centre, cut toward zero: 10.9 becomes 10. Regions and
    // lenses get the float centre.
    const FLOAT_POINT c = viewTransformCenter();
    static_cast<BRED_OP*>(raster_op)->scale(viewXFactor(), viewYFactor(),
                                            LONG_POINT(static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y)));
}

// ---------------------------------------------------------------------------
// The selected items

void SCALE_OP::scaleShape(GEOM_COMP* shape, float x, float y, const FLOAT_POINT& centre) {
    if (isOwnOutline()) shape->scale(x, y);
    else shape->scale(x, y, centre);
}

void SCALE_OP::__transformRegion(REGION* region) {
    ENGINE_ROUTINE;
    const float x = viewXFactor(), y = viewYFactor();
    GEOM_COMP* shape = region->viewShape();
    if (!shape || (x == 1.0f && y == 1.0f)) return;
    const FLOAT_POINT centre = viewTransformCenter();
    scaleShape(shape, x, y, centre);
    // The region is told only after its shape was scaled, so a failed scale leaves no note of a
    // change.
    if (!statusFailed()) region->noteShapeScale(x, y, centre);
}

// The order matters: the shape first, then the region's note, then the lens's own ops, each step
// only if those before it succeeded.
void SCALE_OP::__transformLens(LENS* lens) {
    ENGINE_ROUTINE;
    const float x = viewXFactor(), y = viewYFactor();
    REGION* region = lens->viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (!shape || (x == 1.0f && y == 1.0f)) return;
    const FLOAT_POINT centre = viewTransformCenter();
    scaleShape(shape, x, y, centre);
    // Only a pixel mask is condensed after scaling; for another shape without vertices the cast
    // gives null and nothing happens.
    if (!statusFailed() && !shape->isVertexBased())
        if (auto* mask = dynamic_cast<PIX_MAP*>(shape)) mask->condense();
    if (!statusFailed()) region->noteShapeScale(x, y, centre);
    if (!statusFailed()) lens->scaleOps(picture_, x, y, centre);
    // Done even after a failure, since the shape may have changed by then.
    lens->invalidateBoxes();
}

// ---------------------------------------------------------------------------
// The handle variants

void SCALE_HANDLE_OP::setHandle(std::int32_t handle, const FLOAT_BBOX& box) {
    // Clearing the flag makes the base take the new handle's anchor whatever centre was set
    // before; setting it again marks that anchor as the centre to keep.
    centre_set_ = FALSE;
    SCALE_OP::setHandle(handle, box);
    centre_set_ = TRUE;
}

Boolean SCALE_HANDLE_OP::keepsProportions() const noexcept {
    // proportional_mode_ is left out. As _beginScale sets a free or one-axis mode at the press,
    // Shift alone decides during a handle drag.
    return transform_mode_ == SCALE_MODE_PROPORTIONAL || shift_ ? TRUE : FALSE;
}
