// ROTATE_OP: the rotate gesture, the fetch-mode limit and the rotation of
// regions, lenses and raster ops (see rotate_op.h).
#include "engine/model/ops/rotate_op.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/straight_line.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/flip_op.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/perspective_op.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"
#include "engine/model/ops/src_move_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double PER_DEGREE = 0.005555555555555556;  // 1 / 180
// In radians, about 0.11 degrees: a step of one whole degree (0.0175) passes, a zero step is
// skipped.
constexpr float MIN_TURN = 0.002f;

float radiansOfDegrees(std::int32_t degrees) { return static_cast<float>(degrees * PI * PER_DEGREE); }

// The session's progress display counts the ops a lens turns.
class OP_PROGRESS : public GRAPHIC::TRANSFORM_PROGRESS {
public:
    void stepProgress() override { TRANSFORM_OP::_stepOpProgress(); }
};

}  // namespace

ROTATE_OP::ROTATE_OP() : ROTATE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

ROTATE_OP::ROTATE_OP(const ImplConstr& ic) : TRANSFORM_OP(ic) {
    ENGINE_ROUTINE;
    transform_mode_ = 0;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// The radius lines belong to this class, so they are taken off the layer and deleted here; the
// qualified name states which version runs, as virtual dispatch no longer reaches further than
// this class in its destructor.
ROTATE_OP::~ROTATE_OP() {
    deleteFitCopy();
    ROTATE_OP::_removeOutline();
}

// The remainder keeps the sign of the angle: 450 becomes 90, -450 becomes -90 and 360 becomes 0.
void ROTATE_OP::setAngleDegrees(std::int32_t degrees) { setAngleRadians(radiansOfDegrees(degrees % 360)); }

void ROTATE_OP::setAngleRadians(float radians) {
    if (viewBody()) setBodyFloat(ANGLE_OFFSET, radians);
}

// Drops the fraction towards zero, so 10.7 gives 10. The outline and the radius lines turn about
// this point, while regions and lenses are turned about the unrounded centre.
LONG_POINT ROTATE_OP::wholeCentre() const noexcept {
    const FLOAT_POINT c = viewTransformCenter();
    return LONG_POINT(static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y));
}

// Gives the direction of p minus the direction of q, both seen from the transform centre, in whole
// degrees: 44.6 becomes 45.1 and is cut to 45. It also stores the unrounded angle in the op's
// body, which the drag handler later replaces by the step it really applies. Each atan2 lies
// within half a turn either way, so the difference can exceed 180 degrees and the caller has to
// normalise it.
std::int32_t ROTATE_OP::_angleBetween(const FLOAT_POINT& p, const FLOAT_POINT& q) {
    const FLOAT_POINT c = viewTransformCenter();
    const float angle = static_cast<float>(std::atan2(p.y - c.y, p.x - c.x) - std::atan2(q.y - c.y, q.x - c.x));
    setAngleRadians(angle);
    return static_cast<std::int32_t>(static_cast<double>(angle) * 57.29577951308232 + 0.5);
}

void ROTATE_OP::turnShape(GEOM_COMP* shape, float angle) {
    if (isOwnOutline()) shape->rotate(angle);
    else shape->rotate(angle, wholeCentre());
}

void ROTATE_OP::clearFetchState() noexcept {
    blocked_ = FALSE;
    fit_step_ = 0;
    last_raw_angle_ = 0;
}

// The turn counter describes the copy, so the two are reset together.
void ROTATE_OP::deleteFitCopy() noexcept {
    delete fit_copy_;
    fit_copy_ = nullptr;
    fit_turn_ = 0;
}

// ---------------------------------------------------------------------------
// Rubber-band shapes

void ROTATE_OP::_removeOutline() {
    // Each line leaves the layer before it is deleted, so that the layer is not left with a dead
    // shape. The pointers are cleared, which lets the down and up handlers, performOn and the
    // destructor call this repeatedly.
    ENGINE_ROUTINE;
    TRANSFORM_OP::_removeOutline();
    for (STRAIGHT_LINE** line : {&fixed_line_, &moving_line_}) {
        if (!*line) continue;
        if (RBAND_REND_LAYER* layer = rbandLayer()) layer->removeShape(*line, RBAND_KIND_SELECTION);
        delete *line;
        *line = nullptr;
    }
}

