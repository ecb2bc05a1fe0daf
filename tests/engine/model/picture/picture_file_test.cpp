// The picture's tree in its object file: the file in the scratch folder, the
// current op layer under the list of op-layer lists, lenses and groups as
// objects of the file, and undo levels that bring the tree back byte for
// byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/picture/picture.h"
#include "support/mask_test.h"
#include "support/object_round_trip.h"
#include "support/shape_pixels.h"
#include "support/session_test.h"

namespace {

// An object as its file stores it: the stored body and the entity ids of its
// links, read from the file's present level.
struct STORED {
    std::vector<std::uint8_t> body;
    std::vector<std::int32_t> links;
    bool operator==(const STORED&) const = default;
};

STORED storedOf(PICTURE& picture, PERS_OBJECT* object) {
    STORED out;
    out.body = storedBody(object);
    for (std::int32_t i = 1; i <= object->viewLinkSlotCount(); ++i) {
        std::int32_t link = 0;
        picture.viewLink(object->viewId(), i, &link);
        out.links.push_back(link);
    }
    std::vector<std::uint8_t> stamp(static_cast<std::size_t>(object->viewBodyLength()));
    if (!stamp.empty()) picture.viewEntityStamp(object->viewId(), stamp.data(), object->viewBodyLength());
    EXPECT_EQ(stamp, out.body) << "the object's body is the one stored";
    return out;
}

REGION* rectRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return REGION::create(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)), "test");
}

// Lenses of the picture over rectangles (left, top, right, bottom), in order.
std::vector<LENS*> addLenses(PICTURE& picture, std::initializer_list<std::array<std::int32_t, 4>> boxes) {
    std::vector<LENS*> lenses;
    for (const auto& box : boxes) {
        LENS* lens = nullptr;
        picture.addLens(rectRegion(box[0], box[1], box[2], box[3]), &lens);
        lenses.push_back(lens);
    }
    return lenses;
}

// The first or last lens of the current layer's lens list (null for none).
LENS* endLens(PICTURE& picture, bool last) {
    LENS_LIST* lenses = picture._viewLensList();
    if (!lenses) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    if (last) lenses->viewLast(&member, &found);
    else lenses->PERS_LINKED_LIST::viewFirst(&member, &found);
    return found ? dynamic_cast<LENS*>(member) : nullptr;
}
LENS* firstLens(PICTURE& picture) { return endLens(picture, false); }
LENS* lastLens(PICTURE& picture) { return endLens(picture, true); }

}  // namespace

class PictureFileTest : public SessionScratchTest {};

