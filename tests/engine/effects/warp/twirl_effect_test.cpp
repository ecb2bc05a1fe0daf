// The twirl over a store: angle 0 rewrites the box unchanged, pixels outside
// the ellipse and at its centre keep, odd and even sides against the rule
// typed again here per pixel (each pixel's own polar angle, no mirrors), an
// empty box does nothing; the preview geometry, the key frames and the
// operation's setters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using TwBytes = std::vector<std::uint8_t>;

class TwirlEffectTest : public SessionScratchTest {
protected:
    // The twirl by angle radians over the box of a w x h smooth picture.
    TwBytes twirl(std::int32_t w, std::int32_t h, float angle, const BBOX& box, const TwBytes& before) {
        StorePtr store = storeOf(w, h, RGBA8, before);
        store->commit();
        TWIRL_EFFECT effect;
        effect.setRadians(angle);
        store->effect(box, &effect, 255);
        EXPECT_NO_FAILURE();
        return pixelsOf(store.get(), RGBA8, BBOX(0, 0, w - 1, h - 1));
    }
};

// The rule typed again: the source of every pixel of the box from its own
// polar angle, sampled as the twirl samples.
TwBytes twirlReference(const TwBytes& in, std::int32_t w, std::int32_t h, const BBOX& v, double angle,
                       std::int32_t tile) {
    TwBytes out = in;
    const double vw = v.right - v.left + 1, vh = v.bottom - v.top + 1;
    const double cx = (vw - 1) * 0.5 + v.left, cy = (vh - 1) * 0.5 + v.top;
    const double a2 = vw * vw / 4.0, b2 = vh * vh / 4.0;
    const auto px = [&](std::int32_t x, std::int32_t y) { return &in[(static_cast<std::size_t>(y) * w + x) * 4]; };
    for (std::int32_t y = v.top; y <= v.bottom; ++y) {
        for (std::int32_t x = v.left; x <= v.right; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double r2 = dx * dx / a2 + dy * dy / b2, f = std::sqrt(r2);
            if (f >= 1.0 || f < 1.1920929e-7) continue;
            const double t = std::atan2(dy, dx) + angle * (1 - f) * (1 - f);
            const double c = std::cos(t), s = std::sin(t);
            if (c == 0.0) continue;
            // The point of normalised radius f at polar angle t.
            const double rho = f / std::sqrt(c * c / a2 + s * s / b2);
            double sx = std::clamp(cx + rho * c, 0.0, double(w - 1));
            double sy = std::clamp(cy + rho * s, 0.0, double(h - 1));
            const std::int32_t rx = static_cast<std::int32_t>(sx + 0.5), ry = static_cast<std::int32_t>(sy + 0.5);
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * w + x) * 4];
            if (std::fabs(sx - rx) <= 1.1920929e-7 && std::fabs(sy - ry) <= 1.1920929e-7) {
                std::memcpy(o, px(rx, ry), 4);
                continue;
            }
            const bool crosses = static_cast<std::int32_t>(sx + 1.5) % tile == 0 ||
                                 static_cast<std::int32_t>(sy + 1.5) % tile == 0;
            const bool right = rx + 1 <= w - 1, below = ry + 1 <= h - 1;
            if (!crosses && (!right || !below)) {
                std::memcpy(o, px(rx, ry), 4);
                continue;
            }
            int sum[4] = {}, n = 0;
            const auto add = [&](std::int32_t ax, std::int32_t ay) {
                for (int k = 0; k < 4; ++k) sum[k] += px(ax, ay)[k];
                ++n;
            };
            add(rx, ry);
            if (right) add(rx + 1, ry);
            if (right && below) add(rx + 1, ry + 1);
            if (below) add(rx, ry + 1);
            for (int k = 0; k < 4; ++k) o[k] = static_cast<std::uint8_t>(sum[k] / n);
        }
    }
    return out;
}

TEST_F(TwirlEffectTest, AngleZeroRewritesTheBoxUnchanged) {
    const TwBytes before = opaqueSmoothPicture(101, 67, 3);
    EXPECT_EQ(twirl(101, 67, 0.0f, BBOX(0, 0, 100, 66), before), before);
    EXPECT_EQ(twirl(101, 67, 0.0f, BBOX(5, 9, 60, 50), before), before);
}

TEST_F(TwirlEffectTest, OutsideTheEllipseAndTheCentreKeep) {
    const std::int32_t w = 90, h = 70;
    const TwBytes before = opaqueSmoothPicture(w, h, 5);
    const BBOX box(10, 20, 60, 50);  // odd sides: the centre (40, 30) is a pixel
    const TwBytes out = twirl(w, h, 2.0f, box, before);
    const double cx = 40.0, cy = 30.0, a = 20.5, b = 20.5;
    std::int32_t changed = 0;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const double dx = (x - cx) / a, dy = (y - cy) / b;
            const bool inside = dx * dx + dy * dy < 1.0 && !(x == cx && y == cy);
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            const bool same = std::memcmp(&out[i], &before[i], 4) == 0;
            if (!inside) {
                ASSERT_TRUE(same) << x << ", " << y;
            } else if (!same) {
                ++changed;
            }
        }
    }
    EXPECT_GT(changed, 500);
}

