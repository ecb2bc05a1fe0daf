// PIX_STORE::effect as a tile-parallel pass: a whole-area effect that reads
// a margin around each pixel (through the pinned view of the store's
// previous pages) and a vector effect, at 1, 2 and 8 threads and several
// tile sizes, give the bytes of the one-tile run; each worker runs on a copy
// of its own, never two threads on one copy; an effect without copies runs
// once over the whole box.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/store/store_effect.h"
#include "engine/pixels/tiles/tile.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

constexpr std::int32_t EFFECT_W = 70, EFFECT_H = 52;

// What the effects of one pass share: the copies made, and whether any
// effect object ever ran on two threads at once.
struct EFFECT_LOG {
    std::atomic<int> copies{0};
    std::atomic<int> runs{0};
    std::atomic<bool> overlapped{false};
};

// Marks an effect object busy for the scope of one run.
class BUSY {
public:
    BUSY(std::atomic<bool>& busy, EFFECT_LOG& log) : busy_(busy) {
        if (busy_.exchange(true)) log.overlapped = true;
        log.runs.fetch_add(1);
    }
    ~BUSY() { busy_ = false; }

private:
    std::atomic<bool>& busy_;
};

// Whole areas: byte 1 of each pixel := the sum of byte 1 over its 3 x 3
// neighbours inside the store (mod 256), the other bytes kept; read from the
// previous version through the source store, a margin of one pixel. Its
// block goes out in the write mode given (the colour bytes alone for
// WRITE_COLORS), through writeBuffer when it runs once over the box.
class NEIGHBOUR_SUM_EFFECT : public PIX_STORE_EFFECT {
public:
    NEIGHBOUR_SUM_EFFECT(EFFECT_LOG& log, bool copies, std::int32_t mode = PIX_STORE::WRITE_WHOLE)
        : log_(log), copies_(copies), mode_(mode) {}
    Boolean isStoreEffect(Otype) override { return TRUE; }
    void initEffect(PIX_STORE* store, Otype) override { source_ = store; }
    void setAttributes(const BBOX& box, const BBOX&, Boolean, Boolean) override { box_ = box; }
    void performOn(PIX_STORE* store) override {
        std::vector<u8> out = compute(source_);
        if (!statusFailed()) store->writeBuffer(reinterpret_cast<char*>(out.data()), box_, mode_);
    }
    void performInto(EFFECT_BLOCK_SINK* sink) override {
        std::vector<u8> out = compute(sink->viewSource());
        if (!statusFailed()) sink->writeBlock(reinterpret_cast<char*>(out.data()), box_, mode_);
    }
    void releaseBuffers() override {}
    void setVecSource(PIX_VEC_SOURCE*) override {}
    void setTile(TILE*) override {}
    void loadPixelData(PIX_VEC_LIST*) override {}
    PIX_VEC_SOURCE* newBoxInterpreter() override { return nullptr; }
    PIX_STORE_EFFECT* newWorkerCopy() override {
        if (!copies_) return nullptr;
        log_.copies.fetch_add(1);
        return new NEIGHBOUR_SUM_EFFECT(log_, true, mode_);
    }
    Boolean performsByTiles() override { return copies_ ? TRUE : FALSE; }
    void viewMargin(std::int16_t* margin) override { *margin = 1; }

private:
    std::vector<u8> compute(PIX_STORE* source) {
        BUSY busy(busy_, log_);
        BBOX all;
        source->viewBBox(&all);
        BBOX grown(box_.top - 1, box_.left - 1, box_.right + 1, box_.bottom + 1), read;
        grown.intersect(all, read);
        std::vector<u8> in(static_cast<std::size_t>(read.viewWidth()) * read.viewHeight() * 4);
        source->copyToPixelBuffer(RGBA8, read, reinterpret_cast<char*>(in.data()), FALSE);
        std::vector<u8> out(static_cast<std::size_t>(box_.viewWidth()) * box_.viewHeight() * 4);
        if (statusFailed()) return out;
        for (std::int32_t y = box_.top; y <= box_.bottom; ++y) {
            for (std::int32_t x = box_.left; x <= box_.right; ++x) {
                u8* p = &out[(static_cast<std::size_t>(y - box_.top) * box_.viewWidth() + (x - box_.left)) * 4];
                std::memcpy(p, &in[(static_cast<std::size_t>(y - read.top) * read.viewWidth() + (x - read.left)) * 4], 4);
                unsigned sum = 0;
                for (std::int32_t v = y - 1; v <= y + 1; ++v)
                    for (std::int32_t u = x - 1; u <= x + 1; ++u)
                        if (v >= read.top && v <= read.bottom && u >= read.left && u <= read.right)
                            sum += in[(static_cast<std::size_t>(v - read.top) * read.viewWidth() + (u - read.left)) * 4 + 1];
                p[1] = static_cast<u8>(sum);
            }
        }
        if (mode_ == PIX_STORE::WRITE_COLORS) {
            // The colour bytes alone, three a pixel.
            const std::size_t n = out.size() / 4;
            for (std::size_t i = 0; i < n; ++i) std::memmove(&out[i * 3], &out[i * 4 + 1], 3);
            out.resize(n * 3);
        }
        return out;
    }

