/*
 * Builds, reads and tears down the persistent root of a picture: a body of fixed fields plus
 * numbered link slots holding the objects that hang from it. A root in no file fills its slots on
 * construction, while an attached one keeps what it was loaded with. Accessors go through a slot
 * and cast to the expected class, and the layer queries start from the last list in the list of
 * layer lists. Failed construction and destruction share one teardown routine, which relies on the
 * layers being reachable through their lists. Failures travel through the status stack, so cleanup
 * opens a new level before it works under a pending one.
 */
#include "engine/model/picture/picture_root.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/root_lists.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/selection.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"

namespace {

// The first or the last member of a list (its cursor kept); null when it
// is empty or missing.
PERS_OBJECT* endOf(PERS_LINKED_LIST* list, bool last) {
    ENGINE_ROUTINE;
    if (!list) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    list->pushCursor();
    // A failed push leaves no saved cursor, so this exit must not pop.
    if (statusFailed()) return nullptr;
    if (last) list->viewLast(&member, &found);
    else list->viewFirst(&member, &found);
    list->popCursor();
    return found && !statusFailed() ? member : nullptr;
}
PERS_OBJECT* firstOf(PERS_LINKED_LIST* list) { return endOf(list, false); }
PERS_OBJECT* lastOf(PERS_LINKED_LIST* list) { return endOf(list, true); }

}  // namespace

PICTURE_ROOT::PICTURE_ROOT(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An attached root already has its links; making new objects here would overwrite them.
    if (statusFailed() || isAttached()) return;
    makeTopLevelObjects();
}

PICTURE_ROOT* PICTURE_ROOT::create() {
    ENGINE_ROUTINE;
    return newDetachedObject<PICTURE_ROOT>(LOC_PICTURE_ROOT);
}

void PICTURE_ROOT::makeTopLevelObjects() {
    ENGINE_ROUTINE;
    // Every byte of a new body is written: zero, the boxes empty.
    std::memset(viewBody() + 4, 0, BODY_SIZE - 4);
    setChangedBBox(BBOX());
    setDamageBBoxes(BBOX(), BBOX());
    bool made = true;
    // After the first failure nothing more is linked. Arguments are evaluated before the call, so
    // the later calls test made themselves; otherwise an object would be created and then dropped
    // here without an owner.
    auto keep = [&](int slot, PERS_OBJECT* object) {
        if (!made) return;
        if (!object) made = false;
        else setLinkAt(slot, object);
    };
    keep(SCHEMA_LINK, newDetachedObject<PERS_OBJECT_TABLE>(LOC_PICTURE_ROOT));
    keep(OP_LAYER_LISTS_LINK, made ? newDetachedObject<LIST_OF_OP_LAYER_LIST>(LOC_PICTURE_ROOT) : nullptr);
    OP_LAYER_LIST* layers = made ? newDetachedObject<OP_LAYER_LIST>(LOC_PICTURE_ROOT) : nullptr;
    OP_LAYER* layer = layers ? newDetachedObject<OP_LAYER>(LOC_PICTURE_ROOT) : nullptr;
    if (layer) layers->addAtEnd(layer);
    if (layer && !statusFailed()) viewListOfOpLayerList()->addAtEnd(layers);
    // A second reference to a layer the list already holds. Teardown must therefore only clear
    // this slot, never delete through it.
    if (layer && !statusFailed()) setLinkAt(CURRENT_OP_LAYER_LINK, layer);
    else made = false;
    keep(SELECTION_LINK, made ? newDetachedObject<SELECTION>(LOC_PICTURE_ROOT, TRUE) : nullptr);
    keep(LENS_REF_LIB_LINK, made ? newDetachedObject<LENS_REF_LIB>(LOC_PICTURE_ROOT) : nullptr);
    keep(GROUP_LIST_LINK, made ? newDetachedObject<GROUP_LIST>(LOC_PICTURE_ROOT) : nullptr);
    keep(SECOND_SELECTION_LINK, made ? newDetachedObject<SELECTION>(LOC_PICTURE_ROOT, FALSE) : nullptr);
    keep(LENS_LIST_LINK, made ? newDetachedObject<LENS_LIST>(LOC_PICTURE_ROOT) : nullptr);
    keep(GRAPH_LINE_LIST_LINK, made ? newDetachedObject<GRAPH_LINE_LIST>(LOC_PICTURE_ROOT) : nullptr);
    keep(COLOR_LIST_LINK, made ? newDetachedObject<COLOR_LIST>(LOC_PICTURE_ROOT) : nullptr);
    keep(PIX_STORE_LIST_LINK, made ? newDetachedObject<PIX_STORE_LIST>(LOC_PICTURE_ROOT) : nullptr);
    keep(SNAPSHOT_LIST_LINK, made ? newDetachedObject<SNAPSHOT_LIST>(LOC_PICTURE_ROOT) : nullptr);
    keep(OP_LIST_LINK, made ? newDetachedObject<BRED_OP_LIST>(LOC_PICTURE_ROOT) : nullptr);
    damage_flag_ = 1;
    if (made) return;
    // The failure is reported; what was made goes: the layer and its list
    // first when the list of lists did not take them.
    openLevel();
    Boolean taken = FALSE;
    // Teardown finds layers only through the list of lists. If the failure came before the new
    // list was added there, the list and its layer are still held just by these local pointers.
    if (layers && viewListOfOpLayerList()) viewListOfOpLayerList()->find(layers, &taken);
    if (layers && !taken) {
        // The list lets go of the layer before it is deleted, so it never holds a dead member.
        if (layer) layers->removeAll();
        delete layer;
        delete layers;
    }
    deleteOwnedLinks();
    for (int slot = 1; slot <= LINK_COUNT; ++slot) setLinkAt(slot, nullptr);
    setSavedInFastMode(FALSE);
}

