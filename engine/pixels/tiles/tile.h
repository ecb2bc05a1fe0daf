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
//  3. The write and compositing routines, which choose kernels from the
//     kernel tables and, for conditional painting, a condition routine of
//     pixConditionTable: tile to tile (tile_composite.cpp), pixel-vector
//     lists, boxes and other tiles (tile_writes.cpp), buffers
//     (tile_buffer_transfer.cpp, tile_buffer_composite.cpp), colours through
//     coverages and constant-opacity strokes (tile_list_composite.cpp), the
//     image calculations of pixModifyTable (tile_modify.cpp) and the
//     fill-condition preview (tile_fill_condition.cpp).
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
// "Unknown Pix_Vec Type", "Incompatible Pix_Vec", "Mode not supported",
// "Channel outside the pixel"; -3901 "Already attached";
// -3902 "Not attached to this tile", "Attached indirectly to this tile";
// -3903 "Tile not editable"; -3904 "color is not supported"; -3905 "Tile
// pixel types differ" and -3906 "Tile geometries differ" from the routines
// that address a second tile with this tile's pixel size or scale, which then
// write nothing; -3907 "Division by zero" from the image calculations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/pixels/kernels/kernel_pair.h"
#include "engine/pixels/kernels/pix_condition.h"
#include "engine/pixels/kernels/pix_modify.h"

