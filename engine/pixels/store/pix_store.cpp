/*
 * Turns an image size, pixel type and scale into a grid of tiles numbered row by row, and hands
 * out tiles that each wrap one page of pixels. _create and _setGeometry fill the shared geometry
 * fields, and the view methods, openTile and readPageBodyFromFile work from them. Pages come from
 * overridable getters such as viewPage and editPage, whose versions here merely report an error,
 * so storage belongs to the concrete store. Failures travel through the status calls rather than
 * return values, so statusFailed() is tested before a result is used. Scratch and temporary stores
 * come from the installed host.
 */
#include "engine/pixels/store/pix_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/storage/page.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Location texts handed to reportError. Methods without a constant here pass their text as a
// literal at the call.
constexpr const char* LOC_CONSTRUCTOR = "PIX_STORE::PIX_STORE( ImplConstr )";
constexpr const char* LOC_CREATE =
    "PIX_STORE::_create( u_int, u_int, Otype, u_int, u_int,\t\t\t\t     u_int, COLOR *, int, Boolean, int )";
constexpr const char* LOC_VIEW_SIZE = "PIX_STORE::viewSize( u_int*, u_int* )";
constexpr const char* LOC_VIEW_PIXEL_TYPE = "PIX_STORE::viewPixelType( Otype* )";
constexpr const char* LOC_READ_PAGE_BODY =
    "PIX_STORE::readPageBodyFromFile( PAGE* page_ptr, tgt_tile_width, tgt_tile_height, long scale_fact )";
constexpr const char* LOC_NEW_SCRATCH = "PIX_STORE::_newScratchStore( PIX_STORE ** )";

// An operation the concrete store must supply.
void abstractCall(const char* location) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
}

// A new store the pixels host makes (its scratch or temporary stores);
// none to be had: -3 at location.
void storeFromHost(void (PIXELS_HOST::*make)(PIX_STORE**), PIX_STORE** store_ptr, const char* location) {
    // A host that fails keeps its own status, because statusFailed() is tested before the null
    // check. With no host installed the pointer stays null and the caller gets the same error as
    // when the host yields nothing. store_ptr is written on success only.
    ENGINE_ROUTINE;
    PIX_STORE* store = nullptr;
    if (PIXELS_HOST* host = pixelsHost()) (host->*make)(&store);
    if (statusFailed()) return;
    if (!store) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
        return;
    }
    *store_ptr = store;
}

// Rounds up for non-negative a: 7 over 3 is (7 + 2) / 3 = 3. A divisor of zero or less gives 0, so
// an unset scale or span can't cause a division by zero.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return b > 0 ? (a + b - 1) / b : 0; }

