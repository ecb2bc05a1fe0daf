// The colour spread operation: its settings and their refusals, the shapes
// of the tool's drag and of the dialog's fitting, the angle kept with the
// line on replay and after a rotate, key-frame angles, the Contour Fitted
// border of a soft-edged lens, linear and circular spreads painted over a
// lens against references, and its body and links through an object file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/straight_line.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "engine/geometry/base/point_array.h"
#include "engine/paint/color_spread_op.h"
#include "engine/pixels/color/color.h"
#include "support/lens_fill_test.h"
#include "support/stored_bytes.h"

namespace {

// Fixture on top of LensFillTest that gives the tests two helpers: one runs an op over the fixture
// picture's selection and returns the pixels, the other reads the two end points of the line the
// op built.
class ColorSpreadOpTest : public LensFillTest {
protected:
    // The op performed as from the dialog on the picture's selection.
    Bytes performOnSelection(COLOR_SPREAD_OP& op) {
        // The store is put back to before_ first, so pixels left by an earlier run cannot show up
        // in the result. The box's right and bottom are the last column and row, hence FW - 1 and
        // FH - 1.
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, FW - 1, FH - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        op.setPicture(picture_.get());
        op.setSelection(picture_->viewSelection());
        // The shape is fitted while both picture and selection are set, and _perform then paints
        // with it. A replay differs in that it calls _perform alone.
        op._constructShape();
        op._perform();
        EXPECT_NO_FAILURE();
        // The op lets go of the picture and selection but keeps its shape, which several tests
        // read through viewSpreadShape after this returns.
        op.setSelection(nullptr);
        op.setPicture(nullptr);
        return pixelsOf(display_.get(), RGBA8, BBOX(0, 0, FW - 1, FH - 1));
    }
    static void ends(GEOM_COMP* shape, FLOAT_POINT* a, FLOAT_POINT* b) {
        auto* line = dynamic_cast<ANALYTIC_SHAPE*>(shape);
        // A fatal assertion in a helper leaves only the helper. If the shape is not an analytic
        // one, the calling test goes on with a and b as they were.
        ASSERT_NE(line, nullptr);
        line->viewVertices()->viewPointAt(0, *a);
        line->viewVertices()->viewPointAt(1, *b);
    }
};

TEST_F(ColorSpreadOpTest, SettingsAndTheirRefusals) {
    COLOR_SPREAD_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewKind(), 13);
    EXPECT_EQ(op.viewType(), 701);
    EXPECT_EQ(op.viewDepth(), 1);
    EXPECT_EQ(op.viewAngle(), 0);
    EXPECT_FALSE(op.viewDrawn());
    COLOR *start = nullptr, *end = nullptr;
    op.viewColors(&start, &end);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(start->viewClassId(), 159);
    float r = 0, g = 0, b = 0;
    start->getRGB(&r, &g, &b);
    EXPECT_EQ(std::vector<float>({r, g, b}), std::vector<float>({1, 1, 1}));
    end->getRGB(&r, &g, &b);
    EXPECT_EQ(std::vector<float>({r, g, b}), std::vector<float>({0, 0, 0}));
    // These are the nearest values on either side of the accepted range 701 to 706. A refused type
    // must leave the earlier one, 701, in place.
    for (int bad : {700, 707}) {
        op.setType(bad);
        EXPECT_EQ(statusCode(), -32500);
        EXPECT_STREQ(statusMessage(), "Invalid spread type");
        EXPECT_STREQ(statusLocation(), "COLOR_SPREAD_OP::setType( int )");
        // Without this the second round could pass on the error left by the first, and the check
        // after setType(706) would fail.
        clearError();
        EXPECT_EQ(op.viewType(), 701);
    }
    op.setType(706);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewType(), 706);
    // The angle is reduced to its remainder by 360 with the sign kept: -370 gives -10 rather than
    // 350, 725 gives 5 and -720 gives 0.
    const int angles[][2] = {{-370, -10}, {725, 5}, {359, 359}, {-720, 0}};
    for (const auto& a : angles) {
        op.setAngle(a[0]);
        EXPECT_EQ(op.viewAngle(), a[1]) << a[0];
    }
    op.setDepth(7);
    Boolean drawn = TRUE;
    float opacity = 0;
    int type = 0, parameter = 0;
    // One output serves two settings, chosen by type. Depth is 7 and the last angle set was -720,
    // stored as 0, so the two answers, 7 for type 706 and 0 for 703, cannot be confused.
    op.viewParameters(&drawn, &opacity, &type, &parameter);
    EXPECT_EQ(parameter, 7) << "the depth for Contour Fitted";
    op.setType(703);
    op.viewParameters(&drawn, &opacity, &type, &parameter);
    EXPECT_EQ(parameter, 0) << "the angle otherwise";
    EXPECT_FALSE(drawn);
    EXPECT_EQ(opacity, 1.0f);
    // The op never paints outside what it fills; only Contour Fitted widens
    // the source box.
    BBOX box(1, 1, 5, 5);
    // The box starts out non-empty so that finding it empty afterwards proves the call cleared it.
    op.viewRenderedBBox(box, nullptr, nullptr, nullptr);
    EXPECT_TRUE(box.isEmpty());
    std::unique_ptr<RECTANGLE> area(RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(30, 20)));
    BBOX src(0, 0, 5, 5);
    // The type is still 703 here, so the source box must come back unchanged.
    op.updateSrcShape(area.get(), &src);
    EXPECT_EQ(src, BBOX(0, 0, 5, 5));
    op.setType(706);
    // With 706 the box becomes the union with the area: 0..5 both ways joined with columns 10..30
    // and rows 10..20 gives columns 0..30 and rows 0..20.
    op.updateSrcShape(area.get(), &src);
    EXPECT_EQ(src, BBOX(0, 0, 30, 20));
    BBOX empty;
    // An empty box takes on the area's box as it is. Were it treated as a point at the origin, the
    // union would wrongly start at 0, 0.
    op.updateSrcShape(area.get(), &empty);
    EXPECT_EQ(empty, BBOX(10, 10, 30, 20));
}

