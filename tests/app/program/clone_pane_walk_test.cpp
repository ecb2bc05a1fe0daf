// A recorded Clone stroke edited again in its option pane in the running
// program: a lens drawn, the clone source set by an Alt-click with the Clone
// tool and a stroke dragged in the lens; the stroke's row double-clicked in
// the Operation List opens Clone Image Clip Brush Options. The fill
// condition in three-row mode ("Hue Only": Source, Original, Original), a
// colour, a medium, an opacity and a spacing, then OK: the picture equals a
// twin given the same fields directly and performed again; Undo brings the
// file back; Cancel after the same changes and OK without one leave the
// stroke as it opened. Without a clone source the Source preview shows the
// current picture; a tool-mode pane has two tabs.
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
#include "app/dialogs/toolpanes/clone_brush_options_dlg.h"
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

using app::dialogs::toolpanes::CCloneBrushOptionsDlg;
using app::lenses::CLensEditor;
using app::lenses::COpTreeCtrl;
using Panel = CFillConditionPanel;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

// SetUp passes this code to pickTool, which compares it with the tool of each palette slot.
constexpr int CPW_CLONE = 137;

// Walks the whole operation list without stopping, so with several Clone strokes the last one in
// list order is returned. No lens, or a lens without a Clone stroke, gives null, which is why
// callers assert on the result before using it.
CLONE_OP* cpwStrokeOf(PICTURE* picture) {
    LENS* lens = effectWalkLens(picture);
    if (!lens) return nullptr;
    CLONE_OP* found = nullptr;
    for (BRED_OP* op : opsOf(lens->viewOpList()))
        if (auto* clone = dynamic_cast<CLONE_OP*>(op)) found = clone;
    return found;
}

// The tip comes out of the stroke's paint settings; opacity and colour are fetched only because
// the call fills all three. A null op leaves interp null, and the cast then returns null, as it
// does for an interpolator that is not a BRUSH.
BRUSH* cpwTipOf(CLONE_OP* op) {
    GEOM_INTERP* interp = nullptr;
    float opacity = 0.0f;
    COLOR* colour = nullptr;
    if (op) op->viewPaintSettings(&interp, &opacity, &colour);
    return dynamic_cast<BRUSH*>(interp);
}

