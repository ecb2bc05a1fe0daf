// SHAPE_LIST (class id 77): the persistent list of shapes.
//
// It holds the sub-shapes of a composite, the shapes of the rubber-band layer
// and of the border, bevel and column fills. Besides the list operations of
// PERS_LINKED_LIST it applies each shape operation to every member, or to the
// members of an index range, in list order, and combines a few answers (union
// of boxes, OR of masks, AND of closed flags, mean of vertices).
//
// Stored body: the member count (32-bit, little-endian); links: first node,
// last node (the layout of every persistent list).
//
// Ranges: (first, last) acts on the members with index i (from 0, in list
// order) where first <= i <= last; first 0 with last -1 means every member.
// A range walk keeps the list's cursor (saved before, restored after), stops
// at the first failure on the status stack and leaves the members before it
// changed. A node holding something other than a shape reports -4304.
//
// Ownership: the list never deletes its members when it is destroyed; the
// owner deletes them first with deleteAllShapes. The merges delete the
// members they merge.
//
// Process-wide state: the resume members of the two resumable walks (one
// walk of each kind at a time). One thread at a time.
//
// Failures: 1 "The process has run out of virtual memory" at the operation's
// location; a member's failure is left as the member reported it.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/base/geom_comp.h"

class POINT_ARRAY;
class PIX_VEC_LIST;

