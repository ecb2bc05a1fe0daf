#include "engine/model/picture/picture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/pixels/store/page_runs.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_CONSTRUCTOR = "PICTURE::PICTURE( )";
// The pages of the object store read at once when the tree is loaded.
constexpr std::int32_t TREE_PAGES_READ_TOGETHER = 16;

// The position of a member in a list from 0, -1 when there is no list or
// the list does not hold it.
std::int32_t positionIn(PERS_LINKED_LIST* list, PERS_OBJECT* member) {
    return list ? list->viewPositionOf(member) : -1;
}
}  // namespace

VL_PATH* PICTURE::newScratchFilePath() {
    ENGINE_ROUTINE;
    if (!theSession) return nullptr;
    SCRATCH_MANAGER* scratch = nullptr;
    theSession->viewScratchManager(&scratch);
    if (statusFailed() || !scratch || !scratch->viewFolder() || !scratch->viewRasterMgr()) {
        if (statusFailed()) clearError();
        return nullptr;
    }
    char* name = nullptr;
    scratch->viewRasterMgr()->genRasterFileName(&name);
    if (statusFailed() || !name) {
        if (statusFailed()) clearError();
        return nullptr;
    }
    const std::string text = std::string(scratch->viewFolder()->viewString()) + name;
    return new (std::nothrow) VL_PATH(text.c_str());
}

PICTURE::PICTURE(std::int32_t width, std::int32_t height, OP_RASTER_MGR* mgr)
    : PICTURE(width, height, mgr, newScratchFilePath()) {}

