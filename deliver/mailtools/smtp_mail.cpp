/*
 * Builds a mail with one attached file as MIME text and hands it to an SMTP server through
 * libcurl. The path runs from SplitAddresses, which checks the recipients, over FreshMailSources
 * and BuildMailMessage, which yields the whole message as one string, to SendMailMessage, which
 * lets libcurl pull that string piece by piece. SendMailMessage does not check addresses again, so
 * they must have passed SplitAddresses first. The functions share no changing state; a running
 * send is linked to other threads only through the two atomics the caller may pass.
 */
#include "deliver/mailtools/smtp_mail.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

namespace {

// Strips spaces and tabs only. Text made of nothing else comes back empty, which SplitAddresses
// takes as an item to skip.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and cuts them into four 6-bit indexes: "Man" gives 19, 22, 5, 46,
// hence "TWFu". Output is appended, so Base64Lines can build many lines in one string.
void appendBase64(const unsigned char* bytes, std::size_t count, std::string& out) {
    std::size_t i = 0;
    for (; i + 2 < count; i += 3) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        const char four[4] = {BASE64[v >> 18], BASE64[(v >> 12) & 63], BASE64[(v >> 6) & 63], BASE64[v & 63]};
        out.append(four, 4);
    }
    // One or two bytes are left. The missing ones count as zero bits and '=' fills the group up to
    // four: "M" gives "TQ==", "Ma" gives "TWE=".
    if (i < count) {
        std::uint32_t v = bytes[i] << 16;
        if (i + 1 < count) v |= bytes[i + 1] << 8;
        out += BASE64[v >> 18];
        out += BASE64[(v >> 12) & 63];
        out += i + 1 < count ? BASE64[(v >> 6) & 63] : '=';
        out += '=';
    }
}

std::string base64(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    appendBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    return out;
}

// A line break inside a header value would end that header and begin another, so each CR and each
// LF turns into a space.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// A single byte from 0x80 up puts the whole subject into one encoded word: the bytes C3 A9 become
// "=?UTF-8?B?w6k=?=". The loop variable is unsigned because a signed char would never reach 0x80.
std::string encodedSubject(const std::string& subject) {
    const std::string line = oneLine(subject);
    for (unsigned char c : line)
        if (c >= 0x80) return "=?UTF-8?B?" + base64(line) + "?=";
    return line;
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// SendMailMessage puts each address between '<' and '>' and BuildMailMessage writes it into the To
// header unchanged, so characters that would close the bracket or the line must be kept out here.
bool AddressAcceptable(const std::string& address) {
    if (address.find('@') == std::string::npos) return false;
    return address.find_first_of("\r\n<>") == std::string::npos;
}

// All or nothing: "a@x; ;b@y" gives two addresses, while "a@x;bad" gives none and sets *refused. A
// blank list also gives none, but with *refused false, so callers need the flag to tell the two
// apart. The pointer must not be null.
std::vector<std::string> SplitAddresses(const std::string& list, bool* refused) {
    std::vector<std::string> addresses;
    *refused = false;
    std::size_t start = 0;
    for (;;) {
        const auto end = list.find(';', start);
        const std::string one = trim(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!one.empty()) {
            if (!AddressAcceptable(one)) {
                *refused = true;
                return {};
            }
            addresses.push_back(one);
        }
        // The end is tested after the item is handled, so the last item counts without a closing
        // ';'. After a trailing ';' the start equals the length, and substr then yields an empty
        // item that is skipped.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return addresses;
}

MailSources FreshMailSources(const std::string& sender) {
    MailSources sources;
    // The clock is read once, so Date and Message-ID carry the same second. UTC parts are used
    // because the format writes the fixed offset +0000.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &parts);
    sources.date = date;
    std::random_device random;
    // Two 32-bit values in eight hex digits each make 16 characters, which fit with the closing
    // zero. Message-ID and boundary share this token.
    char token[40];
    std::snprintf(token, sizeof token, "%08x%08x", random(), random());
    const auto at = sender.find('@');
    sources.message_id = std::string("<") + token + "." + std::to_string(now) + "@" +
                         (at == std::string::npos ? "zephyra" : sender.substr(at + 1)) + ">";
    // QuotedPrintable writes '=' only before two hex digits or a line break, and base64 has no
    // '_', so "=_" cannot turn up in either encoded body and the boundary cannot collide with
    // content.
    sources.boundary = std::string("=_Zephyra_") + token;
    return sources;
}

std::string QuotedPrintable(const std::string& text) {
    // Lines end in CR LF; each encoded line stays within 76 characters.
    std::string out;
    // Characters written since the last line break. Lines are filled to 75 to leave room for the
    // '=' of a soft break. At column 74 an escape such as "=C3" would reach 77, so it moves whole
    // to the next line and the column becomes 3.
    std::size_t column = 0;
    auto put = [&](const std::string& encoded) {
        if (column + encoded.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += encoded;
        column += encoded.size();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // LF and CR LF both count as one line break. A CR on its own falls through and is written
        // as "=0D".
        if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') ++i;
            // A space or tab before a line break is encoded.
            if (!out.empty() && column > 0 && (out.back() == ' ' || out.back() == '\t')) {
                // The blank is taken back out and goes through put again as an escape, with the
                // column lowered first so that the length check stays right: "a " before a break
                // becomes "a=20".
                const char last = out.back();
                out.pop_back();
                --column;
                char hex[4];
                std::snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned char>(last));
                put(hex);
            }
            out += "\r\n";
            column = 0;
            continue;
        }
        // '=' is left out of the literal characters because it opens an escape; it becomes "=3D".
        // Blanks stay literal here, and the line-break branch rewrites one that ends up last on
        // its line.
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') {
            put(std::string(1, static_cast<char>(c)));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "=%02X", c);
            put(hex);
        }
    }
    if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
        const char last = out.back();
        out.pop_back();
        char hex[4];
        std::snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned char>(last));
        out += hex;
    }
    return out;
}

