// The lists the lens editor walks: the members of a persistent list or of a
// plain selection list, the current picture and its op layers. Shared by
// the lens editor's sources.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/session.h"

namespace app::lenses {

// The members of a persistent list of the class in order into out (emptied
// first; its cursor kept; a failure ends the walk and stays on the stack).
template <class MEMBER>
void membersInto(PERS_LINKED_LIST* list, std::vector<MEMBER*>& out) {
    out.clear();
    if (!list) return;
    out.reserve(static_cast<std::size_t>(std::max<std::int32_t>(list->viewCount(), 0)));
    list->pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        if (auto* typed = dynamic_cast<MEMBER*>(member)) out.push_back(typed);
    }
    list->popCursor();
}

template <class MEMBER>
std::vector<MEMBER*> membersOf(PERS_LINKED_LIST* list) {
    std::vector<MEMBER*> out;
    membersInto(list, out);
    return out;
}

// The first member of a persistent list (its cursor kept); null when none.
inline PERS_OBJECT* firstOf(PERS_LINKED_LIST* list) {
    if (!list) return nullptr;
    list->pushCursor();
    if (statusFailed()) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    list->popCursor();
    return found ? member : nullptr;
}

// The members of a plain selection list.
template <class MEMBER>
std::vector<MEMBER*> selectedOf(LINKED_LIST* list) {
    std::vector<MEMBER*> out;
    if (!list) return out;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        out.push_back(static_cast<MEMBER*>(member));
    return out;
}

// The picture's current op layer list (null without a picture or root).
inline OP_LAYER_LIST* layerListOf(PICTURE* picture) {
    PICTURE_ROOT* root = picture ? picture->viewPictureRoot() : nullptr;
    if (!root) return nullptr;
    OP_LAYER_LIST* layers = nullptr;
    root->viewCurrentOpLayerList(&layers);
    return layers;
}

// The session's current picture (null without one).
inline PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

}  // namespace app::lenses
