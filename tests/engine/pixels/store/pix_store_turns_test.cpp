// Shear, flip and rotate of simple stores crossing tile borders, compared
// with pictures worked out directly.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/store/pix_store_image.h"
#include "engine/foundation/storage/page.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/tiles/tile.h"
#include "scratch_store_test.h"

namespace {

using u8 = std::uint8_t;
// Runs shears, flips and rotations on stores whose tiles do not line up with the picture, and
// compares the results with pixels moved or blended by plain loops. Turns that move whole pixels
// are compared byte for byte, shears against linear blending within a tolerance, and free
// rotations by size and centre pixel. The later tests repeat the work with several thread counts
// and with small memory limits, and the outcome must not change. Those settings outlive a single
// call, so they are put back when a test ends.
constexpr float PI = std::numbers::pi_v<float>;

class PixStoreTurnsTest : public ScratchStoreTest {
protected:
    // The tests set the thread count through a static call, so the last count would stay on for
    // whatever test runs next. TearDown also runs after a failed ASSERT has left the test body
    // early.
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        ScratchStoreTest::TearDown();
    }
};

TEST_F(PixStoreTurnsTest, ExactFlipsAndTurnsMoveWholePixels) {
    // Neither side is a multiple of the 64 x 32 tiles, so the last column and row of tiles are
    // partly filled. Both are constants, which lets the lambdas below read them without a capture;
    // a lambda with a capture would not convert to the plain function pointers in CASE.
    const int W = 301, H = 157;
    const std::vector<u8> bytes = random(W * H * 4, 7);
    PIX_STORE* source = store(W, H, RGBA8, 64, 32, bytes);
    struct CASE {
        bool flip;
        float angle;
        int rw, rh;
        int (*x)(int x, int y);  // result place of source pixel (x, y)
        int (*y)(int x, int y);
    };
    // For a flip the angle is that of the mirror axis: 0 and PI turn the picture upside down, PI /
    // 2 and -PI / 2 swap left and right, and the diagonals also swap width and height. For a
    // rotation by PI / 2, source pixel (10, 5) lands at (5, 300 - 10) = (5, 290).
    const CASE cases[] = {
        {true, 0.0f, W, H, [](int x, int) { return x; }, [](int, int y) { return H - 1 - y; }},
        {true, PI, W, H, [](int x, int) { return x; }, [](int, int y) { return H - 1 - y; }},
        {true, PI / 2, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return y; }},
        {true, -PI / 2, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return y; }},
        {true, -PI / 4, H, W, [](int, int y) { return y; }, [](int x, int) { return x; }},
        {true, PI / 4, H, W, [](int, int y) { return H - 1 - y; }, [](int x, int) { return W - 1 - x; }},
        // Counterclockwise on screen: the top-left pixel becomes the bottom-left.
        {false, PI / 2, H, W, [](int, int y) { return y; }, [](int x, int) { return W - 1 - x; }},
        {false, -PI / 2, H, W, [](int, int y) { return H - 1 - y; }, [](int x, int) { return x; }},
        {false, PI, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return H - 1 - y; }},
        {false, -PI, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return H - 1 - y; }},
    };
    for (const CASE& c : cases) {
        PIX_STORE* result = scratch();
        if (c.flip) {
            source->flip(c.angle, result, nullptr);
        } else {
            source->rotate(c.angle, result, nullptr, FALSE);
        }
        ASSERT_NO_FAILURE();
        BBOX box, effective;
        result->viewBBox(&box);
        result->viewEffectiveBBox(&effective);
        ASSERT_EQ(box, BBOX(0, 0, c.rw - 1, c.rh - 1)) << c.flip << " " << c.angle;
        EXPECT_EQ(effective, box);
        // Whole-pixel moves neither add nor drop pixels, so the result has as many bytes as the
        // source even where its sides are swapped.
        std::vector<u8> expected(bytes.size());
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // The loop walks the source and scatters into the result, so the row length on the
                // left is rw, not W. Using W would go wrong in the cases that swap the sides.
                std::memcpy(&expected[(c.y(x, y) * c.rw + c.x(x, y)) * 4], &bytes[(y * W + x) * 4], 4);
            }
        }
        EXPECT_EQ(all(result, RGBA8), expected) << c.flip << " " << c.angle;
    }
}

