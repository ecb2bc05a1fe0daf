// The neon brush operation (the protocol is in the header).
#include "engine/paint/neon_brush_op.h"

#include <algorithm>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/paint/border_interp.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "NEON_BRUSH_OP::NEON_BRUSH_OP()";
constexpr const char* LOC_ACQUIRE = "NEON_BRUSH_OP::_acqData( )";
constexpr const char* LOC_PERFORM = "NEON_BRUSH_OP::_perform(  )";
constexpr const char* LOC_DUPLICATE = "NEON_BRUSH_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

// Each triple is palette index, shape and row, the order in which setBrushAt stores them and
// viewPaletteBrush takes them.
constexpr std::uint8_t NEW_GLOW[3] = {11, 0, 4};
constexpr std::uint8_t NEW_TUBE[3] = {5, 0, 2};
constexpr float NEW_OPACITY = 0.25f;

// Null for a null interpreter as well as for one that is not a BRUSH, so callers need a single
// test.
BRUSH* tipOf(GEOM_INTERP* interp) { return dynamic_cast<BRUSH*>(interp); }

// A brush's own fade (0 for an interpreter without one).
std::int16_t fadeOf(GEOM_INTERP* interp) {
    BRUSH* tip = tipOf(interp);
    return tip ? tip->viewFade() : 0;
}

// The fade of the tip the brush box has selected, else the brush's own.
std::int16_t selectedFadeOr(GEOM_INTERP* brush) {
    // A selected interpreter that is not a BRUSH yields fade 0; the fallback to the given brush
    // applies only when nothing is selected.
    GEOM_INTERP* selected = nullptr;
    if (theSession) theSession->viewCurrentBrush(&selected);
    return selected ? fadeOf(selected) : fadeOf(brush);
}

// The overlap of the tool settings' spacing.
std::int32_t toolOverlap() {
    std::int32_t overlap = 75;
    if (theSession) theSession->viewInverseToolPercent(&overlap);
    return overlap;
}

// Two missing colours count as equal, one missing colour does not. The models are compared first,
// so colours of different models differ without isEqual being asked.
bool sameColour(COLOR* a, COLOR* b) {
    if (!a || !b) return a == b;
    return a->viewModel() == b->viewModel() && a->isEqual(b);
}

}  // namespace

NEON_BRUSH_OP::NEON_BRUSH_OP(const ImplConstr& ic) : GRAPHIST_GI_OP(TRUE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // The default and user brush settings take the tube's triple, 5, 0, 2; the glow's own triple
    // lives only in the body bytes written by initNew.
    setDefaultBrush(NEW_TUBE[0], NEW_TUBE[1], NEW_TUBE[2]);
    setUserBrush(NEW_TUBE[0], NEW_TUBE[1], NEW_TUBE[2]);
    setDefaultOpacity(NEW_OPACITY);
    setUserOpacity(NEW_OPACITY);
    setDefaultSpacing(25);
    setUserSpacing(25);
    if (!viewFile()) {
        initNew();
        return;
    }
    // An op read from a file must have both brush links filled. A new op may leave them empty,
    // because _acqData fills them from the palette when painting starts.
    if (viewLinkSlot(GLOW_BRUSH_LINK).isEmpty() || viewLinkSlot(TUBE_BRUSH_LINK).isEmpty())
        reportInvalidBrush(LOC_CONSTRUCTOR);
}

// Writes the triples straight into the body instead of calling setGlowBrush and setTubeBrush, so
// no palette tip is looked up and the links stay empty. The loop over the links relies on the two
// brush and two colour links having consecutive numbers.
void NEON_BRUSH_OP::initNew() {
    std::uint8_t* body = viewBody();
    for (int i = 0; i < 3; ++i) {
        body[GLOW_INDICES_OFFSET + i] = NEW_GLOW[i];
        body[TUBE_INDICES_OFFSET + i] = NEW_TUBE[i];
    }
    setOpacity(NEW_OPACITY);
    for (int link = GLOW_BRUSH_LINK; link <= TUBE_COLOR_LINK; ++link) setLinkAt(link, nullptr);
}

