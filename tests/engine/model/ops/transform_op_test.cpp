// The transform op base: stored bodies of the base (through a concrete op of
// its class id) and of the rotate op, read back from a file; the outline the
// init step picks for each selection; the transform mode; the centre's
// scaling; the base operations a subclass must provide.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/transform_op.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"
#include "support/transform_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A concrete op of the base's class id and layout.
class PlainTransformOp : public TRANSFORM_OP {
public:
    PlainTransformOp() : TRANSFORM_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}
    explicit PlainTransformOp(const ImplConstr& ic) : TRANSFORM_OP(ic) {}
};

// The file format holds no object of the abstract base's class id: its
// body is read back through the rotate op, whose body continues it.
using TransformOpFileTest = ObjectRoundTripTest;

// Stored offsets are body offsets less 4: own-outline flag at 40, the
// centre's flag word at 44, x at 48, y at 52, the rotate op's angle at 56.
TEST_F(TransformOpFileTest, BodiesRoundTripWithTheCentreAndTheAngle) {
    auto* plain = new ROTATE_OP;
    plain->setOwnOutline(TRUE);
    FLOAT_POINT centre(12.5f, -7.25f);
    centre.flag = 3;
    plain->setTransformCenterPoint(centre);
    auto* fresh = new ROTATE_OP;
    auto* rotate = new ROTATE_OP;
    rotate->setAngleDegrees(-390);
    rotate->setTransformCenterPoint(FLOAT_POINT(64.0f, 0.5f));
    rotate->setLinksOwned(TRUE);
    const std::vector<std::int32_t> ids = writeObjects("transform.q418", {plain, fresh, rotate});

    struct CASE {
        std::int32_t id;
        Otype class_id;
        Bytes golden;
    } cases[] = {
        {ids[0], ROTATE_OP::CLASS_ID,
         StoredBytes(60).i32(40, 1).i16(44, 3).f32(48, 12.5f).f32(52, -7.25f).bytes()},
        {ids[1], ROTATE_OP::CLASS_ID, StoredBytes(60).bytes()},
        {ids[2], ROTATE_OP::CLASS_ID,
         StoredBytes(60).i32(36, 1).f32(48, 64.0f).f32(52, 0.5f).f32(56, static_cast<float>(-30 * 3.141592653589793 * 0.005555555555555556)).bytes()},
    };
    PERS_OBJECT_FILE* file = reopen();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.id);
        PERS_OBJECT* object = nullptr;
        file->viewObject(c.id, &object);
        ASSERT_NO_FAILURE();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->viewClassId(), c.class_id);
        EXPECT_EQ(storedBody(object), c.golden);
        auto* op = dynamic_cast<TRANSFORM_OP*>(object);
        ASSERT_NE(op, nullptr);
        EXPECT_TRUE(op->modifiesPicture());
        EXPECT_FALSE(op->isRecordable());
        EXPECT_TRUE(op->isTransformOp());
    }
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[2], &object);
    auto* loaded = dynamic_cast<ROTATE_OP*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewKind(), OP_KIND_ROTATE);
    EXPECT_EQ(loaded->viewTransformMode(), 0);
    EXPECT_EQ(loaded->viewTransformCenter().x, 64.0f);
}

// The transform mode keeps 400 to 402; anything else is 403. The centre
// scales about an anchor in floats (c * s + a - s * a). The operations only
// a subclass provides report -3 at their own locations.
TEST(TransformOpBase, ModeCentreScalingAndTheAbstractOperations) {
    PlainTransformOp op;
    EXPECT_EQ(op.viewTransformMode(), TRANSFORM_MODE_DEFAULT);
    for (const auto& [given, kept] : {std::pair{399, 403}, {400, 400}, {401, 401}, {402, 402}, {404, 403}, {0, 403}}) {
        op.setTransformMode(given);
        EXPECT_EQ(op.viewTransformMode(), kept) << given;
    }
    op.setTransformCenterPoint(FLOAT_POINT(10.0f, 20.0f));
    op.scale(2.0f, 0.5f, FLOAT_POINT(4.0f, 8.0f));
    EXPECT_EQ(op.viewTransformCenter().x, 16.0f);
    EXPECT_EQ(op.viewTransformCenter().y, 14.0f);
    op.scale(3.0f, 1.0f, LONG_POINT(1, 1));
    EXPECT_EQ(op.viewTransformCenter().x, 46.0f);
    struct CALL {
        void (*call)(PlainTransformOp&);
        const char* location;
    } calls[] = {
        {[](PlainTransformOp& o) { o.__transformLens(nullptr); }, "TRANSFORM_OP::__transformLens( LENS *lens_ptr )"},
        {[](PlainTransformOp& o) { o.__transformRegion(nullptr); },
         "TRANSFORM_OP::__transformRegion( REGION *region_ptr )"},
        {[](PlainTransformOp& o) { o.replayRaster(nullptr); }, "TRANSFORM_OP::replayRaster( RASTER_OP *)"},
    };
    for (const CALL& c : calls) {
        c.call(op);
        EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
        EXPECT_STREQ(statusLocation(), c.location);
        clearError();
    }
}

