// The in-between images of a picture's keyframes: a picture on file with
// inverting lenses that move from keyframe to keyframe (snapshots with their
// inter-frame counts and sound indexes), rendered into a sink that keeps
// every frame's pixels and frame value. Every frame is compared with the
// base pixels inverted over the lenses' boxes at that frame's t (a replay
// from scratch in plain code), for several tile sizes; step mode, the Flash
// frames, the script background and the movie position.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/storage/sm_file.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session_messages.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/fast_raster.h"
#include "stored_invert_op.h"
#include "support/bred_drive.h"
#include "support/fake_foreign_file.h"
#include "support/undo_walk.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// One keyframe: the offset of every lens from where it was made, the
// inter-frame count and the sound index kept with the checkpoint.
struct KEYFRAME {
    std::string name;
    std::vector<LONG_POINT> offsets;
    std::int32_t count;
    std::int32_t sound;
};

// Keeps every frame handed on: its pixels (A, R, G, B, rows from the top)
// and its frame value.
class FrameSink : public CountedRenderCallback {
public:
    std::int32_t GetBitsPerPixel(std::int32_t* bits) override {
        *bits = 32;
        return 0;
    }
    std::int32_t Progress(float, float) override { return 0; }
    std::int32_t Frame(const std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                       std::int32_t bytes_per_pixel, std::int32_t frame_value) override {
        Pixels argb(std::size_t(width) * std::size_t(height) * 4);
        const std::size_t row = (std::size_t(width) * std::size_t(bytes_per_pixel) + 3) & ~std::size_t{3};
        // Device-independent rows: blue, green, red, alpha.
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = buffer + std::size_t(y) * row + std::size_t(x) * 4;
                std::uint8_t* q = &argb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
                q[0] = p[3], q[1] = p[2], q[2] = p[1], q[3] = p[0];
            }
        frames.push_back(std::move(argb));
        values.push_back(frame_value);
        return 0;
    }
    std::vector<Pixels> frames;
    std::vector<std::int32_t> values;
};

// Records the writer's calls and, at each frame, the first lens's box.
class ScriptMovie : public FLASH_MOVIE {
public:
    explicit ScriptMovie(PICTURE* picture) : picture_(picture) {}
    FLASH_SHAPE* shapeForId(std::int32_t id) override {
        auto& shape = shapes[id];
        if (!shape) shape = std::make_unique<Shape>();
        return shape.get();
    }
    void beginKeyFrame() override { log.push_back("script"); }
    void beginFrame() override {
        const std::vector<LENS*> lenses = lensesOf(*picture_);
        lefts.push_back(lenses.empty() ? -1 : lenses.front()->viewRegionBox().left);
    }
    void showFrame() override { log.push_back("show"); }
    void setBackgroundColor(COLOR*) override { log.push_back("colour"); }
    void setBackgroundPicture(PIX_STORE* store) override { log.push_back(store ? "bitmap" : "bitmap null"); }
    std::vector<std::string> log;
    std::vector<std::int32_t> lefts;

private:
    struct Shape : FLASH_SHAPE {
        void setColor(float, float, float) override {}
    };
    PICTURE* picture_;
    std::map<std::int32_t, std::unique_ptr<Shape>> shapes;
};

class PictureAnimRenderTest : public StoredInvertPictureTest {
protected:
    void TearDown() override {
        session_->setRenderCallback(nullptr);
        StoredInvertPictureTest::TearDown();
    }

