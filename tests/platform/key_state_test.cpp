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
}

}  // namespace
