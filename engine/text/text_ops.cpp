/*
 * Turns text settings into composite shapes, drags a selected text with the pointer, and puts the
 * result into a picture's lenses. A press first tries to catch the selected text through
 * _trackText; when DEFINE_TEXT_OP misses, the dialog fills the op and performOn builds a shape.
 * MODIFY_TEXT_OP starts from an existing lens: view loads its settings, the dialog changes them
 * and performOn puts them into the same composite. Both rely on tracking_ and box_: a press that
 * hits sets them, and the release clears tracking_ before its last _trackText call so that the
 * lens is re-rendered.
 */
#include "engine/text/text_ops.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/paste_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "engine/text/atm_font_mgr.h"
#include "engine/text/vl_text.h"

namespace {

constexpr const char* LOC_SET_PARAMS = "TEXT_OP::setParams( char *, int, int, int, Boolean, VL_FONT*,int )";
constexpr const char* LOC_CREATE_SHAPE = "TEXT_OP::_createTextShape( GEOM_COMP**, const  ANALYTIC_SHAPE * base_curve_ptr)";
constexpr const char* LOC_DEFINE_PERFORM = "DEFINE_TEXT_OP::performOn( BRED *curr_bred_ptr )";
constexpr const char* LOC_MODIFY_VIEW = "MODIFY_TEXT_OP::view( VL_FONT **, char **,\t\t\t\t       int *, int *, int * )";
constexpr const char* LOC_MODIFY_PERFORM_BRED = "MODIFY_TEXT_OP::performOn( BRED * )";
constexpr const char* LOC_MODIFY_PERFORM_LENS = "MODIFY_TEXT_OP::performOn( LENS *lens_ptr, Boolean )";

// Borrowed pointer: nothing here deletes it, so the application must keep the service alive until
// it installs another one or null.
TextDialogService* installed_dialog = nullptr;

// The picture a controller (or the session's current one) shows.
PICTURE* pictureOf(BRED* bred) {
    // A given controller wins even if it shows no picture; the session is asked only when bred is
    // null.
    if (bred) return bred->viewPicture();
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

BRED* currentBred() {
    // Stays null when there is no session, so callers need a fallback: viewCurrentText then uses a
    // zoom of 1.
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    return bred;
}

// A float box truncated towards zero.
BBOX truncated(const FLOAT_BBOX& box) {
    // An empty box is answered first, so its edges are not converted; a float beyond the int32
    // range has no defined conversion. Edges 10.9 and 20.9 become 10 and 20, and -0.5 becomes 0.
    if (box.isEmpty()) return BBOX();
    return BBOX(static_cast<std::int32_t>(box.top), static_cast<std::int32_t>(box.left),
                static_cast<std::int32_t>(box.right), static_cast<std::int32_t>(box.bottom));
}

BBOX unionOf(const BBOX& a, const BBOX& b) {
    // An empty box is left out rather than merged, because its edges could stretch the union.
    // Boxes running from 10 to 20 and from 15 to 40 give 10 to 40.
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return BBOX(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
}

// Performs the op through the session's current controller under a progress
// display titled with its name.
void performUnderProgress(TEXT_OP* op) {
    ENGINE_ROUTINE;
    if (!theSession) return;
    theSession->beginProgressDisplay(1, theSession->viewOpName(op));
    theSession->performOnCurrentBred(op);
    // A failed op must still close the display opened above, so openLevel is called first and
    // endProgressDisplay runs on both paths.
    if (statusFailed()) openLevel();
    theSession->endProgressDisplay();
}

}  // namespace

void setTextDialogService(TextDialogService* service) noexcept { installed_dialog = service; }
TextDialogService* textDialogService() noexcept { return installed_dialog; }

// ---------------------------------------------------------------------------
// TEXT_OP

TEXT_OP::TEXT_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

TEXT_OP::~TEXT_OP() = default;

// Alignment, angle and spacings are stored before the text is copied, so they change even when
// that copy fails. The font, vertical flag and origin keep their earlier values when their pointer
// is null or when the copy fails.
void TEXT_OP::setParams(const char* text, int length, int angle, int alignment, int letter_spacing,
                        Boolean antialias, const VL_FONT* font, int line_spacing, const Boolean* vertical,
                        const LONG_POINT* origin) {
    ENGINE_ROUTINE;
    antialias_ = antialias;
    alignment_ = alignment;
    // The C++ remainder keeps the sign: 450 becomes 90, while -90 stays -90 and does not become
    // 270.
    angle_ = angle % 360;
    letter_spacing_ = letter_spacing;
    line_spacing_ = line_spacing;
    const std::size_t n = length > 0 && text ? static_cast<std::size_t>(length) : 0;
    try {
        // strnlen stops at the first zero byte or after n bytes, so text needs no terminator
        // within its length; resize then pads with zeros. With "abc" and length 5, text_ holds
        // three letters and two zero bytes. A null text gives an empty string with has_text_ true,
        // so viewText answers "" and not null.
        std::string copy(text ? text : "", text ? strnlen(text, n) : 0);
        copy.resize(n, '\0');
        text_ = std::move(copy);
        has_text_ = true;
    } catch (const std::bad_alloc&) {
        text_.clear();
        has_text_ = false;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_PARAMS);
        return;
    }
    if (font) font_ = *font;
    if (vertical) vertical_ = *vertical ? TRUE : FALSE;
    if (origin) {
        origin_ = FLOAT_POINT(static_cast<float>(origin->x), static_cast<float>(origin->y));
        origin_.flag = origin->flag;
    }
}

// *shape is null on each path but full success. Callers must test the pointer as well as the
// status, because a null shape with a good status means that no outline was made and the user has
// been told, if there is a session.
void TEXT_OP::_createTextShape(GEOM_COMP** shape, GEOM_COMP** frame) {
    ENGINE_ROUTINE;
    *shape = nullptr;
    // *frame is emptied at once so the caller cannot delete the shape a second time. If no VL_TEXT
    // can be made the frame is deleted here; otherwise createTextShape gets its address.
    GEOM_COMP* frame_shape = frame ? *frame : nullptr;
    if (frame) *frame = nullptr;
    std::unique_ptr<VL_TEXT> text(VL_TEXT::create(viewText() ? viewText() : "", &font_, &origin_, angle_, alignment_,
                                                  letter_spacing_, line_spacing_, vertical_, LOC_CREATE_SHAPE));
    if (!text) {
        delete frame_shape;
        return;
    }
    ATM_FONT_MGR manager;
    POLY_GC* made = nullptr;
    manager.createTextShape(text.get(), &made, nullptr, &frame_shape, viewKind(), 0);
    if (statusFailed()) return;
    if (!made) {
        if (theSession) theSession->showMessageBox(STR_TEXT_FONT_TOO_SMALL, -1, 0);
        return;
    }
    made->setAntiAliased(antialias_);
    // Until *shape is set this function owns made, so it has to delete it when marking it fails.
    if (statusFailed()) {
        openLevel();
        delete made;
        return;
    }
    *shape = made;
}

void TEXT_OP::viewParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                         Boolean* antialias, int* line_spacing, Boolean* vertical) {
    // The text pointer is writable and lasts only until text_ is next changed. Null means that no
    // text is stored, which differs from an empty string.
    if (text) *text = has_text_ ? text_.data() : nullptr;
    if (font) *font = &font_;
    if (angle) *angle = angle_;
    if (alignment) *alignment = alignment_;
    if (letter_spacing) *letter_spacing = letter_spacing_;
    if (antialias) *antialias = antialias_;
    if (line_spacing) *line_spacing = line_spacing_;
    if (vertical) *vertical = vertical_;
}