// Clamps to the ends of the 32-bit range, where a bare cast would wrap a far coordinate round to
// the opposite sign.
std::int32_t narrow(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The first position of the grid origin + k x step that is at least `from`.
std::int64_t firstOnGrid(std::int64_t origin, std::int64_t step, std::int64_t from) {
    // With origin 10, step 4 and from 13 the result is 10 + 1 x 4 = 14. A `from` at or before the
    // origin gives the origin itself, so the result never precedes it.
    return from <= origin ? origin : origin + ceilDiv(from - origin, step) * step;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

PIX_STORE::PIX_STORE(const ImplConstr& ic) : PERS_OBJECT(ic) {
    // Each failure leaves through an early return, and VERSION_CONTROL is reached only once the
    // background colour exists. If the base class has already failed, nothing is allocated.
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // nothrow turns a failed allocation into a null pointer, which is reported through the status
    // like other errors. The colour's own constructor can fail too, so both the pointer and the
    // status are tested, and an error it has already set isn't replaced by the out-of-memory one.
    background_ = new (std::nothrow) RGB_COLOR();
    if (!background_ || statusFailed()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        openLevel();
        delete background_;
        background_ = nullptr;
        _failConstruction();
        return;
    }
    // The host's colour is copied by its red, green and blue values, so the store keeps no pointer
    // to it and later changes to that colour don't reach this store. Without a host or a host
    // colour, the background stays as RGB_COLOR() built it.
    if (PIXELS_HOST* host = pixelsHost()) {
        if (COLOR* palette = host->viewBackgroundColor()) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            palette->getRGB(&r, &g, &b);
            background_->setRGB(r, g, b);
        }
    }
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// The store owns both objects. Either pointer may be null, which delete accepts.
PIX_STORE::~PIX_STORE() {
    delete background_;
    delete interest_bbox_;
}

// The range test guards the table lookup: a type outside 0 to HSVA8 gives 0, and callers that
// divide by the result or need real pixels treat 0 as having no usable type.
std::int32_t PIX_STORE::bytesPerPixel() const noexcept {
    return pixel_type_ >= 0 && pixel_type_ <= HSVA8 ? pixBytesPerPixel[pixel_type_] : 0;
}

// Copies as many bytes as the current pixel type needs, so pixel_type_ must be set first and
// `pixel` must hold at least that many. The buffer is zeroed beforehand so that no bytes of a
// longer, earlier fill remain. Null removes the fill.
void PIX_STORE::setFillPixel(const std::uint8_t* pixel) noexcept {
    has_fill_ = pixel ? TRUE : FALSE;
    std::memset(fill_pixel_, 0, sizeof fill_pixel_);
    if (pixel) std::memcpy(fill_pixel_, pixel, static_cast<std::size_t>(std::max(bytesPerPixel(), 0)));
}

// ---------------------------------------------------------------------------
// Creation and geometry

void PIX_STORE::chooseTileSize(std::uint32_t width, std::uint32_t height, std::uint32_t scale,
                               std::uint32_t* tile_width, std::uint32_t* tile_height) const noexcept {
    // Tile sizes are chosen in stored pixels, that is after scaling: an image 1000 wide at scale 4
    // counts as 250 wide here. A size of zero on input means "choose for me", for each side
    // separately.
    const std::uint32_t cw = static_cast<std::uint32_t>(ceilDiv(width, scale));
    const std::uint32_t ch = static_cast<std::uint32_t>(ceilDiv(height, scale));
    std::uint32_t tw = *tile_width, th = *tile_height;
    // Neither side given: start from a square of the default side. An image narrower than that
    // gets tiles of its own width, made taller up to PIX_STORE_TILE_PIXELS in total but no taller
    // than the image. With a scaled width of 10 the height is the smaller of PIX_STORE_TILE_PIXELS
    // / 10 and the scaled height. The second test does the same for low, wide images, and an image
    // small both ways becomes a single tile. The final clamps keep each side at 1 or more, since a
    // zero side would leave no grid.
    if (tw == 0 && th == 0) {
        tw = th = PIX_STORE_DEFAULT_TILE_SIDE;
        if (cw < PIX_STORE_DEFAULT_TILE_SIDE) {
            tw = cw;
            if (ch > PIX_STORE_DEFAULT_TILE_SIDE) th = std::min(PIX_STORE_TILE_PIXELS / std::max(cw, 1u), ch);
        }
        if (ch < PIX_STORE_DEFAULT_TILE_SIDE) {
            th = ch;
            if (cw > PIX_STORE_DEFAULT_TILE_SIDE) tw = std::min(PIX_STORE_TILE_PIXELS / std::max(ch, 1u), cw);
        }
        *tile_width = std::clamp(tw, 1u, PIX_STORE_TILE_PIXELS);
        *tile_height = std::clamp(th, 1u, PIX_STORE_TILE_PIXELS);
    } else if (tw == 0) {
        *tile_width = std::clamp(std::min(PIX_STORE_TILE_PIXELS / th, cw), 1u, PIX_STORE_TILE_PIXELS);
    } else if (th == 0) {
        *tile_height = std::clamp(std::min(PIX_STORE_TILE_PIXELS / tw, ch), 1u, PIX_STORE_TILE_PIXELS);
    }
    // Both given: used as they are.
}

// Works in a fixed order: check the arguments, set the geometry, ask the page pool, work out the
// fill pixel, then call __create. The geometry must be in place before __create, which receives
// bbox_, and every later failure goes through `fail` so that no half-made store keeps a usable
// grid.
void PIX_STORE::_create(std::uint32_t width, std::uint32_t height, Otype type, std::uint32_t tile_width,
                        std::uint32_t tile_height, float resolution, COLOR* fill, std::int32_t scale, Boolean flag,
                        std::int32_t alpha) {
    ENGINE_ROUTINE;
    // STATUS_OK as the code means that the error has been reported already: the geometry is still
    // cleared, but the earlier status is left alone.
    const auto fail = [this](Status_Code code, const char* message) {
        if (code != STATUS_OK) reportError(code, message, LOC_CREATE);
        _resetGeometry();
        tile_width_ = tile_height_ = tile_columns_ = tile_rows_ = 0;
    };
    // These tests come first because the sizes are unsigned: a width of 0 would wrap in width - 1
    // below, and a scale below 1 would turn into a huge unsigned number.
    if (width < 1 || height < 1) return fail(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET);
    if (type < RGBA8 || type > HSVA8) return fail(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY);
    if (scale < 1) return fail(PIX_STORE_IMPROPER_SCALE, MSG_PIX_STORE_IMPROPER_SCALE);

    // 1 to 3: type, scale, tile size, boxes and the tile grid.
    const std::uint32_t b = static_cast<std::uint32_t>(pixBytesPerPixel[type]);
    // From here on the scale is known to be at least 1, so the cast keeps its value and the spans
    // can't become zero through it.
    const std::uint32_t s = static_cast<std::uint32_t>(scale);
    std::uint32_t tw = tile_width, th = tile_height;
    chooseTileSize(width, height, s, &tw, &th);
    // Products are formed in 64 bits and checked before anything is stored. The limits keep the
    // page size, the tile spans and the coordinates within int, and the bytes of one image row
    // within the 32-bit argument that __create takes.
    const std::uint64_t page_bytes = std::uint64_t{tw} * th * b;
    const std::uint64_t span_x = std::uint64_t{tw} * s, span_y = std::uint64_t{th} * s;
    if (width > INT32_MAX || height > INT32_MAX || page_bytes > INT32_MAX || span_x > INT32_MAX ||
        span_y > INT32_MAX || std::uint64_t{width} * b > UINT32_MAX) {
        return fail(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY);
    }
    pixel_type_ = type;
    scale_ = s;
    // Corners are given as top, left, right, bottom and are inclusive, so an image 100 wide and 50
    // high is 0, 0, 99, 49.
    bbox_ = BBOX(0, 0, static_cast<std::int32_t>(width - 1), static_cast<std::int32_t>(height - 1));
    effective_bbox_ = bbox_;
    tile_width_ = tw;
    tile_height_ = th;
    span_x_ = static_cast<std::uint32_t>(span_x);
    span_y_ = static_cast<std::uint32_t>(span_y);
    // Counts round up so that a partly filled tile at the right or bottom edge is still a tile:
    // width 1000 with a span of 256 gives 4 columns.
    tile_columns_ = static_cast<std::uint32_t>(ceilDiv(width, span_x_));
    tile_rows_ = static_cast<std::uint32_t>(ceilDiv(height, span_y_));

    // 4: may the page pool take a store of this many bytes?
    if (PAGE_POOL* pool = engineHostPool()) {
        // Counts whole tiles, including the parts of edge tiles that lie outside the image,
        // because pages are of full tile size. The product can pass 64 bits, hence the 128-bit
        // type and the cap at INT64_MAX before the pool is asked.
        const unsigned __int128 bytes = static_cast<unsigned __int128>(tile_columns_) * tw * tile_rows_ * th * b;
        const std::int64_t asked = bytes > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(bytes);
        if (pool->wouldExceedLimit(asked, FALSE)) {
            // The user has been told by the message box, so the error that stops the creation
            // carries STATUS_SILENT and no text.
            engineHost()->showMessageBox(STR_VOLUME_GETTING_FULL, -1, 0);
            reportError(STATUS_SILENT, "", LOC_CREATE);
            return fail(STATUS_OK, nullptr);
        }
    }

    // 5: the fill pixel, and the background colour of a filled store.
    std::uint8_t fill_pixel[5] = {0, 0, 0, 0, 0};
    // Without a fill colour the background set in the constructor stays, and __create gets a null
    // fill pixel.
    if (fill) {
        std::uint8_t* value = nullptr;
        if (type == GRAY8) {
            // A colour has no value of its own in a one-byte mask: the
            // mask's byte is its grey, as a grey-with-alpha pixel holds it.
            fill->viewValue(GRAYA8, &value);
            if (statusFailed()) return fail(STATUS_OK, nullptr);
            fill_pixel[0] = value[1];
        } else {
            fill->viewValue(type, &value);
            if (statusFailed()) return fail(STATUS_OK, nullptr);
            std::memcpy(fill_pixel, value, b);
        }
        // In types of more than one byte, byte 0 is the alpha, so the caller's alpha replaces the
        // one that came with the colour. This has to follow the copy above, which would otherwise
        // overwrite it. A one-byte store has no alpha byte and keeps its background.
        if (b > 1) {
            fill_pixel[0] = static_cast<std::uint8_t>(alpha);
            if (type == RGBA8) {
                background_->setRGB(colorFloatOf(value[1]), colorFloatOf(value[2]), colorFloatOf(value[3]));
            } else {
                // Bytes 1 to 3 of another type are not red, green and blue: the
                // background takes the fill colour itself.
                background_->setColor(fill);
            }
            if (statusFailed()) return fail(STATUS_OK, nullptr);
        }
    }

    // 6: the concrete store's storage.
    __create(b * width, height, type, b * tw, th, b, bbox_, resolution, fill ? fill_pixel : nullptr, scale, flag);
    if (statusFailed()) return fail(STATUS_OK, nullptr);
}

// The resolution and fill colour stand before the tile size here, while _create takes the tile
// size first. A tile width or height of 0 lets chooseTileSize pick it.
void PIX_STORE::createWithColor(std::uint32_t width, std::uint32_t height, Otype type, float resolution,
                                COLOR* fill, std::uint32_t tile_width, std::uint32_t tile_height, std::int32_t scale,
                                std::int32_t alpha) {
    _create(width, height, type, tile_width, tile_height, resolution, fill, scale, FALSE, alpha);
}

// No fill colour, a resolution of 0 and a scale of 1, so one stored pixel stands for one image
// pixel.
void PIX_STORE::createBlank(std::uint32_t width, std::uint32_t height, Otype type, std::uint32_t tile_width,
                            std::uint32_t tile_height, std::int32_t alpha) {
    _create(width, height, type, tile_width, tile_height, 0.0f, nullptr, 1, FALSE, alpha);
}

// Sets the geometry from byte widths, the reverse of what _create hands to __create: 400 row bytes
// of a 4-byte type give a width of 100. Nothing is allocated and no error is reported; values that
// make no image give an empty box and no tiles.
void PIX_STORE::_setGeometry(std::uint32_t row_bytes, std::uint32_t height, const BBOX& effective_bbox, Otype type,
                             std::uint32_t tile_row_bytes, std::uint32_t tile_height, std::uint32_t scale) {
    // The type goes in first because bytesPerPixel() reads pixel_type_.
    pixel_type_ = type;
    scale_ = std::max(scale, 1u);
    const std::int32_t b = bytesPerPixel();
    const std::uint32_t width = b > 0 ? row_bytes / static_cast<std::uint32_t>(b) : 0;
    bbox_ = width > 0 && height > 0
                ? BBOX(0, 0, narrow(std::int64_t{width} - 1), narrow(std::int64_t{height} - 1))
                : BBOX();
    // Taken as given, with no clipping to bbox_.
    effective_bbox_ = effective_bbox;
    tile_width_ = b > 0 ? tile_row_bytes / static_cast<std::uint32_t>(b) : 0;
    tile_height_ = tile_height;
    span_x_ = tile_width_ * scale_;
    span_y_ = tile_height_ * scale_;
    // Testing the spans as well as the box leaves a store without a tile size at zero tiles, so
    // openTile refuses each request.
    const bool empty = bbox_.isEmpty() || span_x_ == 0 || span_y_ == 0;
    tile_columns_ = empty ? 0 : static_cast<std::uint32_t>(ceilDiv(width, span_x_));
    tile_rows_ = empty ? 0 : static_cast<std::uint32_t>(ceilDiv(height, span_y_));
}

// With zero rows and columns openTile rejects every position, and the page and range methods take
// their empty paths. scale_ and effective_bbox_ keep their values.
void PIX_STORE::_resetGeometry() noexcept {
    bbox_ = BBOX();
    tile_width_ = tile_height_ = 0;
    tile_columns_ = tile_rows_ = 0;
    span_x_ = span_y_ = 0;
    pixel_type_ = 0;
}

// On an unset store the error is reported and neither output is written, so the status must be
// tested before they are read.
void PIX_STORE::viewSize(std::uint32_t* width, std::uint32_t* height) {
    ENGINE_ROUTINE;
    if (!isSet()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_VIEW_SIZE);
        return;
    }
    *width = static_cast<std::uint32_t>(bbox_.viewWidth());
    *height = static_cast<std::uint32_t>(bbox_.viewHeight());
}

void PIX_STORE::viewPixelType(Otype* type) {
    ENGINE_ROUTINE;
    if (!isSet()) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_NOT_SET, LOC_VIEW_PIXEL_TYPE);
        return;
    }
    *type = pixel_type_;
}

