/*
 * Paints a shape as coloured embossed paper in two passes over the op's picture: an optional
 * background colour, then the inherited paint perform reading the paper as its attenuator. The
 * paper's store link is shared state, pointing at a temporary relief only while _perform runs and
 * back at its own store before it returns, also after a failure. The emboss effect and background
 * colour hang on two links that the constructor fills, the destructor deletes, and duplicate
 * carries over through copyTo. Failures travel on the status stack, so each step tests
 * statusFailed() before relying on the one before it.
 */
#include "engine/paint/texture_paper_op.h"

#include <cstring>
#include <new>

#include "engine/effects/area/emboss.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/libraries/textures/texture.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"

namespace {
constexpr const char* LOC_CONSTRUCTOR = "TEXTURE_PAPER_OP::TEXTURE_PAPER_OP()";
constexpr const char* LOC_DUPLICATE = "TEXTURE_PAPER_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
// Opacity goes to new ops only; the background opacity and highlight also fill the two fields that
// a widened stored op lacks.
constexpr float NEW_OPACITY = 0.75f;
constexpr float NEW_BACKGROUND_OPACITY = 0.25f;
constexpr float NEW_HIGHLIGHT = 1.0f;
constexpr long NEW_ANGLE = 135, NEW_DEPTH = 3, NEW_INTENSITY = 300, NEW_MODE = 1;

// Two colours of one model and value (both absent counts as equal).
bool sameColour(COLOR* a, COLOR* b) {
    // Reached with at least one null, so the pointer test is true only when both are null; one
    // colour against none is unequal.
    if (!a || !b) return a == b;
    if (a->viewModel() != b->viewModel()) return false;
    float x[3] = {}, y[3] = {};
    a->getRGB(&x[0], &x[1], &x[2]);
    b->getRGB(&y[0], &y[1], &y[2]);
    // Exact float comparison without tolerance. The model was tested first, so two colours of
    // different models differ even when their RGB agrees.
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

// A relief store of the texture let go (its data freed, deleted).
void letGoOfRelief(PIX_STORE* store) noexcept {
    ENGINE_ROUTINE;
    // Also called while a failure is pending; the cleanup then gets a status level of its own.
    if (statusFailed()) openLevel();
    store->freeData();
    delete store;
}
}  // namespace

TEXTURE_PAPER_OP::TEXTURE_PAPER_OP(const ImplConstr& ic) : PAINT_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The accessors below write at fixed body offsets, so nothing may run past here without a
    // body.
    if (statusFailed() || !viewBody()) return;
    // An op read from a file keeps its stored fields and links; falling through to the defaults
    // would overwrite them. Only a converted one gets the two values its older layout did not
    // have.
    if (viewFile()) {
        if (isConverted()) {
            setBackgroundOpacity(NEW_BACKGROUND_OPACITY);
            setHighlight(NEW_HIGHLIGHT);
        }
        return;
    }
    // Both links are emptied before anything can fail, so an op whose allocations fail is
    // destroyed without touching stray pointers.
    setLinkAt(EMBOSS_LINK, nullptr);
    setLinkAt(BACKGROUND_LINK, nullptr);
    viewBody()[BACKGROUND_ON_OFFSET] = 1;
    setBackgroundOpacity(NEW_BACKGROUND_OPACITY);
    setHighlight(NEW_HIGHLIGHT);
    setOpacity(NEW_OPACITY);
    auto* emboss = new (std::nothrow) EMBOSS_EFFECT;
    auto* black = new (std::nothrow) RGB_COLOR;
    // The objects are linked only as a pair: if either is missing, or a constructor left a
    // failure, both are deleted. A failure already reported is kept rather than covered by the out
    // of memory one.
    if (!emboss || !black || statusFailed()) {
        delete emboss;
        delete black;
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    emboss->setParameters(NEW_ANGLE, NEW_DEPTH, NEW_INTENSITY, NEW_MODE);
    black->setRGB(0.0f, 0.0f, 0.0f);
    setLinkAt(EMBOSS_LINK, emboss);
    setLinkAt(BACKGROUND_LINK, black);
    setTextureFlag(TRUE);
}

TEXTURE_PAPER_OP::~TEXTURE_PAPER_OP() {
    if (isUnloaded() || !viewBody()) return;
    // The raw link objects are taken instead of the typed views, so whatever is linked is deleted.
    // The slots are cleared first so that no link names a deleted object.
    PERS_OBJECT* emboss = viewLinkSlot(EMBOSS_LINK).object;
    PERS_OBJECT* background = viewLinkSlot(BACKGROUND_LINK).object;
    setLinkAt(EMBOSS_LINK, nullptr);
    setLinkAt(BACKGROUND_LINK, nullptr);
    delete emboss;
    delete background;
}

EMBOSS_EFFECT* TEXTURE_PAPER_OP::viewEmbossEffect() const noexcept {
    // Null for an empty link and equally for a linked object of another class; callers treat both
    // as no effect.
    return dynamic_cast<EMBOSS_EFFECT*>(viewLinkSlot(EMBOSS_LINK).object);
}

COLOR* TEXTURE_PAPER_OP::viewBackgroundColor() const noexcept {
    return dynamic_cast<COLOR*>(viewLinkSlot(BACKGROUND_LINK).object);
}

void TEXTURE_PAPER_OP::setEmboss(long angle, long depth, long intensity, long mode) {
    if (EMBOSS_EFFECT* emboss = viewEmbossEffect()) emboss->setParameters(angle, depth, intensity, mode);
}

void TEXTURE_PAPER_OP::viewEmboss(long* angle, long* depth, long* intensity, long* mode) const {
    if (EMBOSS_EFFECT* emboss = viewEmbossEffect()) emboss->viewParameters(angle, depth, intensity, mode);
}

void TEXTURE_PAPER_OP::setBackground(Boolean on, COLOR* colour) {
    ENGINE_ROUTINE;
    // The switch is set even when no colour is given, which lets a caller turn the background on
    // or off and keep the linked colour.
    viewBody()[BACKGROUND_ON_OFFSET] = on ? 1 : 0;
    if (!colour) return;
    // Copying into the linked colour keeps the object itself, so pointers obtained from
    // viewBackground stay valid. The caller keeps its own colour in both cases.
    if (COLOR* linked = viewBackgroundColor()) {
        colour->copyTo(linked);
        return;
    }
    COLOR* made = nullptr;
    colour->duplicate(&made);
    if (statusFailed()) return;
    setLinkAt(BACKGROUND_LINK, made);
}

void TEXTURE_PAPER_OP::viewBackground(Boolean* on, COLOR** colour) const {
    if (on) *on = viewBackgroundOn();
    if (colour) *colour = viewBackgroundColor();
}

void TEXTURE_PAPER_OP::viewBackgroundParams(Boolean* on, COLOR** colour, float* highlight,
                                            float* background_opacity) const {
    viewBackground(on, colour);
    if (highlight) *highlight = viewHighlight();
    if (background_opacity) *background_opacity = viewBackgroundOpacity();
}

void TEXTURE_PAPER_OP::setTextureName(const char* name) noexcept {
    std::memset(texture_name_, 0, sizeof texture_name_);
    // The buffer was zeroed and at most 63 bytes are copied, so a NUL always remains: a
    // 70-character name keeps its first 63. A null name leaves it empty.
    if (name) std::memcpy(texture_name_, name, ::strnlen(name, TEXTURE_NAME_SIZE - 1));
}

void TEXTURE_PAPER_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    // The copy starts with the constructor's defaults and is filled by copyTo, so a field added to
    // the op must be carried there to survive duplication.
    duplicateOp<TEXTURE_PAPER_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) TEXTURE_PAPER_OP; },
                                  [this](TEXTURE_PAPER_OP* copy, Boolean) { copyTo(copy); });
}