// Three cases: an unloaded op leaves its links alone except for an unfiled brush, an owning op
// deletes its brushes and colours, and a borrowing op merely clears the links. The scaled brush
// and the record belong to the op in every case.
NEON_BRUSH_OP::~NEON_BRUSH_OP() {
    freeScaledBrush();
    delete record_;
    record_ = nullptr;
    if (isUnloaded() || !viewBody()) {
        // An unload leaves the links to the file, all but a brush set since
        // the last write: the file does not hold it.
        for (int link : {GLOW_BRUSH_LINK, TUBE_BRUSH_LINK}) {
            // Both signs are needed: the flag says the brush was set without an entity, and the id
            // still being NOT_LOADED says that no write has given it one since. Once written, the
            // brush is left to the file like the other links.
            const bool unfiled = brush_unfiled_[link - GLOW_BRUSH_LINK] && viewBody() &&
                                 viewLinkSlot(link).object && viewLinkIdWritten(link) == LINK_SLOT::NOT_LOADED;
            if (unfiled) delete viewLinkSlot(link).object;
        }
        return;
    }
    if (viewLinksOwned()) {
        delete viewGlowBrush();
        delete viewTubeBrush();
        delete viewGlowColor();
        delete viewTubeColor();
    }
    for (int link = GLOW_BRUSH_LINK; link <= TUBE_COLOR_LINK; ++link) setLinkAt(link, nullptr);
}

GEOM_INTERP* NEON_BRUSH_OP::viewGlowBrush() const noexcept {
    return dynamic_cast<GEOM_INTERP*>(viewLinkSlot(GLOW_BRUSH_LINK).object);
}
GEOM_INTERP* NEON_BRUSH_OP::viewTubeBrush() const noexcept {
    return dynamic_cast<GEOM_INTERP*>(viewLinkSlot(TUBE_BRUSH_LINK).object);
}
COLOR* NEON_BRUSH_OP::viewGlowColor() const noexcept {
    return dynamic_cast<COLOR*>(viewLinkSlot(GLOW_COLOR_LINK).object);
}
COLOR* NEON_BRUSH_OP::viewTubeColor() const noexcept {
    return dynamic_cast<COLOR*>(viewLinkSlot(TUBE_COLOR_LINK).object);
}

void NEON_BRUSH_OP::reportInvalidBrush(const char* location) {
    // The user is told here, once; the status raised afterwards is there to make the callers'
    // statusFailed tests stop the work.
    if (theSession) theSession->showMessageBox(STR_INVALID_BRUSH, -1, 0);
    reportError(STATUS_SILENT, "", location);
}

// ---------------------------------------------------------------------------
// Settings

void NEON_BRUSH_OP::setBrushAt(int link, std::size_t offset, std::uint8_t index, std::uint8_t shape,
                               std::uint8_t row) {
    ENGINE_ROUTINE;
    std::uint8_t* body = viewBody();
    // An unchanged triple leaves the link untouched, even an empty one; _acqData looks up the tip
    // for an empty link later.
    if (body[offset] == index && body[offset + 1] == shape && body[offset + 2] == row) return;
    body[offset] = index;
    body[offset + 1] = shape;
    body[offset + 2] = row;
    BRUSH* tip = theSession ? theSession->viewPaletteBrush(index, shape, row) : nullptr;
    auto* old = dynamic_cast<GEOM_INTERP*>(viewLinkSlot(link).object);
    // A borrowing op points at the palette's own tip and must not delete the previous one. An
    // owning op goes on to make a duplicate.
    if (!viewLinksOwned()) {
        setLinkAt(link, tip);
        return;
    }
    if (!tip) return;
    GEOM_INTERP* copy = nullptr;
    tip->duplicate(&copy, nullptr, nullptr);
    if (statusFailed()) return;
    // The new brush inherits the fade of the one it replaces, so the fade has to be read before
    // the old brush is deleted. The duplicate already exists by then, and a failed duplication
    // leaves the old brush linked.
    if (old) {
        copy->setFade(fadeOf(old));
        delete old;
    }
    setLinkAt(link, copy);
    // Marked with an id no entity has, so that the op's next write (which
    // gives the copy an entity) shows; until then an unload leaves it here.
    brush_unfiled_[link - GLOW_BRUSH_LINK] = !copy->isAttached();
    if (brush_unfiled_[link - GLOW_BRUSH_LINK]) _noteLinkRead(link, LINK_SLOT::NOT_LOADED);
}

