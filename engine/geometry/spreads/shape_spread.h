// SHAPE_SPREAD: a spread inside a shape, in one of two modes.
//  - Radial (setShapes, setShape): the start value sits at a centre (the
//    inner shape's centroid, else the outer shape's) and runs linearly to
//    the end value at the outer outline along every ray from the centre.
//    Pixels on or outside the outer box's border rows and columns, and rays
//    that meet no outline, take index 0 (the end value).
//  - Border (setBorder): the start value covers a band along the outer
//    outline; the value runs inward contour by contour to the end value at
//    the depth (or at the deepest contour with the whole flag). initForSpread
//    renders the outer shape into a mask, grows it by the half-width and
//    numbers its contours (PIX_MAP::loadContours); the numbers are kept until
//    releaseSpread or destruction.
//
// Body (84 bytes): the spread base (60), 60 whole flag, 61 border flag, 64
// centre (int16 word, 2 padding, int32 x, int32 y), 76 int32 depth, 80 int32
// half-width (width / 2 + 1). Links: 1 the inner shape, 2 the outer shape,
// both copies owned.
//
// Codes: -15000 "Both source shapes are absent." / "No outer shape." (the
// shapes are kept), 1 out of memory; the shapes' own failures pass through
// and a failed transform of the outer shape undoes the inner's.
#pragma once

#include <vector>

#include "engine/geometry/spreads/spread.h"

inline constexpr Status_Code SHAPE_SPREAD_NO_SHAPE = -15000;

class SHAPE_SPREAD : public SPREAD {
public:
    static constexpr Otype CLASS_ID = 34;
    static constexpr std::uint32_t BODY_SIZE = 84;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr std::size_t WHOLE_OFFSET = 60;
    static constexpr std::size_t BORDER_OFFSET = 61;
    static constexpr std::size_t CENTRE_OFFSET = 64;
    static constexpr std::size_t DEPTH_OFFSET = 76;
    static constexpr std::size_t HALF_WIDTH_OFFSET = 80;
    static constexpr int INNER_LINK = 1;
    static constexpr int OUTER_LINK = 2;
    static constexpr std::int32_t MAX_SCALED_DEPTH = 100;

    explicit SHAPE_SPREAD(std::int16_t type_of_source);
    explicit SHAPE_SPREAD(const ImplConstr& ic);
    ~SHAPE_SPREAD() override;

    void setShapes(GEOM_COMP* inner, GEOM_COMP* outer, Boolean whole);
    void setShape(GEOM_COMP* outer, Boolean whole);
    // Border mode; a given shape replaces the shapes first. The operations
    // pass the user's depth plus one.
    void setBorder(GEOM_COMP* outer, int depth, int width, Boolean whole);
    std::int32_t viewDepth() const noexcept { return viewBodyInt32(DEPTH_OFFSET); }
    std::int32_t viewHalfWidth() const noexcept { return viewBodyInt32(HALF_WIDTH_OFFSET); }
    Boolean isWhole() const noexcept { return viewBody()[WHOLE_OFFSET] ? TRUE : FALSE; }
    LONG_POINT viewCentre() const noexcept;
    GEOM_COMP* viewInner() const noexcept;
    GEOM_COMP* viewOuter() const noexcept;
    // The deepest contour counted from the outline (border mode, prepared).
    std::int32_t viewDeepest() const noexcept { return deepest_; }

    void duplicate(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;
    void _copyTo(SPREAD* other) override;
    void moveBy(const FLOAT_POINT& offset) override;
    void rotate(float angle, const FLOAT_POINT& centre) override;
    void flip(float angle, const FLOAT_POINT& centre) override;
    void shear(float shx, float shy, const FLOAT_POINT& centre, float* angle_out) override;
    void scale(float sx, float sy, const FLOAT_POINT& centre) override;
    void bilinear(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& c, const LONG_POINT& d) override;
    void perspective(const float matrix[9], float* angle_out) override;
    void viewSpreadBBox(const BBOX& in, BBOX* out) override;
    void updateShape(GEOM_COMP* shape) override;
    void setBorderWidth(int width) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    Boolean isBorderSpread() override;
    void viewGCIdx(std::int16_t* a, std::int16_t* b) override;
    void setGCIdx(std::int16_t a, std::int16_t b) override;
    // Radial mode over a shape that answers every ray alike (a circle) walks
    // the mask row by row with the same index per pixel as
    // _computeCoeffsFor; every other case goes pixel by pixel.
    void applySpreadOnMask(Otype ignored, std::uint8_t* mask, const BBOX& box, unsigned* step) override;
    void _computeCoeffsFor(long x, long y) override;
    // The circle's row walk of the mask when it holds (the same index for
    // every pixel); every other case pixel by pixel.
    void indexRun(long x, long y, long step, std::int32_t n, std::uint8_t* out) override;
    void _initForSpread(int sc_fact) override;
    void _releaseSpread() override;

private:
    void _setShapes(GEOM_COMP* inner, GEOM_COMP* outer, Boolean whole);
    void _updateGeometry();
    void deleteShape(int slot) noexcept;
    void dropContours() noexcept;
    void buildContours(int sc_fact);
    // Applies f to the inner shape, then to the outer; when the outer fails
    // the inner is given undo; then the geometry is derived again.
    template <class F, class U>
    void transformShapes(F f, U undo);

    std::vector<std::uint8_t> contours_;  // contour numbers over contour_box_
    BBOX contour_box_;
    std::int32_t deepest_ = 0;
    BBOX outer_box_;
    std::int32_t cx_ = 0, cy_ = 0;
    bool intersecting_ = false;
    // Radial mode, prepared over a ray-free outer shape: that shape, its
    // radius and the index of every whole distance below it.
    void noteRayFreeRadius(GEOM_COMP* outer, const LONG_POINT& centre);
    GEOM_COMP* ray_shape_ = nullptr;
    std::int64_t ray_radius_ = 0;
    std::vector<std::uint8_t> ray_index_;
};
