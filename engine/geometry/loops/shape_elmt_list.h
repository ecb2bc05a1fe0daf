// SHAPE_ELMT_LIST: the ordered elements of one loop. Element k ends where
// element k + 1 begins and the last ends where the first begins. The list
// owns its elements: deleting the list (or deleteAllElmts) deletes them;
// removeMember and removeAll free the nodes only.
//
// Whole-outline operations: scaling with exact closure (each element ends
// bit for bit where its successor begins, the last at the first's start);
// pruning of short elements; turning runs of flattened curve segments back
// into cubic segments (groups of three, handle factor 0.15); the walk over
// the outline's knots (incoming handle, anchor, outgoing handle), which keeps
// its position in the list between calls (one walk per list); and the
// symmetric difference (XOR) of two outlines by element sameness.
//
// Failures: 1 "The process has run out of virtual memory" at the operation's
// location; the list stays as it was for a failed append (the element not
// linked is freed).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/geometry/loops/shape_elmt.h"

class SHAPE_ELMT_LIST : public LINKED_LIST {
public:
    SHAPE_ELMT_LIST() = default;
    // Deletes every element.
    ~SHAPE_ELMT_LIST() override;

    // ----- Appending and inserting

    // Appends a copy of the element.
    void _addAtEnd(const SHAPE_ELMT& shape_elmt);
    // Appends a new line element.
    void _addAtEnd(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt);
    // Appends a new curve element.
    void _addAtEnd(const std::uint16_t elmt_type, const PARAMETER start_para, const PARAMETER end_para,
                   const CONTROL_PT* bezcur_cntrl_pt_ptr, const std::int16_t segment_flag);
    // Appends the caller's element and nulls the pointer (a null element
    // appends nothing); when the append fails the caller keeps it.
    void adoptAtEnd(SHAPE_ELMT** elmt_ptr);
    // A new line or curve element after the cursor (LINKED_LIST::addAfter).
    void addAfter(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt);
    void addAfter(const std::uint16_t elmt_type, const PARAMETER start_para, const PARAMETER end_para,
                  const CONTROL_PT* bezcur_cntrl_pt_ptr, const std::int16_t segment_flag);

    // ----- Typed access

    SHAPE_ELMT* viewFirstElmt();
    SHAPE_ELMT* viewNextElmt();
    SHAPE_ELMT* viewLastElmt();
    // The elements in order, in one walk (the cursor kept).
    std::vector<SHAPE_ELMT*> elements();
    // Element i (0 first), null past the end; the cursor moves to it.
    SHAPE_ELMT* viewElmtAt(std::int32_t i);

    // ----- Removing

    // Removes and deletes every element, from the front.
    void deleteAllElmts();
    // Removes the first node holding the element and deletes the element.
    void deleteElmt(SHAPE_ELMT* elmt);
    // LINKED_LIST::replace when the two differ; *found cleared first.
    void replace(SHAPE_ELMT* old_elmt, SHAPE_ELMT* new_elmt, Boolean* found);

    // ----- Whole outline

    // *adjacent: a and b are the same element, the first and the last, or
    // consecutive.
    void areAdjacent(const SHAPE_ELMT* a, const SHAPE_ELMT* b, Boolean* adjacent);
    // deleteXPoints / releaseCachedLoop of every element.
    void deleteXPoints();
    void releaseCachedLoops();
    // Scales every element about the origin; each element's end is set to
    // the scaled start of its successor (the last's to the first's).
    void scale(float factor);
    // The start of the first element; -2201 "No point of reference" for an
    // empty list (out untouched).
    void viewStartPt(FLOAT_POINT& out);
    // Removes the elements whose chord is not longer than min_length, the
    // element before each taking over its end (a short first element passes
    // its start on to its successor). Nothing for a negative length or a
    // list of three elements or fewer.
    void removeShortElements(float min_length);
    // A new list (*new_list_ptr) in which runs of flattened segments
    // (from_curve) become cubic segments, three segments to a cubic.
    void converToBezier(SHAPE_ELMT_LIST** new_shape_elmt_list_ptr);
    // The next knot of the outline: one per element, the first at the joint
    // of the last and the first; *done TRUE with the last (the walk then
    // starts over). An empty list reports done and writes nothing.
    void viewNextKnot(FLOAT_POINT knot[3], Boolean* done);
    // A new list of the elements of this list without a same element in the
    // other (isSame), then the other's remaining elements, which leave the
    // other list (it ends empty). A result of two elements or fewer is no
    // list (*new_elmt_list_ptr null). This list is not changed.
    Status_Code XOR(SHAPE_ELMT_LIST* elmt_list_ptr, SHAPE_ELMT_LIST** new_elmt_list_ptr);

private:
    // Links a new element at the end (after the cursor when after is true);
    // frees it when that fails.
    void link(SHAPE_ELMT* elmt, bool after, const char* location);

    // The knot walk: the element whose knot was returned last (null between
    // walks) and the control points of the element before it.
    const SHAPE_ELMT* knot_elmt_ = nullptr;
    FLOAT_POINT knot_prev_[4];
};