class COLOR;
class PAGE;
class PIX_STORE;
class PIX_VEC;
class PIX_VEC_LIST;
class PIXEL;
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
inline constexpr Status_Code TILE_DIVISION_BY_ZERO = -3907;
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
inline constexpr const char* MSG_TILE_MODE_NOT_SUPPORTED = "Mode not supported";
inline constexpr const char* MSG_TILE_CHANNEL_OUTSIDE = "Channel outside the pixel";
inline constexpr const char* MSG_TILE_DIVISION_BY_ZERO = "Division by zero";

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
    // The source composed over the tile below into this tile inside the box,
    // in one pass: the bytes of copyFrom(below, (0, 0), &box) followed by
    // compositeTile(src_tile, box, (0, 0), 1.0f, TRUE). The three tiles at the
    // same place; where they differ in box, type or scale the two calls run.
    void composeTileOver(TILE* src_tile, TILE* below, const BBOX& box);
    // Straight colour over straight colour with the alphas united, o a
    // weight of 0..255 (the same placement, types and scale rules as
    // compositeTile). Per pixel, a the source's first byte:
    //   k = (a x o + 127) / 255; k = 0 leaves the pixel; else
    //   first byte:   (255 x k + d x (255 - k) + 127) / 255,
    //   other bytes:  (v x k + d x (255 - k) + 127) / 255.
    void compositeOverTile(TILE* src_tile, const BBOX& box, LONG_POINT offset, std::int32_t o);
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

    // ----- Pixel writes (tile_writes.cpp)
    //
    // Every routine that changes this tile's pixels tests editable first
    // (-3903, nothing written). Kernels are taken for (source type, this
    // tile's type) and the operation; use_alpha and invert pick a member of
    // an operation triple: the base, its IN form (use_alpha) or its OUT form
    // (both). Counts are 32-bit and steps ptrdiff_t throughout.
    //
    // Counting the rows and columns of a clip C at scale s:
    //   rule S (spanned):  bottom / s - top / s + 1, right / s - left / s + 1
    //   rule M (measured): (bottom - top + s) / s, (right - left + s) / s
    // (the same at scale 1 and for boxes aligned on the scale); a count
    // never passes the tile's or a buffer's own extent.
    //
    // A buffer laid out over a box B at this tile's scale has rows of
    // (B.right - B.left + s) / s pixels, one row after the other; its pixel
    // for store position (X, Y) is at column (X - B.left) / s, row (Y - B.top)
    // / s. Reads and writes stay inside B.
    //
    // List writers: every vector of the list (at its position minus (x, y))
    // through the kernels, one block call per vector.
    // OP_COPY triple (COPY, COPY_IN, COPY_OUT), the vector's own pixel as colour.
    void replacePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean use_alpha, Boolean invert);
    // OP_FILL triple with the fixed colour.
    void replacePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, const std::uint8_t* colour,
                       Boolean use_alpha, Boolean invert);
    // OP_COPY_OPACITY triple with the value.
    void replacePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value, Boolean use_alpha,
                       Boolean invert);
    // OP_FILL_OPACITY triple with the colour and the value.
    void replacePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, const std::uint8_t* colour,
                       std::int32_t value, Boolean use_alpha, Boolean invert);
    void lightenPixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value);
    void brightenPixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value);

    // Compositing lists, conditionally: with plain FALSE and a routine in
    // pixConditionTable for (list type, tile type), each pixel first goes
    // through the condition routine (reference: the page's previous version
    // for a store tile, the pixel itself for a buffer tile), then the
    // per-pixel kernel; otherwise the plain list walk. The colour operand of
    // the conditional walk is the colour, else second, else the vector's
    // pixel.
    // use_alpha FALSE: OP_OVER_IN when over_in, else OP_OVER; use_alpha:
    // OP_BLEND_IN / OP_OVER_IN, with invert OP_BLEND_OUT / OP_OVER_OUT (blend
    // picks the first).
    void compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, Boolean use_alpha, Boolean invert,
                         Boolean plain, const CONDITION_VALUES& condition, const std::uint8_t* second, Boolean blend,
                         Boolean over_in);
    // The vectors first..last (after skipping first) through the OP_OVER triple.
    void compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t first, std::int32_t last,
                         Boolean use_alpha, Boolean invert, Boolean plain, const CONDITION_VALUES& condition,
                         const std::uint8_t* second);
    // The fixed colour: OP_BLEND_OUT with both flags, else OP_BLEND_IN when
    // in, else OP_BLEND.
    void compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, const std::uint8_t* colour,
                         Boolean use_alpha, Boolean invert, Boolean plain, const CONDITION_VALUES& condition,
                         const std::uint8_t* second, Boolean in);
    // OP_OVER_OPACITY triple with the value.
    void compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value, Boolean use_alpha,
                         Boolean invert, Boolean plain, const CONDITION_VALUES& condition,
                         const std::uint8_t* second);
    // OP_BLEND_OPACITY triple with the colour and the value.
    void compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, const std::uint8_t* colour,
                         std::int32_t value, Boolean use_alpha, Boolean invert, Boolean plain,
                         const CONDITION_VALUES& condition, const std::uint8_t* second);
    // OP_BLEND_OPACITY triple of (buffer type, tile type), the colour operand
    // the buffer pixel (laid out over buffer_box) at each vector pixel's
    // position; vector pixels outside the buffer are not written.
    void compositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value,
                         const std::uint8_t* buffer, const BBOX& buffer_box, Otype buffer_type, Boolean use_alpha,
                         Boolean invert);

    // Box writers: a constant source pixel of full coverage (every byte 255)
    // over the box clipped to bbox (rule S), kernels of (tile type, tile type).
    void replacePixels(const BBOX& box, const std::uint8_t* colour, Boolean use_alpha, Boolean invert);
    void replacePixels(const BBOX& box, const std::uint8_t* colour, std::int32_t value, Boolean use_alpha,
                       Boolean invert);

    // Whole-tile and alpha writers.
    // Every pixel := the pixel converted to this type (OP_COPY).
    void replacePixels(const PIXEL& src_pixel);
    // Every byte of the tile := 0.
    void refreshPixels();
    // The first byte of every pixel of box and bbox := 0 (rule M); the type is
    // not used.
    void refreshPixels(Otype type, const BBOX& box);
    void refreshAlphas(const BBOX& box);
    // The box moved by minus the offset, clipped; first bytes := the low byte
    // of alpha (rule M).
    void setAlphas(BBOX box, const LONG_POINT& offset, std::int32_t alpha);
    // Every first byte setAlphas(box, offset, alpha) would write holds the low
    // byte of alpha already (true for a box missing the tile).
    bool hasAlphas(BBOX box, const LONG_POINT& offset, std::int32_t alpha) const noexcept;

    // Tile to tile (the source at this tile's scale; -3906 otherwise).
    // Source pixel (X + offset.x, Y + offset.y) onto (X, Y), converted with
    // OP_COPY (a row move for one type); the source box is first clipped to
    // limit_bbox (source coordinates) when given. Rule S.
    void copyFrom(TILE* source, const LONG_POINT& offset, const BBOX* limit_bbox);
    // Byte src_chan of each source pixel into byte dest_chan (byte positions,
    // alpha 0; -3900 outside a pixel). Rule M.
    void copyOneChanFrom(TILE* source, std::int32_t src_chan, std::int32_t dest_chan, const LONG_POINT& offset,
                         const BBOX* limit_bbox);
    // The first byte d of each pixel scaled by the first byte a of the source
    // pixel over it: d := (d a + 127) / 255; the other bytes stay. Both tiles
    // of one scale. Rule M.
    void multiplyFirstBytesFrom(TILE* source, const LONG_POINT& offset, const BBOX* limit_bbox);
    // The source's colour channels replace this tile's inside the box
    // (OP_COPY_COLOR through _compositeTile); the alpha stays.
    void replaceColor(TILE* source, const BBOX& box);

    // ----- Colour and pixel-list compositing (tile_list_composite.cpp)

    // A colour painted through a coverage over box and bbox: the first bytes
    // of the mask tile (with useMaskTile; 255 - m with invert; the clip is cut
    // to the mask's box), or full coverage. OP_BLEND (OP_BLEND_IN with
    // alphaIn) at opacity 255, else OP_BLEND_OPACITY (_IN), of (coverage
    // type, tile type); the colour is the colour, else the alternative. With
    // a condition routine for the pair and skipCondition 0, every pixel goes
    // through it (the pixel as reference and destination) before the kernel.
    // Opacity held within 0..255. -3905 for a coverage type wider than the
    // mask's pixels; 1 when the inverted mask cannot be allocated.
    void compositePixels(const BBOX& box, TILE* mask, Otype coverage_type, const std::uint8_t* colour,
                         std::int32_t opacity, Boolean useMaskTile, Boolean invert, std::uint8_t skipCondition,
                         const CONDITION_VALUES& condition, const std::uint8_t* alternative, Boolean alphaIn);
    // With use_alpha: every covered tile pixel blended toward the list's
    // pixel, OP_BLEND (opacity 255) or OP_BLEND_OPACITY of (list type, tile
    // type), the coverage the first byte of the mask list's element at the
    // same bucket index (255 without a mask list; elements past the mask's
    // bucket are left). Without: OP_OVER_OPACITY over the list walk.
    void compositePixels(PIX_VEC_LIST* list, PIX_VEC_LIST* mask_list, std::int32_t origin_x_offset,
                         std::int32_t origin_y_offset, std::int32_t opacity, Boolean use_alpha);
    // The list composited with OP_OVER_OPACITY (_IN with alphaIn, _OUT with
    // both) through the kernels (fastMode 0, or a list of another type; the
    // conditional walk when the pair has a routine, colour its second), or
    // inline without kernels (fastMode not 0, same types): plainCopy copies
    // at full opacity (one move per vector) or mixes (f s + h d) / 256 with f
    // = o + 1 above 128, h = 256 - f; otherwise the premultiplied over, also
    // weighted by the destination's alpha with alphaIn, pixels where both
    // alphas are 255 taking only the colour bytes. alphaOut, the condition
    // values and the colour play no part inline.
    void fastCompositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t opacity,
                             Boolean alphaIn, Boolean alphaOut, std::uint8_t fastMode,
                             const CONDITION_VALUES& condition, const std::uint8_t* colour, int plainCopy);
    // One stroke at a constant opacity: each vector's pixels are taken from
    // base (this tile's pixels before the stroke, same geometry), the paint
    // P[i] = (colour[i] x opacity + 127) / 255 composited over them (OP_OVER,
    // OP_OVER_IN with keepAlpha, of (list type or, for a GRAY8 list, the
    // tile's type; tile type)), through the condition routine unless
    // skipCondition, and every tile byte t moved to t + (s - t) x m / 255 by
    // the element's coverage m. The colour is required.
    void compositePixelForConstOpacity(PIX_VEC_LIST* coverage, TILE* base, std::int32_t opacity,
                                       const std::uint8_t* colour, std::uint8_t skipCondition,
                                       const CONDITION_VALUES& condition, const std::uint8_t* alternative,
                                       Boolean keepAlpha);
    // The same with the list carrying the colours: P[0] = opacity, P[i] =
    // trunc((v[i] x 255 / v[0] x opacity + 127) x R1); clear elements left;
    // the final mix t + (s - t) x B x R2 with B = t[0] v[0] (keepAlpha) or
    // 255 v[0]. A GRAY8 list carries no colours (-3905).
    void compositePixelWithConstOpacity(PIX_VEC_LIST* list, TILE* base, std::int32_t opacity,
                                        const std::uint8_t* colour, std::uint8_t skipCondition,
                                        const CONDITION_VALUES& condition, const std::uint8_t* alternative,
                                        Boolean keepAlpha);

    // ----- Buffer compositing (tile_buffer_composite.cpp)
    //
    // A buffer laid out over box (rows of (right - left + s) / s pixels) is
    // written into box and bbox: whole pixels (channel 0), colour bytes alone
    // (noAlpha: pixel bytes - 1 a pixel, the alpha left), or one byte per
    // pixel into byte `channel` of each tile pixel. The mask, when given, is a
    // tile of this tile's box and scale whose first bytes m (255 - m with
    // invert) weight W = o x m, o the opacity held within 0..255; m = 0 leaves
    // a pixel. A buffer of another type (channel 0) is first converted into
    // this tile's type (OP_COPY; colour-only pixels taken as opaque) and then
    // written as one of this type. Per byte d of the tile and v of the buffer:
    //   channel or noAlpha, mask:  (v W + d (65025 - W)) / 65025
    //   channel or noAlpha:        (d (255 - o) + v o) / 255
    //   copyBuffer, whole, mask:   every byte (v W + d (65025 - W)) / 65025
    //   copyBuffer, whole:         o = 255 a copy, else (v o + d (255 - o)) / 255
    //   compositeBuffer, whole, mask: a = the buffer alpha (0 leaves the pixel);
    //                              colour bytes (v W 255 + d (16581375 - a W))
    //                              / 16581375, the alpha kept
    //   compositeBuffer, whole:    a = 0 leaves; every byte (v o 255 + d (65025
    //                              - a o)) / 65025
    // -3903 on a read-only tile; -3906 for a mask of another box or scale;
    // -3900 for a channel outside the pixel.
    void copyBuffer(const std::uint8_t* buffer, Otype buffer_type, TILE* mask, const BBOX& box, std::int32_t opacity,
                    Boolean invert, int noAlpha, int channel);
    void compositeBuffer(const std::uint8_t* buffer, Otype buffer_type, TILE* mask, const BBOX& box,
                         std::int32_t opacity, Boolean invert, int noAlpha, int channel);
    // The first byte t of every tile pixel of box and bbox := t x b / 255, b
    // the buffer's byte (fill when b is 0); the buffer over box in elements of
    // step bytes. -3903 on a read-only tile.
    void scaleFirstChanByBuffer(const std::uint8_t* buffer, const BBOX& box, std::int32_t step, std::uint8_t fill);
    // Byte tile_byte of each tile pixel of buffer_box and bbox into byte
    // buffer_byte of the buffer element (step bytes) at its place; reads only.
    void copyChanToBuffer(std::uint8_t* buffer, const BBOX& buffer_box, std::int32_t tile_byte,
                          std::int32_t buffer_byte, std::int32_t step);
    // The same over region and bbox, the buffer's first element the region's
    // top-left pixel and its rows as long as buffer_box is wide.
    void copyChanToBufferWithin(std::uint8_t* buffer, const BBOX& buffer_box, const BBOX& region,
                                std::int32_t tile_byte, std::int32_t buffer_byte, std::int32_t step);
    // Byte tile_byte of each tile pixel under the list's elements := ((65025 -
    // o c) t + o c b) / 65025, c the element's first byte, b the buffer's byte
    // at the element's store position (the buffer over buffer_box in store
    // pixels, elements step bytes); positions outside the buffer are left.
    void compositeChanFromBuffer(PIX_VEC_LIST* coverage, std::int32_t tile_byte, std::int32_t x, std::int32_t y,
                                 std::uint32_t opacity, const std::uint8_t* buffer, const BBOX& buffer_box,
                                 std::int32_t ignored, std::int32_t buffer_byte, std::int32_t step);

    // ----- Fill-condition preview (tile_fill_condition.cpp)

    // The preview of a fill under its condition and channel choices, over
    // count RGBA8 pixels in step in three buffers: reference (the pixels
    // before the fill), second (a second source, or null; its alphas become
    // 255) and result (changed in place). The channel mask (the condition
    // routine's c3): bits 0..2 the second source's hue, saturation and value
    // choices (with a second source), bits 3..5 the colour's, each of which
    // also sets its bit 0..2 without a second source. Mask 0 copies the
    // reference; 56 and 63, and 7 without a second source, fill with the
    // opaque colour; 7 with one copies the second source; any other mask runs
    // conditionArgb8 (c1 = condition, c2 = 3, the mask, cword) and the
    // per-pixel OP_OVER of RGBA8 pixel by pixel, from full coverage with the
    // colour (given) or from the second source (value 255). A count of 0 or
    // less does nothing; failures of the colour end the call before any
    // pixel changes; a null colour: -3.
    static void compositeFillPreview(const std::uint8_t* reference, std::uint8_t* second, Boolean second_h,
                                     Boolean second_s, Boolean second_v, COLOR* colour, Boolean colour_h,
                                     Boolean colour_s, Boolean colour_v, std::uint8_t* result, std::int32_t unused,
                                     std::int32_t condition, std::int32_t count, std::uint32_t cword);

    // ----- Buffer transfers (tile_buffer_transfer.cpp). The tile-to-buffer
    // routines only read the tile and serve read-only tiles; the others test
    // editable.

    // The tile's pixels of B and bbox into the buffer over B, OP_COPY (OP_XOR)
    // of (tile type, buffer type). Rule S.
    void copyToBuffer(Otype buffer_type, const BBOX& buffer_box, std::uint8_t* buffer, Boolean use_xor);
    // The other way, cell (buffer type, tile type). Rule M.
    void copyFromBuffer(Otype buffer_type, const BBOX& buffer_box, const std::uint8_t* buffer, Boolean use_xor);
    // copyFromBuffer (no XOR), then setAlphas(alpha_box, (0, 0), alpha), in
    // one pass where they meet the same pixels of a buffer of the tile's own
    // 4-byte type (each pixel copied a word at a time with its alpha set).
    void copyFromBufferWithAlpha(Otype buffer_type, const BBOX& buffer_box, const std::uint8_t* buffer,
                                 const BBOX& alpha_box, std::uint8_t alpha);
    // The rows that one pass of copyFromBufferWithAlpha copies: row r (0 ..
    // rows - 1) of `columns` 4-byte pixels from from + r * from_row to to +
    // r * to_row, each through copyWordsWithFirstByte. False (nothing set)
    // where it would not take one pass, or the tile is not editable: the
    // caller then calls copyFromBufferWithAlpha. A store copies the rows of
    // the tiles side by side in the buffer's own order with it.
    struct BUFFER_ROWS {
        const std::uint8_t* from = nullptr;
        std::uint8_t* to = nullptr;
        std::ptrdiff_t from_row = 0, to_row = 0;
        std::int32_t rows = 0, columns = 0;
    };
    bool viewAlphaCopyRows(Otype buffer_type, const BBOX& buffer_box, const std::uint8_t* buffer,
                           const BBOX& alpha_box, BUFFER_ROWS* rows) const noexcept;
    // count 4-byte pixels from `from` into `to` (the same place allowed), the
    // first byte of each := value; a word at a time, the mask built from
    // bytes so that the first byte is the one replaced in any byte order.
    static void copyWordsWithFirstByte(const std::uint8_t* from, std::uint8_t* to, std::int32_t count,
                                       std::uint8_t value) noexcept;
    // Colour channels only (pixel bytes - 1 a pixel): OP_COPY_COLOR of (tile
    // type, buffer type) through whole pixels at the tile pixel's alpha; only
    // the buffer's own bytes are written. Rule S.
    void copyColorToBuffer(Otype buffer_type, const BBOX& buffer_box, std::uint8_t* buffer);
    // The colour channels of the buffer (read as pixels at the tile pixel's
    // alpha) replace the tile's; the alpha stays.
    void copyColorFromBuffer(Otype buffer_type, const BBOX& buffer_box, const std::uint8_t* buffer);
    // Each buffer pixel := (255, m, m, ...) with m the tile pixel's first byte.
    void expandToBuffer(Otype buffer_type, const BBOX& buffer_box, std::uint8_t* buffer);
    // A buffer with this tile's geometry: the first byte of each buffer pixel
    // into the first byte of the tile pixel, inside box. Rule M.
    void copyFirstBytesFromBuffer(Otype buffer_type, const BBOX& box, const std::uint8_t* buffer);
    // The same geometry and box, the first byte of each buffer pixel v
    // combined as a coverage with the tile pixel's first byte d:
    // d := v + (255 - v) d / 255 (rounded as the GRAY8 OP_OVER block kernel),
    // so that coverages of several sources unite. Rule M.
    void compositeFirstBytesFromBuffer(Otype buffer_type, const BBOX& box, const std::uint8_t* buffer);
    // The same geometry and box, the tile pixel's first byte d scaled by the
    // buffer pixel's first byte v as a coverage: d := (d v + 127) / 255.
    // Rule M.
    void multiplyFirstBytesFromBuffer(Otype buffer_type, const BBOX& box, const std::uint8_t* buffer);
    // A full-resolution buffer over B of this tile's type sampled every
    // factor-th pixel: this tile's stored pixel (i, j) takes the buffer pixel
    // at (factor x (left + i), factor x (top + j)) where B holds it.
    void sampleFromBuffer(const std::uint8_t* buffer, const BBOX& buffer_box, std::int32_t factor);
    // A buffer with this tile's geometry over this tile inside box: OP_OVER of
    // (buffer type, tile type). Rule M.
    void compositeTileBuffer(Otype buffer_type, const BBOX& box, const std::uint8_t* buffer);

    // ----- Image calculations (tile_modify.cpp)

    // Every pixel of this tile := pixModifyTable[type][mode] of the pixels at
    // the same store position in the first, second and third stores (as many
    // as given; null for the others). Checked before any pixel changes:
    // editable (-3903); a routine for the type and mode, the sources the mode
    // reads, parameters where the mode reads them, stores of this tile's
    // type, scale and (for a store tile) store geometry (-3900 "Mode not
    // supported"); a divisor of 0 in modes 0 and 1 (-3907). Source tiles are
    // given back also after a failure.
    void modifyPixels(std::int32_t mode, const void* params, std::intptr_t value, PIX_STORE* first,
                      PIX_STORE* second, PIX_STORE* third);
    // This tile's pixels composited into a buffer over box kept at reduction
    // factor buffer_scale: OP_OVER_OPACITY (OP_BLEND_OPACITY when blend, the
    // tile pixel its own colour) of (tile type, buffer type).
    void modifyPixelsToBuffer(Otype buffer_type, const BBOX& box, std::uint8_t* buffer, const BBOX& area,
                              std::int32_t value, std::int32_t buffer_scale, Boolean blend);
    // The installed kernels over area and box and bbox: each buffer pixel (at
    // factor d) takes the tile pixel under its top-left store position. Pairs
    // of d and this tile's scale s: d = s, s = 1, or d = 1; any other -3900
    // "Mode not supported", nothing written.
    void _modifyPixelsToBuffer(const BBOX& box, std::int32_t buffer_pixel_bytes, std::uint8_t* buffer,
                               const BBOX& area, std::int32_t value, std::int32_t buffer_scale,
                               Boolean colour_is_source);

    // ----- Scratch kernels of the current call

    void setKernels(const KERNEL_PAIR& kernels) noexcept { kernels_ = kernels; }
    const KERNEL_PAIR& viewKernels() const noexcept { return kernels_; }
    ConditionRoutine viewConditionRoutine() const noexcept { return condition_routine_; }
    ModifyRoutine viewModifyRoutine() const noexcept { return modify_routine_; }

