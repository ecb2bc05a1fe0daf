// A recorded line edited again in its option pane as a person does it in
// the running program: a lens drawn, a line drawn in it with the Line tool,
// the picture saved in the native format; the line's row double-clicked in
// the Operation List opens the Line Tool Options pane on the recorded
// operation. Changes then Cancel leave the file byte-identical; OK without
// a change performs nothing; thickness 6, anti-aliasing, a colour picked
// on the swatch and opacity 50, then OK: the picture equals, byte for
// byte, the same four values set on the operation directly and performed
// again through the lens editor; Undo brings back the earlier file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItem>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/color_swatches.h"
#include "app/controls/popup_palette.h"
#include "app/controls/option_pane_holder.h"
#include "app/dialogs/colors_dlg.h"
#include "app/dialogs/toolpanes/line_tool_options_dlg.h"
#include "app/dialogs/toolpanes/medium_chooser.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "app/palettes/tools_palette.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/brushes/line_brush.h"
#include "engine/libraries/media/media.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/line_tool_op.h"
#include "engine/paint/tool_settings.h"
#include "engine/pixels/color/color.h"
#include "platform/profile.h"
#include "platform/ui/dialog_template.h"
#include "support/bred_drive.h"
#include "support/ui/effect_walk.h"

namespace {

using app::dialogs::toolpanes::CLineToolOptionsDlg;
using app::lenses::CLensEditor;
using app::lenses::COpListDlg;
using app::lenses::COpTreeCtrl;
using uitest::effectWalkLens;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

constexpr int LPW_LINE_TOOL = 154;

LINE_TOOL_OP* lpwLineOf(PICTURE* picture) {
    LENS* lens = effectWalkLens(picture);
    if (!lens) return nullptr;
    const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
    return ops.size() == 1 ? dynamic_cast<LINE_TOOL_OP*>(ops[0]) : nullptr;
}

struct LineValues {
    long width = 0;
    bool anti_aliased = false;
    int opacity_percent = 0;
    std::uint32_t rgb = 0;
};

LineValues lpwValuesOf(LINE_TOOL_OP* op) {
    LineValues v;
    if (!op) return v;
    if (auto* brush = dynamic_cast<LINE_BRUSH*>(op->viewBrush())) brush->viewLineWidth(v.width);
    GEOM_COMP* shape = nullptr;
    op->viewShape(&shape);
    v.anti_aliased = shape && shape->isAntiAliased();
    float opacity = 0.0f;
    op->viewOpacity(&opacity);
    v.opacity_percent = static_cast<int>(opacity * 100.0f + 0.5f);
    if (op->viewSource()) v.rgb = op->viewSource()->viewRGBValue();
    return v;
}

class LinePaneWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("line_pane_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
    COpListDlg* palette() { return frame()->opListDlg(); }
    COpTreeCtrl* tree() { return palette()->tree(); }
    QRect rowOf(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        return item ? tree()->visualRect(item->index()) : QRect();
    }
    void open(INT_OBJECT* object) {
        QStandardItem* item = tree()->itemOf(object);
        ASSERT_NE(item, nullptr);
        if (tree()->isExpanded(item->index())) return;
        const QRect row = rowOf(object);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() - tree()->indentation() / 2, row.center().y()));
        settle();
        ASSERT_TRUE(tree()->isExpanded(item->index()));
    }
    void clickOnTheView(QPoint at) {
        QWidget* port = activeView()->viewport();
        const QPoint p = activeView()->ScrolledToClient(QPoint(0, 0)) + at;
        QTest::mouseMove(port, p);
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, p);
        settle();
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, p);
        settle();
    }
    // The Line tool picked on the Tools palette; a click at a, a double
    // click at b.
    void drawLine(QPoint a, QPoint b) {
        CToolsPaletteDlg* tools = application()->toolsPalette();
        ASSERT_NE(tools, nullptr);
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(tools->slotTool(slot) == LPW_LINE_TOOL && tools->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT);
        QTest::mouseClick(tools->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        clickOnTheView(a);
        QTest::mouseMove(activeView()->viewport(), activeView()->ScrolledToClient(QPoint(0, 0)) + b);
        settle();
        QTest::mouseDClick(activeView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           activeView()->ScrolledToClient(QPoint(0, 0)) + b);
        settle();
        ASSERT_TRUE(modalsAsExpected());
    }
    static void typeInto(CLineToolOptionsDlg* pane, int id, const QString& text) {
        auto* edit = pane->controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The four values set in the pane as a person sets them: thickness and
    // opacity typed, the check box clicked until checked, the swatch
    // clicked and green picked in the Colors dialog.
    void setFourValues(CLineToolOptionsDlg* pane) {
        ASSERT_NO_FATAL_FAILURE(typeInto(pane, CLineToolOptionsDlg::ID_THICKNESS, QStringLiteral("6")));
        auto* box = pane->controlAs<QAbstractButton>(CLineToolOptionsDlg::ID_ANTI_ALIASING);
        ASSERT_NE(box, nullptr);
        if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(pane->antiAliasing(), 1);
        ASSERT_NO_FATAL_FAILURE(typeInto(pane, CLineToolOptionsDlg::ID_OPACITY, QStringLiteral("50")));
        expectModal("the Colors dialog of the line's swatch", [](QWidget* modal) {
            auto* colors = dynamic_cast<CColorsDlg*>(modal);
            ASSERT_NE(colors, nullptr);
            RGB_COLOR green;
            green.setRGB(0.0f, 1.0f, 0.0f);
            colors->foregroundResult()->setColor(&green);
            colors->command(platform::ui::ID_OK);
        });
        QTest::mouseClick(pane->swatch(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        EXPECT_EQ(pane->thickness(), 6);
        EXPECT_EQ(pane->opacityPercent(), 50);
    }
    // The palette shown, the rows opened, the line's row double-clicked:
    // the pane that opens gets prepare, then the button labelled.
    void editLine(const std::function<void(CLineToolOptionsDlg*)>& prepare, const QString& button) {
        if (!palette()->isVisible())
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("Ope&ration List")}));
        settle();
        PICTURE* picture = activePicture();
        LINE_TOOL_OP* op = lpwLineOf(picture);
        ASSERT_NE(op, nullptr);
        ASSERT_NO_FATAL_FAILURE(open(picture->viewCurrentOpLayer()));
        ASSERT_NO_FATAL_FAILURE(open(effectWalkLens(picture)));
        BRED_OP* edited = nullptr;
        expectModal("the Line Tool Options pane", [&edited, prepare, button](QWidget* modal) {
            auto* pane = dynamic_cast<CLineToolOptionsDlg*>(modal);
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->windowTitle(), QStringLiteral("Line Tool Options"));
            edited = pane->GetEditedOp();
            prepare(pane);
            QAbstractButton* answer = uitest::buttonLabelled(modal, {button});
            ASSERT_NE(answer, nullptr);
            QTest::mouseClick(answer, Qt::LeftButton, Qt::NoModifier, answer->rect().center());
        });
        CLensEditor::instance().reset();
        // On the row's label, which a short name leaves left of the centre.
        const QPoint at(rowOf(op).left() + 28, rowOf(op).center().y());
        ASSERT_FALSE(rowOf(op).isEmpty()) << "the line's row shown";
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(modalsAsExpected());
        EXPECT_EQ(edited, op) << "the recorded operation itself";
    }
};

}  // namespace

