#include "engine/model/ops/bred_op.h"

#include "engine/foundation/objects/pers_object_file.h"

#include <new>
#include <vector>

#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/modifier_codes.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/model/picture/picture.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

Boolean GEOM_OP::press_shift = FALSE;
Boolean GEOM_OP::press_alt = FALSE;

// ---------------------------------------------------------------------------
// BRED_OP and BRED

BRED_OP::BRED_OP() : BRED_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

BRED_OP::BRED_OP(const ImplConstr& ic) : INT_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void BRED_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) {
    box = BBOX();
    if (border) *border = 0;
    if (margin) *margin = 0;
    if (extra) *extra = 0;
    reportInvalidInvocation("BRED_OP::viewRenderedBBox( BBOX&, short *, long *, \t\t\t\t\t\tlong * )");
}

Boolean BRED_OP::askSkipMissingPlugIn() {
    const std::string plug_in = "Plug-in \"" + viewPlugInName() + "\"";
    const std::string text = fillMessageText(SESSION::viewString(STR_MISSING_PLUG_IN), {plug_in});
    return askUser(STR_MISSING_PLUG_IN, text, USER_PROMPT_BUTTONS::OkCancel) == USER_PROMPT_ANSWER::Ok ? TRUE : FALSE;
}

BRED_OP_LIST::BRED_OP_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void BRED_OP::handleEvent(DOWN_EVENT&, BRED*, Boolean* is_op_completed) {
    *is_op_completed = TRUE;
    reportInvalidInvocation("BRED_OP::handleEvent( DOWN_EVENT& down_event,\t\t BRED *curr_bred_ptr, Boolean *is_op_completed_ptr )");
}
void BRED_OP::handleEvent(DRAG_EVENT&, BRED*, Boolean* is_op_completed) {
    *is_op_completed = TRUE;
    reportInvalidInvocation("BRED_OP::handleEvent( DRAG_EVENT& drag_event, BRED *curr_bred_ptr, Boolean *is_op_completed_ptr )");
}
void BRED_OP::handleEvent(UP_EVENT&, BRED*, Boolean* is_op_completed) {
    *is_op_completed = TRUE;
    reportInvalidInvocation("BRED_OP::handleEvent( UP_EVENT& up_event, BRED *curr_bred_ptr, Boolean *is_op_completed_ptr )");
}
void BRED_OP::handleEvent(AUX_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(MOTION_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(VL_KEY_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(MULTI_CLICK_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(ENTER_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(DRAG_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(EXIT_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(UP_EVENT&, Boolean* done) { *done = FALSE; }

Boolean BRED_OP::viewLinksOwned() const noexcept {
    return isValid() && viewBody()[LINKS_OWNED_OFFSET] != 0 ? TRUE : FALSE;
}

void BRED_OP::setLinksOwned(Boolean owned) noexcept {
    if (!isValid()) return;
    viewBody()[LINKS_OWNED_OFFSET] = owned ? 1 : 0;
}

const char* BRED_OP::viewOpName() const { return opKindName(viewKind()); }

namespace {

// The picture's region layer rebuilds its alpha over the picture, and the
// session refreshes the cursors.
void refreshRegionLayerOf(PICTURE* picture) {
    if (!picture) return;
    if (REGION_LAYER* layer = picture->viewRegionLayer()) {
        layer->refreshAll();
        if (statusFailed()) return;
    }
    if (theSession) theSession->updateCursors();
}

// The anchor truncated toward zero, its leading word kept.
LONG_POINT truncatedAnchor(const FLOAT_POINT& anchor) noexcept {
    LONG_POINT p(truncateToInt32(anchor.x), truncateToInt32(anchor.y));
    p.flag = anchor.flag;
    return p;
}

}  // namespace

void BRED_OP::refreshRegionLayer() {
    ENGINE_ROUTINE;
    if (!isRecordable()) return;
    PICTURE* current = nullptr;
    if (theSession) theSession->viewCurrentPicture(&current);
    picture_ = current;
    refreshRegionLayerOf(picture_);
    picture_ = nullptr;
}

void BRED_OP::refreshPictureRegionLayer(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (isRecordable()) refreshRegionLayerOf(picture);
}

void BRED_OP::duplicate(OP_RASTER_MGR*, BRED_OP** out, Boolean* is_new) {
    if (out) *out = nullptr;
    if (is_new) *is_new = FALSE;
    reportInvalidInvocation("BRED_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )");
}

void BRED_OP::performOn(BRED*) { reportInvalidInvocation("BRED_OP::performOn( BRED *br_ptr )"); }
void BRED_OP::replayOn(PICTURE*) { reportInvalidInvocation("BRED_OP::replayOn( PICTURE *pic_ptr )"); }

void BRED_OP::scaleAndMove(float x_factor, float y_factor, const FLOAT_POINT& anchor, const FLOAT_POINT& offset) {
    ENGINE_ROUTINE;
    scale(x_factor, y_factor, anchor);
    if (statusFailed()) return;
    moveBy(offset.x, offset.y);
}

void BRED_OP::scaleAbout(PICTURE*, OP_RASTER_MGR*, float x_factor, float y_factor, const LONG_POINT& anchor,
                         BRED_OP** replacement) {
    scale(x_factor, y_factor, anchor);
    if (replacement) *replacement = nullptr;
}

void BRED_OP::scaleBy(PICTURE* picture, OP_RASTER_MGR* mgr, const BBOX&, float x_factor, float y_factor,
                      const LONG_POINT& anchor, BRED_OP** replacement) {
    scaleAbout(picture, mgr, x_factor, y_factor, anchor, replacement);
}

void BRED_OP::moveBy(float, float) { reportInvalidInvocation("BRED_OP::moveBy( long x_disp, long y_disp )"); }
void BRED_OP::moveMaskBy(std::int32_t, std::int32_t) {
    reportInvalidInvocation("BRED_OP::moveMaskBy( long x_disp, long y_disp )");
}
void BRED_OP::scale(float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    scale(x_factor, y_factor, truncatedAnchor(anchor));
}
void BRED_OP::scale(float, float, const LONG_POINT&) {
    reportInvalidInvocation("BRED_OP::scale( float x_factor, float y_factor, \t\t\t\t const LONG_POINT& anchor_point )");
}
void BRED_OP::shear(float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    shear(x_factor, y_factor, truncatedAnchor(anchor));
}
void BRED_OP::shear(float, float, const LONG_POINT&) {
    reportInvalidInvocation("BRED_OP::shear( float x_factor, float y_factor, \t\t\t\t const LONG_POINT& anchor_point )");
}
void BRED_OP::rotate(float angle, const FLOAT_POINT& anchor) { rotate(angle, truncatedAnchor(anchor)); }
void BRED_OP::rotate(float, const LONG_POINT&) {
    reportInvalidInvocation("BRED_OP::rotate( float rotate_angle, \t\t\t\t  const LONG_POINT& anchor_point )");
}
void BRED_OP::flip(float angle, const FLOAT_POINT& anchor) { flip(angle, truncatedAnchor(anchor)); }
void BRED_OP::flip(float, const LONG_POINT&) {
    reportInvalidInvocation("BRED_OP::flip( float flip_angle, \t\t\t\tconst LONG_POINT& anchor_point )");
}
void BRED_OP::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&) {
    reportInvalidInvocation("BRED_OP::bilinear( const LONG_POINT& ul_pt, const LONG_POINT& ur_pt, const LONG_POINT& ll_pt, const LONG_POINT& lr_pt )");
}
void BRED_OP::perspective(const float[3][3]) { reportInvalidInvocation("BRED_OP::perspective(const float[3][3])"); }
void BRED_OP::perspective(const float, const float, const float) {
    reportInvalidInvocation("BRED_OP::perspective(const float, const float, const float)");
}
void BRED_OP::perspective(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&) {
    reportInvalidInvocation("BRED_OP::perspective(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&)");
}

ATTENUATOR* BRED_OP::attenuatorPtr() {
    reportInvalidInvocation("BRED_OP::attenuatorPtr()");
    return nullptr;
}
void BRED_OP::setAttenuator(ATTENUATOR*) { reportInvalidInvocation("BRED_OP::setAttenuator(ATTENUATOR *)"); }
Otype BRED_OP::SCPixelType() {
    reportInvalidInvocation("BRED_OP::SCPixelType()");
    return 0;
}
void BRED_OP::setSCPixelType(Otype) { reportInvalidInvocation("BRED_OP::setSCPixelType( Otype )"); }
void BRED_OP::viewDefaultBrush(std::int16_t*, std::int16_t*, std::int16_t*) {
    reportInvalidInvocation("BRED_OP::viewDefaultBrush( short*, short*, short*)");
}
void BRED_OP::viewUserBrush(std::int16_t*, std::int16_t*, std::int16_t*) {
    reportInvalidInvocation("BRED_OP::viewUserBrush( short*, short*, short* )");
}
void BRED_OP::setUserBrush(std::int16_t, std::int16_t, std::int16_t) {
    reportInvalidInvocation("BRED_OP::setUserBrush( short, short, short )");
}
void BRED_OP::viewDefaultOpacity(float*) { reportInvalidInvocation("BRED_OP::viewDefaultOpacity( float *opacity_ptr )"); }
void BRED_OP::viewUserOpacity(float*) { reportInvalidInvocation("BRED_OP::viewUserOpacity( float *opacity_ptr )"); }
void BRED_OP::setUserOpacity(float) { reportInvalidInvocation("BRED_OP::setUserOpacity( float opacity )"); }
void BRED_OP::viewDefaultSpacing(std::int32_t*) {
    reportInvalidInvocation("BRED_OP::viewDefaultSpacing( long *spacing_ptr )");
}
void BRED_OP::viewUserSpacing(std::int32_t*) { reportInvalidInvocation("BRED_OP::viewUserSpacing( long *spacing_ptr )"); }
void BRED_OP::setUserSpacing(std::int32_t) { reportInvalidInvocation("BRED_OP::setUserSpacing( long spacing)"); }

void BRED_OP::copyTo(BRED_OP* other) {
    if (other) INT_OBJECT::_copyTo(other);
}

Boolean BRED_OP::interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

Boolean BRED_OP::isNewerIn(PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b) {
    ENGINE_ROUTINE;
    const std::int32_t id = viewId();
    if (!a || !b || id <= 0) return FALSE;
    std::int32_t in_a = 0;
    std::int32_t in_b = 0;
    if (!a->viewEntityVersion(id, &in_a) || !b->viewEntityVersion(id, &in_b)) return FALSE;
    return in_b > in_a ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Kind names

const char* opKindName(std::int32_t kind, Boolean fill_interp) noexcept {
    static const char* const names[] = {
        "", "Erase", "Blur", "Sharpen", "Clone Image Clip", "Rasterize Image Clip", nullptr, nullptr,
        "Ras. Image Clip", "Posterize", "Magnify", "Reduce", "Threshold", "Color Spread", "Motion Blur", "Mosaic",
        "Add Noise", "Color Correct", "Maximum", "Minimum", "Median", "Average", "Negative", "Contrast",
        "Despeckle", "Emboss", "Gaussian Blur", "Find Edges", "Polygon Warp", "Histogram", "Equalize", "Smudge",
        "Gray Convert", "Cylinder", "Sphere", "Ripple", "Enhance Edges", "Trace Contours", "Pattern Fill", nullptr,
        "Airbrush", "Shadow", "Twirl", "Revolve Curve", "Photo Grain", "Diffuse", "Crystallize", "Pointillize",
        "", "Rotate Picture", "De-interlace", "Video Color", "Water", "Color Change", "Neon Brush", "Bucket Fill",
        "", "Area", "Define Clone", "Define Reveal", "Define Text", "Flip", "Free Str", "Grow",
        "Knot", "Move", "Opacity Spread", "Pick Color", "Poly Curve", "Polygon", "Polystr", "Rotate",
        "Scale", "Select", "Shear", "Soft Edge", "Zoom in", "Zoom out", "Perspective", "Scale",
        "Ras. Image Clip", "Grab hand", "Highli. Texture", "Selective Color Change", "Histogram", "End Points",
        "Tone Cast", "Unsharp Mask", "Line", "Border Fill", "Mask Move", "Scale", "Shear Effect", "Shift Effect",
        "Rotate Effect", "Scale Effect", "Flip Effect", "Perspective Effect", "Bezier curve", "Fetch Image",
        "Modfing text shape....", "Layout", "Color Fill", "Dodge", "Burn", "Fill Alternative Source", "Wave",
        "CWave", "3D Bevel...", "3D Column...",
    };
    static_assert(sizeof names / sizeof names[0] == 110);
    switch (kind) {
        case 6: return fill_interp ? "Brighten" : "Dodge";
        case 7: return fill_interp ? "Darken" : "Burn";
        case 39: return fill_interp ? "Color Fill" : "Paint";
        default: break;
    }
    return kind >= 0 && kind < 110 ? names[kind] : "";
}

void BRED::endOperation() noexcept {
    if (op_completed) ++recorded;
    op_in_progress = FALSE;
}

void BRED::perform(BRED_OP* op) {
    ++performed;
    if (dynamic_cast<DELETE_OP*>(op)) ++deletes;
    op->performOn(this);
}

// ---------------------------------------------------------------------------
// GEOM_OP

GEOM_OP::GEOM_OP() : GEOM_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

GEOM_OP::GEOM_OP(const ImplConstr& ic) : BRED_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

GEOM_OP::~GEOM_OP() { delete shape_; }

void GEOM_OP::noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) { *shape_ptr = nullptr; }

void GEOM_OP::forgetShape() noexcept {
    delete shape_;
    shape_ = nullptr;
    controller_ = nullptr;
    picture_ = nullptr;
}

void GEOM_OP::failConstruction(Boolean ended) {
    ENGINE_ROUTINE;
    // The clean-up runs on a level of its own; the failure stays below it.
    openLevel();
    noteConstructionFailure();
    if (ended && theSession) theSession->updateCursors();
    forgetShape();
}

void GEOM_OP::handleEvent(DOWN_EVENT& e, BRED* bred, Boolean* done) { _handleEvent(EVENT_DOWN, e, bred, done); }
void GEOM_OP::handleEvent(UP_EVENT& e, Boolean* done) { _handleEvent(EVENT_UP, e, controller_, done); }
void GEOM_OP::handleEvent(EXIT_EVENT& e, Boolean* done) { _handleEvent(EVENT_EXIT, e, controller_, done); }
void GEOM_OP::handleEvent(DRAG_EVENT& e, Boolean* done) { _handleEvent(EVENT_DRAG, e, controller_, done); }
void GEOM_OP::handleEvent(ENTER_EVENT& e, Boolean* done) { _handleEvent(EVENT_TYPE5, e, controller_, done); }
void GEOM_OP::handleEvent(MULTI_CLICK_EVENT& e, Boolean* done) {
    _handleEvent(EVENT_MULTI_CLICK, e, controller_, done);
}
void GEOM_OP::handleEvent(VL_KEY_EVENT& e, Boolean* done) { _handleEvent(EVENT_KEY, e, controller_, done); }
void GEOM_OP::handleEvent(MOTION_EVENT& e, Boolean* done) { _handleEvent(EVENT_MOTION, e, controller_, done); }
void GEOM_OP::handleEvent(AUX_EVENT& e, Boolean* done) { _handleEvent(EVENT_TYPE9, e, controller_, done); }

void GEOM_OP::_handleEvent(Otype event_type, Q418_EVENT& event, BRED* bred, Boolean* is_op_completed_ptr) {
    ENGINE_ROUTINE;
    if (theSession) theSession->event_handled = FALSE;
    struct MARK_HANDLED {
        ~MARK_HANDLED() {
            if (theSession) theSession->event_handled = TRUE;
        }
    } mark_handled;

    if (event_type == EVENT_DOWN && !shape_) {
        press_shift = hasShiftCode(event) ? TRUE : FALSE;
        press_alt = hasAltCode(event) ? TRUE : FALSE;
        controller_ = bred;
        picture_ = bred ? bred->viewPicture() : nullptr;
        LONG_POINT point(truncateToInt32(event.position.x), truncateToInt32(event.position.y));
        point.flag = event.position.flag;
        GEOM_COMP* made = nullptr;
        noteConstructionBegin(point, &made);
        if (statusFailed() || !made) {
            // A failure stays reported and the op is idle; without a shape
            // there is nothing to construct and the gesture ends.
            controller_ = nullptr;
            picture_ = nullptr;
            if (!statusFailed()) *is_op_completed_ptr = TRUE;
            return;
        }
        shape_ = made;
        live_update_ = shape_->viewLiveUpdate();
    }
    if (!shape_) {
        *is_op_completed_ptr = FALSE;
        return;
    }

    // The typed record of the event, filled by assignment so that the
    // position keeps its leading word (a key event is one already).
    auto fill = [&event](Q418_EVENT& record) { record = event; };
    Boolean finished = FALSE;
    switch (event_type) {
        case EVENT_DOWN: {
            DOWN_EVENT e;
            fill(e);
            shape_->handleEvent(e, &finished);
            break;
        }
        case EVENT_UP: {
            UP_EVENT e;
            fill(e);
            shape_->handleEvent(e, &finished);
            break;
        }
        case EVENT_EXIT: {
            EXIT_EVENT e;
            fill(e);
            shape_->handleEvent(e, &finished);
            break;
        }
        case EVENT_MULTI_CLICK: {
            MULTI_CLICK_EVENT e;
            fill(e);
            shape_->handleEvent(e, &finished);
            break;
        }
        case EVENT_KEY:
            shape_->handleEvent(static_cast<VL_KEY_EVENT&>(event), &finished);
            break;
        case EVENT_DRAG: {
            DRAG_EVENT e;
            fill(e);
            shape_->handleEvent(e);
            break;
        }
        case EVENT_TYPE5: {
            TYPE5_EVENT e;
            fill(e);
            shape_->handleEvent(e);
            break;
        }
        case EVENT_MOTION: {
            MOTION_EVENT e;
            fill(e);
            shape_->handleEvent(e);
            if (statusFailed()) {
                failConstruction(FALSE);
                return;
            }
            // Motion never finishes a construction nor moves the kept position.
            *is_op_completed_ptr = FALSE;
            return;
        }
        case EVENT_TYPE9: {
            TYPE9_EVENT e;
            fill(e);
            shape_->handleEvent(e);
            break;
        }
        default:
            reportError(GEOM_OP_UNKNOWN_EVENT, MSG_GEOM_OP_UNKNOWN_EVENT,
                        "GEOM_OP::_handleEvent( Otype event_type,\t\t Q418_EVENT& q418_event, Boolean "
                        "*is_op_completed_ptr )");
            failConstruction(FALSE);
            return;
    }
    if (statusFailed()) {
        failConstruction(FALSE);
        return;
    }
    event_word_ = event.position.flag;
    event_x_ = truncateToInt32(event.position.x);
    event_y_ = truncateToInt32(event.position.y);
    if (finished) {
        noteConstructionEnd();
        if (statusFailed()) {
            // The shape was complete: the gesture is over either way.
            *is_op_completed_ptr = TRUE;
            failConstruction(TRUE);
            return;
        }
        if (theSession) theSession->updateCursors();
        forgetShape();
    } else if (live_update_) {
        noteConstructionStep();
        if (statusFailed()) {
            failConstruction(FALSE);
            return;
        }
    }
    *is_op_completed_ptr = finished;
}

// ---------------------------------------------------------------------------
// DELETE_OP

void DELETE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) return;
    SELECTION* selection = picture->viewSelection();
    const std::int16_t mode = selection->viewMode();
    if (mode != SELECTION_LENSES && mode != SELECTION_MIXED) return;
    std::vector<LENS*> lenses;
    LINKED_LIST* list = selection->viewLensList();
    list->pushCursor();
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        lenses.push_back(static_cast<LENS*>(member));
    list->popCursor();
    picture->dropSelection(TRUE);
    for (LENS* lens : lenses) {
        if (statusFailed()) return;
        picture->removeLens(lens);
    }
}
