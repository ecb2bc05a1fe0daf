// The convolution: the kernel's conversion into 16.16 integers and its
// refused hotspots, the pixel-vector road against its sums typed again
// (rows, single pixels and columns across tiles; colours cut to the alpha,
// negative sums to 0; the border filter), the whole-area road (edges
// repeated, a plain convolution writing nothing, the premultiplied steps on
// a cut-out picture), duplicates and equivalence.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/area_reference.h"
#include "area_stores.h"
#include "engine/effects/area/blur_sharpen.h"
#include "engine/effects/area/convolution.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "support/golden_image.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using area_reference::Kernel;
using area_reference::Picture;
using area_stores::Bytes;
using area_stores::committedStore;
using area_stores::throughVectors;
using area_stores::VECTORS;

// A plain convolution set for the vector road with a kernel.
std::unique_ptr<CONVOLUTION> vectorConvolution(std::vector<float> weights, const Kernel& k) {
    auto effect = std::make_unique<CONVOLUTION>();
    effect->setOwnTileBuffer(FALSE);
    effect->setNeighborhood(LONG_POINT(k.hx, k.hy), k.kw, k.kh);
    effect->setKernel(k.kw, k.kh, LONG_POINT(k.hx, k.hy), weights.data());
    return effect;
}

// A plain convolution that counts the blocks it writes.
class CountingConvolution : public CONVOLUTION {
public:
    void writeResult(char* buffer, const BBOX& box, int mode) override {
        ++written;
        CONVOLUTION::writeResult(buffer, box, mode);
    }
    int written = 0;
};

bool samePixels(const Bytes& got, const Bytes& want, std::int32_t w, std::int32_t h, std::int32_t b,
                const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, b, 0, b == 4),
                       GOLDEN_VIEW::of(want.data(), w, h, b, 0, b == 4), 0, name);
}

using ConvolutionTest = SessionScratchTest;

// Weights summing above 1.001 are divided by their sum, in the caller's
// array; sums of 1 and 0 are converted as given, each weight rounded by
// +0.5 and truncated toward zero.
TEST_F(ConvolutionTest, TheIntegerKernelIsTheWeightsIn16Dot16) {
    struct Case {
        const char* name;
        std::vector<float> weights;
        std::vector<std::int32_t> expected;
    };
    const Case CASES[] = {
        {"nine fifths", std::vector<float>(9, 0.2f), std::vector<std::int32_t>(9, 7282)},
        {"sum of one", {0.0f, 0.125f, 0.0f, 0.125f, 0.5f, 0.125f, 0.0f, 0.125f, 0.0f},
         {0, 8192, 0, 8192, 32768, 8192, 0, 8192, 0}},
        {"sum of zero", {-0.25f, 0.0f, 0.25f, -0.25f, 0.0f, 0.25f, -0.25f, 0.0f, 0.25f},
         {-16383, 0, 16384, -16383, 0, 16384, -16383, 0, 16384}},
        {"sharpen", {0.0f, -0.25f, 0.0f, -0.25f, 2.0f, -0.25f, 0.0f, -0.25f, 0.0f},
         {0, -16383, 0, -16383, 131072, -16383, 0, -16383, 0}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        CONVOLUTION effect;
        effect.setOwnTileBuffer(FALSE);
        effect.setNeighborhood(LONG_POINT(1, 1), 3, 3);
        std::vector<float> weights = c.weights;
        effect.setKernel(3, 3, LONG_POINT(1, 1), weights.data());
        ASSERT_NO_FAILURE();
        std::int32_t* values = nullptr;
        effect.viewKernelValues(&values);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(std::vector<std::int32_t>(values, values + 9), c.expected);
        EXPECT_EQ(std::vector<std::int32_t>(values, values + 9), area_reference::integerKernel(c.weights));
        // The caller's weights were divided in place when they passed 1.001.
        float sum = 0.0f;
        for (float w : c.weights) sum += w;
        for (std::size_t i = 0; i < weights.size(); ++i)
            EXPECT_EQ(weights[i], sum > 1.001f ? c.weights[i] / sum : c.weights[i]) << i;
        // With the own tile buffer the weights are kept as given.
        CONVOLUTION whole;
        whole.setOwnTileBuffer(TRUE);
        std::vector<float> again = c.weights;
        whole.setKernel(3, 3, LONG_POINT(1, 1), again.data());
        ASSERT_NE(whole.viewFloatKernel(), nullptr);
        EXPECT_EQ(std::vector<float>(whole.viewFloatKernel(), whole.viewFloatKernel() + 9), c.weights);
        EXPECT_EQ(again, c.weights);
        EXPECT_EQ(whole.viewIntegerKernel(), nullptr);
    }
}

TEST_F(ConvolutionTest, AHotspotOutsideTheKernelIsRefusedAndTheOldKernelStays) {
    CONVOLUTION effect;
    effect.setOwnTileBuffer(FALSE);
    std::vector<float> first(9, 0.1f);
    effect.setKernel(3, 3, LONG_POINT(1, 1), first.data());
    ASSERT_NO_FAILURE();
    struct Case {
        LONG_POINT hotspot;
        const char* message;
    };
    const Case CASES[] = {{LONG_POINT(3, 1), "hotspot_x is out of range."},
                          {LONG_POINT(-1, 1), "hotspot_x is out of range."},
                          {LONG_POINT(1, 3), "hotspot_y is out of range."},
                          {LONG_POINT(0, -1), "hotspot_y is out of range."}};
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.message);
        std::vector<float> other(9, 0.05f);
        effect.setKernel(3, 3, c.hotspot, other.data());
        EXPECT_EQ(statusCode(), CONVOLUTION_BAD_HOTSPOT);
        EXPECT_STREQ(statusMessage(), c.message);
        EXPECT_STREQ(statusLocation(), "CONVOLUTION::setKernel( )");
        clearError();
        std::int32_t* values = nullptr;
        effect.viewKernelValues(&values);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values[4], 6554) << "the old kernel";
    }
}