// TRUE promises a text region only: *composite becomes null when the shape is no composite holding
// text, so callers that need one must test it. The outputs are written only on TRUE, and a null
// output pointer is skipped. With several lenses selected, only the first is looked at.
Boolean TEXT_OP::selectedTextLens(PICTURE* picture, LENS** lens, REGION** region, POLY_GC** composite) {
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!selection || selection->viewMode() != SELECTION_LENSES) return FALSE;
    LENS* first = selection->viewFirstLens();
    REGION* own = first ? first->viewRegion() : nullptr;
    if (!own || !own->isText()) return FALSE;
    GEOM_COMP* shape = own->viewShape();
    auto* text = shape && shape->viewKind() == GEOM_KIND_COMPOSITE ? dynamic_cast<POLY_GC*>(shape) : nullptr;
    if (lens) *lens = first;
    if (region) *region = own;
    if (composite) *composite = text && text->hasText() ? text : nullptr;
    return TRUE;
}

const char* TEXT_OP::viewCurrentText(BBOX* box, Boolean* has_frame) {
    ENGINE_ROUTINE;
    PICTURE* picture = pictureOf(nullptr);
    LENS* lens = nullptr;
    REGION* region = nullptr;
    POLY_GC* composite = nullptr;
    if (!selectedTextLens(picture, &lens, &region, &composite)) return nullptr;
    char* text = nullptr;
    region->viewText(&text);
    if (box) {
        BBOX lens_box;
        lens->viewBBox(lens_box);
        BRED* bred = currentBred();
        // Without a controller the box keeps the lens's own units. At a zoom of 0.5 a left edge of
        // 11 becomes 5, since the cast drops the fraction.
        const float z = bred ? bred->viewZoomScale() : 1.0f;
        *box = lens_box.isEmpty() ? lens_box
                                  : BBOX(static_cast<std::int32_t>(lens_box.top * z),
                                         static_cast<std::int32_t>(lens_box.left * z),
                                         static_cast<std::int32_t>(lens_box.right * z),
                                         static_cast<std::int32_t>(lens_box.bottom * z));
    }
    if (has_frame) *has_frame = composite && composite->hasFrameShape() ? TRUE : FALSE;
    return text;
}

