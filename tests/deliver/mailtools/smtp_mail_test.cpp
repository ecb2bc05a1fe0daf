// The mail tools' message and its send to an SMTP server of the test on
// 127.0.0.1: the message byte for byte, the attachment decoding to the
// file, one RCPT TO per address, the refusals before any connection.
#include "deliver/mailtools/smtp_mail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace {

namespace fs = std::filesystem;

// Gathers six bits per character and emits a byte once eight are there. Characters outside the
// alphabet, such as the padding and the line breaks of the attachment, are skipped, so wrapped
// text decodes as it stands.
std::string decodeBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t value = 0;
    int bits = 0;
    for (char c : text) {
        const auto at = alphabet.find(c);
        if (at == std::string::npos) continue;
        value = value << 6 | static_cast<std::uint32_t>(at);
        bits += 6;
        // For "TWE=", T and W (19 and 22) give value 1238 with 12 bits, and 1238 >> 4 is 77, 'M'.
        // E brings the bits to 10 and yields 97, 'a'; the last 2 bits are padding and are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

class SmtpMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        loopback::keepToLoopback();
        // The process id keeps test processes running side by side out of each other's folder,
        // which TearDown removes whole.
        folder_ = fs::temp_directory_path() / ("smtp_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        movie_ = (folder_ / "ZP_movie.asf").string();
        bytes_.resize(1000);
        // The step 7 is odd, so 256 consecutive bytes take every value once. The 1000 bytes thus
        // include NUL, CR and LF, which a text-mode write or a C string would damage.
        for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<char>(i * 7 + 3);
        // The temporary stream closes at the end of the statement, so the movie is on disk before
        // a test reads it.
        std::ofstream(movie_, std::ios::binary).write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
        // Fixed date, message id and boundary make the built message repeatable, so it can be
        // compared with a literal.
        sources_ = {"Sun, 20 Dec 2026 01:00:00 +0000", "<fixed.1@here>", "=_B"};
    }
    void TearDown() override { fs::remove_all(folder_); }
    MailSettings settings(int port, int security = 0) const {
        MailSettings s;
        s.server = "127.0.0.1";
        s.port = port;
        s.security = security;
        s.sender = "me@here";
        return s;
    }
    fs::path folder_;
    std::string movie_;
    std::string bytes_;
    MailSources sources_;
};

TEST_F(SmtpMailTest, MessageByteForByteAndAttachmentDecodes) {
    std::string message;
    // CR and LF in the subject each become a space, so "Bcc: c@z" stays subject text and starts no
    // header. In the body a bare LF becomes CRLF and '=' becomes "=3D".
    ASSERT_TRUE(BuildMailMessage("me@here", {"a@x", "b@y"}, "Our film\r\nBcc: c@z", "Hello, world.\nSee you =)\n",
                                 movie_, sources_, &message));
    const std::string encoded = Base64Lines(bytes_);
    const std::string expected =
        "From: me@here\r\nTo: a@x, b@y\r\nSubject: Our film  Bcc: c@z\r\nDate: Sun, 20 Dec 2026 01:00:00 "
        "+0000\r\nMessage-ID: <fixed.1@here>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
        "boundary=\"=_B\"\r\n\r\n--=_B\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
        "quoted-printable\r\n\r\nHello, world.\r\nSee you =3D)\r\n\r\n--=_B\r\nContent-Type: video/x-ms-asf; "
        "name=\"ZP_movie.asf\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
        "filename=\"ZP_movie.asf\"\r\n\r\n" +
        encoded + "--=_B--\r\n";
    EXPECT_EQ(message, expected);
    // The expected text takes its attachment from Base64Lines itself; decoding it with the test's
    // own decoder is what ties it to the file's bytes.
    EXPECT_EQ(decodeBase64(encoded), bytes_);
    // The last line ends in CRLF too, so at finishes exactly on encoded.size(). MIME allows 76
    // characters for an encoded line, CRLF not counted.
    for (std::size_t at = 0; at < encoded.size();) {
        const auto end = encoded.find("\r\n", at);
        EXPECT_LE(end - at, 76u);
        at = end + 2;
    }
    // A subject that is not ASCII goes as an encoded word.
    ASSERT_TRUE(BuildMailMessage("me@here", {"a@x"}, "Fr\xc3\xbchling", "", movie_, sources_, &message));
    EXPECT_NE(message.find("\r\nSubject: =?UTF-8?B?RnLDvGhsaW5n?=\r\n"), std::string::npos);
}

TEST_F(SmtpMailTest, AddressesSplitAndRefused) {
    bool refused = false;
    EXPECT_EQ(SplitAddresses("a@x; b@y;", &refused), (std::vector<std::string>{"a@x", "b@y"}));
    EXPECT_FALSE(refused);
    // One bad entry empties the whole list, as "a@x;b" shows. Line breaks and angle brackets must
    // not pass, since an address is placed inside RCPT TO:<...>.
    for (const char* bad : {"a@x\r\nRCPT TO:<c@z>", "a@x>", "<a@x", "nobody", "a@x;b"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(SplitAddresses(bad, &refused).empty());
        EXPECT_TRUE(refused);
    }
}

// The message reaches the server as built, one RCPT TO per address, the
// password in AUTH; a 550 fails with the server's reply; STARTTLS required
// against a server without it stops before AUTH and MAIL.
TEST_F(SmtpMailTest, SendToTheLoopbackServer) {
    std::string message;
    ASSERT_TRUE(BuildMailMessage("me@here", {"a@x", "b@y"}, "s", "t", movie_, sources_, &message));
    {
        loopback::SmtpServer server;
        MailSettings s = settings(server.port());
        // A user name is set here, so the session logs in; the 550 case below leaves user and
        // password empty.
        s.user = "me";
        const MailResult result = SendMailMessage(s, {"a@x", "b@y"}, message, "Secret-42", nullptr);
        EXPECT_TRUE(result.ok) << result.text;
        // The session has to be over before its data and commands are compared.
        server.waitSession();
        EXPECT_EQ(server.data(), message);
        const auto commands = server.commands();
        std::vector<std::string> rcpt;
        std::string auth;
        for (const std::string& c : commands) {
            if (c.rfind("RCPT TO:", 0) == 0) rcpt.push_back(c);
            if (c.rfind("AUTH", 0) == 0) auth = c;
        }
        EXPECT_EQ(rcpt, (std::vector<std::string>{"RCPT TO:<a@x>", "RCPT TO:<b@y>"}));
        // The credentials are the last word of the AUTH line, in base64. With no AUTH line the
        // decoded text is empty and the check fails.
        EXPECT_NE(decodeBase64(auth.substr(auth.rfind(' ') + 1)).find("Secret-42"), std::string::npos) << auth;
    }
    {
        loopback::SmtpServer server("550 No such user");
        const MailResult result = SendMailMessage(settings(server.port()), {"a@x"}, message, "", nullptr);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.text.find("550"), std::string::npos) << result.text;
    }
    {
        loopback::SmtpServer server;
        // Security 1 makes STARTTLS a requirement, which this server does not offer. Even with a
        // user and password given, the send must end before the password could go out unencrypted.
        MailSettings s = settings(server.port(), 1);
        s.user = "me";
        const MailResult result = SendMailMessage(s, {"a@x"}, message, "Secret-42", nullptr);
        EXPECT_FALSE(result.ok);
        server.waitSession();
        for (const std::string& c : server.commands()) {
            EXPECT_EQ(c.rfind("AUTH", 0), std::string::npos) << c;
            EXPECT_EQ(c.rfind("MAIL", 0), std::string::npos) << c;
        }
    }
}

}  // namespace
