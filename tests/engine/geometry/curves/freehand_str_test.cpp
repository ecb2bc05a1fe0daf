// The freehand stroke: samples from event scripts, the axis lock, clicks
// without movement, taking a sample back, the incremental rubber band,
// opacities in pressure mode, copies and the stored form.
#include <algorithm>
#include <memory>
#include <vector>

#include "support/delivered_points.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/base/point_path_iterator.h"
#include "support/object_round_trip.h"
#include "support/vertex_shape_test.h"

namespace {

// The session's stroke settings as a test sets them.
class STROKE_HOST : public XOR_GEOMETRY_HOST {
public:
    Boolean pressure = FALSE;
    Boolean continuous = FALSE;
    std::int32_t tool = 0;
    Boolean fail_redraw = FALSE;
    // A running maximum that nothing resets, so a reading covers the redraws since the host was
    // built and has to be taken before a finished stroke is redrawn whole.
    std::int32_t most_vertices_redrawn = 0;
    // The size is recorded before the failure check, so a refused redraw counts too. Shapes that
    // are not an ANALYTIC_SHAPE pass through uncounted.
    void redrawShape(RBAND_REND_LAYER* layer, GEOM_COMP* shape, Boolean recompute) override {
        if (auto* a = dynamic_cast<ANALYTIC_SHAPE*>(shape))
            most_vertices_redrawn = std::max(most_vertices_redrawn, a->viewNumVertices());
        // The refusal skips the base class and leaves 10000 as the reported code, which the
        // failing test then takes off again.
        if (fail_redraw) {
            reportError(10000, "stopped", "STROKE_HOST::redrawShape");
            return;
        }
        XOR_GEOMETRY_HOST::redrawShape(layer, shape, recompute);
    }
    Boolean isPressureMode() const override { return pressure; }
    Boolean isSamplingContinuous() const override { return continuous; }
    std::int32_t viewCurrentToolCode() const override { return tool; }
};

// Constructor data for a stroke that belongs to no object file, so that a test can build one
// directly.
ImplConstr strokeConstr() {
    return ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE, FREEHAND_STR::LINK_SIZE);
}

class FreehandStrTest : public VertexShapeTest {
protected:
    // The host goes in after the base set-up, so it replaces whatever host that left behind. It is
    // a member of the fixture and outlives the strokes a test body creates.
    void SetUp() override {
        VertexShapeTest::SetUp();
        geometryState().host = &stroke_host_;
    }

    // The stroke needs its layer before the first press, because the events redraw through it. The
    // caller owns the result.
    std::unique_ptr<FREEHAND_STR> fresh(Boolean closed) {
        auto s = std::make_unique<FREEHAND_STR>(closed, strokeConstr());
        s->setRbandRendLayer(layer());
        return s;
    }
    // The flag starts TRUE, so the check passes just when the handler itself writes FALSE: a press
    // must not end the construction.
    static void press(FREEHAND_STR& s, float x, float y, std::int16_t key = 0) {
        Boolean done = TRUE;
        auto e = at<DOWN_EVENT>(x, y, key);
        s.handleEvent(e, &done);
        EXPECT_FALSE(done);
    }
    static void drag(FREEHAND_STR& s, float x, float y, std::int16_t key = 0) {
        auto e = at<DRAG_EVENT>(x, y, key);
        s.handleEvent(e);
    }
    static void sample(FREEHAND_STR& s, float x, float y) {
        auto e = at<TYPE5_EVENT>(x, y);
        s.handleEvent(e);
    }
    // Here the flag starts FALSE. A TRUE result therefore comes from the handler, and a stroke
    // that ignores the event returns FALSE.
    static Boolean release(FREEHAND_STR& s, float x, float y) {
        Boolean done = FALSE;
        auto e = at<UP_EVENT>(x, y);
        s.handleEvent(e, &done);
        return done;
    }
    // A whole stroke: press, drags through the points, release, end.
    static void draw(FREEHAND_STR& s, const Pairs& path, std::int16_t key = 0) {
        // The path must hold at least one point. With a single point the loop does nothing and the
        // stroke is a plain click.
        press(s, path[0].first, path[0].second, key);
        for (std::size_t i = 1; i < path.size(); ++i) drag(s, path[i].first, path[i].second, key);
        // The release repeats the last point and carries no modifier key. It adds no vertex, even
        // when sampling is continuous: four path points give five vertices there, the fifth being
        // the doubled press.
        EXPECT_TRUE(release(s, path.back().first, path.back().second));
        s.endConstruction();
    }
    // A stroke without a list gives an empty vector. The length is the list's capacity, so the
    // tests also notice a list that is longer than the vertices.
    static std::vector<std::int16_t> opacitiesOf(FREEHAND_STR& s) {
        std::vector<std::int16_t> out;
        OPACITY_ARRAY* a = s.viewOpacities();
        if (!a) return out;
        for (std::int32_t i = 0; i < a->viewCapacity(); ++i) {
            std::int16_t v = 0;
            a->viewValue(&v, i);
            out.push_back(v);
        }
        return out;
    }

