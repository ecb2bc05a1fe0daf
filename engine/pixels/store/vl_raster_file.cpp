/*
 * Keeps a tiled pixel store in a paged file: each tile is one page of the container (a Q418_FILE),
 * and a fixed-length header in front holds the geometry, resolution and effective box. Opening
 * reads and checks that header and hands the geometry to the base class; page, level and layer
 * calls then go on to the container, many of them behind a check of the open or editing count.
 * Those two counts decide when the container is really opened, acquired, released or closed. A
 * store can also be tied to another one and read its unwritten pages from there, so a source cuts
 * its ties before its container closes. The last part computes where a tile lies in the packed
 * layout, which stores just the pixels inside the box.
 */
#include "engine/pixels/store/vl_raster_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/page_cache.h"
#include "engine/foundation/storage/page_list_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/store/raster.h"

namespace {

// The LOC_ strings are the locations handed to reportError and printWarning, so a report names the
// method that refused or failed.
constexpr const char* LOC_PATH_CONSTRUCTOR = "VL_RASTER_FILE::VL_RASTER_FILE( RASTER_FILE_PATH * )";
constexpr const char* LOC_FILE_CONSTRUCTOR = "VL_RASTER_FILE::VL_RASTER_FILE( Q418_FILE * )";
constexpr const char* LOC_CREATE =
    "VL_RASTER_FILE::__create( u_int, u_int, Otype, u_int, u_int,\t\t\t\t\tu_int, BBOX, u_int, char * )";
constexpr const char* LOC_CREATE_FROM = "VL_RASTER_FILE::_createFrom( PIX_STORE *pix_store_ptr )";
constexpr const char* LOC_DUPLICATE = "VL_RASTER_FILE::duplicate( OP_RASTER_MGR *, PIX_STORE ** )";
constexpr const char* LOC_VALIDATE = "VL_RASTER_FILE::_validate( )";
constexpr const char* LOC_OPEN = "VL_RASTER_FILE::open( Boolean )";
constexpr const char* LOC_CLOSE = "VL_RASTER_FILE::close( Boolean )";
constexpr const char* LOC_ACQUIRE = "VL_RASTER_FILE::acquire( )";
constexpr const char* LOC_SOFT_ACQUIRE = "VL_RASTER_FILE::softAcquire( int )";
constexpr const char* LOC_RELEASE = "VL_RASTER_FILE::release( )";
constexpr const char* LOC_ROLLBACK = "VL_RASTER_FILE::rollback( )";
constexpr const char* LOC_COMMIT = "VL_RASTER_FILE::commit( )";
constexpr const char* LOC_MERGE = "VL_RASTER_FILE::merge( )";
constexpr const char* LOC_UNDO = "VL_RASTER_FILE::undo( PAGES **, Boolean * )";
constexpr const char* LOC_REDO = "VL_RASTER_FILE::redo( PAGES **, Boolean * )";
constexpr const char* LOC_UNDO_ALL = "VL_RASTER_FILE::undoAll( PAGES **, Boolean * )";
constexpr const char* LOC_REDO_ALL = "VL_RASTER_FILE::redoAll( PAGES **, Boolean * )";
constexpr const char* LOC_TRANSFER = "VL_RASTER_FILE::transferModifiedPages( PAGES * )";
constexpr const char* LOC_VIEW_RESOLUTION = "VL_RASTER_FILE::viewResolution( float * )";
constexpr const char* LOC_SET_RESOLUTION = "VL_RASTER_FILE::setResolution( float )";
constexpr const char* LOC_VIEW_UNMOD = "VL_RASTER_FILE::viewUnmodPage( long, PAGE ** )";
constexpr const char* LOC_VIEW_PREVIOUS = "VL_RASTER_FILE::viewPreviousPage( long, PAGE ** )";
constexpr const char* LOC_VIEW_MARKED = "VL_RASTER_FILE::viewMarkedPage( long, PAGE ** )";
constexpr const char* LOC_VIEW_BUILT = "VL_RASTER_FILE::viewBuiltPage( long, PAGE ** )";
constexpr const char* LOC_VIEW_PAGE = "VL_RASTER_FILE::viewPage( long, PAGE ** )";
constexpr const char* LOC_EDIT_PAGE = "VL_RASTER_FILE::editPage( long, PAGE ** )";
constexpr const char* LOC_CREATE_PAGE = "VL_RASTER_FILE::createPage( long, PAGE ** )";
constexpr const char* LOC_EDIT_IF_CACHED = "VL_RASTER_FILE::editPageIfCached( long, PAGE **, Boolean * )";
constexpr const char* LOC_EDIT_LAYER_STAMP = "VL_RASTER_FILE::editPageWithLayerStamp( long, PAGE ** )";
constexpr const char* LOC_UPDATE_LAYER = "VL_RASTER_FILE::updateCurrentLayer( )";
constexpr const char* LOC_SWITCH_LAYER = "VL_RASTER_FILE::switchToLayer( int, Boolean * )";
constexpr const char* LOC_FLUSH_LAYER = "VL_RASTER_FILE::flushCurrLayer( Boolean )";
constexpr const char* LOC_MODIFIED_PAGES = "VL_RASTER_FILE::viewModifiedPages( PAGES ** )";
constexpr const char* LOC_ALL_PAGES = "VL_RASTER_FILE::viewAllPages( PAGES ** )";
constexpr const char* LOC_LATEST_PAGES = "VL_RASTER_FILE::viewLatestModifiedPages( PAGES ** )";
constexpr const char* LOC_EFFECTIVE_BOX = "VL_RASTER_FILE::__updateEffectiveBBox( const BBOX& )";

constexpr const char* LOC_NEW_SCRATCH = "VL_RASTER_FILE::_newScratchStore( PIX_STORE ** )";
constexpr const char* LOC_SET_SOURCE = "VL_RASTER_FILE::setSrcRasterFile( PIX_STORE * )";

constexpr const char* TEXT_NOT_OPEN = "File is not open";

// Page levels of Q418_FILE::viewPage.
constexpr std::int32_t LEVEL_CURRENT = 2;
constexpr std::int32_t LEVEL_UNCHANGED = 4;
constexpr std::int32_t LEVEL_PREVIOUS = 5;
constexpr std::int32_t LEVEL_MARKED = 6;

// Zero stands for a type outside the table. The range test also keeps a type read from a damaged
// header from indexing past pixBytesPerPixel.
std::int32_t bytesOf(std::int32_t type) noexcept {
    return type >= RGBA8 && type <= HSVA8 ? pixBytesPerPixel[type] : 0;
}

// The bits are copied into an integer first, so that the float goes through putU32 and gets the
// same byte order in the file as the integer fields. getFloat goes the same way back.
void putFloat(std::uint8_t* at, float value) noexcept {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(at, bits);
}

float getFloat(const std::uint8_t* at) noexcept {
    const std::uint32_t bits = getU32(at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Rounds up for a that is not negative: 1000 pixels in tiles of 128 give (1000 + 127) / 128 = 8
// columns. A divisor of zero or less gives 0 instead of a division by zero.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) noexcept { return b > 0 ? (a + b - 1) / b : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

VL_RASTER_FILE::VL_RASTER_FILE(RASTER_FILE_PATH* path) : PIX_STORE(ImplConstr::detached(0, 4, 4)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // The allocation may give null; makeContainer takes that case too and reports it, so no test
    // is needed here.
    makeContainer(new (std::nothrow) Q418_FILE(path, 0), LOC_PATH_CONSTRUCTOR);
}

VL_RASTER_FILE::VL_RASTER_FILE(Q418_FILE* shared) : PIX_STORE(ImplConstr::detached(0, 4, 4)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    makeContainer(new (std::nothrow) Q418_FILE(shared, 0), LOC_FILE_CONSTRUCTOR);
}

// Takes ownership of the container. A null pointer and a container whose constructor failed end
// alike: the object is deleted, a status it left is cleared, and the caller sees out of memory at
// its own location.
void VL_RASTER_FILE::makeContainer(Q418_FILE* container, const char* location) {
    ENGINE_ROUTINE;
    if (!container || statusFailed()) {
        if (statusFailed()) clearError();
        delete container;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    container_ = container;
}

VL_RASTER_FILE::~VL_RASTER_FILE() {
    ENGINE_ROUTINE;
    // With a failure already on the stack, the teardown runs on a level of its own, so that its
    // calls are not held up by that failure and the clearError below does not wipe it out.
    if (statusFailed()) openLevel();
    if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(this);
    // Both directions are untied before the container is deleted: stores reading from this one
    // lose their source while it still exists, and the list of this store's own source drops its
    // pointer to this object.
    untieDependents();
    untie(false);
    delete container_;
    // A failure of the teardown itself is dropped, since a destructor has no caller to hand it to.
    if (statusFailed()) clearError();
    freeHeader();
}

Boolean VL_RASTER_FILE::canUndo() const noexcept {
    PAGE_CACHE* cache = container_ ? container_->viewPageCache() : nullptr;
    return cache ? cache->canUndo() : FALSE;
}

Boolean VL_RASTER_FILE::canRedo() const noexcept {
    PAGE_CACHE* cache = container_ ? container_->viewPageCache() : nullptr;
    return cache ? cache->canRedo() : FALSE;
}

// ---------------------------------------------------------------------------
// The header

void VL_RASTER_FILE::freeHeader() noexcept {
    delete[] header_;
    header_ = nullptr;
}

// Reads the header into a new buffer that becomes header_ once every check has passed. The old
// header goes first, so after any failure header_ is null and the methods that test it return
// early. The container is left open on failure; readHeaderOrClose is the variant that closes it.
void VL_RASTER_FILE::readHeader() {
    ENGINE_ROUTINE;
    freeHeader();
    auto* header = new (std::nothrow) std::uint8_t[HEADER_LENGTH]();
    if (!header) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VALIDATE);
        return;
    }
    container_->readApplHeader(0, HEADER_LENGTH, reinterpret_cast<char*>(header));
    if (statusFailed()) {
        delete[] header;
        return;
    }
    // The magic is compared before the version, so a foreign file is reported as no raster file
    // and not as one of a bad version.
    if (std::memcmp(header + MAGIC_OFFSET, MAGIC, 12) != 0) {
        delete[] header;
        reportError(VL_RASTER_NOT_RASTER, MSG_VL_RASTER_NOT_RASTER, LOC_VALIDATE);
        return;
    }
    if (getI32(header + VERSION_OFFSET) != VERSION) {
        delete[] header;
        reportError(VL_RASTER_BAD_VERSION, MSG_VL_RASTER_BAD_VERSION, LOC_VALIDATE);
        return;
    }
    // A header whose geometry cannot be a store (unknown type, sizes that do
    // not divide into pixels, more tiles than the container has pages) is
    // refused as not ours, before any page is read by it.
    const std::int32_t b = bytesOf(getI32(header + TYPE_OFFSET));
    // The unsigned 32-bit fields are widened to 64 bits, so a large value stays positive and can
    // be compared with INT32_MAX below.
    const std::int64_t row_bytes = getU32(header + ROW_BYTES_OFFSET);
    const std::int64_t tile_row_bytes = getU32(header + TILE_ROW_BYTES_OFFSET);
    const std::int64_t height = getU32(header + HEIGHT_OFFSET);
    const std::int64_t tile_height = getU32(header + TILE_HEIGHT_OFFSET);
    const std::int64_t scale = getI32(header + SCALE_OFFSET);
    // b > 0 has to come first, because the terms after it divide by b. The last term ties a tile
    // to exactly one page: at 5 bytes a pixel, a tile of 128 by 128 has rows of 640 bytes and
    // needs a page size of 640 * 128 = 81920.
    bool sound = b > 0 && row_bytes > 0 && row_bytes % b == 0 && row_bytes / b <= INT32_MAX && tile_row_bytes > 0 &&
                 tile_row_bytes % b == 0 && height > 0 && height <= INT32_MAX && tile_height > 0 && scale >= 1 &&
                 tile_row_bytes * tile_height == container_->viewPageSize();
    if (sound) {
        // A tile covers its own width times the scale in units of the store's box. A width of 1000
        // with tiles of 128 at scale 2 gives ceil(1000 / 256) = 4 columns. __create counts the
        // same way, and the two must stay in step.
        const std::int64_t columns = ceilDiv(row_bytes / b, tile_row_bytes / b * scale);
        const std::int64_t rows = ceilDiv(height, tile_height * scale);
        // The container may hold more pages than the tiles need, but not fewer, or a valid tile
        // number would have no page.
        sound = columns * rows <= container_->viewPageCount();
    }
    if (!sound) {
        delete[] header;
        reportError(VL_RASTER_NOT_RASTER, MSG_VL_RASTER_NOT_RASTER, LOC_VALIDATE);
        return;
    }
    header_ = header;
    applyHeader();
}

// Needs a header_ that is already filled. The box is stored as top, left, right, bottom, the order
// the BBOX constructor takes; the two places that write the box must keep that order.
void VL_RASTER_FILE::applyHeader() {
    const BBOX effective(getI32(header_ + EFFECTIVE_BOX_OFFSET), getI32(header_ + EFFECTIVE_BOX_OFFSET + 4),
                         getI32(header_ + EFFECTIVE_BOX_OFFSET + 8), getI32(header_ + EFFECTIVE_BOX_OFFSET + 12));
    _setGeometry(getU32(header_ + ROW_BYTES_OFFSET), getU32(header_ + HEIGHT_OFFSET), effective,
                 getI32(header_ + TYPE_OFFSET), getU32(header_ + TILE_ROW_BYTES_OFFSET),
                 getU32(header_ + TILE_HEIGHT_OFFSET), getU32(header_ + SCALE_OFFSET));
}

// For a container that was just opened: a header that cannot be used closes it again. The close
// runs on a fresh status level, so the reason for the refusal stays for the caller. The counts are
// not touched, since callers raise them after this has succeeded.
void VL_RASTER_FILE::readHeaderOrClose() {
    ENGINE_ROUTINE;
    readHeader();
    if (!statusFailed()) return;
    openLevel();
    container_->close();
}

// Brings the object back to the state of a store without a file, for use once the file has been
// removed or destroyed. The container object itself stays and can serve a later creation.
void VL_RASTER_FILE::forget() {
    untie(false);
    orphaned_ = false;
    freeHeader();
    open_count_ = editing_count_ = 0;
    soft_acquired_ = FALSE;
    _resetGeometry();
    src_raster_file_ = nullptr;
    picture_ = nullptr;
}

// Frees the store from the file it has open so that another can be created in its place. Geometry
// and header_ are left alone; the callers replace the header next. If the close fails the counts
// stay as they were, and the callers give up on the failed status.
void VL_RASTER_FILE::letGoOfFile() {
    ENGINE_ROUTINE;
    untie(false);
    orphaned_ = false;
    if (open_count_ == 0) return;
    // Stores tied to this one read their missing pages through its container, so they are cut
    // loose before it closes.
    untieDependents();
    container_->close();
    if (statusFailed()) return;
    open_count_ = editing_count_ = 0;
    soft_acquired_ = FALSE;
}

// ---------------------------------------------------------------------------
// Checks

bool VL_RASTER_FILE::requireOpen(const char* location) {
    // Returns true when the caller may go on; otherwise the error is reported under the caller's
    // location. requireEditing works the same way, whereas refuseSoft returns true when the caller
    // must stop.
    if (open_count_ > 0 && container_) return true;
    ENGINE_ROUTINE;
    reportError(VL_RASTER_NOT_OPEN, MSG_VL_RASTER_NOT_OPEN, location);
    return false;
}

bool VL_RASTER_FILE::requireEditing(const char* location) {
    if (editing_count_ > 0 && container_) return true;
    ENGINE_ROUTINE;
    reportError(VL_RASTER_NOT_ACQUIRED, MSG_VL_RASTER_NOT_ACQUIRED, location);
    return false;
}

// Guards the calls a soft-acquired store does not take: open, acquire, merge and the four undo and
// redo steps. The flag is cleared when the last editing use is released or closed.
bool VL_RASTER_FILE::refuseSoft(const char* location) {
    if (!soft_acquired_) return false;
    ENGINE_ROUTINE;
    reportError(VL_RASTER_SOFT_ACQUIRED, MSG_VL_RASTER_SOFT_ACQUIRED, location);
    return true;
}

// ---------------------------------------------------------------------------
// Creation and copies

void VL_RASTER_FILE::__create(std::uint32_t row_bytes, std::uint32_t height, Otype type,
                              std::uint32_t tile_row_bytes, std::uint32_t tile_height, std::uint32_t bytes_per_pixel,
                              BBOX bbox, float resolution, const std::uint8_t* fill_pixel, std::int32_t scale,
                              Boolean) {
    ENGINE_ROUTINE;
    if (!container_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        return;
    }
    // A store made anew lets the file it had open go first (the geometry the
    // base has just set stays).
    letGoOfFile();
    if (statusFailed()) return;
    // A zero pixel size or scale counts as 1 here, which keeps the divisions below defined.
    const std::int64_t b = bytes_per_pixel > 0 ? bytes_per_pixel : 1;
    const std::int64_t s = scale > 0 ? scale : 1;
    const std::int64_t columns = ceilDiv(row_bytes / b, std::int64_t{tile_row_bytes} / b * s);
    const std::int64_t rows = ceilDiv(height, std::int64_t{tile_height} * s);
    const std::int64_t page_size = std::int64_t{tile_row_bytes} * tile_height;
    // The container takes both numbers as 32-bit integers, so they are tested in 64 bits before
    // the casts below. A grid of 60000 by 60000 tiles would be 3600000000 pages, above the limit
    // of 2147483647.
    if (columns * rows > INT32_MAX || page_size > INT32_MAX) {
        reportError(PIX_STORE_BAD_GEOMETRY, MSG_PIX_STORE_BAD_GEOMETRY, LOC_CREATE);
        return;
    }

    freeHeader();
    // The trailing parentheses zero the buffer, so header bytes that no field fills reach the file
    // as zeros and not as leftover memory.
    header_ = new (std::nothrow) std::uint8_t[HEADER_LENGTH]();
    if (!header_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        return;
    }
    std::memcpy(header_ + MAGIC_OFFSET, MAGIC, 12);
    putU32(header_ + VERSION_OFFSET, VERSION);
    putU32(header_ + ROW_BYTES_OFFSET, row_bytes);
    putU32(header_ + HEIGHT_OFFSET, height);
    putU32(header_ + TILE_COLUMNS_OFFSET, static_cast<std::uint32_t>(columns));
    putU32(header_ + TILE_ROWS_OFFSET, static_cast<std::uint32_t>(rows));
    putU32(header_ + TILE_ROW_BYTES_OFFSET, tile_row_bytes);
    putU32(header_ + TILE_HEIGHT_OFFSET, tile_height);
    putU32(header_ + TYPE_OFFSET, static_cast<std::uint32_t>(type));
    // One resolution serves both axes: the two fields are written together here and in
    // setResolution, and reading uses the X field.
    putFloat(header_ + RESOLUTION_X_OFFSET, resolution);
    putFloat(header_ + RESOLUTION_Y_OFFSET, resolution);
    putU32(header_ + EFFECTIVE_BOX_OFFSET, static_cast<std::uint32_t>(bbox.top));
    putU32(header_ + EFFECTIVE_BOX_OFFSET + 4, static_cast<std::uint32_t>(bbox.left));
    putU32(header_ + EFFECTIVE_BOX_OFFSET + 8, static_cast<std::uint32_t>(bbox.right));
    putU32(header_ + EFFECTIVE_BOX_OFFSET + 12, static_cast<std::uint32_t>(bbox.bottom));
    putU32(header_ + SCALE_OFFSET, static_cast<std::uint32_t>(scale));
    header_[FLAG_OFFSET] = 1;

    // With a fill the container writes every page at once. Without one the
    // pages are zeros: they are taken after the creation instead, so they lie
    // past the committed end and the first commit writes them without keeping
    // their (zero) old bytes in its journal. A packed container has a fixed
    // data area: its pages are reserved at once (the file grows over them,
    // reading as zeros).
    const auto pages = static_cast<std::int32_t>(columns * rows);
    const bool reserve = fill_pixel || isPacked();
    char pattern[5] = {0, 0, 0, 0, 0};
    if (fill_pixel) std::memcpy(pattern, fill_pixel, static_cast<std::size_t>(b > 5 ? 5 : b));
    // A store of 1000 by 600 in tiles of 128 at scale 1 has 8 * 5 = 40 pages. With a fill, or in
    // the packed layout, all 40 are asked for here; otherwise 0 are, and the 40 follow through
    // allocatePages.
    container_->create(HEADER_LENGTH, static_cast<std::int32_t>(page_size), reserve ? pages : 0,
                       fill_pixel ? static_cast<std::int32_t>(b) : 0, fill_pixel ? pattern : nullptr);
    if (statusFailed()) {
        freeHeader();
        return;
    }
    if (!reserve) {
        std::int32_t first = 0;
        // The number of the first page is not used: the file is new and its tiles are numbered
        // from 0. A failure here is not tested on the spot, because finishNewFile looks at the
        // status first and takes the file down again.
        container_->allocatePages(pages, &first);
    }
    finishNewFile();
}

// The common end of __create and _createFrom. It may be entered with a failed status: then nothing
// is written and the half-made file is destroyed, on a fresh status level so that the first
// failure stays reported.
void VL_RASTER_FILE::finishNewFile() {
    ENGINE_ROUTINE;
    if (!statusFailed()) {
        container_->writeApplHeader(0, HEADER_LENGTH, reinterpret_cast<const char*>(header_), FALSE);
    }
    if (statusFailed()) {
        openLevel();
        container_->destroy();
        freeHeader();
        return;
    }
    // A new file starts out open for editing once, so whoever created it owes one close(FALSE),
    // which brings both counts back to 0.
    open_count_ = editing_count_ = 1;
    soft_acquired_ = FALSE;
}

// Copies a store. When both sides are plain containers of this class, the container copies the
// pages itself and the header is taken over byte for byte, with resolution and effective box;
// every other pairing, and a copy onto itself, goes through the base class.
void VL_RASTER_FILE::_createFrom(PIX_STORE* pix_store_ptr) {
    ENGINE_ROUTINE;
    auto* source = dynamic_cast<VL_RASTER_FILE*>(pix_store_ptr);
    // The container's block copy moves whole pages: a packed data area
    // (either side) is laid out otherwise, and its copy would run into the
    // next sub-file.
    if (!source || source == this || !source->header_ || !container_ || isPacked() || source->isPacked()) {
        PIX_STORE::_createFrom(pix_store_ptr);
        return;
    }
    letGoOfFile();
    if (statusFailed()) return;
    freeHeader();
    header_ = new (std::nothrow) std::uint8_t[HEADER_LENGTH]();
    if (!header_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_FROM);
        return;
    }
    std::memcpy(header_, source->header_, HEADER_LENGTH);
    container_->createFrom(source->container_);
    if (statusFailed()) {
        freeHeader();
        return;
    }
    finishNewFile();
    // Unlike __create, this road has not yet set the base's geometry. It is taken from the copied
    // header once the file is complete, so a failed copy does not give the store a shape it has no
    // pages for.
    if (!statusFailed()) applyHeader();
}

void VL_RASTER_FILE::duplicate(OP_RASTER_MGR*, PIX_STORE** store_ptr) {
    duplicateIntoRaster(this, store_ptr, LOC_DUPLICATE);
}

void VL_RASTER_FILE::duplicate(PIX_STORE** store_ptr) { _duplicateToScratch(store_ptr); }

void VL_RASTER_FILE::_newScratchStore(PIX_STORE** store_ptr) { _newTmpStore(store_ptr, LOC_NEW_SCRATCH); }

void VL_RASTER_FILE::duplicate(OP_RASTER_MGR*, PIX_STORE* store) {
    ENGINE_ROUTINE;
    // A store that has no header yet passes on a resolution of 0.
    const float resolution = header_ ? getFloat(header_ + RESOLUTION_X_OFFSET) : 0.0f;
    _createShapeOf(store, resolution);
}

// ---------------------------------------------------------------------------
// Opening and closing

void VL_RASTER_FILE::open(Boolean read_only) {
    // Opens may be nested, each owing a close with the same flag. After open(TRUE) and open(FALSE)
    // the open and editing counts are 2 and 1; close(FALSE) makes them 1 and 0 and releases the
    // container, and close(TRUE) makes them 0 and 0 and closes it.
    ENGINE_ROUTINE;
    if (refuseSoft(LOC_OPEN)) return;
    if (open_count_ > 0) {
        if (!read_only && editing_count_ == 0) {
            // The file is already open for reading and now gets its first editor: the container is
            // raised to editing, while the header, read at the first open, stays valid.
            container_->acquire();
            if (statusFailed()) return;
        }
    } else {
        if (read_only) {
            container_->open();
        } else {
            container_->acquire();
        }
        if (statusFailed()) return;
        readHeaderOrClose();
        if (statusFailed()) return;
    }
    // Counted last, so an open that failed owes no close.
    ++open_count_;
    if (!read_only) ++editing_count_;
}

// Takes an open and an editing use at once, as open(FALSE) does. release gives back just the
// editing one, so acquire followed by release still needs a close(TRUE).
void VL_RASTER_FILE::acquire() {
    ENGINE_ROUTINE;
    if (refuseSoft(LOC_ACQUIRE)) return;
    if (editing_count_ == 0) {
        const bool was_open = open_count_ > 0;
        container_->acquire();
        if (statusFailed()) return;
        if (!was_open) {
            readHeaderOrClose();
            if (statusFailed()) return;
        }
    }
    ++open_count_;
    ++editing_count_;
}

// Works on a closed store alone: its container is opened in a mode of its own, which cannot be
// mixed with uses that are already counted.
void VL_RASTER_FILE::softAcquire(std::int32_t levels) {
    ENGINE_ROUTINE;
    if (open_count_ > 0) {
        reportError(VL_RASTER_OPEN, MSG_VL_RASTER_OPEN, LOC_SOFT_ACQUIRE);
        return;
    }
    container_->softAcquire(levels);
    if (statusFailed()) return;
    readHeaderOrClose();
    if (statusFailed()) return;
    soft_acquired_ = TRUE;
    ++open_count_;
    ++editing_count_;
}

void VL_RASTER_FILE::close(Boolean read_only) {
    ENGINE_ROUTINE;
    if (open_count_ <= 0) {
        printWarning(LOC_CLOSE, TEXT_NOT_OPEN);
        return;
    }
    if (!read_only) {
        // An editing close without an editing use is warned about but still counts as a close, so
        // the open count below goes down either way.
        if (editing_count_ > 0) {
            --editing_count_;
        } else {
            printWarning(LOC_CLOSE, "File is not open for editing");
        }
    }
    --open_count_;
    if (open_count_ == 0) {
        // The last close ends editing too, even if a caller closed as read-only what it had opened
        // for editing; a count left over would let requireEditing pass on a closed file.
        editing_count_ = 0;
        soft_acquired_ = FALSE;
        untieDependents();
        container_->close();
    } else if (editing_count_ == 0) {
        soft_acquired_ = FALSE;
        // This branch is also reached when one of several readers closes and nobody was editing,
        // so the container is asked before it is released.
        if (container_->isEditing()) container_->release();
    }
}

void VL_RASTER_FILE::release() {
    ENGINE_ROUTINE;
    if (editing_count_ <= 0) {
        printWarning(LOC_RELEASE, "The raster file is not opened for editing");
        return;
    }
    // The open count is left as it is: the store can still be read until the matching close(TRUE).
    --editing_count_;
    if (editing_count_ == 0) {
        soft_acquired_ = FALSE;
        container_->release();
    }
}

void VL_RASTER_FILE::rollback() {
    ENGINE_ROUTINE;
    if (open_count_ <= 0) {
        printWarning(LOC_ROLLBACK, TEXT_NOT_OPEN);
        return;
    }
    container_->rollback();
}

// Deletes the file behind the store and empties the object. Dependents go first, then the
// container is closed, since an open file is still in use.
void VL_RASTER_FILE::removeData() {
    ENGINE_ROUTINE;
    if (!container_) return;
    untieDependents();
    if (open_count_ > 0) {
        container_->close();
        // A failed close does not stop the removal: it goes on at a fresh status level, and the
        // failure of the close stays reported.
        if (statusFailed()) openLevel();
    }
    container_->remove();
    forget();
}

void VL_RASTER_FILE::freeData() {
    ENGINE_ROUTINE;
    if (!container_) return;
    untieDependents();
    container_->destroy();
    forget();
}

// ---------------------------------------------------------------------------
// Levels and steps

void VL_RASTER_FILE::stepPages(PAGES** pages) {
    // Reads the working level after the step has run, so the caller gets the pages that level
    // holds now. The result is null when the container has no cache or no such level; a caller
    // that passes null for pages does not want the list.
    PAGE_CACHE* cache = container_->viewPageCache();
    PAGE_LIST_MGR* working = cache ? cache->viewLevel(PAGE_CACHE::WORKING) : nullptr;
    if (pages) *pages = working ? working->viewPages() : nullptr;
}

// The shared body of undo, redo, undoAll and redoAll, with the container's method passed as a
// member pointer. *done is FALSE before any check, so a refused step reads as not done; *pages is
// not written unless the step went through.
void VL_RASTER_FILE::step(STEP operation, PAGES** pages, Boolean* done, const char* location) {
    ENGINE_ROUTINE;
    *done = FALSE;
    if (refuseSoft(location) || !requireEditing(location)) return;
    (container_->*operation)(done);
    if (statusFailed()) return;
    stepPages(pages);
}

void VL_RASTER_FILE::undo(PAGES** pages, Boolean* done) { step(&Q418_FILE::undo, pages, done, LOC_UNDO); }
void VL_RASTER_FILE::redo(PAGES** pages, Boolean* done) { step(&Q418_FILE::redo, pages, done, LOC_REDO); }
void VL_RASTER_FILE::undoAll(PAGES** pages, Boolean* done) { step(&Q418_FILE::undoAll, pages, done, LOC_UNDO_ALL); }
void VL_RASTER_FILE::redoAll(PAGES** pages, Boolean* done) { step(&Q418_FILE::redoAll, pages, done, LOC_REDO_ALL); }

void VL_RASTER_FILE::transferModifiedPages(PAGES* pages) {
    ENGINE_ROUTINE;
    if (requireEditing(LOC_TRANSFER)) container_->transferModifiedPages(pages);
}

void VL_RASTER_FILE::commit() {
    ENGINE_ROUTINE;
    if (!requireEditing(LOC_COMMIT)) return;
    // Set by untie when the source closes, is removed or is destroyed while this store still
    // depends on it. letGoOfFile and forget clear it again, because they give up the file it
    // refers to.
    if (orphaned_) {
        // The pages it did not write went with its source: committing would
        // store zeros in their place.
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_COMMIT);
        return;
    }
    container_->commit();
}

