// The gaussian blur: its weight row (kernel size and margin of the worked
// radii, the cut of small weights, the scale factor), its quarter-unit
// products (a flat 255 never passes 1023), the separable pass against the
// pass typed again for radii 0.3 to 60 on the store's tile-parallel road at
// every tile size and thread count, over a box in one run and by tiles, in
// the grey types and at scale 2; the rows' integer lines against their
// tables; the vector road's outer-product kernel; and the operation's
// radius, scaling, copies and stored body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "area_stores.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/effects/area/unsharp_mask.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/super_tile.h"
#include "support/area_reference.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using area_reference::Picture;
using area_stores::Bytes;
using area_stores::committedStore;
using area_stores::throughVectors;
using area_stores::VECTORS;

bool gbSame(const Bytes& got, const Bytes& want, std::int32_t w, std::int32_t h, std::int32_t b, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, b, 0, b == 4), GOLDEN_VIEW::of(want.data(), w, h, b, 0, b == 4),
                       0, name);
}

// A cut-out picture: smooth colour with a feathered alpha, colours held to
// their alpha (premultiplied), as the picture's stores hold a layer.
Bytes gbCutOut(std::int32_t w, std::int32_t h, std::uint32_t seed) {
    Bytes px = smoothPicture(w, h, RGBA8, seed);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const int d = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
            p[0] = static_cast<std::uint8_t>(std::min(255, d * 24));
            for (int k = 1; k < 4; ++k) p[k] = std::min(p[k], p[0]);
        }
    return px;
}

class GaussianBlurTest : public SessionScratchTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        SessionScratchTest::TearDown();
    }
    // The effect prepared for a store (at its scale) as a pass prepares it.
    static void prepare(GAUSSIAN_BLUR_EFFECT& effect, float radius, std::int32_t scale) {
        StorePtr store(FAST_RASTER::make("test"));
        store->_create(64 * static_cast<std::uint32_t>(scale), 64 * static_cast<std::uint32_t>(scale), RGBA8, 64, 64,
                       72.0f, nullptr, scale, FALSE, 0);
        effect.setRadius(radius);
        effect.initEffect(store.get(), RGBA8);
    }
};

// The worked radii: kernel size, margin and the kept weights; the weights
// and products are those typed again, and the sums at 255 stay below 1024.
TEST_F(GaussianBlurTest, TheWeightRowOfTheWorkedRadii) {
    struct Case {
        float radius;
        std::int32_t scale;
        std::int32_t size;
    };
    const Case CASES[] = {
        {1.0f, 1, 7},    // n = 4 candidates, all kept: margin 4
        {0.25f, 1, 1},   // the one side weight (0.00034) is cut
        {0.3f, 1, 3},    // its side weight (0.0038) stays
        {2.5f, 1, 15},   {10.0f, 1, 0},  {60.0f, 1, 0}, {250.0f, 1, 0},
        {1.0f, 2, 0},    {4.0f, 4, 0},   {0.0f, 1, 1},  {-3.0f, 1, 1},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " scale " << c.scale);
        GAUSSIAN_BLUR_EFFECT effect;
        prepare(effect, c.radius, c.scale);
        ASSERT_NO_FAILURE();
        const std::vector<float> want = area_reference::gaussianWeights(c.radius, c.scale);
        ASSERT_EQ(effect.viewWeightCount(), static_cast<std::int32_t>(want.size()));
        for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(effect.viewWeights()[k], want[k]) << k;
        const std::int32_t size = 2 * static_cast<std::int32_t>(want.size()) - 1;
        if (c.size) EXPECT_EQ(size, c.size);
        EXPECT_EQ(effect.viewKernelSize(), size);
        std::int16_t margin = 0;
        effect.viewMargin(&margin);
        EXPECT_EQ(margin, (size + 1) / 2);
        EXPECT_EQ(effect.viewMatrixWidth(), size);
        EXPECT_EQ(effect.viewHotspot().x, size / 2);
        const auto products = area_reference::gaussianProducts(want);
        std::int32_t at_255 = effect.viewProduct(0, 255);
        for (std::size_t k = 0; k < want.size(); ++k) {
            for (int v = 0; v < 256; ++v) ASSERT_EQ(effect.viewProduct(static_cast<std::int32_t>(k), v), products[k][v]) << k << " " << v;
            if (k > 0) at_255 += 2 * effect.viewProduct(static_cast<std::int32_t>(k), 255);
        }
        EXPECT_LE(at_255, 1023);
        // G words a value, the pipeline delay D = 3 (G - 1) at least n.
        const std::int32_t n = effect.viewSideCount();
        EXPECT_EQ(effect.viewGroupCount(), (n + 2) / 3 + 1);
        EXPECT_GE(effect.viewPipelineDelay(), n);
    }
    // At scale factor 2 sigma is radius / 2^0.8, about 0.574 x radius.
    GAUSSIAN_BLUR_EFFECT at_two, at_one;
    prepare(at_two, 10.0f, 2);
    prepare(at_one, 10.0f / std::pow(2.0f, 0.8f), 1);
    ASSERT_EQ(at_two.viewWeightCount(), at_one.viewWeightCount());
    EXPECT_NEAR(10.0f / std::pow(2.0f, 0.8f), 5.743f, 0.001f);
    for (std::int32_t k = 0; k < at_one.viewWeightCount(); ++k) EXPECT_EQ(at_two.viewWeights()[k], at_one.viewWeights()[k]);
    // Radius 1: the side weights about 0.242, 0.054 and 0.0044 of the total.
    GAUSSIAN_BLUR_EFFECT one;
    prepare(one, 1.0f, 1);
    EXPECT_NEAR(one.viewWeights()[1], 0.2420f, 0.0005f);
    EXPECT_NEAR(one.viewWeights()[2], 0.0540f, 0.0005f);
    EXPECT_NEAR(one.viewWeights()[3], 0.0044f, 0.0002f);
}

