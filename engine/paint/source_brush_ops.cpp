// The clone and reveal brushes: their stored forms and their replay.
#include "engine/paint/source_brush_ops.h"

#include <cstring>
#include <new>

#include <algorithm>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/low_res_raster_op.h"
#include "engine/model/ops/source_define_ops.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Runs two brushes that paint with pixels taken from another place: CLONE_OP from around a chosen
// source point, REVEAL_OP from a source picture at a defined offset. On a press each checks the
// session's definition, copies it into a static state shared by all ops of its kind, and hands the
// event to GEOM_OP. _acqData copies the definition again, so an op performed without a press has
// it too, and _releaseData drops the picture and window pointers. Through getOffset,
// getSrcPixStore and getLimitBBox each op supplies its shift, its source pixels and the area where
// source and target both have pixels.
constexpr const char* LOC_CLONE_DUPLICATE = "CLONE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_REVEAL_DUPLICATE = "REVEAL_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_CLONE_PRESS = "CLONE_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )";
constexpr const char* LOC_REVEAL_PRESS = "REVEAL_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )";
constexpr const char* LOC_REVEAL_SOURCE = "REVEAL_OP::getSrcPixStore( PIX_STORE ** )";
constexpr const char* LOC_REVEAL_LIMIT = "REVEAL_OP::getLimitBBox( const LONG_POINT&, BBOX& )";

// What every clone op reads of the clone source during a stroke (copied
// from the session's record at each press and acquisition).
struct CLONE_STATE {
    LONG_POINT source;
    PICTURE* picture = nullptr;
    BRED* window = nullptr;
    CROSS_HAIR* cross_hair = nullptr;
    LONG_POINT last;
};
// One instance serves every clone op, so a press or acquisition by one op replaces what the others
// see. The pointers are borrowed from the session's record and not owned here.
CLONE_STATE& cloneState() {
    static CLONE_STATE state;
    return state;
}
// The last brush position is left alone, since it belongs to event handling and not to the source
// definition.
void takeCloneSource() {
    const BRUSH_SOURCES::CLONE_SOURCE& record = viewBrushSources()->clone_source;
    CLONE_STATE& state = cloneState();
    state.source = record.point;
    state.picture = record.picture;
    state.window = record.window;
    state.cross_hair = viewCloneCrossHair();
}

// What every reveal op reads of the reveal definition.
BRUSH_SOURCES::REVEAL_DEFINITION& revealState() {
    // Shared in the same way as the clone state: whichever reveal op copied the definition last
    // has set it for all of them.
    static BRUSH_SOURCES::REVEAL_DEFINITION state;
    return state;
}

// The width and height of a store's box (0 for none or an empty box).
void storeSize(PIX_STORE* store, std::int32_t* w, std::int32_t* h) {
    *w = *h = 0;
    // Zero sizes are relied on by CLONE_OP::getLimitBBox, where they turn the limit into an empty
    // box.
    if (!store) return;
    BBOX box;
    store->viewBBox(&box);
    if (box.isEmpty()) return;
    *w = box.viewWidth();
    *h = box.viewHeight();
}

// All four edges count as inside, which matches the limit boxes, whose right and bottom are the
// last usable pixel.
bool inside(const BBOX& box, const LONG_POINT& p) {
    return p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom;
}

// A press refused before its stroke: done, the window's op no longer in
// progress, the message shown, a silent failure at location.
void refusePress(BRED* bred, Boolean* done, std::int32_t message, const char* location) {
    *done = TRUE;
    // The refused press never reaches GEOM_OP, so the flag has to be cleared here or the window
    // would still count an op as running.
    if (bred) bred->op_in_progress = FALSE;
    if (theSession) theSession->showMessageBox(message, -1, 0);
    // The user has already seen the message box, so the status carries no text and only stops the
    // callers.
    reportError(STATUS_SILENT, "", location);
}

template <class OP>
void registerBrush() {
    PERS_CLASS_FACTORY::registerClass(OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // A failed allocation gives a null object here and not
                                          // an exception.
                                          return new (std::nothrow) OP(ic);
                                      });
}

}  // namespace