PICTURE_ROOT::~PICTURE_ROOT() {
    ENGINE_ROUTINE;
    // Teardown walks slots 1 to LINK_COUNT, so a root that is unloaded or has fewer slots is left
    // alone.
    if (isUnloaded() || viewLinkSlotCount() < LINK_COUNT) return;
    // The list walks in teardown stop on a failed status. A new level lets them run, and the
    // clearing below drops only what cleanup itself raised.
    if (statusFailed()) openLevel();
    deleteOwnedLinks();
    if (statusFailed()) clearError();
}

namespace {

// Takes the members off the list one by one, front first, and hands each to
// done; stops at a failure or when a member cannot be taken off.
template <class DONE>
void takeAllOff(PERS_LINKED_LIST* list, DONE done) {
    ENGINE_ROUTINE;
    while (!statusFailed()) {
        // The front is looked up afresh each round because the previous one was removed. A null
        // list also ends here, before its count is read.
        PERS_OBJECT* member = firstOf(list);
        if (!member) return;
        const std::int32_t before = list->viewCount();
        list->removeMember(member);
        // The count must drop before the member is handed on. With three members, a count of two
        // afterwards means it is off; still three means it stays listed, and going on would delete
        // a listed object and meet it again forever.
        if (statusFailed() || list->viewCount() >= before) return;
        done(member);
    }
}

}  // namespace

