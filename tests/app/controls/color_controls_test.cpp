// The colour picker controls: the field's pixels per model against a plain
// reference, the marker's AND and OR combination, the chip's hand-on, and
// the option-pane holder carrying the colours to the colour spread.
#include "app/controls/color_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <QTimer>
#include <QImage>

#include <memory>

#include "app/controls/option_pane_holder.h"
#include "app/dialogs/colors_dlg.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/resources.h"
#include "support/engine_test.h"

namespace {

// An owner with set values.
class ColorFieldTestOwner : public ColorPickerOwner {
public:
    int colorModel() const override { return model; }
    int channelPair() const override { return pair; }
    // Channels count from 1 here, so i has to be 1, 2 or 3; nothing checks it. tableEntry counts
    // from 0.
    int channelValue(int i) const override { return values[i - 1]; }
    COLOR* currentColor() const override { return color.get(); }
    int tableCount() const override { return static_cast<int>(table.size()); }
    ColorRef tableEntry(int i) const override { return table[static_cast<std::size_t>(i)]; }
    int model = 2;
    // The channel held fixed, counted from 0. The other two run across and down in ascending
    // order: pair 1 puts channel 0 across and channel 2 down.
    int pair = 0;
    // Independent of color: the marker's position comes from these, the field's pixels from color.
    // A test that needs both has to set both.
    int values[3] = {0, 0, 0};
    std::unique_ptr<RGB_COLOR> color = std::make_unique<RGB_COLOR>();
    std::vector<ColorRef> table;
};

// The pixel (red, green, blue) of an RGB32 image.
QColor colorFieldPixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

class ColorControlsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerColorControlBitmaps();
        colorLinks() = ColorLinks{};
    }
    // A test's SESSION is a local and has gone by now, so the links are emptied to keep its
    // address from reaching the next test.
    void TearDown() override {
        colorLinks() = ColorLinks{};
        EngineTest::TearDown();
    }
};

// Only red comes from the colour: 0.5 * 255 = 127.5, cut to 127. Its green and blue must not show,
// because pair 0 replaces those channels with ramps.
TEST_F(ColorControlsTest, RgbPairZeroShowsRedEverywhereGreenRightBlueDown) {
    ColorFieldTestOwner owner;
    owner.color->setRGB(0.5f, 0.25f, 0.75f);
    CColorField field(&owner);
    field.renderField();
    const QImage& image = field.fieldImage();
    ASSERT_EQ(image.size(), QSize(256, 256));
    // Steps 17 and 15 both divide 255, so the last row and column are sampled too. There the ramp
    // gives 255 * 255 / 256 = 254, not 255.
    for (int y = 0; y < 256; y += 17) {
        for (int x = 0; x < 256; x += 15) {
            const QColor c = colorFieldPixel(image, x, y);
            ASSERT_EQ(c.red(), 127) << x << "," << y;
            ASSERT_EQ(c.green(), x * 255 / 256) << x << "," << y;
            ASSERT_EQ(c.blue(), y * 255 / 256) << x << "," << y;
        }
    }
    EXPECT_EQ(colorFieldPixel(image, 0, 0), QColor(127, 0, 0));
    // The bytes in memory: blue, green, red, then the ignored fourth.
    const uchar* p = image.constScanLine(10) + 4 * 20;
    // Row 10, pixel 20: the ramps give 2550 / 256 = 9 for blue and 5100 / 256 = 19 for green, so
    // swapped channels would fail.
    EXPECT_EQ(p[0], 10 * 255 / 256);
    EXPECT_EQ(p[1], 20 * 255 / 256);
    EXPECT_EQ(p[2], 127);
}

