// The Brushes palette and its sheet over a real brush box (a session's
// brush library): the shape and row combos, the typed opacity and spacing,
// the tool modes, the collapse, and the Fade, Channels and Shape pages, each
// driven through its controls as a person drives them and checked in the
// tool settings the painting tools read.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/controls_fixture.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/option_pane_holder.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/palettes/brush_sheet_pages.h"
#include "app/palettes/effect_brush_palettes.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "support/session_test.h"
#include "support/ui/ui_test.h"

namespace {

using app::palettes::CBrushPaletteDlg;
using app::palettes::CChannelsPage;
using app::palettes::CFadePage;

class BrushPaletteTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->data_dir = parent_.path() + "/data/";
        theToolSettings().reset();
        box_ = std::make_unique<CBrushBox>();
        box_->initialize();
        ASSERT_NO_FAILURE();
        palette_ = new CBrushPaletteDlg;
        ASSERT_EQ(app::palettes::theBrushPalette, palette_);
        ASSERT_TRUE(palette_->ShowPalette(nullptr));
        ASSERT_TRUE(palette_->hasWindow());
    }
    void TearDown() override {
        CBrushPaletteDlg::destroy();
        EXPECT_EQ(app::palettes::theBrushPalette, nullptr);
        box_.reset();
        theToolSettings().reset();
        SessionScratchTest::TearDown();
    }
    QComboBox* combo(int id) const { return palette_->controlAs<QComboBox>(id); }
    // A choice in a combo as the user makes it.
    void choose(int id, int index) const {
        QComboBox* box = combo(id);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
    static void typeInto(QWidget* edit, const QString& text) {
        auto* line = qobject_cast<QLineEdit*>(edit);
        ASSERT_NE(line, nullptr);
        line->setFocus();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        if (!text.isEmpty()) QTest::keyClicks(line, text);
    }
    // A click on a radio or check box's mark.
    static void clickBox(QAbstractButton* box) {
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    }
    QString text(int id) const { return qobject_cast<QLineEdit*>(palette_->control(id))->text(); }
    bool enabled(int id) const { return palette_->control(id)->isEnabled(); }
    std::vector<QString> items(int id) const {
        std::vector<QString> out;
        for (int i = 0; i < combo(id)->count(); ++i) out.push_back(combo(id)->itemText(i));
        return out;
    }

    std::unique_ptr<CBrushBox> box_;
    CBrushPaletteDlg* palette_ = nullptr;
};

