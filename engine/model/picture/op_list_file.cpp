// OP_LIST_FILE: construction, creation, the box and the copies of a
// picture's groups and op layers.
#include "engine/model/picture/op_list_file.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/pixels/color/pix_types.h"

namespace {

// These texts go out with the reported errors, and op_list_file.h quotes three of them letter for
// letter, blanks included, so a change here has to be made there too.
constexpr const char* LOC_CONSTRUCTOR = "OP_LIST_FILE::OP_LIST_FILE( )";
constexpr const char* LOC_CREATE = "OP_LIST_FILE::create( )";
constexpr const char* LOC_FLUSH = "OP_LIST_FILE::flushOpLayerList(  )";
constexpr const char* LOC_ADD_GROUP = "OP_LIST_FILE::copyAndAddGroup( GROUP* group_ptr )";
constexpr const char* LOC_OPEN = "OP_LIST_FILE::openChecked( Boolean )";

// Null means an empty list only when the status is good: a failed viewFirst can give null as well,
// so callers such as flushOpLayerList ask statusFailed before they take null for "no more
// members".
PERS_OBJECT* firstMember(PERS_LINKED_LIST* list) {
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    return found ? member : nullptr;
}

// Gathers the members into a vector first, so that the loops over it may change the list or walk
// it again without losing their place. The pointers are borrowed. A failure ends the walk and the
// members found so far are returned, so the caller has to ask the status before it takes the
// result as whole.
std::vector<PERS_OBJECT*> allMembers(PERS_LINKED_LIST* list) {
    std::vector<PERS_OBJECT*> out;
    // The walk moves the list's own cursor; the position of an outer walk is put aside here and
    // brought back after the loop, also when the loop ended by a failure.
    list->pushCursor();
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        out.push_back(member);
    list->popCursor();
    return out;
}

void reportDamaged() { reportError(OP_LIST_FILE_DAMAGED, MSG_OP_LIST_FILE_DAMAGED, LOC_OPEN); }

// A graphic taken out of the file for good (a lens with its region).
void deleteGraphic(GRAPHIC* graphic) {
    // Nothing is unlinked here: the graphic must already be out of the lists, or never have got
    // into them.
    if (graphic->isLens()) deleteLensWithRegion(static_cast<LENS*>(graphic));
    else delete graphic;
}

}  // namespace

