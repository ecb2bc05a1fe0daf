// The running program's socket: what a later start sends arrives whole and
// in order, a silent, malformed or surplus peer is dropped without holding
// anybody back, and a start that finds nobody listening leaves its files in
// the hand-off file.
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/application/hand_off.h"
#include "app/application/vitrel_app.h"
#include "app/document/document_services.h"
#include "app/frame/main_frame.h"
#include "platform/single_instance.h"
#include "platform/ui/documents.h"
#include "support/file_test.h"
#include "support/ui/xdg_home.h"

namespace {

using app::application::HandOffSend;
using app::application::HandOffServer;
using app::application::sendToRunningProgram;
using std::string_literals::operator""s;

// Runs the event loop until done() holds, a bounded number of rounds.
bool socketPumpUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 1000 && !done(); ++round) QTest::qWait(10);
    return done();
}

// A socket file nobody listens on (a program that ended without closing).
void makeStaleSocketFile(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

mode_t socketFileMode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

class SocketHandOffTest : public ::testing::Test {
protected:
    std::string socketPath() const { return dir_ / "MeridelClass"; }
    // A peer that connected and sent the bytes.
    std::unique_ptr<QLocalSocket> peerSending(const std::string& bytes) {
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(QString::fromStdString(socketPath()));
        EXPECT_TRUE(peer->waitForConnected(5000));
        if (!bytes.empty()) {
            peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
            peer->flush();
        }
        return peer;
    }
    static bool gone(const QLocalSocket& peer) { return peer.state() == QLocalSocket::UnconnectedState; }

    TempFolder dir_;
    std::vector<std::vector<std::string>> delivered_;
    HandOffServer server_{[this](std::vector<std::string> paths) { delivered_.push_back(std::move(paths)); }};
};

TEST_F(SocketHandOffTest, MessagesArriveWholeAndInOrderAsTheirBytesCome) {
    ASSERT_TRUE(server_.listen(socketPath()));
    EXPECT_EQ(socketFileMode(socketPath()), 0600u) << "the socket is the user's alone";
    const std::string first = platform::handOffMessages({"my holiday snap.png", "-nologo", "/abs/b.jpg"}, "/w")[0];
    const std::string second = platform::handOffMessages({"c.tif"}, "/w")[0];
    auto peer = peerSending(first.substr(0, 15));
    // Half a message: nothing yet, and the peer is still read.
    socketPumpUntil([&] { return server_.peerCount() == 1; });
    QTest::qWait(20);
    EXPECT_TRUE(delivered_.empty());
    peer->write((first.substr(15) + second).c_str(), static_cast<qint64>(first.size() - 15 + second.size()));
    peer->flush();
    ASSERT_TRUE(socketPumpUntil([&] { return delivered_.size() == 2; }));
    EXPECT_EQ(delivered_[0], (std::vector<std::string>{"/w/my holiday snap.png", "/abs/b.jpg"}));
    EXPECT_EQ(delivered_[1], (std::vector<std::string>{"/w/c.tif"}));
}

TEST_F(SocketHandOffTest, ALaterStartSendsItsFilesAndEnds) {
    ASSERT_TRUE(server_.listen(socketPath()));
    EXPECT_EQ(sendToRunningProgram(socketPath(), {"-nologo", "a b.png", "/abs/c.png"}, "/w"), HandOffSend::Sent);
    // Switches alone: a message without paths (the program comes forward).
    EXPECT_EQ(sendToRunningProgram(socketPath(), {"--x"}, "/w"), HandOffSend::Sent);
    ASSERT_TRUE(socketPumpUntil([&] { return delivered_.size() == 2; }));
    EXPECT_EQ(delivered_[0], (std::vector<std::string>{"/w/a b.png", "/abs/c.png"}));
    EXPECT_TRUE(delivered_[1].empty());
    EXPECT_TRUE(socketPumpUntil([&] { return server_.peerCount() == 0; }));
}

TEST_F(SocketHandOffTest, NobodyListeningIsNoProgram) {
    EXPECT_EQ(sendToRunningProgram(socketPath(), {"a.png"}, "/w"), HandOffSend::NoProgram);
    makeStaleSocketFile(socketPath());
    EXPECT_EQ(sendToRunningProgram(socketPath(), {"a.png"}, "/w"), HandOffSend::NoProgram);
    // A program that starts listening replaces the stale socket.
    ASSERT_TRUE(server_.listen(socketPath()));
    EXPECT_EQ(sendToRunningProgram(socketPath(), {"a.png"}, "/w"), HandOffSend::Sent);
    EXPECT_TRUE(socketPumpUntil([&] { return delivered_.size() == 1; }));
}

TEST_F(SocketHandOffTest, ASilentPeerHoldsNobodyBackAndIsLetGo) {
    server_.setPeerLife(300);
    ASSERT_TRUE(server_.listen(socketPath()));
    auto silent = peerSending("MERI");
    ASSERT_TRUE(socketPumpUntil([&] { return server_.peerCount() == 1; }));
    EXPECT_EQ(sendToRunningProgram(socketPath(), {"a.png"}, "/w"), HandOffSend::Sent);
    ASSERT_TRUE(socketPumpUntil([&] { return delivered_.size() == 1; }));
    EXPECT_EQ(delivered_[0], (std::vector<std::string>{"/w/a.png"}));
    // The silent one is dropped once its time is up, having given nothing.
    EXPECT_TRUE(socketPumpUntil([&] { return gone(*silent) && server_.peerCount() == 0; }));
    EXPECT_EQ(delivered_.size(), 1u);
}

TEST_F(SocketHandOffTest, MalformedOrOversizedBytesAreDroppedUnread) {
    ASSERT_TRUE(server_.listen(socketPath()));
    const std::string valid = platform::handOffMessages({"a.png"}, "/w")[0];
    std::string oversized = "MERIDEL1";
    const auto too_long = static_cast<std::uint32_t>(platform::HAND_OFF_MESSAGE_MAX_BYTES + 1);
    for (int i = 0; i < 4; ++i) oversized += static_cast<char>((too_long >> (8 * i)) & 0xFF);
    std::string unended = "MERIDEL1\x05\0\0\0/a.pn"s;
    const std::string cases[] = {
        "GET / HTTP/1.1\r\n\r\n" + valid,  // another protocol, then a message: neither is taken
        oversized + std::string(4096, '/'),
        unended + valid,
        "MERIDEL1\x08\0\0\0rel.png\0"s + valid,  // a relative path
    };
    for (const std::string& bytes : cases) {
        auto peer = peerSending(bytes);
        EXPECT_TRUE(socketPumpUntil([&] { return gone(*peer); })) << bytes.substr(0, 20);
        EXPECT_TRUE(delivered_.empty()) << bytes.substr(0, 20);
    }
    EXPECT_TRUE(socketPumpUntil([&] { return server_.peerCount() == 0; }));
    // A sound message before the bad bytes is taken, nothing after them.
    auto peer = peerSending(valid + "MERIDEL2" + platform::handOffMessages({"c.png"}, "/w")[0]);
    EXPECT_TRUE(socketPumpUntil([&] { return gone(*peer); }));
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0], (std::vector<std::string>{"/w/a.png"}));
    // The server still listens and takes a sound message.
    EXPECT_EQ(sendToRunningProgram(socketPath(), {"b.png"}, "/w"), HandOffSend::Sent);
    EXPECT_TRUE(socketPumpUntil([&] { return delivered_.size() == 2; }));
}

