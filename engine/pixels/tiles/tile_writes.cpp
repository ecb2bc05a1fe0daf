// Tile pixel writes: pixel-vector lists, constant pixels over a box, whole
// tiles, alpha bytes and other tiles written into a tile through the kernel
// tables, plainly or through a condition routine; the walkers and the clip
// spans the other writers share.
#include <algorithm>
#include <cstring>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using u8 = std::uint8_t;

// These strings are the location argument of reportError. A public writer hands its own string to
// the shared steps, such as checkEditable and byteWalk, so a report names the routine that was
// called and not the helper that noticed the problem.
constexpr const char* LOC_REPLACE_LIST = "TILE::replacePixels( PIX_VEC_LIST*, long, long, Boolean, Boolean )";
constexpr const char* LOC_REPLACE_LIST_COLOUR =
    "TILE::replacePixels( PIX_VEC_LIST*, long, long, char*, Boolean, Boolean )";
constexpr const char* LOC_REPLACE_LIST_VALUE =
    "TILE::replacePixels( PIX_VEC_LIST*, long, long, long, Boolean, Boolean )";
constexpr const char* LOC_REPLACE_LIST_COLOUR_VALUE =
    "TILE::replacePixels( PIX_VEC_LIST*, long, long, char*, long, Boolean, Boolean )";
constexpr const char* LOC_LIGHTEN = "TILE::lightenPixels( PIX_VEC_LIST*, long, long, long )";
constexpr const char* LOC_BRIGHTEN = "TILE::brightenPixels( PIX_VEC_LIST*, long, long, long )";
constexpr const char* LOC_COMPOSITE_LIST =
    "TILE::compositePixels( PIX_VEC_LIST*, long, long, Boolean, Boolean, Boolean, u_char, u_char, u_char, u_int, "
    "char*, Boolean, Boolean )";
constexpr const char* LOC_COMPOSITE_RANGE =
    "TILE::compositePixels( PIX_VEC_LIST*, long, long, long, long, Boolean, Boolean, Boolean, u_char, u_char, "
    "u_char, u_int, char* )";
constexpr const char* LOC_COMPOSITE_COLOUR =
    "TILE::compositePixels( PIX_VEC_LIST*, long, long, char*, Boolean, Boolean, Boolean, u_char, u_char, u_char, "
    "u_int, char*, Boolean )";
constexpr const char* LOC_COMPOSITE_VALUE =
    "TILE::compositePixels( PIX_VEC_LIST*, long, long, long, Boolean, Boolean, Boolean, u_char, u_char, u_char, "
    "u_int, char* )";
constexpr const char* LOC_COMPOSITE_COLOUR_VALUE =
    "TILE::compositePixels( PIX_VEC_LIST*, long, long, char*, long, Boolean, Boolean, Boolean, u_char, u_char, "
    "u_char, u_int, char* )";
constexpr const char* LOC_COMPOSITE_BUFFER =
    "TILE::compositePixels( PIX_VEC_LIST*, long, long, long, char*, const BBOX&, Otype, Boolean, Boolean )";
constexpr const char* LOC_REPLACE_BOX = "TILE::replacePixels( const BBOX&, char*, Boolean, Boolean )";
constexpr const char* LOC_REPLACE_BOX_VALUE = "TILE::replacePixels( const BBOX&, char*, long, Boolean, Boolean )";
constexpr const char* LOC_REPLACE_PIXEL = "TILE::replacePixels( const PIXEL& src_pixel )";
constexpr const char* LOC_REFRESH = "TILE::refreshPixels()";
constexpr const char* LOC_REFRESH_BOX = "TILE::refreshPixels( Otype, const BBOX& )";
constexpr const char* LOC_REFRESH_ALPHAS = "TILE::refreshAlphas( const BBOX& )";
constexpr const char* LOC_SET_ALPHAS = "TILE::setAlphas( BBOX, const LONG_POINT&, long )";
constexpr const char* LOC_COPY_FROM = "TILE::copyFrom( TILE*, const LONG_POINT&, const BBOX* )";
constexpr const char* LOC_MULTIPLY_FIRST = "TILE::multiplyFirstBytesFrom( TILE*, const LONG_POINT&, const BBOX* )";
constexpr const char* LOC_COPY_CHAN = "TILE::copyOneChanFrom( TILE*, int, int, const LONG_POINT&, const BBOX* )";
constexpr const char* LOC_REPLACE_COLOUR = "TILE::replaceColor( TILE *, const BBOX& )";
constexpr const char* LOC_REFERENCE = "TILE::_writePixVecListIf( PIX_VEC_LIST*, long, long, long, char* )";

