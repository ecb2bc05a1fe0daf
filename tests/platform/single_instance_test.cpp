#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
    EXPECT_EQ(second.acquire(path), InstanceLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.held());
    // Nor can another process.
    EXPECT_EQ(runInChild([&] {
                  InstanceLock other;
                  return other.acquire(path) == InstanceLock::Result::HeldElsewhere ? 0 : 1;
              }),
              0);
    first.release();
    EXPECT_EQ(second.acquire(path), InstanceLock::Result::Acquired);
}

TEST(InstanceLockTest, AHolderThatDiesLeavesTheLockFree) {
    TempFolder dir;
    const std::string path = dir / "lock";
    // The child takes the lock and ends without letting go.
    EXPECT_EQ(runInChild([&] {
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
    EXPECT_EQ(lock.acquire(dir / "lock"), InstanceLock::Result::Failed);
    EXPECT_EQ(readFileBytes(dir / "target"), "kept");
}

TEST(InstanceFolderTest, PrivateFolderUnderTheRuntimeFolder) {
    TempFolder dir;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string kept = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    const std::string folder = platform::instanceFolder();
    EXPECT_EQ(folder, dir / "Tallowin");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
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
    const std::string long_word(300, 'w');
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
    EXPECT_FALSE(platform::writeHandOffFile(path, {}));
    EXPECT_FALSE(fileExists(path));
    ASSERT_TRUE(platform::writeHandOffFile(path, {"-s", "ActivateFromPowerPoint", "one two.png"}));
    EXPECT_EQ(readFileBytes(path), "3 ActivateFromPowerPoint one two.png");
    // Only the file is left in the folder (no temporary name).
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
    std::vector<std::string> words{"kept"};
    ASSERT_TRUE(platform::takeHandOffFile(path, &words));
    EXPECT_EQ(words, (std::vector<std::string>{"kept", "ActivateFromPowerPoint", "one", "two.png"}));
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(platform::takeHandOffFile(path, &words));
    EXPECT_EQ(words.size(), 4u);
}

TEST(HandOffFileTest, AnOversizedFileIsReadOnlyToTheLimit) {
    TempFolder dir;
    const std::string path = dir / "Tem.txt";
    std::string text = "3 a.png ";
    text += std::string(platform::HAND_OFF_MAX_BYTES, 'z');
    text += " b.png";
    writeFileBytes(path, text);
    std::vector<std::string> words;
    ASSERT_TRUE(platform::takeHandOffFile(path, &words));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], "a.png");
    EXPECT_EQ(words[1].size(), platform::HAND_OFF_MAX_BYTES - 8);
    EXPECT_FALSE(fileExists(path));
}

}  // namespace
