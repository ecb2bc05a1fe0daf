// A fixture for tests of whole-store operations: simple scratch stores filled
// from bytes, read back whole, and deleted at the end.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/simple_raster.h"
#include "support/session_test.h"

class ScratchStoreTest : public SessionScratchTest {
protected:
    using u8 = std::uint8_t;

    void TearDown() override {
        for (PIX_STORE* store : stores_) delete store;
        SessionScratchTest::TearDown();
    }
    // An unset scratch store.
    PIX_STORE* scratch() {
        PIX_STORE* made = nullptr;
        session_->newScratchStore(&made);
        EXPECT_NE(made, nullptr);
        stores_.push_back(made);
        return made;
    }
    // A w x h store of the type (tile sides 0: chosen) holding the bytes (none: blank).
    PIX_STORE* store(int w, int h, Otype type, std::uint32_t tw, std::uint32_t th, const std::vector<u8>& bytes) {
        PIX_STORE* made = scratch();
        made->createBlank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), type, tw, th, 0);
        if (!bytes.empty()) {
            made->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1),
                                 const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), FALSE);
        }
        EXPECT_NO_FAILURE();
        return made;
    }
    // Every pixel of the store in the type; its size into w and h.
    static std::vector<u8> all(PIX_STORE* s, Otype type, int* w = nullptr, int* h = nullptr) {
        BBOX box;
        s->viewBBox(&box);
        if (w) *w = box.viewWidth();
        if (h) *h = box.viewHeight();
        std::vector<u8> out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * pixBytesPerPixel[type]);
        s->copyToPixelBuffer(type, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    static std::vector<u8> random(std::size_t n, unsigned seed) {
        std::mt19937 r(seed);
        std::vector<u8> out(n);
        for (u8& b : out) b = static_cast<u8>(r());
        return out;
    }
    std::vector<PIX_STORE*> stores_;
};
