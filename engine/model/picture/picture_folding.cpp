// Folding the leading graphics of an op layer into the active store's frozen
// level, and flattening the picture's lenses, RTOPs and groups into its
// pixels (see picture.h).
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/root_lists.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_FOLD_UP_TO = "PICTURE::foldUpTo( GRAPHIC * )";

// The members of a list in order (its cursor kept).
template <class LIST>
std::vector<GRAPHIC*> membersOf(LIST* list) {
    ENGINE_ROUTINE;
    std::vector<GRAPHIC*> out;
    if (!list) return out;
    list->pushCursor();
    if (statusFailed()) return out;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->PERS_LINKED_LIST::viewFirst(&member, &found); found && !statusFailed();
         list->PERS_LINKED_LIST::viewNext(&member, &found))
        if (auto* graphic = dynamic_cast<GRAPHIC*>(member)) out.push_back(graphic);
    if (statusFailed()) openLevel();
    list->popCursor();
    return out;
}

// A temporary list of graphics that belong to another list: emptied (its
// members kept) and deleted on every way out.
struct BORROWED_LIST {
    GRAPHIC_LIST* list = nullptr;
    ~BORROWED_LIST() {
        if (!list) return;
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        list->removeAll();
        delete list;
        if (statusFailed()) clearError();
    }
};

}  // namespace

Boolean PICTURE::hasFoldedGraphics() {
    ENGINE_ROUTINE;
    OP_LAYER* first = nullptr;
    viewOpLayerAt(0, &first);
    if (statusFailed()) clearError();
    return first && first->hasFoldedGraphics() ? TRUE : FALSE;
}

// Every change of folding is a step of its own: the undo level begins
// before the marks change (as the checkpoint of a recorded edit does), so
// that Edit Undo right after it gives back the file as it was before.
void PICTURE::unfold() {
    ENGINE_ROUTINE;
    if (current_layer_index_ > 0) return;
    if (has_file_) beginPictureLevel();
    if (statusFailed()) return;
    if (current_layer_) current_layer_->clearFolded();
    if (statusFailed()) return;
    if (PIX_STORE* store = activePixStore()) store->defrozen();
}

// Folded graphics are no longer edited: the edit of one that is selected
// (an effect, a move, a cut...) lifts the fold first, inside the level the
// edit opened, so that its replays reach it. An undo of the edit gives the
// marks back and the frozen level is made again from them.
void PICTURE::unfoldForEdit() {
    ENGINE_ROUTINE;
    if (!current_layer_ || !current_layer_->hasFoldedGraphics()) return;
    SELECTION* selection = viewSelection();
    if (!selection) return;
    bool selected = false;
    for (GRAPHIC* graphic : membersOf(_viewGraphicList())) {
        if (!graphic->isFolded()) continue;
        if (auto* group = static_cast<GROUP*>(graphic->viewGroup())) selected = selection->isGroupSelected(group);
        else if (graphic->isLens()) selected = selection->isLensSelected(static_cast<LENS*>(graphic));
        else if (graphic->isRtop()) selected = selection->isRtopSelected(static_cast<RTOP*>(graphic));
        if (statusFailed()) return;
        if (selected) break;
    }
    if (!selected) return;
    current_layer_->clearFolded();
    if (statusFailed()) return;
    if (PIX_STORE* store = activePixStore()) store->defrozen();
}

