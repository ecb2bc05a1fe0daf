#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <algorithm>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/page.h"
#include "support/engine_test.h"
#include "support/memory_object_file.h"
#include "support/test_host.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace {

class PageTest : public HostPoolTest {
protected:
    PAGE* makePage(std::int32_t number, std::int32_t size = 16, char fill = 0) {
        PAGE* page = nullptr;
        pool_->allocate(size, &page);
        EXPECT_NO_FAILURE();
        page->setPageNumber(number);
        if (fill) std::memset(page->viewBuffer(), fill, static_cast<std::size_t>(size));
        return page;
    }

    static std::vector<std::int32_t> numbers(PAGES& pages) {
        std::vector<std::int32_t> out;
        PAGE* page = nullptr;
        Boolean found = FALSE;
        for (pages.viewFirst(&page, &found); found; pages.viewNext(&page, &found)) {
            out.push_back(page->viewPageNumber());
        }
        return out;
    }
};

ImplConstr pagesConstr() {
    return ImplConstr::detached(PAGES::CLASS_ID, PAGES::BODY_SIZE, PAGES::LINK_SIZE);
}

TEST_F(PageTest, PoolPagesAreBlankZeroedAndCounted) {
    const std::int64_t before = pool_->viewBytesInUse();
    PAGE* page = makePage(-1, 64);
    EXPECT_TRUE(page->isBlank());
    EXPECT_EQ(page->viewScratchOffset(), -1);
    EXPECT_EQ(page->viewPageNumber(), -1);
    EXPECT_EQ(page->viewPageSize(), 64);
    EXPECT_EQ(page->viewClassId(), PAGE::CLASS_ID);
    EXPECT_EQ(std::string(page->viewBuffer(), 64), std::string(64, '\0'));
    // The page object's own buffers and its 64 bytes.
    const std::int64_t with_page = pool_->viewBytesInUse();
    EXPECT_GT(with_page, before + 64);
    EXPECT_EQ(pool_->viewBytesWithoutScratch(), 64);

    pool_->freeBuffer(page);
    EXPECT_EQ(page->viewBuffer(), nullptr);
    EXPECT_EQ(pool_->viewBytesInUse(), with_page - 64);
    EXPECT_EQ(pool_->viewBytesWithoutScratch(), 0);
    // A buffer given while the page had a scratch place is not counted as
    // without one; freeing it after the place was dropped leaves 0 at 0.
    page->setScratchOffset(128);
    pool_->allocate(page);
    EXPECT_EQ(pool_->viewBytesWithoutScratch(), 0);
    page->setScratchOffset(-1);
    pool_->freeBuffer(page);
    EXPECT_EQ(pool_->viewBytesWithoutScratch(), 0);

    pool_->allocate(page);
    EXPECT_EQ(pool_->viewBytesInUse(), with_page);
    pool_->freePage(64, page);
    EXPECT_EQ(pool_->viewBytesInUse(), before);

    void* block = nullptr;
    pool_->allocateBlock(&block, 100, 0, FALSE);
    EXPECT_EQ(pool_->viewBytesInUse(), before + 100);
    pool_->freeBlock(block, 100, 0);
    EXPECT_EQ(pool_->viewBytesInUse(), before);
    EXPECT_FALSE(pool_->wouldExceedLimit(int64_t{1} << 40, TRUE));
    EXPECT_EQ(pool_->viewLimit(), defaultMemoryBudget());
    EXPECT_NO_FAILURE();
}

