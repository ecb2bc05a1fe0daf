// The neighbourhood filters: the neighbourhood a size gives at a store's
// scale, the worked neighbourhoods of each filter through the whole-area
// road of a store (clear pixels, CMYK inks, the median's order statistic),
// the median's tile pass on hand-made windows, a photograph-like picture
// against a plain reference with edges extended by copying (the whole
// picture, areas at its top-left corner and a pixel below its top), the
// vector road through a feathered region against the same reference, key
// frames of the size, the operations' scale rule, an empty region's pass
// (progress opened and closed, nothing written), and pictures of mixed
// alpha in every pixel size against a plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/neighbor_filters.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/area_reference.h"
#include "support/effect_roads.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using NbBytes = std::vector<std::uint8_t>;

StorePtr nbStore(std::int32_t w, std::int32_t h, Otype type, const NbBytes& bytes, std::int32_t scale,
                 std::uint32_t side) {
    StorePtr store(FAST_RASTER::make("test"));
    store->_create(static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale), type, side, side,
                   72.0f, nullptr, scale, FALSE, 0);
    store->putPixelBuffer(type, BBOX(0, 0, w * scale - 1, h * scale - 1),
                          const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), FALSE);
    store->commit();
    return store;
}

// The median with its tile pass reachable.
class MEDIAN_PROBE : public MEDIAN_EFFECT {
public:
    using MEDIAN_EFFECT::_processTile;
};

class NeighborFiltersTest : public SessionScratchTest {};

TEST_F(NeighborFiltersTest, TheSizeGivesTheNeighbourhoodAtTheStoresScale) {
    struct Case {
        std::int32_t size, scale, side, hotspot;
    };
    const Case cases[] = {{3, 1, 3, 1}, {5, 2, 3, 1}, {2, 4, 2, 1}, {4, 1, 4, 2}, {1, 1, 2, 1}, {31, 1, 31, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " scale " << c.scale);
        StorePtr store = nbStore(8, 8, RGBA8, NbBytes(8 * 8 * 4, 255), c.scale, 16);
        AVERAGE_EFFECT effect;
        effect.setSize(c.size);
        effect.initEffect(store.get(), RGBA8);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect.viewMatrixWidth(), c.side);
        EXPECT_EQ(effect.viewMatrixHeight(), c.side);
        EXPECT_EQ(effect.viewHotspot().x, c.hotspot);
        EXPECT_EQ(effect.viewHotspot().y, c.hotspot);
        effect.releaseBuffers();
    }
}

// A 3 x 3 picture whose centre is filtered: byte 1 of the nine pixels
// holds the values given (row by row), the other colours 0.
struct NeighbourCase {
    const char* what;
    Otype type;
    std::vector<int> alpha;  // nine alphas
    std::vector<int> value;  // nine values of byte 1
    std::vector<int> want;   // the centre's bytes 0 and 1
};

std::unique_ptr<EFFECT> filterNamed(const std::string& name) {
    std::unique_ptr<NEIGHBOR_EFFECT> e;
    if (name == "average") e = std::make_unique<AVERAGE_EFFECT>();
    if (name == "maximum") e = std::make_unique<MAXIMUM_EFFECT>();
    if (name == "minimum") e = std::make_unique<MINIMUM_EFFECT>();
    if (name == "median") e = std::make_unique<MEDIAN_EFFECT>();
    e->setSize(3);
    return e;
}

