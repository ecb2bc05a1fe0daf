// Crash safety of the container's commit: a child process ends (as a crash
// would) right after each successive write of a commit in turn; after every
// such crash, opening the container yields the previous commit or the new
// one, byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/q418_file.h"
#include "platform/file_io.h"
#include "support/container_test.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/test_host.h"

namespace {

constexpr std::int32_t CRASH_PAGE_SIZE = 64;

class Q418CrashTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        host_ = std::make_unique<TEST_HOST>();
    }
    void TearDown() override {
        platform::setCrashAfterWrites(0);
        host_.reset();
        EngineTest::TearDown();
    }

    // The change the commit under test writes: three pages of the old
    // commit, two new pages (the file grows) and the application header.
    static void makeChanges(Q418_FILE& file) {
        file.softCommit();
        fillQ418Page(file, 1, 'B');
        fillQ418Page(file, 3, 'D');
        fillQ418Page(file, 5, 'F');
        fillQ418Page(file, 6, 'G');
        fillQ418Page(file, 7, 'H');
        file.writeApplHeader(0, 8, "version2", FALSE);
    }

    // What a reader sees: page count, commit counter, header and pages.
    static std::string contentOf(const std::string& path) { return describeQ418(path, 8); }

    std::string work() const { return folder_ / "work.q418"; }

    // The commit before the one under test: six pages "abcdef" and the
    // header "version1".
    void writePreviousCommit() {
        VL_PATH p(work().c_str());
        Q418_FILE file(&p, 0);
        file.create(8, CRASH_PAGE_SIZE, 0, 0, nullptr);
        file.softCommit();
        for (std::int32_t n = 0; n < 6; ++n) fillQ418Page(file, n, static_cast<char>('a' + n));
        file.writeApplHeader(0, 8, "version1", FALSE);
        file.commit();
        file.close();
        ASSERT_NO_FAILURE();
    }

    // A crash after each write of a commit in turn, with a memory budget for
    // page bytes (0: none).
    void crashAfterEveryWrite(std::int64_t budget);

    TempFolder folder_;
    std::unique_ptr<TEST_HOST> host_;
};

TEST_F(Q418CrashTest, EveryWriteOfACommitCanBeTheLast) { crashAfterEveryWrite(0); }

// The same with room for two pages in memory: pages go to the scratch files
// while the changes are made and while the commit writes them.
TEST_F(Q418CrashTest, EveryWriteOfACommitCanBeTheLastUnderASmallMemoryBudget) {
    crashAfterEveryWrite(2 * CRASH_PAGE_SIZE);
}

void Q418CrashTest::crashAfterEveryWrite(std::int64_t budget) {
    CACHE_MANAGER* manager = nullptr;
    host_->viewCacheManager(&manager);
    ASSERT_NE(manager, nullptr);
    PAGE_POOL* pool = manager->viewPool();
    pool->setRecordBytes(0);  // the budget for the bytes of the pages alone
    manager->setMemoryBudget(budget);
    // The previous commit: six pages and a header.
    VL_PATH p(work().c_str());
    ASSERT_NO_FATAL_FAILURE(writePreviousCommit());
    const std::string old_bytes = readFileBytes(work());
    const std::string old_content = contentOf(work());
    ASSERT_EQ(old_content, "6/1/version1/abcdef");

    // The new commit, uninterrupted, counting its writes.
    int writes = 0;
    {
        Q418_FILE file(&p, 0);
        file.acquire();
        makeChanges(file);
        ASSERT_NO_FAILURE();
        platform::setCrashAfterWrites(0);
        const std::int64_t evicted = pool->viewPagesEvicted();
        file.commit();
        if (budget > 0) {
            EXPECT_GT(pool->viewPagesEvicted(), evicted) << "no eviction during the commit";
        }
        // The close deletes the journal the commit kept.
        file.close();
        writes = platform::viewWritesCounted();
        ASSERT_NO_FAILURE();
    }
    const std::string new_bytes = readFileBytes(work());
    const std::string new_content = contentOf(work());
    ASSERT_EQ(new_content, "8/2/version2/aBcDeFGH");
    // The container's own file steps (no scratch file is made or deleted when
    // nothing is evicted).
    ASSERT_GE(writes, 10);

    int old_seen = 0;
    int new_seen = 0;
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE("crash after write " + std::to_string(n));
        writeFileBytes(work(), old_bytes);
        ::unlink((work() + "-journal").c_str());
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::memset(&statusStack, 0, sizeof statusStack);
            Q418_FILE file(&p, 0);
            file.acquire();
            makeChanges(file);
            if (statusFailed()) ::_exit(2);
            platform::setCrashAfterWrites(n);
            file.commit();
            if (!statusFailed()) file.close();
            ::_exit(statusFailed() ? 3 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), platform::CRASH_EXIT_CODE);

        // The next opener recovers: a reader for odd n, an editor for even n.
        if (n % 2 == 0) {
            Q418_FILE editor(&p, 0);
            editor.acquire();
            ASSERT_NO_FAILURE();
            editor.close();
        }
        const std::string content = contentOf(work());
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(fileExists(work() + "-journal"));
        const std::string bytes = readFileBytes(work());
        if (content == old_content) {
            EXPECT_EQ(bytes, old_bytes);
            ++old_seen;
        } else {
            EXPECT_EQ(content, new_content);
            EXPECT_EQ(bytes, new_bytes);
            ++new_seen;
        }
    }
    // Crashes before the marker was cleared give the old commit, the last
    // ones the new one.
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
    EXPECT_EQ(old_seen + new_seen, writes);
}

