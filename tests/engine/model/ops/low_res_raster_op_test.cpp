// The base of the low-resolution raster ops: the stored body and the history
// records of every concrete class through an object file (bytes compared at
// their offsets), the history each transform records (a move truncated), the
// refused bilinear map, the offset and history scaled by the conversion and
// replayed on the new op in order, and the graphics a same-file copy of an
// offline picture shares: alive while any op lists them, freed by the last.
#include "engine/model/ops/low_res_raster_op.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_object.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/flip_op.h"
#include "engine/model/ops/low_res_ops.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"
#include "engine/model/picture/picture.h"
#include "support/bred_drive.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

// A recorded op of each concrete class.
struct CLASS_CASE {
    const char* name;
    Otype class_id;
    std::function<LOW_RES_RASTER_OP*()> make;
};
const CLASS_CASE CLASSES[] = {
    {"clip", 154, [] { return new LOW_RES_CLIP_OP; }},
    {"clone", 155, [] { return new LOW_RES_CLONE_OP; }},
    {"pattern", 156, [] { return new LOW_RES_PATTERN_OP; }},
};

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

class LowResOpFileTest : public ObjectRoundTripTest {};

// Each class stores RASTER_OP's body and the offset and ownership bytes at
// 260-275 (stored at 256-271), registers its own class id, and keeps its
// history of move, scale, shear, rotate and flip records through the file,
// each record's body with its factors, angle and anchor.
TEST_F(LowResOpFileTest, EveryClassRoundTripsItsBodyAndItsHistoryRecords) {
    for (const CLASS_CASE& c : CLASSES) {
        SCOPED_TRACE(c.name);
        LOW_RES_RASTER_OP* op = c.make();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op->viewClassId(), c.class_id);
        op->setLinksOwned(TRUE);
        op->setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, RECTANGLE::create(LONG_POINT(10, 20), LONG_POINT(40, 50)));
        LONG_POINT offset(5, -3);
        offset.flag = 2;
        op->setOffset(offset);
        op->setOwnsGraphics(TRUE);
        op->moveBy(2.9f, -1.2f);
        op->scale(2.0f, 0.5f, LONG_POINT(3, 4));
        op->shear(0.25f, 0.0f, LONG_POINT(1, 2));
        op->rotate(0.5f, LONG_POINT(6, 7));
        op->flip(1.0f, LONG_POINT(8, 9));
        ASSERT_NO_FAILURE();
        const std::vector<std::uint8_t> written = storedBody(op);
        ASSERT_EQ(written.size(), 272u);
        const std::vector<std::int32_t> ids = writeObjects(std::string("low_res_") + c.name + ".q418", {op});

        auto* loaded = readBack<LOW_RES_RASTER_OP>(ids[0]);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->viewClassId(), c.class_id);
        EXPECT_EQ(storedBody(loaded), written);
        const std::vector<std::uint8_t> fields =
            StoredBytes(272).i16(256, 2).i32(260, 5).i32(264, -3).bytes();
        std::vector<std::uint8_t> want = slice(fields, 256, 272);
        want[12] = 1;  // owns-graphics
        EXPECT_EQ(slice(written, 256, 272), want);

        const std::vector<BRED_OP*> records = opsOf(loaded->viewHistory());
        ASSERT_EQ(records.size(), 5u);
        const Otype classes[] = {11, 15, 26, 46, 78};
        for (std::size_t i = 0; i < 5; ++i) {
            ASSERT_NE(records[i], nullptr);
            EXPECT_EQ(records[i]->viewClassId(), classes[i]);
        }
        // Record bodies, stored from body offset 4: the centre at 48 (flag
        // word, then x and y at 52 and 56), the record's own fields from 60.
        const std::vector<std::uint8_t> move = storedBody(records[0]);
        EXPECT_EQ(slice(move, 56, 68), slice(StoredBytes(68).f32(60, 2.0f).f32(64, -1.0f).bytes(), 56, 68))
            << "the move is kept truncated";
        const std::vector<std::uint8_t> scaled = storedBody(records[1]);
        EXPECT_EQ(slice(scaled, 44, 64),
                  slice(StoredBytes(64).f32(48, 3.0f).f32(52, 4.0f).f32(56, 2.0f).f32(60, 0.5f).bytes(), 44, 64));
        const std::vector<std::uint8_t> sheared = storedBody(records[2]);
        EXPECT_EQ(slice(sheared, 44, 64),
                  slice(StoredBytes(64).f32(48, 1.0f).f32(52, 2.0f).f32(56, 0.25f).f32(60, 0.0f).bytes(), 44, 64));
        const std::vector<std::uint8_t> turned = storedBody(records[3]);
        EXPECT_EQ(slice(turned, 44, 60),
                  slice(StoredBytes(60).f32(48, 6.0f).f32(52, 7.0f).f32(56, 0.5f).bytes(), 44, 60));
        const std::vector<std::uint8_t> flipped = storedBody(records[4]);
        EXPECT_EQ(slice(flipped, 44, 60),
                  slice(StoredBytes(60).f32(48, 8.0f).f32(52, 9.0f).f32(56, 1.0f).bytes(), 44, 60));
        reopened_->close(FALSE);
        reopened_.reset();
    }
}

