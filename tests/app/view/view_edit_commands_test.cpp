// The picture document's Edit commands and the view's Revert and Return to
// Position over a real session, edit window and offscreen picture window:
// Copy and Cut put the selection's pixels on the clipboard (the engine-side
// fake) and Paste, Paste from Clipboard and Paste as New bring it back;
// Duplicate, Select All and None, Find/Replace; the
// lens-editor form of Copy, Cut, Paste, Duplicate and Delete on the ops
// selected in a lens; Revert asked first and handed to the animation
// library's revert when that takes it; Return to Position after a refused
// selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/document/document_commands.h"
#include "app/document/picture_doc.h"
#include "app/view/view_effect_commands.h"
#include "app/view/view_surroundings.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"
#include "support/bred_drive.h"
#include "support/clipboard_fakes.h"
#include "support/memory_pix_store.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/ui/picture_window_test.h"

using app::document::CVitrelDoc;
using app::view::CVitrelView;

namespace {

constexpr int EDIT_CMD_REVERT = 32908;
constexpr int EDIT_CMD_REMEMBER_POSITION = 33771;
constexpr int EDIT_CMD_RETURN_TO_POSITION = 33016;

// The view's surroundings: the animation library's revert taken or not.
class EditCmdSurroundings : public app::view::ViewSurroundings {
public:
    bool RevertToOriginalEffect(int message) override {
        reverts.push_back(message);
        return take_revert;
    }
    bool take_revert = false;
    std::vector<int> reverts;
};

// Texts found or not, as the search-text operation would answer.
class EditCmdSearch : public app::document::SearchTextService {
public:
    bool hasTexts(PICTURE*, bool in_selection) override {
        asked.push_back(in_selection);
        return texts;
    }
    bool texts = false;
    std::vector<bool> asked;
};

class EditCmdTest : public PictureWindowTest {
protected:
    void SetUp() override {
        PictureWindowTest::SetUp();
        session_->setClipboardService(&clipboard_);
        CVitrelView::SetSurroundings(&around_);
    }
    void TearDown() override {
        CVitrelView::SetSurroundings(nullptr);
        app::document::setSearchTextService(nullptr);
        PictureWindowTest::TearDown();
    }
    // A w x h picture of random opaque pixels in a 300 x 200 window, with the
    // effect and display commands.
    void open(int w, int h) {
        openPictureWindow(w, h, 57, 300, 200);
        ASSERT_NE(view_, nullptr);
        app::view::AddEffectCommands(*view_, viewTarget_);
        view_->AddDisplayCommands(viewTarget_);
    }
    void select(LENS* lens) {
        picture_->viewSelection()->addLens(lens, FALSE);
        ASSERT_NO_FAILURE();
    }
    std::vector<LENS*> lenses() {
        std::vector<LENS*> out;
        GRAPHIC_LIST* list = picture_->_viewGraphicList();
        if (list)
            for (GRAPHIC* graphic : listEntries<GRAPHIC>(list))
                if (auto* lens = dynamic_cast<LENS*>(graphic)) out.push_back(lens);
        return out;
    }
    static BBOX boxOf(LENS* lens) {
        BBOX box;
        lens->viewRegionBBox(&box);
        return box;
    }
    // The picture's bytes (A, R, G, B) inside box.
    std::vector<std::uint8_t> bytesIn(const BBOX& box) const {
        std::vector<std::uint8_t> out;
        std::int32_t w = 0, h = 0;
        picture_->viewSize(&w, &h);
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                for (int b = 0; b < 4; ++b) out.push_back(bytes_[(static_cast<std::size_t>(y) * w + x) * 4 + b]);
        return out;
    }
    // A lens holding probe ops named by the letters.
    LENS* lensWithOps(int left, int top, int right, int bottom, const std::string& names) {
        LENS* lens = addLens(left, top, right, bottom);
        ProbeOp probe;
        for (char name : names) {
            BRED_OP* added = nullptr;
            lens->addOp(&probe, nullptr, &added);
            EXPECT_NE(added, nullptr);
            const char text[2] = {name, 0};
            if (added) added->setName(text);
        }
        return lens;
    }
    static std::string opNames(LENS* lens) {
        std::string out;
        for (BRED_OP* op : lens->viewOps()) out += op->viewName();
        return out;
    }
    // Runs a command as the router does (the user exception absorbed).
    void run(platform::ui::CommandTarget& target, int id) {
        platform::ui::runAbsorbingUserException([&] { EXPECT_TRUE(target.runCommand(id)) << id; });
    }
    void run(int id) { run(*document_, id); }
    platform::ui::CommandState state(int id) {
        platform::ui::CommandState s;
        s.id = id;
        document_->runUpdate(s);
        return s;
    }
    std::string firstMessage() const { return messages_.empty() ? std::string() : messages_[0]; }

