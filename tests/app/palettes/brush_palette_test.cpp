// The Brushes palette and its sheet over a real brush box (a session's
// brush library): the shape and row combos, the typed opacity and spacing,
// the tool modes, the collapse, and the Fade, Channels and Shape pages, each
// driven through its controls as a person drives them and checked in the
// tool settings the painting tools read; and Effect Brush Options opened on
// an effect dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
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
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/palettes/brush_sheet_pages.h"
#include "app/palettes/effect_brush_palettes.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/effects/framework/stroke_effect_op.h"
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
    QApplication::processEvents();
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

// ----- The Shape page

class BrushShapePageTest : public BrushPaletteTest {
protected:
    void SetUp() override {
        BrushPaletteTest::SetUp();
        if (HasFatalFailure()) return;
        palette_->sheet()->setCurrentWidget(palette_->shapePage());
        QApplication::processEvents();
        page_ = palette_->shapePage();
        ASSERT_TRUE(page_->hasWindow());
    }
    QWidget* field(int id) const { return page_->control(id); }
    QString fieldText(int id) const { return qobject_cast<QLineEdit*>(field(id))->text(); }
    // The preview's pixels of the cyan size text (green and blue well above
    // red).
    static int cyanPixels(const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += qGreen(p) - qRed(p) > 100 && qBlue(p) - qRed(p) > 100;
            }
        return n;
    }
    app::palettes::CShapePage* page_ = nullptr;
};

// Size 200 in the 120-pixel-high preview: the tip shrunk to fit with "200"
// written over it (a golden grab); a roundness change lowers the preview
// size to the preview and keeps writing the number; 0 typed moves the size
// slider to 1.
TEST_F(BrushShapePageTest, ALargeTipIsShrunkIntoThePreviewWithItsSizeWrittenOverIt) {
    using app::palettes::CShapePage;
    controlstest::BoxRecorder boxes(palette_);
    QWidget* preview = page_->control(CShapePage::ID_PREVIEW);
    ASSERT_EQ(preview->contentsRect().height(), 120);
    typeInto(field(CShapePage::ID_SOFTNESS), "0");
    typeInto(field(CShapePage::ID_ROUNDNESS), "100");
    typeInto(field(CShapePage::ID_SIZE), "200");
    EXPECT_EQ(page_->fieldValue(CShapePage::SIZE), 200);
    EXPECT_EQ(page_->previewValue(CShapePage::SIZE), 200);
    EXPECT_TRUE(page_->sizeWritten());
    EXPECT_GT(cyanPixels(page_->previewImage()), 20) << "the size in cyan";
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(preview), "shape_preview_200", 0));

    typeInto(field(CShapePage::ID_ROUNDNESS), "50");
    const int side = std::min(preview->contentsRect().width(), preview->contentsRect().height());
    EXPECT_EQ(page_->previewValue(CShapePage::SIZE), side);
    EXPECT_EQ(page_->fieldValue(CShapePage::SIZE), 200);
    EXPECT_TRUE(page_->sizeWritten());

    typeInto(field(CShapePage::ID_SIZE), "40");
    EXPECT_FALSE(page_->sizeWritten()) << "a tip that fits";
    EXPECT_EQ(cyanPixels(page_->previewImage()), 0);
    typeInto(field(CShapePage::ID_SIZE), "0");
    EXPECT_EQ(page_->slider(CShapePage::SIZE)->GetPos(), 1);
    EXPECT_EQ(page_->fieldValue(CShapePage::SIZE), 1);
    EXPECT_TRUE(boxes.boxes().empty()) << "reported only when the page is left";
}