// The constant source of the box writers: full coverage in every byte.
constexpr u8 FULL_COVERAGE[8] = {255, 255, 255, 255, 255, 255, 255, 255};

// Division that rounds towards minus infinity, for a positive d, where plain C++ division would
// round towards zero. With d = 4, n = -3 gives -((3 + 3) / 4) = -1 and n = -5 gives -2, so
// coordinates left of or above the origin fall into pixels of the same size as those on the other
// side.
std::int64_t floorDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// The member of an operation triple: the base, its IN form (use_alpha) or its
// OUT form (both); OP_COPY's members are 1, 3 and 4.
std::int32_t tripleOf(std::int32_t base, Boolean use_alpha, Boolean invert) {
    // Without use_alpha the invert flag has no effect.
    if (!use_alpha) return base;
    // OP_COPY needs its own case because its IN form is not the next value after it; the other
    // bases passed here must have their IN and OUT forms at base + 1 and base + 2.
    const std::int32_t in = base == OP_COPY ? OP_COPY_IN : base + 1;
    return invert ? in + 1 : in;
}

// Subtracts the offset from all four edges: a box with left 100 and dx 60 comes out with left 40.
// Passing the negated offset undoes the move, which is how the tile-to-tile writers get back to
// source coordinates.
BBOX moved(const BBOX& box, std::int64_t dx, std::int64_t dy) {
    return BBOX(static_cast<std::int32_t>(box.top - dy), static_cast<std::int32_t>(box.left - dx),
                static_cast<std::int32_t>(box.right - dx), static_cast<std::int32_t>(box.bottom - dy));
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps

bool TILE::checkEditable(const char* location) const {
    // The writers make this test before they install kernels or touch a pixel, so a refused write
    // changes neither; the caller only has to return on false.
    if (editable_) return true;
    reportError(TILE_NOT_EDITABLE, MSG_TILE_NOT_EDITABLE, location);
    return false;
}

// Turns a clip box into a block of stored pixels: first row and column, counts, and the address of
// the first pixel. Callers pass a clip already cut to the tile's box, so the differences below are
// not negative. False means there is nothing to write; no error is reported and the span is left
// unfilled.
bool TILE::spanOf(const BBOX& clip, COUNT_RULE rule, SPAN* span) const noexcept {
    if (clip.isEmpty() || !pixels_) return false;
    const std::int64_t s = scale_;
    const std::int64_t row = (std::int64_t{clip.top} - bbox_.top) / s;
    const std::int64_t column = (std::int64_t{clip.left} - bbox_.left) / s;
    std::int64_t rows, columns;
    // Box edges are inclusive. SPANNED counts every scale cell the clip touches, while the other
    // rule rounds the clip's length up to whole cells wherever it starts. At scale 4, a clip from
    // 3 to 4 touches cells 0 and 1, so SPANNED gives 1 - 0 + 1 = 2, but the length rule gives (4 -
    // 3 + 4) / 4 = 1.
    if (rule == SPANNED) {
        rows = floorDiv(clip.bottom, s) - floorDiv(clip.top, s) + 1;
        columns = floorDiv(clip.right, s) - floorDiv(clip.left, s) + 1;
    } else {
        rows = (std::int64_t{clip.bottom} - clip.top + s) / s;
        columns = (std::int64_t{clip.right} - clip.left + s) / s;
    }
    // Either count can reach past the last stored row or column, so both are cut to what remains
    // of the tile from the starting pixel.
    rows = std::min(rows, height_ - row);
    columns = std::min(columns, width_ - column);
    if (row < 0 || column < 0 || rows <= 0 || columns <= 0) return false;
    span->row = static_cast<std::int32_t>(row);
    span->column = static_cast<std::int32_t>(column);
    span->rows = static_cast<std::int32_t>(rows);
    span->columns = static_cast<std::int32_t>(columns);
    span->first = pixels_ + row * row_bytes_ + column * pixel_bytes_;
    return true;
}

// Finds the part of the tile that a caller's buffer covers, and where in the buffer that part
// begins. The place is given in pixels, not bytes: the caller has to multiply first and row_pixels
// by its own pixel size.
bool TILE::bufferSpanOf(const BBOX& buffer_box, COUNT_RULE rule, SPAN* span, BUFFER_PLACE* place) const noexcept {
    BBOX clip;
    buffer_box.intersect(bbox_, clip);
    if (!spanOf(clip, rule, span)) return false;
    const std::int64_t s = scale_;
    const std::int64_t row_pixels = (std::int64_t{buffer_box.right} - buffer_box.left + s) / s;
    const std::int64_t buffer_rows = (std::int64_t{buffer_box.bottom} - buffer_box.top + s) / s;
    // The buffer's pixels are the store's pixels from the one holding its
    // first corner: a box off the scale's grid still meets each tile's
    // pixels where the tile before it left off.
    const std::int64_t column = floorDiv(clip.left, s) - floorDiv(buffer_box.left, s);
    const std::int64_t row = floorDiv(clip.top, s) - floorDiv(buffer_box.top, s);
    // The span was counted on the tile's cells and may exceed the buffer's row. At scale 4, a
    // buffer box from 2 to 17 holds (15 + 4) / 4 = 4 pixels a row; for a tile starting at 8 the
    // span has 3 columns but begins at buffer column 2, so only 2 are kept.
    span->columns = static_cast<std::int32_t>(std::min<std::int64_t>(span->columns, row_pixels - column));
    span->rows = static_cast<std::int32_t>(std::min<std::int64_t>(span->rows, buffer_rows - row));
    if (span->rows <= 0 || span->columns <= 0 || row_pixels > INT32_MAX) return false;
    place->first = static_cast<std::ptrdiff_t>(row * row_pixels + column);
    place->row_pixels = static_cast<std::int32_t>(row_pixels);
    return true;
}

// Prefers the single-pixel kernel and otherwise runs the block kernel on one row of one pixel,
// where the steps do not matter and are 0. With neither installed the destination stays as it was.
void TILE::runOnePixel(const u8* source, u8* destination, std::int32_t value, const u8* colour) const {
    if (kernels_.pixel) {
        kernels_.pixel(source, destination, value, colour);
    } else if (kernels_.block) {
        kernels_.block(source, destination, value, colour, 1, 1, 0, 0, 0, 0, 0);
    }
}

// Installs the kernels and the condition routine for this pair of types, replacing those of the
// previous write, and returns whether the conditional walker is to be used. If the types have no
// condition routine the answer is false even when plain is not set, which keeps the conditional
// walker from calling a null pointer.
bool TILE::installConditional(Otype source_type, std::int32_t op, Boolean plain) {
    kernels_ = kernelPairOf(source_type, pixel_type_, op);
    condition_routine_ = conditionRoutineOf(source_type, pixel_type_);
    return !plain && condition_routine_ != nullptr;
}

// Fetches the tile at the same row and column through the store's viewPreviousTile. Null has two
// meanings: without a store there is simply no reference, while after a failure the status is set,
// so the caller must test statusFailed() and not the pointer. A tile returned from here has to go
// back through giveBack.
TILE* TILE::viewReferenceTile() {
    ENGINE_ROUTINE;
    if (!pix_store_) return nullptr;
    TILE* reference = nullptr;
    pix_store_->viewPreviousTile(tile_row_, tile_col_, &reference);
    if (statusFailed()) return nullptr;
    // The conditional walker finds a reference pixel by its byte offset from the start of this
    // tile, which only works when both tiles have the same row stride and height.
    if (!reference->pixels_ || reference->row_bytes_ != row_bytes_ || reference->height_ != height_) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, LOC_REFERENCE);
        giveBack(pix_store_, reference);
        return nullptr;
    }
    return reference;
}

