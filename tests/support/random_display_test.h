// A fixture for walks of edits through the edit controller: the picture over
// a display store of random opaque pixels (tiles of a given side), the raster
// op's class loading as the test op, so that the picture's file can go back
// and forth over levels holding raster ops. STORE is the display store's
// class (VersionedPixStore keeps the pixels before each checkpoint, as a
// picture's store does, for the effects that read them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/memory_pix_store.h"
#include "support/random_bytes.h"
#include "support/test_raster_op.h"

// A display store whose soft commit keeps the present pixels as the
// previous version.
class VersionedPixStore : public MEMORY_PIX_STORE {
public:
    void softCommit() override { keepPreviousVersion(); }
};

template <class STORE = MEMORY_PIX_STORE>
class RandomDisplayTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        raster_class_ = std::make_unique<TestRasterOpClass>();
    }
    void TearDown() override {
        if (picture_) picture_->setDisplayStore(nullptr);
        BredTest::TearDown();
        display_.reset();
        raster_class_.reset();
    }
    // A new picture over a new display store of random opaque pixels from
    // the seed, in tiles of tile x tile.
    void startPicture(unsigned seed, std::uint32_t tile = 32) {
        if (picture_) picture_->setDisplayStore(nullptr);
        startNewPicture();
        display_ = std::make_unique<STORE>();
        display_->_create(DISPLAY_SIDE, DISPLAY_SIDE, RGBA8, tile, tile, 72.0f, nullptr, 1, FALSE, 255);
        std::vector<std::uint8_t> pixels = randomBytes(static_cast<std::size_t>(DISPLAY_SIDE) * DISPLAY_SIDE * 4, seed);
        for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255;
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1),
                                 reinterpret_cast<char*>(pixels.data()), FALSE);
        ASSERT_FALSE(statusFailed()) << statusMessage();
        picture_->setDisplayStore(display_.get());
    }

    std::unique_ptr<TestRasterOpClass> raster_class_;
    std::unique_ptr<STORE> display_;
};
