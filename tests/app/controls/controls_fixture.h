// What the control tests share: a test dialog built from a template with the
// controls' ids, a recorder that answers every box the controls show, and
// direct mouse events.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/control_messages.h"
#include "app/shell/message_dlg.h"
#include "app/shell/message_services.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "support/ui/ui_test.h"

namespace controlstest {

// Ids of the test dialog.
inline constexpr int INT_EDIT = 101;
// Handlers and lookups go by id, so the ids here must differ from one another and from the ID_OK
// and ID_CANCEL that the template also uses.
inline constexpr int SECOND_EDIT = 102;
inline constexpr int FLOAT_EDIT = 103;
inline constexpr int BUDDY_EDIT = 104;
inline constexpr int HIGH_BUDDY_EDIT = 105;
inline constexpr int OTHER_BUTTON = 50;
inline constexpr int NO_BUTTON = 7;
inline constexpr int SLIDER = 201;
inline constexpr int SECOND_SLIDER = 202;
inline constexpr int CONNECTOR = 301;
inline constexpr int SPIN = 401;
inline constexpr int COMBO = 402;
inline constexpr int RATIO_COMBO = 403;

// The sliders, the connector and the spin are plain Text items that only hold an id and a place
// for the real control; the edits, combos and buttons are made as what they are.
inline platform::ui::DialogTemplate testTemplate() {
    using platform::ui::ControlKind;
    platform::ui::DialogTemplate t;
    t.id = 9100;
    t.caption = "Controls";
    t.width = 300;
    t.height = 200;
    t.controls = {
        {INT_EDIT, ControlKind::Edit, "", {10, 10, 60, 12}, 0},
        {SECOND_EDIT, ControlKind::Edit, "", {80, 10, 60, 12}, 0},
        {FLOAT_EDIT, ControlKind::Edit, "", {150, 10, 60, 12}, 0},
        {BUDDY_EDIT, ControlKind::Edit, "", {10, 30, 60, 12}, 0},
        {HIGH_BUDDY_EDIT, ControlKind::Edit, "", {80, 30, 60, 12}, 0},
        {SLIDER, ControlKind::Text, "", {10, 60, 100, 10}, 0},
        {SECOND_SLIDER, ControlKind::Text, "", {10, 90, 100, 10}, 0},
        {CONNECTOR, ControlKind::Text, "", {150, 60, 40, 60}, 0},
        {SPIN, ControlKind::Text, "", {220, 10, 10, 12}, 0},
        {COMBO, ControlKind::ComboBox, "", {220, 30, 60, 60}, 0},
        {RATIO_COMBO, ControlKind::ComboBox, "", {220, 50, 60, 60}, platform::ui::Editable},
        {OTHER_BUTTON, ControlKind::PushButton, "Other", {10, 170, 40, 14}, 0},
        {NO_BUTTON, ControlKind::PushButton, "No", {60, 170, 40, 14}, 0},
        {platform::ui::ID_OK, ControlKind::PushButton, "OK", {180, 170, 40, 14}, platform::ui::Default},
        {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {230, 170, 40, 14}, 0},
    };
    return t;
}

// A box the controls showed: its message id (-1 for the toolkit's box), its
// texts joined with '|', and the widget that had the focus beneath it.
struct ShownBox {
    int id = 0;
    std::string text;
    // Stays 0 when no child of the dialog has the focus.
    int focusId = 0;
};

// Answers every modal box while it lives (its first button), recording it.
class BoxRecorder {
public:
    // The timer keeps firing inside a modal box's own event loop, so a box is answered while the
    // code that opened it is still blocked. The dialog is not owned and must outlive the recorder.
    explicit BoxRecorder(const QWidget* dialog) : dialog_(dialog) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    // A reference to the live list: a later box or clear() changes what the caller sees through
    // it, so copy an entry that has to last.
    const std::vector<ShownBox>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        // A box that was just answered can still be the active modal on the next tick; this check
        // keeps it from being recorded twice.
        if (!modal || modal == answered_.data()) return;
        // Marked before its kind is known, so a modal of neither kind below is passed over,
        // unrecorded and left open.
        answered_ = modal;
        ShownBox shown;
        // Asks the dialog and not the application: the box may hold the application's focus, while
        // the dialog remembers which child had it.
        if (QWidget* focus = dialog_->focusWidget()) shown.focusId = platform::ui::controlId(focus);
        if (auto* box = dynamic_cast<CMessageDlg*>(modal)) {
            shown.id = box->viewMessageId();
            // Texts "a" and "b" become "a|b"; the first gets no bar before it.
            for (int i = 0; i < box->viewTextCount(); ++i) shown.text += (i ? "|" : "") + box->viewText(i);
            boxes_.push_back(shown);
            box->endDialog(1);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown.id = -1;
            shown.text = box->text().toStdString();
            boxes_.push_back(shown);
            box->done(QMessageBox::Ok);
        }
    }
    const QWidget* dialog_;
    QTimer timer_;
    QPointer<QWidget> answered_;  // null once that box is gone (the next may reuse its address)
    std::vector<ShownBox> boxes_;
};

