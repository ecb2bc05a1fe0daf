// The line brush (the protocol is in the header).
#include "engine/geometry/brushes/line_brush.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

constexpr const char* LOC_SET_WIDTH = "LINE_BRUSH::setLineWidth( long width )";
constexpr const char* LOC_DUPLICATE = "LINE_BRUSH::duplicate( GEOM_INTERP **geom_interp_ptr_ptr )";
constexpr const char* LOC_INTERPRET =
    "LINE_BRUSH::interpretGeom( PIX_VEC_LIST *pix_vec_list_ptr,\t\t\t\t       Boolean *is_complete_ptr,\t\t\t\t "
    "      Boolean one_plop_at_a_time )";

// The shape's vertex array (its second link), or null.
FLOAT_POINT_ARRAY* verticesOf(GEOM_COMP* shape) {
    // An empty link slot gives null too, as does an object that is not a FLOAT_POINT_ARRAY, so
    // callers need only the one null test.
    if (!shape) return nullptr;
    return dynamic_cast<FLOAT_POINT_ARRAY*>(shape->viewLinkSlot(ANALYTIC_SHAPE::VERTEX_LINK).object);
}

// BBOX takes its edges as top, left, right, bottom. An m of 0 or more moves each edge outward.
BBOX grown(const BBOX& box, std::int32_t m) { return BBOX(box.top - m, box.left - m, box.right + m, box.bottom + m); }

}  // namespace

LINE_BRUSH::LINE_BRUSH(const ImplConstr& ic) : BRUSH_BASE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    interpKind = GEOM_INTERP_KIND_LINE_BRUSH;
    if (statusFailed() || !viewBody()) return;
    // A brush read from a file keeps its stored width; only a new one gets the default.
    if (!viewFile()) setBodyInt32(LINE_WIDTH_OFFSET, 1);
}

LINE_BRUSH::~LINE_BRUSH() = default;

// A corner of the square end lies half the width times the square root of 2 from its vertex, and a
// 45 degree segment puts all of that on one axis. Width 10 gives 14.14, cut to 14, halved to 7,
// plus 1 makes 8.
std::int32_t LINE_BRUSH::marginOf(std::int32_t width) noexcept {
    const auto diagonal = static_cast<std::int32_t>(std::trunc(static_cast<double>(width) * 1.4142136));
    return 1 + diagonal / 2;
}

void LINE_BRUSH::setLineWidth(long width) {
    ENGINE_ROUTINE;
    if (width < 0 || width > MAX_WIDTH) {
        reportError(LINE_BRUSH_ILLEGAL_WIDTH, MSG_LINE_BRUSH_ILLEGAL_WIDTH, LOC_SET_WIDTH);
        return;
    }
    setBodyInt32(LINE_WIDTH_OFFSET, static_cast<std::int32_t>(width));
}

void LINE_BRUSH::resizeBy(const float sx, const float) {
    // The floor of 1 means shrinking never gives width 0, and a width of 0 becomes 1. The cap
    // keeps the conversion to long in range while staying above MAX_WIDTH, so it is still refused:
    // 900 scaled by 1.5 gives 1350, an error, and the width stays 900.
    const double width = std::max(1.0, static_cast<double>(viewBodyInt32(LINE_WIDTH_OFFSET)) * sx);
    // Beyond every width a long holds: refused as any other.
    setLineWidth(width > 2.0 * MAX_WIDTH ? 2 * MAX_WIDTH : static_cast<long>(std::trunc(width)));
}

void LINE_BRUSH::duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr, Boolean* created) {
    ENGINE_ROUTINE;
    _duplicateInterp<LINE_BRUSH>(out, mgr, created, LOC_DUPLICATE, [] { return new (std::nothrow) LINE_BRUSH; });
}

void LINE_BRUSH::viewOpBBox(BBOX& op_bbox) {
    ENGINE_ROUTINE;
    if (!shape_) {
        op_bbox = BBOX();
        return;
    }
    BBOX box;
    shape_->viewBBox(box);
    // On failure op_bbox is left as the caller passed it.
    if (statusFailed()) return;
    op_bbox = grown(box, viewMargin());
}

void LINE_BRUSH::viewAffectedBBox(const LONG_POINT& point, BBOX& box) const {
    // The box starts as the single pixel of the point. With width 10, x 100 and y 50 give top 42,
    // left 92, right 108, bottom 58.
    box = grown(BBOX(point.y, point.x, point.x, point.y), viewMargin());
}

void LINE_BRUSH::initForInterpreting(long) {
    // Clearing in_stroke_ is enough to restart: interpretGeom tests it first and then resets the
    // rest of the walk's state itself.
    in_stroke_ = false;
    anti_aliased_ = shape_ ? shape_->isAntiAliased() : FALSE;
}

