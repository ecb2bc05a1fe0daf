// The ripple, wave and curved wave effects: their mappings over a 640 x 480
// photograph-like picture on the whole-area road against the rules typed
// again (exact), the pinned cases of each (edges, identity, knees, middle
// rules, polar angles, the curve renderer's refusals), the per-tile ripple's
// opposite sense, a ripple at angle 0 against ImageMagick's -wave made at
// test time (PSNR), and the same bytes at 1, 2 and 8 threads over tiles of
// 64, 96, 128 and 256 pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/warp/ripple_effect.h"
#include "engine/effects/warp/warp_store_pass.h"
#include "engine/effects/warp/wave_c_effect.h"
#include "engine/effects/warp/wave_effect.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "support/effect_roads.h"
#include "support/file_test.h"
#include "support/grey_mask_store.h"
#include "support/image_tools.h"
#include "support/object_round_trip.h"
#include "support/smooth_picture.h"

namespace {

using RwBytes = std::vector<std::uint8_t>;
constexpr std::int32_t RW_W = 640, RW_H = 480;

// ----- The rules typed again

// The whole-area ripple's source of (x, y) before the edge rule.
void rwRippleRaw(float amplitude, float angle, float stored_spacing, std::int32_t w, std::int32_t h, std::int32_t x,
                 std::int32_t y, std::int32_t* sx, std::int32_t* sy) {
    const double theta = angle * (1.0 / 360.0) * 6.283185307179586;
    const double c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    const double a = amplitude, k = static_cast<float>(6.283185307179586 / stored_spacing);
    const float cx = w * 0.5f, cy = h * 0.5f;
    const double p = x - static_cast<double>(cx), n = static_cast<double>(cy) - y;
    const double r = static_cast<float>(n * s + p * c);
    const double q = n * c - p * s - a * std::sin(r * k);
    *sx = static_cast<std::int32_t>(cx + r * c - q * s);
    *sy = static_cast<std::int32_t>(cy - (r * s + q * c));
}

std::int32_t rwEdge(std::int32_t v, std::int32_t n, bool wrap) {
    if (v < 0) return wrap ? ((v % n) + n) % n : 0;
    if (v >= n) return wrap ? v % n : n - 1;
    return v;
}

RwBytes rwRippleWhole(const RwBytes& before, std::int32_t w, std::int32_t h, float amplitude, float angle,
                      float stored_spacing, bool wrap) {
    RwBytes out(before.size());
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::int32_t sx = 0, sy = 0;
            rwRippleRaw(amplitude, angle, stored_spacing, w, h, x, y, &sx, &sy);
            sx = rwEdge(sx, w, wrap);
            sy = rwEdge(sy, h, wrap);
            std::memcpy(&out[(static_cast<std::size_t>(y) * w + x) * 4], &before[(static_cast<std::size_t>(sy) * w + sx) * 4], 4);
        }
    return out;
}

// The wave's bilinear sample typed again (x0, y0 inside, the neighbours
// held to the last column and row).
void rwBilinear(const RwBytes& src, std::int32_t w, std::int32_t h, float fx, float fy, std::uint8_t* out) {
    const std::int32_t x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
    const std::int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const auto at = [&](std::int32_t x, std::int32_t y) { return &src[(static_cast<std::size_t>(y) * w + x) * 4]; };
    const std::uint8_t *a = at(x0, y0), *b = at(x0, y1), *c = at(x1, y0), *d = at(x1, y1);
    if (a[0] != 255 || b[0] != 255 || c[0] != 255 || d[0] != 255) {
        std::memcpy(out, a, 4);
        return;
    }
    const float dx = fx - x0, dy = fy - y0;
    out[0] = 255;
    for (int k = 1; k < 4; ++k)
        out[k] = static_cast<std::uint8_t>((1 - dx) * (1 - dy) * a[k] + (1 - dx) * dy * b[k] + dx * (1 - dy) * c[k] +
                                           dx * dy * d[k]);
}

ToneCastChannelSpec rwFlat(float y, std::int32_t kind = 0) {
    ToneCastChannelSpec p = WAVE_EFFECT::flatProfile();
    p.mode = kind;
    for (std::uint32_t i = 0; i < p.num_pts; ++i) p.y[i] = y;
    return p;
}

class RippleWaveTest : public effect_roads::EffectRoadsTest {};

// ----- Ripple