void VL_RASTER_FILE::merge() {
    ENGINE_ROUTINE;
    if (refuseSoft(LOC_MERGE) || !requireEditing(LOC_MERGE)) return;
    container_->softCommit();
}

// This group passes straight on to the container without looking at the counts. The constructor
// must have succeeded, and a caller that wants a closed store refused must use commit or merge, or
// check beforehand.
void VL_RASTER_FILE::softRollback() { container_->softRollback(); }
void VL_RASTER_FILE::softCommit() { container_->softCommit(); }
void VL_RASTER_FILE::mark() { container_->mark(); }
void VL_RASTER_FILE::build() { container_->build(); }
void VL_RASTER_FILE::unBuild() { container_->unBuild(); }
void VL_RASTER_FILE::freeze() { container_->freeze(); }
void VL_RASTER_FILE::defrozen() { container_->defrozen(); }
void VL_RASTER_FILE::commitFrozenLevel() { container_->commitFrozenLevel(); }
void VL_RASTER_FILE::shallowRollback() { container_->shallowRollback(); }
void VL_RASTER_FILE::cleanup(std::int32_t priority) { container_->cleanup(priority); }
void VL_RASTER_FILE::refreshCache() { container_->refreshCache(); }

void VL_RASTER_FILE::updateFrozenLevelFrom(PIX_STORE* src_store_ptr) {
    ENGINE_ROUTINE;
    // The cast also gives null for a null pointer, so that case goes to the base class along with
    // stores of other classes.
    auto* source = dynamic_cast<VL_RASTER_FILE*>(src_store_ptr);
    if (!source) {
        PIX_STORE::updateFrozenLevelFrom(src_store_ptr);
        return;
    }
    container_->updateFrozenLevelFrom(source->container_);
}

