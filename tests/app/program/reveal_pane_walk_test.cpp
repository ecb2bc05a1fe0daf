// A recorded Reveal stroke edited again in its option pane in the running
// program: a lens drawn, the reveal source set by an Alt-click with the
// Reveal tool and the reveal point by an Alt-Shift-click, and a stroke
// dragged in the lens; the stroke's row double-clicked in the Operation List
// opens Reveal Image Clip Brush Options. "Hue Only" in three-row mode, a
// colour, an opacity and a spacing, then OK: the picture equals a twin given
// the same fields directly and performed again; Undo brings the file back.
// The uniform colour source enables the sample frequency and hides the
// texture controls; 0 and 250 typed write 1 and 100 at once, and Cancel
// puts the frequency back with everything else; OK without a change keeps
// the stroke's values.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItem>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/color_swatches.h"
#include "app/dialogs/colors_dlg.h"
#include "app/dialogs/toolpanes/reveal_brush_options_dlg.h"
#include "app/dialogs/toolpanes/medium_chooser.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "app/palettes/tools_palette.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/source_brush_ops.h"
#include "engine/pixels/color/color.h"
#include "support/bred_drive.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::toolpanes::CRevealBrushOptionsDlg;
using app::lenses::CLensEditor;
using app::lenses::COpTreeCtrl;
using Panel = CFillConditionPanel;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

// The tool code SetUp hands to pickTool, which compares it with what each palette slot reports.
constexpr int RPW_REVEAL = 152;

// Looks the stroke up afresh on every call and answers null when the picture has no lens or the
// lens holds no Reveal operation. Callers ask again after an Undo instead of keeping the earlier
// pointer.
REVEAL_OP* rpwStrokeOf(PICTURE* picture) {
    LENS* lens = effectWalkLens(picture);
    if (!lens) return nullptr;
    // Overwritten at each match, so with several Reveal operations in the list the last one is
    // answered.
    REVEAL_OP* found = nullptr;
    for (BRED_OP* op : opsOf(lens->viewOpList()))
        if (auto* clone = dynamic_cast<REVEAL_OP*>(op)) found = clone;
    return found;
}

// Only the first of the three paint settings is wanted; the opacity and colour are there because
// the call fills them together. A null operation leaves interp null, and the cast then answers
// null, as it does for an interpolator that is not a BRUSH.
BRUSH* rpwTipOf(REVEAL_OP* op) {
    GEOM_INTERP* interp = nullptr;
    float opacity = 0.0f;
    COLOR* colour = nullptr;
    if (op) op->viewPaintSettings(&interp, &opacity, &colour);
    return dynamic_cast<BRUSH*>(interp);
}

// A snapshot of the stroke's settings for comparing before and after an edit. Spacing, colour,
// sample frequency and the uniform colour flag are not in it, so equality here says nothing about
// them: the Cancel test checks the last two by themselves and compares the file's bytes as well.
struct RpwValues {
    std::vector<int> modes;
    std::int32_t flags = 0, amount = 0;
    Boolean build_up = FALSE, texture = FALSE;
    std::string medium, preset;
    float opacity = 0.0f;
    // Compared by address: two snapshots are equal only if the operation still holds the very same
    // attenuator object, not one with like contents.
    ATTENUATOR* attenuator = nullptr;
    bool operator==(const RpwValues&) const = default;
};
// The operation must not be null; the tests assert that before they take a snapshot.
RpwValues rpwValuesOf(REVEAL_OP* op) {
    RpwValues v;
    for (int i = 0; i < 4; ++i) v.modes.push_back(op->viewModeByte(i));
    v.flags = op->viewFlagsWord();
    v.amount = op->viewBrushParameter();
    v.build_up = op->viewBuildUp();
    v.texture = op->viewTextureFlag();
    v.medium = op->viewMediumName();
    v.preset = op->viewPresetName();
    op->viewOpacity(&v.opacity);
    v.attenuator = op->viewAttenuator();
    return v;
}

