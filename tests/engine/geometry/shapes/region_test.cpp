// The selection region: its boxes and soft edge, its shape conversions, its
// attachments through moves, transforms and copies, and keyframe
// interpolation of the soft edge.
#include "support/region_test.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "support/opacity_spread_maker.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "support/text_stand_in.h"

namespace {

// Converts with the engine's own setFromFloatBBox, so that an expected box is brought to integers
// by the engine's rule and not by one written for the test.
BBOX truncated(const FLOAT_BBOX& b) {
    BBOX out;
    out.setFromFloatBBox(b);
    return out;
}

// Reads the shape's box at the moment of the call. Tests that compare before and after have to
// keep the returned value, not call again.
FLOAT_BBOX shapeBox(GEOM_COMP* shape) {
    FLOAT_BBOX b;
    shape->viewBBox(b);
    return b;
}

// The pointer is handed to a region through setLinkAt or setText, and the tests do not delete it
// afterwards, even when setText refuses it.
STAND_IN_TEXT* newText(const char* string = "") { return new STAND_IN_TEXT(string); }

// The helper takes left, top, right, bottom, while the boxes are written top, left, right, bottom,
// so 10, 20, 50, 41 reads back as 20, 10, 50, 41. Creating the region also changes the shape: it
// becomes a dashed outline and is hidden.
TEST_F(RegionTest, NewRegionTakesTheShapesBoxAndCentre) {
    OwnedRegion r = rectangleRegion(10, 20, 50, 41);
    ASSERT_NO_FAILURE();
    ASSERT_NE(r.get(), nullptr);
    EXPECT_EQ(r->viewShape(), r.shape.get());
    EXPECT_EQ(r->viewSoftEdge(), 0);
    EXPECT_EQ(r->viewStoredSoftEdge(), 0);
    EXPECT_EQ(r->viewMarker(), 1);
    EXPECT_EQ(r->viewBBox(), FLOAT_BBOX(20, 10, 50, 41));
    EXPECT_EQ(r->viewPreviousBBox(), BBOX(20, 10, 50, 41));
    FLOAT_POINT centre;
    r->viewRememberedPosition(centre);
    EXPECT_EQ(centre.x, 30.0f);
    // The centre is not rounded: (20 + 41) / 2 stays 30.5.
    EXPECT_EQ(centre.y, 30.5f);
    EXPECT_TRUE(r.shape->isDashedOutline());
    EXPECT_FALSE(r.shape->isVisible());
}

TEST_F(RegionTest, SoftEdgeWidensTheBoxByHalfItsWidthAboveOne) {
    // The growth is the width halved as an integer, so 1 adds nothing and 9 adds 4 on each side,
    // turning the box 20, 10, 50, 41 into 16, 6, 54, 45.
    const struct {
        std::int32_t width, grow;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {9, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        OwnedRegion r = rectangleRegion(10, 20, 50, 41);
        r->setSoftEdge(c.width);
        ASSERT_NO_FAILURE();
        const float g = static_cast<float>(c.grow);
        EXPECT_EQ(r->viewBBox(), FLOAT_BBOX(20 - g, 10 - g, 50 + g, 41 + g));
        EXPECT_EQ(r->viewSoftEdge(), c.width);
        // Setting a soft edge widens the current box only; the previous box still shows the region
        // as it was created.
        EXPECT_EQ(r->viewPreviousBBox(), BBOX(20, 10, 50, 41));
    }
}

TEST_F(RegionTest, SoftEdgeSettersClampBelowAndOnlyTheRescaleCaps) {
    OwnedRegion r = rectangleRegion(0, 0, 99, 49);
    r->setCurrentSoftEdge(-5);
    EXPECT_EQ(r->viewSoftEdge(), 0);
    for (std::int32_t width : {0, -3}) {
        r->setSoftEdge(width);
        EXPECT_EQ(r->viewStoredSoftEdge(), 0);
        EXPECT_EQ(r->viewSoftEdge(), 0);
    }
    // No upper limit applies here: both the stored and the current width become 300, and the
    // shape's box is recorded as the reference.
    r->setSoftEdge(300);
    EXPECT_EQ(r->viewSoftEdge(), 300);
    EXPECT_EQ(r->viewReferenceBBox(), BBOX(0, 0, 99, 49));
    // The shape still matches its reference box, so the ratio is 1 and only the cap acts: 300
    // becomes 255 as the current width, while the stored width keeps 300 for later rescales.
    r->_rescaleSoftEdge();
    EXPECT_EQ(r->viewSoftEdge(), 255);
    EXPECT_EQ(r->viewStoredSoftEdge(), 300);
    // The current width leaves the stored one and the reference box.
    r->setCurrentSoftEdge(7);
    EXPECT_EQ(r->viewSoftEdge(), 7);
    EXPECT_EQ(r->viewStoredSoftEdge(), 300);
    EXPECT_NO_FAILURE();
}

TEST_F(RegionTest, RescaleFollowsTheSmallerRatioToTheReferenceBox) {
    OwnedRegion r = rectangleRegion(0, 0, 99, 49);  // 100 x 50
    r->setSoftEdge(10);
    // Sizes include both edges, so right 199 and bottom 149 mean 200 x 150: ratios 2 and 3, and
    // the smaller turns 10 into 20. 50 x 50 gives 0.5 and 1, so 5, and 300 x 50 gives 3 and 1, so
    // the width stays 10.
    const struct {
        std::int32_t right, bottom, soft_edge;
    } cases[] = {{199, 149, 20}, {49, 49, 5}, {99, 49, 10}, {299, 49, 10}};
    // Keeps each replacement shape alive while the region points to it; setShape does not make the
    // region its owner.
    std::vector<std::unique_ptr<GEOM_COMP>> shapes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.right);
        shapes.emplace_back(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(c.right, c.bottom)));
        r->setShape(shapes.back().get());
        r->_rescaleSoftEdge();
        EXPECT_EQ(r->viewSoftEdge(), c.soft_edge);
        // Each rescale starts from the stored 10, not from the last result. Otherwise the second
        // case would halve 20 and give 10 instead of 5.
        EXPECT_EQ(r->viewStoredSoftEdge(), 10);
    }
    // Puts the first shape back, because the vector is destroyed before the region, which would
    // otherwise be left pointing to a deleted shape.
    r->setShape(r.shape.get());
    EXPECT_NO_FAILURE();
}