// Damage is added first, then the lens is told, then the picture. noteGraphicChange fills changed
// and replay, and updateArea needs both, so these two calls cannot swap places. The picture steps
// are skipped once a failure is pending.
void TEXT_OP::rerenderLens(PICTURE* picture, LENS* lens, REGION* region, const BBOX& box) {
    ENGINE_ROUTINE;
    BBOX affected;
    // An empty box leaves affected at its default value, and the lens and picture are still
    // notified; damage is added only for an area that is not empty.
    if (!box.isEmpty()) region->viewAffectedBBox(box, affected);
    if (statusFailed()) return;
    if (REGION_LAYER* layer = picture->viewRegionLayer(); layer && !affected.isEmpty()) layer->addDamage(affected, TRUE);
    if (statusFailed()) return;
    lens->noteRegionChanged(affected);
    lens->invalidateOps();
    if (!statusFailed()) picture->noteLensAdded(lens);
    BBOX changed, replay;
    if (!statusFailed()) picture->noteGraphicChange(lens, 0, affected, &changed, &replay, 0);
    if (!statusFailed()) picture->updateArea(&changed, &replay);
}

// The value of tracking_ on entry steers the work. Press and release handlers clear it before
// calling, while a drag leaves it as the press set it. While it is TRUE, a move only shifts the
// text and updates light state; the costly re-render waits for a call that finds it FALSE.
void TEXT_OP::_trackText(const FLOAT_POINT& point, int state, BRED* bred) {
    ENGINE_ROUTINE;
    if (!bred) bred = currentBred();
    PICTURE* picture = pictureOf(bred);
    LENS* lens = nullptr;
    REGION* region = nullptr;
    POLY_GC* composite = nullptr;
    // A text lens without a usable composite is ignored too. tracking_ then stays as the caller
    // left it, which a press handler reads as a miss.
    if (!selectedTextLens(picture, &lens, &region, &composite) || !composite) return;
    FLOAT_BBOX float_box;
    composite->viewBBox(float_box);
    if (statusFailed()) return;
    SELECTION* selection = picture->viewSelection();
    // With a frame there is no hit test: a press anywhere starts a drag, so DEFINE_TEXT_OP opens
    // no dialog while the first selected lens is a framed text.
    if (composite->hasFrameShape()) {
        if (state == 1) composite->moveTextTo(point);
        if (statusFailed()) return;
        if (!tracking_) {
            // The box is read again because moveTextTo may have shifted the text since float_box
            // was filled.
            composite->viewBBox(float_box);
            box_ = unionOf(box_, truncated(float_box));
            rerenderLens(picture, lens, region, box_);
            if (!statusFailed()) selection->recomputeBBox();
        }
        if (state == 0 && !statusFailed()) {
            tracking_ = TRUE;
            // The box from before the drag is kept so that the release can also repaint the place
            // the text left.
            lens->viewBBox(box_);
        }
        return;
    }
    // Without a frame: a press outside the text is no hit; a drag under way
    // follows the pointer wherever it goes.
    const bool inside = point.x >= float_box.left && point.x < float_box.right && point.y >= float_box.top &&
                        point.y < float_box.bottom;
    // The box is half open: with edges 10 and 20, an x of 10 hits and 20 misses. A drag already
    // under way is exempt, since a quick move can leave the box between two events. A miss leaves
    // tracking_ untouched, so it is still FALSE after a press.
    if (!inside && !(state == 1 && composite->isTrackingPointer())) {
        composite->trackPointer(point, -1);
        return;
    }
    composite->trackPointer(point, static_cast<std::int16_t>(state));
    if (statusFailed()) return;
    if (state == 0) {
        tracking_ = TRUE;
        lens->viewBBox(box_);
        return;
    }
    // The selection's boxes follow the text at each move, while the lens itself waits for the
    // release.
    selection->recomputeBBox();
    if (!tracking_ && !statusFailed()) {
        // The drag ended: the lens is rendered over its old and new place.
        composite->trackPointer(point, -1);
        // The composite has moved since float_box was read, so it is read again. A text dragged
        // from 10 to 20 across to 50 to 60 is re-rendered from 10 to 60, which covers the place it
        // left.
        composite->viewBBox(float_box);
        rerenderLens(picture, lens, region, unionOf(box_, truncated(float_box)));
        box_ = BBOX();
    }
}

