// CMovieUploader: the movie posted to the delivery server as one
// multipart/form-data request over libcurl, and the search that chooses its
// boundary. Toolkit-free: the notify function stands for the window the
// progress messages are posted to.
//
// Boundary (ChooseBoundary):
//  1. Candidates in order "7d12a91ab0bf4", "7d136d26b0bf4", "7d110c31b0bf4".
//     A candidate is taken by the file when a run of at least 27 '-' is
//     followed directly by its 13 characters. The file is read once in
//     chunks of UPLOAD_CHUNK bytes; the search state crosses chunk borders.
//  2. The first candidate the file does not hold gives the boundary
//     "---------------------------" + candidate; none: message 109.
//
// Request (Upload), on the caller's (worker) thread:
//  3. URL "http[s]://host:port/uri"; headers "Content-Type:
//     multipart/form-data; boundary=B", "Connection: Keep-Alive", User-Agent
//     "Zephyra", no Accept and no Expect; Content-Length = the parts and the
//     file. Body: P1, the file, P2 to P6 (delimiters are B itself, no CR LF
//     after the file's last byte, one after each text); P1's filename is
//     the movie's name without its folders.
//  4. After P1 the notify gets (start message, 0, file length); the file is
//     then read in chunks of UPLOAD_CHUNK, each followed by (chunk message,
//     bytes sent, file length). The stop flag is read before every chunk: a
//     stop aborts the request after the chunk in hand (no closing parts).
//  5. Success only on an HTTP status 2xx; another status fails with "The
//     server answered <status line>". No redirect is followed.
//  6. 30 s to connect; below 1 byte/s for 60 s aborts. When no connection
//     was made, one more attempt 2 s later; none once a byte was sent.
//  7. TLS verifies the certificate and host name, unless no_verify_host is
//     exactly the host.
//  8. The done flag is cleared while Upload runs and set when it has
//     cleaned up; waitDone blocks until then.
//
// Answers: 1 sent; 0 with message 108 (the file cannot be opened), 109 (no
// boundary) or a text (libcurl's, or the status line) in the result.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

inline constexpr std::size_t UPLOAD_CHUNK = 4192;
inline constexpr int UPLOAD_HYPHENS = 27;
inline constexpr int IDS_CANNOT_OPEN_MOVIE = 108;
inline constexpr int IDS_NO_BOUNDARY = 109;

// The streaming search of 1 over all three candidates at once.
class BoundarySearch {
public:
    static constexpr int CANDIDATES = 3;
    static const char* const kCandidates[CANDIDATES];
    void feed(const std::uint8_t* bytes, std::size_t count);
    bool found(int candidate) const { return found_[candidate]; }
    // The first candidate not found (-1 when all are).
    int firstFree() const;

private:
    std::uint64_t hyphens_ = 0;  // the current run of '-'
    int after_ = 13;             // characters since a long run ended (-1: in a run)
    bool alive_[CANDIDATES] = {false, false, false};
    bool found_[CANDIDATES] = {false, false, false};
};

struct UploadResult {
    int ok = 0;
    int message_id = 0;   // 108 or 109, else 0
    std::string text;     // a transfer failure's text
};

class CMovieUploader {
public:
    using Notify = std::function<void(std::uint32_t message, std::intptr_t w_param, std::intptr_t l_param)>;

    std::string m_HostName;
    std::string m_PageURI;
    std::uint16_t m_Port = 80;
    bool m_bTLS = false;
    std::string m_NoVerifyHost;
    std::string m_MoviePath;
    std::string m_Recipients;
    std::string m_Sender;
    std::string m_Subject;
    std::string m_Message;

    void setNotify(Notify notify, std::uint32_t start_message, std::uint32_t chunk_message);
    // The boundary (2) of the open file fd, which is positioned at its
    // start again; empty when every candidate is taken.
    static std::string ChooseBoundary(int fd);
    // The six parts of 3 for boundary.
    std::string part(int index, const std::string& boundary) const;
    // 3 to 8.
    UploadResult Upload();

    void setStop();
    bool viewStop();
    void clearStop();
    void waitDone();
    // Seconds before the second attempt (tests shorten it).
    int retry_delay_ms = 2000;

private:
    Notify notify_;
    std::uint32_t start_message_ = 0;
    std::uint32_t chunk_message_ = 0;
    std::mutex lock_;
    bool stop_ = false;
    std::mutex done_lock_;
    std::condition_variable done_changed_;
    bool done_ = true;
};