// Stored pixels, not image pixels, and no error for an unset store: after a reset both are simply
// 0.
void PIX_STORE::viewTileSize(std::uint32_t* tile_width, std::uint32_t* tile_height) const noexcept {
    *tile_width = tile_width_;
    *tile_height = tile_height_;
}

// Image pixels covered by one tile, the tile size times the scale: a tile 256 wide at scale 4
// spans 1024.
void PIX_STORE::viewTileExtent(std::uint32_t* span_x, std::uint32_t* span_y) const noexcept {
    *span_x = span_x_;
    *span_y = span_y_;
}

// Rows come first and columns second, whereas the size and extent methods give the horizontal
// value first. Both are 32-bit unsigned, so swapped arguments would still compile.
void PIX_STORE::viewTileCounts(std::uint32_t* rows, std::uint32_t* columns) const noexcept {
    *rows = tile_rows_;
    *columns = tile_columns_;
}

// Leaves one byte of each pixel out of the count: 100 by 50 pixels of 4 bytes give 100 x 50 x 3 =
// 15000. A one-byte type therefore gives 0. The product starts in 64 bits so that large images
// don't overflow.
void PIX_STORE::viewColorDataSize(std::int64_t* size) const noexcept {
    const std::int32_t b = bytesPerPixel();
    *size = isSet() && b > 0 ? std::int64_t{bbox_.viewWidth()} * bbox_.viewHeight() * (b - 1) : 0;
}

