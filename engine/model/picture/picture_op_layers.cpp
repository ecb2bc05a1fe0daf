// PICTURE: the op-layer stack. A minimal form: one layer, the base; every
// edit writes the work store and the display is told as it is.
#include <cstdio>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"

namespace {
constexpr const char* LOC_NOT_BUILT = "PICTURE: op-layer stack";
}

std::int32_t PICTURE::opacityCode(Otype pix_type, float opacity) {
    if (pix_type == 0 || pix_type == 14) {
        std::fputs("This operation is not yet implemented..\n", stdout);
        return 0;
    }
    if (!(opacity > 0.0f)) return 0;
    if (opacity >= 1.0f) return 255;
    return static_cast<std::int32_t>(opacity * 255.0f);
}

void PICTURE::setCurrentOpLayer(OP_LAYER* layer, Boolean) {
    if (layer == current_layer_) return;
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_NOT_BUILT);
}

void PICTURE::addOpLayer(OP_LAYER** out, Otype, const SPOT_COLOR*, const BBOX*) {
    ENGINE_ROUTINE;
    if (out) *out = nullptr;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_NOT_BUILT);
}

void PICTURE::removeOpLayer(OP_LAYER*) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_NOT_BUILT);
}

std::int32_t PICTURE::viewOpLayerIndex(const OP_LAYER* layer) {
    std::int32_t position = -1;
    viewOpLayerPosition(const_cast<OP_LAYER*>(layer ? layer : current_layer_), &position);
    return position;
}

void PICTURE::viewOpLayerAt(int index, OP_LAYER** out) {
    *out = nullptr;
    if (index < 0) return;
    const auto layers = currentOpLayers();
    if (static_cast<std::size_t>(index) < layers.size()) *out = layers[static_cast<std::size_t>(index)];
}

void PICTURE::viewOpLayersBBox(BBOX* out) { viewBBox(out); }

void PICTURE::replayOpLayer(OP_LAYER* layer) { renderOpLayer(layer); }

void PICTURE::composeTileForDisplay(TILE* tile, const BBOX&) {
    if (accumulating_ || replaying_until_) return;
    updateDisplay(tile, nullptr);
}

void PICTURE::composeAreaForDisplay(BBOX* box) {
    if (accumulating_ || replaying_until_ || !box) return;
    updateDisplay(*box, FALSE);
}

void PICTURE::viewCurrentLayerStore(PIX_STORE** out) {
    if (replaying_) {
        *out = replay_store_;
        return;
    }
    PIX_STORE* work = nullptr;
    _viewWorkPixStore(&work);
    *out = work ? work : display_store_;
}

void PICTURE::genOpLayerStartPixStore(PIX_STORE** out, COLOR*) {
    if (out) *out = nullptr;
}

void PICTURE::viewOpLayerStartPixStore(PIX_STORE** out) { *out = layer_start_store_; }

void PICTURE::viewReplayBaseStore(PIX_STORE** out) { *out = replayBaseStore(); }

void PICTURE::viewStencil(REGION** out) { *out = nullptr; }

void PICTURE::setStencil(REGION*) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_NOT_BUILT);
}

void PICTURE::flushSelections() { storeSelections(); }