CLONE_OP::CLONE_OP() : CLONE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

CLONE_OP::CLONE_OP(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    setDefaultBrush(NEW_BRUSH[0], NEW_BRUSH[1], NEW_BRUSH[2]);
    setUserBrush(NEW_BRUSH[0], NEW_BRUSH[1], NEW_BRUSH[2]);
    // The clone dabs are painted as one whole stroke; REVEAL_OP starts the same way but chooses
    // again at every _perform.
    setPaintsWholeStroke(TRUE);
}

// Source picking and cross-hair upkeep belong to one shared define op, so this brush forwards to
// it and keeps no copy of its own.
BRED_OP* CLONE_OP::viewAlternateOp() { return &sharedDefineOp<DEFINE_CLONE_SRC_OP>(); }

void CLONE_OP::refreshRegionLayer() { sharedDefineOp<DEFINE_CLONE_SRC_OP>().showSourceCrossHair(); }

void CLONE_OP::releaseTool() { sharedDefineOp<DEFINE_CLONE_SRC_OP>().hideSourceCrossHair(); }

void CLONE_OP::noteBredClosing(BRED* bred) { sharedDefineOp<DEFINE_CLONE_SRC_OP>().forgetSourceIn(bred); }

// Records the position even when it lies outside the limit, and returns whether it was inside. The
// limit is the one last stored on the op, normally by getLimitBBox.
bool CLONE_OP::noteInside(const Q418_EVENT& event) {
    CLONE_STATE& state = cloneState();
    state.last = toLongPoint(event.position);
    state.last.flag = event.position.flag;
    BBOX limit;
    viewLimitBBox(limit);
    return inside(limit, state.last);
}

// Keeps the cross hair over the point being copied, which is the brush position less the source
// offset. With the source at (100, 50) and a press at (300, 200) the offset is (200, 150), so a
// brush at (310, 205) puts the cross hair at (110, 55). After a failure the cross hair stays where
// it is.
void CLONE_OP::followBrush() {
    CLONE_STATE& state = cloneState();
    if (statusFailed() || !state.cross_hair) return;
    const LONG_POINT offset = viewSourceOffset();
    state.cross_hair->moveCenterTo(LONG_POINT(state.last.x - offset.x, state.last.y - offset.y));
}

void CLONE_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    near_cross_hair_ = FALSE;
    if (!viewBrushSources()->clone_source.set) return refusePress(bred, is_op_completed, STR_CLONE_NO_SOURCE, LOC_CLONE_PRESS);
    // The copy must precede the tests below, which read the source window and cross hair from the
    // shared state.
    takeCloneSource();
    CLONE_STATE& state = cloneState();
    BBOX mark;
    if (state.cross_hair) state.cross_hair->viewBBox(mark);
    if (statusFailed()) return;
    // The mark is grown by its own width on every side, so a mark 10 wide whose left is 95 counts
    // as near from 85 on. An empty mark is never near.
    const std::int32_t d = mark.isEmpty() ? 0 : mark.viewWidth();
    const BBOX grown(mark.top - d, mark.left - d, mark.right + d, mark.bottom + d);
    state.last = toLongPoint(event.position);
    state.last.flag = event.position.flag;
    // Only a press in the source's own window can paint over the cross hair; the flag tells
    // _perform to take it off first.
    if (bred && bred == state.window && !mark.isEmpty() && inside(grown, state.last)) near_cross_hair_ = TRUE;
    GEOM_OP::handleEvent(event, bred, is_op_completed);
}

void CLONE_OP::handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) {
    // A drag outside the limit is dropped altogether and adds nothing to the stroke, whereas the
    // motion, click and enter handlers still pass their event on and only leave the cross hair
    // unmoved.
    if (!noteInside(event)) return;
    GEOM_OP::handleEvent(event, is_op_completed);
    followBrush();
}

void CLONE_OP::handleEvent(MOTION_EVENT& event, Boolean* is_op_completed) {
    const bool in = noteInside(event);
    GEOM_OP::handleEvent(event, is_op_completed);
    // The cross hair moves after the base handling, so followBrush can see a failure there and
    // hold still.
    if (in) followBrush();
}

