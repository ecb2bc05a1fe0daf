// The points a loader delivered into a POINT_ARRAY, in order, with their
// leading words kept apart (a copy of a LONG_POINT drops its leading word).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry/base/point_array.h"

struct DeliveredPoints {
    std::vector<LONG_POINT> points;
    std::vector<std::int16_t> flags;

    // Appends the array's delivered points.
    void take(const POINT_ARRAY& array) {
        for (std::int32_t i = 0; i < array.viewPointCount(); ++i) {
            LONG_POINT p;
            array.viewPointAt(i, p);
            points.push_back(p);
            flags.push_back(p.flag);
        }
    }
    std::size_t size() const { return points.size(); }
};

inline DeliveredPoints deliveredOf(const POINT_ARRAY& array) {
    DeliveredPoints out;
    out.take(array);
    return out;
}
