// The opacity spread operation: its refusals, the tool's press with nothing
// selected and with Contour Fitted, the dragged direction as the angle, the
// panel's fitted line at 0 and 30 degrees, the turned shapes, a Contour
// Fitted region keeping its contour, two lenses each given their own copy.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/geometry/base/point_array.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/straight_line.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/paint/opacity_spread_op.h"
#include "support/bred_drive.h"
#include "support/lens_fill_test.h"

namespace {

// Drives the opacity spread op by the entries its callers use: the setters with their status
// codes, noteConstructionBegin for the press, a scripted drag through a BRED, and performOn
// without a drag. What an op did is mostly read back from the spread attached to a lens's region,
// and in the panel test from the shape the op holds. The fixture keeps a list of lenses whose
// spreads must come off before the base class tears the picture down, so a test that adds a lens
// has to add it to that list too.
class OpacitySpreadOpTest : public LensFillTest {
protected:
    // The bare test picture unloads its lenses' regions with their
    // attachments left to a file that never held the spreads: they go here.
    void TearDown() override {
        for (LENS* lens : lenses_)
            if (lens && lens->viewRegion()) lens->viewRegion()->removeOpacitySpread();
        // Comes after the loop, which still reaches the regions through the lenses of the base
        // fixture.
        LensFillTest::TearDown();
    }
    void SetUp() override {
        LensFillTest::SetUp();
        // The base SetUp has to run first, since it is what provides lens_.
        lenses_.push_back(lens_);
    }
    std::vector<LENS*> lenses_;
    // A failed ASSERT returns from this helper only, not from the test: the caller carries on with
    // both points as they were.
    static void ends(GEOM_COMP* shape, FLOAT_POINT* a, FLOAT_POINT* b) {
        auto* line = dynamic_cast<ANALYTIC_SHAPE*>(shape);
        ASSERT_NE(line, nullptr);
        line->viewVertices()->viewPointAt(0, *a);
        line->viewVertices()->viewPointAt(1, *b);
    }
    // The op dragged with the tool along the script.
    void drag(OPACITY_SPREAD_OP& op, const char* script) {
        Q418_CANVAS canvas;
        BRED bred(picture_.get());
        bred.setCanvas(&canvas);
        session_->setCurrentBred(&bred);
        session_->setCurrentTool(&op);
        drive(bred, script);
        // The canvas, the bred and often the op are locals, so the session has to let go of the
        // tool and the bred before they go out of scope.
        session_->setCurrentTool(nullptr);
        session_->setCurrentBred(nullptr);
    }
};

TEST_F(OpacitySpreadOpTest, RefusalsLeaveTheSettingsAsTheyWere) {
    OPACITY_SPREAD_OP op;
    EXPECT_EQ(op.viewKind(), 66);
    EXPECT_EQ(op.viewClassId(), 0);
    EXPECT_FALSE(op.isRecordable());
    EXPECT_TRUE(op.modifiesPicture());
    int type = 0, parameter = -1;
    float inside = 0, outside = 0;
    op.viewParameters(&type, &parameter, &inside, &outside);
    EXPECT_EQ(type, 701);
    EXPECT_EQ(parameter, 0);
    EXPECT_EQ(inside, 0.01f);
    EXPECT_EQ(outside, 1.0f);
    op.setType(700);
    ASSERT_NO_FAILURE();
    // The values just outside the accepted range 700 to 706. Each failure is cleared at the end of
    // its turn, so that the next check sees only its own.
    for (int bad : {699, 707}) {
        op.setType(bad);
        EXPECT_EQ(statusCode(), -31700);
        EXPECT_STREQ(statusLocation(), "OPACITY_SPREAD_OP::setType( int )");
        clearError();
    }
    EXPECT_EQ(op.viewType(), 700);
    // Both ends of the range 0 to 1 are accepted. The second pair, 1.0 and 0.0, is also what the
    // refusals below have to leave in place.
    op.setOpacities(0.0f, 1.0f);
    op.setOpacities(1.0f, 0.0f);
    ASSERT_NO_FAILURE();
    struct CASE {
        float in, out;
        const char* message;
    } cases[] = {{1.01f, 0.5f, "Invalid inside_opacity value"}, {0.5f, -0.01f, "Invalid outside_opacity value"}};
    // Each case has one good and one bad value, and the pair is refused as a whole: after 1.01 and
    // 0.5 the outside opacity is still 0.0, not 0.5.
    for (const CASE& c : cases) {
        op.setOpacities(c.in, c.out);
        EXPECT_EQ(statusCode(), -31701);
        EXPECT_STREQ(statusMessage(), c.message);
        EXPECT_STREQ(statusLocation(), "OPACITY_SPREAD_OP::setOpacities( float, float )");
        clearError();
        op.viewParameters(nullptr, nullptr, &inside, &outside);
        EXPECT_EQ(inside, 1.0f);
        EXPECT_EQ(outside, 0.0f);
    }
    // Zero is the lowest depth accepted; the refusal starts at -1.
    op.setDepth(0);
    ASSERT_NO_FAILURE();
    op.setDepth(-1);
    EXPECT_EQ(statusCode(), -31702);
    EXPECT_STREQ(statusMessage(), "Negative spread depth value");
    clearError();
    // Whole turns are dropped and the sign is kept: -370 + 360 gives -10, not 350.
    op.setAngle(-370);
    EXPECT_EQ(op.viewAngle(), -10);
    // The session's tool op starts at 1.0 inside and 0.0 outside.
    auto* tool = dynamic_cast<OPACITY_SPREAD_OP*>(viewCachedObject("OpacitySpreadOp"));
    ASSERT_NE(tool, nullptr);
    tool->viewParameters(nullptr, nullptr, &inside, &outside);
    EXPECT_EQ(inside, 1.0f);
    EXPECT_EQ(outside, 0.0f);
}

TEST_F(OpacitySpreadOpTest, APressWithNothingSelectedOrContourFittedStartsNoDrag) {
    picture_->viewSelection()->clear(FALSE);
    OPACITY_SPREAD_OP op;
    op.setPicture(picture_.get());
    GEOM_COMP* shape = nullptr;
    op.noteConstructionBegin(LONG_POINT(5, 5), &shape);
    EXPECT_EQ(statusCode(), 10000);
    clearError();
    EXPECT_EQ(shape, nullptr);
    // The sum over the three lists asks for exactly one message, whichever way it was put up.
    ASSERT_EQ(message_box_.asked.size() + message_box_.shown.size() + message_box_.boxes.size(), 1u);
    // With a lens selected again, the next refusal can only come from the type.
    picture_->viewSelection()->addLens(lens_, FALSE);
    op.setType(706);
    op.noteConstructionBegin(LONG_POINT(5, 5), &shape);
    EXPECT_EQ(statusCode(), -31703);
    EXPECT_STREQ(statusMessage(), "Cannot construct a contour fitted spread shape");
    clearError();
    EXPECT_EQ(shape, nullptr);
    // Uniform has no shape: the spread is attached at the press.
    op.setType(700);
    op.setOpacities(0.5f, 0.5f);
    op.noteConstructionBegin(LONG_POINT(5, 5), &shape);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shape, nullptr);
    OPACITY_SPREAD* attached = lens_->viewRegion()->viewOpacitySpread();
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->viewClassId(), 276);
    EXPECT_EQ(attached->viewKindWord(), 700);
    op.setPicture(nullptr);
}

