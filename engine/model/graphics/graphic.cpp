/*
 * Keeps a graphic's ordered list of ops and draws it on a picture, or paints a valid cache in its
 * place. Ops enter through addOp or insertOp as duplicates that the graphic then owns, and
 * recording or removing one also updates the erasing flag, the boxes' valid byte and the cache
 * state that replay relies on. replayOn draws the region's shadow first, then the ops in list
 * order. Walks move a cursor that belongs to the list, so they save it and put it back. Failures
 * are left on the status stack, which callers test after a step.
 */
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_walks.h"

#include <algorithm>
#include <new>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "engine/model/graphics/graphic_cache.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_tree.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_NEW_WITH_REGION = "GRAPHIC::GRAPHIC( REGION *start_region_ptr )";
constexpr const char* LOC_NEW = "GRAPHIC::GRAPHIC( )";
constexpr const char* LOC_REPLAY = "GRAPHIC::replayOn( PICTURE *picture_ptr)";
constexpr const char* LOC_ADD_OP = "GRAPHIC::addOp( BRED_OP *, OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_INSERT_OP = "GRAPHIC::insertOp( BRED_OP *, OP_RASTER_MGR *, BRED_OP *, Boolean, BRED_OP ** )";

}  // namespace

// The saved cursor comes back, also after a failure (which stays reported).
void restoreOpListCursor(BRED_OP_LIST* list) {
    ENGINE_ROUTINE;
    // With a failure pending, the pop runs on a status level of its own, so the older failure does
    // not stand in its way.
    if (statusFailed()) openLevel();
    list->popCursor();
}

// ---------------------------------------------------------------------------
// Construction

GRAPHIC::GRAPHIC(REGION* start_region, const ImplConstr& ic) : INT_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // initNew writes through viewBody() without a test, so a failed construction has to stop here.
    if (statusFailed()) return;
    initNew();
    setRegion(start_region);
    makeOpList(LOC_NEW_WITH_REGION);
}

GRAPHIC::GRAPHIC(const ImplConstr& ic) : INT_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // A detached graphic starts with cleared fields and an empty op list. An attached one already
    // has its body and links, so only the cache state held in memory is set up.
    if (!isAttached()) {
        initNew();
        makeOpList(LOC_NEW);
    } else {
        cacheable = isCachingAllowed();
        cacheStoredRaster();
    }
}

void GRAPHIC::initNew() {
    std::uint8_t* body = viewBody();
    body[GRAPHIC_FLAGS_OFFSET] = 0;
    body[BOXES_VALID_OFFSET] = 0;
    setBoxAt(RASTER_BOX_OFFSET, BBOX());
    setBoxAt(EXTENT_BOX_OFFSET, BBOX());
    setBoxAt(RENDERED_BOX_OFFSET, BBOX());
}

void GRAPHIC::makeOpList(const char* location) {
    BRED_OP_LIST* list = BRED_OP_LIST::create(location);
    // A graphic cannot record ops without its list, so the whole construction is marked as failed.
    if (!list) {
        _failConstruction();
        return;
    }
    setLinkAt(OPS_LINK, list);
}

// Deletes the cache, the ops, their list and the stored raster. The region is only linked and is
// not deleted here.
GRAPHIC::~GRAPHIC() {
    ENGINE_ROUTINE;
    // Teardown has to go on after an earlier failure, so it gets its own level; failures it causes
    // itself are cleared at the end.
    if (statusFailed()) openLevel();
    deleteCache();
    // An object its file unloads leaves its links to the file, which unloads
    // each of them itself.
    if (isUnloaded() || !viewBody()) return;
    if (BRED_OP_LIST* list = viewOpList()) {
        // viewOps returns a separate vector, so members can leave the list during the loop. Each
        // op leaves before it is deleted, which keeps dead pointers out of the list.
        for (BRED_OP* op : viewOps()) {
            list->removeMember(op);
            delete op;
        }
        // The link is cleared before the object goes, so the graphic never refers to a deleted
        // list; the raster below follows the same order.
        setLinkAt(OPS_LINK, nullptr);
        delete list;
    }
    if (PERS_OBJECT* raster = viewLinkSlot(RASTER_LINK).object) {
        setLinkAt(RASTER_LINK, nullptr);
        delete raster;
    }
    if (statusFailed()) clearError();
}

