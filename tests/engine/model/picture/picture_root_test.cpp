// The picture file's root: the bytes of a new picture's object store, the
// objects a new root makes, a root read back from disk (widened when stored
// shorter), the grey display table, the changed box, and the tree found
// again through the root after undo and redo.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/root_lists.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store_list.h"
#include "support/failing_allocation.h"
#include "root_record.h"
#include "support/object_round_trip.h"
#include "support/session_test.h"

namespace {

// Where the kind area of an object file starts (after the container, store
// and object-file headers).
constexpr std::size_t KIND_AREA_OFFSET = 162;

// The class id each link of a new root holds (0: empty).
constexpr std::array<Otype, 20> NEW_ROOT_LINKS = {
    0,                                 // (slot 0 unused)
    PERS_OBJECT_TABLE::CLASS_ID,       // 1 schema
    LIST_OF_OP_LAYER_LIST::CLASS_ID,   // 2
    BRED_OP_LIST::CLASS_ID,            // 3
    OP_LAYER::CLASS_ID,                // 4
    0,                                 // 5 frame shape: the picture sets it
    SELECTION::CLASS_ID,        // 6
    LENS_REF_LIB::CLASS_ID,            // 7
    GROUP_LIST::CLASS_ID,              // 8
    SELECTION::CLASS_ID,        // 9
    LENS_LIST::CLASS_ID,               // 10
    0,                                 // 11 display colour array
    GRAPH_LINE_LIST::CLASS_ID,         // 12
    COLOR_LIST::CLASS_ID,              // 13
    0,                                 // 14
    0,                                 // 15
    PIX_STORE_LIST::CLASS_ID,          // 16
    SNAPSHOT_LIST::CLASS_ID,           // 17
    0,                                 // 18 thumbnail
    0,                                 // 19 stencil
};

Otype classAt(const PERS_OBJECT* object, int slot) {
    const PERS_OBJECT* linked = object->viewLinkSlot(slot).object;
    return linked ? linked->viewClassId() : 0;
}

std::int32_t countOf(PERS_OBJECT* object) {
    auto* list = dynamic_cast<PERS_LINKED_LIST*>(object);
    return list ? list->viewCount() : -1;
}

std::vector<std::uint8_t> fileBytes(const std::string& path, std::size_t offset, std::size_t length) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < offset + length) return {};
    return std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(offset),
                                     all.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

REGION* rootRectRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return REGION::create(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)), "test");
}

}  // namespace

class PictureRootTest : public SessionScratchTest {
protected:
    // The root entity of the picture's file.
    std::int32_t rootId(PICTURE& picture) {
        std::int32_t id = 0;
        picture.viewStore()->viewRoot(&id);
        EXPECT_NO_FAILURE();
        return id;
    }
};

