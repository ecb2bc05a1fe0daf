// The four warps through a picture: each over a 640 x 480 photograph-like
// picture through a rectangle shape equals its mapping typed again here with
// nearest sampling from the picture as it was (exact), and gives the same
// bytes at 1, 2 and 8 threads over tiles of 64, 96, 128 and 256 pixels as
// one thread over one tile, through the shape and under a feathered region
// alike. Over a cut-out picture (clear, opaque and partly
// transparent pixels) the moved pixels are laid over the picture through a
// shape alone, and blended by the coverage under a feathered region, as
// every effect of the vector road composites its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/warp/cylinder_effect.h"
#include "engine/effects/warp/magnify_effect.h"
#include "engine/effects/warp/sphere_effect.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "support/effect_roads.h"
#include "support/smooth_picture.h"

namespace {

using WpBytes = std::vector<std::uint8_t>;
constexpr std::int32_t WP_W = 640, WP_H = 480;

// The source of destination (x, y) inside the shape's box, or (x, y).
using WpMapping = std::function<void(std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy)>;

double halfTurns(float u) { return 2.0 * std::atan2(static_cast<double>(u), std::sqrt(1.0 - static_cast<double>(u) * u)) * 0.3183098861837907; }

WpMapping sphereMapping(const BBOX& b) {
    const std::int32_t cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    const float r = static_cast<float>(std::min((b.right - b.left + 1) / 2, (b.bottom - b.top + 1) / 2));
    return [=](std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy) {
        const double dx = x - cx, dy = y - cy;
        const float u = static_cast<float>(std::sqrt(dx * dx + dy * dy) / r);
        if (u > 1.0f || u == 0.0f) return;
        const double k = halfTurns(u);
        *sx = static_cast<std::int32_t>(dx * k / u + cx);
        *sy = static_cast<std::int32_t>(dy * k / u + cy);
    };
}

WpMapping cylinderMapping(const BBOX& b) {
    const float cx = static_cast<float>((b.left + b.right + 1.0) * 0.5);
    const double h = (b.right - b.left + 1) * 0.5;
    return [=](std::int32_t x, std::int32_t, std::int32_t* sx, std::int32_t*) {
        const float u = static_cast<float>((x - static_cast<double>(cx)) / h);
        if (std::fabs(u) >= 1.0f || u == 0.0f) return;
        *sx = static_cast<std::int32_t>(cx + h * halfTurns(u));
    };
}

WpMapping scaleMapping(const BBOX& b, std::int32_t factor, bool magnify) {
    const std::int32_t cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    return [=](std::int32_t x, std::int32_t y, std::int32_t* sx, std::int32_t* sy) {
        *sx = magnify ? cx + (x - cx) / factor : cx + (x - cx) * factor;
        *sy = magnify ? cy + (y - cy) / factor : cy + (y - cy) * factor;
    };
}

struct WpCase {
    const char* name;
    std::function<FACTOR_EFFECT*()> make;
    std::function<WpMapping(const BBOX&)> mapping;
};

const WpCase WP_CASES[] = {
    {"sphere", [] { return new SPHERE_EFFECT; }, sphereMapping},
    {"cylinder", [] { return new CYLINDER_EFFECT; }, cylinderMapping},
    {"magnify_2",
     [] {
         auto* e = new MAGNIFY_EFFECT;
         e->setFactor(2);
         return e;
     },
     [](const BBOX& b) { return scaleMapping(b, 2, true); }},
    {"reduce_3",
     [] {
         auto* e = new REDUCE_EFFECT;
         e->setFactor(3);
         return e;
     },
     [](const BBOX& b) { return scaleMapping(b, 3, false); }},
};

// The shape: a rectangle whose pixels x in [LEFT, RIGHT), y in [TOP,
// BOTTOM) the fill covers.
constexpr std::int32_t WP_LEFT = 150, WP_TOP = 40, WP_RIGHT = 611, WP_BOTTOM = 397;

class WarpPictureTest : public effect_roads::EffectRoadsTest {
protected:
    void applyThroughShape(EFFECT* effect) {
        std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(WP_LEFT, WP_TOP), LONG_POINT(WP_RIGHT, WP_BOTTOM)));
        shape->viewBBox(shape_box_);
        FILL_INTERP fill;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, shape.get(), FALSE, 0, effect, 1.0f, 0, 0, nullptr);
    }
    BBOX shape_box_;
};

TEST_F(WarpPictureTest, EachWarpEqualsItsMappingTypedAgain) {
    const WpBytes before = opaqueSmoothPicture(WP_W, WP_H, 23);
    for (const WpCase& c : WP_CASES) {
        SCOPED_TRACE(c.name);
        makePicture(before, WP_W, WP_H, RGBA8, 128, 128);
        std::unique_ptr<FACTOR_EFFECT> effect(c.make());
        applyThroughShape(effect.get());
        ASSERT_NO_FAILURE();
        const WpMapping map = c.mapping(shape_box_);
        WpBytes want = before;
        std::size_t moved = 0;
        for (std::int32_t y = WP_TOP; y < WP_BOTTOM; ++y)
            for (std::int32_t x = WP_LEFT; x < WP_RIGHT; ++x) {
                std::int32_t sx = x, sy = y;
                map(x, y, &sx, &sy);
                if (sx < 0 || sy < 0 || sx >= WP_W || sy >= WP_H) continue;
                moved += sx != x || sy != y;
                std::memcpy(&want[(static_cast<std::size_t>(y) * WP_W + x) * 4],
                            &before[(static_cast<std::size_t>(sy) * WP_W + sx) * 4], 4);
            }
        EXPECT_GT(moved, 10000u);
        EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, std::string("warp_") + c.name));
    }
}