// ---------------------------------------------------------------------------
// DEFINE_TEXT_OP

BRED_OP* DEFINE_TEXT_OP::viewAlternateOp() {
    // Without a session, or when the session has no such op, the op is its own alternate, so the
    // result is not null.
    MODIFY_TEXT_OP* other = viewSessionModifyTextOp();
    return other ? static_cast<BRED_OP*>(other) : this;
}

void DEFINE_TEXT_OP::track(const Q418_EVENT& event, Boolean* done) {
    ENGINE_ROUTINE;
    // Motion and drag events both come here; done is FALSE only while a caught text follows the
    // pointer.
    if (tracking_) {
        _trackText(event.position, 1, nullptr);
        *done = FALSE;
        return;
    }
    *done = TRUE;
}

void DEFINE_TEXT_OP::handleEvent(AUX_EVENT&, Boolean* done) { *done = TRUE; }
void DEFINE_TEXT_OP::handleEvent(MOTION_EVENT& event, Boolean* done) { track(event, done); }
void DEFINE_TEXT_OP::handleEvent(VL_KEY_EVENT&, Boolean* done) { *done = TRUE; }
void DEFINE_TEXT_OP::handleEvent(MULTI_CLICK_EVENT&, Boolean* done) { *done = TRUE; }
void DEFINE_TEXT_OP::handleEvent(ENTER_EVENT&, Boolean* done) { *done = TRUE; }
void DEFINE_TEXT_OP::handleEvent(DRAG_EVENT& event, Boolean* done) { track(event, done); }
void DEFINE_TEXT_OP::handleEvent(EXIT_EVENT&, Boolean* done) { *done = TRUE; }

void DEFINE_TEXT_OP::handleEvent(UP_EVENT& event, Boolean* done) {
    ENGINE_ROUTINE;
    if (tracking_) {
        // Cleared before the call, because _trackText re-renders only when tracking_ is FALSE; the
        // other order would skip the final re-render.
        tracking_ = FALSE;
        _trackText(event.position, 1, nullptr);
    }
    *done = TRUE;
}

void DEFINE_TEXT_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* done) {
    ENGINE_ROUTINE;
    // Stored even when the press turns into a drag. A new text is placed here unless the dialog
    // passes another origin to setParams.
    origin_ = event.position;
    origin_.flag = 0;
    // Shift in either key wins. After that only first_key counts, so MODIFIER_WITH_ALT in
    // second_key alone gives the plain mode.
    if (event.first_key == MODIFIER_SHIFT || event.second_key == MODIFIER_SHIFT) mode_ = DEFINE_TEXT_MODE_SHIFT;
    else if (event.first_key != MODIFIER_WITH_ALT) mode_ = DEFINE_TEXT_MODE_PLAIN;
    else mode_ = DEFINE_TEXT_MODE_WITH_ALT;
    tracking_ = FALSE;
    _trackText(event.position, 0, bred);
    if (statusFailed()) return;
    // tracking_ was cleared above, so finding it TRUE means that this press caught the selected
    // text.
    if (tracking_) {
        *done = FALSE;
        return;
    }
    *done = TRUE;
    TextDialogService* dialog = textDialogService();
    // The dialog has to fill the op before performOn reads it. With no service, or on Cancel, the
    // press ends without touching the picture.
    if (dialog && dialog->runTextDialog(this) && theSession) performUnderProgress(this);
}

