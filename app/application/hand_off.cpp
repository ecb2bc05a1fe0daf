/*
 * Takes words from later starts of the program, by file or by local socket, and acts on them in
 * order. The queue collects words and hands each to one of three actions. The server gathers each
 * connection's bytes in a map, cuts complete messages from them and passes their paths to the
 * delivery callback; a connection belongs to the server only while it has an entry in that map.
 * The last function is the sending end, which connects, writes its messages and waits for them to
 * leave.
 */
#include "app/application/hand_off.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <utility>
#include <vector>

#include "engine/geometry/curves/vl_utilities.h"
#include "platform/single_instance.h"

namespace app::application {

// The reading flag bars only a second read of the file; the queue is handled in either case.
void HandOffQueue::onActivateApp() {
    if (!reading_) readHandOffFile();
    processQueue();
}

void HandOffQueue::readHandOffFile() {
    if (file_.empty()) return;
    reading_ = true;
    std::vector<std::string> words;
    if (platform::takeHandOffFile(file_, &words)) {
        for (std::string& word : words) queue_.push_back(std::move(word));
    }
    reading_ = false;
}

// Only appends: the words wait until processQueue runs, or are picked up by a run already under
// way.
void HandOffQueue::enqueue(std::vector<std::string> words) {
    for (std::string& word : words) queue_.push_back(std::move(word));
}

void HandOffQueue::processQueue() {
    // A handler that runs the event loop may bring another activation: the
    // outer loop goes on with the queue.
    if (processing_) return;
    processing_ = true;
    while (!queue_.empty()) {
        // The word is moved out and its slot removed before any handler runs, so a handler may add
        // to or clear the queue without touching the word in use.
        const std::string word = std::move(queue_.front());
        queue_.pop_front();
        if (word == ACTIVATE_FROM_PRESENTATION) {
            actions_->activateFromPresentation();
        } else if (VL_UTILITIES::fileTypeFromExtension(word.c_str()) <= 0) {
            actions_->showUnreadable(word);
        } else {
            actions_->openPicture(word);
        }
    }
    processing_ = false;
}

// ---------------------------------------------------------------------------
// The socket

namespace {

// True when the peer at the other end of the socket runs as this user.
bool peerIsThisUser(const QLocalSocket* socket) {
    // The kernel supplies the peer's user id, not the peer itself. A missing descriptor or a
    // failed query counts as another user.
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::getuid();
}

}  // namespace

HandOffServer::HandOffServer(Delivery delivery, QObject* parent) : QObject(parent), delivery_(std::move(delivery)) {}

HandOffServer::~HandOffServer() { close(); }

bool HandOffServer::listen(const std::string& path) {
    close();
    server_ = new QLocalServer(this);
    const QString name = QString::fromStdString(path);
    // A socket left by a program that ended without closing it.
    QLocalServer::removeServer(name);
    // Qt applies the access option when the socket is created, so it has to be set before listen.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    // Only the user reads and writes it (Qt leaves the user's execute bit).
    ::chmod(path.c_str(), 0600);
    connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
    return true;
}

// Connections go first because Qt makes them children of the server: deleting it earlier would
// leave dead sockets as keys in the map. Each drop erases its entry, which ends the loop.
void HandOffServer::close() {
    while (!pending_.empty()) drop(pending_.begin()->first);
    if (!server_) return;
    server_->close();
    delete server_;
    server_ = nullptr;
}

bool HandOffServer::isListening() const { return server_ && server_->isListening(); }

void HandOffServer::accept() {
    // server_ is tested on every pass because read may run the delivery, which could close the
    // server.
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        // With 8 entries in the map a ninth connection is aborted here directly; it never gets an
        // entry, so drop would ignore it.
        if (peerCount() >= MAX_PEERS || !peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The entry must exist before the first read, which returns at once for a socket that is
        // not in the map.
        pending_.emplace(socket, QByteArray());
        // Qt's own buffer holds no more than a message.
        socket->setReadBufferSize(
            static_cast<qint64>(platform::HAND_OFF_MESSAGE_HEADER_BYTES + platform::HAND_OFF_MESSAGE_MAX_BYTES));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes that came just before the peer closed are read before the entry is dropped.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            read(socket);
            drop(socket);
        });
        // A peer that stays silent or slow is let go (the timer goes with
        // the socket; the connection with this server).
        auto* life = new QTimer(socket);
        life->setSingleShot(true);
        connect(life, &QTimer::timeout, this, [this, socket] { drop(socket); });
        // Started once and not renewed by arriving bytes, so it limits the whole life of the
        // connection, not its pauses.
        life->start(peer_life_ms_);
        // Bytes may have arrived before readyRead was connected, and no signal would announce them
        // again.
        read(socket);
    }
}

void HandOffServer::read(QLocalSocket* socket) {
    const auto found = pending_.find(socket);
    if (found == pending_.end()) return;
    QByteArray& pending = found->second;
    pending += socket->readAll();
    std::size_t start = 0;
    std::vector<std::vector<std::string>> messages;
    bool malformed = false;
    // Cuts off as many complete messages as the buffer holds. With a 40-byte message followed by
    // 10 bytes of the next, start becomes 40, the second pass is not Complete, and the 10 bytes
    // stay for the next read.
    for (;;) {
        std::vector<std::string> paths;
        std::size_t used = 0;
        const auto state = platform::parseHandOffMessage(
            pending.constData() + start, static_cast<std::size_t>(pending.size()) - start, &paths, &used);
        if (state == platform::HandOffMessageState::Malformed) malformed = true;
        if (state != platform::HandOffMessageState::Complete) break;
        start += used;
        messages.push_back(std::move(paths));
    }
    // The messages before bytes that are no message are taken; nothing
    // after them is read.
    if (malformed) drop(socket);
    else pending.remove(0, static_cast<qsizetype>(start));
    // Delivery comes last and works on the local list: a callback that runs the event loop may
    // re-enter read or drop this socket, so neither the socket nor its buffer is used from here
    // on.
    for (std::vector<std::string>& paths : messages) {
        if (delivery_) delivery_(std::move(paths));
    }
}

void HandOffServer::drop(QLocalSocket* socket) {
    // Erasing first makes a second call harmless, for example from a timer that fires before the
    // socket is deleted.
    if (pending_.erase(socket) == 0) return;
    // Disconnected before the abort, whose disconnected signal would otherwise call back into read
    // and drop. Deletion is deferred because this can run inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

HandOffSend sendToRunningProgram(const std::string& socket_path, const std::vector<std::string>& arguments,
                                 const std::string& working_folder) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socket_path));
    if (!socket.waitForConnected(1000)) return HandOffSend::NoProgram;
    for (const std::string& message : platform::handOffMessages(arguments, working_folder)) {
        qsizetype done = 0;
        while (done < static_cast<qsizetype>(message.size())) {
            // write may accept only part: if 60 of 100 bytes are taken, the next pass offers the
            // remaining 40.
            const qint64 n = socket.write(message.data() + done, static_cast<qsizetype>(message.size()) - done);
            if (n < 0) return HandOffSend::Failed;
            done += n;
        }
    }
    while (socket.bytesToWrite() > 0) {
        // The five seconds apply to each wait, not to the whole transfer.
        if (!socket.waitForBytesWritten(5000)) return HandOffSend::Failed;
    }
    socket.disconnectFromServer();
    // The result is ignored: everything is written by now, so a slow disconnect still counts as
    // Sent.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    return HandOffSend::Sent;
}

}  // namespace app::application