// Opening shows the settings, the Fade page first; "Custom" lists the five
// custom rows and selects the stored one, the tips of that row in the size
// picker; back to "Round" the hardness rows. The greyed "Unknown" changes
// nothing and the combo returns to the stored shape.
TEST_F(BrushPaletteTest, TheShapeAndRowCombosFollowTheSettingsAndTheGreyedUnknownChangesNothing) {
    CToolSettings& settings = theToolSettings();
    EXPECT_EQ(palette_->sheet()->currentWidget(), palette_->fadePage());
    EXPECT_TRUE(palette_->fadePage()->hasWindow());
    ASSERT_NE(palette_->sizePicker()->button(), nullptr);
    ASSERT_NE(palette_->pathPicker()->button(), nullptr);
    EXPECT_EQ(palette_->sizePicker()->count(), 12);
    EXPECT_EQ(palette_->pathPicker()->count(), 4);
    EXPECT_FALSE(palette_->channelsPage()->hasWindow()) << "made when first shown";
    EXPECT_EQ(combo(CBrushPaletteDlg::ID_SHAPE)->currentIndex(), 0);
    EXPECT_EQ(items(CBrushPaletteDlg::ID_ROW), (std::vector<QString>{"Very Hard", "Hard", "Medium", "Soft", "Very Soft"}));
    EXPECT_EQ(combo(CBrushPaletteDlg::ID_ROW)->currentIndex(), 2);
    EXPECT_EQ(text(CBrushPaletteDlg::ID_OPACITY), "100");
    EXPECT_EQ(text(CBrushPaletteDlg::ID_SPACING), QString::number(settings.GetSpacing()));

    ASSERT_EQ(settings.SetCustomRow(3), 1);
    choose(CBrushPaletteDlg::ID_SHAPE, 2);
    EXPECT_EQ(settings.GetShapeKind(), 2);
    EXPECT_EQ(items(CBrushPaletteDlg::ID_ROW),
              (std::vector<QString>{"Default #1", "Default #2", "Default #3", "Default #4", "Default #5"}));
    EXPECT_EQ(combo(CBrushPaletteDlg::ID_ROW)->currentIndex(), 3) << "the stored custom row";
    std::uint8_t index = 0, shape = 0, row = 0;
    box_->viewCurrentBrush(&index, &shape, &row);
    EXPECT_EQ(shape, 2);
    EXPECT_EQ(row, 3);
    choose(CBrushPaletteDlg::ID_ROW, 1);
    EXPECT_EQ(settings.GetCustomRow(), 1);
    EXPECT_EQ(settings.GetHardness(), 2) << "the hardness row kept";
    choose(CBrushPaletteDlg::ID_SHAPE, 0);
    EXPECT_EQ(combo(CBrushPaletteDlg::ID_ROW)->count(), 5);
    EXPECT_EQ(combo(CBrushPaletteDlg::ID_ROW)->itemText(0), "Very Hard");
    EXPECT_EQ(combo(CBrushPaletteDlg::ID_ROW)->currentIndex(), 2);

    choose(CBrushPaletteDlg::ID_SHAPE, 1);
    choose(CBrushPaletteDlg::ID_SHAPE, 3);
    EXPECT_EQ(settings.GetShapeKind(), 1) << "Unknown is refused";
    EXPECT_EQ(combo(CBrushPaletteDlg::ID_SHAPE)->currentIndex(), 1) << "the combo returns";
    EXPECT_EQ(palette_->GetShapeKind(), 1);

    // A size picked: the settings and the box's current tip.
    palette_->SelectBrushIndex(7);
    EXPECT_EQ(settings.GetBrushIndex(), 7);
    EXPECT_EQ(palette_->GetBrushIndex(), 7);
    box_->viewCurrentBrush(&index, &shape, &row);
    EXPECT_EQ(index, 7);
    palette_->SelectBrushIndex(12);
    EXPECT_EQ(settings.GetBrushIndex(), 7) << "outside the picker: the slot kept";
}

