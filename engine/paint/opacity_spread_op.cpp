// OPACITY_SPREAD_OP: graded lens opacity (the protocol is in the header).
#include "engine/paint/opacity_spread_op.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/straight_line.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_SET_TYPE = "OPACITY_SPREAD_OP::setType( int )";
constexpr const char* LOC_SET_OPACITIES = "OPACITY_SPREAD_OP::setOpacities( float, float )";
constexpr const char* LOC_SET_DEPTH = "OPACITY_SPREAD_OP::setDepth( long )";
constexpr const char* LOC_BEGIN = "OPACITY_SPREAD_OP::noteConstructionBegin( LONG_POINT&, GEOM_COMP **)";
constexpr const char* LOC_PERFORM_ON = "OPACITY_SPREAD_OP::performOn( BRED *curr_bred_ptr )";
constexpr const char* LOC_PERFORM = "OPACITY_SPREAD_OP::_perform( )";
// Shapes enter and leave the rubber-band layer under this same value, so the addShape and
// removeShape calls must keep using it together.
constexpr Ordinal RBAND_KIND = 1;
constexpr double PI = 3.141592653589793;

// Relies on UNIFORM being the lowest type value and CONTOUR_FITTED the highest; a type added
// outside that range would be refused by setType.
bool validType(std::int32_t type) { return type >= OPACITY_SPREAD_OP::UNIFORM && type <= OPACITY_SPREAD_OP::CONTOUR_FITTED; }

// The default case serves RECTANGULAR, since noteConstructionBegin returns before this call for
// UNIFORM and CONTOUR_FITTED. A null result means that the allocation failed, and the caller has
// to test for it.
GEOM_COMP* newShapeOf(std::int32_t type) {
    switch (type) {
        case OPACITY_SPREAD_OP::LINEAR: return new (std::nothrow) STRAIGHT_LINE;
        case OPACITY_SPREAD_OP::CIRCULAR: return new (std::nothrow) CIRCLE;
        case OPACITY_SPREAD_OP::ELLIPTICAL: return new (std::nothrow) ELLIPSE;
        case OPACITY_SPREAD_OP::SQUARE_TYPE: return new (std::nothrow) SQUARE;
        default: return RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(20, 10));
    }
}

// Every selected lens, then every member of every selected group.
std::vector<GRAPHIC*> selectedGraphics(SELECTION* selection) {
    // A null selection gives an empty list, so callers can loop over the result without a test of
    // their own.
    std::vector<GRAPHIC*> out;
    if (!selection) return out;
    for (LENS* lens : selection->viewLenses()) out.push_back(lens);
    for (GROUP* group : selection->viewGroups())
        for (GRAPHIC* member : group->viewMembers()) out.push_back(member);
    return out;
}

}  // namespace

OPACITY_SPREAD_OP::OPACITY_SPREAD_OP() : GEOM_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

OPACITY_SPREAD_OP::~OPACITY_SPREAD_OP() {
    // shape_ can point to the same object as spread_shape_. It is cleared before the delete so
    // that the base class destructor does not meet a pointer to a deleted shape.
    if (shape_ == spread_shape_) shape_ = nullptr;
    dropSpreadShape();
    delete spread_;
    spread_ = nullptr;
}

void OPACITY_SPREAD_OP::setType(int type) {
    ENGINE_ROUTINE;
    if (!validType(type)) {
        reportError(OPACITY_SPREAD_INVALID_TYPE, "Invalid spread type", LOC_SET_TYPE);
        return;
    }
    type_ = type;
}

void OPACITY_SPREAD_OP::setOpacities(float inside, float outside) {
    ENGINE_ROUTINE;
    // The test is written as a negated range so that NaN, which fails every comparison, is refused
    // as well. Both values are checked before either is stored, so an error leaves the old pair
    // intact.
    if (!(inside >= 0.0f && inside <= 1.0f)) {
        reportError(OPACITY_SPREAD_INVALID_OPACITY, "Invalid inside_opacity value", LOC_SET_OPACITIES);
        return;
    }
    if (!(outside >= 0.0f && outside <= 1.0f)) {
        reportError(OPACITY_SPREAD_INVALID_OPACITY, "Invalid outside_opacity value", LOC_SET_OPACITIES);
        return;
    }
    inside_ = inside;
    outside_ = outside;
}

