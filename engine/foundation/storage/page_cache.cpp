/*
 * Keeps the pages of a paged file in a stack of page lists, one per level: 0 unchanged, 1 frozen,
 * 2 marked, 3 working, and 4 upward the before-images of undo steps, newest first. A look-up
 * starts at current_ and goes down until a list has the page, so undo and redo mostly just move
 * current_, while top_ remembers the highest level in use. Edits copy a page up into the current
 * level; commit folds the changes into the working level and settleCommitted then moves them into
 * level 0. Optional layers sit between marked and frozen. Calls report failure through a shared
 * status, tested after each step that can fail.
 */
#include "engine/foundation/storage/page_cache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/q418_file.h"

namespace {

constexpr const char* LOC_INIT = "PAGE_CACHE::_init()";
constexpr const char* LOC_SOFT_COMMIT = "PAGE_CACHE::softCommit( Boolean * )";
constexpr const char* LOC_ADJUST_LAYERS = "PAGE_CACHE::adjustLayerLevels( int no_levels )";
constexpr const char* MSG_INVALID_LEVEL = "Page cache has invalid level";

// The undo depth a cache is made with: at least one step.
std::int32_t undoDepth(std::int32_t no_levels) { return no_levels < 1 ? 1 : no_levels; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

PAGE_CACHE::PAGE_CACHE(std::int32_t page_size, Q418_FILE* file, std::int32_t no_levels, PAGE_POOL* pool) {
    // Without a file, _init gets the address of a default-made key, never null. container_ is set
    // last, so a cache whose set-up failed does not point to the file. The destructor does not
    // delete the file: it stays the caller's.
    ENGINE_ROUTINE;
    Q418_FILE_KEY key;
    if (file) {
        file->viewKey(&key);
        if (statusFailed()) return;
    }
    _init(page_size, &key, no_levels, pool);
    if (statusFailed()) return;
    container_ = file;
}

PAGE_CACHE::PAGE_CACHE(std::int32_t page_size, Q418_FILE_KEY* key, std::int32_t no_levels, PAGE_POOL* pool) {
    ENGINE_ROUTINE;
    _init(page_size, key, no_levels, pool);
}

// A level takes its scratch name when it first evicts a page: opening and
// closing a file whose pages all stay in memory touches no scratch file.
PAGE_LIST_MGR* PAGE_CACHE::newLevelManager(const char* location) {
    // The constructor of a manager can fail through the status even when the memory was there.
    // That error is cleared and reported again as out of memory at the caller's location, so
    // callers only need to test for null.
    ENGINE_ROUTINE;
    auto* manager = new (std::nothrow) PAGE_LIST_MGR(nullptr, pool_, TRUE);
    if (!manager || statusFailed()) {
        if (statusFailed()) clearError();
        delete manager;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    manager->setCache(this);
    manager->setClaimsScratchName(TRUE);
    return manager;
}

// Builds the levels, the built list and the key, or none of them: on failure everything made so
// far is deleted and level_count_ is 0. A null key is allowed and leaves key_ as its constructor
// made it.
void PAGE_CACHE::_init(std::int32_t page_size, Q418_FILE_KEY* key, std::int32_t no_levels, PAGE_POOL* pool) {
    ENGINE_ROUTINE;
    current_ = top_ = 0;
    current_layer_ = -1;
    soft_mode_ = edited_ = undone_all_ = FALSE;
    reference_count_ = 0;
    owner_id_ = 0;
    pool_ = pool;
    // Four fixed levels (0 to 3) come before the undo levels. With no_levels 3 there are 7 lists,
    // and levels 4, 5 and 6 hold undo steps; with 0 or less there are 5, and level 4 is the single
    // undo level.
    level_count_ = undoDepth(no_levels) + 4;
    // The closing () sets every slot to null, so the clean-up below can delete all the slots even
    // if the loop stopped half way.
    levels_ = new (std::nothrow) PAGE_LIST_MGR*[static_cast<std::size_t>(level_count_)]();
    bool failed = levels_ == nullptr;
    for (std::int32_t i = 0; !failed && i < level_count_; ++i) {
        levels_[i] = newLevelManager(LOC_INIT);
        failed = levels_[i] == nullptr;
    }
    if (!failed) {
        built_ = newLevelManager(LOC_INIT);
        failed = built_ == nullptr;
    }
    if (!failed) {
        key_ = new (std::nothrow) Q418_FILE_KEY;
        failed = key_ == nullptr;
        if (key_ && key) {
            key_->copyFrom(key);
            failed = statusFailed();
        }
    }
    if (failed) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
        openLevel();
        if (levels_) {
            for (std::int32_t i = 0; i < level_count_; ++i) delete levels_[i];
        }
        delete[] levels_;
        levels_ = nullptr;
        delete built_;
        built_ = nullptr;
        delete key_;
        key_ = nullptr;
        level_count_ = 0;
        return;
    }
    page_size_ = page_size;
}

PAGE_CACHE::~PAGE_CACHE() {
    ENGINE_ROUTINE;
    // The status may already be failed when the cache goes away; a level is opened first so that
    // the tests below do not act on the earlier error.
    if (statusFailed()) openLevel();
    // A level 0 borrowed through shareUnmodLevel belongs to the other cache. The cache's own list
    // must be back in the slot before the loops below empty and delete what the slots point to.
    restoreUnmodLevel();
    if (levels_) {
        for (std::int32_t i = top_; i >= 0; --i) {
            if (levels_[i]) levels_[i]->deleteAll(TRUE);
            if (statusFailed()) clearError();
        }
        for (std::int32_t i = 0; i < level_count_; ++i) delete levels_[i];
        delete[] levels_;
        levels_ = nullptr;
    }
    if (layers_) {
        for (std::int32_t i = 0; i < layer_count_; ++i) delete layers_[i];
        delete[] layers_;
        layers_ = nullptr;
    }
    delete built_;
    built_ = nullptr;
    delete key_;
    key_ = nullptr;
}

void PAGE_CACHE::setKey(Q418_FILE_KEY* key) {
    ENGINE_ROUTINE;
    if (!key_ || !key) return;
    key_->copyFrom(key);
}

// Both caches then use the same list object for level 0, so a page added there by one is seen by
// the other. The sharing must end, by restoreUnmodLevel or by deleting this cache, before the
// other cache deletes its list.
void PAGE_CACHE::shareUnmodLevel(PAGE_CACHE* other) {
    if (!other || !other->levels_ || !levels_) return;
    // Saved on the first call only: on a second one levels_[0] is already a borrowed list, and
    // saving it would lose the cache's own.
    if (!saved_unmod_) saved_unmod_ = levels_[0];
    levels_[0] = other->levels_[0];
}

void PAGE_CACHE::restoreUnmodLevel() {
    if (!saved_unmod_ || !levels_) return;
    levels_[0] = saved_unmod_;
    saved_unmod_ = nullptr;
}

// ---------------------------------------------------------------------------
// Look-up

void PAGE_CACHE::_findPage(std::int32_t page_number, std::int32_t from_level, PAGE** page,
                           std::int32_t* found_level, Boolean* found) {
    // Takes the first hit on the way down, so a higher level hides the lower ones. When nothing is
    // found, *page and *found_level stay as they were. Entry steps are not looked at here;
    // findVisible adds that.
    ENGINE_ROUTINE;
    *found = FALSE;
    for (std::int32_t level = std::min(from_level, level_count_ - 1); level >= 0; --level) {
        // Reached after level 2 missed and before level 1 is tried. A look-up that starts at level
        // 1 or 0 passes by the layers. A hit in a layer is reported as MARKED, since layers have
        // no level number of their own.
        if (level == 1 && from_level >= 2 && layer_count_ > 0) {
            // The layer levels lie between the marked and the frozen level.
            for (std::int32_t layer = std::min(current_layer_, layer_count_ - 1); layer >= 0; --layer) {
                PAGE* hit = nullptr;
                Boolean is_found = FALSE;
                layers_[layer]->findPage(page_number, &hit, &is_found);
                if (statusFailed()) return;
                if (is_found) {
                    *page = hit;
                    *found_level = MARKED;
                    *found = TRUE;
                    return;
                }
            }
        }
        PAGE* hit = nullptr;
        Boolean is_found = FALSE;
        levels_[level]->findPage(page_number, &hit, &is_found);
        if (statusFailed()) return;
        if (is_found) {
            *page = hit;
            *found_level = level;
            *found = TRUE;
            return;
        }
    }
}

// A page that came up into the working level has no before-image in the step it came in, because
// its old version still lies below. Its entry step tells instead: seen from undo level k, a page
// that entered in the step of k or later must not show. An entry step of 0 means none was
// recorded, and such a page shows.
bool PAGE_CACHE::enteredInUndoneSteps(const PAGE* page, std::int32_t found_level, std::int32_t k) const noexcept {
    if (k <= WORKING || found_level < WORKING) return false;
    const std::int64_t entry = page->viewEntryStep();
    return entry > 0 && entry >= stepOfLevel(k);
}

void PAGE_CACHE::findVisible(std::int32_t page_number, std::int32_t from_level, PAGE** page,
                             std::int32_t* found_level, Boolean* found) {
    ENGINE_ROUTINE;
    PAGE* hit = nullptr;
    std::int32_t level = 0;
    Boolean is_found = FALSE;
    _findPage(page_number, from_level, &hit, &level, &is_found);
    if (statusFailed()) return;
    if (is_found && enteredInUndoneSteps(hit, level, from_level)) {
        // The page entered the working level in an undone step: its version
        // then lies below the working level.
        _findPage(page_number, MARKED, &hit, &level, &is_found);
        if (statusFailed()) return;
    }
    *found = is_found;
    if (is_found) {
        *page = hit;
        *found_level = level;
    }
}

// Tells whether a look-up from level a and one from level b give the same page objects for all
// page numbers. FALSE is also the answer for levels below the working one, for levels out of range
// and when a step fails, so only TRUE says something definite.
Boolean PAGE_CACHE::showsSamePages(std::int32_t a, std::int32_t b) {
    ENGINE_ROUTINE;
    if (a == b) return TRUE;
    if (a < WORKING || b < WORKING || a >= level_count_ || b >= level_count_ || !levels_) return FALSE;
    // A page number no level from the working one up holds is found below
    // the working level from both; the others are looked up from each.
    std::vector<std::int32_t> numbers;
    const std::int32_t top = std::max(a, b);
    for (std::int32_t level = WORKING; level <= top; ++level) {
        PAGES* pages = levels_[level]->viewPages();
        if (!pages || pages->viewCount() == 0) continue;
        // The walk moves the list's cursor, so the cursor is pushed first and popped on each way
        // out, also when the vector runs out of memory.
        pages->pushCursor();
        if (statusFailed()) return FALSE;
        PAGE* page = nullptr;
        Boolean found = FALSE;
        try {
            for (pages->viewFirst(&page, &found); found && !statusFailed(); pages->viewNext(&page, &found))
                numbers.push_back(page->viewPageNumber());
        } catch (const std::bad_alloc&) {
            numbers.clear();
            pages->popCursor();
            return FALSE;
        }
        pages->popCursor();
        if (statusFailed()) return FALSE;
    }
    // A page changed in several steps appears in several levels; sorting and dropping duplicates
    // leaves one comparison per number.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (const std::int32_t number : numbers) {
        PAGE* seen_a = nullptr;
        PAGE* seen_b = nullptr;
        std::int32_t level_a = 0, level_b = 0;
        Boolean found_a = FALSE, found_b = FALSE;
        findVisible(number, a, &seen_a, &level_a, &found_a);
        if (!statusFailed()) findVisible(number, b, &seen_b, &level_b, &found_b);
        if (statusFailed()) return FALSE;
        // Page objects are compared, not bytes. If page 12 has a before-image in level 4, level 3
        // shows the working copy and level 4 the before-image, and the answer is FALSE even if
        // both hold equal bytes.
        if (found_a != found_b || (found_a && seen_a != seen_b)) return FALSE;
    }
    return TRUE;
}

// The page is numbered before it is added, as the list finds pages by number. If adding fails the
// page goes back to the pool, and *page is set only on success.
void PAGE_CACHE::newPageIn(PAGE_LIST_MGR* level, std::int32_t page_number, PAGE** page, Boolean zeroed) {
    ENGINE_ROUTINE;
    PAGE* made = nullptr;
    pool_->allocate(page_size_, &made, zeroed);
    if (statusFailed()) return;
    made->setPageNumber(page_number);
    level->addPage(made);
    if (statusFailed()) {
        openLevel();
        pool_->freePage(page_size_, made);
        return;
    }
    *page = made;
}

// ---------------------------------------------------------------------------
// Page access

// Hands out the page found or, when none was, a new blank page made in level.
void PAGE_CACHE::handOutOrNew(PAGE* hit, Boolean found, PAGE_LIST_MGR* level, std::int32_t page_number,
                              PAGE** page, Boolean zeroed) {
    ENGINE_ROUTINE;
    if (!found) {
        newPageIn(level, page_number, &hit, zeroed);
        if (statusFailed()) return;
    }
    handOut(hit, page);
}

// The page as seen from level from, or a new blank page when no level has it.
void PAGE_CACHE::viewVisibleFrom(std::int32_t page_number, std::int32_t from, PAGE** page) {
    ENGINE_ROUTINE;
    PAGE* hit = nullptr;
    std::int32_t level = 0;
    Boolean found = FALSE;
    findVisible(page_number, from, &hit, &level, &found);
    if (statusFailed()) return;
    handOutOrNew(hit, found, levels_[UNCHANGED], page_number, page, zeroesViewedPages());
}

void PAGE_CACHE::viewPage(std::int32_t page_number, PAGE** page) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::viewPage");
    ENGINE_ROUTINE;
    viewVisibleFrom(page_number, current_, page);
}