// ---------------------------------------------------------------------------
// Links and body fields

REGION* GRAPHIC::viewRegion() const noexcept {
    if (!isValid()) return nullptr;
    // The cast gives null for an empty link and for an object of another class alike.
    return dynamic_cast<REGION*>(viewLinkSlot(REGION_LINK).object);
}

void GRAPHIC::setRegion(REGION* region) noexcept {
    if (isValid()) setLinkAt(REGION_LINK, region);
}

BRED_OP_LIST* GRAPHIC::viewOpList() const noexcept {
    if (!isValid()) return nullptr;
    return dynamic_cast<BRED_OP_LIST*>(viewLinkSlot(OPS_LINK).object);
}

GRAPHIC* GRAPHIC::viewGroup() const noexcept {
    INT_OBJECT* parent = viewParent();
    // isGroup is what justifies the static_cast; any other parent gives null.
    return parent && parent->isGroup() ? static_cast<GRAPHIC*>(parent) : nullptr;
}

// Returns a snapshot in list order, so callers may change the list while they go through it. A
// failure during the walk gives a shorter vector, so a caller that needs the complete set must
// test the status.
std::vector<BRED_OP*> GRAPHIC::viewOps() {
    ENGINE_ROUTINE;
    std::vector<BRED_OP*> ops;
    BRED_OP_LIST* list = viewOpList();
    if (!list) return ops;
    // Room for the members the list counts (a damaged count asks for no
    // more than a few), so that the walk does not grow the vector step by step.
    ops.reserve(static_cast<std::size_t>(std::clamp(list->viewCount(), 0, 64)));
    list->pushCursor();
    // No cursor was saved when the push failed, so this way out must not pop one.
    if (statusFailed()) return ops;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        if (auto* op = dynamic_cast<BRED_OP*>(member)) ops.push_back(op);
    }
    restoreOpListCursor(list);
    return ops;
}

std::int32_t GRAPHIC::viewOpCount() {
    BRED_OP_LIST* list = viewOpList();
    return list ? list->viewCount() : 0;
}

BBOX GRAPHIC::boxAt(std::size_t offset) const noexcept {
    if (!isValid()) return BBOX();
    return viewBodyBBox(offset);
}

void GRAPHIC::setBoxAt(std::size_t offset, const BBOX& box) noexcept {
    if (!isValid()) return;
    setBodyBBox(offset, box);
}

void GRAPHIC::setGraphicFlag(std::uint8_t bit, Boolean on) noexcept {
    if (!isValid()) return;
    std::uint8_t& flags = viewBody()[GRAPHIC_FLAGS_OFFSET];
    // Only the given bit changes: switching bit 4 off in flags 5 leaves 1.
    flags = on ? static_cast<std::uint8_t>(flags | bit) : static_cast<std::uint8_t>(flags & ~bit);
}

void GRAPHIC::setCachingAllowed(Boolean on) noexcept { setGraphicFlag(GFLAG_CACHING_ALLOWED, on); }

void GRAPHIC::invalidateBoxes() noexcept {
    if (isValid()) viewBody()[BOXES_VALID_OFFSET] = 0;
}

void GRAPHIC::setCache(GRAPHIC_CACHE* cache) noexcept {
    // Without this test, setting the cache already held would delete it and keep the dead pointer.
    if (cache == cache_) return;
    delete cache_;
    cache_ = cache;
}

// cache_valid is left as it is, which is why replayOn tests the pointer together with the flag.
void GRAPHIC::deleteCache() noexcept {
    delete cache_;
    cache_ = nullptr;
}

// Keeps the cache object, unlike deleteCache, and marks it as not valid both here and in the
// object itself.
void GRAPHIC::markCacheStale() noexcept {
    cache_valid = FALSE;
    if (cache_) cache_->setValid(FALSE);
}

void GRAPHIC::viewOutlineBBox(BBOX* out) {
    *out = BBOX();
    REGION* region = viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (shape) shape->viewBBox(*out);
}

// ---------------------------------------------------------------------------
// Virtual operations of the base

void GRAPHIC::viewShape(GEOM_COMP** out) {
    *out = nullptr;
    reportInvalidInvocation("GRAPHIC::viewShape( GEOM_COMP ** )");
}

