/*
 * Relates pixel cursors and vectors, given in full-resolution store coordinates, to the packed
 * rows of one page or buffer, which may hold a reduced copy. A constructor fixes the geometry
 * once, and the later address calculations rest on it. Scan cursors are checked against the
 * full-resolution box, then pointed straight into the pixels, and a count of them is kept from
 * attach to detach. Other vectors are clipped by initForPixVec into a record of start addresses,
 * steps and a count. TILE_VECTORS does this along a list, and the read, fetch and mask routines
 * pass each part to a kernel pair with the tile as source.
 */
#include "engine/pixels/tiles/tile.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/foundation/storage/page.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

// These texts go on the status stack with a failure. The checks are shared by attach, moveTo and
// detach, so each caller passes its own text to show which call was refused.
constexpr const char* LOC_ATTACH_PIXEL = "TILE::attach( long x, long y, SCAN_PIXEL *scan_pixel_ptr )";
constexpr const char* LOC_ATTACH_ROW =
    "TILE::attach( long start_x, long start_y, u_int row_width, SCAN_PIX_ROW *scan_pix_row_ptr )";
constexpr const char* LOC_ATTACH_COLUMN =
    "TILE::attach( long start_x, long start_y, u_int column_height, SCAN_PIX_COLUMN *scan_pix_col_ptr )";
constexpr const char* LOC_MOVE_PIXEL = "TILE::moveTo( long x, long y, SCAN_PIXEL *scan_pixel_ptr )";
constexpr const char* LOC_MOVE_ROW = "TILE::moveTo( long start_x, long start_y, SCAN_PIX_ROW *scan_pix_row_ptr )";
constexpr const char* LOC_MOVE_COLUMN =
    "TILE::moveTo( long start_x, long start_y, SCAN_PIX_COLUMN *scan_pix_col_ptr )";
constexpr const char* LOC_DETACH_PIXEL = "TILE::detach( SCAN_PIXEL *scan_pixel_ptr )";
constexpr const char* LOC_DETACH_ROW = "TILE::detach( SCAN_PIX_ROW *scan_pix_row_ptr )";
constexpr const char* LOC_DETACH_COLUMN = "TILE::detach( SCAN_PIX_COLUMN *scan_pix_col_ptr )";
constexpr const char* LOC_INIT_FOR_PIX_VEC =
    "TILE::initForPixVec( const PIX_VEC *pix_vec_ptr, long origin_x_offset, long origin_y_offset, Proc_Data "
    "*proc_data_ptr, long dst_to_src_scale )";

// Division rounding toward minus infinity (d > 0).
std::int64_t floorDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
// Division rounding toward plus infinity (d > 0): 7 / 2 gives 4 and -7 / 2 gives -3, where
// floorDiv gives 3 and -4.
std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? (n + d - 1) / d : -(-n / d); }

