// The projective warp of small simple stores: identity, the soft edge,
// fading, grey edges and a transform that sends part of the target to
// infinity.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store_image.h"
#include "engine/pixels/store/pix_store_warp.h"
#include "scratch_store_test.h"

namespace {

using u8 = std::uint8_t;

class PixStoreWarpTest : public ScratchStoreTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        ScratchStoreTest::TearDown();
    }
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

// The warp worked one target pixel at a time straight from the source's
// stored pixels (w x h of b bytes, top first), with the matrix at store
// scale s and the target region's top-left at the source's origin.
std::vector<u8> plainWarp(const std::vector<u8>& src, int w, int h, int b, bool grey, int s, const float m[3][3],
                          int out_w, int out_h, bool fade, const u8* fill) {
    double a[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            a[r][c] = double{m[r0][c0]} * m[r1][c1] - double{m[r0][c1]} * m[r1][c0];
        }
    }
    const double det = double{m[0][0]} * a[0][0] + double{m[0][1]} * a[1][0] + double{m[0][2]} * a[2][0];
    if (det < 0) {
        for (auto& row : a) {
            for (double& value : row) value = -value;
        }
    }
    a[0][2] /= s, a[1][2] /= s, a[2][0] *= s, a[2][1] *= s;
    std::vector<u8> out(static_cast<std::size_t>(out_w) * out_h * b);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = fill[i % b];
    const auto at = [&](std::int64_t x, std::int64_t y) { return &src[(static_cast<std::size_t>(y) * w + x) * b]; };
    for (int y = 0; y < out_h; ++y) {
        double u = a[0][1] * y + a[0][2], v = a[1][1] * y + a[1][2], q = a[2][1] * y + a[2][2];
        for (int x = 0; x < out_w; ++x, u += a[0][0], v += a[1][0], q += a[2][0]) {
            u8* to = &out[(static_cast<std::size_t>(y) * out_w + x) * b];
            if (q <= 1e-6) continue;
            double sx = u / q, sy = v / q;
            if (!(std::fabs(sx) < 1e9) || !(std::fabs(sy) < 1e9)) continue;
            const auto tx = static_cast<std::int64_t>(sx), ty = static_cast<std::int64_t>(sy);
            if (tx < 0 || tx > w - 1 || ty < 0 || ty > h - 1) continue;
            double f = 0;
            bool edge = false;
            if (sx < 0) f = -sx, sx = 0, edge = true;
            else if (sx > w - 1) f = sx - (w - 1), sx = w - 1, edge = true;
            if (sy < 0) f = -sy, sy = 0, edge = true;
            else if (sy > h - 1) f = sy - (h - 1), sy = h - 1, edge = true;
            if (f > 1) f -= std::floor(f);
            const auto ix = static_cast<std::int64_t>(sx), iy = static_cast<std::int64_t>(sy);
            const u8* p = at(ix, iy);
            if (edge) {
                for (int k = 0; k < b; ++k) {
                    to[k] = grey ? k == 0 ? static_cast<u8>(static_cast<int>(f * 255.0)) : to[k]
                            : fade ? static_cast<u8>(static_cast<int>((1.0 - f) * p[k]))
                                   : p[k];
                }
                continue;
            }
            if ((p[0] == 0 && !grey) || ix >= w - 1 || iy >= h - 1 || at(ix + 1, iy)[0] == 0 ||
                at(ix, iy + 1)[0] == 0 || at(ix + 1, iy + 1)[0] == 0) {
                std::memcpy(to, p, static_cast<std::size_t>(b));
                continue;
            }
            const double fx = sx - ix, fy = sy - iy;
            for (int k = 0; k < b; ++k) {
                const double value = at(ix, iy)[k] * (1 - fx) * (1 - fy) + at(ix + 1, iy)[k] * fx * (1 - fy) +
                                     at(ix, iy + 1)[k] * fy * (1 - fx) + at(ix + 1, iy + 1)[k] * fx * fy + 0.5;
                to[k] = static_cast<u8>(static_cast<int>(value));
            }
        }
    }
    return out;
}

