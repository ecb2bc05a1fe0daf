// Effect Brush Options as a person reaches it in the running program: a
// stroke of the Effect Brush carrying Brighten in a lens, double-clicked in the
// Operation List, opens the Brighten dialog on the stroke; its brush button
// opens Effect Brush Options on the stroke's own brush (operation mode).
// "Custom" there takes row 0 and lists five rows; OK with another tip
// re-applies the stroke with that tip and the spacing: the picture then
// holds the stroke drawn with that tip from the start. OK without a change
// applies nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/lenses/lens_editor.h"
#include "app/palettes/effect_brush_palettes.h"
#include "app/palettes/tools_palette.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "support/bred_drive.h"
#include "support/ui/op_tree_walk.h"

namespace {

using app::palettes::CEffectBrushOptionsDlg;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

constexpr int EBW_EFFECT_BRUSH = 144;

// Supplies the steps of the walk: pick the tool and give it Brighten, draw the stroke, fetch what
// was recorded, and edit it from the Operation List. The same drag is used for each stroke, so two
// pictures can differ only through the brush, and recordedStroke() expects the lens to hold a
// single operation.
class EffectBrushOptionsWalkTest : public uitest::OpTreeWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("effect_brush_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        // The lens reaches from (8, 8) to (112, 72), so the path drawn by stroke(), from (16, 22)
        // to (104, 60), lies inside it.
        ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(8, 8), QPoint(112, 72)));
    }
    // The Effect Brush picked with its key, carrying the session's Brighten.
    void pickTheEffectBrushWithBrighten() {
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        // The shortcut below is sent to the palette itself, so the palette is brought up first.
        if (!tools->isVisible()) ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        QTest::keyClick(tools, Qt::Key_BracketLeft);
        settle();
        // Checked before the effect is handed over, since setEffectOp() would otherwise go to
        // whichever tool was still current.
        ASSERT_EQ(theSession->viewCurrentToolCode(), EBW_EFFECT_BRUSH);
        BRED_OP* tool = theSession->viewCurrentTool();
        ASSERT_NE(tool, nullptr);
        BRED_OP* brighten = theSession->viewToolManager()->viewBrightenOp();
        ASSERT_NE(brighten, nullptr);
        tool->setEffectOp(brighten, FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
    }
    void stroke() {
        dragOnView(activeView(), QPoint(16, 22), QPoint(104, 60), 8);
        ASSERT_TRUE(modalsAsExpected());
    }
    // The stroke recorded in the lens.
    STROKE_EFFECT_OP* recordedStroke() {
        // EXPECT is used here because the ASSERT macros return without a value and do not compile
        // in a function that returns a pointer. Failures give null instead, and the callers assert
        // on that.
        LENS* lens = uitest::effectWalkLens(activePicture());
        EXPECT_NE(lens, nullptr);
        if (!lens) return nullptr;
        const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
        EXPECT_EQ(ops.size(), 1u);
        // With no operation, or more than one, it is unclear which stroke is meant, so the result
        // is null. An operation of another type also gives null, through the cast.
        return ops.size() == 1 ? dynamic_cast<STROKE_EFFECT_OP*>(ops[0]) : nullptr;
    }
    // The stroke's row double-clicked: the Brighten dialog gets brighten.
    void editTheStroke(STROKE_EFFECT_OP* op, std::function<void(app::effect_dialogs::CBrightenDlg*)> brighten) {
        if (!palette()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        PICTURE* picture = activePicture();
        // Opened from the outside in: the layer's row first, then the lens inside it, so that the
        // stroke's row is there to be found.
        ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
        ASSERT_NO_FATAL_FAILURE(open(uitest::effectWalkLens(picture)));
        ASSERT_FALSE(rowOf(op).isEmpty()) << "the stroke's row shown";
        // Must be registered before the double click, which opens the dialog. The callback is
        // copied into the handler, so it does not depend on this function's parameter.
        expectModal("the Brighten dialog", [brighten](QWidget* modal) {
            auto* dialog = dynamic_cast<app::effect_dialogs::CBrightenDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            brighten(dialog);
        });
        app::lenses::CLensEditor::instance().reset();
        // The row's rectangle is read after both rows have been opened, because opening them moves
        // the rows below. The point lies 28 pixels in from the row's left edge, at half its
        // height.
        const QPoint at(rowOf(op).left() + 28, rowOf(op).center().y());
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(modalsAsExpected());
    }
};

// The expected picture is made first, by drawing the stroke with the target brush and undoing it.
// The same stroke is then drawn with another brush and changed to the target brush through the
// dialogs, and the two pictures must agree exactly. A second pass through the dialogs without a
// change must leave the picture alone.
TEST_F(EffectBrushOptionsWalkTest, AnotherBrushChosenReappliesTheStrokeAsThatBrushDrawsIt) {
    CBrushBox* box = theToolSettings().viewBrushBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NO_FATAL_FAILURE(pickTheEffectBrushWithBrighten());
    // The twin: the stroke drawn with the soft elliptical tip of slot 7.
    box->selectBrush(7, 1, 3);
    // The tool keeps them once it is left (the Paint Brush picked) and
    // takes them back when picked again.
    QTest::keyClick(application()->toolsPalette(), Qt::Key_B);
    settle();
    ASSERT_NO_FATAL_FAILURE(pickTheEffectBrushWithBrighten());
    ASSERT_NO_FATAL_FAILURE(stroke());
    const uitest::EffectWalkRgb twin = effectWalkPixels(activePicture());
    // If Brighten had no visible effect, the later comparisons would pass without proving
    // anything.
    ASSERT_NE(twin, fixture_) << "the twin brightened nothing";
    {
        // The block keeps these pointers from being used after the Undo below.
        STROKE_EFFECT_OP* drawn = recordedStroke();
        ASSERT_NE(drawn, nullptr);
        auto* tip = dynamic_cast<BRUSH*>(drawn->viewBrush());
        ASSERT_NE(tip, nullptr);
        std::uint8_t slot = 0, family = 0, row = 0;
        ASSERT_TRUE(box->findBrush(tip, &slot, &family, &row));
        // The three bytes are widened to int so that one assertion compares them together and a
        // failure prints numbers instead of characters.
        ASSERT_EQ((std::vector<int>{slot, family, row}), (std::vector<int>{7, 1, 3})) << "the twin's brush";
    }
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    const uitest::EffectWalkRgb lensed = effectWalkPixels(activePicture());
    ASSERT_NE(lensed, twin) << "the stroke undone";
    // Differs from the twin's 7, 1, 3 in slot, family and row, so a dialog that failed to carry
    // over one of them would be noticed.
    box->selectBrush(4, 0, 2);
    // The tool is left and picked again for the same reason as before: the new brush reaches it
    // when it is picked.
    QTest::keyClick(application()->toolsPalette(), Qt::Key_B);
    settle();
    ASSERT_NO_FATAL_FAILURE(pickTheEffectBrushWithBrighten());
    ASSERT_NO_FATAL_FAILURE(stroke());
    STROKE_EFFECT_OP* op = recordedStroke();
    ASSERT_NE(op, nullptr);
    ASSERT_NE(op->viewEffectOp(), nullptr);
    EXPECT_EQ(op->viewEffectOp()->viewKind(), 6) << "the stroke carries Brighten";
    const uitest::EffectWalkRgb first = effectWalkPixels(activePicture());
    // Shows that the two brushes give different pictures, so the match at the end has to come from
    // applying the stroke again.
    ASSERT_NE(first, twin) << "another brush, another stroke";

    // Set inside the nested handler and checked after everything has closed, so the test cannot
    // pass if the options dialog never opened.
    bool seen_options = false;
    ASSERT_NO_FATAL_FAILURE(editTheStroke(op, [&](app::effect_dialogs::CBrightenDlg* dialog) {
        EXPECT_EQ(dialog->operation(), op) << "opened on the stroke";
        expectModal("Effect Brush Options", [&](QWidget* modal) {
            auto* options = dynamic_cast<CEffectBrushOptionsDlg*>(modal);
            ASSERT_NE(options, nullptr);
            seen_options = true;
            EXPECT_TRUE(options->operationMode()) << "the stroke has a brush of its own";
            EXPECT_EQ((std::vector<int>{options->slot(), options->family(), options->row(), options->spacing()}),
                      (std::vector<int>{4, 0, 2, 25}))
                << "the stroke's brush found in the table";
            auto* families = options->controlAs<QComboBox>(CEffectBrushOptionsDlg::ID_FAMILY);
            // Changing the index in code does not emit activated(), which QComboBox keeps for a
            // choice made by the user. The signal is therefore emitted by hand, here and for the
            // rows.
            families->setCurrentIndex(2);
            Q_EMIT families->activated(2);
            // The stroke's brush was in row 2, so this shows that changing the family resets the
            // row.
            EXPECT_EQ(options->row(), 0);
            auto* rows = options->controlAs<QComboBox>(CEffectBrushOptionsDlg::ID_ROW);
            // Asserted before the item is read, as a shorter list means the wrong family is
            // loaded.
            ASSERT_EQ(rows->count(), 5);
            EXPECT_EQ(rows->itemText(0), QStringLiteral("Default #1"));
            // Then the soft elliptical tip of slot 7.
            families->setCurrentIndex(1);
            Q_EMIT families->activated(1);
            // The row has to be chosen after the family, because a change of family takes the row
            // back to 0.
            rows->setCurrentIndex(3);
            Q_EMIT rows->activated(3);
            options->picker()->SetCurSel(7);
            // The picker's selection is set in code, so its button's signal is emitted by hand to
            // tell the dialog about it.
            Q_EMIT options->picker()->button()->clicked();
            // The spacing was not touched and must still be 25 after the changes of family, row
            // and slot.
            EXPECT_EQ((std::vector<int>{options->slot(), options->family(), options->row(), options->spacing()}),
                      (std::vector<int>{7, 1, 3, 25}));
            QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        });
        QAbstractButton* brush = dialog->controlAs<QAbstractButton>(app::effect_dialogs::CEffectDlg::ID_BRUSH);
        ASSERT_NE(brush, nullptr);
        ASSERT_TRUE(brush->isVisible());
        QTest::mouseClick(brush, Qt::LeftButton, Qt::NoModifier, brush->rect().center());
        // The click returns once the options dialog has closed, so by now its OK must have marked
        // the Brighten dialog as changed.
        EXPECT_TRUE(dialog->isChanged());
        QAbstractButton* ok = uitest::buttonLabelled(dialog, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    }));
    EXPECT_TRUE(seen_options);
    {
        // The pointer from before the edit is still used: the recorded stroke takes the new brush
        // and is not replaced by another operation.
        auto* tip = dynamic_cast<BRUSH*>(op->viewBrush());
        ASSERT_NE(tip, nullptr);
        std::uint8_t slot = 0, family = 0, row = 0;
        ASSERT_TRUE(box->findBrush(tip, &slot, &family, &row));
        EXPECT_EQ((std::vector<int>{slot, family, row}), (std::vector<int>{7, 1, 3})) << "the stroke's brush";
        // The engine keeps the spacing as a fraction, so the dialog's 25 is 0.25 here.
        float spacing = 0;
        tip->viewSpacing(spacing);
        EXPECT_FLOAT_EQ(spacing, 0.25f);
    }
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), twin, "effect-brush-reapplied"));

    // OK without a change applies nothing.
    const uitest::EffectWalkRgb reapplied = effectWalkPixels(activePicture());
    ASSERT_NO_FATAL_FAILURE(editTheStroke(op, [&](app::effect_dialogs::CBrightenDlg* dialog) {
        expectModal("Effect Brush Options, unchanged", [](QWidget* modal) {
            // Confirmed with OK and not Cancel, so the dialog itself has to notice that brush and
            // spacing are the same as before.
            QAbstractButton* ok = uitest::buttonLabelled(modal, {QStringLiteral("OK")});
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        });
        QAbstractButton* brush = dialog->controlAs<QAbstractButton>(app::effect_dialogs::CEffectDlg::ID_BRUSH);
        ASSERT_NE(brush, nullptr);
        QTest::mouseClick(brush, Qt::LeftButton, Qt::NoModifier, brush->rect().center());
        // The other half of the check above, where a new tip made this true.
        EXPECT_FALSE(dialog->isChanged()) << "nothing to apply";
        QAbstractButton* ok = uitest::buttonLabelled(dialog, {QStringLiteral("OK")});
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    }));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), reapplied, "effect-brush-unchanged"));
}

}  // namespace