Boolean VL_RASTER_FILE::isModified() {
    Boolean modified = FALSE;
    container_->isModified(&modified);
    return modified;
}

void VL_RASTER_FILE::setSrcRasterFile(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (!container_) return;
    if (!store) {
        untie(false);
        src_raster_file_ = nullptr;
        return;
    }
    if (auto* source = dynamic_cast<VL_RASTER_FILE*>(store)) {
        // The tie reads whole pages of the source in this store's place and
        // the commit copies the source's data area: both must be laid out
        // alike.
        const bool alike = source != this && source->container_ && editing_count_ > 0 &&
                           source->open_count_ > 0 && container_->viewPageSize() == source->container_->viewPageSize() &&
                           container_->viewPageCount() == source->container_->viewPageCount() &&
                           storedDataSize() == source->storedDataSize();
        // Equal page size and page count do not settle it. At 5 bytes a pixel, a store of 100 by
        // 100 in one tile of 128 by 128 holds 81920 bytes as a plain page but 100 * 100 * 4 =
        // 40000 when packed, and comparing storedDataSize tells the two apart.
        if (!alike) {
            reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SET_SOURCE);
            return;
        }
        // The old tie is undone after the check, so a refused source leaves the present one
        // working.
        untie(false);
        container_->setSource(source->container_);
        if (statusFailed()) return;
        // The source keeps a bare pointer to this store, which lets it cut the tie before its own
        // container closes. The entry and tied_source_ are set together, after setSource has
        // succeeded, and untie removes both together.
        source->dependents_.push_back(this);
        tied_source_ = source;
    }
    src_raster_file_ = store;
    // Source store and picture exclude each other here and in setPicture: setting one clears the
    // other.
    picture_ = nullptr;
}

