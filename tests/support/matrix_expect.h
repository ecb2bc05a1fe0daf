// Comparing 3 x 3 matrices entry by entry, within a tolerance.
#pragma once

#include <gtest/gtest.h>

inline void expectMatrix(const float got[3][3], const float want[3][3], float tolerance = 0.0f) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[r][c], want[r][c], tolerance) << r << "," << c;
}
