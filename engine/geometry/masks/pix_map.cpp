// PIX_MAP: the stored fields, lifetime, boxes and moves.
#include "engine/geometry/masks/pix_map.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/pixels/store/link_loading.h"

namespace {

constexpr const char* LOC_LOAD = "PIX_MAP::PIX_MAP( )";
constexpr const char* LOC_VIEW_ROWS = "PIX_MAP::viewRows( )";
constexpr const char* LOC_DUPLICATE =
    "PIX_MAP::duplicate( OP_RASTER_MGR *op_raster_mgr_ptr, GEOM_COMP **geom_comp_ptr_ptr )";
constexpr const char* LOC_MOVE = "PIX_MAP::moveBy( long, long )";
constexpr const char* LOC_SET_BBOX = "PIX_MAP::setBBox( const BBOX& )";

// The edges are compared as 64-bit values against plus or minus 8388607. An empty box passes
// whatever its edges hold, so setBBox can store an empty box.
bool insideFloatRange(const BBOX& box) noexcept {
    if (box.isEmpty()) return true;
    auto ok = [](std::int64_t v) { return v >= -PIX_MAP::MAX_COORDINATE && v <= PIX_MAP::MAX_COORDINATE; };
    return ok(box.top) && ok(box.left) && ok(box.right) && ok(box.bottom);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and lifetime

PIX_MAP::PIX_MAP(OP_RASTER_MGR* op_raster_mgr, const ImplConstr& ic) : GEOM_COMP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    kind_ = GEOM_KIND_MASK;
    _askForSaveNotes();  // noteSaved follows each commit of its file
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A failed version check ends construction here, before any body field is written or checked.
    if (statusFailed()) return;
    // Without a file the body has to be given its empty state. With a file the body is stored
    // data, so it is only checked, and the op_raster_mgr argument goes unused.
    if (!viewFile()) initFresh(op_raster_mgr);
    else checkStoredRows();
}

PIX_MAP::PIX_MAP(const ImplConstr& ic) : GEOM_COMP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    kind_ = GEOM_KIND_MASK;
    _askForSaveNotes();  // noteSaved follows each commit of its file
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // A mask made new through this constructor starts with a null raster manager.
    if (!viewFile()) initFresh(nullptr);
    else checkStoredRows();
}

PIX_MAP* PIX_MAP::create(OP_RASTER_MGR* op_raster_mgr, const char* location) {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) PIX_MAP(op_raster_mgr);
    // A constructor that failed and an allocation that failed end alike: the half-made mask is
    // deleted, its own error cleared, and the caller gets null with out of memory at its location.
    if (made && statusFailed()) {
        openLevel();
        delete made;
        clearError();
        made = nullptr;
    }
    if (!made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return made;
}

void PIX_MAP::initFresh(OP_RASTER_MGR* op_raster_mgr) {
    setBodyBBox(ROW_BBOX_OFFSET, BBOX());
    setBodyInt32(ROW_COUNT_OFFSET, 0);
    setBodyInt32(WORDS_PER_ROW_OFFSET, 0);
    setBodyBBox(SHAPE_BBOX_OFFSET, BBOX());
    std::uint8_t* body = viewBody();
    // The empty box is already the tight box of no bits, so the flag starts at 1 and _updateBBox
    // returns at once.
    body[BBOX_EXACT_OFFSET] = 1;
    body[BBOX_EXACT_OFFSET + 1] = body[BBOX_EXACT_OFFSET + 2] = body[BBOX_EXACT_OFFSET + 3] = 0;
    setLinkAt(ROWS_LINK, nullptr);
    setOpRasterMgr(op_raster_mgr);
}

