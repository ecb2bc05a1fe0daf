// A picture on a picture file of its own: soft commits, undo and redo of
// pixels written into its current store under the session's undo levels,
// the soft rollback, stepping all levels, and making the present state
// permanent (read back by a new session).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "picture_on_file_test.h"

class PictureCommitTest : public PictureOnFileTest {
protected:
    // A new picture file from random pixels, left open.
    static void create(PICTURE& picture, Boolean current_in_file) { createFromRandom(picture, current_in_file, 3); }

    std::string pathText(const std::string& name) { return folder_ / name; }
};

// ---------------------------------------------------------------------------
// The root selections written with the file

namespace {

// The graphics of a picture a selection can hold: two lenses, an RTOP and a
// group holding the second lens.
struct PICKS {
    LENS* a = nullptr;
    LENS* b = nullptr;
    RTOP* rtop = nullptr;
    GROUP* group = nullptr;
};

PICKS addPicks(PICTURE& picture) {
    PICKS p;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(5, 5), LONG_POINT(30, 20)), "t"), &p.a);
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(35, 25), LONG_POINT(60, 45)), "t"), &p.b);
    p.rtop = RTOP::create();
    picture.appendGraphic(p.rtop);
    p.group = GROUP::create();
    p.group->addMember(p.b);
    picture.appendGroup(p.group);
    return p;
}

// The picks of a picture as it stands (after a reload the objects are new).
PICKS picksOf(PICTURE& picture) {
    PICKS p;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    LENS_LIST* lenses = picture._viewLensList();
    for (lenses->PERS_LINKED_LIST::viewFirst(&member, &found); found; lenses->PERS_LINKED_LIST::viewNext(&member, &found))
        (p.a ? p.b : p.a) = dynamic_cast<LENS*>(member);
    GRAPHIC_LIST* graphics = picture._viewGraphicList();
    for (graphics->PERS_LINKED_LIST::viewFirst(&member, &found); found; graphics->PERS_LINKED_LIST::viewNext(&member, &found))
        if (auto* rtop = dynamic_cast<RTOP*>(member)) p.rtop = rtop;
    picture.viewGroupList()->PERS_LINKED_LIST::viewFirst(&member, &found);
    p.group = found ? dynamic_cast<GROUP*>(member) : nullptr;
    return p;
}

// A selection of each mode: 0 nothing, 1 the first lens's region (a region
// of the file), 2 the first lens, 3 the group, 4 the first lens and the
// group, 5 the RTOP.
void selectMode(SELECTION* s, const PICKS& p, std::int16_t mode) {
    s->clear(FALSE);
    if (mode == SELECTION_REGION) s->setRegion(p.a->viewRegion(), FALSE);
    if (mode == SELECTION_LENSES || mode == SELECTION_MIXED) s->addLens(p.a, FALSE);
    if (mode == SELECTION_GROUPS || mode == SELECTION_MIXED) s->addGroup(p.group, FALSE);
    if (mode == SELECTION_RTOPS) s->addRtop(p.rtop, FALSE);
}

// What a selection holds, by entity id (ids stay across a reload): the
// mode, then the region, lens, group, RTOP and graphic lists, each ended by
// -1; the selected marks of the members, and the box.
std::vector<std::int32_t> heldBy(SELECTION* s) {
    std::vector<std::int32_t> out{s->viewMode(), s->viewRegion() ? s->viewRegion()->viewId() : 0, -1};
    for (LENS* lens : s->viewLenses()) out.insert(out.end(), {lens->viewId(), lens->selected});
    out.push_back(-1);
    for (GROUP* group : s->viewGroups()) {
        out.push_back(group->viewId());
        for (GRAPHIC* member : group->viewMembers()) out.push_back(member->selected);
    }
    out.push_back(-1);
    for (RTOP* rtop : s->viewRtops()) out.insert(out.end(), {rtop->viewId(), rtop->selected});
    out.push_back(-1);
    for (GRAPHIC* graphic : s->viewGraphics()) out.push_back(graphic->viewId());
    const FLOAT_BBOX box = s->viewBox();
    out.insert(out.end(), {static_cast<std::int32_t>(box.left), static_cast<std::int32_t>(box.top),
                           static_cast<std::int32_t>(box.right), static_cast<std::int32_t>(box.bottom)});
    return out;
}

}  // namespace

