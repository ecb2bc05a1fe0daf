// The mail tools the e-mail delivery calls, in place of the Simple MAPI
// tools library: a session over libcurl's SMTP with the server and sender
// of the profile's section "Mail" ("SmtpServer", "SmtpPort" 587,
// "SmtpSecurity" 1 STARTTLS required, 0 none, 2 TLS from the start,
// "SmtpUser", "Sender").
//
//  1. MAPIToolsLogon answers nonzero when server and sender are set.
//  2. MAPIToolsOpenAddressBook offers the recipients of earlier sends.
//  3. MAPIToolsSendMail sends the text and the file to each address of the
//     ";" list; nonzero on success.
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
