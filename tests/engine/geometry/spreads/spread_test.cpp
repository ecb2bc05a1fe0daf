// The spread base, the point and the uniform kinds: the ramp table against
// a long double loop typed here, the mask scaling, the refusals, the key
// interpolation between key-frame files and the point helpers.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/spreads/point_spread.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/engine_test.h"
#include "support/object_round_trip.h"

namespace {

// Drives gradient spreads through their working cycle: choose a colour or opacity source, set keys
// and geometry, call initForSpread, then write through applySpreadOn or applySpreadOnMask and read
// the raw bytes back. Key 0 is the start and ends up at ramp entry 255, key 1 is the end and sits
// at entry 0. Errors are not thrown but stay in the status, so a test that provokes one checks its
// code and calls clearError before the next step. The key-frame tests write one object in two
// versions, load the first and mix it towards the second.
class SpreadBaseTest : public EngineTest {};

// A line spread whose keys are red and blue (or two opacities).
std::unique_ptr<LINE_SPREAD> redToBlue() {
    // The baseline runs along x from 0 to 100, so y has no influence on the ramp index and x = 60
    // gives 255 x (1 - 0.6) = 102.
    auto s = std::make_unique<LINE_SPREAD>(SPREAD::COLOR_SOURCE);
    const float keys[2][3] = {{1, 0, 0}, {0, 0, 1}};
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c) s->setKey(k, c, keys[k][c]);
    s->setBaseline(FLOAT_POINT(0, 0), FLOAT_POINT(100, 0));
    return s;
}

// Green is the component that tells rounding from truncation here: 255 x 0.81 = 206.55 must give
// 206 at entry 0, and 255 x 0.37 = 94.35 gives 94 at entry 255.
TEST_F(SpreadBaseTest, RampTableFollowsTheExtendedPrecisionSums) {
    auto s = redToBlue();
    s->setKey(0, 1, 0.37f);
    s->setKey(1, 1, 0.81f);
    s->initForSpread(1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::vector<int>(s->viewRampEntry(255), s->viewRampEntry(255) + 3), (std::vector<int>{255, 94, 0}));
    EXPECT_EQ(std::vector<int>(s->viewRampEntry(0), s->viewRampEntry(0) + 3), (std::vector<int>{0, 206, 255}));
    long double a = 1.0L, b = 0.0L;
    // The step is slightly more than 1 / 255: after 255 steps b is about 1.00011 and a about
    // -0.00011. The last entry therefore overshoots its key a little, which the clamp below
    // absorbs.
    const long double d = static_cast<long double>(0.003922f);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            // The weight of key 1 starts at 1 and that of key 0 at 0, which is why the table runs
            // backwards from the end key to the start key.
            const long double v = 255.0L * (a * s->viewKey(1, c) + b * s->viewKey(0, c));
            // Both limits are reached at entry 255 with red 1 and blue 0 there: red comes to about
            // 255.03 and is held at 255, blue to about -0.03 and is held at 0. Between the limits
            // the value is truncated.
            const int expected = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v);
            ASSERT_EQ(s->viewRampEntry(i)[c], expected) << "entry " << i << " component " << c;
        }
        // The weights are running sums rather than products i * d, because the two round
        // differently and a last-bit difference can change a truncated entry by one.
        a -= d;
        b += d;
    }
}