// Odd and even sides, boxes crossing tiles and the store's edge: the four
// mirrored blocks give what each pixel's own rule gives.
TEST_F(TwirlEffectTest, TheMirroredBlocksAgreeWithEachPixelsOwnRule) {
    const std::int32_t w = 70, h = 52;
    const TwBytes before = opaqueSmoothPicture(w, h, 11);
    const struct {
        BBOX box;
        float angle;
    } rows[] = {{BBOX(0, 0, 69, 51), 1.5f}, {BBOX(3, 4, 44, 40), -2.5f}, {BBOX(10, 7, 62, 43), 6.28f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.angle);
        const TwBytes out = twirl(w, h, row.angle, row.box, before);
        const TwBytes expected = twirlReference(before, w, h, row.box, row.angle, 16);
        // Mirrored polar angles round differently in the last float bit now
        // and then: a 2 x 2 mean taken for a whole pixel, one level or so.
        std::int32_t differ = 0, far = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const int d = std::abs(int(out[i]) - int(expected[i]));
            if (d) ++differ;
            if (d > 24) ++far;
        }
        EXPECT_LT(differ, static_cast<std::int32_t>(out.size() / 200));
        EXPECT_LT(far, 8);
    }
}

TEST_F(TwirlEffectTest, AnEmptyBoxDoesNothing) {
    const TwBytes before = opaqueSmoothPicture(40, 30, 2);
    EXPECT_EQ(twirl(40, 30, 3.0f, BBOX(100, 100, 140, 130), before), before);
    EXPECT_EQ(twirl(40, 30, 3.0f, BBOX(), before), before);
}

TEST_F(TwirlEffectTest, ThePreviewGeometryAndTheOperationsSetters) {
    TWIRL_OP op;
    ASSERT_NO_FAILURE();
    TWIRL_EFFECT* effect = op.viewTwirlEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(op.viewKind(), 42);
    float fx = 0, fy = 0, degrees = 0;
    op.viewParams(nullptr, &fx, &fy, &degrees);
    EXPECT_EQ(fx, 0.5f);
    EXPECT_EQ(fy, 0.5f);
    EXPECT_EQ(degrees, 0.0f);
    op.setCentre(1.2f, 0.5f);
    op.setCentre(0.3f, -0.1f);
    op.viewParams(nullptr, &fx, &fy, &degrees);
    EXPECT_EQ(fx, 0.5f) << "out of 0..1: nothing changes";
    EXPECT_EQ(fy, 0.5f);
    op.setCentre(0.25f, 1.0f);
    op.setAngle(90.0f);
    op.viewParams(nullptr, &fx, &fy, &degrees);
    EXPECT_EQ(fx, 0.25f);
    EXPECT_EQ(fy, 1.0f);
    EXPECT_FLOAT_EQ(effect->viewRadians(), std::numbers::pi_v<float> / 2.0f);
    EXPECT_NEAR(degrees, 90.0f, 1e-4);
    // The preview: -1 keeps a fraction.
    op.setPreviewBox(0, 0, 100, 100, -1.0f, 0.5f);
    effect->viewCentre(&fx, &fy);
    EXPECT_EQ(fx, 0.25f);
    EXPECT_EQ(fy, 0.5f);
    std::int32_t x = 0, y = 0;
    op.mapPreviewPoint(25, 50, &x, &y);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 50) << "the centre maps to itself";
    op.mapPreviewPoint(99, 99, &x, &y);
    EXPECT_EQ(x, 99) << "outside the quarter ellipse";
    op.mapPreviewPoint(40, 50, &x, &y);
    EXPECT_NE(y, 50) << "a point right of the centre turns";
    std::int16_t margin = -1;
    op.viewMargin(&margin);
    EXPECT_EQ(margin, 0);
}

class TwirlKeyFrameTest : public ObjectRoundTripTest {};

TEST_F(TwirlKeyFrameTest, NinetyToTwoSeventyAtAHalfIsAHalfTurn) {
    checkKeyFrames<TWIRL_EFFECT>(
        [](PERS_OBJECT_FILE*) {
            auto* t = new TWIRL_EFFECT;
            t->setRadians(static_cast<float>(90.0 * 0.017453292519943295));
            return t;
        },
        [](PERS_OBJECT* object) {
            dynamic_cast<TWIRL_EFFECT*>(object)->setRadians(static_cast<float>(270.0 * 0.017453292519943295));
        },
        [](TWIRL_EFFECT* t, PERS_OBJECT_FILE& from, PERS_OBJECT_FILE& to) {
            EXPECT_TRUE(t->interpolateObjects(&from, &to, 0.5f));
            EXPECT_NEAR(t->viewRadians(), std::numbers::pi_v<float>, 1e-6);
            EXPECT_FALSE(t->interpolateObjects(&to, &from, 0.5f));
        });
}

}  // namespace