void GRAPHIC::duplicate(OP_RASTER_MGR*, GRAPHIC** out, Boolean* is_new) {
    if (out) *out = nullptr;
    if (is_new) *is_new = FALSE;
    reportInvalidInvocation("GRAPHIC::duplicate( OP_RASTER_MGR *, GRAPHIC ** )");
}

// Fast mode or suspended updates answer FALSE before the ops are looked at; a null picture skips
// that test. Disabled ops count too, since only the kind is read.
Boolean GRAPHIC::usesSourcePixels(PICTURE* picture) {
    if (picture && (picture->isFastMode() || picture->isUpdatesSuspended())) return FALSE;
    for (BRED_OP* op : viewOps()) {
        const std::int16_t kind = op->viewKind();
        if (kind == OP_KIND_CLONE || kind == OP_KIND_REVEAL || kind == OP_KIND_REVEAL_LOW_RES ||
            kind == OP_KIND_CLIP)
            return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Recording and removing ops

void GRAPHIC::addOp(BRED_OP* op, OP_RASTER_MGR* mgr, BRED_OP** added, PICTURE* picture) {
    ENGINE_ROUTINE;
    if (added) *added = nullptr;
    BRED_OP_LIST* list = viewOpList();
    if (!op || !list) {
        reportInvalidInvocation(LOC_ADD_OP);
        return;
    }
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    // The caller keeps op, and the duplicate joins the list. is_new is FALSE for a copy that the
    // duplication pass already had; it is appended here all the same.
    op->duplicate(mgr, &copy, &is_new);
    if (statusFailed()) return;
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ADD_OP);
        return;
    }
    copy->setParent(this);
    list->addAtEnd(copy);
    if (statusFailed()) {
        // A copy that a duplication pass handed back belongs to the pass.
        if (is_new) delete copy;
        return;
    }
    noteOpRecorded(copy);
    // Set before the redraw below, so the caller has the op even when that redraw fails.
    if (added) *added = copy;
    if (copy->viewClassId() == CLIP_OP_CLASS_ID && copy->hasRemovedOps() && picture) {
        // The clip took the lens's earlier ops out: what they drew goes.
        GEOM_COMP* shape = nullptr;
        copy->viewOpShape(&shape);
        BBOX box;
        if (shape) shape->viewBBox(box);
        BBOX area1, area2;
        picture->noteGraphicChange(this, 0, box, &area1, &area2, 0);
        picture->updateArea(&area1, &area2);
        if (statusFailed()) return;
        // Reached only after the redraw worked; a failure leaves the mark on the op.
        copy->clearRemovedOps();
    }
}

// Places a duplicate before or after reference, or at the end when reference is null. Unlike addOp
// it links only a new copy; one that the pass hands back is returned through added and not linked.
void GRAPHIC::insertOp(BRED_OP* op, OP_RASTER_MGR* mgr, BRED_OP* reference, Boolean after, BRED_OP** added) {
    ENGINE_ROUTINE;
    if (added) *added = nullptr;
    BRED_OP_LIST* list = viewOpList();
    if (!op || !list) {
        reportInvalidInvocation(LOC_INSERT_OP);
        return;
    }
    Boolean found = FALSE;
    if (reference) {
        // Checked before anything is duplicated, so a wrong reference leaves nothing to undo.
        list->find(reference, &found);
        if (statusFailed()) return;
        if (!found) {
            // A reference that is not one of this graphic's ops.
            reportInvalidInvocation(LOC_INSERT_OP);
            return;
        }
    }
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op->duplicate(mgr, &copy, &is_new);
    if (statusFailed()) return;
    if (!copy) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INSERT_OP);
        return;
    }
    if (is_new) {
        copy->setParent(this);
        if (!reference) {
            list->addAtEnd(copy);
        } else {
            // Looked up again because addAfter and addBefore take no reference: they work at the
            // list's cursor, which the duplication may have moved.
            list->find(reference, &found);
            if (!statusFailed()) {
                if (after) list->addAfter(copy);
                else list->addBefore(copy);
            }
        }
        if (statusFailed()) {
            delete copy;
            return;
        }
        noteOpRecorded(copy);
    }
    if (added) *added = copy;
}

