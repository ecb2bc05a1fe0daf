// SCALE_OP (class id 15, kind 72): scales the selected region or lenses
// (with their ops) about an anchor, by dragging one of the eight handles of
// the selection's box with the Scale tool, or in one step from the Scale
// Lens dialog (setFactors or setTargetSize, then a perform). The session
// keeps one instance for the tool and hands it its transform centre.
//
// SCALE_HANDLE_OP (kind 79) takes its anchor from the grabbed handle on every
// gesture, even with the session's centre set, and keeps proportions only in
// mode 402 or with Shift. MOVE_SCALE_HANDLE_OP (kind 91) is the same under
// the kind the move tools hand over to on a handle (its complete step does
// not ask the image-clip question). Both register nothing of their own: a
// stored or copied variant comes back as a SCALE_OP.
//
// Stored body: TRANSFORM_OP's 60 bytes, then the x factor at 60 and the y
// factor at 64 (32-bit floats). Links: BRED_OP's.
//
// Handles are numbered clockwise from the top-left corner of the box; the
// anchor of each is on the opposite side (the box centre for 9, none, or
// with Ctrl). Modes: 400 scales in x only, 401 in y only, 402 keeps
// proportions, 403 scales freely.
//
// The gesture. A press shows the outline (TRANSFORM_OP), sets both factors
// to 1 and picks the mode and the anchor from the handle. Each drag works
// out the factors as the ratio of the mouse's distance from the anchor now
// to that at the press (limited so that the outline stays between 2 and
// 32767 pixels on a one-way handle; a drag across the anchor keeps the
// factors; with proportions kept a corner handle uses one factor, from the
// quadratic form dx^2 + dy^2 + dx dy), and scales the outline by the change.
// In fetch mode with Ctrl or Shift the growth is limited to the picture.
// The release applies the factors once.
//
// Failures: 12900 "Please first select the item(s) to be scaled" at the press
// without a selection; 1 "The process has run out of virtual memory" at
// "SCALE_OP::duplicate(OP_RASTER_MGR*,BRED_OP**)"; -3 "The outline has no
// width or no height to scale" where a target size or a one-way handle meets
// an outline without extent; the complete step's (transform_op.h).
#pragma once

#include <cstdint>

#include "engine/model/ops/transform_op.h"

inline constexpr Status_Code SCALE_NO_SELECTION = 12900;
inline constexpr const char* MSG_SCALE_NO_SELECTION = "Please first select the item(s) to be scaled";
inline constexpr const char* LOC_SCALE_DOWN = "SCALE_OP::handleEvent(DOWN_EVENT&,BRED*,Boolean*)";
inline constexpr const char* LOC_SCALE_DUPLICATE = "SCALE_OP::duplicate(OP_RASTER_MGR*,BRED_OP**)";
inline constexpr const char* MSG_SCALE_EMPTY_OUTLINE = "The outline has no width or no height to scale";
inline constexpr const char* LOC_SCALE_PERFORM = "SCALE_OP::performOn(BRED*)";
inline constexpr const char* LOC_SCALE_FACTORS = "SCALE_OP::_computeFactors()";

inline constexpr std::int32_t SCALE_MODE_X = 400;
inline constexpr std::int32_t SCALE_MODE_Y = 401;
inline constexpr std::int32_t SCALE_MODE_PROPORTIONAL = 402;
inline constexpr std::int32_t SCALE_MODE_FREE = 403;
inline constexpr std::int32_t SCALE_NO_HANDLE = 9;

class SCALE_OP : public TRANSFORM_OP {
public:
    static constexpr Otype CLASS_ID = 15;
    static constexpr std::uint32_t BODY_SIZE = 68;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t X_FACTOR_OFFSET = 60;
    static constexpr std::size_t Y_FACTOR_OFFSET = 64;

    // A new op in no file.
    SCALE_OP();
    explicit SCALE_OP(const ImplConstr& ic);
    ~SCALE_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_SCALE; }
    void performOn(BRED* bred) override;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(MOTION_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_op_completed) override;
    using TRANSFORM_OP::handleEvent;
    // Always a SCALE_OP (the variants store as one).
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // The raster op scales itself by the factors about the centre truncated
    // to whole pixels.
    void replayRaster(RASTER_OP* raster_op) override;
    void __transformLens(LENS* lens) override;
    void __transformRegion(REGION* region) override;

    // setTransformMode, and proportions kept by every later gesture when
    // the mode is 402 (until another mode is set).
    void setScaleMode(std::int32_t mode) noexcept;
    // The handle under the mouse (0..7, else none) on the box b: unless the
    // centre-set flag is set, the centre becomes the handle's anchor on b
    // (b's centre for no handle or with Ctrl).
    virtual void setHandle(std::int32_t handle, const FLOAT_BBOX& box);
    // The factors and the transform body into a copy.
    void _copyParameters(SCALE_OP* copy) const;
    // The factors from the anchor, the press and the mouse (see the top).
    void _computeFactors();
    // Mode and anchor from the handle, on the outline's box.
    void _beginScale();
    virtual Boolean keepsProportions() const noexcept;
    // In fetch mode with Ctrl or Shift: the factors lowered so that the
    // outline (at x0, y0 now) grows no further than the picture.
    void _limitToPicture(float x0, float y0);

    // The dialog's two ways: factors, or a size in pixels that performOn
    // turns into factors on the outline's box.
    void setFactors(float x_factor, float y_factor);
    void setTargetSize(std::int32_t width, std::int32_t height) noexcept;
    float viewXFactor() const noexcept { return viewBodyFloat(X_FACTOR_OFFSET); }
    float viewYFactor() const noexcept { return viewBodyFloat(Y_FACTOR_OFFSET); }

    // ----- Gesture state, for tests and the view
    std::int32_t viewHandle() const noexcept { return handle_; }
    FLOAT_POINT viewAnchor() const noexcept { return anchor_; }
    Boolean isProportionalMode() const noexcept { return proportional_mode_; }
    Boolean isTargetSize() const noexcept { return target_size_; }

protected:
    Boolean first_drag_ = FALSE;
    Boolean target_size_ = FALSE;
    Boolean shift_ = FALSE;
    Boolean ctrl_ = FALSE;
    std::int32_t target_width_ = 0;
    std::int32_t target_height_ = 0;
    FLOAT_BBOX handle_box_;
    FLOAT_POINT anchor_;
    Boolean proportional_mode_ = FALSE;
    std::int32_t handle_ = SCALE_NO_HANDLE;

private:
    void setFactorsOnly(float x_factor, float y_factor) noexcept;
    // The end of every gesture: flags cleared, mode 402 back when chosen.
    void endGesture() noexcept;
    FLOAT_BBOX outlineBox() const;
    // Scales a shape by the factors about its own centroid or the centre.
    void scaleShape(GEOM_COMP* shape, float x, float y, const FLOAT_POINT& centre);
};

class SCALE_HANDLE_OP : public SCALE_OP {
public:
    SCALE_HANDLE_OP() = default;
    std::int16_t viewKind() const override { return OP_KIND_SCALE_HANDLE; }
    // The grabbed handle's anchor whatever centre the session set.
    void setHandle(std::int32_t handle, const FLOAT_BBOX& box) override;
    Boolean keepsProportions() const noexcept override;
};

class MOVE_SCALE_HANDLE_OP : public SCALE_HANDLE_OP {
public:
    MOVE_SCALE_HANDLE_OP() = default;
    std::int16_t viewKind() const override { return OP_KIND_MOVE_SCALE_HANDLE; }
};
