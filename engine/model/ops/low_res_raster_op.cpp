// LOW_RES_RASTER_OP: the history, the copies, the shared graphics and the
// conversion to full resolution of the raster ops of offline pictures.
#include "engine/model/ops/low_res_raster_op.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/flip_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_offline.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// The graphics shared by same-file copies: how many copies list each one,
// and whether the op that owned it has gone (the last copy then deletes it).
struct SHARE {
    // Counts only the copies that list the graphic, not the op that owns it. An entry exists from
    // the first shared copy until the last one lets go.
    std::int32_t listers = 0;
    bool orphaned = false;
};
// One map for the whole program, made on first use and keyed by the graphic's address. An entry
// must therefore go before its graphic is deleted, or a later graphic at the same address would
// inherit the count.
std::unordered_map<GRAPHIC*, SHARE>& shares() {
    static std::unordered_map<GRAPHIC*, SHARE> map;
    return map;
}

// Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2. The value must fit in 32 bits, since the
// cast is undefined beyond that.
std::int32_t truncated(float v) noexcept { return static_cast<std::int32_t>(v); }

// A graphic the op owned goes: a lens with its region and the region's
// shape (a lens never deletes its region itself).
void deleteGraphic(GRAPHIC* graphic) {
    if (auto* lens = dynamic_cast<LENS*>(graphic)) deleteLensWithRegion(lens);
    else delete graphic;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

LOW_RES_RASTER_OP::LOW_RES_RASTER_OP(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An op that already has a file gets no fresh links here. Only one built without a file starts
    // with an empty graphic list link and a history list of its own.
    if (statusFailed() || !viewBody() || viewFile()) return;
    setLinkAt(GRAPHIC_LIST_LINK, nullptr);
    BRED_OP_LIST* history = BRED_OP_LIST::create(LOC_LOW_RES_CONSTRUCT);
    setLinkAt(HISTORY_LINK, history);
}

LOW_RES_RASTER_OP::~LOW_RES_RASTER_OP() {
    ENGINE_ROUTINE;
    // The walks in graphicsOf and recordsOf stop as soon as the status is failed. With an error
    // pending and no new level, they would collect nothing and the members would not be freed.
    if (statusFailed()) openLevel();
    if (isUnloaded() || !viewBody()) return;
    dropGraphicList();
    dropHistory();
    delete viewAreaShape();
    setLinkAt(AREA_SHAPE_LINK, nullptr);
    // Pixels that the op does not own are only unlinked. Owned ones are released before they are
    // deleted.
    if (PIX_STORE* pixels = viewStoredPixels(); pixels && ownsPixels()) {
        pixels->release();
        delete pixels;
    }
    setLinkAt(STORED_PIXELS_LINK, nullptr);
}

// Handles three cases: a borrowed list is unlinked, a list whose links are not owned is unlinked
// as well, and a recorded op's own list is deleted with its graphics settled one by one against
// the share table.
void LOW_RES_RASTER_OP::dropGraphicList() noexcept {
    // A borrowed list is only let go of (its picture may have gone since).
    if (list_borrowed_) {
        letGoOfGraphics();
        return;
    }
    GRAPHIC_LIST* list = viewGraphicList();
    setLinkAt(GRAPHIC_LIST_LINK, nullptr);
    if (!list || !viewLinksOwned()) return;
    const Boolean owner = ownsGraphics();
    // The members are copied out before the list is emptied and deleted, because the loop below
    // still has to decide the fate of each graphic.
    const std::vector<GRAPHIC*> graphics = graphicsOf(list);
    list->removeAll();
    if (statusFailed()) clearError();
    delete list;
    for (GRAPHIC* graphic : graphics) {
        auto found = shares().find(graphic);
        // Without an entry no copy lists the graphic, so the owner may delete it at once. An op
        // that is not the owner leaves it alone.
        if (found == shares().end()) {
            if (owner) deleteGraphic(graphic);
            continue;
        }
        SHARE& share = found->second;
        if (owner) {
            // Copies still list it: the last of them deletes it.
            share.orphaned = true;
            continue;
        }
        // With two copies and the owner gone first, orphaned is already true: the first copy takes
        // the count from 2 to 1 and stops, the second takes it to 0, erases the entry and deletes
        // the graphic. If the copies go first, the entry is erased and the graphic stays with its
        // owner.
        if (--share.listers > 0) continue;
        // Read before the erase, since share refers into the entry that is about to go.
        const bool orphaned = share.orphaned;
        shares().erase(found);
        if (orphaned) deleteGraphic(graphic);
    }
}

// The history belongs to this op alone, so its records are deleted without any share count. They
// are collected first because emptying the list loses them.
void LOW_RES_RASTER_OP::dropHistory() noexcept {
    BRED_OP_LIST* history = viewHistory();
    setLinkAt(HISTORY_LINK, nullptr);
    if (!history) return;
    const std::vector<TRANSFORM_OP*> records = recordsOf(history);
    history->removeAll();
    if (statusFailed()) clearError();
    delete history;
    for (TRANSFORM_OP* record : records) delete record;
}

// ---------------------------------------------------------------------------
// Links and fields

GRAPHIC_LIST* LOW_RES_RASTER_OP::viewGraphicList() const noexcept {
    // The cast gives null both for an empty link and for an object of another class, so callers
    // treat the two alike. The three getters below work the same way.
    return dynamic_cast<GRAPHIC_LIST*>(viewLinkSlot(GRAPHIC_LIST_LINK).object);
}
BRED_OP_LIST* LOW_RES_RASTER_OP::viewHistory() const noexcept {
    return dynamic_cast<BRED_OP_LIST*>(viewLinkSlot(HISTORY_LINK).object);
}
GEOM_COMP* LOW_RES_RASTER_OP::viewAreaShape() const noexcept {
    return dynamic_cast<GEOM_COMP*>(viewLinkSlot(AREA_SHAPE_LINK).object);
}
PIX_STORE* LOW_RES_RASTER_OP::viewStoredPixels() const noexcept {
    return dynamic_cast<PIX_STORE*>(viewLinkSlot(STORED_PIXELS_LINK).object);
}

LONG_POINT LOW_RES_RASTER_OP::viewOffset() const noexcept {
    LONG_POINT p(viewBodyInt32(OFFSET_X_OFFSET), viewBodyInt32(OFFSET_Y_OFFSET));
    // The body field is read unsigned and cast back to signed, so a stored 0xFFFF comes out as -1,
    // the value setOffset was given.
    p.flag = static_cast<std::int16_t>(viewBodyUInt16(OFFSET_FLAG_OFFSET));
    return p;
}

void LOW_RES_RASTER_OP::setOffset(const LONG_POINT& offset) noexcept {
    setBodyInt16(OFFSET_FLAG_OFFSET, offset.flag);
    setBodyInt32(OFFSET_X_OFFSET, offset.x);
    setBodyInt32(OFFSET_Y_OFFSET, offset.y);
}

void LOW_RES_RASTER_OP::setAreaShape(GEOM_COMP* shape) noexcept {
    GEOM_COMP* previous = viewAreaShape();
    // Setting the same shape again must do nothing, or the delete below would leave the link
    // pointing at a dead object. The op owns whatever shape is passed in.
    if (previous == shape) return;
    delete previous;
    setLinkAt(AREA_SHAPE_LINK, shape);
}

void LOW_RES_RASTER_OP::setStoredPixels(PIX_STORE* store) noexcept {
    PIX_STORE* previous = viewStoredPixels();
    // ownsPixels() still describes the previous store at this point, so the flag may only be
    // changed after this test. A store passed in becomes the op's own, and null clears the
    // ownership.
    if (previous && previous != store && ownsPixels()) {
        previous->release();
        delete previous;
    }
    setLinkAt(STORED_PIXELS_LINK, store);
    setOwnsPixels(store ? TRUE : FALSE);
}

// Tries the most direct tie first: the op's own file, then the file of its raster manager, then
// the picture it currently works on, and last the one remembered from a borrow. The result can be
// null.
PICTURE* LOW_RES_RASTER_OP::owningPicture() const {
    if (auto* picture = dynamic_cast<PICTURE*>(viewFile())) return picture;
    // A copy made for a picture's file knows it by that file's manager.
    if (OP_RASTER_MGR* mgr = viewOwnRasterMgr(); mgr && theSession)
        if (auto* picture = dynamic_cast<PICTURE*>(theSession->viewObjectFileOf(mgr))) return picture;
    if (PICTURE* picture = viewPicture()) return picture;
    return remembered_picture_;
}

// Gives 0 both for a graphic that was never shared and for one whose last copy has gone.
std::int32_t LOW_RES_RASTER_OP::viewSharedListers(GRAPHIC* graphic) noexcept {
    auto found = shares().find(graphic);
    return found == shares().end() ? 0 : found->second.listers;
}

std::vector<GRAPHIC*> LOW_RES_RASTER_OP::graphicsOf(GRAPHIC_LIST* list) const {
    std::vector<GRAPHIC*> out;
    if (!list) return out;
    // The cursor is saved and restored so that a walk already under way on the same list keeps its
    // place. Callers get a separate vector and may change the list or delete members while looping
    // over it. A failure cuts the walk short and returns what was found so far, so the status has
    // to be checked.
    list->pushCursor();
    GRAPHIC* graphic = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&graphic, &found); found && !statusFailed(); list->viewNext(&graphic, &found))
        if (graphic) out.push_back(graphic);
    list->popCursor();
    return out;
}

