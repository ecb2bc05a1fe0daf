// Diffuse: the effect and its operation (the rules are in the header).
#include "engine/effects/area/diffuse.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Scatters a picture by replacing square blocks of pixels with randomly chosen blocks nearby.
// initEffect turns the stored size and block size into a working block, a distance and a window;
// _perform then seeds the generator and runs copyTiles when the distance is 0 or diffuseTiles
// otherwise. diffuseTiles asks choose for one offset per block and carries the offsets of blocks
// cut by a tile border into the neighbouring tiles. The result depends on the order of the draws,
// so a change in tile order, block order or number of draws changes the picture for a given seed.
// DIFFUSE_OP passes its settings on to the effect.
constexpr const char* LOC_PERFORM = "DIFFUSE_EFFECT::_perform()";

// The two alpha steps depend on the alpha and the colour byte only: tables
// of 256 x 256 bytes built once from the single-precision rules.
struct DIFFUSE_ALPHA_TABLE {
    // The first index is the alpha, the second the colour byte.
    std::uint8_t at[256][256];
};

const DIFFUSE_ALPHA_TABLE& unpremultiplied() {
    static const DIFFUSE_ALPHA_TABLE table = [] {
        DIFFUSE_ALPHA_TABLE t{};
        // Rows 0 and 255 stay zero and must not be looked up; unpremultiplyPixels skips both
        // alphas.
        for (int a = 1; a < 255; ++a) {
            const float k = 255.0f / static_cast<float>(a);
            for (int c = 0; c < 256; ++c) {
                // Adding 0.5 before the cut rounds to nearest. Alpha 128 and colour 64 give 64 *
                // 1.9921875 + 0.5 = 128. A colour above its alpha would pass 255, so the result is
                // capped: 200 at alpha 128 becomes 255.
                const auto v = static_cast<std::int32_t>(static_cast<float>(c) * k + 0.5f);
                t.at[a][c] = static_cast<std::uint8_t>(std::min(v, 255));
            }
        }
        return t;
    }();
    return table;
}

const DIFFUSE_ALPHA_TABLE& premultiplied() {
    static const DIFFUSE_ALPHA_TABLE table = [] {
        DIFFUSE_ALPHA_TABLE t{};
        const float inverse = 1.0f / 255.0f;
        // Row 255 is left zero because premultiplyPixels skips opaque pixels. Row 0 is filled and
        // comes out as zeros.
        for (int a = 0; a < 255; ++a) {
            const float f = static_cast<float>(a) * inverse;
            for (int c = 0; c < 256; ++c) {
                const auto v = static_cast<std::int32_t>(static_cast<float>(c) * f + 0.5f);
                // The cap keeps a colour from exceeding its alpha. Alpha 128 and colour 128 give
                // 64.25 + 0.5, cut to 64, which undoes the step from 64 to 128 in the other table.
                t.at[a][c] = static_cast<std::uint8_t>(std::min(a, v));
            }
        }
        return t;
    }();
    return table;
}

void unpremultiplyPixels(std::uint8_t* p, std::size_t count, std::int32_t bpp) {
    const DIFFUSE_ALPHA_TABLE& table = unpremultiplied();
    for (std::size_t i = 0; i < count; ++i, p += bpp) {
        const std::int32_t a = p[0];
        // A clear pixel has no alpha to divide by and an opaque one would not change.
        if (a == 0 || a == 255) continue;
        for (std::int32_t c = 1; c < bpp; ++c) p[c] = table.at[a][p[c]];
    }
}

void premultiplyPixels(std::uint8_t* p, std::size_t count, std::int32_t bpp) {
    const DIFFUSE_ALPHA_TABLE& table = premultiplied();
    for (std::size_t i = 0; i < count; ++i, p += bpp) {
        const std::int32_t a = p[0];
        // Clear pixels are not skipped here as they are in unpremultiplyPixels: their colour bytes
        // become 0.
        if (a == 255) continue;
        for (std::int32_t c = 1; c < bpp; ++c) p[c] = table.at[a][p[c]];
    }
}