// Runs only for a mask that came from a file. It loads the rows, so a bad record is refused at
// construction rather than when a later routine indexes past a row.
void PIX_MAP::checkStoredRows() {
    ENGINE_ROUTINE;
    const std::int32_t count = viewRowCount();
    const std::int32_t words = viewWordsPerRow();
    const BBOX row_box = viewRowBBox();
    const LINK_SLOT slot = viewLinkSlot(ROWS_LINK);
    bool sound;
    if (slot.isEmpty()) {
        // Without a rows link only the two counts are tested, because _freeRows leaves an old
        // row_bbox behind and such a mask is still valid.
        sound = count == 0 && words == 0;
    } else {
        BIT_ROW_ARRAY* rows = viewRows();
        // A failed load keeps its own error; the bad-rows code is for rows that loaded but do not
        // fit the fields.
        if (statusFailed()) {
            _failConstruction();
            return;
        }
        // The null test comes first because the later terms use rows. Widths are computed in 64
        // bits so that damaged edges cannot wrap. For example, 2 words and 5 rows at left 9, top
        // 10 need right 72 (72 - 9 + 1 = 64) and bottom 14.
        sound = rows && count > 0 && words > 0 && rows->viewRowCount() == count &&
                rows->viewWordsPerRow() == words && !row_box.isEmpty() &&
                std::int64_t{row_box.right} - row_box.left + 1 == std::int64_t{words} * 32 &&
                std::int64_t{row_box.bottom} - row_box.top + 1 == count;
    }
    if (!sound) {
        reportError(PIX_MAP_BAD_ROWS, MSG_PIX_MAP_BAD_ROWS, LOC_LOAD);
        _failConstruction();
    }
}

PIX_MAP::~PIX_MAP() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    delete contour_rows;
    contour_rows = nullptr;
    // A shape its file unloads leaves its rows to the file, which unloads
    // them with every other object; rows made since and never written are
    // still the shape's.
    if (viewBody()) {
        const LINK_SLOT slot = viewLinkSlot(ROWS_LINK);
        // A shape that is not being unloaded deletes its rows whether or not they are in a file.
        // An unloaded one deletes them only if it made them and they still have no file.
        const bool own = !isUnloaded() || (fresh_rows_ && slot.object && !slot.object->viewFile());
        if (own && slot.object && !slot.object->isUnloaded()) delete slot.object;
    }
    if (statusFailed()) clearError();
}

void PIX_MAP::duplicate(GEOM_COMP** geom_comp_ptr_ptr, OP_RASTER_MGR* op_raster_mgr, Boolean* is_new) {
    _duplicateAs<PIX_MAP>(geom_comp_ptr_ptr, op_raster_mgr, is_new, LOC_DUPLICATE);
}

void PIX_MAP::copyTo(GEOM_COMP* geom_comp_ptr) {
    ENGINE_ROUTINE;
    if (geom_comp_ptr == this) return;
    // A target of another class gets only the base part below.
    if (auto* target = dynamic_cast<PIX_MAP*>(geom_comp_ptr)) {
        BIT_ROW_ARRAY* rows = viewRows();
        if (statusFailed()) return;
        BIT_ROW_ARRAY* copy = nullptr;
        if (rows) {
            OP_RASTER_MGR* mgr = nullptr;
            // The rows are duplicated with the target's manager, not this mask's, because the
            // target will own them.
            target->viewOpRasterMgr(&mgr);
            rows->duplicate(mgr, &copy);
            // Leaving here keeps the target as it was: its old rows go only in _setRows, and the
            // base part is copied last.
            if (statusFailed()) return;
        }
        target->_setRows(copy, viewRowBBox(), viewStoredBBox(), isBBoxExact());
        // _setRows resets the row box when it is given null rows, so the source's row box is put
        // back to make the copy's fields match.
        if (!copy) target->setBodyBBox(ROW_BBOX_OFFSET, viewRowBBox());
    }
    GEOM_COMP::copyTo(geom_comp_ptr);
}

// ---------------------------------------------------------------------------
// The stored fields and the rows

BIT_ROW_ARRAY* PIX_MAP::viewRows() {
    return loadLinkOnDemand<BIT_ROW_ARRAY>(this, ROWS_LINK, LOC_VIEW_ROWS,
                                           [this](std::int32_t id) { _noteLinkRead(ROWS_LINK, id); });
}

PERS_BIT_ARRAY* PIX_MAP::viewRowAt(std::int32_t y) {
    BIT_ROW_ARRAY* rows = viewRows();
    if (!rows) return nullptr;
    // The subtraction is done in 64 bits, so a y far from the rows cannot wrap into a valid index.
    // With top 10, y = 12 gives row 2.
    const std::int64_t r = std::int64_t{y} - viewRowBBox().top;
    if (r < 0 || r >= rows->viewRowCount()) return nullptr;
    return rows->viewRow(static_cast<std::uint32_t>(r));
}

Boolean PIX_MAP::isPixelSet(std::int32_t x, std::int32_t y) {
    const std::int64_t c = std::int64_t{x} - viewRowBBox().left;
    // The column is tested before the row is fetched, so a point left or right of the rows loads
    // nothing. With left 9, x = 41 gives c = 32, the first bit of the second word.
    if (c < 0 || c >= std::int64_t{viewWordsPerRow()} * 32) return FALSE;
    PERS_BIT_ARRAY* row = viewRowAt(y);
    return row && row->testBit(static_cast<std::int32_t>(c)) ? TRUE : FALSE;
}

