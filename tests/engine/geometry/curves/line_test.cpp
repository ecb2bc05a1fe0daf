// The straight line: setEnds, the crossings with horizontal lines and other
// lines, the nearest point, the box class, the spaced and raster walks, and
// the array of lines.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/geometry/curves/line.h"
#include "engine/geometry/base/point_array.h"
#include "support/engine_test.h"

namespace {

// Pins the geometry of straight lines to results worked out by hand, with line() building a
// segment from two ends. The tests of the spaced and raster walks hand a walker a point array,
// then use drain() to read the points out as plain values and empty the array. A walk that runs
// out of room reports itself incomplete and goes on at the next call, so the same walker, and for
// spaced points the same sequence counter, must be passed until it completes. Many outputs start
// at odd values such as 99 or -9, which show whether a call wrote them.
class StrLineTest : public EngineTest {
protected:
    static STRLINE line(FLOAT_POINT a, FLOAT_POINT b) {
        STRLINE l;
        l.setEnds(a, b);
        return l;
    }
    struct Pt {
        std::int32_t x, y;
        std::int16_t flag;
        bool operator==(const Pt&) const = default;
    };
    // Reading does not remove points, so the count is set back to 0 at the end. The resumed walks
    // depend on that: an array that stayed full would leave the walker no room at its next call.
    static std::vector<Pt> drain(POINT_ARRAY& array) {
        std::vector<Pt> out;
        for (std::int32_t i = 0; i < array.viewPointCount(); ++i) {
            LONG_POINT p;
            array.viewPointAt(i, p);
            out.push_back({p.x, p.y, p.flag});
        }
        array.setPointCount(0);
        return out;
    }
    static std::vector<std::pair<int, int>> xy(const std::vector<Pt>& pts) {
        std::vector<std::pair<int, int>> out;
        for (const Pt& p : pts) out.emplace_back(p.x, p.y);
        return out;
    }
    // Far larger than the segments walked through it, so no expected point is lost to clipping.
    const BBOX wide{-1000, -1000, 1000, 1000};
};

TEST_F(StrLineTest, SetEndsClassifiesHorizontalBeforeVertical) {
    // A y extent of 0.005 counts as flat, and the intercept is the start's y rather than a fitted
    // value. The flat test comes first, so a segment short in both directions gets slope 0 and not
    // infinity.
    STRLINE flat = line({0, 0}, {10, 0.005f});
    EXPECT_EQ(flat.viewSlope(), 0.0f);
    EXPECT_EQ(flat.viewIntercept(), 0.0f);
    STRLINE dot = line({3, 4}, {3.001f, 4.001f});  // short both ways: horizontal
    EXPECT_EQ(dot.viewSlope(), 0.0f);
    EXPECT_EQ(dot.viewIntercept(), 4.0f);
    STRLINE upright = line({5, 0}, {5.005f, 10});
    EXPECT_TRUE(std::isinf(upright.viewSlope()) && upright.viewSlope() > 0);
    EXPECT_TRUE(std::isinf(upright.viewIntercept()));
    // Slope (5 - 1) / (3 - 1) = 2, then intercept 1 - 2 * 1 = -1.
    STRLINE slanted = line({1, 1}, {3, 5});
    EXPECT_EQ(slanted.viewSlope(), 2.0f);
    EXPECT_EQ(slanted.viewIntercept(), -1.0f);

    // The integer form keeps the leading words.
    LONG_POINT a(2, 3), b(7, 9);
    a.flag = 5;
    b.flag = 6;
    STRLINE from_ints;
    from_ints.setEnds(a, b);
    EXPECT_EQ(from_ints.viewStartPt().flag, 5);
    EXPECT_EQ(from_ints.viewEndPt().flag, 6);
    EXPECT_EQ(from_ints.viewEndX(), 7.0f);
}

TEST_F(StrLineTest, YAtAnIntegerX) {
    std::int32_t y = 99;
    line({0, 0}, {10, -27}).calYIntersect(1, &y);
    EXPECT_EQ(y, -2) << "-2.7 + 0.5 truncates toward zero";
    // 0.5 * 3 = 1.5, and 1.5 + 0.5 = 2.0 truncates to 2. For negative values the same steps do not
    // round to nearest: the case above turns -2.7 into -2.
    line({0, 0}, {10, 5}).calYIntersect(3, &y);
    EXPECT_EQ(y, 2);

    // A slope of 20, but an x extent that truncates to 0.
    STRLINE steep = line({0, 0}, {0.5f, 10});
    EXPECT_EQ(steep.viewSlope(), 20.0f);
    y = 99;
    steep.calYIntersect(0, &y);
    EXPECT_EQ(statusCode(), STRLINE_VERTICAL);
    EXPECT_STREQ(statusMessage(), "Vertical Line.");
    EXPECT_STREQ(statusLocation(), "STRLINE::calYIntersect( long x_coord, long *y_intersect_ptr )");
    // The refused call leaves the caller's value alone, so a caller has to look at the status and
    // not at y.
    EXPECT_EQ(y, 99);
    clearError();
}

TEST_F(StrLineTest, XAtAHorizontalLine) {
    struct Case {
        FLOAT_POINT a, b;
        float y;
        std::int32_t count;
        float x;
    } cases[] = {
        {{0, 0}, {10, 5}, 2.5f, 1, 5.0f},
        {{0, 0}, {10, 5}, 6.0f, 0, -1.0f},    // above the range: untouched
        {{0, 0}, {10, 5}, -0.1f, 0, -1.0f},   // below
        {{0, 5}, {10, 0}, 5.0f, 1, 0.0f},     // at an end
        {{2, 3}, {8, 3.00000005f}, 3.0f, 1, 2.0f},  // ys within the float epsilon: the start x
    };
    // The count is written in each case, also when it is 0, while x changes only on a crossing.
    // The starting values 7 and -1 make both visible. For the first case, y = 2.5 on a slope of
    // 0.5 gives x = 5.
    for (const Case& c : cases) {
        float x = -1.0f;
        std::int32_t count = 7;
        line(c.a, c.b).calXIntersect(c.y, &x, &count, 0);
        EXPECT_EQ(count, c.count) << c.y;
        EXPECT_FLOAT_EQ(x, c.x) << c.y;
    }
}

TEST_F(StrLineTest, IntersectionOfInfiniteLines) {
    struct Case {
        FLOAT_POINT a, b;
        LONG_POINT p, q;
        Boolean found;
        float x, y;
    } cases[] = {
        {{5, 0}, {5.005f, 10}, {0, 3}, {10, 3}, TRUE, 5, 3},      // vertical against horizontal
        {{0, 0}, {10, 10}, {4, -5}, {4, 50}, TRUE, 4, 4},         // the other vertical
        {{0, 0}, {10, 0.005f}, {0, 0}, {10, 0}, TRUE, 0, 0},      // parallels 0.005 apart: this start
        {{0, 0.5f}, {10, 0.5f}, {0, 0}, {10, 0}, FALSE, -9, -9},  // 0.5 apart: none
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, TRUE, 5, 5},         // a proper crossing
        {{2, 0}, {2, 9}, {2, 4}, {2, 7}, TRUE, 2, 0},             // both vertical at the same x
        {{2, 0}, {2, 9}, {3, 4}, {3, 7}, FALSE, -9, -9},
        {{0, 0}, {10, 10}, {6, 1}, {6, 1}, TRUE, 6, 1},           // a equal to b
    };
    for (const Case& c : cases) {
        FLOAT_POINT out(-9, -9);
        Boolean found = 2;
        // Both lines count as endless: in the last case (6, 1) is returned although it is not on y
        // = x, because two equal points give no direction. Where no crossing exists, found becomes
        // FALSE and the point keeps its -9s.
        line(c.a, c.b).viewIntersection(c.p, c.q, out, found);
        EXPECT_EQ(found, c.found) << c.p.x << "," << c.p.y;
        EXPECT_FLOAT_EQ(out.x, c.x) << c.p.x << "," << c.p.y;
        EXPECT_FLOAT_EQ(out.y, c.y) << c.p.x << "," << c.p.y;
    }
}