// A new 100 x 50 picture: its kind area on disk, the root's record and body,
// and the frame shape of link 5.
TEST_F(PictureRootTest, ANewPictureFileHoldsItsKindAreaRootAndFrame) {
    PICTURE picture(100, 50);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(picture.hasObjectFile());

    // The kind area as committed to disk: "PICTURE" NUL-padded to 8, int32
    // 1, 260 zero bytes.
    std::vector<std::uint8_t> expected(PICTURE_KIND_AREA_SIZE, 0);
    std::memcpy(expected.data(), "PICTURE\0", 8);
    putU32(expected.data() + 8, 1);
    EXPECT_EQ(fileBytes(picture.viewStore()->viewPath()->viewString(), KIND_AREA_OFFSET, expected.size()), expected);
    std::vector<std::uint8_t> area(PICTURE_KIND_AREA_SIZE);
    picture.readApplHeader(0, PICTURE_KIND_AREA_SIZE, area.data());
    EXPECT_EQ(area, expected);
    EXPECT_TRUE(isPictureKindArea(area.data(), area.size()));

    // The root's record: class 2, stored body 112 (116 with the header),
    // 19 links (a link area of 80 bytes).
    const std::int32_t id = rootId(picture);
    const std::int32_t body_length = expectRootRecord(picture);
    ASSERT_NO_FAILURE();

    // Its stored body: picture box (0, 0, 100, 50) as the frame's bounding
    // box gives it, empty changed and damage boxes, 100 x 50 at 92/94 and
    // every other byte zero.
    std::vector<std::uint8_t> body(static_cast<std::size_t>(body_length));
    picture.viewEntityStamp(id, body.data(), body_length);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* shape = nullptr;
    std::int32_t shape_id = 0;
    picture.viewLink(id, PICTURE_ROOT::SHAPE_LINK, &shape_id);
    picture.viewObject(shape_id, &shape);
    ASSERT_NO_FAILURE();
    auto* frame = dynamic_cast<RECTANGLE*>(shape);
    ASSERT_NE(frame, nullptr);
    expectFrameCorners(frame, 100.0f, 50.0f);
    BBOX frame_box;
    frame->viewBBox(frame_box);
    const std::vector<std::uint8_t> expected_body = StoredBytes(112)
                                                        .i32(0, frame_box.top)
                                                        .i32(4, frame_box.left)
                                                        .i32(8, frame_box.right)
                                                        .i32(12, frame_box.bottom)
                                                        .i32(16, 0)
                                                        .i32(20, 0)
                                                        .i32(24, -1)
                                                        .i32(28, -1)
                                                        .i32(36, 0)
                                                        .i32(40, 0)
                                                        .i32(44, -1)
                                                        .i32(48, -1)
                                                        .i32(52, 0)
                                                        .i32(56, 0)
                                                        .i32(60, -1)
                                                        .i32(64, -1)
                                                        .i16(88, 100)
                                                        .i16(90, 50)
                                                        .bytes();
    EXPECT_EQ(body, expected_body);
    EXPECT_EQ(frame_box.right - frame_box.left, 100);
    EXPECT_EQ(frame_box.bottom - frame_box.top, 50);

    std::int16_t w = 0, h = 0;
    picture.viewSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    GEOM_COMP* viewed = nullptr;
    picture.viewPictureShape(&viewed);
    EXPECT_EQ(viewed, frame);
    // The first op layer's box is the picture's.
    EXPECT_EQ(picture.viewCurrentOpLayer()->viewBounderBBox(), BBOX(0, 0, 99, 49));
    EXPECT_EQ(picture.viewPictureRoot()->viewCurrentOpLayer(), picture.viewCurrentOpLayer());
}

// The tree the picture edits is the root's: links 2, 3, 4 and 8.
TEST_F(PictureRootTest, ThePicturesTreeHangsFromTheRoot) {
    PICTURE picture(40, 30);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    picture.viewRoot(&object);
    ASSERT_NO_FAILURE();
    auto* root = dynamic_cast<PICTURE_ROOT*>(object);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, picture.viewPictureRoot());
    EXPECT_EQ(root->viewListOfOpLayerList(), picture.viewOpLayerLists());
    EXPECT_EQ(root->viewOpList(), picture.viewOpList());
    EXPECT_EQ(root->viewCurrentOpLayer(), picture.viewCurrentOpLayer());
    EXPECT_EQ(root->viewGroupList(), picture.viewGroupList());
    LIST_OF_OP_LAYER_LIST* lists = nullptr;
    picture.viewListOfOpLayerList(&lists);
    EXPECT_EQ(lists, root->viewListOfOpLayerList());
    LENS_LIST* lenses = nullptr;
    GRAPHIC_LIST* graphics = nullptr;
    picture.viewLensList(&lenses);
    picture.viewGraphicList(&graphics);
    EXPECT_EQ(lenses, root->viewCurrentOpLayer()->viewLensList());
    EXPECT_EQ(graphics, root->viewCurrentOpLayer()->viewGraphicList());
    BRED_OP_LIST* ops = nullptr;
    picture.viewOpList(&ops);
    EXPECT_EQ(ops, root->viewOpList());
    // The file's pixel type field and no grey table for type 1.
    EXPECT_EQ(picture.viewPixelType(), RGBA8);
    EXPECT_EQ(picture.viewGreyDisplayTable(), nullptr);
}

