// SHAPE_SET_CAL: the loop set made into a shape (a polyline, or a poly-curve
// in Bezier form), into a selection region and into polyline loops; and the
// loop set rebuilt after a knot or handle of one of its loops was edited.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/geometry/loops/shape_elmt_list.h"
#include "engine/geometry/loops/shape_set_cal.h"

namespace {

constexpr const char* LOC_COUNTS = "SHAPE_SET_CAL::setNumPtsOfLoops (ANALYTIC_SHAPE *analytic_shape_ptr)";
constexpr const char* LOC_SHAPE = "SHAPE_SET_CAL::makeIntoAShape (GEOM_COMP **shape_ptr)";
constexpr const char* LOC_REGION = "SHAPE_SET_CAL::makeIntoARegion (REGION_LIST * region_list_ptr)";
constexpr const char* LOC_POLY =
    "SHAPE_SET_CAL:: generatePolyStr(GEOM_COMP **out_a_shape_ptr, const float& rband_scale_factor)";
constexpr const char* LOC_KNOT_EDIT = "SHAPE_SET_CAL::applyKnotEdit ( )";
constexpr const char* LOC_CHANGE = "SHAPE_SET_CAL::changeShapeByKnotEdit ( )";

// Ends closer than this in x (or y) make a straight element vertical (or
// horizontal): the vertex after it takes its end coordinate.
constexpr float SNAP = 0.001f;

// The loops of a list in order (none without a list).
std::vector<LOOP*> loopsOf(LOOP_LIST* list) { return list ? list->loops() : std::vector<LOOP*>(); }

// The loop's elements in order (one walk of its list).
std::vector<SHAPE_ELMT*> elementsOf(LOOP* loop) {
    SHAPE_ELMT_LIST* list = loop->viewElmtList();
    return list ? list->elements() : std::vector<SHAPE_ELMT*>();
}

ImplConstr pointArrayConstr() { return ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4); }

// A point with a zero leading word.
FLOAT_POINT plain(const FLOAT_POINT& p) { return FLOAT_POINT(p.x, p.y); }

// ----- Whether outlines meet (cross or touch), on the loops' vertex polygons

struct SEGMENTS {
    std::vector<FLOAT_POINT> points;
    double top = 0, left = 0, right = -1, bottom = -1;
};

SEGMENTS segmentsOf(LOOP* loop) {
    SEGMENTS s;
    const std::int32_t n = loop->viewNumOfVertices();
    const FLOAT_POINT* v = loop->viewVertices();
    if (!v || n < 2) return s;
    s.points.assign(v, v + n);
    s.left = s.right = v[0].x;
    s.top = s.bottom = v[0].y;
    for (const FLOAT_POINT& p : s.points) {
        s.left = std::min<double>(s.left, p.x);
        s.right = std::max<double>(s.right, p.x);
        s.top = std::min<double>(s.top, p.y);
        s.bottom = std::max<double>(s.bottom, p.y);
    }
    return s;
}

