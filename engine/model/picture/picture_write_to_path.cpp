// PICTURE::writeToPath: the picture's disk file written to another path,
// whole or as a chain of its containers.
#include <cstdint>
#include <memory>
#include <new>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_WRITE_TO_PATH = "PICTURE::writeToPath( VL_PATH*, Boolean, Boolean )";

// One part of a chained file: its kind and where it lies in its source.
struct CHAIN_PART {
    std::uint16_t kind = 0;
    OS_FILE* source = nullptr;
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

void writeChainRecord(OS_FILE* out, std::int64_t at, std::uint16_t kind, bool last, std::int64_t offset,
                      std::int64_t length) {
    std::uint8_t record[Q418_LINK_SIZE];
    putU16(record, kind);
    putU16(record + 2, last ? 1 : 0);
    putU32(record + 4, static_cast<std::uint32_t>(offset));
    putU32(record + 8, static_cast<std::uint32_t>(length));
    out->write(at + Q418_OFF_LINK, Q418_LINK_SIZE, reinterpret_cast<const char*>(record));
}

}  // namespace

void PICTURE::writeToPath(VL_PATH* path, Boolean with_current_store, Boolean as_one_part) {
    ENGINE_ROUTINE;
    if (!path || !has_file_ || !viewStore() || !viewStore()->viewPath()) {
        reportInvalidInvocation(LOC_WRITE_TO_PATH);
        return;
    }
    // Made beside the target, synced, then moved over it in one step.
    writeBeside(path, with_current_store, as_one_part, TRUE);
    if (statusFailed()) return;
    const VL_PATH making = makingPath(path);
    OS_FILE out(&making);
    if (statusFailed()) return;
    out.setCompressionMode(0);
    out.setNoFollow(TRUE);
    // Only a whole, durable file goes over the target.
    out.moveOver(path);
    if (!statusFailed() && as_one_part && path->viewCompressionMode() == 2) {
        VL_PATH packed(*path);
        OS_FILE::compressbyLZ77(&packed);
    }
    if (!statusFailed()) return;
    // The file this call made goes; the first failure stays reported.
    openLevel();
    out.remove();
    clearError();
}

void PICTURE::writeBeside(VL_PATH* path, Boolean with_current_store, Boolean as_one_part, Boolean synced) {
    ENGINE_ROUTINE;
    if (!path || !has_file_ || !viewStore() || !viewStore()->viewPath()) {
        reportInvalidInvocation(LOC_WRITE_TO_PATH);
        return;
    }
    const VL_PATH making = makingPath(path);
    // Over the picture's own file, or under the name the picture's own file
    // has (a save whose move failed left it there), the copy would take
    // the file from under the picture.
    if (*viewStore()->viewPath() == *path || *viewStore()->viewPath() == making) {
        reportError(OS_FILE_ALREADY_OPEN, "File is already open", LOC_WRITE_TO_PATH);
        return;
    }
    // What an earlier save cut short left under that name goes first, with
    // the rollback journal its commits kept beside it.
    VL_PATH journal_path;
    Q418_FILE::journalPathOf(&making, &journal_path);
    OS_FILE journal(&journal_path);
    if (statusFailed()) return;
    journal.setNoFollow(TRUE);
    journal.remove();
    OS_FILE out(&making);
    if (statusFailed()) return;
    out.setCompressionMode(0);
    out.setNoFollow(TRUE);
    out.remove();
    out.createNew();
    if (statusFailed()) return;
    writePartsTo(&out, with_current_store, as_one_part);
    if (!statusFailed() && synced) out.sync();
    if (!statusFailed()) out.close();
    if (!statusFailed()) return;
    // The file this call made goes; the first failure stays reported.
    openLevel();
    out.close();
    clearError();
    out.remove();
    clearError();
}

void PICTURE::writePartsTo(OS_FILE* out, Boolean with_current_store, Boolean as_one_part) {
    ENGINE_ROUTINE;
    OS_FILE source(viewStore()->viewPath());
    if (statusFailed()) return;
    source.setCompressionMode(0);
    source.acquireForReading();
    if (statusFailed()) return;
    const std::int64_t file_length = source.viewLength();
    const std::int64_t full_at = source.fileOffset(PICTURE_FULL_STORE_ID);
    const std::int64_t current_at = source.fileOffset(PICTURE_CURRENT_STORE_ID);
    const std::int64_t objects_at = source.fileOffset(PICTURE_OBJECT_STORE_ID);
    if (!statusFailed() && (objects_at < 0 || objects_at >= file_length)) reportInvalidInvocation(LOC_WRITE_TO_PATH);
    // A scratch current store asked for goes in from its own file.
    OS_FILE* scratch = nullptr;
    std::unique_ptr<OS_FILE> scratch_file;
    std::int64_t scratch_length = 0;
    const bool own_current = curr_store_ && curr_store_ != full_store_;
    const bool current_in_file = current_at >= 0;
    if (!statusFailed() && !as_one_part && with_current_store && !current_in_file && own_current) {
        curr_store_->commit();
        VL_PATH* current_path = nullptr;
        if (!statusFailed()) curr_store_->viewPathName(&current_path);
        if (!statusFailed() && !current_path) reportInvalidInvocation(LOC_WRITE_TO_PATH);
        if (!statusFailed()) {
            scratch_file.reset(new (std::nothrow) OS_FILE(current_path));
            if (!scratch_file) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_WRITE_TO_PATH);
        }
        if (!statusFailed()) {
            scratch_file->setCompressionMode(0);
            scratch_file->acquireForReading();
            if (!statusFailed()) {
                scratch = scratch_file.get();
                scratch_length = scratch_file->viewLength();
            }
        }
    }
    if (statusFailed()) {
        openLevel();
        source.close();
        clearError();
        return;
    }
    CHAIN_PART parts[3];
    std::size_t count = 0;
    if (as_one_part) {
        parts[count++] = {3, &source, objects_at, file_length - objects_at};
    } else if ((with_current_store != FALSE) == (current_in_file_ != FALSE) && full_at == 0) {
        // The file as it stands.
        parts[count++] = {0, &source, 0, file_length};
    } else {
        const std::int64_t full_end = current_in_file ? current_at : objects_at;
        parts[count++] = {1, &source, 0, full_end};
        if (with_current_store && current_in_file) parts[count++] = {2, &source, current_at, objects_at - current_at};
        else if (with_current_store && scratch) parts[count++] = {2, scratch, 0, scratch_length};
        parts[count++] = {3, &source, objects_at, file_length - objects_at};
    }
    std::int64_t at = 0;
    for (std::size_t i = 0; i < count && !statusFailed(); ++i) {
        const CHAIN_PART& part = parts[i];
        if (part.length <= 0) {
            reportInvalidInvocation(LOC_WRITE_TO_PATH);
            break;
        }
        OS_FILE::copyBlock(part.source, out, part.offset, at, part.length);
        if (statusFailed()) break;
        if (part.kind != 0) {
            const bool last = i + 1 == count;
            writeChainRecord(out, at, part.kind, last, at, last ? 0 : part.length);
        }
        at += part.length;
    }
    if (statusFailed()) openLevel();
    if (scratch) scratch->close();
    source.close();
    if (statusFailed()) clearError();
}
