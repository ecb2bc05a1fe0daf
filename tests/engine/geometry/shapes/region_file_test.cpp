// Regions through object files: the stored body and every attachment read
// back byte for byte, old regions without a reference box, regions in a
// region list, and the soft edge interpolated between two keyframe files.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "support/opacity_spread_maker.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "support/object_round_trip.h"
#include "support/text_stand_in.h"

namespace {

// Builds regions in memory, copies out the stored body of each object, writes the region or list
// to a file and compares the reopened objects with those bytes. Only the root object is handed to
// the writer, so attachments and members have to come back through its links, and a lost or
// misdirected link fails just as a changed byte does. The keyframe test further down has a fixture
// of its own, because it needs several files open together.
class RegionFileTest : public ObjectRoundTripTest {};

template <class T>
T* linked(PERS_OBJECT* object, int slot) {
    return dynamic_cast<T*>(object->viewLinkSlot(slot).object);
}

// The order of the setup matters: the soft edge is set before the move and the position is
// remembered after it. The reference box therefore stays at the old place while the centre is the
// new one, and the expected bytes can tell the two apart.
TEST_F(RegionFileTest, RegionAndAttachmentsKeepTheirBytes) {
    TextClassStandIn text_class;
    auto* shape = RECTANGLE::create(LONG_POINT(10, 20), LONG_POINT(109, 69));
    REGION* region = REGION::create(shape, "test");
    ASSERT_NE(region, nullptr);
    region->setSoftEdge(6);
    region->moveBy(FLOAT_POINT(3, 4));
    region->rememberPosition();
    region->setMarker(-2);
    std::unique_ptr<OPACITY_SPREAD> spread(makeOpacitySpread(OPACITY_SPREAD::SHAPE_CLASS_ID, 7, 255));
    // Has to come before setOpacitySpread, which attaches a copy; a later change to this object
    // would not reach the region.
    spread->setBodyInt16(OPACITY_SPREAD::ANGLE_OFFSET, 33);
    std::unique_ptr<SHADOW_STAND_IN> shadow(SHADOW_STAND_IN::create("test"));
    // Every ninth byte from 4 on holds its own index, 4, 13, 22 and so on up to 238, so a byte
    // that is lost or shifted in the file shows up as a mismatch.
    for (int i = 4; i < 240; i += 9) shadow->viewShadowObject()->viewBody()[i] = static_cast<std::uint8_t>(i);
    // Puts the previous host back on every way out, including the early return of a failed ASSERT.
    // Otherwise later tests would find a pointer to this test's local host.
    struct SavedHost {
        GEOMETRY_HOST* host = geometryState().host;
        ~SavedHost() { geometryState().host = host; }
    } saved;
    region->setShadowOp(shadow.get());
    std::unique_ptr<GEOM_COMP> pasted_shape(RECTANGLE::create(LONG_POINT(1, 2), LONG_POINT(30, 40)));
    std::unique_ptr<REGION> pasted(REGION::create(pasted_shape.get(), "test"));
    region->addPasteMask(nullptr, pasted.get(), TRUE);
    // Both masks at once: only a file can hold them (each setter keeps one).
    MASK* gray = MASK::create("test");
    ASSERT_NE(gray, nullptr);
    gray->setOffset(LONG_POINT(5, 6));
    region->viewLensMask()->setLinkAt(LENS_MASK::GRAY_MASK_LINK, gray);
    auto* text = new STAND_IN_TEXT();
    // The product wraps at 256, so byte 37 holds 259 - 256 = 3. Neighbouring bytes still differ,
    // which makes a shift by one visible.
    for (int i = 4; i < 244; ++i) text->viewBody()[i] = static_cast<std::uint8_t>(i * 7);
    region->setLinkAt(REGION::TEXT_LINK, text);
    // A spread is copied with the current picture's manager.
    class PictureHost : public GEOMETRY_HOST {
        void updateBeachBall() override {}
        Boolean viewCurrentPictureState(Boolean*) override { return FALSE; }
        void redrawShape(RBAND_REND_LAYER*, GEOM_COMP*, Boolean) override {}
        void redrawKnots(RBAND_REND_LAYER*, GEOM_COMP*) override {}
        // TRUE says that a picture exists even though its manager is null. When the host has no
        // picture, attaching a copied spread is refused with REGION_NO_PICTURE.
        Boolean viewPictureRasterMgr(OP_RASTER_MGR** mgr) override {
            *mgr = nullptr;
            return TRUE;
        }
    } host;
    geometryState().host = &host;
    region->setOpacitySpread(spread.get());
    ASSERT_NO_FAILURE();

    FLOAT_BBOX box;
    shape->viewBBox(box);
    // The box the shape had when setSoftEdge ran. BBOX takes top, left, right, bottom, so the
    // corner (10, 20) becomes 20, 10, and the later move by (3, 4) must not show up here.
    const BBOX reference(20, 10, 109, 69);
    // The width is at 0, the marker at 4, the remembered centre at 12 and 16 and the reference box
    // from 20 on. With the shape moved to x 13..112 and y 24..73, the centre is (62.5, 48.5).
    const std::vector<std::uint8_t> expected = StoredBytes(36)
                                                   .i32(0, 6)
                                                   .i16(4, -2)
                                                   .i16(8, 0)
                                                   .f32(12, (box.left + box.right) / 2)
                                                   .f32(16, (box.top + box.bottom) / 2)
                                                   .i32(20, reference.top)
                                                   .i32(24, reference.left)
                                                   .i32(28, reference.right)
                                                   .i32(32, reference.bottom)
                                                   .bytes();
    EXPECT_EQ(storedBody(region), expected);
    // The bodies are copied out before anything is written, so the comparisons after reopening use
    // plain bytes and do not depend on the original objects.
    const std::vector<std::uint8_t> spread_body = storedBody(region->viewOpacitySpread());
    const std::vector<std::uint8_t> shadow_body = storedBody(region->viewShadowOp()->viewShadowObject());
    const std::vector<std::uint8_t> lens_body = storedBody(region->viewLensMask());
    const std::vector<std::uint8_t> paste_body = storedBody(region->viewPasteMask());
    const std::vector<std::uint8_t> gray_body = storedBody(region->viewGrayMask());
    const std::vector<std::uint8_t> pasted_body = storedBody(region->viewPasteMask()->viewRegion());
    const std::vector<std::uint8_t> text_body = storedBody(text);
    const std::vector<std::uint8_t> shape_body = storedBody(shape);
    // The 7 and the angle 33 fill all four bytes. The opacity of 255 has no place in this body, so
    // the comparison does not cover it.
    EXPECT_EQ(spread_body, StoredBytes(4).i16(0, 7).i16(2, 33).bytes());
    // The stored 1 is the TRUE passed to addPasteMask.
    EXPECT_EQ(paste_body, StoredBytes(4).i32(0, 1).bytes());
    EXPECT_EQ(gray_body, StoredBytes(12).i32(4, 5).i32(8, 6).bytes());

    const std::vector<std::int32_t> ids = writeObjects("region.pof", {region});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<REGION*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewBodyLength(), 36);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 5);
    EXPECT_EQ(storedBody(loaded), expected);
    EXPECT_EQ(loaded->viewSoftEdge(), 6);
    ASSERT_NE(loaded->viewShape(), nullptr);
    EXPECT_EQ(storedBody(loaded->viewShape()), shape_body);
    // A width of 6 adds 3 on each side. The moved shape still has the 100 x 50 size of the
    // reference box, so loading does not rescale the width.
    EXPECT_EQ(loaded->viewBBox(), FLOAT_BBOX(box.top - 3, box.left - 3, box.right + 3, box.bottom + 3));
    ASSERT_NE(loaded->viewOpacitySpread(), nullptr);
    EXPECT_EQ(loaded->viewOpacitySpread()->viewClassId(), OPACITY_SPREAD::SHAPE_CLASS_ID);
    EXPECT_EQ(storedBody(loaded->viewOpacitySpread()), spread_body);
    ASSERT_NE(loaded->viewShadowOp(), nullptr);
    EXPECT_EQ(storedBody(loaded->viewShadowOp()->viewShadowObject()), shadow_body);
    // The shadow's object points back to its region through slot 1. That link has to lead to this
    // loaded instance and not to a second copy of the region.
    EXPECT_EQ(loaded->viewShadowOp()->viewShadowObject()->viewLinkSlot(1).object, loaded);
    ASSERT_NE(loaded->viewLensMask(), nullptr);
    EXPECT_EQ(storedBody(loaded->viewLensMask()), lens_body);
    ASSERT_TRUE(loaded->hasPasteMask());
    ASSERT_TRUE(loaded->hasGrayMask());
    EXPECT_EQ(storedBody(loaded->viewPasteMask()), paste_body);
    EXPECT_EQ(storedBody(loaded->viewGrayMask()), gray_body);
    ASSERT_NE(loaded->viewPasteMask()->viewRegion(), nullptr);
    EXPECT_EQ(storedBody(loaded->viewPasteMask()->viewRegion()), pasted_body);
    ASSERT_NE(loaded->viewTextObject(), nullptr);
    EXPECT_EQ(loaded->viewTextObject()->viewClassId(), REGION::TEXT_CLASS_ID);
    EXPECT_EQ(storedBody(loaded->viewTextObject()), text_body);
    EXPECT_TRUE(loaded->isText());
}