// The source pixel over the output pixel as the mode allows.
template <int MODE>
void putPixel(const std::uint8_t* source, std::uint8_t* out, std::int32_t bpp) {
    // The test covers every byte, the alpha included, and one failing byte keeps the whole pixel.
    // In mode 1 a source of 255, 90, 80, 70 does not replace 255, 80, 80, 75, because 70 is below
    // 75. Mode -1 is the mirror image, and equal bytes pass in both.
    if constexpr (MODE == 1) {
        for (std::int32_t k = 0; k < bpp; ++k)
            if (source[k] < out[k]) return;
    } else if constexpr (MODE == -1) {
        for (std::int32_t k = 0; k < bpp; ++k)
            if (source[k] > out[k]) return;
    }
    std::memcpy(out, source, static_cast<std::size_t>(bpp));
}

}  // namespace

// ---------------------------------------------------------------------------
// DIFFUSE_RANDOM

void DIFFUSE_RANDOM::seed(std::uint32_t seed) noexcept {
    // A zero seed would make every word of the table zero, as each word is a multiple of the one
    // before.
    if (seed == 0) seed = 1;
    table_[0] = seed;
    auto word = static_cast<std::int32_t>(seed);
    for (int i = 1; i < 31; ++i) {
        // Computes 16807 * word modulo 2147483647 by splitting the word, using 127773 * 16807 +
        // 2836 = 2147483647. Seed 1 gives 16807 as the second word. A negative remainder is
        // brought back into range by one addition, which also serves a seed that turns negative as
        // a signed word.
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        std::int64_t next = 16807 * lo - 2836 * hi;
        if (next < 0) next += 2147483647;
        word = static_cast<std::int32_t>(next);
        table_[i] = static_cast<std::uint32_t>(word);
    }
    front_ = 3;
    rear_ = 0;
    // The first 310 results, ten for each of the 31 words, are thrown away so that the seed
    // spreads through the table. Another count would change the picture that a recorded seed
    // gives.
    for (int i = 0; i < 310; ++i) next();
}

// ---------------------------------------------------------------------------
// DIFFUSE_EFFECT

DIFFUSE_EFFECT::DIFFUSE_EFFECT(const ImplConstr& ic) : REPLAYING_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    if (!startsReplaying()) {
        setNeighborhood(LONG_POINT(1, 1), 3, 3);
        setSize(NEW_SIZE);
        setMode(0);
        // Written straight into the body, because setBlockSize would also recompute the size.
        setBodyInt32(BLOCK_OFFSET, 1);
    }
    // This applies to loaded values as well: a block size of 0 or less becomes 1.
    if (viewBlockSize() <= 0) setBodyInt32(BLOCK_OFFSET, 1);
    window_width_ = NEIGHBOR_EFFECT::viewSize();
}

DIFFUSE_EFFECT::~DIFFUSE_EFFECT() = default;

void DIFFUSE_EFFECT::viewSize(long* out) const {
    // Even this const query refreshes window_width_ from the stored size.
    window_width_ = NEIGHBOR_EFFECT::viewSize();
    if (out) *out = window_width_;
}

std::int32_t DIFFUSE_EFFECT::viewDistance() const noexcept {
    const std::int32_t block = std::max(viewBlockSize(), 1);
    // In 64 bits: a stored size of the lowest int would overflow.
    const std::int64_t blocks = std::int64_t{NEIGHBOR_EFFECT::viewSize()} / block;
    // The stored size is block * (2 * distance + 1). Size 15 with block 3 is 5 blocks, so the
    // distance is (5 - 1) / 2 = 2. Sizes too small for one step give 0.
    return static_cast<std::int32_t>(std::max<std::int64_t>((blocks - 1) / 2, 0));
}

void DIFFUSE_EFFECT::setBlockSize(std::int32_t block) noexcept {
    // The old block size has to be read before the new one is stored below, since the block count
    // is derived from it.
    const std::int32_t old_block = std::max(viewBlockSize(), 1);
    window_width_ = NEIGHBOR_EFFECT::viewSize();
    // For a count of one or more this keeps an odd number and lowers an even one by 1. Size 15 at
    // block 3 is 5 blocks and stays 5, so a new block of 2 gives size 10; size 12 is 4 blocks and
    // becomes 3. The distance in blocks thus survives a change of block size.
    const std::int64_t blocks = (std::int64_t{window_width_} / old_block - 1) | 1;
    setSize(static_cast<long>(block * blocks));
    setBodyInt32(BLOCK_OFFSET, block);
}