void CLONE_OP::handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_op_completed) {
    const bool in = noteInside(event);
    GEOM_OP::handleEvent(event, is_op_completed);
    if (in) followBrush();
}

void CLONE_OP::handleEvent(ENTER_EVENT& event, Boolean* is_op_completed) {
    const bool in = noteInside(event);
    GEOM_OP::handleEvent(event, is_op_completed);
    if (in) followBrush();
}

void CLONE_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    // The result is ignored on purpose: a release outside the limit must still reach GEOM_OP. Only
    // the recorded position matters here.
    noteInside(event);
    GEOM_OP::handleEvent(event, is_op_completed);
    CLONE_STATE& state = cloneState();
    // The cross hair followed the brush during the stroke and now returns to the source point,
    // ready for the next press.
    if (!statusFailed() && state.cross_hair) state.cross_hair->moveCenterTo(state.source);
    near_cross_hair_ = FALSE;
}

void CLONE_OP::_acqData() {
    ENGINE_ROUTINE;
    takeCloneSource();
    RASTER_OP::_acqData();
}

// The source point and cross hair are kept, because the release handler still needs them to put
// the cross hair back.
void CLONE_OP::_releaseData() {
    cloneState().picture = nullptr;
    cloneState().window = nullptr;
    RASTER_OP::_releaseData();
}

// Takes the cross hair off the rubber-band layer while a stroke that began near it is painted,
// then puts it back. In every other case it is plain RASTER_OP painting.
void CLONE_OP::_perform() {
    ENGINE_ROUTINE;
    CLONE_STATE& state = cloneState();
    RBAND_REND_LAYER* layer = state.picture ? state.picture->viewRbandRendLayer() : nullptr;
    if (!near_cross_hair_ || !state.cross_hair || !layer) return RASTER_OP::_perform();
    // Remembered so that a cross hair that was not on display is not added afterwards.
    const Boolean shown = layer->isRegistered(state.cross_hair, RBAND_KIND_SELECTION);
    if (shown) layer->removeShape(state.cross_hair, RBAND_KIND_SELECTION);
    if (statusFailed()) return;
    RASTER_OP::_perform();
    if (!shown) return;
    // The cross hair must return even when painting failed, so a new status level is opened before
    // the layer is called.
    if (statusFailed()) openLevel();
    layer->addShape(state.cross_hair, RBAND_KIND_SELECTION, 0);
}

// The offset runs from the source to the brush, so subtracting it from a painted point gives the
// point to read.
void CLONE_OP::getOffset(const LONG_POINT& point, LONG_POINT& offset) {
    const LONG_POINT source = cloneState().source;
    offset = LONG_POINT(point.x - source.x, point.y - source.y);
    offset.flag = 0;
}

void CLONE_OP::getSrcPixStore(PIX_STORE** store) {
    PICTURE* source = cloneState().picture;
    *store = viewShownStore(source);
}

// Finds how far the brush may go from the press point p before either the source or the target
// runs out of pixels. With the source at (100, 50) in a 400 x 300 store and p at (300, 200) in a
// 500 x 400 store, the reach is 100 left, 50 up, 199 right and 199 down, giving left 200, top 150,
// right 499, bottom 399. A store of size 0 puts right below left, so the box is empty.
void CLONE_OP::getLimitBBox(const LONG_POINT& p, BBOX& limit) {
    const CLONE_STATE& state = cloneState();
    std::int32_t ws = 0, hs = 0, wt = 0, ht = 0;
    storeSize(viewShownStore(state.picture), &ws, &hs);
    PICTURE* target = viewPicture();
    storeSize(viewShownStore(target), &wt, &ht);
    const LONG_POINT s = state.source;
    const std::int32_t left = std::min(s.x, p.x), top = std::min(s.y, p.y);
    const std::int32_t right = std::min(ws - s.x - 1, wt - p.x - 1);
    const std::int32_t bottom = std::min(hs - s.y - 1, ht - p.y - 1);
    limit = BBOX(p.y - top, p.x - left, p.x + right, p.y + bottom);
    // Stored on the op as well as returned, because noteInside tests later events against the
    // stored box.
    setLimitBBox(limit);
}

