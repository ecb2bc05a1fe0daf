/*
 * Grows or shrinks the masks of the selected regions in place, leaving the pixel work to a
 * subclass. performOn picks the regions by selection mode and puts each through _sizeRegion, which
 * swaps a shape that is not a PIX_MAP for one that is and then calls the virtual __perform. For
 * lenses, _collectBoxes runs before and after the sizing and adds to the same two boxes. The
 * helpers read picture_ and selection_, which are set only while performOn runs, so they can't be
 * called on their own.
 */
#include "engine/model/ops/size_op.h"

#include <vector>

#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/invert_lens_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"

namespace {

// The members of a list in order, its cursor saved and restored.
template <class T>
void appendMembers(LINKED_LIST* list, std::vector<T*>& out) {
    if (!list) return;
    list->pushCursor();
    // After a failed push there is nothing to pop, so the walk is left out and the output stays as
    // it was.
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        out.push_back(static_cast<T*>(member));
    list->popCursor();
}

}  // namespace

SIZE_OP::SIZE_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

// Reached when the object is a plain SIZE_OP; by then _sizeRegion has already turned the region's
// shape into a mask.
void SIZE_OP::__perform(PIX_MAP*) { reportInvalidInvocation("SIZE_OP::__perform( PIX_MAP *pix_map_ptr )"); }

void EXPAND_OP::__perform(PIX_MAP* map) {
    ENGINE_ROUTINE;
    map->expandBy(amount_);
    if (statusFailed()) return;
    map->condense();
}

std::vector<LENS*> SIZE_OP::selectedLenses() {
    std::vector<LENS*> lenses;
    appendMembers(selection_->viewLensList(), lenses);
    std::vector<GROUP*> groups;
    appendMembers(selection_->viewGroupList(), groups);
    for (GROUP* group : groups) {
        for (GRAPHIC* member : group->viewMembers())
            if (auto* lens = dynamic_cast<LENS*>(member)) lenses.push_back(lens);
    }
    return lenses;
}

// Adds to a and b without emptying them, so that a second call widens the boxes of the first.
void SIZE_OP::_collectBoxes(const std::vector<LENS*>& lenses, BBOX& a, BBOX& b) {
    ENGINE_ROUTINE;
    for (LENS* lens : lenses) {
        BBOX rendered, c1, c2;
        lens->viewRenderedBox(picture_, &rendered);
        if (statusFailed()) return;
        picture_->noteGraphicChange(lens, 0, rendered, &c1, &c2, 0);
        if (statusFailed()) return;
        a.expandToInclude(c1);
        b.expandToInclude(c2);
    }
}

void SIZE_OP::_sizeRegion(REGION* region, LENS* lens) {
    ENGINE_ROUTINE;
    if (region->isText()) {
        region->setText(nullptr);
        if (statusFailed()) return;
    }
    // The old shape is kept in hand because the region holds the new mask after ensurePixMap,
    // while the layer, the lens and the delete below still need the old one.
    GEOM_COMP* shape = region->viewShape();
    PIX_MAP* map = dynamic_cast<PIX_MAP*>(shape);
    if (!map) {
        region->ensurePixMap(&map, TRUE);
        if (statusFailed()) return;
        if (RBAND_REND_LAYER* layer = shape->viewRbandRendLayer()) {
            layer->replaceShape(shape, map, RBAND_KIND_SELECTION);
            if (statusFailed()) return;
        }
        if (lens) picture_->noteLensShapeChanged(lens, shape, map);
        // Deleted last: the layer and the lens have been switched to the mask by now, and an
        // earlier delete would leave them with a dangling pointer.
        delete shape;
    }
    __perform(map);
}

void SIZE_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    // Its destructor runs on every return below, so the borrowed pointers are dropped after a
    // cancel or a failure too.
    struct FORGET {
        SIZE_OP* op;
        ~FORGET() {
            op->controller_ = nullptr;
            op->picture_ = nullptr;
            op->selection_ = nullptr;
        }
    } forget{this};
    controller_ = bred;
    picture_ = bred ? bred->viewPicture() : nullptr;
    if (!picture_) return;
    REGION_LAYER* layer = picture_->viewRegionLayer();
    selection_ = picture_->viewSelection();
    const std::int16_t mode = selection_->viewMode();

    // One question for all the text regions about to be converted.
    std::vector<LENS*> lenses;
    // Found out before any region is touched, so that a cancel leaves the picture as it was.
    Boolean has_text = FALSE;
    if (mode == SELECTION_REGION) {
        has_text = selection_->viewRegion() && selection_->viewRegion()->isText() ? TRUE : FALSE;
    } else if (mode >= SELECTION_LENSES && mode <= SELECTION_MIXED) {
        // Filled in the lens and group modes only; in the modes that size nothing the list stays
        // empty and the sizing below is passed over.
        lenses = selectedLenses();
        if (statusFailed()) return;
        for (LENS* lens : lenses) {
            REGION* region = lens->viewRegion();
            if (region && region->isText()) {
                has_text = TRUE;
                break;
            }
        }
    }
    if (has_text &&
        askUser(STR_TEXT_LENS_INVERSION, MSG_TEXT_LENS_INVERSION, USER_PROMPT_BUTTONS::OkCancel) !=
            USER_PROMPT_ANSWER::Ok)
        return;

    if (mode == SELECTION_REGION) {
        REGION* region = selection_->viewRegion();
        if (region) {
            _sizeRegion(region, nullptr);
            if (statusFailed()) return;
            if (layer) layer->updateRegion(region, FALSE);
            if (statusFailed()) return;
        }
    } else if (!lenses.empty()) {
        BBOX a, b;
        _collectBoxes(lenses, a, b);
        if (statusFailed()) return;
        for (LENS* lens : lenses) {
            REGION* region = lens->viewRegion();
            if (!region) continue;
            _sizeRegion(region, lens);
            if (statusFailed()) return;
            lens->noteRegionChanged(region);
            if (layer) layer->updateRegion(region, FALSE);
            if (statusFailed()) return;
            picture_->noteLensAdded(lens);
        }
        // Taking the boxes again covers both states: a region from 10 to 50 expanded by 5 reaches
        // 5 to 55, and one contracted by 5 still has its vacated rim redrawn from the first pass.
        _collectBoxes(lenses, a, b);
        if (statusFailed()) return;
        picture_->updateArea(&a, &b);
        if (statusFailed()) return;
    }
    if (layer) layer->flushDisplay();
}
