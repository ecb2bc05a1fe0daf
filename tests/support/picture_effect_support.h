// Test effects for the picture's effect application: an invert of the
// colour bytes (premultiplied: c := a - c, the alpha kept) on the vector road
// or on the whole-area road, and an effect that writes known rows in one of
// update's formats.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/effects/effect.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/model/picture/picture.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/memory_pix_store.h"
#include "support/random_bytes.h"

namespace effect_support {

class INVERT_EFFECT : public EFFECT {
public:
    explicit INVERT_EFFECT(bool whole_area) : EFFECT(ImplConstr::detached(314, 4, 4)), whole_area_(whole_area) {}
    static void invert(std::uint8_t* p, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i, p += 4)
            for (int k = 1; k < 4; ++k) p[k] = static_cast<std::uint8_t>(p[0] - p[k]);
    }
    Boolean performsWholeArea(Otype) override { return whole_area_ ? TRUE : FALSE; }
    void loadPixelData(PIX_VEC_LIST* list) override {
        ++loads;
        loadSourcePixels(list);
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&v, &found); found; list->viewNext(&v, &found)) invert(v->viewDataPtr(), v->viewCount());
    }
    void _perform() override {
        ++performed;
        const BBOX& box = viewAttributeBox();
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * 4);
        viewSourceStore()->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(rows.data()), FALSE);
        invert(rows.data(), box.viewWidth() * box.viewHeight());
        writeResult(reinterpret_cast<char*>(rows.data()), box, EFFECT_WRITE_COPY);
    }
    void releaseBuffers() override { ++released; }
    int loads = 0;
    int performed = 0;
    int released = 0;

private:
    bool whole_area_;
};

// Writes rows over its attribute box in the format: at (x, y) the value v =
// valueAt(x, y) and the bytes v, v + 1, ... of the format's pixel (-1 three
// colour bytes; -3 four bytes, the alpha last; 1 to 4 one byte; else four).
class ROWS_EFFECT : public EFFECT {
public:
    explicit ROWS_EFFECT(int format) : EFFECT(ImplConstr::detached(315, 4, 4)), format_(format) {}
    static std::uint8_t valueAt(std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(x * 7 + y * 13); }
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void _perform() override {
        ++performed;
        const BBOX& box = viewAttributeBox();
        const int b = format_ == -1 ? 3 : format_ > 0 ? 1 : 4;
        std::vector<std::uint8_t> rows;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                for (int k = 0; k < b; ++k) rows.push_back(static_cast<std::uint8_t>(valueAt(x, y) + k));
        writeResult(reinterpret_cast<char*>(rows.data()), box, format_);
    }
    int performed = 0;

private:
    int format_;
};

// A picture of W x H over an RGBA8 memory store of a given tile size,
// holding random opaque pixels.
class PictureEffectTest : public GraphicTest {
public:
    static constexpr std::int32_t W = 300, H = 200;

protected:
    void makePicture(std::uint32_t tile_w, std::uint32_t tile_h, unsigned seed = 17) {
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_ = std::make_unique<MEMORY_PIX_STORE>();
        store_->_create(W, H, RGBA8, tile_w, tile_h, 72.0f, nullptr, 1, FALSE, 255);
        ASSERT_NO_FAILURE();
        before_ = randomBytes(static_cast<std::size_t>(W) * H * 4, seed);
        for (std::size_t i = 0; i < before_.size(); i += 4) before_[i] = 255;
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(before_.data()), FALSE);
        picture_ = std::make_unique<PICTURE>(W, H);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
    }
    void TearDown() override {
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        GraphicTest::TearDown();
    }
    std::vector<std::uint8_t> pixels() const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(W) * H * 4);
        store_->copyToPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    static GOLDEN_VIEW view(const std::vector<std::uint8_t>& bytes) {
        return GOLDEN_VIEW::of(bytes.data(), W, H, 4, 0, true);
    }

    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<MEMORY_PIX_STORE> store_;
    std::vector<std::uint8_t> before_;
};

}  // namespace effect_support