void LINE_BRUSH::setROI(const BBOX& roi_bbox) {
    ENGINE_ROUTINE;
    roi_ = roi_bbox;
    // The margin is taken from the width at this moment and setLineWidth does not regrow the
    // region, so set the width before the region.
    grown_roi_ = grown(roi_bbox, viewMargin());
    in_stroke_ = false;
    if (shape_) shape_->setPointPathBox(grown_roi_);
}

void LINE_BRUSH::endInterpreting() {
    // Both flags set together is the state interpretGeom refuses, and also the state a new brush
    // starts in.
    stroke_done_ = true;
    in_stroke_ = true;
    polygon_.reset();
    segment_in_progress_ = false;
}

void LINE_BRUSH::abandonWalk() noexcept {
    polygon_.reset();
    segment_in_progress_ = false;
    // With in_stroke_ cleared the next interpretGeom begins a new pass instead of reporting a
    // missing initialization.
    in_stroke_ = false;
    next_vertex_ = 0;
}

// is_complete leaves here FALSE only when a segment is unfinished. Every error exit leaves it
// TRUE, so a caller looping until completion stops.
void LINE_BRUSH::interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean) {
    ENGINE_ROUTINE;
    *is_complete = TRUE;
    if (in_stroke_) {
        if (stroke_done_) {
            reportError(LINE_BRUSH_NOT_INITIALIZED, MSG_LINE_BRUSH_NOT_INITIALIZED, LOC_INTERPRET);
            return;
        }
    } else {
        // A pass starts.
        stroke_done_ = false;
        in_stroke_ = true;
        segment_in_progress_ = false;
        polygon_.reset();
        next_vertex_ = 0;
    }
    list->clear();
    FLOAT_POINT_ARRAY* vertices = verticesOf(shape_);
    if (!vertices || vertices->viewCount() < 2) {
        // Unlike a walk that reaches its last vertex, this marks the stroke done, so another call
        // needs initForInterpreting or setROI first.
        stroke_done_ = true;
        next_vertex_ = 0;
        return;
    }
    vertex_count_ = vertices->viewCount();
    const float hw = static_cast<float>(viewBodyInt32(LINE_WIDTH_OFFSET)) * 0.5f;
    // On a resumed call this reads the start of the unfinished segment again, because next_vertex_
    // was stepped back to it.
    vertices->viewPointAt(next_vertex_++, p0_);
    while (next_vertex_ < vertex_count_) {
        vertices->viewPointAt(next_vertex_++, p1_);
        // A segment of no length would divide by zero when the direction is worked out below.
        if (p1_.x == p0_.x && p1_.y == p0_.y) {
            p0_ = p1_;
            continue;
        }
        // A resumed segment keeps its polygon_, which holds how far loading got; building it again
        // would restart the segment.
        if (!segment_in_progress_) {
            const float dx = p1_.x - p0_.x, dy = p1_.y - p0_.y;
            const float len = std::sqrt(dx * dx + dy * dy);
            const float ux = dx / len, uy = dy / len;
            const float a = ux * hw, b = uy * hw;
            // The corners run around the rectangle in order. With width 10, a segment from (0, 0)
            // to (20, 0) has a = 5 and b = 0, giving (-5, 5), (-5, -5), (25, -5), (25, 5).
            const FLOAT_POINT corners[4] = {
                FLOAT_POINT(p0_.x - a - b, p0_.y + a - b), FLOAT_POINT(p0_.x - a + b, p0_.y - a - b),
                FLOAT_POINT(p1_.x + a + b, p1_.y - a + b), FLOAT_POINT(p1_.x + a - b, p1_.y + a + b)};
            // Starting from a real corner keeps the origin out of the box. The casts cut toward
            // zero, so -5.7 becomes -5.
            BBOX box(static_cast<std::int32_t>(corners[0].y), static_cast<std::int32_t>(corners[0].x),
                     static_cast<std::int32_t>(corners[0].x), static_cast<std::int32_t>(corners[0].y));
            for (const FLOAT_POINT& c : corners) {
                const auto x = static_cast<std::int32_t>(c.x), y = static_cast<std::int32_t>(c.y);
                box = BBOX(std::min(box.top, y), std::min(box.left, x), std::max(box.right, x),
                           std::max(box.bottom, y));
            }
            BBOX inside;
            box.intersect(grown_roi_, inside);
            // polygon_ is null here, since the previous segment released it, so skipping leaves
            // nothing to clean up.
            if (inside.isEmpty()) {
                p0_ = p1_;
                continue;
            }
            std::unique_ptr<FLOAT_POINT_ARRAY> array(new (std::nothrow) FLOAT_POINT_ARRAY(
                corners, 4, ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, FLOAT_POINT_ARRAY::BODY_SIZE,
                                                 FLOAT_POINT_ARRAY::LINK_SIZE)));
            if (!array) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTERPRET);
                return abandonWalk();
            }
            polygon_.reset(new (std::nothrow) CONSTRAINED_STR(
                TRUE, array.get(), ImplConstr::detached(CONSTRAINED_STR::CLASS_ID, 72, 16)));
            if (!polygon_) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTERPRET);
                return abandonWalk();
            }
            // A constructor can fail through the status even when the allocation succeeded, so
            // this comes before any use of the polygon.
            if (statusFailed()) return abandonWalk();
            polygon_->setAntiAliased(anti_aliased_);
            polygon_->keep_bucket = TRUE;
            if (!statusFailed()) polygon_->setInteriorBox(grown_roi_);
            // The scale passed on is at least 1, even if the list reports 0 or less.
            if (!statusFailed()) polygon_->initForLoadInterior(std::max(list->viewScale(), 1));
            if (statusFailed()) return abandonWalk();
        }
        if (polygon_) {
            polygon_->loadInterior(list, is_complete);
            // Emptying the list also drops what earlier segments added during this call, so the
            // caller gets no partial result.
            if (statusFailed()) {
                *is_complete = TRUE;
                list->clear();
                return abandonWalk();
            }
        }
        // With the segment from vertex 2 to vertex 3 unfinished, next_vertex_ is 4 and goes back
        // to 2.
        if (!*is_complete) {
            // The list is full: the next call reads the same segment again.
            next_vertex_ -= 2;
            segment_in_progress_ = true;
            return;
        }
        segment_in_progress_ = false;
        // The interior load is ended before the polygon that runs it is destroyed.
        if (polygon_) polygon_->endLoadInterior();
        polygon_.reset();
        p0_ = p1_;
    }
    // Ready for a repeat of the polyline, as in_stroke_ stays set and stroke_done_ stays clear.
    next_vertex_ = 0;
}

