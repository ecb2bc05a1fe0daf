/*
 * Keeps the list of canvas layers that show one render layer and passes changes on to them in list
 * order. The list is allocated once, in the constructor, and can stay null after a failure, so
 * each method tests it before use. Both updateDisplay forms and updateDisplayColorArray share the
 * broadcast loop, which protects the list's cursor against nested walks; the two note methods walk
 * the list directly. Failures travel on the status stack, not as return values, so callers have to
 * check it after a call.
 */
#include "engine/model/layers/rend_layer.h"

#include <new>

#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/q418_canvas.h"

namespace {

// These texts go to reportError as they stand, so the tabs and runs of spaces inside them are part
// of the reported location.
constexpr const char* LOC_CONSTRUCTOR = "REND_LAYER::REND_LAYER( )";
constexpr const char* LOC_ADD = "REND_LAYER::addCanvasLayer( \t\t\t\t\tCANVAS_LAYER *cv_layer_ptr )";
constexpr const char* LOC_UPDATE_BOX = "REND_LAYER::updateDisplay( BBOX& roi_bbox, \t\t\t\t\t    Boolean is_emptying )";
constexpr const char* LOC_UPDATE_TILE =
    "REND_LAYER::updateDisplay( TILE *tile_ptr, \t\t\t\t\t    PIX_VEC_LIST *pvl_ptr )";
constexpr const char* LOC_SIZE = "REND_LAYER::noteSizeChanged( )";
constexpr const char* LOC_VIEW_LIST = "REND_LAYER::viewCanvasLayerList( CANVAS_LAYER_LIST ** )";
constexpr const char* LOC_COLORS = "REND_LAYER::updateDisplayColorArray( char * )";
constexpr const char* LOC_FAST_MODE = "REND_LAYER::noteFastModeChanged( Boolean )";
constexpr const char* LOC_REF_SIZE = "REND_LAYER::viewRefSize( long *width_ptr, \t\t\t\t\t  long *height_ptr )";
constexpr const char* LOC_SUPPLY =
    "REND_LAYER::supplyPixels( CANVAS_LAYER *cv_layer_ptr, \t\t\t\t\t   const BBOX& roi_bbox )";

void reportNoList(const char* location) { reportError(REND_LAYER_NO_LIST, MSG_REND_LAYER_NO_LIST, location); }

}  // namespace

REND_LAYER::REND_LAYER(VL_PATH* path) : PERS_OBJECT_FILE(path) {
    ENGINE_ROUTINE;
    // The nothrow form turns a failed allocation into a null list. The object still exists then:
    // its count is 0 and removing does nothing, while adding, viewing and broadcasting report an
    // error.
    canvas_layers_ = new (std::nothrow) CANVAS_LAYER_LIST();
    if (!canvas_layers_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
}

REND_LAYER::~REND_LAYER() {
    if (!canvas_layers_) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (canvas_layers_->viewFirst(&member, &found); found; canvas_layers_->viewNext(&member, &found)) {
        auto* cv_layer = static_cast<CANVAS_LAYER*>(member);
        // Without this call a surviving canvas layer would go on pointing at a destroyed render
        // layer.
        if (cv_layer->viewRendLayer() == this) cv_layer->forgetRendLayer();
    }
    delete canvas_layers_;
}

void REND_LAYER::remove() { destroy(); }

void REND_LAYER::viewRefSize(std::int32_t*, std::int32_t*) {
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_REF_SIZE);
}

void REND_LAYER::supplyPixels(CANVAS_LAYER*, const BBOX&) {
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_SUPPLY);
}

void REND_LAYER::addCanvasLayer(CANVAS_LAYER* cv_layer_ptr) {
    ENGINE_ROUTINE;
    if (!canvas_layers_) {
        reportNoList(LOC_ADD);
        return;
    }
    // The entry is appended first, so an override of noteCanvasLayerAdded already finds it in the
    // list. A failed append returns without the notification.
    canvas_layers_->addAtEnd(cv_layer_ptr);
    if (statusFailed()) return;
    noteCanvasLayerAdded(cv_layer_ptr);
}

