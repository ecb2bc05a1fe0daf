// A raster's undo and redo as the picture shows them: every tile changed
// since the commit handed, in its undone or redone state, to the canvas
// layers that show the picture; a redraw that fails invalidates the picture.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/model/layers/canvas_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

class RasterDisplayTest : public SessionScratchTest {
protected:
    static RASTER* newRaster() {
        return new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    }
    static void fill(PIX_STORE* store, const BBOX& box, u8 value) {
        std::vector<u8> bytes(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4, value);
        store->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), FALSE);
    }
};

TEST_F(RasterDisplayTest, UndoRedrawsTheChangedTilesAndAFailedRedrawInvalidatesThePicture) {
    RASTER* raster = newRaster();
    raster->createBlank(100, 100, RGBA8, 64, 64, 0);
    fill(raster, BBOX(0, 0, 99, 99), 1);
    raster->softCommit();
    fill(raster, BBOX(0, 0, 10, 70), 2);  // tiles 0 and 1
    // The picture hands what it is told to show to the canvas layers that
    // show it; this one keeps it.
    struct Recorder : CANVAS_LAYER {
        using CANVAS_LAYER::CANVAS_LAYER;
        void updatePixels(TILE* tile, PIX_VEC_LIST*) override {
            if (fail_first) {
                fail_first = false;
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "display");
                return;
            }
            BBOX box;
            tile->viewBBox(box);
            EXPECT_FALSE(tile->isEditable());
            shown.emplace_back(box, tile->viewPixels()[0]);
        }
        void updateDisplay(const BBOX&, Boolean) override { ++invalidated; }
        std::vector<std::pair<BBOX, u8>> shown;
        int invalidated = 0;
        bool fail_first = false;
    };
    PICTURE picture(100, 100);
    Recorder recorder(nullptr, &picture);
    std::vector<std::pair<BBOX, u8>>& shown = recorder.shown;
    int& invalidated = recorder.invalidated;
    bool& fail_first = recorder.fail_first;
    raster->_undo(&picture);
    ASSERT_NO_FAILURE();
    // Every tile changed since the commit, shown in its undone state.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, BBOX(0, 0, 63, 63));
    EXPECT_EQ(shown[0].second, 1);
    EXPECT_EQ(invalidated, 0);
    shown.clear();
    raster->_redo(&picture);
    ASSERT_NO_FAILURE();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].second, 2);
    fail_first = true;
    raster->_undo(&picture);
    EXPECT_EQ(statusCode(), STATUS_OUT_OF_MEMORY);
    clearError();
    EXPECT_EQ(invalidated, 1);
    // Nothing to undo: nothing shown, no failure.
    shown.clear();
    raster->_undo(&picture);
    raster->_undo(&picture);
    ASSERT_NO_FAILURE();
    delete raster;
}

}  // namespace
