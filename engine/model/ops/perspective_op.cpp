// PERSPECTIVE_OP: the perspective gesture on the selection's box and the
// perspective of regions, lenses and raster ops (see perspective_op.h).
#include "engine/model/ops/perspective_op.h"

#include <cmath>
#include <new>

#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

// Turns a press, drag and release into a projective matrix and applies it to the selected region
// or lens. The press lays a rectangle over the selected shape's box, the first effective drag
// chooses an edge and its two corners, further drags shift that pair, and the release computes the
// matrix from box to quadrilateral. The matrix in the stored body links the gesture to the
// transform, duplicate and replay methods, which all read it back, so it must be set before they
// run. has_quad_ is on only around the gesture's completion call. _endOp brings the op back to
// idle from any stage.
LONG_POINT wholePoint(const FLOAT_POINT& p) {
    return LONG_POINT(static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y));
}

}  // namespace

PERSPECTIVE_OP::PERSPECTIVE_OP() : PERSPECTIVE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

PERSPECTIVE_OP::PERSPECTIVE_OP(const ImplConstr& ic) : TRANSFORM_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

PERSPECTIVE_OP::~PERSPECTIVE_OP() { _endOp(); }

void PERSPECTIVE_OP::setMatrix(const float m[3][3]) {
    if (!viewBody()) return;
    // Row 1, column 2 lies at 60 + 4 * 5 = 80, and the last element ends at 96, which is exactly
    // BODY_SIZE.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) setBodyFloat(MATRIX_OFFSET + 4 * (3 * r + c), m[r][c]);
}

void PERSPECTIVE_OP::viewMatrix(float m[3][3]) const {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = viewBodyFloat(MATRIX_OFFSET + 4 * (3 * r + c));
}

FLOAT_POINT PERSPECTIVE_OP::viewCorner(std::int32_t index) const {
    FLOAT_POINT p;
    if (rectangle_) rectangle_->viewVertexAt(index, p);
    return p;
}

// Changes the vertex only. The rectangle's bounding box is stale until _updateBBox runs, which
// _moveCorner does once after setting both corners.
void PERSPECTIVE_OP::setCorner(std::int32_t index, const FLOAT_POINT& p) {
    FLOAT_POINT_ARRAY* vertices = rectangle_ ? rectangle_->viewVertices() : nullptr;
    if (!vertices) return;
    FLOAT_POINT q = p;
    FLOAT_POINT old;
    vertices->viewPointAt(index, old);
    // The vertex keeps its own flag; only its position comes from the caller.
    q.flag = old.flag;
    vertices->setPointAt(index, q);
}

// ---------------------------------------------------------------------------
// The rectangle

void PERSPECTIVE_OP::_removeOutline() {
    ENGINE_ROUTINE;
    TRANSFORM_OP::_removeOutline();
    if (!rectangle_) return;
    // The layer has to let go of the shape before it is deleted, or it would keep a dangling
    // pointer.
    if (rband_layer_) rband_layer_->removeShape(rectangle_, RBAND_KIND_SELECTION);
    delete rectangle_;
    rectangle_ = nullptr;
}

void PERSPECTIVE_OP::_endOp() {
    ENGINE_ROUTINE;
    // The outline goes before unbind, while rband_layer_ still refers to the layer that shows the
    // rectangle.
    PERSPECTIVE_OP::_removeOutline();
    unbind();
    first_drag_ = TRUE;
    dragging_ = FALSE;
    dragged_ = partner_ = -1;
}

