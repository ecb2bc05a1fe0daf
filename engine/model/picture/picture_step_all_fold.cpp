// PICTURE: the fold of the first op layer at the first undo level (see
// picture.h, commit, undo and save).
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"

void PICTURE::clearFirstLayerFold() {
    ENGINE_ROUTINE;
    OP_LAYER* first = nullptr;
    viewOpLayerAt(0, &first);
    if (statusFailed() || !first || !first->hasFoldedGraphics()) return;
    // The marks cleared now are those the objects were read with: what
    // clears them is noted as stored, so that no later step writes the
    // clearing at this level (a write at an undone level drops the levels
    // above it). Reloaded, the level shows its fold again, and the frozen
    // pixels follow the marks then.
    std::vector<PERS_OBJECT*> cleared;
    Boolean layer_modified = FALSE;
    first->isModified(&layer_modified);
    if (GRAPHIC_LIST* list = first->viewGraphicList()) {
        list->pushCursor();
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        for (list->PERS_LINKED_LIST::viewFirst(&member, &found); found && !statusFailed();
             list->PERS_LINKED_LIST::viewNext(&member, &found)) {
            auto* graphic = dynamic_cast<GRAPHIC*>(member);
            if (!graphic || !graphic->isFolded()) continue;
            Boolean modified = FALSE;
            graphic->isModified(&modified);
            if (!modified) cleared.push_back(graphic);
        }
        if (statusFailed()) openLevel();
        list->popCursor();
        if (statusFailed()) return;
    }
    first->clearFolded();
    if (statusFailed()) return;
    if (!layer_modified) first->_noteWritten();
    for (PERS_OBJECT* object : cleared) object->_noteWritten();
    // The frozen pixels go with the fold: every graphic replays.
    if (PIX_STORE* store = activePixStore()) store->defrozen();
}
