/*
 * Runs a movie delivery in two phases behind a modal dialog. send() checks the texts, copies them
 * into the uploader and starts one worker, which converts the movie and then uploads it. The
 * worker leaves the widgets alone and reports through posted messages, whose handlers move the bar
 * and the status text until onDone() ends the dialog. The caller fills in the path, host, page and
 * conversion before Send. cancel() and the destructor set the stop flags first and then wait,
 * because the worker uses the dialog's members.
 */
#include "deliver/dialogs/upload_movie_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "deliver/entry/zpdeliver_module.h"
#include "deliver/mailtools/mail_tools.h"
#include "deliver/render/deliver_render_callback.h"
#include "platform/profile.h"
#include "platform/ui/message_box.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using D = CUploadMovieDlg;

const DialogTemplate& uploadTemplate() {
    // Built on first use and kept, so the returned reference stays valid. The labels carry -1
    // because no code looks them up, and the bar stays hidden until send() shows it.
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Send Movie Via Server",
        260,
        190,
        {
            {D::ID_TO, ControlKind::PushButton, "To...", {7, 7, 40, 14}, 0},
            {D::ID_RECIPIENTS, ControlKind::Edit, "", {52, 7, 200, 14}, 0},
            {-1, ControlKind::Text, "From:", {7, 27, 40, 8}, 0},
            {D::ID_SENDER, ControlKind::Edit, "", {52, 25, 200, 14}, 0},
            {-1, ControlKind::Text, "Subject:", {7, 45, 40, 8}, 0},
            {D::ID_SUBJECT, ControlKind::Edit, "", {52, 43, 200, 14}, 0},
            {D::ID_MESSAGE, ControlKind::Edit, "", {7, 62, 245, 80}, platform::ui::Multiline},
            {D::ID_STATUS, ControlKind::Text, "", {7, 147, 245, 8}, 0},
            {D::ID_PROGRESS, ControlKind::Progress, "", {7, 157, 245, 10}, platform::ui::Hidden},
            {D::ID_SEND, ControlKind::PushButton, "Send", {148, 172, 50, 14}, 0},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {202, 172, 50, 14}, 0},
        },
    };
    return t;
}

// A missing control or one of another kind reads as empty text, so send() refuses it like an
// unfilled recipient or sender field.
QString textOf(QWidget* widget) {
    if (auto* edit = dynamic_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* text = dynamic_cast<QPlainTextEdit*>(widget)) return text->toPlainText();
    return {};
}

}  // namespace

QString FixRecipientSeparators(const QString& text) {
    // The search starts at index 1, so ",a" stays as typed. Once a later comma is found every
    // comma is replaced: "a,b" becomes "a;b" and ",a,b" becomes ";a;b".
    if (text.indexOf(QLatin1Char(','), 1) < 1) return text;
    QString fixed = text;
    fixed.replace(QLatin1Char(','), QLatin1Char(';'));
    return fixed;
}

CUploadMovieDlg::CUploadMovieDlg(QWidget* parent) : platform::ui::Dialog(uploadTemplate(), parent) {
    onCommand(ID_SEND, [this] { send(); });
    onCommand(ID_TO, [this] { addressBook(); });
    onMessage(DELIVER_MESSAGE_DONE, [this](std::intptr_t result, std::intptr_t) {
        onDone(result);
        return 0;
    });
    onMessage(DELIVER_MESSAGE_FILE_START, [](std::intptr_t, std::intptr_t) { return 0; });
    onMessage(DELIVER_MESSAGE_PROGRESS, [this](std::intptr_t value, std::intptr_t total) {
        setProgress(value, total);
        return 0;
    });
    onMessage(DELIVER_MESSAGE_UPLOADING, [this](std::intptr_t, std::intptr_t) {
        if (auto* status = controlAs<QLabel>(ID_STATUS)) status->setText(QStringLiteral("Uploading file"));
        // From here setProgress() maps the upload's own 0 to 100 percent onto the bar's remaining
        // 20 to 100.
        first_ = 20;
        span_ = 80;
        return 0;
    });
}

CUploadMovieDlg::~CUploadMovieDlg() {
    // The worker's lambda holds this, so it must have finished before the members go. Without the
    // stop flags the wait would last for the rest of the conversion and upload.
    m_Uploader.setStop();
    DeliverCallback().setStop(true);
    worker_.wait();
}

bool CUploadMovieDlg::initDialog() {
    DeliverResources scope;
    if (auto* subject = controlAs<QLineEdit>(ID_SUBJECT)) subject->setText(platform::ui::loadString(IDS_DEFAULT_SUBJECT));
    if (auto* message = controlAs<QPlainTextEdit>(ID_MESSAGE))
        message->setPlainText(platform::ui::loadString(IDS_DEFAULT_MESSAGE));
    if (auto* bar = controlAs<QProgressBar>(ID_PROGRESS)) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->hide();
    }
    return true;
}

void CUploadMovieDlg::fixSeparators() {
    if (auto* edit = controlAs<QLineEdit>(ID_RECIPIENTS)) edit->setText(FixRecipientSeparators(edit->text()));
}

void CUploadMovieDlg::addressBook() {
    if (!MAPIToolsLogon()) return;
    fixSeparators();
    auto* edit = controlAs<QLineEdit>(ID_RECIPIENTS);
    if (!edit) return;
    const std::string typed = edit->text().toStdString();
    // The tools read this text and, on a pick, replace the pointer with a string of their own. A
    // changed pointer therefore marks a result that has to go back through MAPIToolsFree, while
    // typed keeps owning the old text.
    char* text = const_cast<char*>(typed.c_str());
    char* picked = text;
    if (MAPIToolsOpenAddressBook(&picked, 0, 0) && picked && picked != text) {
        edit->setText(QString::fromUtf8(picked));
        MAPIToolsFree(picked);
    }
    MAPIToolsLogoff();
    edit->setFocus();
    edit->end(false);
}

