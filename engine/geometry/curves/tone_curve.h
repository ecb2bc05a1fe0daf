// Tone curves: the records in which the curve dialogs and the tone effects
// hand a curve of up to sixteen control points to the engine, and the dense
// point lists the engine renders from them (one point per whole step of the
// input axis), through which the effects build their lookup tables. The
// rendering itself is VL_UTILITIES's (engine/geometry/curves/vl_utilities.h).
#pragma once

#include <cstdint>

inline constexpr std::uint32_t TONE_CURVE_MIN_POINTS = 2;
inline constexpr std::uint32_t TONE_CURVE_MAX_POINTS = 16;
inline constexpr std::int32_t TONE_CURVE_STEPS = 256;        // the 256-step form
inline constexpr std::int32_t TONE_CURVE_ARRAY_STEPS = 1024;  // the 1024-step form
inline constexpr std::int32_t CLOSE_SHAPE_POINTS = 360;        // one per whole degree
inline constexpr std::int32_t CLOSE_SHAPE_KNOTS = 8;

// Failures of the curve rendering (the VL_UTILITIES block -38000).
inline constexpr std::int32_t VLU_NUM_PTS_OUT_OF_RANGE = -38002;
inline constexpr std::int32_t VLU_X_NOT_INCREASING = -38003;

// Control points in the unit square. mode 0 joins them by straight lines, any
// other value asks for the smooth curve. x rises strictly over the num_pts
// used points (2 to 16).
struct ToneCastChannelSpec {
    std::int32_t mode = 0;
    std::uint32_t num_pts = 0;
    float x[TONE_CURVE_MAX_POINTS] = {};
    float y[TONE_CURVE_MAX_POINTS] = {};
};

// The same, holding the points in curve units: 0 to 255 (whole numbers) for
// the 256-step form, 0 to R for the 1024-step form.
struct ChannelSpec {
    std::int32_t mode = 0;
    std::uint32_t num_pts = 0;
    float x[TONE_CURVE_MAX_POINTS] = {};
    float y[TONE_CURVE_MAX_POINTS] = {};
};

// A rendered 256-step curve, values in [0, 1].
struct ToneCastCurve {
    std::int32_t count = 0;
    float x[TONE_CURVE_STEPS] = {};
    float y[TONE_CURVE_STEPS] = {};
};

// The 256-step form's working curve, in curve units.
struct RenderedCurve {
    std::int32_t count = 0;
    float x[TONE_CURVE_STEPS] = {};
    float y[TONE_CURVE_STEPS] = {};
};

// A rendered curve of up to 1024 steps: count is the number of points wanted
// on entry and the number made on return; values in [0, 1] (in curve units
// while the smooth curve is appended).
struct RenderedCurveArr {
    std::int32_t count = 0;
    float x[TONE_CURVE_ARRAY_STEPS] = {};
    float y[TONE_CURVE_ARRAY_STEPS] = {};
};

// A closed outline sampled at every whole degree around the centre
// (0.5, 0.5); count is always 360 and the last point equals the first.
struct CloseShapeOutline {
    std::int32_t count = 0;
    float x[CLOSE_SHAPE_POINTS] = {};
    float y[CLOSE_SHAPE_POINTS] = {};
};