void PICTURE_ROOT::deleteOwnedLinks() noexcept {
    ENGINE_ROUTINE;
    // A root in no file also holds the layer lists and layers it made (taken
    // off their lists and deleted) and the frame shape; a file owns its own.
    if (!isAttached()) {
        // Works from the inside out: each layer list is emptied and its layers deleted before the
        // list itself goes.
        takeAllOff(viewListOfOpLayerList(), [](PERS_OBJECT* member) {
            if (auto* layers = dynamic_cast<OP_LAYER_LIST*>(member))
                takeAllOff(layers, [](PERS_OBJECT* layer) { delete layer; });
            delete member;
        });
        if (statusFailed()) clearError();
    }
    // For a detached root the layer behind this link has just been deleted, so the link is dropped
    // before the slots are walked.
    setLinkAt(CURRENT_OP_LAYER_LINK, nullptr);
    const bool owns_shape = !isAttached();
    // Done ahead of the loop, which would delete the region alone and leave its copied shape
    // behind.
    deleteStencil();
    for (int slot = 1; slot <= LINK_COUNT; ++slot) {
        if (slot == CURRENT_OP_LAYER_LINK || (slot == SHAPE_LINK && !owns_shape)) continue;
        PERS_OBJECT* object = linkAt(slot);
        if (!object) continue;
        // The slot is emptied first, so it never points at a deleted object, and a second teardown
        // finds nothing to delete.
        setLinkAt(slot, nullptr);
        delete object;
    }
}

// ---------------------------------------------------------------------------
// Links

LIST_OF_OP_LAYER_LIST* PICTURE_ROOT::viewListOfOpLayerList() const noexcept {
    // As in the accessors below, the result is null both for an empty slot and for an object of
    // another class.
    return dynamic_cast<LIST_OF_OP_LAYER_LIST*>(linkAt(OP_LAYER_LISTS_LINK));
}
BRED_OP_LIST* PICTURE_ROOT::viewOpList() const noexcept { return dynamic_cast<BRED_OP_LIST*>(linkAt(OP_LIST_LINK)); }
OP_LAYER* PICTURE_ROOT::viewCurrentOpLayer() const noexcept {
    return dynamic_cast<OP_LAYER*>(linkAt(CURRENT_OP_LAYER_LINK));
}
GEOM_COMP* PICTURE_ROOT::viewPictureShape() const noexcept { return dynamic_cast<GEOM_COMP*>(linkAt(SHAPE_LINK)); }
// The previous shape is unlinked but not deleted. At teardown a detached root deletes whichever
// shape is linked then.
void PICTURE_ROOT::setPictureShape(GEOM_COMP* shape) noexcept { setLinkAt(SHAPE_LINK, shape); }
SELECTION* PICTURE_ROOT::viewSelection() const noexcept {
    return dynamic_cast<SELECTION*>(linkAt(SELECTION_LINK));
}
SELECTION* PICTURE_ROOT::viewSecondSelection() const noexcept {
    return dynamic_cast<SELECTION*>(linkAt(SECOND_SELECTION_LINK));
}
LENS_REF_LIB* PICTURE_ROOT::viewLensRefLib() const noexcept {
    return dynamic_cast<LENS_REF_LIB*>(linkAt(LENS_REF_LIB_LINK));
}
GROUP_LIST* PICTURE_ROOT::viewGroupList() const noexcept { return dynamic_cast<GROUP_LIST*>(linkAt(GROUP_LIST_LINK)); }
LENS_LIST* PICTURE_ROOT::viewLensList() const noexcept { return dynamic_cast<LENS_LIST*>(linkAt(LENS_LIST_LINK)); }
SNAPSHOT_LIST* PICTURE_ROOT::viewSnapshotList() const noexcept {
    return dynamic_cast<SNAPSHOT_LIST*>(linkAt(SNAPSHOT_LIST_LINK));
}
PIX_STORE_LIST* PICTURE_ROOT::viewPixStoreList() const noexcept {
    return dynamic_cast<PIX_STORE_LIST*>(linkAt(PIX_STORE_LIST_LINK));
}
PIX_STORE* PICTURE_ROOT::viewThumbNail() const noexcept { return dynamic_cast<PIX_STORE*>(linkAt(THUMBNAIL_LINK)); }
void PICTURE_ROOT::setThumbNail(PIX_STORE* store) noexcept { setLinkAt(THUMBNAIL_LINK, store); }
REGION* PICTURE_ROOT::viewStencil() const noexcept { return dynamic_cast<REGION*>(linkAt(STENCIL_LINK)); }

