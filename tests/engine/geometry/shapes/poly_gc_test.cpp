// The composite shape: stored bytes and old files, the glyph range and its
// highlight, the transform family on a range, the quadrilateral fit, element
// data, picks, comparisons and copies.
#include "engine/geometry/shapes/poly_gc.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/foundation/objects/pers_object_table.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/geometry/base/transform_object.h"
#include "support/object_round_trip.h"
#include "support/poly_gc_test.h"
#include "support/test_host.h"

namespace {

// A plain composite of n squares of size 10, 20 apart along x.
std::unique_ptr<POLY_GC> rowOfSquares(int n) {
    std::unique_ptr<POLY_GC> composite(POLY_GC::create("test"));
    for (int i = 0; i < n; ++i) {
        // Square i spans x from 20i to 20i + 10 and y from 0 to 10, so three squares end at x = 50
        // and six at x = 110. The gaps of 10 between neighbours let a test point fall in no member
        // at all.
        GEOM_COMP* s = square(20.0f * static_cast<float>(i), 0.0f, 10.0f);
        composite->addShape(&s);
    }
    return composite;
}

// Fixture for composites that are drawn on a rubber-band layer. Range, highlight and pick work
// through state outside the composite, so each test starts with that state reset and a host of its
// own, whose flags and counters the tests set and read.
class PolyGcTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        geometryState().reset();
        // The host goes in after the reset, so the state a test starts from is the fresh one plus
        // this host.
        geometryState().host = &host_;
        // The last pick lives outside the composite and would carry over into the next test. The
        // value -1 means that there is none, and mode 1 picks depend on that.
        polyGcLastPick() = -1;
    }
    void TearDown() override {
        // The host is a member of this fixture and dies with it, so the shared state must let go
        // of its address first.
        geometryState().host = nullptr;
        geometryState().reset();
        EngineTest::TearDown();
    }
    // A non-null address that stands for a layer. There is no RBAND_REND_LAYER behind it, only an
    // int, so it serves for being set and tested but must not be read through.
    RBAND_REND_LAYER* layer() { return reinterpret_cast<RBAND_REND_LAYER*>(&layer_token_); }

    COMPOSITE_HOST host_;
    int layer_token_ = 0;
};

}  // namespace