// Add a lens, begin a level, add another, undo and redo: each time the
// picture stands on the root its file loaded again (damage flag 1), whose
// links are its tree, and the lens count follows.
TEST_F(PictureRootTest, UndoAndRedoFindTheTreeThroughTheRoot) {
    PICTURE picture(60, 40);
    LENS* lens = nullptr;
    picture.addLens(rootRectRegion(1, 1, 9, 9), &lens);
    picture.setRootMark(1);
    picture.beginUndoLevel();
    ASSERT_NO_FAILURE();
    picture.addLens(rootRectRegion(20, 5, 30, 15), &lens);
    picture.resetRootMark();
    picture.addToChangedBBox(BBOX(5, 5, 6, 6));
    picture.clearDamageFlag();
    ASSERT_NO_FAILURE();

    auto expectOnRoot = [&](std::int32_t lenses, Boolean mark, const BBOX& changed) {
        PERS_OBJECT* object = nullptr;
        picture.viewRoot(&object);
        ASSERT_NO_FAILURE();
        auto* root = dynamic_cast<PICTURE_ROOT*>(object);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(picture.viewPictureRoot(), root);
        EXPECT_EQ(picture.viewCurrentOpLayer(), root->viewCurrentOpLayer());
        EXPECT_EQ(picture.viewOpLayerLists(), root->viewListOfOpLayerList());
        EXPECT_EQ(picture.viewGroupList(), root->viewGroupList());
        EXPECT_EQ(picture.viewOpList(), root->viewOpList());
        ASSERT_NE(picture._viewLensList(), nullptr);
        EXPECT_EQ(picture._viewLensList()->viewCount(), lenses);
        EXPECT_EQ(picture.lens_count, lenses);
        char damage = 0;
        picture.viewDamageFlag(&damage);
        EXPECT_EQ(damage, 1) << "a loaded root's damage flag";
        EXPECT_EQ(picture.viewRootMark(), mark);
        BBOX box;
        picture.viewChangedBBox(&box);
        EXPECT_EQ(box, changed);
    };
    Boolean done = FALSE;
    picture.undo(&done);
    ASSERT_TRUE(done);
    expectOnRoot(1, TRUE, BBOX());
    picture.redo(&done);
    ASSERT_TRUE(done);
    expectOnRoot(2, FALSE, BBOX(5, 5, 6, 6));
}

