// The shape tools: SHAPE_OP, POLYGON_OP's working shape and its end, the
// polygon and curve tools (the selection step is in bred_op_selection.cpp).
#include "engine/model/ops/shape_op.h"

#include <new>

#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/curves/controlled_cur.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

// ---------------------------------------------------------------------------
// SHAPE_OP

SHAPE_OP::SHAPE_OP() : GEOM_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

// The three pointers stay the picture's property. Without a picture they are all null, so
// clearSelection and prepareWorkingShape test each one before using it.
void SHAPE_OP::borrowPictureParts() noexcept {
    selection_ = picture_ ? picture_->viewSelection() : nullptr;
    region_layer_ = picture_ ? picture_->viewRegionLayer() : nullptr;
    rband_layer_ = picture_ ? picture_->viewRbandRendLayer() : nullptr;
}

void SHAPE_OP::forgetPictureParts() noexcept {
    selection_ = nullptr;
    region_layer_ = nullptr;
    rband_layer_ = nullptr;
}

// The layers let go first, then the selection, and in mode 1 the region and its shape are deleted
// last, so neither is deleted while still listed. A failure while hiding the knots or emptying the
// rubber-band layer returns before the selection is cleared or anything is deleted.
void SHAPE_OP::clearSelection() {
    ENGINE_ROUTINE;
    if (!selection_) return;
    const std::int16_t mode = selection_->viewMode();
    if (mode == SELECTION_NONE) return;
    // Read now because the deletion below comes after clear. In the other modes it stays null and
    // no region is deleted here.
    REGION* region = mode == SELECTION_REGION ? selection_->viewRegion() : nullptr;
    // The lens's outline keeps no knots shown once it is no longer selected.
    if (mode == SELECTION_LENSES && rband_layer_) {
        GEOM_COMP* outline = rband_layer_->viewFirstShape(RBAND_KIND_SELECTION);
        if (outline && outline->isKnotsAllowed()) outline->hideKnots();
        if (statusFailed()) return;
    }
    if (rband_layer_) rband_layer_->removeAllShapes(RBAND_KIND_SELECTION);
    if (statusFailed()) return;
    if (region_layer_) region_layer_->removeAllRegions(TRUE);
    selection_->clear(TRUE);
    if (region) {
        // The shape is reached through the region, so its pointer is fetched before the region
        // goes.
        GEOM_COMP* shape = region->viewShape();
        delete region;
        delete shape;
    }
}

// An answer other than Ok counts as a refusal.
void SHAPE_OP::askTextLensConversion(Boolean* proceed) {
    const USER_PROMPT_ANSWER answer = askUser(STR_TEXT_LENS_CONVERSION, SESSION::viewString(STR_TEXT_LENS_CONVERSION),
                                              USER_PROMPT_BUTTONS::OkCancel);
    *proceed = answer == USER_PROMPT_ANSWER::Ok ? TRUE : FALSE;
}

POLYGON_OP::POLYGON_OP() {
    ENGINE_ROUTINE;
    // The nothrow form gives null instead of throwing, so a shortage of memory goes to the status
    // stack and the constructor still finishes with fill_ null, which the destructor's delete
    // accepts.
    fill_ = new (std::nothrow) FILL_INTERP;
    if (!fill_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "POLYGON_OP::POLYGON_OP( )");
}

POLYGON_OP::~POLYGON_OP() { delete fill_; }

void POLYGON_OP::noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) {
    *shape_ptr = prepareWorkingShape();
}

// The duplicate is prepared before the old selection is touched, so a failed duplicate or
// initForConstruction leaves that selection as it was. Registration on the layer comes after
// clearSelection, which would otherwise take the new shape off together with the old ones, since
// they share one kind.
GEOM_COMP* POLYGON_OP::prepareWorkingShape() {
    ENGINE_ROUTINE;
    if (!prototype) {
        reportInvalidInvocation("POLYGON_OP::noteConstructionBegin( const LONG_POINT&, GEOM_COMP** )");
        return nullptr;
    }
    borrowPictureParts();
    GEOM_COMP* copy = nullptr;
    Boolean is_new = FALSE;
    prototype->duplicate(&copy, nullptr, &is_new);
    if (statusFailed() || !copy) {
        forgetPictureParts();
        return nullptr;
    }
    copy->initForConstruction();
    if (!statusFailed()) copy->setAntiAliased(theSession ? theSession->isAntialiasOn() : FALSE);
    // Shift alone adds to, Alt alone cuts from, a selected region or lens;
    // anything else starts a new selection.
    if (!statusFailed() && selection_) {
        const std::int16_t mode = selection_->viewMode();
        // An exclusive or: with Shift alone over lenses (mode 2) it is true and the selection
        // stays, with both keys or neither it is false and the selection goes. Shift alone in mode
        // 3 clears it as well.
        const bool one_modifier = (press_shift != FALSE) != (press_alt != FALSE);
        if (!one_modifier || (mode != SELECTION_REGION && mode != SELECTION_LENSES)) clearSelection();
    }
    if (!statusFailed() && rband_layer_) rband_layer_->addShape(copy, RBAND_KIND_SELECTION, 0);
    if (statusFailed()) {
        // The copy is asked for its own layer because the failure may have come before or after it
        // was registered.
        openLevel();
        if (copy->viewRbandRendLayer()) copy->viewRbandRendLayer()->removeShape(copy, RBAND_KIND_SELECTION);
        delete copy;
        forgetPictureParts();
        return nullptr;
    }
    return copy;
}

