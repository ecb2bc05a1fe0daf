/*
 * Drives the spin button, unit and ratio combos, row connector and static controls in a shared
 * dialog and checks the values, notifications and pixels that come out. A control object is bound
 * to a widget by id first and then driven, either through synthetic mouse and key events or by
 * direct calls. What a control sends arrives at handlers that the tests install on the dialog,
 * which store it for comparison. Because those handlers run while the event is being delivered,
 * they can also record the state before a change takes effect.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "app/controls/connector_static.h"
#include "app/controls/spin_unit.h"
#include "controls_fixture.h"

namespace {

using controlstest::BUDDY_EDIT;
using controlstest::COMBO;
using controlstest::CONNECTOR;
using controlstest::RATIO_COMBO;
using controlstest::SPIN;

class SpinUnitConnectorTest : public controlstest::ControlsDialogTest {
protected:
    // Adds one for each stored notification whose id is SPIN and whose code matches, the bool
    // converting to 0 or 1. It gives a running total, so tests see which of press and release has
    // been reported so far.
    int spinCodes(int code) const {
        int n = 0;
        for (const auto& [id, c] : notifies_) n += id == SPIN && c == code;
        return n;
    }
};

// One 513 and one 514 per press and release, before the first change and
// after the last; keys change the value without either.
TEST_F(SpinUnitConnectorTest, SpinButtonTellsPressAndReleaseOnly) {
    CNotifySpinButton spin;
    ASSERT_TRUE(spin.Create(SPIN, dialog_.get()));
    spin.SetBuddy(edit(BUDDY_EDIT));
    spin.SetRange(0, 10);
    spin.SetPos(5);
    // Filled inside the handler, because once mouse() returns the value has already stepped and
    // the text before the change can no longer be read.
    std::string buddyAtPress;
    dialog_->onMessage(controls::MSG_CONTROL_NOTIFY, [&](std::intptr_t id, std::intptr_t record) {
        const auto* notify = reinterpret_cast<const controls::ControlNotify*>(record);
        notifies_.push_back({static_cast<int>(id), notify->code});
        if (notify->code == NOTIFY_SPIN_DOWN) buddyAtPress = edit(BUDDY_EDIT)->text().toStdString();
        return std::intptr_t{0};
    });
    // One pixel below the top edge lies in the up half, so the press steps 5 to 6; the later click
    // on the bottom row steps 6 back to 5.
    mouse(&spin, QEvent::MouseButtonPress, QPoint(spin.width() / 2, 1));
    EXPECT_EQ(spinCodes(NOTIFY_SPIN_DOWN), 1);
    EXPECT_EQ(spinCodes(NOTIFY_SPIN_UP), 0);
    EXPECT_EQ(buddyAtPress, "5");
    EXPECT_EQ(spin.GetPos(), 6);
    mouse(&spin, QEvent::MouseButtonRelease, QPoint(spin.width() / 2, 1));
    EXPECT_EQ(spinCodes(NOTIFY_SPIN_DOWN), 1);
    EXPECT_EQ(spinCodes(NOTIFY_SPIN_UP), 1);
    EXPECT_EQ(edit(BUDDY_EDIT)->text(), QStringLiteral("6"));
    click(&spin, QPoint(spin.width() / 2, spin.height() - 1));
    EXPECT_EQ(spin.GetPos(), 5);
    EXPECT_EQ(spinCodes(NOTIFY_SPIN_DOWN), 2);
    EXPECT_EQ(spinCodes(NOTIFY_SPIN_UP), 2);

    // Emptied so that the check after the two key presses (5 to 7) sees nothing left over from the
    // mouse.
    notifies_.clear();
    spin.setFocus();
    QTest::keyClick(&spin, Qt::Key_Up);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.GetPos(), 7);
    EXPECT_TRUE(notifies_.empty());
}

// The unit combo converts from device units into the selected unit.
TEST_F(SpinUnitConnectorTest, UnitComboConvertsIntoTheSelectedUnit) {
    CUnitCombo units;
    ASSERT_TRUE(units.Attach(COMBO, dialog_.get()));
    // The order matters: tests select a unit by index, and the arrays below are read by the same
    // index (1 inches, 2 cm).
    for (const char* name : {"pixels", "inches", "cm", "mm", "points", "picas"}) {
        units.window()->addItem(QString::fromLatin1(name));
    }
    units.window()->setCurrentIndex(1);
    // 144 device units at 72 per inch are 144 / 72 = 2 inches; with pixels selected the 144 comes
    // back unchanged.
    EXPECT_FLOAT_EQ(units.ToSelectedUnit(72, 144), 2.0f);
    units.window()->setCurrentIndex(0);
    EXPECT_FLOAT_EQ(units.ToSelectedUnit(72, 144), 144.0f);
    float first[6] = {}, second[6] = {};
    // Converts two values at once, 144 into the first array and 72 into the second. In inches that
    // is 2 and 1, and in cm the first is 2 * 2.54 = 5.08.
    units.ConvertToAllUnits(72, 144, 72, first, second, 6);
    EXPECT_FLOAT_EQ(first[1], 2.0f);
    EXPECT_FLOAT_EQ(second[1], 1.0f);
    EXPECT_FLOAT_EQ(first[2], 5.08f);
}

// Ratio texts: one or two digits each side of one ':', each side 0..16.
TEST_F(SpinUnitConnectorTest, RatioComboTakesOnlyValidRatios) {
    // The pairs sit on the limits: 16 passes and 17 fails, a missing side fails on either end, and
    // 001 fails for its three digits although its value is in range.
    for (const auto& [text, valid] : {std::pair{"1:2", true}, std::pair{"16:16", true}, std::pair{"0:7", true},
                                      std::pair{"17:1", false}, std::pair{"1:", false}, std::pair{":1", false},
                                      std::pair{"1:2:3", false}, std::pair{"001:2", false}, std::pair{"", false},
                                      std::pair{"a:1", false}}) {
        EXPECT_EQ(CRatioCombo::IsValidRatio(text), valid) << text;
    }
    CRatioCombo ratio;
    ASSERT_TRUE(ratio.Attach(RATIO_COMBO, dialog_.get()));
    std::vector<std::string> reported;
    // The first argument is a pointer to the text and the second the control id; the text is
    // copied into a string during the call.
    dialog_->onMessage(controls::MSG_EDIT_VALUE, [&](std::intptr_t first, std::intptr_t second) {
        if (second == RATIO_COMBO) reported.push_back(reinterpret_cast<const char*>(first));
        return std::intptr_t{0};
    });
    QLineEdit* line = ratio.window()->lineEdit();
    line->setFocus();
    QTest::keyClick(line, Qt::Key_1);
    EXPECT_EQ(beeps_, 1);  // "1" alone is no ratio
    QTest::keyClick(line, Qt::Key_X);
    EXPECT_EQ(beeps_, 2);
    // The two beeps differ: the incomplete "1" stays in the line, while the X is kept out of it.
    EXPECT_EQ(line->text(), QStringLiteral("1"));
    QTest::keyClick(line, Qt::Key_Colon);
    QTest::keyClick(line, Qt::Key_2);
    EXPECT_EQ(line->text(), QStringLiteral("1:2"));
    // Incomplete texts such as "1" and "1:" are not reported; the one report comes when the text
    // becomes a whole ratio.
    EXPECT_EQ(reported, std::vector<std::string>{"1:2"});
}

// The connector: lines from the middles of the rows' controls meet at the
// middle of the right edge; without state-1 controls state 1 uses R1..R3.
TEST_F(SpinUnitConnectorTest, ConnectorJoinsTheRowsAtTheRightEdge) {
    place(CONNECTOR, QRect(300, 100, 40, 90));
    const QRect r1(0, 0, 10, 10), r2(0, 30, 10, 10), r3(0, 60, 10, 10);
    const QRect r4(0, 4, 10, 20), r5(0, 34, 10, 21), r6(0, 64, 10, 20);
    const QRect r7(0, 2, 10, 4), r8(0, 32, 10, 4), r9(0, 62, 10, 4);
    CConnectorStatic connector;
    // State 0 takes R4 to R6. The middle is half the height down: R4 gives 4 + 20 / 2 = 14 and R6
    // gives 64 + 10 = 74.
    EXPECT_EQ(connector.Attach(dialog_.get(), CONNECTOR, r1, r2, r3, r4, r5, r6, 0, 0, 0, r7, r8, r9), 0);
    EXPECT_FALSE(connector.simple());
    EXPECT_EQ(connector.RowPoint(0), 14);
    EXPECT_EQ(connector.RowPoint(1), 45);  // 55 - 21 / 2
    EXPECT_EQ(connector.RowPoint(2), 74);
    const std::vector<QLine> lines = connector.Lines();
    // Two lines a row: a level stub from x 0 to 4 and a line from there to (40, 45), the middle
    // row's height at the right edge.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], QLine(0, 14, 4, 14));
    EXPECT_EQ(lines[1].p2(), QPoint(40, 45));
    EXPECT_EQ(lines[2], QLine(40, 45, 4, 45));
    EXPECT_EQ(lines[3], QLine(4, 45, 0, 45));
    EXPECT_EQ(lines[5], QLine(4, 74, 40, 45));
    const QImage image = uitest::grabRgba(connector.window());
    EXPECT_EQ(image.pixelColor(2, 14), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(2, 74), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(39, 45), QColor(0, 0, 0));
    EXPECT_NE(image.pixelColor(20, 5), QColor(0, 0, 0));

    connector.SetStates(1, 2, 1);
    // State 1 uses R7 to R9, here 2 + 4 / 2 = 4, and state 2 uses R1 to R3, here 30 + 10 / 2 = 35.
    EXPECT_EQ(connector.RowPoint(0), 4);   // R7
    EXPECT_EQ(connector.RowPoint(1), 35);  // R2
    EXPECT_EQ(connector.RowPoint(2), 64);  // R9

    CConnectorStatic simple;
    // A single empty state-1 rectangle is enough to make the whole connector simple, so row 0
    // falls back to R1 although R7 is given. Attach returns 1 for this, 0 for the full form and -1
    // when the id has no control.
    EXPECT_EQ(simple.Attach(dialog_.get(), CONNECTOR, r1, r2, r3, r4, r5, r6, 1, 1, 0, r7, QRect(), r9), 1);
    EXPECT_TRUE(simple.simple());
    EXPECT_EQ(simple.RowPoint(0), 5);   // R1
    EXPECT_EQ(simple.RowPoint(1), 35);  // R2
    EXPECT_EQ(simple.RowPoint(2), 74);  // R6
    EXPECT_EQ(connector.Attach(dialog_.get(), 999, r1, r2, r3, r4, r5, r6, 0, 0, 0, r7, r8, r9), -1);
}

}  // namespace

namespace {

// The statics: enabling passes on to the buddy; the proportion bar inverts
// from the left edge to its width, less the last row.
TEST_F(SpinUnitConnectorTest, StaticsPassOnEnablingAndInvertTheirBar) {
    CEnableBuddyStatic enabler;
    ASSERT_TRUE(enabler.Attach(SPIN, dialog_.get(), edit(BUDDY_EDIT)));
    // The widget itself is disabled, not the enabler object, so the buddy must follow the widget's
    // own state change.
    control(SPIN)->setEnabled(false);
    EXPECT_FALSE(edit(BUDDY_EDIT)->isEnabled());
    control(SPIN)->setEnabled(true);
    EXPECT_TRUE(edit(BUDDY_EDIT)->isEnabled());

    place(CONNECTOR, QRect(300, 100, 40, 12));
    CProportionStatic bar;
    ASSERT_TRUE(bar.Attach(CONNECTOR, dialog_.get()));
    // Taken before the bar has a width and at x 30, beyond the later width of 10, so it is the
    // plain background to compare with.
    const QColor face = uitest::grabRgba(control(CONNECTOR)).pixelColor(30, 5);
    bar.SetProportionWidth(10);
    const QImage image = uitest::grabRgba(control(CONNECTOR));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(255 - face.red(), 255 - face.green(), 255 - face.blue()));
    // The control is 12 high, so row 11 is the last one and keeps its colour although x 5 lies
    // inside the bar.
    EXPECT_EQ(image.pixelColor(5, 11), face);
    EXPECT_EQ(image.pixelColor(30, 5), face);
    CPlainStatic plain;
    EXPECT_TRUE(plain.Attach(SPIN, dialog_.get()));
    EXPECT_FALSE(plain.Attach(999, dialog_.get()));
}

}  // namespace