// The box is in image pixels, inclusive, and isn't clipped, so an edge tile may reach past bbox_.
// With spans of 256, row 1 and column 2 give top 256, left 512, right 767 and bottom 511. The
// position isn't checked against the grid.
void PIX_STORE::viewTileBBox(std::int32_t row, std::int32_t column, BBOX* box) const noexcept {
    const std::int64_t top = std::int64_t{row} * span_y_, left = std::int64_t{column} * span_x_;
    *box = BBOX(narrow(top), narrow(left), narrow(left + span_x_ - 1), narrow(top + span_y_ - 1));
}

// Undoes the row-by-row numbering that openTile uses: with 3 columns, page 7 is row 2, column 1.
// Zero columns would divide by zero, hence the empty box.
void PIX_STORE::viewPageBBox(std::uint32_t page, BBOX* box) const noexcept {
    if (tile_columns_ == 0) {
        *box = BBOX();
        return;
    }
    viewTileBBox(static_cast<std::int32_t>(page / tile_columns_), static_cast<std::int32_t>(page % tile_columns_),
                 box);
}

// The range is inclusive. With spans of 256, pixels 200 to 600 touch tiles 0 to 2. Clipping to
// bbox_ first keeps the indexes inside the grid and non-negative.
void PIX_STORE::viewTileRange(const BBOX& box, std::int32_t* first_row, std::int32_t* first_column,
                              std::int32_t* last_row, std::int32_t* last_column) const noexcept {
    BBOX clip;
    box.intersect(bbox_, clip);
    // A last index of -1 below a first index of 0 makes a loop from first to last run zero times,
    // so callers need no separate test for an empty range.
    if (clip.isEmpty() || span_x_ == 0 || span_y_ == 0) {
        *first_row = 0;
        *first_column = 0;
        *last_row = -1;
        *last_column = -1;
        return;
    }
    *first_row = narrow(clip.top / std::int64_t{span_y_});
    *first_column = narrow(clip.left / std::int64_t{span_x_});
    *last_row = narrow(clip.bottom / std::int64_t{span_y_});
    *last_column = narrow(clip.right / std::int64_t{span_x_});
}

// The concrete store answers in tile rows and columns, which are then multiplied by the spans to
// give image pixels. The products are made in 64 bits and clamped. If that call fails, `box` isn't
// touched.
void PIX_STORE::viewCachedBBox(BBOX* box) {
    ENGINE_ROUTINE;
    BBOX minmax;
    viewCachedPageMinMax(tile_rows_, tile_columns_, minmax);
    if (statusFailed()) return;
    *box = BBOX(narrow(std::int64_t{minmax.top} * span_y_), narrow(std::int64_t{minmax.left} * span_x_),
                narrow((std::int64_t{minmax.right} + 1) * span_x_), narrow((std::int64_t{minmax.bottom} + 1) * span_y_));
}

// ---------------------------------------------------------------------------
// Tiles

void PIX_STORE::openTile(std::int32_t row, std::int32_t column, PAGE_GETTER getter, Boolean editable,
                         const char* location, TILE** tile_ptr) {
    ENGINE_ROUTINE;
    if (!tiles_off_engine_thread_) ENGINE_THREAD_ONLY("PIX_STORE::openTile");
    // Negative values are tested before the casts, which would turn them into large unsigned
    // numbers. In an unset store both counts are 0, so any position is refused.
    if (row < 0 || column < 0 || static_cast<std::uint32_t>(row) >= tile_rows_ ||
        static_cast<std::uint32_t>(column) >= tile_columns_) {
        reportError(PIX_STORE_TILE_OUTSIDE, MSG_PIX_STORE_TILE_OUTSIDE, location);
        return;
    }
    PAGE* page = nullptr;
    (this->*getter)(static_cast<std::int32_t>(std::int64_t{row} * tile_columns_ + column), &page);
    if (statusFailed()) return;
    // The page must hold the whole tile.
    const std::int64_t tile_bytes = std::int64_t{tile_width_} * tile_height_ * bytesPerPixel();
    // Code that works on a tile addresses its full width and height, so a page without a buffer or
    // with too few bytes is refused here rather than overrun later.
    if (!page || !page->viewBuffer() || page->viewPageSize() < tile_bytes) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, location);
        if (page) {
            // The page has been obtained but no tile will hold it, so it has to be given back
            // here. The error is reported first, and openLevel() comes between it and the clean-up
            // call, the order used on the other failure paths too.
            openLevel();
            freePage(page);
        }
        return;
    }
    BBOX box;
    viewTileBBox(row, column, &box);
    TILE* tile = new (std::nothrow) TILE(this, row, column, box, page, editable, static_cast<std::int32_t>(scale_));
    if (!tile) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        openLevel();
        freePage(page);
        return;
    }
    *tile_ptr = tile;
}

// The tile methods from here to checkoutTile differ in three things: which page getter they pass,
// whether the tile may be written, and the location shown in errors.
void PIX_STORE::viewTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) {
    openTile(row, column, &PIX_STORE::viewPage, FALSE, "PIX_STORE::viewTile( int, int, TILE** )", tile_ptr);
}

void PIX_STORE::viewUnmodTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) {
    openTile(row, column, &PIX_STORE::viewUnmodPage, FALSE, "PIX_STORE::viewUnmodTile( int, int, TILE** )",
             tile_ptr);
}

void PIX_STORE::viewPreviousTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) {
    openTile(row, column, &PIX_STORE::viewPreviousPage, FALSE, "PIX_STORE::viewPreviousTile( int, int, TILE** )",
             tile_ptr);
}

void PIX_STORE::viewMarkedTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) {
    openTile(row, column, &PIX_STORE::viewMarkedPage, FALSE, "PIX_STORE::viewMarkedTile( int, int, TILE** )",
             tile_ptr);
}

void PIX_STORE::viewBuiltTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) {
    openTile(row, column, &PIX_STORE::viewBuiltPage, FALSE, "PIX_STORE::viewBuiltTile( int, int, TILE** )",
             tile_ptr);
}

// Passes TRUE for editable and takes its page from editPage, so the two go together: a writable
// tile over a page from a view getter would bypass the store's own handling of edits.
void PIX_STORE::_editTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) {
    openTile(row, column, &PIX_STORE::editPage, TRUE, "PIX_STORE::_editTile( int, int, TILE** )", tile_ptr);
}