void DEFINE_TEXT_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    if (!viewText() || !*viewText()) {
        reportError(TEXT_OP_EMPTY_TEXT, "", LOC_DEFINE_PERFORM);
        return;
    }
    PICTURE* picture = pictureOf(bred);
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!picture || !selection) return;
    const std::int16_t mode = selection->viewMode();
    if (mode_ == DEFINE_TEXT_MODE_WITH_ALT && mode == SELECTION_NONE) return;
    RBAND_REND_LAYER* band = picture->viewRbandRendLayer();
    REGION_LAYER* regions = picture->viewRegionLayer();
    // Along the outline of the selected curve lens.
    LENS* lens = mode == SELECTION_LENSES ? selection->viewFirstLens() : nullptr;
    REGION* region = lens ? lens->viewRegion() : nullptr;
    GEOM_COMP* old_shape = region ? region->viewShape() : nullptr;
    // A selected lens of another shape kind, such as an existing text composite, falls through to
    // the path below, which adds a new lens.
    if (old_shape && (old_shape->viewKind() == GEOM_KIND_POLYSTR || old_shape->viewKind() == GEOM_KIND_POLYCUR) &&
        !lens->isEmpty()) {
        // The text is laid along a duplicate because _createTextShape takes its frame over, while
        // old_shape is still needed for the display settings, the rubber band and the old box.
        GEOM_COMP* copy = nullptr;
        old_shape->duplicate(&copy, nullptr, nullptr);
        if (statusFailed()) return;
        copy->resetTransformMatrix();
        if (statusFailed()) {
            openLevel();
            delete copy;
            return;
        }
        GEOM_COMP* composite = nullptr;
        _createTextShape(&composite, &copy);
        // When the font gave no outline the lens simply keeps its curve.
        if (statusFailed() || !composite) return;
        composite->copyDisplaySettings(old_shape);
        if (!statusFailed()) region->setShape(composite);
        if (statusFailed()) {
            openLevel();
            delete composite;
            return;
        }
        // The band and the picture are given old_shape to find what is being swapped, so it must
        // stay alive through both calls.
        if (band) band->replaceShape(old_shape, composite, RBAND_KIND_SELECTION);
        if (!statusFailed()) picture->noteLensShapeChanged(lens, old_shape, composite);
        BBOX old_box, new_box;
        old_shape->viewBBox(old_box);
        composite->viewBBox(new_box);
        // Its box was the last thing needed from old_shape. Once setShape has put the composite in
        // its place, freeing it falls to this function.
        delete old_shape;
        if (!statusFailed()) rerenderLens(picture, lens, region, unionOf(old_box, new_box));
        return;
    }
    // A new text lens.
    picture->dropSelection(FALSE);
    if (statusFailed()) return;
    GEOM_COMP* composite = nullptr;
    _createTextShape(&composite, nullptr);
    if (statusFailed() || !composite) return;
    REGION* made = REGION::create(composite, LOC_DEFINE_PERFORM);
    if (!made) {
        openLevel();
        // No region was made to hold the composite, so it is still this function's to delete.
        delete composite;
        return;
    }
    LENS* added = nullptr;
    // Each step runs only if the ones before it went well: the region is shown, made into a lens,
    // selected and then outlined.
    if (regions) regions->addRegion(made, TRUE);
    if (!statusFailed()) picture->addLens(made, &added);
    if (!statusFailed() && added) selection->addLens(added, TRUE);
    if (!statusFailed() && band) band->addShape(composite, RBAND_KIND_SELECTION, FALSE);
    if (!statusFailed()) return;  // the lens owns the region and the composite
    openLevel();
    // The cleanup empties the band's selection shapes, the selection and the region layer as a
    // whole; it does not pick out just the new entries.
    if (band) band->removeAllShapes(RBAND_KIND_SELECTION);
    selection->clear(TRUE);
    if (regions) regions->removeAllRegions(TRUE);
    if (added) return;  // the picture deletes both with the lens
    delete made;
    delete composite;
}

