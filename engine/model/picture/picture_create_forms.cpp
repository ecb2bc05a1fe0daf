// PICTURE on its own file: the creation forms beside the blank one (from a
// pixel store, from a pattern, from an imported image file, deferred or
// not) and the pixel supply of such a picture.
#include <memory>
#include <new>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "engine/pixels/store/page_runs.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/pix_store_tiling.h"
#include "engine/pixels/tiles/tile.h"

namespace {

constexpr const char* LOC_PATTERN = "PICTURE::create( u_int, u_int, PIX_STORE* )";
constexpr const char* LOC_IMPORT = "PICTURE::create( FOREIGN_RASTER_FILE*, Boolean is_deferred )";
// The resolution of a picture made from a pattern.
constexpr float PATTERN_RESOLUTION = 72.0f;

}  // namespace

void PICTURE::IMPORT_FILE_DELETER::operator()(FOREIGN_RASTER_FILE* file) const noexcept { delete file; }

bool PICTURE::mayCreateFile(const char* location) {
    ENGINE_ROUTINE;
    Q418_FILE* container = viewStore() ? viewStore()->viewContainer() : nullptr;
    if (!on_own_file_ || !container || full_store_ || has_file_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, location);
        return false;
    }
    // A file already at the path is never written over: what a failed
    // creation removes is then only what the creation wrote.
    if (OS_FILE::isExisting(viewStore()->viewPath())) {
        const std::string message =
            std::string("The file ") + viewStore()->viewPath()->viewString() + " already exists";
        reportError(SM_FILE_EXISTS, message.c_str(), location);
        return false;
    }
    return true;
}

void PICTURE::create(PIX_STORE* source, Otype pix_type) {
    ENGINE_ROUTINE;
    std::uint32_t width = 0, height = 0;
    source->viewSize(&width, &height);
    if (statusFailed()) return;
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    if (statusFailed()) return;
    if (pix_type == 0) pix_type = source->pixelType();
    _create(width, height, pix_type, resolution, nullptr, source, nullptr);
}

void PICTURE::create(std::uint32_t width, std::uint32_t height, PIX_STORE* pattern) {
    ENGINE_ROUTINE;
    // The pattern repeated over a store of the picture's size, which the
    // picture is then made from as from any pixel store.
    const Otype type = pattern->pixelType();
    PICTURE_FILE_LAYOUT layout;
    if (!planPictureFile(width, height, type, current_in_file_, &layout, LOC_PATTERN)) return;
    std::unique_ptr<PIX_STORE> tiled(FAST_RASTER::make(LOC_PATTERN));
    if (!tiled) return;
    tiled->createWithColor(width, height, type, PATTERN_RESOLUTION, nullptr, 0, 0, 1, 0);
    if (!statusFailed()) tileStoreFrom(tiled.get(), pattern);
    if (!statusFailed()) _create(width, height, type, PATTERN_RESOLUTION, nullptr, tiled.get(), nullptr);
    // A failure stays; one while letting the store go is dropped.
    if (statusFailed()) openLevel();
    tiled->freeData();
    clearError();
}

