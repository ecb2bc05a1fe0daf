// Transform records: a shape remembers, in order, the linear transforms
// applied to it, so that it can later be drawn part of the way between two of
// its stored states. Each transform is a small persistent record that keeps
// its parameters and builds the 3x3 matrix of the transform at any fraction t
// from 0 (no change) to 1 (the whole transform), linear about the origin. The
// records of one shape are kept in order in a TRANSFORM_OBJECT_LIST that hangs
// off the shape (its first link); the shape makes the list when it first
// records.
//
// Stored bodies (body offsets; the first 4 bytes are the in-memory header
// that no record writes; stored offset = body offset - 4; little-endian):
//
//   record              id   body  fields
//   TRANSFORM_OBJECT    314    4   (abstract)
//   ROTATE_OBJECT       271    8   4: angle (float, radians) in (-pi, pi]
//   SCALE_OBJECT        272   12   4: x factor, 8: y factor (floats)
//   SHEAR_OBJECT        273   12   4: x shear, 8: y shear (floats)
//   FLIP_OBJECT         274    8   4: mirror line angle (float) in [0, pi]
//   PERSPECTIVE_OBJECT  275   84   4, 16, 28, 40: corners top-left, top-right,
//                                  bottom-left, bottom-right, each a 12-byte
//                                  FLOAT_POINT (word, 2 zero bytes, x, y);
//                                  52: reference box, 68: the shape's box at
//                                  recording (FLOAT_BBOX: top, left, right,
//                                  bottom)
//   TRANSFORM_OBJECT_LIST 270  8   the persistent list: count; links first
//                                  and last node
//
// Every record has a 4-byte link area (no links). New records (no file) hold
// the defaults (rotate 0, scale 1 and 1, shear 0 and 0, flip 0, perspective
// all zero); loaded records keep the stored body.
//
// In memory every record has a fixed flag (cleared, never set by the
// records, read by the shape interpolation) and the perspective record a
// cached box (empty at construction) into which the interpolation writes the
// shape's current box before it asks for the matrix; neither is stored or
// copied.
//
// Ownership: a list never in a file owns its records (deleteMembers, and the
// shape's destruction of its list); records and lists in a file belong to the
// file.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class OP_RASTER_MGR;

class TRANSFORM_OBJECT : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 314;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t PARAM_OFFSET = 4;

    explicit TRANSFORM_OBJECT(const ImplConstr& ic);

    // ----- Virtual operations, after those of PERS_OBJECT, in this order

    // A copy of the record with the same stored parameters (the cached box
    // of a perspective record starts empty). Without a graph copy: a new
    // record, *is_new TRUE, no raster manager. While a graph copy runs the
    // ENTITY_TABLE gives the copy already made (*is_new FALSE) or records the
    // new one; the copy's raster manager becomes mgr. is_new may be null.
    // The base reports -3 at "TRANSFORM_OBJECT::duplicate( TRANSFORM_OBJECT **
    // )"; 1 at the record's own location when memory runs out (*out
    // untouched).
    virtual void duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new = nullptr);
    // m := the identity, then the record's entries at fraction *t. The base
    // reports -3.
    virtual void viewMatrix(const float* t, float m[3][3]);
    // TRUE for the perspective record, which needs a reference box.
    virtual Boolean isPerspective() const;
    // TRUE when other has the same class id and the same stored parameters.
    virtual Boolean isSameAs(const TRANSFORM_OBJECT* other) const;
    // Takes the next record into this one when it can (only a scale record
    // absorbs another scale record); the caller then deletes the next one.
    virtual Boolean absorb(TRANSFORM_OBJECT** next_ptr);

    Boolean fixed = FALSE;

protected:
    // The copy rule of every record (see duplicate); make builds the copy.
    template <class T, class MAKE>
    void _duplicateRecord(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new, const char* location,
                          MAKE make);
};

class ROTATE_OBJECT : public TRANSFORM_OBJECT {
public:
    static constexpr Otype CLASS_ID = 271;
    static constexpr std::uint32_t BODY_SIZE = 8;

    explicit ROTATE_OBJECT(const ImplConstr& ic);
    // The angle held to (-pi, pi]: beyond 2 pi in size it is taken modulo 2
    // pi, then stored as a float and brought into range by 6.2831855.
    ROTATE_OBJECT(float angle, const ImplConstr& ic);

    float viewAngle() const noexcept { return viewBodyFloat(PARAM_OFFSET); }

    void duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new = nullptr) override;
    // Rotation by the angle times t.
    void viewMatrix(const float* t, float m[3][3]) override;
    Boolean isSameAs(const TRANSFORM_OBJECT* other) const override;
};

class SCALE_OBJECT : public TRANSFORM_OBJECT {
public:
    static constexpr Otype CLASS_ID = 272;
    static constexpr std::uint32_t BODY_SIZE = 12;

    explicit SCALE_OBJECT(const ImplConstr& ic);
    SCALE_OBJECT(float x, float y, const ImplConstr& ic);

    float viewX() const noexcept { return viewBodyFloat(PARAM_OFFSET); }
    float viewY() const noexcept { return viewBodyFloat(PARAM_OFFSET + 4); }

    void duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new = nullptr) override;
    // m00 = (x - 1) t + 1, m11 = (y - 1) t + 1.
    void viewMatrix(const float* t, float m[3][3]) override;
    Boolean isSameAs(const TRANSFORM_OBJECT* other) const override;
    // A following scale record multiplies into this one: x := x x', y := y y'.
    Boolean absorb(TRANSFORM_OBJECT** next_ptr) override;
};

