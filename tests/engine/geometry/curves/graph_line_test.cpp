// Tone-curve lines: the points of a new line (the worked 129 x 129 box, a
// box wider than high), the evaluation in both modes against rules typed
// again (straight segments, the Catmull-Rom cubic), a disabled line, P_0's
// column, columns outside the points' span, duplicates that move alone,
// the colour word, the body and links through a real object file, and the
// outline for drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/graph_line.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

using u8 = std::uint8_t;

const BBOX CC_BOX(0, 0, 128, 128);

std::vector<FLOAT_POINT> pointsOf(const GRAPH_LINE& line) {
    std::vector<FLOAT_POINT> out;
    const FLOAT_POINT_ARRAY* array = line.viewPoints();
    if (!array) return out;
    for (std::int32_t i = 0; i < array->viewCount(); ++i) {
        FLOAT_POINT p;
        array->viewPointAt(i, p);
        out.push_back(p);
    }
    return out;
}

void setPoints(GRAPH_LINE& line, const std::vector<FLOAT_POINT>& points) {
    FLOAT_POINT_ARRAY* array = line.viewPoints();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->viewCount(), static_cast<std::int32_t>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) array->setPointAt(static_cast<std::int32_t>(i), points[i]);
}

float evaluated(const GRAPH_LINE& line, float x, Boolean* found_out = nullptr) {
    float y = -7.0f;
    Boolean found = FALSE;
    line.evaluate(x, y, found);
    if (found_out) *found_out = found;
    return y;
}

// The output for a crossing at height c of the box.
float outputAt(float c, const BBOX& box) {
    return 1.0f - (static_cast<float>(box.bottom) - c) / static_cast<float>(box.bottom - box.top);
}

// The straight rule typed again: the segment's height at column m.
float straightAt(const std::vector<FLOAT_POINT>& p, int m) {
    if (m <= p.front().x) return p.front().y;
    if (m >= p.back().x) return p.back().y;
    std::size_t i = 0;
    while (!(p[i].x < m && m <= p[i + 1].x)) ++i;
    const double t = (m - p[i].x) / (p[i + 1].x - p[i].x);
    return static_cast<float>(p[i].y + t * (p[i + 1].y - p[i].y));
}

// The Catmull-Rom rule typed again: the cubic between P_i and P_(i+1) with
// the outer points repeated at the ends, x(t) = m solved by bisection.
float curveAt(const std::vector<FLOAT_POINT>& p, int m) {
    if (m <= p.front().x) return p.front().y;
    if (m >= p.back().x) return p.back().y;
    const std::size_t n = p.size();
    std::size_t i = 0;
    while (!(p[i].x < m && m <= p[i + 1].x)) ++i;
    const FLOAT_POINT& p0 = p[i == 0 ? 0 : i - 1];
    const FLOAT_POINT& p1 = p[i];
    const FLOAT_POINT& p2 = p[i + 1];
    const FLOAT_POINT& p3 = p[i + 2 < n ? i + 2 : n - 1];
    const auto at = [](double a0, double a1, double a2, double a3, double t) {
        const double a = (a3 - a0) * 0.5 + (a1 - a2) * 1.5;
        const double b = a0 - 2.5 * a1 + 2 * a2 - 0.5 * a3;
        const double c = (a2 - a0) * 0.5;
        return ((a * t + b) * t + c) * t + a1;
    };
    double lo = 0, hi = 1;
    for (int k = 0; k < 60; ++k) {
        const double mid = (lo + hi) / 2;
        (at(p0.x, p1.x, p2.x, p3.x, mid) < m ? lo : hi) = mid;
    }
    return static_cast<float>(at(p0.y, p1.y, p2.y, p3.y, lo));
}

class GraphLineTest : public ObjectRoundTripTest {};

// A new line in Color Correction's box: 7 points from (0, 128) to (128, 0),
// enabled, straight, width 1, knots displayed; it maps 0 to 1 and 1 to 0 in
// both modes, and x to 1 - x (within the truncation of the column).
TEST_F(GraphLineTest, ANewLineInTheWorkedBox) {
    GRAPH_LINE line(CC_BOX, GRAPH_LINE_COLOR{1.0f, 0.0f, 0.0f}, 7, 1);
    ASSERT_NO_FAILURE();
    const std::vector<FLOAT_POINT> p = pointsOf(line);
    ASSERT_EQ(p.size(), 7u);
    const float xs[] = {0.0f, 21.33f, 42.67f, 64.0f, 85.33f, 106.67f, 128.0f};
    const float ys[] = {128, 107, 86, 64, 43, 22, 0};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(p[i].x, xs[i], 0.01f) << i;
        EXPECT_EQ(p[i].y, ys[i]) << i;
    }
    EXPECT_TRUE(line.isEnabled());
    EXPECT_EQ(line.viewCurveMode(), 0);
    EXPECT_EQ(line.viewWidth(), 1);
    EXPECT_TRUE(line.isDisplayed());
    EXPECT_EQ(line.viewBox(), CC_BOX);
    for (std::uint8_t mode : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(mode));
        line.setCurveMode(mode);
        Boolean found = FALSE;
        EXPECT_EQ(evaluated(line, 0.0f, &found), 1.0f);
        EXPECT_TRUE(found);
        EXPECT_EQ(evaluated(line, 1.0f, &found), 0.0f);
        EXPECT_TRUE(found);
        for (int v = 0; v < 256; v += 5) {
            const float x = static_cast<float>(v) / 255.0f;
            EXPECT_NEAR(evaluated(line, x), 1.0f - x, 0.02f) << v;
        }
    }
}

