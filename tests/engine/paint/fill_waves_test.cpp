// The fills composite their tiles in waves: for 1, 2 and 8 threads and the
// tile sides 64, 96, 128 and 256, a bucket fill of a photograph-like
// picture equals the plain flood's set painted in the colour, byte for
// byte; a half-opaque bucket fill through the region layer's mask and a
// border fill round a selected lens give the same bytes at every count and
// side as at one thread over tiles of 64. Fills of colour spreads and
// patterns through upright rectangles (whole, inner, fractional corners)
// give the bytes of the coverage walk with the covered-tile road on, at
// every count and side.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/spreads/color_spread.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/border_fill_op.h"
#include "engine/paint/bucket_op.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/smooth_picture.h"

namespace {

using WaveBytes = std::vector<std::uint8_t>;
// Neither size is a multiple of a tile side in the tests, so the right and bottom tiles are cut
// short at each of them: at side 64 the last column holds 300 - 4 * 64 = 44 pixels, and at 256 one
// row of tiles is taller than the picture.
constexpr int WW = 300, WH = 220;
constexpr std::uint32_t WAVE_SIDES[] = {64, 96, 128, 256};
// One thread comes first, and so does 64 among the sides: the half-opaque and border test takes
// its reference from the first pass of its loops.
constexpr std::int32_t WAVE_THREADS[] = {1, 2, 8};

// The four-connected set of pixels within the seed's RGB windows.
std::vector<std::uint8_t> waveFlood(const WaveBytes& argb, int sx, int sy, float tolerance) {
    // Four bytes a pixel with alpha first, so the colour channels are at k + 1 and alpha plays no
    // part in the match.
    const std::uint8_t* seed = &argb[(std::size_t(sy) * WW + sx) * 4];
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        // A tolerance of 0.2 is 51 levels either way: a seed channel of 100 accepts 49..151, and
        // one of 30 accepts 0..81 after the clamp. Both ends are included.
        lo[k] = std::max(0, static_cast<int>(seed[k + 1] - 255 * tolerance));
        hi[k] = std::min(255, static_cast<int>(seed[k + 1] + 255 * tolerance));
    }
    std::vector<std::uint8_t> inside(std::size_t(WW) * WH, 0);
    // A vector read through a moving head serves as the queue. The loop goes by index because
    // push_back may move the storage, which would spoil an iterator.
    std::vector<int> queue{sy * WW + sx};
    inside[std::size_t(sy) * WW + sx] = 1;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int i = queue[head], x = i % WW, y = i / WW;
        for (const auto& [nx, ny] : {std::pair{x - 1, y}, std::pair{x + 1, y}, std::pair{x, y - 1}, std::pair{x, y + 1}}) {
            // Tested on x and y before the index is made: x = -1 would otherwise turn into the
            // last pixel of the row above and let the flood leak round the edge.
            if (nx < 0 || ny < 0 || nx >= WW || ny >= WH) continue;
            const int j = ny * WW + nx;
            const std::uint8_t* p = &argb[std::size_t(j) * 4];
            bool ok = !inside[std::size_t(j)];
            // Compared with the seed's window, not with the neighbour just left, so a slow
            // gradient cannot carry the flood past the tolerance.
            for (int k = 0; k < 3; ++k) ok = ok && p[k + 1] >= lo[k] && p[k + 1] <= hi[k];
            if (ok) {
                // Marked when queued, not when taken out, so a pixel reached from several
                // neighbours enters the queue once.
                inside[std::size_t(j)] = 1;
                queue.push_back(j);
            }
        }
    }
    return inside;
}

