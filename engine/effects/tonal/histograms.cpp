// HISTOGRAM and HISTOGRAM_ARRAY (the rules are in the header).
#include "engine/effects/tonal/histograms.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

// ---------------------------------------------------------------------------
// HISTOGRAM

HISTOGRAM& HISTOGRAM::operator=(const HISTOGRAM& other) noexcept {
    // memcpy must not be given overlapping ranges, hence the self test. The copy constructor runs
    // through here as well.
    if (this != &other) std::memcpy(counts_, other.counts_, sizeof counts_);
    return *this;
}

// Plain int32 cells have no padding, so comparing bytes is the same as comparing counts.
bool HISTOGRAM::operator==(const HISTOGRAM& other) const noexcept {
    return std::memcmp(counts_, other.counts_, sizeof counts_) == 0;
}

void HISTOGRAM::clear() noexcept { std::memset(counts_, 0, sizeof counts_); }

// Two passes: one for the total, one for the running sums. The results are gathered in a local
// array and copied at the end, so out may be this same histogram.
void HISTOGRAM::makeCumulative(HISTOGRAM& out) const noexcept {
    std::int32_t total = 0;
    // The sum is taken in unsigned arithmetic so that a very large total wraps instead of
    // overflowing a signed integer, which would be undefined.
    for (int i = 0; i < LEVELS; ++i) total = static_cast<std::int32_t>(static_cast<std::uint32_t>(total) + counts_[i]);
    // Also keeps the division below from having a zero divisor.
    if (total == 0) {
        out.clear();
        return;
    }
    // With 51 pixels at level 0 and 204 at level 255 the total is 255 and d is a little over 1, as
    // the float lies slightly above 1/255. out[0] is then 50 rather than 51, and out[255] is 254.
    // An exact 1/255 would change these results.
    const float f = std::bit_cast<float>(CUMULATIVE_FACTOR_BITS);
    const double d = static_cast<double>(total) * static_cast<double>(f);
    std::int32_t sum = 0;
    std::int32_t result[LEVELS];
    for (int i = 0; i < LEVELS; ++i) {
        sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + counts_[i]);
        result[i] = static_cast<std::int32_t>(static_cast<double>(sum) / d);
    }
    std::memcpy(out.counts_, result, sizeof result);
}

long HISTOGRAM::viewMaxCount() const noexcept {
    long best = -1;
    for (int i = 0; i < LEVELS; ++i) best = std::max<long>(best, counts_[i]);
    return best;
}

// ---------------------------------------------------------------------------
// HISTOGRAM_ARRAY

HISTOGRAM_ARRAY& HISTOGRAM_ARRAY::operator=(const HISTOGRAM_ARRAY& other) noexcept {
    if (this != &other)
        for (int k = 0; k < COUNT; ++k) histograms_[k] = other.histograms_[k];
    return *this;
}

// Stops at the first histogram that differs.
bool HISTOGRAM_ARRAY::operator==(const HISTOGRAM_ARRAY& other) const noexcept {
    for (int k = 0; k < COUNT; ++k)
        if (!(histograms_[k] == other.histograms_[k])) return false;
    return true;
}

void HISTOGRAM_ARRAY::clear() noexcept {
    for (HISTOGRAM& h : histograms_) h.clear();
}

// This changes the array itself, so a second call adds histograms 1 to 3 once more: counts 1, 2,
// 3, 4 at a level give 10 in histogram 0, then 19. Callers that still need the separate counts
// must work on a copy. In out, histograms 1 to 3 are left as they were.
void HISTOGRAM_ARRAY::makeCombinedCumulative(HISTOGRAM_ARRAY& out) noexcept {
    std::int32_t* first = histograms_[0].viewCounts();
    for (int k = 1; k < COUNT; ++k) {
        const std::int32_t* c = histograms_[k].viewCounts();
        for (int i = 0; i < HISTOGRAM::LEVELS; ++i)
            first[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(first[i]) + c[i]);
    }
    histograms_[0].makeCumulative(out.histograms_[0]);
}