// A constructor cannot return a status, so failures stay on the status stack and the caller has to
// ask there before using the object. After a failure mgr_ is null and the record id table is not
// registered.
OP_LIST_FILE::OP_LIST_FILE(VL_PATH* path) : PERS_OBJECT_FILE(path) {
    ENGINE_ROUTINE;
    // Entry 0 holds id 1 and entry 499 holds id 500.
    for (std::int32_t i = 0; i < RECORD_ID_COUNT; ++i) record_ids_[i] = i + 1;
    if (statusFailed()) return;
    // The nothrow form gives null instead of throwing, so that a lack of memory is reported
    // through the status like other failures.
    mgr_.reset(new (std::nothrow) OP_RASTER_MGR(this));
    if (!mgr_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    setRecordIdTable(RECORD_ID_COUNT, record_ids_);
}

OP_LIST_FILE::~OP_LIST_FILE() {
    ENGINE_ROUTINE;
    // The objects go while the raster manager still lives.
    if (statusFailed()) openLevel();
    // This cannot be left to the base class: mgr_ is a member and would be gone before the base
    // destructor runs.
    unloadObjects();
    if (statusFailed()) clearError();
    mgr_.reset();
}

// Builds the file in the order header, root, commit; each step is skipped once one has failed, and
// control falls through to the single clean-up at the end. A failure of the base class's own
// create returns before that, without destroy.
void OP_LIST_FILE::create() {
    ENGINE_ROUTINE;
    PERS_OBJECT_FILE::create(OP_LIST_KIND_HEADER_SIZE);
    if (statusFailed()) return;
    std::uint8_t header[OP_LIST_KIND_HEADER_SIZE] = {};
    // sizeof takes the array's full 16 bytes, so the NUL filling is written too and openChecked
    // can compare the same 16 bytes. The version then lands at offset 16 and fills the header up
    // to 20.
    std::memcpy(header, OP_LIST_KIND_NAME, sizeof OP_LIST_KIND_NAME);
    putU32(header + sizeof OP_LIST_KIND_NAME, static_cast<std::uint32_t>(OP_LIST_KIND_VERSION));
    writeApplHeader(0, OP_LIST_KIND_HEADER_SIZE, header);
    PICTURE_ROOT* root = statusFailed() ? nullptr : PICTURE_ROOT::create();
    // A root that could not be made ends creation as any other failure.
    if (!root && !statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
    if (root) {
        addObject(root);
        // Ownership hangs on isAttached: a root the file did not take is still ours and is deleted
        // here, while an attached one is left to flushObjects below. Setting root to null keeps
        // the later steps off the deleted object.
        if (statusFailed() && !root->isAttached()) {
            delete root;
            root = nullptr;
        }
    }
    if (!statusFailed()) setRoot(root);
    if (!statusFailed()) commit();
    if (statusFailed()) {
        // The clean-up calls need a status of their own: they run on a new level, and clearError
        // drops only what they reported, so that the caller still sees the first failure.
        openLevel();
        if (root && root->isAttached()) flushObjects();
        clearError();
        destroy();
    }
}

// Every check is skipped after the first failure, so control reaches the one place at the end that
// closes the file. When open itself fails there is nothing to close and the routine returns at
// once.
void OP_LIST_FILE::openChecked(Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    open(for_browsing_only);
    if (statusFailed()) return;
    std::uint8_t header[OP_LIST_KIND_HEADER_SIZE] = {};
    readApplHeader(0, OP_LIST_KIND_HEADER_SIZE, header);
    if (!statusFailed() && std::memcmp(header, OP_LIST_KIND_NAME, sizeof OP_LIST_KIND_NAME) != 0) reportDamaged();
    // viewPictureRoot gives null for a root of another class too, so the next test covers both a
    // missing and a foreign root.
    PICTURE_ROOT* root = statusFailed() ? nullptr : viewPictureRoot();
    if (!statusFailed() && !root) reportDamaged();
    OP_LAYER_LIST* layers = nullptr;
    if (!statusFailed()) viewCurrentLayers(&layers);
    GROUP_LIST* groups = nullptr;
    if (!statusFailed()) viewRootList(&groups);
    // Every member of the lists that the import walks is of its class.
    if (!statusFailed() && (!layers || !groups)) reportDamaged();
    if (!statusFailed()) {
        for (PERS_OBJECT* member : allMembers(layers)) {
            // The class of a member read from disk is tested here with dynamic_cast because
            // copyGraphicList and copyGroups later use static_cast on such members without asking.
            auto* layer = dynamic_cast<OP_LAYER*>(member);
            if (!layer || !layer->viewGraphicList() || !layer->viewLensList()) {
                reportDamaged();
                break;
            }
            for (PERS_OBJECT* g : allMembers(layer->viewGraphicList())) {
                auto* graphic = dynamic_cast<GRAPHIC*>(g);
                // A lens has to have its region, while another graphic may lack one. An op layer
                // inside a graphic list is refused: layers belong in the layer list only.
                if (!graphic || (graphic->isLens() && !graphic->viewRegion()) || graphic->isOpLayer()) {
                    reportDamaged();
                    break;
                }
            }
            // The break above leaves only the inner loop; this test ends the outer one, also when
            // reading the graphic list failed.
            if (statusFailed()) break;
        }
    }
    if (!statusFailed()) {
        for (PERS_OBJECT* member : allMembers(groups)) {
            auto* group = dynamic_cast<GROUP*>(member);
            if (!group || !group->viewMemberList()) {
                reportDamaged();
                break;
            }
        }
    }
    if (statusFailed()) {
        // Closing runs on its own status level, so that the damage or read failure found above is
        // what the caller gets.
        openLevel();
        close(for_browsing_only);
        clearError();
    }
}

// The manager stays owned by the file; the caller gets null when the constructor did not get as
// far as making it.
void OP_LIST_FILE::viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) { *mgr_ptr = mgr_.get(); }

void OP_LIST_FILE::viewThumbNail(PIX_STORE** store_ptr) {
    PICTURE_ROOT* root = viewPictureRoot();
    *store_ptr = root ? root->viewThumbNail() : nullptr;
}

PICTURE_ROOT* OP_LIST_FILE::viewPictureRoot() {
    ENGINE_ROUTINE;
    PERS_OBJECT* root = nullptr;
    viewRoot(&root);
    if (statusFailed()) return nullptr;
    return dynamic_cast<PICTURE_ROOT*>(root);
}

void OP_LIST_FILE::viewBBox(BBOX* box) {
    PICTURE_ROOT* root = viewPictureRoot();
    if (!root) {
        *box = BBOX();
        return;
    }
    BBOX a, b;
    root->viewDamageBBoxes(&a, &b);
    *box = b;  // body offsets 40 to 55
}

// Both boxes of the root get the same value. Without a root nothing is stored and nothing is
// reported.
void OP_LIST_FILE::setBBox(const BBOX& box) {
    PICTURE_ROOT* root = viewPictureRoot();
    if (root) root->setDamageBBoxes(box, box);
}

void OP_LIST_FILE::viewRootList(GROUP_LIST** groups) {
    PICTURE_ROOT* root = viewPictureRoot();
    *groups = root ? root->viewGroupList() : nullptr;
}

// Null is allowed: flushOpLayerList passes it to drop the link to a layer it is about to delete.
void OP_LIST_FILE::setCurrentOpLayer(OP_LAYER* layer) {
    PICTURE_ROOT* root = viewPictureRoot();
    if (root) root->setLinkAt(PICTURE_ROOT::CURRENT_OP_LAYER_LINK, layer);
}

void OP_LIST_FILE::viewCurrentOpLayer(OP_LAYER** layer) {
    PICTURE_ROOT* root = viewPictureRoot();
    *layer = root ? root->viewCurrentOpLayer() : nullptr;
}

// Gives null without a report of its own when the root, the outer list or a last entry of the
// right class is missing. The callers decide what that means: flushOpLayerList and copyOpLayers
// report an invalid invocation, openChecked a damaged file.
void OP_LIST_FILE::viewCurrentLayers(OP_LAYER_LIST** layers) {
    *layers = nullptr;
    PICTURE_ROOT* root = viewPictureRoot();
    if (!root) return;
    LIST_OF_OP_LAYER_LIST* lists = root->viewListOfOpLayerList();
    if (!lists) return;
    PERS_OBJECT* last = nullptr;
    Boolean found = FALSE;
    lists->pushCursor();
    lists->viewLast(&last, &found);
    lists->popCursor();
    if (found) *layers = dynamic_cast<OP_LAYER_LIST*>(last);
}

void OP_LIST_FILE::viewGraphicList(GRAPHIC_LIST** list) {
    OP_LAYER* layer = nullptr;
    viewCurrentOpLayer(&layer);
    *list = layer ? layer->viewGraphicList() : nullptr;
}

void OP_LIST_FILE::viewLensList(LENS_LIST** list) {
    OP_LAYER* layer = nullptr;
    viewCurrentOpLayer(&layer);
    *list = layer ? layer->viewLensList() : nullptr;
}

// Takes layers off the front until the list is empty, then adds one fresh layer and makes it
// current. With two layers the loop runs three times: two passes delete, the third adds. On
// success the list therefore holds exactly one empty layer, which copyOpLayers counts on.
void OP_LIST_FILE::flushOpLayerList() {
    ENGINE_ROUTINE;
    OP_LAYER_LIST* layers = nullptr;
    viewCurrentLayers(&layers);
    if (!layers) {
        reportInvalidInvocation(LOC_FLUSH);
        return;
    }
    for (;;) {
        PERS_OBJECT* first = firstMember(layers);
        if (statusFailed()) return;
        if (!first) {
            OP_LAYER* fresh = newDetachedObject<OP_LAYER>(LOC_FLUSH);
            if (!fresh) return;
            layers->addAtEnd(fresh);
            if (statusFailed()) {
                // The list did not take the layer, so it still belongs to this routine.
                delete fresh;
                return;
            }
            setCurrentOpLayer(fresh);
            return;
        }
        auto* layer = dynamic_cast<OP_LAYER*>(first);
        if (!layer) {
            reportInvalidInvocation(LOC_FLUSH);
            return;
        }
        // clearGraphics works on the current op layer, so the layer to be emptied has to be made
        // current first.
        setCurrentOpLayer(layer);
        clearGraphics();
        if (statusFailed()) return;
        // clearGraphics unlinks only lenses it met in the graphic list; entries left in the lens
        // list are taken out here, before the layer goes.
        if (LENS_LIST* lenses = layer->viewLensList()) lenses->removeAll();
        if (statusFailed()) return;
        layers->removeMember(layer);
        if (statusFailed()) return;
        // The root's link has to be dropped before the delete, or it would point to a layer that
        // no longer exists.
        setCurrentOpLayer(nullptr);
        delete layer;
    }
}

// Deletes the current layer's graphics one by one from the front. Each is first taken out of the
// graphic list, the lens list and its group; a failure on the way returns before the delete, so a
// graphic that may still be listed somewhere is not destroyed.
void OP_LIST_FILE::clearGraphics() {
    ENGINE_ROUTINE;
    OP_LAYER* layer = nullptr;
    viewCurrentOpLayer(&layer);
    if (!layer) return;
    GRAPHIC_LIST* graphics = layer->viewGraphicList();
    LENS_LIST* lenses = layer->viewLensList();
    while (graphics && !statusFailed()) {
        auto* graphic = static_cast<GRAPHIC*>(firstMember(graphics));
        if (!graphic || statusFailed()) return;
        graphics->removeMember(graphic);
        if (statusFailed()) return;
        // A lens stands in both lists of its layer, as copyLens enters it.
        if (graphic->isLens() && lenses) lenses->removeMember(graphic);
        if (statusFailed()) return;
        // A member of a counterpart group leaves the group's member list too.
        if (GRAPHIC* group = graphic->viewGroup(); group && group->isGroup()) {
            if (GRAPHIC_LIST* members = static_cast<GROUP*>(group)->viewMemberList())
                members->removeMember(graphic);
            graphic->clearGroup();
            if (statusFailed()) return;
        }
        deleteGraphic(graphic);
    }
}

void OP_LIST_FILE::setOpLayerList(OP_LAYER_LIST* layers) {
    ENGINE_ROUTINE;
    flushOpLayerList();
    if (!statusFailed()) copyOpLayers(layers);
}

// Boxes are given as top, left, right, bottom, and equal edges are not empty. Starting from (0, 0,
// -1, -1), adding (10, 20, 50, 40) gives that box itself; adding (5, 30, 60, 30) then gives (5,
// 20, 60, 40).
void OP_LIST_FILE::addBox(BBOX& a, const BBOX& b) noexcept {
    const bool a_empty = a.bottom < a.top || a.right < a.left;
    const bool b_empty = b.bottom < b.top || b.right < b.left;
    // Without this case the empty start box would take part in the minimum: (0, 0, -1, -1) with
    // (10, 20, 50, 40) would become (0, 0, 50, 40).
    if (a_empty) {
        a = b;
        return;
    }
    if (b_empty) return;
    a = BBOX(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom));
}