TEST_F(LinePaneWalkTest, ALineInALensEditedInItsPaneEqualsTheSameValuesSetDirectly) {
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
    ASSERT_NO_FATAL_FAILURE(drawLine(QPoint(20, 20), QPoint(100, 60)));
    ASSERT_NE(lpwLineOf(activePicture()), nullptr) << "the line recorded in the lens";
    ASSERT_NO_FATAL_FAILURE(saveReopenAndReplay(work_ / "lined", effectWalkPixels(activePicture()), "lined", 7));
    const uitest::EffectWalkRgb lined = effectWalkPixels(activePicture());
    ASSERT_NE(lined, fixture_);
    const std::string before = pictureFileBytes();
    ASSERT_FALSE(before.empty());
    const LineValues opened = lpwValuesOf(lpwLineOf(activePicture()));
    ASSERT_NE(opened.width, 6);

    // Changes, then Cancel: the file byte-identical.
    ASSERT_NO_FATAL_FAILURE(editLine([this](CLineToolOptionsDlg* pane) { setFourValues(pane); }, QStringLiteral("Cancel")));
    EXPECT_TRUE(pictureFileBytes() == before) << "Cancel leaves the file byte-identical";
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), lined, "line-cancelled"));

    // OK without a change: nothing performed.
    ASSERT_NO_FATAL_FAILURE(editLine(
        [&opened](CLineToolOptionsDlg* pane) {
            EXPECT_EQ(pane->thickness(), opened.width);
            EXPECT_EQ(pane->opacityPercent(), opened.opacity_percent);
        },
        QStringLiteral("OK")));
    EXPECT_TRUE(pictureFileBytes() == before) << "OK without a change performs nothing";

    // The four values, OK.
    ASSERT_NO_FATAL_FAILURE(editLine([this](CLineToolOptionsDlg* pane) { setFourValues(pane); }, QStringLiteral("OK")));
    const uitest::EffectWalkRgb edited = effectWalkPixels(activePicture());
    EXPECT_NE(edited, lined);
    const LineValues now = lpwValuesOf(lpwLineOf(activePicture()));
    EXPECT_EQ(now.width, 6);
    EXPECT_TRUE(now.anti_aliased);
    EXPECT_EQ(now.opacity_percent, 50);
    EXPECT_EQ(now.rgb, 0x00FF00u);
    EXPECT_EQ(effectWalkLens(activePicture())->viewOpList()->viewCount(), 1) << "edited, not recorded again";

    // Undo: the earlier file and pixels.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Edit"), QStringLiteral("&Undo")}));
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), lined, "line-undone"));
    EXPECT_TRUE(pictureFileBytes() == before) << "Undo brings back the earlier file";

    // The twin: the four values set on the operation directly and performed
    // again through the lens editor.
    LINE_TOOL_OP* op = lpwLineOf(activePicture());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(lpwValuesOf(op).width, opened.width);
    GEOM_COMP* shape = nullptr;
    op->viewShape(&shape);
    ASSERT_NE(shape, nullptr);
    shape->setAntiAliased(TRUE);
    dynamic_cast<LINE_BRUSH*>(op->viewBrush())->setLineWidth(6);
    op->setOpacity(0.5f);
    RGB_COLOR green;
    green.setRGB(0.0f, 1.0f, 0.0f);
    op->setSource(&green);
    CLensEditor::instance().ReapplyOperation(op, effectWalkLens(activePicture()));
    ASSERT_FALSE(statusFailed()) << statusMessage();
    settle();
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), edited, "line-twin"));
}

