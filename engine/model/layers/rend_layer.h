// REND_LAYER: the base of everything a display canvas shows (the picture, its
// region, reveal and preview layers). A render layer knows nothing of
// windows: it keeps the canvas layers through which canvases show it (one per
// canvas, each registering itself on construction and unregistering on
// destruction), pushes every change of its pixels to them and answers their
// requests for pixels through supplyPixels.
//
// A render layer is also an object file, so that a picture can be both the
// file that stores it and the layer that shows it. The sub-layers of a
// picture are built on the picture's own path and are never created, opened
// or committed as files.
//
// Broadcasts: the list is walked in the order the canvas layers were added.
// The three broadcasts that may call back into this layer (both
// updateDisplay forms and updateDisplayColorArray) save the list's cursor
// first and restore it on every exit, so that a supplyPixels that walks the
// list again leaves the outer walk where it was; each stops at the first
// canvas layer that leaves a failure on the status stack. noteSizeChanged and
// noteFastModeChanged walk without saving the cursor.
//
// Failures: -500 "canvas layer list not set" from every operation that needs
// the list and finds none (the list could not be allocated: 1 at
// "REND_LAYER::REND_LAYER( )"); -3 "Invalid invocation of the method" from
// the abstract viewRefSize and supplyPixels.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/layers/canvas_layer.h"

class PIX_STORE;
class PIX_VEC_LIST;
class TILE;
class VL_PATH;

inline constexpr Status_Code REND_LAYER_NO_LIST = -500;
inline constexpr const char* MSG_REND_LAYER_NO_LIST = "canvas layer list not set";

class REND_LAYER : public PERS_OBJECT_FILE {
public:
    // The object file on the path (not opened), pixel type 0, an empty list.
    explicit REND_LAYER(VL_PATH* path);
    // The canvas layers that show it forget it; the list goes (not its
    // members). A canvas layer that another render layer lent it for a while
    // (a replay's temporary region layer broadcasts through the canvas
    // layers of the picture's own) keeps the layer it shows.
    ~REND_LAYER() override;

    // ----- The layer's own virtual operations

    // Destroys the underlying object file.
    virtual void remove();
    virtual Boolean isRegionLayer() { return FALSE; }
    virtual Boolean isEmpty() { return FALSE; }
    // The opacity as a value of the pixel type.
    virtual std::int32_t viewOpacity() { return 0; }
    virtual void viewDisplayStore(PIX_STORE** store_ptr) { (void)store_ptr; }
    virtual Boolean isDisplayed() { return FALSE; }
    virtual void setDisplayed(Boolean displayed) { (void)displayed; }
    virtual void viewDisplayColorArray(char** colors_ptr) { *colors_ptr = nullptr; }
    // Abstract: -3.
    virtual void viewRefSize(std::int32_t* width_ptr, std::int32_t* height_ptr);
    virtual void supplyPixels(CANVAS_LAYER* cv_layer_ptr, const BBOX& roi_bbox);
    virtual Boolean isFastMode() { return FALSE; }
    virtual void noteZoomChanged(std::int32_t level, const BBOX& box) {
        (void)level;
        (void)box;
    }
    virtual void noteCanvasLayerAdded(CANVAS_LAYER* cv_layer_ptr) { (void)cv_layer_ptr; }

    // ----- Canvas layers

    // Appends, then noteCanvasLayerAdded.
    void addCanvasLayer(CANVAS_LAYER* cv_layer_ptr);
    // The first entry equal to the pointer goes; nothing when it is missing.
    void removeCanvasLayer(CANVAS_LAYER* cv_layer_ptr);
    void viewCanvasLayerList(CANVAS_LAYER_LIST** list_ptr);
    // The number of canvas layers (0 without a list).
    std::int32_t viewCanvasLayerCount() const noexcept;

    // ----- Broadcasts

    void updateDisplay(const BBOX& roi_bbox, Boolean is_emptying);
    void updateDisplay(TILE* tile_ptr, PIX_VEC_LIST* pvl_ptr);
    void noteSizeChanged();
    void updateDisplayColorArray(char* colors);
    // The flag to the canvas of every canvas layer; -500 without a list.
    void noteFastModeChanged(Boolean on);

    // The pixel type of what the layer supplies (canvas layers read it).
    Otype viewPixelType() const noexcept { return pixel_type_; }

protected:
    Otype pixel_type_ = 0;

private:
    // visit(canvas layer) over the list, the cursor saved and restored,
    // stopping at the first failure.
    template <class VISIT>
    void broadcast(const char* location, VISIT visit);

    CANVAS_LAYER_LIST* canvas_layers_ = nullptr;  // owned
};
