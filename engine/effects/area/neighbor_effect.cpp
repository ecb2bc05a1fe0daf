// NEIGHBOR_EFFECT (the rules are in the header).
#include "engine/effects/area/neighbor_effect.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/super_tile.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_SETUP = "NEIGHBOR_EFFECT::__initNeighborEffectSetup( )";
constexpr const char* LOC_DUPLICATE = "NEIGHBOR_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

// The two alpha steps depend on the alpha and the colour byte only: each
// is a table of 256 x 256 bytes, built once from the single-precision rule
// (so that a lookup gives the very byte the rule gives).
struct ALPHA_STEP_TABLE {
    // The first index is the alpha and the second the colour byte, so a pixel loop picks one row
    // by its alpha and looks each colour up in it.
    std::uint8_t at[256][256];
};

// c x (255 / a) + 0.5, truncated and held to 255 (a = 0 and 255 unused).
const ALPHA_STEP_TABLE& unpremultiplyTable() {
    // Built on the first call and shared by every later one; the language guards the
    // initialisation of a local static. Rows 0 and 255 stay all zero, so a caller must skip those
    // two alphas or it would wipe the colours.
    static const ALPHA_STEP_TABLE table = [] {
        ALPHA_STEP_TABLE t{};
        // Starting at 1 keeps the division below from dividing by zero.
        for (int a = 1; a < 255; ++a) {
            const float f = 255.0f / static_cast<float>(a);
            for (int c = 0; c < 256; ++c) {
                // For a = 128 the factor is 1.9921875: c = 64 gives 127.5 + 0.5 = 128, while c =
                // 200 gives 398 and is held to 255. A colour larger than its alpha therefore
                // saturates instead of wrapping in the byte.
                const auto v = static_cast<std::int32_t>(static_cast<float>(c) * f + 0.5f);
                t.at[a][c] = static_cast<std::uint8_t>(std::min(v, 255));
            }
        }
        return t;
    }();
    return table;
}

// min(a, c x (a x 1/255) + 0.5, truncated) (a = 255 unused).
const ALPHA_STEP_TABLE& premultiplyTable() {
    static const ALPHA_STEP_TABLE table = [] {
        ALPHA_STEP_TABLE t{};
        const float inverse = 1.0f / 255.0f;
        // Row 0 is filled here, unlike in the table above: every entry is 0, so a pixel of alpha 0
        // loses its colours. Row 255 stays zero and must not be looked up.
        for (int a = 0; a < 255; ++a) {
            const float g = static_cast<float>(a) * inverse;
            for (int c = 0; c < 256; ++c) {
                const auto v = static_cast<std::int32_t>(static_cast<float>(c) * g + 0.5f);
                // For a = 128, c = 128 gives 64.25 + 0.5, so 64, and c = 255 gives 128. Holding
                // the value to a keeps the premultiplied rule that no colour exceeds its alpha.
                t.at[a][c] = static_cast<std::uint8_t>(std::min(a, v));
            }
        }
        return t;
    }();
    return table;
}

// Colours divided by their alpha where it is neither 0 nor 255.
void unpremultiplyWindow(std::uint8_t* pixels, std::size_t count, std::int32_t bpp) {
    const ALPHA_STEP_TABLE& table = unpremultiplyTable();
    for (std::size_t i = 0; i < count; ++i, pixels += bpp) {
        // Channel 0 is the alpha; the colours are channels 1 to bpp - 1.
        const std::int32_t a = pixels[0];
        // Alpha 0 has no quotient and alpha 255 changes nothing. Both rows of the table are zero,
        // so this skip is needed for correct colours and not only for speed.
        if (a == 0 || a == 255) continue;
        const std::uint8_t* row = table.at[a];
        for (std::int32_t c = 1; c < bpp; ++c) pixels[c] = row[pixels[c]];
    }
}

// Colours multiplied by their alpha where it is not 255 (held to it).
void premultiplyOutput(std::uint8_t* pixels, std::size_t count, std::int32_t bpp) {
    const ALPHA_STEP_TABLE& table = premultiplyTable();
    for (std::size_t i = 0; i < count; ++i, pixels += bpp) {
        const std::int32_t a = pixels[0];
        // Only 255 is skipped. Alpha 0 goes through the table on purpose of its zero row, which
        // clears whatever colour the filter left there.
        if (a == 255) continue;
        const std::uint8_t* row = table.at[a];
        for (std::int32_t c = 1; c < bpp; ++c) pixels[c] = row[pixels[c]];
    }
}

}  // namespace

