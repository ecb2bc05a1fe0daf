// FREESTR_OP: the lasso tool's operation.
#include "engine/model/ops/freehand_region_op.h"

#include <new>
#include <vector>

#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"

namespace {

// Turns a finished lasso stroke into a selection shape. The constructor makes the prototype stroke
// that the tool keeps; at the release noteConstructionEnd takes the working shape out of shape_,
// derives a result from its vertices, puts that in the stroke's place on the rubber-band layer and
// hands it to _selectFinishedShape. From the moment shape_ is cleared, the local stroke pointer is
// the one to pass on or delete on each way out.
constexpr const char* LOC_END = "FREESTR_OP::noteConstructionEnd( )";
constexpr const char* LOC_CTOR = "FREESTR_OP::FREESTR_OP( )";
// Outlines with more vertices than this are cleaned through the loop set.
constexpr std::int32_t CLEANING_THRESHOLD = 7;

}  // namespace

FREESTR_OP::FREESTR_OP() {
    ENGINE_ROUTINE;
    prototype_.reset(new (std::nothrow) FREEHAND_STR(
        TRUE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE, FREEHAND_STR::LINK_SIZE)));
    if (!prototype_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CTOR);
    // The inherited pointer is only an alias: prototype_ owns the stroke. Both are null when the
    // allocation failed.
    prototype = prototype_.get();
}

// Defined here because unique_ptr needs the complete FREEHAND_STR to delete it, and the header
// only declares the class.
FREESTR_OP::~FREESTR_OP() = default;

BRED_OP* FREESTR_OP::viewServingOp() {
    TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
    BRED_OP* knot_op = tools ? tools->viewKnotOp() : nullptr;
    return knot_op ? knot_op : this;
}

void FREESTR_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    auto* stroke = dynamic_cast<FREEHAND_STR*>(shape_);
    if (!stroke) {
        reportError(FREESTR_OP_NO_POLYGON, MSG_FREESTR_OP_NO_POLYGON, LOC_END);
        return;
    }
    const Q418_CANVAS* canvas = controller_ ? controller_->viewCanvas() : nullptr;
    // Two screen pixels in picture units: at a zoom factor of 3 epsilon is 6.
    epsilon_ = 2.0f * (canvas ? canvas->viewZoomFactor() : 1.0f);

    // A failure from here on ends the stroke too (the selection step discards
    // it), so that no finished stroke is left to take the next events.
    shape_ = nullptr;
    stroke->endConstruction();
    if (statusFailed()) return _selectFinishedShape(stroke, LOC_END);
    stroke->hide(FALSE);
    if (statusFailed()) return _selectFinishedShape(stroke, LOC_END);
    const std::int32_t n = stroke->viewNumVertices();
    std::vector<FLOAT_POINT> points(static_cast<std::size_t>(n > 0 ? n : 0));
    for (std::int32_t i = 0; i < n; ++i) stroke->viewVertexAt(i, points[static_cast<std::size_t>(i)]);
    if (statusFailed()) return _selectFinishedShape(stroke, LOC_END);

    // The freehand outline made into proper loops.
    GEOM_COMP* result = nullptr;
    if (n > CLEANING_THRESHOLD) {
        SHAPE_SET_CAL loops(points.data(), n, epsilon_);
        if (statusFailed()) return _selectFinishedShape(stroke, LOC_END);
        LOOP_LIST* list = loops.viewLoops();
        LOOP* first = list && list->viewNumLoops() > 0 ? list->viewLoopAt(0) : nullptr;
        // A smaller first loop leaves result null, so a 20-vertex stroke can still end up as the
        // plain duplicate below.
        if (first && first->viewNumOfElmts() > 3) {
            loops.makeIntoAShape(&result);
            if (statusFailed()) return _selectFinishedShape(stroke, LOC_END);
        }
    }
    // Strokes of 3 to 7 vertices come straight here, uncleaned.
    if (n > 2 && !result) {
        Boolean is_new = FALSE;
        stroke->duplicate(&result, nullptr, &is_new);
        if (statusFailed()) {
            delete result;
            return _selectFinishedShape(stroke, LOC_END);
        }
    }
    // Read while the stroke exists: the layer is needed again after the stroke is deleted, to add
    // the result.
    RBAND_REND_LAYER* layer = stroke->viewRbandRendLayer();
    if (layer) layer->removeShape(stroke, RBAND_KIND_SELECTION);
    if (!result) {
        delete stroke;
        forgetPictureParts();
        return;
    }
    result->dropCachedLoops(FALSE);
    result->setAntiAliased(stroke->isAntiAliased());
    delete stroke;
    // After a failure the result is not shown, but it still goes to the selection step.
    if (!statusFailed() && layer) layer->addShape(result, RBAND_KIND_SELECTION, 0);
    _selectFinishedShape(result, LOC_END);
}
