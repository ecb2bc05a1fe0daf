// Small builders the curve tests share: a polyline from points, a point
// array the engine owns, and the detached construction record of a curve.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geometry/curves/polyline.h"

inline std::unique_ptr<POLYSTR> polystr(Boolean closed, std::vector<FLOAT_POINT> pts) {
    return std::unique_ptr<POLYSTR>(POLYSTR::create(closed, pts.data(), static_cast<std::int32_t>(pts.size())));
}

inline FLOAT_POINT_ARRAY* arrayOf(const std::vector<FLOAT_POINT>& pts) {
    return new FLOAT_POINT_ARRAY(pts.data(), static_cast<std::int32_t>(pts.size()),
                                 ImplConstr::detached(FLOAT_POINT_ARRAY::CLASS_ID, 24, 4));
}

inline ImplConstr curveConstr() {
    return ImplConstr::detached(POLYCUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE);
}