// A radius that is not a positive finite number keeps the centre alone and
// the pass writes nothing; one past the largest the weights are made for
// gives the same as the largest (the side weights are all cut).
TEST_F(GaussianBlurTest, RadiiWithoutSideWeightsWriteNothing) {
    constexpr std::int32_t W = 40, H = 30;
    const Bytes px = smoothPicture(W, H, RGBA8, 3);
    const float RADII[] = {0.25f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), 1.0e9f, 2000.0f};
    for (float radius : RADII) {
        SCOPED_TRACE(radius);
        StorePtr store = committedStore(W, H, RGBA8, px, 64);
        GAUSSIAN_BLUR_EFFECT effect;
        effect.setRadius(radius);
        store->effect(BBOX(0, 0, W - 1, H - 1), &effect, 255);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewKernelSize(), 1);
        EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), px);
    }
}

// The separable pass on the store's tile-parallel road, for the radii of
// the table at every tile size and thread count: the pass typed again. A
// flat 255 stays flat at the quarter-unit sum of 255's products (at most
// 1023) shifted right by 2, once down and once across.
TEST_F(GaussianBlurTest, ThePassIsThePassTypedAgainAtEveryTileSizeAndThreadCount) {
    constexpr std::int32_t W = 150, H = 110;
    const Picture cut{W, H, 4, gbCutOut(W, H, 29)};
    const Picture flat{W, H, 4, Bytes(static_cast<std::size_t>(W) * H * 4, 255)};
    const float RADII[] = {0.3f, 1.0f, 2.5f, 10.0f, 60.0f};
    for (float radius : RADII) {
        for (const Picture* picture : {&cut, &flat}) {
            const Bytes want = area_reference::gaussianBlur(*picture, radius, 1);
            if (picture == &flat) {
                GAUSSIAN_BLUR_EFFECT sums;
                prepare(sums, radius, 1);
                std::int32_t level = 255;
                for (int pass = 0; pass < 2; ++pass) {
                    std::int32_t sum = sums.viewProduct(0, level);
                    for (std::int32_t k = 1; k <= sums.viewSideCount(); ++k) sum += 2 * sums.viewProduct(k, level);
                    ASSERT_LE(sum, 1023);
                    level = sum >> 2;
                }
                Bytes flat_want(flat.px.size(), static_cast<std::uint8_t>(level));
                for (std::size_t i = 0; i < flat_want.size(); i += 4) flat_want[i] = 255;
                ASSERT_EQ(want, flat_want);
            } else {
                ASSERT_NE(want, cut.px);
            }
            for (std::uint32_t side : {64u, 96u, 128u, 256u}) {
                for (std::int32_t threads : {1, 2, 8}) {
                    SCOPED_TRACE(testing::Message() << "radius " << radius << (picture == &flat ? " flat" : " cut-out")
                                                    << " tiles " << side << " threads " << threads);
                    ENGINE_THREADS::setThreadCount(threads);
                    StorePtr store = committedStore(W, H, RGBA8, picture->px, side);
                    GAUSSIAN_BLUR_EFFECT effect;
                    effect.setRadius(radius);
                    store->effect(BBOX(0, 0, W - 1, H - 1), &effect, 255);
                    ASSERT_NO_FAILURE();
                    ASSERT_TRUE(gbSame(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want, W, H, 4,
                                       "gaussian_" + std::to_string(static_cast<int>(radius * 10))));
                }
            }
        }
    }
}

