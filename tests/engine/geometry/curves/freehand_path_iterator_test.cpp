// The dab walk of a freehand stroke: spacing in the brush's metric, the
// clip box, coincident vertices and continuous spray, pressures, closed
// strokes, resuming across small arrays, degenerate brushes and arrays, the
// stroke while it is drawn.
#include <cmath>
#include <memory>
#include <vector>

#include "support/delivered_points.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "support/vertex_shape_test.h"

namespace {

class PRESSURE_HOST : public XOR_GEOMETRY_HOST {
public:
    Boolean pressure = FALSE;
    Boolean isPressureMode() const override { return pressure; }
};

// What a whole walk delivered.
struct Dabs {
    DeliveredPoints points;
    std::vector<std::int16_t> pressures;
    int calls = 0;
    Boolean done = FALSE;
};

class FreehandPathIteratorTest : public VertexShapeTest {
protected:
    void SetUp() override {
        VertexShapeTest::SetUp();
        geometryState().host = &pressure_host_;
    }

    // A finished stroke through the points, walked inside a large box with a
    // round brush of length 10.
    std::unique_ptr<FREEHAND_STR> stroke(const Pairs& path, Boolean closed) {
        auto s = std::make_unique<FREEHAND_STR>(
            closed, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE, FREEHAND_STR::LINK_SIZE));
        setPath(*s, path, closed);
        s->setPointPathBox(BBOX(-1000, -1000, 1000, 1000));
        s->setBrushShape(10.0f, 1.0f, 0.0f);
        return s;
    }
    static void setPath(FREEHAND_STR& s, const Pairs& path, Boolean closed) {
        std::vector<FLOAT_POINT> points;
        for (const auto& [x, y] : path) points.emplace_back(x, y);
        s.setVertices(points.data(), static_cast<std::int32_t>(points.size()), closed);
    }
    // The same with one pen pressure per point: the stroke is drawn in
    // pressure mode with as many samples, then given the path and pressures.
    std::unique_ptr<FREEHAND_STR> pressedStroke(const Pairs& path, const std::vector<std::int16_t>& pressures,
                                                Boolean closed) {
        auto s = stroke({}, FALSE);
        pressure_host_.pressure = TRUE;
        Boolean done = FALSE;
        auto down = at<DOWN_EVENT>(500, 500);
        s->handleEvent(down, &done);  // two samples
        float x = 500.0f;
        for (std::size_t i = 2; i < pressures.size(); ++i) {
            x += 10.0f;
            auto e = at<TYPE5_EVENT>(x, 500);
            s->handleEvent(e);
        }
        auto still = at<TYPE5_EVENT>(x, 500);  // no sample: marks the stroke as carrying pressures
        s->handleEvent(still);
        auto up = at<UP_EVENT>(0, 0);
        s->handleEvent(up, &done);
        s->endConstruction();
        pressure_host_.pressure = FALSE;
        OPACITY_ARRAY* a = s->viewOpacities();
        EXPECT_TRUE(a && a->viewCapacity() == static_cast<std::int32_t>(pressures.size()));
        for (std::size_t i = 0; a && i < pressures.size(); ++i)
            a->setValue(&pressures[i], static_cast<std::int32_t>(i));
        setPath(*s, path, closed);
        return s;
    }

    // Walks the stroke to the end in portions of the given size (pressures
    // too when asked).
    static Dabs walk(FREEHAND_STR& s, std::int32_t portion, bool with_pressures, Boolean spray = FALSE) {
        Dabs out;
        std::unique_ptr<POINT_PATH_ITERATOR> it(s.createPointPathIterator(spray));
        std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(portion));
        auto pressures = std::make_unique<OPACITY_ARRAY>(portion, ImplConstr::detached(236, 16, 4));
        while (!it->isDone() && out.calls < 100000) {
            ++out.calls;
            const Status_Code code = with_pressures ? it->next(points.get(), pressures.get()) : it->next(points.get());
            if (code != STATUS_OK) break;
            out.points.take(*points);
            for (std::int32_t i = 0; with_pressures && i < pressures->viewFillCount(); ++i) {
                std::int16_t v = 0;
                pressures->viewValue(&v, i);
                out.pressures.push_back(v);
            }
            if (with_pressures) {
                EXPECT_EQ(pressures->viewFillCount(), points->viewPointCount());
            }
        }
        out.done = it->isDone();
        return out;
    }

    static std::vector<std::int32_t> xs(const Dabs& d) {
        std::vector<std::int32_t> out;
        for (const auto& p : d.points.points) out.push_back(p.x);
        return out;
    }
    static std::vector<std::int32_t> ys(const Dabs& d) {
        std::vector<std::int32_t> out;
        for (const auto& p : d.points.points) out.push_back(p.y);
        return out;
    }
    static std::vector<std::int32_t> range(std::int32_t from, std::int32_t to, std::int32_t step) {
        std::vector<std::int32_t> out;
        for (std::int32_t v = from; v <= to; v += step) out.push_back(v);
        return out;
    }
    static std::vector<std::int16_t> sequence(std::int16_t from, std::int16_t to) {
        std::vector<std::int16_t> out;
        for (std::int16_t v = from; v <= to; ++v) out.push_back(v);
        return out;
    }

    PRESSURE_HOST pressure_host_;
};

