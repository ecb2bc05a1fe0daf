// TRANSFORM_OP: the gathering of the selection, the outline, the complete
// step and the centre (see transform_op.h).
#include "engine/model/ops/transform_op.h"

#include <new>
#include <vector>

#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

// Both counters are static, so all transform ops share one progress tally. The constructor and the
// init step zero them, which means that building a second op while a transform is counting starts
// that count again.
std::int32_t TRANSFORM_OP::op_total_ = 0;
std::int32_t TRANSFORM_OP::op_count_ = 0;

namespace {

// Visits every member of an in-memory list, the list's cursor kept.
template <class T, class VISIT>
void forEachMember(LINKED_LIST* list, VISIT&& visit) {
    // A null list counts as empty. A visit that answers false leaves the loop by break, not
    // return, so that popCursor still matches pushCursor and an outer walk over the same list
    // finds its cursor unchanged.
    if (!list) return;
    list->pushCursor();
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) {
        if (!visit(static_cast<T*>(member))) break;
    }
    list->popCursor();
}

// Every selected lens, then every member of every selected group; visit
// answers false to stop.
template <class VISIT>
void forEachSelectedGraphic(SELECTION* selection, VISIT&& visit) {
    // The answer of the last visit is kept outside the lambdas because a stop has to end three
    // loops: the lens walk, the members of one group and the walk over the groups. The flag handed
    // to visit is true for a lens selected by itself and false for a group member.
    bool going = true;
    forEachMember<LENS>(selection->viewLensList(), [&](LENS* lens) { return going = visit(lens, true); });
    if (!going) return;
    forEachMember<GROUP>(selection->viewGroupList(), [&](GROUP* group) {
        for (GRAPHIC* member : group->viewMembers())
            if (!(going = visit(member, false))) break;
        return going;
    });
}

// Without a shape the box stays as constructed. The init step skips an empty box when it unites
// the shapes.
FLOAT_BBOX shapeBox(GEOM_COMP* shape) {
    FLOAT_BBOX box;
    if (shape) shape->viewBBox(box);
    return box;
}

}  // namespace

