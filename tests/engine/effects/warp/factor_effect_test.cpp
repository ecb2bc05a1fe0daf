// The factor effect's whole-area road over a store: the processed area (the
// shape's box, else the area's, clipped to the store; at 1, 2 and 8
// threads, the copies in bands), an area outside the
// store, a warp that does nothing and one that writes a pattern (written
// back at the area's corner), a failed row buffer, and the factor's key
// frames and stored body.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/warp/factor_effect.h"
#include "engine/effects/warp/sphere_effect.h"
#include "engine/effects/warp/warp_store_pass.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/failing_allocation.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using FeBytes = std::vector<std::uint8_t>;
constexpr std::int32_t FE_W = 150, FE_H = 110;

// A factor effect whose warp writes (255, x, y, 9) at each pixel (x, y) of
// the copy it is given, when asked to.
class PATTERN_FACTOR : public FACTOR_EFFECT {
public:
    void _warpStore(PIX_STORE* work) override {
        ++warps;
        if (!pattern) return;
        BBOX box;
        work->viewBBox(&box);
        FeBytes bytes;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                bytes.insert(bytes.end(), {255, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9});
        work->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), FALSE);
    }
    bool pattern = false;
    int warps = 0;
};

class FactorEffectTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        before_ = smoothPicture(FE_W, FE_H, RGBA8, 5);
        store_.reset(FAST_RASTER::make("test"));
        store_->createBlank(FE_W, FE_H, RGBA8, 64, 64, 0);
        store_->putPixelBuffer(RGBA8, all(), reinterpret_cast<char*>(before_.data()), FALSE);
        store_->commit();
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        store_.reset();
        SessionScratchTest::TearDown();
    }
    static BBOX all() { return BBOX(0, 0, FE_W - 1, FE_H - 1); }
    FeBytes pixels() { return pixelsOf(store_.get(), RGBA8, all()); }

    FeBytes before_;
    StorePtr store_;
};

TEST_F(FactorEffectTest, TheAreaIsTheShapesBoxClippedToTheStore) {
    struct Case {
        const char* name;
        BBOX area, shape;
        BBOX processed;  // empty: no work store
    };
    const Case cases[] = {
        {"empty shape box: the area", BBOX(10, 20, 59, 49), BBOX(), BBOX(10, 20, 59, 49)},
        {"the shape box", BBOX(0, 0, 149, 109), BBOX(30, 40, 90, 70), BBOX(30, 40, 90, 70)},
        {"shape partly outside", BBOX(0, 0, 149, 109), BBOX(-5, 130, 170, 40), BBOX(0, 130, 149, 40)},
        {"outside the store", BBOX(200, 200, 260, 240), BBOX(), BBOX()},
    };
    // On more than one thread the copies run in bands (held here to one
    // tile row each), from a box off the store's tile grid too.
    struct BOUND {
        std::size_t kept = writeBackBandBytes();
        BOUND() { writeBackBandBytes() = 1; }
        ~BOUND() {
            writeBackBandBytes() = kept;
            ENGINE_THREADS::setThreadCount(0);
        }
    } bound;
    for (const std::int32_t threads : {1, 2, 8})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
        ENGINE_THREADS::setThreadCount(threads);
        for (bool pattern : {false, true}) {
            PATTERN_FACTOR effect;
            effect.pattern = pattern;
            effect.initEffect(store_.get(), RGBA8);
            effect.setAttributes(c.area, c.shape, FALSE, FALSE);
            ASSERT_NO_FAILURE();
            PIX_STORE* work = effect.viewWorkStore();
            ASSERT_EQ(work != nullptr, !c.processed.isEmpty());
            if (work) {
                BBOX box;
                work->viewBBox(&box);
                EXPECT_EQ(box, BBOX(0, 0, c.processed.viewWidth() - 1, c.processed.viewHeight() - 1));
                EXPECT_EQ(effect.viewWorkOrigin().x, c.processed.left);
                EXPECT_EQ(effect.viewWorkOrigin().y, c.processed.top);
                EXPECT_EQ(pixelsOf(work, RGBA8, box), pixelsOf(store_.get(), RGBA8, c.processed));
            }
            effect.performOn(store_.get());
            ASSERT_NO_FAILURE();
            EXPECT_EQ(effect.viewWorkStore(), nullptr);
            EXPECT_EQ(effect.warps, work ? 1 : 0);
            FeBytes want = before_;
            if (pattern && work) {
                for (std::int32_t y = c.processed.top; y <= c.processed.bottom; ++y)
                    for (std::int32_t x = c.processed.left; x <= c.processed.right; ++x) {
                        std::uint8_t* p = &want[(static_cast<std::size_t>(y) * FE_W + x) * 4];
                        p[0] = 255;
                        p[1] = static_cast<std::uint8_t>(x - c.processed.left);
                        p[2] = static_cast<std::uint8_t>(y - c.processed.top);
                        p[3] = 9;
                    }
            }
            EXPECT_EQ(pixels(), want) << (pattern ? "the pattern at the area's corner" : "the area unchanged");
            effect.releaseBuffers();
            store_->putPixelBuffer(RGBA8, all(), reinterpret_cast<char*>(before_.data()), FALSE);
            store_->commit();
        }
    }
}