std::vector<TRANSFORM_OP*> LOW_RES_RASTER_OP::historyRecords() const { return recordsOf(viewHistory()); }

std::vector<TRANSFORM_OP*> LOW_RES_RASTER_OP::recordsOf(BRED_OP_LIST* history) {
    std::vector<TRANSFORM_OP*> out;
    if (!history) return out;
    history->pushCursor();
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (history->viewFirst(&member, &found); found && !statusFailed(); history->viewNext(&member, &found))
        if (auto* record = dynamic_cast<TRANSFORM_OP*>(member)) out.push_back(record);
    history->popCursor();
    return out;
}

// ---------------------------------------------------------------------------
// Transforms and their history

void LOW_RES_RASTER_OP::appendRecord(TRANSFORM_OP* record) {
    ENGINE_ROUTINE;
    // Takes over the record whatever happens: it ends up in the history, or it is deleted when
    // there is no history or the list refuses it.
    BRED_OP_LIST* history = viewHistory();
    if (!history) {
        delete record;
        return;
    }
    history->addAtEnd(record);
    if (statusFailed()) delete record;
}

// Shared frame of the transforms: setup fills a new record, apply changes the op through
// RASTER_OP, and the record joins the history only when both succeed. The history thus lists just
// the transforms that took effect, in the order they were made.
template <class RECORD, class SETUP, class APPLY>
void LOW_RES_RASTER_OP::recordAndApply(const char* location, SETUP setup, APPLY apply) {
    ENGINE_ROUTINE;
    // A transform made inside another one (a re-application, a scale and
    // move) is part of the outer record.
    if (transform_depth_ > 0 || isReapplying()) return apply();
    RECORD* record = new (std::nothrow) RECORD;
    if (!record || statusFailed()) {
        if (statusFailed()) openLevel();
        delete record;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    setup(record);
    if (statusFailed()) {
        delete record;
        return;
    }
    // While the depth is above 0, a transform that apply calls on this same op takes the early
    // return above and adds no record of its own. Otherwise the remap would replay that part
    // twice.
    ++transform_depth_;
    apply();
    // Lowered before the status is checked, since a depth left at 1 after a failure would stop the
    // op from recording any later transform.
    --transform_depth_;
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        delete record;
        return;
    }
    appendRecord(record);
}

