// The mail tools the e-mail delivery calls, in place of the Simple MAPI
// tools library: a session over libcurl's SMTP with the server and sender
// of the profile's section "Mail" ("SmtpServer", "SmtpPort" 587,
// "SmtpSecurity" 1 STARTTLS required, 0 none, 2 TLS from the start,
// "SmtpUser", "Sender").
//
//  1. MAPIToolsLogon answers nonzero when server and sender are set;
//     otherwise the Mail settings dialog (template 1030) asks for them and
//     writes them on OK; Cancel, or OK leaving either empty, answers 0.
//  2. MAPIToolsOpenAddressBook offers the recipients of earlier sends; the
//     one picked is added to the text (a new string, MAPIToolsFree).
//  3. MAPIToolsSendMail sends the text and the file to each address of the
//     ";" list (deliver/mailtools/smtp_mail.h) beside the GUI thread, whose
//     events go on, a window showing its progress with Cancel (a cancelled
//     send answers 0 and shows nothing); nonzero on success, which keeps the addresses in
//     "RecentRecipients" (at most 20). A failure shows the server's reply.
//     With "SmtpUser" set the password comes from ~/.netrc, else a password
//     field asks once per send; it is never stored, logged or shown.
//  4. MAPIToolsFree frees what the tools handed out; MAPIToolsLogoff ends
//     the session.
// GUI thread.
#pragma once

extern "C" {
int MAPIToolsLogon();
int MAPIToolsOpenAddressBook(char** recipients, int reserved, int flag);
int MAPIToolsSendMail(const char* text, const char* subject, const char* recipients, int reserved,
                      const char* file_path);
void MAPIToolsLogoff();
void MAPIToolsFree(char* text);
}

#include <functional>
#include <string>

struct MailSources;
// Tests: the password asked for a server (else a password field), and the
// Date, Message-ID and boundary of a message (else the clock's and random).
void SetMailPasswordPrompt(std::function<std::string(const std::string& server)> prompt);
void SetMailSources(std::function<MailSources(const std::string& sender)> sources);