PICTURE::PICTURE(std::int32_t width, std::int32_t height, OP_RASTER_MGR* mgr, VL_PATH* file_path)
    : REND_LAYER(file_path), width_(width), height_(height), mgr_(mgr) {
    ENGINE_ROUTINE;
    file_path_.reset(file_path);
    pixel_type_ = RGBA8;
    resetRefBBox();
    constexpr const char* location = LOC_CONSTRUCTOR;
    makeTree(location);
    if (!statusFailed()) {
        own_mgr_.reset(new (std::nothrow) OP_RASTER_MGR(this));
        if (!own_mgr_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    }
    if (!statusFailed()) makeOverlayLayers(viewStore() ? viewStore()->viewPath() : nullptr, location);
}

void PICTURE::makeOverlayLayers(VL_PATH* path, const char* location) {
    ENGINE_ROUTINE;
    std::uint8_t* colour = nullptr;
    COLOR* display = theSession ? theSession->viewForegroundColor() : nullptr;
    if (display) display->viewValue(RGBA8, &colour);
    // The layers stand on the picture's path (never made as files).
    region_layer_ = new (std::nothrow)
        REGION_LAYER(path, this, REGION_LAYER_OPACITY, reinterpret_cast<const char*>(colour));
    if (region_layer_ && !statusFailed())
        reveal_layer_ = new (std::nothrow) REVEAL_LAYER(path, this, REVEAL_OPACITY, display);
    if (reveal_layer_ && !statusFailed())
        lens_preview_layer_ = new (std::nothrow) LENS_PREVIEW_LAYER(path, this, LENS_PREVIEW_OPACITY, display);
    if (lens_preview_layer_ && !statusFailed()) return;
    if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    // None of them stays when one could not be made.
    deleteOverlayLayers();
}

void PICTURE::deleteOverlayLayers() noexcept {
    delete reveal_layer_;
    delete lens_preview_layer_;
    delete region_layer_;
    reveal_layer_ = nullptr;
    lens_preview_layer_ = nullptr;
    region_layer_ = nullptr;
}

void PICTURE::makeTree(const char* location) {
    ENGINE_ROUTINE;
    if (file_path_ && viewStore()) {
        // A file that cannot be created leaves the tree in memory; a failure
        // after that is the constructor's.
        __create(width_, height_, RGBA8);
        if (statusFailed() && !file_made_) {
            clearError();
            file_path_.reset();
        } else if (statusFailed()) {
            return;
        }
    }
    if (!has_file_) {
        PICTURE_ROOT* root = PICTURE_ROOT::create();
        if (!root) return;
        shapeRoot(root, width_, height_, location);
        if (statusFailed()) {
            delete root;
            return;
        }
        root_ = root;
        takeTreeFromRoot();
    }
    // The layer paints in the picture's type: its black colour, as the
    // picture's blank creation gives it.
    if (current_layer_) {
        auto* black = newDetachedObject<RGB_COLOR>(location);
        if (!black) return;
        current_layer_->setColor(black);
        delete black;
    }
    if (statusFailed() || !has_file_) return;
    flushObjects();
    if (!statusFailed()) commit();
}

void PICTURE::loadTree() {
    ENGINE_ROUTINE;
    root_ = nullptr;
    takeTreeFromRoot();
    // The tree's objects lie in the first pages of a small object store: a
    // load of one of them reads the others with it, in one read.
    Q418_FILE* container = viewStore() ? viewStore()->viewContainer() : nullptr;
    if (container) container->expectPageRun(0, std::min(container->viewPageCount(), TREE_PAGES_READ_TOGETHER));
    PERS_OBJECT* object = nullptr;
    viewRoot(&object);
    if (container) container->expectPageRun(0, 0);
    if (statusFailed()) return;
    root_ = dynamic_cast<PICTURE_ROOT*>(object);
    if (!root_) {
        reportError(PERS_UNEXPECTED_CLASS, MSG_PERS_UNEXPECTED_CLASS, "PICTURE::loadTree( )");
        return;
    }
    takeTreeFromRoot();
}

void PICTURE::writeTree() {
    ENGINE_ROUTINE;
    if (has_file_) flushObjects();
}

PICTURE::~PICTURE() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // A picture that goes is no longer the session's current one.
    if (theSession) {
        PICTURE* current = nullptr;
        theSession->viewCurrentPicture(&current);
        if (current == this) theSession->setCurrentPicture(nullptr);
        if (theSession->viewLinkedPicture() == this) theSession->setLinkedPicture(nullptr);
    }
    // The outlines go first, while their shapes still live.
    rband_layer_.dropAllShapes();
    delete reveal_layer_;
    delete lens_preview_layer_;
    delete region_layer_;
    region_layer_ = nullptr;
    if (region_mask_store_) {
        region_mask_store_->freeData();
        delete region_mask_store_;
    }
    releaseSnapshotStore();
    if (on_own_file_) releaseOwnFile();  // so does a picture's own file
    if (has_file_) {
        // The file's objects go with it; the members that still point at
        // them (the selections, the rubber-band layer) only keep pointers.
        destroy();
        if (statusFailed()) clearError();
    } else {
        deleteTreeInMemory();
    }
    if (statusFailed()) clearError();
}

void PICTURE::deleteTreeInMemory() {
    // The groups first (each lets go of its members), then the layer (it
    // lets go of its graphics), the lists (they borrow their members), the
    // graphics given, and the lenses (a lens may still look at its region)
    // with the regions given with them and their shapes.
    // The root deletes the layers, the lists and its other objects; the
    // ops of the op list are the picture's.
    std::vector<GRAPHIC*> others;
    for (GRAPHIC* graphic : given_) {
        if (graphic->isGroup()) delete graphic;
        else others.push_back(graphic);
    }
    if (op_list_) {
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        for (op_list_->viewFirst(&member, &found); found; op_list_->viewNext(&member, &found)) delete member;
        op_list_->removeAll();
        if (statusFailed()) clearError();
    }
    delete root_;
    root_ = nullptr;
    takeTreeFromRoot();
    for (GRAPHIC* graphic : others) delete graphic;
    std::vector<REGION*> regions;
    for (const auto& lens : lenses_) {
        if (REGION* region = lens->viewRegion()) regions.push_back(region);
    }
    lenses_.clear();
    for (REGION* region : regions) {
        GEOM_COMP* shape = region->viewShape();
        delete region;
        delete shape;
    }
}

LENS_LIST* PICTURE::_viewLensList() noexcept { return current_layer_ ? current_layer_->viewLensList() : nullptr; }