// Each line is encoded separately, which works only because 57 is a multiple of three: padding can
// then occur on the last line alone. 100 bytes give lines of 57 and 43 bytes, or 76 and 60
// characters. Empty input gives no line.
std::string Base64Lines(const std::string& bytes) {
    // 57 bytes make each line of 76 characters.
    std::string out;
    const std::size_t lines = (bytes.size() + 56) / 57;
    out.reserve(lines * 78);
    for (std::size_t at = 0; at < bytes.size(); at += 57) {
        appendBase64(reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                     std::min<std::size_t>(57, bytes.size() - at), out);
        out += "\r\n";
    }
    return out;
}

// Holds the whole file and its encoded form in memory. The file is read before *message is
// touched, so a false answer leaves the caller's string as it was.
bool BuildMailMessage(const std::string& sender, const std::vector<std::string>& to, const std::string& subject,
                      const std::string& text, const std::string& file_path, const MailSources& sources,
                      std::string* message) {
    std::ifstream file(file_path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    // The stream was opened at its end, so the position is the file's size; it must go back to the
    // start before reading.
    std::string bytes(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    std::string joined;
    for (const std::string& one : to) {
        if (!joined.empty()) joined += ", ";
        joined += one;
    }
    const std::string name = oneLine(baseName(file_path));
    std::string& m = *message;
    m = "From: " + oneLine(sender) + "\r\n";
    m += "To: " + joined + "\r\n";
    m += "Subject: " + encodedSubject(subject) + "\r\n";
    m += "Date: " + sources.date + "\r\n";
    m += "Message-ID: " + sources.message_id + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + sources.boundary + "\"\r\n\r\n";
    m += "--" + sources.boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    // The added CR LF belongs to the delimiter that follows, so the text need not end in a line
    // break. Base64Lines ends its own lines, so nothing is added after the file.
    m += QuotedPrintable(text) + "\r\n";
    m += "--" + sources.boundary + "\r\n";
    m += "Content-Type: video/x-ms-asf; name=\"" + name + "\"\r\nContent-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    m += Base64Lines(bytes);
    m += "--" + sources.boundary + "--\r\n";
    return true;
}

namespace {

// Borrows the message, which must outlive the transfer. any_byte records that libcurl has taken
// content, which rules out a second attempt.
struct MessageSource {
    const std::string* message;
    std::size_t at = 0;
    bool any_byte = false;
};

// Gives out the next piece, as much as fits; once everything is taken it answers 0, which libcurl
// reads as the end of the upload.
std::size_t pullMessage(char* out, std::size_t size, std::size_t items, void* user) {
    auto& s = *static_cast<MessageSource*>(user);
    const std::size_t n = std::min(size * items, s.message->size() - s.at);
    std::memcpy(out, s.message->data() + s.at, n);
    s.at += n;
    if (n) s.any_byte = true;
    return n;
}

struct Watch {
    const std::atomic<bool>* cancel;
    std::atomic<std::int64_t>* sent;
};

// libcurl calls this during the transfer on the sending thread; a nonzero answer aborts it. Either
// pointer may be null, and the atomics let another thread cancel and read the count meanwhile.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    const auto* watch = static_cast<const Watch*>(user);
    if (watch->sent) watch->sent->store(static_cast<std::int64_t>(uploaded));
    return watch->cancel && watch->cancel->load() ? 1 : 0;
}

}  // namespace

// Blocks until the send ends, so a GUI needs it on another thread. A cancelled send also returns
// ok false with an error text; the caller tells it from a failure by its own cancel flag.
MailResult SendMailMessage(const MailSettings& settings, const std::vector<std::string>& to,
                           const std::string& message, const std::string& password, const std::atomic<bool>* cancel,
                           int retry_delay_ms, std::atomic<std::int64_t>* sent) {
    MailResult result;
    Watch watch{cancel, sent};
    const std::string url = std::string(settings.security == 2 ? "smtps://" : "smtp://") + settings.server + ":" +
                            std::to_string(settings.port);
    for (int attempt = 0; attempt < 2; ++attempt) {
        CURL* curl = curl_easy_init();
        char error[CURL_ERROR_SIZE] = {0};
        curl_slist* rcpt = nullptr;
        // libcurl copies each string into the list, so the temporary may go, but it keeps only a
        // pointer to the list itself. The list is therefore freed after the transfer.
        for (const std::string& one : to) rcpt = curl_slist_append(rcpt, ("<" + one + ">").c_str());
        MessageSource source{&message};
        const std::string from = "<" + settings.sender + ">";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, settings.security == 2 ? "smtps" : "smtp");
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, pullMessage);
        curl_easy_setopt(curl, CURLOPT_READDATA, &source);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
        // CURLUSESSL_ALL makes the send fail when the server offers no STARTTLS, instead of going
        // on unencrypted. With security 2 the smtps scheme already brings TLS.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, settings.security == 1 ? CURLUSESSL_ALL : CURLUSESSL_NONE);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        // Keeps libcurl from using signals for timeouts, which do not mix with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        // Without this libcurl never calls the progress function, and neither cancel nor the sent
        // count would work.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
        if (!settings.user.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, settings.user.c_str());
            if (!password.empty())
                curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
            else
                curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
        }
        if (!settings.no_verify_host.empty() && settings.no_verify_host == settings.server) {
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        }
        const CURLcode code = curl_easy_perform(curl);
        curl_slist_free_all(rcpt);
        curl_easy_cleanup(curl);
        if (code == CURLE_OK) {
            result.ok = true;
            result.text.clear();
            break;
        }
        // The buffer holds libcurl's detailed text when it wrote one; otherwise the general text
        // for the code is used.
        result.text = error[0] ? error : curl_easy_strerror(code);
        // Only a failed connection is tried again, since after that the server cannot have
        // accepted anything and no recipient gets the mail twice. A cancel already given skips the
        // wait.
        if (code != CURLE_COULDNT_CONNECT || source.any_byte || attempt == 1 || (cancel && cancel->load())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(retry_delay_ms));
    }
    return result;
}