class RevealPaneWalkTest : public uitest::EffectWalkTest {
protected:
    // The order matters: the stroke needs its source and its reveal point before the drag. All the
    // points lie inside the lens from (10, 10) to (110, 70), and the drag begins at the reveal
    // point itself, (60, 30). Each helper is wrapped because an ASSERT inside it returns from the
    // helper alone, and SetUp would otherwise carry on.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("clone_pane_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
        ASSERT_NO_FATAL_FAILURE(pickTool(RPW_REVEAL));
        clickOnTheView(QPoint(20, 18), Qt::AltModifier);
        clickOnTheView(QPoint(60, 30), Qt::AltModifier | Qt::ShiftModifier);
        dragOnView(activeView(), QPoint(60, 30), QPoint(100, 60), 8);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(rpwStrokeOf(activePicture()), nullptr) << "the stroke recorded in the lens";
    }
    // The point counts from the origin of the scrolled content. With that origin at (-10, 0) in
    // the viewport, (20, 18) is pressed at (10, 18). Nothing is scaled, so the offset is in view
    // pixels. Events are settled between press and release, so what the press starts is handled
    // before the button comes up.
    void clickOnTheView(QPoint at, Qt::KeyboardModifiers modifiers) {
        QWidget* port = activeView()->viewport();
        const QPoint p = activeView()->ScrolledToClient(QPoint(0, 0)) + at;
        QTest::mouseMove(port, p);
        QTest::mousePress(port, Qt::LeftButton, modifiers, p);
        settle();
        QTest::mouseRelease(port, Qt::LeftButton, modifiers, p);
        settle();
    }
    void pickTool(int code) {
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        if (!tools->isVisible()) ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        int slot = 0;
        // A slot counts only if it carries the code and its button is visible, since the click
        // below needs a button on screen. Without a match the loop ends at SLOT_COUNT and the
        // assertion after it fails before slotButton is asked for that index.
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == code && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
    }
    // The answer to the file dialog is registered before the menu is chosen, because the dialog
    // opens while the menu command runs. The stem is given without an extension; the saved file is
    // looked for with ".vtl" added.
    void saveAs(const std::string& stem) {
        expectFileDialog(stem, QStringLiteral("Meridel"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_TRUE(fileExists(stem + ".vtl"));
    }
    COpTreeCtrl* tree() { return frame()->opListDlg()->tree(); }
    // The rectangle is in viewport coordinates and holds only until rows open, close or scroll, so
    // take it just before the click. An object without an item gives an empty rectangle.
    QRect rowOf(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        return item ? tree()->visualRect(item->index()) : QRect();
    }
    void open(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        ASSERT_NE(item, nullptr);
        // A click on the expand sign toggles the row, so a row already open must be left alone or
        // it would close.
        if (tree()->isExpanded(item->index())) return;
        // The item's rectangle starts after its indentation, and the sign sits to the left of it.
        // With the row's left edge at 40 and an indentation of 20, the click lands at x = 30.
        const QRect row = rowOf(object);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() - tree()->indentation() / 2, row.center().y()));
        settle();
    }
    // The stroke's row double-clicked; the pane that opens gets prepare,
    // then the button labelled. The pane's re-applies are counted.
    void editReveal(const std::function<void(CRevealBrushOptionsDlg*)>& prepare, const QString& button) {
        if (!frame()->opListDlg()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        PICTURE* picture = activePicture();
        REVEAL_OP* op = rpwStrokeOf(picture);
        ASSERT_NE(op, nullptr);
        // The layer is opened before the lens: a lens row under a closed layer has no visible
        // rectangle to click, and the same holds for the stroke's row under the lens.
        ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
        ASSERT_NO_FATAL_FAILURE(open(effectWalkLens(picture)));
        BRED_OP* edited = nullptr;
        // Stays -1 if the pane never comes up, so a count of 0 read afterwards means a pane that
        // opened and re-applied nothing.
        reapplies_ = -1;
        // The handler runs during the double click further down, while this function is still
        // active, which is why edited can be captured by reference.
        expectModal("the Reveal Image Clip Brush Options pane", [this, &edited, prepare, button](QWidget* modal) {
            auto* pane = dynamic_cast<CRevealBrushOptionsDlg*>(modal);
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->windowTitle(), QStringLiteral("Reveal Image Clip Brush Options"));
            edited = pane->GetEditedOp();
            // A fatal failure inside prepare returns only from prepare; the button is still
            // clicked, so the pane is answered all the same.
            prepare(pane);
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
            // Read after the click, so that a re-apply made while answering OK is counted.
            reapplies_ = pane->reapplyCount();
        });
        // Measured after both rows are open, since opening a row moves the ones below it.
        const QPoint at(rowOf(op).left() + 28, rowOf(op).center().y());
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        // The pane edits the recorded operation itself, not a copy. The Cancel test relies on this
        // when it reads the operation's frequency while the pane is still open.
        EXPECT_EQ(edited, op);
    }
    static void click(CRevealBrushOptionsDlg* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
        settle();
    }
    // A missing control, or one that is not a button, answers false, just like an unchecked one.
    static bool checked(CRevealBrushOptionsDlg* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    static bool enabled(CRevealBrushOptionsDlg* pane, int id) {
        QWidget* w = pane->control(id);
        return w && w->isEnabled();
    }
    static void choose(CRevealBrushOptionsDlg* pane, int id, int index) {
        auto* combo = pane->controlAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr) << id;
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so the signal is sent by hand afterwards.
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        settle();
    }
    // The picker's choice as its palette reports it: the entry selected,
    // then the button's click.
    static void pickMedium(CRevealBrushOptionsDlg* pane, int index) {
        ASSERT_NE(pane->mediumPicker(), nullptr);
        pane->mediumPicker()->SetCurSel(index);
        Q_EMIT pane->mediumPicker()->button()->clicked(false);
        settle();
    }
    // Selecting everything first makes the first key replace the old text. The keys arrive one by
    // one, so typing 250 takes the field through 2 and 25 on the way.
    static void type(CRevealBrushOptionsDlg* pane, int id, int value) {
        auto* edit = pane->controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(value));
    }
    // The swatch clicked and the Colors dialog answered with the colour.
    void pickColour(CRevealBrushOptionsDlg* pane, float r, float g, float b) {
        // Registered before the swatch is clicked, since the Colors dialog opens inside that
        // click, on top of the pane that is itself being answered.
        expectModal("the Colors dialog", [r, g, b](QWidget* modal) {
            auto* colours = dynamic_cast<CColorsDlg*>(modal);
            ASSERT_NE(colours, nullptr);
            RGB_COLOR chosen;
            chosen.setRGB(r, g, b);
            colours->SetCurrentColor(&chosen);
            colours->command(platform::ui::ID_OK);
        });
        ASSERT_NE(pane->panel().swatch(), nullptr);
        QWidget* swatch = pane->panel().swatch();
        QTest::mouseClick(swatch, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        settle();
    }
    // The edits both tests share, one confirming them and the other cancelling. The twin in the
    // first test repeats these values by hand, so a change here must be made there too.
    void mainRoad(CRevealBrushOptionsDlg* pane) {
        ASSERT_NO_FATAL_FAILURE(choose(pane, CRevealBrushOptionsDlg::ID_REPLACE_WHAT, Panel::HUE_ONLY));
        // Hue Only takes the first row from the source and leaves the second and third on the
        // original.
        EXPECT_TRUE(checked(pane, Panel::ID_SOURCE_ROW));
        EXPECT_TRUE(checked(pane, Panel::ID_ORIGINAL_ROW + 1));
        EXPECT_TRUE(checked(pane, Panel::ID_ORIGINAL_ROW + 2));
        ASSERT_NO_FATAL_FAILURE(pickColour(pane, 51.0f / 255.0f, 102.0f / 255.0f, 230.0f / 255.0f));
        ASSERT_NO_FATAL_FAILURE(type(pane, CRevealBrushOptionsDlg::ID_OPACITY, 70));
        ASSERT_NO_FATAL_FAILURE(type(pane, CRevealBrushOptionsDlg::ID_SPACING, 30));
    }
    int reapplies_ = -1;
};