// Looks at level 0 alone, whatever current_ is, and so passes over each change not yet settled
// there.
void PAGE_CACHE::viewUnmodPage(std::int32_t page_number, PAGE** page) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::viewUnmodPage");
    ENGINE_ROUTINE;
    PAGE* hit = nullptr;
    Boolean found = FALSE;
    levels_[UNCHANGED]->findPage(page_number, &hit, &found);
    if (statusFailed()) return;
    handOutOrNew(hit, found, levels_[UNCHANGED], page_number, page, zeroesViewedPages());
}

void PAGE_CACHE::viewPreviousPage(std::int32_t page_number, PAGE** page) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::viewPreviousPage");
    ENGINE_ROUTINE;
    // One level up is the state before the step now shown: with current_ 3 and top_ 5 the look-up
    // starts at 4, where the before-images of the newest step are. At the top no older step is
    // left, and the look-up starts below the working level.
    viewVisibleFrom(page_number, current_ < top_ ? current_ + 1 : MARKED, page);
}

void PAGE_CACHE::viewMarkedPage(std::int32_t page_number, PAGE** page) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::viewMarkedPage");
    ENGINE_ROUTINE;
    PAGE* hit = nullptr;
    std::int32_t level = 0;
    Boolean found = FALSE;
    _findPage(page_number, MARKED, &hit, &level, &found);
    if (statusFailed()) return;
    handOutOrNew(hit, found, levels_[UNCHANGED], page_number, page, zeroesViewedPages());
}