TEST_F(ColorSpreadOpTest, ADragOfContourFittedMakesARectangle) {
    COLOR_SPREAD_OP op;
    op.setType(706);
    op.setPicture(picture_.get());
    GEOM_COMP* shape = nullptr;
    // A drag has to produce a shape, which type 706 does not have, so beginning one switches the
    // op's type to 704 and hands out the same shape that the op itself holds.
    op.noteConstructionBegin(LONG_POINT(5, 5), &shape);
    ASSERT_NO_FAILURE();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->viewClassId(), 64);
    EXPECT_EQ(op.viewType(), 704);
    EXPECT_EQ(op.viewSpreadShape(), shape);
    // Abandoning the drag must drop the half-made shape and leave the op not drawn.
    op.noteConstructionFailure();
    EXPECT_EQ(op.viewSpreadShape(), nullptr);
    EXPECT_FALSE(op.viewDrawn());
    op.setPicture(nullptr);
}

TEST_F(ColorSpreadOpTest, TheDialogFitsItsShapeToTheBox) {
    // Mask-out: the store's box 0..639 x 0..479; a circle of radius 240.
    StorePtr big = storeOf(640, 480, RGBA8, Bytes(std::size_t(640) * 480 * 4, 255));
    PICTURE wide(640, 480);
    wide.setDisplayStore(big.get());
    COLOR_SPREAD_OP op;
    op.setType(702);
    // The flag is written straight into the op's body, before _constructShape reads the settings,
    // so that fitting takes the whole store's box.
    op.viewBody()[GRAPHIST_GI_OP::INVERTED_OFFSET] = 1;
    op.setPicture(&wide);
    op.setSelection(wide.viewSelection());
    op._constructShape();
    ASSERT_NO_FAILURE();
    auto* circle = dynamic_cast<CIRCLE*>(op.viewSpreadShape());
    ASSERT_NE(circle, nullptr);
    FLOAT_BBOX fb;
    circle->viewBBox(fb);
    // The centre comes from whole-number halves of the inclusive box: 639 / 2 is 319 and 479 / 2
    // is 239. The tolerance of 0.01 would reject 319.5. The diameter of 480 is the shorter side.
    EXPECT_NEAR((fb.left + fb.right) / 2, 319.0f, 0.01f);
    EXPECT_NEAR((fb.top + fb.bottom) / 2, 239.0f, 0.01f);
    EXPECT_NEAR(fb.right - fb.left, 480.0f, 0.01f);
    EXPECT_NEAR(fb.bottom - fb.top, 480.0f, 0.01f);
    op.setPicture(nullptr);

    // Linear at 90 degrees over 0..99 x 0..49: a vertical line through the
    // centre whose ends reach the top and the bottom.
    PICTURE small(100, 50);
    StorePtr store = storeOf(100, 50, RGBA8, Bytes(std::size_t(100) * 50 * 4, 255));
    small.setDisplayStore(store.get());
    COLOR_SPREAD_OP line;
    line.setAngle(90);
    line.setPicture(&small);
    line.setSelection(small.viewSelection());
    line._constructShape();
    ASSERT_NO_FAILURE();
    FLOAT_POINT a, b;
    ends(line.viewSpreadShape(), &a, &b);
    // Column 49 is 99 / 2 rounded down. The tolerance of 0.51 also admits the exact middle, 49.5.
    EXPECT_NEAR(a.x, 49.0f, 0.51f);
    EXPECT_NEAR(b.x, 49.0f, 0.51f);
    // Fitted about the box's centre row 24 by half the height: the ends
    // reach the top and bottom rows within the turn's rounding.
    EXPECT_NEAR(std::min(a.y, b.y), -1.0f, 0.6f);
    EXPECT_NEAR(std::max(a.y, b.y), 49.0f, 0.6f);
    EXPECT_LT(b.y, a.y) << "pointing up the screen";
    line.setPicture(nullptr);
}

