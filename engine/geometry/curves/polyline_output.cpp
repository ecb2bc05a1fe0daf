// POLYSTR: what a polyline hands out as an area or a path: its interior as
// 8-bit coverage by even-odd scan conversion, and its PostScript path.
//
// The scan converter. The edges (one per vertex, every loop closed, at
// 1 / reduce_fact of the shape's size) are sorted by their integer top and
// then their integer bottom and activated in that order, so each row visits
// only the edges that reach it. Each row is sampled by t horizontal lines at
// row + (i + 0.5) / t (t the subsample factor: 4 when anti-aliased); the
// sorted crossings of a line pair up into spans; a span covers the pixels it
// crosses fully with weight 255 / t and its two end pixels with the share of
// their width it covers. Coverage is accumulated per row (full pixels as a
// count in a difference array, end pixels in floats) and converted once:
// truncated when anti-aliased, otherwise 255 from 127.5 up and 0 below.
//
// A row no span touches is not delivered. A byte buffer receives every row
// from the first edge's top to the last edge's bottom within the box (rows
// past the edges are left as they were). A pixel-vector list receives each
// run of non-zero coverage as a pixel row; when it fills up, the next call
// goes on at the same column of the same row.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/postscript_path.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

constexpr const char* LOC_INIT_INTERIOR = "POLYSTR::initForLoadInterior( int reduce_fact )";
constexpr const char* LOC_LOAD_INTERIOR = "POLYSTR::_loadInterior( void *bucket_ptr, Boolean *is_complete_ptr )";
constexpr const char* LOC_SUBSAMPLE =
    "POLYSTR::__loadSubSampleTill( void *bucket_ptr, const long till_row, const int scale_factor, Boolean& "
    "is_bucket_full )";

// A crossing this close below a pixel border counts as on it.
constexpr float BORDER_EPSILON = 2.384185791015625e-7f;  // 2^-22

// floor(v) as an integer: the truncation, one less when that rounded up (a
// negative fraction). Values beyond +-2^30 (vertices a damaged file gives)
// are held there, so that sums with box coordinates stay in range; NaN
// gives 0.
std::int32_t floorToInt(float v) noexcept {
    constexpr float LIMIT = 1073741824.0f;  // 2^30
    if (!(v > -LIMIT)) return std::isnan(v) ? 0 : -(1 << 30);
    if (!(v < LIMIT)) return 1 << 30;
    const auto i = static_cast<std::int32_t>(v);
    return static_cast<float>(i) > v ? i - 1 : i;
}

// The box with each coordinate multiplied by factor and truncated; an empty
// box stays the empty box.
BBOX scaledBox(const BBOX& box, float factor) noexcept {
    if (box.isEmpty()) return BBOX();
    return BBOX(truncateToInt32(static_cast<float>(box.top) * factor),
                truncateToInt32(static_cast<float>(box.left) * factor),
                truncateToInt32(static_cast<float>(box.right) * factor),
                truncateToInt32(static_cast<float>(box.bottom) * factor));
}

// A straight edge as the scan converter keeps it: its directed ends, its y
// range and the first and last pixel rows it reaches (rows are whole pixels
// from floor(y) on, also above y = 0).
struct SCAN_EDGE {
    float x0, y0, x1, y1;
    float min_y, max_y;
    std::int32_t top_row, bottom_row;

    void set(float ax, float ay, float bx, float by) noexcept {
        x0 = ax, y0 = ay, x1 = bx, y1 = by;
        min_y = std::min(ay, by);
        max_y = std::max(ay, by);
        top_row = floorToInt(min_y);
        bottom_row = floorToInt(max_y);
    }
    // The crossing with the horizontal line at y (STRLINE::calXIntersect):
    // false outside the edge's y range.
    bool crossingAt(float y, float* x) const noexcept {
        if (y < min_y || y > max_y) return false;
        const float height = y1 - y0;
        *x = std::fabs(height) < 1.1920929e-7f ? x0 : x0 + (x1 - x0) * (y - y0) / height;
        return true;
    }
};

