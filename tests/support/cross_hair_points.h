// The control points of a cross hair, as whole pixels in order, for the
// tests that check where its arms end.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/geometry/shapes/cross_hair.h"

using CrossHairXY = std::pair<std::int32_t, std::int32_t>;

inline std::vector<CrossHairXY> crossHairPoints(CROSS_HAIR& mark) {
    std::vector<CrossHairXY> out;
    for (std::int32_t i = 0; i < mark.viewNumVertices(); ++i) {
        FLOAT_POINT p;
        mark.viewVertexAt(i, p);
        out.emplace_back(static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y));
    }
    return out;
}
