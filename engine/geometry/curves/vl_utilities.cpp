// Tone curves and the closed shape of VL_UTILITIES.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/geometry/curves/curve_line.h"
#include "engine/geometry/loops/loop.h"

namespace {

constexpr const char* LOC_HANDLE_TONE_CURVE = "VL_UTILITIES::handleToneCurve (ToneCastChannelSpec&, ToneCastCurve&)";
constexpr const char* LOC_HANDLE_ALL_CURVE = "VL_UTILITIES::handleAllCurve (ToneCastChannelSpec&, RenderedCurveArr&)";
constexpr const char* LOC_CREATE_DISCRETE_PTS =
    "VL_UTILITIES::createDiscretePts (const ChannelSpec&,                                RenderedCurve&)";
constexpr const char* LOC_CREATE_A_CLOSE_SHAPE = "VL_UTILITIES::createACloseShape ( )";

constexpr const char* MSG_NUM_PTS = "src_chan.num_pts out of range";
constexpr const char* MSG_EXP_NUM_PTS = "exp_src_chan.num_pts out of range";
constexpr const char* MSG_X_ORDER = "x should be in increasing order";

// In single precision 255 times this factor rounds to exactly 1, so a point at curve unit 255
// comes out at 1 and not just beside it.
constexpr float ONE_255TH = 0.003921569f;
constexpr float ONE_SIXTH = 0.16666667f;

// The outline's centre and scale while it is a loop.
constexpr float SHAPE_SCALE = 1000.0f;
constexpr float SHAPE_CENTRE = 500.0f;
// The corners of the scaled square lie about 707 from its centre, so a ray of this length ends
// outside the square in whatever direction it points.
constexpr float SHAPE_RAY = 1000.0f;

// Later code forms num_pts - 1 without a sign and indexes arrays of 16 with the count, so 0 would
// wrap round and 17 would read past the end.
bool countInRange(std::uint32_t n) { return n >= TONE_CURVE_MIN_POINTS && n <= TONE_CURVE_MAX_POINTS; }

// The checks of both renderings; reports at location and answers false.
bool checkChannel(const ToneCastChannelSpec& chan, const char* location) {
    ENGINE_ROUTINE;
    if (!countInRange(chan.num_pts)) {
        reportError(VLU_NUM_PTS_OUT_OF_RANGE, MSG_NUM_PTS, location);
        return false;
    }
    // Equal neighbours fail as well as falling ones: x of 0.2, 0.2 is refused. The comparison uses
    // the unscaled values, before any truncation.
    for (std::uint32_t i = 1; i < chan.num_pts; ++i) {
        if (!(chan.x[i] > chan.x[i - 1])) {  // NaN does not rise either
            reportError(VLU_X_NOT_INCREASING, MSG_X_ORDER, location);
            return false;
        }
    }
    return true;
}

// The channel's points in curve units: scaled by units, truncated toward zero
// when asked.
ChannelSpec toCurveUnits(const ToneCastChannelSpec& chan, float units, bool truncate) {
    ChannelSpec out;
    out.mode = chan.mode;
    out.num_pts = chan.num_pts;
    for (std::uint32_t i = 0; i < chan.num_pts; ++i) {
        out.x[i] = units * chan.x[i];
        out.y[i] = units * chan.y[i];
        if (truncate) {
            // For example 0.5 becomes 127.5 and then 127. The 256-step form needs whole numbers
            // here because its walk goes from one whole x to the next.
            out.x[i] = std::trunc(out.x[i]);
            out.y[i] = std::trunc(out.y[i]);
        }
    }
    return out;
}

// Drops the point without a report when the curve is full or its count is negative, so callers
// append without testing first. The limit may be lower than the array's size, which is how a slot
// is held back for a later point.
template <typename CURVE>
void append(CURVE& curve, float x, float y, std::int32_t limit) {
    if (curve.count < 0 || curve.count >= limit) return;
    curve.x[curve.count] = x;
    curve.y[curve.count] = y;
    ++curve.count;
}

// The smooth curve through the points, appended to curve. The 256-step form
// truncates the sampled y, walks each segment up to its end x and keeps room
// for the final point at 255 that handleToneCurve appends. The 1024-step form
// walks up to the truncated end x and keeps room for the last control point:
// a curve whose first x lies between 0 and 1 would otherwise come to 1025
// points, one more than the array holds. The walk never leaves the output's
// x range (0..255, 0..1023), which holds every whole x for points in range
// and keeps points far outside it from walking a practically endless way.
template <typename CURVE>
void appendSmoothCurve(const ChannelSpec& chan, CURVE& curve, bool steps256) {
    const std::uint32_t n = chan.num_pts;
    // The final control point may use the slot that the other points must leave free. In the
    // 256-step form a last x of 200 gives 255 here, since (255, last y) is still to come; a last x
    // of 255 gives all 256.
    const std::int32_t last_limit = !steps256 ? TONE_CURVE_ARRAY_STEPS : chan.x[n - 1] < 255.0f ? 255 : 256;
    const std::int32_t limit = steps256 ? last_limit : TONE_CURVE_ARRAY_STEPS - 1;
    const double top_x = steps256 ? 255.0 : TONE_CURVE_ARRAY_STEPS - 1;
    // Indexes past either end give the end point itself: -1 gives point 0 and n gives point n - 1.
    // The index is signed so that the -1 asked for by the first segment does not wrap.
    auto point = [&chan, n](std::int64_t i) {
        const auto k = static_cast<std::uint32_t>(std::clamp<std::int64_t>(i, 0, n - 1));
        return FLOAT_POINT(chan.x[k], chan.y[k]);
    };

    append(curve, chan.x[0], chan.y[0], limit);
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        const FLOAT_POINT p0 = point(i), p1 = point(i + 1);
        // These are the handles of a Catmull-Rom spline. The two handles beside a shared point lie
        // opposite each other at equal distance, so neighbouring segments meet without a corner.
        // With x at 0, 100 and 200 the second segment gets handles at 100 + 200 / 6 = 133.3 and
        // 200 - 100 / 6 = 183.3.
        const FLOAT_POINT c1 = p0 + (p1 - point(static_cast<std::int64_t>(i) - 1)) * ONE_SIXTH;
        const FLOAT_POINT c2 = p1 - (point(i + 2) - p0) * ONE_SIXTH;
        BEZIER_LINE segment;
        // The arguments are first handle, start, end, second handle, which is not their order
        // along the curve.
        segment.setPoints(c1, p0, p1, c2);

        const double walk_end = steps256 ? p1.x : std::trunc(p1.x);
        // The first whole x after the start: 10 gives 11, and 10.5 gives 11 too. The start point
        // itself is already in the curve, as the first point or as the end of the previous
        // segment.
        double m = std::max(0.0, static_cast<double>(std::trunc(p0.x + 1.0f)));
        for (; m < walk_end && m <= top_x; m += 1.0) {
            if (curve.count >= limit) continue;  // full: only the stopping x matters
            LINE_CROSSING crossings[3];
            std::int32_t found = 0;
            segment.viewYCrossings(static_cast<std::int32_t>(m), crossings, &found);
            // Where the segment folds back in x, or the crossing is not found, the sample is left
            // out. The x values can therefore skip a step, and an index into the curve is not
            // always its x.
            if (found != 1) continue;
            const float y = crossings[0].value;
            append(curve, static_cast<float>(m), steps256 ? std::trunc(y) : y, limit);
        }
        // The end point takes the x at which the walk stopped. From 0 to 100 the samples are 1 to
        // 99 and the end goes in at 100; in the 1024-step form an end at 300.7 goes in at 300.
        append(curve, static_cast<float>(m), p1.y, i + 2 == n ? last_limit : limit);
    }
}

}  // namespace

