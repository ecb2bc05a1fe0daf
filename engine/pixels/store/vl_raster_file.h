// VL_RASTER_FILE: the native raster file, a pixel store whose pages are the
// pages of one Q418_FILE container (one page per tile, page n = tile row x
// tile columns + tile column). The container's page cache gives the undo
// levels, the marked, previous and unchanged page versions, the layer levels
// and the commit; this class adds the pixel geometry kept in the container's
// application header, the open and editing counts, and the mapping of the
// store operations onto the container's.
//
// Application header (100 bytes at the container's application-header
// offset, Q418_OFF_APPL_HEADER from its base; little-endian):
//    0 magic "VLRASTERFILE" and 4 zero bytes   16 version, 1
//   20 row bytes (width x bytes per pixel)     24 height
//   28 tile columns   32 tile rows   36 tile row bytes   40 tile height
//   44 pixel type   48 horizontal resolution (float)   52 vertical (float)
//   56 effective box: top, left, right, bottom (inclusive)
//   72 scale   76 flag byte, 1 (copied, read by nobody)   77..99 zero
//
// States and counts:
//  1. The open count counts every user (open, acquire, softAcquire), the
//     editing count those that may write. The container is opened once, by
//     the first user; the first editing user of a store opened read-only
//     upgrades it (Q418_FILE::acquire); the last editing user to go gives its
//     write access back (Q418_FILE::release, dropping what was not
//     committed); the last user to go closes it.
//  2. Every first open reads the header anew and sets the store's geometry
//     from it; a wrong magic (or a header that gives no usable geometry)
//     -1705, a version other than 1 -1706; the container is closed again and
//     the counts stay.
//  3. Soft acquired (softAcquire, only while not open): the container edits
//     without writing pages at commit; open, acquire, merge, undo and redo
//     are refused with -1704 until the last close or release.
//  4. __create and _createFrom leave the store open for editing (counts 1).
//  5. Sub-files 1 and 2 of a picture file (setFileId 1 or 2) are packed: the
//     container keeps each tile's colour bytes only, tile rows one after the
//     other, so the data area is width x height x (bytes per pixel - 1)
//     bytes; alpha reads back as 255. Page n lies at (bytes per pixel - 1) x
//     (tile top x width + tile left x the tile's clipped height).
//  6. Tied to a source (setSrcRasterFile with another native raster file of
//     the same geometry, both open, this one for editing): every page this
//     store has not written is read from the source, so making a duplicate
//     of the source costs no pixel copy. The tie holds until the commit,
//     which copies the source's data area in (one crash-safe update, the
//     pages this store wrote then written over it) and unties; afterwards
//     the store holds every pixel itself, and reopening needs no source.
//     When the source's file goes first (last close, removal, deletion,
//     a new creation) the tie is cut: pages not written then read as zeros,
//     and the store refuses to commit (-3) until it is made anew.
//
// Failures: -1700 "The File is not open" (page views, resolution, effective
// box), -1701 "The File is open" (softAcquire), -1702 "The File is not
// acqauired" (writing operations without an editing user), -1704 "Thre File
// is soft acquired", -1705 "This is not a Raster File", -1706 "Improper
// raster file version", 1 out of memory; the container's own failures as it
// reports them. Misuse that harms nothing (closing what is not open,
// releasing without an editor, rolling back a closed store) prints a warning
// "Warning : <location>  : <text>" and changes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/pixels/store/pix_store.h"

using RASTER_FILE_PATH = VL_PATH;

inline constexpr Status_Code VL_RASTER_NOT_OPEN = -1700;
inline constexpr Status_Code VL_RASTER_OPEN = -1701;
inline constexpr Status_Code VL_RASTER_NOT_ACQUIRED = -1702;
inline constexpr Status_Code VL_RASTER_SOFT_ACQUIRED = -1704;
inline constexpr Status_Code VL_RASTER_NOT_RASTER = -1705;
inline constexpr Status_Code VL_RASTER_BAD_VERSION = -1706;
inline constexpr const char* MSG_VL_RASTER_NOT_OPEN = "The File is not open";
inline constexpr const char* MSG_VL_RASTER_OPEN = "The File is open";
inline constexpr const char* MSG_VL_RASTER_NOT_ACQUIRED = "The File is not acqauired";
inline constexpr const char* MSG_VL_RASTER_SOFT_ACQUIRED = "Thre File is soft acquired";
inline constexpr const char* MSG_VL_RASTER_NOT_RASTER = "This is not a Raster File";
inline constexpr const char* MSG_VL_RASTER_BAD_VERSION = "Improper raster file version";

