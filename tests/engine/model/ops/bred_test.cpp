// The edit controller driven as a user drives it: events scaled from window
// to picture pixels and forwarded to the op in progress, one undo checkpoint
// per gesture, the op recorded into the picture after the selection, edits
// refused in a browse-only window, and the failure paths that leave the
// controller idle. The undo/redo property test takes random sequences of
// recorded ops back and forth and compares the picture's stored tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "support/shadow_stand_in.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/shape_op.h"
#include "engine/model/ops/size_op.h"
#include "engine/model/picture/mask_scene.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "support/bred_drive.h"
#include "support/undo_walk.h"
#include "support/canvas_fakes.h"
#include "support/graphic_test.h"
#include "support/mask_test.h"
#include "support/object_round_trip.h"

namespace {

using Log = std::vector<std::string>;

// A gesture reaches the op in picture pixels (the canvas's zoom), between
// acquire and release, with one undo checkpoint; the controller is idle and
// the session's op cleared afterwards.
TEST_F(BredTest, AGestureIsScaledForwardedAndCheckpointedOnce) {
    struct ROW {
        std::int32_t zoom;
        Log events;
    };
    const ROW rows[] = {
        {0, {"D10,10", "G20,15", "U30,20"}},
        {-1, {"D20,20", "G40,30", "U60,40"}},
        {1, {"D5,5", "G10,7", "U15,10"}},
    };
    std::int32_t commits = 0;
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.zoom);
        canvas_.setZoom(row.zoom);
        probe_.log.clear();
        ASSERT_TRUE(drive(*bred_, "D10,10 G20,15 U30,20")) << statusMessage();
        Log want = {"acquire"};
        want.insert(want.end(), row.events.begin(), row.events.end());
        want.push_back("release");
        EXPECT_EQ(probe_.log, want);
        EXPECT_EQ(picture_->soft_commits, ++commits) << "one checkpoint per gesture";
        EXPECT_FALSE(bred_->op_in_progress);
        EXPECT_EQ(bred_->current_op, nullptr);
        EXPECT_TRUE(bred_->pane_op_completed);
        EXPECT_EQ(session_->viewCurrentOp(), nullptr);
    }
    // Idle: a drag or a release alone reaches no op.
    probe_.log.clear();
    ASSERT_TRUE(drive(*bred_, "G5,5 U5,5"));
    EXPECT_TRUE(probe_.log.empty());
    EXPECT_EQ(picture_->soft_commits, commits);
}

// Nothing selected: one new RTOP holding one copy of the op; undo takes it
// away with its checkpoint, redo brings it back.
TEST_F(BredTest, NothingSelectedRecordsOneRtopWithOneCopy) {
    probe_.settings.kind = 12;
    ASSERT_TRUE(drive(*bred_, "D10,10 U30,20")) << statusMessage();
    std::vector<GRAPHIC*> graphics = graphicsOf(*picture_);
    ASSERT_EQ(graphics.size(), 1u);
    ASSERT_TRUE(graphics[0]->isRtop());
    std::vector<BRED_OP*> ops = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->viewClassId(), probe_.viewClassId());
    EXPECT_EQ(storedBody(ops[0]), storedBody(&probe_)) << "the copy stores the op's body";
    EXPECT_TRUE(opsOf(picture_->viewOpList()).empty());
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE);
    EXPECT_EQ(session_->picture_refreshes, 1);

    Boolean done = FALSE;
    picture_->undo(&done);
    ASSERT_TRUE(done);
    EXPECT_TRUE(graphicsOf(*picture_).empty()) << "one undo takes the gesture back";
    picture_->redo(&done);
    ASSERT_TRUE(done);
    ASSERT_FALSE(statusFailed()) << statusMessage() << " at " << statusLocation();
    ASSERT_EQ(graphicsOf(*picture_).size(), 1u);
    EXPECT_EQ(opsOf(graphicsOf(*picture_)[0]->viewOpList()).size(), 1u);
    EXPECT_FALSE(statusFailed());
}

