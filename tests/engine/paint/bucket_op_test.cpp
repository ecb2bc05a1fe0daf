// The bucket fill: a new op's settings and its body and links through an
// object file byte for byte; the grown region against a plain
// four-connected flood typed here (a photograph-like picture, seeds and
// tolerances in a table), the tolerance window, corners that do not
// connect, a click outside the picture; the fill painted exactly over the
// region; replays that reuse or grow again, fast mode, a click and a
// double click, and the comparison that ignores seeds and colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/point_array.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/session.h"
#include "engine/paint/bucket_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/mask_test.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_service_fakes.h"
#include "support/smooth_picture.h"
#include "support/stored_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The plain flood: every pixel four-connected to the seed whose red, green
// and blue lie within the seed's value -/+ 255 x tolerance (truncated,
// held to 0..255). Pixels are A, R, G, B.
std::vector<std::uint8_t> plainFlood(const Bytes& argb, int w, int h, int sx, int sy, float tolerance) {
    const std::uint8_t* seed = &argb[(std::size_t(sy) * w + sx) * 4];
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::max(0, static_cast<int>(seed[k + 1] - 255 * tolerance));
        hi[k] = std::min(255, static_cast<int>(seed[k + 1] + 255 * tolerance));
    }
    std::vector<std::uint8_t> inside(std::size_t(w) * h, 0);
    std::vector<int> queue{sy * w + sx};
    inside[std::size_t(sy) * w + sx] = 1;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int i = queue[head], x = i % w, y = i / w;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
            const int j = n[1] * w + n[0];
            const std::uint8_t* p = &argb[std::size_t(j) * 4];
            bool ok = true;
            for (int k = 0; k < 3; ++k) ok = ok && p[k + 1] >= lo[k] && p[k + 1] <= hi[k];
            if (ok && !inside[std::size_t(j)]) {
                inside[std::size_t(j)] = 1;
                queue.push_back(j);
            }
        }
    }
    return inside;
}

class BucketOpTest : public ObjectRoundTripTest {
protected:
    void TearDown() override {
        op_.reset();
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        display_.reset();
        ObjectRoundTripTest::TearDown();
    }
    // A picture of the pixels, current in the session; the bucket tool's
    // colour and opacity.
    void usePicture(int w, int h, const Bytes& argb) {
        op_.reset();
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        w_ = w;
        h_ = h;
        pixels_ = argb;
        display_ = storeOf(w, h, RGBA8, argb);
        picture_ = std::make_unique<PICTURE>(w, h);
        picture_->setDisplayStore(display_.get());
        session_->setCurrentPicture(picture_.get());
        colour_.setRGB(1.0f, 0.0f, 0.0f);
        session_->setForegroundColor(&colour_);
        op_ = std::make_unique<BUCKET_OP>();
    }
    // A click: DOWN at the point, then UP.
    void clickAt(float x, float y) {
        DOWN_EVENT down;
        down.position = FLOAT_POINT(x, y);
        Boolean done = FALSE;
        op_->handleEvent(down, nullptr, &done);
        EXPECT_FALSE(done);
        UP_EVENT up;
        op_->handleEvent(up, &done);
        EXPECT_TRUE(done);
        EXPECT_NO_FAILURE();
    }
    std::vector<std::uint8_t> regionBits() {
        std::vector<std::uint8_t> bits(std::size_t(w_) * h_, 0);
        if (!op_->viewRegion()) return bits;
        const MaskGrid grid = gridOf(op_->viewRegion(), BBOX(0, 0, w_ - 1, h_ - 1));
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) bits[std::size_t(y) * w_ + x] = grid.get(x, y);
        return bits;
    }
    Bytes shown() { return pixelsOf(display_.get(), RGBA8, BBOX(0, 0, w_ - 1, h_ - 1)); }
    // The picture's first pixels with the region's pixels red.
    Bytes redOver(const std::vector<std::uint8_t>& bits) {
        Bytes expected = pixels_;
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) {
                expected[i * 4 + 1] = 255;
                expected[i * 4 + 2] = 0;
                expected[i * 4 + 3] = 0;
            }
        return expected;
    }
    void restorePixels() {
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, w_ - 1, h_ - 1), reinterpret_cast<char*>(pixels_.data()), FALSE);
    }

    int w_ = 0, h_ = 0;
    Bytes pixels_;
    StorePtr display_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BUCKET_OP> op_;
    RGB_COLOR colour_;
};