// The pane as a person handles it: the collapse button clicked twice gives
// the height back (215 pixels each way); a column shifted out and in by
// 232 pixels, once however often asked; Enter and Escape typed in the pane
// go to the picture view and end nothing; thickness 0 is refused on OK
// with message 4023 and its bounds, the bound put back into the edit;
// opacity 0.999 opens as 100 and OK leaves it 0.999. A tool-mode pane,
// shown and closed, writes its place under "Option".
TEST_F(LinePaneWalkTest, ThePaneCollapsesShiftsKeepsItsKeysAndRefusesThicknessZero) {
    ASSERT_NO_FATAL_FAILURE(drawLens(QPoint(10, 10), QPoint(110, 70)));
    ASSERT_NO_FATAL_FAILURE(drawLine(QPoint(20, 20), QPoint(100, 60)));
    LINE_TOOL_OP* op = lpwLineOf(activePicture());
    ASSERT_NE(op, nullptr);
    op->setOpacity(0.999f);
    uitest::SeenModal refused;
    ASSERT_NO_FATAL_FAILURE(editLine(
        [this, &refused](CLineToolOptionsDlg* pane) {
            EXPECT_EQ(pane->opacityPercent(), 100) << "0.999 opens as 100";
            const int height = pane->height();
            QWidget* collapse = pane->control(CLineToolOptionsDlg::ID_COLLAPSE);
            ASSERT_NE(collapse, nullptr);
            QTest::mouseClick(collapse, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
            settle();
            EXPECT_EQ(pane->height(), height + CLineToolOptionsDlg::COLLAPSE_PIXELS);
            QTest::mouseClick(collapse, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
            settle();
            EXPECT_EQ(pane->height(), height) << "two clicks restore the height";
            QWidget* label = pane->control(1041);
            ASSERT_NE(label, nullptr);
            const int x = label->x();
            pane->ShiftControl(1041, 0, true);
            EXPECT_EQ(label->x(), x + 232);
            pane->ShiftControl(1041, 0, true);
            EXPECT_EQ(label->x(), x + 232) << "twice moves once";
            pane->ShiftControl(1041, 0, false);
            EXPECT_EQ(label->x(), x);
            auto* edit = pane->controlAs<QLineEdit>(CLineToolOptionsDlg::ID_THICKNESS);
            ASSERT_NE(edit, nullptr);
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Shift, Qt::Key_Alt}) {
                QTest::keyClick(edit, key);
                settle();
                EXPECT_TRUE(pane->isVisible()) << "a pane key ended the pane: " << key;
            }
            ASSERT_NO_FATAL_FAILURE(typeInto(pane, CLineToolOptionsDlg::ID_THICKNESS, QStringLiteral("0")));
            EXPECT_EQ(pane->thickness(), 1) << "clamped silently in the value";
            expectBox({QStringLiteral("OK")}, &refused);
            pane->command(platform::ui::ID_OK);
            settle();
            EXPECT_TRUE(pane->isVisible()) << "OK refused";
            EXPECT_EQ(edit->text(), QStringLiteral("1")) << "the nearer bound";
        },
        QStringLiteral("OK")));
    EXPECT_NE(refused.allText().find("1"), std::string::npos) << refused.allText();
    EXPECT_NE(refused.allText().find("100"), std::string::npos) << refused.allText();
    float opacity = 0.0f;
    lpwLineOf(activePicture())->viewOpacity(&opacity);
    EXPECT_FLOAT_EQ(opacity, 0.999f) << "OK without a change keeps 0.999";

    // A tool-mode pane shown and closed: its place under "Option".
    {
        CLineToolOptionsDlg pane(0, nullptr);
        app::dialogs::toolpanes::PanePlacement place{0, 40, 50};
        pane.CreatePane(nullptr, &place);
        settle();
        EXPECT_TRUE(pane.isVisible());
        EXPECT_TRUE(pane.IsOpen());
        pane.cancel();
        EXPECT_FALSE(pane.isVisible());
        EXPECT_FALSE(pane.IsOpen());
        platform::Profile* profile = application()->profile();
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->readInt("Option", "Expand", -1), 1);
        EXPECT_EQ(profile->readInt("Option", "PositionX", -1), pane.placement().x);
        EXPECT_EQ(profile->readInt("Option", "PositionY", -1), pane.placement().y);
        EXPECT_NE(profile->readInt("Option", "PositionX", -1), -1);
    }
    ASSERT_TRUE(modalsAsExpected());
}