// Makes a line from the whole centre to the point of the press and shows it. The fixed and the
// moving line start out identical; the drag handler then turns only the moving one. On failure the
// result is null, the status is set and nothing stays allocated.
STRAIGHT_LINE* ROTATE_OP::makeRadiusLine(const char* location) {
    ENGINE_ROUTINE;
    auto* line = new (std::nothrow) STRAIGHT_LINE;
    if (!line || statusFailed()) {
        delete line;
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    line->setEnds(wholeCentre(), LONG_POINT(static_cast<std::int32_t>(start_.x), static_cast<std::int32_t>(start_.y)));
    line->setRecordingSuppressed(TRUE);
    if (!statusFailed() && rbandLayer()) rband_layer_->addShape(line, RBAND_KIND_SELECTION, 0);
    if (statusFailed()) {
        // The line may already be on the layer when the failure shows, so it is removed before the
        // delete. The removal gets a status level in a scope of its own because the first failure
        // is still pending.
        if (rband_layer_) {
            ENGINE_ROUTINE;
            openLevel();
            rband_layer_->removeShape(line, RBAND_KIND_SELECTION);
        }
        delete line;
        return nullptr;
    }
    return line;
}

// ---------------------------------------------------------------------------
// The gesture

void ROTATE_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    bind(bred);
    SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
    if (!selection || selection->viewMode() == SELECTION_NONE) {
        reportError(ROTATE_NO_SELECTION, MSG_ROTATE_NO_SELECTION, LOC_ROTATE_DOWN);
        return failStep();
    }
    current_ = event.position;
    fetch_ = event.picking_flag ? TRUE : FALSE;
    clearFetchState();
    // A press that is taken as picking the transform centre starts no rotation: no start point,
    // outline or radius line is set up.
    if (_pickTransformCenter(&current_)) return;
    start_ = current_;
    // The drag handler measures against this point without moving it, so the angle it gets is the
    // whole turn since the press and not the turn since the last event.
    previous_ = current_;
    applied_angle_ = 0;
    first_drag_ = TRUE;
    // Whatever an earlier gesture left behind goes before _initTransformOp prepares the new one.
    _removeOutline();
    _initTransformOp();
    if (statusFailed()) return;
    fixed_line_ = makeRadiusLine(LOC_ROTATE_DOWN);
    if (statusFailed()) return failStep();
    *is_op_completed = FALSE;
}

// Limits a drag in fetch mode. On entry f is the angle the pointer asks for, on return the angle
// the outline may take. FALSE means either that the outline is still held at the edge or that a
// call failed, so the caller checks the status to tell them apart.
Boolean ROTATE_OP::limitStep(std::int32_t* f) {
    ENGINE_ROUTINE;
    std::int16_t d = static_cast<std::int16_t>(*f - last_raw_angle_);
    // Takes the short way round past zero: from 350 to 10 the difference is -340, which becomes
    // 20.
    if (std::abs(d) > 180) d = static_cast<std::int16_t>(last_raw_angle_ < *f ? d - 360 : d + 360);
    last_raw_angle_ = *f;
    // While blocked, the pointer has run ahead of the outline. The block ends once the pointer
    // comes back past the applied angle, and the step is then measured from that angle, not from
    // the last pointer angle. Applied 40 and pointer 30 give -10; pointer 350 also counts as back,
    // and 310 becomes -50. Above 180 the tests are mirrored: applied 320 and pointer 10 give 50.
    if (blocked_) {
        const std::int32_t e = applied_angle_;
        if (e <= 180) {
            if (*f < e || (*f > 270 && *f > e)) {
                blocked_ = FALSE;
                d = static_cast<std::int16_t>(*f - e > 180 ? *f - e - 360 : *f - e);
            }
        } else if (*f > e || (*f < 90 && *f < e)) {
            blocked_ = FALSE;
            d = static_cast<std::int16_t>(*f - e < -180 ? *f - e + 360 : *f - e);
        }
    }
    fit_step_ = d;
    if (blocked_) return FALSE;
    // This call may set the block again, yet the part that still fits is applied in this same
    // event; only the following events are held.
    const std::int16_t part = _fitAngle(d);
    if (statusFailed()) return FALSE;
    event_angle_ = part;
    std::int32_t turned = part + applied_angle_;
    // Brings the sum back into 0 to 359: 5 applied and a part of -10 give 355.
    if (turned < 0) turned += 360;
    *f = turned % 360;
    return TRUE;
}

