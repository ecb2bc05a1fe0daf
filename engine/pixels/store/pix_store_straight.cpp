// PIX_STORE: the pages of a store made from another one, or from an image
// file, written straight to its file (see Q418_FILE's straight writes), and
// the native raster file's part in it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/packed_pixels.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/vl_raster_file.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_STRAIGHT = "PIX_STORE::createConverted( PIX_STORE*, Otype, int, PIX_STORE* )";
constexpr const char* LOC_WRITE_STORED = "PIX_STORE::writeStoredBytes( long, long, const char * )";

// Stored bytes of pages that follow each other in the file go out together
// up to this many.
constexpr std::int64_t STRAIGHT_RUN_BYTES = std::int64_t{1} << 20;

void straightProgress(std::int32_t done, std::int32_t total) {
    if (ENGINE_HOST* host = engineHost()) host->progressReportCount(done, total);
}
void straightBeachBall() {
    if (ENGINE_HOST* host = engineHost()) host->updateBeachBall();
}

}  // namespace

void PIX_STORE::writeStoredBytes(std::int64_t, std::int64_t, const char*) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_WRITE_STORED);
}

void PIX_STORE::fillStraightFrom(PIX_STORE* source, Otype type, bool same_type, TILE* preview,
                                 std::int32_t factor) {
    ENGINE_ROUTINE;
    writePagesStraight(
        [&](std::int32_t row, std::int32_t column, const BBOX& tb, std::uint8_t* page) {
            TILE* from = nullptr;
            source->viewTile(row, column, &from);
            if (statusFailed()) return;
            // A new page reads zeros: a conversion may leave bytes as they
            // were, a copy of the same type writes every byte of the box.
            if (!same_type) {
                std::memset(page, 0,
                            static_cast<std::size_t>(std::int64_t{tb.viewWidth()} * tb.viewHeight() * bytesPerPixel()));
            }
            from->copyToBuffer(type, tb, page, FALSE);
            if (!statusFailed() && preview) preview->sampleFromBuffer(page, tb, factor);
            if (statusFailed()) return source->releaseTileAfterFailure(from);
            source->releaseTile(from);
        },
        LOC_STRAIGHT);
}

void PIX_STORE::fillStraightFromFile(FOREIGN_RASTER_FILE* file, PIX_TILE_SINK* display, TILE* preview,
                                     std::int32_t factor, const char* location) {
    ENGINE_ROUTINE;
    Boolean last = FALSE;
    bool first = true;
    writePagesStraight(
        [&](std::int32_t row, std::int32_t column, const BBOX& tb, std::uint8_t* page) {
            // A page handed out after the last one the file has is an error
            // of the file: its tiling said otherwise.
            if (last) {
                reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
                return;
            }
            char* bytes = reinterpret_cast<char*>(page);
            if (first) {
                file->viewFirst(bytes, &last);
            } else {
                file->viewNext(bytes, &last);
            }
            first = false;
            if (!statusFailed() && preview) preview->sampleFromBuffer(page, tb, factor);
            if (!statusFailed() && display) {
                TILE shown(page, tb, pixelType(), row, column, 1);
                display->takeTile(&shown);
            }
        },
        location);
}

void PIX_STORE::writePagesStraight(const PAGE_FILL& fill, const char* location) {
    ENGINE_ROUTINE;
    BBOX first_box;
    viewTileBBox(0, 0, &first_box);
    const std::int64_t bytes = bytesPerPixel();
    const std::int64_t page_bytes = std::int64_t{first_box.viewWidth()} * first_box.viewHeight() * bytes;
    const std::int64_t room = std::max(STRAIGHT_RUN_BYTES, page_bytes);
    // One page, filled in turn, and the stored bytes of a run of pages on
    // their way to the file: both stay in the processor's cache.
    std::unique_ptr<std::uint8_t[]> page(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(page_bytes)]);
    std::unique_ptr<char[]> run(new (std::nothrow) char[static_cast<std::size_t>(room)]);
    if (!page || !run) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    std::int64_t run_at = 0, run_used = 0;
    const auto writeRun = [&]() {
        if (run_used > 0) writeStoredBytes(run_at, run_used, run.get());
        run_used = 0;
    };
    for (std::uint32_t r = 0; r < tile_rows_; ++r) {
        straightProgress(static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(tile_rows_));
        if (statusFailed()) return;
        for (std::uint32_t c = 0; c < tile_columns_; ++c) {
            straightBeachBall();
            if (statusFailed()) return;
            const auto row = static_cast<std::int32_t>(r), column = static_cast<std::int32_t>(c);
            BBOX tb;
            viewTileBBox(row, column, &tb);
            if (std::int64_t{tb.viewWidth()} * tb.viewHeight() * bytes != page_bytes) {
                reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
                return;
            }
            fill(row, column, tb, page.get());
            if (statusFailed()) return;
            // The page's stored bytes: its colour bytes within the store.
            std::int64_t offset = 0;
            std::int32_t columns = 0, rows = 0, stored_bytes = 0;
            BBOX box;
            viewPageGeometry(row * static_cast<std::int32_t>(tile_columns_) + column, &offset, &columns, &rows,
                             &stored_bytes, &box);
            if (statusFailed()) return;
            const std::int64_t stored = std::int64_t{columns} * rows * stored_bytes;
            if (stored_bytes + 1 != bytes || box.viewWidth() != tb.viewWidth() || columns > box.viewWidth() ||
                rows > box.viewHeight() || stored > room || offset < 0) {
                reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
                return;
            }
            if (run_used > 0 && (offset != run_at + run_used || run_used + stored > room)) {
                writeRun();
                if (statusFailed()) return;
            }
            if (run_used == 0) run_at = offset;
            packPage(columns, rows, stored_bytes, box.viewWidth(), page.get(),
                     reinterpret_cast<std::uint8_t*>(run.get() + run_used));
            run_used += stored;
        }
    }
    writeRun();
}

// ---------------------------------------------------------------------------
// The native raster file

bool VL_RASTER_FILE::writesStoredBytesStraight() {
    return container_ && isPacked() && editing_count_ > 0 && !soft_acquired_ && !tied_source_ &&
           container_->writesStraight();
}

void VL_RASTER_FILE::writeStoredBytes(std::int64_t offset, std::int64_t length, const char* bytes) {
    ENGINE_ROUTINE;
    if (!writesStoredBytesStraight()) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_WRITE_STORED);
        return;
    }
    container_->writeStraight(offset, length, bytes);
}