// Page buffers of several sizes, hundreds at a time, given back and taken
// again in random order: no two overlap, each keeps its own bytes while others
// come and go, and a zeroed page reads as zeros even on a buffer another page
// gave back (the pool's spares) or after a change of size.
TEST_F(PageTest, PageBuffersStayApartKeepTheirBytesAndReuseReadsZero) {
    std::mt19937 random(7);
    const std::int32_t sizes[] = {16384, 4096, 65536, 300000, 100};
    struct HELD {
        PAGE* page;
        std::int32_t size;
        char fill;
    };
    std::vector<HELD> held;
    const auto checkAll = [&]() {
        std::vector<std::pair<const char*, const char*>> ranges;
        for (const HELD& h : held) {
            const char* bytes = h.page->viewBuffer();
            ASSERT_NE(bytes, nullptr);
            ranges.emplace_back(bytes, bytes + h.size);
            const std::string expected(static_cast<std::size_t>(h.size), h.fill);
            ASSERT_EQ(std::memcmp(bytes, expected.data(), expected.size()), 0) << "page of " << h.size;
        }
        std::sort(ranges.begin(), ranges.end());
        for (std::size_t i = 1; i < ranges.size(); ++i) ASSERT_LE(ranges[i - 1].second, ranges[i].first);
    };
    std::int32_t made = 0;
    const auto makeSome = [&](std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t size = sizes[random() % std::size(sizes)];
            PAGE* page = makePage(made, size);
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(std::string(page->viewBuffer(), static_cast<std::size_t>(size)),
                      std::string(static_cast<std::size_t>(size), '\0'));
            const char fill = static_cast<char>(1 + made % 250);
            std::memset(page->viewBuffer(), fill, static_cast<std::size_t>(size));
            held.push_back({page, size, fill});
            ++made;
        }
    };
    makeSome(600);
    checkAll();
    for (int round = 0; round < 3; ++round) {
        std::shuffle(held.begin(), held.end(), random);
        for (std::size_t i = held.size() / 2; i < held.size(); ++i) pool_->freePage(held[i].size, held[i].page);
        held.resize(held.size() / 2);
        checkAll();
        makeSome(400);
        checkAll();
    }
    for (const HELD& h : held) pool_->freePage(h.size, h.page);
    held.clear();
    // Buffers of one size given back, then pages of another size.
    for (int i = 0; i < 300; ++i) {
        PAGE* page = makePage(i, 8192);
        ASSERT_EQ(std::string(page->viewBuffer(), 8192), std::string(8192, '\0'));
        std::memset(page->viewBuffer(), 0x5A, 8192);
        held.push_back({page, 8192, 0x5A});
    }
    checkAll();
    for (const HELD& h : held) pool_->freePage(h.size, h.page);
    EXPECT_NO_FAILURE();
}

// Buffers given back serve the next pages of their size, for several sizes
// at once and far beyond 64 buffers (the pages of a large scratch store
// freed after one operation serve the next without the heap); a reused
// buffer of a zeroed page reads as zeros.
TEST_F(PageTest, BuffersGivenBackServeTheNextPagesOfTheirSizeForSeveralSizes) {
    const struct {
        std::int32_t size, count;
    } kinds[] = {{65536, 300}, {16384, 20}, {100, 70}};
    std::vector<std::vector<PAGE*>> pages(std::size(kinds));
    std::vector<std::vector<const char*>> given(std::size(kinds));
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        for (std::int32_t i = 0; i < kinds[k].count; ++i) pages[k].push_back(makePage(i, kinds[k].size, 0x33));
    }
    // Given back interleaved: no size pushes another's buffers out.
    for (std::int32_t i = 0; i < 300; ++i) {
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            if (i >= kinds[k].count) continue;
            given[k].push_back(pages[k][static_cast<std::size_t>(i)]->viewBuffer());
            pool_->freePage(kinds[k].size, pages[k][static_cast<std::size_t>(i)]);
        }
    }
    ASSERT_NO_FAILURE();
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        SCOPED_TRACE(kinds[k].size);
        std::sort(given[k].begin(), given[k].end());
        for (std::int32_t i = 0; i < kinds[k].count; ++i) {
            PAGE* page = makePage(i, kinds[k].size);
            ASSERT_TRUE(std::binary_search(given[k].begin(), given[k].end(), page->viewBuffer())) << "page " << i;
            ASSERT_EQ(std::string(page->viewBuffer(), static_cast<std::size_t>(kinds[k].size)),
                      std::string(static_cast<std::size_t>(kinds[k].size), '\0'));
            pages[k][static_cast<std::size_t>(i)] = page;
        }
        for (PAGE* page : pages[k]) pool_->freePage(kinds[k].size, page);
    }
    EXPECT_NO_FAILURE();
}