// A pass over a box writes the box and nothing else, in one run or by
// tiles: inside, the pass of the whole picture (the neighbours outside are
// read); the grey types and a store at scale 2 alike.
TEST_F(GaussianBlurTest, APassOverABoxWritesTheWholePicturesPixelsThere) {
    constexpr std::int32_t W = 70, H = 52;
    struct Case {
        Otype type;
        std::int32_t scale;
        BBOX box;  // store pixels
    };
    const Case CASES[] = {{RGBA8, 1, BBOX(5, 3, 40, 30)},  {RGBA8, 1, BBOX(17, 18, 69, 51)}, {GRAYA8, 1, BBOX(0, 0, 69, 51)},
                          {GRAY8, 1, BBOX(10, 2, 50, 47)}, {RGBA8, 2, BBOX(0, 0, 69, 51)},   {RGBA8, 2, BBOX(8, 9, 33, 30)}};
    for (const Case& c : CASES) {
        const std::int32_t b = pixBytesPerPixel[c.type];
        const Picture p{W, H, b, smoothPicture(W, H, c.type, 41)};
        const Bytes all = area_reference::gaussianBlur(p, 3.0f, c.scale);
        Bytes want = p.px;
        for (std::int32_t y = c.box.top; y <= c.box.bottom; ++y)
            for (std::int32_t x = c.box.left; x <= c.box.right; ++x)
                for (std::int32_t k = 0; k < b; ++k) {
                    const std::size_t at = (static_cast<std::size_t>(y) * W + x) * b + k;
                    want[at] = all[at];
                }
        for (bool by_tiles : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " scale " << c.scale << " box " << c.box.left << ","
                                            << c.box.top << (by_tiles ? " by tiles" : " in one run"));
            StorePtr store(FAST_RASTER::make("test"));
            store->_create(static_cast<std::uint32_t>(W * c.scale), static_cast<std::uint32_t>(H * c.scale), c.type, 32,
                           32, 72.0f, nullptr, c.scale, FALSE, 0);
            const BBOX whole(0, 0, W * c.scale - 1, H * c.scale - 1);
            store->putPixelBuffer(c.type, whole, reinterpret_cast<char*>(const_cast<std::uint8_t*>(p.px.data())), FALSE);
            store->commit();
            const BBOX box(c.box.top * c.scale, c.box.left * c.scale, (c.box.right + 1) * c.scale - 1,
                           (c.box.bottom + 1) * c.scale - 1);
            GAUSSIAN_BLUR_EFFECT effect;
            effect.setRadius(3.0f);
            if (by_tiles) {
                store->effect(box, &effect, 255);
            } else {
                effect.initEffect(store.get(), c.type);
                effect.setAttributes(box, BBOX(), FALSE, FALSE);
                effect.performOn(store.get());
                effect.releaseBuffers();
            }
            ASSERT_NO_FAILURE();
            Bytes got(static_cast<std::size_t>(W) * H * b);
            store->copyToPixelBuffer(c.type, whole, reinterpret_cast<char*>(got.data()), TRUE);
            EXPECT_TRUE(gbSame(got, want, W, H, b, "gaussian_box"));
        }
    }
}

