// PIX_STORE: the abstract tiled, paged pixel store.
//
// A store is a rectangle of pixels of one pixel type cut into a grid of equal
// tiles, one tile per page. It is a persistent object (class id 303, body 4,
// links 4) and the base of every concrete store, which supplies the pages
// (page caches, page lists, a container, an object file). The base owns the
// geometry, creation, tile access and the page arithmetic; pixels are read
// and written only through TILE windows the store opens over one page at a
// time.
//
// Coordinates
//  - image units: the picture at full resolution. The store's bbox, every box
//    given to the store and tile boxes are in image units.
//  - store pixels: the pixels held. With scale s the store keeps one pixel for
//    every s x s block of image units; a tile of W x H store pixels covers
//    (W x s) x (H x s) image units (its span).
//
// Invariants after creation from width w, height h, scale s, tile width tw
// and height th (store pixels):
//  1. bbox = (0, 0, w - 1, h - 1); span x = tw x s, span y = th x s;
//     columns = ceil(w / span x), rows = ceil(h / span y).
//  2. Page n is the tile in row n / columns and column n mod columns; pages
//     run row by row from the top left.
//  3. The tile (row, column) covers top = row x span y, left = column x span
//     x, right = left + span x - 1, bottom = top + span y - 1; the last row
//     and column may reach beyond the bbox.
//  4. A page holds th rows of tw pixels of the store's type, packed.
//  5. An unset store (after construction, a failed creation, removeData or
//     freeData) has the empty bbox (0, 0, -1, -1) and a zero tile grid.
//
// Tiles are borrowed: every routine opens a tile (viewTile, editTile, ...),
// works on it and gives it back with releaseTile, also on failure.
//
// Failures go on the status stack: 1 out of memory; -3 "Invalid invocation of
// the method" from the operations a concrete store must supply; -30801 "store
// not set"; -30803 "Improper Scale factor"; -30804 "Invalid store geometry"
// (a pixel type outside 1..14, a tile larger than a page can be, a page too
// small for its tile); -30805 "Tile outside the store"; 10000 (silent) when
// the page pool refuses a store's size.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class COLOR;
class PIX_STORE_EFFECT;
class FOREIGN_RASTER_FILE;
class PIX_TILE_SINK;
class OP_RASTER_MGR;
class OS_FILE;
class PAGE;
class PAGES;
class PICTURE;
class TILE;
class VL_PATH;

inline constexpr Status_Code PIX_STORE_NOT_SET = -30801;
inline constexpr Status_Code PIX_STORE_IMPROPER_SCALE = -30803;
inline constexpr Status_Code PIX_STORE_BAD_GEOMETRY = -30804;
inline constexpr Status_Code PIX_STORE_TILE_OUTSIDE = -30805;
inline constexpr const char* MSG_PIX_STORE_NOT_SET = "store not set";
inline constexpr const char* MSG_PIX_STORE_IMPROPER_SCALE = "Improper Scale factor";
inline constexpr const char* MSG_PIX_STORE_BAD_GEOMETRY = "Invalid store geometry";
inline constexpr const char* MSG_PIX_STORE_TILE_OUTSIDE = "Tile outside the store";
inline constexpr Status_Code PIX_STORE_UNKNOWN_TILE_KIND = -30802;
inline constexpr const char* MSG_PIX_STORE_UNKNOWN_TILE_KIND = "unknow tile type";
inline constexpr const char* MSG_PIX_STORE_TYPE_NOT_CORRECT = "pix_type not correct";

// Tile sides chosen by the store: 128 by default, at most this many pixels.
inline constexpr std::uint32_t PIX_STORE_DEFAULT_TILE_SIDE = 128;
inline constexpr std::uint32_t PIX_STORE_TILE_PIXELS = 16384;

class PIX_STORE : public PERS_OBJECT, public Q418_PACKED_STORE {
public:
    static constexpr Otype CLASS_ID = 303;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    // Unset; scale 1, opacity 255; the background colour an RGB colour with
    // the palette's background (black without a host). No memory: 1 at
    // "PIX_STORE::PIX_STORE( ImplConstr )".
    explicit PIX_STORE(const ImplConstr& ic);
    ~PIX_STORE() override;

    // ----- Creation and geometry

