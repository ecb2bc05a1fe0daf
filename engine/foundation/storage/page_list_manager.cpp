#include "engine/foundation/storage/page_list_manager.h"

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page_cache.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char* LOC_CONSTRUCTOR = "PAGE_LIST_MGR::PAGE_LIST_MGR( vfsPath *, PAGE_POOL *, Boolean )";
constexpr const char* LOC_DELETE_ALL = "PAGE_LIST_MGR::deleteAll( Boolean )";
constexpr const char* MSG_REFERENCED_REMOVED = "A page being referenced is removed";

ImplConstr pagesConstr() {
    return ImplConstr{nullptr, -1, PAGES::CLASS_ID, PAGES::BODY_SIZE, PAGES::LINK_SIZE, -1, -1};
}

}  // namespace

PAGE_LIST_MGR::PAGE_LIST_MGR(vfsPath* path, PAGE_POOL* pool, Boolean delete_file)
    : OS_FILE(path), pool_(pool), delete_file_(delete_file) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // Raw page images: never read as a compressed envelope.
    setCompressionMode(0);
    pages_ = new (std::nothrow) PAGES(this, pagesConstr());
    if (!pages_ || statusFailed()) {
        if (statusFailed()) clearError();
        delete pages_;
        pages_ = nullptr;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    // A scratch name is claimed by creating its (empty) file; the file is
    // ours to delete.
    if (path && isExisting(path)) created_ = TRUE;
}

PAGE_LIST_MGR::~PAGE_LIST_MGR() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (pages_) {
        PAGE* page = nullptr;
        Boolean found = FALSE;
        pages_->viewFirst(&page, &found);
        while (!statusFailed() && found) {
            pages_->remove();
            if (statusFailed()) break;
            PAGE::discard(page);
            pages_->viewNext(&page, &found);
        }
        if (statusFailed()) clearError();
        delete pages_;
        pages_ = nullptr;
    }
    if (open_) {
        close();
        open_ = writable_ = FALSE;
    }
    if (statusFailed()) clearError();
    if (delete_file_ && viewPath() && created_) remove();
}

void PAGE_LIST_MGR::dropCurrent(PAGE* page) {
    ENGINE_ROUTINE;
    pages_->remove();
    if (statusFailed()) return;
    PAGE::discard(page);
}

void PAGE_LIST_MGR::findPage(std::int32_t page_number, PAGE** page, Boolean* found) {
    ENGINE_ROUTINE;
    PAGE* hit = nullptr;
    Boolean is_found = FALSE;
    pages_->lookUp(page_number, &hit, &is_found);
    if (statusFailed()) return;
    if (is_found && !hit->viewBuffer()) {
        if (hit->isBlank()) {
            // Content none, or only in the owner's file: a zeroed buffer, as
            // a blank page has.
            pool_->allocate(hit);
        } else {
            loadPage(hit);
        }
        if (statusFailed()) return;
    }
    if (is_found) {
        pool_->touch(hit);
        *page = hit;
    }
    *found = is_found;
}

void PAGE_LIST_MGR::loadPage(PAGE* page) {
    ENGINE_ROUTINE;
    pool_->allocate(page, FALSE);  // every byte is read
    if (statusFailed()) return;
    if (!open_) {
        acquireForReading();
        if (statusFailed()) {
            openLevel();
            pool_->freeBuffer(page);
            return;
        }
        open_ = TRUE;
    }
    read(page->viewScratchOffset(), page->viewPageSize(), page->viewBuffer());
    if (statusFailed()) {
        // Zeros are not the page's content: it stays evicted.
        openLevel();
        pool_->freeBuffer(page);
        return;
    }
}

void PAGE_LIST_MGR::addPage(PAGE* page) {
    ENGINE_ROUTINE;
    page->setDirty(TRUE);
    pages_->addInOrder(page);
    if (statusFailed()) return;
    page->setScratchOffset(-1);
}

