/*
 * Turns operation kinds into named cursors and passes the names to window panes. The manager's
 * array owns the cursor objects, and useCursor fills a slot the first time it is asked for. The
 * default, busy, current and override pointers only borrow from that array, so they are valid
 * until deleteCursors runs. setCursorFor picks a cursor for one window from its operation, while
 * updateCursors resets the current cursor and gives that one to a whole list. The session reaches
 * the manager as a part, built and destroyed through the maker registered here.
 */
#include "engine/model/session/cursor_manager.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/canvas_window.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"

namespace {

// Indexed by VL_CURSOR_ID, so the order must follow the enum: entry 2 is DOT_CROSS, entry 23
// ZOOM_IN. Reordering one without the other gives windows the wrong cursor with no error.
constexpr const char* CURSOR_FILE_NAMES[VL_CURSOR_COUNT] = {
    "arrow.cursor",       "hourglass.cursor", "dot_cross.cursor", "airbrush.cursor",   "circle_cross.cursor",
    "blur.cursor",        "brighten.cursor",  "crosshairs.cursor", "paint.cursor",     "darken.cursor",
    "x_cross.cursor",     "define_text.cursor", "erase.cursor",   "flip.cursor",       "knot.cursor",
    "move.cursor",        "pick_color.cursor", "reveal.cursor",   "rotate.cursor",     "scale.cursor",
    "sharpen.cursor",     "shear.cursor",     "smudge.cursor",    "zoom_in.cursor",    "zoom_out.cursor",
};

constexpr const char* CURSOR_SUFFIX = ".cursor";

}  // namespace

VL_CURSOR::VL_CURSOR(const char* file_name) noexcept {
    if (!file_name) return;
    std::size_t length = std::strlen(file_name);
    const std::size_t suffix = std::strlen(CURSOR_SUFFIX);
    // The length test comes first so that a name shorter than the suffix is never read from before
    // its start. "zoom_in.cursor" has 14 characters and the suffix 7, which leaves the 7 of
    // "zoom_in".
    if (length >= suffix && std::strcmp(file_name + length - suffix, CURSOR_SUFFIX) == 0) length -= suffix;
    // name_ starts zeroed, so copying at most 31 of its 32 bytes keeps the terminating zero.
    if (length >= sizeof(name_)) length = sizeof(name_) - 1;
    std::memcpy(name_, file_name, length);
}

const char* viewCursorFileName(VL_CURSOR_ID id) noexcept {
    const int i = static_cast<int>(id);
    // An id outside the table, COUNT included, gives an empty string and not null, so callers can
    // use the result as text without a test.
    return i >= 0 && i < VL_CURSOR_COUNT ? CURSOR_FILE_NAMES[i] : "";
}

VL_CURSOR_ID cursorOfKind(std::int32_t kind) noexcept {
    switch (kind) {
        case 1: return VL_CURSOR_ID::ERASE;
        case 2: return VL_CURSOR_ID::BLUR;
        case 3: return VL_CURSOR_ID::SHARPEN;
        case 4: case 13: case 62: case 66: case 68: case 69: case 70: return VL_CURSOR_ID::CROSSHAIRS;
        case 6: return VL_CURSOR_ID::BRIGHTEN;
        case 7: return VL_CURSOR_ID::DARKEN;
        case 8: return VL_CURSOR_ID::REVEAL;
        case 9: case 12: case 22: case 32: case 39: return VL_CURSOR_ID::PAINT;
        case 31: return VL_CURSOR_ID::SMUDGE;
        case 40: return VL_CURSOR_ID::AIRBRUSH;
        case 57: case 63: return VL_CURSOR_ID::CIRCLE_CROSS;
        case 58: case 59: return VL_CURSOR_ID::X_CROSS;
        case 60: return VL_CURSOR_ID::DEFINE_TEXT;
        case 61: return VL_CURSOR_ID::FLIP;
        case 64: return VL_CURSOR_ID::KNOT;
        case 65: return VL_CURSOR_ID::MOVE;
        case 67: return VL_CURSOR_ID::PICK_COLOR;
        case 71: return VL_CURSOR_ID::ROTATE;
        case 72: return VL_CURSOR_ID::SCALE;
        case 74: return VL_CURSOR_ID::SHEAR;
        case 76: return VL_CURSOR_ID::ZOOM_IN;
        case 77: return VL_CURSOR_ID::ZOOM_OUT;
        default: return VL_CURSOR_ID::ARROW;
    }
}

// ---------------------------------------------------------------------------
// VL_CURSOR_MANAGER

