// PIX_MAP: growing (3 x 3 squares, chessboard distance) and shrinking (plus
// crosses, city-block distance) whole words at a time, the bounding copy and
// the border band.
#include <algorithm>
#include <memory>

#include "engine/geometry/masks/pix_map.h"

namespace {

constexpr const char* LOC_EXPAND_BY = "PIX_MAP::expandBy( long expand_by_in_pixels )";
constexpr const char* LOC_SHRINK_BY = "PIX_MAP::shrinkBy( long shrink_by_in_pixels )";
constexpr const char* LOC__EXPAND_BY = "PIX_MAP::_expandBy( const long, BIT_ROW_ARRAY *, const BBOX&, const BBOX&, BBOX& )";
constexpr const char* LOC__SHRINK_BY =
    "PIX_MAP::_shrinkBy( const long, BIT_ROW_ARRAY *, const BBOX&, const BBOX&, BBOX&, Boolean *)";
constexpr const char* LOC_BOUNDING = "PIX_MAP::viewBoundingShape( PIX_MAP *bounding_shape_ptr, const long bounding_idx )";
constexpr const char* LOC_BORDER = "PIX_MAP::viewBorderShape( const long , const long , PIX_MAP * )";

// The count checks of every operation here; FALSE when reported.
bool countValid(std::int32_t n, const char* location) {
    // Zero passes both tests, so the operations deal with it themselves: expandBy and shrinkBy
    // return early, viewBoundingShape makes a plain copy.
    if (n < 0) {
        reportError(PIX_MAP_NEGATIVE_NUMBER, MSG_PIX_MAP_NEGATIVE_NUMBER, location);
        return false;
    }
    if (n > PIX_MAP::MAX_MORPHOLOGY_COUNT) {
        reportError(PIX_MAP_NUMBER_TOO_LARGE, MSG_PIX_MAP_NUMBER_TOO_LARGE, location);
        return false;
    }
    return true;
}

// The words of a row box that hold a box's columns.
void wordRange(const BBOX& row_box, const BBOX& box, std::int32_t* first, std::int32_t* last) noexcept {
    *first = (box.left - row_box.left) >> 5;
    *last = (box.right - row_box.left) >> 5;
}

// Keeps only the bits of the words first..last (written from word 0 of row)
// that lie in columns left..right of the row box.
void cutToColumns(PERS_BIT_ARRAY* row, const BBOX& row_box, std::int32_t first, std::int32_t last, std::int32_t left,
                  std::int32_t right) noexcept {
    // Both edges are counted from bit 0 of word first. With row_box.left 0, first 1 and columns
    // 40..70, b0 is 8 and b1 is 38: word 0 keeps bits 8..31 and the next word keeps bits 0..6.
    // When first equals last, both masks cut the same word.
    const std::int32_t b0 = left - row_box.left - 32 * first, b1 = right - row_box.left - 32 * first;
    row->andWord(0, PERS_BIT_ARRAY::TAIL_MASK[b0 & 31]);
    // The index reaches 32 when the right edge is bit 31, so the table needs an entry there, and
    // it must be 0 for the whole word to stay.
    row->andWord(last - first, ~PERS_BIT_ARRAY::TAIL_MASK[(b1 & 31) + 1]);
}

}  // namespace

// ---------------------------------------------------------------------------
// The steps

