#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <vector>

#include "platform/ui/command_routing.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_map.h"
#include "support/ui/ui_test.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::Dialog;
using platform::ui::DialogTemplate;

DialogTemplate sampleTemplate() {
    return DialogTemplate{
        7001,
        "Sample",
        200,
        100,
        {
            {10, ControlKind::Icon, "", {3, 3, 20, 20}, 0},
            {2105, ControlKind::Text, "First", {50, 18, 163, 9}, 0},
            {2106, ControlKind::Edit, "12", {50, 30, 40, 12}, platform::ui::Disabled},
            {2107, ControlKind::CheckBox, "Check", {50, 45, 60, 10}, 0},
            {2108, ControlKind::RadioButton, "One", {120, 45, 30, 10}, 0},
            {2109, ControlKind::RadioButton, "Two", {150, 45, 30, 10}, 0},
            {2331, ControlKind::Progress, "", {10, 60, 180, 8}, 0},
            {1, ControlKind::PushButton, "OK", {40, 80, 40, 14}, platform::ui::Default},
            {2, ControlKind::PushButton, "Cancel", {90, 80, 40, 14}, 0},
            {3, ControlKind::PushButton, "Third", {140, 80, 40, 14}, platform::ui::Hidden},
        },
    };
}

// Dialog units become pixels with the fixed base units (6 x 13): x * 6 / 4,
// y * 13 / 8, rounded half away from zero.
TEST(DialogTemplateTest, ControlsKeepTheirIdsKindsAndPixelPositions) {
    EXPECT_EQ(platform::ui::unitsToPixelsX(3), 5);     // 4.5
    EXPECT_EQ(platform::ui::unitsToPixelsY(14), 23);   // 22.75
    EXPECT_EQ(platform::ui::unitsToPixelsX(13), 20);   // 19.5
    EXPECT_EQ(platform::ui::unitsToPixelsY(103), 167); // 167.375

    Dialog dialog(sampleTemplate());
    EXPECT_EQ(dialog.templateId(), 7001);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sample"));
    EXPECT_EQ(dialog.size(), QSize(300, 163));
    struct Expect {
        int id;
        QRect pixels;
    };
    const Expect expected[] = {
        {10, QRect(5, 5, 30, 33)},       {2105, QRect(75, 29, 245, 15)}, {2106, QRect(75, 49, 60, 20)},
        {2107, QRect(75, 73, 90, 16)},   {2331, QRect(15, 98, 270, 13)}, {1, QRect(60, 130, 60, 23)},
        {3, QRect(210, 130, 60, 23)},
    };
    for (const Expect& e : expected) {
        QWidget* control = dialog.control(e.id);
        ASSERT_NE(control, nullptr) << e.id;
        EXPECT_EQ(control->geometry(), e.pixels) << e.id;
        EXPECT_EQ(platform::ui::controlId(control), e.id);
    }
    EXPECT_NE(dialog.controlAs<QLabel>(2105), nullptr);
    EXPECT_EQ(dialog.controlAs<QLabel>(2105)->text(), QStringLiteral("First"));
    EXPECT_FALSE(dialog.control(2106)->isEnabled());
    EXPECT_NE(dialog.controlAs<QProgressBar>(2331), nullptr);
    EXPECT_TRUE(dialog.controlAs<QPushButton>(1)->isDefault());
    EXPECT_TRUE(dialog.control(3)->isHidden());
    EXPECT_EQ(dialog.control(9999), nullptr);
    // Radio buttons in a row exclude one another.
    dialog.show();
    QTest::mouseClick(dialog.controlAs<QRadioButton>(2108), Qt::LeftButton);
    QTest::mouseClick(dialog.controlAs<QRadioButton>(2109), Qt::LeftButton);
    EXPECT_FALSE(dialog.controlAs<QRadioButton>(2108)->isChecked());
    EXPECT_TRUE(dialog.controlAs<QRadioButton>(2109)->isChecked());
}

