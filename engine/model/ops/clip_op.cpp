// CLIP_OP: the image clip, and the conversion of a lens into one.
#include "engine/model/ops/clip_op.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_PERFORM = "CLIP_OP::_perform(  )";
constexpr const char* LOC_DUPLICATE = "CLIP_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_CONSTRUCTION_BEGIN = "CLIP_OP::noteConstructionBegin( LONG_POINT&, GEOM_COMP ** )";
constexpr const char* LOC_CONSTRUCTION_END = "CLIP_OP::noteConstructionEnd( )";
constexpr const char* LOC_LIMIT = "CLIP_OP::getLimitBBox( const LONG_POINT&, BBOX& )";
constexpr const char* LOC_SOURCE = "CLIP_OP::getSrcPixStore( PIX_STORE ** )";

// The Mask Out option of an op of the lens: its own answer, or for an op
// that paints through an interpreter the option byte it keeps in its body.
Boolean usesMaskOut(BRED_OP* op) {
    if (op->isUnbounded()) return TRUE;
    auto* painter = dynamic_cast<GRAPHIST_GI_OP*>(op);
    return painter && painter->viewInvertedFlag() ? TRUE : FALSE;
}

// The first op of the list, or null.
BRED_OP* firstOpOf(BRED_OP_LIST* list) {
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&first, &found);
    return found ? dynamic_cast<BRED_OP*>(first) : nullptr;
}

}  // namespace

CLIP_OP::CLIP_OP() : CLIP_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

CLIP_OP::CLIP_OP(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void CLIP_OP::scaleAbout(PICTURE*, OP_RASTER_MGR*, float x_factor, float y_factor, const LONG_POINT& anchor,
                         BRED_OP**) {
    scale(x_factor, y_factor, FLOAT_POINT(anchor));
}

void CLIP_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    CLIP_OP* copy = _duplicateWith<CLIP_OP>(mgr, &made, LOC_DUPLICATE, [] { return new (std::nothrow) CLIP_OP; });
    if (!copy) return;
    if (made) {
        // The copy makes its raster with mgr (a raster of mgr's file).
        copy->setOwnRasterMgr(mgr);
        setOpRasterMgr(mgr);
        _copyTo(copy);
        if (statusFailed()) {
            // A copy listed in the running duplication pass is the pass's.
            if (!ENTITY_TABLE::viewCurrent()) {
                ENGINE_ROUTINE;
                openLevel();
                delete copy;
            }
            return;
        }
        copy->setLinksOwned(TRUE);
    }
    if (ops_removed_) {
        copy->ops_removed_ = TRUE;
        ops_removed_ = FALSE;
    }
    *out = copy;
    if (is_new) *is_new = made;
}

void CLIP_OP::noteConstructionBegin(const LONG_POINT&, GEOM_COMP**) {
    reportInvalidInvocation(LOC_CONSTRUCTION_BEGIN);
}

void CLIP_OP::noteConstructionEnd() { reportInvalidInvocation(LOC_CONSTRUCTION_END); }

void CLIP_OP::_acqData() {
    ENGINE_ROUTINE;
    COLOR* foreground = theSession ? theSession->viewForegroundColor() : nullptr;
    if (foreground) setColor(foreground);
}

void CLIP_OP::getOffset(const LONG_POINT&, LONG_POINT& offset) { offset = LONG_POINT(0, 0); }

void CLIP_OP::getLimitBBox(const LONG_POINT&, BBOX&) { reportInvalidInvocation(LOC_LIMIT); }

void CLIP_OP::getSrcPixStore(PIX_STORE** store) {
    PICTURE* picture = viewPicture();
    if (!picture) {
        reportInvalidInvocation(LOC_SOURCE);
        return;
    }
    *store = picture->viewDisplayStore();
}

void CLIP_OP::refuse(std::int32_t message_id, const char* text) {
    askUser(message_id, text, USER_PROMPT_BUTTONS::Ok);
    reportError(STATUS_SILENT, "", LOC_PERFORM);
}

void CLIP_OP::_perform() {
    ENGINE_ROUTINE;
    converting_ = FALSE;
    if (viewLinksOwned()) return RASTER_OP::_perform();
    PICTURE* picture = viewPicture();
    const std::int16_t mode = picture ? picture->viewSelection()->viewMode() : SELECTION_NONE;
    if (mode == SELECTION_REGION) return RASTER_OP::_perform();
    if (mode != SELECTION_LENSES) return refuse(STR_CLIP_SELECTION_NOT_SUPPORTED, MSG_CLIP_SELECTION_NOT_SUPPORTED);
    convertLens();
}

void CLIP_OP::convertLens() {
    ENGINE_ROUTINE;
    converting_ = TRUE;
    GEOM_INTERP* brush = viewBrush();
    if (brush && brush->interpKind == GEOM_INTERP_KIND_BORDER)
        return refuse(STR_CLIP_SELECTION_NOT_SUPPORTED, MSG_CLIP_SELECTION_NOT_SUPPORTED);
    if (viewInvertedFlag()) return refuse(STR_CLIP_MASK_OUT_REFUSED, MSG_CLIP_MASK_OUT_REFUSED);
    LENS* lens = viewPicture()->viewSelection()->viewFirstLens();
    if (lens) {
        for (BRED_OP* op : lens->viewOps())
            if (usesMaskOut(op)) return refuse(STR_CLIP_MASK_OUT_OPS, MSG_CLIP_MASK_OUT_OPS);
    }
    RASTER_OP::_perform();
    // Nothing captured (no lens, or a lens without a shape): the lens keeps
    // its ops, or it would lose its look.
    if (statusFailed() || !lens || !viewRaster()) return;
    removeOpsOf(lens);
}

void CLIP_OP::removeOpsOf(LENS* lens) {
    ENGINE_ROUTINE;
    BRED_OP_LIST* list = lens->viewOpList();
    if (!list) return;
    for (BRED_OP* op = firstOpOf(list); op && !statusFailed(); op = firstOpOf(list)) {
        if (theSession) theSession->removeLensOp(lens, op);
        else lens->removeOp(op);
        // An editor that answers without taking the op out would keep the
        // walk on it for ever.
        if (!statusFailed() && firstOpOf(list) == op) reportInvalidInvocation(LOC_PERFORM);
        if (statusFailed()) break;
        ops_removed_ = TRUE;
    }
    if (!statusFailed()) return;
    // The ops already removed stay so; the clip goes.
    openLevel();
    dropClipShape();
}

void registerClipOpClass() {
    PERS_CLASS_FACTORY::registerClass(CLIP_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) CLIP_OP(ic);
                                      });
}