// A red-to-blue colour spread runs from red at entry 255 to blue at entry 0.
TEST_F(SpreadBaseTest, ARedToBlueRampEndsAtItsKeys) {
    auto s = redToBlue();
    s->initForSpread(1);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(std::vector<int>(s->viewRampEntry(255), s->viewRampEntry(255) + 3), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(std::vector<int>(s->viewRampEntry(0), s->viewRampEntry(0) + 3), (std::vector<int>{0, 0, 255}));
}

// Each call must report its own code and location and leave the keys alone. The two spreads are
// shared by the cases, so a key changed by an earlier refusal would still show in the checks after
// the loop.
TEST_F(SpreadBaseTest, RefusalsLeaveEverythingAsItWas) {
    auto colour = redToBlue();
    UNIFORM_SPREAD opacity(SPREAD::OPACITY_SOURCE);
    RGB_COLOR red;
    struct CASE {
        const char* what;
        // The calls are wrapped so that one loop can run them all. The last one builds its spread
        // inside the lambda, since there the constructor itself is what reports the error.
        std::function<void()> call;
        Status_Code code;
        const char* location;
    } cases[] = {
        {"setColor on an opacity spread", [&] { opacity.setColor(&red, &red); }, -14803,
         "SPREAD::setColor( COLOR *, COLOR * )"},
        {"setOpacity on a colour spread", [&] { colour->setOpacity(0.5f, 1.0f); }, -14804,
         "SPREAD::setOpacity( const float , const float )"},
        {"viewOpacities on a colour spread", [&] { colour->viewOpacities(nullptr, nullptr); }, -14804,
         "SPREAD::viewOpacities( float *start_ptr, float *end_ptr )"},
        {"an unknown type of source", [] { UNIFORM_SPREAD bad(102); }, -14800,
         "SPREAD::SPREAD( short type_of_source, ImplConstr )"},
    };
    for (const CASE& c : cases) {
        c.call();
        EXPECT_EQ(statusCode(), c.code) << c.what;
        EXPECT_STREQ(statusLocation(), c.location) << c.what;
        // Without this the next case would start with the previous error still in the status.
        clearError();
    }
    // Component 0 of key 0 is the witness for both spreads: the opacity key is still 0, and the
    // colour key is still 1 rather than the 0.5 that setOpacity was given.
    EXPECT_EQ(opacity.viewKey(0, 0), 0.0f);
    EXPECT_EQ(colour->viewKey(0, 0), 1.0f);
}

// A list of one vector (a row, a column or a pixel) of n RGBA pixels at
// (x, y), colour 9, 9, 9 (premultiplied by the alpha, 255 unless given).
struct ROW_FIXTURE {
    // The vector in the list points into this buffer, so it must not be resized once the
    // constructor has run. Being declared before the list, it is also destroyed after it.
    std::vector<std::uint8_t> pixels;
    PIX_VEC_LIST list{64, RGBA8};
    ROW_FIXTURE(Otype kind, int n, int x, int y, std::uint8_t alpha = 255) : pixels(static_cast<std::size_t>(n) * 4, 9) {
        // The alpha is the first byte of each four-byte pixel: for n = 3 it goes to bytes 0, 4 and
        // 8, and the colour bytes between them keep their 9.
        for (int i = 0; i < n; ++i) pixels[static_cast<std::size_t>(i) * 4] = alpha;
        PIX_VEC* v = nullptr;
        if (kind == PIX_VEC_COLUMN)
            v = new PIX_COLUMN(kind, RGBA8, n, pixels.data(), 4);
        else if (kind == PIX_VEC_PIXEL)
            v = new PIXEL(kind, RGBA8, n, pixels.data());
        else
            v = new PIX_ROW(kind, RGBA8, n, pixels.data());
        v->setX(x);
        v->setY(y);
        list.addAtEnd(v);
    }
};

// Goes through the refusals first, then the two successful uses. The same spread serves both
// refusals and the row, so it also shows that a refused call does not stop a later one from
// working.
TEST_F(SpreadBaseTest, VectorsTakeColoursOrOpacities) {
    auto s = redToBlue();
    ROW_FIXTURE before(PIX_VEC_ROW, 3, 0, 0);
    // initForSpread has not been called yet, so the call must be refused and the pixels keep their
    // 9.
    s->applySpreadOn(&before.list);
    EXPECT_EQ(statusCode(), -14802);
    EXPECT_STREQ(statusLocation(), "SPREAD::applySpreadOn( PIX_VEC_LIST *pix_vec_list_ptr)");
    clearError();
    EXPECT_EQ(before.pixels[1], 9);
    s->initForSpread(1);
    ROW_FIXTURE column(PIX_VEC_COLUMN, 3, 0, 0);
    // The spread is ready now, so the refusal is due to the kind of vector alone: a column is not
    // served even though its pixels are RGBA8.
    s->applySpreadOn(&column.list);
    EXPECT_EQ(statusCode(), -14801);
    clearError();
    EXPECT_EQ(column.pixels[1], 9);
    // The row from x = -10 to 130 in steps of 70: 255, 127 (x = 60 gives
    // 102), 0 as indices.
    ROW_FIXTURE row(PIX_VEC_ROW, 3, -10, 0);
    // The scale is the distance between neighbouring pixels of the row, so pixel i lies at x = -10
    // + 70 * i. The first and last fall outside the baseline and take the end entries.
    row.list.setScale(70);
    s->applySpreadOn(&row.list);
    ASSERT_NO_FAILURE();
    const std::uint8_t* t255 = s->viewRampEntry(255);
    const std::uint8_t* t102 = s->viewRampEntry(102);
    const std::uint8_t* t0 = s->viewRampEntry(0);
    // Bytes 0, 4 and 8 are left out because they are alphas, which a colour spread is not being
    // tested on here.
    const std::vector<std::uint8_t> colours = {row.pixels[1], row.pixels[2], row.pixels[3],  row.pixels[5],
                                               row.pixels[6], row.pixels[7], row.pixels[9],  row.pixels[10],
                                               row.pixels[11]};
    EXPECT_EQ(colours, (std::vector<std::uint8_t>{t255[0], t255[1], t255[2], t102[0], t102[1], t102[2], t0[0], t0[1],
                                                  t0[2]}));
    // An opacity spread multiplies the alphas.
    LINE_SPREAD fade(SPREAD::OPACITY_SOURCE);
    fade.setOpacity(1.0f, 0.0f);
    fade.setBaseline(FLOAT_POINT(0, 0), FLOAT_POINT(100, 0));
    fade.initForSpread(1);
    ROW_FIXTURE alphas(PIX_VEC_ROW, 3, -10, 0, 200);
    alphas.list.setScale(70);
    fade.applySpreadOn(&alphas.list);
    ASSERT_NO_FAILURE();
    // At x = -10 the opacity is 1 and the alpha stays 200, at x = 130 it is 0. In between, index
    // 102 stands for an opacity of about 0.4, and the test only asks that the alpha has changed.
    EXPECT_EQ(alphas.pixels[0], 200);
    EXPECT_EQ(alphas.pixels[8], 0);
    EXPECT_NE(alphas.pixels[4], 200);
}

// One opaque pixel of colour (r, g, b) in type t, alpha first, as the
// engine's conversions give it (typed again here): channels as they are or
// inverted, hue / saturation / value in bytes (H = degrees x 255 / 360, S =
// percent x 255 / 100), CMYK with black generation, grey by the weights
// 0.3 / 0.59 / 0.11 in thousandths.
std::vector<int> typedPixel(Otype t, int r, int g, int b) {
    // The subtractions t - RED, t - CYAN and t - HUE index small arrays, so the three types of
    // each group must have consecutive values in the order listed.
    const int rgb[3] = {r, g, b};
    switch (t) {
        case RGBA8: return {255, r, g, b};
        case RED: case GREEN: case BLUE: return {255, rgb[t - RED]};
        case CYAN: case MAGENTA: case YELLOW: return {255, 255 - rgb[t - CYAN]};
        case HUE: case SATURATION: case VALUE: {
            const int v = std::max(r, std::max(g, b));
            const int d = v - std::min(r, std::min(g, b));
            // Saturation is first cut to a whole percent and then scaled to a byte, losing a
            // little twice. For (229, 140, 25) the difference is 204, giving 20400 / 229 = 89
            // percent and then 89 * 255 / 100 = 226.
            const int sat = v == 0 ? 0 : d * 100 / v;
            int h = 0;
            // Integer division makes whole degrees. For (229, 140, 25) red is the largest, so the
            // hue is 115 * 60 / 204 = 33, which becomes byte 33 * 255 / 360 = 23. The test of d
            // keeps a grey from dividing by zero.
            if (d != 0) h = v == r ? (g - b) * 60 / d : v == g ? (b - r) * 60 / d + 120 : (r - g) * 60 / d + 240;
            // The hue is negative when red is largest and blue exceeds green: (200, 0, 100) gives
            // -30, which wraps to 330.
            if (h < 0) h += 360;
            // A nearly grey pixel can have a hue but a saturation that truncates to 0. (254, 254,
            // 255) would give 240 degrees, yet 100 / 255 is 0 percent, so its hue is dropped.
            if (sat == 0) h = 0;
            const int hsv[3] = {h * 255 / 360, sat * 255 / 100, v};
            return {255, hsv[t - HUE]};
        }
        case CMYKA8: {
            const int c = 255 - r, m = 255 - g, y = 255 - b;
            const int k = std::min(c, std::min(m, y));
            // Black starts only above a common ink of 64 and is then taken out of the three inks.
            // For (30, 76, 178) the inks are 225, 179 and 77, so black is 13 * 1.335 = 17 and the
            // inks become 208, 162 and 60.
            const int black = k <= 63 ? 0 : static_cast<int>((k - 64) * 1.335);
            return {255, c - black, m - black, y - black, black};
        }
        case GRAYA8: return {255, (300 * r + 590 * g + 110 * b) / 1000};
        // An unlisted type gives an empty vector, which cannot equal a pixel of one or more bytes,
        // so the comparison fails instead of passing unnoticed.
        default: return {};
    }
}

// The colour spread over a row of every pixel type the spread serves: the
// ramp is blended in RGB and each vector takes the ramp's colour through its
// type's own conversion (every channel written, four inks for CMYK). A list
// holding a vector of no type, one grey byte or HSV is refused before any
// vector is written.
TEST_F(SpreadBaseTest, EveryPixelTypeTakesTheRampColourInItsModel) {
    // Rows of every served type go into one list and are written by one call, so this also covers
    // a change of type from one vector to the next.
    auto s = redToBlue();
    const float keys[2][3] = {{0.9f, 0.55f, 0.1f}, {0.12f, 0.3f, 0.7f}};
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c) s->setKey(k, c, keys[k][c]);
    s->initForSpread(1);
    ASSERT_NO_FAILURE();
    // x = -10, 60 and 130: the indices 255, 102 and 0.
    const int indices[3] = {255, 102, 0};
    const Otype types[] = {RGBA8, RED, GREEN, BLUE, CYAN, MAGENTA, YELLOW, HUE, SATURATION, VALUE, CMYKA8, GRAYA8};
    std::vector<std::vector<std::uint8_t>> pixels;
    PIX_VEC_LIST list(64, RGBA8);
    list.setScale(70);
    for (Otype t : types) {
        const int bytes = pixBytesPerPixel[t];
        // Growing the outer vector moves the inner ones but keeps their heap buffers, so the data
        // pointers already given to earlier rows stay valid. Resizing an inner vector later would
        // break its row.
        pixels.emplace_back(static_cast<std::size_t>(bytes) * 3, 9);
        // Alpha comes first in each of these types, whatever their pixel size, and must be 255:
        // the expected pixels are opaque and the colour is premultiplied.
        for (int i = 0; i < 3; ++i) pixels.back()[static_cast<std::size_t>(i * bytes)] = 255;
        auto* row = new PIX_ROW(PIX_VEC_ROW, t, 3, pixels.back().data());
        row->setX(-10);
        // Each row gets its own y, starting at 1. The baseline is horizontal, so all rows still
        // meet the same three indices.
        row->setY(static_cast<std::int32_t>(pixels.size()));
        list.addAtEnd(row);
    }
    s->applySpreadOn(&list);
    ASSERT_NO_FAILURE();
    for (std::size_t v = 0; v < std::size(types); ++v) {
        const int bytes = pixBytesPerPixel[types[v]];
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t* e = s->viewRampEntry(indices[i]);
            // Cuts out the bytes of pixel i and widens them to int, so that they compare directly
            // with the vector typedPixel returns.
            const std::vector<int> got(pixels[v].begin() + i * bytes, pixels[v].begin() + (i + 1) * bytes);
            EXPECT_EQ(got, typedPixel(types[v], e[0], e[1], e[2])) << "type " << types[v] << " pixel " << i;
        }
    }
    // The valid row stands first on purpose of the check: if types were tested one vector at a
    // time while writing, its bytes would already have changed when the second was refused.
    for (Otype refused : {UNKNOWN, GRAY8, HSVA8}) {
        std::vector<std::uint8_t> first(12, 9), second(12, 9);
        PIX_VEC_LIST mixed(64, RGBA8);
        mixed.addAtEnd(new PIX_ROW(PIX_VEC_ROW, RGBA8, 3, first.data()));
        mixed.addAtEnd(new PIX_ROW(PIX_VEC_ROW, refused, 3, second.data()));
        ASSERT_NO_FAILURE() << "type " << refused;
        s->applySpreadOn(&mixed);
        EXPECT_EQ(statusCode(), -14801) << "type " << refused;
        EXPECT_STREQ(statusMessage(), "Unknown PIX_VEC type.");
        clearError();
        EXPECT_EQ(first, std::vector<std::uint8_t>(12, 9)) << "type " << refused;
        EXPECT_EQ(second, std::vector<std::uint8_t>(12, 9)) << "type " << refused;
    }
    s->releaseSpread();
}