// A text's mnemonic names the control after it: the label's buddy is the
// next control that takes the focus, and Alt with the letter moves the focus
// there. A text without '&' has no buddy.
TEST(DialogTemplateTest, ATextsMnemonicFocusesTheControlAfterIt) {
    Dialog dialog(DialogTemplate{
        7002,
        "Mnemonic",
        150,
        60,
        {
            {20, ControlKind::Text, "&Name:", {5, 5, 30, 9}, 0},
            {21, ControlKind::Edit, "", {40, 5, 60, 12}, 0},
            {22, ControlKind::Text, "Plain", {5, 25, 30, 9}, 0},
            {23, ControlKind::Edit, "", {40, 25, 60, 12}, 0},
        },
    });
    EXPECT_EQ(dialog.controlAs<QLabel>(20)->buddy(), dialog.control(21));
    EXPECT_EQ(dialog.controlAs<QLabel>(22)->buddy(), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.control(23)->setFocus();
    QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(dialog.control(21)->hasFocus());
}

// A mnemonic text that no focusable control follows (a swatch frame, then
// another text) shows its name without the '&', as does the template's last
// text; "&&" stays one '&'. A drop-down list's rectangle holds its list
// opened: closed, the box is one line high.
TEST(DialogTemplateTest, UnfollowedMnemonicsAndClosedDropDownLists) {
    Dialog dialog(DialogTemplate{
        7003,
        "Closed",
        150,
        120,
        {
            {30, ControlKind::Text, "&Color:", {5, 5, 30, 8}, 0},
            {31, ControlKind::Frame, "", {40, 5, 20, 16}, 0},
            {32, ControlKind::Text, "&Scale:", {5, 25, 30, 8}, 0},
            {33, ControlKind::Edit, "", {40, 25, 30, 12}, 0},
            {34, ControlKind::ComboBox, "", {5, 45, 90, 80}, 0},
            {35, ControlKind::Text, "Salt && &Pepper", {5, 100, 60, 8}, 0},
        },
    });
    EXPECT_EQ(dialog.controlAs<QLabel>(30)->text().toStdString(), "Color:");
    EXPECT_EQ(dialog.controlAs<QLabel>(32)->buddy(), dialog.control(33));
    EXPECT_EQ(dialog.controlAs<QLabel>(32)->text().toStdString(), "&Scale:");
    EXPECT_EQ(dialog.controlAs<QLabel>(35)->text().toStdString(), "Salt & Pepper");
    QWidget* list = dialog.control(34);
    EXPECT_EQ(list->height(), list->sizeHint().height());
    EXPECT_LT(list->height(), 40);
    EXPECT_EQ(list->width(), platform::ui::unitsToPixelsX(90));
}

// A message map entry runs its handler when its control sends the
// notification; buttons 1 and 2 end the dialog with their number unless the
// map takes them.
TEST(DialogTemplateTest, MessageMapRoutesClicksAndEndsWithTheButtonsNumber) {
    std::vector<int> seen;
    {
        Dialog dialog(sampleTemplate());
        dialog.onCommand(2107, [&] { seen.push_back(2107); });
        dialog.onNotify(platform::ui::Notification::TextChanged, 2106, [&] { seen.push_back(-2106); });
        dialog.show();
        QTest::mouseClick(dialog.controlAs<QCheckBox>(2107), Qt::LeftButton);
        dialog.control(2106)->setEnabled(true);
        QTest::keyClicks(dialog.controlAs<QLineEdit>(2106), "3");
        EXPECT_EQ(seen, (std::vector<int>{2107, -2106}));
    }
    for (int id : {1, 2}) {
        Dialog dialog(sampleTemplate());
        uitest::clickInNextModal(id);
        EXPECT_EQ(dialog.runModal(), id);
    }
    {
        // The map takes button 1: the dialog goes on until the handler ends it.
        Dialog dialog(sampleTemplate());
        int clicks = 0;
        dialog.onCommand(1, [&] {
            if (++clicks == 2) dialog.endDialog(7);
        });
        uitest::whenModal([](QWidget* modal) {
            auto* ok = qobject_cast<QPushButton*>(platform::ui::findControl(modal, 1));
            ok->click();
            ok->click();
        });
        EXPECT_EQ(dialog.runModal(), 7);
        EXPECT_EQ(clicks, 2);
    }
    {
        // Escape ends with 2, Enter with the default button.
        Dialog dialog(sampleTemplate());
        uitest::whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        EXPECT_EQ(dialog.runModal(), 2);
        uitest::whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        EXPECT_EQ(dialog.runModal(), 1);
        // Enter presses the push button with the focus.
        uitest::whenModal([](QWidget* modal) {
            QApplication::setActiveWindow(modal);
            platform::ui::findControl(modal, 2)->setFocus();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        EXPECT_EQ(dialog.runModal(), 2);
    }
}

// Private messages keep their numbers and reach the handler on the target's
// thread, posted or sent.
TEST(DialogTemplateTest, PrivateMessagesReachTheirHandlers) {
    Dialog dialog(sampleTemplate());
    std::vector<std::intptr_t> got;
    dialog.onMessage(1192, [&](std::intptr_t first, std::intptr_t second) {
        got.push_back(first);
        got.push_back(second);
        return std::intptr_t{5};
    });
    platform::ui::postMessage(&dialog, 1192, 16, 2);
    platform::ui::postMessage(&dialog, 1193, 1, 1);  // no handler: dropped
    EXPECT_TRUE(got.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(got, (std::vector<std::intptr_t>{16, 2}));
    EXPECT_EQ(platform::ui::sendMessage(&dialog, 1192, 3, 4), 5);
    EXPECT_EQ(platform::ui::sendMessage(&dialog, 1193, 3, 4), 0);
}

class CountingDialog : public Dialog {
public:
    CountingDialog() : Dialog(sampleTemplate()) {}
    int inits = 0;
    bool refuse = false;

protected:
    bool initDialog() override {
        ++inits;
        controlAs<QLabel>(2105)->setText(QStringLiteral("run %1").arg(inits));
        return !refuse;
    }
};

// initDialog runs before every modal run (a refusal answers -1 and shows
// nothing); a handler that ends its command with the user exception is
// absorbed and the dialog runs on.
TEST(DialogTemplateTest, InitRunsBeforeEachModalRunAndHandlersMayEndTheirCommand) {
    CountingDialog dialog;
    int thrown = 0;
    dialog.onCommand(2107, [&] {
        ++thrown;
        throw platform::ui::UserException{};
    });
    uitest::whenModal([](QWidget* modal) {
        auto* box = qobject_cast<QCheckBox*>(platform::ui::findControl(modal, 2107));
        box->click();
        qobject_cast<QPushButton*>(platform::ui::findControl(modal, 1))->click();
    });
    EXPECT_EQ(dialog.runModal(), 1);
    EXPECT_EQ(thrown, 1);
    uitest::clickInNextModal(2);
    EXPECT_EQ(dialog.runModal(), 2);
    EXPECT_EQ(dialog.inits, 2);
    EXPECT_EQ(dialog.controlAs<QLabel>(2105)->text(), QStringLiteral("run 2"));
    dialog.refuse = true;
    EXPECT_EQ(dialog.runModal(), -1);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace

// A modal dialog placed partly off the screen (above it, left of it, past its
// right and bottom edges) is moved inside the screen's free area when shown;
// one that fits is left where it stands.
TEST(DialogTemplateTest, AShownDialogIsKeptInsideTheScreen) {
    Dialog probe(sampleTemplate());
    ASSERT_NE(probe.screen(), nullptr);
    const QRect free = probe.screen()->availableGeometry();
    const struct {
        QPoint at;
        bool moves;
    } cases[] = {
        {{free.left() + 20, free.top() + 30}, false},
        {{free.left() + 20, free.top() - 80}, true},
        {{free.left() - 50, free.top() + 30}, true},
        {{free.right() - 100, free.bottom() - 40}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.y());
        Dialog dialog(sampleTemplate());
        dialog.setModal(true);
        dialog.move(c.at);
        dialog.show();
        QCoreApplication::processEvents();
        const QRect frame = dialog.frameGeometry();
        EXPECT_TRUE(free.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                         << frame.height();
        if (!c.moves) EXPECT_EQ(dialog.pos(), c.at);
        dialog.hide();
    }
}