// The range test relies on the vector kinds being consecutive numbers, with PIX_VEC_PIXEL the
// lowest and PIX_VEC_COLUMN_COPY the highest.
bool isPixVecKind(Otype kind) { return kind >= PIX_VEC_PIXEL && kind <= PIX_VEC_COLUMN_COPY; }
bool isColumnKind(Otype kind) { return kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and geometry

TILE::TILE(PIX_STORE* store, std::int32_t row, std::int32_t column, const BBOX& box, PAGE* page, Boolean editable,
           std::int32_t scale)
    : pix_store_(store), tile_row_(row), tile_col_(column), page_(page), editable_(editable) {
    // In a build without asserts a null store still gives a tile, but one of type UNKNOWN, through
    // the fallback two lines below.
    assert(store != nullptr && "a store tile needs its store");
    // The pixel address has to be set before setGeometry runs, because the address of the last
    // pixel is derived from it there.
    pixels_ = page ? reinterpret_cast<std::uint8_t*>(page->viewBuffer()) : nullptr;
    setGeometry(box, store ? store->pixelType() : UNKNOWN, scale);
}

TILE::TILE(std::uint8_t* buffer, const BBOX& box, Otype type, std::int32_t row, std::int32_t column,
           std::int32_t scale)
    : tile_row_(row), tile_col_(column), editable_(TRUE), pixels_(buffer) {
    setGeometry(box, type, scale);
}

TILE::~TILE() = default;

// Derives sizes and steps from the box, whose right and bottom edges are included. The steps
// assume packed rows with no padding, so a buffer with padded rows cannot be described. pixels_
// must already hold its final value.
void TILE::setGeometry(const BBOX& box, Otype type, std::int32_t scale) noexcept {
    bbox_ = box;
    scale_ = std::max(scale, 1);
    origin_x_ = box.left;
    origin_y_ = box.top;
    // A type outside the known range becomes UNKNOWN, which keeps the table index on the next line
    // within bounds.
    pixel_type_ = type >= UNKNOWN && type <= HSVA8 ? type : UNKNOWN;
    pixel_bytes_ = pixBytesPerPixel[pixel_type_];
    // A box from a damaged file may be wider than a row can be counted:
    // such a tile holds nothing.
    const auto extent = [&](std::int64_t from, std::int64_t to) -> std::int32_t {
        // A partial block at the edge still gets a stored pixel: 0..99 at scale 4 gives 103 / 4 =
        // 25, and 0..100 gives 104 / 4 = 26. The 64-bit operands keep the difference of two
        // extreme coordinates from overflowing.
        const std::int64_t n = (to - from + scale_) / scale_;
        return n > 0 && n <= INT32_MAX ? static_cast<std::int32_t>(n) : 0;
    };
    width_ = box.isEmpty() ? 0 : extent(box.left, box.right);
    height_ = box.isEmpty() ? 0 : extent(box.top, box.bottom);
    pixel_step_ = pixel_bytes_;
    row_bytes_ = std::ptrdiff_t{width_} * pixel_bytes_;
    row_step_ = row_bytes_;
    std::ptrdiff_t bytes = 0;
    // Two valid extents can still multiply past the address range; the size then counts as 0 and
    // last_pixel_ stays null.
    if (__builtin_mul_overflow(row_bytes_, std::ptrdiff_t{height_}, &bytes)) bytes = 0;
    // This is the first byte of the last pixel, not the end of the buffer: 10 x 10 pixels of 4
    // bytes put it at pixels_ + 396. isAttachedHere uses it as the upper bound for cursor
    // addresses.
    last_pixel_ = pixels_ && bytes > 0 ? pixels_ + (bytes - pixel_bytes_) : nullptr;
}

// Either pointer may be null when the caller wants only one value; viewOrigin and viewSize allow
// the same, while viewLayout needs a real record.
void TILE::viewTileIndex(std::int32_t* row, std::int32_t* column) const noexcept {
    if (row) *row = tile_row_;
    if (column) *column = tile_col_;
}

void TILE::viewValidBBox(BBOX& box) const {
    if (!pix_store_) {
        box = bbox_;
        return;
    }
    BBOX store;
    pix_store_->viewBBox(&store);
    bbox_.intersect(store, box);
}

void TILE::viewOrigin(std::int32_t* x, std::int32_t* y) const noexcept {
    if (x) *x = origin_x_;
    if (y) *y = origin_y_;
}

void TILE::viewSize(std::int32_t* width, std::int32_t* height) const noexcept {
    if (width) *width = width_;
    if (height) *height = height_;
}

void TILE::viewLayout(TILE_LAYOUT* layout) const noexcept {
    *layout = TILE_LAYOUT{origin_x_, origin_y_, width_, height_, pixels_, last_pixel_,
                          row_bytes_, pixel_bytes_, pixel_type_, bbox_};
}

// ---------------------------------------------------------------------------
// Scan cursors

std::uint8_t* TILE::addressOf(std::int32_t x, std::int32_t y) const noexcept {
    return pixels_ + floorDiv(y, scale_) * row_bytes_ + floorDiv(x, scale_) * pixel_bytes_;
}

namespace {
// -3900 with the message when the test failed; answers whether it passed.
bool passes(bool test, const char* message, const char* location) {
    // The callers join these tests with &&, so the first failure ends the chain and a refused
    // position puts one message on the stack.
    if (!test) reportError(TILE_OUTSIDE, message, location);
    return test;
}
}  // namespace

// Offsets are in full-resolution store pixels, so they are compared with the box and not with
// width_ and height_, which count stored pixels.
bool TILE::checkPixel(std::int32_t x, std::int32_t y, const char* location) const {
    return passes(x >= 0 && x < bbox_.viewWidth(), MSG_TILE_X_OUTSIDE, location) &&
           passes(y >= 0 && y < bbox_.viewHeight(), MSG_TILE_Y_OUTSIDE, location);
}

// Each cursor pixel spans scale_ store pixels. In a box 64 wide at scale 2, a row of 27 from x =
// 10 ends at 10 + 54 = 64 and fits, while 28 does not. The 64-bit width keeps a huge unsigned
// request from wrapping into an accepted one.
bool TILE::checkRow(std::int32_t x, std::int32_t y, std::int64_t width, const char* location) const {
    return passes(width > 0, MSG_TILE_BAD_ROW_WIDTH, location) &&
           passes(x >= 0 && x + width * scale_ <= bbox_.viewWidth(), MSG_TILE_X_OUTSIDE, location) &&
           passes(y >= 0 && y < bbox_.viewHeight(), MSG_TILE_Y_OUTSIDE, location);
}

bool TILE::checkColumn(std::int32_t x, std::int32_t y, std::int64_t height, const char* location) const {
    return passes(x >= 0 && x < bbox_.viewWidth(), MSG_TILE_X_OUTSIDE, location) &&
           passes(height > 0, MSG_TILE_BAD_COLUMN_HEIGHT, location) &&
           passes(y >= 0 && y + height * scale_ <= bbox_.viewHeight(), MSG_TILE_Y_OUTSIDE, location);
}

// Attachment is judged from the cursor's data pointer alone; the tile keeps no list of its
// cursors. The null tests come first, and an indirect cursor is refused even when its address lies
// in the tile, since attach did not count it.
bool TILE::isAttachedHere(const PIX_VEC* cursor, const char* location) const {
    if (!pixels_ || !cursor->viewDataPtr() || !cursor->isWithin(pixels_, last_pixel_)) {
        reportError(TILE_NOT_ATTACHED, MSG_TILE_NOT_ATTACHED, location);
        return false;
    }
    if (cursor->isIndirect()) {
        reportError(TILE_NOT_ATTACHED, MSG_TILE_ATTACHED_INDIRECTLY, location);
        return false;
    }
    return true;
}

// The cursor's position is kept in store coordinates while its pointer goes to the stored pixel.
// No bounds are tested here, so checkPixel, checkRow or checkColumn must have passed. The stride
// is left alone, which is why attaching a column sets it separately.
void TILE::place(PIX_VEC* cursor, std::int32_t x, std::int32_t y, std::int32_t count) {
    cursor->setX(x + origin_x_);
    cursor->setY(y + origin_y_);
    cursor->setDataPtr(addressOf(x, y));
    cursor->_setCount(count);
}

void TILE::attach(std::int32_t x, std::int32_t y, SCAN_PIXEL* cursor) {
    ENGINE_ROUTINE;
    // A cursor that still has a data pointer must be detached first; moving it silently would
    // leave the old tile's attach count too high.
    if (cursor->viewDataPtr()) {
        reportError(TILE_ALREADY_ATTACHED, MSG_TILE_ALREADY_ATTACHED, LOC_ATTACH_PIXEL);
        return;
    }
    if (!checkPixel(x, y, LOC_ATTACH_PIXEL)) return;
    place(cursor, x, y, 1);
    cursor->setEditable(editable_);
    // moveTo and detach refuse an indirect cursor, so a mark left from earlier use would make this
    // attachment impossible to release.
    cursor->clearIndirect();
    // Counted only after every check has passed, so that each successful attach is matched by one
    // successful release.
    ++attach_count_;
}

void TILE::attach(std::int32_t start_x, std::int32_t start_y, std::uint32_t row_width, SCAN_PIX_ROW* cursor) {
    ENGINE_ROUTINE;
    if (cursor->viewDataPtr()) {
        reportError(TILE_ALREADY_ATTACHED, MSG_TILE_ALREADY_ATTACHED, LOC_ATTACH_ROW);
        return;
    }
    if (!checkRow(start_x, start_y, row_width, LOC_ATTACH_ROW)) return;
    place(cursor, start_x, start_y, static_cast<std::int32_t>(row_width));
    cursor->setEditable(editable_);
    cursor->clearIndirect();
    ++attach_count_;
}

void TILE::attach(std::int32_t start_x, std::int32_t start_y, std::uint32_t column_height,
                  SCAN_PIX_COLUMN* cursor) {
    ENGINE_ROUTINE;
    if (cursor->viewDataPtr()) {
        reportError(TILE_ALREADY_ATTACHED, MSG_TILE_ALREADY_ATTACHED, LOC_ATTACH_COLUMN);
        return;
    }
    if (!checkColumn(start_x, start_y, column_height, LOC_ATTACH_COLUMN)) return;
    place(cursor, start_x, start_y, static_cast<std::int32_t>(column_height));
    // Consecutive pixels of a column lie one tile row apart. A later moveTo keeps this stride.
    cursor->setStride(row_bytes_);
    cursor->setEditable(editable_);
    cursor->clearIndirect();
    ++attach_count_;
}

void TILE::moveTo(std::int32_t x, std::int32_t y, SCAN_PIXEL* cursor) {
    ENGINE_ROUTINE;
    if (!isAttachedHere(cursor, LOC_MOVE_PIXEL) || !checkPixel(x, y, LOC_MOVE_PIXEL)) return;
    place(cursor, x, y, 1);
    cursor->setEditable(editable_);
}

void TILE::moveTo(std::int32_t start_x, std::int32_t start_y, SCAN_PIX_ROW* cursor) {
    ENGINE_ROUTINE;
    // The row keeps the length it was attached with, so the new start must leave room for all of
    // it. A refused move leaves the cursor at its old place.
    if (!isAttachedHere(cursor, LOC_MOVE_ROW) || !checkRow(start_x, start_y, cursor->viewCount(), LOC_MOVE_ROW)) {
        return;
    }
    place(cursor, start_x, start_y, cursor->viewCount());
    cursor->setEditable(editable_);
}

void TILE::moveTo(std::int32_t start_x, std::int32_t start_y, SCAN_PIX_COLUMN* cursor) {
    ENGINE_ROUTINE;
    if (!isAttachedHere(cursor, LOC_MOVE_COLUMN) ||
        !checkColumn(start_x, start_y, cursor->viewCount(), LOC_MOVE_COLUMN)) {
        return;
    }
    place(cursor, start_x, start_y, cursor->viewCount());
}

// The test must come before the pointer is cleared. Once it is null, a second detach of the same
// cursor fails with -3902 instead of lowering the count twice.
bool TILE::release(PIX_VEC* cursor, const char* location) {
    if (!isAttachedHere(cursor, location)) return false;
    cursor->setDataPtr(nullptr);
    cursor->_setCount(0);
    cursor->setEditable(FALSE);
    --attach_count_;
    return true;
}

void TILE::detach(SCAN_PIXEL* cursor) {
    ENGINE_ROUTINE;
    release(cursor, LOC_DETACH_PIXEL);
}

void TILE::detach(SCAN_PIX_ROW* cursor) {
    ENGINE_ROUTINE;
    release(cursor, LOC_DETACH_ROW);
}

void TILE::detach(SCAN_PIX_COLUMN* cursor) {
    ENGINE_ROUTINE;
    // The stride is cleared only after a real release, so a column attached to another tile keeps
    // its own.
    if (release(cursor, LOC_DETACH_COLUMN)) cursor->setStride(0);
}

// ---------------------------------------------------------------------------
// Pixel vectors

void TILE::initForPixVec(const PIX_VEC* vector, std::int32_t origin_x_offset, std::int32_t origin_y_offset,
                         Proc_Data* record, std::int32_t dst_to_src_scale) const {
    ENGINE_ROUTINE;
    // The count is cleared before any exit, so each early return below reads as a miss. The other
    // fields are then not written and may hold values from an earlier vector.
    record->count = 0;
    std::int64_t n = vector->viewCount();
    // An empty vector ends here, before its kind is looked at, so an unknown kind is reported only
    // when it has pixels.
    if (n <= 0) return;
    const std::int64_t s = std::max(dst_to_src_scale, 1);
    // The 64-bit operands keep these differences exact for extreme coordinates and offsets.
    const std::int64_t fx = std::int64_t{vector->viewX()} - origin_x_offset - origin_x_;
    const std::int64_t hy = std::int64_t{vector->viewY()} - origin_y_offset - origin_y_;
    // At full resolution (the common case) no division is needed.
    const std::int64_t f = scale_ == 1 ? fx : floorDiv(fx, scale_);
    const std::int64_t h = scale_ == 1 ? hy : floorDiv(hy, scale_);
    const Otype kind = vector->viewKind();
    if (!isPixVecKind(kind)) {
        reportError(TILE_OUTSIDE, MSG_TILE_UNKNOWN_PIX_VEC, LOC_INIT_FOR_PIX_VEC);
        return;
    }
    // Along the vector and across it: columns run down the tile.
    const bool column = isColumnKind(kind);
    // Naming the two axes by direction lets one clipping path serve rows, single pixels and
    // columns; x and y are restored only when the tile address is formed.
    std::int64_t along = column ? h : f;
    const std::int64_t across = column ? f : h;
    const std::int64_t length = column ? height_ : width_, breadth = column ? width_ : height_;
    if (across < 0 || across >= breadth || along >= length) return;
    // Vector pixel i lies at along + i x s: the first inside is k = ceil(-along / s).
    std::int64_t k = 0;
    if (along < 0) {
        // With along = -7, s = 2 and n = 20, k is ceil(7 / 2) = 4: four vector pixels are dropped,
        // 16 remain, and the first of them lies at tile pixel 1.
        k = ceilDiv(-along, s);
        if (k >= n) return;
        n -= k;
        along += k * s;
        // A large step can jump right over a narrow tile: with length 1, along = -1 and s = 3, the
        // first position not before the tile is 2, already past its end.
        if (along >= length) return;
    }
    // Continuing from along = 1 with 16 pixels left, s = 2 and length 10: the count becomes ceil(9
    // / 2) = 5, for tile pixels 1, 3, 5, 7 and 9.
    if (along + n * s > length) n = s == 1 ? length - along : ceilDiv(length - along, s);
    if (n <= 0) return;
    // This is the distance between neighbouring stored pixels, without dst_to_src_scale. A caller
    // that passes a scale above 1 has to multiply the step by it, as walkList does.
    record->tileStep = column ? row_bytes_ : pixel_bytes_;
    record->vecStep = vector->viewStride();
    record->count = static_cast<std::int32_t>(n);
    const std::int64_t x = column ? across : along, y = column ? along : across;
    record->tilePixel = pixels_ + y * row_bytes_ + x * pixel_bytes_;
    // The vector pointer skips the k pixels cut off at the front, so both addresses name the same
    // first pixel.
    record->vecPixel = vector->viewDataPtr() + k * record->vecStep;
}

void TILE::initForPixVecList(PIX_VEC_LIST* list, Boolean* found, PIX_VEC** vector) {
    ENGINE_ROUTINE;
    *found = FALSE;
    list->viewFirst(vector, found);
}

// The list is not touched until the first call of next. A negative skip counts as 0, and the limit
// counts vectors handed out, including those that miss the tile.
TILE_VECTORS::TILE_VECTORS(const TILE* tile, PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t step,
                           std::int32_t skip, std::int64_t limit)
    : tile_(tile), list_(list), x_(x), y_(y), step_(step), left_(limit), skip_(std::max(skip, 0)) {}

// A true answer means that a vector was found, not that it touches the tile, so callers must test
// record->count before using the addresses. A failure already pending on the status stack ends the
// walk at once.
bool TILE_VECTORS::next(Proc_Data* record, PIX_VEC** vector) {
    ENGINE_ROUTINE;
    if (statusFailed()) return false;
    if (!started_) {
        started_ = true;
        list_->viewFirst(&vector_, &found_);
        // Skipped vectors are stepped over without being related to the tile and do not use up the
        // limit.
        for (; skip_ > 0 && found_ && !statusFailed(); --skip_) list_->viewNext(&vector_, &found_);
    } else {
        list_->viewNext(&vector_, &found_);
    }
    if (!found_ || statusFailed() || left_ <= 0) return false;
    --left_;
    tile_->initForPixVec(vector_, x_, y_, record, step_);
    if (statusFailed()) return false;
    if (vector) *vector = vector_;
    return true;
}

// The caller must have set kernels_ for (tile type, list type) and the wanted operation. step is
// the distance in stored tile pixels between neighbouring vector pixels.
void TILE::walkList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t step) {
    ENGINE_ROUTINE;
    Proc_Data record;
    for (TILE_VECTORS vectors(this, list, x, y, step); vectors.next(&record);) {
        if (record.count > 0) {
            // The record's tile step covers one stored pixel, so it is scaled here: with 4-byte
            // pixels and step 2, a row advances 8 bytes in the tile for each vector pixel.
            runKernelPair(kernels_, record.tilePixel, record.vecPixel, 0, nullptr, 1, record.count, 0, record.vecStep,
                          0, record.tileStep * step);
        }
    }
}

