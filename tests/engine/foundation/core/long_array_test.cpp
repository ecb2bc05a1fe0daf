/*
 * Checks that LONG_ARRAY owns a separate block of elements, guards its bounds and reports errors
 * through the pending status. Arrays are filled with a distinct value per element, so a copy that
 * is shifted or cut short is noticed. A failure left pending changes what later constructions do,
 * so the tests clear it except where that effect is itself under test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/core/long_array.h"
#include "support/engine_test.h"

namespace {

class LongArrayTest : public EngineTest {};

// Writes through the pointers that at() returns. Steps of 7 keep the elements distinct: base -10
// gives -10, -3, 4, 11, 18.
void fill(LONG_ARRAY& a, std::int32_t base) {
    for (std::int32_t i = 0; i < a.viewCount(); ++i) *a.at(i) = base + i * 7;
}

TEST_F(LongArrayTest, ConstructCopyAndCopyFrom) {
    LONG_ARRAY a(5);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(a.viewCount(), 5);
    ASSERT_NE(a.viewData(), nullptr);
    fill(a, -10);
    EXPECT_EQ(*a.at(4), 18);
    EXPECT_EQ(a.at(4), a.viewData() + 4);

    LONG_ARRAY copy(&a);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(copy.viewCount(), 5);
    EXPECT_NE(copy.viewData(), a.viewData());
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(*copy.at(i), -10 + i * 7);

    LONG_ARRAY b(5);
    fill(b, 100);
    copy.copyFrom(&b);
    EXPECT_NO_FAILURE();
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(copy.viewData()[i], 100 + i * 7);

    LONG_ARRAY shorter(2);  // a shorter source fills the first elements only
    fill(shorter, 50);
    // Elements 0 and 1 become 50 and 57, while element 2 keeps 100 + 2 * 7 = 114 from the earlier
    // copy.
    copy.copyFrom(&shorter);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(copy.viewData()[1], 57);
    EXPECT_EQ(copy.viewData()[2], 114);

    LONG_ARRAY none(0);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(none.viewCount(), 0);
    LONG_ARRAY none_copy(&none);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(none_copy.viewCount(), 0);
}

TEST_F(LongArrayTest, OutOfRangeAccessAndCopyReportInvalidInvocation) {
    LONG_ARRAY a(3);
    fill(a, 1);
    // One below the range, the first index past the end, and one far outside.
    for (std::int32_t index : {-1, 3, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(a.at(index), nullptr);
        EXPECT_EQ(pending(), "-3 Invalid invocation of the method @ LONG_ARRAY::at( long )");
        clearError();
    }
    LONG_ARRAY longer(4);
    fill(longer, 90);
    // A longer source is refused as a whole instead of being cut to fit, so a keeps 1, 8, 15.
    a.copyFrom(&longer);
    EXPECT_EQ(pending(), "-3 Invalid invocation of the method @ LONG_ARRAY::copyFrom( LONG_ARRAY* )");
    clearError();
    EXPECT_EQ(a.viewData()[0], 1);  // untouched
    EXPECT_EQ(a.viewData()[2], 15);

    LONG_ARRAY from_null(static_cast<const LONG_ARRAY*>(nullptr));
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(from_null.viewCount(), 0);
}

TEST_F(LongArrayTest, FailedOrSkippedConstructionLeavesNoData) {
    {
        LONG_ARRAY bad(-1);  // cannot be allocated
        EXPECT_EQ(pending(), "1 The process has run out of virtual memory @ LONG_ARRAY::LONG_ARRAY( long, ImplConstr)");
        EXPECT_EQ(bad.viewData(), nullptr);
        EXPECT_EQ(bad.viewCount(), 0);
        // With the failure still pending, further constructions do nothing and
        // leave it as it is.
        LONG_ARRAY skipped(4);
        LONG_ARRAY skipped_copy(&skipped);
        EXPECT_EQ(skipped.viewData(), nullptr);
        EXPECT_EQ(skipped.viewCount(), 0);
        EXPECT_EQ(skipped_copy.viewCount(), 0);
        EXPECT_EQ(std::string(statusLocation()), "LONG_ARRAY::LONG_ARRAY( long, ImplConstr)");
        clearError();
    }
    // The arrays have left their scope by now. Failed and skipped constructions, together with
    // their destructors, must leave the call depth balanced.
    EXPECT_EQ(statusStack.call_depth, 0);
}

}  // namespace
