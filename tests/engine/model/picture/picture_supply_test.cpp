// A picture kept in memory shows its display store on a canvas layer: every
// pixel the store covers is the store's, and only a box reaching past the
// store is cleared first (transparent on an added layer).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/model/layers/canvas_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "support/graphic_test.h"
#include "support/picture_pixels.h"

namespace {

class PictureSupplyTest : public GraphicTest {};

TEST_F(PictureSupplyTest, AStoreCoveringTheBoxIsShownWithoutAClear) {
    constexpr int W = 40, H = 30;
    const std::vector<std::uint8_t> pixels = opaquePixels(std::size_t(W) * H, 7);
    StorePtr store = storeOf(W, H, RGBA8, pixels);
    PICTURE picture(W, H);
    ASSERT_NO_FAILURE();
    picture.setDisplayStore(store.get());
    struct Case {
        BBOX visible;
        int clears;
    };
    for (const Case& c : {Case{BBOX(0, 0, W - 1, H - 1), 0}, Case{BBOX(5, 3, 20, 17), 0},
                          Case{BBOX(0, 0, W + 9, H + 4), 1}}) {
        SCOPED_TRACE(testing::PrintToString(c.visible));
        Q418_CANVAS canvas;
        canvas.setVisibleBBox(c.visible);
        CANVAS_LAYER* cv = nullptr;
        canvas.addLayer(&picture, &cv);
        ASSERT_NE(cv, nullptr);
        cv->activate();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(cv->clears, c.clears);
        const std::uint8_t none[4] = {};
        for (int y = c.visible.top; y <= c.visible.bottom; ++y)
            for (int x = c.visible.left; x <= c.visible.right; ++x) {
                const std::uint8_t* shown = cv->viewPixel(x, y);
                ASSERT_NE(shown, nullptr);
                const std::uint8_t* expected =
                    x < W && y < H ? pixels.data() + (std::size_t(y) * W + std::size_t(x)) * 4 : none;
                ASSERT_EQ(std::memcmp(shown, expected, 4), 0) << x << ", " << y;
            }
        canvas.removeLayer(cv);
    }
}

}  // namespace
