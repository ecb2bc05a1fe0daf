// A recorded Erase stroke edited again in its option pane, as a person does
// it in the running program: a lens drawn, an Erase stroke dragged in it,
// the picture saved; the stroke's row double-clicked in the Operation List
// opens the Erase Brush Options pane on the recorded operation. Without a
// selected lens "&Lens" is offered nowhere; with one, its bitmap button
// checks "&Lens", writes the target at once and holds the picture before
// the lens, "O&riginal" lets it go, and Cancel leaves the target as it
// opened; a third target opens with no radio checked and OK keeps it; a
// spacing change alone re-applies the stroke, byte-equal to the same
// spacing set directly. The brush button's Brush Change dialog: a tip the
// table does not hold shows "Unknown" twice and reports nothing; a size
// picked moves to "Round", "Medium"; "Custom" takes "Default #3"; Cancel
// after an OK clears brush-changed; a reported tip is the stroke's after OK.
// The erased picture saved, closed, opened again and replayed from its lens
// shows what was drawn, byte for byte.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/erase_brush_options_dlg.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "app/palettes/tools_palette.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/erase_op.h"
#include "engine/paint/tool_settings.h"
#include "support/bred_drive.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::toolpanes::CBrushChangeDlg;
using app::dialogs::toolpanes::CEraseBrushOptionsDlg;
using app::lenses::CLensEditor;
using app::lenses::COpTreeCtrl;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

// Tool codes as pickTool compares them with slotTool() of each palette slot; the line is drawn
// first and the erase second, and epwEraseOf depends on that order.
constexpr int EPW_TOOL_ERASE = 146;
constexpr int EPW_TOOL_LINE = 154;

// Finds the stroke by its place: the lens must hold exactly two operations, the line at index 0
// and the erase at index 1. Any other count, another type at index 1 or a picture without a lens
// gives null, so a further operation recorded in the lens by SetUp or a test would make this
// lookup fail.
ERASE_OP* epwEraseOf(PICTURE* picture) {
    LENS* lens = effectWalkLens(picture);
    if (!lens) return nullptr;
    const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
    return ops.size() == 2 ? dynamic_cast<ERASE_OP*>(ops[1]) : nullptr;
}

// A null op leaves interp null, and dynamic_cast of null is null, so no stroke and a tip that is
// not a BRUSH both come back as null. The tests also write through the returned pointer
// (setSpacing, setSoftness) to change the recorded stroke itself without going through the pane.
BRUSH* epwTipOf(ERASE_OP* op) {
    GEOM_INTERP* interp = nullptr;
    float opacity = 0.0f;
    if (op) op->viewEraseParams(&interp, &opacity);
    return dynamic_cast<BRUSH*>(interp);
}

