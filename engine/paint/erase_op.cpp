/*
 * Paints eraser strokes by rendering the brush through the picture, either with a background
 * colour or with the active store's own pixels read through a SOURCE_RASTER. The erase flags
 * choose the branch in _perform and the page kind the raster reads, which is set before data is
 * acquired, performed or replayed. The colour is lent by the session in _acqData and let go in
 * _releaseData; hold_colour_ delays that until the op has been recorded. A copy made by copyTo
 * gets a colour of its own, and two flags track whether the colour is lent or made, which decides
 * who deletes it.
 */
#include "engine/paint/erase_op.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source_raster.h"

namespace {
constexpr const char* LOC_CONSTRUCTOR = "ERASE_OP::ERASE_OP()";
constexpr const char* LOC_DUPLICATE = "ERASE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
// Page kinds for the restore raster: unmodified pages unless erasing to the original, which uses
// the built pages when performing and the marked ones when replaying.
constexpr std::int32_t PAGES_UNMODIFIED = 0;
constexpr std::int32_t PAGES_MARKED = 3;
constexpr std::int32_t PAGES_BUILT = 4;
}  // namespace

ERASE_OP::ERASE_OP(const ImplConstr& ic) : GRAPHIST_GI_OP(TRUE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    if (!viewFile()) {
        setEraseToBackground(0);
        setLinkAt(COLOR_LINK, nullptr);
    }
    // Loaded and new ops both need the raster. The object still exists when this allocation fails,
    // so the methods that use restore_ test it first.
    restore_.reset(new (std::nothrow) SOURCE_RASTER);
    if (!restore_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
}

ERASE_OP::~ERASE_OP() {
    if (isUnloaded() || !viewBody()) return;
    // A lent colour belongs to the session and must survive. A colour made by copyTo is deleted
    // even when the op does not own its links.
    if ((viewLinksOwned() || colour_made_) && !colour_lent_) delete viewEraseColor();
    setLinkAt(COLOR_LINK, nullptr);
}

COLOR* ERASE_OP::viewEraseColor() const noexcept { return dynamic_cast<COLOR*>(viewLinkSlot(COLOR_LINK).object); }

void ERASE_OP::viewEraseParams(GEOM_INTERP** interp, float* opacity) const {
    if (interp) *interp = viewBrush();
    if (opacity) viewOpacity(opacity);
}

void ERASE_OP::setRestoreMode(std::int32_t mode) noexcept {
    if (restore_) restore_->tileKind = mode;
}

std::int32_t ERASE_OP::viewRestoreMode() const noexcept { return restore_ ? restore_->tileKind : -1; }

void ERASE_OP::updateRestoreMode() noexcept {
    setRestoreMode(viewEraseToOriginal() ? PAGES_BUILT : PAGES_UNMODIFIED);
}

void ERASE_OP::endPartialReplay() {
    PICTURE* picture = nullptr;
    // The partial replay is ended on the session's current picture, which need not be the picture
    // this op paints on.
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (picture) picture->endPartialReplay();
}

void ERASE_OP::refreshRegionLayer() {
    ENGINE_ROUTINE;
    GRAPHIST_GI_OP::refreshRegionLayer();
    if (statusFailed()) return;
    endPartialReplay();
}

void ERASE_OP::releaseTool() {
    ENGINE_ROUTINE;
    endPartialReplay();
}

void ERASE_OP::acquireData() {
    ENGINE_ROUTINE;
    // The page kind is set before the base class acquires its data, so that it matches the erase
    // flag of the moment.
    updateRestoreMode();
    GRAPHIST_GI_OP::acquireData();
}

void ERASE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    updateRestoreMode();
    // The colour lent for the perform stays until the controller has
    // recorded the op (releaseMaskAttenuator), so that the recorded copy
    // takes a duplicate of its own; a failed perform lets it go at once.
    hold_colour_ = true;
    GRAPHIST_GI_OP::performOn(bred);
    hold_colour_ = false;
    // This has to follow the reset of hold_colour_, because _releaseData does nothing while the
    // flag is set.
    if (statusFailed()) _releaseData();
}

void ERASE_OP::releaseMaskAttenuator() {
    GRAPHIST_GI_OP::releaseMaskAttenuator();
    _releaseData();
}

void ERASE_OP::replayOn(PICTURE* picture) {
    ENGINE_ROUTINE;
    setRestoreMode(viewEraseToOriginal() ? PAGES_MARKED : PAGES_UNMODIFIED);
    GRAPHIST_GI_OP::replayOn(picture);
}

void ERASE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<ERASE_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) ERASE_OP; },
                          [this](ERASE_OP* copy, Boolean) { copyTo(copy); });
}

