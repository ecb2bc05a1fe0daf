// The picture the replay and the canvas benchmarks share: 6000 x 4000 opaque
// A, R, G, B pixels (the random and the opaque pictures of bench_pictures.h,
// mirrored past their 4096th column, every alpha 255), a 1920 x 1080 view in
// its middle, and up to 128 lenses of 512 x 512 on a grid over it:
//
// The 128 lenses stand on a 16 x 8 grid, each at (round(c x 5488 / 15),
// round(r x 3488 / 7)), so that neighbours overlap (146 columns and 14
// rows); they alternate like a chessboard between an inversion and a 3 x 3
// box mean. A set of N lenses is the N nearest to the picture's centre (ties
// by grid order), stacked in grid order: the view meets every lens of a
// small set and about a fifth of the 128.
//
// The inversion is the engine's NEGATIVE_OP; the box mean (BoxMeanOp and its
// effect, here) reads one pixel around every pixel it writes through the
// store's super tiles (the previous version of each tile), as a
// neighbourhood effect does; the mean is (sum + 4) / 9 per byte, alpha
// included. Both paint through the picture's applyEffect in their lens.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "bench_pictures.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/effect_op.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/super_tile.h"

namespace benchpics {

inline constexpr int PW = 6000, PH = 4000;  // the picture
inline constexpr int VW = 1920, VH = 1080;  // the view
inline constexpr int LENS_SIDE = 512;
inline constexpr int GRID_COLUMNS = 16, GRID_ROWS = 8;
inline constexpr std::size_t PICTURE_PIXELS = std::size_t(PW) * PH;

// The view, in the middle of the picture.
inline BBOX viewBox() {
    const int left = (PW - VW) / 2, top = (PH - VH) / 2;
    return BBOX(top, left, left + VW - 1, top + VH - 1);
}

inline BBOX grown(const BBOX& box, int by) {
    return BBOX(std::max(box.top - by, 0), std::max(box.left - by, 0), std::min(box.right + by, PW - 1),
                std::min(box.bottom + by, PH - 1));
}

struct LensPlacement {
    BBOX box;
    bool box_mean = false;  // else an inversion
};

// The N lenses of a set, in stacking order (bottom first).
inline std::vector<LensPlacement> lensGrid(int n) {
    std::vector<LensPlacement> all;
    for (int r = 0; r < GRID_ROWS; ++r) {
        for (int c = 0; c < GRID_COLUMNS; ++c) {
            const int left = int(std::lround(double(c) * (PW - LENS_SIDE) / (GRID_COLUMNS - 1)));
            const int top = int(std::lround(double(r) * (PH - LENS_SIDE) / (GRID_ROWS - 1)));
            all.push_back({BBOX(top, left, left + LENS_SIDE - 1, top + LENS_SIDE - 1), (r + c) % 2 == 1});
        }
    }
    std::vector<int> order(all.size());
    std::iota(order.begin(), order.end(), 0);
    const auto distance = [&](int i) {
        const double dx = (all[i].box.left + all[i].box.right) / 2.0 - PW / 2.0;
        const double dy = (all[i].box.top + all[i].box.bottom) / 2.0 - PH / 2.0;
        return dx * dx + dy * dy;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return distance(a) < distance(b); });
    order.resize(std::size_t(std::clamp(n, 0, int(all.size()))));
    std::sort(order.begin(), order.end());
    std::vector<LensPlacement> out;
    for (int i : order) out.push_back(all[i]);
    return out;
}

// What must be replayed for the box to come out right: grown by one pixel
// for every box lens it meets, from the top of the stack down.
inline BBOX replayBoxFor(const BBOX& changed, const std::vector<LensPlacement>& lenses) {
    BBOX box = changed;
    for (auto it = lenses.rbegin(); it != lenses.rend(); ++it)
        if (it->box_mean && it->box.meets(box)) box = grown(box, 1);
    return box;
}