    // A w x h picture of random opaque pixels whose stores have the tile
    // size, with one inverting lens per box.
    std::unique_ptr<PICTURE> lensPicture(const std::string& name, std::int32_t w, std::int32_t h, std::uint32_t tile,
                                         const std::vector<BBOX>& boxes) {
        w_ = w, h_ = h, boxes_ = boxes;
        base_ = opaquePixels(std::size_t(w) * std::size_t(h), 7);
        VL_PATH path((folder_ / name).c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        StorePtr source(FAST_RASTER::make("test"));
        source->createBlank(std::uint32_t(w), std::uint32_t(h), RGBA8, tile, tile, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(base_.data()), FALSE);
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        EXPECT_NO_FAILURE();
        for (const BBOX& box : boxes) addInvertingLens(*picture, box);
        save(*picture);
        return picture;
    }

    static void save(PICTURE& picture) {
        picture.revertToCurrent(TRUE);
        EXPECT_NO_FAILURE();
    }

    // Each keyframe: the lenses moved to its offsets, saved, the snapshot
    // taken and its count and sound index set as the keyframe list keeps
    // them, saved again.
    void makeKeyframes(PICTURE& picture, const std::vector<KEYFRAME>& keys) {
        keys_ = keys;
        std::vector<LONG_POINT> at(boxes_.size());
        for (const KEYFRAME& key : keys) {
            const std::vector<LENS*> lenses = lensesOf(picture);
            ASSERT_EQ(lenses.size(), boxes_.size());
            bool moved = false;
            for (std::size_t i = 0; i < lenses.size(); ++i) {
                const LONG_POINT d(key.offsets[i].x - at[i].x, key.offsets[i].y - at[i].y);
                if (d.x == 0 && d.y == 0) continue;
                lenses[i]->viewRegion()->moveBy(FLOAT_POINT(float(d.x), float(d.y)));
                lenses[i]->invalidateBoxes();
                picture.writeObject(lenses[i]->viewRegion());
                picture.writeObject(lenses[i]->viewRegion()->viewShape());
                at[i] = key.offsets[i];
                moved = true;
            }
            ASSERT_NO_FAILURE();
            if (moved) save(picture);
            picture.snapshot(key.name.c_str());
            picture.setCkptValue(key.name.c_str(), key.count);
            picture.setSoundIndex(key.name.c_str(), key.sound);
            ASSERT_NO_FAILURE();
            save(picture);
        }
    }

    // The base pixels inverted over every lens's box at t between keyframes
    // a and b (offsets interpolated and rounded as the shapes' centres are).
    Pixels expected(std::size_t a, std::size_t b, float t) const {
        Pixels out = base_;
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            const LONG_POINT& p = keys_[a].offsets[i];
            const LONG_POINT& q = keys_[b].offsets[i];
            const auto dx = std::int32_t(std::lround(float(p.x) + t * float(q.x - p.x)));
            const auto dy = std::int32_t(std::lround(float(p.y) + t * float(q.y - p.y)));
            const BBOX box(boxes_[i].top + dy, boxes_[i].left + dx, boxes_[i].right + dx, boxes_[i].bottom + dy);
            for (std::int32_t y = std::max(box.top, 0); y <= std::min(box.bottom, h_ - 1); ++y)
                for (std::int32_t x = std::max(box.left, 0); x <= std::min(box.right, w_ - 1); ++x)
                    for (std::size_t c = 1; c < 4; ++c) {
                        std::uint8_t& byte = out[(std::size_t(y) * std::size_t(w_) + std::size_t(x)) * 4 + c];
                        byte = std::uint8_t(255 - byte);
                    }
        }
        return out;
    }

    bool sameImage(const Pixels& got, const Pixels& want, const std::string& name) const {
        return got.size() == want.size() && imagesMatch(GOLDEN_VIEW::of(got.data(), w_, h_, 4, 0, true),
                                                        GOLDEN_VIEW::of(want.data(), w_, h_, 4, 0, true), 0, name);
    }

    static std::uint64_t checksum(const Pixels& pixels) {
        std::uint64_t sum = 1469598103934665603ull;
        for (std::uint8_t byte : pixels) sum = (sum ^ byte) * 1099511628211ull;
        return sum;
    }

    std::int32_t w_ = 0, h_ = 0;
    Pixels base_;
    std::vector<BBOX> boxes_;
    std::vector<KEYFRAME> keys_;
    FrameSink sink_;
};

const std::vector<BBOX> TWO_LENSES = {BBOX(4, 6, 30, 25), BBOX(20, 10, 50, 40)};

