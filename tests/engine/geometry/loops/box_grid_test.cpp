// The grid of boxes against trying every pair.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/geometry/loops/box_grid.h"

namespace {

// The reference answer for nearAfter: every later box is tried with BOX_GRID::near itself, so a
// mismatch points to how the grid picks its candidates, not to the near test. Indices come out
// ascending and once each, so comparing vectors also checks the grid's order and that it repeats
// nothing.
std::vector<std::uint32_t> bruteNearAfter(const std::vector<FLOAT_BBOX>& boxes, std::size_t i, double margin) {
    std::vector<std::uint32_t> out;
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
        if (BOX_GRID::near(boxes[i], boxes[j], margin)) out.push_back(static_cast<std::uint32_t>(j));
    return out;
}

// Small boxes along a wavy ring, long thin ones across it, points, boxes
// of zero width or height, empty boxes, and boxes just within or beyond
// the margin of their neighbours.
std::vector<FLOAT_BBOX> mixedBoxes(std::mt19937& random, int count) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<FLOAT_BBOX> boxes;
    for (int k = 0; k < count; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(count);
        const float x = 500.0f + 400.0f * std::cos(a) + 20.0f * std::sin(37.0f * a);
        const float y = 300.0f + 250.0f * std::sin(a);
        // Kinds 0 to 4 get one draw in eight each; the other three in eight fall to the default, a
        // small box up to 4 by 4.
        switch (random() % 8) {
            case 0:  // long and thin, across
                // The constructor takes top, left, right, bottom, so y comes first and last.
                boxes.emplace_back(y, x - 300.0f * unit(random), x + 300.0f * unit(random), y + 0.5f);
                break;
            case 1:  // a point
                boxes.emplace_back(y, x, x, y);
                break;
            case 2:  // no width
                boxes.emplace_back(y, x, x, y + 5.0f * unit(random));
                break;
            case 3:  // empty
                boxes.emplace_back();
                break;
            case 4: {  // a hair beside the box before it
                // One arm of the conditional is a temporary, so b is a copy and stays valid when
                // emplace_back reallocates the vector.
                const FLOAT_BBOX& b = boxes.empty() ? FLOAT_BBOX(y, x, x + 1, y + 1) : boxes.back();
                // The two gaps straddle the 0.004 margin used below. Near x = 900 floats lie about
                // 0.00006 apart, so the 0.0001 on either side survives rounding.
                const float gap = unit(random) < 0.5f ? 0.0039f : 0.0041f;
                if (b.isEmpty()) {
                    boxes.emplace_back(y, x, x + 1.0f, y + 1.0f);
                } else {
                    boxes.emplace_back(b.top, b.right + gap, b.right + gap + 2.0f, b.bottom);
                }
                break;
            }
            default:
                boxes.emplace_back(y, x, x + 4.0f * unit(random), y + 4.0f * unit(random));
        }
    }
    return boxes;
}

TEST(BoxGridTest, NearBoxesAreThoseEveryPairWouldFind) {
    // One generator runs through all the rounds, so changing a count or margin also changes the
    // boxes of the rounds after it.
    std::mt19937 random(7);
    for (int count : {1, 2, 17, 400, 3000}) {
        for (double margin : {0.0, 0.004, 3.0}) {
            const std::vector<FLOAT_BBOX> boxes = mixedBoxes(random, count);
            BOX_GRID grid;
            ASSERT_TRUE(grid.build(boxes, margin));
            // Reused for every query without clearing, so the comparisons also fail if a call
            // appends to old results instead of replacing them.
            std::vector<std::uint32_t> got;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                ASSERT_TRUE(grid.nearAfter(i, got));
                ASSERT_EQ(got, bruteNearAfter(boxes, i, margin)) << count << " boxes, margin " << margin << ", box " << i;
            }
            // Boxes of another set, shifted off the grid's own.
            for (std::size_t i = 0; i < boxes.size(); i += 7) {
                FLOAT_BBOX probe = boxes[i];
                // Top and bottom both move by 3.5, but only the left edge moves sideways, so the
                // probe also grows 2.25 wider and a box of no width gains one. Empty probes stay
                // empty.
                if (!probe.isEmpty()) probe = FLOAT_BBOX(probe.top + 3.5f, probe.left - 2.25f, probe.right, probe.bottom + 3.5f);
                std::vector<std::uint32_t> want;
                // Starts at 0, unlike bruteNearAfter: a probe has no index in the grid, so earlier
                // boxes and the one it was made from count too.
                for (std::size_t j = 0; j < boxes.size(); ++j)
                    if (BOX_GRID::near(probe, boxes[j], margin)) want.push_back(static_cast<std::uint32_t>(j));
                ASSERT_TRUE(grid.nearTo(probe, got));
                ASSERT_EQ(got, want) << count << " boxes, margin " << margin << ", probe " << i;
            }
        }
    }
}

TEST(BoxGridTest, EdgeCasesOfTheExtent) {
    struct Case {
        const char* what;
        std::vector<FLOAT_BBOX> boxes;
    };
    // In the first case the last box starts at y = 2.002, 0.002 below the end of the second and so
    // within the 0.004 margin, though it is listed after a box further down.
    const Case cases[] = {
        {"all on one vertical line", {{0, 5, 5, 1}, {1, 5, 5, 2}, {3, 5, 5, 4}, {2.002f, 5, 5, 2.5f}}},
        {"all on one horizontal line", {{7, 0, 1, 7}, {7, 1, 2, 7}, {7, 3, 4, 7}}},
        {"one point many times", {{2, 2, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 2}}},
        {"only empty boxes", {{}, {}, {}}},
        {"far apart", {{0, 0, 1, 1}, {1e6f, 1e6f, 1e6f + 1, 1e6f + 1}, {-1e6f, -1e6f, -1e6f, -1e6f}}},
    };
    for (const Case& c : cases) {
        BOX_GRID grid;
        ASSERT_TRUE(grid.build(c.boxes, 0.004));
        std::vector<std::uint32_t> got;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            ASSERT_TRUE(grid.nearAfter(i, got));
            EXPECT_EQ(got, bruteNearAfter(c.boxes, i, 0.004)) << c.what << ", box " << i;
        }
    }
}

TEST(BoxGridTest, ACoordinateThatIsNotFiniteMakesEveryBoxNear) {
    // The intersection routines' box tests let such boxes through, so the
    // grid may leave nothing out.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // Only the right edge of box 1 is bad; box 2 lies 99 away from box 0 and box 3 is empty.
        const std::vector<FLOAT_BBOX> boxes = {{0, 0, 1, 1}, {0, 0, bad, 1}, {100, 100, 101, 101}, {}};
        BOX_GRID grid;
        ASSERT_TRUE(grid.build(boxes, 0.004));
        std::vector<std::uint32_t> got;
        ASSERT_TRUE(grid.nearAfter(0, got));
        // Written out by hand, since the pairs 0 and 2, and 2 and 3 below, do not involve the bad
        // box and must still be reported.
        EXPECT_EQ(got, (std::vector<std::uint32_t>{1, 2, 3}));
        ASSERT_TRUE(grid.nearAfter(2, got));
        EXPECT_EQ(got, (std::vector<std::uint32_t>{3}));
    }
}

}  // namespace