TEST_F(RippleWaveTest, RippleWholeAreaEqualsItsRuleTypedAgain) {
    const RwBytes before = opaqueSmoothPicture(RW_W, RW_H, 31);
    struct Case {
        const char* name;
        float amplitude, angle, spacing;
        bool wrap;
    };
    const Case cases[] = {
        {"angle 0: vertical shifts along x", 10, 0, 40, true},
        {"angle 90: horizontal shifts along y", 10, 90, 40, true},
        {"angle 30, repeat edges", 10, 30, 40, false},
        {"amplitude 63, short waves", 63, 200, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makePicture(before, RW_W, RW_H, RGBA8, 128, 128);
        RIPPLE_EFFECT effect;
        effect.setParameters(c.amplitude, c.angle, c.spacing, c.wrap ? TRUE : FALSE);
        applyWhole(&effect);
        ASSERT_NO_FAILURE();
        const RwBytes want = rwRippleWhole(before, RW_W, RW_H, c.amplitude, c.angle, c.spacing + 0.5f, c.wrap);
        EXPECT_NE(want, before);
        EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, std::string("ripple_whole_") + c.name));
    }
    // Amplitude 0 leaves the area.
    makePicture(before, RW_W, RW_H, RGBA8, 128, 128);
    RIPPLE_EFFECT flat;
    flat.setParameters(0, 30, 40, TRUE);
    applyWhole(&flat);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(), before);
}

// Angle 0 moves along y only, 90 along x (and by at most one row); a source 3 columns left of
// the area takes column w - 3 with wrap, column 0 with repeat.
TEST_F(RippleWaveTest, RippleDirectionsAndEdgeRules) {
    constexpr std::int32_t W = 200, H = 100;
    const RIPPLE_EFFECT::WAVE vertical{1.0f, 0.0f, 10.0f, static_cast<float>(6.283185307179586 / 40.5), true};
    RIPPLE_EFFECT effect;
    effect.setParameters(10, 90, 40, TRUE);
    const RIPPLE_EFFECT::WAVE horizontal = effect.viewWave(1);
    std::size_t moved_x = 0, moved_y = 0;
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            std::int32_t sx = -1, sy = -1;
            ASSERT_TRUE(RIPPLE_EFFECT::wholeAreaSource(vertical, W, H, x, y, &sx, &sy));
            EXPECT_EQ(sx, x);
            moved_y += sy != y;
            ASSERT_TRUE(RIPPLE_EFFECT::wholeAreaSource(horizontal, W, H, x, y, &sx, &sy));
            // (cos 90 degrees in single precision is not 0: the way back
            // truncates some rows by one.)
            EXPECT_LE(std::abs(sy - y), 1);
            moved_x += sx != x;
        }
    EXPECT_GT(moved_y, 5000u);
    EXPECT_GT(moved_x, 5000u);
    // A destination whose raw source is 3 left of the area.
    bool met = false;
    for (std::int32_t y = 0; y < H && !met; ++y) {
        std::int32_t sx = 0, sy = 0;
        rwRippleRaw(10, 90, 40.5f, W, H, 0, y, &sx, &sy);
        if (sx != -3) continue;
        met = true;
        RIPPLE_EFFECT::WAVE wave = horizontal;
        std::int32_t gx = 0, gy = 0;
        RIPPLE_EFFECT::wholeAreaSource(wave, W, H, 0, y, &gx, &gy);
        EXPECT_EQ(gx, W - 3) << "wrap";
        wave.wrap = false;
        RIPPLE_EFFECT::wholeAreaSource(wave, W, H, 0, y, &gx, &gy);
        EXPECT_EQ(gx, 0) << "repeat";
    }
    EXPECT_TRUE(met);
}

