// Copy and cut of objects and of a lens's ops (the protocol is in the
// header).
#include "engine/model/ops/copy_op.h"

#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_CUT_PERFORM = "CUT_OP::performOn( BRED *curr_bred_ptr )";
constexpr const char* LOC_COPY_OP_OP = "COPY_OP_OP::performOn( BRED *bred )";
constexpr const char* LOC_CUT_OP_OP = "CUT_OP_OP::performOn( BRED *bred )";

// Grows total by box. The first non-empty box replaces an empty total outright, so the result
// doesn't depend on the coordinates an empty box holds: an empty total and a box from (10, 10) to
// (20, 20) give exactly that box.
void unite(BBOX& total, const BBOX& box) {
    if (box.isEmpty()) return;
    if (total.isEmpty()) total = box;
    else total.expandToInclude(box);
}

// The session's copy manager (the scratch raster manager; null without one):
// the clipboards' copies outlive the picture they came from.
OP_RASTER_MGR* copyManager() {
    OP_RASTER_MGR* m = nullptr;
    if (theSession) theSession->viewScratchRasterMgr(&m);
    return m;
}

// The object copy and cut call this after their copies have been handed to the object clipboard. A
// failure before that point doesn't reach the call, so the ops copied earlier stay available.
void clearOpClipboard() {
    OP_CLIPBOARD* clipboard = nullptr;
    if (theSession) theSession->viewOpClipboard(&clipboard);
    if (clipboard) clipboard->clear();
}

// The clipboard scaled up to the full picture when the picture is a reduced
// working copy.
void scaleFromReducedCopy(PICTURE* picture, SELECTION* clipboard) {
    if (!picture->isReducedCopy()) return;
    // The scaling needs the picture open. The close has no status test before it, so the open and
    // close stay paired even when the scaling fails.
    picture->open(FALSE, FALSE);
    TRANSFER_OP::_scaleToFullPicture(clipboard, picture);
    picture->close(FALSE);
}

// A copy of the graphic sorted into the buffer by the graphic's place in
// the picture; FALSE (reported, nothing left behind) after a failure.
bool copyIntoBuffer(PICTURE* p, GRAPHIC* graphic, OP_RASTER_MGR* m, PERS_LINKED_LIST* buffer) {
    ENGINE_ROUTINE;
    GRAPHIC* copy = TRANSFER_OP::_copyOf(graphic, m);
    if (!copy) return false;
    // The place is looked up in the picture, so the graphic must still be there: a cut has to call
    // this before it takes the graphic out.
    std::int32_t position = -1;
    p->viewGraphicPosition(graphic, &position);
    if (!statusFailed()) TRANSFER_OP::_insertByOrder(copy, position, buffer);
    if (!statusFailed()) return true;
    TRANSFER_OP::_deleteLooseCopy(copy);
    return false;
}

// The start of an object copy or cut: the op takes the controller and its
// picture; P's selection and the object clipboard. FALSE (reported) when
// the op cannot run.
bool startTransfer(TRANSFER_OP& op, BRED* bred, const char* location, PICTURE** p, SELECTION** s, SELECTION** c) {
    ENGINE_ROUTINE;
    *p = bred ? bred->viewPicture() : nullptr;
    if (!*p || !theSession) {
        reportInvalidInvocation(location);
        return false;
    }
    // The op receives its controller and picture after both pointers have been checked, so an
    // invalid call leaves it unchanged.
    op.setController(bred);
    op.setPicture(*p);
    *s = (*p)->viewSelection();
    *c = theSession->viewSelection();
    return *c != nullptr;
}

// The export of the selection's box to the system clipboard.
bool exportSelection(PICTURE* p, SELECTION* s) {
    ENGINE_ROUTINE;
    BBOX box;
    // The box comes from the selection itself, so a cut must export before it starts emptying that
    // selection.
    s->viewBBox(&box);
    if (!statusFailed()) theSession->exportBoxToClipboard(p, box);
    return !statusFailed();
}

}  // namespace

// ---------------------------------------------------------------------------
// COPY_OP

