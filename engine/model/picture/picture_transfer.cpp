// Transfers between the picture and the engine's clipboards: placing graphics
// by position, finding a graphic's place, taking RTOPs out, and emptying a
// selection that owns its contents.
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/picture/picture.h"

namespace {

// Puts graphics into the current lists at a chosen place, finds their index and destroys the
// contents of a selection. The four insert methods differ only in the place they pass to
// placeGraphic, which adds to the graphic list first and then, for a lens, to the lens list in
// matching order. After that a picture on a file writes its tree, while one in memory keeps the
// object itself. deleteSelectionContents works on copies of the selection's lists, so the
// selection is already empty when its objects are deleted.
constexpr int PLACE_FIRST = 0;
constexpr int PLACE_BEFORE = 2;
constexpr int PLACE_AFTER = 3;

}  // namespace

void PICTURE::placeGraphic(GRAPHIC* graphic, GRAPHIC* anchor, int where, const char* location) {
    ENGINE_ROUTINE;
    GRAPHIC_LIST* graphics = _viewGraphicList();
    LENS_LIST* lenses = _viewLensList();
    if (!graphic || !graphics || !lenses) {
        reportInvalidInvocation(location);
        return;
    }
    // The search moves the list's cursor and the insertion happens at it, so the cursor is
    // restored only after the graphic is in.
    graphics->pushCursor();
    if (statusFailed()) return;
    Boolean found = FALSE;
    if ((where == PLACE_BEFORE || where == PLACE_AFTER) && anchor) graphics->find(anchor, &found);
    if (statusFailed()) {
        graphics->popCursor();
        return;
    }
    // An anchor that is null or not in the list is no error: before and after then both put the
    // graphic at the end.
    if (found && where == PLACE_BEFORE) graphics->addBefore(graphic);
    else if (found) graphics->addAfter(graphic);
    else if (where == PLACE_FIRST) graphics->addAtBeginning(graphic);
    else graphics->addAtEnd(graphic);
    graphics->popCursor();
    if (statusFailed()) return;
    graphic->setParent(current_layer_);
    if (graphic->isLens()) {
        // Into the lens list before the first lens that follows it.
        LENS* next_lens = nullptr;
        bool after = false;
        // With lens A, graphic G and lens B in the list, a new lens placed after A finds B as the
        // next lens, so the lens list becomes A, new, B. Without a later lens it goes to the end.
        for (GRAPHIC* member : listEntries<GRAPHIC>(graphics)) {
            if (member == graphic) after = true;
            else if (after && member->isLens()) {
                next_lens = static_cast<LENS*>(member);
                break;
            }
        }
        if (statusFailed()) return;
        lenses->pushCursor();
        if (statusFailed()) return;
        Boolean lens_found = FALSE;
        if (next_lens) lenses->find(next_lens, &lens_found);
        if (!statusFailed()) {
            if (lens_found) lenses->addBefore(graphic);
            else lenses->addAtEnd(static_cast<LENS*>(graphic));
        }
        lenses->popCursor();
        // If the lens list refuses it, the graphic is taken out of the graphic list again, so it
        // does not stay in just one of them, and the lens count is not raised.
        if (statusFailed()) {
            graphics->removeMember(graphic);
            return;
        }
        ++lens_count;
    }
    if (has_file_) {
        writeTree();
        return;
    }
    if (auto* lens = dynamic_cast<LENS*>(graphic)) {
        // In memory the picture keeps lenses with their regions.
        try {
            lenses_.emplace_back(lens);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        }
        return;
    }
    keepGiven(graphic, location);
}

void PICTURE::insertGraphicFirst(GRAPHIC* graphic) {
    placeGraphic(graphic, nullptr, PLACE_FIRST, "PICTURE::insertGraphicFirst( GRAPHIC* )");
}

void PICTURE::insertGraphicLast(GRAPHIC* graphic) {
    // The 1 matches none of the named places, so placeGraphic falls through to adding at the end.
    placeGraphic(graphic, nullptr, 1, "PICTURE::insertGraphicLast( GRAPHIC* )");
}

void PICTURE::insertGraphicBefore(GRAPHIC* graphic, GRAPHIC* anchor) {
    placeGraphic(graphic, anchor, PLACE_BEFORE, "PICTURE::insertGraphicBefore( GRAPHIC*, GRAPHIC* )");
}

void PICTURE::insertGraphicAfter(GRAPHIC* graphic, GRAPHIC* anchor) {
    placeGraphic(graphic, anchor, PLACE_AFTER, "PICTURE::insertGraphicAfter( GRAPHIC*, GRAPHIC* )");
}

void PICTURE::viewGraphicPosition(GRAPHIC* graphic, std::int32_t* index) {
    ENGINE_ROUTINE;
    *index = -1;
    std::int32_t i = 0;
    // Positions count from 0 in list order; a graphic that is not found leaves the -1.
    for (GRAPHIC* member : listEntries<GRAPHIC>(_viewGraphicList())) {
        if (member == graphic) {
            *index = i;
            return;
        }
        ++i;
    }
}

void PICTURE::deleteSelectionContents(SELECTION* selection) {
    ENGINE_ROUTINE;
    if (!selection) return;
    REGION* region = selection->viewMode() == SELECTION_REGION ? selection->viewRegion() : nullptr;
    // Every copied lens and member is in the graphic list; the lens list
    // holds some of them again, and RTOPs only sit in theirs.
    std::vector<GRAPHIC*> graphics = selection->viewGraphics();
    for (LENS* lens : selection->viewLenses()) {
        // A lens already among the graphics must not be added again, or it would be deleted twice
        // below.
        bool listed = false;
        for (GRAPHIC* g : graphics) listed = listed || g == lens;
        if (!listed) graphics.push_back(lens);
    }
    const std::vector<GROUP*> groups = selection->viewGroups();
    const std::vector<RTOP*> rtops = selection->viewRtops();
    selection->clear(FALSE);
    // Groups go first, while their members still exist to have their group link cleared.
    for (GROUP* group : groups) {
        // The members go with the graphic list; the group lets go of them.
        for (GRAPHIC* member : group->viewMembers()) member->clearGroup();
        delete group;
    }
    for (GRAPHIC* graphic : graphics) {
        // A lens takes its region with it; other graphics are simply deleted.
        if (auto* lens = dynamic_cast<LENS*>(graphic)) deleteLensWithRegion(lens);
        else delete graphic;
    }
    for (RTOP* rtop : rtops) delete rtop;
    if (region) {
        // The shape is fetched while the region still exists and deleted after it.
        GEOM_COMP* shape = region->viewShape();
        delete region;
        delete shape;
    }
}
