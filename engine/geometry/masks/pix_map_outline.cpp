// PIX_MAP: the loaders. Contour pixels as a point path, the outline as
// rubber-band dots at the canvas scale, the interior as pixel vectors or
// bytes (with or without a soft edge), contour layers, and the intersection
// of a line with the contour.
//
// The resumable loaders (point path, rubber band, interior into a list) keep
// their position in the process-wide GeometryState: the row they stand in
// and how much of that row they delivered; a call regenerates the row and
// skips what was delivered.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/base/point_array.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

constexpr const char* LOC_POINT_PATH = "PIX_MAP::loadPointPath(POINT_ARRAY*,Boolean*)";
constexpr const char* LOC_RUBBER_BAND =
    "PIX_MAP::loadRubberBand( POINT_ARRAY *point_array_ptr, \t\tBoolean *is_interconnected_ptr, \t\tBoolean "
    "*is_complete_ptr )";
constexpr const char* LOC_INTERIOR = "PIX_MAP::loadInterior( PIX_VEC_LIST *pix_vec_list_ptr, Boolean *is_complete_ptr )";
constexpr const char* LOC_BUFFER = "PIX_MAP::loadInterior( Otype, char *, const BBOX&, const int& )";
constexpr const char* LOC_SOFT_EDGE =
    "PIX_MAP::loadInteriorWithSoftEdge( Otype, char *, const BBOX& ,                                                    "
    "const long, const Boolean, const int )";
constexpr const char* LOC_CONTOURS = "PIX_MAP::loadContours( PIX_STORE *, const BBOX& , const long, long * )";
constexpr const char* LOC_INTERSECTION = "PIX_MAP::initForIntersection( const LONG_POINT& anchor_pt )";

// Process-wide scratch rows of the traversals, grown when a wider window
// needs them.
struct OutlineScratch {
    // These rows are shared by all masks in the process. Their contents last only until the next
    // row is generated, and a pointer to one dies when a wider window replaces it, so no traversal
    // may run inside another one's callback.
    std::unique_ptr<PERS_BIT_ARRAY> contour;
    std::unique_ptr<PERS_BIT_ARRAY> bands[3];
};
OutlineScratch& outlineScratch() {
    static OutlineScratch scratch;
    return scratch;
}

// The row in holder, at least words long; null with 1 reported.
PERS_BIT_ARRAY* scratchRow(std::unique_ptr<PERS_BIT_ARRAY>& holder, std::int32_t words, const char* location) {
    // A replaced row loses its contents, so callers must fill the words they use after asking for
    // it.
    if (!holder || holder->viewWordCount() < words) {
        holder.reset(PIX_MAP::newScratchRow(std::max(words, 1), location));
    }
    return holder.get();
}

// A box scaled by 1/f (float), truncated; an empty box stays.
BBOX scaledDown(const BBOX& box, std::int32_t f) noexcept {
    // Both edges are truncated toward zero: with f 2, columns 0..9 become 0..4. The public loaders
    // and their Into versions both use this function, so the width and the buffer length they work
    // out agree.
    if (box.isEmpty() || f <= 1) return box;
    const float r = 1.0f / static_cast<float>(f);
    auto s = [r](std::int32_t v) { return static_cast<std::int32_t>(static_cast<float>(v) * r); };
    return BBOX(s(box.top), s(box.left), s(box.right), s(box.bottom));
}

BBOX intersection(const BBOX& a, const BBOX& b) noexcept {
    BBOX out;
    a.intersect(b, out);
    return out;
}

// Appends points after skipping the first `skip`; FALSE once the array is
// full (the point that did not fit is not counted).
struct Emitter {
    POINT_ARRAY* points;
    std::int32_t skip;
    std::int32_t emitted = 0;  // points of the current row generated so far
    bool full = false;

    bool operator()(std::int32_t x, std::int32_t y) {
        if (full) return false;
        // Skipped points are counted but not appended, so emitted is the position within the whole
        // row and not within this call. If 5 are skipped and 3 more fit, 8 is saved for the next
        // call.
        if (emitted < skip) {
            ++emitted;
            return true;
        }
        Boolean added = FALSE;
        LONG_POINT p(x, y);
        p.flag = 0;
        points->_addAtEnd(p, &added);
        if (!added) {
            full = true;
            return false;
        }
        ++emitted;
        return true;
    }
};

