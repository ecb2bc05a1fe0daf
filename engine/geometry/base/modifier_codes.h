// The modifier codes of input events: how the picture view fills the two
// 16-bit key words of a Q418_EVENT (q418_event.h) from the keys held, so that
// the shapes read the codes and never the keyboard.
//
// Codes: 16 Shift, 17 Control, 18 Alt, -1 Alt for the shape tools (with or
// without Shift), 0 none. The shape tools are the operation kinds
// 57, 60, 62 to 64, 67 to 70, 73 and 98 (the Bezier tool); for them a press
// carries 16 for Shift without Alt and -1 whenever Alt is held.
//
// Press (pressModifierCodes), in this order:
//   1. first := 16 with Shift; second := 17 with Control;
//   2. Alt held and the tool has an alternate tool: first := 18 and the press
//      goes to the alternate tool (*to_alternate TRUE);
//   3. Control without Shift: first := 17;
//   4. a shape tool: first := 16 for Shift without Alt, -1 whenever Alt is held.
// Move with the tool's flags clear (moveModifierCodes): first := 0, then 18
//   with Alt, then 17 when the key flags are exactly Control's; Shift goes to
//   the second word when Alt is held or the flags are Control's, else to the
//   first; Shift and Alt together make the first -1 (so a move with both held
//   carries -1 and 16).
// Move with the tool's flags set (flaggedMoveModifierCodes): first := 16 with
//   Shift, else the first code the other move path stored last; -1 with Alt;
//   second := 17 with Control.
// Each has a form that reads the installed platform KeyState.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/geometry/base/q418_event.h"

namespace platform {
class KeyState;
}

struct MODIFIER_CODES {
    std::int16_t first = 0;
    std::int16_t second = 0;
};

// The keys held at an event.
struct HELD_KEYS {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

HELD_KEYS heldKeys(const platform::KeyState& state) noexcept;

// Whether the operation kind is one of the shape tools (see the top).
bool isShapeToolKind(std::int16_t op_kind) noexcept;

MODIFIER_CODES pressModifierCodes(const HELD_KEYS& keys, std::int16_t op_kind, bool has_alternate_tool,
                                  Boolean* to_alternate) noexcept;
MODIFIER_CODES moveModifierCodes(const HELD_KEYS& keys, bool control_flags_only) noexcept;
MODIFIER_CODES flaggedMoveModifierCodes(const HELD_KEYS& keys, std::int16_t last_first_code) noexcept;

// The same from the keys the installed key state reports.
MODIFIER_CODES pressModifierCodes(std::int16_t op_kind, bool has_alternate_tool, Boolean* to_alternate) noexcept;

// Whether an event's codes name Shift (either word) or Alt (the shape tools'
// -1 in the first word).
inline bool hasShiftCode(const Q418_EVENT& event) noexcept {
    return event.first_key == MODIFIER_SHIFT || event.second_key == MODIFIER_SHIFT;
}
inline bool hasAltCode(const Q418_EVENT& event) noexcept { return event.first_key == MODIFIER_WITH_ALT; }