// A root made in no file: every link of the table, the lists empty, one
// op-layer list holding the current layer, two selections that differ only
// in their notify flag; no thumbnail, stencil or colour array.
TEST_F(PictureRootTest, ANewRootMakesItsTopLevelObjects) {
    std::unique_ptr<PICTURE_ROOT> root(PICTURE_ROOT::create());
    ASSERT_NO_FAILURE();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->viewClassId(), PICTURE_ROOT::CLASS_ID);
    EXPECT_EQ(root->viewBodyLength() + 4, 116);
    EXPECT_EQ((root->viewLinkSlotCount() + 1) * 4, 80);
    for (int slot = 1; slot <= PICTURE_ROOT::LINK_COUNT; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(classAt(root.get(), slot), NEW_ROOT_LINKS[static_cast<std::size_t>(slot)]);
    }
    for (int slot : {PICTURE_ROOT::OP_LIST_LINK, PICTURE_ROOT::GROUP_LIST_LINK, PICTURE_ROOT::LENS_LIST_LINK,
                     PICTURE_ROOT::GRAPH_LINE_LIST_LINK, PICTURE_ROOT::COLOR_LIST_LINK,
                     PICTURE_ROOT::PIX_STORE_LIST_LINK, PICTURE_ROOT::SNAPSHOT_LIST_LINK}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(countOf(root->viewLinkSlot(slot).object), 0);
    }
    LIST_OF_OP_LAYER_LIST* lists = root->viewListOfOpLayerList();
    ASSERT_EQ(countOf(lists), 1);
    OP_LAYER_LIST* current = nullptr;
    root->viewCurrentOpLayerList(&current);
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->viewCount(), 1);
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    current->viewFirst(&first, &found);
    EXPECT_EQ(first, root->viewCurrentOpLayer());
    GRAPHIC_LIST* graphics = nullptr;
    LENS_LIST* lenses = nullptr;
    root->viewFirstLayerGraphicList(&graphics);
    root->viewFirstLayerLensList(&lenses);
    EXPECT_EQ(graphics, root->viewCurrentOpLayer()->viewGraphicList());
    EXPECT_EQ(lenses, root->viewCurrentOpLayer()->viewLensList());
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->viewCount(), 0);

    SELECTION* selections[] = {root->viewSelection(), root->viewSecondSelection()};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(selections[i], nullptr);
        std::vector<std::uint8_t> body(8, 0);
        body[4] = i == 0 ? 1 : 0;  // mode 0, notify flag
        EXPECT_EQ(storedBody(selections[i]), body);
        EXPECT_EQ(classAt(selections[i], SELECTION::REGION_LINK), 0);
        const Otype lists_held[] = {LENS_LIST::CLASS_ID, RTOP_LIST::CLASS_ID, GROUP_LIST::CLASS_ID,
                                    GRAPHIC_LIST::CLASS_ID};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(classAt(selections[i], SELECTION::LENS_LIST_LINK + k), lists_held[k]);
            EXPECT_EQ(countOf(selections[i]->viewLinkSlot(SELECTION::LENS_LIST_LINK + k).object), 0);
        }
    }
    EXPECT_EQ(root->viewThumbNail(), nullptr);
    EXPECT_EQ(root->viewStencil(), nullptr);
    std::int32_t length = -1;
    EXPECT_EQ(root->viewColorArrayData(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(root->isColorArrayUsed());
    EXPECT_FALSE(root->wasSavedInFastMode());
    EXPECT_FALSE(root->hasOverlay());
    EXPECT_EQ(root->viewDamageFlag(), 1);
    // Every body byte written: zero but the empty boxes.
    const std::vector<std::uint8_t> zero_but_boxes =
        StoredBytes(112).i32(24, -1).i32(28, -1).i32(44, -1).i32(48, -1).i32(60, -1).i32(64, -1).bytes();
    EXPECT_EQ(storedBody(root.get()), zero_but_boxes);
}

// Every allocation a new root makes fails in turn: each time the root is
// not made, 1 is reported at its constructor, and what was made before the
// failure is deleted (the leak check sees the rest).
TEST_F(PictureRootTest, AnAllocationFailureLeavesNoRootAndNoObjects) {
    int failures = 0;
    for (int n = 1; n < 2000; ++n) {
        SCOPED_TRACE(n);
        failAllocationIn(n);
        PICTURE_ROOT* root = PICTURE_ROOT::create();
        const bool reached = allocationFailureReached();
        failAllocationIn(0);
        if (!reached) {
            // Every allocation succeeded: the whole root.
            ASSERT_NE(root, nullptr);
            EXPECT_NO_FAILURE();
            EXPECT_EQ(classAt(root, PICTURE_ROOT::OP_LIST_LINK), BRED_OP_LIST::CLASS_ID);
            delete root;
            break;
        }
        if (!root) {
            ++failures;
            EXPECT_STREQ(statusLocation(), LOC_PICTURE_ROOT);
            EXPECT_EQ(takeCode(), STATUS_OUT_OF_MEMORY);
        } else {
            // A failure taken care of inside (a member array, a cache).
            EXPECT_NO_FAILURE();
            delete root;
        }
        clearError();
    }
    EXPECT_GT(failures, 15);
}

// Every allocation of a picture's construction on a path fails in turn:
// where the picture reports running out of memory, none of its overlay
// layers and no raster manager is left (the leak check sees the rest), and
// the object can still be deleted.
TEST_F(PictureRootTest, AnAllocationFailureInConstructionLeavesTheLayersNull) {
    TempFolder folder;
    const std::string text = folder / "oom.vtl";
    VL_PATH path(text.c_str());
    int failures = 0;
    for (int n = 1; n < 500; ++n) {
        SCOPED_TRACE(n);
        failAllocationIn(n);
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        const bool reached = allocationFailureReached();
        failAllocationIn(0);
        OP_RASTER_MGR* mgr = nullptr;
        picture->viewOpRasterMgr(&mgr);
        if (!reached) {
            EXPECT_NO_FAILURE();
            EXPECT_NE(picture->viewLensPreviewLayer(), nullptr);
            EXPECT_NE(mgr, nullptr);
            break;
        }
        if (statusFailed()) {
            // Reported by the picture, or by the part that failed inside.
            ++failures;
            if (std::strcmp(statusLocation(), "PICTURE::PICTURE( VL_PATH * )") == 0) {
                EXPECT_EQ(takeCode(), STATUS_OUT_OF_MEMORY);
            }
            EXPECT_EQ(picture->viewRegionLayer(), nullptr);
            EXPECT_EQ(picture->viewRevealLayer(), nullptr);
            EXPECT_EQ(picture->viewLensPreviewLayer(), nullptr);
            EXPECT_EQ(mgr, nullptr);
        }
        clearError();
        picture.reset();
        clearError();
        EXPECT_FALSE(std::filesystem::exists(text));
    }
    // The three layers and the manager.
    EXPECT_GE(failures, 4);
}

// With its list of op-layer lists emptied, the root answers no current
// op-layer list (and no first-layer lists) without a failure.
TEST_F(PictureRootTest, AnEmptyListOfOpLayerListsAnswersNull) {
    std::unique_ptr<PICTURE_ROOT> root(PICTURE_ROOT::create());
    ASSERT_NE(root, nullptr);
    LIST_OF_OP_LAYER_LIST* lists = root->viewListOfOpLayerList();
    OP_LAYER_LIST* layers = nullptr;
    root->viewCurrentOpLayerList(&layers);
    ASSERT_NE(layers, nullptr);
    lists->removeAll();
    OP_LAYER_LIST* none = layers;
    root->viewCurrentOpLayerList(&none);
    GRAPHIC_LIST* graphics = reinterpret_cast<GRAPHIC_LIST*>(lists);
    root->viewFirstLayerGraphicList(&graphics);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(graphics, nullptr);
    // The layer list and its layer are no longer the root's.
    root->setLinkAt(PICTURE_ROOT::CURRENT_OP_LAYER_LINK, nullptr);
    PERS_OBJECT* layer = nullptr;
    Boolean found = FALSE;
    layers->viewFirst(&layer, &found);
    layers->removeAll();
    delete layer;
    delete layers;
}

// setSize writes the 16-bit size and the current op layer's box; the flags
// and the stencil, which is kept as a copy of the region given.
TEST_F(PictureRootTest, SizeFlagsAndStencilAreTheRootsOwn) {
    std::unique_ptr<PICTURE_ROOT> root(PICTURE_ROOT::create());
    ASSERT_NE(root, nullptr);
    root->setSize(640, 480);
    std::int16_t w = 0, h = 0;
    root->viewSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(root->viewCurrentOpLayer()->viewBounderBBox(), BBOX(0, 0, 639, 479));
    root->setColorArrayUsed(TRUE);
    root->setSavedInFastMode(TRUE);
    root->setOverlay(TRUE);
    EXPECT_EQ(storedBody(root.get())[92], 1);
    EXPECT_EQ(storedBody(root.get())[93], 1);
    EXPECT_EQ(getI32(storedBody(root.get()).data() + 96), 1);

    REGION* region = rootRectRegion(2, 3, 12, 13);
    root->setStencil(region);
    ASSERT_NO_FAILURE();
    REGION* stencil = root->viewStencil();
    ASSERT_NE(stencil, nullptr);
    EXPECT_NE(stencil, region);
    EXPECT_NE(stencil->viewShape(), region->viewShape());
    BBOX a, b;
    stencil->viewShape()->viewBBox(a);
    region->viewShape()->viewBBox(b);
    EXPECT_EQ(a, b);
    root->setStencil(nullptr);
    EXPECT_EQ(root->viewStencil(), nullptr);
    root->setStencil(region);  // deleted with the root, with its shape
    ASSERT_NO_FAILURE();
    GEOM_COMP* shape = region->viewShape();
    delete region;
    delete shape;
}

// The picture's damage, fast-mode, colour-array and thumbnail accessors
// read and write the root: the damage boxes at body 56 (first) and 40
// (second), byte 97 the fast mode the picture was in.
TEST_F(PictureRootTest, ThePicturesRootAccessorsWriteTheRootsBody) {
    PICTURE picture(32, 16);
    ASSERT_NO_FAILURE();
    PICTURE_ROOT* root = picture.viewPictureRoot();
    ASSERT_NE(root, nullptr);
    picture.setDamageBBoxes(BBOX(1, 2, 3, 4), BBOX(5, 6, 7, 8));
    const std::vector<std::uint8_t> body = storedBody(root);
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 52, body.begin() + 68),
              StoredBytes(16).i32(0, 1).i32(4, 2).i32(8, 3).i32(12, 4).bytes());
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 36, body.begin() + 52),
              StoredBytes(16).i32(0, 5).i32(4, 6).i32(8, 7).i32(12, 8).bytes());
    BBOX first, second;
    picture.viewDamageBBoxes(&first, &second);
    EXPECT_EQ(first, BBOX(1, 2, 3, 4));
    EXPECT_EQ(second, BBOX(5, 6, 7, 8));
    char flag = 9;
    picture.clearDamageFlag();
    picture.viewDamageFlag(&flag);
    EXPECT_EQ(flag, 0);
    picture.setDamageFlag();
    picture.viewDamageFlag(&flag);
    EXPECT_EQ(flag, 1);

    for (std::int32_t factor : {2, 0}) {
        picture.setFastModeFactor(factor);
        picture.noteFastModeInRoot();
        EXPECT_EQ(picture.wasSavedInFastMode(), factor != 0 ? TRUE : FALSE);
        EXPECT_EQ(storedBody(root)[93], factor != 0 ? 1 : 0);
    }
    char used = 9;
    picture.isColorArrayUsed(&used);
    EXPECT_EQ(used, 0);
    root->setColorArrayUsed(TRUE);
    picture.isColorArrayUsed(&used);
    EXPECT_EQ(used, 1);

    PIX_STORE* thumbnail = nullptr;
    picture._viewThumbNail(&thumbnail);
    EXPECT_EQ(thumbnail, nullptr);
    PIX_STORE* store = FAST_RASTER::make("test");
    ASSERT_NE(store, nullptr);
    picture._setThumbNail(store);
    picture._viewThumbNail(&thumbnail);
    EXPECT_EQ(thumbnail, store);
    EXPECT_EQ(root->viewLinkSlot(PICTURE_ROOT::THUMBNAIL_LINK).object, store);
    picture._setThumbNail(nullptr);
    delete store;

    // The overlay mark reaches the file through the root's flags word.
    EXPECT_FALSE(picture.hasOverlay());
    picture.markOverlayLayer(TRUE);
    EXPECT_TRUE(picture.hasOverlayLayer());
    EXPECT_TRUE(picture.hasOverlay());
    EXPECT_EQ(getI32(storedBody(root).data() + 96), 1);
}