void VL_RASTER_FILE::setPicture(PICTURE* picture) {
    picture_ = picture;
    src_raster_file_ = nullptr;
}

// ---------------------------------------------------------------------------
// The file

void VL_RASTER_FILE::changeTo(OS_FILE* shared_os_file_ptr) { container_->changeTo(shared_os_file_ptr); }
void VL_RASTER_FILE::changeTo(VL_PATH* path) { container_->changeTo(path, FALSE); }
void VL_RASTER_FILE::renameTo(VL_PATH* path) { container_->renameTo(path); }

void VL_RASTER_FILE::switchTo(VL_PATH* path) {
    ENGINE_ROUTINE;
    container_->switchTo(path);
    // An open store takes over the geometry of the file it now stands on. A closed one needs
    // nothing, as its next open reads the header.
    if (statusFailed() || open_count_ == 0) return;
    readHeader();
}

void VL_RASTER_FILE::viewPathName(VL_PATH** path_ptr) {
    OS_FILE* file = container_ ? container_->viewDiskFile() : nullptr;
    *path_ptr = file ? file->viewPath() : nullptr;
}

// Tells whether a path holds a raster file without making a store for it. Any failure on the way
// is cleared and reads as FALSE. Only the magic and the version are compared, so a file that
// passes can still be refused by readHeader for its geometry.
void VL_RASTER_FILE::verifyIdentity(char* buffer_ptr, Boolean* is_pix_store_ptr) {
    ENGINE_ROUTINE;
    *is_pix_store_ptr = FALSE;
    if (!buffer_ptr) return;
    VL_PATH path(buffer_ptr);
    // A file missing or too short to hold the header is simply not a raster
    // file: nothing is read, nothing reported.
    if (!OS_FILE::isExisting(&path)) return;
    std::int64_t size = 0;
    OS_FILE::viewSize(&path, &size);
    if (statusFailed()) {
        clearError();
        return;
    }
    // The header lies behind the container's own data at Q418_OFF_APPL_HEADER, so the file must
    // reach to the end of both for the read below to be complete.
    if (size < Q418_OFF_APPL_HEADER + HEADER_LENGTH) return;
    char header[HEADER_LENGTH] = {};
    Q418_FILE::readApplHeaderOfPath(static_cast<std::int32_t>(Q418_OFF_APPL_HEADER), HEADER_LENGTH, header, &path);
    if (statusFailed()) {
        clearError();
        return;
    }
    if (std::memcmp(header + MAGIC_OFFSET, MAGIC, 12) == 0 && getI32(header + VERSION_OFFSET) == VERSION) {
        *is_pix_store_ptr = TRUE;
    }
}

