// New pages written to the container's file before the commit (early
// writes): what the file holds before and after the commit, pages that
// dropped their bytes and read them back, undo steps, rollback, reserved
// pages, failed commits and crashes with early bytes in the file; pages
// waiting in a run for their gathered write.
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
#include "support/stored_bytes.h"
#include "support/test_host.h"

namespace {

constexpr std::int32_t EARLY_PAGE_SIZE = 64;
// Pages from two past the committed end on are written early.
constexpr std::int32_t DISTANCE_PAGES = 2;

char letterOf(std::int32_t n) { return static_cast<char>('a' + n % 26); }

class Q418EarlyWriteTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        host_ = std::make_unique<TEST_HOST>(3);
        CACHE_MANAGER* manager = nullptr;
        host_->viewCacheManager(&manager);
        ASSERT_NE(manager, nullptr);
        pool_ = manager->viewPool();
        // Pages written early leave memory beyond four pages.
        pool_->setReadLimit(4 * EARLY_PAGE_SIZE);
        Q418_FILE::setEarlyWriteDistance(DISTANCE_PAGES * EARLY_PAGE_SIZE);
    }
    void TearDown() override {
        Q418_FILE::setEarlyWriteDistance(Q418_FILE::EARLY_WRITE_DISTANCE);
        Q418_FILE::setEarlyRunLength(Q418_FILE::EARLY_RUN_PAGES);
        platform::setCrashAfterWrites(0);
        platform::setFailingWrite(0);
        host_.reset();
        EngineTest::TearDown();
    }

    std::string work() const { return folder_ / "work.q418"; }

    // Every page 0 .. count - 1 as the container shows it, one letter a page
    // ('0' for zeros), each page checked whole.
    static std::string pages(Q418_FILE& file, std::int32_t count) {
        std::string out;
        for (std::int32_t n = 0; n < count; ++n) {
            PAGE* page = nullptr;
            file.viewPage(n, &page);
            EXPECT_NO_FAILURE();
            if (!page) return out + "?";
            const char c = page->viewBuffer()[0];
            EXPECT_EQ(std::string(page->viewBuffer(), EARLY_PAGE_SIZE), std::string(EARLY_PAGE_SIZE, c)) << "page " << n;
            out += c == 0 ? '0' : c;
            file.releasePage(page);
        }
        return out;
    }

    // What the disk file holds at page n's place ('0' for zeros, '-' past
    // the file's end).
    static char onDisk(const std::string& bytes, std::int32_t n) {
        const std::size_t at = 1024 + static_cast<std::size_t>(n) * EARLY_PAGE_SIZE;
        if (bytes.size() < at + EARLY_PAGE_SIZE) return '-';
        const char c = bytes[at];
        EXPECT_EQ(bytes.substr(at, EARLY_PAGE_SIZE), std::string(EARLY_PAGE_SIZE, c)) << "page " << n << " on disk";
        return c == 0 ? '0' : c;
    }

    static std::string letters(std::int32_t from, std::int32_t to) {
        std::string out;
        for (std::int32_t n = from; n < to; ++n) out += letterOf(n);
        return out;
    }

    // Page n, which shows `before`, filled with `letter`.
    static void changePage(Q418_FILE& file, std::int32_t n, char before, char letter) {
        PAGE* page = nullptr;
        file.editPage(n, &page);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(std::string(page->viewBuffer(), EARLY_PAGE_SIZE), std::string(EARLY_PAGE_SIZE, before)) << "page " << n;
        std::memset(page->viewBuffer(), letter, EARLY_PAGE_SIZE);
        file.releasePage(page);
    }

    // The committed state before the changes under test: `count` pages.
    void writeOldCommit(std::int32_t count) {
        VL_PATH p(work().c_str());
        Q418_FILE file(&p, 0);
        file.create(8, EARLY_PAGE_SIZE, 0, 0, nullptr);
        file.softCommit();
        for (std::int32_t n = 0; n < count; ++n) fillQ418Page(file, n, letterOf(n));
        file.writeApplHeader(0, 8, "version1", FALSE);
        file.commit();
        file.close();
        ASSERT_NO_FAILURE();
    }

    // The changes of the crash tests: pages 1 and 3 changed, pages 6 .. 19
    // new (written early from page 8 on, most of them dropping their bytes).
    static void makeChanges(Q418_FILE& file) {
        file.softCommit();
        fillQ418Page(file, 1, 'B');
        fillQ418Page(file, 3, 'D');
        for (std::int32_t n = 6; n < 20; ++n) fillQ418Page(file, n, static_cast<char>('A' + n));
        file.writeApplHeader(0, 8, "version2", FALSE);
    }
    static std::string newContent() { return "20/2/version2/aBcDefGHIJKLMNOPQRST"; }

    // A power cut at every event of `changes` made over the old commit of
    // six pages and committed (each kind of cut in turn): the next opener
    // finds the old state (its bytes unchanged, the file perhaps longer) or
    // new_content, byte for byte as a run without a cut leaves it.
    template <typename CHANGES>
    void expectOldOrNewAtEveryCut(CHANGES changes, const std::string& new_content) {
        ASSERT_NO_FATAL_FAILURE(writeOldCommit(6));
        const std::string old_bytes = readFileBytes(work());
        const std::string old_content = "6/1/version1/abcdef";
        const std::string folder = folder_.path();
        VL_PATH p(work().c_str());
        const auto run = [&]() {
            Q418_FILE file(&p, 0);
            file.acquire();
            changes(file);
            file.commit();
            file.close();
        };
        platform::armPowerLoss(folder.c_str());
        run();
        const int events = platform::viewPowerLossEvents();
        EXPECT_EQ(platform::viewPendingChanges(), 0);
        platform::disarmPowerLoss();
        ASSERT_NO_FAILURE();
        const std::string new_bytes = readFileBytes(work());
        ASSERT_EQ(describeQ418(work(), 8), new_content);
        ASSERT_GT(events, 12);

        const platform::PowerCut kinds[] = {platform::PowerCut::LoseAll, platform::PowerCut::LoseSome,
                                            platform::PowerCut::TearLast};
        int old_seen = 0;
        int new_seen = 0;
        for (int k = 0; k <= events; ++k) {
            for (int v = 0; v < 3; ++v) {
                SCOPED_TRACE("cut before event " + std::to_string(k + 1) + ", kind " + std::to_string(v));
                writeFileBytes(work(), old_bytes);
                ::unlink((work() + "-journal").c_str());
                const std::uint64_t seed = static_cast<std::uint64_t>(k) * 7919u + static_cast<std::uint64_t>(v);
                const pid_t pid = ::fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    std::memset(&statusStack, 0, sizeof statusStack);
                    platform::armPowerLoss(folder.c_str());
                    platform::setPowerCutAt(k, kinds[v], seed);
                    run();
                    platform::powerCut(kinds[v], seed);
                    ::_exit(platform::POWER_CUT_EXIT_CODE);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                ASSERT_TRUE(WIFEXITED(status));
                ASSERT_EQ(WEXITSTATUS(status), platform::POWER_CUT_EXIT_CODE);
                const std::string content = describeQ418(work(), 8);
                ASSERT_NO_FAILURE();
                const std::string bytes = readFileBytes(work());
                if (content == old_content) {
                    ASSERT_GE(bytes.size(), old_bytes.size());
                    EXPECT_EQ(bytes.substr(0, old_bytes.size()), old_bytes);
                    ++old_seen;
                } else {
                    EXPECT_EQ(content, new_content);
                    EXPECT_EQ(bytes, new_bytes);
                    ++new_seen;
                }
            }
        }
        EXPECT_GT(old_seen, 0);
        EXPECT_GT(new_seen, 0);
    }

    TempFolder folder_;
    std::unique_ptr<TEST_HOST> host_;
    PAGE_POOL* pool_ = nullptr;
};