// Opacity typed: 0 stores 1, empty 1, 250 stores 100 with the text kept
// until Enter, which shows the range box and writes 100; the palette stays.
// SetOpacity(0) from another window shows 0 and the settings keep theirs.
TEST_F(BrushPaletteTest, TypedOpacityAndSpacingAreHeldToTheirRanges) {
    CToolSettings& settings = theToolSettings();
    controlstest::BoxRecorder boxes(palette_);
    QWidget* opacity = palette_->control(CBrushPaletteDlg::ID_OPACITY);
    struct Typed {
        const char* text;
        int stored;
    };
    for (const Typed& typed : {Typed{"40", 40}, Typed{"0", 1}, Typed{"", 1}, Typed{"250", 100}}) {
        typeInto(opacity, QString::fromLatin1(typed.text));
        EXPECT_EQ(settings.GetOpacity(), typed.stored) << typed.text;
        EXPECT_EQ(palette_->GetOpacity(), typed.stored) << typed.text;
        EXPECT_EQ(text(CBrushPaletteDlg::ID_OPACITY), QString::fromLatin1(typed.text)) << "the text as typed";
    }
    EXPECT_TRUE(boxes.boxes().empty());
    palette_->command(platform::ui::ID_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, 4023);
    EXPECT_EQ(text(CBrushPaletteDlg::ID_OPACITY), "100");
    EXPECT_TRUE(palette_->isVisible()) << "out of range: the palette stays";

    typeInto(palette_->control(CBrushPaletteDlg::ID_SPACING), "0");
    EXPECT_EQ(settings.GetSpacing(), 0) << "spacing 0 is a spacing";
    typeInto(palette_->control(CBrushPaletteDlg::ID_SPACING), "130");
    EXPECT_EQ(settings.GetSpacing(), 100);
    typeInto(palette_->control(CBrushPaletteDlg::ID_SPACING), "30");
    EXPECT_EQ(settings.GetSpacing(), 30);

    palette_->SetOpacity(0);
    EXPECT_EQ(text(CBrushPaletteDlg::ID_OPACITY), "0");
    EXPECT_EQ(settings.GetOpacity(), 100) << "the settings refuse 0";
    EXPECT_EQ(palette_->GetOpacity(), 1);
    palette_->SetOpacity(140);
    EXPECT_EQ(text(CBrushPaletteDlg::ID_OPACITY), "100");
    palette_->SetOpacity(55);
    EXPECT_EQ(settings.GetOpacity(), 55);

    // Refresh shows what the settings hold.
    settings.SetOpacity(70);
    settings.SetSpacing(12);
    palette_->Refresh();
    EXPECT_EQ(text(CBrushPaletteDlg::ID_OPACITY), "70");
    EXPECT_EQ(text(CBrushPaletteDlg::ID_SPACING), "12");
    EXPECT_EQ(palette_->GetSpacing(), 12);

    palette_->command(platform::ui::ID_OK);
    EXPECT_FALSE(palette_->isVisible()) << "Enter with both in range hides it";
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

// The tool modes, through the option-pane holder as the tool manager asks
// it: what each mode leaves enabled, the Shape and Fade pages with it.
TEST_F(BrushPaletteTest, EachToolModeEnablesItsControls) {
    COptionPaneHolder* holder = theOptionPaneHolder();
    ASSERT_TRUE(holder->hasBrushSheet());
    palette_->sheet()->setCurrentWidget(palette_->shapePage());
    ASSERT_TRUE(palette_->shapePage()->hasWindow());
    palette_->sheet()->setCurrentWidget(palette_->fadePage());
    const int ids[] = {CBrushPaletteDlg::ID_SIZE_PICKER, CBrushPaletteDlg::ID_PATH_PICKER, CBrushPaletteDlg::ID_SHAPE,
                       CBrushPaletteDlg::ID_ROW,         CBrushPaletteDlg::ID_DEFAULT,     CBrushPaletteDlg::ID_OPACITY,
                       CBrushPaletteDlg::ID_SPACING};
    struct Mode {
        int mode;
        std::vector<bool> on;  // the ids above, then the pages
    };
    const Mode modes[] = {
        {0, {true, true, true, true, true, true, true, true}},
        {1, {false, false, false, false, false, false, false, false}},
        {2, {true, true, true, true, true, false, true, true}},
        {3, {false, false, false, false, false, true, false, false}},
        {4, {false, true, false, false, true, true, true, false}},
    };
    for (const Mode& m : modes) {
        holder->setBrushSheetState(static_cast<std::int16_t>(m.mode));
        for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(enabled(ids[i]), m.on[i]) << m.mode << " " << ids[i];
        EXPECT_EQ(palette_->control(CBrushPaletteDlg::ID_OPACITY_SLIDER)->isEnabled(), m.on[5]) << m.mode;
        EXPECT_EQ(palette_->fadePage()->control(CFadePage::ID_ENABLED)->isEnabled(), m.on[7]) << m.mode;
        EXPECT_EQ(palette_->shapePage()->control(app::palettes::CShapePage::ID_SIZE)->isEnabled(), m.on[7]) << m.mode;
    }
    holder->setBrushSheetState(9);
    EXPECT_FALSE(enabled(CBrushPaletteDlg::ID_SIZE_PICKER)) << "another mode changes nothing";
    EXPECT_TRUE(enabled(CBrushPaletteDlg::ID_OPACITY));
    theToolSettings().SetOpacity(33);
    holder->refreshBrushSheet();
    EXPECT_EQ(text(CBrushPaletteDlg::ID_OPACITY), "33");
}

// The collapse toggle: the palette's bottom 6 pixels below group 1168, then
// 4 below placeholder 1165 again.
TEST_F(BrushPaletteTest, TheCollapseToggleShowsOnlyTheTopGroup) {
    const int bottom_of_group = palette_->control(CBrushPaletteDlg::ID_GROUP)->geometry().bottom() + 1;
    const int bottom_of_sheet = palette_->control(CBrushPaletteDlg::ID_SHEET)->geometry().bottom() + 1;
    auto* toggle = palette_->collapseButton();
    ASSERT_NE(toggle, nullptr);
    const int width = palette_->width();
    QTest::mouseClick(toggle->button(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(toggle->GetCheck(), 1);
    EXPECT_EQ(palette_->height(), bottom_of_group + 6);
    QTest::mouseClick(toggle->button(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(palette_->height(), bottom_of_sheet + 4);
    EXPECT_EQ(palette_->width(), width);
}

// The Channels and Fade pages as one table of steps: each a click (or a
// typed rate, or a turn of the sheet) and the channel or fade stored after
// it.
TEST_F(BrushPaletteTest, TheChannelsAndFadePagesStoreWhatTheyShow) {
    CToolSettings& settings = theToolSettings();
    controlstest::BoxRecorder boxes(palette_);
    palette_->sheet()->setCurrentWidget(palette_->channelsPage());
    CChannelsPage* channels = palette_->channelsPage();
    ASSERT_TRUE(channels->hasWindow());
    auto radio = [channels](int id) { return channels->controlAs<QAbstractButton>(id); };
    EXPECT_TRUE(radio(CChannelsPage::ID_ALL)->isChecked());
    for (int id : CChannelsPage::RADIO_IDS) EXPECT_FALSE(radio(id)->isEnabled()) << id;
    for (int id : {318, 319, 320, 321}) EXPECT_TRUE(radio(id)->isHidden()) << id;

    struct Step {
        int id;
        int channel;
        bool radios_enabled;
        int checked;  // the channel radio checked after (0: none)
    };
    const Step steps[] = {
        {CChannelsPage::ID_SINGLE, 3, true, 312},  // none checked: Red shown and stored
        {1006, 10, true, 1006},
        {CChannelsPage::ID_ALL, 1, false, 1006},   // the check stays
        {CChannelsPage::ID_SINGLE, 10, true, 1006},
        {314, 5, true, 314},
    };
    for (const Step& step : steps) {
        clickBox(radio(step.id));
        EXPECT_EQ(settings.GetChannel(), step.channel) << step.id;
        EXPECT_EQ(radio(312)->isEnabled(), step.radios_enabled) << step.id;
        EXPECT_TRUE(radio(step.checked)->isChecked()) << step.id;
        EXPECT_TRUE(radio(318)->isHidden()) << "CMYK stays hidden";
    }

    palette_->sheet()->setCurrentWidget(palette_->fadePage());
    CFadePage* fade = palette_->fadePage();
    QWidget* rate = fade->control(CFadePage::ID_RATE);
    auto* enabled_box = fade->controlAs<QAbstractButton>(CFadePage::ID_ENABLED);
    ASSERT_NE(fade->spin(), nullptr);
    EXPECT_FALSE(enabled_box->isChecked());
    EXPECT_FALSE(rate->isEnabled());
    EXPECT_TRUE(fade->spin()->isHidden());
    clickBox(enabled_box);
    EXPECT_EQ(settings.GetFade(), 30);
    EXPECT_TRUE(rate->isEnabled());
    EXPECT_FALSE(fade->spin()->isHidden());
    typeInto(rate, "0");
    EXPECT_EQ(settings.GetFade(), 1);
    typeInto(rate, "64");
    EXPECT_EQ(settings.GetFade(), 64);
    // Disabled for a tool while on: only the check box.
    fade->EnableForTool(false);
    EXPECT_FALSE(enabled_box->isEnabled());
    EXPECT_TRUE(rate->isEnabled());
    EXPECT_FALSE(fade->spin()->isHidden());
    fade->EnableForTool(true);
    clickBox(enabled_box);
    EXPECT_EQ(settings.GetFade(), 0);
    EXPECT_FALSE(rate->isEnabled());
    EXPECT_TRUE(fade->spin()->isHidden());

    // 150 typed, then another tab: the range box, 100 written, the page stays.
    clickBox(enabled_box);
    typeInto(rate, "150");
    EXPECT_EQ(settings.GetFade(), 100) << "clamped while typing";
    palette_->sheet()->setCurrentWidget(palette_->channelsPage());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, 4023);
    EXPECT_EQ(qobject_cast<QLineEdit*>(rate)->text(), "100");
    EXPECT_EQ(palette_->sheet()->currentWidget(), fade) << "the page stays";
    palette_->sheet()->setCurrentWidget(palette_->channelsPage());
    EXPECT_EQ(palette_->sheet()->currentWidget(), palette_->channelsPage());
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

// The close box hides the palette and writes nothing without a program;
// Esc without a picture view leaves it open.
TEST_F(BrushPaletteTest, EscNeverClosesThePalette) {
    QWidget* edit = palette_->control(CBrushPaletteDlg::ID_SPACING);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(palette_, Qt::Key_Escape);
    EXPECT_TRUE(palette_->isVisible());
    palette_->close();
    EXPECT_FALSE(palette_->isVisible());
    EXPECT_TRUE(palette_->hasWindow()) << "hidden, not destroyed";
    ASSERT_TRUE(palette_->ShowPalette(nullptr));
    EXPECT_TRUE(palette_->isVisible());
}

}  // namespace