bool edgeBefore(const SCAN_EDGE& a, const SCAN_EDGE& b) noexcept {
    if (a.top_row != b.top_row) return a.top_row < b.top_row;
    return a.bottom_row < b.bottom_row;
}

// A new array of n values (zeroed), replacing *array when it is shorter; false
// when memory ran out (the old array is kept).
template <class T>
bool ensureArray(T** array, std::int32_t* size, std::int32_t n) {
    if (*array && *size >= n) return true;
    T* made = new (std::nothrow) T[static_cast<std::size_t>(std::max(n, 1))]();
    if (!made) return false;
    delete[] *array;
    *array = made;
    *size = std::max(n, 1);
    return true;
}

// One sample line a row (t = 1): the row's bytes straight from the sorted
// crossings, every byte of the row written once. The spans are disjoint and
// come in column order, so each end pixel's shares are summed in the order
// the coverage row would sum them and thresholded at once, and the pixels
// between are whole runs. Answers whether a span touched the box. With
// whole_row the zeros left and right of the spans are written too; without,
// only [*first, *last] is written (the columns any span reaches).
bool plainRow(const float* crossings, std::int32_t count, const BBOX& box, std::uint8_t* row, bool whole_row,
              std::int32_t* first, std::int32_t* last) {
    constexpr float weight = 255.0f;
    const std::int32_t w = box.viewWidth();
    bool touched = false;
    std::int32_t cursor = -1;  // the columns before it are written (-1: none yet)
    auto begin = [&](std::int32_t k) {
        if (cursor < 0) {
            cursor = whole_row ? 0 : k;
            *first = cursor;
        }
    };
    std::int32_t pending = -1;  // an end pixel whose shares are being summed
    float value = 0.0f;
    auto flush = [&] {
        if (pending < 0) return;
        begin(pending);
        std::memset(row + cursor, 0, static_cast<std::size_t>(pending - cursor));
        row[pending] = value >= 127.5f ? 255 : 0;
        cursor = pending + 1;
        pending = -1;
    };
    auto share = [&](std::int32_t k, float amount) {
        if (k != pending) {
            flush();
            pending = k;
            value = 0.0f;
        }
        value += amount;
    };
    for (std::int32_t c = 0; c + 1 < count; c += 2) {
        const float xl = crossings[c], xr = crossings[c + 1];
        const std::int32_t fl = floorToInt(xl + BORDER_EPSILON), fr = floorToInt(xr + BORDER_EPSILON);
        std::int32_t kl = fl - box.left, kr = fr - box.left;
        if (fr >= box.left && box.right >= fl) touched = true;
        if (kl == kr && kl >= 0 && kl < w) {
            share(kl, weight * (xr - xl));
            continue;
        }
        const bool left_end = kl >= 0 && kl < w, right_end = kr >= 0 && kr < w;
        if (left_end) {
            share(kl, weight * (1.0f - (xl - static_cast<float>(fl))));
            ++kl;
        }
        if (right_end) --kr;
        kl = std::max(kl, 0);
        const std::int32_t last = std::min(kr, w - 1);
        if (kl <= last) {
            flush();
            begin(kl);
            std::memset(row + cursor, 0, static_cast<std::size_t>(kl - cursor));
            std::memset(row + kl, 255, static_cast<std::size_t>(last - kl + 1));
            cursor = last + 1;
        }
        if (right_end) share(kr + 1, weight * (xr - static_cast<float>(fr)));
    }
    flush();
    if (cursor < 0) {
        // Nothing reached the box's columns.
        if (whole_row) std::memset(row, 0, static_cast<std::size_t>(w));
        *first = 0;
        *last = whole_row ? w - 1 : -1;
        return touched;
    }
    if (whole_row) {
        std::memset(row + cursor, 0, static_cast<std::size_t>(w - cursor));
        cursor = w;
    }
    *last = cursor - 1;
    return touched;
}

