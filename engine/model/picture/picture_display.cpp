// PICTURE: the display side of the picture that the replay does not cover:
// the display colour array, the reduced copy of the work store and the
// notification of the picture's canvas windows.
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/canvas_window.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Serves what a picture's windows read apart from the replay: a private copy of the root's colour
// table, a reduced copy of the work store, and notices to the canvas windows. The colour copy is
// made at the first request and then brought up to date only by the update method, which passes it
// on when it changed. The reduced copy lives in a store borrowed from a scratch manager and is
// kept with its factor, so that a repeated factor reuses the store. Its deleter gives the store
// back, on a fresh status level when a failure is pending.
constexpr std::size_t COLOR_ARRAY_BYTES = 1024;
constexpr const char* LOC_VIEW_COLORS = "PICTURE::viewDisplayColorArray( char ** )";
constexpr const char* LOC_UPDATE_COLORS = "PICTURE::_updateDisplayColorArray( )";

// The root's colour table (1024 bytes), null when it has none or a shorter
// one.
const std::uint8_t* colorTableOf(const PICTURE_ROOT* root) {
    if (!root) return nullptr;
    std::int32_t length = 0;
    const std::uint8_t* table = root->viewColorArrayData(&length);
    // The copies and compares below take exactly 1024 bytes, so a 768-byte table counts as none
    // and a longer one is used only up to byte 1024.
    return table && length >= static_cast<std::int32_t>(COLOR_ARRAY_BYTES) ? table : nullptr;
}

// The caller owns the array. After a failed allocation the null result comes with a reported
// error, which callers test through the status.
char* newColorArray(const std::uint8_t* table, const char* location) {
    auto* array = new (std::nothrow) char[COLOR_ARRAY_BYTES];
    if (!array) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    std::memcpy(array, table, COLOR_ARRAY_BYTES);
    return array;
}

}  // namespace

void PICTURE::STORE_DELETER::operator()(PIX_STORE* store) const noexcept {
    if (!store) return;
    ENGINE_ROUTINE;
    // A failure may be what drops the store; the fresh level lets the cleanup calls run while that
    // failure stays reported below.
    if (statusFailed()) openLevel();
    store->freeData();
    SCRATCH_MANAGER* scratch = nullptr;
    if (theSession) theSession->viewScratchManager(&scratch);
    // Taken from the manager's keeping before the delete, while the pointer is still valid.
    if (scratch) scratch->removeTmpStore(store);
    delete store;
    if (statusFailed()) clearError();
}

// ---------------------------------------------------------------------------
// The display colour array

void PICTURE::viewDisplayColorArray(char** colors_ptr) {
    ENGINE_ROUTINE;
    *colors_ptr = nullptr;
    // A picture on its own file needs an open count above 0; any other needs only a root.
    const bool open = on_own_file_ ? viewOpenCount() > 0 : root_ != nullptr;
    if (!open) return;
    if (!display_colors_) {
        const std::uint8_t* table = colorTableOf(root_);
        if (table) {
            display_colors_.reset(newColorArray(table, LOC_VIEW_COLORS));
            if (statusFailed()) return;
        }
    }
    *colors_ptr = display_colors_.get();
}

void PICTURE::_updateDisplayColorArray() {
    ENGINE_ROUTINE;
    const std::uint8_t* table = colorTableOf(root_);
    if (table && display_colors_) {
        // Equal bytes end the call here, so nothing is passed on for an unchanged table.
        if (std::memcmp(display_colors_.get(), table, COLOR_ARRAY_BYTES) == 0) return;
        // Overwritten in place, so pointers handed out earlier stay valid; the reset below ends
        // them.
        std::memcpy(display_colors_.get(), table, COLOR_ARRAY_BYTES);
    } else if (display_colors_) {
        display_colors_.reset();
    } else if (table) {
        display_colors_.reset(newColorArray(table, LOC_UPDATE_COLORS));
        if (statusFailed()) return;
    } else {
        return;
    }
    // Reached only after a change; the argument is null when the table has gone.
    updateDisplayColorArray(display_colors_.get());
}

// ---------------------------------------------------------------------------
// The reduced copy

void PICTURE::makeReducedCopy(std::int32_t factor, PIX_STORE** out) {
    ENGINE_ROUTINE;
    constexpr const char* LOC_REDUCED_COPY = "PICTURE::makeReducedCopy( int, PIX_STORE** )";
    *out = nullptr;
    if (factor < 1) factor = 1;
    // A kept copy of factor 4 asked for at 2 is dropped here and a new store is fetched; asked for
    // at 4 again, it keeps its store.
    if (reduced_copy_ && reduced_factor_ != factor) {
        reduced_copy_.reset();
        reduced_factor_ = 0;
    }
    if (!reduced_copy_) {
        SCRATCH_MANAGER* scratch = scratch_;
        if (!scratch && theSession) theSession->viewScratchManager(&scratch);
        if (statusFailed()) return;
        if (!scratch) {
            reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_REDUCED_COPY);
            return;
        }
        PIX_STORE* made = nullptr;
        scratch->viewTmpStore(&made, TRUE);
        if (statusFailed()) return;
        // From here the deleter returns the store, on every failure path too.
        reduced_copy_.reset(made);
    } else {
        // The same factor: the copy is made again in the same store.
        reduced_copy_->_resetGeometry();
    }
    PIX_STORE* work = nullptr;
    viewWorkPixStore(&work);
    if (!work) work = display_store_;
    if (!work) {
        reduced_copy_.reset();
        reduced_factor_ = 0;
        reportError(PICTURE_NO_REPLAY_STORE, MSG_PICTURE_NO_REPLAY_STORE, LOC_REDUCED_COPY);
        return;
    }
    work->reduceInto(static_cast<std::uint32_t>(factor), reduced_copy_.get());
    // The reduction leaves the copy closed: it is opened for its readers.
    if (!statusFailed()) reduced_copy_->open(FALSE);
    if (statusFailed()) {
        openLevel();
        reduced_copy_.reset();
        reduced_factor_ = 0;
        return;
    }
    // Recorded only after success; the failure paths above reset copy and factor together, so 0
    // goes with no copy.
    reduced_factor_ = factor;
    *out = reduced_copy_.get();
}

// The result stays the picture's; without a reduced copy it is the current store, which the caller
// must not take for a reduced one.
void PICTURE::viewReducedCopy(PIX_STORE** out) const noexcept {
    *out = reduced_copy_ ? reduced_copy_.get() : curr_store_;
}

// ---------------------------------------------------------------------------
// The canvas windows

void PICTURE::notifyCanvasWindows(std::int32_t code) {
    ENGINE_ROUTINE;
    CANVAS_LAYER_LIST* list = nullptr;
    viewCanvasLayerList(&list);
    if (statusFailed() || !list) return;
    // The walk moves the list's cursor, so the position of a caller already walking the list is
    // saved and restored at the end.
    list->pushCursor();
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        auto* layer = static_cast<CANVAS_LAYER*>(member);
        Q418_CANVAS* canvas = layer ? layer->viewCanvas() : nullptr;
        if (CANVAS_WINDOW* window = canvas ? canvas->viewWindow() : nullptr) window->notify(code);
    }
    // A failed notice stops the loop, but the cursor must still be popped, hence the fresh level.
    if (statusFailed()) openLevel();
    list->popCursor();
}