long HISTOGRAM_ARRAY::viewMaxCombinedCount(long* level) const noexcept {
    long best = -1, at = 0;
    for (int i = 0; i < HISTOGRAM::LEVELS; ++i) {
        long sum = 0;
        for (int k = 0; k < COUNT; ++k) sum += histograms_[k].count(i);
        // The >= makes a later level win a tie: sums of 5 at levels 3 and 9 answer level 9.
        if (sum >= best) {
            best = sum;
            at = i;
        }
    }
    // The level is optional; null asks for the sum alone.
    if (level) *level = at;
    return best;
}

long HISTOGRAM_ARRAY::viewMaxCount() const noexcept {
    long best = -1;
    for (int k = 0; k < COUNT; ++k) best = std::max(best, histograms_[k].viewMaxCount());
    return best;
}

// The count is zeroed before the range test, so a level outside 0..255 answers 0 instead of
// reading past the counts.
void HISTOGRAM_ARRAY::viewCombinedCount(long level, long& count) const noexcept {
    count = 0;
    if (level < 0 || level >= HISTOGRAM::LEVELS) return;
    for (int k = 0; k < COUNT; ++k) count += histograms_[k].count(static_cast<int>(level));
}

namespace {

// The level of a component v under alpha a, min(v x 255 / a, 255), for
// every a from 1 and every v (row 0 unused): a lookup in place of a
// division per component.
struct HISTOGRAM_LEVELS {
    // First index the alpha, second the component byte.
    std::uint8_t at[256][256];
};

// Built once, on the first call. C++ guarantees that a local static is initialized by one thread
// while others wait, which matters because the counting workers reach this function at the same
// time.
const HISTOGRAM_LEVELS& histogramLevels() {
    static const HISTOGRAM_LEVELS levels = [] {
        HISTOGRAM_LEVELS t{};
        // Starts at alpha 1 to avoid dividing by zero; row 0 keeps its zeros from the initializer.
        // Under alpha 128 a byte of 64 gives 64 x 255 / 128 = 127, and a byte of 200 would give
        // 398 and is held to 255.
        for (int a = 1; a < 256; ++a)
            for (int v = 0; v < 256; ++v) t.at[a][v] = static_cast<std::uint8_t>(std::min(v * 255 / a, 255));
        return t;
    }();
    return levels;
}

}  // namespace

// The mask keeps the index inside the table for any int: 256 reads row 0. The row belongs to the
// static table, so the pointer stays valid and must not be freed.
const std::uint8_t* histogramLevelRow(int alpha) noexcept { return histogramLevels().at[alpha & 255]; }

namespace {

template <int COLOURS>
void countLevels(const std::uint8_t* pixels, std::int32_t count, std::int32_t bytes, std::int32_t* const* into) noexcept {
    // The table is fetched once outside the loop, so the check for its initialization isn't
    // repeated for each pixel.
    const HISTOGRAM_LEVELS& levels = histogramLevels();
    // The step is the pixel's full size, not COLOURS + 1, so channels beyond the counted ones are
    // passed over.
    for (std::int32_t i = 0; i < count; ++i, pixels += bytes) {
        const int a = pixels[0];
        if (a == 0) continue;
        // For an opaque pixel the table row is the identity (v x 255 / 255 = v), so the byte
        // serves as the level directly.
        if (a == 255) {
            for (int j = 1; j <= COLOURS; ++j) ++into[j - 1][pixels[j]];
        } else {
            const std::uint8_t* row = levels.at[a];
            for (int j = 1; j <= COLOURS; ++j) ++into[j - 1][row[pixels[j]]];
        }
    }
}

}  // namespace

// The type is tested before it indexes the channel and size tables. Bad input adds nothing and
// reports nothing.
void HISTOGRAM_ARRAY::countPixels(const std::uint8_t* pixels, std::int32_t count, Otype type) noexcept {
    if (!pixels || count <= 0 || type <= 0 || type >= PIX_CONVERTER_TYPES) return;
    const std::int32_t c = pixChannelCount[type];
    const std::int32_t bytes = pixBytesPerPixel[type];
    // countLevels reads one byte for each channel with the alpha first, so a type without a colour
    // channel after its alpha, or with another byte layout, is left out.
    if (c <= 1 || bytes != c) return;
    std::int32_t* into[COUNT];
    for (int k = 0; k < COUNT; ++k) into[k] = histograms_[k].viewCounts();
    // The colour count becomes a template argument, so the inner loop has a fixed length: ARGB has
    // 4 channels and takes case 3. The limit of COUNT keeps the index within the four histograms.
    switch (std::min(c - 1, COUNT)) {
    case 1: countLevels<1>(pixels, count, bytes, into); break;
    case 2: countLevels<2>(pixels, count, bytes, into); break;
    case 3: countLevels<3>(pixels, count, bytes, into); break;
    default: countLevels<4>(pixels, count, bytes, into); break;
    }
}