void OP_LIST_FILE::renderedBoxOf(GRAPHIC* graphic, BBOX* out) {
    ENGINE_ROUTINE;
    // The picture has to be set with setBoxPicture before the copying starts, since the box is
    // gathered during it.
    if (box_picture_) graphic->viewRenderedBox(box_picture_, out);
    else *out = graphic->viewStoredRenderedBox();
}

Boolean OP_LIST_FILE::countsInBox(GRAPHIC* graphic) {
    // A lens always; another graphic when no region shadow of its own is
    // drawn (it has no region).
    return graphic->isLens() || !graphic->viewRegion() ? TRUE : FALSE;
}

// The box travels through the root: it is reset here, copyGraphicList stores the union for the
// first layer, and the loop over the further layers reads that, widens it and writes it back at
// the end. A failure in the loop leaves the first layer's box in place.
void OP_LIST_FILE::copyOpLayers(OP_LAYER_LIST* layers) {
    ENGINE_ROUTINE;
    // The reset comes before the other tests, so a null or empty source list leaves an empty box
    // and not that of earlier contents.
    setBBox(BBOX(0, 0, -1, -1));
    OP_LAYER_LIST* target = nullptr;
    viewCurrentLayers(&target);
    if (!target) {
        reportInvalidInvocation("OP_LIST_FILE::copyOpLayers( OP_LAYER_LIST* )");
        return;
    }
    if (!layers) return;
    const std::vector<PERS_OBJECT*> sources = allMembers(layers);
    if (statusFailed() || sources.empty()) return;
    auto* first_source = dynamic_cast<OP_LAYER*>(sources.front());
    auto* first_target = dynamic_cast<OP_LAYER*>(firstMember(target));
    if (!first_source || !first_target) {
        reportInvalidInvocation("OP_LIST_FILE::copyOpLayers( OP_LAYER_LIST* )");
        return;
    }
    // copyLens and copyGraphic append to the current op layer, so the target has to be current
    // before the list is copied. It stays current afterwards; further layers are only appended.
    setCurrentOpLayer(first_target);
    copyGraphicList(first_source->viewGraphicList());
    if (statusFailed()) return;
    BBOX box;
    viewBBox(&box);
    for (std::size_t i = 1; i < sources.size() && !statusFailed(); ++i) {
        auto* source = dynamic_cast<OP_LAYER*>(sources[i]);
        if (!source) continue;
        GRAPHIC* copy = nullptr;
        Boolean is_new = FALSE;
        source->duplicate(mgr_.get(), &copy, &is_new);
        if (statusFailed()) return;
        if (!copy) continue;
        target->addAtEnd(copy);
        if (statusFailed()) {
            delete copy;
            return;
        }
        if (GRAPHIC_LIST* graphics = source->viewGraphicList()) {
            for (PERS_OBJECT* member : allMembers(graphics)) {
                auto* graphic = static_cast<GRAPHIC*>(member);
                if (!countsInBox(graphic)) continue;
                BBOX rendered;
                renderedBoxOf(graphic, &rendered);
                if (statusFailed()) return;
                addBox(box, rendered);
            }
        }
    }
    if (!statusFailed()) setBBox(box);
}