// The record keeps whole amounts, so a move by (2.7, -1.5) is recorded as (2, -1), while
// RASTER_OP::moveBy is handed the values as they came.
void LOW_RES_RASTER_OP::moveBy(float dx, float dy) {
    recordAndApply<MOVE_OP>(
        LOC_LOW_RES_MOVE,
        [&](MOVE_OP* r) {
            r->setDisplacement(
                FLOAT_POINT(static_cast<float>(truncated(dx)), static_cast<float>(truncated(dy))));
        },
        [&] { RASTER_OP::moveBy(dx, dy); });
}

void LOW_RES_RASTER_OP::scale(float x_factor, float y_factor, const LONG_POINT& anchor_point) {
    // Only the FLOAT_POINT form records. The whole-point form forwards to it, so a call through
    // either one adds a single record; shear, rotate and flip are arranged the same way.
    scale(x_factor, y_factor, FLOAT_POINT(anchor_point));
}

void LOW_RES_RASTER_OP::scale(float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    recordAndApply<SCALE_OP>(
        LOC_LOW_RES_SCALE,
        [&](SCALE_OP* r) {
            r->setFactors(x_factor, y_factor);
            r->setTransformCenterPoint(anchor);
        },
        [&] { RASTER_OP::scale(x_factor, y_factor, anchor); });
}