// Reading entry 255 first pins the factor to 128, so the mask values below depend only on the
// scaling. The 0.001 added to the opacity lifts the product to about 128.26, clear of a truncation
// to 127.
TEST_F(SpreadBaseTest, MaskBytesScaleByTheTable) {
    LINE_SPREAD s(SPREAD::OPACITY_SOURCE);
    s.setOpacity(128.0f / 255.0f + 0.001f, 0.0f);
    s.setBaseline(FLOAT_POINT(0, 0), FLOAT_POINT(100, 0));
    s.initForSpread(1);
    ASSERT_EQ(s.viewRampEntry(255)[0], 128);
    // x = -5 and -3 before the start line (index 255); a zero byte stays.
    std::uint8_t mask[3] = {255, 0, 100};
    unsigned step = 2;
    // From -5 to -1 in steps of 2 there are three samples, all ahead of the baseline, so one
    // factor serves the whole mask. The byte 100 becomes 128 * 100 / 255 = 50.
    s.applySpreadOnMask(0, mask, BBOX(0, -5, -1, 0), &step);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(mask[0], 128);
    EXPECT_EQ(mask[1], 0);
    EXPECT_EQ(mask[2], 128 * 100 / 255);
}

TEST_F(SpreadBaseTest, ShearAppliesOneDirectionOnly) {
    const FLOAT_POINT centre(10, 20);
    struct CASE {
        float shx, shy;
        FLOAT_POINT expected;
    } cases[] = {
        {0.005f, 0.2f, FLOAT_POINT(30, 40 + 0.2f * (30 - 10))},
        {0.5f, 0.2f, FLOAT_POINT(30 + 0.5f * (40 - 20), 40)},
    };
    for (const CASE& c : cases) {
        FLOAT_POINT p[2] = {FLOAT_POINT(30, 40), FLOAT_POINT(10, 20)};
        p[0].flag = 7;
        SPREAD::_shear(p, 1, c.shx, c.shy, centre);
        EXPECT_FLOAT_EQ(p[0].x, c.expected.x);
        EXPECT_FLOAT_EQ(p[0].y, c.expected.y);
        EXPECT_EQ(p[0].flag, 7);
        EXPECT_EQ(p[1].x, 10.0f) << "only count points move";
    }
    // Flip with angle 0 mirrors left to right about the centre; pi / 2 top
    // to bottom; rotate by pi / 2 turns (x, y) about the centre.
    FLOAT_POINT f[1] = {FLOAT_POINT(14, 25)};
    SPREAD::_flip(f, 1, 0.0f, centre);
    EXPECT_NEAR(f[0].x, 6.0f, 1e-4);
    EXPECT_NEAR(f[0].y, 25.0f, 1e-4);
    // This works on the result of the first flip, so x is already 6; only y changes, from 25 to 2
    // * 20 - 25 = 15. The float angle is not exactly pi / 2, hence the tolerances.
    SPREAD::_flip(f, 1, 1.5707964f, centre);
    EXPECT_NEAR(f[0].x, 6.0f, 1e-4);
    EXPECT_NEAR(f[0].y, 15.0f, 1e-4);
    FLOAT_POINT r[1] = {FLOAT_POINT(14, 20)};
    // The offset (4, 0) from the centre turns into (0, 4), so a positive angle carries the x axis
    // towards the y axis.
    SPREAD::_rotate(r, 1, 1.5707964f, centre);
    EXPECT_NEAR(r[0].x, 10.0f, 1e-4);
    EXPECT_NEAR(r[0].y, 24.0f, 1e-4);
    FLOAT_POINT q[1] = {FLOAT_POINT(14, 25)};
    // Only the offset from the centre is scaled: 10 + 2 * 4 = 18 and 20 + 3 * 5 = 35.
    SPREAD::_scale(q, 1, 2.0f, 3.0f, centre);
    EXPECT_FLOAT_EQ(q[0].x, 18.0f);
    EXPECT_FLOAT_EQ(q[0].y, 35.0f);
}