// Whole-picture ops go on the picture's own list; a region becomes a lens
// that holds the op and is then the selection; one selected lens takes a
// copy; an RTOP selection is dropped before recording (mode 0).
TEST_F(BredTest, RecordingFollowsTheSelection) {
    probe_.whole_picture = TRUE;
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(opsOf(picture_->viewOpList()).size(), 1u);
    EXPECT_TRUE(graphicsOf(*picture_).empty()) << "no RTOP";

    probe_.whole_picture = FALSE;
    picture_->viewSelection()->setRegion(ownRegion(20, 20, 60, 50));
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    SELECTION* selection = picture_->viewSelection();
    EXPECT_EQ(selection->viewMode(), SELECTION_LENSES);
    LENS* lens = selection->viewFirstLens();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(opsOf(lens->viewOpList()).size(), 1u);
    EXPECT_EQ(picture_->lens_count, 1);

    const std::int32_t notes = picture_->graphic_notes;
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(opsOf(lens->viewOpList()).size(), 2u) << "the selected lens takes a second copy";
    EXPECT_EQ(picture_->graphic_notes, notes) << "nothing covers it: its cache takes the change, nothing is noted";
    EXPECT_EQ(graphicsOf(*picture_).size(), 1u);
    EXPECT_EQ(picture_->soft_commits, 3);
}

// A picture rotation recorded right after another one joins the last entry
// of the picture's own list instead of adding one; any other record in
// between starts a new entry.
TEST_F(BredTest, ConsecutiveRotationsShareOneRecord) {
    probe_.whole_picture = TRUE;
    probe_.settings.kind = OP_KIND_ROTATE_PICTURE;
    bred_->perform(&probe_);
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(opsOf(picture_->viewOpList()).size(), 1u);
    EXPECT_TRUE(BRED::last_recorded_was_rotation);
    probe_.settings.kind = 12;
    bred_->perform(&probe_);
    EXPECT_FALSE(BRED::last_recorded_was_rotation);
    probe_.settings.kind = OP_KIND_ROTATE_PICTURE;
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(opsOf(picture_->viewOpList()).size(), 3u);
    BRED::last_recorded_was_rotation = FALSE;
}

// Mode 5 handed to the recording directly is refused; a browse-only window
// refuses a modifying op before any checkpoint, through events and perform.
TEST_F(BredTest, RefusalsLeaveThePictureAlone) {
    picture_->viewSelection()->setMode(SELECTION_RTOPS);
    bred_->_record(&probe_);
    EXPECT_EQ(statusCode(), BRED_BAD_SELECTION_MODE);
    EXPECT_STREQ(statusMessage(), MSG_BRED_BAD_SELECTION_MODE);
    clearError();
    picture_->viewSelection()->setMode(SELECTION_NONE);

    BRED browser(picture_.get(), TRUE);
    EXPECT_FALSE(drive(browser, "D10,10 U20,20"));
    EXPECT_EQ(statusCode(), BRED_BROWSE_ONLY);
    EXPECT_STREQ(statusMessage(), MSG_BRED_BROWSE_ONLY);
    EXPECT_STREQ(statusLocation(), "BRED::handleEvent( DOWN_EVENT &down_event )");
    clearError();
    EXPECT_FALSE(browser.op_in_progress);
    EXPECT_EQ(browser.current_op, nullptr);

    browser.perform(&probe_);
    EXPECT_EQ(statusCode(), BRED_BROWSE_ONLY);
    EXPECT_STREQ(statusLocation(), "BRED::perform( BRED_OP * )");
    clearError();
    EXPECT_FALSE(browser.op_in_progress);
    EXPECT_EQ(picture_->soft_commits, 0);
    EXPECT_TRUE(graphicsOf(*picture_).empty());
    EXPECT_EQ(session_->progress_displays_open, 0);

    // An op that does not modify the picture browses freely.
    probe_.modifies = FALSE;
    probe_.recordable = FALSE;
    EXPECT_TRUE(drive(browser, "D10,10 U20,20")) << statusMessage();
    EXPECT_EQ(picture_->soft_commits, 0);
    session_->setCurrentBred(bred_.get());
}