void PAGE_LIST_MGR::evict(std::int32_t priority) {
    ENGINE_ROUTINE;
    pages_->pushCursor();
    if (statusFailed()) return;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    pages_->viewFirst(&page, &found);
    while (!statusFailed() && found) {
        if (page->viewReferenceCount() == 0 && page->viewBuffer() && page->viewEvictionPriority() <= priority &&
            !page->isBlank()) {
            releaseToScratch(page);
            if (statusFailed()) break;
        }
        pages_->viewNext(&page, &found);
    }
    const bool failed = statusFailed();
    if (failed) openLevel();
    if (open_) {
        close();
        open_ = writable_ = FALSE;
    }
    pages_->popCursor();
    if (failed) return;
}

bool PAGE_LIST_MGR::haveScratchPath() {
    ENGINE_ROUTINE;
    if (viewPath()) return true;
    ENGINE_HOST* host = claims_name_ ? engineHost() : nullptr;
    if (!host) return false;
    VL_PATH* name = nullptr;
    host->genScratchPathName(&name);
    if (statusFailed() || !name) return false;
    changePath(name, FALSE);
    if (statusFailed()) return false;
    // The host claimed the name by creating its (empty) file: ours to delete.
    created_ = isExisting(name) ? TRUE : FALSE;
    return true;
}

void PAGE_LIST_MGR::writeToScratch(PAGE* page) {
    ENGINE_ROUTINE;
    haveScratchPath();
    if (statusFailed()) return;
    if (!created_) {
        create();
        if (statusFailed()) return;
        created_ = open_ = writable_ = TRUE;
    } else if (!open_ || !writable_) {
        if (open_) {
            close();  // open for reading only
            open_ = FALSE;
            if (statusFailed()) return;
        }
        acquireForUpdate();
        if (statusFailed()) return;
        open_ = writable_ = TRUE;
    }
    const std::int64_t offset = page->viewScratchOffset() >= 0 ? page->viewScratchOffset() : next_free_offset_;
    write(offset, page->viewPageSize(), page->viewBuffer());
    if (statusFailed()) return;
    page->setDirty(FALSE);
}

void PAGE_LIST_MGR::releaseToScratch(PAGE* page) {
    ENGINE_ROUTINE;
    // A page whose bytes have no place in the file yet is written whatever
    // its dirty flag says.
    if (page->isDirty() || page->viewScratchOffset() == -1) {
        writeToScratch(page);
        if (statusFailed()) return;
    }
    pool_->freeBuffer(page);
    if (page->viewScratchOffset() == -1) {
        page->setScratchOffset(next_free_offset_);
        next_free_offset_ += page->viewPageSize();
    }
}

bool PAGE_LIST_MGR::evictPage(PAGE* page, bool* dropped) {
    ENGINE_ROUTINE;
    *dropped = false;
    if (page->viewReferenceCount() > 0 || !page->viewBuffer() || !page->hasPoolBuffer() ||
        page->viewHolder() != pages_) {
        return false;
    }
    if (page->isBlank()) {
        // Nothing to keep: findPage gives it a zeroed buffer again.
        pool_->freeBuffer(page);
        *dropped = true;
        return true;
    }
    if (dropIfUnchanged(page)) {
        *dropped = true;
        return true;
    }
    if (!haveScratchPath()) return false;
    releaseToScratch(page);
    return !statusFailed();
}

bool PAGE_LIST_MGR::holdsUnchangedBytes(const PAGE* page) const noexcept {
    return page->viewReferenceCount() == 0 && page->viewBuffer() && page->hasPoolBuffer() &&
           page->viewHolder() == pages_ && !page->isBlank() && !page->isPageModified() && cache_ &&
           cache_->readsUnchangedFromFile(this);
}

bool PAGE_LIST_MGR::dropIfUnchanged(PAGE* page) {
    if (page->viewReferenceCount() > 0 || !page->viewBuffer() || !page->hasPoolBuffer() ||
        page->viewHolder() != pages_ || page->isBlank() || !cache_ || !cache_->holdsFileBytes(this, page)) {
        return false;
    }
    // Its bytes are the container's: read again when next wanted.
    pool_->freeBuffer(page);
    page->forgetContent();
    return true;
}