void CLONE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<CLONE_OP>(mgr, out, is_new, LOC_CLONE_DUPLICATE, [] { return new (std::nothrow) CLONE_OP; },
                          [this, mgr](CLONE_OP* copy, Boolean made) {
                              // Only a newly made copy is filled in; one that already existed is
                              // left as it is.
                              if (!made) return;
                              copy->setOwnRasterMgr(mgr);
                              _copyTo(copy);
                          });
}

REVEAL_OP::REVEAL_OP() : REVEAL_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

REVEAL_OP::REVEAL_OP(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The body is checked too, since the defaults below are written straight into it.
    if (statusFailed() || !viewBody()) return;
    setDefaultBrush(NEW_BRUSH[0], NEW_BRUSH[1], NEW_BRUSH[2]);
    setUserBrush(NEW_BRUSH[0], NEW_BRUSH[1], NEW_BRUSH[2]);
    setPaintsWholeStroke(TRUE);
    // An op read from a file keeps its stored frequency and limit; the defaults are for new ops
    // only.
    if (viewFile()) return;
    setBodyInt32(SAMPLE_FREQUENCY_OFFSET, 100);
    setLimitBBox(BBOX());
}

// The kind is not fixed but follows the current brush, so changing the brush to or from a fill
// interpreter changes the answer.
std::int16_t REVEAL_OP::viewKind() const {
    const GEOM_INTERP* brush = viewBrush();
    return brush && brush->interpKind == GEOM_INTERP_KIND_FILL ? OP_KIND_REVEAL_LOW_RES : OP_KIND_REVEAL;
}

BRED_OP* REVEAL_OP::viewAlternateOp() { return &sharedDefineOp<DEFINE_REVEAL_SRC_TGT_OP>(); }

// The qualified call runs BRED_OP's version on the shared op and bypasses any override in the
// define op's class.
void REVEAL_OP::refreshRegionLayer() { sharedDefineOp<DEFINE_REVEAL_SRC_TGT_OP>().BRED_OP::refreshRegionLayer(); }

void REVEAL_OP::noteBredClosing(BRED* bred) { sharedDefineOp<DEFINE_REVEAL_SRC_TGT_OP>().forgetTargetIn(bred); }

// The four sides are stored 4 bytes apart as top, left, right, bottom; setReferenceBox must keep
// the same order.
BBOX REVEAL_OP::viewReferenceBox() const noexcept {
    return BBOX(viewBodyInt32(REFERENCE_BOX_OFFSET), viewBodyInt32(REFERENCE_BOX_OFFSET + 4),
                viewBodyInt32(REFERENCE_BOX_OFFSET + 8), viewBodyInt32(REFERENCE_BOX_OFFSET + 12));
}

void REVEAL_OP::setReferenceBox(const BBOX& box) noexcept {
    setBodyInt32(REFERENCE_BOX_OFFSET, box.top);
    setBodyInt32(REFERENCE_BOX_OFFSET + 4, box.left);
    setBodyInt32(REFERENCE_BOX_OFFSET + 8, box.right);
    setBodyInt32(REFERENCE_BOX_OFFSET + 12, box.bottom);
}

// The other op's reference box is filled from this op's limit box, not from this op's own
// reference box. isEquivalent depends on that pairing.
void REVEAL_OP::copyFieldsTo(REVEAL_OP* other) {
    other->setUniformColor(viewUniformColor());
    other->setSecondFlag(viewSecondFlag());
    other->setSampleFrequency(viewSampleFrequency());
    BBOX limit;
    viewLimitBBox(limit);
    other->setReferenceBox(limit);
}

void REVEAL_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<REVEAL_OP>(mgr, out, is_new, LOC_REVEAL_DUPLICATE, [] { return new (std::nothrow) REVEAL_OP; },
                           [this, mgr](REVEAL_OP* copy, Boolean made) {
                               if (!made) return;
                               copy->setOwnRasterMgr(mgr);
                               copyFieldsTo(copy);
                               _copyTo(copy);
                           });
}