void NEON_BRUSH_OP::setGlowBrush(std::uint8_t index, std::uint8_t shape, std::uint8_t row) {
    setBrushAt(GLOW_BRUSH_LINK, GLOW_INDICES_OFFSET, index, shape, row);
}

void NEON_BRUSH_OP::setTubeBrush(std::uint8_t index, std::uint8_t shape, std::uint8_t row) {
    setBrushAt(TUBE_BRUSH_LINK, TUBE_INDICES_OFFSET, index, shape, row);
}

void NEON_BRUSH_OP::setOpacityAndSpacing(float opacity, long overlap) {
    setOpacity(opacity);
    // The overlap goes to the linked brush objects and not into the op's body, so a brush that is
    // not linked yet does not receive it; _acqData sets the overlap of the tool settings on both
    // brushes anyway.
    for (GEOM_INTERP* brush : {viewGlowBrush(), viewTubeBrush()})
        if (brush) brush->setOverlap(static_cast<std::int32_t>(overlap));
}

void NEON_BRUSH_OP::setNeonColor(COLOR* colour, Boolean tube) {
    ENGINE_ROUTINE;
    COLOR* mine = tube ? viewTubeColor() : viewGlowColor();
    // Copies the value into the colour already linked, so the link and its ownership do not
    // change. A missing colour on either side makes the call do nothing.
    if (colour && mine && colour != mine) colour->copyTo(mine);
}

void NEON_BRUSH_OP::viewNeonParams(float* opacity, float* spacing, std::uint8_t* indices, COLOR** glow,
                                   COLOR** tube) const {
    if (opacity) viewOpacity(opacity);
    if (spacing) {
        *spacing = 0.25f;
        // The 0.25 set above stands when the glow brush is missing or is not a BRUSH. The tube's
        // spacing is not consulted.
        if (BRUSH* tip = tipOf(viewGlowBrush())) tip->viewSpacing(*spacing);
    }
    // Six bytes are read from the glow offset on: the glow triple, then the tube triple, which
    // must directly follow it. The caller's array needs room for all six; a new op gives 11, 0, 4,
    // 5, 0, 2.
    if (indices)
        for (int i = 0; i < 6; ++i) indices[i] = viewBody()[GLOW_INDICES_OFFSET + i];
    if (glow) *glow = viewGlowColor();
    if (tube) *tube = viewTubeColor();
}

void NEON_BRUSH_OP::takeColour(int link, COLOR* colour) {
    ENGINE_ROUTINE;
    auto* mine = dynamic_cast<COLOR*>(viewLinkSlot(link).object);
    // A borrowing op simply links the given colour, and null clears the link. The rest applies to
    // an op that owns its links.
    if (!viewLinksOwned()) {
        setLinkAt(link, colour);
        return;
    }
    // A recorded copy keeps colours of its own.
    if (!colour || mine == colour) return;
    // With equal models the value is copied in place and the object stays. Otherwise a duplicate
    // replaces it, and the old colour is deleted only after the duplication succeeded, so a
    // failure leaves the op with its former colour.
    if (mine && mine->viewModel() == colour->viewModel()) {
        colour->copyTo(mine);
        return;
    }
    COLOR* copy = nullptr;
    colour->duplicate(&copy);
    if (statusFailed()) return;
    delete mine;
    setLinkAt(link, copy);
}

// ---------------------------------------------------------------------------
// Scaled brushes