// The file is an object file of kind "PICTURE" in the scratch folder, made
// with the picture and removed with it; its tree is one op layer in one
// op-layer list whose box is the picture's.
TEST_F(PictureFileTest, ThePictureKeepsItsTreeInAFileOfTheScratchFolder) {
    std::string path;
    {
        PICTURE picture(120, 90);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(picture.hasObjectFile());
        path = picture.viewStore()->viewPath()->viewString();
        EXPECT_EQ(std::filesystem::path(path).parent_path().string() + "/", scratchFolder());
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("pic_", 0), 0u) << path;
        char kind[12] = {};
        picture.readApplHeader(0, sizeof kind, kind);
        EXPECT_EQ(std::string(kind, 8), std::string("PICTURE\0", 8));
        EXPECT_EQ(getI32(reinterpret_cast<std::uint8_t*>(kind) + 8), 1);

        LIST_OF_OP_LAYER_LIST* lists = picture.viewOpLayerLists();
        ASSERT_NE(lists, nullptr);
        EXPECT_TRUE(lists->isAttached());
        EXPECT_EQ(lists->viewCount(), 1);
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        lists->viewLast(&member, &found);
        auto* layers = dynamic_cast<OP_LAYER_LIST*>(member);
        ASSERT_NE(layers, nullptr);
        ASSERT_EQ(layers->viewCount(), 1);
        layers->viewFirst(&member, &found);
        EXPECT_EQ(member, picture.viewCurrentOpLayer());
        OP_LAYER* layer = picture.viewCurrentOpLayer();
        EXPECT_EQ(layer->viewBounderBBox(), BBOX(0, 0, 119, 89));
        EXPECT_EQ(picture._viewGraphicList(), layer->viewGraphicList());
        EXPECT_EQ(picture._viewLensList(), layer->viewLensList());
        EXPECT_TRUE(picture.viewGroupList()->isAttached());

        // A lens, an RTOP and a group become objects of the file.
        LENS* lens = nullptr;
        picture.addLens(rectRegion(10, 20, 30, 40), &lens);
        RTOP* rtop = RTOP::create();
        picture.appendGraphic(rtop);
        GROUP* group = GROUP::create();
        picture.appendGroup(group);
        ASSERT_NO_FAILURE();
        for (PERS_OBJECT* object : {static_cast<PERS_OBJECT*>(lens), static_cast<PERS_OBJECT*>(lens->viewRegion()),
                                    static_cast<PERS_OBJECT*>(lens->viewRegion()->viewShape()),
                                    static_cast<PERS_OBJECT*>(rtop), static_cast<PERS_OBJECT*>(group)})
            EXPECT_EQ(object->viewFile(), &picture);
        EXPECT_EQ(lens->viewParent(), layer);
        EXPECT_EQ(rtop->viewParent(), layer);
        EXPECT_EQ(layer->viewGraphicList()->viewCount(), 2);
        EXPECT_EQ(layer->viewLensList()->viewCount(), 1);
        EXPECT_TRUE(PERS_OBJECT_FILE::isPersObjectFile(picture.viewStore()->viewPath()));
    }
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(std::filesystem::exists(path)) << "the file goes with the picture";
}

// remove takes the file away with its objects; the picture is left without
// a tree and is deleted as such.
TEST_F(PictureFileTest, RemovingThePictureTakesItsFileAndTree) {
    PICTURE picture(50, 40);
    LENS* lens = nullptr;
    picture.addLens(rectRegion(1, 1, 9, 9), &lens);
    picture.selectGraphic(lens, TRUE);
    ASSERT_NO_FAILURE();
    const std::string path = picture.viewStore()->viewPath()->viewString();
    ASSERT_TRUE(std::filesystem::exists(path));
    picture.remove();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(picture.hasObjectFile());
    EXPECT_EQ(picture._viewLensList(), nullptr);
    EXPECT_EQ(picture.viewCurrentOpLayer(), nullptr);
    EXPECT_EQ(picture.viewSelection()->viewMode(), SELECTION_NONE);
    picture.remove();  // nothing left to remove
    EXPECT_NO_FAILURE();
}

