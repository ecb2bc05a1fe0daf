// A recorded Paint stroke edited again in its option pane, as a person does
// it in the running program: a lens drawn, a stroke of the Paint Brush (a
// brush tip) dragged in it, the picture saved; the stroke's row
// double-clicked in the Operation List opens the Paint Brush Options pane
// on the recorded operation. "Felt Marker" picked in the medium picker
// checks Darken and Consistent Opacity and clears Texture, "Hue Only", a
// colour from the swatch, an opacity and a spacing typed, then OK: the
// picture equals a twin given the same fields directly and performed again;
// Undo brings the file back. Cancel after the same changes leaves the file
// byte-identical; OK without a change performs nothing and leaves the
// stroke's values as they were (a scatter amount of 30 included). The
// media table, the presets, Default, the tabs, Preserve Transparency on
// the first op layer, and the texture through "&Texture...": Cancel after
// a paper was chosen gives the stroke back a texture equal to its own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItem>
#include <QTabBar>
#include <QTest>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/color_swatches.h"
#include "app/controls/thumbnail_strip.h"
#include "app/dialogs/colors_dlg.h"
#include "app/dialogs/libraries/texture_dlg.h"
#include "app/dialogs/toolpanes/medium_chooser.h"
#include "app/dialogs/toolpanes/paint_brush_options_dlg.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "app/palettes/tools_palette.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/formats/compressed_raster.h"
#include "support/bred_drive.h"
#include "support/picture_pixels.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::toolpanes::CPaintBrushOptionsDlg;
using app::lenses::CLensEditor;
using app::lenses::COpTreeCtrl;
using Panel = CFillConditionPanel;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

// The tool code that pickTool looks for among the palette's slots; it is compared with slotTool
// and is not a slot number.
constexpr int PPW_PAINT_BRUSH = 160;
// The place of "Felt Marker" in the medium picker, handed to SetCurSel. The twin selects the same
// medium by name, so the number and the name have to stay in step.
constexpr int PPW_FELT_MARKER = 6;

// Walks the lens's whole operation list without stopping at a hit, so with several strokes the
// last one in the list is returned. The result is null when the picture has no lens or the lens
// holds no PAINT_OP. Tests call it again after an Undo rather than keep an old pointer.
PAINT_OP* ppwStrokeOf(PICTURE* picture) {
    LENS* lens = effectWalkLens(picture);
    if (!lens) return nullptr;
    PAINT_OP* found = nullptr;
    for (BRED_OP* op : opsOf(lens->viewOpList()))
        if (auto* paint = dynamic_cast<PAINT_OP*>(op)) found = paint;
    return found;
}

// Asks the stroke for its three parameters and keeps the first. A null op leaves interp null, and
// a dynamic_cast of null is null again, so the function gives null both for a missing stroke and
// for one whose tip is not a BRUSH.
BRUSH* ppwTipOf(PAINT_OP* op) {
    GEOM_INTERP* interp = nullptr;
    float opacity = 0.0f;
    COLOR* colour = nullptr;
    if (op) op->viewParams(&interp, &opacity, &colour);
    return dynamic_cast<BRUSH*>(interp);
}

// The values of the stroke the pane may touch, for comparing.
struct PpwValues {
    // The four mode bytes in index order 0 to 3: plain, mode, condition, flags.
    std::vector<int> modes;
    std::int32_t flags = 0, scatter = 0;
    Boolean build_up = FALSE, texture = FALSE;
    std::string medium, preset;
    float opacity = 0.0f;
    // Compared by address, so two snapshots are equal only if the stroke holds the very same
    // object. Where a stroke gets back a copy of its paper, names and texels have to be compared
    // instead, as the paper test does.
    ATTENUATOR* attenuator = nullptr;
    // The defaulted comparison takes in every member, the opacity as an exact float. A field added
    // to the struct joins the comparison by itself, but it must also be filled in ppwValuesOf, or
    // both sides will just hold its default.
    bool operator==(const PpwValues&) const = default;
};
// Takes a snapshot that later edits to the stroke do not change: the names are copied into strings
// and the numbers by value. The op must not be null, since it is used unchecked.
PpwValues ppwValuesOf(PAINT_OP* op) {
    PpwValues v;
    for (int i = 0; i < 4; ++i) v.modes.push_back(op->viewModeByte(i));
    v.flags = op->viewFlagsWord();
    v.scatter = op->viewScatter();
    v.build_up = op->viewBuildUp();
    v.texture = op->viewTextureFlag();
    v.medium = op->viewMediumName();
    v.preset = op->viewPresetName();
    op->viewOpacity(&v.opacity);
    v.attenuator = op->viewAttenuator();
    return v;
}