std::int32_t NEON_BRUSH_OP::factorOf(PICTURE* picture) {
    // No picture and a stored factor of 0 both count as full size, so callers can compare the
    // result with 1 or 2 directly.
    if (!picture) return 1;
    const std::int32_t factor = picture->viewFastModeFactor();
    return factor == 0 ? 1 : factor;
}

void NEON_BRUSH_OP::freeScaledBrush() noexcept {
    if (!scaled_) return;
    // The alphas computed by makeScaledBrush are released before the brush goes. Calling this with
    // no scaled brush is harmless, which lets the paint paths call it freely.
    scaled_->releaseAlphas();
    delete scaled_;
    scaled_ = nullptr;
}

GEOM_INTERP* NEON_BRUSH_OP::makeScaledBrush(GEOM_INTERP* brush, std::int16_t fade, std::int32_t factor) {
    ENGINE_ROUTINE;
    // There is one scaled brush at a time, owned by the op through scaled_. The returned pointer
    // is therefore valid only until the next call here or to freeScaledBrush, and the caller must
    // not delete it.
    freeScaledBrush();
    GEOM_INTERP* copy = nullptr;
    brush->duplicate(&copy, nullptr, nullptr);
    if (statusFailed() || !copy) return nullptr;
    scaled_ = copy;
    copy->setReduceFactor(factor);
    copy->computeAlphas();
    if (statusFailed()) {
        // The alphas never came: nothing to release.
        delete scaled_;
        scaled_ = nullptr;
        return nullptr;
    }
    // The overlap comes from the tool settings and not from the brush that was copied; the fade is
    // the caller's choice.
    copy->setOverlap(toolOverlap());
    copy->setFade(fade);  // the dab opacity back to 255 too
    copy->setShape(viewStrokeShape());
    copy->noteShapeChanged();
    if (statusFailed()) {
        openLevel();
        freeScaledBrush();
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------------------
// Stroke, perform and replay

void NEON_BRUSH_OP::acquireData() {
    ENGINE_ROUTINE;
    if (!theSession) return;
    GEOM_COMP* shape = nullptr;
    theSession->viewCurrentStrokeShape(&shape);
    setStrokeShapeLink(shape);
    GEOM_INTERP* line = nullptr;
    theSession->viewLineBrush(&line);
    // The shape link is cleared before _releaseData because that method paints the tube whenever a
    // stroke shape is present. In this order a failed start closes its record without painting
    // anything.
    const auto fail = [this] {
        openLevel();
        setStrokeShapeLink(nullptr);
        setBrushLink(nullptr);
        viewBody()[INVERTED_OFFSET] = 0;
        _releaseData();
        setPicture(nullptr);
    };
    if (statusFailed()) return fail();
    // This is the inherited brush link. The passes themselves paint with the glow and tube
    // brushes, not with this line brush.
    setBrushLink(line);
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    setPicture(picture);
    Boolean inverted = FALSE;
    theSession->viewRegionLayerFlag(&inverted);
    viewBody()[INVERTED_OFFSET] = inverted ? 1 : 0;
    std::int32_t pixel_type = 0;
    theSession->viewToolOption(&pixel_type);
    setSCPixelType(pixel_type);
    if (viewTextureFlag()) {
        ATTENUATOR* texture = nullptr;
        theSession->viewCurrentTexture(&texture);
        // The texture is swapped only when it differs, because the old one may be owned and is
        // then deleted. The session's texture is linked as not owned, so a later swap leaves it
        // alone.
        if (texture != viewAttenuator()) {
            if (isAttenuatorOwned()) delete viewAttenuator();
            setAttenuatorLink(texture, FALSE);
        }
        if (texture) texture->beginLoad();
        if (statusFailed()) return fail();
    }
    setUserOpacity(theSession->viewPaletteOpacity());
    setUserSpacing(theSession->viewPaletteSpacing());
    _acqData();
    if (statusFailed()) return fail();
}

void NEON_BRUSH_OP::_acqData() {
    ENGINE_ROUTINE;
    // A record left from an earlier stroke is ended first. _releaseData also runs that stroke's
    // tube pass, so this can paint.
    if (record_) _releaseData();
    if (statusFailed()) return;
    if (!theSession) return;
    const std::int32_t overlap = toolOverlap();
    COLOR* foreground = nullptr;
    COLOR* background = nullptr;
    theSession->viewForegroundColor(&foreground);
    theSession->viewBackgroundColor(&background);
    // The tube takes the foreground colour and the glow the background colour. takeColour decides
    // whether they are linked or copied.
    takeColour(TUBE_COLOR_LINK, foreground);
    if (!statusFailed()) takeColour(GLOW_COLOR_LINK, background);
    if (statusFailed()) return;
    setOpacity(theSession->viewPaletteOpacity());

    const std::uint8_t* body = viewBody();
    for (int link : {GLOW_BRUSH_LINK, TUBE_BRUSH_LINK}) {
        // Only empty links are filled from the palette; a brush chosen through setBrushAt or
        // loaded with the op is kept.
        if (viewLinkSlot(link).object) continue;
        const std::size_t at = link == GLOW_BRUSH_LINK ? GLOW_INDICES_OFFSET : TUBE_INDICES_OFFSET;
        BRUSH* tip = theSession->viewPaletteBrush(body[at], body[at + 1], body[at + 2]);
        if (!tip) continue;
        if (viewLinksOwned()) {
            GEOM_INTERP* copy = nullptr;
            tip->duplicate(&copy, nullptr, nullptr);
            if (statusFailed()) return;
            setLinkAt(link, copy);
        } else {
            // The box's tip holds its alphas for the op's passes: made
            // current first, so that a tip whose alphas were let go builds
            // them again rather than painting none.
            std::int32_t w = 0, h = 0;
            tip->viewAlphaSize(w, h);
            if (statusFailed()) return;
            tip->setAlphaUsers(1);
            setLinkAt(link, tip);
        }
    }
    GEOM_INTERP* glow = viewGlowBrush();
    GEOM_INTERP* tube = viewTubeBrush();
    // A palette lookup that found no tip was skipped above without an error, so a missing brush
    // first shows here.
    if (!glow || !tube) {
        reportInvalidBrush(LOC_ACQUIRE);
        return;
    }
    GEOM_COMP* shape = viewStrokeShape();
    // Both brushes are prepared although the record carries only the glow, because the tube is
    // painted later, in _releaseData, with the same shape and settings.
    for (GEOM_INTERP* brush : {glow, tube}) {
        brush->setOverlap(overlap);
        brush->setFade(selectedFadeOr(brush));  // the dab opacity back to 255 too
        brush->setShape(shape);
        brush->noteShapeChanged();
        if (statusFailed()) return;
    }
    auto* record = new (std::nothrow) Rend_Params;
    if (!record) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ACQUIRE);
        return;
    }
    // The record describes the glow pass alone. It borrows the brush, shape, colour and
    // attenuator, which must stay alive until _releaseData has ended the record.
    record->interp = glow;
    record->shape = shape;
    record->whole = body[INVERTED_OFFSET];
    record->source = viewGlowColor();
    viewOpacity(&record->opacity);
    record->type = 1;
    // The mode bytes are not taken in ascending order: value1 is byte 2, value2 byte 1, value3
    // byte 3. renderPass passes them in the same order, so stroke and replay agree; change both
    // together.
    record->value1 = body[MODE_OFFSET + 2];
    record->value2 = body[MODE_OFFSET + 1];
    record->value3 = body[MODE_OFFSET + 3];
    record->attenuator = viewAttenuator();
    record->effect = nullptr;
    record->pix_type = viewBodyInt32(PIXEL_TYPE_OFFSET);
    record->const_opacity = 1;
    record_ = record;
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    // In fast mode the record paints with a reduced copy of the glow brush. The swap has to
    // precede beginToolPaint, which receives the record, and viewLiveTip then works from the
    // reduced copy too.
    if (picture && picture->isFastMode() && picture->viewFastModeFactor() != 1) {
        GEOM_INTERP* scaled = makeScaledBrush(glow, selectedFadeOr(glow), factorOf(picture));
        if (!scaled) return;
        record_->interp = scaled;
    }
    if (picture) {
        // Remembered so that _releaseData ends the tool paint on the picture that began it, even
        // if another picture has become current by then.
        record_picture_ = picture;
        picture->beginToolPaint(*record_);
    }
}

