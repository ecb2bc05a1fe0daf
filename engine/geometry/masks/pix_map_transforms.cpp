// PIX_MAP: the pixel-level geometric transforms (scale, shears, quarter
// turns, flips, rotations, perspective) and the transform slots built on them.
//
// Every routine reads the mask's bbox into a packed bit image of its own
// (bit x of row y is bit 31 - x mod 32 of word y * words + x / 32), builds the
// result image, and only then writes new rows (result column X at bit X + 1,
// so column 0 stays clear) and replaces the old rows with them. A failure
// part-way leaves the old rows and boxes as they were.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/curves/line.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/masks/pix_map_bits.h"
#include "engine/geometry/base/point_list.h"
#include "engine/geometry/shapes/rectangle.h"

namespace {

// Location strings passed to reportError and on to make, _readBBoxBits and rowsFrom, so that an
// allocation failure in a shared helper is reported under the transform that asked for it.
constexpr const char* LOC_SCALE = "PIX_MAP::___scale( float x_scale, float y_scale )";
constexpr const char* LOC_SHEAR_X = "PIX_MAP::___shearInX( float x_shear_factor, Boolean offset )";
constexpr const char* LOC_SHEAR_Y = "PIX_MAP::___shearInY( float y_shear_factor )";
constexpr const char* LOC_BOX = "PIX_MAP::__computeNewBBox( short, float, float, const FLOAT_POINT&, FLOAT_BBOX& )";
constexpr const char* LOC_PERSPECTIVE = "PIX_MAP::perspective(const float[3][3])";
constexpr const char* LOC_BILINEAR =
    "PIX_MAP::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&)";
constexpr const char* LOC_GRADIENT_X = "PIX_MAP::_gradientScaleInX( const LONG_POINT&, const LONG_POINT&, const LONG_POINT& )";
constexpr const char* LOC_GRADIENT_Y = "PIX_MAP::_gradientScaleInY( const LONG_POINT&, const LONG_POINT&, const LONG_POINT& )";

constexpr double PI = 3.141592653589793;
constexpr double PI_4 = 0.785398163397448;
constexpr double PI3_4 = 2.356194490192345;
constexpr double PI5_4 = 3.9269908169872414;
constexpr double PI7_4 = 5.497787143782138;
constexpr double PI_2 = 1.5707963267948966;
constexpr double PI3_2 = 4.71238898038469;
constexpr float HALF_TURN_F = 3.1415927f;
constexpr float QUARTER_F = 1.5707964f;
constexpr float THREE_QUARTERS_F = 4.712389f;
// In radians, about 0.11 degree. An angle this close to a quarter or half turn is done as a pure
// bit permutation, with no shears after it.
constexpr double ANGLE_TOLERANCE = 0.002;

// Leaves room for the clear column 0 and one spare bit at the end: (width + 2) bits rounded up to
// words. Width 30 gives 63 / 32 = 1 word, width 31 gives 64 / 32 = 2.
std::int32_t wordsForWidth(std::int32_t width) noexcept { return (width + 33) / 32; }

using pixmapbits::combineBits;

// ORs count bits from src_bit of src into dst from dst_bit.
void orBits(const std::uint32_t* src, std::int32_t src_words, std::int32_t src_bit, std::uint32_t* dst,
            std::int32_t dst_bit, std::int32_t count) noexcept {
    combineBits(src, src_words, src_bit, dst, dst_bit, count, true);
}

// The box of the images of box's corners under m: false when a corner goes
// to or beyond infinity, or lands beyond the coordinates a mask can hold.
bool mappedCorners(const float m[3][3], const BBOX& box, float* min_x, float* min_y, float* max_x, float* max_y) {
    // Checking the four corners is enough: under a matrix whose divisor stays positive at the
    // corners, straight edges stay straight and the image of the box lies within the box of its
    // mapped corners.
    const FLOAT_POINT corners[4] = {
        FLOAT_POINT(static_cast<float>(box.left), static_cast<float>(box.top)),
        FLOAT_POINT(static_cast<float>(box.left), static_cast<float>(box.bottom)),
        FLOAT_POINT(static_cast<float>(box.right), static_cast<float>(box.top)),
        FLOAT_POINT(static_cast<float>(box.right), static_cast<float>(box.bottom))};
    // The limit also keeps the callers' casts from float to int32 and their width and height sums
    // in range.
    const float reach = static_cast<float>(PIX_MAP::MAX_COORDINATE);
    for (int i = 0; i < 4; ++i) {
        // The divisor of the perspective map. It is tested as !(wc > 1e-6f), not wc <= 1e-6f, so
        // that a NaN from a bad matrix is refused too.
        const float wc = m[2][0] * corners[i].x + m[2][1] * corners[i].y + m[2][2];
        const FLOAT_POINT p = perspectiveMapPoint(m, corners[i]);
        if (!(wc > 1e-6f) || !std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > reach ||
            std::fabs(p.y) > reach)
            return false;
        // The first corner seeds the four results, so the caller's starting values do not matter.
        // After a false return they may hold the box of the earlier corners alone and must not be
        // used.
        if (i == 0 || p.x < *min_x) *min_x = p.x;
        if (i == 0 || p.y < *min_y) *min_y = p.y;
        if (i == 0 || p.x > *max_x) *max_x = p.x;
        if (i == 0 || p.y > *max_y) *max_y = p.y;
    }
    return true;
}

}  // namespace

// A bit image in memory, all clear when made.
struct PIX_MAP::BIT_IMAGE {
    // Here words counts 32-bit words per row, without the extra column that stored rows have:
    // pixel 0 is the top bit of word 0. Bits beyond width in the last word count as padding and
    // are expected to stay clear.
    std::int32_t width = 0, height = 0, words = 0;
    std::unique_ptr<std::uint32_t[]> bits;

    // Sizes the image and clears it. An empty image (0 x 0) still gets a one-word buffer, so a
    // null bits means a failed allocation and nothing else.
    bool make(std::int32_t w, std::int32_t h, const char* location) {
        ENGINE_ROUTINE;
        width = w;
        height = h;
        words = (w + 31) / 32;
        const std::size_t n = static_cast<std::size_t>(words) * static_cast<std::size_t>(h);
        // The trailing () zeroes the words, which the transforms rely on because they OR pixels
        // in. The nothrow form turns exhaustion into a reported status instead of an exception.
        bits.reset(new (std::nothrow) std::uint32_t[n > 0 ? n : 1]());
        if (!bits) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return bits != nullptr;
    }
    std::uint32_t* row(std::int32_t y) const noexcept { return bits.get() + static_cast<std::size_t>(y) * words; }
    // There is no bounds check: x must lie in 0 .. width - 1 and y in 0 .. height - 1, so callers
    // that compute coordinates clip them first.
    bool test(std::int32_t x, std::int32_t y) const noexcept {
        return (row(y)[x >> 5] & PERS_BIT_ARRAY::BIT_MASK[x & 31]) != 0;
    }
    void set(std::int32_t x, std::int32_t y) noexcept { row(y)[x >> 5] |= PERS_BIT_ARRAY::BIT_MASK[x & 31]; }
    // Compares whole words, padding included, so a stray bit past width would make a blank row
    // look occupied.
    bool rowIsClear(std::int32_t y) const noexcept {
        const std::uint32_t* r = row(y);
        for (std::int32_t i = 0; i < words; ++i)
            if (r[i]) return false;
        return true;
    }
    // Calls visit(x) for every set bit of row y, left to right.
    template <class VISIT>
    void forEachSet(std::int32_t y, VISIT visit) const {
        // Works on a copy of each word and strips its leading bit per turn. For 0x50000000 the
        // first count of leading zeros is 1, the next, on 0x10000000, is 3, so visit gets 1 and 3.
        // The loop condition keeps zero away from __builtin_clz, whose result for zero is
        // undefined.
        const std::uint32_t* r = row(y);
        for (std::int32_t i = 0; i < words; ++i)
            for (std::uint32_t v = r[i]; v;) {
                const int lead = __builtin_clz(v);
                visit(i * 32 + lead);
                v &= ~(0x80000000u >> lead);
            }
    }
};

