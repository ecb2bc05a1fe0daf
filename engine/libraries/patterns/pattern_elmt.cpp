/*
 * Builds, names, reads and deletes the elements of a pattern library, and holds the
 * PATTERN_LIBRARY methods that add, find, count and remove them. addPattern() makes an element,
 * has createFrom() fill its two links through makeStore(), and appends it to the library's list.
 * The raster stores hang on the element's links, so the destructor reaches them from there,
 * whether the element was finished or not.
 */
#include "engine/libraries/patterns/pattern_elmt.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster_file.h"

namespace {
constexpr const char* LOC_CREATE_FROM = "PATTERN_ELMT::createFrom( PIX_STORE *, const BBOX&, \t\t\t\tOP_RASTER_MGR *, vchar * )";
constexpr const char* LOC_ADD = "PATTERN_LIBRARY::addPattern( PIX_STORE *, const BBOX&, char *, PIX_STORE *, const BBOX& )";

// The width or height of a box: 0 when it is empty.
std::uint32_t sideOf(std::int32_t low, std::int32_t high, const BBOX& box) noexcept {
    // Box edges are inclusive: 10 to 19 is 10 wide. A box that is empty in one direction gives 0
    // for both its sides.
    if (box.right < box.left || box.bottom < box.top) return 0;
    return static_cast<std::uint32_t>(high - low + 1);
}
}  // namespace

PATTERN_ELMT::PATTERN_ELMT(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

PATTERN_ELMT::~PATTERN_ELMT() {
    // On an unload the file deletes its loaded objects itself, so deleting the stores here as well
    // would free them twice.
    if (isUnloaded() || !std::as_const(*this).viewBody()) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // Both links are read before the first one is cleared. A link is set to null before its store
    // is deleted, so it never names an object that is gone.
    auto* pattern = dynamic_cast<PIX_STORE*>(viewLinkSlot(PATTERN_LINK).object);
    auto* thumbnail = dynamic_cast<PIX_STORE*>(viewLinkSlot(THUMBNAIL_LINK).object);
    setLinkAt(PATTERN_LINK, nullptr);
    if (pattern) {
        pattern->_resetGeometry();
        delete pattern;
    }
    // A thumbnail in a file is the file's; one in no file is ours.
    if (thumbnail && !thumbnail->isAttached()) {
        setLinkAt(THUMBNAIL_LINK, nullptr);
        thumbnail->_resetGeometry();
        delete thumbnail;
    }
    if (statusFailed()) clearError();
}

void PATTERN_ELMT::makeStore(int link, PIX_STORE* source, const BBOX& box, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // Without a manager the store is built with no object file.
    PERS_OBJECT_FILE* file = mgr ? mgr->viewObjectFile() : nullptr;
    auto* store = new (std::nothrow) RASTER_FILE(
        Boolean{TRUE}, file, ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE, RASTER_FILE::LINK_SIZE));
    if (!store) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_FROM);
        return;
    }
    if (statusFailed()) {
        delete store;
        return;
    }
    // The store is linked before it is filled, so if createBlank() or copyFrom() fails the
    // element's destructor can still reach it.
    setLinkAt(link, store);
    BBOX whole;
    if (source) source->viewBBox(&whole);
    // The BBOX constructor takes top, left, right, bottom. With a box from 10 to 99 across and a
    // source from 0 to 63, the clipped box runs from 10 to 63 and the store is 54 wide. Without a
    // source both sides are 0 and no pixels are made.
    const BBOX clipped(std::max(box.top, whole.top), std::max(box.left, whole.left), std::min(box.right, whole.right),
                       std::min(box.bottom, whole.bottom));
    const std::uint32_t width = source ? sideOf(clipped.left, clipped.right, clipped) : 0;
    const std::uint32_t height = source ? sideOf(clipped.top, clipped.bottom, clipped) : 0;
    // An empty box leaves the store 0 by 0 (unset).
    if (width == 0 || height == 0) return;
    {
        // The blank pages take the pixels at once: they go to the file once,
        // with them, not early as zeros first.
        Q418_EARLY_HOLD hold(file && file->viewStore() ? file->viewStore()->viewContainer() : nullptr);
        store->createBlank(width, height, RGBA8, 0, 0, 0);
    }
    if (statusFailed()) return;
    LONG_POINT at(clipped.left, clipped.top);
    store->copyFrom(source, clipped, at, 1.0f, -1, -1, 0);
}

