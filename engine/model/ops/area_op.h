// AREA_OP (kind 57): the brush-trace selection tool (tool code 135, option
// pane "OptionPane_BrushTrace"). The user drags a stroke with the current
// brush; the painted area is added to or taken from the picture's selection
// mask. In grow mode every step of the stroke instead grows, from the
// stroke's current point, the area of pixels whose colours are close to the
// colour under the stroke's first point (the op's COLOR_DIST_FILT, model 901
// and tolerances 0.09 when made), limited to the area the stroke has painted
// so far. A shape tool: GEOM_OP drives it through the construction hooks; it
// is never recorded. Transient (class id 0); the session keeps one
// (SESSION::viewAreaOp).
//
// The stroke shape and the brush are the session's current ones, borrowed
// while a stroke runs (acquireData at the press; releaseData forgets them).
// Without a brush the press shows message 4030 and fails silently (10000,
// empty message, "AREA_OP::acquireData( )").
//
// A stroke:
//   Press (noteConstructionBegin): the stroke shape starts; the picture's
//     selection and layers are borrowed. With Shift (code 16) or Shift with
//     Alt (code -1) held, or a combine mode other than 1, the stroke edits
//     the existing selection: mode 1 its region, mode 2 its first lens's
//     region; any other selection is given up and a new mask is started.
//     Without a modifier and with combine mode 1 the selection is dropped
//     and a new mask is started. An edited region's vector shape is
//     converted to a mask (the old shape kept until the stroke ends); a text
//     region's mask is duplicated first, so that Cancel can restore it. The
//     seeds of the colour filter are the colour under the press.
//   Steps (the press point and every drag): the step adds when Shift is
//     held, or Alt is not held and the combine mode is not 3, or the mask is
//     new; otherwise it removes.
//       Paint mode: the stroke so far, painted with the brush, is added to
//         or removed from the mask.
//       Grow mode: a point off the picture (any side) does nothing; after
//         the first step, a point closer than half the brush width in both
//         x and y to the last grow point does nothing. The one-pixel dab at
//         the point grows 4-connectedly over the pixels that pass the
//         filter, inside the stroke painted with the brush; on later steps
//         a grown dab not wider and not taller than one pixel is dropped.
//         The grown dab is added to or removed from the mask.
//   Release (noteConstructionEnd): a text region asks message 3000: Proceed
//     drops the text (the shape stays), Cancel restores the region's old
//     shape and discards the stroke. In grow mode with a closing radius the
//     mask is expanded and shrunk by it; the mask is condensed. A new
//     non-empty mask becomes a new lens, which is selected (mode 2); a new
//     empty mask (a click that painted nothing) selects nothing. An edited
//     region's damage goes to the region layer and, for a lens, to the lens
//     and the picture; a region left without a pixel deletes the selection
//     (a DELETE_OP through the session's current window).
// Failures: 1 out of memory at "AREA_OP::AREA_OP( )", "AREA_OP::_perform( )",
// "AREA_OP::noteConstructionEnd( )" and the press's location; the errors of
// the routines called stay on the status stack. After a failure the stroke
// is abandoned (noteConstructionFailure): a new mask is deleted, a converted
// region gets its old shape back, the seeds are dropped.
#pragma once

#include <cstdint>

#include "engine/model/ops/bred_op.h"

class COLOR_DIST_FILT;
class SEED_BRUSH;
class PIX_MAP;
class PIX_STORE;
class RECTANGLE;

inline constexpr std::int16_t OP_KIND_AREA = 57;
inline constexpr std::int32_t TOOL_BRUSH_TRACE = 135;
inline constexpr const char* BRUSH_TRACE_OPTION_PANE = "OptionPane_BrushTrace";

class AREA_OP : public SHAPE_OP {
public:
    static constexpr std::int16_t PAINT_MODE = 0;
    static constexpr std::int16_t GROW_MODE = 1;

