/*
 * Keeps a tiled pixel store whose image is saved as one byte array, either a JPEG stream or raw
 * packed rows. The pixels are worked on in pages, one for each tile: the first viewPage makes the
 * page table and decodes the array into it, editPage marks the store dirty, and commit encodes the
 * pages back into the array. Method, geometry and capacity live in the object's body and the array
 * hangs on a link, while the pages exist only in memory. An unmade page stands for zero bytes,
 * unless the store's writers set whole pages.
 */
#include "engine/formats/compressed_raster.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/formats/jpeg_compressor.h"
#include "engine/pixels/store/link_loading.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr const char* LOC_COMPRESS = "COMPRESSED_RASTER::compress( )";
constexpr const char* LOC_DECOMPRESS = "COMPRESSED_RASTER::decompress( )";
constexpr const char* LOC_COLOR_TYPE = "COMPRESSED_RASTER::colorType( )";
constexpr const char* LOC_VIEW_PAGE = "COMPRESSED_RASTER::viewPage( long, PAGE ** )";
constexpr const char* LOC_CREATE = "COMPRESSED_RASTER::__create( u_int, u_int, Otype, u_int, u_int, u_int, BBOX, float, char*, long, Boolean )";
constexpr const char* LOC_DUPLICATE = "COMPRESSED_RASTER::duplicate( OP_COMPRESSED_RASTER_MGR *, PIX_STORE ** )";
constexpr const char* LOC_DATA = "COMPRESSED_RASTER::viewDataArray( )";

// Indexed by the compression level: level 0 hands 128 to the compressor, level 3 hands it 2. The
// limit 3 is also written out in setCompressLevel and compress, so a change of the table's length
// has to reach both.
constexpr std::int16_t QUALITY_OF_LEVEL[4] = {128, 64, 10, 2};
// Room kept free below INT32_MAX in compress, because the array's count and the stored capacity
// are 32-bit: an image above 2147482623 bytes is refused.
constexpr std::int64_t ARRAY_GRAIN = 1024;

ImplConstr pageConstr() { return ImplConstr::detached(PAGE::CLASS_ID, PAGE::BODY_SIZE, PAGE::LINK_SIZE); }
ImplConstr arrayConstr() {
    return ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE);
}

// An uninitialised byte buffer of n bytes, or null.
std::unique_ptr<std::uint8_t[]> newBytes(std::int64_t n) {
    // A size of 0 or less, a size over half the address range and a failed allocation all give
    // null, so the caller needs one test.
    if (n <= 0 || static_cast<std::uint64_t>(n) > SIZE_MAX / 2) return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(n)]);
}

}  // namespace

// An object with a file and an id takes its geometry from the body fields it was stored with. Any
// other gets the defaults of a store without an image, and __create has to give it a shape before
// pages can be made.
COMPRESSED_RASTER::COMPRESSED_RASTER(const ImplConstr& ic) : PIX_STORE(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    if (viewFile() && viewId() >= 0) {
        const BBOX box = viewBodyBBox(BBOX_OFFSET);
        // A stored scale below 1 becomes 1, because the image size is found by dividing by the
        // scale.
        _setGeometry(static_cast<std::uint32_t>(viewBodyInt32(ROW_BYTES_OFFSET)),
                     static_cast<std::uint32_t>(viewBodyInt32(HEIGHT_OFFSET)), box,
                     static_cast<Otype>(viewBodyInt32(TYPE_OFFSET)),
                     static_cast<std::uint32_t>(viewBodyInt32(TILE_ROW_BYTES_OFFSET)),
                     static_cast<std::uint32_t>(viewBodyInt32(TILE_HEIGHT_OFFSET)),
                     static_cast<std::uint32_t>(std::max(viewBodyInt32(SCALE_OFFSET), 1)));
        // The level is not in the body, so a store read from a file starts with the default
        // level_. One last saved raw because of its alpha comes back as raw, and does not try JPEG
        // again until setCompressLevel asks for it.
        wants_jpeg_ = viewBodyInt32(METHOD_OFFSET) == METHOD_JPEG;
        return;
    }
    std::memset(viewBody() + 4, 0, BODY_SIZE - 4);
    setBodyInt32(SCALE_OFFSET, 1);
    setBodyFloat(RESOLUTION_X_OFFSET, 72.0f);
    setBodyFloat(RESOLUTION_Y_OFFSET, 72.0f);
    setBodyInt32(BBOX_OFFSET + 8, -1);
    setBodyInt32(BBOX_OFFSET + 12, -1);
    setBodyInt32(METHOD_OFFSET, METHOD_JPEG);
    setLinkAt(DATA_LINK, nullptr);
}