// The first index in [i, end) whose byte is non-zero (non_zero) or zero
// (!non_zero); end when there is none. Eight bytes at a time in between.
std::int32_t firstByte(const std::uint8_t* bytes, std::int32_t i, std::int32_t end, bool non_zero) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (i + 8 <= end) {
        std::uint64_t v;
        std::memcpy(&v, bytes + i, 8);
        // Some byte non-zero; some byte zero.
        const bool hit = non_zero ? v != 0 : ((v - ones) & ~v & highs) != 0;
        if (hit) break;
        i += 8;
    }
    while (i < end && (bytes[i] != 0) != non_zero) ++i;
    return i;
}

}  // namespace

// The scan converter's state between calls.
struct POLYSTR::INTERIOR {
    ~INTERIOR() {
        delete[] edges;
        delete[] active;
        delete[] crossings;
        delete[] coverage;
        delete[] counts;
        delete[] changes;
        delete[] order;
        delete[] xs;
        delete[] renumbered;
        if (row_owned) delete[] row_buffer;
    }

    // Scan state.
    std::int32_t next_edge = 0;
    std::int32_t row = 0;  // the row being produced
    float max_y = 0.0f;
    std::int32_t crossing_count = 0;
    std::int32_t crossing_capacity = 0;
    // The active edges, in the order they were activated (removals keep
    // the order of the rest).
    const SCAN_EDGE** active = nullptr;
    std::int32_t active_count = 0;
    SCAN_EDGE* edges = nullptr;  // sorted
    std::int32_t edge_count = 0;
    // The row being delivered: next column and last column.
    std::int32_t column_cursor = 1;
    std::int32_t row_end = 0;
    float* crossings = nullptr;
    float* coverage = nullptr;  // end pixels' shares
    std::int32_t* counts = nullptr;  // full pixels, as a difference array (w + 1)
    std::int32_t coverage_size = 0;
    std::int32_t counts_size = 0;
    // The columns where coverage or a count changes in the row (with
    // repeats); between two of them a row is one value.
    std::int32_t* changes = nullptr;
    std::int32_t change_count = 0;
    std::int32_t change_capacity = 0;
    // The active edges in x order (list positions), each one's crossing and
    // its new position after removals; as many as there are edges.
    std::int32_t* order = nullptr;
    std::int32_t order_count = 0;
    float* xs = nullptr;
    std::int32_t* renumbered = nullptr;
    std::uint8_t* row_buffer = nullptr;
    std::int32_t row_buffer_size = 0;
    bool row_owned = false;
    // The columns of the row buffer written for the current row (outside
    // them it is zero as far as the delivery is concerned).
    std::int32_t written_first = 0;
    std::int32_t written_last = -1;
    // The receiver.
    std::int16_t bucket_type = 0;
    BBOX scan_box;    // the interior box in scan coordinates
    BBOX buffer_box;  // the caller's byte buffer in scan coordinates
};

void POLYSTR::releaseInterior() noexcept {
    delete interior_;
    interior_ = nullptr;
}

void POLYSTR::initForLoadInterior(int reduce_fact) {
    ENGINE_ROUTINE;
    const float s = 1.0f / static_cast<float>(std::max(reduce_fact, 1));
    GEOM_COMP::initForLoadInterior(reduce_fact);
    interior_in_progress_ = FALSE;
    interior_done_ = FALSE;
    releaseInterior();
    auto fail = [this] {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT_INTERIOR);
        releaseInterior();
    };
    interior_ = new (std::nothrow) INTERIOR;
    if (!interior_) return fail();
    const std::int32_t n = viewNumVertices();
    interior_->crossing_capacity = 3 * n;
    const auto edges = static_cast<std::size_t>(std::max(n, 1));
    interior_->edges = new (std::nothrow) SCAN_EDGE[edges];
    interior_->order = new (std::nothrow) std::int32_t[edges];
    interior_->xs = new (std::nothrow) float[edges];
    interior_->renumbered = new (std::nothrow) std::int32_t[edges];
    interior_->active = new (std::nothrow) const SCAN_EDGE*[edges];
    if (!interior_->edges || !interior_->order || !interior_->xs || !interior_->renumbered || !interior_->active)
        return fail();
    interior_->edge_count = n;
    // Edge i from vertex i to the next vertex of its loop, the loop's last
    // vertex back to its first: every loop is closed for the fill.
    const FLOAT_POINT_ARRAY* v = viewVertices();
    std::int32_t i = 0;
    for (std::int32_t l = 0; l < viewLoopCount() && v; ++l) {
        std::int32_t first = 0, count = 0;
        loopRange(l, &first, &count);
        FLOAT_POINT start, end;
        v->viewPointAt(first, start);
        const FLOAT_POINT loop_start = start;
        for (std::int32_t k = 0; k < count; ++k, ++i) {
            if (k + 1 < count) {
                v->viewPointAt(first + k + 1, end);
            } else {
                end = loop_start;
            }
            interior_->edges[i].set(start.x * s, start.y * s, end.x * s, end.y * s);
            start = end;
        }
    }
    if (statusFailed()) {
        releaseInterior();
        return;
    }
    std::sort(interior_->edges, interior_->edges + n, edgeBefore);
    float max_y = 0.0f;
    for (std::int32_t k = 0; k < n; ++k) max_y = k == 0 ? interior_->edges[k].max_y : std::max(max_y, interior_->edges[k].max_y);
    interior_->max_y = max_y;
}