void LOW_RES_RASTER_OP::shear(float x_factor, float y_factor, const LONG_POINT& anchor_point) {
    shear(x_factor, y_factor, FLOAT_POINT(anchor_point));
}

void LOW_RES_RASTER_OP::shear(float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    recordAndApply<SHEAR_OP>(
        LOC_LOW_RES_SHEAR,
        [&](SHEAR_OP* r) {
            r->setShearFactors(x_factor, y_factor);
            r->setTransformCenterPoint(anchor);
        },
        [&] { RASTER_OP::shear(x_factor, y_factor, anchor); });
}

void LOW_RES_RASTER_OP::rotate(float rotate_angle, const LONG_POINT& anchor_point) {
    rotate(rotate_angle, FLOAT_POINT(anchor_point));
}

void LOW_RES_RASTER_OP::rotate(float rotate_angle, const FLOAT_POINT& anchor) {
    recordAndApply<ROTATE_OP>(
        LOC_LOW_RES_ROTATE,
        [&](ROTATE_OP* r) {
            // The angle is kept in radians, and the centre keeps its fraction.
            r->setAngleRadians(rotate_angle);
            r->setTransformCenterPoint(anchor);
        },
        [&] { RASTER_OP::rotate(rotate_angle, anchor); });
}

void LOW_RES_RASTER_OP::flip(float flip_angle, const LONG_POINT& anchor_point) {
    flip(flip_angle, FLOAT_POINT(anchor_point));
}

void LOW_RES_RASTER_OP::flip(float flip_angle, const FLOAT_POINT& anchor) {
    recordAndApply<FLIP_OP>(
        LOC_LOW_RES_FLIP,
        [&](FLIP_OP* r) {
            r->setFlipAngle(flip_angle);
            r->setTransformCenterPoint(anchor);
        },
        [&] { RASTER_OP::flip(flip_angle, anchor); });
}

void LOW_RES_RASTER_OP::bilinear(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&) {
    // Refused because none of the five record kinds that applyRecord can replay holds four free
    // corner points.
    reportInvalidInvocation(LOC_LOW_RES_BILINEAR);
}

// ---------------------------------------------------------------------------
// Renders

void LOW_RES_RASTER_OP::borrowGraphicsOf(PICTURE* picture) noexcept {
    if (!picture) return;
    // An earlier borrow has to be undone first, or the test below could take the borrowed list for
    // the op's own.
    letGoOfGraphics();
    if (viewLinksOwned() && viewGraphicList()) {
        // A recorded op keeps its own list.
        remembered_picture_ = picture;
        return;
    }
    // The list stays the picture's property. The flag set next is what keeps dropGraphicList from
    // deleting it.
    setLinkAt(GRAPHIC_LIST_LINK, picture->_viewGraphicList());
    list_borrowed_ = TRUE;
    remembered_picture_ = picture;
}

void LOW_RES_RASTER_OP::letGoOfGraphics() noexcept {
    // The link is cleared only for a borrowed list, so a recorded op that calls this keeps its
    // own. The remembered picture is forgotten either way.
    if (list_borrowed_) setLinkAt(GRAPHIC_LIST_LINK, nullptr);
    list_borrowed_ = FALSE;
    remembered_picture_ = nullptr;
}

void LOW_RES_RASTER_OP::_acqData() {
    ENGINE_ROUTINE;
    if (PICTURE* picture = viewPicture()) borrowGraphicsOf(picture);
    RASTER_OP::_acqData();
}

