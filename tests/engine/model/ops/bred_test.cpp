// The edit controller driven as a user drives it: events scaled from window
// to picture pixels and forwarded to the op in progress, one undo checkpoint
// per gesture, the op recorded into the picture after the selection, edits
// refused in a browse-only window, and the failure paths that leave the
// controller idle. The undo/redo property test takes random sequences of
// recorded ops back and forth and compares the picture's stored tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/graphic_test.h"
#include "support/object_round_trip.h"

namespace {

using Log = std::vector<std::string>;

// The picture's tree as stored: every graphic of the current layer with its
// class, stored body and the stored bodies of its ops, then the picture's
// own op list.
std::vector<std::vector<std::uint8_t>> storedTree(PICTURE& picture) {
    std::vector<std::vector<std::uint8_t>> out;
    for (GRAPHIC* graphic : graphicsOf(picture)) {
        out.push_back({static_cast<std::uint8_t>(graphic->viewClassId())});
        out.push_back(storedBody(graphic));
        for (BRED_OP* op : opsOf(graphic->viewOpList())) out.push_back(storedBody(op));
    }
    out.push_back({0xFF});
    for (BRED_OP* op : opsOf(picture.viewOpList())) out.push_back(storedBody(op));
    return out;
}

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
        canvas_.setZoomLevel(row.zoom);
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
    EXPECT_EQ(picture_->graphic_notes, notes + 1) << "its change is noted";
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

// Random sequences of recorded ops (on a new RTOP, on the picture's own
// list, on a lens made from a region) with undo and redo at random points:
// each undo the file takes gives back the stored tree as it was before that
// op, each redo the tree after it; undoing as far as the file keeps levels
// and redoing all comes back to the end. The steps taken back stay within
// the session's undo level count.
TEST_F(BredTest, UndoAndRedoRestoreTheStoredTreeOfEveryStep) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        bred_.reset();
        picture_ = std::make_unique<PICTURE>(DISPLAY_SIDE, DISPLAY_SIDE);
        bred_ = std::make_unique<BRED>(picture_.get());
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
        std::mt19937 random(seed);
        std::vector<std::vector<std::vector<std::uint8_t>>> states{storedTree(*picture_)};
        std::size_t at = 0;  // the state the picture is at
        std::size_t oldest = 0;  // the earliest state the undo levels reach
        const std::size_t depth = static_cast<std::size_t>(session_->viewUndoLevels());
        std::string history;
        auto undo = [&] {
            Boolean done = FALSE;
            picture_->undo(&done);
            EXPECT_FALSE(statusFailed()) << statusMessage();
            if (!done) return false;
            --at;
            history += " undo";
            EXPECT_EQ(storedTree(*picture_), states[at]) << history;
            return true;
        };
        auto redo = [&] {
            Boolean done = FALSE;
            picture_->redo(&done);
            EXPECT_FALSE(statusFailed()) << statusMessage();
            if (!done) return false;
            ++at;
            history += " redo";
            EXPECT_EQ(storedTree(*picture_), states[at]) << history;
            return true;
        };
        for (int step = 0; step < 14; ++step) {
            const int choice = static_cast<int>(random() % 5);
            if (choice == 3 && at > oldest) {
                EXPECT_TRUE(undo()) << history;
                continue;
            }
            if (choice == 4 && at + 1 < states.size()) {
                EXPECT_TRUE(redo()) << history;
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
            ASSERT_FALSE(statusFailed()) << statusMessage();
            picture_->dropSelection(FALSE);
            history += choice == 1 ? " whole" : choice == 2 ? " region" : " rtop";
            states.resize(at + 1);
            states.push_back(storedTree(*picture_));
            ++at;
            oldest = at > depth ? std::max(oldest, at - depth) : oldest;
        }
        const std::size_t end = states.size() - 1;
        while (at > oldest) ASSERT_TRUE(undo()) << history;
        while (at < end) ASSERT_TRUE(redo()) << history;
        Boolean done = TRUE;
        picture_->redo(&done);
        EXPECT_FALSE(done) << "nothing after the end";
    }
}

}  // namespace
