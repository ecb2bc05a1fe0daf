// The raster op's geometry: moves that round and never resample, the
// transforms' matrices and their pixels against a plain bilinear resampler
// typed here, transforms held while the picture's updates are suspended and
// re-applied once, the key-frame interpolation that keeps to the picture,
// the key frames of two object files, and a replay of transformed pixels.
#include "engine/model/ops/raster_op.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/model/session/q418_canvas.h"
#include "support/golden_image.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/poly_gc_test.h"
#include "support/random_bytes.h"
#include "support/test_raster_op.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr float PI_F = std::numbers::pi_v<float>;

// Opaque A, R, G, B pixels changing by at most 3 levels a pixel, so that
// resamplers that differ by a hair differ by at most a level.
Bytes gentlePixels(std::int32_t w, std::int32_t h) {
    Bytes out(static_cast<std::size_t>(w) * h * 4);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = 255;
            p[1] = static_cast<std::uint8_t>(20 + 3 * x);
            p[2] = static_cast<std::uint8_t>(30 + 2 * y);
            p[3] = static_cast<std::uint8_t>(200 - x - y);
        }
    }
    return out;
}

// A store's whole box as RGBA8 rows, its box first.
struct Image {
    BBOX box;
    Bytes pixels;
};
Image imageOf(PIX_STORE* store) {
    Image image;
    if (!store) return image;
    store->viewBBox(&image.box);
    image.pixels.resize(static_cast<std::size_t>(image.box.viewWidth()) * image.box.viewHeight() * 4);
    store->copyToPixelBuffer(RGBA8, image.box, reinterpret_cast<char*>(image.pixels.data()), TRUE);
    return image;
}

std::vector<float> matrixOf(GEOM_COMP* shape) {
    const float(*m)[3] = shape->viewTransformMatrix();
    return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

// The plain resampler: picture point (X, Y) is taken back through the
// inverse of m to the raster, placed with its pixel (0, 0) at (ox, oy), and
// read bilinearly (the four pixels weighted, + 0.5, truncated). False when
// the point's four pixels are not all at least `margin` inside the raster (a
// negative margin only asks whether the point is that near; nothing read).
bool referencePixel(const Bytes& raster, std::int32_t w, std::int32_t h, std::int32_t ox, std::int32_t oy,
                    const double inverse[3][3], double X, double Y, std::int32_t margin, std::uint8_t out[4]) {
    const double q = inverse[2][0] * X + inverse[2][1] * Y + inverse[2][2];
    const double sx = (inverse[0][0] * X + inverse[0][1] * Y + inverse[0][2]) / q - ox;
    const double sy = (inverse[1][0] * X + inverse[1][1] * Y + inverse[1][2]) / q - oy;
    const auto ix = static_cast<std::int32_t>(std::floor(sx)), iy = static_cast<std::int32_t>(std::floor(sy));
    if (ix < margin || iy < margin || ix + 1 > w - 1 - margin || iy + 1 > h - 1 - margin) return false;
    if (margin < 0) return true;
    const double fx = sx - ix, fy = sy - iy;
    auto at = [&](std::int32_t x, std::int32_t y, int k) {
        return static_cast<double>(raster[(static_cast<std::size_t>(y) * w + x) * 4 + k]);
    };
    for (int k = 0; k < 4; ++k) {
        const double v = at(ix, iy, k) * (1 - fx) * (1 - fy) + at(ix + 1, iy, k) * fx * (1 - fy) +
                         at(ix, iy + 1, k) * (1 - fx) * fy + at(ix + 1, iy + 1, k) * fx * fy + 0.5;
        out[k] = static_cast<std::uint8_t>(static_cast<std::int32_t>(v));
    }
    return true;
}

// The inverse of a float matrix, in doubles.
void inverseOf(const std::vector<float>& m, double out[3][3]) {
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = m[static_cast<std::size_t>(3 * r + c)];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            out[r][c] = a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0];
        }
    }
}