// A snapshot of a stroke's settings, taken before an edit and compared afterwards. The comparison
// is exact, opacity included, with no tolerance. The attenuator is compared by address, so a
// different object with equal contents counts as a change. Colour and tip spacing are not held
// here.
struct CpwValues {
    std::vector<int> modes;
    std::int32_t flags = 0, amount = 0;
    Boolean build_up = FALSE, texture = FALSE;
    std::string medium, preset;
    float opacity = 0.0f;
    ATTENUATOR* attenuator = nullptr;
    bool operator==(const CpwValues&) const = default;
};
// Reads through op without a null check, so the caller must have asserted on it first. The names
// are copied into strings, so a snapshot keeps the old text when the stroke's medium or preset
// changes later.
CpwValues cpwValuesOf(CLONE_OP* op) {
    CpwValues v;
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

// Each test starts from a picture with one lens and one recorded Clone stroke, built through the
// program's own windows. The helpers then fall into two groups: those that reach the stroke
// through the Operation List, and static ones that work the controls of a pane already open.
class ClonePaneWalkTest : public uitest::EffectWalkTest {
protected:
    // The order matters: the lens comes first so that the stroke is recorded in it, and the
    // Alt-click comes before the drag so that the stroke has a source. Both lie inside the lens
    // from (10, 10) to (110, 70); the source point is 40 left of and 12 above the stroke's start
    // at (60, 30). Each helper is wrapped because a fatal assertion returns only from the function
    // it is in.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("clone_pane_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
        ASSERT_NO_FATAL_FAILURE(pickTool(CPW_CLONE));
        clickOnTheView(QPoint(20, 18), Qt::AltModifier);
        dragOnView(activeView(), QPoint(60, 30), QPoint(100, 60), 8);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(cpwStrokeOf(activePicture()), nullptr) << "the stroke recorded in the lens";
    }
    // The point is given in picture-view coordinates and shifted by where the view's origin now
    // lies in the viewport, so scrolling does not move the target. With the origin at (-10, 0),
    // for example, (20, 18) would be clicked at (10, 18). The modifier goes with both press and
    // release.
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
        // The bound is tested first, so slotTool is not asked for a slot past the end. A slot with
        // the right code but a hidden button is passed over, since a click needs a visible one.
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == code && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
    }
    // The answer to the file dialog is registered before the menu is chosen, because the dialog
    // opens while the menu command is still running. The stem carries no extension; the last check
    // relies on the save adding .vtl.
    void saveAs(const std::string& stem) {
        expectFileDialog(stem, QStringLiteral("Meridel"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_TRUE(fileExists(stem + ".vtl"));
    }
    COpTreeCtrl* tree() { return frame()->opListDlg()->tree(); }
    // An object without an item in the tree gives an empty rectangle. The rectangle is in viewport
    // coordinates, so clicks made from it must go to the viewport and not to the tree itself.
    QRect rowOf(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        return item ? tree()->visualRect(item->index()) : QRect();
    }
    void open(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        ASSERT_NE(item, nullptr);
        // The click below toggles the row, so on one already expanded it would close it and hide
        // its children.
        if (tree()->isExpanded(item->index())) return;
        const QRect row = rowOf(object);
        // Aims at the expander, half an indentation left of the row's contents: with a row
        // starting at 40 and an indentation of 20, the click lands at 30.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() - tree()->indentation() / 2, row.center().y()));
        settle();
    }
    // The stroke's row double-clicked; the pane that opens gets prepare,
    // then the button labelled. The pane's re-applies are counted.
    void editClone(const std::function<void(CCloneBrushOptionsDlg*)>& prepare, const QString& button) {
        // The rows are clicked by position, so the list has to be on screen first.
        if (!frame()->opListDlg()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        PICTURE* picture = activePicture();
        CLONE_OP* op = cpwStrokeOf(picture);
        ASSERT_NE(op, nullptr);
        // Opened from the outside in: the lens has a row to click only once its layer is expanded,
        // and the stroke only once the lens is.
        ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
        ASSERT_NO_FATAL_FAILURE(open(effectWalkLens(picture)));
        BRED_OP* edited = nullptr;
        // Reset for each opening, so that the count of an earlier edit cannot pass for this one's.
        reapplies_ = -1;
        // Registered before the double-click, since the pane is answered while that click is still
        // being handled. A fatal failure inside prepare returns only from prepare, so the button
        // is still pressed and the pane is not left open.
        expectModal("the Clone Image Clip Brush Options pane", [this, &edited, prepare, button](QWidget* modal) {
            auto* pane = dynamic_cast<CCloneBrushOptionsDlg*>(modal);
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->windowTitle(), QStringLiteral("Clone Image Clip Brush Options"));
            edited = pane->GetEditedOp();
            prepare(pane);
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
            // Read after the button's click, so that a re-apply made by OK itself is counted.
            reapplies_ = pane->reapplyCount();
        });
        const QPoint at(rowOf(op).left() + 28, rowOf(op).center().y());
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        // Fails if the pane opened on another operation, and also if it never reported one, as
        // edited is then still null.
        EXPECT_EQ(edited, op);
    }
    // QAbstractButton::click does nothing on a disabled button, so a caller should check the
    // result where that matters.
    static void click(CCloneBrushOptionsDlg* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
        settle();
    }
    // A missing control reads as unchecked, so an expectation of true fails on it without a crash.
    static bool checked(CCloneBrushOptionsDlg* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    static bool enabled(CCloneBrushOptionsDlg* pane, int id) {
        QWidget* w = pane->control(id);
        return w && w->isEnabled();
    }
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand. It goes out even when the index was already current.
    static void choose(CCloneBrushOptionsDlg* pane, int id, int index) {
        auto* combo = pane->controlAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        settle();
    }
    // The picker's choice as its palette reports it: the entry selected,
    // then the button's click.
    static void pickMedium(CCloneBrushOptionsDlg* pane, int index) {
        ASSERT_NE(pane->mediumPicker(), nullptr);
        pane->mediumPicker()->SetCurSel(index);
        Q_EMIT pane->mediumPicker()->button()->clicked(false);
        settle();
    }
    // The old text is selected first so that the digits replace it; otherwise 70 could be added to
    // what stands there. The field passes through 7 on its way to 70.
    static void type(CCloneBrushOptionsDlg* pane, int id, int value) {
        auto* edit = pane->controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(value));
    }
    // The swatch clicked and the Colors dialog answered with the colour.
    void pickColour(CCloneBrushOptionsDlg* pane, float r, float g, float b) {
        // The dialog's answer is registered before the swatch is clicked. The colour has to be set
        // before ID_OK, which ends the dialog.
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
    // The changes shared by the OK and the Cancel test; it presses no closing button, leaving that
    // to editClone. The twin repeats these values by hand, so a change to the colour, the 70 or
    // the 30 here must be made there too.
    void mainRoad(CCloneBrushOptionsDlg* pane) {
        ASSERT_NO_FATAL_FAILURE(choose(pane, CCloneBrushOptionsDlg::ID_REPLACE_WHAT, Panel::HUE_ONLY));
        EXPECT_TRUE(checked(pane, Panel::ID_SOURCE_ROW));
        EXPECT_TRUE(checked(pane, Panel::ID_ORIGINAL_ROW + 1));
        EXPECT_TRUE(checked(pane, Panel::ID_ORIGINAL_ROW + 2));
        ASSERT_NO_FATAL_FAILURE(pickColour(pane, 51.0f / 255.0f, 102.0f / 255.0f, 230.0f / 255.0f));
        ASSERT_NO_FATAL_FAILURE(type(pane, CCloneBrushOptionsDlg::ID_OPACITY, 70));
        ASSERT_NO_FATAL_FAILURE(type(pane, CCloneBrushOptionsDlg::ID_SPACING, 30));
    }
    // Set from inside the modal's callback and read by the tests afterwards. It stays -1 if the
    // pane was never answered, which keeps that case apart from 0, a pane closed without a
    // re-apply.
    int reapplies_ = -1;
};

TEST_F(ClonePaneWalkTest, TheMainRoadClonesAsTheTwinAndUndoTakesItBack) {
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "cloned"));
    const uitest::EffectWalkRgb cloned = effectWalkPixels(activePicture());
    const std::string before = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(editClone(
        [this](CCloneBrushOptionsDlg* pane) {
            EXPECT_EQ(pane->tabBar()->count(), 3) << "edit mode";
            EXPECT_EQ(pane->sourcePicture(), activePicture()) << "the clone source's picture";
            ASSERT_NE(pane->panel().sourceStore(), nullptr);
            mainRoad(pane);
        },
        QStringLiteral("OK")));
    // Several fields were changed, yet the stroke is performed once, on OK.
    EXPECT_EQ(reapplies_, 1);
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    // Without a visible change here, the comparisons with the undone picture and the twin would
    // prove little.
    EXPECT_NE(edited, cloned);
    CLONE_OP* op = cpwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ((std::vector<int>{op->viewModeByte(0), op->viewModeByte(1), op->viewModeByte(2), op->viewModeByte(3)}),
              (std::vector<int>{0, 3, 0, 1}))
        << "Hue Only in three-row mode: the source's hue";
    // Undo also gives the twin its starting point: the same pixels and the same stroke the pane
    // began with.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), cloned, "clone-pane-undone"));
    EXPECT_TRUE(pictureFileBytes() == before) << "Undo brings back the earlier file";
    // The twin.
    op = cpwStrokeOf(activePicture());
    // Looked up again after Undo, so that the twin's values go to the stroke the lens holds now.
    ASSERT_NE(op, nullptr);
    const std::uint8_t modes[4] = {0, 3, 0, 1};
    for (int i = 0; i < 4; ++i) op->setModeByte(i, modes[i]);
    // Percent to fraction, as for the spacing below: 70 becomes about 0.7 and 30 about 0.3.
    op->setOpacity(70 * 0.01f);
    cpwTipOf(op)->setSpacing(30 * 0.01f);
    RGB_COLOR colour;
    colour.setRGB(51.0f / 255.0f, 102.0f / 255.0f, 230.0f / 255.0f);
    op->setColor(&colour);
    // mainRoad touches neither this amount nor the build-up; setting both here fixes them for the
    // twin.
    op->setBrushParameter(0);
    op->setBuildUp(FALSE);
    // Checked before the stroke is performed, so that a failed setter shows up here and not as a
    // difference in pixels.
    ASSERT_FALSE(statusFailed()) << statusMessage();
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "clone-pane-twin"));
}

