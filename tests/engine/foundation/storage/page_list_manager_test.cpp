#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/page_list_manager.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/test_host.h"

namespace {

constexpr std::int32_t LIST_PAGE_SIZE = 32;

class PageListManagerTest : public HostPoolTest {
protected:
    // A level manager on a new scratch name.
    PAGE_LIST_MGR* makeLevel() {
        VL_PATH* path = nullptr;
        host_->genScratchPathName(&path);
        EXPECT_NE(path, nullptr);
        auto* level = new PAGE_LIST_MGR(path, pool_, TRUE);
        EXPECT_NO_FAILURE();
        return level;
    }

    PAGE* addPage(PAGE_LIST_MGR* level, std::int32_t number, char fill) {
        PAGE* page = nullptr;
        pool_->allocate(LIST_PAGE_SIZE, &page);
        page->setPageNumber(number);
        std::memset(page->viewBuffer(), fill, LIST_PAGE_SIZE);
        page->setBlank(FALSE);
        level->addPage(page);
        EXPECT_NO_FAILURE();
        return page;
    }

    static std::string bytes(const PAGE* page) { return std::string(page->viewBuffer(), LIST_PAGE_SIZE); }

    static std::vector<std::int32_t> numbers(PAGE_LIST_MGR* level) {
        std::vector<std::int32_t> out;
        PAGE* page = nullptr;
        Boolean found = FALSE;
        PAGES* pages = level->viewPages();
        for (pages->viewFirst(&page, &found); found; pages->viewNext(&page, &found)) {
            out.push_back(page->viewPageNumber());
        }
        return out;
    }