TRANSFORM_OP::TRANSFORM_OP(const ImplConstr& ic) : BRED_OP(ic) {
    ENGINE_ROUTINE;
    op_total_ = 0;
    op_count_ = 0;
    // An early return leaves shape_list_ null. The destructor copes with that, but the init step
    // uses the list without a test, so an op whose construction failed must not be used.
    if (statusFailed()) return;
    shape_list_ = SHAPE_LIST::create(LOC_TRANSFORM_CONSTRUCT);
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

TRANSFORM_OP::~TRANSFORM_OP() {
    delete shape_list_;
    shape_list_ = nullptr;
    // The base removal only: a subclass's own shapes went with its part.
    TRANSFORM_OP::_removeOutline();
}

void TRANSFORM_OP::releaseTransformCenter() {
    if (theSession) theSession->setTransformCenter(nullptr);
}

void TRANSFORM_OP::scale(float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    // The whole point is read, changed and written back, so its flag word survives the scaling.
    // With c.x = 10, anchor.x = 4 and a factor of 2 the result is 20 + 4 - 8 = 16: the distance
    // from the anchor grows from 6 to 12.
    FLOAT_POINT c = viewTransformCenter();
    c.x = c.x * x_factor + anchor.x - x_factor * anchor.x;
    c.y = c.y * y_factor + anchor.y - y_factor * anchor.y;
    setTransformCenterPoint(c);
}

void TRANSFORM_OP::scale(float x_factor, float y_factor, const LONG_POINT& anchor_point) {
    // This goes through the virtual float version, so a subclass that overrides that one changes
    // this path too. A 32-bit float holds whole numbers exactly up to 16777216; larger coordinates
    // are rounded.
    scale(x_factor, y_factor, FLOAT_POINT(static_cast<float>(anchor_point.x), static_cast<float>(anchor_point.y)));
}

// ---------------------------------------------------------------------------
// Body fields

Boolean TRANSFORM_OP::isOwnOutline() const noexcept {
    return viewBody() && viewBody()[OWN_OUTLINE_OFFSET] ? TRUE : FALSE;
}

void TRANSFORM_OP::setOwnOutline(Boolean own) noexcept {
    if (viewBody()) viewBody()[OWN_OUTLINE_OFFSET] = own ? 1 : 0;
}

FLOAT_POINT TRANSFORM_OP::viewBodyPoint(std::size_t offset) const noexcept {
    FLOAT_POINT p;
    if (!viewBody()) return p;
    // The flag word takes two bytes and two bytes of padding follow, hence the step of 4 to x.
    // Reader and writer must agree on this layout, since it is the stored one.
    p.flag = viewBodyInt16(offset);
    p.x = viewBodyFloat(offset + 4);
    p.y = viewBodyFloat(offset + 8);
    return p;
}

void TRANSFORM_OP::setBodyPoint(std::size_t offset, const FLOAT_POINT& p) noexcept {
    if (!viewBody()) return;
    setBodyInt16(offset, p.flag);
    setBodyFloat(offset + 4, p.x);
    setBodyFloat(offset + 8, p.y);
}

FLOAT_POINT TRANSFORM_OP::viewTransformCenter() const noexcept { return viewBodyPoint(CENTRE_FLAG_OFFSET); }

void TRANSFORM_OP::setTransformCenterPoint(const FLOAT_POINT& centre) noexcept {
    setBodyPoint(CENTRE_FLAG_OFFSET, centre);
}

void TRANSFORM_OP::_copyTransformBody(TRANSFORM_OP* copy) const {
    // Only the two fields this class adds are copied here; the caller has to fill the rest. A copy
    // without a body is left as it is, because both setters then do nothing.
    copy->setOwnOutline(isOwnOutline());
    copy->setTransformCenterPoint(viewTransformCenter());
}

// ---------------------------------------------------------------------------
// Small services

Boolean TRANSFORM_OP::_pickTransformCenter(const FLOAT_POINT* point) {
    // TRUE means that the flag was set, even when there is no session to take the point. The flag
    // itself is not cleared here.
    if (!pick_centre_) return FALSE;
    if (theSession) theSession->setTransformCenter(point);
    return TRUE;
}

void TRANSFORM_OP::setTransformMode(std::int32_t mode) noexcept {
    transform_mode_ = mode >= 400 && mode <= 402 ? mode : TRANSFORM_MODE_DEFAULT;
}

void TRANSFORM_OP::_stepOpProgress() {
    ++op_count_;
    // The product is cut to a whole number, so with a total of 10 the fifth op reports 4 and the
    // tenth reports 8. The display thus stays short of full while the area update of the complete
    // step is still to come.
    if (theSession) theSession->progressReportCount(static_cast<std::int32_t>(op_count_ * 0.8), op_total_);
}

void TRANSFORM_OP::replayRaster(RASTER_OP*) { reportInvalidInvocation("TRANSFORM_OP::replayRaster( RASTER_OP *)"); }

void TRANSFORM_OP::__transformLens(LENS*) {
    reportInvalidInvocation("TRANSFORM_OP::__transformLens( LENS *lens_ptr )");
}

void TRANSFORM_OP::__transformRegion(REGION*) {
    reportInvalidInvocation("TRANSFORM_OP::__transformRegion( REGION *region_ptr )");
}

void TRANSFORM_OP::bind(BRED* bred) noexcept {
    // Binding null does the same as unbind. The cached layer pointers are not touched; the init
    // step fetches them again from the bound picture.
    controller_ = bred;
    picture_ = bred ? bred->viewPicture() : nullptr;
}

RBAND_REND_LAYER* TRANSFORM_OP::rbandLayer() noexcept {
    // A layer already fetched is returned even after unbind, so the outline can still be taken off
    // once picture_ is null.
    if (!rband_layer_ && picture_) rband_layer_ = picture_->viewRbandRendLayer();
    return rband_layer_;
}

void TRANSFORM_OP::failStep() {
    ENGINE_ROUTINE;
    openLevel();
    // The outline goes first because finding its layer may still need picture_, which unbind
    // clears. The call is virtual, so a subclass's own rubber-band shapes go as well.
    _removeOutline();
    unbind();
}

// ---------------------------------------------------------------------------
// The outline

void TRANSFORM_OP::_removeOutline() {
    ENGINE_ROUTINE;
    if (outline_) {
        // The layer has to drop the shape while the pointer is still valid, so removal comes
        // before the delete. Calling this again without an outline only clears the initialised
        // flag, which lets the next init step run.
        if (RBAND_REND_LAYER* layer = rbandLayer()) layer->removeShape(outline_, RBAND_KIND_SELECTION);
        delete outline_;
        outline_ = nullptr;
    }
    initialised_ = FALSE;
}

void TRANSFORM_OP::showOutline() {
    ENGINE_ROUTINE;
    if (outline_) {
        if (outline_->isVertexBased()) outline_->dropCachedLoops(TRUE);
        outline_->setRecordingSuppressed(TRUE);
        if (!statusFailed() && rbandLayer()) rband_layer_->addShape(outline_, RBAND_KIND_SELECTION, 0);
        if (statusFailed()) return;
        // The flag is set only after the layer took the outline without an error. With no outline
        // at all it stays FALSE, and the next init step gathers the selection afresh.
        initialised_ = TRUE;
    }
}

// ---------------------------------------------------------------------------
// The init step

void TRANSFORM_OP::_initTransformOp() {
    ENGINE_ROUTINE;
    if (initialised_) return;
    if (!picture_) {
        reportInvalidInvocation(LOC_TRANSFORM_INIT);
        return;
    }
    rband_layer_ = picture_->viewRbandRendLayer();
    region_layer_ = picture_->viewRegionLayer();
    // The list only refers to shapes owned by the selected regions, so emptying it deletes none of
    // them. Entries of an earlier gesture must not get into the new outline.
    shape_list_->removeAll();
    selection_ = picture_->viewSelection();
    op_total_ = 0;
    op_count_ = 0;
    std::int32_t total = 0;
    const std::int16_t mode = selection_->viewMode();
    OP_RASTER_MGR* mgr = nullptr;
    if (theSession) theSession->viewScratchRasterMgr(&mgr);
    if (statusFailed()) return failStep();

    auto newRectangle = [&](const FLOAT_BBOX& box) -> Boolean {
        // The unit corners are placeholders. The real ones are set as floats afterwards, so that
        // fractional bounds are not rounded to whole pixels.
        auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
        if (!rectangle) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_TRANSFORM_INIT);
            return FALSE;
        }
        rectangle->setCorners(FLOAT_POINT(box.left, box.top), FLOAT_POINT(box.right, box.bottom));
        // The outline is taken over before the status test, so that failStep deletes the rectangle
        // if setCorners failed.
        outline_ = rectangle;
        return statusFailed() ? FALSE : TRUE;
    };
    // The outline := a copy of the shape (made with the scratch manager).
    auto takeCopyOf = [&](GEOM_COMP* shape) -> Boolean {
        GEOM_COMP* copy = nullptr;
        shape->duplicate(&copy, mgr, nullptr);
        if (statusFailed() || !copy) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_TRANSFORM_INIT);
            return FALSE;
        }
        outline_ = copy;
        return TRUE;
    };
    auto takeCentroidOf = [&](GEOM_COMP* shape) {
        // A centre chosen through the session wins over the computed centroid.
        if (centre_set_) return;
        FLOAT_POINT c;
        shape->viewCentroid(c);
        setTransformCenterPoint(c);
    };
    // The dashed-outline rule: a dashed outline is shown solid.
    auto makeSolid = [&]() {
        // The earlier state is remembered before it is changed, because the outline itself no
        // longer tells it afterwards.
        outline_was_dashed_ = outline_->isDashedOutline();
        if (outline_was_dashed_) outline_->setSolidOutline(TRUE);
    };

    if (mode == SELECTION_REGION) {
        current_region_ = selection_->viewRegion();
        if (current_region_ && current_region_->viewShape()) shape_list_->addAtEnd(current_region_->viewShape());
        total = 1;
    } else if (mode >= SELECTION_LENSES && mode <= SELECTION_MIXED) {
        forEachSelectedGraphic(selection_, [&](GRAPHIC* graphic, bool) {
            // Ops are counted before the region test, so a graphic without a region still adds to
            // the total. Two lenses with 3 and 2 ops give 5.
            total += graphic->viewOpCount();
            current_region_ = graphic->viewRegion();
            if (!current_region_) return true;
            if (current_region_->isText())
                if (auto* lens = dynamic_cast<LENS*>(graphic)) lens->invalidateOps();
            if (current_region_->viewShape()) shape_list_->addAtEnd(current_region_->viewShape());
            return !statusFailed();
        });
    } else if (mode == SELECTION_RTOPS) {
        FLOAT_BBOX box;
        forEachMember<RTOP>(selection_->viewRtopList(), [&](RTOP* rtop) {
            GEOM_COMP* shape = nullptr;
            rtop->viewShape(&shape);
            if (!shape) {
                // One RTOP without a shape discards the box gathered so far and ends the walk. No
                // outline is then made, and the op stays uninitialised without an error.
                box = FLOAT_BBOX();
                return false;
            }
            BBOX whole;
            rtop->viewBBox(&whole);
            if (whole.isEmpty()) return true;
            // The added fraction makes the box cover the whole of its last pixel: a right edge at
            // pixel 9 becomes about 10.
            const FLOAT_BBOX part(static_cast<float>(whole.top), static_cast<float>(whole.left),
                                  static_cast<float>(whole.right) + 0.9999999f,
                                  static_cast<float>(whole.bottom) + 0.9999999f);
            if (box.isEmpty()) box = part;
            else box.expandToInclude(part);
            return true;
        });
        if (statusFailed()) return failStep();
        if (!box.isEmpty()) {
            if (!newRectangle(box)) return failStep();
            takeCentroidOf(outline_);
            makeSolid();
            total = 1;
        }
    }
    if (statusFailed()) return failStep();

    if (mode >= SELECTION_REGION && mode <= SELECTION_MIXED) {
        box_outline_ = FALSE;
        // The flag lives in the body and would otherwise keep its value from the previous gesture.
        setOwnOutline(FALSE);
        const std::int32_t count = shape_list_->viewCount();
        if (count == 0) {
            reportError(TRANSFORM_NO_SELECTION, MSG_TRANSFORM_NO_SELECTION, LOC_TRANSFORM_INIT);
            return;
        }
        std::vector<GEOM_COMP*> shapes;
        GEOM_COMP* shape = nullptr;
        Boolean found = FALSE;
        for (shape_list_->viewFirst(&shape, &found); found; shape_list_->viewNext(&shape, &found))
            shapes.push_back(shape);
        if (count == 1) {
            GEOM_COMP* only = shapes.front();
            const GEOM_KIND kind = only->viewKind();
            if ((kind == GEOM_KIND_POLYSTR || kind == GEOM_KIND_POLYCUR || kind == GEOM_KIND_POINT_SET) &&
                only->viewVertexCount() <= 0) {
                if (!takeCopyOf(only)) return failStep();
                outline_->copyDisplaySettings(only);
                // No centroid is taken on this path, so the stored centre keeps its old value.
                setOwnOutline(TRUE);
            } else {
                box_outline_ = TRUE;
            }
        } else {
            box_outline_ = TRUE;
        }
        if (box_outline_) {
            FLOAT_BBOX united;
            for (GEOM_COMP* each : shapes) {
                const FLOAT_BBOX part = shapeBox(each);
                if (part.isEmpty()) continue;
                if (united.isEmpty()) united = part;
                else united.expandToInclude(part);
            }
            GEOM_COMP* last = shapes.back();
            const std::int16_t kind = viewKind();
            // For these four kinds a lens selection is shown by the shape of its last lens, and
            // the centre is that shape's centroid even when several lenses are selected. Other
            // kinds, other modes and a mask shape get the rectangle round all shapes and its
            // centroid.
            if (mode == SELECTION_LENSES && last->viewKind() != GEOM_KIND_MASK &&
                (kind == OP_KIND_MOVE || kind == OP_KIND_SHEAR || kind == OP_KIND_PERSPECTIVE ||
                 kind == OP_KIND_ROTATE)) {
                if (!takeCopyOf(last)) return failStep();
                takeCentroidOf(last);
            } else {
                if (!newRectangle(united)) return failStep();
                takeCentroidOf(outline_);
            }
        }
        makeSolid();
        if (statusFailed()) return failStep();
    }
    showOutline();
    if (statusFailed()) return failStep();
    // The total is published last, so a failed init step leaves it at 0.
    op_total_ = total;
}

