/*
 * Keeps a tiled raster whose pages are persistent objects in an object file, listed in a PAGES
 * object at link 1 and loaded when needed. getPage finds or makes a page, loads its body and adds
 * a reference; freePage takes the reference back and, for a page with a file, frees the body after
 * the last one. A second list, previous_pages_, holds detached copies of earlier page versions:
 * getPreviousPage fills it, and noteSaved empties it because a save makes them out of date. The
 * geometry is stored in the body and copied to the base by setGeometryFromBody on loading and
 * opening. Operations that need cache levels, such as undo and merge, are refused.
 */
#include "engine/pixels/store/raster_file.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/pixels/store/link_loading.h"

namespace {

constexpr const char* LOC_CONSTR = "RASTER_FILE::RASTER_FILE( ImplConstr )";
constexpr const char* LOC_CONSTR_FILE = "RASTER_FILE::RASTER_FILE( Boolean, PERS_OBJECT_FILE *, ImplConstr )";
constexpr const char* LOC_CONSTR_SOURCE =
    "RASTER_FILE::RASTER_FILE( PIX_STORE *, PERS_OBJECT_FILE *,\t\t\tImplConstr )";
constexpr const char* LOC_GET_PAGE = "RASTER_FILE::getPage( int, long, PAGE** )";
constexpr const char* LOC_PREVIOUS = "RASTER_FILE::getPreviousPage( long, PAGE** )";
constexpr const char* LOC_CREATE =
    "RASTER_FILE::__create( u_int, u_int, Otype, u_int, u_int,\t\t\t\t\tu_int, BBOX, u_int, char * )";
constexpr const char* LOC_NOTE_SAVED = "RASTER_FILE::noteSaved( PERS_OBJECT_FILE *file_ptr )";
constexpr const char* LOC_REMOVE_PREVIOUS = "RASTER_FILE::removePreviousPages( )";
constexpr const char* LOC_FREE_PAGE = "RASTER_FILE::freePage( PAGE *page_ptr )";
constexpr const char* LOC_CLOSE = "RASTER_FILE::close( Boolean )";
constexpr const char* LOC_ROLLBACK = "RASTER_FILE::rollback( )";
constexpr const char* LOC_RELEASE = "RASTER_FILE::release( )";
constexpr const char* LOC_NEW_SCRATCH = "RASTER_FILE::_newScratchStore( PIX_STORE ** )";

constexpr const char* TXT_REFERENCED = "Pages are being referenced...Will go out of sync";
constexpr const char* TXT_NOT_OPEN = "File is not open";

constexpr ImplConstr pagesConstr() { return ImplConstr::detached(PAGES::CLASS_ID, PAGES::BODY_SIZE, PAGES::LINK_SIZE); }
constexpr ImplConstr pageConstr() { return ImplConstr::detached(PAGE::CLASS_ID, PAGE::BODY_SIZE, PAGE::LINK_SIZE); }

// Reports an invalid call and does nothing else, so the output parameters of a refused operation
// stay unwritten.
void refuse(const char* location) { reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location); }

PAGE_MEMORY_LIST* memoryList() noexcept {
    PAGE_MEMORY_LIST* list = nullptr;
    if (ENGINE_HOST* host = engineHost()) host->viewPageMemoryList(&list);
    return list;
}

// Has to run before a page is let go, or the host's list would go on naming a page that is gone.
// The flag is cleared even when there is no host and so no list.
void leaveMemoryList(PAGE* page) {
    if (!page->isInMemoryList()) return;
    if (PAGE_MEMORY_LIST* list = memoryList()) list->remove(page);
    page->setInMemoryList(FALSE);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

RASTER_FILE::RASTER_FILE(const ImplConstr& ic) : PIX_STORE(ic) {
    ENGINE_ROUTINE;
    _askForSaveNotes();  // noteSaved follows each commit of its file
    if (statusFailed()) return;
    init(LOC_CONSTR);
}

RASTER_FILE::RASTER_FILE(Boolean, PERS_OBJECT_FILE* page_file, const ImplConstr& ic) : PIX_STORE(ic) {
    ENGINE_ROUTINE;
    _askForSaveNotes();  // noteSaved follows each commit of its file
    if (statusFailed()) return;
    init(LOC_CONSTR_FILE);
    // Set after init, which puts the raster's own file here. The pages can thus live in a file to
    // which the raster itself does not belong.
    page_file_ = page_file;
}

RASTER_FILE::RASTER_FILE(PIX_STORE* source, PERS_OBJECT_FILE* page_file, const ImplConstr& ic) : PIX_STORE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    init(LOC_CONSTR_SOURCE);
    page_file_ = page_file;
    // The source is only pointed to and never deleted here. Pages are filled from it when they are
    // made, so it must stay alive until then.
    source_ = source;
}