// The array is taken from the link slot and not through viewDataArray, which could load it from
// the file only to destroy it.
COMPRESSED_RASTER::~COMPRESSED_RASTER() {
    ENGINE_ROUTINE;
    dropPages();
    // Once the file has unloaded the store, the array it read or wrote is the
    // file's (perhaps gone already: a damaged file may link an object loaded
    // before the store); an array made here and never written is still the
    // store's.
    PERS_OBJECT* array = viewLinkSlot(DATA_LINK).object;
    const bool fresh = array && array == fresh_array_;
    if (array && (!isUnloaded() || (fresh && !array->viewFile() && !array->isUnloaded()))) delete array;
    setLinkAt(DATA_LINK, nullptr);
}

// The maker answers null when memory runs out. Whether the new object is read from a file or
// starts blank is decided in the constructor from its ImplConstr.
void registerCompressedRasterClass() {
    PERS_CLASS_FACTORY::registerClass(
        COMPRESSED_RASTER::CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
            return new (std::nothrow) COMPRESSED_RASTER(ic);
        });
}

// ---------------------------------------------------------------------------
// Geometry

std::int64_t COMPRESSED_RASTER::imageWidth() const noexcept {
    BBOX box;
    viewBBox(&box);
    const std::int64_t s = std::max<std::uint32_t>(scaleFactor(), 1);
    // Rounded up, so that a partly covered last pixel counts: a box 101 wide at scale 4 gives (101
    // + 3) / 4 = 26.
    return box.isEmpty() ? 0 : (std::int64_t{box.viewWidth()} + s - 1) / s;
}

std::int64_t COMPRESSED_RASTER::imageHeight() const noexcept {
    BBOX box;
    viewBBox(&box);
    const std::int64_t s = std::max<std::uint32_t>(scaleFactor(), 1);
    return box.isEmpty() ? 0 : (std::int64_t{box.viewHeight()} + s - 1) / s;
}

// A type outside the table gives 0 instead of an index past its end. The image and page sizes then
// become 0 too, which compress and makePages refuse.
std::int64_t COMPRESSED_RASTER::pixelBytes() const noexcept {
    const Otype type = pixelType();
    return type >= 0 && type <= HSVA8 ? pixBytesPerPixel[type] : 0;
}

std::int64_t COMPRESSED_RASTER::viewImageBytes() const noexcept {
    return imageWidth() * imageHeight() * pixelBytes();
}

// The size of a full tile, used also for edge tiles that the image covers only in part: 64 x 64
// pixels of 4 bytes take 16384 bytes wherever the tile lies.
std::int64_t COMPRESSED_RASTER::pageBytes() const noexcept {
    std::uint32_t tw = 0, th = 0;
    viewTileSize(&tw, &th);
    return std::int64_t{tw} * th * pixelBytes();
}

// Pages are numbered row by row: the tile in column j of tile row i is page j + i * columns.
std::int32_t COMPRESSED_RASTER::pageCount() const noexcept {
    std::uint32_t rows = 0, columns = 0;
    viewTileCounts(&rows, &columns);
    return static_cast<std::int32_t>(std::int64_t{rows} * columns);
}

// ---------------------------------------------------------------------------
// Pages

void COMPRESSED_RASTER::dropPages() noexcept {
    if (!pages_) return;
    for (std::int32_t i = 0, n = pageCount(); i < n; ++i) {
        if (pages_[i]) PAGE::discard(pages_[i]);
    }
    delete[] pages_;
    // Null marks the image as not loaded: the next viewPage makes a new table and decodes the
    // array again.
    pages_ = nullptr;
}

// Makes page i and enters it in the table. Without zeroed its bytes are undefined, which suits
// only writers that set the whole page. On failure the entry stays null, and the half-made page is
// deleted at a status level of its own so that the first failure is kept.
PAGE* COMPRESSED_RASTER::makePage(std::int32_t i, bool zeroed, const char* location) {
    ENGINE_ROUTINE;
    PAGE* page = new (std::nothrow) PAGE(static_cast<std::int32_t>(pageBytes()), pageConstr(), zeroed ? TRUE : FALSE);
    if (!page) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    if (statusFailed()) {
        openLevel();
        delete page;
        return nullptr;
    }
    page->setPageNumber(i);
    page->setBlank(FALSE);
    pages_[i] = page;
    return page;
}