void LOW_RES_RASTER_OP::_releaseData() {
    letGoOfGraphics();
    RASTER_OP::_releaseData();
}

void LOW_RES_RASTER_OP::_perform() {
    ENGINE_ROUTINE;
    // Covers a live op performed without an acquisition that borrowed a list. A recorded op is
    // left out because it replays its own list.
    if (!remembered_picture_ && !viewLinksOwned()) borrowGraphicsOf(owningPicture());
    RASTER_OP::_perform();
}

// ---------------------------------------------------------------------------
// Copies

void LOW_RES_RASTER_OP::_copyTo(LOW_RES_RASTER_OP* target, Boolean other_file) {
    ENGINE_ROUTINE;
    if (!target || target == this) return;
    // Whether this op is itself a recorded one; together with the picture's kind and other_file it
    // decides below if graphics are shared or duplicated.
    const Boolean recorded = viewLinksOwned();
    GRAPHIC_LIST* list = nullptr;
    std::vector<GRAPHIC*> made_graphics;
    std::vector<GRAPHIC*> shared_graphics;
    // Takes back a half-made copy: the share counts first, then the graphics made here, then the
    // list, the shape and the pixels. Target history records already added stay there and go with
    // the target's destructor.
    auto undo = [&]() {
        openLevel();
        for (GRAPHIC* g : shared_graphics) {
            auto found = shares().find(g);
            // Each count raised by this copy is lowered again, and an entry back at 0 is removed,
            // so a graphic that was not shared before looks unshared once more.
            if (found != shares().end() && --found->second.listers <= 0 && !found->second.orphaned)
                shares().erase(found);
        }
        for (GRAPHIC* g : made_graphics) deleteGraphic(g);
        if (list) {
            list->removeAll();
            if (statusFailed()) clearError();
            if (target->viewGraphicList() == list) target->setLinkAt(GRAPHIC_LIST_LINK, nullptr);
            delete list;
        }
        target->setAreaShape(nullptr);
        target->setStoredPixels(nullptr);
        remembered_picture_ = nullptr;
    };
    RASTER_OP::_copyTo(target);
    if (statusFailed()) return;
    OP_RASTER_MGR* mgr = target->viewOwnRasterMgr();
    PICTURE* picture = owningPicture();
    const Boolean offline = picture && picture->isReducedCopy() ? TRUE : FALSE;
    if (PIX_STORE* pixels = viewStoredPixels(); pixels && ownsPixels()) {
        PIX_STORE* copy = nullptr;
        if (mgr) pixels->duplicate(mgr, &copy);
        else pixels->duplicate(&copy);
        if (statusFailed() || !copy) return undo();
        target->setStoredPixels(copy);
    }
    GEOM_COMP* area = viewAreaShape();
    // An op without a stored area shape passes on the clip shape in force, or failing that the
    // stroke shape, so that the copy still knows which area it covered when it is remapped.
    if (!area) area = viewClipShape();
    if (!area) area = viewStrokeShape();
    if (area) {
        GEOM_COMP* copy = nullptr;
        Boolean is_new = FALSE;
        area->duplicate(&copy, mgr, &is_new);
        if (statusFailed()) return undo();
        target->setAreaShape(copy);
    }
    // Copies the body fields from the offset's flag up to, but not including, the owns-graphics
    // field, which is set separately below. A field added between these two offsets is copied byte
    // for byte as well.
    std::memcpy(target->viewBody() + OFFSET_FLAG_OFFSET, viewBody() + OFFSET_FLAG_OFFSET,
                OWNS_GRAPHICS_OFFSET - OFFSET_FLAG_OFFSET);
    list = GRAPHIC_LIST::create(LOC_LOW_RES_COPY_TO);
    if (!list) return undo();
    target->setLinkAt(GRAPHIC_LIST_LINK, list);
    // Sharing needs all three: a recorded source, a reduced picture and a target in the same file.
    // In every other case the target gets duplicates and owns them.
    const Boolean share = recorded && offline && !other_file ? TRUE : FALSE;
    target->setOwnsGraphics(share ? FALSE : TRUE);
    for (GRAPHIC* graphic : graphicsOf(viewGraphicList())) {
        GRAPHIC* entry = graphic;
        if (share) {
            // Counted before the graphic is listed, so that undo can take the count back if
            // addAtEnd fails. A graphic that is listed twice counts twice, and dropGraphicList
            // lowers it twice.
            ++shares()[graphic].listers;
            shared_graphics.push_back(graphic);
        } else {
            Boolean is_new = FALSE;
            entry = nullptr;
            graphic->duplicate(mgr, &entry, &is_new);
            if (statusFailed() || !entry) return undo();
            // Only a duplicate that is really new may be deleted by undo; an existing object
            // handed back belongs to someone else.
            if (is_new) made_graphics.push_back(entry);
        }
        list->addAtEnd(entry);
        if (statusFailed()) return undo();
    }
    // Catches a failure inside graphicsOf that left it with no graphics at all, in which case the
    // loop above never ran its own checks.
    if (statusFailed()) return undo();
    BRED_OP_LIST* history = target->viewHistory();
    if (!history) {
        history = BRED_OP_LIST::create(LOC_LOW_RES_COPY_TO);
        if (!history) return undo();
        target->setLinkAt(HISTORY_LINK, history);
    }
    // The records are duplicated in their original order, because the remap replays them one after
    // another and a move followed by a scale differs from a scale followed by a move.
    for (TRANSFORM_OP* record : historyRecords()) {
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        record->duplicate(mgr, &copy, &is_new);
        if (statusFailed() || !copy) return undo();
        history->addAtEnd(copy);
        if (statusFailed()) {
            // A copy that did not get into the history has no owner yet, so it is deleted here.
            if (is_new) delete copy;
            return undo();
        }
    }
    remembered_picture_ = nullptr;
}