// Returns the step c if the outline stays inside the picture after it, otherwise the largest part
// of it that the search finds to fit, and then sets the block. The trial turns are made on a copy,
// so the visible outline is untouched.
std::int16_t ROTATE_OP::_fitAngle(std::int16_t c) {
    ENGINE_ROUTINE;
    if (c == 0 || !outline_) return 0;
    std::int32_t w = 0, h = 0;
    picture_->viewRefSize(&w, &h);
    // On failure only a copy made in this call is deleted; one kept from an earlier event stays
    // for the next.
    const Boolean made_here = fit_copy_ ? FALSE : TRUE;
    auto failed = [&]() -> std::int16_t {
        if (made_here) deleteFitCopy();
        return 0;
    };
    if (!fit_copy_) {
        OP_RASTER_MGR* mgr = nullptr;
        if (theSession) theSession->viewScratchRasterMgr(&mgr);
        if (!statusFailed()) outline_->duplicate(&fit_copy_, mgr, nullptr);
        if (statusFailed()) return failed();
        if (!fit_copy_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ROTATE_DRAG);
            return 0;
        }
        fit_copy_->setRecordingSuppressed(TRUE);
    }
    // The copy is reused through the gesture but starts from the outline's present position each
    // time, hence the counter goes back to zero.
    outline_->copyTo(fit_copy_);
    if (statusFailed()) return failed();
    fit_turn_ = 0;
    // Turns the fit copy to the given degrees and tells whether it fits.
    auto fitsAt = [&](std::int32_t degrees) {
        // Turns by the difference only, since the copy keeps its earlier trial turns: after a
        // trial at 20, a trial at 10 turns it by -10.
        fit_copy_->rotate(static_cast<float>((degrees - fit_turn_) * 0.017453292519943295));
        fit_turn_ = degrees;
        FLOAT_BBOX box;
        fit_copy_->viewBBox(box);
        return box.top >= 0 && box.left >= 0 && box.right <= w && box.bottom <= h;
    };
    std::int32_t far = c;
    const bool fits = fitsAt(far);
    if (statusFailed()) return failed();
    if (fits) return c;
    blocked_ = TRUE;
    std::int32_t g = 0;
    // Halves the span between g, taken to fit (0 is not tested), and far, known not to fit. With c
    // = 20 and a limit of 13 the trials are 10, 15, 12, 13 and 14, which leaves g = 13. While the
    // two differ by at least 2 the midpoint lies strictly between them, for negative steps too, so
    // the loop ends.
    while (std::abs(far - g) >= 2) {
        const std::int32_t m = (far + g) >> 1;
        const bool ok = fitsAt(m);
        if (statusFailed()) return failed();
        if (ok) g = m;
        else far = m;
    }
    return static_cast<std::int16_t>(g);
}

void ROTATE_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    current_ = event.position;
    if (!outline_) return;
    event_angle_ = _angleBetween(current_, previous_);
    // The moving line appears with the first angle that is not zero, so a press without a turn
    // shows only the fixed line.
    if (first_drag_ && event_angle_ != 0) {
        moving_line_ = makeRadiusLine(LOC_ROTATE_DRAG);
        if (!statusFailed() && !box_outline_) {
            // Shown again last: taken off the layer first, so that it is
            // registered once.
            rband_layer_->removeShape(outline_, RBAND_KIND_SELECTION);
            if (!statusFailed()) rband_layer_->addShape(outline_, RBAND_KIND_SELECTION, 0);
        }
        if (statusFailed()) return failStep();
        first_drag_ = FALSE;
    }
    std::int32_t f = event_angle_ < 0 ? event_angle_ + 360 : event_angle_;
    // Snaps to the nearest multiple of 45: 67 gives 45, 68 gives 90, and 350 gives 360, which
    // wraps to 0.
    if ((hasShiftCode(event) || constraint_ == 1) && !first_drag_) f = ((f + 22) / 45 * 45) % 360;
    // The outline already carries the applied angle, so only the difference is turned: 30 applied
    // and 40 wanted give 10. From 350 to 5 it is -345, which ends in the same position as 15.
    event_angle_ = f - applied_angle_;
    if (fetch_) {
        if (!limitStep(&f)) {
            if (statusFailed()) return failStep();
            setAngleRadians(0.0f);
            *is_op_completed = FALSE;
            return;
        }
    }
    applied_angle_ = f;
    const float step = radiansOfDegrees(event_angle_);
    // During the drag the body holds just this step; the up handler writes the total turn before
    // the selected items are transformed.
    setAngleRadians(step);
    if (std::fabs(step) >= MIN_TURN) {
        turnShape(outline_, step);
        if (!statusFailed() && moving_line_) moving_line_->rotate(step, wholeCentre());
        if (statusFailed()) return failStep();
    }
    *is_op_completed = FALSE;
}