// Every pixel type, tile shape, store scale and a mirrored and a turned
// matrix, each against the plain warp at 1, 2 and 8 threads: the bands, the
// source rows each band reads, the waves of tiles and rows shared out and the
// paths per pixel size give the same bytes. Random bytes (a zero alpha now
// and then takes the nearest pixel).
TEST_F(PixStoreWarpTest, EveryVariantMatchesThePlainWarp) {
    struct CASE {
        Otype type;
        std::uint32_t tile_w, tile_h;
        int scale;
        float m[3][3];
        Boolean fade;
    };
    const float fore[3][3] = {{1.1f, 0.2f, 3.0f}, {0.05f, 1.3f, 2.0f}, {0.0008f, 0.0015f, 1.0f}};
    const float mirror[3][3] = {{-1.05f, 0.1f, 170.0f}, {0.0f, 0.9f, 4.0f}, {-0.0004f, 0.001f, 1.0f}};
    const float turn[3][3] = {{0.8f, -0.6f, 90.0f}, {0.6f, 0.8f, 1.0f}, {0.0f, 0.0f, 1.0f}};
    const float flip[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 150.0f}, {0.0f, 0.0f, 1.0f}};
    std::vector<CASE> cases;
    const auto add = [&](Otype type, std::uint32_t tw, std::uint32_t th, int scale, const float (&m)[3][3],
                         Boolean fade) {
        CASE c{type, tw, th, scale, {}, fade};
        std::memcpy(c.m, m, sizeof c.m);
        cases.push_back(c);
    };
    for (const Otype type : {RGBA8, GRAY8, GRAYA8, CMYKA8}) {
        add(type, 16, 8, 1, fore, TRUE);
        add(type, 32, 32, 1, mirror, FALSE);
        add(type, 8, 16, 2, turn, TRUE);
        add(type, 16, 16, 1, flip, TRUE);
    }
    add(RGBA8, 64, 64, 1, fore, FALSE);
    add(RGBA8, 16, 8, 2, mirror, TRUE);
    add(CMYKA8, 16, 8, 4, fore, TRUE);
    constexpr int W = 160, H = 144, OW = 200, OH = 190;
    for (const std::int32_t threads : {1, 2, 8})
    for (const CASE& c : cases) {
        ENGINE_THREADS::setThreadCount(threads);
        const int b = pixBytesPerPixel[c.type], s = c.scale;
        const int sw = W / s, sh = H / s;
        std::vector<u8> bytes = random(static_cast<std::size_t>(sw) * sh * b, 7 + c.type);
        for (std::size_t i = 0; i < bytes.size(); i += static_cast<std::size_t>(b)) {
            if (bytes[i] != 0 && bytes[i] < 240) bytes[i] = 255;  // mostly opaque, some clear
        }
        PIX_STORE* source = scratch();
        source->createWithColor(W, H, c.type, 72.0f, nullptr, c.tile_w, c.tile_h, s, 0);
        source->putPixelBuffer(c.type, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        ASSERT_NO_FAILURE();
        PIX_STORE* target = scratch();
        LONG_POINT mapped;
        FLOAT_BBOX region;
        region.top = 0, region.left = 0, region.right = OW - 1, region.bottom = OH - 1;
        source->perspectiveFrom(c.m, target, LONG_POINT(), mapped, region, c.fade);
        ASSERT_NO_FAILURE();
        const int ow = (OW + s - 1) / s, oh = (OH + s - 1) / s;
        std::vector<u8> got(static_cast<std::size_t>(ow) * oh * b);
        target->copyToPixelBuffer(c.type, BBOX(0, 0, OW - 1, OH - 1), reinterpret_cast<char*>(got.data()), TRUE);
        ASSERT_NO_FAILURE();
        // Pixels outside take the source's background with alpha 0.
        u8 fill[5];
        viewTransformFill(source, fill);
        const std::vector<u8> want =
            plainWarp(bytes, sw, sh, b, c.type == GRAY8, s, c.m, ow, oh, c.fade != FALSE, fill);
        std::size_t differ = 0, first = got.size();
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] != want[i]) {
                ++differ;
                first = std::min(first, i);
            }
        }
        EXPECT_EQ(differ, 0u) << threads << " threads, type " << c.type << " tiles " << c.tile_w << "x" << c.tile_h << " scale " << s
                              << " first at pixel " << first / b << " got " << int(got[std::min(first, got.size() - 1)])
                              << " want " << int(want[std::min(first, got.size() - 1)]);
    }
}

}  // namespace