// A grey row of the given values (A, R, G, B with R = G = B).
Bytes greyRow(const std::vector<int>& values) {
    Bytes row;
    for (int v : values) row.insert(row.end(), {255, std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    return row;
}

TEST_F(BucketOpTest, ANewOpAndItsStoredFormWithLinks) {
    auto* op = new BUCKET_OP;
    EXPECT_EQ(op->viewKind(), 55);
    EXPECT_STREQ(op->viewOpName(), "Bucket Fill");
    std::int32_t model = 0;
    float t[4] = {};
    op->viewColorSettings(&model, &t[0], &t[1], &t[2], &t[3]);
    EXPECT_EQ(model, 901);
    for (float v : t) EXPECT_EQ(v, 0.09f);
    EXPECT_FALSE(op->isRegionValid());
    const Bytes fresh = storedBody(op);
    ASSERT_EQ(fresh.size(), 224u);
    EXPECT_EQ(Bytes(fresh.begin() + 200, fresh.end()),
              StoredBytes(24).i32(0, 901).f32(4, 0.09f).f32(8, 0.09f).f32(12, 0.09f).f32(16, 0.09f).bytes());

    // A recorded copy with a colour, a seed stroke and a grown region.
    usePicture(4, 1, greyRow({100, 100, 200, 100}));
    clickAt(0.5f, 0.2f);
    op_->setColorModel(903);
    op_->setTolerances(0.25f, 0.5f, 0.125f, 0.75f);
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    op_->duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    auto* copy = dynamic_cast<BUCKET_OP*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->viewLinksOwned());
    EXPECT_TRUE(copy->isRegionValid());
    // The region's rows live in a picture's raster file: the plain object
    // file holds the op without it (the picture road stores it).
    const MaskGrid region_grid = gridOf(copy->viewRegion(), BBOX(0, 0, 3, 0));
    std::unique_ptr<GEOM_COMP> region(copy->viewRegion());
    copy->setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
    EXPECT_EQ(region_grid.bits, (std::vector<std::uint8_t>{1, 1, 0, 0}));
    const Bytes written = storedBody(copy);
    EXPECT_EQ(Bytes(written.begin() + 200, written.end()),
              StoredBytes(24).i32(0, 903).f32(4, 0.25f).f32(8, 0.5f).f32(12, 0.125f).f32(16, 0.75f).byte(20, 1).bytes());
    const Bytes stroke_body = storedBody(copy->viewSeedStroke());
    const Bytes colour_body = storedBody(copy->viewColorLink());

    const std::vector<std::int32_t> ids = writeObjects("bucket.q418", {copy, op});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* read = dynamic_cast<BUCKET_OP*>(object);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->viewClassId(), 220);
    EXPECT_EQ(read->viewLinkSlotCount(), 6);
    EXPECT_EQ(storedBody(read), written);
    ASSERT_NE(read->viewSeedStroke(), nullptr);
    EXPECT_EQ(storedBody(read->viewSeedStroke()), stroke_body);
    ASSERT_NE(read->viewColorLink(), nullptr);
    EXPECT_EQ(storedBody(read->viewColorLink()), colour_body);
    FLOAT_POINT seed;
    read->viewSeedStroke()->viewVertices()->viewPointAt(0, seed);
    EXPECT_EQ(seed.x, 0.0f);
    EXPECT_EQ(seed.y, 0.0f);
    object = nullptr;
    file->viewObject(ids[1], &object);
    ASSERT_NE(dynamic_cast<BUCKET_OP*>(object), nullptr);
    EXPECT_EQ(storedBody(object), fresh);
}