TEST_F(PixStoreTurnsTest, ExactMovesOfRastersFillEveryResultTileByte) {
    // Rasters (whose result pages are made without zeros where a tile lies
    // inside the result), a box not at the origin crossing source tiles of
    // odd sizes, every pixel size: each flip and turn equals the reference
    // pixel for pixel, and the page bytes outside the result read as zeros,
    // at 1, 2 and 8 threads (waves of result tiles: 2 threads take a tile
    // row in two waves).
    const int W = 301, H = 157;
    // Given as top, left, right, bottom, all inclusive: 288 pixels wide and 146 high. The place
    // functions below therefore take the box's width and height rather than those of the store.
    const BBOX box(5, 3, 290, 150);
    const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    struct CASE {
        bool flip;
        float angle;
        int (*x)(int x, int y, int w, int h);  // result place of box pixel (x, y)
        int (*y)(int x, int y, int w, int h);
    };
    const CASE cases[] = {
        {true, 0.0f, [](int x, int, int, int) { return x; }, [](int, int y, int, int h) { return h - 1 - y; }},
        {true, PI / 2, [](int x, int, int w, int) { return w - 1 - x; }, [](int, int y, int, int) { return y; }},
        {true, -PI / 4, [](int, int y, int, int) { return y; }, [](int x, int, int, int) { return x; }},
        {true, PI / 4, [](int, int y, int, int h) { return h - 1 - y; },
         [](int x, int, int w, int) { return w - 1 - x; }},
        {false, PI / 2, [](int, int y, int, int) { return y; }, [](int x, int, int w, int) { return w - 1 - x; }},
        {false, -PI / 2, [](int, int y, int, int h) { return h - 1 - y; }, [](int x, int, int, int) { return x; }},
        {false, PI, [](int x, int, int w, int) { return w - 1 - x; },
         [](int, int y, int, int h) { return h - 1 - y; }},
    };
    const auto raster = [] {
        return std::make_unique<RASTER>(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    };
    for (const Otype type : {GRAY8, GRAYA8, RGBA8, CMYKA8}) {
        const int b = pixBytesPerPixel[type];
        // The pixel sizes are 1, 2, 4 and 5 bytes, and the seed changes with them. The type serves
        // as the index into pixBytesPerPixel.
        const std::vector<u8> bytes = random(static_cast<std::size_t>(W) * H * b, 19 + b);
        auto source = raster();
        source->createBlank(W, H, type, 37, 23, 0);
        source->putPixelBuffer(type, BBOX(0, 0, W - 1, H - 1), const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                               FALSE);
        // From here on the transforms take only this box, so the result's corner corresponds to
        // source pixel (3, 5).
        source->setEffectiveBBox(box);
        ASSERT_NO_FAILURE();
        for (const std::int32_t threads : {1, 2, 8})
        for (const CASE& c : cases) {
            // Set before the transform, because this is the count the flip or rotation has to run
            // with.
            ENGINE_THREADS::setThreadCount(threads);
            SCOPED_TRACE(std::to_string(threads) + " threads");
            auto result = raster();
            if (c.flip) {
                source->flip(c.angle, result.get(), nullptr);
            } else {
                source->rotate(c.angle, result.get(), nullptr, FALSE);
            }
            ASSERT_NO_FAILURE() << c.flip << " " << c.angle << " " << b;
            int rw = 0, rh = 0;
            const std::vector<u8> got = all(result.get(), type, &rw, &rh);
            std::vector<u8> expected(got.size());
            // Checked before the copies below, which write into a buffer sized from the result and
            // would run past its end if the result were too small.
            ASSERT_EQ(expected.size(), static_cast<std::size_t>(w) * h * b);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const std::size_t to = static_cast<std::size_t>(c.y(x, y, w, h)) * rw + c.x(x, y, w, h);
                    // Box pixel (0, 0) is source pixel (3, 5), at index 5 x 301 + 3 = 1508. The
                    // index counts pixels and is multiplied by the pixel size only in the copy.
                    const std::size_t from = static_cast<std::size_t>(y + box.top) * W + x + box.left;
                    std::memcpy(&expected[to * b], &bytes[from * b], b);
                }
            }
            EXPECT_EQ(got, expected) << c.flip << " " << c.angle << " " << b;
            // Page bytes past the result (edge tiles) are zeros.
            std::uint32_t tw = 0, th = 0;
            result->viewTileSize(&tw, &th);
            // Starting with last before first means that the loops below do not run if the call
            // sets nothing, and the count of outside bytes then fails the test.
            std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
            result->viewTileRange(BBOX(0, 0, rw - 1, rh - 1), &r0, &c0, &r1, &c1);
            int outside = 0;
            for (std::int32_t r = r0; r <= r1; ++r) {
                for (std::int32_t k = c0; k <= c1; ++k) {
                    TILE* tile = nullptr;
                    result->viewTile(r, k, &tile);
                    ASSERT_NO_FAILURE();
                    BBOX tb;
                    tile->viewBBox(tb);
                    const u8* page = reinterpret_cast<const u8*>(tile->viewPage()->viewBuffer());
                    // The page is walked by raw bytes, since the part past the picture cannot be
                    // reached through the store's own pixel reads. Byte at belongs to pixel at /
                    // b, and tile rows are tw pixels long even in an edge tile.
                    for (std::int32_t at = 0; at < tile->viewPage()->viewPageSize(); ++at) {
                        const std::int32_t pixel = at / b, i = pixel % static_cast<std::int32_t>(tw),
                                           j = pixel / static_cast<std::int32_t>(tw);
                        // Bytes within the picture were compared above. What remains lies right of
                        // it, below it, or after the tile's last row, and a page made without
                        // zeros would show its old contents there.
                        if (tb.left + i < rw && tb.top + j < rh && j < static_cast<std::int32_t>(th)) continue;
                        ++outside;
                        ASSERT_EQ(page[at], 0) << c.flip << " " << c.angle << " " << b << " tile " << r << "," << k;
                    }
                    result->releaseTile(tile);
                }
            }
            // Without this the zero check could pass without having looked at a single byte.
            EXPECT_GT(outside, 0);  // the result has edge tiles
        }
    }
}