NEIGHBOR_EFFECT::NEIGHBOR_EFFECT(const ImplConstr& ic) : AREA_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    setPremultiplied(TRUE);
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

NEIGHBOR_EFFECT::~NEIGHBOR_EFFECT() = default;

void NEIGHBOR_EFFECT::viewSize(long* out) const {
    if (out) *out = viewSize();
}

// Allocates the working buffers all or none: on a failure the ones already obtained are dropped
// too, so a non-null accumulator_ means that all three exist. loadPixelData relies on this when it
// tests accumulator_ alone. The matrix and pixel sizes must be set beforehand.
void NEIGHBOR_EFFECT::__initNeighborEffectSetup() {
    ENGINE_ROUTINE;
    accumulator_.reset();
    vector_window_.reset();
    vector_column_.reset();
    // Holding each size to at least 1 avoids zero-length buffers for a neighbourhood of side 0.
    const auto n = static_cast<std::size_t>(std::max(viewBytesPerPixel(), 1));
    const auto w = static_cast<std::size_t>(std::max(viewMatrixWidth(), 1));
    const auto h = static_cast<std::size_t>(std::max(viewMatrixHeight(), 1));
    accumulator_.reset(new (std::nothrow) long[std::max<std::size_t>(n, 8)]);
    // Eight integers are reserved for each pixel of the neighbourhood, whatever the pixel type,
    // matching the eight-entry result array in filterVector.
    vector_window_.reset(new (std::nothrow) std::int32_t[w * h * 8]);
    // One line of the neighbourhood is a column when walking along a row and a row otherwise, so
    // the longer side covers both cases.
    vector_column_.reset(new (std::nothrow) std::int32_t[std::max(w, h) * 8]);
    if (!accumulator_ || !vector_window_ || !vector_column_) {
        accumulator_.reset();
        vector_window_.reset();
        vector_column_.reset();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SETUP);
    }
}

// The order matters: the neighbourhood is set before the base class initialises, and the buffers
// and byte offsets follow because they are computed from the matrix, the pixel size and the window
// box.
void NEIGHBOR_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    std::int32_t side = viewSize();
    if (size_follows_scale_) {
        const float factor = store ? static_cast<float>(std::max<std::uint32_t>(store->scaleFactor(), 1)) : 1.0f;
        // Rounds to the nearest integer: size 11 at factor 4 is 2.75 + 0.5, so 3. Size 5 gives 1
        // and is raised to 2 below, so a reduced picture still has a neighbourhood of more than
        // one pixel.
        side = static_cast<std::int32_t>(static_cast<float>(side) / factor + 0.5f);
        if (side < 2) side = 2;
    }
    side = std::clamp(side, 0, MAX_SIDE);
    // An odd side is symmetric about the hotspot: 5 has two pixels on either side. An even one
    // reaches further before it: 4 has two before and one after.
    setNeighborhood(LONG_POINT(side / 2, side / 2), side, side);
    AREA_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    __initNeighborEffectSetup();
    if (statusFailed()) return;
    const BBOX& wb = viewWindowBox();
    const std::int32_t columns = wb.isEmpty() ? 0 : wb.viewWidth();
    const std::int32_t bpp = viewBytesPerPixel();
    // The bytes of the window rows that one neighbourhood spans; _startColumnAtLastRow steps back
    // one stride from here to find the last of them.
    window_rows_size_ = bpp * viewMatrixHeight() * columns;
    // The distance from a neighbourhood's first byte to its hotspot pixel. With 4 bytes a pixel,
    // 10 window columns and hotspot (2, 2) it is 4 x (20 + 2) = 88.
    centre_offset_ = bpp * (viewHotspot().y * columns + viewHotspot().x);
}

void NEIGHBOR_EFFECT::viewMargin(std::int16_t* margin) {
    AREA_EFFECT::viewMargin(margin);
    // Works from the stored size without the scale factor, and can only raise the base class's
    // margin: a size of 9 asks for at least 9 / 2 + 1 = 5.
    const std::int32_t side = std::clamp(viewSize(), 2, MAX_SIDE);
    *margin = static_cast<std::int16_t>(std::max<std::int32_t>(*margin, side / 2 + 1));
}

// After this accumulator_ is null, which makes loadPixelData allocate the buffers again if it is
// called without a new initEffect.
void NEIGHBOR_EFFECT::releaseBuffers() {
    accumulator_.reset();
    vector_window_.reset();
    vector_column_.reset();
    AREA_EFFECT::releaseBuffers();
}