// ---------------------------------------------------------------------------
// The complete step

Boolean TRANSFORM_OP::proceedOverImageClips(SELECTION* selection) {
    ENGINE_ROUTINE;
    if (viewKind() == OP_KIND_MOVE) return TRUE;
    std::int32_t clips = 0;
    // Only lenses selected by themselves are counted; members of selected groups do not raise the
    // alert.
    forEachMember<LENS>(selection->viewLensList(), [&](LENS* lens) {
        if (lens->usesSourcePixels(picture_)) ++clips;
        return true;
    });
    if (clips == 0) return TRUE;
    // Without a session nobody can be asked, and the step stops as after Cancel.
    if (theSession && theSession->askImageClipAlert()) return TRUE;
    reportError(STATUS_SILENT, "", LOC_TRANSFORM_COMPLETE);
    _removeOutline();
    unbind();
    return FALSE;
}

void TRANSFORM_OP::transformSelectionRegion(SELECTION* selection) {
    ENGINE_ROUTINE;
    // The current region is set before the hook runs, so a subclass can read it there. A selection
    // without a region is no error.
    current_region_ = selection->viewRegion();
    if (!current_region_) return;
    __transformRegion(current_region_);
    if (!statusFailed() && region_layer_) region_layer_->updateRegion(current_region_, FALSE);
}