    // The one creation routine. Width and height at least 1 (else -30801),
    // type 1..14 (else -30804), scale at least 1 (else -30803). A tile side
    // of 0 is chosen: 128, or the image's extent at the scale when that is
    // smaller, the other side then 16384 divided by it, at most the extent;
    // chosen sides lie in 1..16384. With a fill colour the fill pixel is the
    // colour's value in the store's type with the alpha given. Then the
    // concrete store's __create. Any failure leaves the store unset.
    void _create(std::uint32_t width, std::uint32_t height, Otype type, std::uint32_t tile_width,
                 std::uint32_t tile_height, float resolution, COLOR* fill, std::int32_t scale, Boolean flag,
                 std::int32_t alpha);
    void createWithColor(std::uint32_t width, std::uint32_t height, Otype type, float resolution, COLOR* fill,
                         std::uint32_t tile_width, std::uint32_t tile_height, std::int32_t scale, std::int32_t alpha);
    void createBlank(std::uint32_t width, std::uint32_t height, Otype type, std::uint32_t tile_width,
                     std::uint32_t tile_height, std::int32_t alpha);
    // The geometry of a store being loaded (row and tile sizes in bytes).
    void _setGeometry(std::uint32_t row_bytes, std::uint32_t height, const BBOX& effective_bbox, Otype type,
                      std::uint32_t tile_row_bytes, std::uint32_t tile_height, std::uint32_t scale);
    // Unset: bbox empty, tile grid, spans and type 0; scale and effective box
    // kept.
    void _resetGeometry() noexcept;

    void viewBBox(BBOX* box) const noexcept { *box = bbox_; }
    void viewEffectiveBBox(BBOX* box) const noexcept { *box = effective_bbox_; }
    bool isSet() const noexcept { return !bbox_.isEmpty(); }
    // -30801 on an unset store.
    void viewSize(std::uint32_t* width, std::uint32_t* height);
    void viewPixelType(Otype* type);
    // The type without the check (0 when unset).
    Otype pixelType() const noexcept { return pixel_type_; }
    void viewTileSize(std::uint32_t* tile_width, std::uint32_t* tile_height) const noexcept;
    void viewTileExtent(std::uint32_t* span_x, std::uint32_t* span_y) const noexcept;
    void viewTileCounts(std::uint32_t* rows, std::uint32_t* columns) const noexcept;
    // width x height x (bytes per pixel - 1): the colour bytes without alpha.
    void viewColorDataSize(std::int64_t* size) const noexcept;
    void viewTileBBox(std::int32_t row, std::int32_t column, BBOX* box) const noexcept;
    void viewPageBBox(std::uint32_t page, BBOX* box) const noexcept;
    // The tiles a box meets, clipped to the store; (0, 0, -1, -1) when none.
    void viewTileRange(const BBOX& box, std::int32_t* first_row, std::int32_t* first_column, std::int32_t* last_row,
                       std::int32_t* last_column) const noexcept;
    // The image-unit box of the tiles whose pages are cached.
    void viewCachedBBox(BBOX* box);
    std::uint32_t scaleFactor() const noexcept { return scale_; }
    std::uint32_t viewOpacity() const noexcept { return opacity_; }
    void setOpacity(std::uint32_t opacity) noexcept { opacity_ = opacity; }
    COLOR* viewBackgroundColor() const noexcept { return background_; }
    // The fill pixel a concrete store keeps (bytes per pixel bytes), or null.
    const std::uint8_t* viewFillPixel() const noexcept { return has_fill_ ? fill_pixel_ : nullptr; }
    void setFillPixel(const std::uint8_t* pixel) noexcept;

    // ----- Tiles (a new TILE the caller gives back with releaseTile)

