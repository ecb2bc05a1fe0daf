/*
 * Hides or shows op layers, graphics and single ops by switching their disabled state, then
 * redraws what they cover. A target or an op list is set first; performOn then takes the target's
 * path when there is an object and the selection's path otherwise. On the selection's path
 * _applySkip sends each item through applyToItem, which switches it and adds its box to one common
 * area for a single update at the end. showAll stands apart: it takes the controller directly and
 * walks the current op layer. skip_ is 1 to hide and 0 to show, and the box helpers depend on
 * picture_ being set.
 */
#include "engine/model/ops/skip_op.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/refresh_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_PERFORM_ON_TARGET = "SKIP_OP::_performOnTarget( )";
constexpr const char* LOC_SHOW_ALL = "SKIP_OP::showAll( BRED * )";

// The members a walk gives, in order, with the walked list's cursor saved
// before and restored after, also after a failure (the answer is empty then).
template <class T, class SAVE, class RESTORE, class WALK>
std::vector<T> walked(SAVE save, RESTORE restore, WALK walk) {
    ENGINE_ROUTINE;
    std::vector<T> out;
    save();
    // Nothing was saved when this fails, so restore must not run either.
    if (statusFailed()) return out;
    try {
        walk(out);
    } catch (const std::bad_alloc&) {
        // Growing the vector can throw; the exception is turned into a status here because the
        // callers test the status only.
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SKIP_OP::_applySkip( Boolean, BBOX& )");
    }
    if (statusFailed()) {
        // restore calls into the list again, so a fresh status level is opened for it first.
        // Clearing the partial result keeps callers from acting on half a list.
        openLevel();
        out.clear();
    }
    restore();
    return out;
}

// The members of a stored list (none without one).
std::vector<PERS_OBJECT*> membersOf(PERS_LINKED_LIST* list) {
    if (!list) return {};
    return walked<PERS_OBJECT*>([list] { list->pushCursor(); }, [list] { list->popCursor(); },
                                [list](std::vector<PERS_OBJECT*>& out) {
                                    PERS_OBJECT* member = nullptr;
                                    Boolean found = FALSE;
                                    // The status is tested beside found, which a failing step may
                                    // leave set.
                                    for (list->viewFirst(&member, &found); found && !statusFailed();
                                         list->viewNext(&member, &found))
                                        out.push_back(member);
                                });
}

// The members of an in-memory list of the selection.
template <class MEMBER>
std::vector<MEMBER*> membersOf(LINKED_LIST* list) {
    return walked<MEMBER*>([list] { list->pushCursor(); }, [list] { list->popCursor(); },
                           [list](std::vector<MEMBER*>& out) {
                               LL_Member member = nullptr;
                               Boolean found = FALSE;
                               for (list->viewFirst(&member, &found); found && !statusFailed();
                                    list->viewNext(&member, &found))
                                   out.push_back(static_cast<MEMBER*>(member));
                           });
}

// The members of a group.
std::vector<GRAPHIC*> membersOf(GROUP* group) {
    return walked<GRAPHIC*>([group] { group->pushMemberCursor(); }, [group] { group->popMemberCursor(); },
                            [group](std::vector<GRAPHIC*>& out) {
                                GRAPHIC* member = nullptr;
                                Boolean found = FALSE;
                                for (group->viewFirstMember(&member, &found); found && !statusFailed();
                                     group->viewNextMember(&member, &found))
                                    out.push_back(member);
                            });
}

// The graphic updates its rendered box for the picture (nothing is measured
// while it is skipped: its boxes stay stale until it is shown again).
void noteRendered(PICTURE* picture, GRAPHIC* graphic) {
    // A null graphic is accepted because applyToOp may have no holder for its op. Callers test the
    // status afterwards.
    if (!graphic) return;
    graphic->invalidateBoxes();
    graphic->updateBoxes(picture);
}

// The graphic whose op list holds the op: its parent when that is a graphic,
// else the fallback given.
GRAPHIC* holderOf(BRED_OP* op, GRAPHIC* fallback) {
    // The fallback may itself be null; the op is then still switched, but no box is measured for
    // it.
    INT_OBJECT* parent = op->viewParent();
    return parent && parent->isGraphic() ? static_cast<GRAPHIC*>(parent) : fallback;
}

}  // namespace