std::int64_t PIX_MAP::viewPixelCount() {
    std::int64_t count = 0;
    // After a failed row access the count covers only the runs visited before it.
    forEachRun(viewRows(), [&count](std::int32_t, std::int32_t, std::int32_t length) { count += length; });
    return count;
}

void PIX_MAP::_setRows(BIT_ROW_ARRAY* rows, const BBOX& row_bbox, const BBOX& shape_bbox, Boolean is_exact) {
    ENGINE_ROUTINE;
    const LINK_SLOT old = viewLinkSlot(ROWS_LINK);
    // The test against rows lets a caller pass the present rows again with new boxes without
    // having them deleted under it.
    if (old.object && old.object != rows) delete old.object;
    setLinkAt(ROWS_LINK, rows);
    // Rows in no file yet are remembered as the shape's own, which the destructor needs once the
    // file has unloaded the shape.
    fresh_rows_ = rows && !rows->viewFile();
    if (rows) {
        setBodyBBox(ROW_BBOX_OFFSET, row_bbox);
        setBodyInt32(ROW_COUNT_OFFSET, rows->viewRowCount());
        setBodyInt32(WORDS_PER_ROW_OFFSET, rows->viewWordsPerRow());
    } else {
        setBodyBBox(ROW_BBOX_OFFSET, BBOX());
        setBodyInt32(ROW_COUNT_OFFSET, 0);
        setBodyInt32(WORDS_PER_ROW_OFFSET, 0);
    }
    _setShapeBBox(shape_bbox, is_exact);
}

void PIX_MAP::_setShapeBBox(const BBOX& box, Boolean is_exact) noexcept {
    setBodyBBox(SHAPE_BBOX_OFFSET, box);
    _setBBoxExact(is_exact);
}

std::int32_t PIX_MAP::wordsFor(const BBOX& box) noexcept {
    // The 33 is the two margin columns plus 31 to round up to whole words. Width 30 gives 63 / 32
    // = 1 word, filled exactly by 30 + 2 columns; width 31 gives 64 / 32 = 2 words.
    return static_cast<std::int32_t>((std::int64_t{box.viewWidth()} + 33) / 32);
}

BBOX PIX_MAP::rowBBoxFor(const BBOX& box) noexcept {
    // Starting one column early keeps bit 0 clear. A box with left 10 and width 31 gets row left 9
    // and 2 words, so row right is 9 + 64 - 1 = 72, and its pixels lie in bits 1 to 31.
    const std::int32_t left = box.left - 1;
    return BBOX(box.top, left, static_cast<std::int32_t>(std::int64_t{left} + 32 * std::int64_t{wordsFor(box)} - 1),
                box.bottom);
}

BIT_ROW_ARRAY* PIX_MAP::newRows(std::int32_t words_per_row, std::int32_t row_count, OP_RASTER_MGR* mgr,
                                const char* location) {
    ENGINE_ROUTINE;
    auto* rows = new (std::nothrow)
        BIT_ROW_ARRAY(words_per_row, row_count, mgr,
                      ImplConstr::detached(BIT_ROW_ARRAY::CLASS_ID, BIT_ROW_ARRAY::BODY_SIZE, BIT_ROW_ARRAY::LINK_SIZE));
    if (!rows) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    // The constructor's own error is left for the caller here, whereas newScratchRow replaces it
    // with out of memory.
    if (statusFailed()) {
        openLevel();
        delete rows;
        return nullptr;
    }
    return rows;
}

PERS_BIT_ARRAY* PIX_MAP::newScratchRow(std::int32_t words, const char* location) {
    ENGINE_ROUTINE;
    auto* row = new (std::nothrow) PERS_BIT_ARRAY(
        words, ImplConstr::detached(PERS_BIT_ARRAY::CLASS_ID, PERS_BIT_ARRAY::BODY_SIZE, PERS_BIT_ARRAY::LINK_SIZE));
    if (row && statusFailed()) {
        openLevel();
        delete row;
        clearError();
        row = nullptr;
    }
    if (!row) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    return row;
}

