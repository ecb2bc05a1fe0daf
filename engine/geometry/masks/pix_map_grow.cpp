// PIX_MAP: region growing over a store, strokes added and removed, rows
// enlarged and condensed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/foundation/core/engine_host.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/geometry/loops/shape_elmt_list.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/pixels/kernels/filter.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_GROW =
    "PIX_MAP::growContig( PIX_STORE *pix_store_ptr, \t\t FILTER *filter_ptr, GEOM_COMP *limit_geom_ptr = 0, Boolean "
    "*is_valid_grow_ptr )";
constexpr const char* LOC_EXPAND = "PIX_MAP::_expandToInclude( BBOX exp_bbox )";
constexpr const char* LOC_CONDENSE = "PIX_MAP::_condense( )";
constexpr const char* LOC_ADD = "PIX_MAP::_add( GEOM_INTERP *gi_ptr, \t\t\t\tGEOM_COMP *gc_ptr, \t\t\t\tBBOX& affected_bbox )";
constexpr const char* LOC_REMOVE = "PIX_MAP::_remove( GEOM_INTERP *gi_ptr, \t\t\t\t   GEOM_COMP *gc_ptr )";
constexpr Otype MASK_PIXEL_TYPE = 2;
constexpr std::uint32_t SHARED_LIST_PIXELS = 16384;

// Floor division.
std::int32_t floorDiv(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<std::int32_t>(q);
}

// A box scaled by 1/p (float), truncated; an empty box stays.
BBOX reduced(const BBOX& box, std::int32_t p) noexcept {
    if (box.isEmpty() || p <= 1) return box;
    const float r = 1.0f / static_cast<float>(p);
    auto f = [r](std::int32_t v) { return static_cast<std::int32_t>(static_cast<float>(v) * r); };
    return BBOX(f(box.top), f(box.left), f(box.right), f(box.bottom));
}

// Plain word rows in memory, all clear, for the working data of a grow.
struct WordRows {
    std::unique_ptr<std::uint32_t[]> words;
    std::int32_t per_row = 0;
    std::int32_t count = 0;

    bool make(std::int32_t words_per_row, std::int32_t rows, const char* location) {
        per_row = words_per_row;
        count = rows;
        words.reset(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(words_per_row) * rows]());
        if (!words) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return words != nullptr;
    }
    std::uint32_t* row(std::int32_t r) const noexcept { return words.get() + static_cast<std::size_t>(r) * per_row; }
    void clear() noexcept { std::memset(words.get(), 0, static_cast<std::size_t>(per_row) * count * 4); }
};

// Bits start..start + count - 1 of a word row (most significant bit first).
void setBits(std::uint32_t* words, std::int32_t start, std::int32_t count) noexcept {
    while (count > 0) {
        const std::int32_t w = start >> 5, b = start & 31;
        const std::int32_t n = std::min(count, 32 - b);
        const std::uint32_t m = (n == 32 ? 0xFFFFFFFFu : ((0xFFFFFFFFu >> (32 - n)) << (32 - b - n)));
        words[w] |= m;
        start += n;
        count -= n;
    }
}

}  // namespace

// The list the mask operations fill (one for the process, used by one
// operation at a time).
PIX_VEC_LIST* maskPixVecList() {
    static std::unique_ptr<PIX_VEC_LIST> list;
    if (!list) {
        list.reset(new (std::nothrow) PIX_VEC_LIST(SHARED_LIST_PIXELS, MASK_PIXEL_TYPE));
        if (!list) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "maskPixVecList( )");
    }
    return list.get();
}

// ---------------------------------------------------------------------------
// Rows

void PIX_MAP::_expandToInclude(const BBOX& exp_bbox) {
    ENGINE_ROUTINE;
    if (exp_bbox.isEmpty()) return;
    BIT_ROW_ARRAY* rows = viewRows();
    if (statusFailed()) return;
    const std::int64_t h = std::int64_t{exp_bbox.left} - 1, r = std::int64_t{exp_bbox.right} + 1;
    if (!rows) {
        const std::int64_t words = (std::int64_t{exp_bbox.viewWidth()} + 1) / 32 + 1;
        if (words > INT32_MAX / 32) {
            reportError(BIT_USER_ERROR, MSG_BIT_USER_ERROR, LOC_EXPAND);
            return;
        }
        BIT_ROW_ARRAY* made = newRows(static_cast<std::int32_t>(words), exp_bbox.viewHeight(), nullptr, LOC_EXPAND);
        if (!made) return;
        const BBOX row_box(exp_bbox.top, static_cast<std::int32_t>(h),
                           static_cast<std::int32_t>(h + 32 * words - 1), exp_bbox.bottom);
        _setRows(made, row_box, viewStoredBBox(), isBBoxExact());
        return;
    }
    const BBOX rb = viewRowBBox();
    if (rb.top <= exp_bbox.top && rb.bottom >= exp_bbox.bottom && rb.left <= h && rb.right >= r) return;
    const std::int32_t wl = rb.left > h ? static_cast<std::int32_t>((std::int64_t{rb.left} - exp_bbox.left + 32) / 32) : 0;
    const std::int32_t wr = r > rb.right ? static_cast<std::int32_t>((std::int64_t{exp_bbox.right} - rb.right + 32) / 32) : 0;
    const std::int32_t rt = std::max<std::int32_t>(0, rb.top - exp_bbox.top);
    const std::int32_t rbm = std::max<std::int32_t>(0, exp_bbox.bottom - rb.bottom);
    const std::int32_t old_words = viewWordsPerRow(), old_count = viewRowCount();
    BIT_ROW_ARRAY* made = newRows(old_words + wl + wr, old_count + rt + rbm, nullptr, LOC_EXPAND);
    if (!made) return;
    for (std::int32_t k = 0; k < old_count; ++k) {
        PERS_BIT_ARRAY* src = rows->viewRow(static_cast<std::uint32_t>(k));
        PERS_BIT_ARRAY* dst = src ? made->viewRow(static_cast<std::uint32_t>(k + rt)) : nullptr;
        if (!dst) {
            openLevel();
            delete made;
            return;
        }
        dst->copyWordsFrom(src, 0, wl, old_words);
    }
    const BBOX row_box(rb.top - rt, rb.left - 32 * wl, rb.right + 32 * wr, rb.bottom + rbm);
    _setRows(made, row_box, viewStoredBBox(), isBBoxExact());
}