TEST_F(Q418EarlyWriteTest, NewPagesReachTheFileBeforeTheCommitAndReadBackAfterDroppingTheirBytes) {
    constexpr std::int32_t COUNT = 40;
    VL_PATH p(work().c_str());
    Q418_FILE file(&p, 0);
    file.create(0, EARLY_PAGE_SIZE, 0, 0, nullptr);
    ASSERT_NO_FAILURE();
    file.softCommit();
    const std::int64_t dropped = pool_->viewPagesDropped();
    for (std::int32_t n = 0; n < COUNT; ++n) fillQ418Page(file, n, letterOf(n));
    ASSERT_NO_FAILURE();

    // Before the commit: the header still says no page; pages from the
    // distance on are in the file (a full run of 32 at once, the last six
    // still waiting for theirs), the first ones are not.
    std::string bytes = readFileBytes(work());
    EXPECT_EQ(get32(bytes, 40), 0);
    EXPECT_EQ(file.viewPendingEarlyPages(), COUNT - DISTANCE_PAGES - 32);
    EXPECT_EQ(bytes.size(), 1024u + (DISTANCE_PAGES + 32) * EARLY_PAGE_SIZE);
    file.writeEarlyRun();
    EXPECT_EQ(file.viewPendingEarlyPages(), 0);
    bytes = readFileBytes(work());
    EXPECT_EQ(bytes.size(), 1024u + COUNT * EARLY_PAGE_SIZE);
    std::string disk;
    for (std::int32_t n = 0; n < COUNT; ++n) disk += onDisk(bytes, n);
    EXPECT_EQ(disk, "00" + letters(DISTANCE_PAGES, COUNT));
    EXPECT_GE(pool_->viewPagesDropped(), dropped + COUNT - DISTANCE_PAGES - 4);
    EXPECT_LE(pool_->viewReadBytes(), 4 * EARLY_PAGE_SIZE);

    // Every page shows its bytes, read back from the file where dropped.
    std::string model = letters(0, COUNT);
    EXPECT_EQ(pages(file, COUNT), model);
    // A dropped page handed out for change reads its early bytes first; the
    // commit writes it again.
    for (std::int32_t n : {5, 30}) {
        changePage(file, n, letterOf(n), 'Z');
        model[static_cast<std::size_t>(n)] = 'Z';
    }
    EXPECT_EQ(onDisk(readFileBytes(work()), 5), letterOf(5));  // not written early twice
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(file, COUNT), model);
    file.close();
    ASSERT_NO_FAILURE();

    bytes = readFileBytes(work());
    EXPECT_EQ(bytes.size(), 1024u + COUNT * EARLY_PAGE_SIZE);
    EXPECT_EQ(get32(bytes, 40), COUNT);
    disk.clear();
    for (std::int32_t n = 0; n < COUNT; ++n) disk += onDisk(bytes, n);
    EXPECT_EQ(disk, model);
    EXPECT_EQ(describeQ418(work(), 0), std::to_string(COUNT) + "/1/" + model);
}