void DIFFUSE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    // Only the working copy is limited; the stored block size stays as it is.
    block_ = std::clamp(viewBlockSize(), 1, BLOCK_HIGHEST);
    const std::int32_t size = NEIGHBOR_EFFECT::viewSize();
    // In 64 bits: a stored size of the lowest int would overflow.
    distance_ = static_cast<std::int32_t>(
        std::clamp<std::int64_t>((std::int64_t{size} / block_ - 1) / 2, 0, DISTANCE_HIGHEST));
    // One block for the middle and distance_ blocks on each side. Block 2 and distance 3 give a
    // side of 14 with the hot point at 6, which leaves 7 pixels to the right: the 6 of the reach
    // and the block's own second column.
    const std::int32_t side = block_ * (2 * distance_ + 1);
    if (distance_ == 0) {
        setNeighborhood(LONG_POINT(0, 0), block_, block_);
    } else {
        const std::int32_t h = distance_ * block_;
        setNeighborhood(LONG_POINT(h, h), side, side);
    }
    // The neighbourhood is set before the area set-up runs, and AREA_EFFECT's version is called
    // directly, so the neighbourhood set-up is a separate call at the end.
    AREA_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    // choose lets a block move only when a draw is divisible by this square, so at scale 2 about
    // one block in four moves.
    scale_square_ = s * s;
    const std::int32_t n = 2 * distance_ + 1;
    // An interior block has n * n - 1 candidates, its own place left out: 8 at distance 1. The
    // lower limit of 1 avoids a modulo of 0 at distance 0.
    interior_modulo_ = DIFFUSE_MODULO(static_cast<std::uint32_t>(std::max(n * n - 1, 1)));
    __initNeighborEffectSetup();
}

void DIFFUSE_EFFECT::releaseBuffers() { NEIGHBOR_EFFECT::releaseBuffers(); }

void DIFFUSE_EFFECT::loadPixelData(PIX_VEC_LIST* list) { EFFECT::loadPixelData(list); }

Boolean DIFFUSE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<const DIFFUSE_EFFECT*>(other) : nullptr;
    // The recorded random state is not compared, so two effects that count as equivalent may still
    // scatter differently.
    return o && o->NEIGHBOR_EFFECT::viewSize() == NEIGHBOR_EFFECT::viewSize() && o->viewMode() == viewMode() &&
                   o->viewBlockSize() == viewBlockSize()
               ? TRUE
               : FALSE;
}

void DIFFUSE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<DIFFUSE_EFFECT*>(other) : nullptr;
    if (!o || o == this || !o->viewBody() || !viewBody()) return;
    o->setMode(viewMode());
    // The block size goes straight into the body, because setBlockSize would derive a new size
    // from the target's old values.
    o->setBodyInt32(BLOCK_OFFSET, viewBlockSize());
    // The recorded state travels with the settings, although isEquivalent ignores it.
    o->setRecordedState(viewRecordedState());
    NEIGHBOR_EFFECT::copyParametersTo(o);
}

Boolean DIFFUSE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const DIFFUSE_EFFECT* a = nullptr;
    const DIFFUSE_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    const auto between = [t](std::int32_t from, std::int32_t to) {
        return static_cast<std::int32_t>(static_cast<float>(to - from) * t + static_cast<float>(from));
    };
    // The block size is interpolated first and kept at 1 or more, because the size below is
    // divided by it.
    const std::int32_t block = std::max(between(a->viewBlockSize(), b->viewBlockSize()), 1);
    // Turns the interpolated size back into a whole distance, so the stored size is again an odd
    // number of blocks. Halfway from block 1, size 3 to block 3, size 15 the values are 2 and 9; 9
    // / 2 = 4, k = (4 - 1) >> 1 = 1, and the size becomes 2 * 3 = 6. The mode is not touched.
    const std::int32_t k = (between(a->NEIGHBOR_EFFECT::viewSize(), b->NEIGHBOR_EFFECT::viewSize()) / block - 1) >> 1;
    setBodyInt32(BLOCK_OFFSET, block);
    setSize(static_cast<long>(block) * (2 * k + 1));
    return TRUE;
}

void DIFFUSE_EFFECT::_perform() {
    ENGINE_ROUTINE;
    draws_ = 0;
    // The pass seeds its generator from the recorded word when it replays;
    // otherwise it records the word it starts from and carries the state on
    // (a pass that draws nothing leaves it).
    const std::uint32_t seed = passStartState();
    // The start word is fetched before the state moves on, so this pass uses the word that a
    // replay would start from. At distance 0 no block is moved and the state stays.
    if (!isReplaying() && distance_ > 0) nextRandom();
    random_.seed(seed);
    PIX_STORE* store = viewSourceStore();
    if (!store || viewBytesPerPixel() <= 0 || !viewOutputBuffer()) return;
    if (distance_ == 0) {
        copyTiles(store);
    } else {
        diffuseTiles(store);
    }
}