// The picture's premultiplied "over" at full opacity, typed again: the
// moved pixel s laid over the pixel d the tile held, s + d (255 - sa) / 255
// rounded, held to 255; a moved pixel of alpha 0 or 1 leaves d.
void wpOver(const std::uint8_t* s, const std::uint8_t* d, std::uint8_t* out) {
    if (s[0] <= 1) {
        std::memcpy(out, d, 4);
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t v = (255u * 255u * s[k] + d[k] * (65025u - 255u * s[0]) + 32512u) / 65025u;
        out[k] = static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
    }
}

// The warp's pixels over the box (the mapping typed again, nearest, from
// the picture as it was; a source outside the picture the pixel itself).
WpBytes wpMoved(const WpBytes& before, std::int32_t w, std::int32_t h, const BBOX& box, const WpMapping& map,
                std::size_t* moved) {
    WpBytes out = before;
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) {
            std::int32_t sx = x, sy = y;
            map(x, y, &sx, &sy);
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
            *moved += sx != x || sy != y;
            std::memcpy(&out[(static_cast<std::size_t>(y) * w + x) * 4], &before[(static_cast<std::size_t>(sy) * w + sx) * 4], 4);
        }
    return out;
}

TEST_F(WarpPictureTest, CutOutPixelsAreLaidOverThroughAShapeAndBlendedUnderARegion) {
    constexpr std::int32_t W = 320, H = 240;
    const WpBytes before = smoothPicture(W, H, RGBA8, 41);
    std::size_t partial = 0;
    for (std::size_t p = 0; p < before.size(); p += 4) partial += before[p] != 0 && before[p] != 255;
    ASSERT_GT(partial, 5000u) << "the fixture has a feathered alpha";
    std::unique_ptr<RECTANGLE> rect(RECTANGLE::create(LONG_POINT(effect_roads::SHAPE_LEFT, effect_roads::SHAPE_TOP),
                                                      LONG_POINT(effect_roads::SHAPE_RIGHT, effect_roads::SHAPE_BOTTOM)));
    BBOX box;
    rect->viewBBox(box);
    // The pixels the fill covers: x in [SHAPE_LEFT, SHAPE_RIGHT), y likewise.
    const BBOX filled(effect_roads::SHAPE_TOP, effect_roads::SHAPE_LEFT, effect_roads::SHAPE_RIGHT - 1,
                      effect_roads::SHAPE_BOTTOM - 1);
    for (const WpCase& c : WP_CASES) {
        SCOPED_TRACE(c.name);
        std::size_t moved = 0;
        const WpBytes warped = wpMoved(before, W, H, filled, c.mapping(box), &moved);
        EXPECT_GT(moved, 5000u);

        // Through the shape alone: laid over.
        makePicture(before, W, H, RGBA8, 64, 64);
        std::unique_ptr<FACTOR_EFFECT> effect(c.make());
        FILL_INTERP fill;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, rect.get(), FALSE, 0, effect.get(), 1.0f, 0, 0, nullptr);
        ASSERT_NO_FAILURE();
        WpBytes want = before;
        for (std::int32_t y = filled.top; y <= filled.bottom; ++y)
            for (std::int32_t x = filled.left; x <= filled.right; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * W + x) * 4;
                wpOver(&warped[at], &before[at], &want[at]);
            }
        EXPECT_TRUE(imagesMatch(view(pixels()), view(want), 0, std::string("warp_over_") + c.name));

        // Under the feathered region: blended by its coverage.
        makePicture(before, W, H, RGBA8, 64, 64);
        std::unique_ptr<FACTOR_EFFECT> lensed(c.make());
        const WpBytes coverage = applyThroughFeatheredRegion(lensed.get());
        ASSERT_NO_FAILURE();
        expectComposite(pixels(), before, warped, coverage, std::string("warp_region_") + c.name);
    }
}

TEST_F(WarpPictureTest, ThreadsAndTilesGiveTheSameBytes) {
    const WpBytes before = opaqueSmoothPicture(WP_W, WP_H, 29);
    for (const WpCase& c : WP_CASES) {
        std::unique_ptr<FACTOR_EFFECT> effect(c.make());
        expectEveryTilingAlike(before, WP_W, WP_H, RGBA8, std::string("warp_tiles_") + c.name,
                               [&] { applyThroughShape(effect.get()); });
        expectEveryTilingAlike(before, WP_W, WP_H, RGBA8, std::string("warp_lens_tiles_") + c.name,
                               [&] { applyThroughFeatheredRegion(effect.get()); });
    }
}

}  // namespace
