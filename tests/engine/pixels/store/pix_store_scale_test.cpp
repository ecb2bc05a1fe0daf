// Scaling, resampling and thumbnails of small simple stores crossing tile
// borders, compared with values worked out directly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "scratch_store_test.h"

namespace {

using u8 = std::uint8_t;

class PixStoreScaleTest : public ScratchStoreTest {
protected:
    PIX_STORE* grey(int w, int h, std::uint32_t tw, std::uint32_t th, const std::vector<u8>& bytes) {
        return store(w, h, GRAY8, tw, th, bytes);
    }
    // A w x h store (image units) at the scale, holding the store pixels.
    PIX_STORE* scaled(int w, int h, std::int32_t s, Otype type, std::uint32_t tw, std::uint32_t th,
                      const std::vector<u8>& bytes) {
        PIX_STORE* made = scratch();
        made->createWithColor(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), type, 0.0f, nullptr, tw, th,
                              s, 0);
        made->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1),
                             const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), FALSE);
        EXPECT_NO_FAILURE();
        return made;
    }
    // Every store pixel of a store at any scale; its store-pixel size into w and h.
    static std::vector<u8> stored(PIX_STORE* s, Otype type, int* w, int* h) {
        BBOX box;
        s->viewBBox(&box);
        const int k = static_cast<int>(s->scaleFactor());
        *w = (box.right - box.left + k) / k;
        *h = (box.bottom - box.top + k) / k;
        std::vector<u8> out(static_cast<std::size_t>(*w) * *h * pixBytesPerPixel[type]);
        s->copyToPixelBuffer(type, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // Rows of the given column values.
    static std::vector<u8> columns(const std::vector<int>& values, int rows) {
        std::vector<u8> out;
        for (int y = 0; y < rows; ++y) {
            for (int v : values) out.push_back(static_cast<u8>(v));
        }
        return out;
    }
};

TEST_F(PixStoreScaleTest, ReductionAveragesTheCoveredColumns) {
    struct CASE {
        std::vector<int> source;
        float factor;
        std::vector<int> expected;
    };
    const CASE cases[] = {
        {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 0.5f, {5, 25, 45, 65, 85}},
        // Column 1 covers 2.5 to 5: half of column 2, columns 3 and 4.
        {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 0.4f, {8, 32, 58, 82}},
        {{30, 30, 30, 30, 30, 30, 30, 30, 30, 30}, 0.3f, {30, 30, 30}},
        // 11 x 0.3 is not whole: the last column covers 4.33 columns and is
        // divided by that, not over-weighted.
        {{200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200}, 0.3f, {200, 200, 200}},
    };
    for (const CASE& c : cases) {
        const int w = static_cast<int>(c.source.size());
        PIX_STORE* source = grey(w, 3, 4, 2, columns(c.source, 3));
        PIX_STORE* result = scratch();
        source->scale(c.factor, 1.0f, result, 0, nullptr);
        ASSERT_NO_FAILURE();
        int rw = 0, rh = 0;
        EXPECT_EQ(all(result, GRAY8, &rw, &rh), columns(c.expected, 3)) << c.factor;
        EXPECT_EQ(rh, 3);
    }
}

// A reduction by the float ratio of a side asked for to the side gives that
// side, though the float ratio times the side falls short of it by more
// than 0.0001 (4800 x 0.9f = 4319.99988); a product really short of a
// whole number is still cut.
TEST_F(PixStoreScaleTest, AReductionByTheRatioOfTwoSidesGivesTheSideAskedFor) {
    struct CASE {
        int side, wanted;
        float factor;  // 0: wanted / side as a float
        int expected;
    };
    const CASE cases[] = {
        {4800, 4320, 0.0f, 4320}, {3390, 3342, 0.0f, 3342}, {3600, 2882, 0.0f, 2882},
        {9990, 9001, 0.0f, 9001}, {1000, 0, 0.7f, 700},     {4801, 0, 0.9f, 4320},
    };
    for (const CASE& c : cases) {
        const float factor = c.factor > 0.0f ? c.factor : static_cast<float>(double(c.wanted) / c.side);
        PIX_STORE* source = grey(c.side, 2, 64, 64, std::vector<u8>(std::size_t(c.side) * 2, 90));
        PIX_STORE* result = scratch();
        source->scale(factor, 1.0f, result, 0, nullptr);
        ASSERT_NO_FAILURE();
        int w = 0, h = 0;
        const std::vector<u8> got = all(result, GRAY8, &w, &h);
        EXPECT_EQ(w, c.expected) << c.side << " x " << factor;
        EXPECT_EQ(h, 2);
        // Every column is a whole average of the flat source.
        EXPECT_EQ(got, std::vector<u8>(got.size(), 90)) << c.side << " x " << factor;
    }
}

// The lines of each band are shared out among the engine's threads: the
// bytes are those of one thread, reducing and enlarging, at 2 and 8
// threads (bands wide enough to be shared).
TEST_F(PixStoreScaleTest, BandsSharedAmongThreadsGiveTheBytesOfOneThread) {
    struct THREADS_BACK {
        ~THREADS_BACK() { ENGINE_THREADS::setThreadCount(0); }
    } threads_back;
    constexpr int w = 2100, h = 150;
    const std::vector<u8> bytes = random(std::size_t{w} * h * 4, 77);
    PIX_STORE* source = store(w, h, RGBA8, 64, 64, bytes);
    const std::pair<float, float> factors[] = {{0.7f, 0.6f}, {1.3f, 1.6f}, {0.45f, 1.25f}};
    for (const auto& [fx, fy] : factors) {
        ENGINE_THREADS::setThreadCount(1);
        PIX_STORE* one = scratch();
        source->scale(fx, fy, one, 0, nullptr);
        ASSERT_NO_FAILURE();
        int rw = 0, rh = 0;
        const std::vector<u8> expected = all(one, RGBA8, &rw, &rh);
        for (const std::int32_t threads : {2, 8}) {
            ENGINE_THREADS::setThreadCount(threads);
            PIX_STORE* shared = scratch();
            source->scale(fx, fy, shared, 0, nullptr);
            ASSERT_NO_FAILURE();
            int sw = 0, sh = 0;
            EXPECT_EQ(all(shared, RGBA8, &sw, &sh), expected) << fx << " x " << fy << " at " << threads;
            EXPECT_EQ(sw, rw);
            EXPECT_EQ(sh, rh);
        }
    }
}

TEST_F(PixStoreScaleTest, HalvingAndQuarteringGiveBlockMeans) {
    const std::vector<u8> bytes = random(40 * 24, 11);
    PIX_STORE* source = grey(40, 24, 16, 8, bytes);
    for (const int k : {2, 4}) {
        // Along x alone the blocks are exact.
        PIX_STORE* result = scratch();
        source->scale(1.0f / static_cast<float>(k), 1.0f, result, 0, nullptr);
        ASSERT_NO_FAILURE();
        int rw = 0, rh = 0;
        const std::vector<u8> got = all(result, GRAY8, &rw, &rh);
        ASSERT_EQ(rw, 40 / k);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < rw; ++x) {
                int sum = 0;
                for (int i = 0; i < k; ++i) sum += bytes[y * 40 + x * k + i];
                ASSERT_EQ(got[y * rw + x], static_cast<int>(static_cast<double>(sum) / k + 0.5)) << k << " " << x;
            }
        }
        // Both sides: the columns' means are bytes before the rows are
        // averaged, so within one of the block mean.
        PIX_STORE* both = scratch();
        source->scale(1.0f / static_cast<float>(k), 1.0f / static_cast<float>(k), both, 0, nullptr);
        ASSERT_NO_FAILURE();
        const std::vector<u8> got2 = all(both, GRAY8, &rw, &rh);
        ASSERT_EQ(rw, 40 / k);
        ASSERT_EQ(rh, 24 / k);
        for (int y = 0; y < rh; ++y) {
            for (int x = 0; x < rw; ++x) {
                int sum = 0;
                for (int j = 0; j < k; ++j) {
                    for (int i = 0; i < k; ++i) sum += bytes[(y * k + j) * 40 + x * k + i];
                }
                EXPECT_NEAR(got2[y * rw + x], static_cast<double>(sum) / (k * k), 1.0);
            }
        }
    }
}

