// FLIP_OP: the flip gesture with its axis line, and the mirroring of
// regions, lenses and raster ops (see flip_op.h).
#include "engine/model/ops/flip_op.h"

#include <cmath>
#include <new>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/straight_line.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double PER_DEGREE = 0.005555555555555556;  // 1 / 180
// In radians. One degree is about 0.0175, so among whole-degree steps only a step of 0 falls below
// this.
constexpr float MIN_TURN = 0.001f;

float radiansOfDegrees(std::int32_t degrees) { return static_cast<float>(degrees * PI * PER_DEGREE); }

}  // namespace

FLIP_OP::FLIP_OP() : FLIP_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

FLIP_OP::FLIP_OP(const ImplConstr& ic) : TRANSFORM_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// Takes the axis line off the rubber-band layer if the op dies in mid-gesture; otherwise the layer
// would keep a pointer to a deleted shape.
FLIP_OP::~FLIP_OP() { FLIP_OP::_removeOutline(); }

// The remainder keeps its sign: 450 becomes 90 and -450 becomes -90. The overload for radians
// stores its value as given.
void FLIP_OP::setFlipAngle(std::int32_t degrees) { setFlipAngle(radiansOfDegrees(degrees % 360)); }

void FLIP_OP::setFlipAngle(float radians) {
    if (viewBody()) setBodyFloat(ANGLE_OFFSET, radians);
}

// The cast cuts toward zero: 10.7 gives 10 and -10.7 gives -10.
LONG_POINT FLIP_OP::wholeCentre() const noexcept {
    const FLOAT_POINT c = viewTransformCenter();
    return LONG_POINT(static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y));
}

// The turn about the transform centre, as the difference of two directions. It is not brought into
// one circle, so it can be negative; a caller that needs 0 to 359 adds 360 itself.
std::int32_t FLIP_OP::degreesBetween(const FLOAT_POINT& from, const FLOAT_POINT& to) const {
    const FLOAT_POINT c = viewTransformCenter();
    const float step = static_cast<float>(std::atan2(to.y - c.y, to.x - c.x) - std::atan2(from.y - c.y, from.x - c.x));
    return static_cast<std::int32_t>(static_cast<double>(step) * 57.29577951308232 + 0.5);
}

// ---------------------------------------------------------------------------
// Rubber-band shapes

void FLIP_OP::_removeOutline() {
    ENGINE_ROUTINE;
    if (axis_line_) {
        // The layer lets go of the line before it is deleted. Clearing the pointer afterwards
        // makes repeated calls harmless, and the begin, performOn and the destructor all call
        // this.
        if (RBAND_REND_LAYER* layer = rbandLayer()) layer->removeShape(axis_line_, RBAND_KIND_SELECTION);
        delete axis_line_;
        axis_line_ = nullptr;
    }
    TRANSFORM_OP::_removeOutline();
}

void FLIP_OP::_noteFlipOpBegin() {
    ENGINE_ROUTINE;
    accumulated_ = 0;
    step_ = 0;
    // Anything left from an earlier gesture goes before _initTransformOp prepares the outline that
    // is measured below.
    _removeOutline();
    _initTransformOp();
    if (statusFailed()) return;
    BBOX box;
    outline_->viewBBox(box);
    // Box edges are inclusive: left 10 and right 19 make a width of 10. An empty box counts as 0,
    // which leaves just the short end pieces of the line.
    const float width = box.isEmpty() ? 0.0f : static_cast<float>(box.right - box.left + 1);
    const float height = box.isEmpty() ? 0.0f : static_cast<float>(box.bottom - box.top + 1);
    // The diagonal of the box, so that the line spans the outline at whatever angle it is turned
    // to: 30 by 40 gives 50.
    const float d = std::hypot(width, height);
    const LONG_POINT c = wholeCentre();
    auto* line = new (std::nothrow) STRAIGHT_LINE;
    if (!line || statusFailed()) {
        // Covers both a failed allocation, where deleting null does nothing, and a line whose
        // construction left a failure. In the second case that failure is kept and no
        // out-of-memory error is added.
        delete line;
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FLIP_BEGIN);
        return failStep();
    }
    axis_line_ = line;
    // The line starts level through the centre and reaches a few pixels past the diagonal: with
    // c.x = 100 and d = 50 it runs from 71 to 130.
    line->setEnds(LONG_POINT(static_cast<std::int32_t>(c.x - d * 0.5f - 4), c.y),
                  LONG_POINT(static_cast<std::int32_t>(c.x + d * 0.5f + 5), c.y));
    line->setRecordingSuppressed(TRUE);
    if (!statusFailed() && rbandLayer()) rband_layer_->addShape(line, RBAND_KIND_SELECTION, 0);
    if (statusFailed()) return failStep();
}

// ---------------------------------------------------------------------------
// The gesture

void FLIP_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    bind(bred);
    SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
    if (!selection || selection->viewMode() == SELECTION_NONE) {
        reportError(FLIP_NO_SELECTION, MSG_FLIP_NO_SELECTION, LOC_FLIP_DOWN);
        return failStep();
    }
    // All three points start at the press, so the first drag measures its turn from there.
    start_ = previous_ = current_ = event.position;
    _noteFlipOpBegin();
    if (statusFailed()) return;
    *is_op_completed = FALSE;
}

