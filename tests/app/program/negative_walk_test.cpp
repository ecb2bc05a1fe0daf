// The first effect command from its menu item to the pixels, as a person
// meets it in the running program: a PNG picture opened through File Open,
// a rectangle lens drawn with the lens tool, Effects > Color Correction >
// Negative chosen from the menu and its dialog answered (the shared effect
// dialog on the generic template); the lens inverted
// in the picture and on the screen (the colour bands of the smooth
// photograph-like fixture against 255 - v, what an image library's invert of
// 8-bit bands gives; composited by the lens's coverage on its edge), Undo and Redo through the Edit menu leaving the
// picture's file byte-identical, Save As in the native format, the picture
// opened again, and a forced full replay giving the saved pixels. The
// dialog's Apply and Cancel take the application back; the commands of the
// effects whose windows are not built stay greyed. The Operation List shows
// the picture's graphics as they stand after the negative, a lens drawn,
// each Undo and Redo (from the menu and from Ctrl+Z) and a cancelled Delete
// All.
#include <gtest/gtest.h>

#include <QStandardItem>
#include <QStandardItemModel>

#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/layer_tree.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "support/ui/effect_walk.h"

namespace {

using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

const QString NEG_NEGATIVE = QStringLiteral("&Negative...");

// The items of a tree under parent in display order, each indented by two
// spaces a level.
void negListItems(QStandardItem* parent, int level, std::vector<std::string>& out) {
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* item = parent->child(row);
        if (!item) continue;
        out.push_back(std::string(static_cast<std::size_t>(2 * level), ' ') + item->text().toStdString());
        negListItems(item, level + 1, out);
    }
}

using NegRgb = uitest::EffectWalkRgb;
using NegListing = std::vector<std::string>;

class NegativeWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("negative_picture.png"));
        // The program starts with the editor's menu.
        ASSERT_EQ(frame()->currentMenuId(), app::frame::MENU_EDITOR);
    }

    // Effects > Color Correction > Negative, its dialog answered by the
    // button with the label (Apply first when asked).
    void chooseNegative(const QString& button, bool apply_first = false) {
        chooseGenericEffect("the Negative dialog",
                            {uitest::effectsMenu(), uitest::colorCorrectionMenu(), NEG_NEGATIVE}, button, apply_first);
    }
    // The fixture with its colour bands inverted (255 - v) where the lens
    // covers it, blended through the lens's coverage on its edge.
    NegRgb invertedUnderTheLens() {
        return effectUnderTheLens([](unsigned v, int) { return 255 - v; });
    }
    // The Operation List shown through the Window menu when it is not.
    void showOperationList() {
        app::lenses::COpListDlg* list = frame()->opListDlg();
        ASSERT_NE(list, nullptr);
        if (!list->isVisible()) {
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        }
        ASSERT_TRUE(list->isVisible());
    }
    // What the Operation List shows as it stands (nothing asks it to list
    // again): its items in order, indented by level.
    NegListing listed() const {
        NegListing out;
        app::lenses::COpListDlg* list = frame()->opListDlg();
        if (!list || !list->isVisible()) return out;
        negListItems(list->tree()->treeModel()->invisibleRootItem(), 0, out);
        return out;
    }
};

// The whole road: the Negative dialog over the lens, OK; the lens inverted
// in the picture and on the screen; Undo gives the picture back, Redo the
// negative again, the picture's file as it was after the negative; saved,
// opened again, and replayed whole from its base pixels: the same pixels.
TEST_F(NegativeWalkTest, TheNegativeInvertsTheLensAndKeepsItThroughUndoRedoSaveAndReplay) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "negative-opened"));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const NegRgb inverted = invertedUnderTheLens();

    ASSERT_NO_FATAL_FAILURE(chooseNegative(QStringLiteral("OK")));
    EXPECT_EQ(seen_.title, "Negative");
    expectApplyOkCancelSeen();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), inverted, "negative-picture"));
    EXPECT_TRUE(effectWalkSame(shown(), inverted, "negative-shown"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "the negative recorded on the lens";
    const std::string after_negative = pictureFileBytes();
    ASSERT_FALSE(after_negative.empty());

    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("negative"));
    ASSERT_NO_FATAL_FAILURE(redoTo(inverted, "negative"));
    EXPECT_TRUE(pictureFileBytes() == after_negative) << "undo and redo changed the picture's file";

    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "negative", inverted, "negative", 13));
}