TEST_F(PixStoreScaleTest, FourByteReductionEqualsEachChannelReducedAlone) {
    // RGBA8 reductions (summed four channels at once) against the grey
    // reduction of each channel plane: byte for byte, at whole, fractional
    // and uneven factors, the last column partly covered.
    const int W = 203, H = 37;
    const std::vector<u8> bytes = random(static_cast<std::size_t>(W) * H * 4, 23);
    PIX_STORE* source = store(W, H, RGBA8, 64, 16, bytes);
    PIX_STORE* planes[4];
    for (int k = 0; k < 4; ++k) {
        std::vector<u8> plane(static_cast<std::size_t>(W) * H);
        for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = bytes[i * 4 + k];
        planes[k] = grey(W, H, 64, 16, plane);
    }
    for (const float f : {0.5f, 0.375f, 0.3f, 0.71f, 0.125f}) {
        PIX_STORE* result = scratch();
        source->scale(f, 1.0f, result, 0, nullptr);
        ASSERT_NO_FAILURE() << f;
        int rw = 0, rh = 0;
        const std::vector<u8> got = all(result, RGBA8, &rw, &rh);
        for (int k = 0; k < 4; ++k) {
            PIX_STORE* channel = scratch();
            planes[k]->scale(f, 1.0f, channel, 0, nullptr);
            ASSERT_NO_FAILURE() << f;
            int cw = 0, ch = 0;
            const std::vector<u8> alone = all(channel, GRAY8, &cw, &ch);
            ASSERT_EQ(cw, rw);
            ASSERT_EQ(ch, rh);
            for (std::size_t i = 0; i < alone.size(); ++i) {
                ASSERT_EQ(got[i * 4 + k], alone[i]) << f << " channel " << k << " pixel " << i;
            }
        }
    }
}