namespace {

using BITS = PIX_MAP::BIT_IMAGE;

// The 32 x 32 bit matrix transposed in place (row i is a[i], column j its
// bit 31 - j): swaps of ever smaller off-diagonal blocks.
void transpose32(std::uint32_t a[32]) noexcept {
    // Five passes with block sizes 16, 8, 4, 2 and 1. The step halves j before it updates m, so
    // the mask goes from 0x0000FFFF to 0x00FF00FF, then 0x0F0F0F0F and so on, picking the low half
    // of each block pair.
    std::uint32_t m = 0x0000FFFFu;
    for (std::int32_t j = 16; j != 0; j >>= 1, m ^= m << j) {
        // Steps through the row numbers in which bit j is clear, the upper row of each pair; for j
        // = 16 that is 0 .. 15, for j = 1 the even rows. k + j is the partner row, so it stays
        // below 32.
        for (std::int32_t k = 0; k < 32; k = (k + j + 1) & ~j) {
            // An exclusive-or swap: t holds the bits in which the right block of the upper row and
            // the left block of the lower row differ, and flipping them in both rows exchanges the
            // two blocks without a spare array.
            const std::uint32_t t = (a[k] ^ (a[k + j] >> j)) & m;
            a[k] ^= t;
            a[k + j] ^= t << j;
        }
    }
}

// The bits in reverse order.
std::uint32_t reverse32(std::uint32_t v) noexcept {
    // Swaps neighbouring bits, then pairs, nibbles, bytes and halves. 0x00000001 moves through
    // 0x00000002, 0x00000008, 0x00000080 and 0x00008000 to 0x80000000.
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    return (v >> 16) | (v << 16);
}

// New rows holding the image at bit 1 on; null after a failure.
BIT_ROW_ARRAY* rowsFrom(const BITS& image, OP_RASTER_MGR* mgr, const char* location) {
    ENGINE_ROUTINE;
    BIT_ROW_ARRAY* rows = PIX_MAP::newRows(wordsForWidth(image.width), image.height, mgr, location);
    if (!rows) return nullptr;
    for (std::int32_t y = 0; y < image.height; ++y) {
        // A blank row is left as newRows made it, so the result is right only as long as newRows
        // gives clear rows.
        if (image.rowIsClear(y)) continue;
        PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(y));
        if (!row) {
            // Nobody else knows the rows yet, so they must be freed here; the mask still has its
            // old ones.
            delete rows;
            return nullptr;
        }
        // Bit 0 of the image goes to bit 1 of the row. The boxes set later count on this offset:
        // the row box starts one column left of the shape box.
        orBits(image.row(y), image.words, 0, row->viewWords(), 1, image.width);
    }
    return rows;
}

bool nearAngle(double a, double target) noexcept { return std::fabs(a - target) <= ANGLE_TOLERANCE; }

}  // namespace

// ---------------------------------------------------------------------------
// Reading the mask and placing the results

bool PIX_MAP::_readBBoxBits(BIT_IMAGE& image, const char* location) {
    // Copies the part of the stored rows under the shape box, so that pixel (0, 0) of the image is
    // (box.left, box.top). An empty box gives a 0 x 0 image and missing rows a clear one, both
    // with a true result; false means that an error stopped the read.
    ENGINE_ROUTINE;
    const BBOX box = viewStoredBBox(), row_box = viewRowBBox();
    const std::int32_t w = box.isEmpty() ? 0 : box.right - box.left + 1;
    const std::int32_t h = box.isEmpty() ? 0 : box.bottom - box.top + 1;
    if (!image.make(w, h, location)) return false;
    BIT_ROW_ARRAY* rows = viewRows();
    // A null from viewRows can mean no rows or a failed load, so the status is looked at before
    // the pointer.
    if (statusFailed()) return false;
    if (!rows || w == 0) return true;
    // Bit position of the box's left column within a stored row. With the row box starting at 9
    // and the shape box at 10 it is 1. The shape box must lie within the row box, or the position
    // would go negative.
    const std::int32_t first_bit = box.left - row_box.left;
    for (std::int32_t y = 0; y < h; ++y) {
        PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(y + box.top - row_box.top));
        if (!row) return false;
        // Tests just the words that the box touches. With first_bit 1 and w 40 they are words 0
        // and 1, since the last bit is 40.
        const std::int32_t first_word = first_bit >> 5, last_word = (first_bit + w - 1) >> 5;
        if (row->areWordsClear(first_word, last_word - first_word + 1)) continue;
        orBits(row->viewWords(), row->viewWordCount(), first_bit, image.row(y), 0, w);
    }
    return true;
}

// Lets a temporary RECTANGLE of the same box go through the transform and takes its box. For kind
// 300 a and b are the scale factors, for 302 the shear factors; for 301 and 303 a is the angle and
// b is unused. On a failure or an unknown kind out keeps its value, which is why callers fill it
// first.
void PIX_MAP::__computeNewBBox(std::int16_t kind, float a, float b, const FLOAT_POINT& anchor, BBOX& out) {
    ENGINE_ROUTINE;
    if (kind < 300 || kind > 303) return;
    const BBOX box = viewStoredBBox();
    RECTANGLE* rect = RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom));
    if (!rect) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BOX);
        return;
    }
    // The rectangle is a means of calculation, so its transform is not to be recorded.
    rect->setRecordingSuppressed(TRUE);
    switch (kind) {
        case 300: rect->scale(a, b, anchor); break;
        case 301: rect->rotate(a, anchor); break;
        case 302: rect->shear(a, b, anchor); break;
        // Only 303 can get here, because the range check at the top has turned other kinds away.
        default: rect->flip(a, anchor); break;
    }
    BBOX result;
    if (!statusFailed()) rect->viewBBox(result);
    // The rectangle is deleted whether or not the transform worked; the result is handed out only
    // if it did.
    delete rect;
    if (!statusFailed()) out = result;
}

// Takes over new_rows: they go to _setRows, or are deleted here if the box cannot be computed. The
// computed box supplies just the top-left corner, while the extent comes from the image, so boxes
// and bits agree even where the rectangle's rounding differs from the image's.
void PIX_MAP::__setTransformedBoxes(BIT_ROW_ARRAY* new_rows, std::int16_t kind, float a, float b, std::int32_t width,
                                    std::int32_t height) {
    ENGINE_ROUTINE;
    const BBOX old = viewStoredBBox();
    // The transform is placed about the mask's own centre, halved in integers. Callers with
    // another anchor move the boxes afterwards.
    const FLOAT_POINT anchor(static_cast<float>((old.left + old.right) / 2), static_cast<float>((old.top + old.bottom) / 2));
    BBOX row_box = old;
    __computeNewBBox(kind, a, b, anchor, row_box);
    if (statusFailed()) {
        delete new_rows;
        return;
    }
    const std::int32_t words = wordsForWidth(width);
    // Example: a computed left of 10 and width 40 give 2 words, a row box of 9 .. 72 and a shape
    // box of 10 .. 49. Column 9 is the clear bit 0.
    row_box.left -= 1;
    row_box.right = row_box.left + 32 * words - 1;
    row_box.bottom = row_box.top + height - 1;
    BBOX box = row_box;
    box.left = row_box.left + 1;
    box.right = box.left + width - 1;
    _setRows(new_rows, row_box, box, TRUE);
}

void PIX_MAP::_replaceByImage(const BIT_IMAGE& image, std::int16_t kind, float a, float b, const char* location) {
    ENGINE_ROUTINE;
    OP_RASTER_MGR* mgr = nullptr;
    // Just the scale asks for a raster manager to make its rows with; the other kinds pass null to
    // newRows.
    if (kind == 300) viewOpRasterMgr(&mgr);
    BIT_ROW_ARRAY* rows = rowsFrom(image, mgr, location);
    if (!rows) return;
    __setTransformedBoxes(rows, kind, a, b, image.width, image.height);
}

// Moves the mask without touching a bit. Both boxes move by the same amount, so the offset between
// them, from which _readBBoxBits finds the first bit, is unchanged. An empty box is left as it is.
void PIX_MAP::_shiftBoxes(std::int32_t dx, std::int32_t dy) noexcept {
    BBOX box = viewStoredBBox(), row_box = viewRowBBox();
    auto shift = [dx, dy](BBOX& b) {
        if (b.isEmpty()) return;
        b.top += dy;
        b.bottom += dy;
        b.left += dx;
        b.right += dx;
    };
    shift(box);
    shift(row_box);
    setBodyBBox(SHAPE_BBOX_OFFSET, box);
    setBodyBBox(ROW_BBOX_OFFSET, row_box);
}

bool PIX_MAP::_hasBits() {
    BBOX box = viewStoredBBox();
    return viewRows() != nullptr && !box.isEmpty();
}

// ---------------------------------------------------------------------------
// Scale

