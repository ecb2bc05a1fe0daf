// Reference for the border bands of loop sets with axis-parallel edges,
// independent of the engine: a mitred offset of such a set by w is the set
// of points whose signed Chebyshev distance to it is at most w (negative
// inside), so the band between the offsets at inner and outer holds the
// points whose distance lies in (inner, outer] (with equal widths: up to
// outer). Points within a tolerance of either level are not judged.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "support/loop_raster.h"

namespace offset_reference {

using loop_raster::P;
using loop_raster::Ring;
using loop_raster::Set;

// The Chebyshev distance from (x, y) to the axis-parallel segment a-b.
inline double chebyshev(P a, P b, double x, double y) {
    const double lo_x = std::min(a.x, b.x), hi_x = std::max(a.x, b.x);
    const double lo_y = std::min(a.y, b.y), hi_y = std::max(a.y, b.y);
    const double dx = std::max({0.0, lo_x - x, x - hi_x});
    const double dy = std::max({0.0, lo_y - y, y - hi_y});
    return std::max(dx, dy);
}

// Negative inside the set (even-odd), positive outside.
inline double signedDistance(const Set& set, double x, double y) {
    double d = std::numeric_limits<double>::infinity();
    for (const Ring& r : set)
        for (std::size_t i = 0, n = r.size(); i < n; ++i) d = std::min(d, chebyshev(r[i], r[(i + 1) % n], x, y));
    return loop_raster::inside(set, x, y) ? -d : d;
}

struct Verdict {
    bool ok = true;
    std::string why;
    std::int64_t checked = 0;
};

// Compares band with the reference band of set at pixel centres a step
// apart over the set's box grown by the widths and a margin; the band's
// signed area (outer loops positive, holes negative) must be its even-odd
// area.
inline Verdict checkBand(const Set& set, double inner, double outer, const Set& band, double step = 0.5,
                         double tolerance = 0.3) {
    Verdict v;
    double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
    for (const Ring& r : set)
        for (const P& p : r) {
            lo_x = std::min(lo_x, p.x);
            lo_y = std::min(lo_y, p.y);
            hi_x = std::max(hi_x, p.x);
            hi_y = std::max(hi_y, p.y);
        }
    const double margin = std::max(std::fabs(inner), std::fabs(outer)) + 2;
    std::ostringstream why;
    const bool same = inner == outer;
    for (double y = std::floor(lo_y - margin) + step / 2; y < hi_y + margin; y += step)
        for (double x = std::floor(lo_x - margin) + step / 2; x < hi_x + margin; x += step) {
            const double d = signedDistance(set, x, y);
            if (std::fabs(d - outer) < tolerance || (!same && std::fabs(d - inner) < tolerance)) continue;
            ++v.checked;
            const bool want = same ? d <= outer : (inner < d && d <= outer);
            if (loop_raster::inside(band, x, y) != want) {
                if (v.ok) why << "(" << x << ", " << y << ") at distance " << d << " should be " << (want ? "in" : "out") << "; ";
                v.ok = false;
            }
        }
    const double area = loop_raster::exactArea(band, {}, loop_raster::Op::UNION);
    double signed_sum = 0;
    for (const Ring& r : band) signed_sum += loop_raster::signedArea(r);
    if (std::fabs(signed_sum - area) > 1e-3 * std::max(1.0, area)) {
        v.ok = false;
        why << "signed area " << signed_sum << " against the even-odd area " << area << "; ";
    }
    v.why = why.str();
    return v;
}

}  // namespace offset_reference