// The erasing flag is only switched on here. Switching it off needs a look at the remaining ops,
// which updateErasingFlag takes.
void GRAPHIC::noteOpRecorded(BRED_OP* op) noexcept {
    if (op->isErasing()) setGraphicFlag(GFLAG_ERASING, TRUE);
    invalidateBoxes();
    // A lens becomes cacheable as soon as one recorded op is. Other graphics lose their cache with
    // each op recorded.
    if (isLens()) {
        if (op->isCacheable()) cacheable = TRUE;
    } else {
        cacheable = FALSE;
        deleteCache();
        cache_valid = FALSE;
    }
}

// Deletes the op as well as unlinking it, so the caller's pointer is dead after a success.
void GRAPHIC::removeOp(BRED_OP* op) {
    ENGINE_ROUTINE;
    BRED_OP_LIST* list = viewOpList();
    Boolean found = FALSE;
    if (op && list) list->find(op, &found);
    if (statusFailed()) return;
    if (!found) {
        // Never delete an op this graphic does not hold.
        reportInvalidInvocation("GRAPHIC::removeOp( BRED_OP *op_ptr )");
        return;
    }
    // remove() takes no argument and drops the member at the cursor that find has just set, so no
    // call that moves the cursor may come between them.
    list->remove();
    if (statusFailed()) return;
    delete op;
    // Has to follow the removal, or an erasing op that is going away would still be counted.
    updateErasingFlag();
    invalidateBoxes();
    markCacheStale();
    if (list->viewCount() == 0) deleteCache();
}