void TEXTURE_PAPER_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* theirs = dynamic_cast<TEXTURE_PAPER_OP*>(other);
    // The cast alone would accept a derived class; the class id restricts the copy to this exact
    // class. Copying onto itself is a no-op.
    if (!theirs || theirs == this || theirs->viewClassId() != CLASS_ID) return;
    if (EMBOSS_EFFECT* emboss = viewEmbossEffect()) {
        if (EMBOSS_EFFECT* target = theirs->viewEmbossEffect()) {
            emboss->copyParametersTo(target);
        } else {
            EFFECT* made = nullptr;
            emboss->duplicate(&made);
            if (statusFailed()) return;
            theirs->setLinkAt(EMBOSS_LINK, made);
        }
        if (statusFailed()) return;
    }
    COLOR* made = nullptr;
    if (COLOR* background = viewBackgroundColor()) {
        // Duplicated before the other op's link is touched, so a failure here leaves its present
        // colour in place.
        background->duplicate(&made);
        if (statusFailed()) return;
    }
    // Fetched before the link is overwritten, since afterwards the slot no longer leads to the old
    // colour. It is deleted only when the other op is not attached.
    PERS_OBJECT* previous = theirs->viewLinkSlot(BACKGROUND_LINK).object;
    theirs->setLinkAt(BACKGROUND_LINK, made);
    if (previous && !theirs->isAttached()) delete previous;
    theirs->viewBody()[BACKGROUND_ON_OFFSET] = viewBody()[BACKGROUND_ON_OFFSET];
    theirs->setHighlight(viewHighlight());
    theirs->setBackgroundOpacity(viewBackgroundOpacity());
    theirs->setTextureName(texture_name_);
    _copyTo(theirs);
}