    EFFECT_LOG& log_;
    bool copies_;
    std::int32_t mode_;
    PIX_STORE* source_ = nullptr;
    BBOX box_;
    std::atomic<bool> busy_{false};
};

// Hands out the rows of the region, at most 16 pixels a row a call.
class ROWS_16 : public PIX_VEC_SOURCE {
public:
    void setShapeBox(const BBOX&) override {}
    void begin(Boolean) override {}
    void setRegion(const BBOX& r) override {
        region_ = r;
        y_ = r.top;
        x_ = r.left;
    }
    void nextVectors(PIX_VEC_LIST* list, Boolean* done) override {
        if (region_.isEmpty() || y_ > region_.bottom) {
            *done = TRUE;
            return;
        }
        const std::int32_t width = std::min(16, region_.right - x_ + 1);
        PIX_ROW* row = nullptr;
        Boolean full = FALSE;
        list->addPixRow(x_, y_, width, &row, full);
        x_ += width;
        if (x_ > region_.right) {
            x_ = region_.left;
            ++y_;
        }
        *done = y_ > region_.bottom ? TRUE : FALSE;
    }
    void end() override {}

private:
    BBOX region_;
    std::int32_t x_ = 0, y_ = 0;
};

// Vectors: every pixel's byte 2 := byte 2 + x + 3y of its previous version.
class PLACE_EFFECT : public PIX_STORE_EFFECT {
public:
    explicit PLACE_EFFECT(EFFECT_LOG& log) : log_(log) {}
    Boolean isStoreEffect(Otype) override { return FALSE; }
    void initEffect(PIX_STORE*, Otype) override {}
    void setAttributes(const BBOX&, const BBOX&, Boolean, Boolean) override {}
    void performOn(PIX_STORE*) override {}
    void releaseBuffers() override {}
    void setVecSource(PIX_VEC_SOURCE*) override {}
    void setTile(TILE* tile) override { source_ = tile; }
    void loadPixelData(PIX_VEC_LIST* list) override {
        BUSY busy(busy_, log_);
        BBOX tb;
        source_->viewBBox(tb);
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&v, &found); found; list->viewNext(&v, &found)) {
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                const std::int32_t x = v->viewX() + i, y = v->viewY();
                const u8* before = source_->viewPixels() + (y - tb.top) * source_->viewRowBytes() + (x - tb.left) * 4;
                u8* out = v->pixelAt(i);
                std::memcpy(out, before, 4);
                out[2] = static_cast<u8>(before[2] + x + 3 * y);
            }
        }
    }
    PIX_VEC_SOURCE* newBoxInterpreter() override { return new ROWS_16; }
    PIX_STORE_EFFECT* newWorkerCopy() override {
        log_.copies.fetch_add(1);
        return new PLACE_EFFECT(log_);
    }

private:
    EFFECT_LOG& log_;
    TILE* source_ = nullptr;
    std::atomic<bool> busy_{false};
};

