// Brighten and Darken from their menu items to the pixels, as a person meets
// them in the running program: a PNG picture opened through File Open, a
// rectangle lens drawn with the lens tool, Effects > Color Correction >
// Brighten (Darken) chosen from the menu, the amount typed into its window
// and OK clicked; the lens's pixels shifted as the shift typed again here
// computes (an opaque picture: c + or - the amount, held to 0..255),
// composited by the lens's coverage on its edge; the operation listed under
// the lens in the Operation List; Undo and Redo through the Edit menu; Save
// As in the native format, the picture opened again and replayed whole from
// its base pixels: the same pixels. Cancel after typing leaves the picture
// and records nothing, and the window opens again on the amount last
// performed.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/controls/layer_tree.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "platform/ui/control_ids.h"
#include "support/ui/effect_walk.h"

namespace {

using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

// The amount edit of the Brighten and Darken windows.
constexpr int BRW_AMOUNT_EDIT = 1005;

using BrwRgb = uitest::EffectWalkRgb;

// The shift of an opaque colour byte v by d, typed again: the colour moved,
// premultiplied again by 255 in single precision through the float nearest
// to 1/255, held to 0..255.
std::uint8_t brwShifted(int v, int d) {
    const float k = static_cast<float>(1.0 / 255.0);
    const int w = static_cast<int>(static_cast<float>(255 * (v + d)) * k);
    return static_cast<std::uint8_t>(std::clamp(w, 0, 255));
}

// The commands of the table: the menu item, the window's caption, the
// amount typed, the shift it makes, and the name the op list gives the lens.
struct BrwCommand {
    const char* item;
    const char* caption;
    const char* typed;
    int shift;
    const char* listed;
};
const BrwCommand BRW_COMMANDS[] = {
    {"&Brighten...", "Brighten", "35", 35, "Brighten 1"},
    {"&Darken...", "Darken", "60", -60, "Darken 1"},
};

class BrightenWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWalk("brighten_picture.png")); }

    // Effects > Color Correction > the command: its window seen (with the
    // amount it opened with), the amount typed when given, then the button
    // with the label clicked.
    void choose(const BrwCommand& command, const char* typed, const QString& button) {
        chooseEffect(std::string("the ") + command.caption + " window",
                     {uitest::effectsMenu(), uitest::colorCorrectionMenu(), QString::fromUtf8(command.item)},
                     button, false, [this, typed](QWidget* modal) {
                         auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(modal, BRW_AMOUNT_EDIT));
                         ASSERT_NE(edit, nullptr);
                         opened_with_ = edit->text().toStdString();
                         if (typed) {
                             edit->setFocus();
                             edit->selectAll();
                             QTest::keyClick(edit, Qt::Key_Backspace);
                             QTest::keyClicks(edit, typed);
                         }
                     });
    }
    // The fixture shifted by d where the lens covers it, blended through the
    // lens's coverage on its edge.
    BrwRgb shiftedUnderTheLens(int d) {
        return effectUnderTheLens([d](unsigned v, int) { return brwShifted(static_cast<int>(v), d); });
    }
    // The Operation List's name of the picture's lens as the list stands
    // (empty: none shown).
    std::string listedLensName() {
        app::lenses::COpListDlg* list = frame()->opListDlg();
        if (!list || !list->isVisible()) return std::string();
        QStandardItemModel* model = list->tree()->treeModel();
        if (!model || model->rowCount() < 1 || model->item(0)->rowCount() < 1) return std::string();
        return model->item(0)->child(0)->text().toStdString();
    }

    std::string opened_with_;
};

// The whole road for each command: the window over the lens, the amount
// typed, OK; the lens shifted in the picture and on the screen and listed
// with its operation; Undo gives the picture back, Redo the shift again;
// saved, opened again and replayed whole: the same pixels.
TEST_F(BrightenWalkTest, EachCommandShiftsTheLensAndKeepsItThroughUndoRedoSaveAndReplay) {
    for (const BrwCommand& command : BRW_COMMANDS) {
        SCOPED_TRACE(command.caption);
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "brighten-opened"));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(20, 15), QPoint(70, 55)));
        const BrwRgb shifted = shiftedUnderTheLens(command.shift);
        ASSERT_NE(shifted, fixture_);

        ASSERT_NO_FATAL_FAILURE(choose(command, command.typed, QStringLiteral("OK")));
        EXPECT_EQ(seen_.title, command.caption);
        EXPECT_EQ(opened_with_, "20") << "a new op's amount";
        expectApplyOkCancelSeen();
        const std::string name = std::string(command.caption);
        EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), shifted, name + "-picture"));
        EXPECT_TRUE(effectWalkSame(shown(), shifted, name + "-shown"));
        LENS* lens = effectWalkLens(activePicture());
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->viewOpList()->viewCount(), 1) << "recorded on the lens";
        EXPECT_EQ(listedLensName(), command.listed);

        ASSERT_NO_FATAL_FAILURE(undoToTheFixture(name));
        EXPECT_EQ(listedLensName(), "Lens") << "after Undo";
        ASSERT_NO_FATAL_FAILURE(redoTo(shifted, name));
        EXPECT_EQ(listedLensName(), command.listed) << "after Redo";

        ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / name, shifted, name, 29));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
        ASSERT_TRUE(modalsAsExpected());
    }
}

// The amount typed and Cancel: the picture as it was, nothing recorded; the
// window opens again on the amount last performed (the session's op keeps
// it), not on the one cancelled.
TEST_F(BrightenWalkTest, CancelLeavesThePictureAndTheAmountLastPerformed) {
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(30, 20), QPoint(90, 60)));
    const BrwCommand& brighten = BRW_COMMANDS[0];
    ASSERT_NO_FATAL_FAILURE(choose(brighten, "90", QStringLiteral("Cancel")));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), fixture_, "brighten-cancelled"));
    LENS* lens = effectWalkLens(activePicture());
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->viewOpList()->viewCount(), 0) << "nothing recorded";
    EXPECT_EQ(listedLensName(), "Lens");
    ASSERT_NO_FATAL_FAILURE(choose(brighten, "12", QStringLiteral("OK")));
    EXPECT_EQ(opened_with_, "20") << "the cancelled amount was not kept";
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1);
    ASSERT_NO_FATAL_FAILURE(choose(brighten, nullptr, QStringLiteral("Cancel")));
    EXPECT_EQ(opened_with_, "12") << "the amount last performed";
    EXPECT_EQ(lens->viewOpList()->viewCount(), 1);
}

}  // namespace