// ---------------------------------------------------------------------------
// MODIFY_TEXT_OP

BRED_OP* MODIFY_TEXT_OP::viewAlternateOp() {
    DEFINE_TEXT_OP* other = viewSessionDefineTextOp();
    return other ? static_cast<BRED_OP*>(other) : this;
}

void MODIFY_TEXT_OP::handleEvent(AUX_EVENT&, Boolean* done) { *done = TRUE; }
void MODIFY_TEXT_OP::handleEvent(MOTION_EVENT&, Boolean* done) { *done = TRUE; }
void MODIFY_TEXT_OP::handleEvent(VL_KEY_EVENT&, Boolean* done) { *done = TRUE; }
void MODIFY_TEXT_OP::handleEvent(MULTI_CLICK_EVENT&, Boolean* done) { *done = TRUE; }
void MODIFY_TEXT_OP::handleEvent(ENTER_EVENT&, Boolean* done) { *done = TRUE; }
void MODIFY_TEXT_OP::handleEvent(EXIT_EVENT&, Boolean* done) { *done = TRUE; }

void MODIFY_TEXT_OP::handleEvent(DRAG_EVENT& event, Boolean* done) {
    ENGINE_ROUTINE;
    _trackText(event.position, 1, nullptr);
    *done = FALSE;
}

void MODIFY_TEXT_OP::handleEvent(UP_EVENT& event, Boolean* done) {
    ENGINE_ROUTINE;
    // The release ends the drag: the text is re-rendered where it went.
    tracking_ = FALSE;
    _trackText(event.position, 1, nullptr);
    *done = TRUE;
}

void MODIFY_TEXT_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* done) {
    ENGINE_ROUTINE;
    tracking_ = FALSE;
    // A press that misses opens no dialog here, unlike in DEFINE_TEXT_OP; editing the words goes
    // through editSelectedText. done is FALSE for a hit and a miss alike.
    _trackText(event.position, 0, bred);
    *done = FALSE;
}

void MODIFY_TEXT_OP::view(LENS* lens, VL_FONT** font, char** text, int* angle, int* alignment, int* letter_spacing,
                          Boolean* antialias, int* line_spacing, Boolean* vertical) {
    ENGINE_ROUTINE;
    REGION* region = lens ? lens->viewRegion() : nullptr;
    if (!region || !region->isText()) {
        reportError(MODIFY_TEXT_NOT_TEXT, MSG_MODIFY_TEXT_NOT_TEXT, LOC_MODIFY_VIEW);
        return;
    }
    char* string = nullptr;
    VL_FONT* region_font = nullptr;
    int a = 0, al = 0, ls = 0, ln = 0;
    Boolean v = FALSE;
    // The values go into locals first, so a failure here or in the text copy leaves the op's
    // earlier settings whole.
    region->viewTextParams(&string, &region_font, &a, &al, &ls, &ln, &v);
    if (statusFailed()) return;
    try {
        text_.assign(string ? string : "");
        has_text_ = true;
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MODIFY_VIEW);
        return;
    }
    if (region_font) font_ = *region_font;
    angle_ = a;
    alignment_ = al;
    letter_spacing_ = ls;
    line_spacing_ = ln;
    vertical_ = v ? TRUE : FALSE;
    antialias_ = region->isAntiAliased();
    // Handing out comes last, so the caller receives the op's freshly loaded values and no
    // pointers into the region.
    viewParams(text, font, angle, alignment, letter_spacing, antialias, line_spacing, vertical);
}