// Fixture that owns one picture and the store it shows. A test sets the thread count, calls
// usePicture for a fresh copy of the image over the wanted tiles, paints, and reads the result
// with shown(). The thread count is engine-wide state, so it is put back after each test.
class FillWavesTest : public ObjectRoundTripTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(saved_threads_);
        // The session lets go of the picture before it is destroyed, and the picture goes before
        // the store, because each holds a plain pointer to the next.
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        display_.reset();
        ObjectRoundTripTest::TearDown();
    }
    // A picture of the image over tiles of the side, current.
    void usePicture(std::uint32_t side, const WaveBytes& image) {
        // The same order as in TearDown: the old picture must be gone before reset() replaces the
        // store it points to.
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        display_.reset(FAST_RASTER::make("waves"));
        display_->createBlank(WW, WH, RGBA8, side, side, 0);
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, WW - 1, WH - 1),
                                 const_cast<char*>(reinterpret_cast<const char*>(image.data())), FALSE);
        picture_ = std::make_unique<PICTURE>(WW, WH);
        picture_->setDisplayStore(display_.get());
        session_->setCurrentPicture(picture_.get());
    }
    WaveBytes shown() { return pixelsOf(display_.get(), RGBA8, BBOX(0, 0, WW - 1, WH - 1)); }
    bool same(const WaveBytes& got, const WaveBytes& expected, const std::string& name) {
        return imagesMatch(GOLDEN_VIEW::of(got.data(), WW, WH, 4, 0, true),
                           GOLDEN_VIEW::of(expected.data(), WW, WH, 4, 0, true), 0, name);
    }
    // A bucket click at (x, y) at the opacity, red.
    void bucketAt(int x, int y, float tolerance, float opacity) {
        RGB_COLOR red;
        red.setRGB(1.0f, 0.0f, 0.0f);
        session_->setForegroundColor(&red);
        BUCKET_OP op;
        op.setTolerances(tolerance, tolerance, tolerance, tolerance);
        op.setSeedPoint(LONG_POINT(x, y));
        op.growAndFill(FALSE);
        EXPECT_NO_FAILURE();
        // growAndFill has found the area and painted it in full red. The image is put back so that
        // the second fill blends with the original pixels; half-opaque red over red would just be
        // red. This needs image_ to be the image given to usePicture.
        if (opacity != 1.0f) {
            // Filled again at the opacity over the first pixels.
            display_->putPixelBuffer(RGBA8, BBOX(0, 0, WW - 1, WH - 1),
                                     const_cast<char*>(reinterpret_cast<const char*>(image_.data())), FALSE);
            op.setOpacity(opacity);
            op.setPicture(picture_.get());
            op.Fill(TRUE);
            EXPECT_NO_FAILURE();
        }
    }

    // Read when the fixture is built, before a test body changes the count.
    std::int32_t saved_threads_ = ENGINE_THREADS::viewThreadCount();
    // Read by the paint lambda of the covered-tile test, which sets it before each call; the other
    // tests pass their side directly.
    std::uint32_t side_ = 64;
    WaveBytes image_;
    StorePtr display_;
    std::unique_ptr<PICTURE> picture_;
};

TEST_F(FillWavesTest, ABucketFillIsThePlainFloodPaintedAtEveryCountAndSide) {
    image_ = opaqueSmoothPicture(WW, WH, 23);
    // Seed and tolerance must stay the same as in the bucketAt call below. The flood depends on
    // the image alone, so one result serves all twelve passes.
    const auto inside = waveFlood(image_, 150, 110, 0.2f);
    WaveBytes expected = image_;
    for (std::size_t i = 0; i < inside.size(); ++i)
        if (inside[i]) {
            // Alpha is left as it is, since the picture is opaque and so is the fill.
            expected[i * 4 + 1] = 255;
            expected[i * 4 + 2] = 0;
            expected[i * 4 + 3] = 0;
        }
    for (std::uint32_t side : WAVE_SIDES)
        for (std::int32_t threads : WAVE_THREADS) {
            const std::string name = "bucket_waves_" + std::to_string(side) + "_" + std::to_string(threads);
            SCOPED_TRACE(name);
            ENGINE_THREADS::setThreadCount(threads);
            usePicture(side, image_);
            bucketAt(150, 110, 0.2f, 1.0f);
            EXPECT_TRUE(same(shown(), expected, name));
        }
}