void POLYSTR::setInteriorBox(const BBOX& box) {
    GEOM_COMP::setInteriorBox(box);
    if (!interior_) return;
    interior_in_progress_ = FALSE;
    interior_done_ = FALSE;
}

void POLYSTR::endLoadInterior() {
    releaseInterior();
    GEOM_COMP::endLoadInterior();
    // A further delivery needs initForLoadInterior first.
    interior_in_progress_ = TRUE;
    interior_done_ = TRUE;
}

void POLYSTR::loadInterior(PIX_VEC_LIST* pix_vec_list_ptr, Boolean* is_complete_ptr) {
    ENGINE_ROUTINE;
    if (!keep_bucket) pix_vec_list_ptr->clear();
    *is_complete_ptr = TRUE;
    const std::int32_t e = std::max(pix_vec_list_ptr->viewScale(), 1);
    if (interior_) {
        // The box in scan coordinates is taken when a delivery starts; a
        // continuing call goes on in the same box.
        if (!interior_in_progress_)
            interior_->scan_box = scaledBox(viewLoaderBox(INTERIOR_LOADER), 1.0f / static_cast<float>(e));
    }
    _loadInterior(pix_vec_list_ptr, POLYSTR_BUCKET_PIX_VEC_LIST, e, is_complete_ptr);
    if (statusFailed()) pix_vec_list_ptr->clear();
}

void POLYSTR::loadInterior(Otype, char* buffer, const BBOX& box, const int& scale) {
    ENGINE_ROUTINE;
    const float factor = 1.0f / static_cast<float>(std::max(scale, 1));
    if (interior_) {
        BBOX inside;
        viewLoaderBox(INTERIOR_LOADER).intersect(box, inside);
        interior_->scan_box = scaledBox(inside, factor);
        interior_->buffer_box = scaledBox(box, factor);
    }
    Boolean complete = TRUE;
    _loadInterior(buffer, POLYSTR_BUCKET_BYTES, scale, &complete);
}