// Pages set aside by build() come first, then the frozen level and level 0. Working, marked and
// layer pages are passed over.
void PAGE_CACHE::viewBuiltPage(std::int32_t page_number, PAGE** page) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::viewBuiltPage");
    ENGINE_ROUTINE;
    PAGE* hit = nullptr;
    Boolean found = FALSE;
    built_->findPage(page_number, &hit, &found);
    if (statusFailed()) return;
    if (!found) {
        std::int32_t level = 0;
        _findPage(page_number, FROZEN, &hit, &level, &found);
        if (statusFailed()) return;
    }
    handOutOrNew(hit, found, levels_[UNCHANGED], page_number, page, zeroesViewedPages());
}

void PAGE_CACHE::createPage(std::int32_t page_number, PAGE** page) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::createPage");
    ENGINE_ROUTINE;
    PAGE* hit = nullptr;
    Boolean found = FALSE;
    // Only the current level is searched: a version in a lower level is not copied up, and the
    // caller gets a new page that hides it.
    levels_[current_]->findPage(page_number, &hit, &found);
    if (statusFailed()) return;
    handOutOrNew(hit, found, levels_[current_], page_number, page);
}

// True when the page's content can be had from the file again. That holds for an unmodified page
// of a level read from the file, and for a working page written early whose bytes the container
// still holds. editPage asks this before it marks a lower page as modified.
bool PAGE_CACHE::holdsFileBytes(const PAGE_LIST_MGR* level, const PAGE* page) const noexcept {
    if (readsUnchangedFromFile(level)) return !page->isPageModified();
    return container_ && !soft_mode_ && levels_ && level_count_ > WORKING && levels_[WORKING] == level &&
           page->viewEarlyWrite() != 0 && container_->holdsEarlyBytes(page);
}

void PAGE_CACHE::freePage(PAGE* page) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::freePage");
    // Balancing comes after the release, since a page that has just lost its last reference can
    // then count among those the pool may let go.
    PAGE::releaseReference(page);
    pool_->balance();
}

// Starts a new step with the working level current and one undo level in use. After undoAll the
// frozen pages belong to the undone state, so they are dropped here, at the point where new work
// begins and redoAll can no longer bring them back.
void PAGE_CACHE::openWorkingLevel() {
    ENGINE_ROUTINE;
    current_ = WORKING;
    top_ = NEWEST_UNDO;
    ++latest_step_;
    if (undone_all_) {
        levels_[FROZEN]->deleteAll(TRUE);
        undone_all_ = FALSE;
    }
}