    ProbeOpClass probeClass_;
    FakeClipboardService clipboard_;
    EditCmdSurroundings around_;
    platform::ui::CommandTarget viewTarget_;
};

// Copy puts the lens's pixels on the clipboard as the program's own image
// and keeps the lens; Paste then adds a copy of the lens of the same size,
// selected; Paste from Clipboard adds another.
TEST_F(EditCmdTest, CopyPutsTheSelectedPixelsOnTheClipboardAndPasteAddsACopy) {
    open(64, 48);
    LENS* lens = addLens(6, 4, 25, 15);
    EXPECT_FALSE(state(app::document::ID_EDIT_COPY).enabled) << "nothing selected";
    select(lens);
    EXPECT_TRUE(state(app::document::ID_EDIT_COPY).enabled);
    run(app::document::ID_EDIT_COPY);
    EXPECT_EQ(firstMessage(), "");
    ASSERT_EQ(clipboard_.puts, 1);
    EXPECT_TRUE(clipboard_.own);
    const BBOX box = boxOf(lens);
    ASSERT_EQ(clipboard_.width, box.viewWidth());
    ASSERT_EQ(clipboard_.height, box.viewHeight());
    EXPECT_EQ(clipboard_.image, bytesIn(box)) << "the clipboard holds the lens's pixels";
    ASSERT_EQ(lenses().size(), 1u);

    EXPECT_TRUE(state(app::document::ID_EDIT_PASTE).enabled);
    run(app::document::ID_EDIT_PASTE);
    EXPECT_EQ(firstMessage(), "");
    std::vector<LENS*> now = lenses();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], lens);
    const BBOX pasted = boxOf(now[1]);
    EXPECT_EQ(pasted.viewWidth(), box.viewWidth());
    EXPECT_EQ(pasted.viewHeight(), box.viewHeight());
    EXPECT_EQ(picture_->viewSelection()->viewFirstLens(), now[1]) << "the copy is selected";

    document_->PasteFromClipboard();
    EXPECT_EQ(firstMessage(), "");
    EXPECT_EQ(lenses().size(), 3u);
    EXPECT_EQ(clipboard_.puts, 1) << "pasting puts nothing on the clipboard";
    EXPECT_NO_FAILURE();
}

// Cut puts the pixels on the clipboard and takes the lens out; Paste brings
// a lens of the same size back.
TEST_F(EditCmdTest, CutTakesTheLensOutAndPasteBringsItBack) {
    open(64, 48);
    addLens(30, 30, 50, 40);
    LENS* lens = addLens(2, 3, 17, 12);
    const BBOX box = boxOf(lens);
    select(lens);
    run(app::document::ID_EDIT_CUT);
    EXPECT_EQ(firstMessage(), "");
    ASSERT_EQ(clipboard_.puts, 1);
    EXPECT_EQ(clipboard_.image, bytesIn(box));
    ASSERT_EQ(lenses().size(), 1u);
    EXPECT_FALSE(state(app::document::ID_EDIT_CUT).enabled) << "nothing is selected after the cut";

    run(app::document::ID_EDIT_PASTE);
    EXPECT_EQ(firstMessage(), "");
    ASSERT_EQ(lenses().size(), 2u);
    EXPECT_EQ(boxOf(lenses()[1]).viewWidth(), box.viewWidth());
    EXPECT_EQ(boxOf(lenses()[1]).viewHeight(), box.viewHeight());
    EXPECT_NO_FAILURE();
}

