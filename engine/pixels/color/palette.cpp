/*
 * Reduces counted pixels to a palette of at most 256 colours and finds an entry near a given
 * colour. Counting fills two tables that must agree, a histogram and a bit set of its non-zero
 * cells; the box cutting reads both, and the finished box tree is flattened into two-byte records
 * that the recolouring and the search walk. The order is reset, counting, build, lookup: a
 * finishing build frees the counters, and counting without counters does nothing. A failed
 * allocation leaves null pointers, which the counting and lookup methods test before use.
 */
#include "engine/pixels/color/palette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"

namespace {

using u8 = std::uint8_t;

// The count black is given when it is forced into the palette. In a box's sum
// it counts as minus one, so that a box of black and one single pixel counts 0
// and every busier box is split before it.
constexpr std::uint32_t FORCED = 0xFFFFFFFFu;
// Counts of counted pixels stop here.
constexpr std::uint32_t SATURATED = 0xFFFFFFFEu;
// Larger than any squared distance between two cells (3 x 31^2 = 2,883).
constexpr int FAR = 3072;

constexpr const char* LOC_RESET = "INDEX_COLOR_TABLE::reset()";
constexpr const char* LOC_BUILD = "INDEX_COLOR_TABLE::build( PIXEL_BUFFER_INFO*, PIXEL_RECT*, int, int, u_char* )";

// The rows and columns of a rectangle that lie in the buffer; false when the
// buffer cannot be read (no pixels, fewer than four bytes a pixel).
struct Span {
    // Half-open ranges: row1 and col1 are one past the last. They are 64-bit so that sums and
    // differences of 32-bit rectangle edges cannot overflow.
    std::int64_t row0, row1, col0, col1, pixelBytes;
};
bool spanOf(const PIXEL_BUFFER_INFO& info, const PIXEL_RECT* rect, Span& s) {
    s.pixelBytes = info.bitsPerPixel / 8;
    if (info.pixels == nullptr || s.pixelBytes < 4 || info.width <= 0 || info.height <= 0) return false;
    if (rect == nullptr) {
        s = {0, info.height, 0, info.width, s.pixelBytes};
        return true;
    }
    // The height is taken without its sign but still counted downwards from top: top 10 and bottom
    // 4 give rows 10 to 15, not 4 to 9. Left and right get no such treatment, so right <= left
    // yields no columns and a false result.
    const std::int64_t top = rect->top, rows = std::abs(static_cast<std::int64_t>(rect->bottom) - rect->top);
    s.row0 = std::max<std::int64_t>(top, 0);
    s.row1 = std::min<std::int64_t>(top + rows, info.height);
    s.col0 = std::max<std::int64_t>(rect->left, 0);
    s.col1 = std::min<std::int64_t>(rect->right, info.width);
    return s.row0 < s.row1 && s.col0 < s.col1;
}

const u8* pixelAt(const PIXEL_BUFFER_INFO& info, const Span& s, std::int64_t row, std::int64_t col) {
    return info.pixels + row * static_cast<std::int64_t>(info.bytesPerRow) + col * s.pixelBytes;
}

// Occupancy mask of blue cells lo..hi (empty when lo > hi).
std::uint32_t blueMask(int lo, int hi) {
    // A box that shrink found empty can arrive with exchanged bounds, and must select no cells.
    if (lo > hi || lo > 31 || hi < 0) return 0;
    lo = std::max(lo, 0);
    hi = std::min(hi, 31);
    // Shifting a 32-bit value by 32 is undefined, so hi 31 has its own case. For lo 3 and hi 5,
    // upto is 63 and the bits below lo are 7, leaving 56: bits 3, 4 and 5.
    const std::uint32_t upto = hi == 31 ? 0xFFFFFFFFu : (1u << (hi + 1)) - 1u;
    return upto & ~((1u << lo) - 1u);
}

}  // namespace

INDEX_COLOR_TABLE::INDEX_COLOR_TABLE(Boolean reserves_index) : reservesIndex(reserves_index ? 1 : 0) {}