// Hands out a page that may be changed, with its earlier version kept for undo. There are three
// cases: a working page already changed in this step is handed out as it is; one not yet changed
// in it is copied, and the old object moves to the newest undo level; a page found lower down, or
// nowhere, gets a new object in the current level. The third needs no before-image, because the
// entry step lets undo hide the new page.
void PAGE_CACHE::editPage(std::int32_t page_number, PAGE** page) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::editPage");
    ENGINE_ROUTINE;
    bool opened = false;
    if (current_ <= FROZEN) {
        openWorkingLevel();
        if (statusFailed()) return;
        opened = true;
    }
    const auto fail = [&]() {
        if (opened) current_ = top_ = 0;
    };

    PAGE* hit = nullptr;
    std::int32_t level = 0;
    Boolean found = FALSE;
    _findPage(page_number, current_, &hit, &level, &found);
    if (statusFailed()) return fail();
    // A page that entered the working level in an undone step is not seen.
    if (found && enteredInUndoneSteps(hit, level, current_)) found = FALSE;

    // The edit mark means the page already has its before-image for this step, or entered in it.
    // Without the test, a second edit in one step would replace the before-image with a
    // half-changed version.
    if (found && level == WORKING && current_ == WORKING && !hit->hasEditMark()) {
        // The first change of this page in the step: the working version
        // becomes the step's before-image and a copy takes its place.
        PAGE* copy = nullptr;
        pool_->allocate(page_size_, &copy, FALSE);  // copied over in full
        if (statusFailed()) return fail();
        copy->setPageNumber(page_number);
        // A page about to be written whole needs nothing of the version it
        // replaces but its state.
        if (whole_writes_ && !hit->isBlank()) {
            copy->copyContentStateFrom(hit);
        } else {
            copy->copyContentFrom(hit);
        }
        copy->setEditMark(TRUE);
        // The page entered the working level in an earlier step, and the copy must keep that step.
        // Given the latest one instead, undoing this step would hide the page as if it had just
        // entered.
        copy->setEntryStep(hit->viewEntryStep());
        levels_[WORKING]->replacePage(hit, copy);
        if (statusFailed()) {
            openLevel();
            pool_->freePage(page_size_, copy);
            return fail();
        }
        // The place in the scratch file passes to the copy, so the before-image has to be written
        // afresh in its new level. The offset is kept to give the place back should adding to the
        // undo level fail.
        hit->setDirty(TRUE);
        const std::int64_t offset = copy->viewScratchOffset();
        levels_[NEWEST_UNDO]->addPage(hit);
        if (statusFailed()) {
            openLevel();
            levels_[WORKING]->replacePage(copy, hit);
            hit->setScratchOffset(offset);
            pool_->freePage(page_size_, copy);
            return fail();
        }
        // The copy takes the before-image's place in the working level's
        // scratch file; its bytes are not written there yet.
        copy->setDirty(TRUE);
        hit = copy;
    }

    if (found) {
        // The reference keeps hit in memory while a new page is allocated and filled from it. When
        // hit is handed out directly, this reference becomes the caller's and ends with freePage.
        hit->addReference();
        // A container's clean page below is only copied: it keeps holding
        // the file's bytes (the commit's journal takes its old bytes from
        // it, and it may drop them and read them again).
        if (level == current_ || !holdsFileBytes(levels_[level], hit)) hit->setPageModified(TRUE);
        hit->setDirty(TRUE);
        if (level == current_) {
            *page = hit;
            edited_ = TRUE;
            pool_->balance();
            return;
        }
    }

    PAGE* made = nullptr;
    // A copy is copied over in full; a new page of a container is read in;
    // a new page about to be written whole needs no zeros, nor the bytes of
    // the version below it.
    pool_->allocate(page_size_, &made, found || whole_writes_ ? FALSE : zeroesViewedPages());
    if (statusFailed()) {
        if (found) PAGE::releaseReference(hit);
        return fail();
    }
    made->setPageNumber(page_number);
    if (found && whole_writes_ && !hit->isBlank()) {
        made->copyContentStateFrom(hit);
    } else if (found) {
        made->copyContentFrom(hit);
    }
    levels_[current_]->addPage(made);
    if (statusFailed()) {
        openLevel();
        pool_->freePage(page_size_, made);
        if (found) PAGE::releaseReference(hit);
        return fail();
    }
    // With current_ above the working level the page goes into that undo level itself and gets
    // neither mark nor entry step, as both describe working pages.
    if (current_ == WORKING) {
        made->setEditMark(TRUE);
        made->setEntryStep(latest_step_);
    }
    made->setPageModified(TRUE);
    made->setDirty(TRUE);
    if (found) PAGE::releaseReference(hit);
    handOut(made, page);
    edited_ = TRUE;
}

// Unlike editPage, makes no page for a number that no level has: *found is FALSE, *page stays
// untouched, and a working level opened for the call is closed again. A version from a lower level
// is copied up first, so the lower one keeps its bytes.
void PAGE_CACHE::editPageIfCached(std::int32_t page_number, PAGE** page, Boolean* found) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::editPageIfCached");
    ENGINE_ROUTINE;
    bool opened = false;
    if (current_ <= FROZEN) {
        openWorkingLevel();
        if (statusFailed()) return;
        opened = true;
    }
    PAGE* hit = nullptr;
    std::int32_t level = 0;
    Boolean is_found = FALSE;
    _findPage(page_number, current_, &hit, &level, &is_found);
    if (statusFailed()) {
        if (opened) current_ = top_ = 0;
        return;
    }
    if (!is_found) {
        if (opened) current_ = top_ = 0;
        *found = FALSE;
        return;
    }
    if (level != current_) {
        PAGE* made = nullptr;
        pool_->allocate(page_size_, &made, FALSE);  // copied over in full
        if (statusFailed()) {
            if (opened) current_ = top_ = 0;
            return;
        }
        made->setPageNumber(page_number);
        made->copyContentFrom(hit);
        levels_[current_]->addPage(made);
        if (statusFailed()) {
            openLevel();
            pool_->freePage(page_size_, made);
            if (opened) current_ = top_ = 0;
            return;
        }
        made->setPageModified(TRUE);
        made->setDirty(TRUE);
        hit = made;
    }
    handOut(hit, page);
    *found = TRUE;
}

void PAGE_CACHE::addUnmodPage(PAGE* src) {
    ENGINE_ROUTINE;
    PAGE* made = nullptr;
    pool_->allocate(page_size_, &made, FALSE);  // copied over in full
    if (statusFailed()) return;
    made->setPageNumber(src->viewPageNumber());
    made->copyContentFrom(src);
    levels_[UNCHANGED]->addPage(made);
    if (statusFailed()) {
        openLevel();
        pool_->freePage(page_size_, made);
    }
}