// A box wider than high places the points over its left min(w, h) columns;
// one higher than wide over its top rows' width likewise.
TEST_F(GraphLineTest, TheSmallerSideOfTheBoxSetsThePoints) {
    struct CASE {
        BBOX box;
        FLOAT_POINT first, last;
    } const CASES[] = {
        {BBOX(0, 0, 200, 100), FLOAT_POINT(0, 100), FLOAT_POINT(100, 0)},
        {BBOX(10, 20, 60, 210), FLOAT_POINT(20, 210), FLOAT_POINT(60, 170)},
    };
    for (const CASE& c : CASES) {
        GRAPH_LINE line(c.box, GRAPH_LINE_COLOR{}, 5, 1);
        const std::vector<FLOAT_POINT> p = pointsOf(line);
        ASSERT_EQ(p.size(), 5u);
        EXPECT_EQ(p.front().x, c.first.x);
        EXPECT_EQ(p.front().y, c.first.y);
        EXPECT_NEAR(p.back().x, c.last.x, 1e-4f);
        EXPECT_EQ(p.back().y, c.last.y);
    }
}

// Evaluation against the rules typed again, in both modes, with the column
// of x in the box; a disabled line passes every level; x = 0 meets P_0 at
// the box's left edge and answers its height; columns outside the span
// answer the nearest end point's height.
TEST_F(GraphLineTest, EvaluationFollowsTheTypedRules) {
    GRAPH_LINE line(CC_BOX, GRAPH_LINE_COLOR{}, 4, 1);
    const std::vector<FLOAT_POINT> bent = {FLOAT_POINT(0, 100), FLOAT_POINT(40, 20), FLOAT_POINT(90, 70),
                                           FLOAT_POINT(128, 10)};
    setPoints(line, bent);
    for (std::uint8_t mode : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(mode));
        line.setCurveMode(mode);
        for (int v = 0; v <= 255; ++v) {
            const float x = static_cast<float>(v) / 255.0f;
            const int m = static_cast<int>(128.0f * x);
            const float c = mode ? curveAt(bent, m) : straightAt(bent, m);
            Boolean found = FALSE;
            const float y = evaluated(line, x, &found);
            ASSERT_TRUE(found) << v;
            ASSERT_NEAR(y, std::clamp(outputAt(c, CC_BOX), 0.0f, 1.0f), 2e-3f) << v;
        }
        EXPECT_FLOAT_EQ(evaluated(line, 0.0f), outputAt(100, CC_BOX)) << "P_0's height";
    }
    // Outside the span (points from column 10 to 100).
    const std::vector<FLOAT_POINT> inner = {FLOAT_POINT(10, 30), FLOAT_POINT(50, 60), FLOAT_POINT(70, 60),
                                            FLOAT_POINT(100, 90)};
    setPoints(line, inner);
    for (std::uint8_t mode : {0, 1}) {
        line.setCurveMode(mode);
        EXPECT_FLOAT_EQ(evaluated(line, 0.0f), outputAt(30, CC_BOX));
        EXPECT_FLOAT_EQ(evaluated(line, 0.05f), outputAt(30, CC_BOX));
        EXPECT_FLOAT_EQ(evaluated(line, 0.9f), outputAt(90, CC_BOX));
        EXPECT_FLOAT_EQ(evaluated(line, 1.0f), outputAt(90, CC_BOX));
    }
    line.setEnabled(FALSE);
    for (float x : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f}) {
        Boolean found = FALSE;
        EXPECT_EQ(evaluated(line, x, &found), x);
        EXPECT_TRUE(found);
    }
}

