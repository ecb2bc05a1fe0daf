// POINT_EFFECT and COLOR_EFFECT (the rules are in the header).
#include "engine/effects/framework/point_effect.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Computes new pixels from old ones at the same place, either along pixel vectors or over whole
// tiles, converting between the store's pixel type and the work type on the way. On the vector
// road loadPixelData attaches a scan cursor and calls _applyEffect, whose overrides can hand the
// work to applyByRuns and so to transformRun. On the whole-area road _perform fetches each tile
// and performTile runs _updatePixels, the conversion and writeResult. initEffect has to come first
// for applyByRuns, which does nothing without the work buffer, and setAttributes before _perform,
// which walks only box_. Failures travel on the status stack, so steps test statusFailed before
// going on.
constexpr const char* LOC_INIT = "POINT_EFFECT::initEffect( PIX_STORE *, Otype )";
constexpr const char* LOC_LOAD = "POINT_EFFECT::loadPixelData( PIX_VEC_LIST *pix_vec_list_ptr )";
constexpr const char* LOC_PERFORM = "POINT_EFFECT::_perform(  )";
constexpr const char* LOC_SET_TO_DEFAULT = "COLOR_EFFECT::setToDefault(  )";

// The range tests come first so that pixBytesPerPixel is never indexed outside its types. Type 0
// is refused, which also covers a type that was never set.
bool knownType(Otype type) noexcept { return type > 0 && type < PIX_CONVERTER_TYPES && pixBytesPerPixel[type] > 0; }

// count pixels of one type into another: a plain copy within one type, else
// the run converter that carries the alpha. FALSE when there is none.
bool convertRun(Otype from, Otype to, const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) {
    if (count <= 0) return true;
    if (from == to) {
        // memmove rather than memcpy, so the two runs may overlap.
        std::memmove(destination, source, static_cast<std::size_t>(count) * pixBytesPerPixel[from]);
        return true;
    }
    // One row of 15 cells for each source type: from 2 to 3 is cell 2 * 15 + 3 = 33. Nothing is
    // checked here, so callers pass both types through knownType first.
    const RunConvertFn run = runConvertAlphaTable[static_cast<std::size_t>(from) * 15 + static_cast<std::size_t>(to)];
    if (!run) return false;
    run(source, destination, count);
    return true;
}

// count pixels of one type into another one by one through the channel
// values (alpha first) of the destination type.
void convertPixels(Otype from, Otype to, const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) {
    // The reader already answers in the channel values of the destination type, so the packer goes
    // from that type to itself and no scaling is needed in between.
    const PixToIntFn read = pixToAlphaIntCell(from, to);
    const IntToPixFn pack = alphaIntToPixCell(to, to);
    const std::size_t s = static_cast<std::size_t>(pixBytesPerPixel[from]);
    const std::size_t d = static_cast<std::size_t>(pixBytesPerPixel[to]);
    std::int32_t values[8] = {};
    for (std::int32_t i = 0; i < count; ++i) {
        read(source + i * s, values);
        pack(destination + i * d, values);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// POINT_EFFECT

POINT_EFFECT::POINT_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached effect keeps the parameters it was loaded with; the defaults below would
    // overwrite them.
    if (statusFailed() || isAttached() || !viewBody()) return;
    setFloat(1.0f);
    setInteger(0);
}

POINT_EFFECT::~POINT_EFFECT() { delete[] work_buffer_; }

// The base goes first, and when it fails the pass type and the buffer stay as they were.
void POINT_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    pass_type_ = type;
    // The buffer has the same size for every type, so a second initEffect only changes the pass
    // type and keeps the block.
    if (work_buffer_) return;
    work_buffer_ = new (std::nothrow) std::uint8_t[WORK_BUFFER_BYTES];
    if (!work_buffer_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
}

// The pointer is cleared so that the destructor does not free the block twice and a later
// initEffect allocates a new one.
void POINT_EFFECT::releaseBuffers() {
    delete[] work_buffer_;
    work_buffer_ = nullptr;
}

// box_ is kept here because _perform takes its tile range from it and performTile cuts each tile
// to it; the other arguments go to the base alone.
void POINT_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    box_ = box;
}

