// What the recording of an op asks the picture: where a graphic is covered
// by the graphics above it.
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/picture/picture.h"

// Finds where the graphics later in the list lie over one graphic. The graphic's own rendered box,
// or the box one op affects when an op is given, is intersected with the rendered boxes of the
// graphics after it, and the overlaps are joined into one box. The result stays empty when the
// graphic is not in the list.
void PICTURE::viewOverlapBBox(GRAPHIC* graphic, BRED_OP* op, std::int32_t count, BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    GRAPHIC_LIST* list = _viewGraphicList();
    if (!graphic || !list) return;
    // The graphics in order (the list's cursor saved and put back).
    std::vector<GRAPHIC*> graphics;
    list->pushCursor();
    if (statusFailed()) return;
    GRAPHIC* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        if (member) graphics.push_back(member);
    }
    list->popCursor();
    if (statusFailed()) return;
    std::size_t at = 0;
    while (at < graphics.size() && graphics[at] != graphic) ++at;
    if (at == graphics.size()) return;
    BBOX own;
    if (op) graphic->viewOpAffectedBBox(this, op, &own);
    else graphic->viewRenderedBox(this, &own);
    if (statusFailed()) return;
    // Graphics looked at are counted, overlapping or not: with the graphic at index 1 and a count
    // of 2, indexes 2 and 3 are tested.
    std::int32_t taken = 0;
    for (std::size_t i = at + 1; i < graphics.size() && (count <= 0 || taken < count); ++i, ++taken) {
        BBOX above;
        graphics[i]->viewRenderedBox(this, &above);
        if (statusFailed()) return;
        BBOX common;
        own.intersect(above, common);
        if (common.isEmpty()) common = BBOX();
        if (out->isEmpty()) {
            *out = common;
        } else if (!common.isEmpty()) {
            out->expandToInclude(common);
        }
    }
}