Boolean TEXTURE_PAPER_OP::isEquivalent(const BRED_OP* other) {
    const auto* theirs = dynamic_cast<const TEXTURE_PAPER_OP*>(other);
    if (!theirs || theirs->viewClassId() != viewClassId()) return FALSE;
    if (!sameColour(viewBackgroundColor(), theirs->viewBackgroundColor())) return FALSE;
    EMBOSS_EFFECT* mine = viewEmbossEffect();
    EMBOSS_EFFECT* their_emboss = theirs->viewEmbossEffect();
    // Exactly one effect present means different. Past this test both exist or neither does, so
    // checking one pointer is enough.
    if ((mine == nullptr) != (their_emboss == nullptr)) return FALSE;
    if (mine) {
        long a[4] = {}, b[4] = {};
        mine->viewParameters(&a[0], &a[1], &a[2], &a[3]);
        their_emboss->viewParameters(&b[0], &b[1], &b[2], &b[3]);
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3]) return FALSE;
    }
    if (viewBackgroundOn() != theirs->viewBackgroundOn() || viewHighlight() != theirs->viewHighlight() ||
        viewBackgroundOpacity() != theirs->viewBackgroundOpacity())
        return FALSE;
    if (std::strcmp(texture_name_, theirs->texture_name_) != 0) return FALSE;
    return PAINT_OP::isEquivalent(other);
}

