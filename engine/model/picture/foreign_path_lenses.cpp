// The foreign raster files' paths and the picture's lenses: lenses made from
// the paths a file carried, and path resources written from a picture's
// lens outlines.
#include <memory>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/geometry/shapes/foreign_path_resources.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/store/foreign_raster_file.h"

namespace {


// Carries outlines between foreign raster files and a picture's lenses, in both directions.
// addPathLenses() gives the regions read from a file to the picture, one lens for each.
// writePSPaths() gathers lenses through lensesToWrite(), encodes their outlines into one buffer
// and writes it at the given offset. Both use the membersOf() helpers, which copy a list's members
// into a vector, so that the list can be changed while the members are worked through.
std::vector<PERS_OBJECT*> membersOf(PERS_LINKED_LIST* list) {
    ENGINE_ROUTINE;
    std::vector<PERS_OBJECT*> members;
    if (!list) return members;
    list->pushCursor();
    if (statusFailed()) return members;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    while (found && !statusFailed()) {
        members.push_back(member);
        list->viewNext(&member, &found);
    }
    list->popCursor();
    return members;
}

// Unlike the overload for PERS_LINKED_LIST, this one needs a list that is not null, and it moves
// the list's own position without saving it.
std::vector<void*> membersOf(LINKED_LIST* list) {
    ENGINE_ROUTINE;
    std::vector<void*> members;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    while (found && !statusFailed()) {
        members.push_back(member);
        list->viewNext(&member, &found);
    }
    return members;
}

// The lenses whose outlines are written: with mode 1 the lenses among the
// selection's graphics (selected lenses and the members of selected
// groups), otherwise every lens of every layer of the current op-layer
// list.
std::vector<LENS*> lensesToWrite(PICTURE* picture, std::int32_t mode) {
    ENGINE_ROUTINE;
    std::vector<LENS*> lenses;
    if (mode == 1) {
        SELECTION* selection = picture->viewSelection();
        // A missing selection or a mode outside 2 to 4 gives no lenses, and writePSPaths() then
        // writes nothing and answers 0.
        if (!selection || selection->viewMode() < 2 || selection->viewMode() > 4) return lenses;
        for (void* member : membersOf(selection->viewGraphicList())) {
            // A void pointer has to be cast back to the type it was stored as, PERS_OBJECT, before
            // it is cast further down.
            auto* object = static_cast<INT_OBJECT*>(static_cast<PERS_OBJECT*>(member));
            if (object && object->isLens()) lenses.push_back(static_cast<LENS*>(object));
        }
        return lenses;
    }
    std::vector<PERS_OBJECT*> lists = membersOf(picture->viewOpLayerLists());
    if (statusFailed() || lists.empty()) return lenses;
    // The last list is the current one. If it is of another class the cast gives null, which
    // membersOf() turns into an empty walk.
    auto* layers = dynamic_cast<OP_LAYER_LIST*>(lists.back());
    for (PERS_OBJECT* layer : membersOf(layers)) {
        auto* op_layer = dynamic_cast<OP_LAYER*>(layer);
        if (!op_layer) continue;
        for (PERS_OBJECT* lens : membersOf(op_layer->viewLensList())) {
            if (auto* l = dynamic_cast<LENS*>(lens)) lenses.push_back(l);
        }
        if (statusFailed()) break;
    }
    return lenses;
}

}  // namespace

void FOREIGN_RASTER_FILE::addPathLenses(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (path_regions_ && picture) {
        std::vector<REGION*> regions;
        for (PERS_OBJECT* member : membersOf(path_regions_)) regions.push_back(static_cast<REGION*>(member));
        if (statusFailed()) return;
        // The picture takes each region (and its shape) over with its lens.
        path_regions_->removeAll();
        // Ownership passes region by region. If the third of five fails (i = 2), the first two
        // stay with the picture and the last three go back into path_regions_.
        for (std::size_t i = 0; i < regions.size(); ++i) {
            LENS* lens = nullptr;
            picture->addLens(regions[i], &lens);
            if (statusFailed()) {
                // The regions not yet given stay this file's to delete.
                for (std::size_t k = i; k < regions.size(); ++k) path_regions_->addAtEnd(regions[k]);
                return;
            }
            // Names are matched to regions by index; a missing or empty name leaves the lens named
            // as addLens() made it.
            if (lens && lens->isValid() && i < path_names_.size() && !path_names_[i].empty()) {
                lens->setName(path_names_[i].c_str());
            }
        }
    }
    // After a full handover the list is already empty. Without a picture this deletes the regions
    // that nobody took.
    deletePathRegions();
}

// Answers the number of bytes written. 0 stands both for nothing to write and for a failure, which
// statusFailed() tells apart.
std::int64_t FOREIGN_RASTER_FILE::writePSPaths(std::int64_t offset, PICTURE* picture, Boolean little_endian,
                                               std::uint32_t width, std::uint32_t height, std::int32_t mode) {
    ENGINE_ROUTINE;
    if (!picture) return 0;
    const std::vector<LENS*> lenses = lensesToWrite(picture, mode);
    if (statusFailed()) return 0;
    // All outlines are encoded before the single write, so a failure while encoding leaves the
    // file untouched.
    std::vector<char> bytes;
    std::uint16_t id = 2000;
    for (LENS* lens : lenses) {
        // Ids run from 2000 to 2998, so at most 999 outlines are written and further lenses are
        // left out.
        if (id > 2998) break;
        SHAPE_SET_CAL set;
        set.setShapeByALens(lens);
        if (statusFailed()) return 0;
        encodePSPathResource(set.viewLoops(), id++, lens->isValid() ? lens->viewName() : nullptr, width, height,
                             little_endian, &bytes);
    }
    if (bytes.empty()) return 0;
    write(bytes.data(), static_cast<std::int64_t>(bytes.size()), offset);
    if (statusFailed()) return 0;
    return static_cast<std::int64_t>(bytes.size());
}