TEST_F(SocketHandOffTest, PeersBeyondTheLimitAreDropped) {
    ASSERT_TRUE(server_.listen(socketPath()));
    std::vector<std::unique_ptr<QLocalSocket>> waiting;
    for (int i = 0; i < HandOffServer::MAX_PEERS; ++i) waiting.push_back(peerSending("MERIDEL1"));
    ASSERT_TRUE(socketPumpUntil([&] { return server_.peerCount() == HandOffServer::MAX_PEERS; }));
    auto surplus = peerSending(platform::handOffMessages({"a.png"}, "/w")[0]);
    EXPECT_TRUE(socketPumpUntil([&] { return gone(*surplus); }));
    EXPECT_TRUE(delivered_.empty());
    EXPECT_EQ(server_.peerCount(), HandOffServer::MAX_PEERS);
    // One of the waiting ones finishes its message: it is taken.
    const std::string rest = platform::handOffMessages({"b.png"}, "/w")[0].substr(8);
    waiting[3]->write(rest.data(), static_cast<qint64>(rest.size()));
    waiting[3]->flush();
    ASSERT_TRUE(socketPumpUntil([&] { return delivered_.size() == 1; }));
    EXPECT_EQ(delivered_[0], (std::vector<std::string>{"/w/b.png"}));
}