    // Makes the filter (model 901, tolerances 0.09), the dab rectangle, the
    // dab brush and the fill interpreter; 1 at "AREA_OP::AREA_OP( )" when
    // one cannot be made (those made go again).
    AREA_OP();
    ~AREA_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_AREA; }
    Boolean isShapeTool() override { return TRUE; }

    void acquireData() override;
    void releaseData() override;

    // The brush choice (brush index, shape row, size row) and spacing kept
    // with the tool.
    void viewDefaultBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) override;
    void viewUserBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) override;
    void setUserBrush(std::int16_t a, std::int16_t b, std::int16_t c) override;
    virtual void setDefaultBrush(std::int16_t a, std::int16_t b, std::int16_t c);
    void viewDefaultSpacing(std::int32_t* out) override { *out = default_spacing_; }
    void viewUserSpacing(std::int32_t* out) override { *out = user_spacing_; }
    void setUserSpacing(std::int32_t spacing) override { user_spacing_ = spacing; }
    virtual void setDefaultSpacing(std::int32_t spacing) { default_spacing_ = spacing; }

    void noteConstructionBegin(const LONG_POINT& position, GEOM_COMP** shape_ptr) override;
    void noteConstructionStep() override;
    void noteConstructionEnd() override;
    void noteConstructionFailure() override;

    // The press and every drag are steps of the stroke.
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(ENTER_EVENT& event, Boolean* is_op_completed) override;
    using GEOM_OP::handleEvent;

    // The option pane's settings (kept across strokes).
    std::int16_t viewGrowMode() const noexcept { return grow_mode_; }
    void setGrowMode(std::int16_t mode) noexcept { grow_mode_ = mode; }
    std::int16_t viewCloseRadius() const noexcept { return close_radius_; }
    void setCloseRadius(std::int16_t radius) noexcept { close_radius_ = radius; }
    COLOR_DIST_FILT* viewColorFilter() const noexcept { return filter_; }
    // The stroke's mask (null between strokes).
    PIX_MAP* viewMask() const noexcept { return mask_; }

    // Set when a stroke switched the edited mask's dashed outline to solid;
    // the release switches it back (process-wide, one stroke at a time).
    static Boolean restore_dashed;

private:
    // One step of the stroke.
    void _perform();
    void growStep(Boolean add, BBOX& box);
    // After an event that left the stroke open: one step; a failure abandons
    // the stroke.
    void stepAfterEvent();
    // The stroke shape off the rubber-band layer, the pointers cleared, the
    // seeds dropped, the borrowed parts forgotten.
    void closeStroke() noexcept;
    // A new mask ended: a new selected lens (or nothing for an empty mask).
    void makeNewLens();

    GEOM_COMP* stroke_shape_ = nullptr;  // borrowed
    GEOM_INTERP* brush_ = nullptr;       // borrowed
    GEOM_COMP* old_shape_ = nullptr;     // the region's shape before the stroke
    PIX_MAP* mask_ = nullptr;
    COLOR_DIST_FILT* filter_ = nullptr;  // owned
    PIX_STORE* store_ = nullptr;         // borrowed
    REGION* region_ = nullptr;
    LENS* lens_ = nullptr;
    BBOX damage_box_;
    RECTANGLE* dab_rect_ = nullptr;      // owned
    SEED_BRUSH* dab_brush_ = nullptr;  // owned
    FILL_INTERP* fill_interp_ = nullptr;  // owned
    std::int32_t picture_height_ = 0;
    std::int32_t picture_width_ = 0;
    Boolean new_mask_ = FALSE;
    Boolean text_old_shape_ = FALSE;  // old_shape_ is a duplicate of a text mask
    std::int16_t grow_mode_ = PAINT_MODE;
    std::int16_t close_radius_ = 0;
    std::int16_t min_step_ = 0;
    std::int32_t last_x_ = -1;
    std::int32_t last_y_ = -1;
    Boolean first_step_ = FALSE;
    std::int16_t user_brush_[3] = {5, 0, 0};
    std::int16_t default_brush_[3] = {5, 0, 0};
    std::int32_t user_spacing_ = 25;
    std::int32_t default_spacing_ = 25;
};