// Add a lens, begin a level, remove it, undo: the lens, its region and shape,
// the op layer and its lists read back as stored before the removal; redo
// removes it again, and a second undo brings it back once more. The region
// layer's pending boxes stay as they were.
TEST_F(PictureFileTest, UndoOfALensRemovalBringsBackTheStoredTree) {
    PICTURE picture(100, 80);
    ASSERT_TRUE(picture.hasObjectFile());
    LENS* kept = nullptr;
    picture.addLens(rectRegion(50, 5, 60, 15), &kept);
    LENS* lens = nullptr;
    picture.addLens(rectRegion(10, 20, 30, 40), &lens);
    ASSERT_NO_FAILURE();
    ASSERT_NE(lens, nullptr);
    picture.viewRegionLayer()->addRegion(lens->viewRegion(), FALSE);
    ASSERT_NO_FAILURE();
    BBOX pending_a, pending_b;
    picture.viewRegionLayerBoxes(&pending_a, &pending_b);
    EXPECT_FALSE(pending_a.isEmpty());

    OP_LAYER* layer = picture.viewCurrentOpLayer();
    auto snapshot = [&](LENS* l, OP_LAYER* lay) {
        return std::vector<STORED>{storedOf(picture, l), storedOf(picture, l->viewRegion()),
                                   storedOf(picture, l->viewRegion()->viewShape()), storedOf(picture, lay),
                                   storedOf(picture, lay->viewGraphicList()), storedOf(picture, lay->viewLensList())};
    };
    const std::vector<std::int32_t> ids = {lens->viewId(), lens->viewRegion()->viewId(),
                                           lens->viewRegion()->viewShape()->viewId(), layer->viewId()};
    const std::vector<STORED> before = snapshot(lens, layer);
    EXPECT_EQ(before[3].links[OP_LAYER::GRAPHICS_LINK - 1], layer->viewGraphicList()->viewId());

    picture.beginUndoLevel();
    ASSERT_NO_FAILURE();
    picture.removeLens(lens);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.lens_count, 1);
    EXPECT_EQ(picture._viewLensList()->viewCount(), 1);
    const STORED removed_layer = storedOf(picture, layer);
    const STORED removed_lenses = storedOf(picture, layer->viewLensList());
    EXPECT_NE(removed_lenses, before[5]);

    Boolean done = FALSE;
    picture.undo(&done);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(done);
    EXPECT_EQ(picture.viewRegionLayer()->viewRegionCount(), 0) << "the shown regions pointed into the old tree";
    BBOX a, b;
    picture.viewRegionLayerBoxes(&a, &b);
    EXPECT_EQ(a, pending_a) << "the pending boxes stay in memory";
    EXPECT_TRUE(pending_b.isEmpty());
    EXPECT_EQ(b, BBOX(20, 10, 30, 40)) << "the dropped region's box waits to be rebuilt";
    layer = picture.viewCurrentOpLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->viewId(), ids[3]);
    ASSERT_EQ(picture._viewLensList()->viewCount(), 2);
    EXPECT_EQ(picture._viewGraphicList()->viewCount(), 2);
    EXPECT_EQ(picture.lens_count, 2);
    LENS* back = lastLens(picture);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->viewId(), ids[0]);
    ASSERT_NE(back->viewRegion(), nullptr);
    EXPECT_EQ(back->viewRegion()->viewId(), ids[1]);
    EXPECT_EQ(back->viewRegion()->viewShape()->viewId(), ids[2]);
    EXPECT_EQ(back->viewParent(), layer);
    EXPECT_EQ(snapshot(back, layer), before);
    BBOX box;
    back->viewBBox(box);
    EXPECT_EQ(box, BBOX(20, 10, 30, 40));

    picture.redo(&done);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(done);
    layer = picture.viewCurrentOpLayer();
    EXPECT_EQ(picture.lens_count, 1);
    EXPECT_EQ(storedOf(picture, layer), removed_layer);
    EXPECT_EQ(storedOf(picture, layer->viewLensList()), removed_lenses);
    EXPECT_EQ(firstLens(picture)->viewRegion()->viewBBox().top, 5.0f) << "the kept lens stays";

    picture.undo(&done);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(done);
    layer = picture.viewCurrentOpLayer();
    back = lastLens(picture);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(snapshot(back, layer), before);
}

// The edits the picture has not written when a level begins belong to the
// level before it: one undo takes back only what came after.
TEST_F(PictureFileTest, AnUndoTakesBackOnlyTheStepAfterItsLevel) {
    PICTURE picture(100, 80);
    LENS* lens = nullptr;
    picture.addLens(rectRegion(10, 20, 30, 40), &lens);
    ASSERT_NO_FAILURE();
    lens->setName("before");  // not written by the picture
    picture.beginUndoLevel();
    LENS* second = nullptr;
    picture.addLens(rectRegion(40, 40, 50, 50), &second);
    ASSERT_NO_FAILURE();
    Boolean done = FALSE;
    picture.undo(&done);
    ASSERT_TRUE(done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.lens_count, 1);
    LENS* back = firstLens(picture);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->viewName(), "before");
}

