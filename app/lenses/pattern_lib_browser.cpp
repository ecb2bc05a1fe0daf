/*
 * Lists the pattern libraries of a directory, shows the thumbnails of one of them in a strip, and
 * fetches, adds and removes patterns in it. The directory and the chosen library are kept between
 * calls; until a library is chosen, the session's current one stands in. A position means the same
 * pattern in the library and in the strip, so the two must keep the same order. Engine calls are
 * followed by a failure check that can end the command, so cleanup that must happen on such an
 * exit sits in destructors.
 */
#include "app/lenses/pattern_lib_browser.h"

#include <QComboBox>
#include <QString>

#include <algorithm>
#include <cstring>

#include "app/controls/thumbnail_strip.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/element.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/patterns/pattern_elmt.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace app::lenses {

namespace {

// The element type tested before libraryOf is called, since a directory's element list may hold
// other types too.
constexpr std::int32_t PATTERN_LIBRARY_ELEMENT = 111;
constexpr std::int32_t IMAGE_CLIP_PROGRESS = 1;
constexpr const char* IMAGE_CLIP_TITLE = "Image Clip";
constexpr const char* LOC_ADD = "CPatternLibBrowser::AddPattern( PIX_STORE *, char * )";

// The file name of a library (the last part of its path).
std::string nameOf(PATTERN_LIBRARY* library) {
    // The buffer starts zeroed, so a null library, or one without a store or path, gives an empty
    // name.
    char name[256] = {};
    SM_FILE* store = library ? library->viewStore() : nullptr;
    if (store && store->viewPath()) store->viewPath()->viewName(name, sizeof name);
    return name;
}

// The pattern library of a folder element (through the session's cache).
PATTERN_LIBRARY* libraryOf(ELEMENT* element) {
    PATTERN_LIBRARY* library = nullptr;
    element->viewPatternLib(&library);
    endCommandIfEngineFailed();
    return library;
}

// The library's pattern count, opened and closed again when it was closed.
std::int32_t countOf(PATTERN_LIBRARY* library) {
    // The open state is remembered so that counting leaves a library as it was: one already in use
    // stays open, and one opened just for the count is closed again.
    const bool was_open = library->isOpen() != FALSE;
    if (!was_open) library->open(FALSE);
    endCommandIfEngineFailed();
    const std::int32_t count = library->viewElementCount();
    if (!was_open) library->close(FALSE);
    endCommandIfEngineFailed();
    return count;
}

// Lets callers ask for an open library without knowing its state; one that is already open is not
// opened a second time.
void openIfClosed(PATTERN_LIBRARY* library) {
    if (!library->isOpen()) library->open(FALSE);
    endCommandIfEngineFailed();
}

}  // namespace

// Asks the session only while no directory is held, and keeps the answer for later calls. The
// result is null without a session, so callers test it.
PATTERN_LIB_DIRECTORY* CPatternLibBrowser::directory() {
    if (!m_pDirectory && theSession) m_pDirectory = theSession->viewCurrentPatternLibDir();
    endCommandIfEngineFailed();
    return m_pDirectory;
}

// The session's library is returned but not stored in m_pLibrary, so the fallback is looked up
// anew on each call and ends as soon as a library is chosen.
PATTERN_LIBRARY* CPatternLibBrowser::library() {
    if (m_pLibrary) return m_pLibrary;
    return theSession ? theSession->viewCurrentPatternLib() : nullptr;
}

void CPatternLibBrowser::emptyStrip() {
    if (m_pStrip) m_pStrip->RemoveAll();
}

// The combo is emptied first, so it is left blank when the directory or its list can't be had.
// Unless all is set, libraries without patterns are left out, which means opening each closed one
// to count it. The result tells whether the combo got any entry.
bool CPatternLibBrowser::FillLibraryCombo(QComboBox* combo, bool all) {
    combo->clear();
    PATTERN_LIB_DIRECTORY* dir = directory();
    if (!dir) return false;
    ELEMENT_LIST* elements = nullptr;
    dir->viewElements(&elements);
    endCommandIfEngineFailed();
    if (!elements) return false;
    ELEMENT* element = nullptr;
    Boolean found = FALSE;
    for (elements->viewFirst(&element, &found); found; elements->viewNext(&element, &found)) {
        endCommandIfEngineFailed();
        if (element->viewType() != PATTERN_LIBRARY_ELEMENT) continue;
        PATTERN_LIBRARY* library = libraryOf(element);
        if (!library) continue;
        if (!all && countOf(library) == 0) continue;
        combo->addItem(QString::fromStdString(nameOf(library)));
    }
    endCommandIfEngineFailed();
    return combo->count() > 0;
}