TEST_F(NeighborFiltersTest, WorkedNeighbourhoodsOfEachFilter) {
    const std::vector<int> opaque(9, 255);
    std::vector<int> one_clear = opaque;
    one_clear[8] = 0;
    std::vector<int> all_clear(9, 0);
    std::vector<int> only_centre(9, 0);
    only_centre[4] = 255;
    struct Row {
        const char* filter;
        NeighbourCase c;
    };
    const Row rows[] = {
        {"average", {"0..8", RGBA8, opaque, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {255, 4}}},
        {"average", {"0..8, one clear", RGBA8, one_clear, {0, 1, 2, 3, 4, 5, 6, 7, 0}, {255, 3}}},
        {"average", {"all clear", RGBA8, all_clear, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0}}},
        {"maximum", {"one clear neighbour", RGBA8, one_clear, {10, 20, 30, 40, 50, 60, 70, 80, 0}, {255, 80}}},
        {"minimum", {"one clear neighbour", RGBA8, one_clear, {10, 20, 30, 40, 50, 60, 70, 80, 0}, {0, 0}}},
        {"maximum", {"CMYK keeps the smallest ink", CMYKA8, opaque, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {255, 10}}},
        {"minimum", {"CMYK keeps the largest ink", CMYKA8, opaque, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {255, 90}}},
        {"median", {"10..90", RGBA8, opaque, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {255, 40}}},
        {"median", {"10..80, one clear", RGBA8, one_clear, {10, 20, 30, 40, 50, 60, 70, 80, 0}, {255, 40}}},
        {"median", {"all clear", RGBA8, all_clear, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0}}},
        // A clear neighbourhood whose colour bytes are not zero: the clear
        // result comes out all zero whatever the arithmetic found.
        {"maximum", {"all clear, colours kept", RGBA8, all_clear, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 0}}},
        {"median", {"all clear, colours kept", RGBA8, all_clear, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 0}}},
        // Opaque pixels are never rescaled: the extremes of the bytes as
        // they are.
        {"maximum", {"opaque 1..255", RGBA8, opaque, {1, 2, 3, 4, 255, 6, 7, 8, 9}, {255, 255}}},
        {"minimum", {"opaque 1..255", RGBA8, opaque, {1, 2, 3, 4, 255, 6, 7, 8, 9}, {255, 1}}},
    };
    for (const Row& row : rows) {
        const NeighbourCase& c = row.c;
        SCOPED_TRACE(std::string(row.filter) + ": " + c.what);
        const int b = pixBytesPerPixel[c.type];
        NbBytes pixels(static_cast<std::size_t>(9) * b, 0);
        for (int i = 0; i < 9; ++i) {
            pixels[static_cast<std::size_t>(i) * b] = static_cast<std::uint8_t>(c.alpha[static_cast<std::size_t>(i)]);
            pixels[static_cast<std::size_t>(i) * b + 1] = static_cast<std::uint8_t>(c.value[static_cast<std::size_t>(i)]);
        }
        StorePtr store = nbStore(3, 3, c.type, pixels, 1, 16);
        std::unique_ptr<EFFECT> effect = filterNamed(row.filter);
        // The maximum is the minimum of the inks only on an alpha + CMYK
        // store: the pass works in the store's own type.
        store->effect(BBOX(1, 1, 1, 1), effect.get(), 255);
        ASSERT_NO_FAILURE();
        const NbBytes got = pixelsOf(store.get(), c.type, BBOX(1, 1, 1, 1));
        EXPECT_EQ(got[0], c.want[0]) << "alpha";
        EXPECT_EQ(got[1], c.want[1]) << "value";
    }
}