// The edit runs through the pane first and its pixels are kept; Undo then returns the stroke to
// its start, and the same fields are set on it directly. Both roads therefore begin from the same
// stroke, and their pixels can be compared.
TEST_F(RevealPaneWalkTest, TheMainRoadRevealsAsTheTwinAndUndoTakesItBack) {
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "revealed"));
    const uitest::EffectWalkRgb revealed = effectWalkPixels(activePicture());
    const std::string before = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(editReveal(
        [this](CRevealBrushOptionsDlg* pane) {
            EXPECT_EQ(pane->tabBar()->count(), 3) << "edit mode";
            EXPECT_EQ(pane->sourcePicture(), activePicture()) << "the reveal source's picture";
            EXPECT_FALSE(pane->uniformSource());
            EXPECT_FALSE(enabled(pane, CRevealBrushOptionsDlg::ID_FREQUENCY)) << "Image";
            mainRoad(pane);
        },
        QStringLiteral("OK")));
    // One re-apply for the whole visit: changing the mode, colour, opacity and spacing one after
    // another adds none of its own.
    EXPECT_EQ(reapplies_, 1);
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    REVEAL_OP* op = rpwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ((std::vector<int>{op->viewModeByte(0), op->viewModeByte(1), op->viewModeByte(2), op->viewModeByte(3)}),
              (std::vector<int>{0, 3, 0, 1}));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), revealed, "reveal-pane-undone"));
    EXPECT_TRUE(pictureFileBytes() == before) << "Undo brings back the earlier file";
    // Looked up again because Undo may have rebuilt the picture's objects, leaving the earlier
    // pointer stale.
    op = rpwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    // The same four bytes that were read from the stroke after the pane's OK.
    const std::uint8_t modes[4] = {0, 3, 0, 1};
    for (int i = 0; i < 4; ++i) op->setModeByte(i, modes[i]);
    op->setOpacity(70 * 0.01f);
    // Keep the product: in single precision 30 * 0.01f comes out one step below 0.3f, about
    // 0.29999998 against 0.30000001, so the literal would not be the same value.
    rpwTipOf(op)->setSpacing(30 * 0.01f);
    RGB_COLOR colour;
    colour.setRGB(51.0f / 255.0f, 102.0f / 255.0f, 230.0f / 255.0f);
    op->setColor(&colour);
    // mainRoad types nothing into these three; they are set outright so that the twin does not
    // depend on what the stroke carried before.
    op->setBrushParameter(0);
    op->setBuildUp(FALSE);
    op->setUniformColor(FALSE);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "reveal-pane-twin"));
}