void VL_RASTER_FILE::verifyFile(Boolean* is_valid_ptr) { container_->verifyFile(is_valid_ptr); }

void VL_RASTER_FILE::viewResolution(float* resolution_ptr) {
    ENGINE_ROUTINE;
    // On a refusal *resolution_ptr is not written, so the caller must test the status before using
    // it.
    if (!requireOpen(LOC_VIEW_RESOLUTION) || !header_) return;
    *resolution_ptr = getFloat(header_ + RESOLUTION_X_OFFSET);
}

void VL_RASTER_FILE::setResolution(float new_resolution) {
    ENGINE_ROUTINE;
    if (!requireOpen(LOC_SET_RESOLUTION) || !header_) return;
    putFloat(header_ + RESOLUTION_X_OFFSET, new_resolution);
    putFloat(header_ + RESOLUTION_Y_OFFSET, new_resolution);
    // The 8 bytes are the two floats just set, which requires the Y field to follow the X field
    // directly in the header.
    container_->writeApplHeader(static_cast<std::int32_t>(RESOLUTION_X_OFFSET), 8,
                                reinterpret_cast<const char*>(header_ + RESOLUTION_X_OFFSET), TRUE);
}

void VL_RASTER_FILE::__updateEffectiveBBox(const BBOX& box) {
    ENGINE_ROUTINE;
    if (!requireOpen(LOC_EFFECTIVE_BOX) || !header_) return;
    putU32(header_ + EFFECTIVE_BOX_OFFSET, static_cast<std::uint32_t>(box.top));
    putU32(header_ + EFFECTIVE_BOX_OFFSET + 4, static_cast<std::uint32_t>(box.left));
    putU32(header_ + EFFECTIVE_BOX_OFFSET + 8, static_cast<std::uint32_t>(box.right));
    putU32(header_ + EFFECTIVE_BOX_OFFSET + 12, static_cast<std::uint32_t>(box.bottom));
    container_->writeApplHeader(0, HEADER_LENGTH, reinterpret_cast<const char*>(header_), FALSE);
    // The base's box follows once the file has taken the new one; after a failed write the base
    // goes on working with the old box.
    if (statusFailed()) return;
    PIX_STORE::__updateEffectiveBBox(box);
}

