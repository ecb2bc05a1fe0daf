// BEZIER_CURVE: the geometry of one cubic Bezier segment, the curved element
// of a loop. Four control points P0 (start), P1 (start handle), P2 (end
// handle) and P3 (end); from them, cached, the power-basis coefficients, the
// box of the control points and the discrete points (points on the curve at
// equally spaced parameters, refined until the polyline through them lies
// within the tolerance of the curve).
//
// This holds what the loops need to cut a curve with a straight segment:
// definition, coefficients, discretisation and the segment intersection.
// Subdivision, trimming, reversal, scaling, flattening for display and curve
// against curve join it with the shape calculus.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/geometry/points.h"

// The tolerance every caller gives the discretisation.
inline constexpr float BEZIER_DISCRETE_TOLERANCE = 0.06f;
// Most refinement passes of the discretisation.
inline constexpr int BEZIER_MAX_REFINEMENTS = 30;
// Most discrete points of one curve (their count is a 16-bit value).
inline constexpr std::int32_t BEZIER_MAX_DISCRETE_PTS = 32767;

// Status of viewIntersectionWithLine: 1 when it found a crossing.
inline constexpr std::int16_t BEZIER_STATUS_NONE = 0;
inline constexpr std::int16_t BEZIER_STATUS_INTERSECTED = 1;

class BEZIER_CURVE {
public:
    // Control points all (0, 0); followed by define.
    BEZIER_CURVE() noexcept = default;
    ~BEZIER_CURVE();
    BEZIER_CURVE(const BEZIER_CURVE&) = delete;
    BEZIER_CURVE& operator=(const BEZIER_CURVE&) = delete;

    // Stores the four control points; the caches are not touched (used on
    // fresh curves).
    void define(const FLOAT_POINT& ctrl_pt_0, const FLOAT_POINT& ctrl_pt_1, const FLOAT_POINT& ctrl_pt_2,
                const FLOAT_POINT& ctrl_pt_3) noexcept;
    // P0..P3 into out.
    void viewControlPts(FLOAT_POINT out[4]) const noexcept;

    // (Re)computes the coefficients, x first: a, b, c, d of x, then of y, with
    // x(t) = a t^3 + b t^2 + c t + d.
    void getBez3curData() noexcept;
    // The point at t from the coefficients (computed first when absent).
    void viewPointFromBez3curData(float t, float out[2]) noexcept;

    // Box of the control points (min x, min y, max x, max y).
    void viewControlExtent(float out[4]) noexcept;

    // Rebuilds the discrete points: P0, the points at 1/4, 1/2, 3/4, P3, then
    // refinement passes (at most 30, and none that would pass 32767 points)
    // that insert every midpoint while some midpoint deviates by the tolerance
    // or more. Reports 1 at
    // "getDiscretePts ()" and leaves no discrete points when memory runs out.
    void getDiscretePts(float tolerance);
    // The number of discrete points, built with 0.06 when absent; 0 when the
    // build fails.
    std::int32_t viewNumDiscretePts();
    // The discrete points, built with 0.06 when absent; null when the build
    // fails.
    const FLOAT_POINT* viewDiscretePts();

    // Crossings of this curve with the segment from start to end, found on the
    // polyline through the discrete points: each crossing once (points within
    // 0.001 in x and y count as one), in curve order, with its parameter on the
    // curve and along the segment (0 at start, 1 at end). At most capacity
    // crossings are stored. status 1 when any was found, else 0.
    void viewIntersectionWithLine(const FLOAT_POINT& start, const FLOAT_POINT& end, std::int16_t* status,
                                  std::uint16_t* count, FLOAT_POINT* points, float* curve_params,
                                  float* segment_params, std::uint16_t capacity);

private:
    void _calControlBBox() noexcept;

    FLOAT_POINT control_[4];
    float coefficients_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    Boolean has_coefficients_ = FALSE;
    // min x, min y, max x, max y; a maximum below its minimum marks it not computed.
    float control_box_[4] = {0.0f, 0.0f, -1.0f, -1.0f};
    FLOAT_POINT* discrete_ = nullptr;  // owned, P0 first and P3 last
    std::int32_t num_discrete_ = 0;
};
