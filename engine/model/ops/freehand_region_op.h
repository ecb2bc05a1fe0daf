// FREESTR_OP (kind 62): the operation of the lasso tool (tool code 153). The
// user draws a closed freehand stroke; at the release the outline is cleaned
// up into proper loops and then makes a new lens or is added to, or cut out
// of, the selected region or lens.
//
// The construction end:
//   1. Without a working shape: -28700 "Polygon not set".
//   2. epsilon := 2 x the zoom factor of the window's canvas (picture pixels
//      per screen pixel; 1 without a canvas).
//   3. The stroke is finished (endConstruction) and hidden.
//   4. More than 7 vertices: a loop set of the vertices with epsilon, made
//      into a shape when its first loop has more than three elements. More
//      than 2 vertices and no shape yet: a duplicate of the stroke.
//   5. No result (a click, a stroke of two points or fewer): the stroke is
//      taken off the rubber-band layer and deleted; nothing else happens.
//   6. Otherwise the result keeps its cached loops, takes the stroke's
//      anti-aliased flag and the stroke's place on the rubber-band layer;
//      the stroke is deleted.
//   7. The result becomes the selection: a new lens, or added to or cut out
//      of the selected region or lens (POLYGON_OP's selection step, reported
//      at this operation's location; -28702 "Invalid selection mode" for a
//      selection of groups or RTOPs).
//
// The prototype belongs to the tool, which the session makes once and keeps
// while it lives (the process-wide prototype of the design: made closed,
// class id 12, no object file).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/model/ops/bred_op.h"

class FREEHAND_STR;

inline constexpr Status_Code FREESTR_OP_NO_POLYGON = -28700;
inline constexpr const char* MSG_FREESTR_OP_NO_POLYGON = "Polygon not set";
inline constexpr Status_Code FREESTR_OP_BAD_SELECTION_MODE = SHAPE_OP_BAD_SELECTION_MODE;

class FREESTR_OP : public POLYGON_OP {
public:
    // The prototype: a closed FREEHAND_STR without a file (1 when it cannot
    // be made).
    FREESTR_OP();
    ~FREESTR_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_FREEHAND_REGION; }
    // The session's knot-editing operation (this one without a tool
    // manager or knot operation).
    BRED_OP* viewServingOp() override;
    Boolean isRegionTool() override { return TRUE; }
    // The cleaning of the outline and the selection step (the top of the
    // file).
    void noteConstructionEnd() override;

    FREEHAND_STR* viewPrototype() const noexcept { return prototype_.get(); }
    // The epsilon of the last cleaning.
    float viewEpsilon() const noexcept { return epsilon_; }

private:
    std::unique_ptr<FREEHAND_STR> prototype_;
    float epsilon_ = 0.0f;
};
