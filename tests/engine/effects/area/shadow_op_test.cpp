// The shadow operation: the angle reduction, the boxes and margins of the
// worked examples, a new operation and its body, copies and comparisons,
// the rescale during an animation import, the interpolation the short way
// round between key frames, a body of the older shorter layout widened,
// and the drawing on real pixels: a soft drop shadow of an ellipse region
// against the colour laid through the moved soft region, an inner shadow's
// band, the drop and inner shadows of an ellipse against golden pictures,
// nothing at opacity 0, and the region put back as it was after every
// drawing, failed or not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/effects/area/shadow_op.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color.h"
#include "support/effect_roads.h"
#include "support/failing_allocation.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"
#include "support/stored_bytes.h"

namespace {

using ShBytes = std::vector<std::uint8_t>;

constexpr float SH_PI = 3.14159265f;

std::unique_ptr<RECTANGLE> shRectangle(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
    return std::unique_ptr<RECTANGLE>(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)));
}

class ShadowOpTest : public SessionPoolTest {};

// The angle brought into (-pi, pi]: by the remainder of 2 pi above 2 pi,
// then by one turn.
TEST_F(ShadowOpTest, TheAngleReduction) {
    const struct {
        double given;
        float stored;
    } CASES[] = {
        {7.0, static_cast<float>(std::fmod(7.0, 6.283185307179586))},
        {3.5, 3.5f - 6.2831855f},
        {-3.141592653589793, static_cast<float>(-3.141592653589793) + 6.2831855f},
        {3.0, 3.0f},
        {-3.0, -3.0f},
        {-7.0, static_cast<float>(std::fmod(-7.0, 6.283185307179586))},
        {0.0, 0.0f},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(SHADOW_OP::reducedAngle(c.given), c.stored);
    }
    EXPECT_NEAR(SHADOW_OP::reducedAngle(7.0), 0.7168147f, 1e-6f);
    EXPECT_NEAR(SHADOW_OP::reducedAngle(3.5), -2.7831853f, 1e-6f);
    EXPECT_NEAR(SHADOW_OP::reducedAngle(-3.141592653589793), SH_PI, 1e-6f) << "-pi stores pi";
    EXPECT_GT(SHADOW_OP::reducedAngle(-3.141592653589793), 0.0f);
}