TEST_F(ColorControlsTest, FieldModelsAgainstAReference) {
    // Pairs 1 and 2 of RGB, the grey ramp, and HSV through the byte
    // conversion (hue fixed for pair 0, varying for the others).
    struct Case {
        int model, pair;
    } cases[] = {{2, 1}, {2, 2}, {0, 0}, {1, 0}, {1, 1}, {1, 2}};
    for (const Case& c : cases) {
        ColorFieldTestOwner owner;
        owner.model = c.model;
        owner.pair = c.pair;
        owner.color->setRGB(0.8f, 0.4f, 0.2f);
        CColorField field(&owner);
        field.renderField();
        float r = 0, g = 0, b = 0;
        owner.color->getRGB(&r, &g, &b);
        int hue = 0;
        float s = 0, v = 0;
        owner.color->getHSV(&hue, &s, &v);
        // The casts cut instead of rounding, and the pixels are compared exactly, so rounding on
        // one side could put them off by one.
        const int fixed_rgb[3] = {static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255)};
        // The hue in degrees is squeezed into a byte. A hue of 20 gives 14.2, cut to 14, which the
        // reference below widens to 14 * 359 / 255 = 19 degrees; that loss belongs to the expected
        // result.
        const int fixed_hsv[3] = {static_cast<int>(hue * 0.7103064f), static_cast<int>(s * 255), static_cast<int>(v * 255)};
        for (int y = 0; y < 256; y += 37) {
            for (int x = 0; x < 256; x += 29) {
                const int across = c.pair == 0 ? 1 : 0, down = c.pair == 2 ? 1 : 2;
                int ch[3];
                QColor want;
                // The grey ramp is x itself, without the 255 / 256 scaling, and does not depend on
                // y.
                if (c.model == 0) {
                    want = QColor(x, x, x);
                } else {
                    for (int i = 0; i < 3; ++i) ch[i] = c.model == 2 ? fixed_rgb[i] : fixed_hsv[i];
                    ch[across] = x * 255 / 256;
                    ch[down] = y * 255 / 256;
                    if (c.model == 2) {
                        want = QColor(ch[0], ch[1], ch[2]);
                    } else {
                        // The HSV reference typed again: hue byte to degrees
                        // through 359, sectors of 60 degrees.
                        const int hd = ch[0] * 359 / 255, sat = ch[1], val = ch[2];
                        if (sat == 0) {
                            want = QColor(val, val, val);
                        } else {
                            const int p = (255 - sat) * val / 255;
                            // t runs from 0 to 60 and sat to 255 at most, so t * sat stays within
                            // 15300 and the result within 0 to val. With val 200, sat 255 and t 30
                            // it is 200 * 7650 / 15300 = 100.
                            auto q = [&](int t) { return val * (15300 - t * sat) / 15300; };
                            // In even sectors the middle channel rises, so t is the distance to
                            // the sector's end; in odd ones it falls and t counts from the start.
                            // The default case takes 300 degrees and up.
                            switch (hd / 60) {
                                case 0: want = QColor(val, q(60 - hd), p); break;
                                case 1: want = QColor(q(hd - 60), val, p); break;
                                case 2: want = QColor(p, val, q(180 - hd)); break;
                                case 3: want = QColor(p, q(hd - 180), val); break;
                                case 4: want = QColor(q(300 - hd), p, val); break;
                                default: want = QColor(val, p, q(hd - 300)); break;
                            }
                        }
                    }
                }
                ASSERT_EQ(colorFieldPixel(field.fieldImage(), x, y), want)
                    << "model " << c.model << " pair " << c.pair << " at " << x << "," << y;
            }
        }
    }
}