// A softness drag shows the hard tip until the thumb is released, then the
// soft one.
TEST_F(BrushShapePageTest, ASoftnessDragShowsAHardTipUntilTheRelease) {
    using app::palettes::CShapePage;
    typeInto(field(CShapePage::ID_SIZE), "60");
    typeInto(field(CShapePage::ID_SOFTNESS), "90");
    CValueSlider* slider = page_->slider(CShapePage::SOFTNESS);
    const QRect track = slider->trackRect();
    const QPoint at(track.left() + track.width() * 3 / 4, track.center().y());
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(slider, at + QPoint(4, 0));
    EXPECT_EQ(page_->previewValue(CShapePage::SOFTNESS), 0) << "hard while dragged";
    const int dragged_size = page_->previewValue(CShapePage::SIZE);
    EXPECT_EQ(dragged_size, page_->slider(CShapePage::SIZE)->GetPos()) << "the size slider's";
    const QImage dragged = page_->previewImage();
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at + QPoint(4, 0));
    QApplication::processEvents();
    const int released = slider->GetPos();
    EXPECT_GT(released, 0);
    EXPECT_EQ(page_->previewValue(CShapePage::SOFTNESS), released);
    EXPECT_EQ(page_->fieldValue(CShapePage::SOFTNESS), released);
    EXPECT_EQ(page_->previewValue(CShapePage::SIZE), 60) << "the field's size again";
    EXPECT_NE(page_->previewImage(), dragged) << "the exact, soft tip";
    // Hard: hardly a grey between the tip and the ground; soft: a ramp.
    const auto greys = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 40 && qRed(p) < 215;
            }
        return n;
    };
    EXPECT_LT(greys(dragged) * 4, greys(page_->previewImage())) << greys(dragged) << " " << greys(page_->previewImage());
}

// Apply shows only for the custom shape; with slot 5 it replaces slot 5 of
// the current custom row: in the box, in the library file read again, on
// the slot's radio. Extract loads the editor from the current tip.
TEST_F(BrushShapePageTest, ApplyReplacesTheCurrentCustomSlotInTheLibrary) {
    using app::palettes::CShapePage;
    QWidget* apply = page_->control(CShapePage::ID_APPLY);
    EXPECT_TRUE(apply->isHidden()) << "Round";
    palette_->SetShapeKind(1);
    EXPECT_TRUE(apply->isHidden()) << "Elliptical";
    palette_->SetShapeKind(2);
    EXPECT_FALSE(apply->isHidden()) << "Custom";
    palette_->SelectBrushIndex(5);
    EXPECT_TRUE(page_->controlAs<QAbstractButton>(CShapePage::ID_FIRST_SLOT + 5)->isChecked());
    const int row = theToolSettings().GetCustomRow();
    const QImage face_before =
        page_->controlAs<QAbstractButton>(CShapePage::ID_FIRST_SLOT + 5)->icon().pixmap(22, 22).toImage();
    QAbstractButton* size_button = palette_->sizePicker()->button();
    const QImage picker_before = size_button->icon().pixmap(size_button->iconSize()).toImage();

    typeInto(field(CShapePage::ID_SIZE), "21");
    typeInto(field(CShapePage::ID_SOFTNESS), "30");
    typeInto(field(CShapePage::ID_ROUNDNESS), "60");
    typeInto(field(CShapePage::ID_ANGLE), "45");
    QTest::mouseClick(page_->controlAs<QAbstractButton>(CShapePage::ID_APPLY), Qt::LeftButton);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    const auto tipAt = [](CBrushBox& box, int slot, int row) -> ELLIPSE_BRUSH* {
        const CBrushBox::CELL* cell = box.viewCell(slot, 2, row);
        return cell ? dynamic_cast<ELLIPSE_BRUSH*>(cell->tip) : nullptr;
    };
    const auto expectTip = [](ELLIPSE_BRUSH* tip, const char* where) {
        ASSERT_NE(tip, nullptr) << where;
        float softness = 0, roundness = 0, angle = 0;
        tip->viewSoftness(softness);
        tip->viewRoundness(roundness);
        tip->viewAngle(angle);
        EXPECT_FLOAT_EQ(tip->viewTipSize(), 21.0f) << where;
        EXPECT_FLOAT_EQ(softness, 0.3f) << where;
        EXPECT_FLOAT_EQ(roundness, 0.6f) << where;
        EXPECT_FLOAT_EQ(angle, 45.0f) << where;
    };
    expectTip(tipAt(*box_, 5, row), "the box");
    const QImage face_after =
        page_->controlAs<QAbstractButton>(CShapePage::ID_FIRST_SLOT + 5)->icon().pixmap(22, 22).toImage();
    EXPECT_NE(face_before, face_after) << "the slot shows the new tip";
    EXPECT_NE(size_button->icon().pixmap(size_button->iconSize()).toImage(), picker_before)
        << "the palette's size picker shows it too";
    EXPECT_EQ(palette_->GetBrushIndex(), 5);
    ASSERT_NE(tipAt(*box_, 4, row), nullptr);
    EXPECT_NE(tipAt(*box_, 4, row)->viewTipSize(), 21.0f) << "slot 4 kept";

    // Extract from another slot loads its values.
    palette_->SelectBrushIndex(4);
    QTest::mouseClick(page_->controlAs<QAbstractButton>(CShapePage::ID_EXTRACT), Qt::LeftButton);
    EXPECT_EQ(page_->fieldValue(CShapePage::SIZE), static_cast<int>(tipAt(*box_, 4, row)->viewTipSize()));
    EXPECT_EQ(fieldText(CShapePage::ID_SIZE).toInt(), page_->fieldValue(CShapePage::SIZE));
    EXPECT_EQ(page_->fieldValue(CShapePage::ANGLE), 0);
    // From a tip that is no elliptic one: the editor keeps its values.
    typeInto(field(CShapePage::ID_SIZE), "33");
    typeInto(field(CShapePage::ID_ANGLE), "-20");
    AIR_BRUSH air;
    air.setTipSize(12.0f, 12.0f);
    box_->replaceCurrentBrush(&air, nullptr);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    ASSERT_EQ(dynamic_cast<ELLIPSE_BRUSH*>(box_->viewCurrentBrushPtr()), nullptr);
    QTest::mouseClick(page_->controlAs<QAbstractButton>(CShapePage::ID_EXTRACT), Qt::LeftButton);
    clearError();
    EXPECT_EQ(page_->fieldValue(CShapePage::SIZE), 33);
    EXPECT_EQ(page_->fieldValue(CShapePage::ANGLE), -20);
    EXPECT_EQ(fieldText(CShapePage::ID_SIZE), "33");

    // The library file read again by a new box.
    CBrushPaletteDlg::destroy();
    palette_ = nullptr;
    box_.reset();
    theToolSettings().reset();
    CBrushBox again;
    again.initialize();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    expectTip(tipAt(again, 5, row), "the library read again");
}