// Alt at the press takes the tool's alternate op for the gesture.
TEST_F(BredTest, AltTakesTheAlternateOp) {
    ProbeOp alternate;
    probe_.alternate = &alternate;
    ASSERT_TRUE(drive(*bred_, "D10,10 U12,12", {MODIFIER_ALT, 0}));
    EXPECT_TRUE(bred_->alternate_taken);
    EXPECT_EQ(alternate.log, (Log{"acquire", "D10,10", "U12,12", "release"}));
    EXPECT_TRUE(probe_.log.empty());
    ASSERT_TRUE(drive(*bred_, "D10,10 U12,12"));
    EXPECT_FALSE(bred_->alternate_taken);
    EXPECT_EQ(probe_.log.size(), 4u);
}

// Entering a window chooses the tool's op (Ctrl: its alternate) without
// starting it; a modifying op is not chosen for a window that is not the
// active one; leaving an idle window forgets the op.
TEST_F(BredTest, EnterChoosesTheOpAndExitForgetsIt) {
    ProbeOp alternate;
    probe_.alternate = &alternate;
    ASSERT_TRUE(drive(*bred_, "E5,5", {MODIFIER_CONTROL, 0}));
    EXPECT_EQ(bred_->current_op, &alternate);
    EXPECT_TRUE(bred_->alternate_taken);
    EXPECT_FALSE(bred_->op_in_progress);
    EXPECT_TRUE(alternate.log.empty()) << "an idle enter reaches no op";
    ASSERT_TRUE(drive(*bred_, "X5,5"));
    EXPECT_EQ(bred_->current_op, nullptr);
    EXPECT_FALSE(bred_->alternate_taken);

    BRED other(picture_.get());
    ASSERT_TRUE(drive(other, "E1,1"));
    EXPECT_EQ(other.current_op, nullptr) << "not the active window";
    BRED* current = nullptr;
    session_->viewCurrentBred(&current);
    EXPECT_EQ(current, &other);
    probe_.modifies = FALSE;
    ASSERT_TRUE(drive(*bred_, "E1,1"));
    EXPECT_EQ(bred_->current_op, &probe_);
    session_->setCurrentBred(bred_.get());
}

// A controller made for a pane and a document takes the document's picture,
// is pointed at by both until it goes, and hands the pane its op-completed
// flag; the progress display shows the session's name for the op.
TEST_F(BredTest, PaneDocumentAndOpNamesThroughTheSessionsInterfaces) {
    FakeCanvasPane pane;
    FakeCanvasDoc document(picture_.get());
    FakeOpNameTable names("Probe ");
    {
        BRED window(&pane, &document, FALSE);
        EXPECT_EQ(window.viewPicture(), picture_.get());
        EXPECT_EQ(pane.bred, &window);
        EXPECT_EQ(document.bred, &window);
        ASSERT_TRUE(drive(window, "D1,1"));
        EXPECT_FALSE(pane.op_completed) << "the press did not complete the op";
        ASSERT_TRUE(drive(window, "U2,2"));
        EXPECT_TRUE(pane.op_completed);
        EXPECT_EQ(pane.completed_writes, 2);

        probe_.settings.kind = 12;
        window.perform(&probe_);
        EXPECT_EQ(session_->progress_display_name, opKindName(12)) << "without a table: the op's own name";
        session_->setOpNameTable(&names);
        window.perform(&probe_);
        EXPECT_EQ(session_->progress_display_name, "Probe 12");
        session_->setOpNameTable(nullptr);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    EXPECT_EQ(pane.bred, nullptr);
    EXPECT_EQ(document.bred, nullptr);
    session_->setCurrentBred(bred_.get());
}

// A failure in the op's handlers or in its perform leaves the failure
// reported, the op's data released and the controller idle; a failed
// release or perform of a modifying op rebuilds the picture from its op
// layers. A failed drag releases the op's data too.
TEST_F(BredTest, FailuresReleaseTheOpAndLeaveTheControllerIdle) {
    struct ROW {
        char fail_on;
        const char* script;
        std::int32_t rebuilds;
    };
    const ROW rows[] = {{'D', "D1,1", 0}, {'G', "D1,1 G2,2", 0}, {'U', "D1,1 U2,2", 1}};
    std::int32_t rebuilds = 0;
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.fail_on);
        probe_.log.clear();
        probe_.fail_on = row.fail_on;
        EXPECT_FALSE(drive(*bred_, row.script));
        EXPECT_STREQ(statusMessage(), "probe failed");
        clearError();
        EXPECT_EQ(probe_.log.back(), "release");
        EXPECT_FALSE(bred_->op_in_progress);
        EXPECT_EQ(bred_->current_op, nullptr);
        EXPECT_TRUE(bred_->op_completed);
        EXPECT_EQ(session_->viewCurrentOp(), nullptr);
        rebuilds += row.rebuilds;
        EXPECT_EQ(picture_->rebuilds, rebuilds);
        EXPECT_TRUE(graphicsOf(*picture_).empty()) << "nothing recorded";
    }
    probe_.fail_on = 'P';
    bred_->perform(&probe_);
    EXPECT_STREQ(statusMessage(), "probe failed");
    clearError();
    EXPECT_EQ(picture_->rebuilds, rebuilds + 1);
    EXPECT_FALSE(bred_->op_in_progress);
    EXPECT_EQ(session_->progress_displays_open, 0);
    EXPECT_EQ(session_->viewCurrentOp(), nullptr);
}