class VL_RASTER_FILE : public PIX_STORE {
public:
    static constexpr std::int32_t HEADER_LENGTH = 100;
    static constexpr std::int32_t VERSION = 1;
    static constexpr std::size_t MAGIC_OFFSET = 0;
    static constexpr std::size_t VERSION_OFFSET = 16;
    static constexpr std::size_t ROW_BYTES_OFFSET = 20;
    static constexpr std::size_t HEIGHT_OFFSET = 24;
    static constexpr std::size_t TILE_COLUMNS_OFFSET = 28;
    static constexpr std::size_t TILE_ROWS_OFFSET = 32;
    static constexpr std::size_t TILE_ROW_BYTES_OFFSET = 36;
    static constexpr std::size_t TILE_HEIGHT_OFFSET = 40;
    static constexpr std::size_t TYPE_OFFSET = 44;
    static constexpr std::size_t RESOLUTION_X_OFFSET = 48;
    static constexpr std::size_t RESOLUTION_Y_OFFSET = 52;
    static constexpr std::size_t EFFECTIVE_BOX_OFFSET = 56;
    static constexpr std::size_t SCALE_OFFSET = 72;
    static constexpr std::size_t FLAG_OFFSET = 76;
    static constexpr char MAGIC[] = "VLRASTERFILE";

    // A store with a container of its own on the path (file id 0). Out of
    // memory: 1.
    explicit VL_RASTER_FILE(RASTER_FILE_PATH* path);
    // A store whose container lies in the disk file of an open container
    // (which must outlive it); its base offset and file id are set with
    // setFileOffset and setFileId before creating or opening. Out of memory: 1.
    explicit VL_RASTER_FILE(Q418_FILE* shared);
    // Off the scratch manager's list; the container is deleted (an open one
    // warns and lets its file go), the header freed.
    ~VL_RASTER_FILE() override;
    VL_RASTER_FILE(const VL_RASTER_FILE&) = delete;
    VL_RASTER_FILE& operator=(const VL_RASTER_FILE&) = delete;

    Q418_FILE* viewContainer() const noexcept { return container_; }
    std::int32_t viewOpenCount() const noexcept { return open_count_; }
    std::int32_t viewEditingCount() const noexcept { return editing_count_; }
    Boolean isSoftAcquired() const noexcept { return soft_acquired_; }
    // The header copy (HEADER_LENGTH bytes), null while the file is not known.
    const std::uint8_t* viewHeader() const noexcept { return header_; }
    PIX_STORE* viewSrcRasterFile() const noexcept { return src_raster_file_; }
    PICTURE* viewPicture() const noexcept { return picture_; }
    // The page cache's questions; FALSE while the container has none.
    Boolean canUndo() const noexcept;
    Boolean canRedo() const noexcept;

