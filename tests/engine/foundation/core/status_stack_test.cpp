/*
 * Drives the status stack through failure, clean-up and display. A reported failure stays pending
 * on the current level until it is cleared, taken for display or dropped with its level. Code that
 * must run engine routines while a failure is pending first opens a fresh level, and that level
 * goes when the routine that opened it exits, which brings the older failure back into view. The
 * stack is global state shared by the tests, so those that leave a failure pending end with
 * clearError.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/core/object.h"
#include "support/engine_test.h"
#include "support/test_host.h"

namespace {

class StatusStackTest : public EngineTest {};

// B: reports -2202.
void routineB() {
    ENGINE_ROUTINE;
    reportError(-2202, "Ordinal out of bounds", "LINKED_LIST::setCursorToOrdinal( long ordinal )");
}

// A temporary whose destructor runs engine routines (and may fail) during clean-up.
struct Temporary : OBJECT {
    bool fail_in_cleanup = false;
    // Borrowed counter. It must be set before the object is destroyed, because the destructor
    // increments through it whenever it finds no failure pending.
    int* cleaned = nullptr;
    ~Temporary() override {
        ENGINE_ROUTINE;
        if (statusFailed()) return;  // would stop here without a fresh level
        if (fail_in_cleanup) reportError(-51300, "clean-up failure", "T::~T(  )");
        // Reached after a clean-up failure as well, so the count is 1 in both passes of the test.
        ++*cleaned;
    }
};

// A: holds a temporary, calls B, and on failure cleans up on a fresh level.
void routineA(bool fail_in_cleanup, int* cleaned) {
    ENGINE_ROUTINE;
    auto* temp = new Temporary;
    temp->fail_in_cleanup = fail_in_cleanup;
    temp->cleaned = cleaned;
    routineB();
    if (statusFailed()) {
        // Must come before the delete: with -2202 still pending on the current level the
        // destructor would return early and count nothing. The new level is dropped when routineA
        // exits, and a failure from the clean-up goes with it.
        openLevel();
        delete temp;
        return;
    }
    delete temp;
}

TEST_F(StatusStackTest, CleanUpOnFreshLevelKeepsCallersFailure) {
    for (bool fail_in_cleanup : {false, true}) {
        SCOPED_TRACE(fail_in_cleanup);
        // The framework runs SetUp once per test, so it is called again here ahead of each pass of
        // the loop.
        SetUp();
        testing::internal::CaptureStdout();
        int cleaned = 0;
        {
            // The block ends before the status is checked, which shows that -2202 outlives the
            // enclosing routine too and not just routineA.
            ENGINE_ROUTINE;  // an enclosing engine routine
            const int depth_before = statusStack.call_depth;
            routineA(fail_in_cleanup, &cleaned);
            EXPECT_EQ(statusStack.call_depth, depth_before);
            EXPECT_EQ(statusStack.current_level, 0);
            EXPECT_EQ(statusStack.top_mark, 0);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "") << "a failure on the clean-up level must not PANIC";
        EXPECT_EQ(cleaned, 1) << "the clean-up ran on a clean level";
        EXPECT_EQ(statusCode(), -2202);
        EXPECT_STREQ(statusMessage(), "Ordinal out of bounds");
        EXPECT_STREQ(statusLocation(), "LINKED_LIST::setCursorToOrdinal( long ordinal )");
        EXPECT_EQ(statusStack.marks[1], 0);
        clearError();
    }
}

TEST_F(StatusStackTest, SecondReportOnSameLevelPanicsAndReplaces) {
    testing::internal::CaptureStdout();
    reportError(-1, "first", "X::a(  )");
    // The first failure is still pending on this level. The second report prints the panic text
    // and replaces code, message and location together.
    reportError(-2, "second", "X::b(  )");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nPANIC! Cannot recover properly from system errors."
              "\n       Please exit from the application.");
    EXPECT_EQ(statusCode(), -2);
    EXPECT_STREQ(statusMessage(), "second");
    EXPECT_STREQ(statusLocation(), "X::b(  )");
    clearError();
}

TEST_F(StatusStackTest, RoutineWithoutLevelDropsNothingOfEnclosingLevel) {
    ENGINE_ROUTINE;
    reportError(-5, "outer", "O::o(  )");
    // Failure -5 stays on level 0 while level 1 starts clean, which is why statusFailed is false
    // further down.
    openLevel();
    ASSERT_EQ(statusStack.current_level, 1);
    {
        // Leaving a routine may drop only a level which that routine opened itself. If the nested
        // exits dropped level 1, failure -5 would show up in the middle of the outer routine's
        // clean-up.
        ENGINE_ROUTINE;  // a nested routine that opens no level
        { ENGINE_ROUTINE; }
        EXPECT_EQ(statusStack.current_level, 1);
    }
    EXPECT_EQ(statusStack.current_level, 1);
    EXPECT_FALSE(statusFailed());
    // The exit step of this routine (the opener) drops level 1; simulate it.
    statusExit();
    // Pairs with the explicit exit above, so that the exit belonging to the ENGINE_ROUTINE at the
    // top of the test still finds a matching entry.
    statusEnter();
    EXPECT_EQ(statusStack.current_level, 0);
    EXPECT_EQ(statusCode(), -5);
    clearError();
}

TEST_F(StatusStackTest, SeventhLevelIsRefusedAndLowerLevelsStayIntact) {
    // Six nested clean-ups: each routine fails, opens a level, and recurses.
    testing::internal::CaptureStdout();
    // A std::function, because the lambda has to call itself by name. Invocation n reports on
    // level n - 1: the first puts -101 on level 0, the sixth puts -106 on level 5, and its
    // openLevel is then refused.
    std::function<void(int)> nest = [&](int n) {
        ENGINE_ROUTINE;
        reportError(-100 - n, ("failure " + std::to_string(n)).c_str(), "N::nest( int )");
        openLevel();
        if (n < 6) nest(n + 1);
        if (n == 6) {
            // The refused level: the failure of this invocation stays on level 5.
            EXPECT_EQ(statusStack.current_level, 5);
            EXPECT_EQ(statusCode(), -106);
        }
        if (n <= 5) {
            // Runs after the deeper invocations have returned, so it shows that they left this
            // level's failure alone. For n = 3, codes[2] must still be -103.
            EXPECT_EQ(statusStack.codes[n - 1], -100 - n);
        }
    };
    nest(1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Warning : STATUS_STACK::openLevel(  )  : "), std::string::npos) << out;
    EXPECT_EQ(statusStack.current_level, 0);
    EXPECT_EQ(statusCode(), -101);
    EXPECT_STREQ(statusMessage(), "failure 1");
    clearError();
}

// A message keeps 255 characters and a location 511, each followed by its terminating null; the
// rest is dropped.
TEST_F(StatusStackTest, LongTextsAreCutToTheirSlots) {
    const std::string message(400, 'm'), location(900, 'l');
    reportError(-7, message.c_str(), location.c_str());
    EXPECT_EQ(std::string(statusMessage()), std::string(255, 'm'));
    EXPECT_EQ(std::string(statusLocation()), std::string(511, 'l'));
    clearError();
}

TEST_F(StatusStackTest, UserInterfaceShowsLocationAndMessageExceptSilentCode) {
    TEST_HOST host;
    std::vector<std::string>& shown = host.messages;
    // The expect list is everything the host should be shown. Code 10000 is taken without display,
    // whereas -9 with an empty message still shows its location and the line break.
    struct Case { Status_Code code; const char* message; std::vector<std::string> expect; };
    const Case cases[] = {
        {-2202, "Ordinal out of bounds", {"L::f(  )\nOrdinal out of bounds"}},
        {10000, "", {}},
        {-9, "", {"L::f(  )\n"}},
    };
    for (const Case& c : cases) {
        shown.clear();
        reportError(c.code, c.message, "L::f(  )");
        EXPECT_TRUE(takeFailureForDisplay());
        EXPECT_EQ(shown, c.expect);
        EXPECT_FALSE(statusFailed());
        // The composed text is wiped once it has been shown, over the whole buffer and not just
        // its first character.
        for (char ch : statusStack.ui_text) EXPECT_EQ(ch, 0);
    }
    // With nothing pending nothing is taken and nothing is shown.
    shown.clear();
    EXPECT_FALSE(takeFailureForDisplay());
    EXPECT_TRUE(shown.empty());

    // While the host suppresses error display nothing is shown, and the
    // failure is taken all the same.
    shown.clear();
    host.suppress_errors = true;
    reportError(-2202, "Ordinal out of bounds", "L::f(  )");
    EXPECT_TRUE(takeFailureForDisplay());
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(statusFailed());
}

TEST_F(StatusStackTest, ComposedTextBeginsWithLocationAndFitsUiText) {
    TEST_HOST host;
    // The location alone is 7 + 200 + 4 = 211 characters, so the cut at 127 falls inside it and
    // neither the line break nor the message gets through.
    const std::string location = "CLASS::" + std::string(200, 'x') + "(  )";
    reportError(-1, "message", location.c_str());
    takeFailureForDisplay();
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string& got = host.messages[0];
    EXPECT_EQ(got.size(), 127u);
    EXPECT_EQ(got, location.substr(0, 127));
}

}  // namespace