void PIX_MAP::_condense() {
    ENGINE_ROUTINE;
    _setBBoxExact(FALSE);
    _updateBBox();
    if (statusFailed()) return;
    const BBOX box = viewStoredBBox();
    const std::int32_t H = box.viewHeight(), W = box.viewWidth();
    const std::int32_t f = static_cast<std::int32_t>((std::int64_t{W} + 33) / 32);
    if (H < 1 || W < 1 || f < 1) return;
    BIT_ROW_ARRAY* rows = viewRows();
    if (!rows) return;
    OP_RASTER_MGR* mgr = nullptr;
    viewOpRasterMgr(&mgr);
    BIT_ROW_ARRAY* made = newRows(f, H, mgr, LOC_CONDENSE);
    if (!made) return;
    const BBOX rb = viewRowBBox();
    const std::int32_t offset = box.left - rb.left;
    const bool whole_words = offset % 32 == 1;
    for (std::int32_t k = 0; k < H; ++k) {
        PERS_BIT_ARRAY* src = rows->viewRow(static_cast<std::uint32_t>(box.top - rb.top + k));
        PERS_BIT_ARRAY* dst = src ? made->viewRow(static_cast<std::uint32_t>(k)) : nullptr;
        if (!dst) {
            openLevel();
            delete made;
            return;
        }
        if (whole_words) {
            const std::int32_t first = offset / 32;
            dst->copyWordsFrom(src, first, 0, std::min(f, viewWordsPerRow() - first));
            // Bits of the copied words right of the box belong to no pixel of
            // the mask (the box is tight), so nothing needs clearing.
        } else {
            dst->orBitsFrom(src, offset, 1, W);
        }
    }
    _setRows(made, BBOX(box.top, box.left - 1, box.left - 1 + 32 * f - 1, box.bottom), box, TRUE);
}

// ---------------------------------------------------------------------------
// Strokes

namespace {

// Applies one pixel vector to the rows: set (or clear) its pixels. Row
// vectors of a brush set only the pixels whose byte is not 0.
bool applyVector(PIX_MAP* mask, PIX_VEC* v, bool brush, bool set) {
    const Otype kind = v->viewKind();
    const std::int32_t x = v->viewX(), y = v->viewY(), n = v->viewCount();
    const BBOX rb = mask->viewRowBBox();
    const std::int32_t bits = mask->viewWordsPerRow() * 32;
    auto put = [&](std::int32_t px, std::int32_t py) {
        const std::int64_t c = std::int64_t{px} - rb.left;
        if (c < 0 || c >= bits) return;
        PERS_BIT_ARRAY* row = mask->viewRowAt(py);
        if (!row) return;
        if (set) row->setBit(static_cast<std::int32_t>(c));
        else row->clearBit(static_cast<std::int32_t>(c));
    };
    switch (kind) {
        case PIX_VEC_ROW:
        case PIX_VEC_ROW_COPY: {
            PERS_BIT_ARRAY* row = mask->viewRowAt(y);
            if (!row) return !statusFailed();
            // The part of the row on the mask's columns.
            const std::int64_t from = std::max<std::int64_t>(std::int64_t{x} - rb.left, 0);
            const std::int64_t to = std::min<std::int64_t>(std::int64_t{x} + n - rb.left, bits);
            if (from >= to) return true;
            const auto first = static_cast<std::int32_t>(from);
            const auto skip = static_cast<std::int32_t>(from - (std::int64_t{x} - rb.left));
            auto run = [&](std::int32_t start, std::int32_t count) {
                if (set) row->setRun(start, count);
                else row->clearRun(start, count);
            };
            if (!brush) {
                run(first, static_cast<std::int32_t>(to - from));
                return true;
            }
            // A brush row: the runs of pixels whose byte is not 0.
            const auto count = static_cast<std::int32_t>(to - from);
            for (std::int32_t i = 0; i < count;) {
                if (v->pixelAt(skip + i)[0] == 0) {
                    ++i;
                    continue;
                }
                std::int32_t j = i + 1;
                while (j < count && v->pixelAt(skip + j)[0] != 0) ++j;
                run(first + i, j - i);
                i = j;
            }
            return true;
        }
        case PIX_VEC_COLUMN:
        case PIX_VEC_COLUMN_COPY:
            for (std::int32_t i = 0; i < n && !statusFailed(); ++i) put(x, y + i);
            return !statusFailed();
        case PIX_VEC_PIXEL:
        case PIX_VEC_PIXEL_COPY:
            put(x, y);
            return !statusFailed();
        default:
            return false;
    }
}

// Runs the interpreter over the box and applies its vectors.
void interpretInto(PIX_MAP* mask, GEOM_INTERP* gi, PIX_VEC_LIST* list, const BBOX& box, bool set,
                   const char* bad_message, const char* location) {
    ENGINE_ROUTINE;
    gi->initForInterpreting(1);
    gi->setROI(box);
    const bool brush = gi->interpKind == GEOM_INTERP_KIND_BRUSH;
    Boolean complete = FALSE;
    while (!complete) {
        list->clear();
        gi->interpretGeom(list, &complete, FALSE);
        if (statusFailed()) return;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&v, &found); found; list->viewNext(&v, &found)) {
            if (!applyVector(mask, v, brush, set)) {
                if (!statusFailed()) reportError(PIX_MAP_BAD_PIX_VEC, bad_message, location);
                return;
            }
        }
    }
}

}  // namespace