void PICTURE_ROOT::deleteStencil() noexcept {
    REGION* stencil = viewStencil();
    // An object in the slot that is not a REGION is deleted plainly, since it has no shape to
    // follow.
    PERS_OBJECT* other = stencil ? nullptr : linkAt(STENCIL_LINK);
    setLinkAt(STENCIL_LINK, nullptr);
    delete other;
    if (!stencil) return;
    // The stencil is the root's own copy: its shape goes with it.
    GEOM_COMP* shape = stencil->viewShape();
    delete stencil;
    delete shape;
}

// Links a duplicate, so the caller keeps its own region. Null just removes the stencil. The old
// one goes first, so a failed copy leaves the root with none.
void PICTURE_ROOT::setStencil(REGION* region) {
    ENGINE_ROUTINE;
    deleteStencil();
    if (!region) return;
    OP_RASTER_MGR mgr(viewFile());
    REGION* copy = nullptr;
    region->duplicate(&mgr, &copy);
    if (statusFailed()) return;
    setLinkAt(STENCIL_LINK, copy);
}

// Without an array the result is null and the length 0; length itself may be null. The pointer
// leads into the array's own body, so it is good only as long as that array lives.
const std::uint8_t* PICTURE_ROOT::viewColorArrayData(std::int32_t* length) const noexcept {
    const PERS_OBJECT* array = linkAt(COLOR_ARRAY_LINK);
    if (length) *length = array ? array->viewBodyLength() : 0;
    return array ? array->viewBody() + 4 : nullptr;
}

// Current means the last list in the list of lists, whatever the current layer link says. The
// result is null when there is none or the lookup fails.
void PICTURE_ROOT::viewCurrentOpLayerList(OP_LAYER_LIST** out) {
    ENGINE_ROUTINE;
    *out = dynamic_cast<OP_LAYER_LIST*>(lastOf(viewListOfOpLayerList()));
}

namespace {

OP_LAYER* firstLayerOf(PICTURE_ROOT* root) {
    OP_LAYER_LIST* layers = nullptr;
    root->viewCurrentOpLayerList(&layers);
    // A missing list passes through as null, so callers need to test only the layer.
    return dynamic_cast<OP_LAYER*>(firstOf(layers));
}

}  // namespace

void PICTURE_ROOT::viewFirstLayerGraphicList(GRAPHIC_LIST** out) {
    ENGINE_ROUTINE;
    OP_LAYER* layer = firstLayerOf(this);
    *out = layer ? layer->viewGraphicList() : nullptr;
}

void PICTURE_ROOT::viewFirstLayerLensList(LENS_LIST** out) {
    ENGINE_ROUTINE;
    OP_LAYER* layer = firstLayerOf(this);
    *out = layer ? layer->viewLensList() : nullptr;
}

// ---------------------------------------------------------------------------
// Body fields

void PICTURE_ROOT::setSize(std::int32_t width, std::int32_t height) noexcept {
    // The body keeps 16-bit signed sides, so each must be at most 32767.
    const auto w = static_cast<std::int16_t>(width);
    const auto h = static_cast<std::int16_t>(height);
    setBodyInt16(WIDTH_OFFSET, w);
    setBodyInt16(HEIGHT_OFFSET, h);
    if (OP_LAYER* layer = viewCurrentOpLayer()) {
        // Right and bottom are inclusive: 640 by 480 gives the box 0, 0, 639, 479. Only the
        // current layer receives it.
        const BBOX box(0, 0, w - 1, h - 1);
        layer->setBodyBBox(OP_LAYER::BOUNDER_BOX_OFFSET, box);
    }
}

Boolean isPictureKindArea(const void* area, std::size_t length) noexcept {
    // The length is tested before seven bytes are read. Only the start is compared, so a longer
    // area beginning with the name also matches.
    return area && length >= 7 && std::memcmp(area, PICTURE_KIND_NAME, 7) == 0 ? TRUE : FALSE;
}

void registerPictureRootClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<PICTURE_ROOT>();
    registerRootListClasses();
    registerSnapshotClasses();
    registerSelectionClass();
}
