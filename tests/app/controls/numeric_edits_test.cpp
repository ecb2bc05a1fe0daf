/*
 * Checks the integer and float number fields by attaching them to the edits of a test dialog and
 * driving them with key presses, pastes, focus moves and direct calls. The fixture supplies the
 * dialog and collects what the fields send out: beeps in beeps_, reported values in values_ and
 * message boxes through boxes(). A test attaches a field, puts in a text, triggers a check by
 * moving the focus or calling a test method, then reads back text, focus and records. Records add
 * up within a test, so several tests empty them just before the action whose effect is counted.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "platform/ui/validating_edit.h"
#include "controls_fixture.h"

namespace {

using controlstest::FLOAT_EDIT;
using controlstest::INT_EDIT;
using controlstest::OTHER_BUTTON;
using controlstest::SECOND_EDIT;

class NumericEditTest : public controlstest::ControlsDialogTest {
protected:
    // Puts text into the field with the focus in it.
    void typeInto(int id, const std::string& text) {
        // The focus comes first, because the key presses and focus moves that follow must start
        // from this field. setText sends no key event, so an ill-formed text such as "1..5" gets
        // in without passing the key filter.
        focus(id);
        edit(id)->setText(QString::fromStdString(text));
    }
    std::string textOf(int id) const { return edit(id)->text().toStdString(); }
};

// The typing filter: refused keys beep and change nothing; accepted ones go in
// and tell the parent the value.
TEST_F(NumericEditTest, TypingFilterBeepsForRefusedKeysAndSendsTheValue) {
    struct Case {
        bool isSigned;
        bool thousands;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool beeps;
        const char* after;  // the text after typing into "12"
    };
    // The comma passes only with thousands, the minus and K only in a signed field. The filter
    // judges the key, not the text it leads to: "12-" gets in here, although IsWellFormed refuses
    // that text.
    const Case cases[] = {
        {true, true, Qt::Key_A, Qt::NoModifier, true, "12"},
        {true, true, Qt::Key_V, Qt::ControlModifier, true, "12"},
        {false, false, Qt::Key_Minus, Qt::NoModifier, true, "12"},
        {true, false, Qt::Key_Minus, Qt::NoModifier, false, "12-"},
        {false, false, Qt::Key_Comma, Qt::NoModifier, true, "12"},
        {false, true, Qt::Key_Comma, Qt::NoModifier, false, "12,"},
        {false, false, Qt::Key_3, Qt::NoModifier, false, "123"},
        {false, false, Qt::Key_Period, Qt::NoModifier, false, "12."},
        {true, false, Qt::Key_K, Qt::NoModifier, false, "12k"},
        {false, false, Qt::Key_K, Qt::NoModifier, true, "12"},
        {false, false, Qt::Key_Backspace, Qt::NoModifier, false, "1"},
    };
    // Digits on the clipboard give the Ctrl+V row its meaning: if that key pasted, the text would
    // turn into "1299" instead of staying "12".
    QApplication::clipboard()->setText(QStringLiteral("99"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " signed " << c.isSigned);
        CVLIntEdit field;
        ASSERT_TRUE(field.Attach(INT_EDIT, dialog_.get(), 0, 1000, c.isSigned, c.thousands));
        typeInto(INT_EDIT, "12");
        // With the cursor behind the 2, typed characters are appended and Backspace leaves "1", as
        // the table expects.
        edit(INT_EDIT)->setCursorPosition(2);
        // Emptied only after typeInto, so that what is counted below comes from the one key press.
        beeps_ = 0;
        values_.clear();
        QTest::keyClick(edit(INT_EDIT), c.key, c.mods);
        EXPECT_EQ(beeps_, c.beeps ? 1 : 0);
        EXPECT_EQ(textOf(INT_EDIT), c.after);
        if (c.beeps) {
            EXPECT_TRUE(values_.empty());
        } else {
            ASSERT_EQ(values_.size(), 1u);
            EXPECT_EQ(values_[0].first, INT_EDIT);
            // strtol stops at the first character that is no digit, so "12k", "12-", "12," and
            // "12." all expect 12, while "123" expects 123 and "1" expects 1.
            EXPECT_EQ(values_[0].second, std::strtol(c.after, nullptr, 10));
        }
    }
    EXPECT_TRUE(boxes().empty());
}

// Pasted text goes through the same filter: a refused character beeps and
// nothing goes in.
TEST_F(NumericEditTest, PastedTextIsFilteredWhole) {
    CVLFloatEdit field;
    ASSERT_TRUE(field.Attach(FLOAT_EDIT, dialog_.get(), 0, 100, false, 2));
    typeInto(FLOAT_EDIT, "");
    // The first character alone would be accepted; it must still stay out because the second one
    // is refused.
    QApplication::clipboard()->setText(QStringLiteral("1a"));
    // Shift+Insert does the pasting, as the filter test above shows Ctrl+V refused as a key.
    QTest::keyClick(edit(FLOAT_EDIT), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(beeps_, 1);
    EXPECT_EQ(textOf(FLOAT_EDIT), "");
    QApplication::clipboard()->setText(QStringLiteral("2.75"));
    QTest::keyClick(edit(FLOAT_EDIT), Qt::Key_Insert, Qt::ShiftModifier);
    // Still the one beep of the first paste: the accepted text adds none.
    EXPECT_EQ(beeps_, 1);
    EXPECT_EQ(textOf(FLOAT_EDIT), "2.75");
    // One report for both pastes, so the refused one sent no value.
    ASSERT_EQ(values_.size(), 1u);
    EXPECT_EQ(values_[0].second, 2);  // truncated toward zero
}

// "k5" is typed, well-formed, and reads 0.
TEST_F(NumericEditTest, SignLetterIsTypedButReadsZero) {
    CVLIntEdit field;
    ASSERT_TRUE(field.Attach(INT_EDIT, dialog_.get(), -100, 100, true, false));
    typeInto(INT_EDIT, "");
    QTest::keyClicks(edit(INT_EDIT), "k5");
    EXPECT_EQ(beeps_, 0);
    EXPECT_EQ(textOf(INT_EDIT), "k5");
    EXPECT_TRUE(field.IsWellFormed());
    EXPECT_EQ(field.GetValue(), 0);
    // Each accepted key reports once: first for "k", then for "k5".
    ASSERT_EQ(values_.size(), 2u);
    EXPECT_EQ(values_[1].second, 0);
    // Texts are read whole, past 63 characters.
    field.setTextValue(std::string(66, ' ') + "1234");
    // 66 blanks and four digits make 70 characters. A reader that stopped after 63 would see
    // blanks only and could not return 1234.
    EXPECT_EQ(field.GetValue(), 1234);
}

// Ill-formed text on focus loss: the "Illegal Input" box of the variant, the
// focus kept in the field and the text kept and selected.
TEST_F(NumericEditTest, IllFormedTextKeepsTheFocus) {
    struct Case {
        bool isFloat;
        bool isSigned;
        const char* text;
        int box;
    };
    // The box number follows the variant, not the kind of mistake: 4105 for int, 4106 for signed
    // int, 4107 for float, 4108 for signed float. So "05" and "1,23" share 4105.
    const Case cases[] = {
        {false, false, "05", 4105},
        {false, true, "-05", 4106},
        {false, false, "1,23", 4105},
        {true, false, "1..5", 4107},
        {true, true, "+-1", 4108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both variants are constructed in every pass but only the one the case names is attached;
        // the other stays without a window.
        CVLIntEdit intField;
        CVLFloatEdit floatField;
        const int id = c.isFloat ? FLOAT_EDIT : INT_EDIT;
        if (c.isFloat) {
            ASSERT_TRUE(floatField.Attach(id, dialog_.get(), -100, 100, c.isSigned, 2));
        } else {
            ASSERT_TRUE(intField.Attach(id, dialog_.get(), -100, 100, c.isSigned, false));
        }
        recorder_->clear();
        typeInto(id, c.text);
        activate();
        QTest::keyClick(edit(id), Qt::Key_Tab);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].id, c.box);
        EXPECT_EQ(boxes()[0].text.substr(0, 13), "Illegal Input");
        // The Tab has to be undone: the focus is back in the edit and the whole text is selected,
        // so that typing replaces it.
        EXPECT_EQ(focused(), edit(id));
        EXPECT_EQ(textOf(id), c.text);
        EXPECT_EQ(edit(id)->selectedText().toStdString(), c.text);
        // The next focus loss is tested again.
        recorder_->clear();
        focus(OTHER_BUTTON);
        EXPECT_EQ(boxes().size(), 1u);
        // The bad text is removed before the last move, so that the focus is not held by a field
        // object that goes out of scope at the end of the pass.
        edit(id)->clear();
        focus(OTHER_BUTTON);
    }
}

// A focus move to control 2 or 7, or with m_bNoValidate, tests nothing.
TEST_F(NumericEditTest, MovingToCancelOrNoTestsNothing) {
    CVLIntEdit field;
    ASSERT_TRUE(field.Attach(INT_EDIT, dialog_.get(), 0, 100, false, false));
    for (const int target : {platform::ui::ID_CANCEL, controlstest::NO_BUTTON}) {
        // "05" is ill-formed and "150" lies above the maximum of 100, so each would be caught on a
        // move to an ordinary control.
        for (const char* text : {"05", "150"}) {
            typeInto(INT_EDIT, text);
            focus(target);
            EXPECT_EQ(focused(), control(target));
            EXPECT_EQ(textOf(INT_EDIT), text);
        }
    }
    // The flag lets even a move to an ordinary button pass with a value that is out of range.
    field.m_bNoValidate = 1;
    typeInto(INT_EDIT, "150");
    focus(OTHER_BUTTON);
    // The records are not emptied in this test, so this covers all five focus moves.
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(textOf(INT_EDIT), "150");
}

// Out of range on focus loss: box 4023 with min, max and the nearer bound;
// the field gets the bound, selected, and keeps the focus.
TEST_F(NumericEditTest, OutOfRangeOnFocusLossShowsTheRangeBox) {
    struct Case {
        bool isSigned;
        const char* text;
        const char* shown;
        const char* after;
    };
    // 150 lies above the range and gets the maximum, -40 lies below it and gets the minimum. The
    // second case needs a signed field for its minus.
    const Case cases[] = {
        {false, "150", "between '0' and '100'. The closest value of '100'", "100"},
        {true, "-40", "between '0' and '100'. The closest value of '0'", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CVLIntEdit field;
        ASSERT_TRUE(field.Attach(INT_EDIT, dialog_.get(), 0, 100, c.isSigned, false));
        recorder_->clear();
        typeInto(INT_EDIT, c.text);
        focus(OTHER_BUTTON);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].id, 4023);
        EXPECT_NE(boxes()[0].text.find(c.shown), std::string::npos) << boxes()[0].text;
        EXPECT_EQ(boxes()[0].focusId, INT_EDIT);
        EXPECT_EQ(textOf(INT_EDIT), c.after);
        EXPECT_EQ(edit(INT_EDIT)->selectedText().toStdString(), c.after);
        EXPECT_EQ(focused(), edit(INT_EDIT));
        // In range now: the next loss passes.
        recorder_->clear();
        // The bound written by the field is itself in range, so the correction cannot bring up the
        // box a second time.
        focus(OTHER_BUTTON);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(focused(), control(OTHER_BUTTON));
    }
}

// Range tests called by the owner: reversed bounds, the float tolerance.
TEST_F(NumericEditTest, RangeTestsTakeTheMaximumOnTiesAndAllowTheTolerance) {
    CVLIntEdit intField;
    ASSERT_TRUE(intField.Attach(INT_EDIT, dialog_.get(), 0, 100, false, false));
    intField.setTextValue("5");
    int value = -1;
    // The bounds passed here count, not the 0 to 100 given to Attach. 5 lies below the minimum of
    // 10 and is 5 away from both bounds; on that tie the argument passed as maximum wins, here 0.
    // The result true means the value was out of range and has been replaced.
    EXPECT_TRUE(intField.CheckRange(10, 0, &value, true, nullptr));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(intField.textValue(), "0");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].text.find("between '10' and '0'. The closest value of '0'"), std::string::npos);

    CVLFloatEdit floatField;
    ASSERT_TRUE(floatField.Attach(FLOAT_EDIT, dialog_.get(), 0, 1, false, 2));
    struct Case {
        const char* text;
        bool out;
        const char* after;
    };
    // 1.000009 and -0.00001 overstep a bound by about 0.00001 and pass, 1.0001 oversteps by 0.0001
    // and fails, so the tolerance lies between the two. A text that passes is not rewritten and
    // keeps its extra decimals.
    const Case cases[] = {{"1.000009", false, "1.000009"}, {"1.0001", true, "1.00"}, {"-0.00001", false, "-0.00001"},
                          {"0.5", false, "0.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        recorder_->clear();
        floatField.setTextValue(c.text);
        float v = 0;
        EXPECT_EQ(floatField.CheckRange(0, 1, &v, 2, true), c.out);
        EXPECT_EQ(floatField.textValue(), c.after);
        EXPECT_EQ(boxes().size(), c.out ? 1u : 0u);
        if (c.out) {
            EXPECT_FLOAT_EQ(v, 1.0f);
            EXPECT_NE(boxes()[0].text.find("between '0.00' and '1.00'. The closest value of '1.00'"),
                      std::string::npos);
        }
    }
}

// The silent clamp: an empty text takes the range's point nearest to zero;
// no box.
TEST_F(NumericEditTest, SilentClampOfAnEmptyText) {
    CVLIntEdit field;
    CVLFloatEdit floatField;
    ASSERT_TRUE(field.Attach(INT_EDIT, dialog_.get(), 0, 100, true, false));
    ASSERT_TRUE(floatField.Attach(FLOAT_EDIT, dialog_.get(), 0, 100, true, 1));
    struct Case {
        int min, max, expected;
    };
    // The range -5 to 5 contains zero and gives 0; 3 to 9 lies above it and gives its minimum; -9
    // to -3 lies below it and gives its maximum.
    for (const Case c : {Case{-5, 5, 0}, Case{3, 9, 3}, Case{-9, -3, -3}}) {
        // Emptied in every pass, because the clamp before has written a number into the field.
        field.setTextValue("");
        // 99 is outside all three ranges, so a value the clamp failed to set would be noticed.
        int value = 99;
        // True also for -5 to 5: an empty text counts as corrected even where the result is 0.
        EXPECT_TRUE(field.ClampToRange(c.min, c.max, &value, true, nullptr));
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(field.GetValue(), c.expected);
        floatField.setTextValue("");
        float f = 99;
        EXPECT_TRUE(floatField.ClampToRange(c.min, c.max, &f, 1, true));
        EXPECT_FLOAT_EQ(f, c.expected);
    }
    field.setTextValue("7");
    int value = 0;
    EXPECT_FALSE(field.ClampToRange(3, 9, &value, true, nullptr));
    // The same 7 that passed 3 to 9 lies above -3 and is replaced by it, with the text rewritten
    // but no box.
    EXPECT_TRUE(field.ClampToRange(-9, -3, &value, true, nullptr));
    EXPECT_EQ(field.textValue(), "-3");
    EXPECT_TRUE(boxes().empty());
}

// Separators: written on focus loss, kept with their sign; short values stay.
TEST_F(NumericEditTest, ThousandsSeparators) {
    CVLIntEdit field;
    ASSERT_TRUE(field.Attach(INT_EDIT, dialog_.get(), -10000000, 10000000, true, true));
    // "-123456" has six digits, so a grouping that counted the sign as a digit would give
    // "-,123,456". "999" is too short for a separator.
    for (const auto& [typed, shown] : {std::pair{"12345", "12,345"}, std::pair{"999", "999"},
                                       std::pair{"-1234567", "-1,234,567"}, std::pair{"-123456", "-123,456"},
                                       std::pair{"1234", "1,234"}}) {
        typeInto(INT_EDIT, typed);
        focus(OTHER_BUTTON);
        EXPECT_EQ(textOf(INT_EDIT), shown);
        // The typed text has no separators, so strtol gives the number that GetValue must read
        // back through them: 12345 from "12,345".
        EXPECT_EQ(field.GetValue(), std::strtol(typed, nullptr, 10));
        EXPECT_TRUE(field.IsWellFormed());
    }
    // A value set by the program gets its separators at once, without waiting for the focus to
    // leave.
    field.SetValueText("-1234567");
    EXPECT_EQ(field.textValue(), "-1,234,567");
    EXPECT_TRUE(boxes().empty());
}

// The well-formed tests of both variants and IsZeroText.
TEST_F(NumericEditTest, WellFormedTextsAndZeroTexts) {
    CVLIntEdit field;
    CVLFloatEdit floatField;
    ASSERT_TRUE(field.Attach(INT_EDIT, dialog_.get(), 0, 100, true, true));
    ASSERT_TRUE(floatField.Attach(FLOAT_EDIT, dialog_.get(), 0, 100, true, 2));
    // Syntax only: "1,234" is well-formed although the field's range ends at 100. Groups after a
    // comma need three digits, and a leading zero is refused except in a lone 0.
    const std::pair<const char*, bool> intCases[] = {{"", true},     {"0", true},      {"-0", true},
                                                     {"1,234", true}, {"-1,234,567", true}, {"05", false},
                                                     {"-05", false},  {"1,23", false},  {"+-1", false},
                                                     {",1", false},   {"12-", false}};
    for (const auto& [text, well] : intCases) {
        field.setTextValue(text);
        EXPECT_EQ(field.IsWellFormed(), well) << text;
    }
    // The float variant takes separators in "1,234" but not together with decimals, as in
    // "1,234.5". A leading point is fine, a leading comma is not.
    const std::pair<const char*, bool> floatCases[] = {{"0.5", true},   {".5", true},     {"1,234", true}, {"1,234.5", false},
                                                       {"05", false},   {"1.2.3", false}, {"-1-", false},
                                                       {",5", false},   {"-,123", false}, {"12,34", false}};
    for (const auto& [text, well] : floatCases) {
        floatField.setTextValue(text);
        EXPECT_EQ(floatField.IsWellFormed(), well) << text;
    }
    struct ZeroCase {
        const char* text;
        bool zero;
        const char* normalized;
    };
    for (const ZeroCase& c : {ZeroCase{"-000", true, "-0"}, ZeroCase{"0.0", false, "?"}, ZeroCase{"000", true, "0"},
                              ZeroCase{"", true, "?"}, ZeroCase{"010", false, "?"}}) {
        field.setTextValue(c.text);
        // The "?" shows whether the string was written: it stays for texts that are not zero and
        // also for the empty text, which counts as zero but has no normalized form.
        std::string normalized = "?";
        EXPECT_EQ(field.IsZeroText(&normalized), c.zero) << c.text;
        EXPECT_EQ(normalized, c.normalized) << c.text;
    }
}

// The float variant's strict syntax test and Validate.
TEST_F(NumericEditTest, FloatValidateTestsSyntaxThenRange) {
    CVLFloatEdit field;
    ASSERT_TRUE(field.Attach(FLOAT_EDIT, dialog_.get(), 0, 10, false, 2));
    // This is the last good value. Validate writes it back as "3.50" whenever the syntax is
    // refused.
    float value = 3.5f;
    field.setTextValue("1x");
    field.Validate(0, 10, &value, 2);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].id, 4107);
    EXPECT_EQ(field.textValue(), "3.50");
    recorder_->clear();
    field.setTextValue("1.234");  // more decimals than the field has: refused without a box
    field.Validate(0, 10, &value, 2);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(field.textValue(), "3.50");
    field.setTextValue("12");
    // A well-formed text out of range is handled the other way round: the bound goes into the
    // field and into value, instead of value going back into the field.
    field.Validate(0, 10, &value, 2);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].id, 4023);
    EXPECT_EQ(field.textValue(), "10.00");
    EXPECT_FLOAT_EQ(value, 10.0f);
}

// Units: the text converted between device units and lengths.
TEST_F(NumericEditTest, FloatUnitsConvertTheText) {
    CVLFloatEdit field;
    ASSERT_TRUE(field.Attach(FLOAT_EDIT, dialog_.get(), 0, 10000, false, 0));
    field.SetValueInUnit(144, 0, 0);
    EXPECT_EQ(field.textValue(), "144");
    float result = 0;
    // 144 device units at 72 to the length unit make 2.0. The text gets three decimals here,
    // although the field was attached with none.
    field.ConvertUnits(0, 1, 72, &result);
    EXPECT_FLOAT_EQ(result, 2.0f);
    EXPECT_EQ(field.textValue(), "2.000");
    EXPECT_FLOAT_EQ(field.GetDeviceValue(1, 72), 144.0f);
    field.ConvertUnits(0, 4, 72, &result);  // device to device: nothing
    EXPECT_EQ(field.textValue(), "2.000");
}

// The click guard: a slider click while the focused field holds a value out
// of its range shows the range box and is ignored; a buddy edit is not asked.
TEST_F(NumericEditTest, ClickGuardRefusesWhileTheFocusedFieldIsInvalid) {
    CVLIntEdit field;
    ASSERT_TRUE(field.Attach(INT_EDIT, dialog_.get(), 0, 100, false, false));
    place(controlstest::SLIDER, QRect(20, 100, 101, 10));
    CValueSlider slider;
    ASSERT_TRUE(slider.Create(controlstest::SLIDER, dialog_.get(), 100, 0, 0, 0, true, true));
    typeInto(INT_EDIT, "150");
    // The call does more than answer: it shows the box and replaces "150" by "100". That is why
    // the same call passes further down.
    EXPECT_TRUE(CVLEdit::ClickRefused(&slider, {}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(textOf(INT_EDIT), "100");
    activate();
    EXPECT_FALSE(CVLEdit::ClickRefused(&slider, {}));  // valid now

    recorder_->clear();
    typeInto(INT_EDIT, "150");
    // A point 50 pixels into the track, which would move the thumb away from 0 if the click were
    // taken.
    click(&slider, QPoint(slider.trackRect().left() + 50, 2));
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(slider.thumbPosition(), 0);  // the click was ignored
    EXPECT_TRUE(commands_.empty());

    // The slider's own buddy is not asked.
    recorder_->clear();
    typeInto(INT_EDIT, "150");
    slider.SetBuddyEdit(INT_EDIT, 0);
    // The field has the focus and holds 150 as before; only its id in the list of exempt edits
    // lets the click through.
    EXPECT_FALSE(CVLEdit::ClickRefused(&slider, {INT_EDIT}));
    EXPECT_TRUE(boxes().empty());
    // ValidateNow of the float variant compares with the minimum cut to the decimals.
    CVLFloatEdit floatField;
    // The minimum 0.129 cut to two decimals is 0.12. So 0.125 passes, while 0.11 is refused and
    // replaced by the minimum, shown rounded as "0.13".
    ASSERT_TRUE(floatField.Attach(FLOAT_EDIT, dialog_.get(), 0.129f, 1, false, 2));
    floatField.setTextValue("0.125");  // below the minimum, above it cut to two decimals
    EXPECT_FALSE(floatField.ValidateNow());
    floatField.setTextValue("0.11");
    EXPECT_TRUE(floatField.ValidateNow());
    EXPECT_EQ(floatField.textValue(), "0.13");
}

// Attach fails without the item; the tests then answer "valid".
TEST_F(NumericEditTest, AttachNeedsTheItem) {
    CVLIntEdit field;
    EXPECT_FALSE(field.Attach(999, dialog_.get(), 0, 10, false, false));
    EXPECT_FALSE(field.hasWindow());
    int value = 7;
    // 7 is above the maximum of 5, yet without a window the test answers false and leaves the
    // value alone.
    EXPECT_FALSE(field.CheckRange(0, 5, &value, true, nullptr));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(CVLEdit::FromWidget(edit(INT_EDIT)), nullptr);
    // Entries wired to the template edit before Attach still hear the user.
    int edits = 0, losses = 0;
    dialog_->onNotify(platform::ui::Notification::TextChanged, INT_EDIT, [&] { ++edits; });
    dialog_->onNotify(platform::ui::Notification::FocusLost, INT_EDIT, [&] { ++losses; });
    edit(INT_EDIT)->setText(QStringLiteral("4"));
    ASSERT_TRUE(field.Attach(INT_EDIT, dialog_.get(), 0, 10, false, false));
    EXPECT_EQ(CVLEdit::FromWidget(edit(INT_EDIT)), &field);
    EXPECT_EQ(field.textValue(), "4");
    focus(INT_EDIT);
    QTest::keyClick(edit(INT_EDIT), Qt::Key_2);
    // One for the key press; the setText before Attach was done by the program and is not counted.
    EXPECT_EQ(edits, 1);
    focus(OTHER_BUTTON);
    EXPECT_EQ(losses, 1);
    // The guard of the other small controls asks it too.
    typeInto(INT_EDIT, "150");
    // Like ClickRefused, this corrects the field while asking, so the second call finds 10 and
    // lets the press through.
    EXPECT_TRUE(platform::ui::pressBlockedByFocusedEdit());
    EXPECT_EQ(field.textValue(), "10");
    activate();
    EXPECT_FALSE(platform::ui::pressBlockedByFocusedEdit());
}

}  // namespace