// One pair in a whole run: count + 1 images at t = c / (count + 1), the
// first with the earlier keyframe's sound index, the others -1; a count of
// 0 gives the earlier keyframe alone.
TEST_F(PictureAnimRenderTest, AWholePairHandsOnItsCountPlusOneImages) {
    for (const std::int32_t count : {0, 3}) {
        SCOPED_TRACE("count " + std::to_string(count));
        auto picture = lensPicture("pair" + std::to_string(count) + ".vtl", W, H, 64, TWO_LENSES);
        makeKeyframes(*picture, {{"A", {{0, 0}, {0, 0}}, count, 5}, {"B", {{8, 4}, {-12, 8}}, 0, 6}});
        session_->setRenderCallback(&sink_);
        picture->generateIntermediaImages("A", "B", count, "A", FALSE, FALSE, nullptr, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(sink_.frames.size(), std::size_t(count + 1));
        for (std::int32_t c = 0; c <= count; ++c) {
            const float t = float(c) / float(count + 1);
            EXPECT_EQ(sink_.values[std::size_t(c)], c == 0 ? 5 : -1);
            EXPECT_TRUE(sameImage(sink_.frames[std::size_t(c)], expected(0, 1, t), "pair_t" + std::to_string(c)));
        }
        EXPECT_EQ(PICTURE::viewIntermediaStep(), 0);
        sink_ = FrameSink();
        picture->close(FALSE);
    }
}

// Whole renders: every keyframe but the last gives its count plus one
// images, the last one image of value 0; a stored count of -1 gives none
// for its pair; the picture is back on its newest version with its pixels.
TEST_F(PictureAnimRenderTest, AWholeRenderPlaysEveryPairAndTheLastKeyframe) {
    struct CASE {
        const char* name;
        std::vector<std::int32_t> counts;
        // (earlier keyframe, step) of every image but the last.
        std::vector<std::pair<std::size_t, std::int32_t>> images;
        std::vector<std::int32_t> values;
    };
    const std::vector<CASE> cases = {
        {"counts 3 and 1", {3, 1, 2}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}}, {10, -1, -1, -1, 11, -1, 0}},
        {"a count of -1 skips its pair", {-1, 1, 0}, {{1, 0}, {1, 1}}, {11, -1, 0}},
        {"counts 0", {0, 0, 0}, {{0, 0}, {1, 0}}, {10, 11, 0}},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = lensPicture("render" + std::to_string(n++) + ".vtl", W, H, 64, TWO_LENSES);
        makeKeyframes(*picture, {{"A", {{0, 0}, {0, 0}}, c.counts[0], 10},
                                 {"B", {{8, 4}, {-12, 8}}, c.counts[1], 11},
                                 {"C", {{16, 4}, {-12, 0}}, c.counts[2], 12}});
        const Pixels newest = pixels(*picture);
        EXPECT_EQ(session_->renderPictureAnimation(picture.get(), &sink_, FALSE), 0);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(session_->viewRenderCallback(), nullptr);
        EXPECT_EQ(sink_.values, c.values);
        ASSERT_EQ(sink_.frames.size(), c.images.size() + 1);
        for (std::size_t k = 0; k < c.images.size(); ++k) {
            const auto [key, step] = c.images[k];
            const float t = float(step) / float(c.counts[key] + 1);
            EXPECT_TRUE(sameImage(sink_.frames[k], expected(key, key + 1, t), "render_" + std::to_string(k)));
        }
        EXPECT_TRUE(sameImage(sink_.frames.back(), expected(2, 2, 0.0f), "render_last"));
        EXPECT_TRUE(picture->isAtLatestCkpt());
        EXPECT_TRUE(sameImage(pixels(*picture), newest, "render_after"));
        sink_ = FrameSink();
        picture->close(FALSE);
    }
}

// The frames of a whole render are the same whatever the stores' tile size,
// and each equals the replay of its state from scratch.
TEST_F(PictureAnimRenderTest, EveryTileSizeRendersTheSameFrames) {
    const std::vector<BBOX> lenses = {BBOX(10, 20, 140, 120), BBOX(100, 60, 280, 180), BBOX(5, 200, 290, 90)};
    std::vector<std::uint64_t> first;
    for (const std::uint32_t tile : {64u, 128u, 256u}) {
        SCOPED_TRACE("tile " + std::to_string(tile));
        auto picture = lensPicture("tiles" + std::to_string(tile) + ".vtl", 300, 200, tile, lenses);
        makeKeyframes(*picture, {{"A", {{0, 0}, {0, 0}, {0, 0}}, 3, 1},
                                 {"B", {{40, 20}, {-60, 8}, {-4, 100}}, 1, 2},
                                 {"C", {{80, 20}, {-60, 0}, {-80, 100}}, 0, 3}});
        session_->setRenderCallback(&sink_);
        EXPECT_EQ(picture->renderAnimation(FALSE), 0);
        ASSERT_EQ(sink_.frames.size(), 7u);
        const std::vector<std::pair<std::size_t, float>> states = {{0, 0.0f},  {0, 0.25f}, {0, 0.5f}, {0, 0.75f},
                                                                    {1, 0.0f}, {1, 0.5f},  {2, 0.0f}};
        std::vector<std::uint64_t> sums;
        for (std::size_t k = 0; k < states.size(); ++k) {
            const std::size_t key = states[k].first;
            EXPECT_TRUE(sameImage(sink_.frames[k], expected(key, std::min<std::size_t>(key + 1, 2), states[k].second),
                                  "tiles_" + std::to_string(tile) + "_" + std::to_string(k)));
            sums.push_back(checksum(sink_.frames[k]));
        }
        if (first.empty()) first = sums;
        EXPECT_EQ(sums, first);
        sink_ = FrameSink();
        picture->close(FALSE);
    }
}