void NEIGHBOR_EFFECT::duplicate(EFFECT** copy) {
    ENGINE_ROUTINE;
    EFFECT* made = nullptr;
    // Going through the class factory with the object's own class id lets a derived effect be
    // copied as its own class; the plain constructor serves only when no load constructor is
    // registered.
    if (PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(viewClassId())) {
        made = dynamic_cast<NEIGHBOR_EFFECT*>(
            make(ImplConstr::detached(viewClassId(), BODY_SIZE, LINK_SIZE), -1, 0));
    } else {
        made = new (std::nothrow) NEIGHBOR_EFFECT;
    }
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_DUPLICATE);
        return;
    }
    if (!statusFailed()) copyParametersTo(made);
    // A copy that could not be completed is deleted here and *copy is left untouched. On success
    // the caller receives the new object through copy.
    if (statusFailed()) {
        delete made;
        return;
    }
    if (copy) *copy = made;
}

// Only the size is compared. A null pointer or an effect of another class fails the cast and gives
// FALSE.
Boolean NEIGHBOR_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const NEIGHBOR_EFFECT*>(other);
    return o && o->viewSize() == viewSize() ? TRUE : FALSE;
}

void NEIGHBOR_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = dynamic_cast<NEIGHBOR_EFFECT*>(other);
    // Another class of effect, null and the object itself are ignored without an error.
    if (!o || o == this) return;
    o->setSize(viewSize());
    AREA_EFFECT::copyParametersTo(other);
}

Boolean NEIGHBOR_EFFECT::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!from || !to) return FALSE;
    std::int32_t v_from = 0, v_to = 0;
    // The two versions must be in ascending order; equal or reversed ones return FALSE with the
    // size unchanged.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &v_from, &v_to) || v_from >= v_to) return FALSE;
    PERS_OBJECT* first = nullptr;
    PERS_OBJECT* second = nullptr;
    from->viewObject(viewId(), &first);
    if (!statusFailed()) to->viewObject(viewId(), &second);
    if (statusFailed()) return FALSE;
    const auto* a = dynamic_cast<NEIGHBOR_EFFECT*>(first);
    const auto* b = dynamic_cast<NEIGHBOR_EFFECT*>(second);
    if (!a || !b) return FALSE;
    long s1 = 0, s2 = 0;
    a->viewSize(&s1);
    b->viewSize(&s2);
    // The result is truncated, not rounded: sizes 10 and 15 at t = 0.5 give 12.5, stored as 12.
    setSize(static_cast<long>(static_cast<double>(s1) + static_cast<double>(s2 - s1) * t));
    return TRUE;
}

// The default hooks do nothing, so in the column walk of _perform a pixel keeps the centre value
// copied before the call. A derived class overrides the hooks for the walk it uses.
void NEIGHBOR_EFFECT::_addRow(const std::uint8_t*, std::uint8_t*) {}
void NEIGHBOR_EFFECT::_startColumn(const std::uint8_t*, std::uint8_t*) {}
void NEIGHBOR_EFFECT::_processTile(const std::uint8_t*, std::uint8_t*, const BBOX&) {}
// FALSE tells _perform that the tile was not handled and that it must choose one of the other two
// walks.
bool NEIGHBOR_EFFECT::_filterTile(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) { return false; }

// Starts a column by passing every row of the first neighbourhood to _addRow, top to bottom, so a
// running state is complete before _perform adds one new row for each further output row. An error
// stops it between rows.
void NEIGHBOR_EFFECT::_startColumnByRows(const std::uint8_t* window, std::uint8_t* out) {
    ENGINE_ROUTINE;
    const std::ptrdiff_t stride = viewWindowStride();
    for (std::int32_t r = 0; r < viewMatrixHeight() && !statusFailed(); ++r) _addRow(window + r * stride, out);
}

// Passes only the bottom row of the first neighbourhood, for a filter that needs no earlier rows
// to start a column.
void NEIGHBOR_EFFECT::_startColumnAtLastRow(const std::uint8_t* window, std::uint8_t* out) {
    _addRow(window + window_rows_size_ - viewWindowStride(), out);
}

// ---------------------------------------------------------------------------
// The whole-area pass