void COPY_OP::performOn(BRED* curr_bred_ptr) {
    ENGINE_ROUTINE;
    PICTURE* p = nullptr;
    SELECTION* s = nullptr;
    SELECTION* c = nullptr;
    if (!startTransfer(*this, curr_bred_ptr, LOC_COPY_PERFORM, &p, &s, &c)) return;
    // The old clipboard goes before the mode is checked: a copy refused below for its mode still
    // leaves the object clipboard empty.
    theSession->emptyObjectClipboard();
    if (statusFailed() || !exportSelection(p, s)) return;
    const std::int16_t mode = s->viewMode();
    // This is a range test and relies on the order of the mode constants. Lenses, groups and the
    // mixed mode pass it without being named and are handled together by the last branch below.
    if (mode < SELECTION_REGION || mode > SELECTION_RTOPS) {
        reportError(COPY_INVALID_SELECTION_MODE, MSG_COPY_INVALID_SELECTION_MODE, LOC_COPY_PERFORM);
        return;
    }
    // The cursors of both selections are saved here and restored at the very end. Between the two
    // pushes and the two pops no branch returns, failures included; an early return added there
    // would leave the cursors pushed.
    s->pushCursors();
    if (statusFailed()) return;
    c->pushCursors();
    if (statusFailed()) {
        s->popCursors();
        return;
    }
    OP_RASTER_MGR* m = copyManager();
    if (mode == SELECTION_REGION) {
        REGION* copy = nullptr;
        if (REGION* region = s->viewRegion()) region->duplicate(m, &copy);
        if (!statusFailed() && copy) {
            c->setRegion(copy, TRUE);
            clearOpClipboard();
        }
    } else if (mode == SELECTION_RTOPS) {
        // The copies are gathered in a sorted buffer first, so they reach the clipboard in picture
        // order. RTOPs selected at places 7, 3 and 5 are sorted by place, not by the order in
        // which they were selected.
        std::unique_ptr<RTOP_LIST> buffer(RTOP_LIST::create(LOC_COPY_PERFORM));
        for (RTOP* rtop : s->viewRtops())
            if (!buffer || !copyIntoBuffer(p, rtop, m, buffer.get())) break;
        if (buffer && !statusFailed()) _addRtopsToSelection(buffer.get(), c);
        if (!statusFailed()) clearOpClipboard();
        if (buffer && statusFailed()) {
            // Copies still in the buffer reached no clipboard.
            openLevel();
            // The loop walks a separate list of entries, and the buffer is emptied afterwards so
            // that it holds no pointer to a deleted copy when it is destroyed.
            for (GRAPHIC* left : listEntries<GRAPHIC>(buffer.get())) TRANSFER_OP::_deleteLooseCopy(left);
            buffer->removeAll();
        }
    } else {
        // selected and copies run in step: copies[i] is the copy of selected[i]. The loop stops at
        // the first failure, so if the third of four graphics fails, copies holds the first two
        // and the pairing still fits.
        const std::vector<GRAPHIC*> selected = TRANSFER_OP::_selectedInOrder(p, s);
        std::vector<GRAPHIC*> copies;
        for (GRAPHIC* graphic : selected) {
            if (statusFailed()) break;
            GRAPHIC* copy = TRANSFER_OP::_copyOf(graphic, m);
            if (!copy) break;
            c->addGraphic(copy, FALSE);
            if (statusFailed()) {
                // The clipboard did not take this copy and it is not in copies yet, so it has to
                // be deleted here.
                TRANSFER_OP::_deleteLooseCopy(copy);
                break;
            }
            copies.push_back(copy);
        }
        _selectCopies(s, selected, copies, c, nullptr);
        if (!statusFailed()) clearOpClipboard();
    }
    // The scaling works on the clipboard's contents, so it waits until the branch above has filled
    // them in.
    if (!statusFailed()) scaleFromReducedCopy(p, c);
    s->popCursors();
    c->popCursors();
}

// ---------------------------------------------------------------------------
// CUT_OP