void NEON_BRUSH_OP::renderPass(PICTURE* picture, GEOM_INTERP* brush, COLOR* colour) {
    ENGINE_ROUTINE;
    const std::int32_t factor = factorOf(picture);
    GEOM_INTERP* painted = brush;
    // At factor 1 the given brush paints directly; at 2, for instance, a reduced copy paints in
    // its place. That copy stays in scaled_ after the pass, and the callers free it.
    if (factor >= 2) {
        painted = makeScaledBrush(brush, fadeOf(brush), factor);
        if (!painted) return;
    }
    float opacity = 0.0f;
    viewOpacity(&opacity);
    const std::uint8_t* body = viewBody();
    picture->render(1, painted, viewStrokeShape(), viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET), colour,
                    opacity, body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3], 0, nullptr,
                    viewAttenuator(), nullptr, TRUE, FALSE, 0);
}

void NEON_BRUSH_OP::_perform() {
    ENGINE_ROUTINE;
    // Both brushes are required up front although only the glow is painted here, so the op does
    // not paint a glow whose tube could not follow.
    GEOM_INTERP* glow = viewGlowBrush();
    if (!glow || !viewTubeBrush()) {
        reportInvalidBrush(LOC_PERFORM);
        return;
    }
    PICTURE* picture = viewPicture();
    // While a stroke is under way the prepared record does the painting, and only once
    // beginToolPaint has marked it begun. Without a record, as in a replay, the whole glow is
    // rendered in one pass.
    if (record_) {
        if (picture && record_->begun) picture->paintPrepared(*record_);
        return;
    }
    if (!picture) return;
    if (theSession) {
        theSession->progressBegin();
        theSession->progressReport(0.5f);
    }
    if (!statusFailed()) renderPass(picture, glow, viewGlowColor());
    if (!statusFailed() && theSession) theSession->progressReport(1.0f);
    // The progress display must be ended after a failed pass too, so a level is opened for the
    // cleanup calls below.
    if (statusFailed()) openLevel();
    if (theSession) theSession->progressEnd();
    // The scaled glow brush is not needed by the tube pass.
    freeScaledBrush();
}