TEST_F(Q418CrashTest, AFailedCommitPutsThePreviousCommitBackAndCanBeRetried) {
    VL_PATH p(work().c_str());
    ASSERT_NO_FATAL_FAILURE(writePreviousCommit());
    const std::string old_bytes = readFileBytes(work());
    // The volume is full at each write of the commit in turn.
    bool succeeded = false;
    for (int n = 1; n < 100 && !succeeded; ++n) {
        SCOPED_TRACE("failing write " + std::to_string(n));
        writeFileBytes(work(), old_bytes);
        Q418_FILE file(&p, 0);
        file.acquire();
        makeChanges(file);
        ASSERT_NO_FAILURE();
        platform::setFailingWrite(n);
        file.commit();
        platform::setFailingWrite(0);
        if (!statusFailed()) {
            succeeded = true;
            file.close();
            break;
        }
        EXPECT_EQ(takeCode(), STATUS_SILENT);
        EXPECT_EQ(readFileBytes(work()), old_bytes);
        EXPECT_FALSE(fileExists(work() + "-journal"));
        // Nothing was lost in memory: the same commit goes through now.
        file.commit();
        ASSERT_NO_FAILURE();
        file.close();
        EXPECT_EQ(contentOf(work()), "8/2/version2/aBcDeFGH");
    }
    EXPECT_TRUE(succeeded);
}

// A marker left set with no journal (a creation cut short, or a journal lost)
// cannot be repaired: reading and editing are refused with -13302, and the
// file stays as it is. A journal that was never finished beside a cleared
// marker is deleted (the update never touched the container).
TEST_F(Q418CrashTest, AMarkerWithoutJournalRefusesReadingAndEditing) {
    VL_PATH p(work().c_str());
    {
        Q418_FILE file(&p, 0);
        file.create(8, CRASH_PAGE_SIZE, 2, 0, nullptr);
        file.close();
    }
    std::string bytes = readFileBytes(work());
    bytes[48] = 99;
    writeFileBytes(work(), bytes);
    const std::string refusal = "The file " + work() +
                                " was left half-written by an interrupted save and cannot be recovered by this "
                                "program; it is kept as it is";
    Q418_FILE file(&p, 0);
    file.acquire();
    EXPECT_EQ(statusCode(), Q418_INTERRUPTED_WRITE);
    EXPECT_EQ(std::string(statusMessage()), refusal);
    EXPECT_STREQ(statusLocation(), "Q418_FILE::acquire( )");
    clearError();
    EXPECT_FALSE(file.isEditing());
    EXPECT_EQ(file.viewOpenCount(), 0);
    file.open();
    EXPECT_EQ(statusCode(), Q418_INTERRUPTED_WRITE);
    EXPECT_EQ(std::string(statusMessage()), refusal);
    EXPECT_STREQ(statusLocation(), "Q418_FILE::open( )");
    clearError();
    EXPECT_EQ(file.viewOpenCount(), 0);
    EXPECT_EQ(readFileBytes(work()), bytes);

    // A journal that was never finished is ignored and deleted.
    bytes[48] = 0;
    writeFileBytes(work(), bytes);
    writeFileBytes(work() + "-journal", "Q418JRNL and then nothing");
    file.acquire();
    EXPECT_NO_FAILURE();
    EXPECT_FALSE(fileExists(work() + "-journal"));
    EXPECT_EQ(readFileBytes(work()), bytes);
    file.close();
}

}  // namespace