void CUT_OP::performOn(BRED* curr_bred_ptr) {
    ENGINE_ROUTINE;
    PICTURE* p = nullptr;
    SELECTION* s = nullptr;
    SELECTION* c = nullptr;
    if (!startTransfer(*this, curr_bred_ptr, LOC_CUT_PERFORM, &p, &s, &c)) return;
    if (p->viewRootMark()) p->resetRootMark();
    REGION_LAYER* r = p->viewRegionLayer();
    p->hideSelectionShapes();
    if (!exportSelection(p, s)) return;
    OP_RASTER_MGR* m = copyManager();
    // Running unions of the two boxes noteGraphicChange hands back. They are gathered over the
    // whole cut so that finishDamage can update the picture once instead of after every item.
    BBOX a, b;
    // An item taken out: its rendered box becomes damage on the graphic that
    // followed it, unless it is disabled.
    auto contribute = [&](GRAPHIC* item, GRAPHIC* next, const BBOX& rendered) {
        if (item->isDisabled() || rendered.isEmpty()) return;
        BBOX out_a, out_b;
        // The item has already left the picture when this runs, so the change is noted on its
        // successor.
        p->noteGraphicChange(next, nullptr, rendered, &out_a, &out_b, 0);
        unite(a, out_a);
        unite(b, out_b);
    };
    // Takes a lens or an RTOP out of the picture, notes the damage and
    // deletes it (the checkpoint taken before the edit brings it back on an
    // undo).
    auto takeOut = [&](GRAPHIC* graphic) {
        // The successor and the rendered box can be found only while the graphic is in the
        // picture, so both are read before the removal. A failure up to there leaves the graphic
        // where it was.
        GRAPHIC* next = nullptr;
        p->viewGraphicAfter(graphic, &next);
        BBOX rendered;
        if (!statusFailed()) graphic->viewRenderedBox(p, &rendered);
        if (statusFailed()) return;
        if (graphic->isLens()) p->removeLens(static_cast<LENS*>(graphic));
        else p->removeRtop(static_cast<RTOP*>(graphic));
        if (statusFailed()) return;
        p->dropGraphicCache(graphic);
        contribute(graphic, next, rendered);
        // Deletion comes last: contribute still asks the graphic whether it is disabled, and the
        // cache is dropped by its pointer.
        if (graphic->isLens()) deleteLensWithRegion(static_cast<LENS*>(graphic));
        else delete graphic;
    };
    auto finishDamage = [&] {
        // This stays empty when every item taken out was disabled or had no rendered box; the
        // picture then needs no update.
        if (a.isEmpty()) return;
        p->updateArea(&a, &b);
        if (r) r->flushDisplay();
    };
    const std::int16_t mode = s->viewMode();
    if (mode == SELECTION_REGION) {
        theSession->emptyObjectClipboard();
        REGION* region = s->viewRegion();
        GEOM_COMP* shape = region ? region->viewShape() : nullptr;
        REGION* copy = nullptr;
        if (!statusFailed() && region) region->duplicate(nullptr, &copy);
        // Without a copy the cut stops while the selection and the region layer still hold the
        // region.
        if (statusFailed() || !copy) return;
        p->hideSelectionOutline();
        if (r) r->removeAllRegions(TRUE);
        s->clear(TRUE);
        c->setRegion(copy, TRUE);
        clearOpClipboard();
        // The clipboard holds the duplicate, so the original region and its shape can go once the
        // layer and the selection have been cleared of them.
        delete region;
        delete shape;
    } else if (mode == SELECTION_RTOPS) {
        std::unique_ptr<RTOP_LIST> buffer(RTOP_LIST::create(LOC_CUT_PERFORM));
        if (!buffer) return;
        theSession->emptyObjectClipboard();
        p->hideSelectionOutline();
        while (!statusFailed()) {
            // The list is read afresh on each pass and its first entry taken, because removing an
            // RTOP from the selection changes the list.
            const std::vector<RTOP*> rtops = s->viewRtops();
            if (rtops.empty()) break;
            RTOP* rtop = rtops.front();
            // The copy is made first because takeOut deletes the RTOP.
            if (!copyIntoBuffer(p, rtop, nullptr, buffer.get())) return;
            s->removeRtop(rtop, TRUE);
            if (!statusFailed()) takeOut(rtop);
            if (statusFailed()) return;
            if (s->isRtopSelected(rtop)) break;  // refused: never loop on it
        }
        if (statusFailed()) return;
        _addRtopsToSelection(buffer.get(), c);
        if (statusFailed()) return;
        finishDamage();
        clearOpClipboard();
    } else if (mode == SELECTION_LENSES || mode == SELECTION_GROUPS || mode == SELECTION_MIXED) {
        std::unique_ptr<LENS_LIST> buffer(LENS_LIST::create(LOC_CUT_PERFORM));
        if (!buffer) return;
        // A scratch group, used again for each selected group: it is filled with that group's
        // members in picture order, duplicated as a whole and emptied.
        std::unique_ptr<GROUP> gather(GROUP::create());
        if (!gather) return;
        theSession->emptyObjectClipboard();
        p->hideSelectionOutline();
        if (r) r->removeAllRegions(TRUE);
        if (statusFailed()) return;
        while (!statusFailed()) {
            // Single lenses are cut before the groups. When the selection has none, this loop ends
            // at once and the group loop below does the work.
            LENS* lens = s->viewFirstLens();
            if (!lens || statusFailed()) break;
            if (!copyIntoBuffer(p, lens, m, buffer.get())) return;
            s->removeLens(lens, TRUE);
            if (statusFailed()) return;
            takeOut(lens);
            if (s->isLensSelected(lens)) break;  // refused: never loop on it
        }
        if (statusFailed()) return;
        // The lens copies lead the clipboard's graphic list.
        for (GRAPHIC* entry : listEntries<GRAPHIC>(buffer.get())) {
            if (statusFailed()) break;
            c->addGraphic(entry, FALSE);
        }
        // The copies are already on the clipboard's graphic list when they are added as its
        // lenses.
        if (!statusFailed()) _addLensesToSelection(buffer.get(), c);
        while (!statusFailed()) {
            const std::vector<GROUP*> groups = s->viewGroups();
            if (groups.empty() || statusFailed()) break;
            GROUP* group = groups.front();
            _collectMembersByOrder(gather.get(), group, p);
            GROUP* copy = nullptr;
            if (!statusFailed()) gather->duplicate(m, &copy, nullptr);
            // The scratch group merely borrows the members. It is emptied before the status test,
            // so that neither the next group nor its own deletion finds them in it, even after a
            // failed duplicate.
            if (gather->viewMemberList()) gather->viewMemberList()->removeAll();
            if (statusFailed() || !copy) return;
            // A separate vector of the members is taken now because the loop below removes them
            // from the group's own list as it goes.
            const std::vector<GRAPHIC*> members = group->viewMembers();
            s->removeGroup(group, TRUE);
            if (statusFailed()) return;
            // If the selection still holds the group after the removal, the group and its members
            // stay in the picture. Its copy is still added to the clipboard, and then the loop
            // ends.
            const bool refused = s->isGroupSelected(group) == TRUE;
            if (!refused) p->removeGroup(group);
            for (GRAPHIC* member : members) {
                if (refused) break;
                if (statusFailed()) break;
                if (!member->isLens()) continue;
                // The lens leaves the group's list and loses its link to the group before takeOut
                // deletes it. Otherwise the group would still list a deleted lens when it is
                // itself deleted below.
                if (GRAPHIC_LIST* list = group->viewMemberList()) list->removeMember(member);
                if (statusFailed()) break;
                member->clearGroup();
                takeOut(member);
            }
            if (statusFailed()) return;
            // As with the single lenses, the members go on the graphic list first; the group that
            // holds them follows.
            for (GRAPHIC* member : copy->viewMembers()) c->addGraphic(member, FALSE);
            if (!statusFailed()) c->add(copy, TRUE);
            if (statusFailed()) return;
            if (refused) break;  // the selection kept it: never loop on it
            delete group;
        }
        if (statusFailed()) return;
        finishDamage();
        clearOpClipboard();
    }
    if (statusFailed()) return;
    scaleFromReducedCopy(p, c);
    if (statusFailed()) return;
    // finishDamage flushes only when there was damage, and the region branch doesn't call it, so
    // the layer is flushed here for those cases too.
    if (r) r->flushDisplay();
    // Stored last, so that what is kept is the selection as the cut left it.
    p->storeSelections();
}