// A duplicate has the points, mode, box, enabled flag and colour, not the
// width nor the display flag; its points move alone.
TEST_F(GraphLineTest, ADuplicatesPointsMoveAlone) {
    GRAPH_LINE line(CC_BOX, GRAPH_LINE_COLOR{0.0f, 1.0f, 0.0f}, 7, 3);
    line.setCurveMode(1);
    line.setDisplayed(FALSE);
    GRAPH_LINE* copy = nullptr;
    line.duplicate(&copy);
    ASSERT_NO_FAILURE();
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<GRAPH_LINE> owned(copy);
    EXPECT_NE(copy->viewPoints(), line.viewPoints());
    const std::vector<FLOAT_POINT> before = pointsOf(line);
    std::vector<FLOAT_POINT> copied = pointsOf(*copy);
    ASSERT_EQ(copied.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(copied[i].x, before[i].x);
        EXPECT_EQ(copied[i].y, before[i].y);
    }
    EXPECT_EQ(copy->viewCurveMode(), 1);
    EXPECT_EQ(copy->viewBox(), CC_BOX);
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(copy->viewColor(), 0x0000FF00u);
    EXPECT_EQ(copy->viewWidth(), 1);
    EXPECT_TRUE(copy->isDisplayed());
    copy->viewPoints()->setPointAt(3, FLOAT_POINT(64, 5));
    EXPECT_EQ(pointsOf(line)[3].y, 64.0f) << "the source line is unchanged";
    EXPECT_NE(evaluated(*copy, 0.5f), evaluated(line, 0.5f));
}

// The colour word: red x 255, green x 255, blue x 255, truncated, red in
// the low byte.
TEST_F(GraphLineTest, TheColourWord) {
    struct CASE {
        GRAPH_LINE_COLOR colour;
        std::uint32_t word;
    } const CASES[] = {{{1, 0, 0}, 0x000000FFu}, {{0, 1, 0}, 0x0000FF00u}, {{0, 0, 1}, 0x00FF0000u},
                       {{0.75f, 0.75f, 0.75f}, 0x00BFBFBFu}, {{0.5f, 0.1f, 0.999f}, 0x00FE197Fu}};
    for (const CASE& c : CASES) {
        GRAPH_LINE line(CC_BOX, c.colour, 2, 1);
        EXPECT_EQ(line.viewColor(), c.word);
    }
}

// The body at its offsets and the point array at link 1, through a real
// object file, byte for byte; the loaded line evaluates as the written one.
TEST_F(GraphLineTest, TheBodyAndLinksReadBack) {
    auto* line = new GRAPH_LINE(BBOX(2, 3, 131, 130), GRAPH_LINE_COLOR{0.0f, 0.0f, 1.0f}, 7, 1);
    line->setCurveMode(1);
    line->viewPoints()->setPointAt(2, FLOAT_POINT(45.5f, 77.25f));
    const std::vector<FLOAT_POINT> written = pointsOf(*line);
    std::vector<float> outputs;
    for (int v = 0; v < 256; v += 17) outputs.push_back(evaluated(*line, static_cast<float>(v) / 255.0f));
    const std::vector<std::int32_t> ids = writeObjects("line.q418", {line});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<GRAPH_LINE*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 43);
    EXPECT_EQ(loaded->viewBodyLength() + 4, 28);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 1);
    std::vector<u8> want = StoredBytes(24).i32(4, 2).i32(8, 3).i32(12, 131).i32(16, 130).i32(20, 0x00FF0000).bytes();
    want[0] = 1;  // enabled
    want[1] = 1;  // curve mode
    EXPECT_EQ(storedBody(loaded), want);
    ASSERT_NE(loaded->viewPoints(), nullptr);
    EXPECT_EQ(loaded->viewPoints()->viewClassId(), 22);
    const std::vector<FLOAT_POINT> read = pointsOf(*loaded);
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].x, written[i].x);
        EXPECT_EQ(read[i].y, written[i].y);
    }
    std::vector<float> again;
    for (int v = 0; v < 256; v += 17) again.push_back(evaluated(*loaded, static_cast<float>(v) / 255.0f));
    EXPECT_EQ(again, outputs);
    EXPECT_EQ(loaded->viewWidth(), 1);
    EXPECT_TRUE(loaded->isDisplayed());
}

// The outline for drawing: the straight shape hands the points; a disabled
// line or a hidden one hands nothing.
TEST_F(GraphLineTest, TheOutlineAndKnotsForDrawing) {
    GRAPH_LINE line(CC_BOX, GRAPH_LINE_COLOR{}, 7, 2);
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(64));
    ASSERT_NE(points, nullptr);
    line.prepareOutline();
    ASSERT_NO_FAILURE();
    std::int32_t width = 0;
    Boolean done = FALSE;
    line.loadOutline(points.get(), &width, &done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(width, 2);
    EXPECT_TRUE(done);
    EXPECT_EQ(points->viewPointCount(), 7);
    line.markOutlineDirty();
    line.prepareKnots();
    points->setPointCount(0);
    line.loadKnots(points.get(), &done);
    ASSERT_NO_FAILURE();
    EXPECT_GT(points->viewPointCount(), 0);
    line.setEnabled(FALSE);
    points->setPointCount(0);
    line.loadOutline(points.get(), &width, &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(points->viewPointCount(), 0) << "a disabled line draws no outline";
    line.setDisplayed(FALSE);
    line.loadKnots(points.get(), &done);
    EXPECT_EQ(points->viewPointCount(), 0) << "hidden knots";
    ASSERT_NO_FAILURE();
}

}  // namespace
