// The Brushes palette as a person meets it in the running program: Window >
// Brushes (Ctrl+4) opens it beside the main window, expanded, on its Fade
// page, the menu item checked; a tip, the curve path type, an opacity and a
// spacing chosen on it make the Paint Brush's next curve the very curve
// drawn after the same brush was set on the brush box directly; the tools'
// changes enable what applies to each; the Brushes command hides it, the
// close box hides it and writes its place; Esc goes to the picture view.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/palettes/brush_sheet_pages.h"
#include "app/palettes/effect_brush_palettes.h"
#include "app/palettes/tools_palette.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/session/session.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "platform/profile.h"
#include "support/ui/effect_walk.h"

namespace {

using app::palettes::CBrushPaletteDlg;
using uitest::effectWalkPixels;
using uitest::effectWalkSame;

constexpr int BPW_PAINT_BRUSH = 160;
constexpr int BPW_BUCKET = 136;
constexpr int BPW_NEON = 157;
constexpr int BPW_BRUSHES = 33022;

class BrushPaletteWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("brush_palette_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
    void clickTool(int code) {
        CToolsPaletteDlg* palette = application()->toolsPalette();
        ASSERT_NE(palette, nullptr);
        if (!palette->isVisible()) ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(palette->slotTool(slot) == code && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT) << "no button of tool " << code;
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        ASSERT_EQ(application()->session()->viewToolManager()->viewCurrentCode(), code);
    }
    CBrushPaletteDlg* openPalette() {
        EXPECT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Brushes")}));
        CBrushPaletteDlg* palette = app::palettes::theBrushPalette;
        EXPECT_NE(palette, nullptr);
        return palette;
    }
    bool menuChecked() { return frame()->router().update(BPW_BRUSHES).checked; }
    static void choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        settle();
    }
    static void pick(app::controls::CBitmapPickerButton* picker, int cell) {
        ASSERT_NE(picker->button(), nullptr);
        picker->SetCurSel(cell);
        Q_EMIT picker->button()->clicked();
        settle();
    }
    // A curve laid as the curve path type takes it: a click at each point,
    // a double click at the last.
    void curveOnTheView(std::initializer_list<QPoint> points) {
        QWidget* port = activeView()->viewport();
        const QPoint origin = activeView()->ScrolledToClient(QPoint(0, 0));
        std::vector<QPoint> at(points);
        for (std::size_t i = 0; i < at.size(); ++i) {
            QTest::mouseMove(port, origin + at[i]);
            settle();
            if (i + 1 < at.size()) {
                QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, origin + at[i]);
                settle();
                QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, origin + at[i]);
            } else {
                QTest::mouseDClick(port, Qt::LeftButton, Qt::NoModifier, origin + at[i]);
            }
            settle();
        }
    }
    static void typeInto(QWidget* edit, const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(edit);
        ASSERT_NE(line, nullptr);
        line->setFocus();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
        settle();
    }
};

TEST_F(BrushPaletteWalkTest, ABrushChosenOnThePalettePaintsAsTheSameBrushSetOnTheBrushBox) {
    ASSERT_NO_FATAL_FAILURE(clickTool(BPW_PAINT_BRUSH));
    CBrushBox* box = theToolSettings().viewBrushBox();
    ASSERT_NE(box, nullptr);
    const QPoint from(18, 20), to(100, 58);

    // The twin: the brush set on the box directly.
    box->setTipShape(2);
    box->setSoftnessRow(theToolSettings().GetCustomRow());
    box->selectIndex(9);
    box->setCurrentGC(2);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    theToolSettings().SetOpacity(40);
    theToolSettings().SetSpacing(30);
    curveOnTheView({from, QPoint(60, 70), to});
    ASSERT_TRUE(modalsAsExpected());
    const uitest::EffectWalkRgb twin = effectWalkPixels(activePicture());
    ASSERT_NE(twin, fixture_) << "the twin painted nothing";
    ASSERT_NO_FATAL_FAILURE(undoToTheFixture("brush-palette-twin"));
    // Back to where the program starts.
    box->setTipShape(0);
    box->setSoftnessRow(2);
    box->selectIndex(4);
    box->setCurrentGC(0);
    theToolSettings().SetOpacity(100);
    theToolSettings().SetSpacing(25);

    // An empty profile: beside the main window, expanded, on Fade.
    EXPECT_FALSE(menuChecked());
    CBrushPaletteDlg* palette = openPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_TRUE(menuChecked());
    const QRect main = frame()->frameGeometry();
    EXPECT_EQ(palette->frameGeometry().topLeft(), QPoint(main.right() + 1 - 623, main.top() + 74));
    EXPECT_EQ(palette->collapseButton()->GetCheck(), 0);
    EXPECT_GE(palette->height(), palette->control(CBrushPaletteDlg::ID_SHEET)->geometry().bottom() + 1 + 4)
        << "expanded: the sheet shown";
    EXPECT_EQ(palette->sheet()->currentWidget(), palette->fadePage());

    auto* shapes = palette->controlAs<QComboBox>(CBrushPaletteDlg::ID_SHAPE);
    auto* rows = palette->controlAs<QComboBox>(CBrushPaletteDlg::ID_ROW);
    choose(shapes, 2);
    ASSERT_EQ(rows->count(), 5);
    EXPECT_EQ(rows->itemText(0), QStringLiteral("Default #1"));
    EXPECT_EQ(rows->itemText(4), QStringLiteral("Default #5"));
    EXPECT_EQ(rows->currentIndex(), theToolSettings().GetCustomRow());
    pick(palette->sizePicker(), 9);
    pick(palette->pathPicker(), 2);
    typeInto(palette->control(CBrushPaletteDlg::ID_OPACITY), QStringLiteral("40"));
    typeInto(palette->control(CBrushPaletteDlg::ID_SPACING), QStringLiteral("30"));
    ASSERT_TRUE(modalsAsExpected());
    int gc = -1;
    box->viewCurrentGC(gc);
    EXPECT_EQ(gc, 2);

    curveOnTheView({from, QPoint(60, 70), to});
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(effectWalkSame(effectWalkPixels(activePicture()), twin, "brush-palette-stroke"));
    EXPECT_TRUE(palette->isVisible());

    // A second Brushes command hides it and writes nothing; the close box
    // hides it and writes its place.
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Brushes")}));
    EXPECT_FALSE(palette->isVisible());
    EXPECT_FALSE(menuChecked());
    platform::Profile* profile = application()->profile();
    EXPECT_EQ(profile->readInt("Brush", "PositionX", -7777), -7777);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Brushes")}));
    EXPECT_TRUE(palette->isVisible());
    EXPECT_EQ(app::palettes::theBrushPalette, palette) << "one palette";
    palette->close();
    settle();
    EXPECT_FALSE(palette->isVisible());
    EXPECT_EQ(profile->readInt("Brush", "PositionX", -7777), palette->frameGeometry().left());
    EXPECT_EQ(profile->readInt("Brush", "PositionY", -7777), palette->frameGeometry().top());
    EXPECT_EQ(profile->readInt("Brush", "Expand", -7777), 0);
}