// ---------------------------------------------------------------------------
// The lens-editor pair

bool OP_TRANSFER_BASE::begin(BRED* bred, OP_CLIPBOARD** clipboard, BBOX* box, const char* location) {
    ENGINE_ROUTINE;
    *clipboard = nullptr;
    PICTURE* p = bred ? bred->viewPicture() : nullptr;
    // The target must be a lens, since its region box supplies both the exported area and the
    // origin the callers set.
    auto* lens = dynamic_cast<LENS*>(target_);
    if (!p || !lens || !ops_ || !theSession) {
        reportInvalidInvocation(location);
        return false;
    }
    setController(bred);
    setPicture(p);
    theSession->viewOpClipboard(clipboard);
    if (statusFailed() || !*clipboard) return false;
    lens->viewRegionBBox(box);
    theSession->exportBoxToClipboard(p, *box);
    // The previously copied ops are cleared after the export has succeeded; a failed export leaves
    // them in place.
    if (statusFailed()) return false;
    (*clipboard)->clear();
    return !statusFailed();
}

void COPY_OP_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    OP_CLIPBOARD* clipboard = nullptr;
    BBOX box;
    if (!begin(bred, &clipboard, &box, LOC_COPY_OP_OP)) return;
    BRED_OP_LIST* list = nullptr;
    clipboard->viewOpList(&list);
    OP_RASTER_MGR* m = copyManager();
    for (BRED_OP* op : listEntries<BRED_OP>(ops_)) {
        if (statusFailed() || !list) return;
        BRED_OP* copy = nullptr;
        op->duplicate(m, &copy, nullptr);
        if (statusFailed()) return;
        // Appending keeps the copies in the order of ops_. A copy the list did not take has no
        // other owner and is deleted.
        list->addAtEnd(copy);
        if (statusFailed()) delete copy;
    }
    if (statusFailed()) return;
    // The origin is the top left corner of the lens's region box: a box with left 120 and top 80
    // gives (120, 80). An earlier failure returns without setting it and without calling end.
    clipboard->origin = LONG_POINT(box.left, box.top);
    end();
}

