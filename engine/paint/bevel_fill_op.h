// BEVEL_FILL_OP (class id 326, body 232, links 32, kind 108): the border
// band cut into one-pixel strips along the lens edge, each strip into flat
// facets with a direction vector, every facet shaded by the light: a grey
// added where the facet faces the light, subtracted where it faces away;
// the band (style 2) or the whole area inside its outer edge (style 3)
// first painted with the fill colour at the op's opacity.
//
// Body: BORDER_FILL_OP's 220 bytes, then int16s: 220 the style (new 2; a
// stored 0 reads as 2 with opacity 0), 222 the light angle (degrees, new
// 135), 224 the shadow darkness, 226 the highlight brightness (percent,
// new 50 each), 228 the bevel opacity (percent, new 100), 230 padding. A
// new op has opacity 0 (no colour pass). The fill style is 1 and the
// anchor-transform flag 0 in every op.
//
//  1. Facets (_setTempShapeIfNeed): with the widths and offset whole
//     (I, O, F, truncated; stored so), the contours at d = O + F - 1, O + F
//     - 2, ... down to F - I (a strip border on the centre line F) are each
//     cut into the facets of the strip between d and d + 1
//     (POLYSTR::generateExtrusionFaces, no direction); inside the centre
//     line (d < F) or with O = 0 the facets' directions are negated. Each
//     band shape's facets form one list, merged by direction (within 0.05,
//     SHAPE_LIST::mergeByDirection). The outline of each band shape is its
//     contour at O + F - 0.1. The real band is built again at the end. A
//     lens shape that is not vertex based has no facets.
//  2. Painting: per band shape, the colour pass (opacity not 0; style 2 the
//     band shape, style 3 its outline), then, with a bevel opacity and a
//     shadow or highlight, the shading at the bevel opacity over all
//     channels: for a facet of vector n, B = (n . L + 1) / 2 (L = (cos a,
//     -sin a)), C = -shadow% + B x (min(highlight%, 1) + shadow%); "Add"
//     with grey C when C > 0, else "Subtract" with grey -C; a facet without
//     a vector is painted plain in white. Colour, opacity, pixel type and
//     the mode bytes come back afterwards, also after a failure.
//  3. setLightAngle(a): a mod 360, made 0..359.
//  4. Transforms: the border's, then the outlines follow (moved, scaled,
//     sheared, turned, flipped, mapped and transformed; the bilinear map
//     moves them too, so a style 3 fill never paints a stale outline).
//
// The records of the content search and replace: fill_info_lists.h.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/paint/border_fill_op.h"
#include "engine/paint/fill_info_lists.h"

class BEVEL_FILL_OP : public BORDER_FILL_OP {
public:
    static constexpr Otype CLASS_ID = 326;
    static constexpr std::uint32_t BODY_SIZE = 232;
    static constexpr std::uint32_t LINK_SIZE = 32;
    static constexpr std::int16_t KIND = 108;
    static constexpr std::size_t STYLE_OFFSET = 220;
    static constexpr std::size_t LIGHT_OFFSET = 222;
    static constexpr std::size_t SHADOW_OFFSET = 224;
    static constexpr std::size_t HIGHLIGHT_OFFSET = 226;
    static constexpr std::size_t BEVEL_OPACITY_OFFSET = 228;

    explicit BEVEL_FILL_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~BEVEL_FILL_OP() override;

    std::int16_t viewKind() const override { return KIND; }
    std::int16_t viewStyle() const noexcept { return viewBodyInt16(STYLE_OFFSET); }
    std::int16_t viewLightAngle() const noexcept { return viewBodyInt16(LIGHT_OFFSET); }
    std::int16_t viewShadowDarkness() const noexcept { return viewBodyInt16(SHADOW_OFFSET); }
    std::int16_t viewHighlightBrightness() const noexcept { return viewBodyInt16(HIGHLIGHT_OFFSET); }
    std::int16_t viewBevelOpacity() const noexcept { return viewBodyInt16(BEVEL_OPACITY_OFFSET); }
    void setBevelParameters(float inner, float outer, float offset, std::uint16_t soft_edge, std::uint8_t fill_style,
                            std::int16_t style, std::int16_t light, std::int16_t shadow, std::int16_t highlight,
                            std::int16_t bevel_opacity);
    void setLightAngle(int angle) noexcept;
    // The facet list and outline list of band shape i (null: none).
    SHAPE_LIST* viewFacets(int i) const noexcept;
    SHAPE_LIST* viewOutline(int i) const noexcept;

    void copyParametersTo(BORDER_FILL_OP* other) override;
    void _setTempShapeIfNeed() override;
    void _paintBorder(LENS* lens) override;
    void _freeTempShape() override;
    void _paintBevelBorder(LENS* lens, int gc_idx);
    void _paintInside(LENS* lens, int gc_idx);

    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    Boolean isEquivalent(const BRED_OP* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void viewRenderedBBox(BBOX& box, std::int16_t* soft_edge, std::int32_t* a, std::int32_t* b) override;

    using BORDER_FILL_OP::flip;
    using BORDER_FILL_OP::rotate;
    using BORDER_FILL_OP::scale;
    using BORDER_FILL_OP::shear;
    void moveBy(float dx, float dy) override;
    void scale(float sx, float sy, const FLOAT_POINT& anchor) override;
    void shear(float sx, float sy, const FLOAT_POINT& anchor) override;
    void rotate(float angle, const FLOAT_POINT& anchor) override;
    void flip(float angle, const FLOAT_POINT& anchor) override;
    void bilinear(const LONG_POINT& ul, const LONG_POINT& ur, const LONG_POINT& ll, const LONG_POINT& lr) override;
    void perspective(const float matrix[3][3]) override;
    using BORDER_FILL_OP::perspective;

private:
    void freeOutlines() noexcept;
    template <class FN>
    void forOutlines(FN fn);
    std::vector<SHAPE_LIST*> outlines_;  // owned, with their members
};

// Registers the bevel fill's load constructor and its session getter.
void registerBevelFillOpClass();