Boolean TRANSFORM_OP::transformSelectedLenses(SELECTION* selection) {
    ENGINE_ROUTINE;
    BBOX changed, affected;
    theSession->progressBegin();
    if (statusFailed()) return FALSE;
    // The total includes group members that the walk later skips because they are no lens or have
    // no region. One lens and a group of three with one such member give a total of 4, but the
    // count ends at 3.
    std::int32_t total = selection->viewLensList()->viewCount();
    forEachMember<GROUP>(selection->viewGroupList(), [&](GROUP* group) {
        total += static_cast<std::int32_t>(group->viewMembers().size());
        return true;
    });
    std::int32_t done = 0;
    Boolean too_small = FALSE;
    forEachSelectedGraphic(selection, [&](GRAPHIC* graphic, bool selected_lens) {
        auto* lens = dynamic_cast<LENS*>(graphic);
        current_region_ = graphic->viewRegion();
        if (!lens || !current_region_) return true;
        theSession->progressReportCount(++done, total);
        if (!statusFailed()) __transformLens(lens);
        if (!statusFailed()) lens->noteRegionChanged(current_region_);
        if (!statusFailed()) picture_->noteLensAdded(lens);
        if (!statusFailed() && region_layer_) region_layer_->updateRegion(current_region_, FALSE);
        if (statusFailed()) return false;
        if (selected_lens) {
            const FLOAT_BBOX box = shapeBox(current_region_->viewShape());
            // The sixteenth of a pixel is a tolerance: a width of 0.9375 gives exactly 1.0 and
            // passes, while 0.9 gives 0.9625 and fails. Group members are not tested. Lenses
            // handled before the stop keep their new geometry.
            if (box.width() + 0.0625f < 1.0f || box.height() + 0.0625f < 1.0f) {
                too_small = TRUE;
                return false;
            }
        }
        return true;
    });
    if (statusFailed()) return FALSE;
    if (too_small) {
        // The progress display and the outline go before the message is shown, so neither stays up
        // while the user reads it.
        theSession->endProgressDisplay();
        _removeOutline();
        unbind();
        askUser(STR_LENS_TOO_SMALL, MSG_LENS_TOO_SMALL, USER_PROMPT_BUTTONS::Ok);
        reportError(STATUS_SILENT, "", LOC_TRANSFORM_COMPLETE);
        return FALSE;
    }
    // The boxes are collected after the last lens, so they are worked out from the new geometry of
    // the whole selection. They stay empty while updates are suspended, and the re-rendering is
    // then skipped.
    _collectChangedArea(changed, affected);
    if (statusFailed()) return FALSE;
    theSession->progressEnd();
    if (!statusFailed()) theSession->progressReport(0.9f);
    if (!statusFailed() && !changed.isEmpty()) picture_->updateArea(&changed, &affected);
    return statusFailed() ? FALSE : TRUE;
}