// A null other fails the cast and answers FALSE. A float parameter that is not a number makes an
// effect differ even from itself.
Boolean POINT_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const POINT_EFFECT*>(other);
    return o && o->viewFloat() == viewFloat() && o->viewInteger() == viewInteger() ? TRUE : FALSE;
}

void POINT_EFFECT::copyPointParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    // Named with its class, so that the base's copy runs even when a subclass overrides
    // copyParametersTo; an override can therefore call this method without recursion.
    EFFECT::copyParametersTo(other);
    if (statusFailed()) return;
    auto* o = dynamic_cast<POINT_EFFECT*>(other);
    // Both parameters live in the bodies, so each side must have one.
    if (!o || o == this || !o->viewBody() || !viewBody()) return;
    o->setFloat(viewFloat());
    o->setInteger(viewInteger());
}

// With this default performTile goes on to convert and write the block it zeroed, so a subclass on
// the whole-area road has to override it.
void POINT_EFFECT::_updatePixels(std::uint8_t*, std::uint8_t*, std::uint32_t, BBOX) {}

// With this default applyByRuns only converts the pixels and stores them.
void POINT_EFFECT::transformRun(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t) {}

// Asks the same question as convertRun without touching pixels. Unknown types are turned away
// before the table is indexed, and equal types need no table entry because convertRun copies them.
Boolean POINT_EFFECT::convertsRun(Otype from, Otype to) noexcept {
    if (!knownType(from) || !knownType(to)) return FALSE;
    if (from == to) return TRUE;
    return runConvertAlphaTable[static_cast<std::size_t>(from) * 15 + static_cast<std::size_t>(to)] ? TRUE : FALSE;
}

// ----- The pixel-vector road