namespace {

// A tool-mode pane that counts what the holder hands it.
class LpwCountingPane : public app::dialogs::toolpanes::CLineToolOptionsDlg {
public:
    LpwCountingPane() : CLineToolOptionsDlg(0, nullptr) {}
    void SetFillColor(COLOR* colour) override {
        ++colours;
        last_rgb = colour ? colour->viewRGBValue() : 0;
    }
    void OnPictureChanged() override { ++pictures; }
    int colours = 0, pictures = 0;
    std::uint32_t last_rgb = 0;
};

}  // namespace

// The option-pane holder with a real tool pane: a colour change reaches its
// SetFillColor, a picture activated its OnPictureChanged, and Window >
// Options closes the shown pane, its place written under "Option".
TEST_F(LinePaneWalkTest, TheHolderHandsItsPaneColoursAndPicturesAndOptionsClosesIt) {
    COptionPaneHolder* holder = theOptionPaneHolder();
    ASSERT_EQ(holder->pane, nullptr);
    auto* pane = new LpwCountingPane;
    app::dialogs::toolpanes::PanePlacement place{0, 30, 30};
    pane->CreatePane(nullptr, &place);
    holder->pane = pane;
    settle();
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    application()->session()->setForegroundColor(&red);
    holder->ColorsChanged();
    EXPECT_EQ(pane->colours, 1);
    EXPECT_EQ(pane->last_rgb, 0x0000FFu);
    const int pictures = pane->pictures;
    const std::filesystem::path second = work_ / "second_picture.png";
    std::filesystem::copy_file(picture_, second);
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(second.string(), QStringLiteral("PNG")));
    settle();
    EXPECT_GT(pane->pictures, pictures) << "the picture activated reaches the pane";
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Options\tCtrl+7")}) ||
                chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Options")}));
    EXPECT_EQ(holder->pane, nullptr) << "the shown pane closed and deleted";
    platform::Profile* profile = application()->profile();
    ASSERT_NE(profile, nullptr);
    EXPECT_NE(profile->readInt("Option", "PositionX", -12345), -12345);
    EXPECT_EQ(profile->readInt("Option", "Expand", -1), 1);
}

