// BORDER_INTERP: the border band of the shown regions.
#include "engine/paint/border_interp.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/session/session_parts.h"
#include "engine/pixels/kernels/pix_vec_list.h"

namespace {

constexpr const char* LOC_INIT = "BORDER_INTERP::initForInterpreting( long )";
constexpr const char* LOC_ROI = "BORDER_INTERP::setROI( const BBOX& roi_bbox )";
constexpr const char* LOC_OP_BBOX = "BORDER_INTERP::viewOpBBox( BBOX& op_bbox )";
constexpr const char* LOC_INTERPRET =
    "BORDER_INTERP::interpretGeom( PIX_VEC_LIST *pix_vec_list_ptr, Boolean *is_complete_ptr, Boolean "
    "one_plop_at_a_time = FALSE )";

// Every region the layer shows, in list order, until one fails.
template <class STEP>
void eachRegion(REGION_LAYER* layer, STEP step) {
    REGION_LIST* list = layer->viewRegionList();
    if (!list) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    // The status is tested before each step, the first included, so a step that fails ends the
    // walk and leaves the later regions untouched.
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        // A null member or one that is no REGION is passed over; interpretGeom does the same.
        if (auto* region = dynamic_cast<REGION*>(member)) step(region);
    }
}

// Top and left go down, right and bottom go up, as y runs downwards. A negative amount shrinks the
// box.
void grow(BBOX& box, std::int32_t by) {
    box.top -= by;
    box.left -= by;
    box.right += by;
    box.bottom += by;
}

}  // namespace

BORDER_INTERP::BORDER_INTERP() : BORDER_INTERP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

BORDER_INTERP::BORDER_INTERP(const ImplConstr& ic) : GEOM_INTERP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The widths live in the body, so it must exist before setBorders writes to it.
    if (statusFailed() || !viewBody()) return;
    interpKind = GEOM_INTERP_KIND_BORDER;
    // Writing the defaults to an object read from a file would overwrite its stored widths.
    if (!ic.file) setBorders(2, 2);
}

// Takes any value unchecked. The regions receive the widths only in initForInterpreting, so a
// change during a pass reaches them at the next one, while the box methods use it at once.
void BORDER_INTERP::setBorders(std::int32_t inside, std::int32_t outside) {
    setBodyInt32(INSIDE_OFFSET, inside);
    setBodyInt32(OUTSIDE_OFFSET, outside);
}

void BORDER_INTERP::duplicate(GEOM_INTERP** out, OP_RASTER_MGR* mgr, Boolean* created) {
    ENGINE_ROUTINE;
    _duplicateInterp<BORDER_INTERP>(out, mgr, created, "BORDER_INTERP::duplicate( GEOM_INTERP **gi_ptr_ptr )",
                                    [] { return new (std::nothrow) BORDER_INTERP; });
}

void BORDER_INTERP::viewOpBBox(BBOX& op_bbox) {
    ENGINE_ROUTINE;
    if (!regionLayer_) {
        reportError(BORDER_INTERP_NO_LAYER, MSG_BORDER_INTERP_NO_LAYER, LOC_OP_BBOX);
        return;
    }
    // op_bbox is assigned only at the end and stays as it was when there is no layer. The inside
    // width plays no part, since that side of the band lies within the outlines.
    BBOX box;
    regionLayer_->viewRectangleBBox(&box);
    grow(box, viewOutsideBorder());
    op_bbox = box;
}

void BORDER_INTERP::viewAffectedBBox(const LONG_POINT& point, BBOX& box) const {
    // The arguments run top, left, right, bottom. With an outside width of 2, the point x 10, y 20
    // gives top 18, left 8, right 12, bottom 22.
    box = BBOX(point.y, point.x, point.x, point.y);
    grow(box, viewOutsideBorder());
}

void BORDER_INTERP::initForInterpreting(long) {
    ENGINE_ROUTINE;
    if (!regionLayer_) {
        reportError(BORDER_INTERP_NO_LAYER, MSG_BORDER_INTERP_NO_LAYER, LOC_INIT);
        return;
    }
    current_ = 0;
    inPass_ = false;
    const long inside = viewInsideBorder(), outside = viewOutsideBorder();
    eachRegion(regionLayer_, [&](REGION* region) { region->initForLoadBorder(inside, outside); });
}