void DIFFUSE_EFFECT::copyTiles(PIX_STORE* store) {
    ENGINE_ROUTINE;
    SESSION* const session = theSession;
    if (session) session->progressBegin();
    if (statusFailed()) return;
    const BBOX& region = viewRegion();
    const std::int32_t total = viewTileRows() * viewTileColumns();
    char* output = reinterpret_cast<char*>(viewOutputBuffer());
    std::int32_t done = 0;
    for (std::int32_t row = 0; row < viewTileRows() && !statusFailed(); ++row) {
        for (std::int32_t column = 0; column < viewTileColumns() && !statusFailed(); ++column) {
            moveToTile(row, column);
            if (session) session->progressReportCount(++done, total);
            if (statusFailed()) break;
            BBOX output_box;
            viewTileBox().intersect(region, output_box);
            // A tile outside the region has already been counted, so the progress count still
            // reaches the total.
            if (output_box.isEmpty()) continue;
            const BBOX picture_box = toPicturePixels(output_box);
            store->copyToPixelBuffer(viewPixelType(), picture_box, output, FALSE);
            if (statusFailed()) break;
            writeResult(output, picture_box, EFFECT_WRITE_COPY);
        }
    }
    // After a failure the progress is not closed here.
    if (!statusFailed() && session) session->progressEnd();
}

DIFFUSE_EFFECT::CHOICE DIFFUSE_EFFECT::choose(std::int32_t x, std::int32_t y, const BBOX& store_box) {
    CHOICE choice;
    const std::int32_t n = 2 * distance_ + 1;
    const std::int32_t h = distance_ * block_;
    // The number of the block's own cell when the n x n cells are counted row by row: 1 * 3 + 1 =
    // 4 at distance 1.
    const std::int32_t centre = distance_ * n + distance_;
    std::int32_t count = 0;
    // Tests whether the corner of every candidate block lies in the store. The box edges are
    // inclusive.
    const bool inside = x - h >= store_box.left && y - h >= store_box.top && x + h <= store_box.right &&
                        y + h <= store_box.bottom;
    if (inside) {
        count = n * n - 1;
    } else {
        // Near an edge the candidates are counted one by one: cells whose corner lies in the
        // store, without the block's own cell. cy grows with j, so the first row past the bottom
        // ends the walk.
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t cy = y - h + j * block_;
            if (cy < store_box.top) continue;
            if (cy > store_box.bottom) break;
            for (std::int32_t i = 0; i < n; ++i) {
                const std::int32_t cx = x - h + i * block_;
                if (cx < store_box.left || cx > store_box.right || (i == distance_ && j == distance_)) continue;
                ++count;
            }
        }
    }
    // A block without candidates takes no number from the generator.
    if (count == 0) return choice;
    ++draws_;
    // This number is drawn even when scale_square_ is 1 and its value goes unused. Leaving it out
    // would shift every later draw.
    const auto scale_draw = static_cast<std::uint32_t>(random_.next());
    if (scale_square_ != 1 && scale_draw % static_cast<std::uint32_t>(scale_square_) != 0) return choice;
    ++draws_;
    const auto r = static_cast<std::uint32_t>(random_.next());
    // interior_modulo_ was set up in initEffect for n * n - 1, the same value as count for an
    // interior block.
    std::int32_t pick = static_cast<std::int32_t>(inside ? interior_modulo_.of(r) : r % static_cast<std::uint32_t>(count));
    std::int32_t pi = 0, pj = 0;
    if (inside) {
        // Steps over the block's own cell. At distance 1 the picks 0 to 3 stay and 4 to 7 become 5
        // to 8, so pick 4 lands on cell 5, column 2 of row 1: one block to the right.
        if (pick >= centre) ++pick;
        pi = pick % n;
        pj = pick / n;
    } else {
        bool found = false;
        // This walk must use the same order and the same tests as the counting loop, because pick
        // counts down over exactly those cells.
        for (std::int32_t j = 0; j < n && !found; ++j) {
            const std::int32_t cy = y - h + j * block_;
            if (cy < store_box.top) continue;
            if (cy > store_box.bottom) break;
            for (std::int32_t i = 0; i < n; ++i) {
                const std::int32_t cx = x - h + i * block_;
                if (cx < store_box.left || cx > store_box.right || (i == distance_ && j == distance_)) continue;
                if (pick-- == 0) {
                    pi = i;
                    pj = j;
                    found = true;
                    break;
                }
            }
        }
    }
    choice.move = true;
    // The offsets are whole blocks from -h to h: with block 3 and distance 2, column 0 gives -6.
    choice.dx = static_cast<std::int16_t>(pi * block_ - h);
    choice.dy = static_cast<std::int16_t>(pj * block_ - h);
    return choice;
}

