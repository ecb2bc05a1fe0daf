// What the shapes, masks and regions use of painting (kept in geometry:
// masks fill themselves through it): the geometry
// interpreter that renders a shape into pixel vectors, the fill interpreter
// of a mask's add operation, and the opacity lists a stroke carries.
//
// This is a minimal interface until painting lands: the interpreter holds its
// shape, kind code and flag byte and answers the protocol's calls (prepare,
// box, start, region of interest, end); interpreting itself reports -3
// "Invalid invocation of the method" until the brush interpreters arrive.
//
// Interpreters are persistent objects: an operation recorded into a picture
// keeps its interpreter as a link, so the fill interpreter (class id 31) and
// the brush (class id 41) load from object files. An interpreter made with
// no file is a new, detached object and works as before. Kinds: 800 fill,
// 801 brush, 802 border, 803 line brush. The operations the brush-driven
// operations call (duplicate, spacing, fade, resizing, copying parameters,
// equivalence, the tip's alpha store, the display reduction, key-frame
// interpolation, the tip's rotation) do nothing in the base unless said.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/objects/pers_object.h"

class GEOM_COMP;
class OP_RASTER_MGR;
class PIX_VEC_LIST;
class POLYSTR;
class REGION_LAYER;

// The kind codes of the interpreters. The brush interpreters' rows carry one
// opacity byte per pixel.
inline constexpr std::int16_t GEOM_INTERP_KIND_FILL = 800;
inline constexpr std::int16_t GEOM_INTERP_KIND_BRUSH = 801;
inline constexpr std::int16_t GEOM_INTERP_KIND_BORDER = 802;
inline constexpr std::int16_t GEOM_INTERP_KIND_LINE_BRUSH = 803;

class GEOM_INTERP : public PERS_OBJECT {
public:
    // A detached interpreter of no stored class (class id 0, no field, no
    // link).
    GEOM_INTERP();
    explicit GEOM_INTERP(const ImplConstr& ic);
    ~GEOM_INTERP() override = default;

    // A copy of the same class (*out null when it cannot be made: reported).
    // The raster manager may be null. -3 here.
    virtual void duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr = nullptr);
    // The spacing (a brush stores 100 minus the value given) and the fade
    // rate (a brush stores it and resets its fade level to 255).
    virtual void setSpacing(std::int32_t spacing) { (void)spacing; }
    virtual void setFade(std::int32_t fade_rate) { (void)fade_rate; }
    // The fade level: 255 is full; each dab lowers it.
    std::int16_t viewFadeLevel() const noexcept { return fade_level_; }
    void setFadeLevel(std::int16_t level) noexcept { fade_level_ = level; }
    virtual void resizeBy(float x_factor, float y_factor) { (void)x_factor, (void)y_factor; }
    // Copies this interpreter's parameters into another of the same kind.
    virtual void copyInto(GEOM_INTERP* other) { (void)other; }
    // TRUE here; a brush compares its parameters (FALSE for null).
    virtual Boolean isEquivalent(GEOM_INTERP* other) { (void)other; return TRUE; }
    // Build and release the tip's alpha store.
    virtual void computeAlphas() {}
    virtual void releaseAlphas() {}
    // The reduction factor of a fast-mode copy and the display's factor.
    std::int32_t viewReductionFactor() const noexcept { return reduction_factor_; }
    void setReductionFactor(std::int32_t factor) noexcept { reduction_factor_ = factor; }
    virtual void setScaleFactor(int factor) { scale_factor_ = factor; }
    int viewScaleFactor() const noexcept { return scale_factor_; }
    // Key-frame interpolation of the interpreter's parameters: FALSE here.
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    // Turns a brush's tip by the angle (radians).
    virtual void rotateTip(float angle) { (void)angle; }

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
    // The border interpreter (kind 802) is driven by the regions a
    // picture's region layer shows (nothing in the base).
    virtual void setRegionLayer(REGION_LAYER* layer) { (void)layer; }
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
    // A flag carried with the parameters: a brush's fade byte, set by a
    // raster op together with per_plop while it paints through the tip.
    std::uint8_t fade_flag = 0;