// A new operation, setParams and viewParams, and the boxes of the worked
// examples.
TEST_F(ShadowOpTest, ParametersBoxesAndMargins) {
    SHADOW_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewClassId(), 145);
    EXPECT_EQ(op.viewKind(), 41);
    EXPECT_EQ(op.viewBodyLength(), 236);
    float opacity = -1, angle = -1, distance = -1, softness = -1;
    COLOR* colour = nullptr;
    Boolean colour_set = TRUE, inner = TRUE;
    op.viewParams(&opacity, &angle, &distance, &softness, &colour, &colour_set, &inner);
    EXPECT_EQ(opacity, 1.0f);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(distance, 0.0f);
    EXPECT_EQ(softness, 0.0f);
    EXPECT_EQ(colour, nullptr);
    EXPECT_FALSE(colour_set);
    EXPECT_FALSE(inner);

    std::unique_ptr<RECTANGLE> shape = shRectangle(100, 100, 199, 199);
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    op.setModeByte(0, 7);
    op.setModeByte(2, 7);
    op.setParams(0.5f, 0.0f, 10.0f, 4.0f, &red, TRUE, shape.get(), FALSE);
    ASSERT_NO_FAILURE();
    op.viewParams(&opacity, &angle, &distance, &softness, &colour, &colour_set, &inner);
    EXPECT_EQ(opacity, 0.5f);
    EXPECT_EQ(distance, 10.0f);
    EXPECT_EQ(softness, 4.0f);
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->isEqual(&red));
    EXPECT_TRUE(colour_set);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(op.viewModeByte(i), i == 0 ? 1 : 0) << "mode byte " << i;
    long double dx = 0, dy = 0;
    op.viewShadowVector(&dx, &dy);
    EXPECT_NEAR(static_cast<double>(dx), -10.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(dy), 0.0, 1e-12);
    EXPECT_EQ(op.viewStoredShadowBox(), BBOX(100, 90, 189, 199)) << "the shape box moved by (trunc dy, trunc dx)";

    // On a region: the shadow box grown by (softness + 1) / 2, truncated.
    std::unique_ptr<REGION> region(REGION::create(shape.get(), "test"));
    ASSERT_NE(region, nullptr);
    BBOX box;
    op.viewShadowBBox(region.get(), &box);
    EXPECT_EQ(box, BBOX(97, 87, 191, 201));

    const struct {
        const char* what;
        float distance, angle, softness;
        bool inner;
        std::int32_t margin;
        BBOX stored;
    } CASES[] = {
        {"distance 10 at pi/4, softness 3", 10.0f, SH_PI / 4, 3.0f, false, 10, BBOX(107, 93, 192, 206)},
        {"distance 10 at 0, no softness", 10.0f, 0.0f, 0.0f, false, 10, BBOX(100, 90, 189, 199)},
        {"an inner shadow", 10.0f, SH_PI / 4, 3.0f, true, 0, BBOX(100, 100, 199, 199)},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        op.setParams(1.0f, c.angle, c.distance, c.softness, &red, FALSE, shape.get(), c.inner ? TRUE : FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op.viewStoredShadowBox(), c.stored);
        BBOX rendered(1, 2, 3, 4);
        std::int16_t border = -1;
        std::int32_t margin = -1, extra = -1;
        op.viewRenderedBBox(rendered, &border, &margin, &extra);
        EXPECT_EQ(margin, c.margin);
        EXPECT_EQ(border, 0);
        EXPECT_EQ(extra, 0);
        EXPECT_EQ(rendered, c.stored) << "no region: the box it keeps";
        if (c.inner) {
            op.viewShadowBBox(region.get(), &box);
            EXPECT_EQ(box, BBOX(100, 100, 199, 199)) << "the shape's own box";
        }
    }
    // Attached to the region, the operation keeps the box of its region.
    op.setParams(1.0f, 0.0f, 10.0f, 4.0f, &red, FALSE, shape.get(), FALSE);
    region->setShadowOp(&op);
    ASSERT_NO_FAILURE();
    auto* attached = dynamic_cast<SHADOW_OP*>(region->viewShadowOp());
    ASSERT_NE(attached, nullptr);
    ASSERT_NE(attached, &op);
    region->moveBy(FLOAT_POINT(5, -3));
    BBOX rendered;
    attached->viewRenderedBBox(rendered, nullptr, nullptr, nullptr);
    EXPECT_EQ(rendered, BBOX(94, 92, 196, 198));
    EXPECT_EQ(attached->viewStoredShadowBox(), rendered);
    region->removeShadowOp();
}

// Copies, duplicates and comparisons, within the class only.
TEST_F(ShadowOpTest, CopiesAndComparisons) {
    std::unique_ptr<RECTANGLE> shape = shRectangle(10, 10, 59, 39);
    RGB_COLOR blue;
    blue.setRGB(0.0f, 0.0f, 1.0f);
    SHADOW_OP a, b;
    // Copies own what they are given (as recorded copies do).
    b.setLinksOwned(TRUE);
    a.setParams(0.7f, 1.0f, 12.0f, 5.0f, &blue, TRUE, shape.get(), TRUE);
    EXPECT_FALSE(a.isEquivalent(&b));
    a.copyTo(&b);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(b.isEquivalent(&a));
    EXPECT_EQ(b.viewStoredShadowBox(), a.viewStoredShadowBox());
    EXPECT_TRUE(b.isInner());
    b.setBodyFloat(REGION_SHADOW::SOFTNESS_OFFSET, 6.0f);
    EXPECT_FALSE(b.isEquivalent(&a)) << "another softness";
    PAINT_OP paint;
    paint.setLinksOwned(TRUE);
    a.copyTo(&paint);
    EXPECT_FALSE(a.isEquivalent(&paint));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    a.duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> copy(made);
    ASSERT_NE(dynamic_cast<SHADOW_OP*>(copy.get()), nullptr);
    EXPECT_TRUE(is_new);
    EXPECT_TRUE(copy->isEquivalent(&a));
    EXPECT_TRUE(a.isEquivalent(copy.get()));
}