void DIFFUSE_EFFECT::diffuseTiles(PIX_STORE* store) {
    ENGINE_ROUTINE;
    const Otype type = viewPixelType();
    const std::int32_t bpp = viewBytesPerPixel();
    std::uint8_t* output = viewOutputBuffer();
    SESSION* const session = theSession;
    const BBOX store_box = viewStoreBox();
    const BBOX& region = viewRegion();
    char* buffer = nullptr;
    // Offsets of blocks cut by a tile border. The in vectors are read by the current tile, the out
    // vectors collected for the tile to the right or for the row of tiles below.
    std::vector<CHOICE> above_in, above_out, left_in, left_out;
    if (!region.isEmpty()) {
        store->createPixelBuffer(type, toPicturePixels(viewWindowBox()), &buffer);
        if (statusFailed() || !buffer) return;
        try {
            // The highest block index is (width - 1) / block_, so this length covers every index
            // used below.
            const auto columns = static_cast<std::size_t>(region.viewWidth() / block_ + 2);
            const auto rows = static_cast<std::size_t>(region.viewHeight() / block_ + 2);
            above_in.resize(columns);
            above_out.resize(columns);
            left_in.resize(rows);
            left_out.resize(rows);
        } catch (const std::bad_alloc&) {
            // This return skips the clean-up at the end of the method, so the buffer has to be
            // freed here.
            store->freeBuffer(buffer);
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
            return;
        }
    }
    if (session) session->progressBegin();
    auto* window = reinterpret_cast<std::uint8_t*>(buffer);
    const std::size_t window_bytes = static_cast<std::size_t>(viewWindowStride()) * viewWindowBox().viewHeight();
    const std::ptrdiff_t stride = viewWindowStride();
    const std::int32_t h = distance_ * block_;
    const std::int32_t total = viewTileRows() * viewTileColumns();
    const std::int32_t mode = viewMode();
    std::int32_t done = 0;
    for (std::int32_t row = 0; row < viewTileRows() && !statusFailed(); ++row) {
        for (std::int32_t column = 0; column < viewTileColumns() && !statusFailed(); ++column) {
            moveToTile(row, column);
            if (session) session->progressReportCount(++done, total);
            if (statusFailed()) break;
            BBOX output_box;
            viewTileBox().intersect(region, output_box);
            if (output_box.isEmpty()) continue;
            const BBOX& wb = viewWindowBox();
            // The constructor takes top, left, right, bottom, in that order. The box is the output
            // grown by the reach h on all four sides.
            const BBOX needed(output_box.top - h, output_box.left - h, output_box.right + h, output_box.bottom + h);
            BBOX inside;
            needed.intersect(store_box, inside);
            // Only the part of the window inside the store is read below, so the rest would
            // otherwise keep pixels of the tile before.
            std::memset(window, 0, window_bytes);
            readWindow(store, inside, window);
            if (statusFailed()) break;
            if (isPremultiplied() && bpp > 1) unpremultiplyPixels(window, window_bytes / static_cast<std::size_t>(bpp), bpp);
            const std::int32_t rows = output_box.viewHeight(), columns = output_box.viewWidth();
            // Output rows are packed without padding, so the stride follows the width of this
            // tile's output.
            const std::ptrdiff_t out_stride = static_cast<std::ptrdiff_t>(columns) * bpp;
            // The block's own pixels first.
            for (std::int32_t r = 0; r < rows; ++r)
                std::memcpy(output + r * out_stride,
                            window + (output_box.top + r - wb.top) * stride + (output_box.left - wb.left) * bpp,
                            static_cast<std::size_t>(out_stride));
            // Blocks are laid out from the corner of the region, not of the tile, so every tile
            // sees the same grid. With the region at 0, block 5 and a tile from 64 to 127, bx runs
            // from 12 to 25, and block 12 starts at 60 in the tile before.
            const std::int32_t ox = region.left, oy = region.top;
            const std::int32_t by0 = (output_box.top - oy) / block_, by1 = (output_box.bottom - oy) / block_;
            const std::int32_t bx0 = (output_box.left - ox) / block_, bx1 = (output_box.right - ox) / block_;
            for (std::int32_t by = by0; by <= by1; ++by) {
                const std::int32_t y = oy + by * block_;
                for (std::int32_t bx = bx0; bx <= bx1; ++bx) {
                    const std::int32_t x = ox + bx * block_;
                    CHOICE choice;
                    // A block that starts above or to the left was already given its offset, and
                    // drawing again would tear it at the border and shift later draws. The row
                    // above is asked first, so a block cut at the tile's upper left corner is
                    // taken from above_in.
                    if (y < output_box.top) {
                        choice = above_in[static_cast<std::size_t>(bx)];
                    } else if (x < output_box.left) {
                        choice = left_in[static_cast<std::size_t>(by)];
                    } else {
                        choice = choose(x, y, store_box);
                    }
                    // Saved before the test for a move, so that a block that stays put does so in
                    // the next tile too. A reused offset is saved again when the block reaches
                    // past this tile as well.
                    if (x + block_ - 1 > output_box.right) left_out[static_cast<std::size_t>(by)] = choice;
                    if (y + block_ - 1 > output_box.bottom) above_out[static_cast<std::size_t>(bx)] = choice;
                    if (!choice.move) continue;
                    // With one-pixel blocks the chosen corner is the whole source, and choose only
                    // returns corners inside the store, so no bounds tests are needed.
                    if (block_ == 1) {
                        // One pixel, its source inside the store.
                        const std::uint8_t* source =
                            window + (y + choice.dy - wb.top) * stride + (x + choice.dx - wb.left) * bpp;
                        std::uint8_t* out = output + (y - output_box.top) * out_stride + (x - output_box.left) * bpp;
                        if (mode == 1) {
                            putPixel<1>(source, out, bpp);
                        } else if (mode == -1) {
                            putPixel<-1>(source, out, bpp);
                        } else if (bpp == 4) {
                            std::memcpy(out, source, 4);
                        } else {
                            std::memcpy(out, source, static_cast<std::size_t>(bpp));
                        }
                        continue;
                    }
                    // Clips the block to this tile's output; its other pixels are written by the
                    // tiles they belong to, with the same offset.
                    const std::int32_t y0 = std::max(y, output_box.top), y1 = std::min(y + block_ - 1, output_box.bottom);
                    const std::int32_t x0 = std::max(x, output_box.left), x1 = std::min(x + block_ - 1, output_box.right);
                    for (std::int32_t py = y0; py <= y1; ++py) {
                        const std::int32_t sy = py + choice.dy;
                        // choose only checks the source block's corner, so a larger block can
                        // reach past the store. With the store ending at 99 and a source corner at
                        // 98, block 3 copies columns 98 and 99, and the pixels of its third column
                        // keep their own values.
                        if (sy < store_box.top || sy > store_box.bottom) continue;
                        for (std::int32_t px = x0; px <= x1; ++px) {
                            const std::int32_t sx = px + choice.dx;
                            if (sx < store_box.left || sx > store_box.right) continue;
                            const std::uint8_t* source = window + (sy - wb.top) * stride + (sx - wb.left) * bpp;
                            std::uint8_t* out = output + (py - output_box.top) * out_stride + (px - output_box.left) * bpp;
                            if (mode == 1) {
                                putPixel<1>(source, out, bpp);
                            } else if (mode == -1) {
                                putPixel<-1>(source, out, bpp);
                            } else {
                                putPixel<0>(source, out, bpp);
                            }
                        }
                    }
                }
            }
            // Done after all moves, because putPixel compares source and output bytes and the
            // window is not multiplied by the alpha at that point.
            if (bpp > 1) premultiplyPixels(output, static_cast<std::size_t>(rows) * columns, bpp);
            writeResult(reinterpret_cast<char*>(output), toPicturePixels(output_box), EFFECT_WRITE_COPY);
            if (statusFailed()) break;
            // What this tile collected on its right border becomes the input of the next tile in
            // the row.
            std::swap(left_in, left_out);
        }
        // Swapped only after a whole row of tiles, since above_in is read by every tile of the
        // row.
        std::swap(above_in, above_out);
    }
    {
        ENGINE_ROUTINE;
        // Reached after success and after a break on failure alike: the buffer is freed in both
        // cases, but the progress is closed only on success.
        const bool failed = statusFailed();
        if (failed) openLevel();
        if (session && !failed) session->progressEnd();
        if (buffer) store->freeBuffer(buffer);
    }
}