// Paste as New takes the clipboard's image even when it is the program's
// own: a new lens of the image's size.
TEST_F(EditCmdTest, PasteAsNewTakesTheClipboardImage) {
    open(64, 48);
    clipboard_.image.assign(9 * 7 * 4, 90);
    clipboard_.width = 9;
    clipboard_.height = 7;
    clipboard_.own = TRUE;
    document_->PasteAsNew();
    EXPECT_EQ(firstMessage(), "");
    ASSERT_EQ(lenses().size(), 1u);
    const BBOX box = boxOf(lenses()[0]);
    EXPECT_EQ(box.viewWidth(), 9);
    EXPECT_EQ(box.viewHeight(), 7);
    EXPECT_NO_FAILURE();
}

// Duplicate adds a copy of the selected lens and selects it; Select All
// selects every lens, Select None none.
TEST_F(EditCmdTest, DuplicateAndSelectAllAndNone) {
    open(64, 48);
    EXPECT_FALSE(state(app::document::ID_EDIT_SELECT_ALL).enabled) << "no lens";
    LENS* first = addLens(2, 2, 12, 12);
    addLens(20, 5, 30, 25);
    select(first);
    run(app::document::ID_EDIT_DUPLICATE);
    EXPECT_EQ(firstMessage(), "");
    std::vector<LENS*> now = lenses();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(boxOf(now[2]).viewWidth(), boxOf(first).viewWidth());
    EXPECT_EQ(picture_->viewSelection()->viewFirstLens(), now[2]);
    EXPECT_EQ(clipboard_.puts, 0) << "Duplicate leaves the clipboard alone";

    EXPECT_TRUE(state(app::document::ID_EDIT_SELECT_ALL).enabled);
    run(app::document::ID_EDIT_SELECT_ALL);
    EXPECT_EQ(picture_->viewSelection()->viewLenses().size(), 3u);
    EXPECT_NE(picture_->viewSelection()->viewMode(), 0);
    run(app::document::ID_EDIT_SELECT_NONE);
    EXPECT_TRUE(picture_->viewSelection()->viewLenses().empty());
    EXPECT_EQ(picture_->viewSelection()->viewMode(), 0);
    EXPECT_FALSE(state(app::document::ID_EDIT_SELECT_NONE).enabled);
    EXPECT_TRUE(messages_.empty());
    EXPECT_NO_FAILURE();
}

// Find/Replace is enabled by the search-text service's answer, asked through
// the selection when it has a mode; without the service it stays disabled.
// The command makes the dialog and, with no text to hand it, says so
// without showing it: "current document", or "current selection" while
// something is selected.
TEST_F(EditCmdTest, FindReplaceFollowsTheSearchForTexts) {
    open(64, 48);
    LENS* lens = addLens(2, 2, 12, 12);
    EXPECT_FALSE(state(app::document::ID_EDIT_FIND_REPLACE).enabled);
    EditCmdSearch search;
    app::document::setSearchTextService(&search);
    EXPECT_FALSE(state(app::document::ID_EDIT_FIND_REPLACE).enabled);
    search.texts = true;
    EXPECT_TRUE(state(app::document::ID_EDIT_FIND_REPLACE).enabled);
    run(app::document::ID_EDIT_FIND_REPLACE);
    select(lens);
    EXPECT_TRUE(state(app::document::ID_EDIT_FIND_REPLACE).enabled);
    EXPECT_EQ(search.asked, (std::vector<bool>{false, false, true}));
    run(app::document::ID_EDIT_FIND_REPLACE);
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             "Find/Replace\nCan't find any string to be changed in the current document.\nOK\t",
                             "Find/Replace\nCan't find any string to be changed in the current selection.\nOK\t"}));
    EXPECT_NO_FAILURE();
}

