#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/page_cache.h"
#include "support/engine_test.h"
#include "support/test_host.h"

namespace {

constexpr std::int32_t SIZE = 16;

// The files in the host's scratch folder (none before its first name).
std::size_t scratchFileCount(const TEST_HOST& host) {
    if (host.scratchFolder().empty()) return 0;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(host.scratchFolder())) {
        (void)entry;
        ++count;
    }
    return count;
}

// A host whose scratch names cannot serve: either the name lies in a folder
// that does not exist (creating the file fails), or the host reports a
// failure when asked for a name.
class BROKEN_SCRATCH_HOST : public TEST_HOST {
public:
    explicit BROKEN_SCRATCH_HOST(bool refuses) : refuses_(refuses) {}
    void genScratchPathName(VL_PATH** out) override {
        ENGINE_ROUTINE;
        *out = nullptr;
        if (refuses_) {
            reportError(OS_FILE_DIRECTORY_ERROR, "Create directory error", "BROKEN_SCRATCH_HOST::genScratchPathName( )");
            return;
        }
        name_ = std::make_unique<VL_PATH>((folder_ / "missing/store_00001").c_str());
        *out = name_.get();
    }

private:
    bool refuses_;
    TempFolder folder_;
    std::unique_ptr<VL_PATH> name_;
};

// The tests play the owner of the cache: a page the cache makes blank is
// filled with the "file" content 'F'; an edit writes its own letter.
class PageCacheTest : public EngineTest {
protected:
    void SetUp() override { EngineTest::SetUp(); }
    void TearDown() override {
        delete cache_;
        host_.reset();
        EngineTest::TearDown();
    }

    void makeCache(std::int32_t undo_levels, std::unique_ptr<TEST_HOST> host = nullptr) {
        host_ = host ? std::move(host) : std::make_unique<TEST_HOST>(undo_levels);
        CACHE_MANAGER* manager = nullptr;
        host_->viewCacheManager(&manager);
        Q418_FILE_KEY key;
        key.creation_time = 1;
        cache_ = new PAGE_CACHE(SIZE, &key, undo_levels, manager->viewPool());
        ASSERT_NO_FAILURE();
    }

    // What the owner does before each operation that changes pages.
    void openStep() {
        if (cache_->needsCollapse()) cache_->collapse();
        Boolean full = FALSE;
        cache_->softCommit(&full);
        if (full) {
            cache_->dropOldestLevel();
            cache_->softCommit(&full);
        }
        EXPECT_NO_FAILURE();
    }

    static void fill(PAGE* page) {
        if (!page->isBlank()) return;
        std::memset(page->viewBuffer(), 'F', SIZE);
        page->setBlank(FALSE);
    }

    void edit(std::int32_t n, char letter) {
        PAGE* page = nullptr;
        cache_->editPage(n, &page);
        ASSERT_NO_FAILURE();
        fill(page);
        std::memset(page->viewBuffer(), letter, SIZE);
        cache_->freePage(page);
    }

    char view(std::int32_t n) {
        PAGE* page = nullptr;
        cache_->viewPage(n, &page);
        EXPECT_NO_FAILURE();
        fill(page);
        const char c = page->viewBuffer()[0];
        EXPECT_EQ(std::string(page->viewBuffer(), SIZE), std::string(SIZE, c));
        cache_->freePage(page);
        return c;
    }

    std::string viewAll(std::initializer_list<std::int32_t> numbers) {
        std::string out;
        for (std::int32_t n : numbers) out += view(n);
        return out;
    }

    bool undo() {
        Boolean done = FALSE;
        cache_->undo(&done);
        return done;
    }
    bool redo() {
        Boolean done = FALSE;
        cache_->redo(&done);
        return done;
    }

    std::unique_ptr<TEST_HOST> host_;
    PAGE_CACHE* cache_ = nullptr;
};