// Widens the box already stored in the root, so a call adds to earlier ones. The new box is
// written only after the last graphic; a failure leaves the old one.
void OP_LIST_FILE::copyGraphicList(GRAPHIC_LIST* list) {
    ENGINE_ROUTINE;
    if (!list) return;
    BBOX box;
    viewBBox(&box);
    for (PERS_OBJECT* member : allMembers(list)) {
        if (statusFailed()) return;
        auto* graphic = static_cast<GRAPHIC*>(member);
        if (graphic->isLens()) copyLens(static_cast<LENS*>(graphic));
        else copyGraphic(graphic);
        if (statusFailed()) return;
        if (!countsInBox(graphic)) continue;
        BBOX rendered;
        renderedBoxOf(graphic, &rendered);
        if (statusFailed()) return;
        addBox(box, rendered);
    }
    setBBox(box);
}

// Duplicates the lens, then enters the copy in up to three lists: its group's members, the layer's
// graphics and the layer's lenses. It is either in all that apply or, after a failure, in none and
// deleted with its region.
void OP_LIST_FILE::copyLens(LENS* lens) {
    ENGINE_ROUTINE;
    OP_LAYER* layer = nullptr;
    viewCurrentOpLayer(&layer);
    if (!layer || !layer->viewGraphicList() || !layer->viewLensList()) {
        reportInvalidInvocation("OP_LIST_FILE::copyLens( LENS* )");
        return;
    }
    GRAPHIC* made = nullptr;
    Boolean is_new = FALSE;
    lens->duplicate(mgr_.get(), &made, &is_new);
    if (statusFailed() || !made) return;
    auto* copy = static_cast<LENS*>(made);
    // The counterpart of the lens's group, when this file holds one.
    GROUP* counterpart = nullptr;
    if (GRAPHIC* group = lens->viewGroup(); group && group->isGroup()) {
        GROUP* candidate = static_cast<GROUP*>(group)->viewCounterpart();
        GROUP_LIST* groups = nullptr;
        viewRootList(&groups);
        // A group's counterpart counts only when this file's own group list holds it; otherwise
        // the copy is treated as ungrouped and gets the layer as its parent.
        Boolean held = FALSE;
        if (candidate && groups) groups->find(candidate, &held);
        if (held) counterpart = candidate;
    }
    if (statusFailed()) {
        deleteLensWithRegion(copy);
        return;
    }
    // A member's group is its parent; an ungrouped copy belongs to the layer.
    copy->clearGroup();
    // Each flag is set only after its list took the copy, so the undo below removes just what was
    // entered. If the lens list fails for a grouped lens, the copy leaves the graphic list and the
    // group, and the lens list is not touched.
    bool in_graphics = false, in_lenses = false, in_group = false;
    if (counterpart) {
        counterpart->addMember(copy);
        in_group = !statusFailed();
    } else {
        copy->setParent(layer);
    }
    if (!statusFailed()) {
        layer->viewGraphicList()->addAtEnd(copy);
        in_graphics = !statusFailed();
    }
    if (!statusFailed()) {
        layer->viewLensList()->addAtEnd(copy);
        in_lenses = !statusFailed();
    }
    if (!statusFailed()) return;
    openLevel();
    if (in_lenses) layer->viewLensList()->removeMember(copy);
    if (in_graphics) layer->viewGraphicList()->removeMember(copy);
    if (in_group) counterpart->viewMemberList()->removeMember(copy);
    copy->clearGroup();
    clearError();
    deleteLensWithRegion(copy);
}