    STROKE_HOST stroke_host_;
};

TEST_F(FreehandStrTest, SamplesMustLieMoreThanOneUnitApart) {
    // Drags 0.5 apart are dropped until the pointer is more than one unit
    // from the last sample; 1.5 apart each is kept.
    auto s = fresh(FALSE);
    press(*s, 10, 10);
    EXPECT_TRUE(s->isDrawing());
    EXPECT_FALSE(s->isClosed()) << "open while drawn";
    // 0.5 from the press at 10, so too near. The box read next is still the empty default one.
    drag(*s, 10.5f, 10);
    FLOAT_BBOX box;
    s->viewBBox(box);
    EXPECT_EQ(box, FLOAT_BBOX()) << "nothing to redraw for a dropped event";
    drag(*s, 11, 10);  // exactly one unit: dropped
    // The distance counts from the last kept sample, not from the last event: 11.5 - 10 = 1.5 is
    // kept, although the dropped event at 11 was just 0.5 away.
    drag(*s, 11.5f, 10);
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{10, 10}, {11.5f, 10}})) << "the segment shows the newest pair";
    drag(*s, 13, 10);
    drag(*s, 14.5f, 10);
    // The press counts twice in an open stroke, then come 11.5, 13 and 14.5, which makes five.
    EXPECT_EQ(s->viewSampleCount(), 5);
    // This has to be read before the release and endConstruction, since the maximum would also
    // take in a redraw of the complete stroke.
    EXPECT_EQ(stroke_host_.most_vertices_redrawn, 2) << "each event redraws one segment";
    EXPECT_TRUE(release(*s, 14.5f, 10));
    EXPECT_FALSE(geometryState().construction_in_progress);
    s->endConstruction();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{10, 10}, {10, 10}, {11.5f, 10}, {13, 10}, {14.5f, 10}}))
        << "an open stroke starts with the press point twice";
    EXPECT_FALSE(s->isClosed());
    LONG_POINT src;
    s->viewSrcPoint(src);
    // The source point is the last sample in whole numbers: 14.5 comes out as 14.
    EXPECT_EQ(src.x, 14);
    EXPECT_EQ(src.y, 10);

    // Sampling continuously takes every event, also without movement.
    stroke_host_.continuous = TRUE;
    auto t = fresh(FALSE);
    draw(*t, {{0, 0}, {0.5f, 0}, {0.5f, 0}, {1, 0}});
    EXPECT_TRUE(sameVertices(verticesOf(*t), {{0, 0}, {0, 0}, {0.5f, 0}, {0.5f, 0}, {1, 0}}));
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandStrTest, ShiftLocksTheAxisOfTheFirstMovement) {
    struct CASE {
        const char* name;
        std::int32_t tool;
        std::int16_t key;
        Pairs path;
        Pairs want;
    };
    // The larger part of the first movement decides. In the first case (3, 1) moves further in x,
    // so y stays at 0 and (6, 5) becomes (6, 0). The last case has the same path and Shift, yet
    // tool code 153 leaves its points as they are.
    const CASE cases[] = {
        {"horizontal", 0, MODIFIER_SHIFT, {{0, 0}, {3, 1}, {6, 5}}, {{0, 0}, {0, 0}, {3, 0}, {6, 0}}},
        {"vertical", 0, MODIFIER_SHIFT, {{0, 0}, {1, 3}, {5, 6}}, {{0, 0}, {0, 0}, {0, 3}, {0, 6}}},
        {"no Shift", 0, 0, {{0, 0}, {3, 1}, {6, 5}}, {{0, 0}, {0, 0}, {3, 1}, {6, 5}}},
        {"lasso drags", 153, MODIFIER_SHIFT, {{0, 0}, {3, 1}, {6, 5}}, {{0, 0}, {0, 0}, {3, 1}, {6, 5}}},
    };
    for (const CASE& k : cases) {
        // The tool is read from the host while the events are handled, so it must be set before
        // the stroke is drawn.
        stroke_host_.tool = k.tool;
        auto s = fresh(FALSE);
        draw(*s, k.path, k.key);
        EXPECT_TRUE(sameVertices(verticesOf(*s), k.want)) << k.name;
    }

    // Releasing Shift frees the axis at the next event; pressing it again
    // locks afresh from the last sample.
    stroke_host_.tool = 0;
    auto s = fresh(FALSE);
    press(*s, 0, 0, MODIFIER_SHIFT);
    // A press with Shift holds both axes at the press point until a movement picks one. A value of
    // -1 means that the axis is free.
    EXPECT_EQ(s->viewAxisLockX(), 0.0f);
    EXPECT_EQ(s->viewAxisLockY(), 0.0f);
    // 4 in x against 1 in y frees x and keeps y at 0, so the sample becomes (4, 0).
    drag(*s, 4, 1, MODIFIER_SHIFT);
    EXPECT_EQ(s->viewAxisLockX(), -1.0f);
    drag(*s, 8, 9);
    EXPECT_EQ(s->viewAxisLockY(), -1.0f) << "free without Shift";
    drag(*s, 9, 20, MODIFIER_SHIFT);  // Shift again: no movement yet
    // From the last sample (8, 9) the pointer is 2 away in x and 21 in y, so x stays at 8 and the
    // sample becomes (8, 30). The event at (9, 20) left no vertex.
    drag(*s, 10, 30, MODIFIER_SHIFT);
    EXPECT_TRUE(release(*s, 10, 30));
    s->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{0, 0}, {0, 0}, {4, 0}, {8, 9}, {8, 30}}));
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandStrTest, ClicksWithoutMovementAndClosedStrokes) {
    auto open = fresh(FALSE);
    draw(*open, {{5, 6}});
    // The two equal vertices come from the doubled press of an open stroke, so even a click leaves
    // a segment.
    EXPECT_TRUE(sameVertices(verticesOf(*open), {{5, 6}, {5, 6}}));
    EXPECT_FALSE(open->isClosed());

    auto dot = fresh(TRUE);
    press(*dot, 5, 6);
    EXPECT_FALSE(dot->isClosed());
    EXPECT_TRUE(release(*dot, 5, 6));
    EXPECT_EQ(dot->viewVertices(), nullptr) << "a single point shows no segment";
    dot->endConstruction();
    // A closed stroke keeps its press once while it is drawn. Finishing it doubles a lone point,
    // so a closed click ends with two vertices as well.
    EXPECT_TRUE(sameVertices(verticesOf(*dot), {{5, 6}, {5, 6}}));
    EXPECT_TRUE(dot->isClosed());

    // A closed stroke shows its closing side at the release and gets every
    // sample as a vertex with its closed flag back.
    auto loop = fresh(TRUE);
    press(*loop, 0, 0);
    drag(*loop, 10, 0);
    drag(*loop, 10, 10);
    EXPECT_TRUE(release(*loop, 10, 10));
    // The segment at the release leads from the last sample (10, 10) back to the first (0, 0). The
    // full vertex list appears at endConstruction.
    EXPECT_TRUE(sameVertices(verticesOf(*loop), {{10, 10}, {0, 0}}));
    loop->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*loop), {{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_TRUE(loop->isClosed());

    // Two samples: the closing side runs from the first to the second.
    auto pair = fresh(TRUE);
    press(*pair, 0, 0);
    drag(*pair, 3, 4);
    EXPECT_TRUE(release(*pair, 3, 4));
    EXPECT_TRUE(sameVertices(verticesOf(*pair), {{0, 0}, {0, 0}}));

    // A new press discards the vertices of the finished stroke.
    press(*loop, 50, 50);
    EXPECT_TRUE(release(*loop, 50, 50));
    loop->endConstruction();
    EXPECT_TRUE(sameVertices(verticesOf(*loop), {{50, 50}, {50, 50}}));
    EXPECT_TRUE(loop->isClosed());

    // A second press before the stroke is finished keeps the closed flag
    // saved at the first.
    auto twice = fresh(TRUE);
    press(*twice, 0, 0);
    EXPECT_TRUE(release(*twice, 0, 0));
    // The stroke counts as open while it is drawn. If this press saved the flag again it would
    // save that temporary FALSE, and the stroke would end open. The samples do start afresh: (0,
    // 0) is absent from the result.
    press(*twice, 1, 1);
    drag(*twice, 6, 1);
    drag(*twice, 6, 6);
    EXPECT_TRUE(release(*twice, 6, 6));
    twice->endConstruction();
    EXPECT_TRUE(twice->isClosed());
    EXPECT_TRUE(sameVertices(verticesOf(*twice), {{1, 1}, {6, 1}, {6, 6}}));

    // endConstruction on a stroke that was never drawn keeps it as it is.
    const FLOAT_POINT pts[3] = {FLOAT_POINT(0, 0), FLOAT_POINT(4, 0), FLOAT_POINT(4, 4)};
    auto stored = fresh(TRUE);
    stored->setVertices(pts, 3, TRUE);
    // There are no samples to build vertices from, so the call must not replace the three stored
    // ones with an empty list.
    stored->endConstruction();
    EXPECT_EQ(stored->viewNumVertices(), 3);
    EXPECT_TRUE(stored->isClosed());
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandStrTest, TheNewestSampleCanBeTakenBack) {
    auto s = fresh(TRUE);
    press(*s, 0, 0);
    drag(*s, 5, 0);
    drag(*s, 10, 0);
    // Three and not four, because a closed stroke does not double its press.
    ASSERT_EQ(s->viewSampleCount(), 3);
    // Removes the sample at (10, 0) and moves the shown segment back by one pair. The release at
    // (10, 0) below does not bring it back.
    s->onConstructionHook1();
    EXPECT_EQ(s->viewSampleCount(), 2);
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{0, 0}, {5, 0}})) << "the segment shows the previous pair";
    EXPECT_TRUE(release(*s, 10, 0));
    // Finishes the stroke as endConstruction does: the remaining samples become the vertices and
    // the closed flag returns.
    s->onConstructionHook2();
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{0, 0}, {5, 0}}));
    EXPECT_TRUE(s->isClosed());
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandStrTest, TheRubberBandDeliversOnlyTheNewSamples) {
    auto s = fresh(FALSE);
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(16));
    Boolean connected = FALSE, complete = FALSE;
    // The same array serves each load. An empty result shows that a load replaces the earlier
    // points instead of adding to them.
    auto load = [&] {
        s->loadRubberBand(points.get(), &connected, &complete);
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const LONG_POINT& p : deliveredOf(*points).points) out.emplace_back(p.x, p.y);
        return out;
    };
    using Longs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // Delivered points are the samples times this scale, in whole numbers: 5.7 x 2 = 11.4 gives
    // 11.
    s->initForLoadRubberBand(2.0f);
    press(*s, 1, 1);
    drag(*s, 3, 1);
    drag(*s, 5.7f, 1);
    // The first load is one connected run that starts with the doubled press.
    EXPECT_EQ(load(), (Longs{{2, 2}, {2, 2}, {6, 2}, {11, 2}}));
    EXPECT_TRUE(complete);
    EXPECT_TRUE(connected);
    EXPECT_EQ(load(), Longs{}) << "nothing new";
    drag(*s, 8, 1);
    drag(*s, 8, 5);
    // Later loads give a start and an end for each new side. The first start repeats (11, 2),
    // where the previous load stopped, so no gap appears in the line.
    EXPECT_EQ(load(), (Longs{{11, 2}, {16, 2}, {16, 2}, {16, 10}})) << "pairs continuing the line";

    // The layer's restart flag starts from the first sample; a full array
    // resumes where it stopped.
    s->rband_restart = TRUE;
    // Six samples exist by now, counting the press twice. Four fill this array, and the other two
    // follow as two pairs, which is four points again.
    std::unique_ptr<POINT_ARRAY> small(POINT_ARRAY::create(4));
    s->loadRubberBand(small.get(), &connected, &complete);
    EXPECT_FALSE(complete);
    // The load clears the flag itself. If it stayed set, the next call would begin again at the
    // first sample and never get to the rest.
    EXPECT_FALSE(s->rband_restart);
    EXPECT_EQ(deliveredOf(*small).size(), 4u);
    s->loadRubberBand(small.get(), &connected, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(deliveredOf(*small).size(), 4u) << "the two remaining points as pairs";

    // After the release the whole stroke comes from its vertices.
    EXPECT_TRUE(release(*s, 8, 5));
    s->endConstruction();
    // The six vertices arrive as one run of single points, not as pairs.
    EXPECT_EQ(load().size(), 6u);
    s->setStrokeMode(TRUE);
    press(*s, 0, 0);
    EXPECT_FALSE(s->rband_shown) << "no rubber band in stroke mode";
    EXPECT_EQ(load(), Longs{});
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandStrTest, PressureModeKeepsAnOpacityPerVertex) {
    stroke_host_.pressure = TRUE;
    auto s = fresh(FALSE);
    press(*s, 0, 0);
    ASSERT_NE(s->viewOpacities(), nullptr);
    // Two entries after one press, because the doubled press point takes an opacity for each copy.
    EXPECT_EQ(s->viewOpacities()->viewCapacity(), 2) << "parallel to the segment";
    sample(*s, 0.5f, 0);  // dropped: no opacity either
    sample(*s, 1.5f, 0);
    sample(*s, 3, 0);
    EXPECT_TRUE(s->hasOpacityLists());
    std::int16_t* value = nullptr;
    // Index 3 is the last entry: the press twice, then the samples at 1.5 and 3.
    s->viewOpacityListAt(3, &value);
    ASSERT_NO_FAILURE();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 255);
    s->viewOpacityListAt(4, &value);
    // Taking the code also clears it, on which the checks for no failure further down depend.
    EXPECT_EQ(takeCode(), LL_ORDINAL_OUT_OF_BOUNDS);
    EXPECT_TRUE(release(*s, 3, 0));
    s->endConstruction();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(s->viewNumVertices(), 4);
    EXPECT_EQ(opacitiesOf(*s), (std::vector<std::int16_t>{255, 255, 255, 255}));
    EXPECT_TRUE(s->hasOpacityLists());

    // Drags alone (a mouse) leave no opacities.
    auto m = fresh(TRUE);
    draw(*m, {{0, 0}, {5, 0}, {5, 5}});
    // A press in pressure mode creates the list at once, so it has to be dropped again when no
    // sample event followed.
    EXPECT_EQ(m->viewOpacities(), nullptr);
    EXPECT_FALSE(m->hasOpacityLists());

    // A closed stroke closes its opacities with the points.
    auto c = fresh(TRUE);
    press(*c, 0, 0);
    sample(*c, 5, 0);
    sample(*c, 5, 5);
    EXPECT_TRUE(release(*c, 5, 5));
    c->endConstruction();
    EXPECT_EQ(c->viewNumVertices(), 3);
    // A closed stroke does not double its press, so three samples give three vertices and three
    // opacities.
    EXPECT_EQ(opacitiesOf(*c).size(), 3u);

    // Outside pressure mode nothing of this exists.
    stroke_host_.pressure = FALSE;
    auto plain = fresh(FALSE);
    press(*plain, 0, 0);
    EXPECT_EQ(plain->viewOpacities(), nullptr);
    // The event still adds its point outside pressure mode, which makes three vertices with the
    // doubled press; it just brings no opacity.
    sample(*plain, 4, 0);
    EXPECT_FALSE(plain->hasOpacityLists());
    EXPECT_TRUE(release(*plain, 4, 0));
    plain->endConstruction();
    EXPECT_EQ(plain->viewNumVertices(), 3);
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandStrTest, CopiesCarryTheOpacities) {
    stroke_host_.pressure = TRUE;
    auto s = fresh(FALSE);
    press(*s, 0, 0);
    sample(*s, 5, 0);
    EXPECT_TRUE(release(*s, 5, 0));
    s->endConstruction();
    stroke_host_.pressure = FALSE;  // copied whether pressure input is on or not
    GEOM_COMP* out = nullptr;
    s->duplicate(&out, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    // The caller owns the duplicate. The cast pointer below is a plain view of it and must not be
    // deleted.
    std::unique_ptr<GEOM_COMP> owned(out);
    auto* copy = dynamic_cast<FREEHAND_STR*>(out);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->viewClassId(), FREEHAND_STR::CLASS_ID);
    EXPECT_EQ(copy->viewKind(), 0);
    EXPECT_TRUE(copy->hasOpacityLists());
    ASSERT_NE(copy->viewOpacities(), nullptr);
    // The lists have to be separate objects with equal values, or a change to one stroke would
    // show in the other.
    EXPECT_NE(copy->viewOpacities(), s->viewOpacities());
    EXPECT_EQ(opacitiesOf(*copy), opacitiesOf(*s));
    EXPECT_EQ(verticesOf(*copy), verticesOf(*s));

    // A stroke without opacities leaves none in the target.
    auto plain = fresh(FALSE);
    draw(*plain, {{0, 0}, {9, 9}});
    // The target still holds the opacities of the first copy here, so this shows that copying
    // removes an old list as well as bringing a new one.
    plain->copyTo(copy);
    EXPECT_EQ(copy->viewOpacities(), nullptr);
    EXPECT_FALSE(copy->hasOpacityLists());
    EXPECT_EQ(verticesOf(*copy), verticesOf(*plain));
    EXPECT_NO_FAILURE();
}

