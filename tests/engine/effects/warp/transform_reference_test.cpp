// The transform effects on a photograph-like picture against references
// made at test time by ImageMagick's convert: flips exact against -flip and
// -flop, quarter and half turns exact against -rotate, the twirl of a square
// box against -swirl in the same sense (PSNR at least 30 dB inside the
// circle), the perspective of horizontal 20 against -distort Perspective
// (PSNR at least 35 dB inside the quadrilateral), the shift exact against a
// plain copy. Through a picture each effect gives the same bytes at 1, 2
// and 8 threads over tiles of 64, 96, 128 and 256 pixels as one thread over
// one tile; the exact moves, which read the picture in place of a copy on
// more than one thread, also under regions and a mask, and undo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/effects/warp/warp_store_pass.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/geometry/masks/mask.h"
#include "support/effect_roads.h"
#include "support/grey_mask_store.h"
#include "support/image_tools.h"
#include "support/smooth_picture.h"
#include "support/file_test.h"

namespace {

using RfBytes = std::vector<std::uint8_t>;
using image_tools::haveTool;
using image_tools::run;
constexpr float RF_PI = std::numbers::pi_v<float>;

// RGB of ARGB pixels and back (opaque).
RfBytes rgbOf(const RfBytes& argb) {
    RfBytes rgb(argb.size() / 4 * 3);
    for (std::size_t p = 0; p < argb.size() / 4; ++p)
        for (int k = 0; k < 3; ++k) rgb[p * 3 + k] = argb[p * 4 + 1 + k];
    return rgb;
}

class TransformReferenceTest : public effect_roads::EffectRoadsTest {
protected:
    // convert's result of the options over the RGB picture (empty when the
    // tool failed).
    RfBytes convert(const RfBytes& rgb, std::int32_t w, std::int32_t h, const std::string& options,
                    std::int32_t out_w, std::int32_t out_h) {
        const std::string in = folder_.path() + "in.rgb", out = folder_.path() + "out.rgb";
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()),
                                                  static_cast<std::streamsize>(rgb.size()));
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        if (!run("convert -size " + size + " -depth 8 rgb:" + in + " " + options + " -depth 8 rgb:" + out))
            return {};
        std::ifstream file(out, std::ios::binary);
        RfBytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() != static_cast<std::size_t>(out_w) * out_h * 3) return {};
        return bytes;
    }
    // The effect over the whole w x h picture (tiles of 128), RGB after.
    RfBytes ours(EFFECT* effect, const RfBytes& argb, std::int32_t w, std::int32_t h) {
        makePicture(argb, w, h, RGBA8, 128, 128);
        applyWhole(effect);
        EXPECT_NO_FAILURE();
        return rgbOf(pixels());
    }
    static double psnr(const RfBytes& a, const RfBytes& b, std::int32_t w, const std::function<bool(int, int)>& in) {
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t p = 0; p < a.size() / 3; ++p) {
            if (!in(static_cast<int>(p % w), static_cast<int>(p / w))) continue;
            for (int k = 0; k < 3; ++k) {
                const double d = double(a[p * 3 + k]) - double(b[p * 3 + k]);
                sum += d * d;
                ++n;
            }
        }
        const double mse = n ? sum / static_cast<double>(n) : 0.0;
        return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    }
    TempFolder folder_;
};

TEST_F(TransformReferenceTest, FlipsAndTurnsAreExactAgainstConvert) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::int32_t w = 160, h = 120, s = 128;
    const RfBytes argb = opaqueSmoothPicture(w, h, 21), square = opaqueSmoothPicture(s, s, 22);
    FLIP_EFFECT vertical, horizontal;
    horizontal.setAngle(RF_PI / 2.0f);
    EXPECT_EQ(ours(&vertical, argb, w, h), convert(rgbOf(argb), w, h, "-flip", w, h)) << "flip 0: -flip";
    EXPECT_EQ(ours(&horizontal, argb, w, h), convert(rgbOf(argb), w, h, "-flop", w, h)) << "flip pi/2: -flop";
    const struct {
        float angle;
        const char* option;
    } turns[] = {{RF_PI / 2.0f, "-rotate 270"}, {-RF_PI / 2.0f, "-rotate 90"}, {RF_PI, "-rotate 180"}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.option);
        ROTATE_EFFECT rotate;
        rotate.setAngle(turn.angle);
        const RfBytes want = convert(rgbOf(square), s, s, turn.option, s, s);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(ours(&rotate, square, s, s), want);
    }
    // The half turn of a picture that is not square too.
    ROTATE_EFFECT half;
    half.setAngle(RF_PI);
    EXPECT_EQ(ours(&half, argb, w, h), convert(rgbOf(argb), w, h, "-rotate 180", w, h));
}