// The medium picker's names and the medium chooser over the program's
// default medium library: "Chalk" is index 2, "chalk" none (0); preset 4's
// six user values copied into the working preset; the brush box's opacity
// 0.57 stored as transparency 43; no record before a medium is loaded.
TEST_F(LinePaneWalkTest, TheMediumChooserFollowsTheDefaultMediaAndTheBrushBox) {
    using app::dialogs::toolpanes::CMediumChooser;
    using app::dialogs::toolpanes::MediumRecord;
    EXPECT_EQ(app::dialogs::toolpanes::mediumIndexOfName("Chalk"), 2);
    EXPECT_EQ(app::dialogs::toolpanes::mediumIndexOfName("chalk"), 0);
    {
        QWidget host;
        auto* button = new QPushButton(&host);
        button->resize(24, 24);
        std::vector<app::controls::PaletteEntry> entries;
        for (int i = 0; i < app::dialogs::toolpanes::MEDIUM_COUNT; ++i) {
            QPixmap face(16, 16);
            face.fill(Qt::white);
            entries.push_back({i, face});
        }
        app::controls::CBitmapPickerButton picker;
        ASSERT_TRUE(picker.Attach(button, entries, 5, false, 4));
        app::dialogs::toolpanes::SelectMediumByName(picker, "Chalk");
        EXPECT_EQ(picker.GetCurSel(), 2);
        app::dialogs::toolpanes::SelectMediumByName(picker, "chalk");
        EXPECT_EQ(picker.GetCurSel(), 0);
    }
    CMediumChooser chooser;
    MediumRecord* record = nullptr;
    bool has = true;
    chooser.GetRecord(&record, &has);
    EXPECT_FALSE(has) << "no working preset yet";
    chooser.LoadDefault();
    ASSERT_FALSE(statusFailed());
    ASSERT_NE(chooser.workingPreset(), nullptr) << "the default media's presets";
    ASSERT_NE(chooser.preset(4), nullptr);
    bool ok = false;
    chooser.SelectPreset(4, &ok);
    EXPECT_TRUE(ok);
    for (std::size_t setting : {MEDIUM::BRUSH_INDEX, MEDIUM::SIZE_ROW, MEDIUM::GEOMETRY_INDEX, MEDIUM::SHAPE_ROW,
                                MEDIUM::SPACING, MEDIUM::TRANSPARENCY})
        EXPECT_EQ(chooser.workingPreset()->viewCurrent(setting), chooser.preset(4)->viewCurrent(setting)) << setting;
    chooser.SelectPreset(9, &ok);
    EXPECT_FALSE(ok) << "no ninth preset";
    CBrushBox* box = theToolSettings().viewBrushBox();
    ASSERT_NE(box, nullptr);
    box->setCurrentOpacity(0.57f);
    chooser.SyncFromBrushBox();
    EXPECT_EQ(chooser.workingPreset()->viewCurrent(MEDIUM::TRANSPARENCY), 43);
    chooser.GetRecord(&record, &has);
    ASSERT_TRUE(has);
    EXPECT_EQ(record->user_transparency, 43);
    EXPECT_STREQ(record->medium_name, "Default");
}