TEST_F(FreehandStrTest, TheStrokeIsWalkedAsAPointPath) {
    auto s = fresh(FALSE);
    draw(*s, {{0, 0}, {10, 0}, {10, 10}});
    s->setPointPathBox(BBOX(-100, -100, 100, 100));
    std::unique_ptr<POINT_PATH_ITERATOR> it(s->createPointPathIterator(TRUE));
    ASSERT_NE(dynamic_cast<FREEHAND_PATH_ITERATOR*>(it.get()), nullptr);
    EXPECT_TRUE(it->isContinuousSpray());
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(8));
    DeliveredPoints all;
    // The array takes eight points, so the path needs several calls. The limit of 50 turns an
    // iterator that does not finish into a failed check instead of a hanging test.
    for (int calls = 0; !it->isDone() && calls < 50; ++calls) {
        EXPECT_EQ(it->next(points.get()), STATUS_OK);
        all.take(*points);
    }
    ASSERT_NO_FAILURE();
    // The stroke has just four vertices, so more than ten points means that the iterator fills in
    // the sides between them.
    ASSERT_GT(all.size(), 10u);
    EXPECT_EQ(all.points.front().x, 0);
    EXPECT_EQ(all.points.front().y, 0);
    EXPECT_EQ(all.points.back().x, 10);
    // The walk may stop one short of the end in y, so 9 is accepted as well as 10.
    EXPECT_GE(all.points.back().y, 9);
}

