// A keyframe picture written as an animated GIF: the frames the picture
// renders between its keyframes and the last keyframe, each at the request's
// delay and the last of the range at the loop pause, read back by giflib
// frame by frame against the inverted-lens references.
#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/model/picture/stored_invert_op.h"
#include "support/undo_walk.h"

namespace {

using u8 = std::uint8_t;

const BBOX LENS_BOX(4, 6, 20, 18);

struct Keyframe {
    std::string name;
    LONG_POINT offset;  // of the lens from where it was made
    std::int32_t count;
};

class GifKeyframeTest : public StoredInvertPictureTest {
protected:
    void TearDown() override {
        GIF_RASTER_FILE::setAnimationRequest(nullptr);
        GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
        StoredInvertPictureTest::TearDown();
    }

    // Eight colours in cells of their own (their inverses too), one lens.
    std::unique_ptr<PICTURE> lensPicture() {
        for (std::int32_t i = 0; i < W * H; ++i) {
            const int c = (i * 5 + i / W) % 8;
            base_.insert(base_.end(), {255, u8(16 + 32 * (c & 1) * 3), u8(40 + 64 * (c >> 1 & 1)), u8(72 + 96 * (c >> 2))});
        }
        VL_PATH path((folder_ / "keys.vtl").c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        StorePtr source(FAST_RASTER::make("test"));
        source->createBlank(W, H, RGBA8, 16, 16, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(base_.data()), FALSE);
        picture->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        EXPECT_NO_FAILURE();
        addInvertingLens(*picture, LENS_BOX);
        picture->revertToCurrent(TRUE);
        EXPECT_NO_FAILURE();
        return picture;
    }

    void makeKeyframes(PICTURE& picture, const std::vector<Keyframe>& keys) {
        keys_ = keys;
        LONG_POINT at(0, 0);
        for (const Keyframe& key : keys) {
            const std::vector<LENS*> lenses = lensesOf(picture);
            ASSERT_EQ(lenses.size(), 1u);
            if (key.offset.x != at.x || key.offset.y != at.y) {
                lenses[0]->viewRegion()->moveBy(FLOAT_POINT(float(key.offset.x - at.x), float(key.offset.y - at.y)));
                lenses[0]->invalidateBoxes();
                picture.writeObject(lenses[0]->viewRegion());
                picture.writeObject(lenses[0]->viewRegion()->viewShape());
                at = key.offset;
                picture.revertToCurrent(TRUE);
            }
            picture.snapshot(key.name.c_str());
            picture.setCkptValue(key.name.c_str(), key.count);
            picture.revertToCurrent(TRUE);
            ASSERT_NO_FAILURE();
        }
    }

    // The base inverted over the lens at t between keyframes a and b.
    std::vector<u8> expected(std::size_t a, std::size_t b, float t) const {
        std::vector<u8> out = base_;
        const LONG_POINT& p = keys_[a].offset;
        const LONG_POINT& q = keys_[b].offset;
        const auto dx = std::int32_t(std::lround(float(p.x) + t * float(q.x - p.x)));
        const auto dy = std::int32_t(std::lround(float(p.y) + t * float(q.y - p.y)));
        for (std::int32_t y = std::max(LENS_BOX.top + dy, 0); y <= std::min(LENS_BOX.bottom + dy, H - 1); ++y)
            for (std::int32_t x = std::max(LENS_BOX.left + dx, 0); x <= std::min(LENS_BOX.right + dx, W - 1); ++x)
                for (std::size_t c = 1; c < 4; ++c) {
                    u8& byte = out[(std::size_t(y) * W + std::size_t(x)) * 4 + c];
                    byte = u8(255 - byte);
                }
        return out;
    }

    std::vector<u8> base_;
    std::vector<Keyframe> keys_;
};

struct Played {
    std::vector<std::vector<u8>> screens;  // each frame drawn over the ones before
    std::vector<int> delays;
};

Played play(const std::string& path) {
    Played out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return out;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return out;
    }
    std::vector<u8> screen(std::size_t(gif->SWidth) * gif->SHeight * 4, 0);
    for (int n = 0; n < gif->ImageCount; ++n) {
        const SavedImage& image = gif->SavedImages[n];
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, n, &control);
        out.delays.push_back(control.DelayTime);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < image.ImageDesc.Height; ++y)
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                const GifColorType& e = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
                u8* p = &screen[((std::size_t(image.ImageDesc.Top) + y) * gif->SWidth + image.ImageDesc.Left + x) * 4];
                p[0] = 255, p[1] = e.Red, p[2] = e.Green, p[3] = e.Blue;
            }
        out.screens.push_back(screen);
    }
    DGifCloseFile(gif, &error);
    return out;
}

// Keyframes A (2 in between), B (1 in between) and C: frames at A + 0, 1/3
// and 2/3 of A to B, B + 0 and 1/2 of B to C, then C; a range of frames
// writes only those, the last of it at the loop pause.
TEST_F(GifKeyframeTest, AKeyframePictureWritesItsRenderedFrames) {
    auto picture = lensPicture();
    makeKeyframes(*picture, {{"A", LONG_POINT(0, 0), 2}, {"B", LONG_POINT(12, 6), 1}, {"C", LONG_POINT(24, 16), 0}});
    const struct {
        std::int32_t first, last;
        std::vector<std::pair<std::size_t, float>> frames;  // segment start and t of each frame written
    } cases[] = {
        {0, 0, {{0, 0.0f}, {0, 1.0f / 3}, {0, 2.0f / 3}, {1, 0.0f}, {1, 0.5f}, {2, 0.0f}}},
        {2, 4, {{0, 2.0f / 3}, {1, 0.0f}, {1, 0.5f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        GIF_ANIMATION_REQUEST request;
        request.frames_per_second = 4;
        request.loop_pause = 2;
        request.first_frame = c.first;
        request.last_frame = c.last;
        GIF_RASTER_FILE::setAnimationRequest(&request);
        EXPORT_OPTIONS settings;
        settings.interactive = 1;
        settings.keyframe_picture = picture.get();
        settings.keyframe_names = {"A", "B", "C"};
        settings.in_between_counts = {2, 1};
        settings.segment_count = 2;
        const std::string p = folder_ / "keys.gif";
        {
            VL_PATH path(p.c_str());
            GIF_RASTER_FILE gif(&path);
            gif.create(picture->activePixStore(), &settings);
            ASSERT_NO_FAILURE();
        }
        picture->shiftToLatestSnapshot(FALSE);
        picture->revertToCurrent(TRUE);
        ASSERT_NO_FAILURE();
        const Played played = play(p);
        ASSERT_EQ(played.screens.size(), c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            const auto [segment, t] = c.frames[i];
            EXPECT_TRUE(played.screens[i] == expected(segment, std::min(segment + 1, keys_.size() - 1), t));
            EXPECT_EQ(played.delays[i], i + 1 == c.frames.size() ? 200 : 25);
        }
    }
    picture->close(FALSE);
}

}  // namespace