// ---------------------------------------------------------------------------
// The remap

void LOW_RES_RASTER_OP::scaleBy(PICTURE* picture, OP_RASTER_MGR* mgr, const BBOX& area, float x_factor,
                                float y_factor, const LONG_POINT& anchor, BRED_OP** replacement) {
    // Brings everything the remap reads to the new scale first: the records, the graphics, the
    // area shape, the offset and the brush. remapToFullRes comes last because it renders the
    // graphics and replays the records as they stand then.
    ENGINE_ROUTINE;
    setOwnRasterMgr(mgr);
    setOpRasterMgr(mgr);
    for (TRANSFORM_OP* record : historyRecords()) {
        record->scale(x_factor, y_factor, anchor);
        if (statusFailed()) return;
    }
    // Graphics owned by another op are not scaled here. If two ops listing the same graphic each
    // scaled it by 4, it would end up 16 times as large.
    if (ownsGraphics()) {
        for (GRAPHIC* graphic : graphicsOf(viewGraphicList())) {
            BBOX box;
            graphic->viewRenderedBox(picture, &box);
            if (statusFailed()) return;
            if (!box.meets(area)) continue;
            // Takes a single factor, the horizontal one, unlike the records and the shape, which
            // get both.
            graphic->scaleForTransfer(x_factor, picture, area, mgr);
            if (statusFailed()) return;
        }
    }
    if (GEOM_COMP* shape = viewAreaShape(); shape && !ownsPixels()) {
        shape->scale(x_factor, y_factor, anchor);
        if (statusFailed()) return;
    }
    const LONG_POINT offset = viewOffset();
    // Each part is cut toward zero after scaling: an offset of (7, -5) at a factor of 2.5 gives
    // (17.5, -12.5) and is kept as (17, -12). The flag word is carried over unscaled.
    LONG_POINT scaled(truncated(static_cast<float>(offset.x) * x_factor),
                      truncated(static_cast<float>(offset.y) * y_factor));
    scaled.flag = offset.flag;
    setOffset(scaled);
    if (GEOM_INTERP* brush = viewBrush()) brush->resizeBy(x_factor, y_factor);
    BRED_OP* made = nullptr;
    remapToFullRes(picture, area, mgr, &made);
    if (statusFailed()) return;
    // Written only after a successful remap, and it may be null when the remap made no op.
    if (replacement) *replacement = made;
}