TEST_F(FreehandStrTest, AFailedRedrawEndsTheDrawing) {
    auto s = fresh(FALSE);
    draw(*s, {{0, 0}, {5, 0}});
    stroke_host_.fail_redraw = TRUE;
    // The failure must undo the start of the drawing: the global construction flag is cleared too,
    // so that later events find no half-begun stroke.
    press(*s, 9, 9);  // taking the old stroke away fails
    EXPECT_EQ(takeCode(), 10000);
    EXPECT_FALSE(s->isDrawing());
    EXPECT_FALSE(geometryState().construction_in_progress);
    drag(*s, 20, 20);
    EXPECT_FALSE(release(*s, 20, 20)) << "nothing is being drawn";
    stroke_host_.fail_redraw = FALSE;
    // The same object draws normally once redraws succeed again, so the failure leaves no lasting
    // state in it.
    draw(*s, {{1, 1}, {4, 5}});
    // Another shape being built elsewhere: events reach a stroke that is
    // not drawn and change nothing.
    geometryState().construction_in_progress = TRUE;
    drag(*s, 30, 30);
    sample(*s, 31, 31);
    // Starts TRUE, so the handler must write FALSE even for a stroke that ignores the event.
    Boolean done = TRUE;
    auto exit = at<EXIT_EVENT>(32, 32);
    s->handleEvent(exit, &done);
    EXPECT_FALSE(done);
    // The flag is global and was set by hand, so it has to be put back by hand too.
    geometryState().construction_in_progress = FALSE;
    EXPECT_TRUE(sameVertices(verticesOf(*s), {{1, 1}, {1, 1}, {4, 5}}));
    EXPECT_NO_FAILURE();
}