// Colours above the output alpha are cut to it and negative sums give 0: a
// sharpening kernel over pixels of alpha 100, a bright centre among dark
// neighbours and a dark one among bright neighbours.
TEST_F(ConvolutionTest, TheVectorRoadCutsColoursToTheAlphaAndNegativesToZero) {
    constexpr std::int32_t W = 9, H = 5;
    Picture p{W, H, 4, Bytes(static_cast<std::size_t>(W) * H * 4, 0)};
    for (std::int32_t i = 0; i < W * H; ++i) p.px[static_cast<std::size_t>(i) * 4] = 100;
    const auto set = [&](std::int32_t x, std::int32_t y, std::uint8_t colour) {
        for (int k = 1; k < 4; ++k) p.px[(static_cast<std::size_t>(y) * W + x) * 4 + k] = colour;
    };
    set(2, 2, 100);  // bright among dark
    for (std::int32_t x = 5; x <= 7; ++x)
        for (std::int32_t y = 1; y <= 3; ++y) set(x, y, 100);
    set(6, 2, 0);  // dark among bright
    StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
    const Kernel k;
    const std::vector<float> sharpen = area_reference::squareKernel(0.0f, -0.25f, 2.0f);
    std::unique_ptr<CONVOLUTION> effect = vectorConvolution(sharpen, k);
    const Bytes got = throughVectors(*effect, store.get(), W, H, VECTORS::ROWS);
    ASSERT_NO_FAILURE();
    const auto pixel = [&](std::int32_t x, std::int32_t y) {
        const std::uint8_t* q = &got[(static_cast<std::size_t>(y) * W + x) * 4];
        return std::vector<int>{q[0], q[1], q[2], q[3]};
    };
    EXPECT_EQ(pixel(2, 2), (std::vector<int>{100, 100, 100, 100})) << "200 cut to the alpha";
    EXPECT_EQ(pixel(6, 2), (std::vector<int>{100, 0, 0, 0})) << "-100 gives 0";
    EXPECT_TRUE(samePixels(got, area_reference::vectorRoad(p, area_reference::integerKernel(sharpen), k, true), W, H,
                           4, "vector_cut"));
}