void POINT_EFFECT::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    TILE* tile = viewTile();
    if (!list || !tile) return;
    // A source type of 0 means none was set, and the tile's own type is used.
    const Otype scan_type = viewSourceType() ? viewSourceType() : tile->viewPixelType();
    SCAN_PIXEL pixel(scan_type, nullptr);
    SCAN_PIX_ROW row(scan_type, 0, nullptr);
    std::int32_t origin_x = 0, origin_y = 0;
    tile->viewOrigin(&origin_x, &origin_y);
    BBOX tile_box;
    tile->viewBBox(tile_box);
    // Neighbouring pixels of a vector lie s picture units apart, and at least 1. The bounds test
    // below relies on it: x = 10 with 5 pixels at scale 2 ends at 10 + 4 * 2 = 18.
    const std::int32_t s = std::max(tile->viewScale(), 1);
    // Paired with the popCursor after the loop. The loop is left by break and not by return, so
    // that the list gets its cursor back after a failure too.
    list->pushCursor();
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&v, &found); found && v && !statusFailed(); list->viewNext(&v, &found)) {
        const std::int32_t n = v->viewCount();
        // Comes before the kind tests, so an empty column is skipped and not reported.
        if (n <= 0) continue;
        const Otype kind = v->viewKind();
        if (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) {
            reportError(POINT_EFFECT_COLUMNS, MSG_POINT_EFFECT_COLUMNS, LOC_LOAD);
            break;
        }
        if (kind < PIX_VEC_PIXEL || kind > PIX_VEC_ROW_COPY) {
            reportError(POINT_EFFECT_BAD_VECTOR, MSG_POINT_EFFECT_BAD_VECTOR, LOC_LOAD);
            break;
        }
        const std::int32_t x = v->viewX(), y = v->viewY();
        const bool single = kind == PIX_VEC_PIXEL || kind == PIX_VEC_PIXEL_COPY;
        // A single-pixel vector counts as one pixel whatever its own count says.
        const std::int32_t count = single ? 1 : n;
        if (y < tile_box.top || y > tile_box.bottom || x < tile_box.left || x + (count - 1) * s > tile_box.right)
            continue;
        PIX_VEC* scan = nullptr;
        // attach wants a place relative to the tile's origin, while the test above compares
        // picture coordinates with the tile's box.
        if (single) {
            tile->attach(x - origin_x, y - origin_y, &pixel);
            scan = &pixel;
        } else {
            tile->attach(x - origin_x, y - origin_y, static_cast<std::uint32_t>(count), &row);
            scan = &row;
        }
        if (statusFailed()) break;
        _applyEffect(scan, v, count);
        {
            // The cursor goes back on a level of its own: a failure of
            // _applyEffect stays the one reported.
            ENGINE_ROUTINE;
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

void POINT_EFFECT::applyByRuns(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) {
    ENGINE_ROUTINE;
    const Otype work = viewPixelType();
    const std::int32_t w = viewBytesPerPixel();
    // The test of w also protects the division by it further down.
    if (!scan || !edit || count <= 0 || w <= 0 || !work_buffer_ || !knownType(work)) return;
    const Otype from = scan->viewPixelType();
    const std::int32_t x = edit->viewX(), y = edit->viewY();
    // Both conditions are needed for the block copy: the same type, and pixels that follow each
    // other without gaps. Otherwise each pixel is stored on its own.
    const bool plain_store = edit->viewPixelType() == work && edit->viewStride() == w;
    const auto store = [&](std::int32_t first, const std::uint8_t* pixels, std::int32_t n) {
        if (plain_store) {
            std::memcpy(edit->pixelAt(first), pixels, static_cast<std::size_t>(n) * static_cast<std::size_t>(w));
            return;
        }
        for (std::int32_t j = 0; j < n && !statusFailed(); ++j) edit->storePixelFrom(first + j, work, pixels + j * w);
    };
    if (convertsRun(from, work)) {
        // Runs of at most a buffer of the work type.
        const std::int32_t part = WORK_BUFFER_BYTES / w;
        for (std::int32_t first = 0; first < count && !statusFailed(); first += part) {
            const std::int32_t n = std::min(part, count - first);
            // Cleared for each run, so that a byte the converter does not write reads 0 and not a
            // leftover of the run before.
            std::memset(work_buffer_, 0, WORK_BUFFER_BYTES);
            convertRun(from, work, scan->pixelAt(first), work_buffer_, n);
            transformRun(work_buffer_, n, x + first, y);
            // A run whose transform failed is not stored; the runs before it stay in the edit
            // vector.
            if (statusFailed()) return;
            store(first, work_buffer_, n);
        }
        return;
    }
    // Pixel by pixel through the channel values of the work type, packed
    // into the black-pixel scratch.
    std::uint8_t* pixel = viewBlackPixel();
    if (!pixel) return;
    const IntToPixFn pack = alphaIntToPixCell(work, work);
    std::int32_t values[8] = {};
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        scan->viewPixelValues(i, work, values);
        pack(pixel, values);
        // The hook gets the same coordinates as on the block road, only one pixel at a time, so a
        // subclass need not know which road was taken.
        transformRun(pixel, 1, x + i, y);
        if (statusFailed()) return;
        store(i, pixel, 1);
    }
}

// ----- The whole-area road

void POINT_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    const Otype source = viewSourceType();
    const Otype work = viewPixelType();
    if (!store || !knownType(source) || !knownType(work)) return;
    std::uint32_t tw = 0, th = 0;
    store->viewTileSize(&tw, &th);
    if (statusFailed()) return;
    // Widened before the multiplication, so the product is not cut to 32 bits. Each block holds a
    // full tile: 128 by 128 cells of 4 bytes take 65536 bytes.
    const std::size_t cells = static_cast<std::size_t>(tw) * th;
    std::unique_ptr<std::uint8_t[]> result(new (std::nothrow) std::uint8_t[cells * pixBytesPerPixel[work]]);
    std::unique_ptr<std::uint8_t[]> raw;
    if (result && source != work) raw.reset(new (std::nothrow) std::uint8_t[cells * pixBytesPerPixel[source]]);
    if (!result || (source != work && !raw)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
        return;
    }
    // When the types agree one block plays both parts, and what _updatePixels writes is already
    // the result.
    std::uint8_t* raw_block = raw ? raw.get() : result.get();
    // Starts as an empty range, for which total is 0 and the loops do not run. Both ends are
    // inclusive: rows 2 to 4 and columns 1 to 3 make 9 tiles.
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(box_, &r0, &c0, &r1, &c1);
    const std::int32_t total = (r1 - r0 + 1) * (c1 - c0 + 1);
    // A worker's run of a tile-parallel pass (output into a sink) reports
    // no progress: the pass reports it, on the engine thread.
    SESSION* const session = viewOutputKind() == EFFECT_OUTPUT_SINK ? nullptr : theSession;
    if (session) session->progressBegin();
    if (statusFailed()) return;
    std::int32_t k = 0;
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            // Counted before the tile is fetched, so the reports run from 1 to total and a failure
            // while reporting leaves no tile to give back.
            if (session) session->progressReportCount(++k, total);
            if (statusFailed()) return;
            TILE* tile = nullptr;
            store->viewPreviousTile(r, c, &tile);
            if (statusFailed()) return;
            performTile(tile, raw_block, result.get());
            if (statusFailed()) {
                // The tile has to go back even now. The release runs on a fresh level, as the
                // detach in loadPixelData does, because the current one already holds the failure.
                ENGINE_ROUTINE;
                openLevel();
                store->releaseTileAfterFailure(tile);
                return;
            }
            store->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
    if (session) session->progressEnd();
}