namespace {

// A fill interpreter sets a mask's pixels whose centres (x + 0.5, y + 0.5)
// lie inside a vertex shape by the even-odd rule, whatever the shape's
// anti-alias flag (a mask takes pixels, not coverage): the interpreter is
// handed a plain polyline of the shape's flattened loops, and the box is the
// shape's float box widened to whole pixels (floor on every side, so that a
// shape left of or above 0 keeps its first column and row).
struct PLAIN_FILL {
    std::unique_ptr<POLYSTR> polygon;  // null: nothing inside
    bool used = false;
};

BBOX wholePixelBox(GEOM_COMP* shape) {
    FLOAT_BBOX f;
    shape->viewBBox(f);
    if (!(f.left <= f.right && f.top <= f.bottom) || !std::isfinite(f.left) || !std::isfinite(f.right) ||
        !std::isfinite(f.top) || !std::isfinite(f.bottom))
        return BBOX();
    auto whole = [](float v) {
        return static_cast<std::int32_t>(std::clamp(std::floor(static_cast<double>(v)), -2147483000.0, 2147483000.0));
    };
    return BBOX(whole(f.top), whole(f.left), whole(f.right), whole(f.bottom));
}

// The plain polyline of the shape's loops (null for a shape without loops);
// false after a failure.
bool makePlainPolygon(GEOM_COMP* shape, const char* location, PLAIN_FILL& out) {
    ENGINE_ROUTINE;
    LOOP_LIST* loops = shape->viewLoopListPtr();
    if (!loops) return !statusFailed();
    LOOP_LIST* flat = nullptr;
    if (loops->viewNumLoops() > 0) loops->generateFillPolyStr(&flat, 1.0f);
    if (statusFailed()) {
        delete flat;
        return false;
    }
    // Each loop's vertices are its elements' starts.
    std::vector<FLOAT_POINT> points;
    std::vector<std::int32_t> counts;
    for (std::int32_t l = 0; flat && l < flat->viewNumLoops(); ++l) {
        SHAPE_ELMT_LIST* elmts = flat->viewLoopAt(l)->viewElmtList();
        std::int32_t n = 0;
        for (SHAPE_ELMT* e = elmts->viewFirstElmt(); e; e = elmts->viewNextElmt(), ++n)
            points.push_back(e->viewStartPt());
        if (n > 0) counts.push_back(n);
    }
    delete flat;
    if (points.empty()) return true;
    out.polygon.reset(POLYSTR::create(TRUE, points.data(), static_cast<std::int32_t>(points.size())));
    if (!out.polygon) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    if (counts.size() > 1) out.polygon->setNumPtsOfLoops(counts.data(), static_cast<std::int32_t>(counts.size()));
    out.polygon->setAntiAliased(FALSE);
    return !statusFailed();
}

// The shared list cleared and set to mask pixels, the interpreter given the
// stroke shape (a fill interpreter over a vertex shape: its plain polygon);
// its operation box, or null after a failure.
PIX_VEC_LIST* beginStroke(GEOM_INTERP* gi, GEOM_COMP* gc, BBOX& box, PLAIN_FILL& plain, const char* location) {
    ENGINE_ROUTINE;
    PIX_VEC_LIST* list = maskPixVecList();
    if (!list) return nullptr;
    list->clear();
    list->setPixelType(MASK_PIXEL_TYPE);
    if (statusFailed()) return nullptr;
    if (gi->interpKind == GEOM_INTERP_KIND_FILL && gc && gc->isVertexBased()) {
        plain.used = true;
        box = wholePixelBox(gc);
        if (!box.isEmpty() && !makePlainPolygon(gc, location, plain)) return nullptr;
        gi->setShape(plain.polygon.get());
        return statusFailed() ? nullptr : list;
    }
    gi->setShape(gc);
    if (statusFailed()) return nullptr;
    gi->viewOpBBox(box);
    return statusFailed() ? nullptr : list;
}

// The interpreter back on the caller's shape once a plain polygon is done.
void endStroke(GEOM_INTERP* gi, GEOM_COMP* gc, PLAIN_FILL& plain) {
    if (plain.used) gi->setShape(gc);
}

}  // namespace

// Interprets the stroke over the box into the rows (set or clear) between
// two redraws; the interpreter's end hook runs also after a failure.
void PIX_MAP::_applyStroke(GEOM_INTERP* gi, PIX_VEC_LIST* list, const BBOX& box, bool set) {
    ENGINE_ROUTINE;
    interpretInto(this, gi, list, box, set, set ? MSG_PIX_MAP_BAD_PIX_VEC : MSG_PIX_MAP_BAD_PIX_VEC_REMOVE,
                  set ? LOC_ADD : LOC_REMOVE);
    if (statusFailed()) {
        if (set) _setBBoxExact(FALSE);
        openLevel();
        gi->endInterpreting();
        return;
    }
    gi->endInterpreting();
    if (statusFailed()) return;
    _redraw();
}