// The rescale of an animation import: nothing outside one; during one a
// shape grown to twice the shadow box gives distance x 1.5 and softness x
// 2, held to 250; an empty shadow box leaves them.
TEST_F(ShadowOpTest, TheRescaleOfAnAnimationImport) {
    std::unique_ptr<RECTANGLE> shape = shRectangle(0, 0, 99, 49);
    std::unique_ptr<RECTANGLE> doubled = shRectangle(0, 0, 199, 99);
    RGB_COLOR black;
    SHADOW_OP op;
    op.setParams(1.0f, 0.0f, 10.0f, 4.0f, &black, FALSE, shape.get(), FALSE);
    op.noteShapeScale(doubled.get());
    EXPECT_EQ(op.viewDistance(), 10.0f) << "no import";
    EXPECT_EQ(op.viewSoftness(), 4.0f);
    PICTURE picture(200, 100);
    ASSERT_NO_FAILURE();
    session_->setCurrentPicture(&picture);
    picture.setImportingAnimation(TRUE);
    op.noteShapeScale(doubled.get());
    EXPECT_FLOAT_EQ(op.viewDistance(), 15.0f);
    EXPECT_FLOAT_EQ(op.viewSoftness(), 8.0f);
    op.setParams(1.0f, 0.0f, 200.0f, 0.4f, &black, FALSE, shape.get(), FALSE);
    op.noteShapeScale(doubled.get());
    EXPECT_EQ(op.viewDistance(), 250.0f) << "held to 250";
    EXPECT_EQ(op.viewSoftness(), 1.0f) << "raised to 1";
    SHADOW_OP fresh;
    fresh.setBodyFloat(REGION_SHADOW::DISTANCE_OFFSET, 10.0f);
    fresh.noteShapeScale(doubled.get());
    EXPECT_EQ(fresh.viewDistance(), 10.0f) << "an empty shadow box";
    picture.setImportingAnimation(FALSE);
    session_->setCurrentPicture(nullptr);
    ASSERT_NO_FAILURE();
}

// Between key frames from angle 3.0 to -3.0 the angle turns through pi, not
// through 0, and the sum is not reduced; softness and distance straight.
class ShadowKeyFrameTest : public ObjectRoundTripTest {};

TEST_F(ShadowKeyFrameTest, TheAngleTurnsTheShortWayRound) {
    VL_PATH first_path = pathOf("shadow_first.pof");
    VL_PATH later_path = pathOf("shadow_later.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            auto* op = new SHADOW_OP;
            op->setBodyFloat(REGION_SHADOW::ANGLE_OFFSET, 3.0f);
            op->setBodyFloat(REGION_SHADOW::DISTANCE_OFFSET, 4.0f);
            op->setBodyFloat(REGION_SHADOW::SOFTNESS_OFFSET, 2.0f);
            return op;
        },
        [](PERS_OBJECT* object) {
            object->setBodyFloat(REGION_SHADOW::ANGLE_OFFSET, -3.0f);
            object->setBodyFloat(REGION_SHADOW::DISTANCE_OFFSET, 14.0f);
            object->setBodyFloat(REGION_SHADOW::SOFTNESS_OFFSET, 6.0f);
        });
    ASSERT_NE(id, 0);
    PERS_OBJECT_FILE first(&first_path), later(&later_path);
    openKeyFrameFiles(first, later);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    first.viewObject(id, &object);
    auto* op = dynamic_cast<SHADOW_OP*>(object);
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->interpolateObjects(&first, &later, 0.5f));
    ASSERT_NO_FAILURE();
    EXPECT_NEAR(op->viewAngle(), SH_PI, 1e-5f) << "through pi";
    EXPECT_FLOAT_EQ(op->viewDistance(), 9.0f);
    EXPECT_FLOAT_EQ(op->viewSoftness(), 4.0f);
    // The first copy is the operation itself (it belongs to the first
    // file): its key-frame values back before the next step.
    op->setBodyFloat(REGION_SHADOW::ANGLE_OFFSET, 3.0f);
    EXPECT_TRUE(op->interpolateObjects(&first, &later, 0.9f));
    EXPECT_NEAR(op->viewAngle(), 3.2548669f, 1e-5f) << "beyond pi, not reduced";
    const float turned = op->viewAngle();
    op->interpolateObjects(&later, &first, 0.5f);
    EXPECT_EQ(op->viewAngle(), turned) << "the first file is not the older one";
    closeKeyFrameFiles(later, first);
}


