// The view tools of a picture window: zoom in, zoom out and the hand. None of
// them changes the picture, so none is recorded; the session keeps one of
// each as a cached object ("ZoomInOp", "ZoomOutOp", "PanOp").
//
// ZOOM_FACTOR: picture pixels per window pixel at a zoom level n: 1 at 0,
// 1 - n below, 1 / (n + 1) above; its inverse is the display scale.
//
// ZOOM_OP (kinds 76 and 77 through its two classes): a step (2), by_factor
// (TRUE: relative zoom) and use_float_factor (TRUE: a relative zoom
// multiplies or divides the display scale; FALSE: it adds to the level).
//  1. performOn (a menu command): zoom in by_factor FALSE sets level
//     step - 1 (zoom out: 1 - step); otherwise zoomByFactor(+-step) or
//     zoomBy(+-step). setParameters(scale, FALSE, FALSE) therefore gives a
//     display scale of exactly scale (or 1 / scale).
//  2. A press zooms about the pressed picture pixel (zoomAt): by factor
//     +-step with use_float_factor, else by +-step levels; the gesture is
//     completed. ZOOM_IN_OP instead drags a box (below).
//  3. Every zoom runs under a progress display of kind 0 named after the
//     op, closed on success; a failure stays on the status stack with the
//     display open for the user interface. The cursors are updated after
//     every zoom, failed or not.
//  4. With Alt the window takes the session's opposite tool.
//
// ZOOM_IN_OP's box. The press registers the op's RECTANGLE with the
// picture's rubber-band layer (kind 1, corners p and p + (5, 5)); the
// rectangle follows the drag. At the release the box is the rectangle's box
// cut to the picture; the rectangle is taken off the layer and the
// picture's selection shapes hidden. A box empty, or less than 5 pixels wide
// or high (right - left, bottom - top), zooms as a press at its centre.
// Otherwise, from the display scale s < 16, k doubles while 2s (then 4s,
// ...) still shows the box inside the main window's client area
// (SESSION::viewMainClientSize) and the scale stays at most 16; k > 1 zooms
// by the factor k about the box's centre. A failed or cancelled box leaves
// no rectangle on the layer.
//
// PAN_OP: the press keeps the window and the pointer (whole picture pixels)
// and a scale (1 at levels >= 0, 1 / (1 - n) below); each drag scrolls the
// window's canvas by (last - pointer) times the scale, truncated; the
// release forgets the window and completes the gesture. The pointer kept is
// process-wide while a pan is under way. After a scroll the kept pointer
// becomes the picture pixel that is now under the pointer when zoomed out
// (so that the picture keeps following the hand), and pointer + scroll at
// levels >= 0.
//
// Failures: 1 at "ZOOM_IN_OP::ZOOM_IN_OP( )" when the rectangle cannot be
// made (a box gesture then reports -3); the canvas's failures otherwise.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/model/ops/bred_op.h"

class RECTANGLE;
class RBAND_REND_LAYER;

class ZOOM_FACTOR {
public:
    explicit ZOOM_FACTOR(std::int32_t level) noexcept
        : factor_(level == 0  ? 1.0f
                  : level < 0 ? static_cast<float>(1 - static_cast<std::int64_t>(level))
                              : 1.0f / static_cast<float>(static_cast<std::int64_t>(level) + 1)) {}
    float viewFactor() const noexcept { return factor_; }
    operator float() const noexcept { return factor_; }
    // The display scale (window pixels per picture pixel).
    float inverse() const noexcept { return 1.0f / factor_; }

private:
    float factor_;
};

// The box sides below which a dragged box zooms as a click, and the display
// scale a zoom to a box does not go beyond.
inline constexpr std::int32_t ZOOM_BOX_MIN_SIDE = 5;
inline constexpr float ZOOM_BOX_MAX_SCALE = 16.0f;

class ZOOM_OP : public GEOM_OP {
public:
    static constexpr std::uint32_t BODY_SIZE = 44;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::int32_t DEFAULT_STEP = 2;