GRAPHIC_LIST* PICTURE::_viewGraphicList() noexcept {
    return current_layer_ ? current_layer_->viewGraphicList() : nullptr;
}

void PICTURE::viewFastModeRefreshBBox(BBOX* out) const noexcept {
    *out = current_layer_ ? current_layer_->viewRefreshBBox() : BBOX();
}

void PICTURE::supplyPixels(CANVAS_LAYER* cv_layer_ptr, const BBOX& roi_bbox) {
    ENGINE_ROUTINE;
    if (on_own_file_) return supplyFilePixels(cv_layer_ptr, roi_bbox);
    if (!display_store_) return cv_layer_ptr->clear();
    // The tiles overwrite every pixel the store covers: the box is cleared
    // first only where it reaches past the store.
    BBOX store_box;
    display_store_->viewBBox(&store_box);
    if (roi_bbox.clippedTo(store_box) != roi_bbox) cv_layer_ptr->clear();
    Otype type = RGBA8;
    display_store_->viewPixelType(&type);
    const std::size_t cell = pixOpIndex(type, RGBA8, OP_COPY);
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    display_store_->viewTileRange(roi_bbox, &r0, &c0, &r1, &c1);
    // Each row's tiles read from the file at once, none beside the box.
    const PAGE_RUN_SCOPE announced{display_store_};
    for (std::int32_t r = r0; r <= r1; ++r) {
        expectTileRun(display_store_, r, c0, c1);
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            display_store_->viewTile(r, c, &tile);
            if (statusFailed()) return;
            cv_layer_ptr->updatePixels(tile, LONG_POINT(), pixOpTable[cell], blockOpTable[cell], 255, nullptr);
            if (statusFailed()) openLevel();
            display_store_->releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

void PICTURE::viewRegionMaskStore(PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    // Clears the region layer holds back are made before anyone reads.
    if (region_layer_) region_layer_->flushClears();
    if (!region_mask_store_) {
        auto* store = FAST_RASTER::make("PICTURE::viewRegionMaskStore( PIX_STORE** )");
        if (!store) return;
        // At the fast-mode factor, like the stores it masks.
        store->createWithColor(static_cast<std::uint32_t>(width_ > 0 ? width_ : 1),
                               static_cast<std::uint32_t>(height_ > 0 ? height_ : 1), RGBA8, 0.0f, nullptr, 0, 0,
                               std::max(fast_mode_factor_, std::int32_t{1}), 0);
        if (statusFailed()) {
            delete store;
            return;
        }
        region_mask_store_ = store;
    }
    *store_ptr = region_mask_store_;
}

void PICTURE::appendToLayer(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (!current_layer_) {
        reportInvalidInvocation("PICTURE::appendGraphic( GRAPHIC* )");
        return;
    }
    current_layer_->appendGraphic(graphic);
}

void PICTURE::appendGraphic(GRAPHIC* graphic) {
    ENGINE_ROUTINE;
    if (!graphic) return;
    appendToLayer(graphic);
    if (statusFailed()) return;
    keepGiven(graphic, "PICTURE::appendGraphic( GRAPHIC* )");
}

void PICTURE::keepGiven(GRAPHIC* graphic, const char* location) {
    ENGINE_ROUTINE;
    if (has_file_) {
        writeTree();
        return;
    }
    try {
        given_.push_back(graphic);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    }
}

void PICTURE::appendGroup(GROUP* group) {
    ENGINE_ROUTINE;
    if (!groups_) {
        reportInvalidInvocation("PICTURE::appendGroup( GROUP* )");
        return;
    }
    if (!group) return;
    groups_->addAtEnd(group);
    if (statusFailed()) return;
    keepGiven(group, "PICTURE::appendGroup( GROUP* )");
}

void PICTURE::softCommit() {
    ENGINE_ROUTINE;
    ++soft_commits;
    if (on_own_file_) return softCommitOwnFile();
    if (!has_file_) return;
    // The level that ends keeps the selections as they stand: an undo of
    // the step that follows brings them back.
    storeSelections();
    if (!statusFailed()) beginUndoLevel();
}

void PICTURE::rebuildFromOpLayers() {
    ENGINE_ROUTINE;
    ++rebuilds;
    if (!layer_lists_ || !display_store_) return;
    PERS_OBJECT* list = nullptr;
    Boolean found = FALSE;
    layer_lists_->viewLast(&list, &found);
    auto* layers = found ? dynamic_cast<OP_LAYER_LIST*>(list) : nullptr;
    if (!layers) return;
    PERS_OBJECT* member = nullptr;
    for (layers->viewFirst(&member, &found); found && !statusFailed(); layers->viewNext(&member, &found)) {
        if (auto* layer = dynamic_cast<OP_LAYER*>(member)) renderOpLayer(layer);
    }
}

void PICTURE::selectGraphic(INT_OBJECT* object, Boolean add) {
    ENGINE_ROUTINE;
    if (!object) return;
    // An operation is selected on its own, without a selection op.
    if (object->isOp()) {
        auto* operation = static_cast<BRED_OP*>(object);
        if (add) selectOperation(operation);
        else deselectOperation(operation);
        return;
    }
    auto* graphic = dynamic_cast<GRAPHIC*>(object);
    if (!graphic) return;
    SELECT_OP op;
    if (statusFailed()) return;
    if (!add && theSession && theSession->viewToolManager()) theSession->viewToolManager()->popTemporaryTool();
    if (statusFailed()) return;
    op.setSelectMode(add ? SELECT_MODE_ADD : SELECT_MODE_REMOVE);
    if (GRAPHIC* group = graphic->viewGroup()) op.setGivenGroup(static_cast<GROUP*>(group));
    else op.setGivenGraphic(graphic);
    // Through the current window when it shows this picture; another
    // window's picture is never the one changed.
    BRED* current = nullptr;
    if (theSession) theSession->viewCurrentBred(&current);
    if (current && current->viewPicture() == this) {
        theSession->performOnCurrentBred(&op);
        return;
    }
    BRED own(this);
    op.performOn(&own);
}

// ---------------------------------------------------------------------------
// What op layers ask while they replay

void PICTURE::viewOpLayerPosition(OP_LAYER* layer, std::int32_t* position) {
    ENGINE_ROUTINE;
    *position = -1;
    if (!layer_lists_) return;
    PERS_OBJECT* last = nullptr;
    Boolean found = FALSE;
    layer_lists_->pushCursor();
    if (statusFailed()) return;
    layer_lists_->viewLast(&last, &found);
    layer_lists_->popCursor();
    if (!found || statusFailed()) return;
    *position = positionIn(dynamic_cast<OP_LAYER_LIST*>(last), layer);
}

void PICTURE::viewFirstLayerBBox(BBOX* out) const noexcept {
    if (!replay_box_.isEmpty()) *out = replay_box_;
    else viewBBox(out);
}

void PICTURE::renderOpLayer(OP_LAYER* layer) {
    ENGINE_ROUTINE;
    if (!layer) return;
    // A higher layer replays into its own store and is composed over the
    // layers below it.
    if (viewOpLayerIndex(layer) > 0) {
        PIX_STORE* work = nullptr;
        _viewWorkPixStore(&work);
        if (work && work->viewLayerLevelCount() >= 0) return replayOpLayer(layer);
    }
    if (canReplayLayers() && !replaying_) {
        // A picture with stores of its own replays the layer's graphics from
        // its base store and copies the changed part into its work store.
        BBOX whole;
        viewBBox(&whole);
        const BBOX changed = layer->viewRenderBBox().clippedTo(whole);
        if (changed.isEmpty()) return;
        BBOX replay = layer->viewRefreshBBox();
        replay.expandToInclude(changed);
        layer->growBackward(this, replay);
        if (statusFailed()) return;
        _replay(changed, replay.clippedTo(whole), layer->viewGraphicList(), nullptr, nullptr, FALSE);
        return;
    }
    BBOX whole, box;
    viewBBox(&whole);
    layer->viewRenderBBox().intersect(whole, box);
    if (box.isEmpty()) return;
    const BBOX saved = replay_box_;
    replay_box_ = box;
    layer->pushMemberCursor();
    if (!statusFailed()) {
        GRAPHIC* graphic = nullptr;
        Boolean found = FALSE;
        for (layer->viewFirstMember(&graphic, &found); found && !statusFailed(); layer->viewNextMember(&graphic, &found))
            if (graphic) graphic->replayOn(this);
        if (statusFailed()) openLevel();
        layer->popMemberCursor();
    }
    replay_box_ = saved;
}

// ---------------------------------------------------------------------------
// Undo levels

void PICTURE::undo(Boolean* done) {
    *done = FALSE;
    if (on_own_file_) return stepOwnLevel(true, done);
    shiftLevel([&] { PERS_OBJECT_FILE::undo(done); });
}

void PICTURE::redo(Boolean* done) {
    *done = FALSE;
    if (on_own_file_) return stepOwnLevel(false, done);
    shiftLevel([&] { PERS_OBJECT_FILE::redo(done); });
}

void PICTURE::undoAll() {
    if (on_own_file_) return stepAll(TRUE);
    shiftLevel([&] { PERS_OBJECT_FILE::undoAll(); });
}

void PICTURE::redoAll() {
    if (on_own_file_) return stepAll(FALSE);
    shiftLevel([&] { PERS_OBJECT_FILE::redoAll(); });
}

void PICTURE::rollback() { _rollback(); }

void PICTURE::remove() {
    ENGINE_ROUTINE;
    if (on_own_file_) return removeOwnFile();
    if (!has_file_) return;
    dropTreeUsers();
    if (statusFailed()) return;
    destroy();
    if (statusFailed()) return;
    has_file_ = FALSE;
    root_ = nullptr;
    takeTreeFromRoot();
    lens_count = 0;
}

void PICTURE::dropTreeUsers() {
    ENGINE_ROUTINE;
    // The outlines and shown regions go whatever the selection's mode (the
    // regions' boxes wait to be redrawn).
    hideSelectionOutline();
    if (statusFailed()) return;
    if (region_layer_) region_layer_->removeAllRegions(FALSE);
    if (statusFailed()) return;
    dropSelection(FALSE);
    if (statusFailed()) return;
    viewSecondSelection()->clear(FALSE);
    rband_layer_.removeAllShapes(RBAND_KIND_LENS);
    rband_layer_.removeAllShapes(RBAND_KIND_KNOT_EDITING);
    if (region_layer_) region_layer_->dropAllRegions();
}

void PICTURE::shiftLevel(const std::function<void()>& shift, bool write_first) {
    ENGINE_ROUTINE;
    if (!has_file_) return;
    const std::int32_t folded = countFoldedGraphics();
    if (statusFailed()) return;
    // What points into the tree goes before the file unloads it.
    dropTreeUsers();
    if (statusFailed()) return;
    // Changes not yet written belong to the level left (a rollback drops
    // them).
    if (write_first) writeTree();
    if (statusFailed()) return;
    // The region layer's damage gathered so far (the regions just dropped
    // among it) still has to be redrawn over the level reached.
    BBOX damage_a, damage_b;
    viewRegionLayerBoxes(&damage_a, &damage_b);
    // A step that changed no object keeps them loaded: the tree stands, and
    // the selections dropped above come back from what the level stored.
    const std::uint64_t unloads = viewUnloadCount();
    shift();
    if (statusFailed()) return;
    const bool reloaded = viewUnloadCount() != unloads || !root_;
    if (reloaded) loadTree();
    else restoreSelections();
    if (statusFailed()) return;
    BBOX loaded_a, loaded_b;
    viewRegionLayerBoxes(&loaded_a, &loaded_b);
    BBOX a = loaded_a, b = loaded_b;
    a.expandToInclude(damage_a);
    b.expandToInclude(damage_b);
    if (!(a == loaded_a) || !(b == loaded_b)) setRegionLayerBoxes(a, b);
    LENS_LIST* lenses = _viewLensList();
    lens_count = lenses ? lenses->viewCount() : 0;
    // A step across a fold: the frozen pixels follow the marks (a tree
    // kept loaded is the one counted).
    if (reloaded && countFoldedGraphics() != folded) refreezeFolded();
}
