/*
 * Holds a rectangle of pixels in a store that the clip owns through link 1, with a copy of the
 * store's box in the body. createFromStore drops the old store, has create make a new one, then
 * copies, commits and closes; createFromObject wraps that in an open and close of the source.
 * Failures travel on the status stack, which the steps test before going on. makePicture turns the
 * store into a picture of the session's scratch folder.
 */
#include "engine/libraries/clips/image_clip.h"

#include <cmath>
#include <new>
#include <utility>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster_file.h"

namespace {
constexpr const char* LOC_CREATE =
    "IMAGE_CLIP::create( const BBOX& store_bbox, Otype pix_type,\t\t\t\t\tOP_RASTER_MGR* op_raster_mgr_ptr )";

SCRATCH_MANAGER* sessionScratch() {
    SCRATCH_MANAGER* scratch = nullptr;
    if (theSession) theSession->viewScratchManager(&scratch);
    return scratch;
}

// For example, 10.2 to 20 spans 9.8 and gives 10; equal edges give 0.
std::uint32_t roundedSide(float low, float high) noexcept {
    if (low > high) return 0;
    const double side = std::ceil(static_cast<double>(high) - static_cast<double>(low));
    return side <= 0.0 ? 0u : static_cast<std::uint32_t>(side);
}

// The session's progress range, ended on every road.
struct ProgressRange {
    ProgressRange() {
        if (theSession) theSession->progressBegin();
    }
    // May run after a failure: that is set aside so progressEnd still balances progressBegin, and
    // a failure of progressEnd itself is dropped.
    ~ProgressRange() {
        if (!theSession) return;
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        theSession->progressEnd();
        if (statusFailed()) clearError();
    }
    // progressReport can itself leave a failure, hence the status test after each call in
    // createFromStore.
    static void report(float fraction) {
        if (theSession && !statusFailed()) theSession->progressReport(fraction);
    }
};
}  // namespace

IMAGE_CLIP::IMAGE_CLIP(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A clip loaded from a file keeps the box in its body; just a new one gets the empty box.
    if (statusFailed() || viewFile() || !std::as_const(*this).viewBody()) return;
    setBodyBBox(BOX_OFFSET, BBOX());
}

IMAGE_CLIP::~IMAGE_CLIP() {
    if (isUnloaded() || !std::as_const(*this).viewBody()) return;
    dropStore();
}

void IMAGE_CLIP::dropStore() noexcept {
    PIX_STORE* store = viewPixStore();
    if (!store) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    setLinkAt(STORE_LINK, nullptr);
    // An attached store, a RASTER_FILE, or any store when there is no session is deleted here; the
    // rest go back through the session.
    if (store->isAttached() || dynamic_cast<RASTER_FILE*>(store) || !theSession) {
        store->_resetGeometry();
        delete store;
    } else {
        // A temporary store of the scratch manager leaves its list too.
        theSession->deleteScratchStore(store);
    }
    if (statusFailed()) clearError();
}

PIX_STORE* IMAGE_CLIP::viewPixStore() const noexcept {
    return viewBody() ? dynamic_cast<PIX_STORE*>(viewLinkSlot(STORE_LINK).object) : nullptr;
}

BBOX IMAGE_CLIP::viewStoreBBox() const noexcept { return viewBody() ? viewBodyBBox(BOX_OFFSET) : BBOX(); }

void IMAGE_CLIP::create(float top, float left, float right, float bottom, Otype type, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    ProgressRange range;
    PIX_STORE* store = nullptr;
    if (mgr) {
        store = new (std::nothrow) RASTER_FILE(
            Boolean{TRUE}, mgr->viewObjectFile(),
            ImplConstr::detached(RASTER_FILE::CLASS_ID, RASTER_FILE::BODY_SIZE, RASTER_FILE::LINK_SIZE));
        // The constructor reports failure through the status; the store is not linked yet, so it
        // must be deleted here.
        if (store && statusFailed()) {
            delete store;
            return;
        }
    } else if (SCRATCH_MANAGER* scratch = sessionScratch()) {
        scratch->viewTmpStore(&store, FALSE);
        if (statusFailed()) return;
    }
    if (!store) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE);
        return;
    }
    // Linked before its pixels are made: if createWithColor fails, the clip still owns the store
    // and dropStore can free it.
    setLinkAt(STORE_LINK, store);
    const std::uint32_t height = roundedSide(top, bottom);
    const std::uint32_t width = roundedSide(left, right);
    if (width > 0 && height > 0) store->createWithColor(width, height, type, 72.0f, nullptr, 0, 0, 1, 0);
    if (statusFailed()) return;
    BBOX box;
    store->viewBBox(&box);
    setBodyBBox(BOX_OFFSET, box);
}