TEST_F(RegionFileTest, StoredWidthWithoutReferenceBoxTakesTheShapesBox) {
    // Older regions carry a width without a reference box: all zero (a body
    // widened from an older layout) or empty.
    const BBOX missing[] = {BBOX(0, 0, 0, 0), BBOX()};
    for (const BBOX& reference : missing) {
        SCOPED_TRACE(reference.right);
        auto* shape = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(40, 30));
        REGION* region = REGION::create(shape, "test");
        // Written straight into the body, because setSoftEdge would also record the shape's box as
        // the reference and the missing box could not be tested.
        region->setBodyInt32(REGION::STORED_SOFT_EDGE_OFFSET, 6);
        region->setBodyInt32(REGION::REFERENCE_BBOX_OFFSET, reference.top);
        region->setBodyInt32(REGION::REFERENCE_BBOX_OFFSET + 4, reference.left);
        region->setBodyInt32(REGION::REFERENCE_BBOX_OFFSET + 8, reference.right);
        region->setBodyInt32(REGION::REFERENCE_BBOX_OFFSET + 12, reference.bottom);
        const std::vector<std::int32_t> ids = writeObjects(reference.right == 0 ? "old_zero.pof" : "old_empty.pof", {region});
        PERS_OBJECT* object = nullptr;
        reopen()->viewObject(ids[0], &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<REGION*>(object);
        ASSERT_NE(loaded, nullptr);
        // With the shape's own box as the reference the ratio is 1, so the width stays 6 and the
        // region's box grows by 3 on each side, for example from right 40 to 43.
        EXPECT_EQ(loaded->viewReferenceBBox(), BBOX(0, 0, 40, 30));
        EXPECT_EQ(loaded->viewSoftEdge(), 6);
        EXPECT_EQ(loaded->viewBBox(), FLOAT_BBOX(-3, -3, 43, 33));
        // Closes and drops this pass's file before the next pass writes and reopens another one
        // through the same fixture member.
        reopened_->close(FALSE);
        reopened_.reset();
    }
}