void PERSPECTIVE_OP::_initOp() {
    ENGINE_ROUTINE;
    // Starting from idle removes a rectangle left over from an earlier gesture before a new one is
    // made.
    _endOp();
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    bind(bred);
    SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
    if (!selection) return _endOp();
    rband_layer_ = picture_->viewRbandRendLayer();
    region_layer_ = picture_->viewRegionLayer();
    REGION* region = nullptr;
    switch (selection->viewMode()) {
    case SELECTION_REGION:
        region = selection->viewRegion();
        break;
    case SELECTION_LENSES: {
        LL_Member member = nullptr;
        Boolean found = FALSE;
        LINKED_LIST* lenses = selection->viewLensList();
        // The cursor is saved and restored around the lookup, so another walk over the same list
        // is not disturbed. Only the first lens in the list supplies the box.
        lenses->pushCursor();
        lenses->viewFirst(&member, &found);
        lenses->popCursor();
        if (found && member) region = static_cast<LENS*>(member)->viewRegion();
        break;
    }
    case SELECTION_GROUPS:
    case SELECTION_MIXED:
        askUser(STR_MULTIPLE_SELECTION, MSG_MULTIPLE_SELECTION, USER_PROMPT_BUTTONS::Ok);
        // The reported status is what makes the press handler see a failure, end the op and mark
        // it completed.
        reportError(STATUS_SILENT, "", LOC_PERSPECTIVE_INIT);
        return;
    default:  // nothing selected, or raster ops: no rectangle
        return _endOp();
    }
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    // Ending here leaves no error behind: the press counts as accepted, the drags return early for
    // lack of a rectangle, and the release ends the op.
    if (!shape) return _endOp();
    shape->viewBBox(box_);
    if (statusFailed()) return;
    // The unit corners are only placeholders; setCorners below gives the rectangle the shape's
    // floating-point box.
    rectangle_ = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
    if (!rectangle_ || statusFailed()) {
        // A null result without an error is turned into one, since the press handler looks only at
        // the status.
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERSPECTIVE_INIT);
        return;
    }
    rectangle_->setRecordingSuppressed(TRUE);
    rectangle_->setCorners(FLOAT_POINT(box_.left, box_.top), FLOAT_POINT(box_.right, box_.bottom));
    if (!statusFailed()) {
        rectangle_->setKnotsAllowed(TRUE);
        rband_layer_->addShape(rectangle_, RBAND_KIND_SELECTION, FALSE);
    }
    if (!statusFailed()) rectangle_->showKnots();
    if (statusFailed()) return;
    first_drag_ = TRUE;
}

// ---------------------------------------------------------------------------
// The gesture

void PERSPECTIVE_OP::handleEvent(DOWN_EVENT& event, BRED*, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    _initOp();
    // Keeping the press position here makes it previous_ in the first drag, where it serves to
    // find the nearest corner.
    current_ = event.position;
    *is_op_completed = FALSE;
    if (statusFailed()) {
        _endOp();
        *is_op_completed = TRUE;
    }
}

void PERSPECTIVE_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    *is_op_completed = FALSE;
    previous_ = current_;
    current_ = event.position;
    if (!rectangle_) return;
    if (first_drag_) {
        if (hasShiftCode(event)) axis_mode_ = PERSPECTIVE_MODE_VERTICAL_EDGE;
        else if (hasAltCode(event)) axis_mode_ = PERSPECTIVE_MODE_HORIZONTAL_EDGE;
        else {
            const float dx = current_.x - previous_.x, dy = current_.y - previous_.y;
            // Without a key and without motion no axis can be chosen. first_drag_ stays TRUE, so
            // the next drag event tries again, still measuring from the press position.
            if (dx == 0.0f && dy == 0.0f) return;
            // A first motion of (5, -3) picks the horizontal edge because 5 >= 3; equal amounts
            // also pick the horizontal edge.
            axis_mode_ =
                std::fabs(dx) >= std::fabs(dy) ? PERSPECTIVE_MODE_HORIZONTAL_EDGE : PERSPECTIVE_MODE_VERTICAL_EDGE;
        }
        std::int32_t nearest = 0;
        float best = 0.0f;
        for (std::int32_t i = 0; i < 4; ++i) {
            const FLOAT_POINT c = viewCorner(i);
            // Squared distances order the corners just as real distances would, so no root is
            // needed.
            const float d = (c.x - previous_.x) * (c.x - previous_.x) + (c.y - previous_.y) * (c.y - previous_.y);
            if (i == 0 || d < best) {
                best = d;
                nearest = i;
            }
        }
        // The corner's place before any movement is kept, because _moveCorner needs to know on
        // which side of the centre the drag began.
        picked_origin_ = viewCorner(nearest);
        dragging_ = TRUE;
        // axis_mode_ must be settled before this call, which derives the partner corner from it.
        _pickCorner(nearest);
        first_drag_ = FALSE;
    }
    // The drag that picks the corner also moves it, so its motion is not lost.
    if (dragging_) _moveCorner();
    if (statusFailed()) _endOp();
}

