// SHEAR_OP (class id 26, kind 74): slants the selected region or lenses
// (with their ops) horizontally or vertically about the transform centre c,
// by a gesture of the Shear tool, in one step from the Skew Lens dialog
// (setDirectionalShear, then a perform), or replayed on a full raster op by
// the low-resolution raster ops that recorded it. A horizontal factor sx
// moves (x, y) to (x + sx (y - c.y), y), a vertical one sy to
// (x, y + sy (x - c.x)). The session keeps one instance for the tool.
//
// Stored body: TRANSFORM_OP's 60 bytes, then sx at 60 and sy at 64 as 32-bit
// floats; at most one of them is above 0.01 in size. Links: BRED_OP's.
//
// The gesture. The press shows the outline (TRANSFORM_OP) and fixes the
// direction when a key is held (Shift horizontal, Alt vertical); otherwise
// the first drag's motion decides it (horizontal when |dx| is not 0 and at
// least |dy|, whole pixels). Each drag works out the whole factor from the
// press (the motion across the direction over the press's distance from the
// centre's line, truncated to whole pixels; 0 within one pixel of the line),
// leaves the step since the last drag in the body and slants the outline by
// it. The release removes the outline and applies the whole factor once.
//
// Failures: 14000 "Please first select the item(s) to be sheared" at the
// press without a selection; -14000 "Invalid Shear Factors" when both
// factors are above 0.01 in size (the body keeps its factors; a copy of such
// a body fails); 1 "The process has run out of virtual memory" at
// "SHEAR_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)"; the steps' own
// (transform_op.h).
#pragma once

#include <cstdint>

#include "engine/model/ops/transform_op.h"

inline constexpr Status_Code SHEAR_NO_SELECTION = 14000;
inline constexpr const char* MSG_SHEAR_NO_SELECTION = "Please first select the item(s) to be sheared";
inline constexpr const char* LOC_SHEAR_DOWN =
    "SHEAR_OP::handleEvent( DOWN_EVENT& down_event,\t\tBRED *curr_bred_ptr, Boolean *is_op_completed_ptr )";
inline constexpr Status_Code SHEAR_INVALID_FACTORS = -14000;
inline constexpr const char* MSG_SHEAR_INVALID_FACTORS = "Invalid Shear Factors";
inline constexpr const char* LOC_SHEAR_SET_FACTORS = "SHEAR_OP::setShearFactors( const float, const float )";
inline constexpr const char* LOC_SHEAR_DUPLICATE = "SHEAR_OP::duplicate( OP_RASTER_MGR *, BRED_OP **)";

// The shear directions (transform modes); TRANSFORM_MODE_DEFAULT while
// undecided.
inline constexpr std::int32_t SHEAR_MODE_HORIZONTAL = 400;
inline constexpr std::int32_t SHEAR_MODE_VERTICAL = 401;

class SHEAR_OP : public TRANSFORM_OP {
public:
    static constexpr Otype CLASS_ID = 26;
    static constexpr std::uint32_t BODY_SIZE = 68;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t X_FACTOR_OFFSET = 60;
    static constexpr std::size_t Y_FACTOR_OFFSET = 64;

    // A new op in no file.
    SHEAR_OP();
    explicit SHEAR_OP(const ImplConstr& ic);

    std::int16_t viewKind() const override { return OP_KIND_SHEAR; }
    void performOn(BRED* bred) override;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    using TRANSFORM_OP::handleEvent;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // The raster op slants itself about the centre truncated to whole pixels.
    void replayRaster(RASTER_OP* raster_op) override;
    void __transformLens(LENS* lens) override;
    void __transformRegion(REGION* region) override;

    // Both factors into the body, unless both are above 0.01 in size
    // (-14000, nothing changed).
    void setShearFactors(float sx, float sy);
    // The dialog's form: horizontal gives (+-factor, 0), vertical
    // (0, -+factor) (a positive vertical factor slants upwards).
    void setDirectionalShear(float factor, Boolean positive, Boolean horizontal);
    float viewXFactor() const noexcept { return viewBodyFloat(X_FACTOR_OFFSET); }
    float viewYFactor() const noexcept { return viewBodyFloat(Y_FACTOR_OFFSET); }

    // ----- Gesture state, for tests and the view
    Boolean isFirstDrag() const noexcept { return first_drag_; }
    float viewTotalX() const noexcept { return total_x_; }
    float viewTotalY() const noexcept { return total_y_; }

private:
    // The body's factors for the current point (the step since the last
    // drag), the totals updated.
    void _computeShear();
    // Whether the body's factors are big enough to slant anything.
    Boolean isSignificant() const noexcept;
    // Slants a shape by the body's factors about its own centroid or about
    // the float centre.
    void slantShape(GEOM_COMP* shape);

    Boolean first_drag_ = FALSE;
    float total_x_ = 0.0f;
    float total_y_ = 0.0f;
};
