/*
 * Routes a window's events to an edit op, runs ops on request and records the finished ones on the
 * picture. A BRED picks the op in startOp(), passes events on through forwardEvent() and closes
 * the gesture in _endOp(), which hands recordable ops to _record(); perform() runs an op in one go
 * and records it the same way. GEOM_OP turns the events into a shape under construction, BRED_OP
 * supplies the defaults, and BRED_LIST closes windows together with their pictures. Failures
 * travel through the status calls, so steps are guarded by statusFailed() and clean-up runs on a
 * level opened with openLevel().
 */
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
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/picture/mask_scene.h"
#include "engine/model/picture/picture.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"

// Both modifier flags are static, so every GEOM_OP shares them. They are taken from the press that
// starts a shape and keep their values until the next such press.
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

// The outputs are cleared before the report, so a caller that reads them after the failure still
// finds an empty box and zeros. The three pointers may be null; the box may not.
void BRED_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) {
    box = BBOX();
    if (border) *border = 0;
    if (margin) *margin = 0;
    if (extra) *extra = 0;
    reportInvalidInvocation("BRED_OP::viewRenderedBBox( BBOX&, short *, long *, \t\t\t\t\t\tlong * )");
}

// The name is put in quotes before it is filled into the message, so a plug-in called X reads as
// Plug-in "X". TRUE means the user pressed Ok; every other answer counts as a refusal.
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