// ---------------------------------------------------------------------------

class PointSpreadTest : public EngineTest {};

// A key's weight is the product of the distances to the other keys, divided by the sum of all
// weights. On a key that distance is 0 and wipes out every other weight, leaving 1 for the key
// itself without a special case.
TEST_F(PointSpreadTest, WeightsAreProductsOfTheOtherDistances) {
    POINT_SPREAD s(SPREAD::COLOR_SOURCE);
    s.setKeyCount(3);
    s.setKeyPoint(0, FLOAT_POINT(0, 0));
    s.setKeyPoint(1, FLOAT_POINT(10, 0));
    s.setKeyPoint(2, FLOAT_POINT(0, 10));
    struct CASE {
        long x, y;
        float c0, c1, c2;
    } on_keys[] = {{0, 0, 1, 0, 0}, {10, 0, 0, 1, 0}, {0, 10, 0, 0, 1}};
    for (const CASE& c : on_keys) {
        s._computeCoeffsFor(c.x, c.y);
        EXPECT_FLOAT_EQ(s.viewCoefficient(0), c.c0);
        EXPECT_FLOAT_EQ(s.viewCoefficient(1), c.c1);
        EXPECT_FLOAT_EQ(s.viewCoefficient(2), c.c2);
    }
    s.setKeyCount(2);
    // With two keys the distances are 2 and 8, so the weights are swapped to 8 and 2 and share a
    // total of 10: the nearer key gets 0.8. The third key point is still stored but no longer
    // counts.
    s._computeCoeffsFor(2, 0);
    EXPECT_FLOAT_EQ(s.viewCoefficient(0), 0.8f);
    EXPECT_FLOAT_EQ(s.viewCoefficient(1), 0.2f);
    // Keys 0.5 apart: the total 0.5 is raised to 1, both coefficients 0.25
    // and the colour half of the keys' mean.
    s.setKeyPoint(0, FLOAT_POINT(-0.25f, 0));
    s.setKeyPoint(1, FLOAT_POINT(0.25f, 0));
    s.setKey(0, 0, 1.0f);
    s.setKey(1, 0, 0.6f);
    s._computeCoeffsFor(0, 0);
    EXPECT_FLOAT_EQ(s.viewCoefficient(0), 0.25f);
    EXPECT_FLOAT_EQ(s.viewCoefficient(1), 0.25f);
    s.initForSpread(1);
    ROW_FIXTURE px(PIX_VEC_PIXEL, 1, 0, 0);
    s.applySpreadOn(&px.list);
    ASSERT_NO_FAILURE();
    // The sum is about 0.4, and as 0.6f lies slightly above 0.6 the product lands just over 102
    // and truncates to 102.
    EXPECT_EQ(px.pixels[1], static_cast<int>(255.0 * (0.25 * 1.0 + 0.25 * static_cast<double>(0.6f))));
}