void FLIP_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    current_ = event.position;
    if (!axis_line_) return;
    const std::int32_t raw = degreesBetween(previous_, current_);
    step_ = raw;
    if (hasShiftCode(event)) {
        // With shift held the total is first brought into 0 to 359 (-30 becomes 330), since the
        // quarter-turn arithmetic below relies on a total that is not negative.
        accumulated_ %= 360;
        if (accumulated_ < 0) accumulated_ += 360;
        if (accumulated_ % 90 != 0) {
            // Rounds up to the next quarter turn: a total of 100 gives 189 / 90 * 90 = 180, and
            // the line turns by the missing 80.
            const std::int32_t snapped = (accumulated_ + 89) / 90 * 90;
            step_ = snapped - accumulated_;
            accumulated_ = snapped;
        } else {
            std::int32_t f = degreesBetween(start_, current_);
            if (f < 0) f += 360;
            // Already on a quarter turn, the total moves by another 90 only while the pointer's
            // turn since the press lies within 45 degrees of it. At 90 with the pointer at 60 a
            // forward move gives 180; there the line waits until the pointer reaches 135.
            if (accumulated_ - 45 <= f && f <= accumulated_ + 45) {
                step_ = raw >= 0 ? 90 : -90;
                accumulated_ += step_;
            } else {
                step_ = 0;
            }
        }
    } else {
        accumulated_ += step_;
    }
    const float angle = radiansOfDegrees(step_);
    // During the drag the stored angle is that of the latest step only; the release replaces it
    // with the total.
    setFlipAngle(angle);
    if (std::fabs(angle) > MIN_TURN) axis_line_->rotate(angle, wholeCentre());
    if (statusFailed()) return failStep();
    previous_ = current_;
    *is_op_completed = FALSE;
}

void FLIP_OP::handleEvent(UP_EVENT&, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    _noteFlipOpEnd();
    if (statusFailed()) return failStep();
    // The total must be stored before _noteTransformComplete, because the item transforms and the
    // raster replay read the angle from the op's body.
    setFlipAngle(radiansOfDegrees(accumulated_));
    _noteTransformComplete();
    unbind();
    if (statusFailed()) return;
    *is_op_completed = TRUE;
}

// Leaving ends the gesture without _noteTransformComplete, yet still reports the op as completed.
void FLIP_OP::handleEvent(EXIT_EVENT&, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    _noteFlipOpEnd();
    unbind();
    *is_op_completed = TRUE;
}

// Performs without a gesture, with the angle already stored in the op. The outline is removed and
// the op unbound whether or not the transform succeeded.
void FLIP_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    bind(bred);
    _removeOutline();
    _initTransformOp();
    if (!statusFailed()) _noteTransformComplete();
    if (statusFailed()) openLevel();
    _removeOutline();
    unbind();
}

// ---------------------------------------------------------------------------
// Copies and raster replay

void FLIP_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    _duplicateTransform<FLIP_OP>(mgr, out, is_new, LOC_FLIP_DUPLICATE,
                                 [&](FLIP_OP* copy) { copy->setFlipAngle(viewFlipAngle()); });
}

void FLIP_OP::replayRaster(RASTER_OP* raster_op) {
    static_cast<BRED_OP*>(raster_op)->flip(viewFlipAngle(), wholeCentre());
}

// ---------------------------------------------------------------------------
// The selected items

void FLIP_OP::__transformRegion(REGION* region) {
    ENGINE_ROUTINE;
    const float angle = viewFlipAngle();
    GEOM_COMP* shape = region->viewShape();
    if (!shape) return;
    const FLOAT_POINT centre = viewTransformCenter();
    // An own outline is flipped without a centre, other shapes about the transform centre. The
    // region is told of the flip only once the shape's has succeeded; with no shape nothing
    // happens.
    if (isOwnOutline()) shape->flip(angle);
    else shape->flip(angle, centre);
    if (!statusFailed()) region->noteShapeFlip(angle, centre);
}

void FLIP_OP::__transformLens(LENS* lens) {
    ENGINE_ROUTINE;
    const float angle = viewFlipAngle();
    REGION* region = lens->viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (!shape) return;
    // The shape and the ops are mirrored about the same centre, as the other
    // transforms move both about one: a shape mirrored about the centre cut
    // to whole pixels lands a pixel off its ops' pixels whenever the centre
    // lies between two.
    const FLOAT_POINT centre = viewTransformCenter();
    if (isOwnOutline()) shape->flip(angle);
    else shape->flip(angle, centre);
    // Only a shape that is not vertex-based and really is a PIX_MAP is condensed, after its flip
    // and before the region hears of it.
    if (!statusFailed() && !shape->isVertexBased())
        if (auto* mask = dynamic_cast<PIX_MAP*>(shape)) mask->condense();
    if (!statusFailed()) region->noteShapeFlip(angle, centre);
    if (!statusFailed()) lens->flipOps(angle, centre);
    // Runs even after a failure, since the shape may already have been flipped and boxes kept from
    // before would no longer fit it.
    lens->invalidateBoxes();
}