// Integer sums, wrapping like those of makeCumulative, so the order in which partial arrays are
// added can't alter the result.
void HISTOGRAM_ARRAY::add(const HISTOGRAM_ARRAY& other) noexcept {
    for (int k = 0; k < COUNT; ++k) {
        std::int32_t* mine = histograms_[k].viewCounts();
        const std::int32_t* theirs = other.histograms_[k].viewCounts();
        for (int i = 0; i < HISTOGRAM::LEVELS; ++i)
            mine[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(mine[i]) + theirs[i]);
    }
}

// Adds to the counts without clearing them. A null or empty vector, or a type outside the
// converter range, leaves them unchanged.
void HISTOGRAM_ARRAY::updateHistogramArrForPixVec(PIX_VEC* vec) {
    if (!vec) return;
    const Otype type = vec->viewPixelType();
    const std::int32_t n = vec->viewCount();
    if (n <= 0 || type <= 0 || type >= PIX_CONVERTER_TYPES) return;
    const std::int32_t bytes = pixBytesPerPixel[type];
    if (bytes <= 1) return;
    // Contiguous vectors are counted from blocks of at most BLOCK_BYTES
    // (copied first, as a vector may alias a tile being written); others
    // pixel by pixel.
    std::uint8_t block[BLOCK_BYTES];
    // Whole pixels only: 1500 / 4 = 375 for a four-byte type, so a contiguous vector of 1000 such
    // pixels is counted in parts of 375, 375 and 250.
    const std::int32_t per_block = BLOCK_BYTES / bytes;
    // Only when the stride equals the pixel size can one memcpy take several pixels; otherwise
    // part is 1 and each pixel is addressed through pixelAt.
    const bool contiguous = vec->viewStride() == bytes;
    for (std::int32_t first = 0; first < n;) {
        const std::int32_t part = contiguous ? std::min(per_block, n - first) : 1;
        std::memcpy(block, vec->pixelAt(first), static_cast<std::size_t>(part) * static_cast<std::size_t>(bytes));
        countPixels(block, part, type);
        first += part;
    }
}

// The list's vectors supply positions and lengths; the pixels counted come from the tile. One
// single-pixel vector and one row vector are reused for the whole walk, being attached to the tile
// and detached again for each entry.
void HISTOGRAM_ARRAY::updateHistogramArrForPixVecList(LINKED_LIST* vectors, TILE* tile) {
    ENGINE_ROUTINE;
    auto* list = dynamic_cast<PIX_VEC_LIST*>(vectors);
    if (!list || !tile) return;
    const Otype type = tile->viewPixelType();
    SCAN_PIXEL pixel(type, nullptr);
    SCAN_PIX_ROW row(type, 0, nullptr);
    // Vector positions are relative to the same origin as the tile's, so subtracting it gives tile
    // coordinates: x 130 in a tile starting at 128 becomes 2.
    std::int32_t left = 0, top = 0;
    tile->viewOrigin(&left, &top);
    // Paired with popCursor at the end. Inside the loop leave by break, not by return, or the
    // cursor stays pushed.
    list->pushCursor();
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&v, &found); found && v && !statusFailed(); list->viewNext(&v, &found)) {
        const std::int32_t n = v->viewCount();
        // Tested before the kind, so an empty column vector is skipped without an error.
        if (n == 0) continue;
        const Otype kind = v->viewKind();
        const bool single = kind == PIX_VEC_PIXEL || kind == PIX_VEC_PIXEL_COPY;
        const bool is_row = kind == PIX_VEC_ROW || kind == PIX_VEC_ROW_COPY;
        if (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) {
            reportError(HISTOGRAM_COLUMNS, MSG_HISTOGRAM_COLUMNS, LOC_HISTOGRAM_LIST);
            break;
        }
        if (!single && !is_row) {
            reportError(HISTOGRAM_BAD_VECTOR, MSG_HISTOGRAM_BAD_VECTOR, LOC_HISTOGRAM_LIST);
            break;
        }
        PIX_VEC* scan = nullptr;
        if (single) {
            tile->attach(v->viewX() - left, v->viewY() - top, &pixel);
            scan = &pixel;
        } else {
            tile->attach(v->viewX() - left, v->viewY() - top, static_cast<std::uint32_t>(n), &row);
            scan = &row;
        }
        // A failed attach leaves before the detach below, which is meant for a vector that was
        // attached.
        if (statusFailed()) break;
        updateHistogramArrForPixVec(scan);
        {
            ENGINE_ROUTINE;
            // The detach has to run even if a failure is pending, so it gets a status level of its
            // own.
            if (statusFailed()) openLevel();
            if (single) {
                tile->detach(&pixel);
            } else {
                tile->detach(&row);
            }
        }
    }
    list->popCursor();
}