// The common part of the three constructors. An object with an id below 0 or without a file is new
// and gets a clear body; any other takes its geometry from the body it was loaded with.
void RASTER_FILE::init(const char* location) {
    ENGINE_ROUTINE;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    page_file_ = viewFile();
    if (viewId() < 0 || !viewFile()) {
        // A new raster file: a clear body.
        std::memset(viewBody() + 4, 0, BODY_SIZE - 4);
        // The last two of the box's four numbers become -1 while the first two stay 0, so a new
        // body does not describe an all-zero box.
        setBodyInt32(EFFECTIVE_BOX_OFFSET + 8, -1);
        setBodyInt32(EFFECTIVE_BOX_OFFSET + 12, -1);
        viewBody()[CONTENT_FLAG_OFFSET] = 1;
    } else {
        setGeometryFromBody();
    }
    previous_pages_ = new (std::nothrow) PAGES(pagesConstr());
    if (!previous_pages_ || statusFailed()) {
        // A failure inside the list's constructor is replaced by a single out of memory report at
        // the calling constructor's location. The pointer is set to null because the destructor
        // and noteSaved test it.
        if (statusFailed()) clearError();
        delete previous_pages_;
        previous_pages_ = nullptr;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
}

RASTER_FILE::~RASTER_FILE() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // A raster file that its object file unloads leaves its pages to the file,
    // which deletes every object it has loaded.
    if (!isUnloaded()) deletePagesList();
    // The previous pages are detached copies that the object file does not know, so they are
    // deleted here whether or not the raster was unloaded.
    if (previous_pages_) {
        dropPages(previous_pages_, false, nullptr);
        delete previous_pages_;
        previous_pages_ = nullptr;
    }
    if (statusFailed()) clearError();
}

// Empties a list by taking its first page until there is none; the search starts again each round
// because remove() takes the current page out. A page that is still referenced keeps its body for
// its holder, with a warning if asked for.
void RASTER_FILE::dropPages(PAGES* pages, bool warn_held, const char* location) {
    PAGE* page = nullptr;
    Boolean found = FALSE;
    for (pages->viewFirst(&page, &found); found && page; pages->viewFirst(&page, &found)) {
        if (warn_held && page->viewReferenceCount() > 0) printWarning(location, TXT_REFERENCED);
        pages->remove();
        leaveMemoryList(page);
        if (page->viewReferenceCount() == 0) page->freeBody();
        // Cleared in each round, so a failure with one page does not keep the others from being
        // dropped.
        if (statusFailed()) clearError();
        // A page still held lives on until its last freePage.
        PAGE::discard(page);
    }
}

void RASTER_FILE::deletePagesList() {
    // Only a list already in memory is deleted; this does not load one from the file just to drop
    // it.
    PAGES* pages = dynamic_cast<PAGES*>(viewLinkSlot(1).object);
    if (!pages) return;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    for (pages->viewFirst(&page, &found); found && page; pages->viewFirst(&page, &found)) {
        pages->remove();
        leaveMemoryList(page);
        PAGE::discard(page);
    }
    if (statusFailed()) clearError();
    setLinkAt(1, nullptr);
    delete pages;
    made_since_save_.clear();
}

// Loads the list on first use and notes the id of the link that was read. getPage takes a null
// result as a raster that has not been created.
PAGES* RASTER_FILE::viewPages() {
    return loadLinkOnDemand<PAGES>(this, 1, LOC_GET_PAGE, [this](std::int32_t id) { _noteLinkRead(1, id); });
}

// ---------------------------------------------------------------------------
// Geometry in the body