TEST_F(PixStoreScaleTest, EnlargementInterpolatesWithoutSeams) {
    const std::vector<u8> bytes = random(13 * 5, 5);
    PIX_STORE* source = grey(13, 5, 4, 4, bytes);
    PIX_STORE* result = scratch();
    source->scale(2.0f, 1.0f, result, 0, nullptr);
    ASSERT_NO_FAILURE();
    int rw = 0, rh = 0;
    const std::vector<u8> got = all(result, GRAY8, &rw, &rh);
    ASSERT_EQ(rw, 26);
    for (int y = 0; y < 5; ++y) {
        const u8* s = &bytes[y * 13];
        EXPECT_EQ(got[y * 26], s[0]);
        EXPECT_EQ(got[y * 26 + 1], static_cast<int>(0.75 * s[0] + 0.25 * s[1] + 0.5));
        // Every column, tile borders included: position d / 2 - 0.25.
        for (int d = 0; d < 26; ++d) {
            const double p = std::clamp(d / 2.0 - 0.25, 0.0, 12.0);
            const int i = static_cast<int>(p);
            const double w = p - i;
            const double want = i >= 12 ? s[12] : s[i] * (1 - w) + s[i + 1] * w;
            EXPECT_EQ(got[y * 26 + d], static_cast<int>(want + 0.5)) << d;
        }
    }
    // One column enlarged by 3: three equal columns.
    PIX_STORE* thin = grey(1, 4, 0, 0, {10, 20, 30, 40});
    PIX_STORE* wide = scratch();
    thin->scale(3.0f, 1.0f, wide, 0, nullptr);
    ASSERT_NO_FAILURE();
    const std::vector<u8> expected{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40};
    EXPECT_EQ(all(wide, GRAY8), expected);
}