// A body of the older layout, which ended before the float softness, kept
// its softness as an integer: widened, the integer becomes the softness
// when it is above 0. A body of the present layout keeps its float.
class ShadowFileTest : public ObjectRoundTripTest {};

TEST_F(ShadowFileTest, AnOlderShorterBodyTakesItsIntegerSoftness) {
    // Stored offsets are the body offsets less the 4 bytes of the header.
    constexpr std::size_t STORED = 4;
    const struct {
        const char* name;
        std::int32_t stored_length;
        std::int32_t old_softness;
        float softness;
    } CASES[] = {
        {"older with softness 6", 232, 6, 6.0f},
        {"older with softness 0", 232, 0, 0.0f},
        {"older with softness -3", 232, -3, 0.0f},
        {"present layout", 236, 9, 2.5f},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        std::int32_t schema_id = 0, id = 0;
        VL_PATH path = pathOf(std::string(c.name) + ".pof");
        {
            PERS_OBJECT_FILE file(&path);
            file.create(0);
            auto* schema =
                new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
            schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (SHADOW_OP::CLASS_ID - 1),
                                  static_cast<std::uint16_t>(c.stored_length + 4));
            file.addObject(schema);
            ENTITY_DATA_REF ref;
            file.createEntity(SHADOW_OP::CLASS_ID, c.stored_length, 0, -1, -1, &id, &ref);
            StoredBytes bytes(static_cast<std::size_t>(c.stored_length));
            bytes.f32(REGION_SHADOW::OPACITY_OFFSET - STORED, 0.5f)
                .f32(REGION_SHADOW::DISTANCE_OFFSET - STORED, 7.0f)
                .f32(REGION_SHADOW::ANGLE_OFFSET - STORED, 1.25f)
                .i32(REGION_SHADOW::OLD_SOFTNESS_OFFSET - STORED, c.old_softness);
            if (c.stored_length > static_cast<std::int32_t>(REGION_SHADOW::SOFTNESS_OFFSET - STORED))
                bytes.f32(REGION_SHADOW::SOFTNESS_OFFSET - STORED, 2.5f);
            const ShBytes stored = bytes.bytes();
            file.viewStore()->setStamp(id, stored.data());
            file.commit();
            ASSERT_NO_FAILURE();
            schema_id = schema->viewId();
            file.close(FALSE);
        }
        PERS_OBJECT_FILE file(&path);
        file.open(FALSE);
        PERS_OBJECT* object = nullptr;
        file.viewObject(schema_id, &object);
        file.viewObject(id, &object);
        ASSERT_NO_FAILURE();
        auto* op = dynamic_cast<SHADOW_OP*>(object);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->viewBodyLength(), 236);
        EXPECT_EQ(op->viewSoftness(), c.softness);
        EXPECT_EQ(op->viewDistance(), 7.0f);
        EXPECT_EQ(op->viewAngle(), 1.25f);
        float opacity = 0;
        op->viewOpacity(&opacity);
        EXPECT_EQ(opacity, 0.5f);
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
}

// ---------------------------------------------------------------------------
// Drawing on real pixels

class ShadowDrawTest : public effect_roads::EffectRoadsTest {
protected:
    static constexpr std::int32_t W = 300, H = 200;

