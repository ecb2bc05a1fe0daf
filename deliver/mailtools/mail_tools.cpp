#include "deliver/mailtools/mail_tools.h"

#include <QCoreApplication>
#include <QInputDialog>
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
#include "platform/ui/message_box.h"

namespace {

constexpr int RECENT_RECIPIENTS_KEPT = 20;

std::function<std::string(const std::string& server)> the_password_prompt;
std::function<MailSources(const std::string& sender)> the_sources;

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
    return ok ? text.toStdString() : std::string();
}

void keepRecipients(const std::vector<std::string>& sent) {
    platform::IniProfile profile;
    std::vector<std::string> kept = sent;
    const std::string old = profile.readString("Mail", "RecentRecipients", "");
    bool refused = false;
    for (const std::string& one : SplitAddresses(old, &refused))
        if (kept.size() < RECENT_RECIPIENTS_KEPT && std::find(kept.begin(), kept.end(), one) == kept.end())
            kept.push_back(one);
    if (kept.size() > RECENT_RECIPIENTS_KEPT) kept.resize(RECENT_RECIPIENTS_KEPT);
    std::string joined;
    for (const std::string& one : kept) joined += (joined.empty() ? "" : ";") + one;
    profile.writeString("Mail", "RecentRecipients", joined);
    int error = 0;
    profile.flush(&error);
}

}  // namespace

void SetMailPasswordPrompt(std::function<std::string(const std::string& server)> prompt) {
    the_password_prompt = std::move(prompt);
}

void SetMailSources(std::function<MailSources(const std::string& sender)> sources) {
    the_sources = std::move(sources);
}

extern "C" {

int MAPIToolsLogon() {
    const MailSettings settings = readSettings();
    return !settings.server.empty() && !settings.sender.empty() ? 1 : 0;
}

int MAPIToolsOpenAddressBook(char** recipients, int, int) {
    platform::IniProfile profile;
    bool refused = false;
    const std::vector<std::string> recent = SplitAddresses(profile.readString("Mail", "RecentRecipients", ""), &refused);
    if (recent.empty() || !recipients) return 0;
    QStringList items;
    for (const std::string& one : recent) items << QString::fromStdString(one);
    bool ok = false;
    const QString picked =
        QInputDialog::getItem(nullptr, QStringLiteral("Address Book"), QStringLiteral("Recipient:"), items, 0, false, &ok);
    if (!ok || picked.isEmpty()) return 0;
    std::string text = *recipients ? *recipients : "";
    text += (text.empty() ? "" : ";") + picked.toStdString();
    *recipients = ::strdup(text.c_str());
    return 1;
}

int MAPIToolsSendMail(const char* text, const char* subject, const char* recipients, int, const char* file_path) {
    const MailSettings settings = readSettings();
    bool refused = false;
    const std::vector<std::string> to = SplitAddresses(recipients ? recipients : "", &refused);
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
    MailResult result;
    std::thread sender([&] {
        result = SendMailMessage(settings, to, message, password, &cancel);
        done.store(true);
    });
    while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();
    std::fill(password.begin(), password.end(), '\0');
    if (!result.ok) {
        platform::ui::messageBox(QString::fromStdString(result.text));
        return 0;
    }
    keepRecipients(to);
    return 1;
}

void MAPIToolsLogoff() {}

void MAPIToolsFree(char* text) { std::free(text); }
}