// Does nothing for a null store or tile, so a caller without a reference can call it
// unconditionally.
void TILE::giveBack(PIX_STORE* store, TILE* tile) {
    ENGINE_ROUTINE;
    if (!store || !tile) return;
    // The status may already be failed here, as when viewReferenceTile has just reported a
    // mismatch, so a new level is opened before the release call is made.
    if (statusFailed()) openLevel();
    store->releaseTile(tile);
}

// ---------------------------------------------------------------------------
// Walkers

void TILE::writePixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value, const u8* colour,
                           std::int32_t skip, std::int64_t limit) {
    ENGINE_ROUTINE;
    Proc_Data r;
    // Each step yields one run of vector pixels that lands in this tile, with the byte steps for
    // both sides.
    for (TILE_VECTORS vectors(this, list, x, y, 1, skip, limit); vectors.next(&r);) {
        if (r.count <= 0) continue;
        // A run is passed as a block of one row, so the row steps are 0. A given colour is one
        // pixel used for the whole run, hence colour step 0; without one the vector's own pixels
        // serve as colour and advance along with the source.
        runKernelPair(kernels_, r.vecPixel, r.tilePixel, value, colour ? colour : r.vecPixel, 1, r.count, 0,
                      r.tileStep, 0, r.vecStep, colour ? 0 : r.vecStep);
    }
}