// A container that shares its disk file, a soft editor, and pages within the
// distance of the end write nothing before the commit.
TEST_F(Q418EarlyWriteTest, OnlyAContainerAloneInItsFileWritesEarly) {
    VL_PATH p(work().c_str());
    Q418_FILE first(&p, 1);
    first.setFixed(TRUE);  // another container follows
    first.create(0, EARLY_PAGE_SIZE, 0, 0, nullptr);
    first.softCommit();
    for (std::int32_t n = 0; n < 10; ++n) fillQ418Page(first, n, letterOf(n));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(work()).size(), 1024u);
    first.commit();
    ASSERT_NO_FAILURE();

    Q418_FILE second(&first, 2);
    second.setBaseOffset(first.viewFileLength());
    second.create(0, EARLY_PAGE_SIZE, 0, 0, nullptr);
    second.softCommit();
    for (std::int32_t n = 0; n < 10; ++n) fillQ418Page(second, n, letterOf(n + 1));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(work()).size(), 1024u + 10 * EARLY_PAGE_SIZE + 1024);
    second.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(second, 10), letters(1, 11));
    second.close();
    first.close();
    ASSERT_NO_FAILURE();

    std::string other = folder_ / "soft.q418";
    VL_PATH s(other.c_str());
    {
        Q418_FILE file(&s, 0);
        file.create(0, EARLY_PAGE_SIZE, 0, 0, nullptr);
        file.close();
        file.softAcquire(4);
        ASSERT_NO_FAILURE();
        file.softCommit();
        for (std::int32_t n = 0; n < 10; ++n) fillQ418Page(file, n, letterOf(n));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(readFileBytes(other).size(), 1024u);
        EXPECT_EQ(pages(file, 10), letters(0, 10));
        file.commit();
        file.close();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(readFileBytes(other).size(), 1024u);
    }
}

