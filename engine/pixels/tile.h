// TILE: the window through which the engine reads and writes the pixels of
// one page of a PIX_STORE, or of a plain buffer its caller owns.
//
// Layout. The page (or buffer) holds `height` rows top-down of `width` pixels
// left to right, packed, each pixel `pixelBytes` bytes with its channels in
// the order of its type (alpha first). Stored pixel (i, j) sits at pixels +
// j x rowBytes + i x pixelBytes. A tile at scale s keeps one stored pixel for
// each s x s block of store pixels; `bbox` stays in full-resolution store
// coordinates:
//    width = (right - left + s) / s, height = (bottom - top + s) / s,
//    rowBytes = width x pixelBytes,
//    lastPixel = pixels + rowBytes x height - pixelBytes.
//
// Ways in
//  1. Scan cursors (SCAN_PIXEL, SCAN_PIX_ROW, SCAN_PIX_COLUMN) whose data
//     pointer points straight into the tile. Offsets (x, y) are from the
//     tile's origin in full-resolution store pixels; the cursor's address is
//     pixels + floor(y / s) x rowBytes + floor(x / s) x pixelBytes. A cursor
//     is attached to this tile while its data pointer lies between pixels and
//     lastPixel; attachCount counts attached cursors and the store releases
//     the tile only when it is 0.
//  2. initForPixVec relates any pixel vector placed in store coordinates to
//     the tile's memory (the part of it inside the tile, in Proc_Data); every
//     routine that moves pixels between a PIX_VEC_LIST and a tile walks with
//     it.
//  3. The compositing routines, which choose kernels from the kernel tables
//     (tile_composite.cpp).
//
// Ownership: the tile owns neither its page nor its buffer; the store frees
// the page when the tile is given back (PIX_STORE::releaseTile), the owner of
// a buffer frees it after deleting the tile. Tiles are not copied.
//
// Editability: the store's read-only views make tiles with editable FALSE,
// editTile and checkoutTile editable ones; a buffer tile is editable. Every
// routine that changes pixels tests it first (-3903 "Tile not editable").
//
// Clip and address rules of the compositing routines (s the scale of the
// tile written, integer divisions): the clip is the intersection of the boxes
// a routine names (empty: nothing written, no error); rows = (bottom - top +
// s) / s, columns = (right - left + s) / s; the first pixel of the clip in a
// tile of box B and pixel step p is at p x (((B.right - B.left + s) / s) x
// ((top - B.top) / s) + (left - B.left) / s).
//
// Failures go on the status stack with the method's location: -3900 "X
// outside tile", "Y outside tile", "Bad row width", "Bad column height",
// "Unknown Pix_Vec Type", "Incompatible Pix_Vec"; -3901 "Already attached";
// -3902 "Not attached to this tile", "Attached indirectly to this tile";
// -3903 "Tile not editable"; -3904 "color is not supported"; -3905 "Tile
// pixel types differ" and -3906 "Tile geometries differ" from the routines
// that address a second tile with this tile's pixel size or scale, which then
// write nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/foundation/status_stack.h"
#include "engine/geometry/bbox.h"
#include "engine/geometry/points.h"
#include "engine/pixels/kernel_pair.h"

class COLOR;
class PAGE;
class PIX_STORE;
class PIX_VEC;
class PIX_VEC_LIST;
class SCAN_PIXEL;
class SCAN_PIX_ROW;
class SCAN_PIX_COLUMN;
class SOURCE;