TEST_F(PixStoreScaleTest, PointScalesAndNearOneIsACopy) {
    const std::vector<u8> bytes = random(30 * 20, 8);
    PIX_STORE* source = grey(30, 20, 8, 8, bytes);
    struct CASE {
        float f;
        LONG_POINT from, to;
    };
    for (const CASE& c : {CASE{0.5f, LONG_POINT(10, 7), LONG_POINT(5, 3)}, CASE{1.5f, LONG_POINT(3, 3), LONG_POINT(4, 4)}}) {
        PIX_STORE* result = scratch();
        LONG_POINT point = c.from;
        source->scale(c.f, c.f, result, 0, &point);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(point.x, c.to.x);
        EXPECT_EQ(point.y, c.to.y);
    }
    PIX_STORE* copy = scratch();
    source->scale(1.005f, 0.995f, copy, 0, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(all(copy, GRAY8), bytes);
}

TEST_F(PixStoreScaleTest, ThumbnailAndResamplingTakeEveryKthPixel) {
    const std::vector<u8> bytes = random(300 * 200, 9);
    PIX_STORE* source = grey(300, 200, 64, 64, bytes);
    PIX_STORE* thumb = scratch();
    thumb->createThumbnailFrom(source, BBOX(0, 0, 299, 199), 0, 0, FALSE);
    ASSERT_NO_FAILURE();
    int w = 0, h = 0;
    const std::vector<u8> got = all(thumb, GRAY8, &w, &h);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 66);
    std::uint32_t tw = 0, th = 0;
    thumb->viewTileSize(&tw, &th);
    EXPECT_EQ(tw, 100u);
    EXPECT_EQ(th, 66u);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) ASSERT_EQ(got[y * w + x], bytes[3 * y * 300 + 3 * x]);
    }
    PIX_STORE* small = scratch();
    small->createThumbnailFrom(source, BBOX(10, 20, 69, 29), 0, 0, FALSE);
    ASSERT_NO_FAILURE();
    const std::vector<u8> part = all(small, GRAY8, &w, &h);
    ASSERT_EQ(w, 50);
    ASSERT_EQ(h, 20);
    EXPECT_EQ(part[0], bytes[10 * 300 + 20]);

    // Half the size: receiver (x, y) takes source (2x, 2y).
    PIX_STORE* half = scratch();
    half->createBlank(150, 100, GRAY8, 32, 32, 0);
    half->resampleFrom(source);
    ASSERT_NO_FAILURE();
    const std::vector<u8> sampled = all(half, GRAY8, &w, &h);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 150; ++x) ASSERT_EQ(sampled[y * 150 + x], bytes[2 * y * 300 + 2 * x]) << x << "," << y;
    }
    PIX_STORE* other = scratch();
    other->createBlank(150, 100, RGBA8, 32, 32, 0);
    other->resampleFrom(source);
    EXPECT_EQ(statusCode(), -30801);
    clearError();
}