// ---------------------------------------------------------------------------
// The application's two ends

const std::string SOCKET_TEST_PICTURE = std::string(GLIMMORA_SOURCE_DIR) + "/data/sample.png";

class AppSocketTest : public AppInHomeTest {
protected:
    std::string folder() const { return home_.folderOf("XDG_RUNTIME_DIR") + "/Tallowin"; }
    std::string lockFile() const { return folder() + "/" + platform::INSTANCE_LOCK_NAME; }
    static std::vector<char*> argvOf(std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        return argv;
    }
};

// What a later start sends opens in the running program through its
// hand-off queue; a path with spaces is one path, its unknown extension
// one box.
TEST_F(AppSocketTest, ALaterStartsFilesOpenInTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    app::application::CVitrelApp& app = *app_;
    ASSERT_TRUE(app.isListening());
    // Folder, lock and socket are the user's alone.
    EXPECT_EQ(socketFileMode(folder()), 0700u);
    EXPECT_EQ(socketFileMode(lockFile()), 0600u);
    EXPECT_EQ(socketFileMode(app.socketPath()), 0600u);
    std::vector<std::string> boxes;
    app.setUnreadableBox([&boxes](QWidget*, const std::string& word) { boxes.push_back(word); });
    EXPECT_EQ(sendToRunningProgram(app.socketPath(), {"-nologo", SOCKET_TEST_PICTURE, "my notes.xyz"},
                                   home_.folder_.path()),
              HandOffSend::Sent);
    ASSERT_TRUE(socketPumpUntil([&] { return boxes.size() == 1; }));
    ASSERT_EQ(app.documentManager()->documents().size(), 1u);
    EXPECT_EQ(app::application::CVitrelApp::lastOpenedFileName(), SOCKET_TEST_PICTURE);
    EXPECT_EQ(boxes[0], home_.folder_ / "my notes.xyz");
    EXPECT_TRUE(app.handOff().queue().empty());
    app::document::applicationFlags() = {};
    app.ExitInstance();
    EXPECT_FALSE(fileExists(app.socketPath())) << "the socket goes with the frame";
}

// A start that reaches no program (no socket, or a socket left behind)
// while another holds the lock leaves its files in the hand-off file.
TEST_F(AppSocketTest, NoRunningFrameLeavesTheFilesInTheHandOffFile) {
    platform::InstanceLock lock;
    ASSERT_EQ(platform::instanceFolder(), folder());
    ASSERT_EQ(lock.acquire(lockFile()), platform::InstanceLock::Result::Acquired);
    for (bool stale : {false, true}) {
        if (stale) makeStaleSocketFile(folder() + "/" + app::application::FRAME_SOCKET_NAME);
        std::vector<std::string> arguments{"glimmora", "-nologo", "a.png", "/tmp/b c.jpg"};
        auto argv = argvOf(arguments);
        app::application::CVitrelApp app(4, argv.data());
        EXPECT_FALSE(app.CheckSingleInstance()) << stale;
        EXPECT_EQ(readFileBytes(folder() + "/Tem.txt"), "3 a.png /tmp/b c.jpg") << stale;
        ::unlink((folder() + "/Tem.txt").c_str());
    }
}

}  // namespace
