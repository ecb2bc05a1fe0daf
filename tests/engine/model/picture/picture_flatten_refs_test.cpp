// Flattening and the lens reference library: each lens that goes takes its
// own entry with it (the first one without a container), and nothing else.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/foundation/objects/pers_list.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/root_lists.h"
#include "picture_on_file_test.h"
#include "stored_invert_op.h"
#include "support/bred_drive.h"

namespace {

class PictureFlattenRefsTest : public StoredInvertPictureTest {};

// removeRef takes out the first entry without a container that names the
// object, one only; removeRefsTo every entry naming it or held by it.
TEST_F(PictureFlattenRefsTest, TheLibraryRemovesTheEntriesAsked) {
    LENS_REF_LIB* library = newDetachedObject<LENS_REF_LIB>("test");
    LENS_REF_LIST* list = LENS_REF_LIST::create("test");
    GRAPHIC_LIST* x = GRAPHIC_LIST::create("test");  // any objects to name
    GRAPHIC_LIST* y = GRAPHIC_LIST::create("test");
    ASSERT_NO_FAILURE();
    library->removeRef(x);  // no list yet: nothing
    ASSERT_NO_FAILURE();
    library->setRefList(list);
    std::vector<LENS_REF*> entries;
    for (auto [named, container] : std::vector<std::pair<PERS_OBJECT*, PERS_OBJECT*>>{
             {x, y}, {x, nullptr}, {y, nullptr}, {x, nullptr}, {y, x}}) {
        entries.push_back(newDetachedObject<LENS_REF>("test", named, container));
        list->addAtEnd(entries.back());
    }
    ASSERT_NO_FAILURE();
    library->removeRef(x);
    EXPECT_EQ(listEntries<LENS_REF>(list), (std::vector<LENS_REF*>{entries[0], entries[2], entries[3], entries[4]}));
    library->removeRefsTo(x);
    EXPECT_EQ(listEntries<LENS_REF>(list), (std::vector<LENS_REF*>{entries[2]}));
    ASSERT_NO_FAILURE();
    list->removeAll();
    delete entries[2];
    library->setRefList(nullptr);
    delete list;
    delete library;
    delete x;
    delete y;
}

// Three lenses, the first two folded and flattened. Every entry naming one
// of the two lenses goes (alone or in a container, once or twice); the
// third lens's entry and the layer's stay, in order.
TEST_F(PictureFlattenRefsTest, FlatteningRemovesTheEntriesOfTheLensesThatGo) {
    std::unique_ptr<PICTURE> picture = newPicture("refs.vtl");
    std::vector<LENS*> lenses;
    for (const BBOX& box : {BBOX(5, 4, 40, 30), BBOX(10, 20, 60, 45), BBOX(0, 30, 69, 12)})
        lenses.push_back(addInvertingLens(*picture, box));
    ASSERT_NO_FAILURE();
    OP_LAYER* layer = nullptr;
    picture->viewOpLayerAt(0, &layer);
    LENS_REF_LIB* library = nullptr;
    picture->viewLensRefLib(&library);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(library, nullptr);
    LENS_REF_LIST* list = LENS_REF_LIST::create("test");
    ASSERT_NE(list, nullptr);
    library->setRefList(list);
    std::vector<LENS_REF*> entries;
    for (auto [named, container] : std::vector<std::pair<PERS_OBJECT*, PERS_OBJECT*>>{
             {lenses[0], layer}, {lenses[0], nullptr}, {lenses[1], nullptr}, {lenses[1], nullptr},
             {lenses[2], nullptr}, {layer, nullptr}}) {
        entries.push_back(newDetachedObject<LENS_REF>("test", named, container));
        ASSERT_NE(entries.back(), nullptr);
        list->addAtEnd(entries.back());
    }
    ASSERT_NO_FAILURE();
    picture->foldUpTo(lenses[1]);
    picture->flatten();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(graphicsOf(*picture), (std::vector<GRAPHIC*>{lenses[2]}));
    EXPECT_EQ(listEntries<LENS_REF>(list), (std::vector<LENS_REF*>{entries[4], entries[5]}));
    // The picture commits with what is left of its library.
    picture->revertToCurrent(TRUE);
    ASSERT_NO_FAILURE();
}

}  // namespace
