// The line spread: ramp indices across the baseline, degenerate and
// vertical baselines, transforms carried by the owned line, and the mask
// scaling against a per-pixel reference typed here.
#include <cmath>
#include <vector>

#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/spreads/line_spread.h"
#include "support/engine_test.h"

namespace {

// Checks how LINE_SPREAD turns a pixel into a ramp index and fades a mask with it. A spread is
// given a baseline, perhaps transformed, prepared with initForSpread, and then asked for single
// pixels through _computeCoeffsFor or for a whole box through applySpreadOnMask. The first two
// tests type out the expected indices, corners and angles. The last two work out a mask pixel by
// pixel and demand the same bytes from the box call, so they test agreement between the two paths,
// not fixed values.
class LineSpreadTest : public EngineTest {};

// _computeCoeffsFor leaves its result inside the spread and viewRampIndex reads it back, so the
// order matters, and initForSpread must have run before.
int indexAt(LINE_SPREAD& s, long x, long y) {
    s._computeCoeffsFor(x, y);
    return s.viewRampIndex();
}

TEST_F(LineSpreadTest, IndexFallsFromStartToEndLine) {
    struct CASE {
        FLOAT_POINT start, end;
        long x, y;
        // The index is 255 times the part of the baseline still ahead, cut to an integer: at 25 of
        // 100 it is 255 * 0.75 = 191.25, so 191. Pixels before the start line stay at 255 and
        // those past the end line at 0.
        int index;
    } cases[] = {
        {FLOAT_POINT(0, 0), FLOAT_POINT(100, 0), 25, 7, 191},
        {FLOAT_POINT(0, 0), FLOAT_POINT(100, 0), 50, 0, 127},
        {FLOAT_POINT(0, 0), FLOAT_POINT(100, 0), -10, 0, 255},
        {FLOAT_POINT(0, 0), FLOAT_POINT(100, 0), 130, 0, 0},
        {FLOAT_POINT(5, 5), FLOAT_POINT(5, 5), 5, 5, 255},
        {FLOAT_POINT(5, 5), FLOAT_POINT(5, 5), 4, 9, 255},
        {FLOAT_POINT(5, 5), FLOAT_POINT(5, 5), 6, 5, 0},
        {FLOAT_POINT(0, 0), FLOAT_POINT(0, 50), 17, 25, 127},
        {FLOAT_POINT(0, 0), FLOAT_POINT(0, 50), 0, -1, 255},
    };
    for (const CASE& c : cases) {
        LINE_SPREAD s(SPREAD::OPACITY_SOURCE);
        s.setBaseline(c.start, c.end);
        s.initForSpread(1);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(indexAt(s, c.x, c.y), c.index) << c.x << "," << c.y;
    }
    // Two equal points give no direction, so the end moves to (6, 5). That is why x = 5 gave 255
    // and x = 6 gave 0 in the cases above.
    LINE_SPREAD degenerate(SPREAD::OPACITY_SOURCE);
    degenerate.setBaseline(FLOAT_POINT(5, 5), FLOAT_POINT(5, 5));
    EXPECT_EQ(degenerate.viewLength(), 1.0f);
    EXPECT_EQ(degenerate.viewCorner(2).x, 6.0f) << "the end taken one pixel right";
    // A vertical baseline: the sine is exactly 0, the start line horizontal.
    LINE_SPREAD vertical(SPREAD::OPACITY_SOURCE);
    vertical.setBaseline(FLOAT_POINT(0, 0), FLOAT_POINT(0, 50));
    EXPECT_EQ(vertical.viewCorner(0).y, 0.0f);
    EXPECT_EQ(vertical.viewCorner(1).y, 0.0f);
    // Without a baseline every pixel takes the end value.
    LINE_SPREAD none(SPREAD::OPACITY_SOURCE);
    none.initForSpread(1);
    EXPECT_EQ(indexAt(none, -50, 3), 0);
}

TEST_F(LineSpreadTest, TransformsFollowTheLine) {
    LINE_SPREAD s(SPREAD::OPACITY_SOURCE);
    s.setBaseline(FLOAT_POINT(0, 50), FLOAT_POINT(100, 50));
    // A quarter turn about the line's own midpoint puts both ends on x = 50 and keeps the length
    // of 100. Which end lands on top is left open, hence the fabs below and the indices looked up
    // at a.y and b.y.
    s.rotate(1.5707964f, FLOAT_POINT(50, 50));
    ASSERT_NO_FAILURE();
    FLOAT_POINT a, b;
    s.viewLine()->viewVertexAt(0, a);
    s.viewLine()->viewVertexAt(1, b);
    EXPECT_NEAR(a.x, 50.0f, 1e-3);
    EXPECT_NEAR(b.x, 50.0f, 1e-3);
    EXPECT_NEAR(std::fabs(b.y - a.y), 100.0f, 1e-3);
    // The corners turned at once: the start line is now horizontal.
    EXPECT_NEAR(s.viewCorner(0).y, s.viewCorner(1).y, 1e-3);
    s.initForSpread(1);
    EXPECT_EQ(indexAt(s, 50, static_cast<long>(std::lround(a.y))), 255);
    EXPECT_EQ(indexAt(s, 50, static_cast<long>(std::lround(b.y))), 0);
    // A line pointing up the screen sheared by nothing gives pi / 2.
    LINE_SPREAD up(SPREAD::OPACITY_SOURCE);
    up.setBaseline(FLOAT_POINT(0, 50), FLOAT_POINT(0, 0));
    // Starts at a value no correct result has, so a shear that never writes the angle is noticed.
    float angle = -1.0f;
    up.shear(0.0f, 0.0f, FLOAT_POINT(0, 0), &angle);
    ASSERT_NO_FAILURE();
    EXPECT_NEAR(angle, 3.14159265f / 2.0f, 1e-5);
    // The move takes the line to x = 10, from y = 50 to y = 0, so y = 25 is its middle: 127.5, cut
    // to 127.
    up.moveBy(FLOAT_POINT(10, 0));
    up.initForSpread(1);
    EXPECT_EQ(indexAt(up, 10, 25), 127);
}

TEST_F(LineSpreadTest, MaskMatchesThePerPixelIndexForEveryStep) {
    LINE_SPREAD s(SPREAD::OPACITY_SOURCE);
    s.setOpacity(0.9f, 0.1f);
    s.setBaseline(FLOAT_POINT(3.5f, 7.25f), FLOAT_POINT(61.0f, 40.0f));
    s.initForSpread(1);
    const BBOX box(-5, -8, 70, 55);
    for (unsigned step : {1u, 2u, 3u}) {
        // The box includes both edges, so a span of 10 at step 3 gives (10 + 3) / 3 = 4 samples:
        // 0, 3, 6 and 9.
        const unsigned columns = (box.right - box.left + step) / step;
        const unsigned rows = (box.bottom - box.top + step) / step;
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(columns) * rows);
        // 37 is odd, so the pattern runs through all 256 byte values, 0 among them, before it
        // repeats.
        for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(i * 37 % 256);
        std::vector<std::uint8_t> expected = mask;
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned c = 0; c < columns; ++c) {
                std::uint8_t& m = expected[r * columns + c];
                if (m == 0) continue;
                s._computeCoeffsFor(box.left + static_cast<long>(c * step), box.top + static_cast<long>(r * step));
                m = static_cast<std::uint8_t>(s.viewRampEntry(s.viewRampIndex())[0] * m / 255);
            }
        }
        // The step is passed by address; the copy keeps the loop's own value for the message.
        unsigned st = step;
        s.applySpreadOnMask(0, mask.data(), box, &st);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(mask, expected) << "step " << step;
    }
}