void RASTER_FILE::setGeometryFromBody() {
    // Type 0 is what a cleared body holds before __create has run. The base then keeps its present
    // geometry instead of being given zeros.
    const Otype type = static_cast<Otype>(viewBodyInt32(TYPE_OFFSET));
    if (type == 0) return;
    BBOX box = viewBodyBBox(EFFECTIVE_BOX_OFFSET);
    _setGeometry(static_cast<std::uint32_t>(viewBodyInt32(ROW_BYTES_OFFSET)),
                 static_cast<std::uint32_t>(viewBodyInt32(HEIGHT_OFFSET)), box, type,
                 static_cast<std::uint32_t>(viewBodyInt32(TILE_ROW_BYTES_OFFSET)),
                 static_cast<std::uint32_t>(viewBodyInt32(TILE_HEIGHT_OFFSET)),
                 static_cast<std::uint32_t>(viewBodyInt32(SCALE_OFFSET)));
}

// Gives 0 for a page too large for 32 bits as well as for an empty geometry, and newPage refuses
// both. Tile rows of 4096 bytes and a tile height of 256 give 1048576.
std::int32_t RASTER_FILE::pageSize() const noexcept {
    const std::int64_t size = std::int64_t{static_cast<std::uint32_t>(viewBodyInt32(TILE_ROW_BYTES_OFFSET))} *
                              static_cast<std::uint32_t>(viewBodyInt32(TILE_HEIGHT_OFFSET));
    return size > INT32_MAX ? 0 : static_cast<std::int32_t>(size);
}

// ---------------------------------------------------------------------------
// Pages

void RASTER_FILE::viewSource(PIX_STORE** store_ptr) {
    // A source picture offers its store through the picture model, which this
    // layer does not reach; only a source store is used here.
    *store_ptr = source_;
}

// The new page is in no list yet, so it belongs to the caller until addInOrder has taken it. Null
// means that the error is already reported at the caller's location.
PAGE* RASTER_FILE::newPage(std::int32_t page_number, const char* location) {
    ENGINE_ROUTINE;
    const std::int32_t size = pageSize();
    if (size <= 0) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, location);
        return nullptr;
    }
    auto* page = new (std::nothrow) PAGE(this, page_file_, size, pageConstr());
    if (!page || statusFailed()) {
        if (statusFailed()) clearError();
        delete page;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    page->setPageNumber(page_number);
    return page;
}

// Asks the source for the same page number, so both stores need the same tile grid. Without a
// source the page stays as it was made. The source's page is given back even if the copying
// failed, since no test stands between the two calls.
void RASTER_FILE::copyFromSource(PIX_STORE* source, std::int32_t page_number, PAGE* page) {
    ENGINE_ROUTINE;
    if (!source) return;
    PAGE* src = nullptr;
    source->viewPage(page_number, &src);
    if (statusFailed()) return;
    page->copyFrom(src);
    source->freePage(src);
}

// The common path for viewing and editing. A page that is not in the list is made on the spot,
// even for a mere view, so a raster created with deferred pages fills itself as it is used. The
// caller must return each page through freePage.
void RASTER_FILE::getPage(int kind, std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_THREAD_ONLY("RASTER_FILE::getPage");
    ENGINE_ROUTINE;
    // The raster may have been put into a file after it was constructed, so the file is asked for
    // again as long as none is known.
    if (page_file_ == nullptr) page_file_ = viewFile();
    PAGES* pages = viewPages();
    if (statusFailed()) return;
    if (!pages) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_GET_PAGE);
        return;
    }
    PAGE* page = nullptr;
    Boolean found = FALSE;
    pages->findPage(page_number, &page, &found);
    if (statusFailed()) return;
    if (!found) {
        page = newPage(page_number, LOC_GET_PAGE);
        if (!page) return;
        PIX_STORE* source = nullptr;
        viewSource(&source);
        copyFromSource(source, page_number, page);
        if (statusFailed()) {
            delete page;
            return;
        }
        pages->addInOrder(page);
        if (statusFailed()) {
            delete page;
            return;
        }
        // The list holds the page from here on, so the failures below return without deleting it.
        // Saving at once gives the bytes a place in the file, from which loadBody can fetch them
        // after freePage has freed the body.
        if (page_file_) {
            page->saveBody();
            if (statusFailed()) return;
            // getPreviousPage needs to know that the file may hold no earlier version of this
            // page.
            noteMadeSinceSave(page_number);
        }
    }
    page->loadBody();
    if (statusFailed()) return;
    // Counted only after the body has been loaded, so a failed call leaves no reference to give
    // back.
    page->addReference();
    // The body is marked when it is handed out, not when it is changed. Bytes altered through a
    // page fetched for viewing would carry no such mark.
    if (kind == KIND_EDIT) {
        if (PAGE_BODY* body = page->viewBodyObject()) body->setBodyModified(TRUE);
    }
    *page_ptr = page;
}

