// Crash safety of the container's commit: a child process ends (as a crash
// would) right after each successive write of a commit in turn; after every
// such crash, opening the container yields the previous commit or the new
// one, byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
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


// ----- A source container's data area brought in by a commit
//
// An editing session reads its pages, perhaps commits "1111" and changes a
// page, is tied to a source container holding "SSSS", changes page 1 to "2"
// and commits (the source's data area copied in, or found in place through
// the source's mirrored straight writes), then changes page 0 to "3" and
// commits again. After each commit the session reads what the file holds;
// a process killed after any write of either commit leaves the old or the
// new file, byte for byte, once the next opener has rolled it back.

constexpr std::int32_t ROAD_PAGES = 4;
constexpr std::int32_t ROAD_PLAIN_PAGE = 64;
// Packed pages: 4 pixels of 4 bytes in memory, 3 stored bytes each.
constexpr std::int32_t ROAD_PACKED_PAGE = 16;
constexpr std::int32_t ROAD_PACKED_STORED = 12;
constexpr std::int64_t ROAD_PACKED_AREA = ROAD_PAGES * ROAD_PACKED_STORED;
// In the packed layout the container lies right after its source.
constexpr std::int64_t ROAD_PACKED_BASE = Q418_HEADER_AREA + ROAD_PACKED_AREA;

class SOURCE_ROAD_STORE : public Q418_PACKED_STORE {
public:
    void viewPageGeometry(std::int32_t page_number, std::int64_t* offset, std::int32_t* columns,
                          std::int32_t* rows, std::int32_t* bytes_per_pixel, BBOX* box) override {
        *offset = static_cast<std::int64_t>(page_number) * ROAD_PACKED_STORED;
        *columns = 4;
        *rows = 1;
        *bytes_per_pixel = 3;
        *box = BBOX(0, 0, 3, 0);
    }
    std::int64_t viewColorDataSize() override { return ROAD_PACKED_AREA; }
};

struct SOURCE_ROAD {
    const char* name;
    // Source and container packed, in one disk file (the source made first,
    // in the file still being made, its bytes written straight); otherwise
    // plain containers of two files.
    bool packed;
    bool mirror;  // the source's straight bytes mirrored at the container's place
    // The container commits "1111" before it is tied: its pages changed
    // (Commit), or its stored bytes written straight in the file still being
    // made, after the source's mirrored ones (Straight; packed only).
    enum class FIRST { None, Commit, Straight } first;
    bool edit_before;  // page 2 changed to "B" before the tie
    const char* after_copy;
    const char* after_next;
};

using ROAD_FIRST = SOURCE_ROAD::FIRST;
const SOURCE_ROAD SOURCE_ROADS[] = {
    {"tied after a commit", false, false, ROAD_FIRST::Commit, false, "S2SS", "32SS"},
    {"tied after a commit, a page changed before", false, false, ROAD_FIRST::Commit, true, "S2BS", "32BS"},
    {"tied before the first commit", false, false, ROAD_FIRST::None, false, "S2SS", "32SS"},
    {"tied before the first commit, a page changed before", false, false, ROAD_FIRST::None, true, "S2BS", "32BS"},
    {"packed, found in place through the mirror", true, true, ROAD_FIRST::None, false, "S2SS", "32SS"},
    {"packed, in place, a page changed before", true, true, ROAD_FIRST::None, true, "S2BS", "32BS"},
    {"packed, copied without a mirror", true, false, ROAD_FIRST::None, false, "S2SS", "32SS"},
    {"packed, mirrored but written since: copied", true, true, ROAD_FIRST::Commit, false, "S2SS", "32SS"},
    {"packed, mirrored but written straight since: copied", true, true, ROAD_FIRST::Straight, false, "S2SS",
     "32SS"},
    {"packed, copied after a commit, a page changed before", true, false, ROAD_FIRST::Commit, true, "S2BS", "32BS"},
};

// One run of the session: a crash armed after that many writes of commit
// crash_commit (2 or 3; 0: none). For commits 2 and 3: the file before and
// after (creation times zeroed), the writes counted, and the pages as the
// session reads them after (live[1]: once tied, before commit 2).
struct SOURCE_SESSION {
    int crash_commit = 0;
    int crash_after = 0;
    std::string before[4], after[4], live[4];
    int writes[4] = {};
    bool in_place = false;
    char held = '-';  // page 3, held through commit 2, after it
};

std::string roadWork(const std::string& folder) { return folder + "work.q418"; }

std::int64_t roadBase(const SOURCE_ROAD& road) { return road.packed ? ROAD_PACKED_BASE : 0; }