void CUT_OP_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    OP_CLIPBOARD* clipboard = nullptr;
    BBOX box;
    if (!begin(bred, &clipboard, &box, LOC_CUT_OP_OP)) return;
    PICTURE* p = viewPicture();
    BRED_OP_LIST* list = nullptr;
    clipboard->viewOpList(&list);
    OP_RASTER_MGR* m = copyManager();
    // The ops are taken out as the walk goes: walk a copy of the list.
    BBOX changed;
    for (BRED_OP* op : listEntries<BRED_OP>(ops_)) {
        if (statusFailed() || !list) return;
        BBOX op_box;
        // The box is measured while the op is still on the lens.
        target_->viewOpBox(p, op, &op_box);
        if (statusFailed()) return;
        BRED_OP* copy = nullptr;
        op->duplicate(m, &copy, nullptr);
        if (statusFailed()) return;
        list->addAtEnd(copy);
        // At this point the op itself is untouched, so a failure here leaves it on the lens; ops
        // handled in earlier passes are already gone.
        if (statusFailed()) {
            delete copy;
            return;
        }
        // Disabled ops add no damage. With an enabled op covering (10, 10) to (50, 50) and a
        // disabled one covering (0, 0) to (200, 200), changed ends as the first box alone.
        if (!copy->isDisabled()) unite(changed, op_box);
        // The op is dropped from the picture's selected ops and from ops_ before the lens removes
        // it, so the pointer is still valid for both calls.
        p->deselectOp(op);
        // Off the caller's list of selected ops too: it must not keep a
        // pointer to an op that is gone.
        ops_->removeMember(op);
        if (!statusFailed()) target_->removeOp(op);
    }
    if (statusFailed()) return;
    clipboard->origin = LONG_POINT(box.left, box.top);
    if (!changed.isEmpty()) {
        BBOX out_a, out_b;
        // Unlike an object cut, the lens stays in the picture, so the change is noted on the lens
        // itself. One update then covers all the removed ops.
        p->noteGraphicChange(target_, nullptr, changed, &out_a, &out_b, 0);
        p->updateArea(&out_a, &out_b);
    }
    end();
}