void LOW_RES_RASTER_OP::remapNestedOps(PICTURE* picture, const BBOX& area, OP_RASTER_MGR* mgr) {
    // Swaps the low-resolution ops inside the listed graphics for full-resolution ones, so that
    // the rendering that follows does not draw on reduced data. Graphics whose rendered box misses
    // the area are passed over.
    ENGINE_ROUTINE;
    for (GRAPHIC* graphic : graphicsOf(viewGraphicList())) {
        BBOX box;
        graphic->viewRenderedBox(picture, &box);
        if (statusFailed()) return;
        if (!box.meets(area)) continue;
        BRED_OP_LIST* ops = graphic->viewOpList();
        for (BRED_OP* op : graphic->viewOps()) {
            auto* low = dynamic_cast<LOW_RES_RASTER_OP*>(op);
            // The op may sit in one of the graphics it lists. Without this test it would remap
            // itself again through remapToFullRes and not come to an end.
            if (!low || low == this) continue;
            BRED_OP* made = nullptr;
            low->remapToFullRes(picture, area, mgr, &made);
            if (statusFailed()) return;
            if (!made) continue;
            Boolean found = FALSE;
            ops->replace(low, made, &found);
            // Until the list has taken it, the new op belongs to this method and is deleted on
            // failure. A low-resolution op that is not found, with no error raised, is reported as
            // an invalid invocation.
            if (statusFailed() || !found) {
                delete made;
                if (!statusFailed()) reportInvalidInvocation(LOC_LOW_RES_REMAP_RENDERED);
                return;
            }
            made->setParent(graphic);
            if (picture) {
                BBOX render, show;
                picture->noteGraphicChange(graphic, made, area, &render, &show, 0);
            }
            // Deleted last, once the list, the parent and the picture all refer to the
            // replacement.
            delete low;
        }
    }
}

// Stored pixels go straight to the first _remap form. Without them the nested ops are remapped,
// the graphic list is rendered over the area, and that rendering goes to the second form. In both
// cases the recorded transforms are then replayed on the new op in order.
void LOW_RES_RASTER_OP::remapToFullRes(PICTURE* picture, const BBOX& area, OP_RASTER_MGR* mgr, BRED_OP** out) {
    ENGINE_ROUTINE;
    setOwnRasterMgr(mgr);
    setOpRasterMgr(mgr);
    BRED_OP* made = nullptr;
    if (ownsPixels()) {
        _remap(picture, &made);
    } else {
        remapNestedOps(picture, area, mgr);
        if (statusFailed()) return;
        PIX_STORE* rendered = nullptr;
        // Without a list or a picture nothing is rendered, and _remap is called with a null store.
        GRAPHIC_LIST* list = viewGraphicList();
        if (list && picture) {
            replayOnCurrent(picture, list, area, &rendered);
            if (statusFailed()) return;
        }
        _remap(picture, rendered, &made);
        // The rendering is let go of before the status is looked at, so it goes on failure too. A
        // _remap form must not keep the pointer.
        if (rendered && theSession) theSession->deleteScratchStore(rendered);
    }
    if (statusFailed()) return;
    // *out is left untouched when no op was made, which is why the callers start theirs at null.
    if (!made) return;
    for (TRANSFORM_OP* record : historyRecords()) {
        applyRecord(record, made);
        if (statusFailed()) {
            ENGINE_ROUTINE;
            openLevel();
            delete made;
            return;
        }
    }
    *out = made;
}

void LOW_RES_RASTER_OP::applyRecord(TRANSFORM_OP* record, BRED_OP* op) {
    // A raster op is handed to the record itself. Other ops get the matching transform from the
    // chain below, with the centre cut to whole units, so 10.8 becomes 10; only rotate keeps the
    // fraction. A record of any other kind has no effect.
    if (auto* raster_op = dynamic_cast<RASTER_OP*>(op)) return record->replayRaster(raster_op);
    const FLOAT_POINT c = record->viewTransformCenter();
    const LONG_POINT whole(static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y));
    if (auto* move = dynamic_cast<MOVE_OP*>(record)) {
        const FLOAT_POINT d = move->viewDisplacement();
        op->moveBy(d.x, d.y);
    } else if (auto* scaling = dynamic_cast<SCALE_OP*>(record)) {
        op->scale(scaling->viewXFactor(), scaling->viewYFactor(), whole);
    } else if (auto* shearing = dynamic_cast<SHEAR_OP*>(record)) {
        op->shear(shearing->viewXFactor(), shearing->viewYFactor(), whole);
    } else if (auto* turn = dynamic_cast<ROTATE_OP*>(record)) {
        op->rotate(turn->viewAngle(), c);
    } else if (auto* mirror = dynamic_cast<FLIP_OP*>(record)) {
        op->flip(mirror->viewFlipAngle(), whole);
    }
}