void POLYSTR::_loadInterior(void* bucket_ptr, std::int16_t bucket_type, int scale, Boolean* is_complete_ptr) {
    ENGINE_ROUTINE;
    *is_complete_ptr = TRUE;
    if (!interior_ || (interior_in_progress_ && interior_done_)) {
        reportError(POLYSTR_INTERIOR_NOT_READY, MSG_POLYSTR_INTERIOR_NOT_READY, LOC_LOAD_INTERIOR);
        return;
    }
    // Checked before any row is made: the rows are written into the bucket
    // as they are computed.
    if (bucket_type != POLYSTR_BUCKET_PIX_VEC_LIST && bucket_type != POLYSTR_BUCKET_BYTES) {
        reportError(POLYSTR_UNKNOWN_BUCKET, MSG_POLYSTR_UNKNOWN_BUCKET, LOC_SUBSAMPLE);
        return;
    }
    INTERIOR& in = *interior_;
    in.bucket_type = bucket_type;
    const std::int32_t n = in.edge_count;
    if (!viewVertices() || in.scan_box.isEmpty() || n == 0) {
        interior_in_progress_ = FALSE;
        return;
    }
    auto edgeAt = [&](std::int32_t k) { return &in.edges[k]; };
    if (!interior_in_progress_) {
        interior_in_progress_ = TRUE;
        interior_done_ = FALSE;
        in.row_end = 0;
        in.column_cursor = 1;  // past the row end: the first row is computed
        in.next_edge = 0;
        in.active_count = 0;
        in.order_count = 0;
        in.row = edgeAt(0)->top_row;
    }
    const std::int32_t w = in.scan_box.viewWidth();
    if (in.bucket_type == POLYSTR_BUCKET_PIX_VEC_LIST && (!in.row_buffer || in.row_buffer_size < w)) {
        if (in.row_owned) delete[] in.row_buffer;
        in.row_buffer = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(w)]();
        in.row_owned = in.row_buffer != nullptr;
        in.row_buffer_size = in.row_buffer ? w : 0;
        if (!in.row_buffer) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_LOAD_INTERIOR);
            endLoadInterior();
            return;
        }
    }
    // Rows past the box are never delivered: the walk ends there too (an
    // edge reaching far below, as a damaged file may give, ends it in one
    // step rather than row by row).
    while (static_cast<float>(in.row) <= in.max_y && in.row <= in.scan_box.bottom) {
        while (in.next_edge < n && edgeAt(in.next_edge)->top_row <= in.row) {
            in.active[in.active_count++] = edgeAt(in.next_edge);
            ++in.next_edge;
        }
        const std::int32_t till_row = in.next_edge < n ? edgeAt(in.next_edge)->top_row : floorToInt(in.max_y) + 1;
        Boolean full = FALSE;
        __loadSubSampleTill(bucket_ptr, std::max(till_row, in.row + 1), scale, full);
        if (statusFailed()) {
            endLoadInterior();
            return;
        }
        if (full) {
            *is_complete_ptr = FALSE;
            return;
        }
    }
    in.crossing_count = 0;
    interior_done_ = TRUE;
    if (in.row_owned) {
        delete[] in.row_buffer;
        in.row_buffer = nullptr;
        in.row_buffer_size = 0;
        in.row_owned = false;
    }
}