// Makes the table with all entries null and, unless lazy, all the pages too. pages_ must be null
// on entry, since an earlier table would be lost.
void COMPRESSED_RASTER::makePages(const char* location, bool lazy) {
    ENGINE_ROUTINE;
    const std::int32_t n = pageCount();
    const std::int64_t page_bytes = pageBytes();
    // The page constructor takes a 32-bit size, so a larger tile is refused before the cast in
    // makePage could cut it.
    if (n <= 0 || page_bytes <= 0 || page_bytes > INT32_MAX) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, location);
        return;
    }
    pages_ = new (std::nothrow) PAGE*[static_cast<std::size_t>(n)]();
    if (!pages_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (!lazy) makeMissingPages(location);
}

// Fills only the gaps, with zeroed pages, so a second run changes nothing. After a failure the
// whole table is gone: a caller has to test the status before it touches pages_ again.
void COMPRESSED_RASTER::makeMissingPages(const char* location) {
    ENGINE_ROUTINE;
    if (!pages_) return;
    for (std::int32_t i = 0, n = pageCount(); i < n; ++i) {
        if (pages_[i] || makePage(i, true, location)) continue;
        // The store keeps no page table after a failure.
        openLevel();
        dropPages();
        return;
    }
}

// Hands out a page with one reference added, which the caller gives back through freePage. The
// call that finds no table makes it and decodes the stored image. If decoding fails the table is
// dropped, so that a later call tries again instead of handing out half-filled pages. page_ptr is
// written only on success.
void COMPRESSED_RASTER::viewPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    if (!pages_) {
        makePages(LOC_VIEW_PAGE);
        if (statusFailed()) return;
        if (viewDataArray()) decompress();
        if (statusFailed()) {
            openLevel();
            dropPages();
            return;
        }
    }
    if (page_number < 0 || page_number >= pageCount()) {
        reportError(PIX_STORE_TILE_OUTSIDE, MSG_PIX_STORE_TILE_OUTSIDE, LOC_VIEW_PAGE);
        return;
    }
    PAGE* page = pages_[page_number];
    // The first use of a page in a blank store. Clearing is skipped when whole_writes_ is set,
    // because such a writer replaces every byte.
    if (!page) page = makePage(page_number, !whole_writes_, LOC_VIEW_PAGE);
    if (!page) return;
    page->addReference();
    *page_ptr = page;
}

// The store counts as changed once a page is handed out, since it cannot see writes made through
// the pointer. A change made through a page from viewPage alone would not be noticed by commit.
void COMPRESSED_RASTER::editPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    viewPage(page_number, page_ptr);
    if (statusFailed()) return;
    dirty_ = TRUE;
}

void COMPRESSED_RASTER::freePage(PAGE* page_ptr) { PAGE::releaseReference(page_ptr); }

