// What the replay tests and benches share: two pixel operations of a lens
// (one that inverts its region's colour bytes, one that takes the 3 x 3 mean
// of the pixels below it, read from the marked page versions), a store that
// records the pages written into it, and a plain reference of the two
// operations over a picture-sized buffer of RGBA8 pixels (A, R, G, B).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/tile.h"

// The part of the graphic's region box that the running replay writes:
// within the replay box and the store.
inline BBOX replayedPartOf(PICTURE* picture, PIX_STORE* store) {
    GRAPHIC* graphic = picture->viewReplayGraphic();
    if (!graphic || !store) return BBOX();
    BBOX area = graphic->viewRegionBox(), clip, bounds, out;
    picture->viewReplayBBox(&clip);
    store->viewBBox(&bounds);
    area.intersect(clip, out);
    if (out.isEmpty()) return BBOX();
    out.intersect(bounds, area);
    return area.isEmpty() ? BBOX() : area;
}

// The replays of the two operations since the count was last cleared.
inline std::int32_t& replayedOps() {
    static std::int32_t count = 0;
    return count;
}

// The base of both: the copy a recording makes.
class ReplayTestOp : public BRED_OP {
public:
    using BRED_OP::BRED_OP;
    Boolean isCacheable() override { return FALSE; }

protected:
    template <class OP>
    void duplicateAs(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
        Boolean made = FALSE;
        auto* copy = _duplicateWith<OP>(mgr, &made, "ReplayTestOp::duplicate", [] { return new (std::nothrow) OP; });
        if (copy && made) INT_OBJECT::_copyTo(copy);
        *out = copy;
        if (is_new) *is_new = made;
    }
};

// Inverts the colour bytes (not the alpha) of its lens's region.
class InvertTestOp : public ReplayTestOp {
public:
    using ReplayTestOp::ReplayTestOp;
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t*) override {
        box = BBOX();  // the region's box
        *border = 0;
        *margin = 0;
    }
    void replayOn(PICTURE* picture) override {
        ++replayedOps();
        PIX_STORE* store = picture->viewDisplayStore();
        const BBOX area = replayedPartOf(picture, store);
        if (area.isEmpty()) return;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(area.viewWidth()) * area.viewHeight() * 4);
        store->copyToPixelBuffer(RGBA8, area, reinterpret_cast<char*>(pixels.data()), TRUE);
        if (statusFailed()) return;
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            for (std::size_t b = 1; b < 4; ++b) pixels[i + b] = static_cast<std::uint8_t>(255 - pixels[i + b]);
        store->putPixelBuffer(RGBA8, area, reinterpret_cast<char*>(pixels.data()), FALSE);
    }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<InvertTestOp>(mgr, out, is_new);
    }
};

