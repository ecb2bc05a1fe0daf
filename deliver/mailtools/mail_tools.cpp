/*
 * Provides mail tools with a MAPI-like interface on top of SMTP, with the profile's "Mail" section
 * as their shared state. MAPIToolsLogon makes sure a server and a sender are stored, asking
 * through a settings dialog if needed. MAPIToolsSendMail reads the settings afresh, builds the
 * message and transfers it on a second thread while the GUI thread shows progress. Recipients of a
 * successful send are stored and later offered by MAPIToolsOpenAddressBook.
 */
#include "deliver/mailtools/mail_tools.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QProgressDialog>
#include <QLineEdit>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "deliver/mailtools/smtp_mail.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

namespace {

constexpr int RECENT_RECIPIENTS_KEPT = 20;

// Both hooks are optional: while one is empty, the built-in password dialog or FreshMailSources is
// used instead.
std::function<std::string(const std::string& server)> the_password_prompt;
std::function<MailSources(const std::string& sender)> the_sources;

// A missing server or sender comes back empty, which MAPIToolsLogon takes as incomplete settings.
// The default security 1 is "STARTTLS required" in the settings dialog's list. The password is not
// part of the profile.
MailSettings readSettings() {
    platform::IniProfile profile;
    MailSettings settings;
    settings.server = profile.readString("Mail", "SmtpServer", "");
    settings.port = profile.readInt("Mail", "SmtpPort", 587);
    settings.security = profile.readInt("Mail", "SmtpSecurity", 1);
    settings.user = profile.readString("Mail", "SmtpUser", "");
    settings.sender = profile.readString("Mail", "Sender", "");
    settings.no_verify_host = profile.readString("Mail", "TLSNoVerifyHost", "");
    return settings;
}

// True when ~/.netrc names the server (libcurl reads the password there).
bool netrcNames(const std::string& server) {
    const char* home = std::getenv("HOME");
    // Without HOME, or with a file that cannot be read and so gives empty text, the answer is
    // false and the user is asked for the password.
    if (!home) return false;
    std::ifstream file(std::string(home) + "/.netrc");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find("machine " + server) != std::string::npos;
}

std::string askPassword(const std::string& server) {
    if (the_password_prompt) return the_password_prompt(server);
    bool ok = false;
    const QString text = QInputDialog::getText(nullptr, QStringLiteral("Mail"),
                                               QStringLiteral("Password for %1:").arg(QString::fromStdString(server)),
                                               QLineEdit::Password, QString(), &ok);
    // A cancelled prompt gives the same empty string as an empty entry.
    return ok ? text.toStdString() : std::string();
}

void keepRecipients(const std::vector<std::string>& sent) {
    platform::IniProfile profile;
    // The new recipients come first and old ones not among them follow: "a@x;b@x;c@x" stored and
    // c@x, d@x sent gives "c@x;d@x;a@x;b@x". The comparison is exact, so a different letter case
    // counts as another address.
    std::vector<std::string> kept = sent;
    const std::string old = profile.readString("Mail", "RecentRecipients", "");
    bool refused = false;
    for (const std::string& one : SplitAddresses(old, &refused))
        if (kept.size() < RECENT_RECIPIENTS_KEPT && std::find(kept.begin(), kept.end(), one) == kept.end())
            kept.push_back(one);
    // The loop above stops adding at the limit, so this cuts the list when the new recipients
    // alone exceed it.
    if (kept.size() > RECENT_RECIPIENTS_KEPT) kept.resize(RECENT_RECIPIENTS_KEPT);
    std::string joined;
    for (const std::string& one : kept) {
        if (!joined.empty()) joined += ';';
        joined += one;
    }
    profile.writeString("Mail", "RecentRecipients", joined);
    // The flush error is not passed on: the mail has already been sent, and MAPIToolsSendMail
    // still answers 1.
    int error = 0;
    profile.flush(&error);
}

// The Mail settings dialog: server, port, security, user and sender; OK
// writes them to the profile.
constexpr int MAIL_SETTINGS_TEMPLATE = 1030;
constexpr int ID_SERVER = 1031, ID_PORT = 1032, ID_SECURITY = 1033, ID_USER = 1034, ID_SENDER = 1035;

// The ids tie each field to initDialog(), which fills it, and to ok(), which stores it, so a new
// field needs a line in all three places.
const platform::ui::DialogTemplate& settingsTemplate() {
    using platform::ui::ControlKind;
    static const platform::ui::DialogTemplate t{
        MAIL_SETTINGS_TEMPLATE,
        "Mail",
        200,
        110,
        {
            {-1, ControlKind::Text, "SMTP server:", {7, 9, 60, 8}, 0},
            {ID_SERVER, ControlKind::Edit, "", {70, 7, 123, 12}, 0},
            {-1, ControlKind::Text, "Port:", {7, 25, 60, 8}, 0},
            {ID_PORT, ControlKind::Edit, "", {70, 23, 40, 12}, 0},
            {-1, ControlKind::Text, "Security:", {7, 41, 60, 8}, 0},
            {ID_SECURITY, ControlKind::ComboBox, "", {70, 39, 123, 60}, 0},
            {-1, ControlKind::Text, "User:", {7, 57, 60, 8}, 0},
            {ID_USER, ControlKind::Edit, "", {70, 55, 123, 12}, 0},
            {-1, ControlKind::Text, "Sender:", {7, 73, 60, 8}, 0},
            {ID_SENDER, ControlKind::Edit, "", {70, 71, 123, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {90, 91, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {143, 91, 50, 14}, 0},
        },
    };
    return t;
}

// Edits the stored settings: the profile is read when the dialog opens and written in ok(), so
// Cancel leaves it unchanged.
class MailSettingsDlg : public platform::ui::Dialog {
public:
    MailSettingsDlg() : platform::ui::Dialog(settingsTemplate()) {}
    bool initDialog() override {
        const MailSettings s = readSettings();
        auto set = [this](int id, const std::string& text) {
            if (auto* edit = controlAs<QLineEdit>(id)) edit->setText(QString::fromStdString(text));
        };
        set(ID_SERVER, s.server);
        set(ID_PORT, std::to_string(s.port));
        set(ID_USER, s.user);
        set(ID_SENDER, s.sender);
        // The position in the list is the number stored as SmtpSecurity, 0 to 2, so reordering the
        // items would change the meaning of saved profiles. A stored value outside that range,
        // such as 7, selects 1.
        if (auto* box = controlAs<QComboBox>(ID_SECURITY)) {
            box->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS required"),
                           QStringLiteral("TLS from the start")});
            box->setCurrentIndex(s.security >= 0 && s.security <= 2 ? s.security : 1);
        }
        return true;
    }
    void ok() override {
        platform::IniProfile profile;
        auto text = [this](int id) {
            auto* edit = controlAs<QLineEdit>(id);
            return edit ? edit->text().trimmed().toStdString() : std::string();
        };
        // Text that does not parse and numbers outside 1 to 65535, such as 0 or 70000, are stored
        // as 587 without a message.
        std::int32_t port = 587;
        if (!platform::parseProfileInt(text(ID_PORT), &port) || port < 1 || port > 65535) port = 587;
        profile.writeString("Mail", "SmtpServer", text(ID_SERVER));
        profile.writeInt("Mail", "SmtpPort", port);
        if (auto* box = controlAs<QComboBox>(ID_SECURITY)) profile.writeInt("Mail", "SmtpSecurity", box->currentIndex());
        profile.writeString("Mail", "SmtpUser", text(ID_USER));
        profile.writeString("Mail", "Sender", text(ID_SENDER));
        // Flushed before the dialog ends because MAPIToolsLogon then reads the settings again
        // through a new IniProfile.
        int error = 0;
        profile.flush(&error);
        endDialog(platform::ui::ID_OK);
    }
};

}  // namespace