void OPACITY_SPREAD_OP::setDepth(long depth) {
    ENGINE_ROUTINE;
    if (depth < 0) {
        reportError(OPACITY_SPREAD_NEGATIVE_DEPTH, "Negative spread depth value", LOC_SET_DEPTH);
        return;
    }
    // Where long has 64 bits, a depth of 3000000000 is stored as 2147483647 instead of wrapping to
    // a negative number.
    depth_ = static_cast<std::int32_t>(std::min<long>(depth, 0x7FFFFFFF));
}

void OPACITY_SPREAD_OP::viewParameters(int* type, int* parameter, float* inside, float* outside) const {
    if (type) *type = type_;
    // The one parameter slot carries the depth for a contour fitted spread and the angle in
    // degrees for the other types, so a caller must read the type along with it.
    if (parameter) *parameter = type_ == CONTOUR_FITTED ? depth_ : angle_;
    if (inside) *inside = inside_;
    if (outside) *outside = outside_;
}

void OPACITY_SPREAD_OP::dropSpreadShape() noexcept {
    if (!spread_shape_) return;
    ENGINE_ROUTINE;
    // Failure paths call this with an error pending. A new status level is opened for the cleanup,
    // and an error raised by the layer's removal is cleared, so dropping the shape adds no report
    // of its own.
    if (statusFailed()) openLevel();
    // The layer has to let go of the shape before the delete below, or it would be left holding a
    // dangling pointer.
    if (RBAND_REND_LAYER* layer = spread_shape_->viewRbandRendLayer()) layer->removeShape(spread_shape_, RBAND_KIND);
    if (statusFailed()) clearError();
    if (shape_ == spread_shape_) shape_ = nullptr;
    delete spread_shape_;
    spread_shape_ = nullptr;
}

// The argument is ignored because the shape handed out for dragging belongs to the op, which drops
// its own pointer.
void OPACITY_SPREAD_OP::releaseShape(GEOM_COMP*) { dropSpreadShape(); }

// ---------------------------------------------------------------------------
// The tool

void OPACITY_SPREAD_OP::noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) {
    // The out pointer is nulled first, so each early return hands back no shape. That includes the
    // successful uniform case, which a caller can tell from a failure only by the status.
    ENGINE_ROUTINE;
    *shape_ptr = nullptr;
    PICTURE* picture = viewPicture();
    selection_ = picture ? picture->viewSelection() : nullptr;
    rband_layer_ = picture ? picture->viewRbandRendLayer() : nullptr;
    const std::int16_t mode = selection_ ? selection_->viewMode() : SELECTION_NONE;
    if (mode == SELECTION_NONE || mode == SELECTION_RTOPS) {
        if (theSession) theSession->showMessageBox(STR_OPACITY_SPREAD_SELECTION, -1, 0);
        // The user has already seen the message box, so the silent status stops the operation
        // without a second message.
        reportError(STATUS_SILENT, "", LOC_BEGIN);
        return;
    }
    dropSpreadShape();
    if (type_ == UNIFORM) {
        // No shape to drag: the uniform spread is attached at once.
        _perform();
        return;
    }
    if (type_ == CONTOUR_FITTED) {
        reportError(OPACITY_SPREAD_NO_CONTOUR_SHAPE, "Cannot construct a contour fitted spread shape", LOC_BEGIN);
        return;
    }
    GEOM_COMP* shape = newShapeOf(type_);
    // An object built while the status had failed is deleted too, and the pending error is kept;
    // out of memory is reported only when nothing else was.
    if (!shape || statusFailed()) {
        delete shape;
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BEGIN);
        return;
    }
    // The op takes ownership before the setup steps, so a failure in any of them is cleaned up by
    // dropSpreadShape, both in the layer and in memory.
    spread_shape_ = shape;
    shape->initForConstruction();
    if (!statusFailed() && rband_layer_) rband_layer_->addShape(shape, RBAND_KIND, FALSE);
    // A line gets its direction from its two ends and a circle looks the same at any angle, so
    // neither is rotated.
    if (!statusFailed() && angle_ != 0 && type_ != LINEAR && type_ != CIRCULAR)
        shape->rotate(static_cast<float>(angle_ * PI / 180.0));
    if (statusFailed()) {
        dropSpreadShape();
        return;
    }
    *shape_ptr = shape;
}