class PaintPaneWalkTest : public uitest::EffectWalkTest {
protected:
    // Each step needs the one before it: a picture to draw on, a lens to hold the stroke, then the
    // brush as the current tool. The drag from (20, 20) to (100, 60) lies inside the lens dragged
    // from (10, 10) to (110, 70), so the stroke is recorded in that lens, which the last assertion
    // confirms.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("paint_pane_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
        ASSERT_NO_FATAL_FAILURE(pickTool(PPW_PAINT_BRUSH));
        dragOnView(activeView(), QPoint(20, 20), QPoint(100, 60), 10);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_NE(ppwStrokeOf(activePicture()), nullptr) << "the stroke recorded in the lens";
    }
    // Releases the paper stores before the base class tears down the walk. Left to the destructor,
    // the vector would outlive the base TearDown, because members are destroyed only after
    // TearDown has returned.
    void TearDown() override {
        stores_.clear();
        uitest::EffectWalkTest::TearDown();
    }
    // Finds the slot that holds the tool and whose button can be seen, since a hidden button
    // cannot be clicked as a person would. The bound is tested first in the loop, so slotTool is
    // never asked for SLOT_COUNT; reaching that value means the tool was not found and fails the
    // assertion.
    void pickTool(int code) {
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        if (!tools->isVisible()) ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == code && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
    }
    // The stem is given without its extension; the file is then looked for with ".vtl" added. The
    // answer to the file dialog is arranged before the menu command, because the command is what
    // brings the dialog up.
    void saveAs(const std::string& stem) {
        expectFileDialog(stem, QStringLiteral("Meridel"));
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
        ASSERT_TRUE(fileExists(stem + ".vtl"));
    }
    COpTreeCtrl* tree() { return frame()->opListDlg()->tree(); }
    // The row's rectangle in viewport coordinates, or an empty one when the tree has no item for
    // the object. It holds only for the tree's present layout: opening a branch above the row
    // moves it, so take it just before use.
    QRect rowOf(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        return item ? tree()->visualRect(item->index()) : QRect();
    }
    void open(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        ASSERT_NE(item, nullptr);
        // A click on the branch mark toggles it, so a row that is already open must be left alone
        // or it would be closed.
        if (tree()->isExpanded(item->index())) return;
        const QRect row = rowOf(object);
        // In a Qt tree the item's rectangle starts after the indentation, and the branch mark sits
        // in the step to its left. Half an indentation back hits its middle: with an indentation
        // of 20 and a row starting at 40, the click lands at x 30.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() - tree()->indentation() / 2, row.center().y()));
        settle();
    }
    // The stroke's row double-clicked; the pane that opens gets prepare,
    // then the button labelled. The pane's re-applies are counted.
    void editPaint(const std::function<void(CPaintBrushOptionsDlg*)>& prepare, const QString& button) {
        if (!frame()->opListDlg()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        PICTURE* picture = activePicture();
        PAINT_OP* op = ppwStrokeOf(picture);
        ASSERT_NE(op, nullptr);
        // The rows are opened from the outside in. The lens's item can be seen only once its layer
        // is open, and the stroke's only once the lens is open.
        ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
        ASSERT_NO_FATAL_FAILURE(open(effectWalkLens(picture)));
        BRED_OP* edited = nullptr;
        // Set to -1 so that a pane which never got as far as its answer cannot pass for one that
        // re-applied nothing. Without this, an expectation of 0 could be met by the count of an
        // earlier edit.
        reapplies_ = -1;
        // The handler is arranged before the double click that opens the pane. It holds edited by
        // reference, so it has to run before editPaint returns; prepare and button are held by
        // value.
        expectModal("the Paint Brush Options pane", [this, &edited, prepare, button](QWidget* modal) {
            auto* pane = dynamic_cast<CPaintBrushOptionsDlg*>(modal);
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->windowTitle(), QStringLiteral("Paint Brush Options"));
            edited = pane->GetEditedOp();
            // An ASSERT that fails inside prepare returns from prepare alone. The handler goes on
            // to press the button, so the modal pane is still answered.
            prepare(pane);
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
            // Read after the click, so that the re-applies made by OK itself are counted. The pane
            // is still there at this point because its handler is still running.
            reapplies_ = pane->reapplyCount();
            first_opacity_ = pane->firstReapplyOpacity();
        });
        // Worked out after both branches are open, since opening them shifts the rows below.
        const QPoint at(rowOf(op).left() + 28, rowOf(op).center().y());
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        // The pane has to work on the recorded stroke itself and not on a copy, so the two
        // pointers are compared.
        EXPECT_EQ(edited, op);
    }
    // QAbstractButton::click toggles a check box and does nothing on a disabled button. A caller
    // that wants a certain state has to know the state before the click.
    static void click(CPaintBrushOptionsDlg* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
        settle();
    }
    // A control that is missing reads as unchecked, so a true result also shows that the control
    // exists while a false one does not.
    static bool checked(CPaintBrushOptionsDlg* pane, int id) {
        auto* button = pane->controlAs<QAbstractButton>(id);
        return button && button->isChecked();
    }
    static bool enabled(CPaintBrushOptionsDlg* pane, int id) {
        QWidget* w = pane->control(id);
        return w && w->isEnabled();
    }
    static void choose(CPaintBrushOptionsDlg* pane, int id, int index) {
        auto* combo = pane->controlAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(index);
        // QComboBox sends activated for a choice by the user, not for setCurrentIndex. The signal
        // is therefore sent by hand, so that slots connected to it run as they would for a
        // person's choice.
        Q_EMIT combo->activated(index);
        settle();
    }
    // The picker's choice as its palette reports it: the entry selected,
    // then the button's click.
    static void pickMedium(CPaintBrushOptionsDlg* pane, int index) {
        ASSERT_NE(pane->mediumPicker(), nullptr);
        pane->mediumPicker()->SetCurSel(index);
        // The clicked signal carries no index, so the selection has to be in place before it is
        // sent.
        Q_EMIT pane->mediumPicker()->button()->clicked(false);
        settle();
    }
    static void type(CPaintBrushOptionsDlg* pane, int id, int value) {
        auto* edit = pane->controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // With the old text selected, the first digit typed replaces it; otherwise the digits
        // would be added to the number already there. Typing 60 takes the field through 6 on its
        // way.
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(value));
    }
    // The swatch clicked and the Colors dialog answered with the colour.
    void pickColour(CPaintBrushOptionsDlg* pane, float r, float g, float b) {
        // The channels are fractions from 0 to 1 and are captured by value. The handler is
        // arranged first because the click on the swatch below is what opens the dialog.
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
    // The main road's changes.
    void mainRoad(CPaintBrushOptionsDlg* pane) {
        // The medium comes first because it sets several controls by itself, as the checks below
        // show. The colour, opacity and spacing follow, so that they are the last word on their
        // fields.
        ASSERT_NO_FATAL_FAILURE(pickMedium(pane, PPW_FELT_MARKER));
        EXPECT_TRUE(checked(pane, CPaintBrushOptionsDlg::ID_DARKEN));
        EXPECT_TRUE(checked(pane, CPaintBrushOptionsDlg::ID_CONSISTENT));
        EXPECT_FALSE(checked(pane, CPaintBrushOptionsDlg::ID_RANDOM_SPOTS));
        EXPECT_FALSE(checked(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK));
        EXPECT_FALSE(enabled(pane, CPaintBrushOptionsDlg::ID_TEXTURE_BUTTON));
        ASSERT_NO_FATAL_FAILURE(choose(pane, CPaintBrushOptionsDlg::ID_REPLACE_WHAT, Panel::HUE_ONLY));
        // The two rows hold one radio per component: offset 0 is hue, 1 saturation, 2 brightness.
        // "Hue Only" takes the hue from the Color row and leaves the other two on the Original
        // row.
        EXPECT_TRUE(checked(pane, Panel::ID_COLOR_ROW));
        EXPECT_TRUE(checked(pane, Panel::ID_ORIGINAL_ROW + 1));
        EXPECT_TRUE(checked(pane, Panel::ID_ORIGINAL_ROW + 2));
        ASSERT_NO_FATAL_FAILURE(pickColour(pane, 51.0f / 255.0f, 102.0f / 255.0f, 230.0f / 255.0f));
        ASSERT_NO_FATAL_FAILURE(type(pane, CPaintBrushOptionsDlg::ID_OPACITY, 60));
        ASSERT_NO_FATAL_FAILURE(type(pane, CPaintBrushOptionsDlg::ID_SPACING, 40));
        EXPECT_EQ(pane->opacityPercent(), 60);
        EXPECT_EQ(pane->spacingPercent(), 40);
    }
    // A library of the program's texture folder holding raw papers.
    TEXTURE_LIBRARY* makeLibrary(const char* name, const std::vector<std::pair<const char*, unsigned>>& papers) {
        TEXTURE_LIB_DIRECTORY* dir = theSession->viewCurrentTextureLibDir();
        // ASSERT macros return without a value and so do not compile in a function that returns a
        // pointer. The checks here are EXPECTs, and a failed creation is handled by returning
        // null, which callers that need the library test for.
        EXPECT_NE(dir, nullptr);
        TEXTURE_LIBRARY* library = nullptr;
        dir->createTextureLib(name, &library);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        if (!library) return nullptr;
        // The library is opened before papers are added, committed while it is still open and then
        // closed. The caller gets it closed, which lets a test see who opens and closes it later.
        library->open(FALSE);
        for (const auto& [paper_name, seed] : papers) {
            // addTexture is given a bare pointer, so the store is kept in stores_ and lives until
            // TearDown rather than ending with this pass. The box runs from 0 to 19 with both ends
            // counted, which makes the 20 pixels of each side.
            stores_.push_back(storeOf(20, 20, GRAY8, opaquePixels(20 * 20 / 4, seed)));
            TEXTURE* paper = nullptr;
            library->addTexture(stores_.back().get(), BBOX(0, 0, 19, 19), paper_name, &paper);
            if (paper) {
                paper->setQuality(-1);
                // Set before the commit, so that the setting is in place when the library is
                // written. A store of another kind fails the cast and is passed over.
                if (auto* store = dynamic_cast<COMPRESSED_RASTER*>(paper->viewPixStore())) store->setCompressLevel(-1);
            }
        }
        library->commit();
        library->close(FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return library;
    }

    // Owns the pixel stores the test papers were made from.
    std::vector<StorePtr> stores_;
    // The re-apply count of the last pane answered by editPaint, or -1 when none was answered.
    int reapplies_ = -1;
    // The opacity at the first re-apply of the last answered pane. Unlike reapplies_ it is not
    // reset when a new edit starts, so it means something only together with that count.
    float first_opacity_ = -1.0f;
};

// Takes the picture through three states (painted, edited in the pane, undone), then rebuilds the
// edit by direct calls and compares pixels. The Undo is a check of its own and also gives the twin
// the same starting point the pane had.
TEST_F(PaintPaneWalkTest, TheMainRoadPaintsAsTheTwinAndUndoTakesItBack) {
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "painted"));
    const uitest::EffectWalkRgb painted = effectWalkPixels(activePicture());
    const std::string before = pictureFileBytes();
    ASSERT_NO_FATAL_FAILURE(editPaint(
        [this](CPaintBrushOptionsDlg* pane) {
            EXPECT_EQ(pane->tabBar()->count(), 3);
            EXPECT_EQ(pane->tabBar()->tabText(0), QStringLiteral("Page1"));
            EXPECT_EQ(pane->tabBar()->tabText(2), QStringLiteral("Page3"));
            EXPECT_FALSE(enabled(pane, CPaintBrushOptionsDlg::ID_PRESERVE)) << "the first op layer";
            EXPECT_EQ(pane->mediumPicker()->GetCurSel(), 0) << "the new stroke's \"Default\"";
            mainRoad(pane);
        },
        QStringLiteral("OK")));
    // One re-apply is usual; a second comes in when the new brush is smaller than the old, so the
    // count is not fixed here.
    EXPECT_GE(reapplies_, 1);
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    EXPECT_NE(edited, painted);
    PAINT_OP* op = ppwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(std::string(op->viewMediumName()), "Felt Marker");
    // The last byte holds the component triple twice, in bits 0 to 2 and again in bits 3 to 5. Hue
    // is bit 0, so Hue Only gives 1 + (1 << 3) = 9. Mode 3 goes with a triple that is not wholly
    // from the Color.
    EXPECT_EQ((std::vector<int>{op->viewModeByte(0), op->viewModeByte(1), op->viewModeByte(2), op->viewModeByte(3)}),
              (std::vector<int>{0, 3, 0, 1 + (1 << 3)}))
        << "Hue Only in two-row mode";
    EXPECT_TRUE(op->viewBuildUp());
    EXPECT_NE(op->viewFlagsWord() & PAINT_OP::FLAG_CONSISTENT_OPACITY, 0);

    // Undo brings back the file as it was.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), painted, "paint-pane-undone"));
    EXPECT_TRUE(pictureFileBytes() == before) << "Undo brings back the earlier file";

    // The twin: the same fields given directly and performed again.
    op = ppwStrokeOf(activePicture());
    // The stroke is looked up again after the Undo, because the earlier pointer need not be the
    // operation now in the lens.
    ASSERT_NE(op, nullptr);
    app::dialogs::toolpanes::CMediumChooser chooser;
    // The twin takes its brush and names from the media table by way of a chooser of its own,
    // without the pane. The comparison then tests what the pane does with a record, not the
    // numbers within it.
    chooser.LoadDefault();
    chooser.SelectMedium("Felt Marker", true);
    app::dialogs::toolpanes::MediumRecord* record = nullptr;
    bool has = false;
    chooser.GetRecord(&record, &has);
    ASSERT_TRUE(has);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    const std::uint8_t modes[4] = {0, 3, 0, 9};
    for (int i = 0; i < 4; ++i) op->setModeByte(i, modes[i]);
    op->setBuildUp(TRUE);
    // Sets one bit and clears another while the remaining bits of the word keep their values.
    op->setFlagsWord((op->viewFlagsWord() | PAINT_OP::FLAG_CONSISTENT_OPACITY) & ~PAINT_OP::FLAG_PRESERVE_TRANSPARENCY);
    op->setScatter(0);
    // A smaller brush: the stroke first performed at opacity 0, which takes
    // the larger stroke's pixels back (as the pane does).
    EXPECT_EQ(first_opacity_, reapplies_ == 2 ? 0.0f : first_opacity_);
    // Repeats the number of passes the pane made. With a count of 1 this block is left out and the
    // stroke is performed just once, at the end.
    if (reapplies_ == 2) {
        op->setOpacity(0.0f);
        CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
        settle();
    }
    op->setBrush(record->user_brush[0], record->user_brush[1], record->user_brush[2]);
    op->setMediumName(record->medium_name);
    op->setPresetName(record->preset_name);
    // Has to follow the pass at opacity 0, or the last performance would still paint with nothing.
    op->setOpacity(60 * 0.01f);
    // The tip is looked up after setBrush, so the spacing goes to the brush the stroke holds now
    // and not to the one before.
    ppwTipOf(op)->setSpacing(40 * 0.01f);
    RGB_COLOR colour;
    colour.setRGB(51.0f / 255.0f, 102.0f / 255.0f, 230.0f / 255.0f);
    op->setSource(&colour);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "paint-pane-twin"));
}

