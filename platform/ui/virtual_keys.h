// Virtual key codes: the one table that turns the toolkit's keys into the
// key codes the editor's key rules are written in (8 Backspace, 9 Tab,
// 13 Enter, 16 Shift, 17 Control, 18 Alt, 20 Caps Lock, 27 Escape,
// 32 Space, 33 to 40 Page Up, Page Down, End, Home, Left, Up, Right, Down,
// 43 the plus key, 44 Print Screen, 45 Insert, 46 Delete, 47 the slash key,
// 48 to 57 the digits, 65 to 90 the letters, 96 to 111 the keypad, 112 to
// 135 F1 to F24, 144 Num Lock, 145 Scroll Lock, 186 to 192 and 219 to 222
// the punctuation keys), and the keyboard state the program reads: which of
// those keys are held, Caps Lock's toggle included, fed from the toolkit's
// key events by an application-wide event filter.
//
// GUI thread only.
#pragma once

#include <Qt>

#include <bitset>
#include <typeinfo>

#include "platform/key_state.h"

class QKeyEvent;

namespace platform::ui {

// The key codes the view and the frames name.
inline constexpr int VK_BACK = 8;
inline constexpr int VK_TAB = 9;
inline constexpr int VK_RETURN = 13;
inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_MENU = 18;
inline constexpr int VK_CAPITAL = 20;
inline constexpr int VK_ESCAPE = 27;
inline constexpr int VK_SPACE = 32;
inline constexpr int VK_END = 35;
inline constexpr int VK_HOME = 36;
inline constexpr int VK_LEFT = 37;
inline constexpr int VK_UP = 38;
inline constexpr int VK_RIGHT = 39;
inline constexpr int VK_DOWN = 40;
inline constexpr int VK_PLUS_KEY = 43;
inline constexpr int VK_SNAPSHOT = 44;
inline constexpr int VK_DELETE = 46;
inline constexpr int VK_SLASH_KEY = 47;
inline constexpr int VK_F1 = 112;
inline constexpr int VK_F10 = 121;
inline constexpr int VK_F2 = 113;
inline constexpr int VK_F9 = 120;
inline constexpr int VK_F11 = 122;
inline constexpr int VK_F12 = 123;
inline constexpr int VK_COUNT = 256;

// The key code of a toolkit key (keypad: the key came with the keypad
// modifier); 0 for a key outside the table.
int virtualKeyOf(int qt_key, bool keypad) noexcept;
// The key code of a key event (its key, its keypad modifier).
int virtualKeyOf(const QKeyEvent& event) noexcept;

// The keys held now as the key events told them.
class ToolkitKeyState : public platform::KeyState {
public:
    bool isShiftDown() const override { return isDown(VK_SHIFT); }
    bool isControlDown() const override { return isDown(VK_CONTROL); }
    bool isAltDown() const override { return isDown(VK_MENU); }
    bool isCapsLockDown() const override { return caps_lock_; }
    bool isKeyDown(int virtual_key) const override { return isDown(virtual_key); }

    bool isDown(int vk) const noexcept { return vk > 0 && vk < VK_COUNT && down_[static_cast<std::size_t>(vk)]; }
    // A key went down or up (Caps Lock toggles when it goes down from up,
    // not at a repeat).
    void noteKey(int vk, bool down, bool repeat = false) noexcept;
    // A key event of the toolkit (press or release; others are ignored).
    void noteEvent(const QKeyEvent& event) noexcept;
    // Every key up (the application lost the keyboard); Caps Lock kept.
    void releaseAll() noexcept;

private:
    std::bitset<VK_COUNT> down_;
    bool caps_lock_ = false;
};

// The program's keyboard state (one per process).
ToolkitKeyState& toolkitKeyState() noexcept;
// Feeds toolkitKeyState from every key event of the application (an event
// filter on the application object, installed once; nothing without an
// application).
void installToolkitKeyFeed();
// The feed, and toolkitKeyState installed as the process's key state unless
// another one is installed already. Inline: the key state lives in the
// toolkit-free platform library, which the program links and this shared
// library does not.
inline void installToolkitKeyState() {
    installToolkitKeyFeed();
    // The bare state is the "nothing installed" answer.
    const platform::KeyState& installed = platform::keyState();
    if (typeid(installed) == typeid(platform::KeyState)) platform::setKeyState(&toolkitKeyState());
}

}  // namespace platform::ui