TEST_F(FreehandPathIteratorTest, ARoundBrushOfLengthTenPlacesDabsFiveApart) {
    auto s = stroke({{0.5f, 0.5f}, {100.5f, 0.5f}}, FALSE);
    std::unique_ptr<POINT_PATH_ITERATOR> it(s->createPointPathIterator(FALSE));
    ASSERT_NE(dynamic_cast<FREEHAND_PATH_ITERATOR*>(it.get()), nullptr);
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(100));
    EXPECT_EQ(it->next(points.get()), STATUS_OK);
    const DeliveredPoints d = deliveredOf(*points);
    EXPECT_TRUE(it->isDone());
    std::vector<std::int32_t> got_x;
    for (const auto& p : d.points) {
        got_x.push_back(p.x);
        EXPECT_EQ(p.y, 0);
    }
    EXPECT_EQ(got_x, range(0, 100, 5));
    EXPECT_EQ(d.flags, sequence(1, 21)) << "the leading words number the dabs from 1";
    LONG_POINT position;
    s->viewSrcPoint(position);
    EXPECT_EQ(position.x, 0) << "the current position is the last dab before the call's walk";
    EXPECT_EQ(position.flag, 1);

    // Done: a further call empties the array and delivers nothing.
    EXPECT_EQ(it->next(points.get()), STATUS_OK);
    EXPECT_EQ(points->viewPointCount(), 0);
    it->reset();
    EXPECT_TRUE(it->isDone()) << "an iterator walks its stroke once";
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, SpacingFollowsTheEllipticBrush) {
    // Length 20, proportion 0.5: half-sizes 10 along the major axis and 5
    // across it; the angle turns the major axis.
    struct Case {
        const char* name;
        float angle;
        bool vertical;
        std::int32_t spacing;
    };
    const Case cases[] = {
        {"major axis along the stroke", 0.0f, false, 10},
        {"minor axis along the stroke", 0.0f, true, 5},
        {"turned a quarter, horizontal stroke", 90.0f, false, 5},
        {"turned a quarter, vertical stroke", 90.0f, true, 10},
    };
    for (const Case& c : cases) {
        const Pairs path = c.vertical ? Pairs{{0.5f, 0.5f}, {0.5f, 100.5f}} : Pairs{{0.5f, 0.5f}, {100.5f, 0.5f}};
        auto s = stroke(path, FALSE);
        s->setBrushShape(20.0f, 0.5f, c.angle);
        const Dabs d = walk(*s, 1000, false);
        EXPECT_TRUE(d.done) << c.name;
        EXPECT_EQ(c.vertical ? ys(d) : xs(d), range(0, 100, c.spacing)) << c.name;
        EXPECT_EQ(c.vertical ? xs(d) : ys(d), std::vector<std::int32_t>(d.points.size(), 0)) << c.name;
    }
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, DegenerateBrushesGiveFiniteDabs) {
    // Axes of zero (or not a number) are taken as half a pixel: a finite
    // count of finite dabs, half a pixel apart along that axis.
    struct Case {
        const char* name;
        float length, proportion;
        std::size_t count;
    };
    const Case cases[] = {
        {"length 0", 0.0f, 1.0f, 201},
        {"length and proportion 0", 0.0f, 0.0f, 201},
        {"proportion 0 (the along axis stays 5)", 10.0f, 0.0f, 21},
        {"proportion not a number", 10.0f, std::nanf(""), 21},
    };
    for (const Case& c : cases) {
        auto s = stroke({{0.5f, 0.5f}, {100.5f, 0.5f}}, FALSE);
        s->setBrushShape(c.length, c.proportion, 0.0f);
        ASSERT_NO_FAILURE();
        const Dabs d = walk(*s, 64, false);
        EXPECT_TRUE(d.done) << c.name;
        EXPECT_EQ(d.points.size(), c.count) << c.name;
        for (const auto& p : d.points.points) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 100 && p.y == 0) << c.name << ": " << p.x << ", " << p.y;
        }
        if (!d.points.points.empty()) {
            EXPECT_EQ(d.points.points.back().x, 100) << c.name;
        }
    }

    // A stored stroke reaching absurdly far: no stepping out there, where a
    // half-pixel step no longer moves a float (it would stall for 2^31 steps).
    auto far = stroke({{0.5f, 0.5f}, {1e30f, 0.5f}, {0.5f, 3.5f}}, FALSE);
    far->setBrushShape(0.0f, 1.0f, 0.0f);
    const Dabs d = walk(*far, 64, false);
    EXPECT_TRUE(d.done);
    EXPECT_LE(d.points.size(), 4u);
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, DabsOutsideTheBoxAreCountedButNotStored) {
    auto s = stroke({{0.5f, 0.5f}, {100.5f, 0.5f}}, FALSE);
    s->setPointPathBox(BBOX(-5, 20, 60, 5));
    Dabs d = walk(*s, 4, false);
    EXPECT_TRUE(d.done);
    EXPECT_EQ(xs(d), range(20, 60, 5));
    EXPECT_EQ(d.points.flags, sequence(5, 13)) << "dabs 1 to 4 lay left of the box";

    // An empty box: nothing to deliver, and the walk ends.
    s->setPointPathBox(BBOX());
    d = walk(*s, 4, false);
    EXPECT_TRUE(d.done);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.points.size(), 0u);
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, CoincidentVerticesGiveOneDabAndSprayOneEverySixteenSteps) {
    const Pairs resting(48, {7.5f, 7.5f});
    struct Case {
        Boolean closed, spray;
        std::size_t count;
    };
    // 47 vertex steps open, 48 closed (back to vertex 0).
    const Case cases[] = {{FALSE, FALSE, 1}, {TRUE, FALSE, 1}, {FALSE, TRUE, 1 + 2}, {TRUE, TRUE, 1 + 3}};
    for (const Case& c : cases) {
        auto s = stroke(resting, c.closed);
        const Dabs d = walk(*s, 2, false, c.spray);
        EXPECT_TRUE(d.done);
        EXPECT_EQ(d.points.size(), c.count) << "closed " << int{c.closed} << " spray " << int{c.spray};
        for (const auto& p : d.points.points) EXPECT_TRUE(p.x == 7 && p.y == 7);
        EXPECT_EQ(d.points.flags, sequence(1, static_cast<std::int16_t>(c.count)));
    }
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, SprayAfterARestStillWalksTheNextSegment) {
    // The pen rests for 15 steps and then moves 100 pixels: the 16th step's
    // spray dab goes on the resting spot and the move is walked, with no gap.
    Pairs path(16, {0.5f, 0.5f});
    path.emplace_back(100.5f, 0.5f);
    auto s = stroke(path, FALSE);
    const Dabs d = walk(*s, 1000, false, TRUE);
    std::vector<std::int32_t> want = {0};
    for (std::int32_t x : range(0, 100, 5)) want.push_back(x);
    EXPECT_EQ(xs(d), want);
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, PressuresRiseInTruncatedSteps) {
    // Pressures 0 and 100 at the ends of a 90-pixel segment: the first dab on
    // the segment gets 100 x 5/90 truncated (5), each of the 17 steps after
    // it adds 95/17 = 5.59 and is truncated, so the walk ends at 90.
    auto s = pressedStroke({{0.5f, 0.5f}, {90.5f, 0.5f}}, {0, 100}, FALSE);
    const Dabs d = walk(*s, 1000, true);
    EXPECT_TRUE(d.done);
    EXPECT_EQ(xs(d), range(0, 90, 5));
    const std::vector<std::int32_t> pressures(d.pressures.begin(), d.pressures.end());
    EXPECT_EQ(pressures, range(0, 90, 5));

    // Falling pressures truncate toward zero as well, so they fall faster
    // than the step; they stop at the end's pressure instead of going below.
    s = pressedStroke({{0.5f, 0.5f}, {90.5f, 0.5f}}, {100, 0}, FALSE);
    const Dabs down = walk(*s, 1000, true);
    const std::vector<std::int16_t> falling = {100, 94, 88, 82, 76, 70, 64, 58, 52, 46,
                                               40,  34, 28, 22, 16, 10, 4,  0,  0};
    EXPECT_EQ(down.pressures, falling) << "100 x (1 - 5/90) = 94.4, then steps of -94/17 = -5.53";
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, ClosedStrokesWalkBackToTheFirstVertex) {
    // Three vertices, closed: three segments, the last along the diagonal
    // back to vertex 0. Open: the diagonal is not walked.
    const Pairs triangle = {{0.5f, 0.5f}, {50.5f, 0.5f}, {50.5f, 50.5f}};
    auto closed = stroke(triangle, TRUE);
    const Dabs c = walk(*closed, 5, false);
    auto open = stroke(triangle, FALSE);
    const Dabs o = walk(*open, 5, false);
    ASSERT_EQ(o.points.size(), 21u);
    EXPECT_EQ(o.points.points.back().x, 50);
    EXPECT_EQ(o.points.points.back().y, 50);
    ASSERT_GT(c.points.size(), o.points.size() + 10);
    for (std::size_t i = o.points.size(); i < c.points.size(); ++i) {
        const LONG_POINT& p = c.points.points[i];
        EXPECT_LE(std::abs(p.x - p.y), 1) << "dab " << i << " lies on the diagonal";
    }
    EXPECT_LE(c.points.points.back().x, 4) << "the last dab is within a half-size of vertex 0";

    // Two vertices, closed or not: the one segment.
    for (Boolean is_closed : {FALSE, TRUE}) {
        auto two = stroke({{0.5f, 0.5f}, {100.5f, 0.5f}}, is_closed);
        EXPECT_EQ(xs(walk(*two, 3, true)), std::vector<std::int32_t>{}) << "no pressures: nothing to walk";
        EXPECT_EQ(xs(walk(*two, 3, false)), range(0, 100, 5));
    }
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, PortionsOfAnySizeMakeUpOneRun) {
    // A stroke with turns, a sharp reversal, repeated vertices, a leg longer
    // than a half-size and legs shorter, in the brush's elliptic metric.
    const Pairs path = {{3.2f, 4.1f},   {40.7f, 9.3f},  {40.7f, 9.3f},  {41.5f, 10.0f}, {12.0f, 30.0f},
                        {12.0f, 30.0f}, {12.0f, 30.0f}, {60.0f, 75.5f}, {61.0f, 74.0f}, {-20.0f, 80.0f}};
    std::vector<std::int16_t> pressures;
    for (std::size_t i = 0; i < path.size(); ++i) pressures.push_back(static_cast<std::int16_t>(i * 37 % 200));
    for (Boolean closed : {FALSE, TRUE}) {
        for (Boolean spray : {FALSE, TRUE}) {
            auto s = pressedStroke(path, pressures, closed);
            s->setBrushShape(9.0f, 0.6f, 30.0f);
            s->setPointPathBox(BBOX(0, -10, 100, 78));  // some dabs fall outside
            for (bool with_pressures : {false, true}) {
                const Dabs whole = walk(*s, 5000, with_pressures, spray);
                ASSERT_EQ(whole.calls, 1);
                ASSERT_GT(whole.points.size(), 20u);
                for (std::int32_t portion : {1, 2, 3, 7}) {
                    const Dabs parts = walk(*s, portion, with_pressures, spray);
                    EXPECT_TRUE(parts.done);
                    EXPECT_EQ(parts.points.size(), whole.points.size());
                    EXPECT_EQ(xs(parts), xs(whole));
                    EXPECT_EQ(ys(parts), ys(whole));
                    EXPECT_EQ(parts.points.flags, whole.points.flags);
                    EXPECT_EQ(parts.pressures, whole.pressures);
                    EXPECT_GE(parts.calls, static_cast<int>(whole.points.size()) / portion);
                }
            }
        }
    }
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, ArraysWithoutRoomAreReported) {
    auto s = pressedStroke({{0.5f, 0.5f}, {100.5f, 0.5f}}, {10, 10}, FALSE);
    std::unique_ptr<POINT_PATH_ITERATOR> it(s->createPointPathIterator(FALSE));
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(8));
    OPACITY_ARRAY none(0, ImplConstr::detached(236, 16, 4));
    EXPECT_EQ(it->next(points.get(), &none), POINT_ARRAY_TOO_SHORT);
    clearError();
    EXPECT_FALSE(it->isDone());
    EXPECT_EQ(points->viewPointCount(), 0);

    // The plain form of the same iterator goes on from the first dab.
    EXPECT_EQ(it->next(points.get()), STATUS_OK);
    EXPECT_EQ(deliveredOf(*points).flags, sequence(1, 8));
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, AStrokeBeingDrawnIsWalkedThroughItsSamples) {
    auto s = stroke({}, FALSE);
    Boolean done = FALSE;
    auto down = at<DOWN_EVENT>(0.5f, 0.5f);
    s->handleEvent(down, &done);
    auto drag = at<DRAG_EVENT>(50.5f, 0.5f);
    s->handleEvent(drag);
    ASSERT_TRUE(s->isDrawing());
    ASSERT_EQ(s->viewWalkVertexCount(), 3);  // the press is taken twice
    const Dabs d = walk(*s, 4, false);
    EXPECT_TRUE(d.done);
    EXPECT_EQ(xs(d), range(0, 50, 5));
    LONG_POINT position;
    s->viewSrcPoint(position);
    EXPECT_EQ(position.x, 35) << "the last dab before the last call";
    EXPECT_EQ(position.flag, 8);

    // Another shape being drawn does not make this stroke's samples (it has
    // none once finished) the ones walked.
    auto up = at<UP_EVENT>(50.5f, 0.5f);
    s->handleEvent(up, &done);
    s->endConstruction();
    geometryState().construction_in_progress = TRUE;
    EXPECT_EQ(xs(walk(*s, 4, false)), range(0, 50, 5));
    geometryState().construction_in_progress = FALSE;
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandPathIteratorTest, TheSamplesOfAStrokeBeingDrawnWalkAsItsFinishedVertices) {
    // A long zigzag drawn in pressure mode, walked in small portions while it
    // is drawn (the samples are read in order) and again once finished.
    auto s = stroke({}, FALSE);
    s->setBrushShape(7.0f, 0.7f, 20.0f);
    pressure_host_.pressure = TRUE;
    Boolean done = FALSE;
    auto down = at<DOWN_EVENT>(3.5f, 2.5f);
    s->handleEvent(down, &done);
    for (int i = 1; i <= 300; ++i) {
        auto e = at<TYPE5_EVENT>(3.5f + 2.7f * static_cast<float>(i), 2.5f + static_cast<float>((i * 7) % 23));
        s->handleEvent(e);
    }
    ASSERT_TRUE(s->isDrawing());
    ASSERT_EQ(s->viewWalkVertexCount(), 302);
    ASSERT_EQ(s->viewWalkPressureCount(), 302);
    for (std::int32_t i = 0; i < 302; ++i) {
        std::int16_t* opacity = nullptr;
        s->viewOpacityListAt(static_cast<Ordinal>(i), &opacity);
        ASSERT_NE(opacity, nullptr);
        *opacity = static_cast<std::int16_t>(i * 13 % 300);
    }
    std::vector<Dabs> live;
    for (bool with_pressures : {false, true}) {
        for (Boolean spray : {FALSE, TRUE}) live.push_back(walk(*s, 3, with_pressures, spray));
    }
    auto up = at<UP_EVENT>(0, 0);
    s->handleEvent(up, &done);
    s->endConstruction();
    pressure_host_.pressure = FALSE;
    ASSERT_FALSE(s->isDrawing());
    ASSERT_EQ(s->viewNumVertices(), 302);
    std::size_t k = 0;
    for (bool with_pressures : {false, true}) {
        for (Boolean spray : {FALSE, TRUE}) {
            const Dabs finished = walk(*s, 1000, with_pressures, spray);
            const Dabs& drawn = live[k++];
            EXPECT_GT(finished.points.size(), 200u);
            EXPECT_EQ(xs(drawn), xs(finished));
            EXPECT_EQ(ys(drawn), ys(finished));
            EXPECT_EQ(drawn.points.flags, finished.points.flags);
            EXPECT_EQ(drawn.pressures, finished.pressures);
        }
    }
    EXPECT_NO_FAILURE();
}

}  // namespace
