// RTOP (class id 30): the graphic that holds an operation recorded while
// nothing was selected (RTOPs are kept in an RTOP_LIST, graphic_lists.h).
//
// An RTOP is a GRAPHIC with GRAPHIC's stored body (92 bytes) and links (24
// bytes); it has no region, its operations are in the op list of link 3. Its
// box is the box of its first operation's shape, its shape that shape.
//
// This holds what the selection and the selection tool use of RTOPs: the
// kind test, the shape, the boxes and the copy. Recording an operation into
// a new RTOP comes with the picture's recording.
//
// Failures: 1 "The process has run out of virtual memory" at
// "RTOP::duplicate( OP_RASTER_MGR *, GRAPHIC ** )".
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"

class RTOP : public GRAPHIC {
public:
    static constexpr Otype CLASS_ID = 30;
    static constexpr std::uint32_t BODY_SIZE = GRAPHIC::BODY_SIZE;
    static constexpr std::uint32_t LINK_SIZE = GRAPHIC::LINK_SIZE;

    // A new RTOP in no file (an empty op list), or a loaded one.
    explicit RTOP(const ImplConstr& ic);
    // A new RTOP in no file; null with 1 reported.
    static RTOP* create();

    Boolean isRtop() const override { return TRUE; }
    // The shape of the first operation (null without operations).
    void viewShape(GEOM_COMP** out) override;
    // A copy through GRAPHIC's copy step; in a duplication pass an RTOP
    // already copied is answered again (is_new FALSE).
    void duplicate(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new) override;
    void viewOutlineBBox(BBOX* out) override { viewBBox(out); }
    // Moves every operation by the point (GRAPHIC's own move does nothing).
    void moveBy(const FLOAT_POINT& delta) override { moveOpsBy(delta); }

    // The first operation (null: none).
    BRED_OP* viewFirstOp();
    // The float box of the first operation's shape (empty without one), and
    // the same truncated towards zero.
    void viewFloatBBox(FLOAT_BBOX* out);
    void viewBBox(BBOX* out);
};

// Registers the load constructor of RTOP (30).
void registerRtopClasses();
