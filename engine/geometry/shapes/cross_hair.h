// CROSS_HAIR: the plus-shaped mark of a point on a picture (the clone
// source), shown through the rubber-band layer like any other shape. Its
// four control points are the ends of its two arms: for width w and height
// h (integer division) ((w - 1) / 2, 0) and ((w - 1) / 2, h - 1) for the
// vertical arm, (w - 1, (h - 1) / 2) and (0, (h - 1) / 2) for the
// horizontal one. Its outline keeps its size on the screen at every zoom:
// only its centre follows the rubber-band scale.
#pragma once

#include <cstdint>

#include "engine/geometry/shapes/constrained_shape.h"

inline constexpr Status_Code CROSS_HAIR_RUBBER_BAND_NOT_READY = -7104;

class CROSS_HAIR : public CONSTRAINED_STR {
public:
    // The arms' extents in pixels; out of memory: 1 at
    // "CROSS_HAIR::CROSS_HAIR( long, long )", the shape left without points.
    CROSS_HAIR(std::int32_t width, std::int32_t height);

    // Moves the shape by p minus the centre of its box ((left + right) / 2,
    // (top + bottom) / 2).
    void moveCenterTo(const LONG_POINT& point);
    // That centre.
    LONG_POINT viewCenter();
    // How many times the mark was moved (the clone tools' tests follow it).
    std::int32_t viewMoveCount() const noexcept { return moves_; }

    // The two arms as four points, each truncated: (cx, cy - h/2),
    // (cx, cy + h/2), (cx + w/2, cy), (cx - w/2, cy), the centre taken from
    // the float box at set-up and multiplied by the rubber-band scale, the
    // arms not; interconnected. Nothing unless the shape holds exactly four
    // points. A call after a complete outline, before the next set-up:
    // -7104 "loadRubberBand(...) has not been initialized".
    // A new outline set-up: the next load starts from the shape again.
    void initForLoadRubberBand(float scale) override;
    using CONSTRAINED_STR::loadRubberBand;
    void loadRubberBand(POINT_ARRAY* point_array_ptr, Boolean* is_interconnected_ptr,
                        Boolean* is_complete_ptr) override;

private:
    Boolean outline_set_up_ = FALSE;
    Boolean outline_done_ = FALSE;
    FLOAT_POINT outline_centre_;
    std::int32_t outline_width_ = 0;
    std::int32_t outline_height_ = 0;
    std::int32_t moves_ = 0;
};