// The vector road against its sums typed again, over a cut-out picture of
// several tiles, for kernels that are not symmetric and hotspots off their
// centre, as rows, single pixels and columns, with and without the border
// filter.
TEST_F(ConvolutionTest, TheVectorRoadIsTheIntegerSumsOfTheNeighbourhood) {
    constexpr std::int32_t W = 45, H = 38;
    const Picture p{W, H, 4, smoothPicture(W, H, RGBA8, 17)};
    StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
    struct Case {
        const char* name;
        std::vector<float> weights;
        Kernel kernel;
        bool border_filter;
    };
    const Case CASES[] = {
        {"blur 3x3", area_reference::squareKernel(0.0f, 0.125f, 0.5f), Kernel{3, 3, 1, 1}, true},
        {"sharpen 3x3 without border", area_reference::squareKernel(-0.25f, -0.25f, 3.0f), Kernel{3, 3, 1, 1}, false},
        {"3x2 at its left", {0.1f, 0.3f, 0.05f, 0.2f, 0.25f, 0.1f}, Kernel{3, 2, 0, 1}, true},
        {"2x3 at its bottom right", {0.4f, -0.1f, 0.2f, 0.3f, 0.5f, 0.7f}, Kernel{2, 3, 1, 2}, true},
        {"1x7 column", {0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.1f, 0.1f}, Kernel{1, 7, 0, 3}, true},
        {"5x5 ring", area_reference::ringKernel(0.2f, 0.05f, 0.025f), Kernel{5, 5, 2, 2}, true},
    };
    for (const Case& c : CASES) {
        const Bytes want =
            area_reference::vectorRoad(p, area_reference::integerKernel(c.weights), c.kernel, c.border_filter);
        for (VECTORS kind : {VECTORS::ROWS, VECTORS::PIXELS, VECTORS::COLUMNS}) {
            SCOPED_TRACE(std::string(c.name) + (kind == VECTORS::ROWS     ? " rows"
                                                : kind == VECTORS::PIXELS ? " pixels"
                                                                          : " columns"));
            // A plain convolution's integer kernel goes with its pass.
            std::unique_ptr<CONVOLUTION> effect = vectorConvolution(c.weights, c.kernel);
            effect->setBorderFilter(c.border_filter ? TRUE : FALSE);
            const Bytes got = throughVectors(*effect, store.get(), W, H, kind);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(samePixels(got, want, W, H, 4, "vector_sums"));
            EXPECT_EQ(effect->viewIntegerKernel(), nullptr) << "released with the pass";
        }
    }
}

// A convolution without an integer kernel leaves the pixels of its vectors
// as they were.
TEST_F(ConvolutionTest, AVectorRoadWithoutAKernelKeepsThePixels) {
    constexpr std::int32_t W = 20, H = 19;
    const Bytes before = smoothPicture(W, H, RGBA8, 3);
    StorePtr store = committedStore(W, H, RGBA8, before, 16);
    CONVOLUTION effect;
    effect.setOwnTileBuffer(FALSE);
    effect.setNeighborhood(LONG_POINT(1, 1), 3, 3);
    const Bytes got = throughVectors(effect, store.get(), W, H, VECTORS::ROWS);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(got, before);
}

// The whole-area road repeats the store's edge pixels: a flat picture
// stays flat to its edges (a window padded with zeros would darken them).
TEST_F(ConvolutionTest, TheWholeAreaRoadRepeatsTheEdgesSoAFlatAreaStaysFlat) {
    constexpr std::int32_t W = 40, H = 21;
    const Bytes flat(static_cast<std::size_t>(W) * H * 4, 100);
    for (std::int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        StorePtr store = committedStore(W, H, RGBA8, flat, 16);
        BLUR_3X3_EFFECT blur;
        blur.setMode(mode);
        store->effect(BBOX(0, 0, W - 1, H - 1), &blur, 255);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), flat);
    }
}

// A plain convolution computes no tile on the whole-area road: nothing is
// written.
TEST_F(ConvolutionTest, APlainConvolutionWritesNothingOnTheWholeAreaRoad) {
    constexpr std::int32_t W = 40, H = 21;
    const Bytes before = smoothPicture(W, H, RGBA8, 8);
    StorePtr store = committedStore(W, H, RGBA8, before, 16);
    CountingConvolution effect;
    effect.setNeighborhood(LONG_POINT(1, 1), 3, 3);
    std::vector<float> weights(9, 0.1f);
    effect.setKernel(3, 3, LONG_POINT(1, 1), weights.data());
    effect.initEffect(store.get(), RGBA8);
    effect.setAttributes(BBOX(0, 0, W - 1, H - 1), BBOX(), FALSE, FALSE);
    effect.performOn(store.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(effect.written, 0);
    effect.releaseBuffers();
    EXPECT_EQ(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)), before);
}