    void SetUp() override {
        effect_roads::EffectRoadsTest::SetUp();
        before_ = smoothPicture(W, H, RGBA8, 3);
        for (std::size_t i = 0; i < before_.size(); i += 4) before_[i] = 255;
        makePicture(before_, W, H, RGBA8, 64, 64);
        ellipse_ = std::make_unique<ELLIPSE>();
        ellipse_->setCenterSize(LONG_POINT(150, 100), 120, 80);
        region_.reset(REGION::create(ellipse_.get(), "test"));
        ASSERT_NE(region_, nullptr);
        red_.setRGB(1.0f, 0.0f, 0.0f);
    }
    void TearDown() override {
        dropPicture();
        region_.reset();
        ellipse_.reset();
        effect_roads::EffectRoadsTest::TearDown();
    }
    // The shadow drawn with the region shown, as a lens's replay draws it.
    void draw(SHADOW_OP& op) {
        picture_->viewRegionLayer()->addRegion(region_.get(), TRUE);
        picture_->softCommitActiveStore();
        op.replayOn(picture_.get());
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
    }
    // What a drawing must leave as it found it.
    struct STATE {
        BBOX shape_box;
        FLOAT_BBOX region_box;
        std::int32_t soft_edge = 0;
        Boolean anti_aliased = FALSE;
        PERS_OBJECT* lens_mask = nullptr;
        GEOM_COMP* shape = nullptr;
        bool operator==(const STATE& o) const {
            return shape_box == o.shape_box && region_box == o.region_box && soft_edge == o.soft_edge &&
                   anti_aliased == o.anti_aliased && lens_mask == o.lens_mask && shape == o.shape;
        }
    };
    friend std::ostream& operator<<(std::ostream& os, const STATE& s) {
        return os << "shape (" << s.shape_box.top << ", " << s.shape_box.left << ", " << s.shape_box.right << ", "
                  << s.shape_box.bottom << ") region (" << s.region_box.top << ", " << s.region_box.left << ", "
                  << s.region_box.right << ", " << s.region_box.bottom << ") soft " << s.soft_edge << " aa "
                  << int(s.anti_aliased) << " mask " << s.lens_mask << " shape " << s.shape;
    }
    STATE state() {
        STATE s;
        ellipse_->viewBBox(s.shape_box);
        s.region_box = region_->viewBBox();
        s.soft_edge = region_->viewSoftEdge();
        s.anti_aliased = ellipse_->isAntiAliased();
        s.lens_mask = region_->viewLinkSlot(REGION::LENS_MASK_LINK).object;
        s.shape = region_->viewShape();
        return s;
    }

    ShBytes before_;
    std::unique_ptr<ELLIPSE> ellipse_;
    std::unique_ptr<REGION> region_;
    RGB_COLOR red_;
};

// A soft drop shadow (softness 8, distance 10 below and to the right) is
// the colour laid through the coverage of the region moved by the shadow
// vector with a soft edge of 8 and no anti-aliasing; the region is left as
// it was.
TEST_F(ShadowDrawTest, ADropShadowIsTheColourThroughTheMovedSoftRegion) {
    region_->setSoftEdge(2);
    const STATE was = state();
    SHADOW_OP op;
    const float angle = 3.0f * SH_PI / 4.0f;  // dx = cos(angle + pi) x 10 > 0, dy > 0
    op.setParams(1.0f, angle, 10.0f, 8.0f, &red_, TRUE, ellipse_.get(), FALSE);
    ASSERT_NO_FAILURE();
    draw(op);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(state(), was) << "the region as it was";
    const ShBytes got = pixels();

    // The reference: a copy of the ellipse moved there, soft, hard-edged.
    long double dx = 0, dy = 0;
    op.viewShadowVector(&dx, &dy);
    ASSERT_GT(dx, 5.0L);
    ASSERT_GT(dy, 5.0L);
    ELLIPSE moved;
    moved.setCenterSize(LONG_POINT(150, 100), 120, 80);
    moved.moveBy(FLOAT_POINT(static_cast<float>(dx), static_cast<float>(dy)));
    moved.setAntiAliased(FALSE);
    std::unique_ptr<REGION> reference(REGION::create(&moved, "test"));
    reference->setCurrentSoftEdge(8);
    ShBytes coverage(static_cast<std::size_t>(W) * H, 0);
    reference->initForLoadAlphas(1);
    reference->loadAlphas(reinterpret_cast<char*>(coverage.data()), all(), all(), 1);
    reference->endLoadAlphas();
    ASSERT_NO_FAILURE();
    ShBytes painted(before_.size());
    for (std::size_t i = 0; i < painted.size(); i += 4) {
        painted[i] = 255;
        painted[i + 1] = 255;
        painted[i + 2] = 0;
        painted[i + 3] = 0;
    }
    expectComposite(got, before_, painted, coverage, "drop_shadow");
}

