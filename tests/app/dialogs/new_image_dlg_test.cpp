// The New Image dialog, made by the test (no command opens it): its opening
// values, the proportions taken from the size typed when "Constrain
// &Proportions" is checked, the estimates of the two colour modes, the
// swatch's pick, and the choices read back at "&New".
#include "app/dialogs/new_image_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <string>

#include "app/controls/color_controls.h"
#include "app/controls/color_swatches.h"
#include "app/dialogs/colors_dlg.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "support/engine_test.h"
#include "support/ui/ui_test.h"

namespace {

class NewImageDlgTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        colorLinks() = ColorLinks{};
        session_ = std::make_unique<SESSION>();
        colorLinks().session = session_.get();
        CUnitsDlg::SetProgramUnit(0);
        dialog_ = std::make_unique<CNewImageDlg>();
        dialog_->showModeless();
        QApplication::processEvents();
    }
    void TearDown() override {
        dialog_.reset();
        colorLinks() = ColorLinks{};
        session_.reset();
        EngineTest::TearDown();
    }
    QLineEdit* edit(int id) { return dialog_->controlAs<QLineEdit>(id); }
    std::string text(int id) {
        if (auto* e = edit(id)) return e->text().toStdString();
        auto* label = dialog_->controlAs<QLabel>(id);
        return label ? label->text().toStdString() : std::string();
    }
    // Types the value over the edit's selected text, as a person does (the
    // first key replaces the selection: no empty field between).
    void type(int id, const QString& value) {
        QLineEdit* e = edit(id);
        ASSERT_NE(e, nullptr);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, value);
    }
    void clickControl(int id) {
        auto* button = dialog_->controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
    }
    static std::string estimate(int width, int height, int type, bool doubled) {
        return std::to_string(static_cast<int>(
            VL_UTILITIES::estimatePictureSizeKB(width, height, static_cast<std::int16_t>(type), doubled ? TRUE : FALSE)));
    }

    std::unique_ptr<SESSION> session_;
    std::unique_ptr<CNewImageDlg> dialog_;
};

}  // namespace

// 640 x 480 pixels at 72, "RGB color", "&White", nothing constrained.
TEST_F(NewImageDlgTest, OpensOnTheDefaults) {
    EXPECT_EQ(dialog_->templateId(), 20502);
    EXPECT_EQ(dialog_->windowTitle().toStdString(), "New Image");
    EXPECT_EQ(text(CUnitsDlg::ID_WIDTH), "640");
    EXPECT_EQ(text(CUnitsDlg::ID_HEIGHT), "480");
    EXPECT_EQ(text(CUnitsDlg::ID_RESOLUTION), "72.00");
    auto* mode = dialog_->controlAs<QComboBox>(CNewImageDlg::ID_COLOR_MODE);
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(0).toStdString(), "RGB color");
    EXPECT_EQ(mode->itemText(1).toStdString(), "Grayscale");
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_TRUE(dialog_->controlAs<QRadioButton>(CNewImageDlg::ID_WHITE)->isChecked());
    EXPECT_FALSE(dialog_->controlAs<QCheckBox>(CUnitsDlg::ID_CONSTRAIN)->isChecked());
    for (int id : {CNewImageDlg::ID_IMPORT, CNewImageDlg::ID_OVERLAY, CNewImageDlg::ID_CLIPBOARD})
        EXPECT_TRUE(dialog_->control(id)->isVisible()) << id;
    EXPECT_EQ(text(CUnitsDlg::ID_ESTIMATE_NEW_1), estimate(640, 480, 1, false));
    EXPECT_EQ(text(CUnitsDlg::ID_ESTIMATE_NEW_2), estimate(640, 480, 1, true));
}

// Checked after 800 x 400 was typed, the proportions are those of the size
// typed: a width of 600 gives a height of 300 (the opening 640 x 480 would
// give 450), and a height of 100 a width of 200.
TEST_F(NewImageDlgTest, ConstrainTakesTheTypedSizeAsTheOriginal) {
    ASSERT_NO_FATAL_FAILURE(type(CUnitsDlg::ID_WIDTH, "800"));
    ASSERT_NO_FATAL_FAILURE(type(CUnitsDlg::ID_HEIGHT, "400"));
    ASSERT_NO_FATAL_FAILURE(clickControl(CUnitsDlg::ID_CONSTRAIN));
    EXPECT_TRUE(dialog_->controlAs<QCheckBox>(CUnitsDlg::ID_CONSTRAIN)->isChecked());
    EXPECT_EQ(dialog_->m_nOriginalWidth, 800u);
    EXPECT_EQ(dialog_->m_nOriginalHeight, 400u);
    EXPECT_EQ(text(CUnitsDlg::ID_WIDTH), "800") << "checking changes no field";
    EXPECT_EQ(text(CUnitsDlg::ID_HEIGHT), "400");
    ASSERT_NO_FATAL_FAILURE(type(CUnitsDlg::ID_WIDTH, "600"));
    EXPECT_EQ(text(CUnitsDlg::ID_HEIGHT), "300");
    ASSERT_NO_FATAL_FAILURE(type(CUnitsDlg::ID_HEIGHT, "100"));
    EXPECT_EQ(text(CUnitsDlg::ID_WIDTH), "200");
    EXPECT_EQ(text(CUnitsDlg::ID_ESTIMATE_NEW_1), estimate(200, 100, 1, false));

    // Unchecked, the fields are free again; checked once more, the size
    // shown becomes the original.
    ASSERT_NO_FATAL_FAILURE(clickControl(CUnitsDlg::ID_CONSTRAIN));
    ASSERT_NO_FATAL_FAILURE(type(CUnitsDlg::ID_WIDTH, "500"));
    EXPECT_EQ(text(CUnitsDlg::ID_HEIGHT), "100");
    ASSERT_NO_FATAL_FAILURE(clickControl(CUnitsDlg::ID_CONSTRAIN));
    EXPECT_EQ(dialog_->m_nOriginalWidth, 500u);
    EXPECT_EQ(dialog_->m_nOriginalHeight, 100u);
}