// The point passed to rotate is both input and output: it goes in as a source position and comes
// back as the place of that pixel in the result.
TEST_F(PixStoreTurnsTest, PointFollowsTheTurn) {
    PIX_STORE* source = store(100, 50, GRAY8, 32, 32, random(100 * 50, 3));
    struct CASE {
        float angle;
        LONG_POINT expected;
    };
    // For the point (10, 5) in a 100 x 50 picture, PI gives (99 - 10, 49 - 5) = (89, 44). PI / 2
    // gives (5, 99 - 10) = (5, 89), and -PI / 2 gives (49 - 5, 10) = (44, 10).
    const CASE cases[] = {{PI, LONG_POINT(89, 44)}, {PI / 2, LONG_POINT(5, 89)}, {-PI / 2, LONG_POINT(44, 10)}};
    for (const CASE& c : cases) {
        PIX_STORE* result = scratch();
        // Made anew for each case, because rotate overwrites it.
        LONG_POINT point(10, 5);
        source->rotate(c.angle, result, &point, FALSE);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(point.x, c.expected.x) << c.angle;
        EXPECT_EQ(point.y, c.expected.y) << c.angle;
    }
}

TEST_F(PixStoreTurnsTest, ShearMovesEachRowByItsFraction) {
    // Grey columns 0, 20, 40, ...; row r moves right by (r + 1) x 0.3.
    std::vector<u8> bytes(10 * 10);
    // The values run from 10 to 190 in steps of 20. The added 10 keeps column 0 apart from the
    // zero that stands for outside, so a wrong blend at the left edge shows.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) bytes[y * 10 + x] = static_cast<u8>(20 * x + 10);
    }
    PIX_STORE* source = store(10, 10, GRAY8, 4, 4, bytes);
    for (const float factor : {0.3f, -0.3f}) {
        PIX_STORE* result = scratch();
        source->shear(factor, 0.0f, result, nullptr);
        ASSERT_NO_FAILURE();
        BBOX box;
        result->viewBBox(&box);
        // The largest shift is 10 x 0.3 = 3 pixels, which widens the result from 10 to 13 columns.
        // The height stays at 10.
        ASSERT_EQ(box, BBOX(0, 0, 12, 9));
        const std::vector<u8> got = all(result, GRAY8);
        for (int y = 0; y < 10; ++y) {
            // A positive factor moves the bottom row furthest, a negative one the top row. The
            // shift stays positive in both cases because the result's box starts at 0.
            const double shift = (factor > 0 ? y + 1 : 10 - y) * 0.3;
            for (int x = 0; x < 13; ++x) {
                // The source sampled at x - shift, zero outside.
                const double p = x - shift;
                // floor rather than a plain cast, since p can be negative. In row 0, column 0, p
                // is -0.3, so i is -1 and w is 0.7: the value is 0 x 0.3 + 10 x 0.7 = 7. A cast
                // would give i = 0 and a negative weight.
                const int i = static_cast<int>(std::floor(p));
                const double w = p - i;
                const auto at = [&](int j) { return j < 0 || j > 9 ? 0.0 : bytes[y * 10 + j]; };
                const double want = at(i) * (1 - w) + at(i + 1) * w;
                EXPECT_NEAR(got[y * 13 + x], want, 1.5) << factor << " row " << y << " column " << x;
            }
        }
    }
    // The whole shift of the last row is exact.
    PIX_STORE* result = scratch();
    // Row 9 moves by 10 x 0.3 = 3 whole pixels, so nothing is blended and the bytes must match
    // without the tolerance used above.
    source->shear(0.3f, 0.0f, result, nullptr);
    const std::vector<u8> got = all(result, GRAY8);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(got[9 * 13 + x + 3], bytes[90 + x]);
    // Both factors: x, then y; a factor below 1/500 is none.
    struct SIZE_CASE {
        float fx, fy;
        int w, h;
    };
    // In the first case the y shear works on the picture already widened to 13 columns: 13 x 0.2 =
    // 2.6 rounds up to 3 more rows, giving 13. The original 10 columns would give only 12. The
    // last case adds 10 x 0.5 = 5 rows.
    for (const SIZE_CASE& c : {SIZE_CASE{0.3f, 0.2f, 13, 13}, SIZE_CASE{0.0019f, 0.0f, 10, 10},
                               SIZE_CASE{0.0f, -0.5f, 10, 15}}) {
        PIX_STORE* sheared = scratch();
        source->shear(c.fx, c.fy, sheared, nullptr);
        ASSERT_NO_FAILURE();
        BBOX box;
        sheared->viewBBox(&box);
        EXPECT_EQ(box, BBOX(0, 0, c.w - 1, c.h - 1)) << c.fx << " " << c.fy;
    }
    PIX_STORE* copy = scratch();
    source->shear(0.001f, 0.001f, copy, nullptr);
    EXPECT_EQ(all(copy, GRAY8), bytes);
}