void PAGE_CACHE::copyToUpperLayer(std::int32_t page_number, PAGE* src) {
    ENGINE_ROUTINE;
    // The target is the layer just above the current one, or the current level if there is no such
    // layer. With current_layer_ -1, no layer being current, that is layer 0.
    PAGE_LIST_MGR* target = current_layer_ + 1 >= 0 && current_layer_ + 1 < layer_count_
                                ? layers_[current_layer_ + 1]
                                : levels_[current_];
    PAGE* hit = nullptr;
    Boolean found = FALSE;
    target->findPage(page_number, &hit, &found);
    if (statusFailed()) return;
    if (found) {
        hit->copyFrom(src);
        hit->setDirty(TRUE);  // the scratch copy is stale now
        return;
    }
    newPageIn(target, page_number, &hit);
    if (statusFailed()) return;
    hit->copyFrom(src);
}

void PAGE_CACHE::viewLatestModifiedPages(PAGES** pages, Boolean* found) {
    if (current_ < MARKED) {
        *found = FALSE;
        return;
    }
    *pages = levels_[current_]->viewPages();
    *found = TRUE;
}

void PAGE_CACHE::viewCachedPageMinMax(std::int32_t rows, std::int32_t cols, BBOX* box) {
    ENGINE_ROUTINE;
    if (current_ > MARKED) {
        levels_[WORKING]->viewPageRange(rows, cols, box);
        return;
    }
    *box = BBOX(0, 0, -1, -1);
}

// ---------------------------------------------------------------------------
// Levels

void PAGE_CACHE::emptyLevels(std::int32_t from_top, std::int32_t down_to) {
    ENGINE_ROUTINE;
    for (std::int32_t i = std::min(from_top, level_count_ - 1); i >= down_to && i >= 0; --i) {
        levels_[i]->deleteAll(TRUE);
        if (statusFailed()) return;
    }
}

void PAGE_CACHE::exchangeLevels(std::int32_t a, std::int32_t b) noexcept { std::swap(levels_[a], levels_[b]); }

// On a page both lists have, the version in into wins: from first drops its duplicates, and then
// the rest moves over. Callers therefore fold from newer to older levels. from ends up empty.
void PAGE_CACHE::foldInto(PAGE_LIST_MGR* into, PAGE_LIST_MGR* from) {
    ENGINE_ROUTINE;
    from->removePagesOf(into);
    if (statusFailed()) return;
    into->moveAllFrom(from);
}

// Closes the current step and starts the next one. *full TRUE means that all undo levels are in
// use and nothing was changed; dropOldestLevel makes room for another try.
void PAGE_CACHE::softCommit(Boolean* full) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::softCommit");
    ENGINE_ROUTINE;
    // With 7 levels the highest is 6, so at top_ 6 there is no list left for another step.
    if (level_count_ == top_ + 1) {
        *full = TRUE;
        return;
    }
    if (top_ > level_count_ - 1) {
        reportError(PAGE_CACHE_INVALID_LEVEL, MSG_INVALID_LEVEL, LOC_SOFT_COMMIT);
        return;
    }
    if (current_ > FROZEN) {
        top_ += 1;
        PAGE_LIST_MGR* emptied = levels_[top_];
        emptied->deleteAll(TRUE);
        if (statusFailed()) return;
        // The lists move up one place by pointer and no page is copied. With top_ going from 4 to
        // 5, the list at 4 moves to 5 and the emptied one from 5 becomes level 4, ready for the
        // new step's before-images.
        for (std::int32_t i = top_; i > NEWEST_UNDO; --i) levels_[i] = levels_[i - 1];
        levels_[NEWEST_UNDO] = emptied;
        // Without this the next edit of a page changed in the last step would take it as already
        // saved, and the new step would get no before-image.
        levels_[WORKING]->clearMarks();
        if (statusFailed()) return;
        ++latest_step_;
    } else {
        openWorkingLevel();
        if (statusFailed()) return;
    }
    *full = FALSE;
}

void PAGE_CACHE::dropOldestLevel() {
    ENGINE_ROUTINE;
    if (level_count_ <= NEWEST_UNDO) return;
    levels_[top_]->deleteAll(TRUE);
    if (statusFailed()) return;
    top_ -= 1;
}

// Makes the state now shown the working level, after which the undone steps cannot be redone.
// Steps older than current_ stay available for undo. With current_ 0 everything from level 1 up to
// top_ is dropped.
void PAGE_CACHE::collapse() {
    ENGINE_ROUTINE;
    if (current_ == 0) {
        emptyLevels(top_, 1);
        if (statusFailed()) return;
        top_ = 0;
        return;
    }
    if (current_ <= WORKING) return;
    const std::int32_t k = current_;
    // Here the undo level wins over the one below it, the reverse of commit. Going down from k,
    // the oldest before-image of a page replaces the newer ones and at last the working version:
    // with k 5, a page in both 5 and 4 ends up with the version from 5.
    for (std::int32_t i = k; i >= NEWEST_UNDO; --i) {
        levels_[i - 1]->removePagesOf(levels_[i]);
        if (statusFailed()) return;
        levels_[i - 1]->moveAllFrom(levels_[i]);
        if (statusFailed()) return;
    }
    // Pages that entered the working level in the undone steps show their
    // version from below it.
    levels_[WORKING]->deleteEnteredSince(stepOfLevel(k));
    if (statusFailed()) return;
    // Levels k + 1 .. top move down to 4 onward; the emptied ones follow.
    const std::int32_t kept = top_ - k;
    PAGE_LIST_MGR* emptied[64];
    PAGE_LIST_MGR** scratch = emptied;
    const std::int32_t n_emptied = k - NEWEST_UNDO + 1;
    PAGE_LIST_MGR** heap = nullptr;
    if (n_emptied > 64) {
        heap = new (std::nothrow) PAGE_LIST_MGR*[static_cast<std::size_t>(n_emptied)];
        if (!heap) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PAGE_CACHE::collapse( )");
            return;
        }
        scratch = heap;
    }
    // The emptied lists are set aside, the kept ones slide down, and the emptied ones go in
    // behind, so each list stays in exactly one slot. With k 5 and top_ 7, the lists of 6 and 7
    // become levels 4 and 5, those of 4 and 5 become levels 6 and 7, and top_ is 5.
    for (std::int32_t i = 0; i < n_emptied; ++i) scratch[i] = levels_[NEWEST_UNDO + i];
    for (std::int32_t i = 0; i < kept; ++i) levels_[NEWEST_UNDO + i] = levels_[k + 1 + i];
    for (std::int32_t i = 0; i < n_emptied; ++i) levels_[NEWEST_UNDO + kept + i] = scratch[i];
    delete[] heap;
    // The undone steps give their numbers back; the next step to open takes the number of the
    // oldest one undone.
    latest_step_ = stepOfLevel(k) - 1;
    current_ = WORKING;
    top_ = WORKING + kept;
}