// Scaling works a band of result tile rows at a time: stores of the same
// pixels with odd tile sizes (bands of 3, 5, 11 rows, bands meeting the
// source rows of a reduction part way) give the bytes of a store whose one
// band holds the whole result.
TEST_F(PixStoreScaleTest, BandsGiveTheBytesOfTheWholeBox) {
    constexpr int w = 37, h = 29;
    const std::vector<u8> bytes = random(std::size_t{w} * h * 4, 21);
    PIX_STORE* whole = store(w, h, RGBA8, 64, 128, bytes);
    const std::pair<std::uint32_t, std::uint32_t> tiles[] = {{5, 3}, {7, 11}, {16, 5}, {37, 1}};
    const std::pair<float, float> factors[] = {{0.5f, 0.5f}, {0.375f, 0.375f}, {0.3f, 0.7f}, {1.5f, 1.5f},
                                               {2.0f, 2.0f}, {0.4f, 1.7f}, {1.0f, 0.45f}, {2.3f, 1.0f}};
    for (const auto& [fx, fy] : factors) {
        PIX_STORE* expected = scratch();
        whole->scale(fx, fy, expected, 0, nullptr);
        ASSERT_NO_FAILURE();
        int ew = 0, eh = 0;
        const std::vector<u8> want = all(expected, RGBA8, &ew, &eh);
        for (const auto& [tw, th] : tiles) {
            PIX_STORE* source = store(w, h, RGBA8, tw, th, bytes);
            PIX_STORE* result = scratch();
            source->scale(fx, fy, result, 0, nullptr);
            ASSERT_NO_FAILURE();
            int rw = 0, rh = 0;
            EXPECT_EQ(all(result, RGBA8, &rw, &rh), want) << fx << " x " << fy << " tiles " << tw << " x " << th;
            EXPECT_EQ(rw, ew);
            EXPECT_EQ(rh, eh);
            std::uint32_t rtw = 0, rth = 0;
            result->viewTileSize(&rtw, &rth);
            EXPECT_EQ(rth, th);
        }
    }
}

// A store kept at scale 2 scales its store pixels; the result keeps the
// scale and holds every store pixel of its size (23 x 13 image units are 12 x
// 7 store pixels; halved, 11 x 6 image units are 6 x 3 store pixels, the
// last row of three source rows).
TEST_F(PixStoreScaleTest, StoresAtScaleTwoScaleTheirStorePixels) {
    constexpr int w = 23, h = 13, sw = 12, sh = 7;
    const std::vector<u8> bytes = random(std::size_t{sw} * sh, 31);
    PIX_STORE* source = scaled(w, h, 2, GRAY8, 4, 3, bytes);
    PIX_STORE* half = scratch();
    LONG_POINT point(9, 12);
    source->scale(0.5f, 0.5f, half, 0, &point);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(half->scaleFactor(), 2u);
    BBOX box;
    half->viewBBox(&box);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 5);
    EXPECT_EQ(point.x, 4);
    EXPECT_EQ(point.y, 6);
    int rw = 0, rh = 0;
    const std::vector<u8> got = stored(half, GRAY8, &rw, &rh);
    ASSERT_EQ(rw, 6);
    ASSERT_EQ(rh, 3);
    // Columns in pairs, then rows in pairs, the last pair of rows three:
    // each mean rounded half up.
    std::vector<int> columns(std::size_t{6} * sh);
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < 6; ++x) {
            columns[y * 6 + x] = (bytes[y * sw + 2 * x] + bytes[y * sw + 2 * x + 1] + 1) / 2;
        }
    }
    for (int y = 0; y < 3; ++y) {
        const int n = y == 2 ? 3 : 2;
        for (int x = 0; x < 6; ++x) {
            int sum = 0;
            for (int j = 0; j < n; ++j) sum += columns[(2 * y + j) * 6 + x];
            EXPECT_EQ(got[y * 6 + x], static_cast<int>(static_cast<double>(sum) / n + 0.5)) << x << "," << y;
        }
    }
    // Doubled: 46 x 26 image units, 23 x 13 store pixels interpolated
    // between the store pixels at d / 2 - 0.25.
    PIX_STORE* twice = scratch();
    source->scale(2.0f, 2.0f, twice, 0, nullptr);
    ASSERT_NO_FAILURE();
    const std::vector<u8> big = stored(twice, GRAY8, &rw, &rh);
    ASSERT_EQ(rw, 23);
    ASSERT_EQ(rh, 13);
    const auto at = [](int d, int last, int* i) {
        const double p = std::clamp(d / 2.0 - 0.25, 0.0, static_cast<double>(last));
        *i = static_cast<int>(p);
        return p - *i;
    };
    for (int y = 0; y < rh; ++y) {
        int i = 0;
        const double v = at(y, sh - 1, &i);
        const int j = std::min(i + 1, sh - 1);
        for (int x = 0; x < rw; ++x) {
            int k = 0;
            const double u = at(x, sw - 1, &k);
            const int l = std::min(k + 1, sw - 1);
            const auto row = [&](int r) {
                return static_cast<int>(bytes[r * sw + k] * (1 - u) + bytes[r * sw + l] * u + 0.5);
            };
            EXPECT_EQ(big[y * rw + x], static_cast<int>(row(i) * (1 - v) + row(j) * v + 0.5)) << x << "," << y;
        }
    }
}