void ERASE_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* theirs = dynamic_cast<ERASE_OP*>(other);
    if (!theirs || theirs == this) return;
    if (COLOR* colour = viewEraseColor()) {
        // A colour lent to the target counts as none, since copying into it would change the
        // session's background colour.
        COLOR* target = theirs->colour_lent_ ? nullptr : theirs->viewEraseColor();
        if (target && target->viewModel() == colour->viewModel()) {
            colour->copyTo(target);
        } else {
            COLOR* made = nullptr;
            // The duplicate exists before the old colour is deleted, so a failure leaves the
            // target unchanged. Marking the new one as made and not lent lets the target's
            // destructor delete it.
            colour->duplicate(&made);
            if (statusFailed()) return;
            if (target && (theirs->viewLinksOwned() || theirs->colour_made_)) delete target;
            theirs->setLinkAt(COLOR_LINK, made);
            theirs->colour_lent_ = false;
            theirs->colour_made_ = true;
        }
        if (statusFailed()) return;
    }
    theirs->setEraseToOriginal(viewEraseToOriginal());
    theirs->setEraseToBackground(viewEraseToBackground());
    theirs->setRestoreMode(viewRestoreMode());
    _copyTo(theirs);
}

Boolean ERASE_OP::isEquivalent(const BRED_OP* other) {
    const auto* theirs = dynamic_cast<const ERASE_OP*>(other);
    if (!theirs || theirs->viewEraseToOriginal() != viewEraseToOriginal() ||
        theirs->viewEraseToBackground() != viewEraseToBackground())
        return FALSE;
    return GRAPHIST_GI_OP::isEquivalent(other);
}

void ERASE_OP::_acqData() {
    // A colour of the op's own (a recorded copy's) stays; otherwise the
    // session's background colour of the moment is lent.
    if (viewEraseColor() && !colour_lent_) return;
    // The colour is fetched again on each call while it is only lent, so a changed background is
    // picked up. Without a session the slot becomes null and nothing counts as lent.
    COLOR* background = nullptr;
    if (theSession) theSession->viewBackgroundColor(&background);
    setLinkAt(COLOR_LINK, background);
    colour_lent_ = background != nullptr;
}

void ERASE_OP::_releaseData() {
    if (!colour_lent_ || hold_colour_) return;
    setLinkAt(COLOR_LINK, nullptr);
    colour_lent_ = false;
}

void ERASE_OP::_perform() {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    GEOM_INTERP* interp = viewBrush();
    if (!picture || !interp) return;
    float opacity = 0.0f;
    viewOpacity(&opacity);
    // Erasing to the background wins when both erase flags are set; the restore raster is used
    // only when this one is off.
    if (viewEraseToBackground()) {
        // A colour acquireData lent stays until releaseData, so that the
        // controller's recorded copy (made between the two) takes its own
        // duplicate of it; a colour lent here is let go here.
        const bool lent_before = colour_lent_;
        _acqData();
        if (statusFailed()) return;
        picture->render(1, interp, viewStrokeShape(), viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET),
                        viewEraseColor(), opacity, 0, 0, 0, 0, nullptr, viewAttenuator(), nullptr, TRUE, FALSE, 0);
        // The lent colour is let go after a failed render too, so cleanup first gets a status
        // level of its own.
        if (statusFailed()) openLevel();
        if (!lent_before) _releaseData();
        return;
    }
    if (!restore_) return;
    PIX_STORE* store = nullptr;
    picture->viewActivePixStore(&store);
    if (!store) return;
    // The raster refers to the picture's active store only while rendering; the link is cleared
    // afterwards so that no pointer to the store outlives the stroke.
    restore_->setPixStore(store);
    // The mask-out argument: body 48 as it is for an op of a lens's (or,
    // without a parent, while the picture's selection holds a lens, as
    // for an interactive stroke in a selected lens); turned around for an
    // RTOP's and otherwise.
    bool as_is = false;
    if (INT_OBJECT* parent = viewParent()) {
        as_is = dynamic_cast<RTOP*>(parent) == nullptr;
    } else {
        SELECTION* selection = picture->viewSelection();
        as_is = selection && (selection->viewContentFlags() & SELECTION_HAS_LENS);
    }
    const Boolean inverted = viewInvertedFlag();
    // For an op of a lens the flag passes through, so TRUE stays TRUE; for an op of an RTOP, or
    // one with neither parent nor selected lens, TRUE becomes FALSE and FALSE becomes TRUE.
    const Boolean mask_out = as_is ? inverted : (inverted ? FALSE : TRUE);
    picture->render(1, interp, viewStrokeShape(), mask_out, viewBodyInt32(PIXEL_TYPE_OFFSET), restore_.get(), opacity,
                    0, 0, 0, 0, nullptr, viewAttenuator(), nullptr, TRUE, TRUE, 0);
    restore_->setPixStore(nullptr);
}

void registerEraseOpClass() {
    // Registers how a stored erase op is loaded, then the session's shared instance under its
    // name.
    PERS_CLASS_FACTORY::registerLoadOf<ERASE_OP>();
    registerCachedObject("EraseOp", makeCachedObject<ERASE_OP>);
}