void PIX_MAP::___scale(float x_scale, float y_scale) {
    // Scales by area coverage: a source pixel spreads over sx by sy of the result, the shares add
    // up in rows of floats, and a result pixel is set when its sum reaches a threshold. The boxes
    // are left loose, so callers mark them inexact and update them.
    ENGINE_ROUTINE;
    if (!_hasBits() || statusFailed()) return;
    // Factors are cut to thousandths: 1.0004 becomes 1000 and counts as no change, 0.0004 becomes
    // 0 and is refused together with negative factors.
    const std::int32_t qx = static_cast<std::int32_t>(x_scale * 1000.0f);
    const std::int32_t qy = static_cast<std::int32_t>(y_scale * 1000.0f);
    if (qx == 1000 && qy == 1000) return;
    if (qx < 1 || qy < 1) {
        reportError(PIX_MAP_NEGATIVE_NUMBER, MSG_PIX_MAP_NEGATIVE_NUMBER, LOC_SCALE);
        return;
    }
    const float sx = static_cast<float>(qx) * 0.001f, sy = static_cast<float>(qy) * 0.001f;
    BITS src;
    if (!_readBBoxBits(src, LOC_SCALE)) return;
    // Rounded up so that a partly covered last column or row has a place: 10 pixels at 0.25 need
    // 2.5, so 3.
    const std::int32_t width = static_cast<std::int32_t>(std::ceil(static_cast<float>(src.width) * sx));
    const std::int32_t height = static_cast<std::int32_t>(std::ceil(static_cast<float>(src.height) * sy));
    BITS dst;
    if (!dst.make(width, height, LOC_SCALE)) return;

    // The ring of three destination rows of coverage.
    std::unique_ptr<FLOAT_ROW> ring[3];
    for (auto& r : ring) {
        r.reset(new (std::nothrow) FLOAT_ROW(width));
        if (!r) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SCALE);
        if (statusFailed()) return;
    }
    std::int32_t out_row = 0;
    // Writes one row of sums as viewStepCount equal result rows, which is how enlarging repeats a
    // row. out_row runs on across the calls, so rows have to be written in order from the top.
    auto write = [&](FLOAT_ROW& row, float threshold) {
        const float* values = row.viewValues();
        for (std::int16_t s = 0; s < row.viewStepCount(); ++s, ++out_row) {
            if (out_row >= height) return;  // coverage rounding never writes beyond the rows made
            for (std::int32_t j = 0; j < width; ++j)
                if (values[j] >= threshold) dst.set(j, out_row);
        }
    };
    for (std::int32_t y = 0; y < src.height; ++y) {
        // Deals the height sy of this source row out to the ring rows: each takes what it can,
        // share tells how much that was, and k ends as the number of rows touched. A rest under
        // 0.002 is dropped as rounding.
        float left = sy, share = 0.0f;
        int k = 0;
        while (k < 3) {
            ring[k]->takeStep(left, &share);
            left -= share;
            ++k;
            if (left < 0.002f) break;
        }
        // A blank source row has already taken its steps above, so the vertical position stays
        // right although nothing is added.
        if (!src.rowIsClear(y)) {
            std::int32_t first = -1, last = -1;
            src.forEachSet(y, [&](std::int32_t x) {
                if (first < 0) first = x;
                last = x;
            });
            // Starts at the first set pixel instead of column 0. With first = 3 and sx = 0.5, p is
            // 1.5, so the pixel begins in result column 1, of which 0.5 is still free.
            const float p = static_cast<float>(first) * sx;
            std::int32_t i = static_cast<std::int32_t>(p);
            float free = 1.0f - (p - static_cast<float>(i));
            auto add = [&](float amount) {
                // Rounding in the running sums may carry i one column past the end; such a crumb
                // is dropped.
                if (i >= width) return;
                // The coverage added is the horizontal amount times the share of this source row
                // that the ring row took.
                for (int r = 0; r < k; ++r) ring[r]->viewValues()[i] += amount * ring[r]->viewTaken();
            };
            for (std::int32_t x = first; x <= last; ++x) {
                const bool set = src.test(x, y);
                float e = sx;
                while (e > 0.002f) {
                    // The source pixel fills the rest of column i, then whole columns while at
                    // least one full width is left. With sx = 2.5 and free = 1 it adds 1, 1 and
                    // then 0.5, leaving 0.5 of the third column for the next pixel. Clear pixels
                    // use up width too, but add nothing.
                    if (free <= e) {
                        do {
                            e -= free;
                            if (set) add(free);
                            ++i;
                            free = 1.0f;
                        } while (e >= 1.0f);
                    } else {
                        free -= e;
                        if (set) add(e);
                        e = 0.0f;
                    }
                }
            }
        }
        // After the last source row the ring is flushed below with a lower threshold, so a thin
        // bottom row is not lost.
        if (y == src.height - 1) break;
        // Writes the leading full rows, stopping at the first with room left. At least 5 percent
        // coverage is needed here, which keeps slight overlaps from thickening the shape.
        for (int r = 0; r < 3 && ring[r]->viewRemaining() < 0.002f; ++r) write(*ring[r], 0.05f);
        // Clears the same full rows just written and moves them to the back. The order of the ring
        // must stay top to bottom, because write depends on it.
        while (ring[0]->viewRemaining() < 0.002f) {
            ring[0]->reset();
            std::unique_ptr<FLOAT_ROW> first = std::move(ring[0]);
            ring[0] = std::move(ring[1]);
            ring[1] = std::move(ring[2]);
            ring[2] = std::move(first);
        }
    }
    for (auto& r : ring) write(*r, 0.002f);
    // The box is computed with the factors cut to thousandths, the ones the bits were really
    // scaled by.
    _replaceByImage(dst, 300, sx, sy, LOC_SCALE);
}

// ---------------------------------------------------------------------------
// Shears

void PIX_MAP::___shearInX(float x_shear_factor, Boolean) {
    // Moves whole rows to the right by a growing number of columns. The Boolean is not used.
    ENGINE_ROUTINE;
    const float f = x_shear_factor;
    // f * 500 truncates to 0 for factors below 0.002 either way, and the mask is then left as it
    // is.
    if (static_cast<std::int32_t>(f * 500.0f) == 0 || !_hasBits() || statusFailed()) return;
    BITS src;
    if (!_readBBoxBits(src, LOC_SHEAR_X)) return;
    const std::int32_t w = src.width, h = src.height;
    BITS dst;
    // Adds the largest shift, rounded up: f = 0.5 over 5 rows gives 2.5, so 3 more columns.
    if (!dst.make(w + static_cast<std::int32_t>(std::fabs(f) * static_cast<float>(h) + 0.9999f), h, LOC_SHEAR_X)) return;
    for (std::int32_t y = 0; y < h; ++y) {
        if (src.rowIsClear(y)) continue;
        // Shifts are kept non-negative for both signs: with a positive f the bottom row moves
        // furthest, with a negative f the top row. For f = 0.5 and h = 5 the rows move by 0, 1, 1,
        // 2, 2. The box placement afterwards accounts for the direction.
        const float t = f < 0 ? -f * static_cast<float>(h - y) : f * static_cast<float>(y + 1);
        // The thousandth lifts products that fall just short of a whole number, so that they are
        // not cut to the column before.
        const std::int32_t s = static_cast<std::int32_t>(t + 0.001f);
        orBits(src.row(y), src.words, 0, dst.row(y), s, w);
    }
    _replaceByImage(dst, 302, f, 0.0f, LOC_SHEAR_X);
}

// The same shear along columns. A column is not contiguous in memory, so pixels are moved one by
// one rather than by whole rows.
void PIX_MAP::___shearInY(float y_shear_factor) {
    ENGINE_ROUTINE;
    const float f = y_shear_factor;
    if (static_cast<std::int32_t>(f * 500.0f) == 0 || !_hasBits() || statusFailed()) return;
    BITS src;
    if (!_readBBoxBits(src, LOC_SHEAR_Y)) return;
    const std::int32_t w = src.width, h = src.height;
    BITS dst;
    if (!dst.make(w, h + static_cast<std::int32_t>(std::fabs(f) * static_cast<float>(w) + 0.9999f), LOC_SHEAR_Y)) return;
    for (std::int32_t y = 0; y < h; ++y) {
        if (src.rowIsClear(y)) continue;
        src.forEachSet(y, [&](std::int32_t x) {
            const float t = f < 0 ? -f * static_cast<float>(w - x) : f * static_cast<float>(x + 1);
            dst.set(x, y + static_cast<std::int32_t>(t + 0.001f));
        });
    }
    _replaceByImage(dst, 302, 0.0f, f, LOC_SHEAR_Y);
}

// ---------------------------------------------------------------------------
// Quarter turns and canonical flips: exact permutations of the bits