// A point spread scales a mask by 255 x its blended first component
// (truncated), with the coefficients of the keys below the count in use: a
// stored count above 4 is read as 4 and a negative one (65535 as stored) as
// none, which clears the mask.
TEST_F(PointSpreadTest, MaskTakesTheBlendedFirstComponentOfTheCountedKeys) {
    // Recomputes the whole mask independently for each key count and compares it byte by byte, so
    // a wrong weight, a wrong sample position or an extra key all show.
    const FLOAT_POINT points[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(0, 10), FLOAT_POINT(10, 10)};
    const float opacities[4] = {1.0f, 0.2f, 0.6f, 0.4f};
    struct CASE {
        std::int16_t stored;
        int used;
    } cases[] = {{2, 2}, {4, 4}, {5, 4}, {32767, 4}, {-1, 0}};
    const BBOX box(-2, -3, 12, 11);
    const unsigned step = 3;
    // Both edges of the box belong to it, so adding one step before dividing counts the first
    // sample too: a span from 0 to 13 in steps of 3 has 16 / 3 = 5 samples.
    const unsigned columns = (box.right - box.left + step) / step;
    const unsigned rows = (box.bottom - box.top + step) / step;
    for (const CASE& c : cases) {
        POINT_SPREAD s(SPREAD::OPACITY_SOURCE);
        for (int k = 0; k < 4; ++k) {
            s.setKeyPoint(k, points[k]);
            s.setKey(k, 0, opacities[k]);
        }
        // All four keys are filled in before the count is set, so a count that is too large or too
        // small can only be seen through which of them take part.
        s.setKeyCount(c.stored);
        EXPECT_EQ(s.viewKeyCount(), c.used);
        s.initForSpread(1);
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(columns) * rows, 200);
        // One byte starts at zero and must stay so under every factor.
        mask[1] = 0;
        std::vector<std::uint8_t> expected = mask;
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned col = 0; col < columns; ++col) {
                std::uint8_t& m = expected[r * columns + col];
                const double x = box.left + static_cast<double>(col * step);
                const double y = box.top + static_cast<double>(r * step);
                double d[4], w[4], total = 0;
                for (int k = 0; k < c.used; ++k) d[k] = std::hypot(x - points[k].x, y - points[k].y);
                // Leaves out the key's own distance, which also avoids dividing by it when a
                // sample lies exactly on a key.
                for (int k = 0; k < c.used; ++k) {
                    w[k] = 1;
                    for (int j = 0; j < c.used; ++j)
                        if (j != k) w[k] *= d[j];
                    total += w[k];
                }
                // With no keys in use the loops above do nothing, so the total of 0 is raised to
                // 1, the sum stays 0 and each mask byte is cleared.
                total = std::max(total, 1.0);
                double sum = 0;
                // The coefficient is narrowed to float before the product is taken in double.
                // Doing it in another order could move a value across a whole number and change
                // the truncated factor.
                for (int k = 0; k < c.used; ++k) sum += static_cast<float>(w[k] / total) * double{opacities[k]};
                const int v = std::clamp(static_cast<int>(255.0 * sum), 0, 255);
                // The factor is already a whole number before it meets the mask: a blend of 0.5
                // gives 127, and 127 * 200 / 255 = 99.
                m = static_cast<std::uint8_t>(v * m / 255);
            }
        }
        // The call takes a pointer to a non-const step, so it gets a copy and the sampling
        // constants stay as they are.
        unsigned st = step;
        s.applySpreadOnMask(0, mask.data(), box, &st);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(mask, expected) << "stored count " << c.stored;
        s.releaseSpread();
    }
}