// Undo steps over pages written early: a page written early and then changed
// keeps its early version as the step's before-image; a commit at an undone
// step commits that step's state.
TEST_F(Q418EarlyWriteTest, UndoRedoAndACommitAtAnUndoneStepOverPagesWrittenEarly) {
    VL_PATH p(work().c_str());
    Q418_FILE file(&p, 0);
    file.create(0, EARLY_PAGE_SIZE, 0, 0, nullptr);
    file.softCommit();
    for (std::int32_t n = 0; n < 20; ++n) fillQ418Page(file, n, letterOf(n));
    ASSERT_NO_FAILURE();
    const std::string first = letters(0, 20);
    file.softCommit();
    // Their first change in the step: the version written early (its bytes
    // dropped) becomes the before-image, and its copy reads the early bytes.
    changePage(file, 4, 'e', 'X');
    changePage(file, 9, 'j', 'Y');
    std::string second = first;
    second[4] = 'X';
    second[9] = 'Y';
    file.softCommit();
    for (std::int32_t n = 20; n < 30; ++n) fillQ418Page(file, n, 'N');
    const std::string third = second + std::string(10, 'N');
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(file, 30), third);

    Boolean done = FALSE;
    file.undo(&done);
    ASSERT_TRUE(done);
    EXPECT_EQ(file.viewPageCount(), 20);
    EXPECT_EQ(pages(file, 20), second);
    file.undo(&done);
    ASSERT_TRUE(done);
    EXPECT_EQ(pages(file, 20), first);
    file.redo(&done);
    file.redo(&done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(file, 30), third);

    // Back one step and committed there: the new pages of the undone step
    // stay behind the committed end.
    file.undo(&done);
    ASSERT_TRUE(done);
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pages(file, 20), second);
    file.close();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(describeQ418(work(), 0), "20/1/" + second);
    const std::string bytes = readFileBytes(work());
    EXPECT_EQ(get32(bytes, 40), 20);
    EXPECT_EQ(onDisk(bytes, 25), 'N');  // left behind, part of no state

    // Pages reserved past the committed end read as zeros, never as the
    // bytes left there.
    file.acquire();
    ASSERT_NO_FAILURE();
    std::int32_t at = 0;
    file.allocatePages(10, &at);
    EXPECT_EQ(at, 20);
    EXPECT_EQ(pages(file, 30), second + std::string(10, '0'));
    fillQ418Page(file, 27, 'R');
    file.commit();
    file.close();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(describeQ418(work(), 0), "30/2/" + second + std::string(7, '\0') + "R" + std::string(2, '\0'));
}

// The built level outlives the commit: pages that dropped the bytes they
// wrote early read them back before they go there, since later early writes
// and commits take those places.
TEST_F(Q418EarlyWriteTest, TheBuiltLevelKeepsPagesWrittenEarlyThroughLaterWritesAtTheirPlaces) {
    VL_PATH p(work().c_str());
    Q418_FILE file(&p, 0);
    file.create(0, EARLY_PAGE_SIZE, 0, 0, nullptr);
    file.softCommit();
    for (std::int32_t n = 0; n < 20; ++n) fillQ418Page(file, n, letterOf(n));
    ASSERT_NO_FAILURE();
    file.build();
    ASSERT_NO_FAILURE();
    file.softCommit();
    for (std::int32_t n = 0; n < 20; ++n) fillQ418Page(file, n, 'Q');
    file.commit();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(onDisk(readFileBytes(work()), 12), 'Q');
    std::string built;
    for (std::int32_t n = 0; n < 20; ++n) {
        PAGE* page = nullptr;
        file.viewBuiltPage(n, &page);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(std::string(page->viewBuffer(), EARLY_PAGE_SIZE), std::string(EARLY_PAGE_SIZE, page->viewBuffer()[0])) << "page " << n;
        built += page->viewBuffer()[0];
        file.releasePage(page);
    }
    EXPECT_EQ(built, letters(0, 20));
    file.close();
    ASSERT_NO_FAILURE();
}