// Finds the library by exact, case-sensitive file name; the first match wins. Returns its pattern
// count, so 0 means either an empty library or no match. Without a match the former library and
// the strip stay as they were.
int CPatternLibBrowser::SelectLibrary(const char* name, int position) {
    PATTERN_LIB_DIRECTORY* dir = directory();
    if (!dir || !name) return 0;
    ELEMENT_LIST* elements = nullptr;
    dir->viewElements(&elements);
    endCommandIfEngineFailed();
    PATTERN_LIBRARY* target = nullptr;
    ELEMENT* element = nullptr;
    Boolean found = FALSE;
    if (elements) {
        for (elements->viewFirst(&element, &found); found; elements->viewNext(&element, &found)) {
            endCommandIfEngineFailed();
            if (element->viewType() != PATTERN_LIBRARY_ELEMENT) break;
            PATTERN_LIBRARY* library = libraryOf(element);
            if (library && std::strcmp(nameOf(library).c_str(), name) == 0) {
                target = library;
                break;
            }
        }
    }
    endCommandIfEngineFailed();
    if (!target) return 0;
    // library() must be asked before m_pLibrary changes, as it would otherwise answer the new
    // target. If the target is itself the old library, it is closed here and opened again below.
    if (PATTERN_LIBRARY* old = library(); old && old->isOpen()) {
        old->close(FALSE);
        endCommandIfEngineFailed();
    }
    emptyStrip();
    m_pLibrary = target;
    openIfClosed(target);
    const std::int32_t count = target->viewElementCount();
    for (std::int32_t i = 0; i < count && m_pStrip; ++i) {
        PATTERN_ELMT* pattern = nullptr;
        target->viewElementAt(i, &pattern);
        endCommandIfEngineFailed();
        if (!pattern) break;
        PIX_STORE* thumbnail = nullptr;
        pattern->viewThumbnail(&thumbnail);
        m_pStrip->AddPicture(thumbnail, pattern->viewName(), 0, -1, false, 0);
    }
    // A position outside 0 to count - 1, such as -1, fills the strip without selecting or
    // scrolling.
    if (m_pStrip && count > 0 && position >= 0 && position < count) {
        m_pStrip->SelectItem(position);
        m_pStrip->SetFirstVisible(position);
    }
    return count;
}

// Kind 0 hands out the full store, 1 the thumbnail, and 2 the full store with the thumbnail in
// second, if given. With no pattern at the position, the outputs are not written, so the caller
// must set them beforehand.
void CPatternLibBrowser::FetchPattern(int position, PIX_STORE** store, char* name, std::size_t size, int kind,
                                      PIX_STORE** second) {
    if (!theSession) return;
    theSession->beginProgressDisplay(IMAGE_CLIP_PROGRESS, IMAGE_CLIP_TITLE);
    // Ends the progress display on every way out, early returns included, in the reverse order of
    // its start. It is declared before the first failure check, so a failure there also takes the
    // display down.
    struct Ending {
        ~Ending() {
            ENGINE_ROUTINE;
            if (statusFailed()) openLevel();
            theSession->progressEnd();
            theSession->endProgressDisplay();
            if (statusFailed()) clearError();
        }
    } ending;
    theSession->progressBegin();
    theSession->progressReport(0.3f);
    endCommandIfEngineFailed();
    PATTERN_LIBRARY* current = m_pLibrary ? m_pLibrary : library();
    if (!current) return;
    openIfClosed(current);
    PATTERN_ELMT* pattern = nullptr;
    if (position >= 0) current->viewElementAt(position, &pattern);
    endCommandIfEngineFailed();
    if (pattern) {
        theSession->progressReport(0.5f);
        endCommandIfEngineFailed();
        PIX_STORE* full = nullptr;
        PIX_STORE* thumbnail = nullptr;
        pattern->viewPixStore(&full);
        pattern->viewThumbnail(&thumbnail);
        if (kind == 0) *store = full;
        else if (kind == 1) *store = thumbnail;
        else if (kind == 2) {
            *store = full;
            if (second) *second = thumbnail;
        }
        if (name && size > 0) {
            // Cuts the name to fit with its terminator: for size 8, "Sandstone" (9 characters)
            // gives min(9, 7) = 7, so "Sandsto" is copied and the zero goes to index 7.
            const std::size_t length = std::min(std::strlen(pattern->viewName()), size - 1);
            std::memcpy(name, pattern->viewName(), length);
            name[length] = '\0';
        }
    }
    theSession->progressReport(1.0f);
    endCommandIfEngineFailed();
}

// Stops at the first library that holds a pattern, so the libraries after it need not be opened
// for counting.
bool CPatternLibBrowser::HasPatterns() {
    PATTERN_LIB_DIRECTORY* dir = directory();
    if (!dir) return false;
    ELEMENT_LIST* elements = nullptr;
    dir->viewElements(&elements);
    endCommandIfEngineFailed();
    if (!elements) return false;
    ELEMENT* element = nullptr;
    Boolean found = FALSE;
    for (elements->viewFirst(&element, &found); found; elements->viewNext(&element, &found)) {
        endCommandIfEngineFailed();
        if (element->viewType() != PATTERN_LIBRARY_ELEMENT) return false;
        PATTERN_LIBRARY* library = libraryOf(element);
        if (library && countOf(library) > 0) return true;
    }
    endCommandIfEngineFailed();
    return false;
}