// The Operation List follows the picture through Undo and Redo: the
// negative over the whole picture (no lens) is listed under the background;
// Ctrl+Z takes it back and leaves the background alone in the list, Redo
// from the Edit menu lists it again, each time as the picture then stands.
TEST_F(NegativeWalkTest, TheOperationListFollowsUndoAndRedoOfTheWholePictureNegative) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(showOperationList());
    EXPECT_EQ(listed(), (NegListing{"Background"}));
    NegRgb inverted = fixture_;
    for (std::uint8_t& v : inverted) v = static_cast<std::uint8_t>(255 - v);

    ASSERT_NO_FATAL_FAILURE(chooseNegative(QStringLiteral("OK")));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), inverted, "negative-whole"));
    EXPECT_EQ(listed(), (NegListing{"Background", "  Negative"}));

    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "negative-whole-undone"));
    EXPECT_EQ(listed(), (NegListing{"Background"})) << "after Undo";

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), inverted, "negative-whole-redone"));
    EXPECT_EQ(listed(), (NegListing{"Background", "  Negative"})) << "after Redo";

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_EQ(listed(), (NegListing{"Background"})) << "after a second Undo";
}

// With a lens: the lens drawn is listed under the background, Undo takes it
// out of the list and Redo brings it back; the negative on it is listed
// under the lens (which takes its name from its first operation), Undo
// leaves the lens alone and Redo lists the negative under it again; a
// Delete All cancelled leaves the list as it was.
TEST_F(NegativeWalkTest, TheOperationListFollowsUndoAndRedoOfTheLensAndItsNegative) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(showOperationList());
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
    const NegListing with_lens{"Background", "  Lens"};
    EXPECT_EQ(listed(), with_lens);

    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_EQ(effectWalkLens(activePicture()), nullptr) << "the lens taken back";
    EXPECT_EQ(listed(), (NegListing{"Background"})) << "after the lens's Undo";
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Redo")}));
    ASSERT_NE(effectWalkLens(activePicture()), nullptr) << "the lens back";
    EXPECT_EQ(listed(), with_lens) << "after the lens's Redo";

    ASSERT_NO_FATAL_FAILURE(chooseNegative(QStringLiteral("OK")));
    const NegListing with_negative{"Background", "  Negative 1", "    Negative"};
    EXPECT_EQ(listed(), with_negative);
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(listed(), with_lens) << "after the negative's Undo";
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(listed(), with_negative) << "after the negative's Redo";

    // Edit > Delete All with nothing selected, its question cancelled:
    // nothing goes, and the list still shows it all.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Select None")}));
    uitest::SeenModal question;
    expectBox({QStringLiteral("Cancel")}, &question);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("D&elete All")}));
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_NE(effectWalkLens(activePicture()), nullptr);
    EXPECT_EQ(listed(), with_negative) << "after Delete All cancelled";
}

// Apply shows the negative at once; Cancel takes it back and records
// nothing. A command whose window is not built yet (Edit > Find/Replace...)
// stays greyed; the Negative is there to choose.
TEST_F(NegativeWalkTest, ApplyThenCancelTakesTheNegativeBackAndTheOthersStayGreyed) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const NegRgb inverted = invertedUnderTheLens();
    ASSERT_NO_FATAL_FAILURE(chooseNegative(QStringLiteral("Cancel"), true));
    EXPECT_TRUE(effectWalkSame(applied_, inverted, "negative-applied"));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "negative-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";

    EXPECT_FALSE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Find/Replace...")}))
        << "a command whose window is not built is greyed";
    EXPECT_TRUE(modalsAsExpected());
}

}  // namespace