void NEIGHBOR_EFFECT::replicateEdges(std::uint8_t* window, const BBOX& store_box, const BBOX& needed) const {
    const BBOX& wb = viewWindowBox();
    const std::int32_t bpp = viewBytesPerPixel();
    const std::ptrdiff_t stride = viewWindowStride();
    // Window rows and columns the output box's neighbourhoods reach.
    const std::int32_t rows = needed.bottom - wb.top + 1, columns = needed.right - wb.left + 1;
    // r0 to r1 and c0 to c1 are the window rows and columns that hold real store pixels. With the
    // window top at -2 and the store top at 0, r0 is 2, and rows 0 and 1 become copies of row 2.
    const std::int32_t r0 = std::max(store_box.top - wb.top, 0);
    const std::int32_t r1 = std::min(store_box.bottom - wb.top, rows - 1);
    const std::int32_t c0 = std::max(store_box.left - wb.left, 0);
    const std::int32_t c1 = std::min(store_box.right - wb.left, columns - 1);
    // No store pixel lies in the needed area, so there is nothing to repeat and the window stays
    // as it is.
    if (r1 < r0 || c1 < c0) return;
    // Rows are copied whole before the columns are extended. The column loop then covers the
    // copied rows as well, which fills the corners with the store's corner pixels.
    for (std::int32_t r = 0; r < r0; ++r) std::memcpy(window + r * stride, window + r0 * stride, static_cast<std::size_t>(stride));
    for (std::int32_t r = r1 + 1; r < rows; ++r)
        std::memcpy(window + r * stride, window + r1 * stride, static_cast<std::size_t>(stride));
    if (c0 == 0 && c1 == columns - 1) return;
    for (std::int32_t r = 0; r < rows; ++r) {
        std::uint8_t* row = window + r * stride;
        for (std::int32_t c = 0; c < c0; ++c) std::memcpy(row + c * bpp, row + c0 * bpp, static_cast<std::size_t>(bpp));
        for (std::int32_t c = c1 + 1; c < columns; ++c)
            std::memcpy(row + c * bpp, row + c1 * bpp, static_cast<std::size_t>(bpp));
    }
}