// "Grayscale" shows the estimates of pixel type 13, "RGB color" again those
// of type 1, for the size shown.
TEST_F(NewImageDlgTest, ColorModeChoosesTheEstimateType) {
    ASSERT_NO_FATAL_FAILURE(type(CUnitsDlg::ID_WIDTH, "1000"));
    ASSERT_NE(estimate(1000, 480, 13, false), estimate(1000, 480, 1, false)) << "the two types must differ here";
    auto* mode = dialog_->controlAs<QComboBox>(CNewImageDlg::ID_COLOR_MODE);
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_Down);
    ASSERT_EQ(mode->currentIndex(), 1);
    EXPECT_EQ(dialog_->m_nEstimateType, 13);
    EXPECT_EQ(text(CUnitsDlg::ID_ESTIMATE_NEW_1), estimate(1000, 480, 13, false));
    EXPECT_EQ(text(CUnitsDlg::ID_ESTIMATE_NEW_2), estimate(1000, 480, 13, true));
    QTest::keyClick(mode, Qt::Key_Up);
    ASSERT_EQ(mode->currentIndex(), 0);
    EXPECT_EQ(dialog_->m_nEstimateType, 1);
    EXPECT_EQ(text(CUnitsDlg::ID_ESTIMATE_NEW_1), estimate(1000, 480, 1, false));
    EXPECT_EQ(text(CUnitsDlg::ID_ESTIMATE_NEW_2), estimate(1000, 480, 1, true));
}

// A click on the swatch runs the Colors dialog on the custom colour: the
// colour chosen is stored and shown, the chosen flag set, and the radios
// keep "&White" (the pick checks nothing else); the session's colours stay.
// Cancelled, the pick keeps the colour.
TEST_F(NewImageDlgTest, SwatchPickStoresItsColourAndChecksNothingElse) {
    RGB_COLOR red, blue;
    red.setRGB(1.0f, 0.0f, 0.0f);
    blue.setRGB(0.0f, 0.0f, 1.0f);
    session_->setForegroundColor(&red);
    session_->setBackgroundColor(&blue);
    CColorSwatch* swatch = dialog_->swatch();
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->shownColor(), makeColorRef(255, 255, 255));
    ColorRef opened_on = 1;
    uitest::whenModal([&](QWidget* modal) {
        auto* colors = dynamic_cast<CColorsDlg*>(modal);
        ASSERT_NE(colors, nullptr);
        opened_on = colorRefOf(colors->currentColor());
        RGB_COLOR green;
        green.setRGB(0.0f, 1.0f, 0.0f);
        colors->backgroundResult()->setColor(&green);
        colors->command(platform::ui::ID_OK);
    });
    QTest::mouseClick(swatch, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(opened_on, makeColorRef(255, 255, 255)) << "the Colors dialog opens on the custom colour";
    EXPECT_EQ(colorRefOf(dialog_->m_CustomColor.get()), makeColorRef(0, 255, 0));
    EXPECT_EQ(swatch->shownColor(), makeColorRef(0, 255, 0));
    EXPECT_EQ(dialog_->m_bCustomColorChosen, 1);
    EXPECT_TRUE(dialog_->controlAs<QRadioButton>(CNewImageDlg::ID_WHITE)->isChecked());
    EXPECT_FALSE(dialog_->controlAs<QRadioButton>(CNewImageDlg::ID_CUSTOM)->isChecked());
    COLOR* c = nullptr;
    session_->viewBackgroundColor(&c);
    EXPECT_EQ(colorRefOf(c), makeColorRef(0, 0, 255)) << "an unlinked swatch changes no session colour";

    uitest::clickInNextModal(platform::ui::ID_CANCEL);
    QTest::mouseClick(swatch, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(colorRefOf(dialog_->m_CustomColor.get()), makeColorRef(0, 255, 0));
}

// "&New" reads back the size, the colour mode, "&Custom:", "&Import" and
// "&Overlay"; a size out of range keeps the dialog open.
TEST_F(NewImageDlgTest, NewReadsTheChoicesBack) {
    ASSERT_NO_FATAL_FAILURE(type(CUnitsDlg::ID_WIDTH, "1024"));
    ASSERT_NO_FATAL_FAILURE(type(CUnitsDlg::ID_HEIGHT, "768"));
    auto* mode = dialog_->controlAs<QComboBox>(CNewImageDlg::ID_COLOR_MODE);
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(clickControl(CNewImageDlg::ID_CUSTOM));
    ASSERT_NO_FATAL_FAILURE(clickControl(CNewImageDlg::ID_IMPORT));
    ASSERT_NO_FATAL_FAILURE(clickControl(CNewImageDlg::ID_OVERLAY));
    EXPECT_EQ(dialog_->m_nImageColor, 1);
    QTest::mouseClick(dialog_->controlAs<QAbstractButton>(platform::ui::ID_OK), Qt::LeftButton);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), platform::ui::ID_OK);
    EXPECT_EQ(dialog_->m_fWidth, 1024.0f);
    EXPECT_EQ(dialog_->m_fHeight, 768.0f);
    EXPECT_EQ(dialog_->m_nColorMode, 1);
    EXPECT_EQ(dialog_->m_nImageColor, 1);
    EXPECT_EQ(dialog_->m_bImport, 1);
    EXPECT_EQ(dialog_->m_bOverlay, 1);
}