void POLYSTR::__loadSubSampleTill(void* bucket_ptr, std::int32_t till_row, int scale_factor,
                                  Boolean& is_bucket_full) {
    ENGINE_ROUTINE;
    is_bucket_full = FALSE;
    INTERIOR& in = *interior_;
    const BBOX& box = in.scan_box;
    const std::int32_t w = box.viewWidth();
    if (!ensureArray(&in.crossings, &in.crossing_capacity, in.crossing_capacity) ||
        !ensureArray(&in.coverage, &in.coverage_size, w) || !ensureArray(&in.counts, &in.counts_size, w + 1)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SUBSAMPLE);
        return;
    }
    const std::int32_t t = std::max<std::int32_t>(viewSubsampleFactor(), 1);
    const float step = 1.0f / static_cast<float>(t);
    const float weight = 255.0f / static_cast<float>(t);
    const bool anti_aliased = t != 1 && isAntiAliased();
    if (box.top > in.row) in.row = box.top;
    const std::int32_t last_row = std::min(box.bottom, till_row - 1);
    while (last_row >= in.row) {
        if (in.column_cursor > in.row_end) {
            in.column_cursor = box.left;
            in.row_end = box.right;
            bool touched = false;
            if (in.bucket_type == POLYSTR_BUCKET_BYTES) {
                const BBOX& b = in.buffer_box;
                in.row_buffer = static_cast<std::uint8_t*>(bucket_ptr) +
                                (static_cast<std::ptrdiff_t>(in.row - b.top) * b.viewWidth() + (box.left - b.left));
            }
            if (t == 1) {
                _loadScanCrossings(static_cast<float>(in.row) + 0.5f * step, step);
                if (statusFailed()) return;
                if (!plainRow(in.crossings, in.crossing_count, box, in.row_buffer,
                              in.bucket_type == POLYSTR_BUCKET_BYTES, &in.written_first, &in.written_last)) {
                    // Nothing to deliver (a byte-buffer row is cleared).
                    in.column_cursor = in.row_end + 1;
                    ++in.row;
                    continue;
                }
            } else {
                in.written_first = 0;
                in.written_last = w - 1;
                // The coverage arrays are zero between rows; the columns that
                // receive anything in this one are noted, with their range.
                in.change_count = 0;
                std::int32_t lo = w, hi = -1;
                bool noted = true;
                auto note = [&](std::int32_t k) {
                    lo = std::min(lo, k);
                    hi = std::max(hi, k);
                    if (in.change_count >= in.change_capacity) {
                        const std::int32_t grown = 2 * in.change_capacity + 64;
                        auto* more = new (std::nothrow) std::int32_t[static_cast<std::size_t>(grown)];
                        if (!more) {
                            noted = false;
                            return;
                        }
                        std::copy(in.changes, in.changes + in.change_count, more);
                        delete[] in.changes;
                        in.changes = more;
                        in.change_capacity = grown;
                    }
                    in.changes[in.change_count++] = k;
                };
                // Each sample line's notes come in column order; where the
                // lines' runs begin.
                std::int32_t run_starts[16];
                const std::int32_t runs = std::min<std::int32_t>(t, 16);
                for (std::int32_t i = 0; i < t; ++i) {
                    if (i < runs) run_starts[i] = in.change_count;
                    const float y = static_cast<float>(in.row) + (static_cast<float>(i) + 0.5f) * step;
                    _loadScanCrossings(y, step);
                    if (statusFailed()) return;
                    for (std::int32_t c = 0; c + 1 < in.crossing_count; c += 2) {
                        const float xl = in.crossings[c], xr = in.crossings[c + 1];
                        const std::int32_t fl = floorToInt(xl + BORDER_EPSILON), fr = floorToInt(xr + BORDER_EPSILON);
                        std::int32_t kl = fl - box.left, kr = fr - box.left;
                        if (fr >= box.left && box.right >= fl) touched = true;
                        if (kl == kr && kl >= 0 && kl < w) {
                            in.coverage[kl] += weight * (xr - xl);
                            note(kl);
                            continue;
                        }
                        // Noted in column order, so that one sample line's
                        // columns come sorted.
                        const bool left_end = kl >= 0 && kl < w, right_end = kr >= 0 && kr < w;
                        if (left_end) {
                            in.coverage[kl] += weight * (1.0f - (xl - static_cast<float>(fl)));
                            note(kl);
                            ++kl;
                        }
                        if (right_end) --kr;
                        kl = std::max(kl, 0);
                        const std::int32_t last = std::min(kr, w - 1);
                        if (kl <= last) {
                            ++in.counts[kl];
                            --in.counts[last + 1];
                            note(kl);
                            note(last + 1);
                        }
                        if (right_end) {
                            in.coverage[kr + 1] += weight * (xr - static_cast<float>(fr));
                            note(kr + 1);
                        }
                    }
                }
                if (!touched) {
                    // Nothing to deliver (a byte-buffer row is cleared).
                    std::memset(in.row_buffer, 0, static_cast<std::size_t>(w));
                    in.column_cursor = in.row_end + 1;
                    ++in.row;
                    continue;
                }
                if (!noted) {
                    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SUBSAMPLE);
                    return;
                }
                auto byteOf = [&](float v) -> std::uint8_t {
                    if (anti_aliased) return static_cast<std::uint8_t>(std::clamp(truncateToInt32(v), 0, 255));
                    return v >= 127.5f ? 255 : 0;
                };
                // Every byte of the row is written once: zero left of the first
                // noted column and right of the last.
                hi = std::min(hi, w - 1);
                std::memset(in.row_buffer, 0, static_cast<std::size_t>(lo));
                if (hi + 1 < w) std::memset(in.row_buffer + hi + 1, 0, static_cast<std::size_t>(w - hi - 1));
                std::int32_t full_pixels = 0;
                if (static_cast<std::int64_t>(in.change_count) * 2 >= hi - lo) {
                    // Dense: column by column.
                    for (std::int32_t k = lo; k <= hi; ++k) {
                        full_pixels += in.counts[k];
                        in.row_buffer[k] = byteOf(in.coverage[k] + static_cast<float>(full_pixels) * weight);
                        in.coverage[k] = 0.0f;
                        in.counts[k] = 0;
                    }
                } else {
                    // Sparse: the noted columns in order; at each, the shares and
                    // counts taken (and zeroed); up to the next, the value of the
                    // full pixels alone.
                    std::int32_t* changes = in.changes;
                    if (t <= runs) {
                        for (std::int32_t i = 1; i < runs; ++i)
                            std::inplace_merge(changes, changes + run_starts[i],
                                               changes + (i + 1 < runs ? run_starts[i + 1] : in.change_count));
                    } else {
                        std::sort(changes, changes + in.change_count);
                    }
                    const std::int32_t count =
                        static_cast<std::int32_t>(std::unique(changes, changes + in.change_count) - changes);
                    for (std::int32_t e = 0; e < count && changes[e] < w; ++e) {
                        const std::int32_t k = changes[e];
                        full_pixels += in.counts[k];
                        in.row_buffer[k] = byteOf(in.coverage[k] + static_cast<float>(full_pixels) * weight);
                        in.coverage[k] = 0.0f;
                        in.counts[k] = 0;
                        const std::int32_t next = e + 1 < count ? std::min(changes[e + 1], hi + 1) : hi + 1;
                        if (next > k + 1) {
                            const std::uint8_t run = full_pixels ? byteOf(static_cast<float>(full_pixels) * weight) : 0;
                            std::memset(in.row_buffer + k + 1, run, static_cast<std::size_t>(next - k - 1));
                        }
                    }
                }
                in.counts[w] = 0;
            }
        }
        if (in.bucket_type == POLYSTR_BUCKET_BYTES) {
            in.column_cursor = in.row_end + 1;
            ++in.row;
            continue;
        }
        auto* list = static_cast<PIX_VEC_LIST*>(bucket_ptr);
        const std::int32_t pixel_bytes = list->viewPixelBytes();
        std::int32_t i = std::max(in.column_cursor - box.left, in.written_first);
        const std::int32_t end = in.written_last + 1;
        while (i < end) {
            i = firstByte(in.row_buffer, i, end, true);
            if (i >= end) break;
            const std::int32_t j = firstByte(in.row_buffer, i, end, false);
            PIX_ROW* row = nullptr;
            Boolean overflowed = FALSE;
            list->addPixRow(scale_factor * (box.left + i), scale_factor * in.row, j - i, &row, overflowed);
            if (statusFailed()) return;
            const std::int32_t taken = row ? row->viewCount() : 0;
            std::uint8_t* data = row ? row->viewDataPtr() : nullptr;
            if (pixel_bytes == 1) {
                if (taken > 0) std::memcpy(data, in.row_buffer + i, static_cast<std::size_t>(taken));
            } else {
                for (std::int32_t k = 0; k < taken; ++k)
                    data[static_cast<std::ptrdiff_t>(k) * pixel_bytes] = in.row_buffer[i + k];
            }
            i += taken;
            in.column_cursor = box.left + i;
            if (overflowed) {
                if (i >= w) {
                    in.column_cursor = in.row_end + 1;
                    ++in.row;
                }
                is_bucket_full = TRUE;
                return;
            }
        }
        in.column_cursor = in.row_end + 1;
        ++in.row;
    }
    in.row = std::max(in.row, till_row);
}

