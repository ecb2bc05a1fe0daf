// CROSS_HAIR: its control points, its moves and its rubber-band outline.
#include "engine/geometry/shapes/cross_hair.h"

#include <array>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/point_array.h"

namespace {

// Feeds a four-point cross into the rubber-band layer and counts its moves. The constructor hands
// the arm ends to the base shape as its vertices. initForLoadRubberBand clears two flags, and the
// first loadRubberBand after it measures the shape's box and keeps the centre and size. Later
// loads work from those kept values until an outline has gone out whole, after which a new set-up
// is needed.
constexpr const char* LOC_RUBBER_BAND =
    "CROSS_HAIR::loadRubberBand( POINT_ARRAY *point_array_ptr, Boolean *is_interconected_ptr, Boolean "
    "*is_complete_ptr )";
constexpr const char* MSG_RUBBER_BAND_NOT_READY = "loadRubberBand(...) has not been initialized";

}  // namespace

// A 9 by 5 cross gets (4, 0), (4, 4), (8, 2) and (0, 2): the vertical arm first, then the
// horizontal one from right to left.
CROSS_HAIR::CROSS_HAIR(std::int32_t width, std::int32_t height)
    : CONSTRAINED_STR(FALSE,
                      std::array<LONG_POINT, 4>{LONG_POINT((width - 1) / 2, 0), LONG_POINT((width - 1) / 2, height - 1),
                                                LONG_POINT(width - 1, (height - 1) / 2),
                                                LONG_POINT(0, (height - 1) / 2)}
                          .data(),
                      4, FALSE, ImplConstr::detached(CONSTRAINED_STR::CLASS_ID, 72, 16)) {}

void CROSS_HAIR::moveCenterTo(const LONG_POINT& point) {
    ENGINE_ROUTINE;
    const LONG_POINT centre = viewCenter();
    moveBy(point.x - centre.x, point.y - centre.y);
    // A failed move is not counted.
    if (!statusFailed()) ++moves_;
}

LONG_POINT CROSS_HAIR::viewCenter() {
    BBOX box;
    viewBBox(box);
    return LONG_POINT((box.left + box.right) / 2, (box.top + box.bottom) / 2);
}

void CROSS_HAIR::initForLoadRubberBand(float scale) {
    CONSTRAINED_STR::initForLoadRubberBand(scale);
    outline_set_up_ = FALSE;
    outline_done_ = FALSE;
}

void CROSS_HAIR::loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) {
    ENGINE_ROUTINE;
    points->setPointCount(0);
    points->setAuxWord(0);
    *is_complete = TRUE;
    if (!viewVertices() || !rband_enabled) return;
    if (!outline_set_up_) {
        if (viewNumVertices() != 4) return;
        FLOAT_BBOX box;
        viewBBox(box);
        outline_centre_ = FLOAT_POINT((box.left + box.right) * 0.5f, (box.top + box.bottom) * 0.5f);
        outline_width_ = box.right >= box.left ? static_cast<std::int32_t>(box.right - box.left) : 0;
        outline_height_ = box.bottom >= box.top ? static_cast<std::int32_t>(box.bottom - box.top) : 0;
        outline_set_up_ = TRUE;
        outline_done_ = FALSE;
    } else if (outline_done_) {
        reportError(CROSS_HAIR_RUBBER_BAND_NOT_READY, MSG_RUBBER_BAND_NOT_READY, LOC_RUBBER_BAND);
        return;
    }
    *is_interconnected = TRUE;
    const float scale = viewRubberBandScale();
    const float cx = outline_centre_.x * scale, cy = outline_centre_.y * scale;
    // The halving is done on integers, so a kept width of 9 reaches 4 to each side of the centre.
    const float half_w = static_cast<float>(outline_width_ / 2), half_h = static_cast<float>(outline_height_ / 2);
    const FLOAT_POINT ends[4] = {FLOAT_POINT(cx, cy - half_h), FLOAT_POINT(cx, cy + half_h),
                                 FLOAT_POINT(cx + half_w, cy), FLOAT_POINT(cx - half_w, cy)};
    for (const FLOAT_POINT& end : ends) {
        Boolean added = FALSE;
        points->_addAtEnd(LONG_POINT(static_cast<std::int32_t>(end.x), static_cast<std::int32_t>(end.y)), &added);
        if (!added) {
            *is_complete = FALSE;
            break;
        }
    }
    // An outline cut short by a point that was not added leaves this FALSE, so the next call
    // empties the array and starts again from the first end, with the centre already kept.
    outline_done_ = *is_complete;
}