TEST_F(ColorSpreadOpTest, AReplayTurnsTheLineToTheStoredAngleUnlessTheShapeLeads) {
    COLOR_SPREAD_OP op;
    // The pixels are not needed here. The run is made so that the op holds a fitted line, level
    // because the angle is still 0, for the replays below to turn.
    performOnSelection(op);
    FLOAT_POINT a, b;
    ends(op.viewSpreadShape(), &a, &b);
    EXPECT_EQ(a.y, b.y) << "the box's middle row";
    op.setAngle(45);
    op.setPicture(picture_.get());
    op._perform();  // a replay: no selection
    ASSERT_NO_FAILURE();
    ends(op.viewSpreadShape(), &a, &b);
    // Rows grow downwards while angles are counted anticlockwise, so the difference in y is
    // negated before atan2.
    const double turned = std::atan2(-(b.y - a.y), b.x - a.x) * 180.0 / 3.141592653589793;
    EXPECT_NEAR(turned, 45.0, 0.5);
    // After a rotate of the op the angle follows the line.
    op.rotate(static_cast<float>(-30.0 * 3.141592653589793 / 180.0), LONG_POINT(27, 22));
    EXPECT_TRUE(op.viewAngleFromShape());
    op._perform();
    ASSERT_NO_FAILURE();
    ends(op.viewSpreadShape(), &a, &b);
    // The cast drops the fraction towards zero, and 0.318... is 1 / pi. The op's whole-number
    // angle is compared exactly, so rounding to nearest here could be off by one.
    const int now = static_cast<int>(std::atan2(-(b.y - a.y), b.x - a.x) * 180.0 * 0.3183098861837907);
    EXPECT_EQ(op.viewAngle(), now);
    EXPECT_NE(op.viewAngle(), 45);
    // The flag serves for one _perform. Left raised, it would make a later setAngle lose to the
    // line.
    EXPECT_FALSE(op.viewAngleFromShape());
    op.setPicture(nullptr);
}