TEST_F(RegionFileTest, RegionListHoldsRealRegions) {
    REGION_LIST* list = REGION_LIST::create("test");
    auto* a = REGION::create(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(5, 5)), "test");
    auto* b = REGION::create(RECTANGLE::create(LONG_POINT(7, 7), LONG_POINT(9, 9)), "test");
    b->setSoftEdge(3);
    list->addAtEnd(a);
    list->addAtEnd(b);
    const std::vector<std::uint8_t> b_body = storedBody(b);
    const std::vector<std::int32_t> ids = writeObjects("regions.pof", {list});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<REGION_LIST*>(object);
    ASSERT_NE(loaded, nullptr);
    PERS_OBJECT* member = nullptr;
    // Positions count from 0, so this asks for b, the member that has a soft edge.
    loaded->viewAt(1, &member);
    ASSERT_NO_FAILURE();
    auto* second = dynamic_cast<REGION*>(member);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(storedBody(second), b_body);
    EXPECT_EQ(second->viewSoftEdge(), 3);
}

TEST_F(RegionFileTest, GraphCopyMakesOneCopyOfARegion) {
    REGION* region = REGION::create(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(30, 20)), "test");
    std::unique_ptr<SHADOW_STAND_IN> shadow(SHADOW_STAND_IN::create("test"));
    region->setShadowOp(shadow.get());
    region->setSoftEdge(4);
    const std::vector<std::int32_t> ids = writeObjects("graph.pof", {region});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    auto* loaded = dynamic_cast<REGION*>(object);
    ASSERT_NE(loaded, nullptr);
    // While this table exists, duplicate answers the copy it already made of the same object. It
    // is destroyed right after the two calls, so that copies made later are not matched against
    // it.
    ENTITY_TABLE::create(64);
    REGION* first = nullptr;
    REGION* second = nullptr;
    loaded->duplicate(nullptr, &first);
    loaded->duplicate(nullptr, &second);
    ENTITY_TABLE::destroy();
    ASSERT_NO_FAILURE();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_NE(first->viewShape(), loaded->viewShape());
    EXPECT_EQ(first->viewSoftEdge(), 4);
    ASSERT_NE(first->viewShadowOp(), nullptr);
    EXPECT_EQ(first->viewShadowOp()->viewShadowObject()->viewLinkSlot(1).object, first);
    // Deleting a region leaves its shape alive, so the pointer is fetched while the region still
    // exists. The second result is the same object as the first and must not be deleted again.
    GEOM_COMP* shape = first->viewShape();
    delete first;
    delete shape;
    EXPECT_NO_FAILURE();
}