// An op that performs another one while it is performed makes one undo
// step: one checkpoint, and one undo takes both records back.
TEST_F(BredTest, ANestedPerformTakesNoSecondCheckpoint) {
    ProbeOp inner;
    inner.settings.box = BBOX(0, 0, 5, 5);
    probe_.nested = &inner;
    bred_->perform(&probe_);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(picture_->soft_commits, 1);
    EXPECT_EQ(graphicsOf(*picture_).size(), 2u) << "both were recorded";
    EXPECT_EQ(inner.log, Log{"perform"});
    EXPECT_FALSE(bred_->op_in_progress);
    Boolean done = FALSE;
    picture_->undo(&done);
    ASSERT_TRUE(done);
    EXPECT_TRUE(graphicsOf(*picture_).empty());
}

// The session's list of controllers: closing one of two windows on a
// picture deletes that controller only; closing the last one closes the
// picture, and a picture made in this session loses its file.
TEST_F(BredTest, ClosingControllersOfTheList) {
    PICTURE made(32, 32);
    made.setCreatedThisSession(TRUE);
    ASSERT_TRUE(made.hasObjectFile());
    BRED_LIST list;
    auto* first = new BRED(picture_.get());
    auto* second = new BRED(picture_.get());
    auto* other = new BRED(&made);
    list.addAtEnd(first);
    list.addAtEnd(second);
    list.addAtEnd(other);
    EXPECT_EQ(list.countBredsOnPicture(first), 2);
    EXPECT_EQ(list.countBredsOnPicture(other), 1);
    session_->setCurrentBred(second);
    list.closeBred(first);
    EXPECT_EQ(list.viewCount(), 2);
    EXPECT_EQ(list.countBredsOnPicture(second), 1);
    list.closeBred(second);
    EXPECT_EQ(list.viewCount(), 1);
    BRED* current = second;
    session_->viewCurrentBred(&current);
    EXPECT_EQ(current, nullptr) << "a deleted controller is no longer the session's";
    EXPECT_TRUE(picture_->hasObjectFile()) << "an opened picture keeps its file";
    list.closeBred(other);
    EXPECT_EQ(list.viewCount(), 0);
    EXPECT_FALSE(made.hasObjectFile()) << "a picture made in this session and closed is removed";
    EXPECT_FALSE(statusFailed()) << statusMessage();
}

// Pictures that tell when they go.
struct TracedPicture : PICTURE {
    TracedPicture(bool* gone_flag) : PICTURE(16, 16), gone(gone_flag) {}
    ~TracedPicture() override { *gone = true; }
    bool* gone;
};
struct TracedScene : MASK_SCENE {
    TracedScene(PICTURE* source, bool* gone_flag) : MASK_SCENE(8, 8), gone(gone_flag) {
        viewLensPreviewLayer()->setSource(source, LONG_POINT(0, 0));
    }
    ~TracedScene() override { *gone = true; }
    bool* gone;
};