TEST_F(RippleWaveTest, RippleParametersEquivalenceAndMargin) {
    RIPPLE_EFFECT a, b;
    float amplitude = 0, angle = 0, spacing = 0;
    std::int32_t wrap = -1;
    a.viewParameters(&amplitude, &angle, &spacing, &wrap);
    EXPECT_EQ(amplitude, 10.0f);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(spacing, 10.0f) << "a new body";
    EXPECT_EQ(wrap, 1);
    a.setParameters(12.75f, 30, 0, TRUE);
    a.viewParameters(&amplitude, &angle, &spacing, &wrap);
    EXPECT_EQ(spacing, 0.5f) << "spacing 0 is stored as 0.5";
    EXPECT_EQ(static_cast<std::int32_t>(spacing), 0) << "the dialog shows it truncated";
    std::int16_t margin = 0;
    a.viewMargin(&margin);
    EXPECT_EQ(margin, 12);
    b.setParameters(12.75f, 30, 0, FALSE);
    EXPECT_TRUE(a.isEquivalent(&b)) << "wrap is not compared";
    b.setParameters(12.75f, 31, 0, FALSE);
    EXPECT_FALSE(a.isEquivalent(&b));
    RIPPLE_EFFECT copy;
    a.copyParametersTo(&copy);
    EXPECT_EQ(storedBody(&copy), storedBody(&a));
    EXPECT_TRUE(a.performsWholeArea(RGBA8));
    // A stored spacing below 0.5 is used as 0.5 (no division by zero).
    a.setBodyFloat(RIPPLE_EFFECT::SPACING_OFFSET, 0.0f);
    EXPECT_TRUE(std::isfinite(a.viewWave(1).step));
    EXPECT_FLOAT_EQ(a.viewWave(1).step, static_cast<float>(6.283185307179586 / 0.5));
    // A non-finite amplitude leaves every pixel in place.
    a.setBodyFloat(RIPPLE_EFFECT::AMPLITUDE_OFFSET, INFINITY);
    std::int32_t sx = 7, sy = 7;
    EXPECT_FALSE(RIPPLE_EFFECT::wholeAreaSource(a.viewWave(1), 50, 50, 3, 4, &sx, &sy));
    EXPECT_EQ(sx, 7);
}

// The per-tile road (through a shape) moves pixels in the opposite sense:
// its source lies w(p) sn to the left of and w(p) c above the destination.
TEST_F(RippleWaveTest, ThePerTileRippleMovesTheOtherWay) {
    const RwBytes before = opaqueSmoothPicture(RW_W, RW_H, 37);
    makePicture(before, RW_W, RW_H, RGBA8, 128, 128);
    RIPPLE_EFFECT effect;
    effect.setParameters(10, 0, 40, TRUE);
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(RW_W, RW_H)));
    BBOX box;
    shape->viewBBox(box);
    FILL_INTERP fill;
    picture_->softCommitActiveStore();
    picture_->applyEffect(&fill, shape.get(), FALSE, 0, &effect, 1.0f, 0, 0, nullptr);
    ASSERT_NO_FAILURE();
    const std::int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const float k = static_cast<float>(6.283185307179586 / 40.5);
    RwBytes want = before;
    for (std::int32_t y = 0; y < RW_H; ++y)
        for (std::int32_t x = 0; x < RW_W; ++x) {
            const double dx = x - cx, dy = cy - y;
            const double p = static_cast<float>(dx * 1.0 + dy * 0.0);
            const double q = dy * 1.0 - dx * 0.0 + 10.0 * std::sin(p * k);
            std::int32_t sx = static_cast<std::int32_t>(cx + p * 1.0 - q * 0.0);
            std::int32_t sy = static_cast<std::int32_t>(cy - (p * 0.0 + q * 1.0));
            if (sy < 0) sy = RW_H + sy % RW_H;
            if (sy >= RW_H) sy %= RW_H;
            std::memcpy(&want[(static_cast<std::size_t>(y) * RW_W + x) * 4], &before[(static_cast<std::size_t>(sy) * RW_W + sx) * 4], 4);
        }
    EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, "ripple_per_tile"));
    // Against the whole-area road on the same area: the wave runs the other
    // way (a column moved down there moves up here).
    const RwBytes whole = rwRippleWhole(before, RW_W, RW_H, 10, 0, 40.5f, true);
    EXPECT_NE(pixels(), whole);
    std::int32_t sx = 0, sy_whole = 0, sy_tile = 0;
    rwRippleRaw(10, 0, 40.5f, RW_W, RW_H, cx + 10, 100, &sx, &sy_whole);
    effect.mapPixel(cx + 10, 100, &sx, &sy_tile);
    EXPECT_NE(sy_whole, 100);
    EXPECT_NEAR(sy_whole - 100, -(sy_tile - 100), 1) << "opposite displacements (each truncated)";
}