TEST_F(ClonePaneWalkTest, CancelAfterEveryChangeAndOkWithoutOneLeaveTheStrokeAsItOpened) {
    CLONE_OP* op = cpwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    // Set before both the save and the snapshot, so it belongs to the opened state. Being
    // non-zero, it would show an OK that wrote a zero back.
    op->setBrushParameter(30);
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "cloned"));
    const std::string before = pictureFileBytes();
    const CpwValues opened = cpwValuesOf(op);
    ASSERT_NO_FATAL_FAILURE(editClone(
        [this](CCloneBrushOptionsDlg* pane) {
            EXPECT_TRUE(checked(pane, CCloneBrushOptionsDlg::ID_RANDOM_SPOTS));
            mainRoad(pane);
            // The medium and Darken go beyond mainRoad, so Cancel has more to take back than the
            // OK test changes.
            ASSERT_NO_FATAL_FAILURE(pickMedium(pane, 6));
            click(pane, CCloneBrushOptionsDlg::ID_DARKEN);
        },
        QStringLiteral("Cancel")));
    EXPECT_EQ(reapplies_, 0);
    EXPECT_TRUE(cpwValuesOf(op) == opened);
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";
    ASSERT_NO_FATAL_FAILURE(editClone([](CCloneBrushOptionsDlg*) {}, QStringLiteral("OK")));
    // Zero, and not -1, shows that the pane did open and was answered.
    EXPECT_EQ(reapplies_, 0);
    EXPECT_TRUE(cpwValuesOf(op) == opened) << "the amount of 30 too";
    EXPECT_TRUE(pictureFileBytes() == before);
}