// A picture of the data set: RANDOM or OPAQUE (the layer's colour is the
// opaque set's), A, R, G, B with alpha 255.
inline std::vector<u8> lensPicture(DataSet set) {
    const std::vector<u8>& src = sourcePicture(set == benchpics::RANDOM ? benchpics::RANDOM : OPAQUE).argb;
    std::vector<u8> out(PICTURE_PIXELS * 4);
    for (int y = 0; y < PH; ++y) {
        for (int x = 0; x < PW; ++x) {
            const int sx = x < W ? x : 2 * W - 1 - x;
            const u8* s = &src[(std::size_t(y) * W + sx) * 4];
            u8* o = &out[(std::size_t(y) * PW + x) * 4];
            o[0] = 255;
            o[1] = s[1];
            o[2] = s[2];
            o[3] = s[3];
        }
    }
    return out;
}

// The cut-out layer as a 6000 x 4000 picture: the 4096 x 4096 layer
// mirrored past its right edge (no seam), rows past its bottom mirrored too.
inline std::vector<u8> cutoutPicture() {
    const std::vector<u8>& src = sourcePicture(LAYER).argb;
    std::vector<u8> out(PICTURE_PIXELS * 4);
    for (int y = 0; y < PH; ++y) {
        const int sy = y < H ? y : 2 * H - 1 - y;
        for (int x = 0; x < PW; ++x) {
            const int sx = x < W ? x : 2 * W - 1 - x;
            std::copy_n(&src[(std::size_t(sy) * W + sx) * 4], 4, &out[(std::size_t(y) * PW + x) * 4]);
        }
    }
    return out;
}

// The plain reference: the enabled lenses applied in order to the picture's
// pixels over the replay box of `box`, whose pixels come out (rows top
// first). A box mean reads zeros past the picture, as the super tiles do.
inline std::vector<u8> referencePixels(const std::vector<u8>& pixels, const std::vector<LensPlacement>& lenses,
                                       const std::vector<bool>& disabled, const BBOX& box) {
    std::vector<LensPlacement> enabled;
    for (std::size_t i = 0; i < lenses.size(); ++i)
        if (!disabled[i]) enabled.push_back(lenses[i]);
    const BBOX r = replayBoxFor(box, enabled);
    const int rw = r.viewWidth(), rh = r.viewHeight();
    std::vector<u8> work(std::size_t(rw) * rh * 4), before;
    for (int y = 0; y < rh; ++y)
        std::copy_n(&pixels[(std::size_t(r.top + y) * PW + r.left) * 4], std::size_t(rw) * 4,
                    &work[std::size_t(y) * rw * 4]);
    const auto at = [&](std::vector<u8>& v, int x, int y) { return &v[(std::size_t(y - r.top) * rw + (x - r.left)) * 4]; };
    for (const LensPlacement& lens : enabled) {
        BBOX part;
        lens.box.intersect(r, part);
        if (part.isEmpty()) continue;
        if (!lens.box_mean) {
            for (int y = part.top; y <= part.bottom; ++y)
                for (int x = part.left; x <= part.right; ++x)
                    for (int ch = 1; ch < 4; ++ch) at(work, x, y)[ch] = u8(at(work, x, y)[0] - at(work, x, y)[ch]);
            continue;
        }
        before = work;
        for (int y = part.top; y <= part.bottom; ++y) {
            for (int x = part.left; x <= part.right; ++x) {
                for (int ch = 0; ch < 4; ++ch) {
                    unsigned sum = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int sx = x + dx, sy = y + dy;
                            if (sx < 0 || sy < 0 || sx >= PW || sy >= PH) continue;
                            // Past the replay box only where nothing is
                            // kept: its pixels are not needed there.
                            if (sx < r.left || sy < r.top || sx > r.right || sy > r.bottom) continue;
                            sum += at(before, sx, sy)[ch];
                        }
                    at(work, x, y)[ch] = u8((sum + 4) / 9);
                }
            }
        }
    }
    std::vector<u8> out(std::size_t(box.viewWidth()) * box.viewHeight() * 4);
    for (int y = box.top; y <= box.bottom; ++y)
        std::copy_n(at(work, box.left, y), std::size_t(box.viewWidth()) * 4,
                    &out[std::size_t(y - box.top) * box.viewWidth() * 4]);
    return out;
}