double side(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& c) {
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

bool within(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// The closed segments a0-a1 and b0-b1 have a point in common (float
// coordinates: the products are exact in double).
bool segmentsMeet(const FLOAT_POINT& a0, const FLOAT_POINT& a1, const FLOAT_POINT& b0, const FLOAT_POINT& b1) {
    const double d1 = side(b0, b1, a0), d2 = side(b0, b1, a1), d3 = side(a0, a1, b0), d4 = side(a0, a1, b1);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    return (d1 == 0 && within(b0, b1, a0)) || (d2 == 0 && within(b0, b1, a1)) || (d3 == 0 && within(a0, a1, b0)) ||
           (d4 == 0 && within(a0, a1, b1));
}

bool outlinesMeet(const SEGMENTS& a, const SEGMENTS& b) {
    if (a.points.size() < 2 || b.points.size() < 2) return false;
    if (a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top) return false;
    const std::size_t na = a.points.size(), nb = b.points.size();
    for (std::size_t i = 0; i < na; ++i) {
        const FLOAT_POINT& a0 = a.points[i];
        const FLOAT_POINT& a1 = a.points[(i + 1) % na];
        const float l = std::min(a0.x, a1.x), r = std::max(a0.x, a1.x);
        const float t = std::min(a0.y, a1.y), btm = std::max(a0.y, a1.y);
        if (r < b.left || l > b.right || btm < b.top || t > b.bottom) continue;
        for (std::size_t j = 0; j < nb; ++j) {
            const FLOAT_POINT& b0 = b.points[j];
            const FLOAT_POINT& b1 = b.points[(j + 1) % nb];
            if (std::max(b0.x, b1.x) < l || std::min(b0.x, b1.x) > r || std::max(b0.y, b1.y) < t ||
                std::min(b0.y, b1.y) > btm)
                continue;
            if (segmentsMeet(a0, a1, b0, b1)) return true;
        }
    }
    return false;
}

// For every loop, whether its outline meets another loop's.
std::vector<bool> meetingLoops(const std::vector<LOOP*>& loops) {
    std::vector<SEGMENTS> segments;
    segments.reserve(loops.size());
    for (LOOP* l : loops) {
        segments.push_back(segmentsOf(l));
        if (statusFailed()) return {};
    }
    std::vector<bool> meets(loops.size(), false);
    for (std::size_t i = 0; i < loops.size(); ++i)
        for (std::size_t j = i + 1; j < loops.size(); ++j)
            if ((!meets[i] || !meets[j]) && outlinesMeet(segments[i], segments[j])) meets[i] = meets[j] = true;
    return meets;
}

// ----- Set operations on calculators of copies, null standing for the
// empty set

std::unique_ptr<SHAPE_SET_CAL> setOfCopies(const std::vector<LOOP*>& loops) {
    auto* list = new (std::nothrow) LOOP_LIST;
    if (!list) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CHANGE);
        return nullptr;
    }
    for (LOOP* l : loops) {
        list->_addAtEnd(*l);
        if (statusFailed()) break;
    }
    if (statusFailed() || list->viewTotalVertexCount() <= 0) {
        delete list;
        return nullptr;
    }
    std::unique_ptr<SHAPE_SET_CAL> set(new (std::nothrow) SHAPE_SET_CAL(&list));
    if (!set) {
        delete list;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CHANGE);
    }
    return statusFailed() ? nullptr : std::move(set);
}

std::unique_ptr<SHAPE_SET_CAL> copyOf(const std::unique_ptr<SHAPE_SET_CAL>& a) {
    if (!a) return nullptr;
    std::unique_ptr<SHAPE_SET_CAL> copy(new (std::nothrow) SHAPE_SET_CAL(*a));
    if (!copy) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CHANGE);
    return statusFailed() ? nullptr : std::move(copy);
}

std::unique_ptr<SHAPE_SET_CAL> unite(const std::unique_ptr<SHAPE_SET_CAL>& a, const std::unique_ptr<SHAPE_SET_CAL>& b) {
    if (statusFailed()) return nullptr;
    if (!a) return copyOf(b);
    if (!b) return copyOf(a);
    return std::unique_ptr<SHAPE_SET_CAL>(a->plus(b.get()));
}

std::unique_ptr<SHAPE_SET_CAL> subtract(const std::unique_ptr<SHAPE_SET_CAL>& a,
                                        const std::unique_ptr<SHAPE_SET_CAL>& b) {
    if (statusFailed() || !a) return nullptr;
    if (!b) return copyOf(a);
    return std::unique_ptr<SHAPE_SET_CAL>(a->minus(b.get()));
}

std::unique_ptr<SHAPE_SET_CAL> overlap(const std::unique_ptr<SHAPE_SET_CAL>& a,
                                       const std::unique_ptr<SHAPE_SET_CAL>& b) {
    if (statusFailed() || !a || !b) return nullptr;
    return std::unique_ptr<SHAPE_SET_CAL>(*a * *b);
}

