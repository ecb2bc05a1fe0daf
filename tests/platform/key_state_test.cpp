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