// The bytes the spares hold, kept as buffers join and leave them, against
// the rule written out: a buffer given back is kept while fewer than 64 are,
// or while the spares with it hold at most an eighth of the limit.
TEST_F(PageTest, SpareBytesFollowTheBoundOfTheSpares) {
    const struct {
        std::int64_t limit;
        std::int32_t size, count;
    } kinds[] = {{std::int64_t{16} << 20, 16384, 200},
                 {std::int64_t{1} << 20, 16384, 200},
                 {std::int64_t{64} << 20, 4096, 100},
                 {std::int64_t{4} << 20, 65536, 90}};
    const std::int64_t saved_limit = pool_->viewLimit();
    std::vector<std::pair<PAGE*, std::int32_t>> held;
    ASSERT_EQ(pool_->viewSpareBytes(), 0);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.limit);
        pool_->setLimit(kind.limit);
        std::vector<PAGE*> pages;
        for (std::int32_t i = 0; i < kind.count; ++i) pages.push_back(makePage(i, kind.size));
        std::int64_t kept = 0;
        for (PAGE* page : pages) {
            pool_->freePage(kind.size, page);
            if (kept < 64 || (kept + 1) * kind.size <= kind.limit / 8) ++kept;
            ASSERT_EQ(pool_->viewSpareBytes(), kept * kind.size);
        }
        // Taken again: each page made leaves the spares one buffer less.
        pages.clear();
        for (std::int32_t i = 0; i < kind.count; ++i) {
            pages.push_back(makePage(i, kind.size));
            kept = kept > 0 ? kept - 1 : 0;
            ASSERT_EQ(pool_->viewSpareBytes(), kept * kind.size);
        }
        // With one buffer of half the size given back among them.
        PAGE* other = makePage(0, kind.size / 2);
        for (PAGE* page : pages) pool_->freePage(kind.size, page);
        pool_->freePage(kind.size / 2, other);
        EXPECT_GT(pool_->viewSpareBytes(), 0);
        // Emptied for the next kind: the spares serve pages of their sizes
        // (those pages are held to the end).
        for (std::int32_t size : {kind.size, kind.size / 2}) {
            for (std::int64_t before = -1; pool_->viewSpareBytes() > 0 && pool_->viewSpareBytes() != before;) {
                before = pool_->viewSpareBytes();
                held.push_back({makePage(0, size), size});
            }
        }
        ASSERT_EQ(pool_->viewSpareBytes(), 0);
    }
    for (const auto& page : held) pool_->freePage(page.second, page.first);
    pool_->setLimit(saved_limit);
    EXPECT_NO_FAILURE();
}