TEST_F(StrLineTest, NearestPointAndBoxClass) {
    FLOAT_POINT nearest;
    // The limit is inclusive: the point lies exactly 3 from the line and 3 is accepted.
    EXPECT_TRUE(line({0, 0}, {10, 0}).findNearestPoint({4, 3}, nearest, 3.0f));
    EXPECT_EQ(nearest.x, 4.0f);
    // (14, 3) lies beyond the end, so the nearest point is clamped to (10, 0). The distance is
    // sqrt(16 + 9) = 5, over the limit of 4.9, yet the nearest point is still written.
    EXPECT_FALSE(line({0, 0}, {10, 0}).findNearestPoint({14, 3}, nearest, 4.9f));
    EXPECT_EQ(nearest.x, 10.0f);
    EXPECT_TRUE(line({3, 4}, {3, 4}).findNearestPoint({3, 5}, nearest, 1.0f));
    EXPECT_EQ(nearest.x, 3.0f);
    EXPECT_EQ(nearest.y, 4.0f);

    const BBOX box(0, 0, 10, 10);
    struct Case {
        FLOAT_POINT a, b;
        std::int16_t code;
    } cases[] = {
        {{1, 1}, {9, 9}, STRLINE_INSIDE_BOX},
        {{10.9f, 5}, {1, 1}, STRLINE_INSIDE_BOX},  // 10.9 truncates to 10
        {{5, 5}, {20, 5}, STRLINE_PARTLY_IN_BOX},
        {{-5, 5}, {20, 5}, STRLINE_PARTLY_IN_BOX},
        {{9, -5}, {20, 4}, STRLINE_PARTLY_IN_BOX},  // passes by: the boxes overlap
        {{20, 0}, {30, 10}, STRLINE_OUTSIDE_BOX},
    };
    for (const Case& c : cases) {
        std::int16_t code = 0;
        // Partly inside means no more than overlapping boxes. The segment from (9, -5) to (20, 4)
        // reaches y = 0 only near x = 15.1, past the right edge at 10, and still gets that class,
        // so it does not prove a crossing.
        line(c.a, c.b).classifyInBox(box, &code);
        EXPECT_EQ(code, c.code) << c.a.x << "," << c.a.y;
    }
}