// Gives the version of a page from before the current changes. It is looked for in previous_pages_
// first, then copied from the current page or read again from the file, and kept in the list for
// the next request.
void RASTER_FILE::getPreviousPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_THREAD_ONLY("RASTER_FILE::getPreviousPage");
    ENGINE_ROUTINE;
    if (page_file_ == nullptr) page_file_ = viewFile();
    // The current page C.
    PAGE* current = nullptr;
    // Holding the current page keeps its body in memory while the earlier version is made from it.
    // The exits after this test give it back.
    getPage(KIND_UNCHANGED, page_number, &current);
    if (statusFailed()) return;
    PAGE* previous = nullptr;
    Boolean found = FALSE;
    previous_pages_->findPage(page_number, &previous, &found);
    if (found && previous->viewBuffer()) {
        previous->addReference();
        *page_ptr = previous;
        freePage(current);
        return;
    }
    // A listed page without a buffer is of no use, so it is taken out and made anew. remove() acts
    // on the page that findPage has just found.
    if (found) {
        previous_pages_->remove();
        PAGE::discard(previous);
    }
    previous = newPage(page_number, LOC_PREVIOUS);
    if (!previous) {
        freePage(current);
        return;
    }
    PIX_STORE* source = nullptr;
    viewSource(&source);
    if (source || !page_file_) {
        // The previous version of a page copied from a source is its bytes now.
        previous->copyFrom(current);
        previous->detach();
    } else {
        // The new page takes on the current page's identity so that reReadBody finds the right
        // record. The file's type is changed for this one read and put back before the status is
        // tested, so a failed read does not leave it changed. detach then separates the copy from
        // the record it was read from.
        previous->adoptIdentity(current);
        const std::int32_t type = page_file_->viewFileType();
        page_file_->setFileType(5);
        previous->reReadBody();
        page_file_->setFileType(type);
        previous->detach();
        if (statusFailed() && madeSinceSave(page_number)) {
            // The previous level holds no record of a page made since the
            // last save: its earlier version is what it holds now.
            clearError();
            previous->copyFrom(current);
        }
        if (statusFailed()) {
            delete previous;
            freePage(current);
            return;
        }
    }
    // One reference belongs to the caller, while the list keeps the page itself after freePage
    // until a save or removePreviousPages drops it.
    previous_pages_->addInOrder(previous);
    previous->addReference();
    *page_ptr = previous;
    freePage(current);
}

void RASTER_FILE::freePage(PAGE* page) {
    ENGINE_ROUTINE;
    if (!page) return;
    // Read before the release, because releasing the last reference of an orphan deletes the page.
    // With a count of 2 only the count drops; with 1 the body may be freed too.
    const std::int32_t count = page->viewReferenceCount();
    if (count <= 0) {
        printWarning(LOC_FREE_PAGE, "Inconsitency in reference count");
        return;
    }
    if (page->isOrphan()) {
        // Dropped from its list while held: the last holder deletes it.
        if (count == 1) page->freeBody();
        if (statusFailed()) clearError();
        PAGE::releaseReference(page);
        return;
    }
    // A page that is still listed outlives its last reference, so it can be examined after this
    // call.
    PAGE::releaseReference(page);
    // A page with no file keeps its bytes: they have nowhere else to live.
    if (count == 1 && page->viewObjectFile()) page->freeBody();
}

// Of the kinds passed to getPage only KIND_EDIT changes what it does; unmodified, marked and plain
// views give the same page. Earlier versions have a path of their own.
void RASTER_FILE::viewUnmodPage(std::int32_t n, PAGE** p) { getPage(KIND_UNCHANGED, n, p); }
void RASTER_FILE::viewPreviousPage(std::int32_t n, PAGE** p) { getPreviousPage(n, p); }
void RASTER_FILE::viewMarkedPage(std::int32_t n, PAGE** p) { getPage(KIND_MARKED, n, p); }
void RASTER_FILE::viewPage(std::int32_t n, PAGE** p) { getPage(KIND_VIEW, n, p); }
void RASTER_FILE::editPage(std::int32_t n, PAGE** p) { getPage(KIND_EDIT, n, p); }

void RASTER_FILE::editPageIfCached(std::int32_t, PAGE**, Boolean*) {
    refuse("RASTER_FILE::editPageIfCached( long, PAGE**, Boolean * )");
}

