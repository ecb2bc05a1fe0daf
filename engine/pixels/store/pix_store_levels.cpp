// PIX_STORE: undo and redo with the redisplay of the tiles that changed.
#include <new>

#include "engine/foundation/storage/page.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pixels_host.h"
#include "engine/pixels/tiles/tile.h"

// Shared by _undo and _redo: walks the pages of the step, wraps the current version of each in a
// short-lived TILE and hands that to the host. Without pages or a host it does nothing.
void PIX_STORE::redisplaySteps(PICTURE* picture, PAGES* pages, const char* location) {
    ENGINE_ROUTINE;
    PIXELS_HOST* host = pixelsHost();
    if (!pages || !host) return;
    // The walk moves the cursor of pages; both ways out after the loop pop it again.
    pages->pushCursor();
    if (statusFailed()) return;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    for (pages->viewFirst(&page, &found); found && !statusFailed(); pages->viewNext(&page, &found)) {
        const std::int32_t n = page->viewPageNumber();
        // Page numbers outside the tile grid are skipped. The test for 0 columns comes first
        // because the next lines divide by tile_columns_; with 4 columns, page 9 is row 2, column
        // 1.
        if (tile_columns_ == 0 || n < 0 || static_cast<std::uint32_t>(n) >= tile_columns_ * tile_rows_) continue;
        const std::int32_t row = static_cast<std::int32_t>(n / tile_columns_);
        const std::int32_t column = static_cast<std::int32_t>(n % tile_columns_);
        // The version the step made current.
        PAGE* shown = nullptr;
        viewPage(n, &shown);
        if (statusFailed()) break;
        BBOX box;
        viewTileBBox(row, column, &box);
        TILE* tile = new (std::nothrow) TILE(this, row, column, box, shown, FALSE, static_cast<std::int32_t>(scale_));
        if (!tile) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            freePage(shown);
            break;
        }
        host->updateDisplay(picture, tile);
        // The tile was built on shown, so it goes before that page is freed.
        delete tile;
        freePage(shown);
    }
    if (statusFailed()) {
        // What could not be shown is redrawn as a whole.
        openLevel();
        pages->popCursor();
        host->invalidateDisplay(picture);
        return;
    }
    pages->popCursor();
}

void PIX_STORE::_undo(PICTURE* picture, Boolean* stepped) {
    ENGINE_ROUTINE;
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    undo(&pages, &done);
    // Written before the status is tested, so a caller that passes a pointer gets an answer on
    // failure too.
    if (stepped) *stepped = done;
    if (statusFailed() || !done) return;
    redisplaySteps(picture, pages, "PIX_STORE::_undo( PICTURE * )");
}

void PIX_STORE::_redo(PICTURE* picture, Boolean* stepped) {
    ENGINE_ROUTINE;
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    redo(&pages, &done);
    if (stepped) *stepped = done;
    if (statusFailed() || !done) return;
    redisplaySteps(picture, pages, "PIX_STORE::_redo( )");
}