TEST_F(TransformReferenceTest, TheShiftIsAPlainCopy) {
    const std::int32_t w = 150, h = 110;
    const RfBytes argb = opaqueSmoothPicture(w, h, 23);
    SHIFT_EFFECT shift;
    shift.setShift(37, -21);
    const RfBytes got = ours(&shift, argb, w, h);
    const RfBytes rgb = rgbOf(argb);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int32_t sx = x - 37, sy = y + 21;
            const bool moved = sx >= 0 && sy < h;
            const std::size_t from = (static_cast<std::size_t>(moved ? sy : y) * w + (moved ? sx : x)) * 3;
            const std::size_t to = (static_cast<std::size_t>(y) * w + x) * 3;
            ASSERT_TRUE(std::equal(&got[to], &got[to] + 3, &rgb[from])) << x << ", " << y;
        }
    }
}

TEST_F(TransformReferenceTest, TheTwirlAgainstSwirl) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::int32_t s = 160;
    const RfBytes argb = opaqueSmoothPicture(s, s, 24);
    TWIRL_EFFECT twirl;
    twirl.setRadians(static_cast<float>(120.0 * 0.017453292519943295));
    const RfBytes got = ours(&twirl, argb, s, s);
    // A positive twirl turns as -swirl with a positive angle (y grows
    // downward in both).
    const RfBytes want = convert(rgbOf(argb), s, s, "-swirl 120", s, s);
    ASSERT_FALSE(want.empty());
    const double c = (s - 1) / 2.0, r = s / 2.0 - 1.0;
    const auto inside = [&](int x, int y) { return (x - c) * (x - c) + (y - c) * (y - c) < r * r; };
    const double db = psnr(got, want, s, inside);
    EXPECT_GE(db, 30.0);
    const RfBytes other = convert(rgbOf(argb), s, s, "-swirl -120", s, s);
    EXPECT_LT(psnr(got, other, s, inside), db - 3.0) << "the other sense is farther";
}

TEST_F(TransformReferenceTest, ThePerspectiveAgainstDistort) {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::int32_t w = 200, h = 150;
    const RfBytes argb = opaqueSmoothPicture(w, h, 25);
    PERSPECTIVE_EFFECT perspective;
    perspective.setAmount(20, true);
    const RfBytes got = ours(&perspective, argb, w, h);
    // Pixel i's centre is convert's i + 0.5; the box's corners are pixels 0
    // and w - 1.
    const auto at = [](double v) { return std::to_string(v + 0.5); };
    const double l = 0.2 * (w - 1), r = 0.8 * (w - 1);
    const std::string points = at(0) + "," + at(0) + " " + at(l) + "," + at(0) + "  " + at(w - 1) + "," + at(0) +
                               " " + at(r) + "," + at(0) + "  " + at(w - 1) + "," + at(h - 1) + " " + at(w - 1) +
                               "," + at(h - 1) + "  " + at(0) + "," + at(h - 1) + " " + at(0) + "," + at(h - 1);
    const RfBytes want = convert(rgbOf(argb), w, h, "-distort Perspective '" + points + "'", w, h);
    ASSERT_FALSE(want.empty());
    // Inside the quadrilateral, two pixels in from its edges.
    const auto inside = [&](int x, int y) {
        const double t = double(y) / (h - 1);
        const double left = l * (1 - t), right = r + (w - 1 - r) * t;
        return y >= 2 && y <= h - 3 && x >= left + 2 && x <= right - 2;
    };
    EXPECT_GE(psnr(got, want, w, inside), 35.0);
}

// ---------------------------------------------------------------------------
// Threads and tiles