// With the premultiplied-input flag the window's colours are divided by
// their alphas before the tile is computed and the output's multiplied by
// theirs after, on a cut-out picture (alphas of every value at its soft
// edge).
TEST_F(ConvolutionTest, ThePremultipliedStepsWrapTheTileOnACutOutPicture) {
    constexpr std::int32_t W = 50, H = 37;
    const Picture p{W, H, 4, smoothPicture(W, H, RGBA8, 29)};
    const Picture divided = area_reference::unpremultiplied(p);
    struct Case {
        const char* name;
        bool sharpen;
        std::int32_t mode;
    };
    for (const Case& c : {Case{"blur 1", false, 1}, Case{"blur 2", false, 2}, Case{"sharpen 1", true, 1},
                          Case{"sharpen 2", true, 2}}) {
        SCOPED_TRACE(c.name);
        StorePtr store = committedStore(W, H, RGBA8, p.px, 16);
        BLUR_3X3_EFFECT blur;
        SHARP_3X3_EFFECT sharpen;
        blur.setMode(c.mode);
        sharpen.setMode(c.mode);
        EFFECT* effect = c.sharpen ? static_cast<EFFECT*>(&sharpen) : &blur;
        effect->setPremultiplied(TRUE);
        store->effect(BBOX(0, 0, W - 1, H - 1), effect, 255);
        ASSERT_NO_FAILURE();
        const Bytes computed =
            c.sharpen ? area_reference::sharpen3x3(divided, c.mode) : area_reference::blur3x3(divided, c.mode, 1);
        EXPECT_TRUE(samePixels(pixelsOf(store.get(), RGBA8, BBOX(0, 0, W - 1, H - 1)),
                               area_reference::premultiplied(computed, 4), W, H, 4, "premultiplied"));
    }
}

// The duplicate is a plain convolution with the neighbourhood and the
// integer kernel; equivalence compares integer kernels, and an effect
// without one is equivalent to any other but not the other way round.
TEST_F(ConvolutionTest, DuplicatesCarryTheIntegerKernelAndEquivalenceComparesIt) {
    const Kernel k{3, 2, 0, 1};
    std::unique_ptr<CONVOLUTION> first = vectorConvolution({0.1f, 0.3f, 0.05f, 0.2f, 0.25f, 0.1f}, k);
    std::unique_ptr<CONVOLUTION> other = vectorConvolution({0.1f, 0.3f, 0.05f, 0.2f, 0.2f, 0.15f}, k);
    EFFECT* made = nullptr;
    first->duplicate(&made);
    ASSERT_NO_FAILURE();
    std::unique_ptr<EFFECT> copy(made);
    auto* twin = dynamic_cast<CONVOLUTION*>(copy.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->viewClassId(), CONVOLUTION::CLASS_ID);
    EXPECT_EQ(twin->viewMatrixWidth(), 3);
    EXPECT_EQ(twin->viewMatrixHeight(), 2);
    EXPECT_EQ(twin->viewHotspot().y, 1);
    ASSERT_NE(twin->viewIntegerKernel(), nullptr);
    EXPECT_EQ(twin->viewFloatKernel(), nullptr) << "the float kernel is not copied";
    CONVOLUTION bare;
    bare.setNeighborhood(LONG_POINT(0, 1), 3, 2);
    struct Case {
        const char* name;
        CONVOLUTION* a;
        CONVOLUTION* b;
        Boolean equivalent;
    };
    const Case CASES[] = {
        {"copy", first.get(), twin, TRUE},
        {"other weights", first.get(), other.get(), FALSE},
        {"against no kernel", first.get(), &bare, FALSE},
        {"without a kernel", &bare, first.get(), TRUE},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->isEquivalent(c.b), c.equivalent);
    }
}

}  // namespace