void VL_RASTER_FILE::setFileOffset(std::int32_t offset) { container_->setBaseOffset(offset); }
void VL_RASTER_FILE::setFileId(std::int32_t file_id) {
    container_->setFileId(static_cast<std::int16_t>(file_id));
    // isPacked reads the id from the container, so the id has to be set first. With id 1 or 2 the
    // container is given this store as its packed store; any other id takes it away again.
    container_->setPackedStore(isPacked() ? this : nullptr);
}
std::int32_t VL_RASTER_FILE::viewFileOffset() { return static_cast<std::int32_t>(container_->viewBaseOffset()); }
std::int32_t VL_RASTER_FILE::viewFileId() { return container_->viewFileId(); }
void VL_RASTER_FILE::fixedFile(Boolean fixed) { container_->setFixed(fixed); }
void VL_RASTER_FILE::updateLinkInfo() { container_->writeLinkInfo(); }

// ---------------------------------------------------------------------------
// Pages

void VL_RASTER_FILE::viewLevelPage(std::int32_t level_type, std::int32_t page_number, PAGE** page_ptr,
                                   const char* location) {
    ENGINE_ROUTINE;
    if (!requireOpen(location)) return;
    // The level type is a setting of the container, not an argument of viewPage, so it is switched
    // for this one call and put back even when the view failed. Otherwise later page views would
    // read from the wrong level. For the same reason two of these calls must not overlap on one
    // container.
    const std::int32_t before = container_->viewLevelType();
    container_->setLevelType(level_type);
    container_->viewPage(page_number, page_ptr);
    container_->setLevelType(before);
}