// Needs no lens list, because copyGraphicList sends lenses to copyLens. A duplicate that gives no
// copy and no failure is passed over quietly.
void OP_LIST_FILE::copyGraphic(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    OP_LAYER* layer = nullptr;
    viewCurrentOpLayer(&layer);
    if (!layer || !layer->viewGraphicList()) {
        reportInvalidInvocation("OP_LIST_FILE::copyGraphic( GRAPHIC* )");
        return;
    }
    GRAPHIC* copy = nullptr;
    Boolean is_new = FALSE;
    if (graphic->isGroup()) return;  // groups travel in the group list
    graphic->duplicate(mgr_.get(), &copy, &is_new);
    if (statusFailed() || !copy) return;
    copy->setParent(layer);
    layer->viewGraphicList()->addAtEnd(copy);
    if (statusFailed()) deleteGraphic(copy);
}

// When clearing fails, nothing is copied, so new groups are not mixed with old ones that could not
// be removed.
void OP_LIST_FILE::setGroupList(GROUP_LIST* groups) {
    ENGINE_ROUTINE;
    clearGroups();
    if (!statusFailed()) copyGroups(groups);
}

void OP_LIST_FILE::clearGroups() {
    ENGINE_ROUTINE;
    GROUP_LIST* groups = nullptr;
    viewRootList(&groups);
    while (groups && !statusFailed()) {
        PERS_OBJECT* first = firstMember(groups);
        if (!first || statusFailed()) return;
        // The group is unlinked before it is deleted; if that fails it is left alive, since the
        // list may still refer to it.
        groups->removeMember(first);
        if (statusFailed()) return;
        delete first;
    }
}