// An inner shadow paints a band inside the object along the edges facing
// away from the shadow vector: inside the object and outside its moved copy
// the colour, inside both and outside the object nothing.
TEST_F(ShadowDrawTest, AnInnerShadowIsABandInsideTheObject) {
    const STATE was = state();
    SHADOW_OP op;
    op.setParams(1.0f, 0.0f, 20.0f, 0.0f, &red_, TRUE, ellipse_.get(), TRUE);  // the copy moved left by 20
    draw(op);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(state(), was) << "the region as it was";
    const ShBytes got = pixels();
    const auto at = [&](std::int32_t x, std::int32_t y) {
        const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
        return ShBytes(got.begin() + static_cast<std::ptrdiff_t>(i), got.begin() + static_cast<std::ptrdiff_t>(i) + 4);
    };
    const auto was_at = [&](std::int32_t x, std::int32_t y) {
        const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
        return ShBytes(before_.begin() + static_cast<std::ptrdiff_t>(i),
                       before_.begin() + static_cast<std::ptrdiff_t>(i) + 4);
    };
    // The ellipse spans x 90..210 at y 100; its copy 70..190.
    EXPECT_EQ(at(200, 100), (ShBytes{255, 255, 0, 0})) << "the band on the right";
    EXPECT_EQ(at(150, 100), was_at(150, 100)) << "inside both";
    EXPECT_EQ(at(95, 100), was_at(95, 100)) << "the left edge faces the vector";
    EXPECT_EQ(at(250, 100), was_at(250, 100)) << "outside the object";
    EXPECT_EQ(at(150, 30), was_at(150, 30)) << "outside the object";
    std::size_t changed = 0;
    for (std::size_t i = 0; i < got.size(); ++i) changed += got[i] != before_[i] ? 1 : 0;
    EXPECT_GT(changed, 1000u);
}

// The drop and inner shadows of an ellipse region over a gradient, against
// golden pictures of the test folder (exact). A missing golden picture is
// written there, to be looked at and kept, and the test fails.
class ShadowGoldenTest : public effect_roads::EffectRoadsTest {
protected:
    static constexpr std::int32_t GW = 120, GH = 90;

    void SetUp() override {
        effect_roads::EffectRoadsTest::SetUp();
        before_.resize(static_cast<std::size_t>(GW) * GH * 4);
        for (std::int32_t y = 0; y < GH; ++y)
            for (std::int32_t x = 0; x < GW; ++x) {
                std::uint8_t* px = &before_[(static_cast<std::size_t>(y) * GW + x) * 4];
                px[0] = 255;
                px[1] = static_cast<std::uint8_t>(10 + 2 * x);
                px[2] = static_cast<std::uint8_t>(230 - 2 * y);
                px[3] = 160;
            }
        makePicture(before_, GW, GH, RGBA8, 64, 64);
        ellipse_ = std::make_unique<ELLIPSE>();
        ellipse_->setCenterSize(LONG_POINT(60, 45), 64, 40);
        region_.reset(REGION::create(ellipse_.get(), "test"));
        ASSERT_NE(region_, nullptr);
    }
    void TearDown() override {
        dropPicture();
        region_.reset();
        ellipse_.reset();
        effect_roads::EffectRoadsTest::TearDown();
    }
    ::testing::AssertionResult matchesGolden(const ShBytes& got, const std::string& name) {
        const std::filesystem::path path = std::filesystem::path(GLIMMORA_TEST_DATA) / (name + ".png");
        if (!std::filesystem::exists(path)) {
            std::filesystem::create_directories(path.parent_path());
            golden::writeView(path, view(got));
            return ::testing::AssertionFailure() << "golden picture written: " << path;
        }
        std::int32_t width = 0, height = 0;
        const ShBytes want = golden::readPng(path, PNG_FORMAT_ARGB, &width, &height);
        if (width != GW || height != GH)
            return ::testing::AssertionFailure() << "golden picture of another size: " << path;
        return imagesMatch(view(got), view(want), 0, name);
    }