SKIP_OP::SKIP_OP() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}

// Keeps the pointers without taking ownership. A null object sends performOn to the selection; an
// op list set earlier stays in force.
void SKIP_OP::setTarget(INT_OBJECT* object, BRED_OP* op, Boolean skip) {
    target_object_ = object;
    target_op_ = op;
    skip_ = skip ? 1 : 0;
}

// Only the pointer is kept, so the list must live until the perform is over. The target is left
// alone, and the list takes effect on the selection's path, which is taken when no target object
// is set.
void SKIP_OP::setOpList(PERS_LINKED_LIST* ops, Boolean skip) {
    op_list_ = ops;
    skip_ = skip ? 1 : 0;
}

void SKIP_OP::performOn(BRED* bred) {
    ENGINE_ROUTINE;
    controller_ = bred;
    picture_ = bred ? bred->viewPicture() : nullptr;
    if (!picture_) return;
    if (target_object_) _performOnTarget();
    else _performOnSelection();
}

// ---------------------------------------------------------------------------
// A target object

void SKIP_OP::skipOpLayer(OP_LAYER* layer) {
    ENGINE_ROUTINE;
    // The Boolean is brought to 0 or 1 before the comparison, as skip_ holds just these two. A
    // layer already in the wanted state causes no redraw.
    if ((layer->isDisabled() ? 1 : 0) == skip_) {
        clearTarget();
        return;
    }
    layer->updateBBox(picture_);
    if (statusFailed()) return;
    // Both boxes are copied before the state changes, so the update below covers the area as it
    // was measured beforehand.
    BBOX render = layer->viewRenderBBox();
    BBOX refresh = layer->viewRefreshBBox();
    // Needed for hiding only, and done while the layer is still enabled.
    if (skip_) {
        picture_->prepareOpLayerSkip(layer);
        if (statusFailed()) return;
    }
    layer->setDisabled(skip_ ? TRUE : FALSE);
    picture_->updateArea(&render, &refresh);
    if (statusFailed()) return;
    clearTarget();
}

void SKIP_OP::_performOnTarget() {
    ENGINE_ROUTINE;
    if (target_object_->isOpLayer()) {
        skipOpLayer(static_cast<OP_LAYER*>(target_object_));
        return;
    }
    if (!target_object_->isGraphic()) {
        reportInvalidInvocation(LOC_PERFORM_ON_TARGET);
        return;
    }
    auto* graphic = static_cast<GRAPHIC*>(target_object_);
    // A lens's op is changed on its own; any other graphic changes as a whole.
    const bool on_op = graphic->isLens() && target_op_;
    // item is what gets switched, while graphic stays the one whose boxes are updated. With a lens
    // and an op the lens itself keeps its state.
    INT_OBJECT* item = on_op ? static_cast<INT_OBJECT*>(target_op_) : graphic;
    if ((item->isDisabled() ? 1 : 0) == skip_) {
        clearTarget();
        return;
    }
    // Measured while enabled, the box covers what the item paints.
    item->setDisabled(FALSE);
    noteRendered(picture_, graphic);
    if (statusFailed()) return;
    BBOX affected;
    // Three cases: an op on a lens has its own box; a bucket fill on another graphic takes the
    // picture's replay box; anything else takes the graphic's rendered box.
    if (on_op) graphic->viewOpBox(picture_, target_op_, &affected);
    else if (target_op_ && target_op_->viewKind() == OP_KIND_BUCKET_FILL) picture_->viewReplayBBox(&affected);
    else graphic->viewRenderedBox(picture_, &affected);
    if (statusFailed()) return;
    BBOX render, show;
    picture_->noteGraphicChange(graphic, 0, affected, &render, &show, FALSE);
    if (statusFailed()) return;
    // Showing finds the item enabled already from the measuring above; hiding takes effect here.
    // The boxes are then worked out again for the final state.
    item->setDisabled(skip_ ? TRUE : FALSE);
    noteRendered(picture_, graphic);
    if (statusFailed()) return;
    // Done before the update, so that an op shown again is painted with its transform caught up.
    if (!skip_ && target_op_) {
        target_op_->applyDeferredTransform();
        if (statusFailed()) return;
    }
    picture_->updateArea(&render, &show);
    if (statusFailed()) return;
    clearTarget();
}

