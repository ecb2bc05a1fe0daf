// Image clips and the roots of the colour, lens, image-clip and template
// libraries with the lens reference library: their bodies and links read
// back from a file, the lists a new root makes (and a read one does not),
// the removals, the clip's store sizes, types and pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/files/list_roots.h"
#include "engine/model/picture/root_lists.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster_file.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

class ClipsAndRootsTest : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        registerLibraryFiles();
        registerRootListClasses();
        session_->setScratchParent(folder_.path());
    }
    // A file (any library kind serves as an object file) whose objects are
    // the ones given, the first its root; committed and closed.
    void writeFile(const std::string& name, const std::vector<PERS_OBJECT*>& objects) {
        const std::string text = folder_ / name;
        VL_PATH path(text.c_str());
        BRUSH_LIBRARY file(&path);
        file.create();
        ASSERT_NO_FAILURE();
        for (PERS_OBJECT* object : objects) file.addObject(object);
        file.setRoot(objects.front());
        file.commit();
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    // The root of the named file, open for browsing in file_.
    PERS_OBJECT* readRoot(const std::string& name) {
        text_ = folder_ / name;
        path_ = VL_PATH(text_.c_str());
        file_ = std::make_unique<BRUSH_LIBRARY>(&path_);
        file_->open(TRUE);
        PERS_OBJECT* root = nullptr;
        file_->viewRoot(&root);
        return root;
    }
    void TearDown() override {
        if (file_ && file_->isOpen()) file_->close(TRUE);
        file_.reset();
        SessionFileTest::TearDown();
    }
    std::string text_;
    VL_PATH path_;
    std::unique_ptr<BRUSH_LIBRARY> file_;
};