// The changed box: an empty root box takes the box, an empty box adds
// nothing, others widen; nothing while the picture accumulates.
TEST_F(PictureRootTest, TheChangedBoxUnitesTheBoxesGiven) {
    struct CASE {
        const char* name;
        BBOX root_box;
        BBOX given;
        Boolean accumulating;
        BBOX expected;
    };
    const CASE cases[] = {
        {"empty root box", BBOX(), BBOX(3, 4, 10, 20), FALSE, BBOX(3, 4, 10, 20)},
        {"root box with left beyond right", BBOX(0, 9, 2, 10 - 2), BBOX(3, 4, 10, 20), FALSE, BBOX(3, 4, 10, 20)},
        {"empty argument", BBOX(1, 1, 5, 5), BBOX(7, 7, 6, 9), FALSE, BBOX(1, 1, 5, 5)},
        {"widening", BBOX(1, 10, 20, 5), BBOX(0, 12, 30, 4), FALSE, BBOX(0, 10, 30, 5)},
        {"inside", BBOX(0, 0, 50, 50), BBOX(5, 5, 6, 6), FALSE, BBOX(0, 0, 50, 50)},
        {"accumulating", BBOX(1, 1, 5, 5), BBOX(0, 0, 9, 9), TRUE, BBOX(1, 1, 5, 5)},
    };
    PICTURE picture(64, 64);
    ASSERT_NO_FAILURE();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        picture.viewPictureRoot()->setChangedBBox(c.root_box);
        picture.setAccumulating(c.accumulating);
        picture.addToChangedBBox(c.given);
        BBOX out;
        picture.viewChangedBBox(&out);
        EXPECT_EQ(out, c.expected);
    }
    picture.setAccumulating(FALSE);
}