// The memory budget: sizes as the environment variable gives them, and the
// variable over the default of a quarter of physical memory.
TEST(MemoryBudgetTest, SizesAndTheEnvironmentVariable) {
    struct CASE {
        const char* text;
        bool ok;
        std::int64_t bytes;
    };
    const CASE cases[] = {
        {"512M", true, std::int64_t{512} << 20}, {"2G", true, std::int64_t{2} << 30},
        {"2gb", true, std::int64_t{2} << 30},    {" 64k ", true, 64 << 10},
        {"1536", true, 1536},                    {"1T", true, std::int64_t{1} << 40},
        {"", false, 0},                          {"0", false, 0},
        {"-5M", false, 0},                       {"12Q", false, 0},
        {"M", false, 0},                         {"99999999999999999999", false, 0},
        {"9000000000000G", false, 0},
    };
    for (const CASE& c : cases) {
        std::int64_t bytes = -1;
        EXPECT_EQ(parseByteSize(c.text, &bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
    const char* saved = std::getenv(MEMORY_BUDGET_VARIABLE);
    const std::string kept = saved ? saved : "";
    ::unsetenv(MEMORY_BUDGET_VARIABLE);
    EXPECT_GE(defaultMemoryBudget(), MEMORY_BUDGET_FLOOR);
    ::setenv(MEMORY_BUDGET_VARIABLE, "3M", 1);
    EXPECT_EQ(defaultMemoryBudget(), 3 << 20);
    ::setenv(MEMORY_BUDGET_VARIABLE, "lots", 1);  // not a size: the default
    EXPECT_GE(defaultMemoryBudget(), MEMORY_BUDGET_FLOOR);
    if (saved) {
        ::setenv(MEMORY_BUDGET_VARIABLE, kept.c_str(), 1);
    } else {
        ::unsetenv(MEMORY_BUDGET_VARIABLE);
    }
}

TEST_F(PageTest, PersistentObjectsTakeTheirBuffersFromThePool) {
    const std::int64_t before = pool_->viewBytesInUse();
    auto* list = new PAGES(pagesConstr());
    EXPECT_GT(pool_->viewBytesInUse(), before);
    delete list;
    EXPECT_EQ(pool_->viewBytesInUse(), before);
}

TEST_F(PageTest, PagesKeepAscendingOrderAndFindPlacesTheCursor) {
    PAGES pages(pagesConstr());
    PAGE* p7 = makePage(7);
    PAGE* p3a = makePage(3);
    PAGE* p9 = makePage(9);
    PAGE* p3b = makePage(3);
    for (PAGE* p : {p7, p3a, p9, p3b}) pages.addInOrder(p);
    EXPECT_EQ(numbers(pages), (std::vector<std::int32_t>{3, 3, 7, 9}));
    PAGE* first = nullptr;
    Boolean found = FALSE;
    pages.viewFirst(&first, &found);
    EXPECT_EQ(first, p3b);  // the later 3 goes in front of the present one

    PAGES empty(pagesConstr());
    PAGE* hit = nullptr;
    empty.findPage(5, &hit, &found);
    EXPECT_FALSE(found);

    PAGES list(pagesConstr());
    PAGE* p2 = makePage(2);
    PAGE* p5 = makePage(5);
    PAGE* p9b = makePage(9);
    for (PAGE* p : {p2, p5, p9b}) list.addInOrder(p);
    list.findPage(5, &hit, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(hit, p5);
    list.findPage(6, &hit, &found);
    EXPECT_FALSE(found);
    // The cursor is on page 9: a page added before it lands between 5 and 9.
    PAGE* p6 = makePage(6);
    list.insertBefore(p6);
    EXPECT_EQ(numbers(list), (std::vector<std::int32_t>{2, 5, 6, 9}));

    // replace hands the node and the scratch offset over.
    p5->setScratchOffset(4096);
    PAGE* p5b = makePage(5);
    list.replace(p5, p5b, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(p5b->viewScratchOffset(), 4096);
    list.findPage(5, &hit, &found);
    EXPECT_EQ(hit, p5b);
    EXPECT_NO_FAILURE();

    for (PAGE* p : {p7, p3a, p9, p3b, p2, p5, p9b, p6, p5b}) delete p;
}

TEST_F(PageTest, TheIndexAgreesWithAWalkThroughEveryChange) {
    // Random inserts (with repeated numbers), removals and replacements; after
    // each, every number is looked up through the index and by a walk.
    PAGES pages(pagesConstr());
    std::vector<PAGE*> listed;
    std::mt19937 random(1234);
    std::vector<PAGE*> gone;
    for (int round = 0; round < 3000; ++round) {
        const int op = static_cast<int>(random() % 10);
        if (op < 5 || listed.empty()) {
            PAGE* page = makePage(static_cast<std::int32_t>(random() % 300));
            pages.addInOrder(page);
            listed.push_back(page);
        } else if (op < 9) {
            PAGE* victim = listed[random() % listed.size()];
            Boolean found = FALSE;
            pages.find(victim, &found);
            ASSERT_TRUE(found);
            pages.remove();
            listed.erase(std::find(listed.begin(), listed.end(), victim));
            gone.push_back(victim);
        } else {
            PAGE* old_page = listed[random() % listed.size()];
            PAGE* new_page = makePage(old_page->viewPageNumber());
            Boolean found = FALSE;
            pages.replace(old_page, new_page, &found);
            ASSERT_TRUE(found);
            *std::find(listed.begin(), listed.end(), old_page) = new_page;
            gone.push_back(old_page);
        }
        ASSERT_NO_FAILURE();
        if (round % 50 != 0) continue;
        for (std::int32_t n = 0; n < 300; ++n) {
            PAGE* indexed = nullptr;
            PAGE* walked = nullptr;
            Boolean in_index = FALSE;
            Boolean in_walk = FALSE;
            pages.lookUp(n, &indexed, &in_index);
            pages.findPage(n, &walked, &in_walk);
            ASSERT_EQ(in_index, in_walk) << n;
            if (in_walk) {
                ASSERT_EQ(indexed, walked) << n;
            }
        }
    }
    EXPECT_EQ(pages.viewCount(), static_cast<std::int32_t>(listed.size()));
    for (PAGE* p : listed) delete p;
    for (PAGE* p : gone) delete p;
}

// The last nodes of an indexed list against an ordered map typed again:
// random sets and erases over numbers close together and far apart (past
// one word of 64 numbers and one of 4096), each answer of find and before
// compared after every change.
TEST(PageLastNodesTest, FindAndBeforeAgreeWithAnOrderedMap) {
    const struct {
        std::int32_t count, spacing;
    } kinds[] = {{300, 1}, {300, 61}, {200, 4099}, {50, 200003}};
    std::vector<PERS_LINK*> nodes;
    for (std::uintptr_t i = 1; i <= 64; ++i) nodes.push_back(reinterpret_cast<PERS_LINK*>(i * 16));
    nodes.push_back(nullptr);  // a number may hold no node
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.spacing);
        PAGE_LAST_NODES last;
        std::map<std::int32_t, PERS_LINK*> reference;
        std::mt19937 random(static_cast<std::uint32_t>(kind.spacing));
        auto numberAt = [&](std::int32_t k) { return k * kind.spacing; };
        for (int round = 0; round < 3000; ++round) {
            const std::int32_t number = numberAt(static_cast<std::int32_t>(random() % kind.count));
            if (random() % 3 != 0) {
                PERS_LINK* node = nodes[random() % nodes.size()];
                ASSERT_TRUE(last.set(number, node));
                reference[number] = node;
            } else {
                last.erase(number);
                reference.erase(number);
            }
            if (round == 2000) {
                last.clear();
                reference.clear();
            }
            auto check = [&](std::int32_t n) {
                const auto at = reference.lower_bound(n);
                PERS_LINK* expected_before = at == reference.begin() ? nullptr : std::prev(at)->second;
                ASSERT_EQ(last.before(n), expected_before) << n;
                PERS_LINK* node = nullptr;
                const bool held = at != reference.end() && at->first == n;
                ASSERT_EQ(last.find(n, &node), held) << n;
                if (held) ASSERT_EQ(node, at->second) << n;
            };
            // The number changed and its neighbours; now and then every
            // number that may be held, and one past each.
            for (std::int32_t n : {number - 1, number, number + 1}) ASSERT_NO_FATAL_FAILURE(check(n));
            for (std::int32_t k = 0; round % 50 == 0 && k <= kind.count; ++k) {
                ASSERT_NO_FATAL_FAILURE(check(numberAt(k)));
                ASSERT_NO_FATAL_FAILURE(check(numberAt(k) + 1));
            }
        }
    }
    // A negative number is refused and changes nothing.
    PAGE_LAST_NODES last;
    ASSERT_TRUE(last.set(5, nodes[0]));
    EXPECT_FALSE(last.set(-1, nodes[1]));
    PERS_LINK* node = nullptr;
    EXPECT_FALSE(last.find(-1, &node));
    EXPECT_EQ(last.before(0), nullptr);
    EXPECT_EQ(last.before(6), nodes[0]);
}

// A list whose page numbers lie far apart keeps them in order, finds each
// through its index and places the cursor on a page without a walk, with
// pages added in every order.
TEST_F(PageTest, PagesFarApartKeepTheirOrderAndAreFoundThroughTheIndex) {
    const std::vector<std::int32_t> orders[] = {
        {0, 70000, 4095, 4096, 64, 63, 200000, 1, 8191, 65, 300000, 12288},
        {300000, 200000, 70000, 12288, 8191, 4096, 4095, 65, 64, 63, 1, 0},
        {4096, 0, 300000, 63, 70000, 64, 1, 200000, 8191, 12288, 65, 4095}};
    for (const auto& order : orders) {
        PAGES pages(pagesConstr());
        std::vector<PAGE*> made;
        for (std::int32_t n : order) {
            made.push_back(makePage(n));
            pages.addInOrder(made.back());
        }
        ASSERT_NO_FAILURE();
        std::vector<std::int32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(numbers(pages), sorted);
        ASSERT_TRUE(pages.isIndexed());
        for (PAGE* page : made) {
            PAGE* hit = nullptr;
            Boolean found = FALSE;
            pages.lookUp(page->viewPageNumber(), &hit, &found);
            ASSERT_TRUE(found);
            EXPECT_EQ(hit, page);
            // The cursor on the page: removing it there takes that page off.
            ASSERT_TRUE(pages.seek(page));
            pages.remove();
            ASSERT_NO_FAILURE();
            pages.addInOrder(page);
            ASSERT_NO_FAILURE();
        }
        EXPECT_EQ(numbers(pages), sorted);
        pages.removeAll();
        for (PAGE* page : made) delete page;
    }
}

// Persistent objects and their blocks come back from the pool's small
// blocks once deleted: the next object of the class takes the memory the
// last one gave back, and the pool counts what it keeps.
TEST_F(PageTest, DeletedPersistentObjectsLeaveTheirMemoryForTheNextOnes) {
    auto* first = new PAGES(pagesConstr());
    ASSERT_NO_FAILURE();
    const void* memory = first;
    const std::int64_t before = pool_->viewSmallSpareBytes();
    delete first;
    // The object and its block are kept.
    EXPECT_GE(pool_->viewSmallSpareBytes(), before + static_cast<std::int64_t>(sizeof(PAGES)));
    auto* second = new PAGES(pagesConstr());
    EXPECT_EQ(static_cast<const void*>(second), memory);
    EXPECT_EQ(pool_->viewSmallSpareBytes(), before);
    delete second;
    EXPECT_NO_FAILURE();
}

// The small blocks kept against the rule written out: a block is kept for
// its size class (the multiple of 8 at or above its size) up to 1024 bytes,
// while its class keeps less than the limit of a class; a block asked for
// takes the last one its class kept.
TEST_F(PageTest, SmallBlocksAreKeptByClassUpToTheirLimit) {
    const std::size_t sizes[] = {8, 76, 80, 1024, 1025, 4096};
    const std::int64_t start = pool_->viewSmallSpareBytes();
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::size_t kept = (size + 7) / 8 * 8;
        const bool keeps = kept <= PAGE_POOL::SMALL_BLOCK_MAX;
        const std::int64_t fit = PAGE_POOL::SMALL_CHAIN_LIMIT / static_cast<std::int64_t>(kept);
        // Blocks the class holds already (from earlier tests' objects) are
        // taken out first, so that the count starts from none.
        std::vector<void*> drained;
        for (std::int64_t i = 0; keeps && i < fit; ++i) drained.push_back(pool_->takeSmallBlock(size));
        const std::int64_t base = pool_->viewSmallSpareBytes();
        std::vector<void*> blocks;
        for (std::int64_t i = 0; i < fit + 3; ++i) {
            blocks.push_back(pool_->takeSmallBlock(size));
            ASSERT_NE(blocks.back(), nullptr);
            std::memset(blocks.back(), 0x5A, size);
        }
        for (std::int64_t i = 0; i < fit + 3; ++i) {
            pool_->giveSmallBlock(blocks[static_cast<std::size_t>(i)], size);
            const std::int64_t held = keeps ? std::min(i + 1, fit) : 0;
            ASSERT_EQ(pool_->viewSmallSpareBytes() - base, held * static_cast<std::int64_t>(kept)) << i;
        }
        if (keeps) {
            // The last block kept is the next one handed out.
            void* again = pool_->takeSmallBlock(size);
            EXPECT_EQ(again, blocks[static_cast<std::size_t>(fit - 1)]);
            pool_->giveSmallBlock(again, size);
        }
        for (void* block : drained) pool_->giveSmallBlock(block, size);
    }
    EXPECT_GE(pool_->viewSmallSpareBytes(), start);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Blocks waiting in a class's chain are the pool's, not lost: the sanitizer's
// leak checker, run while a chain holds several of them, finds every one.
TEST_F(PageTest, SmallBlocksWaitingInTheirChainAreNotLostToTheLeakChecker) {
    constexpr std::size_t size = 72;
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(pool_->takeSmallBlock(size));
    for (void*& block : blocks) {
        pool_->giveSmallBlock(block, size);
        block = nullptr;  // the chain alone holds it now
    }
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif
#endif

TEST_F(PageTest, MemoryListPurgeKeepsHeldBytesAndCountsEveryDeparture) {
    PAGE_MEMORY_LIST* memory = nullptr;
    host_->viewPageMemoryList(&memory);
    ASSERT_NE(memory, nullptr);
    PAGE_MEMORY_LIST& list = *memory;
    PAGE* held = makePage(1, 32, 'h');
    PAGE* idle = makePage(2, 32, 'i');
    PAGE* high = makePage(3, 32, 'x');
    high->setEvictionPriority(5);
    held->addReference();
    for (PAGE* p : {held, idle, high}) list.add(p);
    EXPECT_EQ(list.viewTotal(), 96);
    EXPECT_EQ(list.viewCount(), 3);

    list.purge(0);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(list.viewCount(), 1);
    EXPECT_EQ(list.viewTotal(), 32);  // only the page of priority 5 is left
    EXPECT_FALSE(held->isInMemoryList());
    EXPECT_NE(held->viewBuffer(), nullptr);  // still referenced: its bytes stay
    EXPECT_EQ(held->viewBuffer()[0], 'h');
    EXPECT_EQ(idle->viewBuffer(), nullptr);
    EXPECT_TRUE(high->isInMemoryList());

    // A page deleted while listed leaves the host's list.
    delete high;
    EXPECT_EQ(list.viewCount(), 0);
    EXPECT_EQ(list.viewTotal(), 0);
    PAGE::releaseReference(held);
    delete held;
    delete idle;
}

TEST_F(PageTest, ADiscardedPageLivesUntilItsLastHolderLetsGo) {
    const std::int64_t before = pool_->viewBytesInUse();
    PAGE* page = makePage(4, 16, 'q');
    page->addReference();
    page->addReference();
    PAGE::discard(page);
    EXPECT_TRUE(page->isOrphan());
    EXPECT_EQ(page->viewBuffer()[15], 'q');  // the holders still read it
    PAGE::releaseReference(page);
    EXPECT_EQ(page->viewBuffer()[0], 'q');
    PAGE::releaseReference(page);  // the last holder: the page is gone
    EXPECT_EQ(pool_->viewBytesInUse(), before);
}

TEST_F(PageTest, SubsampleCopiesRowsAndSkipsPixels) {
    // 4 x 4 pixels of 2 bytes.
    PAGE* src = makePage(0, 32);
    for (int i = 0; i < 32; ++i) src->viewBuffer()[i] = static_cast<char>(i);
    PAGE* same = makePage(1, 32);
    same->subsampleFrom(src, 2, 4, 0, 0, 4, 0, 0, 1);
    EXPECT_EQ(std::string(same->viewBuffer(), 32), std::string(src->viewBuffer(), 32));
    EXPECT_FALSE(same->isBlank());

    // Every second pixel of every second row into a 2 x 2 area at column 2.
    PAGE* half = makePage(2, 32);
    half->subsampleFrom(src, 2, 4, 0, 0, 4, 2, 0, 2);
    const unsigned char* h = reinterpret_cast<const unsigned char*>(half->viewBuffer());
    // Row 0, columns 2 and 3: source pixels (0,0) and (0,2).
    EXPECT_EQ(h[4], 0);
    EXPECT_EQ(h[5], 1);
    EXPECT_EQ(h[6], 4);
    EXPECT_EQ(h[7], 5);
    // Row 1, columns 2 and 3: source pixels (2,0) and (2,2).
    EXPECT_EQ(h[12], 16);
    EXPECT_EQ(h[14], 20);
    EXPECT_EQ(h[0], 0);  // columns before dst_col stay as they were
    EXPECT_EQ(h[8], 0);
    delete src;
    delete same;
    delete half;
}

TEST_F(PageTest, RasterFilePageKeepsItsBytesInItsBody) {
    MEMORY_OBJECT_FILE file;
    file.registerClass(PAGE::CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t, std::int16_t) {
        return new PAGE(ImplConstr{f, id, PAGE::CLASS_ID, PAGE::BODY_SIZE, PAGE::LINK_SIZE, -1, -1});
    });
    file.registerClass(PAGE_BODY::CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t n, std::int16_t) {
        return new PAGE_BODY(n, ImplConstr{f, id, PAGE_BODY::CLASS_ID, PAGE_BODY::BODY_SIZE, PAGE_BODY::LINK_SIZE, n, 1});
    });
    auto* page = new PAGE(nullptr, &file, 8, ImplConstr::detached(PAGE::CLASS_ID, PAGE::BODY_SIZE, PAGE::LINK_SIZE));
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(page->isBlank());
    ASSERT_NE(page->viewBodyObject(), nullptr);
    EXPECT_EQ(page->viewBuffer(), page->viewBodyObject()->viewBytes());
    page->setPageNumber(12);
    std::memcpy(page->viewBuffer(), "ABCDEFGH", 8);
    page->saveBody();
    ASSERT_NO_FAILURE();
    const std::int32_t id = page->viewId();
    ASSERT_GT(id, 0);
    // The stored page: number 12, size 8; its body holds the bytes.
    EXPECT_EQ(file.entities[id].body[0], 12);
    EXPECT_EQ(file.entities[id].body[4], 8);
    const std::int32_t body_id = file.entities[id].links.back();
    EXPECT_EQ(std::string(file.entities[body_id].body.begin(), file.entities[body_id].body.begin() + 8), "ABCDEFGH");

    file.unloadObjects();
    PERS_OBJECT* loaded = nullptr;
    file.viewObject(id, &loaded);
    ASSERT_NO_FAILURE();
    auto* again = dynamic_cast<PAGE*>(loaded);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isBlank());
    EXPECT_EQ(again->viewBuffer(), nullptr);
    EXPECT_EQ(again->viewPageNumber(), 12);
    again->loadBody();
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(again->isBlank());
    EXPECT_EQ(std::string(again->viewBuffer(), 8), "ABCDEFGH");
}

}  // namespace