// Nothing is rendered by a picture standing on an older snapshot, nor by
// one whose only record is "Current".
// Changes not yet committed would be written into the keyframes and rolled
// back with the render: the render and a step-wise pair refuse them (-5513,
// shown and cleared by the render), and the edit stays.
TEST_F(PictureAnimRenderTest, ChangesNotCommittedAreRefusedAndKept) {
    auto picture = lensPicture("unsaved.vtl", W, H, 64, TWO_LENSES);
    makeKeyframes(*picture, {{"A", {{0, 0}, {0, 0}}, 1, 1}, {"B", {{8, 4}, {-12, 8}}, 1, 2}});
    addInvertingLens(*picture, BBOX(30, 30, 60, 45));
    std::vector<std::string> shown;
    session_->setMessageDisplay([&shown](const std::string& text) { shown.push_back(text); });
    session_->setRenderCallback(&sink_);
    EXPECT_EQ(picture->renderAnimation(FALSE), PICTURE_SNAPSHOT_MODIFIED);
    EXPECT_NO_FAILURE();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(MSG_PICTURE_SNAPSHOT_MODIFIED), std::string::npos);
    char flag = 0;
    PIX_STORE* image = nullptr;
    picture->generateIntermediaImages("A", "B", 1, "A", FALSE, FALSE, &image, &flag);
    EXPECT_EQ(statusCode(), PICTURE_SNAPSHOT_MODIFIED);
    clearError();
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(PICTURE::viewIntermediaStep(), 0);
    picture->generateIntermediaImages("A", "B", 1, "A", FALSE, FALSE, nullptr, nullptr);
    EXPECT_EQ(statusCode(), PICTURE_SNAPSHOT_MODIFIED);
    clearError();
    EXPECT_TRUE(sink_.frames.empty());
    EXPECT_TRUE(picture->isAtLatestCkpt());
    EXPECT_EQ(lensesOf(*picture).size(), 3u);
    picture->close(FALSE);
}

TEST_F(PictureAnimRenderTest, NothingIsRenderedAwayFromTheNewestVersionOrWithoutKeyframes) {
    auto picture = lensPicture("none.vtl", W, H, 64, TWO_LENSES);
    session_->setRenderCallback(&sink_);
    EXPECT_EQ(picture->renderAnimation(FALSE), 0);
    EXPECT_TRUE(sink_.frames.empty());
    makeKeyframes(*picture, {{"A", {{0, 0}, {0, 0}}, 1, 1}, {"B", {{8, 4}, {-12, 8}}, 1, 2}});
    picture->shiftToSnapshot("A", FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture->renderAnimation(FALSE), 0);
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(sink_.frames.empty());
    picture->close(FALSE);
}