TEST_F(StrLineTest, SpacedPoints) {
    struct Case {
        FLOAT_POINT end;
        std::int32_t spacing;
        std::vector<std::pair<int, int>> want;
    } cases[] = {
        {{25, 0}, 10, {{10, 0}, {20, 0}, {25, 0}}},
        {{24, 0}, 10, {{10, 0}, {20, 0}}},
        {{7, 0}, 10, {{7, 0}}},
        {{5.7f, 0}, 1, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {{0.4f, 0.3f}, 1, {{0, 0}}},                      // shorter than a step: its end
        {{40, 0}, 3, {{3, 0}, {6, 0}, {9, 0}, {12, 0}, {15, 0}, {18, 0}, {21, 0}, {24, 0}, {27, 0}, {30, 0}, {33, 0},
                      {36, 0}, {39, 0}}},
    };
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(64));
    for (const Case& c : cases) {
        // A new walker for each case, since a walker carries its place from call to call.
        STRLINE walker;
        Boolean complete = FALSE;
        std::int16_t sequence = 0;
        // The start is not among the points. What remains after the last full step decides about
        // the end: 5 left of a spacing of 10 adds (25, 0), but 4 left adds nothing. At 5.7 with
        // spacing 1 the end truncates to (5, 0), and that point appears just once.
        walker.loadSpacedPoints({0, 0}, c.end, wide, c.spacing, array.get(), &complete, &sequence);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(complete);
        const auto got = drain(*array);
        EXPECT_EQ(xy(got), c.want) << c.end.x << " spacing " << c.spacing;
        // The flags number the points from the incoming sequence value, and the counter is left at
        // the next free number: three points give flags 0, 1, 2 and a counter of 3.
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].flag, static_cast<std::int16_t>(k));
        EXPECT_EQ(sequence, static_cast<std::int16_t>(got.size()));
    }

    // A segment whose box misses the clip box appends nothing and completes.
    STRLINE walker;
    Boolean complete = FALSE;
    std::int16_t sequence = 0;
    walker.loadSpacedPoints({0, 0}, {25, 0}, BBOX(100, 100, 200, 200), 10, array.get(), &complete, &sequence);
    EXPECT_TRUE(complete);
    EXPECT_EQ(array->viewPointCount(), 0);
    // Stepping ends where the segment leaves the box after being inside.
    walker.loadSpacedPoints({0, 0}, {100, 0}, BBOX(-5, 0, 35, 5), 10, array.get(), &complete, &sequence);
    // The step to x = 40 passes the right edge at 35. The walk reports itself complete there,
    // although the segment's end at 100 was not reached.
    EXPECT_TRUE(complete);
    EXPECT_EQ(xy(drain(*array)), (std::vector<std::pair<int, int>>{{10, 0}, {20, 0}, {30, 0}}));
}