protected:
    GEOM_COMP* shape_ = nullptr;
    std::int16_t kind_ = 0;
    BBOX roi_;
    std::int32_t start_value_ = 0;
    std::int16_t fade_level_ = 255;
    std::int32_t reduction_factor_ = 1;
    int scale_factor_ = 1;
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
//
// Persistent layout: class id 31, no stored field, no link.
class FILL_INTERP : public GEOM_INTERP {
public:
    static constexpr Otype CLASS_ID = 31;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;
    // A new fill interpreter in no file.
    FILL_INTERP();
    explicit FILL_INTERP(const ImplConstr& ic);
    ~FILL_INTERP() override;

    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr = nullptr) override;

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

// BRUSH (class id 41, body 88, links 2): the brush interpreter, kind 801.
// This is a stand-in until the brushes land: it keeps the parameters the
// operations read and copy, and does not paint (interpretGeom stays the
// base's -3).
//
// Body (offsets in the body, little-endian): 48 the fade rate (int16), 52
// the tip width and 56 the tip height (floats), 60 the brush parameter
// (int32), 64 the spacing (int32), 68 the tip angle (float, radians). The
// fade level is kept in memory (255 when the brush is made or loaded).
class BRUSH : public GEOM_INTERP {
public:
    static constexpr Otype CLASS_ID = 41;
    static constexpr std::uint32_t BODY_SIZE = 88;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr std::size_t FADE_RATE_OFFSET = 48;
    static constexpr std::size_t WIDTH_OFFSET = 52;
    static constexpr std::size_t HEIGHT_OFFSET = 56;
    static constexpr std::size_t PARAMETER_OFFSET = 60;
    static constexpr std::size_t SPACING_OFFSET = 64;
    static constexpr std::size_t ANGLE_OFFSET = 68;

    // A new brush in no file: size 1 x 1, fade rate 0, spacing 0.
    BRUSH();
    explicit BRUSH(const ImplConstr& ic);

    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr = nullptr) override;
    void setSpacing(std::int32_t spacing) override;
    void setFade(std::int32_t fade_rate) override;
    void resizeBy(float x_factor, float y_factor) override;
    // Copies the size, the parameter, the spacing, the tip angle and the fade
    // rate into another brush (nothing for another kind).
    void copyInto(GEOM_INTERP* other) override;
    // The same parameters compared; FALSE for null or another kind.
    Boolean isEquivalent(GEOM_INTERP* other) override;
    void rotateTip(float angle) override;
    void viewTipSize(std::int32_t* width, std::int32_t* height) override;

    std::int16_t viewFadeRate() const noexcept { return viewBodyInt16(FADE_RATE_OFFSET); }
    void setFadeRate(std::int16_t rate) noexcept { setBodyInt16(FADE_RATE_OFFSET, rate); }
    void viewSize(float* width, float* height) const noexcept;
    void setSize(float width, float height) noexcept;
    std::int32_t viewParameter() const noexcept { return viewBodyInt32(PARAMETER_OFFSET); }
    void setParameter(std::int32_t value) noexcept { setBodyInt32(PARAMETER_OFFSET, value); }
    std::int32_t viewSpacing() const noexcept { return viewBodyInt32(SPACING_OFFSET); }
    float viewTipAngle() const noexcept { return viewBodyFloat(ANGLE_OFFSET); }
    // Whether the tip's alpha store is built (computeAlphas, releaseAlphas).
    Boolean hasAlphas() const noexcept { return alphas_; }
    void computeAlphas() override { alphas_ = TRUE; }
    void releaseAlphas() override { alphas_ = FALSE; }

private:
    Boolean alphas_ = FALSE;
};

// Registers the load constructors of the fill interpreter and the brush.
void registerInterpClasses();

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