// Integer division rounding toward minus infinity.
std::int32_t floorDiv(std::int32_t a, std::int32_t b) noexcept {
    // C++ division truncates toward zero, so a negative quotient with a remainder needs one step
    // down: -7 / 4 gives -1 and becomes -2, while -8 / 4 stays -2.
    std::int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

// ---------------------------------------------------------------------------
// The traversal protocol

LOADER_POSITION* PIX_MAP::_beginMaskTraversal(LOADER which, Boolean* fresh, Status_Code code, const char* message,
                                                const char* location) {
    ENGINE_ROUTINE;
    LOADER_POSITION* position = _beginTraversal(which, fresh, location);
    if (!position) {
        // The general "finished" status is replaced by the not-ready code of the loader in
        // question; other failures pass through unchanged.
        if (statusCode() == GEOM_LOADER_FINISHED) {
            clearError();
            reportError(code, message, location);
        }
        return nullptr;
    }
    // The box is brought up to date only when a traversal starts. A resumed call goes on with the
    // stored box, so the mask has to stay unchanged until the loader completes.
    if (*fresh) {
        _updateBBox();
        if (statusFailed()) return nullptr;
    }
    return position;
}

// Walks rows first..last, each through gen(row, emit); resumes at the saved
// row and skips what that row already delivered.
template <class GEN>
void PIX_MAP::_deliverRows(LOADER which, LOADER_POSITION* position, Boolean fresh, std::int32_t first,
                           std::int32_t last, POINT_ARRAY* points, Boolean* is_complete, GEN gen) {
    // For a fresh start the saved position is set to the first row with nothing delivered. Here
    // step counts points; loadInterior into a list uses the same field for a column.
    if (fresh) {
        position->index = first;
        position->step = 0;
    }
    for (std::int32_t y = position->index; y <= last; ++y) {
        // Only the row where the last call stopped skips points. position->index does not change
        // while the loop runs, so later rows start at 0.
        Emitter emit{points, y == position->index ? position->step : 0};
        // A row must produce its points in the same order each time, since resuming drops the
        // first step points of the regenerated row.
        if (!gen(y, emit)) {
            if (statusFailed()) return;
            // Being full shows only when a point is refused. An array filled exactly by the very
            // last point therefore still ends as complete, without an extra empty call.
            if (emit.full) {
                position->index = y;
                position->step = emit.emitted;
                *is_complete = FALSE;
                return;
            }
        }
        // A failed status ends the call without saving a position or finishing the traversal, and
        // *is_complete stays FALSE as the public loaders set it.
        if (statusFailed()) return;
    }
    _finishTraversal(which);
    *is_complete = TRUE;
}

// The contour bits of row y over the words of columns left..right, handed
// to visit(x) left to right; FALSE when visit stopped or a row failed.
template <class VISIT>
bool PIX_MAP::_forContourPixels(std::int32_t y, std::int32_t left, std::int32_t right, VISIT visit) {
    BIT_ROW_ARRAY* rows = viewRows();
    if (!rows) return true;
    const BBOX rb = viewRowBBox();
    const std::int32_t r = y - rb.top;
    // A row that is not stored has no contour, which counts as success so that the traversal goes
    // on.
    if (r < 0 || r >= rows->viewRowCount()) return true;
    const std::int32_t w0 = (left - rb.left) >> 5, w1 = (right - rb.left) >> 5;
    PERS_BIT_ARRAY* contour = scratchRow(outlineScratch().contour, w1 - w0 + 1, LOC_POINT_PATH);
    if (!contour) return false;
    if (!contourRow(rows, r, w0, w1, contour)) return false;
    // Bit 0 of the scratch row stands for this column. With rb.left -1 and left 40, w0 is 41 >> 5
    // = 1, base is 31 and the search starts at bit 9.
    const std::int32_t base = rb.left + 32 * w0;
    std::int32_t start = 0, length = 0;
    const std::int32_t b1 = right - base;
    // Each search starts right after the run before it. A length of 0 means that no set bit is
    // left up to b1.
    for (std::int32_t from = left - base; from <= b1; from = start + length) {
        contour->viewNextRun(from, b1, &start, &length);
        if (length == 0) break;
        for (std::int32_t k = 0; k < length; ++k)
            if (!visit(base + start + k)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Point path and rubber band

void PIX_MAP::loadPointPath(POINT_ARRAY* points, Boolean* is_complete) {
    ENGINE_ROUTINE;
    *is_complete = FALSE;
    // The array holds only the points of the current call, so the caller must use them before
    // calling again.
    points->setPointCount(0);
    Boolean fresh = FALSE;
    LOADER_POSITION* position =
        _beginMaskTraversal(POINT_PATH_LOADER, &fresh, PIX_MAP_LOADER_NOT_READY_POINT_PATH,
                            MSG_PIX_MAP_LOADER_NOT_READY_POINT_PATH, LOC_POINT_PATH);
    if (!position) return;
    // The window is worked out anew on each call, so the loader box must not change between calls
    // of one traversal.
    const BBOX window = intersection(viewLoaderBox(POINT_PATH_LOADER), viewStoredBBox());
    _deliverDirect(POINT_PATH_LOADER, position, fresh, window, points, is_complete);
}

void PIX_MAP::_deliverDirect(LOADER which, LOADER_POSITION* position, Boolean fresh, const BBOX& window,
                             POINT_ARRAY* points, Boolean* is_complete) {
    // An empty window still has to finish the traversal, or the loader would remain open.
    if (window.isEmpty()) {
        _finishTraversal(which);
        *is_complete = TRUE;
        return;
    }
    _deliverRows(which, position, fresh, window.top, window.bottom, points, is_complete,
                 [&](std::int32_t y, Emitter& emit) {
                     return _forContourPixels(y, window.left, window.right,
                                              [&](std::int32_t x) { return emit(x, y); });
                 });
}

void PIX_MAP::loadRubberBand(POINT_ARRAY* points, Boolean* is_interconnected, Boolean* is_complete) {
    ENGINE_ROUTINE;
    *is_interconnected = FALSE;
    *is_complete = FALSE;
    points->setPointCount(0);
    Boolean fresh = FALSE;
    LOADER_POSITION* position =
        _beginMaskTraversal(RUBBER_BAND_LOADER, &fresh, PIX_MAP_LOADER_NOT_READY_RUBBER_BAND,
                            MSG_PIX_MAP_LOADER_NOT_READY_RUBBER_BAND, LOC_RUBBER_BAND);
    if (!position) return;
    const float f = viewRubberBandScale();
    const BBOX box = viewLoaderBox(RUBBER_BAND_LOADER);
    const BBOX bbox = viewStoredBBox();
    // Scales near 1 deliver the contour pixels as they are. Below 1, the reduction is 1 / f + 0.25
    // cut to an integer: 0.6 gives 1.92, so 1 and direct, while 0.5 gives 2.25, so 2.
    const bool direct = (f >= 1.0f && static_cast<std::int32_t>(f) < 2) ||
                        (f < 1.0f && static_cast<std::int32_t>(1.0f / f + 0.25f) == 1);
    if (direct) {
        _deliverDirect(RUBBER_BAND_LOADER, position, fresh, intersection(box, bbox), points, is_complete);
        return;
    }
    // The factor is cut to a whole number, so 2.7 draws blocks of 2 x 2.
    if (f >= 2.0f) {
        _deliverMagnified(position, fresh, static_cast<std::int32_t>(f), box, points, is_complete);
        return;
    }
    _deliverReduced(position, fresh, static_cast<std::int32_t>(1.0f / f + 0.25f), box, points, is_complete);
}

void PIX_MAP::_deliverMagnified(LOADER_POSITION* position, Boolean fresh, std::int32_t e, const BBOX& box,
                                POINT_ARRAY* points, Boolean* is_complete) {
    const BBOX bbox = viewStoredBBox();
    // The loader box is in canvas pixels here and each mask pixel covers e x e of them, so
    // dividing by e gives the mask pixels that the box touches.
    const BBOX from_box(box.top / e, box.left / e, box.right / e, box.bottom / e);
    const BBOX window = intersection(from_box, bbox);
    if (window.isEmpty() || box.isEmpty()) {
        _finishTraversal(RUBBER_BAND_LOADER);
        *is_complete = TRUE;
        return;
    }
    // Where the window's edges came from the box, the blocks there are cut.
    const bool left_cut = from_box.left >= bbox.left;
    const bool top_cut = from_box.top >= bbox.top;
    const bool bottom_cut = from_box.bottom <= bbox.bottom;
    const bool right_cut = from_box.right <= bbox.right;
    // The box may begin in the middle of a block. With e 4 and box.left 10, mask column 2 covers
    // 8..11 and cl is 2, so its points start at 10.
    const std::int32_t cl = left_cut ? box.left % e : 0;
    const std::int32_t ct = top_cut ? box.top % e : 0;
    _deliverRows(RUBBER_BAND_LOADER, position, fresh, window.top, window.bottom, points, is_complete,
                 [&](std::int32_t y, Emitter& emit) -> bool {
                     const std::int32_t block_h = (y == window.bottom && bottom_cut) ? box.bottom % e + 1 : e;
                     const std::int32_t cut_top = y == window.top ? ct : 0;
                     const std::int32_t h = block_h - cut_top;
                     // The contour runs of the row.
                     std::vector<std::pair<std::int32_t, std::int32_t>> runs;
                     std::int32_t run_start = 0, run_end = -2;
                     const bool ok = _forContourPixels(y, window.left, window.right, [&](std::int32_t x) {
                         if (x == run_end + 1) {
                             run_end = x;
                         } else {
                             if (run_end >= run_start) runs.emplace_back(run_start, run_end);
                             run_start = run_end = x;
                         }
                         return true;
                     });
                     if (!ok) return false;
                     if (run_end >= run_start && run_end != -2) runs.emplace_back(run_start, run_end);
                     for (const auto& [xs, xe] : runs) {
                         // This width only decides whether the run is passed over. With e 4, the
                         // run 3..5 covers 12 canvas columns, and a left cut of 2 leaves 10.
                         std::int64_t width = std::int64_t{e} * (xe - xs + 1);
                         if (xs == window.left) width -= cl;
                         if (xe == window.right && right_cut) width -= e - box.right % e - 1;
                         if (width <= 0) continue;
                         for (std::int32_t x = xs; x <= xe; ++x) {
                             const std::int32_t cut_left = x == window.left ? cl : 0;
                             const std::int32_t w = e - cut_left;
                             const std::int32_t X = e * x + cut_left, Y = e * y + cut_top;
                             // The neighbours are looked up in the mask itself, not in the
                             // contour, so a side is drawn only where the shape really ends. Two
                             // contour pixels next to each other get no line between them.
                             const bool up = !isPixelSet(x, y - 1), down = !isPixelSet(x, y + 1);
                             const bool left = !isPixelSet(x - 1, y), right = !isPixelSet(x + 1, y);
                             // The order top, bottom, left, right is part of the resume rule,
                             // because the skipped points are counted along it. Corners come
                             // twice: a lone pixel with e 4 emits 16 points, 12 of them distinct.
                             if (up)
                                 for (std::int32_t k = 0; k < w; ++k)
                                     if (!emit(X + k, Y)) return false;
                             if (down)
                                 for (std::int32_t k = 0; k < w; ++k)
                                     if (!emit(X + k, Y + h - 1)) return false;
                             if (left)
                                 for (std::int32_t k = 0; k < h; ++k)
                                     if (!emit(X, Y + k)) return false;
                             if (right)
                                 for (std::int32_t k = 0; k < h; ++k)
                                     if (!emit(X + w - 1, Y + k)) return false;
                         }
                     }
                     return true;
                 });
}

void PIX_MAP::_deliverReduced(LOADER_POSITION* position, Boolean fresh, std::int32_t e, const BBOX& box,
                              POINT_ARRAY* points, Boolean* is_complete) {
    const BBOX bbox = viewStoredBBox();
    // Each canvas dot stands for e x e mask pixels, and the right and bottom edges include the
    // whole last group: with e 3, canvas column 4 covers mask columns 12..14.
    const BBOX window = intersection(
        BBOX(box.top * e, box.left * e, e * (box.right + 1) - 1, e * (box.bottom + 1) - 1), bbox);
    BIT_ROW_ARRAY* rows = viewRows();
    if (window.isEmpty() || box.isEmpty() || !rows) {
        _finishTraversal(RUBBER_BAND_LOADER);
        *is_complete = TRUE;
        return;
    }
    const BBOX rb = viewRowBBox();
    const std::int32_t w0 = (window.left - rb.left) >> 5, w1 = (window.right - rb.left) >> 5;
    const std::int32_t words = w1 - w0 + 1;
    PERS_BIT_ARRAY* band[3];
    // The three rows hold the merged band above, the current band and the band below. They need
    // separate storage because all three are read together.
    for (int k = 0; k < 3; ++k) {
        band[k] = scratchRow(outlineScratch().bands[k], words, LOC_RUBBER_BAND);
        if (!band[k]) return;
    }
    PERS_BIT_ARRAY* contour = scratchRow(outlineScratch().contour, words, LOC_RUBBER_BAND);
    if (!contour) return;
    const std::int32_t stored_last = rb.top + viewRowCount() - 1;
    // The OR of the rows of band b (rows from..to of it, clipped to the
    // stored rows) into out; FALSE when the band holds no stored row.
    auto merge = [&](std::int32_t b, std::int32_t from, PERS_BIT_ARRAY* out, std::int32_t to_limit) -> bool {
        // Clearing comes first, so a band without stored rows leaves zeros and not the bits of an
        // earlier band.
        out->clearWords(0, words);
        const std::int32_t top = std::max({b * e, from, rb.top});
        const std::int32_t bottom = std::min({b * e + e - 1, to_limit, stored_last});
        // FALSE can mean an empty band or a failed read, so callers look at the status after each
        // merge.
        if (bottom < top) return false;
        for (std::int32_t y = top; y <= bottom; ++y) {
            PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(y - rb.top));
            if (!row) return false;
            // Merging joins rows only. Columns keep full resolution until the groups are tested
            // below.
            out->orWordsFrom(row, w0, 0, words);
        }
        return true;
    };
    // Truncating division would put rows -2..2 all into band 0 for e 3; rounding down puts -2 and
    // -1 into band -1.
    const std::int32_t first_band = floorDiv(window.top, e), last_band = floorDiv(window.bottom, e);
    _deliverRows(RUBBER_BAND_LOADER, position, fresh, first_band, last_band, points, is_complete,
                 [&](std::int32_t b, Emitter& emit) -> bool {
                     // The neighbour bands are not cut to the window. Otherwise the shape would
                     // seem to end at the window's top and bottom, and a false outline would be
                     // drawn there.
                     const bool has_above = merge(b - 1, INT32_MIN, band[0], INT32_MAX);
                     if (statusFailed()) return false;
                     // The result can be ignored here: a band without rows is all zeros and yields
                     // no dots.
                     merge(b, window.top, band[1], window.bottom);
                     if (statusFailed()) return false;
                     const bool has_below = merge(b + 1, INT32_MIN, band[2], INT32_MAX);
                     if (statusFailed()) return false;
                     // A band outside the stored rows goes in as null, the same way _shrinkBy
                     // passes the rows outside its box.
                     contour->innerBorderFrom(band[1], has_above ? band[0] : nullptr, has_below ? band[2] : nullptr,
                                              0, words - 1);
                     const std::int32_t base = rb.left + 32 * w0;
                     for (std::int32_t g = floorDiv(window.left, e); g <= floorDiv(window.right, e); ++g) {
                         // Groups at the window's edges are cut to it. With e 3 and window.left 4,
                         // the first group is 1 and covers columns 4..5 instead of 3..5.
                         const std::int32_t gl = std::max(g * e, window.left), gr = std::min(g * e + e - 1, window.right);
                         // One contour bit anywhere in the group is enough for its dot, so thin
                         // parts do not drop out in the reduction.
                         if (!contour->isAnySet(gl - base, gr - gl + 1)) continue;
                         if (!emit(gl / e, b)) return false;
                     }
                     return true;
                 });
}

// ---------------------------------------------------------------------------
// Interiors

void PIX_MAP::loadInterior(PIX_VEC_LIST* list, Boolean* is_complete) {
    ENGINE_ROUTINE;
    *is_complete = FALSE;
    Boolean fresh = FALSE;
    LOADER_POSITION* position = _beginMaskTraversal(INTERIOR_LOADER, &fresh, PIX_MAP_LOADER_NOT_READY_INTERIOR,
                                                    MSG_PIX_MAP_LOADER_NOT_READY_INTERIOR, LOC_INTERIOR);
    if (!position) return;
    const std::int32_t d = list->viewScale() > 1 ? list->viewScale() : 1;
    // Scaled first, then intersected with the mask's box.
    const BBOX window = intersection(scaledDown(viewLoaderBox(INTERIOR_LOADER), d), viewStoredBBox());
    BIT_ROW_ARRAY* rows = viewRows();
    if (window.isEmpty() || !rows) {
        _finishTraversal(INTERIOR_LOADER);
        *is_complete = TRUE;
        return;
    }
    if (fresh) {
        // In this loader index is the mask row and step the column where the next run search
        // begins, so nothing has to be regenerated and skipped.
        position->index = window.top;
        position->step = window.left;
    }
    const BBOX rb = viewRowBBox();
    const std::int32_t bytes = list->viewPixelBytes();
    for (std::int32_t y = position->index; y <= window.bottom; ++y) {
        PERS_BIT_ARRAY* row = viewRowAt(y);
        if (statusFailed()) return;
        // Null without a failed status means that the row has nothing stored.
        if (!row) continue;
        // The saved column applies only to the row where the last call stopped; the rows after it
        // start at the window's left edge.
        const std::int32_t from0 = y == position->index ? position->step : window.left;
        std::int32_t start = 0, length = 0;
        for (std::int32_t from = from0 - rb.left; from <= window.right - rb.left; from = start + length) {
            row->viewNextRun(from, window.right - rb.left, &start, &length);
            if (length == 0) break;
            PIX_ROW* vector = nullptr;
            Boolean overflowed = FALSE;
            // The list works in unscaled coordinates, hence the factor d on the position, while
            // length stays in the list's own pixels. Fewer pixels than asked for may be granted,
            // or none.
            list->addPixRow(d * (rb.left + start), d * y, length, &vector, overflowed);
            if (statusFailed()) return;
            const std::int32_t got = vector ? vector->viewCount() : 0;
            if (got > 0) std::memset(vector->viewDataPtr(), 255, static_cast<std::size_t>(got) * bytes);
            // Only the part that was granted has been written. For a run at columns 10..19 with 4
            // pixels granted, the next call starts at column 14.
            if (got < length) {
                position->index = y;
                position->step = rb.left + start + got;
                return;
            }
            // A row that fitted exactly may still have filled the list.
            if (overflowed) {
                // The saved column may lie past the window. The next call then finds nothing more
                // in this row and moves on, and after the last row it just finishes the traversal.
                position->index = y;
                position->step = rb.left + start + length;
                return;
            }
            // Runs of this row are re-read from the row handle, which the
            // list does not touch.
        }
    }
    _finishTraversal(INTERIOR_LOADER);
    *is_complete = TRUE;
}

void PIX_MAP::loadInterior(Otype type, char* buffer, const BBOX& box, const int& reduce_fact) {
    const BBOX b = scaledDown(box, std::max(1, reduce_fact));
    // The length comes from the box and not from the buffer, so the caller must provide at least
    // width x height bytes of the scaled box.
    loadInteriorInto(type, buffer, std::int64_t{b.viewWidth()} * b.viewHeight(), box, reduce_fact);
}

void PIX_MAP::loadInteriorInto(Otype, char* buffer, std::int64_t length, const BBOX& box, int reduce_fact) {
    ENGINE_ROUTINE;
    if (box.isEmpty()) return;
    // The box is given in unreduced coordinates; the mask and the buffer use the reduced ones.
    const BBOX b = scaledDown(box, std::max(1, reduce_fact));
    const std::int64_t width = b.viewWidth();
    // The sizes are multiplied in 64 bits, so a large box cannot overflow the comparison.
    if (!buffer || length < width * b.viewHeight()) {
        reportError(PIX_MAP_BUFFER_TOO_SHORT, MSG_PIX_MAP_BUFFER_TOO_SHORT, LOC_BUFFER);
        return;
    }
    _updateBBox();
    if (statusFailed()) return;
    const BBOX window = intersection(b, viewStoredBBox());
    // Only set pixels are written, as 255. The other bytes keep what the caller had there, unlike
    // the soft edge loader, which clears the buffer first.
    if (window.isEmpty()) return;
    const BBOX rb = viewRowBBox();
    for (std::int32_t y = window.top; y <= window.bottom; ++y) {
        PERS_BIT_ARRAY* row = viewRowAt(y);
        if (statusFailed()) return;
        if (!row) continue;
        std::int32_t start = 0, length_run = 0;
        for (std::int32_t from = window.left - rb.left; from <= window.right - rb.left; from = start + length_run) {
            row->viewNextRun(from, window.right - rb.left, &start, &length_run);
            if (length_run == 0) break;
            // One byte per pixel, row after row from the box's top-left. With width 10, b.left 5
            // and b.top 2, a run starting at column 8 of row 4 goes to byte 3 + 20 = 23.
            const std::int64_t at = (std::int64_t{rb.left} + start - b.left) + (std::int64_t{y} - b.top) * width;
            std::memset(buffer + at, 255, static_cast<std::size_t>(length_run));
        }
    }
}

void PIX_MAP::loadInteriorWithSoftEdge(Otype type, char* buffer, const BBOX& box, const std::int32_t soft_width,
                                       const Boolean one_sided, const int reduce_fact) {
    const BBOX b = scaledDown(box, std::max(1, reduce_fact));
    loadSoftEdgeInto(type, buffer, std::int64_t{b.viewWidth()} * b.viewHeight(), box, soft_width, one_sided,
                     reduce_fact);
}

void PIX_MAP::loadSoftEdgeInto(Otype, char* buffer, std::int64_t length, const BBOX& box, std::int32_t soft_width,
                               Boolean one_sided, int reduce_fact) {
    ENGINE_ROUTINE;
    if (soft_width < 0) {
        reportError(PIX_MAP_NEGATIVE_NUMBER, MSG_PIX_MAP_NEGATIVE_NUMBER, LOC_SOFT_EDGE);
        return;
    }
    if (soft_width > MAX_MORPHOLOGY_COUNT) {
        reportError(PIX_MAP_NUMBER_TOO_LARGE, MSG_PIX_MAP_NUMBER_TOO_LARGE, LOC_SOFT_EDGE);
        return;
    }
    const std::int32_t f = std::max(1, reduce_fact);
    const BBOX b = scaledDown(box, f);
    if (b.isEmpty()) return;
    const std::int64_t W = b.viewWidth(), H = b.viewHeight();
    if (!buffer || length < W * H) {
        reportError(PIX_MAP_BUFFER_TOO_SHORT, MSG_PIX_MAP_BUFFER_TOO_SHORT, LOC_SOFT_EDGE);
        return;
    }
    // The buffer is always cleared, also for an empty mask.
    std::memset(buffer, 0, static_cast<std::size_t>(W * H));
    _updateBBox();
    if (statusFailed()) return;
    if (viewStoredBBox().isEmpty()) return;
    // The soft width shrinks with the reduction, and the averaging window is n + 1 pixels square.
    // A width of 0 gives a window of one pixel and thus the hard mask.
    const std::int32_t n = soft_width / f;
    // The window of a pixel x covers the columns x + d - n .. x + d, and its rows likewise. For n
    // 4, d is 2 and the window is centred, x - 2 .. x + 2; one-sided it is x - 4 .. x.
    const std::int32_t d = one_sided ? 0 : (n + 1) / 2;
    const std::int64_t area = std::int64_t{n + 1} * (n + 1);
    // Column counts of set pixels over columns b.left + d - n .. b.right + d;
    // a pixel's coverage is 255 x (the set pixels of its window) / area.
    const std::int32_t x0 = b.left + d - n;
    // The last output pixel's window ends n columns after its start, so n more counts than output
    // pixels are needed.
    const std::int64_t columns = W + n;
    std::unique_ptr<std::int64_t[]> counts(new (std::nothrow) std::int64_t[static_cast<std::size_t>(columns)]());
    // The coverage of each count, when the window is small enough to list.
    constexpr std::int64_t MOST_LISTED = std::int64_t{1} << 16;
    std::unique_ptr<std::uint8_t[]> level(area <= MOST_LISTED
                                              ? new (std::nothrow) std::uint8_t[static_cast<std::size_t>(area + 1)]
                                              : nullptr);
    // A missing table is an error only if one was asked for. Above 65536 window pixels, a side of
    // more than 256, the division is done per pixel instead.
    if (!counts || (area <= MOST_LISTED && !level)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SOFT_EDGE);
        return;
    }
    // With n 1 the area is 4, so the counts 0..4 give 0, 63, 127, 191 and 255.
    if (level)
        for (std::int64_t c = 0; c <= area; ++c) level[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(255 * c / area);
    const BBOX rb = viewRowBBox();
    const std::int32_t bits = viewWordsPerRow() * 32;
    // Adds (sign 1) or removes (-1) the pixels of mask row y.
    auto account = [&](std::int32_t y, std::int64_t sign) -> bool {
        PERS_BIT_ARRAY* row = viewRowAt(y);
        if (statusFailed()) return false;
        if (!row) return true;
        // Columns beyond the stored bits hold no set pixels, so the search is limited to the
        // stored ones. Without this limit a box that reaches past the mask would read outside the
        // row.
        const std::int64_t c_from = std::max<std::int64_t>(0, std::int64_t{x0} - rb.left);
        const std::int64_t c_to = std::min<std::int64_t>(bits - 1, std::int64_t{x0} + columns - 1 - rb.left);
        std::int32_t start = 0, len = 0;
        for (std::int64_t from = c_from; from <= c_to; from = start + len) {
            row->viewNextRun(static_cast<std::int32_t>(from), static_cast<std::int32_t>(c_to), &start, &len);
            if (len == 0) break;
            // A bit position becomes an index into counts by way of its column. c_from keeps that
            // index at 0 or more, and c_to keeps the run inside the array.
            std::int64_t* at = counts.get() + (rb.left + start - x0);
            for (std::int32_t k = 0; k < len; ++k) at[k] += sign;
        }
        return true;
    };
    // The first window needs the n rows before its last one, so accounting starts above the first
    // output row.
    const std::int32_t y_first = b.top + d - n;
    for (std::int32_t y = y_first; y <= b.bottom + d; ++y) {
        if (!account(y, 1)) return;
        // Row y - n - 1 has just left the window. It is taken out only if it was added before,
        // since otherwise the counts would go negative.
        if (y - n - 1 >= y_first && !account(y - n - 1, -1)) return;
        const std::int32_t out_y = y - d;
        // Until the first window is full, rows are only added up and nothing is written.
        if (out_y < b.top) continue;
        // A sliding horizontal sum of n + 1 column counts.
        std::int64_t s = 0;
        // The sum is built anew for each output row, because all the column counts may have
        // changed.
        for (std::int32_t k = 0; k <= n; ++k) s += counts[static_cast<std::size_t>(k)];
        auto* out = reinterpret_cast<std::uint8_t*>(buffer + (std::int64_t{out_y} - b.top) * W);
        if (level) {
            out[0] = level[static_cast<std::size_t>(s)];
            for (std::int64_t x = 1; x < W; ++x) {
                // Moving one pixel to the right adds the column that enters and drops the one that
                // leaves, so the cost per pixel does not depend on n.
                s += counts[static_cast<std::size_t>(x + n)] - counts[static_cast<std::size_t>(x - 1)];
                out[x] = level[static_cast<std::size_t>(s)];
            }
        } else {
            for (std::int64_t x = 0; x < W; ++x) {
                if (x > 0) s += counts[static_cast<std::size_t>(x + n)] - counts[static_cast<std::size_t>(x - 1)];
                out[x] = static_cast<std::uint8_t>(255 * s / area);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Contour layers

void PIX_MAP::loadContours(PIX_STORE* store, const BBOX& box, const std::int32_t max_layers,
                           std::int32_t* layer_count) {
    ENGINE_ROUTINE;
    _updateBBox();
    if (statusFailed()) return;
    BIT_ROW_ARRAY* rows = viewRows();
    const BBOX bbox = viewStoredBBox();
    if (bbox.isEmpty() || !rows || box.isEmpty()) return;
    const BBOX rb = viewRowBBox();
    // The layers are peeled off a copy, so the mask itself is not changed. The copy has the mask's
    // row layout, and therefore rb and the word indexes fit both.
    BIT_ROW_ARRAY* copy = newRows(viewWordsPerRow(), viewRowCount(), nullptr, LOC_CONTOURS);
    if (!copy) return;
    std::unique_ptr<BIT_ROW_ARRAY> copy_owner(copy);
    _copyRowsInto(copy, rb, rb);
    if (statusFailed()) return;
    // The layer numbers of the box, read from the store and written back:
    // only pixels of a layer change.
    // The store's pixel (0, 0) is the box's top-left.
    const BBOX store_box(0, 0, box.viewWidth() - 1, box.viewHeight() - 1);
    char* bytes = nullptr;
    store->viewPixelBuffer(GRAY8, store_box, &bytes, TRUE, FALSE);
    if (statusFailed()) return;
    const std::int64_t W = box.viewWidth();
    // The box may miss the mask. Nothing is written then, but the peeling still runs, so the layer
    // count describes the whole mask and not just the part in the box.
    const BBOX inside = intersection(box, bbox);
    std::int32_t w0 = 0, w1 = 0;
    if (!inside.isEmpty()) {
        w0 = (inside.left - rb.left) >> 5;
        w1 = (inside.right - rb.left) >> 5;
    }
    PERS_BIT_ARRAY* contour = nullptr;
    std::unique_ptr<PERS_BIT_ARRAY> contour_owner(newScratchRow(w1 - w0 + 1, LOC_CONTOURS));
    contour = contour_owner.get();
    // From here on each way out has to return the store's buffer; the rows and the scratch row are
    // freed by their owners.
    auto release = [&] { store->freeBuffer(bytes); };
    if (!contour) return release();
    // Writes value v at every pixel of the box set in the rows given (the
    // contour of each row when contour_only).
    auto writeLayer = [&](std::uint8_t v, bool contour_only) -> bool {
        for (std::int32_t y = inside.top; y <= inside.bottom && !inside.isEmpty(); ++y) {
            const std::int32_t r = y - rb.top;
            PERS_BIT_ARRAY* row = nullptr;
            if (contour_only) {
                if (!contourRow(copy, r, w0, w1, contour)) return false;
                row = contour;
            } else {
                PERS_BIT_ARRAY* src = copy->viewRow(static_cast<std::uint32_t>(r));
                if (!src) return false;
                // Copying the words to position 0 lets both cases share the same base column
                // below. The scratch row is free for this, as the contour was written out before.
                contour->copyWordsFrom(src, w0, 0, w1 - w0 + 1);
                row = contour;
            }
            const std::int32_t base = rb.left + 32 * w0;
            std::int32_t start = 0, len = 0;
            for (std::int32_t from = inside.left - base; from <= inside.right - base; from = start + len) {
                row->viewNextRun(from, inside.right - base, &start, &len);
                if (len == 0) break;
                std::memset(bytes + (std::int64_t{y} - box.top) * W + (base + start - box.left), v,
                            static_cast<std::size_t>(len));
            }
        }
        return true;
    };
    // The box starts at the mask's exact size and is carried from round to round, since _shrinkBy
    // makes it smaller on each call.
    BBOX S = bbox;
    std::int32_t i = 1;
    for (;; ++i) {
        // Layers from 255 on all share the value 255, which is the most a byte can hold, while the
        // count itself goes on.
        const auto value = static_cast<std::uint8_t>(std::min(i, 255));
        // The contour has to be written before the shrink, which removes exactly these pixels from
        // the copy.
        if (!writeLayer(value, true)) return release();
        Boolean empty = FALSE;
        _shrinkBy(1, copy, rb, bbox, S, &empty);
        if (statusFailed()) return release();
        // A max_layers of 0 means no limit. A solid 5 x 5 square gives 16 pixels of layer 1, 8 of
        // layer 2 and one of layer 3; with a limit of 2 the centre gets 2 as well.
        if (empty || (max_layers != 0 && i >= max_layers)) {
            // Pixels still set in the copy take the last value. This fills the inside when the
            // limit is reached, and covers what is left when the box became too small to shrink
            // further.
            if (!writeLayer(value, false)) return release();
            break;
        }
    }
    // The count may be left out by passing null. It is not set if the mask or the box is empty or
    // a step fails.
    if (layer_count) *layer_count = i;
    // The store is written once, after all layers are done; a failed run returns earlier and
    // writes nothing back.
    store->putPixelBuffer(GRAY8, store_box, bytes, FALSE);
    release();
}

// ---------------------------------------------------------------------------
// Intersection with a line

void PIX_MAP::initForIntersection(const LONG_POINT&) {
    ENGINE_ROUTINE;
    // Rows from an earlier call are dropped first, so a failure or an empty mask leaves
    // contour_rows null and viewIntersection then reports no hit.
    releaseIntersection();
    _updateBBox();
    if (statusFailed()) return;
    BIT_ROW_ARRAY* rows = viewRows();
    const BBOX bbox = viewStoredBBox();
    if (!rows || bbox.isEmpty()) return;
    // The whole contour is worked out once here, so each later query only tests single bits. The
    // rows have the mask's layout, and a column's bit is still x - rb.left.
    BIT_ROW_ARRAY* made = newRows(viewWordsPerRow(), viewRowCount(), nullptr, LOC_INTERSECTION);
    if (!made) return;
    const BBOX rb = viewRowBBox();
    const std::int32_t w0 = (bbox.left - rb.left) >> 5, w1 = (bbox.right - rb.left) >> 5;
    std::unique_ptr<PERS_BIT_ARRAY> scratch(newScratchRow(w1 - w0 + 1, LOC_INTERSECTION));
    if (!scratch) {
        openLevel();
        delete made;
        return;
    }
    for (std::int32_t y = bbox.top; y <= bbox.bottom; ++y) {
        const std::int32_t r = y - rb.top;
        PERS_BIT_ARRAY* out = nullptr;
        // The target row is fetched only if the contour was made, so one null test covers both
        // failures.
        if (contourRow(rows, r, w0, w1, scratch.get())) out = made->viewRow(static_cast<std::uint32_t>(r));
        if (!out) {
            openLevel();
            delete made;
            return;
        }
        out->copyWordsFrom(scratch.get(), 0, w0, w1 - w0 + 1);
    }
    // The member is set only when all rows are filled, so a half-built contour is never seen by a
    // query.
    contour_rows = made;
}

void PIX_MAP::releaseIntersection() {
    delete contour_rows;
    // Clearing the pointer makes a second call harmless.
    contour_rows = nullptr;
}

void PIX_MAP::viewIntersection(const LONG_POINT& start_pt, const LONG_POINT& end_pt, FLOAT_POINT& intersection_pt,
                               Boolean& is_intersecting) {
    ENGINE_ROUTINE;
    is_intersecting = FALSE;
    if (!contour_rows) return;
    // The boxes are those the mask has now, while contour_rows was laid out by
    // initForIntersection. The mask must not change in between, or rows and bits no longer match.
    const BBOX bbox = viewStoredBBox();
    const BBOX rb = viewRowBBox();
    auto contourAt = [&](std::int32_t x, std::int32_t y) -> bool {
        // This test has to come before the row lookup, because a row above the box could turn into
        // a huge unsigned index.
        if (x < bbox.left || x > bbox.right || y < bbox.top || y > bbox.bottom) return false;
        PERS_BIT_ARRAY* row = contour_rows->viewRow(static_cast<std::uint32_t>(y - rb.top));
        return row && row->testBit(x - rb.left);
    };
    auto found = [&](std::int32_t x, std::int32_t y) {
        intersection_pt.x = static_cast<float>(x);
        intersection_pt.y = static_cast<float>(y);
        is_intersecting = TRUE;
    };
    const float dx = static_cast<float>(end_pt.x - start_pt.x), dy = static_cast<float>(end_pt.y - start_pt.y);
    // end_pt gives only the direction: here as in the cases below, the search goes on to the edge
    // of the mask's box and does not stop at end_pt.
    if (static_cast<std::int32_t>(dy) == 0) {
        const std::int32_t y = start_pt.y;
        if (start_pt.x < end_pt.x) {
            for (std::int32_t x = std::max(start_pt.x, bbox.left); x <= bbox.right; ++x)
                if (contourAt(x, y)) return found(x, y);
        } else {
            for (std::int32_t x = bbox.left; x <= std::min(start_pt.x, bbox.right); ++x)
                if (contourAt(x, y)) return found(x, y);
        }
        return;
    }
    // Steep lines are followed row by row and flat ones column by column, so the other coordinate
    // moves by about one pixel at most per step. Testing dx first avoids a division by zero.
    const bool steep = dx == 0.0f || std::fabs(dy / dx) > 0.99999f;
    if (steep) {
        // From the far edge of the box toward the start row.
        const float inv = dx / dy;
        auto xAt = [&](std::int32_t y) {
            // x is truncated, not rounded. From (10, 10) toward (13, 4), inv is -0.5, and row 5
            // gives 12.5, so column 12.
            return static_cast<std::int32_t>(static_cast<float>(start_pt.x) + (static_cast<float>(y - start_pt.y)) * inv);
        };
        if (end_pt.y < start_pt.y) {
            for (std::int32_t y = bbox.top; y <= start_pt.y && y <= bbox.bottom; ++y)
                if (contourAt(xAt(y), y)) return found(xAt(y), y);
        } else {
            for (std::int32_t y = bbox.bottom; y >= start_pt.y && y >= bbox.top; --y)
                if (contourAt(xAt(y), y)) return found(xAt(y), y);
        }
        return;
    }
    const float slope = dy / dx;
    auto yAt = [&](std::int32_t x) {
        // Here the value is rounded to the nearest row. From (10, 10) toward (20, 15) the slope is
        // 0.5, and column 13 gives 11.5, so row 12.
        return static_cast<std::int32_t>(
            std::lround(static_cast<float>(start_pt.y) + static_cast<float>(x - start_pt.x) * slope));
    };
    // As in the steep case, the search starts at the far edge of the box and comes back, so the
    // hit reported is the one farthest from start_pt.
    if (end_pt.x < start_pt.x) {
        for (std::int32_t x = bbox.left; x <= start_pt.x && x <= bbox.right; ++x)
            if (contourAt(x, yAt(x))) return found(x, yAt(x));
    } else {
        for (std::int32_t x = bbox.right; x >= start_pt.x && x >= bbox.left; --x)
            if (contourAt(x, yAt(x))) return found(x, yAt(x));
    }
}
