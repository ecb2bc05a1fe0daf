// The projective warp of small simple stores: identity, the soft edge,
// fading, grey edges and a transform that sends part of the target to
// infinity.
#include <cstdint>
#include <random>
#include <vector>

#include "engine/pixels/pix_types.h"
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

}  // namespace
