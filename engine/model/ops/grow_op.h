// GROW_OP (kind 63, "Grow"): the magic wand. A click (or a short stroke) on
// the picture grows a mask over the contiguous area whose colours are close
// to those under the click; the area becomes a new selected lens when nothing
// is selected, or is added to or cut out of the selected region or the
// selected lens's region. A shape tool: GEOM_OP drives it through the
// construction hooks; it is not performed (performOn stays BRED_OP's -3) and
// never recorded. Transient (class id 0, body 44, links 8); the session keeps
// one (SESSION::viewGrowOp).
//
// The op owns, for its whole life: the fill interpreter (adds and removes
// masks), the colour filter (built for pixel type 1, rebuilt when the
// picture's display store has another type; its model and tolerances are
// the tool's settings and survive a rebuild), the click shape (a freehand
// stroke) and the seed brush (1 x 1, a 2 x 2 density of 1.0, spacing 0). The
// smoothing radius is 5.
//
// The press (noteConstructionBegin), on the op's picture:
//   1. In fast mode: message 4093 and a silent 10000; nothing else happens.
//   2. The click shape starts; the picture's selection, region layer and
//      rubber-band layer are borrowed.
//   3. With Shift or Alt at the press, or a combine mode other than 1: a
//      selection other than a region (1) or lenses (2) is dropped (the
//      rubber-band layer's selection shapes, the region layer's regions, the
//      selection cleared); a region or lens selection stays to combine with.
//      Otherwise the selection is emptied (SHAPE_OP::clearSelection).
//   4. The click shape is shown on the rubber-band layer (kind 1).
// The release (noteConstructionEnd):
//   1. The click shape ends. By selection mode: 0 a new region will be
//      made; 1 the selection's region; 2 the first selected lens's region;
//      any other: -28901 "Invalid selection mode".
//   2. A text region asks message 3000 first: Cancel ends the op without
//      change, Proceed drops the text.
//   3. G := a new mask on the picture's raster manager; the seed brush
//      paints the click shape into it; the filter takes the colours of the
//      display store under G as seeds; G grows over the contiguous pixels
//      that pass and is condensed; with a smoothing radius n > 0 it is
//      expanded and shrunk by n (closing small gaps) and condensed again.
//   4. Mode 0: a new region around G joins the region layer, becomes a lens
//      of the picture, the lens is selected and G is shown as its outline.
//      Modes 1 and 2: a vertex shape of the region is replaced by its mask
//      form (on the rubber-band layer and, for a lens, in the picture); G is
//      added to it (Shift, or no Alt and combine mode 1) or cut out of it
//      (Alt, or combine mode 3); the region's widened damage goes to the
//      region layer and, for a lens, to the lens and the picture. A region
//      left without a pixel deletes the selection (a DELETE_OP through the
//      session's current window; its failure is recovered from).
//   5. The click shape leaves the rubber-band layer, the filter drops its
//      seeds, the borrowed parts are forgotten.
// Failures: 1 "The process has run out of virtual memory" (locations below);
// errors of the routines called stay on the status stack. After a failure
// with a new region, the selection, the region layer's regions and the
// rubber-band layer's selection shapes are dropped and the region deleted
// (G with it); G is deleted on every failure and the seeds dropped.
#pragma once

#include <cstdint>

#include "engine/model/ops/bred_op.h"

class COLOR_DIST_FILT;
class SEED_BRUSH;
class FREEHAND_STR;
class PIX_MAP;

inline constexpr std::int16_t OP_KIND_GROW = 63;
inline constexpr Status_Code GROW_OP_BAD_SELECTION_MODE = -28901;
inline constexpr const char* MSG_GROW_OP_BAD_SELECTION_MODE = "Invalid selection mode";

class GROW_OP : public SHAPE_OP {
public:
    static constexpr std::int16_t DEFAULT_SMOOTHING = 5;

    // Makes the four owned objects; 1 at "GROW_OP::GROW_OP( )" when one
    // cannot be made (those made go again).
    GROW_OP();
    ~GROW_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_GROW; }
    Boolean isShapeTool() override { return TRUE; }

    void noteConstructionBegin(const LONG_POINT& position, GEOM_COMP** shape_ptr) override;
    void noteConstructionEnd() override;
    // The click shape ends and leaves the rubber-band layer; the borrowed
    // parts are forgotten.
    void noteConstructionFailure() override;

    std::int16_t viewSmoothingRadius() const noexcept { return smoothing_; }
    void setSmoothingRadius(std::int16_t radius) noexcept { smoothing_ = radius; }
    COLOR_DIST_FILT* viewColorFilter() const noexcept { return filter_; }
    SEED_BRUSH* viewSeedBrush() const noexcept { return brush_; }
    FREEHAND_STR* viewClickShape() const noexcept { return click_; }

private:
    // The steps of the release (grow_op.cpp).
    PIX_MAP* growFromClick(const char* location);
    void makeNewLens(PIX_MAP* grown, const char* location);
    void changeRegion(REGION* region, LENS* lens, PIX_MAP* grown);
    // The click shape off the rubber-band layer, the seeds dropped, the
    // borrowed parts forgotten (also after a failure, which stays).
    void endClick() noexcept;

    FILL_INTERP* fill_ = nullptr;       // owned
    COLOR_DIST_FILT* filter_ = nullptr;  // owned
    FREEHAND_STR* click_ = nullptr;      // owned
    SEED_BRUSH* brush_ = nullptr;     // owned
    std::int16_t smoothing_ = DEFAULT_SMOOTHING;
};