class RasterOpGeometryTest : public ObjectRoundTripTest {
protected:
    static constexpr std::int32_t LEFT = 30, TOP = 20, W = 40, H = 30;

    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        raster_class_ = std::make_unique<TestRasterOpClass>();
        raster_ = gentlePixels(W, H);
    }
    void TearDown() override {
        if (session_) session_->setCurrentPicture(nullptr);
        picture_.reset();
        display_.reset();
        ObjectRoundTripTest::TearDown();
        raster_class_.reset();
    }
    // A recorded copy holding the W x H pixels, pasted (a scratch raster,
    // or a compressed one with a manager) in the rectangle (LEFT, TOP) ..
    // (LEFT + W, TOP + H), painted with a fill, limited to the same box.
    std::unique_ptr<TestRasterOp> pastedOp(OP_RASTER_MGR* mgr = nullptr) {
        auto op = std::make_unique<TestRasterOp>();
        std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(LEFT, TOP), LONG_POINT(LEFT + W, TOP + H)));
        FILL_INTERP fill;
        Bytes copy = raster_;
        op->setPixelBuffer(mgr, reinterpret_cast<char*>(copy.data()), BBOX(0, 0, W - 1, H - 1), RGBA8, 1.0f,
                           shape.get(), &fill, 0, 0);
        op->setLinksOwned(TRUE);
        op->setLimitBBox(BBOX(TOP, LEFT, LEFT + W, TOP + H));
        EXPECT_NO_FAILURE();
        return op;
    }
    // The pixel buffer (the working copies made first when missing).
    static Image bufferOf(RASTER_OP* op) {
        GEOM_COMP* work = nullptr;
        op->viewWorkShape(&work);
        PIX_STORE* buffer = nullptr;
        op->viewPixelBuffer(&buffer);
        return imageOf(buffer);
    }
    static BBOX workBoxOf(RASTER_OP* op) {
        GEOM_COMP* work = nullptr;
        op->viewWorkShape(&work);
        BBOX box;
        if (work) work->viewBBox(box);
        return box;
    }
    // A picture of the size with an opaque display of random pixels,
    // current in the session.
    void makePicture(std::int32_t width, std::int32_t height) {
        picture_ = std::make_unique<PICTURE>(width, height);
        display_ = std::make_unique<MEMORY_PIX_STORE>();
        display_->_create(width, height, RGBA8, 32, 32, 72.0f, nullptr, 1, FALSE, 255);
        shown_before_ = randomBytes(static_cast<std::size_t>(width) * height * 4, 5);
        for (std::size_t i = 0; i < shown_before_.size(); i += 4) shown_before_[i] = 255;
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, width - 1, height - 1),
                                 reinterpret_cast<char*>(shown_before_.data()), FALSE);
        picture_->setDisplayStore(display_.get());
        session_->setCurrentPicture(picture_.get());
        ASSERT_NO_FAILURE();
    }
    // Every pixel of the buffer (its (0, 0) at the working shape's top-left)
    // whose source lies 2 pixels inside the raster against the reference;
    // answers how many were compared.
    int compareWithReference(RASTER_OP* op, int tolerance) {
        const Image got = bufferOf(op);
        const BBOX work = workBoxOf(op);
        double inverse[3][3];
        inverseOf(matrixOf(op->viewClipShape()), inverse);
        int compared = 0, wrong = 0;
        for (std::int32_t y = 0; y < got.box.viewHeight(); ++y) {
            for (std::int32_t x = 0; x < got.box.viewWidth(); ++x) {
                std::uint8_t want[4];
                if (!referencePixel(raster_, W, H, LEFT, TOP, inverse, work.left + x, work.top + y, 2, want)) continue;
                ++compared;
                const std::uint8_t* p = &got.pixels[(static_cast<std::size_t>(y) * got.box.viewWidth() + x) * 4];
                for (int k = 0; k < 4; ++k) {
                    if (std::abs(p[k] - want[k]) > tolerance && ++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " byte " << k << ": " << int(p[k]) << " want "
                                      << int(want[k]);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        return compared;
    }

    std::unique_ptr<TestRasterOpClass> raster_class_;
    Bytes raster_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<MEMORY_PIX_STORE> display_;
    Bytes shown_before_;
};

// A move of at most 0.01 changes nothing; otherwise it rounds half away
// from zero, moves the working shape, the clip shape's matrix and the limit
// box by whole pixels, and leaves the pixel buffer as it was.
TEST_F(RasterOpGeometryTest, AMoveRoundsToWholePixelsAndNeverResamples) {
    const struct {
        float dx, dy;
        std::int32_t mx, my;
    } cases[] = {{0.005f, -0.009f, 0, 0}, {2.5f, -2.5f, 3, -3}, {-0.5f, 7.4f, -1, 7}, {0.011f, 0.0f, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        std::unique_ptr<TestRasterOp> op = pastedOp();
        op->setShapeAlphaStale(FALSE);
        const BBOX work_before = workBoxOf(op.get());
        PIX_STORE* buffer_before = nullptr;
        op->viewPixelBuffer(&buffer_before);
        const Image pixels_before = bufferOf(op.get());
        const Bytes body_before = storedBody(op.get());
        op->moveBy(c.dx, c.dy);
        ASSERT_NO_FAILURE();
        PIX_STORE* buffer_after = nullptr;
        op->viewPixelBuffer(&buffer_after);
        EXPECT_EQ(buffer_after, buffer_before) << "no new buffer";
        EXPECT_EQ(bufferOf(op.get()).pixels, pixels_before.pixels);
        const BBOX work = workBoxOf(op.get());
        EXPECT_EQ(work, BBOX(work_before.top + c.my, work_before.left + c.mx, work_before.right + c.mx,
                             work_before.bottom + c.my));
        const std::vector<float> m = matrixOf(op->viewClipShape());
        EXPECT_EQ(m, (std::vector<float>{1, 0, float(c.mx), 0, 1, float(c.my), 0, 0, 1}));
        BBOX limit;
        op->viewLimitBBox(limit);
        EXPECT_EQ(limit, BBOX(TOP + c.my, LEFT + c.mx, LEFT + W + c.mx, TOP + H + c.my));
        if (c.mx == 0 && c.my == 0 && std::fabs(c.dx) <= 0.01f) {
            EXPECT_EQ(storedBody(op.get()), body_before) << "nothing changes";
        } else {
            EXPECT_TRUE(op->isShapeAlphaStale());
        }
    }
}

// A perspective whose horizon crosses the limit box (w = 1 - x / 128 is 0
// on its right edge) takes those corners to infinity: the mapped limit is
// held at the ends of the 32-bit range, the corners this side of the
// horizon map as usual, and the op's own area resamples.
TEST_F(RasterOpGeometryTest, ALimitBoxTakenPastTheHorizonIsHeldAtTheIntegerRange) {
    std::unique_ptr<TestRasterOp> op = pastedOp();
    op->setLimitBBox(BBOX(1, 0, 128, 100));
    const float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {-0.0078125f, 0, 1}};
    op->perspective(m);
    ASSERT_NO_FAILURE();
    BBOX limit;
    op->viewLimitBBox(limit);
    EXPECT_EQ(limit, BBOX(1, 0, INT32_MAX, INT32_MAX));
    EXPECT_FALSE(workBoxOf(op.get()).isEmpty());
}

// The matrices the transforms compose into the clip shape: shear takes one
// axis only, rotate turns [[c, s], [-s, c]] about the centre (which stays),
// and a rotation by whole turns leaves the pixel buffer as it was.
TEST_F(RasterOpGeometryTest, TheTransformsComposeTheirMatricesAndWholeTurnsChangeNoPixel) {
    {
        std::unique_ptr<TestRasterOp> op = pastedOp();
        op->shear(0.005f, 0.3f, FLOAT_POINT(40.0f, 30.0f));
        ASSERT_NO_FAILURE();
        const std::vector<float> m = matrixOf(op->viewClipShape());
        EXPECT_EQ(m[1], 0.0f) << "no horizontal shear";
        EXPECT_FLOAT_EQ(m[3], 0.3f);
        EXPECT_FLOAT_EQ(m[5], -0.3f * 40.0f);
    }
    {
        std::unique_ptr<TestRasterOp> op = pastedOp();
        op->shear(0.2f, 0.3f, LONG_POINT(40, 30));
        ASSERT_NO_FAILURE();
        const std::vector<float> m = matrixOf(op->viewClipShape());
        EXPECT_FLOAT_EQ(m[1], 0.2f);
        EXPECT_FLOAT_EQ(m[2], -0.2f * 30.0f);
        EXPECT_EQ(m[3], 0.0f) << "no vertical shear";
    }
    {
        std::unique_ptr<TestRasterOp> op = pastedOp();
        const FLOAT_POINT centre(45.0f, 33.0f);
        op->rotate(0.4f, centre);
        ASSERT_NO_FAILURE();
        const std::vector<float> m = matrixOf(op->viewClipShape());
        EXPECT_FLOAT_EQ(m[0], std::cos(0.4f));
        EXPECT_FLOAT_EQ(m[1], std::sin(0.4f));
        EXPECT_FLOAT_EQ(m[3], -std::sin(0.4f));
        float mm[3][3] = {{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}};
        const FLOAT_POINT stays = perspectiveMapPoint(mm, centre);
        EXPECT_NEAR(stays.x, centre.x, 1e-3);
        EXPECT_NEAR(stays.y, centre.y, 1e-3);
    }
    for (const float turns : {2.0f, -4.0f}) {
        std::unique_ptr<TestRasterOp> op = pastedOp();
        const Image before = bufferOf(op.get());
        op->rotate(turns * PI_F, LONG_POINT(50, 35));
        ASSERT_NO_FAILURE();
        const Image after = bufferOf(op.get());
        EXPECT_EQ(after.box, before.box) << turns;
        EXPECT_EQ(after.pixels, before.pixels) << turns;
    }
}

// Every transform's pixels against the plain resampler, away from the
// edges: scales up and down, shears on either axis, turns, mirrors (a flip
// reverses the orientation) and a projective map.
TEST_F(RasterOpGeometryTest, TransformedPixelsMatchAPlainBilinearResampler) {
    const FLOAT_POINT c(48.0f, 36.0f);
    const float projective[3][3] = {{0.95f, 0.1f, 6.0f}, {-0.04f, 1.05f, 3.0f}, {0.0012f, 0.0008f, 1.0f}};
    // Where each transform takes two points (the projective map and the
    // chain are checked by their pixels alone).
    const float t = -0.5f;  // the flip's line
    const FLOAT_POINT along(c.x + 10 * std::cos(t), c.y + 10 * std::sin(t));
    const FLOAT_POINT across(c.x - 10 * std::sin(t), c.y + 10 * std::cos(t));
    const FLOAT_POINT mirrored(c.x + 10 * std::sin(t), c.y - 10 * std::cos(t));
    const FLOAT_POINT p(60.0f, 20.0f);
    struct Case {
        const char* name;
        void (*apply)(RASTER_OP*, const FLOAT_POINT&, const float[3][3]);
        std::vector<std::pair<FLOAT_POINT, FLOAT_POINT>> maps;
    };
    const Case cases[] = {
        {"scale 0.7 x 1.3", [](RASTER_OP* op, const FLOAT_POINT& c, const float[3][3]) { op->scale(0.7f, 1.3f, c); },
         {{c, c}, {p, FLOAT_POINT(c.x + 0.7f * (p.x - c.x), c.y + 1.3f * (p.y - c.y))}}},
        {"scale 1.6", [](RASTER_OP* op, const FLOAT_POINT& c, const float[3][3]) { op->scale(1.6f, 1.6f, c); },
         {{p, FLOAT_POINT(c.x + 1.6f * (p.x - c.x), c.y + 1.6f * (p.y - c.y))}}},
        {"shear x 0.2", [](RASTER_OP* op, const FLOAT_POINT& c, const float[3][3]) { op->shear(0.2f, 0.3f, c); },
         {{p, FLOAT_POINT(p.x + 0.2f * (p.y - c.y), p.y)}}},
        {"shear y 0.3", [](RASTER_OP* op, const FLOAT_POINT& c, const float[3][3]) { op->shear(0.0f, 0.3f, c); },
         {{p, FLOAT_POINT(p.x, p.y + 0.3f * (p.x - c.x))}}},
        {"rotate 0.35", [](RASTER_OP* op, const FLOAT_POINT& c, const float[3][3]) { op->rotate(0.35f, c); },
         {{c, c}}},
        {"flip 0.5", [](RASTER_OP* op, const FLOAT_POINT& c, const float[3][3]) { op->flip(0.5f, c); },
         {{c, c}, {along, along}, {across, mirrored}}},
        {"flip 0.5 + 2 pi", [](RASTER_OP* op, const FLOAT_POINT& c, const float[3][3]) { op->flip(0.5f + 2 * PI_F, c); },
         {{c, c}, {along, along}, {across, mirrored}}},
        {"flip pi/2 (mirror)", [](RASTER_OP* op, const FLOAT_POINT& c, const float[3][3]) { op->flip(PI_F / 2, c); },
         {{p, FLOAT_POINT(2 * c.x - p.x, p.y)}}},
        {"projective", [](RASTER_OP* op, const FLOAT_POINT&, const float m[3][3]) { op->perspective(m); }, {}},
        {"rotate then scale",
         [](RASTER_OP* op, const FLOAT_POINT& c, const float[3][3]) {
             op->rotate(-0.3f, c);
             op->scale(1.2f, 0.8f, c);
         },
         {{c, c}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<TestRasterOp> op = pastedOp();
        k.apply(op.get(), c, projective);
        ASSERT_NO_FAILURE();
        const std::vector<float> v = matrixOf(op->viewClipShape());
        const float m[3][3] = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}};
        for (const auto& [from, to] : k.maps) {
            const FLOAT_POINT got = perspectiveMapPoint(m, from);
            EXPECT_NEAR(got.x, to.x, 1e-3) << from.x << "," << from.y;
            EXPECT_NEAR(got.y, to.y, 1e-3) << from.x << "," << from.y;
        }
        EXPECT_TRUE(op->isShapeAlphaStale());
        EXPECT_GT(compareWithReference(op.get(), 1), W * H / 3);
    }
}

// The pixels come from the raster through the whole matrix each time: two
// turns of 10 degrees give one of 20 made on a fresh op.
TEST_F(RasterOpGeometryTest, TwoTurnsOfTenDegreesGiveOneOfTwenty) {
    const FLOAT_POINT c(50.0f, 35.0f);
    const float ten = 10.0f * PI_F / 180.0f;
    std::unique_ptr<TestRasterOp> twice = pastedOp();
    twice->rotate(ten, c);
    twice->rotate(ten, c);
    std::unique_ptr<TestRasterOp> once = pastedOp();
    once->rotate(2 * ten, c);
    ASSERT_NO_FAILURE();
    const Image a = bufferOf(twice.get()), b = bufferOf(once.get());
    ASSERT_EQ(a.box, b.box);
    EXPECT_EQ(workBoxOf(twice.get()), workBoxOf(once.get()));
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(a.pixels.data(), a.box.viewWidth(), a.box.viewHeight(), 4),
                            GOLDEN_VIEW::of(b.pixels.data(), b.box.viewWidth(), b.box.viewHeight(), 4), 1,
                            "raster_op_two_turns"));
}

// While the current picture's updates are suspended a transform composes
// its matrix and marks the alpha stale, the pixel buffer untouched;
// reapplyTransform afterwards gives the pixels of the same transforms made
// at once, byte for byte. Nothing is re-applied while still suspended.
TEST_F(RasterOpGeometryTest, SuspendedTransformsWaitForOneReapplication) {
    makePicture(160, 120);
    const FLOAT_POINT c(50.0f, 35.0f);
    auto transforms = [&](RASTER_OP* op) {
        op->rotate(0.3f, c);
        op->scale(1.25f, 0.9f, c);
        op->moveBy(4.0f, -2.0f);
        op->flip(0.2f, c);
    };
    std::unique_ptr<TestRasterOp> direct = pastedOp();
    transforms(direct.get());
    ASSERT_NO_FAILURE();

    std::unique_ptr<TestRasterOp> held = pastedOp();
    const Image before = bufferOf(held.get());
    held->setShapeAlphaStale(FALSE);
    picture_->setUpdatesSuspended(TRUE);
    transforms(held.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(bufferOf(held.get()).pixels, before.pixels);
    EXPECT_TRUE(held->isShapeAlphaStale());
    EXPECT_EQ(matrixOf(held->viewClipShape()), matrixOf(direct->viewClipShape()));
    held->reapplyTransform();
    EXPECT_EQ(bufferOf(held.get()).pixels, before.pixels) << "still suspended";

    picture_->setUpdatesSuspended(FALSE);
    held->reapplyTransform();
    ASSERT_NO_FAILURE();
    const Image got = bufferOf(held.get()), want = bufferOf(direct.get());
    EXPECT_EQ(got.box, want.box);
    EXPECT_EQ(got.pixels, want.pixels);
    EXPECT_EQ(workBoxOf(held.get()), workBoxOf(direct.get()));
}

// An interpolation that carries the object partly out of the picture
// resamples only what lands inside, with one pixel round it on every side:
// the buffer ends one pixel past the picture's edge and holds the source's
// pixels.
TEST_F(RasterOpGeometryTest, InterpolationResamplesOnlyThePartInsideThePicture) {
    makePicture(120, 90);
    const struct {
        float dx, dy;
        std::int32_t width, height;  // of the pixel buffer
    } cases[] = {
        // Sticks out on the right: columns 100 .. 119 inside, rows 20 .. 50.
        {70.0f, 0.0f, 20 + 2, 31 + 2},
        // At the top: rows 0 .. 15 inside, columns 30 .. 70.
        {0.0f, -35.0f, 41 + 2, 16 + 2},
        // Inside: the whole shape (one column and row past the raster).
        {10.0f, 5.0f, W + 1, H + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        std::unique_ptr<TestRasterOp> op = pastedOp();
        op->setPicture(picture_.get());
        const float m[3][3] = {{1, 0, c.dx}, {0, 1, c.dy}, {0, 0, 1}};
        op->_interpolate(nullptr, nullptr, 0.5f, m);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(op->isShapeAlphaStale());
        const Image got = bufferOf(op.get());
        EXPECT_EQ(got.box.viewWidth(), c.width);
        EXPECT_EQ(got.box.viewHeight(), c.height);
        EXPECT_GT(compareWithReference(op.get(), 0), 0) << "a move resamples exactly";
    }
}

// Two key frames of an op: the later file holds it turned. The turn is a
// transform change in that order only; taking the transform from the first
// key frame gives the clip shape its matrix there; the interpolation and the
// change marks answer after the versions.
TEST_F(RasterOpGeometryTest, KeyFramesFindTheTransformChangeAndTakeTheFirstMatrix) {
    VL_PATH first_path = pathOf("first.q418");
    VL_PATH later_path = pathOf("later.q418");
    OP_RASTER_MGR mgr(nullptr);
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [&](PERS_OBJECT_FILE*) -> PERS_OBJECT* { return pastedOp(&mgr).release(); },
        [](PERS_OBJECT* object) {
            auto* op = dynamic_cast<RASTER_OP*>(object);
            ASSERT_NE(op, nullptr);
            op->rotate(0.3f, FLOAT_POINT(50.0f, 35.0f));
        });
    ASSERT_NE(id, 0);
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE first(&first_path), later(&later_path);
    openKeyFrameFiles(first, later);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    later.viewObject(id, &object);
    auto* op = dynamic_cast<RASTER_OP*>(object);
    ASSERT_NE(op, nullptr);
    const std::vector<float> turned = matrixOf(op->viewClipShape());
    EXPECT_NE(turned, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    EXPECT_TRUE(op->hasTransformChange(&first, &later));
    EXPECT_FALSE(op->hasTransformChange(&later, &first));
    CHANGE_RECORD record{3, 0};
    EXPECT_TRUE(op->isNewerIn(record, &first, &later));
    EXPECT_EQ(record.change_bits, 0x20000u | 0x10u);
    CHANGE_RECORD same{3, 0};
    EXPECT_FALSE(op->isNewerIn(same, &first, &first));
    EXPECT_EQ(same.change_bits, 0x20000u) << "always marked";

    EXPECT_FALSE(op->interpolateObjects(&later, &first, 0.5f));
    EXPECT_EQ(matrixOf(op->viewClipShape()), turned);
    EXPECT_TRUE(op->interpolateObjects(&first, &later, 0.5f));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(matrixOf(op->viewClipShape()), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}))
        << "no parent shape moved: the first key frame's matrix";
    op->rotate(0.3f, FLOAT_POINT(50.0f, 35.0f));
    op->takeTransformFrom(&first);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(matrixOf(op->viewClipShape()), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    closeKeyFrameFiles(first, later);
}

// A replay after a transform paints the resampled pixels into the picture
// where the transform put them; the rest of the picture stays.
TEST_F(RasterOpGeometryTest, AReplayAfterATransformPaintsTheTransformedPixels) {
    makePicture(128, 96);
    std::unique_ptr<TestRasterOp> op = pastedOp();
    const FLOAT_POINT c(50.0f, 35.0f);
    op->rotate(0.25f, c);
    op->scale(1.3f, 1.1f, c);
    op->moveBy(6.0f, 4.0f);
    ASSERT_NO_FAILURE();
    op->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    Bytes shown(shown_before_.size());
    display_->copyToPixelBuffer(RGBA8, BBOX(0, 0, 127, 95), reinterpret_cast<char*>(shown.data()), TRUE);
    double inverse[3][3];
    inverseOf(matrixOf(op->viewClipShape()), inverse);
    int inside = 0, outside = 0;
    for (std::int32_t y = 0; y < 96; ++y) {
        for (std::int32_t x = 0; x < 128; ++x) {
            const std::uint8_t* p = &shown[(static_cast<std::size_t>(y) * 128 + x) * 4];
            std::uint8_t want[4];
            if (referencePixel(raster_, W, H, LEFT, TOP, inverse, x, y, 2, want)) {
                ++inside;
                for (int k = 0; k < 4; ++k) ASSERT_LE(std::abs(p[k] - want[k]), 1) << x << "," << y << " " << k;
            } else if (!referencePixel(raster_, W, H, LEFT, TOP, inverse, x, y, -3, want)) {
                ++outside;
                const std::uint8_t* q = &shown_before_[(static_cast<std::size_t>(y) * 128 + x) * 4];
                ASSERT_EQ(std::vector<std::uint8_t>(p, p + 4), std::vector<std::uint8_t>(q, q + 4)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(inside, W * H / 2);
    EXPECT_GT(outside, 128 * 96 / 2);
}

// A text clip shape takes a new outline, given where the op's transform
// put the text: the clip shape keeps the outline untransformed and the
// op's matrix, so the working shape stands where the outline was given.
// Another kind of shape leaves the clip shape alone.
TEST_F(RasterOpGeometryTest, ATextClipShapeTakesANewOutlineAndKeepsTheTransform) {
    std::unique_ptr<TestRasterOp> op = pastedOp();
    std::unique_ptr<POLY_GC> text(POLY_GC::create("test"));
    GEOM_COMP* member = square(LEFT, TOP, 20.0f);
    text->addShape(&member);
    ASSERT_NO_FAILURE();
    op->updateSrcShape(text.get(), nullptr);
    ASSERT_NO_FAILURE();
    op->moveBy(10.0f, 5.0f);
    ASSERT_NO_FAILURE();
    const std::vector<float> moved = matrixOf(op->viewClipShape());

    std::unique_ptr<RECTANGLE> other(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(5, 5)));
    GEOM_COMP* before = op->viewClipShape();
    op->updateSrcShape(other.get(), nullptr);
    EXPECT_EQ(op->viewClipShape(), before) << "not a text shape";

    std::unique_ptr<POLY_GC> retyped(POLY_GC::create("test"));
    member = square(60.0f, 40.0f, 12.0f);
    retyped->addShape(&member);
    ASSERT_NO_FAILURE();
    op->updateSrcShape(retyped.get(), nullptr);
    ASSERT_NO_FAILURE();
    GEOM_COMP* clip = op->viewClipShape();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->viewClassId(), POLY_GC::CLASS_ID);
    EXPECT_EQ(matrixOf(clip), moved);
    FLOAT_BBOX untransformed;
    clip->viewBBox(untransformed);
    EXPECT_NEAR(untransformed.left, 50.0f, 1e-3);
    EXPECT_NEAR(untransformed.top, 35.0f, 1e-3);
    FLOAT_BBOX work;
    GEOM_COMP* shape = nullptr;
    op->viewWorkShape(&shape);
    ASSERT_NE(shape, nullptr);
    shape->viewBBox(work);
    EXPECT_NEAR(work.left, 60.0f, 1e-3);
    EXPECT_NEAR(work.top, 40.0f, 1e-3);
}

// While the current controller's picture is in fast mode the pixel buffer
// is built at the display's reduction (2 at zoom level -1), from every
// second pixel of every second row of the raster, and stays at it through
// a transform; out of fast mode a buffer goes back to full size.
TEST_F(RasterOpGeometryTest, InFastModeThePixelBufferIsBuiltAtTheDisplaysReduction) {
    makePicture(160, 120);
    std::unique_ptr<TestRasterOp> op = pastedOp();
    op->setScaleFactor(2);
    PIX_STORE* buffer = nullptr;
    op->viewPixelBuffer(&buffer);
    EXPECT_EQ(buffer, nullptr) << "no buffer and no fast mode: nothing made";

    Q418_CANVAS canvas(-1);
    BRED bred(picture_.get());
    bred.setCanvas(&canvas);
    session_->setCurrentBred(&bred);
    struct Unset {
        SESSION* session;
        ~Unset() { session->setCurrentBred(nullptr); }
    } unset{session_.get()};
    picture_->setFastModeFactor(2);
    EXPECT_EQ(op->viewScaleFactor(), 2);
    op->setScaleFactor(2);
    ASSERT_NO_FAILURE();
    op->viewPixelBuffer(&buffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->scaleFactor(), 2u);
    // The buffer of a reduced store holds its own pixels (W / 2 x H / 2).
    Image reduced;
    reduced.pixels.resize(static_cast<std::size_t>(W / 2) * (H / 2) * 4);
    buffer->copyToPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(reduced.pixels.data()), TRUE);
    ASSERT_NO_FAILURE();
    for (std::int32_t y = 0; y < H / 2; ++y) {
        for (std::int32_t x = 0; x < W / 2; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * (W / 2) + x) * 4;
            const std::size_t from = (static_cast<std::size_t>(2 * y) * W + 2 * x) * 4;
            ASSERT_EQ(Bytes(reduced.pixels.begin() + at, reduced.pixels.begin() + at + 4),
                      Bytes(raster_.begin() + from, raster_.begin() + from + 4))
                << x << "," << y;
        }
    }
    op->rotate(0.3f, FLOAT_POINT(50.0f, 35.0f));
    ASSERT_NO_FAILURE();
    op->viewPixelBuffer(&buffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->scaleFactor(), 2u) << "resampled at the reduction";

    picture_->setFastModeFactor(0);
    op->setScaleFactor(1);
    ASSERT_NO_FAILURE();
    op->viewPixelBuffer(&buffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->scaleFactor(), 1u);
    EXPECT_GT(compareWithReference(op.get(), 1), W * H / 3) << "the full buffer through the whole matrix";
    session_->setCurrentBred(nullptr);
}

}  // namespace