// Two keyframe files holding the same region entity with different widths.
class RegionKeyframeTest : public SessionFileTest {
protected:
    // Writes a 100 x 50 region with the given width to a new file and returns its id. Each file
    // gets the same kinds of objects in the same order, which is what gives the regions equal ids;
    // the test asserts this.
    std::int32_t writeRegion(const std::string& name, std::int32_t width) {
        // The file object is given a raw pointer to the path. Holding each path in a unique_ptr
        // keeps its address stable when the vector grows.
        paths_.push_back(std::make_unique<VL_PATH>(pathOf(name)));
        PERS_OBJECT_FILE file(paths_.back().get());
        file.create(20);
        file.addObject(
            new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID)));
        auto* region = REGION::create(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(99, 49)), "test");
        region->setSoftEdge(width);
        file.addObject(region);
        file.commit();
        const std::int32_t id = region->viewId();
        file.close(FALSE);
        EXPECT_NO_FAILURE();
        return id;
    }
    // The index follows the order of the writeRegion calls, and at() throws for one that was never
    // written. The fixture keeps the file, so the caller must not delete it.
    PERS_OBJECT_FILE* open(std::size_t i) {
        files_.push_back(std::make_unique<PERS_OBJECT_FILE>(paths_.at(i).get()));
        files_.back()->open(FALSE);
        EXPECT_NO_FAILURE();
        return files_.back().get();
    }
    void TearDown() override {
        // The files are closed and released before the base class does its own teardown.
        for (auto& f : files_) f->close(FALSE);
        files_.clear();
        SessionFileTest::TearDown();
    }
    // Declared before files_ and so destroyed after it, because the files are opened with pointers
    // to these paths.
    std::vector<std::unique_ptr<VL_PATH>> paths_;
    std::vector<std::unique_ptr<PERS_OBJECT_FILE>> files_;
};

TEST_F(RegionKeyframeTest, SoftEdgeStepsRoundedToTheNearestWidth) {
    const std::int32_t id = writeRegion("a.pof", 10);
    // The region is read from the first file but later interpolated between the third and fourth
    // as well, so one id has to name it in all four.
    ASSERT_EQ(writeRegion("b.pof", 13), id);
    ASSERT_EQ(writeRegion("c.pof", 10), id);
    ASSERT_EQ(writeRegion("d.pof", 10), id);
    PERS_OBJECT_FILE* a = open(0);
    PERS_OBJECT_FILE* b = open(1);
    PERS_OBJECT_FILE* c = open(2);
    PERS_OBJECT_FILE* d = open(3);
    PERS_OBJECT* object = nullptr;
    a->viewObject(id, &object);
    auto* region = dynamic_cast<REGION*>(object);
    ASSERT_NE(region, nullptr);
    // Halfway between 10 and 13 is 11.5, which is stored as 12, and TRUE reports the change. The
    // region's box then grows by 6, from 0..99 to -6..105 across.
    EXPECT_TRUE(region->interpolate(a, b, 0.5f));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(region->viewStoredSoftEdge(), 12);
    EXPECT_EQ(region->viewSoftEdge(), 12);
    EXPECT_EQ(region->viewBBox(), FLOAT_BBOX(-6, -6, 105, 55));
    // Equal widths are no change.
    EXPECT_FALSE(region->interpolate(c, d, 0.5f));
    ASSERT_NO_FAILURE();
    // The region keeps 12 and does not take over the 10 that both files hold.
    EXPECT_EQ(region->viewStoredSoftEdge(), 12);
}

}  // namespace