// The prompt is called on the thread that runs MAPIToolsSendMail, before the transfer thread
// starts. An empty function brings the built-in dialog back.
void SetMailPasswordPrompt(std::function<std::string(const std::string& server)> prompt) {
    the_password_prompt = std::move(prompt);
}

void SetMailSources(std::function<MailSources(const std::string& sender)> sources) {
    the_sources = std::move(sources);
}

extern "C" {

int MAPIToolsLogon() {
    // The user name may stay empty. The check runs again after the dialog because its OK accepts
    // blank fields.
    auto complete = [] {
        const MailSettings settings = readSettings();
        return !settings.server.empty() && !settings.sender.empty();
    };
    if (complete()) return 1;
    MailSettingsDlg dialog;
    if (dialog.runModal() != platform::ui::ID_OK) return 0;
    return complete() ? 1 : 0;
}

int MAPIToolsOpenAddressBook(char** recipients, int, int) {
    platform::IniProfile profile;
    bool refused = false;
    const std::vector<std::string> recent = SplitAddresses(profile.readString("Mail", "RecentRecipients", ""), &refused);
    // With no stored recipients there is nothing to pick from and no dialog opens. Every return of
    // 0 leaves *recipients as it was.
    if (recent.empty() || !recipients) return 0;
    QStringList items;
    for (const std::string& one : recent) items << QString::fromStdString(one);
    bool ok = false;
    const QString picked =
        QInputDialog::getItem(nullptr, QStringLiteral("Address Book"), QStringLiteral("Recipient:"), items, 0, false, &ok);
    if (!ok || picked.isEmpty()) return 0;
    // The pick is appended to the text passed in: "a@x" and a pick of b@x give "a@x;b@x". The
    // caller's old string is not freed, and the new copy is released with MAPIToolsFree.
    std::string text = *recipients ? *recipients : "";
    if (!text.empty()) text += ';';
    text += picked.toStdString();
    *recipients = ::strdup(text.c_str());
    return 1;
}

int MAPIToolsSendMail(const char* text, const char* subject, const char* recipients, int, const char* file_path) {
    const MailSettings settings = readSettings();
    bool refused = false;
    const std::vector<std::string> to = SplitAddresses(recipients ? recipients : "", &refused);
    // One refused address stops the whole mail, and this happens before a password is asked for or
    // a connection is made.
    if (refused || to.empty() || !AddressAcceptable(settings.sender)) return 0;
    const MailSources sources = the_sources ? the_sources(settings.sender) : FreshMailSources(settings.sender);
    std::string message;
    if (!BuildMailMessage(settings.sender, to, subject ? subject : "", text ? text : "", file_path ? file_path : "",
                          sources, &message))
        return 0;
    std::string password;
    if (!settings.user.empty() && !netrcNames(settings.server)) password = askPassword(settings.server);
    // The transfer runs beside the GUI thread, whose events go on.
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::atomic<std::int64_t> sent{0};
    // Not atomic: the thread writes it before setting done, and it is read after the join.
    MailResult result;
    QProgressDialog window(QStringLiteral("Sending mail"), QStringLiteral("Cancel"), 0, 100);
    window.setWindowTitle(QStringLiteral("Mail"));
    window.setWindowModality(Qt::ApplicationModal);
    // Zero shows the window at once instead of after Qt's default delay. With auto-close and
    // auto-reset off, reaching 100 does not hide or reset it while the transfer is still
    // finishing.
    window.setMinimumDuration(0);
    window.setAutoClose(false);
    window.setAutoReset(false);
    window.show();
    // The lambda captures this function's locals by reference, so the thread must be joined before
    // any return below.
    std::thread sender([&] {
        result = SendMailMessage(settings, to, message, password, &cancel, 2000, &sent);
        done.store(true);
    });
    // Each round handles GUI events, passes a Cancel on to the transfer through the flag and
    // updates the percentage: 3000 of 12000 bytes sent gives 25.
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (window.wasCanceled()) cancel.store(true);
        window.setValue(static_cast<int>(sent.load() * 100 / static_cast<std::int64_t>(message.size())));
    }
    sender.join();
    window.hide();
    std::fill(password.begin(), password.end(), '\0');
    // Checked ahead of the result so that a transfer the user cancelled shows no error text.
    if (cancel.load()) return 0;
    if (!result.ok) {
        platform::ui::messageBox(QString::fromStdString(result.text));
        return 0;
    }
    keepRecipients(to);
    return 1;
}

// Nothing to release: no connection or session is kept between calls, as each one reads the
// profile itself.
void MAPIToolsLogoff() {}

// Matches the strdup in MAPIToolsOpenAddressBook; null is accepted, as free() ignores it.
void MAPIToolsFree(char* text) { std::free(text); }
}
