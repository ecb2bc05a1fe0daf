/*
 * Sets up straight-line painting from objects the session holds. acquireData links the cached
 * curve and the line brush, copies the session's flags and channel choice into the op, and runs
 * _acqData last; a failure there takes the links back. The remaining code copies the op and
 * registers it for loading and for the session's cache.
 */
#include "engine/paint/line_tool_op.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"

namespace {
constexpr const char* LOC_DUPLICATE = "LINE_TOOL_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
}

LINE_TOOL_OP::LINE_TOOL_OP(const ImplConstr& ic) : PAINT_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void LINE_TOOL_OP::acquireData() {
    ENGINE_ROUTINE;
    if (!theSession) return;
    auto* line = viewCachedObjectAs<GEOM_COMP>("LineToolCurve");
    if (statusFailed()) return;
    // Nothing has been linked yet on this or the two failure returns around it, so they need no
    // cleanup.
    if (!line) return;
    GEOM_INTERP* brush = nullptr;
    theSession->viewLineBrush(&brush);
    if (statusFailed()) return;
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    setPicture(picture);
    setStrokeShapeLink(line);
    setBrushLink(brush);
    line->setAntiAliased(theSession->isAntialiasOn());
    Boolean inverted = FALSE;
    theSession->viewRegionLayerFlag(&inverted);
    viewBody()[INVERTED_OFFSET] = inverted ? 1 : 0;
    // The channels painted: the tool settings' choice, as every painting
    // tool takes it.
    std::int32_t pixel_type = 0;
    theSession->viewToolOption(&pixel_type);
    setSCPixelType(pixel_type);
    if (!statusFailed()) _acqData();
    if (statusFailed()) {
        openLevel();
        // The release runs while shape, brush and picture are still linked; the links are cleared
        // after it, without deleting what they point to, because it all belongs to the session.
        _releaseData();
        setStrokeShapeLink(nullptr);
        setBrushLink(nullptr);
        setPicture(nullptr);
        viewBody()[INVERTED_OFFSET] = 0;
    }
}

void LINE_TOOL_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<LINE_TOOL_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) LINE_TOOL_OP; },
                              [this](LINE_TOOL_OP* copy, Boolean) { _copyTo(copy); });
}

void registerLineToolOpClass() {
    PERS_CLASS_FACTORY::registerLoadOf<LINE_TOOL_OP>();
    registerCachedObject("LineToolOp", makeCachedObject<LINE_TOOL_OP>);
}