TEST_F(PageCacheTest, OneUndoLevelStepsBackToTheFirstStepThenTheFile) {
    makeCache(1);
    EXPECT_EQ(cache_->viewLevelCount(), 5);
    openStep();
    edit(1, 'a');
    edit(2, 'b');
    openStep();  // every level in use: the oldest before-image level goes
    edit(1, 'c');
    EXPECT_EQ(cache_->viewCurrentLevel(), 3);
    EXPECT_EQ(viewAll({1, 2}), "cb");
    EXPECT_TRUE(undo());
    EXPECT_EQ(cache_->viewCurrentLevel(), 4);
    EXPECT_EQ(viewAll({1, 2}), "ab");
    EXPECT_TRUE(undo());
    EXPECT_EQ(cache_->viewCurrentLevel(), 0);
    EXPECT_EQ(viewAll({1, 2}), "FF");
    EXPECT_FALSE(undo());
    EXPECT_TRUE(redo());
    EXPECT_EQ(cache_->viewCurrentLevel(), 3);
    EXPECT_EQ(viewAll({1, 2}), "cb");
    EXPECT_FALSE(redo());
}

TEST_F(PageCacheTest, EveryUndoDepthShowsThePagesOfItsStep) {
    makeCache(3);
    EXPECT_EQ(cache_->viewLevelCount(), 7);
    // Pages 1..4 changed in different steps; page 1 twice.
    openStep();
    edit(1, 'a');
    edit(2, 'a');
    openStep();
    edit(3, 'b');
    openStep();
    edit(1, 'c');
    edit(4, 'c');
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "cabc");
    // One step back, two, three: before steps 3, 2 and 1.
    EXPECT_TRUE(undo());
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "aabF");
    EXPECT_TRUE(undo());
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "aaFF");
    EXPECT_TRUE(undo());
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "FFFF");
    EXPECT_TRUE(undo());  // to the unchanged level
    EXPECT_EQ(cache_->viewCurrentLevel(), 0);
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "FFFF");
    EXPECT_TRUE(redo());
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "cabc");
    EXPECT_TRUE(undo());
    EXPECT_TRUE(undo());
    EXPECT_TRUE(redo());
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "aabF");

    // A fourth step drops the oldest before-images: three steps back is now
    // the state after step 1.
    EXPECT_TRUE(redo());
    openStep();
    edit(2, 'd');
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "cdbc");
    EXPECT_TRUE(undo());
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "cabc");
    EXPECT_TRUE(undo());
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "aabF");
    EXPECT_TRUE(undo());
    EXPECT_EQ(viewAll({1, 2, 3, 4}), "aaFF");
}

TEST_F(PageCacheTest, ANewStepAfterUndoKeepsTheUndoneStateAndOlderSteps) {
    makeCache(3);
    openStep();
    edit(1, 'a');
    openStep();
    edit(2, 'b');
    openStep();
    edit(1, 'c');
    edit(3, 'c');
    EXPECT_TRUE(undo());
    EXPECT_TRUE(undo());  // before step 2
    EXPECT_EQ(viewAll({1, 2, 3}), "aFF");
    openStep();  // collapses: steps 2 and 3 are gone
    EXPECT_EQ(viewAll({1, 2, 3}), "aFF");
    edit(3, 'e');
    EXPECT_EQ(viewAll({1, 2, 3}), "aFe");
    EXPECT_TRUE(undo());
    EXPECT_EQ(viewAll({1, 2, 3}), "aFF");
    EXPECT_TRUE(undo());  // step 1 was kept
    EXPECT_EQ(viewAll({1, 2, 3}), "FFF");
    EXPECT_TRUE(redo());
    EXPECT_TRUE(redo());
    EXPECT_EQ(viewAll({1, 2, 3}), "aFe");
}

TEST_F(PageCacheTest, EditingCopiesUpAndMarksTheWorkingLevel) {
    makeCache(1);
    // Page 7 only in level 0 (read by a view).
    EXPECT_EQ(view(7), 'F');
    PAGE* page = nullptr;
    cache_->editPage(7, &page);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cache_->viewCurrentLevel(), 3);
    EXPECT_FALSE(page->isBlank());
    EXPECT_EQ(page->viewBuffer()[0], 'F');
    EXPECT_TRUE(page->hasEditMark());
    EXPECT_EQ(page->viewReferenceCount(), 1);
    PAGE* unchanged = nullptr;
    Boolean found = FALSE;
    cache_->viewLevel(0)->findPage(7, &unchanged, &found);
    ASSERT_TRUE(found);
    EXPECT_NE(unchanged, page);
    EXPECT_TRUE(unchanged->isPageModified());
    EXPECT_TRUE(unchanged->isDirty());
    cache_->freePage(page);

    // A page no level holds: blank in the working level, for the owner.
    cache_->editPage(9, &page);
    EXPECT_TRUE(page->isBlank());
    EXPECT_TRUE(page->hasEditMark());
    cache_->freePage(page);
    cache_->viewLevel(3)->findPage(9, &unchanged, &found);
    EXPECT_TRUE(found);

    // Only cached pages are handed out by editPageIfCached.
    cache_->editPageIfCached(11, &page, &found);
    EXPECT_FALSE(found);
    cache_->editPageIfCached(7, &page, &found);
    EXPECT_TRUE(found);
    cache_->freePage(page);

    BBOX box;
    cache_->viewCachedPageMinMax(4, 4, &box);
    EXPECT_EQ(box, BBOX(1, 1, 3, 2));  // pages 7 and 9
    cache_->rollback();
    cache_->viewCachedPageMinMax(4, 4, &box);
    EXPECT_EQ(box, BBOX(0, 0, -1, -1));
    EXPECT_FALSE(undo());
    EXPECT_FALSE(redo());
    EXPECT_NO_FAILURE();
}

