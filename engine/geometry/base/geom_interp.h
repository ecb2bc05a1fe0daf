// What the shapes, masks and regions use of painting (kept in geometry:
// masks fill themselves through it): the geometry
// interpreter that renders a shape into pixel vectors, the fill interpreter
// of a mask's add operation, and the opacity lists a stroke carries.
//
// This is a minimal interface until painting lands: the interpreter holds its
// shape, kind code and flag byte and answers the protocol's calls (prepare,
// box, start, region of interest, end); interpreting itself reports -3
// "Invalid invocation of the method" until the brush interpreters arrive.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/bbox.h"

class GEOM_COMP;
class PIX_VEC_LIST;
class POLYSTR;

// The kind code of the brush interpreters, whose rows carry one opacity byte
// per pixel.
inline constexpr std::int16_t GEOM_INTERP_KIND_BRUSH = 801;

class GEOM_INTERP {
public:
    GEOM_INTERP() noexcept = default;
    virtual ~GEOM_INTERP() = default;
    GEOM_INTERP(const GEOM_INTERP&) = delete;
    GEOM_INTERP& operator=(const GEOM_INTERP&) = delete;

    // The shape to interpret (not owned); then prepare is called once.
    void setGeomComp(GEOM_COMP* shape);
    virtual void prepare() {}
    // The box the interpretation will touch: the shape's integer box.
    virtual void viewOpBBox(BBOX& op_bbox);
    void initForInterpreting(std::int32_t value) noexcept;
    void setROI(const BBOX& roi_bbox) noexcept { roi_ = roi_bbox; }
    // The next pixel vectors; *is_complete TRUE when the interpretation ended.
    virtual void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time);
    virtual void endInterpreting() {}
    // The size of one dab of the brush (0 by 0 without a brush).
    virtual void viewTipSize(std::int32_t* width, std::int32_t* height) {
        *width = 0;
        *height = 0;
    }

    GEOM_COMP* viewGeomComp() const noexcept { return shape_; }
    std::int16_t viewKind() const noexcept { return kind_; }
    const BBOX& viewROI() const noexcept { return roi_; }
    std::int32_t viewStartValue() const noexcept { return start_value_; }

    std::uint8_t flag_byte = 0;
    // TRUE while the interpreter lays one dab (plop) per interpretGeom call.
    Boolean per_plop = FALSE;

protected:
    GEOM_COMP* shape_ = nullptr;
    std::int16_t kind_ = 0;
    BBOX roi_;
    std::int32_t start_value_ = 0;
};

// The interpreter (class id 31) that fills the whole interior of a shape.
// A vertex shape is filled by the polyline's scan converter over its
// flattened loops, plainly: a pixel is delivered when its centre (x + 0.5,
// y + 0.5) lies inside by the even-odd rule (a centre row meets an edge from
// its upper end on; a centre exactly on an edge may fall either way), whatever
// the shape's anti-alias flag, since its receivers (the mask's add and
// remove) take pixels, not coverage; each row carries 255 in its pixels'
// first byte. Any other shape delivers its own interior through its interior
// loader. Rows are clipped to the region of interest when one is set, and
// resume across calls when the list's bucket fills; the list is not cleared.
class FILL_INTERP : public GEOM_INTERP {
public:
    static constexpr Otype CLASS_ID = 31;
    FILL_INTERP() noexcept = default;
    ~FILL_INTERP() override;

    // Forgets the outline and position of a previous shape.
    void prepare() override;
    // A vertex shape's float box widened to whole pixels (floor on every
    // side, so that a shape left of or above 0 keeps its first column and
    // row); any other shape's integer box.
    void viewOpBBox(BBOX& op_bbox) override;
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time) override;
    void endInterpreting() override;

private:
    // The private polyline of the shape's flattened loops, ready to deliver
    // in area_; false after a failure (none made for a shape without loops).
    bool makePolygon();

    POLYSTR* polygon_ = nullptr;  // owned
    Boolean started_ = FALSE;
    Boolean loading_ = FALSE;  // a shape's own interior loader is running
    BBOX area_;
};

// A list of 16-bit opacities, owned.
class OPACITY_LIST : public LINKED_LIST {
public:
    OPACITY_LIST() = default;
    ~OPACITY_LIST() override;
    // Appends one value; 1 when memory runs out.
    void _addAtEnd(std::int16_t value);
    // The value at a 0-based position (0 past the end).
    std::int16_t viewValueAt(Ordinal ordinal);
};
