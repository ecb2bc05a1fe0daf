// GEOM_INTERP: the geometry interpreter, which turns a shape or a stroke into
// the pixel vectors (rows of coverage with their positions) that a painting
// operation composites through; FILL_INTERP, the interior of a closed shape;
// and the opacity lists a stroke carries.
//
// Every painting, filling, cloning and erasing operation owns one
// interpreter; masks fill and erase through one (PIX_MAP::add). The
// subclasses: FILL_INTERP (class id 31, kind 800) here; the brush tips (kind
// 801) and the line brush (kind 803) in engine/geometry/brushes; the border
// interpreter (class id 62, kind 802) in engine/paint, because it walks a
// picture's region layer.
//
// A pass, as every operation drives it:
//   1. setShape (the border interpreter: setRegionLayer instead);
//   2. initForInterpreting(reduce_fact): full-resolution coordinates are
//      divided by reduce_fact (1 at full resolution);
//   3. setROI(roi): nothing outside roi (full-resolution picture
//      coordinates) needs to be produced;
//   4. interpretGeom until *is_complete comes back TRUE: each call empties
//      the caller's list, sets *is_complete TRUE, then adds vectors until the
//      shape is exhausted or the list's bucket is full (then *is_complete
//      FALSE, and the next call goes on where this one stopped); the caller
//      consumes the list after every call;
//   5. endInterpreting, also after a failure.
// viewOpBBox answers the box a whole pass can touch, viewAffectedBBox the box
// the interpreter can touch around one point.
//
// Errors: a failure is reported once on the status stack (code, message,
// location) and the operation returns with its outputs untouched. An
// abstract operation reports -3 "Invalid invocation of the method" at the
// location written beside it and does nothing else. After a failing
// interpretGeom of the fill and border interpreters the list is empty and
// *is_complete TRUE, so a caller that tests only the flag stops.
//
// Persistent layout: GEOM_INTERP is class id 295 with a body of 4 bytes (the
// header word) and no link; it is abstract and never stored. None of its
// run-time fields (shape, interpKind, onePlopAtATime, fadeFlag) is stored.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/objects/pers_object.h"

class GEOM_COMP;
class OP_RASTER_MGR;
class PIX_VEC_LIST;
class REGION_LAYER;

// The kind tags of the interpreters, which operations test to recognise the
// family (a brush tip's rows carry one opacity byte per pixel).
inline constexpr std::int32_t GEOM_INTERP_KIND_FILL = 800;
inline constexpr std::int32_t GEOM_INTERP_KIND_BRUSH = 801;
inline constexpr std::int32_t GEOM_INTERP_KIND_BORDER = 802;
inline constexpr std::int32_t GEOM_INTERP_KIND_LINE_BRUSH = 803;

class GEOM_INTERP : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 295;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    // A detached interpreter of class id 295: no shape, kind 0, flags 0.
    GEOM_INTERP();
    explicit GEOM_INTERP(const ImplConstr& ic);
    ~GEOM_INTERP() override = default;

    // ----- The interface, in table order.

    // Hooks the brush tips and the line brush fill in; nothing here.
    virtual void setOverlap(std::int32_t overlap) { (void)overlap; }
    virtual void setSpacing(float fraction) { (void)fraction; }
    virtual void setFade(std::int16_t fade) { (void)fade; }
    // Abstract: "GEOM_INTERP::resizeBy( const float, const float )".
    virtual void resizeBy(const float sx, const float sy);
    // 0 here.
    virtual void viewVertexCount(long& count) { count = 0; }
    virtual long viewPathPosition() { return 0; }
    // (0, 0), then abstract: "GEOM_INTERP::viewCurrentSrcPoint( LONG_POINT& )".
    virtual void viewCurrentSrcPoint(LONG_POINT& point);
    // A new object of the same class with no owning file, given mgr as its
    // raster manager, with this one's parameters (copyParamsTo); the shape
    // and region layer are not copied. Within a graph copy an object is
    // copied once; *created (when given) says whether a new object was made.
    // Abstract here: "GEOM_INTERP::duplicate( GEOM_INTERP **gi_ptr_ptr )".
    virtual void duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr = nullptr, Boolean* created = nullptr);
    // Abstract: "GEOM_INTERP::viewOpBBox( BBOX& op_bbox )".
    virtual void viewOpBBox(BBOX& op_bbox);
    // Abstract: "GEOM_INTERP::viewAffectedBBox( const LONG_POINT&, BBOX& ) const".
    virtual void viewAffectedBBox(const LONG_POINT& point, BBOX& box) const;
    // Abstract: "GEOM_INTERP::initForInterpreting( long )".
    virtual void initForInterpreting(long reduce_fact);
    // Abstract: "GEOM_INTERP::setROI( const BBOX& roi_bbox )".
    virtual void setROI(const BBOX& roi_bbox);
    // Nothing here.
    virtual void endInterpreting() {}
    // Abstract: "GEOM_INTERP::interpretGeom( PIX_VEC_LIST *pix_vec_list_ptr,
    // Boolean *is_complete_ptr, Boolean one_plop_at_a_time = FALSE )".
    virtual void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time = FALSE);
    // Abstract: "GEOM_INTERP::setRegionLayer( REGION_LAYER * )" and
    // "GEOM_INTERP::viewRegionLayer( REGION_LAYER **)"; the border
    // interpreter keeps the layer it walks.
    virtual void setRegionLayer(REGION_LAYER* layer);
    virtual void viewRegionLayer(REGION_LAYER** layer);
    // Keeps the shape (borrowed, never freed here).
    virtual void setShape(GEOM_COMP* shape_ptr);
    // Called by a subclass's setShape when the new shape differs from the
    // old; nothing here.
    virtual void noteShapeChanged() {}
    virtual void viewShape(GEOM_COMP** shape_ptr_ptr);
    // (0, 0), then abstract: "GEOM_INTERP::viewCurrBrushPoint( LONG_POINT& )".
    virtual void viewCurrBrushPoint(LONG_POINT& point);
    // 0 here.
    virtual int viewOpacityCount() { return 0; }
    // The address of the ord-th 16-bit opacity of the current batch, written
    // through *val. Abstract here: "GEOM_INTERP::viewOpacityAt(short &val,
    // Ordinal ord)".
    virtual void viewOpacityAt(std::int16_t** val, Ordinal ord);
    // Copies fadeFlag into the target (nothing for null).
    virtual void copyParamsTo(GEOM_INTERP* target);
    // TRUE here, whatever the argument.
    virtual Boolean isEquivalent(const GEOM_INTERP* other) const;
    // Hooks of the brush tips; nothing here.
    virtual void computeAlphas() {}
    virtual void releaseAlphas() {}
    virtual void setReduceFactor(long factor) { (void)factor; }
    // A walk that goes on where an earlier one stopped (a stroke painted
    // while it grows): the dabs up to the ordinal (counted from 1 along the
    // stroke) are walked but not laid; 0 lays them all. The tips keep it
    // until it is set again; nothing here.
    virtual void setFirstDabAfter(std::int64_t ordinal) { (void)ordinal; }
    // The ordinal of the last dab the latest walk laid or passed over (0
    // here and before any dab).
    virtual std::int64_t viewLastDabOrdinal() const { return 0; }
    // FALSE here.
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b, float t);

    // ----- Run-time fields (none is stored).

    // The kind tag of the table above; each constructor sets its own.
    std::int32_t interpKind = 0;
    // Non-zero: a brush tip returns from interpretGeom after each complete
    // dab even when the list has room (the raster and stroke-effect
    // operations set it).
    std::uint8_t onePlopAtATime = 0;
    // Carried with the parameters: a tip's setFade keeps the fade's low byte
    // here, the raster operation sets it with onePlopAtATime; every
    // parameter copy passes it on.
    std::uint8_t fadeFlag = 0;