INDEX_COLOR_TABLE::~INDEX_COLOR_TABLE() {
    releaseSearch();
    freeCounters();
}

void INDEX_COLOR_TABLE::releaseSearch() {
    delete[] inverseMap;
    inverseMap = nullptr;
    delete[] searchTree;
    searchTree = nullptr;
    delete[] boxPool;
    boxPool = nullptr;
    // Points into the pool just deleted; null makes takeBox return null instead of a dangling box.
    nextFreeBox = nullptr;
}

void INDEX_COLOR_TABLE::freeCounters() {
    delete[] histogram;
    histogram = nullptr;
    delete[] occupancy;
    occupancy = nullptr;
}

bool INDEX_COLOR_TABLE::makeCounters(const char* location) {
    ENGINE_ROUTINE;
    freeCounters();
    // The trailing parentheses zero the arrays, and counting depends on it: a cell at 0 means a
    // colour not met before.
    histogram = new (std::nothrow) std::uint32_t[GRID_CELLS]();
    occupancy = new (std::nothrow) std::uint32_t[GRID_CELLS / 32]();
    if (histogram == nullptr || occupancy == nullptr) {
        // Frees whichever half was obtained, so the two counters exist together or not at all.
        freeCounters();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    return true;
}

// The box pool, the search tree and the inverse map, each made when absent.
bool INDEX_COLOR_TABLE::makeSearch(const char* location) {
    ENGINE_ROUTINE;
    // These arrays start uninitialised. build clears the tree, fills the map with NOT_MAPPED and
    // has makeBoxes reset nextFreeBox before any of them is read.
    if (boxPool == nullptr) boxPool = new (std::nothrow) COLOR_BOX[BOX_POOL_SIZE];
    if (searchTree == nullptr) searchTree = new (std::nothrow) u8[SEARCH_RECORDS * 2];
    if (inverseMap == nullptr) inverseMap = new (std::nothrow) u8[GRID_CELLS];
    if (boxPool == nullptr || searchTree == nullptr || inverseMap == nullptr) {
        releaseSearch();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    return true;
}

void INDEX_COLOR_TABLE::reset() {
    ENGINE_ROUTINE;
    releaseSearch();
    colorCount = 0;
    boxPool = new (std::nothrow) COLOR_BOX[BOX_POOL_SIZE];
    if (boxPool == nullptr) {
        // Without a pool the old counters go too, so later counting calls return at once and
        // colorCount stays 0.
        freeCounters();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RESET);
        return;
    }
    nextFreeBox = boxPool;
    makeCounters(LOC_RESET);
}

// ---- counting ---------------------------------------------------------------------------------

void INDEX_COLOR_TABLE::addPixels(const std::uint8_t* pixels, std::int64_t count) {
    if (histogram == nullptr || occupancy == nullptr) return;
    const bool skip_black = reservesIndex != 0;
    std::int32_t added = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const u8* p = pixels + 4 * i;
        // Tests the full bytes, not the cell: (0, 0, 0) is skipped, while (7, 7, 7) also falls in
        // cell 0 and is counted. The alpha byte p[0] plays no part.
        if (skip_black && (p[1] | p[2] | p[3]) == 0) continue;
        const int cell = cellOf(p[1], p[2], p[3]);
        std::uint32_t& n = histogram[cell];
        // The first pixel of a cell marks its occupancy bit, so added counts distinct cells, not
        // pixels. cell >> 5 is the red-green word and cell & 31 the blue bit: cell 1,095 (red 1,
        // green 2, blue 7) is bit 7 of word 34.
        if (n == 0) {
            ++added;
            occupancy[cell >> 5] |= 1u << (cell & 31);
        }
        // Stopping at SATURATED keeps a busy cell from turning into FORCED or wrapping to 0, which
        // would count it as new again. A cell already FORCED is left alone as well.
        if (n < SATURATED) ++n;
    }
    // Added to, not assigned, so several counting calls accumulate and a value preset by the
    // caller is kept.
    colorCount += added;
}