void PIX_STORE::editWholeTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) {
    ENGINE_ROUTINE;
    // The expectation is switched off again before the status is tested. Returning first on a
    // failed open would leave it on for the next, unrelated editPage call.
    expectWholePageWrites(TRUE);
    openTile(row, column, &PIX_STORE::editPage, TRUE, "PIX_STORE::_editTile( int, int, TILE** )", tile_ptr);
    expectWholePageWrites(FALSE);
    if (statusFailed()) return;
    // Only the tile's pixels are written: the rest of its page reads as zeros.
    PAGE* page = (*tile_ptr)->viewPage();
    const std::int64_t tile_bytes = std::int64_t{tile_width_} * tile_height_ * bytesPerPixel();
    // Pages can be larger than a tile's pixels. If a tile needs 65536 bytes and its page has
    // 65600, the last 64 are zeroed, and a page of exactly the tile's size is left alone.
    if (page->viewPageSize() > tile_bytes) {
        std::memset(page->viewBuffer() + tile_bytes, 0, static_cast<std::size_t>(page->viewPageSize() - tile_bytes));
    }
}

void PIX_STORE::viewLayerTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) {
    openTile(row, column, &PIX_STORE::viewLayerPage, FALSE, "PIX_STORE::viewLayerTile( int, int, TILE** )",
             tile_ptr);
}

// Unlike viewLayerTile this gives an editable tile, over a page that the store checks out.
void PIX_STORE::checkoutTile(std::int32_t row, std::int32_t column, TILE** tile_ptr) {
    openTile(row, column, &PIX_STORE::checkoutLayerPage, TRUE, "PIX_STORE::checkoutTile( int, int, TILE** )",
             tile_ptr);
}

// The counterpart of openTile: the page is fetched from the tile and freed before the tile is
// deleted, since the tile holds the pointer. Null, an unset store or a tile that isn't detached
// make the call do nothing.
void PIX_STORE::releaseTile(TILE* tile_ptr) {
    ENGINE_ROUTINE;
    if (!tiles_off_engine_thread_) ENGINE_THREAD_ONLY("PIX_STORE::releaseTile");
    if (!isSet() || !tile_ptr || !tile_ptr->isDetached()) return;
    PAGE* page = tile_ptr->viewPage();
    if (page) freePage(page);
    delete tile_ptr;
}

// For use once an error is pending. It takes the pointer by reference and nulls it, so a second
// call with the same variable does nothing.
void PIX_STORE::releaseTileAfterFailure(TILE*& tile_ptr) {
    ENGINE_ROUTINE;
    if (!tile_ptr) return;
    openLevel();
    releaseTile(tile_ptr);
    tile_ptr = nullptr;
}

// ---------------------------------------------------------------------------
// Page geometry and reduced pages

void PIX_STORE::viewPageGeometry(std::int32_t page_number, std::int64_t* offset, std::int32_t* columns,
                                 std::int32_t* rows, std::int32_t* bytes_per_pixel, BBOX* box) {
    const std::int32_t b = bytesPerPixel();
    *bytes_per_pixel = b;
    // The division below mixes a signed page number with an unsigned count, so a negative number
    // would become a huge positive one. Zero columns would divide by zero.
    if (tile_columns_ == 0 || page_number < 0) {
        *box = BBOX();
        *offset = 0;
        *columns = *rows = 0;
        return;
    }
    const std::int64_t row = page_number / tile_columns_, column = page_number % tile_columns_;
    const std::int64_t top = row * tile_height_, left = column * tile_width_;
    *box = BBOX(narrow(top), narrow(left), narrow(left + tile_width_ - 1), narrow(top + tile_height_ - 1));
    *columns = box->isEmpty() ? 0 : static_cast<std::int32_t>(tile_width_);
    *rows = box->isEmpty() ? 0 : static_cast<std::int32_t>(tile_height_);
    *offset = std::int64_t{b} * (left + std::int64_t{bbox_.viewWidth()} * top);
}

// The overload without an argument has no answer in the base: it reports an error and returns 0,
// while the one taking a pointer computes the size from the geometry.
std::int64_t PIX_STORE::viewColorDataSize() {
    abstractCall("PIX_STORE::viewColorDataSize( )");
    return 0;
}