void POLYSTR::_loadScanCrossings(float y, float step) {
    ENGINE_ROUTINE;
    INTERIOR& in = *interior_;
    const float c = y == in.max_y ? step * 0.5f : 0.0f;
    in.crossing_count = 0;
    // The active edges keep their order by x from one sample line to the
    // next (it rarely changes), so the crossings are sorted by inserting the
    // few that moved: in.order holds list positions in x order, the edges
    // appended since the last line at its end.
    std::int32_t* renumbered = in.renumbered;
    float* xs = in.xs;
    std::int32_t position = 0, kept = 0;
    const SCAN_EDGE** active = in.active;
    for (; position < in.active_count; ++position) {
        const SCAN_EDGE* edge = active[position];
        if (edge->max_y + c > y && edge->y1 - edge->y0 != 0.0f) {
            float x = 0.0f;
            xs[kept] = edge->crossingAt(y, &x) ? x : HUGE_VALF;
            active[kept] = edge;
            renumbered[position] = kept++;
        } else {
            renumbered[position] = -1;
        }
    }
    in.active_count = kept;
    std::int32_t* order = in.order;
    std::int32_t count = 0;
    for (std::int32_t k = 0; k < in.order_count; ++k)
        if (renumbered[order[k]] >= 0) order[count++] = renumbered[order[k]];
    const std::int32_t appended = position - in.order_count;
    for (std::int32_t p = in.order_count; p < position; ++p)
        if (renumbered[p] >= 0) order[count++] = renumbered[p];
    in.order_count = count;
    auto before = [xs](std::int32_t a, std::int32_t b) { return xs[a] < xs[b]; };
    if (appended > 16) {
        std::sort(order, order + count, before);
    } else {
        for (std::int32_t k = 1; k < count; ++k) {
            const std::int32_t moving = order[k];
            std::int32_t j = k;
            for (; j > 0 && xs[order[j - 1]] > xs[moving]; --j) order[j] = order[j - 1];
            order[j] = moving;
        }
    }
    for (std::int32_t k = 0; k < count && xs[order[k]] != HUGE_VALF; ++k) in.crossings[in.crossing_count++] = xs[order[k]];
    float* first = in.crossings;
    if (!extrusion_) return;
    // Faces of an extrusion meet at hairline gaps: a gap narrower than 0.1
    // between two spans is closed, as long as crossings lie closer than 1.
    bool close = false;
    for (std::int32_t i = 0; i + 1 < in.crossing_count; ++i)
        if (in.crossings[i + 1] - in.crossings[i] < 1.0f) close = true;
    while (close) {
        close = false;
        for (std::int32_t i = 1; i < in.crossing_count - 2; i += 2) {
            if (in.crossings[i + 1] - in.crossings[i] < 0.1f) {
                // Both crossings of the gap go (also when they are the last
                // gap, whose crossings a move of the last two would keep).
                std::copy(first + i + 2, first + in.crossing_count, first + i);
                in.crossing_count -= 2;
                close = true;
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// PostScript path: per loop a "moveto" at its first vertex, a "lineto" per
// further vertex and, on a closed shape, a "closepath"; one text per call.

void POLYSTR::viewFirstPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    ps_loop_ = 0;
    ps_pos_ = 0;
    ps_first_ = 0;
    if (viewNumVertices() < 1) {
        *more = 0;
        return;
    }
    viewNextPathLine(text, more);
}

void POLYSTR::viewNextPathLine(std::string& text, int* more) {
    ENGINE_ROUTINE;
    const std::int32_t closing = isClosed() ? 1 : 0;
    while (ps_loop_ < viewLoopCount() && ps_pos_ >= viewNumPtsOfLoop(ps_loop_) + closing) {
        ps_first_ += viewNumPtsOfLoop(ps_loop_);
        ++ps_loop_;
        ps_pos_ = 0;
    }
    if (ps_loop_ >= viewLoopCount() || viewNumPtsOfLoop(ps_loop_) == 0) {
        *more = 0;
        return;
    }
    text.clear();
    if (ps_pos_ < viewNumPtsOfLoop(ps_loop_)) {
        const FLOAT_POINT p = vertexOf(ps_first_ + ps_pos_);
        if (statusFailed()) return;
        if (ps_pos_ == 0) {
            appendPathMoveTo(text, p.x, p.y);
        } else {
            appendPathLineTo(text, p.x, p.y);
        }
    } else {
        appendPathClose(text);
    }
    ++ps_pos_;
    *more = 1;
}