// The projective transform of the point kind maps the counted key points
// through the matrix (divided by w), keeps their leading words and leaves the
// rest.
TEST_F(PointSpreadTest, PerspectiveMapsTheCountedPointsThroughTheMatrix) {
    // Three points are stored but two counted, so the third must keep its (7, 7). The flag of the
    // first is set to show that only the coordinates are replaced.
    POINT_SPREAD s(SPREAD::COLOR_SOURCE);
    s.setKeyCount(2);
    FLOAT_POINT a(10, 20), b(-4, 6), c(7, 7);
    a.flag = 5;
    s.setKeyPoint(0, a);
    s.setKeyPoint(1, b);
    s.setKeyPoint(2, c);
    const float m[9] = {2.0f, 0.0f, 1.0f, 0.0f, 3.0f, -2.0f, 0.01f, 0.0f, 1.0f};
    s.perspective(m, nullptr);
    ASSERT_NO_FAILURE();
    auto mapped = [&](FLOAT_POINT p) {
        // The matrix is read row by row, the last row giving the divisor. Point a maps to (21, 58)
        // with a divisor of 1.1, so it ends near (19.09, 52.73); b has 0.96, so the divisor really
        // differs from point to point.
        const float w = m[6] * p.x + m[7] * p.y + m[8];
        return FLOAT_POINT((m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w);
    };
    EXPECT_FLOAT_EQ(s.viewKeyPoint(0).x, mapped(a).x);
    EXPECT_FLOAT_EQ(s.viewKeyPoint(0).y, mapped(a).y);
    EXPECT_EQ(s.viewKeyPoint(0).flag, 5);
    EXPECT_FLOAT_EQ(s.viewKeyPoint(1).x, mapped(b).x);
    EXPECT_FLOAT_EQ(s.viewKeyPoint(1).y, mapped(b).y);
    EXPECT_EQ(s.viewKeyPoint(2).x, 7.0f);
    EXPECT_EQ(s.viewKeyPoint(2).y, 7.0f);
}

TEST_F(PointSpreadTest, MoveByMovesOnlyTheCountedPoints) {
    POINT_SPREAD s(SPREAD::OPACITY_SOURCE);
    s.setKeyCount(2);
    for (int k = 0; k < 4; ++k) s.setKeyPoint(k, FLOAT_POINT(static_cast<float>(k), 1.0f));
    s.moveBy(FLOAT_POINT(3, -2));
    ASSERT_NO_FAILURE();
    // Points 0 and 1 move by (3, -2) while 2 and 3 keep their places. The y values tell them
    // apart, since x = 3 occurs both as a moved and as an unmoved point.
    const float xs[4] = {3, 4, 2, 3};
    const float ys[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s.viewKeyPoint(k).x, xs[k]) << k;
        EXPECT_EQ(s.viewKeyPoint(k).y, ys[k]) << k;
    }
}