// The first channel is the largest and steps over the threshold, while the other two stay put and
// so keep the marker in one place.
TEST_F(ColorControlsTest, MarkerIsLightByOrAt127AndDarkByAndAt128) {
    for (int top : {127, 128}) {
        ColorFieldTestOwner owner;
        owner.values[0] = top;
        owner.values[1] = 60;
        owner.values[2] = 100;
        owner.color->setRGB(top / 255.0f, 60 / 255.0f, 100 / 255.0f);
        CColorField field(&owner);
        field.resize(260, 260);
        field.renderField();
        CColorMarker marker(&owner, &field);
        const CColorMarker::Placement at = marker.placement();
        EXPECT_EQ(at.topLeft, QPoint(60 - 7, 100 - 7));
        EXPECT_EQ(at.dark, top >= 128) << top;
        const QImage composed = marker.composed();
        const QImage bitmap = platform::ui::loadBitmap(at.dark ? CColorMarker::DARK_BITMAP : CColorMarker::LIGHT_BITMAP)
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        // Every pixel is the field's pixel combined with the bitmap's.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The marker covers 53 to 68 across and 93 to 108 down, inside the 256-pixel
                // image, so each lookup is valid. The mask drops the unused top byte.
                const QRgb under = field.fieldImage().pixel(at.topLeft.x() + x, at.topLeft.y() + y) & 0xFFFFFF;
                const QRgb mark = bitmap.pixel(x, y) & 0xFFFFFF;
                const QRgb want = at.dark ? (under & mark) : (under | mark);
                ASSERT_EQ(composed.pixel(x, y) & 0xFFFFFF, want) << top << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(ColorControlsTest, MarkerPlacementByModel) {
    struct Case {
        int model, pair, v1, v2, v3;
        QPoint at;
        bool dark;
    } cases[] = {
        {0, 0, 200, 0, 0, {193, 121}, true},
        {0, 0, 127, 0, 0, {120, 121}, false},
        {1, 0, 180, 50, 40, {127 - 7, 102 - 7}, false},
        {1, 1, 359, 50, 60, {255 - 7, 153 - 7}, true},
        {1, 2, 0, 100, 0, {-7, 255 - 7}, true},
        {2, 2, 10, 20, 200, {3, 13}, true},
    };
    // The expected corner is the scaled position less 7. HSV values are degrees and percent: 50
    // percent gives 127, 40 percent 102, 359 degrees 255. The dark flags fit the largest scaled
    // channel: 180, 50, 40 reaches only 127, so light. Grey keeps a fixed height, 128 - 7 = 121.
    for (const Case& c : cases) {
        ColorFieldTestOwner owner;
        owner.model = c.model;
        owner.pair = c.pair;
        owner.values[0] = c.v1;
        owner.values[1] = c.v2;
        owner.values[2] = c.v3;
        CColorMarker marker(&owner, nullptr);
        EXPECT_EQ(marker.placement().topLeft, c.at) << c.model << "/" << c.pair;
        EXPECT_EQ(marker.placement().dark, c.dark) << c.model << "/" << c.pair;
    }
    // The table model: the cell's centre, dark by the entry's largest channel.
    ColorFieldTestOwner owner;
    owner.model = 3;
    owner.table.assign(40, makeColorRef(10, 20, 30));
    // Sixteen cells to a row, so this is column 2, row 1, as in the values below, with its centre
    // at 2 * 16 + 8 = 40 and 16 + 8 = 24. The filler entries are light, so a marker that confused
    // column and row would fail.
    owner.table[16 + 2] = makeColorRef(0, 128, 0);
    owner.values[0] = 2;
    owner.values[1] = 1;
    CColorMarker marker(&owner, nullptr);
    EXPECT_EQ(marker.placement().topLeft, QPoint(40 - 7, 24 - 7));
    EXPECT_TRUE(marker.placement().dark);
}

TEST_F(ColorControlsTest, ChipWithoutNotifyNeverHandsItsColourOn) {
    SESSION session;
    colorLinks().session = &session;
    RGB_COLOR start;
    start.setRGB(0.0f, 0.0f, 1.0f);
    session.setForegroundColor(&start);
    session.setBackgroundColor(&start);
    // Declared before the chips so that they are destroyed first: a QWidget deletes the children
    // it still has, and these stand on the stack.
    QWidget parent;
    parent.resize(120, 60);
    CColorChip quiet, loud;
    quiet.Create(&parent, QRect(0, 0, 50, 50), 1, 0);
    loud.Create(&parent, QRect(60, 0, 50, 50), 0, 1);
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    quiet.SetColor(&red);
    loud.SetGray(51);
    // grab() paints a widget without showing it. Three rounds give the quiet chip repeated chances
    // to hand its colour on.
    for (int i = 0; i < 3; ++i) {
        quiet.grab();
        loud.grab();
    }
    COLOR* fore = nullptr;
    COLOR* back = nullptr;
    session.viewForegroundColor(&fore);
    session.viewBackgroundColor(&back);
    EXPECT_EQ(colorRefOf(fore), makeColorRef(0, 0, 255));
    EXPECT_EQ(colorRefOf(back), makeColorRef(51, 51, 51));
    EXPECT_TRUE(quiet.isChanged());
    EXPECT_FALSE(loud.isChanged());
    // The chip's pixels are its colour.
    EXPECT_EQ(QColor(quiet.chipImage().pixel(5, 5)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(loud.chipImage().pixel(45, 45)), QColor(51, 51, 51));
}

TEST_F(ColorControlsTest, CornerSwatchEndsItsDialogWithOk) {
    CColorsDlg dialog;
    auto* corner = new CCornerSwatch(&dialog);
    corner->setGeometry(0, 0, 20, 20);
    EXPECT_EQ(corner->color(), CCornerSwatch::NO_COLOR);
    // Queued before DoModal, which blocks; the timer then fires inside the dialog's own event
    // loop. The press alone, without a release, has to end it.
    QTimer::singleShot(0, &dialog, [corner] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(corner, &press);
    });
    EXPECT_EQ(dialog.DoModal(), 1);
}

// ----- the option-pane holder -----

TEST_F(ColorControlsTest, HolderGivesTheSpreadTheSwappedColours) {
    SESSION session;
    RGB_COLOR fore, back;
    fore.setRGB(1.0f, 0.0f, 0.0f);
    back.setRGB(0.0f, 0.0f, 1.0f);
    session.setForegroundColor(&fore);
    session.setBackgroundColor(&back);
    RGB_COLOR first, second;
    COptionPaneHolder holder(&session);
    holder.setSpreadColorsGetter([&](COLOR** a, COLOR** b) {
        *a = &first;
        *b = &second;
    });
    // The swap (as the Tools palette makes it), then the holder.
    session.setForegroundColor(&back);
    session.setBackgroundColor(&fore);
    EXPECT_NE(holder.ColorsChanged(), 0);
    EXPECT_EQ(colorRefOf(&first), makeColorRef(0, 0, 255));
    EXPECT_EQ(colorRefOf(&second), makeColorRef(255, 0, 0));
    EXPECT_EQ(holder.shown, 0);
    EXPECT_EQ(holder.pane, nullptr);
    // A length byte, then that many characters, with no closing zero.
    const std::uint8_t name[] = {3, 'a', 'b', 'c'};
    EXPECT_TRUE(holder.requestOptionPane(name, nullptr));
    EXPECT_TRUE(holder.OnOptionsShown());
}

TEST_F(ColorControlsTest, HolderWithoutASpreadLeavesEverythingAlone) {
    SESSION session;
    RGB_COLOR fore;
    fore.setRGB(1.0f, 1.0f, 0.0f);
    session.setForegroundColor(&fore);
    RGB_COLOR first;
    first.setRGB(0.0f, 1.0f, 0.0f);
    int asked = 0;
    COptionPaneHolder holder(&session);
    holder.setSpreadColorsGetter([&](COLOR** a, COLOR** b) {
        ++asked;
        *a = &first;
        *b = nullptr;  // the second colour missing
    });
    // With one pointer null neither colour is written: first stays green though the session's
    // foreground is yellow. The call still returns non-zero.
    EXPECT_NE(holder.ColorsChanged(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(colorRefOf(&first), makeColorRef(0, 255, 0));
    COptionPaneHolder none(&session);
    EXPECT_NE(none.ColorsChanged(), 0);
}

}  // namespace
