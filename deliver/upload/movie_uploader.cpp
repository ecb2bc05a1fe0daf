/*
 * Posts a movie file and four text fields to a web server as one multipart form, streaming the
 * file instead of loading it. Upload scans the file for a boundary that does not occur in it,
 * builds the text before and after the file, and then libcurl pulls head, file and tail through
 * pullBody. Upload blocks, and other threads talk to it through the stop flag and waitDone, each
 * under its own lock. The destination, the form fields and the notify target are read without a
 * lock, so they must be set before Upload starts.
 */
#include "deliver/upload/movie_uploader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// BoundarySearch::feed relies on each candidate having exactly 13 characters and no '-'. A
// candidate of another length would need the 12 and 13 there changed too. The order is the order
// of preference in firstFree.
const char* const BoundarySearch::kCandidates[BoundarySearch::CANDIDATES] = {"7d12a91ab0bf4", "7d136d26b0bf4",
                                                                             "7d110c31b0bf4"};

// The run length, offset and flags are members, so a candidate cut in two by the end of one chunk
// is still found in the next. after_ is negative inside a run of hyphens, 0 to 12 while comparing,
// and 13 when idle.
void BoundarySearch::feed(const std::uint8_t* bytes, std::size_t count) {
    // No candidate holds '-': a hyphen always starts or lengthens a run; the
    // characters after a long enough run are compared with every candidate
    // still alive at their offset.
    for (std::size_t i = 0; i < count; ++i) {
        if (after_ >= 13) {
            // Nothing to compare until the next run: skip to its first '-'.
            const void* dash = std::memchr(bytes + i, '-', count - i);
            if (!dash) return;
            // The distance is taken from the start of the buffer, not from the search position,
            // because i indexes the whole buffer.
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(dash) - bytes);
        }
        const char c = static_cast<char>(bytes[i]);
        if (c == '-') {
            // A hyphen during a comparison drops it and starts a new run at 1. A run longer than
            // needed still counts, since its last hyphens can be the boundary's own.
            hyphens_ = after_ < 0 ? hyphens_ + 1 : 1;
            after_ = -1;
            continue;
        }
        if (after_ < 0) {
            if (hyphens_ < UPLOAD_HYPHENS) {
                hyphens_ = 0;
                after_ = 13;  // nothing to compare until the next run
                continue;
            }
            // The first character after a long enough run: all candidates are possible again and
            // the comparison starts at offset 0.
            after_ = 0;
            for (bool& alive : alive_) alive = true;
        }
        if (after_ >= 13) continue;
        for (int k = 0; k < CANDIDATES; ++k) {
            // The candidates are followed side by side because they share the start "7d1". A '3'
            // at offset 3 leaves only the second one alive. A match at offset 12 is complete, and
            // found_ then stays set for the rest of the scan.
            alive_[k] = alive_[k] && kCandidates[k][after_] == c;
            if (alive_[k] && after_ == 12) found_[k] = true;
        }
        ++after_;
    }
}

// Meaningful only after the whole file has been fed. -1 means that each candidate occurs in the
// file.
int BoundarySearch::firstFree() const {
    for (int k = 0; k < CANDIDATES; ++k)
        if (!found_[k]) return k;
    return -1;
}

// The two numbers are passed through to notify unchanged. Upload copies all three into each
// attempt, and the calls arrive on the thread that runs Upload, so notify has to bring them to
// another thread itself.
void CMovieUploader::setNotify(Notify notify, std::uint32_t start_message, std::uint32_t chunk_message) {
    notify_ = std::move(notify);
    start_message_ = start_message;
    chunk_message_ = chunk_message;
}

// Reads from the current position, so the descriptor must stand at the start; it is put back there
// afterwards. The result includes the leading hyphens, and an empty string means that no candidate
// is free.
std::string CMovieUploader::ChooseBoundary(int fd) {
    BoundarySearch search;
    std::vector<std::uint8_t> chunk(UPLOAD_CHUNK);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got <= 0) break;
        search.feed(chunk.data(), static_cast<std::size_t>(got));
    }
    ::lseek(fd, 0, SEEK_SET);
    const int free = search.firstFree();
    if (free < 0) return {};
    return std::string(UPLOAD_HYPHENS, '-') + BoundarySearch::kCandidates[free];
}

namespace {

// Only the file name goes to the server, not the local directories.
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Starts with the line break that ends the boundary's line and stops inside the open quote of the
// name, so whoever appends the name must also close the quote.
const char* const kDisposition = "\r\nContent-Disposition: form-data; name=\"";

}  // namespace

