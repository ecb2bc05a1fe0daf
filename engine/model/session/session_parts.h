// The session's parts whose classes belong to subsystems above the session
// or not built yet: the cursor manager, the tool manager, the border
// interpreter, the painting tools' brush settings, the filter plug-in host,
// the library folders and caches, the content search's op, the text tool's
// two ops. Each owning
// subsystem registers the maker of its part at start-up, as it registers
// its persistent classes, so the session includes no higher layer; a part
// nobody registered is null in the session, which then goes without it.
//
// The session makes its parts in its start-up order and deletes them in its
// own order (engine/model/session/session.h); it keeps each as an opaque
// pointer that only the part's own code interprets. Engine thread only.
#pragma once

#include <cstdint>
#include <new>

enum class SessionPart : std::uint8_t {
    BORDER_INTERP,           // made at construction, with the fill interpreter
    CURSOR_MANAGER,          // made by the second stage, after the page list
    TOOL_MANAGER,            // made by the second stage, after the edit-window list
    BRUSH_SETTINGS,          // the painting tools' settings, reset by the second stage
    PLUG_IN_EFFECT_MANAGER,  // made on first request
    BRUSH_LIB_DIRECTORY,     // made on first request
    PATTERN_LIB_DIRECTORY,   // made on first request
    TEXTURE_LIB_DIRECTORY,   // made on first request
    PATTERN_LIB_CACHE,       // made on first request
    BRUSH_LIB_CACHE,         // made on first request
    TEXTURE_LIB_CACHE,       // made on first request
    TEXT_SEARCH_OP,          // made on first request
    DEFINE_TEXT_OP,          // made on first request (held as a BRED_OP)
    MODIFY_TEXT_OP,          // made on first request (held as a BRED_OP)
    COUNT
};
inline constexpr int SESSION_PART_COUNT = static_cast<int>(SessionPart::COUNT);

// Makes a part (null: it cannot be made; nothing is reported) and deletes
// one it made. start, when given, is called once the second stage has made
// every part: the brush settings reset themselves there.
struct SESSION_PART_MAKER {
    void* (*make)() = nullptr;
    void (*destroy)(void* part) noexcept = nullptr;
    void (*start)(void* part) = nullptr;
};

// Registers the maker of a part, replacing the one registered before (a
// maker without make or destroy unregisters the part).
void registerSessionPart(SessionPart part, const SESSION_PART_MAKER& maker) noexcept;
// The maker of a class with a constructor for objects in memory.
template <class T>
SESSION_PART_MAKER sessionPartMakerOf(void (*start)(void*) = nullptr) {
    return SESSION_PART_MAKER{[]() -> void* { return new (std::nothrow) T; },
                              [](void* part) noexcept { delete static_cast<T*>(part); }, start};
}
// The maker registered for a part (make null: none).
const SESSION_PART_MAKER& viewSessionPartMaker(SessionPart part) noexcept;
// The part's name, as the tests list them ("CursorManager").
const char* viewSessionPartName(SessionPart part) noexcept;

class SESSION;

// The part of the session (null: none): those the start-up makes as they
// are (null without a maker); the plug-in host, the library folders and
// caches and the search op made on first request. Out of memory: 1 at the
// part's accessor ("SESSION::viewBrushLibCache( )", ...) and null. A null
// session: null.
void* viewSessionPart(SESSION* session, SessionPart part);
// The location a part's failure is reported at.
const char* viewSessionPartLocation(SessionPart part) noexcept;

// The parts one session holds: each made through its registered maker and
// deleted through the same maker, whatever is registered by then.
class SessionParts {
public:
    SessionParts() = default;
    ~SessionParts() { destroyAll(); }
    SessionParts(const SessionParts&) = delete;
    SessionParts& operator=(const SessionParts&) = delete;

    // Makes the part when it is not made yet. FALSE when a maker is
    // registered and could not make it (out of memory); TRUE otherwise, a
    // part without a maker staying null.
    bool make(SessionPart part) noexcept;
    // The part (null: not made).
    void* view(SessionPart part) const noexcept { return parts_[index(part)].object; }
    // Calls the part's start, when it is made and its maker has one.
    void start(SessionPart part);
    // Deletes the part (nothing when it is not made).
    void destroy(SessionPart part) noexcept;
    void destroyAll() noexcept;

private:
    struct HELD {
        void* object = nullptr;
        void (*destroy)(void*) noexcept = nullptr;
        void (*start)(void*) = nullptr;
    };
    static int index(SessionPart part) noexcept { return static_cast<int>(part); }
    HELD parts_[SESSION_PART_COUNT];
};
