// The Colors dialog driven through its controls: the mode menu, the edits
// and their maxima, the field with the locked channel, the web cells, swap
// and Cancel, the picker tool over a window of known colour, the palette's
// stored place, and golden grabs of the field in HSB and WEB.
#include "app/dialogs/colors_dlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <map>
#include <string>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "engine/pixels/color/color.h"
#include "platform/profile.h"
#include "support/golden_image.h"

namespace {

// A profile held in memory.
class MemoryProfile : public platform::Profile {
public:
    // Section and key are joined with a slash into one map key; a key never written gives the
    // caller's fallback.
    std::int32_t readInt(const std::string& section, const std::string& key, std::int32_t fallback) override {
        const auto it = ints_.find(section + "/" + key);
        return it == ints_.end() ? fallback : it->second;
    }
    // Strings are not stored: a read gives the fallback even after a writeString, which only
    // raises the count.
    std::string readString(const std::string&, const std::string&, const std::string& fallback) override {
        return fallback;
    }
    bool writeInt(const std::string& section, const std::string& key, std::int32_t value) override {
        ints_[section + "/" + key] = value;
        ++writes_;
        return true;
    }
    bool writeString(const std::string&, const std::string&, const std::string&) override {
        ++writes_;
        return true;
    }
    bool flush(int*) override { return true; }
    // Counts every write call, including one that stores the same value again, so an unchanged
    // count proves that code under test wrote nothing.
    int writes_ = 0;

private:
    std::map<std::string, std::int32_t> ints_;
};

// An RGB colour declared and set in one line.
struct Rgb : RGB_COLOR {
    // Channels are fractions of 1: 0.2, 0.4 and 0.6 come out as 51, 102 and 153 in a ColorRef.
    Rgb(float r, float g, float b) { setRGB(r, g, b); }
};

// The colour mode is static and outlives each dialog, so it is reset before and after every test;
// otherwise a test that ends in another mode would change how the next one starts. The numbers are
// 0 GRAY, 1 HSB, 2 RGB and 3 WEB. The colour links are shared as well and are cleared before each
// test.
class ColorsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        CColorsDlg::setColorMode(2);
        colorLinks() = ColorLinks{};
    }
    void TearDown() override { CColorsDlg::setColorMode(2); }

    // Picks a mode through its menu item, as a user would. The item of the current mode is
    // disabled, so asking for the mode already set fails here. A failure returns from this helper
    // only; the calling test goes on.
    static void chooseMode(CColorsDlg& dialog, const char* name) {
        for (QAction* action : dialog.modeMenu()->actions()) {
            if (action->text() == QLatin1String(name)) {
                ASSERT_TRUE(action->isEnabled()) << name;
                action->trigger();
                return;
            }
        }
        FAIL() << "no mode item " << name;
    }
    // The coordinates count from the pixel area's top left, not from the widget's, so x and y run
    // from 0 to 255 whatever border surrounds the area.
    static void clickField(CColorsDlg& dialog, int x, int y) {
        const QPoint at = dialog.field()->pixelArea().topLeft() + QPoint(x, y);
        QTest::mouseClick(dialog.field(), Qt::LeftButton, Qt::NoModifier, at);
    }
    static void typeInto(CColorsDlg& dialog, int i, const QString& text) {
        QLineEdit* edit = dialog.edit(i);
        edit->setFocus();
        // With the old text selected, the first key replaces it; otherwise the digits would be
        // added to the old value. The keys arrive one by one, so the dialog reacts to each
        // intermediate number.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static QString editText(CColorsDlg& dialog, int i) { return dialog.edit(i)->text(); }
    // Reduces the colour to 8 bits per channel, so that tests can compare it exactly without float
    // rounding.
    static ColorRef fore(CColorsDlg& dialog) { return colorRefOf(dialog.foregroundColor()); }
};