void PIX_MAP::_add(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr, BBOX& affected_bbox) {
    ENGINE_ROUTINE;
    if (PIX_VEC_LIST* shared = maskPixVecList()) shared->setScale(1);
    BBOX box;
    PLAIN_FILL plain;
    PIX_VEC_LIST* list = beginStroke(gi_ptr, gc_ptr, box, plain, LOC_ADD);
    struct RESTORE {
        GEOM_INTERP* gi;
        GEOM_COMP* gc;
        PLAIN_FILL& plain;
        ~RESTORE() { endStroke(gi, gc, plain); }
    } restore{gi_ptr, gc_ptr, plain};
    if (!list) return;
    affected_bbox = box;
    if (box.isEmpty()) return;
    _expandToInclude(box);
    if (statusFailed()) return;
    if (isBBoxExact()) {
        BBOX b = viewStoredBBox();
        b.expandToInclude(box);
        setBodyBBox(SHAPE_BBOX_OFFSET, b);
    }
    _redraw();
    if (statusFailed()) return;
    _applyStroke(gi_ptr, list, box, true);
}

void PIX_MAP::_remove(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr, BBOX& affected_bbox) {
    ENGINE_ROUTINE;
    BBOX box;
    PLAIN_FILL plain;
    PIX_VEC_LIST* list = beginStroke(gi_ptr, gc_ptr, box, plain, LOC_REMOVE);
    struct RESTORE {
        GEOM_INTERP* gi;
        GEOM_COMP* gc;
        PLAIN_FILL& plain;
        ~RESTORE() { endStroke(gi, gc, plain); }
    } restore{gi_ptr, gc_ptr, plain};
    if (!list) return;
    BBOX result;
    box.intersect(isBBoxExact() ? viewStoredBBox() : viewRowBBox(), result);
    if (result.isEmpty()) result = BBOX();
    affected_bbox = result;
    if (result.isEmpty() || !viewRows()) return;
    _redraw();
    if (statusFailed()) return;
    _setBBoxExact(FALSE);
    _applyStroke(gi_ptr, list, result, false);
}

void PIX_MAP::add(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr) {
    BBOX ignored;
    _add(gi_ptr, gc_ptr, ignored);
}

void PIX_MAP::remove(GEOM_INTERP* gi_ptr, GEOM_COMP* gc_ptr) {
    BBOX ignored;
    _remove(gi_ptr, gc_ptr, ignored);
}

// ---------------------------------------------------------------------------
// Region growing
//
// The grow works on a region of whole tiles around the mask that grows one
// tile row or column at a time while the mask reaches its edge. Within a
// region, tiles wait in a work list; a visit fetches the tile once and
// fills, row by row, every run of accepted clear pixels that touches a set
// four-neighbour; a row that gained pixels puts the rows above and below
// back on the visit's stack, until no row can gain. A tile whose edge gained
// pixels puts the neighbour across that edge back on the list. The result is
// the four-connected component of the seed through accepted pixels inside
// the window.
//
// The filter sees a pixel once, and only when the grow needs its answer:
// by words of 32 pixels, those that hold a candidate (a clear pixel beside
// the mask) and those a run reaches as it extends. The words of one row are
// tested through one attachment of the tile's row; a region that touches a
// few pixels of a tile row costs a few words, not the row.

namespace {

struct GrowContext {
    PIX_MAP* mask = nullptr;
    PIX_STORE* store = nullptr;
    FILTER* filter = nullptr;
    std::int32_t P = 1;
    BBOX window;
    // The limit's interior over limit_box (mask pixels): column c is
    // x = limit_left + c, row r is y = limit_box.top + r. It is loaded for
    // the region being grown and extended as the region grows.
    bool has_limit = false;
    WordRows limit;
    std::int32_t limit_left = 0;
    BBOX limit_box;
    std::int32_t tw = 0, th = 0;
    Boolean* valid = nullptr;
    // What the filter said of each tile's pixels, kept across visits (the
    // pixels do not change): per tile, m words a row and whether each word
    // was tested (m flags a row).
    struct TileTests {
        WordRows accept;
        std::vector<std::uint8_t> known;
    };
    std::int32_t m = 0;
    std::unordered_map<std::int64_t, std::unique_ptr<TileTests>> tests;
    // The rows of a visit waiting to be grown, and which are waiting.
    std::vector<std::int32_t> pending;
    std::vector<std::uint8_t> waiting;
    PERS_BIT_ARRAY* scratch = nullptr;  // the candidate row
};

}  // namespace