    // ----- PIX_STORE
    void transferModifiedPages(PAGES* pages) override;
    void undo(PAGES** pages, Boolean* done) override;
    void redo(PAGES** pages, Boolean* done) override;
    void undoAll(PAGES** pages, Boolean* done) override;
    void redoAll(PAGES** pages, Boolean* done) override;
    void softRollback() override;
    // Ties this store's container to the source's (see 6 above); null
    // unties. A native raster file of another page size or data size, or a
    // tie asked of a store not open for editing or to a source not open: -3.
    // Any other store is only remembered.
    void setSrcRasterFile(PIX_STORE* store) override;
    void setPicture(PICTURE* picture) override;
    Boolean viewStateFlag() override { return soft_acquired_; }
    Boolean hasPixelData() override { return open_count_ > 0 ? TRUE : FALSE; }
    // Removing the file: closes it when open, deletes the disk file, forgets
    // header, counts and geometry.
    void removeData() override;
    // Forgetting the file: Q418_FILE::destroy, then as removeData.
    void freeData() override;
    void commit() override;
    void softCommit() override;
    // A new undo level of the container (its softCommit).
    void merge() override;
    void mark() override;
    void build() override;
    void unBuild() override;
    void freeze() override;
    void defrozen() override;
    void updateFrozenLevelFrom(PIX_STORE* src_store_ptr) override;
    void commitFrozenLevel() override;
    void open(Boolean read_only) override;
    void close(Boolean read_only) override;
    void softAcquire(std::int32_t levels) override;
    void rollback() override;
    // A new in-memory RASTER holding a whole copy, opened.
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE** store_ptr) override;
    // A new scratch store of the session holding a whole copy, opened for
    // editing.
    void duplicate(PIX_STORE** store_ptr) override;
    // The target created empty in this file's shape (scale 1).
    void duplicate(OP_RASTER_MGR* manager, PIX_STORE* store) override;
    void changeTo(OS_FILE* shared_os_file_ptr) override;
    // The disk file takes the new path; the old file is kept.
    void changeTo(VL_PATH* path) override;
    // The container reads itself from the new path; an open store reads its
    // header anew.
    void switchTo(VL_PATH* path) override;
    void renameTo(VL_PATH* path) override;
    void viewPathName(VL_PATH** path_ptr) override;
    // buffer_ptr: a path text. TRUE when the file there holds a container
    // whose application header carries the magic and version 1; never
    // reports.
    void verifyIdentity(char* buffer_ptr, Boolean* is_pix_store_ptr) override;
    void verifyFile(Boolean* is_valid_ptr) override;
    void viewResolution(float* resolution_ptr) override;
    // Both resolutions, in the header copy and the container's copy of the
    // current level (the next commit stores them).
    void setResolution(float new_resolution) override;
    void viewUnmodPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewPreviousPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewMarkedPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewBuiltPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewPage(std::int32_t page_number, PAGE** page_ptr) override;
    // Passed on to the container (Q418_FILE::expectPageRun) while open.
    void expectPageRun(std::int32_t first, std::int32_t end) override;
    // Passed on to the container (Q418_FILE::expectWholePageWrites).
    void expectWholePageWrites(Boolean whole) override;
    void editPage(std::int32_t page_number, PAGE** page_ptr) override;
    void createPage(std::int32_t page_number, PAGE** page_ptr) override;
    void editPageIfCached(std::int32_t page_number, PAGE** page_ptr, Boolean* is_cached) override;
    void editPageWithLayerStamp(std::int32_t page_number, PAGE** page_ptr) override;
    void freePage(PAGE* page_ptr) override;
    void setFileOffset(std::int32_t offset) override;
    // Ids 1 and 2 make the container packed (see 5 above), set before
    // creating or opening.
    void setFileId(std::int32_t file_id) override;
    std::int32_t viewFileOffset() override;
    std::int32_t viewFileId() override;
    void fixedFile(Boolean fixed) override;
    void updateLinkInfo() override;
    void adjustLayerLevels(std::int32_t no_levels) override;
    void viewLayerPage(std::int32_t page_number, PAGE** page_ptr) override;
    void checkoutLayerPage(std::int32_t page_number, PAGE** page_ptr) override;
    void checkinLayerPage(PAGE* page_ptr) override;
    void setCurrLayerLevel(std::int32_t level) override;
    std::int32_t viewCurrLayerLevel() override;
    std::int32_t viewLayerLevelCount() override;
    // The container's upper-layer copy of every page whose tile meets the box
    // (clipped to the store).
    void ensureUpperLayer(const BBOX update_bbox) override;
    void updateCurrentLayer() override;
    void switchToLayer(std::int32_t layer_level, Boolean* is_layer_updated_ptr) override;
    void flushCurrLayer(Boolean all_above) override;
    void shallowRollback() override;
    Boolean isModified() override;
    void cleanup(std::int32_t priority) override;
    // No content flag is kept: FALSE.
    Boolean viewContentFlag() override { return FALSE; }
    void __create(std::uint32_t row_bytes, std::uint32_t height, Otype type, std::uint32_t tile_row_bytes,
                  std::uint32_t tile_height, std::uint32_t bytes_per_pixel, BBOX bbox, float resolution,
                  const std::uint8_t* fill_pixel, std::int32_t scale, Boolean flag) override;
    // Another native raster file (open) copied block by block; anything
    // else, or a packed one on either side (see 5 above), -3.
    void _createFrom(PIX_STORE* pix_store_ptr) override;
    void refreshCache() override;
    void viewModifiedPages(PAGES** pages) override;
    // The container's modified pages (it lists no other).
    void viewAllPages(PAGES** pages) override;
    void viewLatestModifiedPages(PAGES** pages) override;
    void __updateEffectiveBBox(const BBOX& box) override;
    void viewCachedPageMinMax(std::uint32_t tile_row_count, std::uint32_t tile_col_count,
                              BBOX& tile_minmax) override;
    void acquire() override;
    void release() override;
    void readPageBody(PAGE* page_ptr) override;
    // A new temporary store of the session's scratch manager (a native
    // raster file); none to be had: -3.
    void _newScratchStore(PIX_STORE** store_ptr) override;
    // ----- The packed layout (see 5 above)
    using PIX_STORE::viewColorDataSize;
    void viewPageGeometry(std::int32_t page_number, std::int64_t* offset, std::int32_t* columns,
                          std::int32_t* rows, std::int32_t* bytes_per_pixel, BBOX* box) override;
    std::int64_t viewColorDataSize() override;
    // A packed store open for editing whose container takes stored bytes
    // straight (Q418_FILE::writesStraight).
    bool writesStoredBytesStraight() override;
    void writeStoredBytes(std::int64_t offset, std::int64_t length, const char* bytes) override;