void POLYGON_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    if (!shape_) return;
    GEOM_COMP* finished = shape_;
    shape_ = nullptr;  // this step's from here on
    finished->endConstruction();
    if (!statusFailed()) finished->hide(FALSE);
    // A vertex shape is registered again, so that its outline is drawn from
    // the finished geometry.
    RBAND_REND_LAYER* layer = finished->viewRbandRendLayer();
    // The cached loops are dropped while the shape is off the layer, so it is registered again
    // without loops left over from the drawing.
    if (!statusFailed() && layer && finished->isVertexBased()) {
        layer->removeShape(finished, RBAND_KIND_SELECTION);
        finished->dropCachedLoops(TRUE);
        if (!statusFailed()) layer->addShape(finished, RBAND_KIND_SELECTION, 0);
    }
    // Reached after a failure too: shape_ is already null, so this call is what takes charge of
    // the shape from here on.
    _selectFinishedShape(finished, "POLYGON_OP::noteConstructionEnd( )");
}

void POLYGON_OP::noteConstructionFailure() {
    ENGINE_ROUTINE;
    // The clean-up works on a level of its own; the failure that brought
    // the operation here stays for the caller.
    if (statusFailed()) openLevel();
    GEOM_COMP* shape = shape_;
    // Emptied before the hook runs, so the operation no longer points at a shape that is about to
    // be deleted.
    shape_ = nullptr;
    if (shape) {
        shape->endConstruction();
        discard(shape);
    }
    forgetShape();
    forgetPictureParts();
}


// ---------------------------------------------------------------------------
// The polygon and curve tools

namespace {

// The stored layout of the polygon prototype (the polyline's).
constexpr std::uint32_t POLYGON_BODY_SIZE = 72;
constexpr std::uint32_t POLYGON_LINK_SIZE = 16;

// The operation that serves the polygon and curve tools: the tool manager's
// knot-editing operation, when there is one.
BRED_OP* knotOpOr(BRED_OP* op) {
    // A missing session, tool manager or knot operation each leads back to the operation passed
    // in, so the callers, which pass themselves, get a usable pointer.
    TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
    BRED_OP* knot_op = tools ? tools->viewKnotOp() : nullptr;
    return knot_op ? knot_op : op;
}

}  // namespace

// The prototype is borrowed. Its static object is complete before this constructor ends, so at
// program exit it is destroyed after the static instance that points to it.
POLYSTR_OP::POLYSTR_OP() { prototype = viewPrototype(); }
POLYSTR_OP::~POLYSTR_OP() = default;
BRED_OP* POLYSTR_OP::viewServingOp() { return knotOpOr(this); }

POLYSTR_OP* POLYSTR_OP::viewInstance() {
    static POLYSTR_OP instance;
    return &instance;
}

CONTROLLED_STR* POLYSTR_OP::viewPrototype() {
    static CONTROLLED_STR polygon(
        TRUE, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, POLYGON_BODY_SIZE, POLYGON_LINK_SIZE));
    return &polygon;
}

POLYCUR_OP::POLYCUR_OP() { prototype = viewPrototype(); }
POLYCUR_OP::~POLYCUR_OP() = default;
BRED_OP* POLYCUR_OP::viewServingOp() { return knotOpOr(this); }

POLYCUR_OP* POLYCUR_OP::viewInstance() {
    static POLYCUR_OP instance;
    return &instance;
}

CONTROLLED_CUR* POLYCUR_OP::viewPrototype() {
    static CONTROLLED_CUR curve(
        TRUE, ImplConstr::detached(CONTROLLED_CUR::CLASS_ID, POLYCUR::BODY_SIZE, POLYCUR::LINK_SIZE));
    return &curve;
}

// ---------------------------------------------------------------------------
// TEMPLATE_SHAPE_OP

TEMPLATE_SHAPE_OP::~TEMPLATE_SHAPE_OP() {
    // prototype is public and may have been set to another shape, so it is emptied only when it
    // names the template about to be deleted.
    if (prototype == template_) prototype = nullptr;
    delete template_;
}

void TEMPLATE_SHAPE_OP::setTemplateShape(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    GEOM_COMP* copy = nullptr;
    // The copy is made before the old template is deleted. A failure therefore keeps the former
    // template and prototype, and the present template may itself be passed in.
    shape->getConstrainedCopy(&copy, TRUE);
    if (statusFailed()) return;
    delete template_;
    template_ = copy;
    prototype = copy;
}

void TEMPLATE_SHAPE_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    const bool alt = event.first_key == MODIFIER_ALT || event.second_key == MODIFIER_ALT;
    // The byte is written only when the body reaches it: a length of 64 gives 68 and passes, 63
    // gives 67 and is skipped. This happens before the press is passed on, because
    // prepareWorkingShape duplicates the prototype and the flag has to be set by then.
    if (template_ && template_->viewBody() &&
        template_->viewBodyLength() + 4 > static_cast<std::int32_t>(ALT_BYTE_OFFSET)) {
        template_->viewBody()[ALT_BYTE_OFFSET] = alt ? 1 : 0;
        template_->markChanged();
    }
    POLYGON_OP::handleEvent(event, bred, is_op_completed);
}