// The position of the loop in the list (-1 when it is not there).
std::int32_t positionOf(const std::vector<LOOP*>& loops, const LOOP* loop) {
    const auto at = std::find(loops.begin(), loops.end(), loop);
    return at == loops.end() ? -1 : static_cast<std::int32_t>(at - loops.begin());
}

}  // namespace

// ---------------------------------------------------------------------------
// Shapes

void SHAPE_SET_CAL::setNumPtsOfLoops(ANALYTIC_SHAPE* analytic_shape_ptr) {
    ENGINE_ROUTINE;
    const std::vector<LOOP*> loops = loopsOf(loops_);
    std::unique_ptr<std::int32_t[]> counts(new (std::nothrow) std::int32_t[loops.size() + 1]);
    if (!counts) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COUNTS);
        return;
    }
    for (std::size_t i = 0; i < loops.size(); ++i) counts[i] = loops[i]->viewNumOfElmts();
    analytic_shape_ptr->setNumPtsOfLoops(counts.get(), static_cast<std::int32_t>(loops.size()));
}

void SHAPE_SET_CAL::_collectVertices(FLOAT_POINT* vertices) {
    std::int32_t i = 0;
    for (LOOP* loop : loopsOf(loops_))
        for (SHAPE_ELMT* e : elementsOf(loop)) vertices[i++] = plain(e->viewStartPt());
}

void SHAPE_SET_CAL::_collectBezierPoints(FLOAT_POINT* vertices, FLOAT_POINT* incoming, FLOAT_POINT* outgoing) {
    std::int32_t i = 0;
    for (LOOP* loop : loopsOf(loops_)) {
        const std::vector<SHAPE_ELMT*> elmts = elementsOf(loop);
        if (elmts.empty()) continue;
        const std::int32_t first = i;
        for (std::size_t k = 0; k < elmts.size(); ++k, ++i) {
            FLOAT_POINT c[4];
            elmts[k]->viewControlPts(c);
            vertices[i] = plain(c[0]);
            // A vertex after a straight element that is nearly vertical or
            // horizontal lies exactly on that element's line.
            const SHAPE_ELMT* before = elmts[k == 0 ? elmts.size() - 1 : k - 1];
            if (!before->isCurve()) {
                const FLOAT_POINT a = before->viewStartPt(), b = before->viewEndPt();
                if (std::fabs(a.x - b.x) < SNAP) vertices[i].x = b.x;
                if (std::fabs(a.y - b.y) < SNAP) vertices[i].y = b.y;
            }
            if (elmts[k]->isCurve()) {
                outgoing[i] = plain(c[1]);
                if (i + 1 < elmt_count_) incoming[i + 1] = plain(c[2]);
            } else {
                outgoing[i] = vertices[i];
                if (i + 1 < elmt_count_) incoming[i + 1] = plain(c[3]);
            }
        }
        // The loop's first knot is entered by the loop's closing element.
        FLOAT_POINT c[4];
        elmts.back()->viewControlPts(c);
        incoming[first] = plain(elmts.back()->isCurve() ? c[2] : c[3]);
    }
}