// Closing the last controller of a mask scene: the scene leaves its source
// slot and the picture cache and is deleted; its source picture (adopted by
// the session) goes too once no window has it open, else it stays.
TEST_F(BredTest, ClosingAMaskSceneDeletesItAndItsSourceOnceNoLongerOpen) {
    for (const std::int32_t source_windows : {0, 1}) {
        SCOPED_TRACE(source_windows);
        bool source_gone = false, scene_gone = false;
        auto* source = new TracedPicture(&source_gone);
        session_->adoptPicture(source);
        for (std::int32_t i = 0; i < source_windows; ++i) source->open(FALSE, FALSE);
        auto* scene = new TracedScene(source, &scene_gone);
        session_->setSrcSlotPicture(2, "scene.vtl", scene, nullptr);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        BRED_LIST list;
        auto* bred = new BRED(scene);
        scene->open(FALSE, FALSE);  // the controller's window
        list.addAtEnd(bred);
        list.closeBred(bred);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_EQ(list.viewCount(), 0);
        EXPECT_TRUE(scene_gone);
        EXPECT_TRUE(session_->isHeldPlaceEmpty(2));
        EXPECT_EQ(session_->viewPictureCacheUsers(scene), -1);
        const auto& adopted = session_->viewAdoptedPictures();
        const bool still_adopted = std::find(adopted.begin(), adopted.end(), source) != adopted.end();
        EXPECT_EQ(source_gone, source_windows == 0);
        EXPECT_EQ(still_adopted, source_windows != 0);
        if (source_windows != 0) {
            EXPECT_TRUE(source->hasObjectFile()) << "a source still open keeps its files";
            source->close(FALSE);
        }
    }
}

// A picture made in this session, on its last controller's close: it leaves
// the slots and the session (cache or adoption) and is deleted; one still
// open elsewhere, one lent out by the picture cache, or one the session
// does not hold stays. A mask scene the session does not hold stays too.
TEST_F(BredTest, ClosingAPictureMadeInThisSessionDeletesItOnlyWhenTheSessionHoldsItAndNobodyHasItOpen) {
    enum class HELD { SLOT, ADOPTED, CACHE_USER, CALLER, ADOPTED_IN_SOURCE_SLOT };
    const struct {
        const char* name;
        HELD held;
        std::int32_t other_windows;
        bool deleted;
    } cases[] = {
        {"slot picture", HELD::SLOT, 0, true},
        {"adopted", HELD::ADOPTED, 0, true},
        {"adopted, open elsewhere", HELD::ADOPTED, 1, false},
        {"slot picture, open elsewhere", HELD::SLOT, 1, false},
        {"lent by the cache", HELD::CACHE_USER, 0, false},
        {"the caller's", HELD::CALLER, 0, false},
        {"adopted, shown by a source slot", HELD::ADOPTED_IN_SOURCE_SLOT, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool gone = false;
        auto* made = new TracedPicture(&gone);
        std::unique_ptr<PICTURE> callers;
        made->setCreatedThisSession(TRUE);
        PICTURE* lent = nullptr;
        if (c.held == HELD::ADOPTED || c.held == HELD::ADOPTED_IN_SOURCE_SLOT) {
            session_->adoptPicture(made);
            if (c.held == HELD::ADOPTED_IN_SOURCE_SLOT) {
                SRC_PICTURE::setSlot(5, "made.vtl", 0.0, 0.0, 0, 0, 1.0);
                SRC_PICTURE::setSlotPicture(6, made);
            }
        } else if (c.held == HELD::CALLER) {
            callers.reset(made);
        } else {
            session_->setSrcSlotPicture(4, "made.vtl", made, nullptr);
            if (c.held == HELD::CACHE_USER) session_->openSlotPicture(4, TRUE, &lent);
        }
        ASSERT_FALSE(statusFailed()) << statusMessage();
        for (std::int32_t i = 0; i < c.other_windows; ++i) made->open(FALSE, FALSE);
        BRED_LIST list;
        auto* bred = new BRED(made);
        made->open(FALSE, FALSE);
        list.addAtEnd(bred);
        list.closeBred(bred);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_EQ(gone, c.deleted);
        if (c.held == HELD::ADOPTED_IN_SOURCE_SLOT) {
            // The slot forgot the deleted picture: nothing dangles there.
            EXPECT_TRUE(SRC_PICTURE::slotHasNoFileName(6));
            EXPECT_EQ(SRC_PICTURE::viewSlotPicture(6), nullptr);
        }
        if (c.held == HELD::SLOT || c.held == HELD::CACHE_USER) {
            EXPECT_TRUE(session_->isHeldPlaceEmpty(4)) << "the slot lets it go in every case";
            EXPECT_EQ(session_->viewPictureCacheUsers(made), c.deleted ? -1 : c.held == HELD::CACHE_USER ? 1 : 0);
        }
        if (gone) continue;
        for (std::int32_t i = 0; i < c.other_windows; ++i) made->close(FALSE);
        if (lent) {
            // The cache's last user lets it go now that no slot names it.
            session_->releaseSlotPicture(lent);
            EXPECT_TRUE(gone);
        }
    }
    // A mask scene the session does not hold stays its owner's.
    bool scene_gone = false;
    {
        TracedScene scene(nullptr, &scene_gone);
        BRED_LIST list;
        auto* bred = new BRED(&scene);
        list.addAtEnd(bred);
        list.closeBred(bred);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        EXPECT_FALSE(scene_gone);
    }
    EXPECT_TRUE(scene_gone);
}

// Random sequences of recorded ops (on a new RTOP, on the picture's own
// list, on a lens made from a region) with undo and redo at random points:
// each undo the file takes gives back the stored tree as it was before that
// op, each redo the tree after it; undoing as far as the file keeps levels
// and redoing all comes back to the end. The steps taken back stay within
// the session's undo level count.
TEST_F(BredTest, UndoAndRedoRestoreTheStoredTreeOfEveryStep) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        startNewPicture();
        std::mt19937 random(seed);
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
        for (int step = 0; step < 14; ++step) {
            const int choice = static_cast<int>(random() % 5);
            if (choice == 3 && walk.canUndo()) {
                EXPECT_TRUE(walk.undo()) << walk.history();
                continue;
            }
            if (choice == 4 && walk.canRedo()) {
                EXPECT_TRUE(walk.redo()) << walk.history();
                continue;
            }
            ProbeOp op;
            op.settings.kind = static_cast<std::int16_t>(random() % 40);
            op.settings.box = BBOX(step, step, step + 20, step + 10);
            op.whole_picture = choice == 1 ? TRUE : FALSE;
            if (choice == 2) {
                const std::int32_t left = static_cast<std::int32_t>(random() % 60);
                picture_->viewSelection()->setRegion(ownRegion(10, left, left + 30, 40));
            }
            bred_->perform(&op);
            ASSERT_TRUE(walk.editDone(choice == 1 ? "whole" : choice == 2 ? "region" : "rtop"));
        }
        walk.backToTheOldestAndForwardToTheEnd();
    }
}