TEST_F(StrLineTest, ResumedRunsEqualOneRun) {
    // Two segments of a stroke and a raster line, each through arrays of 1,
    // 2 and 3 points emptied between calls, against one roomy array.
    const FLOAT_POINT path[] = {{0, 0}, {47, 13}, {-20, 31.5f}};
    auto spaced = [&](std::int32_t room) {
        std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(room));
        STRLINE walker;
        // Set once, outside the segment loop, so the numbering has to run on across calls and from
        // the first segment into the second.
        std::int16_t sequence = 100;
        std::vector<Pt> all;
        for (int s = 0; s < 2; ++s) {
            Boolean complete = FALSE;
            do {
                walker.loadSpacedPoints(path[s], path[s + 1], wide, 4, array.get(), &complete, &sequence);
                const auto got = drain(*array);
                // The status test in the loop condition below keeps a failing walk, which might
                // never report completion, from looping forever.
                all.insert(all.end(), got.begin(), got.end());
            } while (!complete && !statusFailed());
        }
        return all;
    };
    auto raster = [&](std::int32_t room) {
        std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(room));
        STRLINE walker;
        std::vector<Pt> all;
        for (int s = 0; s < 2; ++s) {
            Boolean complete = FALSE;
            do {
                // The box ends at x = 40 and x = -10 while the path runs to 47 and -20, so pauses
                // for a full array meet clipping on both segments.
                walker.loadRasterPoints(path[s], path[s + 1], BBOX(-10, -10, 40, 40), array.get(), &complete);
                const auto got = drain(*array);
                all.insert(all.end(), got.begin(), got.end());
            } while (!complete && !statusFailed());
        }
        return all;
    };
    const auto spaced_whole = spaced(500), raster_whole = raster(500);
    // Two empty runs would compare equal, so this makes sure there is something to compare. The
    // path is about 118 long, which at a spacing of 4 gives nearly 30 points.
    ASSERT_GT(spaced_whole.size(), 15u);
    for (std::size_t k = 0; k < spaced_whole.size(); ++k)
        EXPECT_EQ(spaced_whole[k].flag, static_cast<std::int16_t>(100 + k)) << "consecutive sequence numbers";
    for (std::int32_t room : {1, 2, 3}) {
        EXPECT_EQ(spaced(room), spaced_whole) << room;
        EXPECT_EQ(raster(room), raster_whole) << room;
    }
    ASSERT_NO_FAILURE();
}