// A region the file unloads leaves its shadow to the file: going back and
// forth over a level keeps the shadow of a lens the step did not touch.
TEST_F(PictureFileTest, UndoAndRedoKeepTheAttachmentsOfUntouchedRegions) {
    PICTURE picture(100, 80);
    REGION* shadowed = rectRegion(10, 20, 30, 40);
    std::unique_ptr<SHADOW_STAND_IN> shadow(SHADOW_STAND_IN::create("test"));
    ASSERT_NE(shadow, nullptr);
    shadowed->setShadowOp(shadow.get());
    LENS* kept = nullptr;
    picture.addLens(shadowed, &kept);
    LENS* other = nullptr;
    picture.addLens(rectRegion(50, 50, 60, 60), &other);
    ASSERT_NO_FAILURE();
    const std::int32_t shadow_id = shadowed->viewShadowOp()->viewShadowObject()->viewId();
    ASSERT_GT(shadow_id, 0);
    picture.beginUndoLevel();
    picture.removeLens(other);
    Boolean done = FALSE;
    for (int step = 0; step < 2; ++step) {
        picture.undo(&done);
        ASSERT_TRUE(done);
        picture.redo(&done);
        ASSERT_TRUE(done);
        ASSERT_NO_FAILURE();
        LENS* lens = firstLens(picture);
        ASSERT_NE(lens, nullptr);
        ASSERT_NE(lens->viewRegion(), nullptr);
        REGION_SHADOW* back = lens->viewRegion()->viewShadowOp();
        ASSERT_NE(back, nullptr) << "step " << step;
        EXPECT_EQ(back->viewShadowObject()->viewId(), shadow_id);
        EXPECT_EQ(picture.lens_count, 1);
    }
    ASSERT_NO_FAILURE();
}

// A gray lens mask the file unloads is left to the file: going back and
// forth over a level that did not touch it keeps the mask and its gray
// mask with their entities (deleting them on the unload removed them from
// the file), and the picture goes without deleting them twice.
TEST_F(PictureFileTest, UndoAndRedoKeepTheGrayLensMaskOfAnUntouchedRegion) {
    PICTURE picture(100, 80);
    REGION* masked = rectRegion(10, 20, 30, 40);
    LENS* kept = nullptr;
    picture.addLens(masked, &kept);
    ASSERT_NO_FAILURE();
    const FLOAT_POINT at(10, 20);
    masked->addGrayMask(nullptr, nullptr, &at);
    picture.flushObjects();
    ASSERT_NO_FAILURE();
    ASSERT_NE(masked->viewLensMask(), nullptr);
    const std::int32_t mask_id = masked->viewLensMask()->viewId();
    ASSERT_GT(mask_id, 0);
    picture.beginUndoLevel();
    LENS* other = nullptr;
    picture.addLens(rectRegion(50, 50, 60, 60), &other);
    ASSERT_NO_FAILURE();
    for (int step = 0; step < 2; ++step) {
        Boolean done = FALSE;
        picture.undo(&done);
        ASSERT_TRUE(done);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picture.lens_count, 1);
        picture.redo(&done);
        ASSERT_TRUE(done);
        ASSERT_NO_FAILURE();
        LENS* lens = firstLens(picture);
        ASSERT_NE(lens, nullptr);
        LENS_MASK* mask = lens->viewRegion()->viewLensMask();
        ASSERT_NE(mask, nullptr) << "step " << step;
        EXPECT_EQ(mask->viewId(), mask_id);
        EXPECT_NE(mask->viewGrayMask(), nullptr) << "step " << step;
        EXPECT_EQ(picture.lens_count, 2);
    }
    ASSERT_NO_FAILURE();
}

