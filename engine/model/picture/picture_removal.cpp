// Taking graphics out of the picture's tree (the delete operations).
#include <algorithm>

#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"

namespace {

// A layer whose replay limit is the graphic going lets go of the limit (it
// would be left pointing at a deleted graphic).
void dropLimitOn(OP_LAYER* layer, GRAPHIC* graphic) {
    GRAPHIC* limit = nullptr;
    layer->viewReplayLimit(&limit);
    if (limit == graphic) layer->clearReplayLimit();
}

// TRUE when the list holds the member.
Boolean holds(PERS_LINKED_LIST* list, PERS_OBJECT* member) {
    // A negative position means the list does not contain the member; a null list or member simply
    // gives FALSE.
    return list && member && list->viewPositionOf(member) >= 0 ? TRUE : FALSE;
}

}  // namespace

// Returns true only when the graphic really left the list. False covers both a graphic that was
// not in the layer, which reports no error here, and a failed step, so callers go on to letGoOf
// only after true.
bool PICTURE::takeOutOfLayer(OP_LAYER* layer, GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    GRAPHIC_LIST* graphics = layer ? layer->viewGraphicList() : nullptr;
    if (!holds(graphics, graphic)) return false;
    // The limit and the curtain are dealt with while the graphic is still a member; if either step
    // fails, the graphic stays in the list.
    dropLimitOn(layer, graphic);
    if (statusFailed()) return false;
    dropCurtainOf(layer, graphic);
    if (statusFailed()) return false;
    graphics->removeMember(graphic);
    if (statusFailed()) return false;
    // A parent other than this layer is left alone.
    if (graphic->viewParent() == layer) graphic->setParent(nullptr);
    return true;
}

void PICTURE::letGoOf(GRAPHIC* graphic) noexcept {
    // In memory the picture owns what it made and what it was given; a
    // graphic taken out is the caller's from then on.
    auto made = std::find_if(lenses_.begin(), lenses_.end(), [graphic](const auto& l) { return l.get() == graphic; });
    // The pointer is released before its entry is erased, because erasing an owning entry would
    // delete the graphic the caller is about to take over.
    if (made != lenses_.end()) {
        (void)made->release();
        lenses_.erase(made);
    }
    given_.erase(std::remove(given_.begin(), given_.end(), graphic), given_.end());
    // The selections' stored lists no longer name it.
    if (root_) {
        viewSelection()->dropStored(graphic);
        viewSecondSelection()->dropStored(graphic);
    }
}

void PICTURE::removeRtop(RTOP* rtop, OP_LAYER* layer) {
    ENGINE_ROUTINE;
    // A null layer stands for the current one. If nothing was taken out, ownership stays as it is
    // and the tree is not written.
    if (!takeOutOfLayer(layer ? layer : current_layer_, rtop)) return;
    letGoOf(rtop);
    writeTree();
}

void PICTURE::removeGroup(GROUP* group) {
    ENGINE_ROUTINE;
    // Groups are kept in the picture's own list, not in a layer, so neither limit nor curtain is
    // touched here.
    if (!holds(groups_, group)) return;
    groups_->removeMember(group);
    if (statusFailed()) return;
    letGoOf(group);
    writeTree();
}

void PICTURE::viewGraphicAfter(GRAPHIC* graphic, GRAPHIC** next) {
    ENGINE_ROUTINE;
    *next = nullptr;
    GRAPHIC_LIST* graphics = _viewGraphicList();
    const std::int32_t ordinal = graphics && graphic ? graphics->viewPositionOf(graphic) : -1;
    // An unknown graphic, a failure and the last graphic all leave the result null.
    if (ordinal < 0 || statusFailed() || ordinal + 1 >= graphics->viewCount()) return;
    // The cursor is saved around viewAt so that a caller walking the same list keeps its place.
    graphics->pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    graphics->viewAt(ordinal + 1, &member);
    // Restored before the status is tested, so a failed viewAt does not leave the saved cursor
    // behind.
    graphics->popCursor();
    if (statusFailed()) return;
    *next = dynamic_cast<GRAPHIC*>(member);
}

void PICTURE::dropGraphicCache(GRAPHIC* graphic) {
    if (graphic) graphic->deleteCache();
}

void PICTURE::storeSelectionLinks() {
    ENGINE_ROUTINE;
    if (!root_) return;
    for (SELECTION* selection : {viewSelection(), viewSecondSelection()}) {
        if (selection) selection->storeToLinks();
        if (statusFailed()) return;
    }
}

void PICTURE::restoreSelections() {
    ENGINE_ROUTINE;
    if (!root_) return;
    for (SELECTION* selection : {viewSelection(), viewSecondSelection()}) {
        if (selection) selection->restoreFromLinks();
        // The box is recomputed only after the links are restored, since it has to match the
        // graphics that are selected now.
        if (!statusFailed() && selection) selection->recomputeBBox();
        if (statusFailed()) return;
    }
}

void PICTURE::storeSelections() {
    ENGINE_ROUTINE;
    storeSelectionLinks();
    // The tree is written only when both selections stored their links without failure.
    if (!statusFailed()) writeTree();
}

Boolean PICTURE::hasReplayLimit() const noexcept {
    if (!current_layer_) return FALSE;
    GRAPHIC* limit = nullptr;
    current_layer_->viewReplayLimit(&limit);
    return limit ? TRUE : FALSE;
}

void PICTURE::clearReplayLimit() {
    ENGINE_ROUTINE;
    if (!current_layer_) return;
    current_layer_->clearReplayLimit();
    if (!statusFailed()) writeTree();
}