TEST_F(ClonePaneWalkTest, WithoutACloneSourceTheCurrentPictureIsPreviewedAndAToolModePaneHasTwoTabs) {
    // SetUp's Alt-click set a source, so it is cleared here, after the stroke has been recorded
    // with it.
    theSession->setCloneSource(LONG_POINT{}, nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(editClone(
        [this](CCloneBrushOptionsDlg* pane) {
            EXPECT_EQ(pane->sourcePicture(), activePicture());
            ASSERT_NE(pane->panel().sourceStore(), nullptr);
            // The brush panes' tooltips.
            for (const auto& [id, tip] : {std::pair{1060, "Select Brush"}, std::pair{1077, "Select Preset Brush Size"},
                                          std::pair{1146, "Select Media"}})
                EXPECT_EQ(pane->control(id)->toolTip(), QString::fromLatin1(tip)) << id;
            // The Source preview is the current picture's preview for its
            // static, as the Original is for its own.
            const QSize size = pane->control(Panel::ID_SOURCE_PREVIEW)->size();
            PIX_STORE* preview = nullptr;
            BBOX in_preview, source_box;
            // The preview is made at the size of the pane's own control, since the pixels can
            // match only at equal dimensions. The two boxes passed here just receive results; the
            // comparison asks each store for its own box.
            activePicture()->genPreviewPixStore(&preview, size.width(), size.height(), 1.0f, &in_preview, &source_box,
                                                FALSE);
            ASSERT_NE(preview, nullptr);
            BBOX box, mine;
            preview->viewBBox(&box);
            pane->panel().sourceStore()->viewBBox(&mine);
            EXPECT_EQ(pixelsOf(pane->panel().sourceStore(), RGBA8, mine), pixelsOf(preview, RGBA8, box));
            // The store is handed back to the picture that made it. The comparison above is an
            // EXPECT, so this is reached even when the pixels differ.
            activePicture()->releasePreviewPixStore(preview);
        },
        QStringLiteral("Cancel")));
    // This pane is created directly and not run as a modal, so the test works on it in line, with
    // no expectModal.
    CCloneBrushOptionsDlg pane(0, nullptr);
    pane.CreatePane(frame(), nullptr);
    settle();
    ASSERT_NE(pane.tabBar(), nullptr);
    EXPECT_EQ(pane.tabBar()->count(), 2) << "tool mode";
    // Two null pointers would also compare equal; the assertion that follows rules that out.
    EXPECT_EQ(pane.operation(), dynamic_cast<CLONE_OP*>(theSession->viewToolManager()->viewCloneOp()));
    // A medium reaches the tool's operation at once: its names and brushes.
    ASSERT_NE(pane.operation(), nullptr);
    ASSERT_NO_FATAL_FAILURE(pickMedium(&pane, 1));
    EXPECT_EQ(std::string(pane.operation()->viewMediumName()), "Pencil");
    app::dialogs::toolpanes::CMediumChooser chooser;
    chooser.LoadDefault();
    chooser.SelectMedium("Pencil", false);
    app::dialogs::toolpanes::MediumRecord* record = nullptr;
    bool has = false;
    chooser.GetRecord(&record, &has);
    // The record is read through its pointer below, so the chooser must first confirm that it has
    // one. The expected brushes come from this separate chooser, not from numbers typed here.
    ASSERT_TRUE(has);
    std::int16_t a = 0, b = 0, c = 0;
    pane.operation()->viewDefaultBrush(&a, &b, &c);
    EXPECT_EQ((std::vector<int>{a, b, c}),
              (std::vector<int>{record->default_brush[0], record->default_brush[1], record->default_brush[2]}));
    // Overwrites the three values of the default brush, so that comparison has to come first.
    pane.operation()->viewUserBrush(&a, &b, &c);
    EXPECT_EQ((std::vector<int>{a, b, c}),
              (std::vector<int>{record->user_brush[0], record->user_brush[1], record->user_brush[2]}));
    pane.command(platform::ui::ID_CANCEL);
    settle();
}

}  // namespace
namespace {

// A colour set on the recorded stroke of a picture closed unsaved goes with
// the stroke (the sanitizers watch the program's end).
TEST_F(ClonePaneWalkTest, AColourSetOnTheStrokeOfAPictureClosedUnsavedGoesWithIt) {
    CLONE_OP* op = cpwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    RGB_COLOR colour;
    colour.setRGB(0.2f, 0.4f, 0.6f);
    // No re-apply follows: the test is about the colour held by the stroke, not about the pixels.
    op->setColor(&colour);
    ASSERT_NE(op->viewColor(), nullptr);
    // Compared by value, so the check does not depend on whether the stroke holds this very
    // object.
    EXPECT_TRUE(op->viewColor()->isEqual(&colour));
}

}  // namespace