void GRAPHIC::updateErasingFlag() {
    setGraphicFlag(GFLAG_ERASING, FALSE);
    for (BRED_OP* op : viewOps()) {
        if (op->isErasing()) {
            setGraphicFlag(GFLAG_ERASING, TRUE);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Copy

void GRAPHIC::_copyTo(OP_RASTER_MGR* mgr, GRAPHIC* dst) {
    ENGINE_ROUTINE;
    // Copying onto itself is refused because emptying dst's list would empty the source.
    if (!dst || dst == this || !isValid() || !dst->isValid()) {
        reportInvalidInvocation("GRAPHIC::_copyTo( OP_RASTER_MGR *, GRAPHIC * )");
        return;
    }
    // dst's old ops leave its list without being deleted: in a duplication
    // pass they are the pass's copies, which addOp hands back below.
    if (BRED_OP_LIST* dst_list = dst->viewOpList()) {
        dst_list->removeAll();
        if (statusFailed()) return;
    }
    // A failure part way leaves dst with the ops copied so far and its flags and boxes not yet
    // taken over.
    for (BRED_OP* op : viewOps()) {
        dst->addOp(op, mgr, nullptr);
        if (statusFailed()) return;
    }
    // Flags and boxes come after the loop because each addOp clears the valid byte through
    // noteOpRecorded; a value written earlier would be lost.
    dst->viewBody()[GRAPHIC_FLAGS_OFFSET] = viewBody()[GRAPHIC_FLAGS_OFFSET];
    dst->setBoxAt(EXTENT_BOX_OFFSET, viewStoredExtentBox());
    dst->setBoxAt(RENDERED_BOX_OFFSET, viewStoredRenderedBox());
    // With an unbounded op the copy's boxes start as not valid, even when the source's are marked
    // valid.
    dst->viewBody()[BOXES_VALID_OFFSET] = hasUnboundedOp() ? 0 : viewBody()[BOXES_VALID_OFFSET];
    if (statusFailed()) return;
    INT_OBJECT::_copyTo(dst);
}

// ---------------------------------------------------------------------------
// Replay

namespace {

// The session's progress switched off for a step and put back as it was.
class PROGRESS_OFF {
public:
    // Without a session the guard does nothing, both here and in the destructor.
    PROGRESS_OFF() : was_on_(theSession ? theSession->isProgressDisplayOn() : FALSE) {
        if (theSession) theSession->setProgressDisplayOn(FALSE);
    }
    ~PROGRESS_OFF() {
        if (theSession) theSession->setProgressDisplayOn(was_on_);
    }
    PROGRESS_OFF(const PROGRESS_OFF&) = delete;
    PROGRESS_OFF& operator=(const PROGRESS_OFF&) = delete;

private:
    Boolean was_on_;
};

}  // namespace

// The damaged mark is cleared after a complete replay, or when the graphic is not shown at all. A
// failed or cancelled replay leaves the mark as it was.
void GRAPHIC::replayOn(PICTURE* picture) {
    ENGINE_ROUTINE;
    BRED_OP_LIST* list = viewOpList();
    CURSOR_KEEPER keeper(list);
    if (statusFailed()) return;

    Boolean inside = TRUE;
    if (isLens() && picture) {
        BBOX lens_box, picture_box, meet;
        viewOutlineBBox(&lens_box);
        picture->viewBBox(&picture_box);
        lens_box.intersect(picture_box, meet);
        // An overlap with no extent in either direction counts as outside. If the boxes share only
        // x 99 but y 0 to 50, the width is 0 and the height 50, so the lens still counts as
        // inside.
        if (meet.isEmpty() || (meet.right - meet.left <= 0 && meet.bottom - meet.top <= 0)) inside = FALSE;
    }

    if (isDisabled() || behind_curtain) {
        if (cache_valid && cache_) {
            dropCache();
        }
        damaged = FALSE;
        return;
    }

    // The ops are skipped only when the cache can stand in for them; the shadow is skipped with
    // them.
    if (!(cacheable && cache_valid && cache_)) {
        const std::vector<BRED_OP*> ops = viewOps();
        if (statusFailed()) return;
        // The picture knows whose ops replay (an effect applied without a
        // shape works in this graphic's region); the previous one comes back
        // on every way out.
        struct REPLAY_GRAPHIC_SCOPE {
            PICTURE* picture;
            GRAPHIC* previous;
            // The previous graphic is read before the body replaces it, so nested replays each put
            // back the one they found.
            REPLAY_GRAPHIC_SCOPE(PICTURE* p, GRAPHIC* g) : picture(p), previous(p ? p->viewReplayGraphic() : nullptr) {
                if (picture) picture->setReplayGraphic(g);
            }
            ~REPLAY_GRAPHIC_SCOPE() {
                if (picture) picture->setReplayGraphic(previous);
            }
        } replaying(picture, this);
        std::int32_t total = static_cast<std::int32_t>(ops.size());
        PROGRESS_RANGE progress;
        progress.begin();
        if (statusFailed()) return;
        std::int32_t counter = 0;
        // The region's shadow is drawn first, under the ops (a disabled one
        // is not drawn: the boxes do not count it).
        REGION* region = viewRegion();
        // The shadow takes one progress step even when it is not drawn: with three ops the total
        // is 4, the shadow reports 1 and the ops report 2 to 4.
        if (REGION_SHADOW* shadow = region ? region->viewShadowOp() : nullptr) {
            ++total;
            counter = 1;
            progress.report(counter, total);
            if (statusFailed()) return;
            if (inside && !shadow->isShadowDisabled()) {
                shadow->replayOn(picture);
                if (statusFailed()) return;
            }
        }
        for (BRED_OP* op : ops) {
            ++counter;
            progress.report(counter, total);
            if (statusFailed()) return;
            // This test does not look at inside, so the question can come up even for a lens
            // outside the picture. Skipping disables the op, so the next replay does not ask again
            // while it stays disabled.
            if (op->viewKind() == OP_KIND_PLUG_IN && !op->isDisabled() && !op->isPlugInAvailable()) {
                if (op->askSkipMissingPlugIn()) {
                    op->setDisabled(TRUE);
                } else {
                    progress.end();
                    // Whatever progress.end() may have reported is removed first, so the
                    // cancellation is the failure the caller sees.
                    clearError();
                    reportError(GRAPHIC_REPLAY_CANCELLED, "", LOC_REPLAY);
                    return;
                }
            }
            if (!op->isDisabled() && inside) {
                op->replayOn(picture);
                if (statusFailed()) return;
            }
        }
        progress.end();
        if (statusFailed()) return;
    }

    if (cacheable) {
        // Painting or rebuilding the cache shows no progress of its own.
        PROGRESS_OFF quiet;
        // With a valid cache the ops were passed over above and the cache is painted in their
        // place. Otherwise they have just been drawn, and the cache is updated for a later replay.
        if (cache_valid && cache_) paintCache(picture);
        else updateCache(picture, TRUE, BBOX());
        if (statusFailed()) return;
    }
    // Comes after the drawing and the cache step, so a failure in either means no hard copy is
    // made; a failure here keeps the damaged mark.
    if (hard_copy_requested) makeHardCopy(picture);
    if (!statusFailed()) damaged = FALSE;
}