void VL_UTILITIES::createDiscretePts(const ChannelSpec& exp_src_chan, RenderedCurve& curve) {
    ENGINE_ROUTINE;
    // Only the count is tested here. Rising x is the caller's duty; handleToneCurve and
    // handleAllCurve test it before they call.
    if (!countInRange(exp_src_chan.num_pts)) {
        reportError(VLU_NUM_PTS_OUT_OF_RANGE, MSG_EXP_NUM_PTS, LOC_CREATE_DISCRETE_PTS);
        return;
    }
    appendSmoothCurve(exp_src_chan, curve, true);
}

void VL_UTILITIES::createDiscretePts(const ChannelSpec& exp_src_chan, RenderedCurveArr& curve) {
    ENGINE_ROUTINE;
    if (!countInRange(exp_src_chan.num_pts)) {
        reportError(VLU_NUM_PTS_OUT_OF_RANGE, MSG_EXP_NUM_PTS, LOC_CREATE_DISCRETE_PTS);
        return;
    }
    appendSmoothCurve(exp_src_chan, curve, false);
}

void VL_UTILITIES::handleToneCurve(ToneCastChannelSpec& src_chan, ToneCastCurve& curve) {
    ENGINE_ROUTINE;
    if (!checkChannel(src_chan, LOC_HANDLE_TONE_CURVE)) return;
    const ChannelSpec points = toCurveUnits(src_chan, 255.0f, true);
    const std::uint32_t n = points.num_pts;

    // The curve is built aside, so the caller's record stays as it was if createDiscretePts fails.
    RenderedCurve work;
    // The test sees the truncated x: 0.003 becomes 0.765 and then 0, so no extra point goes in
    // front.
    if (points.x[0] > 0.0f) append(work, 0.0f, points.y[0], TONE_CURVE_STEPS);
    // With two points the handles would lie on the line between them, so smoothing would change
    // nothing. This branch adds no samples between the control points: the result has 2 to 18
    // points, and the reader must join them.
    if (points.mode == 0 || n == 2) {
        for (std::uint32_t i = 0; i < n; ++i) append(work, points.x[i], points.y[i], TONE_CURVE_STEPS);
    } else {
        createDiscretePts(points, work);
        if (statusFailed()) return;
    }
    if (points.x[n - 1] < 255.0f) append(work, 255.0f, points.y[n - 1], TONE_CURVE_STEPS);

    curve.count = work.count;
    for (std::int32_t k = 0; k < work.count; ++k) {
        curve.x[k] = work.x[k] * ONE_255TH;
        curve.y[k] = work.y[k] * ONE_255TH;
    }
}

