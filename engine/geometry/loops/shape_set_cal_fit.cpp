// SHAPE_SET_CAL: one closed loop of curve elements fitted to a closed chain
// of sampled points (the outline a freehand region collects).
#include <cmath>
#include <memory>
#include <new>

#include "engine/foundation/core/d2_vector.h"
#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/geometry/loops/shape_set_cal.h"

namespace {

constexpr const char* LOC_FIT =
    "SHAPE_SET_CAL:: SHAPE_SET_CAL( const FLOAT_POINT* point_ptr, const long point_count, const float epsilon)";

// Below this a float tolerance steps down by one exactly.
constexpr double EXACT_STEPS = 16777216.0;

float distance(const FLOAT_POINT& a, const FLOAT_POINT& b) { return D2_VECTOR(a, b).viewLength(); }

FLOAT_POINT midpoint(const FLOAT_POINT& a, const FLOAT_POINT& b) {
    return FLOAT_POINT((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f);  // leading word 0
}

// The angle turning from b - a to c - a, in [0, 2 pi) (-pi when b or c is
// a).
double turn(const FLOAT_POINT& a, const FLOAT_POINT& b, const FLOAT_POINT& c) {
    return D2_VECTOR(a, b).angleTo(D2_VECTOR(a, c));
}

// Appends the quadratic curve from a through the control point d to c, as a
// cubic element.
void appendQuadratic(LOOP* loop, const FLOAT_POINT& a, const FLOAT_POINT& d, const FLOAT_POINT& c,
                     const char* location) {
    ENGINE_ROUTINE;
    FLOAT_POINT q[3];
    q[0] = a;
    q[1] = d;
    q[2] = c;
    auto* elmt = new (std::nothrow) SHAPE_ELMT(q, BEZIER_FROM_QUADRATIC);
    if (!elmt) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (!statusFailed()) loop->addAShapeElmt(&elmt);
    delete elmt;  // null once taken over
}

}  // namespace

std::int32_t SHAPE_SET_CAL::fitChain(const FLOAT_POINT* p, std::int32_t m, float e, LOOP* loop, FLOAT_POINT* end,
                                     const char* location) {
    ENGINE_ROUTINE;
    const double pi = 2.0 * std::acos(0.0);
    const double straight_low = pi / 90.0, straight_high = 179.0 * pi / 90.0;
    const std::int32_t last = m - 4;
    std::int32_t made = 0;
    std::int32_t i = 0;
    FLOAT_POINT a, b, c, d;
    while (i <= last) {
        // The start: the first point, or the first point farther than e
        // from the previous stretch's end.
        if (i == 0) {
            a = p[0];
            b = p[1];
            c = p[2];
        } else {
            a = p[i];
            while (distance(c, a) <= e && i <= last) {
                ++i;
                a = p[i];
            }
            b = p[i + 1];
            c = p[i + 2];
        }
        while ((distance(b, a) <= e || distance(c, a) <= e) && i <= last) {
            ++i;
            b = p[i + 1];
            c = p[i + 2];
        }
        d = b;
        double theta = turn(a, b, c);
        // The stretch runs on while the chain stays near straight, up to
        // 3 e from its start.
        for (;;) {
            if (distance(c, b) > e && distance(c, a) > e) {
                if (straight_low < theta && theta < straight_high) break;
                if (distance(c, a) > 3.0f * e) break;
            }
            if (i > last) break;
            ++i;
            c = p[i + 2];
            theta = turn(a, b, c);
            if (theta <= straight_low || theta >= straight_high) d = midpoint(a, c);
        }
        if (distance(c, d) >= e && distance(c, a) >= e) {
            appendQuadratic(loop, a, d, c, location);
            if (statusFailed()) return made;
            ++made;
            *end = c;
        }
        i += 2;
    }
    return made;
}

SHAPE_SET_CAL::SHAPE_SET_CAL(const FLOAT_POINT* points, const std::int32_t count, const float epsilon) {
    ENGINE_ROUTINE;
    if (!makeLoops(LOC_FIT)) return;
    if (!points || count <= 0) return;
    // Fits the loop into the list; false after a failure.
    auto build = [&]() -> bool {
        double lo_x = points[0].x, hi_x = lo_x, lo_y = points[0].y, hi_y = lo_y;
        for (std::int32_t k = 0; k < count; ++k) {
            if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y)) {
                reportError(SHAPE_NOT_FINITE, MSG_SHAPE_NOT_FINITE, LOC_FIT);
                return false;
            }
            lo_x = std::fmin(lo_x, points[k].x);
            hi_x = std::fmax(hi_x, points[k].x);
            lo_y = std::fmin(lo_y, points[k].y);
            hi_y = std::fmax(hi_y, points[k].y);
        }
        float e = epsilon;
        // A tolerance above every distance in the chain leaves no point after
        // the first, so every fit it would make is empty: the count down
        // starts where a fit can hold something, at the same fraction of a
        // unit (below 2^24 a float tolerance steps down by one exactly).
        const double reach = std::hypot(hi_x - lo_x, hi_y - lo_y) + 1.0;
        if (e > reach)
            e = e < EXACT_STEPS ? static_cast<float>(e - std::floor(e - reach)) : static_cast<float>(std::floor(reach));

        FLOAT_POINT end;  // the end of the last element made
        std::unique_ptr<LOOP> loop;
        for (;;) {
            std::int32_t m = count;
            while (m > 1 && distance(points[m - 1], points[0]) <= e) --m;
            loop.reset(new (std::nothrow) LOOP);
            if (!loop) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FIT);
                return false;
            }
            const std::int32_t made = m >= 4 ? fitChain(points, m, e, loop.get(), &end, LOC_FIT) : 0;
            // The closing element, from the last element's end back to the
            // first point (a fit without elements stays empty).
            if (made > 0 && !statusFailed())
                appendQuadratic(loop.get(), end, midpoint(end, points[0]), points[0], LOC_FIT);
            if (statusFailed()) return false;
            _bindLoops();
            loop->update(FALSE);
            if (statusFailed()) return false;
            const std::int32_t k = loop->viewNumOfElmts();
            e = e >= 2.0f ? e - 1.0f : e - 0.618f;
            if (!(k <= 3 && e >= 0.0f)) break;
        }
        LOOP* fitted = loop.release();
        loops_->addLoopOrDelete(&fitted);
        delete fitted;  // null once taken over or dropped
        if (statusFailed()) return false;
        _bindLoops();
        _updateBBox();
        return !statusFailed();
    };
    if (build()) return;
    delete loops_;
    loops_ = nullptr;
    bbox_ = FLOAT_BBOX();
}