// Gathers all changes in the working level and returns its list for writing, if pages is given.
// Undo steps are lost. Level 0 still has the old pages until settleCommitted is called, so that
// call has to follow the writing.
void PAGE_CACHE::commit(PAGES** pages) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::commit");
    ENGINE_ROUTINE;
    collapse();
    if (statusFailed()) return;
    if (current_ > 0) {
        emptyLevels(top_, NEWEST_UNDO);
        if (statusFailed()) return;
        current_ = top_ = WORKING;
        // The order is newest to oldest: marked, then layers from the current one down, then
        // frozen. As the working level keeps its own version in each fold, the newest version of a
        // page remains.
        foldInto(levels_[WORKING], levels_[MARKED]);
        if (statusFailed()) return;
        for (std::int32_t layer = std::min(current_layer_, layer_count_ - 1); layer >= 0; --layer) {
            foldInto(levels_[WORKING], layers_[layer]);
            if (statusFailed()) return;
        }
        foldInto(levels_[WORKING], levels_[FROZEN]);
        if (statusFailed()) return;
        current_ = top_ = WORKING;
    } else {
        current_ = top_ = 0;
    }
    if (pages) *pages = levels_[WORKING]->viewPages();
}

// Second half of a commit: moves the committed pages into level 0, where later look-ups start.
// With a stamp above 0, level 0 is also given that stamp. current_ must still be as commit left
// it, for it names the list to take over.
void PAGE_CACHE::settleCommitted(std::int32_t stamp) {
    ENGINE_ROUTINE;
    if (current_ != UNCHANGED) {
        // Pages the commit wrote need not come back from the scratch file.
        levels_[UNCHANGED]->replaceAllFrom(levels_[current_], stamp > 0 && container_ ? TRUE : FALSE);
        if (statusFailed()) return;
    }
    if (stamp > 0) {
        levels_[UNCHANGED]->setCommitStamp(stamp);
        if (statusFailed()) return;
    }
    current_ = top_ = 0;
}

// Drops the frozen level and all above it up to top_; level 0 and the layers stay. shallowRollback
// also spares the frozen level, and refreshCache empties level 0 too.
void PAGE_CACHE::rollback() {
    ENGINE_THREAD_ONLY("PAGE_CACHE::rollback");
    ENGINE_ROUTINE;
    emptyLevels(top_, FROZEN);
    if (statusFailed()) return;
    current_ = top_ = 0;
}

void PAGE_CACHE::shallowRollback() {
    ENGINE_ROUTINE;
    if (current_ <= 0) return;
    emptyLevels(top_, MARKED);
    if (statusFailed()) return;
    current_ = top_ = FROZEN;
}

void PAGE_CACHE::refreshCache() {
    ENGINE_ROUTINE;
    emptyLevels(top_, 0);
    if (statusFailed()) return;
    current_ = top_ = 0;
}

void PAGE_CACHE::cleanup(std::int32_t priority) {
    ENGINE_THREAD_ONLY("PAGE_CACHE::cleanup");
    ENGINE_ROUTINE;
    // Level 0 is treated apart because its pages may come from the file. With no container and
    // keep_unchanged_ set they are evicted like the others; otherwise they are flushed, except in
    // soft mode, which leaves them alone.
    if (keep_unchanged_ && !container_) {
        levels_[UNCHANGED]->evict(priority);
        if (statusFailed()) return;
    } else if (!soft_mode_) {
        flushUnmodPages(priority, nullptr);
        if (statusFailed()) return;
    }
    for (std::int32_t i = 1; i < level_count_; ++i) {
        levels_[i]->evict(priority);
        if (statusFailed()) return;
    }
    for (std::int32_t i = 0; i < layer_count_; ++i) {
        layers_[i]->evict(priority);
        if (statusFailed()) return;
    }
    built_->evict(priority);
}

void PAGE_CACHE::flushUnmodPages(std::int32_t /*priority*/, PAGE_LIST_MGR* level) {
    ENGINE_ROUTINE;
    PAGE_LIST_MGR* target = level ? level : levels_[UNCHANGED];
    // With no container there is nowhere to write to and the pages are simply deleted. With one,
    // the modified pages are written.
    if (!container_) {
        target->deleteAll(FALSE);
        return;
    }
    if (target->isEmpty()) return;
    container_->writeModifiedPages(target->viewPages());
}

void PAGE_CACHE::undo(Boolean* done) {
    if (current_ > FROZEN) {
        // One level up shows one step less; past the top only level 0 is left. With top_ 5
        // repeated calls take current_ from 3 to 4, 5 and 0, and the next call gives FALSE.
        current_ = current_ == top_ ? 0 : current_ + 1;
        *done = TRUE;
    } else {
        *done = FALSE;
    }
}

void PAGE_CACHE::redo(Boolean* done) {
    if (current_ > WORKING) {
        current_ -= 1;
        *done = TRUE;
    } else if (current_ == 0 && top_ != 0) {
        current_ = WORKING;
        *done = TRUE;
    } else {
        *done = FALSE;
    }
}

void PAGE_CACHE::undoAll(Boolean* done) {
    ENGINE_ROUTINE;
    if (current_ == 0) {
        *done = FALSE;
        return;
    }
    if (current_ > WORKING) {
        // A part of the steps may already be undone. Collapsing first makes the working level
        // equal to what is shown now, so that redoAll, which goes back to that level, restores
        // just this state.
        collapse();
        if (statusFailed()) return;
    }
    current_ = 0;
    edited_ = TRUE;
    undone_all_ = TRUE;
    *done = TRUE;
}