// A buffer whose box starts off the scale's grid holds the store pixels
// from the one that holds its first corner on, (right - left + s) / s of
// them a row, seamless across tile borders: read, and written back into a
// blank store of the same shape, at scales 2 and 4 and odd corners.
TEST_F(PixStoreScaleTest, ABufferOffTheScalesGridHoldsTheStorePixelsFromItsCorner) {
    const struct {
        std::int32_t s;
        BBOX box;
    } cases[] = {
        {2, BBOX(5, 3, 20, 12)},  {2, BBOX(1, 1, 22, 12)}, {2, BBOX(3, 7, 17, 9)},
        {4, BBOX(5, 3, 22, 12)},  {4, BBOX(1, 6, 13, 11)}, {4, BBOX(3, 1, 22, 5)},
    };
    constexpr int w = 23, h = 13;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.s << " box " << c.box.left << "," << c.box.top << " "
                                        << c.box.right << "," << c.box.bottom);
        const int sw = (w - 1 + c.s) / c.s, sh = (h - 1 + c.s) / c.s;
        const std::vector<u8> bytes = random(std::size_t(sw) * sh, 41);
        // Tiles of 3 x 2 store pixels: the box crosses several borders.
        PIX_STORE* source = scaled(w, h, c.s, GRAY8, 3, 2, bytes);
        const int bw = (c.box.right - c.box.left + c.s) / c.s, bh = (c.box.bottom - c.box.top + c.s) / c.s;
        const int x0 = c.box.left / c.s, y0 = c.box.top / c.s;
        std::vector<u8> got(std::size_t(bw) * bh, 0);
        source->copyToPixelBuffer(GRAY8, c.box, reinterpret_cast<char*>(got.data()), TRUE);
        ASSERT_NO_FAILURE();
        for (int y = 0; y < bh; ++y) {
            for (int x = 0; x < bw; ++x) {
                if (x0 + x >= sw || y0 + y >= sh) continue;
                EXPECT_EQ(got[y * bw + x], bytes[(y0 + y) * sw + x0 + x]) << x << "," << y;
            }
        }
        PIX_STORE* blank = scaled(w, h, c.s, GRAY8, 3, 2, std::vector<u8>(std::size_t(sw) * sh, 0));
        blank->putPixelBuffer(GRAY8, c.box, reinterpret_cast<char*>(got.data()), FALSE);
        ASSERT_NO_FAILURE();
        int rw = 0, rh = 0;
        const std::vector<u8> back = stored(blank, GRAY8, &rw, &rh);
        for (int y = 0; y < sh; ++y) {
            for (int x = 0; x < sw; ++x) {
                const bool in = x >= x0 && x < x0 + bw && y >= y0 && y < y0 + bh;
                EXPECT_EQ(back[y * sw + x], in ? bytes[y * sw + x] : 0) << x << "," << y;
            }
        }
    }
}

TEST_F(PixStoreScaleTest, FractionsReduceToLowestTerms) {
    struct CASE {
        std::int32_t n, d, want_n, want_d;
    };
    const CASE cases[] = {{6, 4, 3, 2}, {4, 6, 2, 3}, {-6, 4, -3, 2}, {6, -9, 2, -3}, {7, 13, 7, 13},
                          {5, 0, 1, 0},  {0, 5, 0, 1}, {0, 0, 0, 0},   {12, 12, 1, 1}};
    for (const CASE& c : cases) {
        std::int32_t n = c.n, d = c.d;
        reduceFraction(&n, &d);
        EXPECT_EQ(n, c.want_n) << c.n << "/" << c.d;
        EXPECT_EQ(d, c.want_d) << c.n << "/" << c.d;
    }
}