bool PIX_MAP::contourRow(BIT_ROW_ARRAY* rows, std::int32_t r, std::int32_t first_word, std::int32_t last_word,
                         PERS_BIT_ARRAY* out) {
    const std::int32_t count = rows->viewRowCount();
    // A null neighbour means an absent row at the top or bottom edge, so a failed access can only
    // be told apart by the status, tested after each fetch. The middle row must exist, so null is
    // failure enough there.
    PERS_BIT_ARRAY* above = r > 0 ? rows->viewRow(static_cast<std::uint32_t>(r - 1)) : nullptr;
    if (statusFailed()) return false;
    PERS_BIT_ARRAY* below = r + 1 < count ? rows->viewRow(static_cast<std::uint32_t>(r + 1)) : nullptr;
    if (statusFailed()) return false;
    PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(r));
    if (!row) return false;
    out->innerBorderFrom(row, above, below, first_word, last_word);
    return true;
}

// ---------------------------------------------------------------------------
// Boxes

void PIX_MAP::_updateBBox() {
    ENGINE_ROUTINE;
    // Routines that need the tight box call this first; it costs nothing while the flag holds, and
    // scans every row once after the bits have changed.
    if (isBBoxExact()) return;
    BIT_ROW_ARRAY* rows = viewRows();
    if (statusFailed()) return;
    if (!rows) {
        setBodyBBox(ROW_BBOX_OFFSET, BBOX());
        setBodyInt32(ROW_COUNT_OFFSET, 0);
        setBodyInt32(WORDS_PER_ROW_OFFSET, 0);
        _setShapeBBox(BBOX(), TRUE);
        return;
    }
    const BBOX row_box = viewRowBBox();
    const std::int32_t words = viewWordsPerRow();
    const std::int32_t count = viewRowCount();
    std::int32_t first_row = -1, last_row = -1;
    // min_bit starts one past the last column and max_bit before the first, so the first row with
    // a set bit replaces both.
    std::int32_t min_bit = 32 * words, max_bit = -1;
    for (std::int32_t r = 0; r < count; ++r) {
        PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(r));
        // A failed row access leaves the old box and the cleared flag, so the next call scans
        // again.
        if (!row) return;
        std::int32_t first = -1, last = -1;
        row->viewFirstLast(words, &first, &last);
        if (first < 0) continue;
        if (first_row < 0) first_row = r;
        last_row = r;
        if (first < min_bit) min_bit = first;
        if (last > max_bit) max_bit = last;
    }
    // Rows without a set bit are kept together with their row box; only the shape's box becomes
    // empty.
    if (first_row < 0) {
        _setShapeBBox(BBOX(), TRUE);
        return;
    }
    // Row numbers and bit numbers become picture coordinates. With a row box at top 10, left 9,
    // set rows 2 to 4 and bits 3 to 7 give top 12, left 12, right 16, bottom 14.
    _setShapeBBox(BBOX(row_box.top + first_row, row_box.left + min_bit, row_box.left + max_bit,
                       row_box.top + last_row),
                  TRUE);
}

void PIX_MAP::viewBBox(BBOX& box) {
    _updateBBox();
    const BBOX b = viewStoredBBox();
    // The stored edges are inclusive and the answered right and bottom lie one past them: right 16
    // is answered as 17, and the empty box (0, 0, -1, -1) as (0, 0, 0, 0).
    box = BBOX(b.top, b.left, b.right + 1, b.bottom + 1);
}

void PIX_MAP::viewBBox(FLOAT_BBOX& box) {
    _updateBBox();
    const BBOX b = viewStoredBBox();
    // The additions round in single precision, so right 16 gives 17 after the first and 18 after
    // the second, one more than the integer box answers.
    box = FLOAT_BBOX(static_cast<float>(b.top), static_cast<float>(b.left),
                     static_cast<float>(b.right) + 0.99999988f + 1.0f,
                     static_cast<float>(b.bottom) + 0.99999988f + 1.0f);
}

void PIX_MAP::setBBox(const BBOX& box) {
    ENGINE_ROUTINE;
    // The range is tested on the inclusive box that would be stored, and a refused box leaves the
    // old one in place.
    const BBOX stored(box.top, box.left, box.right - 1, box.bottom - 1);
    if (!insideFloatRange(stored)) {
        reportError(PIX_MAP_NUMBER_TOO_LARGE, MSG_PIX_MAP_NUMBER_TOO_LARGE, LOC_SET_BBOX);
        return;
    }
    // The exact flag is not touched. If it is clear, the next _updateBBox replaces this box with
    // the one found from the bits.
    setBodyBBox(SHAPE_BBOX_OFFSET, stored);
}