void PICTURE::create(FOREIGN_RASTER_FILE* import, Boolean is_deferred, Boolean* ok) {
    ENGINE_ROUTINE;
    Boolean go_on = TRUE;
    if (!ok) ok = &go_on;
    *ok = TRUE;
    import->setImportParameter(import_parameter_);
    import->openWithFeedback(ok);
    if (statusFailed()) return;
    if (!*ok) {
        // The user's cancel: no failure.
        import->close();
        return;
    }
    std::uint32_t width = 0, height = 0;
    import->viewSize(&width, &height);
    if (statusFailed()) return;
    if (width == 0 || height == 0) {
        import->close();
        if (theSession) theSession->showMessageBox(STR_UNSUPPORTED_FILE, -1, 0);
        reportError(STATUS_SILENT, "", LOC_IMPORT);
        return;
    }
    const Otype type = foreignTargetType(import->viewColorKind());
    import->setTargetType(type);
    if (statusFailed()) return;

    const bool held = import == import_file_.get();
    // The picture's file is this call's to remove on a failure when it
    // begins it here, or when it is the file of a deferred import.
    bool own_file = !is_deferred && pixels_deferred_;
    if (is_deferred) {
        // The object store where it lies once the pixel stores are in.
        PICTURE_FILE_LAYOUT layout;
        if (planPictureFile(width, height, type, current_in_file_, &layout, LOC_IMPORT) &&
            mayCreateFile(LOC_IMPORT)) {
            own_file = true;
            viewStore()->viewContainer()->setBaseOffset(layout.object_store_offset);
            __create(static_cast<int>(width), static_cast<int>(height), type);
        }
        if (!statusFailed()) {
            width_ = static_cast<std::int32_t>(width);
            height_ = static_cast<std::int32_t>(height);
            resetRefBBox();
            discard_on_close_ = TRUE;
            pixels_deferred_ = TRUE;
            import->setOwnerPicture(nullptr);
            if (!held) import_file_.reset(import);
        }
    } else {
        _create(width, height, type, 0.0f, nullptr, nullptr, import);
        // The file's paths become lenses once the picture has its layers.
        if (!statusFailed()) import->turnPathsIntoLenses(this);
        if (!statusFailed()) {
            if (import->keepsAttached()) {
                import->setOwnerPicture(this);
                if (!held) import_file_.reset(import);
            } else if (held) {
                import_file_.reset();
            }
        }
    }
    if (!statusFailed()) return;
    // The failure stays; the import ends, and so does a picture file this
    // call began or was filling.
    openLevel();
    import->close();
    clearError();
    if (own_file) {
        discardOwnFile();
        // The deferred pixels are gone with the file, and so is their import.
        if (held) import_file_.reset();
    }
}

void PICTURE::discardOwnFile() {
    ENGINE_ROUTINE;
    // The picture's removal; should it stop on a failure, what is left is
    // let go and the disk file deleted all the same.
    remove();
    clearError();
    releaseOwnFile();
    clearError();
    if (viewStore()) {
        VL_PATH* path = viewStore()->viewPath();
        if (path && OS_FILE::isExisting(path)) {
            OS_FILE file(path);
            file.remove();
        }
        if (viewStore()->viewContainer()) viewStore()->viewContainer()->setBaseOffset(0);
    }
    clearError();
    width_ = height_ = 0;
    pixels_deferred_ = FALSE;
    discard_on_close_ = FALSE;
}

void PICTURE::supplyFilePixels(CANVAS_LAYER* cv_layer_ptr, const BBOX& roi_bbox) {
    ENGINE_ROUTINE;
    if (pixels_deferred_ && import_file_ && !import_file_->viewOwnerPicture()) {
        // The deferred import is read now, its tiles shown on the canvases
        // as they come; this call hands out nothing more.
        create(import_file_.get(), FALSE, nullptr);
        return;
    }
    PIX_STORE* store = nullptr;
    viewSupplyPixStore(&store);
    if (!store) return;
    Otype type = RGBA8;
    store->viewPixelType(&type);
    if (statusFailed()) return;
    const std::size_t cell = pixOpIndex(type, RGBA8, OP_COPY);
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    store->viewTileRange(roi_bbox, &r0, &c0, &r1, &c1);
    if (statusFailed()) return;
    if (theSession) {
        theSession->progressBegin();
        if (statusFailed()) return;
    }
    // Each row's tiles read from the file at once, none beside the box.
    const PAGE_RUN_SCOPE announced{store};
    for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
        if (theSession) theSession->progressReportCount(r + 1, r1 + 1);
        expectTileRun(store, r, c0, c1);
        for (std::int32_t c = c0; c <= c1 && !statusFailed(); ++c) {
            if (theSession) theSession->updateBeachBall();
            TILE* tile = nullptr;
            if (!statusFailed()) store->viewTile(r, c, &tile);
            if (!statusFailed()) cv_layer_ptr->updatePixels(tile, LONG_POINT(), pixOpTable[cell], blockOpTable[cell], 255, nullptr);
            if (statusFailed()) store->releaseTileAfterFailure(tile);
            else store->releaseTile(tile);
        }
    }
    if (statusFailed()) openLevel();
    if (theSession) theSession->progressEnd();
}