TEST_F(ColorsDlgTest, ModesShowTheirChannelsAndMaxima) {
    CColorsDlg dialog;
    dialog.show();
    struct Case {
        const char* mode;
        int maxima[3];
        int edits_shown;
        const char* labels[3];
    };
    // RGB comes last because the dialog opens in it and its menu item is disabled until another
    // mode has been chosen.
    const Case cases[] = {
        {"HSB", {359, 100, 100}, 3, {"H", "S", "B"}},
        {"GRAY", {255, 255, 255}, 1, {"L", "", ""}},
        {"WEB", {255, 255, 255}, 0, {"", "", ""}},
        {"RGB", {255, 255, 255}, 3, {"R", "G", "B"}},
    };
    for (const Case& c : cases) {
        chooseMode(dialog, c.mode);
        int shown = 0;
        for (int i = 0; i < 3; ++i) {
            // The maxima are checked for all three channels, also in GRAY and WEB, where some or
            // all edits are hidden.
            EXPECT_EQ(dialog.channelMaximum(i), c.maxima[i]) << c.mode << i;
            // isVisible is true only while the dialog itself is shown, hence the show() before the
            // loop.
            if (dialog.edit(i)->isVisible()) ++shown;
            EXPECT_EQ(dialog.controlAs<QLabel>(CColorsDlg::ID_LABEL1 + i)->text(), QLatin1String(c.labels[i]));
        }
        EXPECT_EQ(shown, c.edits_shown) << c.mode;
        for (QAction* action : dialog.modeMenu()->actions()) {
            const bool current = action->text() == QLatin1String(c.mode);
            EXPECT_EQ(action->isChecked(), current) << c.mode;
            EXPECT_EQ(action->isEnabled(), !current) << c.mode;
        }
    }
    // A value beyond the maximum is clamped as it is typed.
    chooseMode(dialog, "HSB");
    // The keys make 4, 40 and then 400; only the last passes 359 and is cut back.
    typeInto(dialog, 0, QStringLiteral("400"));
    EXPECT_EQ(editText(dialog, 0), QStringLiteral("359"));
    typeInto(dialog, 1, QStringLiteral("150"));
    EXPECT_EQ(editText(dialog, 1), QStringLiteral("100"));
}

TEST_F(ColorsDlgTest, RgbTypedIntoTheEditsMakesTheColour) {
    CColorsDlg dialog;
    Rgb start(0.2f, 0.4f, 0.6f);
    // The last argument makes the foreground the colour being edited; with false the edits work on
    // the background.
    dialog.SetColors(&start, nullptr, true);
    dialog.show();
    // Each edit changes its own channel of the foreground at once, so after three entries 51, 102,
    // 153 has become 255, 0, 0. No OK is needed.
    typeInto(dialog, 0, QStringLiteral("255"));
    typeInto(dialog, 1, QStringLiteral("0"));
    typeInto(dialog, 2, QStringLiteral("0"));
    EXPECT_EQ(fore(dialog), makeColorRef(255, 0, 0));
    EXPECT_EQ(dialog.foregroundChip()->colorRef(), makeColorRef(255, 0, 0));
    // The ramps follow: each at its value.
    EXPECT_EQ(dialog.ramp(0)->GetValue(), 255);
    EXPECT_EQ(dialog.ramp(1)->GetValue(), 0);
}

TEST_F(ColorsDlgTest, HsbWithHueLockedTheBottomRightCornerIsFullSaturationAndBrightness) {
    CColorsDlg dialog;
    RGB_COLOR start;
    start.setHSV(200, 0.3f, 0.4f);
    dialog.SetColors(&start, nullptr, true);
    dialog.show();
    chooseMode(dialog, "HSB");
    const QString hue = editText(dialog, 0);
    // The first channel is locked by default. Saturation then runs across and brightness down, so
    // the last pixel of both axes gives 100 and 100 while the hue stays put.
    clickField(dialog, 255, 255);
    EXPECT_EQ(editText(dialog, 0), hue);
    EXPECT_EQ(editText(dialog, 1), QStringLiteral("100"));
    EXPECT_EQ(editText(dialog, 2), QStringLiteral("100"));
    int h = 0;
    float s = 0, v = 0;
    dialog.foregroundColor()->getHSV(&h, &s, &v);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);
    // Saturation locked: the column is the hue.
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.control(CColorsDlg::ID_LOCK1 + 1)), Qt::LeftButton);
    clickField(dialog, 255, 0);
    // Column 255 is scaled to the hue's maximum of 359. Row 0 gives brightness 0, and the locked
    // saturation keeps the 100 left by the earlier click.
    EXPECT_EQ(editText(dialog, 0), QStringLiteral("359"));
    EXPECT_EQ(editText(dialog, 1), QStringLiteral("100"));
    EXPECT_EQ(editText(dialog, 2), QStringLiteral("0"));
}

