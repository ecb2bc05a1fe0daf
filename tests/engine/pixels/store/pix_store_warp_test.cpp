// The projective warp of small simple stores: identity, the soft edge,
// fading, grey edges and a transform that sends part of the target to
// infinity.
#include <cstdint>
#include <random>
#include <vector>

#include "engine/pixels/color/pix_types.h"
#include "scratch_store_test.h"

namespace {

using u8 = std::uint8_t;

class PixStoreWarpTest : public ScratchStoreTest {
protected:
    PIX_STORE* store(int w, int h, Otype type, const std::vector<u8>& bytes) {
        return ScratchStoreTest::store(w, h, type, 16, 8, bytes);
    }
    // The source moved right by dx, into a target of the source's box.
    PIX_STORE* warped(PIX_STORE* source, float dx, float perspective, Boolean fade, int w, int h) {
        const float m[3][3] = {{1, 0, dx}, {0, 1, 0}, {perspective, 0, 1}};
        PIX_STORE* target = scratch();
        LONG_POINT mapped;
        FLOAT_BBOX region;
        region.top = 0, region.left = 0, region.right = static_cast<float>(w - 1), region.bottom = static_cast<float>(h - 1);
        source->perspectiveFrom(m, target, LONG_POINT(), mapped, region, fade);
        return target;
    }
};

TEST_F(PixStoreWarpTest, IdentityAndSoftEdges) {
    // Opaque random pixels.
    std::mt19937 random(4);
    std::vector<u8> bytes(37 * 19 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 4 == 0 ? 255 : static_cast<u8>(random());
    PIX_STORE* source = store(37, 19, RGBA8, bytes);
    EXPECT_EQ(all(warped(source, 0.0f, 0.0f, TRUE, 37, 19), RGBA8), bytes);
    ASSERT_NO_FAILURE();
    struct CASE {
        float dx;
        Boolean fade;
    };
    for (const CASE& c : {CASE{0.5f, TRUE}, CASE{0.5f, FALSE}, CASE{1.0f, TRUE}}) {
        const std::vector<u8> got = all(warped(source, c.dx, 0.0f, c.fade, 37, 19), RGBA8);
        ASSERT_NO_FAILURE();
        for (int y = 0; y < 19; ++y) {
            const u8* p = &got[(y * 37) * 4];
            const u8* s = &bytes[(y * 37) * 4];
            for (int k = 0; k < 4; ++k) {
                // x = -1.0 is outside: alpha 0; x = -0.5 an edge pixel.
                const int want = c.dx == 1.0f ? (k == 0 ? 0 : p[k]) : c.fade ? s[k] / 2 : s[k];
                ASSERT_EQ(p[k], want) << c.dx << " row " << y << " byte " << k;
            }
            // Column 1 at dx 0.5 blends columns 0 and 1.
            if (c.dx == 0.5f && y < 18) {
                const u8* q = &got[(y * 37 + 1) * 4];
                for (int k = 1; k < 4; ++k) {
                    const double want = 0.5 * s[k] + 0.5 * s[4 + k];
                    ASSERT_EQ(q[k], static_cast<int>(want + 0.5));
                }
            }
        }
    }
}

TEST_F(PixStoreWarpTest, GreyEdgeTakesTheFractionOutside) {
    PIX_STORE* source = store(12, 6, GRAY8, std::vector<u8>(72, 200));
    const std::vector<u8> got = all(warped(source, 0.25f, 0.0f, TRUE, 12, 6), GRAY8);
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 6; ++y) EXPECT_EQ(got[y * 12], 63);
}

TEST_F(PixStoreWarpTest, PreimageAtInfinityStaysEmpty) {
    std::vector<u8> bytes(20 * 10 * 4, 255);
    PIX_STORE* source = store(20, 10, RGBA8, bytes);
    // The inverse's w is 1 - 0.1 x: zero at target column 10, negative after.
    const std::vector<u8> got = all(warped(source, 0.0f, 0.1f, FALSE, 20, 10), RGBA8);
    ASSERT_NO_FAILURE();
    for (int y = 0; y < 10; ++y) {
        for (int x = 10; x < 20; ++x) ASSERT_EQ(got[(y * 20 + x) * 4], 0) << x;
        // Column 1 maps to (1.11, y / 0.9): inside up to row 8.
        if (y <= 8) {
            EXPECT_EQ(got[(y * 20 + 1) * 4], 255) << y;
        }
    }
}

// The target is made a band of 128 rows at a time from the source rows each
// band reaches: a foreshortening warp of a 150 x 200 source into a 200 x 300
// target (three bands, the source rows of each band a different span)
// samples every inner pixel bilinearly at its preimage and leaves the pixels
// whose preimage lies beyond the source clear.
TEST_F(PixStoreWarpTest, BandsSampleThePreimageOfEveryPixel) {
    constexpr int sw = 150, sh = 200, tw = 200, th = 300;
    std::mt19937 random(12);
    std::vector<u8> bytes(std::size_t{sw} * sh * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 4 == 0 ? 255 : static_cast<u8>(random());
    PIX_STORE* source = ScratchStoreTest::store(sw, sh, RGBA8, 16, 7, bytes);
    const float m[3][3] = {{1.1f, 0.2f, 0.0f}, {0.0f, 1.8f, 0.0f}, {0.0005f, 0.001f, 1.0f}};
    PIX_STORE* target = scratch();
    LONG_POINT mapped;
    FLOAT_BBOX region;
    region.top = 0, region.left = 0, region.right = tw - 1, region.bottom = th - 1;
    source->perspectiveFrom(m, target, LONG_POINT(), mapped, region, TRUE);
    ASSERT_NO_FAILURE();
    const std::vector<u8> got = all(target, RGBA8);
    // The preimage of (x, y): the inverse of m applied and divided by w.
    double inv[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            inv[r][c] = double{m[r0][c0]} * m[r1][c1] - double{m[r0][c1]} * m[r1][c0];
        }
    }
    int inner = 0, clear = 0;
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            const double w = inv[2][0] * x + inv[2][1] * y + inv[2][2];
            const double sx = (inv[0][0] * x + inv[0][1] * y + inv[0][2]) / w;
            const double sy = (inv[1][0] * x + inv[1][1] * y + inv[1][2]) / w;
            const u8* p = &got[(static_cast<std::size_t>(y) * tw + x) * 4];
            if (sx > sw + 1 || sy > sh + 1) {
                ++clear;
                ASSERT_EQ(p[0], 0) << x << "," << y;
                continue;
            }
            if (sx < 0.01 || sy < 0.01 || sx > sw - 1.01 || sy > sh - 1.01) continue;
            ++inner;
            const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
            const double fx = sx - ix, fy = sy - iy;
            const auto at = [&](int cx, int cy, int k) { return static_cast<double>(bytes[(static_cast<std::size_t>(cy) * sw + cx) * 4 + k]); };
            for (int k = 0; k < 4; ++k) {
                const double want = at(ix, iy, k) * (1 - fx) * (1 - fy) + at(ix + 1, iy, k) * fx * (1 - fy) +
                                    at(ix, iy + 1, k) * fy * (1 - fx) + at(ix + 1, iy + 1, k) * fx * fy;
                ASSERT_NEAR(p[k], want, 1.0) << x << "," << y << " byte " << k;
            }
        }
    }
    // Both kinds are many: the check covers every band.
    EXPECT_GT(inner, 20000);
    EXPECT_GT(clear, 10000);
}

}  // namespace