class SHAPE_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 77;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;

    explicit SHAPE_LIST(const ImplConstr& ic);
    // A new, empty list in no file; null after reporting 1 at location.
    static SHAPE_LIST* create(const char* location);
    // The nodes go with the list (PERS_LINKED_LIST); the members are left
    // to their owner.
    ~SHAPE_LIST() override;

    // ----- Typed list access
    void addAtEnd(GEOM_COMP* shape) { PERS_LINKED_LIST::addAtEnd(shape); }
    void viewFirst(GEOM_COMP** shape, Boolean* is_found);
    void viewNext(GEOM_COMP** shape, Boolean* is_found);
    void viewAt(std::int32_t ordinal, GEOM_COMP** shape);
    using PERS_LINKED_LIST::viewFirst;
    using PERS_LINKED_LIST::viewNext;
    using PERS_LINKED_LIST::viewAt;

    // ----- Operations on the members in range (the list's virtual table)
    // Nothing at all when both |dx| and |dy| are below 0.001.
    virtual void moveBy(float dx, float dy, int first, int last);
    virtual void scale(float sx, float sy, const FLOAT_POINT& anchor, int first, int last);
    virtual void scale(float sx, float sy, const LONG_POINT& anchor, int first, int last);
    virtual void shear(float sx, float sy, const FLOAT_POINT& anchor, int first, int last);
    virtual void shear(float sx, float sy, const LONG_POINT& anchor, int first, int last);
    virtual void rotate(float angle, const FLOAT_POINT& anchor, int first, int last);
    // The anchor converted to a float point (leading word 0).
    virtual void rotate(float angle, const LONG_POINT& anchor, int first, int last);
    virtual void flip(float angle, const FLOAT_POINT& anchor, int first, int last);
    virtual void flip(float angle, const LONG_POINT& anchor, int first, int last);
    virtual void bilinear(Boolean flag, const float k[6], int first, int last);
    virtual void bilinear(const LONG_POINT& c0, const LONG_POINT& c1, const LONG_POINT& c2, const LONG_POINT& c3,
                          int first, int last);
    virtual void perspective(const float m[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2, LONG_POINT* c3,
                             const BBOX& source, int first, int last);
    virtual void transform(int first, int last);
    // A copy of the list with copies of its members, under the graph-copy
    // rule: while an ENTITY_TABLE is active a list already copied yields that
    // copy (*is_new FALSE). A member copy is appended when it is new (or
    // is_new is null); a polyline copy of a polyline takes its direction
    // vector. 1 at "Status_Code duplicate(SHAPE_LIST ** duplicated_ptr_ptr)".
    // On a failure *out is untouched.
    virtual void duplicate(SHAPE_LIST** out, OP_RASTER_MGR* mgr, Boolean* is_new);
    // Member i's matrix := source member i's, then its transform(); when the
    // source runs out, the rest of this list takes the matrix last copied.
    // Nothing for a null source or a range that selects nobody.
    virtual void copyMatrices(SHAPE_LIST* source, int first, int last);
    virtual void copyDisplaySettings(const GEOM_COMP* source);
    // The OR of the members' answers; FALSE after a failure.
    virtual Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
    virtual void setRecordingSuppressed(Boolean suppressed);

    // ----- Whole-list operations
    // Removes every member and deletes it.
    void deleteAllShapes();
    // The kind of the first member; 0 for an empty list.
    GEOM_KIND viewFirstKind();
    void setPointPathBox(const BBOX& box);
    void setInteriorBox(const BBOX& box);
    void setKnotBox(const BBOX& box);
    void initForLoadPointPath();
    void endLoadPointPath();
    void initForLoadInterior(int reduce_fact);
    void endLoadInterior();
    void initForLoadKnots(float scale);
    void endLoadKnots();
    void endLoadRubberBand(Boolean release_loops);
    void showKnots();
    void hideKnots();
    void setAntiAliased(Boolean anti_aliased);
    void resetTransformMatrix();
    void setVerticesFrozen(Boolean frozen);
    void _updateBBox();

    // The union of the members' boxes; an empty member box never changes a
    // non-empty result; the empty box (0, 0, -1, -1) when nothing is in it.
    void viewBBox(FLOAT_BBOX& out, int first, int last);
    void viewBBox(BBOX& out, int first, int last);
    void _calPerspectiveBBox(const float m[3][3], FLOAT_BBOX& out, int first, int last);
    // TRUE when every member is closed; FALSE for an empty list.
    Boolean isClosed();
    // The OR of every member's interior over box at reduce_fact. The mask
    // holds the box scaled down by reduce_fact (each edge times
    // 1 / reduce_fact, truncated): width x height bytes, every one written.
    void loadInterior(Otype type, char* mask, const BBOX& box, const int& reduce_fact);
    // Resumable walks over the members: each call serves the resume member;
    // when it completes and another member follows, *is_complete is FALSE and
    // the caller comes back for it.
    void loadInterior(PIX_VEC_LIST* list, Boolean* is_complete);
    void loadPointPath(POINT_ARRAY* points, Boolean* is_complete);
    void loadInteriorWithSoftEdge(Otype type, char* buffer, const BBOX& box, std::int32_t soft_width,
                                  Boolean flag, int value, int first, int last);
    void setFrequency(long interval, int first, int last);
    void setSubsampleFactor(std::int16_t factor, int first, int last);
    // Every member's border shape appended to out_list; the OR of the
    // members' degenerate flags (FALSE when every band came out clean), TRUE
    // after a failure.
    Boolean viewBorderShape(SHAPE_LIST* out_list, float inner_width, float outer_width, SHAPE_LIST* reference_list,
                            int first, int last, float fineness);
    // The mean of the vertices of the vertex shapes in range; (0, 0) when
    // there are none.
    void viewCentroid(FLOAT_POINT& out, int first, int last);
    // target receives copies of the members: in place, node by node, when it
    // has as many members; otherwise its members are deleted and the copies
    // appended.
    void duplicateInto(SHAPE_LIST* target, OP_RASTER_MGR* mgr);
    // As copyMatrices, with matrix := source matrix x own matrix.
    void composeMatrices(SHAPE_LIST* source, int first, int last);
    // Every member's matrix := m, then its transform().
    void setAllMatrices(const float m[3][3]);
    // Polylines whose direction vectors differ by at most 0.05 in x and in y
    // (from the first of each group) are merged into one polyline each, in
    // the order of their groups' first members. Every member must be a
    // polyline with a direction vector (-3 otherwise, nothing changed).
    void mergeByDirection();
    // Every member's vertices, loop by loop, in one new closed CONTROLLED_STR
    // (the caller's) with the first member's direction vector and display
    // settings; null for an empty list. Members must be polylines (-3).
    void mergeIntoOne(GEOM_COMP** out);
    // Members ordered by the signed distances (lo, hi) of their first two
    // vertices from the directed line a -> b: lo descending, then hi
    // descending; equal keys keep their order.
    void sortByDistance(FLOAT_POINT a, FLOAT_POINT b);

private:
    template <class FN>
    void forEachInRange(int first, int last, FN fn);
    template <class FN>
    void forEach(FN fn) { forEachInRange(0, -1, fn); }
    // The union of the boxes view gives for the members in range.
    template <class BOX, class VIEW>
    BOX unitedBoxes(int first, int last, VIEW view);
    void matricesFrom(SHAPE_LIST* source, int first, int last, bool compose);
};

// Registers the load constructor of class id 77 (called by
// registerGeometryClasses).
void registerShapeListClass();