void INDEX_COLOR_TABLE::addBufferPixels(const PIXEL_BUFFER_INFO& info, const PIXEL_RECT& rect) {
    if (histogram == nullptr || occupancy == nullptr) return;
    Span s;
    if (!spanOf(info, &rect, s)) return;
    const bool skip_black = reservesIndex != 0;
    std::int32_t added = 0;
    for (std::int64_t r = s.row0; r < s.row1; ++r) {
        // The start is worked out afresh for each row from bytesPerRow, which skips any padding at
        // the row's end; the loop below then steps by pixelBytes, which may exceed four.
        const u8* p = pixelAt(info, s, r, s.col0);
        for (std::int64_t c = s.col0; c < s.col1; ++c, p += s.pixelBytes) {
            if (skip_black && (p[1] | p[2] | p[3]) == 0) continue;
            const int cell = cellOf(p[1], p[2], p[3]);
            std::uint32_t& n = histogram[cell];
            if (n == 0) {
                ++added;
                occupancy[cell >> 5] |= 1u << (cell & 31);
            }
            if (n < SATURATED) ++n;
        }
    }
    colorCount += added;
}

// ---- boxes ------------------------------------------------------------------------------------

COLOR_BOX* INDEX_COLOR_TABLE::takeBox() {
    // 256 leaves need 255 splits of two boxes each plus the root, 511 boxes, so a pool of 512
    // suffices for the largest palette.
    if (nextFreeBox == nullptr || nextFreeBox >= boxPool + BOX_POOL_SIZE) return nullptr;
    return nextFreeBox++;
}

// The box shrinks to the smallest box holding its occupied cells; its count is
// their sum (black forced counting as minus one), 1 for a single cell, 0 for
// none (and then the bounds are exchanged on every channel).
void INDEX_COLOR_TABLE::shrink(COLOR_BOX* box) {
    int r_lo = 32, r_hi = -1, g_lo = 32, g_hi = -1, b_lo = 32, b_hi = -1;
    std::int64_t sum = 0;
    // One word of occupancy covers the 32 blue cells of a red-green pair, so a single AND replaces
    // a loop over blue.
    const std::uint32_t mask = blueMask(box->minBlue, box->maxBlue);
    const int r_end = std::min<int>(box->maxRed, 31), g_end = std::min<int>(box->maxGreen, 31);
    for (int r = box->minRed; r <= r_end; ++r) {
        for (int g = box->minGreen; g <= g_end; ++g) {
            std::uint32_t bits = occupancy[r * 32 + g] & mask;
            // Besides saving work, this keeps zero away from __builtin_ctz and __builtin_clz,
            // whose results are undefined for it.
            if (bits == 0) continue;
            r_lo = std::min(r_lo, r);
            r_hi = std::max(r_hi, r);
            g_lo = std::min(g_lo, g);
            g_hi = std::max(g_hi, g);
            b_lo = std::min(b_lo, __builtin_ctz(bits));
            b_hi = std::max(b_hi, 31 - __builtin_clz(bits));
            const std::uint32_t* counts = histogram + (r << 10 | g << 5);
            while (bits != 0) {
                const std::uint32_t n = counts[__builtin_ctz(bits)];
                sum += n == FORCED ? -1 : static_cast<std::int64_t>(n);
                // Clears the lowest set bit, so the loop visits occupied cells only.
                bits &= bits - 1;
            }
        }
    }
    // With min above max the loops of a later shrink find nothing. The centre computed in flatten
    // is unaffected, since it uses the sum of the two bounds.
    if (r_hi < 0) {
        std::swap(box->minRed, box->maxRed);
        std::swap(box->minGreen, box->maxGreen);
        std::swap(box->minBlue, box->maxBlue);
        box->count = 0;
        return;
    }
    box->minRed = static_cast<u8>(r_lo);
    box->maxRed = static_cast<u8>(r_hi);
    box->minGreen = static_cast<u8>(g_lo);
    box->maxGreen = static_cast<u8>(g_hi);
    box->minBlue = static_cast<u8>(b_lo);
    box->maxBlue = static_cast<u8>(b_hi);
    // A single cell cannot be divided usefully, so its pixel total is ignored: a cell with 5,000
    // pixels counts 1, below a box of two ordinary cells with one pixel each, which counts 2.
    const bool one_cell = r_lo == r_hi && g_lo == g_hi && b_lo == b_hi;
    box->count = one_cell ? 1 : static_cast<std::uint64_t>(std::max<std::int64_t>(sum, 0));
}

