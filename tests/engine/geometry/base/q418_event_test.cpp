/*
 * Checks that a default-built Q418_EVENT reads zero in its position, keys and picking flag, and
 * that a VL_KEY_EVENT keeps its three constructor values beside zeroed inherited fields. The
 * inheritance check runs at compile time, so breaking it stops the build.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "engine/geometry/base/q418_event.h"

namespace {

TEST(Q418EventTest, FreshRecordsAreZeroAndKeyEventsCarryTheirKey) {
    const Q418_EVENT e;
    EXPECT_EQ(e.position.flag, 0);
    EXPECT_EQ(e.position.x, 0.0f);
    EXPECT_EQ(e.position.y, 0.0f);
    EXPECT_EQ(e.first_key, 0);
    EXPECT_EQ(e.second_key, 0);
    EXPECT_EQ(e.picking_flag, 0);

    const VL_KEY_EVENT left(37, 21, 0x14b);
    EXPECT_EQ(left.key_code, 37u);
    EXPECT_EQ(left.repeat_count, 21u);
    EXPECT_EQ(left.key_flags, 0x14bu);
    EXPECT_EQ(left.position.x, 0.0f);
    EXPECT_EQ(left.first_key, 0);
    EXPECT_EQ(left.picking_flag, 0);
    const VL_KEY_EVENT none;
    EXPECT_EQ(none.key_code, 0u);
    EXPECT_EQ(none.repeat_count, 0u);

    // Key events go wherever an event record is taken.
    static_assert(std::is_base_of_v<Q418_EVENT, VL_KEY_EVENT>);
}

}  // namespace