inline constexpr Status_Code TILE_OUTSIDE = -3900;
inline constexpr Status_Code TILE_ALREADY_ATTACHED = -3901;
inline constexpr Status_Code TILE_NOT_ATTACHED = -3902;
inline constexpr Status_Code TILE_NOT_EDITABLE = -3903;
inline constexpr Status_Code TILE_COLOR_NOT_SUPPORTED = -3904;
inline constexpr Status_Code TILE_TYPES_DIFFER = -3905;
inline constexpr Status_Code TILE_GEOMETRIES_DIFFER = -3906;
inline constexpr const char* MSG_TILE_X_OUTSIDE = "X outside tile";
inline constexpr const char* MSG_TILE_Y_OUTSIDE = "Y outside tile";
inline constexpr const char* MSG_TILE_BAD_ROW_WIDTH = "Bad row width";
inline constexpr const char* MSG_TILE_BAD_COLUMN_HEIGHT = "Bad column height";
inline constexpr const char* MSG_TILE_UNKNOWN_PIX_VEC = "Unknown Pix_Vec Type";
inline constexpr const char* MSG_TILE_INCOMPATIBLE_PIX_VEC = "Incompatible Pix_Vec";
inline constexpr const char* MSG_TILE_ALREADY_ATTACHED = "Already attached";
inline constexpr const char* MSG_TILE_NOT_ATTACHED = "Not attached to this tile";
inline constexpr const char* MSG_TILE_ATTACHED_INDIRECTLY = "Attached indirectly to this tile";
inline constexpr const char* MSG_TILE_NOT_EDITABLE = "Tile not editable";
inline constexpr const char* MSG_TILE_COLOR_NOT_SUPPORTED = "color is not supported";
inline constexpr const char* MSG_TILE_TYPES_DIFFER = "Tile pixel types differ";
inline constexpr const char* MSG_TILE_GEOMETRIES_DIFFER = "Tile geometries differ";

// The part of one pixel vector that falls inside a tile. When the vector
// misses the tile only count (0) is written.
struct Proc_Data {
    std::uint8_t* tilePixel = nullptr;  // first tile pixel the vector covers
    std::uint8_t* vecPixel = nullptr;   // the vector pixel that goes with it
    std::int32_t count = 0;             // vector pixels inside the tile
    std::ptrdiff_t tileStep = 0;        // pixelBytes for rows and pixels, rowBytes for columns
    std::ptrdiff_t vecStep = 0;         // the vector's own step
};

// The tile's geometry in one record (viewLayout).
struct TILE_LAYOUT {
    std::int32_t originX, originY;
    std::int32_t width, height;
    std::uint8_t* pixels;
    std::uint8_t* lastPixel;
    std::ptrdiff_t rowBytes;
    std::int32_t pixelBytes;
    Otype pixelType;
    BBOX bbox;
};

class TILE {
public:
    // A tile over a page of the store (only PIX_STORE makes these): pixels
    // from the page's buffer, the pixel type from the store.
    TILE(PIX_STORE* store, std::int32_t row, std::int32_t column, const BBOX& box, PAGE* page, Boolean editable,
         std::int32_t scale);
    // A tile over a buffer of height rows of width pixels of the type;
    // editable, no store, no page.
    TILE(std::uint8_t* buffer, const BBOX& box, Otype type, std::int32_t row, std::int32_t column,
         std::int32_t scale);
    virtual ~TILE();
    TILE(const TILE&) = delete;
    TILE& operator=(const TILE&) = delete;

    // ----- Geometry

    void viewPixStore(PIX_STORE** store) const noexcept { *store = pix_store_; }
    PAGE* viewPage() const noexcept { return page_; }
    void viewTileIndex(std::int32_t* row, std::int32_t* column) const noexcept;
    void viewBBox(BBOX& box) const noexcept { box = bbox_; }
    // bbox clipped to the store's bbox (a buffer tile: bbox).
    void viewValidBBox(BBOX& box) const;
    void viewOrigin(std::int32_t* x, std::int32_t* y) const noexcept;
    void viewSize(std::int32_t* width, std::int32_t* height) const noexcept;
    Otype viewPixelType() const noexcept { return pixel_type_; }
    void viewLayout(TILE_LAYOUT* layout) const noexcept;
    Boolean isDetached() const noexcept { return attach_count_ < 1 ? TRUE : FALSE; }
    Boolean isEditable() const noexcept { return editable_; }
    std::int32_t viewScale() const noexcept { return scale_; }
    std::uint8_t* viewPixels() const noexcept { return pixels_; }
    std::ptrdiff_t viewRowBytes() const noexcept { return row_bytes_; }
    std::int32_t viewPixelBytes() const noexcept { return pixel_bytes_; }
    std::int32_t viewAttachCount() const noexcept { return attach_count_; }