TEST_F(NeighborFiltersTest, TheMedianTakesTheLowerMiddleOfItsPixels) {
    StorePtr store = nbStore(4, 4, RGBA8, NbBytes(64, 255), 1, 16);
    MEDIAN_PROBE median;
    median.setSize(3);
    median.initEffect(store.get(), RGBA8);
    ASSERT_NO_FAILURE();
    const std::ptrdiff_t stride = median.viewWindowStride();
    struct Case {
        const char* what;
        std::vector<int> alpha, value;
        int want_alpha, want_value;
    };
    std::vector<int> lone(9, 0);
    lone[4] = 255;
    const Case cases[] = {
        {"one opaque 77 among clear", lone, {0, 0, 0, 0, 77, 0, 0, 0, 0}, 0, 77},
        {"four of nine 255: alpha 0", {255, 255, 255, 255, 0, 0, 0, 0, 0}, {5, 6, 7, 8, 0, 0, 0, 0, 0}, 0, 6},
        {"five of nine 255: the fourth alpha is still 0", {255, 255, 255, 255, 255, 0, 0, 0, 0},
         {5, 6, 7, 8, 9, 0, 0, 0, 0}, 0, 6},
        {"six of nine 255", {255, 255, 255, 255, 255, 255, 0, 0, 0}, {5, 6, 7, 8, 9, 10, 0, 0, 0}, 255, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NbBytes window(static_cast<std::size_t>(stride) * 3, 0);
        for (int i = 0; i < 9; ++i) {
            std::uint8_t* p = &window[static_cast<std::size_t>((i / 3) * stride + (i % 3) * 4)];
            p[0] = static_cast<std::uint8_t>(c.alpha[static_cast<std::size_t>(i)]);
            p[1] = static_cast<std::uint8_t>(c.value[static_cast<std::size_t>(i)]);
        }
        std::uint8_t out[4] = {9, 9, 9, 9};
        median._processTile(window.data(), out, BBOX(0, 0, 0, 0));
        EXPECT_EQ(out[0], c.want_alpha);
        EXPECT_EQ(out[1], c.want_value);
    }
    median.releaseBuffers();
}

TEST_F(NeighborFiltersTest, AnOpaquePhotographMatchesThePlainReference) {
    constexpr std::int32_t W = 45, H = 38;
    NbBytes pixels = opaqueSmoothPicture(W, H, 9);
    for (const char* filter : {"average", "maximum", "minimum", "median"}) {
        for (std::int32_t side : {3, 4, 7, 15}) {
            const NbBytes want = area_reference::neighbourhood(filter, area_reference::Picture{W, H, 4, pixels}, side);
            for (std::uint32_t tile : {16u, 64u}) {
                SCOPED_TRACE(testing::Message() << filter << " size " << side << " tiles " << tile);
                StorePtr store = nbStore(W, H, RGBA8, pixels, 1, tile);
                std::unique_ptr<EFFECT> effect = filterNamed(filter);
                static_cast<NEIGHBOR_EFFECT*>(effect.get())->setSize(side);
                store->effect(BBOX(0, 0, W - 1, H - 1), effect.get(), 255);
                ASSERT_NO_FAILURE();
                EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want);
            }
        }
    }
}

// The filters on pictures of mixed alpha, worked out the plain way: the
// picture un-premultiplied, every output byte computed from its whole
// side x side neighbourhood (edges repeated) by the filter's rule with its
// clear-pixel cases, then premultiplied again.
struct NbMixedPicture {
    std::int32_t w, h, b;
    NbBytes px;
};

NbBytes nbMixedReference(const std::string& filter, const NbMixedPicture& pic, std::int32_t side, bool inks) {
    area_reference::Picture p{pic.w, pic.h, pic.b, pic.px};
    if (pic.b > 1) p = area_reference::unpremultiplied(p);
    const std::int32_t hot = side / 2, b = pic.b;
    const bool larger = (filter == "maximum") != inks;
    NbBytes out(p.px.size());
    std::vector<int> values;
    std::vector<const std::uint8_t*> hood;
    for (std::int32_t y = 0; y < p.h; ++y)
        for (std::int32_t x = 0; x < p.w; ++x) {
            hood.clear();
            for (std::int32_t dy = 0; dy < side; ++dy)
                for (std::int32_t dx = 0; dx < side; ++dx) {
                    const std::int32_t sx = std::clamp(x - hot + dx, 0, p.w - 1);
                    const std::int32_t sy = std::clamp(y - hot + dy, 0, p.h - 1);
                    hood.push_back(&p.px[(static_cast<std::size_t>(sy) * p.w + sx) * b]);
                }
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * b];
            const std::uint8_t* centre = &p.px[(static_cast<std::size_t>(y) * p.w + x) * b];
            for (std::int32_t k = 0; k < b; ++k) {
                values.clear();
                for (const std::uint8_t* q : hood)
                    if (filter == "maximum" || filter == "minimum" || q[0] != 0 || (filter == "median" && k == 0))
                        values.push_back(q[k]);
                std::sort(values.begin(), values.end());
                const auto n = static_cast<std::int32_t>(values.size());
                int v = 0;
                if (filter == "average") {
                    long sum = 0;
                    for (int e : values) sum += e;
                    v = n == 0 ? centre[k] : static_cast<int>(sum / n);
                } else if (filter == "median") {
                    // Alphas of all pixels (clear ones are 0): the
                    // (side x side / 2)-th smallest; a colour the
                    // (count / 2)-th of the non-clear ones, the one value
                    // of a single pixel, 0 without any.
                    const std::int32_t t = n / 2;
                    v = t > 0 ? values[static_cast<std::size_t>(t - 1)] : n == 1 ? values[0] : 0;
                } else {
                    v = larger ? values.back() : values.front();
                }
                o[k] = static_cast<std::uint8_t>(v);
            }
        }
    return pic.b > 1 ? area_reference::premultiplied(out, b) : out;
}