TEST_F(PixStoreTurnsTest, ShearBelowOneFiveHundredthCopiesTheBoxAtEveryScale) {
    // Both factors below 1/500: the processed box is copied, band by band
    // (tiles of a few stored rows), at scale 1 and 2; the point moves with
    // the box's corner.
    for (const std::int32_t s : {1, 2}) {
        // W and H are full-size measures, while sw and sh count the pixels actually stored. Both
        // sides divide by 2 without a remainder.
        const int W = 46, H = 38, sw = W / s, sh = H / s;
        const std::vector<u8> bytes = random(static_cast<std::size_t>(sw) * sh * 4, 31 + s);
        PIX_STORE* source = scratch();
        // The tiles are 7 x 3 stored pixels, so the box below crosses many tile borders in both
        // directions.
        source->createWithColor(W, H, RGBA8, 0.0f, nullptr, 7, 3, s, 0);
        // The box is given in full-size coordinates while the buffer holds stored pixels, so at
        // scale 2 a 46 x 38 box goes with 23 x 19 pixels of data.
        source->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                               FALSE);
        const BBOX box(4, 2, 41, 33);  // top, left, right, bottom: on stored pixels
        source->setEffectiveBBox(box);
        ASSERT_NO_FAILURE();
        PIX_STORE* copy = scratch();
        // The point is in full-size coordinates at either scale. It moves by the box's corner,
        // left 2 and top 4, from (20, 10) to (18, 6).
        LONG_POINT point(20, 10);
        // The second factor is negative, so the 1/500 limit has to be applied to its size without
        // the sign.
        source->shear(0.001f, -0.0019f, copy, &point);
        ASSERT_NO_FAILURE() << s;
        BBOX got_box;
        copy->viewBBox(&got_box);
        EXPECT_EQ(got_box, BBOX(0, 0, 39, 29)) << s;
        EXPECT_EQ(point.x, 18);
        EXPECT_EQ(point.y, 6);
        // The box measures 40 x 30 full-size pixels, and the copy keeps the source's scale, so at
        // scale 2 it holds 20 x 15 stored pixels.
        const int cw = 40 / s, ch = 30 / s;
        std::vector<u8> got(static_cast<std::size_t>(cw) * ch * 4), expected(got.size());
        copy->copyToPixelBuffer(RGBA8, got_box, reinterpret_cast<char*>(got.data()), TRUE);
        for (int y = 0; y < ch; ++y) {
            // The corner is converted to stored pixels before indexing: at scale 2, top 4 and left
            // 2 become row 2 and column 1.
            std::memcpy(&expected[static_cast<std::size_t>(y) * cw * 4],
                        &bytes[(static_cast<std::size_t>(y + box.top / s) * sw + box.left / s) * 4],
                        static_cast<std::size_t>(cw) * 4);
        }
        EXPECT_EQ(got, expected) << s;
    }
}