VL_CURSOR_MANAGER::VL_CURSOR_MANAGER() {
    ENGINE_ROUTINE;
    // With a failure already pending nothing is built and the default cursor stays null, which the
    // part maker below takes as a failed construction.
    if (statusFailed()) return;
    VL_CURSOR* arrow = useCursor(VL_CURSOR_ID::ARROW, LOC_CURSOR_MANAGER_CONSTRUCT);
    VL_CURSOR* hourglass = arrow ? useCursor(VL_CURSOR_ID::HOURGLASS, LOC_CURSOR_MANAGER_CONSTRUCT) : nullptr;
    if (!arrow || !hourglass) {
        deleteCursors();
        return;
    }
    // Set only once both cursors exist, so a non-null default cursor means the manager is
    // complete.
    default_cursor_ = arrow;
    current_cursor_ = arrow;
    override_cursor_ = arrow;
    busy_cursor_ = hourglass;
}

VL_CURSOR_MANAGER::~VL_CURSOR_MANAGER() { deleteCursors(); }

void VL_CURSOR_MANAGER::deleteCursors() noexcept {
    // Iterating by reference clears the slots themselves. A second run then deletes only nulls, as
    // when the destructor follows a constructor that gave up.
    for (VL_CURSOR*& cursor : cursors_) {
        delete cursor;
        cursor = nullptr;
    }
    default_cursor_ = nullptr;
    busy_cursor_ = nullptr;
    current_cursor_ = nullptr;
    override_cursor_ = nullptr;
}

VL_CURSOR* VL_CURSOR_MANAGER::useCursor(VL_CURSOR_ID id, const char* location) {
    // A reference to the slot, so the new cursor is stored as it is made. After a failed
    // allocation the slot is still null and the next call tries again. The id is not range-checked
    // and must be below COUNT.
    VL_CURSOR*& cursor = cursors_[static_cast<int>(id)];
    if (cursor) return cursor;
    cursor = new (std::nothrow) VL_CURSOR(viewCursorFileName(id));
    if (!cursor) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return cursor;
}

void VL_CURSOR_MANAGER::setCursorFor(CANVAS_WINDOW* window, BRED_OP* op, Boolean dot) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VL_CURSOR* cursor = default_cursor_;
    if (op) {
        // dot takes precedence over the operation's kind, but counts only when there is an
        // operation.
        const VL_CURSOR_ID id = dot ? VL_CURSOR_ID::DOT_CROSS : cursorOfKind(op->viewKind());
        cursor = useCursor(id, LOC_CURSOR_MANAGER_SET);
        if (!cursor) return;
    }
    current_cursor_ = cursor;
    if (window) window->setCursor(cursor);
}

void VL_CURSOR_MANAGER::updateCursors(BRED_LIST* list) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    current_cursor_ = override_cursor_ ? override_cursor_ : default_cursor_;
    if (!list) return;
    // This cursor is the list's own position, not a mouse cursor. Saving it lets a caller that is
    // itself walking the list carry on after the loop below has moved it.
    list->pushCursor();
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    // A failure ends the walk early but still reaches popCursor, so push and pop stay paired.
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        static_cast<BRED*>(member)->setCursor(current_cursor_);
    list->popCursor();
}

// ---------------------------------------------------------------------------
// The window's side and the session part

void CANVAS_WINDOW::setCursor(const VL_CURSOR* cursor) {
    if (window_view_ && cursor) window_view_->setCursor(cursor->viewName());
}

void registerDefaultCursorManager() noexcept {
    if (viewSessionPartMaker(SessionPart::CURSOR_MANAGER).make) return;
    // A manager whose construction failed is no part: the start-up then
    // stops with the manager's failure.
    SESSION_PART_MAKER maker;
    maker.make = []() -> void* {
        auto* manager = new (std::nothrow) VL_CURSOR_MANAGER;
        if (manager && !manager->viewDefaultCursor()) {
            delete manager;
            manager = nullptr;
        }
        return manager;
    };
    // The part is held as a void pointer, so it must be cast back to the type that make created
    // before it is deleted.
    maker.destroy = [](void* part) noexcept { delete static_cast<VL_CURSOR_MANAGER*>(part); };
    registerSessionPart(SessionPart::CURSOR_MANAGER, maker);
}

VL_CURSOR_MANAGER* SESSION::viewCursorManager() const noexcept {
    return parts_ ? static_cast<VL_CURSOR_MANAGER*>(parts_->view(SessionPart::CURSOR_MANAGER)) : nullptr;
}

// Both pointers must be valid, since the headless size is written first. It remains the answer
// when no main_client_area_ callback is set.
void SESSION::viewMainClientSize(std::int32_t* width, std::int32_t* height) const {
    *width = HEADLESS_CLIENT_WIDTH;
    *height = HEADLESS_CLIENT_HEIGHT;
    if (main_client_area_) main_client_area_(width, height);
}