TEST_F(OpacitySpreadOpTest, TheDraggedDirectionBecomesTheAngle) {
    const struct {
        const char* script;
        int angle;
    } cases[] = {{"D50,100 G50,50 U50,0", 90}, {"D50,20 G30,20 U10,20", 180}, {"D10,20 G30,20 U50,20", 0}};
    for (const auto& c : cases) {
        OPACITY_SPREAD_OP op;
        // 45 is none of the expected angles, so a drag that left the angle alone would fail every
        // case.
        op.setAngle(45);
        drag(op, c.script);
        ASSERT_NO_FAILURE() << c.script;
        EXPECT_EQ(op.viewAngle(), c.angle) << c.script;
        OPACITY_SPREAD* attached = lens_->viewRegion()->viewOpacitySpread();
        ASSERT_NE(attached, nullptr);
        EXPECT_EQ(attached->viewClassId(), 39);
        EXPECT_EQ(attached->viewKindWord(), 701);
        EXPECT_EQ(attached->viewAngle(), c.angle);
    }
}

TEST_F(OpacitySpreadOpTest, ThePanelFitsTheLineAcrossTheBox) {
    // The picture's box 0..199 x 0..99 with nothing selected.
    StorePtr store = storeOf(200, 100, RGBA8, Bytes(std::size_t(200) * 100 * 4, 255));
    PICTURE wide(200, 100);
    wide.setDisplayStore(store.get());
    // The 30 degree ends fit a line through (99, 49), the halved box size with fractions dropped.
    // Down to y 99 it runs 50 / tan 30 = 86.6 to the left, giving x 12.4, stored as 12; up to y 0
    // it runs 49 / tan 30 = 84.9 to the right, giving 183.9, stored as 183.
    const struct {
        int angle;
        FLOAT_POINT a, b;
    } cases[] = {{0, FLOAT_POINT(0, 49), FLOAT_POINT(199, 49)}, {30, FLOAT_POINT(12, 99), FLOAT_POINT(183, 0)}};
    for (const auto& c : cases) {
        OPACITY_SPREAD_OP op;
        op.setAngle(c.angle);
        BRED bred(&wide);
        op.performOn(&bred);
        ASSERT_NO_FAILURE();
        FLOAT_POINT a, b;
        ends(op.viewSpreadShape(), &a, &b);
        EXPECT_EQ(a.x, c.a.x) << c.angle;
        EXPECT_EQ(a.y, c.a.y) << c.angle;
        EXPECT_EQ(b.x, c.b.x) << c.angle;
        EXPECT_EQ(b.y, c.b.y) << c.angle;
    }
    // 703 to 705 at 30 degrees are turned by 330 degrees; a circle is not.
    for (int type : {702, 703, 704, 705}) {
        OPACITY_SPREAD_OP plain, turned;
        plain.setType(type);
        turned.setType(type);
        turned.setAngle(30);
        BRED bred(&wide);
        plain.performOn(&bred);
        turned.performOn(&bred);
        ASSERT_NO_FAILURE();
        FLOAT_BBOX p, t;
        plain.viewSpreadShape()->viewBBox(p);
        turned.viewSpreadShape()->viewBBox(t);
        if (type == 702) {
            EXPECT_EQ(p.left, t.left);
            EXPECT_EQ(p.bottom, t.bottom);
        } else {
            // A turn changes how wide the bounding box of these shapes is, so differing widths
            // show that the angle was applied.
            EXPECT_NE(p.right - p.left, t.right - t.left) << type;
        }
    }
}

