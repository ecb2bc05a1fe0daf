// LINE_TOOL_OP (class id 250, body 204, links 28, kind 88): the Line tool's
// operation, a PAINT_OP that paints straight lines with the session's line
// brush in the foreground colour. Its layout is PAINT_OP's, nothing added.
//
//  1. acquireData (a line starts): the shape (link 2) := the session's
//     interactive line ("LineToolCurve", an open CONTROLLED_STR), the
//     interpreter (link 3) := the session's line brush, the shape's
//     anti-aliasing := the "Antialias" preference, the mask-out flag (body
//     48) := the session's region-layer flag, the channel pixel type (body
//     192) := the tool settings' choice, then PAINT_OP::_acqData (the
//     foreground colour and tool opacity of the moment, a tool-paint record
//     lent to the current picture). It takes neither the brush box's tip
//     nor its spacing. A failure clears both links again.
//  2. releaseData (the line ends, GRAPHIST_GI_OP's): PAINT_OP's release of
//     the record, then links 2 and 3 cleared, nothing deleted (both are the
//     session's).
//  3. duplicate: a LINE_TOOL_OP filled by PAINT_OP::_copyTo (1 "The process
//     has run out of virtual memory" at "LINE_TOOL_OP::duplicate(
//     OP_RASTER_MGR *, BRED_OP ** )").
#pragma once

#include <cstdint>

#include "engine/paint/paint_ops.h"

class LINE_TOOL_OP : public PAINT_OP {
public:
    static constexpr Otype CLASS_ID = 250;
    static constexpr std::uint32_t BODY_SIZE = 204;
    static constexpr std::uint32_t LINK_SIZE = 28;
    static constexpr std::int16_t KIND = 88;

    explicit LINE_TOOL_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    std::int16_t viewKind() const override { return KIND; }
    void acquireData() override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
};

// Registers LINE_TOOL_OP's load constructor and the session's "LineToolOp".
void registerLineToolOpClass();
