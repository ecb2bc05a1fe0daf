// COLOR_SPREAD_OP (class id 7, body 220, links 32, kind 13 "Color Spread"):
// fills areas of the picture with a colour gradient through a colour spread
// source, from a start colour to an end colour along a line, outward from a
// circle, ellipse, rectangle or square, or inward from the outline of each
// filled area ("Contour Fitted").
//
// Body: GRAPHIST_GI_OP's 204 bytes (45 the combine mode, 46 the fill
// condition, 47 the replace-what mask, 48 the mask-out flag, 192 the tool
// option, 196 the opacity), then 204 the drawn flag (u8: the shape was last
// dragged with the tool), 208 the type (701 Linear, 702 Circular, 703
// Elliptical, 704 Rectangular, 705 Square, 706 Contour Fitted; new 701),
// 212 the depth of Contour Fitted (new 1), 216 the angle in whole degrees
// (new 0). Links: GRAPHIST_GI_OP's five, 5 the start colour (new white), 6
// the end colour (new black), 7 the spread shape (a STRAIGHT_LINE, CIRCLE,
// ELLIPSE, RECTANGLE or SQUARE; none for Contour Fitted). The op owns both
// colours and the shape.
//
// Angles are counter-clockwise on the screen from the positive x axis; the
// angle of a line is the truncation of atan2(-(y1 - y0), x1 - x0) in
// degrees. A shape is turned to an angle by rotating it by minus the angle.
//
// Roads:
//  1. The tool (noteConstructionBegin / End / Failure): the press makes the
//     shape of the type (706 becomes 704, a rectangle) on the rubber-band
//     layer; the completed drag sets the drawn flag, the linear type takes
//     the dragged line's angle, and the op fills under one progress display.
//  2. The dialog (performOn, noteTypeChange): the shape is fitted to the
//     box of the selection (the picture's store box with the mask-out flag);
//     performOn then performs and the window records a duplicate.
//  3. The replay (replayOn): the stored shape, turned to the stored angle
//     when they disagree, unless the angle-from-shape flag (set by the
//     op's shear, rotate, flip and perspective) asks the angle to follow it.
//  4. _perform fills each area once through a FILL_INTERP: during a replay
//     the first region the region layer shows (else the picture); performed,
//     the selection's region, or every selected lens and every member of
//     every selected group, each clipped to its own region (grown by half
//     its soft edge), with a progress count of the areas; nothing selected,
//     the whole picture. The mask-out flag fills the frame instead.
//
// Failures: -32500 "Invalid spread type" at "COLOR_SPREAD_OP::COLOR_SPREAD_OP( )"
// (a stored type outside 701..706, not registered), "COLOR_SPREAD_OP::setType( int )",
// "COLOR_SPREAD_OP::noteTypeChange( )" and "COLOR_SPREAD_OP::_constructShape( )";
// 1 "The process has run out of virtual memory" at the constructor, duplicate,
// noteConstructionBegin, _constructShape and _perform locations.
#pragma once

#include <cstdint>

#include "engine/model/ops/graphist_gi_op.h"

class COLOR;
class GEOM_COMP;
class RBAND_REND_LAYER;
class SELECTION;

inline constexpr Status_Code COLOR_SPREAD_INVALID_TYPE = -32500;
inline constexpr const char* MSG_COLOR_SPREAD_INVALID_TYPE = "Invalid spread type";

class COLOR_SPREAD_OP : public GRAPHIST_GI_OP {
public:
    static constexpr Otype CLASS_ID = 7;
    static constexpr std::uint32_t BODY_SIZE = 220;
    static constexpr std::uint32_t LINK_SIZE = 32;
    static constexpr std::int16_t KIND = 13;
    static constexpr std::size_t DRAWN_OFFSET = 204;
    static constexpr std::size_t TYPE_OFFSET = 208;
    static constexpr std::size_t DEPTH_OFFSET = 212;
    static constexpr std::size_t ANGLE_OFFSET = 216;
    static constexpr int START_COLOR_LINK = 5;
    static constexpr int END_COLOR_LINK = 6;
    static constexpr int SPREAD_SHAPE_LINK = 7;
    static constexpr std::int32_t LINEAR = 701;
    static constexpr std::int32_t CIRCULAR = 702;
    static constexpr std::int32_t ELLIPTICAL = 703;
    static constexpr std::int32_t RECTANGULAR = 704;
    static constexpr std::int32_t SQUARE_TYPE = 705;
    static constexpr std::int32_t CONTOUR_FITTED = 706;

