/*
 * Keeps the installed key state as a plain pointer and answers from a default object while that is
 * null.
 */
#include "platform/key_state.h"

namespace platform {

namespace {

const KeyState none;
const KeyState* installed = nullptr;

}  // namespace

const KeyState& keyState() noexcept { return installed ? *installed : none; }

void setKeyState(const KeyState* state) noexcept { installed = state; }

}  // namespace platform