// The whole-number ratios: the new side is ceil(side x to / from), the
// pixels those of `scale` by the same factor; a ratio not in lowest terms
// gives the same store.
TEST_F(PixStoreScaleTest, WholeNumberRatiosEnlargeOneSide) {
    const std::vector<u8> bytes = random(std::size_t{7} * 5 * 4, 41);
    PIX_STORE* source = store(7, 5, RGBA8, 3, 2, bytes);
    struct CASE {
        std::int32_t from, to;
        bool along_x;
        int width, height;
    };
    // 7 x 3 / 2 = 10.5 -> 11; 5 x 7 / 3 = 11.67 -> 12; 7 x 6 / 4 -> 11.
    const CASE cases[] = {{2, 3, true, 11, 5}, {3, 7, false, 7, 12}, {4, 6, true, 11, 5}, {1, 2, false, 7, 10}};
    for (const CASE& c : cases) {
        PIX_STORE* result = scratch();
        if (c.along_x) {
            result->____scaleInX(c.from, c.to, source, result, 0);
        } else {
            result->____scaleInY(c.from, c.to, source, result, 0);
        }
        ASSERT_NO_FAILURE();
        int w = 0, h = 0;
        const std::vector<u8> got = all(result, RGBA8, &w, &h);
        EXPECT_EQ(w, c.width) << c.from << ":" << c.to;
        EXPECT_EQ(h, c.height) << c.from << ":" << c.to;
        PIX_STORE* scaled = scratch();
        const float f = static_cast<float>(c.to) / static_cast<float>(c.from);
        source->scale(c.along_x ? f : 1.0f, c.along_x ? 1.0f : f, scaled, 0, nullptr);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(got, all(scaled, RGBA8)) << c.from << ":" << c.to;
    }
    for (const auto& [from, to] : {std::pair{0, 3}, std::pair{2, 0}, std::pair{-1, 2}}) {
        PIX_STORE* result = scratch();
        result->____scaleInX(from, to, source, result, 0);
        EXPECT_EQ(statusCode(), -30804) << from << ":" << to;
        clearError();
        EXPECT_FALSE(result->isSet());
    }
}

}  // namespace

// Resampling holds a tile of each store at a time, never either store whole:
// a source of more bytes than one buffer may hold (16 x 30,000,000 CMYK
// pixels, 2.4 GB, never written: every page shows the fill) samples into a
// small receiver.
TEST_F(PixStoreScaleTest, ResamplingASourceLargerThanMemoryReadsOnlyItsSampledTiles) {
    RGB_COLOR colour;
    colour.setRGB(0.2f, 0.6f, 0.9f);
    PIX_STORE* source = scratch();
    source->createWithColor(16, 30000000, CMYKA8, 0.0f, &colour, 0, 0, 1, 255);
    ASSERT_NO_FAILURE();
    ASSERT_NE(source->viewFillPixel(), nullptr);
    std::vector<u8> fill(source->viewFillPixel(), source->viewFillPixel() + 5);
    PIX_STORE* receiver = scratch();
    receiver->createBlank(16, 100, CMYKA8, 0, 0, 0);
    receiver->resampleFrom(source);
    ASSERT_NO_FAILURE();
    const std::vector<u8> got = all(receiver, CMYKA8);
    for (std::size_t at = 0; at < got.size(); at += 5) {
        ASSERT_EQ(std::vector<u8>(got.begin() + static_cast<std::ptrdiff_t>(at), got.begin() + static_cast<std::ptrdiff_t>(at) + 5), fill)
            << "pixel " << at / 5;
    }
}