// The row buffer of the write-back cannot be had: 1 at its location, the
// store as it was, no work store left. (Each run over a fresh store: the
// failures met on the way there are others'.)
TEST_F(FactorEffectTest, AFailedRowBufferWritesNothing) {
    if (!allocationFailuresInjected()) GTEST_SKIP() << "no allocation can be made to fail in this build";
    bool met = false;
    for (int n = 1; n <= 400 && !met; ++n) {
        StorePtr store(FAST_RASTER::make("fresh"));
        store->createBlank(FE_W, FE_H, RGBA8, 64, 64, 0);
        store->putPixelBuffer(RGBA8, all(), reinterpret_cast<char*>(before_.data()), FALSE);
        store->commit();
        PATTERN_FACTOR effect;
        effect.pattern = true;
        effect.initEffect(store.get(), RGBA8);
        effect.setAttributes(BBOX(10, 10, 100, 80), BBOX(), FALSE, FALSE);
        ASSERT_NO_FAILURE();
        failAllocationIn(n);
        effect.performOn(store.get());
        const bool reached = allocationFailureReached();
        failAllocationIn(0);
        if (statusFailed() && statusLocation() && std::string(statusLocation()) == LOC_FACTOR_UPDATE) {
            met = true;
            EXPECT_EQ(statusCode(), 1);
            clearError();
            EXPECT_EQ(pixelsOf(store.get(), RGBA8, all()), before_);
        }
        clearError();
        EXPECT_EQ(effect.viewWorkStore(), nullptr);
        effect.releaseBuffers();
        if (!reached) break;
    }
    EXPECT_TRUE(met) << "the row buffer's allocation was made to fail";
}

class FactorFileTest : public ObjectRoundTripTest {};

// Key frames: factors 2 and 5 give 3 at 0.5 (3.5 truncated); the files in
// the wrong order give FALSE and keep the factor. The stored body holds the
// factor at 4 and the second value at 8 (offsets 0 and 4 of the stored
// bytes).
TEST_F(FactorFileTest, KeyFramesAndTheStoredBody) {
    VL_PATH later_path = pathOf("later.pof");
    VL_PATH first_path = pathOf("first.pof");
    const std::int32_t id = writeKeyFramePair(
        first_path, later_path,
        [](PERS_OBJECT_FILE*) {
            auto* effect = new SPHERE_EFFECT;
            effect->setSecondValue(0x01020304);
            return effect;
        },
        [](PERS_OBJECT* object) { static_cast<SPHERE_EFFECT*>(object)->setFactor(5); });
    ASSERT_NE(id, 0);
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE from(&first_path), to(&later_path);
    openKeyFrameFiles(from, to);
    ASSERT_NO_FAILURE();
    PERS_OBJECT* object = nullptr;
    from.viewObject(id, &object);
    auto* effect = dynamic_cast<SPHERE_EFFECT*>(object);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(storedBody(effect), (std::vector<std::uint8_t>{2, 0, 0, 0, 4, 3, 2, 1}));
    EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.5f)) << "the second version must be newer";
    EXPECT_EQ(effect->viewFactor(), 2);
    EXPECT_TRUE(effect->interpolateObjects(&from, &to, 0.5f));
    EXPECT_EQ(effect->viewFactor(), 3);
    closeKeyFrameFiles(from, to);
}

}  // namespace