// ---------------------------------------------------------------------------

class UniformSpreadTest : public EngineTest {};

TEST_F(UniformSpreadTest, StartOpacityScalesTheMask) {
    struct CASE {
        float start;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {0.5f, {127, 49, 0, 1}},
        {1.0f, {255, 100, 0, 3}},
        {0.0f, {0, 0, 0, 0}},
    };
    for (const CASE& c : cases) {
        UNIFORM_SPREAD s(SPREAD::OPACITY_SOURCE);
        s.setOpacity(c.start, 0.25f);
        std::vector<std::uint8_t> mask = {255, 100, 0, 3};
        unsigned step = 1;
        s.applySpreadOnMask(0, mask.data(), BBOX(5, 5, 6, 6), &step);
        EXPECT_EQ(mask, c.expected) << c.start;
    }
    UNIFORM_SPREAD s(SPREAD::OPACITY_SOURCE);
    // The spread is initialised first so that the failure below is not the one for a spread that
    // is not ready. It comes from the base _computeCoeffsFor, which the uniform kind reaches when
    // it is applied to a row of pixels.
    s.initForSpread(1);
    ROW_FIXTURE px(PIX_VEC_ROW, 2, 0, 0);
    s.applySpreadOn(&px.list);
    EXPECT_EQ(statusCode(), -3);
    EXPECT_STREQ(statusLocation(), "SPREAD::_computeCoeffsFor( long x, long y )");
    clearError();
}

// ---------------------------------------------------------------------------

class SpreadKeyFrameTest : public ObjectRoundTripTest {};

// Mixing needs a target file holding a newer version than the source file. The same file twice, or
// the later file as the source, returns false and must leave the keys alone.
TEST_F(SpreadKeyFrameTest, KeysMixOnlyTowardANewerVersion) {
    VL_PATH first_path = pathOf("first.pof");
    VL_PATH later_path = pathOf("later.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            auto* s = new UNIFORM_SPREAD(SPREAD::OPACITY_SOURCE);
            s->setOpacity(0.2f, 0.4f);
            return s;
        },
        [](PERS_OBJECT* object) { static_cast<UNIFORM_SPREAD*>(object)->setOpacity(0.6f, 1.0f); });
    ASSERT_NE(id, 0);
    PERS_OBJECT_FILE first(&first_path), later(&later_path);
    openKeyFrameFiles(first, later);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    first.viewObject(id, &object);
    auto* s = dynamic_cast<UNIFORM_SPREAD*>(object);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->interpolateObjects(&first, &first, 0.5f));
    EXPECT_FLOAT_EQ(s->viewKey(0, 0), 0.2f);
    EXPECT_FALSE(s->interpolateObjects(&later, &first, 0.5f));
    // Made after the refused calls, so it also proves they changed nothing: halfway from 0.2 to
    // 0.6 is 0.4, and from 0.4 to 1.0 is 0.7.
    EXPECT_TRUE(s->interpolateObjects(&first, &later, 0.5f));
    ASSERT_NO_FAILURE();
    EXPECT_FLOAT_EQ(s->viewKey(0, 0), 0.4f);
    EXPECT_FLOAT_EQ(s->viewKey(1, 0), 0.7f);
    closeKeyFrameFiles(first, later);
}