void PERSPECTIVE_OP::_pickCorner(std::int32_t corner) {
    dragged_ = corner;
    // On the horizontal edges corner ^ 1 pairs 0 with 1 and 2 with 3; on the vertical edges 3 -
    // corner pairs 0 with 3 and 1 with 2.
    partner_ = axis_mode_ == PERSPECTIVE_MODE_HORIZONTAL_EDGE ? corner ^ 1 : 3 - corner;
    // The box and its centre are frozen at the pick, so the limits in _moveCorner do not shift
    // while the rectangle is distorted.
    rectangle_->viewBBox(pick_box_);
    centre_x_ = (pick_box_.left + pick_box_.right) * 0.5f;
    centre_y_ = (pick_box_.top + pick_box_.bottom) * 0.5f;
}

void PERSPECTIVE_OP::_moveCorner() {
    ENGINE_ROUTINE;
    const FLOAT_POINT delta(current_.x - previous_.x, current_.y - previous_.y);
    // The shape is redrawn before its vertices change and again afterwards, so that both the old
    // and the new outline are dealt with.
    rband_layer_->redrawShape(rectangle_, TRUE);
    if (statusFailed()) return;
    // Each delta is added to the present vertices, not to the picked ones. Motion swallowed by a
    // limit is therefore not made up later, and a reversal takes effect at once.
    FLOAT_POINT d = viewCorner(dragged_);
    FLOAT_POINT p = viewCorner(partner_);
    d.x += delta.x;
    d.y += delta.y;
    p.x -= delta.x;
    p.y -= delta.y;
    const FLOAT_POINT& o = picked_origin_;
    const FLOAT_BBOX& box = pick_box_;
    if (axis_mode_ == PERSPECTIVE_MODE_VERTICAL_EDGE) {
        // With a box from y 0 to 100 and corner 0 dragged down by 60, d.y is 60 and p.y is 40. The
        // two have crossed, so both are set to the centre, 50.
        if ((o.y < centre_y_ && p.y < d.y) || (o.y > centre_y_ && p.y > d.y)) d.y = p.y = centre_y_;
        if (o.x > centre_x_ && d.x < box.left) d.x = box.left;
        else if (o.x < centre_x_ && d.x > box.right) d.x = box.right;
        // Replaces the opposite x shift made above: both ends share one x, so the edge stays
        // vertical while its length changes.
        p.x = d.x;
    } else {
        // The same rule for x: in a box from 0 to 200, corner 1 dragged left by 120 gives d.x = 80
        // and p.x = 120, and both become 100.
        if ((o.x < centre_x_ && p.x < d.x) || (o.x > centre_x_ && p.x > d.x)) d.x = p.x = centre_x_;
        if (o.y > centre_y_ && d.y < box.top) d.y = box.top;
        else if (o.y < centre_y_ && d.y > box.bottom) d.y = box.bottom;
        p.y = d.y;
    }
    setCorner(dragged_, d);
    setCorner(partner_, p);
    rectangle_->_updateBBox();
    if (!statusFailed()) rband_layer_->redrawShape(rectangle_, TRUE);
}

void PERSPECTIVE_OP::handleEvent(UP_EVENT&, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    if (dragging_) {
        _applyPerspective();
        // On failure _applyPerspective has already returned the op to idle, so only the successful
        // path has to end it here.
        if (!statusFailed()) {
            dragging_ = FALSE;
            _endOp();
        }
    } else {
        _endOp();
    }
    *is_op_completed = TRUE;
}