void PAGE_CACHE::redoAll(Boolean* done) {
    if (current_ > WORKING || (current_ == 0 && top_ != 0)) {
        current_ = WORKING;
        undone_all_ = FALSE;
        *done = TRUE;
    } else {
        *done = FALSE;
    }
}

// After the working level took in the rest of level k: the two change
// places, k's marks are cleared and the undo levels emptied.
void PAGE_CACHE::settleWorkingAs(std::int32_t k) {
    ENGINE_ROUTINE;
    exchangeLevels(k, WORKING);
    levels_[k]->clearMarks();
    if (statusFailed()) return;
    emptyLevels(top_, WORKING);
    if (statusFailed()) return;
    top_ = WORKING;
}

// Makes the working changes the marked level. Marked pages are folded in first, with the working
// version winning, so the list that takes the marked slot is complete. Does nothing more when no
// working level is open after the collapse.
void PAGE_CACHE::mark() {
    ENGINE_ROUTINE;
    collapse();
    if (statusFailed()) return;
    if (current_ != WORKING) return;
    if (!levels_[MARKED]->isEmpty()) {
        foldInto(levels_[WORKING], levels_[MARKED]);
        if (statusFailed()) return;
    }
    settleWorkingAs(MARKED);
}

// Sets the working pages aside as the built list, for viewBuiltPage, and goes back to the frozen
// state.
void PAGE_CACHE::build() {
    ENGINE_ROUTINE;
    if (current_ <= MARKED) return;
    for (std::int32_t i = current_; i >= NEWEST_UNDO; --i) {
        foldInto(levels_[WORKING], levels_[i]);
        if (statusFailed()) return;
    }
    // The previous built list lands in the working slot, and shallowRollback empties it together
    // with the marked and undo levels. current_ has to be above 0 for that call to do anything.
    std::swap(levels_[WORKING], built_);
    current_ = WORKING;
    shallowRollback();
}

void PAGE_CACHE::unBuild() {
    ENGINE_ROUTINE;
    built_->deleteAll(TRUE);
}

void PAGE_CACHE::freeze() {
    ENGINE_ROUTINE;
    collapse();
    if (statusFailed()) return;
    if (current_ != WORKING) return;
    foldInto(levels_[WORKING], levels_[FROZEN]);
    if (statusFailed()) return;
    settleWorkingAs(FROZEN);
}

void PAGE_CACHE::defrozen() {
    ENGINE_ROUTINE;
    levels_[FROZEN]->deleteAll(TRUE);
}

Boolean PAGE_CACHE::hasFrozenPages() const noexcept {
    // After undoAll the frozen pages are still in their list, for redoAll, but count as undone.
    return levels_ && !levels_[FROZEN]->isEmpty() && !undone_all_ ? TRUE : FALSE;
}

void PAGE_CACHE::updateFrozenLevelFrom(PAGE_CACHE* src) {
    ENGINE_ROUTINE;
    if (!src) return;
    if (undone_all_) {
        levels_[FROZEN]->deleteAll(TRUE);
        if (statusFailed()) return;
    }
    // Committing src gathers its changes in its working level, where the merge below takes them
    // from. This ends the undo steps of src.
    src->commit(nullptr);
    if (statusFailed()) return;
    levels_[FROZEN]->mergeFrom(src->levels_[WORKING]);
    if (statusFailed()) return;
    levels_[FROZEN]->clearMarks();
    if (statusFailed()) return;
    // From level 0 the merged pages would not be seen, so the look-up start moves up to the frozen
    // level. A higher current_ already passes through it.
    if (current_ <= 0) {
        current_ = top_ = FROZEN;
        undone_all_ = FALSE;
    }
}

void PAGE_CACHE::moveUnmodToFrozen() {
    ENGINE_ROUTINE;
    // Frozen versions are the newer ones, so duplicates leave level 0 before the rest moves up.
    levels_[UNCHANGED]->removePagesOf(levels_[FROZEN]);
    if (statusFailed()) return;
    levels_[FROZEN]->moveAllFrom(levels_[UNCHANGED]);
}

// ---------------------------------------------------------------------------
// Layer levels

void PAGE_CACHE::adjustLayerLevels(std::int32_t no_levels) {
    ENGINE_ROUTINE;
    if (no_levels == layer_count_ || no_levels < 0) return;
    if (no_levels == 0) {
        for (std::int32_t i = 0; i < layer_count_; ++i) delete layers_[i];
        delete[] layers_;
        layers_ = nullptr;
        layer_count_ = 0;
        current_layer_ = -1;
        return;
    }
    auto* fresh = new (std::nothrow) PAGE_LIST_MGR*[static_cast<std::size_t>(no_levels)]();
    if (!fresh) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADJUST_LAYERS);
        return;
    }
    // Layers in both the old and the new count keep their lists. Going from 2 to 4, slots 0 and 1
    // are carried over and 2 and 3 are new; going from 4 to 2, slots 2 and 3 are deleted and a
    // current_layer_ of 3 becomes 1. New lists are made before the old array is touched, so a
    // failure leaves the layers as they were.
    const std::int32_t carried = std::min(layer_count_, no_levels);
    for (std::int32_t i = carried; i < no_levels; ++i) {
        fresh[i] = newLevelManager(LOC_ADJUST_LAYERS);
        if (!fresh[i]) {
            for (std::int32_t j = carried; j < i; ++j) delete fresh[j];
            delete[] fresh;
            return;
        }
    }
    for (std::int32_t i = 0; i < carried; ++i) fresh[i] = layers_[i];
    for (std::int32_t i = carried; i < layer_count_; ++i) delete layers_[i];
    delete[] layers_;
    layers_ = fresh;
    layer_count_ = no_levels;
    if (current_layer_ >= no_levels) current_layer_ = no_levels - 1;
}