private:
    void makeContainer(Q418_FILE* container, const char* location);
    // Off the source's list and the container's tie cut (when still tied);
    // with orphan, a tie cut before the commit leaves this store unable to
    // commit.
    void untie(bool orphan);
    // Every store tied to this one untied as orphans (this one's file goes).
    void untieDependents();
    // The container is sub-file 1 or 2 (see 5 above).
    bool isPacked() const noexcept;
    // The bytes of the container's data area: packed, or every page.
    std::int64_t storedDataSize();
    // Reads and checks the container's application header and sets the
    // geometry from it (the "first open" step); a failure frees the header.
    void readHeader();
    // The store's geometry from the header copy.
    void applyHeader();
    // After a container was opened for a first user: the header, or the
    // container closed again.
    void readHeaderOrClose();
    void freeHeader() noexcept;
    // Header, counts, soft flag, geometry, source and picture forgotten.
    void forget();
    // The end of a creation: the header into the container, counts 1; on a
    // failure (also one pending) the container's file destroyed, the header
    // freed.
    void finishNewFile();
    // Before a creation: the container closed when open, counts and soft
    // flag 0 (header and geometry stay).
    void letGoOfFile();
    bool requireOpen(const char* location);
    bool requireEditing(const char* location);
    bool refuseSoft(const char* location);
    // A page of the level type asked for (open required).
    void viewLevelPage(std::int32_t level_type, std::int32_t page_number, PAGE** page_ptr, const char* location);
    // The pages of the working level after a step.
    void stepPages(PAGES** pages);
    using STEP = void (Q418_FILE::*)(Boolean*);
    void step(STEP operation, PAGES** pages, Boolean* done, const char* location);

    Q418_FILE* container_ = nullptr;
    std::uint8_t* header_ = nullptr;
    std::int32_t open_count_ = 0;
    std::int32_t editing_count_ = 0;
    Boolean soft_acquired_ = FALSE;
    PIX_STORE* src_raster_file_ = nullptr;
    PICTURE* picture_ = nullptr;
    // The native raster file this one reads through, and those that read
    // through this one (see 6 above).
    VL_RASTER_FILE* tied_source_ = nullptr;
    std::vector<VL_RASTER_FILE*> dependents_;
    bool orphaned_ = false;
};
