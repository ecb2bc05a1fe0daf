// The colour swatches: disabling and enabling, a null colour, picks on
// linked and unlinked swatches (the Colors palette hidden meanwhile), and
// the pair swatch's swap.
#include "app/controls/color_swatches.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <vector>

#include "app/dialogs/colors_dlg.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"
#include "support/engine_test.h"
#include "support/ui/ui_test.h"

namespace {

class ColorSwatchTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        colorLinks() = ColorLinks{};
        session_ = std::make_unique<SESSION>();
        colorLinks().session = session_.get();
        red_.setRGB(1.0f, 0.0f, 0.0f);
        blue_.setRGB(0.0f, 0.0f, 1.0f);
        session_->setForegroundColor(&red_);
        session_->setBackgroundColor(&blue_);
    }
    void TearDown() override {
        // The links hold a plain pointer to the session, so they are emptied before the session is
        // destroyed.
        colorLinks() = ColorLinks{};
        session_.reset();
        EngineTest::TearDown();
    }
    ColorRef sessionColor(bool background) {
        COLOR* c = nullptr;
        background ? session_->viewBackgroundColor(&c) : session_->viewForegroundColor(&c);
        return colorRefOf(c);
    }
    std::unique_ptr<SESSION> session_;
    RGB_COLOR red_, blue_;
};

TEST_F(ColorSwatchTest, DisabledTwiceKeepsTheFirstColourAndNullShowsBlack) {
    CColorSwatch swatch;
    swatch.SetColor(&red_);
    EXPECT_EQ(swatch.shownColor(), makeColorRef(255, 0, 0));
    swatch.EnableSwatch(false);
    EXPECT_EQ(swatch.shownColor(), CColorSwatch::DISABLED_COLOR);
    EXPECT_FALSE(swatch.isEnabled());
    // The second call must not store the disabled colour as the one to restore. Nor are the calls
    // counted, since a single enable brings red back.
    swatch.EnableSwatch(false);
    swatch.EnableSwatch(true);
    EXPECT_EQ(swatch.shownColor(), makeColorRef(255, 0, 0));
    EXPECT_TRUE(swatch.isEnabled());
    swatch.SetColor(nullptr);
    EXPECT_EQ(swatch.shownColor(), 0u);
    // What it paints is the colour it shows.
    swatch.resize(20, 20);
    swatch.SetColor(&blue_);
    EXPECT_EQ(QColor(uitest::grabRgba(&swatch).pixel(10, 10)), QColor(0, 0, 255));
}

TEST_F(ColorSwatchTest, AttachTakesTheControlsPlaceAndThePalettesColour) {
    CColorsDlg palette;
    palette.SetColors(&red_, &blue_, true);
    colorLinks().colorsPalette = &palette;
    QWidget parent;
    auto* item = new QLabel(&parent);
    item->setGeometry(5, 6, 30, 20);
    platform::ui::setControlId(item, 1234);
    CColorSwatch swatch;
    // The third argument asks for the background, so the swatch has to take the palette's blue and
    // not its red.
    ASSERT_TRUE(swatch.Attach(&parent, 1234, true, false));
    EXPECT_EQ(swatch.geometry(), QRect(5, 6, 30, 20));
    EXPECT_EQ(platform::ui::findControl(&parent, 1234), &swatch);
    EXPECT_EQ(swatch.shownColor(), makeColorRef(0, 0, 255));
    EXPECT_FALSE(swatch.Attach(&parent, 999, false, true));
    // The swatch stands on the stack, so it is taken out of the parent, which would otherwise
    // still hold it as a child.
    swatch.setParent(nullptr);
}