// The row kernel against the per-pixel index, over baselines of every
// direction, far from the origin, degenerate, not a number or absent, rows
// of lengths that leave a tail after the four-pixel groups, and steps.
TEST_F(LineSpreadTest, RowKernelGivesEveryPixelItsOwnIndex) {
    const float nan = std::nanf("");
    // The far boxes only have sensible sizes when the four BBOX numbers are read as top, left,
    // right, bottom: the first then has 101 columns at step 1, which is 25 groups of four and a
    // tail of one. Near 30000000 neighbouring floats lie 2 apart, so a float cannot hold every
    // pixel's x there.
    struct CASE {
        bool baseline;
        FLOAT_POINT start, end;
        BBOX box;
    } cases[] = {
        {true, FLOAT_POINT(10, 10), FLOAT_POINT(50, 30), BBOX(-3, -7, 63, 44)},
        {true, FLOAT_POINT(0, 20), FLOAT_POINT(60, 20), BBOX(0, -2, 62, 40)},
        {true, FLOAT_POINT(30, 60), FLOAT_POINT(30, 0), BBOX(-1, 5, 41, 66)},
        {true, FLOAT_POINT(40, 5), FLOAT_POINT(2, 33), BBOX(-9, -4, 51, 38)},
        {true, FLOAT_POINT(7, 7), FLOAT_POINT(7, 7), BBOX(0, 0, 18, 14)},
        {true, FLOAT_POINT(1000003.5f, -2000001.0f), FLOAT_POINT(1000090.0f, -1999950.0f),
         BBOX(-2000010, 1000000, 1000100, -1999940)},
        {true, FLOAT_POINT(30000001.0f, 5), FLOAT_POINT(30000500.0f, 40), BBOX(0, 29999990, 30000520, 45)},
        {true, FLOAT_POINT(nan, 3), FLOAT_POINT(20, 9), BBOX(0, 0, 22, 10)},
        {false, FLOAT_POINT(0, 0), FLOAT_POINT(0, 0), BBOX(0, 0, 9, 5)},
    };
    for (const CASE& k : cases) {
        LINE_SPREAD s(SPREAD::OPACITY_SOURCE);
        s.setOpacity(0.85f, 0.05f);
        if (k.baseline) s.setBaseline(k.start, k.end);
        s.initForSpread(1);
        ASSERT_NO_FAILURE();
        for (unsigned step : {1u, 3u, 7u}) {
            // Widened to 64 bits before subtracting, so the sum with the unsigned step stays
            // signed and large coordinates cannot overflow.
            const unsigned columns = static_cast<unsigned>((std::int64_t{k.box.right} - k.box.left + step) / step);
            const unsigned rows = static_cast<unsigned>((std::int64_t{k.box.bottom} - k.box.top + step) / step);
            std::vector<std::uint8_t> mask(static_cast<std::size_t>(columns) * rows);
            for (std::size_t i = 0; i < mask.size(); ++i)
                mask[i] = i % 5 == 0 ? 255 : static_cast<std::uint8_t>(i * 53 % 256);
            std::vector<std::uint8_t> expected = mask;
            for (unsigned r = 0; r < rows; ++r) {
                for (unsigned c = 0; c < columns; ++c) {
                    std::uint8_t& m = expected[r * columns + c];
                    // This loop leaves the spread set to the last pixel, so the box call below
                    // must not depend on which pixel was asked before it.
                    const int index = indexAt(s, k.box.left + static_cast<long>(c * step),
                                              k.box.top + static_cast<long>(r * step));
                    m = static_cast<std::uint8_t>(s.viewRampEntry(index)[0] * m / 255);
                }
            }
            unsigned st = step;
            s.applySpreadOnMask(0, mask.data(), k.box, &st);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(mask, expected) << "baseline from " << k.start.x << "," << k.start.y << " step " << step;
        }
        // One preparation serves all three steps, so the release waits until the last of them.
        s.releaseSpread();
    }
}

}  // namespace
