// SHAPE_SET_CAL: border bands of a loop set between two offsets of its
// outlines, and the set's complement within the picture box.
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"

namespace {

constexpr const char* LOC_BORDER =
    "SHAPE_SET_CAL:: viewBorderShapeSetCal(SHAPE_SET_CAL **border_shape_set_cal_ptr, const float iner_width,  "
    "const float outer_width)";
constexpr const char* LOC_VIEW_BORDER =
    "SHAPE_SET_CAL:: _viewBorder(const float offset,  SHAPE_SET_CAL ** boder_shape_set_cal_ptr_ptr)const";
constexpr const char* LOC_INVERT =
    "SHAPE_SET_CAL::invertDuplicateIntoGeomCompByBBox **out_a_shape_ptr, const Bbox & picture_bbox)";

// A loop counts as enclosing something from this area on.
constexpr float SMALLEST_AREA = 0.1f;

using SET = std::unique_ptr<SHAPE_SET_CAL>;

// The loops of a list in order (none without a list).
std::vector<LOOP*> loopsOf(LOOP_LIST* list) { return list ? list->loops() : std::vector<LOOP*>(); }

bool hasLoops(const SHAPE_SET_CAL* set) { return set && set->viewLoops() && set->viewLoops()->viewNumLoops() > 0; }

// Outer loops positive, then depths; with more than one loop also sorted by
// depth and the holes made negative.
void normalise(LOOP_LIST* list, std::int32_t loops) {
    ENGINE_ROUTINE;
    list->makeLoopsPositive();
    if (!statusFailed()) list->calLoopDepths();
    if (loops < 2 || statusFailed()) return;
    list->sortByDepth();
    list->reverseLoopsOfParity(1);
}

}  // namespace

Boolean SHAPE_SET_CAL::_viewBorder(const float offset, SHAPE_SET_CAL** boder_shape_set_cal_ptr_ptr) const {
    ENGINE_ROUTINE;
    *boder_shape_set_cal_ptr_ptr = nullptr;
    if (!loops_ || loops_->viewNumLoops() == 0) return TRUE;
    Boolean missing = FALSE;
    std::vector<SET> pieces;
    for (LOOP* loop : loopsOf(loops_)) {
        LOOP_LIST* offsets = nullptr;
        loop->expandDuplicateIntoALoopList(offset, &offsets);
        if (statusFailed()) {
            delete offsets;
            return FALSE;
        }
        if (!offsets) {
            missing = TRUE;
            continue;
        }
        SET piece(new (std::nothrow) SHAPE_SET_CAL(&offsets));
        delete offsets;  // null once adopted
        if (!piece) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_BORDER);
        if (statusFailed()) return FALSE;
        piece->_bindLoops();
        pieces.push_back(std::move(piece));
    }
    // United in pairs, then pairs of pairs: each union traces sets of about
    // the same size, not the whole sum so far again for every loop.
    while (pieces.size() > 1) {
        std::vector<SET> next;
        for (std::size_t k = 0; k < pieces.size(); k += 2) {
            if (k + 1 == pieces.size()) {
                next.push_back(std::move(pieces[k]));
                break;
            }
            SET sum(pieces[k]->plus(pieces[k + 1].get()));
            if (statusFailed()) return FALSE;
            if (sum) next.push_back(std::move(sum));
        }
        pieces = std::move(next);
    }
    if (pieces.empty() || !hasLoops(pieces[0].get())) return missing;
    *boder_shape_set_cal_ptr_ptr = pieces[0].release();
    return missing;
}

