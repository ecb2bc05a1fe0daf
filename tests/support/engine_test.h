// Shared helpers for engine tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/core/status_stack.h"

// Every engine test starts and ends with a clean status stack; a failure left
// pending by the code under test fails the test that left it.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(&statusStack, 0, sizeof statusStack); }
    void TearDown() override {
        EXPECT_EQ(statusStack.call_depth, 0) << "unbalanced entry/exit steps";
        EXPECT_EQ(statusStack.current_level, 0);
        std::memset(&statusStack, 0, sizeof statusStack);
    }

    // The pending failure as "code message @ location", or "" when none.
    static std::string pending() {
        if (!statusFailed()) return "";
        return std::to_string(statusCode()) + " " + statusMessage() + " @ " + statusLocation();
    }
    // Takes the pending failure's code and clears it (0 when none).
    static Status_Code takeCode() {
        Status_Code c = statusCode();
        clearError();
        return c;
    }
};

// Asserts that nothing failed, printing the pending failure otherwise.
#define EXPECT_NO_FAILURE() EXPECT_FALSE(statusFailed()) << pending()
#define ASSERT_NO_FAILURE() ASSERT_FALSE(statusFailed()) << pending()