void PIX_MAP::_expandBy(const std::int32_t n, BIT_ROW_ARRAY* rows, const BBOX& row_bbox, const BBOX& final_bbox,
                        BBOX& shape_bbox) {
    ENGINE_ROUTINE;
    if (!countValid(n, LOC__EXPAND_BY)) return;
    (void)final_bbox;
    // The caller passes shape_bbox already widened by one column on each side, but not by rows.
    // For a shape in rows 10..12 and columns 5..7 it is rows 10..12, columns 4..8; round 1 then
    // writes rows 9..13 of columns 4..8, and round 2 rows 8..14 of columns 3..9.
    if (n == 0 || shape_bbox.isEmpty()) return;
    const std::int32_t count = rows->viewRowCount();
    std::unique_ptr<PERS_BIT_ARRAY> scratch[2];
    for (int round = 0; round < n; ++round) {
        BBOX& S = shape_bbox;
        std::int32_t first = 0, last = 0;
        wordRange(row_bbox, S, &first, &last);
        const std::int32_t words = last - first + 1;
        for (auto& s : scratch) {
            // S gets wider each round, so a scratch row that was long enough may have to be
            // replaced by a longer one.
            if (!s || s->viewWordCount() < words) {
                s.reset(newScratchRow(words, LOC__EXPAND_BY));
                if (!s) return;
            }
        }
        const std::int32_t r0 = S.top - 1 - row_bbox.top, r1 = S.bottom + 1 - row_bbox.top;
        // Each ring is OR-ed into its row two rows later, once the rows
        // below it have served as its neighbours.
        auto flush = [&](std::int32_t r) -> bool {
            // The first two calls ask for rows above the ring, and rows may also fall outside the
            // stored ones; both count as done.
            if (r < std::max(r0, 0) || r >= count) return true;
            PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(r));
            if (!row) return false;
            row->orWordsFrom(scratch[r & 1].get(), 0, first, words);
            return true;
        };
        // The loop runs two rows past r1 so that the last two rings are written as well. Flushing
        // row r - 2 has to come first, because row r reuses the same scratch row.
        for (std::int32_t r = r0; r <= r1 + 2; ++r) {
            if (!flush(r - 2)) return;
            if (r > r1 || r < 0 || r >= count) continue;
            PERS_BIT_ARRAY* above = r > 0 ? rows->viewRow(static_cast<std::uint32_t>(r - 1)) : nullptr;
            // A null neighbour is normal at the first and last stored row, so the status and not
            // the pointer tells a failed read.
            if (statusFailed()) return;
            PERS_BIT_ARRAY* below = r + 1 < count ? rows->viewRow(static_cast<std::uint32_t>(r + 1)) : nullptr;
            if (statusFailed()) return;
            PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(r));
            if (!row) return;
            PERS_BIT_ARRAY* ring = scratch[r & 1].get();
            // The ring is written from word 0 of the scratch row, while the mask words start at
            // first; flush moves it back by that offset.
            ring->outerBorder8From(row, above, below, first, last);
            cutToColumns(ring, row_bbox, first, last, S.left, S.right);
        }
        // This makes room for the next round: S again reaches one column past the grown shape on
        // each side.
        _growBBox(S, 1, S);
    }
}

void PIX_MAP::_shrinkBy(const std::int32_t n, BIT_ROW_ARRAY* rows, const BBOX& row_bbox, const BBOX& test_bbox,
                        BBOX& shape_bbox, Boolean* is_empty) {
    ENGINE_ROUTINE;
    if (!countValid(n, LOC__SHRINK_BY)) return;
    // One flag serves all rounds and is cleared by the first set bit found in the test box after a
    // peel. loadContours, which asks for the answer, runs one round per call, so there it
    // describes that round.
    bool empty = true;
    const std::int32_t count = rows->viewRowCount();
    std::unique_ptr<PERS_BIT_ARRAY> scratch[2];
    for (int round = 0; round < n; ++round) {
        BBOX& S = shape_bbox;
        BBOX smaller;
        _growBBox(S, -1, smaller);
        // An emptied S tells viewBorderShape that there is nothing to subtract.
        if (S.isEmpty() || smaller.isEmpty()) {
            S = smaller.isEmpty() ? BBOX() : smaller;
            break;
        }
        std::int32_t first = 0, last = 0;
        wordRange(row_bbox, S, &first, &last);
        const std::int32_t words = last - first + 1;
        for (auto& s : scratch) {
            if (!s || s->viewWordCount() < words) {
                s.reset(newScratchRow(words, LOC__SHRINK_BY));
                if (!s) return;
            }
        }
        std::int32_t t_first = 0, t_last = 0;
        wordRange(row_bbox, test_bbox, &t_first, &t_last);
        const std::int32_t r0 = S.top - row_bbox.top, r1 = S.bottom - row_bbox.top;
        // The peel is delayed by two rows as in _expandBy: row r - 2 loses its border only after
        // row r - 1 has read it as a neighbour. Peeling at once would make the next row see a
        // false edge and vanish too.
        for (std::int32_t r = r0; r <= r1 + 2; ++r) {
            const std::int32_t done = r - 2;
            if (done >= r0 && done >= 0 && done < count) {
                PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(done));
                if (!row) return;
                row->andNotWordsFrom(scratch[done & 1].get(), 0, first, words);
                if (!test_bbox.isEmpty()) {
                    for (std::int32_t w = std::max(t_first, 0); w <= t_last && empty; ++w) {
                        // Whole words are tested first; the column masks are needed only for a
                        // word that is not zero, and the scan ends at the first bit found.
                        if (row->viewWords()[w] != 0) {
                            // Only the bits of the test box's columns count.
                            std::uint32_t bits = row->viewWords()[w];
                            if (w == t_first) bits &= PERS_BIT_ARRAY::TAIL_MASK[(test_bbox.left - row_bbox.left) & 31];
                            if (w == t_last) bits &= ~PERS_BIT_ARRAY::TAIL_MASK[((test_bbox.right - row_bbox.left) & 31) + 1];
                            if (bits) empty = false;
                        }
                    }
                }
            }
            if (r > r1 || r < 0 || r >= count) continue;
            // Rows outside S hold none of the shape, so they are passed as null instead of being
            // read.
            PERS_BIT_ARRAY* above = r > r0 && r > 0 ? rows->viewRow(static_cast<std::uint32_t>(r - 1)) : nullptr;
            if (statusFailed()) return;
            PERS_BIT_ARRAY* below = r < r1 && r + 1 < count ? rows->viewRow(static_cast<std::uint32_t>(r + 1)) : nullptr;
            if (statusFailed()) return;
            PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(r));
            if (!row) return;
            scratch[r & 1]->innerBorderFrom(row, above, below, first, last);
        }
        S = smaller;
    }
    // Reached only when no step failed; after an early return the caller's flag still has its old
    // value.
    if (is_empty) *is_empty = empty ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// The operations