// Pages given back under a hold stay out of the early-write run, unmarked:
// given back again after it (their content in), they go to the file once, as
// any new page; left as they were, the commit writes them. Holds nest; with
// the pool past its budget, pages go early under a hold too. The file after
// the commit is the same byte for byte as without the hold.
TEST_F(Q418EarlyWriteTest, PagesGivenBackUnderAHoldGoToTheFileOnceWithTheirContent) {
    constexpr std::int32_t COUNT = 12;
    const auto run = [&](bool hold, const std::string& path) {
        VL_PATH p(path.c_str());
        Q418_FILE file(&p, 0);
        file.create(0, EARLY_PAGE_SIZE, 0, 0, nullptr);
        file.softCommit();
        {
            Q418_EARLY_HOLD outer(hold ? &file : nullptr);
            Q418_EARLY_HOLD inner(hold ? &file : nullptr);
            for (std::int32_t n = 0; n < COUNT; ++n) fillQ418Page(file, n, 'x');
        }
        EXPECT_FALSE(file.holdsEarlyWrites());
        EXPECT_NO_FAILURE();
        file.writeEarlyRun();
        // Under the hold nothing went early: the blank pages wait in memory.
        const std::string made = readFileBytes(path);
        if (hold) EXPECT_EQ(made.size(), 1024u);
        // Their content in (the last page left as made): early now, once.
        for (std::int32_t n = 0; n + 1 < COUNT; ++n) changePage(file, n, 'x', letterOf(n));
        file.writeEarlyRun();
        const std::string early = readFileBytes(path);
        std::string disk;
        for (std::int32_t n = 0; n < COUNT; ++n) disk += onDisk(early, n);
        EXPECT_EQ(disk, (hold ? "00" + letters(DISTANCE_PAGES, COUNT - 1) + "-" : "00xxxxxxxxxx")) << "hold " << hold;
        file.commit();
        file.close();
        EXPECT_NO_FAILURE();
        EXPECT_EQ(describeQ418(path, 0), std::to_string(COUNT) + "/1/" + letters(0, COUNT - 1) + "x");
        return readFileBytes(path);
    };
    const std::string held = run(true, work());
    const std::string plain = run(false, folder_ / "plain.q418");
    ASSERT_NO_FAILURE();
    EXPECT_EQ(held.size(), plain.size());
    // Only the creation time may differ.
    EXPECT_EQ(held.substr(0, 12), plain.substr(0, 12));
    EXPECT_EQ(held.substr(16), plain.substr(16));

    // The pool past its budget: pages go early under the hold as well.
    const std::int64_t limit = pool_->viewLimit();
    pool_->setLimit(1);
    {
        VL_PATH p((folder_ / "tight.q418").c_str());
        Q418_FILE file(&p, 0);
        file.create(0, EARLY_PAGE_SIZE, 0, 0, nullptr);
        file.softCommit();
        {
            Q418_EARLY_HOLD hold(&file);
            for (std::int32_t n = 0; n < COUNT; ++n) fillQ418Page(file, n, letterOf(n));
            file.writeEarlyRun();
        }
        EXPECT_EQ(readFileBytes(folder_ / "tight.q418").size(), 1024u + COUNT * EARLY_PAGE_SIZE);
        file.commit();
        file.close();
    }
    pool_->setLimit(limit);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(describeQ418(folder_ / "tight.q418", 0), std::to_string(COUNT) + "/1/" + letters(0, COUNT));
}

// Rollback and release drop the pages written early; the file keeps the old
// state, and the next changes write over the bytes left behind.
TEST_F(Q418EarlyWriteTest, RollbackAndReleaseLeaveTheOldState) {
    ASSERT_NO_FATAL_FAILURE(writeOldCommit(6));
    VL_PATH p(work().c_str());
    Q418_FILE file(&p, 0);
    file.acquire();
    makeChanges(file);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.viewPendingEarlyPages(), 12);  // pages 8 .. 19, written by the rollback
    file.rollback();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(onDisk(readFileBytes(work()), 12), 'M');
    EXPECT_EQ(file.viewPageCount(), 6);
    EXPECT_EQ(pages(file, 6), "abcdef");
    EXPECT_EQ(describeQ418(work(), 8), "6/1/version1/abcdef");

    makeChanges(file);
    file.release();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(describeQ418(work(), 8), "6/1/version1/abcdef");
    file.acquire();
    file.softCommit();
    for (std::int32_t n = 6; n < 20; ++n) fillQ418Page(file, n, 'q');
    file.commit();
    file.close();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(describeQ418(work(), 8), "20/2/version1/abcdef" + std::string(14, 'q'));
}