protected:
    // The duplicate protocol: the copy of this object within a graph copy,
    // or a new T from make() given mgr and this object's parameters; out is
    // left unchanged after a failure (1 at location when make() gives null).
    template <class T, class MAKE>
    void _duplicateInterp(GEOM_INTERP** out, OP_RASTER_MGR* mgr, Boolean* created, const char* location, MAKE make) {
        Boolean made = FALSE;
        T* copy = _duplicateWith<T>(mgr, &made, location, make);
        if (created) *created = made;
        if (!copy) return;
        if (made) {
            copy->setOpRasterMgr(mgr);
            copyParamsTo(copy);
            if (statusFailed()) {
                if (!ENTITY_TABLE::viewCurrent()) delete copy;
                return;
            }
        }
        *out = copy;
    }

    GEOM_COMP* shape_ = nullptr;  // borrowed
};

// FILL_INTERP (class id 31, body 4, no link, kind 800): the interior of a
// closed shape, through the shape's own interior loader.
//   initForInterpreting(n)  the shape's initForLoadInterior(n);
//   setROI(roi)             the shape's interior box := roi;
//   interpretGeom           the list emptied, *is_complete TRUE; then, only
//                           for a closed shape, its loadInterior (which fills
//                           the list and clears the flag when it stops
//                           early): an open shape gives an empty, complete
//                           pass. A failing loader leaves the list empty and
//                           the flag TRUE. The single-dab argument is unused;
//   endInterpreting         the shape's endLoadInterior, when there is a shape;
//   viewOpBBox              the shape's integer box (empty without a shape);
//   viewAffectedBBox        the point's own pixel;
//   resizeBy                nothing;
//   copyParamsTo            fadeFlag, only into another FILL_INTERP.
// Out of memory in duplicate: 1 at "FILL_INTERP::duplicate( GEOM_INTERP
// **geom_fill_ptr_ptr )".
class FILL_INTERP : public GEOM_INTERP {
public:
    static constexpr Otype CLASS_ID = 31;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;
    // A new fill interpreter in no file.
    FILL_INTERP();
    explicit FILL_INTERP(const ImplConstr& ic);

    void resizeBy(const float sx, const float sy) override;
    void duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr = nullptr, Boolean* created = nullptr) override;
    void viewOpBBox(BBOX& op_bbox) override;
    void viewAffectedBBox(const LONG_POINT& point, BBOX& box) const override;
    void initForInterpreting(long reduce_fact) override;
    void setROI(const BBOX& roi_bbox) override;
    void endInterpreting() override;
    void interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean one_plop_at_a_time = FALSE) override;
    void copyParamsTo(GEOM_INTERP* target) override;
};

// Registers the load constructor of the fill interpreter (the brush tips
// register theirs with their family).
void registerInterpClasses();

// A list of 16-bit opacities, owned.
class OPACITY_LIST : public LINKED_LIST {
public:
    OPACITY_LIST() = default;
    ~OPACITY_LIST() override;
    // Appends one value; 1 when memory runs out.
    void _addAtEnd(std::int16_t value);
    // Appends the point's leading word (a freehand stroke passes 255).
    void _addAtEnd(FLOAT_POINT& fpoint) { _addAtEnd(fpoint.flag); }
    // The value at a 0-based position (0 past the end).
    std::int16_t viewValueAt(Ordinal ordinal);
};