// Clearing comes first, so when there is no current picture the counts are zero, while pixel_type
// and store keep the caller's values. Otherwise, with from_current_picture, both are overwritten
// and also serve as results for the caller.
void HISTOGRAM_ARRAY::updateHistogramArr(GEOM_INTERP* interp, Boolean from_current_picture, Boolean read_current,
                                         Otype& pixel_type, PIX_STORE*& store) {
    ENGINE_ROUTINE;
    clear();
    if (from_current_picture) {
        PICTURE* picture = nullptr;
        if (theSession) theSession->viewCurrentPicture(&picture);
        if (!picture) return;
        // A picture shown in a window has no display store of its own: its
        // current store is what it shows.
        store = picture->viewDisplayStore();
        if (!store) store = picture->viewCurrentStore();
        // A picture with neither store gives type 0 and a null store, and the walk below then
        // returns at once.
        pixel_type = store ? store->pixelType() : 0;
    }
    _updateHistogramArrForTiles(interp, pixel_type, store, read_current);
}

namespace {

// One covered run of a tile: count stored pixels from (x, y).
struct COUNT_RUN {
    // Position in the store's coordinates, not the tile's; countTileRuns converts it.
    std::int32_t x;
    std::int32_t y;
    std::int32_t count;
};

// An opened tile and the runs to count in it.
struct COUNT_TILE {
    // Held open from viewTile or viewPreviousTile until countWave releases it.
    TILE* tile = nullptr;
    std::vector<COUNT_RUN> runs;
};

// The runs of one tile counted into an array (a worker's part).
void countTileRuns(const COUNT_TILE& t, Otype type, HISTOGRAM_ARRAY& into) {
    TILE* tile = t.tile;
    std::int32_t ox = 0, oy = 0;
    tile->viewOrigin(&ox, &oy);
    std::int32_t w = 0, h = 0;
    tile->viewSize(&w, &h);
    // Held to at least 1 because it divides the coordinates below.
    const std::int32_t s = std::max(tile->viewScale(), 1);
    const std::int32_t bytes = tile->viewPixelBytes();
    for (const COUNT_RUN& r : t.runs) {
        // With scale 2 and a tile origin of 128, a run at x 140 starts at stored column (140 -
        // 128) / 2 = 6.
        const std::int32_t row = (r.y - oy) / s, column = (r.x - ox) / s;
        if (row < 0 || row >= h || column < 0 || column >= w) continue;
        // The run is cut at the tile's right edge, so the read stays in its row: from column 120
        // of a 128-wide tile a run of 20 counts 8 pixels.
        const std::int32_t n = std::min(r.count, w - column);
        into.countPixels(tile->viewPixels() + row * tile->viewRowBytes() + column * bytes, n, type);
    }
}

}  // namespace