// Fills one page of a coarser version of this image by taking every a-th stored pixel both ways,
// without averaging. page_ptr carries the page number in the coarser grid, scale_fact is that
// grid's scale, and the tile sizes are in its own pixels. Source pages come through viewPage and
// each one is freed before the next is fetched.
void PIX_STORE::readPageBodyFromFile(PAGE* page_ptr, std::int32_t scale_fact, std::uint32_t tgt_tile_width,
                                     std::uint32_t tgt_tile_height) {
    ENGINE_ROUTINE;
    const std::int32_t s0 = static_cast<std::int32_t>(scale_);
    const std::int32_t number = page_ptr->viewPageNumber();
    // At equal scales with equal page sizes the whole page can be copied. If the sizes differ, the
    // source page is freed and the sampling below does the work with a step of 1.
    if (scale_fact == s0) {
        PAGE* same = nullptr;
        viewPage(number, &same);
        if (statusFailed()) return;
        if (same && same->viewPageSize() == page_ptr->viewPageSize() && same->viewBuffer() && page_ptr->viewBuffer()) {
            std::memcpy(page_ptr->viewBuffer(), same->viewBuffer(), static_cast<std::size_t>(same->viewPageSize()));
            page_ptr->setBlank(FALSE);
            freePage(same);
            return;
        }
        if (same) freePage(same);
        if (statusFailed()) return;
    }
    // The distance between samples in stored pixels: from scale 2 to scale 8 it is 4. A target
    // finer than this store gives 0 and is refused, as there are no pixels to make it from.
    const std::int64_t a = s0 > 0 ? scale_fact / s0 : 0;
    if (a < 1) {
        reportError(PIX_STORE_IMPROPER_SCALE, MSG_PIX_STORE_IMPROPER_SCALE, LOC_READ_PAGE_BODY);
        return;
    }
    const std::int32_t b = bytesPerPixel();
    std::uint8_t* target = reinterpret_cast<std::uint8_t*>(page_ptr->viewBuffer());
    if (!isSet() || tgt_tile_width == 0 || tgt_tile_height == 0 || !target || b <= 0 || number < 0) return;
    const std::int64_t tw = tile_width_, th = tile_height_, ttw = tgt_tile_width, tth = tgt_tile_height;
    const std::int64_t source_width = ceilDiv(bbox_.viewWidth(), s0);
    // Columns in the target grid, needed to split the page number into row and column. A stored
    // width of 1000 with a = 2 gives 500 target pixels, and with tiles of 256 that makes 2
    // columns.
    const std::int64_t m = ceilDiv(ceilDiv(source_width, a), ttw);
    if (m <= 0) return;
    // Top left corner of the target tile, in stored pixels. Continuing the example, page 3 is
    // column 1, row 1, so x0 and y0 are both 256 x 2 x 1 = 512.
    const std::int64_t x0 = ttw * a * (number % m), y0 = tth * a * (number / m);
    const std::int64_t target_bytes = page_ptr->viewPageSize();

    // Source tiles that the target tile covers. With source tiles of 256, x0 = 512 and a reach of
    // 512 pixels, the columns are 2 to 3. The last index is the rounded-up end, limited to the
    // grid, minus 1. The loops read their bounds from the member work_ on each pass, so it must
    // stay unchanged until they end.
    work_.first_row = narrow(y0 / th);
    work_.first_column = narrow(x0 / tw);
    work_.last_row = narrow(std::min<std::int64_t>(ceilDiv(y0 + tth * a, th), tile_rows_) - 1);
    work_.last_column = narrow(std::min<std::int64_t>(ceilDiv(x0 + ttw * a, tw), tile_columns_) - 1);
    for (std::int64_t r = work_.first_row; r <= work_.last_row; ++r) {
        // The sampled rows of this tile row: y0 + k x a inside it.
        const std::int64_t sy = firstOnGrid(y0, a, r * th), y_offset = sy - r * th;
        const std::int64_t ty = (sy - y0) / a;
        const std::int64_t rows_here = y_offset < th ? ceilDiv(th - y_offset, a) : 0;
        for (std::int64_t c = work_.first_column; c <= work_.last_column; ++c) {
            // The samples keep to one grid across tile borders instead of restarting in each tile.
            // With a = 3, x0 = 0 and tiles of 256, column 1 starts at pixel 256, but the next
            // sample is at 258: x_offset is 2, tx is 86, and 85 samples fit. Column 0 supplied
            // targets 0 to 85, so the two join without gap or overlap.
            const std::int64_t sx = firstOnGrid(x0, a, c * tw), x_offset = sx - c * tw;
            const std::int64_t tx = (sx - x0) / a;
            // When the step is larger than a tile, the next sample can lie beyond this tile
            // altogether. The offset is then at least tw and the tile gives no samples.
            const std::int64_t columns_here = x_offset < tw ? ceilDiv(tw - x_offset, a) : 0;
            PAGE* source = nullptr;
            viewPage(narrow(r * tile_columns_ + c), &source);
            if (statusFailed()) return;
            // A missing source page leaves its part of the target as it was and the work goes on.
            if (!source) continue;
            const std::uint8_t* from = reinterpret_cast<const std::uint8_t*>(source->viewBuffer());
            // A page without a buffer counts as 0 bytes, so the size test in the inner loop stops
            // before `from` is read.
            const std::int64_t source_bytes = from ? source->viewPageSize() : 0;
            // Point sampling, stopping at the end of either page and at the
            // target tile's edges.
            for (std::int64_t i = 0; i < rows_here && ty + i < tth; ++i) {
                for (std::int64_t j = 0; j < columns_here && tx + j < ttw; ++j) {
                    const std::int64_t d = ((ty + i) * ttw + tx + j) * b;
                    const std::int64_t s = ((y_offset + i * a) * tw + x_offset + j * a) * b;
                    // Both offsets grow with j, so once one pixel doesn't fit, none later in this
                    // row can, and leaving the inner loop is enough.
                    if (d + b > target_bytes || s + b > source_bytes) break;
                    std::memcpy(target + d, from + s, static_cast<std::size_t>(b));
                }
            }
            freePage(source);
            if (statusFailed()) return;
        }
    }
    // Reached only when all the source pages were read without an error, so a page that failed
    // midway isn't marked as having content here.
    page_ptr->setBlank(FALSE);
}

// ---------------------------------------------------------------------------
// What the base does itself

Boolean PIX_STORE::isRasterFile() { return 0; }
Boolean PIX_STORE::isSimpleRaster() { return 0; }
Boolean PIX_STORE::viewStateFlag() { return FALSE; }
Boolean PIX_STORE::hasPixelData() { return FALSE; }
// The base keeps no pixels of its own, so removing and freeing the data both come down to clearing
// the geometry.
void PIX_STORE::removeData() { _resetGeometry(); }
void PIX_STORE::freeData() { _resetGeometry(); }
std::int32_t PIX_STORE::viewFileState() { return 0; }
void PIX_STORE::newScratchStore(PIX_STORE** store_ptr) { _newScratchStore(store_ptr); }
void PIX_STORE::removePreviousPages() {}
std::int32_t PIX_STORE::viewFileOffset() { return 0; }
std::int32_t PIX_STORE::viewFileId() { return 0; }
std::int32_t PIX_STORE::viewCurrLayerLevel() { return -1; }
std::int32_t PIX_STORE::viewLayerLevelCount() { return -1; }
Boolean PIX_STORE::hasUndoLevel() { return FALSE; }
Boolean PIX_STORE::isLayerLevelCurrent() { return FALSE; }
void PIX_STORE::__updateEffectiveBBox(const BBOX& box) { effective_bbox_ = box; }

Boolean PIX_STORE::isModified() {
    abstractCall("PIX_STORE::isModified( )");
    return FALSE;
}

// The output is set before the error is reported, so even a caller that ignores the status finds
// "not cached" rather than an undefined value.
void PIX_STORE::viewPageIfCached(std::int32_t, PAGE**, Boolean* is_cached) {
    *is_cached = FALSE;
    abstractCall("PIX_STORE::viewPageIfCached( int, PAGE**, Boolean* )");
}

void PIX_STORE::_newScratchStore(PIX_STORE** store_ptr) {
    storeFromHost(&PIXELS_HOST::newScratchStore, store_ptr, LOC_NEW_SCRATCH);
}

// The location comes from the caller, so an error names the operation that wanted the store.
void PIX_STORE::_newTmpStore(PIX_STORE** store_ptr, const char* location) {
    storeFromHost(&PIXELS_HOST::newTmpStore, store_ptr, location);
}

