// BORDER_FILL_OP (class id 249, body 220, links 32, kind 89): a band along
// the outline of a lens painted with the paint op's fill colour; the base
// of the bevel and column fills, which reuse its band, its painting of one
// band shape and its transforms.
//
// Body: PAINT_OP's 204 bytes, then 204 the inner width, 208 the outer
// width, 212 the centre offset (floats; new 0, 3, 0), 216 the soft edge
// (uint16, new 0), 218 the fill style (byte: 0 here, 1 bevel, 2 column;
// written by every constructor, so the class built decides it), 219
// padding. The band runs from the signed distance (offset - inner), its
// inner edge, to (offset + outer), its outer edge, from the lens edge,
// outside positive. Link 7: the anchors, a SHAPE_LIST of one-point shapes
// (one a band shape), stored and owned; their matrices keep every
// transform of the op, since the band is rebuilt from the lens shape.
//
// The band (transient): the band list (a band shape per simple lens shape,
// one per member of a composite, a one-point stand-in for a member
// without a band), the per-shape lists of the subclasses, the rebuild flag
// (an edge moved), the anchor-transform flag (1 here, 0 in the subclasses)
// and the band count.
//  1. _setTempShapeIfNeed: nothing without a parent lens; an inner edge
//     beyond the outer one ends silently (10000); without a brush message
//     4030 and 10000. With no anchors or the rebuild flag set the band goes
//     first. A kept band only takes the lens shape's display settings; a
//     new one is the lens shape's border shapes measured from the anchors
//     (when there are some). Anchors: new ones at the band shapes'
//     centroids; existing ones matched to the band count (the last one
//     duplicated, surplus ones deleted); with the anchor-transform flag and
//     a vertex lens shape the band shapes take the anchors' matrices.
//  2. _perform: a recorded copy paints only under a lens parent; the
//     regions the region layer shows are set aside while the band paints
//     and shown again afterwards. Performed from the user interface it
//     needs lenses selected (mode 2), paints the first lens's border only,
//     and with the mask-out flag set shows message 4066 and ends silently.
//  3. _paintBorder: every band shape but the one-point stand-ins is
//     painted in turn through one temporary REGION shown in the region
//     layer (the lens region's opacity spread copied and fitted to it, the
//     lens mask lent, the soft edge set) by PAINT_OP's paint step with the
//     op's own shape link cleared; the region goes afterwards, also after a
//     failure.
//  4. Transforms move the anchors (within _viewGCRange) and, while no
//     rebuild is pending, the band and per-shape lists; the scale-and-move
//     operation drops the band; scales scale the soft edge (scaleSoftEdge);
//     the perspective four-point form and the three-value form do nothing.
//  5. scaleSoftEdge(sx, sy): f = min when both exceed 1, max when both are
//     below 1, else 1; soft edge := trunc(soft edge x f + 0.4).
//
// Failures: 1 "The process has run out of virtual memory" at
// "BORDER_FILL_OP::duplicate( OP_RASTER_MGR * dest_ras_mgr_ptr,BRED_OP
// **dup_op_ptr_ptr )", "BORDER_FILL_OP::_perform()" and
// "BORDER_FILL_OP::_paintBorder( LENS* lens_ptr )"; 10000 (silent) at
// "BORDER_FILL_OP::_setTempShapeIfNeed( )" and "BORDER_FILL_OP::_perform()".
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/paint/paint_ops.h"

class LENS;
class SHAPE_LIST;

inline constexpr std::int32_t STR_BORDER_FILL_MASK_OUT = 4066;

class BORDER_FILL_OP : public PAINT_OP {
public:
    static constexpr Otype CLASS_ID = 249;
    static constexpr std::uint32_t BODY_SIZE = 220;
    static constexpr std::uint32_t LINK_SIZE = 32;
    static constexpr std::int16_t KIND = 89;
    static constexpr std::size_t INNER_WIDTH_OFFSET = 204;
    static constexpr std::size_t OUTER_WIDTH_OFFSET = 208;
    static constexpr std::size_t CENTRE_OFFSET_OFFSET = 212;
    static constexpr std::size_t SOFT_EDGE_OFFSET = 216;
    static constexpr std::size_t FILL_STYLE_OFFSET = 218;
    static constexpr int ANCHOR_LINK = 7;

    explicit BORDER_FILL_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~BORDER_FILL_OP() override;