Boolean MODIFY_TEXT_OP::editSelectedText() {
    ENGINE_ROUTINE;
    LENS* lens = nullptr;
    if (!selectedTextLens(pictureOf(nullptr), &lens, nullptr, nullptr)) return FALSE;
    // The null pointers ask for nothing back; the call is made to load the op, so that the dialog
    // starts from the lens's present settings.
    view(lens, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (statusFailed()) return FALSE;
    // isTracking answers TRUE for as long as the dialog is open, and FALSE again before the op is
    // performed.
    tracking_ = TRUE;
    TextDialogService* dialog = textDialogService();
    const Boolean ok = dialog ? dialog->runTextDialog(this) : FALSE;
    tracking_ = FALSE;
    // The dialog's answer is returned even if performing fails; a caller learns of that from the
    // status.
    if (ok && theSession) performUnderProgress(this);
    return ok;
}

void MODIFY_TEXT_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    PICTURE* picture = pictureOf(bred);
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
    if (mode == SELECTION_NONE) {
        reportError(MODIFY_TEXT_NO_SELECTION, MSG_MODIFY_TEXT_NOTHING_SELECTED, LOC_MODIFY_PERFORM_BRED);
        return;
    }
    if (mode != SELECTION_LENSES) {
        reportError(MODIFY_TEXT_NO_SELECTION, MSG_MODIFY_TEXT_NOT_ONLY_TEXT, LOC_MODIFY_PERFORM_BRED);
        return;
    }
    // Only the first lens is changed, even with several selected. Whether it is a text is tested
    // in the other performOn.
    performOn(selection->viewFirstLens(), FALSE);
}

void MODIFY_TEXT_OP::performOn(LENS* lens, Boolean) {
    ENGINE_ROUTINE;
    if (!viewText() || !*viewText()) {
        if (theSession) theSession->showMessageBox(STR_TEXT_EMPTY_LENS, -1, 0);
        // With a session the message box has already told the user, so this report carries no text
        // of its own.
        reportError(STATUS_SILENT, "", LOC_MODIFY_PERFORM_LENS);
        return;
    }
    REGION* region = lens ? lens->viewRegion() : nullptr;
    GEOM_COMP* shape = region && region->isText() ? region->viewShape() : nullptr;
    auto* composite = shape && shape->viewKind() == GEOM_KIND_COMPOSITE ? dynamic_cast<POLY_GC*>(shape) : nullptr;
    if (!composite || !composite->hasText()) {
        reportError(MODIFY_TEXT_NOT_TEXT, MSG_MODIFY_TEXT_NO_LONGER_TEXT, LOC_MODIFY_PERFORM_LENS);
        return;
    }
    PICTURE* picture = pictureOf(nullptr);
    // When the session shows no picture, the lens's own file is tried. That file need not be a
    // picture, in which case dynamic_cast gives null.
    if (!picture && lens->viewFile()) picture = dynamic_cast<PICTURE*>(lens->viewFile());
    BBOX rendered;
    // Read before the composite changes, while it still describes what is drawn now; the final
    // union needs that area to cover the old text.
    if (picture) lens->viewRenderedBox(picture, &rendered);
    if (statusFailed()) return;
    VL_TEXT_PARAMS params;
    params.font = &font_;
    params.angle = angle_;
    params.alignment = alignment_;
    params.letter_spacing = letter_spacing_;
    params.line_spacing = line_spacing_;
    params.vertical = vertical_;
    params.text = viewText();
    params.origin = origin_;
    FLOAT_BBOX old_box, new_box;
    params.old_box = &old_box;
    params.new_box = &new_box;
    params.keep_size = fit_;
    // fit_ drives two settings that are always opposite: when set, keep_size is TRUE and force is
    // FALSE; when clear, the reverse.
    params.force = fit_ ? FALSE : TRUE;
    params.reselect = TRUE;
    if (!composite->changeVLTextParams(params) || statusFailed()) return;
    // Without a picture the composite keeps its new parameters, but nothing is re-rendered.
    if (!picture) return;
    if (theSession) theSession->progressBegin();
    if (theSession) theSession->progressReport(0.3f);
    // The three boxes can differ, so all are joined. If rendered runs from 0 to 50, the old box
    // from 10 to 40 and the new one from 20 to 70, the lens is re-rendered from 0 to 70.
    const BBOX box = unionOf(rendered, unionOf(truncated(old_box), truncated(new_box)));
    if (!statusFailed()) rerenderLens(picture, lens, region, box);
    // progressEnd has to match progressBegin even when the re-render failed.
    if (statusFailed()) openLevel();
    if (theSession) theSession->progressEnd();
}

