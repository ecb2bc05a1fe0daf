// ENGINE_HOST: what the foundation asks of the program it runs in.
//
// The foundation is the bottom layer: it never includes a higher one. The few
// services it needs from above (showing texts to the user, progress reports
// and the busy indicator, the undo level count, the cache manager and the
// memory list of pages, scratch file names, and the object file of a raster
// manager) are declared here; the session (engine/model/session/session.h) implements
// them and registers itself at start-up, before it builds the cache manager;
// a test registers a small host of its own (tests/support/test_host.h).
//
// Until a host is registered engineHost() answers null, and each caller does
// without: texts go to standard error, progress is not reported, buffers come
// from the heap, page caches get no scratch files to evict pages to, and a
// cache manager cannot be made (-19800 "session is not initialized").
#pragma once

#include <cstdint>

class CACHE_MANAGER;
class OP_RASTER_MGR;
class PAGE_MEMORY_LIST;
class PAGE_POOL;
class PERS_OBJECT_FILE;
class VL_PATH;

// Ids of the string-table texts the foundation shows through showMessageBox.
inline constexpr std::int32_t STR_FILE_ALREADY_OPEN = 4014;    // open refused, no write permission
inline constexpr std::int32_t STR_VOLUME_FULL = 4068;          // the volume is full
inline constexpr std::int32_t STR_FILE_NOT_CLOSED = 4069;      // the file could not be closed
inline constexpr std::int32_t STR_FILE_NOT_READ = 4070;        // the file could not be read
inline constexpr std::int32_t STR_FILE_NOT_CREATED = 4071;     // the file has not been created
inline constexpr std::int32_t STR_VOLUME_GETTING_FULL = 4073;  // caution before a large store
inline constexpr std::int32_t STR_UNSUPPORTED_FILE = 4044;     // not a file of ours, or corrupted

class ENGINE_HOST {
public:
    virtual ~ENGINE_HOST() = default;

    // ----- Texts for the user

    // True while failures must not be shown (the status-stack contract and
    // the newer-schema notice ask before they show a text).
    virtual bool isErrorDisplaySuppressed() const = 0;
    // Shows a text and returns when the user has closed it; null shows nothing.
    virtual void showMessage(const char* text) = 0;
    // Shows a string-table text; the file layer passes (text id, -1, 0).
    // Reports nothing: the caller reports its own status afterwards.
    virtual void showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style) = 0;

    // ----- Progress of long operations (each may report 10000 with an empty
    // message: the user stopped the operation)

    // Opens a nested stretch of the progress display; pairs with progressEnd.
    virtual void progressBegin() = 0;
    virtual void progressEnd() = 0;
    // done of total within the current stretch.
    virtual void progressReportCount(std::int32_t done, std::int32_t total) = 0;
    // Advances the busy indicator.
    virtual void updateBeachBall() = 0;

    // ----- Services

    // The undo level count (1 to 25) new cache managers take as their default.
    virtual std::int32_t viewUndoLevels() const noexcept = 0;
    // The one cache manager with its page pool; null when there is none.
    virtual void viewCacheManager(CACHE_MANAGER** out) const noexcept = 0;
    // The one memory list of pages; null when there is none.
    virtual void viewPageMemoryList(PAGE_MEMORY_LIST** out) const noexcept = 0;
    // A new scratch file path, its file created empty in the same step; the
    // path belongs to the host and is replaced by the next call. Null (and no
    // failure) when the host has no scratch folder.
    virtual void genScratchPathName(VL_PATH** out) = 0;
    // The object file a raster manager was made for (null manager or none:
    // null). Graph copies load the copies of earlier passes from it.
    virtual PERS_OBJECT_FILE* viewObjectFileOf(OP_RASTER_MGR* manager) = 0;
};

// The registered host; null until one registers.
ENGINE_HOST* engineHost() noexcept;
// Registers a host (null: none). A host that goes away registers null first.
void setEngineHost(ENGINE_HOST* host) noexcept;

// The page pool of the host's cache manager; null without host or manager.
PAGE_POOL* engineHostPool() noexcept;
