/*
 * Turns the held keys into the two code words of an input event, with separate rules for a press
 * and for two sorts of move. Later assignments overwrite earlier ones, so the order of the steps
 * sets which key wins.
 */
#include "engine/geometry/base/modifier_codes.h"

#include "platform/key_state.h"

HELD_KEYS heldKeys(const platform::KeyState& state) noexcept {
    HELD_KEYS keys;
    keys.shift = state.isShiftDown();
    keys.control = state.isControlDown();
    keys.alt = state.isAltDown();
    return keys;
}

bool isShapeToolKind(std::int16_t k) noexcept {
    return k == 57 || k == 60 || (k >= 62 && k <= 64) || (k >= 67 && k <= 70) || k == 73 || k == 98;
}

MODIFIER_CODES pressModifierCodes(const HELD_KEYS& keys, std::int16_t op_kind, bool has_alternate_tool,
                                  Boolean* to_alternate) noexcept {
    MODIFIER_CODES codes;
    if (to_alternate) *to_alternate = FALSE;
    if (keys.shift) codes.first = MODIFIER_SHIFT;
    if (keys.control) codes.second = MODIFIER_CONTROL;
    if (keys.alt && has_alternate_tool) {
        codes.first = MODIFIER_ALT;
        if (to_alternate) *to_alternate = TRUE;
    }
    // Overwrites the 18 stored for Alt but leaves *to_alternate TRUE: Control and Alt with an
    // alternate tool give 17 in both words, unless the shape tool step below makes the first -1.
    if (keys.control && !keys.shift) codes.first = MODIFIER_CONTROL;
    if (isShapeToolKind(op_kind)) {
        if (keys.shift && !keys.alt) codes.first = MODIFIER_SHIFT;
        if (keys.alt) codes.first = MODIFIER_WITH_ALT;
    }
    return codes;
}

MODIFIER_CODES moveModifierCodes(const HELD_KEYS& keys, bool control_flags_only) noexcept {
    MODIFIER_CODES codes;
    if (keys.alt) codes.first = MODIFIER_ALT;
    if (control_flags_only) codes.first = MODIFIER_CONTROL;
    if (keys.shift) {
        // The first word is already taken here, so Shift moves to the second and both keys stay
        // visible to the reader.
        if (keys.alt || control_flags_only) {
            codes.second = MODIFIER_SHIFT;
        } else {
            codes.first = MODIFIER_SHIFT;
        }
        if (keys.alt) codes.first = MODIFIER_WITH_ALT;
    }
    return codes;
}

MODIFIER_CODES flaggedMoveModifierCodes(const HELD_KEYS& keys, std::int16_t last_first_code) noexcept {
    MODIFIER_CODES codes;
    // Without Shift or Alt the caller's earlier code carries on; Control never replaces it, since
    // it goes only to the second word.
    codes.first = keys.shift ? MODIFIER_SHIFT : last_first_code;
    if (keys.alt) codes.first = MODIFIER_WITH_ALT;
    if (keys.control) codes.second = MODIFIER_CONTROL;
    return codes;
}

MODIFIER_CODES pressModifierCodes(std::int16_t op_kind, bool has_alternate_tool, Boolean* to_alternate) noexcept {
    return pressModifierCodes(heldKeys(platform::keyState()), op_kind, has_alternate_tool, to_alternate);
}