TEST_F(ColorSpreadOpTest, KeyFrameAnglesGoTheShortWayAndMayPass359) {
    // Start, end and expected halfway angle. When the two are more than half a turn apart the
    // smaller gains 360: 350 and 10 become 350 and 370, halfway 360, which is not wrapped to 0.
    // For 90 and 180 the plain middle, 135, holds.
    const int cases[][3] = {{350, 10, 360}, {10, 350, 360}, {90, 180, 135}};
    for (const auto& c : cases) {
        checkKeyFrames<COLOR_SPREAD_OP>(
            [&](PERS_OBJECT_FILE*) {
                auto* op = new COLOR_SPREAD_OP;
                op->setAngle(c[0]);
                return op;
            },
            [&](PERS_OBJECT* object) { dynamic_cast<COLOR_SPREAD_OP*>(object)->setAngle(c[1]); },
            [&](COLOR_SPREAD_OP* op, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
                EXPECT_TRUE(op->interpolateObjects(&from, &to, 0.5f));
                EXPECT_EQ(op->viewAngle(), c[2]) << c[0] << " to " << c[1];
            });
        // Every case uses the same two file names, so the files are removed before the next round.
        std::filesystem::remove(pathOf("first.pof").viewString());
        std::filesystem::remove(pathOf("later.pof").viewString());
    }
}

// Linear white to black over the lens: every lens pixel the line spread's
// colour at its place (the same spread made alone), every other pixel as it
// was.
TEST_F(ColorSpreadOpTest, ALinearSpreadPaintsTheLensOnly) {
    COLOR_SPREAD_OP op;
    const Bytes after = performOnSelection(op);
    LINE_SPREAD reference(SPREAD::COLOR_SOURCE);
    RGB_COLOR white, black;
    white.setRGB(1, 1, 1);
    reference.setColor(&white, &black);
    // The baseline runs along the lens's middle row from its left to its right edge, which is
    // where the op should fit its own line at angle 0.
    reference.setBaseline(FLOAT_POINT(FL, FMY), FLOAT_POINT(FR, FMY));
    reference.initForSpread(1);
    ASSERT_NO_FAILURE();
    int inside = 0;
    for (int y = 0; y < FH; ++y) {
        for (int x = 0; x < FW; ++x) {
            const std::uint8_t* p = at(after, x, y);
            if (x >= FL && x < FR && y >= FT && y < FB) {
                // The coefficients for this pixel must be computed first, since the ramp index
                // read on the next line depends on them.
                reference._computeCoeffsFor(x, y);
                const std::uint8_t* e = reference.viewRampEntry(reference.viewRampIndex());
                ASSERT_EQ(std::vector<int>(p, p + 4), std::vector<int>({255, e[0], e[1], e[2]})) << x << ", " << y;
                ++inside;
            } else {
                ASSERT_EQ(std::vector<int>(p, p + 4), std::vector<int>({255, 100, 100, 100})) << x << ", " << y;
            }
        }
    }
    // Guards the loop itself: if the lens were not wholly inside the frame, some of its pixels
    // would never have been compared.
    EXPECT_EQ(inside, (FR - FL) * (FB - FT));
    EXPECT_EQ(red(after, FL, FMY), 255) << "white at the start";
    // The last lens column is one short of the line's end at FR, so the colour is close to black
    // but need not be 0.
    EXPECT_LT(red(after, FR - 1, FMY), 12) << "near black at the end";
    reference.releaseSpread();
}