void REND_LAYER::removeCanvasLayer(CANVAS_LAYER* cv_layer_ptr) {
    if (canvas_layers_) canvas_layers_->removeMember(cv_layer_ptr);
}

// Hands out the layer's own list, not a copy, so the caller must not delete it. Without a list
// *list_ptr is left untouched, and only the status tells the caller that nothing was set.
void REND_LAYER::viewCanvasLayerList(CANVAS_LAYER_LIST** list_ptr) {
    if (!canvas_layers_) {
        reportNoList(LOC_VIEW_LIST);
        return;
    }
    *list_ptr = canvas_layers_;
}

std::int32_t REND_LAYER::viewCanvasLayerCount() const noexcept {
    return canvas_layers_ ? static_cast<std::int32_t>(canvas_layers_->viewCount()) : 0;
}

template <class VISIT>
void REND_LAYER::broadcast(const char* location, VISIT visit) {
    ENGINE_ROUTINE;
    if (!canvas_layers_) {
        reportNoList(location);
        return;
    }
    // A failed push returns before anything is visited and without a pop, which keeps pushes and
    // pops paired. Once the push has succeeded, each way out of the loop leads to popCursor.
    canvas_layers_->pushCursor();
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    canvas_layers_->viewFirst(&member, &found);
    while (!statusFailed() && found) {
        visit(static_cast<CANVAS_LAYER*>(member));
        // Tested before viewNext, so a failing visit ends the walk at once and the later canvas
        // layers do not see the change.
        if (statusFailed()) break;
        canvas_layers_->viewNext(&member, &found);
    }
    // The cursor comes back also after a failure; the failure stays the one
    // reported.
    if (statusFailed()) openLevel();
    canvas_layers_->popCursor();
}

void REND_LAYER::updateDisplay(const BBOX& roi_bbox, Boolean is_emptying) {
    const BBOX box = roi_bbox;  // a canvas layer may change the caller's box
    broadcast(LOC_UPDATE_BOX, [&](CANVAS_LAYER* cv) { cv->updateDisplay(box, is_emptying); });
}

void REND_LAYER::updateDisplay(TILE* tile_ptr, PIX_VEC_LIST* pvl_ptr) {
    broadcast(LOC_UPDATE_TILE, [&](CANVAS_LAYER* cv) { cv->updatePixels(tile_ptr, pvl_ptr); });
}

void REND_LAYER::updateDisplayColorArray(char* colors) {
    broadcast(LOC_COLORS, [&](CANVAS_LAYER* cv) { cv->setDisplayColorArray(colors); });
}

void REND_LAYER::noteSizeChanged() {
    ENGINE_ROUTINE;
    if (!canvas_layers_) {
        reportNoList(LOC_SIZE);
        return;
    }
    LL_Member member = nullptr;
    Boolean found = FALSE;
    canvas_layers_->viewFirst(&member, &found);
    while (!statusFailed() && found) {
        // The cursor is not saved in this walk, so the called canvas layer must not move it:
        // viewNext continues from wherever the cursor stands.
        static_cast<CANVAS_LAYER*>(member)->noteSizeChanged();
        if (statusFailed()) return;
        canvas_layers_->viewNext(&member, &found);
    }
}

void REND_LAYER::noteFastModeChanged(Boolean on) {
    ENGINE_ROUTINE;
    if (!canvas_layers_) {
        reportNoList(LOC_FAST_MODE);
        return;
    }
    LL_Member member = nullptr;
    Boolean found = FALSE;
    canvas_layers_->viewFirst(&member, &found);
    while (!statusFailed() && found) {
        // A canvas layer without a canvas is skipped. A failure in noteFastMode is noticed by the
        // loop condition, after the cursor has moved on but before another canvas is told.
        if (Q418_CANVAS* canvas = static_cast<CANVAS_LAYER*>(member)->viewCanvas()) canvas->noteFastMode(on);
        canvas_layers_->viewNext(&member, &found);
    }
}