GEOM_COMP* SHAPE_SET_CAL::_buildShape(const char* location) {
    ENGINE_ROUTINE;
    if (!loops_) return nullptr;
    _recount();
    if (statusFailed() || elmt_count_ <= 0) return nullptr;
    const auto n = static_cast<std::size_t>(elmt_count_);
    if (_calKind() == LOOP_KIND_POLYGON) {
        std::unique_ptr<FLOAT_POINT[]> vertices(new (std::nothrow) FLOAT_POINT[n]);
        if (!vertices) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return nullptr;
        }
        _collectVertices(vertices.get());
        std::unique_ptr<CONTROLLED_STR> shape(new (std::nothrow) CONTROLLED_STR(
            TRUE, vertices.get(), elmt_count_,
            ImplConstr::detached(CONTROLLED_STR::CLASS_ID, CONTROLLED_STR::BODY_SIZE, CONTROLLED_STR::LINK_SIZE)));
        if (!shape) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        if (statusFailed()) return nullptr;
        setNumPtsOfLoops(shape.get());
        if (!statusFailed()) shape->_updateBBox();
        return statusFailed() ? nullptr : shape.release();
    }
    std::unique_ptr<FLOAT_POINT[]> vertices(new (std::nothrow) FLOAT_POINT[n]);
    std::unique_ptr<FLOAT_POINT[]> incoming(new (std::nothrow) FLOAT_POINT[n]);
    std::unique_ptr<FLOAT_POINT[]> outgoing(new (std::nothrow) FLOAT_POINT[n]);
    std::unique_ptr<CONTROLLED_CUR> shape(new (std::nothrow) CONTROLLED_CUR(
        TRUE, ImplConstr::detached(CONTROLLED_CUR::CLASS_ID, CONTROLLED_CUR::BODY_SIZE, CONTROLLED_CUR::LINK_SIZE)));
    if (!vertices || !incoming || !outgoing || !shape) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    if (statusFailed()) return nullptr;
    _collectBezierPoints(vertices.get(), incoming.get(), outgoing.get());
    std::unique_ptr<FLOAT_POINT_ARRAY> knots(
        new (std::nothrow) FLOAT_POINT_ARRAY(vertices.get(), elmt_count_, pointArrayConstr()));
    std::unique_ptr<FLOAT_POINT_ARRAY> ins(
        new (std::nothrow) FLOAT_POINT_ARRAY(incoming.get(), elmt_count_, pointArrayConstr()));
    std::unique_ptr<FLOAT_POINT_ARRAY> outs(
        new (std::nothrow) FLOAT_POINT_ARRAY(outgoing.get(), elmt_count_, pointArrayConstr()));
    if (!knots || !ins || !outs) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    if (statusFailed()) return nullptr;
    // The knots go in first: the loop counts must add up to them.
    shape->setBezierForm(TRUE);
    shape->setBezierArrays(knots.release(), ins.release(), outs.release());
    if (!statusFailed()) setNumPtsOfLoops(shape.get());
    if (!statusFailed()) shape->_updateBBox();
    return statusFailed() ? nullptr : shape.release();
}

void SHAPE_SET_CAL::makeIntoAShape(GEOM_COMP** shape_ptr) {
    ENGINE_ROUTINE;
    *shape_ptr = nullptr;
    std::unique_ptr<GEOM_COMP> shape(_buildShape(LOC_SHAPE));
    if (!shape || statusFailed()) return;
    // A poly-curve's rubber band comes from its loops.
    if (kind_ != LOOP_KIND_POLYGON && shape->isVertexBased()) shape->dropCachedLoops(FALSE);
    if (!statusFailed()) shape->resetTransformMatrix();
    if (statusFailed()) return;
    *shape_ptr = shape.release();
}

void SHAPE_SET_CAL::makeIntoARegion(REGION_LIST* region_list_ptr) {
    ENGINE_ROUTINE;
    if (!region_list_ptr) {
        reportInvalidInvocation(LOC_REGION);
        return;
    }
    std::unique_ptr<GEOM_COMP> shape(_buildShape(LOC_REGION));
    if (!shape || statusFailed()) return;
    std::unique_ptr<REGION> region(REGION::create(shape.get(), LOC_REGION));
    if (!region || statusFailed()) return;
    const GEOMETRY_HOST* host = geometryState().host;
    region->setAntiAliased(host ? host->viewAntialiasPreference() : FALSE);
    if (statusFailed()) return;
    region_list_ptr->addAtEnd(region.get());
    if (statusFailed()) return;
    region.release();
    shape.release();
}