// Cached means here that the page is in the list, not that its bytes are in memory: loadBody may
// still read the file. Unlike getPage, this makes no page that is missing. A page that is given
// out carries a reference for freePage.
void RASTER_FILE::viewPageIfCached(std::int32_t page_number, PAGE** page_ptr, Boolean* is_cached) {
    ENGINE_ROUTINE;
    *is_cached = FALSE;
    if (page_file_ == nullptr) page_file_ = viewFile();
    PAGES* pages = viewPages();
    if (statusFailed() || !pages) return;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    pages->findPage(page_number, &page, &found);
    if (statusFailed() || !found) return;
    page->loadBody();
    if (statusFailed()) return;
    page->addReference();
    *page_ptr = page;
    *is_cached = TRUE;
}

// The target is chosen by the source page's own number. Going through an edit makes the page if it
// is missing and marks its body as modified.
void RASTER_FILE::updatePage(PAGE* src) {
    ENGINE_ROUTINE;
    if (!src) return;
    PAGE* page = nullptr;
    getPage(KIND_EDIT, src->viewPageNumber(), &page);
    if (statusFailed()) return;
    page->copyFrom(src);
    freePage(page);
}

// ---------------------------------------------------------------------------
// Saving and the previous pages

void RASTER_FILE::noteSaved(PERS_OBJECT_FILE* file_ptr) {
    // The state just saved is what later changes are compared with, so the earlier versions and
    // the notes on newly made pages both start afresh.
    ENGINE_ROUTINE;
    if (page_file_ == nullptr) page_file_ = file_ptr;
    // This pass only warns about current pages that are still held; it drops none and does not
    // load the list.
    if (PAGES* pages = dynamic_cast<PAGES*>(viewLinkSlot(1).object)) {
        PAGE* page = nullptr;
        Boolean found = FALSE;
        for (pages->viewFirst(&page, &found); found && page; pages->viewNext(&page, &found)) {
            if (page->viewReferenceCount() > 0) printWarning(LOC_NOTE_SAVED, TXT_REFERENCED);
        }
    }
    if (previous_pages_) dropPages(previous_pages_, true, LOC_NOTE_SAVED);
    made_since_save_.clear();
}

// One flag per page number, grown when needed: noting page 5 in an empty vector makes 6 entries,
// of which the first five are false.
void RASTER_FILE::noteMadeSinceSave(std::int32_t page_number) noexcept {
    if (page_number < 0) return;
    const auto n = static_cast<std::size_t>(page_number);
    try {
        if (made_since_save_.size() <= n) made_since_save_.resize(n + 1, false);
    } catch (const std::bad_alloc&) {
        return;  // untracked: its previous version is read from the file
    }
    made_since_save_[n] = true;
}

// A number beyond the end of the vector was never noted and counts as not made since the save.
bool RASTER_FILE::madeSinceSave(std::int32_t page_number) const noexcept {
    return page_number >= 0 && static_cast<std::size_t>(page_number) < made_since_save_.size() &&
           made_since_save_[static_cast<std::size_t>(page_number)];
}

void RASTER_FILE::removePreviousPages() {
    ENGINE_ROUTINE;
    // The notes on pages made since the last save stay, because no save has taken place here.
    if (previous_pages_) dropPages(previous_pages_, true, LOC_REMOVE_PREVIOUS);
}

// ---------------------------------------------------------------------------
// Operations that need page-cache levels

void RASTER_FILE::transferModifiedPages(PAGES*) { refuse("RASTER_FILE::transferModifiedPages( PAGES * )"); }
void RASTER_FILE::undo(PAGES**, Boolean*) { refuse("RASTER_FILE::undo( )"); }
void RASTER_FILE::redo(PAGES**, Boolean*) { refuse("RASTER_FILE::redo( )"); }
void RASTER_FILE::undoAll(PAGES**, Boolean*) { refuse("RASTER_FILE::undoAll( )"); }
void RASTER_FILE::redoAll(PAGES**, Boolean*) { refuse("RASTER_FILE::redoAll( )"); }
void RASTER_FILE::merge() { refuse("RASTER_FILE::merge( )"); }
void RASTER_FILE::refreshCache() { refuse("RASTER_FILE::refreshCache( )"); }
void RASTER_FILE::viewModifiedPages(PAGES**) { refuse("RASTER_FILE::viewModifiedPages( PAGES ** )"); }
void RASTER_FILE::viewAllPages(PAGES**) { refuse("RASTER_FILE::viewAllPages( PAGES ** )"); }
void RASTER_FILE::viewLatestModifiedPages(PAGES**) { refuse("RASTER_FILE::viewLatestModifiedPages( PAGES ** )"); }
void RASTER_FILE::changeTo(VL_PATH*) { refuse("RASTER_FILE::changeTo( vfsPath * )"); }
void RASTER_FILE::_newScratchStore(PIX_STORE** store_ptr) { _newTmpStore(store_ptr, LOC_NEW_SCRATCH); }