// A commit that fails at each of its writes in turn puts the previous commit
// back; the pages that dropped the bytes they wrote early still read them,
// and the same commit goes through next.
TEST_F(Q418EarlyWriteTest, AFailedCommitKeepsThePagesWrittenEarlyForTheRetry) {
    ASSERT_NO_FATAL_FAILURE(writeOldCommit(6));
    const std::string old_bytes = readFileBytes(work());
    VL_PATH p(work().c_str());
    bool succeeded = false;
    for (int n = 1; n < 100 && !succeeded; ++n) {
        SCOPED_TRACE("failing write " + std::to_string(n));
        writeFileBytes(work(), old_bytes);
        Q418_FILE file(&p, 0);
        file.acquire();
        makeChanges(file);
        ASSERT_NO_FAILURE();
        const std::string before = readFileBytes(work());
        EXPECT_GT(pool_->viewPagesDropped(), 0);
        platform::setFailingWrite(n);
        file.commit();
        platform::setFailingWrite(0);
        if (!statusFailed()) {
            succeeded = true;
            file.close();
            break;
        }
        EXPECT_EQ(takeCode(), STATUS_SILENT);
        // The old commit byte for byte, and the early bytes of the dropped
        // pages (which the commit never writes).
        const std::string after = readFileBytes(work());
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.substr(0, old_bytes.size()), old_bytes);
        const std::size_t early = 1024 + 8 * EARLY_PAGE_SIZE;
        EXPECT_EQ(after.substr(early), before.substr(early));
        EXPECT_FALSE(fileExists(work() + "-journal"));
        EXPECT_EQ(pages(file, 20), "aBcDefGHIJKLMNOPQRST");
        file.commit();
        ASSERT_NO_FAILURE();
        file.close();
        EXPECT_EQ(describeQ418(work(), 8), newContent());
    }
    EXPECT_TRUE(succeeded);
}

// A crash after pages were written early, before the commit and at each
// write of the commit in turn: the next opener finds the old state (the
// file perhaps longer, its old bytes unchanged) or the new one.
TEST_F(Q418EarlyWriteTest, ACrashBeforeOrDuringTheCommitLeavesTheOldOrTheNewState) {
    ASSERT_NO_FATAL_FAILURE(writeOldCommit(6));
    const std::string old_bytes = readFileBytes(work());
    const std::string old_content = "6/1/version1/abcdef";
    ASSERT_EQ(describeQ418(work(), 8), old_content);
    VL_PATH p(work().c_str());
    int writes = 0;
    {
        Q418_FILE file(&p, 0);
        file.acquire();
        makeChanges(file);
        ASSERT_NO_FAILURE();
        platform::setCrashAfterWrites(0);
        file.commit();
        writes = platform::viewWritesCounted();
        file.close();
        ASSERT_NO_FAILURE();
    }
    const std::string new_bytes = readFileBytes(work());
    ASSERT_EQ(describeQ418(work(), 8), newContent());
    ASSERT_GT(writes, 5);

    int old_seen = 0;
    int new_seen = 0;
    // n = 0: the crash comes before the commit, right after the changes.
    for (int n = 0; n <= writes; ++n) {
        SCOPED_TRACE("crash after write " + std::to_string(n) + " of the commit");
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
            if (n == 0) ::_exit(platform::CRASH_EXIT_CODE);
            platform::setCrashAfterWrites(n);
            file.commit();
            ::_exit(statusFailed() ? 3 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), platform::CRASH_EXIT_CODE);

        if (n % 2 == 0) {
            Q418_FILE editor(&p, 0);
            editor.acquire();
            ASSERT_NO_FAILURE();
            editor.close();
        }
        const std::string content = describeQ418(work(), 8);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(fileExists(work() + "-journal"));
        const std::string bytes = readFileBytes(work());
        if (content == old_content) {
            ASSERT_GE(bytes.size(), old_bytes.size());
            EXPECT_EQ(bytes.substr(0, old_bytes.size()), old_bytes);
            ++old_seen;
        } else {
            EXPECT_EQ(content, newContent());
            EXPECT_EQ(bytes, new_bytes);
            ++new_seen;
        }
    }
    EXPECT_GT(old_seen, 1);
    EXPECT_GT(new_seen, 0);

    // After a crash that left early bytes, the next editor's new pages are
    // zeros until written, and its commit holds exactly what it wrote.
    writeFileBytes(work(), old_bytes);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::memset(&statusStack, 0, sizeof statusStack);
        Q418_FILE file(&p, 0);
        file.acquire();
        makeChanges(file);
        file.writeEarlyRun();
        ::_exit(statusFailed() ? 2 : platform::CRASH_EXIT_CODE);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_EQ(WEXITSTATUS(status), platform::CRASH_EXIT_CODE);
    ASSERT_GT(readFileBytes(work()).size(), old_bytes.size());
    Q418_FILE file(&p, 0);
    file.acquire();
    ASSERT_NO_FAILURE();
    std::int32_t at = 0;
    file.allocatePages(14, &at);
    EXPECT_EQ(pages(file, 20), "abcdef" + std::string(14, '0'));
    file.softCommit();
    fillQ418Page(file, 10, 'k');
    file.commit();
    file.close();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(describeQ418(work(), 8), "20/2/version1/abcdef" + std::string(4, '\0') + "k" + std::string(9, '\0'));
}