// The press, drag and release that carry a BRED have to be supplied by the op itself. The
// completed flag is set before the report, so the gesture does not stay open on an op that cannot
// handle it.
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
// These defaults decline the event without an error. Answering FALSE keeps the gesture open,
// because forwardEvent() calls _endOp() only when the flag comes back set.
void BRED_OP::handleEvent(AUX_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(MOTION_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(VL_KEY_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(MULTI_CLICK_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(ENTER_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(DRAG_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(EXIT_EVENT&, Boolean* done) { *done = FALSE; }
void BRED_OP::handleEvent(UP_EVENT&, Boolean* done) { *done = FALSE; }

// The flag is one byte inside the object's body, so it can be reached only while the object is
// valid. An invalid object reads as not owning its links, and setLinksOwned() leaves it alone.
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
        // A failed rebuild returns before the cursors are refreshed, with the failure left for the
        // caller to see.
        layer->refreshAll();
        if (statusFailed()) return;
    }
    if (theSession) theSession->updateCursors();
}

// The anchor truncated toward zero, its leading word kept.
LONG_POINT truncatedAnchor(const FLOAT_POINT& anchor) noexcept {
    // Truncation goes toward zero on both sides of the origin: 2.7 becomes 2 and -2.7 becomes -2.
    // The point is built from its coordinates alone, so the flag has to be copied separately.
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
    // picture_ is borrowed from the session for this one call and cleared again at the end, so the
    // op keeps no pointer to a picture that may be closed later. With no session it is null and
    // the refresh does nothing.
    picture_ = current;
    refreshRegionLayerOf(picture_);
    picture_ = nullptr;
}

void BRED_OP::refreshPictureRegionLayer(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (isRecordable()) refreshRegionLayerOf(picture);
}

// Both outputs are cleared first. recordOnOpList() depends on this: after a failure it deletes a
// copy that is not null and not attached.
void BRED_OP::duplicate(OP_RASTER_MGR*, BRED_OP** out, Boolean* is_new) {
    if (out) *out = nullptr;
    if (is_new) *is_new = FALSE;
    reportInvalidInvocation("BRED_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )");
}

// An op has to supply performOn() to be run by BRED::perform(); the default reports a failure,
// which sends perform() into its clean-up.
void BRED_OP::performOn(BRED*) { reportInvalidInvocation("BRED_OP::performOn( BRED *br_ptr )"); }
void BRED_OP::replayOn(PICTURE*) { reportInvalidInvocation("BRED_OP::replayOn( PICTURE *pic_ptr )"); }

void BRED_OP::scaleAndMove(float x_factor, float y_factor, const FLOAT_POINT& anchor, const FLOAT_POINT& offset) {
    ENGINE_ROUTINE;
    // Scaling comes first, so the offset itself is not scaled. With a factor of 2 about 0 and an
    // offset of 10, a point at 5 ends at 20; moving first would put it at 30.
    scale(x_factor, y_factor, anchor);
    if (statusFailed()) return;
    moveBy(offset.x, offset.y);
}

void BRED_OP::scaleAbout(PICTURE*, OP_RASTER_MGR*, float x_factor, float y_factor, const LONG_POINT& anchor,
                         BRED_OP** replacement) {
    scale(x_factor, y_factor, anchor);
    // The op was scaled in place, and a null replacement tells the caller to go on using the same
    // object. The picture and the raster manager are not needed for that.
    if (replacement) *replacement = nullptr;
}

void BRED_OP::scaleBy(PICTURE* picture, OP_RASTER_MGR* mgr, const BBOX&, float x_factor, float y_factor,
                      const LONG_POINT& anchor, BRED_OP** replacement) {
    // The box plays no part in the default; the result is that of scaleAbout() with the same
    // factors and anchor.
    scaleAbout(picture, mgr, x_factor, y_factor, anchor, replacement);
}

void BRED_OP::moveBy(float, float) { reportInvalidInvocation("BRED_OP::moveBy( long x_disp, long y_disp )"); }
void BRED_OP::moveMaskBy(std::int32_t, std::int32_t) {
    reportInvalidInvocation("BRED_OP::moveMaskBy( long x_disp, long y_disp )");
}
// In scale, shear, rotate and flip the float anchor is cut to whole units and passed to the
// LONG_POINT form, so that form does the work for both. An anchor at 10.9 acts as one at 10.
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

// After the report the answer is null, so a caller has to check it before use.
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

// Compares the versions that two files hold of this object. An object without a positive id, a
// missing file or a failed lookup gives FALSE. Versions 3 in a and 5 in b give TRUE, while 5 and 5
// give FALSE, since an equal version is not newer.
Boolean BRED_OP::isNewerIn(CHANGE_RECORD&, PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b) {
    ENGINE_ROUTINE;
    const std::int32_t id = viewId();
    if (!a || !b || id <= 0) return FALSE;
    std::int32_t in_a = 0;
    std::int32_t in_b = 0;
    if (!PERS_OBJECT_FILE::viewEntityVersions(a, b, id, &in_a, &in_b)) return FALSE;
    return in_b > in_a ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Kind names

const char* opKindName(std::int32_t kind, Boolean fill_interp) noexcept {
    // The index is the kind number, so an entry may not be moved or dropped. The null entries at
    // 6, 7 and 39 are never returned: the switch below answers those kinds first, because their
    // names depend on fill_interp.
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
    // Ties the table to the bound 110 used in the lookup at the end. A new entry needs both
    // numbers raised, or the build stops here.
    static_assert(sizeof names / sizeof names[0] == 110);
    switch (kind) {
        case 6: return fill_interp ? "Brighten" : "Dodge";
        case 7: return fill_interp ? "Darken" : "Burn";
        case 39: return fill_interp ? "Color Fill" : "Paint";
        default: break;
    }
    // A number outside the table gives an empty string and not null: kind 109 reads the last
    // entry, while 110 and -1 both give "". Callers can use the result as text without a check.
    return kind >= 0 && kind < 110 ? names[kind] : "";
}

// ---------------------------------------------------------------------------
// BRED

Boolean BRED::last_recorded_was_rotation = FALSE;

namespace {

// Kinds that open and close no progress display of their own: plug-in,
// select, zoom in and zoom out.
bool isQuietKind(std::int16_t kind) noexcept {
    return kind == OP_KIND_PLUG_IN || kind == OP_KIND_SELECT || kind == OP_KIND_ZOOM_IN || kind == OP_KIND_ZOOM_OUT;
}

// The members of a plain list in order, the list's cursor saved and put back.
template <typename T>
std::vector<T*> listedMembers(LINKED_LIST* list) {
    std::vector<T*> out;
    // Walking the list moves its cursor, so a caller in the middle of a walk of its own would lose
    // its place without the save. The members are copied out, which lets callers remove or delete
    // them while they loop over the result. If the cursor cannot be saved, the result is empty.
    list->pushCursor();
    if (statusFailed()) return out;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) out.push_back(static_cast<T*>(member));
    list->popCursor();
    return out;
}

}  // namespace

BRED::BRED(CanvasPane* pane, CanvasDoc* document, Boolean browse_only)
    : CANVAS_WINDOW(pane, document), picture_(document ? document->viewPicture() : nullptr),
      browse_only_(browse_only), pane_(pane), document_(document) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    // The window shows the picture on its canvas, which gives the canvas
    // layers of the picture's overlays.
    if (pane_ && picture_) {
        // A canvas supplied by the pane is used as it is. Without one the window builds its own
        // from the picture as base layer, and only when the pane reports a size above zero.
        if (Q418_CANVAS* canvas = pane_->attachPicture(picture_)) canvas_ = canvas;
        std::int32_t width = 0, height = 0;
        // Width and height stay 0 when a canvas is already there, which is what makes the test
        // below skip the window's own set-up.
        if (!canvas_) pane_->viewCanvasSize(&width, &height);
        if (width > 0 && height > 0) {
            setBaseRendLayer(picture_, TRUE);
            if (statusFailed()) return;
            canvas_ = viewWindowCanvas();
        }
    }
    if (!statusFailed()) addCanvasLayers(canvas_);
    // The pane and the document learn of this BRED only when all the steps above have worked, so a
    // failed construction is not announced to them.
    if (statusFailed()) return;
    if (pane_) pane_->setBred(this);
    if (document_) document_->setBred(this);
}

// Sets the controller's flag and the pane's copy together; setting one alone would let them
// disagree about whether the gesture is over.
void BRED::setPaneOpCompleted(Boolean completed) {
    pane_op_completed = completed;
    if (pane_) pane_->setOpCompleted(completed);
}

BRED::~BRED() {
    // The layers come off while the canvas pointer is still held, then the pane and the document
    // are told to forget this object before it goes away.
    removeCanvasLayers();
    if (pane_) pane_->setBred(nullptr);
    if (document_) document_->setBred(nullptr);
    if (current_op) current_op->releaseHook();
    if (theSession) {
        BRED* current = nullptr;
        theSession->viewCurrentBred(&current);
        // Another window may have become the current one in the meantime, so the session's pointer
        // is cleared only if it still refers to this object.
        if (current == this) theSession->setCurrentBred(nullptr);
    }
}

// Gives the reduction as a whole number: a zoom level of -3 gives 1 - (-3) = 4, while level 0,
// every enlargement and a missing canvas give 1.
std::int32_t BRED::viewScaleFactor() const noexcept {
    const std::int32_t n = canvas_ ? canvas_->viewZoomLevel() : 0;
    return n < 0 ? 1 - n : 1;
}

// Levels count up from 0 at actual size: level 2 gives 3.0, level 0 gives 1.0, and level -3 gives
// 1 / 4 = 0.25. The divisor is at least 2 for a negative level, so it cannot be zero.
float BRED::viewZoomScale() const noexcept {
    const std::int32_t n = canvas_ ? canvas_->viewZoomLevel() : 0;
    return n >= 0 ? static_cast<float>(n + 1) : 1.0f / static_cast<float>(1 - n);
}

// Changes the event in place, so it must run once per event. forwardEvent() and the drag handler
// each do it on their own path, and a second pass at a factor of 2 would move a point at 10 to 40
// instead of 20.
void BRED::scaleEvent(Q418_EVENT& event) const noexcept {
    const float factor = canvas_ ? canvas_->viewZoomFactor() : 1.0f;
    event.position.x *= factor;
    event.position.y *= factor;
}

// Puts the controller back to idle after a failure. The op gives up its data but is not deleted.
// Callers open a status level first, so that these steps run and the original failure stays
// reported below.
void BRED::abortOp() {
    ENGINE_ROUTINE;
    if (current_op) current_op->releaseData();
    current_op = nullptr;
    op_completed = TRUE;
    setPaneOpCompleted(TRUE);
    op_in_progress = FALSE;
    if (theSession) theSession->setCurrentOp(nullptr);
}

Boolean BRED::startOp(Otype event_type, Q418_EVENT& event, const char* location) {
    ENGINE_ROUTINE;
    // An op already chosen, as on entering the window, is kept for a press or a motion. A key asks
    // the session again for its current tool, even if an op was chosen before.
    if (!current_op || event_type == EVENT_KEY) {
        if (theSession) {
            theSession->setCurrentBred(this);
            current_op = theSession->viewCurrentTool();
            theSession->setCurrentOp(current_op);
        }
    }
    if (!current_op) return FALSE;
    if (event_type == EVENT_DOWN) {
        alternate_taken = FALSE;
        if (event.first_key == MODIFIER_ALT || event.second_key == MODIFIER_ALT) {
            // The swap happens only at the press, so pressing Alt later in the gesture changes
            // nothing. An op that names itself as its alternate counts as having none.
            if (BRED_OP* alternate = current_op->viewAlternateOp(); alternate && alternate != current_op) {
                current_op = alternate;
                alternate_taken = TRUE;
                if (theSession) theSession->setCurrentOp(current_op);
            }
        }
    }
    const Boolean modifies = current_op->modifiesPicture();
    // The refusal comes before acquireData() and softCommit(), so there is nothing to give back or
    // undo. Key events are not refused at this point.
    if (event_type != EVENT_KEY && modifies && browse_only_) {
        reportError(BRED_BROWSE_ONLY, MSG_BRED_BROWSE_ONLY, location);
        return FALSE;
    }
    // Paired with releaseData(), which _endOp() calls when the gesture succeeds and abortOp() when
    // it fails.
    current_op->acquireData();
    // The checkpoint has to come before the picture is unfolded and changed, or there would be no
    // earlier state to return to. A key event takes one even when the op itself does not modify
    // the picture.
    if (!statusFailed() && picture_ && (modifies || event_type == EVENT_KEY)) picture_->softCommit();
    if (!statusFailed() && picture_ && modifies) picture_->unfoldForEdit();
    return statusFailed() ? FALSE : TRUE;
}

void BRED::forwardEvent(Otype event_type, Q418_EVENT& event) {
    ENGINE_ROUTINE;
    // The local copy outlives the gesture: _endOp() and abortOp() clear current_op, and the
    // failure branch below still has to ask which op was running.
    BRED_OP* op = current_op;
    scaleEvent(event);
    if (event_type == EVENT_UP && theSession) theSession->updateProgressBarText(op);
    if (theSession) theSession->setCurrentOp(op);
    op_completed = FALSE;
    switch (event_type) {
        // Only the press hands over the BRED. Ops that need it later have to remember it, as
        // GEOM_OP does in controller_.
        case EVENT_DOWN: op->handleEvent(static_cast<DOWN_EVENT&>(event), this, &op_completed); break;
        case EVENT_UP: op->handleEvent(static_cast<UP_EVENT&>(event), &op_completed); break;
        case EVENT_EXIT: op->handleEvent(static_cast<EXIT_EVENT&>(event), &op_completed); break;
        case EVENT_TYPE5: op->handleEvent(static_cast<ENTER_EVENT&>(event), &op_completed); break;
        case EVENT_MULTI_CLICK: op->handleEvent(static_cast<MULTI_CLICK_EVENT&>(event), &op_completed); break;
        case EVENT_KEY: op->handleEvent(static_cast<VL_KEY_EVENT&>(event), &op_completed); break;
        case EVENT_MOTION: op->handleEvent(static_cast<MOTION_EVENT&>(event), &op_completed); break;
        case EVENT_TYPE9: op->handleEvent(static_cast<AUX_EVENT&>(event), &op_completed); break;
        default: break;
    }
    if (!statusFailed() && op_completed) _endOp();
    if (!statusFailed()) {
        // The session knows the current op only while an event is being handled; it is set again
        // when the next event is forwarded.
        if (theSession) theSession->setCurrentOp(nullptr);
        return;
    }
    // The failure stays reported below the clean-up.
    openLevel();
    // A failed release may have left a modifying op's work half applied, so the picture is rebuilt
    // from its op layers. The op's data is released first and current_op cleared, which keeps
    // abortOp() from releasing it a second time.
    if (event_type == EVENT_UP && op && op->modifiesPicture() && picture_) {
        if (current_op) current_op->releaseData();
        picture_->rebuildFromOpLayers();
        current_op = nullptr;
    }
    abortOp();
}

void BRED::startAndForward(Otype event_type, Q418_EVENT& event, const char* location) {
    ENGINE_ROUTINE;
    // Only the first event of a gesture starts an op. Later ones, such as the second press of a
    // shape built from several clicks, go straight to the op already running.
    if (!op_in_progress) {
        if (!startOp(event_type, event, location)) {
            // A refused motion leaves the op chosen and the controller idle;
            // a refused press or key aborts.
            if (event_type != EVENT_MOTION && statusFailed()) {
                openLevel();
                abortOp();
            }
            return;
        }
        op_in_progress = TRUE;
    }
    if (current_op) forwardEvent(event_type, event);
    setPaneOpCompleted(op_completed);
}

void BRED::handleEvent(DOWN_EVENT& event) {
    startAndForward(EVENT_DOWN, event, "BRED::handleEvent( DOWN_EVENT &down_event )");
    if (theSession) theSession->setCurrentOp(nullptr);
}

void BRED::handleEvent(MOTION_EVENT& event) {
    startAndForward(EVENT_MOTION, event, "BRED::handleEvent( MOTION_EVENT &motion_event )");
}

void BRED::handleEvent(VL_KEY_EVENT& event) {
    startAndForward(EVENT_KEY, event, "BRED::handleEvent( VL_KEY_EVENT &key_event )");
}

// The result tells whether an op was there to receive the event, not whether it succeeded. A
// release, multi-click or auxiliary event without a gesture is dropped.
Boolean BRED::forwardWhileActive(Otype event_type, Q418_EVENT& event) {
    ENGINE_ROUTINE;
    if (!op_in_progress || !current_op) return FALSE;
    forwardEvent(event_type, event);
    setPaneOpCompleted(op_completed);
    return TRUE;
}

void BRED::handleEvent(UP_EVENT& event) { forwardWhileActive(EVENT_UP, event); }
void BRED::handleEvent(MULTI_CLICK_EVENT& event) { forwardWhileActive(EVENT_MULTI_CLICK, event); }
void BRED::handleEvent(AUX_EVENT& event) { forwardWhileActive(EVENT_TYPE9, event); }

void BRED::handleEvent(EXIT_EVENT& event) {
    ENGINE_ROUTINE;
    // An op still running after the exit keeps its state, so a gesture can leave the window and
    // come back. In every other case the op and the cursor are let go.
    if (forwardWhileActive(EVENT_EXIT, event) && op_in_progress) return;
    current_op = nullptr;
    alternate_taken = FALSE;
    setCursorFor(nullptr);
}

void BRED::handleEvent(DRAG_EVENT& event) {
    ENGINE_ROUTINE;
    if (!op_in_progress) return;
    if (!current_op && theSession) current_op = theSession->viewCurrentTool();
    if (!current_op) return;
    scaleEvent(event);
    // A drag never ends an op: the completed flag is not looked at.
    Boolean completed = FALSE;
    current_op->handleEvent(event, &completed);
    if (!statusFailed()) return;
    // The abort every failure takes (the op's data is released too, so a
    // failed drag leaves nothing borrowed behind).
    openLevel();
    alternate_taken = FALSE;
    abortOp();
}

void BRED::handleEvent(ENTER_EVENT& event) {
    ENGINE_ROUTINE;
    // A running op receives the enter event itself; choosing a tool again would replace it in the
    // middle of its gesture.
    if (forwardWhileActive(EVENT_TYPE5, event)) return;
    BRED_OP* op = theSession ? theSession->viewCurrentTool() : nullptr;
    alternate_taken = FALSE;
    if (op && (event.first_key == MODIFIER_CONTROL || event.second_key == MODIFIER_CONTROL)) {
        if (BRED_OP* alternate = op->viewAlternateOp(); alternate && alternate != op) {
            op = alternate;
            alternate_taken = TRUE;
        }
    }
    BRED* active = nullptr;
    // Must be read before setCurrentBred() below puts this window in its place, since afterwards
    // the test against this could never succeed.
    if (theSession) theSession->viewCurrentBred(&active);
    // A tool that modifies pictures is not offered on entering a window other than the session's
    // current one. The cursor is then set for no op, and the next press asks the session for its
    // tool.
    if (op && op->modifiesPicture() && active && active != this) {
        op = nullptr;
        alternate_taken = FALSE;
    }
    setCursorFor(op);
    // startOp() keeps a current_op it finds, so the op chosen here is also the one that a
    // following press begins with.
    current_op = op;
    if (theSession) theSession->setCurrentBred(this);
}

void BRED::_endOp() {
    ENGINE_ROUTINE;
    if (!op_in_progress) return;
    BRED_OP* op = current_op;
    if (!op) {
        op_in_progress = FALSE;
        return;
    }
    const Boolean recordable = op->isRecordable();
    const Boolean modifies = op->modifiesPicture();
    // Stays set until updateCursors() has been called, so after a failure on the way it still
    // shows that a refresh is owed.
    if (recordable || modifies) cursor_refresh_pending_ = TRUE;
    if (recordable && picture_) {
        SELECTION* selection = picture_->viewSelection();
        // An RTOP selection has to go before recording: _record() reads the selection mode again
        // and has no case for SELECTION_RTOPS, so it would report a bad mode.
        if (!selection || selection->viewMode() == SELECTION_RTOPS) picture_->dropSelection(TRUE);
        if (!statusFailed()) _record(op);
    }
    // The refresh follows the recording, so the session shows the picture with the new record in
    // place.
    if (!statusFailed() && modifies && theSession) theSession->refreshPicture(picture_);
    if (!statusFailed() && (recordable || modifies)) {
        if (theSession) theSession->updateCursors();
        cursor_refresh_pending_ = FALSE;
    }
    if (statusFailed()) {
        openLevel();
        abortOp();
        return;
    }
    // Reached on success only; on failure abortOp() has already released the data, so the op gives
    // it up once either way.
    op->releaseData();
    current_op = nullptr;
    op_in_progress = FALSE;
}

// Runs a complete op without any events: checkpoint, performOn(), recording and refresh, with the
// progress display around them unless the kind is quiet. The controller's picture_ may change on
// the way and is put back on both the success and the failure path.
void BRED::perform(BRED_OP* op) {
    ENGINE_ROUTINE;
    if (!op || statusFailed()) return;
    const std::int16_t kind = op->viewKind();
    const bool quiet = isQuietKind(kind);
    // A perform inside an op in progress (an op deleting mid-gesture) belongs
    // to the same undo step: no second checkpoint, and the controller's op
    // state is put back afterwards.
    const Boolean nested = op_in_progress;
    BRED_OP* const saved_session_op = theSession ? theSession->viewCurrentOp() : nullptr;
    PICTURE* const saved_picture = picture_;
    Boolean committed = FALSE;
    Boolean progress_begun = FALSE;
    // Gives the session its op back: the outer one when nested, otherwise none. Only the outermost
    // call may clear op_in_progress, or the gesture around a nested call would stop receiving its
    // events.
    auto finish = [&] {
        if (theSession) theSession->setCurrentOp(nested ? saved_session_op : nullptr);
        if (!nested) op_in_progress = FALSE;
    };
    if (!quiet && theSession) {
        theSession->beginProgressDisplay(1, theSession->viewOpName(op));
        theSession->updateProgressBarText(op);
    }
    if (theSession) theSession->setCurrentOp(op);
    SELECTION* selection = picture_ ? picture_->viewSelection() : nullptr;
    const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
    // Set before performOn(), so that a perform() called from inside the op sees itself as nested.
    op_in_progress = TRUE;
    if (op->modifiesPicture()) {
        if (browse_only_) {
            reportError(BRED_BROWSE_ONLY, MSG_BRED_BROWSE_ONLY, "BRED::perform( BRED_OP * )");
            // The refusal stays reported below the new level, while the progress display is closed
            // and the op state put back. Nothing has been committed yet, so the picture needs no
            // rebuild.
            openLevel();
            if (!quiet && theSession) theSession->endProgressDisplay();
            finish();
            return;
        }
        if (!nested && picture_) {
            picture_->softCommit();
            // Remembered for the failure path, which rebuilds the picture only if this call made
            // the checkpoint.
            committed = TRUE;
        }
        if (!statusFailed() && picture_) picture_->unfoldForEdit();
    }
    if (!statusFailed() && theSession) {
        theSession->progressBegin();
        progress_begun = TRUE;
    }
    if (!statusFailed() && theSession) theSession->progressReport(mode == 3 || mode == 4 ? 0.7f : 1.0f);
    if (!statusFailed()) op->performOn(this);
    if (!statusFailed() && theSession) theSession->updateBeachBall();
    if (!statusFailed() && theSession) {
        // performOn() may have made another picture current in the session. The steps that follow
        // work on that one, and saved_picture is restored at the end.
        PICTURE* current = nullptr;
        theSession->viewCurrentPicture(&current);
        if (current) picture_ = current;
    }
    if (!statusFailed() && op->isRecordable() && picture_) {
        if (!selection || mode == SELECTION_RTOPS) picture_->dropSelection(TRUE);
        // A whole-picture op leaves its result in a new picture: its record
        // goes on the list of the picture the controller shows, so that
        // replaying that list makes the result again.
        PICTURE* const shown = picture_;
        if (op->isWholePicture() && saved_picture) picture_ = saved_picture;
        if (!statusFailed()) _record(op);
        picture_ = shown;
    }
    if (!statusFailed() && op->modifiesPicture() && theSession) theSession->refreshPicture(picture_);
    if (!statusFailed() && op->isRecordable()) op->releaseMaskAttenuator();
    if (!statusFailed()) {
        if (theSession && progress_begun) theSession->progressEnd();
        if (theSession) theSession->updateCursors();
        picture_ = saved_picture;
        if (!quiet && theSession) theSession->endProgressDisplay();
        finish();
        if (!statusFailed()) return;
    }
    openLevel();
    picture_ = saved_picture;
    if (progress_begun && theSession) theSession->updateCursors();
    // A nested call made no checkpoint and skips the rebuild.
    if (committed && picture_) picture_->rebuildFromOpLayers();
    if (!quiet && theSession) theSession->endProgressDisplay();
    finish();
}

void BRED::recordOnOpList(PICTURE* picture, BRED_OP* op) {
    ENGINE_ROUTINE;
    BRED_OP_LIST* list = picture->viewOpList();
    // There is no return here: the steps below all test statusFailed(), so a missing list leads
    // straight to the clean-up with copy still null.
    if (!list) reportInvalidInvocation("BRED::_record( BRED_OP *bred_op_ptr )");
    if (!statusFailed() && op->viewKind() == OP_KIND_ROTATE_PICTURE && last_recorded_was_rotation) {
        // One turn after another: the last entry takes the sum of both
        // angles, so that replaying the list turns the picture as far as the
        // user did.
        PERS_OBJECT* last = nullptr;
        Boolean found = FALSE;
        list->viewLast(&last, &found);
        // Only a rotation takes the turn: after another kind of entry (the
        // rotation before was recorded on another picture) it gets its own.
        auto* previous = found ? dynamic_cast<BRED_OP*>(last) : nullptr;
        if (previous && previous->viewKind() == OP_KIND_ROTATE_PICTURE) {
            // A turn of 90 followed by one of 45 leaves a single entry of 135. That entry was
            // stored before, so it has to be marked as changed for the flush to write it again.
            previous->addTurnOf(op);
            if (!statusFailed()) previous->markChanged();
            if (!statusFailed() && picture->hasObjectFile()) picture->flushObjects();
            // A failure does not return here. It skips the duplicate and the add below and ends in
            // the common clean-up.
            if (!statusFailed()) return;
        }
    }
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    // The list gets a copy of its own, since the live op goes on to release its data and may be
    // used for the next gesture.
    if (!statusFailed()) op->duplicate(nullptr, &copy, &is_new);
    if (!statusFailed()) list->addAtEnd(copy);
    if (statusFailed()) {
        // Once the copy is attached it belongs to the list, and deleting it here would leave the
        // list with a dead pointer. Only a copy that was not taken is deleted.
        if (copy && !copy->isAttached()) delete copy;
        if (op_in_progress && current_op) {
            openLevel();
            abortOp();
        }
        return;
    }
    if (picture->hasObjectFile()) picture->flushObjects();
}

// The selection mode decides where the record goes: with no selection to the op list or a new
// RTOP, with a region to a new lens, with lenses to the first of them, and with groups or a mixed
// selection to recordOnItems(). Each of them also brings the picture up to date as far as it
// needs.
void BRED::_record(BRED_OP* op) {
    ENGINE_ROUTINE;
    PICTURE* picture = picture_;
    if (!picture || !op) return;
    SELECTION* selection = picture->viewSelection();
    OP_RASTER_MGR* mgr = nullptr;
    picture->viewOpRasterMgr(&mgr);
    const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
    switch (mode) {
        case SELECTION_NONE: {
            // A whole-picture op has no object of its own to sit on, so it goes on the picture's
            // list; each other op gets a new RTOP.
            if (op->isWholePicture()) {
                recordOnOpList(picture, op);
                break;
            }
            RTOP* rtop = nullptr;
            picture->addRtop(&rtop);
            if (statusFailed()) return;
            BRED_OP* copy = nullptr;
            // The recorded copy comes back as well, because fastModeStep() looks for a brush there
            // when the live op no longer has one.
            rtop->addOp(op, mgr, &copy, picture);
            if (statusFailed()) return;
            BBOX changed;
            rtop->viewRenderedBox(picture, &changed);
            if (statusFailed()) return;
            // While updates are suspended the change is only noted. Neither the fast-mode step nor
            // the cache update runs, so many ops can be recorded without a repaint after each.
            if (picture->isUpdatesSuspended()) {
                BBOX r;
                BBOX s;
                picture->noteGraphicChange(rtop, 0, changed, &r, &s, FALSE);
            } else {
                Boolean handled = FALSE;
                // The step may shrink changed, for example to the visible part, and updateCache()
                // then works on that smaller box. Without fast mode the full rendered box is used.
                if (picture->isFastMode()) fastModeStep(picture, rtop, op, copy, changed, TRUE, &handled);
                if (!statusFailed()) rtop->updateCache(picture, FALSE, changed);
            }
            break;
        }
        case SELECTION_REGION: {
            LENS* lens = nullptr;
            picture->addLens(selection->viewRegion(), &lens);
            if (statusFailed() || !lens) return;
            // The region is the lens's now.
            selection->setRegion(nullptr);
            lens->addOp(op, mgr, nullptr, picture);
            if (statusFailed()) return;
            selection->addLens(lens, TRUE);
            if (!statusFailed()) lens->updateCache(picture, FALSE, BBOX());
            break;
        }
        case SELECTION_LENSES: {
            // Only the first selected lens takes the op; if there is none, nothing is recorded.
            LENS* lens = selection->viewFirstLens();
            if (lens) recordOnLens(picture, lens, op, mgr);
            break;
        }
        case SELECTION_GROUPS:
        case SELECTION_MIXED:
            recordOnItems(picture, selection, op, mgr, mode);
            break;
        default:
            reportError(BRED_BAD_SELECTION_MODE, MSG_BRED_BAD_SELECTION_MODE, "BRED::_record( BRED_OP *bred_op_ptr )");
            return;
    }
    // The flag is static and so shared by the BREDs of all pictures, which is why recordOnOpList()
    // also checks the kind of the last entry before it merges two turns. The early returns above
    // leave the old value in place.
    if (!statusFailed()) last_recorded_was_rotation = op->viewKind() == OP_KIND_ROTATE_PICTURE ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// BRED_LIST

Boolean BRED_LIST::close_suppressed = FALSE;

BRED_LIST::~BRED_LIST() {
    // The loop runs over a copy of the members, so deleting them does not disturb the walk. The
    // list is emptied afterwards, since its entries then point to deleted objects.
    for (BRED* bred : listedMembers<BRED>(this)) delete bred;
    removeAll();
}

// The BRED passed in is counted too when it is on the list: a result of 1 means it is the last
// window on its picture, and 2 or more means others remain. A null argument gives 0.
std::int32_t BRED_LIST::countBredsOnPicture(BRED* bred) {
    std::int32_t count = 0;
    if (!bred) return 0;
    for (BRED* member : listedMembers<BRED>(this)) {
        if (member->viewPicture() == bred->viewPicture()) ++count;
    }
    return count;
}

void BRED_LIST::closeBredsOfPicture(PICTURE* picture) {
    ENGINE_ROUTINE;
    // Closing a window changes the list, so the members are gathered again after each one instead
    // of going on with an old copy. The loop ends when no window shows the picture.
    for (;;) {
        BRED* found = nullptr;
        for (BRED* member : listedMembers<BRED>(this)) {
            if (member->viewPicture() == picture) {
                found = member;
                break;
            }
        }
        if (!found) break;
        // The entry leaves the list before the object is deleted, so the list never holds a
        // pointer to a deleted window.
        removeMember(found);
        delete found;
        if (picture && !close_suppressed) picture->close(picture->viewOpenCount() == 0 ? TRUE : FALSE);
        if (statusFailed()) return;
    }
    // A picture that existed before this session is left as it is; one made in it is removed, but
    // only when nothing else has it open.
    if (picture && picture->isCreatedThisSession() && picture->viewOpenCount() == 0) picture->remove();
}

namespace {

// Deletes a closed picture that the session holds (in its picture cache
// with no user left, or adopted): the session gives it up first. A picture
// the session does not hold stays with its owner, untouched; FALSE then.
// with_files: its files are removed before it goes.
bool deleteSessionPicture(PICTURE* picture, bool with_files) {
    if (!picture || !theSession) return false;
    PIX_STORE* store = nullptr;
    const bool cached = theSession->takeCachedPicture(picture, &store) == TRUE;
    // The cache is tried first and the session's adopted pictures second. When neither gives the
    // picture up, the function stops before anything has been removed or deleted.
    if (!cached && !theSession->disownPicture(picture)) return false;
    if (with_files) picture->remove();
    // The picture goes even when its files could not be removed (that
    // failure stays reported).
    ENGINE_ROUTINE;
    // A failure from removing the files would otherwise be mixed with one from the delete. On a
    // level of its own a failed delete can be cleared below while the first failure stays
    // reported.
    if (statusFailed()) openLevel();
    delete picture;
    if (statusFailed()) clearError();
    // The store was handed over together with the cached picture and goes after it, so the picture
    // can still use it while it is being deleted.
    if (cached) theSession->deleteScratchStore(store);
    return true;
}

}  // namespace

void BRED_LIST::closeBred(BRED* bred) {
    ENGINE_ROUTINE;
    if (!bred) return;
    // Other windows still show the picture, so just this window goes and the picture stays open.
    if (countBredsOnPicture(bred) >= 2) {
        removeMember(bred);
        delete bred;
        return;
    }
    PICTURE* picture = bred->viewPicture();
    const Boolean created = picture ? picture->isCreatedThisSession() : FALSE;
    closeBredsOfPicture(picture);
    if (statusFailed() || !picture || !theSession) return;
    auto* scene = dynamic_cast<MASK_SCENE*>(picture);
    // An ordinary picture from an earlier session needs nothing more: its windows are closed and
    // the object is left to whoever holds it.
    if (!scene && !created) return;
    // Closed for good: no slot shows it any more. Only a picture the
    // session holds is deleted (and so leaves the picture cache); one it
    // does not hold stays its owner's, as does one the cache still lends.
    theSession->releaseSrcPicture(picture);
    if (scene) {
        // The source can be asked for only while the scene exists, so it is fetched before the
        // scene is deleted on the next step.
        PICTURE* source = scene->viewSourcePicture();
        deleteSessionPicture(scene, false);
        // The source's files go only when the program made them: the
        // picture the user edits keeps its file.
        if (source && source != picture && source->viewOpenCount() == 0)
            deleteSessionPicture(source, source->isProgramFile() == TRUE);
    } else if (picture->viewOpenCount() == 0) {
        deleteSessionPicture(picture, false);
    }
}

// ---------------------------------------------------------------------------
// GEOM_OP

GEOM_OP::GEOM_OP() : GEOM_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

GEOM_OP::GEOM_OP(const ImplConstr& ic) : BRED_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

// The op owns the shape it constructs. After forgetShape() the pointer is null and deleting it
// does nothing.
GEOM_OP::~GEOM_OP() { delete shape_; }

// By default no shape is made; _handleEvent() then ends the gesture at the press. An op that
// constructs something returns its shape here and hands over its ownership.
void GEOM_OP::noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) { *shape_ptr = nullptr; }

// The shape is deleted, while the BRED and the picture are only borrowed and just forgotten. With
// shape_ null the next press starts a new construction.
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
    // Called before forgetShape(), so the op can still look at its shape, controller and picture
    // while it cleans up. The cursors are refreshed only if the shape had been completed.
    noteConstructionFailure();
    if (ended && theSession) theSession->updateCursors();
    forgetShape();
}

void GEOM_OP::handleEvent(DOWN_EVENT& e, BRED* bred, Boolean* done) { _handleEvent(EVENT_DOWN, e, bred, done); }
// Events after the press do not carry a BRED, so the one stored at the press is passed on. It is
// null when no construction is running.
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

// The press creates the shape, each event goes to it as a typed record, and its answer decides
// what follows: noteConstructionEnd() when it is finished, noteConstructionStep() when it is not
// and the op updates live. The completed flag reports the end of the gesture to the BRED.
void GEOM_OP::_handleEvent(Otype event_type, Q418_EVENT& event, BRED* bred, Boolean* is_op_completed_ptr) {
    ENGINE_ROUTINE;
    if (theSession) theSession->event_handled = FALSE;
    // The destructor sets the session's flag on every way out of the function, including the early
    // returns for failures, so no path can leave it FALSE.
    struct MARK_HANDLED {
        ~MARK_HANDLED() {
            if (theSession) theSession->event_handled = TRUE;
        }
    } mark_handled;

    // A press that arrives while a shape exists skips this block and goes to that shape as its
    // next point, so a construction can take several clicks.
    if (event_type == EVENT_DOWN && !shape_) {
        press_shift = hasShiftCode(event) ? TRUE : FALSE;
        press_alt = hasAltCode(event) ? TRUE : FALSE;
        controller_ = bred;
        picture_ = bred ? bred->viewPicture() : nullptr;
        // The start point is cut to whole units, 12.9 becoming 12, and its flag is carried over
        // separately because the constructor takes just the coordinates.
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
        // One of the two is enough: either the shape asks to be updated live or the op paints
        // during construction. The answer is kept for the whole gesture.
        live_update_ = shape_->viewLiveUpdate() || paintsWhileConstructing() ? TRUE : FALSE;
    }
    // Without a construction, an event other than a press has nothing to act on; it is ignored and
    // the gesture is not reported as complete.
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
            // The event is passed on itself, since fill() copies through the common Q418_EVENT
            // part and the key's own data would be lost.
            shape_->handleEvent(static_cast<VL_KEY_EVENT&>(event), &finished);
            break;
        case EVENT_DRAG: {
            DRAG_EVENT e;
            fill(e);
            // A drag gives the shape no way to report an end, so finished stays FALSE and a live
            // construction goes on to its step below.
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
            // An unknown event type is treated as a failed construction: the shape is dropped, so
            // later events find none.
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
    // Kept once the shape has accepted the event and before the end or step call, so both can read
    // the latest position. A failed event leaves the previous position.
    event_word_ = event.position.flag;
    event_x_ = truncateToInt32(event.position.x);
    event_y_ = truncateToInt32(event.position.y);
    if (finished) {
        // The shape must still exist here, since this is where the op makes use of it;
        // forgetShape() follows only after the result has been checked.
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
        // Runs after each event that did not finish the shape, apart from motion, which returned
        // earlier. A failure drops the shape without setting the completed flag.
        noteConstructionStep();
        if (statusFailed()) {
            failConstruction(FALSE);
            return;
        }
    }
    *is_op_completed_ptr = finished;
}
