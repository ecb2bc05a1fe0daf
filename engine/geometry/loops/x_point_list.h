// X_POINT, the record of one crossing found by the loop code, and
// X_POINT_LIST, the list of them. The list owns its records: deleting the
// list (or deleteAll) deletes every record in it.
//
// A record carries the point, the tangent of its curve there and its curve
// parameter, the element it lies on and the crossing list of the other curve
// (neither owned), and the marks the boolean shape calculus keeps.
#pragma once

#include <cstdint>

#include "engine/foundation/core/d2_vector.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/points.h"

class SHAPE_ELMT;
class X_POINT_LIST;

struct X_POINT {
    Boolean mark = FALSE;                    // for the shape calculus
    Boolean parallel_start_pt = FALSE;       // start of a stretch where two outlines run together
    FLOAT_POINT coordinate;
    D2_VECTOR tangent{0.0f, 0.0f};           // of the point's own curve
    float para_value = -1.0f;                // parameter on its own element; -1 when not set
    SHAPE_ELMT* owner_elmt_ptr = nullptr;    // not owned
    X_POINT_LIST* xpt_list_ptr = nullptr;    // not owned
    X_POINT* partner = nullptr;              // the calculus's link word: the same crossing on the other element; not owned

    // Every field 0 or FALSE, the parameter -1.
    X_POINT() noexcept = default;
    // The given values; the coordinate keeps its leading word and the tangent
    // its length (computed when the given one is not positive); the mark
    // FALSE and no partner.
    X_POINT(const FLOAT_POINT& coordinate_, const D2_VECTOR& tangent_, float para_value_,
            const SHAPE_ELMT* owner_elmt_ptr_, const X_POINT_LIST* xpt_list_ptr_, Boolean parallel_start_pt_) noexcept
        : parallel_start_pt(parallel_start_pt_),
          coordinate(coordinate_),
          tangent(tangent_),
          para_value(para_value_),
          owner_elmt_ptr(const_cast<SHAPE_ELMT*>(owner_elmt_ptr_)),
          xpt_list_ptr(const_cast<X_POINT_LIST*>(xpt_list_ptr_)) {
        coordinate.flag = coordinate_.flag;
    }
};

class X_POINT_LIST : public LINKED_LIST {
public:
    X_POINT_LIST() = default;
    // deleteAll, then the list.
    ~X_POINT_LIST() override;

    // Appends a new record copied from a_xpt, its coordinate's leading word
    // 0. Reports 1 at "X_POINT_LIST::_addAtEnd( X_POINT& a_xpt )" when memory
    // runs out; when the list refuses the record it is deleted and the
    // failure stays.
    void _addAtEnd(const X_POINT& a_xpt);
    // Appends a new record built by X_POINT's constructor from the values
    // (the coordinate keeps its leading word); addAtEnd is the public form.
    void _addAtEnd(const FLOAT_POINT& coordinate, const D2_VECTOR& tangent, const float para_value,
                   const SHAPE_ELMT* owner_elmt_ptr, const X_POINT_LIST* xpt_list_ptr, const Boolean parallel_start_pt);
    void addAtEnd(const FLOAT_POINT& coordinate, const D2_VECTOR& tangent, const float para_value,
                  const SHAPE_ELMT* owner_elmt_ptr, const X_POINT_LIST* xpt_list_ptr, const Boolean parallel_start_pt) {
        _addAtEnd(coordinate, tangent, para_value, owner_elmt_ptr, xpt_list_ptr, parallel_start_pt);
    }
    using LINKED_LIST::addAtEnd;
    // Removes and deletes every record.
    void deleteAll();
    // Record at a 0-based position (null past the end); moves the cursor.
    X_POINT* viewXPointAt(Ordinal ordinal);
};