// Both base forms refuse. A derived op overrides those it supports, so LOW_RES_PATTERN_OP, which
// overrides only the form taking a rendering, ends here when it holds stored pixels.
void LOW_RES_RASTER_OP::_remap(PICTURE*, BRED_OP**) { reportInvalidInvocation(LOC_LOW_RES_REMAP_OWN); }

void LOW_RES_RASTER_OP::_remap(PICTURE*, PIX_STORE*, BRED_OP**) {
    reportInvalidInvocation(LOC_LOW_RES_REMAP_RENDERED);
}

RASTER_OP* LOW_RES_RASTER_OP::newRemappedOp(Otype class_id, OP_RASTER_MGR* mgr, PIX_STORE* pixels,
                                            const char* location) {
    ENGINE_ROUTINE;
    PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(class_id);
    PERS_OBJECT* object = make ? make(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, class_id), 0, 0) : nullptr;
    auto* op = dynamic_cast<RASTER_OP*>(object);
    // An unknown class id, an object that is not a RASTER_OP and a failed constructor are all
    // reported as out of memory. The object may be null by then, which delete accepts.
    if (!op || statusFailed()) {
        if (statusFailed()) openLevel();
        delete object;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    float opacity = 1.0f;
    viewOpacity(&opacity);
    GEOM_COMP* shape = viewAreaShape();
    // The stored area shape comes first, and the shape in force serves only when there is none.
    if (!shape) shape = viewShapeInForce();
    initRemappedRasterOp(op, mgr, opacity, pixels, viewColor(), shape, viewBrush());
    if (statusFailed()) {
        ENGINE_ROUTINE;
        openLevel();
        delete op;
        return nullptr;
    }
    // The caller owns the new op, as remapToFullRes shows by deleting it when a replay fails.
    return op;
}

PIX_STORE* LOW_RES_RASTER_OP::newBlankScratch(const BBOX& box, Otype type, const char* location) {
    ENGINE_ROUTINE;
    if (!theSession) {
        reportInvalidInvocation(location);
        return nullptr;
    }
    PIX_STORE* store = theSession->makeScratchStore(location);
    if (!store) return nullptr;
    // Width and height are cast to unsigned, so the box must not be inverted: a width of -1 would
    // turn into 4294967295.
    store->createBlank(static_cast<std::uint32_t>(box.viewWidth()), static_cast<std::uint32_t>(box.viewHeight()), type,
                       0, 0, 0);
    if (statusFailed()) {
        theSession->deleteScratchStore(store);
        return nullptr;
    }
    // The store is the session's scratch store, to be given back through deleteScratchStore and
    // not deleted directly.
    return store;
}

void initRemappedRasterOp(RASTER_OP* op, OP_RASTER_MGR* mgr, float opacity, PIX_STORE* pixels, COLOR* colour,
                          GEOM_COMP* shape, GEOM_INTERP* brush) {
    ENGINE_ROUTINE;
    op->setOwnRasterMgr(mgr);
    op->setOpRasterMgr(mgr);
    op->setPixelStore(mgr, opacity, pixels, colour, shape, brush);
    // On failure the op is left partly filled for the caller to delete, as newRemappedOp does.
    if (statusFailed()) return;
    // The shape's points already stand where the pixels go: the transforms
    // the op accumulates from now on start from none (the shape's matrix
    // still holds those that brought it here).
    if (GEOM_COMP* clip = op->viewClipShape()) {
        static constexpr float IDENTITY[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        clip->setTransformMatrix(IDENTITY);
    }
    // Set last, so that only a completely filled op counts as owning its links.
    op->setLinksOwned(TRUE);
}