// Every mode of the picture's selection, with the second selection in
// another mode, written by a save (the file made permanent, or saved under
// another name) and read back by a new session: both selections come back
// with the same members, marks, mode and box.
TEST_F(PictureCommitTest, EverySelectionModeIsKeptBySaveAndReopen) {
    const std::int16_t modes[] = {SELECTION_NONE,   SELECTION_REGION, SELECTION_LENSES,
                                  SELECTION_GROUPS, SELECTION_MIXED,  SELECTION_RTOPS};
    for (const bool save_as : {false, true}) {
        for (const std::int16_t mode : modes) {
            const std::string name = std::string(save_as ? "saved_as_" : "kept_") + std::to_string(mode);
            SCOPED_TRACE(name);
            newSession("5");
            const std::string text = pathText(name + ".vtl");
            const std::string target_text = pathText(name + "_target.vtl");
            std::vector<std::int32_t> first, second;
            {
                VL_PATH path(text.c_str());
                PICTURE picture(&path, 0.0);
                create(picture, TRUE);
                ASSERT_NO_FAILURE();
                const PICKS p = addPicks(picture);
                picture.softCommit();
                ASSERT_NO_FAILURE();
                selectMode(picture.viewSelection(), p, mode);
                selectMode(picture.viewSecondSelection(), p, static_cast<std::int16_t>((mode + 2) % 6));
                ASSERT_NO_FAILURE();
                first = heldBy(picture.viewSelection());
                second = heldBy(picture.viewSecondSelection());
                if (save_as) {
                    VL_PATH target(target_text.c_str());
                    picture.saveAs(&target, TRUE);
                } else {
                    picture.revertToCurrent(TRUE);
                }
                ASSERT_NO_FAILURE();
                picture.close(FALSE);
                ASSERT_NO_FAILURE();
            }
            newSession("5");
            VL_PATH path((save_as ? target_text : text).c_str());
            PICTURE picture(&path, 0.0);
            picture.open(FALSE, FALSE);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(picture.viewSelection()->viewMode(), mode);
            EXPECT_EQ(heldBy(picture.viewSelection()), first);
            EXPECT_EQ(heldBy(picture.viewSecondSelection()), second);
            EXPECT_EQ(picture.viewSelection()->viewNotify(), TRUE);
            EXPECT_EQ(picture.viewSecondSelection()->viewNotify(), FALSE);
            picture.close(FALSE);
            ASSERT_NO_FAILURE();
        }
    }
}

// A step that changes the selection, undone: the selection is the one the
// step began with (members, marks and mode), and a redo brings the step's
// selection back. The step writes as a structural edit does; in the last
// rows it writes nothing, so that the undo keeps the tree loaded.
TEST_F(PictureCommitTest, AnUndoneStepGivesBackTheSelectionOfBefore) {
    struct CASE {
        std::int16_t before, after;
        bool written;
    } cases[] = {{SELECTION_NONE, SELECTION_LENSES, true}, {SELECTION_LENSES, SELECTION_MIXED, true},
                 {SELECTION_MIXED, SELECTION_RTOPS, true}, {SELECTION_RTOPS, SELECTION_REGION, true},
                 {SELECTION_REGION, SELECTION_NONE, true},  {SELECTION_GROUPS, SELECTION_NONE, true},
                 {SELECTION_MIXED, SELECTION_NONE, false},  {SELECTION_LENSES, SELECTION_RTOPS, false}};
    newSession("5");
    const std::string text = pathText("selection_undo.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    create(picture, TRUE);
    ASSERT_NO_FAILURE();
    addPicks(picture);
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " to " + std::to_string(c.after) + (c.written ? " written" : ""));
        // The selection of before, then the step's level begins.
        selectMode(picture.viewSelection(), picksOf(picture), c.before);
        picture.softCommit();
        ASSERT_NO_FAILURE();
        const std::vector<std::int32_t> before = heldBy(picture.viewSelection());
        selectMode(picture.viewSelection(), picksOf(picture), c.after);
        if (c.written) picture.storeSelections();
        ASSERT_NO_FAILURE();
        const std::vector<std::int32_t> after = heldBy(picture.viewSelection());
        Boolean done = FALSE;
        picture.undo(&done);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(done);
        EXPECT_EQ(picture.viewSelection()->viewMode(), c.before);
        EXPECT_EQ(heldBy(picture.viewSelection()), before);
        if (!c.written) continue;
        picture.redo(&done);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(done);
        EXPECT_EQ(heldBy(picture.viewSelection()), after);
    }
    picture.viewSelection()->clear(FALSE);
    picture.close(FALSE);
    EXPECT_NO_FAILURE();
}