// Every weight's products as an integer line give the table's values: the
// two kinds of rows agree byte for byte over rows of every value.
TEST_F(GaussianBlurTest, TheRowsLinesAreTheirTables) {
    std::int32_t linear = 0, radii = 0;
    Bytes row(1200);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>((i * 37 + i / 7) % 256);
    for (float radius = 0.3f; radius < 80.0f; radius *= 1.21f) {
        SCOPED_TRACE(radius);
        GAUSSIAN_BLUR_EFFECT effect;
        prepare(effect, radius, 1);
        ASSERT_NO_FAILURE();
        ++radii;
        const std::int32_t n = effect.viewSideCount();
        std::vector<std::int32_t> q(static_cast<std::size_t>(2 * n + 1)), b(q.size());
        std::vector<const std::int32_t*> tables;
        std::vector<std::vector<std::int32_t>> owned;
        std::vector<const std::uint8_t*> lines;
        bool all = true;
        for (std::int32_t t = 0; t <= 2 * n; ++t) {
            std::vector<std::int32_t> table(256);
            for (int v = 0; v < 256; ++v) table[static_cast<std::size_t>(v)] = effect.viewProduct(std::abs(t - n), v);
            owned.push_back(table);
            if (gaussianLineOf(owned.back().data(), &q[static_cast<std::size_t>(t)], &b[static_cast<std::size_t>(t)])) {
                for (int v = 0; v < 256; ++v)
                    ASSERT_EQ((v * q[static_cast<std::size_t>(t)] + b[static_cast<std::size_t>(t)]) >> GAUSSIAN_LINE_SHIFT,
                              table[static_cast<std::size_t>(v)]);
            } else {
                all = false;
            }
            lines.push_back(row.data() + t % 5);
        }
        EXPECT_EQ(all, effect.isLinear());
        for (const auto& table : owned) tables.push_back(table.data());
        if (!all) continue;
        ++linear;
        const std::size_t count = row.size() - 8;
        Bytes by_lines(count), by_tables(count);
        gaussianLinearRow(lines.data(), q.data(), b.data(), 2 * n + 1, by_lines.data(), count);
        gaussianTableRow(lines.data(), tables.data(), 2 * n + 1, by_tables.data(), count);
        EXPECT_EQ(by_lines, by_tables);
    }
    // The lines are the rule, the tables the exception.
    EXPECT_GE(linear * 10, radii * 9) << linear << " of " << radii;
}

// The vector road: the outer product of the weight row as the integer
// kernel, built at the first tile (prepared for vectors or for whole
// areas), the sums over zeros outside the picture; a kernel larger than the
// tiles is refused by the super tile (which checks the height first: a
// square kernel reports -11905).
TEST_F(GaussianBlurTest, TheVectorRoadUsesTheOuterProductOfTheRow) {
    constexpr std::int32_t W = 45, H = 33;
    const Picture p{W, H, 4, gbCutOut(W, H, 7)};
    const std::vector<float> w = area_reference::gaussianWeights(1.5f, 1);
    const std::int32_t size = 2 * static_cast<std::int32_t>(w.size()) - 1, m = static_cast<std::int32_t>(w.size());
    std::vector<float> outer;
    for (std::int32_t r = 0; r < size; ++r)
        for (std::int32_t c = 0; c < size; ++c) outer.push_back(w[std::abs(r - (m - 1))] * w[std::abs(c - (m - 1))]);
    const Bytes want = area_reference::vectorRoad(p, area_reference::integerKernel(outer),
                                                  area_reference::Kernel{size, size, m - 1, m - 1}, true);
    for (bool own_tile_buffer : {false, true}) {
        for (VECTORS kind : {VECTORS::ROWS, VECTORS::PIXELS, VECTORS::COLUMNS}) {
            SCOPED_TRACE(testing::Message() << (own_tile_buffer ? "prepared for areas" : "prepared for vectors") << " kind "
                                            << static_cast<int>(kind));
            StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
            GAUSSIAN_BLUR_EFFECT effect;
            effect.setRadius(1.5f);
            effect.setOwnTileBuffer(own_tile_buffer ? TRUE : FALSE);
            const Bytes got = throughVectors(effect, store.get(), W, H, kind);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(gbSame(got, want, W, H, 4, "gaussian_vectors"));
            effect.releaseBuffers();
        }
    }
    StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
    GAUSSIAN_BLUR_EFFECT wide;
    wide.setRadius(10.0f);
    wide.setOwnTileBuffer(FALSE);
    throughVectors(wide, store.get(), W, H, VECTORS::ROWS);
    EXPECT_EQ(statusCode(), SUPER_TILE_TOO_HIGH);
    clearError();
}