// The lens-editor form: with ops of a lens selected, Copy fills the op
// clipboard (the lens keeps its ops), Paste puts the copies after the first
// selected op, Duplicate copies and pastes at once, Cut and Delete take the
// selected ops out.
TEST_F(EditCmdTest, LensEditorFormWorksOnTheSelectedOps) {
    open(64, 48);
    LENS* lens = lensWithOps(4, 4, 30, 30, "ABC");
    ASSERT_EQ(opNames(lens), "ABC");
    select(lens);
    picture_->selectOp(lens->viewOps()[1]);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(picture_->viewSelectedOps().size(), 1u);

    run(app::document::ID_EDIT_COPY);
    EXPECT_EQ(firstMessage(), "");
    EXPECT_EQ(opNames(lens), "ABC");
    EXPECT_EQ(clipboard_.puts, 1);
    run(app::document::ID_EDIT_PASTE);
    EXPECT_EQ(firstMessage(), "");
    EXPECT_EQ(opNames(lens), "ABBC");
    EXPECT_EQ(lenses().size(), 1u) << "no lens pasted";

    run(app::document::ID_EDIT_DUPLICATE);
    EXPECT_EQ(firstMessage(), "");
    EXPECT_EQ(opNames(lens), "ABBBC");

    run(app::document::ID_EDIT_CUT);
    EXPECT_EQ(firstMessage(), "");
    EXPECT_EQ(opNames(lens), "ABBC");
    EXPECT_EQ(lenses().size(), 1u);

    picture_->deselectAllOperations(FALSE);
    picture_->selectOp(lens->viewOps()[0]);
    ASSERT_NO_FAILURE();
    run(app::document::ID_EDIT_DELETE);
    EXPECT_EQ(firstMessage(), "");
    EXPECT_EQ(opNames(lens), "BBC");
    EXPECT_TRUE(picture_->viewSelectedOps().empty()) << "a deleted op is no longer selected";
    EXPECT_EQ(lenses().size(), 1u);
    EXPECT_TRUE(questions_.empty());
    picture_->deselectAllOperations(FALSE);
    EXPECT_NO_FAILURE();
}

// Revert asks first: Cancel does nothing; OK goes to the animation
// library's revert when that takes it, else the revert op takes the picture
// back to its last saved state.
TEST_F(EditCmdTest, RevertAskedFirstThenToTheOriginalEffectOrThePicture) {
    open(64, 48);
    answer_ = false;
    run(viewTarget_, EDIT_CMD_REVERT);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_NE(questions_[0].find("discard all the changes"), std::string::npos) << questions_[0];
    EXPECT_TRUE(around_.reverts.empty());

    answer_ = true;
    around_.take_revert = true;
    run(viewTarget_, EDIT_CMD_REVERT);
    EXPECT_EQ(around_.reverts.size(), 1u);
    EXPECT_TRUE(messages_.empty());

    around_.take_revert = false;
    run(viewTarget_, EDIT_CMD_REVERT);
    EXPECT_EQ(around_.reverts.size(), 2u);
    EXPECT_EQ(questions_.size(), 3u);
    EXPECT_EQ(firstMessage(), "");
    EXPECT_EQ(pixelsOf(store_.get(), RGBA8, BBOX(0, 0, 63, 47)), bytes_);
    EXPECT_NO_FAILURE();
}

// Return to Position with a selection it cannot move (two lenses) shows
// one message and moves nothing; afterwards, with one lens moved since
// Remember Position, it brings the lens back.
TEST_F(EditCmdTest, ReturnToPositionAfterARefusalStillWorks) {
    open(64, 48);
    LENS* lens = addLens(4, 4, 14, 12);
    LENS* other = addLens(30, 20, 40, 30);
    select(lens);
    run(viewTarget_, EDIT_CMD_REMEMBER_POSITION);
    const BBOX remembered = boxOf(lens);
    select(other);
    ASSERT_NE(picture_->viewSelection()->viewMode(), 2);
    run(viewTarget_, EDIT_CMD_RETURN_TO_POSITION);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(boxOf(lens), remembered);
    EXPECT_NO_FAILURE();

    messages_.clear();
    picture_->dropSelection(FALSE);
    select(lens);
    // The lens nudged by (10, 6) and the nudge committed, as the arrow keys do.
    auto* move = dynamic_cast<MOVE_OP*>(tools_->viewMoveOp());
    ASSERT_NE(move, nullptr);
    move->moveRbandBy(10, 6);
    session_->performOnCurrentBred(move);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(boxOf(lens), BBOX(remembered.top + 6, remembered.left + 10, remembered.right + 10, remembered.bottom + 6));
    run(viewTarget_, EDIT_CMD_RETURN_TO_POSITION);
    EXPECT_EQ(firstMessage(), "");
    EXPECT_EQ(boxOf(lens), remembered);
    EXPECT_NO_FAILURE();
}

}  // namespace