void TILE::writePixVecListIf(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value,
                             const u8* colour, const CONDITION_VALUES& condition, const u8* second,
                             std::int32_t skip, std::int64_t limit) {
    ENGINE_ROUTINE;
    TILE* reference = viewReferenceTile();
    // On failure the reference is null and nothing is held, so returning without giveBack leaks
    // nothing and no pixel is written.
    if (statusFailed()) return;
    // The routine is told whether the caller gave a colour, separately from the colour pointer
    // itself, because second can stand in as the fixed colour when none was given.
    const Boolean given = colour ? TRUE : FALSE;
    const u8* fixed = colour ? colour : second;
    Proc_Data r;
    for (TILE_VECTORS vectors(this, list, x, y, 1, skip, limit); vectors.next(&r);) {
        for (std::int32_t i = 0; i < r.count; ++i) {
            u8* d = r.tilePixel + i * r.tileStep;
            const u8* s = r.vecPixel + i * r.vecStep;
            const u8* c = fixed ? fixed : s;
            // The base is the reference tile's pixel at the same offset, or the destination pixel
            // itself when there is no reference.
            const u8* base = reference ? reference->pixels_ + (d - pixels_) : d;
            // Source and colour are passed by address, so the routine can point them at other
            // pixels; the kernel then runs with whatever they point to. Since that can differ from
            // pixel to pixel, the run cannot go to the block kernel as a whole.
            condition_routine_(&s, base, d, &c, given, condition.c1, condition.c2, condition.c3, condition.cword);
            runOnePixel(s, d, value, c);
        }
    }
    giveBack(pix_store_, reference);
}

void TILE::writePixVecListWithBuffer(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value,
                                     const u8* buffer, const BBOX& buffer_box, std::int32_t buffer_bytes) {
    ENGINE_ROUTINE;
    if (buffer_box.isEmpty()) return;
    const std::int64_t s = scale_;
    // Pixels in a buffer row, with the box length rounded up to whole cells; this is also the
    // stride used to index the buffer below.
    const std::int64_t row_pixels = (std::int64_t{buffer_box.right} - buffer_box.left + s) / s;
    const std::int64_t buffer_rows = (std::int64_t{buffer_box.bottom} - buffer_box.top + s) / s;
    Proc_Data r;
    PIX_VEC* vector = nullptr;
    for (TILE_VECTORS vectors(this, list, x, y); vectors.next(&r, &vector);) {
        if (r.count <= 0 || r.vecStep <= 0) continue;
        // The buffer pixel of the vector's first pixel inside the tile.
        const std::int64_t skipped = (r.vecPixel - vector->viewDataPtr()) / r.vecStep;
        const std::int64_t row = floorDiv(std::int64_t{vector->viewY()} - y - buffer_box.top, s);
        const std::int64_t column = floorDiv(std::int64_t{vector->viewX()} - x - buffer_box.left, s) + skipped;
        if (row < 0 || row >= buffer_rows) continue;
        // Trims the run to the buffer's columns. With column -3, 10 pixels in the run and 5 in a
        // buffer row, start is 3 and end is min(10, 5 + 3) = 8, so five pixels are written and the
        // first takes buffer column 0.
        const std::int64_t start = std::max<std::int64_t>(0, -column);
        const std::int64_t end = std::min<std::int64_t>(r.count, row_pixels - column);
        if (end <= start) continue;
        const u8* colour = buffer + (row * row_pixels + column + start) * buffer_bytes;
        runKernelPair(kernels_, r.vecPixel + start * r.vecStep, r.tilePixel + start * r.tileStep, value, colour, 1,
                      static_cast<std::int32_t>(end - start), 0, r.tileStep, 0, r.vecStep, buffer_bytes);
    }
}

// Writes one source pixel and one colour over the part of the box inside the tile: the source and
// colour steps are 0, so the same bytes are read for every destination. It uses the kernels
// installed last, so the caller must set kernels_ first.
void TILE::writeBBox(const BBOX& box, const u8* source, std::int32_t value, const u8* colour) {
    BBOX clip;
    box.intersect(bbox_, clip);
    SPAN span;
    if (!spanOf(clip, SPANNED, &span)) return;
    runKernelPair(kernels_, source, span.first, value, colour, span.rows, span.columns, row_bytes_, pixel_bytes_, 0,
                  0, 0);
}

