// A picture with a rectangle lens selected, for the fills that paint
// along a lens outline: the display store holds the first pixels again
// before each perform, and the op performs as from the user interface
// (the picture's selection) with a fill interpreter as its brush.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/border_fill_op.h"
#include "engine/pixels/color/pix_types.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/session_service_fakes.h"

class LensFillTest : public ObjectRoundTripTest {
protected:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr int FW = 60, FH = 50;
    // The lens: the rectangle from (15, 12) to (40, 32), covering the
    // pixels 15 to 39 across and 12 to 31 down.
    static constexpr int FL = 15, FT = 12, FR = 40, FB = 32;
    static constexpr int FMX = 27, FMY = 22;

    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        session_->setMessageService(&message_box_);
        useGrey(100);
    }
    void TearDown() override {
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        display_.reset();
        session_->setMessageService(nullptr);
        ObjectRoundTripTest::TearDown();
    }
    // A flat grey picture with the lens (a vertex rectangle, or its pixel
    // mask) selected.
    void useGrey(std::uint8_t level, bool mask_lens = false) {
        session_->setCurrentPicture(nullptr);
        picture_.reset();
        before_.assign(std::size_t(FW) * FH * 4, level);
        for (std::size_t i = 0; i < before_.size(); i += 4) before_[i] = 255;
        display_ = storeOf(FW, FH, RGBA8, before_);
        picture_ = std::make_unique<PICTURE>(FW, FH);
        picture_->setDisplayStore(display_.get());
        session_->setCurrentPicture(picture_.get());
        GEOM_COMP* shape = RECTANGLE::create(LONG_POINT(FL, FT), LONG_POINT(FR, FB));
        if (mask_lens) {
            // The rectangle's pixels as a bit mask.
            PIX_MAP* mask = PIX_MAP::create(nullptr, "test");
            FILL_INTERP fill;
            mask->add(&fill, shape);
            delete shape;
            shape = mask;
        }
        REGION* region = REGION::create(shape, "test");
        picture_->addLens(region, &lens_);
        SELECTION* selection = picture_->viewSelection();
        selection->clear(FALSE);
        selection->addLens(lens_, FALSE);
        EXPECT_NO_FAILURE();
    }
    // The op (its brush the test's fill interpreter) performed on the
    // first pixels; the pixels it leaves.
    Bytes performFresh(BORDER_FILL_OP& op) {
        display_->putPixelBuffer(RGBA8, BBOX(0, 0, FW - 1, FH - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill_);
        op.setPicture(picture_.get());
        op._perform();
        EXPECT_NO_FAILURE();
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        return pixelsOf(display_.get(), RGBA8, BBOX(0, 0, FW - 1, FH - 1));
    }
    // The red byte of a pixel (the picture is grey: R = G = B unless
    // coloured).
    static int red(const Bytes& p, int x, int y) { return p[std::size_t(y * FW + x) * 4 + 1]; }
    static const std::uint8_t* at(const Bytes& p, int x, int y) { return &p[std::size_t(y * FW + x) * 4]; }

    FakeMessageService message_box_;
    Bytes before_;
    StorePtr display_;
    std::unique_ptr<PICTURE> picture_;
    LENS* lens_ = nullptr;
    FILL_INTERP fill_;
};