// ---------------------------------------------------------------------------
// The selection

void SKIP_OP::_performOnSelection() {
    // Finds a graphic to stand for the whole change, switches the items, and redraws once. The
    // graphic is the first selected one in the picture's list order, not in the order of
    // selection; it serves as the fallback holder for listed ops and as the one the change is
    // noted on.
    ENGINE_ROUTINE;
    SELECTION* selection = picture_->viewSelection();
    GRAPHIC* first = nullptr;
    for (PERS_OBJECT* member : membersOf(picture_->_viewGraphicList())) {
        auto* graphic = dynamic_cast<GRAPHIC*>(member);
        if (graphic && selection->isSelected(graphic)) {
            first = graphic;
            break;
        }
    }
    if (statusFailed()) return;
    target_object_ = first;
    target_op_ = nullptr;
    if (op_list_ && first) {
        const std::vector<PERS_OBJECT*> listed = membersOf(op_list_);
        if (statusFailed()) return;
        // The graphic's own op order decides, not the order of the list: with ops P, Q, R and a
        // list of R, Q, the target op is Q.
        for (BRED_OP* op : first->viewOps()) {
            if (std::find(listed.begin(), listed.end(), op) != listed.end()) {
                target_op_ = op;
                break;
            }
        }
        if (statusFailed()) return;
    }
    BBOX changed;
    _applySkip(TRUE, changed);
    if (statusFailed()) return;
    // The area stays empty when each item was already in the wanted state, and nothing is redrawn
    // then.
    if (!changed.isEmpty()) {
        BBOX render, show;
        picture_->noteGraphicChange(first, 0, changed, &render, &show, FALSE);
        if (statusFailed()) return;
        picture_->updateArea(&render, &show);
        if (statusFailed()) return;
    }
    clearTarget();
    // The list belongs to the caller and may be gone after this perform, so it is not kept.
    op_list_ = nullptr;
}

// Switches one item and adds its box to area. measure is run around the switch, since a box can
// depend on the state: hiding measures first and switches after, showing also measures after the
// switch. With collect off the state changes and the graphic's boxes are updated, but measure is
// not called.
void SKIP_OP::applyToItem(INT_OBJECT* item, GRAPHIC* graphic, Boolean collect, BBOX& area,
                          const std::function<void(BBOX*)>& measure) {
    ENGINE_ROUTINE;
    if ((item->isDisabled() ? 1 : 0) == skip_) return;
    // The box is the item's while it is enabled (before skipping it, after
    // showing it), so that it covers what the item paints; when that is
    // empty, the box in the other state.
    BBOX enabled_box, other_box;
    if (collect) measure(skip_ ? &enabled_box : &other_box);
    if (statusFailed()) return;
    item->setDisabled(skip_ ? TRUE : FALSE);
    noteRendered(picture_, graphic);
    if (statusFailed()) return;
    // Hiding measures again only if the first box came out empty; showing always does. An item
    // with a box of 10 to 50 that is hidden is thus measured once, and the same item shown again
    // twice, with the second box being the one used.
    if (collect && (!skip_ || enabled_box.isEmpty())) measure(skip_ ? &other_box : &enabled_box);
    if (statusFailed()) return;
    // Shown again, an op catches up with a transform it deferred.
    if (!skip_ && item->isOp()) static_cast<BRED_OP*>(item)->applyDeferredTransform();
    if (statusFailed()) return;
    if (collect) area.expandToInclude(enabled_box.isEmpty() ? other_box : enabled_box);
}

// The op is switched but the boxes are those of the graphic that holds it. Without a graphic the
// box stays as constructed.
void SKIP_OP::applyToOp(GRAPHIC* graphic, BRED_OP* op, Boolean collect, BBOX& area) {
    applyToItem(op, graphic, collect, area, [&](BBOX* box) {
        if (graphic) graphic->viewOpBox(picture_, op, box);
    });
}

void SKIP_OP::applyToGraphic(GRAPHIC* graphic, Boolean collect, BBOX& area) {
    if (!graphic) return;
    applyToItem(graphic, graphic, collect, area, [&](BBOX* box) { graphic->viewRenderedBox(picture_, box); });
}