// The file's bytes with the creation time of each container zeroed.
std::string roadBytes(const std::string& folder, const SOURCE_ROAD& road) {
    std::string bytes = readFileBytes(roadWork(folder));
    for (const std::int64_t base : {std::int64_t{0}, roadBase(road)}) {
        const auto at = static_cast<std::size_t>(base);
        if (bytes.size() >= at + 16) bytes.replace(at + 12, 4, 4, '\0');
    }
    return bytes;
}

// The first stored byte of every page of the container in those bytes.
std::string roadPagesIn(const std::string& bytes, const SOURCE_ROAD& road) {
    std::string pages;
    const std::int64_t stride = road.packed ? ROAD_PACKED_STORED : ROAD_PLAIN_PAGE;
    for (std::int32_t n = 0; n < ROAD_PAGES; ++n) {
        const auto at = static_cast<std::size_t>(roadBase(road) + Q418_HEADER_AREA + n * stride);
        pages += at < bytes.size() ? bytes[at] : '-';
    }
    return pages;
}

// The first stored byte of every page as the open container shows it (a
// packed page's first byte is its alpha).
std::string roadPagesOf(Q418_FILE& file, const SOURCE_ROAD& road) {
    std::string pages;
    for (std::int32_t n = 0; n < ROAD_PAGES && !statusFailed(); ++n) {
        PAGE* page = nullptr;
        file.viewPage(n, &page);
        if (statusFailed()) break;
        pages += page->viewBuffer()[road.packed ? 1 : 0];
        file.releasePage(page);
    }
    if (statusFailed()) {
        pages += " code " + std::to_string(statusCode());
        openLevel();
    }
    return pages;
}

void roadFill(Q418_FILE& file, std::int32_t n, char letter) {
    file.softCommit();
    fillQ418Page(file, n, letter);
}

void runSourceSession(const std::string& folder, const SOURCE_ROAD& road, SOURCE_SESSION* run) {
    platform::setCrashAfterWrites(0);
    SOURCE_ROAD_STORE store;
    VL_PATH work(roadWork(folder).c_str());
    VL_PATH source_path((folder + "source.q418").c_str());
    VL_PATH made((folder + "work.making").c_str());
    std::unique_ptr<Q418_FILE> source, file;
    if (road.packed) {
        // The source in the file still being made, its bytes written
        // straight (and mirrored at the container's place), then the file
        // takes its name.
        source = std::make_unique<Q418_FILE>(&made, 1);
        source->setPackedStore(&store);
        source->setFixed(TRUE);
        source->viewDiskFile()->setProvisional(TRUE);
        if (road.mirror) source->mirrorStraightTo(ROAD_PACKED_BASE);
        source->create(0, ROAD_PACKED_PAGE, ROAD_PAGES, 0, nullptr);
        const std::string bytes(static_cast<std::size_t>(ROAD_PACKED_AREA), 'S');
        source->writeStraight(0, ROAD_PACKED_AREA, bytes.data());
        source->commit();
        file = std::make_unique<Q418_FILE>(source.get(), 2);
        file->setPackedStore(&store);
        file->setBaseOffset(ROAD_PACKED_BASE);
        file->create(0, ROAD_PACKED_PAGE, ROAD_PAGES, 0, nullptr);
        if (road.first == ROAD_FIRST::Straight) {
            const std::string ones(static_cast<std::size_t>(ROAD_PACKED_AREA), '1');
            file->writeStraight(0, ROAD_PACKED_AREA, ones.data());
            file->commit();
        }
        source->renameTo(&work);
    } else {
        source = std::make_unique<Q418_FILE>(&source_path, 0);
        source->create(0, ROAD_PLAIN_PAGE, ROAD_PAGES, 0, nullptr);
        for (std::int32_t n = 0; n < ROAD_PAGES; ++n) roadFill(*source, n, 'S');
        source->commit();
        source->close();
        source->open();
        file = std::make_unique<Q418_FILE>(&work, 0);
        file->create(0, ROAD_PLAIN_PAGE, ROAD_PAGES, 0, nullptr);
    }
    if (statusFailed()) return;
    // The session reads every page before the tie.
    (void)roadPagesOf(*file, road);
    if (road.first == ROAD_FIRST::Commit) {
        for (std::int32_t n = 0; n < ROAD_PAGES; ++n) roadFill(*file, n, '1');
        file->commit();
        (void)roadPagesOf(*file, road);
    }
    if (road.edit_before) roadFill(*file, 2, 'B');
    // A page of the container viewed before the tie and held through the
    // commit that brings the source in.
    PAGE* held = nullptr;
    file->viewPage(3, &held);
    if (statusFailed()) return;
    file->setSource(source.get());
    // Read through the source until the commit.
    run->live[1] = roadPagesOf(*file, road);
    roadFill(*file, 1, '2');
    run->in_place = file->sourceInPlace();
    if (statusFailed()) return;
    // A page of the source held through the commit that copies it (a view
    // of the source's own, say) stays in the level the two share.
    PAGE* source_page = nullptr;
    source->viewPage(1, &source_page);
    for (const int k : {2, 3}) {
        if (k == 3) roadFill(*file, 0, '3');
        if (statusFailed()) return;
        run->before[k] = roadBytes(folder, road);
        platform::setCrashAfterWrites(run->crash_commit == k ? run->crash_after : 0);
        file->commit();
        run->writes[k] = platform::viewWritesCounted();
        platform::setCrashAfterWrites(0);
        if (statusFailed()) return;
        if (source_page) source->releasePage(source_page);
        source_page = nullptr;
        if (held) {
            run->held = held->viewBuffer()[road.packed ? 1 : 0];
            file->releasePage(held);
        }
        held = nullptr;
        run->after[k] = roadBytes(folder, road);
        run->live[k] = roadPagesOf(*file, road);
    }
    file->close();
    source->close();
}

