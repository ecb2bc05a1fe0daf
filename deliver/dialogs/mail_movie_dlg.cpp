/*
 * Takes recipients, subject and message text, then runs m_Convert on a worker thread while the
 * dialog stays responsive. The worker never ends the dialog itself: it posts DELIVER_MESSAGE_DONE,
 * whose handler joins the thread and ends with OK or Cancel. Cancelling during a conversion sets
 * cancel_requested_, asks the render callback to stop and leaves the closing to that same message.
 * converting_ is shared between the two threads under lock_.
 */
#include "deliver/dialogs/mail_movie_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "deliver/dialogs/upload_movie_dlg.h"
#include "deliver/entry/zpdeliver_module.h"
#include "deliver/mailtools/mail_tools.h"
#include "deliver/mailtools/smtp_mail.h"
#include "deliver/render/deliver_render_callback.h"
#include "platform/ui/message_box.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using M = CMailMovieDlg;

const DialogTemplate& mailTemplate() {
    static const DialogTemplate t{
        M::TEMPLATE_ID,
        "Set Movie Directly",
        260,
        172,
        {
            {M::ID_TO, ControlKind::PushButton, "To...", {7, 7, 40, 14}, 0},
            {M::ID_RECIPIENTS, ControlKind::Edit, "", {52, 7, 200, 14}, 0},
            {-1, ControlKind::Text, "Subject:", {7, 27, 40, 8}, 0},
            {M::ID_SUBJECT, ControlKind::Edit, "", {52, 25, 200, 14}, 0},
            {M::ID_MESSAGE, ControlKind::Edit, "", {7, 44, 245, 80}, platform::ui::Multiline},
            {M::ID_STATUS, ControlKind::Text, "", {7, 129, 245, 8}, 0},
            {M::ID_PROGRESS, ControlKind::Progress, "", {7, 139, 245, 10}, platform::ui::Hidden},
            {M::ID_SEND, ControlKind::PushButton, "Send", {148, 154, 50, 14}, 0},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {202, 154, 50, 14}, 0},
        },
    };
    return t;
}

}  // namespace

CMailMovieDlg::CMailMovieDlg(QWidget* parent) : platform::ui::Dialog(mailTemplate(), parent) {
    onCommand(ID_SEND, [this] { send(); });
    onCommand(ID_TO, [this] { addressBook(); });
    onMessage(DELIVER_MESSAGE_DONE, [this](std::intptr_t result, std::intptr_t) {
        // The message is posted from inside the job, so the thread may still be finishing; it is
        // joined before the dialog ends.
        worker_.wait();
        // A conversion that returns 0 after the user pressed Cancel still ends as Cancel.
        endDialog(result != 0 || cancel_requested_.load() ? platform::ui::ID_CANCEL : platform::ui::ID_OK);
        return 0;
    });
    onMessage(DELIVER_MESSAGE_PROGRESS, [this](std::intptr_t done, std::intptr_t total) {
        // A total of zero or less is ignored, which avoids dividing by zero. 45 done of 180 sets
        // the bar to 25.
        if (total > 0)
            if (auto* bar = controlAs<QProgressBar>(ID_PROGRESS))
                bar->setValue(static_cast<int>(static_cast<long long>(done) * 100 / total));
        return 0;
    });
}

// The job uses this, lock_ and converting_, so the thread must end before any member is destroyed.
// The stop request comes first to shorten the wait.
CMailMovieDlg::~CMailMovieDlg() {
    DeliverCallback().setStop(true);
    worker_.wait();
}

bool CMailMovieDlg::initDialog() {
    cancel_requested_.store(false);
    if (auto* bar = controlAs<QProgressBar>(ID_PROGRESS)) {
        bar->setRange(0, 100);
        bar->hide();
    }
    return true;
}