TEST_F(PixStoreTurnsTest, RotationByShearsGivesTheFittedOrMarginSize) {
    std::vector<u8> bytes(100 * 50 * 4);
    // Alpha is the first byte, so the picture is fully opaque with 200 in its first colour and
    // zeros in the other two.
    for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255, bytes[i + 1] = 200;
    PIX_STORE* source = store(100, 50, RGBA8, 32, 32, bytes);
    struct CASE {
        float angle;
        Boolean fit;
        int w, h;
    };
    // At 0.5 radians the exact bounds are 100 cos + 50 sin = 111.7 by 100 sin + 50 cos = 91.8, so
    // the fitted 113 x 93 lies close around them. Without fitting, the margins that the successive
    // shears add are kept, which gives 140 x 105.
    for (const CASE& c : {CASE{0.5f, TRUE, 113, 93}, CASE{0.5f, FALSE, 140, 105}}) {
        PIX_STORE* result = scratch();
        source->rotate(c.angle, result, nullptr, c.fit);
        ASSERT_NO_FAILURE();
        BBOX box;
        result->viewBBox(&box);
        EXPECT_EQ(box, BBOX(0, 0, c.w - 1, c.h - 1)) << c.fit;
        // The centre stays inside the picture, opaque.
        const std::vector<u8> got = all(result, RGBA8);
        // For the fitted size this is pixel (56, 46). It lies well inside the turned picture, so
        // blending with the empty surroundings cannot have changed it.
        const u8* centre = &got[((c.h / 2) * c.w + c.w / 2) * 4];
        EXPECT_EQ(centre[0], 255);
        EXPECT_EQ(centre[1], 200);
    }
    // Beyond 45 degrees: a quarter turn, then shears (a 50 by 100 box, about).
    PIX_STORE* result = scratch();
    source->rotate(2.0f, result, nullptr, TRUE);
    ASSERT_NO_FAILURE();
    BBOX box;
    result->viewBBox(&box);
    // After the quarter turn 2.0 - PI / 2 = 0.429 radians are left, and the picture is 50 wide and
    // 100 high. That gives about 87.1 by 111.7, checked with a margin of 3 pixels for the columns
    // and rows the shears add.
    const double c = std::cos(2.0 - PI / 2), s = std::sin(2.0 - PI / 2);
    EXPECT_NEAR(box.viewWidth(), 50 * c + 100 * s, 3.0);
    EXPECT_NEAR(box.viewHeight(), 50 * s + 100 * c, 3.0);
}