void VL_UTILITIES::handleAllCurve(ToneCastChannelSpec& src_chan, RenderedCurveArr& array) {
    ENGINE_ROUTINE;
    const std::int32_t wanted = array.count;
    // The wanted count must be read before it is reset below. 256 gives 255, 257 gives 500, 600
    // gives 750 and 1024 gives 1023.
    const float units = wanted <= 256 ? 255.0f : wanted <= 500 ? 500.0f : wanted <= 750 ? 750.0f : 1023.0f;
    if (!checkChannel(src_chan, LOC_HANDLE_ALL_CURVE)) return;
    const ChannelSpec points = toCurveUnits(src_chan, units, false);
    const std::uint32_t n = points.num_pts;

    array.count = 0;
    if (points.x[0] > 0.0f) append(array, 0.0f, points.y[0], TONE_CURVE_ARRAY_STEPS);
    if (points.mode == 0 || n == 2) {
        for (std::uint32_t i = 0; i < n; ++i) append(array, points.x[i], points.y[i], TONE_CURVE_ARRAY_STEPS);
    } else {
        createDiscretePts(points, array);
        if (statusFailed()) return;
    }
    // No point is added at x = 1, so a smooth curve whose last x is 0.8 ends, with R = 1023, at
    // 818 / 1023, just under 0.8.
    for (std::int32_t k = 0; k < array.count; ++k) {
        array.x[k] /= units;
        array.y[k] /= units;
    }
}

