// The tool windows and palettes that follow what the session announces.
//
// Each registers with the session under its role and is told every change
// code the session broadcasts (engine/model/session/change_codes.h):
//  1. The session walks the roles in the order of CHANGE_LISTENER_ROLE
//     (locator, tool options palette, densitometer, Tools palette, texture
//     page, keyframe editor, operation-mask library panel); a role without
//     a listener is passed over.
//  2. A listener is told a code only while it is listening: what that means
//     is the listener's own (the locator: it exists and has a window; the
//     tool options palette: it is shown; the densitometer: it is visible;
//     the Tools palette: its window exists and is visible; the texture page
//     and the keyframe editor: they exist and have a window; the mask
//     library panel: its dialog has a window).
//  3. A listener ignores the codes it does not handle. A failure it leaves
//     on the status stack stops the broadcast there, for the caller.
//  4. A listener stays registered (not owned) until it or null is set in
//     its place; whoever registers one removes it before it goes away.
#pragma once

#include <cstddef>

#include "engine/foundation/core/engine_types.h"
#include "engine/model/session/change_codes.h"

enum class CHANGE_LISTENER_ROLE : std::size_t {
    LOCATOR = 0,
    TOOL_OPTIONS,
    DENSITOMETER,
    TOOLS_PALETTE,
    TEXTURE_PAGE,
    KEYFRAME_EDITOR,
    OPERATION_MASK,
};
inline constexpr std::size_t CHANGE_LISTENER_ROLE_COUNT = 7;

class ChangeListener {
public:
    virtual ~ChangeListener() = default;
    // Whether the broadcast tells this listener (protocol 2).
    virtual Boolean isListening() = 0;
    // Reacts to a code (protocol 3).
    virtual void noteChange(CHANGE_CODE code) = 0;
};