void ROTATE_OP::handleEvent(UP_EVENT&, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    _removeOutline();
    if (statusFailed()) return failStep();
    // A gesture that ends where it began changes no item but still counts as completed.
    if (applied_angle_ != 0) {
        applied_angle_ %= 360;
        setAngleRadians(radiansOfDegrees(applied_angle_));
        _noteTransformComplete();
        if (statusFailed()) {
            unbind();
            return;
        }
    }
    unbind();
    *is_op_completed = TRUE;
    fetch_ = FALSE;
    clearFetchState();
    deleteFitCopy();
}

void ROTATE_OP::handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed) {
    *is_op_completed = FALSE;
    // The flag is read again at each key event, so the limit can be switched on or off in the
    // middle of a drag.
    fetch_ = event.picking_flag ? TRUE : FALSE;
}

void ROTATE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    // Written as a negated comparison so that a NaN angle is refused as well as a tiny one.
    if (!(std::fabs(viewAngle()) > 0.001f)) return;
    bind(bred);
    _initTransformOp();
    if (!statusFailed()) _noteTransformComplete();
    // A new status level is opened after a failure, before the outline is removed and the op
    // unbound, so the clean-up is reached on both paths.
    if (statusFailed()) openLevel();
    _removeOutline();
    unbind();
}

// ---------------------------------------------------------------------------
// Copies and raster replay

void ROTATE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    // The shared helper makes the copy; the angle is the one value this class adds to it.
    _duplicateTransform<ROTATE_OP>(mgr, out, is_new, LOC_ROTATE_DUPLICATE,
                                   [this](ROTATE_OP* copy) { copy->setAngleRadians(viewAngle()); });
}

void ROTATE_OP::replayRaster(RASTER_OP* raster_op) {
    static_cast<BRED_OP*>(raster_op)->rotate(viewAngle(), viewTransformCenter());
}

// ---------------------------------------------------------------------------
// The selected items

void ROTATE_OP::__transformRegion(REGION* region) {
    ENGINE_ROUTINE;
    const float angle = viewAngle();
    GEOM_COMP* shape = region->viewShape();
    if (!shape || !(std::fabs(angle) >= MIN_TURN)) return;
    const FLOAT_POINT centre = viewTransformCenter();
    if (isOwnOutline()) shape->rotate(angle);
    else shape->rotate(angle, centre);
    // The region is told only after the shape has really turned, and gets the centre even when the
    // shape was turned without one.
    if (!statusFailed()) region->noteShapeRotate(angle, centre);
}

// Turns the lens's shape first, then informs the region, then turns the ops inside the lens by the
// same angle and centre. After a failure the later steps are skipped.
void ROTATE_OP::__transformLens(LENS* lens) {
    ENGINE_ROUTINE;
    const float angle = viewAngle();
    REGION* region = lens->viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (!shape || !(std::fabs(angle) >= MIN_TURN)) return;
    const FLOAT_POINT centre = viewTransformCenter();
    theSession->progressBegin();
    if (statusFailed()) return;
    theSession->progressReport(0.1f);
    if (!statusFailed()) {
        if (isOwnOutline()) shape->rotate(angle);
        else shape->rotate(angle, centre);
    }
    // Only a pixel mask is condensed, and only after its turn; vertex shapes have no such step.
    if (!statusFailed() && !shape->isVertexBased())
        if (auto* mask = dynamic_cast<PIX_MAP*>(shape)) mask->condense();
    if (!statusFailed()) region->noteShapeRotate(angle, centre);
    if (!statusFailed()) theSession->progressReport(1.0f);
    OP_PROGRESS progress;
    if (!statusFailed()) lens->rotateOps(picture_, angle, centre, &progress);
    // Done even after a failure, because the shape may already have turned and the stored boxes
    // would no longer match it.
    lens->invalidateBoxes();
    if (!statusFailed()) theSession->progressEnd();
}

// ---------------------------------------------------------------------------

void registerTransformOpClasses() {
    // Ties each class id to a function that builds the op from an ImplConstr, so this has to run
    // before the factory is asked for one of these classes. The allocation does not throw: when
    // memory runs out the factory gets null.
    PERS_CLASS_FACTORY::registerClass(ROTATE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) ROTATE_OP(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(SCALE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) SCALE_OP(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(FLIP_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) FLIP_OP(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(SHEAR_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) SHEAR_OP(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(PERSPECTIVE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) PERSPECTIVE_OP(ic);
                                      });
    // The move op and the mask move op it owns.
    PERS_CLASS_FACTORY::registerClass(MOVE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) MOVE_OP(ic);
                                      });
    PERS_CLASS_FACTORY::registerClass(MASK_MOVE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) MASK_MOVE_OP(ic);
                                      });
    // The source drag op.
    PERS_CLASS_FACTORY::registerClass(SRC_MOVE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) SRC_MOVE_OP(ic);
                                      });
}