void VL_RASTER_FILE::viewUnmodPage(std::int32_t page_number, PAGE** page_ptr) {
    viewLevelPage(LEVEL_UNCHANGED, page_number, page_ptr, LOC_VIEW_UNMOD);
}
void VL_RASTER_FILE::viewPreviousPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_THREAD_ONLY("VL_RASTER_FILE::viewPreviousPage");
    viewLevelPage(LEVEL_PREVIOUS, page_number, page_ptr, LOC_VIEW_PREVIOUS);
}
void VL_RASTER_FILE::viewMarkedPage(std::int32_t page_number, PAGE** page_ptr) {
    viewLevelPage(LEVEL_MARKED, page_number, page_ptr, LOC_VIEW_MARKED);
}
void VL_RASTER_FILE::viewPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_THREAD_ONLY("VL_RASTER_FILE::viewPage");
    viewLevelPage(LEVEL_CURRENT, page_number, page_ptr, LOC_VIEW_PAGE);
}

void VL_RASTER_FILE::expectPageRun(std::int32_t first, std::int32_t end) {
    // On a closed store the call is ignored without a report.
    if (container_ && open_count_ > 0) container_->expectPageRun(first, end);
}

void VL_RASTER_FILE::expectWholePageWrites(Boolean whole) {
    if (container_) container_->expectWholePageWrites(whole);
}

void VL_RASTER_FILE::viewBuiltPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    if (requireOpen(LOC_VIEW_BUILT)) container_->viewBuiltPage(page_number, page_ptr);
}

void VL_RASTER_FILE::editPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_THREAD_ONLY("VL_RASTER_FILE::editPage");
    ENGINE_ROUTINE;
    if (requireEditing(LOC_EDIT_PAGE)) container_->editPage(page_number, page_ptr);
}

void VL_RASTER_FILE::createPage(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    if (requireEditing(LOC_CREATE_PAGE)) container_->createPage(page_number, page_ptr);
}

void VL_RASTER_FILE::editPageIfCached(std::int32_t page_number, PAGE** page_ptr, Boolean* is_cached) {
    ENGINE_ROUTINE;
    *is_cached = FALSE;
    if (requireEditing(LOC_EDIT_IF_CACHED)) container_->editPageIfCached(page_number, page_ptr, is_cached);
}

void VL_RASTER_FILE::editPageWithLayerStamp(std::int32_t page_number, PAGE** page_ptr) {
    ENGINE_ROUTINE;
    if (!requireEditing(LOC_EDIT_LAYER_STAMP)) return;
    // The container takes the number and stamp from the layer view's page.
    PAGE* layer_page = nullptr;
    container_->viewLayerPage(page_number, &layer_page);
    if (statusFailed()) return;
    container_->editPageWithLayerStamp(layer_page, page_ptr);
    const bool failed = statusFailed();
    // The layer page was taken above and must be given back even if the edit failed. The release
    // then runs on a fresh status level, and the failure stays for the caller.
    if (failed) openLevel();
    container_->releasePage(layer_page);
}

void VL_RASTER_FILE::freePage(PAGE* page_ptr) { container_->releasePage(page_ptr); }
void VL_RASTER_FILE::readPageBody(PAGE* page_ptr) { container_->readPage(page_ptr); }

void VL_RASTER_FILE::viewModifiedPages(PAGES** pages) {
    ENGINE_ROUTINE;
    if (requireEditing(LOC_MODIFIED_PAGES)) container_->viewModifiedPages(pages);
}

void VL_RASTER_FILE::viewAllPages(PAGES** pages) {
    ENGINE_ROUTINE;
    if (requireEditing(LOC_ALL_PAGES)) container_->viewModifiedPages(pages);
}

void VL_RASTER_FILE::viewLatestModifiedPages(PAGES** pages) {
    ENGINE_ROUTINE;
    if (requireEditing(LOC_LATEST_PAGES)) container_->viewLatestModifiedPages(pages);
}

void VL_RASTER_FILE::viewCachedPageMinMax(std::uint32_t tile_row_count, std::uint32_t tile_col_count,
                                          BBOX& tile_minmax) {
    container_->viewCachedPageMinMax(static_cast<std::int32_t>(tile_row_count),
                                     static_cast<std::int32_t>(tile_col_count), &tile_minmax);
}

// ---------------------------------------------------------------------------
// Layers

void VL_RASTER_FILE::adjustLayerLevels(std::int32_t no_levels) { container_->adjustLayerLevels(no_levels); }
void VL_RASTER_FILE::viewLayerPage(std::int32_t page_number, PAGE** page_ptr) {
    container_->viewLayerPage(page_number, page_ptr);
}
void VL_RASTER_FILE::checkoutLayerPage(std::int32_t page_number, PAGE** page_ptr) {
    container_->checkoutLayerPage(page_number, page_ptr);
}
void VL_RASTER_FILE::checkinLayerPage(PAGE* page_ptr) { container_->checkinLayerPage(page_ptr); }
void VL_RASTER_FILE::setCurrLayerLevel(std::int32_t level) { container_->setCurrLayerLevel(level); }
std::int32_t VL_RASTER_FILE::viewCurrLayerLevel() { return container_->viewCurrLayerLevel(); }
std::int32_t VL_RASTER_FILE::viewLayerLevelCount() { return container_->viewLayerLevelCount(); }