// Writes the geometry into the body first, because the page sizes and counts are needed for the
// table. Without a fill pixel the pages come into being as they are taken; with one they are all
// made and filled here.
void COMPRESSED_RASTER::__create(std::uint32_t row_bytes, std::uint32_t height, Otype type,
                                 std::uint32_t tile_row_bytes, std::uint32_t tile_height, std::uint32_t bytes_per_pixel,
                                 BBOX bbox, float resolution, const std::uint8_t* fill_pixel, std::int32_t scale,
                                 Boolean) {
    ENGINE_ROUTINE;
    // The body fields are signed 32-bit, so a larger value would turn negative there.
    if (row_bytes > INT32_MAX || height > INT32_MAX || tile_row_bytes > INT32_MAX || tile_height > INT32_MAX) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_CREATE);
        return;
    }
    setBodyInt32(ROW_BYTES_OFFSET, static_cast<std::int32_t>(row_bytes));
    setBodyInt32(HEIGHT_OFFSET, static_cast<std::int32_t>(height));
    setBodyInt32(TILE_ROW_BYTES_OFFSET, static_cast<std::int32_t>(tile_row_bytes));
    setBodyInt32(TILE_HEIGHT_OFFSET, static_cast<std::int32_t>(tile_height));
    setBodyInt32(TYPE_OFFSET, type);
    setBodyInt32(BYTES_PER_PIXEL_OFFSET, static_cast<std::int32_t>(bytes_per_pixel & 0xFF));
    setResolution(resolution);
    __updateEffectiveBBox(bbox);
    setBodyInt32(SCALE_OFFSET, scale);
    // The pages of an earlier creation are kept only when they have the size
    // of the new ones and their count.
    dropPages();
    // A blank store makes its pages as they are taken.
    makePages(LOC_CREATE, fill_pixel == nullptr);
    if (statusFailed()) return;
    if (fill_pixel) {
        // fill_pixel must hold one whole pixel of the store's type. Whole pages are filled, also
        // beyond the image's edge: a 16384-byte page of 4-byte pixels takes 4096 copies.
        const std::size_t b = static_cast<std::size_t>(pixelBytes());
        for (std::int32_t i = 0, n = pageCount(); i < n && b > 0; ++i) {
            char* at = pages_[i]->viewBuffer();
            for (std::size_t k = 0, m = static_cast<std::size_t>(pageBytes()) / b; k < m; ++k, at += b) {
                std::memcpy(at, fill_pixel, b);
            }
        }
    }
    // A created store counts as opened once, so its creator owes one close.
    open_count_ = 1;
    // A filled store, or one replacing a stored image, differs from what its
    // array holds: the next commit stores it.
    dirty_ = fill_pixel || viewDataArray() ? TRUE : FALSE;
}

void COMPRESSED_RASTER::freeData() {
    ENGINE_ROUTINE;
    dropPages();
    PIX_STORE::freeData();
}

// Throws away uncommitted changes: with the table gone and the mark cleared, commit stores nothing
// and the next viewPage decodes the array as it was last stored. Both rollbacks rest on this.
void COMPRESSED_RASTER::removeData() {
    dropPages();
    dirty_ = FALSE;
}

void COMPRESSED_RASTER::softRollback() { removeData(); }
void COMPRESSED_RASTER::rollback() { removeData(); }

// No undo steps are kept, so undo and redo answer that nothing was done. done may be null.
void COMPRESSED_RASTER::undoAll(PAGES**, Boolean* done) {
    if (done) *done = FALSE;
}

void COMPRESSED_RASTER::redoAll(PAGES**, Boolean* done) {
    if (done) *done = FALSE;
}

void COMPRESSED_RASTER::open(Boolean) { ++open_count_; }

// An extra close leaves the count at 0. Closing neither stores nor frees pages; storing is left to
// commit.
void COMPRESSED_RASTER::close(Boolean) {
    if (open_count_ > 0) --open_count_;
}

void COMPRESSED_RASTER::commit() {
    ENGINE_ROUTINE;
    if (!dirty_) return;
    compress();
    // dirty_ stays set when compress fails, so the store still counts as changed.
    if (statusFailed()) return;
    dirty_ = FALSE;
}

// ---------------------------------------------------------------------------
// Body fields

void COMPRESSED_RASTER::setCompressLevel(std::int32_t level) {
    if (level < 0) {
        wants_jpeg_ = false;
        setBodyInt32(METHOD_OFFSET, METHOD_RAW);
        return;
    }
    wants_jpeg_ = true;
    // Levels above 3 count as 3: a level of 7 selects the last entry of QUALITY_OF_LEVEL.
    level_ = std::min(level, 3);
    setBodyInt32(METHOD_OFFSET, METHOD_JPEG);
}

void COMPRESSED_RASTER::setResolution(float new_resolution) {
    setBodyFloat(RESOLUTION_X_OFFSET, new_resolution);
    setBodyFloat(RESOLUTION_Y_OFFSET, new_resolution);
}

// The base class keeps the box it works with, and the body keeps the copy from which the
// constructor restores it. The two have to change together.
void COMPRESSED_RASTER::__updateEffectiveBBox(const BBOX& box) {
    PIX_STORE::__updateEffectiveBBox(box);
    setBodyBBox(BBOX_OFFSET, box);
}

// The array is loaded when first asked for, so the geometry can be read without it. Null can mean
// that there is no array or that loading failed; the status tells them apart.
PERSD_ARRAY* COMPRESSED_RASTER::viewDataArray() {
    return loadLinkOnDemand<PERSD_ARRAY>(this, DATA_LINK, LOC_DATA,
                                         [this](std::int32_t id) { _noteLinkRead(DATA_LINK, id); });
}