// Halves the box at the middle of its longest side (green on ties, then red)
// into two shrunk children.
void INDEX_COLOR_TABLE::split(COLOR_BOX* box) {
    COLOR_BOX* lower = takeBox();
    COLOR_BOX* upper = takeBox();
    if (lower == nullptr || upper == nullptr) return;
    *lower = *box;
    *upper = *box;
    for (COLOR_BOX* child : {lower, upper}) {
        child->lower = child->upper = nullptr;
        child->parent = box;
        child->splitAxis = 0;
        child->splitValue = 0;
    }
    const u8 er = static_cast<u8>(box->maxRed - box->minRed), eg = static_cast<u8>(box->maxGreen - box->minGreen),
             eb = static_cast<u8>(box->maxBlue - box->minBlue);
    int axis;
    if (eg >= er && eg >= eb) axis = 2;
    else if (er >= eb) axis = 1;
    else axis = 3;
    u8* lo_min = axis == 1 ? &box->minRed : axis == 2 ? &box->minGreen : &box->minBlue;
    u8* lo_max = axis == 1 ? &box->maxRed : axis == 2 ? &box->maxGreen : &box->maxBlue;
    // Rounds down: bounds 4 and 9 give v = 6, so the lower child gets 4 to 6 and the upper 7 to 9.
    const u8 v = static_cast<u8>((*lo_min + *lo_max) >> 1);
    (axis == 1 ? lower->maxRed : axis == 2 ? lower->maxGreen : lower->maxBlue) = v;
    (axis == 1 ? upper->minRed : axis == 2 ? upper->minGreen : upper->minBlue) = static_cast<u8>(v + 1);
    box->splitAxis = static_cast<u8>(axis);
    box->splitValue = v;
    box->lower = lower;
    box->upper = upper;
    shrink(lower);
    shrink(upper);
    // The larger child's count, not the sum: makeBoxes descends by these values to reach the
    // busiest leaf.
    box->count = std::max(lower->count, upper->count);
}

// The root and leaves - 1 splits, each of the leaf reached by following the
// busier child from the root (the upper one on ties).
void INDEX_COLOR_TABLE::makeBoxes(int leaves) {
    // Restarting at the front overwrites any earlier tree and puts the root in boxPool[0], where
    // build expects it when it calls flatten.
    nextFreeBox = boxPool;
    COLOR_BOX* root = takeBox();
    *root = COLOR_BOX{nullptr, nullptr, nullptr, 0, 0, 0, 31, 31, 31, 0, 0, 0};
    shrink(root);
    COLOR_BOX* last = nullptr;
    // Each split adds one leaf. For leaves 0 or 1 the loop does not run and the root itself is the
    // single leaf.
    for (int n = 1; n < leaves; ++n) {
        if (last != nullptr) {
            // split has refreshed the count of the box it cut, but not those above it. They must
            // be brought up to date before the next descent, or it would follow stale counts.
            for (COLOR_BOX* b = last->parent; b != nullptr; b = b->parent) {
                b->count = std::max(b->lower->count, b->upper->count);
            }
        }
        COLOR_BOX* b = root;
        while (b->splitAxis != 0) b = b->upper->count >= b->lower->count ? b->upper : b->lower;
        split(b);
        last = b;
    }
}