// A list with members replaces the selection entirely: just its ops are switched, and the selected
// graphics keep their state. A missing or empty list means the selected items themselves. A
// failure stops the walk, leaving the items before it switched.
void SKIP_OP::_applySkip(Boolean collect, BBOX& area) {
    ENGINE_ROUTINE;
    const std::vector<PERS_OBJECT*> listed = membersOf(op_list_);
    if (statusFailed()) return;
    if (!listed.empty()) {
        auto* target = target_object_ && target_object_->isGraphic() ? static_cast<GRAPHIC*>(target_object_) : nullptr;
        for (PERS_OBJECT* member : listed) {
            // Members of the list that are not ops are passed over.
            auto* op = dynamic_cast<BRED_OP*>(member);
            if (!op) continue;
            // Each op is measured and noted in the graphic that holds it.
            applyToOp(holderOf(op, target), op, collect, area);
            if (statusFailed()) return;
        }
        return;
    }
    SELECTION* selection = picture_->viewSelection();
    // membersOf hands back a copy with the cursor already restored, so switching items can't upset
    // the walk.
    for (RTOP* rtop : membersOf<RTOP>(selection->viewRtopList())) {
        applyToGraphic(rtop, collect, area);
        if (statusFailed()) return;
    }
    // Catches a failure of membersOf itself: it gives an empty vector, the loop body never runs,
    // and the test inside it is not reached.
    if (statusFailed()) return;
    for (LENS* lens : membersOf<LENS>(selection->viewLensList())) {
        applyToGraphic(lens, collect, area);
        if (statusFailed()) return;
    }
    if (statusFailed()) return;
    for (GROUP* group : membersOf<GROUP>(selection->viewGroupList())) {
        for (GRAPHIC* member : membersOf(group)) {
            applyToGraphic(member, collect, area);
            if (statusFailed()) return;
        }
        if (statusFailed()) return;
    }
}

// ---------------------------------------------------------------------------
// Show All

void SKIP_OP::showAll(BRED* bred) {
    // Doesn't go through performOn, so it sets the controller and picture and refuses a
    // browse-only window itself.
    ENGINE_ROUTINE;
    controller_ = bred;
    picture_ = bred ? bred->viewPicture() : nullptr;
    if (!picture_) return;
    if (bred->isBrowseOnly()) {
        reportError(BRED_BROWSE_ONLY, MSG_BRED_BROWSE_ONLY, LOC_SHOW_ALL);
        return;
    }
    PICTURE* picture = picture_;
    // A local function, so that each early return inside it leads to the one recovery below.
    auto show = [&] {
        picture->softCommit();
        if (statusFailed()) return;
        OP_LAYER* layer = picture->viewCurrentOpLayer();
        if (!layer) return;
        GRAPHIC* limit = nullptr;
        layer->viewReplayLimit(&limit);
        std::vector<PERS_OBJECT*> graphics = membersOf(layer->viewGraphicList());
        if (statusFailed()) return;
        // Works out where showing starts. With graphics A, B, C, D and the limit at B, from is C;
        // a curtain at D moves it on to D, while a curtain at A lies before from and changes
        // nothing. A limit that is not in the list leaves the start at A.
        auto from = graphics.begin();
        if (limit) {
            auto at = std::find(graphics.begin(), graphics.end(), limit);
            if (at != graphics.end()) from = at + 1;
        }
        // With a curtain, from the curtain on.
        if (GRAPHIC* curtain = layer->curtain) {
            auto at = std::find(graphics.begin(), graphics.end(), curtain);
            if (at != graphics.end() && at > from) from = at;
        }
        BBOX changed;
        GRAPHIC* noted_graphic = nullptr;
        BRED_OP* noted_op = nullptr;
        for (auto it = from; it != graphics.end(); ++it) {
            auto* graphic = dynamic_cast<GRAPHIC*>(*it);
            if (!graphic) continue;
            bool any = false;
            if (graphic->isDisabled()) {
                // Enabled and updated before its box is read, as a skipped graphic's boxes are
                // stale.
                graphic->setDisabled(FALSE);
                noteRendered(picture, graphic);
                if (statusFailed()) return;
                BBOX box;
                graphic->viewRenderedBox(picture, &box);
                if (statusFailed()) return;
                changed.expandToInclude(box);
                any = true;
            }
            // Looked at for enabled graphics too, since an op can be hidden on its own inside a
            // visible lens.
            for (BRED_OP* op : graphic->viewOps()) {
                if (!op->isDisabled()) continue;
                op->setDisabled(FALSE);
                BBOX box;
                graphic->viewOpBox(picture, op, &box);
                if (statusFailed()) return;
                op->applyDeferredTransform();
                if (statusFailed()) return;
                changed.expandToInclude(box);
                // The first op shown settles which graphic the change is noted on; later ones only
                // widen the area.
                if (!noted_op) {
                    noted_graphic = graphic;
                    noted_op = op;
                }
                any = true;
            }
            if (statusFailed()) return;
            // The boxes are updated once after all of the graphic's ops are shown, not once for
            // each op.
            if (any) {
                noteRendered(picture, graphic);
                if (statusFailed()) return;
                if (!noted_op) noted_graphic = graphic;
            }
        }
        // Nothing was hidden from the starting point on, so there is nothing to redraw.
        if (changed.isEmpty()) return;
        BBOX render, shown;
        picture->noteGraphicChange(noted_graphic, 0, changed, &render, &shown, FALSE);
        if (statusFailed()) return;
        picture->updateArea(&render, &shown);
    };
    show();
    if (statusFailed()) {
        // Half-shown pixels go: the picture is painted again from its tree.
        openLevel();
        picture->rebuildFromOpLayers();
    }
}