// Leaving the page checks the fields: -150 passes, 200 shows the range box
// and 180 is set, the page stays.
TEST_F(BrushShapePageTest, LeavingThePageChecksTheAngle) {
    using app::palettes::CShapePage;
    controlstest::BoxRecorder boxes(palette_);
    typeInto(field(CShapePage::ID_ANGLE), "-150");
    EXPECT_EQ(page_->fieldValue(CShapePage::ANGLE), -150) << "a negative angle typed";
    palette_->sheet()->setCurrentWidget(palette_->fadePage());
    EXPECT_EQ(palette_->sheet()->currentWidget(), palette_->fadePage());
    EXPECT_TRUE(boxes.boxes().empty());
    palette_->sheet()->setCurrentWidget(page_);
    typeInto(field(CShapePage::ID_ANGLE), "200");
    EXPECT_EQ(page_->fieldValue(CShapePage::ANGLE), 180) << "clamped while typing";
    EXPECT_EQ(fieldText(CShapePage::ID_ANGLE), "200");
    palette_->sheet()->setCurrentWidget(palette_->fadePage());
    QApplication::processEvents();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, 4023);
    EXPECT_EQ(fieldText(CShapePage::ID_ANGLE), "180");
    EXPECT_EQ(palette_->sheet()->currentWidget(), page_);
}

// ----- Effect Brush Options opened directly on an effect dialog