// Step mode: with the flag clear the earlier keyframe comes first, then the
// in-betweens, then the call that ends the pair (flag set, no image) leaves
// the picture on the later keyframe; a flag set on entry skips a step, and
// at the end hands out the later keyframe's image.
TEST_F(PictureAnimRenderTest, StepModeHandsOutOneImagePerCall) {
    auto picture = lensPicture("steps.vtl", W, H, 64, TWO_LENSES);
    makeKeyframes(*picture, {{"A", {{0, 0}, {0, 0}}, 2, 1}, {"B", {{9, 6}, {-12, 9}}, 0, 2}});
    char flag = 0;
    PIX_STORE* image = nullptr;
    for (std::int32_t c = 0; c < 3; ++c) {
        picture->generateIntermediaImages("A", "B", 2, "A", FALSE, FALSE, &image, &flag);
        ASSERT_NO_FAILURE();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(flag, 0);
        EXPECT_TRUE(sameImage(pixelsOf(image, RGBA8, whole()), expected(0, 1, float(c) / 3.0f),
                              "step_" + std::to_string(c)));
    }
    picture->generateIntermediaImages("A", "B", 2, "A", FALSE, FALSE, &image, &flag);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(PICTURE::viewIntermediaStep(), 0);
    PIX_STORE* supply = nullptr;
    picture->viewSupplyPixStore(&supply);
    ASSERT_NE(supply, nullptr);
    EXPECT_TRUE(sameImage(pixelsOf(supply, RGBA8, whole()), expected(1, 1, 0.0f), "step_later"));

    // The flag set: the first call skips step 0, the next hands out t = 1/3.
    picture->generateIntermediaImages("A", "B", 2, "A", FALSE, FALSE, &image, &flag);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(flag, 0);
    picture->generateIntermediaImages("A", "B", 2, "A", FALSE, FALSE, &image, &flag);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(sameImage(pixelsOf(image, RGBA8, whole()), expected(0, 1, 1.0f / 3.0f), "skip_1"));
    picture->generateIntermediaImages("A", "B", 2, "A", FALSE, FALSE, &image, &flag);
    ASSERT_NE(image, nullptr);
    flag = 1;  // the caller wants the later keyframe at the end
    picture->generateIntermediaImages("A", "B", 2, "A", FALSE, FALSE, &image, &flag);
    ASSERT_NO_FAILURE();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(sameImage(pixelsOf(image, RGBA8, whole()), expected(1, 1, 0.0f), "step_later_image"));
    picture->shiftToLatestSnapshot(FALSE);
    picture->close(FALSE);
}

// A Flash pair with n = 2: three frames at t = 0, 1/3, 2/3, or four with
// the closing frame at t = 1.0; the file stays on the earlier version.
TEST_F(PictureAnimRenderTest, AFlashPairWritesItsFrames) {
    for (const Boolean include_last : {FALSE, TRUE}) {
        SCOPED_TRACE(include_last ? "with the last frame" : "without the last frame");
        auto picture = lensPicture(include_last ? "flash1.vtl" : "flash0.vtl", W, H, 64, TWO_LENSES);
        makeKeyframes(*picture, {{"A", {{0, 0}, {0, 0}}, 2, 1}, {"B", {{9, 0}, {0, 0}}, 0, 2}});
        ScriptMovie movie(picture.get());
        picture->generateIntermediaScripts(&movie, "A", "B", 2, 0, include_last);
        ASSERT_NO_FAILURE();
        std::vector<std::string> log = {"script", "show", "show", "show"};
        std::vector<std::int32_t> lefts = {6, 9, 12};
        if (include_last) log.push_back("show"), lefts.push_back(15);
        EXPECT_EQ(movie.log, log);
        EXPECT_EQ(movie.lefts, lefts);
        EXPECT_FALSE(picture->isAtLatestCkpt());
        picture->shiftToLatestSnapshot(FALSE);
        picture->close(FALSE);
    }
}

// The script background: a colour that is not black; a black one over an
// all-black store; a bitmap otherwise.
TEST_F(PictureAnimRenderTest, TheScriptBackgroundIsTheLayerColourOrTheStore) {
    struct CASE {
        const char* name;
        float red;
        bool black_pixels;
        const char* want;
    };
    const std::vector<CASE> cases = {{"a red layer", 1.0f, false, "colour"},
                                     {"a black layer over black pixels", 0.0f, true, "colour"},
                                     {"a black layer over other pixels", 0.0f, false, "bitmap"}};
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        VL_PATH path((folder_ / ("bg" + std::to_string(n++) + ".vtl")).c_str());
        PICTURE picture(&path, 0.0);
        Pixels bytes = c.black_pixels ? Pixels(std::size_t(W) * H * 4, 0) : opaquePixels(std::size_t(W) * H, 3);
        if (c.black_pixels)
            for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255;
        StorePtr source = storeOf(W, H, RGBA8, bytes);
        picture._create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        ASSERT_NO_FAILURE();
        OP_LAYER* layer = nullptr;
        picture.viewOpLayerAt(0, &layer);
        ASSERT_NE(layer, nullptr);
        COLOR* colour = nullptr;
        layer->viewColor(&colour);
        ASSERT_NE(colour, nullptr);
        colour->setRGB(c.red, 0.0f, 0.0f);
        ScriptMovie movie(&picture);
        picture.setScriptBackground(&movie);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(movie.log, std::vector<std::string>{c.want});
        picture.close(FALSE);
    }
}

