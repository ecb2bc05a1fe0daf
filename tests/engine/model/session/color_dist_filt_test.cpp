// The colour-distance filter: seeds collected from a store under a mask (one
// seed per distinct colour, out-of-store pixels ignored) or at one point, the
// worked examples of the RGB and HSV tolerances, the seed list's order and
// duplicates, and for each colour model a random set of seeds and pixels
// tested against a reference typed here (a pixel passes when some seed's
// ranges hold all three of its channels; hue ranges wrap at 360) and
// against a linear scan over the filter's own ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/pixels/store/pix_store.h"
#include "support/mask_test.h"

namespace {

struct RGB {
    int r, g, b;
};

class ColorDistFiltTest : public MaskTest {
protected:
    void TearDown() override {
        delete store_;
        MaskTest::TearDown();
    }
    // A w x 1 store of the colours.
    void makeStore(const std::vector<RGB>& colours) {
        session_->newScratchStore(&store_);
        ASSERT_NE(store_, nullptr);
        const auto w = static_cast<std::int32_t>(colours.size());
        store_->createBlank(static_cast<std::uint32_t>(w), 1, RGBA8, 64, 64, 255);
        std::vector<std::uint8_t> px;
        for (const RGB& c : colours)
            px.insert(px.end(), {255, static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                 static_cast<std::uint8_t>(c.b)});
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, 0), reinterpret_cast<char*>(px.data()), FALSE);
        ASSERT_NO_FAILURE();
    }
    // Seeds from the whole store row (and a pixel past its end).
    void seedFromStore(COLOR_DIST_FILT& filter, std::int32_t w) {
        MaskGrid g(BBOX(0, 0, w, 0));
        for (std::int32_t x = 0; x <= w; ++x) g.at(x, 0) = 1;
        std::unique_ptr<PIX_MAP> mask(newMask(g));
        FILL_INTERP fill;
        filter.addSeeds(store_, &fill, mask.get());
    }
    static void hsvOf(const RGB& c, int out[3]) {
        const int mx = std::max(c.r, std::max(c.g, c.b)), mn = std::min(c.r, std::min(c.g, c.b)), d = mx - mn;
        out[2] = mx * 100 / 255;
        out[1] = mx ? d * 100 / mx : 0;
        if (!out[1]) out[0] = 0;
        else if (mx == c.r) out[0] = ((c.g - c.b) * 60 / d + 360) % 360;
        else if (mx == c.g) out[0] = (2 * d + c.b - c.r) * 60 / d;
        else out[0] = (4 * d + c.r - c.g) * 60 / d;
    }
    // The reference: some seed holds the pixel in every channel.
    static bool reference(int model, float t, const std::vector<RGB>& seeds, const RGB& p) {
        for (const RGB& s : seeds) {
            bool ok = true;
            if (model == COLOR_MODEL_HSV) {
                int a[3], b[3];
                hsvOf(s, a);
                hsvOf(p, b);
                const int lo = static_cast<int>(a[0] - 180 * t), hi = static_cast<int>(a[0] + 180 * t);
                const bool hue = (b[0] >= lo && b[0] <= hi) || (b[0] >= lo + 360 && b[0] <= hi + 360) ||
                                 (b[0] >= lo - 360 && b[0] <= hi - 360);
                ok = hue;
                for (int k = 1; k < 3 && ok; ++k)
                    ok = b[k] >= static_cast<int>(a[k] - 100 * t) && b[k] <= static_cast<int>(a[k] + 100 * t);
            } else {
                const int sv[3] = {s.r, s.g, s.b}, pv[3] = {p.r, p.g, p.b};
                for (int k = 0; k < 3 && ok; ++k) {
                    const int x = model == COLOR_MODEL_CMY ? 255 - sv[k] : sv[k];
                    const int v = model == COLOR_MODEL_CMY ? 255 - pv[k] : pv[k];
                    int lo = static_cast<int>(x - 255 * t), hi = static_cast<int>(x + 255 * t);
                    lo = lo < 1 ? 0 : lo;
                    hi = hi > 255 ? 255 : hi;
                    ok = v >= lo && v <= hi;
                }
            }
            if (ok) return true;
        }
        return false;
    }

    // A linear scan over the filter's own ranges.
    static bool linearScan(const COLOR_DIST_FILT& filter, int model, const RGB& p) {
        int c[3] = {p.r, p.g, p.b};
        if (model == COLOR_MODEL_HSV) hsvOf(p, c);
        if (model == COLOR_MODEL_CMY)
            for (int& v : c) v = 255 - v;
        for (const COLOR_DIST_FILT::RANGE& r : filter.viewRanges())
            if (r.lo1 <= c[0] && c[0] <= r.hi1 && r.lo2 <= c[1] && c[1] <= r.hi2 && r.lo3 <= c[2] && c[2] <= r.hi3)
                return true;
        return false;
    }

    PIX_STORE* store_ = nullptr;
};