void VL_UTILITIES::createACloseShape(const ToneCastChannelSpec& shape, CloseShapeOutline& outline) {
    ENGINE_ROUTINE;
    // Set before anything can fail, so a count of 360 does not prove that the points were filled
    // in; the status tells that.
    outline.count = CLOSE_SHAPE_POINTS;

    FLOAT_POINT knots[CLOSE_SHAPE_KNOTS];
    for (int k = 0; k < CLOSE_SHAPE_KNOTS; ++k) knots[k] = FLOAT_POINT(shape.x[k], shape.y[k]) * SHAPE_SCALE;
    LOOP* loop = new (std::nothrow) LOOP(knots, CLOSE_SHAPE_KNOTS);
    if (!loop) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_A_CLOSE_SHAPE);
        return;
    }
    X_POINT_LIST* crossings = nullptr;
    // Every exit from here on must go through this, since it frees both the loop and the crossing
    // list; deleting a list that is still null does nothing.
    auto release = [&] {
        delete crossings;
        delete loop;
    };
    if (statusFailed()) return release();

    const FLOAT_POINT centre(SHAPE_CENTRE, SHAPE_CENTRE);
    for (int d = 0; d < CLOSE_SHAPE_POINTS; ++d) {
        const int entry = CLOSE_SHAPE_POINTS - 1 - d;
        if (d % 45 == 0) {
            // At 0 degrees k is 8 % 8 = 0, at 45 degrees 7 and at 315 degrees 1. That the given
            // points really lie on these rays is taken for granted, not tested.
            const int k = (CLOSE_SHAPE_KNOTS - d / 45) % CLOSE_SHAPE_KNOTS;
            outline.x[entry] = shape.x[k];
            outline.y[entry] = shape.y[k];
            continue;
        }
        const double angle = d * std::numbers::pi / 180.0;
        const FLOAT_POINT ray_end(static_cast<float>(SHAPE_CENTRE + SHAPE_RAY * std::cos(angle)),
                                  static_cast<float>(SHAPE_CENTRE + SHAPE_RAY * std::sin(angle)));
        loop->intersectionWithALine(centre, ray_end, &crossings);
        if (statusFailed()) return release();

        const X_POINT* farthest = nullptr;
        // Below any squared distance, so a crossing exactly at the centre still counts as found.
        double farthest_d2 = -1.0;
        LL_Member member = nullptr;
        Boolean found = FALSE;
        if (crossings) {
            for (crossings->viewFirst(&member, &found); found; crossings->viewNext(&member, &found)) {
                const auto* xpt = static_cast<const X_POINT*>(member);
                const double dx = static_cast<double>(xpt->coordinate.x) - centre.x;
                const double dy = static_cast<double>(xpt->coordinate.y) - centre.y;
                if (dx * dx + dy * dy > farthest_d2) {
                    farthest_d2 = dx * dx + dy * dy;
                    farthest = xpt;
                }
            }
        }
        if (farthest) {
            outline.x[entry] = farthest->coordinate.x * 0.001f;
            outline.y[entry] = farthest->coordinate.y * 0.001f;
        } else {
            // Entry + 1 was filled one degree earlier. It exists because degree 0 is a knot and
            // never comes here.
            outline.x[entry] = outline.x[entry + 1];
            outline.y[entry] = outline.y[entry + 1];
        }
    }
    // Done last, because until now this entry held point 0, which degree 1 may have copied. It now
    // holds the sample of degree 359.
    outline.x[CLOSE_SHAPE_POINTS - 1] = outline.x[0];
    outline.y[CLOSE_SHAPE_POINTS - 1] = outline.y[0];
    release();
}
