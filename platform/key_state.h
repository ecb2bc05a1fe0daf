// KeyState: whether Shift, Control and Alt are held now, as the keyboard
// tells (not as an input event's modifier codes tell). The interactive Bezier
// curve reads it to choose its cursor.
//
// An injected service: the program installs the state of its window system;
// tests install their own. Without one nothing is held.
#pragma once

namespace platform {

class KeyState {
public:
    virtual ~KeyState() = default;
    virtual bool isShiftDown() const { return false; }
    virtual bool isControlDown() const { return false; }
    virtual bool isAltDown() const { return false; }
};

// The installed key state (one that answers "not held" when none is).
const KeyState& keyState() noexcept;
// Installs a key state (null: none); the caller keeps it alive while it is
// installed.
void setKeyState(const KeyState* state) noexcept;

}  // namespace platform