void OPACITY_SPREAD_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    if (shape_ == spread_shape_) shape_ = nullptr;  // the op keeps it
    if (spread_shape_) spread_shape_->endConstruction();
    if (statusFailed()) return;
    // The dragged shape already carries its rotation. For a line, zero also tells _perform to work
    // out the angle from the end points, so this must come before the call.
    angle_ = 0;
    if (theSession) theSession->beginProgressDisplay(1, viewOpName());
    if (theSession) theSession->updateBeachBall();
    _perform();
    if (theSession) {
        // The progress display has to end even when _perform failed. The inner scope opens its own
        // status level, so the call can run while the earlier error stays pending.
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        theSession->endProgressDisplay();
    }
}

void OPACITY_SPREAD_OP::noteConstructionFailure() {
    if (shape_ == spread_shape_) shape_ = nullptr;
    dropSpreadShape();
}

// ---------------------------------------------------------------------------
// The lens panel

void OPACITY_SPREAD_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    if (!bred) return;
    PICTURE* picture = bred->viewPicture();
    if (!picture) return;
    // _perform and noteAffectedAreas find their picture through viewPicture, so it is set for the
    // length of this call and cleared again on both the success and the failure path.
    setPicture(picture);
    rband_layer_ = picture->viewRbandRendLayer();
    selection_ = picture->viewSelection();
    const auto fail = [&] {
        openLevel();
        setPicture(nullptr);
        dropSpreadShape();
    };
    if (spread_shape_) {
        if (RBAND_REND_LAYER* layer = spread_shape_->viewRbandRendLayer()) layer->removeShape(spread_shape_, RBAND_KIND);
        if (statusFailed()) return fail();
        // Under LINEAR a shape that is already there is kept and used again below; under the other
        // types it is dropped and rebuilt from the current selection's box.
        if (type_ != LINEAR) dropSpreadShape();
    }
    BBOX box;
    const std::int16_t mode = selection_ ? selection_->viewMode() : SELECTION_NONE;
    // The new shape is fitted to the selected region, to the union of the selected lenses and
    // group members, or to the whole picture. A region selection without a shape also ends up with
    // the picture's box.
    if (mode == SELECTION_REGION && selection_->viewRegion() && selection_->viewRegion()->viewShape()) {
        selection_->viewRegion()->viewShape()->viewBBox(box);
    } else if (mode == SELECTION_LENSES || mode == SELECTION_GROUPS || mode == SELECTION_MIXED) {
        box = BBOX();
        for (GRAPHIC* g : selectedGraphics(selection_)) {
            REGION* region = g->viewRegion();
            if (!region || !region->viewShape()) continue;
            BBOX b;
            region->viewShape()->viewBBox(b);
            if (b.isEmpty()) continue;
            // The first box that is not empty starts the union, so the initial empty box never
            // contributes coordinates to it.
            if (box.isEmpty()) box = b;
            else box.expandToInclude(b);
        }
    } else {
        picture->viewBBox(&box);
    }
    if (statusFailed()) return fail();
    const bool empty = box.isEmpty();
    const std::int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    // Box edges are inclusive: left 10 and right 19 give a width of 10. An empty box counts as 0
    // by 0.
    const std::int32_t w = empty ? 0 : box.right - box.left + 1, h = empty ? 0 : box.bottom - box.top + 1;
    GEOM_COMP* made = nullptr;
    bool make = true;
    switch (type_) {
        case LINEAR: {
            if (spread_shape_) {
                make = false;
                break;
            }
            auto* line = new (std::nothrow) STRAIGHT_LINE;
            if (line && !statusFailed()) {
                const double a = angle_;
                // theta is the angle of the box's diagonal in whole degrees and decides which pair
                // of sides the line meets. A box from (0,0) to (199,99) is 200 by 100, so theta is
                // 26.
                const int theta = static_cast<int>(std::atan2(static_cast<double>(h), static_cast<double>(w)) * 180.0 / PI);
                const double t = std::tan(a * PI / 180.0);
                // A result that is not finite becomes 0, because converting it to an integer is
                // undefined. An empty box has theta 0, so angle 0 reaches the second branch and
                // divides by a zero tangent.
                const auto tr = [](double v) { return std::isfinite(v) ? static_cast<std::int32_t>(v) : 0; };
                LONG_POINT p0, p1;
                // The line passes through the centre and stops at the box's sides, running left to
                // right, bottom to top, top to bottom or right to left in the four branches. In
                // the 200 by 100 box, angle 0 gives (0,49) to (199,49); angle 30 exceeds theta and
                // gives (12,99) to (183,0).
                if (-theta <= a && a < theta) {
                    p0 = LONG_POINT(box.left, tr(cy + (cx - box.left) * t));
                    p1 = LONG_POINT(box.right, tr(cy + (cx - box.right) * t));
                } else if (theta <= a && a < 180 - theta) {
                    p0 = LONG_POINT(tr(cx + (cy - box.bottom) / t), box.bottom);
                    p1 = LONG_POINT(tr(cx + (cy - box.top) / t), box.top);
                } else if (theta - 180 <= a && a < -theta) {
                    p0 = LONG_POINT(tr(cx + (cy - box.top) / t), box.top);
                    p1 = LONG_POINT(tr(cx + (cy - box.bottom) / t), box.bottom);
                } else {
                    p0 = LONG_POINT(box.right, tr(cy + (cx - box.right) * t));
                    p1 = LONG_POINT(box.left, tr(cy + (cx - box.left) * t));
                }
                line->setEnds(p0, p1);
            }
            made = line;
            break;
        }
        case CIRCULAR: {
            auto* circle = new (std::nothrow) CIRCLE;
            // The shorter side sets the radius so that the circle fits inside the box: 200 by 100
            // gives 50.
            if (circle && !statusFailed()) circle->setCenterRadius(LONG_POINT(cx, cy), std::min(w, h) / 2);
            made = circle;
            break;
        }
        case ELLIPTICAL: {
            auto* ellipse = new (std::nothrow) ELLIPSE;
            if (ellipse && !statusFailed()) ellipse->setCenterSize(LONG_POINT(cx, cy), w, h);
            made = ellipse;
            break;
        }
        case RECTANGULAR:
            made = RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom));
            break;
        case SQUARE_TYPE: {
            auto* square = new (std::nothrow) SQUARE;
            // Half the shorter side is laid off on both sides of the centre, so a 200 by 100 box
            // gives corners 50 away from it in x and y.
            const std::int32_t s = std::min(w, h) / 2;
            if (square && !statusFailed()) square->setCorners(LONG_POINT(cx - s, cy - s), LONG_POINT(cx + s, cy + s));
            made = square;
            break;
        }
        // Uniform and contour fitted spreads need no shape here; clearing make keeps the null
        // pointer from being reported as out of memory.
        default: make = false; break;
    }
    if (make) {
        if (!made || statusFailed()) {
            delete made;
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM_ON);
            return fail();
        }
        // Owned by the op before the rotation, so that a failed rotate is cleaned up by fail.
        spread_shape_ = made;
        // The stored angle is applied in the opposite sense: 30 becomes a rotation by 330 degrees.
        // Lines are left out because their end points were already computed from the angle.
        if (angle_ != 0 && type_ != LINEAR && type_ != CIRCULAR)
            made->rotate(static_cast<float>((360 - angle_) * PI / 180.0));
        if (statusFailed()) return fail();
    }
    _perform();
    // _perform has cleaned up after its own failure by now; running fail again does no harm, since
    // dropSpreadShape returns at once without a shape, and it also clears the picture.
    if (statusFailed()) return fail();
    setPicture(nullptr);
}