// ---------------------------------------------------------------------------
// The image

template <class COPY>
void COMPRESSED_RASTER::eachTileRow(COPY copy) {
    // Calls copy once for each pixel row of each tile, clipped to the image, with the place in the
    // page, the offset in a packed image and the byte count. _gather, _scatter and isOpaque all go
    // through here, so they agree on the clipping. pages_ must not be null.
    std::uint32_t tw = 0, th = 0, rows = 0, columns = 0;
    viewTileSize(&tw, &th);
    viewTileCounts(&rows, &columns);
    const std::int64_t b = pixelBytes();
    const std::int64_t row_bytes = imageWidth() * b;
    const std::int64_t height = imageHeight();
    const std::int64_t tile_row_bytes = std::int64_t{tw} * b;
    for (std::int64_t i = 0; i < rows; ++i) {
        // At height 100 with tiles 64 high, the second tile row has 36 rows. A tile row wholly
        // below the image gives 0 or less, and the loop over r does not run.
        const std::int64_t tile_rows = std::min<std::int64_t>(th, height - i * th);
        for (std::int64_t j = 0; j < columns; ++j) {
            // Image rows of 400 bytes over tile rows of 256 give 256 bytes for column 0 and 144
            // for column 1.
            const std::int64_t bytes = std::min(tile_row_bytes, row_bytes - j * tile_row_bytes);
            // A tile grid read from a damaged file may reach past the image:
            // its columns there hold no pixels of it.
            if (bytes <= 0) continue;
            // A page never made is clear: the copy gets null for its rows.
            PAGE* made = pages_[j + i * columns];
            char* page = made ? made->viewBuffer() : nullptr;
            for (std::int64_t r = 0; r < tile_rows; ++r) {
                // With those sizes, row 2 of the tile at i = 1, j = 1 lands at 256 + (64 + 2) *
                // 400 = 26656.
                copy(page ? page + r * tile_row_bytes : nullptr, j * tile_row_bytes + (i * th + r) * row_bytes,
                     static_cast<std::size_t>(bytes));
            }
        }
    }
}

// Packs the tiles into one image without padding; buffer must hold viewImageBytes() bytes.
// buffer_zeroed promises that they are already 0, which saves clearing the places of unmade pages.
void COMPRESSED_RASTER::_gather(std::uint8_t* buffer, bool buffer_zeroed) {
    eachTileRow([buffer, buffer_zeroed](const char* page, std::int64_t at, std::size_t n) {
        if (page) {
            std::memcpy(buffer + at, page, n);
        } else if (!buffer_zeroed) {
            std::memset(buffer + at, 0, n);
        }
    });
}

// The reverse of _gather. Bytes that belong to an unmade page are passed over, which is why
// decompress makes all pages first.
void COMPRESSED_RASTER::_scatter(const std::uint8_t* buffer) {
    eachTileRow([buffer](char* page, std::int64_t at, std::size_t n) {
        if (page) std::memcpy(page, buffer + at, n);
    });
}