// Depth first, lower child first: a leaf takes the next palette index and its
// box centre; a split box takes the next record pair for its children.
void INDEX_COLOR_TABLE::flatten(const COLOR_BOX* box, int record) {
    u8* rec = searchTree + 2 * record;
    if (box->splitAxis == 0) {
        const int index = nextLeaf++;
        rec[0] = static_cast<u8>(index);
        rec[1] = 0;
        u8* e = entries[index];
        e[0] = 0;
        // The mean of the bounds times 8, back on the byte scale: cells 4 to 6 give 40, the start
        // of cell 5. The largest result is 62 * 4 = 248, so it fits a byte.
        e[1] = static_cast<u8>((box->minRed + box->maxRed) * 4);
        e[2] = static_cast<u8>((box->minGreen + box->maxGreen) * 4);
        e[3] = static_cast<u8>((box->minBlue + box->maxBlue) * 4);
        return;
    }
    const int k = nextRecord++;
    rec[0] = static_cast<u8>(k);
    // Axis in the low two bits, cut value in the five above: green (2) cut at 15 is stored as 2 +
    // 60 = 62. Axis 0 marks a leaf, so the reader needs no further flag.
    rec[1] = static_cast<u8>(box->splitAxis | box->splitValue << 2);
    flatten(box->lower, 2 * k + 1);
    flatten(box->upper, 2 * k + 2);
}

// ---- lookup -----------------------------------------------------------------------------------

int INDEX_COLOR_TABLE::searchNearest(int red, int green, int blue) const {
    const int q[4] = {0, red >> 3, green >> 3, blue >> 3};
    struct Pending {
        std::int16_t record;
        std::int16_t d;
    };
    Pending stack[SEARCH_RECORDS];
    int top = 0, best = FAR, answer = 0, record = 0;
    for (;;) {
        for (;;) {
            const u8* rec = searchTree + 2 * record;
            const int axis = rec[1] & 3;
            if (axis == 0) {
                const u8* e = entries[rec[0]];
                const int dr = (e[1] >> 3) - q[1], dg = (e[2] >> 3) - q[2], db = (e[3] >> 3) - q[3];
                const int dist = dr * dr + dg * dg + db * db;
                // Strictly less, so the first leaf found wins a tie. FAR as the starting value
                // guarantees that the first leaf is accepted.
                if (dist < best) {
                    best = dist;
                    answer = rec[0];
                    if (dist == 0) return answer;
                }
                break;
            }
            const int v = (rec[1] >> 2) & 31, k = rec[0];
            const int d = q[axis] - v;
            const int other = d > 0 ? 2 * k + 1 : 2 * k + 2;
            if (top < SEARCH_RECORDS) stack[top++] = {static_cast<std::int16_t>(other), static_cast<std::int16_t>(d)};
            record = d > 0 ? 2 * k + 2 : 2 * k + 1;
        }
        bool resumed = false;
        while (top > 0) {
            const Pending p = stack[--top];
            // Tested when taken off the stack, by which time best has usually dropped. For a query
            // at 10 and a cut at 6, d is 4, and the far side is skipped once best is below 16.
            if (p.d * p.d <= best) {
                record = p.record;
                resumed = true;
                break;
            }
        }
        if (!resumed) return answer;
    }
}

std::uint8_t INDEX_COLOR_TABLE::searchAndRemember(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Before a successful build, and after releaseSearch, there is nothing to search and the
    // answer is entry 0.
    if (searchTree == nullptr || inverseMap == nullptr) return 0;
    const u8 index = static_cast<u8>(searchNearest(red, green, blue));
    // One search serves all 512 colours of the cell. Index 255 equals NOT_MAPPED, so cells
    // answered by that entry are searched again each time, with no change in the result.
    inverseMap[cellOf(red, green, blue)] = index;
    return index;
}

// ---- build ------------------------------------------------------------------------------------