// Part 1 stops after the blank line that ends its headers, because pullBody sends the file's bytes
// next. Parts 2 to 5 are complete fields, and other indexes give the closing line.
std::string CMovieUploader::part(int index, const std::string& boundary) const {
    auto text = [&](const char* name, const std::string& value) {
        return boundary + kDisposition + name + "\"\r\n\r\n" + value + "\r\n";
    };
    switch (index) {
        case 1:
            return boundary + kDisposition + "file1\"; filename=\"" + baseName(m_MoviePath) +
                   "\"\r\nContent-Type: video/x-ms-asf\r\n\r\n";
        case 2: return text("Recipients", m_Recipients);
        case 3: return text("Sender", m_Sender);
        case 4: return text("Subject", m_Subject);
        case 5: return text("Message", m_Message);
        default: return boundary + "--\r\n";
    }
}

// Takes effect when pullBody next needs a chunk from the file, not at once.
void CMovieUploader::setStop() {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
}

bool CMovieUploader::viewStop() {
    std::lock_guard<std::mutex> hold(lock_);
    return stop_;
}

// Upload does not lower the flag itself. One left over from an earlier run would end the next
// upload before its first chunk, so this has to be called in between.
void CMovieUploader::clearStop() {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = false;
}

// The flag is tested under the lock, so an Upload that finished before the wait began is not
// missed. It stays up until the next Upload lowers it, so a waiter has to know that the run it
// means has begun.
void CMovieUploader::waitDone() {
    std::unique_lock<std::mutex> hold(done_lock_);
    done_changed_.wait(hold, [&] { return done_; });
}

namespace {

// The body as libcurl pulls it: P1, the file chunk by chunk, P2 to P6.
struct BodySource {
    CMovieUploader* uploader = nullptr;
    std::function<void(std::uint32_t, std::intptr_t, std::intptr_t)> notify;
    std::uint32_t start_message = 0;
    std::uint32_t chunk_message = 0;
    // Borrowed: Upload opens and closes it.
    int fd = -1;
    std::int64_t file_length = 0;
    // Counts bytes read from the file, which runs ahead of what the network has taken by up to one
    // chunk.
    std::int64_t sent = 0;
    std::string head;
    std::string tail;
    std::size_t head_at = 0;
    std::size_t tail_at = 0;
    std::vector<char> chunk = std::vector<char>(UPLOAD_CHUNK);
    std::size_t chunk_size = 0;
    // Equal to chunk_size when the chunk is used up and the next read is due.
    std::size_t chunk_at = 0;
    bool file_started = false;
    bool file_done = false;
    // Lets Upload tell a requested stop from a transfer error, as both make libcurl return a
    // failure.
    bool stopped = false;
    bool any_byte = false;
};

// Fills the buffer across the borders of head, file and tail. With room for 1000 bytes and a head
// of 150, the head goes in first and up to 850 bytes of the file follow in the same call. The
// positions live in BodySource, so the next call goes on where this one ended.
std::size_t pullBody(char* out, std::size_t size, std::size_t items, void* user) {
    auto& s = *static_cast<BodySource*>(user);
    const std::size_t room = size * items;
    std::size_t given = 0;
    while (given < room) {
        if (s.head_at < s.head.size()) {
            const std::size_t n = std::min(room - given, s.head.size() - s.head_at);
            std::memcpy(out + given, s.head.data() + s.head_at, n);
            s.head_at += n;
            given += n;
            continue;
        }
        // Sent once per attempt, when the head is out and before the first read, so the receiver
        // learns the total length first.
        if (!s.file_started) {
            s.file_started = true;
            if (s.notify) s.notify(s.start_message, 0, static_cast<std::intptr_t>(s.file_length));
        }
        if (!s.file_done) {
            if (s.chunk_at < s.chunk_size) {
                const std::size_t n = std::min(room - given, s.chunk_size - s.chunk_at);
                std::memcpy(out + given, s.chunk.data() + s.chunk_at, n);
                s.chunk_at += n;
                given += n;
                continue;
            }
            // Asked only between chunks, and before the test for the file's end, so a stop during
            // the last chunk still counts. Once the tail has begun, the stop flag is no longer
            // read.
            if (s.uploader->viewStop()) {
                s.stopped = true;
                // Bytes already copied are handed over first. The next call finds the chunk still
                // empty and, with the flag still up, aborts. Answering 0 instead would tell
                // libcurl that the body is complete.
                if (given > 0) break;
                return CURL_READFUNC_ABORT;
            }
            if (s.sent >= s.file_length) {
                s.file_done = true;
                continue;
            }
            const ssize_t got = ::read(s.fd, s.chunk.data(), s.chunk.size());
            if (got <= 0) {
                s.file_done = true;
                continue;
            }
            s.chunk_size = static_cast<std::size_t>(got);
            s.chunk_at = 0;
            s.sent += got;
            if (s.notify) s.notify(s.chunk_message, static_cast<std::intptr_t>(s.sent),
                                   static_cast<std::intptr_t>(s.file_length));
            continue;
        }
        if (s.tail_at < s.tail.size()) {
            const std::size_t n = std::min(room - given, s.tail.size() - s.tail_at);
            std::memcpy(out + given, s.tail.data() + s.tail_at, n);
            s.tail_at += n;
            given += n;
            continue;
        }
        break;
    }
    if (given > 0) s.any_byte = true;
    return given;
}

// libcurl passes one header line per call, without a closing zero, hence the explicit length.
// "HTTP/1.1 404 Not Found" is kept as "404 Not Found". A later status line replaces an earlier
// one, so the final answer wins over an interim one. Returning anything but n would fail the
// transfer.
std::size_t keepStatusLine(char* data, std::size_t size, std::size_t items, void* user) {
    const std::size_t n = size * items;
    auto* status = static_cast<std::string*>(user);
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const auto space = line.find(' ');
        *status = space == std::string::npos ? line : line.substr(space + 1);
    }
    return n;
}

}  // namespace