void REVEAL_OP::copyTo(BRED_OP* other) {
    // Copying onto itself is skipped, since it would replace the op's reference box with its
    // limit.
    if (auto* op = dynamic_cast<REVEAL_OP*>(other); op && op != this) copyFieldsTo(op);
    RASTER_OP::copyTo(other);
}

// Tests whether the other op could be a copy of this one, so the comparison is not symmetric: the
// other's reference box is held against this op's limit, as copyFieldsTo writes it.
Boolean REVEAL_OP::isEquivalent(const BRED_OP* other) {
    const auto* op = dynamic_cast<const REVEAL_OP*>(other);
    if (!op) return FALSE;
    if (op->viewUniformColor() != viewUniformColor() || op->viewSecondFlag() != viewSecondFlag() ||
        op->viewSampleFrequency() != viewSampleFrequency())
        return FALSE;
    BBOX limit;
    viewLimitBBox(limit);
    const BBOX reference = op->viewReferenceBox();
    // Two empty boxes count as equal whatever their coordinates.
    const bool both_empty = reference.isEmpty() && limit.isEmpty();
    if (!both_empty && reference != limit) return FALSE;
    return RASTER_OP::isEquivalent(other);
}

void REVEAL_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) {
    ENGINE_ROUTINE;
    const BRUSH_SOURCES::REVEAL_DEFINITION& record = viewBrushSources()->reveal;
    if (!record.defined) return refusePress(bred, is_op_completed, STR_REVEAL_NO_SOURCE, LOC_REVEAL_PRESS);
    // Copied before the target test, so a press refused for the wrong picture has still refreshed
    // the shared state.
    revealState() = record;
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture || record.target != picture)
        return refusePress(bred, is_op_completed, STR_REVEAL_NOT_TARGET, LOC_REVEAL_PRESS);
    SOURCE_RASTER* source = viewRasterSource();
    // In uniform colour mode each dab takes a sampled colour. The counter starts just above 1 so
    // that the first dab samples, and the stroke is thinned by the sample frequency.
    if (source && viewUniformColor()) {
        source->sampleColor = TRUE;
        source->sampleCounter = 1.001f;
        if (GEOM_COMP* stroke = viewStrokeShape())
            stroke->setSubsampleFactor(static_cast<std::int16_t>(viewSampleFrequency()));
    } else if (source) {
        // Switched off explicitly, because the source raster may still carry the setting from
        // earlier use.
        source->sampleColor = FALSE;
    }
    GEOM_OP::handleEvent(event, bred, is_op_completed);
}

void REVEAL_OP::handleEvent(UP_EVENT& event, Boolean* is_op_completed) {
    GEOM_OP::handleEvent(event, is_op_completed);
    // Cleared only after the base handling, so whatever the release still paints uses the same
    // colour mode as the rest of the stroke.
    if (SOURCE_RASTER* source = viewRasterSource()) source->sampleColor = FALSE;
}

void REVEAL_OP::_acqData() {
    ENGINE_ROUTINE;
    revealState() = viewBrushSources()->reveal;
    // RASTER_OP's acquisition lends a brush the session's foreground colour.
    RASTER_OP::_acqData();
}

// The offset and the defined flag survive; only the borrowed pointers are dropped. getLimitBBox
// then refuses until the definition is copied again.
void REVEAL_OP::_releaseData() {
    revealState().source = nullptr;
    revealState().target = nullptr;
    revealState().window = nullptr;
    RASTER_OP::_releaseData();
}

