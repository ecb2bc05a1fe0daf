// The upload's request against an HTTP server of the test on 127.0.0.1: the
// body byte for byte, its headers, its chunks and their messages, the
// boundary the file leaves free, the answers that fail it.
#include "deliver/upload/movie_uploader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/loopback_server.h"

namespace {

namespace fs = std::filesystem;

// Parentheses are needed: braces would make a string of two characters, the one with code 27 and a
// hyphen.
const std::string HYPHENS(27, '-');

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        loopback::keepToLoopback();
        folder_ = fs::temp_directory_path() / ("upload_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Replaces a file of the same name and returns the full path; the stream is closed by then, so
    // the uploader sees the complete movie.
    std::string writeMovie(const std::string& bytes, const char* name = "ZP_movie.asf") {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // mt19937 gives the same sequence for a seed on every platform, so a failing run can be
    // repeated with the same bytes.
    static std::string randomBytes(std::size_t count, unsigned seed) {
        std::mt19937 generator(seed);
        std::string bytes(count, '\0');
        for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
        return bytes;
    }
    // Sets what the tests share. The retry delay of 300 ms is what the test of the second attempt
    // measures, and the numeric host is what the TLS test matches against the host exempt from
    // verification.
    static void fill(CMovieUploader& uploader, int port, const std::string& movie) {
        uploader.m_HostName = "127.0.0.1";
        uploader.m_Port = static_cast<std::uint16_t>(port);
        uploader.m_PageURI = "cgi/send.pl";
        uploader.m_MoviePath = movie;
        uploader.m_Recipients = "a@x;b@y";
        uploader.m_Sender = "me@here";
        uploader.m_Subject = "My movie";
        uploader.m_Message = "My message here.";
        uploader.retry_delay_ms = 300;
    }
    fs::path folder_;
};

// Writes the bytes to path and lets the uploader pick a boundary for them. The scan must leave the
// descriptor at offset 0, or an upload reading on from it would miss the start of the file.
std::string boundaryOf(const std::string& bytes, const std::string& path) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::string boundary = CMovieUploader::ChooseBoundary(fd);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::close(fd);
    return boundary;
}

// The candidates a file takes, runs split across the 4192-byte chunks.
TEST_F(UploadTest, BoundaryIsTheFirstCandidateTheFileLeavesFree) {
    // The tokens in the order they are tried; a boundary is the 27 hyphens followed by one of
    // them.
    const std::string c0 = "7d12a91ab0bf4", c1 = "7d136d26b0bf4", c2 = "7d110c31b0bf4";
    // Puts the middle of run at offset at. HYPHENS + c0 has 40 characters, so across(4192, ...)
    // starts it at 4172, with 20 characters on each side of the chunk border.
    auto across = [](std::size_t at, const std::string& run) {
        std::string bytes(at - run.size() / 2, 'x');
        return bytes + run + std::string(100, 'y');
    };
    // Cases that a matcher carrying its state from chunk to chunk can get wrong. Extra hyphens
    // before the run still count as a match, while 26 hyphens or a token cut short do not. A
    // failed match must be able to start again at the next run, and the token must follow the
    // hyphens directly. The order of the candidates in the file does not matter: with c1 before
    // c0, c2 is still the choice.
    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"nothing", std::string(10000, 'a'), c0},
        {"the first", across(4192, HYPHENS + c0), c1},
        {"the first across the second border", across(8384, "---" + HYPHENS + c0), c1},
        {"26 hyphens only", across(4192, HYPHENS.substr(1) + c0), c0},
        {"the first cut short", HYPHENS + c0.substr(0, 12) + "x", c0},
        {"the first after a broken second", HYPHENS + "7d136d2" + HYPHENS + c0, c1},
        {"a candidate not right after the run", HYPHENS + "7d1" + c0, c0},
        {"the first two", HYPHENS + c1 + "zz" + HYPHENS + c0, c2},
        {"all three", HYPHENS + c2 + HYPHENS + c1 + across(4192, HYPHENS + c0), ""},
    };
    for (const auto& [name, bytes, token] : cases) {
        SCOPED_TRACE(name);
        // An empty token stands for no candidate left, where ChooseBoundary returns an empty
        // string rather than hyphens alone.
        EXPECT_EQ(boundaryOf(bytes, (folder_ / "b.asf").string()), token.empty() ? "" : HYPHENS + token);
    }
}