// Every test starts from the same state: one lens holding a line and an erase across it. The
// dialog helpers share one pattern: the answer to a modal is registered with expectModal before
// the click that opens it, because that click does not return until the modal has closed.
// changeBrush runs inside the callback of editErase, so its dialog is nested in the open pane.
class ErasePaneWalkTest : public uitest::EffectWalkTest {
protected:
    // The order matters: the lens has to exist before the line and the stroke are made, since both
    // are looked up in the lens's own operation list. The last assertion stops a test whose stroke
    // was recorded elsewhere or not at all.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("erase_pane_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
        // A thick line drawn in the lens, then an Erase stroke dragged
        // across it: the erase shows.
        ASSERT_NO_FATAL_FAILURE(pickTool(EPW_TOOL_LINE));
        // Where picture point (0, 0) lies in the viewport. Adding it turns the picture coordinates
        // used below into the viewport coordinates that the mouse events need.
        const QPoint origin = activeView()->ScrolledToClient(QPoint(0, 0));
        QWidget* port = activeView()->viewport();
        // The line is made by a click at its start, a move and a double click at its end, not by a
        // drag. It runs level at y = 40 from x = 15 to x = 105, inside the lens drawn from (10,
        // 10) to (110, 70).
        QTest::mouseMove(port, origin + QPoint(15, 40));
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, origin + QPoint(15, 40));
        settle();
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, origin + QPoint(15, 40));
        settle();
        QTest::mouseMove(port, origin + QPoint(105, 40));
        settle();
        QTest::mouseDClick(port, Qt::LeftButton, Qt::NoModifier, origin + QPoint(105, 40));
        settle();
        ASSERT_NO_FATAL_FAILURE(pickTool(EPW_TOOL_ERASE));
        // From (60, 15) to (62, 65) the stroke is halfway at y = 40, so it crosses the line at x =
        // 61. The first test probes that very pixel.
        dragOnView(activeView(), QPoint(60, 15), QPoint(62, 65), 12);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(epwEraseOf(activePicture()), nullptr) << "the stroke recorded in the lens";
    }
    // Takes the first slot that both holds the tool and shows its button; a matching slot with a
    // hidden button is passed over. With no match the loop ends at SLOT_COUNT, and the assertion
    // below returns before slotButton is asked for a slot past the end.
    void pickTool(int code) {
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == code && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
    }
    // Save As in the native format (the picture stays open on the file).
    void saveAs(const std::string& stem) {
        // Registered before the menu is chosen, because the file dialog is answered while
        // chooseMenu is still running. The stem is given without its extension; the file is then
        // looked for under stem + ".vtl".
        expectFileDialog(stem, QStringLiteral("Meridel"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_TRUE(fileExists(stem + ".vtl"));
        // The tests compare the file's bytes before and after an edit; two empty strings would
        // compare equal and prove nothing.
        ASSERT_FALSE(pictureFileBytes().empty());
    }
    COpTreeCtrl* tree() { return frame()->opListDlg()->tree(); }
    // The row's rectangle in viewport coordinates, or a null rectangle when the tree has no item
    // for the object.
    QRect rowOf(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        return item ? tree()->visualRect(item->index()) : QRect();
    }
    void open(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        ASSERT_NE(item, nullptr);
        // A click on the branch mark of a row that is already open would close it again, so an
        // expanded row is left alone.
        if (tree()->isExpanded(item->index())) return;
        const QRect row = rowOf(object);
        // visualRect starts to the right of the indentation, and the branch mark is drawn in the
        // indentation just before it. Half an indentation to the left hits its middle: with a row
        // starting at x = 40 and an indentation of 20, the click lands at x = 30.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() - tree()->indentation() / 2, row.center().y()));
        settle();
    }
    // False also when there is no active picture or it has no selection, so the caller needs no
    // null checks.
    bool lensSelected() {
        SELECTION* selection = activePicture() ? activePicture()->viewSelection() : nullptr;
        return selection && selection->viewMode() == SELECTION_LENSES;
    }
    // The stroke's row double-clicked; the pane that opens gets prepare,
    // then the button labelled.
    void editErase(const std::function<void(CEraseBrushOptionsDlg*)>& prepare, const QString& button) {
        if (!frame()->opListDlg()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        PICTURE* picture = activePicture();
        ERASE_OP* op = epwEraseOf(picture);
        ASSERT_NE(op, nullptr);
        // Opened from the outside in: a row under a closed parent has no visible rectangle, so the
        // lens can be clicked only once its layer is open, and the stroke only once the lens is.
        ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
        ASSERT_NO_FATAL_FAILURE(open(effectWalkLens(picture)));
        // Filled in by the callback and compared with op at the end, which shows that the pane
        // opened on the stroke double-clicked and not on the line. Capturing it by reference works
        // because the callback runs during the double click, while this function is still active.
        BRED_OP* edited = nullptr;
        expectModal("the Erase Brush Options pane", [&edited, prepare, button](QWidget* modal) {
            auto* pane = dynamic_cast<CEraseBrushOptionsDlg*>(modal);
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->windowTitle(), QStringLiteral("Erase Brush Options"));
            edited = pane->GetEditedOp();
            prepare(pane);
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        // Worked out only now, because opening the layer and the lens moves the rows below them.
        const QPoint at(rowOf(op).left() + 28, rowOf(op).center().y());
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        EXPECT_EQ(edited, op);
    }
    // Presses close to the left edge, where a radio button in a left-to-right layout draws its
    // mark, at half the height. The same point serves the text radios, the bitmap buttons and the
    // brush button.
    static void click(CEraseBrushOptionsDlg* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        settle();
    }
    // A control that is absent or is not a button reads as unchecked; enabled() below likewise
    // reads an absent control as disabled.
    static bool checked(CEraseBrushOptionsDlg* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    static bool enabled(CEraseBrushOptionsDlg* pane, int id) {
        QWidget* w = pane->control(id);
        return w && w->isEnabled();
    }
    // The Brush Change dialog opened from the pane's brush button.
    void changeBrush(CEraseBrushOptionsDlg* pane, const std::function<void(CBrushChangeDlg*)>& act) {
        // The pane is itself modal at this point. The nested dialog opens and closes within the
        // click on the brush button, so when changeBrush returns, the pane's fields already hold
        // the outcome and can be checked on the next line.
        expectModal("the Brush Change dialog", [act](QWidget* modal) {
            auto* dialog = dynamic_cast<CBrushChangeDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Brush Change"));
            act(dialog);
        });
        click(pane, CEraseBrushOptionsDlg::ID_BRUSH);
    }
};

// Drops one leading U+00A5 so that names can be compared plainly: that character followed by
// "Round" gives "Round", and a text without it is returned as it is. A missing combo gives an
// empty string.
QString epwComboText(CBrushChangeDlg* dialog, int id) {
    auto* combo = dialog->controlAs<QComboBox>(id);
    QString text = combo ? combo->currentText() : QString();
    if (!text.isEmpty() && text.front() == QChar(0x00A5)) text.remove(0, 1);
    return text;
}

// Qt emits activated() for a choice made by the user but not for setCurrentIndex, so the dialog's
// handler is called here by hand: OnFamily for the family combo, OnRow for any other id.
void epwChoose(CBrushChangeDlg* dialog, int id, int index) {
    auto* combo = dialog->controlAs<QComboBox>(id);
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(index);
    if (id == CBrushChangeDlg::ID_FAMILY) dialog->OnFamily();
    else dialog->OnRow();
}

}  // namespace

TEST_F(ErasePaneWalkTest, TheErasedPictureSavedReopenedAndReplayedShowsWhatWasDrawn) {
    // The expected pixels are taken from the live picture, not from a reference, so the two probes
    // below first make sure that both the line and the erase really show in them.
    const uitest::EffectWalkRgb drawn = effectWalkPixels(activePicture());
    ASSERT_FALSE(drawn.empty());
    // Offset of a pixel's first byte, with rows stored one after another and three bytes to a
    // pixel; same() compares those three bytes with the untouched fixture.
    const auto at = [](int x, int y) { return (static_cast<std::size_t>(y) * uitest::EFFECT_WALK_WIDTH + x) * 3; };
    const auto same = [&](std::size_t i) { return std::equal(&drawn[i], &drawn[i] + 3, &fixture_[i]); };
    EXPECT_FALSE(same(at(30, 40))) << "the line shows beside the stroke";
    EXPECT_TRUE(same(at(61, 40))) << "the stroke takes the line back inside the lens";
    EXPECT_TRUE(effectWalkSame(shown(), drawn, "erased-shown"));
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "erased", drawn, "erased", 23));
}

TEST_F(ErasePaneWalkTest, TheTargetRadiosWriteTheTargetAtOnceAndCancelPutsItBack) {
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "erased"));
    const std::string before = pictureFileBytes();
    ERASE_OP* op = epwEraseOf(activePicture());
    ASSERT_NE(op, nullptr);
    const std::uint8_t opened_204 = op->viewEraseToOriginal();
    // The background target must be off at the start: when it is set, no radio is checked, as the
    // end of this test shows, and the radio checks in between would fail.
    ASSERT_EQ(op->viewEraseToBackground(), 0);

    // Without a selected lens (a state the palette's double click, which
    // selects the stroke's lens, never leaves): "&Lens" offered nowhere.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Select None")}));
    ASSERT_FALSE(lensSelected());
    {
        // Built and run directly instead of through editErase, whose double click would select the
        // lens again. The operation is set before runModal, so that the pane opens on it.
        CEraseBrushOptionsDlg pane(1, nullptr);
        pane.SetEditedOperation(op, effectWalkLens(activePicture()));
        expectModal("the Erase Brush Options pane without a lens", [](QWidget* modal) {
            auto* shown = dynamic_cast<CEraseBrushOptionsDlg*>(modal);
            ASSERT_NE(shown, nullptr);
            EXPECT_FALSE(enabled(shown, CEraseBrushOptionsDlg::ID_LENS));
            EXPECT_FALSE(enabled(shown, CEraseBrushOptionsDlg::ID_LENS_BITMAP));
            EXPECT_TRUE(checked(shown, CEraseBrushOptionsDlg::ID_ORIGINAL));
            EXPECT_TRUE(checked(shown, CEraseBrushOptionsDlg::ID_ORIGINAL_BITMAP));
            shown->command(platform::ui::ID_CANCEL);
        });
        pane.runModal();
        ASSERT_TRUE(modalsAsExpected());
    }

    // With the lens selected: its bitmap button, then "O&riginal", then
    // "&Lens" again and Cancel.
    ASSERT_NO_FATAL_FAILURE(editErase(
        [this, op](CEraseBrushOptionsDlg* pane) {
            EXPECT_TRUE(lensSelected()) << "the double click selects the stroke's lens";
            EXPECT_TRUE(enabled(pane, CEraseBrushOptionsDlg::ID_LENS));
            EXPECT_TRUE(enabled(pane, CEraseBrushOptionsDlg::ID_LENS_BITMAP));
            click(pane, CEraseBrushOptionsDlg::ID_LENS_BITMAP);
            EXPECT_TRUE(checked(pane, CEraseBrushOptionsDlg::ID_LENS)) << "the text radio in step";
            EXPECT_EQ(op->viewEraseToOriginal(), 1) << "written at once";
            // The lens is the picture's first graphic: nothing below it is
            // held; the stroke's restore mode follows body 204.
            EXPECT_EQ(op->viewRestoreMode(), 4) << "the stroke reads the picture built before the lens";
            click(pane, CEraseBrushOptionsDlg::ID_ORIGINAL);
            EXPECT_TRUE(checked(pane, CEraseBrushOptionsDlg::ID_ORIGINAL_BITMAP));
            EXPECT_EQ(op->viewEraseToOriginal(), 0);
            EXPECT_FALSE(activePicture()->isHeldBelowLens());
            EXPECT_EQ(op->viewRestoreMode(), 0);
            // Leaves the target at 1 when Cancel is pressed, so that Cancel has a written change
            // to put back.
            click(pane, CEraseBrushOptionsDlg::ID_LENS);
            EXPECT_EQ(op->viewEraseToOriginal(), 1);
        },
        QStringLiteral("Cancel")));
    EXPECT_EQ(op->viewEraseToOriginal(), opened_204) << "Cancel leaves body 204 as it opened";
    EXPECT_FALSE(activePicture()->isHeldBelowLens());
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";

    // The third target: no radio checked, OK keeps both bodies.
    op->setEraseToBackground(1);
    op->updateRestoreMode();
    ASSERT_NO_FATAL_FAILURE(editErase(
        [](CEraseBrushOptionsDlg* pane) {
            for (int id : {CEraseBrushOptionsDlg::ID_ORIGINAL, CEraseBrushOptionsDlg::ID_LENS,
                           CEraseBrushOptionsDlg::ID_ORIGINAL_BITMAP, CEraseBrushOptionsDlg::ID_LENS_BITMAP})
                EXPECT_FALSE(checked(pane, id)) << id;
        },
        QStringLiteral("OK")));
    EXPECT_EQ(op->viewEraseToBackground(), 1);
    EXPECT_EQ(op->viewEraseToOriginal(), 0);
}