TEST_F(ColorsDlgTest, RgbFieldTakesTheCoordinatesOfTheFreeChannels) {
    CColorsDlg dialog;
    Rgb start(0.2f, 0.4f, 1.0f);
    dialog.SetColors(&start, nullptr, true);
    dialog.show();
    clickField(dialog, 200, 10);  // red locked: green across, blue down
    // Red stays at 0.2 x 255 = 51, and the pixel coordinates are taken as the channel values
    // without scaling.
    EXPECT_EQ(fore(dialog), makeColorRef(51, 200, 10));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.control(CColorsDlg::ID_LOCK1 + 2)), Qt::LeftButton);
    clickField(dialog, 7, 99);  // blue locked: red across, green down
    // Blue is now the locked channel, so it keeps the 10 that the first click gave it.
    EXPECT_EQ(fore(dialog), makeColorRef(7, 99, 10));
}

TEST_F(ColorsDlgTest, WebModeSelectsTheNearestWebCellAndAClickThereGivesItBack) {
    CColorsDlg dialog;
    Rgb grey(0.5f, 0.5f, 0.5f);
    dialog.SetColors(&grey, nullptr, true);
    dialog.show();
    chooseMode(dialog, "WEB");
    // 127 is nearest 102 (level 2): index 2 x 36 + 2 x 6 + 2 = 86, column 6, row 5.
    EXPECT_EQ(dialog.channelValue(1), 86 % 16);
    EXPECT_EQ(dialog.channelValue(2), 86 / 16);
    EXPECT_EQ(fore(dialog), colorRefOf(&grey)) << "switching the mode keeps the colour";
    // The 256 pixels hold 16 cells of 16 each way; adding 8 aims at the middle of the cell, here
    // (104, 88).
    clickField(dialog, 6 * 16 + 8, 5 * 16 + 8);
    // Only the click replaces the colour by the cell's: level 2 is 2 x 51 = 102 in each channel.
    EXPECT_EQ(fore(dialog), makeColorRef(102, 102, 102));
    // Every web colour finds its own cell.
    for (int index = 0; index < CColorsDlg::WEB_COLORS; ++index) {
        const ColorRef c = dialog.tableEntry(index);
        // The table and the search must be exact inverses over the whole web range; a duplicate
        // entry or a wrong channel order would break one of these.
        ASSERT_EQ(CColorsDlg::nearestWebIndex(colorRefRed(c), colorRefGreen(c), colorRefBlue(c)), index);
    }
    // The last index is 5 x 36 + 5 x 6 + 5 = 215, the top level in each channel.
    EXPECT_EQ(dialog.tableEntry(215), makeColorRef(255, 255, 255));
    EXPECT_EQ(dialog.tableEntry(36), makeColorRef(51, 0, 0)) << "red varies slowest";
}

