// The mask scene: a picture drawn by the user and written back into a lens's
// mask (the protocol is in the header), and the picture's side of it.
#include "engine/model/picture/mask_scene.h"

#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/color_fill.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/lens_editor_services.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Turns a lens's mask into a picture that can be painted on, and the painted result back into a
// mask. create() fills the scene from the lens's grey mask, its paste mask or plain white, and
// records in mask_box_ where the scene lies in the edited picture. That offset converts
// coordinates both ways in the later steps. updateMask() writes the scene back through
// writeMask(), and takeSelection() copies the edited picture's stencil in as a new lens. Both need
// the editor_ and lens_ that create() sets. PICTURE_DIRECTORY::createMaskScene() makes a scene on
// a file and cleans up if that fails.
constexpr const char* LOC_CREATE = "MASK_SCENE::create( Otype, LENS_EDITOR *, LENS * )";
constexpr const char* LOC_UPDATE = "MASK_SCENE::updateMask( )";
constexpr const char* LOC_TAKE = "MASK_SCENE::takeSelection( )";
constexpr const char* LOC_RESTORE = "MASK_SCENE::restoreLens( )";

// The fill op the scene paints a paste mask with, and the one it reads
// back: the session's cached paint op.
constexpr const char* PAINT_GETTER = "PaintOp";
constexpr std::int16_t PAINT_KIND = 39;

// The box of a shape, truncated.
BBOX shapeBox(GEOM_COMP* shape) {
    // A null shape answers the box just as BBOX's constructor leaves it.
    BBOX box;
    if (shape) shape->viewBBox(box);
    return box;
}

// The current op-layer list of the picture's root (null: none).
OP_LAYER_LIST* currentLayerList(PICTURE* picture) {
    OP_LAYER_LIST* list = nullptr;
    if (PICTURE_ROOT* root = picture->viewPictureRoot()) root->viewCurrentOpLayerList(&list);
    return list;
}

// Makes the window current (when it is another), telling the tool windows.
void makeCurrentBred(BRED* bred) {
    ENGINE_ROUTINE;
    if (!theSession) return;
    BRED* current = nullptr;
    theSession->viewCurrentBred(&current);
    // Nothing is broadcast when the window is already current. updateMask() may also pass a null
    // former window, which is ignored here.
    if (!bred || bred == current) return;
    theSession->setCurrentBred(bred);
    if (statusFailed()) return;
    theSession->broadcastChange(CHANGE_PICTURE);
}

// A store of the session's scratch manager, let go with it.
struct SCRATCH_DELETER {
    void operator()(PIX_STORE* store) const noexcept {
        if (theSession) theSession->deleteScratchStore(store);
    }
};
using SCRATCH_STORE = std::unique_ptr<PIX_STORE, SCRATCH_DELETER>;

// A scratch store of the source's size holding its pixels laid out again:
// with to_pairs the grey bytes of a mask become opaque grey pixels (GRAYA8,
// the scene's type), otherwise the grey of the scene's pixels becomes a
// mask's bytes (GRAY8). Null after a failure.
SCRATCH_STORE regrey(PIX_STORE* from, bool to_pairs, const char* location) {
    ENGINE_ROUTINE;
    if (!theSession || !from) {
        reportInvalidInvocation(location);
        return {};
    }
    BBOX box;
    from->viewBBox(&box);
    const std::int32_t w = box.viewWidth(), h = box.viewHeight();
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint8_t> in, out;
    try {
        // Sizes follow from one byte per pixel for GRAY8 and two for GRAYA8.
        in.resize(n * (to_pairs ? 1 : 2));
        out.resize(n * (to_pairs ? 2 : 1));
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return {};
    }
    // A source without pixels is refused before the empty buffers are handed on.
    if (n == 0) {
        reportInvalidInvocation(location);
        return {};
    }
    from->copyToPixelBuffer(to_pairs ? GRAY8 : GRAYA8, box, reinterpret_cast<char*>(in.data()), TRUE);
    if (statusFailed()) return {};
    if (to_pairs) {
        for (std::size_t i = 0; i < n; ++i) {
            // The opacity byte comes first in each pair, then the grey: a mask byte of 40 becomes
            // 255, 40. The way back reads the second byte and ignores the opacity.
            out[2 * i] = 255;
            out[2 * i + 1] = in[i];
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = in[2 * i + 1];
    }
    SCRATCH_STORE store(theSession->makeScratchStore(location));
    if (!store) return {};
    const Otype type = to_pairs ? GRAYA8 : GRAY8;
    store->createBlank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), type, 0, 0, 0);
    if (statusFailed()) return {};
    // The box's edges are inclusive, so a store 100 wide is filled from 0 to 99.
    store->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(out.data()), FALSE);
    if (statusFailed()) return {};
    return store;
}

}  // namespace