// The grown region is exactly the plain flood's set on a photograph-like
// picture, and the fill paints the colour over exactly that set.
TEST_F(BucketOpTest, TheGrownRegionIsTheFourConnectedFloodAndIsFilled) {
    constexpr int W = 160, H = 120;
    usePicture(W, H, opaqueSmoothPicture(W, H, 7));
    struct CASE {
        int x, y;
        float tolerance;
    };
    for (const CASE c : {CASE{80, 60, 0.09f}, CASE{3, 4, 0.09f}, CASE{150, 110, 0.2f}, CASE{40, 90, 0.03f},
                         CASE{10, 100, 0.0f}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " t " + std::to_string(c.tolerance));
        restorePixels();
        op_->setTolerances(c.tolerance, c.tolerance, c.tolerance, c.tolerance);
        clickAt(static_cast<float>(c.x) + 0.7f, static_cast<float>(c.y) + 0.3f);
        const auto expected = plainFlood(pixels_, W, H, c.x, c.y, c.tolerance);
        EXPECT_EQ(regionBits(), expected);
        EXPECT_TRUE(op_->isRegionValid());
        EXPECT_EQ(shown(), redOver(expected));
    }
    // The CMYK model: the flood of the picture with every channel c as
    // 255 - c.
    restorePixels();
    op_->setColorModel(902);
    op_->setTolerances(0.09f, 0.09f, 0.09f, 0.09f);
    clickAt(80.5f, 60.5f);
    Bytes inverted = pixels_;
    for (std::size_t i = 0; i < inverted.size(); ++i)
        if (i % 4) inverted[i] = static_cast<std::uint8_t>(255 - inverted[i]);
    EXPECT_EQ(regionBits(), plainFlood(inverted, W, H, 80, 60, 0.09f));
}

TEST_F(BucketOpTest, TheToleranceWindowCornersAndAClickOutside) {
    // A seed of 100 at 0.09 accepts 77 to 122.
    struct CASE {
        std::vector<int> row;
        int grown;
    };
    for (const CASE& c : {CASE{{100, 77, 122, 76}, 3}, CASE{{100, 122, 123, 100}, 2}, CASE{{100, 76, 100}, 1},
                          CASE{{100, 78, 90, 121, 100}, 5}}) {
        usePicture(static_cast<int>(c.row.size()), 1, greyRow(c.row));
        clickAt(0.0f, 0.0f);
        const auto bits = regionBits();
        int count = 0;
        for (std::uint8_t b : bits) count += b;
        EXPECT_EQ(count, c.grown) << c.row[1];
    }
    // A diagonal of matching pixels among others: the seed alone.
    Bytes diagonal;
    for (int y = 0; y < 5; ++y) {
        std::vector<int> row(5, 10);
        row[std::size_t(y)] = 200;
        const Bytes r = greyRow(row);
        diagonal.insert(diagonal.end(), r.begin(), r.end());
    }
    usePicture(5, 5, diagonal);
    clickAt(2.0f, 2.0f);
    auto bits = regionBits();
    std::vector<std::uint8_t> alone(25, 0);
    alone[12] = 1;
    EXPECT_EQ(bits, alone);
    // A click outside the picture grows from its centre (2, 2) again.
    clickAt(-40.0f, 300.0f);
    EXPECT_EQ(op_->viewSeedPoint().x, 2);
    EXPECT_EQ(op_->viewSeedPoint().y, 2);
    EXPECT_EQ(regionBits(), alone);
}