TEST_F(RevealPaneWalkTest, TheUniformSourceTakesTheFrequencyAtOnceAndCancelPutsEverythingBack) {
    REVEAL_OP* op = rpwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    // Set before the save and the snapshot, so that both hold it. Being other than 0, it would
    // show up if an OK without changes reset the amount.
    op->setBrushParameter(30);
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "revealed"));
    const std::string before = pictureFileBytes();
    const RpwValues opened = rpwValuesOf(op);
    // Kept apart because RpwValues does not hold the frequency.
    const std::int32_t frequency = op->viewSampleFrequency();
    ASSERT_NO_FATAL_FAILURE(editReveal(
        [this, op](CRevealBrushOptionsDlg* pane) {
            click(pane, CRevealBrushOptionsDlg::ID_UNIFORM);
            EXPECT_TRUE(pane->uniformSource());
            // The brush panes' tooltips.
            for (const auto& [id, tip] : {std::pair{1060, "Select Brush"}, std::pair{1077, "Select Preset Brush Size"},
                                          std::pair{1146, "Select Media"}})
                EXPECT_EQ(pane->control(id)->toolTip(), QString::fromLatin1(tip)) << id;
            EXPECT_TRUE(enabled(pane, CRevealBrushOptionsDlg::ID_FREQUENCY));
            EXPECT_TRUE(enabled(pane, CRevealBrushOptionsDlg::ID_FREQUENCY_SPIN));
            for (int id : {CRevealBrushOptionsDlg::ID_TEXTURE_CHECK, CRevealBrushOptionsDlg::ID_TEXTURE_BUTTON,
                           CRevealBrushOptionsDlg::ID_TEXTURE_THUMB, CRevealBrushOptionsDlg::ID_DARKEN})
                EXPECT_TRUE(pane->control(id)->isHidden()) << id;
            // The operation is read while the pane is still open, before any button is pressed: 0
            // is raised to 1, and 250 below is lowered to 100.
            ASSERT_NO_FATAL_FAILURE(type(pane, CRevealBrushOptionsDlg::ID_FREQUENCY, 0));
            EXPECT_EQ(op->viewSampleFrequency(), 1) << "written at once, clamped";
            ASSERT_NO_FATAL_FAILURE(type(pane, CRevealBrushOptionsDlg::ID_FREQUENCY, 250));
            EXPECT_EQ(op->viewSampleFrequency(), 100);
            // Gives Cancel more to put back than the frequency and the uniform source: the mode,
            // colour, opacity and spacing are changed as well.
            mainRoad(pane);
        },
        QStringLiteral("Cancel")));
    EXPECT_EQ(reapplies_, 0);
    EXPECT_EQ(op->viewSampleFrequency(), frequency) << "Cancel puts the frequency back";
    EXPECT_FALSE(op->viewUniformColor());
    EXPECT_TRUE(rpwValuesOf(op) == opened);
    // This also covers the spacing and the colour, which the snapshot leaves out.
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";
    // The second visit changes nothing before OK, and the pane then re-applies nothing. No Undo
    // has run in this test, so op is still the pointer taken at its start.
    ASSERT_NO_FATAL_FAILURE(editReveal([](CRevealBrushOptionsDlg*) {}, QStringLiteral("OK")));
    EXPECT_EQ(reapplies_, 0);
    EXPECT_TRUE(rpwValuesOf(op) == opened) << "the amount of 30 too";
    EXPECT_TRUE(pictureFileBytes() == before);
}

}  // namespace