void INDEX_COLOR_TABLE::recolour(const PIXEL_BUFFER_INFO* info, const PIXEL_RECT* rect) {
    Span s;
    if (info != nullptr && spanOf(*info, rect, s)) {
        // The leaf of every cell: the walk down the tree without backtracking.
        u8 leafOf[GRID_CELLS];
        // Walking the tree once per cell, 32,768 walks, leaves a plain table lookup per pixel.
        for (int cell = 0; cell < GRID_CELLS; ++cell) {
            const int q[4] = {0, cell >> 10, (cell >> 5) & 31, cell & 31};
            int record = 0;
            for (;;) {
                const u8* rec = searchTree + 2 * record;
                const int axis = rec[1] & 3;
                if (axis == 0) break;
                record = q[axis] > ((rec[1] >> 2) & 31) ? 2 * rec[0] + 2 : 2 * rec[0] + 1;
            }
            leafOf[cell] = searchTree[2 * record];
        }
        std::uint64_t sums[MAX_COLORS][3] = {}, counts[MAX_COLORS] = {};
        const bool skip_black = reservesIndex != 0;
        for (std::int64_t r = s.row0; r < s.row1; ++r) {
            const u8* p = pixelAt(*info, s, r, s.col0);
            for (std::int64_t c = s.col0; c < s.col1; ++c, p += s.pixelBytes) {
                if (skip_black && (p[1] | p[2] | p[3]) == 0) continue;
                const int index = leafOf[cellOf(p[1], p[2], p[3])];
                sums[index][0] += p[1];
                sums[index][1] += p[2];
                sums[index][2] += p[3];
                ++counts[index];
            }
        }
        for (int i = 0; i < MAX_COLORS; ++i) {
            // A box without pixels in this rectangle keeps its present colour; the test also
            // prevents a division by zero.
            if (counts[i] == 0) continue;
            entries[i][0] = 0;
            for (int ch = 0; ch < 3; ++ch) entries[i][ch + 1] = static_cast<u8>(sums[i][ch] / counts[i]);
        }
    }
    reconcile();
}

// Over the entries in index order, each takes the copy of the entry its own
// colour looks up; when that copy is taken already, the first copy nearest in
// halved colour.
void INDEX_COLOR_TABLE::reconcile() {
    u8 copies[MAX_COLORS][4];
    bool taken[MAX_COLORS] = {};
    // Entries are overwritten in turn, so the choices are made from a snapshot of the original
    // colours.
    std::memcpy(copies, entries, sizeof copies);
    // Entry 0 is never moved, and a colour whose lookup gives 0 goes to the fallback search.
    taken[0] = true;
    for (int i = 1; i < MAX_COLORS; ++i) {
        const int R = entries[i][1], G = entries[i][2], B = entries[i][3];
        int chosen = nearestIndex(static_cast<u8>(R), static_cast<u8>(G), static_cast<u8>(B), FALSE);
        if (taken[chosen]) {
            int best = 3 * 127 * 127;
            chosen = i;
            // Ends at j = i at the latest, because copies[i] is still this entry's own colour. An
            // earlier copy wins if it halves to the same values, as 100 and 101 both do to 50,
            // even when it is already taken, so duplicates can result.
            for (int j = 1; j < MAX_COLORS; ++j) {
                const int dr = copies[j][1] / 2 - R / 2, dg = copies[j][2] / 2 - G / 2, db = copies[j][3] / 2 - B / 2;
                const int dist = dr * dr + dg * dg + db * db;
                if (dist < best) {
                    best = dist;
                    chosen = j;
                    if (dist == 0) break;
                }
            }
        }
        std::memcpy(entries[i], copies[chosen], 4);
        taken[chosen] = true;
    }
}

// The reserved entry: the first entry in use of the reserved colour, else an
// entry of its own after those in use (the last entry when all 256 are in
// use), holding the colour or four zero bytes.
void INDEX_COLOR_TABLE::reserve(const std::uint8_t* reserved_color) {
    if (reserved_color != nullptr) {
        // Matches on red, green and blue alone. On a match no entry is added and colorCount stays
        // as it is.
        for (int i = 0; i < colorCount; ++i) {
            if (entries[i][1] == reserved_color[1] && entries[i][2] == reserved_color[2] &&
                entries[i][3] == reserved_color[3]) {
                reservedIndex = i;
                return;
            }
        }
    }
    if (colorCount < MAX_COLORS) {
        reservedIndex = std::max(colorCount, 0);
        colorCount = reservedIndex + 1;
    } else {
        reservedIndex = MAX_COLORS - 1;
    }
    if (reserved_color != nullptr) std::memcpy(entries[reservedIndex], reserved_color, 4);
    else std::memset(entries[reservedIndex], 0, 4);
}

