// Window > Densitometer as a person meets it in the running program: the
// walk picture opened through File Open, the box opened with Ctrl+5; the
// pointer moved over the view reads the picture's pixel there in the RGB,
// HSB, CMYK and Gray sections; "Inches" at 300 dpi at picture x = 600 reads
// " 2.000", "Points" whole pixels; the compact form of a box without
// sections is 180 pixels shorter; closed and opened again it keeps its
// place, toggle and sections while the unit follows the program's; a stored
// PositionX beyond the screen opens it at main right - 448.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <string>

#include "app/application/app_settings.h"
#include "app/controls/bitmap_buttons.h"
#include "app/palettes/densitometer_dlg.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/color.h"
#include "platform/profile.h"
#include "support/ui/effect_walk.h"

namespace {

class DensitometerWalkTest : public uitest::EffectWalkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWalk("densitometer_picture.png"));
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
    }
    CDensitometerDlg* toggleBox() {
        pressKey(Qt::Key_5, Qt::ControlModifier);
        return CDensitometerDlg::instance();
    }
    static void clickCheck(CDensitometerDlg* box, int id) {
        auto* check = box->controlAs<QCheckBox>(id);
        ASSERT_NE(check, nullptr);
        ASSERT_TRUE(check->isVisible());
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(4, check->height() / 2));
    }
    static void clickToggle(CDensitometerDlg* box) {
        QAbstractButton* button = box->expandToggle()->button();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        settle();
    }
    static void chooseUnit(CDensitometerDlg* box, int unit) {
        auto* list = box->controlAs<QComboBox>(CDensitometerDlg::ID_UNIT);
        list->setFocus();
        while (list->currentIndex() < unit) QTest::keyClick(list, Qt::Key_Down);
        while (list->currentIndex() > unit) QTest::keyClick(list, Qt::Key_Up);
        ASSERT_EQ(box->unit(), unit);
    }
};

// Every section on, the pointer over the picture at (30, 20): the readouts
// are that pixel's, the In patch shows it.
TEST_F(DensitometerWalkTest, ThePointerOverTheViewReadsThePixelThere) {
    CDensitometerDlg* box = toggleBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle().toStdString(), "Densitometer");
    clickToggle(box);  // the full form, where the check boxes are
    ASSERT_EQ(box->expandToggle()->GetCheck(), 0);
    for (int id : {CDensitometerDlg::ID_RGB, CDensitometerDlg::ID_HSB, CDensitometerDlg::ID_CMYK,
                   CDensitometerDlg::ID_GRAY})
        clickCheck(box, id);
    EXPECT_EQ(box->readout(1176), "0") << "a checked section's placeholder";

    const QPoint at(30, 20);
    QWidget* port = activeView()->viewport();
    QTest::mouseMove(port, activeView()->ScrolledToClient(QPoint(0, 0)) + at);
    settle();
    const std::size_t i = 3 * (static_cast<std::size_t>(at.y()) * uitest::EFFECT_WALK_WIDTH + at.x());
    const int r = fixture_[i], g = fixture_[i + 1], b = fixture_[i + 2];
    EXPECT_EQ(box->pickedColor(), makeColorRef(r, g, b));
    EXPECT_EQ(box->inPatch()->color(), makeColorRef(r, g, b));
    EXPECT_EQ(box->outPatch()->color(), makeColorRef(128, 128, 128));
    EXPECT_EQ(box->readout(CDensitometerDlg::ID_X), " 30");
    EXPECT_EQ(box->readout(CDensitometerDlg::ID_Y), " 20");
    RGB_COLOR colour;
    colour.setRGB(r / 255.0f, g / 255.0f, b / 255.0f);
    int hue = 0;
    float s = 0.0f, v = 0.0f, grey = 0.0f, c = 0.0f, m = 0.0f, y = 0.0f, k = 0.0f;
    colour.getHSV(&hue, &s, &v);
    colour.getGray(&grey);
    colour.getCMYK(&c, &m, &y, &k);
    const auto text = [](int value) { return " " + std::to_string(value); };
    const int channels[3] = {r, g, b};
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(box->readout(1176 + n), text(channels[n]));
        EXPECT_EQ(box->readout(1179 + n), text(channels[n]));
    }
    EXPECT_EQ(box->readout(1182), text(hue));
    EXPECT_EQ(box->readout(1183), text(static_cast<int>(s * 100.0f)));
    EXPECT_EQ(box->readout(1187), text(static_cast<int>(v * 100.0f)));
    EXPECT_EQ(box->readout(1196), text(static_cast<int>(grey * 255.0f)));
    const int inks[4] = {static_cast<int>(c * 100.0f), static_cast<int>(m * 100.0f), static_cast<int>(y * 100.0f),
                         static_cast<int>(k * 100.0f)};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(box->readout(1188 + 2 * n), text(inks[n]));
    EXPECT_EQ(box->readout(CDensitometerDlg::ID_TOTAL_INK), text(inks[0] + inks[1] + inks[2] + inks[3]));
}