TEST_F(ErasePaneWalkTest, ASpacingChangeAloneReappliesTheStrokeAsTheSameSpacingSetDirectly) {
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "erased"));
    const uitest::EffectWalkRgb erased = effectWalkPixels(activePicture());
    const std::string before = pictureFileBytes();
    ERASE_OP* op = epwEraseOf(activePicture());
    ASSERT_NE(op, nullptr);
    float spacing = 0.0f;
    epwTipOf(op)->viewSpacing(spacing);
    // Spacing is kept as a fraction and shown as a percentage. Adding 0.5 before the cut rounds to
    // the nearest whole number, so a product that falls just short, such as 28.9999, gives 29 and
    // not 28.
    const int opened = static_cast<int>(spacing * 100.0f + 0.5f);
    // Makes sure that the typed value differs from the one found: 25 becomes 90, while 90 becomes
    // 80. Typing the same value again would not test a change.
    const int wanted = opened == 90 ? 80 : 90;
    ASSERT_NO_FATAL_FAILURE(editErase(
        [wanted](CEraseBrushOptionsDlg* pane) {
            auto* edit = pane->controlAs<QLineEdit>(CEraseBrushOptionsDlg::ID_SPACING);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::number(wanted));
            EXPECT_EQ(pane->spacingPercent(), wanted);
        },
        QStringLiteral("OK")));
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    // The stroke is looked up afresh after the edit, and again after Undo, so the test does not
    // rely on the operation object staying the same one.
    epwTipOf(epwEraseOf(activePicture()))->viewSpacing(spacing);
    EXPECT_EQ(static_cast<int>(spacing * 100.0f + 0.5f), wanted);
    EXPECT_NE(edited, erased) << "re-applied with the new spacing";
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(pictureFileBytes() == before) << "Undo brings back the earlier file";
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), erased, "erase-undone"));
    // The twin: the spacing set directly and performed again.
    op = epwEraseOf(activePicture());
    ASSERT_NE(op, nullptr);
    // Back from percent to fraction, 90 giving 0.9. The setter only writes the tip;
    // ReapplyOperation then performs the stroke with it, and the result must match the pixels that
    // the pane's OK produced.
    epwTipOf(op)->setSpacing(static_cast<float>(wanted) * 0.01f);
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "erase-twin"));
}