void PIX_MAP::growContig(PIX_STORE* pix_store_ptr, FILTER* filter_ptr, GEOM_COMP* limit_geom_ptr,
                         Boolean* is_valid_grow_ptr) {
    ENGINE_ROUTINE;
    if (is_valid_grow_ptr) *is_valid_grow_ptr = FALSE;
    _updateBBox();
    if (statusFailed()) return;
    const std::int32_t P = std::max<std::int32_t>(1, static_cast<std::int32_t>(pix_store_ptr->scaleFactor()));
    PIX_VEC_LIST* list = maskPixVecList();
    if (!list) return;
    list->clear();
    list->setScale(P);
    list->setPixelType(MASK_PIXEL_TYPE);
    if (statusFailed()) return;
    BBOX store_box;
    pix_store_ptr->viewBBox(&store_box);
    BBOX window;
    if (!limit_geom_ptr) {
        window = reduced(store_box, P);
    } else {
        if (!limit_geom_ptr->isClosed()) {
            reportError(PIX_MAP_OPEN_BOUNDARY, MSG_PIX_MAP_OPEN_BOUNDARY, LOC_GROW);
            return;
        }
        BBOX limit_box;
        limit_geom_ptr->viewBBox(limit_box);
        if (statusFailed()) return;
        // The shape reports its box one greater at right and bottom.
        limit_box.right -= 1;
        limit_box.bottom -= 1;
        limit_box.intersect(store_box, window);
        window = reduced(window, P);
    }
    if (window.isEmpty()) return;

    GrowContext g;
    g.mask = this;
    g.store = pix_store_ptr;
    g.filter = filter_ptr;
    g.P = P;
    g.window = window;
    g.valid = is_valid_grow_ptr;
    std::unique_ptr<PERS_BIT_ARRAY> scratch_owner;
    auto finish = [&]() {
        if (limit_geom_ptr) {
            if (statusFailed()) openLevel();
            limit_geom_ptr->endLoadInterior();
            if (statusFailed()) clearError();
        }
    };

    // The limit's interior, its columns aligned with the mask's words. At
    // full scale it is loaded only over the region the grow visits; a
    // reduced store loads it over the window at once.
    std::int32_t limit_align = 0;
    if (limit_geom_ptr) {
        const BBOX rb = viewRows() ? viewRowBBox() : BBOX(0, window.left - 1, window.left + 30, 0);
        limit_align = static_cast<std::int32_t>(std::int64_t{rb.left} & 31);
        g.has_limit = true;
        limit_geom_ptr->initForLoadInterior(P);
        if (statusFailed()) return finish();
    }
    // Marks the limit's interior over one box (mask pixels) of the rows.
    auto loadLimitPart = [&](const BBOX& part) -> bool {
        if (part.isEmpty()) return true;
        const BBOX interior_box = P > 1 ? BBOX(part.top * P, part.left * P, part.right * P, part.bottom * P) : part;
        limit_geom_ptr->setInteriorBox(interior_box);
        if (statusFailed()) return false;
        Boolean complete = FALSE;
        while (!complete) {
            list->clear();
            limit_geom_ptr->loadInterior(list, &complete);
            if (statusFailed()) return false;
            PIX_VEC* v = nullptr;
            Boolean found = FALSE;
            for (list->viewFirst(&v, &found); found; list->viewNext(&v, &found)) {
                const Otype kind = v->viewKind();
                const std::int32_t vx = v->viewX() / P, vy = v->viewY() / P, n = v->viewCount();
                auto mark = [&](std::int32_t x, std::int32_t y, std::int32_t count) {
                    if (y < part.top || y > part.bottom) return;
                    const std::int32_t xa = std::max(x, part.left);
                    const std::int32_t xb = static_cast<std::int32_t>(
                        std::min<std::int64_t>(std::int64_t{x} + count - 1, part.right));
                    if (xb >= xa) setBits(g.limit.row(y - g.limit_box.top), xa - g.limit_left, xb - xa + 1);
                };
                if (kind == PIX_VEC_ROW || kind == PIX_VEC_ROW_COPY) {
                    mark(vx, vy, n);
                } else if (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) {
                    for (std::int32_t i = 0; i < n; ++i) mark(vx, vy + i, 1);
                } else if (kind == PIX_VEC_PIXEL || kind == PIX_VEC_PIXEL_COPY) {
                    mark(vx, vy, 1);
                } else {
                    reportError(PIX_MAP_BAD_PIX_VEC, MSG_PIX_MAP_BAD_PIX_VEC, LOC_GROW);
                    return false;
                }
            }
        }
        return true;
    };
    // The limit made to cover the box (inside the window): the rows loaded
    // so far are kept, the parts around them loaded.
    auto coverLimit = [&](BBOX box) -> bool {
        if (P > 1) box = window;
        const BBOX old = g.limit_box;
        if (!old.isEmpty()) {
            BBOX inside;
            box.intersect(old, inside);
            if (inside == box) return true;
            box.expandToInclude(old);
        }
        const std::int32_t left = static_cast<std::int32_t>(floorDiv(std::int64_t{box.left} - limit_align, 32) * 32 +
                                                            limit_align);
        WordRows made;
        if (!made.make((box.right - left) / 32 + 1, box.viewHeight(), LOC_GROW)) return false;
        if (!old.isEmpty()) {
            const std::int32_t shift = (g.limit_left - left) / 32;
            for (std::int32_t r = 0; r < g.limit.count; ++r)
                std::memcpy(made.row(old.top - box.top + r) + shift, g.limit.row(r),
                            static_cast<std::size_t>(g.limit.per_row) * 4);
        }
        g.limit = std::move(made);
        g.limit_left = left;
        g.limit_box = box;
        if (old.isEmpty()) return loadLimitPart(box);
        return loadLimitPart(BBOX(box.top, box.left, box.right, old.top - 1)) &&
               loadLimitPart(BBOX(old.bottom + 1, box.left, box.right, box.bottom)) &&
               loadLimitPart(BBOX(old.top, box.left, old.left - 1, old.bottom)) &&
               loadLimitPart(BBOX(old.top, old.right + 1, box.right, old.bottom));
    };

    // Tiles.
    std::uint32_t tw = 0, th = 0;
    pix_store_ptr->viewTileSize(&tw, &th);
    g.tw = std::max<std::int32_t>(1, static_cast<std::int32_t>(tw));
    g.th = std::max<std::int32_t>(1, static_cast<std::int32_t>(th));
    const std::int32_t m = (g.tw - 2) / 32 + 2 + 1;
    scratch_owner.reset(newScratchRow(m, LOC_GROW));
    if (!scratch_owner) return finish();
    g.scratch = scratch_owner.get();
    g.m = m;
    g.waiting.assign(static_cast<std::size_t>(g.th), 0);
    g.pending.reserve(static_cast<std::size_t>(g.th) * 2);

    // The first region: whole tiles around the mask grown by one pixel.
    BBOX seed = viewStoredBBox();
    if (seed.isEmpty()) return finish();  // an empty seed grows nothing
    _redraw();
    if (statusFailed()) return finish();
    BBOX region(g.th * floorDiv(std::int64_t{seed.top} - 1, g.th), g.tw * floorDiv(std::int64_t{seed.left} - 1, g.tw),
                g.tw * (floorDiv(std::int64_t{seed.right} + 1, g.tw) + 1) - 1,
                g.th * (floorDiv(std::int64_t{seed.bottom} + 1, g.th) + 1) - 1);
    BBOX visited;  // the part of the window already handed out as tiles
    // Progress: the tile visits of every round against the window's tile
    // count (a tile visited again counts again, held below the whole);
    // each report is a point where the user may stop the grow.
    const std::int64_t window_tiles =
        (std::int64_t{floorDiv(window.bottom, g.th)} - floorDiv(window.top, g.th) + 1) *
        (std::int64_t{floorDiv(window.right, g.tw)} - floorDiv(window.left, g.tw) + 1);
    const std::int32_t progress_total = static_cast<std::int32_t>(std::min<std::int64_t>(window_tiles, INT32_MAX - 1));
    std::int32_t progress = 0;
    struct PROGRESS_RANGE {
        ENGINE_HOST* host = engineHost();
        PROGRESS_RANGE() {
            if (host) host->progressBegin();
        }
        ~PROGRESS_RANGE() {
            if (host) host->progressEnd();
        }
    } progress_range;
    if (statusFailed()) return finish();
    for (;;) {
        BBOX clipped;
        region.intersect(window, clipped);
        if (clipped.isEmpty()) break;
        _expandToInclude(clipped);
        if (statusFailed()) return finish();
        if (g.has_limit && !coverLimit(clipped)) return finish();
        // The tiles of the clipped region not visited before, in order.
        std::vector<std::pair<std::int32_t, std::int32_t>> queue;
        const std::int32_t i0 = floorDiv(clipped.top, g.th), i1 = floorDiv(clipped.bottom, g.th);
        const std::int32_t j0 = floorDiv(clipped.left, g.tw), j1 = floorDiv(clipped.right, g.tw);
        const std::int32_t cols = j1 - j0 + 1;
        std::vector<std::uint8_t> queued(static_cast<std::size_t>(i1 - i0 + 1) * cols, 0);
        auto areaOf = [&](std::int32_t i, std::int32_t j) {
            BBOX a(i * g.th, j * g.tw, (j + 1) * g.tw - 1, (i + 1) * g.th - 1), out;
            a.intersect(clipped, out);
            return out;
        };
        for (std::int32_t i = i0; i <= i1; ++i)
            for (std::int32_t j = j0; j <= j1; ++j) {
                BBOX a = areaOf(i, j), inside;
                a.intersect(visited, inside);
                if (!visited.isEmpty() && inside == a) continue;
                queue.emplace_back(i, j);
                queued[static_cast<std::size_t>(i - i0) * cols + (j - j0)] = 1;
            }
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const auto [i, j] = queue[q];
            queued[static_cast<std::size_t>(i - i0) * cols + (j - j0)] = 0;
            if (progress_range.host) {
                if (progress < progress_total) ++progress;
                progress_range.host->progressReportCount(progress, progress_total + 1);
                if (statusFailed()) return finish();
            }
            std::uint8_t edges = 0;  // 1 top, 2 bottom, 4 left, 8 right
            _growTile(&g, areaOf(i, j), &edges);
            if (statusFailed()) return finish();
            auto requeue = [&](std::int32_t ni, std::int32_t nj) {
                if (ni < i0 || ni > i1 || nj < j0 || nj > j1) return;
                std::uint8_t& flag = queued[static_cast<std::size_t>(ni - i0) * cols + (nj - j0)];
                if (flag) return;
                flag = 1;
                queue.emplace_back(ni, nj);
            };
            if (edges & 1) requeue(i - 1, j);
            if (edges & 2) requeue(i + 1, j);
            if (edges & 4) requeue(i, j - 1);
            if (edges & 8) requeue(i, j + 1);
        }
        visited = clipped;
        // Region growth where the mask reaches the region's edge.
        const BBOX b = viewStoredBBox();
        bool moved = false;
        if (b.top <= clipped.top && window.top < clipped.top) region.top -= g.th, moved = true;
        if (b.left <= clipped.left && window.left < clipped.left) region.left -= g.tw, moved = true;
        if (b.right >= clipped.right && window.right > clipped.right) region.right += g.tw, moved = true;
        if (b.bottom >= clipped.bottom && window.bottom > clipped.bottom) region.bottom += g.th, moved = true;
        if (!moved) break;
    }
    finish();
    if (statusFailed()) return;
    _redraw();
    if (statusFailed()) return;
    if (P > 1) {
        const BBOX b = viewStoredBBox();
        if (!b.isEmpty()) {
            const float p = static_cast<float>(P);
            setBodyBBox(SHAPE_BBOX_OFFSET,
                     BBOX(static_cast<std::int32_t>(static_cast<float>(b.top) * p),
                          static_cast<std::int32_t>(static_cast<float>(b.left) * p),
                          static_cast<std::int32_t>(static_cast<float>(b.right) * p),
                          static_cast<std::int32_t>(static_cast<float>(b.bottom) * p)));
        }
    }
}