Boolean SHAPE_SET_CAL::viewBorderShapeSetCal(SHAPE_SET_CAL** border_shape_set_cal_ptr, const float iner_width,
                                             const float outer_width) {
    ENGINE_ROUTINE;
    *border_shape_set_cal_ptr = nullptr;
    if (!(iner_width <= outer_width)) return TRUE;
    if (!loops_ || loops_->viewNumLoops() == 0) return FALSE;

    // Widths 0 and 0 hand the normalised loops themselves over; any other
    // band is worked out on copies.
    const bool hand_over = iner_width == 0.0f && outer_width == 0.0f;
    std::unique_ptr<LOOP_LIST> list;
    if (hand_over) {
        list.reset(loops_);
        loops_ = nullptr;
        bbox_ = FLOAT_BBOX();
        elmt_count_ = 0;
        kind_ = 0;
    } else {
        list.reset(new (std::nothrow) LOOP_LIST);
        if (!list) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BORDER);
            return FALSE;
        }
        for (LOOP* loop : loopsOf(loops_)) {
            list->_addAtEnd(*loop);
            if (statusFailed()) return FALSE;
        }
    }
    const std::int32_t n = list->viewNumLoops();
    list->scale(1.0f);
    if (!statusFailed()) normalise(list.get(), n);
    if (statusFailed()) return FALSE;

    if (hand_over) {
        if (list->viewTotalVertexCount() <= 0) return FALSE;
        LOOP_LIST* taken = list.release();
        auto* made = new (std::nothrow) SHAPE_SET_CAL(&taken);
        delete taken;  // null once adopted
        if (!made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BORDER);
        if (statusFailed()) {
            delete made;
            return FALSE;
        }
        made->_bindLoops();
        *border_shape_set_cal_ptr = made;
        return FALSE;
    }

    Boolean degenerate = FALSE;
    // A new calculator holding copies of the loops of one depth (null when
    // there are none).
    auto atDepth = [&](std::int32_t depth) -> SET {
        LOOP_LIST* loops = nullptr;
        list->viewLoopsWithDepth(static_cast<Ordinal>(depth), &loops, FALSE);
        if (statusFailed() || !loops) {
            delete loops;
            return nullptr;
        }
        SET set(new (std::nothrow) SHAPE_SET_CAL);
        if (!set) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BORDER);
            delete loops;
            return nullptr;
        }
        set->loops_ = loops;
        set->_bindLoops();
        set->_recountAfresh();
        return set;
    };
    auto offsetOf = [&](const SHAPE_SET_CAL& set, float width) -> SET {
        SHAPE_SET_CAL* made = nullptr;
        if (set._viewBorder(width, &made)) degenerate = TRUE;
        return SET(made);
    };
    // The set grown by width (shrunk for a negative one): level by level,
    // the outlines offset by width less their holes offset by width, united.
    // Each level is cut and united as a region, so offsets of one level that
    // pass those of the next (a thin wall, a narrow gap round an island)
    // still give the grown set.
    auto grown = [&](float width) -> SET {
        SET total;
        for (std::int32_t d = 0; d < n; d += 2) {
            SET outlines = atDepth(d);
            if (statusFailed() || !outlines) break;
            SET level = offsetOf(*outlines, width);
            outlines.reset();
            if (statusFailed()) break;
            SET holes = atDepth(d + 1);
            if (statusFailed()) break;
            SET hole_offsets;
            if (holes) hole_offsets = offsetOf(*holes, width);
            if (statusFailed()) break;
            if (level && hole_offsets) level.reset(level->minus(hole_offsets.get()));
            if (statusFailed()) break;
            if (!hasLoops(level.get())) continue;
            if (!total) total = std::move(level);
            else total.reset(total->plus(level.get()));
            if (statusFailed()) break;
        }
        if (statusFailed() || !hasLoops(total.get())) return nullptr;
        return total;
    };

    SET band;
    if (iner_width == outer_width) {
        band = grown(outer_width);
    } else {
        SET outer = grown(outer_width);
        SET inner = statusFailed() ? nullptr : grown(iner_width);
        if (statusFailed()) return FALSE;
        if (outer && inner) band.reset(outer->minus(inner.get()));
        else band = std::move(outer);
    }
    if (statusFailed()) return FALSE;

    // The band's loops come out oriented: from the set operations outer
    // loops positive, holes negative, outer loops first; a level's offset
    // outlines that met no operation are positive and apart. (Nesting worked
    // out again from the loops could be misled where loops touch.)
    if (hasLoops(band.get())) {
        band->_bindLoops();
        band->bbox_ = FLOAT_BBOX();
        band->_recountAfresh();
        band->_updateBBox();
        if (statusFailed()) return FALSE;
    } else {
        band.reset();
    }
    *border_shape_set_cal_ptr = band.release();
    return degenerate;
}

void SHAPE_SET_CAL::invertDuplicateIntoGeomCompByBBox(GEOM_COMP** out_a_shape_ptr, const BBOX& picture_bbox) {
    ENGINE_ROUTINE;
    *out_a_shape_ptr = nullptr;
    SET work(new (std::nothrow) SHAPE_SET_CAL(*this));
    if (!work) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INVERT);
    if (statusFailed()) return;

    // The rectangle an inversion by this box adds (see the box constructor).
    const float top = static_cast<float>(picture_bbox.top), left = static_cast<float>(picture_bbox.left);
    const float right = static_cast<float>(picture_bbox.right) + 0.9375f;
    const float bottom = static_cast<float>(picture_bbox.bottom) + 0.9375f;
    bool removed = false;
    for (LOOP* loop : loopsOf(work->loops_)) {
        if (loop->viewNumOfElmts() != 4 || loop->viewKind() != LOOP_KIND_POLYGON) continue;
        FLOAT_BBOX box;
        loop->viewBBox(box);
        if (statusFailed()) return;
        if (box.top == top && box.left == left && box.right == right && box.bottom == bottom) {
            work->loops_->deleteLoop(loop);
            removed = true;
            break;
        }
    }
    for (LOOP* loop : loopsOf(work->loops_)) {
        if (loop->viewNumOfElmts() <= 2) continue;
        const float area = loop->viewArea();
        if (statusFailed()) return;
        if (std::fabs(area) >= SMALLEST_AREA) loop->reverse();
        if (statusFailed()) return;
    }
    if (!removed) {
        SHAPE_SET_CAL frame(picture_bbox);
        if (!statusFailed()) frame._makeLoopsPositive();
        LOOP* rectangle = statusFailed() ? nullptr : frame.loops_->viewLoopAt(0);
        if (rectangle) work->loops_->_addAtEnd(*rectangle);
        if (statusFailed()) return;
    }
    work->bbox_ = FLOAT_BBOX();
    work->_bindLoops();
    work->_recountAfresh();
    work->makeIntoAShape(out_a_shape_ptr);
}
