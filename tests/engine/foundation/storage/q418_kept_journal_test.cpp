// The journal an editing session keeps: made by the session's first update,
// written over in place by every later one (of any container of the disk
// file), and deleted when the last editor of the disk file lets go, or when
// the file moves. A crash while it is kept leaves the file as last committed
// (the journal is deleted unapplied); a failed later commit is rolled back
// from it at once and can be retried; a name taken over by another file is
// never written through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/foundation/storage/q418_file.h"
#include "platform/file_io.h"
#include "support/container_test.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/test_host.h"

namespace {

constexpr std::int32_t KEPT_PAGE_SIZE = 64;

// The inode the path names (0: nothing there).
ino_t keptInodeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// One commit of the pages given their letters ('.' leaves a page as it is)
// and the header.
void keptCommit(Q418_FILE& file, const char* letters, const char* header) {
    file.softCommit();
    for (std::int32_t n = 0; letters[n]; ++n) {
        if (letters[n] != '.') fillQ418Page(file, n, letters[n]);
    }
    file.writeApplHeader(0, 8, header, FALSE);
    file.commit();
}

class KeptJournalTest : public WorkFileTest {
protected:
    void TearDown() override {
        platform::setFailingWrite(0);
        WorkFileTest::TearDown();
    }

    static std::string keptContentOf(const std::string& path) { return describeQ418Taken(path, 8); }

    // Six pages "abcdef" and the header "version1", committed and closed.
    void writeFirst() {
        VL_PATH p(work().c_str());
        Q418_FILE file(&p, 0);
        file.create(8, KEPT_PAGE_SIZE, 0, 0, nullptr);
        keptCommit(file, "abcdef", "version1");
        file.close();
        ASSERT_NO_FAILURE();
    }