void PIX_MAP::_permute(PERMUTATION kind) {
    // Moves pixels one to one, without resampling, 32 at a time. The table gives what differs per
    // kind; the loops below give the direction.
    ENGINE_ROUTINE;
    static const struct {
        const char* location;
        bool swaps;  // the result is h x w
        std::int16_t box_kind;
        float angle;
    } table[] = {
        {"PIX_MAP::__rotateBy90( )", true, 301, 1.5707964f},
        {"PIX_MAP::__rotateBy180( )", false, 301, 3.1415927f},
        {"PIX_MAP::__rotateBy270( )", true, 301, 4.712389f},
        {"PIX_MAP::__flipX( )", false, 303, 0.0f},
        {"PIX_MAP::__flipY( )", false, 303, 1.5707964f},
        {"PIX_MAP::__flipMinus45( )", true, 303, -0.7853982f},
        {"PIX_MAP::__flipPlus45( )", true, 303, 0.7853982f},
    };
    // kind indexes the table directly, so the table's order has to follow the PERMUTATION values.
    const auto& entry = table[kind];
    if (!_hasBits() || statusFailed()) return;
    BITS src;
    if (!_readBBoxBits(src, entry.location)) return;
    const std::int32_t w = src.width, h = src.height;
    BITS dst;
    if (!dst.make(entry.swaps ? h : w, entry.swaps ? w : h, entry.location)) return;
    // Bits of a 32-bit word (pixel i at bit 31 - i) written so that pixel i
    // lands at column start + i, or, reversed, at column end - i; columns
    // below 0 are dropped (their pixels are clear).
    auto put = [](std::uint32_t* row, std::int32_t start, std::uint32_t v, std::int32_t n) {
        // Reached through putReversed when fewer than 32 columns remain. For h = 40 and y0 = 32
        // the end column is 7 and start is -24: the shift drops 24 clear bits and the last 8 land
        // in columns 0 .. 7. The end column is at least 0, so the shift stays below 32.
        if (start < 0) {
            v <<= -start;
            n += start;
            start = 0;
        }
        if (n > 0 && v) pixmapbits::putBits(row, start, v, n, true);
    };
    auto putReversed = [&](std::uint32_t* row, std::int32_t end, std::uint32_t v) {
        put(row, end - 31, reverse32(v), 32);
    };
    // Where pixel (x, y) goes: ROTATE_90 to (h - 1 - y, x), ROTATE_270 to (y, w - 1 - x),
    // FLIP_MINUS_45 to (y, x), FLIP_PLUS_45 to (h - 1 - y, w - 1 - x). All four are a
    // transposition with the rows, the columns or both reversed.
    if (entry.swaps) {
        // 32 x 32 blocks transposed in registers: block word j holds source
        // column 32 k + j of rows y0 .. y0 + 31.
        const bool reverse_rows = kind == ROTATE_270 || kind == FLIP_PLUS_45;  // result row w - 1 - x
        const bool reverse_columns = kind == ROTATE_90 || kind == FLIP_PLUS_45;  // result column h - 1 - y
        std::uint32_t block[32];
        for (std::int32_t y0 = 0; y0 < h; y0 += 32) {
            const std::int32_t rows = std::min<std::int32_t>(32, h - y0);
            for (std::int32_t k = 0; k < src.words; ++k) {
                std::uint32_t any = 0;
                for (std::int32_t i = 0; i < 32; ++i) {
                    // Rows past the bottom are filled with zeros, so that the last block is a full
                    // 32 x 32 matrix too.
                    block[i] = i < rows ? src.row(y0 + i)[k] : 0u;
                    any |= block[i];
                }
                if (!any) continue;
                transpose32(block);
                // Columns past the width have no result row, so the last block stops at w.
                for (std::int32_t j = 0; j < 32 && 32 * k + j < w; ++j) {
                    if (!block[j]) continue;
                    const std::int32_t x = 32 * k + j;
                    std::uint32_t* row = dst.row(reverse_rows ? w - 1 - x : x);
                    if (reverse_columns) putReversed(row, h - 1 - y0, block[j]);
                    else put(row, y0, block[j], rows);
                }
            }
        }
    } else {
        for (std::int32_t y = 0; y < h; ++y) {
            if (src.rowIsClear(y)) continue;
            const std::uint32_t* from = src.row(y);
            if (kind == FLIP_X) {
                // Whole rows change places top to bottom. The widths match, so the words are
                // copied as they are.
                std::memcpy(dst.row(h - 1 - y), from, sizeof(std::uint32_t) * static_cast<std::size_t>(src.words));
                continue;
            }
            // Each row reversed: pixel x to column w - 1 - x.
            std::uint32_t* row = dst.row(kind == ROTATE_180 ? h - 1 - y : y);
            for (std::int32_t k = 0; k < src.words; ++k) {
                std::uint32_t v = from[k];
                const std::int32_t n = std::min<std::int32_t>(32, w - 32 * k);
                if (n < 32) v &= ~(0xFFFFFFFFu >> n);  // nothing past the width
                if (v) putReversed(row, w - 1 - 32 * k, v);
            }
        }
    }
    _replaceByImage(dst, entry.box_kind, entry.angle, 0.0f, entry.location);
}

void PIX_MAP::__rotateBy90() { _permute(ROTATE_90); }
void PIX_MAP::__rotateBy180() { _permute(ROTATE_180); }
void PIX_MAP::__rotateBy270() { _permute(ROTATE_270); }
void PIX_MAP::__flipX() { _permute(FLIP_X); }
void PIX_MAP::__flipY() { _permute(FLIP_Y); }
void PIX_MAP::__flipMinus45() { _permute(FLIP_MINUS_45); }
void PIX_MAP::__flipPlus45() { _permute(FLIP_PLUS_45); }

// ---------------------------------------------------------------------------
// Rotations and flips at any angle

void PIX_MAP::__rotateBySmallAngle(float angle_in_radians) {
    // A rotation as three shears: x by -tan(a / 2), y by sin(a), x again by the first factor. For
    // a = 0.2 these are about -0.100, 0.199 and -0.100. Each shear works on the result of the one
    // before, so the order matters and a failure stops the chain. Blank margins build up, which
    // __rotate removes by updating the box.
    ENGINE_ROUTINE;
    const float s = -std::tan(angle_in_radians / 2.0f);
    ___shearInX(s, FALSE);
    if (!statusFailed()) ___shearInY(std::sin(angle_in_radians));
    if (!statusFailed()) ___shearInX(s, TRUE);
}

void PIX_MAP::__rotate(float angle_in_radians) {
    // Shears distort and grow with the angle, so the nearest quarter turn is done exactly and just
    // the rest, up to an eighth of a turn, is sheared. For 1.8 this is __rotateBy90 and then 1.8 -
    // 1.5708, about 0.229.
    ENGINE_ROUTINE;
    const double a = angle_in_radians;
    // Angles near a full turn need no reduction first: sin(a) and tan(a / 2) both repeat after 2
    // pi, so 6.2 shears like 6.2 - 2 pi.
    if (std::fabs(a) <= PI_4 + ANGLE_TOLERANCE || std::fabs(a) > PI7_4 + ANGLE_TOLERANCE) {
        __rotateBySmallAngle(angle_in_radians);
    } else if (nearAngle(a, PI_2) || nearAngle(a, -PI3_2)) {
        __rotateBy90();
    } else if (nearAngle(a, -PI_2) || nearAngle(a, PI3_2)) {
        __rotateBy270();
    } else if (nearAngle(std::fabs(a), PI)) {
        __rotateBy180();
    } else if (a > PI_4 && a < PI3_4) {
        __rotateBy90();
        if (!statusFailed()) __rotateBySmallAngle(angle_in_radians - QUARTER_F);
    } else if (a > -PI7_4 && a < -PI5_4) {
        __rotateBy90();
        if (!statusFailed()) __rotateBySmallAngle(angle_in_radians + THREE_QUARTERS_F);
    } else if (a > PI5_4 && a < PI7_4) {
        __rotateBy270();
        if (!statusFailed()) __rotateBySmallAngle(angle_in_radians - THREE_QUARTERS_F);
    } else if (a > -PI3_4 && a < -PI_4) {
        __rotateBy270();
        if (!statusFailed()) __rotateBySmallAngle(angle_in_radians + QUARTER_F);
    } else {
        __rotateBy180();
        // Near a positive half turn the rest is a - pi, near a negative one a + pi; both are
        // small.
        const bool upper = a >= PI3_4 && a <= PI5_4;
        if (!statusFailed()) __rotateBySmallAngle(upper ? angle_in_radians - HALF_TURN_F : angle_in_radians + HALF_TURN_F);
    }
    // The first turn or some shears may already be in place when a later step fails, so the mask
    // is redrawn in its present state. The same openLevel, _redraw, clearError sequence serves
    // __shear, perspective and transform.
    if (statusFailed()) {
        openLevel();
        _redraw();
        clearError();
        return;
    }
    // Shears leave a box wider than the set pixels; marking it inexact makes _updateBBox fit it
    // again.
    _setBBoxExact(FALSE);
    _updateBBox();
}