// A ripple at angle 0 against ImageMagick's -wave, made at test time.
// convert's wave moves column x down by A + A sin(2 pi x / L) and makes the
// picture 2A rows taller; mirrored top to bottom around it (-flip -wave
// -flip), row y + A of its result takes row y + A sin(2 pi x / L), our
// source when the area's centre column is a whole number of wavelengths from
// column 0 (spacing stored 40, centre 320). convert samples between rows,
// ours takes the row the position falls in: compared over the rows whose
// sources lie inside the picture for both.
TEST_F(RippleWaveTest, RippleAtAngleZeroMatchesConvertWave) {
    if (!image_tools::haveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    constexpr std::int32_t A = 10;
    const RwBytes before = opaqueSmoothPicture(RW_W, RW_H, 37);
    makePicture(before, RW_W, RW_H, RGBA8, 128, 128);
    RIPPLE_EFFECT effect;
    effect.setParameters(A, 0, 39.5f, TRUE);
    applyWhole(&effect);
    ASSERT_NO_FAILURE();
    const RwBytes after = pixels();

    TempFolder folder;
    const std::string in = folder.path() + "in.rgb", out = folder.path() + "out.rgb";
    RwBytes rgb(before.size() / 4 * 3);
    for (std::size_t p = 0; p < before.size() / 4; ++p)
        for (int k = 0; k < 3; ++k) rgb[p * 3 + k] = before[p * 4 + 1 + k];
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    ASSERT_TRUE(image_tools::run("convert -size " + std::to_string(RW_W) + "x" + std::to_string(RW_H) + " -depth 8 rgb:" +
                                 in + " -interpolate bilinear -flip -wave " + std::to_string(A) + "x40 -flip -depth 8 rgb:" + out));
    std::ifstream file(out, std::ios::binary);
    const RwBytes waved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(waved.size(), static_cast<std::size_t>(RW_W) * (RW_H + 2 * A) * 3);

    RwBytes ours, theirs;
    for (std::int32_t y = A + 1; y < RW_H - A - 1; ++y)
        for (std::int32_t x = 0; x < RW_W; ++x) {
            const std::size_t o = static_cast<std::size_t>(y) * RW_W + x, t = static_cast<std::size_t>(y + A) * RW_W + x;
            ours.insert(ours.end(), {255, after[o * 4 + 1], after[o * 4 + 2], after[o * 4 + 3]});
            theirs.insert(theirs.end(), {255, waved[t * 3], waved[t * 3 + 1], waved[t * 3 + 2]});
        }
    const double db = image_tools::psnr(ours, theirs, 0);
    EXPECT_GE(db, 35.0) << "PSNR against convert -wave";
    // A wave of the other sign lies far from ours: the comparison sees the sense.
    ASSERT_TRUE(image_tools::run("convert -size " + std::to_string(RW_W) + "x" + std::to_string(RW_H) + " -depth 8 rgb:" +
                                 in + " -interpolate bilinear -wave " + std::to_string(A) + "x40 -depth 8 rgb:" + out));
    std::ifstream other_file(out, std::ios::binary);
    const RwBytes other((std::istreambuf_iterator<char>(other_file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(other.size(), waved.size());
    RwBytes opposite;
    for (std::int32_t y = A + 1; y < RW_H - A - 1; ++y)
        for (std::int32_t x = 0; x < RW_W; ++x) {
            const std::size_t t = static_cast<std::size_t>(y + A) * RW_W + x;
            opposite.insert(opposite.end(), {255, other[t * 3], other[t * 3 + 1], other[t * 3 + 2]});
        }
    EXPECT_LT(image_tools::psnr(ours, opposite, 0), db - 3.0);
    RecordProperty("psnr_db", std::to_string(db));
}

// ----- Wave

TEST_F(RippleWaveTest, TheDefaultWaveIsIdentity) {
    const RwBytes before = opaqueSmoothPicture(RW_W, RW_H, 3);
    makePicture(before, RW_W, RW_H, RGBA8, 128, 128);
    WAVE_EFFECT wave, other;
    EXPECT_TRUE(wave.isIdentity());
    EXPECT_FALSE(wave.viewSmoothing());
    applyWhole(&wave);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixels(), before);
    EXPECT_TRUE(wave.isEquivalent(&other));
    WAVE_SETTINGS s = other.viewParameters();
    s.seamless = 1;
    s.first_range = 20;
    s.first.mode = 0;
    s.first.y[2] = 0.505f;
    other.setParameters(s);
    EXPECT_TRUE(wave.isEquivalent(&other)) << "within 0.01, without seamless, ranges or kinds";
    EXPECT_FALSE(other.isIdentity());
    s.mode = 1;
    other.setParameters(s);
    EXPECT_FALSE(wave.isEquivalent(&other));
}

// Offset, not symmetric, a constant 0.25 on a height of 100: each row from
// 25 rows lower, the last 25 from the compressed reflection.
TEST_F(RippleWaveTest, WaveOffsetShiftsRowsAndReflectsAtTheEdge) {
    constexpr std::int32_t W = 120, H = 100;
    const RwBytes before = opaqueSmoothPicture(W, H, 5);
    makePicture(before, W, H, RGBA8, 64, 64);
    WAVE_EFFECT wave;
    WAVE_SETTINGS s;
    s.first = rwFlat(0.25f);
    s.second = rwFlat(0.5f);
    s.mode = 0;
    wave.setParameters(s);
    applyWhole(&wave);
    ASSERT_NO_FAILURE();
    RwBytes want(before.size());
    for (std::int32_t y = 0; y < H; ++y) {
        float e = static_cast<float>(y) + 25.0f;
        if (e >= H) e = (H - 1.0f) - (e - H + 1.0f) * 0.2f;
        if (y < 75) EXPECT_EQ(e, y + 25.0f);
        for (std::int32_t x = 0; x < W; ++x) rwBilinear(before, W, H, static_cast<float>(x), e, &want[(static_cast<std::size_t>(y) * W + x) * 4]);
    }
    EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, "wave_offset"));
}

TEST_F(RippleWaveTest, WaveAxisRules) {
    // Compress/Stretch at 0.5 moves nothing, plain and symmetric.
    for (std::int32_t n : {99, 100})
        for (bool sym : {false, true})
            for (std::int32_t c = 0; c < n; ++c) {
                EXPECT_NEAR(WAVE_EFFECT::axisSource(c, n, 0.5f, 2, sym, false), c, 1e-3) << n << " " << sym << " " << c;
            }
    // A knee of 0 becomes 0.01.
    const float e = WAVE_EFFECT::axisSource(40, 100, 0.0f, 2, false, false);
    EXPECT_FLOAT_EQ(e, 50.0f + (40.0f - 0.01f) * 100.0f / (2.0f * (100.0f - 0.01f)));
    for (std::int32_t mode : {0, 1, 2})
        for (float v : {0.0f, 1.0f, 0.3f})
            for (std::int32_t c : {0, 1, 50, 99}) EXPECT_TRUE(std::isfinite(WAVE_EFFECT::axisSource(c, 100, v, mode, true, false)));
    // Symmetric Offset, even height: no row of the upper half takes its
    // source below row hh - 1.
    for (float v = 0.0f; v <= 1.0f; v += 0.05f)
        for (std::int32_t y = 0; y < 50; ++y)
            EXPECT_LE(static_cast<std::int32_t>(WAVE_EFFECT::axisSource(y, 100, v, 0, true, false)), 49);
}

TEST_F(RippleWaveTest, AHalfTransparentNeighbourhoodCopiesTheNearestSample) {
    std::uint8_t pixels[2 * 2 * 4] = {255, 10, 20, 30, 255, 50, 60, 70, 128, 90, 100, 110, 255, 130, 140, 150};
    WARP_IMAGE image{pixels, 2, 2, 4, 8, true};
    std::uint8_t out[4] = {};
    waveSample(image, 0.5f, 0.5f, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{255, 10, 20, 30}));
    pixels[8] = 255;
    waveSample(image, 0.5f, 0.5f, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{255, 70, 80, 90}));
    image.has_alpha = false;
    pixels[8] = 0;
    waveSample(image, 0.5f, 0.5f, out);
    EXPECT_EQ(out[0], 191) << "a type without alpha blends every byte: (255 + 255 + 0 + 255) / 4";
}