TEST_F(PaintPaneWalkTest, CancelAfterEveryChangeAndOkWithoutOneLeaveTheStrokeAsItOpened) {
    PAINT_OP* op = ppwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    // The amount is put on the stroke before the save and the snapshot, so both contain it. The
    // pane shows scatter as a check box, and 30 is there to prove that an untouched box does not
    // write a different amount back.
    op->setScatter(30);
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "painted"));
    const std::string before = pictureFileBytes();
    const PpwValues opened = ppwValuesOf(op);
    ASSERT_EQ(opened.scatter, 30);
    ASSERT_NO_FATAL_FAILURE(editPaint(
        [this](CPaintBrushOptionsDlg* pane) {
            EXPECT_TRUE(checked(pane, CPaintBrushOptionsDlg::ID_RANDOM_SPOTS)) << "an amount above 0 reads as on";
            mainRoad(pane);
            // The main road leaves Random Spots off and Darken on, so these two clicks turn the
            // first on and the second off. Cancel then has more fields to restore than the main
            // road alone touches.
            click(pane, CPaintBrushOptionsDlg::ID_RANDOM_SPOTS);
            click(pane, CPaintBrushOptionsDlg::ID_DARKEN);
            EXPECT_NE(std::string(ppwStrokeOf(activePicture())->viewMediumName()), "Default")
                << "a medium's names reach the stroke at once";
        },
        QStringLiteral("Cancel")));
    // Zero, and not the -1 of an unanswered pane: the pane was cancelled without performing the
    // stroke again.
    EXPECT_EQ(reapplies_, 0);
    EXPECT_TRUE(ppwValuesOf(op) == opened);
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";

    // OK without a change: nothing performed, the values as they were.
    ASSERT_NO_FATAL_FAILURE(editPaint([](CPaintBrushOptionsDlg*) {}, QStringLiteral("OK")));
    EXPECT_EQ(reapplies_, 0);
    EXPECT_TRUE(ppwValuesOf(op) == opened) << "the scatter amount of 30 too";
    EXPECT_TRUE(pictureFileBytes() == before);
}