void PIX_MAP::__flip(float flip_angle_in_radians) {
    // Mirrors about the nearest of the axes at 0, 45, 90 and 135 degrees exactly, then turns by
    // twice the angle left over, since moving a mirror's axis by h turns its image by 2h.
    ENGINE_ROUTINE;
    double a = flip_angle_in_radians;
    if (std::fabs(a) > PI) a = 6.283185307179586 - std::fabs(a);
    // An axis at a and one at a + pi are the same line. -0.5 becomes 2.6416.
    if (a < 0) a += HALF_TURN_F;
    double h = 0;
    // The limits are odd multiples of pi / 8, halfway between the axes, so h stays within pi / 8
    // and the turn within pi / 4, which __rotate does by shears alone. 2.6416 goes to the axis at
    // 2.3562 with h = 0.2854 and a turn of 0.571.
    if (a < 0.3926991 + ANGLE_TOLERANCE) {
        __flipX();
        h = a;
    } else if (a < 1.17809725602402 + ANGLE_TOLERANCE) {
        __flipMinus45();
        h = a - 0.7853982f;
    } else if (a < 1.9634954194214682 + ANGLE_TOLERANCE) {
        __flipY();
        h = a - QUARTER_F;
    } else if (a < 2.7488935828189165 + ANGLE_TOLERANCE) {
        __flipPlus45();
        h = a - 2.3561945f;
    } else {
        __flipX();
        h = a - HALF_TURN_F;
    }
    if (statusFailed()) return;
    // A smaller rest is dropped and the exact mirror image stands as it is.
    if (std::fabs(h) > ANGLE_TOLERANCE) __rotate(static_cast<float>(2.0 * h));
    if (statusFailed()) return;
    _setBBoxExact(FALSE);
    _updateBBox();
}

// Changes bits and boxes but not the matrix or the records, which the two shear slots look after.
// Just one direction is sheared, x before y.
void PIX_MAP::__shear(float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    if (!_hasBits() || statusFailed()) return;
    // The box is made exact first: old and target are compared by their centres, and blank margins
    // would shift them.
    _updateBBox();
    if (statusFailed()) return;
    const BBOX old = viewStoredBBox();
    BBOX target = old;
    __computeNewBBox(302, x_factor, y_factor, anchor, target);
    if (statusFailed()) return;
    // Called while the mask is at its old place; _recentre calls it again at the new one.
    _redraw();
    if (statusFailed()) return;
    if (std::fabs(x_factor) > 0.002f) ___shearInX(x_factor, FALSE);
    else if (std::fabs(y_factor) > 0.002f) ___shearInY(y_factor);
    if (statusFailed()) {
        openLevel();
        _redraw();
        clearError();
        return;
    }
    _recentre(old, target);
}

// The bit transforms work about the mask's own centre. Moving the result by the distance between
// the centres of the old and the target box turns that into a transform about the caller's anchor:
// centres at 50 and 80 give a shift of 30.
void PIX_MAP::_recentre(const BBOX& old, const BBOX& target) {
    ENGINE_ROUTINE;
    // The new rows are fitted before the shift, so that _updateBBox sees boxes that still match
    // the rows.
    _setBBoxExact(FALSE);
    _updateBBox();
    if (statusFailed()) return;
    const std::int32_t dx = (target.left + target.right) / 2 - (old.left + old.right) / 2;
    const std::int32_t dy = (target.top + target.bottom) / 2 - (old.top + old.bottom) / 2;
    _shiftBoxes(dx, dy);
    _redraw();
}

// ---------------------------------------------------------------------------
// Perspective

void PIX_MAP::_mapByMatrix(const float m[3][3]) {
    // Maps backwards: for each result pixel the inverse matrix finds the source pixel to read.
    // Going forwards would leave holes wherever the image is enlarged.
    ENGINE_ROUTINE;
    _redraw();
    if (statusFailed()) return;
    _updateBBox();
    if (statusFailed() || !_hasBits()) return;
    const BBOX box = viewStoredBBox();
    float inv[3][3];
    // The adjoint serves as the inverse. The two differ by the factor of the determinant, which
    // cancels when the mapped point is divided by its third coordinate.
    adjoint3x3(m, inv);
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    if (!mappedCorners(m, box, &min_x, &min_y, &max_x, &max_y)) {
        reportError(PIX_MAP_NOT_PERSPECTIVE, MSG_PIX_MAP_NOT_PERSPECTIVE, LOC_PERSPECTIVE);
        return;
    }
    // The constructor's order is top, left, right, bottom, as the arguments here and at the row
    // box below show.
    const BBOX g(static_cast<std::int32_t>(min_y), static_cast<std::int32_t>(min_x), static_cast<std::int32_t>(max_x),
                 static_cast<std::int32_t>(max_y));
    const std::int32_t width = g.right - g.left + 1, height = g.bottom - g.top + 1;
    BITS src;
    if (!_readBBoxBits(src, LOC_PERSPECTIVE)) return;
    BITS dst;
    if (!dst.make(width, height, LOC_PERSPECTIVE)) return;
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t i = 0; i < width; ++i) {
            const FLOAT_POINT q = perspectiveMapPoint(
                inv, FLOAT_POINT(static_cast<float>(g.left + i), static_cast<float>(g.top + r)));
            if (!std::isfinite(q.x) || !std::isfinite(q.y)) continue;
            // Pixel right covers right up to, but not including, right + 1, hence the + 1 on the
            // far sides. Testing the floats first keeps values outside the int32 range from
            // reaching the casts.
            if (q.x < static_cast<float>(box.left) || q.y < static_cast<float>(box.top) ||
                q.x >= static_cast<float>(box.right) + 1.0f || q.y >= static_cast<float>(box.bottom) + 1.0f)
                continue;
            const std::int32_t sx = static_cast<std::int32_t>(q.x), sy = static_cast<std::int32_t>(q.y);
            // Still needed, as casts truncate toward zero. With a box of -5 .. -1 a q.x of -0.5
            // passes the float test, but becomes 0 and would be read outside the image.
            if (sx < box.left || sx > box.right || sy < box.top || sy > box.bottom) continue;
            if (src.test(sx - box.left, sy - box.top)) dst.set(i, r);
        }
    }
    BIT_ROW_ARRAY* rows = rowsFrom(dst, nullptr, LOC_PERSPECTIVE);
    if (!rows) return;
    // Column g.left lies at bit 1, so the row box starts at g.left - 1. It is passed as the shape
    // box too and _updateBBox then fits that to the pixels.
    BBOX row_box(g.top, g.left - 1, g.left - 1 + 32 * wordsForWidth(width) - 1, g.top + height - 1);
    _setRows(rows, row_box, row_box, FALSE);
    _updateBBox();
}