    void viewTile(std::int32_t row, std::int32_t column, TILE** tile_ptr);
    void viewUnmodTile(std::int32_t row, std::int32_t column, TILE** tile_ptr);
    void viewPreviousTile(std::int32_t row, std::int32_t column, TILE** tile_ptr);
    void viewMarkedTile(std::int32_t row, std::int32_t column, TILE** tile_ptr);
    void viewBuiltTile(std::int32_t row, std::int32_t column, TILE** tile_ptr);
    void _editTile(std::int32_t row, std::int32_t column, TILE** tile_ptr);
    void editTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) { _editTile(row, column, tile_ptr); }
    // editTile for a caller that writes every stored pixel of the tile before
    // anything reads it: a page made new for it is not zeroed first (bytes of
    // the page past the tile's pixels still are).
    void editWholeTile(std::int32_t row, std::int32_t column, TILE** tile_ptr);
    void viewLayerTile(std::int32_t row, std::int32_t column, TILE** tile_ptr);
    void checkoutTile(std::int32_t row, std::int32_t column, TILE** tile_ptr);
    // Frees the tile's page and deletes the tile when the store is set and no
    // cursor is attached to the tile; otherwise the caller keeps the tile.
    void releaseTile(TILE* tile_ptr);
    // releaseTile on a failure path (the failure stays reported); the
    // pointer becomes null. Nothing for a null tile.
    void releaseTileAfterFailure(TILE*& tile_ptr);

    // ----- Copying and whole-store operations (pix_store_copy.cpp)
    //
    // The tile-pair walk: the box is clipped to the source; for every source
    // tile (rows, then columns) whose box moved by minus the offset meets
    // this store, the source tile is opened and every destination tile it
    // meets is opened for editing, written and released in turn. Source
    // pixel p goes to p - offset. At most one tile of each store is open.

    // Copies the box of the source to box - offset. tile_kind opens the
    // source tiles: 0 current, 1 as committed, 2 previous (else -30802 "unknow
    // tile type"). Both channels 0 or more: byte source_channel of each
    // pixel into byte target_channel, nothing else; otherwise whole pixels,
    // converted. Then, with opacity in 0.0..1.0 and a store type with alpha
    // (not 2, 0 or 14), the alpha of the copied pixels := trunc(opacity x
    // 255); outside that range alpha stays as copied.
    void copyFrom(PIX_STORE* source, const BBOX& box, LONG_POINT& offset, float opacity, std::int32_t source_channel,
                  std::int32_t target_channel, std::int16_t tile_kind);
    // Every byte of each pixel whose mask value m (the mask's first byte) is
    // not 255 := byte x m / 255.
    void applyMaskFrom(PIX_STORE* mask, const BBOX& box, LONG_POINT* offset);
    // The alpha (first byte) a of each pixel of box - offset scaled by the
    // first byte b of the other store's pixel over it: a := (a b + 127) /
    // 255, tile by tile; the colour bytes stay. Both stores of one scale.
    void multiplyAlpha(PIX_STORE* other, const BBOX& box, LONG_POINT& offset);
    // The source over this store (TILE::compositeTile) at opacity / 255,
    // premultiplied when premultiplied is not 0; progress by source tile row.
    void compositeFrom(PIX_STORE* source, const BBOX& box, LONG_POINT* offset, std::int32_t opacity,
                       std::int32_t premultiplied);
    // The source over this store with the alphas united
    // (TILE::compositeOverTile) at the weight opacity (0..255); progress by
    // source tile row.
    void compositeOverFrom(PIX_STORE* source, const BBOX& box, const LONG_POINT& offset, std::int32_t opacity);
    // Creates this store as a converted copy of the source (its size, tiles,
    // resolution and scale), page by page; with a reduced store, every f-th
    // pixel of every f-th row also goes into its tile (0, 0), f the larger of
    // the ceilings of width and height ratios. Commits. Two types the kernels
    // do not convert between (alpha with HSV to or from any other type)
    // report -3900 "Mode not supported" and make nothing.
    void createConverted(PIX_STORE* source, Otype type, std::int32_t alpha, PIX_STORE* reduced);
    // Creates this store from an opened image file page by page (see
    // FOREIGN_RASTER_FILE): the file's size and resolution, the default tile
    // size; each page filled by the file, sampled into tile (0, 0) of the
    // reduced store when one is given (as createConverted does), then handed
    // to the display when one is given (the picture). Commits. A file whose
    // tiling differs from the store's: -3. A failure (the file's, or the
    // user's stop) leaves this store unset.
    void create(FOREIGN_RASTER_FILE* file, Otype type, std::int32_t alpha, PIX_TILE_SINK* display,
                PIX_STORE* reduced);
    // Copies every tile of the source (type 0: the source's type). An unset
    // store is created first in the source's shape, filled with the source's
    // background colour at alpha 0; a set one is opened for editing. Copies
    // the content flag, commits and closes. A failure leaves a store that was
    // unset unset again; a store that was set keeps what it held before the
    // failing tile (no data is dropped).
    void copyWholeFrom(PIX_STORE* source, Otype type);
    // Repeats the pattern store (its bbox starting at 0, 0) over the whole
    // store; each written tile's alpha := opaque.
    void fillWithPattern(PIX_STORE* pattern);
    // Every pixel's alpha := trunc(opacity x 255) (types with alpha only);
    // with an area, the pixels of the area (image units) only.
    void setUniformAlpha(float opacity);
    void setUniformAlpha(float opacity, const BBOX& area);
    // setUniformAlpha over the area, the same bytes, but a tile whose alphas
    // there are the value already is only read: a store that keeps versions
    // of its pages makes no new one for it.
    void keepUniformAlpha(float opacity, const BBOX& area);
    // Reads rows first_x..last_x from row to the end of its band of tiles
    // into *buffer (allocated with new[] when null: b x (n x tile height + 1)
    // bytes), rows back to back; last_row := the last row read. The store
    // must be set and of that type (else -30801 "pix_type not correct").
    void getOneBandPixels(char** buffer, Otype type, std::int32_t first_x, std::int32_t last_x, std::int32_t row,
                          std::int32_t& last_row);
    // The interest bbox := the exact bounding box of the pixels that differ
    // from the reference (same type and size, else -30801); none when no
    // pixel differs.
    void setInterestBBox(PIX_STORE* ref_pix_store_ptr);
    // The interest bbox, null when there is none.
    const BBOX* viewInterestBBox() const noexcept { return interest_bbox_; }
    // The whole store as device-independent rows, top-down: 4 bytes a pixel
    // B, G, R, A, or 3 bytes B, G, R with rows padded to 4 bytes. The caller
    // gives ((w x b + 3) & ~3) x h bytes, w and h in store pixels.
    void copyToDIBBuffer(std::int32_t bytes_per_pixel, char* buffer, std::int32_t unused);
    // Creates the unset target as this store reduced by the factor: target
    // pixel (x, y) takes this store's pixel (left + a x, top + a y), read
    // from the previous version of the tiles.
    void reduceInto(std::uint32_t factor, PIX_STORE* target);

    // ----- Pixel buffers and effects (pix_store_buffers.cpp)
    //
    // A buffer is the box's pixels (store pixels) row by row, top first,
    // unpadded, in the pixel type asked for; buffers handed out are freed
    // with freeBuffer. use_current FALSE reads the previous version.

    void viewPixelBuffer(Otype type, const BBOX& box, char** buffer, Boolean use_current, Boolean alpha_last);
    void copyToPixelBuffer(Otype type, const BBOX& box, char* buffer, Boolean use_current);
    // Colour bytes only (bytes per pixel - 1 a pixel).
    void viewColorBuffer(Otype type, const BBOX& box, char** buffer, Boolean use_current);
    void copyToColorBuffer(Otype type, const BBOX& box, char* buffer, Boolean use_current);
    // A buffer of the right size, not filled (null for an empty box).
    void createPixelBuffer(Otype type, const BBOX& box, char** buffer);
    void freeBuffer(char* buffer);
    // Writes the buffer (of the type given) into the box.
    void putPixelBuffer(Otype type, const BBOX& box, char* buffer, Boolean unused);
    // A buffer of the type over the box sets every stored pixel of the tile
    // (the tile lies inside the box and the store, and the buffer is of the
    // store's type on the store's pixel grid).
    bool isTileCoveredBy(std::int32_t row, std::int32_t column, const BBOX& box, Otype type) const noexcept;
    // One channel, ceiling(bits / 8) bytes a sample.
    void viewChanBuffer(std::int32_t chan, const BBOX& buffer_bbox, char** buffer, Boolean use_current);
    // Runs the effect over the box: a store effect works on this store (its
    // opacity left as given, later writes composite through it); otherwise
    // the effect's pixels replace the box's, tile by tile, computed from the
    // previous version of each tile.
    void effect(const BBOX& box, PIX_STORE_EFFECT* effect, std::int32_t opacity);
    // The source box of the source shown scaled in the target box of this
    // store (nearest pixel: x0 maps to trunc(x0 x ratio + 0.5)); grey and
    // CMYK sources with alpha through ARGB. Commits.
    void bitCopyFrom(PIX_STORE* source, const BBOX& source_box, const BBOX& target_box);

    // ----- Whole-store fills and buffer writes (pix_store_fills.cpp)

    // How writeBuffer takes its buffer: whole pixels of the store's type,
    // colour bytes alone (bytes per pixel - 1 a pixel), or whole pixels
    // composited over the store's pixels at the store's opacity.
    enum WRITE_BUFFER_MODE : std::int32_t { WRITE_WHOLE = -2, WRITE_COLORS = -1, WRITE_COMPOSITE = 0 };
    // The buffer (the box's store pixels, rows from the top) into the box,
    // tile by tile in row-major order. Below opacity 255 every mode
    // composites at the store's opacity; at 255 WRITE_WHOLE replaces whole
    // pixels, WRITE_COLORS the colour bytes, WRITE_COMPOSITE composites at
    // full opacity. An empty box writes nothing.
    void writeBuffer(char* buffer, const BBOX& box, std::int32_t mode);
    // writeBuffer(WRITE_WHOLE) followed by setUniformAlpha(opacity, box),
    // tile by tile: each tile's alphas are set while its pixels are fresh,
    // not in a second pass over the store. The same bytes as the two calls.
    void writeBufferWithAlpha(char* buffer, const BBOX& box, float opacity);
    // The colour in the store's type, its first byte trunc(opacity x 255 +
    // 0.5), into every pixel of every tile (also beyond the bbox).
    void fillWithColor(COLOR* colour, float opacity);
    // TILE::modifyPixels with the operation over every tile, the colour's
    // ARGB pixel (when given) as its value; commits nothing.
    void applyTileOperation(std::int32_t operation, void* parameter, COLOR* colour, PIX_STORE* first,
                            PIX_STORE* second, PIX_STORE* third);
    // Creates this store as the opaque ARGB copy (255, g, g, g) of a grey
    // store without alpha; any other source leaves this store as it is.
    void createRgbFromGray(PIX_STORE* grey);
    // Opens for editing, sets the effective box (__updateEffectiveBBox),
    // commits and closes.
    void setEffectiveBBox(const BBOX& box);
    // The effective box, or the bbox when the effective box is all zeros.
    BBOX viewProcessedBBox() const noexcept;

    // ----- Shear, flip and rotate (pix_store_turns.cpp)
    //
    // Each reads the processed box of this store and creates the unset
    // result; the point (when given) moves with its pixel. Angles in radians,
    // positive counterclockwise on screen.

    // Factors quantised to v / 500; x then y when both are non-zero; both
    // below 1/500 copy the box.
    void shear(float x_factor, float y_factor, PIX_STORE* result, LONG_POINT* point);
    // Mirror about the axis at the angle from the horizontal: the exact flip
    // about the nearest of the four axes, then a rotation by twice the rest.
    void flip(float axis_angle, PIX_STORE* result, LONG_POINT* point);
    // Quarter and half turns exact; anything else through three shears
    // (after the nearest quarter turn beyond 45 degrees). With fit the result
    // is the rotated box's bounding box.
    void rotate(float angle, PIX_STORE* result, LONG_POINT* point, Boolean fit);
    // The exact flip (turn) of a part of this store, read in place: the
    // bytes flip (rotate) gives for a store holding only that part, whose
    // type, background, scale and resolution like has (the result takes
    // them), the point moving from this store's coordinates to the
    // result's. FALSE, nothing done, when the move is not exact, this store
    // is unset or not at scale 1, or the part leaves its box; TRUE once
    // taken (its failures on the status stack).
    bool flipPartExactly(float axis_angle, const BBOX& part, PIX_STORE* like, PIX_STORE* result, LONG_POINT* point);
    bool rotatePartExactly(float angle, const BBOX& part, PIX_STORE* like, PIX_STORE* result, LONG_POINT* point);

    // ----- Scaling and resampling (pix_store_scale.cpp)

    // Linear interpolation where a side grows, area averaging where it
    // shrinks; columns first. Factors within 0.01 of 1 count as 1.
    // resolution: the bits of a float resolution, 0 for this store's.
    void scale(float x_factor, float y_factor, PIX_STORE* result, std::int32_t resolution, LONG_POINT* point);
    // Enlargement of the source's processed box by the whole-number ratio
    // to / from (reduced to lowest terms first) across its columns (X) or
    // rows (Y) into the unset result: the new side is ceil(side x to /
    // from), the other side kept, the pixels interpolated as by `scale` (a
    // ratio below 1 averages as `scale` does). A ratio with a term of 0 or
    // below gives -30804 at "PIX_STORE::____scaleInX( int, int, PIX_STORE *,
    // PIX_STORE *, long  )" (Y: its own text).
    void ____scaleInX(std::int32_t from, std::int32_t to, PIX_STORE* source, PIX_STORE* result,
                      std::int32_t resolution);
    void ____scaleInY(std::int32_t from, std::int32_t to, PIX_STORE* source, PIX_STORE* result,
                      std::int32_t resolution);
    // Fills this (created) store from the source by point sampling; stores of
    // different bytes per pixel give -30801.
    void resampleFrom(PIX_STORE* source);
    // Creates this store as one tile: the box of the source reduced by the
    // least whole factor that fits the maxima (0 or less: 128).
    void createThumbnailFrom(PIX_STORE* source, BBOX box, std::int32_t max_width, std::int32_t max_height,
                             Boolean keep_scale);

    // ----- General warp (pix_store_warp.cpp)

    // Renders this store through the row-major projective matrix into the
    // unset target covering the region, bilinear inside, a one-pixel soft
    // edge along the outline. The matrix and any non-zero multiple of it
    // (negated included) give the same target; target pixels whose preimage
    // lies beyond the horizon from the source's centre stay clear.
    void perspectiveFrom(const float matrix[3][3], PIX_STORE* target, const LONG_POINT& origin,
                         LONG_POINT& mapped_origin, const FLOAT_BBOX& target_region, Boolean fade_edges);

    // ----- Undo and redo with redisplay (pix_store_levels.cpp)

    // One step back or forward, then every changed tile redrawn on the
    // picture through a read-only tile at the store's scale; a redisplay that
    // fails marks the whole picture for redrawing instead. With done, whether
    // a step was taken.
    void _undo(PICTURE* picture, Boolean* done = nullptr);
    void _redo(PICTURE* picture, Boolean* done = nullptr);
    void undoWithDisplay(PICTURE* picture) { _undo(picture); }
    void redoWithDisplay(PICTURE* picture) { _redo(picture); }

    // ----- The container's packed store

    // Page n's tile: its box in store pixels (row x tile height, column x
    // tile width, ...), its size (0 for an empty box), the bytes per pixel,
    // and the offset of its first pixel in a whole-store buffer of rows of
    // bbox-width pixels. Stores kept in packed containers override it.
    void viewPageGeometry(std::int32_t page_number, std::int64_t* offset, std::int32_t* columns,
                          std::int32_t* rows, std::int32_t* bytes_per_pixel, BBOX* box) override;
    // Bytes of the packed data area: only stores kept in packed containers
    // have one; here -3.
    std::int64_t viewColorDataSize() override;
    // TRUE while the stored bytes of a packed data area (laid out as
    // viewPageGeometry says) may be written straight to the store's file:
    // createConverted then fills the pages through one buffer of its own
    // instead of the page cache. Here FALSE.
    virtual bool writesStoredBytesStraight() { return false; }
    // length stored bytes at offset from the data area's start; here -3.
    virtual void writeStoredBytes(std::int64_t offset, std::int64_t length, const char* bytes);

    // ----- Operations the concrete stores supply (here -3 unless noted)

    virtual void transferModifiedPages(PAGES* pages);
    virtual void undo(PAGES** pages, Boolean* done);
    virtual void softRollback();
    virtual void redo(PAGES** pages, Boolean* done);
    virtual void undoAll(PAGES** pages, Boolean* done);
    virtual void redoAll(PAGES** pages, Boolean* done);
    virtual void setSrcRasterFile(PIX_STORE* store);
    virtual void setPicture(PICTURE* picture);
    virtual Boolean isRasterFile();    // 0
    virtual Boolean isSimpleRaster();  // 0
    virtual Boolean viewStateFlag();   // FALSE
    virtual Boolean hasPixelData();    // FALSE
    virtual void removeData();         // _resetGeometry
    virtual void freeData();           // _resetGeometry
    virtual void commit();
    virtual void softCommit();
    virtual void merge();
    virtual void mark();
    virtual void build();
    virtual void unBuild();
    virtual void freeze();
    virtual void defrozen();
    virtual void updateFrozenLevelFrom(PIX_STORE* src_store_ptr);
    virtual void commitFrozenLevel();
    virtual void open(Boolean read_only);
    virtual void close(Boolean read_only);
    virtual void softAcquire(std::int32_t levels);
    virtual void rollback();
    // How a store kept in its object file compresses its pixels: level -1
    // raw, 0..3 JPEG from finest to coarsest. Nothing for the stores that
    // keep their pages as they are.
    virtual void setCompressLevel(std::int32_t level) { (void)level; }
    virtual void duplicate(PIX_STORE** store_ptr);
    virtual void duplicate(OP_RASTER_MGR* manager, PIX_STORE* store);
    virtual void duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr);
    virtual void changeTo(OS_FILE* shared_os_file_ptr);
    virtual void changeTo(VL_PATH* path);
    virtual void switchTo(VL_PATH* path);
    virtual std::int32_t viewFileState();  // 0
    virtual void viewPathName(VL_PATH** path_ptr);
    virtual void renameTo(VL_PATH* path);
    // _newScratchStore.
    virtual void newScratchStore(PIX_STORE** store_ptr);
    virtual void verifyIdentity(char* buffer_ptr, Boolean* is_pix_store_ptr);
    virtual void verifyFile(Boolean* is_valid_ptr);
    virtual void viewResolution(float* resolution_ptr);
    virtual void setResolution(float new_resolution);
    virtual void removePreviousPages();  // nothing
    virtual void viewUnmodPage(std::int32_t page_number, PAGE** page_ptr);
    virtual void viewPreviousPage(std::int32_t page_number, PAGE** page_ptr);
    virtual void viewMarkedPage(std::int32_t page_number, PAGE** page_ptr);
    virtual void viewBuiltPage(std::int32_t page_number, PAGE** page_ptr);
    virtual void viewPage(std::int32_t page_number, PAGE** page_ptr);
    virtual void editPage(std::int32_t page_number, PAGE** page_ptr);
    // While set, pages that editPage makes new need not be zeroed (see
    // editWholeTile); nothing for stores that make no pages of their own.
    virtual void expectWholePageWrites(Boolean) {}
    // The pages first .. end - 1 are about to be viewed in order (end <=
    // first: no such run any more): a store over a file may read them at
    // once and nothing past them. Nothing for stores that read no file.
    virtual void expectPageRun(std::int32_t first, std::int32_t end) {
        (void)first;
        (void)end;
    }
    virtual void createPage(std::int32_t page_number, PAGE** page_ptr);
    virtual void editPageIfCached(std::int32_t page_number, PAGE** page_ptr, Boolean* is_cached);
    virtual void editPageWithLayerStamp(std::int32_t page_number, PAGE** page_ptr);
    virtual void freePage(PAGE* page_ptr);
    virtual void setFileOffset(std::int32_t offset);
    virtual void setFileId(std::int32_t file_id);
    virtual std::int32_t viewFileOffset();  // 0
    virtual std::int32_t viewFileId();      // 0
    virtual void fixedFile(Boolean fixed);
    virtual void updateLinkInfo();
    virtual void adjustLayerLevels(std::int32_t no_levels);
    virtual void viewLayerPage(std::int32_t page_number, PAGE** page_ptr);
    virtual void checkoutLayerPage(std::int32_t page_number, PAGE** page_ptr);
    virtual void checkinLayerPage(PAGE* page_ptr);
    virtual void setCurrLayerLevel(std::int32_t level);
    virtual std::int32_t viewCurrLayerLevel();   // -1
    virtual std::int32_t viewLayerLevelCount();  // -1
    virtual void ensureUpperLayer(const BBOX update_bbox);
    virtual void updateCurrentLayer();
    virtual void switchToLayer(std::int32_t layer_level, Boolean* is_layer_updated_ptr);
    virtual void flushCurrLayer(Boolean all_above);
    virtual void shallowRollback();
    virtual Boolean isModified();  // -3 and FALSE
    virtual void cleanup(std::int32_t priority);
    // Fills a page of a store kept at scale_fact from this store by point
    // sampling: every a-th pixel of every a-th row, a = scale_fact / this
    // store's scale (-30803 when a < 1, the page untouched).
    virtual void readPageBodyFromFile(PAGE* page_ptr, std::int32_t scale_fact, std::uint32_t tgt_tile_width,
                                      std::uint32_t tgt_tile_height);
    // A Boolean kept in the concrete store's body.
    virtual Boolean viewContentFlag() = 0;
    virtual void setContentFlag() {}
    virtual void clearContentFlag() {}
    // Sets up the concrete store's storage for the geometry (sizes in bytes)
    // and keeps or applies the fill pixel (null for none).
    virtual void __create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                          std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                          const std::uint8_t* fill_pixel, std::int32_t scale, Boolean flag);
    virtual void _createFrom(PIX_STORE* pix_store_ptr);
    virtual void refreshCache();
    virtual void viewModifiedPages(PAGES** pages);
    virtual void viewAllPages(PAGES** pages);
    virtual void viewLatestModifiedPages(PAGES** pages);
    virtual Boolean hasUndoLevel();         // FALSE
    virtual Boolean isLayerLevelCurrent();  // FALSE
    // A new temporary store from the session's scratch manager.
    virtual void _newScratchStore(PIX_STORE** store_ptr);
    // The copy of the first duplicate form: a new scratch store, prepared by
    // _prepareScratchCopy, then copyWholeFrom this store and opened for
    // editing; on failure it is taken off the scratch manager's list and
    // deleted, and *store_ptr is null.
    void _duplicateToScratch(PIX_STORE** store_ptr);
    // A new temporary native raster file from the session's scratch manager
    // (the file-backed stores' _newScratchStore); none to be had: -3 at
    // location.
    void _newTmpStore(PIX_STORE** store_ptr, const char* location);
    virtual void _prepareScratchCopy(PIX_STORE*) {}
    // Creates the target in this store's shape: its width, height, pixel
    // type and tile size, the resolution given, no fill colour, scale 1. No
    // pixels are copied.
    void _createShapeOf(PIX_STORE* target, float resolution);
    virtual void __updateEffectiveBBox(const BBOX& box);
    // Least and greatest tile row and column of the cached pages (top, left,
    // right, bottom = least row, least column, greatest column, greatest row).
    virtual void viewCachedPageMinMax(std::uint32_t tile_row_count, std::uint32_t tile_col_count,
                                      BBOX& tile_minmax);
    virtual void acquire();
    virtual void release();
    // Sets is_cached FALSE; otherwise -3.
    virtual void viewPageIfCached(std::int32_t page_number, PAGE** page_ptr, Boolean* is_cached);
    virtual void updatePage(PAGE* page_ptr);
    virtual void emptyHook1() {}
    virtual void emptyHook2() {}
    virtual void readPageBody(PAGE* page_ptr);