TEST_F(PolyGcTest, AFreshCompositeHasNothingAndNoRange) {
    std::unique_ptr<POLY_GC> composite(POLY_GC::create("test"));
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->viewKind(), GEOM_KIND_COMPOSITE);
    EXPECT_FALSE(composite->hasText());
    EXPECT_FALSE(composite->hasFrameShape());
    ASSERT_NE(composite->viewStoredList(), nullptr);
    EXPECT_EQ(composite->viewStoredList()->viewCount(), 0);
    // Before any range or edit, the working list is the stored list itself and not a copy of it.
    EXPECT_EQ(composite->viewWorkingList(), composite->viewStoredList());
    // Both start at 7, a value that is not expected back, so the checks below pass only if
    // viewGCIdx writes both of them. The anchor further down starts at (5, 5) for the same reason.
    std::int16_t start = 7, end = 7;
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 0);
    // "No range" is start 0 with end -1: the end lies before the start, so a loop from start to
    // end runs zero times. The other tests recognise a missing range by end == -1.
    EXPECT_EQ(end, -1);
    EXPECT_FALSE(composite->isClosed()) << "no members: not closed";
    EXPECT_EQ(composite->viewVertexCount(), 0);
    EXPECT_EQ(composite->viewReferenceWidth(), 0);
    EXPECT_TRUE(composite->isCreatedNew());
    FLOAT_POINT anchor(5, 5);
    composite->viewTextAnchor(anchor);
    EXPECT_EQ(anchor.x, 0.0f);
    EXPECT_EQ(anchor.y, 0.0f);
    EXPECT_EQ(composite->viewText(), nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, BoxIsTheUnionOfTheMembers) {
    auto composite = rowOfSquares(3);
    FLOAT_BBOX box;
    composite->viewBBox(box);
    // The arguments run top, left, right, bottom. The third square spans x 40 to 50, which gives
    // the right edge of 50; the bottom is the common height of 10.
    EXPECT_EQ(box, FLOAT_BBOX(0, 0, 50, 10));
    BBOX integer;
    composite->viewBBox(integer);
    EXPECT_EQ(integer, BBOX(0, 0, 50, 10));
    EXPECT_TRUE(composite->isClosed());
    // The count is one for each square and not one for each corner: three squares have twelve
    // corners, yet the answer is 3.
    EXPECT_EQ(composite->viewVertexCount(), 3);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// The range and its highlight

TEST_F(PolyGcTest, RangeNeedsALayerAndAPicture) {
    auto composite = rowOfSquares(6);
    composite->setGCIdx(2, 4);
    std::int16_t start = 0, end = 0;
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, -1) << "not on a rubber-band layer: the range stays";

    // Now the layer is there and only the picture is missing, so this half shows that the layer
    // alone is not enough. Both calls ask for the same range, 2 to 4, and both are ignored without
    // reporting a failure.
    composite->setRbandRendLayer(layer());
    host_.has_picture = false;
    composite->setGCIdx(2, 4);
    composite->viewGCIdx(start, end);
    EXPECT_EQ(end, -1) << "no current picture: the range stays";
    composite->setRbandRendLayer(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, RangeOnADrawnCompositeIsShownAndEnded) {
    auto composite = rowOfSquares(6);
    composite->setRbandRendLayer(layer());
    composite->setGCIdx(2, 4);
    ASSERT_NO_FAILURE();
    std::int16_t start = 0, end = 0;
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    EXPECT_TRUE(composite->isDashedOutline());
    ASSERT_NE(composite->viewHighlight(), nullptr);
    // The highlight is a shape of its own that the composite registers with the host. The list
    // must hold exactly this one, so a highlight registered twice would fail here too.
    EXPECT_EQ(host_.registered, std::vector<GEOM_COMP*>{composite->viewHighlight()});

    // A negative start ends the range whatever the end is. The 3 is not kept: the range reads back
    // as 0 and -1, the dashed outline goes off, and the highlight is both dropped and taken out of
    // the host's list.
    composite->setGCIdx(-1, 3);
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, -1);
    EXPECT_FALSE(composite->isDashedOutline());
    EXPECT_EQ(composite->viewHighlight(), nullptr);
    EXPECT_TRUE(host_.registered.empty());
    composite->setRbandRendLayer(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, TransformsOfARangeMoveOnlyItsMembers) {
    auto composite = rowOfSquares(6);
    const auto before = outlinesOf(composite.get());
    float matrix_before[3][3];
    // The numbers are copied out, because the comparison after the turn needs the old matrix kept
    // apart from the one the composite holds.
    copy3x3(matrix_before, composite->viewTransformMatrix());
    composite->setRbandRendLayer(layer());
    composite->setGCIdx(2, 4);
    // The centre (50, 5) is the middle of the right edge of member 2 (x 40 to 50). The corners of
    // that member still move, so every member of the range differs from before, and members 0, 1
    // and 5 must not.
    composite->rotate(0.5f, FLOAT_POINT(50, 5));
    ASSERT_NO_FAILURE();
    const auto after = outlinesOf(composite.get());
    for (int i = 0; i < 6; ++i) {
        const bool selected = i >= 2 && i <= 4;
        EXPECT_EQ(near(after[i], before[i]), !selected) << "member " << i;
    }
    EXPECT_TRUE(isEqual3x3(composite->viewTransformMatrix(), matrix_before)) << "the composite's own matrix stays";
    EXPECT_EQ(composite->viewTransformObjectList(), nullptr) << "a range records nothing";
    std::int16_t start = 0, end = 0;
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    ASSERT_NE(composite->viewHighlight(), nullptr) << "rebuilt for the same range";
    // The range must end before the layer goes: without a layer setGCIdx changes nothing, and the
    // range with its highlight would stay.
    composite->setGCIdx(-1, -1);
    composite->setRbandRendLayer(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, ARangeOverAllMembersComposesAndRecordsAsWithout) {
    auto ranged = rowOfSquares(3);
    auto whole = rowOfSquares(3);
    ranged->setRbandRendLayer(layer());
    // The range 0 to 2 covers all three members. Such a range is treated as no range: the scale
    // goes into the composite's own matrix, which a partial range leaves alone.
    ranged->setGCIdx(0, 2);
    ranged->scale(2.0f, 3.0f, FLOAT_POINT(0, 0));
    whole->scale(2.0f, 3.0f, FLOAT_POINT(0, 0));
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(isEqual3x3(ranged->viewTransformMatrix(), whole->viewTransformMatrix()));
    // A scale about the origin has no translation part, so the matrix is just the two factors on
    // the diagonal. With another centre the third column would be filled as well.
    const float expected[3][3] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 1}};
    EXPECT_TRUE(isEqual3x3(whole->viewTransformMatrix(), expected));
    EXPECT_TRUE(near(outlinesOf(ranged.get()), outlinesOf(whole.get())));
    ranged->setGCIdx(-1, -1);
    ranged->setRbandRendLayer(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, NeutralTransformsDoNothingAndFlipAlwaysActs) {
    auto composite = rowOfSquares(2);
    composite->setRbandRendLayer(layer());
    const auto before = outlinesOf(composite.get());
    // Cleared after the layer has been set, so that the counter covers the four neutral calls
    // alone. They must not even ask the host for a redraw, which unchanged outlines by themselves
    // would not show.
    host_.redraws = 0;
    composite->scale(1.0f, 1.0f, FLOAT_POINT(3, 3));
    composite->moveBy(FLOAT_POINT(0, 0));
    composite->rotate(0.0f, FLOAT_POINT(3, 3));
    composite->shear(0.0f, 0.0f, FLOAT_POINT(3, 3));
    EXPECT_EQ(host_.redraws, 0);
    EXPECT_TRUE(near(outlinesOf(composite.get()), before));

    // A flip by 4 radians reflects in the line at 2 pi - 4.
    composite->flip(4.0f, FLOAT_POINT(0, 0));
    ASSERT_NO_FAILURE();
    // One flip asks the host for two redraws. The counter was still 0 after the neutral calls, so
    // both belong to the flip.
    EXPECT_EQ(host_.redraws, 2);
    // The expected points come from the reflection matrix (C, S; S, -C) of a line through the
    // origin at angle a. Here a is about 2.283, C about -0.146 and S about -0.989, so the corner
    // (30, 0) goes to about (-4.4, -29.7). The second square is used because all its corners lie
    // away from the origin, where a wrong angle shows clearly.
    const float a = 2.0f * static_cast<float>(M_PI) - 4.0f;
    const float C = std::cos(2 * a), S = std::sin(2 * a);
    const Vertices flipped = outlinesOf(composite.get())[1];
    for (std::size_t i = 0; i < before[1].size(); ++i) {
        const auto [x, y] = before[1][i];
        EXPECT_NEAR(flipped[i].first, C * x + S * y, 1e-3);
        EXPECT_NEAR(flipped[i].second, S * x - C * y, 1e-3);
    }
    composite->setRbandRendLayer(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, MovesOfTheWholeCompositeFollowTheBox) {
    auto composite = rowOfSquares(2);
    composite->moveTo(100, 50);
    ASSERT_NO_FAILURE();
    FLOAT_BBOX box;
    composite->viewBBox(box);
    // The box began at (0, 0) and was 30 wide and 10 high. Its top left corner goes to x = 100, y
    // = 50, so right is 130 and bottom is 60; the arguments run top, left, right, bottom.
    EXPECT_EQ(box, FLOAT_BBOX(50, 100, 130, 60));
    // The matrix is written row by row with the translation in the third column, x in the first
    // row and y in the second.
    const float moved[3][3] = {{1, 0, 100}, {0, 1, 50}, {0, 0, 1}};
    EXPECT_TRUE(isEqual3x3(composite->viewTransformMatrix(), moved));
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// The quadrilateral fit

TEST_F(PolyGcTest, BilinearTakesTheVerticalAndTheHorizontalForm) {
    // The target corners go row by row: q1 top left, q2 top right, q3 bottom left, q4 bottom
    // right. The test keeps q1 and q2 at the square's own corners, so a case only says where the
    // bottom corners go.
    struct Case {
        const char* name;
        LONG_POINT q3, q4;
        std::pair<float, float> point, expected;
    };
    // In the vertical form both sides stay upright. The right one grows from 10 to 20, so at x =
    // 10 heights double and (10, 10) goes to (10, 20). In the horizontal form top and bottom stay
    // level. The bottom one is shifted by 5, so at y = 10 the point moves from x = 10 to 15.
    const Case cases[] = {
        {"vertical: the right side twice as tall", LONG_POINT(0, 10), LONG_POINT(10, 20), {10, 10}, {10, 20}},
        {"horizontal: the bottom side moved right", LONG_POINT(5, 10), LONG_POINT(15, 10), {10, 10}, {15, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<POLY_GC> composite(POLY_GC::create("test"));
        GEOM_COMP* s = square(0, 0, 10);
        composite->addShape(&s);
        composite->bilinear(LONG_POINT(0, 0), LONG_POINT(10, 0), c.q3, c.q4);
        ASSERT_NO_FAILURE();
        // The outline runs round the square, unlike the corner arguments, so its vertex 2 is the
        // bottom right corner, the one that q4 gives.
        const Vertices v = outlinesOf(composite.get())[0];
        ASSERT_EQ(v.size(), 4u);
        EXPECT_NEAR(v[2].first, c.expected.first, 1e-4);
        EXPECT_NEAR(v[2].second, c.expected.second, 1e-4);
        EXPECT_EQ(composite->viewTransformObjectList(), nullptr) << "nothing recorded";
        // The fit changes the members' points only. It is not an affine map in general, and the
        // composite's matrix stays the identity.
        EXPECT_TRUE(isIdentity3x3(composite->viewTransformMatrix()));
    }
}

TEST_F(PolyGcTest, BilinearRefusesOtherQuadrilateralsAndFlatBoxes) {
    TEST_HOST ui(1, false);
    struct Case {
        const char* name;
        float height;
        LONG_POINT q1, q2, q3, q4;
    };
    // The second case has upright sides at x = 0 and x = 10, but its top slopes from 0 to 5 over a
    // level bottom, so neither form takes it. The last case uses the very corners that the
    // vertical form accepts in the test above, so there the refusal comes from the box alone.
    const Case cases[] = {
        {"the undistorted rectangle", 10, LONG_POINT(0, 0), LONG_POINT(10, 0), LONG_POINT(0, 10), LONG_POINT(10, 10)},
        {"vertical sides but a level bottom falls through to a failing horizontal test", 10, LONG_POINT(0, 0),
         LONG_POINT(10, 5), LONG_POINT(0, 10), LONG_POINT(10, 10)},
        {"no side pair axis-parallel", 10, LONG_POINT(0, 0), LONG_POINT(20, 5), LONG_POINT(3, 30), LONG_POINT(25, 31)},
        {"a box of no size", 0, LONG_POINT(0, 0), LONG_POINT(10, 0), LONG_POINT(0, 10), LONG_POINT(10, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One host serves all cases. Without this the messages would add up, and the check for
        // exactly one would fail from the second case on.
        ui.message_boxes.clear();
        std::unique_ptr<POLY_GC> composite(POLY_GC::create("test"));
        const FLOAT_POINT point(5, 5);
        // The height only chooses the shape: above 0 it is the square of size 10, at 0 a single
        // point at (5, 5), whose box has no width and no height.
        GEOM_COMP* s = c.height > 0 ? static_cast<GEOM_COMP*>(square(0, 0, 10))
                                    : static_cast<GEOM_COMP*>(POLYSTR::create(FALSE, &point, 1));
        composite->addShape(&s);
        const auto before = outlinesOf(composite.get());
        composite->bilinear(c.q1, c.q2, c.q3, c.q4);
        // A refusal has three parts, checked together: a silent status for the caller, exactly one
        // message for the user, and outlines that are as before, so nothing was moved halfway.
        EXPECT_EQ(takeCode(), STATUS_SILENT);
        EXPECT_EQ(ui.message_boxes, std::vector<std::int32_t>{STR_INVALID_TRANSFORM});
        EXPECT_TRUE(near(outlinesOf(composite.get()), before));
    }
}

// ---------------------------------------------------------------------------
// Element data

TEST_F(PolyGcTest, ElementDataMarksWhereEachMemberBegins) {
    auto composite = rowOfSquares(3);
    std::int16_t num_kinds = 0;
    // The arrays start as null and are made by createElmtsData, which also advances the two
    // positions. They belong to the caller afterwards, hence the unique_ptr<[]> owners below.
    std::int16_t* kinds = nullptr;
    std::int32_t* loops = nullptr;
    float* coords = nullptr;
    int loop_pos = 0, coord_pos = 0;
    composite->createElmtsData(num_kinds, &kinds, 0, loop_pos, &loops, 0, coord_pos, &coords, 0);
    ASSERT_NO_FAILURE();
    std::unique_ptr<std::int16_t[]> k(kinds);
    std::unique_ptr<std::int32_t[]> l(loops);
    std::unique_ptr<float[]> c(coords);
    EXPECT_EQ(num_kinds, 3);
    ASSERT_EQ(loop_pos, 3);
    // Each entry is a loop's vertex count, and a minus sign marks a loop that begins a further
    // member. The first member needs no mark, so three squares give 4, -4, -4. Code that sums the
    // counts has to take their absolute values.
    EXPECT_EQ(std::vector<std::int32_t>(loops, loops + 3), (std::vector<std::int32_t>{4, -4, -4}));
    // Three squares of four points with two floats each give 24. The second member begins after
    // the first one's 8 floats, so coords[8] is its first x.
    EXPECT_EQ(coord_pos, 24);
    EXPECT_EQ(coords[8], 20.0f) << "the second member's first x";
    int shapes = 0, nl = 0, np = 0, nc = 0;
    composite->viewElmtCounts(shapes, nl, np, nc);
    EXPECT_EQ(shapes, 3);
    EXPECT_EQ(nl, 3);
    EXPECT_EQ(np, 12);
}

TEST_F(PolyGcTest, ElementDataMarkSurvivesAnEmptyFirstLoopAndEmptyMembersAddNothing) {
    auto composite = rowOfSquares(1);
    // A member whose first loop has no vertices: the mark goes on its second.
    GEOM_COMP* s = square(30, 0, 5);
    // The square's four points are shared out anew: none for the first loop, all four for the
    // second. The number of points stays the same, so the total below is 4 + 4 = 8, while the
    // loops become 1 + 2 = 3.
    const std::int32_t counts[2] = {0, 4};
    static_cast<ANALYTIC_SHAPE*>(s)->setNumPtsOfLoops(counts, 2);
    ASSERT_NO_FAILURE();
    composite->addShape(&s);
    GEOM_COMP* empty = POLYSTR::create(TRUE, nullptr, 0);  // no points: nothing in the data
    ASSERT_NE(empty, nullptr);
    composite->addShape(&empty);
    int shapes = 0, nl = 0, np = 0, nc = 0;
    composite->viewElmtCounts(shapes, nl, np, nc);
    // Three members were added but only two are counted, because the one without points adds
    // neither a shape nor a loop.
    EXPECT_EQ(shapes, 2);
    EXPECT_EQ(nl, 3);
    EXPECT_EQ(np, 8);
    std::int16_t num_kinds = 0;
    std::int16_t* kinds = nullptr;
    std::int32_t* loops = nullptr;
    float* coords = nullptr;
    int loop_pos = 0, coord_pos = 0;
    composite->createElmtsData(num_kinds, &kinds, 0, loop_pos, &loops, 0, coord_pos, &coords, 0);
    ASSERT_NO_FAILURE();
    std::unique_ptr<std::int16_t[]> k(kinds);
    std::unique_ptr<std::int32_t[]> l(loops);
    std::unique_ptr<float[]> c(coords);
    ASSERT_EQ(loop_pos, 3);
    // The mark is the sign of a count, and a 0 cannot carry a sign. It therefore moves on to the
    // member's first loop that has vertices, which is the last entry here.
    EXPECT_EQ(std::vector<std::int32_t>(loops, loops + 3), (std::vector<std::int32_t>{4, 0, -4}));
}

// ---------------------------------------------------------------------------
// Picks

TEST_F(PolyGcTest, PicksSelectAndExtendTheRange) {
    auto composite = rowOfSquares(7);
    composite->setRbandRendLayer(layer());
    std::int16_t start = 0, end = 0;
    composite->pickSubShape(FLOAT_POINT(15, 5), 0);  // between squares 0 and 1: in no box
    composite->viewGCIdx(start, end);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(polyGcLastPick(), -1);

    // x = 40 is exactly the left edge of square 2, so a point on the edge of a box counts as
    // inside it.
    composite->pickSubShape(FLOAT_POINT(40, 5), 1);  // mode 1 with no last pick acts as mode 0
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 2);

    // A mode 0 pick replaces the range: x = 105 lies in square 5 (100 to 110), which becomes both
    // the range and the last pick. The mode 1 pick in square 2 then extends from 5 back to 2, and
    // the range is kept in ascending order as 2 to 5.
    composite->pickSubShape(FLOAT_POINT(105, 5), 0);
    composite->pickSubShape(FLOAT_POINT(45, 5), 1);
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(polyGcLastPick(), 5) << "an extension keeps the last pick";

    // The point lies in square 2, which is in the range, yet a mode other than 0 and 1 ends the
    // range and forgets the last pick.
    composite->pickSubShape(FLOAT_POINT(45, 5), 7);
    composite->viewGCIdx(start, end);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(polyGcLastPick(), -1);
    composite->setRbandRendLayer(nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, PickAmongEqualDistancesTakesTheLaterMember) {
    std::unique_ptr<POLY_GC> composite(POLY_GC::create("test"));
    for (int i = 0; i < 2; ++i) {
        // Both squares lie in the same place, so the point is equally far from each and only the
        // order in the composite can decide. The answer has to be index 1.
        GEOM_COMP* s = square(0, 0, 10);
        composite->addShape(&s);
    }
    composite->setRbandRendLayer(layer());
    composite->pickSubShape(FLOAT_POINT(5, 5), 0);
    std::int16_t start = 0, end = 0;
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 1);
    composite->setGCIdx(-1, -1);
    composite->setRbandRendLayer(nullptr);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// Comparison and copies

TEST_F(PolyGcTest, CompositesCompareMemberByMember) {
    auto a = rowOfSquares(3);
    auto b = rowOfSquares(3);
    Boolean same = FALSE;
    a->_isSame(b.get(), &same);
    EXPECT_TRUE(same);
    // The two members of the shorter composite equal the first two of a, so a comparison that
    // stopped at the end of the shorter list would call them the same. The variable still holds
    // TRUE from the call before, so FALSE has to be written.
    auto shorter = rowOfSquares(2);
    a->_isSame(shorter.get(), &same);
    EXPECT_FALSE(same) << "lists differing only in length";
    b->moveBy(FLOAT_POINT(1, 0));
    a->_isSame(b.get(), &same);
    EXPECT_FALSE(same);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, DuplicateOfAPlainCompositeKeepsItsOutlines) {
    auto composite = rowOfSquares(3);
    // The turn gives the composite a matrix other than the identity, so that the comparison of the
    // matrices below shows that it was copied.
    composite->rotate(0.25f, FLOAT_POINT(0, 0));
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    composite->duplicate(&copy, nullptr, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> owned(copy);
    auto* duplicate = dynamic_cast<POLY_GC*>(copy);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_TRUE(is_new);
    EXPECT_TRUE(duplicate->isCreatedNew());
    EXPECT_TRUE(near(outlinesOf(duplicate), outlinesOf(composite.get())));
    EXPECT_TRUE(isEqual3x3(duplicate->viewTransformMatrix(), composite->viewTransformMatrix()));
    // The copy has members of its own. If the two lists shared them, a change to one composite
    // would show in the other, and both would refer to the same shapes when they are destroyed.
    EXPECT_NE(membersOf(duplicate->viewStoredList())[0], membersOf(composite->viewStoredList())[0]);
    Boolean same = FALSE;
    composite->isSame(duplicate, &same);
    EXPECT_TRUE(same);
}

// ---------------------------------------------------------------------------
// Stored bytes

class PolyGcFileTest : public ObjectRoundTripTest {
protected:
    // Writes the object into a new object file whose schema record claims
    // the version major.minor; answers the ids of the record and the object.
    std::pair<std::int32_t, std::int32_t> writeWithVersion(const std::string& name, PERS_OBJECT* object,
                                                           std::uint16_t major, std::uint16_t minor) {
        // The path is kept in the fixture and not in a local, because the file is opened again
        // after this method has returned.
        path_ = std::make_unique<VL_PATH>(pathOf(name));
        PERS_OBJECT_FILE file(path_.get());
        file.create(20);
        auto* table =
            new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
        // The version numbers are written straight into the record's body, and before the commit,
        // so that the file on disk claims them. The object itself is written in today's layout
        // whatever the version says.
        table->setBodyUInt16(PERS_OBJECT_TABLE::MAJOR_OFFSET, major);
        table->setBodyUInt16(PERS_OBJECT_TABLE::MINOR_OFFSET, minor);
        file.addObject(table);
        file.addObject(object);
        file.commit();
        // The ids are read while the file is still open. They are all the caller needs to find
        // both objects again in a fresh opening.
        const std::pair<std::int32_t, std::int32_t> ids(table->viewId(), object->viewId());
        file.close(FALSE);
        return ids;
    }
};

TEST_F(PolyGcFileTest, CompositeAndMembersComeBackByteForByte) {
    auto composite = rowOfSquares(3);
    composite->scale(2.0f, 1.0f, FLOAT_POINT(0, 0));
    composite->setReferenceWidth(1234);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> body = storedBody(composite.get());
    // 60 bytes of the shape and 4 of the reference width. The scale by 2 about the origin takes
    // the right edge from 50 to 100, which is the box value at offset 8.
    ASSERT_EQ(body.size(), 64u);
    // The reference width at stored offset 60, after the shape's 60 bytes:
    // box (0, 0, 100, 10) and the matrix scaling x by 2.
    const std::vector<std::uint8_t> expected = StoredBytes(64)
                                                   .f32(0, 0)
                                                   .f32(4, 0)
                                                   .f32(8, 100)
                                                   .f32(12, 10)
                                                   .f32(24, 2)
                                                   .f32(28, 0)
                                                   .f32(32, 0)
                                                   .f32(36, 0)
                                                   .f32(40, 1)
                                                   .f32(44, 0)
                                                   .f32(48, 0)
                                                   .f32(52, 0)
                                                   .f32(56, 1)
                                                   .i32(60, 1234)
                                                   .bytes();
    EXPECT_EQ(body, expected);
    // Outlines and member bytes are taken now, because the composite is released to the file below
    // and must not be used from then on.
    const auto outlines = outlinesOf(composite.get());
    std::vector<std::vector<std::uint8_t>> member_bodies;
    for (GEOM_COMP* m : membersOf(composite->viewStoredList())) member_bodies.push_back(storedBody(m));

    const std::int32_t id = writeObjects("composite.pof", {composite.release()})[0];
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(id, &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<POLY_GC*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 218);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 4);
    EXPECT_EQ(storedBody(loaded), expected);
    // Being created new is a state of the object in memory: a fresh composite and a duplicate
    // answer TRUE, one read from a file FALSE.
    EXPECT_FALSE(loaded->isCreatedNew());
    EXPECT_EQ(loaded->viewReferenceWidth(), 1234);
    EXPECT_TRUE(near(outlinesOf(loaded), outlines));
    std::vector<std::vector<std::uint8_t>> loaded_bodies;
    for (GEOM_COMP* m : membersOf(loaded->viewStoredList())) loaded_bodies.push_back(storedBody(m));
    EXPECT_EQ(loaded_bodies, member_bodies);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcFileTest, OldFilesTakeTheFirstMembersMatrixAndNoReferenceWidth) {
    struct Case {
        std::uint16_t major, minor;
        bool matrix_from_member;
        std::int32_t reference_width;
    };
    // The versions are compared by major number first: 1.9 takes the member's matrix although its
    // minor number is above that of 2.5, which keeps its own. The 77 is written in every case, but
    // of these versions only 3.1 reads it; 3.0 still answers 0.
    const Case cases[] = {{2, 1, true, 0}, {2, 5, false, 0}, {1, 9, true, 0}, {3, 0, false, 0}, {3, 1, false, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        auto composite = rowOfSquares(2);
        GEOM_COMP* first = membersOf(composite->viewStoredList())[0];
        // A move by (7, 9) that the composite's own matrix does not contain, so the matrix found
        // after loading tells which of the two it came from.
        const float member_matrix[3][3] = {{1, 0, 7}, {0, 1, 9}, {0, 0, 1}};
        first->setTransformMatrix(member_matrix);
        composite->setReferenceWidth(77);
        const auto [table_id, id] = writeWithVersion("old.pof", composite.release(), c.major, c.minor);
        ASSERT_NO_FAILURE();
        PERS_OBJECT* object = nullptr;
        PERS_OBJECT_FILE* file = reopen();
        file->viewObject(table_id, &object);  // the schema record first, as the program reads it
        ASSERT_NO_FAILURE();
        file->viewObject(id, &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<POLY_GC*>(object);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(isEqual3x3(loaded->viewTransformMatrix(), member_matrix) != 0, c.matrix_from_member);
        EXPECT_EQ(loaded->viewReferenceWidth(), c.reference_width);
        // Every case writes to the same file name, so the opened file has to be closed and let go
        // before the next round creates it again.
        reopened_->close(FALSE);
        reopened_.reset();
    }
}

TEST_F(PolyGcFileTest, InBetweenOfTwoKeyframesMovesTheMembers) {
    // Keyframe 1: two squares; keyframe 2, a later version of the same file:
    // the composite moved by (20, 10).
    const std::int32_t id = writeObjects("keyframe2.pof", {rowOfSquares(2).release()})[0];
    ASSERT_NO_FAILURE();
    // The copy is made before the second keyframe is written. Both files thus hold the composite
    // under the same id, which lets one id stand for the object in either file.
    std::filesystem::copy_file(folder_ / "keyframe2.pof", folder_ / "keyframe1.pof");
    PERS_OBJECT_FILE* to = reopen();
    {
        char name[64] = {};
        Boolean created = FALSE;
        to->checkpoint("keyframe 2", name, &created);
        PERS_OBJECT* object = nullptr;
        to->viewObject(id, &object);
        auto* moved = dynamic_cast<POLY_GC*>(object);
        ASSERT_NE(moved, nullptr);
        moved->moveBy(FLOAT_POINT(20, 10));
        to->commit();
        ASSERT_NO_FAILURE();
    }
    VL_PATH first_path = pathOf("keyframe1.pof");
    PERS_OBJECT_FILE from(&first_path);
    from.open(FALSE);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    // The object comes from the later file, so it starts out moved by (20, 10), and interpolate
    // overwrites that with the in-between state.
    to->viewObject(id, &object);
    auto* composite = dynamic_cast<POLY_GC*>(object);
    ASSERT_NE(composite, nullptr);
    EXPECT_TRUE(composite->interpolate(&from, to, 0.25f));
    ASSERT_NO_FAILURE();
    const auto outlines = outlinesOf(composite);
    ASSERT_EQ(outlines.size(), 2u);
    // A quarter of the move by (20, 10) is (5, 2.5). The first square thus runs from (5, 2.5) to
    // (15, 12.5), and the second begins at x = 20 + 5 = 25.
    EXPECT_TRUE(near(outlines[0], {{5, 2.5f}, {15, 2.5f}, {15, 12.5f}, {5, 12.5f}}));
    EXPECT_TRUE(near(outlines[1], {{25, 2.5f}, {35, 2.5f}, {35, 12.5f}, {25, 12.5f}}));
    EXPECT_FALSE(composite->interpolate(to, to, 0.5f)) << "the same file twice is no keyframe pair";
    from.close(FALSE);
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, DashedOutlineLeavesTheRangeOutOfTheLoops) {
    auto ranged = rowOfSquares(6);
    ranged->setRbandRendLayer(layer());
    ranged->setGCIdx(2, 4);
    // A composite that takes over the range without being drawn: range
    // without highlight.
    auto composite = rowOfSquares(6);
    // The range is taken over before it is ended on the other composite. The copy has to keep 2 to
    // 4 after that, without a layer or a highlight of its own.
    composite->copyDisplaySettings(ranged.get());
    ranged->setGCIdx(-1, -1);
    ranged->setRbandRendLayer(nullptr);
    std::int16_t start = 0, end = 0;
    composite->viewGCIdx(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(composite->viewHighlight(), nullptr);
    {
        LOOP_LIST loops;
        composite->appendLoopsTo(&loops);
        EXPECT_EQ(loops.viewNumLoops(), 6) << "solid outline: every member";
    }
    composite->setDashedOutline(FALSE);
    // A new list, because appendLoopsTo adds to what is there: in the first list the six loops
    // would still be counted. With the dashed outline off, the three members of the range are left
    // out, and 6 - 3 = 3 remain.
    LOOP_LIST loops;
    composite->appendLoopsTo(&loops);
    EXPECT_EQ(loops.viewNumLoops(), 3) << "members 0, 1 and 5";
    EXPECT_NO_FAILURE();
}

TEST_F(PolyGcTest, RubberBandDeliversEveryMembersLoop) {
    auto composite = rowOfSquares(3);
    composite->initForLoadRubberBand(1.0f);
    // The box reaches well beyond the squares on every side (x 0 to 50, y 0 to 10), so it gives no
    // cause to leave out a loop.
    composite->setRubberBandBox(BBOX(-10, -10, 1000, 1000));
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(200));
    Boolean interconnected = FALSE, complete = FALSE;
    unsigned long loops = 0;
    unsigned long* counts = nullptr;
    composite->loadRubberBand(points.get(), &interconnected, &complete, loops, &counts);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(complete);
    EXPECT_TRUE(interconnected);
    ASSERT_EQ(loops, 3u);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts[0], counts[2]);
    EXPECT_GE(counts[0], 4u);
    LONG_POINT first;
    // The points of all loops lie one behind the other, and counts[0] is the length of the first
    // loop. Used as an index, it is the first point of the second loop, at x = 20 where that
    // square starts.
    points->viewPointAt(static_cast<std::int32_t>(counts[0]), first);
    EXPECT_EQ(first.x, 20) << "the second loop starts at the second square";
    composite->endLoadRubberBand(TRUE);
    EXPECT_NO_FAILURE();
}

// The degenerate answer of the border shapes, for a shape, a composite of
// it and a shape list holding it: a clean band of a 200 x 200 square answers
// FALSE; a square that an inward band wipes out answers TRUE (its centroid
// stands in); a composite or list of both answers TRUE.
TEST_F(PolyGcTest, BorderShapesAnswerWhetherTheBandIsDegenerate) {
    const struct {
        const char* name;
        std::vector<float> sides;  // squares side by side
        Boolean degenerate;
    } cases[] = {
        {"clean 200 x 200", {200.0f}, FALSE},
        {"wiped-out 4 x 4", {4.0f}, TRUE},
        {"clean and wiped out", {200.0f, 4.0f}, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<POLY_GC> composite(POLY_GC::create("test"));
        std::unique_ptr<SHAPE_LIST> members(SHAPE_LIST::create("test"));
        float left = 0;
        for (const float side : c.sides) {
            // The list and the composite get squares of their own at the same places, so neither
            // depends on shapes that the other holds.
            GEOM_COMP* s = square(left, 0.0f, side);
            members->addAtEnd(s);
            GEOM_COMP* copy = square(left, 0.0f, side);
            composite->addShape(&copy);
            // A gap of 50 between the squares: in the last case the 4 x 4 square begins at x =
            // 250. Inward bands never leave their square, so they cannot meet.
            left += side + 50;
        }
        ASSERT_NO_FAILURE();
        // -5 / -3 wipes a 4 x 4 square out and leaves a clean band of 200.
        const float widths[2] = {-5.0f, -3.0f};
        // An inset by 3 takes 6 off each side length and an inset by 5 takes 10. A side of 200
        // leaves 194 and 190, while a side of 4 is used up by either.
        std::unique_ptr<SHAPE_LIST> out(SHAPE_LIST::create("test"));
        // A single shape can only answer for itself, so the mixed case goes to the composite and
        // the list alone. There one degenerate member is enough for TRUE.
        if (c.sides.size() == 1) {
            GEOM_COMP* single = nullptr;
            members->viewAt(0, &single);
            EXPECT_EQ(single->viewBorderShape(out.get(), widths[0], widths[1], nullptr, 0.0f), c.degenerate) << "shape";
        }
        EXPECT_EQ(composite->viewBorderShape(out.get(), widths[0], widths[1], nullptr, 0.0f), c.degenerate)
            << "composite";
        EXPECT_EQ(members->viewBorderShape(out.get(), widths[0], widths[1], nullptr, 0, -1, 0.0f), c.degenerate)
            << "shape list";
        ASSERT_NO_FAILURE();
        // The shapes are deleted through the lists before the lists themselves go. This covers the
        // border shapes that all the calls above collected in the one output list.
        out->deleteAllShapes();
        members->deleteAllShapes();
    }
}