// Clear, opaque and partly covered areas beside pixels of random alpha,
// colours up to the alpha (a few clear pixels keep colour bytes, and a few
// colours pass their alpha).
NbMixedPicture nbMixedPicture(std::int32_t w, std::int32_t h, Otype type, unsigned seed) {
    NbMixedPicture pic{w, h, pixBytesPerPixel[type], {}};
    pic.px.resize(static_cast<std::size_t>(w) * h * pic.b);
    unsigned state = seed * 2654435761u + 1u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* q = &pic.px[(static_cast<std::size_t>(y) * w + x) * pic.b];
            const unsigned kind = (static_cast<unsigned>(x / 6 + y / 5) + next() % 3) % 5;
            const int a = kind == 0 ? 0 : kind <= 2 ? 255 : kind == 3 ? static_cast<int>(next() % 256) : 128 + static_cast<int>(next() % 128);
            q[0] = static_cast<std::uint8_t>(a);
            for (std::int32_t k = 1; k < pic.b; ++k) {
                const unsigned r = next();
                int c = a == 0 ? 0 : static_cast<int>(r % static_cast<unsigned>(a + 1));
                if (r % 97 == 0) c = static_cast<int>(r % 256);
                q[k] = static_cast<std::uint8_t>(c);
            }
        }
    return pic;
}

TEST_F(NeighborFiltersTest, PicturesOfMixedAlphaMatchThePlainReference) {
    struct Row {
        const char* filter;
        Otype type;
        std::vector<std::int32_t> sides;
    };
    const Row rows[] = {
        {"average", RGBA8, {2, 3, 5, 9, 15}},  {"average", CMYKA8, {3, 4, 11}},  {"average", GRAYA8, {3, 7}},
        {"average", GRAY8, {3, 6}},            {"maximum", RGBA8, {2, 3, 7, 15}}, {"maximum", CMYKA8, {3, 6}},
        {"maximum", GRAYA8, {5}},              {"minimum", RGBA8, {3, 4, 15}},   {"minimum", CMYKA8, {3, 7}},
        {"minimum", GRAY8, {3}},               {"median", RGBA8, {2, 3, 5, 9}},   {"median", CMYKA8, {3, 4}},
        {"median", GRAYA8, {3, 7}},            {"median", GRAY8, {5}},
    };
    constexpr std::int32_t W = 53, H = 41;
    unsigned seed = 7;
    for (const Row& row : rows) {
        const NbMixedPicture pic = nbMixedPicture(W, H, row.type, ++seed);
        for (const std::int32_t side : row.sides) {
            const NbBytes want = nbMixedReference(row.filter, pic, side, row.type == CMYKA8);
            for (const std::uint32_t tile : {16u, 64u}) {
                SCOPED_TRACE(testing::Message() << row.filter << " type " << row.type << " size " << side << " tiles "
                                                << tile);
                StorePtr store = nbStore(W, H, row.type, pic.px, 1, tile);
                std::unique_ptr<EFFECT> effect = filterNamed(row.filter);
                static_cast<NEIGHBOR_EFFECT*>(effect.get())->setSize(side);
                store->effect(BBOX(0, 0, W - 1, H - 1), effect.get(), 255);
                ASSERT_NO_FAILURE();
                EXPECT_EQ(pixelsOf(store.get(), row.type, BBOX(0, 0, W - 1, H - 1)), want);
            }
        }
    }
    // A neighbourhood of 2^14 pixels and more divides its sums as integers.
    {
        constexpr std::int32_t SW = 19, SH = 14;
        const NbMixedPicture pic = nbMixedPicture(SW, SH, RGBA8, 99);
        const NbBytes want = nbMixedReference("average", pic, 130, false);
        StorePtr store = nbStore(SW, SH, RGBA8, pic.px, 1, 16);
        std::unique_ptr<EFFECT> effect = filterNamed("average");
        static_cast<NEIGHBOR_EFFECT*>(effect.get())->setSize(130);
        store->effect(BBOX(0, 0, SW - 1, SH - 1), effect.get(), 255);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, SW - 1, SH - 1)), want) << "average of 130 x 130";
    }
}