void PERSPECTIVE_OP::_applyPerspective() {
    ENGINE_ROUTINE;
    // Vertices run round the rectangle, while the quadrilateral is wanted row by row: left-top,
    // right-top, left-bottom, right-bottom. That is why c3 comes before c2 below.
    const FLOAT_POINT c0 = viewCorner(0), c1 = viewCorner(1), c2 = viewCorner(2), c3 = viewCorner(3);
    float m[3][3];
    setIdentity3x3(m);
    // The selected shape's box; one of no width or height reports here
    // instead of dividing by zero.
    rectToQuad3x3(c0, c1, c3, c2, box_, m);
    if (statusFailed()) return _endOp();
    // The matrix goes into the body before the completion step, because the transform methods read
    // it from there and not from this local.
    setMatrix(m);
    if (!isIdentity3x3(m)) {
        has_quad_ = TRUE;
        // wholePoint cuts towards zero: 12.9 becomes 12 and -3.7 becomes -3. The matrix itself was
        // computed from the uncut corners.
        quad_[0] = wholePoint(c0);
        quad_[1] = wholePoint(c1);
        quad_[2] = wholePoint(c3);
        quad_[3] = wholePoint(c2);
        quad_box_ = BBOX(static_cast<std::int32_t>(box_.top), static_cast<std::int32_t>(box_.left),
                         static_cast<std::int32_t>(box_.right), static_cast<std::int32_t>(box_.bottom));
        _noteTransformComplete();
        has_quad_ = FALSE;
        if (statusFailed()) return _endOp();
    }
    dragged_ = partner_ = -1;
}

void PERSPECTIVE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    bind(bred);
    // There is no gesture behind a perform, so the lens transform must use the body's matrix alone
    // and not an old quadrilateral.
    has_quad_ = FALSE;
    _noteTransformComplete();
    if (!statusFailed()) unbind();
}

// ---------------------------------------------------------------------------
// Copies and raster replay

void PERSPECTIVE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    float m[3][3];
    viewMatrix(m);
    _duplicateTransform<PERSPECTIVE_OP>(mgr, out, is_new, LOC_PERSPECTIVE_DUPLICATE,
                                        [&m](PERSPECTIVE_OP* copy) { copy->setMatrix(m); });
}

void PERSPECTIVE_OP::replayRaster(RASTER_OP* raster_op) {
    float m[3][3];
    viewMatrix(m);
    // The call goes through BRED_OP, whose perspective takes just the matrix.
    static_cast<BRED_OP*>(raster_op)->perspective(m);
}

// ---------------------------------------------------------------------------
// The selected items

void PERSPECTIVE_OP::__transformRegion(REGION* region) {
    ENGINE_ROUTINE;
    GEOM_COMP* shape = region->viewShape();
    if (!shape) return;
    float m[3][3];
    viewMatrix(m);
    shape->perspective(m, nullptr, nullptr, nullptr, nullptr, BBOX());
    // The region is told only after its shape has changed without error, so it does not note a
    // perspective that failed.
    if (!statusFailed()) region->noteShapePerspective(m);
}

void PERSPECTIVE_OP::__transformLens(LENS* lens) {
    ENGINE_ROUTINE;
    REGION* region = lens->viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    // Without a shape the lens's ops are left alone too.
    if (!shape) return;
    float m[3][3];
    viewMatrix(m);
    if (has_quad_) shape->perspective(m, &quad_[0], &quad_[1], &quad_[2], &quad_[3], quad_box_);
    else shape->perspective(m, nullptr, nullptr, nullptr, nullptr, BBOX());
    // A shape that is not built from vertices may be a pixel map, which is condensed after the
    // distortion and before the region is told.
    if (!statusFailed() && !shape->isVertexBased())
        if (auto* mask = dynamic_cast<PIX_MAP*>(shape)) mask->condense();
    if (!statusFailed()) region->noteShapePerspective(m);
    // The ops follow only when shape and region succeeded, and they get the same matrix, so they
    // stay in line with the lens's outline.
    if (!statusFailed()) lens->perspectiveOps(m);
    // Runs even after an error, because the shape may already have changed and boxes computed
    // earlier could no longer match it.
    lens->invalidateBoxes();
}