// ANDs the alphas of all pixels: one lower value clears a bit for good, as 255 & 254 = 254, so 255
// is left only when each alpha is 255. The alpha is the first byte of a pixel; GRAY8 has none and
// counts as opaque.
bool COMPRESSED_RASTER::isOpaque() {
    if (pixelType() == GRAY8) return true;
    const std::size_t b = static_cast<std::size_t>(pixelBytes());
    std::uint8_t all = 255;
    eachTileRow([&all, b](const char* page, std::int64_t, std::size_t n) {
        // A page never made is clear (alpha 0).
        if (!page) {
            all = 0;
            return;
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(page);
        if (b == 4) {
            // Four-byte pixels are ANDed a word at a time (a loop the compiler
            // vectorises); the alpha is the first byte of each word.
            std::uint32_t words = 0xFFFFFFFFu;
            std::size_t k = 0;
            for (; k + 4 <= n; k += 4) {
                std::uint32_t w;
                std::memcpy(&w, p + k, 4);
                words &= w;
            }
            // The first byte is taken by memcpy and not by a shift, so it is the alpha on either
            // byte order.
            std::uint8_t first[4];
            std::memcpy(first, &words, 4);
            all &= first[0];
            for (; k < n; k += b) all &= p[k];
            return;
        }
        for (std::size_t k = 0; k < n; k += b) all &= p[k];
    });
    return all == 255;
}

// The image's rows as the compressor reads and writes them: row y of the
// image is row y mod tile height of the pages of tile row y / tile height.
struct COMPRESSED_RASTER::IMAGE_ROWS {
    PAGE** pages;
    std::int64_t columns, tile_height, tile_row_bytes, row_bytes;

    // context is the IMAGE_ROWS given to setRowAccess. The pieces of the row are laid side by side
    // in scratch, which must hold row_bytes bytes.
    static const std::uint8_t* read(void* context, std::int32_t y, std::uint8_t* scratch) {
        const auto* rows = static_cast<const IMAGE_ROWS*>(context);
        rows->each(y, [scratch](char* page, std::int64_t at, std::size_t n) { std::memcpy(scratch + at, page, n); });
        return scratch;
    }
    static void write(void* context, std::int32_t y, const std::uint8_t* pixels) {
        const auto* rows = static_cast<const IMAGE_ROWS*>(context);
        rows->each(y, [pixels](char* page, std::int64_t at, std::size_t n) { std::memcpy(page, pixels + at, n); });
    }
    template <class COPY>
    void each(std::int32_t y, COPY copy) const {
        // With tiles 64 high, image row 70 is row 6 of the pages in tile row 1.
        const std::int64_t i = y / tile_height, r = y % tile_height;
        for (std::int64_t j = 0; j < columns; ++j) {
            const std::int64_t bytes = std::min(tile_row_bytes, row_bytes - j * tile_row_bytes);
            // The page is used without a null test, so makeMissingPages has to succeed before the
            // compressor gets these rows.
            copy(pages[j + i * columns]->viewBuffer() + r * tile_row_bytes, j * tile_row_bytes,
                 static_cast<std::size_t>(bytes));
        }
    }
};

// Points at the store's page table and does not copy it, so the result must not be used once the
// pages are dropped.
COMPRESSED_RASTER::IMAGE_ROWS COMPRESSED_RASTER::imageRows() const noexcept {
    std::uint32_t tw = 0, th = 0, rows = 0, columns = 0;
    viewTileSize(&tw, &th);
    viewTileCounts(&rows, &columns);
    return IMAGE_ROWS{pages_, columns, th, std::int64_t{tw} * pixelBytes(), imageWidth() * pixelBytes()};
}

// These colour types have no place for alpha, which is why compress tests isOpaque before it uses
// JPEG. Other pixel types report an error here; the raw method does not ask and can store them.
std::int32_t COMPRESSED_RASTER::colorType() {
    switch (pixelType()) {
        case RGBA8: return JPEG_COMPRESSOR::RGB;
        case GRAY8:
        case GRAYA8: return JPEG_COMPRESSOR::GREY;
        case CMYKA8: return JPEG_COMPRESSOR::CMYK;
        default:
            reportError(COMPRESSED_RASTER_PIXEL_TYPE, MSG_COMPRESSED_RASTER_PIXEL_TYPE, LOC_COLOR_TYPE);
            return 0;
    }
}

// Puts the image into the linked array. kept is a finished stream of used bytes; null means that
// the raw image is gathered from the pages straight into the array, without a buffer between. With
// exact the array must have needed elements and no more, otherwise a larger one is used again.
void COMPRESSED_RASTER::storeBytes(const std::uint8_t* kept, std::int64_t used, std::int64_t needed, bool exact) {
    ENGINE_ROUTINE;
    PERSD_ARRAY* array = viewDataArray();
    if (statusFailed()) return;
    const std::int64_t capacity = array ? std::int64_t{array->viewElementCount()} : 0;
    // A new array's elements come zeroed.
    bool made = false;
    if (array && (exact ? capacity != needed : capacity < needed)) {
        // The link is cleared before the delete, so it does not point at a dead array if making
        // the new one fails.
        setLinkAt(DATA_LINK, nullptr);
        delete array;
        array = nullptr;
    }
    if (!array) {
        array = new (std::nothrow) PERSD_ARRAY(1, static_cast<std::int32_t>(needed), arrayConstr());
        if (!array) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COMPRESS);
            return;
        }
        if (statusFailed()) {
            openLevel();
            delete array;
            return;
        }
        setLinkAt(DATA_LINK, array);
        // Remembered for the destructor, which may have to delete an array that was made here and
        // never written.
        fresh_array_ = array;
        made = true;
    }
    std::uint8_t* bytes = array->viewElements();
    const std::int64_t total = array->viewElementCount();
    if (kept && used > 0) std::memcpy(bytes, kept, static_cast<std::size_t>(used));
    if (!kept) _gather(bytes, made);
    // A reused array still holds bytes of the earlier image: after a stream of 1500 bytes in an
    // array of 4096, bytes 1500 to 4095 are cleared.
    if (!made) std::memset(bytes + used, 0, static_cast<std::size_t>(total - used));
    setBodyInt32(CAPACITY_OFFSET, static_cast<std::int32_t>(total));
}