// The conditional counterpart for a rectangular span. It takes no reference tile: the destination
// pixel is passed as its own base. The caller must have installed the kernels and a non-null
// condition routine, for example by acting on a true result from installConditional. With a null
// colour each source pixel also serves as the colour.
void TILE::writeSpanIf(const SPAN& span, const u8* source, std::ptrdiff_t source_step, std::ptrdiff_t source_row_step,
                       std::int32_t value, const u8* colour, Boolean colour_given,
                       const CONDITION_VALUES& condition) {
    for (std::int32_t r = 0; r < span.rows; ++r) {
        u8* d = span.first + r * row_bytes_;
        const u8* from = source + r * source_row_step;
        for (std::int32_t i = 0; i < span.columns; ++i, d += pixel_bytes_, from += source_step) {
            const u8* s = from;
            const u8* c = colour ? colour : s;
            condition_routine_(&s, d, d, &c, colour_given, condition.c1, condition.c2, condition.c3,
                               condition.cword);
            runOnePixel(s, d, value, c);
        }
    }
}

// ---------------------------------------------------------------------------
// List writers

void TILE::writeListWith(const char* location, PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t op,
                         std::int32_t value, const u8* colour, Boolean plain, const CONDITION_VALUES& condition,
                         const u8* second, std::int32_t skip, std::int64_t limit) {
    ENGINE_ROUTINE;
    if (!checkEditable(location)) return;
    // The list must not be null, as its pixel type selects the kernels. The choice of walker
    // follows from what could be installed, and both walkers then read the members set here.
    if (installConditional(list->viewPixelType(), op, plain)) {
        writePixVecListIf(list, x, y, value, colour, condition, second, skip, limit);
    } else {
        writePixVecList(list, x, y, value, colour, skip, limit);
    }
}

void TILE::replacePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean use_alpha, Boolean invert) {
    writeListWith(LOC_REPLACE_LIST, list, x, y, tripleOf(OP_COPY, use_alpha, invert), 0, nullptr);
}

void TILE::replacePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, const u8* colour, Boolean use_alpha,
                         Boolean invert) {
    writeListWith(LOC_REPLACE_LIST_COLOUR, list, x, y, tripleOf(OP_FILL, use_alpha, invert), 0, colour);
}

void TILE::replacePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value, Boolean use_alpha,
                         Boolean invert) {
    writeListWith(LOC_REPLACE_LIST_VALUE, list, x, y, tripleOf(OP_COPY_OPACITY, use_alpha, invert), value, nullptr);
}

void TILE::replacePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, const u8* colour, std::int32_t value,
                         Boolean use_alpha, Boolean invert) {
    writeListWith(LOC_REPLACE_LIST_COLOUR_VALUE, list, x, y, tripleOf(OP_FILL_OPACITY, use_alpha, invert), value,
                  colour);
}

void TILE::lightenPixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value) {
    writeListWith(LOC_LIGHTEN, list, x, y, OP_LIGHTEN, value, nullptr);
}

void TILE::brightenPixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value) {
    writeListWith(LOC_BRIGHTEN, list, x, y, OP_BRIGHTEN, value, nullptr);
}

void TILE::compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean use_alpha, Boolean invert,
                           Boolean plain, const CONDITION_VALUES& condition, const u8* second, Boolean blend,
                           Boolean over_in) {
    std::int32_t op;
    // Without use_alpha only over_in counts, and invert and blend are ignored. With use_alpha,
    // over_in is ignored: invert picks the OUT form over the IN form, and blend picks the BLEND
    // family over OVER.
    if (!use_alpha) op = over_in ? OP_OVER_IN : OP_OVER;
    else if (!invert) op = blend ? OP_BLEND_IN : OP_OVER_IN;
    else op = blend ? OP_BLEND_OUT : OP_OVER_OUT;
    writeListWith(LOC_COMPOSITE_LIST, list, x, y, op, 0, nullptr, plain, condition, second);
}

void TILE::compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t first,
                           std::int32_t last, Boolean use_alpha, Boolean invert, Boolean plain,
                           const CONDITION_VALUES& condition, const u8* second) {
    // The range includes both ends, so first 5 and last 9 make a limit of 5, with first passed on
    // as the number to skip. The 64-bit difference cannot overflow, and a reversed range gives 0
    // instead of a negative limit.
    const std::int64_t limit = std::max<std::int64_t>(0, std::int64_t{last} - first + 1);
    writeListWith(LOC_COMPOSITE_RANGE, list, x, y, tripleOf(OP_OVER, use_alpha, invert), 0, nullptr, plain, condition,
                  second, first, limit);
}

