// The shade range slider and its bar in a dialog of their own: the bar's
// divisions at 80 and 180 of 255 (80 and 180 pixels on a 255-pixel bar,
// 160 and 360 on a 510-pixel one); its three bands and sunken edge pixel
// by pixel; the thumbs dragged to the ends leave no dark part and at most
// one light pixel; the buddy edits follow a drag and SetValues clamps; the
// bar as shown against golden grabs at three thumb positions.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "app/dialogs/shade_range_slider.h"
#include "platform/ui/dialog.h"
#include "support/golden_image.h"

namespace {

using app::dialogs::CShadeBar;
using app::dialogs::CShadeRangeSlider;
using platform::ui::ControlKind;

// A dialog with the slider placeholder 1116, the bar 1117 and the two
// edits; bar_units wide (1.5 pixels a unit).
platform::ui::DialogTemplate srsTemplate(int bar_units) {
    return {1,
            "Zones",
            bar_units + 40,
            80,
            {
                {1116, ControlKind::Frame, "", {10, 10, bar_units, 9}, 0},
                {1117, ControlKind::Frame, "", {10, 30, bar_units, 8}, 0},
                {1234, ControlKind::Edit, "", {10, 50, 26, 12}, 0},
                {1235, ControlKind::Edit, "", {50, 50, 26, 12}, 0},
            }};
}

class ShadeRangeSliderTest : public ::testing::Test {
protected:
    void open(int bar_units) {
        dialog_ = std::make_unique<platform::ui::Dialog>(srsTemplate(bar_units));
        slider_ = new CShadeRangeSlider(dialog_.get());
        ASSERT_TRUE(slider_->Attach(dialog_.get(), 1116, 1117, 1234, 1235));
        dialog_->showModeless();
        QCoreApplication::processEvents();
    }
    CShadeBar* bar() { return slider_->bar(); }
    QString edit(int id) { return qobject_cast<QLineEdit*>(dialog_->control(id))->text(); }
    QImage grabBar() { return bar()->grab().toImage().convertToFormat(QImage::Format_RGB888); }
    // The thumb of which (1 low, 2 high) pressed and dragged to x (slider
    // coordinates), then released.
    void drag(int which, int x) {
        const QRect track = slider_->trackRect();
        const int from = which == 1 ? track.left() + slider_->lowPosition() - 4 : track.left() + slider_->highPosition() + 4;
        const int y = track.center().y();
        QTest::mousePress(slider_, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
        QTest::mouseMove(slider_, QPoint(x, y));
        QTest::mouseRelease(slider_, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QCoreApplication::processEvents();
    }
    std::unique_ptr<platform::ui::Dialog> dialog_;
    CShadeRangeSlider* slider_ = nullptr;
};

// The bar's own pixels: for each column inside the edge, the band its
// divisions give.
void srsExpectBands(const QImage& shown, int low, int high) {
    const int w = shown.width(), y = shown.height() / 2;
    for (int x = 2; x < w - 2; ++x) {
        const QColor c = shown.pixelColor(x, y);
        const int want = x < low ? 64 : x < high ? 128 : x < w - 1 ? 192 : -1;
        ASSERT_EQ(c.red(), want) << "column " << x << " of " << w << " (divisions " << low << ", " << high << ")";
        ASSERT_EQ(c.green(), want);
        ASSERT_EQ(c.blue(), want);
    }
    // The sunken edge: the shadow on top and left, the light below and right.
    EXPECT_EQ(shown.pixelColor(w / 2, 0), QColor(160, 160, 160));
    EXPECT_EQ(shown.pixelColor(0, y), QColor(160, 160, 160));
    EXPECT_EQ(shown.pixelColor(w / 2, shown.height() - 1), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(w - 1, y), QColor(255, 255, 255));
}

void srsExpectGolden(const QImage& shown, const std::string& name) {
    std::vector<std::uint8_t> actual;
    for (int y = 0; y < shown.height(); ++y) {
        const uchar* row = shown.constScanLine(y);
        actual.insert(actual.end(), row, row + 3 * shown.width());
    }
    const std::string path = std::string(GLIMMORA_TEST_DATA) + "/" + name + ".png";
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> expected = golden::readPng(path, PNG_FORMAT_RGB, &w, &h);
    const GOLDEN_VIEW a = GOLDEN_VIEW::of(actual.data(), shown.width(), shown.height(), 3);
    if (expected.empty()) {
        golden::writeView(golden::outputFolder() / (name + "-actual.png"), a);
        FAIL() << "no golden " << path;
    }
    EXPECT_TRUE(imagesMatch(a, GOLDEN_VIEW::of(expected.data(), w, h, 3), 0, name));
}

}  // namespace

TEST_F(ShadeRangeSliderTest, TheDivisionsStartAtEightyAndOneHundredEightyOfTwoHundredFiftyFive) {
    struct Case {
        int units, width, low, high;
    };
    for (const Case c : {Case{170, 255, 80, 180}, Case{340, 510, 160, 360}}) {
        SCOPED_TRACE(c.width);
        ASSERT_NO_FATAL_FAILURE(open(c.units));
        ASSERT_EQ(bar()->clientWidth(), c.width);
        EXPECT_EQ(bar()->lowPosition(), c.low);
        EXPECT_EQ(bar()->highPosition(), c.high);
        EXPECT_EQ(slider_->GetLow(), 80);
        EXPECT_EQ(slider_->GetHigh(), 180);
        EXPECT_EQ(dialog_->control(1117), bar()) << "the bar holds the static's id";
        srsExpectBands(grabBar(), c.low, c.high);
    }
}

TEST_F(ShadeRangeSliderTest, TheThumbsAtTheEndsAndTheBuddyEdits) {
    ASSERT_NO_FATAL_FAILURE(open(170));
    drag(1, -40);
    EXPECT_EQ(slider_->GetLow(), 0);
    EXPECT_EQ(bar()->lowPosition(), 0) << "no dark part";
    EXPECT_EQ(edit(1234), QStringLiteral("0")) << "the low buddy follows the drag";
    drag(2, slider_->width() + 40);
    EXPECT_EQ(slider_->GetHigh(), 255);
    EXPECT_EQ(bar()->highPosition(), 255);
    EXPECT_EQ(edit(1235), QStringLiteral("255"));
    const QImage ends = grabBar();
    srsExpectBands(ends, 0, 255);
    int light = 0;
    for (int x = 0; x < ends.width(); ++x) light += ends.pixelColor(x, ends.height() / 2) == QColor(192, 192, 192);
    EXPECT_LE(light, 1) << "at most one light pixel";
    // SetValues clamps into 0..255, the low not above the high.
    int low = 300, high = -5;
    slider_->SetValues(&low, &high);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(low, 0);
    low = 40;
    high = 300;
    slider_->SetValues(&low, &high);
    EXPECT_EQ(low, 40);
    EXPECT_EQ(high, 255);
    EXPECT_EQ(bar()->lowPosition(), 40);
}

TEST_F(ShadeRangeSliderTest, GoldenBarsAtThreePositions) {
    ASSERT_NO_FATAL_FAILURE(open(170));
    srsExpectGolden(grabBar(), "shade_bar_80_180");
    int low = 0, high = 255;
    slider_->SetValues(&low, &high);
    srsExpectGolden(grabBar(), "shade_bar_0_255");
    low = 40;
    high = 120;
    slider_->SetValues(&low, &high);
    srsExpectGolden(grabBar(), "shade_bar_40_120");
}