    explicit COLOR_SPREAD_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // duplicate's form: no colours made.
    COLOR_SPREAD_OP(Boolean ignored, const ImplConstr& ic);
    ~COLOR_SPREAD_OP() override;

    std::int16_t viewKind() const override { return KIND; }

    // ----- Settings
    Boolean viewDrawn() const noexcept { return viewBody()[DRAWN_OFFSET] ? TRUE : FALSE; }
    std::int32_t viewType() const noexcept { return viewBodyInt32(TYPE_OFFSET); }
    std::int32_t viewDepth() const noexcept { return viewBodyInt32(DEPTH_OFFSET); }
    std::int32_t viewAngle() const noexcept { return viewBodyInt32(ANGLE_OFFSET); }
    // 701..706, else -32500 and the type unchanged.
    void setType(int type);
    void setDepth(int depth) noexcept { setBodyInt32(DEPTH_OFFSET, depth); }
    // The remainder by 360 with the sign of angle.
    void setAngle(int angle) noexcept { setBodyInt32(ANGLE_OFFSET, angle % 360); }
    // A colour of another model than the linked one replaces it; a linked
    // colour takes the value; else a duplicate is linked.
    void setStartColor(COLOR* colour);
    void setEndColor(COLOR* colour);
    // The linked colours, not copied.
    void viewColors(COLOR** start, COLOR** end) const;
    // The drawn flag, the opacity, the type and the depth (706) or angle.
    void viewParameters(Boolean* drawn, float* opacity, int* type, int* parameter) const;
    GEOM_COMP* viewSpreadShape() const noexcept;
    Boolean viewAngleFromShape() const noexcept { return angle_from_shape_; }
    void setAngleFromShape(Boolean on) noexcept { angle_from_shape_ = on; }
    // The selection the op is performed with (null during a replay).
    void setSelection(SELECTION* selection) noexcept { selection_ = selection; }

    // The dialog's type change: the current window's picture and
    // selection, the drawn flag cleared, the shape rebuilt over the box.
    void noteTypeChange();
    // Road 2's shape: the type's shape fitted to the selection's box.
    void _constructShape();

    // ----- BRED_OP, GEOM_OP and GRAPHIST_GI_OP slots
    void performOn(BRED* bred) override;
    // The tool's press: the op makes its own fill interpreter and needs no
    // brush; only the settings refresh.
    void acquireData() override;
    void replayOn(PICTURE* picture) override;
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* a, std::int32_t* b) override;
    void updateSrcShape(GEOM_COMP* area, BBOX* box) override;
    using GRAPHIST_GI_OP::flip;
    using GRAPHIST_GI_OP::perspective;
    using GRAPHIST_GI_OP::rotate;
    using GRAPHIST_GI_OP::scale;
    using GRAPHIST_GI_OP::shear;
    void moveBy(float dx, float dy) override;
    void scale(float sx, float sy, const FLOAT_POINT& anchor) override;
    void scale(float sx, float sy, const LONG_POINT& anchor) override;
    void shear(float sx, float sy, const LONG_POINT& anchor) override;
    void rotate(float angle, const LONG_POINT& anchor) override;
    void flip(float angle, const LONG_POINT& anchor) override;
    void perspective(const float matrix[3][3]) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void copyTo(BRED_OP* other) override;
    Boolean isEquivalent(const BRED_OP* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void noteConstructionBegin(const LONG_POINT& position, GEOM_COMP** shape_ptr) override;
    void noteConstructionStep() override {}
    void noteConstructionEnd() override;
    void noteConstructionFailure() override;
    Boolean paintsWhileConstructing() const override { return FALSE; }
    void _acqData() override;
    void _perform() override;

    // The copy step of duplicate.
    void _copyTo(COLOR_SPREAD_OP* other);

private:
    void setColorLink(int link, COLOR* colour);
    // The spread shape off the rubber-band layer and deleted.
    void dropSpreadShape() noexcept;
    void setSpreadShape(GEOM_COMP* shape) noexcept;
    // The areas of step 4 filled through the spread.
    template <class SPREAD_KIND>
    void fillAreas(SPREAD_KIND* spread, GEOM_COMP* frame);

    Boolean angle_from_shape_ = FALSE;
    RBAND_REND_LAYER* rband_layer_ = nullptr;  // not owned
    SELECTION* selection_ = nullptr;  // not owned
};

// Registers the load constructor (class 7) and the session's cached op
// "ColorSpreadOp".
void registerColorSpreadOpClass();