void OP_LIST_FILE::copyGroups(GROUP_LIST* groups) {
    ENGINE_ROUTINE;
    if (!groups) return;
    // The members are gathered before the first copy is added, so even a list that belongs to this
    // file does not grow under the walk.
    for (PERS_OBJECT* member : allMembers(groups)) {
        if (statusFailed()) return;
        copyAndAddGroup(static_cast<GROUP*>(member));
    }
}

void OP_LIST_FILE::copyAndAddGroup(GROUP* group_ptr) {
    ENGINE_ROUTINE;
    GROUP_LIST* groups = nullptr;
    viewRootList(&groups);
    if (!groups) {
        reportInvalidInvocation(LOC_ADD_GROUP);
        return;
    }
    // The new group is built from the source group; copyLens later reaches it by asking the source
    // for its counterpart, which is why groups have to be copied before layers.
    GROUP* counterpart = newDetachedObject<GROUP>(LOC_ADD_GROUP, group_ptr);
    if (!counterpart) return;
    groups->addAtEnd(counterpart);
    if (!statusFailed()) return;
    openLevel();
    // A failed addAtEnd does not tell whether the entry was made, so the list is asked before the
    // group is taken out and deleted.
    Boolean held = FALSE;
    groups->find(counterpart, &held);
    if (held) groups->removeMember(counterpart);
    clearError();
    delete counterpart;
}