// Tries JPEG when it is wanted and the image is opaque, otherwise stores raw. The array and the
// method field are touched only after encoding, so an encoder error leaves the stored image as it
// was.
void COMPRESSED_RASTER::compress() {
    ENGINE_ROUTINE;
    const std::int64_t image_bytes = viewImageBytes();
    // The array's size must fit the stored capacity, with a JPEG array's
    // spare kilobyte.
    if (image_bytes <= 0 || image_bytes > INT32_MAX - ARRAY_GRAIN) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_COMPRESS);
        return;
    }
    if (!pages_) {
        // Nothing was taken out: the array still holds the image.
        return;
    }
    // The tiles no writer took stay unmade and are stored as the zero
    // bytes they hold; a writer that sets whole pages leaves a page unmade
    // uninitialised, so its store makes them all now as before.
    if (whole_writes_) makeMissingPages(LOC_COMPRESS);
    if (statusFailed()) return;
    std::int64_t compressed = 0;
    std::unique_ptr<std::uint8_t[]> out;
    // A choice for this commit alone. An image with alpha is stored raw while wants_jpeg_ stays
    // set, so a later commit tries JPEG again.
    bool jpeg = wants_jpeg_;
    if (jpeg) {
        const std::int32_t color = colorType();
        if (statusFailed()) return;
        // Only the colour channels go into the stream: a store with any other
        // alpha than 255 keeps its alpha by being stored raw.
        jpeg = isOpaque();
        // The compressor reads every row from the pages.
        if (jpeg) makeMissingPages(LOC_COMPRESS);
        if (statusFailed()) return;
        if (jpeg) {
            // Twice the image: only the bytes written are touched.
            out = newBytes(2 * image_bytes);
            if (!out) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COMPRESS);
                return;
            }
            float x_resolution = 0.0f;
            viewResolution(&x_resolution);
            const float y_resolution = viewBodyFloat(RESOLUTION_Y_OFFSET);
            // The rows go to the compressor straight from the pages, as one image.
            IMAGE_ROWS rows = imageRows();
            JPEG_COMPRESSOR compressor;
            // The rows come through IMAGE_ROWS::read, so no source buffer is given. setRowAccess
            // gets only the address of rows, which therefore has to live until compress returns.
            compressor.setParameters(static_cast<std::int32_t>(imageWidth()), static_cast<std::int32_t>(imageHeight()),
                                     static_cast<std::int32_t>(x_resolution), static_cast<std::int32_t>(y_resolution),
                                     nullptr, out.get(), 2 * image_bytes, color, pixelType() != GRAY8 ? TRUE : FALSE);
            compressor.setRowAccess(&IMAGE_ROWS::read, nullptr, &rows);
            // A false answer is an error and ends the commit; success with no bytes falls back to
            // raw storage below.
            if (!compressor.compress(QUALITY_OF_LEVEL[std::clamp(level_, 0, 3)], &compressed)) {
                reportError(COMPRESSED_RASTER_LIB_ERROR, MSG_COMPRESSED_RASTER_LIB_ERROR, LOC_COMPRESS);
                return;
            }
            if (compressed <= 0) {
                // The compressor produced nothing usable: raw from now on.
                jpeg = false;
                wants_jpeg_ = false;
            }
        }
    }
    if (jpeg) {
        storeBytes(out.get(), compressed, jpegArraySize(compressed), false);
    } else {
        storeBytes(nullptr, image_bytes, image_bytes, true);
    }
    if (statusFailed()) return;
    // Records the method really used, which decompress goes by. It is set after the bytes are in
    // place, so that method and array agree.
    setBodyInt32(METHOD_OFFSET, jpeg ? METHOD_JPEG : METHOD_RAW);
    // The sizes go back to full scale, rounded up to whole stored pixels: a box 101 wide at scale
    // 4 has 26 stored pixels, so 104 pixels, or 416 bytes at 4 bytes each.
    setBodyInt32(ROW_BYTES_OFFSET, static_cast<std::int32_t>(imageWidth() * scaleFactor() * pixelBytes()));
    setBodyInt32(HEIGHT_OFFSET, static_cast<std::int32_t>(imageHeight() * scaleFactor()));
}