void PICTURE::foldUpTo(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    // 1.
    if (!graphic) return unfold();
    // Only the base layer folds: its graphics replay straight into the
    // active store, whose frozen level holds the fold. A higher layer
    // replays into a store of its own over the layers below; it stays
    // unfolded (folding saves replay time only, the pixels are the same).
    if (current_layer_index_ > 0) return;
    // 2. The layer, the selection and its stored form.
    OP_LAYER* layer = current_layer_;
    if (!layer) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_FOLD_UP_TO);
        return;
    }
    if (SELECTION* selection = viewSelection()) {
        const std::int32_t flags = selection->viewContentFlags();
        if (statusFailed()) return;
        if (flags & SELECTION_HAS_LAYER_MARK) dropSelection(TRUE);
        if (statusFailed()) return;
    }
    flushSelections();
    if (statusFailed()) return;
    // 3.
    GRAPHIC_LIST* list = _viewGraphicList();
    std::vector<GRAPHIC*> graphics = membersOf(list);
    if (statusFailed()) return;
    GRAPHIC* last = graphics.empty() ? nullptr : graphics.back();
    std::size_t at = 0;
    while (at < graphics.size() && graphics[at] != graphic) ++at;
    if (at == graphics.size()) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_FOLD_UP_TO);
        return;
    }
    PIX_STORE* store = activePixStore();
    if (graphic != last || (!base_layer_empty_ && !layer->hasFoldedGraphics())) {
        // 4. The graphics after the fold point up to graphic, rendered once
        // into the store's frozen level.
        if (!store) {
            reportError(PICTURE_NO_REPLAY_STORE, MSG_PICTURE_NO_REPLAY_STORE, LOC_FOLD_UP_TO);
            return;
        }
        if (graphic->isFolded()) {
            layer->clearFolded();
            if (statusFailed()) return;
            store->defrozen();
            if (statusFailed()) return;
        }
        GRAPHIC* fold_point = nullptr;
        layer->viewFoldPoint(&fold_point);
        if (statusFailed()) return;
        std::size_t from = 0;
        if (fold_point) {
            while (from < graphics.size() && graphics[from] != fold_point) ++from;
            from = from < graphics.size() ? from + 1 : 0;
        }
        renderIntoFrozenLevel(store, graphics, from, at);
        if (statusFailed()) return;
    } else {
        // 5. Everything up to the last graphic is in the current layer store
        // already: the frozen level takes it from there. The store's own
        // transfer takes only pages changed since the source's last commit,
        // so a committed current store would leave the frozen level without
        // the folded result: the pixels are copied into the working level,
        // which is frozen, as a replay with freeze does.
        PIX_STORE* current = nullptr;
        viewCurrentLayerStore(&current);
        if (statusFailed()) return;
        if (store && current && current != store) {
            BBOX box;
            current->viewBBox(&box);
            LONG_POINT offset(0, 0);
            store->copyFrom(current, box, offset, -1.0f, -1, -1, 0);
            if (!statusFailed()) store->freeze();
            if (statusFailed()) {
                openLevel();
                store->shallowRollback();
                return;
            }
            store->shallowRollback();
        }
        if (statusFailed()) return;
    }
    // 6. A level, then the marks, the caches of the folded graphics cleaned
    // up.
    if (has_file_) beginPictureLevel();
    if (statusFailed()) return;
    layer->markFolded(graphic, TRUE);
}

bool PICTURE::flattenGraphic(GRAPHIC* graphic, OP_LAYER* layer) {
    ENGINE_ROUTINE;
    auto* lens = dynamic_cast<LENS*>(graphic);
    auto* rtop = graphic->isRtop() ? dynamic_cast<RTOP*>(graphic) : nullptr;
    if (!lens && !rtop) return false;
    // A member of a group leaves the group's list first.
    if (auto* group = dynamic_cast<GROUP*>(graphic->viewGroup())) {
        if (GRAPHIC_LIST* members = group->viewMemberList()) members->removeMember(graphic);
        if (statusFailed()) return true;
        graphic->clearGroup();
    }
    if (lens) removeLens(lens, layer);
    else removeGraphic(graphic, layer);
    if (statusFailed()) return true;
    dropGraphicCache(graphic);
    // A lens's entry in the lens reference library goes with it.
    // Entries that still name it (in a container, or a second time) would
    // point at a deleted lens: they go too.
    LENS_REF_LIB* refs = lens && root_ ? root_->viewLensRefLib() : nullptr;
    if (refs) refs->removeRef(lens);
    if (!statusFailed() && refs) refs->removeRefsTo(lens);
    if (statusFailed()) return true;
    if (lens) deleteLensWithRegion(lens);
    else delete graphic;
    return true;
}