TEST_F(TransformReferenceTest, EachEffectGivesTheSameBytesAtEveryThreadCountAndTileSize) {
    const std::int32_t w = 300, h = 220;
    const RfBytes argb = opaqueSmoothPicture(w, h, 26);
    const std::function<std::unique_ptr<EFFECT>()> makers[] = {
        [] {
            auto e = std::make_unique<FLIP_EFFECT>();
            e->setAngle(0.4f);
            return std::unique_ptr<EFFECT>(std::move(e));
        },
        [] {
            auto e = std::make_unique<ROTATE_EFFECT>();
            e->setAngle(0.3f);
            e->setAnchor(FLOAT_POINT(0.2f, -0.1f));
            return std::unique_ptr<EFFECT>(std::move(e));
        },
        [] {
            auto e = std::make_unique<SCALE_EFFECT>();
            e->setFactors(0.6f, 1.7f);
            return std::unique_ptr<EFFECT>(std::move(e));
        },
        [] {
            auto e = std::make_unique<SHEAR_EFFECT>();
            e->setFactors(0.3f, 0.2f);
            return std::unique_ptr<EFFECT>(std::move(e));
        },
        [] {
            auto e = std::make_unique<SHIFT_EFFECT>();
            e->setShift(-31, 17);
            return std::unique_ptr<EFFECT>(std::move(e));
        },
        [] {
            auto e = std::make_unique<PERSPECTIVE_EFFECT>();
            e->setAmount(-15, false);
            return std::unique_ptr<EFFECT>(std::move(e));
        },
        [] {
            auto e = std::make_unique<TWIRL_EFFECT>();
            e->setRadians(4.0f);
            return std::unique_ptr<EFFECT>(std::move(e));
        },
    };
    for (const auto& make : makers) {
        ENGINE_THREADS::setThreadCount(1);
        std::unique_ptr<EFFECT> first = make();
        SCOPED_TRACE(first->viewClassId());
        makePicture(argb, w, h, RGBA8, 512, 512);
        applyWhole(first.get());
        ASSERT_NO_FAILURE();
        const RfBytes reference = pixels();
        EXPECT_NE(reference, argb);
        for (std::int32_t threads : effect_roads::THREAD_COUNTS) {
            for (std::uint32_t side : effect_roads::TILE_SIDES) {
                SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(side));
                ENGINE_THREADS::setThreadCount(threads);
                std::unique_ptr<EFFECT> effect = make();
                makePicture(argb, w, h, RGBA8, side, side);
                applyWhole(effect.get());
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(pixels() == reference);
            }
        }
    }
}

// The write-back into the picture a band of one tile row at a time (the
// bound held low), the result landing off the picture's tile grid: the same
// bytes as one thread's tile by tile write-back.
TEST_F(TransformReferenceTest, WriteBackBandsOfOneTileRowGiveTheSameBytes) {
    const std::int32_t w = 300, h = 220;
    const RfBytes argb = opaqueSmoothPicture(w, h, 29);
    struct BOUND {
        std::size_t kept = writeBackBandBytes();
        BOUND() { writeBackBandBytes() = 1; }
        ~BOUND() { writeBackBandBytes() = kept; }
    } bound;
    const std::function<std::unique_ptr<EFFECT>()> makers[] = {
        [] {
            auto e = std::make_unique<FLIP_EFFECT>();
            e->setAngle(std::numbers::pi_v<float> / 2.0f);
            return std::unique_ptr<EFFECT>(std::move(e));
        },
        [] {
            auto e = std::make_unique<ROTATE_EFFECT>();
            e->setAngle(0.3f);
            e->setAnchor(FLOAT_POINT(0.2f, -0.1f));
            return std::unique_ptr<EFFECT>(std::move(e));
        },
        [] {
            auto e = std::make_unique<SHIFT_EFFECT>();
            e->setShift(-31, 17);
            return std::unique_ptr<EFFECT>(std::move(e));
        },
    };
    for (const auto& make : makers) {
        ENGINE_THREADS::setThreadCount(1);
        std::unique_ptr<EFFECT> first = make();
        SCOPED_TRACE(first->viewClassId());
        makePicture(argb, w, h, RGBA8, 64, 64);
        applyWhole(first.get());
        ASSERT_NO_FAILURE();
        const RfBytes reference = pixels();
        EXPECT_NE(reference, argb);
        for (std::int32_t threads : {2, 8}) {
            for (std::uint32_t side : {64u, 96u}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(side));
                ENGINE_THREADS::setThreadCount(threads);
                std::unique_ptr<EFFECT> effect = make();
                makePicture(argb, w, h, RGBA8, side, side);
                applyWhole(effect.get());
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(pixels() == reference);
            }
        }
    }
}