// A page edited for whole writes takes none of the bytes of the version it
// copies up (the caller writes every byte) but that version's state: not
// blank (the owner does not fill it again), its commit stamp; the version
// below keeps its bytes, and an undo shows them. A version below without
// content is copied as before. Without whole writes the bytes come along.
TEST_F(PageCacheTest, WholeWritesTakeTheStateOfTheVersionBelowButNotItsBytes) {
    makeCache(2);
    EXPECT_EQ(view(3), 'F');
    openStep();
    edit(3, 'A');  // the working version of step 1
    openStep();
    for (bool copy_of_working : {true, false}) {
        SCOPED_TRACE(copy_of_working ? "the working version's copy" : "a page of the level below");
        const std::int32_t n = copy_of_working ? 3 : 5;
        if (!copy_of_working) {
            EXPECT_EQ(view(5), 'F');
            PAGE* below = nullptr;
            Boolean found = FALSE;
            cache_->viewLevel(0)->findPage(5, &below, &found);
            ASSERT_TRUE(found);
            below->setCommitStamp(7);
        }
        cache_->setWholeWrites(TRUE);
        PAGE* page = nullptr;
        cache_->editPage(n, &page);
        cache_->setWholeWrites(FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(page->isBlank());
        EXPECT_TRUE(page->hasEditMark());
        if (!copy_of_working) {
            EXPECT_EQ(page->viewCommitStamp(), 7);
        }
        std::memset(page->viewBuffer(), 'W', SIZE);
        cache_->freePage(page);
        EXPECT_EQ(view(n), 'W');
    }
    // The versions below stay: one undo shows step 1.
    EXPECT_TRUE(undo());
    EXPECT_EQ(viewAll({3, 5}), "AF");
    EXPECT_TRUE(redo());
    EXPECT_EQ(viewAll({3, 5}), "WW");

    // A page never filled below is copied as it is (blank, to be filled).
    PAGE* page = nullptr;
    cache_->setWholeWrites(TRUE);
    cache_->editPage(11, &page);
    cache_->setWholeWrites(FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(page->isBlank());
    cache_->freePage(page);
    // Without whole writes the bytes come along.
    openStep();
    cache_->editPage(3, &page);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::string(page->viewBuffer(), SIZE), std::string(SIZE, 'W'));
    cache_->freePage(page);
    EXPECT_NO_FAILURE();
}

TEST_F(PageCacheTest, CommitFoldsTheLevelsAndSettlesThemUnchanged) {
    makeCache(1);
    openStep();
    edit(1, 'a');
    edit(3, 'a');
    openStep();
    edit(3, 'b');
    EXPECT_TRUE(undo());
    PAGES* pages = nullptr;
    cache_->commit(&pages);  // the undone state is what is committed
    ASSERT_NO_FAILURE();
    ASSERT_NE(pages, nullptr);
    std::string listed;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    for (pages->viewFirst(&page, &found); found; pages->viewNext(&page, &found)) {
        listed += std::to_string(page->viewPageNumber()) + page->viewBuffer()[0];
    }
    EXPECT_EQ(listed, "1a3a");
    cache_->settleCommitted(7);
    EXPECT_EQ(cache_->viewCurrentLevel(), 0);
    EXPECT_EQ(cache_->viewTopLevel(), 0);
    cache_->viewLevel(0)->findPage(3, &page, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(page->viewCommitStamp(), 7);
    EXPECT_EQ(viewAll({1, 3}), "aa");
    EXPECT_FALSE(undo());
    EXPECT_NO_FAILURE();
}

TEST_F(PageCacheTest, MarkedFrozenAndBuiltLevels) {
    makeCache(1);
    openStep();
    edit(1, 'a');
    cache_->mark();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cache_->viewLevel(2)->viewPageCount(), 1);
    PAGE* page = nullptr;
    cache_->viewMarkedPage(1, &page);
    EXPECT_EQ(page->viewBuffer()[0], 'a');
    cache_->freePage(page);
    openStep();
    edit(1, 'b');
    EXPECT_EQ(view(1), 'b');
    cache_->viewMarkedPage(1, &page);
    EXPECT_EQ(page->viewBuffer()[0], 'a');
    cache_->freePage(page);

    // Freezing keeps the newest pages in level 1; a shallow rollback returns
    // to them.
    cache_->freeze();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(cache_->hasFrozenPages());
    openStep();
    edit(1, 'c');
    edit(2, 'c');
    EXPECT_EQ(viewAll({1, 2}), "cc");
    cache_->shallowRollback();
    EXPECT_EQ(cache_->viewCurrentLevel(), 1);
    EXPECT_EQ(viewAll({1, 2}), "bF");
    cache_->defrozen();
    EXPECT_FALSE(cache_->hasFrozenPages());

    // Building gathers the working pages into the built level.
    openStep();
    edit(4, 'd');
    cache_->build();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cache_->viewCurrentLevel(), 1);
    cache_->viewBuiltPage(4, &page);
    EXPECT_EQ(page->viewBuffer()[0], 'd');
    cache_->freePage(page);
    EXPECT_EQ(view(4), 'F');
    cache_->unBuild();
    EXPECT_EQ(cache_->viewBuiltLevel()->viewPageCount(), 0);
    EXPECT_NO_FAILURE();
}