// P1, the file, P2 to P6 byte for byte; the headers; the chunks and their
// messages; the file's name without its folders.
TEST_F(UploadTest, BodyAndHeadersAsTheServerReadsThem) {
    const std::string movie = randomBytes(10000, 7);
    const std::string path = writeMovie(movie);
    loopback::HttpServer server;
    CMovieUploader uploader;
        fill(uploader, server.port(), path);
    std::vector<std::tuple<std::uint32_t, std::intptr_t, std::intptr_t>> posts;
    // 201 and 202 are the message numbers the uploader is to use, the first for the start and the
    // second after each chunk.
    uploader.setNotify([&](std::uint32_t m, std::intptr_t w, std::intptr_t l) { posts.emplace_back(m, w, l); }, 201,
                       202);
    const UploadResult result = uploader.Upload();
    EXPECT_EQ(result.ok, 1) << result.text;

    const std::string b = HYPHENS + "7d12a91ab0bf4";
    const std::string expected =
        b + "\r\nContent-Disposition: form-data; name=\"file1\"; filename=\"ZP_movie.asf\"\r\nContent-Type: "
            "video/x-ms-asf\r\n\r\n" +
        movie + b + "\r\nContent-Disposition: form-data; name=\"Recipients\"\r\n\r\na@x;b@y\r\n" + b +
        "\r\nContent-Disposition: form-data; name=\"Sender\"\r\n\r\nme@here\r\n" + b +
        "\r\nContent-Disposition: form-data; name=\"Subject\"\r\n\r\nMy movie\r\n" + b +
        "\r\nContent-Disposition: form-data; name=\"Message\"\r\n\r\nMy message here.\r\n" + b + "--\r\n";
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not 10000 binary
    // bytes.
    EXPECT_TRUE(requests[0].body == expected) << "body of " << requests[0].body.size() << " bytes, "
                                              << expected.size() << " expected";
    const std::string& head = requests[0].head;
    // The page was given as "cgi/send.pl"; the request path gains the leading slash.
    EXPECT_EQ(head.rfind("POST /cgi/send.pl HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nContent-Type: multipart/form-data; boundary=" + b + "\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nConnection: Keep-Alive\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nUser-Agent: Zephyra\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n"), std::string::npos);
    // libcurl sends Accept unless told otherwise and can add Expect to a POST, so both must have
    // been taken out.
    EXPECT_EQ(head.find("Accept:"), std::string::npos);
    EXPECT_EQ(head.find("Expect:"), std::string::npos);
    // The server learns the movie's name but not the local folder it lies in, neither from the
    // headers nor from the body.
    EXPECT_EQ(head.find(folder_.string()), std::string::npos);
    EXPECT_EQ(requests[0].body.find(folder_.string()), std::string::npos);

    // The start posts 0 and the total, then each chunk posts the bytes sent so far and the total.
    // 10000 bytes make two chunks of 4192 and a last one of 1616, and only the movie's bytes
    // count, not the form parts around it.
    const std::vector<std::tuple<std::uint32_t, std::intptr_t, std::intptr_t>> chunks = {
        {201, 0, 10000}, {202, 4192, 10000}, {202, 8384, 10000}, {202, 10000, 10000}};
    EXPECT_EQ(posts, chunks);
}

// A file holding the first candidate is sent with the second; one holding
// all three is refused (109) before any connection; a missing file 108.
TEST_F(UploadTest, BoundaryFromTheFileOrNoConnection) {
    loopback::HttpServer server;
    {
        // The run starts at 4190, so two of its hyphens end the first chunk and the rest opens the
        // second; the upload must find it across that border.
        const std::string path = writeMovie(std::string(4190, 'q') + HYPHENS + "7d12a91ab0bf4");
        CMovieUploader uploader;
        fill(uploader, server.port(), path);
        EXPECT_EQ(uploader.Upload().ok, 1);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].body.rfind(HYPHENS + "7d136d26b0bf4\r\n", 0), 0u);
    }
    const std::string all = HYPHENS + "7d12a91ab0bf4" + HYPHENS + "7d136d26b0bf4" + HYPHENS + "7d110c31b0bf4";
    // A null name means that no file is written, so the path leads to nothing and opening it
    // fails.
    for (const auto& [bytes, name, message] :
         std::vector<std::tuple<std::string, const char*, int>>{{all, "all.asf", IDS_NO_BOUNDARY},
                                                                {"", nullptr, IDS_CANNOT_OPEN_MOVIE}}) {
        const std::string path = name ? writeMovie(bytes, name) : (folder_ / "missing.asf").string();
        CMovieUploader uploader;
        fill(uploader, server.port(), path);
        const UploadResult result = uploader.Upload();
        EXPECT_EQ(result.ok, 0);
        EXPECT_EQ(result.message_id, message);
    }
    // The server is shared with the block above, so the count stays at that block's one request if
    // neither refused upload sent any.
    EXPECT_EQ(server.requests().size(), 1u);
}