void PIX_MAP::_growTile(void* context, const BBOX& area, std::uint8_t* edges) {
    ENGINE_ROUTINE;
    auto& g = *static_cast<GrowContext*>(context);
    if (area.isEmpty()) return;
    BIT_ROW_ARRAY* rows = viewRows();
    if (!rows) return;
    const BBOX rb = viewRowBBox();
    const std::int32_t c0 = area.left - rb.left, c1 = area.right - rb.left;
    const std::int32_t w0 = c0 >> 5, w1 = c1 >> 5;
    const std::int32_t nw = w1 - w0 + 1;
    const std::int32_t x0 = rb.left + 32 * w0;  // the picture column of bit 0 of the working rows
    const std::int32_t b0 = c0 - 32 * w0, b1 = c1 - 32 * w0;
    const std::int32_t row_count = viewRowCount();
    // The filter's answers for this tile (made on its first visit).
    const std::int64_t key = (std::int64_t{floorDiv(area.top, g.th)} << 32) ^
                             static_cast<std::uint32_t>(floorDiv(area.left, g.tw));
    std::unique_ptr<GrowContext::TileTests>& tests = g.tests[key];
    if (!tests) {
        tests.reset(new (std::nothrow) GrowContext::TileTests);
        if (!tests || !tests->accept.make(g.m, g.th, LOC_GROW)) {
            if (tests) tests.reset();
            else reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GROW);
            return;
        }
        tests->known.assign(static_cast<std::size_t>(g.th) * static_cast<std::size_t>(g.m), 0);
    }
    TILE* tile = nullptr;
    std::int32_t tile_row = 0, tile_col = 0;
    {
        std::int32_t lr = 0, lc = 0;
        const BBOX probe(area.top * g.P, area.left * g.P, area.left * g.P, area.top * g.P);
        g.store->viewTileRange(probe, &tile_row, &tile_col, &lr, &lc);
    }
    std::uint32_t* cand = g.scratch->viewWords();
    // The words being handed to the filter.
    std::uint32_t test_words[64];
    std::unique_ptr<std::uint32_t[]> test_owner;
    std::uint32_t* test = test_words;
    if (nw > 64) {
        test_owner.reset(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(nw)]);
        if (!test_owner) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_GROW);
            return;
        }
        test = test_owner.get();
    }
    const std::uint32_t first_mask = PERS_BIT_ARRAY::TAIL_MASK[b0 & 31];
    const std::uint32_t last_mask = ~PERS_BIT_ARRAY::TAIL_MASK[(b1 & 31) + 1];
    const std::int32_t last_index = b1 >> 5;

    // The filter's hold on the tile's row, given back when a row is done.
    struct RowAttachment {
        FILTER* filter;
        TILE*& tile;
        bool on = false;
        ~RowAttachment() {
            if (on) filter->detachRow(tile);
        }
    };
    // One row: the candidates, the words of them and of the runs not tested
    // before handed to the filter, then the runs of accepted clear pixels
    // that touch a candidate are set. TRUE when pixels were added.
    auto growRow = [&](std::int32_t y) -> bool {
        const std::int32_t r = y - rb.top;
        PERS_BIT_ARRAY* above = r > 0 ? rows->viewRow(static_cast<std::uint32_t>(r - 1)) : nullptr;
        if (statusFailed()) return false;
        PERS_BIT_ARRAY* below = r + 1 < row_count ? rows->viewRow(static_cast<std::uint32_t>(r + 1)) : nullptr;
        if (statusFailed()) return false;
        PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(r));
        if (!row) return false;
        g.scratch->outerBorderFrom(row, above, below, w0, w1);
        cand[0] &= first_mask;
        cand[last_index] &= last_mask;
        for (std::int32_t k = last_index + 1; k < nw; ++k) cand[k] = 0;
        const std::uint32_t* limit_row = nullptr;
        std::int32_t limit_word = 0;
        if (g.has_limit) {
            const std::int32_t lr = y - g.limit_box.top;
            if (lr < 0 || lr >= g.limit.count) return false;
            limit_row = g.limit.row(lr);
            limit_word = (x0 - g.limit_left) >> 5;
        }
        auto limitWord = [&](std::int32_t k) -> std::uint32_t {
            if (!limit_row) return 0xFFFFFFFFu;
            const std::int32_t w = limit_word + k;
            return w >= 0 && w < g.limit.per_row ? limit_row[w] : 0u;
        };
        bool any = false;
        for (std::int32_t k = 0; k < nw; ++k) {
            cand[k] &= limitWord(k);
            any = any || cand[k] != 0;
        }
        if (!any) return false;
        const std::int32_t t = y - area.top;
        std::uint32_t* acc = tests->accept.row(t);
        std::uint8_t* known = tests->known.data() + static_cast<std::size_t>(t) * g.m;
        const std::uint32_t* words = row->viewWords() + w0;
        // The words of this row are tested through one attachment of the
        // tile's row, made on the first word that needs it.
        RowAttachment attached{g.filter, tile};
        auto attach = [&]() -> bool {
            if (attached.on) return true;
            if (!tile) {
                g.store->viewTile(tile_row, tile_col, &tile);
                if (statusFailed()) return false;
            }
            if (!g.filter->attachRow(tile, x0, y, b0, b1)) {
                if (!statusFailed()) reportInvalidInvocation(LOC_GROW);
                return false;
            }
            attached.on = true;
            if (g.valid) *g.valid = TRUE;
            return true;
        };
        // Tests the words ka..kb marked in `test` (their pixels inside the
        // limit), keeps the answers. FALSE after a failure.
        auto testWords = [&](std::int32_t ka, std::int32_t kb) -> bool {
            if (!attach()) return false;
            for (std::int32_t k = ka; k <= kb; ++k) {
                if (!test[k]) continue;
                std::uint32_t w = limitWord(k);
                if (k == 0) w &= first_mask;
                if (k == last_index) w &= last_mask;
                test[k] = w;
                known[k] = 2;  // being tested
            }
            g.filter->filterBits(test, std::max(32 * ka, b0), std::min(32 * kb + 31, b1));
            const bool ok = !statusFailed();
            for (std::int32_t k = ka; k <= kb; ++k) {
                if (known[k] != 2) continue;
                known[k] = ok ? 1 : 0;
                acc[k] = test[k];
            }
            return ok;
        };
        // The accepted clear pixels of word k (tested first when needed).
        bool failed = false;
        auto clearAccepted = [&](std::int32_t k) -> std::uint32_t {
            if (k > last_index) return 0u;
            if (!known[k]) {
                test[k] = 1;
                if (!testWords(k, k)) {
                    failed = true;
                    return 0u;
                }
                test[k] = 0;
            }
            return acc[k] & ~words[k];
        };
        // The candidate words not tested yet, in one pass.
        {
            std::int32_t ka = nw, kb = -1;
            for (std::int32_t k = 0; k <= last_index; ++k) {
                const bool fresh = cand[k] && !known[k];
                test[k] = fresh ? 1u : 0u;
                if (fresh) {
                    ka = std::min(ka, k);
                    kb = k;
                }
            }
            if (kb >= 0 && !testWords(ka, kb)) return false;
            for (std::int32_t k = ka; k <= kb; ++k) test[k] = 0;
        }
        // Accepted clear pixels, as runs; a run touching a candidate is set.
        // Only the runs that hold a seed (a candidate that is accepted and
        // clear) are looked at, found from the seeds in column order.
        bool added = false;
        for (std::int32_t k = 0; k < nw; ++k) cand[k] = cand[k] ? cand[k] & clearAccepted(k) : 0u;
        BBOX box = viewStoredBBox();
        for (std::int32_t k = 0; k < nw; ++k) {
            while (cand[k]) {
                const std::int32_t lead = __builtin_clz(cand[k]);
                // The run's first bit: after the last clear bit before the
                // seed (bits outside b0 .. b1 are clear).
                std::int32_t start = 0;
                {
                    std::int32_t kk = k;
                    std::uint32_t z = lead ? ~clearAccepted(k) & ~(0xFFFFFFFFu >> lead) : 0u;
                    while (!z && kk > 0) z = ~clearAccepted(--kk);
                    if (z) start = 32 * kk + (31 - __builtin_ctz(z)) + 1;
                }
                // Its last bit: before the first clear bit after the seed.
                std::int32_t end = 32 * nw - 1;
                {
                    std::int32_t kk = k;
                    std::uint32_t z = lead < 31 ? ~clearAccepted(k) & (0xFFFFFFFFu >> (lead + 1)) : 0u;
                    while (!z && kk + 1 < nw) z = ~clearAccepted(++kk);
                    if (z) end = 32 * kk + __builtin_clz(z) - 1;
                }
                if (failed) return false;
                const std::int32_t length = end - start + 1;
                row->setRun(32 * w0 + start, length);
                added = true;
                const std::int32_t xs = x0 + start, xe = x0 + end;
                box.expandToInclude(BBOX(y, xs, xe, y));
                if (xs == area.left) *edges |= 4;
                if (xe == area.right) *edges |= 8;
                // The seeds up to the run's end are done.
                const std::int32_t ke = end >> 5;
                for (std::int32_t kk = k; kk < ke; ++kk) cand[kk] = 0;
                cand[ke] &= PERS_BIT_ARRAY::TAIL_MASK[(end & 31) + 1];
                k = ke;
            }
        }
        if (added) {
            setBodyBBox(SHAPE_BBOX_OFFSET, box);
            if (y == area.top) *edges |= 1;
            if (y == area.bottom) *edges |= 2;
        }
        return added;
    };

    // Rows wait on a stack: every row the mask reaches first, then the two
    // neighbours of each row that gained pixels, until no row can gain.
    std::vector<std::int32_t>& pending = g.pending;
    std::vector<std::uint8_t>& waiting = g.waiting;
    pending.clear();
    std::fill(waiting.begin(), waiting.end(), 0);
    auto push = [&](std::int32_t y) {
        if (y < area.top || y > area.bottom) return;
        std::uint8_t& w = waiting[static_cast<std::size_t>(y - area.top)];
        if (w) return;
        w = 1;
        pending.push_back(y);
    };
    {
        const BBOX b = viewStoredBBox();
        for (std::int32_t y = std::min(area.bottom, b.bottom + 1); y >= std::max(area.top, b.top - 1); --y) push(y);
    }
    while (!pending.empty() && !statusFailed()) {
        const std::int32_t y = pending.back();
        pending.pop_back();
        waiting[static_cast<std::size_t>(y - area.top)] = 0;
        if (growRow(y)) {
            push(y - 1);
            push(y + 1);
        }
    }
    if (tile) {
        if (statusFailed()) g.store->releaseTileAfterFailure(tile);
        else g.store->releaseTile(tile);
    }
}