// Stores the picture with a scaled-down thumbnail and commits the library. The strip is not
// touched here.
void CPatternLibBrowser::AddPattern(PIX_STORE* store, const char* name) {
    PATTERN_LIBRARY* current = library();
    if (!current || !store || !theSession) return;
    openIfClosed(current);
    store->open(TRUE);
    // Pairs with the open just above: the store is closed and the scratch thumbnail deleted
    // however the method is left. No failure check may come between that open and this object, or
    // the store could stay open.
    struct Closing {
        PIX_STORE* store;
        PIX_STORE* thumbnail = nullptr;
        ~Closing() {
            ENGINE_ROUTINE;
            if (statusFailed()) openLevel();
            store->close(TRUE);
            // The thumbnail's copy is in the library now.
            if (thumbnail && theSession) theSession->deleteScratchStore(thumbnail);
            if (statusFailed()) clearError();
        }
    } closing{store};
    endCommandIfEngineFailed();
    BBOX box;
    store->viewBBox(&box);
    if (box.isEmpty() || box.viewWidth() <= 0 || box.viewHeight() <= 0) {
        reportError(PATTERN_AREA_EMPTY, MSG_PATTERN_AREA_EMPTY, LOC_ADD);
        endCommandIfEngineFailed();
    }
    // The smaller ratio is taken so that both sides fit and the proportions hold. For a box 400
    // wide and 200 high it is the width's, side / 400, giving a thumbnail of the full side by half
    // of it. The empty-box check above keeps both divisors above zero.
    const float scale = std::min(static_cast<float>(PATTERN_THUMBNAIL_SIDE) / static_cast<float>(box.viewWidth()),
                                 static_cast<float>(PATTERN_THUMBNAIL_SIDE) / static_cast<float>(box.viewHeight()));
    SCRATCH_MANAGER* scratch = nullptr;
    theSession->viewScratchManager(&scratch);
    endCommandIfEngineFailed();
    PIX_STORE* thumbnail = nullptr;
    if (scratch) scratch->viewSimpleStore(&thumbnail);
    endCommandIfEngineFailed();
    if (!thumbnail) return;
    // Handed over before scaling, so that a failure in scale or later still deletes the scratch
    // store.
    closing.thumbnail = thumbnail;
    store->scale(scale, scale, thumbnail, 0, nullptr);
    endCommandIfEngineFailed();
    thumbnail->open(TRUE);
    endCommandIfEngineFailed();
    BBOX thumbnail_box;
    thumbnail->viewBBox(&thumbnail_box);
    current->addPattern(store, box, name, thumbnail, thumbnail_box);
    endCommandIfEngineFailed();
    current->commit();
    endCommandIfEngineFailed();
}

// Closes the chosen library and empties the strip, then makes the new library the chosen one. It
// is not opened here; the methods that need its patterns open it themselves.
void CPatternLibBrowser::NewLibrary(const char* name) {
    if (m_pLibrary && m_pLibrary->isOpen()) {
        m_pLibrary->close(FALSE);
        endCommandIfEngineFailed();
        emptyStrip();
    }
    PATTERN_LIB_DIRECTORY* dir = directory();
    if (!dir) return;
    PATTERN_LIBRARY* made = nullptr;
    dir->createPatternLib(name, &made);
    endCommandIfEngineFailed();
    m_pLibrary = made;
}

void CPatternLibBrowser::RemovePattern(int position) {
    PATTERN_LIBRARY* current = library();
    if (!current) return;
    openIfClosed(current);
    PATTERN_ELMT* pattern = nullptr;
    current->viewElementAt(position, &pattern);
    endCommandIfEngineFailed();
    if (!pattern) return;
    const std::int32_t count = current->viewElementCount();
    if (count > 1 && theSession) {
        PATTERN_ELMT* shown = nullptr;
        // The neighbour becomes the session's source before the pattern is removed: removing 0
        // takes pattern 1, removing 3 takes pattern 2.
        current->viewElementAt(position == 0 ? 1 : position - 1, &shown);
        endCommandIfEngineFailed();
        PIX_STORE* store = nullptr;
        if (shown) shown->viewPixStore(&store);
        theSession->setSrcPixStore(store);
    }
    current->removePattern(pattern);
    endCommandIfEngineFailed();
    current->commit();
    endCommandIfEngineFailed();
    if (!m_pStrip) return;
    m_pStrip->RemoveItem(position);
    if (m_pStrip->GetCount() > 0) {
        m_pStrip->SelectAll(false);
        // Selects the same neighbour in the strip, with positions already shifted: after removing
        // 0 the former 1 is now 0, and after removing 3 the neighbour is still 2.
        m_pStrip->SelectItem(position == 0 ? 0 : position - 1);
    }
}

// Counts the directory's elements of whatever type, not the patterns in them; 0 without a
// directory.
int CPatternLibBrowser::CountElements() {
    PATTERN_LIB_DIRECTORY* dir = directory();
    return dir ? dir->viewElementCount() : 0;
}

// Closes only a library chosen here, not the session's fallback, which library() answers again
// afterwards.
void CPatternLibBrowser::CloseLibrary() {
    if (m_pLibrary && m_pLibrary->isOpen()) {
        m_pLibrary->close(FALSE);
        endCommandIfEngineFailed();
    }
    m_pLibrary = nullptr;
    emptyStrip();
}

}  // namespace app::lenses