Boolean TEXTURE_PAPER_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    if (COLOR* background = viewBackgroundColor(); background && viewBackgroundOn()) {
        changed = background->interpolateObjects(from, to, t);
        if (statusFailed()) return FALSE;
    }
    if (EMBOSS_EFFECT* emboss = viewEmbossEffect()) {
        if (emboss->interpolateObjects(from, to, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    // Evaluated into a local before the test below; written inside the || it would be skipped once
    // the colour or emboss had changed.
    const Boolean base = PAINT_OP::interpolateObjects(from, to, t);
    if (statusFailed()) return FALSE;
    return changed || base ? TRUE : FALSE;
}

void TEXTURE_PAPER_OP::_perform() {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    const bool from_library = picture && picture->isImportingAnimation();
    auto* paper = dynamic_cast<TEXTURE*>(viewAttenuator());
    EMBOSS_EFFECT* emboss = viewEmbossEffect();
    // A non-null relief is what tells step 5 that the paper was redirected; own only remembers the
    // paper's store meanwhile.
    PIX_STORE* own = nullptr;
    PIX_STORE* relief = nullptr;
    bool opened = false;
    // 1. The relief of the paper, unless the picture is built from a library.
    if (!from_library) {
        if (theSession) {
            theSession->progressBegin();
            // Records that the sub-range really began, so that step 6 ends only what was opened
            // here.
            opened = !statusFailed();
        }
        if (!statusFailed() && paper && emboss) {
            if (theSession) theSession->progressReport(0.5f);
            long angle = 0, depth = 0, intensity = 0, mode = 0;
            emboss->viewParameters(&angle, &depth, &intensity, &mode);
            // Must be read before applyEffect, which redirects the paper's store link; step 5
            // could not restore it otherwise.
            own = paper->viewPixStore();
            paper->applyEffect(emboss, TRUE, &relief, static_cast<std::int32_t>(depth), viewHighlight());
        }
    }
    // 2. The background colour over the whole shape.
    COLOR* background = viewBackgroundColor();
    // The picture and brush are tested here because the block below dereferences both. When this
    // is false the fill is painted with no background under it.
    const bool laid = !statusFailed() && viewBackgroundOn() && background && picture && viewBrush();
    if (laid) {
        if (theSession) theSession->progressReport(0.55f);
        const std::uint8_t* body = viewBody();
        // The mode bytes are passed as offsets 2, 1, 3 past MODE_OFFSET, which is not their order
        // in the body.
        picture->render(1, viewBrush(), viewStrokeShape(), viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET),
                        background, viewBackgroundOpacity(), body[MODE_OFFSET + 2], body[MODE_OFFSET + 1],
                        body[MODE_OFFSET + 3], 0, nullptr, nullptr, nullptr, TRUE, FALSE, 0);
        // The colour pass's consistent opacity reads the tiles as they were
        // before it: the background becomes that state, so that the colour
        // lies over it rather than replacing it.
        if (!statusFailed()) picture->softCommitActiveStore();
        // On a picture on its own file that soft commit takes no version
        // (its versions are undo levels): a fill's begun paint record
        // composites against the tiles as they are, which hold the
        // background. (A brush's dabs overlap and keep the versions.)
        Rend_Params* record = viewPaintRecord();
        if (record && viewBrush()->interpKind == GEOM_INTERP_KIND_FILL) record->previous_is_tile = 1;
    }
    // 3. The fill colour through the paper (the relief when made).
    if (!statusFailed()) {
        if (theSession) theSession->progressReport(1.0f);
        PAINT_OP::_perform();
    }
    // Saved before a new status level is opened, because step 6 needs the outcome of the painting
    // and not that of the cleanup.
    const bool failed = statusFailed();
    {
        ENGINE_ROUTINE;
        if (failed) openLevel();
        // 4. The cursors, and the paper's load ended.
        if (theSession) theSession->updateCursors();
        if (paper) paper->endLoad();
        // 5. The paper's own store back.
        if (relief) {
            // A relief exists only if the paper made one, so paper is not null here. The link is
            // restored before the relief is deleted, or the paper would be left pointing at a
            // freed store.
            paper->setPixStore(own);
            letGoOfRelief(relief);
        }
    }
    // 6.
    if (!failed && opened) theSession->progressEnd();
}

void TEXTURE_PAPER_OP::_releaseData() {
    ENGINE_ROUTINE;
    endPaintRecord();
}

void registerTexturePaperOpClass() {
    PERS_CLASS_FACTORY::registerLoadOf<TEXTURE_PAPER_OP>();
    registerCachedObject("TexturePaperOp", makeCachedObject<TEXTURE_PAPER_OP>);
}
