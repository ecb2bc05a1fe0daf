// PICTURE: fast mode around stepping all undo levels (see picture.h, commit,
// undo and save), and after an animation render. The reduced stores show the
// level left, so they go before the step; the picture works in fast mode
// again over the level reached.
#include <utility>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"

bool PICTURE::dropFastModeForLevels() noexcept {
    if (fast_mode_factor_ == 0) return false;
    dropFastModeStores();
    fast_mode_factor_ = 0;
    return true;
}

void PICTURE::settleFastModeAfterLevels(bool was_fast) {
    ENGINE_ROUTINE;
    if (!was_fast) return;
    if (!statusFailed()) {
        // As entering fast mode does, without beginning an undo level: that
        // would drop the levels the other way (undo all, then redo all).
        // Nor may the entry leave a changed object behind: the next step
        // writes it at the level reached first, and a write at an undone
        // level drops every level above it. The entry redisplays the
        // visible area as a change; the changed boxes the level stored (the
        // area of its step, which an undo or redo redisplays) are kept.
        const LEVEL_BOXES kept = levelBoxes();
        enterFastModeKeepingLevels();
        if (!statusFailed()) restoreLevelBoxes(kept);
        if (!statusFailed()) {
            BBOX box;
            viewBBox(&box);
            if (!statusFailed() && !box.isEmpty()) updateDisplay(box, FALSE);
            return;
        }
    }
    // Out of fast mode after all: the canvases and the tool windows follow;
    // the failure stays for the caller.
    openLevel();
    fast_mode_factor_ = 0;
    dropFastModeStores();
    noteFastModeChanged(FALSE);
    if (statusFailed()) clearError();
    if (theSession) theSession->broadcastChange(CHANGE_SUSPENDED);
    if (statusFailed()) clearError();
}

PICTURE::LEVEL_BOXES PICTURE::levelBoxes() {
    ENGINE_ROUTINE;
    LEVEL_BOXES boxes;
    if (root_) boxes.root = root_->viewChangedBBox();
    for (OP_LAYER* layer : currentOpLayers()) {
        if (statusFailed()) break;
        boxes.layers.emplace_back(layer, layer->viewChangedBBox());
    }
    return boxes;
}

void PICTURE::restoreLevelBoxes(const LEVEL_BOXES& boxes) {
    ENGINE_ROUTINE;
    if (root_ && !(root_->viewChangedBBox() == boxes.root)) root_->setChangedBBox(boxes.root);
    // The layers are those of the list the entry found: it reloads none.
    for (const auto& [layer, box] : boxes.layers) {
        if (layer->viewChangedBBox() == box) continue;
        layer->clearChangedBBox();
        if (!box.isEmpty()) layer->addToChangedBBox(box);
    }
}

void PICTURE::dropFastModeAfterRender() {
    ENGINE_ROUTINE;
    fast_mode_factor_ = 0;
    setPixStoresForFastMode(1);
    if (statusFailed()) return;
    for (OP_LAYER* layer : currentOpLayers()) {
        if (statusFailed()) return;
        layer->noteScaleFactor(1);
    }
    if (statusFailed()) return;
    valid_level_count_ = 0;
    noteFastModeChanged(FALSE);
    if (!statusFailed() && theSession) theSession->broadcastChange(CHANGE_SUSPENDED);
}

void PICTURE::enterFastModeKeepingLevels() {
    ENGINE_ROUTINE;
    if (fast_mode_factor_ != 0) return;
    setFastModeAtWindowFactor();
    if (statusFailed()) return;
    if (theSession) theSession->broadcastChange(CHANGE_SUSPENDED);
}