void RASTER_FILE::switchTo(VL_PATH*) {
    // The base takes the body's geometry before the refusal, so this happens even though the call
    // reports an error.
    setGeometryFromBody();
    refuse("RASTER_FILE::switchTo( vfsPath * )");
}

// ---------------------------------------------------------------------------
// Sources and state

void RASTER_FILE::setSrcRasterFile(PIX_STORE* store) {
    // A store and a picture exclude each other as source: setting one clears the other.
    source_ = store;
    source_picture_ = nullptr;
}

void RASTER_FILE::setPicture(PICTURE* picture) {
    source_picture_ = picture;
    source_ = nullptr;
}

// Deletes the pages list along with the state, unlike freeData. The geometry fields in the body
// are not cleared.
void RASTER_FILE::removeData() {
    ENGINE_ROUTINE;
    open_count_ = edit_count_ = 0;
    _resetGeometry();
    soft_acquired_ = FALSE;
    source_ = nullptr;
    source_picture_ = nullptr;
    deletePagesList();
}

// Leaves the pages list and the body in place, so the next open, finding a count of 0, restores
// the geometry from the body.
void RASTER_FILE::freeData() {
    open_count_ = edit_count_ = 0;
    _resetGeometry();
    soft_acquired_ = FALSE;
    source_ = nullptr;
    source_picture_ = nullptr;
}

// Only brings the size fields in the body up to date with the box; no page is written here. A box
// 300 wide at 3 bytes per pixel stores 900 bytes per row, and an empty box stores 0 for both
// sizes.
void RASTER_FILE::commit() {
    BBOX box;
    viewBBox(&box);
    const std::uint32_t width = box.isEmpty() ? 0 : static_cast<std::uint32_t>(box.viewWidth());
    const std::uint32_t height = box.isEmpty() ? 0 : static_cast<std::uint32_t>(box.viewHeight());
    setBodyInt32(ROW_BYTES_OFFSET, static_cast<std::int32_t>(width * viewBody()[BYTES_PER_PIXEL_OFFSET]));
    setBodyInt32(HEIGHT_OFFSET, static_cast<std::int32_t>(height));
}

// The mark is set on the store of the whole object file, not on this raster alone. Without a file
// nothing happens.
void RASTER_FILE::mark() {
    ENGINE_ROUTINE;
    if (PERS_OBJECT_FILE* file = viewFile()) {
        if (SM_FILE* store = file->viewStore()) store->mark();
    }
}

void RASTER_FILE::open(Boolean read_only) {
    // Only the first opening reads the body, so a nested one does not replace the geometry in use.
    if (open_count_ == 0) setGeometryFromBody();
    ++open_count_;
    if (!read_only) ++edit_count_;
}

void RASTER_FILE::close(Boolean read_only) {
    if (open_count_ <= 0) {
        printWarning(LOC_CLOSE, TXT_NOT_OPEN);
        return;
    }
    // Closing for editing without an editor gives a warning, but the opening is still taken off
    // below.
    if (!read_only) {
        if (edit_count_ > 0) {
            --edit_count_;
        } else {
            printWarning(LOC_CLOSE, "File is not open for editing");
        }
    }
    const std::int32_t was = open_count_--;
    // The count from before the decrement is tested, so 1 means that the last opening has ended.
    // After open(FALSE) and open(TRUE), close(FALSE) leaves one opening and no editor, which also
    // ends the soft acquisition.
    if (was == 1 || edit_count_ == 0) soft_acquired_ = FALSE;
}

// Counts as an opening for editing. Unlike acquire, it reads the geometry from the body even when
// the raster is already open.
void RASTER_FILE::softAcquire(std::int32_t) {
    setGeometryFromBody();
    soft_acquired_ = TRUE;
    ++open_count_;
    ++edit_count_;
}

