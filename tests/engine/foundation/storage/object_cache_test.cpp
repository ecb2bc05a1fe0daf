/*
 * Checks how a cache of equal-sized objects cuts them out of pages: the order in which it hands
 * them out, when it adds a page or gives one back, how it adjusts unworkable sizes and how it
 * reports a pointer it did not hand out. The tests see pages only through the page count and the
 * addresses returned, so the order of allocations and frees in each test matters. Each test builds
 * its own cache except the last, which works on the pool that linked lists take their nodes from.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/storage/object_cache.h"
#include "support/engine_test.h"

namespace {

class ObjectCacheTest : public EngineTest {};

constexpr int PAGE_BYTES = 16384;

TEST_F(ObjectCacheTest, PageFillsInAddressOrderThenNewPageAtFront) {
    OBJECT_CACHE cache(8, PAGE_BYTES);
    ASSERT_NO_FAILURE();
    // Whole objects only: the division drops any tail too short for another one. With a header of
    // 32 bytes, for example, this is (16384 - 32) / 8 = 2044.
    const int per_page = static_cast<int>((PAGE_BYTES - OBJECT_CACHE::HEADER_SIZE) / 8);
    ASSERT_EQ(cache.viewObjectsPerPage(), per_page);
    EXPECT_GE(OBJECT_CACHE::HEADER_SIZE, 3 * sizeof(void*) + 2);
    EXPECT_EQ(cache.viewPageCount(), 1);

    std::vector<unsigned char*> first;
    for (int i = 0; i < per_page; ++i) {
        auto* obj = static_cast<unsigned char*>(cache.allocate());
        ASSERT_NE(obj, nullptr);
        first.push_back(obj);
        // The first pointer-sized bytes of an object hold the free-list link while it is free;
        // they must read null once it is handed out. memcpy reads them without treating raw bytes
        // as a pointer object.
        void* link;
        std::memcpy(&link, obj, sizeof link);
        EXPECT_EQ(link, nullptr) << i;
    }
    for (int i = 1; i < per_page; ++i) ASSERT_EQ(first[i], first[0] + 8 * i);
    EXPECT_EQ(cache.viewPageCount(), 1);

    // The next object comes from a second page.
    std::vector<void*> second;
    for (int i = 0; i < 3; ++i) second.push_back(cache.allocate());
    EXPECT_EQ(cache.viewPageCount(), 2);
    for (void* obj : second)
        EXPECT_TRUE(obj < static_cast<void*>(first[0]) || obj > static_cast<void*>(first.back()));

    // Emptying the newer page gives it back; emptying the oldest keeps it.
    for (void* obj : second) cache.deAllocate(obj);
    EXPECT_EQ(cache.viewPageCount(), 1);
    // Freed in address order, so the allocations below can expect first[0] and then first[1].
    for (void* obj : first) cache.deAllocate(obj);
    EXPECT_EQ(cache.viewPageCount(), 1);
    EXPECT_NO_FAILURE();
    // The kept page hands its objects out again, oldest freed first.
    EXPECT_EQ(cache.allocate(), first[0]);
    EXPECT_EQ(cache.allocate(), first[1]);
}

TEST_F(ObjectCacheTest, FreedObjectsComeBackOldestFirstAndNeighboursStayIntact) {
    // Room for exactly four objects as long as the header takes no more than 32 bytes.
    OBJECT_CACHE cache(24, 32 + 4 * 24);
    ASSERT_EQ(cache.viewObjectsPerPage(), 4);
    unsigned char* obj[4];
    for (int i = 0; i < 4; ++i) {
        obj[i] = static_cast<unsigned char*>(cache.allocate());
        // Each object gets its own byte value, 0xA0 to 0xA3, so a link written into the wrong
        // object shows up.
        std::memset(obj[i], 0xA0 + i, 24);
    }
    // The page is full: freeing into it must not touch any object in use.
    cache.deAllocate(obj[2]);
    cache.deAllocate(obj[0]);
    for (int i : {1, 3})
        for (int b = 0; b < 24; ++b) ASSERT_EQ(obj[i][b], 0xA0 + i) << i << " " << b;
    // Object 2 was freed before object 0, so neither address order nor last-freed-first would pass
    // here.
    EXPECT_EQ(cache.allocate(), obj[2]);
    EXPECT_EQ(cache.allocate(), obj[0]);
    EXPECT_EQ(cache.viewPageCount(), 1);
    EXPECT_NO_FAILURE();
}

TEST_F(ObjectCacheTest, DeAllocateOfForeignPointerReportsAndChangesNothing) {
    OBJECT_CACHE cache(16, 256);
    auto* a = static_cast<unsigned char*>(cache.allocate());
    int outside = 0;
    struct Case { const char* what; void* ptr; };
    const Case cases[] = {
        {"outside every page", &outside},
        {"null", nullptr},
        {"inside the page header", a - 8},
        {"not at an object start", a + 4},
        {"past the last object", a + 16 * cache.viewObjectsPerPage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache.deAllocate(c.ptr);
        EXPECT_EQ(pending(),
                  "-51300 Delete non allocated object @ OBJECT_CACHE::deAllocate( void* obj_ptr )");
        // Cleared in each round so that the next case is judged by its own report.
        clearError();
    }
    // a is still in use: the next object is its neighbour.
    EXPECT_EQ(cache.allocate(), a + 16);
}

TEST_F(ObjectCacheTest, SizesAreMadeWorkable) {
    // Objects hold a pointer-aligned link; a page holds at least one object.
    OBJECT_CACHE cache(3, 10);
    // Three bytes cannot hold a link, so the size grows to 8; the 10-byte page likewise grows to
    // fit its header and one object.
    EXPECT_EQ(cache.viewObjectSize(), 8u);
    EXPECT_EQ(cache.viewObjectsPerPage(), 1);
    void* a = cache.allocate();
    void* b = cache.allocate();
    EXPECT_EQ(cache.viewPageCount(), 2);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(void*), 0u);
    cache.deAllocate(b);
    cache.deAllocate(a);
    EXPECT_NO_FAILURE();
}

TEST_F(ObjectCacheTest, ListNodesComeFromTheNodePool) {
    OBJECT_CACHE& pool = LL_NODE_POOL();
    EXPECT_EQ(sizeof(LL_Node), 2 * sizeof(void*));
    EXPECT_EQ(pool.viewObjectSize(), sizeof(LL_Node));
    EXPECT_EQ(pool.viewPageSize(), 16384u);
    EXPECT_EQ(pool.viewObjectsPerPage(),
              static_cast<std::int32_t>((16384 - OBJECT_CACHE::HEADER_SIZE) / sizeof(LL_Node)));

    // Other lists may already hold nodes in this pool, so the counts are compared with this
    // starting value, not with fixed numbers.
    const std::int32_t pages_before = pool.viewPageCount();
    {
        LINKED_LIST list;
        // Two pages' worth of nodes: even if one existing page were wholly free, the second half
        // would still need another page.
        for (int i = 0; i < 2 * pool.viewObjectsPerPage(); ++i) list.addAtEnd(&list);
        ASSERT_NO_FAILURE();
        EXPECT_GE(pool.viewPageCount(), pages_before + 1);
        list.removeAll();
        EXPECT_EQ(pool.viewPageCount(), pages_before);
    }
    EXPECT_NO_FAILURE();
}

}  // namespace