// Each tile is read with its surroundings, extended past the store's edges, filtered into the
// output buffer and written back. One window buffer serves all tiles, so nothing in it may be
// relied on from one tile to the next.
void NEIGHBOR_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    const Otype type = viewPixelType();
    const std::int32_t bpp = viewBytesPerPixel();
    std::uint8_t* output = viewOutputBuffer();
    SESSION* const session = viewOutputKind() == EFFECT_OUTPUT_SINK ? nullptr : theSession;
    if (!store || bpp <= 0 || !output) return;
    if (session) session->progressBegin();
    const BBOX store_box = viewStoreBox();
    const BBOX& region = viewRegion();
    char* buffer = nullptr;
    if (!region.isEmpty()) {
        // With an empty region no buffer is made; every tile then has an empty output box and is
        // skipped before the null window is touched.
        store->createPixelBuffer(type, toPicturePixels(viewWindowBox()), &buffer);
        if (statusFailed() || !buffer) {
            if (!statusFailed() && session) session->progressEnd();
            return;
        }
    }
    auto* window = reinterpret_cast<std::uint8_t*>(buffer);
    const std::size_t window_bytes = static_cast<std::size_t>(viewWindowStride()) * viewWindowBox().viewHeight();
    const std::int32_t tile_rows = viewTileRows(), tile_columns = viewTileColumns();
    const std::int32_t total = tile_rows * tile_columns;
    const std::int32_t hx = viewHotspot().x, hy = viewHotspot().y;
    // The reach of the neighbourhood right of and below the hotspot: side 4 with hotspot 2 gives
    // 1.
    const std::int32_t ex = viewMatrixWidth() - hx - 1, ey = viewMatrixHeight() - hy - 1;
    const std::int32_t mh = viewMatrixHeight();
    const std::ptrdiff_t stride = viewWindowStride();
    std::int32_t done = 0;
    for (std::int32_t row = 0; row < tile_rows && !statusFailed(); ++row) {
        for (std::int32_t column = 0; column < tile_columns && !statusFailed(); ++column) {
            moveToTile(row, column);
            // Counted before the skips below, so tiles without output still advance the progress
            // towards the total.
            if (session) session->progressReportCount(++done, total);
            if (statusFailed()) break;
            const BBOX& wb = viewWindowBox();
            if (!wb.meets(store_box)) continue;
            BBOX output_box;
            viewTileBox().intersect(region, output_box);
            if (output_box.isEmpty()) continue;
            const BBOX needed(output_box.top - hy, output_box.left - hx, output_box.right + ex, output_box.bottom + ey);
            BBOX inside;
            needed.intersect(store_box, inside);
            // Clears the pixels of the previous tile; places that are neither read nor replicated
            // are then zero.
            std::memset(window, 0, window_bytes);
            readWindow(store, inside, window);
            if (statusFailed()) break;
            if (!(inside == needed)) replicateEdges(window, store_box, needed);
            // Must follow replicateEdges, so that the repeated pixels are converted together with
            // the ones they were copied from. A raw window keeps its stored bytes, and a one-byte
            // pixel has no colours beside channel 0.
            if (isPremultiplied() && !raw_window_ && bpp > 1) unpremultiplyWindow(window, window_bytes / static_cast<std::size_t>(bpp), bpp);
            const std::int32_t rows = output_box.viewHeight(), columns = output_box.viewWidth();
            const std::ptrdiff_t out_stride = static_cast<std::ptrdiff_t>(columns) * bpp;
            // A TRUE result means the output is already filled. Otherwise whole_tile_ selects one
            // call for the tile, and failing that the tile is walked column by column.
            if (_filterTile(window, output, rows, columns)) {
                // The filter's own walk over the whole tile.
            } else if (whole_tile_) {
                _processTile(window, output, output_box);
            } else {
                for (std::int32_t c = 0; c < columns && !statusFailed(); ++c) {
                    std::uint8_t* out = output + c * bpp;
                    // The output starts as the source pixel at the hotspot, so channels that a
                    // hook does not write keep their source value.
                    std::memcpy(out, window + centre_offset_ + c * bpp, static_cast<std::size_t>(bpp));
                    _startColumn(window + c * bpp, out);
                    for (std::int32_t r = 1; r < rows && !statusFailed(); ++r) {
                        out = output + r * out_stride + c * bpp;
                        std::memcpy(out, window + centre_offset_ + r * stride + c * bpp, static_cast<std::size_t>(bpp));
                        // Only the row entering at the bottom is passed: with a matrix height of
                        // 5, output row 1 adds window row 5. The hook must keep its own running
                        // state from _startColumn on, and the rows must come in this order.
                        _addRow(window + (r + mh - 1) * stride + c * bpp, out);
                    }
                }
            }
            // A tile whose filter failed is not written.
            if (statusFailed()) break;
            if (!raw_window_ && bpp > 1) premultiplyOutput(output, static_cast<std::size_t>(rows) * columns, bpp);
            writeResult(reinterpret_cast<char*>(output), toPicturePixels(output_box), EFFECT_WRITE_COPY);
        }
    }
    {
        // Reached after a failed tile too, so the progress is ended and the window buffer freed on
        // both paths.
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        if (failed) openLevel();
        if (session) session->progressEnd();
        if (buffer) store->freeBuffer(buffer);
    }
}

// ---------------------------------------------------------------------------
// The pixel-vector pass

void NEIGHBOR_EFFECT::loadPixelData(PIX_VEC_LIST* list) {
    ENGINE_ROUTINE;
    if (!list) return;
    // The super tile is prepared on the first request and reused by later ones.
    if (!isSuperTileReady()) {
        prepareSuperTile();
        if (statusFailed()) return;
        if (TILE* tile = viewTile()) AREA_EFFECT::setTile(tile);
        if (statusFailed()) return;
    }
    // The buffers may have been dropped by releaseBuffers since the last pass.
    if (!accumulator_) {
        __initNeighborEffectSetup();
        if (statusFailed()) return;
    }
    const BBOX store_box = viewStoreBox();
    // The cursor is saved and restored around the walk so the caller's position in the list
    // survives, also when a vector fails and ends the loop.
    list->pushCursor();
    PIX_VEC* v = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&v, &found); found && v && !statusFailed(); list->viewNext(&v, &found)) filterVector(v, store_box);
    list->popCursor();
}

std::int32_t NEIGHBOR_EFFECT::viewVectorChannels() const noexcept {
    const Otype type = viewPixelType();
    // A type outside the converter table gives 0 channels, on which filterVector returns without
    // writing.
    return type > 0 && type < PIX_CONVERTER_TYPES ? pixChannelCount[type] : 0;
}