void PICTURE::flatten() {
    ENGINE_ROUTINE;
    // 1.
    if (theSession) theSession->updateCursors();
    if (statusFailed()) return;
    if (theSession) theSession->progressBegin();
    if (statusFailed()) return;
    struct ENDING {
        ~ENDING() {
            if (!theSession) return;
            ENGINE_ROUTINE;
            if (statusFailed()) openLevel();
            theSession->progressEnd();
            theSession->updateCursors();
            if (statusFailed()) clearError();
        }
    } ending;
    // The step begins before the first graphic goes.
    if (has_file_) beginPictureLevel();
    if (statusFailed()) return;
    // The graphics of a layer from the head, each removed; a head that is
    // neither lens nor RTOP stays and the walk goes on after it. With
    // folded_only the walk ends at the first graphic not folded.
    std::int32_t counted = 0;
    auto flattenLayer = [&](OP_LAYER* layer, bool folded_only) {
        std::vector<GRAPHIC*> graphics = membersOf(layer->viewGraphicList());
        if (statusFailed()) return;
        const auto total = static_cast<std::int32_t>(graphics.size());
        for (GRAPHIC* graphic : graphics) {
            if (folded_only && !graphic->isFolded()) break;
            if (theSession) theSession->progressReportCount(++counted, total);
            if (statusFailed()) return;
            flattenGraphic(graphic, layer);
            if (statusFailed()) return;
        }
    };
    if (hasFoldedGraphics()) {
        // 2. Only the folded graphics of the current layer; their result
        // stays in the store for good.
        OP_LAYER* layer = current_layer_;
        if (!layer) return;
        // The selection may hold graphics that go: it is dropped first, as
        // when everything goes.
        dropSelection(TRUE);
        if (statusFailed()) return;
        flushSelections();
        if (statusFailed()) return;
        flattenLayer(layer, true);
        if (statusFailed()) return;
        if (PIX_STORE* store = activePixStore()) store->commitFrozenLevel();
        if (statusFailed()) return;
        layer->clearFolded();
        if (statusFailed()) return;
    } else {
        // 3. Everything: the groups, the lenses and RTOPs of every layer,
        // and the rendered picture copied into the full store.
        dropSelection(TRUE);
        if (statusFailed()) return;
        flushSelections();
        if (statusFailed()) return;
        std::vector<GRAPHIC*> groups = membersOf(viewGroupList());
        if (statusFailed()) return;
        for (GRAPHIC* member : groups) {
            auto* group = dynamic_cast<GROUP*>(member);
            if (!group) continue;
            // The members stay in their layers, no longer in the group.
            for (GRAPHIC* inner : membersOf(group->viewMemberList())) {
                if (statusFailed()) return;
                group->viewMemberList()->removeMember(inner);
                if (statusFailed()) return;
                inner->clearGroup();
            }
            if (statusFailed()) return;
            removeGroup(group);
            if (statusFailed()) return;
            // No reference entry may name the deleted group.
            if (LENS_REF_LIB* refs = root_ ? root_->viewLensRefLib() : nullptr) refs->removeRefsTo(group);
            if (statusFailed()) return;
            delete group;
        }
        for (OP_LAYER* layer : currentOpLayers()) {
            if (statusFailed()) return;
            flattenLayer(layer, false);
            if (statusFailed()) return;
            layer->clearFolded();
            if (statusFailed()) return;
        }
        if (statusFailed()) return;
        PIX_STORE* current = curr_store_;
        if (full_store_ && current && current != full_store_) full_store_->copyWholeFrom(current, 0);
        if (statusFailed()) return;
    }
    // 4.
    if (theSession) theSession->broadcastChange(CHANGE_FORCE_REFRESH);
}

void PICTURE::renderIntoFrozenLevel(PIX_STORE* store, const std::vector<GRAPHIC*>& graphics, std::size_t from,
                                    std::size_t at) {
    ENGINE_ROUTINE;
    BORROWED_LIST temporary;
    temporary.list = GRAPHIC_LIST::create(LOC_FOLD_UP_TO);
    if (!temporary.list) return;
    BBOX box;
    for (std::size_t i = from; i <= at && i < graphics.size(); ++i) {
        BBOX rendered;
        graphics[i]->viewRenderedBox(this, &rendered);
        if (statusFailed()) return;
        box.expandToInclude(rendered);
        temporary.list->addAtEnd(graphics[i]);
        if (statusFailed()) return;
    }
    if (!box.isEmpty()) _replay(box, box, temporary.list, store, store, TRUE);
}

std::int32_t PICTURE::countFoldedGraphics() {
    ENGINE_ROUTINE;
    GRAPHIC_LIST* list = root_ ? _viewGraphicList() : nullptr;
    if (!list) return 0;
    std::int32_t count = 0;
    for (GRAPHIC* graphic : membersOf(list))
        if (graphic->isFolded()) ++count;
    return count;
}

// The frozen level is pixels of the active store, outside the object file:
// an undo or redo that takes a fold back or brings it again leaves it as it
// was. It is made again from the fold marks the level reached holds.
void PICTURE::refreezeFolded() {
    ENGINE_ROUTINE;
    PIX_STORE* store = activePixStore();
    if (!store) return;
    store->defrozen();
    if (statusFailed() || !current_layer_ || !current_layer_->hasFoldedGraphics()) return;
    GRAPHIC* fold_point = nullptr;
    current_layer_->viewFoldPoint(&fold_point);
    if (statusFailed() || !fold_point) return;
    const std::vector<GRAPHIC*> graphics = membersOf(_viewGraphicList());
    if (statusFailed()) return;
    std::size_t at = 0;
    while (at < graphics.size() && graphics[at] != fold_point) ++at;
    if (at == graphics.size()) return;
    // A replay passes over the folded graphics in front: their marks are
    // lifted in memory while they render and put back as they were.
    std::vector<GRAPHIC*> marked;
    for (std::size_t i = 0; i <= at; ++i) {
        if (!graphics[i]->isFolded()) continue;
        graphics[i]->setFolded(FALSE);
        marked.push_back(graphics[i]);
    }
    renderIntoFrozenLevel(store, graphics, 0, at);
    for (GRAPHIC* graphic : marked) graphic->setFolded(TRUE);
}
