// The mail tools' message and its SMTP send over libcurl (toolkit-free).
//
//  1. Addresses: a ";" list, each address trimmed of spaces, empty ones
//     skipped. An address holding CR, LF, '<' or '>', or no '@', is refused
//     before any connection; CR and LF in a subject become spaces.
//  2. The message: From, To (the addresses joined by ", "), Subject (RFC
//     2047 base64 words when not ASCII), Date, Message-ID, MIME-Version,
//     multipart/mixed: the text as UTF-8 quoted-printable, the file as
//     video/x-ms-asf in base64 lines of 76 under its file name. Date,
//     Message-ID and boundary come from the given sources.
//  3. The send: "smtp://server:port" with STARTTLS required (security 1),
//     none (0), or "smtps://" (2); certificates and host names verified
//     unless no_verify_host is exactly the server; MAIL FROM the sender,
//     one RCPT TO per address; AUTH with the user and the password when a
//     user is set (libcurl reads ~/.netrc when no password is given). 30 s
//     to connect, below 1 byte/s for 60 s aborts; a second attempt 2 s later
//     only when no connection was made. Verbose output stays off.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct MailSettings {
    std::string server;
    int port = 587;
    int security = 1;
    std::string user;
    std::string sender;
    std::string no_verify_host;
};

struct MailSources {
    std::string date;        // "Sun, 20 Dec 2026 01:00:00 +0000"
    std::string message_id;  // "<...@...>"
    std::string boundary;
};

// 1: the addresses of a ";" list (empty when one is refused, *refused set).
std::vector<std::string> SplitAddresses(const std::string& list, bool* refused);
bool AddressAcceptable(const std::string& address);
// Sources from the clock and random bytes.
MailSources FreshMailSources(const std::string& sender);
// 2; false when the file cannot be read.
bool BuildMailMessage(const std::string& sender, const std::vector<std::string>& to, const std::string& subject,
                      const std::string& text, const std::string& file_path, const MailSources& sources,
                      std::string* message);
std::string QuotedPrintable(const std::string& text);
std::string Base64Lines(const std::string& bytes);

struct MailResult {
    bool ok = false;
    std::string text;  // the failure's text (the server's reply when it gave one)
};

// 3. cancel, when set, stops the transfer; sent, when given, follows the
// bytes of the message sent so far.
MailResult SendMailMessage(const MailSettings& settings, const std::vector<std::string>& to,
                           const std::string& message, const std::string& password, const std::atomic<bool>* cancel,
                           int retry_delay_ms = 2000, std::atomic<std::int64_t>* sent = nullptr);