void TRANSFORM_OP::_noteTransformComplete() {
    ENGINE_ROUTINE;
    if (!picture_ || !theSession) {
        reportInvalidInvocation(LOC_TRANSFORM_COMPLETE);
        return;
    }
    SELECTION* selection = picture_->viewSelection();
    if (!region_layer_) region_layer_ = picture_->viewRegionLayer();
    const std::int16_t mode = selection->viewMode();
    // The question comes before the progress display opens, so a refusal can return at once with
    // no display to close.
    if (viewKind() != OP_KIND_MOVE_SCALE_HANDLE && mode >= SELECTION_LENSES && mode <= SELECTION_MIXED &&
        !proceedOverImageClips(selection))
        return;
    theSession->beginProgressDisplay(1, theSession->viewOpName(this));
    Boolean display_open = TRUE;
    auto fail = [&]() {
        openLevel();
        if (display_open) theSession->endProgressDisplay();
        _removeOutline();
        unbind();
    };
    theSession->progressBegin();
    if (statusFailed()) return fail();
    selection_ = selection;
    // RTOPs match neither branch: this base step transforms none of them and only runs the display
    // and the flush.
    if (mode == SELECTION_REGION) {
        transformSelectionRegion(selection);
    } else if (mode >= SELECTION_LENSES && mode <= SELECTION_MIXED) {
        if (!transformSelectedLenses(selection)) {
            // A lens too small: the display is closed and the op unbound
            // already.
            if (!picture_) return;
            return fail();
        }
    }
    if (statusFailed()) return fail();
    if (region_layer_) region_layer_->flushDisplay();
    if (statusFailed()) return fail();
    theSession->progressEnd();
    // Clearing the flag first keeps fail from closing the display a second time.
    display_open = FALSE;
    theSession->endProgressDisplay();
    // The shapes belong to the regions and may go away after the gesture, so no pointers to them
    // are kept. The outline stays until _removeOutline runs, for example through releaseData.
    shape_list_->removeAll();
}