void BORDER_INTERP::setROI(const BBOX& roi_bbox) {
    ENGINE_ROUTINE;
    if (!regionLayer_) {
        reportError(BORDER_INTERP_NO_LAYER, MSG_BORDER_INTERP_NO_LAYER, LOC_ROI);
        return;
    }
    eachRegion(regionLayer_, [&](REGION* region) { region->setBorderROI(roi_bbox); });
}

void BORDER_INTERP::endInterpreting() {
    ENGINE_ROUTINE;
    // Unlike the other steps of a pass, ending without a layer is silent.
    if (!regionLayer_) return;
    eachRegion(regionLayer_, [](REGION* region) { region->endLoadBorder(); });
}

void BORDER_INTERP::interpretGeom(PIX_VEC_LIST* list, Boolean* is_complete, Boolean) {
    ENGINE_ROUTINE;
    // Both outputs are set before the layer check, so that early return already leaves them in
    // their failure state.
    list->clear();
    *is_complete = TRUE;
    if (!regionLayer_) {
        reportError(BORDER_INTERP_NO_LAYER, MSG_BORDER_INTERP_NO_LAYER, LOC_INTERPRET);
        return;
    }
    // A region may have added to the list before it failed, hence the second clear. Dropping the
    // pass makes the next call start again at the first region.
    auto fail = [&] {
        list->clear();
        *is_complete = TRUE;
        inPass_ = false;
    };
    if (!inPass_) {
        current_ = 0;
        inPass_ = true;
    }
    // List and count are read afresh on each call while the cursor is a plain position, so adding
    // or removing regions during a pass changes which one is resumed.
    REGION_LIST* regions = regionLayer_->viewRegionList();
    // No list counts as zero regions: the call completes at once with an empty list.
    const std::int32_t count = regions ? regions->viewCount() : 0;
    while (current_ < count) {
        PERS_OBJECT* member = nullptr;
        regions->viewAt(current_, &member);
        if (statusFailed()) return fail();
        if (auto* region = dynamic_cast<REGION*>(member)) {
            Boolean done = TRUE;
            region->loadBorder(list, &done);
            if (statusFailed()) return fail();
            // The cursor stays put and the pass stays open. With three regions and the second
            // incomplete, current_ remains 1 and the next call, its list cleared, goes on loading
            // that region.
            if (!done) {
                *is_complete = FALSE;
                return;
            }
        }
        // A finished region does not end the call; the next one adds to the same list.
        ++current_;
    }
    // A call after completion begins a new pass from the first region.
    inPass_ = false;
}

void BORDER_INTERP::setShape(GEOM_COMP*) { reportInvalidInvocation("BORDER_INTERP::setShape( GEOM_COMP *shape_ptr )"); }

void BORDER_INTERP::viewShape(GEOM_COMP**) {
    reportInvalidInvocation("BORDER_INTERP::viewShape( GEOM_COMP **shape_ptr_ptr )");
}

void BORDER_INTERP::copyParamsTo(GEOM_INTERP* target) {
    // The class id must match exactly, which is what makes the static_cast below valid. Layer and
    // cursor are not copied.
    if (!target || target->viewClassId() != CLASS_ID) return;
    auto* border = static_cast<BORDER_INTERP*>(target);
    border->fadeFlag = fadeFlag;
    border->setBorders(viewInsideBorder(), viewOutsideBorder());
}

Boolean BORDER_INTERP::isEquivalent(const GEOM_INTERP* other) const {
    // A null or foreign interpreter casts to null and compares as FALSE.
    const auto* border = dynamic_cast<const BORDER_INTERP*>(other);
    return border && border->viewInsideBorder() == viewInsideBorder() &&
                   border->viewOutsideBorder() == viewOutsideBorder()
               ? TRUE
               : FALSE;
}

void registerBorderInterpClass() {
    PERS_CLASS_FACTORY::registerClass(BORDER_INTERP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) BORDER_INTERP(ic);
                                      });
}

void registerBorderInterpPart() {
    // A maker already registered is kept, so repeated calls change nothing.
    if (viewSessionPartMaker(SessionPart::BORDER_INTERP).make) return;
    registerSessionPart(SessionPart::BORDER_INTERP, sessionPartMakerOf<BORDER_INTERP>());
}
