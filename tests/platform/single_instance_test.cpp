/*
 * Covers how a second start of the program finds the first and hands its files over. InstanceLock
 * decides who is first, and instanceFolder gives the private folder for such things. The arguments
 * then travel in one of two forms: a counted text, which loses the borders of names with spaces,
 * or framed binary messages, which keep every path whole. The tests pair each writer with its
 * reader, and also feed the readers damaged, partial and oversized input, checking both the answer
 * and what was left in the output.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/single_instance.h"
#include "support/file_test.h"

namespace {

using platform::InstanceLock;

TEST(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempFolder dir;
    const std::string path = dir / "lock";
    InstanceLock first;
    ASSERT_EQ(first.acquire(path), InstanceLock::Result::Acquired);
    // Another open of the file (as another program's) cannot take it.
    InstanceLock second;
    // Both objects live in one process, so the lock has to belong to the open file. A lock owned
    // by the process, as POSIX record locks are, would let the second one in.
    EXPECT_EQ(second.acquire(path), InstanceLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.held());
    // Nor can another process.
    EXPECT_EQ(runInChild([&] {
                  // The child makes its own InstanceLock and tries the path afresh; its answer
                  // comes back as a number, 0 for the expected refusal.
                  InstanceLock other;
                  return other.acquire(path) == InstanceLock::Result::HeldElsewhere ? 0 : 1;
              }),
              0);
    first.release();
    // The object that was refused before is used again: a failed attempt must not spoil a later
    // one.
    EXPECT_EQ(second.acquire(path), InstanceLock::Result::Acquired);
}

TEST(InstanceLockTest, AHolderThatDiesLeavesTheLockFree) {
    TempFolder dir;
    const std::string path = dir / "lock";
    // The child takes the lock and ends without letting go.
    EXPECT_EQ(runInChild([&] {
                  // Allocated and never deleted, so no destructor releases the lock. It can only
                  // come free because the system closes the files of a process that has ended.
                  auto* lock = new InstanceLock;
                  return lock->acquire(path) == InstanceLock::Result::Acquired ? 0 : 1;
              }),
              0);
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(path), InstanceLock::Result::Acquired);
}

TEST(InstanceLockTest, ASymbolicLinkIsNotFollowed) {
    TempFolder dir;
    writeFileBytes(dir / "target", "kept");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "lock").c_str()), 0);
    InstanceLock lock;
    // Failed is kept apart from HeldElsewhere: a link in the place of the lock does not mean that
    // another instance is running.
    EXPECT_EQ(lock.acquire(dir / "lock"), InstanceLock::Result::Failed);
    EXPECT_EQ(readFileBytes(dir / "target"), "kept");
}

TEST(InstanceFolderTest, PrivateFolderUnderTheRuntimeFolder) {
    TempFolder dir;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, since the setenv below may invalidate what old points to. Afterwards old
    // only serves to tell whether there was a value to restore.
    const std::string kept = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    const std::string folder = platform::instanceFolder();
    EXPECT_EQ(folder, dir / "Tallowin");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask leaves out the file type bits of st_mode. 0700 means that only the owner can enter,
    // list or change the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder others may write to is refused.
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(platform::instanceFolder(), "");
    if (old) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(HandOffTextTest, CountThenArgumentsWithoutSwitches) {
    struct Case {
        std::vector<std::string> arguments;
        const char* text;
    };
    // The number counts words divided by blanks, not arguments: "a.png" and "b c.jpg" are two
    // arguments but give 3. The arguments themselves are joined unchanged, so inner and outer
    // blanks survive in the text. With only switches given, the text is the bare 0.
    const Case cases[] = {
        {{"a.png"}, "1 a.png"},
        {{"-x", "/embedding", "a.png", "b c.jpg"}, "3 a.png b c.jpg"},
        {{"-x", "/automation"}, "0"},
        // An absolute path is no switch.
        {{"ActivateFromPowerPoint", "/tmp/x.png", "/DDE"}, "2 ActivateFromPowerPoint /tmp/x.png"},
        {{"  spaced   out  "}, "2   spaced   out  "},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::handOffText(c.arguments), c.text);
}

TEST(HandOffTextTest, ReadsCountedWords) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    // Longer than a typical fixed word buffer, to show that a word is not cut.
    const std::string long_word(300, 'w');
    // The count is an upper limit, not a promise: 5 with one word gives that word, 1 with two
    // gives the first. A negative or unreadable count gives none, while one too large for 64 bits
    // still counts as large and lets both words through.
    const Case cases[] = {
        {"2 a.png b.jpg", {"a.png", "b.jpg"}},
        // A path with spaces arrives as several words; the count only caps.
        {"2 my file.xyz", {"my", "file.xyz"}},
        {"5 a.png", {"a.png"}},
        {"1 a.png b.png", {"a.png"}},
        {"0 a.png", {}},
        {"-3 a.png", {}},
        {"x a.png", {}},
        {"", {}},
        {"  \t1\n  spaced  ", {"spaced"}},
        {"1 " + long_word, {long_word}},
        {"99999999999999999999 a b", {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::parseHandOffText(c.text.data(), c.text.size()), c.words) << c.text;
    }
}

TEST(HandOffFileTest, WrittenReadAndRemoved) {
    TempFolder dir;
    const std::string path = dir / "Tem.txt";
    // Without arguments there is nothing to hand over: the call answers false and creates no file.
    EXPECT_FALSE(platform::writeHandOffFile(path, {}));
    EXPECT_FALSE(fileExists(path));
    // The switch is dropped and the two arguments left make three words, hence the 3 at the start
    // of the file.
    ASSERT_TRUE(platform::writeHandOffFile(path, {"-s", "ActivateFromPowerPoint", "one two.png"}));
    EXPECT_EQ(readFileBytes(path), "3 ActivateFromPowerPoint one two.png");
    // Only the file is left in the folder (no temporary name).
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
    std::vector<std::string> words{"kept"};
    ASSERT_TRUE(platform::takeHandOffFile(path, &words));
    // Words are added behind those already in the vector. The name "one two.png" comes back as two
    // words, because the text does not mark where an argument ends.
    EXPECT_EQ(words, (std::vector<std::string>{"kept", "ActivateFromPowerPoint", "one", "two.png"}));
    EXPECT_FALSE(fileExists(path));
    // The first call removed the file, so a hand-off is taken only once; the failed second call
    // leaves the four words as they are.
    EXPECT_FALSE(platform::takeHandOffFile(path, &words));
    EXPECT_EQ(words.size(), 4u);
}

TEST(HandOffFileTest, AnOversizedFileIsReadOnlyToTheLimit) {
    TempFolder dir;
    const std::string path = dir / "Tem.txt";
    // The start "3 a.png " takes 8 bytes of the limit, so the long word is cut to the limit less 8
    // and b.png is never read. Two words arrive although the count says three.
    std::string text = "3 a.png ";
    text += std::string(platform::HAND_OFF_MAX_BYTES, 'z');
    text += " b.png";
    writeFileBytes(path, text);
    std::vector<std::string> words;
    ASSERT_TRUE(platform::takeHandOffFile(path, &words));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], "a.png");
    EXPECT_EQ(words[1].size(), platform::HAND_OFF_MAX_BYTES - 8);
    // The file goes even when it was only partly read, or the same oversized text would be found
    // again next time.
    EXPECT_FALSE(fileExists(path));
}

// ---------------------------------------------------------------------------
// The socket message

using platform::HandOffMessageState;

// Every path of the bytes, message after message; the state of the last
// parse (Complete when every byte was used).
HandOffMessageState socketMessagePaths(const std::string& bytes, std::vector<std::string>* paths) {
    std::size_t at = 0;
    for (;;) {
        // A complete message uses at least its header, so the offset grows with each round and the
        // loop ends. Any other state stops it at once, keeping the paths of the messages before.
        std::size_t used = 0;
        const HandOffMessageState state = platform::parseHandOffMessage(bytes.data() + at, bytes.size() - at, paths, &used);
        if (state != HandOffMessageState::Complete) return state;
        at += used;
        if (at == bytes.size()) return state;
    }
}

// Frames any body, even one handOffMessages would not produce: eight bytes of magic, then the
// length in four bytes, lowest first, then the body. A body of 9 bytes gets the length 09 00 00
// 00.
std::string socketMessageOf(const std::string& body) {
    std::string message = "MERIDEL1";
    for (int i = 0; i < 4; ++i) message += static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    return message + body;
}

TEST(HandOffMessageTest, AbsolutePathsWithoutSwitchesByteForByte) {
    using std::string_literals::operator""s;
    // The relative name is joined to the folder, giving /w/x.png with 8 characters and a closing
    // zero: 9 bytes, as the length says. The s suffix matters, since a plain literal would end at
    // its first zero.
    EXPECT_EQ(platform::handOffMessages({"x.png"}, "/w"),
              (std::vector<std::string>{"MERIDEL1\x09\0\0\0/w/x.png\0"s}));
    // Switches alone: a message without paths.
    EXPECT_EQ(platform::handOffMessages({"-nologo", "/Automation", ""}, "/w"),
              (std::vector<std::string>{"MERIDEL1\0\0\0\0"s}));

    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> paths;
    };
    // Relative names are resolved against the given folder as text: ../up/./d.png under
    // /home/u/pics becomes /home/u/up/d.png, and the double slash in sub//e.tif shrinks to one.
    const Case cases[] = {
        {{"a.png", "-nologo", "/abs/b c.jpg", "../up/./d.png", "/Embedding", "sub//e.tif"},
         {"/home/u/pics/a.png", "/abs/b c.jpg", "/home/u/up/d.png", "/home/u/pics/sub/e.tif"}},
        // Spaces and line breaks travel inside a path; the order is kept.
        {{"my holiday  snap.png", "two\nlines.png", "ActivateFromPowerPoint"},
         {"/home/u/pics/my holiday  snap.png", "/home/u/pics/two\nlines.png",
          "/home/u/pics/ActivateFromPowerPoint"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> messages = platform::handOffMessages(c.arguments, "/home/u/pics");
        ASSERT_EQ(messages.size(), 1u);
        std::vector<std::string> paths;
        EXPECT_EQ(socketMessagePaths(messages[0], &paths), HandOffMessageState::Complete);
        EXPECT_EQ(paths, c.paths);
    }
}

TEST(HandOffMessageTest, ManyFilesGoInSeveralMessagesWithinTheLimit) {
    std::vector<std::string> arguments, expected;
    for (int i = 0; i < 400; ++i) {
        // With folder, number, ending and closing zero each path takes 309 to 311 bytes, about
        // 124,000 in all. The changing letter and the number make a lost or swapped path show up.
        arguments.push_back(std::string(300, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".png");
        expected.push_back("/w/" + arguments.back());
    }
    // Longer than any message can carry: left out.
    arguments.insert(arguments.begin() + 7, std::string(platform::HAND_OFF_MESSAGE_MAX_BYTES, 'x'));
    const std::vector<std::string> messages = platform::handOffMessages(arguments, "/w");
    ASSERT_GT(messages.size(), 1u);
    std::string stream;
    for (const std::string& message : messages) {
        // The limit holds for the body; the header comes on top of it.
        EXPECT_LE(message.size(), platform::HAND_OFF_MESSAGE_HEADER_BYTES + platform::HAND_OFF_MESSAGE_MAX_BYTES);
        // Run together as a stream socket may deliver them, so the reader has to find the borders
        // from the lengths alone.
        stream += message;
    }
    std::vector<std::string> paths;
    EXPECT_EQ(socketMessagePaths(stream, &paths), HandOffMessageState::Complete);
    EXPECT_EQ(paths, expected);
}

TEST(HandOffMessageTest, ReadAsTheBytesCome) {
    const std::string first = platform::handOffMessages({"/a b.png", "/c.jpg"}, "/")[0];
    const std::string stream = first + platform::handOffMessages({"/d.png"}, "/")[0];
    // Each prefix of the first message asks for more and takes nothing.
    for (std::size_t size = 0; size < first.size(); ++size) {
        std::vector<std::string> paths;
        // Neither 0 nor a possible length, so the check below proves that the parser sets it and
        // does not merely leave it.
        std::size_t used = 99;
        // The prefixes end inside the magic, inside the length and inside the paths. Even when /a
        // b.png is already there in full, it is held back until the whole body has come.
        EXPECT_EQ(platform::parseHandOffMessage(stream.data(), size, &paths, &used), HandOffMessageState::Incomplete)
            << size;
        EXPECT_TRUE(paths.empty());
        EXPECT_EQ(used, 0u);
    }
    // The first message whole: its paths, its length; the next one follows.
    std::vector<std::string> paths{"kept"};
    std::size_t used = 0;
    EXPECT_EQ(platform::parseHandOffMessage(stream.data(), stream.size(), &paths, &used), HandOffMessageState::Complete);
    EXPECT_EQ(paths, (std::vector<std::string>{"kept", "/a b.png", "/c.jpg"}));
    EXPECT_EQ(used, first.size());
    // The offset and the remaining size are worked out from the old value of used before the call
    // starts, so the same variable can take the new length.
    EXPECT_EQ(platform::parseHandOffMessage(stream.data() + used, stream.size() - used, &paths, &used),
              HandOffMessageState::Complete);
    EXPECT_EQ(paths.back(), "/d.png");
}

TEST(HandOffMessageTest, MalformedBytesAreRefusedWhole) {
    using std::string_literals::operator""s;
    std::string over_limit = "MERIDEL1";
    // One byte over the limit, and no body follows. The answer must be Malformed rather than
    // Incomplete, or a reader would go on waiting for bytes it will not accept.
    const std::uint32_t too_long = static_cast<std::uint32_t>(platform::HAND_OFF_MESSAGE_MAX_BYTES) + 1;
    for (int i = 0; i < 4; ++i) over_limit += static_cast<char>((too_long >> (8 * i)) & 0xFF);
    const std::string cases[] = {
        "MERX"s,                                     // another magic, seen before it has all come
        "GET / HTTP/1.1\r\n\r\n"s,                  // someone else's protocol
        over_limit,                                  // a body longer than allowed, refused at its header
        socketMessageOf("/a.png\0/b.png"s),         // the last path not ended
        socketMessageOf("/a.png\0\0"s),             // an empty path
        socketMessageOf("/a.png\0relative.png\0"s), // a relative path
        "\0\0\0\0\0\0\0\0\0\0\0\0"s,
    };
    for (const std::string& bytes : cases) {
        std::vector<std::string> paths;
        std::size_t used = 5;
        EXPECT_EQ(platform::parseHandOffMessage(bytes.data(), bytes.size(), &paths, &used),
                  HandOffMessageState::Malformed)
            << bytes;
        // All or nothing: several cases begin with the valid path /a.png, and even that one is not
        // handed out when a later part of the body is wrong.
        EXPECT_TRUE(paths.empty()) << bytes;
        EXPECT_EQ(used, 0u);
    }
}

}  // namespace
