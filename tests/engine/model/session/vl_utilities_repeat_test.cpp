// VL_UTILITIES: "Image Clip" doublings of a store against the mirror worked
// out directly, and a failure that leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

// Stores that a test makes or receives go into stores_, and TearDown deletes them through session_
// before the base class tears down, so a test that stops early at an ASSERT still gives them back.
class ImageClipTest : public SessionScratchTest {
protected:
    void TearDown() override {
        for (PIX_STORE* store : stores_) session_->deleteScratchStore(store);
        SessionScratchTest::TearDown();
    }
    // A w x h RGBA store whose pixel (x, y) is (255, x, y, 7), at 150 dpi
    // (tile sides given: 0 chosen).
    PIX_STORE* source(int w, int h, std::uint32_t tile = 0) {
        PIX_STORE* made = nullptr;
        session_->newScratchStore(&made);
        stores_.push_back(made);
        made->createBlank(w, h, RGBA8, tile, tile, 0);
        made->setResolution(150.0f);
        std::vector<u8> bytes;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bytes.insert(bytes.end(), {255, u8(x), u8(y), 7});
        // The box includes its right and bottom edges, hence w - 1 and h - 1 for a store of w x h.
        made->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        EXPECT_NO_FAILURE();
        return made;
    }
    // The size is taken from the store's own box and handed back through w and h, so that a caller
    // can check it before comparing the bytes, four to a pixel.
    std::vector<u8> pixels(PIX_STORE* s, int* w, int* h) {
        BBOX box;
        s->viewBBox(&box);
        *w = box.viewWidth();
        *h = box.viewHeight();
        std::vector<u8> out(static_cast<std::size_t>(*w) * *h * 4);
        s->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    std::vector<PIX_STORE*> stores_;
};

TEST_F(ImageClipTest, DoublingsHoldTheSourceAndItsMirror) {
    struct CASE {
        const char* name;
        PIX_STORE* (*run)(PIX_STORE*);
        int kx, ky;  // how many times wider and higher
    };
    const CASE cases[] = {
        {"horizontally", VL_UTILITIES::repeatImageHorizontally, 2, 1},
        {"vertically", VL_UTILITIES::repeatImageVertically, 1, 2},
        {"2x2", VL_UTILITIES::repeatImage2x2, 2, 2},
    };
    // The worked 3 x 2 store, and one crossing tile borders.
    for (const auto& [sw, sh, tile] : {std::tuple{3, 2, 0u}, std::tuple{37, 21, 16u}}) {
        for (const CASE& c : cases) {
            PIX_STORE* result = c.run(source(sw, sh, tile));
            ASSERT_NO_FAILURE();
            ASSERT_NE(result, nullptr) << c.name;
            // Recorded only after the null check, so TearDown is never given a null result to
            // delete.
            stores_.push_back(result);
            int w = 0, h = 0;
            const std::vector<u8> got = pixels(result, &w, &h);
            // The sizes must hold before the pixels are compared: the mirror formula below gives
            // coordinates inside the source only for x < 2 * sw and y < 2 * sh.
            ASSERT_EQ(w, sw * c.kx) << c.name;
            ASSERT_EQ(h, sh * c.ky) << c.name;
            float resolution = 0.0f;
            result->viewResolution(&resolution);
            EXPECT_EQ(resolution, 150.0f) << c.name;
            EXPECT_EQ(result->pixelType(), RGBA8) << c.name;
            std::vector<u8> expected;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // The right half mirrors left to right, the lower half top to bottom.
                    const int fx = x < sw ? x : 2 * sw - 1 - x;
                    // The border row is repeated, not shared: with sh = 2, rows 2 and 3 read
                    // source rows 1 and 0, giving 0 1 1 0. Across, sw = 3 gives 0 1 2 2 1 0. In a
                    // direction that is not doubled the mirrored branch is never reached.
                    const int fy = y < sh ? y : 2 * sh - 1 - y;
                    expected.insert(expected.end(), {255, u8(fx), u8(fy), 7});
                }
            }
            EXPECT_EQ(got, expected) << c.name << " of " << sw << " x " << sh;
            EXPECT_EQ(session_->viewProgressDepth(), 0) << c.name;
        }
    }
}

TEST_F(ImageClipTest, UnsetSourceFailsWithoutAStoreOrAnOpenDisplay) {
    PIX_STORE* unset = nullptr;
    // Without createBlank the store exists but has neither size nor pixel type.
    session_->newScratchStore(&unset);
    stores_.push_back(unset);
    EXPECT_EQ(VL_UTILITIES::repeatImage2x2(unset), nullptr);
    EXPECT_TRUE(statusFailed());
    EXPECT_EQ(statusCode(), -30801);
    // Cleared so that the failure seen after the null source below can only come from that call.
    clearError();
    EXPECT_EQ(session_->viewProgressDepth(), 0);
    EXPECT_EQ(VL_UTILITIES::repeatImageHorizontally(nullptr), nullptr);
    EXPECT_TRUE(statusFailed());
    clearError();
}

}  // namespace
