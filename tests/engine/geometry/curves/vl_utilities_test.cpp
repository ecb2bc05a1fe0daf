#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/geometry/curves/vl_utilities.h"
#include "support/engine_test.h"

namespace {

constexpr float ONE_255TH = 0.003921569f;

using XY = std::pair<float, float>;

ToneCastChannelSpec chan(std::int32_t mode, const std::vector<XY>& points) {
    ToneCastChannelSpec s;
    s.mode = mode;
    s.num_pts = static_cast<std::uint32_t>(points.size());
    for (std::size_t i = 0; i < points.size() && i < 16; ++i) {
        s.x[i] = points[i].first;
        s.y[i] = points[i].second;
    }
    return s;
}

template <typename CURVE>
std::vector<XY> points(const CURVE& c) {
    std::vector<XY> out;
    for (std::int32_t k = 0; k < c.count; ++k) out.emplace_back(c.x[k], c.y[k]);
    return out;
}

// Curve units of the 256-step form (the output times 255, back to whole numbers).
std::vector<XY> levels(const ToneCastCurve& c) {
    std::vector<XY> out;
    for (std::int32_t k = 0; k < c.count; ++k)
        out.emplace_back(std::round(c.x[k] / ONE_255TH), std::round(c.y[k] / ONE_255TH));
    return out;
}

class ToneCurveTest : public EngineTest {};

TEST_F(ToneCurveTest, BadSpecsReportAndWriteNothing) {
    const std::string tone_at = "VL_UTILITIES::handleToneCurve (ToneCastChannelSpec&, ToneCastCurve&)";
    const std::string all_at = "VL_UTILITIES::handleAllCurve (ToneCastChannelSpec&, RenderedCurveArr&)";
    std::vector<XY> seventeen;
    for (int i = 0; i < 17; ++i) seventeen.emplace_back(i / 16.0f, 0.5f);
    struct Case {
        ToneCastChannelSpec s;
        std::string want;  // after the location
    } cases[] = {
        {chan(1, seventeen), "-38002 src_chan.num_pts out of range"},
        {chan(1, {{0.5f, 0.5f}}), "-38002 src_chan.num_pts out of range"},
        {chan(0, {{0.2f, 0.1f}, {0.2f, 0.3f}}), "-38003 x should be in increasing order"},
        {chan(1, {{0.1f, 0.1f}, {0.5f, 0.3f}, {0.4f, 0.9f}}), "-38003 x should be in increasing order"},
        {chan(1, {{0.1f, 0.1f}, {NAN, 0.3f}, {0.9f, 0.9f}}), "-38003 x should be in increasing order"},
    };
    for (Case& c : cases) {
        ToneCastCurve curve;
        curve.count = -7;
        VL_UTILITIES::handleToneCurve(c.s, curve);
        EXPECT_EQ(pending(), c.want + " @ " + tone_at);
        clearError();
        EXPECT_EQ(curve.count, -7);

        RenderedCurveArr array;
        array.count = 600;
        VL_UTILITIES::handleAllCurve(c.s, array);
        EXPECT_EQ(pending(), c.want + " @ " + all_at);
        clearError();
        EXPECT_EQ(array.count, 600);
    }

    ChannelSpec one;
    one.num_pts = 1;
    RenderedCurve rendered;
    VL_UTILITIES::createDiscretePts(one, rendered);
    EXPECT_EQ(pending(), "-38002 exp_src_chan.num_pts out of range @ VL_UTILITIES::createDiscretePts "
                         "(const ChannelSpec&,                                RenderedCurve&)");
    clearError();
    EXPECT_EQ(rendered.count, 0);
}

TEST_F(ToneCurveTest, StraightAndTwoPointCurvesKeepTheirPoints) {
    for (std::int32_t mode : {0, 1}) {
        ToneCastChannelSpec s = chan(mode, {{0, 0}, {1, 1}});
        ToneCastCurve curve;
        VL_UTILITIES::handleToneCurve(s, curve);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(points(curve), (std::vector<XY>{{0, 0}, {255 * ONE_255TH, 255 * ONE_255TH}})) << mode;
    }
    // (0.5,0.2) (0.7,0.5) (0.9,0.8) are (127,51) (178,127) (229,204) in curve
    // units; the ends are extended to 0 and 255.
    ToneCastChannelSpec s = chan(0, {{0.5f, 0.2f}, {0.7f, 0.5f}, {0.9f, 0.8f}});
    ToneCastCurve curve;
    VL_UTILITIES::handleToneCurve(s, curve);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(levels(curve), (std::vector<XY>{{0, 51}, {127, 51}, {178, 127}, {229, 204}, {255, 204}}));
    EXPECT_EQ(curve.x[1], 127 * ONE_255TH);

    // The 1024-step form scales without truncating and adds no end point.
    RenderedCurveArr array;
    array.count = 600;
    VL_UTILITIES::handleAllCurve(s, array);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(array.count, 4);
    EXPECT_EQ(array.x[0], 0.0f);
    EXPECT_NEAR(array.x[1], 0.5f, 1e-6);
    EXPECT_NEAR(array.y[3], 0.8f, 1e-6);
}

TEST_F(ToneCurveTest, IdentityCurveGivesIdentityTable) {
    ToneCastChannelSpec s = chan(1, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
    ToneCastCurve curve;
    VL_UTILITIES::handleToneCurve(s, curve);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(curve.count, 256);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(curve.x[k], k * ONE_255TH) << k;
        EXPECT_EQ(curve.y[k], k * ONE_255TH) << k;
    }

    RenderedCurveArr array;
    array.count = 1024;
    VL_UTILITIES::handleAllCurve(s, array);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(array.count, 1024);
    for (int k = 0; k < 1024; ++k) {
        EXPECT_NEAR(array.x[k], k / 1023.0f, 1e-6) << k;
        // The middle knot (511.5, 511.5) is listed at the whole x where the
        // walk stops, 511.
        EXPECT_NEAR(array.y[k], array.x[k], k == 511 ? 0.5f / 1023 + 1e-6 : 1e-5) << k;
    }
}

// Knots at x 0, 1/3, 2/3, 1 with y 0, 0, 1, 1: the middle segment has its x
// handles at the thirds, so x runs linearly with t there, and
// y(t) = 3(1-t)^2 t (Y/6) + 3(1-t) t^2 (Y - Y/6) + t^3 Y with Y the top level.
// At t = 0.2 that is 0.152 Y, at t = 0.8 it is 0.848 Y.
TEST_F(ToneCurveTest, SmoothCurvePassesThroughItsKnotsAndKnownSamples) {
    ToneCastChannelSpec s = chan(1, {{0, 0}, {1 / 3.0f, 0}, {2 / 3.0f, 1}, {1, 1}});
    ToneCastCurve curve;
    VL_UTILITIES::handleToneCurve(s, curve);
    ASSERT_NO_FAILURE();
    const std::vector<XY> got = levels(curve);
    ASSERT_EQ(got.size(), 256u);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(got[k].first, k);  // one point per level
    EXPECT_EQ(got[0].second, 0);
    EXPECT_EQ(got[85].second, 0);
    EXPECT_EQ(got[170].second, 255);
    EXPECT_EQ(got[255].second, 255);
    EXPECT_EQ(got[102].second, 38);   // 38.76 truncated
    EXPECT_EQ(got[153].second, 216);  // 216.24 truncated

    // Wanted 600: units 0..750, knots at 250 and 500, nothing truncated.
    RenderedCurveArr array;
    array.count = 600;
    VL_UTILITIES::handleAllCurve(s, array);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(array.count, 751);
    for (int k = 0; k <= 750; ++k) ASSERT_NEAR(array.x[k] * 750, k, 1e-3) << k;
    EXPECT_NEAR(array.y[250], 0.0f, 1e-6);
    EXPECT_NEAR(array.y[500], 1.0f, 1e-6);
    EXPECT_NEAR(array.y[300], 0.152f, 1e-5);
    EXPECT_NEAR(array.y[450], 0.848f, 1e-5);
}

TEST_F(ToneCurveTest, MonotoneKnotsGiveMonotoneTables) {
    ToneCastChannelSpec s =
        chan(1, {{0.05f, 0.02f}, {0.25f, 0.1f}, {0.5f, 0.5f}, {0.75f, 0.9f}, {0.95f, 0.97f}});
    ToneCastCurve curve;
    VL_UTILITIES::handleToneCurve(s, curve);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(curve.count, 233);  // (0, 5), then levels 12..242, then (255, 247)
    for (int k = 1; k < curve.count; ++k) {
        EXPECT_GT(curve.x[k], curve.x[k - 1]) << k;
        EXPECT_GE(curve.y[k], curve.y[k - 1]) << k;
    }
    EXPECT_EQ(curve.x[1], 12 * ONE_255TH);
    EXPECT_EQ(curve.x[232], 255 * ONE_255TH);
    EXPECT_EQ(curve.y[232], 247 * ONE_255TH);

    for (std::int32_t wanted : {256, 500, 750, 1024}) {
        RenderedCurveArr array;
        array.count = wanted;
        VL_UTILITIES::handleAllCurve(s, array);
        ASSERT_NO_FAILURE();
        ASSERT_GT(array.count, 2);
        for (int k = 1; k < array.count; ++k) {
            EXPECT_GT(array.x[k], array.x[k - 1]) << wanted << " " << k;
            EXPECT_GE(array.y[k], array.y[k - 1]) << wanted << " " << k;
        }
        EXPECT_NEAR(array.x[array.count - 1], 0.95f, 1.0f / 750);
        EXPECT_NEAR(array.y[array.count - 1], 0.97f, 1e-6);
    }
}

TEST_F(ToneCurveTest, LongCurveIsCappedAt1024PointsAndKeepsItsLastKnot) {
    // First x between 0 and 1 curve unit: (0, y0), the first knot, every
    // level from 1 to 1022 and the last knot would be 1025 points.
    ToneCastChannelSpec s = chan(1, {{0.0005f, 0.25f}, {0.5f, 0.5f}, {1, 0.75f}});
    RenderedCurveArr array;
    array.x[1023] = array.y[1023] = -1.0f;
    array.count = 1024;
    VL_UTILITIES::handleAllCurve(s, array);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(array.count, 1024);
    EXPECT_EQ(array.x[0], 0.0f);
    EXPECT_EQ(array.y[0], 0.25f);
    EXPECT_FLOAT_EQ(array.x[1], 0.0005f);
    EXPECT_EQ(array.x[1023], 1.0f);
    EXPECT_EQ(array.y[1023], 0.75f);
    for (int k = 1; k < 1024; ++k) EXPECT_GT(array.x[k], array.x[k - 1]) << k;
}

TEST_F(ToneCurveTest, SmoothCurveIsAppendedAfterWhatTheOutputHolds) {
    ChannelSpec units;
    units.mode = 1;
    units.num_pts = 3;
    const float xs[] = {10, 20, 30}, ys[] = {40, 50, 60};
    for (int i = 0; i < 3; ++i) {
        units.x[i] = xs[i];
        units.y[i] = ys[i];
    }
    RenderedCurve rendered;
    rendered.count = 2;
    VL_UTILITIES::createDiscretePts(units, rendered);
    ASSERT_NO_FAILURE();
    // A straight line through the knots: y = x + 30 at every level 10..30.
    ASSERT_EQ(rendered.count, 2 + 21);
    EXPECT_EQ(rendered.x[0], 0.0f);  // untouched
    for (int k = 0; k <= 20; ++k) {
        EXPECT_EQ(rendered.x[2 + k], 10.0f + k);
        EXPECT_EQ(rendered.y[2 + k], 40.0f + k);
    }
}

TEST_F(ToneCurveTest, CurveFarOutsideTheUnitSquareStaysBounded) {
    // Stored curves come from files; coordinates far out of range must not
    // overrun the tables nor walk without end.
    ToneCastChannelSpec s = chan(1, {{-1e30f, 0}, {0.5f, 0.5f}, {1e30f, 1}});
    ToneCastCurve curve;
    VL_UTILITIES::handleToneCurve(s, curve);
    ASSERT_NO_FAILURE();
    EXPECT_LE(curve.count, 256);
    RenderedCurveArr array;
    array.count = 1024;
    VL_UTILITIES::handleAllCurve(s, array);
    ASSERT_NO_FAILURE();
    EXPECT_LE(array.count, 1024);
}

TEST_F(ToneCurveTest, CloseShapeFollowsARoundOctagon) {
    // Point k at (8 - k) * 45 degrees on a circle of radius 0.4 round (0.5, 0.5).
    constexpr double PI = 3.14159265358979323846;
    ToneCastChannelSpec s;
    s.mode = 1;
    s.num_pts = 8;
    for (int k = 0; k < 8; ++k) {
        const double a = ((8 - k) % 8) * 45.0 * PI / 180.0;
        s.x[k] = static_cast<float>(0.5 + 0.4 * std::cos(a));
        s.y[k] = static_cast<float>(0.5 + 0.4 * std::sin(a));
    }
    CloseShapeOutline outline;
    VL_UTILITIES::createACloseShape(s, outline);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(outline.count, 360);
    for (int d = 1; d < 360; ++d) {
        const int e = 359 - d;
        const double dx = outline.x[e] - 0.5, dy = outline.y[e] - 0.5;
        if (d % 45 == 0) {
            EXPECT_EQ(outline.x[e], s.x[(8 - d / 45) % 8]) << d;
            EXPECT_EQ(outline.y[e], s.y[(8 - d / 45) % 8]) << d;
        }
        EXPECT_NEAR(std::hypot(dx, dy), 0.4, 0.01) << d;               // on the round outline
        double angle = std::atan2(dy, dx) * 180.0 / PI;
        if (angle < 0) angle += 360.0;
        EXPECT_NEAR(angle, d, 0.01) << d;                                // on the ray of its degree
    }
    EXPECT_EQ(outline.x[359], outline.x[0]);  // begins and ends with the same point
    EXPECT_EQ(outline.y[359], outline.y[0]);
}

}  // namespace