// Areas at the picture's top-left corner and a pixel below its top, with a
// 5 x 5 window: the rows and columns outside the picture copies of its edge
// pixels (the corner's of the corner pixel), the picture's top row read as
// it is; pixels outside the area as they were.
TEST_F(NeighborFiltersTest, AreasAtThePicturesEdgesExtendItByCopying) {
    constexpr std::int32_t W = 21, H = 17;
    NbBytes pixels = opaqueSmoothPicture(W, H, 4);
    // A top row unlike the rows below it, so that zeros or a copy of the
    // wrong row would show.
    for (std::int32_t x = 0; x < W; ++x) pixels[static_cast<std::size_t>(x) * 4 + 1] = static_cast<std::uint8_t>(250 - x * 7);
    const area_reference::Picture picture{W, H, 4, pixels};
    const BBOX areas[] = {BBOX(0, 0, 6, 5), BBOX(3, 1, 12, 8)};
    for (const char* filter : {"average", "maximum", "minimum", "median"}) {
        const NbBytes whole = area_reference::neighbourhood(filter, picture, 5);
        for (const BBOX& area : areas) {
            SCOPED_TRACE(testing::Message() << filter << " from " << area.left << ", " << area.top);
            NbBytes want = pixels;
            for (std::int32_t y = area.top; y <= area.bottom; ++y)
                for (std::int32_t x = area.left; x <= area.right; ++x)
                    for (std::size_t k = 0; k < 4; ++k) {
                        const std::size_t at = (static_cast<std::size_t>(y) * W + x) * 4 + k;
                        want[at] = whole[at];
                    }
            StorePtr store = nbStore(W, H, RGBA8, pixels, 1, 8);
            std::unique_ptr<EFFECT> effect = filterNamed(filter);
            static_cast<NEIGHBOR_EFFECT*>(effect.get())->setSize(5);
            store->effect(area, effect.get(), 255);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), want);
        }
    }
}

// The vector road through a feathered region over an opaque photograph:
// each filter of sizes 3 and 7 over tiles of several sizes (vectors that
// start inside a tile and reach into its neighbours) gives the plain
// reference where the region covers a pixel fully, and the source where it
// does not cover it.
class NeighborVectorRoadTest : public effect_roads::EffectRoadsTest {};

TEST_F(NeighborVectorRoadTest, TheVectorRoadMatchesThePlainReferenceAtEveryTileSize) {
    constexpr std::int32_t W = 300, H = 200;
    NbBytes before = smoothPicture(W, H, RGBA8, 23);
    for (std::size_t i = 0; i < before.size(); i += 4) before[i] = 255;
    const area_reference::Picture picture{W, H, 4, before};
    for (const char* filter : {"average", "maximum", "minimum"}) {
        for (std::int32_t side : {3, 7}) {
            const NbBytes want = area_reference::neighbourhood(filter, picture, side);
            for (std::uint32_t tile : {64u, 300u}) {
                const std::string name =
                    std::string(filter) + "_" + std::to_string(side) + "_tiles_" + std::to_string(tile);
                SCOPED_TRACE(name);
                makePicture(before, W, H, RGBA8, tile, tile);
                std::unique_ptr<EFFECT> effect = filterNamed(filter);
                static_cast<NEIGHBOR_EFFECT*>(effect.get())->setSize(side);
                const NbBytes coverage = applyThroughFeatheredRegion(effect.get());
                ASSERT_NO_FAILURE();
                expectComposite(pixels(), before, want, coverage, name);
            }
        }
    }
}

class NeighborKeyFrameTest : public ObjectRoundTripTest {};

// Key frames of the size: 3 and 7 give 5 at 0.5 and 6 (6.6 truncated) at
// 0.9.
TEST_F(NeighborKeyFrameTest, KeyFramesBlendTheSizeTruncated) {
    checkKeyFrames<AVERAGE_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* effect = new AVERAGE_EFFECT;
            effect->setSize(3);
            return effect;
        },
        [](PERS_OBJECT* object) { static_cast<AVERAGE_EFFECT*>(object)->setSize(7); },
        [&](AVERAGE_EFFECT* effect, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
            EXPECT_EQ(effect->viewSize(), 5);
            EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.9f));
            EXPECT_EQ(effect->viewSize(), 6);
        });
}