void NEON_BRUSH_OP::_releaseData() {
    ENGINE_ROUTINE;
    if (theSession) theSession->beginProgressDisplay(1, theSession->viewOpName(this));
    // Closing the record comes before the tube pass: the glow has to be finished for the tube to
    // lie on top of it.
    if (record_) {
        if (record_picture_ && record_->begun) record_picture_->endToolPaint(*record_);
        delete record_;
        record_ = nullptr;
        record_picture_ = nullptr;
    }
    // The scaled glow brush of the record is let go before the tube's is made.
    if (!statusFailed()) freeScaledBrush();
    // The picture the op paints (a replay's, a perform's or the stroke's);
    // the current one otherwise.
    PICTURE* picture = viewPicture();
    if (!picture && theSession) theSession->viewCurrentPicture(&picture);
    GEOM_INTERP* tube = viewTubeBrush();
    // This is where the tube gets painted, so the method must run while the stroke shape is still
    // linked. Clearing the shape first, as the failure path of acquireData does, turns it into
    // plain cleanup.
    if (!statusFailed() && picture && tube && viewGlowBrush() && viewStrokeShape()) {
        renderPass(picture, tube, viewTubeColor());
        if (statusFailed()) openLevel();
    }
    freeScaledBrush();
    if (theSession) theSession->endProgressDisplay();
}

// True only between _acqData and _releaseData, while a record exists; without one there is also no
// live tip.
Boolean NEON_BRUSH_OP::paintsFreehandStroke() const { return record_ ? TRUE : FALSE; }

GEOM_INTERP* NEON_BRUSH_OP::viewLiveTip() const { return record_ ? liveTipOf(record_, record_->interp) : nullptr; }