// A fresh opener after a crash (an editor for even n, a reader otherwise):
// the pages it reads.
std::string reopenSourceRoad(const std::string& folder, const SOURCE_ROAD& road, int n) {
    SOURCE_ROAD_STORE store;
    VL_PATH work(roadWork(folder).c_str());
    std::string pages;
    if (road.packed) {
        Q418_FILE full(&work, 1);
        full.setPackedStore(&store);
        if (n % 2 == 0) {
            full.acquire();
        } else {
            full.open();
        }
        if (statusFailed()) return "code " + std::to_string(statusCode());
        Q418_FILE file(&full, 2);
        file.setPackedStore(&store);
        file.open();
        if (statusFailed()) return "code " + std::to_string(statusCode());
        pages = roadPagesOf(file, road);
        file.close();
        full.close();
        return pages;
    }
    Q418_FILE file(&work, 0);
    if (n % 2 == 0) {
        file.acquire();
    } else {
        file.open();
    }
    if (statusFailed()) return "code " + std::to_string(statusCode());
    pages = roadPagesOf(file, road);
    file.close();
    return pages;
}

void emptyRoadFolder(const std::string& folder) {
    for (const char* name : {"work.q418", "work.q418-journal", "work.making", "work.making-journal", "source.q418",
                             "source.q418-journal"}) {
        ::unlink((folder + name).c_str());
    }
}

TEST_F(Q418CrashTest, ACommitBringingASourceInLeavesNoStalePageInTheSessionOrAfterACrash) {
    const std::string folder = folder_.path();
    for (const SOURCE_ROAD& road : SOURCE_ROADS) {
        SCOPED_TRACE(road.name);
        emptyRoadFolder(folder);
        SOURCE_SESSION whole;
        runSourceSession(folder, road, &whole);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(whole.in_place, road.mirror && road.first == ROAD_FIRST::None);
        // The session reads what the file holds after each commit, and the
        // source's pages where it changed none while tied.
        std::string tied = road.after_copy;
        tied[1] = 'S';
        EXPECT_EQ(whole.live[1], tied);
        EXPECT_EQ(whole.held, road.after_copy[3]);
        EXPECT_EQ(roadPagesIn(whole.after[2], road), road.after_copy);
        EXPECT_EQ(whole.live[2], road.after_copy);
        EXPECT_EQ(roadPagesIn(whole.after[3], road), road.after_next);
        EXPECT_EQ(whole.live[3], road.after_next);
        EXPECT_EQ(reopenSourceRoad(folder, road, 1), road.after_next);
        ASSERT_NO_FAILURE();

        for (const int k : {2, 3}) {
            ASSERT_GT(whole.writes[k], 4) << "commit " << k;
            for (int n = 1; n <= whole.writes[k]; ++n) {
                SCOPED_TRACE("commit " + std::to_string(k) + " killed after write " + std::to_string(n));
                emptyRoadFolder(folder);
                const int code = runInChild([&] {
                    std::memset(&statusStack, 0, sizeof statusStack);
                    SOURCE_SESSION cut;
                    cut.crash_commit = k;
                    cut.crash_after = n;
                    runSourceSession(folder, road, &cut);
                    return statusFailed() ? 3 : 0;
                });
                ASSERT_EQ(code, platform::CRASH_EXIT_CODE);
                const std::string pages = reopenSourceRoad(folder, road, n);
                ASSERT_NO_FAILURE();
                EXPECT_FALSE(fileExists(roadWork(folder) + "-journal"));
                const std::string bytes = roadBytes(folder, road);
                const bool old_state = bytes == whole.before[k];
                EXPECT_TRUE(old_state || bytes == whole.after[k])
                    << "neither the old nor the new file; pages " << pages;
                EXPECT_EQ(pages, roadPagesIn(old_state ? whole.before[k] : whole.after[k], road));
            }
        }
    }
}

}  // namespace