TEST_F(NeighborFiltersTest, ScalingAnOperationScalesItsSize) {
    struct Case {
        long size;
        float factor;
        long want;
    };
    const Case cases[] = {{6, 1.5f, 9}, {6, 0.1f, 2}, {6, 10.0f, 31}, {6, 1.0005f, 6}, {3, 1.0f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " by " << c.factor);
        AVERAGE_OP average;
        MEDIAN_OP median;
        long size = 0;
        median.viewParameters(nullptr, &size);
        EXPECT_EQ(size, 3) << "made with size 3";
        average.setSize(c.size);
        average.scale(c.factor, c.factor, FLOAT_POINT(0.0f, 0.0f));
        ASSERT_NO_FAILURE();
        average.viewParameters(nullptr, &size);
        EXPECT_EQ(size, c.want);
    }
    const struct {
        std::int16_t kind;
        Otype op, effect;
    } kinds[] = {{AVERAGE_OP().viewKind(), AVERAGE_OP::CLASS_ID, 93}, {MAXIMUM_OP().viewKind(), MAXIMUM_OP::CLASS_ID, 91},
                 {MINIMUM_OP().viewKind(), MINIMUM_OP::CLASS_ID, 92}, {MEDIAN_OP().viewKind(), MEDIAN_OP::CLASS_ID, 106}};
    // The size of an average op scaled by the picture's scaling doubles,
    // without a clamp: 20 gives 40.
    {
        AVERAGE_OP average;
        average.setSize(20);
        BRED_OP* replacement = nullptr;
        average.scaleBy(nullptr, nullptr, BBOX(), 1.0f, 1.0f, LONG_POINT(0, 0), &replacement);
        ASSERT_NO_FAILURE();
        long size = 0;
        average.viewParameters(nullptr, &size);
        EXPECT_EQ(size, 40);
    }
    EXPECT_EQ(kinds[0].kind, 21);
    EXPECT_EQ(kinds[1].kind, 18);
    EXPECT_EQ(kinds[2].kind, 19);
    EXPECT_EQ(kinds[3].kind, 20);
}

// A filter counting the blocks it writes.
template <class FILTER>
class NbCountingFilter : public FILTER {
public:
    void writeResult(char* buffer, const BBOX& box, int mode) override {
        ++written;
        FILTER::writeResult(buffer, box, mode);
    }
    int written = 0;
};

// An empty region (one wholly outside the store, or an empty box) still
// opens and closes the pass's progress range but processes no tile and
// writes nothing.
TEST_F(NeighborFiltersTest, AnEmptyRegionOpensAndClosesProgressAndWritesNothing) {
    constexpr std::int32_t W = 40, H = 30;
    const NbBytes pixels = smoothPicture(W, H, RGBA8, 5);
    FakeProgressService progress;
    session_->setProgressService(&progress);
    session_->beginProgressDisplay(0, "filters");
    const std::int32_t depth = session_->viewProgressDepth();
    const struct {
        const char* what;
        BBOX box;
    } regions[] = {{"outside the store", BBOX(100, 200, 180, 150)}, {"an empty box", BBOX(10, 10, 9, 9)}};
    for (const auto& region : regions) {
        for (const char* filter : {"median", "average"}) {
            SCOPED_TRACE(testing::Message() << filter << " over " << region.what);
            StorePtr store = nbStore(W, H, RGBA8, pixels, 1, 16);
            NbCountingFilter<MEDIAN_EFFECT> median;
            NbCountingFilter<AVERAGE_EFFECT> average;
            NEIGHBOR_EFFECT* effect = std::string(filter) == "median" ? static_cast<NEIGHBOR_EFFECT*>(&median)
                                                                      : static_cast<NEIGHBOR_EFFECT*>(&average);
            effect->setSize(5);
            effect->initEffect(store.get(), RGBA8);
            effect->setAttributes(region.box, BBOX(), FALSE, FALSE);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(effect->viewRegion().isEmpty());
            progress.log.clear();
            effect->performOn(store.get());
            ASSERT_NO_FAILURE();
            effect->releaseBuffers();
            EXPECT_EQ(median.written + average.written, 0);
            EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), pixels);
            EXPECT_EQ(session_->viewProgressDepth(), depth) << "the range is closed";
            EXPECT_FALSE(progress.log.empty()) << "the range was opened and reported";
        }
    }
    session_->endProgressDisplay();
    session_->setProgressService(nullptr);
}

}  // namespace