    // ----- Scan cursors (offsets from the origin in store pixels)

    // -3901 when the cursor's data pointer is set, -3900 for a width or
    // height of 0 or a position outside the tile (a row or column must fit:
    // start + count x scale within the tile).
    void attach(std::int32_t x, std::int32_t y, SCAN_PIXEL* cursor);
    void attach(std::int32_t start_x, std::int32_t start_y, std::uint32_t row_width, SCAN_PIX_ROW* cursor);
    void attach(std::int32_t start_x, std::int32_t start_y, std::uint32_t column_height, SCAN_PIX_COLUMN* cursor);
    // -3902 for a cursor not attached to this tile or attached indirectly,
    // then the checks of attach with the cursor's count.
    void moveTo(std::int32_t x, std::int32_t y, SCAN_PIXEL* cursor);
    void moveTo(std::int32_t start_x, std::int32_t start_y, SCAN_PIX_ROW* cursor);
    void moveTo(std::int32_t start_x, std::int32_t start_y, SCAN_PIX_COLUMN* cursor);
    // Data pointer null, count 0, not editable (a column's stride 0).
    void detach(SCAN_PIXEL* cursor);
    void detach(SCAN_PIX_ROW* cursor);
    void detach(SCAN_PIX_COLUMN* cursor);

    // ----- Pixel vectors (a vector at (vx, vy) counts as lying at (vx - x,
    // vy - y) for the offsets x, y)

    // The part of the vector inside the tile, dst_to_src_scale tile pixels
    // apart (at least 1); vectors of a kind outside 2..7 with pixels: -3900.
    void initForPixVec(const PIX_VEC* vector, std::int32_t origin_x_offset, std::int32_t origin_y_offset,
                       Proc_Data* record, std::int32_t dst_to_src_scale) const;
    // The list's first vector (its cursor left there).
    void initForPixVecList(PIX_VEC_LIST* list, Boolean* found, PIX_VEC** vector);
    // Tile pixels into the vector through OP_COPY (tile type into vector type).
    void readPixVec(PIX_VEC* vector, std::int32_t x, std::int32_t y);
    void readPixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y);
    // Every vector loaded from the tile: raw bytes, or OP_LOAD_IN
    // (OP_LOAD_COLOR_IN with colour_only), the list's scale honoured.
    void fetchPixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean colour_only, Boolean raw);
    // The tile's colour into every vector pixel, which keeps its alpha.
    void fetchPixVecListColor(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y);
    // Every vector pixel multiplied by the tile's first byte under it (OP_MASK)
    // or by 255 minus it (OP_MASK_OUT).
    void maskPixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean inverse);

    // ----- Tile to tile (tile_composite.cpp)

    // The source over this tile inside the box; destination (X, Y) takes
    // source (X + offset.x, Y + offset.y). Both tiles of one pixel type and
    // scale. o = trunc(opacity x 255). Per pixel, a the source's first byte,
    // for every byte d with source byte v:
    //   premultiplied: a' = a x o / 255, v' = v x o / 255 (v' = v, a' = a at
    //     o = 255); a' = 0 leaves the pixel; else d = d x (255 - a') / 255 + v'
    //     (low eight bits);
    //   straight: a' = a x o / 255; a' = 0 leaves the pixel; else
    //     d = (v x a' + d x (255 - a')) / 255.
    void compositeTile(TILE* src_tile, const BBOX& box, LONG_POINT offset, float opacity, Boolean premultiplied);
    // The kernels installed (setKernels) over the box, source and destination
    // at the same positions; the source covers the same box at the same scale
    // and may be of another type.
    void _compositeTile(TILE* src_tile, const BBOX& roi_bbox);
    // OP_COPY from the source's type into this tile's, inside the box.
    void replacePixels(TILE* src_tile, const BBOX& box);
    // The colour painted through the coverage tile's first bytes F: alpha
    // kept, each colour byte d = (c x F + d x (255 - F)) / 255, F = 0 skipped.
    // RGBA8, CMYKA8 and GRAYA8 only (-3904).
    void compositeTileWithSpotColor(TILE* coverage, const BBOX& box, COLOR* colour);
    // Every stored pixel's alpha := 255 (matchOpaque) or 0 where its colour
    // bytes equal the colour's value in this type, the opposite elsewhere.
    void setAlphasByColor(SOURCE* colour, Boolean matchOpaque);
    // The target's pixels multiplied by this tile's first bytes m: every byte
    // t x m / 255, or t x (255 - m) / 255 with invert; skipOpaque skips m =
    // 255 (with invert only the first byte changes). This tile's (X, Y) pairs
    // with the target's (X + offset.x, Y + offset.y).
    void attenuateTile(TILE* target, const BBOX& box, const LONG_POINT& offset, Boolean invert,
                       Boolean skipOpaque);
    // Every byte b of the list's vector pixels inside the tile := b x m / 255
    // (or b x (255 - m) / 255 with invert), m the tile's first byte.
    void loadPixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean invert, Boolean clipToStore);

    // ----- Scratch kernels of the current call

    void setKernels(const KERNEL_PAIR& kernels) noexcept { kernels_ = kernels; }
    const KERNEL_PAIR& viewKernels() const noexcept { return kernels_; }