void CUploadMovieDlg::send() {
    if (worker_.started()) return;
    DeliverResources scope;
    fixSeparators();
    if (auto* bar = controlAs<QProgressBar>(ID_PROGRESS)) bar->show();
    // The texts are copied here, on the GUI thread, because the worker may not read widgets.
    m_Uploader.m_MoviePath = m_MoviePath;
    m_Uploader.m_Recipients = textOf(control(ID_RECIPIENTS)).toStdString();
    m_Uploader.m_Sender = textOf(control(ID_SENDER)).toStdString();
    m_Uploader.m_Subject = textOf(control(ID_SUBJECT)).toStdString();
    m_Uploader.m_Message = textOf(control(ID_MESSAGE)).toStdString();
    int refusal = 0;
    if (m_Uploader.m_HostName.empty())
        refusal = IDS_HOST_NOT_SET;
    else if (m_Uploader.m_PageURI.empty())
        refusal = IDS_PAGE_NOT_SET;
    else if (m_Uploader.m_Recipients.empty())
        refusal = IDS_NO_RECIPIENT;
    else if (m_Uploader.m_Sender.empty())
        refusal = IDS_NO_SENDER;
    // Returning before worker_.start() leaves the Send button enabled, so the user can fill in the
    // field and try again.
    if (refusal != 0) {
        platform::ui::messageBox(refusal);
        return;
    }
    {
        platform::IniProfile profile;
        m_Uploader.m_bTLS = profile.readInt("ZephyraPref", "WebTLS", 0) == 1;
        m_Uploader.m_NoVerifyHost = profile.readString("ZephyraPref", "TLSNoVerifyHost", "");
    }
    QPointer<CUploadMovieDlg> self(this);
    m_Uploader.setNotify(
        [self](std::uint32_t message, std::intptr_t w, std::intptr_t l) {
            if (self) platform::ui::postMessage(self, static_cast<int>(message), w, l);
        },
        DELIVER_MESSAGE_FILE_START, DELIVER_MESSAGE_PROGRESS);
    if (auto* button = controlAs<QPushButton>(ID_SEND)) button->setEnabled(false);
    if (auto* status = controlAs<QLabel>(ID_STATUS)) status->setText(QStringLiteral("Converting file"));
    first_ = 0;
    span_ = 20;
    // A null m_Convert counts as a successful conversion. The phase message is posted ahead of
    // Upload() so that the bar's span changes before upload progress arrives, and failure_ is
    // stored before the final message so that onDone() finds it. A failed conversion leaves
    // failure_ untouched and ends with 0.
    worker_.start([this] {
        const int converted = m_Convert ? m_Convert(m_Context) : 0;
        std::intptr_t result = 0;
        if (converted == 0 && !cancelled_.load()) {
            platform::ui::postMessage(this, DELIVER_MESSAGE_UPLOADING);
            UploadResult upload = m_Uploader.Upload();
            result = upload.ok;
            if (!upload.ok) {
                std::lock_guard<std::mutex> hold(error_lock_);
                failure_ = std::move(upload);
            }
        }
        platform::ui::postMessage(this, DELIVER_MESSAGE_DONE, result);
    });
}

void CUploadMovieDlg::setProgress(std::intptr_t value, std::intptr_t total) {
    // A total of zero or less would make the division below meaningless. With 50 of 200 done, the
    // conversion gives 50 * 20 / 200 + 0 = 5 and the upload 50 * 80 / 200 + 20 = 40.
    if (total <= 0) return;
    if (auto* bar = controlAs<QProgressBar>(ID_PROGRESS))
        bar->setValue(static_cast<int>(static_cast<long long>(value) * span_ / total + first_));
}

void CUploadMovieDlg::onDone(std::intptr_t result) {
    // A second result must not show the message or start the closing timer again.
    if (ending_) return;
    ending_ = true;
    UploadResult failure;
    {
        std::lock_guard<std::mutex> hold(error_lock_);
        failure = failure_;
    }
    // After a Cancel the failure is expected and stays silent. A message id takes precedence over
    // the uploader's text, and with neither set no box appears.
    if (!result && !cancelled_.load()) {
        DeliverResources scope;
        if (failure.message_id != 0)
            platform::ui::messageBox(failure.message_id);
        else if (!failure.text.empty())
            platform::ui::messageBox(QString::fromStdString(failure.text));
    }
    QTimer::singleShot(end_delay_ms, this, [this, result] {
        worker_.wait();
        endDialog(result ? platform::ui::ID_OK : platform::ui::ID_CANCEL);
    });
}

// Empty so that an OK command cannot end the dialog; the OK answer comes from onDone() after an
// upload that succeeded.
void CUploadMovieDlg::ok() {}

void CUploadMovieDlg::cancel() {
    cancelled_.store(true);
    DeliverCallback().setStop(true);
    m_Uploader.setStop();
    worker_.wait();
    endDialog(platform::ui::ID_CANCEL);
}

void CUploadMovieDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focus = focusWidget();
        const int order[4] = {ID_RECIPIENTS, ID_SENDER, ID_SUBJECT, ID_MESSAGE};
        // The loop stops at 3 because the message field is last and has no successor; order[i + 1]
        // then reaches index 3 at most. Enter is accepted even when no field matches, so it never
        // gets to the base class.
        for (int i = 0; i < 3; ++i) {
            if (focus && focus == control(order[i])) {
                if (QWidget* next = control(order[i + 1])) next->setFocus();
                break;
            }
        }
        event->accept();
        return;
    }
    platform::ui::Dialog::keyPressEvent(event);
}
