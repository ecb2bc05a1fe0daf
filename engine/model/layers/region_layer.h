// REGION_LAYER: the picture's layer that lays a translucent veil of one
// colour over the picture and cuts the shown regions (those of selected
// lenses and of the selection) out of it, so that the user sees which area an
// operation will affect. Turned around ("Mask In/Out") the veil covers the
// regions themselves.
//
// The layer keeps the shown regions (a REGION_LIST, class id 9, owned; the
// regions belong to their lenses or the selection), a RECTANGLE (class id
// 64, owned) whose corners are the union of their float boxes, and a mask of
// their union in the picture's region-mask store (RGBA8, the alpha is the
// coverage). Two pending boxes say where the mask must be rebuilt: A where
// regions were added or damaged, B where they were removed. They live with
// the picture (PICTURE::viewRegionLayerBoxes): every edit loads them, changes
// them, stores them back and sets the picture's region-layer flag; refresh
// and supplyPixels rebuild the mask inside them when the flag is set and
// clear it. Pending boxes that neither meet nor touch are rebuilt apart, so
// removing one lens and adding another far away does not rebuild the area
// between them.
//
// Showing: supplyPixels fills the canvas layer with the display colour (the
// colour with every byte times the opacity value / 255, truncated; the
// opacity value is the opacity x 255 truncated, 229 for 0.9) and hands it
// every mask tile that meets a shown region (every tile when turned around)
// through the transfer of the pixel operation tables: OP_MASK_OUT (veil x
// (1 - mask alpha)) normally, OP_MASK (veil x mask alpha) turned around.
// A pixel type whose cell holds no routine reports -3 at
// "REGION_LAYER::setPixelType( Otype )" and keeps the routines it had.
//
// Failures: 1 "The process has run out of virtual memory" at
// "REGION_LAYER::REGION_LAYER( )" and "REGION_LAYER::_updateAlpha( const BBOX
// & )"; every edit returns at the first failure with the pending boxes as far
// as they were stored, and the picture's flag stays set so that the next
// refresh tries again.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/pixels/kernels/pix_ops.h"

class PICTURE;
class RECTANGLE;
class REGION;
class REGION_LIST;

inline constexpr float REGION_LAYER_OPACITY = 0.9f;

class REGION_LAYER : public REND_LAYER {
public:
    // Mask summary bits (cleared by _clearAlpha, set by _updateAlpha).
    static constexpr std::uint32_t SUMMARY_SEVERAL = 1;
    static constexpr std::uint32_t SUMMARY_ANTIALIASED = 2;
    static constexpr std::uint32_t SUMMARY_SOFT_EDGE = 4;
    static constexpr std::uint32_t SUMMARY_SPREAD = 8;
    static constexpr std::uint32_t SUMMARY_PASTE_MASK = 16;

    // The layer on the path for the picture (not owned), the veil colour one
    // RGBA8 pixel (not owned, may be null).
    REGION_LAYER(VL_PATH* path, PICTURE* picture, float opacity, const char* colour);
    // Empties the list (the regions stay), deletes it and the rectangle.
    ~REGION_LAYER() override;

    // ----- REND_LAYER
    Boolean isRegionLayer() override { return TRUE; }
    Boolean isEmpty() override;
    std::int32_t viewOpacity() override { return opacity_value_; }
    void viewDisplayStore(PIX_STORE** store_ptr) override;
    Boolean isDisplayed() override { return displayed_; }
    void setDisplayed(Boolean displayed) override { displayed_ = displayed; }
    void viewDisplayColorArray(char** colors_ptr) override;
    void supplyPixels(CANVAS_LAYER* cv, const BBOX& roi_bbox) override;

    // ----- Edits
    void addRegion(REGION* region, Boolean now);
    void appendRegion(REGION* region);
    void removeRegion(REGION* region, Boolean now);
    void removeAllRegions(Boolean now);
    void dropAllRegions();
    void updateRegion(REGION* region, Boolean now);
    void addDamage(const BBOX& box, Boolean now);
    void refresh(Boolean show);
    void flushDisplay();
    void flushBatch();
    void refreshAll();
    // Between holdClears and releaseClears (nested holds count) the mask's
    // clears are gathered instead of made: a box within one gathered already
    // is not cleared twice. They are all made before the mask is next read
    // or rebuilt (refresh, the store asked for through the picture) and at
    // the last release; failures of the clears surface there.
    void holdClears() noexcept { ++clears_held_; }
    void releaseClears();
    void flushClears();

    // ----- Reading
    void viewRectangle(RECTANGLE** out) const noexcept { *out = rectangle_; }
    void viewRectangleBBox(BBOX* out) const noexcept;
    // The shown regions, in the order they were added (null: none).
    REGION_LIST* viewRegionList() const noexcept { return regions_; }
    // Whether the region is shown, and how many are.
    Boolean isShown(const REGION* region);
    std::int32_t viewRegionCount() const noexcept;
    Boolean isVeilInside() const noexcept { return turned_around_; }
    Boolean isModeChanged() const noexcept { return mode_changed_; }
    std::uint32_t viewMaskSummary() const noexcept { return summary_; }
    float viewOpacityFloat() const noexcept { return opacity_; }

    // ----- Settings
    void setOpacity(float opacity);
    void veilInside();
    void veilOutside();
    void setPixelType(Otype type);
    // The display state of a new layer again (region_layer_reset.cpp): the
    // veil covers the outside (no redraw), the mode-changed flag and the
    // batch boxes are cleared. The shown regions, the pending boxes and the
    // mask stay.
    void resetDisplayState();

private:
    void loadBoxes();
    void storeBoxes();
    void computeDisplayColour() noexcept;
    void turnBack();
    // The end of an edit: the boxes stored, the veil turned back when asked,
    // shown now when asked, the rectangle brought up to date.
    void finishEdit(Boolean now, Boolean turn_back);
    void _clearAlpha(const BBOX& box);
    // The held clears made, less the boxes given (which the caller writes
    // over whole before anything reads them).
    void _flushClears(const BBOX* written, int written_count);
    void _updateAlpha(const BBOX& box);
    void _splitPending(BBOX* area1, BBOX* area2) const noexcept;
    void _rebuildPending(Boolean show);
    void _showPending();
    void _updateRectangle();
    void selectRoutines(Otype type, std::int32_t op);
    // The mask's whole box (empty without a store).
    BBOX maskBBox();

    PICTURE* picture_;
    REGION_LIST* regions_ = nullptr;  // owned
    RECTANGLE* rectangle_ = nullptr;  // owned
    float opacity_;
    std::int32_t opacity_value_ = 0;
    const char* colour_;
    char display_colour_[4] = {};
    PixKernel pixel_routine_ = nullptr;
    BlockKernel block_routine_ = nullptr;
    BBOX box_a_;
    BBOX box_b_;
    BBOX batch_a_;
    BBOX batch_b_;
    Boolean turned_around_ = FALSE;
    Boolean mode_changed_ = FALSE;
    Boolean displayed_ = FALSE;
    std::uint32_t summary_ = 0;
    // The box the rectangle was last set to: the same box again leaves it
    // as it stands (the layer's users only read it).
    FLOAT_BBOX rectangle_box_;
    bool rectangle_set_ = false;
    std::int32_t clears_held_ = 0;
    std::vector<BBOX> held_clears_;
};