void REVEAL_OP::_perform() {
    ENGINE_ROUTINE;
    // The live tool (not a recorded copy) takes the definition as it is now.
    if (!viewLinksOwned() && viewPicture() && revealState().source) {
        // Called for its side effect of storing the limit on the op; the local box is not used.
        // The point may be a default one because this op's getLimitBBox ignores it.
        BBOX limit;
        getLimitBBox(LONG_POINT(), limit);
        if (statusFailed()) return;
    }
    if (SOURCE_RASTER* source = viewRasterSource()) {
        source->sampleColor = viewUniformColor();
        // The frequency is a percentage of a step: the default 100 gives 1.0, and 25 gives 0.25.
        if (viewUniformColor()) source->sampleStep = static_cast<float>(viewSampleFrequency()) * 0.01f;
        // A recorded copy samples from its first dab at every replay, as
        // its stroke did from its press.
        if (viewUniformColor() && viewLinksOwned()) source->sampleCounter = 1.001f;
    }
    // Each dab takes its colour from its own sample point: the dabs are laid
    // one by one.
    setPaintsDabByDab(viewUniformColor());
    RASTER_OP::_perform();
}

// Unlike the clone brush, the offset comes from the definition and is the same wherever the stroke
// begins.
void REVEAL_OP::getOffset(const LONG_POINT&, LONG_POINT& offset) {
    offset = revealState().offset;
    offset.flag = 0;
}

void REVEAL_OP::getSrcPixStore(PIX_STORE** store) {
    ENGINE_ROUTINE;
    const BRUSH_SOURCES::REVEAL_DEFINITION& state = revealState();
    // Both refusals below return without writing the caller's store pointer, so the status has to
    // be checked before it is used.
    if (!state.defined) {
        if (theSession) theSession->showMessageBox(STR_REVEAL_NO_SOURCE, -1, 0);
        reportError(STATUS_SILENT, "", LOC_REVEAL_SOURCE);
        return;
    }
    // The definition is tied to one target, so an op working on a different picture is refused.
    if (state.target != viewPicture()) {
        if (theSession) theSession->showMessageBox(STR_REVEAL_NOT_TARGET, -1, 0);
        reportError(STATUS_SILENT, "", LOC_REVEAL_SOURCE);
        return;
    }
    *store = state.source ? state.source->viewCurrentStore() : nullptr;
}

void REVEAL_OP::getLimitBBox(const LONG_POINT&, BBOX& limit) {
    ENGINE_ROUTINE;
    const BRUSH_SOURCES::REVEAL_DEFINITION& state = revealState();
    // On this refusal neither the caller's box nor the op's stored limit is changed.
    if (!state.source) {
        if (theSession) theSession->showMessageBox(STR_REVEAL_NO_SOURCE, -1, 0);
        reportError(STATUS_SILENT, "", LOC_REVEAL_LIMIT);
        return;
    }
    BBOX s, t;
    if (PIX_STORE* store = viewShownStore(state.source)) store->viewBBox(&s);
    // An op that has no picture yet falls back to the definition's target.
    PICTURE* target = viewPicture() ? viewPicture() : state.target;
    if (PIX_STORE* store = viewShownStore(target)) store->viewBBox(&t);
    const LONG_POINT o = state.offset;
    // The source box is shifted into target coordinates and cut to the target box. A source from 0
    // to 399 with offset 50 against a target from 0 to 499 leaves 50 to 449.
    limit = BBOX(std::max(s.top + o.y, t.top), std::max(s.left + o.x, t.left), std::min(s.right + o.x, t.right),
                 std::min(s.bottom + o.y, t.bottom));
    setLimitBBox(limit);
}

void REVEAL_OP::remap(OP_RASTER_MGR* mgr, float opacity, PIX_STORE* pixels, COLOR* colour, GEOM_COMP* shape,
                      GEOM_INTERP* brush) {
    initRemappedRasterOp(this, mgr, opacity, pixels, colour, shape, brush);
}

namespace {

// The clone and reveal tools' objects start painting the source's pixels
// through their tips.
void startSourceBrush(PERS_OBJECT* object) { static_cast<RASTER_OP*>(object)->setSourceBrushMode(TRUE); }

}  // namespace

void registerSourceBrushOpClasses() {
    registerBrush<CLONE_OP>();
    registerBrush<REVEAL_OP>();
    // The extra function puts the session's own tool objects into source-brush mode; ops made by
    // the class factory above do not pass through it.
    registerCachedObject("CloneOp", makeCachedObject<CLONE_OP>, startSourceBrush);
    registerCachedObject("RevealOp", makeCachedObject<REVEAL_OP>, startSourceBrush);
}