// Each root: class id, body 4 (zero), one link holding its list of the
// class id given, written and read; read back it made no list of its own
// (link 1 is the file's list, the file's object count unchanged).
TEST_F(ClipsAndRootsTest, RootsWriteTheirListsAndReadBackWithoutMakingOne) {
    struct Case {
        const char* name;
        Otype root, list;
        PERS_OBJECT* (*make)();
    };
    const Case cases[] = {
        {"colour", 66, 72, []() -> PERS_OBJECT* { return new COLOR_LIBRARY_ROOT; }},
        {"lens", 65, 70, []() -> PERS_OBJECT* { return new LENS_LIBRARY_ROOT; }},
        {"clip", 230, 231, []() -> PERS_OBJECT* { return new IMAGE_CLIP_LIB_ROOT; }},
        {"template", 75, 77, []() -> PERS_OBJECT* { return new TEMPLATE_LIBRARY_ROOT; }},
        {"refs", 95, 70,
         []() -> PERS_OBJECT* {
             return new LENS_REF_LIB(ImplConstr::detached(LENS_REF_LIB::CLASS_ID, LENS_REF_LIB::BODY_SIZE,
                                                          LENS_REF_LIB::LINK_SIZE));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PERS_OBJECT* root = c.make();
        ASSERT_NO_FAILURE();
        PERS_OBJECT* list = root->viewLinkSlot(1).object;
        ASSERT_NE(list, nullptr) << "a new root makes its list";
        EXPECT_EQ(list->viewClassId(), c.list);
        writeFile(c.name, {root, list});
        PERS_OBJECT* read = readRoot(c.name);
        ASSERT_NO_FAILURE();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->viewClassId(), c.root);
        EXPECT_FALSE(read->isMarkedChanged()) << "reading changes nothing";
        EXPECT_EQ(read->viewBodyLength(), 4 - 4);
        EXPECT_EQ(read->viewLinkSlotCount(), 1);
        PERS_OBJECT* read_list = read->viewLinkSlot(1).object;
        ASSERT_NE(read_list, nullptr);
        EXPECT_EQ(read_list->viewClassId(), c.list);
        EXPECT_TRUE(read_list->isAttached()) << "the list is the file's, not one the root made";
        EXPECT_EQ(static_cast<PERS_LINKED_LIST*>(read_list)->viewCount(), 0);
        file_->close(TRUE);
        ASSERT_NO_FAILURE();
    }
}

// Deleting a root in no file deletes every member of its list (the
// sanitizers watch for leaks and double deletes); COLOR_LIST::removeAll
// empties and deletes.
TEST_F(ClipsAndRootsTest, DeletingARootDeletesItsMembers) {
    auto* root = new IMAGE_CLIP_LIB_ROOT;
    auto* list = static_cast<PERS_LINKED_LIST*>(root->viewLinkSlot(1).object);
    for (int i = 0; i < 3; ++i) list->addAtEnd(new IMAGE_CLIP);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(list->viewCount(), 3);
    delete root;
    ASSERT_NO_FAILURE();

    auto* colours = new COLOR_LIST(ImplConstr::detached(COLOR_LIST::CLASS_ID, COLOR_LIST::BODY_SIZE, COLOR_LIST::LINK_SIZE));
    for (int i = 0; i < 2; ++i) colours->addAtEnd(new IMAGE_CLIP);
    colours->removeAll();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(colours->viewCount(), 0);
    delete colours;
}

// removeRef takes the first of two entries of one lens without a container;
// removeContainerRef the first entry of the container, never one for a null
// container.
TEST_F(ClipsAndRootsTest, LensReferenceRemovalsTakeOneEntry) {
    const ImplConstr lib_ic =
        ImplConstr::detached(LENS_REF_LIB::CLASS_ID, LENS_REF_LIB::BODY_SIZE, LENS_REF_LIB::LINK_SIZE);
    const ImplConstr ref_ic = ImplConstr::detached(LENS_REF::CLASS_ID, LENS_REF::BODY_SIZE, LENS_REF::LINK_SIZE);
    auto library = std::make_unique<LENS_REF_LIB>(lib_ic);
    LENS_REF_LIST* list = library->viewRefList();
    ASSERT_NE(list, nullptr);
    IMAGE_CLIP lens, group;
    auto* a = new LENS_REF(&lens, nullptr, ref_ic);
    auto* b = new LENS_REF(&lens, nullptr, ref_ic);
    auto* in_group = new LENS_REF(&lens, &group, ref_ic);
    list->addAtEnd(a);
    list->addAtEnd(b);
    list->addAtEnd(in_group);
    ASSERT_NO_FAILURE();
    library->removeRef(&lens);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(list->viewCount(), 2);
    std::vector<PERS_OBJECT*> left = listEntries<PERS_OBJECT>(list);
    EXPECT_EQ(left[0], b);
    EXPECT_EQ(left[1], in_group);
    library->removeContainerRef(nullptr);
    EXPECT_EQ(list->viewCount(), 2) << "a null container never matches";
    library->removeContainerRef(&lens);
    EXPECT_EQ(list->viewCount(), 2) << "the lens is no entry's container";
    library->removeContainerRef(&group);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(list->viewCount(), 1);
    EXPECT_EQ(listEntries<PERS_OBJECT>(list)[0], b);
    // The last entry's links are cleared before the stack objects go.
    b->setLinkAt(LENS_REF::REFERENCED_LINK, nullptr);
    library.reset();
}

// create: the sides rounded up (10.2 x 3.5 gives 11 x 4), an empty box a
// 0 x 0 store; a new clip's box is (0, 0, -1, -1) in the file.
TEST_F(ClipsAndRootsTest, CreateRoundsTheSidesUp) {
    {
        IMAGE_CLIP clip;
        EXPECT_EQ(clip.viewBodyBBox(4), BBOX(0, 0, -1, -1));
        clip.create(0.0f, 0.0f, 10.2f, 3.5f, RGBA8, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_NE(clip.viewPixStore(), nullptr);
        EXPECT_EQ(clip.viewStoreBBox(), BBOX(0, 0, 10, 3));
        IMAGE_CLIP empty;
        empty.create(5.0f, 5.0f, 1.0f, 1.0f, RGBA8, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_NE(empty.viewPixStore(), nullptr);
        EXPECT_FALSE(empty.viewPixStore()->isSet());
        EXPECT_EQ(empty.viewStoreBBox(), BBOX(0, 0, -1, -1));
        PICTURE* picture = reinterpret_cast<PICTURE*>(&clip);
        IMAGE_CLIP none;
        none.makePicture(&picture);
        EXPECT_EQ(picture, nullptr) << "no store, no picture";
    }
    auto* clip = new IMAGE_CLIP;
    writeFile("clip", {clip});
    PERS_OBJECT* read = readRoot("clip");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->viewClassId(), 219);
    EXPECT_EQ(read->viewBodyLength(), 84 - 4);
    EXPECT_EQ(read->viewLinkSlotCount(), 1);
    EXPECT_EQ(read->viewBodyBBox(4), BBOX(0, 0, -1, -1));
    for (std::size_t at = 20; at < 84; ++at) EXPECT_EQ(read->viewBody()[at], 0) << at;
}

// createFromStore: a clip of the source's whole box holding its effective
// box's pixels at the same places, in the source's type for a negative
// channel and in type 13 (its grey byte the channel) for a channel of 0 or
// more; a clip on a manager is a RASTER_FILE of the manager's file.
TEST_F(ClipsAndRootsTest, ClipsCopyTheSourcePixels) {
    const int w = 37, h = 21;
    const std::vector<std::uint8_t> bytes = opaquePixels(static_cast<std::size_t>(w) * h, 5);
    StorePtr source = storeOf(w, h, RGBA8, bytes);
    source->commit();
    source->open(TRUE);
    IMAGE_CLIP colour;
    colour.createFromStore(source.get(), nullptr, 0, -1);
    ASSERT_NO_FAILURE();
    PIX_STORE* store = colour.viewPixStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->pixelType(), RGBA8);
    store->open(TRUE);
    int cw = 0, ch = 0;
    EXPECT_EQ(pixelsOf(store, RGBA8, &cw, &ch), bytes);
    EXPECT_EQ(cw, w);
    EXPECT_EQ(ch, h);
    store->close(TRUE);

    IMAGE_CLIP grey;
    grey.createFromStore(source.get(), nullptr, 0, 2);
    ASSERT_NO_FAILURE();
    store = grey.viewPixStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->pixelType(), GRAYA8);
    store->open(TRUE);
    const std::vector<std::uint8_t> got = pixelsOf(store, GRAYA8, &cw, &ch);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) ASSERT_EQ(got[i * 2 + 1], bytes[i * 4 + 2]) << i;
    store->close(TRUE);
    source->close(TRUE);
    ASSERT_NO_FAILURE();
}

}  // namespace