// The movie a picture was made from: its timing read from the file, and a
// position passed on only when it changes.
TEST_F(PictureAnimRenderTest, TheMoviePositionIsPassedOnlyWhenItChanges) {
    class Movie : public FAKE_FOREIGN_FILE {
    public:
        Movie() : FAKE_FOREIGN_FILE(8, 8, RGBA8, 0, Pixels(8 * 8 * 4, 255)) { keep_attached = true; }
        void viewMovieTiming(double* d, double* r) override { *d = 4.5, *r = 12.0; }
    };
    VL_PATH path((folder_ / "movie.vtl").c_str());
    PICTURE picture(&path, 1.5);
    auto* movie = new Movie;
    picture.create(movie, FALSE, nullptr);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(picture.viewImportFile(), movie);
    EXPECT_EQ(picture.viewSourceDuration(), 4.5);
    EXPECT_EQ(picture.viewSourceFrameRate(), 12.0);
    movie->parameter = -1.0;
    picture.setSourcePosition(1.5);
    EXPECT_EQ(movie->parameter, -1.0);
    picture.setSourcePosition(2.0);
    EXPECT_EQ(movie->parameter, 2.0);
    EXPECT_EQ(picture.viewImportParameter(), 2.0);
    picture.close(FALSE);
}

// A fast render: without a zoomed window fast mode runs at factor 1 and
// hands on exactly the frames and values of a full render, for each tile
// size; with the window at level -1 every keyframe and in-between is
// rendered from stores reduced by 2 (frames of the picture's size), with the
// same values. Either way the picture ends on its newest version, out of
// fast mode as it began, with its pixels.
TEST_F(PictureAnimRenderTest, AFastRenderHandsOnTheFramesOfItsFactor) {
    const std::vector<KEYFRAME> keys = {{"A", {{0, 0}, {0, 0}}, 3, 10}, {"B", {{8, 4}, {-12, 8}}, 1, 11},
                                        {"C", {{16, 4}, {-12, 0}}, 0, 12}};
    int n = 0;
    for (const std::int32_t level : {0, -1}) {
        for (const std::uint32_t tile : {64u, 128u}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", tile " + std::to_string(tile));
            auto picture = lensPicture("fast" + std::to_string(n++) + ".vtl", W, H, tile, TWO_LENSES);
            makeKeyframes(*picture, keys);
            const Pixels newest = pixels(*picture);
            EXPECT_EQ(session_->renderPictureAnimation(picture.get(), &sink_, FALSE), 0);
            const FrameSink full = sink_;
            sink_ = FrameSink();
            BRED window(picture.get());
            Q418_CANVAS canvas(level);
            window.setCanvas(&canvas);
            session_->setCurrentBred(&window);
            EXPECT_EQ(session_->renderPictureAnimation(picture.get(), &sink_, TRUE), 0);
            session_->setCurrentBred(nullptr);
            ASSERT_NO_FAILURE();
            EXPECT_EQ(sink_.values, full.values);
            ASSERT_EQ(sink_.frames.size(), full.frames.size());
            for (std::size_t k = 0; k < full.frames.size(); ++k) {
                if (level == 0) {
                    EXPECT_TRUE(sameImage(sink_.frames[k], full.frames[k], "fast_" + std::to_string(k)));
                } else {
                    // The reduced stores keep the picture's geometry.
                    EXPECT_EQ(sink_.frames[k].size(), full.frames[k].size()) << "frame " << k;
                }
            }
            EXPECT_TRUE(picture->isAtLatestCkpt());
            EXPECT_FALSE(picture->isFastMode());
            EXPECT_TRUE(sameImage(pixels(*picture), newest, "fast_after"));
            sink_ = FrameSink();
            picture->close(FALSE);
        }
    }
}

}  // namespace