// The grey display table is made for type 13 only: entry i the type 1 pixel
// of grey i, 0 black and 255 white.
TEST_F(PictureRootTest, TheGreyDisplayTableIsMadeForGreyPicturesOnly) {
    const Otype types[] = {RGBA8, GRAYA8, CMYKA8};
    for (Otype type : types) {
        SCOPED_TRACE(type);
        PICTURE picture(8, 4);
        picture.remove();
        picture.__create(8, 4, type);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(picture.hasObjectFile());
        EXPECT_EQ(picture.viewPixelType(), type);
        const std::uint32_t* table = picture.viewGreyDisplayTable();
        if (type != GRAYA8) {
            EXPECT_EQ(table, nullptr);
            continue;
        }
        ASSERT_NE(table, nullptr);
        auto pixel = [&](int i) {
            std::array<std::uint8_t, 4> bytes{};
            std::memcpy(bytes.data(), &table[i], 4);
            return bytes;
        };
        EXPECT_EQ(pixel(0), (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
        EXPECT_EQ(pixel(255), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
        for (int i = 1; i < 256; ++i) {
            const auto p = pixel(i), q = pixel(i - 1);
            EXPECT_EQ(p[0], 255);
            EXPECT_TRUE(p[1] == p[2] && p[2] == p[3]) << i;
            EXPECT_GE(p[1], q[1]) << i;
        }
    }
}

// Only an area whose first 7 bytes are "PICTURE" is a picture file's.
TEST_F(PictureRootTest, OnlyAKindAreaStartingPictureIsAPictureFile) {
    struct CASE {
        std::string area;
        bool picture;
    };
    const CASE cases[] = {
        {std::string("PICTURE\0", 8), true},  {"PICTUREX", true},  {"PICTURF", false},
        {"picture", false},                    {"PICTUR", false},   {std::string(8, '\0'), false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.area);
        EXPECT_EQ(isPictureKindArea(c.area.data(), c.area.size()) == TRUE, c.picture);
    }
    EXPECT_FALSE(isPictureKindArea(nullptr, 8));
}

class PictureRootFileTest : public ObjectRoundTripTest {};

// A root written and read back from disk: every link's class and every
// body byte as written; the damage flag 1 after the load whatever it was.
TEST_F(PictureRootFileTest, ARootReadBackEqualsTheOneWritten) {
    PICTURE_ROOT* root = PICTURE_ROOT::create();
    ASSERT_NE(root, nullptr);
    auto* frame = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(100, 50));
    root->setPictureShape(frame);
    root->setSize(100, 50);
    root->setChangedBBox(BBOX(1, 2, 3, 4));
    root->setDamageBBoxes(BBOX(5, 6, 7, 8), BBOX(9, 10, 11, 12));
    root->setMarkFlag(TRUE);
    root->setMarkOrdinal(3);
    root->setSavedInFastMode(TRUE);
    root->setDamageFlag(0);
    SNAPSHOT* current = newDetachedObject<SNAPSHOT>("test", nullptr, "Current");
    ASSERT_NE(current, nullptr);
    root->viewSnapshotList()->addAtEnd(current);
    std::vector<Otype> classes;
    for (int slot = 1; slot <= PICTURE_ROOT::LINK_COUNT; ++slot) classes.push_back(classAt(root, slot));
    const std::vector<std::uint8_t> body = storedBody(root);
    const std::int32_t id = writeObjects("root.pof", {root})[0];
    ASSERT_NO_FAILURE();

    auto* loaded = readBack<PICTURE_ROOT>(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), body);
    for (int slot = 1; slot <= PICTURE_ROOT::LINK_COUNT; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(classAt(loaded, slot), classes[static_cast<std::size_t>(slot - 1)]);
    }
    EXPECT_EQ(loaded->viewDamageFlag(), 1);
    EXPECT_EQ(loaded->viewSelection()->viewNotify(), TRUE);
    EXPECT_EQ(loaded->viewSecondSelection()->viewNotify(), FALSE);
    EXPECT_EQ(countOf(loaded->viewCurrentOpLayer()->viewGraphicList()), 0);

    // The snapshot record: its name in the body, found by name alone, and
    // the list the object file answers for the root's link 17.
    SNAPSHOT_LIST* snapshots = loaded->viewSnapshotList();
    ASSERT_EQ(countOf(snapshots), 1);
    SNAPSHOT* found = nullptr;
    snapshots->find("Current", &found);
    ASSERT_NE(found, nullptr);
    std::vector<std::uint8_t> name_body(64, 0);
    std::memcpy(name_body.data(), "Current", 7);
    EXPECT_EQ(storedBody(found), name_body);
    EXPECT_EQ(found->viewThumbnail(), nullptr);
    EXPECT_FALSE(found->borrowsThumbnail());
    for (const char* other : {"current", "Curren", "Current ", static_cast<const char*>(nullptr)}) {
        SNAPSHOT* none = found;
        snapshots->find(other, &none);
        EXPECT_EQ(none, nullptr) << (other ? other : "null");
    }
    PERS_OBJECT* listed = nullptr;
    reopened_->setRoot(loaded);
    reopened_->viewSnapshotList(&listed);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(listed, snapshots);
}

// A name longer than 63 characters is cut; the record borrows the thumbnail
// copy it is made with (deleting the record leaves it).
TEST_F(PictureRootFileTest, ASnapshotNameIsCutTo63Characters) {
    const std::string long_name(80, 'n');
    auto* thumbnail = newDetachedObject<LENS_REF_LIB>("test");
    SNAPSHOT* record = newDetachedObject<SNAPSHOT>("test", thumbnail, long_name.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->viewName(), std::string(63, 'n'));
    EXPECT_EQ(storedBody(record)[63], 0);
    EXPECT_TRUE(record->borrowsThumbnail());
    EXPECT_EQ(record->viewThumbnail(), thumbnail);
    delete record;
    EXPECT_EQ(thumbnail->viewClassId(), LENS_REF_LIB::CLASS_ID);
    delete thumbnail;
}

// A file whose schema gives the root a 100-byte body: the 96 stored bytes
// read as they are, the 16 bytes after them zero.
TEST_F(PictureRootFileTest, ARootStoredShorterReadsWithZeros) {
    std::int32_t schema_id = 0, id = 0;
    std::vector<std::uint8_t> stored(96);
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<std::uint8_t>(i + 1);
    {
        VL_PATH p = pathOf("short.pof");
        PERS_OBJECT_FILE file(&p);
        file.create(0);
        auto* schema =
            new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
        schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (PICTURE_ROOT::CLASS_ID - 1), 100);
        file.addObject(schema);
        ENTITY_DATA_REF ref;
        file.createEntity(PICTURE_ROOT::CLASS_ID, 96, 19, -1, -1, &id, &ref);
        file.viewStore()->setStamp(id, stored.data());
        file.commit();
        ASSERT_NO_FAILURE();
        schema_id = schema->viewId();
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    VL_PATH p = pathOf("short.pof");
    PERS_OBJECT_FILE file(&p);
    file.open(FALSE);
    PERS_OBJECT* object = nullptr;
    file.viewObject(schema_id, &object);
    file.viewObject(id, &object);
    ASSERT_NO_FAILURE();
    auto* root = dynamic_cast<PICTURE_ROOT*>(object);
    ASSERT_NE(root, nullptr);
    std::vector<std::uint8_t> expected = stored;
    expected.resize(112, 0);
    EXPECT_EQ(storedBody(root), expected);
    EXPECT_EQ(root->viewDamageFlag(), 1);
    file.close(FALSE);
}