// A mask made for a lens's region keeps its pixels in the picture's file
// (its rows, once condensed, through the picture's own raster manager when
// the picture was given none): undo and redo over a later step load the mask
// back from the file with the same pixels.
TEST_F(PictureFileTest, ALensMaskKeepsItsPixelsInThePicturesFile) {
    PICTURE picture(100, 80);
    session_->setCurrentPicture(&picture);
    OP_RASTER_MGR* mgr = nullptr;
    picture.viewOpRasterMgr(&mgr);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->viewObjectFile(), &picture);
    LENS* lens = nullptr;
    picture.addLens(rectRegion(10, 20, 30, 40), &lens);
    ASSERT_NO_FAILURE();
    const BBOX frame(0, 0, 99, 79);
    GEOM_COMP* rectangle = lens->viewRegion()->viewShape();
    const MaskGrid pixels = shapePixels(rectangle, frame);
    ASSERT_GT(pixels.count(), 0);
    PIX_MAP* mask = nullptr;
    lens->viewRegion()->ensurePixMap(&mask, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(mask, nullptr);
    delete rectangle;
    mask->condense();  // as the ops that convert a region do: rows for the file
    EXPECT_EQ(gridOf(mask, frame), pixels);
    picture.beginUndoLevel();
    LENS* later = nullptr;
    picture.addLens(rectRegion(50, 50, 60, 60), &later);
    ASSERT_NO_FAILURE();
    Boolean done = FALSE;
    for (bool forward : {false, true, false}) {
        SCOPED_TRACE(forward ? "redo" : "undo");
        if (forward) {
            picture.redo(&done);
        } else {
            picture.undo(&done);
        }
        ASSERT_TRUE(done);
        ASSERT_NO_FAILURE();
        LENS* back = firstLens(picture);
        ASSERT_NE(back, nullptr);
        auto* loaded = dynamic_cast<PIX_MAP*>(back->viewRegion()->viewShape());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(gridOf(loaded, frame), pixels);
        ASSERT_NO_FAILURE();
    }
    session_->setCurrentPicture(nullptr);
}

// The delete operation on the selected lenses is one step: its undo brings
// back the lenses as they were stored, its redo deletes them again.
TEST_F(PictureFileTest, TheUndoOfADeleteBringsBackTheSelectedLenses) {
    PICTURE picture(100, 80);
    const std::vector<LENS*> lenses = addLenses(picture, {{10, 10, 20, 20}, {40, 40, 50, 50}});
    ASSERT_NO_FAILURE();
    LENS* a = lenses[0];
    LENS* b = lenses[1];
    const std::vector<STORED> before = {storedOf(picture, a), storedOf(picture, b),
                                        storedOf(picture, picture.viewCurrentOpLayer()->viewLensList())};
    picture.selectGraphic(a, TRUE);
    picture.selectGraphic(b, TRUE);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(picture.viewSelection()->viewMode(), SELECTION_MIXED) << "two lenses";
    picture.beginUndoLevel();
    BRED bred(&picture);
    DELETE_OP erase;
    erase.performOn(&bred);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture._viewLensList()->viewCount(), 0);
    EXPECT_EQ(picture.viewSelection()->viewMode(), SELECTION_NONE);

    Boolean done = FALSE;
    picture.undo(&done);
    ASSERT_TRUE(done);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(picture._viewLensList()->viewCount(), 2);
    EXPECT_EQ((std::vector<STORED>{storedOf(picture, firstLens(picture)), storedOf(picture, lastLens(picture)),
                                   storedOf(picture, picture.viewCurrentOpLayer()->viewLensList())}),
              before);
    picture.redo(&done);
    ASSERT_TRUE(done);
    EXPECT_EQ(picture._viewLensList()->viewCount(), 0);
    EXPECT_EQ(picture.lens_count, 0);
    EXPECT_NO_FAILURE();
}