// The exact flips and turns on more than one thread read the picture's own
// store in place of a copy of it; one thread copies. Over the whole
// picture, a hard region off the tile grid, a feathered region reaching
// past the picture's edge, and the whole picture through a mask, each at 2
// and 8 threads over tiles of 64 and 96 gives the bytes of one thread; the
// hard region's mirror equals the box's rows turned over, typed again; undo
// gives the picture back byte for byte, redo the mirror.
TEST_F(TransformReferenceTest, ExactMovesReadThePictureInPlaceOfACopy) {
    const std::int32_t w = 300, h = 220;
    const RfBytes argb = opaqueSmoothPicture(w, h, 31);
    OwnedGreyStore mask_store = makeGreyStore(session_, 160, 120, [](std::int32_t x, std::int32_t y) {
        const std::int32_t d = std::min(std::min(x, 159 - x), std::min(y, 119 - y));
        return static_cast<std::uint8_t>(std::min(255, d * 255 / 30));
    });
    ASSERT_TRUE(mask_store);
    std::unique_ptr<MASK> mask(MASK::create("test"));
    mask->create(mask_store.get(), BBOX(0, 0, 159, 119), LONG_POINT(70, 40), nullptr);
    ASSERT_NO_FAILURE();
    struct COVER {
        const char* name;
        BBOX shown;  // the region shown (none when empty)
        std::int32_t soft_edge;
        bool masked;
    };
    const COVER covers[] = {
        {"whole", BBOX(), 0, false},
        {"off_grid", BBOX(37, 23, 250, 190), 0, false},
        {"feathered_past_edge", BBOX(-25, 140, 330, 150), 12, false},
        {"masked", BBOX(), 0, true},
    };
    struct MOVE {
        const char* name;
        bool flip;
        float angle;
        FLOAT_POINT anchor;
    };
    const MOVE moves[] = {
        {"flip_0", true, 0.0f, FLOAT_POINT()},
        {"flip_half_pi", true, RF_PI / 2.0f, FLOAT_POINT()},
        {"flip_quarter_pi", true, RF_PI / 4.0f, FLOAT_POINT(0.1f, 0.0f)},
        {"rotate_half_pi", false, RF_PI / 2.0f, FLOAT_POINT(0.2f, -0.1f)},
        {"rotate_pi", false, RF_PI, FLOAT_POINT()},
        {"rotate_minus_half_pi", false, -RF_PI / 2.0f, FLOAT_POINT()},
    };
    const auto make = [](const MOVE& m) -> std::unique_ptr<EFFECT> {
        if (m.flip) {
            auto e = std::make_unique<FLIP_EFFECT>();
            e->setAngle(m.angle);
            e->setAnchor(m.anchor);
            return e;
        }
        auto e = std::make_unique<ROTATE_EFFECT>();
        e->setAngle(m.angle);
        e->setAnchor(m.anchor);
        return e;
    };
    const auto run = [&](const MOVE& m, const COVER& c, std::int32_t threads, std::uint32_t side) {
        ENGINE_THREADS::setThreadCount(threads);
        makePicture(argb, w, h, RGBA8, side, side);
        if (!c.shown.isEmpty()) {
            REGION* r = region(c.shown.top, c.shown.left, c.shown.right, c.shown.bottom);
            r->setSoftEdge(c.soft_edge);
            picture_->viewRegionLayer()->addRegion(r, TRUE);
        }
        std::unique_ptr<EFFECT> effect = make(m);
        FILL_INTERP fill;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, nullptr, FALSE, 0, effect.get(), 1.0f, 0, 0, c.masked ? mask.get() : nullptr);
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        return pixels();
    };
    for (const MOVE& m : moves) {
        for (const COVER& c : covers) {
            SCOPED_TRACE(std::string(m.name) + " " + c.name);
            const RfBytes reference = run(m, c, 1, 64);
            ASSERT_NO_FAILURE();
            EXPECT_NE(reference, argb);
            for (std::int32_t threads : {2, 8}) {
                for (std::uint32_t side : {64u, 96u}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(side));
                    const RfBytes got = run(m, c, threads, side);
                    ASSERT_NO_FAILURE();
                    EXPECT_TRUE(imagesMatch(view(got), view(reference), 0,
                                            std::string("straight_") + m.name + "_" + c.name));
                }
            }
        }
    }

    // The hard region's mirror about its horizontal centre line, typed:
    // the rows of the rectangle's box (both ends) turned over, written where
    // the region covers (its right and bottom ends outside).
    const COVER& off_grid = covers[1];
    const RfBytes mirrored = run(moves[0], off_grid, 8, 64);
    ASSERT_NO_FAILURE();
    RfBytes want = argb;
    const BBOX& b = off_grid.shown;
    for (std::int32_t y = b.top; y < b.bottom; ++y)
        for (std::int32_t x = b.left; x < b.right; ++x)
            for (int k = 0; k < 4; ++k)
                want[(static_cast<std::size_t>(y) * w + x) * 4 + k] =
                    argb[(static_cast<std::size_t>(b.top + b.bottom - y) * w + x) * 4 + k];
    EXPECT_TRUE(imagesMatch(view(mirrored), view(want), 0, "straight_off_grid_typed"));

    // Undo and redo of the mirror read in place.
    Boolean done = FALSE;
    store_->_undo(picture_.get(), &done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_TRUE(pixels() == argb);
    done = FALSE;
    store_->_redo(picture_.get(), &done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_TRUE(pixels() == mirrored);
}

}  // namespace