void PIX_MAP::viewCentroid(LONG_POINT& centroid) {
    ENGINE_ROUTINE;
    _updateBBox();
    if (statusFailed()) return;
    viewStoredBBox().viewCenter(centroid);
}

void PIX_MAP::_isSame(GEOM_COMP*, Boolean* is_same) { *is_same = TRUE; }

void PIX_MAP::_growBBox(const BBOX& in, std::int32_t n, BBOX& out) noexcept {
    out = in;
    // An empty box must not be inflated: (0, 0, -1, -1) grown by 1 would become (-1, -1, 0, 0),
    // which holds four pixels.
    if (!in.isEmpty() && n != 0) out.inflate(n);
}

void PIX_MAP::noteSaved(PERS_OBJECT_FILE* file_ptr) {
    GEOM_COMP::noteSaved(file_ptr);
    const LINK_SLOT slot = viewLinkSlot(ROWS_LINK);
    // Only rows that really reached a file lose the mark; rows made since and not written stay the
    // shape's to delete.
    if (slot.object && slot.object->viewFile()) fresh_rows_ = false;
}

void PIX_MAP::_freeRows() {
    const LINK_SLOT old = viewLinkSlot(ROWS_LINK);
    if (old.object) delete old.object;
    setLinkAt(ROWS_LINK, nullptr);
    fresh_rows_ = false;
    setBodyInt32(ROW_COUNT_OFFSET, 0);
    setBodyInt32(WORDS_PER_ROW_OFFSET, 0);
    // The shape's box is now out of date, and the cleared flag makes the next _updateBBox find no
    // rows and empty both boxes.
    _setBBoxExact(FALSE);
}

void PIX_MAP::_copyRowsInto(BIT_ROW_ARRAY* target, const BBOX& target_row_bbox, const BBOX& target_bbox) {
    ENGINE_ROUTINE;
    // The target is cleared first because the unaligned branch ORs bits in, and because rows and
    // columns outside the overlap are never written.
    target->reset();
    if (statusFailed()) return;
    _updateBBox();
    if (statusFailed()) return;
    BBOX box = viewStoredBBox();
    if (box.isEmpty()) return;
    // A local copy is widened: the shape's own box stays exact.
    box.left -= 1;
    box.right += 1;
    (void)target_bbox;
    BIT_ROW_ARRAY* rows = viewRows();
    if (statusFailed() || !rows) return;
    const BBOX row_box = viewRowBBox();
    const std::int32_t src_bits = viewWordsPerRow() * 32;
    const std::int32_t dst_bits = target->viewWordsPerRow() * 32;
    // The columns both rows hold.
    const std::int32_t x0 = std::max({box.left, row_box.left, target_row_bbox.left});
    // The range is cut to the columns that source rows, target rows and widened box share; without
    // an overlap the target simply stays clear.
    const std::int32_t x1 = std::min({box.right, row_box.left + src_bits - 1, target_row_bbox.left + dst_bits - 1});
    if (x1 < x0) return;
    // Whole words can be copied only if a column has the same place within its word on both sides.
    // Row lefts 9 and -23 differ by 32 and qualify; 9 and 10 do not.
    const bool aligned = ((std::int64_t{row_box.left} - target_row_bbox.left) & 31) == 0;
    for (std::int32_t y = box.top; y <= box.bottom; ++y) {
        const std::int64_t r = std::int64_t{y} - row_box.top;
        const std::int64_t t = std::int64_t{y} - target_row_bbox.top;
        // Rows that either side lacks are skipped, so a target smaller than the mask receives just
        // the part that fits.
        if (r < 0 || r >= viewRowCount() || t < 0 || t >= target->viewRowCount()) continue;
        PERS_BIT_ARRAY* src = rows->viewRow(static_cast<std::uint32_t>(r));
        if (!src) return;
        PERS_BIT_ARRAY* dst = target->viewRow(static_cast<std::uint32_t>(t));
        if (!dst) return;
        const std::int32_t s0 = x0 - row_box.left;
        const std::int32_t d0 = x0 - target_row_bbox.left;
        const std::int32_t n = x1 - x0 + 1;
        if (aligned) {
            // Whole words, then the bits outside the range cleared again.
            const std::int32_t first = d0 >> 5, last = (d0 + n - 1) >> 5;
            // With d0 = 5 and n = 40 the last bit is 44, so words 0 and 1 are copied and then
            // masked with table entries 5 and 13. When the range lies in one word, both masks
            // apply to that word.
            dst->copyWordsFrom(src, s0 >> 5, first, last - first + 1);
            dst->andWord(first, PERS_BIT_ARRAY::TAIL_MASK[d0 & 31]);
            dst->andWord(last, ~PERS_BIT_ARRAY::TAIL_MASK[((d0 + n - 1) & 31) + 1]);
        } else {
            dst->orBitsFrom(src, s0, d0, n);
        }
    }
}