void NEON_BRUSH_OP::replayOn(PICTURE* picture) {
    ENGINE_ROUTINE;
    // Both brushes are set to the op's own stroke shape before anything is painted, since an
    // earlier use may have left them on another shape.
    for (GEOM_INTERP* brush : {viewGlowBrush(), viewTubeBrush()}) {
        if (!brush) continue;
        brush->setShape(viewStrokeShape());
        brush->noteShapeChanged();
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::replayOn(picture);
    if (statusFailed()) return;
    // The tube over the same picture as the glow.
    setPicture(picture);
    // With no record open, _releaseData comes down to the tube pass, the second half of the
    // replay. The picture is unlinked again afterwards.
    _releaseData();
    setPicture(nullptr);
}

void NEON_BRUSH_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* a, std::int32_t* b) {
    ENGINE_ROUTINE;
    if (border) *border = 0;
    if (a) *a = 0;
    if (b) *b = 0;
    box = BBOX();
    GEOM_INTERP* glow = viewGlowBrush();
    GEOM_INTERP* tube = viewTubeBrush();
    // With a stroke shape the answer is the box around both brushes' boxes, and the border values
    // stay 0. Without one the box stays at its default, and a and b receive the inside and outside
    // border if the glow is a BORDER_INTERP.
    if (GEOM_COMP* shape = viewStrokeShape()) {
        BBOX glow_box, tube_box;
        if (glow) {
            glow->setShape(shape);
            glow->viewOpBBox(glow_box);
        }
        if (tube) {
            GEOM_COMP* passed = shape;
            // The tube is measured on the shape the glow brush reports back after setShape, which
            // need not be the pointer it was given.
            if (glow) glow->viewShape(&passed);
            tube->setShape(passed);
            tube->viewOpBBox(tube_box);
        }
        if (statusFailed()) return;
        box = glow_box;
        box.expandToInclude(tube_box);
        return;
    }
    if (glow && glow->interpKind == GEOM_INTERP_KIND_BORDER) {
        if (auto* border_interp = dynamic_cast<BORDER_INTERP*>(glow)) {
            if (a) *a = border_interp->viewInsideBorder();
            if (b) *b = border_interp->viewOutsideBorder();
        }
    }
}

void NEON_BRUSH_OP::scale(float sx, float sy, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    GRAPHIST_GI_OP::scale(sx, sy, anchor);
    if (statusFailed()) return;
    // The base has been scaled first; a failure here returns with whatever was resized so far left
    // as it is.
    for (GEOM_INTERP* brush : {viewGlowBrush(), viewTubeBrush()}) {
        if (!brush) continue;
        brush->resizeBy(sx, sy);
        if (statusFailed()) return;
    }
}

void NEON_BRUSH_OP::scale(float sx, float sy, const LONG_POINT& anchor) {
    scale(sx, sy, FLOAT_POINT(static_cast<float>(anchor.x), static_cast<float>(anchor.y)));
}

// ---------------------------------------------------------------------------
// Copies

void NEON_BRUSH_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<NEON_BRUSH_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) NEON_BRUSH_OP; },
                               [this](NEON_BRUSH_OP* copy, Boolean) { copyTo(copy); });
}