// The tools' changes reach the palette through the tool manager: the neon
// brush leaves the path, Default, opacity and spacing, the bucket only the
// opacity, the Paint Brush everything. Esc with a picture view goes to the
// view and the palette stays open.
TEST_F(BrushPaletteWalkTest, EachToolEnablesWhatAppliesToItAndEscGoesToTheView) {
    CBrushPaletteDlg* palette = openPalette();
    ASSERT_NE(palette, nullptr);
    palette->sheet()->setCurrentWidget(palette->shapePage());
    settle();
    ASSERT_TRUE(palette->shapePage()->hasWindow());
    const int ids[] = {CBrushPaletteDlg::ID_SIZE_PICKER, CBrushPaletteDlg::ID_PATH_PICKER, CBrushPaletteDlg::ID_SHAPE,
                       CBrushPaletteDlg::ID_ROW,         CBrushPaletteDlg::ID_DEFAULT,     CBrushPaletteDlg::ID_OPACITY,
                       CBrushPaletteDlg::ID_SPACING};
    struct Tool {
        int code;
        Qt::Key key;           // its key on the Tools palette
        std::vector<bool> on;  // the ids above, then the Shape and Fade pages
    };
    const Tool tools[] = {
        {BPW_NEON, Qt::Key_N, {false, true, false, false, true, true, true, false}},
        {BPW_BUCKET, Qt::Key_F, {false, false, false, false, false, true, false, false}},
        {BPW_PAINT_BRUSH, Qt::Key_B, {true, true, true, true, true, true, true, true}},
    };
    CToolsPaletteDlg* tools_palette = application()->toolsPalette();
    ASSERT_NE(tools_palette, nullptr);
    if (!tools_palette->isVisible()) ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
    for (const Tool& tool : tools) {
        QTest::keyClick(tools_palette, tool.key);
        settle();
        ASSERT_EQ(theSession->viewCurrentToolCode(), tool.code);
        for (std::size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(palette->control(ids[i])->isEnabled(), tool.on[i]) << tool.code << " " << ids[i];
        EXPECT_EQ(palette->shapePage()->control(app::palettes::CShapePage::ID_SIZE)->isEnabled(), tool.on[7])
            << tool.code;
        EXPECT_EQ(palette->fadePage()->control(app::palettes::CFadePage::ID_ENABLED)->isEnabled(), tool.on[7])
            << tool.code;
    }

    // Esc in the palette: posted to the picture view, the palette open.
    struct EscWatch : QObject {
        int escapes = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) ++escapes;
            return false;
        }
    } watch;
    activeView()->installEventFilter(&watch);
    QWidget* spacing = palette->control(CBrushPaletteDlg::ID_SPACING);
    spacing->setFocus();
    QTest::keyClick(spacing, Qt::Key_Escape);
    settle();
    activeView()->removeEventFilter(&watch);
    EXPECT_EQ(watch.escapes, 1) << "the view got the Esc";
    EXPECT_TRUE(palette->isVisible());
}

// A stored place beyond the desktop falls back to the default; a negative
// one stays; "Expand" 1 opens the palette collapsed below group 1168.
TEST_F(BrushPaletteWalkTest, TheStoredPlaceAndCollapseAreTakenBackUnlessOffTheDesktop) {
    platform::Profile* profile = application()->profile();
    profile->writeInt("Brush", "PositionX", 100000);
    profile->writeInt("Brush", "PositionY", -40);
    profile->writeInt("Brush", "Expand", 1);
    CBrushPaletteDlg* palette = openPalette();
    ASSERT_NE(palette, nullptr);
    const QRect main = frame()->frameGeometry();
    EXPECT_EQ(palette->placementX(), main.right() + 1 - 623);
    EXPECT_EQ(palette->placementY(), -40);
    EXPECT_EQ(palette->height(), palette->control(CBrushPaletteDlg::ID_GROUP)->geometry().bottom() + 1 + 6);
    EXPECT_EQ(palette->collapseButton()->GetCheck(), 1);
}

}  // namespace