// Builds the copy in steps, each run only if the one before succeeded: get a store from the host,
// prepare it, copy the pixels, open it. store_ptr is null until the last step has worked, so a
// caller never receives a partly filled copy.
void PIX_STORE::_duplicateToScratch(PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    *store_ptr = nullptr;
    PIX_STORE* copy = nullptr;
    _newScratchStore(&copy);
    if (statusFailed()) return;
    _prepareScratchCopy(copy);
    if (!statusFailed()) copy->copyWholeFrom(this, 0);
    if (!statusFailed()) copy->open(FALSE);
    if (statusFailed()) {
        // The host is told to drop the store before it is deleted, because removeScratchStore is
        // passed the pointer and needs it to be still valid.
        openLevel();
        if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(copy);
        delete copy;
        return;
    }
    *store_ptr = copy;
}

// Gives the target this store's size, type and tile size, but no pixels and a scale of 1. An empty
// store passes 0 by 0, which _create refuses with PIX_STORE_NOT_SET.
void PIX_STORE::_createShapeOf(PIX_STORE* target, float resolution) {
    ENGINE_ROUTINE;
    const std::uint32_t w = bbox_.isEmpty() ? 0 : static_cast<std::uint32_t>(bbox_.viewWidth());
    const std::uint32_t h = bbox_.isEmpty() ? 0 : static_cast<std::uint32_t>(bbox_.viewHeight());
    target->createWithColor(w, h, pixel_type_, resolution, nullptr, tile_width_, tile_height_, 1, 0);
}

// ---------------------------------------------------------------------------
// Operations every concrete store supplies