void NEON_BRUSH_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* theirs = dynamic_cast<NEON_BRUSH_OP*>(other);
    if (!theirs || theirs == this) return;
    // What this copy links anew goes again after a failure.
    int made[4] = {};
    int made_count = 0;
    // Deletes and unlinks only what this call created. Values already copied into existing colours
    // or brushes of the target are not restored.
    const auto undo = [&] {
        openLevel();
        for (int i = 0; i < made_count; ++i) {
            delete theirs->viewLinkSlot(made[i]).object;
            theirs->setLinkAt(made[i], nullptr);
        }
    };
    for (int link : {GLOW_COLOR_LINK, TUBE_COLOR_LINK}) {
        auto* colour = dynamic_cast<COLOR*>(viewLinkSlot(link).object);
        if (!colour) continue;
        auto* target = dynamic_cast<COLOR*>(theirs->viewLinkSlot(link).object);
        if (target && target->viewModel() == colour->viewModel()) {
            colour->copyTo(target);
        } else {
            COLOR* copy = nullptr;
            colour->duplicate(&copy);
            if (statusFailed()) return undo();
            // The duplicate exists before the target's colour is given up, and that colour is
            // deleted only if the target owns its links; a borrowed one is just replaced.
            if (target && theirs->viewLinksOwned()) delete target;
            theirs->setLinkAt(link, copy);
            made[made_count++] = link;
        }
        if (statusFailed()) return undo();
    }
    for (int link : {GLOW_BRUSH_LINK, TUBE_BRUSH_LINK}) {
        auto* brush = dynamic_cast<GEOM_INTERP*>(viewLinkSlot(link).object);
        if (!brush) continue;
        auto* target = dynamic_cast<GEOM_INTERP*>(theirs->viewLinkSlot(link).object);
        // Parameters can be copied in place only between brushes of the same class; any other
        // pairing needs a duplicate.
        if (target && target->viewClassId() == brush->viewClassId()) {
            brush->copyParamsTo(target);
        } else {
            GEOM_INTERP* copy = nullptr;
            brush->duplicate(&copy, nullptr, nullptr);
            if (statusFailed()) return undo();
            if (target && theirs->viewLinksOwned()) delete target;
            theirs->setLinkAt(link, copy);
            made[made_count++] = link;
        }
        if (statusFailed()) return undo();
    }
    _copyTo(theirs);
    if (statusFailed()) return undo();
    // The six index bytes follow last, so a copy that fails earlier does not reach them here.
    for (int i = 0; i < 6; ++i) theirs->viewBody()[GLOW_INDICES_OFFSET + i] = viewBody()[GLOW_INDICES_OFFSET + i];
}

Boolean NEON_BRUSH_OP::isEquivalent(const BRED_OP* other) {
    const auto* theirs = dynamic_cast<const NEON_BRUSH_OP*>(other);
    if (!theirs) return FALSE;
    if (!sameColour(viewGlowColor(), theirs->viewGlowColor()) || !sameColour(viewTubeColor(), theirs->viewTubeColor()))
        return FALSE;
    // Two missing brushes match, one missing brush does not; isEquivalent is called only when both
    // exist.
    const auto sameBrush = [](GEOM_INTERP* a, GEOM_INTERP* b) { return !a || !b ? a == b : a->isEquivalent(b) != FALSE; };
    if (!sameBrush(viewGlowBrush(), theirs->viewGlowBrush()) || !sameBrush(viewTubeBrush(), theirs->viewTubeBrush()))
        return FALSE;
    for (int i = 0; i < 6; ++i)
        if (viewBody()[GLOW_INDICES_OFFSET + i] != theirs->viewBody()[GLOW_INDICES_OFFSET + i]) return FALSE;
    return GRAPHIST_GI_OP::isEquivalent(other);
}

Boolean NEON_BRUSH_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    for (GEOM_INTERP* brush : {viewGlowBrush(), viewTubeBrush()}) {
        if (!brush) continue;
        if (brush->interpolateObjects(from, to, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    for (COLOR* colour : {viewGlowColor(), viewTubeColor()}) {
        if (!colour) continue;
        if (colour->interpolateObjects(from, to, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    // The base is called whatever the brushes and colours reported, and its result is combined
    // only afterwards. Folding the call into the || would skip it as soon as something had
    // changed.
    const Boolean base = GRAPHIST_GI_OP::interpolateObjects(from, to, t);
    if (statusFailed()) return FALSE;
    return changed || base ? TRUE : FALSE;
}

// Makes the op loadable from a file and available from the session's cache under the name given
// here.
void registerNeonBrushOpClass() {
    PERS_CLASS_FACTORY::registerLoadOf<NEON_BRUSH_OP>();
    registerCachedObject("NeonBrushOp", makeCachedObject<NEON_BRUSH_OP>);
}