TEST_F(PageCacheTest, CleanupEvictsUpperLevelsToScratchFiles) {
    makeCache(1);
    openStep();
    for (std::int32_t n = 0; n < 4; ++n) edit(n, static_cast<char>('k' + n));
    PAGE* held = nullptr;
    cache_->viewPage(2, &held);
    cache_->cleanup(0);
    ASSERT_NO_FAILURE();
    PAGE_LIST_MGR* working = cache_->viewLevel(3);
    EXPECT_TRUE(working->isScratchCreated());
    std::string state;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    PAGES* pages = working->viewPages();
    for (pages->viewFirst(&page, &found); found; pages->viewNext(&page, &found)) {
        state += page->viewBuffer() ? 'm' : 'd';
    }
    EXPECT_EQ(state, "ddmd");  // the held page stays in memory
    cache_->freePage(held);
    EXPECT_EQ(viewAll({0, 1, 2, 3}), "klmn");
}

// A level takes a scratch name only when it first sends a page out: reading
// and editing touch no file; the one level that evicts makes one, its pages
// come back equal, and deleting the cache deletes it.
TEST_F(PageCacheTest, ALevelMakesItsScratchFileAtItsFirstEviction) {
    makeCache(2);
    cache_->adjustLayerLevels(2);
    EXPECT_EQ(viewAll({0, 1, 2}), "FFF");
    openStep();
    for (std::int32_t n = 0; n < 3; ++n) edit(n, static_cast<char>('a' + n));
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(host_->scratchFolder().empty());  // no name was ever asked for
    for (std::int32_t level = 0; level < cache_->viewLevelCount(); ++level) {
        EXPECT_EQ(cache_->viewLevel(level)->viewPath(), nullptr) << level;
    }

    cache_->cleanup(0);
    ASSERT_NO_FAILURE();
    PAGE_LIST_MGR* working = cache_->viewLevel(PAGE_CACHE::WORKING);
    ASSERT_TRUE(working->isScratchCreated());
    const std::string path = working->viewPath()->viewString();
    EXPECT_EQ(std::filesystem::file_size(path), 3u * SIZE);
    EXPECT_EQ(scratchFileCount(*host_), 1u);
    EXPECT_EQ(viewAll({0, 1, 2}), "abc");
    EXPECT_TRUE(undo());
    EXPECT_EQ(viewAll({0, 1, 2}), "FFF");
    EXPECT_TRUE(redo());
    EXPECT_EQ(viewAll({0, 1, 2}), "abc");
    EXPECT_NO_FAILURE();

    delete cache_;
    cache_ = nullptr;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(scratchFileCount(*host_), 0u);
}