bool PAGE_LIST_MGR::removeIfUnchanged(PAGE* page) {
    // Its bytes in memory are the container's, or it dropped them already.
    const bool dropped_already = page->viewReferenceCount() == 0 && !page->viewBuffer() && page->isBlank() &&
                                 !page->isPageModified() && page->viewHolder() == pages_ && cache_ &&
                                 cache_->readsUnchangedFromFile(this);
    if ((!dropped_already && !holdsUnchangedBytes(page)) || statusFailed()) return false;
    ENGINE_ROUTINE;
    // The cursor straight onto its node through the index (no walk).
    if (!pages_->seek(page)) {
        clearError();
        return false;
    }
    dropCurrent(page);
    if (statusFailed()) {
        clearError();  // not taken off: it stays, bytes and all
        return false;
    }
    return true;
}

void PAGE_LIST_MGR::takeBytesOf(PAGE* page, PAGE_LIST_MGR* other, Boolean in_file) {
    if (!page->viewBuffer() && !page->isBlank()) {
        if (in_file && !page->isPageModified()) {
            page->forgetContent();  // the container holds its bytes
        } else {
            other->loadPage(page);
            if (statusFailed()) return;
        }
    }
    page->setDirty(TRUE);
}

void PAGE_LIST_MGR::moveAllFrom(PAGE_LIST_MGR* other, Boolean in_file) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    PAGES* from = other->pages_;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    // Both lists ascend: one walk over each, unless this level finds places
    // through its index (addInOrder walks by itself should the index go).
    const bool by_index = pages_->isIndexed();
    PAGE* here = nullptr;
    Boolean here_found = FALSE;
    if (!by_index) pages_->viewFirst(&here, &here_found);
    if (statusFailed()) return;
    from->viewFirst(&page, &found);
    if (statusFailed()) return;
    while (found) {
        takeBytesOf(page, other, in_file);
        if (statusFailed()) return;
        if (by_index) {
            // Its place through the index: a commit that moves a few pages
            // into a level of many walks none of the level's pages.
            pages_->addInOrder(page);
        } else {
            while (here_found && here->viewPageNumber() < page->viewPageNumber()) {
                pages_->viewNext(&here, &here_found);
                if (statusFailed()) return;
            }
            if (here_found) {
                pages_->insertBefore(page);
            } else {
                pages_->append(page);
            }
        }
        if (statusFailed()) return;
        page->setScratchOffset(-1);
        from->remove();
        if (statusFailed()) return;
        pool_->balance();
        from->viewNext(&page, &found);
        if (statusFailed()) return;
    }
    other->resetFile();
}

void PAGE_LIST_MGR::replaceAllFrom(PAGE_LIST_MGR* other, Boolean in_file) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    if (isEmpty() || !pages_->isIndexed()) {
        removePagesOf(other);
        if (statusFailed()) return;
        moveAllFrom(other, in_file);
        return;
    }
    // Each page of other finds the page it replaces through the index and
    // takes its node (no unlinking, no search for a place); a page that
    // replaces none goes to its place as moveAllFrom puts it.
    PAGES* from = other->pages_;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    from->viewFirst(&page, &found);
    if (statusFailed()) return;
    while (found) {
        takeBytesOf(page, other, in_file);
        if (statusFailed()) return;
        PAGE* old_page = nullptr;
        Boolean had = FALSE;
        pages_->lookUp(page->viewPageNumber(), &old_page, &had);
        if (statusFailed()) return;
        Boolean replaced = FALSE;
        if (had && old_page != page) {
            pages_->replace(old_page, page, &replaced);
            if (statusFailed()) return;
        }
        if (replaced) {
            PAGE::discard(old_page);
        } else {
            pages_->addInOrder(page);
            if (statusFailed()) return;
        }
        page->setScratchOffset(-1);
        from->remove();
        if (statusFailed()) return;
        pool_->balance();
        from->viewNext(&page, &found);
        if (statusFailed()) return;
    }
    other->resetFile();
}

