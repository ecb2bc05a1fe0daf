// The cursors of the edit windows, chosen from the operation a window runs.
//
// VL_CURSOR is a named cursor object: it carries its name (the cursor file
// name without ".cursor") and no image. A window given one hands the name to
// its pane (CANVAS_WINDOW::setCursor), which binds it to a real cursor; a
// window without a pane does nothing with it.
//
// VL_CURSOR_MANAGER maps an operation's kind code to one of 25 named cursors
// and owns them:
//  1. The arrow and the hourglass are made at construction; every other
//     cursor is made on its first use and reused from then on.
//  2. default_cursor, current_cursor and override_cursor start as the arrow,
//     busy_cursor as the hourglass; only current_cursor ever changes.
//  3. Kinds not in the table (VL_CURSOR_KIND_TABLE) take the arrow itself.
//  4. The destructor deletes the 25 cursors and clears every member.
// The session makes one in its second start-up stage (the part
// SessionPart::CURSOR_MANAGER) and refreshes the cursors of its open windows
// after every performed operation. Engine thread only.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class BRED_LIST;
class BRED_OP;
class CANVAS_WINDOW;

inline constexpr const char* LOC_CURSOR_MANAGER_CONSTRUCT = "VL_CURSOR_MANAGER::VL_CURSOR_MANAGER( )";
inline constexpr const char* LOC_CURSOR_MANAGER_SET =
    "VL_CURSOR_MANAGER::setCursorFor( CANVAS_WINDOW *, BRED_OP *, Boolean )";

class VL_CURSOR {
public:
    // A cursor named after its file name ("zoom_in.cursor" is "zoom_in").
    explicit VL_CURSOR(const char* file_name) noexcept;
    virtual ~VL_CURSOR() = default;
    VL_CURSOR(const VL_CURSOR&) = delete;
    VL_CURSOR& operator=(const VL_CURSOR&) = delete;

    // The name the pane binds (at most 31 characters kept).
    const char* viewName() const noexcept { return name_; }

private:
    char name_[32] = {};
};

// The 25 named cursors, in the manager's member order.
enum class VL_CURSOR_ID : std::uint8_t {
    ARROW,
    HOURGLASS,
    DOT_CROSS,
    AIRBRUSH,
    CIRCLE_CROSS,
    BLUR,
    BRIGHTEN,
    CROSSHAIRS,
    PAINT,
    DARKEN,
    X_CROSS,
    DEFINE_TEXT,
    ERASE,
    FLIP,
    KNOT,
    MOVE,
    PICK_COLOR,
    REVEAL,
    ROTATE,
    SCALE,
    SHARPEN,
    SHEAR,
    SMUDGE,
    ZOOM_IN,
    ZOOM_OUT,
    COUNT
};
inline constexpr int VL_CURSOR_COUNT = static_cast<int>(VL_CURSOR_ID::COUNT);

// The cursor file name of each cursor ("arrow.cursor", ...).
const char* viewCursorFileName(VL_CURSOR_ID id) noexcept;
// The cursor of an operation kind (ARROW for kinds outside the table).
VL_CURSOR_ID cursorOfKind(std::int32_t kind) noexcept;

class VL_CURSOR_MANAGER {
public:
    // Arrow and hourglass made, the four borrowed members set. Out of
    // memory: 1 at LOC_CURSOR_MANAGER_CONSTRUCT, every cursor made so far
    // deleted and its member cleared.
    VL_CURSOR_MANAGER();
    virtual ~VL_CURSOR_MANAGER();
    VL_CURSOR_MANAGER(const VL_CURSOR_MANAGER&) = delete;
    VL_CURSOR_MANAGER& operator=(const VL_CURSOR_MANAGER&) = delete;

    // The cursor of one window: no op, default_cursor; dot, the dot-cross
    // cursor; else the cursor of the op's kind. It becomes current_cursor
    // and the window (when given) receives it. Out of memory making the
    // cursor: 1 at LOC_CURSOR_MANAGER_SET, current cursor and window left
    // as they were.
    void setCursorFor(CANVAS_WINDOW* window, BRED_OP* op, Boolean dot);
    // current_cursor := override_cursor, else default_cursor; every window
    // of the list (null: none), first to last, receives it.
    void updateCursors(BRED_LIST* list);

    // The named cursor (null until first used).
    VL_CURSOR* viewCursor(VL_CURSOR_ID id) const noexcept { return cursors_[static_cast<int>(id)]; }
    VL_CURSOR* viewDefaultCursor() const noexcept { return default_cursor_; }
    VL_CURSOR* viewBusyCursor() const noexcept { return busy_cursor_; }
    VL_CURSOR* viewCurrentCursor() const noexcept { return current_cursor_; }
    VL_CURSOR* viewOverrideCursor() const noexcept { return override_cursor_; }

private:
    // The cursor, made on first use (null with 1 reported at location).
    VL_CURSOR* useCursor(VL_CURSOR_ID id, const char* location);
    void deleteCursors() noexcept;

    VL_CURSOR* cursors_[VL_CURSOR_COUNT] = {};  // owned
    VL_CURSOR* default_cursor_ = nullptr;
    VL_CURSOR* busy_cursor_ = nullptr;
    VL_CURSOR* current_cursor_ = nullptr;
    VL_CURSOR* override_cursor_ = nullptr;
};

// Registers the session part maker of the cursor manager unless a maker is
// registered for it already (the program's start-up calls it).
void registerDefaultCursorManager() noexcept;