TEST_F(RegionTest, ScalingRescalesTheSoftEdgeAndMovingKeepsIt) {
    OwnedRegion r = rectangleRegion(0, 0, 99, 49);
    r->setSoftEdge(10);
    r->scale(2.0f, 3.0f, FLOAT_POINT(0, 0), nullptr);
    ASSERT_NO_FAILURE();
    // 199 x 148 against 100 x 50: the smaller ratio 1.99 gives 19.
    const FLOAT_BBOX scaled = shapeBox(r.shape.get());
    // 10 times 1.99 is 19.9, and the fraction is cut off, not rounded. Half of 19 then adds 9 on
    // each side of the box.
    EXPECT_EQ(r->viewSoftEdge(), 19);
    EXPECT_EQ(r->viewBBox(), FLOAT_BBOX(scaled.top - 9, scaled.left - 9, scaled.right + 9, scaled.bottom + 9));

    const FLOAT_BBOX before = r->viewBBox();
    const std::int32_t soft = r->viewSoftEdge();
    r->moveBy(FLOAT_POINT(7, -3));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(r->viewSoftEdge(), soft);
    // A move records the box from just before it, soft edge included, as the previous box.
    EXPECT_EQ(r->viewPreviousBBox(), truncated(before));
    EXPECT_EQ(r->viewBBox(), FLOAT_BBOX(before.top - 3, before.left + 7, before.right + 7, before.bottom - 3));
}

TEST_F(RegionTest, AffectedBoxGoesThroughTheSpreadAndTheSoftEdge) {
    OwnedRegion r = rectangleRegion(0, 0, 99, 49);
    BBOX out;
    // With neither a spread nor a soft edge the given box passes through unchanged.
    r->viewAffectedBBox(BBOX(5, 6, 7, 8), out);
    EXPECT_EQ(out, BBOX(5, 6, 7, 8));
    std::unique_ptr<OPACITY_SPREAD> spread(makeOpacitySpread(OPACITY_SPREAD::LINE_CLASS_ID, 2, 200));
    r->setOpacitySpread(spread.get());
    r->setSoftEdge(5);
    r->viewAffectedBBox(BBOX(5, 6, 7, 8), out);
    ASSERT_NO_FAILURE();
    // Half of the width 5 is 2, which is the whole difference on each side; the line spread adds
    // nothing to the box.
    EXPECT_EQ(out, BBOX(3, 4, 9, 10));
    // A border spread widens the box to its shape's.
    std::unique_ptr<OPACITY_SPREAD> border(makeOpacitySpread(OPACITY_SPREAD::SHAPE_CLASS_ID, 2, 200));
    border->setBorder(r.shape.get(), 4, 2, FALSE);
    r->setOpacitySpread(border.get());
    // Takes the soft edge away, so that the widening seen next comes from the border spread alone.
    r->setSoftEdge(0);
    r->viewAffectedBBox(BBOX(5, 6, 7, 8), out);
    ASSERT_NO_FAILURE();
    BBOX shape_box;
    r.shape->viewBBox(shape_box);
    EXPECT_EQ(out, shape_box);
}