// A line spread between key frames mixes its line first (a shape mixes its
// recorded transforms and moves to the mixed centroid: the new ends set
// here are no transform, so the line only moves half way down) and derives
// the baseline again from it, then mixes the keys.
TEST_F(SpreadKeyFrameTest, ALineSpreadDerivesItsBaselineFromTheMixedLine) {
    // The centroid goes from (50, 0) to (50, 50), so halfway the line is shifted by 25 in y and
    // keeps its direction. Its length therefore stays 100, where mixing the two ends separately
    // would tilt and lengthen it.
    checkKeyFrames<LINE_SPREAD>(
        [](PERS_OBJECT_FILE*) {
            auto* s = new LINE_SPREAD(SPREAD::OPACITY_SOURCE);
            s->setOpacity(1.0f, 0.0f);
            s->setBaseline(FLOAT_POINT(0, 0), FLOAT_POINT(100, 0));
            return s;
        },
        [](PERS_OBJECT* object) {
            auto* s = static_cast<LINE_SPREAD*>(object);
            s->setBaseline(FLOAT_POINT(0, 0), FLOAT_POINT(100, 100));
            s->setOpacity(0.6f, 0.2f);
        },
        [](LINE_SPREAD* s, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(s->interpolateObjects(&from, &to, 0.5f));
            ASSERT_NO_FAILURE();
            FLOAT_POINT start, end;
            s->viewLine()->viewVertexAt(0, start);
            s->viewLine()->viewVertexAt(1, end);
            EXPECT_FLOAT_EQ(start.y, 25.0f);
            EXPECT_FLOAT_EQ(end.x, 100.0f);
            EXPECT_FLOAT_EQ(end.y, 25.0f);
            // The start and end lines moved with it, 100 pixels each way.
            const float corner_y[4] = {125.0f, -75.0f, 125.0f, -75.0f};
            // The corners alternate between 100 above and 100 below the mixed line at y = 25. They
            // would stay at 100 and -100 if the baseline were not derived again.
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(s->viewCorner(i).y, corner_y[i], 1e-3) << "corner " << i;
            EXPECT_FLOAT_EQ(s->viewLength(), 100.0f);
            EXPECT_FLOAT_EQ(s->viewKey(0, 0), 0.8f);
            EXPECT_FLOAT_EQ(s->viewKey(1, 0), 0.1f);
            s->initForSpread(1);
            ASSERT_NO_FAILURE();
            const long points[3][3] = {{-1, 25, 255}, {50, 25, 127}, {101, 25, 0}};
            for (const auto& p : points) {
                // One sample before the start, one in the middle and one past the end: the middle
                // gives 255 x 0.5, truncated to 127, and the outer two are held at 255 and 0.
                s->_computeCoeffsFor(p[0], p[1]);
                EXPECT_EQ(s->viewRampIndex(), p[2]) << p[0] << "," << p[1];
            }
            s->releaseSpread();
        });
}

// A border spread between key frames mixes its depth, half-width and centre
// (each whole part of the difference times t) with its shapes and keys.
TEST_F(SpreadKeyFrameTest, AShapeSpreadMixesDepthHalfWidthAndCentre) {
    checkKeyFrames<SHAPE_SPREAD>(
        [](PERS_OBJECT_FILE*) {
            // The rectangle is deleted when this lambda returns, so the spread must not need this
            // pointer when it is written to the file afterwards.
            std::unique_ptr<RECTANGLE> outer(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(40, 30)));
            auto* s = new SHAPE_SPREAD(SPREAD::OPACITY_SOURCE);
            s->setOpacity(1.0f, 0.0f);
            s->setBorder(outer.get(), 10, 4, FALSE);
            return s;
        },
        [](PERS_OBJECT* object) {
            auto* s = static_cast<SHAPE_SPREAD*>(object);
            // A null shape keeps the border's present rectangle and changes the numbers only,
            // which is why the move that follows still has a shape to shift.
            s->setBorder(nullptr, 31, 10, FALSE);
            s->moveBy(FLOAT_POINT(10, 20));
        },
        [](SHAPE_SPREAD* s, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_EQ(s->viewDepth(), 10);
            EXPECT_EQ(s->viewHalfWidth(), 3);
            EXPECT_EQ(s->viewCentre().x, 20);
            EXPECT_EQ(s->viewCentre().y, 15);
            EXPECT_TRUE(s->interpolateObjects(&from, &to, 0.5f));
            ASSERT_NO_FAILURE();
            // The depth difference is 21, half of it 10.5, and the whole part 10 added to the old
            // depth gives 20, not 21. The centre goes from (20, 15) to (30, 35), so halfway it is
            // (25, 25).
            EXPECT_EQ(s->viewDepth(), 20);
            EXPECT_EQ(s->viewHalfWidth(), 4);
            EXPECT_EQ(s->viewCentre().x, 25);
            EXPECT_EQ(s->viewCentre().y, 25);
            BBOX box;
            // The outer shape is mixed as well as the numbers: its left edge goes from 0 to 10 and
            // its top from 0 to 20, so halfway they are 5 and 10.
            s->viewOuter()->viewBBox(box);
            EXPECT_EQ(box.left, 5);
            EXPECT_EQ(box.top, 10);
        });
}

}  // namespace