void LINE_BRUSH::copyParamsTo(GEOM_INTERP* target) {
    // The class id test is what makes the static_cast below valid; another kind of target is left
    // unchanged.
    if (!target || target->viewClassId() != CLASS_ID) return;
    auto* line = static_cast<LINE_BRUSH*>(target);
    line->fadeFlag = fadeFlag;
    line->setBodyInt32(LINE_WIDTH_OFFSET, viewBodyInt32(LINE_WIDTH_OFFSET));
}

// Only the width is compared: brushes that differ in fadeFlag still count as equivalent.
Boolean LINE_BRUSH::isEquivalent(const GEOM_INTERP* other) const {
    if (!other || other->viewClassId() != CLASS_ID) return FALSE;
    return static_cast<const LINE_BRUSH*>(other)->viewBodyInt32(LINE_WIDTH_OFFSET) == viewBodyInt32(LINE_WIDTH_OFFSET)
               ? TRUE
               : FALSE;
}

Boolean LINE_BRUSH::interpolateObjects(PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b, float t) {
    ENGINE_ROUTINE;
    if (!a || !b || viewId() < 0) return FALSE;
    std::int32_t version_a = 0, version_b = 0;
    const Boolean in_a = a->viewEntityVersion(viewId(), &version_a);
    if (statusFailed()) return FALSE;
    const Boolean in_b = b->viewEntityVersion(viewId(), &version_b);
    // Equal versions mean no change between the two files, so there is nothing to interpolate.
    if (statusFailed() || !in_a || !in_b || version_b <= version_a) return FALSE;
    std::int32_t widths[2] = {0, 0};
    PERS_OBJECT_FILE* files[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        PERS_OBJECT* object = nullptr;
        files[i]->viewObject(viewId(), &object);
        if (statusFailed()) return FALSE;
        // The object found under this id may be null or of another class; either ends the attempt
        // with the width unchanged.
        auto* version = dynamic_cast<LINE_BRUSH*>(object);
        if (!version) return FALSE;
        widths[i] = version->viewBodyInt32(LINE_WIDTH_OFFSET);
    }
    // Adding 0.5 before cutting rounds to the nearest width: 4 and 7 at t = 0.5 give 5.5, then 6.
    // A t outside 0 to 1 can lead past the legal range, which setLineWidth refuses and the return
    // value reports as FALSE.
    setLineWidth(static_cast<long>(
        std::trunc(static_cast<float>(widths[0]) + static_cast<float>(widths[1] - widths[0]) * t + 0.5f)));
    return statusFailed() ? FALSE : TRUE;
}

void registerLineBrushClass() {
    PERS_CLASS_FACTORY::registerClass(LINE_BRUSH::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // A failed allocation gives the factory null rather than
                                          // an exception.
                                          return new (std::nothrow) LINE_BRUSH(ic);
                                      });
}