protected:
    // The copy of the second duplicate form with a manager: the graph-copy
    // rule of _duplicateWith; a copy made now is prepared (prepare(copy)),
    // receives every tile (copyWholeFrom) and is deleted when that fails.
    // The copy then belongs to the manager, is opened and handed out.
    template <class T, class MAKE, class PREPARE>
    void _duplicateForManager(OP_RASTER_MGR* manager, PIX_STORE** store_ptr, const char* location, MAKE make,
                              PREPARE prepare) {
        ENGINE_ROUTINE;
        Boolean made = FALSE;
        T* copy = _duplicateWith<T>(manager, &made, location, make);
        if (statusFailed() || !copy) return;
        if (made) {
            prepare(copy);
            copy->copyWholeFrom(this, 0);
            if (statusFailed()) {
                openLevel();
                delete copy;
                return;
            }
        }
        copy->setOpRasterMgr(manager);
        copy->open(FALSE);
        *store_ptr = copy;
    }

    // The work area of the resampling routines: sizes and the tile range of
    // the operation in progress.
    struct WORK_AREA {
        std::int32_t source_tile_width = 0, source_tile_height = 0;
        std::int32_t target_width = 0, target_height = 0;
        std::int32_t target_tile_width = 0, target_tile_height = 0;
        std::int32_t first_row = 0, first_column = 0, last_row = 0, last_column = 0;
        std::int32_t spare[2] = {0, 0};
    };
    WORK_AREA work_;
    std::int32_t work_bytes_per_pixel_ = 0;
    // Set by a store whose pages stay pinned for the workers of a
    // tile-parallel pass (PINNED_PIX_STORE): its tiles may be opened and
    // released on any thread. Every other store's tiles are the engine
    // thread's (ENGINE_THREAD_ONLY).
    Boolean tiles_off_engine_thread_ = FALSE;