private:
    friend class TILE_VECTORS;

    // How the rows and columns of a clip are counted (see the writers).
    enum COUNT_RULE { SPANNED, MEASURED };
    // The stored pixels of a clip inside bbox: the first one and the counts,
    // cut to the tile's extent.
    struct SPAN {
        std::int32_t row = 0, column = 0;    // first stored row and column
        std::int32_t rows = 0, columns = 0;  // to walk
        std::uint8_t* first = nullptr;       // address of the first pixel
    };
    // The place of the same clip in a buffer laid out over a box.
    struct BUFFER_PLACE {
        std::ptrdiff_t first = 0;       // index of the clip's first buffer pixel
        std::int32_t row_pixels = 0;    // pixels of one buffer row
    };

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
    // The first byte of every pixel of box and bbox := value (rule M).
    void setFirstBytes(const BBOX& box, std::uint8_t value);
    // -3903 at the location when the tile is not editable.
    bool checkEditable(const char* location) const;
    // Where the source tile (of this tile's type and scale: -3905, -3906
    // otherwise, and -3903 for a tile not editable) lies over this one inside
    // box: its first pixel in each and the counts; false when nothing.
    struct OVERLAP {
        std::uint8_t* mine = nullptr;
        const std::uint8_t* theirs = nullptr;
        std::int32_t rows = 0, columns = 0;
    };
    bool overlapWith(TILE* src_tile, const BBOX& box, const LONG_POINT& offset, const char* location,
                     OVERLAP* overlap);
    // Byte src_chan of each source pixel combined into byte dest_chan of the
    // pixel it lands on (d := op(d, s)), rule M; the checks of
    // copyOneChanFrom.
    template <class BYTE_OP>
    void byteWalk(TILE* source, std::int32_t src_chan, std::int32_t dest_chan, const LONG_POINT& offset,
                  const BBOX* limit_bbox, const char* location, BYTE_OP op);
    // The span of clip (inside bbox); false when the clip is empty.
    bool spanOf(const BBOX& clip, COUNT_RULE rule, SPAN* span) const noexcept;
    // The span of buffer_box clipped to bbox, cut to the buffer's extent too,
    // and its place in the buffer; false when nothing is left.
    bool bufferSpanOf(const BBOX& buffer_box, COUNT_RULE rule, SPAN* span, BUFFER_PLACE* place) const noexcept;
    // One pixel through the installed kernels: the per-pixel cell, else the
    // block cell over one pixel.
    void runOnePixel(const std::uint8_t* source, std::uint8_t* destination, std::int32_t value,
                     const std::uint8_t* colour) const;

    // The walkers of the writers. The list walk: each vector's part inside
    // the tile through the installed kernels, the colour fixed (step 0) or,
    // when null, the vector's own pixel; vectors skip..skip + limit - 1.
    void writePixVecList(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value,
                         const std::uint8_t* colour, std::int32_t skip = 0, std::int64_t limit = INT64_MAX);
    // A list writer: the editable test (-3903 at the location), the
    // operation's kernels for (list type, tile type), then the conditional
    // walk when not plain and the pair has a condition routine, else the list
    // walk.
    void writeListWith(const char* location, PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t op,
                       std::int32_t value, const std::uint8_t* colour, Boolean plain = TRUE,
                       const CONDITION_VALUES& condition = CONDITION_VALUES{}, const std::uint8_t* second = nullptr,
                       std::int32_t skip = 0, std::int64_t limit = INT64_MAX);
    // The conditional list walk (per pixel: condition routine, then kernel).
    void writePixVecListIf(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value,
                           const std::uint8_t* colour, const CONDITION_VALUES& condition,
                           const std::uint8_t* second, std::int32_t skip = 0, std::int64_t limit = INT64_MAX);
    // The list walk with the colour operand read from a buffer over a box.
    void writePixVecListWithBuffer(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t value,
                                   const std::uint8_t* buffer, const BBOX& buffer_box, std::int32_t buffer_bytes);
    // The box walk: one block call over the clip (rule S), source and colour
    // fixed.
    void writeBBox(const BBOX& box, const std::uint8_t* source, std::int32_t value, const std::uint8_t* colour);
    // The conditional walk over a span: for every pixel the condition
    // routine with the pixel as reference and destination, the source and
    // colour pointers reset first, then the kernel. The source steps by its
    // own steps (0 for a constant), the colour stays.
    void writeSpanIf(const SPAN& span, const std::uint8_t* source, std::ptrdiff_t source_step,
                     std::ptrdiff_t source_row_step, std::int32_t value, const std::uint8_t* colour,
                     Boolean colour_given, const CONDITION_VALUES& condition);
    // The constant-opacity stroke of both forms (the list carries the colours
    // when colours_in_list).
    void compositeConstOpacity(PIX_VEC_LIST* list, TILE* base, std::int32_t opacity, const std::uint8_t* colour,
                               std::uint8_t skipCondition, const CONDITION_VALUES& condition,
                               const std::uint8_t* alternative, Boolean keepAlpha, bool colours_in_list,
                               const char* location);
    // copyBuffer (composite false) and compositeBuffer.
    void writeBuffer(bool composite, const std::uint8_t* buffer, Otype buffer_type, TILE* mask, const BBOX& box,
                     std::int32_t opacity, Boolean invert, int noAlpha, int channel, const char* location);
    // One byte of every pixel of a clip into buffer elements laid out from
    // the clip's first pixel with rows of row_pixels elements.
    void copyChanInto(std::uint8_t* buffer, const BBOX& clip, std::ptrdiff_t first, std::int32_t row_pixels,
                      std::int32_t rows, std::int32_t columns, std::int32_t tile_byte, std::int32_t buffer_byte,
                      std::int32_t step);
    // The inline path of fastCompositePixels over one vector's part.
    void fastCompositeRun(const Proc_Data& record, std::int32_t opacity, Boolean alphaIn, int plainCopy);
    // Installs the kernels of the operation for (source type, this type) and
    // the condition routine of the pair, and answers whether the conditional
    // walk runs (not plain and a routine exists).
    bool installConditional(Otype source_type, std::int32_t op, Boolean plain);
    // The reference tile of the conditional walks: the page's previous
    // version (null for a buffer tile, whose pixels are their own
    // reference), and its return.
    TILE* viewReferenceTile();
    // Gives a tile borrowed from a store back, also after a failure (the
    // failure stays pending for the caller).
    static void giveBack(PIX_STORE* store, TILE* tile);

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
    ConditionRoutine condition_routine_ = nullptr;
    ModifyRoutine modify_routine_ = nullptr;
};

// The vectors of a list, each related to a tile: next gives each vector with
// its Proc_Data (count 0 when it misses the tile), from vector skip on, at
// most limit of them, and answers false at the end of the list or after a
// failure of the list's cursor or of initForPixVec.
class TILE_VECTORS {
public:
    TILE_VECTORS(const TILE* tile, PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t step = 1,
                 std::int32_t skip = 0, std::int64_t limit = INT64_MAX);
    bool next(Proc_Data* record, PIX_VEC** vector = nullptr);

private:
    const TILE* tile_;
    PIX_VEC_LIST* list_;
    std::int32_t x_, y_, step_;
    std::int64_t left_;
    PIX_VEC* vector_ = nullptr;
    Boolean found_ = FALSE;
    bool started_ = false;
    std::int32_t skip_;
};
