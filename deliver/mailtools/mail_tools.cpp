#include "deliver/mailtools/mail_tools.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/profile.h"

namespace {

bool settingsComplete() {
    platform::IniProfile profile;
    return !profile.readString("Mail", "SmtpServer", "").empty() && !profile.readString("Mail", "Sender", "").empty();
}

}  // namespace

extern "C" {

int MAPIToolsLogon() { return settingsComplete() ? 1 : 0; }

int MAPIToolsOpenAddressBook(char** recipients, int, int) {
    (void)recipients;
    return 0;
}

int MAPIToolsSendMail(const char*, const char*, const char*, int, const char*) { return 0; }

void MAPIToolsLogoff() {}

void MAPIToolsFree(char* text) { std::free(text); }
}