class SHEAR_OBJECT : public TRANSFORM_OBJECT {
public:
    static constexpr Otype CLASS_ID = 273;
    static constexpr std::uint32_t BODY_SIZE = 12;

    explicit SHEAR_OBJECT(const ImplConstr& ic);
    SHEAR_OBJECT(float x, float y, const ImplConstr& ic);

    float viewX() const noexcept { return viewBodyFloat(PARAM_OFFSET); }
    float viewY() const noexcept { return viewBodyFloat(PARAM_OFFSET + 4); }

    void duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new = nullptr) override;
    // m01 = x t when x is not 0 (y is then ignored), else m10 = y t.
    void viewMatrix(const float* t, float m[3][3]) override;
    Boolean isSameAs(const TRANSFORM_OBJECT* other) const override;
};

class FLIP_OBJECT : public TRANSFORM_OBJECT {
public:
    static constexpr Otype CLASS_ID = 274;
    static constexpr std::uint32_t BODY_SIZE = 8;

    explicit FLIP_OBJECT(const ImplConstr& ic);
    // The mirror line's angle held to [0, pi]: beyond pi in size it is taken
    // modulo pi, then stored as a float, and 3.1415927 is added to a negative
    // value (an angle of exactly pi stays pi).
    FLIP_OBJECT(float angle, const ImplConstr& ic);

    float viewAngle() const noexcept { return viewBodyFloat(PARAM_OFFSET); }

    void duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new = nullptr) override;
    // The identity minus 2t n n^T, n = (-sin a, cos a): the reflection in the
    // line at angle a through the origin at t = 1.
    void viewMatrix(const float* t, float m[3][3]) override;
    Boolean isSameAs(const TRANSFORM_OBJECT* other) const override;
};

class PERSPECTIVE_OBJECT : public TRANSFORM_OBJECT {
public:
    static constexpr Otype CLASS_ID = 275;
    static constexpr std::uint32_t BODY_SIZE = 84;
    static constexpr std::size_t CORNER_OFFSET = 4;   // four 12-byte points
    static constexpr std::size_t REFERENCE_OFFSET = 52;
    static constexpr std::size_t SHAPE_BOX_OFFSET = 68;

    explicit PERSPECTIVE_OBJECT(const ImplConstr& ic);
    // The quadrilateral onto which the reference box was mapped (top-left,
    // top-right, bottom-left, bottom-right), the reference box and the
    // shape's box at recording.
    PERSPECTIVE_OBJECT(const FLOAT_POINT& top_left, const FLOAT_POINT& top_right, const FLOAT_POINT& bottom_left,
                       const FLOAT_POINT& bottom_right, const FLOAT_BBOX& reference, const FLOAT_BBOX& shape_box,
                       const ImplConstr& ic);

    // Corner i (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
    FLOAT_POINT viewCorner(int i) const noexcept;
    FLOAT_BBOX viewReferenceBox() const noexcept { return viewBox(REFERENCE_OFFSET); }
    FLOAT_BBOX viewShapeBox() const noexcept { return viewBox(SHAPE_BOX_OFFSET); }

    void duplicate(TRANSFORM_OBJECT** out, OP_RASTER_MGR* mgr, Boolean* is_new = nullptr) override;
    // The projective map of the cached box onto the quadrilateral part of the
    // way at t (the two corners the perspective moved go from the reference
    // box's corners towards the stored ones; the cached box is first moved
    // into the reference box's place when the reference and the recorded box
    // differ, on a working copy). The identity when the reference or the
    // cached box is empty, when the corners fit none of the four edge cases,
    // or when the quadrilateral is degenerate.
    void viewMatrix(const float* t, float m[3][3]) override;
    Boolean isPerspective() const override { return TRUE; }
    Boolean isSameAs(const TRANSFORM_OBJECT* other) const override;

    // Written by the shape interpolation before it asks for the matrix.
    FLOAT_BBOX cached_box;

private:
    FLOAT_BBOX viewBox(std::size_t offset) const noexcept;
    void setBox(std::size_t offset, const FLOAT_BBOX& box) noexcept;
    void setCorner(int i, const FLOAT_POINT& p) noexcept;
};

class TRANSFORM_OBJECT_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 270;

    explicit TRANSFORM_OBJECT_LIST(const ImplConstr& ic);
    // A new, empty, detached list.
    static TRANSFORM_OBJECT_LIST* create(const char* location);

    // Nothing for a null pointer or record. When the last record absorbs the
    // new one, the new one is deleted and *record_ptr nulled; otherwise it is
    // appended (a list never in a file then owns it).
    void addTransform(TRANSFORM_OBJECT** record_ptr);
    // A copy with its own records: the graph copy is suspended, every record
    // is duplicated with mgr and added through addTransform (runs of scale
    // records merge in the copy as well). *is_new is not changed. On a
    // failure the partial copy is deleted and *out is untouched; 1 at
    // "TRANSFORM_OBJECT_LIST::duplicate( TRANSFORM_OBJECT_LIST ** )" when the
    // new list cannot be made.
    void duplicate(TRANSFORM_OBJECT_LIST** out, OP_RASTER_MGR* mgr, Boolean* is_new = nullptr);
    // Deletes every record the list owns (those in no file) and removes every
    // node.
    void deleteMembers();
    // The record at a 0-based position, null past the end.
    TRANSFORM_OBJECT* viewRecordAt(std::int32_t ordinal);

    // Deletes a list never in a file together with its records; a list in a
    // file is left to the file. Null does nothing.
    static void destroy(TRANSFORM_OBJECT_LIST* list);
};

// Registers the load constructors of 270 to 275 (called by
// registerGeometryClasses).
void registerTransformObjectClasses();