class EffectBrushOptionsTest : public BrushPaletteTest {
protected:
    void SetUp() override {
        BrushPaletteTest::SetUp();
        if (HasFatalFailure()) return;
        stroke_.setDefaultBrush(2, 1, 4);
        opener_ = std::make_unique<app::effect_dialogs::CGaussianBlurDlg>(&op_, &main_, false, &stroke_);
        opener_->showModeless();
    }
    void TearDown() override {
        opener_.reset();
        BrushPaletteTest::TearDown();
    }
    static void chooseIn(app::palettes::CEffectBrushOptionsDlg& options, int id, int index) {
        QComboBox* box = options.controlAs<QComboBox>(id);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
    GAUSSIAN_BLUR_OP op_;
    STROKE_EFFECT_OP stroke_;
    QMainWindow main_;
    std::unique_ptr<app::effect_dialogs::CGaussianBlurDlg> opener_;
};

// Tool mode: "Custom" takes row 0 and lists the five custom rows, the
// palette following; "Unknown" snaps to family 0 or row 2 at once; Cancel
// after a spacing move gives the palette its slot, family, row and spacing
// back. Operation mode: "Unknown" stays, Cancel leaves the palette, OK
// without a change is no change.
TEST_F(EffectBrushOptionsTest, ToolModeDrivesThePaletteAndCancelPutsItBack) {
    using app::palettes::CEffectBrushOptionsDlg;
    CToolSettings& settings = theToolSettings();
    palette_->SetSpacing(25);
    {
        CEffectBrushOptionsDlg options(false, opener_.get());
        options.showModeless();
        EXPECT_EQ(options.family(), 0);
        EXPECT_EQ(options.row(), 2);
        chooseIn(options, CEffectBrushOptionsDlg::ID_FAMILY, 2);
        EXPECT_EQ(options.row(), 0);
        QComboBox* rows = options.controlAs<QComboBox>(CEffectBrushOptionsDlg::ID_ROW);
        ASSERT_EQ(rows->count(), 5);
        EXPECT_EQ(rows->itemText(0), "Default #1");
        EXPECT_EQ(rows->itemText(4), "Default #5");
        EXPECT_EQ(settings.GetShapeKind(), 2) << "the palette's shape, live";
        chooseIn(options, CEffectBrushOptionsDlg::ID_FAMILY, 3);
        EXPECT_EQ(options.family(), 0) << "Unknown snaps to Round";
        EXPECT_EQ(options.controlAs<QComboBox>(CEffectBrushOptionsDlg::ID_FAMILY)->currentIndex(), 0);
        chooseIn(options, CEffectBrushOptionsDlg::ID_ROW, 5);
        EXPECT_EQ(options.row(), 2) << "Unknown snaps to Medium";
        EXPECT_EQ(rows->currentIndex(), 2);
        options.picker()->SetCurSel(8);
        options.OnSize();
        EXPECT_EQ(settings.GetBrushIndex(), 8);
        typeInto(options.control(CEffectBrushOptionsDlg::ID_SPACING), "70");
        EXPECT_EQ(settings.GetSpacing(), 70);
        EXPECT_EQ(palette_->GetSpacing(), 70);
        options.command(CEffectBrushOptionsDlg::IDCANCEL);
        EXPECT_FALSE(options.changed());
    }
    EXPECT_EQ(settings.GetSpacing(), 25) << "Cancel: the palette's spacing back";
    EXPECT_EQ(palette_->GetSpacing(), 25);
    EXPECT_EQ(settings.GetBrushIndex(), 4);
    EXPECT_EQ(settings.GetShapeKind(), 0);
    EXPECT_EQ(settings.GetHardness(), 2);

    {
        CEffectBrushOptionsDlg options(true, opener_.get());
        options.showModeless();
        chooseIn(options, CEffectBrushOptionsDlg::ID_FAMILY, 3);
        EXPECT_EQ(options.family(), 3) << "operation mode: Unknown stays";
        EXPECT_TRUE(options.showsOwnBrush()) << "the picker shows the operation's own brush";
        EXPECT_EQ(settings.GetShapeKind(), 0) << "the palette untouched";
        chooseIn(options, CEffectBrushOptionsDlg::ID_ROW, 1);
        EXPECT_EQ(options.family(), 0) << "a row chosen under Unknown: Round";
        EXPECT_FALSE(options.showsOwnBrush());
        typeInto(options.control(CEffectBrushOptionsDlg::ID_SPACING), "60");
        EXPECT_EQ(settings.GetSpacing(), 25);
        options.command(CEffectBrushOptionsDlg::IDCANCEL);
    }
    EXPECT_EQ(settings.GetSpacing(), 25);
    {
        CEffectBrushOptionsDlg options(true, opener_.get());
        options.showModeless();
        options.command(CEffectBrushOptionsDlg::IDOK);
        EXPECT_FALSE(options.changed()) << "OK without a change";
    }
    {
        controlstest::BoxRecorder boxes(palette_);
        CEffectBrushOptionsDlg options(true, opener_.get());
        options.showModeless();
        typeInto(options.control(CEffectBrushOptionsDlg::ID_SPACING), "130");
        options.command(CEffectBrushOptionsDlg::IDOK);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].id, 4023);
        EXPECT_TRUE(options.isVisible()) << "out of range: the dialog stays";
        options.command(CEffectBrushOptionsDlg::IDOK);
        EXPECT_TRUE(options.changed());
        std::int16_t slot = 0, family = 0, row = 0;
        int spacing = 0;
        options.GetSettings(&slot, &family, &row, &spacing);
        EXPECT_EQ(spacing, 100);
    }
}

}  // namespace