TEST_F(ColorsDlgTest, WebOnlyGreysTheOtherModes) {
    CColorsDlg dialog;
    dialog.SetWebOnly(true);
    dialog.show();
    EXPECT_EQ(dialog.colorModel(), 3);
    for (QAction* action : dialog.modeMenu()->actions()) {
        // In web-only mode every item is both checked and disabled, unlike in the normal menu,
        // where that holds for the current mode alone.
        EXPECT_TRUE(action->isChecked()) << action->text().toStdString();
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    dialog.SetWebColor(86);
    EXPECT_EQ(fore(dialog), makeColorRef(102, 102, 102));
    dialog.SetWebOnly(false);
    // Leaving web-only brings back the RGB mode that was set before it, not WEB.
    EXPECT_EQ(dialog.colorModel(), 2);
    int enabled = 0;
    for (QAction* action : dialog.modeMenu()->actions()) enabled += action->isEnabled() ? 1 : 0;
    // Of the four modes, the current one stays disabled.
    EXPECT_EQ(enabled, 3);
}

TEST_F(ColorsDlgTest, GrayWhileTheBackgroundIsEditedShowsTheBackgroundsGrey) {
    CColorsDlg dialog;
    Rgb red(1.0f, 0.0f, 0.0f), back(0.2f, 0.4f, 0.6f);
    // The false makes the background the edited colour, so the grey shown must come from it and
    // not from the red foreground.
    dialog.SetColors(&red, &back, false);
    dialog.show();
    chooseMode(dialog, "GRAY");
    float grey = 0, red_grey = 0;
    back.getGray(&grey);
    red.getGray(&red_grey);
    // If both greys came to the same whole number, the checks below could not tell which colour is
    // shown.
    ASSERT_NE(static_cast<int>(grey * 255.0f), static_cast<int>(red_grey * 255.0f));
    // The edit shows the grey scaled to 255 and truncated, not rounded, so the expected value is
    // cast the same way.
    EXPECT_EQ(editText(dialog, 0), QString::number(static_cast<int>(grey * 255.0f)));
    // A click on the foreground square edits the foreground.
    QTest::mouseClick(dialog.foregroundChip(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(dialog.isForegroundCurrent());
    EXPECT_EQ(editText(dialog, 0), QString::number(static_cast<int>(red_grey * 255.0f)));
}

TEST_F(ColorsDlgTest, CancelRestoresTheModeOfTheShowing) {
    // The mode is set before the dialog is constructed, so that the dialog opens in it.
    CColorsDlg::setColorMode(1);
    CColorsDlg dialog;
    QTimer::singleShot(0, &dialog, [&dialog] {
        EXPECT_EQ(dialog.colorModel(), 1);
        chooseMode(dialog, "WEB");
        // A menu choice changes the shared mode at once, before OK; Cancel therefore has to put
        // the old one back and not merely drop a pending choice.
        EXPECT_EQ(CColorsDlg::colorMode(), 3);
        dialog.command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::ID_CANCEL);
    EXPECT_EQ(CColorsDlg::colorMode(), 1);
    // OK keeps the new mode.
    QTimer::singleShot(0, &dialog, [&dialog] {
        chooseMode(dialog, "GRAY");
        dialog.command(platform::ui::ID_OK);
    });
    // The same dialog runs a second time. It starts from the restored mode 1 and OK leaves GRAY,
    // mode 0, in the shared setting.
    EXPECT_EQ(dialog.DoModal(), platform::ui::ID_OK);
    EXPECT_EQ(CColorsDlg::colorMode(), 0);
}

TEST_F(ColorsDlgTest, SwapThenCancelInThePickerReturnsNothing) {
    Rgb green(0.0f, 1.0f, 0.0f), blue(0.0f, 0.0f, 1.0f);
    CColorSwatch swatch;
    // The swatch's colours are noted before the call, because Cancel must give back these and not
    // the green and blue passed in.
    const ColorRef own = colorRefOf(swatch.ownColor()), other = colorRefOf(swatch.otherColor());
    bool swapped = false;
    QTimer::singleShot(0, [&swapped] {
        // PickColor makes the dialog itself and blocks, so the lambda reaches it as the active
        // modal widget.
        auto* dialog = dynamic_cast<CColorsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const ColorRef before = colorRefOf(dialog->foregroundColor());
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog->control(CColorsDlg::ID_SWAP)), Qt::LeftButton);
        // Proves that the swap really happened before Cancel: the background now holds what was
        // the foreground. Without this, a dead swap button would pass the test unnoticed.
        swapped = colorRefOf(dialog->backgroundColor()) == before;
        dialog->command(platform::ui::ID_CANCEL);
    });
    COLOR* picked = swatch.PickColor(&green, &blue);
    EXPECT_TRUE(swapped);
    ASSERT_NE(picked, nullptr);
    // After Cancel the pointer is not null; it leads to a colour equal to the swatch's own one
    // from before.
    EXPECT_EQ(colorRefOf(picked), own);
    EXPECT_EQ(colorRefOf(swatch.otherColor()), other);
}

TEST_F(ColorsDlgTest, ThePickerToolTakesTheColourOfTheWindowUnderThePointer) {
    QWidget target;
    // Without a frame, the whole 60 x 40 rectangle shows the known colour and no title bar can be
    // hit.
    target.setWindowFlags(Qt::FramelessWindowHint);
    target.setAutoFillBackground(true);
    QPalette colours = target.palette();
    colours.setColor(QPalette::Window, QColor(12, 200, 77));
    target.setPalette(colours);
    target.setGeometry(600, 400, 60, 40);
    target.show();
    // The tool reads what is under the pointer, so the target has to be exposed before the drag
    // starts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    CColorsDlg dialog;
    // The dialog is moved to the origin to keep it away from the target at (600, 400), which must
    // not be covered at the sampled point.
    dialog.move(0, 0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* picker = dialog.control(CColorsDlg::ID_PICKER);
    QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(dialog.isPicking());
    // The press was on the picker, so the move and the release are sent there too. The target's
    // centre is mapped through global coordinates into the picker's own and falls outside the
    // picker's rectangle.
    const QPoint over = picker->mapFromGlobal(target.mapToGlobal(QPoint(30, 20)));
    QTest::mouseMove(picker, over);
    QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, over);
    EXPECT_FALSE(dialog.isPicking());
    EXPECT_EQ(fore(dialog), makeColorRef(12, 200, 77));
    EXPECT_TRUE(dialog.isForegroundCurrent());
}

TEST_F(ColorsDlgTest, ThePaletteOpensAtItsStoredPlaceOrTheDefault) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int x, y;
        bool beyond;
    };
    // The first place is used as stored; the second starts 1000 pixels past the right edge of the
    // screen and must be replaced by the computed default.
    const Case cases[] = {{150, 90, false}, {screen.width() + 1000, 90, true}};
    for (const Case& c : cases) {
        QWidget frame;
        MemoryProfile profile;
        profile.writeInt("ColorPalette", "PositionX", c.x);
        profile.writeInt("ColorPalette", "PositionY", c.y);
        profile.writeInt("ColorPalette", "Expand", 0);
        // Taken after the three writes that prepare the section, so that only the palette's own
        // writes would change the count.
        const int writes = profile.writes_;
        auto* palette = new CColorsDlg;
        // The profile is handed over before CreatePalette, so the stored place is at hand when the
        // palette is set up.
        palette->setProfile(&profile);
        palette->CreatePalette(&frame);
        EXPECT_TRUE(palette->isPalette());
        EXPECT_TRUE(palette->windowFlags() & Qt::Tool);
        const int height = palette->height();
        palette->show();
        int want = c.x;
        if (c.beyond) {
            // The default counts back from the right edge and falls to 100 when that is negative.
            // For a palette 300 wide, a 1920 screen gives 983, while an 800 screen gives -137 and
            // so 100.
            want = screen.width() - palette->width() - 637;
            if (want < 0) want = 100;
        }
        EXPECT_EQ(palette->pos().x(), want) << c.x;
        EXPECT_EQ(palette->pos().y(), c.y);
        EXPECT_EQ(palette->height(), height) << "Expand 0 keeps the height";
        auto* toggle = qobject_cast<QAbstractButton*>(palette->control(CColorsDlg::ID_EXPAND));
        ASSERT_TRUE(toggle && toggle->isVisible());
        // The toggle takes its pixels only below the squares and the edits,
        // and gives them back.
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_LE(palette->height(), height);
        EXPECT_GT(palette->height(), palette->backgroundChip()->geometry().bottom());
        EXPECT_GT(palette->height(), palette->edit(2)->geometry().bottom());
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(palette->height(), height);
        palette->hide();
        EXPECT_EQ(profile.writes_, writes) << "the section is only read";
        // The palette holds pointers to the frame and the profile, so it is deleted before both go
        // out of scope at the end of the pass.
        delete palette;
    }
}