// ----- The history and the conversion

class LowResHistoryTest : public BredTest {};

// A move is recorded truncated toward zero while the op moves by the float
// amounts; bilinear is refused and records nothing; a transform made inside
// another (a scale and move) records each step once.
TEST_F(LowResHistoryTest, TransformsRecordThemselvesAndBilinearIsRefused) {
    LOW_RES_CLIP_OP op;
    op.setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(20, 20)));
    op.moveBy(2.9f, -1.2f);
    ASSERT_NO_FAILURE();
    std::vector<BRED_OP*> records = opsOf(op.viewHistory());
    ASSERT_EQ(records.size(), 1u);
    auto* move = dynamic_cast<MOVE_OP*>(records[0]);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->viewDisplacement().x, 2.0f);
    EXPECT_EQ(move->viewDisplacement().y, -1.0f);

    op.bilinear(LONG_POINT(0, 0), LONG_POINT(5, 0), LONG_POINT(0, 5), LONG_POINT(5, 5));
    EXPECT_EQ(statusCode(), -3);
    EXPECT_STREQ(statusLocation(), LOC_LOW_RES_BILINEAR);
    clearError();
    EXPECT_EQ(opsOf(op.viewHistory()).size(), 1u);

    op.scaleAndMove(2.0f, 2.0f, FLOAT_POINT(0.0f, 0.0f), FLOAT_POINT(3.0f, 0.0f));
    ASSERT_NO_FAILURE();
    records = opsOf(op.viewHistory());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]->viewClassId(), SCALE_OP::CLASS_ID);
    EXPECT_EQ(records[2]->viewClassId(), MOVE_OP::CLASS_ID);
}

// The box of the op's working shape (its shape carried through the
// transforms it accumulated).
BBOX shapeBoxOf(RASTER_OP* op) {
    GEOM_COMP* shape = nullptr;
    op->viewWorkShape(&shape);
    BBOX box;
    if (shape) shape->viewBBox(box);
    return box;
}

// The conversion scales the offset ((5, 3) by 2.5 gives (12, 7)), the area
// shape and every record, and replays the records on the new op in their
// order: a move, then a rotation, each at full resolution.
TEST_F(LowResHistoryTest, TheConversionScalesTheHistoryAndReplaysItInOrder) {
    auto* op = new LOW_RES_CLIP_OP;
    op->setLinksOwned(TRUE);
    op->setAreaShape(RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(20, 14)));
    op->setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(20, 14)));
    op->setOffset(LONG_POINT(5, 3));
    op->moveBy(5.0f, 0.0f);
    op->rotate(1.5707964f, LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();

    BRED_OP* replacement = nullptr;
    op->scaleBy(picture_.get(), nullptr, BBOX(0, 0, 199, 199), 2.5f, 2.5f, LONG_POINT(0, 0), &replacement);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewOffset().x, 12);
    EXPECT_EQ(op->viewOffset().y, 7);
    std::unique_ptr<BRED_OP> made(replacement);
    auto* clip = dynamic_cast<CLIP_OP*>(replacement);
    ASSERT_NE(clip, nullptr) << "a low-resolution clip becomes a clip op";
    EXPECT_TRUE(clip->viewLinksOwned());

    // The same steps at full resolution on a clip op over the scaled area
    // (the remap grows a rectangle by one pixel to the right and down).
    const auto reference = [](bool move_first) {
        auto ref = std::make_unique<CLIP_OP>();
        ref->setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, RECTANGLE::create(LONG_POINT(25, 25), LONG_POINT(51, 36)));
        if (move_first) ref->moveBy(12.5f, 0.0f);
        ref->rotate(1.5707964f, LONG_POINT(0, 0));
        if (!move_first) ref->moveBy(12.5f, 0.0f);
        return ref;
    };
    const BBOX got = shapeBoxOf(clip);
    EXPECT_EQ(got, shapeBoxOf(reference(true).get()));
    EXPECT_NE(got, shapeBoxOf(reference(false).get())) << "the order of the records matters";
    delete op;
}