// The curve renderer's refusals stop the call and leave the picture.
TEST_F(RippleWaveTest, RefusedProfilesLeaveThePicture) {
    const RwBytes before = opaqueSmoothPicture(200, 100, 7);
    struct Case {
        const char* name;
        Status_Code code;
        std::uint32_t points;
        bool falling;
    };
    for (const Case& c : {Case{"x falling", -38003, 7, true}, Case{"one point", -38002, 1, false}}) {
        SCOPED_TRACE(c.name);
        makePicture(before, 200, 100, RGBA8, 64, 64);
        WAVE_EFFECT wave;
        WAVE_SETTINGS s = wave.viewParameters();
        s.first = rwFlat(0.3f, 1);
        s.first.num_pts = c.points;
        if (c.falling) std::swap(s.first.x[2], s.first.x[3]);
        wave.setParameters(s);
        applyWhole(&wave);
        EXPECT_EQ(statusCode(), c.code);
        clearError();
        EXPECT_EQ(pixels(), before);
    }
}

// ----- Curved wave

TEST_F(RippleWaveTest, CurvedWaveCases) {
    WAVE_C_EFFECT wave;
    EXPECT_TRUE(wave.isIdentity()) << "the default octagon";
    // Polar angles.
    EXPECT_EQ(WAVE_C_EFFECT::polarAngle(100, 50, 100, 100), 90.0);
    EXPECT_EQ(WAVE_C_EFFECT::polarAngle(100, 150, 100, 100), 270.0);
    EXPECT_EQ(WAVE_C_EFFECT::polarAngle(50, 100, 100, 100), 180.0);
    EXPECT_EQ(WAVE_C_EFFECT::polarAngle(150, 100, 100, 100), 0.0);
    const double late = WAVE_C_EFFECT::polarAngle(1100, 101, 100, 100);
    EXPECT_GT(late, 359.0);
    EXPECT_LT(late, 360.0);

    // Offset, handle 0 pulled out by 0.05 on 200 x 200: about 10 pixels
    // nearer the centre in that direction.
    ToneCastChannelSpec shape = WAVE_C_EFFECT::referenceShape();
    shape.x[0] += 0.05f;
    wave.setParameters(shape, 0);
    EXPECT_FALSE(wave.isIdentity());
    wave.initEffect(nullptr, RGBA8);
    clearError();
    wave.setAttributes(BBOX(0, 0, 199, 199), BBOX(), FALSE, FALSE);
    ASSERT_NO_FAILURE();
    float fx = 0, fy = 0;
    wave.mapSource(160, 100, &fx, &fy);
    EXPECT_NEAR(fx, 150.0f, 0.5f);
    EXPECT_NEAR(fy, 100.0f, 0.01f);

    // Compress/Stretch leaves everything outside the inscribed disc.
    wave.setParameters(shape, 2);
    wave.setAttributes(BBOX(0, 0, 199, 199), BBOX(), FALSE, FALSE);
    ASSERT_NO_FAILURE();
    for (std::int32_t y = 0; y < 200; y += 7)
        for (std::int32_t x = 0; x < 200; x += 7) {
            if (std::hypot(x - 100.0, y - 100.0) <= 100.0) continue;
            wave.mapSource(x, y, &fx, &fy);
            EXPECT_EQ(fx, static_cast<float>(x));
            EXPECT_EQ(fy, static_cast<float>(y));
        }

    // Straight segments: angles past 359 blend entries 359 and 0.
    ToneCastChannelSpec straight = shape;
    straight.mode = 0;
    wave.setParameters(straight, 2);
    wave.setAttributes(BBOX(0, 0, 199, 199), BBOX(), FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_NE(wave.viewTableX()[359], wave.viewTableX()[0]);
    const double a = WAVE_C_EFFECT::polarAngle(190, 101, 100, 100);
    ASSERT_GT(a, 359.0);
    const double f = a - 359.0;
    const double px = (1 - f) * wave.viewTableX()[359] + f * wave.viewTableX()[0];
    const double py = (1 - f) * wave.viewTableY()[359] + f * wave.viewTableY()[0];
    const double D = 200.0, R = std::hypot(px * D - D / 2, py * D - D / 2);
    // The reference radius of a straight shape at entry 359 (step 44 of the
    // reference octagon's first segment).
    const double c = std::cos(0.7853975f), sn = std::sin(0.7853975f);
    const double rx = 0.75 - (0.25 - 0.25 * c) * 44 / 45.0;
    const double ry = 0.5 + (rx - 0.75) * (0.5 - 0.25 * sn - 0.5) / (0.5 + 0.25 * c - 0.75);
    const double E = D * std::hypot(rx - 0.5, ry - 0.5);
    const double l = std::hypot(90.0, 1.0);
    const double q = l > R ? E + E * (l - R) / (D / 2 - R) : l * E / R;
    float gx = 0, gy = 0;
    wave.mapSource(190, 101, &gx, &gy);
    EXPECT_NEAR(gx, 100 + q * 90.0 / l, 1e-3);
    EXPECT_NEAR(gy, 100 + q * 1.0 / l, 1e-3);

    // A shape point at the centre (R = 0) divides by zero in Compress: the
    // pixel stays in place.
    ToneCastChannelSpec pinched = straight;
    pinched.x[0] = 0.5f;
    pinched.y[0] = 0.5f;
    wave.setParameters(pinched, 1);
    wave.setAttributes(BBOX(0, 0, 199, 199), BBOX(), FALSE, FALSE);
    ASSERT_NO_FAILURE();
    wave.mapSource(130, 100, &fx, &fy);
    EXPECT_EQ(fx, 130.0f);
    EXPECT_EQ(fy, 100.0f);
}

// ----- Every tiling alike, and the curved wave through a picture

struct RwMaker {
    const char* name;
    std::function<std::unique_ptr<FACTOR_EFFECT>()> make;
};

std::vector<RwMaker> rwMakers() {
    return {
        {"ripple",
         [] {
             auto e = std::make_unique<RIPPLE_EFFECT>();
             e->setParameters(10, 30, 40, TRUE);
             return std::unique_ptr<FACTOR_EFFECT>(std::move(e));
         }},
        {"wave",
         [] {
             auto e = std::make_unique<WAVE_EFFECT>();
             WAVE_SETTINGS s = e->viewParameters();
             for (std::uint32_t i = 0; i < 7; ++i) {
                 s.first.y[i] = 0.3f + 0.4f * static_cast<float>(i) / 6.0f;
                 s.second.y[i] = 0.7f - 0.4f * static_cast<float>(i) / 6.0f;
             }
             s.mode = 0;
             e->setParameters(s);
             return std::unique_ptr<FACTOR_EFFECT>(std::move(e));
         }},
        {"curved wave",
         [] {
             auto e = std::make_unique<WAVE_C_EFFECT>();
             ToneCastChannelSpec shape = WAVE_C_EFFECT::referenceShape();
             shape.x[1] += 0.08f;
             shape.y[1] -= 0.08f;
             e->setParameters(shape, 2);
             return std::unique_ptr<FACTOR_EFFECT>(std::move(e));
         }},
    };
}

TEST_F(RippleWaveTest, ThreadsAndTilesGiveTheSameBytes) {
    const RwBytes before = opaqueSmoothPicture(RW_W, RW_H, 41);
    for (const RwMaker& m : rwMakers()) {
        std::unique_ptr<FACTOR_EFFECT> effect = m.make();
        expectEveryTilingAlike(before, RW_W, RW_H, RGBA8, std::string("rw_tiles_") + m.name,
                               [&] { applyWhole(effect.get()); });
    }
}

// The write-back into the picture a band of one tile row at a time (the
// bound held low): every tiling and thread count as one thread's tile by
// tile write-back.
TEST_F(RippleWaveTest, WriteBackBandsOfOneTileRowGiveTheSameBytes) {
    const RwBytes before = opaqueSmoothPicture(RW_W, RW_H, 53);
    struct BOUND {
        std::size_t kept = writeBackBandBytes();
        BOUND() { writeBackBandBytes() = 1; }
        ~BOUND() { writeBackBandBytes() = kept; }
    } bound;
    for (const RwMaker& m : rwMakers()) {
        std::unique_ptr<FACTOR_EFFECT> effect = m.make();
        expectEveryTilingAlike(before, RW_W, RW_H, RGBA8, std::string("rw_bands_") + m.name,
                               [&] { applyWhole(effect.get()); });
    }
}

// On more than one thread the whole-area warps read their area straight
// from the picture's store, one thread from the copy: through a hard region
// off the tile grid, a feathered region reaching past the picture's edge
// and the whole picture through a mask, 2 and 8 threads over tiles of 64
// and 96 give the bytes of one thread; the default wave (identity, which
// leaves its work store alone) through the region leaves the picture.
TEST_F(RippleWaveTest, TheWarpsReadThePictureInPlaceOfACopy) {
    const RwBytes before = opaqueSmoothPicture(RW_W, RW_H, 59);
    OwnedGreyStore mask_store = makeGreyStore(session_, 300, 220, [](std::int32_t x, std::int32_t y) {
        const std::int32_t d = std::min(std::min(x, 299 - x), std::min(y, 219 - y));
        return static_cast<std::uint8_t>(std::min(255, d * 255 / 40));
    });
    ASSERT_TRUE(mask_store);
    std::unique_ptr<MASK> mask(MASK::create("test"));
    mask->create(mask_store.get(), BBOX(0, 0, 299, 219), LONG_POINT(150, 110), nullptr);
    ASSERT_NO_FAILURE();
    struct COVER {
        const char* name;
        BBOX shown;  // the region shown (none when empty)
        std::int32_t soft_edge;
        bool masked;
    };
    const COVER covers[] = {
        {"off_grid", BBOX(37, 23, 451, 390), 0, false},
        {"feathered_past_edge", BBOX(-25, 300, 670, 410), 12, false},
        {"masked", BBOX(), 0, true},
    };
    const auto run = [&](FACTOR_EFFECT* effect, const COVER& c, std::int32_t threads, std::uint32_t side) {
        ENGINE_THREADS::setThreadCount(threads);
        makePicture(before, RW_W, RW_H, RGBA8, side, side);
        if (!c.shown.isEmpty()) {
            REGION* r = region(c.shown.top, c.shown.left, c.shown.right, c.shown.bottom);
            r->setSoftEdge(c.soft_edge);
            picture_->viewRegionLayer()->addRegion(r, TRUE);
        }
        FILL_INTERP fill;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, nullptr, FALSE, 0, effect, 1.0f, 0, 0, c.masked ? mask.get() : nullptr);
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        return pixels();
    };
    for (const RwMaker& m : rwMakers()) {
        std::unique_ptr<FACTOR_EFFECT> effect = m.make();
        for (const COVER& c : covers) {
            SCOPED_TRACE(std::string(m.name) + " " + c.name);
            const RwBytes reference = run(effect.get(), c, 1, 64);
            ASSERT_NO_FAILURE();
            EXPECT_NE(reference, before);
            for (std::int32_t threads : {2, 8}) {
                for (std::uint32_t side : {64u, 96u}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(side));
                    const RwBytes got = run(effect.get(), c, threads, side);
                    ASSERT_NO_FAILURE();
                    EXPECT_TRUE(imagesMatch(view(got), view(reference), 0,
                                            std::string("rw_straight_") + m.name + "_" + c.name));
                }
            }
        }
    }
    WAVE_EFFECT identity;
    for (std::int32_t threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, the default wave");
        EXPECT_TRUE(run(&identity, covers[0], threads, 96) == before);
        ASSERT_NO_FAILURE();
    }
}