TEST_F(StrLineTest, RasterPoints) {
    struct Case {
        FLOAT_POINT a, b;
        std::vector<std::pair<int, int>> want;
    } cases[] = {
        {{0, 0}, {4, 2}, {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}}},
        {{0, 0}, {4, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {{0, 0}, {-1, -3}, {{0, 0}, {-1, -1}, {-1, -2}, {-1, -3}}},
        {{2.9f, 2.9f}, {2.1f, 2.1f}, {{2, 3}}},  // the decision moves even a single point
    };
    std::unique_ptr<POINT_ARRAY> array(POINT_ARRAY::create(16));
    for (const Case& c : cases) {
        STRLINE walker;
        Boolean complete = FALSE;
        // Unlike the spaced walk, this one includes the start: (0, 0) to (4, 0) gives five points.
        // It steps along the longer axis, so (0, 0) to (-1, -3) yields four points, one for each
        // y.
        walker.loadRasterPoints(c.a, c.b, wide, array.get(), &complete);
        EXPECT_TRUE(complete);
        const auto got = drain(*array);
        EXPECT_EQ(xy(got), c.want) << c.b.x << "," << c.b.y;
        for (const Pt& p : got) EXPECT_EQ(p.flag, 0);
    }
    // Only the points inside a partly covering clip box.
    STRLINE walker;
    Boolean complete = FALSE;
    walker.loadRasterPoints({0, 0}, {4, 0}, BBOX(-1, 2, 9, 1), array.get(), &complete);
    // The box arguments run min y, min x, max x, max y. This box therefore covers x from 2 to 9
    // and y from -1 to 1, which drops x = 0 and x = 1.
    EXPECT_EQ(xy(drain(*array)), (std::vector<std::pair<int, int>>{{2, 0}, {3, 0}, {4, 0}}));
}

TEST_F(StrLineTest, CopyAssignmentAndLineQueries) {
    STRLINE a = line({0, 0}, {10, 5});
    STRLINE b = line({1, 8}, {3, 2});
    b = a;
    EXPECT_EQ(b.viewEndX(), 10.0f);
    // b was built with slope (2 - 8) / (3 - 1) = -3 and intercept 8 + 3 = 11. After the assignment
    // it has the ends of a but still these two values, so they no longer describe its ends.
    EXPECT_EQ(b.viewSlope(), -3.0f) << "assignment leaves slope and intercept";
    EXPECT_EQ(b.viewIntercept(), 11.0f);
    const STRLINE c(a);
    EXPECT_EQ(c.viewSlope(), 0.5f) << "a copy takes everything";

    const STRLINE d = line({3.5f, -2.5f}, {-1.5f, 7.25f});
    EXPECT_EQ(d.viewMinX(), -1.5f);
    EXPECT_EQ(d.viewMaxX(), 3.5f);
    EXPECT_EQ(d.viewMinY(), -2.5f);
    EXPECT_EQ(d.viewMaxY(), 7.25f);
    // The integer forms truncate toward zero, so -1.5 becomes -1 and not -2. An integer range can
    // thus be narrower than the float one.
    EXPECT_EQ(d.viewLongMinX(), -1);
    EXPECT_EQ(d.viewLongMaxX(), 3);
    EXPECT_EQ(d.viewLongMinY(), -2);
    EXPECT_EQ(d.viewLongMaxY(), 7);
    EXPECT_EQ(d.viewDeltaY(), 9.75f);
    EXPECT_EQ(d.viewLongDeltaY(), 9);
    EXPECT_EQ(d.viewLineType(), LINE_KIND_STRLINE);
    BBOX ibox;
    d.viewBBox(ibox);
    EXPECT_EQ(ibox, BBOX(-2, -1, 3, 7));
    float y = 42;
    Boolean found = TRUE;
    d.viewPrevY(&y, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(y, 42);
}

TEST_F(StrLineTest, ArrayChecksIndexAndSortsWholeValues) {
    STRLINE_ARRAY lines(3);
    ASSERT_EQ(lines.viewCount(), 3);
    const FLOAT_POINT ends[3][2] = {{{0, 9}, {5, 12}}, {{0, 2}, {4, 20}}, {{0, 2}, {4, 6}}};
    for (std::int32_t i = 0; i < 3; ++i) {
        // The pointer leads into the array itself: the ends set through it are what the sort below
        // works on.
        STRLINE* l = nullptr;
        lines.viewStrLine(i, &l);
        l->setEnds(ends[i][0], ends[i][1]);
    }
    // Orders by smallest y, then by largest y. The ranges 9 to 12, 2 to 20 and 2 to 6 come out as
    // 2 to 6, 2 to 20, 9 to 12, with slopes 1, 4.5 and 0.6. Plain assignment leaves the slope
    // behind, so the sort has to move lines in a way that takes it along.
    lines.sort([](const STRLINE& a, const STRLINE& b) {
        return a.viewLongMinY() != b.viewLongMinY() ? a.viewLongMinY() < b.viewLongMinY()
                                                    : a.viewLongMaxY() < b.viewLongMaxY();
    });
    const float slopes[3] = {1.0f, 4.5f, 0.6f};
    const float max_y[3] = {6, 20, 12};
    for (std::int32_t i = 0; i < 3; ++i) {
        STRLINE* l = nullptr;
        lines.viewStrLine(i, &l);
        EXPECT_EQ(l->viewMaxY(), max_y[i]);
        EXPECT_EQ(l->viewSlope(), slopes[i]) << "slope travels with its line";
    }
    // A pointer that is not null shows that the failed lookup writes null. Index 3 is the first
    // one past the end.
    STRLINE* l = reinterpret_cast<STRLINE*>(1);
    lines.viewStrLine(3, &l);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(takeCode(), LL_ORDINAL_OUT_OF_BOUNDS);
}

}  // namespace
