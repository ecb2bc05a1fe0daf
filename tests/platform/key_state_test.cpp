#include <gtest/gtest.h>

#include "platform/key_state.h"

namespace {

class ShiftHeld : public platform::KeyState {
public:
    bool isShiftDown() const override { return true; }
};

TEST(KeyStateTest, NothingIsHeldUntilAStateIsInstalled) {
    EXPECT_FALSE(platform::keyState().isShiftDown());
    EXPECT_FALSE(platform::keyState().isAltDown());
    const ShiftHeld shift;
    platform::setKeyState(&shift);
    EXPECT_TRUE(platform::keyState().isShiftDown());
    EXPECT_FALSE(platform::keyState().isControlDown());
    platform::setKeyState(nullptr);
    EXPECT_FALSE(platform::keyState().isShiftDown());
    EXPECT_FALSE(platform::keyState().isCapsLockDown());
}

// A held key is never untouched; a state that only says what is held counts
// every key that is up as untouched.
TEST(KeyStateTest, UntouchedFollowsHeldUnlessTheStateTellsMore) {
    const ShiftHeld shift;
    EXPECT_FALSE(shift.isShiftUntouched());
    EXPECT_TRUE(shift.isAltUntouched());
    EXPECT_TRUE(platform::keyState().isShiftUntouched());
}

}  // namespace

namespace {

// A state that knows only the modifiers answers for their key codes and for
// no other key.
TEST(KeyStateTest, KeyCodesOfAModifierOnlyState) {
    const ShiftHeld shift;
    EXPECT_TRUE(shift.isKeyDown(16));
    EXPECT_FALSE(shift.isKeyDown(17));
    EXPECT_FALSE(shift.isKeyDown(18));
    EXPECT_FALSE(shift.isKeyDown('A'));
    EXPECT_FALSE(platform::keyState().isKeyDown(16));
}

}  // namespace