void INDEX_COLOR_TABLE::build(const PIXEL_BUFFER_INFO* info, const PIXEL_RECT* rect, int max_colors, int mode,
                              const std::uint8_t* reserved_color) {
    ENGINE_ROUTINE;
    const bool boxes = mode == 0 || mode == 3;
    const bool finish = mode == 2 || mode == 3;
    max_colors = std::clamp(max_colors, 1, static_cast<int>(MAX_COLORS));
    if (boxes) {
        // Missing counters are replaced by empty ones, so a build without any counting still
        // succeeds.
        if (histogram == nullptr || occupancy == nullptr) {
            if (!makeCounters(LOC_BUILD)) return;
        }
        if (!makeSearch(LOC_BUILD)) return;
        // Black forced in.
        if (!reservesIndex) {
            // Counted as a new colour only if cell 0 was empty. After an earlier mode 0 build the
            // cell holds FORCED, so black is not added twice.
            if (histogram[0] == 0) ++colorCount;
            histogram[0] = FORCED;
            occupancy[0] |= 1u;
        }
        // With a reserved entry, the boxes leave it a place of its own.
        const int room = reservesIndex && max_colors > 1 ? max_colors - 1 : max_colors;
        // From here colorCount is the number of boxes: 10 distinct cells give 10, and 5,000 with
        // room for 256 give 256.
        colorCount = std::clamp(colorCount, 0, room);
        std::memset(entries, 0, sizeof entries);
        makeBoxes(colorCount);
        nextRecord = 0;
        nextLeaf = 0;
        std::memset(searchTree, 0, SEARCH_RECORDS * 2);
        flatten(boxPool, 0);
        std::memset(inverseMap, NOT_MAPPED, GRID_CELLS);
    }
    if (searchTree != nullptr && inverseMap != nullptr) recolour(info, rect);
    if (finish) {
        // Nothing can be counted after this until reset makes new counters; the search data stays
        // for nearestIndex.
        freeCounters();
        // Must follow recolour, whose reconcile step rewrites entries 1 to 255 and could replace
        // the reserved colour.
        if (reservesIndex) reserve(reserved_color);
    }
}

void INDEX_COLOR_TABLE::makeWebPalette() {
    // Otherwise nearestIndex would go on answering from the map and tree of the previous palette.
    releaseSearch();
    for (int index = 0; index < 216; ++index) {
        u8* e = entries[index];
        e[0] = 0;
        // Index 100 splits into 2, 4 and 4 (72 + 24 + 4), giving the colour (102, 204, 204).
        e[1] = static_cast<u8>(51 * (index / 36));
        e[2] = static_cast<u8>(51 * (index / 6 % 6));
        e[3] = static_cast<u8>(51 * (index % 6));
    }
    colorCount = 216;
}

void INDEX_COLOR_TABLE::setColorCube() {
    ENGINE_ROUTINE;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) {
                u8* e = entries[36 * i + 6 * j + k];
                e[0] = 0;
                e[1] = static_cast<u8>(51 * i);
                e[2] = static_cast<u8>(51 * j);
                e[3] = static_cast<u8>(51 * k);
            }
    releaseSearch();
    colorCount = 216;
    // reset sets colorCount to 0, so the number of seeds is saved first.
    const int seeds = colorCount;
    reset();
    if (statusFailed()) return;
    // Works because entries have the same four-byte layout as pixels and survive reset. The six
    // levels fall in cells 0, 6, 12, 19, 25 and 31, all different, so each seed occupies a cell of
    // its own.
    addPixels(&entries[0][0], seeds);
    // With reservesIndex set, black was not counted: 215 boxes are made and reserve adds four zero
    // bytes as entry 215, again 216 in all.
    build(nullptr, nullptr, 216, 3, nullptr);
}