namespace {

// A box of a store warped where it lies gives the bytes of the same box
// copied into a store of its own and warped there: every pixel type, two
// tile shapes (the box's corner off the tiles' grid), a foreshortening and a
// mirrored matrix, fade on and off. A store kept at scale 2 is refused.
TEST_F(PixStoreWarpTest, ABoxWarpedWhereItLiesMatchesItsCopyWarped) {
    const float fore[3][3] = {{1.1f, 0.2f, 3.0f}, {0.05f, 1.3f, 2.0f}, {0.0008f, 0.0015f, 1.0f}};
    const float mirror[3][3] = {{-1.05f, 0.1f, 170.0f}, {0.0f, 0.9f, 4.0f}, {-0.0004f, 0.001f, 1.0f}};
    constexpr int W = 160, H = 144;
    const BBOX box(13, 21, 130, 119);  // top, left, right, bottom
    const LONG_POINT origin(box.left, box.top);
    FLOAT_BBOX region;
    region.top = 5, region.left = 9, region.right = 190, region.bottom = 170;
    struct CASE {
        Otype type;
        std::uint32_t tile_w, tile_h;
        const float (*m)[3];
        Boolean fade;
    };
    std::vector<CASE> cases;
    for (const Otype type : {RGBA8, GRAY8, GRAYA8, CMYKA8}) {
        cases.push_back({type, 16, 8, fore, TRUE});
        cases.push_back({type, 32, 32, mirror, FALSE});
    }
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " tiles " << c.tile_w << "x" << c.tile_h);
        const int b = pixBytesPerPixel[c.type];
        std::vector<u8> bytes = random(static_cast<std::size_t>(W) * H * b, 3 + c.type);
        for (std::size_t i = 0; i < bytes.size(); i += static_cast<std::size_t>(b)) {
            if (bytes[i] != 0 && bytes[i] < 240) bytes[i] = 255;
        }
        PIX_STORE* source = scratch();
        source->createWithColor(W, H, c.type, 150.0f, nullptr, c.tile_w, c.tile_h, 1, 0);
        source->putPixelBuffer(c.type, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        PIX_STORE* copy = scratch();
        copy->createWithColor(static_cast<std::uint32_t>(box.viewWidth()), static_cast<std::uint32_t>(box.viewHeight()),
                              c.type, 72.0f, nullptr, 0, 0, 1, 0);
        LONG_POINT at = origin;
        copy->copyFrom(source, box, at, -1.0f, -1, -1, 0);
        ASSERT_NO_FAILURE();
        PIX_STORE* want_store = scratch();
        LONG_POINT want_mapped;
        copy->perspectiveFrom(c.m, want_store, origin, want_mapped, region, c.fade);
        PIX_STORE* got_store = scratch();
        LONG_POINT got_mapped;
        perspectiveFromBox(source, box, 72.0f, c.m, got_store, origin, got_mapped, region, c.fade);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(got_mapped.x, want_mapped.x);
        EXPECT_EQ(got_mapped.y, want_mapped.y);
        EXPECT_EQ(all(got_store, c.type), all(want_store, c.type));
        EXPECT_EQ(all(source, c.type), bytes) << "the source is only read";
    }
    PIX_STORE* halved = scratch();
    halved->createWithColor(W, H, RGBA8, 72.0f, nullptr, 16, 16, 2, 0);
    PIX_STORE* target = scratch();
    LONG_POINT mapped;
    perspectiveFromBox(halved, box, 72.0f, fore, target, origin, mapped, region, TRUE);
    EXPECT_EQ(statusCode(), PIX_STORE_IMPROPER_SCALE);
    EXPECT_FALSE(target->isSet());
    clearError();
}

}  // namespace