// The per-tile ripple reads the source pages its box names, wrapped strips
// included: every tiling and thread count alike through a shape too.
TEST_F(RippleWaveTest, ThePerTileRippleIsAlikeInEveryTiling) {
    const RwBytes before = opaqueSmoothPicture(RW_W, RW_H, 47);
    RIPPLE_EFFECT effect;
    effect.setParameters(20, 60, 30, TRUE);
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(RW_W, RW_H)));
    expectEveryTilingAlike(before, RW_W, RW_H, RGBA8, "rw_tiles_ripple_per_tile", [&] {
        FILL_INTERP fill;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, shape.get(), FALSE, 0, &effect, 1.0f, 0, 0, nullptr);
    });
}

TEST_F(RippleWaveTest, CurvedWaveThroughAPictureSamplesItsMapping) {
    const RwBytes before = opaqueSmoothPicture(RW_W, RW_H, 43);
    makePicture(before, RW_W, RW_H, RGBA8, 128, 128);
    std::unique_ptr<FACTOR_EFFECT> effect = rwMakers()[2].make();
    applyWhole(effect.get());
    ASSERT_NO_FAILURE();
    auto* wave = static_cast<WAVE_C_EFFECT*>(effect.get());
    RwBytes want(before.size());
    for (std::int32_t y = 0; y < RW_H; ++y)
        for (std::int32_t x = 0; x < RW_W; ++x) {
            float fx = 0, fy = 0;
            wave->mapSource(x, y, &fx, &fy);
            fx = std::clamp(fx, 0.0f, RW_W - 1.0f);
            fy = std::clamp(fy, 0.0f, RW_H - 1.0f);
            rwBilinear(before, RW_W, RW_H, fx, fy, &want[(static_cast<std::size_t>(y) * RW_W + x) * 4]);
        }
    EXPECT_NE(want, before);
    EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, "curved_wave_whole"));
}

}  // namespace