TEST_F(ColorDistFiltTest, SeedsAreTheDistinctColoursUnderTheShape) {
    makeStore({{100, 50, 20}, {100, 50, 20}, {0, 0, 0}, {100, 50, 20}, {7, 8, 9}});
    COLOR_DIST_FILT filter(RGBA8);
    filter.setColorModelAndDistances(COLOR_MODEL_RGB, 0.09f, 0.09f, 0.09f);
    seedFromStore(filter, 5);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(filter.viewSeedCount(), 3);
    // The worked example: a seed red of 100 at 0.09 accepts 77 to 122.
    const std::int32_t in[3] = {77, 50, 20}, top[3] = {122, 50, 20}, below[3] = {76, 50, 20}, above[3] = {123, 50, 20};
    EXPECT_TRUE(filter.passes(in));
    EXPECT_TRUE(filter.passes(top));
    EXPECT_FALSE(filter.passes(below));
    EXPECT_FALSE(filter.passes(above));
    filter.clearSeeds();
    EXPECT_FALSE(filter.passes(in)) << "no seeds, nothing passes";
    std::uint32_t bits = 0xFFFFFFFFu;
    const std::uint8_t two[8] = {255, 77, 50, 20, 255, 77, 50, 20};
    filter.filterRGBA8(&bits, two, 4, 5, 6);
    EXPECT_EQ(bits, 0xF9FFFFFFu) << "no seeds, the run's bits are cleared";
    // A model outside 901 to 903 is refused and the model stays.
    filter.setColorModelAndDistances(950, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(statusCode(), COLOR_DIST_FILT_UNKNOWN_MODEL);
    clearError();
    std::int32_t model = 0;
    float d1 = 0, d2 = 0, d3 = 0;
    filter.viewColorModelAndDistances(&model, &d1, &d2, &d3);
    EXPECT_EQ(model, COLOR_MODEL_RGB);
    EXPECT_EQ(d1, 0.09f);
}

TEST_F(ColorDistFiltTest, RangesOfTheWorkedExamples) {
    using R = COLOR_DIST_FILT::RANGE;
    struct Case {
        int model;
        float tolerance;
        RGB seed;
        std::vector<R> want;
    };
    const Case cases[] = {
        {COLOR_MODEL_RGB, 0.09f, {100, 100, 100}, {R{77, 122, 77, 122, 77, 122}}},
        {COLOR_MODEL_RGB, 0.09f, {10, 250, 128}, {R{0, 32, 227, 255, 105, 150}}},
        {COLOR_MODEL_CMY, 0.09f, {10, 250, 128}, {R{222, 255, 0, 27, 104, 149}}},
        // Hue 10 (255, 43, 0) and hue 350 (255, 0, 43) at 0.25 wrap in two.
        {COLOR_MODEL_HSV, 0.25f, {255, 43, 0}, {R{0, 55, 75, 125, 75, 125}, R{325, 359, 75, 125, 75, 125}}},
        {COLOR_MODEL_HSV, 0.25f, {255, 0, 43}, {R{0, 35, 75, 125, 75, 125}, R{305, 359, 75, 125, 75, 125}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.seed.r << "," << c.seed.g << "," << c.seed.b);
        delete store_;
        store_ = nullptr;
        makeStore({c.seed});
        COLOR_DIST_FILT filter(RGBA8);
        filter.setColorModelAndDistances(c.model, c.tolerance, c.tolerance, c.tolerance);
        filter.addSeed(store_, LONG_POINT(0, 0));
        ASSERT_NO_FAILURE();
        const std::vector<R>& got = filter.viewRanges();
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const R& g = got[i];
            const R& w = c.want[i];
            EXPECT_EQ((std::vector<int>{g.lo1, g.hi1, g.lo2, g.hi2, g.lo3, g.hi3}),
                      (std::vector<int>{w.lo1, w.hi1, w.lo2, w.hi2, w.lo3, w.hi3}))
                << "range " << i;
        }
    }
    // The RGB example as a test: 77 and 122 pass, 76 does not.
    delete store_;
    store_ = nullptr;
    makeStore({{100, 100, 100}});
    COLOR_DIST_FILT filter(RGBA8);
    filter.setColorModelAndDistances(COLOR_MODEL_RGB, 0.09f, 0.09f, 0.09f);
    filter.addSeed(store_, LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    const std::int32_t low[3] = {77, 77, 77}, high[3] = {122, 122, 122}, out[3] = {76, 100, 100};
    EXPECT_TRUE(filter.passes(low));
    EXPECT_TRUE(filter.passes(high));
    EXPECT_FALSE(filter.passes(out));
    // A point off the store has no colour.
    filter.addSeed(store_, LONG_POINT(1, 0));
    EXPECT_EQ(statusCode(), COLOR_DIST_FILT_NO_SEEDS);
    EXPECT_STREQ(statusLocation(), "COLOR_DIST_FILT::addSeed( PIX_STORE *pix_store_ptr, const LONG_POINT& )");
    clearError();
    EXPECT_EQ(filter.viewSeedCount(), 0);
}

// Five seeds whose first channels overlap: the range that holds the seed
// colour (88, 200, 100) lies below ranges whose green ends below 200; every
// seed colour passes its own filter.
TEST_F(ColorDistFiltTest, EverySeedColourPassesWhateverTheNeighbouringRanges) {
    const std::vector<RGB> seeds = {{88, 200, 100}, {90, 50, 100}, {92, 50, 100}, {95, 60, 100}, {100, 100, 100}};
    makeStore(seeds);
    COLOR_DIST_FILT filter(RGBA8);
    filter.setColorModelAndDistances(COLOR_MODEL_RGB, 0.09f, 0.09f, 0.09f);
    seedFromStore(filter, static_cast<std::int32_t>(seeds.size()));
    ASSERT_NO_FAILURE();
    ASSERT_EQ(filter.viewSeedCount(), 5);
    for (const RGB& s : seeds) {
        const std::int32_t rgb[3] = {s.r, s.g, s.b};
        EXPECT_TRUE(filter.passes(rgb)) << s.r << "," << s.g << "," << s.b;
    }
}

// HSV hue ranges that wrap below 0 share the low end 0: one record keeps
// both (the wider hue range), so hue 60 still passes beside the hue-20 seed.
TEST_F(ColorDistFiltTest, WrappedHueRangesWithOneLowEndKeepTheWiderOne) {
    makeStore({{255, 43, 0}, {255, 85, 0}});  // hue 10 and hue 20, s and v 100
    COLOR_DIST_FILT filter(RGBA8);
    filter.setColorModelAndDistances(COLOR_MODEL_HSV, 0.25f, 0.25f, 0.25f);
    seedFromStore(filter, 2);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(filter.viewSeedCount(), 3);  // [0, 65], [325, 359], [335, 359]
    EXPECT_EQ(filter.viewRanges()[0].hi1, 65);
    const std::int32_t hue60[3] = {255, 255, 0}, hue66[3] = {229, 255, 0};
    EXPECT_TRUE(filter.passes(hue60));
    EXPECT_FALSE(filter.passes(hue66));  // hue 66
}

TEST_F(ColorDistFiltTest, TheSeedListIsSortedAndKeepsOneRecordPerKey) {
    SEED_LIST list;
    auto rec = [](int a, int b, int c, int hue_high = 0) {
        SEED_RECORD r;
        r.w[0] = static_cast<std::int16_t>(a);
        r.w[1] = static_cast<std::int16_t>(hue_high);
        r.w[2] = static_cast<std::int16_t>(b);
        r.w[4] = static_cast<std::int16_t>(c);
        return r;
    };
    Boolean inserted = FALSE;
    const int keys[][3] = {{5, 1, 1}, {-3, 9, 9}, {5, 0, 7}, {5, 1, 1}, {5, 1, 0}, {-3, 9, 9}};
    const bool fresh[] = {true, true, true, false, true, false};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        list.insertSorted(rec(keys[i][0], keys[i][1], keys[i][2]), &inserted);
        EXPECT_EQ(inserted != FALSE, fresh[i]) << i;
    }
    std::vector<std::vector<int>> order;
    for (const SEED_RECORD& r : list.viewRecords()) order.push_back({r.w[0], r.w[2], r.w[4]});
    EXPECT_EQ(order, (std::vector<std::vector<int>>{{-3, 9, 9}, {5, 0, 7}, {5, 1, 0}, {5, 1, 1}}));
    // Equal colours under a shape keep one record.
    makeStore({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    COLOR_DIST_FILT filter(RGBA8);
    seedFromStore(filter, 3);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(filter.viewSeedCount(), 1);
}

TEST_F(ColorDistFiltTest, AShapeOverNoPixelOfTheStoreLeavesNoSeeds) {
    makeStore({{1, 2, 3}, {4, 5, 6}});
    COLOR_DIST_FILT filter(RGBA8);
    seedFromStore(filter, 2);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(filter.viewSeedCount(), 2);
    MaskGrid g(BBOX(5, 10, 14, 7));  // below and beside the 2 x 1 store
    for (std::int32_t y = 5; y <= 7; ++y)
        for (std::int32_t x = 10; x <= 14; ++x) g.at(x, y) = 1;
    std::unique_ptr<PIX_MAP> mask(newMask(g));
    FILL_INTERP fill;
    filter.addSeeds(store_, &fill, mask.get());
    EXPECT_EQ(statusCode(), COLOR_DIST_FILT_NO_SEEDS);
    EXPECT_STREQ(statusMessage(), "No seed were selected");
    EXPECT_STREQ(statusLocation(),
                 "COLOR_DIST_FILT::addSeeds( PIX_STORE *pix_store_ptr, GEOM_INTERP *gi_ptr, GEOM_COMP *gc_ptr )");
    clearError();
    EXPECT_EQ(filter.viewSeedCount(), 0);
    const std::int32_t rgb[3] = {1, 2, 3};
    EXPECT_FALSE(filter.passes(rgb));
}

// More ranges than the bit sets are built for: the window is walked range
// by range, with the same answers as a linear scan.
TEST_F(ColorDistFiltTest, ManyRangesWithoutBitSetsAgreeWithTheLinearScan) {
    const int n = static_cast<int>(COLOR_DIST_FILT::MAX_INDEXED_RANGES) + 500;
    std::vector<RGB> seeds;
    std::mt19937 rng(12);
    for (int i = 0; i < n; ++i) seeds.push_back({i & 255, (i >> 8) & 255, static_cast<int>(rng() % 40) * 6});
    makeStore(seeds);
    for (const int model : {COLOR_MODEL_RGB, COLOR_MODEL_CMY}) {
        SCOPED_TRACE(model);
        COLOR_DIST_FILT filter(RGBA8);
        filter.setColorModelAndDistances(model, 0.01f, 0.01f, 0.01f);
        seedFromStore(filter, n);
        ASSERT_NO_FAILURE();
        ASSERT_GT(filter.viewSeedCount(), static_cast<std::int32_t>(COLOR_DIST_FILT::MAX_INDEXED_RANGES));
        int passed = 0;
        for (int k = 0; k < 500; ++k) {
            const RGB p{static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)};
            const std::int32_t rgb[3] = {p.r, p.g, p.b};
            const bool want = linearScan(filter, model, p);
            ASSERT_EQ(filter.passes(rgb) != FALSE, want) << p.r << "," << p.g << "," << p.b;
            passed += want;
        }
        EXPECT_GT(passed, 0);
        EXPECT_LT(passed, 500);
    }
}

TEST_F(ColorDistFiltTest, EveryModelAgreesWithTheReferenceOnRandomColours) {
    struct Case {
        int model;
        float tolerance;
        int seeds;
    };
    const Case cases[] = {{COLOR_MODEL_RGB, 0.09f, 1},  {COLOR_MODEL_RGB, 0.2f, 12},  {COLOR_MODEL_CMY, 0.15f, 7},
                          {COLOR_MODEL_HSV, 0.1f, 5},   {COLOR_MODEL_HSV, 0.3f, 9},   {COLOR_MODEL_RGB, 0.09f, 400},
                          {COLOR_MODEL_CMY, 0.05f, 300}, {COLOR_MODEL_HSV, 0.25f, 300}, {COLOR_MODEL_HSV, 0.02f, 200}};
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.tolerance << " x" << c.seeds);
        std::vector<RGB> seeds;
        for (int i = 0; i < c.seeds; ++i)
            seeds.push_back({static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)});
        delete store_;
        store_ = nullptr;
        makeStore(seeds);
        COLOR_DIST_FILT filter(RGBA8);
        filter.setColorModelAndDistances(c.model, c.tolerance, c.tolerance, c.tolerance);
        seedFromStore(filter, c.seeds);
        ASSERT_NO_FAILURE();
        int passed = 0;
        std::vector<std::uint8_t> pixels;  // RGBA8, alpha first
        std::vector<bool> wanted;
        for (int n = 0; n < 20000; ++n) {
            // Half near a seed, half anywhere.
            RGB p{static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)};
            if (n % 2) {
                const RGB& s = seeds[rng() % seeds.size()];
                auto near = [&](int v) { return std::clamp(v + static_cast<int>(rng() % 81) - 40, 0, 255); };
                p = {near(s.r), near(s.g), near(s.b)};
            }
            const std::int32_t rgb[3] = {p.r, p.g, p.b};
            const bool want = reference(c.model, c.tolerance, seeds, p);
            ASSERT_EQ(filter.passes(rgb) != FALSE, want) << p.r << "," << p.g << "," << p.b;
            ASSERT_EQ(linearScan(filter, c.model, p), want) << p.r << "," << p.g << "," << p.b;
            passed += want;
            pixels.insert(pixels.end(), {255, static_cast<std::uint8_t>(p.r), static_cast<std::uint8_t>(p.g),
                                         static_cast<std::uint8_t>(p.b)});
            wanted.push_back(want);
        }
        EXPECT_GT(passed, 500) << "the near half passes often";
        EXPECT_LT(passed, 20000) << "some pixels fail";
        // The row test over the same pixels: runs of odd starts and lengths,
        // whole and partial words of candidates; a bit stays set exactly
        // when it was a candidate that passes, bits outside the run stay.
        for (std::size_t first = 0; first + 300 < wanted.size(); first += 301) {
            const std::int32_t start = 3 + static_cast<std::int32_t>(first % 29);
            const std::int32_t count = 200 + static_cast<std::int32_t>(first % 67);
            std::vector<std::uint32_t> words((start + count) / 32 + 2);
            for (std::size_t w = 0; w < words.size(); ++w)
                words[w] = w % 3 == 1 ? static_cast<std::uint32_t>(rng()) : 0xFFFFFFFFu;
            const std::vector<std::uint32_t> before = words;
            filter.filterRGBA8(words.data(), &pixels[first * 4], 4, start, start + count - 1);
            for (std::int32_t i = 0; i < static_cast<std::int32_t>(words.size()) * 32; ++i) {
                const std::uint32_t bit = 0x80000000u >> (i & 31);
                const bool was = (before[i >> 5] & bit) != 0;
                const bool in_run = i >= start && i < start + count;
                const bool want = was && (!in_run || wanted[first + (i - start)]);
                ASSERT_EQ((words[i >> 5] & bit) != 0, want) << "bit " << i << " of the run from " << first;
            }
        }
    }
}

}  // namespace