TEST_F(RegionTest, EnsurePixMapReturnsAMaskShapeOrMakesOne) {
    // A mask shape is answered as it is.
    OwnedRegion m = maskRegion(MaskGrid::fromPicture({"##.", ".##"}, 3, 4));
    PIX_MAP* out = nullptr;
    m->ensurePixMap(&out, FALSE);
    // The answer is the region's own shape and not a copy, so the caller must not delete it in
    // this case.
    EXPECT_EQ(out, m.shape.get());

    // A vector shape without keep: a new mask the caller owns, its flags taken.
    OwnedRegion r = rectangleRegion(2, 3, 12, 9);
    // A new region hides its shape. Showing it first gives the made mask a visible flag to take
    // over, which is checked below.
    r.shape->show(FALSE);
    out = nullptr;
    r->ensurePixMap(&out, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(out, nullptr);
    std::unique_ptr<PIX_MAP> made(out);
    EXPECT_EQ(r->viewShape(), r.shape.get());
    // The rectangle spans x 2..12 and y 3..9, but the filled pixels leave out the right and bottom
    // edges, which gives x 2..11 and y 3..8.
    MaskGrid expected(BBOX(3, 2, 11, 8));
    for (std::uint8_t& b : expected.bits) b = 1;
    // Looks at a window larger than the mask, so that stray pixels outside the expected box are
    // noticed too.
    EXPECT_EQ(gridOf(made.get(), BBOX(0, 0, 20, 20)).tightBox(), expected.box);
    EXPECT_EQ(gridOf(made.get(), expected.box), expected);
    EXPECT_TRUE(made->isDashedOutline());
    EXPECT_TRUE(made->isVisible());

    // With keep: the mask becomes the shape and the box follows it.
    out = nullptr;
    r->ensurePixMap(&out, TRUE);
    ASSERT_NO_FAILURE();
    // The test owns the mask although the region now uses it as its shape. The rectangle has to be
    // set again below before this pointer goes out of scope.
    std::unique_ptr<PIX_MAP> kept(out);
    EXPECT_EQ(r->viewShape(), kept.get());
    EXPECT_EQ(r->viewBBox(), shapeBox(kept.get()));
    r->setShape(r.shape.get());

    // Without a current picture nothing is made.
    host.picture = FALSE;
    out = nullptr;
    r->ensurePixMap(&out, TRUE);
    // The failure comes before the region is touched: no mask is answered, and even with keep
    // requested the old shape stays.
    EXPECT_EQ(takeCode(), REGION_NO_PICTURE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(r->viewShape(), r.shape.get());
}

TEST_F(RegionTest, DrawingAMaskShapeIntoAMaskIsRefused) {
    OwnedRegion m = maskRegion(MaskGrid::fromPicture({"##"}, 0, 0));
    PIX_MAP target(nullptr);
    m->_viewPixMap(&target, 1);
    // A region whose shape is already a mask has nothing to draw, so the call fails with a code of
    // its own and does not copy the pixels.
    EXPECT_EQ(takeCode(), REGION_ALREADY_PIX_MAP);
}

TEST_F(RegionTest, DrawingAtAReducedScaleLeavesTheShapeAsItWas) {
    OwnedRegion r = rectangleRegion(4, 8, 40, 24);
    const FLOAT_BBOX before = shapeBox(r.shape.get());
    PIX_MAP target(nullptr);
    r->_viewPixMap(&target, 2);
    ASSERT_NO_FAILURE();
    // The shape must come out of the drawing with exactly the box it had, although the pixels are
    // drawn at half its size.
    EXPECT_EQ(shapeBox(r.shape.get()), before);
    // Dividing by 2 turns x 4..40 and y 8..24 into 2..20 and 4..12. Without the right and bottom
    // edges the pixels cover 2..19 and 4..11.
    MaskGrid expected(BBOX(4, 2, 19, 11));
    for (std::uint8_t& b : expected.bits) b = 1;
    EXPECT_EQ(gridOf(&target, BBOX(0, 0, 30, 30)).tightBox(), expected.box);
}

TEST_F(RegionTest, BoundingShapeGrowsTheShapeByHalfTheSoftEdge) {
    OwnedRegion r = rectangleRegion(10, 10, 20, 20);
    GEOM_COMP* out = nullptr;
    r->viewBoundingShape(&out);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> copy(out);
    // Even without a soft edge the caller gets a new shape to delete, never the region's own.
    EXPECT_NE(copy.get(), r.shape.get());
    EXPECT_EQ(shapeBox(copy.get()), shapeBox(r.shape.get()));

    r->setSoftEdge(6);
    out = nullptr;
    r->viewBoundingShape(&out);
    ASSERT_NO_FAILURE();
    std::unique_ptr<GEOM_COMP> grown(out);
    // Has to be a fatal check, because the static_cast below is valid only for a mask.
    ASSERT_EQ(grown->viewKind(), GEOM_KIND_MASK);
    // The filled rectangle covers pixels 10..19, and half of the width 6 adds 3 on each side,
    // which gives 7..22.
    EXPECT_EQ(gridOf(static_cast<PIX_MAP*>(grown.get()), BBOX(0, 0, 40, 40)).tightBox(), BBOX(7, 7, 22, 22));
}

TEST_F(RegionTest, SpreadOfTheSameTypeTakesParametersAnotherIsReplaced) {
    OwnedRegion r = rectangleRegion(0, 0, 9, 9);
    std::unique_ptr<OPACITY_SPREAD> first(makeOpacitySpread(OPACITY_SPREAD::LINE_CLASS_ID, 2, 100));
    r->setOpacitySpread(first.get());
    ASSERT_NO_FAILURE();
    OPACITY_SPREAD* attached = r->viewOpacitySpread();
    ASSERT_NE(attached, nullptr);
    // The region attaches a copy, so the given spread stays with the test, which deletes it.
    EXPECT_NE(attached, first.get());
    EXPECT_EQ(opacityByteOf(attached), 100);

    std::unique_ptr<OPACITY_SPREAD> same(makeOpacitySpread(OPACITY_SPREAD::LINE_CLASS_ID, 5, 50));
    r->setOpacitySpread(same.get());
    // With the same type the attached object stays and only takes the new values, so pointers to
    // it remain valid. A different type puts a new object in its place.
    EXPECT_EQ(r->viewOpacitySpread(), attached);
    EXPECT_EQ(opacityByteOf(attached), 50);
    EXPECT_EQ(attached->viewKindWord(), 5);

    std::unique_ptr<OPACITY_SPREAD> other(makeOpacitySpread(OPACITY_SPREAD::SHAPE_CLASS_ID, 3, 70));
    r->setOpacitySpread(other.get());
    ASSERT_NO_FAILURE();
    ASSERT_NE(r->viewOpacitySpread(), nullptr);
    EXPECT_EQ(r->viewOpacitySpread()->viewKindWord(), 3);
    EXPECT_EQ(opacityByteOf(r->viewOpacitySpread()), 70);
    EXPECT_EQ(r->viewOpacitySpread()->viewClassId(), OPACITY_SPREAD::SHAPE_CLASS_ID);

    host.picture = FALSE;
    // The attached spread is of the other type, so a new copy would be needed, and that takes a
    // picture. The refusal leaves the old spread attached, as its kind word 3 shows.
    r->setOpacitySpread(first.get());
    EXPECT_EQ(takeCode(), REGION_NO_PICTURE);
    EXPECT_EQ(r->viewOpacitySpread()->viewKindWord(), 3);
    r->removeOpacitySpread();
    EXPECT_EQ(r->viewOpacitySpread(), nullptr);
}

TEST_F(RegionTest, ShadowIsACopyThatKnowsTheRegionAndFollowsTheShape) {
    OwnedRegion r = rectangleRegion(0, 0, 9, 9);
    std::unique_ptr<SHADOW_STAND_IN> given(SHADOW_STAND_IN::create("test"));
    r->setShadowOp(given.get());
    ASSERT_NO_FAILURE();
    // The copy has the same concrete class as the shadow given, so the test can read its counters.
    // The counters of the given object would tell nothing about the region.
    auto* shadow = dynamic_cast<SHADOW_STAND_IN*>(r->viewShadowOp());
    ASSERT_NE(shadow, nullptr);
    EXPECT_NE(shadow, given.get());
    EXPECT_EQ(shadow->viewShadowObject()->viewLinkSlot(1).object, r.get());
    EXPECT_EQ(shadow->shape_updates, 0) << "attaching moves nothing";
    r->rotate(0.5f, FLOAT_POINT(5, 5), nullptr);
    EXPECT_EQ(shadow->shape, r.shape.get());
    r->moveBy(FLOAT_POINT(1, 1));
    // The rotation and the move count one update each.
    EXPECT_EQ(shadow->shape_updates, 2) << "each transform of the shape noted";
    r->removeShadowOp();
    EXPECT_EQ(r->viewShadowOp(), nullptr);
    EXPECT_NO_FAILURE();
}

// The box a shadow covers for its region and how far it reaches beyond the
// region (angle 0 puts a drop shadow to the left, pi/2 below).
TEST_F(RegionTest, ShadowBoxFollowsTheRegionByTheShadowVector) {
    const float half_pi = 1.5707963267948966f;
    const float pi = 3.1415926535897931f;
    const struct {
        const char* what;
        bool inner;
        float distance, angle, softness;
        BBOX box;
        std::int32_t margin;
    } cases[] = {
        {"left by 10", false, 10.0f, 0.0f, 0.0f, BBOX(20, 0, 40, 41), 10},
        {"below by 6.5, soft 3", false, 6.5f, half_pi, 3.0f, BBOX(24, 8, 52, 49), 9},
        {"right by 4", false, 4.0f, pi, 0.0f, BBOX(20, 14, 54, 41), 4},
        {"inner: the region's own box", true, 10.0f, 0.0f, 3.0f, BBOX(20, 10, 50, 41), 0},
    };
    for (const auto& c : cases) {
        OwnedRegion r = rectangleRegion(10, 20, 50, 41);
        std::unique_ptr<SHADOW_STAND_IN> given(SHADOW_STAND_IN::create("test"));
        // The values are written before setShadowOp, because the region attaches a copy of the
        // shadow as it is at that moment.
        given->setBodyFloat(REGION_SHADOW::DISTANCE_OFFSET, c.distance);
        given->setBodyFloat(REGION_SHADOW::ANGLE_OFFSET, c.angle);
        given->setBodyFloat(REGION_SHADOW::SOFTNESS_OFFSET, c.softness);
        given->viewBody()[REGION_SHADOW::INNER_OFFSET] = c.inner ? 1 : 0;
        r->setShadowOp(given.get());
        REGION_SHADOW* shadow = r->viewShadowOp();
        BBOX box;
        // Starting from -1 shows that the call really writes its zeros and does not leave the
        // variables alone.
        std::int16_t border = -1;
        std::int32_t margin = -1, extra = -1;
        shadow->viewRenderedBBox(box, &border, &margin, &extra);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(box, c.box) << c.what;
        EXPECT_EQ(margin, c.margin) << c.what;
        EXPECT_EQ(border, 0) << c.what;
        EXPECT_EQ(extra, 0) << c.what;
        // The four values are stored in the order top, left, right, bottom, four bytes apart.
        BBOX kept(shadow->viewShadowObject()->viewBodyInt32(REGION_SHADOW::SHADOW_BOX_OFFSET), shadow->viewShadowObject()->viewBodyInt32(REGION_SHADOW::SHADOW_BOX_OFFSET + 4),
                  shadow->viewShadowObject()->viewBodyInt32(REGION_SHADOW::SHADOW_BOX_OFFSET + 8),
                  shadow->viewShadowObject()->viewBodyInt32(REGION_SHADOW::SHADOW_BOX_OFFSET + 12));
        EXPECT_EQ(kept, c.box) << c.what << ": the shadow keeps its box";
        // The shadow follows its region.
        r->moveBy(FLOAT_POINT(5, -3));
        // The box is worked out again from the region's new place, so the box kept by the first
        // call must not be answered here.
        shadow->viewRenderedBBox(box, &border, &margin, &extra);
        EXPECT_EQ(box, BBOX(c.box.top - 3, c.box.left + 5, c.box.right + 5, c.box.bottom - 3)) << c.what;
    }
    // A shadow that belongs to no region answers the box it keeps.
    std::unique_ptr<SHADOW_STAND_IN> loose(SHADOW_STAND_IN::create("test"));
    // Filled with other numbers first, so that the zero box can only come from the shadow. The
    // last argument may be null when the extra value is not wanted.
    BBOX box(1, 2, 3, 4);
    std::int16_t border = 0;
    std::int32_t margin = 0;
    loose->viewRenderedBBox(box, &border, &margin, nullptr);
    EXPECT_EQ(box, BBOX(0, 0, 0, 0));
    EXPECT_FALSE(loose->isUnbounded());
}

TEST_F(RegionTest, NotesTransformTheSpreadWithTheShape) {
    const float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each start is where the baseline point (10, 20) lands: scaling by 2 and 3 gives (20, 60), a
    // quarter turn (-20, 10), a flip at angle 0 negates y, and a shear of 0.5 adds half of y to x,
    // 10 + 10 = 20. The identity matrix leaves the point alone.
    const struct {
        const char* name;
        std::function<void(REGION*)> note;
        FLOAT_POINT start;
    } cases[] = {
        {"moveBy", [](REGION* r) { r->noteShapeMove(LONG_POINT(1, 2)); }, FLOAT_POINT(11, 22)},
        {"scale", [](REGION* r) { r->noteShapeScale(2, 3, FLOAT_POINT(0, 0)); }, FLOAT_POINT(20, 60)},
        {"rotate", [](REGION* r) { r->noteShapeRotate(1.5707964f, FLOAT_POINT(0, 0)); }, FLOAT_POINT(-20, 10)},
        {"flip", [](REGION* r) { r->noteShapeFlip(0.0f, FLOAT_POINT(0, 0)); }, FLOAT_POINT(10, -20)},
        {"shear", [](REGION* r) { r->noteShapeShear(0.5f, 0, FLOAT_POINT(0, 0)); }, FLOAT_POINT(20, 20)},
        {"perspective", [m](REGION* r) { r->noteShapePerspective(m); }, FLOAT_POINT(10, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedRegion r = rectangleRegion(0, 0, 99, 49);
        std::unique_ptr<OPACITY_SPREAD> given(makeOpacitySpread(OPACITY_SPREAD::LINE_CLASS_ID, 1, 255));
        // Set before the spread is attached, since the region transforms its own copy.
        given->setBaseline(FLOAT_POINT(10, 20), FLOAT_POINT(60, 20));
        r->setOpacitySpread(given.get());
        // Only the note is called and the rectangle itself is not transformed, so a changed
        // baseline shows that the note alone reaches the spread.
        c.note(r.region.get());
        ASSERT_NO_FAILURE();
        auto* line = dynamic_cast<LINE_SPREAD*>(r->viewOpacitySpread()->viewSpread());
        ASSERT_NE(line, nullptr);
        FLOAT_POINT start;
        line->viewLine()->viewVertexAt(0, start);
        EXPECT_NEAR(start.x, c.start.x, 1e-3);
        EXPECT_NEAR(start.y, c.start.y, 1e-3);
    }
}

TEST_F(RegionTest, RotatingReachesTheLensMaskFlippingDoesNot) {
    OwnedRegion r = rectangleRegion(0, 0, 99, 49);
    OwnedRegion pasted = rectangleRegion(10, 10, 30, 20);
    r->addPasteMask(nullptr, pasted.get(), TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(r->hasPasteMask());
    EXPECT_FALSE(r->hasGrayMask());
    EXPECT_TRUE(r->viewPasteMask()->viewFlag());
    GEOM_COMP* mask_shape = nullptr;
    r->viewMaskShape(&mask_shape);
    ASSERT_NE(mask_shape, nullptr);
    // The mask works on a copy of the pasted region's shape, so transforming it leaves the pasted
    // region as it was. The test does not delete the shape it gets here.
    EXPECT_NE(mask_shape, pasted.shape.get());
    EXPECT_EQ(shapeBox(mask_shape), FLOAT_BBOX(10, 10, 30, 20));

    const float half_turn = 3.14159265f;
    r->rotate(half_turn, FLOAT_POINT(50, 25), nullptr);
    ASSERT_NO_FAILURE();
    const FLOAT_BBOX turned = shapeBox(mask_shape);
    // Half a turn about (50, 25) takes x to 100 - x and y to 50 - y, so the right edge 30 becomes
    // the left edge 70 and the bottom 20 the top 30.
    EXPECT_NEAR(turned.left, 70, 1e-3);
    EXPECT_NEAR(turned.top, 30, 1e-3);

    r->flip(0.0f, FLOAT_POINT(50, 25), nullptr);
    ASSERT_NO_FAILURE();
    // The region's own shape is flipped, but the mask has to stay exactly where the rotation left
    // it.
    EXPECT_EQ(shapeBox(mask_shape), turned);

    r->moveBy(FLOAT_POINT(5, 0));
    EXPECT_NEAR(shapeBox(mask_shape).left, 75, 1e-3);
    EXPECT_NO_FAILURE();
}

TEST_F(RegionTest, GrayMasksAreAddedAtThePositionOrTheBoxCorner) {
    OwnedRegion r = rectangleRegion(12, 7, 40, 30);
    // Starts as a valid pointer, to show that the call sets it to null when there is no mask.
    GEOM_COMP* none = r.shape.get();
    r->viewMaskShape(&none);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(r->hasGrayMask());
    r->addGrayMask(nullptr, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(r->hasGrayMask());
    // With no position given, the mask goes to the left and top of the region's box.
    EXPECT_EQ(r->viewGrayMask()->viewPosition().x, 12);
    EXPECT_EQ(r->viewGrayMask()->viewPosition().y, 7);
    const FLOAT_POINT at(3.7f, -2.2f);
    r->addGrayMask(nullptr, nullptr, &at);
    EXPECT_EQ(r->viewGrayMask()->viewPosition().x, 3);
    // The fraction is cut off towards zero: -2.2 becomes -2, where rounding down would give -3.
    EXPECT_EQ(r->viewGrayMask()->viewPosition().y, -2);
    r->refreshMask();
    EXPECT_NO_FAILURE();
    EXPECT_FALSE(r->viewGrayMask()->isDeferred());
    r->removeLensMask();
    EXPECT_FALSE(r->hasGrayMask());
    // Refreshing a region that has no mask is allowed and raises no failure.
    r->refreshMask();
    EXPECT_NO_FAILURE();
}

TEST_F(RegionTest, AFailedPasteMaskLeavesNoLensMask) {
    OwnedRegion r = rectangleRegion(0, 0, 9, 9);
    // A region whose text cannot be copied cannot be pasted.
    OwnedRegion pasted = rectangleRegion(1, 1, 5, 5);
    STAND_IN_TEXT* text = newText();
    text->fail_copies = true;
    pasted->setLinkAt(REGION::TEXT_LINK, text);
    r->addPasteMask(nullptr, pasted.get(), FALSE);
    // The error from copying the text comes through unchanged, and the region is left without a
    // lens mask, not with an empty one.
    EXPECT_EQ(takeCode(), STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(r->viewLensMask(), nullptr);
}

TEST_F(RegionTest, RasterShapeTextIsDroppedByTransformNotesButNotByMoves) {
    OwnedRegion r = maskRegion(MaskGrid::fromPicture({"###", "###"}, 0, 0));
    const float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The scale by 1 changes nothing in the geometry but is still expected to drop the text: the
    // kind of note decides, not its size.
    const std::function<void()> notes[] = {
        [&] { r->noteShapeScale(1, 1, FLOAT_POINT(0, 0)); },
        [&] { r->noteShapeRotate(0.1f, FLOAT_POINT(0, 0)); },
        [&] { r->noteShapeFlip(0.1f, FLOAT_POINT(0, 0)); },
        [&] { r->noteShapeShear(0.1f, 0, FLOAT_POINT(0, 0)); },
        [&] { r->noteShapePerspective(m); },
    };
    for (const auto& note : notes) {
        // A new text is needed in every pass, because the note at the end of the previous one has
        // removed it.
        r->setLinkAt(REGION::TEXT_LINK, newText());
        EXPECT_TRUE(r->isText());
        r->noteShapeMove(LONG_POINT(1, 1));
        EXPECT_NE(r->viewTextObject(), nullptr);
        note();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(r->viewTextObject(), nullptr);
        EXPECT_FALSE(r->isText());
    }
    // A vertex shape keeps its text.
    OwnedRegion v = rectangleRegion(0, 0, 5, 5);
    v->setLinkAt(REGION::TEXT_LINK, newText());
    v->noteShapeScale(2, 2, FLOAT_POINT(0, 0));
    EXPECT_NE(v->viewTextObject(), nullptr);
    EXPECT_NO_FAILURE();
}

TEST_F(RegionTest, TextOperationsOfARegionWithoutText) {
    OwnedRegion r = rectangleRegion(0, 0, 5, 5);
    EXPECT_FALSE(r->isText());
    // An invalid pointer that must be overwritten with null and is never followed; a call that
    // left it alone would fail the next check.
    char* text = reinterpret_cast<char*>(1);
    r->viewText(&text);
    EXPECT_EQ(text, nullptr);
    r->viewTextParams(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    r->setText(nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    // A text given to a shape that cannot take one is not leaked (ASan).
    r->setText(newText("lost"));
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_FALSE(r->isText());
}

TEST_F(RegionTest, ALinkFiveTextAnswersTheTextCalls) {
    OwnedRegion r = rectangleRegion(0, 0, 5, 5);
    STAND_IN_TEXT* text = newText("Halo");
    r->setLinkAt(REGION::TEXT_LINK, text);
    EXPECT_TRUE(r->isText());
    char* string = nullptr;
    r->viewText(&string);
    EXPECT_STREQ(string, "Halo");
    char* param_string = nullptr;
    VL_FONT* font = nullptr;
    int angle = -1;
    // Null is accepted for the results the caller does not want.
    r->viewTextParams(&param_string, &font, &angle, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_STREQ(param_string, "Halo");
    EXPECT_NE(font, nullptr);
    EXPECT_EQ(angle, 0);
    // A rectangle takes no text: link 5 stays as it was.
    r->setText(newText("other"));
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    // The refused text must not replace or remove the one already attached.
    EXPECT_EQ(r->viewTextObject(), text);
}

TEST_F(RegionTest, DuplicateCopiesShapeAttachmentsAndPosition) {
    OwnedRegion r = rectangleRegion(0, 0, 99, 49);
    r->setSoftEdge(8);
    r->setMarker(5);
    // Moving after the soft edge was set leaves the reference box at 0..99 while the shape is at
    // 10..109. A copy that took its reference from the shape would fail the comparison below.
    r->moveBy(FLOAT_POINT(10, 10));
    FLOAT_POINT remembered;
    r->viewRememberedPosition(remembered);
    std::unique_ptr<OPACITY_SPREAD> spread(makeOpacitySpread(OPACITY_SPREAD::LINE_CLASS_ID, 4, 90));
    std::unique_ptr<SHADOW_STAND_IN> shadow(SHADOW_STAND_IN::create("test"));
    OwnedRegion pasted = rectangleRegion(1, 2, 3, 4);
    r->setOpacitySpread(spread.get());
    r->setShadowOp(shadow.get());
    r->addPasteMask(nullptr, pasted.get(), TRUE);
    // A gray mask beside it, as only a file can hold: the copy keeps the
    // paste mask alone (it wins every load).
    r->viewLensMask()->setLinkAt(LENS_MASK::GRAY_MASK_LINK, MASK::create("test"));
    ASSERT_NO_FAILURE();

    REGION* out = nullptr;
    r->duplicate(nullptr, &out);
    ASSERT_NO_FAILURE();
    ASSERT_NE(out, nullptr);
    OwnedRegion copy;
    // The shape and the region are owned separately, because deleting a region does not delete its
    // shape.
    copy.shape.reset(out->viewShape());
    copy.region.reset(out);
    EXPECT_NE(copy.shape.get(), r.shape.get());
    EXPECT_EQ(shapeBox(copy.shape.get()), shapeBox(r.shape.get()));
    EXPECT_EQ(copy->viewStoredSoftEdge(), 8);
    EXPECT_EQ(copy->viewSoftEdge(), 8);
    EXPECT_EQ(copy->viewReferenceBBox(), r->viewReferenceBBox());
    EXPECT_EQ(copy->viewBBox(), r->viewBBox());
    EXPECT_EQ(copy->viewMarker(), 5);
    FLOAT_POINT copied;
    copy->viewRememberedPosition(copied);
    EXPECT_EQ(copied.x, remembered.x);
    EXPECT_EQ(copied.y, remembered.y);
    ASSERT_NE(copy->viewOpacitySpread(), nullptr);
    EXPECT_NE(copy->viewOpacitySpread(), r->viewOpacitySpread());
    EXPECT_EQ(opacityByteOf(copy->viewOpacitySpread()), 90);
    ASSERT_NE(copy->viewShadowOp(), nullptr);
    EXPECT_NE(copy->viewShadowOp(), r->viewShadowOp());
    // The copied shadow has to point to the new region; a link still leading to the original would
    // make it follow the wrong one.
    EXPECT_EQ(copy->viewShadowOp()->viewShadowObject()->viewLinkSlot(1).object, copy.get());
    ASSERT_TRUE(copy->hasPasteMask());
    EXPECT_FALSE(copy->hasGrayMask());
    EXPECT_NE(copy->viewPasteMask(), r->viewPasteMask());
    EXPECT_NE(copy->viewPasteMask()->viewRegion(), r->viewPasteMask()->viewRegion());
}

TEST_F(RegionTest, DuplicateKeepsALinkFiveTextInTheCopysLinkFive) {
    OwnedRegion r = rectangleRegion(0, 0, 9, 9);
    STAND_IN_TEXT* text = newText("kept");
    // The values wrap at 256, so byte 86 holds 258 - 256 = 2, and neighbouring bytes still differ.
    for (int i = 4; i < 244; ++i) text->viewBody()[i] = static_cast<std::uint8_t>(i * 3);
    r->setLinkAt(REGION::TEXT_LINK, text);
    REGION* out = nullptr;
    r->duplicate(nullptr, &out);
    ASSERT_NO_FAILURE();
    ASSERT_NE(out, nullptr);
    OwnedRegion copy;
    copy.shape.reset(out->viewShape());
    copy.region.reset(out);
    OUTLINE_TEXT* copied = copy->viewTextObject();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, text);
    EXPECT_EQ(r->viewTextObject(), text);
    EXPECT_STREQ(copied->viewString(), "kept");
    // Compares the 240 bytes from 4 on, the same range that was filled above; the first four bytes
    // are left out.
    EXPECT_EQ(std::memcmp(copied->viewBody() + 4, text->viewBody() + 4, 240), 0);
    EXPECT_TRUE(copy->isText());

    // A text that cannot be copied fails the copy, which leaves nothing.
    text->fail_copies = true;
    // The first copy already belongs to the variable above, so this pointer can be cleared and
    // then show that a failed duplicate answers nothing.
    out = nullptr;
    r->duplicate(nullptr, &out);
    EXPECT_EQ(takeCode(), STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