// The power cuts in a suite of their own, so that they run beside the rest.
class Q418EarlyWritePowerCutTest : public Q418EarlyWriteTest {};

// A power cut at every event from the first change on (the early writes, the
// commit's writes, syncs and name changes), each change not yet synced lost,
// kept at random or torn: the next opener finds the old state (its bytes
// unchanged, the file perhaps longer) or the new one, byte for byte.
TEST_F(Q418EarlyWritePowerCutTest, APowerCutAtAnyEventLeavesTheOldOrTheNewState) {
    expectOldOrNewAtEveryCut(makeChanges, newContent());
}

// The same changes written early in runs of five, with a view while a run
// waits and the last run (pages 18 and 19) still waiting at the commit: a power
// cut at every event leaves the old state or the new one.
TEST_F(Q418EarlyWritePowerCutTest, APowerCutWithARunWaitingLeavesTheOldOrTheNewState) {
    Q418_FILE::setEarlyRunLength(5);
    static bool waited = false;  // a run waited at the commit
    const auto changes = [](Q418_FILE& file) {
        makeChanges(file);
        PAGE* page = nullptr;
        file.viewPage(3, &page);
        if (statusFailed()) return;
        EXPECT_EQ(std::string(page->viewBuffer(), EARLY_PAGE_SIZE), std::string(EARLY_PAGE_SIZE, 'D'));
        file.releasePage(page);
        waited = waited || file.viewPendingEarlyPages() == 2;
    };
    expectOldOrNewAtEveryCut(changes, newContent());
    EXPECT_TRUE(waited);
}

// New pages given back out of order (each group of five in the order 1, 2,
// 3, 0, 4), so that runs are written as they break: the file grows by early
// bytes the device may not hold yet when the commit's journal notes the
// file's length. A power cut at every event leaves the old state or the new
// one, never a marker set beside a journal longer than the file.
TEST_F(Q418EarlyWritePowerCutTest, APowerCutAfterPagesGivenBackOutOfOrderLeavesTheOldOrTheNewState) {
    const auto changes = [](Q418_FILE& file) {
        file.softCommit();
        fillQ418Page(file, 1, 'B');
        for (std::int32_t first = 6; first < 21; first += 5) {
            PAGE* pages[5] = {};
            for (PAGE*& page : pages) {
                file.newPage(&page);
                if (statusFailed()) return;
                std::memset(page->viewBuffer(), 'A' + page->viewPageNumber(), EARLY_PAGE_SIZE);
            }
            for (int i : {1, 2, 3, 0, 4}) file.releasePage(pages[i]);
        }
        file.writeApplHeader(0, 8, "version2", FALSE);
    };
    expectOldOrNewAtEveryCut(changes, "21/2/version2/aBcdefGHIJKLMNOPQRSTU");
}