void RASTER_FILE::rollback() {
    if (open_count_ == 0) printWarning(LOC_ROLLBACK, TXT_NOT_OPEN);
}

void RASTER_FILE::acquire() {
    if (edit_count_ == 0 && open_count_ == 0) setGeometryFromBody();
    ++edit_count_;
    ++open_count_;
}

// Lowers the edit count alone; the opening stays counted until close.
void RASTER_FILE::release() {
    if (edit_count_ > 0) {
        --edit_count_;
    } else {
        printWarning(LOC_RELEASE, "The raster file is not opened for editing");
    }
}

void RASTER_FILE::viewResolution(float* resolution_ptr) { *resolution_ptr = viewBodyFloat(RESOLUTION_OFFSET); }

void RASTER_FILE::setResolution(float value) {
    setBodyFloat(RESOLUTION_OFFSET, value);
    setBodyFloat(RESOLUTION2_OFFSET, value);
}

// setGeometryFromBody reads the box from the body, so a box kept in the base alone would be lost
// at the next first opening.
void RASTER_FILE::__updateEffectiveBBox(const BBOX& box) {
    PIX_STORE::__updateEffectiveBBox(box);
    setBodyBBox(EFFECTIVE_BOX_OFFSET, box);
}

// ---------------------------------------------------------------------------
// Copies

void RASTER_FILE::duplicate(PIX_STORE** store_ptr) { _duplicateToScratch(store_ptr); }

void RASTER_FILE::duplicate(OP_RASTER_MGR*, PIX_STORE* target) {
    ENGINE_ROUTINE;
    // The body counts bytes and the target is given pixels: 900 bytes per row at 3 bytes per pixel
    // become 300. A value of 0 would make the division undefined, so it is refused as a raster
    // that is not set.
    const std::uint32_t b = viewBody()[BYTES_PER_PIXEL_OFFSET];
    if (!target || b == 0) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, "RASTER_FILE::duplicate( OP_RASTER_MGR*, PIX_STORE* )");
        return;
    }
    float resolution = 0.0f;
    viewResolution(&resolution);
    target->createWithColor(static_cast<std::uint32_t>(viewBodyInt32(ROW_BYTES_OFFSET)) / b,
                            static_cast<std::uint32_t>(viewBodyInt32(HEIGHT_OFFSET)),
                            static_cast<Otype>(viewBodyInt32(TYPE_OFFSET)), resolution, nullptr,
                            static_cast<std::uint32_t>(viewBodyInt32(TILE_ROW_BYTES_OFFSET)) / b,
                            static_cast<std::uint32_t>(viewBodyInt32(TILE_HEIGHT_OFFSET)), 1, 0);
}

void RASTER_FILE::duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    *store_ptr = nullptr;
    if (!manager) {
        duplicate(store_ptr);
        return;
    }
    // Without a host there is no file for the copy. Its pages then keep their bytes in memory,
    // since freePage frees only the bodies of pages that have a file.
    PERS_OBJECT_FILE* file = engineHost() ? engineHost()->viewObjectFileOf(manager) : nullptr;
    // The copy has this raster as its source, so pages made by its __create or getPage take their
    // pixels from here.
    auto* copy = new (std::nothrow) RASTER_FILE(this, file, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    if (!copy || statusFailed()) {
        if (statusFailed()) clearError();
        delete copy;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "RASTER_FILE::duplicate( OP_RASTER_MGR*, PIX_STORE** )");
        return;
    }
    // Selects the overload for an existing store, which passes on the geometry.
    duplicate(manager, copy);
    if (statusFailed()) {
        openLevel();
        delete copy;
        return;
    }
    *store_ptr = copy;
}

// ---------------------------------------------------------------------------
// Creation