void TRANSFORM_OP::_collectChangedArea(BBOX& changed, BBOX& affected) {
    ENGINE_ROUTINE;
    if (!picture_ || picture_->isUpdatesSuspended()) return;
    SELECTION* selection = picture_->viewSelection();
    auto note = [&](GRAPHIC* graphic) {
        BBOX rendered, a, b;
        graphic->viewRenderedBox(picture_, &rendered);
        if (!statusFailed()) picture_->noteGraphicChange(graphic, 0, rendered, &a, &b, 0);
        if (statusFailed()) return false;
        if (!a.isEmpty()) {
            // The first non-empty box replaces the empty one instead of being united with it, so
            // the start value cannot stretch the area.
            if (changed.isEmpty()) changed = a;
            else changed.expandToInclude(a);
        }
        if (!b.isEmpty()) {
            if (affected.isEmpty()) affected = b;
            else affected.expandToInclude(b);
        }
        return true;
    };
    if (selection->viewMode() == SELECTION_RTOPS) forEachMember<RTOP>(selection->viewRtopList(), note);
    if (!statusFailed())
        forEachSelectedGraphic(selection, [&](GRAPHIC* graphic, bool) {
            return graphic->isDisabled() ? true : note(graphic);
        });
    if (statusFailed()) failStep();
}