// The fill-condition panel's table run through the pane's own controls in
// two-row mode: each row's choices made on the combos and radios, then OK;
// the stroke's four bytes (plain, mode, condition, flags) as written, and
// the replace controls' state the choice leaves.
TEST_F(PaintPaneWalkTest, TheFillConditionTableThroughThePanesControls) {
    using Step = std::function<void(CPaintBrushOptionsDlg*)>;
    // One edit of the stroke: what is done in the pane, the bytes OK leaves behind, and whether
    // the replace controls are enabled once the step is done.
    struct Row {
        const char* name;
        Step step;
        std::vector<int> bytes;
        bool replace_enabled;
    };
    // The rows build on each other, since every pass opens the pane on the stroke as the previous
    // OK left it. Add, for example, keeps the 36 written by the row above it, and the H row keeps
    // condition 2 from If Darker. Moving a row changes the bytes expected of those after it.
    const Row rows[] = {
        {"Brightness Only gives Original, Original, Color",
         [](CPaintBrushOptionsDlg* pane) {
             // Brightness is bit 2 of the triple, value 4, so the flags byte is 4 + (4 << 3) = 36.
             choose(pane, CPaintBrushOptionsDlg::ID_REPLACE_WHAT, Panel::BRIGHTNESS_ONLY);
             EXPECT_TRUE(checked(pane, Panel::ID_ORIGINAL_ROW));
             EXPECT_TRUE(checked(pane, Panel::ID_ORIGINAL_ROW + 1));
             EXPECT_TRUE(checked(pane, Panel::ID_COLOR_ROW + 2));
         },
         {0, 3, 0, 36},
         true},
        {"Add writes mode 2 and disables the replace controls",
         [](CPaintBrushOptionsDlg* pane) { choose(pane, CPaintBrushOptionsDlg::ID_COMBINE, 2); },
         {0, 2, 0, 36},
         false},
        {"Replace again and If Darker",
         [](CPaintBrushOptionsDlg* pane) {
             // Going back from Add gives mode 3 rather than 0, because the triple kept in the
             // flags is still only partly from the Color.
             choose(pane, CPaintBrushOptionsDlg::ID_COMBINE, 0);
             choose(pane, CPaintBrushOptionsDlg::ID_CONDITION, 2);
         },
         {0, 3, 2, 36},
         true},
        {"H from the Color row makes a Custom triple",
         [](CPaintBrushOptionsDlg* pane) {
             // Hue, bit 0, joins brightness, bit 2, and the triple becomes 5: the flags go from 36
             // to 5 + (5 << 3) = 45. Hue and brightness together match none of the named choices,
             // so the combo shows Custom.
             click(pane, Panel::ID_COLOR_ROW);
             EXPECT_EQ(pane->controlAs<QComboBox>(CPaintBrushOptionsDlg::ID_REPLACE_WHAT)->currentIndex(),
                       Panel::CUSTOM);
         },
         {0, 3, 2, 5 + (5 << 3)},
         true},
        {"S from the Color row too: a triple all from the Color shows All",
         [](CPaintBrushOptionsDlg* pane) {
             // Saturation, bit 1, completes the triple to 7 and the flags to 63. The mode drops
             // from 3 to 0, but plain stays 0 as long as condition 2 is set; the next row removes
             // the condition and gets plain 1.
             click(pane, Panel::ID_COLOR_ROW + 1);
             EXPECT_EQ(pane->controlAs<QComboBox>(CPaintBrushOptionsDlg::ID_REPLACE_WHAT)->currentIndex(),
                       Panel::ALL);
         },
         {0, 0, 2, 7 + (7 << 3)},
         true},
        {"All with Always writes plain 1, mode 0, flags 0",
         [](CPaintBrushOptionsDlg* pane) { choose(pane, CPaintBrushOptionsDlg::ID_CONDITION, 0); },
         {1, 0, 0, 0},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(editPaint(
            [&row](CPaintBrushOptionsDlg* pane) {
                // The enabled states are read after the step and before OK, while the pane still
                // exists. Holding row by reference is fine because editPaint ends within this
                // pass.
                row.step(pane);
                EXPECT_EQ(enabled(pane, CPaintBrushOptionsDlg::ID_REPLACE_WHAT), row.replace_enabled);
                EXPECT_EQ(enabled(pane, Panel::ID_COLOR_ROW), row.replace_enabled);
            },
            QStringLiteral("OK")));
        PAINT_OP* op = ppwStrokeOf(activePicture());
        ASSERT_NE(op, nullptr);
        std::vector<int> bytes;
        for (int i = 0; i < 4; ++i) bytes.push_back(op->viewModeByte(i));
        EXPECT_EQ(bytes, row.bytes);
    }
}

TEST_F(PaintPaneWalkTest, TheMediaTableThePresetsDefaultAndTheTabs) {
    PAINT_OP* op = ppwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    struct Opened {
        const char* name;
        int index;
    };
    // A name the media table knows selects its entry, here 2 for "Chalk"; a name it does not know
    // falls back to entry 0. The name is written straight to the stroke, so the pane has to find
    // the entry from it when it opens.
    for (const Opened& o : {Opened{"Chalk", 2}, Opened{"Nothing Known", 0}}) {
        op->setMediumName(o.name);
        ASSERT_NO_FATAL_FAILURE(editPaint(
            [o](CPaintBrushOptionsDlg* pane) {
                EXPECT_EQ(pane->mediumPicker()->GetCurSel(), o.index) << o.name;
                auto* label = pane->control(CPaintBrushOptionsDlg::ID_MEDIUM_NAME);
                ASSERT_NE(label, nullptr);
                // The brush panes' tooltips.
                for (const auto& [id, tip] : {std::pair{1060, "Select Brush"}, std::pair{1077, "Select Preset Brush Size"},
                                              std::pair{1146, "Select Media"}})
                    EXPECT_EQ(pane->control(id)->toolTip(), QString::fromLatin1(tip)) << id;
            },
            QStringLiteral("Cancel")));
    }
    // Takes back the name left by the loop, so the next pane opens on the first entry again.
    op->setMediumName("Default");
    // Pencil, Chalk and Crayon check Texture (when a texture is to be had)
    // and enable "&Texture..."; the others clear it.
    makeLibrary("Papers", {{"Rough", 3}, {"Fine", 5}});
    // The papers have to exist before the media are picked. With no paper to be had the Texture
    // box stays off, and the three media that ask for one would fail the check below.
    ASSERT_NO_FATAL_FAILURE(editPaint(
        [](CPaintBrushOptionsDlg* pane) {
            for (int index = 0; index < app::dialogs::toolpanes::MEDIUM_COUNT; ++index) {
                ASSERT_NO_FATAL_FAILURE(pickMedium(pane, index));
                // The three media with a paper by their places in the picker; 2 is the "Chalk" of
                // the loop above. Picking them in turn with the others also shows that a medium
                // without a paper clears what the one before it had set.
                const bool paper = index == 1 || index == 2 || index == 5;
                EXPECT_EQ(checked(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK), paper) << index;
                EXPECT_EQ(enabled(pane, CPaintBrushOptionsDlg::ID_TEXTURE_BUTTON), paper) << index;
                EXPECT_EQ(checked(pane, CPaintBrushOptionsDlg::ID_DARKEN), index == 6) << index;
                EXPECT_FALSE(checked(pane, CPaintBrushOptionsDlg::ID_RANDOM_SPOTS));
            }
            // Default: All, Replace, Always, Consistent Opacity; the
            // texture off at once.
            ASSERT_NO_FATAL_FAILURE(pickMedium(pane, 1));
            // A medium with texture and a combine mode other than the first move the pane away
            // from its defaults, so the Default button has something to undo.
            ASSERT_NO_FATAL_FAILURE(choose(pane, CPaintBrushOptionsDlg::ID_COMBINE, 1));
            click(pane, CPaintBrushOptionsDlg::ID_DEFAULT);
            EXPECT_EQ(pane->controlAs<QComboBox>(CPaintBrushOptionsDlg::ID_REPLACE_WHAT)->currentIndex(), 0);
            EXPECT_EQ(pane->controlAs<QComboBox>(CPaintBrushOptionsDlg::ID_COMBINE)->currentIndex(), 0);
            EXPECT_EQ(pane->controlAs<QComboBox>(CPaintBrushOptionsDlg::ID_CONDITION)->currentIndex(), 0);
            EXPECT_TRUE(checked(pane, CPaintBrushOptionsDlg::ID_CONSISTENT));
            EXPECT_FALSE(checked(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK));
            EXPECT_EQ(dynamic_cast<PAINT_OP*>(pane->GetEditedOp())->viewAttenuator(), nullptr);
            EXPECT_FALSE(dynamic_cast<PAINT_OP*>(pane->GetEditedOp())->viewTextureFlag());
            // The tabs bring each group into the first column.
            QWidget* darken = pane->control(CPaintBrushOptionsDlg::ID_DARKEN);
            QWidget* hue = pane->control(Panel::ID_COLOR_ROW);
            QWidget* spacing = pane->control(CPaintBrushOptionsDlg::ID_SPACING);
            // The tab in front is told by position: its group starts inside the pane's width and
            // the others lie to the right of it. The hue radio stands for tab 0, Darken for tab 1
            // and the spacing field for tab 2.
            EXPECT_LT(hue->x(), pane->width());
            EXPECT_GT(darken->x(), pane->width());
            pane->tabBar()->setCurrentIndex(1);
            EXPECT_LT(darken->x(), pane->width());
            EXPECT_GT(hue->x(), pane->width());
            pane->tabBar()->setCurrentIndex(2);
            EXPECT_LT(spacing->x(), pane->width());
            EXPECT_GT(darken->x(), pane->width());
        },
        QStringLiteral("Cancel")));
    // "Single Pixel" chooses preset 4, applied at OK only.
    BRUSH* tip_before = ppwTipOf(op);
    float w = 0.0f, h = 0.0f;
    tip_before->viewSize(w, h);
    ASSERT_NO_FATAL_FAILURE(editPaint(
        [w, h](CPaintBrushOptionsDlg* pane) {
            // The preset is chosen by calling the handler directly. It marks the medium as
            // changed, while the brush on the stroke keeps its size until the pane is answered
            // with OK.
            pane->OnPresetSize(4);
            EXPECT_TRUE(pane->mediumChanged());
            float now_w = 0.0f, now_h = 0.0f;
            ppwTipOf(dynamic_cast<PAINT_OP*>(pane->GetEditedOp()))->viewSize(now_w, now_h);
            EXPECT_EQ(now_w, w) << "the brush changes only on OK";
            EXPECT_EQ(now_h, h);
        },
        QStringLiteral("OK")));
    float after_w = 0.0f, after_h = 0.0f;
    ppwTipOf(ppwStrokeOf(activePicture()))->viewSize(after_w, after_h);
    EXPECT_LE(after_w, 2.0f) << "the single pixel";
    // Two passes are expected only if the brush really shrank in one direction. A brush that was
    // already this small needs no pass to take old pixels away, so the count is then left open.
    if (after_w < w || after_h < h) {
        EXPECT_EQ(reapplies_, 2) << "a smaller brush re-applies twice";
        EXPECT_EQ(first_opacity_, 0.0f) << "opacity 0 first";
    }
}

TEST_F(PaintPaneWalkTest, APaperChosenThroughTheTextureButtonAndCancelledGivesTheStrokeItsOwnBack) {
    makeLibrary("Papers", {{"Rough", 3}, {"Fine", 5}});
    PAINT_OP* op = ppwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    // A stroke with the first paper.
    ASSERT_NO_FATAL_FAILURE(editPaint(
        [this](CPaintBrushOptionsDlg* pane) {
            click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK);
            EXPECT_TRUE(enabled(pane, CPaintBrushOptionsDlg::ID_TEXTURE_BUTTON));
            expectModal("the Texture dialog", [](QWidget* modal) {
                auto* dialog = dynamic_cast<app::dialogs::libraries::CTextureDlg*>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->command(platform::ui::ID_OK);
            });
            click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_BUTTON);
            ASSERT_TRUE(modalsAsExpected());
            EXPECT_NE(pane->currentTexture(), nullptr);
            // Texture on with no paper anywhere stayed unchecked; now one is
            // chosen it takes.
            if (!checked(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK)) click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK);
            EXPECT_TRUE(checked(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK));
        },
        QStringLiteral("OK")));
    auto* paper = dynamic_cast<TEXTURE*>(op->viewAttenuator());
    ASSERT_NE(paper, nullptr) << "OK gave the stroke a paper";
    // Names and texels are copied out now, because the next pane may put another object in this
    // one's place and the pointer could not be relied on afterwards.
    const std::string name = paper->viewName(), library = paper->viewSecondName();
    ASSERT_NO_FATAL_FAILURE(saveAs(work_ / "papered"));
    const uitest::EffectWalkRgb papered = effectWalkPixels(activePicture());
    BBOX box;
    paper->viewPixStore()->viewBBox(&box);
    const std::vector<std::uint8_t> texels = pixelsOf(paper->viewPixStore(), GRAY8, box);

    // Another paper picked, then Cancel: the stroke holds a copy of its own.
    ASSERT_NO_FATAL_FAILURE(editPaint(
        [this](CPaintBrushOptionsDlg* pane) {
            ASSERT_NE(pane->workingTexture(), nullptr) << "the working copy of the stroke's paper";
            expectModal("the Texture dialog", [](QWidget* modal) {
                auto* dialog = dynamic_cast<app::dialogs::libraries::CTextureDlg*>(modal);
                ASSERT_NE(dialog, nullptr);
                app::controls::CThumbnailStrip& strip = dialog->strip();
                ASSERT_NE(strip.widget(), nullptr);
                // The middle of the second cell, counted from the first one showing. With cells 40
                // wide and nothing scrolled this is 1 + 40 + 20 = 61; scrolled by one cell it is 1
                // + 0 + 20 = 21.
                const int x = 1 + (1 - strip.firstVisible()) * strip.cellWidth() + strip.cellWidth() / 2;
                QTest::mouseClick(strip.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 1 + strip.cellHeight() / 2));
                dialog->command(platform::ui::ID_OK);
            });
            click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_BUTTON);
            ASSERT_TRUE(modalsAsExpected());
            // A cancelled Texture dialog shows the paper chosen before.
            expectModal("the Texture dialog, cancelled", [](QWidget* modal) {
                auto* dialog = dynamic_cast<app::dialogs::libraries::CTextureDlg*>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->command(platform::ui::ID_CANCEL);
            });
            click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_BUTTON);
            ASSERT_TRUE(modalsAsExpected());
        },
        QStringLiteral("Cancel")));
    // The restored paper is judged by its names and texels and not by its address, since the
    // stroke gets back an equal texture that need not be the same object.
    auto* back = dynamic_cast<TEXTURE*>(op->viewAttenuator());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->viewName()), name);
    EXPECT_EQ(std::string(back->viewSecondName()), library);
    BBOX back_box;
    back->viewPixStore()->viewBBox(&back_box);
    EXPECT_EQ(pixelsOf(back->viewPixStore(), GRAY8, back_box), texels);
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), papered, "paper-cancelled"));
}