void PAGE_LIST_MGR::removePage(std::int32_t page_number) {
    ENGINE_ROUTINE;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    pages_->lookUp(page_number, &page, &found);
    if (statusFailed()) return;
    if (found && !pages_->seek(page)) {
        if (statusFailed()) return;
        pages_->findPage(page_number, &page, &found);  // the walk stops at the first larger number
        if (statusFailed()) return;
    }
    if (found && page->viewPageNumber() == page_number) {
        dropCurrent(page);
        if (statusFailed()) return;
        if (isEmpty()) resetFile();
    }
}

void PAGE_LIST_MGR::unlinkPage(PAGE* page) {
    ENGINE_ROUTINE;
    Boolean found = pages_->seek(page) ? TRUE : FALSE;
    if (statusFailed()) return;
    if (!found) pages_->find(page, &found);
    if (statusFailed() || !found) return;
    pages_->remove();
    if (statusFailed()) return;
    if (isEmpty()) resetFile();
}

// Walks other's pages beside this level's, both in ascending number:
// visit(page, &here, &here_found) sees each page of other in turn, with here
// on this level's pages, until it returns false or a failure is pending.
// Other's cursor is kept.
template <class Visit>
void PAGE_LIST_MGR::walkBeside(PAGE_LIST_MGR* other, Visit visit) {
    ENGINE_ROUTINE;
    PAGES* from = other->pages_;
    from->pushCursor();
    if (statusFailed()) return;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    PAGE* here = nullptr;
    Boolean here_found = FALSE;
    pages_->viewFirst(&here, &here_found);
    if (!statusFailed()) from->viewFirst(&page, &found);
    while (!statusFailed() && found) {
        if (!visit(page, &here, &here_found) || statusFailed()) break;
        from->viewNext(&page, &found);
    }
    const bool failed = statusFailed();
    if (failed) openLevel();
    from->popCursor();
}

// Moves here on to this level's first page numbered number or above.
void PAGE_LIST_MGR::seekNumber(std::int32_t number, PAGE** here, Boolean* here_found) {
    ENGINE_ROUTINE;
    while (*here_found && (*here)->viewPageNumber() < number) {
        pages_->viewNext(here, here_found);
        if (statusFailed()) return;
    }
}

void PAGE_LIST_MGR::removePagesOf(PAGE_LIST_MGR* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    if (isEmpty()) {
        // Nothing to take off (a commit into a level still empty need not
        // walk all it brings).
        resetFile();
        return;
    }
    // Both lists ascend: for each number of other, the first page of this
    // level with that number goes. A level with an index finds each through
    // it instead of walking its own pages beside other's.
    if (pages_->isIndexed()) {
        walkBeside(other, [&](PAGE* page, PAGE**, Boolean*) {
            removePage(page->viewPageNumber());
            return !statusFailed();
        });
        if (statusFailed()) return;
        if (isEmpty()) resetFile();
        return;
    }
    walkBeside(other, [&](PAGE* page, PAGE** here, Boolean* here_found) {
        if (!*here_found) return false;
        const std::int32_t number = page->viewPageNumber();
        seekNumber(number, here, here_found);
        if (statusFailed()) return false;
        if (*here_found && (*here)->viewPageNumber() == number) {
            dropCurrent(*here);
            if (statusFailed()) return false;
            pages_->viewNext(here, here_found);
        }
        return true;
    });
    if (statusFailed()) return;
    if (isEmpty()) resetFile();
}

void PAGE_LIST_MGR::resetFile() {
    ENGINE_ROUTINE;
    next_free_offset_ = 0;
    if (delete_file_ && created_) {
        if (open_) {
            close();
            if (statusFailed()) clearError();  // the file goes all the same
        }
        writable_ = FALSE;
        OS_FILE::remove();
        created_ = FALSE;
        open_ = FALSE;
    }
}

// Hands each page of the level in turn to act, until a failure is pending.
template <class Act>
void PAGE_LIST_MGR::forEachPage(Act act) {
    ENGINE_ROUTINE;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    pages_->viewFirst(&page, &found);
    while (!statusFailed() && found) {
        act(page);
        if (statusFailed()) return;
        pages_->viewNext(&page, &found);
    }
}

void PAGE_LIST_MGR::setCommitStamp(std::int32_t stamp) {
    ENGINE_ROUTINE;
    forEachPage([&](PAGE* page) { page->setCommitStamp(stamp); });
}