// Replays: a valid region is reused after the picture changed; a region
// made stale grows again from the recorded seed; fast mode never grows.
TEST_F(BucketOpTest, ReplaysReuseOrGrowAgainAndFastModeNeverGrows) {
    // Two flat halves: left 50, right 200.
    constexpr int W = 8, H = 4;
    Bytes halves;
    for (int y = 0; y < H; ++y) {
        const Bytes r = greyRow({50, 50, 50, 50, 200, 200, 200, 200});
        halves.insert(halves.end(), r.begin(), r.end());
    }
    usePicture(W, H, halves);
    clickAt(1.0f, 1.0f);
    BRED_OP* made = nullptr;
    op_->duplicate(nullptr, &made, nullptr);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BUCKET_OP> copy(dynamic_cast<BUCKET_OP*>(made));
    ASSERT_NE(copy, nullptr);
    const auto left = regionBits();

    // The picture changes under it: the right half becomes 50 too.
    Bytes flat;
    for (int i = 0; i < W * H; ++i) flat.insert(flat.end(), {255, 50, 50, 50});
    pixels_ = flat;
    restorePixels();
    copy->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shown(), redOver(left)) << "the recorded region, not grown again";

    // A changed tolerance makes it stale: the replay grows from the seed.
    restorePixels();
    copy->setTolerances(0.2f, 0.2f, 0.2f, 0.2f);
    copy->invalidateRegion(TRUE);
    copy->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(copy->isRegionValid());
    EXPECT_EQ(shown(), redOver(std::vector<std::uint8_t>(std::size_t(W) * H, 1)));

    // Fast mode, factor 2: the valid region filled at half scale.
    restorePixels();
    picture_->setFastModeFactor(2);
    copy->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    std::vector<std::uint8_t> quarter(std::size_t(W) * H, 0);
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x) quarter[std::size_t(y) * W + x] = 1;
    EXPECT_EQ(shown(), redOver(quarter));
    // Without a valid region nothing is painted and nothing grows.
    restorePixels();
    copy->invalidateRegion(TRUE);
    copy->replayOn(picture_.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(shown(), pixels_);
    EXPECT_FALSE(copy->isRegionValid());
    picture_->setFastModeFactor(0);
}

// A click shows one progress display named after the fill; a cancel
// during the fill leaves the picture as it was.
TEST_F(BucketOpTest, AClickShowsProgressAndACancelLeavesThePicture) {
    constexpr int W = 300, H = 200;
    usePicture(W, H, opaqueSmoothPicture(W, H, 3));
    FakeProgressService progress;
    session_->setProgressService(&progress);
    op_->setTolerances(0.3f, 0.3f, 0.3f, 0.3f);
    clickAt(150.0f, 100.0f);
    ASSERT_FALSE(progress.log.empty());
    EXPECT_EQ(progress.log.front(), "begin 1 Bucket Fill");
    EXPECT_EQ(progress.log.back(), "end");
    EXPECT_NE(shown(), pixels_) << "filled";

    restorePixels();
    FakeProgressService cancelling;
    cancelling.cancel_after = 0;
    session_->setProgressService(&cancelling);
    DOWN_EVENT down;
    down.position = FLOAT_POINT(150.0f, 100.0f);
    Boolean done = FALSE;
    op_->handleEvent(down, nullptr, &done);
    UP_EVENT up;
    op_->handleEvent(up, &done);
    EXPECT_TRUE(done) << "the click ends, cancelled";
    EXPECT_NE(takeCode(), 0) << "the cancel is reported";
    EXPECT_EQ(shown(), pixels_) << "nothing of the fill stays";
    session_->setProgressService(nullptr);
}