// The same over a mix of edits drawn at random from a table: the probe op on
// a new RTOP, on the picture's own list and on a lens made from a region; a
// fill (the probe recorded on a lens made earlier, selected); a shadow given
// to a lens's region; an expand of one or two selected lenses (their shapes
// become masks); a lens drawn from a template by a gesture of events. Undo
// and redo come at random points in between.
TEST_F(BredTest, UndoAndRedoRestoreTheStoredTreeOfAMixOfEdits) {
    enum class EDIT { RTOP, WHOLE, REGION, FILL, SHADOW, EXPAND, TEMPLATE };
    struct KIND {
        EDIT edit;
        const char* name;
        bool on_a_lens;
    };
    const KIND kinds[] = {
        {EDIT::RTOP, "rtop", false},   {EDIT::WHOLE, "whole", false},   {EDIT::REGION, "region", false},
        {EDIT::FILL, "fill", true},    {EDIT::SHADOW, "shadow", true},  {EDIT::EXPAND, "expand", true},
        {EDIT::TEMPLATE, "template", false},
    };
    const KIND& template_lens = kinds[6];
    const FLOAT_POINT corners[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(8, 0), FLOAT_POINT(8, 6), FLOAT_POINT(0, 6)};
    std::unique_ptr<POLYSTR> square(POLYSTR::create(TRUE, corners, 4));
    ASSERT_NE(square, nullptr);
    TEMPLATE_SHAPE_OP template_op;
    template_op.setTemplateShape(square.get());
    ASSERT_FALSE(statusFailed()) << statusMessage();

    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        startNewPicture();
        std::mt19937 random(seed);
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        UndoWalk walk(*picture_, static_cast<std::size_t>(session_->viewUndoLevels()));
        for (int step = 0; step < 18; ++step) {
            const std::size_t roll = below(10);
            if (walk.undoOrRedoOn(roll)) continue;
            const std::vector<LENS*> lenses = lensesOf(*picture_);
            const KIND* kind = &kinds[below(std::size(kinds))];
            if (kind->on_a_lens && lenses.empty()) kind = &template_lens;
            std::string name = kind->name;
            // A lens made earlier, named in the history by its place.
            auto pickLens = [&] {
                const std::size_t at = below(lenses.size());
                name += "(" + std::to_string(at) + ")";
                return lenses[at];
            };
            LENS* lens = kind->on_a_lens ? pickLens() : nullptr;
            ProbeOp probe;
            probe.settings.kind = static_cast<std::int16_t>(random() % 40);
            probe.settings.box = BBOX(step, step, step + 20, step + 10);
            switch (kind->edit) {
                case EDIT::WHOLE:
                    probe.whole_picture = TRUE;
                    bred_->perform(&probe);
                    break;
                case EDIT::REGION: {
                    const std::int32_t left = static_cast<std::int32_t>(below(60));
                    picture_->viewSelection()->setRegion(ownRegion(10, left, left + 30, 40));
                    bred_->perform(&probe);
                    break;
                }
                case EDIT::FILL:
                    picture_->viewSelection()->addLens(lens, TRUE);
                    ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_LENSES);
                    bred_->perform(&probe);
                    EXPECT_FALSE(opsOf(lens->viewOpList()).empty()) << "the fill is recorded on the lens";
                    break;
                case EDIT::SHADOW: {
                    std::unique_ptr<SHADOW_STAND_IN> shadow(SHADOW_STAND_IN::create("test"));
                    ASSERT_NE(shadow, nullptr);
                    shadow->viewShadowObject()->setBodyFloat(REGION_SHADOW::DISTANCE_OFFSET, static_cast<float>(below(6)));
                    shadow->viewShadowObject()->setBodyFloat(REGION_SHADOW::ANGLE_OFFSET, static_cast<float>(below(360)));
                    ADD_OP_OP add;
                    add.setTarget(lens, shadow.get());
                    bred_->perform(&add);
                    ASSERT_NE(lens->viewRegion()->viewShadowOp(), nullptr) << walk.history() << " " << name;
                    break;
                }
                case EDIT::EXPAND: {
                    picture_->viewSelection()->addLens(lens, TRUE);
                    if (below(2)) {
                        LENS* other = pickLens();
                        if (other != lens) picture_->viewSelection()->addLens(other, TRUE);
                    }
                    EXPAND_OP expand;
                    expand.setAmount(static_cast<std::int32_t>(below(3)));
                    bred_->perform(&expand);
                    EXPECT_NE(dynamic_cast<PIX_MAP*>(lens->viewRegion()->viewShape()), nullptr) << "a mask now";
                    break;
                }
                case EDIT::TEMPLATE: {
                    const int x = static_cast<int>(below(60));
                    const int y = static_cast<int>(below(60));
                    const std::string script = "D" + std::to_string(x) + "," + std::to_string(y) + " G" +
                                               std::to_string(x + 10) + "," + std::to_string(y + 5) + " U" +
                                               std::to_string(x + 20) + "," + std::to_string(y + 10);
                    const DRIVE_KEYS keys = below(2) ? DRIVE_KEYS{MODIFIER_ALT, 0} : DRIVE_KEYS{};
                    const std::size_t before = lenses.size();
                    session_->setCurrentTool(&template_op);
                    EXPECT_TRUE(drive(*bred_, script.c_str(), keys)) << statusMessage();
                    session_->setCurrentTool(&probe_);
                    ASSERT_EQ(lensesOf(*picture_).size(), before + 1) << "the gesture makes a lens";
                    name += keys.first ? "(alt)" : "";
                    break;
                }
                default:
                    bred_->perform(&probe);
                    break;
            }
            ASSERT_TRUE(walk.editDone(name));
        }
        walk.backToTheOldestAndForwardToTheEnd();
    }
}

}  // namespace