TEST_F(FillWavesTest, HalfOpaqueAndBorderFillsGiveTheBytesOfOneThread) {
    image_ = opaqueSmoothPicture(WW, WH, 29);
    RGB_COLOR blue;
    blue.setRGB(0.1f, 0.3f, 0.9f);
    FILL_INTERP fill;
    WaveBytes half_first, border_first;
    for (std::uint32_t side : WAVE_SIDES)
        for (std::int32_t threads : WAVE_THREADS) {
            const std::string name = std::to_string(side) + "_" + std::to_string(threads);
            SCOPED_TRACE(name);
            ENGINE_THREADS::setThreadCount(threads);
            usePicture(side, image_);
            bucketAt(60, 40, 0.15f, 0.5f);
            const WaveBytes half = shown();
            // The first pass, side 64 at one thread, becomes the reference; the other eleven are
            // compared with it.
            if (half_first.empty()) half_first = half;
            else EXPECT_TRUE(same(half, half_first, "half_waves_" + name));

            // A border fill 6 pixels wide round a lens, shown in the region
            // layer as the selection.
            usePicture(side, image_);
            // The lens spans several tiles at side 64, so the band crosses tile borders both ways.
            REGION* region = REGION::create(RECTANGLE::create(LONG_POINT(70, 50), LONG_POINT(230, 170)), "waves");
            LENS* lens = nullptr;
            picture_->addLens(region, &lens);
            picture_->viewSelection()->addLens(lens, FALSE);
            ASSERT_NO_FAILURE();
            BORDER_FILL_OP border;
            border.setParameters(2.0f, 4.0f, 0.0f, 0, 0);
            border.setSource(&blue);
            border.setOpacity(0.75f);
            border.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill);
            border.setPicture(picture_.get());
            border._perform();
            // The brush and the colour are locals of the test and serve the next pass too, so the
            // op is parted from them before it goes out of scope.
            border.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
            border.setSource(nullptr);
            ASSERT_NO_FAILURE();
            const WaveBytes banded = shown();
            // Without this, a border that painted nothing would match itself at every count and
            // side.
            ASSERT_NE(banded, image_);
            if (border_first.empty()) border_first = banded;
            else EXPECT_TRUE(same(banded, border_first, "border_waves_" + name));
        }
}

// A 40 x 30 pattern of random colours, opaque or with one half-clear pixel.
WaveBytes wavePattern(bool opaque) {
    WaveBytes p(40 * 30 * 4);
    // A fixed seed, and mt19937 gives the same sequence on every platform, so the opaque and the
    // veiled pattern differ in one alpha byte only.
    std::mt19937 random(5);
    for (std::size_t i = 0; i < p.size(); i += 4) {
        const std::uint32_t r = random();
        p[i] = 255;
        p[i + 1] = std::uint8_t(r);
        p[i + 2] = std::uint8_t(r >> 8);
        p[i + 3] = std::uint8_t(r >> 16);
    }
    // Pixel 41 is column 1 of row 1 in a pattern 40 wide; byte 4 * 41 is its alpha.
    if (!opaque) p[4 * 41] = 128;
    return p;
}

