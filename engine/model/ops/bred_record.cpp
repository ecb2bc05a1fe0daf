// BRED: recording an op on the selected lens, or on the members of the
// selected groups and the selected lenses, and telling the picture what
// changed (the protocol is in bred_op.h).
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

// Where the graphics above cover the graphic: over the box the copy
// affects while the graphic's cache is not usable, else over its rendered
// box.
BBOX overlapOf(PICTURE* picture, GRAPHIC* graphic, BRED_OP* copy) {
    BBOX o;
    picture->viewOverlapBBox(graphic, graphic->isCacheUsable() ? nullptr : copy, 0, &o);
    return o;
}

}  // namespace

void BRED::updateRecordedArea(PICTURE* picture, BRED_OP* op, BBOX& r, BBOX& s, BBOX damage) {
    ENGINE_ROUTINE;
    if (theSession) theSession->beginProgressDisplay(1, theSession->viewOpName(op));
    picture->updateArea(&r, &s);
    if (!statusFailed()) {
        damage.expandToInclude(r);
        if (REGION_LAYER* layer = picture->viewRegionLayer()) layer->addDamage(damage, FALSE);
    }
    if (theSession) theSession->endProgressDisplay();
}

void BRED::recordOnLens(PICTURE* picture, LENS* lens, BRED_OP* op, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    BRED_OP* copy = nullptr;
    lens->addOp(op, mgr, &copy, picture);
    if (statusFailed()) return;
    BBOX r;
    BBOX s;
    if (picture->isUpdatesSuspended()) {
        BBOX d;
        lens->viewOpAffectedBBox(picture, copy, &d);
        if (!statusFailed()) picture->noteGraphicChange(lens, copy, d, &r, &s, FALSE);
        return;
    }
    BBOX o = overlapOf(picture, lens, copy);
    if (!statusFailed() && lens->isDisabled()) lens->viewOpAffectedBBox(picture, copy, &o);
    if (statusFailed()) return;
    if (!o.isEmpty()) {
        BBOX damage;
        lens->viewRegionBBox(&damage);
        if (lens->isCacheUsable()) lens->viewCachedAreaBBox(picture, &o);
        if (statusFailed()) return;
        picture->noteGraphicChange(lens, copy, o, &r, &s, FALSE);
        if (!statusFailed()) updateRecordedArea(picture, op, r, s, damage);
        return;
    }
    BBOX d;
    lens->viewOpAffectedBBox(picture, copy, &d);
    if (statusFailed()) return;
    if (picture->isFastMode()) {
        Boolean handled = FALSE;
        fastModeStep(picture, lens, op, copy, d, FALSE, &handled);
        if (statusFailed()) return;
    }
    lens->updateCache(picture, FALSE, d);
}

void BRED::recordOnItems(PICTURE* picture, SELECTION* selection, BRED_OP* op, OP_RASTER_MGR* mgr,
                         std::int16_t mode) {
    ENGINE_ROUTINE;
    const Boolean overlapping = selection->viewMembersOverlap();
    if (statusFailed()) return;
    const Boolean area_wide = op->isAreaWide();
    const Boolean suspended = picture->isUpdatesSuspended();
    const Boolean fast = picture->isFastMode();
    BBOX selection_box;
    if (area_wide) {
        FLOAT_BBOX box;
        selection->viewFloatBBox(&box);
        if (statusFailed()) return;
        selection_box.setFromFloatBBox(box);
    }
    BBOX rendered;  // G: the render boxes noted
    BBOX shown;     // Z: the show boxes noted
    BBOX damage;    // RB: the region boxes of the items
    // The steps of one item; a group member of a mode 4 selection gets
    // nothing beyond the recording when the op is area-wide.
    auto record = [&](GRAPHIC* item, bool group_member) {
        BRED_OP* copy = nullptr;
        item->addOp(op, mgr, &copy, picture);
        if (statusFailed()) return;
        BBOX r;
        BBOX s;
        if (area_wide) {
            if (group_member && mode == SELECTION_MIXED) return;
            picture->noteGraphicChange(item, 0, selection_box, &r, &s, FALSE);
            rendered.expandToInclude(r);
            shown.expandToInclude(s);
            return;
        }
        if (suspended) {
            BBOX d;
            item->viewOpAffectedBBox(picture, copy, &d);
            if (!statusFailed()) picture->noteGraphicChange(item, copy, d, &r, &s, FALSE);
            return;
        }
        const BBOX region_box = item->viewRegionBox();
        BBOX o = overlapping ? region_box : overlapOf(picture, item, copy);
        if (statusFailed()) return;
        damage.expandToInclude(region_box);
        if (o.isEmpty()) {
            BBOX d = o;
            if (fast) {
                item->viewOpAffectedBBox(picture, copy, &d);
                if (statusFailed()) return;
                if (OP_LAYER* layer = picture->viewCurrentOpLayer()) layer->expandFastModeBBox(d);
            }
            item->updateCache(picture, FALSE, d);
            return;
        }
        if (item->isCacheUsable()) item->viewCachedAreaBBox(picture, &o);
        if (statusFailed()) return;
        picture->noteGraphicChange(item, copy, o, &r, &s, FALSE);
        rendered.expandToInclude(r);
        shown.expandToInclude(s);
    };
    // The members of the selected groups (mode 3: the one group), member
    // order, then the selected lenses (mode 4).
    std::vector<GROUP*> groups = selection->viewGroups();
    if (statusFailed()) return;
    if (mode == SELECTION_GROUPS && groups.size() > 1) groups.erase(groups.begin() + 1, groups.end());
    for (GROUP* group : groups) {
        const std::vector<GRAPHIC*> members = group->viewMembers();
        if (statusFailed()) return;
        for (GRAPHIC* member : members) {
            record(member, true);
            if (statusFailed()) return;
        }
    }
    if (mode == SELECTION_MIXED) {
        const std::vector<LENS*> lenses = selection->viewLenses();
        for (LENS* lens : lenses) {
            if (statusFailed()) return;
            record(lens, false);
        }
        if (statusFailed()) return;
    }
    if (!rendered.isEmpty()) updateRecordedArea(picture, op, rendered, shown, damage);
}