// ---------------------------------------------------------------------------
// DIFFUSE_OP

DIFFUSE_EFFECT* DIFFUSE_OP::viewDiffuseEffect() const noexcept { return dynamic_cast<DIFFUSE_EFFECT*>(viewEffect()); }

void DIFFUSE_OP::setSize(std::int32_t size) noexcept {
    if (DIFFUSE_EFFECT* effect = viewDiffuseEffect()) effect->setSize(size);
}

void DIFFUSE_OP::setMode(std::int32_t mode) noexcept {
    if (DIFFUSE_EFFECT* effect = viewDiffuseEffect()) effect->setMode(mode);
}

void DIFFUSE_OP::setBlockSize(std::int32_t block) noexcept {
    // Goes through the effect's own setter, which adjusts the size so that the distance in blocks
    // is kept.
    if (DIFFUSE_EFFECT* effect = viewDiffuseEffect()) effect->setBlockSize(block);
}

void DIFFUSE_OP::viewParameters(GEOM_INTERP** interp, std::int32_t* mode, std::int32_t* size,
                                std::int32_t* block) const {
    if (interp) *interp = const_cast<DIFFUSE_OP*>(this)->viewBrush();
    const DIFFUSE_EFFECT* effect = viewDiffuseEffect();
    // Without an effect, size, mode and block are all answered as 0.
    long s = 0;
    if (effect) effect->viewSize(&s);
    if (mode) *mode = effect ? effect->viewMode() : 0;
    if (size) *size = static_cast<std::int32_t>(s);
    if (block) *block = effect ? effect->viewBlockSize() : 0;
}