    std::int16_t viewKind() const override { return KIND; }
    float viewInnerWidth() const noexcept { return viewBodyFloat(INNER_WIDTH_OFFSET); }
    float viewOuterWidth() const noexcept { return viewBodyFloat(OUTER_WIDTH_OFFSET); }
    float viewCenterOffset() const noexcept { return viewBodyFloat(CENTRE_OFFSET_OFFSET); }
    std::uint16_t viewSoftEdge() const noexcept { return viewBodyUInt16(SOFT_EDGE_OFFSET); }
    std::uint8_t viewFillStyle() const noexcept { return viewBody()[FILL_STYLE_OFFSET]; }
    // The band goes (_invalidateTempShape) when either edge moves; the five
    // values are stored.
    void setParameters(float inner, float outer, float offset, std::uint16_t soft_edge, std::uint8_t fill_style);
    void scaleSoftEdge(float sx, float sy) noexcept;
    SHAPE_LIST* viewAnchors() const noexcept;
    SHAPE_LIST* viewBand() const noexcept { return band_; }
    std::int32_t viewBandCount() const noexcept { return band_count_; }
    Boolean isRebuildPending() const noexcept { return rebuild_; }

    // ----- The band
    virtual void _invalidateTempShape() noexcept { rebuild_ = TRUE; }
    virtual void copyParametersTo(BORDER_FILL_OP* other);
    virtual void _setTempShapeIfNeed();
    virtual void _paintBorder(LENS* lens);
    virtual void _freeTempShape();
    virtual void _viewGCRange(int* first, int* last);
    // The band, then the anchors (link 7 cleared).
    virtual void _releaseShapes();

    void _perform() override;
    void updateSrcShape(GEOM_COMP* shape, BBOX* box) override;
    void viewRenderedBBox(BBOX& box, std::int16_t* soft_edge, std::int32_t* a, std::int32_t* b) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void copyTo(BRED_OP* other) override;
    Boolean isEquivalent(const BRED_OP* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    // The band paints through its regions: no tool-paint record.
    void _acqData() override {}
    void _releaseData() override {}

    // ----- Transforms (4)
    using PAINT_OP::bilinear;
    using PAINT_OP::flip;
    using PAINT_OP::perspective;
    using PAINT_OP::rotate;
    using PAINT_OP::scale;
    using PAINT_OP::shear;
    void scaleAndMove(float sx, float sy, const FLOAT_POINT& anchor, const FLOAT_POINT& offset) override;
    void moveBy(float dx, float dy) override;
    void scale(float sx, float sy, const FLOAT_POINT& anchor) override;
    void scale(float sx, float sy, const LONG_POINT& anchor) override;
    void shear(float sx, float sy, const FLOAT_POINT& anchor) override;
    void shear(float sx, float sy, const LONG_POINT& anchor) override;
    void rotate(float angle, const FLOAT_POINT& anchor) override;
    void rotate(float angle, const LONG_POINT& anchor) override;
    void flip(float angle, const FLOAT_POINT& anchor) override;
    void flip(float angle, const LONG_POINT& anchor) override;
    void bilinear(const LONG_POINT& ul, const LONG_POINT& ur, const LONG_POINT& ll, const LONG_POINT& lr) override;
    void perspective(const float matrix[3][3]) override;
    void perspective(const float, const float, const float) override {}
    void perspective(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&) override {}

protected:
    // The parent when it is a lens (null otherwise).
    LENS* parentLens() const noexcept;
    // The lens's region shape (null without one).
    static GEOM_COMP* lensShape(LENS* lens) noexcept;
    // Paints the band list as it stands (steps 3.2 to 3.6).
    void paintBandShapes(LENS* lens);
    // Each shape in turn through one temporary region shown in the region
    // layer (the lens region's opacity spread copied and fitted when asked,
    // its lens mask lent, the soft edge), before_each (when given) run
    // before each paint step; the region goes afterwards.
    void paintShapesThrough(LENS* lens, const std::vector<GEOM_COMP*>& shapes, bool with_spread,
                            const std::function<void(GEOM_COMP*)>& before_each);
    // One shape painted alone through the border's paint step (the band
    // list lent a one-shape list for the call).
    void paintOneShape(LENS* lens, GEOM_COMP* shape);
    void setWidths(float inner, float outer, float offset) noexcept;
    void setFillStyleByte(std::uint8_t style) noexcept { viewBody()[FILL_STYLE_OFFSET] = style; }
    // The transform applied to the per-shape lists of the range.
    template <class FN>
    void forPerShapeLists(int first, int last, FN fn);

    SHAPE_LIST* band_ = nullptr;        // owned, with its members
    std::vector<SHAPE_LIST*> per_shape_;  // owned, with their members
    Boolean rebuild_ = FALSE;
    Boolean anchor_transform_ = TRUE;
    std::int32_t band_count_ = 0;

private:
    void releaseBandOnly() noexcept;
};

// Registers the border fill's load constructor and its session getter.
void registerBorderFillOpClass();