void PATTERN_ELMT::createFrom(PIX_STORE* source, const BBOX& box, OP_RASTER_MGR* mgr, const char* name,
                              PIX_STORE* thumbnail, const BBOX& thumbnail_box) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setLinkAt(PATTERN_LINK, nullptr);
    makeStore(PATTERN_LINK, source, box, mgr);
    if (statusFailed()) return;
    setLinkAt(THUMBNAIL_LINK, nullptr);
    makeStore(THUMBNAIL_LINK, thumbnail, thumbnail_box, mgr);
    if (statusFailed()) return;
    setName(name);
}

// A link that holds an object of another type gives null, as does an element without a body.
void PATTERN_ELMT::viewPixStore(PIX_STORE** store) const noexcept {
    *store = viewBody() ? dynamic_cast<PIX_STORE*>(viewLinkSlot(PATTERN_LINK).object) : nullptr;
}

void PATTERN_ELMT::viewThumbnail(PIX_STORE** store) const noexcept {
    *store = viewBody() ? dynamic_cast<PIX_STORE*>(viewLinkSlot(THUMBNAIL_LINK).object) : nullptr;
}

const char* PATTERN_ELMT::viewName() const noexcept {
    return viewBody() ? reinterpret_cast<const char*>(viewBody() + NAME_OFFSET) : "";
}

void PATTERN_ELMT::setName(const char* name) noexcept {
    if (!viewBody()) return;
    std::uint8_t* at = viewBody() + NAME_OFFSET;
    // The whole field is zeroed first, so no tail of a longer old name remains and the last byte
    // is always NUL. A null name leaves the field empty.
    std::memset(at, 0, NAME_FIELD);
    if (name) std::memcpy(at, name, std::min(std::strlen(name), NAME_FIELD - 1));
}

void registerPatternClasses() { PERS_CLASS_FACTORY::registerLoadOf<PATTERN_ELMT>(); }

// ----- PATTERN_LIBRARY's elements

void PATTERN_LIBRARY::addPattern(PIX_STORE* source, const BBOX& box, const char* name, PIX_STORE* thumbnail,
                                 const BBOX& thumbnail_box) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    PERS_LINKED_LIST* list = nullptr;
    viewList(&list);
    if (statusFailed()) return;
    auto* element = new (std::nothrow) PATTERN_ELMT;
    if (!element) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD);
        return;
    }
    OP_RASTER_MGR* mgr = nullptr;
    viewOpRasterMgr(&mgr);
    if (!statusFailed()) element->createFrom(source, box, mgr, name, thumbnail, thumbnail_box);
    // viewList() can succeed and still give no list. That counts as an invalid invocation, and the
    // element just filled is deleted below.
    if (!statusFailed() && !list) reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_ADD);
    if (!statusFailed()) list->addAtEnd(element);
    if (!statusFailed()) return;
    // Reached only after a failure, while the element still belongs to this method. The new level
    // lets its destructor work in spite of the pending error.
    openLevel();
    delete element;
}

void PATTERN_LIBRARY::viewElementAt(std::int32_t position, PATTERN_ELMT** element) {
    ENGINE_ROUTINE;
    *element = nullptr;
    PERS_LINKED_LIST* list = nullptr;
    viewList(&list);
    if (statusFailed() || !list || position < 0) return;
    // The walk moves the list's own cursor, so the position is saved here and put back by
    // popCursor(); a caller in the middle of its own walk keeps its place.
    list->pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    // viewFirst() gives position 0, so position 2 takes two viewNext() calls. Past the end found
    // turns FALSE and *element stays null.
    for (std::int32_t i = 0; i < position && found && !statusFailed(); ++i) list->viewNext(&member, &found);
    if (found && !statusFailed()) *element = dynamic_cast<PATTERN_ELMT*>(member);
    const bool failed = statusFailed();
    // The saved cursor has to come off after a failed walk too, so popCursor() gets a level
    // without the error.
    if (failed) openLevel();
    list->popCursor();
}

std::int32_t PATTERN_LIBRARY::viewElementCount() {
    ENGINE_ROUTINE;
    PERS_LINKED_LIST* list = nullptr;
    viewList(&list);
    if (statusFailed() || !list) return 0;
    // An empty list gives 0, just like a missing list or a failure above.
    return static_cast<std::int32_t>(list->viewCount());
}

void PATTERN_LIBRARY::removePattern(PATTERN_ELMT* element) {
    ENGINE_ROUTINE;
    if (!element || statusFailed()) return;
    PERS_LINKED_LIST* list = nullptr;
    viewList(&list);
    if (statusFailed() || !list) return;
    list->removeMember(element);
    if (statusFailed()) return;
    // Deleted only once it is off the list, which would otherwise keep a member that no longer
    // exists. After a failed removal the element is left alive.
    delete element;
}