TEST_F(ColorSpreadOpTest, ACircularSpreadPaintsTheLensOnly) {
    COLOR_SPREAD_OP op;
    op.setType(702);
    const Bytes after = performOnSelection(op);
    auto* circle = dynamic_cast<CIRCLE*>(op.viewSpreadShape());
    ASSERT_NE(circle, nullptr);
    SHAPE_SPREAD reference(SPREAD::COLOR_SOURCE);
    RGB_COLOR white, black;
    white.setRGB(1, 1, 1);
    reference.setColor(&white, &black);
    // The reference borrows the circle the op fitted, so the loop below checks the painting and
    // not the fitting. The op is declared first and therefore outlives the reference.
    reference.setShape(circle, FALSE);
    reference.initForSpread(1);
    ASSERT_NO_FAILURE();
    for (int y = 0; y < FH; ++y) {
        for (int x = 0; x < FW; ++x) {
            const std::uint8_t* p = at(after, x, y);
            if (x >= FL && x < FR && y >= FT && y < FB) {
                reference._computeCoeffsFor(x, y);
                const std::uint8_t* e = reference.viewRampEntry(reference.viewRampIndex());
                ASSERT_EQ(std::vector<int>(p, p + 4), std::vector<int>({255, e[0], e[1], e[2]})) << x << ", " << y;
            } else {
                ASSERT_EQ(std::vector<int>(p, p + 4), std::vector<int>({255, 100, 100, 100})) << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(red(after, FMX, FMY), 255) << "white at the centre";
    reference.releaseSpread();
}

// Two lenses and a group of three: five areas, each filled clipped to its
// own region; nothing between them changes.
TEST_F(ColorSpreadOpTest, TwoLensesAndAGroupOfThreeFillFiveAreas) {
    // BBOX takes top, left, right, bottom. BBOX(20, 45, 55, 28) covers columns 45 to 54 and rows
    // 20 to 27, so the last three boxes stand one above the other with gaps between.
    const BBOX others[4] = {BBOX(2, 2, 10, 10), BBOX(2, 45, 55, 8), BBOX(20, 45, 55, 28), BBOX(36, 45, 55, 46)};
    LENS* lenses[4] = {};
    for (int i = 0; i < 4; ++i) {
        const BBOX& b = others[i];
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(b.left, b.top), LONG_POINT(b.right, b.bottom)),
                                         "test"),
                          &lenses[i]);
        ASSERT_NE(lenses[i], nullptr);
    }
    GROUP* group = GROUP::create();
    ASSERT_NE(group, nullptr);
    // Starts at 1 because lenses[0] stays a single lens. With the fixture's own lens already
    // selected, that makes two lenses and one group, hence the mixed mode.
    for (int i = 1; i < 4; ++i) group->addMember(lenses[i]);
    picture_->appendGroup(group);
    SELECTION* selection = picture_->viewSelection();
    selection->addLens(lenses[0], FALSE);
    selection->add(group, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(selection->viewMode(), SELECTION_MIXED);
    COLOR_SPREAD_OP op;
    op.setType(704);
    const Bytes after = performOnSelection(op);
    const BBOX areas[5] = {BBOX(FT, FL, FR, FB), others[0], others[1], others[2], others[3]};
    for (int y = 0; y < FH; ++y)
        for (int x = 0; x < FW; ++x) {
            bool inside = false;
            for (const BBOX& a : areas) inside = inside || (x >= a.left && x < a.right && y >= a.top && y < a.bottom);
            if (!inside) ASSERT_EQ(red(after, x, y), 100) << x << ", " << y;
        }
    for (const BBOX& a : areas) {
        int changed = 0;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x) changed += red(after, x, y) != 100 ? 1 : 0;
        // One changed pixel is enough to show that an area was reached. Asking for all of them
        // would be too strict, since a spread from white to black may itself give 100 somewhere.
        EXPECT_GT(changed, 0) << "area at " << a.left << ", " << a.top;
    }
}

TEST_F(ColorSpreadOpTest, ContourFittedFollowsASoftEdgedLensGrownByHalfItsEdge) {
    lens_->viewRegion()->setCurrentSoftEdge(10);
    COLOR_SPREAD_OP op;
    op.setType(706);
    op.setDepth(4);
    const Bytes after = performOnSelection(op);
    // Type 706 follows the region's contour, so no shape is built even though _constructShape was
    // called.
    EXPECT_EQ(op.viewSpreadShape(), nullptr);
    // Painted within the lens grown by 5 and nowhere beyond it.
    int changed_outside_lens = 0;
    for (int y = 0; y < FH; ++y) {
        for (int x = 0; x < FW; ++x) {
            const bool changed = red(after, x, y) != 100;
            // A soft edge of 10 reaches 5 pixels beyond the lens on each side.
            const bool in_grown = x >= FL - 5 && x < FR + 5 && y >= FT - 5 && y < FB + 5;
            if (!in_grown) ASSERT_FALSE(changed) << x << ", " << y;
            if (changed && !(x >= FL && x < FR && y >= FT && y < FB)) ++changed_outside_lens;
        }
    }
    EXPECT_GT(changed_outside_lens, 0) << "the soft edge's half is filled too";
}

