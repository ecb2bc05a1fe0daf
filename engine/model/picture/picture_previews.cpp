// PICTURE: preview stores for the dialogs, the page-by-page refresh of the
// thumbnail, and small operations on the op layers and the picture's file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/curr_pix_store.h"
#include "engine/pixels/tiles/bit_array.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Builds small preview stores from the picture's thumbnail or current layer and reports where the
// selection falls inside them; a finished preview belongs to the caller until it goes back through
// releasePreviewPixStore. The thumbnail is kept current one edited page per call, with the place
// in the round held in preview_cache_slot_ between calls. The op layer part searches the current
// layers for changes and brings the work store back to the state a given layer starts from. Moving
// the file closes every open of the disk file first and restores the same number afterwards.
// Failures travel in the engine status, so callers must test it as well as the result.
constexpr const char* LOC_PREVIEW = "PICTURE::genPreviewPixStore( PIX_STORE **,int, int, float, BBOX*)";

// Rounds toward zero, so 2.7 gives 2 and -2.7 gives -2. The value must fit in 32 bits, since the
// cast is undefined beyond that.
std::int32_t truncated(float value) noexcept { return static_cast<std::int32_t>(std::trunc(value)); }

// Every pixel of every tile of the store made opaque.
void makeOpaque(PIX_STORE* store) {
    ENGINE_ROUTINE;
    std::uint32_t rows = 0, columns = 0;
    store->viewTileCounts(&rows, &columns);
    for (std::uint32_t r = 0; r < rows && !statusFailed(); ++r) {
        for (std::uint32_t c = 0; c < columns && !statusFailed(); ++c) {
            TILE* tile = nullptr;
            store->editTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &tile);
            if (statusFailed()) return;
            BBOX box;
            tile->viewBBox(box);
            tile->setAlphas(box, LONG_POINT(), 255);
            // The tile is still held when setAlphas fails, so it has to be given back before
            // leaving.
            if (statusFailed()) return store->releaseTileAfterFailure(tile);
            store->releaseTile(tile);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Previews

void PICTURE::genPreviewPixStore(PIX_STORE** preview_out, std::int32_t max_width, std::int32_t max_height,
                                 float enlargement, BBOX* selection_in_preview_out, BBOX* source_box_out,
                                 Boolean) {
    ENGINE_ROUTINE;
    if (!preview_out) {
        reportInvalidInvocation(LOC_PREVIEW);
        return;
    }
    *preview_out = nullptr;
    // 1. - 3. The selection box and the source box around it.
    SELECTION* selection = viewSelection();
    // With no selection, or an empty one, the integer box below is never filled in, and the empty
    // test after the clipping then chooses the whole picture.
    FLOAT_BBOX float_box;
    std::int16_t mode = SELECTION_NONE;
    if (selection) {
        selection->viewFloatBBox(&float_box);
        mode = selection->viewMode();
    }
    if (statusFailed()) return;
    BBOX selection_box;
    // BBOX takes top, left, right, bottom in that order, here and in the boxes built further down.
    if (!float_box.isEmpty())
        selection_box = BBOX(truncated(float_box.top), truncated(float_box.left), truncated(float_box.right),
                             truncated(float_box.bottom));
    // The growth applies to each side, not to the total. With an enlargement of 1.5 and a
    // selection 200 wide, e is 0.5 and both left and right move out by 100, giving a source 400
    // wide. An enlargement of 1 leaves the source equal to the selection.
    const float e = enlargement - 1.0f;
    const float h = static_cast<float>(selection_box.viewHeight());
    const float w = static_cast<float>(selection_box.viewWidth());
    BBOX source_box;
    if (!selection_box.isEmpty())
        source_box = BBOX(selection_box.top - truncated(h * e), selection_box.left - truncated(w * e),
                          selection_box.right + truncated(w * e), selection_box.bottom + truncated(h * e));
    // 4. Both within the picture; a selection outside it previews the whole.
    BBOX whole;
    viewBBox(&whole);
    // The two boxes are clipped separately, so near an edge of the picture the selection is no
    // longer centred in its source box.
    selection_box = selection_box.clippedTo(whole);
    source_box = source_box.clippedTo(whole);
    if (selection_box.isEmpty()) selection_box = source_box = whole;
    // 5. - 6. The preview store and what it is filled from.
    if (!takeScratchManager(LOC_PREVIEW)) return;
    PIX_STORE* preview = nullptr;
    scratch_->viewTmpStore(&preview, FALSE);
    if (statusFailed() || !preview) return;
    // Clean-up for a failure after the store was obtained. A status level is opened first so that
    // the clean-up calls do not start under the failure that led here, and the scratch manager is
    // told about the store while its pointer is still valid.
    auto discard = [&] {
        openLevel();
        scratch_->removeTmpStore(preview);
        preview->_resetGeometry();
        delete preview;
        clearError();
    };
    PIX_STORE* source = nullptr;
    if (mode == SELECTION_NONE || mode == SELECTION_RTOPS) {
        // The thumbnail serves only the base layer, outside fast mode, when the caller does not
        // ask for the selection's place. That place is computed in picture coordinates, which the
        // current layer's store shares and the reduced thumbnail does not.
        if (current_layer_index_ != 0 || selection_in_preview_out || isFastMode()) viewCurrentLayerStore(&source);
        else viewThumbNail(&source);
        // The whole source is shown in this case, so the box computed from the selection gives way
        // to the box of the store actually used.
        if (!statusFailed() && source) source->viewBBox(&source_box);
    } else {
        // A region, one lens, one group or several objects: the current
        // layer over the source box.
        viewCurrentLayerStore(&source);
    }
    // A source that is missing without any error would otherwise reach createThumbnailFrom as
    // null; it is turned into a reported failure.
    if (!statusFailed() && !source) reportError(PICTURE_NO_REPLAY_STORE, MSG_PICTURE_NO_REPLAY_STORE, LOC_PREVIEW);
    if (!statusFailed()) preview->createThumbnailFrom(source, source_box, max_width, max_height, FALSE);
    // 7. Above the base layer the preview is opaque.
    if (!statusFailed() && current_layer_index_ != 0) {
        makeOpaque(preview);
        if (!statusFailed()) preview->commit();
    }
    // The caller's outputs are filled only past this point. A failed call leaves the preview
    // pointer null and both boxes untouched.
    if (statusFailed()) return discard();
    if (source_box_out) *source_box_out = source_box;
    // 8. - 9.
    *preview_out = preview;
    if (!selection_in_preview_out) return;
    BBOX p;
    preview->viewBBox(&p);
    // offset x extent / span: the scale applied without rounding it first
    // (an offset equal to the span lands on the extent exactly).
    const double span_x = std::max(1, source_box.right - source_box.left);
    // The lower bound of 1 keeps the division below defined when the source box has no height.
    const double span_y = std::max(1, source_box.bottom - source_box.top);
    // With a source 400 wide, a preview 100 wide and a selection from offset 100 to 300, the
    // results are 100 * 100 / 400 = 25 and 300 * 100 / 400 = 75. The product is formed in double,
    // so large pictures do not overflow 32 bits.
    auto at = [](std::int32_t origin, std::int32_t extent, double span, std::int32_t offset) {
        return static_cast<std::int32_t>(std::trunc(origin + static_cast<double>(offset) * extent / span));
    };
    const std::int32_t ex = p.right - p.left, ey = p.bottom - p.top;
    *selection_in_preview_out = BBOX(at(p.top, ey, span_y, selection_box.top - source_box.top),
                                     at(p.left, ex, span_x, selection_box.left - source_box.left),
                                     at(p.left, ex, span_x, selection_box.right - source_box.left),
                                     at(p.top, ey, span_y, selection_box.bottom - source_box.top));
}

// Counterpart of genPreviewPixStore: it deletes the store, so the caller's pointer is dead
// afterwards. A null store is accepted and ignored.
void PICTURE::releasePreviewPixStore(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (!store) return;
    // Its data and its scratch file go with it.
    store->freeData();
    // A failure to free the data does not stop the release; a new status level lets the remaining
    // steps run and the store is deleted either way.
    if (statusFailed()) openLevel();
    if (scratch_) scratch_->removeTmpStore(store);
    store->_resetGeometry();
    delete store;
    if (statusFailed()) clearError();
}

// ---------------------------------------------------------------------------
// The thumbnail

Boolean PICTURE::refreshThumbnailStep() {
    // Does at most one page per call, so a caller can spread the work out. TRUE means a page was
    // brought up to date and another call may find more. FALSE means nothing was done, or that a
    // step failed, which the status tells apart.
    ENGINE_ROUTINE;
    // The cast gives null for a missing store and for one of another type, and neither has edited
    // pages to follow.
    auto* current = dynamic_cast<CURR_PIX_STORE*>(curr_store_);
    if (!current || !current->viewChangedFlag()) return FALSE;
    BIT_ARRAY* marks = nullptr;
    current->viewEditedPages(&marks);
    PIX_STORE* thumbnail = nullptr;
    viewThumbNail(&thumbnail);
    // Leaving here keeps the changed flag and the marks, so a later call can still pick the pages
    // up.
    if (statusFailed() || !marks || !thumbnail || !thumbnail->isSet()) return FALSE;
    std::uint32_t width = 0, height = 0, thumb_width = 0, thumb_height = 0;
    current->viewSize(&width, &height);
    thumbnail->viewSize(&thumb_width, &thumb_height);
    if (statusFailed() || thumb_width == 0) return FALSE;
    // Picture pixels per thumbnail pixel, rounded up: a width of 1000 over a thumbnail of 300
    // gives (300 + 999) / 300 = 4. It is worked out only while the member is 0 and then reused, so
    // it must be set back to 0 if either width changes.
    if (preview_cache_block_count_ == 0)
        preview_cache_block_count_ = static_cast<std::int32_t>((thumb_width + width - 1) / thumb_width);
    // The next marked page after the last one taken, once round.
    std::uint32_t rows = 0, columns = 0;
    current->viewTileCounts(&rows, &columns);
    // The product is taken in 64 bits, and the smaller of grid size and bit count wins, so a mark
    // outside the tile grid is never turned into a tile position.
    const std::int32_t pages = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{rows} * columns, marks->viewSize()));
    auto nextMarked = [&](std::int32_t after) {
        std::int32_t at = marks->viewNextSet(after);
        return at >= 0 && at < pages ? at : -1;
    };
    std::int32_t page = nextMarked(preview_cache_slot_);
    // Nothing is marked behind the last page, so the search starts over from the front. With the
    // slot at 7 and marks on 2 and 5, this call takes 2 and the next one 5.
    if (page < 0) {
        preview_cache_slot_ = -1;
        page = nextMarked(-1);
    }
    // A full round found no mark, so the flag is cleared and later calls return at the first test
    // until it is set again.
    if (page < 0) {
        current->clearChangedFlag();
        return FALSE;
    }
    // The slot moves on before the sampling, while the mark is cleared only at the very end. A
    // page that fails therefore stays marked, but the other marked pages get their turn before it
    // is tried again.
    preview_cache_slot_ = page;
    // The page's pixels sampled into the thumbnail's one tile.
    TILE* target = nullptr;
    thumbnail->editTile(0, 0, &target);
    if (statusFailed()) return FALSE;
    TILE* from = nullptr;
    // Pages are numbered row by row: with 6 columns, page 14 is row 2, column 2. A page was found,
    // so columns cannot be 0 here.
    current->viewTile(page / static_cast<std::int32_t>(columns), page % static_cast<std::int32_t>(columns), &from);
    if (statusFailed()) {
        thumbnail->releaseTileAfterFailure(target);
        return FALSE;
    }
    BBOX box;
    from->viewBBox(box);
    target->sampleFromBuffer(from->viewPixels(), box, preview_cache_block_count_);
    if (statusFailed()) {
        current->releaseTileAfterFailure(from);
        thumbnail->releaseTileAfterFailure(target);
        return FALSE;
    }
    current->releaseTile(from);
    // The source tile has already been through its release, so only the thumbnail's tile is left
    // to give back.
    if (statusFailed()) {
        thumbnail->releaseTileAfterFailure(target);
        return FALSE;
    }
    thumbnail->releaseTile(target);
    if (statusFailed()) return FALSE;
    marks->clearBit(page);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The op layers

void PICTURE::viewFirstPendingOpLayer(OP_LAYER** out) {
    // A layer counts as pending while its changed box is not empty. When none is, the output is
    // not written, so the caller must set it beforehand.
    ENGINE_ROUTINE;
    std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    auto found = std::find_if(layers.begin(), layers.end(),
                              [](OP_LAYER* layer) { return !layer->viewChangedBBox().isEmpty(); });
    if (found != layers.end()) *out = *found;
}

// Same test as viewFirstPendingOpLayer, but searched from the back of the list; here too the
// output stays as it was when nothing is found.
void PICTURE::viewLastPendingOpLayer(OP_LAYER** out) {
    ENGINE_ROUTINE;
    std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    auto found = std::find_if(layers.rbegin(), layers.rend(),
                              [](OP_LAYER* layer) { return !layer->viewChangedBBox().isEmpty(); });
    if (found != layers.rend()) *out = *found;
}

std::int32_t PICTURE::viewOpLayerCount() {
    ENGINE_ROUTINE;
    std::vector<OP_LAYER*> layers = currentOpLayers();
    // A failure also yields 0, so only the status tells it from a picture without op layers.
    if (statusFailed()) return 0;
    return static_cast<std::int32_t>(layers.size());
}

void PICTURE::resetWorkStoreForLayer(OP_LAYER* layer) {
    ENGINE_ROUTINE;
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    if (!work || !layer) return;
    PAGES* pages = nullptr;
    Boolean done = FALSE;
    // The work store's changes are undone first and the result is then committed, so the copy
    // below starts from the undone state.
    work->undoAll(&pages, &done);
    if (!statusFailed()) work->softCommit();
    if (statusFailed()) return;
    const std::int32_t index = viewOpLayerIndex(layer);
    if (statusFailed()) return;
    PIX_STORE* active = activePixStore();
    // Only the first layer needs pixels from the active store, and only when that is a different
    // store from the work store.
    if (index == 0 && active && active != work) {
        BBOX box;
        viewOpLayersBBox(&box);
        if (statusFailed()) return;
        // The range is inclusive, so these starting values describe an empty one and the loops do
        // not run unless viewTileRange fills it in.
        std::int32_t first_row = 0, first_column = 0, last_row = -1, last_column = -1;
        work->viewTileRange(box, &first_row, &first_column, &last_row, &last_column);
        for (std::int32_t r = first_row; r <= last_row; ++r) {
            for (std::int32_t c = first_column; c <= last_column; ++c) {
                TILE* from = nullptr;
                TILE* to = nullptr;
                active->viewTile(r, c, &from);
                if (statusFailed()) return;
                work->editTile(r, c, &to);
                if (statusFailed()) return active->releaseTileAfterFailure(from);
                BBOX tile_box;
                to->viewBBox(tile_box);
                // Clipped to the layers' common box, so pixels of an edge tile outside that box
                // keep what the work store had.
                to->replaceColor(from, tile_box.clippedTo(box));
                if (statusFailed()) {
                    work->releaseTileAfterFailure(to);
                    return active->releaseTileAfterFailure(from);
                }
                work->releaseTile(to);
                if (statusFailed()) return active->releaseTileAfterFailure(from);
                active->releaseTile(from);
                if (statusFailed()) return;
            }
        }
    }
    // Reached only when every step worked; a failure leaves the old count standing.
    valid_level_count_ = index;
}

// ---------------------------------------------------------------------------
// The picture's file

void PICTURE::moveFile(VL_PATH* path) {
    ENGINE_ROUTINE;
    SM_FILE* store = has_file_ ? viewStore() : nullptr;
    Q418_FILE* container = store ? store->viewContainer() : nullptr;
    OS_FILE* disk = container ? container->viewDiskFile() : nullptr;
    if (!disk || !path) {
        reportInvalidInvocation("PICTURE::moveFile( VL_PATH* )");
        return;
    }
    // Moved by copying, an open descriptor would keep writing to the file
    // that was deleted: it is closed before the move and opened again at the
    // new place with the same opens.
    const std::int32_t opens = disk->viewOpenCount();
    // One mode is noted for the whole file and used for every open that is restored.
    const Boolean for_update = disk->isUpdateMode();
    // This comes before any close, so a failure here leaves the file open and in its old place.
    container->writeEarlyRun();
    if (statusFailed()) return;
    auto closeAll = [&] {
        while (disk->isOpen()) {
            const std::int32_t before = disk->viewOpenCount();
            disk->close();
            // Stops when a close fails, and also when the count was already 0 yet the file still
            // reports itself open, which would otherwise loop forever.
            if (statusFailed() || (before == 0 && disk->isOpen())) break;
        }
    };
    auto reopen = [&] {
        for (std::int32_t i = 0; i < opens && !statusFailed(); ++i) {
            if (for_update) disk->acquireForUpdate();
            else disk->acquireForReading();
        }
    };
    closeAll();
    if (statusFailed()) return;
    store->renameTo(path);
    if (statusFailed()) {
        // The file stayed where it was: its opens come back there.
        openLevel();
        // The reopening loop runs only while the status is good, so without the new level the
        // failed rename would keep it from opening anything.
        reopen();
        clearError();
        return;
    }
    // After a successful move, a failure to reopen stays in the status for the caller.
    reopen();
}

void PICTURE::noteFrameRequest(std::int32_t) {
    if (theSession) theSession->noteFrameRequest();
}
