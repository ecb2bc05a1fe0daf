// A concrete raster op for tests: stored under the clip op's class id and
// layout (260 body bytes, nine links), it takes its source store, offset and
// limit box from the test; while a TestRasterOpClass lives that id loads as
// this op, so that an object file holding its recorded copies reads back.
// Then the fixtures the raster op tests share: a picture with a display
// store of random pixels, recorded copies of smooth pixels, a live op
// capturing from a source store, and the painting reference.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/random_bytes.h"

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/ops/raster_op.h"
#include "engine/pixels/store/pix_store.h"
#include "support/paint_reference.h"
#include "support/recorded_copy.h"

constexpr Otype TEST_RASTER_OP_ID = CLIP_OP_CLASS_ID;

class TestRasterOp : public RASTER_OP {
public:
    TestRasterOp() : RASTER_OP(FALSE, ImplConstr::detached(TEST_RASTER_OP_ID, BODY_SIZE, LINK_SIZE)) {}
    explicit TestRasterOp(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
        if (statusFailed()) return;
        VERSION_CONTROL(TEST_RASTER_OP_ID, BODY_SIZE, LINK_SIZE);
    }
    // The copy every subclass's duplicate makes: a recorded copy on mgr.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        auto* copy = new TestRasterOp;
        copy->setOwnRasterMgr(mgr);
        finishRecordedCopy<RASTER_OP>(this, copy, mgr, out, is_new);
    }
    // The subclass contract: a given store at a fixed offset.
    void getSrcPixStore(PIX_STORE** store) override {
        if (source) *store = source;
        else RASTER_OP::getSrcPixStore(store);
    }
    void getOffset(const LONG_POINT&, LONG_POINT& out) override { out = offset; }
    void getLimitBBox(const LONG_POINT&, BBOX& box) override { box = limit; }
    PIX_STORE* source = nullptr;
    LONG_POINT offset;
    BBOX limit;
};

class TestRasterOpClass {
public:
    TestRasterOpClass() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            TEST_RASTER_OP_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new TestRasterOp(ic); });
    }
    ~TestRasterOpClass() { PERS_CLASS_FACTORY::registerClass(TEST_RASTER_OP_ID, previous_); }
    TestRasterOpClass(const TestRasterOpClass&) = delete;
    TestRasterOpClass& operator=(const TestRasterOpClass&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

inline RECTANGLE* rectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom));
}

// Opaque RGBA8 pixels (A, R, G, B) of a smooth picture.
inline std::vector<std::uint8_t> smoothPixels(std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
            p[0] = 255;
            p[1] = static_cast<std::uint8_t>(x * 2);
            p[2] = static_cast<std::uint8_t>(y * 3);
            p[3] = static_cast<std::uint8_t>((x + y) & 0xFF);
        }
    }
    return pixels;
}

// The pixels of a store's box as RGBA8 rows.
inline std::vector<std::uint8_t> pixelsOf(PIX_STORE* store, const BBOX& box) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(box.viewWidth() * box.viewHeight()) * 4);
    store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

class RasterOpTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        raster_class_ = std::make_unique<TestRasterOpClass>();
    }
    void TearDown() override {
        ObjectRoundTripTest::TearDown();
        raster_class_.reset();
    }
    // An op whose raster is a scratch store made from the pixels (paste
    // without a raster manager), opaque.
    std::unique_ptr<TestRasterOp> pastedOp(std::vector<std::uint8_t>& pixels, std::int32_t width,
                                           std::int32_t height) {
        auto op = std::make_unique<TestRasterOp>();
        std::unique_ptr<RECTANGLE> shape(rectangle(0, 0, width - 1, height - 1));
        op->setPixelBuffer(nullptr, reinterpret_cast<char*>(pixels.data()), BBOX(0, 0, width - 1, height - 1), RGBA8,
                           1.0f, shape.get(), nullptr, 0, 0);
        EXPECT_NO_FAILURE();
        return op;
    }
    std::unique_ptr<TestRasterOpClass> raster_class_;
};

inline constexpr std::int32_t PW = 64, PH = 48;

// A picture with an opaque display store of random pixels, current in the
// session; a recorded copy whose raster is a pasted block of smooth pixels
// in a rectangle, painted with a fill.
class RasterOpPaintTest : public RasterOpTest {
protected:
    void makePicture(std::uint32_t tile_w, std::uint32_t tile_h, unsigned seed) {
        picture_ = std::make_unique<PICTURE>(PW, PH);
        store_ = std::make_unique<MEMORY_PIX_STORE>();
        store_->_create(PW, PH, RGBA8, tile_w, tile_h, 72.0f, nullptr, 1, FALSE, 255);
        before_ = randomBytes(static_cast<std::size_t>(PW) * PH * 4, seed);
        for (std::size_t i = 0; i < before_.size(); i += 4) before_[i] = 255;
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
        session_->setCurrentPicture(picture_.get());
    }
    // A recorded copy holding w x h smooth pixels at the given paste opacity
    // in the rectangle (left, top) .. (left + w, top + h).
    std::unique_ptr<TestRasterOp> recordedCopy(std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h,
                                               float paste_opacity) {
        raster_pixels_ = smoothPixels(w, h);
        auto op = std::make_unique<TestRasterOp>();
        std::unique_ptr<RECTANGLE> shape(rectangle(left, top, left + w, top + h));
        FILL_INTERP fill;
        op->setPixelBuffer(nullptr, reinterpret_cast<char*>(raster_pixels_.data()), BBOX(0, 0, w - 1, h - 1), RGBA8,
                           paste_opacity, shape.get(), &fill, 0, 0);
        EXPECT_NO_FAILURE();
        op->setLinksOwned(TRUE);
        return op;
    }
    std::vector<std::uint8_t> shown() {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(PW) * PH * 4);
        store_->copyToPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    void TearDown() override {
        if (session_) session_->setCurrentPicture(nullptr);
        picture_.reset();
        store_.reset();
        RasterOpTest::TearDown();
    }
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<MEMORY_PIX_STORE> store_;
    std::vector<std::uint8_t> before_;
    std::vector<std::uint8_t> raster_pixels_;
};