// For each tile the geometry is drawn into the shared list and turned into runs on the calling
// thread; tiles with runs gather in a wave, which workers then count. New counts are added to
// those already present. A missing interpreter, store or session ends the call without an error.
void HISTOGRAM_ARRAY::_updateHistogramArrForTiles(GEOM_INTERP* interp, Otype pixel_type, PIX_STORE* store,
                                                  Boolean read_current) {
    ENGINE_ROUTINE;
    if (!interp || !store || !theSession) return;
    PIX_VEC_LIST* list = theSession->viewSharedPixVecList();
    if (statusFailed() || !list) return;
    list->clear();
    list->setPixelType(GRAY8);
    list->setScale(static_cast<std::int32_t>(store->scaleFactor()));
    if (statusFailed()) return;
    BBOX store_box, op_box, box;
    store->viewBBox(&store_box);
    interp->viewOpBBox(op_box);
    if (statusFailed()) return;
    op_box.intersect(store_box, box);
    // Nothing of the geometry lies on the store, so no tile is interpreted or opened.
    if (box.isEmpty()) return;
    list->clear();
    // The fallback to GRAY8 concerns the list alone; the workers count with the pixel_type that
    // was passed in.
    list->setPixelType(pixel_type > 0 && pixel_type < 14 ? pixel_type : GRAY8);
    if (statusFailed()) return;
    // The range starts out empty, so the loops don't run unless viewTileRange fills it.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(box, &r0, &c0, &r1, &c1);
    const auto scale = static_cast<std::int32_t>(store->scaleFactor());

    const std::int32_t threads = std::max(ENGINE_THREADS::viewThreadCount(), 1);
    // Bounds how many tiles are open at once: with 8 threads a wave is counted and released when
    // it reaches 32 tiles.
    const std::size_t wave_size = static_cast<std::size_t>(4 * threads);
    std::vector<COUNT_TILE> wave;
    // The wave's tiles counted by the workers, the partials added in worker
    // order, the tiles released in tile order.
    const auto countWave = [&]() {
        // An empty wave would give zero workers and a division by zero below.
        if (wave.empty()) return;
        const auto workers = static_cast<std::int32_t>(std::min<std::size_t>(wave.size(), threads));
        std::vector<HISTOGRAM_ARRAY> partial(static_cast<std::size_t>(workers));
        // Rounded up so that no tile is left over: 10 tiles and 4 workers give 3 each, split 3, 3,
        // 3 and 1. With 9 tiles and 8 workers it is 2 each; worker 5 would start at 10, past the
        // end, and its loop runs zero times.
        const std::size_t per = (wave.size() + workers - 1) / workers;
        // Each worker writes to its own partial array and reads its own tiles, so no lock is
        // needed. The lambda refers to locals and the partials are read right after, so the tasks
        // must have finished when runTasks returns.
        ENGINE_THREADS::runTasks(
            workers,
            [&](std::int32_t w) {
                const std::size_t from = static_cast<std::size_t>(w) * per;
                const std::size_t to = std::min(wave.size(), from + per);
                for (std::size_t i = from; i < to; ++i)
                    countTileRuns(wave[i], pixel_type, partial[static_cast<std::size_t>(w)]);
            },
            nullptr);
        for (const HISTOGRAM_ARRAY& p : partial) add(p);
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        // Tiles must be released after a failure too, hence the separate status level.
        if (failed) openLevel();
        for (COUNT_TILE& t : wave) store->releaseTile(t.tile);
        // Emptying the wave prevents the next call from releasing the same tiles again.
        wave.clear();
    };

    for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
        for (std::int32_t c = c0; c <= c1 && !statusFailed(); ++c) {
            BBOX tile_box, roi;
            store->viewTileBBox(r, c, &tile_box);
            tile_box.intersect(box, roi);
            if (roi.isEmpty()) continue;
            // Each tile's part is interpreted on its own.
            interp->initForInterpreting(scale);
            // The region is set after the interpreter is initialized for this tile, and
            // endInterpreting below closes the pair before the next tile starts.
            interp->setROI(roi);
            COUNT_TILE entry;
            Boolean done = FALSE;
            // One tile may take several rounds. The list is emptied before each round, so
            // positions are copied into entry.runs as plain values rather than kept as pointers to
            // vectors.
            while (!done && !statusFailed()) {
                list->clear();
                interp->interpretGeom(list, &done, FALSE);
                if (statusFailed()) break;
                PIX_VEC* v = nullptr;
                Boolean found = FALSE;
                for (list->viewFirst(&v, &found); found && v && !statusFailed(); list->viewNext(&v, &found)) {
                    const std::int32_t n = v->viewCount();
                    if (n == 0) continue;
                    const Otype kind = v->viewKind();
                    // The break leaves the vector loop; the reported failure then ends the round
                    // loop and both tile loops.
                    if (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) {
                        reportError(HISTOGRAM_COLUMNS, MSG_HISTOGRAM_COLUMNS, LOC_HISTOGRAM_LIST);
                        break;
                    }
                    // Relies on the order of the kind values: columns were dealt with above, and
                    // what remains between the first pixel kind and the copied row is a pixel or a
                    // row.
                    if (kind < PIX_VEC_PIXEL || kind > PIX_VEC_ROW_COPY) {
                        reportError(HISTOGRAM_BAD_VECTOR, MSG_HISTOGRAM_BAD_VECTOR, LOC_HISTOGRAM_LIST);
                        break;
                    }
                    const bool single = kind == PIX_VEC_PIXEL || kind == PIX_VEC_PIXEL_COPY;
                    entry.runs.push_back(COUNT_RUN{v->viewX(), v->viewY(), single ? 1 : n});
                }
            }
            {
                ENGINE_ROUTINE;
                // The interpreter is closed whether or not the rounds failed.
                if (statusFailed()) openLevel();
                interp->endInterpreting();
            }
            // The runs drawn before a failure are still counted.
            if (!entry.runs.empty()) {
                ENGINE_ROUTINE;
                const bool failed = statusFailed();
                if (failed) openLevel();
                TILE* tile = nullptr;
                // read_current chooses between the tile's present pixels and those of its previous
                // version.
                if (read_current) {
                    store->viewTile(r, c, &tile);
                } else {
                    store->viewPreviousTile(r, c, &tile);
                }
                // The failure test refers to the level opened for this block, so an earlier
                // failure doesn't keep the tile out of the wave. If the tile can't be had, its
                // runs are dropped with entry.
                if (!statusFailed() && tile) {
                    entry.tile = tile;
                    wave.push_back(std::move(entry));
                }
            }
            // After a failure the wave is counted at once, since the loops are about to stop.
            if (wave.size() >= wave_size || statusFailed()) countWave();
        }
    }
    // Takes the tiles of the last, partly filled wave; after a failure the wave is already empty
    // and this does nothing.
    countWave();
    const bool failed = statusFailed();
    if (failed) openLevel();
    // The list is shared through the session, so it is left empty for its next user.
    list->clear();
    interp->endInterpreting();
}