// A status other than 2xx fails with its line; a stop in the file data
// leaves the request unfinished after the chunk in hand.
TEST_F(UploadTest, AnswersThatFailTheUploadAndAStopAfterAChunk) {
    // 100000 bytes take 24 chunks, so a stop at the second falls well inside the file data.
    const std::string path = writeMovie(randomBytes(100000, 3));
    {
        loopback::HttpServer server("500 Internal Server Error");
        CMovieUploader uploader;
        fill(uploader, server.port(), path);
        const UploadResult result = uploader.Upload();
        EXPECT_EQ(result.ok, 0);
        EXPECT_EQ(result.text, "The server answered 500 Internal Server Error");
        // The server was reached, so the failed answer must not lead to a second attempt.
        EXPECT_EQ(server.requests().size(), 1u);
    }
    {
        loopback::HttpServer server;
        CMovieUploader uploader;
        fill(uploader, server.port(), path);
        int chunks = 0;
        uploader.setNotify(
            [&](std::uint32_t m, std::intptr_t, std::intptr_t) {
                // The stop is set from within the notification for the second chunk. The count
                // staying at 2 afterwards shows that no further chunk was reported.
                if (m == 202 && ++chunks == 2) uploader.setStop();
            },
            201, 202);
        const UploadResult result = uploader.Upload();
        EXPECT_EQ(result.ok, 0);
        EXPECT_EQ(chunks, 2);
        // The upload has to be finished before the server's record of the broken request is looked
        // at.
        uploader.waitDone();
        const auto requests = server.waitRequests(1);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_FALSE(requests[0].complete);
        // An upper bound only: at most the first form part and two chunks were handed over, and
        // the server may have read less when the connection ended.
        EXPECT_LE(requests[0].body.size(), uploader.part(1, HYPHENS + "7d12a91ab0bf4").size() + 2 * UPLOAD_CHUNK);
    }
}

// No listener: two attempts, the second after the delay, then libcurl's
// text; a listener from a little later gets the one request.
TEST_F(UploadTest, ASecondAttemptOnlyWhenNoConnectionWasMade) {
    const std::string path = writeMovie(randomBytes(5000, 9));
    int port = 0;
    {
        // Borrows a free port from a server that is gone at the end of the block, so that
        // connecting to it is refused.
        loopback::HttpServer probe;
        port = probe.port();
    }
    CMovieUploader uploader;
        fill(uploader, port, path);
    const auto start = std::chrono::steady_clock::now();
    const UploadResult result = uploader.Upload();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.ok, 0);
    EXPECT_FALSE(result.text.empty());
    // At least the 300 ms set in fill must pass, which proves the wait before the second attempt.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));

    // The 150 is shorter than the 300 ms retry delay, so an upload that comes too early still
    // meets the listener on its second attempt.
    loopback::HttpServer late("200 OK", 150);
    CMovieUploader second;
        fill(second, late.port(), path);
    EXPECT_EQ(second.Upload().ok, 1);
    EXPECT_EQ(late.requests().size(), 1u);
}

}  // namespace