// A region selection whose region belongs to the file (a lens's, as a
// reload brings it back) is cleared by deleting the selected objects, but
// the region stays the file's: the lens keeps it and the file still writes
// and closes.
TEST_F(PictureCommitTest, DeletingTheSelectedObjectsKeepsARegionOfTheFile) {
    newSession("5");
    const std::string text = pathText("selection_delete.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    create(picture, TRUE);
    ASSERT_NO_FAILURE();
    addPicks(picture);
    const PICKS picks = picksOf(picture);
    REGION* region = picks.a->viewRegion();
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->isAttached());
    picture.viewSelection()->setRegion(region, FALSE);
    picture.deleteSelectedObjects(picture.viewSelection());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.viewSelection()->viewMode(), SELECTION_NONE);
    EXPECT_EQ(picks.a->viewRegion(), region);
    EXPECT_NE(region->viewShape(), nullptr);
    picture.storeSelections();
    EXPECT_NO_FAILURE();
    picture.close(FALSE);
    EXPECT_NO_FAILURE();
}

// Three edits, each behind a soft commit, stepped back and forward one
// level at a time: under five undo levels every edit comes back on its own;
// under one level only the last step does, the next undo goes back to the
// committed pixels at once (the oldest level holds every older change) and
// one redo brings the last edit back.
// With the current store in the file and in a scratch store; each step is
// compared with the pixels seen after the edit.
TEST_F(PictureCommitTest, UndoAndRedoStepThePixelsOfTheCurrentStore) {
    struct CASE {
        const char* levels;
        Boolean in_file;
        std::vector<int> undos;  // the state reached by each undo
        std::vector<int> redos;  // then by each redo
    } cases[] = {{"5", TRUE, {2, 1, 0}, {1, 2, 3}},
                 {"5", FALSE, {2, 1, 0}, {1, 2, 3}},
                 {"1", TRUE, {2, 0}, {3}}};
    const BBOX boxes[] = {BBOX(3, 5, 40, 30), BBOX(20, 10, 69, 49), BBOX(0, 20, 35, 49)};
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string("-u ") + c.levels + (c.in_file ? " in file" : " scratch"));
        newSession(c.levels);
        const std::string text = pathText("undo" + std::to_string(n++) + ".vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        create(picture, c.in_file);
        ASSERT_NO_FAILURE();
        std::vector<std::vector<std::uint8_t>> states{pixels(picture)};
        for (unsigned i = 0; i < 3; ++i) {
            picture.softCommit();
            edit(picture, boxes[i], 11 + i);
            ASSERT_NO_FAILURE();
            states.push_back(pixels(picture));
            ASSERT_FALSE(same(states[i], states[i + 1], "edits differ"));
        }
        struct STEP {
            const char* name;
            const std::vector<int>& expected;
            void (PICTURE::*step)(Boolean*);
        } steps[] = {{"undo", c.undos, &PICTURE::undo}, {"redo", c.redos, &PICTURE::redo}};
        for (const STEP& s : steps) {
            Boolean done = FALSE;
            for (std::size_t k = 0; k < s.expected.size(); ++k) {
                (picture.*s.step)(&done);
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(done);
                const std::string name = std::string(s.name) + " " + std::to_string(k + 1);
                EXPECT_TRUE(same(pixels(picture), states[std::size_t(s.expected[k])], name)) << name;
            }
        }
        // The tree is found again after every step.
        EXPECT_NE(picture.viewPictureRoot(), nullptr);
        EXPECT_NE(picture.viewCurrentOpLayer(), nullptr);
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
    }
}