using TransformInitTest = TransformTest;

// The outline for each selection: one lens and the rotate op, a copy of its
// shape about its centroid; two lenses (mode 4), the enclosing rectangle
// about its centre; a region, the rectangle round it; an RTOP without a
// shape, nothing; lens mode with nothing gathered, -28000 with nothing
// shown.
TEST_F(TransformInitTest, TheOutlineStandsForTheSelection) {
    rotate_->bind(bred_.get());
    LENS* a = lensOver(10, 10, 30, 20);
    LENS* b = lensOver(40, 50, 70, 90);
    select(a);
    rotate_->_initTransformOp();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_NE(rotate_->viewOutline(), nullptr);
    EXPECT_NE(dynamic_cast<RECTANGLE*>(rotate_->viewOutline()), nullptr);
    expectNear(cornersOf(rotate_->viewOutline()), cornersOf(a->viewRegion()->viewShape()), 0);
    EXPECT_EQ(rotate_->viewTransformCenter().x, 20.0f);
    EXPECT_EQ(rotate_->viewTransformCenter().y, 15.0f);
    EXPECT_TRUE(picture_->viewRbandRendLayer()->isOutlineDrawn(rotate_->viewOutline()));
    EXPECT_EQ(TRANSFORM_OP::viewOpTotal(), 0);
    rotate_->_initTransformOp();  // shown: nothing happens
    // The transform's outline beside the selected lens's own.
    EXPECT_TRUE(picture_->viewRbandRendLayer()->isOutlineDrawn(a->viewRegion()->viewShape()));
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), 2);
    rotate_->_removeOutline();
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), 1);

    select(b);
    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_MIXED);
    rotate_->_initTransformOp();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    expectNear(cornersOf(rotate_->viewOutline()), {{10, 10}, {70, 10}, {70, 90}, {10, 90}}, 0);
    EXPECT_EQ(rotate_->viewTransformCenter().x, 40.0f);
    EXPECT_EQ(rotate_->viewTransformCenter().y, 50.0f);
    rotate_->_removeOutline();

    // A centre set by the session is kept.
    const FLOAT_POINT picked(3.0f, 4.0f);
    session_->setTransformCenter(&picked);
    rotate_->_initTransformOp();
    EXPECT_EQ(rotate_->viewTransformCenter().x, 3.0f);
    rotate_->_removeOutline();
    session_->setTransformCenter(nullptr);

    // Lens mode with nothing to gather.
    picture_->viewSelection()->clear(FALSE);
    picture_->viewSelection()->setMode(SELECTION_LENSES);
    rotate_->_initTransformOp();
    EXPECT_EQ(statusCode(), TRANSFORM_NO_SELECTION);
    EXPECT_STREQ(statusLocation(), LOC_TRANSFORM_INIT);
    clearError();
    EXPECT_EQ(rotate_->viewOutline(), nullptr);
    EXPECT_EQ(rotate_->viewPicture(), picture_.get());

    picture_->viewSelection()->setMode(SELECTION_NONE);
    RTOP* rtop = nullptr;
    picture_->addRtop(&rtop);
    ASSERT_NE(rtop, nullptr);
    picture_->viewSelection()->addRtop(rtop, FALSE);
    rotate_->_initTransformOp();
    EXPECT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(rotate_->viewOutline(), nullptr);
    EXPECT_EQ(picture_->viewRbandRendLayer()->viewDrawnCount(), 0) << "clearing the selection took its outlines off; an RTOP draws none";
}

}  // namespace