// The effect's object rules: a new one holds radius 1.0; copies go only
// into another gaussian (an unsharp mask is not one), with the kernel size;
// the duplicate is a plain convolution; equivalence needs the radius.
TEST_F(GaussianBlurTest, CopiesDuplicatesAndEquivalence) {
    GAUSSIAN_BLUR_EFFECT blur;
    EXPECT_EQ(blur.viewRadius(), 1.0f);
    EXPECT_EQ(blur.viewClassId(), 115);
    prepare(blur, 2.5f, 1);
    GAUSSIAN_BLUR_EFFECT other;
    blur.copyParametersTo(&other);
    EXPECT_EQ(other.viewRadius(), 2.5f);
    EXPECT_EQ(other.viewKernelSize(), 15);
    EXPECT_EQ(storedBody(&other), storedBody(&blur));
    EXPECT_TRUE(other.isEquivalent(&blur));
    other.setRadius(2.6f);
    EXPECT_FALSE(other.isEquivalent(&blur));
    USM_EFFECT usm;
    const float usm_radius = usm.viewRadius();
    blur.copyParametersTo(&usm);
    EXPECT_EQ(usm.viewRadius(), usm_radius) << "only into class 115";
    EXPECT_FALSE(blur.isEquivalent(&usm));
    EFFECT* made = nullptr;
    blur.duplicate(&made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<EFFECT> copy(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->viewClassId(), CONVOLUTION::CLASS_ID);
    EXPECT_EQ(dynamic_cast<GAUSSIAN_BLUR_EFFECT*>(copy.get()), nullptr);
}

// The operation: a new one blurs with 1.0; the radius set and read; scale
// by (sx + sy) / 2 held to 0.1 .. 250, factors within 0.001 of 1 keeping
// it; scaleBy doubling it; its kind and class.
TEST_F(GaussianBlurTest, TheOperationsRadiusAndScaling) {
    GAUSSIAN_BLUR_OP op;
    EXPECT_EQ(op.viewKind(), 26);
    EXPECT_EQ(op.viewClassId(), 116);
    float radius = 0.0f;
    op.viewParameters(nullptr, &radius);
    EXPECT_EQ(radius, 1.0f);
    struct Case {
        float radius, sx, sy, want;
    };
    const Case CASES[] = {{3.0f, 2.0f, 2.0f, 6.0f},       {3.0f, 1.0005f, 0.9995f, 3.0f}, {300.0f, 1.5f, 1.5f, 250.0f},
                          {200.0f, 3.0f, 3.0f, 250.0f},    {1.0f, 0.01f, 0.01f, 0.1f},    {4.0f, 1.0f, 3.0f, 8.0f}};
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::Message() << c.radius << " by " << c.sx << ", " << c.sy);
        op.setRadius(c.radius);
        op.scale(c.sx, c.sy, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        op.viewParameters(nullptr, &radius);
        EXPECT_EQ(radius, c.want);
    }
    op.setRadius(7.5f);
    BRED_OP* replacement = nullptr;
    op.scaleBy(nullptr, nullptr, BBOX(), 1.0f, 1.0f, LONG_POINT(0, 0), &replacement);
    ASSERT_NO_FAILURE();
    op.viewParameters(nullptr, &radius);
    EXPECT_EQ(radius, 15.0f);
}

class GaussianBlurFileTest : public ObjectRoundTripTest {};

// The stored body: radius at 4, kernel size at 8, read back as written.
TEST_F(GaussianBlurFileTest, TheBodyIsStoredFieldByField) {
    auto* blur = new GAUSSIAN_BLUR_EFFECT;
    StorePtr store(FAST_RASTER::make("test"));
    store->createBlank(64, 64, RGBA8, 64, 64, 0);
    blur->setRadius(2.5f);
    blur->initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    const std::vector<std::int32_t> ids = writeObjects("gaussian.pof", {blur});
    ASSERT_EQ(ids.size(), 1u);
    reopen();
    auto* back = readBack<GAUSSIAN_BLUR_EFFECT>(ids[0]);
    ASSERT_NE(back, nullptr);
    const std::vector<std::uint8_t> body = storedBody(back);
    // From offset 4: the radius, then the kernel size.
    ASSERT_EQ(body.size(), 8u);
    const std::uint8_t radius[4] = {0x00, 0x00, 0x20, 0x40};  // 2.5f little-endian
    EXPECT_TRUE(std::equal(radius, radius + 4, body.begin()));
    EXPECT_EQ(body[4], 15);
    EXPECT_EQ(body[5] | body[6] | body[7], 0);
    EXPECT_EQ(back->viewRadius(), 2.5f);
}

}  // namespace
