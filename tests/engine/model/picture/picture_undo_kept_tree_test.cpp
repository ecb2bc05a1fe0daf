// Undo and redo of a step that changed only pixels: the objects stay loaded
// (the same graphics, their caches kept), and what the undo takes down and
// puts back around the step comes back as it was: the selection of every
// mode with its members, flags and box, the region layer's rectangle, and
// the pixels of each level.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "stored_invert_op.h"
#include "support/bred_drive.h"

namespace {

const BBOX KEPT_TREE_LENS_A(4, 3, 30, 20), KEPT_TREE_LENS_B(22, 35, 66, 44), KEPT_TREE_EDIT(30, 10, 60, 40);

bool keptTreeSameBox(const FLOAT_BBOX& a, const FLOAT_BBOX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the undo must bring back of the selection and the region layer, by
// entity ids (a step that reloads the objects makes new ones).
struct KeptTreeShown {
    std::int16_t mode = 0;
    std::vector<std::int32_t> lenses, groups;
    std::int32_t region = 0;
    FLOAT_BBOX box;
    BBOX rectangle;
    std::int32_t regions_shown = 0;
};

KeptTreeShown keptTreeShown(PICTURE& picture) {
    KeptTreeShown shown;
    SELECTION* selection = picture.viewSelection();
    shown.mode = selection->viewMode();
    for (LENS* lens : selection->viewLenses()) {
        shown.lenses.push_back(lens->viewId());
        EXPECT_EQ(lens->selected, 1);
    }
    for (GROUP* group : selection->viewGroups()) shown.groups.push_back(group->viewId());
    shown.region = selection->viewRegion() ? selection->viewRegion()->viewId() : 0;
    selection->viewFloatBBox(&shown.box);
    if (REGION_LAYER* layer = picture.viewRegionLayer()) {
        layer->viewRectangleBBox(&shown.rectangle);
        shown.regions_shown = layer->viewRegionCount();
    }
    return shown;
}

void expectKeptTreeShown(const KeptTreeShown& got, const KeptTreeShown& expected) {
    EXPECT_EQ(got.mode, expected.mode);
    EXPECT_EQ(got.lenses, expected.lenses);
    EXPECT_EQ(got.groups, expected.groups);
    EXPECT_EQ(got.region, expected.region);
    EXPECT_TRUE(keptTreeSameBox(got.box, expected.box))
        << got.box.left << "," << got.box.top << " " << got.box.right << "," << got.box.bottom;
    EXPECT_EQ(got.rectangle, expected.rectangle);
    EXPECT_EQ(got.regions_shown, expected.regions_shown);
}

class PictureUndoKeptTreeTest : public StoredInvertPictureTest {};

// Each mode of the selection stored by the soft commit, then a pixel edit:
// undo and redo keep the tree and show the same selection again. A
// selection changed in memory after the commit (never stored) gives way to
// the stored one.
TEST_F(PictureUndoKeptTreeTest, PixelStepsBringBackTheSelectionOfEveryMode) {
    std::unique_ptr<PICTURE> picture = newPicture("kept_tree.vtl");
    session_->setCurrentPicture(picture.get());
    ASSERT_NE(addInvertingLens(*picture, KEPT_TREE_LENS_A), nullptr);
    LENS* b = addInvertingLens(*picture, KEPT_TREE_LENS_B);
    ASSERT_NE(b, nullptr);
    GROUP* made = GROUP::create();
    made->addMember(b);
    picture->appendGroup(made);
    ASSERT_NO_FAILURE();

    struct Case {
        const char* name;
        std::int16_t mode;
        bool region, lens, group, changed_after;
    };
    const Case cases[] = {
        {"none", SELECTION_NONE, false, false, false, false},
        {"region", SELECTION_REGION, true, false, false, false},
        {"lens", SELECTION_LENSES, false, true, false, false},
        {"group", SELECTION_GROUPS, false, false, true, false},
        {"mixed", SELECTION_MIXED, false, true, true, false},
        {"lens, then another in memory only", SELECTION_LENSES, false, true, false, true},
        {"none, then a lens in memory only", SELECTION_NONE, false, false, false, true},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The objects as loaded now (an earlier step may have reloaded them).
        const std::vector<LENS*> lenses = membersAs<LENS>(picture->_viewLensList());
        const std::vector<GROUP*> groups = membersAs<GROUP>(picture->viewGroupList());
        ASSERT_EQ(lenses.size(), 2u);
        ASSERT_EQ(groups.size(), 1u);
        LENS* a = lenses[0];
        GROUP* group = groups[0];
        SELECTION* selection = picture->viewSelection();
        picture->hideOverlays(TRUE);
        selection->clear(FALSE);
        if (c.region) selection->setRegion(a->viewRegion(), FALSE);
        if (c.lens) selection->addLens(a, FALSE);
        if (c.group) selection->addGroup(group, FALSE);
        picture->showOverlays();
        ASSERT_NO_FAILURE();
        ASSERT_EQ(selection->viewMode(), c.mode);
        picture->softCommit();
        ASSERT_NO_FAILURE();
        const KeptTreeShown stored = keptTreeShown(*picture);
        const std::vector<std::uint8_t> before = pixels(*picture);
        edit(*picture, KEPT_TREE_EDIT, ++seed);
        const std::vector<std::uint8_t> after = pixels(*picture);
        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
        if (c.changed_after) {
            picture->hideOverlays(TRUE);
            selection->clear(FALSE);
            selection->addLens(lenses[1], FALSE);
            picture->showOverlays();
            ASSERT_NO_FAILURE();
        }

        Boolean done = FALSE;
        picture->undo(&done);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(done);
        // With nothing shown of the selection no object changes: the tree
        // stays loaded. Shown regions move the region layer's boxes, which
        // the level left keeps: the objects are loaded again.
        if (c.mode == SELECTION_NONE && !c.changed_after) EXPECT_EQ(graphicsOf(*picture), graphics);
        EXPECT_TRUE(same(pixels(*picture), before, std::string("kept_tree_undo_") + c.name));
        expectKeptTreeShown(keptTreeShown(*picture), stored);

        picture->redo(&done);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(done);
        if (c.mode == SELECTION_NONE && !c.changed_after) EXPECT_EQ(graphicsOf(*picture), graphics);
        EXPECT_TRUE(same(pixels(*picture), after, std::string("kept_tree_redo_") + c.name));
        expectKeptTreeShown(keptTreeShown(*picture), stored);
    }
    picture->hideOverlays(TRUE);
    picture->viewSelection()->clear(FALSE);
    session_->setCurrentPicture(nullptr);
    EXPECT_NO_FAILURE();
}

}  // namespace