void PAGE_LIST_MGR::deleteAll(Boolean force) {
    ENGINE_ROUTINE;
    if (force) {
        dropEveryPage();
        if (statusFailed()) return;
        resetFile();
        return;
    }
    forEachPage([&](PAGE* page) {
        if (page->viewReferenceCount() == 0 || force) {
            if (page->viewReferenceCount() > 0) printWarning(LOC_DELETE_ALL, MSG_REFERENCED_REMOVED);
            dropCurrent(page);
        }
    });
    if (statusFailed()) return;
    resetFile();
}

void PAGE_LIST_MGR::clearMarks() {
    ENGINE_ROUTINE;
    forEachPage([](PAGE* page) { page->setEditMark(FALSE); });
}

void PAGE_LIST_MGR::deleteMarked() {
    ENGINE_ROUTINE;
    forEachPage([&](PAGE* page) {
        if (page->hasEditMark()) dropCurrent(page);
    });
}

void PAGE_LIST_MGR::deleteEnteredSince(std::int64_t step) {
    ENGINE_ROUTINE;
    forEachPage([&](PAGE* page) {
        if (page->viewEntryStep() > 0 && page->viewEntryStep() >= step) dropCurrent(page);
    });
}

void PAGE_LIST_MGR::mergeFrom(PAGE_LIST_MGR* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    walkBeside(other, [&](PAGE* page, PAGE** here, Boolean* here_found) {
        if (!page->viewBuffer() && !page->isBlank()) {
            other->loadPage(page);
            if (statusFailed()) return false;
        }
        page->addReference();
        const std::int32_t number = page->viewPageNumber();
        seekNumber(number, here, here_found);
        if (!statusFailed()) {
            if (*here_found && (*here)->viewPageNumber() == number) {
                PAGE* same = *here;
                same->addReference();
                if (!same->viewBuffer()) pool_->allocate(same, FALSE);  // copied over in full
                if (!statusFailed()) {
                    same->copyContentFrom(page);
                    same->setDirty(TRUE);
                }
                PAGE::releaseReference(same);
                if (!statusFailed()) pages_->viewNext(here, here_found);
            } else {
                PAGE* copy = nullptr;
                pool_->allocate(page->viewPageSize(), &copy, FALSE);  // copied over in full
                if (!statusFailed()) {
                    copy->copyContentFrom(page);
                    copy->setPageNumber(number);
                    copy->setDirty(TRUE);
                    copy->setScratchOffset(-1);
                    if (*here_found) {
                        pages_->insertBefore(copy);
                    } else {
                        pages_->append(copy);
                    }
                    if (statusFailed()) {
                        // Clean up on a fresh level; the walk stops here and
                        // the failure waits for the caller.
                        openLevel();
                        delete copy;
                        PAGE::releaseReference(page);
                        return false;
                    }
                }
            }
        }
        PAGE::releaseReference(page);
        pool_->balance();
        return true;
    });
}

void PAGE_LIST_MGR::replacePage(PAGE* old_page, PAGE* new_page) {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    pages_->replace(old_page, new_page, &found);
}

void PAGE_LIST_MGR::viewPageRange(std::int32_t rows, std::int32_t cols, BBOX* box) {
    ENGINE_ROUTINE;
    BBOX range(rows, cols, 0, 0);
    if (cols > 0) {
        pages_->pushCursor();
        if (statusFailed()) return;
        PAGE* page = nullptr;
        Boolean found = FALSE;
        pages_->viewFirst(&page, &found);
        while (!statusFailed() && found) {
            const std::int32_t n = page->viewPageNumber();
            const std::int32_t row = n / cols;
            const std::int32_t col = n % cols;
            range.top = std::min(range.top, row);
            range.left = std::min(range.left, col);
            range.right = std::max(range.right, col);
            range.bottom = std::max(range.bottom, row);
            pages_->viewNext(&page, &found);
        }
        const bool failed = statusFailed();
        if (failed) openLevel();
        pages_->popCursor();
        if (failed) return;
    }
    *box = range;
}