// Every level back, every level forward and the rollback to the last commit
// leave the picture on the tree of the state reached.
TEST_F(PictureFileTest, EveryShiftOfTheFileLeavesThePictureOnItsTree) {
    PICTURE picture(100, 80);
    picture.beginUndoLevel();
    LENS* lens = nullptr;
    picture.addLens(rectRegion(1, 1, 5, 5), &lens);
    ASSERT_NO_FAILURE();
    picture.undoAll();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.lens_count, 0);
    EXPECT_EQ(picture._viewGraphicList()->viewCount(), 0);
    picture.redoAll();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.lens_count, 1);
    ASSERT_NE(firstLens(picture), nullptr);
    picture.rollback();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.lens_count, 0) << "nothing was committed after the picture was made";
    EXPECT_EQ(picture._viewLensList()->viewCount(), 0);
    picture.addLens(rectRegion(20, 20, 25, 25), &lens);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture._viewLensList()->viewCount(), 1);
    EXPECT_EQ(lens->viewParent(), picture.viewCurrentOpLayer());
}

// Without a session the tree stays in memory: lenses and layers work, and
// there is no level to go to.
class PictureInMemoryTest : public EngineTest {};

TEST_F(PictureInMemoryTest, WithoutAScratchFolderTheTreeStaysInMemory) {
    PICTURE picture(64, 48);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture.hasObjectFile());
    OP_RASTER_MGR* mgr = nullptr;
    picture.viewOpRasterMgr(&mgr);
    EXPECT_EQ(mgr, nullptr) << "no file to keep stores in";
    ASSERT_NE(picture.viewCurrentOpLayer(), nullptr);
    EXPECT_EQ(picture.viewCurrentOpLayer()->viewBounderBBox(), BBOX(0, 0, 63, 47));
    LENS* lens = nullptr;
    picture.addLens(rectRegion(1, 2, 3, 4), &lens);
    picture.appendGraphic(RTOP::create());
    GROUP* group = GROUP::create();
    group->addMember(lens);
    picture.appendGroup(group);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(lens->isAttached());
    EXPECT_EQ(picture._viewGraphicList()->viewCount(), 2);
    EXPECT_EQ(picture._viewLensList()->viewCount(), 1);
    picture.beginUndoLevel();
    EXPECT_NE(takeCode(), 0) << "no store to begin a level in";
    Boolean done = TRUE;
    picture.undo(&done);
    EXPECT_FALSE(done);
    picture.removeLens(lens);
    EXPECT_EQ(picture._viewLensList()->viewCount(), 0);
    EXPECT_EQ(picture._viewGraphicList()->viewCount(), 1);
    // Taken out, the lens is ours: it leaves its group and goes with its
    // region and shape (the picture would delete them twice otherwise).
    group->viewMemberList()->removeMember(lens);
    REGION* region = lens->viewRegion();
    GEOM_COMP* shape = region->viewShape();
    delete lens;
    delete region;
    delete shape;
    EXPECT_NO_FAILURE();
}

// The root mark is a position in the current graphic list: a graphic the
// list does not hold is never at or after it.
TEST_F(PictureFileTest, TheRootMarkCountsOnlyTheGraphicsOfTheList) {
    PICTURE picture(100, 80);
    const std::vector<LENS*> lenses = addLenses(picture, {{10, 10, 20, 20}, {30, 30, 40, 40}});
    ASSERT_NO_FAILURE();
    LENS* a = lenses[0];
    LENS* b = lenses[1];
    picture.setRootMark(1);
    Boolean at = TRUE;
    picture.isAtOrAfterRootMark(a, &at);
    EXPECT_FALSE(at);
    picture.isAtOrAfterRootMark(b, &at);
    EXPECT_TRUE(at);
    picture.removeLens(b);
    picture.isAtOrAfterRootMark(b, &at);
    EXPECT_FALSE(at) << "taken out of the list";
    EXPECT_NO_FAILURE();
}