// Inches at 300 dpi, picture x = 600: " 2.000"; Points: whole pixels; the
// placeholders follow the unit.
TEST_F(DensitometerWalkTest, PositionsInTheChosenUnit) {
    CDensitometerDlg* box = toggleBox();
    ASSERT_NE(box, nullptr);
    activePicture()->setResolution(300.0f);
    const char* placeholders[6] = {"0", "0.000", "0.00", "0.0", "0", "0.00"};
    for (int unit = 0; unit < 6; ++unit) {
        chooseUnit(box, unit);
        EXPECT_EQ(box->readout(CDensitometerDlg::ID_X), placeholders[unit]) << unit;
    }
    chooseUnit(box, 1);
    box->Update(QPoint(600, 150), QPoint(5, 5), activeView()->GetCanvas(), activeView());
    EXPECT_EQ(box->readout(CDensitometerDlg::ID_X), " 2.000");
    EXPECT_EQ(box->readout(CDensitometerDlg::ID_Y), " 0.500");
    chooseUnit(box, 4);
    box->Update(QPoint(600, 150), QPoint(5, 5), activeView()->GetCanvas(), activeView());
    EXPECT_EQ(box->readout(CDensitometerDlg::ID_X), " 600");
    chooseUnit(box, 3);
    box->Update(QPoint(600, 150), QPoint(5, 5), activeView()->GetCanvas(), activeView());
    EXPECT_EQ(box->readout(CDensitometerDlg::ID_X), " 50.8");
}

// Opened without sections in the compact form: 180 pixels shorter than the
// full form; closed and opened again the place, toggle and sections come
// back and the unit is the program's.
TEST_F(DensitometerWalkTest, ClosedAndOpenedAgainItKeepsItsPlaceAndSections) {
    CDensitometerDlg* box = toggleBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->expandToggle()->GetCheck(), 1) << "compact by default";
    const int compact = box->height();
    clickToggle(box);
    EXPECT_EQ(box->height() - compact, CDensitometerDlg::COMPACT_SHORTER);
    clickCheck(box, CDensitometerDlg::ID_HSB);
    clickCheck(box, CDensitometerDlg::ID_GRAY);
    clickToggle(box);  // compact again, with two sections
    EXPECT_EQ(box->height(), compact + 47 + 15 + 7);
    box->move(box->pos() + QPoint(-37, 21));
    settle();
    const QPoint place = box->frameGeometry().topLeft();
    application()->settings().unit = 2;
    toggleBox();
    EXPECT_EQ(CDensitometerDlg::instance(), nullptr) << "Ctrl+5 closes the shown box";
    box = toggleBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->frameGeometry().topLeft(), place);
    EXPECT_EQ(box->expandToggle()->GetCheck(), 1);
    EXPECT_EQ(box->height(), compact + 47 + 15 + 7);
    EXPECT_TRUE(box->controlAs<QCheckBox>(CDensitometerDlg::ID_HSB)->isChecked());
    EXPECT_TRUE(box->controlAs<QCheckBox>(CDensitometerDlg::ID_GRAY)->isChecked());
    EXPECT_FALSE(box->controlAs<QCheckBox>(CDensitometerDlg::ID_RGB)->isChecked());
    EXPECT_EQ(box->unit(), 2);
    EXPECT_EQ(box->controlAs<QComboBox>(CDensitometerDlg::ID_UNIT)->currentIndex(), 2);
    EXPECT_EQ(application()->profile()->readInt("InfoBox", "Unit", -1), 0) << "the unit the box showed";
}

// A stored PositionX beyond the screen: main right - 448.
TEST_F(DensitometerWalkTest, APositionBeyondTheScreenOpensAtTheDefault) {
    application()->profile()->writeInt("InfoBox", "PositionX", 100000);
    application()->profile()->writeInt("InfoBox", "PositionY", 40);
    CDensitometerDlg* box = toggleBox();
    ASSERT_NE(box, nullptr);
    const QRect main = frame()->frameGeometry();
    EXPECT_EQ(box->frameGeometry().left(), main.right() + 1 - 448);
    EXPECT_EQ(box->frameGeometry().top(), std::min(40, main.bottom() + 1 - 10));
}

}  // namespace