    // The content of each page in order, one character per page.
    static std::string contents(PAGE_LIST_MGR* level) {
        std::string out;
        PAGE* page = nullptr;
        Boolean found = FALSE;
        PAGES* pages = level->viewPages();
        for (pages->viewFirst(&page, &found); found; pages->viewNext(&page, &found)) {
            out += page->viewBuffer() ? page->viewBuffer()[0] : '-';
        }
        return out;
    }
};

TEST_F(PageListManagerTest, EvictionWritesNewPagesInOrderAndReadsThemBack) {
    PAGE_LIST_MGR* level = makeLevel();
    const std::string path = level->viewPath()->viewString();
    PAGE* a = addPage(level, 4, 'a');
    PAGE* b = addPage(level, 1, 'b');
    PAGE* c = addPage(level, 9, 'c');
    level->evict(0);
    ASSERT_NO_FAILURE();
    // Offsets in the order of first eviction, which is page order.
    EXPECT_EQ(b->viewScratchOffset(), 0);
    EXPECT_EQ(a->viewScratchOffset(), LIST_PAGE_SIZE);
    EXPECT_EQ(c->viewScratchOffset(), 2 * LIST_PAGE_SIZE);
    for (PAGE* p : {a, b, c}) {
        EXPECT_EQ(p->viewBuffer(), nullptr);
        EXPECT_FALSE(p->isDirty());
    }
    EXPECT_EQ(readFileBytes(path), std::string(LIST_PAGE_SIZE, 'b') + std::string(LIST_PAGE_SIZE, 'a') + std::string(LIST_PAGE_SIZE, 'c'));

    // Read back on demand, changed, evicted again: written at its own place.
    PAGE* hit = nullptr;
    Boolean found = FALSE;
    level->findPage(1, &hit, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(hit, b);
    EXPECT_EQ(bytes(b), std::string(LIST_PAGE_SIZE, 'b'));
    std::memset(b->viewBuffer(), 'B', LIST_PAGE_SIZE);
    b->setDirty(TRUE);
    // A clean page with a place is not written: its change is lost on purpose
    // here, which shows that nothing was written.
    level->findPage(4, &hit, &found);
    std::memset(a->viewBuffer(), 'X', LIST_PAGE_SIZE);
    level->evict(0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(readFileBytes(path), std::string(LIST_PAGE_SIZE, 'B') + std::string(LIST_PAGE_SIZE, 'a') + std::string(LIST_PAGE_SIZE, 'c'));
    level->findPage(4, &hit, &found);
    EXPECT_EQ(bytes(a), std::string(LIST_PAGE_SIZE, 'a'));

    // Held and blank pages stay in memory.
    level->findPage(9, &hit, &found);
    c->addReference();
    PAGE* blank = nullptr;
    pool_->allocate(LIST_PAGE_SIZE, &blank);
    blank->setPageNumber(20);
    level->addPage(blank);
    level->evict(0);
    EXPECT_NE(c->viewBuffer(), nullptr);
    EXPECT_NE(blank->viewBuffer(), nullptr);
    EXPECT_EQ(blank->viewScratchOffset(), -1);
    level->findPage(20, &hit, &found);
    EXPECT_EQ(hit, blank);
    PAGE::releaseReference(c);
    EXPECT_NO_FAILURE();

    delete level;
    EXPECT_FALSE(fileExists(path));
}

// The pool's budget: past it, the least recently used pages nobody holds go
// to their level's scratch file (a blank one just gives up its buffer); held
// pages stay; a page read back counts as used.
TEST_F(PageListManagerTest, TheBudgetSendsTheLeastRecentlyUsedUnheldPagesOut) {
    PAGE_LIST_MGR* level = makeLevel();
    const std::string path = level->viewPath()->viewString();
    std::vector<PAGE*> page;
    for (std::int32_t n = 0; n < 5; ++n) page.push_back(addPage(level, n, static_cast<char>('a' + n)));
    PAGE* blank = nullptr;
    pool_->allocate(LIST_PAGE_SIZE, &blank);
    blank->setPageNumber(7);
    level->addPage(blank);
    const std::int64_t others = pool_->viewPageBytes() - 6 * LIST_PAGE_SIZE;  // pages of the fixture, if any
    page[0]->addReference();  // held: never touched
    PAGE* hit = nullptr;
    Boolean found = FALSE;
    level->findPage(1, &hit, &found);  // used last: the most recent
    // Every page of a level also counts its record against the budget (a
    // quarter of the budget at least is left to bytes); here only bytes.
    EXPECT_EQ(pool_->viewPageRecords(), 6);
    EXPECT_EQ(pool_->viewPageByteTarget(), pool_->viewLimit() - 6 * PAGE_POOL::PAGE_RECORD_BYTES);
    pool_->setRecordBytes(0);
    pool_->setLimit(others + 3 * LIST_PAGE_SIZE);
    pool_->balance();
    ASSERT_NO_FAILURE();
    // Pages 2, 3 and 4 were the least recently used of those that may go.
    EXPECT_EQ(contents(level), std::string("ab---") + '\0');
    EXPECT_EQ(pool_->viewPageBytes(), others + 3 * LIST_PAGE_SIZE);
    EXPECT_EQ(pool_->viewPagesEvicted(), 3);
    EXPECT_EQ(readFileBytes(path), std::string(LIST_PAGE_SIZE, 'c') + std::string(LIST_PAGE_SIZE, 'd') + std::string(LIST_PAGE_SIZE, 'e'));
    // Page 2 read back is the most recent: the blank page, least recent now,
    // gives up its buffer (it holds nothing) and comes back zeroed.
    level->findPage(2, &hit, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(bytes(hit), std::string(LIST_PAGE_SIZE, 'c'));
    pool_->balance();
    EXPECT_EQ(contents(level), "abc---");
    EXPECT_EQ(pool_->viewPagesDropped(), 1);
    level->findPage(7, &hit, &found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(hit->isBlank());
    EXPECT_EQ(bytes(hit), std::string(LIST_PAGE_SIZE, '\0'));
    // Below any size: everything but the held page goes; page 2, unchanged
    // since it was read back, is not written again.
    pool_->setLimit(1);
    pool_->balance();
    EXPECT_EQ(contents(level), "a-----");
    EXPECT_EQ(readFileBytes(path), std::string(LIST_PAGE_SIZE, 'c') + std::string(LIST_PAGE_SIZE, 'd') + std::string(LIST_PAGE_SIZE, 'e') +
                                       std::string(LIST_PAGE_SIZE, 'b'));
    PAGE::releaseReference(page[0]);
    pool_->setLimit(0);
    pool_->setRecordBytes(PAGE_POOL::PAGE_RECORD_BYTES);
    EXPECT_NO_FAILURE();
    delete level;
    EXPECT_FALSE(fileExists(path));
}

TEST_F(PageListManagerTest, EmptyingTheLevelDeletesTheScratchFile) {
    PAGE_LIST_MGR* level = makeLevel();
    const std::string path = level->viewPath()->viewString();
    addPage(level, 3, 'x');
    level->evict(0);
    EXPECT_TRUE(fileExists(path));
    level->removePage(3);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(level->viewNextFreeOffset(), 0);
    PAGE* again = addPage(level, 5, 'y');
    level->evict(0);
    EXPECT_EQ(again->viewScratchOffset(), 0);
    EXPECT_EQ(readFileBytes(path), std::string(LIST_PAGE_SIZE, 'y'));
    delete level;
}

TEST_F(PageListManagerTest, DeleteAllSparesHeldPagesUnlessForced) {
    PAGE_LIST_MGR* level = makeLevel();
    PAGE* held = addPage(level, 1, 'h');
    addPage(level, 2, 'i');
    held->addReference();
    level->deleteAll(FALSE);
    EXPECT_EQ(numbers(level), (std::vector<std::int32_t>{1}));

    testing::internal::CaptureStdout();
    level->deleteAll(TRUE);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Warning : PAGE_LIST_MGR::deleteAll( Boolean )  : A page being referenced is removed\n");
    EXPECT_EQ(level->viewPageCount(), 0);
    // The holder still has its page; it goes with the holder's release.
    EXPECT_TRUE(held->isOrphan());
    EXPECT_EQ(bytes(held), std::string(LIST_PAGE_SIZE, 'h'));
    PAGE::releaseReference(held);
    EXPECT_NO_FAILURE();
    delete level;
}

// A commit's moves into a level of many pages, in random numbers over
// several rounds: the level drops the numbers the upper one holds, takes its
// pages, stays in ascending order, and finds every page by number with the
// upper level's bytes where both held one.
TEST_F(PageListManagerTest, MovesIntoALargeLevelKeepOrderAndLookUps) {
    std::mt19937 random(11);
    PAGE_LIST_MGR* lower = makeLevel();
    std::map<std::int32_t, char> expected;
    for (int i = 0; i < 600; ++i) {
        const std::int32_t n = static_cast<std::int32_t>(random() % 2000);
        if (expected.count(n)) continue;
        const char fill = static_cast<char>('a' + random() % 26);
        expected[n] = fill;
        addPage(lower, n, fill);
    }
    for (int round = 0; round < 3; ++round) {
        PAGE_LIST_MGR* upper = makeLevel();
        std::map<std::int32_t, char> moved;
        while (moved.size() < 150) {
            const std::int32_t n = static_cast<std::int32_t>(random() % 2200);
            if (moved.count(n)) continue;
            moved[n] = static_cast<char>('A' + random() % 26);
        }
        for (const auto& [n, fill] : moved) addPage(upper, n, fill);
        lower->removePagesOf(upper);
        ASSERT_NO_FAILURE();
        lower->moveAllFrom(upper);
        ASSERT_NO_FAILURE();
        for (const auto& [n, fill] : moved) expected[n] = fill;
        std::vector<std::int32_t> want;
        std::string want_bytes;
        for (const auto& [n, fill] : expected) {
            want.push_back(n);
            want_bytes += fill;
        }
        EXPECT_EQ(numbers(lower), want);
        EXPECT_EQ(contents(lower), want_bytes);
        EXPECT_EQ(upper->viewPageCount(), 0);
        for (const auto& [n, fill] : expected) {
            PAGE* page = nullptr;
            Boolean found = FALSE;
            lower->findPage(n, &page, &found);
            ASSERT_TRUE(found) << n;
            EXPECT_EQ(page->viewPageNumber(), n);
            EXPECT_EQ(page->viewBuffer()[0], fill) << n;
        }
        delete upper;
    }
    EXPECT_NO_FAILURE();
    delete lower;
}

TEST_F(PageListManagerTest, MovingMergingAndDroppingPagesBetweenLevels) {
    PAGE_LIST_MGR* lower = makeLevel();
    PAGE_LIST_MGR* upper = makeLevel();
    addPage(lower, 1, 'a');
    addPage(lower, 4, 'b');
    addPage(lower, 8, 'c');
    addPage(upper, 0, 'P');
    addPage(upper, 4, 'Q');
    addPage(upper, 9, 'R');
    upper->evict(0);  // moved pages are read back from the scratch file

    // The lower level drops the numbers the upper one holds, then takes them.
    lower->removePagesOf(upper);
    EXPECT_EQ(numbers(lower), (std::vector<std::int32_t>{1, 8}));
    lower->moveAllFrom(upper);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(numbers(lower), (std::vector<std::int32_t>{0, 1, 4, 8, 9}));
    EXPECT_EQ(contents(lower), "PaQcR");
    EXPECT_EQ(upper->viewPageCount(), 0);

    // Merging copies: the source keeps its pages, equal numbers are overwritten.
    PAGE_LIST_MGR* other = makeLevel();
    addPage(other, 4, 'z');
    addPage(other, 5, 'y');
    lower->mergeFrom(other);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(numbers(lower), (std::vector<std::int32_t>{0, 1, 4, 5, 8, 9}));
    EXPECT_EQ(contents(lower), "PazycR");
    EXPECT_EQ(numbers(other), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(contents(other), "zy");

    BBOX box;
    lower->viewPageRange(4, 4, &box);
    EXPECT_EQ(box, BBOX(0, 0, 1, 2));  // pages 0..9 on 4 columns: rows 0..2, columns 0..1
    PAGE_LIST_MGR* two = makeLevel();
    addPage(two, 5, 'm');
    addPage(two, 10, 'n');
    two->viewPageRange(4, 4, &box);
    EXPECT_EQ(box, BBOX(1, 1, 2, 2));
    PAGE_LIST_MGR* none = makeLevel();
    none->viewPageRange(4, 4, &box);
    EXPECT_EQ(box, BBOX(4, 4, 0, 0));
    EXPECT_NO_FAILURE();
    for (PAGE_LIST_MGR* l : {lower, upper, other, two, none}) delete l;
}

}  // namespace

// Emptying a level by force takes its pages off together; the outcome is
// that of taking them off one by one in list order (removePage, which is
// deleteAll's walk step): the same pool counts, warnings for the held pages
// only, held pages orphaned with their bytes, no scratch file left. Each
// letter is one page in the order added: c clean, d dirty, h held, e clean
// and then evicted to the scratch file; a digit before a letter gives the
// page that number (a repeated number makes two pages of one number).
struct PageTeardownCase {
    const char* pages;
};

class PageListTeardownTest : public PageListManagerTest, public testing::WithParamInterface<PageTeardownCase> {
protected:
    struct TEARDOWN_OUTCOME {
        std::int64_t bytes_in_use, page_bytes, records, without_scratch;
        std::size_t warnings;
        std::vector<std::string> held_bytes;
        bool scratch_left;
        std::int64_t next_free;
        bool operator==(const TEARDOWN_OUTCOME&) const = default;
    };

    // Builds the level of the case, empties it (fast: deleteAll(TRUE); else
    // removePage in list order) and reports what changed.
    TEARDOWN_OUTCOME teardownOutcome(const char* page_kinds, bool fast) {
        PAGE_LIST_MGR* level = makeLevel();
        const std::string path = level->viewPath()->viewString();
        std::vector<PAGE*> held, evicted;
        std::int32_t number = 100;
        char fill = 'A';
        for (const char* at = page_kinds; *at; ++at) {
            if (*at >= '0' && *at <= '9') {
                number = *at - '0';
                continue;
            }
            PAGE* page = addPage(level, number, fill++);
            number += 10;
            if (*at == 'c' || *at == 'e') page->setDirty(FALSE);
            if (*at != 'e') page->setEvictionPriority(1);
            if (*at == 'h') {
                page->addReference();
                held.push_back(page);
            }
        }
        if (std::strchr(page_kinds, 'e')) {
            level->evict(0);  // the e pages alone are of priority 0
            EXPECT_NO_FAILURE();
        }
        const std::int64_t in_use = pool_->viewBytesInUse(), page_bytes = pool_->viewPageBytes(),
                           records = pool_->viewPageRecords(), without = pool_->viewBytesWithoutScratch();
        const std::vector<std::int32_t> order = numbers(level);
        testing::internal::CaptureStdout();
        if (fast) {
            level->deleteAll(TRUE);
        } else {
            for (std::int32_t n : order) level->removePage(n);
            level->resetFile();
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NO_FAILURE();
        EXPECT_EQ(level->viewPageCount(), 0);
        TEARDOWN_OUTCOME out{in_use - pool_->viewBytesInUse(),
                             page_bytes - pool_->viewPageBytes(),
                             records - pool_->viewPageRecords(),
                             without - pool_->viewBytesWithoutScratch(),
                             0,
                             {},
                             fileExists(path),
                             level->viewNextFreeOffset()};
        for (std::size_t at = printed.find("A page being referenced"); at != std::string::npos;
             at = printed.find("A page being referenced", at + 1)) {
            ++out.warnings;
        }
        for (PAGE* page : held) {
            EXPECT_TRUE(page->isOrphan());
            out.held_bytes.push_back(bytes(page));
            PAGE::releaseReference(page);
        }
        delete level;
        return out;
    }
};

TEST_P(PageListTeardownTest, ForcedDeleteAllEqualsRemovingEachPage) {
    const char* page_kinds = GetParam().pages;
    const TEARDOWN_OUTCOME plain = teardownOutcome(page_kinds, false);
    const TEARDOWN_OUTCOME fast = teardownOutcome(page_kinds, true);
    std::size_t held = 0;
    for (const char* at = page_kinds; *at; ++at) held += *at == 'h';
    // The plain walk prints nothing (removePage does not warn); deleteAll
    // warns once a held page.
    EXPECT_EQ(plain.warnings, 0u);
    EXPECT_EQ(fast.warnings, held);
    TEARDOWN_OUTCOME fast_unwarned = fast;
    fast_unwarned.warnings = 0;
    EXPECT_EQ(fast_unwarned, plain);
    EXPECT_FALSE(fast.scratch_left);
    EXPECT_EQ(fast.next_free, 0);
    EXPECT_EQ(fast.held_bytes.size(), held);
}

INSTANTIATE_TEST_SUITE_P(Mixes, PageListTeardownTest,
                         testing::Values(PageTeardownCase{""}, PageTeardownCase{"c"}, PageTeardownCase{"cdcd"},
                                         PageTeardownCase{"hdch"}, PageTeardownCase{"hhh"}, PageTeardownCase{"eecd"},
                                         PageTeardownCase{"dehce"}, PageTeardownCase{"3c3h3d1e"},
                                         PageTeardownCase{"cdhecdhecdhecdhecdhecdhecdhecdhecdhe"}));