// ---------------------------------------------------------------------------
// Moves

void PIX_MAP::_redraw() {
    // Without a rubber-band layer or a host this does nothing, so masks that are not on display
    // move silently.
    GEOMETRY_HOST* host = geometryState().host;
    if (viewRbandRendLayer() && host) host->redrawShape(viewRbandRendLayer(), this, TRUE);
}

void PIX_MAP::_move(std::int32_t dx, std::int32_t dy) {
    ENGINE_ROUTINE;
    // The two freezes are independent: frozen vertices let only the matrix take the translation,
    // and a frozen matrix lets only the boxes move.
    if (!isMatrixFrozen()) {
        const float m[3][3] = {{1.0f, 0.0f, static_cast<float>(dx)}, {0.0f, 1.0f, static_cast<float>(dy)},
                               {0.0f, 0.0f, 1.0f}};
        composeTransformMatrix(m);
    }
    if (isVerticesFrozen()) return;
    BBOX box = viewStoredBBox(), row_box = viewRowBBox();
    auto shift = [dx, dy](BBOX& b) {
        // An empty box keeps its fixed form instead of drifting with the moves.
        if (b.isEmpty()) return;
        b.top += dy;
        b.bottom += dy;
        b.left += dx;
        b.right += dx;
    };
    // Checked before anything moves: a box beyond the exact float range is
    // refused.
    BBOX moved = box, moved_rows = row_box;
    auto fits = [](const BBOX& b, std::int64_t ddx, std::int64_t ddy) {
        if (b.isEmpty()) return true;
        auto ok = [](std::int64_t v) { return v >= -PIX_MAP::MAX_COORDINATE && v <= PIX_MAP::MAX_COORDINATE; };
        return ok(b.top + ddy) && ok(b.bottom + ddy) && ok(b.left + ddx) && ok(b.right + ddx);
    };
    // Both boxes are tested, since the row box reaches at least one column further. A shape right
    // of 8388600 moved by 7 would just fit at 8388607, but its row box would not, so the move is
    // refused.
    if (!fits(box, dx, dy) || !fits(row_box, dx, dy)) {
        reportError(PIX_MAP_NUMBER_TOO_LARGE, MSG_PIX_MAP_NUMBER_TOO_LARGE, LOC_MOVE);
        return;
    }
    // The first redraw sees the old boxes and the second the new ones. An error in the first
    // leaves the boxes unmoved.
    _redraw();
    if (statusFailed()) return;
    shift(moved);
    shift(moved_rows);
    setBodyBBox(SHAPE_BBOX_OFFSET, moved);
    setBodyBBox(ROW_BBOX_OFFSET, moved_rows);
    _redraw();
}

void PIX_MAP::moveBy(const FLOAT_POINT& delta) {
    // The cast drops the fraction toward zero: 2.9 moves by 2 and -2.9 by -2.
    _move(static_cast<std::int32_t>(delta.x), static_cast<std::int32_t>(delta.y));
}

void PIX_MAP::moveBy(std::int32_t delta_x, std::int32_t delta_y) { _move(delta_x, delta_y); }

void PIX_MAP::moveTo(const LONG_POINT& new_position) { moveTo(new_position.x, new_position.y); }

void PIX_MAP::moveTo(std::int32_t new_x, std::int32_t new_y) {
    ENGINE_ROUTINE;
    // The target is the top-left of the set pixels, not of the rows, so the box must be tight
    // before the distance is taken. A box at left 12 sent to x = 20 moves by 8.
    _updateBBox();
    if (statusFailed()) return;
    const BBOX box = viewStoredBBox();
    _move(static_cast<std::int32_t>(std::int64_t{new_x} - box.left),
          static_cast<std::int32_t>(std::int64_t{new_y} - box.top));
}

// ---------------------------------------------------------------------------
// The factory

void registerPixMapClass() {
    PERS_CLASS_FACTORY::registerClass(PIX_MAP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // Null comes back only when the allocation fails; a
                                          // stored mask that fails its checks marks the failure
                                          // inside the constructor.
                                          return new (std::nothrow) PIX_MAP(ic);
                                      });
}