// ---------------------------------------------------------------------------
// Attaching

void OPACITY_SPREAD_OP::giveSpreadTo(REGION* region) {
    ENGINE_ROUTINE;
    if (!region || !spread_) return;
    if (type_ == CONTOUR_FITTED) {
        OPACITY_SPREAD* held = region->viewOpacitySpread();
        // A contour is taken from the region's shape unless the region already holds a contour
        // fitted spread. That one is changed in place, so applying the op again does not fit a
        // second contour.
        GEOM_COMP* contour = held && held->viewKindWord() == CONTOUR_FITTED ? nullptr : region->viewShape();
        if (contour) {
            // The border is set anew for each region, since the op's one spread serves them all in
            // turn. A depth of 0 is passed as 1.
            spread_->setBorder(contour, depth_ + 1, region->viewSoftEdge(), FALSE);
        } else if (held) {
            // The region's spread keeps its contour and takes the new
            // opacities, depth and width.
            held->setOpacity(inside_, outside_);
            if (!statusFailed()) held->setBorder(nullptr, depth_ + 1, region->viewSoftEdge(), FALSE);
            held->setAngle(static_cast<std::int16_t>(angle_));
            return;
        }
        if (statusFailed()) return;
    }
    // The op goes on owning spread_: the same object is offered to the next region, and _perform
    // deletes it at the end.
    region->setOpacitySpread(spread_);
}