class PixStoreEffectTest : public SessionScratchTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        SessionScratchTest::TearDown();
    }
    // A committed raster of the tile size holding random pixels.
    std::unique_ptr<RASTER> raster(std::uint32_t tile_w, std::uint32_t tile_h) {
        auto store =
            std::make_unique<RASTER>(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        store->createBlank(EFFECT_W, EFFECT_H, RGBA8, tile_w, tile_h, 0);
        std::mt19937 random(9);
        std::vector<u8> bytes(static_cast<std::size_t>(EFFECT_W) * EFFECT_H * 4);
        for (u8& b : bytes) b = static_cast<u8>(random());
        store->putPixelBuffer(RGBA8, BBOX(0, 0, EFFECT_W - 1, EFFECT_H - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        store->softCommit();
        EXPECT_NO_FAILURE();
        return store;
    }
    static std::vector<u8> pixels(PIX_STORE* store) {
        std::vector<u8> out(static_cast<std::size_t>(EFFECT_W) * EFFECT_H * 4);
        store->copyToPixelBuffer(RGBA8, BBOX(0, 0, EFFECT_W - 1, EFFECT_H - 1), reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
};

TEST_F(PixStoreEffectTest, BothRoadsGiveTheOneTileBytesAtEveryThreadCount) {
    const BBOX box(3, 5, 61, 47);
    struct Tiling {
        std::uint32_t w, h;
    };
    const Tiling TILINGS[] = {{16, 16}, {24, 8}, {8, 24}};
    for (bool whole_area : {true, false}) {
        SCOPED_TRACE(whole_area ? "whole area, margin 1" : "vectors");
        const auto run = [&](std::int32_t threads, std::uint32_t tw, std::uint32_t th, EFFECT_LOG& log) {
            ENGINE_THREADS::setThreadCount(threads);
            std::unique_ptr<RASTER> store = raster(tw, th);
            if (whole_area) {
                NEIGHBOUR_SUM_EFFECT effect(log, true);
                store->effect(box, &effect, 255);
            } else {
                PLACE_EFFECT effect(log);
                store->effect(box, &effect, 255);
            }
            return pixels(store.get());
        };
        EFFECT_LOG reference_log;
        const std::vector<u8> reference = run(1, EFFECT_W, EFFECT_H, reference_log);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(reference_log.copies.load(), 0) << "one thread needs no copy";
        for (std::int32_t threads : {1, 2, 8}) {
            for (const Tiling& t : TILINGS) {
                SCOPED_TRACE(std::to_string(threads) + " threads, tiles " + std::to_string(t.w) + " x " +
                             std::to_string(t.h));
                EFFECT_LOG log;
                EXPECT_EQ(run(threads, t.w, t.h, log), reference);
                ASSERT_NO_FAILURE();
                EXPECT_EQ(log.copies.load(), threads - 1) << "a copy for each worker but the first";
                EXPECT_FALSE(log.overlapped.load()) << "no effect object ran on two threads at once";
                EXPECT_GT(log.runs.load(), 1);
            }
        }
    }
}

// Below opacity 255 and in every write mode, the tiles of the parallel pass
// take each block as writeBuffer takes the whole box's block in one run.
TEST_F(PixStoreEffectTest, TheTiledPassWritesBlocksAsWriteBufferDoesAtEveryOpacityAndMode) {
    const BBOX box(3, 5, 61, 47);
    const std::int32_t MODES[] = {PIX_STORE::WRITE_WHOLE, PIX_STORE::WRITE_COLORS, PIX_STORE::WRITE_COMPOSITE};
    for (std::int32_t mode : MODES) {
        for (std::int32_t opacity : {255, 128}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", opacity " + std::to_string(opacity));
            const auto run = [&](std::int32_t threads, bool copies, std::uint32_t side) {
                ENGINE_THREADS::setThreadCount(threads);
                EFFECT_LOG log;
                std::unique_ptr<RASTER> store = raster(side, side);
                NEIGHBOUR_SUM_EFFECT effect(log, copies, mode);
                store->effect(box, &effect, opacity);
                return pixels(store.get());
            };
            const std::vector<u8> once = run(1, false, 16);
            ASSERT_NO_FAILURE();
            const std::vector<u8> before = pixels(raster(16, 16).get());
            EXPECT_NE(once, before) << "the run changed the store";
            for (std::int32_t threads : {1, 2, 8}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                EXPECT_EQ(run(threads, true, 16), once);
                ASSERT_NO_FAILURE();
            }
        }
    }
}

// Without copies, a whole-area effect runs once over the whole box, on the
// engine thread, whatever the thread count.
TEST_F(PixStoreEffectTest, AnEffectWithoutCopiesRunsOnceOverTheBox) {
    ENGINE_THREADS::setThreadCount(8);
    EFFECT_LOG log;
    std::unique_ptr<RASTER> store = raster(16, 16);
    NEIGHBOUR_SUM_EFFECT effect(log, false);
    store->effect(BBOX(3, 5, 61, 47), &effect, 255);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(log.runs.load(), 1);
    EXPECT_EQ(log.copies.load(), 0);
}

}  // namespace