// Matrix, record and bits are separate parts: frozen vertices leave the bits alone, a frozen
// matrix is not composed. The record is made when c0 is given, and then c1, c2 and c3 must be
// given too, as they are dereferenced unchecked.
void PIX_MAP::perspective(const float m[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2, LONG_POINT* c3,
                          const BBOX& source) {
    ENGINE_ROUTINE;
    if (isIdentity3x3(m)) return;
    // A matrix the bits cannot be mapped by is refused before the matrix or
    // the records change (on an exact box; another is checked once made
    // exact, when the bits are mapped).
    if (!isVerticesFrozen() && isBBoxExact() && _hasBits()) {
        float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
        if (!mappedCorners(m, viewStoredBBox(), &min_x, &min_y, &max_x, &max_y)) {
            reportError(PIX_MAP_NOT_PERSPECTIVE, MSG_PIX_MAP_NOT_PERSPECTIVE, LOC_PERSPECTIVE);
            return;
        }
    }
    if (!isMatrixFrozen()) composeTransformMatrix(m);
    if (statusFailed()) return;
    if (c0) recordPerspectiveObj(*c0, *c1, *c2, *c3, source);
    if (statusFailed()) return;
    if (!isVerticesFrozen()) _mapByMatrix(m);
    if (statusFailed()) {
        openLevel();
        _redraw();
        clearError();
        return;
    }
    _redraw();
}

void PIX_MAP::transform() {
    // Applies the accumulated matrix to the bits without composing or recording it again.
    ENGINE_ROUTINE;
    const float(*m)[3] = viewTransformMatrix();
    if (isIdentity3x3(m) || isVerticesFrozen()) return;
    float copy[3][3];
    // viewTransformMatrix gives a pointer, so the nine values are copied to stay fixed while
    // _mapByMatrix replaces rows and boxes.
    std::memcpy(copy, m, sizeof copy);
    _mapByMatrix(copy);
    if (statusFailed()) {
        openLevel();
        _redraw();
        clearError();
        return;
    }
    _redraw();
}

// Makes this mask the state at t between two keyframe files. FALSE without an error means there is
// nothing to interpolate: the object is missing from a file, has no rows here, or its version in
// from is not older than the one in to.
Boolean PIX_MAP::interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (GEOMETRY_HOST* host = geometryState().host) {
        host->updateBeachBall();
        if (statusFailed()) return FALSE;
    }
    const std::int32_t id = viewId();
    std::int32_t va = 0, vb = 0;
    if (id < 0 || !from || !to || !from->viewEntityVersion(id, &va) || !to->viewEntityVersion(id, &vb)) return FALSE;
    if (statusFailed() || !viewRows() || va >= vb) return FALSE;
    PERS_OBJECT* oa = nullptr;
    PERS_OBJECT* ob = nullptr;
    from->viewObject(id, &oa);
    if (statusFailed()) return FALSE;
    to->viewObject(id, &ob);
    if (statusFailed()) return FALSE;
    auto* a = dynamic_cast<PIX_MAP*>(oa);
    auto* b = dynamic_cast<PIX_MAP*>(ob);
    if (!a || !b) {
        reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS,
                    "PIX_MAP::interpolate( PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float )");
        return FALSE;
    }
    LONG_POINT ca, cb;
    a->viewCentroid(ca);
    b->viewCentroid(cb);
    if (statusFailed()) return FALSE;
    // The centroid moves in a straight line and the offset is truncated: from 10 to 21 at t = 0.5
    // it is 10 + 5 = 15.
    const LONG_POINT target(ca.x + truncateToInt32(static_cast<float>(cb.x - ca.x) * t),
                            ca.y + truncateToInt32(static_cast<float>(cb.y - ca.y) * t));
    std::int32_t own = 0;
    if (!viewFile() || !viewFile()->viewEntityVersion(id, &own)) return FALSE;
    // Meant for the checks after copyTo, because it frees the rows as a side effect. The earlier
    // returns leave this mask's own rows alone.
    auto failed = [this] {
        if (!statusFailed()) return false;
        // The error stays on the stack; the half-made state goes.
        _freeRows();
        return true;
    };
    // Keyframe A's rows, boxes and shape part, then the in-between matrix
    // applied from scratch and the result moved to the in-between centroid.
    a->copyTo(this);
    if (failed()) return FALSE;
    float m[3][3];
    composeInterpolatedMatrix(&t, a->viewTransformObjectList(), b->viewTransformObjectList(), m);
    if (failed()) return FALSE;
    // After copyTo the mask may carry a frozen matrix, and perspective would then skip composing.
    // Unfreezing and resetting it first makes the result's matrix exactly m.
    setMatrixFrozen(FALSE);
    resetTransformMatrix();
    if (failed()) return FALSE;
    // Null corners mean no record. For an identity m the call returns at once and keyframe A's
    // bits are used unchanged.
    perspective(m, nullptr, nullptr, nullptr, nullptr, BBOX());
    if (failed()) return FALSE;
    LONG_POINT c;
    viewCentroid(c);
    if (failed()) return FALSE;
    // The centroid is measured after the mapping, so wherever m put the shape, the move brings it
    // to the target.
    moveBy(target.x - c.x, target.y - c.y);
    if (failed()) return FALSE;
    _condense();
    if (failed()) return FALSE;
    return TRUE;
}

void PIX_MAP::_calPerspectiveBBox(const float m[3][3], FLOAT_BBOX& box) {
    // Finds the box by really mapping a duplicate, so it fits the set pixels rather than the
    // mapped corners of the old box. This mask is not changed, and box stays empty if a step
    // fails.
    ENGINE_ROUTINE;
    box = FLOAT_BBOX(0, 0, -1, -1);
    GEOM_COMP* copy = nullptr;
    duplicate(&copy, nullptr, nullptr);
    if (statusFailed()) return;
    copy->setRecordingSuppressed(TRUE);
    copy->perspective(m, nullptr, nullptr, nullptr, nullptr, BBOX());
    if (!statusFailed()) copy->viewBBox(box);
    delete copy;
}

// ---------------------------------------------------------------------------
// The transform slots

void PIX_MAP::scale(float x_factor, float y_factor, const FLOAT_POINT& anchor_point) {
    ENGINE_ROUTINE;
    // Exact ones return before the matrix or the records change.
    if (x_factor == 1.0f && y_factor == 1.0f) return;
    float m[3][3];
    _scaleMatrix(x_factor, y_factor, anchor_point, m);
    _transformAbout(300, x_factor, y_factor, anchor_point, m, true);
    // The record comes last, so a failed scale leaves none behind.
    if (!statusFailed()) recordScaleObj(x_factor, y_factor);
}

void PIX_MAP::scale(float x_factor, float y_factor, const LONG_POINT& anchor_point) {
    scale(x_factor, y_factor, FLOAT_POINT(anchor_point));
}

void PIX_MAP::scale(float x_factor, float y_factor) {
    // The matrix scales about the origin, while _transformInPlace keeps the bits at the mask's own
    // centre.
    ENGINE_ROUTINE;
    if (x_factor == 1.0f && y_factor == 1.0f) return;
    const float m[3][3] = {{x_factor, 0, 0}, {0, y_factor, 0}, {0, 0, 1}};
    if (!isMatrixFrozen()) composeTransformMatrix(m);
    if (statusFailed()) return;
    if (!isVerticesFrozen() && _hasBits()) {
        _transformInPlace(300, x_factor, y_factor);
        if (statusFailed()) return;
    }
    recordScaleObj(x_factor, y_factor);
}

void PIX_MAP::shear(float x_factor, float y_factor, const FLOAT_POINT& anchor_point) {
    ENGINE_ROUTINE;
    if (x_factor == 0.0f && y_factor == 0.0f) return;
    float m[3][3];
    if (std::fabs(x_factor) > 0.01f) _shearMatrix(x_factor, 0.0f, anchor_point, m);
    else _shearMatrix(0.0f, y_factor, anchor_point, m);
    if (!isMatrixFrozen()) composeTransformMatrix(m);
    if (statusFailed()) return;
    if (!isVerticesFrozen()) __shear(x_factor, y_factor, anchor_point);
    if (statusFailed()) return;
    recordShearObj(x_factor, y_factor);
}

void PIX_MAP::shear(float x_factor, float y_factor, const LONG_POINT& anchor_point) {
    shear(x_factor, y_factor, FLOAT_POINT(anchor_point));
}

void PIX_MAP::shear(float x_factor, float y_factor) {
    ENGINE_ROUTINE;
    if (x_factor == 0.0f && y_factor == 0.0f) return;
    if (!isMatrixFrozen()) {
        float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        if (std::fabs(x_factor) > 0.01f) m[0][1] = x_factor;
        else m[1][0] = y_factor;
        composeTransformMatrix(m);
        if (statusFailed()) return;
    }
    // The centre is taken from the exact box, halved in integers: 10 .. 21 gives 15.
    _updateBBox();
    if (statusFailed()) return;
    const BBOX box = viewStoredBBox();
    const FLOAT_POINT centre(static_cast<float>((box.left + box.right) / 2), static_cast<float>((box.top + box.bottom) / 2));
    if (!isVerticesFrozen()) __shear(x_factor, y_factor, centre);
    if (statusFailed()) return;
    recordShearObj(x_factor, y_factor);
}

void PIX_MAP::rotate(float angle_in_radians, const FLOAT_POINT& anchor_point) {
    ENGINE_ROUTINE;
    float m[3][3];
    _rotateMatrix(angle_in_radians, anchor_point, m);
    // Below 0.002 radians the bits stay as they are, but the matrix is still composed and the turn
    // recorded, so that many tiny turns add up there. The variant without an anchor ignores such
    // angles altogether.
    _transformAbout(301, angle_in_radians, 0.0f, anchor_point, m, std::fabs(angle_in_radians) >= 0.002f);
    if (!statusFailed()) recordRotateObj(angle_in_radians);
}

void PIX_MAP::rotate(float angle_in_radians, const LONG_POINT& anchor_point) {
    rotate(angle_in_radians, FLOAT_POINT(anchor_point));
}

void PIX_MAP::rotate(float angle_in_radians) {
    ENGINE_ROUTINE;
    if (std::fabs(angle_in_radians) < 0.002f) return;
    if (!isMatrixFrozen()) {
        const FLOAT_POINT origin(0.0f, 0.0f);
        float m[3][3];
        _rotateMatrix(angle_in_radians, origin, m);
        composeTransformMatrix(m);
        if (statusFailed()) return;
    }
    if (!isVerticesFrozen() && _hasBits()) {
        _transformInPlace(301, angle_in_radians, 0.0f);
        if (statusFailed()) return;
    }
    recordRotateObj(angle_in_radians);
}