void TILE::compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, const u8* colour, Boolean use_alpha,
                           Boolean invert, Boolean plain, const CONDITION_VALUES& condition, const u8* second,
                           Boolean in) {
    // Invert counts only together with use_alpha and then takes precedence over in; in all other
    // cases in alone decides between the IN form and the base.
    const std::int32_t op = use_alpha && invert ? OP_BLEND_OUT : in ? OP_BLEND_IN : OP_BLEND;
    writeListWith(LOC_COMPOSITE_COLOUR, list, x, y, op, 0, colour, plain, condition, second);
}

void TILE::compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value, Boolean use_alpha,
                           Boolean invert, Boolean plain, const CONDITION_VALUES& condition, const u8* second) {
    writeListWith(LOC_COMPOSITE_VALUE, list, x, y, tripleOf(OP_OVER_OPACITY, use_alpha, invert), value, nullptr, plain,
                  condition, second);
}

void TILE::compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, const u8* colour, std::int32_t value,
                           Boolean use_alpha, Boolean invert, Boolean plain, const CONDITION_VALUES& condition,
                           const u8* second) {
    writeListWith(LOC_COMPOSITE_COLOUR_VALUE, list, x, y, tripleOf(OP_BLEND_OPACITY, use_alpha, invert), value, colour,
                  plain, condition, second);
}

void TILE::compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value, const u8* buffer,
                           const BBOX& buffer_box, Otype buffer_type, Boolean use_alpha, Boolean invert) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_COMPOSITE_BUFFER)) return;
    // The kernels read the colour in the source's layout, or in this tile's
    // for a GRAY8 coverage list: the buffer must hold that layout.
    const Otype list_type = list->viewPixelType();
    const Otype colour_type = list_type == GRAY8 ? pixel_type_ : list_type;
    if (buffer_type != colour_type) {
        reportError(TILE_TYPES_DIFFER, MSG_TILE_TYPES_DIFFER, LOC_COMPOSITE_BUFFER);
        return;
    }
    // This writer has no condition values and goes straight to the plain buffer walker, so only
    // the kernels are installed and condition_routine_ keeps its earlier value.
    kernels_ = kernelPairOf(list_type, pixel_type_, tripleOf(OP_BLEND_OPACITY, use_alpha, invert));
    writePixVecListWithBuffer(list, x, y, value, buffer, buffer_box, pixBytesPerPixel[buffer_type]);
}

// ---------------------------------------------------------------------------
// Box, whole-tile and alpha writers

void TILE::replacePixels(const BBOX& box, const u8* colour, Boolean use_alpha, Boolean invert) {
    ENGINE_ROUTINE;
    // A null colour ends the call without an error, after the editable test has had its chance to
    // report.
    if (!checkEditable(LOC_REPLACE_BOX) || !colour) return;
    // The source type is the tile's own, so the kernels read FULL_COVERAGE as one pixel in this
    // layout; its bytes must be enough for the widest pixel type used here.
    kernels_ = kernelPairOf(pixel_type_, pixel_type_, tripleOf(OP_FILL, use_alpha, invert));
    writeBBox(box, FULL_COVERAGE, 0, colour);
}

void TILE::replacePixels(const BBOX& box, const u8* colour, std::int32_t value, Boolean use_alpha, Boolean invert) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_REPLACE_BOX_VALUE) || !colour) return;
    kernels_ = kernelPairOf(pixel_type_, pixel_type_, tripleOf(OP_FILL_OPACITY, use_alpha, invert));
    writeBBox(box, FULL_COVERAGE, value, colour);
}

void TILE::replacePixels(const PIXEL& src_pixel) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_REPLACE_PIXEL)) return;
    if (!pixels_ || !src_pixel.viewDataPtr() || src_pixel.viewCount() < 1) return;
    // The source pixel may be of another type than the tile; the copy kernel for that pair does
    // the conversion.
    kernels_ = kernelPairOf(src_pixel.viewPixelType(), pixel_type_, OP_COPY);
    // Every stored pixel from the one source pixel (source steps 0).
    runKernelPair(kernels_, src_pixel.viewDataPtr(), pixels_, 0, nullptr, height_, width_, row_bytes_, pixel_bytes_,
                  0, 0);
}

void TILE::refreshPixels() {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_REFRESH) || !pixels_) return;
    // Clears the full row stride for every row, including any bytes past the last pixel, which
    // relies on the rows lying in one contiguous block.
    std::memset(pixels_, 0, static_cast<std::size_t>(row_bytes_ * height_));
}