// This fixture does not derive from the one above, so the test installs its own host and builds
// its events without the helpers.
class FreehandStrFileTest : public ObjectRoundTripTest {};

TEST_F(FreehandStrFileTest, StrokeWithOpacitiesRoundTrip) {
    registerGeometryClasses();
    const FLOAT_POINT pts[3] = {FLOAT_POINT(1, 2), FLOAT_POINT(7.5f, 2), FLOAT_POINT(7.5f, 9.25f)};
    auto* stroke = new FREEHAND_STR(TRUE, strokeConstr());
    stroke->setVertices(pts, 3, TRUE);
    // Opacities as a pressure stroke leaves them, through a copy.
    auto* donor = new FREEHAND_STR(TRUE, strokeConstr());
    auto* plain = new FREEHAND_STR(FALSE, strokeConstr());
    plain->setVertices(pts, 2, FALSE);
    ASSERT_NO_FAILURE();
    {
        STROKE_HOST host;
        host.pressure = TRUE;
        // The host is local to this block. The previous one must be back before the block ends, or
        // the global state would point to a destroyed object.
        GEOMETRY_HOST* kept = geometryState().host;
        geometryState().host = &host;
        Boolean done = FALSE;
        DOWN_EVENT down;
        down.position = FLOAT_POINT(1, 2);
        donor->handleEvent(down, &done);
        // The first of these samples lies on the press point and is dropped, so the donor ends
        // with three opacities for (1, 2), (7.5, 2) and (7.5, 9.25), the same number as the
        // vertices of the target.
        for (const FLOAT_POINT& p : pts) {
            TYPE5_EVENT e;
            e.position = p;
            donor->handleEvent(e);
        }
        UP_EVENT up;
        donor->handleEvent(up, &done);
        donor->endConstruction();
        geometryState().host = kept;
    }
    ASSERT_NO_FAILURE();
    std::int16_t soft = 128;
    // A different value in the middle makes a lost, shifted or defaulted entry visible after
    // reading.
    donor->viewOpacities()->setValue(&soft, 1);
    donor->copyTo(stroke);
    // Setting the vertices again leaves the copied opacities in place, which the capacity check
    // below confirms.
    stroke->setVertices(pts, 3, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(stroke->viewOpacities()->viewCapacity(), 3);
    delete donor;

    // The body by hand: box, identity matrix, closed, one flag of opacities.
    const std::vector<std::uint8_t> body = storedBody(stroke);
    ASSERT_EQ(body.size(), 72u);
    StoredBytes want(72);
    // The box is stored as lowest y, lowest x, highest x, highest y: 2, 1, 7.5 and 9.25 for these
    // three points.
    want.f32(0, 2).f32(4, 1).f32(8, 7.5f).f32(12, 9.25f);
    // Nine floats start at 24. The ones on the diagonal lie 16 bytes apart, at 24, 40 and 56.
    want.f32(24, 1).f32(40, 1).f32(56, 1);
    want.i16(60, 1);  // closed, not in stroke mode
    want.i16(68, 1);  // has opacities, then bytes not used
    EXPECT_EQ(body, want.bytes());
    // The stroke without opacities has 0 at the same offset, so the flag follows the list and is
    // not a constant.
    EXPECT_EQ(storedBody(plain).at(68), 0);

    const std::vector<std::int32_t> ids = writeObjects("stroke.pof", {stroke, plain});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<FREEHAND_STR*>(object);
    ASSERT_NE(loaded, nullptr);
    // Storing the loaded stroke again must give the same 72 bytes, so no field of the body changes
    // in a round trip.
    EXPECT_EQ(storedBody(loaded), body);
    EXPECT_TRUE(loaded->isClosed());
    EXPECT_TRUE(loaded->hasOpacityLists());
    EXPECT_EQ(loaded->viewNumVertices(), 3);
    FLOAT_POINT p;
    loaded->viewVertexAt(2, p);
    EXPECT_EQ(p.x, 7.5f);
    EXPECT_EQ(p.y, 9.25f);
    OPACITY_ARRAY* opacities = loaded->viewOpacities();
    ASSERT_NE(opacities, nullptr);
    ASSERT_EQ(opacities->viewCapacity(), 3);
    std::int16_t v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) opacities->viewValue(&v[i], i);
    EXPECT_EQ(v[0], 255);
    EXPECT_EQ(v[1], 128);
    EXPECT_EQ(v[2], 255);

    file->viewObject(ids[1], &object);
    auto* loaded_plain = dynamic_cast<FREEHAND_STR*>(object);
    ASSERT_NE(loaded_plain, nullptr);
    EXPECT_EQ(loaded_plain->viewOpacities(), nullptr);
    EXPECT_FALSE(loaded_plain->isClosed());
    EXPECT_EQ(loaded_plain->viewNumVertices(), 2);
    EXPECT_NO_FAILURE();
}

}  // namespace