// When the scratch file cannot be had at eviction time, the failure is
// reported and the pages stay in memory with their bytes.
TEST_F(PageCacheTest, AScratchFileThatCannotBeMadeIsReportedAndThePagesStay) {
    struct CASE {
        const char* name;
        bool host_refuses;
    };
    const CASE cases[] = {{"the file cannot be created", false}, {"the host gives no name", true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        makeCache(1, std::make_unique<BROKEN_SCRATCH_HOST>(c.host_refuses));
        openStep();
        edit(0, 'k');
        edit(1, 'l');
        cache_->cleanup(0);
        EXPECT_TRUE(statusFailed());
        if (c.host_refuses) {
            EXPECT_EQ(statusCode(), OS_FILE_DIRECTORY_ERROR);
            EXPECT_STREQ(statusLocation(), "BROKEN_SCRATCH_HOST::genScratchPathName( )");
        }
        clearError();
        PAGE_LIST_MGR* working = cache_->viewLevel(PAGE_CACHE::WORKING);
        EXPECT_FALSE(working->isScratchCreated());
        PAGE* page = nullptr;
        Boolean found = FALSE;
        PAGES* pages = working->viewPages();
        std::string state;
        for (pages->viewFirst(&page, &found); found; pages->viewNext(&page, &found)) {
            state += page->viewBuffer() ? page->viewBuffer()[0] : '-';
        }
        EXPECT_EQ(state, "kl");
        EXPECT_EQ(viewAll({0, 1}), "kl");
        EXPECT_NO_FAILURE();
        delete cache_;
        cache_ = nullptr;
        host_.reset();
    }
}

TEST_F(PageCacheTest, LayerPagesCheckedInUnchangedAreDropped) {
    makeCache(1);
    cache_->adjustLayerLevels(2);
    ASSERT_NO_FAILURE();
    cache_->setCurrLayerLevel(0);
    PAGE* page = nullptr;
    Boolean is_new = FALSE;
    cache_->checkoutLayerPage(5, &page, &is_new);
    EXPECT_TRUE(is_new);
    fill(page);
    std::memset(page->viewBuffer(), 'L', SIZE);
    cache_->freePage(page);
    cache_->setCurrLayerLevel(1);
    cache_->checkoutLayerPage(5, &page, &is_new);
    EXPECT_FALSE(is_new);
    EXPECT_EQ(page->viewBuffer()[0], 'L');
    EXPECT_EQ(cache_->viewLayerLevel(1)->viewPageCount(), 1);
    cache_->checkinLayerPage(page);  // the same bytes as below: the copy goes
    EXPECT_EQ(cache_->viewLayerLevel(1)->viewPageCount(), 0);
    cache_->viewLayerPage(5, &page, &is_new);
    EXPECT_FALSE(is_new);
    EXPECT_EQ(page->viewBuffer()[0], 'L');
    cache_->freePage(page);
    cache_->adjustLayerLevels(0);
    EXPECT_EQ(cache_->viewCurrLayerLevel(), -1);
    EXPECT_NO_FAILURE();
}

// ---------------------------------------------------------------------------
// The cache manager

class CacheManagerTest : public EngineTest {};

// A host, its cache manager and the key of a file.
struct MANAGED_FILE {
    MANAGED_FILE() {
        host.viewCacheManager(&manager);
        key.creation_time = 100;
        key.setPath(&path);
        key.file_id = 3;
    }
    TEST_HOST host;
    CACHE_MANAGER* manager = nullptr;
    VL_PATH path{"/somewhere/picture.q418"};
    Q418_FILE_KEY key;
};

TEST_F(CacheManagerTest, NeedsAHost) {
    CACHE_MANAGER manager;
    EXPECT_EQ(statusCode(), -19800);
    EXPECT_STREQ(statusMessage(), "session is not initialized");
    EXPECT_STREQ(statusLocation(), "CACHE_MANAGER::CACHE_MANAGER()");
    clearError();
}

TEST_F(CacheManagerTest, CachesAreSharedByKeyAndCounted) {
    MANAGED_FILE file;
    CACHE_MANAGER* manager = file.manager;
    Q418_FILE_KEY& key = file.key;

    PAGE_CACHE* first = nullptr;
    PAGE_CACHE* second = nullptr;
    Boolean is_new = FALSE;
    manager->fetch(&key, 64, -1, &first, &is_new);
    EXPECT_TRUE(is_new);
    manager->fetch(&key, 64, 1, &second, &is_new);
    EXPECT_FALSE(is_new);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->viewReferenceCount(), 2);

    // Another level count while held: the held cache as it is.
    PAGE_CACHE* third = nullptr;
    is_new = 7;
    manager->fetch(&key, 64, 3, &third, &is_new);
    EXPECT_EQ(third, first);
    EXPECT_EQ(is_new, 7);
    EXPECT_EQ(first->viewLevelCount(), 5);

    // Other creation times or file ids are other files.
    Q418_FILE_KEY other;
    other.copyFrom(&key);
    other.file_id = 4;
    PAGE_CACHE* fourth = nullptr;
    manager->fetch(&other, 64, -1, &fourth, &is_new);
    EXPECT_TRUE(is_new);
    EXPECT_NE(fourth, first);
    other.file_id = 3;
    other.creation_time = 101;
    PAGE_CACHE* fifth = nullptr;
    manager->fetch(&other, 64, -1, &fifth, &is_new);
    EXPECT_NE(fifth, first);
    EXPECT_NE(fifth, fourth);

    // Released by every holder: emptied, still listed.
    Boolean full = FALSE;
    first->softCommit(&full);
    PAGE* page = nullptr;
    first->editPage(1, &page);
    first->freePage(page);
    for (int i = 0; i < 3; ++i) CACHE_MANAGER::release(first);
    EXPECT_EQ(first->viewReferenceCount(), 0);
    EXPECT_EQ(first->viewCurrentLevel(), 0);
    EXPECT_EQ(first->viewLevel(3)->viewPageCount(), 0);
    PAGE_CACHE* found_cache = nullptr;
    Boolean found = FALSE;
    manager->viewCaches()->find(&key, &found_cache, &found);
    EXPECT_TRUE(found);

    // Another level count now that nobody holds it: a new cache.
    PAGE_CACHE* sixth = nullptr;
    manager->fetch(&key, 64, 3, &sixth, &is_new);
    EXPECT_TRUE(is_new);
    EXPECT_EQ(sixth->viewLevelCount(), 7);
    CACHE_MANAGER::release(sixth);
    manager->remove(sixth);
    manager->viewCaches()->find(&key, &found_cache, &found);
    EXPECT_FALSE(found);
    CACHE_MANAGER::release(nullptr);
    manager->remove(nullptr);
    EXPECT_NO_FAILURE();
}