// Replaces byte 0 of each 4-byte pixel and keeps the other three: {9, 1, 2, 3} with value 128
// becomes {128, 1, 2, 3}. The from and to pointers may be equal, as in setFirstBytes, because each
// pixel is read whole before it is written.
void TILE::copyWordsWithFirstByte(const u8* from, u8* to, std::int32_t count, u8 value) noexcept {
    const u8 keep_bytes[4] = {0, 255, 255, 255}, value_bytes[4] = {value, 0, 0, 0};
    std::uint32_t keep = 0, word = 0;
    // Building the masks from byte arrays puts the replaced byte first in memory on either byte
    // order, and going through memcpy means the pixels need no 4-byte alignment.
    std::memcpy(&keep, keep_bytes, 4);
    std::memcpy(&word, value_bytes, 4);
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, from + std::ptrdiff_t{i} * 4, 4);
        pixel = (pixel & keep) | word;
        std::memcpy(to + std::ptrdiff_t{i} * 4, &pixel, 4);
    }
}

// Sets the first byte of each pixel in the box and leaves the rest of the pixel alone. It does not
// test editable_, so callers must do that first. Four-byte pixels go through the word routine;
// other sizes are stepped byte by byte.
void TILE::setFirstBytes(const BBOX& box, std::uint8_t value) {
    BBOX clip;
    box.intersect(bbox_, clip);
    SPAN span;
    if (!spanOf(clip, MEASURED, &span)) return;
    if (pixel_bytes_ == 4) {
        for (std::int32_t r = 0; r < span.rows; ++r) {
            u8* p = span.first + r * row_bytes_;
            copyWordsWithFirstByte(p, p, span.columns, value);
        }
        return;
    }
    for (std::int32_t r = 0; r < span.rows; ++r) {
        u8* p = span.first + r * row_bytes_;
        for (std::int32_t i = 0; i < span.columns; ++i) p[i * pixel_bytes_] = value;
    }
}

// The type argument is ignored, and in spite of the name only the first byte of each pixel is
// cleared, just as in refreshAlphas; the two differ in the location they report.
void TILE::refreshPixels(Otype, const BBOX& box) {
    ENGINE_ROUTINE;
    if (checkEditable(LOC_REFRESH_BOX)) setFirstBytes(box, 0);
}

void TILE::refreshAlphas(const BBOX& box) {
    ENGINE_ROUTINE;
    if (checkEditable(LOC_REFRESH_ALPHAS)) setFirstBytes(box, 0);
}

void TILE::setAlphas(BBOX box, const LONG_POINT& offset, std::int32_t alpha) {
    ENGINE_ROUTINE;
    // The cast keeps the low 8 bits of alpha, so 256 is stored as 0 and -1 as 255; hasAlphas makes
    // the same cast, so the two agree on such values.
    if (checkEditable(LOC_SET_ALPHAS)) setFirstBytes(moved(box, offset.x, offset.y), static_cast<u8>(alpha));
}

bool TILE::hasAlphas(BBOX box, const LONG_POINT& offset, std::int32_t alpha) const noexcept {
    BBOX clip;
    moved(box, offset.x, offset.y).intersect(bbox_, clip);
    SPAN span;
    // With no pixels in question there is nothing that differs, so a tile without storage or a box
    // that misses the tile answers true. The count rule has to match the one in setFirstBytes, or
    // this would test other pixels than setAlphas writes.
    if (!pixels_ || !spanOf(clip, MEASURED, &span)) return true;
    const u8 value = static_cast<u8>(alpha);
    for (std::int32_t r = 0; r < span.rows; ++r) {
        const u8* p = span.first + r * row_bytes_;
        u8 differs = 0;
        // XOR gives 0 only for equal bytes, and OR keeps any difference found in the row: 254
        // against 255 leaves 1. The inner loop needs no branch, and the early exit comes once a
        // row.
        for (std::int32_t i = 0; i < span.columns; ++i) differs |= p[i * pixel_bytes_] ^ value;
        if (differs) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tile to tile

namespace {
// The part of the source (clipped to the limit, in source coordinates) that
// lands on this tile: clip in this tile's coordinates.
BBOX landingClip(const BBOX& source_box, const BBOX& tile_box, const LONG_POINT& offset, const BBOX* limit) {
    BBOX from = source_box;
    if (limit) from.intersect(*limit, from);
    BBOX clip;
    moved(from, offset.x, offset.y).intersect(tile_box, clip);
    return clip;
}
}  // namespace

void TILE::copyFrom(TILE* source, const LONG_POINT& offset, const BBOX* limit_bbox) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_COPY_FROM)) return;
    // Pixels are paired one to one, so tiles of different scale cannot be copied this way. The
    // source must not be null.
    if (source->scale_ != scale_) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, LOC_COPY_FROM);
        return;
    }
    const BBOX clip = landingClip(source->bbox_, bbox_, offset, limit_bbox);
    SPAN mine, theirs;
    if (!spanOf(clip, SPANNED, &mine) || !source->spanOf(moved(clip, -offset.x, -offset.y), SPANNED, &theirs)) return;
    // An offset that is not a multiple of the scale can make the two counts differ. At scale 4, a
    // clip from 0 to 7 spans 2 columns here, but with offset 2 it is 2 to 9 in the source and
    // spans 3. The smaller count stays inside both tiles.
    const std::int32_t rows = std::min(mine.rows, theirs.rows), columns = std::min(mine.columns, theirs.columns);
    if (source->pixel_type_ == pixel_type_) {
        for (std::int32_t r = 0; r < rows; ++r) {
            // Equal types need no conversion, so rows are copied as bytes and kernels_ is left
            // untouched. memmove allows the two byte ranges of a row to overlap, which can happen
            // when the source is this same tile.
            std::memmove(mine.first + r * row_bytes_, theirs.first + r * source->row_bytes_,
                         static_cast<std::size_t>(columns) * static_cast<std::size_t>(pixel_bytes_));
        }
        return;
    }
    kernels_ = kernelPairOf(source->pixel_type_, pixel_type_, OP_COPY);
    runKernelPair(kernels_, theirs.first, mine.first, 0, nullptr, rows, columns, row_bytes_, pixel_bytes_,
                  source->row_bytes_, source->pixel_bytes_);
}

