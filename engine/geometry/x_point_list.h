// X_POINT, the record of one crossing found by the loop code, and
// X_POINT_LIST, the list of them. The list owns its records: deleting the
// list (or deleteAll) deletes every record in it.
//
// The records hold what the loop queries fill in so far (the point and the
// parameter); the tangent and the bookkeeping of the boolean shape calculus
// join them with the calculus.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/foundation/linked_list.h"
#include "engine/geometry/points.h"

class SHAPE_ELMT;
class X_POINT_LIST;

struct X_POINT {
    Boolean mark = FALSE;                    // for the shape calculus
    Boolean parallel_start_pt = FALSE;       // start of a stretch where two outlines run together
    FLOAT_POINT coordinate;
    float para_value = -1.0f;                // parameter on its own element; -1 when not set
    SHAPE_ELMT* owner_elmt_ptr = nullptr;    // not owned
    X_POINT_LIST* xpt_list_ptr = nullptr;    // not owned
    X_POINT* partner = nullptr;              // the same crossing on the other element; not owned
};

class X_POINT_LIST : public LINKED_LIST {
public:
    X_POINT_LIST() = default;
    // deleteAll, then the list.
    ~X_POINT_LIST() override;

    // Appends a new record copied from a_xpt. Reports 1 at
    // "X_POINT_LIST::_addAtEnd( X_POINT& a_xpt )" when memory runs out; when
    // the list refuses the record it is deleted and the failure stays.
    void _addAtEnd(const X_POINT& a_xpt);
    // Removes and deletes every record.
    void deleteAll();
    // Record at a 0-based position (null past the end); moves the cursor.
    X_POINT* viewXPointAt(Ordinal ordinal);
};
