// The running program's side of the single-instance hand-off: the words a
// later start left in the hand-off file (platform/single_instance.h) are
// read on every activation or deactivation of the application, and the
// paths a later start sent over the socket (below) as they arrive; both are
// queued and handled in order:
//  1. "ActivateFromPowerPoint" (exactly): the presentation activation (the
//     application's flag set, then File New);
//  2. a word whose extension names no file kind: a message box with the
//     word as text, caption "File can't be read", information icon;
//  3. anything else: opened as a picture (the opened-by-path flag set).
// A word leaves the queue before it is handled, so a handler that runs the
// event loop (a message box) and brings another activation in finds the
// rest of the queue in order.
//
// The running program's local socket (platform/single_instance.h, 4):
// HandOffServer listens while the main frame exists and reads each
// connection as its bytes come, never waiting for them: a connection is
// dropped at its first malformed byte (the messages before it are taken), when it holds more than a message can
// and when it stays open longer than PEER_LIFE_MS; at most MAX_PEERS are
// read at once (later ones are dropped), and a peer of another user is
// dropped unread. Each complete message's paths are handed to the
// delivery, in order. A later start sends with sendToRunningProgram.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace app::application {

inline constexpr const char* ACTIVATE_FROM_PRESENTATION = "ActivateFromPowerPoint";
inline constexpr const char* FILE_CANNOT_BE_READ = "File can't be read";

// What the queue's words do.
class HandOffActions {
public:
    virtual ~HandOffActions() = default;
    virtual void activateFromPresentation() = 0;
    virtual void showUnreadable(const std::string& word) = 0;
    virtual void openPicture(const std::string& path) = 0;
};

class HandOffQueue {
public:
    explicit HandOffQueue(HandOffActions* actions) : actions_(actions) {}

    // The hand-off file (a path; "" none).
    void setFile(std::string path) { file_ = std::move(path); }
    const std::string& file() const { return file_; }

    // An activation or deactivation: the file read (unless a read is under
    // way), then the queue handled.
    void onActivateApp();
    // Appends the file's words to the queue and removes the file.
    void readHandOffFile();
    // Appends words (the paths a later start sent) to the queue.
    void enqueue(std::vector<std::string> words);
    // Handles words until the queue is empty.
    void processQueue();
    const std::deque<std::string>& queue() const { return queue_; }
    void clear() { queue_.clear(); }

private:
    HandOffActions* actions_;
    std::string file_;
    std::deque<std::string> queue_;
    bool reading_ = false;
    bool processing_ = false;
};

class HandOffServer : public QObject {
public:
    static constexpr int PEER_LIFE_MS = 10000;
    static constexpr int MAX_PEERS = 8;
    using Delivery = std::function<void(std::vector<std::string> paths)>;

    explicit HandOffServer(Delivery delivery, QObject* parent = nullptr);
    ~HandOffServer() override;
    // Listens on path (a socket left there is removed first; the socket is
    // the user's alone). False when it cannot.
    bool listen(const std::string& path);
    void close();
    bool isListening() const;
    // How long a connection may stay (milliseconds; tests shorten it).
    void setPeerLife(int ms) { peer_life_ms_ = ms; }
    // The connections being read.
    int peerCount() const { return static_cast<int>(pending_.size()); }

private:
    void accept();
    void read(QLocalSocket* socket);
    void drop(QLocalSocket* socket);

    Delivery delivery_;
    QLocalServer* server_ = nullptr;
    int peer_life_ms_ = PEER_LIFE_MS;
    std::map<QLocalSocket*, QByteArray> pending_;  // the bytes not yet read as a message
};

// A later start's side: the messages of the arguments sent to the program
// listening on socket_path. NoProgram: nobody listens there; Failed: the
// connection broke before everything was written. Bounded waits (about a
// second to connect, a few to write).
enum class HandOffSend { Sent, NoProgram, Failed };
HandOffSend sendToRunningProgram(const std::string& socket_path, const std::vector<std::string>& arguments,
                                 const std::string& working_folder);

}  // namespace app::application
