// Q418_EVENT: the record in which the picture view hands one mouse or keyboard
// event to the engine. The kind of an event is told by the handler that
// receives it, not by a field. The record is passed by reference and not kept
// beyond the call. It lives with the shapes, which are driven by these events
// (the operations above route them).
//
// Event types and their records: 1 press (DOWN_EVENT), 2 release (UP_EVENT),
// 3 exit (EXIT_EVENT), 4 drag (DRAG_EVENT), 5 (TYPE5_EVENT, no named kind),
// 6 multi-click (MULTI_CLICK_EVENT), 7 key (VL_KEY_EVENT), 8 motion
// (MOTION_EVENT), 9 (TYPE9_EVENT, no named kind).
//
// VL_KEY_EVENT is the key-down record: the same fields plus the key message's
// virtual key code (13 Enter, 37 to 40 the arrow keys left, up, right, down),
// repeat count and key flags.
#pragma once

#include <cstdint>

#include "engine/foundation/core/points.h"

struct Q418_EVENT {
    // Window position, in picture coordinates once the edit controller has
    // converted it.
    FLOAT_POINT position;
    // Modifier that governs the gesture: 16 Shift, 17 Control, 18 Alt, -1
    // Shift with Alt, 0 none.
    std::int16_t first_key = 0;
    // A second held modifier: 16 or 17, 0 none.
    std::int16_t second_key = 0;
    // Set while a dialog that takes clicks on the picture is open.
    std::uint8_t picking_flag = 0;

    Q418_EVENT() noexcept = default;  // every field 0
};

inline constexpr std::int32_t EVENT_DOWN = 1;
inline constexpr std::int32_t EVENT_UP = 2;
inline constexpr std::int32_t EVENT_EXIT = 3;
inline constexpr std::int32_t EVENT_DRAG = 4;
inline constexpr std::int32_t EVENT_TYPE5 = 5;
inline constexpr std::int32_t EVENT_MULTI_CLICK = 6;
inline constexpr std::int32_t EVENT_KEY = 7;
inline constexpr std::int32_t EVENT_MOTION = 8;
inline constexpr std::int32_t EVENT_TYPE9 = 9;

// Modifier codes of the two key words.
inline constexpr std::int16_t MODIFIER_SHIFT = 16;
inline constexpr std::int16_t MODIFIER_CONTROL = 17;
inline constexpr std::int16_t MODIFIER_ALT = 18;
inline constexpr std::int16_t MODIFIER_WITH_ALT = -1;

// Virtual key codes of VL_KEY_EVENT::key_code that the shapes and ops act on.
inline constexpr std::uint32_t KEY_ENTER = 13;
inline constexpr std::uint32_t KEY_LEFT = 37;
inline constexpr std::uint32_t KEY_UP = 38;
inline constexpr std::uint32_t KEY_RIGHT = 39;
inline constexpr std::uint32_t KEY_DOWN = 40;

struct DOWN_EVENT : Q418_EVENT {};
struct UP_EVENT : Q418_EVENT {};
struct EXIT_EVENT : Q418_EVENT {};
struct DRAG_EVENT : Q418_EVENT {};
struct TYPE5_EVENT : Q418_EVENT {};
struct MULTI_CLICK_EVENT : Q418_EVENT {};
struct MOTION_EVENT : Q418_EVENT {};
struct TYPE9_EVENT : Q418_EVENT {};
// The names the operation framework gives types 5 and 9.
using ENTER_EVENT = TYPE5_EVENT;
using AUX_EVENT = TYPE9_EVENT;

struct VL_KEY_EVENT : Q418_EVENT {
    std::uint32_t key_code = 0;
    std::uint32_t repeat_count = 0;
    std::uint32_t key_flags = 0;

    // An empty event record carrying the key message's three values.
    explicit VL_KEY_EVENT(std::uint32_t key_code_ = 0, std::uint32_t repeat_count_ = 0,
                 std::uint32_t key_flags_ = 0) noexcept
        : key_code(key_code_), repeat_count(repeat_count_), key_flags(key_flags_) {}
};