// Filters one vector while keeping its neighbourhood as a ring of lines. Each step along the
// vector loads one new line over the oldest instead of reloading the whole neighbourhood.
void NEIGHBOR_EFFECT::filterVector(PIX_VEC* vector, const BBOX& store_box) {
    ENGINE_ROUTINE;
    const Otype kind = vector->viewKind();
    const std::int32_t n = vector->viewCount();
    if (n <= 0 && kind >= PIX_VEC_PIXEL && kind <= PIX_VEC_COLUMN_COPY) return;
    SUPER_TILE* super = viewSuperTile();
    if (!super) return;
    std::int32_t further = 0;
    std::int32_t* values = vector_window_.get();
    super->initForPixVec(vector, &further, values, isPremultiplied() && !raw_window_ ? TRUE : FALSE);
    if (statusFailed()) return;
    const Otype type = viewPixelType();
    const std::int32_t channels = viewVectorChannels();
    if (channels <= 0) return;
    const std::int32_t mw = viewMatrixWidth(), mh = viewMatrixHeight();
    const std::int32_t hx = viewHotspot().x, hy = viewHotspot().y;
    // A walk needs at least two pixels; any other vector produces a single result, with the
    // neighbourhood held as rows.
    const bool row_walk = (kind == PIX_VEC_ROW || kind == PIX_VEC_ROW_COPY) && n >= 2;
    const bool column_walk = (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) && n >= 2;
    // Walking along a row, the lines are the neighbourhood's columns, otherwise its rows. For side
    // 5 and four channels there are five lines of 20 integers.
    const std::int32_t lines = row_walk ? mw : mh;
    const std::int32_t line_length = row_walk ? mh : mw;
    const std::int32_t line_ints = line_length * channels;
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    const std::int32_t x0 = vector->viewX() / s, y0 = vector->viewY() / s;
    const IntToPixFn pack = alphaIntToPixCell(type, type);
    std::uint8_t* scratch = viewBlackPixel();
    const std::int32_t max_value = viewMaxValue();
    const bool same_type = vector->viewPixelType() == type;
    const std::int32_t bpp = pixBytesPerPixel[type];
    std::int32_t first = 0;
    // These fields describe the ring's layout to _windowResult; vector_hotspot_ and vector_first_
    // are renewed for each pixel because the ring turns.
    vector_by_columns_ = row_walk;
    vector_lines_ = std::max(lines, 1);
    vector_line_ints_ = line_ints;
    std::int32_t out[8] = {};
    const std::int32_t pixels = row_walk || column_walk ? n : 1;
    for (std::int32_t i = 0; i < pixels && !statusFailed(); ++i) {
        const std::int32_t x = x0 + (row_walk ? i : 0), y = y0 + (column_walk ? i : 0);
        vector_hotspot_ = row_walk ? values + static_cast<std::ptrdiff_t>((first + hx) % lines) * line_ints + hy * channels
                                   : values + static_cast<std::ptrdiff_t>((first + hy) % lines) * line_ints + hx * channels;
        vector_first_ = first;
        const bool at_border = x < store_box.left + hx || x > store_box.right - hx || y < store_box.top + hy ||
                               y > store_box.bottom - hy;
        // Set before every call so that _windowResult can clear it to leave the vector's pixel
        // unchanged, as the border case does.
        window_result_made_ = true;
        if (!viewBorderFilter() && at_border) {
            window_result_made_ = false;
        } else {
            _windowResult();
            if (statusFailed()) return;
        }
        if (window_result_made_) {
            // The accumulator may lie outside the channel range after filtering and is held to 0
            // .. max_value before packing.
            for (std::int32_t c = 0; c < channels; ++c)
                out[c] = static_cast<std::int32_t>(std::clamp<long>(accumulator_[c], 0, max_value));
            if (!pack || !scratch) return;
            pack(scratch, out);
            if (same_type) {
                std::memcpy(vector->pixelAt(i), scratch, static_cast<std::size_t>(bpp));
            } else {
                vector->storePixelFrom(i, type, scratch);
                if (statusFailed()) return;
            }
        }
        // No line is loaded after the last pixel, but a border pixel without a result still
        // advances the ring, or later pixels would see the wrong neighbourhood.
        if (i + 1 < pixels) {
            super->loadNextLine(vector_column_.get());
            if (statusFailed()) return;
            std::memcpy(values + static_cast<std::ptrdiff_t>(first) * line_ints, vector_column_.get(),
                        sizeof(std::int32_t) * static_cast<std::size_t>(line_ints));
            // The overwritten slot now holds the newest line, so the next one becomes the oldest:
            // after the first step of five lines, slot 0 is newest and first is 1.
            first = (first + 1) % lines;
        }
    }
}

// Gives the class factory the load constructor that duplicate looks up by class id.
void registerNeighborEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<NEIGHBOR_EFFECT>(); }
