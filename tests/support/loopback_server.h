// A server of the test on 127.0.0.1 (a free port), answering HTTP requests
// on its own thread, bounded in time: each request's head and body are
// kept, and answered with the given status line. A listener may start late
// (the port is reserved first, listen() called after the delay).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

// Two small servers, one for HTTP and one for SMTP, stand in for the network in tests. Each
// constructor binds a loopback port chosen by the kernel and starts one thread, which polls the
// listening socket and handles clients one after another. That thread records what arrives under a
// mutex, and the test reads copies through the accessors or polls with the wait methods until a
// deadline. The destructors raise a stop flag, join the thread and only then close the listening
// socket.
struct Request {
    std::string head;
    std::string body;
    bool complete = false;  // the whole Content-Length arrived
};

// Reads from fd until pred(data) or the time runs out or the peer closes.
template <class Pred>
inline bool readUntil(int fd, std::string& data, Pred pred, int ms) {
    // One deadline covers the whole call, so a peer trickling bytes cannot extend it; each pass
    // polls only for the time left.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buffer[65536];
    // The predicate is tried before any read, so data left over from an earlier call can satisfy
    // it without touching the socket.
    while (!pred(data)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // This check also keeps a negative timeout away from poll, which would wait without limit.
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        // Bytes beyond what the predicate needed stay in data; the caller cuts off its part and
        // may pass the rest in again.
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

class HttpServer {
public:
    // status: the line after "HTTP/1.1 "; discard: bodies are counted, not kept.
    explicit HttpServer(std::string status = "200 OK", int start_after_ms = 0, bool discard = false)
        : status_(std::move(status)), discard_(discard) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname
        // then reads back the number chosen.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Without a delay the socket listens before the constructor returns, so a client can
        // connect at once and wait in the backlog. With a delay, port() is already valid but
        // connections are refused until serve() calls listen.
        if (start_after_ms == 0) ::listen(fd_, 8);
        // Started last, because the thread uses the socket and the members through this.
        thread_ = std::thread([this, start_after_ms] { serve(start_after_ms); });
    }
    ~HttpServer() {
        // The join has to come before the close, as the thread still polls the descriptor. An idle
        // thread sees the flag within about 50 ms, but a request in progress is finished or timed
        // out first.
        stop_.store(true);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::vector<Request> requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }
    // The requests once count have been kept (or the time is out).
    std::vector<Request> waitRequests(std::size_t count, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // requests() takes the lock for each check and releases it before the sleep, so the server
        // thread can add entries meanwhile. On timeout the result may hold fewer than count.
        while (requests().size() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return requests();
    }
    // Grows once per request, after its body has been read, and includes the bytes of bodies that
    // were cut short.
    std::uint64_t bodyBytes() const { return body_bytes_.load(); }

private:
    void serve(int start_after_ms) {
        if (start_after_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(start_after_ms));
            ::listen(fd_, 8);
        }
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            handle(client);
            ::close(client);
        }
    }
    void handle(int client) {
        Request request;
        std::string data;
        readUntil(client, data, [](const std::string& d) { return d.find("\r\n\r\n") != std::string::npos; }, 10000);
        const auto end = data.find("\r\n\r\n");
        // A connection that ends or times out before the blank line is neither recorded nor
        // answered.
        if (end == std::string::npos) return;
        request.head = data.substr(0, end + 4);
        // What remains after the head is the start of the body that came in the same reads.
        data.erase(0, end + 4);
        std::uint64_t length = 0;
        const auto at = request.head.find("Content-Length: ");
        // 16 is the length of "Content-Length: ", and strtoull stops at the carriage return.
        // Without that exact text the length stays 0 and the request counts as complete with no
        // further read.
        if (at != std::string::npos) length = std::strtoull(request.head.c_str() + at + 16, nullptr, 10);
        std::uint64_t received = data.size();
        if (!discard_) request.body = data;
        char buffer[1 << 16];
        // With a length of 1000 and 200 bytes already read along with the head, the loop fetches
        // the other 800. The 10 seconds apply to each wait, not to the whole body, so a long
        // upload that keeps moving is not cut off.
        while (received < length) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            received += static_cast<std::uint64_t>(got);
            if (!discard_) request.body.append(buffer, static_cast<std::size_t>(got));
        }
        body_bytes_ += received;
        request.complete = received >= length;
        // Copied out because request is moved from before the answer is sent.
        const bool answer_it = request.complete;
        {
            // Kept before the answer: a client that has its answer finds it.
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(std::move(request));
        }
        // A request cut short is still recorded, with complete false, but its connection is closed
        // without an answer.
        if (answer_it) {
            const std::string answer = "HTTP/1.1 " + status_ + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }

    std::string status_;
    bool discard_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> body_bytes_{0};
    // Guards requests_, which the server thread appends to while the test copies it.
    std::mutex lock_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// An SMTP server of the test on 127.0.0.1: EHLO offers AUTH PLAIN LOGIN (and
// no STARTTLS), every command is kept as received, the DATA as received up
// to its ending line; RCPT TO is answered with rcpt_answer.
class SmtpServer {
public:
    // stall: after DATA's 354 nothing more is read (the sender's buffers fill).
    explicit SmtpServer(std::string rcpt_answer = "250 OK", bool stall = false)
        : rcpt_answer_(std::move(rcpt_answer)), stall_(stall) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(fd_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~SmtpServer() {
        stop_.store(true);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> hold(lock_);
        return commands_;
    }
    std::string data() {
        std::lock_guard<std::mutex> hold(lock_);
        return data_;
    }
    // Waits until a session has ended (QUIT or the peer gone).
    void waitSession(int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The counter is never reset, so once one session has ended later calls return
        // immediately. A timeout is not reported to the caller.
        while (!sessions_.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    void serve() {
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            session(client);
            ::close(client);
            // Counted after the session has returned, so its commands and data are already in
            // place when waitSession() sees the change.
            ++sessions_;
        }
    }
    static void say(int client, const std::string& line) {
        ::send(client, line.data(), line.size(), MSG_NOSIGNAL);
    }
    void session(int client) {
        say(client, "220 loopback ESMTP\r\n");
        // Carries unread bytes from one command to the next, so several lines arriving in one read
        // are handled in order.
        std::string pending;
        for (;;) {
            if (!readUntil(client, pending, [](const std::string& d) { return d.find("\r\n") != std::string::npos; },
                           10000))
                return;
            const auto end = pending.find("\r\n");
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            {
                // The inner scope releases the mutex before the AUTH PLAIN branch locks it again;
                // std::mutex is not recursive.
                std::lock_guard<std::mutex> hold(lock_);
                commands_.push_back(line);
            }
            // Matches only the bare command. With the credentials on the same line, this step is
            // skipped and the 235 below answers directly.
            if (line == "AUTH PLAIN") {
                // The credentials follow on a line of their own; kept with the command.
                say(client, "334 \r\n");
                readUntil(client, pending, [](const std::string& d) { return d.find("\r\n") != std::string::npos; },
                          10000);
                const auto cut = pending.find("\r\n");
                std::lock_guard<std::mutex> hold(lock_);
                // The last entry is the AUTH PLAIN just pushed, since only this thread appends. If
                // no full line arrived, cut is npos and whatever came is kept.
                commands_.back() += " " + pending.substr(0, cut);
                pending.erase(0, cut == std::string::npos ? pending.size() : cut + 2);
            }
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            if (line.rfind("EHLO", 0) == 0) {
                say(client, "250-loopback\r\n250 AUTH PLAIN LOGIN\r\n");
            } else if (line.rfind("AUTH", 0) == 0) {
                say(client, "235 Authenticated\r\n");
            } else if (line.rfind("RCPT", 0) == 0) {
                say(client, rcpt_answer_ + "\r\n");
            } else if (line == "DATA") {
                say(client, "354 Go ahead\r\n");
                // Holds the connection open without reading until the destructor sets the flag, so
                // waitSession() cannot see this session end before then.
                if (stall_) {
                    while (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return;
                }
                // Only the tail read last can complete the ending line.
                std::size_t searched = 0;
                readUntil(client, pending, [&searched](const std::string& d) {
                    const bool found = d.find("\r\n.\r\n", searched) != std::string::npos;
                    // Steps back 5 bytes, the length of the ending, in case it is split between
                    // reads. After 100 bytes the next search starts at 95, so an ending that
                    // begins at 97 is still found.
                    searched = d.size() < 5 ? 0 : d.size() - 5;
                    return found;
                }, 10000);
                const auto stop = pending.find("\r\n.\r\n");
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    // Keeps the line break before the dot and drops the rest: for "Hi\r\n.\r\n"
                    // stop is 2, so 4 bytes are kept and 7 erased below. Each DATA replaces the
                    // previous message.
                    data_ = pending.substr(0, stop == std::string::npos ? pending.size() : stop + 2);
                }
                pending.erase(0, stop == std::string::npos ? pending.size() : stop + 5);
                say(client, "250 Queued\r\n");
            } else if (line == "QUIT") {
                say(client, "221 Bye\r\n");
                return;
            } else {
                say(client, "250 OK\r\n");
            }
        }
    }

    std::string rcpt_answer_;
    bool stall_ = false;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> sessions_{0};
    std::mutex lock_;
    std::vector<std::string> commands_;
    std::string data_;
    std::thread thread_;
};

// No proxy of the environment between the tests and their servers.
inline void keepToLoopback() {
    // Both spellings are cleared because clients differ in which they read. This changes the
    // environment of the whole process, so call it before other threads use it.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
}

}  // namespace loopback