// Local failures are reported in message_id and network or server failures in text. A requested
// stop leaves text empty, so that the caller has no error to show.
UploadResult CMovieUploader::Upload() {
    {
        std::lock_guard<std::mutex> hold(done_lock_);
        done_ = false;
    }
    UploadResult result;
    // Each return goes through here, otherwise waitDone would block for good. The flag is set
    // under the lock, and waiters are woken after its release so that they can take it at once.
    auto finish = [&]() {
        {
            std::lock_guard<std::mutex> hold(done_lock_);
            done_ = true;
        }
        done_changed_.notify_all();
        return result;
    };
    const int fd = ::open(m_MoviePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.message_id = IDS_CANNOT_OPEN_MOVIE;
        return finish();
    }
    const std::string boundary = ChooseBoundary(fd);
    if (boundary.empty()) {
        ::close(fd);
        result.message_id = IDS_NO_BOUNDARY;
        return finish();
    }
    // The size comes from the open descriptor, so it belongs to the same file even if the path is
    // replaced meanwhile.
    struct stat st {};
    ::fstat(fd, &st);
    const std::string tail = part(2, boundary) + part(3, boundary) + part(4, boundary) + part(5, boundary) +
                             part(6, boundary);
    const std::string head = part(1, boundary);

    // The slash is added here, so m_PageURI is meant to come without a leading one.
    const std::string url = std::string(m_bTLS ? "https://" : "http://") + m_HostName + ":" +
                            std::to_string(m_Port) + "/" + m_PageURI;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each attempt starts with fresh positions and the file rewound, because the body must be
        // sent from its first byte.
        BodySource source;
        source.uploader = this;
        source.notify = notify_;
        source.start_message = start_message_;
        source.chunk_message = chunk_message_;
        source.fd = fd;
        source.file_length = st.st_size;
        source.head = head;
        source.tail = tail;
        ::lseek(fd, 0, SEEK_SET);

        CURL* curl = curl_easy_init();
        char error[CURL_ERROR_SIZE] = {0};
        std::string status;
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, ("Content-Type: multipart/form-data; boundary=" + boundary).c_str());
        headers = curl_slist_append(headers, "Connection: Keep-Alive");
        headers = curl_slist_append(headers, "Accept:");
        // A header name with nothing after the colon removes the header libcurl would add itself.
        // Without Expect the body goes out at once instead of waiting for an interim answer.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The exact body length, announced before any byte is sent: a head of 150, a tail of 600
        // and a file of 1000000 bytes give 1000750.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(head.size() + tail.size()) + static_cast<curl_off_t>(st.st_size));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, pullBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &source);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Zephyra");
        // A redirect is not followed, so a 302 ends up as a failure with its status line in the
        // text.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keepStatusLine);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &status);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, m_bTLS ? "https" : "http");
        if (m_bTLS && !m_NoVerifyHost.empty() && m_NoVerifyHost == m_HostName) {
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        }
        const CURLcode code = curl_easy_perform(curl);
        // The response code has to be fetched before the handle is cleaned up.
        long http = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);

        // CURLE_OK only says that the exchange was completed; a 404 arrives here too, so the
        // status decides about success.
        if (code == CURLE_OK) {
            if (http >= 200 && http < 300) {
                result.ok = 1;
            } else {
                result.text = "The server answered " + (status.empty() ? std::to_string(http) : status);
            }
            break;
        }
        // Tested before the error text is set, because the abort came from pullBody on request and
        // is no failure to report.
        if (source.stopped) {
            result.text.clear();
            break;
        }
        result.text = error[0] ? error : curl_easy_strerror(code);
        // A second attempt is made only when no connection came about and no byte of the body was
        // taken, so the server cannot receive the same movie twice.
        const bool no_connection = code == CURLE_COULDNT_CONNECT && !source.any_byte;
        if (!no_connection || attempt == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(retry_delay_ms));
    }
    ::close(fd);
    return finish();
}