// Shared walk for single-byte writers: op gets the current destination byte and the source byte,
// and its result is stored. Callers open ENGINE_ROUTINE themselves and pass their own location.
// Unlike a scale or channel mismatch, an empty overlap returns without an error.
template <class BYTE_OP>
void TILE::byteWalk(TILE* source, std::int32_t src_chan, std::int32_t dest_chan, const LONG_POINT& offset,
                    const BBOX* limit_bbox, const char* location, BYTE_OP op) {
    if (!checkEditable(location)) return;
    if (source->scale_ != scale_) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, location);
        return;
    }
    // A channel is a byte index within the pixel and is checked against each tile's own pixel
    // size; an index outside it would reach into a neighbouring pixel.
    if (src_chan < 0 || src_chan >= source->pixel_bytes_ || dest_chan < 0 || dest_chan >= pixel_bytes_) {
        reportError(TILE_OUTSIDE, MSG_TILE_CHANNEL_OUTSIDE, location);
        return;
    }
    const BBOX clip = landingClip(source->bbox_, bbox_, offset, limit_bbox);
    SPAN mine, theirs;
    if (!spanOf(clip, MEASURED, &mine) || !source->spanOf(moved(clip, -offset.x, -offset.y), MEASURED, &theirs)) {
        return;
    }
    const std::int32_t rows = std::min(mine.rows, theirs.rows), columns = std::min(mine.columns, theirs.columns);
    const std::int32_t db = pixel_bytes_, sb = source->pixel_bytes_;
    for (std::int32_t r = 0; r < rows; ++r) {
        // Adding the channel once to the row start lets the loop step by whole pixels on each
        // side, so the two tiles may have different pixel sizes.
        u8* d = mine.first + r * row_bytes_ + dest_chan;
        const u8* s = theirs.first + r * source->row_bytes_ + src_chan;
        for (std::int32_t i = 0; i < columns; ++i) d[i * db] = op(d[i * db], s[i * sb]);
    }
}

void TILE::copyOneChanFrom(TILE* source, std::int32_t src_chan, std::int32_t dest_chan, const LONG_POINT& offset,
                           const BBOX* limit_bbox) {
    ENGINE_ROUTINE;
    byteWalk(source, src_chan, dest_chan, offset, limit_bbox, LOC_COPY_CHAN, [](u8, u8 s) { return s; });
}

void TILE::multiplyFirstBytesFrom(TILE* source, const LONG_POINT& offset, const BBOX* limit_bbox) {
    ENGINE_ROUTINE;
    // The product, at most 255 * 255 = 65025, does not fit a byte, so it is formed in 32 bits and
    // narrowed only after div255r.
    byteWalk(source, 0, 0, offset, limit_bbox, LOC_MULTIPLY_FIRST,
             [](u8 d, u8 s) { return static_cast<u8>(pixarith::div255r(std::uint32_t{d} * s)); });
}

void TILE::replaceColor(TILE* source, const BBOX& box) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_REPLACE_COLOUR)) return;
    // The kernels must be in place before the call, since _compositeTile is given the source and
    // the box but no operation.
    kernels_ = kernelPairOf(source->pixel_type_, pixel_type_, OP_COPY_COLOR);
    _compositeTile(source, box);
}