// The texture choice with no paper anywhere: Texture on leaves the box
// unchecked and the stroke without an attenuator. Then a paper of one
// library and a paper of another: the pane's first library is closed, as
// it is no longer the session's.
TEST_F(PaintPaneWalkTest, TextureOnWithNoPaperStaysOffAndAnotherLibraryClosesThePanesFirst) {
    PAINT_OP* op = ppwStrokeOf(activePicture());
    ASSERT_NE(op, nullptr);
    ASSERT_NO_FATAL_FAILURE(editPaint(
        [op](CPaintBrushOptionsDlg* pane) {
            // The step has meaning only while neither the pane nor the session has a paper.
            // GTEST_SKIP returns from this lambda alone, so editPaint still presses Cancel.
            if (pane->currentTexture() || theSession->viewCurrentTextureLib()) GTEST_SKIP() << "a paper is to be had";
            click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK);
            EXPECT_FALSE(checked(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK));
            EXPECT_EQ(op->viewAttenuator(), nullptr);
        },
        QStringLiteral("Cancel")));
    // Made only now, because the step above needs a program without papers.
    TEXTURE_LIBRARY* alpha = makeLibrary("Alpha", {{"Rough", 3}});
    TEXTURE_LIBRARY* beta = makeLibrary("Beta", {{"Fine", 5}});
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    // Builds the handler for one Texture dialog. The index is captured by value, as the handler
    // runs after this outer call has returned.
    const auto chooseLibrary = [](int index) {
        return [index](QWidget* modal) {
            auto* dialog = dynamic_cast<app::dialogs::libraries::CTextureDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* combo = dialog->controlAs<QComboBox>(app::dialogs::libraries::CTextureDlg::ID_LIBRARY);
            ASSERT_NE(combo, nullptr);
            ASSERT_GE(combo->count(), 2);
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
            app::controls::CThumbnailStrip& strip = dialog->strip();
            ASSERT_NE(strip.widget(), nullptr);
            // Clicks the middle of the first cell. Each of the two libraries holds a single paper,
            // so this settles which one is chosen.
            QTest::mouseClick(strip.widget(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(1 + strip.cellWidth() / 2, 1 + strip.cellHeight() / 2));
            dialog->command(platform::ui::ID_OK);
        };
    };
    ASSERT_NO_FATAL_FAILURE(editPaint(
        [&](CPaintBrushOptionsDlg* pane) {
            click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK);
            // What counts is that the Texture button is enabled, because clicking a disabled
            // button does nothing and the dialog expected next would not appear.
            if (!enabled(pane, CPaintBrushOptionsDlg::ID_TEXTURE_BUTTON))
                click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_CHECK);
            expectModal("the Texture dialog, Alpha", chooseLibrary(0));
            click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_BUTTON);
            ASSERT_TRUE(modalsAsExpected());
            EXPECT_EQ(pane->textureLibrary(), alpha);
            // The second choice comes from the same open pane, which is what makes it let go of
            // Alpha and take up Beta.
            expectModal("the Texture dialog, Beta", chooseLibrary(1));
            click(pane, CPaintBrushOptionsDlg::ID_TEXTURE_BUTTON);
            ASSERT_TRUE(modalsAsExpected());
            EXPECT_EQ(pane->textureLibrary(), beta);
            EXPECT_EQ(theSession->viewCurrentTextureLib(), beta) << "the dialog's OK made it the session's";
            EXPECT_FALSE(alpha->isOpen()) << "the pane's first library closed";
            ASSERT_NE(pane->currentTexture(), nullptr);
            // Beta holds no paper but "Fine", so the name shows that the texture followed the
            // change of library.
            EXPECT_EQ(std::string(pane->currentTexture()->viewName()), "Fine");
        },
        QStringLiteral("Cancel")));
}

}  // namespace