void VL_RASTER_FILE::ensureUpperLayer(const BBOX update_bbox) {
    ENGINE_ROUTINE;
    // The last row and column start at -1, so the loops do nothing if no range is filled in.
    std::int32_t first_row = 0, first_column = 0, last_row = -1, last_column = -1;
    viewTileRange(update_bbox, &first_row, &first_column, &last_row, &last_column);
    std::uint32_t rows = 0, columns = 0;
    viewTileCounts(&rows, &columns);
    for (std::int32_t r = first_row; r <= last_row; ++r) {
        for (std::int32_t c = first_column; c <= last_column; ++c) {
            // Pages are numbered row by row: with 8 columns, row 2 and column 3 is page 2 * 8 + 3
            // = 19. The loop ends at the first failure, and tiles already handled keep their upper
            // layer.
            container_->ensureUpperLayer(r * static_cast<std::int32_t>(columns) + c);
            if (statusFailed()) return;
        }
    }
}

void VL_RASTER_FILE::updateCurrentLayer() {
    ENGINE_ROUTINE;
    if (requireEditing(LOC_UPDATE_LAYER)) container_->updateCurrentLayer();
}

void VL_RASTER_FILE::switchToLayer(std::int32_t layer_level, Boolean* is_layer_updated_ptr) {
    ENGINE_ROUTINE;
    // When the store is not open for editing, *is_layer_updated_ptr is not written.
    if (requireEditing(LOC_SWITCH_LAYER)) container_->switchToLayer(layer_level, is_layer_updated_ptr);
}

void VL_RASTER_FILE::flushCurrLayer(Boolean all_above) {
    ENGINE_ROUTINE;
    if (requireEditing(LOC_FLUSH_LAYER)) container_->flushCurrLayer(all_above);
}

// Cuts this store's tie to its source from either side. orphan is true when the source is the one
// that goes: pages this store never wrote are then lost to it, and commit refuses from there on. A
// container that has no source left loses nothing and is not marked.
void VL_RASTER_FILE::untie(bool orphan) {
    if (!tied_source_) return;
    auto& list = tied_source_->dependents_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    tied_source_ = nullptr;
    if (container_ && container_->viewSource()) {
        container_->detachSource();
        if (orphan) orphaned_ = true;
    }
}

// Each untie removes its store from dependents_, which is what ends the loop. Taking the last
// entry every time avoids walking a list that shrinks underneath.
void VL_RASTER_FILE::untieDependents() {
    while (!dependents_.empty()) dependents_.back()->untie(true);
}

// ---------------------------------------------------------------------------
// The packed layout

namespace {

// The stored pixels of the store's box: its sides divided by the scale.
void storedSides(const PIX_STORE& store, std::int64_t* width, std::int64_t* height) {
    BBOX box;
    store.viewBBox(&box);
    // A side that does not divide evenly keeps its last partial pixel: 1001 at scale 2 is stored
    // as 501. A scale of zero or less counts as 1.
    const std::int64_t s = store.scaleFactor() > 0 ? store.scaleFactor() : 1;
    *width = box.isEmpty() ? 0 : ceilDiv(box.viewWidth(), s);
    *height = box.isEmpty() ? 0 : ceilDiv(box.viewHeight(), s);
}

}  // namespace

// File ids 1 and 2 mean the packed layout. A store without a container counts as plain.
bool VL_RASTER_FILE::isPacked() const noexcept {
    const std::int16_t id = container_ ? container_->viewFileId() : 0;
    return id == 1 || id == 2;
}

// The plain layout counts whole pages, including the parts of edge tiles outside the box; the
// packed one counts the box alone. For 1000 by 600 at 5 bytes a pixel in tiles of 128, that is 40
// * 81920 = 3276800 against 2400000 bytes.
std::int64_t VL_RASTER_FILE::storedDataSize() {
    if (!container_) return 0;
    if (!isPacked()) return std::int64_t{container_->viewPageSize()} * container_->viewPageCount();
    return viewColorDataSize();
}

std::int64_t VL_RASTER_FILE::viewColorDataSize() {
    std::int64_t width = 0, height = 0;
    storedSides(*this, &width, &height);
    const std::int64_t b = bytesOf(pixelType());
    // Packed pixels take one byte less than the type has in memory: 1000 * 600 * (5 - 1) =
    // 2400000. An unknown type gives 0 instead of a negative size.
    return b > 0 ? width * height * (b - 1) : 0;
}

// Says where a tile's pixels lie in the packed data and how many of its columns and rows are
// stored there. Tiles follow one another row by row, each cut to the stored sides, with no gaps.
// *box is the whole tile, not cut, so a caller must take the stored extent from *columns and
// *rows.
void VL_RASTER_FILE::viewPageGeometry(std::int32_t page_number, std::int64_t* offset, std::int32_t* columns,
                                      std::int32_t* rows, std::int32_t* bytes_per_pixel, BBOX* box) {
    const std::int32_t b = bytesOf(pixelType());
    *bytes_per_pixel = b > 0 ? b - 1 : 0;
    *offset = 0;
    *columns = *rows = 0;
    *box = BBOX();
    std::uint32_t tile_rows = 0, tile_columns = 0, tile_width = 0, tile_height = 0;
    viewTileCounts(&tile_rows, &tile_columns);
    viewTileSize(&tile_width, &tile_height);
    // For a page number outside the grid, or a store without tiles, the outputs keep the empty
    // values set above; the pixel size is given all the same.
    if (tile_columns == 0 || page_number < 0 || page_number >= std::int64_t{tile_rows} * tile_columns) return;
    std::int64_t width = 0, height = 0;
    storedSides(*this, &width, &height);
    const std::int64_t top = std::int64_t{page_number / static_cast<std::int32_t>(tile_columns)} * tile_height;
    const std::int64_t left = std::int64_t{page_number % static_cast<std::int32_t>(tile_columns)} * tile_width;
    // Edge tiles are cut to what the store holds. In a store 1000 wide, the tile starting at 896
    // keeps 104 of its 128 columns; a tile wholly outside would keep 0, not a negative number.
    const std::int64_t clipped_width = std::max<std::int64_t>(0, std::min<std::int64_t>(tile_width, width - left));
    // The offset below counts the full-width rows above the tile, then the tiles to its left,
    // which share its cut height. For page 39 of 1000 by 600 in tiles of 128 at 4 stored bytes,
    // top is 512, left 896 and the cut height 88: 4 * (512 * 1000 + 896 * 88) = 2363392. Its own 4
    // * 104 * 88 = 36608 bytes end at 2400000, the whole of viewColorDataSize.
    const std::int64_t clipped_height = std::max<std::int64_t>(0, std::min<std::int64_t>(tile_height, height - top));
    *box = BBOX(static_cast<std::int32_t>(top), static_cast<std::int32_t>(left),
                static_cast<std::int32_t>(left + tile_width - 1), static_cast<std::int32_t>(top + tile_height - 1));
    *columns = static_cast<std::int32_t>(clipped_width);
    *rows = static_cast<std::int32_t>(clipped_height);
    *offset = std::int64_t{*bytes_per_pixel} * (top * width + left * clipped_height);
}