void RASTER_FILE::__create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                           std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                           const std::uint8_t* fill_pixel, std::int32_t scale, Boolean defer) {
    ENGINE_ROUTINE;
    // Nothing is changed until these checks have passed. Bytes per pixel must fit the single body
    // byte that holds them, hence the limit of 255, and the scale starts at 1.
    const std::int64_t page_bytes = std::int64_t{tile_row_bytes} * tile_height;
    if (page_bytes <= 0 || page_bytes > INT32_MAX || bytes_per_pixel == 0 || bytes_per_pixel > 255 ||
        row_bytes > INT32_MAX || height > INT32_MAX || scale < 1) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_CREATE);
        return;
    }
    // 1: the body.
    std::uint32_t rows = 0, columns = 0;
    // The counts come from the geometry that the base holds already, so that has to be set before
    // this call.
    viewTileCounts(&rows, &columns);
    setBodyInt32(ROW_BYTES_OFFSET, static_cast<std::int32_t>(row_bytes));
    setBodyInt32(HEIGHT_OFFSET, static_cast<std::int32_t>(height));
    setBodyInt32(TILE_COLUMNS_OFFSET, static_cast<std::int32_t>(columns));
    setBodyInt32(TILE_ROWS_OFFSET, static_cast<std::int32_t>(rows));
    setBodyInt32(TILE_ROW_BYTES_OFFSET, static_cast<std::int32_t>(tile_row_bytes));
    setBodyInt32(TILE_HEIGHT_OFFSET, static_cast<std::int32_t>(tile_height));
    setBodyInt32(TYPE_OFFSET, type);
    setBodyFloat(RESOLUTION_OFFSET, resolution);
    setBodyFloat(RESOLUTION2_OFFSET, resolution);
    __updateEffectiveBBox(bbox);
    setBodyInt32(SCALE_OFFSET, scale);
    viewBody()[BYTES_PER_PIXEL_OFFSET] = static_cast<std::uint8_t>(bytes_per_pixel);
    // With the flag set no page is made below; getPage makes each one when it is first asked for.
    viewBody()[DEFERRED_OFFSET] = defer ? 1 : 0;

    // 2: a new pages list (a former one goes).
    deletePagesList();
    auto* pages = new (std::nothrow) PAGES(pagesConstr());
    if (!pages || statusFailed()) {
        if (statusFailed()) clearError();
        delete pages;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        return;
    }
    setLinkAt(1, pages);
    if (page_file_ == nullptr) page_file_ = viewFile();

    if (!defer) {
        // 4: the fill page.
        const auto size = static_cast<std::size_t>(page_bytes);
        std::uint8_t* fill = nullptr;
        // The pattern is built once and copied into each page. With a source the pages take its
        // pixels instead, so none is needed.
        if (fill_pixel && !source_) {
            fill = new (std::nothrow) std::uint8_t[size];
            if (!fill) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
                return;
            }
            // Only whole pixels are laid down and the rest is zeroed. With a size of 10 and 3
            // bytes per pixel, pixels start at 0, 3 and 6, and byte 9 becomes 0.
            for (std::size_t i = 0; i + bytes_per_pixel <= size; i += bytes_per_pixel) {
                std::memcpy(fill + i, fill_pixel, bytes_per_pixel);
            }
            std::memset(fill + size - size % bytes_per_pixel, 0, size % bytes_per_pixel);
        }
        // 5: every page, written and let go.
        const std::int64_t count = std::int64_t{rows} * columns;
        for (std::int64_t t = 0; t < count; ++t) {
            if (ENGINE_HOST* host = engineHost()) host->updateBeachBall();
            if (statusFailed()) break;
            PAGE* page = newPage(static_cast<std::int32_t>(t), LOC_CREATE);
            if (!page) break;
            if (page_file_) page_file_->addObject(page);
            if (source_) {
                copyFromSource(source_, static_cast<std::int32_t>(t), page);
            } else if (fill) {
                std::memcpy(page->viewBuffer(), fill, size);
            }
            if (statusFailed()) {
                delete page;
                break;
            }
            pages->addInOrder(page);
            if (statusFailed()) {
                delete page;
                break;
            }
            if (page_file_) {
                page->saveBody();
                // The body goes as soon as it is saved, so a large raster is not held in memory as
                // a whole while it is made. Without a file the pages keep their bytes.
                if (!statusFailed()) page->freeBody();
                noteMadeSinceSave(static_cast<std::int32_t>(t));
            }
            if (statusFailed()) break;
        }
        // The loop ends by break on failure and does not return, so the pattern is freed here in
        // either case, before the status is tested.
        delete[] fill;
        if (statusFailed()) return;
    }
    // 3 and 6: open for editing.
    edit_count_ = open_count_ = 1;
    setGeometryFromBody();
}

// ---------------------------------------------------------------------------
// The factory

void registerRasterFileClass() {
    // A loaded raster file comes through the plain constructor, where init takes the geometry from
    // the body. The class must be registered before an object file loads one.
    PERS_CLASS_FACTORY::registerClass(
        RASTER_FILE::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) RASTER_FILE(ic);
        });
}