void CMailMovieDlg::readControls() {
    if (auto* edit = controlAs<QLineEdit>(ID_RECIPIENTS)) m_Recipients = edit->text().toStdString();
    if (auto* edit = controlAs<QLineEdit>(ID_SUBJECT)) m_Subject = edit->text().toStdString();
    if (auto* edit = controlAs<QPlainTextEdit>(ID_MESSAGE)) m_Text = edit->toPlainText().toStdString();
}

void CMailMovieDlg::fixSeparators() {
    // The corrected text goes into the edit first, so that readControls picks up the same text the
    // user sees.
    if (auto* edit = controlAs<QLineEdit>(ID_RECIPIENTS)) edit->setText(FixRecipientSeparators(edit->text()));
    readControls();
}

void CMailMovieDlg::addressBook() {
    fixSeparators();
    char* text = const_cast<char*>(m_Recipients.c_str());
    // Starts at m_Recipients' own buffer. A different pointer afterwards means a new string, which
    // is copied and then released; the unchanged pointer must not be freed, as the string owns it.
    char* picked = text;
    if (MAPIToolsOpenAddressBook(&picked, 0, 1) && picked && picked != text) {
        m_Recipients = picked;
        MAPIToolsFree(picked);
        if (auto* edit = controlAs<QLineEdit>(ID_RECIPIENTS)) edit->setText(QString::fromStdString(m_Recipients));
    }
    if (auto* edit = controlAs<QLineEdit>(ID_RECIPIENTS)) {
        edit->setFocus();
        edit->end(false);
    }
}

void CMailMovieDlg::send() {
    // started() holds from the start until the thread is joined, so a second Send in that time
    // does nothing.
    if (worker_.started()) return;
    DeliverResources scope;
    fixSeparators();
    bool refused = false;
    // Text that is not empty can still split into no addresses, so both cases are tested before
    // any control changes.
    if (m_Recipients.empty() || SplitAddresses(m_Recipients, &refused).empty()) {
        platform::ui::messageBox(IDS_NO_RECIPIENT);
        return;
    }
    if (auto* bar = controlAs<QProgressBar>(ID_PROGRESS)) bar->show();
    if (auto* button = controlAs<QPushButton>(ID_SEND)) button->setEnabled(false);
    if (auto* status = controlAs<QLabel>(ID_STATUS)) status->setText(QStringLiteral("Converting file"));
    worker_.start([this] {
        {
            std::lock_guard<std::mutex> hold(lock_);
            converting_ = true;
        }
        // The lock is not held here; otherwise cancel() would block the GUI thread for the whole
        // conversion. With no m_Convert set, the result is 0 and the dialog ends with OK.
        const int result = m_Convert ? m_Convert(m_Context) : 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            converting_ = false;
        }
        // Posted rather than called, so that the dialog is ended on the GUI thread.
        platform::ui::postMessage(this, DELIVER_MESSAGE_DONE, result);
    });
}

// Left empty so that a default OK action does not close the dialog; OK comes from the worker's
// report.
void CMailMovieDlg::ok() {}

void CMailMovieDlg::cancel() {
    // Set before the state is examined, so a report already on its way also ends as Cancel.
    cancel_requested_.store(true);
    bool converting = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        converting = converting_;
    }
    // running() covers the moments when the thread has been started but has not yet set
    // converting_, or has cleared it and not yet returned.
    if (converting || worker_.running()) {
        DeliverCallback().setStop(true);
        return;  // the worker's report ends the dialog
    }
    worker_.wait();
    endDialog(platform::ui::ID_CANCEL);
}

void CMailMovieDlg::keyPressEvent(QKeyEvent* event) {
    // Return moves from recipients to subject to message. It is accepted wherever the focus is, so
    // the base dialog never handles it as a default key.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focus = focusWidget();
        if (focus && focus == control(ID_RECIPIENTS)) {
            if (QWidget* next = control(ID_SUBJECT)) next->setFocus();
        } else if (focus && focus == control(ID_SUBJECT)) {
            if (QWidget* next = control(ID_MESSAGE)) next->setFocus();
        }
        event->accept();
        return;
    }
    platform::ui::Dialog::keyPressEvent(event);
}