// A mirror about one axis equals a mirror about another followed by a rotation of twice the angle
// between the two. The test does these two steps by hand and expects the same box and the same
// bytes as the single flip.
TEST_F(PixStoreTurnsTest, FlipOffTheAxesIsTheNearestFlipThenARotation) {
    PIX_STORE* source = store(40, 30, RGBA8, 16, 16, random(40 * 30 * 4, 12));
    struct CASE {
        float axis;       // the flip asked for
        float nearest;    // the exact flip it starts with
        float rotation;   // what follows: twice the rest
    };
    const float e039 = PI - 0.39f;
    // The rotations come to +0.6, -0.78 and about -0.791. The last two differ because 0.39 starts
    // from the diagonal PI / 4 while -0.39 starts from axis 0. The expressions stay in float and
    // in this form, since a simplified one may round to a slightly different angle and the
    // pictures are compared byte for byte.
    const CASE cases[] = {
        {0.3f, PI, -2.0f * ((PI - 0.3f) - PI)},
        {-0.39f, 0.0f, -2.0f * 0.39f},
        {0.39f, PI / 4, -2.0f * (e039 - 3.0f * PI / 4.0f)},
    };
    for (const CASE& c : cases) {
        PIX_STORE* flipped = scratch();
        source->flip(c.axis, flipped, nullptr);
        ASSERT_NO_FAILURE();
        PIX_STORE* exact = scratch();
        source->flip(c.nearest, exact, nullptr);
        PIX_STORE* rotated = scratch();
        // Not fitted: the flip's result keeps the shears' margins as well, otherwise the two boxes
        // would differ.
        exact->rotate(c.rotation, rotated, nullptr, FALSE);
        ASSERT_NO_FAILURE();
        BBOX a, b;
        flipped->viewBBox(&a);
        rotated->viewBBox(&b);
        ASSERT_EQ(a, b) << c.axis;
        EXPECT_EQ(all(flipped, RGBA8), all(rotated, RGBA8)) << c.axis;
    }
}