private:
    using PAGE_FILL = std::function<void(std::int32_t, std::int32_t, const BBOX&, std::uint8_t*)>;
    // The walk shared by copyFrom, applyMaskFrom and compositeFrom.
    template <class SOURCE_OPEN, class TILE_OP>
    void walkTilePairs(PIX_STORE* source, const BBOX& box, const LONG_POINT& offset, SOURCE_OPEN open_source,
                       TILE_OP operate, bool progress);
    // createConverted's pages filled through one buffer and written straight
    // (writesStoredBytesStraight), each page's tile of the source converted
    // into it and sampled into the preview when there is one.
    void fillStraightFrom(PIX_STORE* source, Otype type, bool same_type, TILE* preview, std::int32_t factor);
    // The same for create from an image file: each page as the file hands
    // it out (a page after the file's last one: -3 at location), sampled
    // into the preview and shown to the display (a tile over the page's
    // buffer) when there are.
    void fillStraightFromFile(FOREIGN_RASTER_FILE* file, PIX_TILE_SINK* display, TILE* preview,
                              std::int32_t factor, const char* location);
    // The pages in order through one buffer: fill(row, column, tile box,
    // page) fills the page (the tile's pixels of the store's type), then its
    // stored bytes go straight to the file with those of the pages after it
    // in one write where they follow each other. A fill that fails stops
    // the walk, its failure reported.
    void writePagesStraight(const PAGE_FILL& fill, const char* location);
    // Opens the tile of the version asked for.
    void openVersion(std::int32_t row, std::int32_t column, Boolean use_current, TILE** tile_ptr);
    void redisplaySteps(PICTURE* picture, PAGES* pages, const char* location);

    using PAGE_GETTER = void (PIX_STORE::*)(std::int32_t, PAGE**);
    void openTile(std::int32_t row, std::int32_t column, PAGE_GETTER getter, Boolean editable,
                  const char* location, TILE** tile_ptr);
    void chooseTileSize(std::uint32_t width, std::uint32_t height, std::uint32_t scale, std::uint32_t* tile_width,
                        std::uint32_t* tile_height) const noexcept;
    std::int32_t bytesPerPixel() const noexcept;
    // writeBuffer, and with alpha >= 0 the alpha of the box's pixels of each
    // tile written := alpha.
    void _writeBuffer(char* buffer, const BBOX& box, std::int32_t mode, std::int32_t alpha);
    // setUniformAlpha; keep_matching: tiles already at the alpha not edited.
    void _setUniformAlpha(float opacity, const BBOX& area, bool keep_matching);

    BBOX bbox_;
    BBOX effective_bbox_;
    std::uint32_t tile_width_ = 0, tile_height_ = 0;
    std::uint32_t tile_columns_ = 0, tile_rows_ = 0;
    std::uint32_t span_x_ = 0, span_y_ = 0;
    std::uint32_t scale_ = 1;
    Otype pixel_type_ = 0;
    COLOR* background_ = nullptr;
    std::uint8_t fill_pixel_[5] = {0, 0, 0, 0, 0};
    Boolean has_fill_ = FALSE;
    std::uint32_t opacity_ = 255;
    BBOX* interest_bbox_ = nullptr;
};

// Divides both by the greatest common divisor of their absolute values
// (Euclid's algorithm; with a denominator of 0 the numerator's absolute
// value). Both 0 stay as they are.
void reduceFraction(std::int32_t* numerator, std::int32_t* denominator) noexcept;