// The test dialog, shown and active, with message counters.
class ControlsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        installShellStrings();
        dialog_ = std::make_unique<platform::ui::Dialog>(testTemplate());
        dialog_->onMessage(controls::MSG_CONTROL_NOTIFY, [this](std::intptr_t id, std::intptr_t record) {
            // The record arrives as an integer holding its address. Only the code is copied out,
            // so the pointer is not kept beyond the call.
            const auto* notify = reinterpret_cast<const controls::ControlNotify*>(record);
            notifies_.push_back({static_cast<int>(id), notify->code});
            return std::intptr_t{0};
        });
        dialog_->onMessage(controls::MSG_CONTROL_COMMAND, [this](std::intptr_t id, std::intptr_t) {
            commands_.push_back(static_cast<int>(id));
            return std::intptr_t{0};
        });
        dialog_->onMessage(controls::MSG_EDIT_VALUE, [this](std::intptr_t id, std::intptr_t value) {
            values_.push_back({static_cast<int>(id), static_cast<long>(value)});
            return std::intptr_t{0};
        });
        controls::setBeepWatcher([this] { ++beeps_; });
        dialog_->showModeless();
        QApplication::setActiveWindow(dialog_.get());
        // A failure here skips the test body but still runs TearDown, which then finds recorder_
        // null; reset() accepts that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
        recorder_ = std::make_unique<BoxRecorder>(dialog_.get());
    }
    void TearDown() override {
        // The order matters: the beep watcher captures this fixture and the recorder points at the
        // dialog, so both go before the dialog is destroyed.
        controls::setBeepWatcher({});
        recorder_.reset();
        dialog_.reset();
    }

    QLineEdit* edit(int id) const { return dialog_->controlAs<QLineEdit>(id); }
    QWidget* control(int id) const { return dialog_->control(id); }
    // Gives the placeholder id the pixel rectangle.
    void place(int id, const QRect& r) const { dialog_->control(id)->setGeometry(r); }
    const std::vector<ShownBox>& boxes() const { return recorder_->boxes(); }
    // The dialog active again (a box that closed leaves no window active on
    // the offscreen platform).
    void activate() const {
        if (QApplication::activeWindow() == dialog_.get()) return;
        QApplication::setActiveWindow(dialog_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }
    // The widget with the focus inside the dialog.
    QWidget* focused() const { return dialog_->focusWidget(); }
    // Activates first, because a child of an inactive window gets the focus only once that window
    // is active. The Tab reason makes a QLineEdit select all its text, so keys typed next replace
    // the old value.
    void focus(int id) const {
        activate();
        dialog_->control(id)->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    // The point is in the widget's own coordinates. On release the left button is the cause but is
    // no longer held, so held is empty, as in a real release. sendEvent returns only after the
    // widget has handled the event.
    static void mouse(QWidget* widget, QEvent::Type type, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    static void click(QWidget* widget, QPoint at) {
        mouse(widget, QEvent::MouseButtonPress, at);
        mouse(widget, QEvent::MouseButtonRelease, at);
    }

    std::unique_ptr<platform::ui::Dialog> dialog_;
    std::unique_ptr<BoxRecorder> recorder_;
    int beeps_ = 0;
    std::vector<std::pair<int, int>> notifies_;  // (id, code)
    std::vector<int> commands_;
    std::vector<std::pair<int, long>> values_;   // (id, value)
};

}  // namespace controlstest