// The grow over a flat picture of 19 x 13 tiles reports a step for every
// tile it visits, in every round, within a range of its own; a
// cancel in the middle of the grow ends the click with the display closed,
// no region kept and the picture as it was, and the next click fills.
TEST_F(BucketOpTest, TheGrowReportsEveryTileAndACancelInItLeavesThePicture) {
    constexpr int W = 300, H = 200;
    constexpr int TILES = 19 * 13;  // the test store's tiles are 16 x 16
    usePicture(W, H, greyRow(std::vector<int>(std::size_t(W) * H, 120)));
    FakeProgressService progress;
    session_->setProgressService(&progress);
    DOWN_EVENT down;
    down.position = FLOAT_POINT(150.0f, 100.0f);
    Boolean done = FALSE;
    op_->handleEvent(down, nullptr, &done);
    session_->beginProgressDisplay(1, "Grow");
    op_->Grow(FALSE);
    session_->endProgressDisplay();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(regionBits(), std::vector<std::uint8_t>(std::size_t(W) * H, 1)) << "the whole picture";
    std::vector<std::pair<long, long>> steps;
    for (const std::string& line : progress.log) {
        long done_count = 0, total = 0;
        if (std::sscanf(line.c_str(), "report %ld %ld", &done_count, &total) == 2) steps.emplace_back(done_count, total);
    }
    // The reports of the grow's range: the bar's marks out of 65535, one a
    // tile, rising, short of the whole until the range closes.
    ASSERT_GE(steps.size(), std::size_t(TILES)) << "a step a tile at least";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].second, 65535) << i;
        if (i > 0) EXPECT_GT(steps[i].first, steps[i - 1].first) << i;
    }
    EXPECT_LT(steps[steps.size() - 3].first, 65535);

    // Stopped at the twentieth tile, well inside the grow (the first round
    // holds the four tiles round the seed).
    FakeProgressService cancelling;
    cancelling.cancel_after = 20;
    session_->setProgressService(&cancelling);
    op_->handleEvent(down, nullptr, &done);
    UP_EVENT up;
    op_->handleEvent(up, &done);
    EXPECT_TRUE(done) << "the click ends, cancelled";
    EXPECT_EQ(takeCode(), STATUS_SILENT) << "the cancel is reported";
    // The cancelling answer closes the display (the service closes its
    // dialog as it answers): nothing is reported or ended after it.
    EXPECT_EQ(cancelling.reports, 21);
    ASSERT_FALSE(cancelling.log.empty());
    EXPECT_EQ(cancelling.log.front(), "begin 1 Bucket Fill");
    EXPECT_EQ(cancelling.log.back().rfind("report ", 0), 0u) << cancelling.log.back();
    EXPECT_EQ(session_->progress_displays_open, 0) << "the op closed its display";
    EXPECT_EQ(op_->viewRegion(), nullptr) << "no part of a region kept";
    EXPECT_EQ(shown(), pixels_) << "the picture as it was";
    // The next click opens a display of its own and closes it.
    FakeProgressService next;
    session_->setProgressService(&next);
    clickAt(150.0f, 100.0f);
    ASSERT_FALSE(next.log.empty());
    EXPECT_EQ(next.log.front(), "begin 1 Bucket Fill");
    EXPECT_EQ(next.log.back(), "end");
    EXPECT_EQ(session_->progress_displays_open, 0);
    EXPECT_EQ(shown(), redOver(std::vector<std::uint8_t>(std::size_t(W) * H, 1)));
    session_->setProgressService(nullptr);
}

TEST_F(BucketOpTest, AClickAndADoubleClickFillTwiceAndEquivalenceIgnoresSeeds) {
    usePicture(6, 1, greyRow({10, 10, 10, 200, 200, 200}));
    DOWN_EVENT down;
    down.position = FLOAT_POINT(0.0f, 0.0f);
    Boolean done = FALSE;
    op_->handleEvent(down, nullptr, &done);
    UP_EVENT up;
    op_->handleEvent(up, &done);
    EXPECT_TRUE(done);
    const auto first = regionBits();
    MULTI_CLICK_EVENT twice;
    twice.position = FLOAT_POINT(5.0f, 0.0f);
    op_->handleEvent(twice, &done);
    EXPECT_TRUE(done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(first, (std::vector<std::uint8_t>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(regionBits(), (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(shown(), redOver({1, 1, 1, 1, 1, 1})) << "both fills painted";

    BUCKET_OP other;
    other.setSeedPoint(LONG_POINT(4, 0));
    RGB_COLOR blue;
    blue.setRGB(0.0f, 0.0f, 1.0f);
    other.setColor(&blue);
    EXPECT_TRUE(op_->isEquivalent(&other));
    other.setTolerances(0.09f, 0.09f, 0.09f, 0.1f);
    EXPECT_FALSE(op_->isEquivalent(&other)) << "the fourth tolerance counts";
    other.setTolerances(0.09f, 0.09f, 0.09f, 0.09f);
    other.setColorModel(902);
    EXPECT_FALSE(op_->isEquivalent(&other));
}

}  // namespace