TEST_F(OpacitySpreadOpTest, ContourFittedKeepsTheRegionsContourAndTakesTheNewSettings) {
    REGION* region = lens_->viewRegion();
    region->setCurrentSoftEdge(6);
    OPACITY_SPREAD_OP first;
    first.setType(706);
    first.setDepth(3);
    first.setOpacities(1.0f, 0.0f);
    BRED bred(picture_.get());
    first.performOn(&bred);
    ASSERT_NO_FAILURE();
    OPACITY_SPREAD* held = region->viewOpacitySpread();
    ASSERT_NE(held, nullptr);
    auto* spread = dynamic_cast<SHAPE_SPREAD*>(held->viewSpread());
    ASSERT_NE(spread, nullptr);
    GEOM_COMP* contour = spread->viewOuter();
    ASSERT_NE(contour, nullptr);
    // The depth is held as one more than was set: 3 gives 4, and 8 gives 9 below. The half width
    // follows the region's soft edge, halved plus one: 6 gives 4, and 10 gives 6.
    EXPECT_EQ(spread->viewDepth(), 4);
    EXPECT_EQ(spread->viewHalfWidth(), 4);
    region->setCurrentSoftEdge(10);
    OPACITY_SPREAD_OP second;
    second.setType(706);
    second.setDepth(8);
    second.setOpacities(0.25f, 0.75f);
    second.performOn(&bred);
    ASSERT_NO_FAILURE();
    // The second perform changes the attached spread in place, so the pointers taken after the
    // first one are still the ones to read.
    EXPECT_EQ(region->viewOpacitySpread(), held);
    EXPECT_EQ(spread->viewOuter(), contour) << "the region's own contour kept";
    EXPECT_EQ(spread->viewDepth(), 9);
    EXPECT_EQ(spread->viewHalfWidth(), 6);
    float a = 0, b = 0;
    held->viewOpacities(&a, &b);
    EXPECT_EQ(a, 0.25f);
    EXPECT_EQ(b, 0.75f);
}

TEST_F(OpacitySpreadOpTest, TwoLensesGetTheirOwnCopies) {
    LENS* second = nullptr;
    picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(2, 2), LONG_POINT(10, 10)), "test"), &second);
    // Listed so that TearDown takes the spread off this lens as well.
    lenses_.push_back(second);
    picture_->viewSelection()->addLens(second, FALSE);
    ASSERT_NO_FAILURE();
    OPACITY_SPREAD_OP op;
    op.setType(704);
    BRED bred(picture_.get());
    // Counted from here because adding and selecting the lens may have noted areas already; only
    // the differences belong to the perform.
    const std::size_t notes_before = picture_->noted_areas.size();
    const std::size_t updates_before = picture_->updated_areas.size();
    op.performOn(&bred);
    ASSERT_NO_FAILURE();
    // Both lenses noted before and after the change, and the picture
    // updated once over what the notes gave (lenses without operations
    // render nothing of their own: empty boxes here).
    EXPECT_EQ(picture_->noted_areas.size() - notes_before, 4u);
    EXPECT_EQ(picture_->updated_areas.size() - updates_before, 1u);
    OPACITY_SPREAD* s1 = lens_->viewRegion()->viewOpacitySpread();
    OPACITY_SPREAD* s2 = second->viewRegion()->viewOpacitySpread();
    ASSERT_NE(s1, nullptr);
    ASSERT_NE(s2, nullptr);
    // One spread shared by both regions would be removed twice in TearDown, and a change to one
    // lens would show in the other.
    EXPECT_NE(s1, s2);
    EXPECT_EQ(s1->viewKindWord(), 704);
    EXPECT_EQ(s2->viewKindWord(), 704);
}

}  // namespace