    ShBytes before_;
    std::unique_ptr<ELLIPSE> ellipse_;
    std::unique_ptr<REGION> region_;
};

TEST_F(ShadowGoldenTest, DropAndInnerShadowsOfAnEllipse) {
    const struct {
        const char* golden;
        float opacity, angle, distance, softness;
        bool inner;
    } CASES[] = {
        {"shadow_drop_ellipse", 0.75f, 3.0f * SH_PI / 4.0f, 10.0f, 4.0f, false},
        {"shadow_inner_ellipse", 1.0f, SH_PI / 4.0f, 8.0f, 3.0f, true},
    };
    RGB_COLOR colour;
    colour.setRGB(0.15f, 0.1f, 0.45f);
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.golden);
        refill(before_);
        SHADOW_OP op;
        op.setParams(c.opacity, c.angle, c.distance, c.softness, &colour, TRUE, ellipse_.get(),
                     c.inner ? TRUE : FALSE);
        ASSERT_NO_FAILURE();
        picture_->viewRegionLayer()->addRegion(region_.get(), TRUE);
        picture_->softCommitActiveStore();
        op.replayOn(picture_.get());
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        ASSERT_NO_FAILURE();
        const ShBytes got = pixels();
        EXPECT_NE(got, before_);
        EXPECT_TRUE(matchesGolden(got, c.golden));
    }
}

// Opacity 0 draws nothing and changes nothing.
TEST_F(ShadowDrawTest, OpacityZeroDrawsNothing) {
    const STATE was = state();
    SHADOW_OP op;
    op.setParams(0.0f, 1.0f, 10.0f, 4.0f, &red_, TRUE, ellipse_.get(), FALSE);
    draw(op);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(), before_);
    EXPECT_EQ(state(), was);
}

// A drawing that fails at any of the allocations of its preparing steps
// (the copies of the outline, the inverted shape, the moved and softened
// region) puts the region, its shape, soft edge, anti-aliasing and lens mask
// back and reports the failure. (The picture's painting itself is swept by
// its own tests.)
TEST_F(ShadowDrawTest, AFailureAnywhereLeavesTheRegionAsItWas) {
    if (!allocationFailuresInjected()) GTEST_SKIP() << "no allocation can be made to fail in this build";
    region_->setSoftEdge(2);
    for (const bool inner : {false, true}) {
        const STATE was = state();
        int failures = 0;
        for (int n = 1; n <= 24; ++n) {
            SCOPED_TRACE(std::string(inner ? "inner" : "drop") + ", allocation " + std::to_string(n));
            SHADOW_OP op;
            op.setParams(1.0f, 0.5f, 12.0f, 6.0f, &red_, TRUE, ellipse_.get(), inner ? TRUE : FALSE);
            ASSERT_NO_FAILURE();
            picture_->viewRegionLayer()->addRegion(region_.get(), TRUE);
            picture_->softCommitActiveStore();
            ASSERT_NO_FAILURE();
            failAllocationIn(n);
            op.replayOn(picture_.get());
            const bool reached = allocationFailureReached();
            failAllocationIn(0);
            if (statusFailed()) ++failures;
            clearError();
            picture_->viewRegionLayer()->removeAllRegions(FALSE);
            clearError();
            EXPECT_EQ(state(), was);
            if (!reached) break;
        }
        EXPECT_GT(failures, 0) << "some allocation failed the drawing";
    }
}

}  // namespace