// Fills the pages by the method in the body; without an array or a page table it does nothing. On
// an error it only reports, and viewPage then drops the partly filled pages.
void COMPRESSED_RASTER::decompress() {
    ENGINE_ROUTINE;
    PERSD_ARRAY* array = viewDataArray();
    if (statusFailed() || !array || !pages_) return;
    // Both methods write into existing pages and make none themselves.
    makeMissingPages(LOC_DECOMPRESS);
    if (statusFailed()) return;
    const std::int64_t image_bytes = viewImageBytes();
    // A damaged file's array may count more elements than its body holds:
    // only the bytes the body holds are read.
    const std::int64_t capacity =
        std::min<std::int64_t>(array->viewElementCount(), std::max<std::int32_t>(array->viewBodyLength(), 0));
    const std::uint8_t* stored = array->viewElements();
    const std::int32_t method = viewBodyInt32(METHOD_OFFSET);
    if (method == METHOD_RAW) {
        // Spare bytes after the image are accepted, missing ones are an error: 100 x 100 pixels of
        // 4 bytes need at least 40000.
        if (image_bytes <= 0 || capacity < image_bytes || !stored) {
            reportError(COMPRESSED_RASTER_LIB_ERROR, MSG_COMPRESSED_RASTER_LIB_ERROR, LOC_DECOMPRESS);
            return;
        }
        _scatter(stored);
        return;
    }
    if (method != METHOD_JPEG) {
        reportError(COMPRESSED_RASTER_METHOD, MSG_COMPRESSED_RASTER_METHOD, LOC_DECOMPRESS);
        return;
    }
    const std::int32_t color = colorType();
    if (statusFailed()) return;
    // The decoded rows go straight into the pages.
    IMAGE_ROWS rows = imageRows();
    JPEG_COMPRESSOR compressor;
    // Resolution and buffers are left 0 and null, because the decoded rows leave through
    // IMAGE_ROWS::write.
    compressor.setParameters(static_cast<std::int32_t>(imageWidth()), static_cast<std::int32_t>(imageHeight()), 0, 0,
                             nullptr, nullptr, 0, color, FALSE);
    compressor.setRowAccess(nullptr, &IMAGE_ROWS::write, &rows);
    if (!compressor.decompress(stored, nullptr, capacity, pixelType() != GRAY8 ? TRUE : FALSE)) {
        reportError(COMPRESSED_RASTER_LIB_ERROR, MSG_COMPRESSED_RASTER_LIB_ERROR, LOC_DECOMPRESS);
        return;
    }
}

// ---------------------------------------------------------------------------
// Copies

void COMPRESSED_RASTER::duplicate(PIX_STORE** store_ptr) { _duplicateToScratch(store_ptr); }

// One resolution value serves both directions, as setResolution writes the same number to each.
void COMPRESSED_RASTER::duplicate(OP_RASTER_MGR*, PIX_STORE* store) {
    _createShapeOf(store, viewBodyFloat(RESOLUTION_X_OFFSET));
}

// Without a manager this is the plain scratch copy. With one, the shared routine gets two
// callables: the first makes a blank detached raster or null, the second carries over the
// compression choice.
void COMPRESSED_RASTER::duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    if (!manager) {
        duplicate(store_ptr);
        return;
    }
    _duplicateForManager<COMPRESSED_RASTER>(
        manager, store_ptr, LOC_DUPLICATE,
        [] { return new (std::nothrow) COMPRESSED_RASTER(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)); },
        [this](COMPRESSED_RASTER* copy) {
            // The copy compresses as this store does, at level 0.
            copy->wants_jpeg_ = wants_jpeg_;
            copy->setBodyInt32(METHOD_OFFSET, viewBodyInt32(METHOD_OFFSET));
        });
}