    explicit ZOOM_OP(Boolean zoom_in);
    ~ZOOM_OP() override = default;
    ZOOM_OP(const ZOOM_OP&) = delete;
    ZOOM_OP& operator=(const ZOOM_OP&) = delete;

    std::int16_t viewKind() const override { return zoom_in_ ? OP_KIND_ZOOM_IN : OP_KIND_ZOOM_OUT; }
    void setParameters(std::int32_t step, Boolean by_factor, Boolean use_float_factor) noexcept {
        step_ = step;
        by_factor_ = by_factor;
        use_float_factor_ = use_float_factor;
    }
    Boolean isZoomIn() const noexcept { return zoom_in_; }
    // The zoom-in flag; the view clears it for a release with Alt held.
    void setZoomIn(Boolean on) noexcept { zoom_in_ = on; }
    std::int32_t viewStep() const noexcept { return step_; }
    Boolean isByFactor() const noexcept { return by_factor_; }
    Boolean usesFloatFactor() const noexcept { return use_float_factor_; }

    // Rule 1 on the controller's window.
    void performOn(BRED* bred) override;
    // Rule 2: the zoom about the pressed pixel, the cursors updated, the
    // gesture completed unless the zoom failed.
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    using GEOM_OP::handleEvent;
    // The zoom of a press about p (picture pixels) on the gesture's window.
    virtual void zoomAt(const LONG_POINT& p);
    // The session's zoom-out tool for a zoom in, its zoom-in tool for a
    // zoom out (this op without a session's).
    BRED_OP* viewAlternateOp() override;

    // The session's current window goes back to level 0 and the cursors
    // are updated (nothing without a current window). The tool manager
    // calls it.
    static void resetZoom();

protected:
    // The progress display around a zoom of the gesture's or given window.
    void beginZoom();
    void endZoom();

private:
    Boolean zoom_in_;
    std::int32_t step_ = DEFAULT_STEP;
    Boolean by_factor_ = TRUE;
    Boolean use_float_factor_ = TRUE;
};

class ZOOM_IN_OP : public ZOOM_OP {
public:
    ZOOM_IN_OP();
    ~ZOOM_IN_OP() override;

    // The press starts the box (GEOM_OP's construction).
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    using ZOOM_OP::handleEvent;

    void noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape_ptr) override;
    void noteConstructionEnd() override;
    void noteConstructionFailure() override;

    RECTANGLE* viewRectangle() const noexcept { return rectangle_; }
    // The box of the last completed drag (cut to the picture).
    const BBOX& viewLastBox() const noexcept { return last_box_; }
    // The zoom of a box of picture pixels on the gesture's window (see
    // above); answers the factor used (1: no zoom).
    std::int32_t zoomToBox(const BBOX& box);

private:
    // Takes the rectangle off its layer and ends its construction.
    void dropRectangle() noexcept;

    RECTANGLE* rectangle_ = nullptr;          // owned
    RBAND_REND_LAYER* rband_layer_ = nullptr;  // the picture's, during a drag
    BBOX last_box_;
};

class ZOOM_OUT_OP : public ZOOM_OP {
public:
    ZOOM_OUT_OP() : ZOOM_OP(FALSE) {}
};

class PAN_OP : public GEOM_OP {
public:
    static constexpr std::uint32_t BODY_SIZE = 44;
    static constexpr std::uint32_t LINK_SIZE = 8;

    PAN_OP();
    ~PAN_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_PAN; }

    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    // The forms through which a shape under construction passes the
    // gesture on (the Bezier tool while the hand is chosen).
    void handleEvent(DRAG_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    using GEOM_OP::handleEvent;

    float viewScale() const noexcept { return scale_; }

    // The pan under way (process-wide): the window scrolled (null: none)
    // and the kept pointer.
    struct PAN_STATE {
        BRED* window = nullptr;
        std::int16_t word = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    static const PAN_STATE& viewPanState() noexcept;

private:
    void drag(const Q418_EVENT& event);

    float scale_ = 1.0f;
};