TEST_F(ColorSwatchTest, LinkedAndUnlinkedPicks) {
    for (bool linked : {false, true}) {
        // Set again in each round, so that both start from red and blue.
        session_->setForegroundColor(&red_);
        session_->setBackgroundColor(&blue_);
        CColorsDlg palette;
        palette.showModeless();
        colorLinks().colorsPalette = &palette;
        CColorSwatch swatch;
        swatch.setKind(false, linked);
        bool hidden_during_pick = false;
        // 1 is none of the expected colours, and hidden_during_pick starts false, so the checks
        // fail if the callback does not run.
        ColorRef dialog_colour = 1;
        // Registered before PickColor, which does not return until the dialog has closed.
        uitest::whenModal([&](QWidget* modal) {
            hidden_during_pick = !palette.isVisible();
            auto* dialog = dynamic_cast<CColorsDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog_colour = colorRefOf(dialog->currentColor());
            RGB_COLOR green;
            green.setRGB(0.0f, 1.0f, 0.0f);
            // The result is stored before OK is given, because OK ends the dialog and the pick
            // then takes its colour from there.
            dialog->foregroundResult()->setColor(&green);
            dialog->command(platform::ui::ID_OK);
        });
        COLOR* own = swatch.PickColor(nullptr, nullptr);
        EXPECT_TRUE(hidden_during_pick);
        EXPECT_TRUE(palette.isVisible());
        EXPECT_EQ(dialog_colour, makeColorRef(255, 0, 0)) << "starts on the session's foreground";
        EXPECT_EQ(colorRefOf(own), makeColorRef(0, 255, 0));
        EXPECT_EQ(swatch.shownColor(), makeColorRef(0, 255, 0));
        EXPECT_EQ(colorRefOf(swatch.otherColor()), makeColorRef(0, 0, 255));
        EXPECT_EQ(sessionColor(false), linked ? makeColorRef(0, 255, 0) : makeColorRef(255, 0, 0)) << linked;
        // The palette was given no colours, so its foreground reads black unless a linked pick
        // passes green on to it.
        EXPECT_EQ(colorRefOf(palette.foregroundColor()), linked ? makeColorRef(0, 255, 0) : makeColorRef(0, 0, 0));
        // The palette is destroyed at the end of this round, so the link to it goes first.
        colorLinks().colorsPalette = nullptr;
    }
}

TEST_F(ColorSwatchTest, CancelKeepsEverything) {
    CColorSwatch swatch;
    // Linked and of the background kind, so a cancelled pick that still wrote something would show
    // in the session. Red on the swatch against blue in the session keeps the two checks apart.
    swatch.setKind(true, true);
    swatch.SetColor(&red_);
    uitest::clickInNextModal(platform::ui::ID_CANCEL);
    swatch.PickColor(nullptr, nullptr);
    EXPECT_EQ(swatch.shownColor(), makeColorRef(255, 0, 0));
    EXPECT_EQ(sessionColor(true), makeColorRef(0, 0, 255));
}

TEST_F(ColorSwatchTest, PairSwatchArrowSwapsTheSessionColours) {
    CColorPairSwatch pair;
    pair.resize(44, 40);
    pair.show();
    // The square is 19 by 20 and covers x 8 to 26 and y 6 to 25. The click at 12, 31 falls below
    // it, on the arrow.
    EXPECT_EQ(pair.foregroundSquare(), QRect(8, 6, 44 - 8 - 17, 40 - 6 - 14));
    QTest::mouseClick(&pair, Qt::LeftButton, {}, QPoint(12, 31));
    EXPECT_EQ(sessionColor(false), makeColorRef(0, 0, 255));
    EXPECT_EQ(sessionColor(true), makeColorRef(255, 0, 0));
}

TEST_F(ColorSwatchTest, PaletteModeShowsTheTableEntryAndLeavesTheSession) {
    // Three entries after the 4-byte head: unused, red, green, blue each.
    std::vector<std::uint8_t> table = {0, 0, 0, 0, 0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90};
    // Entries count from 0, so with three of them index 3 is the first one past the end.
    for (int index : {1, 3}) {
        CColorSwatch swatch;
        swatch.setKind(false, true);
        // Entry i begins at byte 4 + 4 * i: entry 1 is at byte 8, and 40, 50, 60 follow its unused
        // byte. The swatch gets only a pointer, so the vector stands outside the loop.
        swatch.setColorTable(table.data(), 3, index, false);
        ColorRef shown_in_dialog = 1;
        uitest::whenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<CColorsDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            shown_in_dialog = colorRefOf(dialog->currentColor());
            dialog->command(platform::ui::ID_OK);
        });
        COLOR* own = swatch.PickColor(nullptr, nullptr);
        // Entry 1; an index past the table shows the own colour (black).
        const ColorRef want = index == 1 ? makeColorRef(40, 50, 60) : 0;
        EXPECT_EQ(shown_in_dialog, want) << index;
        EXPECT_EQ(colorRefOf(own), want) << index;
        // The swatch is linked, yet a pick from a table must not reach the session.
        EXPECT_EQ(sessionColor(false), makeColorRef(255, 0, 0));
    }
}

}  // namespace