// Pages given back out of order and in runs, with views, changes,
// rollbacks, commits, releases and closes while a run waits: every page
// reads back as the model says, before and after the container is opened
// again, and the file holds the committed pages byte for byte.
TEST_F(Q418EarlyWriteTest, PagesWaitingInARunReadBackRightThroughEveryOperation) {
    for (const std::int32_t run_length : {32, 3}) {
        SCOPED_TRACE("runs of " + std::to_string(run_length));
        Q418_FILE::setEarlyRunLength(run_length);
        const std::string path = folder_ / ("runs" + std::to_string(run_length) + ".q418");
        ::unlink(path.c_str());
        VL_PATH p(path.c_str());
        Q418_FILE file(&p, 0);
        file.create(0, EARLY_PAGE_SIZE, 0, 0, nullptr);
        file.commit();
        ASSERT_NO_FAILURE();
        std::string model;
        std::string committed;
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(run_length);
        const auto next = [&seed](std::uint32_t below) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % below;
        };
        char letter = 'a';
        const auto nextLetter = [&letter]() {
            letter = letter == 'z' ? 'A' : letter == 'Z' ? 'a' : static_cast<char>(letter + 1);
            return letter;
        };
        // How often each kind of operation met a run waiting.
        int met[7] = {};
        for (int step = 0; step < 400; ++step) {
            const int kind = static_cast<int>(next(20));
            SCOPED_TRACE("step " + std::to_string(step) + ", operation " + std::to_string(kind));
            const std::int32_t count = file.viewPageCount();
            const bool waiting = file.viewPendingEarlyPages() > 0;
            if (kind < 8 || count == 0) {
                // New pages held together, given back in a shuffled order.
                PAGE* held[6] = {};
                const std::int32_t k = 1 + static_cast<std::int32_t>(next(6));
                for (std::int32_t i = 0; i < k; ++i) {
                    file.newPage(&held[i]);
                    ASSERT_NO_FAILURE();
                    const char c = nextLetter();
                    std::memset(held[i]->viewBuffer(), c, EARLY_PAGE_SIZE);
                    model += c;
                }
                for (std::int32_t i = k - 1; i > 0; --i) std::swap(held[i], held[next(static_cast<std::uint32_t>(i + 1))]);
                for (std::int32_t i = 0; i < k; ++i) file.releasePage(held[i]);
                continue;
            }
            if (waiting) ++met[kind < 12 ? 0 : kind < 15 ? 1 : kind - 13];
            if (kind < 12) {
                // A view, mostly of the last pages (in the run or written
                // early).
                const std::int32_t n = next(2) ? count - 1 - static_cast<std::int32_t>(next(std::min(count, 10)))
                                               : static_cast<std::int32_t>(next(count));
                PAGE* page = nullptr;
                file.viewPage(n, &page);
                ASSERT_NO_FAILURE();
                EXPECT_EQ(std::string(page->viewBuffer(), EARLY_PAGE_SIZE), std::string(EARLY_PAGE_SIZE, model[n])) << "page " << n;
                file.releasePage(page);
            } else if (kind < 15) {
                const std::int32_t n = next(2) ? count - 1 - static_cast<std::int32_t>(next(std::min(count, 10)))
                                               : static_cast<std::int32_t>(next(count));
                const char c = nextLetter();
                ASSERT_NO_FATAL_FAILURE(changePage(file, n, model[n], c));
                model[n] = c;
            } else if (kind < 17) {
                file.commit();
                ASSERT_NO_FAILURE();
                committed = model;
            } else if (kind == 17) {
                file.rollback();
                ASSERT_NO_FAILURE();
                model = committed;
            } else if (kind == 18) {
                file.release();
                file.close();
                file.acquire();
                ASSERT_NO_FAILURE();
                model = committed;
            } else {
                file.commit();
                file.close();
                ASSERT_NO_FAILURE();
                committed = model;
                const std::string seen = describeQ418(path, 0);
                EXPECT_EQ(seen.substr(0, seen.find('/')), std::to_string(model.size()));
                EXPECT_EQ(seen.substr(seen.rfind('/') + 1), model) << "the file after the close";
                file.acquire();
                ASSERT_NO_FAILURE();
            }
            ASSERT_EQ(static_cast<std::size_t>(file.viewPageCount()), model.size());
        }
        EXPECT_EQ(pages(file, file.viewPageCount()), model);
        file.commit();
        file.close();
        ASSERT_NO_FAILURE();
        const std::string bytes = readFileBytes(path);
        std::string disk;
        for (std::size_t n = 0; n < model.size(); ++n) disk += onDisk(bytes, static_cast<std::int32_t>(n));
        EXPECT_EQ(disk, model);
        file.acquire();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pages(file, file.viewPageCount()), model);
        file.close();
        for (int i = 0; i < 7; ++i) EXPECT_GT(met[i], 0) << "operation " << i << " never met a waiting run";
    }
}

}  // namespace