void PIX_MAP::flip(float flip_angle_in_radians, const FLOAT_POINT& anchor_point) {
    ENGINE_ROUTINE;
    float m[3][3];
    // _flipMatrix fills m and also returns the angle to record, which is kept apart from the angle
    // used on the bits.
    const float recorded = _flipMatrix(flip_angle_in_radians, anchor_point, m);
    _transformAbout(303, flip_angle_in_radians, 0.0f, anchor_point, m, true);
    if (!statusFailed()) recordFlipObj(recorded);
}

void PIX_MAP::flip(float flip_angle_in_radians, const LONG_POINT& anchor_point) {
    flip(flip_angle_in_radians, FLOAT_POINT(anchor_point));
}

void PIX_MAP::flip(float flip_angle_in_radians) {
    ENGINE_ROUTINE;
    const FLOAT_POINT origin(0.0f, 0.0f);
    float m[3][3];
    const float recorded = _flipMatrix(flip_angle_in_radians, origin, m);
    if (!isMatrixFrozen()) composeTransformMatrix(m);
    if (statusFailed()) return;
    if (!isVerticesFrozen() && _hasBits()) {
        _transformInPlace(303, flip_angle_in_radians, 0.0f);
        if (statusFailed()) return;
    }
    recordFlipObj(recorded);
}

// Transforms the bits about the mask's own centre, with a redraw before and after. __rotate and
// __flip fit the box themselves; ___scale does not, so that is done here.
void PIX_MAP::_transformInPlace(std::int16_t kind, float a, float b) {
    ENGINE_ROUTINE;
    _redraw();
    if (!statusFailed()) _updateBBox();
    if (statusFailed()) return;
    if (kind == 300) {
        ___scale(a, b);
        if (statusFailed()) return;
        _setBBoxExact(FALSE);
        _updateBBox();
    } else if (kind == 301) {
        __rotate(a);
    } else {
        __flip(a);
    }
    if (!statusFailed()) _redraw();
}

