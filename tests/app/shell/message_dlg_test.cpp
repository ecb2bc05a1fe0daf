#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "app/shell/message_dlg.h"
#include "app/shell/message_services.h"
#include "platform/ui/resources.h"
#include "support/ui/ui_test.h"

namespace {

using platform::ui::ICON_EXCLAMATION;
using platform::ui::ICON_INFORMATION;

class MessageDlgTest : public ::testing::Test {
protected:
    void SetUp() override { installShellStrings(); }

    static std::vector<std::string> textsOf(const CMessageDlg& box) {
        std::vector<std::string> out;
        for (int i = 0; i < box.viewTextCount(); ++i) out.push_back(box.viewText(i));
        return out;
    }
    static std::vector<std::string> labelsOf(const CMessageDlg& box) {
        std::vector<std::string> out;
        for (int i = 0; i < box.viewLabelCount(); ++i) out.push_back(box.viewLabel(i));
        return out;
    }
    // Runs the box, clicks button id inside its loop; the answer.
    static int runClicking(CMessageDlg& box, int id) {
        uitest::clickInNextModal(id);
        return box.DoModal();
    }
};

// The string table's messages: texts, labels and the icon they choose.
TEST_F(MessageDlgTest, StringTableMessagesGiveTheirTextsLabelsAndIcon) {
    {
        CMessageDlg box(3000, nullptr);
        EXPECT_EQ(textsOf(box), (std::vector<std::string>{
                                    "Text", "This lens will be converted.",
                                    "The appearance of this lens will not change, but its text will no longer be "
                                    "editable after this operation."}));
        EXPECT_EQ(labelsOf(box), (std::vector<std::string>{"Proceed", "Cancel"}));
        EXPECT_EQ(box.viewIconId(), ICON_EXCLAMATION);
        EXPECT_EQ(runClicking(box, 1), 1);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Text"));
        EXPECT_EQ(box.controlAs<QPushButton>(1)->text(), QStringLiteral("Proceed"));
        EXPECT_EQ(box.controlAs<QPushButton>(2)->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(box.control(3)->isHidden());
    }
    {
        CMessageDlg box(3000, nullptr);
        EXPECT_EQ(runClicking(box, 2), 2);
        EXPECT_FALSE(box.endedByEscape());
    }
    {
        const int values[] = {0, 100, 100};
        CMessageDlg box(4023, 3, values);
        EXPECT_EQ(textsOf(box), (std::vector<std::string>{
                                    "Number", "Value out of range.",
                                    "The number must be between '0' and '100'. The closest value of '100' will "
                                    "be used instead."}));
        EXPECT_EQ(labelsOf(box), (std::vector<std::string>{"OK"}));
        EXPECT_EQ(box.viewIconId(), ICON_INFORMATION);
        EXPECT_EQ(runClicking(box, 1), 1);
        EXPECT_TRUE(box.control(2)->isHidden());
    }
    {
        const double values[] = {0.5, 2, 1.25};
        CMessageDlg box(4023, 3, values, 2);
        EXPECT_EQ(box.viewText(2),
                  "The number must be between '0.50' and '2.00'. The closest value of '1.25' will be used instead.");
    }
    {
        // An id without a string: an empty box without buttons, which Escape
        // ends with 2.
        CMessageDlg box(3999, nullptr);
        EXPECT_EQ(box.viewTextCount(), 0);
        EXPECT_EQ(box.viewLabelCount(), 0);
        uitest::whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_EQ(box.DoModal(), 2);
        EXPECT_TRUE(box.endedByEscape());
        for (int id : {1, 2, 3}) EXPECT_TRUE(box.control(id)->isHidden()) << id;
    }
}

// Parsing cases on texts given with SetMessageText (labels kept).
TEST_F(MessageDlgTest, ParsingAndPlaceholdersFollowTheMessageRules) {
    struct Case {
        const char* message;
        const char* values;
        std::vector<std::string> texts;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        // Values numbered from the smallest digit anywhere in the message.
        {"C\nFirst %1 and third %3.\nA\t", "a\nb\nc", {"C", "First a and third c."}, {"A"}},
        {"C %2\nOnly %3 here.\n", "a\\nb", {"C a", "Only b here."}, {}},
        // A placeholder without a value stays; a percent before a non-digit
        // stays; values are not scanned again.
        {"C\n%1 %2 %3 100%!\n", "%2\\nx", {"C", "%2 x %3 100%!"}, {}},
        // The ninth placeholder of a text is left as written.
        {"C\n%1%1%1%1%1%1%1%1%1\n", "v", {"C", "vvvvvvvv%1"}, {}},
        // Backslash-newline keeps the break and loses the backslashes.
        {"Cap\nOne\\\nTwo\\\\x\nSecond\nOK\t", nullptr, {"Cap", "One\nTwox", "Second"}, {"OK"}},
        // A fourth text and a fourth label are dropped.
        {"A\nB\nC\nD\nE\t F\tG\tH\t", nullptr, {"A", "B", "C"}, {"E", " F", "G"}},
        // A last part ended by neither is a text; the first character is
        // never a cut; one character gives nothing.
        {"\nTitle\nlast", nullptr, {"\nTitle", "last"}, {}},
        {"X", nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        CMessageDlg box(0, c.values);
        box.SetMessageText(0, c.message);
        EXPECT_EQ(textsOf(box), c.texts) << c.message;
        EXPECT_EQ(labelsOf(box), c.labels) << c.message;
    }
    CMessageDlg box(0, nullptr);
    box.SetMessageText(0, "Cap\n%1 is %a and %9\n");
    const CMessageDlgText& record = box.viewTextRecord(1);
    ASSERT_EQ(record.placeholderCount, 2);
    EXPECT_EQ(record.placeholderPos[0], 0);
    EXPECT_EQ(record.placeholderNum[0], 1);
    EXPECT_EQ(record.placeholderPos[1], 13);
    EXPECT_EQ(record.placeholderNum[1], 9);
}

// A text given directly keeps its caption and text and gets exactly one OK.
TEST_F(MessageDlgTest, DirectTextGetsOneOkButton) {
    CMessageDlg box(std::string("Question\nDo you agree?\nYes\tNo\t"));
    EXPECT_EQ(box.viewMessageId(), CMessageDlg::DIRECT_TEXT_ID);
    EXPECT_EQ(textsOf(box), (std::vector<std::string>{"Question", "Do you agree?"}));
    EXPECT_EQ(labelsOf(box), (std::vector<std::string>{"OK"}));
    EXPECT_EQ(box.viewIconId(), ICON_INFORMATION);
    EXPECT_EQ(runClicking(box, 1), 1);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Question"));
    EXPECT_EQ(box.controlAs<QPushButton>(1)->text(), QStringLiteral("OK"));
    EXPECT_TRUE(box.control(2)->isHidden());
}

// Layout: sizes and places from the template's pixels (m 5, icon 32 x 32,
// u 20, button height 23: minW 71, pad 14, wrapW 273). The box is widened to
// hold its centred buttons when its texts are narrower.
TEST_F(MessageDlgTest, LayoutCentresButtonsAndSizesTheBox) {
    CMessageDlg box(0, nullptr);
    box.SetMessageText(0, "Three\nA short text.\nFirst\tMiddle button label\tThird\t");
    uitest::whenModal([](QWidget* modal) {
        auto* box = static_cast<CMessageDlg*>(modal);
        const int W = box->width();
        QWidget* b1 = box->control(1);
        QWidget* b2 = box->control(2);
        QWidget* b3 = box->control(3);
        // The second label is centred; the others 4 pixels from it.
        EXPECT_EQ(b2->x(), (W - b2->width()) / 2);
        EXPECT_EQ(b1->geometry().right() + 1, b2->x() - 4);
        EXPECT_EQ(b3->x(), b2->geometry().right() + 1 + 4);
        EXPECT_EQ(b1->width(), 71 + 14);
        const int wide = QFontMetrics(b2->font()).horizontalAdvance(QStringLiteral("Middle button label"));
        EXPECT_EQ(b2->width(), std::max(71, wide) + 14);
        // Buttons 5 pixels above the bottom, 23 high.
        EXPECT_EQ(b1->y() + b1->height(), box->height() - 5);
        EXPECT_EQ(static_cast<QPushButton*>(b2)->text(), QStringLiteral("Middle button label"));
        // The text at (m + iconW + u, 4m), as wide as measured.
        QWidget* text = box->control(2105);
        const QSize measured = CMessageDlg::MeasureText(text, "A short text.", 273);
        EXPECT_EQ(text->geometry(), QRect(57, 20, measured.width(), measured.height()));
        // A short text with three buttons: the buttons set the width, with
        // a margin of m either side (the text alone would leave them out).
        EXPECT_LT(2 * 5 + 32 + 3 * 20 + measured.width(), W);
        EXPECT_EQ(W, b2->width() + 2 * (std::max(b1->width(), b3->width()) + 4) + 2 * 5);
        EXPECT_GE(b1->x(), 5);
        EXPECT_LE(b3->geometry().right() + 1, W - 5);
        EXPECT_EQ(box->height(), 3 * 5 + 2 * 23 + std::max(32, measured.height()));
        EXPECT_TRUE(box->control(2104)->isHidden());
        // The unit button's right edge 5 inside the right edge.
        EXPECT_EQ(box->control(2001)->geometry().right() + 1, W - 5);
        static_cast<QPushButton*>(b3)->click();
    });
    EXPECT_EQ(box.DoModal(), 3);

    // Two labels: 2 pixels either side of the centre.
    CMessageDlg two(3000, nullptr);
    uitest::whenModal([](QWidget* modal) {
        auto* box = static_cast<CMessageDlg*>(modal);
        EXPECT_EQ(box->control(1)->geometry().right() + 1, box->width() / 2 - 2);
        EXPECT_EQ(box->control(2)->x(), box->width() / 2 + 2);
        // Long texts set the width: 2m + iconW + 3u + the wider text.
        const int wider = std::max(box->control(2105)->width(), box->control(2104)->width());
        EXPECT_EQ(box->width(), 2 * 5 + 32 + 3 * 20 + wider);
        EXPECT_EQ(box->control(2104)->y(), box->control(2105)->geometry().bottom() + 1);
        static_cast<QPushButton*>(box->control(2))->click();
    });
    EXPECT_EQ(two.DoModal(), 2);
}

// MeasureText: a line within wrapW costs 1.5 line heights; a wider one 1.25
// per wrapped line below four lines, 1.1 from four on, one line less on an
// exact multiple of wrapW.
TEST_F(MessageDlgTest, MeasureTextWrapHeights) {
    QLabel label;
    label.setFont(platform::ui::dialogFont());
    const QFontMetrics metrics(label.font());
    const int cy = metrics.height();
    const std::string text = "A rather long line of text that certainly needs wrapping somewhere.";
    const int w = metrics.horizontalAdvance(QString::fromStdString(text));
    ASSERT_GT(w, 100);
    struct Case {
        int wrapW;
        int width;
        int height;
    };
    const int two = w * 2 / 3;       // w / two == 1: two lines
    int four = w / 3;                // w / four == 3: four lines
    if (w % four == 0) --four;       // not an exact multiple here (w / four stays 3)
    const Case cases[] = {
        {w + 10, w, static_cast<int>(cy * 1.5)},
        {two, two, static_cast<int>(cy * 2 * 1.25)},
        {four, four, static_cast<int>(cy * 4 * 1.1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMessageDlg::MeasureText(&label, text, c.wrapW), QSize(c.width, c.height)) << c.wrapW << " of " << w << " cy " << cy;
    }
    // Exact multiple: a text of width 2 * wrapW costs 3 lines less one.
    std::string exact = "WWWWWWWWWWWWWWWWWWWW";
    const int ew = metrics.horizontalAdvance(QString::fromStdString(exact));
    if (ew % 2 == 0) {
        EXPECT_EQ(CMessageDlg::MeasureText(&label, exact, ew / 2),
                  QSize(ew / 2, static_cast<int>(cy * 3 * 1.25) - static_cast<int>(cy * 1.25)));
    } else {
        EXPECT_EQ(CMessageDlg::MeasureText(&label, exact, ew),
                  QSize(ew, static_cast<int>(cy * 1.5)));  // width equal to wrapW is within it
    }
    // Lines cut at newlines and at backslash-n, each measured.
    const QSize lines = CMessageDlg::MeasureText(&label, "one\ntwo\\nthree", 273);
    EXPECT_EQ(lines.height(), 3 * static_cast<int>(cy * 1.5));
    EXPECT_EQ(lines.width(), metrics.horizontalAdvance(QStringLiteral("three")));
}

// Three boxes as they paint (DejaVu Sans 8, Fusion style, offscreen): a
// question with two buttons, a note with one, and three buttons with a
// two-line second text. Anti-aliased text may differ by a few levels.
TEST_F(MessageDlgTest, GoldenGrabsOfThreeBoxes) {
    constexpr int TOLERANCE = 24;
    struct Case {
        const char* name;
        int id;
        const char* text;  // null: the string of id
    };
    const Case cases[] = {
        {"message_3000", 3000, nullptr},
        {"message_4023", 4023, nullptr},
        {"message_three_buttons", 3001, "Snapshot\nChoose what to keep.\nThe picture\\\nand its snapshots.\nKeep\tDrop\tCancel\t"},
    };
    for (const Case& c : cases) {
        const char* values = c.id == 4023 ? "0\n100\n100" : nullptr;
        CMessageDlg box(c.text ? 0 : c.id, values);
        if (c.text) box.SetMessageText(c.id, c.text);
        QImage grabbed;
        uitest::whenModal([&grabbed](QWidget* modal) {
            grabbed = uitest::grabRgba(modal);
            static_cast<CMessageDlg*>(modal)->endDialog(1);
        });
        EXPECT_EQ(box.DoModal(), 1);
        ASSERT_FALSE(grabbed.isNull());
        EXPECT_TRUE(uitest::matchesGolden(grabbed, c.name, TOLERANCE));
    }
}

}  // namespace