void OPACITY_SPREAD_OP::_perform() {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    if (!picture) return;
    // noteConstructionBegin and performOn normally set the selection beforehand; this covers a
    // call that arrives without one.
    if (!selection_) selection_ = picture->viewSelection();
    if (spread_shape_)
        if (RBAND_REND_LAYER* layer = spread_shape_->viewRbandRendLayer()) layer->removeShape(spread_shape_, RBAND_KIND);
    delete spread_;
    spread_ = nullptr;
    if (statusFailed()) return;
    // Opening a status level first lets the deletions run while the error is pending. On success
    // the shape stays with the op until the next use or its destruction; on failure it goes at
    // once.
    const auto fail = [&] {
        openLevel();
        delete spread_;
        spread_ = nullptr;
        dropSpreadShape();
    };
    Otype kind = 0;
    // Five types share one spread class, so the class alone cannot tell them apart. The kind word
    // set further down does, and giveSpreadTo reads it to recognise a contour fitted spread.
    switch (type_) {
        case UNIFORM: kind = OPACITY_SPREAD::UNIFORM_CLASS_ID; break;
        case LINEAR: kind = OPACITY_SPREAD::LINE_CLASS_ID; break;
        case CIRCULAR:
        case ELLIPTICAL:
        case RECTANGULAR:
        case SQUARE_TYPE:
        case CONTOUR_FITTED: kind = OPACITY_SPREAD::SHAPE_CLASS_ID; break;
        default: reportError(OPACITY_SPREAD_INVALID_TYPE, "Invalid Spread Type", LOC_PERFORM); return fail();
    }
    spread_ = OPACITY_SPREAD::create(kind, LOC_PERFORM);
    if (!spread_) return fail();
    spread_->setOpacity(inside_, outside_);
    if (statusFailed()) return fail();
    if (type_ == LINEAR && spread_shape_) {
        auto* line = dynamic_cast<ANALYTIC_SHAPE*>(spread_shape_);
        FLOAT_POINT_ARRAY* vertices = line ? line->viewVertices() : nullptr;
        if (vertices && vertices->viewCount() >= 2) {
            FLOAT_POINT start, end;
            vertices->viewPointAt(0, start);
            vertices->viewPointAt(1, end);
            // Angle 0 is read as not yet known and worked out from the line, with y growing
            // downward. From (0,100) to (100,0) gives 45; from (0,0) to (100,100) gives -45,
            // stored as 315. Coinciding ends have no direction and leave 0.
            if (angle_ == 0 && (start.x != end.x || start.y != end.y)) {
                const double v = std::atan2(static_cast<double>(start.y) - end.y, static_cast<double>(end.x) - start.x) *
                                 180.0 / PI;
                int a = std::isfinite(v) ? static_cast<int>(v) : 0;
                if (a < 0) a += 360;
                angle_ = a;
            }
            spread_->setBaseline(start, end);
        }
    } else if (type_ >= CIRCULAR && type_ <= SQUARE_TYPE && spread_shape_) {
        if (auto* shape = dynamic_cast<SHAPE_SPREAD*>(spread_->viewSpread())) shape->setShape(spread_shape_, FALSE);
    }
    if (statusFailed()) return fail();
    // Type and angle must be on the spread before the loops below hand it to the regions.
    spread_->setKindWord(static_cast<std::int16_t>(type_));
    spread_->setAngle(static_cast<std::int16_t>(angle_));
    const std::int16_t mode = selection_ ? selection_->viewMode() : SELECTION_NONE;
    REGION_LAYER* layer = picture->viewRegionLayer();
    if (mode == SELECTION_REGION) {
        REGION* region = selection_->viewRegion();
        giveSpreadTo(region);
        if (!statusFailed() && layer && region) layer->updateRegion(region, TRUE);
    } else if (mode == SELECTION_LENSES || mode == SELECTION_GROUPS || mode == SELECTION_MIXED) {
        BBOX first, second;
        // Called once before the regions change and once after. Both calls add to the same two
        // boxes, so the final update covers the areas noted in the old state and in the new one.
        noteAffectedAreas(&first, &second);
        if (statusFailed()) return fail();
        for (LENS* lens : selection_->viewLenses()) {
            giveSpreadTo(lens->viewRegion());
            if (!statusFailed() && layer && lens->viewRegion()) layer->updateRegion(lens->viewRegion(), FALSE);
            if (!statusFailed()) lens->invalidateOps();
            if (!statusFailed() && theSession) theSession->updateBeachBall();
            // A failure stops the loop at this lens; the regions handled before it keep the spread
            // they were given.
            if (statusFailed()) return fail();
        }
        for (GROUP* group : selection_->viewGroups()) {
            for (GRAPHIC* member : group->viewMembers()) {
                giveSpreadTo(member->viewRegion());
                if (!statusFailed() && layer && member->viewRegion()) layer->updateRegion(member->viewRegion(), FALSE);
                // Group members can be graphics other than lenses, and those have no ops to
                // invalidate here.
                if (auto* lens = dynamic_cast<LENS*>(member); lens && !statusFailed()) lens->invalidateOps();
                if (statusFailed()) return fail();
            }
            if (theSession) theSession->updateBeachBall();
        }
        // The display is flushed once after both loops, not after each region.
        if (layer) layer->flushDisplay();
        if (!statusFailed()) noteAffectedAreas(&first, &second);
        if (!statusFailed()) picture->updateArea(&first, &second);
    }
    if (statusFailed()) return fail();
    delete spread_;
    spread_ = nullptr;
}