// The largest difference of one byte between two runs of n bytes.
inline int largestDifference(const u8* a, const u8* b, std::size_t n) {
    int largest = 0;
    for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

// The same pixels in a store of the kind a picture replays in (pages in
// memory only), committed; given back with freeData first.
struct FastStoreDeleter {
    void operator()(FAST_RASTER* store) const {
        store->freeData();
        delete store;
    }
};
using FastStore = std::unique_ptr<FAST_RASTER, FastStoreDeleter>;
inline FastStore fastStore(const std::vector<u8>& pixels) {
    FastStore store(new FAST_RASTER);
    store->createBlank(PW, PH, RGBA8, 128, 128, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1),
                          const_cast<char*>(reinterpret_cast<const char*>(pixels.data())), FALSE);
    store->commit();
    return store;
}

// The box's pixels of a store, rows top first.
inline std::vector<u8> boxBytes(PIX_STORE* store, const BBOX& box) {
    std::vector<u8> out(std::size_t(box.viewWidth()) * box.viewHeight() * 4);
    store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

// The 3 x 3 box mean (body and links of the base effect; a free-standing
// object, never written to a file).
class BoxMeanEffect : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 30901;
    BoxMeanEffect() : EFFECT(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

    void initEffect(PIX_STORE* store, Otype type) override {
        EFFECT::initEffect(store, type);
        if (!statusFailed()) super_.initExtensions(store, type, LONG_POINT(1, 1), 3, 3);
    }
    void setTile(TILE* tile) override {
        EFFECT::setTile(tile);
        super_.attachTile(tile);
    }
    void viewMargin(std::int16_t* margin) override { *margin = 1; }
    Boolean isEquivalent(const EFFECT* other) override { return other && other->viewClassId() == CLASS_ID; }
    void duplicate(EFFECT** copy) override { *copy = new BoxMeanEffect; }

    // Row vectors of four-byte pixels: the first matrix summed into three
    // column sums, then one column in and one out per pixel.
    void loadPixelData(PIX_VEC_LIST* list) override {
        std::int32_t matrix[9 * 4], line[3 * 4];
        list->pushCursor();
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&v, &found); found && v && !statusFailed(); list->viewNext(&v, &found)) {
            if (v->viewStride() != 4) continue;
            std::int32_t further = 0;
            super_.initForPixVec(v, &further, matrix, FALSE);
            if (statusFailed()) break;
            std::uint32_t sums[3][4], window[4] = {0, 0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                for (int ch = 0; ch < 4; ++ch) {
                    std::uint32_t sum = 0;
                    for (int j = 0; j < 3; ++j) sum += std::uint32_t(matrix[(i * 3 + j) * 4 + ch]);
                    sums[i][ch] = sum;
                    window[ch] += sum;
                }
            }
            std::uint8_t* o = v->viewDataPtr();
            for (int ch = 0; ch < 4; ++ch) o[ch] = std::uint8_t((window[ch] + 4) / 9);
            for (std::int32_t p = 1, oldest = 0; p <= further; ++p, oldest = oldest == 2 ? 0 : oldest + 1) {
                super_.loadNextLine(line);
                o += 4;
                for (int ch = 0; ch < 4; ++ch) {
                    const std::uint32_t sum = std::uint32_t(line[ch] + line[4 + ch] + line[8 + ch]);
                    window[ch] += sum - sums[oldest][ch];
                    sums[oldest][ch] = sum;
                    o[ch] = std::uint8_t((window[ch] + 4) / 9);
                }
            }
        }
        list->popCursor();
    }

private:
    SUPER_TILE super_;
};

// The operation that applies it through its lens.
class BoxMeanOp : public EFFECT_OP_OF<BoxMeanOp, BoxMeanEffect> {
public:
    static constexpr Otype CLASS_ID = 30902;
    static constexpr std::int16_t KIND = 0;
    static constexpr const char* NEW_LOCATION = "BoxMeanOp::BoxMeanOp( )";
    static constexpr const char* DUPLICATE_LOCATION = "BoxMeanOp::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
    BoxMeanOp() : EFFECT_OP_OF(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}
    // It reads one pixel past what it writes.
    void viewRenderBorder(std::int16_t* out) override { *out = 1; }
};

}  // namespace benchpics