void TILE::readPixVec(PIX_VEC* vector, std::int32_t x, std::int32_t y) {
    ENGINE_ROUTINE;
    Proc_Data record;
    initForPixVec(vector, x, y, &record, 1);
    if (statusFailed() || record.count <= 0) return;
    // The pair is passed directly and kernels_ stays as it was. The list routines below overwrite
    // kernels_, so a pair installed with setKernels does not survive them.
    runKernelPair(kernelPairOf(pixel_type_, vector->viewPixelType(), OP_COPY), record.tilePixel, record.vecPixel, 0,
                  nullptr, 1, record.count, 0, record.vecStep, 0, record.tileStep);
}

void TILE::readPixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y) {
    kernels_ = kernelPairOf(pixel_type_, list->viewPixelType(), OP_COPY);
    walkList(list, x, y, 1);
}

void TILE::fetchPixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean colour_only, Boolean raw) {
    ENGINE_ROUTINE;
    if (!raw) {
        kernels_ = kernelPairOf(pixel_type_, list->viewPixelType(), colour_only ? OP_LOAD_COLOR_IN : OP_LOAD_IN);
        // A list at scale 4 over a tile at scale 2 takes every second stored pixel. A list scale
        // below the tile's divides to 0 and is raised to 1.
        walkList(list, x, y, std::max(list->viewScale() / scale_, 1));
        return;
    }
    Proc_Data r;
    PIX_VEC* vector = nullptr;
    // The raw walk uses the default step of 1 and no kernels; the list's scale and colour_only
    // matter only to the path above.
    for (TILE_VECTORS vectors(this, list, x, y); vectors.next(&r, &vector);) {
        if (r.count <= 0) continue;
        if (vector->viewPixelType() == pixel_type_ && r.vecStep == r.tileStep) {
            std::memcpy(r.vecPixel, r.tilePixel, static_cast<std::size_t>(r.count * r.tileStep));
        } else {
            // The smaller step bounds each copy: a 1-byte element takes the first byte of a 4-byte
            // tile pixel. In a column the tile step is a whole row, so a smaller vector step is
            // what limits the copy to one element.
            const std::size_t bytes = static_cast<std::size_t>(std::min(r.vecStep, r.tileStep));
            for (std::int32_t i = 0; i < r.count; ++i) {
                std::memcpy(r.vecPixel + i * r.vecStep, r.tilePixel + i * r.tileStep, bytes);
            }
        }
    }
}

void TILE::fetchPixVecListColor(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y) {
    kernels_ = kernelPairOf(pixel_type_, list->viewPixelType(), OP_COPY_COLOR);
    walkList(list, x, y, 1);
}

void TILE::maskPixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean inverse) {
    kernels_ = kernelPairOf(pixel_type_, list->viewPixelType(), inverse ? OP_MASK_OUT : OP_MASK);
    // The step is worked out as in the kernel path of fetchPixVecList, so masking a list with the
    // same offsets meets the same tile positions as loading it.
    walkList(list, x, y, std::max(list->viewScale() / scale_, 1));
}