TEST_F(ErasePaneWalkTest, TheBrushChangeDialogReportsKnownTipsOnlyAndTheStrokeTakesTheReportedOne) {
    ERASE_OP* op = epwEraseOf(activePicture());
    ASSERT_NE(op, nullptr);
    // Softness is set through ELLIPSE_BRUSH, so the test needs the Erase tool to have recorded a
    // tip of that type.
    auto* tip = dynamic_cast<ELLIPSE_BRUSH*>(epwTipOf(op));
    ASSERT_NE(tip, nullptr);
    tip->setSoftness(0.37f);  // in no cell of the table
    ASSERT_NO_FATAL_FAILURE(editErase(
        [this](CEraseBrushOptionsDlg* pane) {
            changeBrush(pane, [](CBrushChangeDlg* dialog) {
                EXPECT_EQ(epwComboText(dialog, CBrushChangeDlg::ID_FAMILY), QStringLiteral("Unknown"));
                EXPECT_EQ(epwComboText(dialog, CBrushChangeDlg::ID_ROW), QStringLiteral("Unknown"));
                EXPECT_TRUE(dialog->showsTipItself());
                dialog->command(platform::ui::ID_OK);
            });
            EXPECT_FALSE(pane->m_bBrushChosen) << "an unknown tip reports nothing";
            EXPECT_FALSE(pane->m_bBrushChanged);
            // Picking a size takes the dialog from "Unknown" to a named family and row. SetCurSel
            // is followed by a direct call of OnSize, as epwChoose does for the combos.
            changeBrush(pane, [](CBrushChangeDlg* dialog) {
                dialog->picker()->SetCurSel(3);
                dialog->OnSize();
                EXPECT_EQ(epwComboText(dialog, CBrushChangeDlg::ID_FAMILY), QStringLiteral("Round"));
                EXPECT_EQ(epwComboText(dialog, CBrushChangeDlg::ID_ROW), QStringLiteral("Medium"));
                dialog->command(platform::ui::ID_CANCEL);
            });
            // The family is chosen before the row because a change of family also changes the row,
            // as the "Default #3" check shows. Family 0, row 1 and size 7 are then what OK
            // reports, held by the pane as slot 7, family 0, row 1.
            changeBrush(pane, [](CBrushChangeDlg* dialog) {
                ASSERT_NO_FATAL_FAILURE(epwChoose(dialog, CBrushChangeDlg::ID_FAMILY, 2));
                EXPECT_EQ(epwComboText(dialog, CBrushChangeDlg::ID_ROW), QStringLiteral("Default #3"));
                ASSERT_NO_FATAL_FAILURE(epwChoose(dialog, CBrushChangeDlg::ID_FAMILY, 0));
                ASSERT_NO_FATAL_FAILURE(epwChoose(dialog, CBrushChangeDlg::ID_ROW, 1));
                dialog->picker()->SetCurSel(7);
                dialog->OnSize();
                dialog->command(platform::ui::ID_OK);
            });
            EXPECT_TRUE(pane->m_bBrushChosen);
            EXPECT_TRUE(pane->m_bBrushChanged);
            EXPECT_EQ(std::vector<int>({pane->m_nChosenSlot, pane->m_nChosenFamily, pane->m_nChosenRow}),
                      std::vector<int>({7, 0, 1}));
            EXPECT_NE(pane->m_pBrushPreview, nullptr);
            changeBrush(pane, [](CBrushChangeDlg* dialog) {
                EXPECT_EQ(std::vector<int>({dialog->slot(), dialog->family(), dialog->row()}),
                          std::vector<int>({7, 0, 1}))
                    << "opens on the reported choice";
                dialog->command(platform::ui::ID_CANCEL);
            });
            // The two flags part here: Cancel clears m_bBrushChanged but leaves m_bBrushChosen and
            // the earlier choice in place. The pane's own OK still gives the stroke the chosen
            // tip, which the lookup after editErase confirms.
            EXPECT_FALSE(pane->m_bBrushChanged) << "Cancel after an OK clears brush-changed";
            EXPECT_TRUE(pane->m_bBrushChosen);
        },
        QStringLiteral("OK")));
    CBrushBox* box = theToolSettings().viewBrushBox();
    ASSERT_NE(box, nullptr);
    BRUSH* now = epwTipOf(epwEraseOf(activePicture()));
    ASSERT_NE(now, nullptr);
    std::uint8_t slot = 0, family = 0, row = 0;
    // The softness of 0.37 matched no table entry, so finding the tip now shows that it was
    // replaced. The position found must be the reported one, 7, 0, 1, and not just any entry.
    ASSERT_TRUE(box->findBrush(now, &slot, &family, &row)) << "the stroke's tip is a table tip";
    EXPECT_EQ(std::vector<int>({slot, family, row}), std::vector<int>({7, 0, 1}));
}