// For each source and rectangle the reference is painted with the covered-tile road off, at side
// 64 and one thread. The road is then switched on and all twelve pairs of side and count must give
// those bytes.
TEST_F(FillWavesTest, CoveredTilesOfSpreadAndPatternFillsGiveTheBytesOfTheCoverageWalk) {
    image_ = opaqueSmoothPicture(WW, WH, 31);
    RGB_COLOR white, red;
    white.setRGB(1, 1, 1);
    red.setRGB(0.9f, 0.1f, 0.2f);
    COLOR_LINE_SPREAD across, turned;
    across.setColor(&white, &red);
    // The line runs from x = 10 to 280, inside the picture, so pixels beyond both of its ends are
    // filled as well.
    across.setBaseline(FLOAT_POINT(10, WH / 2), FLOAT_POINT(WW - 20, WH / 2));
    turned.setColor(&red, &white);
    turned.setBaseline(FLOAT_POINT(40, 30), FLOAT_POINT(250, 190));
    CIRCLE circle;
    circle.setCenterRadius(LONG_POINT(WW / 2, WH / 2), 90);
    COLOR_SHAPE_SPREAD round;
    round.setColor(&white, &red);
    round.setShape(&circle, FALSE);
    ASSERT_NO_FAILURE();
    const StorePtr opaque = storeOf(40, 30, RGBA8, wavePattern(true));
    const StorePtr veiled = storeOf(40, 30, RGBA8, wavePattern(false));
    // Exactly one of spread and pattern is set; paint chooses its branch by whether spread is
    // null.
    struct CASE {
        const char* name;
        COLOR_SPREAD* spread;
        PIX_STORE* pattern;
    };
    const CASE cases[] = {{"across", &across, nullptr},
                          {"turned", &turned, nullptr},
                          {"circle", &round, nullptr},
                          {"pattern", nullptr, opaque.get()},
                          {"veiled_pattern", nullptr, veiled.get()}};
    // Corners: the whole picture, whole pixels inside, fractional ones.
    const FLOAT_POINT corners[][2] = {{FLOAT_POINT(0, 0), FLOAT_POINT(WW, WH)},
                                      {FLOAT_POINT(37, 21), FLOAT_POINT(263, 201)},
                                      {FLOAT_POINT(12.5f, 7.25f), FLOAT_POINT(280.75f, 210.5f)}};
    FILL_INTERP fill;
    const auto paint = [&](const CASE& c, RECTANGLE* rectangle, bool road) {
        // The switch belongs to the class PICTURE, not to one picture, so it is turned on again
        // below before the lambda returns.
        PICTURE::useCoveredTileRoad(road ? TRUE : FALSE);
        usePicture(side_, image_);
        display_->softCommit();
        if (c.spread) {
            // prepare and releaseSpread enclose each render, as the same spread object is used
            // again for every rectangle, side and count.
            c.spread->prepare();
            picture_->render(1, &fill, rectangle, FALSE, 1, c.spread, 1.0f, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             TRUE, FALSE, 0);
            c.spread->releaseSpread();
        } else {
            PATTERN_OP op;
            op.ChangePattern(c.pattern);
            op.setAcquireFlag(FALSE);
            op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, rectangle);
            op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill);
            op.replayOn(picture_.get());
            // The rectangle belongs to the caller and is painted with again, so the op must not
            // keep its link.
            op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
            op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        }
        PICTURE::useCoveredTileRoad(TRUE);
        EXPECT_NO_FAILURE();
        return shown();
    };
    for (const CASE& c : cases)
        for (const auto& corner : corners) {
            // create is given whole-number points, so the real corners, which may be fractional,
            // are set afterwards.
            std::unique_ptr<RECTANGLE> rectangle(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1)));
            rectangle->setCorners(corner[0], corner[1]);
            ASSERT_NO_FAILURE();
            // Set anew for each rectangle, because the loops below leave side 256 and eight
            // threads behind.
            side_ = 64;
            ENGINE_THREADS::setThreadCount(1);
            const WaveBytes walked = paint(c, rectangle.get(), false);
            // The reference must have changed the picture, or the comparisons below would prove
            // nothing.
            ASSERT_NE(walked, image_) << c.name;
            for (std::uint32_t side : WAVE_SIDES)
                for (std::int32_t threads : WAVE_THREADS) {
                    // The whole part of the left corner, 0, 37 or 12, tells the three rectangles
                    // apart in the name.
                    const std::string name = std::string("covered_") + c.name + "_" + std::to_string(int(corner[0].x)) +
                                             "_" + std::to_string(side) + "_" + std::to_string(threads);
                    SCOPED_TRACE(name);
                    side_ = side;
                    ENGINE_THREADS::setThreadCount(threads);
                    // The first of these passes, side 64 at one thread, differs from the reference
                    // in the road alone.
                    EXPECT_TRUE(same(paint(c, rectangle.get(), true), walked, name));
                }
        }
}

}  // namespace