void SHAPE_SET_CAL::viewPolyStrLoops(LOOP_LIST** out_loop_list_ptr, const float& rband_scale_factor) {
    ENGINE_ROUTINE;
    *out_loop_list_ptr = nullptr;
    if (loops_) loops_->generatePolyStr(out_loop_list_ptr, rband_scale_factor);
}

void SHAPE_SET_CAL::generatePolyStr(GEOM_COMP** out_a_shape_ptr, const float& rband_scale_factor) {
    ENGINE_ROUTINE;
    *out_a_shape_ptr = nullptr;
    SHAPE_SET_CAL flat;
    if (!flat.makeLoops(LOC_POLY)) return;
    for (LOOP* loop : loopsOf(loops_)) {
        LOOP* poly = nullptr;
        loop->generateFillPolyStr(&poly, rband_scale_factor);
        if (statusFailed()) {
            delete poly;
            return;
        }
        if (!poly) continue;
        if (poly->viewNumOfElmts() > 2) {
            flat.loops_->addLoopOrDelete(&poly);
            if (statusFailed()) {
                delete poly;
                return;
            }
        } else {
            delete poly;
        }
    }
    flat._bindLoops();
    flat.makeIntoAShape(out_a_shape_ptr);
}

// ---------------------------------------------------------------------------
// Knot edits