TEST_F(PixStoreTurnsTest, BandsThroughScratchStoresGiveTheWholeBoxBytes) {
    // Each transform run whole in memory and again a band at a time through
    // scratch stores, on odd tile sizes, a box not at the origin and every
    // pixel size, at 1, 2 and 8 threads: the same size, bytes and point.
    struct CASE {
        // The name is used only in failure messages; op selects the call. A shear uses a and b as
        // its two factors, while a rotation and a flip take their angle from a. Only a rotation
        // reads fit.
        const char* what;
        int op;  // 0 shear, 1 rotate, 2 flip
        float a, b;
        Boolean fit;
    };
    const CASE cases[] = {
        {"shear x", 0, 0.37f, 0.0f, FALSE},       {"shear -x", 0, -0.81f, 0.0f, FALSE},
        {"shear y", 0, 0.0f, 0.63f, FALSE},       {"shear -y", 0, 0.0f, -1.7f, FALSE},
        {"shear x, y", 0, -0.29f, 0.44f, FALSE},  {"rotate 0.5 fit", 1, 0.5f, 0.0f, TRUE},
        {"rotate -0.7", 1, -0.7f, 0.0f, FALSE},   {"rotate 2.0 fit", 1, 2.0f, 0.0f, TRUE},
        {"rotate -2.6", 1, -2.6f, 0.0f, FALSE},   {"rotate pi/2", 1, PI / 2, 0.0f, FALSE},
        {"flip 0.3", 2, 0.3f, 0.0f, FALSE},       {"flip 0.39", 2, 0.39f, 0.0f, FALSE},
    };
    struct STORE_CASE {
        Otype type;
        int bytes;
        std::uint32_t tw, th;
    };
    // Tile sides such as 7, 13 and 17 do not divide the 41 x 29 picture, so the bands meet it with
    // partly filled tiles at the edges. The four types cover pixels of 1, 2, 4 and 5 bytes.
    const STORE_CASE stores[] = {{GRAY8, 1, 7, 5}, {RGBA8, 4, 13, 11}, {CMYKA8, 5, 9, 17}, {GRAYA8, 2, 16, 3}};
    // Remembers both limits when it is made and writes them back in its destructor. That way they
    // are restored even when an ASSERT returns from the middle of the loops.
    struct KEEP_LIMIT {
        std::int64_t kept = transformWholeBoxBytes();
        std::int64_t band = transformBandBytes();
        ~KEEP_LIMIT() {
            transformWholeBoxBytes() = kept;
            transformBandBytes() = band;
        }
    } keep;
    // A reference, not a copy: assigning to limit below changes the setting that the transforms
    // read.
    std::int64_t& limit = transformWholeBoxBytes();
    const std::int64_t kept = keep.kept;
    for (const STORE_CASE& sc : stores) {
        PIX_STORE* source = store(41, 29, sc.type, sc.tw, sc.th, random(41 * 29 * sc.bytes, 77 + sc.bytes));
        // The box is 36 pixels wide and 24 high with its corner at x = 2, y = 3, so the transforms
        // have to allow for an offset into the source.
        source->setEffectiveBBox(BBOX(3, 2, 37, 26));
        ASSERT_NO_FAILURE();
        for (const CASE& c : cases) {
            // Whole at 1 thread (the reference), banded at 1, 2 and 8 (bands
            // of one tile, and of several tile rows or columns), whole at 8:
            // the waves of tiles read and written give the same bytes.
            constexpr struct {
                // banded is 0 for the whole box in memory, 1 for the smallest bands and 2 for
                // bands of several tiles. Run 0, whole on one thread, must stay first because the
                // others are compared with it.
                int banded, threads;
            } runs[] = {{0, 1}, {1, 1}, {1, 2}, {1, 8}, {0, 8}, {2, 1}, {2, 2}, {2, 8}};
            // Has to match the number of entries in runs, since it sizes the result arrays and
            // ends both loops.
            constexpr int RUNS = 8;
            std::vector<u8> got[RUNS];
            BBOX box[RUNS];
            LONG_POINT point[RUNS];
            for (int k = 0; k < RUNS; ++k) {
                // A limit of 0 is too small for any box and forces the work through bands, while
                // the kept value lets the box be done whole. The band size is computed from the
                // pixel size and the longer tile side: for RGBA8 with 13 x 11 tiles it is 120 x 4
                // x 13 = 6240 bytes.
                limit = runs[k].banded ? 0 : kept;
                // Two or three tile rows (or columns) a band.
                transformBandBytes() = runs[k].banded == 2 ? std::int64_t{120} * sc.bytes * std::max(sc.tw, sc.th) : 0;
                ENGINE_THREADS::setThreadCount(runs[k].threads);
                PIX_STORE* result = scratch();
                // Set again for each run, because the transforms move the point in place.
                point[k].x = 11, point[k].y = 7;
                if (c.op == 0) source->shear(c.a, c.b, result, &point[k]);
                if (c.op == 1) source->rotate(c.a, result, &point[k], c.fit);
                if (c.op == 2) source->flip(c.a, result, &point[k]);
                ASSERT_NO_FAILURE() << c.what;
                result->viewBBox(&box[k]);
                got[k] = all(result, sc.type);
            }
            // Starts at 1, since run 0 is the reference. Box, bytes and point are all compared, so
            // a band that is shifted or lost shows up even if the size is right.
            for (int k = 1; k < RUNS; ++k) {
                SCOPED_TRACE(std::string(c.what) + ", banded " + std::to_string(runs[k].banded) + ", " +
                             std::to_string(runs[k].threads) + " threads, pixel bytes " + std::to_string(sc.bytes));
                EXPECT_EQ(box[0], box[k]);
                EXPECT_EQ(got[0], got[k]);
                EXPECT_EQ(point[0].x, point[k].x);
                EXPECT_EQ(point[0].y, point[k].y);
            }
        }
    }
}

}  // namespace