namespace {

// openssl s_server with a self-signed certificate on 127.0.0.1, what it
// receives written to a file; ended by the test.
class TlsServer {
public:
    // Makes key and certificate, picks a port, then forks the server and waits for it to listen. A
    // failed step shows only through ok(), so a test must check that before using the port.
    explicit TlsServer(const std::filesystem::path& folder) : out_((folder / "received").string()) {
        const std::string key = (folder / "k.pem").string(), cert = (folder / "c.pem").string();
        // With -nodes the key has no passphrase, so nothing prompts for one. The certificate is
        // its own issuer, which is why normal verification rejects it.
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                                 " -days 1 -subj /CN=localhost >/dev/null 2>&1";
        ok_ = std::system(make.c_str()) == 0;
        {
            // The probe must be gone before openssl starts, or the port would still be in use.
            loopback::HttpServer probe;
            port_ = probe.port();
        }
        // Its input a pipe held open until the end: nothing to send.
        int input[2];
        // Close-on-exec drops the child's copies of both ends at execlp, while the dup2 copy on
        // descriptor 0 survives. The parent then holds the only write end, and the server sees no
        // end of input until stop() closes it.
        if (::pipe2(input, O_CLOEXEC) != 0) return;
        input_ = input[1];
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            // Standard output and error share this file, so received() holds the decrypted
            // requests and also anything openssl reports.
            const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            const std::string accept = "127.0.0.1:" + std::to_string(port_);
            ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(), "-key",
                     key.c_str(), "-quiet", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        // Ready once it listens (a probe connection would be its client).
        for (int i = 0; i < 200 && !listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~TlsServer() { stop(); }
    // May be called more than once: pid_ and input_ go back to -1, so the destructor does nothing
    // after a test's own call. waitpid reaps the child, leaving no zombie.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    bool ok() const { return ok_ && pid_ > 0; }
    int port() const { return port_; }
    // Reads the file anew at each call, so a test can poll it while the server writes; a file not
    // there yet gives an empty string.
    std::string received() const {
        std::ifstream in(out_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    // Tries to bind the port itself: a failing bind means that it is taken. The socket is closed
    // at once, so the probe does not hold the port against the server.
    bool listening() const {
        // The port is taken while the server listens on it.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
        ::close(fd);
        return taken;
    }
    std::string out_;
    bool ok_ = false;
    int port_ = 0;
    pid_t pid_ = -1;
    int input_ = -1;
};

// A self-signed certificate fails the upload before any request byte;
// the host named in TLSNoVerifyHost gets the request.
TEST_F(UploadTest, TlsVerifiesUnlessTheHostIsNamed) {
    const std::string path = writeMovie(randomBytes(3000, 4));
    TlsServer server(folder_);
    ASSERT_TRUE(server.ok());
    CMovieUploader verified;
    fill(verified, server.port(), path);
    verified.m_bTLS = true;
    // The exemption names localhost, but the upload goes to 127.0.0.1. The host names are
    // compared, not the machines they reach, so verification stays on.
    verified.m_NoVerifyHost = "localhost";
    const UploadResult refused = verified.Upload();
    EXPECT_EQ(refused.ok, 0);
    EXPECT_NE(refused.text.find("certificate"), std::string::npos) << refused.text;
    // The refusal has to come during the handshake, before the form or the movie is sent.
    EXPECT_EQ(server.received().find("POST"), std::string::npos);

    CMovieUploader named;
    fill(named, server.port(), path);
    named.m_bTLS = true;
    named.m_NoVerifyHost = "127.0.0.1";
    std::string named_text;
    // s_server sends no HTTP answer, so Upload would keep waiting for one. It runs in a thread
    // while this one watches what arrives.
    std::thread upload([&] { named_text = named.Upload().text; });
    // Waits up to 5 seconds for the message, the last form field, whose arrival means that the
    // movie before it was sent as well.
    for (int i = 0; i < 250 && server.received().find("My message here.") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // EXPECT and not ASSERT from here to the join: leaving the test with the thread still joinable
    // would terminate the program.
    EXPECT_NE(server.received().find("POST /cgi/send.pl HTTP/1.1"), std::string::npos) << server.received();
    EXPECT_NE(server.received().find("My message here."), std::string::npos);
    // Must come before the join, since ending the server closes the connection and lets Upload
    // return.
    server.stop();
    upload.join();
    // Read only after the join, so the thread has finished writing it. An error about the missing
    // answer is acceptable here; only one about the certificate is not.
    EXPECT_TRUE(named_text.empty() || named_text.find("certificate") == std::string::npos) << named_text;
}

}  // namespace