void PIX_STORE::transferModifiedPages(PAGES*) { abstractCall("PIX_STORE::transferModifiedPages( PAGES* )"); }
// The stubs in this section only report STATUS_INVALID_INVOCATION with their own signature. They
// write none of their outputs, so after a call that may land here the status must be tested before
// a page, list or flag is read.
void PIX_STORE::undo(PAGES**, Boolean*) { abstractCall("PIX_STORE::undo( )"); }
void PIX_STORE::softRollback() { abstractCall("PIX_STORE::softRollback( )"); }
void PIX_STORE::redo(PAGES**, Boolean*) { abstractCall("PIX_STORE::redo( )"); }
void PIX_STORE::undoAll(PAGES**, Boolean*) { abstractCall("PIX_STORE::undoAll( )"); }
void PIX_STORE::redoAll(PAGES**, Boolean*) { abstractCall("PIX_STORE::redoAll( )"); }
void PIX_STORE::setSrcRasterFile(PIX_STORE*) { abstractCall("PIX_STORE::setSrcRasterFile( PIX_STORE* )"); }
void PIX_STORE::setPicture(PICTURE*) { abstractCall("PIX_STORE::setPicture( PICTURE* )"); }
void PIX_STORE::commit() { abstractCall("PIX_STORE::commit( )"); }
void PIX_STORE::softCommit() { abstractCall("PIX_STORE::softCommit( )"); }
void PIX_STORE::merge() { abstractCall("PIX_STORE::merge( )"); }
void PIX_STORE::mark() { abstractCall("PIX_STORE::mark( )"); }
void PIX_STORE::build() { abstractCall("PIX_STORE::build( )"); }
void PIX_STORE::unBuild() { abstractCall("PIX_STORE::unBuild( )"); }
void PIX_STORE::freeze() { abstractCall("PIX_STORE::freeze( )"); }
void PIX_STORE::defrozen() { abstractCall("PIX_STORE::defrozen( )"); }
void PIX_STORE::updateFrozenLevelFrom(PIX_STORE*) {
    abstractCall("PIX_STORE::updateFrozenLevelFrom( PIX_STORE* src_store_ptr )");
}
void PIX_STORE::commitFrozenLevel() { abstractCall("PIX_STORE::commitFrozenLevel( )"); }
void PIX_STORE::open(Boolean) { abstractCall("PIX_STORE::open( Boolean )"); }
void PIX_STORE::close(Boolean) { abstractCall("PIX_STORE::close( Boolean )"); }
void PIX_STORE::softAcquire(std::int32_t) { abstractCall("PIX_STORE::softAcquire( int )"); }
void PIX_STORE::rollback() { abstractCall("PIX_STORE::rollback( )"); }
void PIX_STORE::duplicate(PIX_STORE**) { abstractCall("PIX_STORE::duplicate( PIX_STORE ** )"); }
void PIX_STORE::duplicate(OP_RASTER_MGR*, PIX_STORE*) {
    abstractCall("PIX_STORE::duplicate( OP_RASTER_MGR*, PIX_STORE* )");
}
void PIX_STORE::duplicate(OP_RASTER_MGR*, PIX_STORE**) {
    abstractCall("PIX_STORE::duplicate( OP_RASTER_MGR*, PIX_STORE** )");
}
void PIX_STORE::changeTo(OS_FILE*) { abstractCall("PIX_STORE::changeTo( OS_FILE* shared_os_file_ptr )"); }
void PIX_STORE::changeTo(VL_PATH*) { abstractCall("PIX_STORE::changeTo( VL_PATH* )"); }
void PIX_STORE::switchTo(VL_PATH*) { abstractCall("PIX_STORE::switchTo( VL_PATH* )"); }
void PIX_STORE::viewPathName(VL_PATH**) { abstractCall("PIX_STORE::viewPathName( )"); }
void PIX_STORE::renameTo(VL_PATH*) { abstractCall("PIX_STORE::renameTo( VL_PATH* )"); }
void PIX_STORE::verifyIdentity(char*, Boolean*) {
    abstractCall("PIX_STORE::verifyIdentity( char* buffer_ptr, Boolean* is_pix_store_ptr )");
}
void PIX_STORE::verifyFile(Boolean*) { abstractCall("PIX_STORE::verifyFile( Boolean* is_valid_ptr )"); }
void PIX_STORE::viewResolution(float*) { abstractCall("PIX_STORE::viewResolution( float* resolution_ptr )"); }
void PIX_STORE::setResolution(float) { abstractCall("PIX_STORE::setResolution( float new_resolution )"); }
void PIX_STORE::viewUnmodPage(std::int32_t, PAGE**) { abstractCall("PIX_STORE::viewUnmodPage( long, PAGE** )"); }
void PIX_STORE::viewPreviousPage(std::int32_t, PAGE**) {
    abstractCall("PIX_STORE::viewPreviousPage( long, PAGE** )");
}
void PIX_STORE::viewMarkedPage(std::int32_t, PAGE**) { abstractCall("PIX_STORE::viewMarkedPage( long, PAGE** )"); }
void PIX_STORE::viewBuiltPage(std::int32_t, PAGE**) { abstractCall("PIX_STORE::viewBuiltPage( long, PAGE** )"); }
// Besides viewTile, readPageBodyFromFile reads its source through this method, so a store that
// overrides it with freePage gets reduced pages from the base code.
void PIX_STORE::viewPage(std::int32_t, PAGE**) { abstractCall("PIX_STORE::viewPage( long, PAGE** )"); }
void PIX_STORE::editPage(std::int32_t, PAGE**) { abstractCall("PIX_STORE::editPage( long, PAGE** )"); }
void PIX_STORE::createPage(std::int32_t, PAGE**) { abstractCall("PIX_STORE::createPage( long, PAGE** )"); }
void PIX_STORE::editPageIfCached(std::int32_t, PAGE**, Boolean*) {
    abstractCall("PIX_STORE::editPageIfCached( long, PAGE**, Boolean* )");
}
void PIX_STORE::editPageWithLayerStamp(std::int32_t, PAGE**) {
    abstractCall("PIX_STORE::editPageWithLayerStamp( long page_number, PAGE** page_ptr_ptr )");
}
void PIX_STORE::freePage(PAGE*) { abstractCall("PIX_STORE::freePage( PAGE* )"); }
void PIX_STORE::setFileOffset(std::int32_t) { abstractCall("PIX_STORE::setFileOffset( int offset )"); }
void PIX_STORE::setFileId(std::int32_t) { abstractCall("PIX_STORE::setFileId( int file_id )"); }
void PIX_STORE::fixedFile(Boolean) { abstractCall("PIX_STORE::fixedFile( Boolean fixed )"); }
void PIX_STORE::updateLinkInfo() { abstractCall("PIX_STORE::updateLinkInfo( )"); }
void PIX_STORE::adjustLayerLevels(std::int32_t) { abstractCall("PIX_STORE::adjustLayerLevels( int no_levels )"); }
void PIX_STORE::viewLayerPage(std::int32_t, PAGE**) { abstractCall("PIX_STORE::viewLayerPage( long, PAGE** )"); }
void PIX_STORE::checkoutLayerPage(std::int32_t, PAGE**) {
    abstractCall("PIX_STORE::checkoutLayerPage( long, PAGE** )");
}
void PIX_STORE::checkinLayerPage(PAGE*) { abstractCall("PIX_STORE::checkinLayerPage( PAGE* )"); }
void PIX_STORE::setCurrLayerLevel(std::int32_t) { abstractCall("PIX_STORE::setCurrLayerLevel( int level )"); }
void PIX_STORE::ensureUpperLayer(const BBOX) { abstractCall("PIX_STORE::ensureUpperLayer( const BBOX update_bbox )"); }
void PIX_STORE::updateCurrentLayer() { abstractCall("PIX_STORE::updateCurrentLayer( )"); }
void PIX_STORE::switchToLayer(std::int32_t, Boolean*) {
    abstractCall("PIX_STORE::switchToLayer( int layer_level, Boolean* is_layer_updated_ptr )");
}
void PIX_STORE::flushCurrLayer(Boolean) { abstractCall("PIX_STORE::flushCurrLayer( Boolean all_above )"); }
void PIX_STORE::shallowRollback() { abstractCall("PIX_STORE::shallowRollback( )"); }
void PIX_STORE::cleanup(std::int32_t) { abstractCall("PIX_STORE::cleanup( int priority )"); }
// The last step of _create. When this version runs, its error makes _create clear the geometry it
// has just set, so the store ends up without tiles.
void PIX_STORE::__create(std::uint32_t, std::uint32_t, Otype, std::uint32_t, std::uint32_t, std::uint32_t, BBOX,
                         float, const std::uint8_t*, std::int32_t, Boolean) {
    abstractCall("PIX_STORE::__create( u_int, u_int, Otype, u_int, u_int, u_int, BBOX, float, char*, long, Boolean )");
}
void PIX_STORE::_createFrom(PIX_STORE*) { abstractCall("PIX_STORE::_createFrom( PIX_STORE* pix_store_ptr )"); }
void PIX_STORE::refreshCache() { abstractCall("PIX_STORE::refreshCache( )"); }
void PIX_STORE::viewModifiedPages(PAGES**) { abstractCall("PIX_STORE::viewModifiedPages( PAGES** )"); }
void PIX_STORE::viewAllPages(PAGES**) { abstractCall("PIX_STORE::viewAllPages( PAGES** )"); }
void PIX_STORE::viewLatestModifiedPages(PAGES**) { abstractCall("PIX_STORE::viewLatestModifiedPages( PAGES** )"); }
// viewCachedBBox relies on the error reported here to stop before it converts a box that nobody
// filled in.
void PIX_STORE::viewCachedPageMinMax(std::uint32_t, std::uint32_t, BBOX&) {
    abstractCall("PIX_STORE::viewCachedPageMinMax( u_int tile_row_count, u_int tile_col_count, BBOX& tile_minmax )");
}
void PIX_STORE::acquire() { abstractCall("PIX_STORE::acquire( )"); }
void PIX_STORE::release() { abstractCall("PIX_STORE::release( )"); }
void PIX_STORE::updatePage(PAGE*) { abstractCall("PIX_STORE::updatePage( PAGE* )"); }
void PIX_STORE::readPageBody(PAGE*) { abstractCall("PIX_STORE::readPageBody( PAGE* page_ptr )"); }

// ---------------------------------------------------------------------------
// The host

namespace {
// One host for the whole program, null until setPixelsHost is called. The pointer is only
// borrowed: replacing it deletes nothing, so the host must outlive its use here.
PIXELS_HOST* installedHost = nullptr;
}

// May return null, and the callers above test for that. A store built before a host is installed
// doesn't pick up the host's background colour later, since the constructor reads it once.
PIXELS_HOST* pixelsHost() noexcept { return installedHost; }
void setPixelsHost(PIXELS_HOST* host) noexcept { installedHost = host; }