// The interpreter's coverage of the shape over the whole picture.
inline std::vector<std::uint8_t> coverageOf(GEOM_INTERP* interp, GEOM_COMP* shape) {
    std::vector<std::uint8_t> cov(static_cast<std::size_t>(PW) * PH, 0);
    std::unique_ptr<PIX_VEC_LIST> list;
    interp->setShape(shape);
    EXPECT_TRUE(PICTURE::interpreterCoverage(interp, BBOX(0, 0, PW - 1, PH - 1), cov.data(), list, "test"));
    return cov;
}

// Picture-sized pixels moved by the offset: pixel p takes the pixel at
// p - offset (transparent black where there is none).
inline std::vector<std::uint8_t> shiftedBy(const std::vector<std::uint8_t>& pixels, const LONG_POINT& offset) {
    std::vector<std::uint8_t> shifted(pixels.size(), 0);
    for (std::int32_t y = 0; y < PH; ++y) {
        for (std::int32_t x = 0; x < PW; ++x) {
            const std::int32_t sx = x - offset.x, sy = y - offset.y;
            if (sx < 0 || sy < 0 || sx >= PW || sy >= PH) continue;
            const std::uint8_t* p = &pixels[static_cast<std::size_t>((sy * PW + sx) * 4)];
            std::copy(p, p + 4, &shifted[static_cast<std::size_t>((y * PW + x) * 4)]);
        }
    }
    return shifted;
}

// The reference: the block's pixel (u, v) over the display pixel at
// (u + at_x, v + at_y) inside the covered box, painted by the picture's
// rule at the op's opacity.
inline std::vector<std::uint8_t> paintedReference(std::vector<std::uint8_t> display, const std::vector<std::uint8_t>& block,
                                           std::int32_t bw, std::int32_t bh, std::vector<std::uint8_t> cov,
                                           std::int32_t at_x, std::int32_t at_y, float opacity) {
    for (std::int32_t y = 0; y < PH; ++y) {
        for (std::int32_t x = 0; x < PW; ++x) {
            const std::int32_t u = x - at_x, v = y - at_y;
            if (u < 0 || v < 0 || u >= bw || v >= bh) cov[static_cast<std::size_t>(y * PW + x)] = 0;
        }
    }
    return paintedOver(std::move(display), PW, PH, cov, opacity, [&](std::int32_t x, std::int32_t y) {
        return &block[static_cast<std::size_t>(((y - at_y) * bw + (x - at_x)) * 4)];
    });
}

class RasterOpCaptureTest : public RasterOpPaintTest {
protected:
    // A picture, a source store of other random pixels, and a live op on
    // them with a fill, the selection a region over the rectangle.
    void setUpCapture(std::int32_t soft_edge, std::int16_t mode, const LONG_POINT& offset) {
        makePicture(32, 16, 3);
        source_ = std::make_unique<MEMORY_PIX_STORE>();
        source_->_create(PW, PH, RGBA8, 16, 16, 72.0f, nullptr, 1, FALSE, 255);
        source_pixels_ = randomBytes(static_cast<std::size_t>(PW) * PH * 4, 99);
        for (std::size_t i = 0; i < source_pixels_.size(); i += 4) source_pixels_[i] = 255;
        source_->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(source_pixels_.data()),
                                FALSE);
        shape_.reset(rectangle(20, 10, 36, 22));
        region_ = std::make_unique<REGION>(shape_.get());
        if (soft_edge > 0) region_->setSoftEdge(soft_edge);
        ASSERT_NO_FAILURE();
        picture_->viewSelection()->setRegion(region_.get());
        picture_->viewSelection()->setMode(mode);
        op_ = std::make_unique<TestRasterOp>();
        op_->source = source_.get();
        op_->offset = offset;
        op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, &fill_);
        op_->setPicture(picture_.get());
    }
    void TearDown() override {
        if (op_) op_->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        op_.reset();
        if (picture_) {
            picture_->viewSelection()->setRegion(nullptr);
            picture_->viewSelection()->setMode(0);
        }
        region_.reset();
        shape_.reset();
        source_.reset();  // its pages live in the session's pool
        RasterOpPaintTest::TearDown();
    }
    BBOX clipBox() {
        BBOX box;
        op_->viewClipShape()->viewBBox(box);
        return box;
    }
    std::unique_ptr<MEMORY_PIX_STORE> source_;
    std::vector<std::uint8_t> source_pixels_;
    std::unique_ptr<RECTANGLE> shape_;
    std::unique_ptr<REGION> region_;
    std::unique_ptr<TestRasterOp> op_;
    FILL_INTERP fill_;
};