// The field as shown, against the golden PNG beside the test (exact).
void expectFieldGolden(CColorsDlg& dialog, const std::string& name) {
    const QImage shown = dialog.field()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    std::vector<std::uint8_t> actual;
    for (int y = 0; y < shown.height(); ++y) {
        const uchar* row = shown.constScanLine(y);
        // QImage pads each row to a multiple of four bytes, so rows are copied one by one with 3
        // bytes a pixel. A row of 257 pixels has 771 bytes of data in 772; copying the buffer
        // whole would shift the later rows.
        actual.insert(actual.end(), row, row + 3 * shown.width());
    }
    const std::string path = std::string(GLIMMORA_TEST_DATA) + "/" + name + ".png";
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t> expected = golden::readPng(path, PNG_FORMAT_RGB, &w, &h);
    const GOLDEN_VIEW a = GOLDEN_VIEW::of(actual.data(), shown.width(), shown.height(), 3);
    // With no golden to read, the grabbed field is written to the output folder under an -actual
    // name before the test fails, so the picture can be looked at.
    if (expected.empty()) {
        golden::writeView(golden::outputFolder() / (name + "-actual.png"), a);
        FAIL() << "no golden " << path;
    }
    EXPECT_TRUE(imagesMatch(a, GOLDEN_VIEW::of(expected.data(), w, h, 3), 0, name));
}

TEST_F(ColorsDlgTest, GoldenFieldsInHsbAndWeb) {
    CColorsDlg dialog;
    RGB_COLOR start;
    start.setHSV(30, 0.8f, 0.9f);
    dialog.SetColors(&start, nullptr, true);
    dialog.show();
    chooseMode(dialog, "HSB");
    expectFieldGolden(dialog, "colors_field_hsb");
    // The WEB grab follows in the same dialog and keeps the colour set above, so both pictures
    // depend on that one starting colour.
    chooseMode(dialog, "WEB");
    expectFieldGolden(dialog, "colors_field_web");
}

}  // namespace