// A file's cache fetched, read and released touches no scratch file: none is
// made while it is open and none is left when it goes.
TEST_F(CacheManagerTest, AFileOpenedReadAndClosedMakesNoScratchFile) {
    MANAGED_FILE file;
    TEST_HOST& host = file.host;
    CACHE_MANAGER* manager = file.manager;
    Q418_FILE_KEY& key = file.key;
    PAGE_CACHE* cache = nullptr;
    Boolean is_new = FALSE;
    manager->fetch(&key, 64, 3, &cache, &is_new);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(is_new);
    for (std::int32_t n = 0; n < 8; ++n) {
        PAGE* page = nullptr;
        cache->viewPage(n, &page);
        ASSERT_NO_FAILURE();
        std::memset(page->viewBuffer(), 'F', 64);
        page->setBlank(FALSE);
        cache->freePage(page);
    }
    cache->cleanup(0);  // unchanged pages of a store are dropped, not written
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(host.scratchFolder().empty());  // no name was ever asked for
    CACHE_MANAGER::release(cache);
    manager->remove(cache);
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(host.scratchFolder().empty());
    EXPECT_EQ(scratchFileCount(host), 0u);
}

}  // namespace

namespace {

// The first listed cache whose key equals key, walking the list.
PAGE_CACHE* firstListedWithKey(PAGE_CACHE_LIST* list, const Q418_FILE_KEY& key) {
    PAGE_CACHE* cache = nullptr;
    Boolean more = FALSE;
    for (list->viewFirst(&cache, &more); more; list->viewNext(&cache, &more)) {
        Q418_FILE_KEY* member_key = nullptr;
        cache->viewKey(&member_key);
        if (member_key && *member_key == key) return cache;
    }
    return nullptr;
}

// Lookups by key answer what a walk of the list answers, through additions,
// removals and key changes, for keys that differ in one part only, a key
// without a path and one with an empty path, and two caches given equal keys
// (the earlier listed one is found).
TEST_F(CacheManagerTest, FindAnswersAsAWalkOfTheListThroughEveryChange) {
    TEST_HOST host;
    CACHE_MANAGER* manager = nullptr;
    host.viewCacheManager(&manager);
    PAGE_CACHE_LIST* list = manager->viewCaches();
    struct KEY_PARTS {
        std::int32_t time;
        const char* path;  // null: no path
        std::int32_t id;
    };
    const KEY_PARTS parts[] = {
        {100, "/pictures/a.q418", 3}, {101, "/pictures/a.q418", 3}, {100, "/pictures/a.q418", 4},
        {100, "/pictures/b.q418", 3}, {100, nullptr, 3},            {100, "", 3},
        {0, nullptr, 0},              {7, "/pictures/c.q418", -1},
    };
    constexpr int KEYS = sizeof(parts) / sizeof(parts[0]);
    std::vector<std::unique_ptr<Q418_FILE_KEY>> keys;
    for (const KEY_PARTS& p : parts) {
        keys.push_back(std::make_unique<Q418_FILE_KEY>());
        keys.back()->creation_time = p.time;
        keys.back()->file_id = p.id;
        if (p.path) {
            VL_PATH path(p.path);
            keys.back()->setPath(&path);
        }
    }
    auto expectLookupsAgree = [&](const char* step) {
        for (int k = 0; k < KEYS; ++k) {
            PAGE_CACHE* found_cache = nullptr;
            Boolean found = 7;
            list->find(keys[k].get(), &found_cache, &found);
            PAGE_CACHE* expected = firstListedWithKey(list, *keys[k]);
            EXPECT_EQ(found, expected ? TRUE : FALSE) << step << ", key " << k;
            if (expected) {
                EXPECT_EQ(found_cache, expected) << step << ", key " << k;
            }
        }
        PAGE_CACHE* unused = nullptr;
        Boolean found = 7;
        list->find(nullptr, &unused, &found);
        EXPECT_FALSE(found) << step;
        EXPECT_NO_FAILURE();
    };

    expectLookupsAgree("empty");
    PAGE_CACHE* caches[KEYS - 1] = {};
    for (int k = 0; k < KEYS - 1; ++k) {  // the last key is never fetched
        Boolean is_new = FALSE;
        manager->fetch(keys[k].get(), 64, -1, &caches[k], &is_new);
        ASSERT_TRUE(is_new) << k;
    }
    expectLookupsAgree("all fetched");
    for (int k = 0; k < KEYS - 1; ++k) EXPECT_EQ(firstListedWithKey(list, *keys[k]), caches[k]) << k;

    // The first cache takes the last key; the fourth takes the second's key,
    // so that two caches hold it.
    manager->setKey(caches[0], keys[KEYS - 1].get());
    manager->setKey(caches[3], keys[1].get());
    expectLookupsAgree("keys changed");
    PAGE_CACHE* found_cache = nullptr;
    Boolean found = FALSE;
    list->find(keys[1].get(), &found_cache, &found);
    EXPECT_EQ(found_cache, caches[1]);

    // The earlier of the two goes: the later one is found.
    CACHE_MANAGER::release(caches[1]);
    manager->remove(caches[1]);
    CACHE_MANAGER::release(caches[4]);
    manager->remove(caches[4]);
    expectLookupsAgree("two removed");
    list->find(keys[1].get(), &found_cache, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(found_cache, caches[3]);

    // A cache made again for a removed key is listed last and found.
    Boolean is_new = FALSE;
    manager->fetch(keys[4].get(), 64, -1, &caches[4], &is_new);
    EXPECT_TRUE(is_new);
    expectLookupsAgree("fetched again");
    list->find(keys[4].get(), &found_cache, &found);
    EXPECT_EQ(found_cache, caches[4]);

    // Taken off one by one from the front.
    PAGE_CACHE* first = nullptr;
    Boolean more = FALSE;
    for (list->viewFirst(&first, &more); more; list->viewFirst(&first, &more)) {
        while (first->viewReferenceCount() > 0) CACHE_MANAGER::release(first);
        manager->remove(first);
        expectLookupsAgree("front removed");
    }
    EXPECT_EQ(list->viewCount(), 0);
}

}  // namespace