void DIFFUSE_OP::viewMargin(std::int16_t* margin) const {
    if (!margin) return;
    *margin = 0;
    // The margin stays 0 when there is no effect to ask.
    if (DIFFUSE_EFFECT* effect = viewDiffuseEffect()) effect->viewMargin(margin);
}

void DIFFUSE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateReplaying(mgr, out, is_new);
}

void DIFFUSE_OP::scaleEffectBy(float x_factor, float y_factor) {
    DIFFUSE_EFFECT* effect = viewDiffuseEffect();
    if (!effect) return;
    // The sum of the two factors; the 0.5 in the lines below turns it into their mean.
    const float x = x_factor + y_factor;
    const std::int32_t block = std::max(effect->viewBlockSize(), 1);
    // The distance is worked out from the old block size, before that is overwritten.
    const std::int32_t d = (effect->NEIGHBOR_EFFECT::viewSize() / block - 1) / 2;
    // The distance is rounded, the block size below is cut off. With both factors 2, block 3 and
    // size 9, x is 4 and d is 1: the distance is (4 + 1) * 0.5 = 2.5, cut to 2, and the block is
    // 6, limited to 5.
    const std::int32_t distance = std::clamp(static_cast<std::int32_t>((x * static_cast<float>(d) + 1.0f) * 0.5f), 0, 10);
    const std::int32_t new_block = std::clamp(static_cast<std::int32_t>(x * static_cast<float>(block) * 0.5f), 1, 5);
    effect->setBodyInt32(DIFFUSE_EFFECT::BLOCK_OFFSET, new_block);
    // Size and block are written together so that they keep matching: block 5 and distance 2 give
    // 5 * 5 = 25.
    effect->setSize(static_cast<long>(new_block) * (2 * distance + 1));
}

// ---------------------------------------------------------------------------

void registerDiffuseClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<DIFFUSE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<DIFFUSE_OP>();
    // Ties the operation class to its effect class in the catalogue, the operation being the first
    // argument.
    registerEffectPairOf<DIFFUSE_OP, DIFFUSE_EFFECT>();
    registerCachedObject("DiffuseOp", makeCachedObject<DIFFUSE_OP>);
}