void PIX_MAP::expandBy(std::int32_t expand_by_in_pixels) {
    ENGINE_ROUTINE;
    const std::int32_t n = expand_by_in_pixels;
    if (!countValid(n, LOC_EXPAND_BY)) return;
    _updateBBox();
    if (statusFailed()) return;
    const BBOX box = viewStoredBBox();
    if (n == 0 || box.isEmpty()) return;
    BBOX G;
    _growBBox(box, n, G);
    // R is the box that the stored words span and G the box of the grown shape. Bit positions are
    // counted from R.left, so R has to go along with the rows wherever they are passed.
    const BBOX R = rowBBoxFor(G);
    BIT_ROW_ARRAY* made = newRows(wordsFor(G), G.viewHeight(), nullptr, LOC_EXPAND_BY);
    if (!made) return;
    _copyRowsInto(made, R, G);
    // One redraw comes while the mask still has its old rows and one after the swap, so both the
    // old and the new shape are covered.
    if (!statusFailed()) _redraw();
    BBOX S(box.top, box.left - 1, box.right + 1, box.bottom);
    if (!statusFailed()) _expandBy(n, made, R, G, S);
    // The growing was done on a copy, so a failure only drops that copy and the mask keeps its old
    // rows. From _setRows on, the rows belong to the mask and must not be deleted here.
    if (statusFailed()) {
        openLevel();
        delete made;
        _redraw();
        return;
    }
    // Growing by squares moves each side of the exact box out by n, so G can be marked exact.
    _setRows(made, R, G, TRUE);
    _redraw();
}

void PIX_MAP::shrinkBy(std::int32_t shrink_by_in_pixels) {
    ENGINE_ROUTINE;
    const std::int32_t n = shrink_by_in_pixels;
    if (!countValid(n, LOC_SHRINK_BY)) return;
    _updateBBox();
    if (statusFailed()) return;
    BBOX S = viewStoredBBox();
    if (n == 0 || S.isEmpty()) return;
    BIT_ROW_ARRAY* rows = viewRows();
    if (!rows) return;
    _redraw();
    if (statusFailed()) return;
    // Unlike expandBy, this works directly on the mask's own rows, since a smaller shape needs no
    // new storage.
    _shrinkBy(n, rows, viewRowBBox(), viewStoredBBox(), S, nullptr);
    if (statusFailed()) return;
    // The box cannot be derived from n: a diagonal line one pixel wide spans 10 x 10 yet vanishes
    // after one round. It is therefore marked inexact and measured again.
    _setBBoxExact(FALSE);
    _updateBBox();
    if (statusFailed()) return;
    _redraw();
}