    // In a child process: the container acquired, the session's commits
    // (run), then the process ends with the container still open, as a
    // crash would end it.
    int keptCrashAfter(const std::function<void(Q418_FILE& file)>& run) const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::memset(&statusStack, 0, sizeof statusStack);
            VL_PATH p(work().c_str());
            Q418_FILE file(&p, 0);
            file.acquire();
            run(file);
            ::_exit(statusFailed() ? 3 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Every later commit writes over the same journal file (the same inode), and
// the journal goes when the last editor of the disk file lets go, whichever
// way it does.
TEST_F(KeptJournalTest, LaterCommitsWriteOverOneJournalThatGoesWithTheLastEditor) {
    struct WAY {
        const char* name;
        std::function<void(Q418_FILE& file)> let_go;
        bool file_stays;
    };
    const WAY ways[] = {
        {"close", [](Q418_FILE& file) { file.close(); }, true},
        {"release", [](Q418_FILE& file) { file.release(); }, true},
        {"remove", [](Q418_FILE& file) { file.remove(); }, false},
        {"destroy", [](Q418_FILE& file) { file.destroy(); }, false},
    };
    for (const WAY& way : ways) {
        SCOPED_TRACE(way.name);
        std::filesystem::remove(journal());
        ASSERT_NO_FATAL_FAILURE(writeFirst());
        VL_PATH p(work().c_str());
        Q418_FILE file(&p, 0);
        file.acquire();
        keptCommit(file, "A.C", "version2");
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(fileExists(journal()));
        const ino_t inode = keptInodeOf(journal());
        keptCommit(file, "..CDEFGH", "version3");
        keptCommit(file, ".b", "version4");
        ASSERT_NO_FAILURE();
        EXPECT_EQ(keptInodeOf(journal()), inode);
        way.let_go(file);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(fileExists(journal()));
        if (way.file_stays) {
            if (file.viewOpenCount() > 0) file.close();
            EXPECT_EQ(keptContentOf(work()), "8/4/version4/AbCDEFGH");
        } else {
            EXPECT_FALSE(fileExists(work()));
        }
    }
}

// Two containers of one disk file commit in turn into the one journal their
// editors keep; it goes when the second of them lets go.
TEST_F(KeptJournalTest, TwoContainersOfOneFileShareTheJournal) {
    VL_PATH p(work().c_str());
    Q418_FILE first(&p, 1);
    first.setFixed(TRUE);
    first.create(8, KEPT_PAGE_SIZE, 2, 0, nullptr);
    keptCommit(first, "ab", "first-v1");
    Q418_FILE second(&first, 2);
    second.setBaseOffset(Q418_HEADER_AREA + 2 * KEPT_PAGE_SIZE);
    second.create(8, KEPT_PAGE_SIZE, 0, 0, nullptr);
    keptCommit(second, "xyz", "secondv1");
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(fileExists(journal()));
    const ino_t inode = keptInodeOf(journal());
    keptCommit(first, ".B", "first-v2");
    keptCommit(second, "X.Zw", "secondv2");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(keptInodeOf(journal()), inode);
    first.close();
    EXPECT_TRUE(fileExists(journal())) << "deleted while the other container edits";
    second.close();
    EXPECT_FALSE(fileExists(journal()));
    first.open();
    std::string seen = describeOpenQ418(first, 8);
    Q418_FILE reader(&first, 2);
    reader.open();
    seen += " " + describeOpenQ418(reader, 8);
    reader.close();
    first.close();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(seen, "2/2/first-v2/aB 4/2/secondv2/XyZw");
}

// The journal follows the file it belongs to: a move deletes it beside the
// old name, and the next commit makes it beside the new one.
TEST_F(KeptJournalTest, AMovedFileLeavesNoJournalBehind) {
    ASSERT_NO_FATAL_FAILURE(writeFirst());
    VL_PATH p(work().c_str());
    Q418_FILE file(&p, 0);
    file.acquire();
    keptCommit(file, "A", "version2");
    ASSERT_TRUE(fileExists(journal()));
    const std::string moved = folder_ / "moved.q418";
    VL_PATH m(moved.c_str());
    file.renameTo(&m);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fileExists(journal()));
    keptCommit(file, ".B", "version3");
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fileExists(journal()));
    EXPECT_TRUE(fileExists(moved + "-journal"));
    file.close();
    EXPECT_FALSE(fileExists(moved + "-journal"));
    EXPECT_EQ(keptContentOf(moved), "6/3/version3/ABcdef");
}

// A crash while the journal is kept: the next opener, reader or editor,
// deletes it unapplied and finds the last commit, every byte as the commit
// left it.
TEST_F(KeptJournalTest, ACrashWhileEditingLeavesTheLastCommit) {
    ASSERT_NO_FATAL_FAILURE(writeFirst());
    const std::string first = readFileBytes(work());
    for (const bool as_editor : {false, true}) {
        SCOPED_TRACE(as_editor ? "editor" : "reader");
        writeFileBytes(work(), first);
        ASSERT_EQ(keptCrashAfter([this](Q418_FILE& file) {
                      keptCommit(file, "ABCDEFGH", "version2");
                      keptCommit(file, "..z", "version3");
                      if (!statusFailed() && !fileExists(journal())) ::_exit(4);
                  }),
                  0);
        const std::string committed = readFileBytes(work());
        VL_PATH p(work().c_str());
        Q418_FILE file(&p, 0);
        if (as_editor) {
            file.acquire();
        } else {
            file.open();
        }
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(fileExists(journal()));
        file.close();
        EXPECT_EQ(keptContentOf(work()), "8/3/version3/ABzDEFGH");
        EXPECT_TRUE(readFileBytes(work()) == committed);
    }
}

// A later commit's journal shorter than the kept one: the file is cut to the
// new journal, which applies whole. Set the marker again as a crash after it
// would have left it, and the opener rolls back to the commit before.
TEST_F(KeptJournalTest, AShorterRewriteIsAWholeJournalOfTheLastCommit) {
    ASSERT_NO_FATAL_FAILURE(writeFirst());
    ASSERT_EQ(keptCrashAfter([this](Q418_FILE& file) {
                  keptCommit(file, "ABCDEFGHIJ", "version2");
                  const std::int64_t before = static_cast<std::int64_t>(readFileBytes(journal()).size());
                  keptCommit(file, "..z", "version3");
                  if (static_cast<std::int64_t>(readFileBytes(journal()).size()) >= before) ::_exit(5);
              }),
              0);
    const std::string j = readFileBytes(journal());
    ASSERT_GT(j.size(), 8u);
    EXPECT_EQ(j.substr(j.size() - 8), "JRNLDONE");
    std::string bytes = readFileBytes(work());
    bytes[48] = 99;
    writeFileBytes(work(), bytes);
    EXPECT_EQ(keptContentOf(work()), "10/2/version2/ABCDEFGHIJ");
    EXPECT_FALSE(fileExists(journal()));
}

// A later commit of the session failing at any write: the file holds the
// session's earlier commit again at once, no journal stays, and the same
// commit goes through when tried again, and another one after it.
TEST_F(KeptJournalTest, AFailedLaterCommitIsRolledBackAndCanBeRetried) {
    ASSERT_NO_FATAL_FAILURE(writeFirst());
    const std::string first = readFileBytes(work());
    VL_PATH p(work().c_str());
    std::string earlier;
    bool succeeded = false;
    for (int n = 1; n < 100 && !succeeded; ++n) {
        SCOPED_TRACE("failing write " + std::to_string(n));
        writeFileBytes(work(), first);
        Q418_FILE file(&p, 0);
        file.acquire();
        keptCommit(file, "A", "version2");
        ASSERT_NO_FAILURE();
        if (n == 1) earlier = readFileBytes(work());
        ASSERT_TRUE(readFileBytes(work()) == earlier);
        file.softCommit();
        for (std::int32_t k : {1, 3, 6, 7}) fillQ418Page(file, k, static_cast<char>('A' + k));
        file.writeApplHeader(0, 8, "version3", FALSE);
        ASSERT_NO_FAILURE();
        platform::setFailingWrite(n);
        file.commit();
        platform::setFailingWrite(0);
        if (!statusFailed()) {
            succeeded = true;
        } else {
            EXPECT_EQ(takeCode(), STATUS_SILENT);
            EXPECT_TRUE(readFileBytes(work()) == earlier);
            EXPECT_FALSE(fileExists(journal()));
            file.commit();
            ASSERT_NO_FAILURE();
        }
        EXPECT_TRUE(fileExists(journal()));
        keptCommit(file, "..c", "version4");
        ASSERT_NO_FAILURE();
        file.close();
        EXPECT_FALSE(fileExists(journal()));
        EXPECT_EQ(keptContentOf(work()), "8/4/version4/ABcDefGH");
    }
    EXPECT_TRUE(succeeded);
}

// The kept journal is written only while its name still names it: a name
// taken over meanwhile (here by a link to another file) is never written
// through; the link goes, as any journal beside a whole file would, and the
// commit makes a journal of its own.
TEST_F(KeptJournalTest, AJournalNameTakenOverIsNeverWrittenThrough) {
    ASSERT_NO_FATAL_FAILURE(writeFirst());
    VL_PATH p(work().c_str());
    Q418_FILE file(&p, 0);
    file.acquire();
    keptCommit(file, "A", "version2");
    ASSERT_TRUE(fileExists(journal()));
    const std::string victim = folder_ / "victim";
    writeFileBytes(victim, "victim's bytes");
    ASSERT_EQ(::unlink(journal().c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), journal().c_str()), 0);
    keptCommit(file, ".B", "version3");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(platform::linkKind(journal().c_str()), platform::EntryKind::File);
    EXPECT_EQ(readFileBytes(victim), "victim's bytes");
    file.close();
    EXPECT_FALSE(fileExists(journal()));
    EXPECT_EQ(readFileBytes(victim), "victim's bytes");
    EXPECT_EQ(keptContentOf(work()), "6/3/version3/ABcdef");
}

}  // namespace