// ---------------------------------------------------------------------------
// The palette's commands

void skipSelectionCommand(Boolean skip, PERS_LINKED_LIST* chosen_ops) {
    ENGINE_ROUTINE;
    if (!theSession) return;
    // The chosen ops are copied: the lens editor's list changes as ops are
    // picked, the op holds its own for the one perform.
    std::unique_ptr<BRED_OP_LIST> ops;
    // Without chosen ops no list is made, and the op works on the selected items instead.
    const std::vector<PERS_OBJECT*> chosen = membersOf(chosen_ops);
    if (statusFailed()) return;
    if (!chosen.empty()) {
        ops.reset(BRED_OP_LIST::create("skipSelectionCommand( Boolean )"));
        if (statusFailed()) return;
        for (PERS_OBJECT* op : chosen) {
            ops->addAtEnd(op);
            if (statusFailed()) return;
        }
    }
    // Declared after ops and therefore destroyed before it, so the list the op points to outlives
    // the op.
    SKIP_OP op;
    if (ops) op.setOpList(ops.get(), skip);
    else op.setTarget(nullptr, nullptr, skip);
    theSession->performOnCurrentBred(&op);
}

// Selects each lens and raster op in the picture's graphic list that isn't selected yet, then runs
// the ordinary skip command on that selection. When ops are chosen, just those are hidden,
// although everything is selected.
void hideAllCommand(PERS_LINKED_LIST* chosen_ops) {
    ENGINE_ROUTINE;
    if (!theSession) return;
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) return;
    SELECTION* selection = picture->viewSelection();
    for (PERS_OBJECT* member : membersOf(picture->_viewGraphicList())) {
        if (auto* lens = dynamic_cast<LENS*>(member)) {
            if (!selection->isLensSelected(lens)) selection->addLens(lens, FALSE);
        } else if (auto* rtop = dynamic_cast<RTOP*>(member)) {
            if (!selection->isRtopSelected(rtop)) selection->addRtop(rtop, FALSE);
        }
        if (statusFailed()) return;
    }
    if (statusFailed()) return;
    skipSelectionCommand(TRUE, chosen_ops);
    if (statusFailed()) return;
    // Clears the whole selection, including what was selected before the command.
    selection->clear(TRUE);
}

void showAllCommand() {
    ENGINE_ROUTINE;
    if (!theSession) return;
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    // Tested before the progress display begins, so the early return leaves none open.
    if (!bred) return;
    theSession->beginProgressDisplay(1, REDRAWING_IMAGE_TEXT);
    SKIP_OP op;
    op.showAll(bred);
    // There is no status test after showAll, so the display is closed after a failure as well.
    theSession->endProgressDisplay();
}