void PIX_MAP::viewBoundingShape(PIX_MAP* bounding_shape_ptr, const std::int32_t bounding_idx) {
    ENGINE_ROUTINE;
    // A negative index is refused before the output is touched.
    if (!countValid(bounding_idx, LOC_BOUNDING)) return;
    // The output must be a different PIX_MAP, because its rows are freed before this mask is read.
    // It stays without rows if the mask is empty or a later step fails.
    bounding_shape_ptr->_freeRows();
    _updateBBox();
    if (statusFailed()) return;
    const BBOX box = viewStoredBBox();
    if (box.isEmpty()) return;
    BBOX G;
    _growBBox(box, bounding_idx, G);
    const BBOX R = rowBBoxFor(G);
    BIT_ROW_ARRAY* made = newRows(wordsFor(G), G.viewHeight(), nullptr, LOC_BOUNDING);
    if (!made) return;
    _copyRowsInto(made, R, G);
    BBOX S(box.top, box.left - 1, box.right + 1, box.bottom);
    if (!statusFailed() && bounding_idx > 0) _expandBy(bounding_idx, made, R, G, S);
    if (statusFailed()) {
        openLevel();
        delete made;
        return;
    }
    bounding_shape_ptr->_setRows(made, R, G, FALSE);
}

void PIX_MAP::viewBorderShape(const std::int32_t inner, const std::int32_t outer, PIX_MAP* border_ptr) {
    ENGINE_ROUTINE;
    // Counts are checked before the output is touched.
    if (!countValid(inner, LOC_BORDER) || !countValid(outer, LOC_BORDER)) return;
    border_ptr->_freeRows();
    if (inner <= 0 && outer <= 0) return;
    _updateBBox();
    if (statusFailed()) return;
    const BBOX box = viewStoredBBox();
    if (box.isEmpty()) return;
    BBOX B;
    _growBBox(box, outer, B);
    // The extra column on each side leaves room for the widened start box. With outer 0 that box
    // begins at box.left - 1, which is exactly B.left.
    B.left -= 1;
    B.right += 1;
    const std::int32_t m = wordsFor(B);
    // Both copies share R, which starts one column before B and spans whole words. For box columns
    // 10..19 and outer 2, B is 7..22 and R starts at 6; with m = 1 it ends at 37.
    const BBOX R(B.top, B.left - 1, B.left - 1 + 32 * m - 1, B.bottom);
    BIT_ROW_ARRAY* outer_copy = newRows(m, B.viewHeight(), nullptr, LOC_BORDER);
    if (!outer_copy) return;
    BIT_ROW_ARRAY* inner_copy = newRows(m, B.viewHeight(), nullptr, LOC_BORDER);
    if (!inner_copy) {
        openLevel();
        delete outer_copy;
        return;
    }
    auto fail = [&] {
        openLevel();
        delete outer_copy;
        delete inner_copy;
    };
    // A solid 5 x 5 square with inner 1 and outer 1 gives a grown copy of 49 pixels and a shrunk
    // one of 9, so the band has 40.
    const BBOX widened(box.top, box.left - 1, box.right + 1, box.bottom);
    _copyRowsInto(outer_copy, R, B);
    BBOX S = widened;
    if (!statusFailed()) _expandBy(outer, outer_copy, R, B, S);
    if (!statusFailed()) _copyRowsInto(inner_copy, R, B);
    BBOX S2 = widened;
    if (!statusFailed()) _shrinkBy(inner, inner_copy, R, B, S2, nullptr);
    if (statusFailed()) return fail();
    // The band: the grown copy minus the shrunk one, over the shrunk box.
    if (!S2.isEmpty()) {
        std::int32_t first = 0, last = 0;
        wordRange(R, S2, &first, &last);
        for (std::int32_t y = S2.top; y <= S2.bottom; ++y) {
            const auto r = static_cast<std::uint32_t>(y - R.top);
            PERS_BIT_ARRAY* in = inner_copy->viewRow(r);
            PERS_BIT_ARRAY* out = in ? outer_copy->viewRow(r) : nullptr;
            if (!out) return fail();
            // Equal word offsets work for both rows only because the two copies have the same row
            // box.
            out->andNotWordsFrom(in, first, first, last - first + 1);
        }
    }
    delete inner_copy;
    // B is one column wider on each side than the band: the exact box is
    // found on first use.
    border_ptr->_setRows(outer_copy, R, B, FALSE);
}