// A step that changed only pixels keeps the tree: the same root and layer
// objects, no unload, the pixels of the level reached. A step that added a
// lens takes it away with a tree built again from the level reached (no
// lens in the layer's list), and the redo brings it back; a pixel step
// after that keeps the lens.
TEST_F(PictureCommitTest, AStepReloadsTheTreeOnlyWhenItsObjectsChanged) {
    newSession("5");
    const std::string text = pathText("tree.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    create(picture, TRUE);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> created = pixels(picture);
    const auto lenses = [&] {
        LENS_LIST* list = nullptr;
        picture.viewLensList(&list);
        return list ? list->viewCount() : -1;
    };
    // A pixel-only step, back and forth.
    picture.softCommit();
    edit(picture, BBOX(4, 6, 50, 40), 41);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> edited = pixels(picture);
    PICTURE_ROOT* root = picture.viewPictureRoot();
    OP_LAYER* layer = picture.viewCurrentOpLayer();
    const std::uint64_t unloads = picture.viewUnloadCount();
    Boolean done = FALSE;
    picture.undo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_TRUE(same(pixels(picture), created, "pixel step undone"));
    EXPECT_EQ(picture.viewUnloadCount(), unloads);
    EXPECT_EQ(picture.viewPictureRoot(), root);
    EXPECT_EQ(picture.viewCurrentOpLayer(), layer);
    picture.redo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(picture), edited, "pixel step redone"));
    EXPECT_EQ(picture.viewUnloadCount(), unloads);
    EXPECT_EQ(picture.viewPictureRoot(), root);

    // A step that adds a lens.
    picture.softCommit();
    LENS* lens = nullptr;
    picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(10, 5), LONG_POINT(30, 25)), "lens"), &lens);
    ASSERT_NO_FAILURE();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lenses(), 1);
    picture.undo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_NE(picture.viewUnloadCount(), unloads);
    EXPECT_EQ(lenses(), 0);
    EXPECT_EQ(picture.lens_count, 0);
    ASSERT_NE(picture.viewPictureRoot(), nullptr);
    ASSERT_NE(picture.viewCurrentOpLayer(), nullptr);
    EXPECT_TRUE(same(pixels(picture), edited, "lens step undone"));
    picture.redo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(lenses(), 1);
    EXPECT_EQ(picture.lens_count, 1);

    // A pixel step over the lens keeps it, and its tree.
    picture.softCommit();
    edit(picture, BBOX(0, 0, 20, 20), 42);
    ASSERT_NO_FAILURE();
    root = picture.viewPictureRoot();
    const std::uint64_t with_lens = picture.viewUnloadCount();
    picture.undo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture.viewUnloadCount(), with_lens);
    EXPECT_EQ(picture.viewPictureRoot(), root);
    EXPECT_EQ(lenses(), 1);
    EXPECT_TRUE(same(pixels(picture), edited, "pixel step over the lens undone"));
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
}

// A soft rollback drops what was written since the last soft commit; all
// levels back give the created pixels, all forward the last edit's.
TEST_F(PictureCommitTest, SoftRollbackAndStepAllReachTheirLevels) {
    newSession("5");
    const std::string text = pathText("steps.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    create(picture, TRUE);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> created = pixels(picture);
    picture.softCommit();
    edit(picture, BBOX(0, 0, 30, 20), 21);
    picture.softCommit();
    edit(picture, BBOX(10, 10, 60, 40), 22);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> second = pixels(picture);
    picture.softCommit();
    edit(picture, BBOX(5, 5, 69, 49), 23);
    ASSERT_NO_FAILURE();

    picture.softRollback();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(picture), second, "soft rollback"));
    EXPECT_NE(picture.viewPictureRoot(), nullptr);

    picture.stepAll(TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(picture), created, "all back"));
    picture.stepAll(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(same(pixels(picture), second, "all forward"));
    picture.close(FALSE);
    ASSERT_NO_FAILURE();
}

// A picture made in this session is discarded on close until it is made
// permanent; then a new session reads the edited pixels from a current
// store kept in the file, the created ones when it was a scratch store. The soft commit's memory check
// never refuses (the page pool takes any size).
TEST_F(PictureCommitTest, APictureMadePermanentIsKeptWithItsPixels) {
    for (Boolean in_file : {TRUE, FALSE}) {
        SCOPED_TRACE(in_file ? "in file" : "scratch");
        newSession("5");
        const std::string text = pathText(in_file ? "kept_in.vtl" : "kept_scratch.vtl");
        std::vector<std::uint8_t> created, edited;
        {
            VL_PATH path(text.c_str());
            PICTURE picture(&path, 0.0);
            create(picture, in_file);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(picture.isDiscardOnClose());
            created = pixels(picture);
            picture.softCommit();
            edit(picture, BBOX(2, 2, 50, 45), 31);
            ASSERT_NO_FAILURE();
            edited = pixels(picture);
            picture.revertToCurrent(TRUE);
            ASSERT_NO_FAILURE();
            EXPECT_FALSE(picture.isDiscardOnClose());
            picture.close(FALSE);
            ASSERT_NO_FAILURE();
        }
        newSession("5");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(in_file);
        picture.open(FALSE, FALSE);
        ASSERT_NO_FAILURE();
        // A scratch current store goes with the session: the file keeps
        // its committed pixels.
        EXPECT_TRUE(same(pixels(picture), in_file ? edited : created, "reopened current store"));
        picture.close(FALSE);
        ASSERT_NO_FAILURE();
    }
}