void SHAPE_SET_CAL::applyKnotEdit(int edit_type, int loop_number, int knot_index, FLOAT_POINT knot_point,
                                  int handle_selector, FLOAT_POINT in_control_point, FLOAT_POINT out_control_point,
                                  LOOP** edited_loop, Boolean* loops_cross) {
    ENGINE_ROUTINE;
    *loops_cross = FALSE;
    *edited_loop = nullptr;
    const std::vector<LOOP*> loops = loopsOf(loops_);
    LOOP* edited = nullptr;
    std::int64_t before = 0;
    for (std::size_t i = 0; i < loops.size() && !edited; ++i) {
        const std::int32_t n = loops[i]->viewNumOfElmts();
        if (edit_type == 1 ? before + n > knot_index : static_cast<int>(i) == loop_number) edited = loops[i];
        else before += n;
    }
    if (!edited) {
        reportError(LL_ORDINAL_OUT_OF_BOUNDS, LL_MSG_ORDINAL_OUT_OF_BOUNDS, LOC_KNOT_EDIT);
        return;
    }
    *edited_loop = edited;
    const auto local = static_cast<std::int32_t>(knot_index - before);

    // The loop as it was before the edit.
    LOOP* original = nullptr;
    if (_calKind() == LOOP_KIND_POLYGON) {
        edited->reappearOriginalLoop(edit_type, local, knot_point, &original);
    } else if (handle_selector != 0 && handle_selector != 2) {
        edited->reappearOriginalLoop(edit_type, local, knot_point, in_control_point, out_control_point, &original);
    } else {
        edited->reappearOriginalLoop(local, knot_point, handle_selector, &original);
    }
    if (statusFailed() || !original) {
        delete original;
        return;
    }
    original->_bindElmts();
    original->setOwner(this);
    bbox_ = FLOAT_BBOX();

    // After a failure the edited loop goes back where the original stands.
    auto putBack = [&] {
        openLevel();
        Boolean found = FALSE;
        loops_->pushCursor();
        loops_->replace(original, edited, &found);
        loops_->popCursor();
        for (LOOP* l : loopsOf(loops_))
            if (l->viewParent() == original) l->setParent(edited);
        *edited_loop = edited;
        delete original;
    };
    Boolean found = FALSE;
    loops_->pushCursor();
    loops_->replace(edited, original, &found);
    loops_->popCursor();
    if (statusFailed() || !found) {
        if (!found) delete original;
        else putBack();
        return;
    }

    // The nesting before the edit: outer loops positive, holes negative.
    loops_->makeLoopsPositive();
    if (!statusFailed()) loops_->calLoopDepths();
    if (!statusFailed()) loops_->reverseLoopsOfParity(1);
    if (!statusFailed()) loops_->sortByDepth();
    if (statusFailed()) return putBack();

    // The edited loop takes the original's place, depth, parent and
    // orientation.
    const float edited_area = edited->viewArea();
    const float original_area = original->viewArea();
    if (statusFailed()) return putBack();
    if ((edited_area > 0.0f && original_area < 0.0f) || (edited_area < 0.0f && original_area > 0.0f)) {
        edited->reverse();
        if (statusFailed()) return putBack();
    }
    edited->setParent(original->viewParent());
    for (LOOP* l : loopsOf(loops_))
        if (l->viewParent() == original) l->setParent(edited);
    loops_->pushCursor();
    loops_->replace(original, edited, &found);
    loops_->popCursor();
    if (statusFailed()) return putBack();
    edited->setDepth(original->viewDepth());
    // Kept for the rebuilding of the set: the area the edited loop covered.
    knot_edit_original_.reset(original);
    original = nullptr;

    // An edited loop that now crosses itself is rebuilt; the list then holds
    // the rebuilt loop in its place, with its depth and parent.
    const std::int32_t at = positionOf(loopsOf(loops_), edited);
    const std::int16_t depth = edited->viewDepth();
    LOOP* parent = edited->viewParent();
    edited->setSelfCrossMark(TRUE);
    loops_->resolveSelfCrossings();
    // After a failure the list holds the edited loop or its rebuilt form
    // there all the same: that one is handed back.
    const bool failed = statusFailed();
    if (failed) openLevel();
    LOOP* live = loops_->viewLoopAt(at);
    if (!live) {
        // Nothing is left in the edited loop's place (it cannot be read any
        // more): the edit fails.
        reportError(SHAPE_SET_TRACE_FAILED, MSG_SHAPE_SET_TRACE_FAILED, LOC_KNOT_EDIT);
        *edited_loop = nullptr;
        return;
    }
    if (live != edited) {
        live->setDepth(depth);
        live->setParent(parent);
        live->setOwner(this);
        for (LOOP* l : loopsOf(loops_))
            if (l->viewParent() == edited) l->setParent(live);
    }
    *edited_loop = live;
    if (failed || statusFailed()) return;

    const std::vector<bool> meets = meetingLoops(loopsOf(loops_));
    if (statusFailed()) return;
    *loops_cross = std::find(meets.begin(), meets.end(), true) != meets.end() ? TRUE : FALSE;
}