// Searches the current layer and those under it, then level 0; the frozen, marked and working
// levels are left out. *is_new is TRUE when the page had to be made.
void PAGE_CACHE::viewLayerPage(std::int32_t page_number, PAGE** page, Boolean* is_new) {
    ENGINE_ROUTINE;
    for (std::int32_t layer = std::min(current_layer_, layer_count_ - 1); layer >= 0; --layer) {
        PAGE* hit = nullptr;
        Boolean found = FALSE;
        layers_[layer]->findPage(page_number, &hit, &found);
        if (statusFailed()) return;
        if (found) {
            handOut(hit, page);
            *is_new = FALSE;
            return;
        }
    }
    PAGE* hit = nullptr;
    Boolean found = FALSE;
    levels_[UNCHANGED]->findPage(page_number, &hit, &found);
    if (statusFailed()) return;
    handOutOrNew(hit, found, levels_[UNCHANGED], page_number, page, zeroesViewedPages());
    if (statusFailed()) return;
    *is_new = found ? FALSE : TRUE;
}

// Gives a page of the current layer that may be changed, copying up the nearest version from a
// lower layer or from level 0. Pair it with checkinLayerPage, which releases the page and drops a
// copy that was not changed.
void PAGE_CACHE::checkoutLayerPage(std::int32_t page_number, PAGE** page, Boolean* is_new) {
    ENGINE_ROUTINE;
    if (current_layer_ < 0 || current_layer_ >= layer_count_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION,
                    "PAGE_CACHE::checkoutLayerPage( long, PAGE**, Boolean* )");
        return;
    }
    PAGE_LIST_MGR* current = layers_[current_layer_];
    PAGE* hit = nullptr;
    Boolean found = FALSE;
    std::int32_t found_layer = -1;
    for (std::int32_t layer = current_layer_; layer >= 0 && !found; --layer) {
        layers_[layer]->findPage(page_number, &hit, &found);
        if (statusFailed()) return;
        if (found) found_layer = layer;
    }
    if (!found) {
        levels_[UNCHANGED]->findPage(page_number, &hit, &found);
        if (statusFailed()) return;
    }
    // found_layer stays -1 for a page from level 0, and so never equals the current layer, which
    // is 0 or more here.
    if (found && found_layer == current_layer_) {
        handOut(hit, page);
        *is_new = FALSE;
        return;
    }
    PAGE* made = nullptr;
    newPageIn(current, page_number, &made);
    if (statusFailed()) return;
    if (found) made->copyContentFrom(hit);
    made->setPageModified(TRUE);
    made->setDirty(TRUE);
    handOut(made, page);
    *is_new = found ? FALSE : TRUE;
}

void PAGE_CACHE::checkinLayerPage(PAGE* page) {
    ENGINE_ROUTINE;
    if (!page) return;
    PAGE* lower = nullptr;
    Boolean found = FALSE;
    // Starts one below the current layer, at 1 when current_layer_ is 2, and stops at the nearest
    // version. That is the one which shows through if the copy is removed, so no other is
    // compared.
    for (std::int32_t layer = std::min(current_layer_, layer_count_) - 1; layer >= 0 && !found; --layer) {
        layers_[layer]->findPage(page->viewPageNumber(), &lower, &found);
        if (statusFailed()) return;
    }
    const bool same = found && page->viewBuffer() && lower->viewBuffer() &&
                      std::memcmp(page->viewBuffer(), lower->viewBuffer(),
                                  static_cast<std::size_t>(page_size_)) == 0;
    if (same && current_layer_ >= 0 && current_layer_ < layer_count_) {
        // The copy adds nothing to the layer below: it goes.
        layers_[current_layer_]->unlinkPage(page);
        if (statusFailed()) return;
        PAGE::releaseReference(page);
        PAGE::discard(page);
        return;
    }
    PAGE::releaseReference(page);
}

// The emptied list of the current layer and the current level change places: the layer gets the
// level's pages and the level is left empty.
void PAGE_CACHE::updateCurrentLayer() {
    ENGINE_ROUTINE;
    if (current_layer_ < 0 || current_layer_ >= layer_count_) return;
    layers_[current_layer_]->deleteAll(TRUE);
    if (statusFailed()) return;
    std::swap(layers_[current_layer_], levels_[current_]);
}

// While layer n is current, the working level stands for layer n + 1, whose own slot holds nothing
// needed. Switching puts the working list into that slot and takes the list of layer level + 1 as
// the new working level. Both slots must exist, or the call is refused.
void PAGE_CACHE::switchToLayer(std::int32_t level, Boolean* is_layer_updated) {
    ENGINE_ROUTINE;
    *is_layer_updated = FALSE;
    if (current_layer_ + 1 < 0 || current_layer_ + 1 >= layer_count_ || level + 1 < 0 ||
        level + 1 >= layer_count_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION,
                    "PAGE_CACHE::switchToLayer( int, Boolean* )");
        return;
    }
    collapse();
    if (statusFailed()) return;
    emptyLevels(top_, current_ + 1);
    if (statusFailed()) return;
    layers_[current_layer_ + 1]->deleteAll(TRUE);
    if (statusFailed()) return;
    // Layers above the one being edited were built on its earlier content, so after an edit they
    // are emptied, and the caller is told through is_layer_updated.
    if (edited_) {
        for (std::int32_t layer = current_layer_ + 2; layer < layer_count_; ++layer) {
            layers_[layer]->deleteAll(TRUE);
            if (statusFailed()) return;
        }
        *is_layer_updated = TRUE;
        edited_ = FALSE;
    }
    // The order matters when level equals current_layer_: the working list is stored in the slot
    // and read back from the same slot, and the emptied list then returns there. Going from 0 to
    // 1, the working list goes to slot 1, slot 2's list becomes the working level and the emptied
    // one fills slot 2.
    PAGE_LIST_MGR* emptied = layers_[current_layer_ + 1];
    layers_[current_layer_ + 1] = levels_[WORKING];
    levels_[WORKING] = layers_[level + 1];
    layers_[level + 1] = emptied;
    current_ = top_ = WORKING;
    current_layer_ = level;
}

// Empties the current layer and, with all_above, each layer over it. The lists stay in their slots
// and current_layer_ does not move.
void PAGE_CACHE::flushCurrLayer(Boolean all_above) {
    ENGINE_ROUTINE;
    if (current_layer_ < 0 || current_layer_ >= layer_count_) return;
    layers_[current_layer_]->deleteAll(TRUE);
    if (statusFailed()) return;
    if (!all_above) return;
    for (std::int32_t layer = current_layer_ + 1; layer < layer_count_; ++layer) {
        layers_[layer]->deleteAll(TRUE);
        if (statusFailed()) return;
    }
}