private:
    void setGeometry(const BBOX& box, Otype type, std::int32_t scale) noexcept;
    // The cursor address of the offsets (x, y).
    std::uint8_t* addressOf(std::int32_t x, std::int32_t y) const noexcept;
    bool isAttachedHere(const PIX_VEC* cursor, const char* location) const;
    bool checkPixel(std::int32_t x, std::int32_t y, const char* location) const;
    bool checkRow(std::int32_t x, std::int32_t y, std::int64_t width, const char* location) const;
    bool checkColumn(std::int32_t x, std::int32_t y, std::int64_t height, const char* location) const;
    void place(PIX_VEC* cursor, std::int32_t x, std::int32_t y, std::int32_t count);
    // The detach step of every cursor kind; false (reported) when the cursor
    // is not attached here.
    bool release(PIX_VEC* cursor, const char* location);
    // The list walk of the read, fetch and mask routines: each vector's part
    // inside the tile through the installed kernels, the tile the source.
    void walkList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t step);
    // Offset of the first pixel of a clip starting at (top, left) in a tile
    // of this tile's scale (rule 4).
    std::ptrdiff_t clipOffset(std::int32_t top, std::int32_t left, std::int32_t scale) const noexcept;

    PIX_STORE* pix_store_ = nullptr;
    std::int32_t tile_row_ = 0;
    std::int32_t tile_col_ = 0;
    BBOX bbox_;
    PAGE* page_ = nullptr;
    Boolean editable_ = FALSE;
    std::int32_t attach_count_ = 0;
    std::int32_t origin_x_ = 0;
    std::int32_t origin_y_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint8_t* pixels_ = nullptr;
    std::uint8_t* last_pixel_ = nullptr;
    std::ptrdiff_t row_bytes_ = 0;
    std::int32_t pixel_bytes_ = 0;
    Otype pixel_type_ = 0;
    std::ptrdiff_t pixel_step_ = 0;
    std::ptrdiff_t row_step_ = 0;
    std::int32_t scale_ = 1;
    KERNEL_PAIR kernels_;
};