void POINT_EFFECT::performTile(TILE* tile, std::uint8_t* raw, std::uint8_t* result) {
    ENGINE_ROUTINE;
    const std::int32_t j = std::max(viewScaleFactor(), 1);
    const Otype source = viewSourceType();
    const Otype work = viewPixelType();
    const std::int32_t s = pixBytesPerPixel[source];
    BBOX tile_box;
    tile->viewBBox(tile_box);
    BBOX inside;
    tile_box.intersect(box_, inside);
    std::uint8_t* src = tile->viewPixels();
    const auto row_bytes = static_cast<std::uint32_t>(tile->viewRowBytes());
    BBOX block;  // in store pixels; empty when the tile misses the box
    if (!inside.isEmpty()) {
        // Box distances are in picture units and the tile's memory in store pixels, hence the
        // division. With scale 2, a tile starting at 256 and a part starting at 300, the source
        // begins 22 pixels into the row.
        src += static_cast<std::ptrdiff_t>((inside.top - tile_box.top) / j) * row_bytes +
               static_cast<std::ptrdiff_t>((inside.left - tile_box.left) / j) * s;
        const float r = 1.0f / static_cast<float>(j);
        // The arguments run top, left, right, bottom. Fractions are dropped: at scale 2 a part
        // from 301 to 511 becomes store pixels 150 to 255.
        block = BBOX(static_cast<std::int32_t>(static_cast<float>(inside.top) * r),
                     static_cast<std::int32_t>(static_cast<float>(inside.left) * r),
                     static_cast<std::int32_t>(static_cast<float>(inside.right) * r),
                     static_cast<std::int32_t>(static_cast<float>(inside.bottom) * r));
    }
    const std::int32_t count = block.viewWidth() * block.viewHeight();
    // Sized by the source type, since raw holds store pixels; whatever _updatePixels leaves out
    // stays 0.
    std::memset(raw, 0, static_cast<std::size_t>(count) * static_cast<std::size_t>(s));
    // Called for a tile that misses the box as well, so an override must cope with an empty block.
    _updatePixels(src, raw, row_bytes, block);
    if (statusFailed()) return;
    // The block converter is tried first, and convertPixels steps in only when the table has none
    // for this pair.
    if (source != work && count > 0 && !convertRun(source, work, raw, result, count))
        convertPixels(source, work, raw, result, count);
    // The edges are inclusive, so the right one is the last unit of its store pixel: 150 to 255 at
    // scale 2 gives 300 to 511. A part that began at 301 is thus widened to whole store pixels.
    const BBOX written = block.isEmpty() ? BBOX()
                                         : BBOX(block.top * j, block.left * j, (block.right + 1) * j - 1,
                                                (block.bottom + 1) * j - 1);
    writeResult(reinterpret_cast<char*>(result), written, EFFECT_WRITE_COPY);
}

// ---------------------------------------------------------------------------
// COLOR_EFFECT

COLOR_EFFECT::COLOR_EFFECT(const ImplConstr& ic) : EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

COLOR_EFFECT::~COLOR_EFFECT() = default;

// Takes no work buffer, unlike POINT_EFFECT, since nothing in this class walks pixels.
void COLOR_EFFECT::initEffect(PIX_STORE* store, Otype type) { EFFECT::initEffect(store, type); }

// box_ is only kept for subclasses, which read it through viewBox in their own _perform.
void COLOR_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    box_ = box;
}

void COLOR_EFFECT::setToDefault() { reportInvalidInvocation(LOC_SET_TO_DEFAULT); }

void COLOR_EFFECT::colorEffectHook(void*, void*) {}