void SHAPE_SET_CAL::changeShapeByKnotEdit(LOOP* edited_loop, SHAPE_SET_CAL** new_set) {
    ENGINE_ROUTINE;
    *new_set = nullptr;
    auto result = std::unique_ptr<SHAPE_SET_CAL>(new (std::nothrow) SHAPE_SET_CAL);
    if (!result) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CHANGE);
        return;
    }
    if (!result->makeLoops(LOC_CHANGE)) return;
    const std::vector<LOOP*> loops = loopsOf(loops_);
    const std::vector<bool> meets = meetingLoops(loops);
    if (statusFailed()) return;
    LOOP* edited = positionOf(loops, edited_loop) >= 0 ? edited_loop : nullptr;
    const std::int16_t edited_depth = edited ? edited->viewDepth() : -1;

    // The depth each kept copy had (-1: not checked).
    std::vector<std::int16_t> recorded;
    LOOP_LIST* kept = result->loops_;
    auto keepCopy = [&](LOOP* loop) {
        const std::int32_t count = kept->viewNumLoops();
        kept->_addAtEnd(*loop);
        if (statusFailed() || kept->viewNumLoops() == count) return;
        const std::int16_t d = loop->viewDepth();
        const bool checked = loop != edited && edited_depth >= 0 && (d == edited_depth || d == edited_depth + 1);
        recorded.push_back(checked ? d : static_cast<std::int16_t>(-1));
    };
    // The loops that meet others, combined. Only the edited loop changed:
    // every point keeps the sum of the roles (outer +1, hole -1) of the
    // loops around it, with the edited loop's area in place of the
    // original's, and is inside where that sum is positive. With X the
    // even-odd area of these loops before the edit, O the original and L the
    // edited loop: an outer loop gives (X - O) + (L - (O - X)), a hole
    // ((X + O) - L) + (X * O).
    auto combineMeeting = [&]() {
        std::vector<LOOP*> others;
        bool edited_meets = false;
        for (std::size_t i = 0; i < loops.size(); ++i) {
            if (!meets[i] || loops[i]->viewNumOfElmts() < 3) continue;
            if (loops[i] == edited) edited_meets = true;
            else others.push_back(loops[i]);
        }
        LOOP* original = knot_edit_original_.get();
        std::unique_ptr<SHAPE_SET_CAL> combined;
        if (edited_meets && original) {
            std::vector<LOOP*> before = others;
            before.push_back(original);
            const std::unique_ptr<SHAPE_SET_CAL> x = setOfCopies(before);
            const std::unique_ptr<SHAPE_SET_CAL> o = setOfCopies({original});
            const std::unique_ptr<SHAPE_SET_CAL> l = setOfCopies({edited});
            if (edited->viewDepthParity() != 1) {
                combined = unite(subtract(x, o), subtract(l, subtract(o, x)));
            } else {
                combined = unite(subtract(unite(x, o), l), overlap(x, o));
            }
        } else {
            // Without the original: the others' even-odd area with the
            // edited loop's added (outer) or taken away (hole).
            const std::unique_ptr<SHAPE_SET_CAL> rest = setOfCopies(others);
            const std::unique_ptr<SHAPE_SET_CAL> l = edited_meets ? setOfCopies({edited}) : nullptr;
            if (!l) combined = unite(rest, copyOf(rest));
            else if (edited->viewDepthParity() == 1) combined = subtract(rest, l);
            else combined = unite(rest, l);
        }
        if (statusFailed() || !combined || !combined->loops_) return;
        for (LOOP* loop : loopsOf(combined->loops_)) {
            combined->loops_->removeMember(loop);
            const std::int32_t count = kept->viewNumLoops();
            kept->addLoopOrDelete(&loop);
            if (statusFailed()) {
                delete loop;
                return;
            }
            if (kept->viewNumLoops() > count) recorded.push_back(-1);
        }
    };

    bool combined_done = false;
    for (std::size_t i = 0; i < loops.size() && !statusFailed(); ++i) {
        if (meets[i] || loops[i]->viewNumOfElmts() < 3) {
            // A loop of fewer than three elements encloses nothing.
            if (meets[i] && !combined_done) {
                combined_done = true;
                combineMeeting();
            }
            continue;
        }
        keepCopy(loops[i]);
    }
    if (statusFailed()) return;

    if (kept->viewNumLoops() > 1) {
        result->_makeLoopsPositive();
        if (!statusFailed()) result->_calLoopDepths();
        if (statusFailed()) return;
        // A copy whose nesting the edit changed is gone from the shape.
        for (std::int32_t i = kept->viewNumLoops() - 1; i >= 0; --i) {
            LOOP* loop = kept->viewLoopAt(i);
            const auto at = static_cast<std::size_t>(i);
            if (loop && at < recorded.size() && recorded[at] != -1 && recorded[at] != loop->viewDepth())
                kept->deleteLoop(loop);
            if (statusFailed()) return;
        }
        result->_reverseLoopsOfParity(1);
        if (!statusFailed()) result->_recount();
        if (statusFailed()) return;
    }
    result->_bindLoops();
    *new_set = result.release();
}