Boolean MODIFY_TEXT_OP::isEquivalent(TEXT_OP* other) {
    if (!other) return FALSE;
    // A missing text counts as equal to an empty one, and strcmp needs a pointer that is not null.
    const char* mine = viewText() ? viewText() : "";
    const char* theirs = other->viewText() ? other->viewText() : "";
    // strcmp stops at the first zero byte, so zero padding from setParams makes no difference. The
    // vertical flags are compared as truth values, so 1 and 2 would match.
    return font_ == other->viewFont() && alignment_ == other->viewAlignment() && angle_ == other->viewAngle() &&
                   letter_spacing_ == other->viewLetterSpacing() && line_spacing_ == other->viewLineSpacing() &&
                   std::strcmp(mine, theirs) == 0 && (vertical_ != 0) == (other->isVertical() != 0)
               ? TRUE
               : FALSE;
}

void MODIFY_TEXT_OP::copyParamsTo(TEXT_OP* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    const std::string text = text_;
    // size() counts padding zeros too, and setParams pads again, so "abc" stored with length 5
    // arrives with length 5.
    other->setParams(has_text_ ? text.c_str() : nullptr, static_cast<int>(text.size()), angle_, alignment_,
                     letter_spacing_, antialias_, &font_, line_spacing_, nullptr, nullptr);
    if (!statusFailed()) BRED_OP::copyTo(other);
}

// ---------------------------------------------------------------------------
// The session's ops

DEFINE_TEXT_OP* viewSessionDefineTextOp() {
    BRED_OP* op = nullptr;
    if (theSession) theSession->viewDefineTextOp(&op);
    // The cast is unchecked and relies on registerTextOpParts having put a DEFINE_TEXT_OP under
    // this part; null stays null, so callers must test the result.
    return static_cast<DEFINE_TEXT_OP*>(op);
}

MODIFY_TEXT_OP* viewSessionModifyTextOp() {
    BRED_OP* op = nullptr;
    if (theSession) theSession->viewModifyTextOp(&op);
    return static_cast<MODIFY_TEXT_OP*>(op);
}

void placeTextThroughSession(const char* text, const char* face, const char* style_name, std::int32_t size,
                             const LONG_POINT& origin) {
    ENGINE_ROUTINE;
    DEFINE_TEXT_OP* op = viewSessionDefineTextOp();
    if (!op || !theSession) return;
    // A copy of the op's font is changed, so whatever is not set below keeps its value from the
    // op's last use. The op's own font changes only in setParams.
    VL_FONT font = op->viewFont();
    font.setFaceName(face);
    font.setStyleName(style_name);
    font.setSize(size);
    const Boolean vertical = FALSE;
    op->setParams(text, text ? static_cast<int>(std::strlen(text)) : 0, 0, 0, 0, theSession->isAntialiasOn(), &font,
                  0, &vertical, &origin);
    if (statusFailed()) return;
    // The op is shared, so an earlier Alt press may have left its mode behind; in that mode
    // performOn does nothing when no selection exists, and the paste would be lost.
    op->setMode(DEFINE_TEXT_MODE_PLAIN);
    theSession->performOnCurrentBred(op);
}

void registerTextOps() { setPasteTextPlacer(&placeTextThroughSession); }

void registerTextOpParts() {
    // A second call returns early only if both makers are present; if either is missing, both are
    // registered.
    if (viewSessionPartMaker(SessionPart::DEFINE_TEXT_OP).make && viewSessionPartMaker(SessionPart::MODIFY_TEXT_OP).make)
        return;
    // The parts are held as BRED_OP pointers, which the session hands out.
    registerSessionPart(SessionPart::DEFINE_TEXT_OP,
                        SESSION_PART_MAKER{[]() -> void* { return static_cast<BRED_OP*>(new (std::nothrow) DEFINE_TEXT_OP); },
                                           [](void* part) noexcept { delete static_cast<BRED_OP*>(part); }, nullptr});
    // The op is cast to BRED_OP* before it becomes void*, because a void* may only be turned back
    // into the type it came from, and the deleter reads it as BRED_OP*. The nothrow form gives
    // null when memory runs out.
    registerSessionPart(SessionPart::MODIFY_TEXT_OP,
                        SESSION_PART_MAKER{[]() -> void* { return static_cast<BRED_OP*>(new (std::nothrow) MODIFY_TEXT_OP); },
                                           [](void* part) noexcept { delete static_cast<BRED_OP*>(part); }, nullptr});
}
