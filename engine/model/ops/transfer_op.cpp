// The engine's op clipboard and the steps shared by copy, cut and paste (the
// protocol is in the header).
#include "engine/model/ops/transfer_op.h"

#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_COLLECT = "TRANSFER_OP::_collectMembersByOrder( GROUP*, GROUP*, PICTURE* )";

// Unites a box into a total (an empty total takes it).
void unite(BBOX& total, const BBOX& box) {
    if (box.isEmpty()) return;
    if (total.isEmpty()) total = box;
    else total.expandToInclude(box);
}

// Takes the first entry out of the list and hands it to take, until the
// list is empty or a step fails.
template <class TAKE>
void drainList(PERS_LINKED_LIST* list, TAKE take) {
    // Each entry is out of the list before take receives it, so take may delete it or pass it to
    // another holder without the list still naming it. If take fails, that entry is already gone
    // from the list and the remaining ones stay.
    ENGINE_ROUTINE;
    for (;;) {
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        list->viewFirst(&first, &found);
        if (statusFailed() || !found) return;
        list->removeMember(first);
        if (statusFailed()) return;
        take(first);
        if (statusFailed()) return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// OP_CLIPBOARD

OP_CLIPBOARD::OP_CLIPBOARD() {
    ENGINE_ROUTINE;
    list_ = BRED_OP_LIST::create(LOC_OP_CLIPBOARD_CONSTRUCTOR);
}

OP_CLIPBOARD::~OP_CLIPBOARD() {
    ENGINE_ROUTINE;
    // drainList stops at a pending failure, so a destructor running after an error would leave the
    // ops behind. A new status level lets the clearing go ahead, and the last line removes a
    // failure raised by the cleanup itself.
    if (statusFailed()) openLevel();
    clear();
    delete list_;
    list_ = nullptr;
    if (statusFailed()) clearError();
}

void OP_CLIPBOARD::clear() {
    // The clipboard owns its ops, so emptying it deletes them. The list itself stays and can be
    // filled again.
    if (list_) drainList(list_, [](PERS_OBJECT* op) { delete op; });
}

// ---------------------------------------------------------------------------
// TRANSFER_OP

TRANSFER_OP::TRANSFER_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

// Moves a graphic from source_point to target_point, shows it, and inserts it at the place how
// names. The anchor matters only for the two anchor modes. With any other unlisted value of how,
// the graphic is moved and shown but not inserted.
void TRANSFER_OP::_placeGraphic(GRAPHIC* graphic, GRAPHIC* anchor, std::int32_t how, BBOX& box1, BBOX& box2) {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    REGION* region = graphic ? graphic->viewRegion() : nullptr;
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    if (!picture || !region || !shape) {
        reportInvalidInvocation("TRANSFER_OP::_placeGraphic( GRAPHIC*, GRAPHIC*, long, BBOX&, BBOX& )");
        return;
    }
    // The offset from source to target: source (10, 20) and target (15, 18) give (5, -2). The ops,
    // the shape and the region must all receive this same offset to stay aligned.
    const LONG_POINT d(target_point.x - source_point.x, target_point.y - source_point.y);
    graphic->moveOpsBy(FLOAT_POINT(static_cast<float>(d.x), static_cast<float>(d.y)));
    if (statusFailed()) return;
    // Boxes computed before the move no longer fit, and the rendered box is asked for again at the
    // end.
    graphic->invalidateBoxes();
    shape->moveBy(d);
    if (statusFailed()) return;
    region->noteShapeMove(d);
    if (statusFailed()) return;
    // Both layers are optional. Without them the graphic is placed but not outlined or shown.
    if (rband_layer) {
        rband_layer->addShape(shape, RBAND_KIND_SELECTION, 0);
        if (statusFailed()) return;
        GEOM_COMP* mask_shape = nullptr;
        region->viewMaskShape(&mask_shape);
        if (statusFailed()) return;
        if (mask_shape) rband_layer->addShape(mask_shape, RBAND_KIND_SELECTION, 0);
        if (statusFailed()) return;
    }
    if (region_layer) region_layer->addRegion(region, TRUE);
    if (statusFailed()) return;
    switch (how) {
        case INSERT_FRONT: picture->insertGraphicFirst(graphic); break;
        case INSERT_END: picture->insertGraphicLast(graphic); break;
        case INSERT_BEFORE_ANCHOR: picture->insertGraphicBefore(graphic, anchor); break;
        case INSERT_AFTER_ANCHOR: picture->insertGraphicAfter(graphic, anchor); break;
        default: break;
    }
    // A disabled graphic is inserted but adds nothing to the areas to redraw.
    if (statusFailed() || graphic->isDisabled()) return;
    BBOX rendered;
    // Taken after the move, so the box describes the new place. Both totals grow by it, and
    // whatever they already held is kept.
    graphic->viewRenderedBox(picture, &rendered);
    if (statusFailed()) return;
    unite(box1, rendered);
    unite(box2, rendered);
}

// The anchor stays null for modes other than lenses and one group, and also for a group without
// members.
void TRANSFER_OP::_findAnchor(SELECTION* picture_selection, GRAPHIC** anchor) {
    ENGINE_ROUTINE;
    *anchor = nullptr;
    if (!picture_selection) return;
    switch (picture_selection->viewMode()) {
        case SELECTION_LENSES: *anchor = picture_selection->viewFirstLens(); break;
        case SELECTION_GROUPS: {
            // Inserting after the anchor uses the group's last member and the other modes use its
            // first, so the new graphic lands beyond the group's end or ahead of its start.
            const std::vector<GROUP*> groups = picture_selection->viewGroups();
            if (statusFailed() || groups.empty()) return;
            const std::vector<GRAPHIC*> members = groups.front()->viewMembers();
            if (statusFailed() || members.empty()) return;
            *anchor = insertion_mode == INSERT_AFTER_ANCHOR ? members.back() : members.front();
            break;
        }
        default: break;
    }
}

// Keeps the list sorted by transfer_position, which requires that it was filled through this
// method. With entries at 2, 5 and 9, a graphic at position 5 goes before the 9 and after the
// existing 5, since only a greater position stops the search. A position above them all goes to
// the end.
void TRANSFER_OP::_insertByOrder(GRAPHIC* duplicate, std::int32_t position, PERS_LINKED_LIST* list) {
    ENGINE_ROUTINE;
    GRAPHIC* later = nullptr;
    for (GRAPHIC* entry : listEntries<GRAPHIC>(list)) {
        if (entry->transfer_position > position) {
            later = entry;
            break;
        }
    }
    if (statusFailed()) return;
    if (later) {
        Boolean found = FALSE;
        // addBefore is given no place of its own, so find must first bring the list to the later
        // entry.
        list->find(later, &found);
        if (!statusFailed()) list->addBefore(duplicate);
    } else {
        list->addAtEnd(duplicate);
    }
    if (statusFailed()) return;
    // Set only once the graphic is in the list, so a failed insertion leaves its old value.
    duplicate->transfer_position = position;
}

void TRANSFER_OP::_addLensesToSelection(PERS_LINKED_LIST* list, SELECTION* selection) {
    // The list is left empty on success. Its entries must be lenses, because the cast is not
    // checked.
    drainList(list, [selection](PERS_OBJECT* entry) { selection->addLens(static_cast<LENS*>(entry), TRUE); });
}

void TRANSFER_OP::_addRtopsToSelection(PERS_LINKED_LIST* list, SELECTION* selection) {
    drainList(list, [selection](PERS_OBJECT* entry) { selection->addRtop(static_cast<RTOP*>(entry), TRUE); });
}

// Sorts the members of group by their place in the picture, using a temporary list, and then
// appends them to into. Members at positions 7, 2 and 4 are appended as 2, 4, 7. The members' own
// transfer_position is overwritten on the way.
void TRANSFER_OP::_collectMembersByOrder(GROUP* into, GROUP* group, PICTURE* picture) {
    ENGINE_ROUTINE;
    std::unique_ptr<LENS_LIST> buffer(LENS_LIST::create(LOC_COLLECT));
    if (!buffer) return;
    const std::vector<GRAPHIC*> members = group->viewMembers();
    if (statusFailed()) return;
    for (GRAPHIC* member : members) {
        std::int32_t position = -1;
        picture->viewGraphicPosition(member, &position);
        if (statusFailed()) return;
        _insertByOrder(member, position, buffer.get());
        if (statusFailed()) return;
    }
    GRAPHIC_LIST* list = into->viewMemberList();
    if (!list) {
        reportInvalidInvocation(LOC_COLLECT);
        return;
    }
    for (GRAPHIC* entry : listEntries<GRAPHIC>(buffer.get())) {
        list->addAtEnd(entry);
        if (statusFailed()) return;
    }
    // The temporary list only borrowed the members, so it is emptied before it is destroyed.
    buffer->removeAll();
}

// A null result always comes with a failure on the status stack, because a duplicate that gives
// nothing without an error is reported as out of memory. Callers therefore need to test only the
// pointer.
GRAPHIC* TRANSFER_OP::_copyOf(GRAPHIC* graphic, OP_RASTER_MGR* mgr) {
    GRAPHIC* copy = nullptr;
    graphic->duplicate(mgr, &copy, nullptr);
    if (statusFailed()) return nullptr;
    if (!copy) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "GRAPHIC::duplicate( )");
    return copy;
}

// Walks the picture's graphic list and not the selection, so the result follows the stacking order
// whatever order things were selected in.
std::vector<GRAPHIC*> TRANSFER_OP::_selectedInOrder(PICTURE* picture, SELECTION* selection) {
    std::vector<GRAPHIC*> out;
    for (GRAPHIC* graphic : listEntries<GRAPHIC>(picture->_viewGraphicList()))
        if (selection->isSelected(graphic)) out.push_back(graphic);
    return out;
}

void TRANSFER_OP::_deleteLooseCopy(GRAPHIC* copy) {
    if (!copy) return;
    // The region and the shape are reached through the copy, so both pointers are taken before it
    // is deleted. This is only for a copy that no picture holds.
    REGION* region = copy->viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    delete copy;
    delete region;
    delete shape;
}

// Rebuilds the selection from in into, with copies in place of originals. The two vectors run in
// parallel, copies[i] being the copy of originals[i]. Originals without a copy are skipped, and a
// group left with no copied members is dropped.
void TRANSFER_OP::_selectCopies(SELECTION* from, const std::vector<GRAPHIC*>& originals,
                               const std::vector<GRAPHIC*>& copies, SELECTION* into, PICTURE* picture) {
    ENGINE_ROUTINE;
    auto copyAt = [&](GRAPHIC* original) -> GRAPHIC* {
        for (std::size_t i = 0; i < originals.size() && i < copies.size(); ++i)
            if (originals[i] == original) return copies[i];
        return nullptr;
    };
    for (LENS* lens : from->viewLenses()) {
        if (statusFailed()) return;
        if (GRAPHIC* copy = copyAt(lens)) into->addLens(static_cast<LENS*>(copy), TRUE);
    }
    for (GROUP* group : from->viewGroups()) {
        if (statusFailed()) return;
        GROUP* made = GROUP::create();
        if (!made) return;
        for (GRAPHIC* member : group->viewMembers()) {
            if (GRAPHIC* copy = copyAt(member)) made->addMember(copy);
            if (statusFailed()) break;
        }
        if (!statusFailed() && !made->viewMembers().empty()) {
            if (picture) picture->appendGroup(made);
            // Once the picture has taken the group it must not be deleted here, even if selecting
            // it then fails. Without a picture, a failed add leaves the group loose and it is
            // deleted below.
            const bool kept = picture && !statusFailed();
            if (!statusFailed()) into->add(made, TRUE);
            if (!statusFailed() || kept) continue;
        }
        // The members outlive the group, so their link to it is cleared before it is deleted.
        for (GRAPHIC* member : made->viewMembers()) member->clearGroup();
        delete made;
    }
}

// Enlarges what the clipboard holds by the full picture's reduction factor. A region is scaled
// about the origin, so with factor 4 a point at (10, 20) goes to (40, 80). Lenses and group
// members each scale themselves, and other modes are left alone.
void TRANSFER_OP::_scaleToFullPicture(SELECTION* clipboard, PICTURE* full_picture) {
    ENGINE_ROUTINE;
    long factor = 0;
    full_picture->viewReductionFactor(&factor);
    const float f = static_cast<float>(factor);
    OP_RASTER_MGR* m = nullptr;
    if (theSession) theSession->viewScratchRasterMgr(&m);
    if (statusFailed()) return;
    switch (clipboard->viewMode()) {
        case SELECTION_REGION: {
            REGION* region = clipboard->viewRegion();
            GEOM_COMP* shape = region ? region->viewShape() : nullptr;
            if (!shape) return;
            const FLOAT_POINT origin(0.0f, 0.0f);
            shape->scale(f, f, origin);
            // The region is told of the scaling only after its shape has really been scaled, with
            // the same factors and origin.
            if (!statusFailed()) region->noteShapeScale(f, f, origin);
            return;
        }
        case SELECTION_LENSES:
        case SELECTION_GROUPS:
        case SELECTION_MIXED: {
            std::vector<GRAPHIC*> graphics;
            for (LENS* lens : clipboard->viewLenses()) graphics.push_back(lens);
            for (GROUP* group : clipboard->viewGroups())
                for (GRAPHIC* member : group->viewMembers()) graphics.push_back(member);
            if (statusFailed()) return;
            for (GRAPHIC* graphic : graphics) {
                BBOX box;
                // Each graphic's box is measured before that graphic is scaled, because
                // scaleForTransfer takes it as input.
                graphic->viewRenderedBox(full_picture, &box);
                if (statusFailed()) return;
                graphic->scaleForTransfer(f, full_picture, box, m);
                if (statusFailed()) return;
            }
            return;
        }
        default: return;
    }
}