// Each pixel of its lens's region becomes the rounded mean of the 3 x 3
// pixels around it below the lens (those inside the store), alpha kept. It
// reads the pixels below through the marked page versions, so its lens
// asks the replay to mark the store first (the erasing flag).
class MeanTestOp : public ReplayTestOp {
public:
    using ReplayTestOp::ReplayTestOp;
    Boolean isErasing() override { return TRUE; }
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t*) override {
        box = BBOX();
        *border = 1;
        *margin = 0;
    }
    void replayOn(PICTURE* picture) override {
        ++replayedOps();
        PIX_STORE* store = picture->viewDisplayStore();
        const BBOX area = replayedPartOf(picture, store);
        if (area.isEmpty()) return;
        BBOX bounds, input = area;
        store->viewBBox(&bounds);
        input.inflate(1);
        input.intersect(bounds, input);
        const std::int32_t iw = input.viewWidth(), ih = input.viewHeight();
        std::vector<std::uint8_t> below(static_cast<std::size_t>(iw) * ih * 4);
        // The marked versions of the tiles under the input box.
        std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
        store->viewTileRange(input, &r0, &c0, &r1, &c1);
        for (std::int32_t r = r0; r <= r1; ++r) {
            for (std::int32_t c = c0; c <= c1; ++c) {
                TILE* tile = nullptr;
                store->viewMarkedTile(r, c, &tile);
                if (statusFailed()) return;
                BBOX tile_box, part;
                tile->viewBBox(tile_box);
                tile_box.intersect(input, part);
                for (std::int32_t y = part.top; y <= part.bottom; ++y) {
                    const std::uint8_t* from = tile->viewPixels() + (y - tile_box.top) * tile->viewRowBytes() +
                                               (part.left - tile_box.left) * 4;
                    std::memcpy(&below[(static_cast<std::size_t>(y - input.top) * iw + (part.left - input.left)) * 4],
                                from, static_cast<std::size_t>(part.viewWidth()) * 4);
                }
                store->releaseTile(tile);
            }
        }
        std::vector<std::uint8_t> out(static_cast<std::size_t>(area.viewWidth()) * area.viewHeight() * 4);
        for (std::int32_t y = area.top; y <= area.bottom; ++y) {
            for (std::int32_t x = area.left; x <= area.right; ++x) {
                std::uint8_t* d = &out[(static_cast<std::size_t>(y - area.top) * area.viewWidth() + (x - area.left)) * 4];
                const std::uint8_t* centre =
                    &below[(static_cast<std::size_t>(y - input.top) * iw + (x - input.left)) * 4];
                d[0] = centre[0];
                for (int b = 1; b < 4; ++b) {
                    std::uint32_t sum = 0, count = 0;
                    for (std::int32_t v = std::max(y - 1, input.top); v <= std::min(y + 1, input.bottom); ++v)
                        for (std::int32_t u = std::max(x - 1, input.left); u <= std::min(x + 1, input.right); ++u) {
                            sum += below[(static_cast<std::size_t>(v - input.top) * iw + (u - input.left)) * 4 + b];
                            ++count;
                        }
                    d[b] = static_cast<std::uint8_t>((sum + count / 2) / count);
                }
            }
        }
        store->putPixelBuffer(RGBA8, area, reinterpret_cast<char*>(out.data()), FALSE);
    }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<MeanTestOp>(mgr, out, is_new);
    }
};

// A store in memory that records the tile boxes of the pages opened for
// writing, and may call a function at the n-th one.
class WriteCountingStore : public FAST_RASTER {
public:
    std::vector<BBOX> written;
    std::int32_t call_at = 0;
    void (*at_write)() = nullptr;
    void editPage(std::int32_t page_number, PAGE** page_ptr) override {
        note(page_number);
        FAST_RASTER::editPage(page_number, page_ptr);
    }
    void checkoutLayerPage(std::int32_t page_number, PAGE** page_ptr) override {
        note(page_number);
        FAST_RASTER::checkoutLayerPage(page_number, page_ptr);
    }

private:
    void note(std::int32_t page_number) {
        std::uint32_t rows = 0, columns = 0;
        viewTileCounts(&rows, &columns);
        BBOX box;
        viewTileBBox(page_number / static_cast<std::int32_t>(columns), page_number % static_cast<std::int32_t>(columns),
                     &box);
        written.push_back(box);
        if (at_write && static_cast<std::int32_t>(written.size()) == call_at) at_write();
    }
};

// The plain reference: one lens of each kind over a w x h RGBA8 buffer.
struct ReferenceLens {
    BBOX box;
    bool mean = false;
};
inline void applyReference(std::vector<std::uint8_t>& pixels, std::int32_t w, std::int32_t h, const ReferenceLens& lens) {
    BBOX area;
    lens.box.intersect(BBOX(0, 0, w - 1, h - 1), area);
    if (area.isEmpty()) return;
    const std::vector<std::uint8_t> below = pixels;
    for (std::int32_t y = area.top; y <= area.bottom; ++y) {
        for (std::int32_t x = area.left; x <= area.right; ++x) {
            std::uint8_t* d = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            for (int b = 1; b < 4; ++b) {
                if (!lens.mean) {
                    d[b] = static_cast<std::uint8_t>(255 - d[b]);
                    continue;
                }
                std::uint32_t sum = 0, count = 0;
                for (std::int32_t v = std::max(y - 1, 0); v <= std::min(y + 1, h - 1); ++v)
                    for (std::int32_t u = std::max(x - 1, 0); u <= std::min(x + 1, w - 1); ++u) {
                        sum += below[(static_cast<std::size_t>(v) * w + u) * 4 + b];
                        ++count;
                    }
                d[b] = static_cast<std::uint8_t>((sum + count / 2) / count);
            }
        }
    }
}