namespace {

// The pixel in which the edge at `edge` lands when scaled by f about `at`
// (in double precision, with a thousandth's allowance for factors such as
// 0.7f that lie a hair below their decimal value).
std::int32_t scaledEdge(std::int32_t edge, float at, float f) {
    // For edge 10 about 0 by 0.7f the product is a hair under 7 and the allowance brings it to 7.
    // The floor matters left of the anchor: -3 by 0.5 is -1.5 and goes to -2, not -1. Clamping
    // comes first because casting a double beyond int32 is undefined.
    const double v = std::floor(double{at} + (static_cast<double>(edge) - double{at}) * double{f} + 1e-3);
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

// The matrix is composed even when the bits are not to change or there are none. The bits are then
// transformed about their own centre and the boxes moved to where the anchor puts them, in a way
// that differs per kind.
void PIX_MAP::_transformAbout(std::int16_t kind, float a, float b, const FLOAT_POINT& anchor, const float m[3][3],
                              bool change_bits) {
    ENGINE_ROUTINE;
    if (!isMatrixFrozen()) composeTransformMatrix(m);
    if (statusFailed() || !change_bits || isVerticesFrozen() || !_hasBits()) return;
    _updateBBox();
    if (statusFailed()) return;
    const BBOX old = viewStoredBBox();
    BBOX target = old;
    __computeNewBBox(kind, a, b, anchor, target);
    if (statusFailed()) return;
    _redraw();
    if (statusFailed()) return;
    if (kind == 300) {
        ___scale(a, b);
        if (statusFailed()) return;
        // The scaled rows begin with the old top-left pixel's image: they go
        // where the matrix takes that corner, so that a mask scaled about the
        // origin by 1 / k covers the pixels of its own reduction by k (pixel x
        // on floor(x / k)). Centres halved to integers would lose up to a
        // pixel on each side.
        const BBOX placed = viewStoredBBox();
        // With old.left 40, an anchor at 0 and a factor of 0.25 the edge belongs at 10; if
        // ___scale left the box at 54, dx is -44.
        const std::int32_t dx = scaledEdge(old.left, anchor.x, a) - placed.left;
        const std::int32_t dy = scaledEdge(old.top, anchor.y, b) - placed.top;
        // placed has to be read before this. Fitting the box may move its left edge to the first
        // set pixel, which no longer stands for the image of the old corner.
        _setBBoxExact(FALSE);
        _updateBBox();
        if (statusFailed()) return;
        _shiftBoxes(dx, dy);
        _redraw();
        return;
    }
    if (kind == 301) {
        __rotate(a);
        if (statusFailed()) return;
        _recentre(old, target);
        return;
    }
    __flip(a);
    if (statusFailed()) return;
    // A mirror image goes where the matrix takes the old box's centre, each
    // pixel (x, y) on the pixel nearest to its image. Integer-halved centres
    // (truncated toward zero) and the float-rounded box of the flipped
    // rectangle each move the result up to a pixel, the more so off the axes.
    _setBBoxExact(FALSE);
    _updateBBox();
    if (statusFailed()) return;
    // Here the box is read after fitting, unlike in the scale: the old box was exact as well, so
    // the two centres belong together.
    const BBOX placed = viewStoredBBox();
    // Halved as doubles, so a box of even width keeps its centre between two pixels.
    const double cx = (static_cast<double>(old.left) + old.right) / 2.0;
    const double cy = (static_cast<double>(old.top) + old.bottom) / 2.0;
    const double tx = double{m[0][0]} * cx + double{m[0][1]} * cy + double{m[0][2]};
    const double ty = double{m[1][0]} * cx + double{m[1][1]} * cy + double{m[1][2]};
    auto shift = [](double to, std::int32_t lo, std::int32_t hi) {
        // Rounds to the nearest pixel, with halves going up: a distance of 2.5 gives 3, one of
        // -2.5 gives -2.
        const double v = std::floor(to - (static_cast<double>(lo) + hi) / 2.0 + 0.5);
        return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    if (!placed.isEmpty()) _shiftBoxes(shift(tx, placed.left, placed.right), shift(ty, placed.top, placed.bottom));
    _redraw();
}

// ---------------------------------------------------------------------------
// Bilinear warps: every row (column) scaled by its own factor

namespace {

// Coverage or width below this is taken for float rounding rather than part of a pixel.
constexpr float COVERAGE_FLOOR = 0.002f;

// Scales count source pixels (bit(i) tells whether pixel i is set) by f into
// consecutive result pixels from d on: put(d) sets result pixel d. The first
// result pixel has only the fractional part of f free; a pixel is set once
// set source pixels cover 0.002 of it; a last, partly covered result pixel is
// kept. The busy indicator advances per source pixel; false after a failure
// there.
template <class BIT, class PUT>
bool scaleRun(float f, std::int32_t count, BIT bit, PUT put, std::int32_t d) {
    // For f = 0.5 the first result pixel has 0.5 free and is filled by source pixel 0 alone, the
    // next by pixels 1 and 2, and so on. A whole factor has no fraction, so cap becomes 1. The run
    // may reach past the exact length, so put has to check d.
    float cap = f - std::trunc(f);
    if (cap < COVERAGE_FLOOR) cap = 1.0f;
    float acc = 0.0f;
    ENGINE_HOST* host = engineHost();
    for (std::int32_t i = 0; i < count; ++i) {
        const bool set = bit(i);
        float e = f;
        while (e > COVERAGE_FLOOR) {
            // This source pixel ends inside result pixel d, so it just adds its share and the next
            // one continues there.
            if (e < cap) {
                if (set) acc += e;
                cap -= e;
                e = 0.0f;
                continue;
            }
            // Result pixel d is now full. A set source pixel also counts for the part of d it
            // fills; a clear one leaves just what earlier pixels gathered.
            if ((set ? acc + cap : acc) >= COVERAGE_FLOOR) put(d);
            e -= cap;
            ++d;
            // Whole result pixels that lie inside this one source pixel, as happens when
            // enlarging.
            for (; e >= 1.0f; e -= 1.0f, ++d)
                if (set) put(d);
            acc = 0.0f;
            cap = 1.0f;
        }
        if (host) {
            host->updateBeachBall();
            if (statusFailed()) return false;
        }
    }
    if (acc >= COVERAGE_FLOOR) put(d);
    return true;
}

// Closes the progress range opened with it, on every path.
struct ProgressRange {
    ENGINE_HOST* host = engineHost();
    ProgressRange() {
        if (host) host->progressBegin();
    }
    ~ProgressRange() {
        if (host) host->progressEnd();
    }
    // A copy would end the same range a second time.
    ProgressRange(const ProgressRange&) = delete;
    ProgressRange& operator=(const ProgressRange&) = delete;
    // Reporting can raise an error status, so callers look at statusFailed afterwards.
    void report(std::int32_t done, std::int32_t total) const {
        if (host) host->progressReportCount(done, total);
    }
};

}  // namespace

void PIX_MAP::_gradientScaleInX(const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3,
                                const LONG_POINT& p4) {
    // Fits the mask between two slanting sides: p1 to p3 on the left, p2 to p4 on the right. Each
    // row gets its own factor from the distance between the sides at its height.
    ENGINE_ROUTINE;
    if (p2.x - p1.x == p4.x - p3.x || p1.x == p3.x || p2.x == p4.x) return;
    if (!_hasBits() || statusFailed()) return;
    STRLINE left, right;
    left.setEnds(p1, p3);
    right.setEnds(p2, p4);
    const ProgressRange progress;
    const BBOX old = viewStoredBBox();
    // The left corner of the wider of the two ends; the box is moved there so that its rows line
    // up with the heights of the side lines.
    const std::int32_t m = p4.x - p3.x < p2.x - p1.x ? p1.x : p3.x;
    _shiftBoxes(m - old.left, p1.y - old.top);
    BITS src;
    if (!_readBBoxBits(src, LOC_GRADIENT_X)) return;
    const BBOX box = viewStoredBBox();
    const std::int32_t words = std::max<std::int32_t>(1, (std::max(p2.x - p1.x, p4.x - p3.x) + 33) / 32);
    BITS dst;
    // 32 * words - 2 is the width for which wordsForWidth gives back words, so the rows made by
    // rowsFrom match the row box set at the end.
    if (!dst.make(32 * words - 2, src.height, LOC_GRADIENT_X)) return;
    const std::int32_t n = std::min(p1.x, p3.x);
    for (std::int32_t k = 0; k < src.height; ++k) {
        const float y = static_cast<float>(box.top + k);
        float xl = 0.0f, xr = 0.0f;
        Boolean in_left = FALSE, in_right = FALSE;
        left.calXIntersect(y, &xl, &in_left);
        right.calXIntersect(y, &xr, &in_right);
        // A row that does not meet both sides stays clear in the result.
        if (in_left && in_right && !src.rowIsClear(k)) {
            // For l = 12, r = 31 and a source 40 wide, f is 20 / 40 = 0.5. Both ends count as
            // pixels, hence the + 1.
            const std::int32_t l = static_cast<std::int32_t>(xl + 0.5f), r = static_cast<std::int32_t>(xr + 0.5f);
            const float f = static_cast<float>(r - l + 1) / static_cast<float>(src.width);
            const bool done = scaleRun(
                f, src.width, [&](std::int32_t i) { return src.test(i, k); },
                [&](std::int32_t d) {
                    if (d >= 0 && d < dst.width) dst.set(d, k);
                },
                l - n);
            if (!done) return;
        }
        progress.report(k + 1, src.height);
        if (statusFailed()) return;
    }
    BIT_ROW_ARRAY* rows = rowsFrom(dst, nullptr, LOC_GRADIENT_X);
    if (!rows) return;
    const BBOX row_box(box.top, box.left - 1, box.left - 1 + 32 * words - 1, box.top + dst.height - 1);
    _setRows(rows, row_box, BBOX(row_box.top, row_box.left + 1, row_box.right, row_box.bottom), FALSE);
    _updateBBox();
}

void PIX_MAP::_gradientScaleInY(const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3,
                                const LONG_POINT& p4) {
    // The same warp turned by a quarter: p1 to p2 is the top side, p3 to p4 the bottom one, and
    // each column is scaled by its own factor.
    ENGINE_ROUTINE;
    if (p3.y - p1.y == p4.y - p2.y || p1.x == p2.x || p3.x == p4.x) return;
    if (!_hasBits() || statusFailed()) return;
    STRLINE top, bottom;
    top.setEnds(p1, p2);
    bottom.setEnds(p3, p4);
    const ProgressRange progress;
    const BBOX old = viewStoredBBox();
    const std::int32_t t = p4.y - p2.y < p3.y - p1.y ? p1.y : p2.y;
    _shiftBoxes(p1.x - old.left, t - old.top);
    BITS src;
    if (!_readBBoxBits(src, LOC_GRADIENT_Y)) return;
    const BBOX box = viewStoredBBox();
    BITS dst;
    if (!dst.make(src.width, std::max<std::int32_t>(1, std::max(p3.y - p1.y, p4.y - p2.y) + 1), LOC_GRADIENT_Y)) return;
    // Row 0 of the result stands for y = n, so a column's run starts at yt - n.
    const std::int32_t n = std::min(p1.y, p2.y);
    for (std::int32_t k = 0; k < src.width; ++k) {
        std::int32_t yt = 0, yb = 0;
        top.calYIntersect(box.left + k, &yt);
        bottom.calYIntersect(box.left + k, &yb);
        if (statusFailed()) return;
        const float f = static_cast<float>(yb - yt + 1) / static_cast<float>(src.height);
        // The source is read down column k; rows outside the result are dropped.
        const bool done = scaleRun(
            f, src.height, [&](std::int32_t i) { return src.test(k, i); },
            [&](std::int32_t d) {
                if (d >= 0 && d < dst.height) dst.set(k, d);
            },
            yt - n);
        if (!done) return;
        progress.report(k + 1, src.width);
        if (statusFailed()) return;
    }
    BIT_ROW_ARRAY* rows = rowsFrom(dst, nullptr, LOC_GRADIENT_Y);
    if (!rows) return;
    const std::int32_t words = wordsForWidth(dst.width);
    const BBOX row_box(box.top, box.left - 1, box.left - 1 + 32 * words - 1, box.top + dst.height - 1);
    _setRows(rows, row_box, BBOX(row_box.top, box.left, box.right, row_box.bottom), FALSE);
    _updateBBox();
}

// Fits the mask into p1 (top left), p2 (top right), p3 (bottom left) and p4 (bottom right). Equal
// opposite sides make it a plain scale. If one pair differs, the mask is first scaled evenly the
// other way, then row by row or column by column. Shapes in which both pairs differ are refused.
void PIX_MAP::bilinear(const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3, const LONG_POINT& p4) {
    ENGINE_ROUTINE;
    const ProgressRange progress;
    _updateBBox();
    if (statusFailed()) return;
    const std::int32_t tw = p2.x - p1.x + 1, bw = p4.x - p3.x + 1;
    const std::int32_t lh = p3.y - p1.y + 1, rh = p4.y - p2.y + 1;
    if (tw != bw && lh != rh) {
        reportError(PIX_MAP_NOT_PERSPECTIVE, MSG_PIX_MAP_NOT_PERSPECTIVE, LOC_BILINEAR);
        return;
    }
    const BBOX box = viewStoredBBox();
    if (box.isEmpty() || !viewRows()) return;
    // Sizes are inclusive pixel counts, so equal corners make a side of 1. fx is used where top
    // and bottom agree, fy where left and right do.
    const float fx = static_cast<float>(tw) / static_cast<float>(box.right - box.left + 1);
    const float fy = static_cast<float>(lh) / static_cast<float>(box.bottom - box.top + 1);
    const bool rows_slant = tw != bw, columns_slant = lh != rh;
    // Just the even factors are checked here; along a slanting pair the factor is found per row or
    // column later.
    if ((!rows_slant && fx <= 0.001f) || (!columns_slant && fy <= 0.001f)) {
        reportError(PIX_MAP_NEGATIVE_NUMBER, MSG_PIX_MAP_NEGATIVE_NUMBER, LOC_BILINEAR);
        return;
    }
    if (rows_slant || columns_slant) {
        _redraw();
        // Example: a box 100 x 50 into a top of 100, a bottom of 60 and sides of 25 is halved in
        // height first, then its 25 rows are scaled by factors from 1.0 down to 0.6.
        const float factor = rows_slant ? fy : fx;
        if (!statusFailed() && factor != 1.0f) {
            progress.report(3, 10);
            if (!statusFailed()) rows_slant ? ___scale(1.0f, factor) : ___scale(factor, 1.0f);
        }
        // A single row or column would put both ends of each side line at the same height or
        // column, leaving no slope to follow.
        if (!statusFailed() && (rows_slant ? lh : tw) >= 2) {
            progress.report(10, 10);
            if (!statusFailed()) rows_slant ? _gradientScaleInX(p1, p2, p3, p4) : _gradientScaleInY(p1, p2, p3, p4);
        }
        _redraw();
        return;
    }
    progress.report(3, 10);
    if (statusFailed()) return;
    // If the box already starts at p1, that corner stays fixed; otherwise the scale is anchored at
    // p4. Unlike the slanted cases, this goes through scale, which also composes the matrix and
    // makes a record.
    const bool at_top_left = p1.x == box.left && p1.y == box.top;
    scale(fx, fy, at_top_left ? p1 : p4);
    if (statusFailed()) _redraw();
}