// The image must hold IMAGE_BYTES bytes. Assembling each count from single bytes makes the result
// independent of the host's byte order and of alignment: 0x2C, 0x01, 0, 0 is 300. Each byte is
// widened to unsigned first so that the shift by 24 can't reach a sign bit.
void HISTOGRAM_ARRAY::readImage(const std::uint8_t* image) noexcept {
    for (int k = 0; k < COUNT; ++k) {
        const std::uint8_t* p = image + 8 + HISTOGRAM_BYTES * static_cast<std::size_t>(k);
        for (int i = 0; i < HISTOGRAM::LEVELS; ++i, p += 4)
            histograms_[k].setCount(i, static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                                                 static_cast<std::uint32_t>(p[1]) << 8 |
                                                                 static_cast<std::uint32_t>(p[2]) << 16 |
                                                                 static_cast<std::uint32_t>(p[3]) << 24));
    }
}

// The mirror of readImage: 300 is stored as 0x2C, 0x01, 0, 0. The last byte written is at 8 + 3 x
// 1028 + 1023 = 4115, so the buffer needs the full IMAGE_BYTES.
void HISTOGRAM_ARRAY::writeImage(std::uint8_t* image) const noexcept {
    for (int k = 0; k < COUNT; ++k) {
        std::uint8_t* p = image + 8 + HISTOGRAM_BYTES * static_cast<std::size_t>(k);
        for (int i = 0; i < HISTOGRAM::LEVELS; ++i, p += 4) {
            const auto v = static_cast<std::uint32_t>(histograms_[k].count(i));
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v >> 16);
            p[3] = static_cast<std::uint8_t>(v >> 24);
        }
    }
}