// ----- Graphics shared by a copy within the file of an offline picture

class LowResSharingTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        picture_->setReductionFactor(2);
        picture_->viewOpRasterMgr(&mgr_);
        ASSERT_NE(mgr_, nullptr);
    }
    // A recorded clip op of the picture's file that owns one lens.
    LOW_RES_CLIP_OP* ownerOf(LENS* owned) {
        auto* op = new LOW_RES_CLIP_OP;
        op->setLinksOwned(TRUE);
        op->setOwnRasterMgr(mgr_);
        op->setOpRasterMgr(mgr_);
        op->setOwnsGraphics(TRUE);
        GRAPHIC_LIST* list = GRAPHIC_LIST::create("test");
        list->addAtEnd(owned);
        op->setLinkAt(LOW_RES_RASTER_OP::GRAPHIC_LIST_LINK, list);
        op->setAreaShape(RECTANGLE::create(LONG_POINT(2, 2), LONG_POINT(8, 8)));
        return op;
    }
    // A lens with a region and shape of its own (an op that owns a lens
    // deletes them with it).
    static LENS* ownLens() {
        REGION* r = REGION::create(RECTANGLE::create(LONG_POINT(2, 2), LONG_POINT(8, 8)), "test");
        return new LENS(r, ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE));
    }
    OP_RASTER_MGR* mgr_ = nullptr;
};

// A copy within the file shares the owner's graphics and does not own
// them: its destruction leaves them to the owner. A copy into another file
// owns duplicates of its own.
TEST_F(LowResSharingTest, ASameFileCopySharesTheGraphicsAndLeavesThemToTheOwner) {
    LENS* lens = ownLens();
    std::unique_ptr<LOW_RES_CLIP_OP> owner(ownerOf(lens));
    BRED_OP* out = nullptr;
    Boolean made = FALSE;
    owner->duplicate(mgr_, &out, &made);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(made);
    auto* copy = dynamic_cast<LOW_RES_CLIP_OP*>(out);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->ownsGraphics());
    EXPECT_EQ(membersAs<GRAPHIC>(copy->viewGraphicList()), std::vector<GRAPHIC*>{lens});
    EXPECT_EQ(LOW_RES_RASTER_OP::viewSharedListers(lens), 1);
    delete copy;
    EXPECT_EQ(LOW_RES_RASTER_OP::viewSharedListers(lens), 0);
    EXPECT_EQ(membersAs<GRAPHIC>(owner->viewGraphicList()), std::vector<GRAPHIC*>{lens});
    EXPECT_EQ(lens->viewRegion()->viewShape()->viewClassId(), RECTANGLE::CLASS_ID) << "the lens is alive";

    // Into another file (no manager): the copy owns a duplicate.
    owner->duplicate(nullptr, &out, &made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> other(out);
    auto* foreign = dynamic_cast<LOW_RES_CLIP_OP*>(out);
    ASSERT_NE(foreign, nullptr);
    EXPECT_TRUE(foreign->ownsGraphics());
    const std::vector<GRAPHIC*> theirs = membersAs<GRAPHIC>(foreign->viewGraphicList());
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_NE(theirs[0], lens);
    EXPECT_EQ(LOW_RES_RASTER_OP::viewSharedListers(lens), 0);
}

// The owner going first leaves the shared graphics alive for the copy,
// which still converts (replaying them) and frees them when it goes (the
// sanitizer's leak and use checks watch both).
TEST_F(LowResSharingTest, ACopyWhoseOriginalWasDeletedStillConverts) {
    LENS* lens = ownLens();
    auto* owner = ownerOf(lens);
    BRED_OP* out = nullptr;
    Boolean made = FALSE;
    owner->duplicate(mgr_, &out, &made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> copy(out);
    auto* shared = dynamic_cast<LOW_RES_CLIP_OP*>(out);
    ASSERT_NE(shared, nullptr);
    delete owner;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(LOW_RES_RASTER_OP::viewSharedListers(lens), 1);
    EXPECT_EQ(membersAs<GRAPHIC>(shared->viewGraphicList()), std::vector<GRAPHIC*>{lens});

    BRED_OP* replacement = nullptr;
    shared->scaleBy(picture_.get(), mgr_, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1), 2.0f, 2.0f,
                    LONG_POINT(0, 0), &replacement);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> converted(replacement);
    ASSERT_NE(dynamic_cast<CLIP_OP*>(replacement), nullptr);
    copy.reset();
    EXPECT_EQ(LOW_RES_RASTER_OP::viewSharedListers(lens), 0);
}

}  // namespace