// ---------------------------------------------------------------------------
// The picture's side

Boolean PICTURE::isProgramFile() {
    if (isDiscardOnClose()) return TRUE;
    if (!theSession || !viewStore() || !viewStore()->viewPath()) return FALSE;
    const char* text = viewStore()->viewPath()->viewString();
    if (text[0] == '\0') return FALSE;
    // A question only: a scratch folder that cannot be made answers FALSE
    // and leaves nothing reported.
    ENGINE_ROUTINE;
    // The question may be asked while a failure is pending. A new level keeps that failure apart
    // from whatever viewScratchPath() reports.
    if (statusFailed()) openLevel();
    VL_PATH* folder = nullptr;
    theSession->viewScratchPath(&folder);
    if (statusFailed()) clearError();
    if (!folder || folder->viewString()[0] == '\0') return FALSE;
    // Out of memory while comparing: not known to be the program's, so the
    // file stays.
    try {
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(text).parent_path();
        // equivalent() compares the directories themselves, not their spelling, so two different
        // paths to the same folder match. A file in a subfolder of the scratch folder does not
        // count, and an error, such as a parent that does not exist, answers FALSE.
        const bool inside = std::filesystem::equivalent(parent, std::filesystem::path(folder->viewString()), ec);
        return inside && !ec ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

// ---------------------------------------------------------------------------
// MASK_SCENE

MASK_SCENE::MASK_SCENE(VL_PATH* path) : PICTURE(path, 0.0) {}

MASK_SCENE::MASK_SCENE(std::int32_t width, std::int32_t height) : PICTURE(width, height) {}

MASK_SCENE::~MASK_SCENE() {
    // The preview layer points at the edited picture. It lets go here, before the PICTURE base is
    // destroyed.
    if (LENS_PREVIEW_LAYER* layer = viewLensPreviewLayer()) layer->clearSource();
}

// Null until create() has run to its end, because the layer's source is set there last.
PICTURE* MASK_SCENE::viewSourcePicture() const noexcept {
    LENS_PREVIEW_LAYER* layer = viewLensPreviewLayer();
    return layer ? layer->viewSource() : nullptr;
}

// The shared check of the public steps: it reports under the caller's location, so a caller just
// returns on null.
PICTURE* MASK_SCENE::editedPicture(const char* location) const {
    PICTURE* edited = editor_ ? editor_->viewEditedPicture() : nullptr;
    if (!edited || !lens_) {
        reportInvalidInvocation(location);
        return nullptr;
    }
    return edited;
}

// Copies a region of the edited picture into the scene as a lens. Once addLens() succeeds the copy
// belongs to the scene; before that, a failure has to delete it here.
LENS* MASK_SCENE::addRegionCopy(REGION* region) {
    ENGINE_ROUTINE;
    OP_RASTER_MGR* mgr = nullptr;
    viewOpRasterMgr(&mgr);
    REGION* copy = nullptr;
    region->duplicate(mgr, &copy);
    if (statusFailed() || !copy) return nullptr;
    const auto dropCopy = [copy] {
        openLevel();
        if (!copy->isAttached()) {
            // The shape is fetched before its region is deleted, because it is deleted separately.
            // A copy that is already attached is left alone.
            GEOM_COMP* shape = copy->viewShape();
            delete copy;
            delete shape;
        }
        clearError();
    };
    // From picture to scene coordinates: with mask_box_ at left 120, top 80, a point at (150, 100)
    // lands on (30, 20).
    copy->moveBy(FLOAT_POINT(static_cast<float>(-mask_box_.left), static_cast<float>(-mask_box_.top)));
    if (statusFailed()) {
        dropCopy();
        return nullptr;
    }
    LENS* lens = nullptr;
    addLens(copy, &lens);
    if (statusFailed() || !lens) {
        dropCopy();
        return nullptr;
    }
    return lens;
}

void MASK_SCENE::create(Otype pix_type, LensEditorService* editor, LENS* lens) {
    ENGINE_ROUTINE;
    // Both fields are set before the check, since editedPicture() reads them.
    editor_ = editor;
    lens_ = lens;
    PICTURE* edited = editedPicture(LOC_CREATE);
    if (!edited) return;
    REGION* region = lens->viewRegion();
    LENS_MASK* lens_mask = region ? region->viewLensMask() : nullptr;
    ATTENUATOR* grey = lens_mask ? lens_mask->viewGrayMask() : nullptr;

    BBOX box;
    // A grey mask may cover another area than the lens, so its own shape gives the box; without
    // one the lens's region does.
    if (grey) {
        GEOM_COMP* shape = nullptr;
        lens_mask->viewShape(&shape);
        if (statusFailed()) return;
        box = shapeBox(shape);
    } else {
        lens->viewRegionBBox(&box);
    }
    // Only the right and bottom edges move, so the left and top used as the scene's offset stay
    // exact. An empty box is not widened.
    if (!box.isEmpty()) {
        box.right += 1;
        box.bottom += 1;
    }
    mask_box_ = box;

    PIX_STORE* grey_store = nullptr;
    if (grey) grey->viewMaskPixStore(&grey_store);
    if (statusFailed()) return;
    if (grey_store) {
        SCRATCH_STORE pixels = regrey(grey_store, true, LOC_CREATE);
        if (!pixels) return;
        PICTURE::create(pixels.get(), pix_type);
        if (statusFailed()) return;
    } else {
        // White holds nothing back, so a lens without a mask starts on a plain white scene. Black
        // marks where the lens is held back.
        RGB_COLOR white;
        white.setRGB(1.0f, 1.0f, 1.0f);
        if (statusFailed()) return;
        PICTURE::create(static_cast<std::uint32_t>(box.viewWidth()), static_cast<std::uint32_t>(box.viewHeight()),
                        pix_type, 72.0f, &white);
        if (statusFailed()) return;
        PASTE_MASK* paste = lens_mask ? lens_mask->viewPasteMask() : nullptr;
        REGION* pasted = paste ? paste->viewRegion() : nullptr;
        if (pasted) {
            // The paste mask drawn as the user would: one lens over its
            // region, filled black at full opacity.
            auto* cached = dynamic_cast<GRAPHIST_GI_OP*>(viewCachedObject(PAINT_GETTER));
            if (statusFailed()) return;
            if (!cached) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
                return;
            }
            // The session's cached op is duplicated because its colour and opacity are changed
            // below, and the cached one must keep its own.
            OP_RASTER_MGR* mgr = nullptr;
            viewOpRasterMgr(&mgr);
            BRED_OP* copy = nullptr;
            Boolean is_new = FALSE;
            cached->duplicate(mgr, &copy, &is_new);
            if (statusFailed()) return;
            // owner deletes the duplicate at the end of the block, also after addOp() has
            // succeeded.
            std::unique_ptr<BRED_OP> owner(copy);
            // Both pointers are views of the same op: one sets opacity, shape and brush, the other
            // the colour.
            auto* paint = dynamic_cast<GRAPHIST_GI_OP*>(copy);
            auto* fill = dynamic_cast<COLOR_FILL*>(copy);
            if (!paint || !fill) {
                reportInvalidInvocation(LOC_CREATE);
                return;
            }
            RGB_COLOR black;
            black.setRGB(0.0f, 0.0f, 0.0f);
            if (statusFailed()) return;
            fill->setFillSource(&black);
            if (statusFailed()) return;
            paint->setOpacity(1.0f);
            LENS* scene_lens = addRegionCopy(pasted);
            if (!scene_lens) return;
            // The shape comes from the scene's lens, not from the pasted region, because only the
            // copy has been moved into scene coordinates.
            paint->setShapeAndBrush(scene_lens->viewRegion()->viewShape(), GRAPHIST_GI_OP::viewDefaultFillInterp());
            if (statusFailed()) return;
            scene_lens->addOp(paint, mgr, nullptr, this);
            if (statusFailed()) return;
            BBOX lens_box;
            scene_lens->viewRegionBBox(&lens_box);
            // noteGraphicChange() works out the two boxes that updateArea() then needs, so the
            // order is fixed.
            BBOX changed, replay;
            noteGraphicChange(scene_lens, static_cast<BRED_OP*>(nullptr), lens_box, &changed, &replay, 1);
            if (statusFailed()) return;
            updateArea(&changed, &replay);
            if (statusFailed()) return;
        }
    }
    // The source comes last, so a scene whose creation failed never shows the edited picture. The
    // negative offset is the same shift that addRegionCopy() applies.
    if (LENS_PREVIEW_LAYER* layer = viewLensPreviewLayer())
        layer->setSource(edited, LONG_POINT(-mask_box_.left, -mask_box_.top));
}

// Refreshes the preview over the whole scene; neither the scene's pixels nor the lens's mask
// change.
void MASK_SCENE::redisplay() {
    ENGINE_ROUTINE;
    LENS_PREVIEW_LAYER* layer = viewLensPreviewLayer();
    if (!layer) return;
    BBOX whole;
    viewBBox(&whole);
    layer->updateDisplay(whole, FALSE);
}

void MASK_SCENE::restoreLens() {
    ENGINE_ROUTINE;
    PICTURE* edited = editedPicture(LOC_RESTORE);
    if (!edited) return;
    // The id is read before the rollback, because the lens is looked up afresh afterwards and the
    // old pointer is not relied on. Code that runs after this method must read lens_ again.
    const std::int32_t id = lens_->viewId();
    edited->softRollback();
    if (statusFailed()) return;
    PERS_OBJECT* object = nullptr;
    edited->viewObject(id, &object);
    if (statusFailed()) return;
    auto* lens = dynamic_cast<LENS*>(object);
    if (!lens) {
        reportInvalidInvocation(LOC_RESTORE);
        return;
    }
    lens_ = lens;
}

// TRUE when the scene is no more than one black, fully opaque shape, the form create() gives a
// paste mask. writeMask() can then keep it as a shape; anything else is written as grey pixels. A
// failure answers FALSE too and stays reported.
Boolean MASK_SCENE::isPlainShapeMask() {
    ENGINE_ROUTINE;
    REGION* target = lens_ ? lens_->viewRegion() : nullptr;
    if (target && target->hasGrayMask()) return FALSE;
    OP_LAYER_LIST* layers = currentLayerList(this);
    if (!layers || layers->viewCount() != 1) return FALSE;
    GRAPHIC_LIST* graphics = nullptr;
    LENS_LIST* lenses = nullptr;
    viewGraphicList(&graphics);
    viewLensList(&lenses);
    // One graphic and one lens together mean that the lens is the sole graphic, with nothing else
    // drawn beside it.
    if (!graphics || !lenses || graphics->viewCount() != 1 || lenses->viewCount() != 1) return FALSE;
    PERS_OBJECT* member = nullptr;
    lenses->viewAt(0, &member);
    if (statusFailed()) return FALSE;
    auto* lens = dynamic_cast<LENS*>(member);
    if (!lens) return FALSE;
    const std::vector<BRED_OP*> ops = lens->viewOps();
    if (ops.size() != 1 || ops[0]->viewKind() != PAINT_KIND) return FALSE;
    auto* paint = dynamic_cast<GRAPHIST_GI_OP*>(ops[0]);
    auto* fill = dynamic_cast<COLOR_FILL*>(ops[0]);
    if (!paint || !fill) return FALSE;
    GEOM_INTERP* interp = paint->viewBrush();
    float opacity = 0.0f;
    paint->viewOpacity(&opacity);
    COLOR* colour = fill->viewFillSource();
    // The comparison is exact: a fill at opacity 0.99 is no plain shape and goes the grey way.
    if (!interp || interp->interpKind != GEOM_INTERP_KIND_FILL || opacity != 1.0f || !colour) return FALSE;
    int hue = 0;
    // value starts at 1, so a colour that is not filled in does not pass for black. Hue and
    // saturation do not matter, since value 0 is black with any of them.
    float saturation = 0.0f, value = 1.0f;
    colour->getHSV(&hue, &saturation, &value);
    if (statusFailed() || value != 0.0f) return FALSE;
    REGION* region = lens->viewRegion();
    // A region with an opacity spread has no hard edge that a shape alone could carry.
    return region && !region->viewOpacitySpread() ? TRUE : FALSE;
}

void MASK_SCENE::writeMask(PICTURE* edited) {
    ENGINE_ROUTINE;
    // A second update first takes back the one before, so masks do not pile up on the lens. The
    // softCommit() below then sets the point the next rollback returns to, which is why it must
    // come before the mask is changed.
    if (mask_applied_) {
        restoreLens();
        if (statusFailed()) return;
    }
    OP_RASTER_MGR* mgr = nullptr;
    edited->viewOpRasterMgr(&mgr);
    // Read after restoreLens(), which may have replaced lens_.
    REGION* region = lens_->viewRegion();
    if (!region) {
        reportInvalidInvocation(LOC_UPDATE);
        return;
    }
    const LONG_POINT origin(mask_box_.left, mask_box_.top);
    edited->softCommit();
    if (statusFailed()) return;
    GEOM_COMP* old_shape = nullptr;
    if (region->viewLensMask()) {
        region->viewMaskShape(&old_shape);
        if (statusFailed()) return;
        // The old outline is taken off the layer while the region still has the mask it belongs
        // to.
        if (old_shape) edited->viewRbandRendLayer()->removeShape(old_shape, 1);
        if (statusFailed()) return;
    }

    if (isPlainShapeMask()) {
        // The one black shape becomes a paste mask: the lens holds its
        // result back inside the shape, as a grey mask of 0 there would.
        LENS_LIST* lenses = nullptr;
        viewLensList(&lenses);
        PERS_OBJECT* member = nullptr;
        lenses->viewAt(0, &member);
        if (statusFailed()) return;
        // The unchecked cast rests on isPlainShapeMask(), which has just tested the same member.
        REGION* shape_region = static_cast<LENS*>(member)->viewRegion();
        const FLOAT_POINT there(static_cast<float>(origin.x), static_cast<float>(origin.y));
        // The scene's own region is moved, not a copy: a corner at (30, 20) goes to (150, 100) for
        // an origin of (120, 80), and the opposite move below brings it back.
        shape_region->moveBy(there);
        if (statusFailed()) return;
        region->addPasteMask(mgr, shape_region, FALSE);
        // The scene's lens goes back whatever the add did; a failed add
        // stays the one reported.
        const bool failed = statusFailed();
        if (failed) openLevel();
        shape_region->moveBy(FLOAT_POINT(-there.x, -there.y));
        if (failed || statusFailed()) return;
    } else {
        PIX_STORE* work = nullptr;
        viewWorkPixStore(&work);
        SCRATCH_STORE pixels = regrey(work, false, LOC_UPDATE);
        if (!pixels) return;
        // Scene pixel (0, 0) lies at the box's left and top, so that is where the grey mask is
        // placed.
        const FLOAT_POINT at(static_cast<float>(origin.x), static_cast<float>(origin.y));
        region->addGrayMask(pixels.get(), mgr, &at);
    }
    if (statusFailed()) return;
    // The new mask joins the edited picture's file as an added lens does.
    if (edited->hasObjectFile()) edited->flushObjects();
    if (statusFailed()) return;

    // The ops and the region layer learn of the new mask before updateArea() redraws the picture.
    lens_->invalidateOps();
    if (statusFailed()) return;
    if (REGION_LAYER* layer = edited->viewRegionLayer()) layer->updateRegion(region, FALSE);
    if (statusFailed()) return;
    BBOX changed, replay;
    edited->noteGraphicChange(lens_, static_cast<BRED_OP*>(nullptr), mask_box_, &changed, &replay, 1);
    if (statusFailed()) return;
    edited->updateArea(&changed, &replay);
    if (statusFailed()) return;
    mask_applied_ = TRUE;
    // The outline is asked for again, since old_shape belonged to the former mask.
    GEOM_COMP* shape = nullptr;
    region->viewMaskShape(&shape);
    if (statusFailed()) return;
    if (shape) edited->viewRbandRendLayer()->addShape(shape, 1, FALSE);
}

// The steps that change the mask sit in writeMask(), so that its many early returns all come back
// here and the former window is restored.
void MASK_SCENE::updateMask() {
    ENGINE_ROUTINE;
    PICTURE* edited = editedPicture(LOC_UPDATE);
    if (!edited) return;
    BRED* previous = nullptr;
    if (theSession) theSession->viewCurrentBred(&previous);
    makeCurrentBred(editor_->viewEditorBred());
    if (statusFailed()) return;
    writeMask(edited);
    // The former window comes back also after a failure, which stays.
    const bool failed = statusFailed();
    if (failed) openLevel();
    makeCurrentBred(previous);
    // An error from switching back is dropped only when an earlier failure is being kept;
    // otherwise it stays reported.
    if (failed) clearError();
}

void MASK_SCENE::takeSelection() {
    ENGINE_ROUTINE;
    PICTURE* edited = editedPicture(LOC_TAKE);
    if (!edited) return;
    REGION* stencil = nullptr;
    edited->viewStencil(&stencil);
    // No stencil means nothing is selected, which is no error; the scene's own selection is left
    // as it was.
    if (statusFailed() || !stencil) return;
    dropSelection(TRUE);
    if (statusFailed()) return;
    if (SELECTION* second = viewSecondSelection()) second->clear(FALSE);
    if (statusFailed()) return;
    LENS* lens = addRegionCopy(stencil);
    if (!lens) return;
    SELECT_OP select;
    if (!statusFailed()) {
        select.setSelectMode(SELECT_MODE_ADD);
        select.setGivenGraphic(lens);
        // The op acts on the current window and nothing here switches to the scene's, so that one
        // has to be current already. Without a session the lens is added but not selected.
        if (theSession) theSession->performOnCurrentBred(&select);
        // The op ends with this routine while the lens lives on in the scene, so it gives up its
        // pointer first.
        select.setGivenGraphic(nullptr);
    }
    if (!statusFailed()) return;
    // The new lens goes again; the failure stays.
    openLevel();
    // Region and shape are fetched while the lens still leads to them. They are deleted only if
    // removeLens() really detached the lens; otherwise the scene still owns them.
    REGION* region = lens->viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    removeLens(lens);
    if (!lens->isAttached()) {
        delete lens;
        delete region;
        delete shape;
    }
    clearError();
}

// ---------------------------------------------------------------------------
// The scene's file in a picture directory

void PICTURE_DIRECTORY::createMaskScene(const char* name, MASK_SCENE** result, LensEditorService* editor,
                                        LENS* lens) {
    ENGINE_ROUTINE;
    constexpr const char* LOC_MAKE = "PICTURE_DIRECTORY:createMaskScene( char *,MASK_SCENE*,PICTURE **,LENS * )";
    VL_PATH path;
    // buildPath() gets the location for its report, and *result stays untouched on this and each
    // other failure.
    if (!buildPath(name, &path, LOC_MAKE)) return;
    auto* scene = new (std::nothrow) MASK_SCENE(&path);
    if (!scene) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MAKE);
        return;
    }
    // A constructor cannot return a failure, so the status is checked before create(). Either step
    // failing leads to the cleanup below.
    if (!statusFailed()) scene->create(MASK_SCENE::PIXEL_TYPE, editor, lens);
    if (!statusFailed()) {
        *result = scene;
        return;
    }
    // The scene goes with what it wrote; the failure stays.
    // Only a file the scene created is removed (a file already at the
    // name was refused before anything was written).
    openLevel();
    // The file is removed through the scene, so this has to come before the scene is deleted.
    if (scene->viewFullStore()) scene->remove();
    clearError();
    delete scene;
    clearError();
}