// The boxes are enlarged and never reset, so the caller must pass empty ones the first time and
// may pass the same pair again to collect more. A failure leaves what was gathered up to then.
void OPACITY_SPREAD_OP::noteAffectedAreas(BBOX* first, BBOX* second) {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    if (!picture) return;
    for (GRAPHIC* g : selectedGraphics(selection_)) {
        BBOX rendered, a, b;
        g->viewRenderedBox(picture, &rendered);
        if (statusFailed()) return;
        picture->noteGraphicChange(g, static_cast<BRED_OP*>(nullptr), rendered, &a, &b, FALSE);
        if (statusFailed()) return;
        if (!a.isEmpty()) {
            if (first->isEmpty()) *first = a;
            else first->expandToInclude(a);
        }
        if (!b.isEmpty()) {
            if (second->isEmpty()) *second = b;
            else second->expandToInclude(b);
        }
    }
}

// The start values are applied by the callback to the cached session object, so an op constructed
// directly does not receive them from here.
void registerOpacitySpreadOpClass() {
    // The session's start values: inside 1.0, outside 0.0.
    registerCachedObject("OpacitySpreadOp", makeCachedObject<OPACITY_SPREAD_OP>, [](PERS_OBJECT* object) {
        if (auto* op = dynamic_cast<OPACITY_SPREAD_OP*>(object)) op->setOpacities(1.0f, 0.0f);
    });
}