void IMAGE_CLIP::createFromStore(PIX_STORE* source, OP_RASTER_MGR* mgr, std::int16_t copy_mode, std::int32_t channel) {
    ENGINE_ROUTINE;
    if (statusFailed() || !source) return;
    ProgressRange range;
    BBOX effective, whole;
    source->viewEffectiveBBox(&effective);
    source->viewBBox(&whole);
    if (effective.isEmpty()) effective = whole;
    // create overwrites link 1 without freeing what it held, so the old store goes first.
    dropStore();
    Otype type = GRAYA8;
    if (channel < 0) source->viewPixelType(&type);
    if (statusFailed()) return;
    ProgressRange::report(0.4f);
    if (statusFailed()) return;
    // Box edges are inclusive, so half a pixel is added for roundedSide to count the last one:
    // left 0 and right 9 give 9.5, rounded up to 10, where 9 would lose a column.
    create(static_cast<float>(whole.top), static_cast<float>(whole.left), static_cast<float>(whole.right) + 0.5f,
           static_cast<float>(whole.bottom) + 0.5f, type, mgr);
    if (statusFailed()) return;
    ProgressRange::report(0.95f);
    if (statusFailed()) return;
    PIX_STORE* store = viewPixStore();
    if (!store || !store->isSet()) return;
    LONG_POINT at(whole.left, whole.top);
    // A channel goes into the grey byte (an alpha channel, 0, into the
    // alpha byte).
    const std::int32_t target = channel < 0 ? -1 : (channel == 0 ? 0 : 1);
    store->copyFrom(source, effective, at, 1.0f, channel, target, copy_mode);
    if (statusFailed()) return;
    ProgressRange::report(1.0f);
    if (statusFailed()) return;
    store->commit();
    if (!statusFailed()) store->close(FALSE);
}

void IMAGE_CLIP::createFromObject(PERS_OBJECT* object, OP_RASTER_MGR* mgr, std::int16_t copy_mode,
                                  std::int32_t channel) {
    ENGINE_ROUTINE;
    if (statusFailed() || !object) return;
    auto* store = dynamic_cast<PIX_STORE*>(object->viewLinkSlot(1).object);
    if (!store) return;
    store->open(TRUE);
    if (statusFailed()) return;
    createFromStore(store, mgr, copy_mode, channel);
    const bool failed = statusFailed();
    // The source must be closed even when the copy failed. The copy's failure is set aside
    // meanwhile and outlives one from close; after a good copy, a failure of close stays reported.
    if (failed) openLevel();
    store->close(TRUE);
    if (failed && statusFailed()) clearError();
}

void IMAGE_CLIP::makePicture(PICTURE** picture) {
    ENGINE_ROUTINE;
    *picture = nullptr;
    PIX_STORE* store = viewPixStore();
    if (!store || statusFailed()) return;
    SCRATCH_MANAGER* scratch = sessionScratch();
    if (!scratch || !scratch->viewPictureDirectory()) {
        reportInvalidInvocation("IMAGE_CLIP::makePicture( PICTURE ** )");
        return;
    }
    store->open(TRUE);
    if (statusFailed()) return;
    char* name = nullptr;
    scratch->viewRasterMgr()->genRasterFileName(&name);
    PICTURE* made = nullptr;
    if (!statusFailed() && name) {
        const std::string copied(name);
        scratch->viewPictureDirectory()->createPicture(copied.c_str(), store, &made, nullptr, 0, nullptr, 0, 0);
    }
    // Taken before close, so a picture that was made is still handed out when close reports a
    // failure; after a failed creation the result stays null.
    const bool failed = statusFailed();
    if (failed) openLevel();
    store->close(TRUE);
    if (failed) return;
    *picture = made;
}

void registerImageClipClasses() { PERS_CLASS_FACTORY::registerLoadOf<IMAGE_CLIP>(); }
