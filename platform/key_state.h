// KeyState: whether Shift, Control, Alt and Caps Lock are held now, as the
// keyboard tells (not as an input event's modifier codes tell). The
// interactive Bezier curve and the knot tool read it to choose their cursors
// and what a press does.
//
// "Untouched" is stronger than "not held": the key is up and was not pressed
// since the previous such question about it (a quick tap in between counts
// as a touch). A state that cannot tell answers "not held".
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
    virtual bool isCapsLockDown() const { return false; }
    virtual bool isShiftUntouched() const { return !isShiftDown(); }
    virtual bool isAltUntouched() const { return !isAltDown(); }
    // Whether the key of a virtual-key code (platform/ui/virtual_keys.h) is
    // held. A state that knows only the modifiers answers for Shift (16),
    // Control (17) and Alt (18) and "not held" for every other key.
    virtual bool isKeyDown(int virtual_key) const {
        return (virtual_key == 16 && isShiftDown()) || (virtual_key == 17 && isControlDown()) ||
               (virtual_key == 18 && isAltDown());
    }
};

// The installed key state (one that answers "not held" when none is).
const KeyState& keyState() noexcept;
// Installs a key state (null: none); the caller keeps it alive while it is
// installed.
void setKeyState(const KeyState* state) noexcept;

}  // namespace platform