TEST_F(ColorSpreadOpTest, TheOpKeepsItsBytesAndLinksThroughAFile) {
    auto* op = new COLOR_SPREAD_OP;
    op->setType(704);
    op->setDepth(9);
    op->setAngle(-33);
    RGB_COLOR red_colour;
    red_colour.setRGB(1, 0, 0);
    op->setEndColor(&red_colour);
    op->setPicture(picture_.get());
    op->setSelection(picture_->viewSelection());
    // Builds the shape so that the copy and the file have a shape link to carry, besides the two
    // colours.
    op->_constructShape();
    op->setSelection(nullptr);
    op->setPicture(nullptr);
    ASSERT_NO_FAILURE();
    BRED_OP* made = nullptr;
    op->duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    auto* copy = dynamic_cast<COLOR_SPREAD_OP*>(made);
    ASSERT_NE(copy, nullptr);
    // The copy must have a shape of its own, equal in content but a different object.
    EXPECT_NE(copy->viewSpreadShape(), op->viewSpreadShape());
    EXPECT_TRUE(copy->isEquivalent(op));
    const Bytes body = storedBody(op);
    // The op's own part is the last 16 of 216 bytes, from offset 200: type at 204, depth at 208
    // and angle at 212.
    ASSERT_EQ(body.size(), 216u);
    EXPECT_EQ(Bytes(body.begin() + 200, body.end()),
              StoredBytes(16).byte(0, 0).i32(4, 704).i32(8, 9).i32(12, -33).bytes());
    const Bytes copy_body = storedBody(copy);
    EXPECT_EQ(copy_body[36], 1);
    EXPECT_EQ(Bytes(copy_body.begin() + 200, copy_body.end()), Bytes(body.begin() + 200, body.end()));
    const Bytes shape_body = storedBody(op->viewSpreadShape());
    COLOR *start = nullptr, *end = nullptr;
    op->viewColors(&start, &end);
    // All the bodies to compare are taken before writing, so the checks after reopening no longer
    // touch op or copy.
    const Bytes start_body = storedBody(start), end_body = storedBody(end);
    const std::vector<std::int32_t> ids = writeObjects("colour spread.pof", {op, copy});
    PERS_OBJECT_FILE* file = reopen();
    for (std::int32_t id : ids) {
        PERS_OBJECT* object = nullptr;
        file->viewObject(id, &object);
        ASSERT_NO_FAILURE();
        auto* read = dynamic_cast<COLOR_SPREAD_OP*>(object);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->viewClassId(), 7);
        EXPECT_EQ(read->viewLinkSlotCount(), 7);
        // The original and the copy differ in their bodies before offset 200, so each object read
        // back is matched with its own stored bytes.
        EXPECT_EQ(storedBody(read), id == ids[0] ? body : copy_body) << "the copy owns its links (body 40)";
        ASSERT_NE(read->viewSpreadShape(), nullptr);
        EXPECT_EQ(read->viewSpreadShape()->viewClassId(), 64);
        EXPECT_EQ(storedBody(read->viewSpreadShape()), shape_body);
        read->viewColors(&start, &end);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(storedBody(start), start_body);
        EXPECT_EQ(storedBody(end), end_body);
    }
}

TEST_F(ColorSpreadOpTest, AStoredTypeOutOfRangeIsRefusedOnLoad) {
    auto* op = new COLOR_SPREAD_OP;
    // setType would refuse 712, so it is put into the body directly. Writing lets it through, and
    // the refusal comes from the constructor when the object is loaded, with the same status as
    // setType gives.
    op->setBodyInt32(COLOR_SPREAD_OP::TYPE_OFFSET, 712);
    const std::vector<std::int32_t> ids = writeObjects("bad type.pof", {op});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    EXPECT_EQ(statusCode(), -32500);
    EXPECT_STREQ(statusLocation(), "COLOR_SPREAD_OP::COLOR_SPREAD_OP( )");
    clearError();
}

}  // namespace
