// Whole-picture copies (rotated, scaled, cropped, on a new canvas), the
// colour-mode conversion, offline pairs and the copying of op-layer lists
// from one picture into another.
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/vl_raster_file.h"

namespace {

// Each string names the routine an error is reported under. The four copy routines share one body,
// so COPY_RUN carries the string of the entry point that was called and a failure deep in the
// shared code still names it.
constexpr const char* LOC_ROTATED = "PICTURE::createRotatedCopy( VL_PATH *, float )";
constexpr const char* LOC_SCALED = "PICTURE::createScaledCopy( VL_PATH *, long, long, float )";
constexpr const char* LOC_CROPPED = "PICTURE::createCroppedCopy( VL_PATH *, const BBOX & )";
constexpr const char* LOC_CANVAS = "PICTURE::createCanvasCopy( VL_PATH *, long, long, const LONG_POINT & )";
constexpr const char* LOC_CONVERT = "PICTURE::convertColorMode( VL_PATH *, const Otype )";
constexpr const char* LOC_CREATE_OFFLINE = "PICTURE::create( int, PICTURE * )";
constexpr const char* LOC_MARK_OFFLINE = "PICTURE::markAsOffline( int, PICTURE * )";
constexpr const char* LOC_UPDATE_LISTS =
    "PICTURE::_updateListOfOpLayerList( LIST_OF_OP_LAYER_LIST*, BRED_OP_LIST*)";
constexpr const char* LOC_COMPUTE = "PICTURE::computeFrom( int, void *, COLOR *, PIX_STORE *, PIX_STORE *, PIX_STORE * )";

constexpr Status_Code PICTURE_MODIFIED = -5513;
constexpr const char* MSG_PICTURE_MODIFIED = "Picture is modified..please save or undo the changes";
constexpr const char* MSG_OFFLINE_NAME_TOO_LONG = "The offline file name is too long";

// The offline block: 260 bytes at 12 of the kind area; the name field from
// byte 4.
constexpr std::int32_t OFFLINE_BLOCK_OFFSET = 12;
// The block is 4 head bytes followed by the 256-byte name field, so 4 + 256 = 260. The size, the
// name position and the name size must change together, because writeOfflineBlock clears the name
// field inside a buffer of exactly this size.
constexpr std::int32_t OFFLINE_BLOCK_SIZE = 260;
constexpr std::size_t OFFLINE_NAME_AT = 4;
constexpr std::size_t OFFLINE_NAME_SIZE = 256;

enum class COPY_KIND { ROTATED, SCALED, CROPPED, CANVAS };

// Silent once an error is pending or when there is no session, so callers can place progress steps
// between guarded steps without testing the status first.
void progress(float fraction) {
    if (!statusFailed() && theSession) theSession->progressReport(fraction);
}

// The last component of a path ("" for none).
std::string lastComponent(const char* path) {
    // "/art/sky.pic" gives "sky.pic", a path without a slash comes back whole, and a path that
    // ends in a slash gives "".
    if (!path) return std::string();
    const char* slash = std::strrchr(path, '/');
    return std::string(slash ? slash + 1 : path);
}

// The session's background colour, else opaque black of the type (owned
// by the holder).
struct FILL_COLOUR {
    // colour is what callers read and may be borrowed from the session; owned is set when the
    // colour was made here. The destructor deletes owned alone, so the session's colour is left
    // untouched. Both stay null if the allocation fails.
    COLOR* colour = nullptr;
    COLOR* owned = nullptr;
    FILL_COLOUR(Otype type, bool background) {
        if (background && theSession) colour = theSession->viewBackgroundColor();
        if (colour) return;
        if (type == CMYKA8) owned = new (std::nothrow) CMYK_COLOR();
        else if (type == GRAYA8) owned = new (std::nothrow) GRAY_COLOR();
        else owned = new (std::nothrow) RGB_COLOR();
        // An error pending after construction drops the new colour, which leaves colour null.
        // Callers create their store behind a statusFailed check, so that null is not used as a
        // fill after a failure.
        if (owned && statusFailed()) {
            delete owned;
            owned = nullptr;
        }
        colour = owned;
    }
    ~FILL_COLOUR() { delete owned; }
    // A copied holder would delete the same owned colour a second time.
    FILL_COLOUR(const FILL_COLOUR&) = delete;
    FILL_COLOUR& operator=(const FILL_COLOUR&) = delete;
};

void freeStore(PIX_STORE* store) {
    if (!store) return;
    store->freeData();
    delete store;
}

// A store of the scaled side brought to the size asked by whole ratio (the
// store's scale leaves factors within 0.01 of 1 alone); null when the side
// is right already, the new store otherwise (the caller's).
PIX_STORE* fitSide(PIX_STORE* store, std::int64_t target, bool along_x, std::int32_t resolution,
                   const char* location) {
    ENGINE_ROUTINE;
    // Example: a side of 1000 asked to become 1005 is a factor of 1.005, which the general scale
    // leaves at 1000; here 1000 differs from 1005, so the side is scaled by the pair 1000 to 1005.
    // Null is also returned when no raster could be made, so a caller must look at the status as
    // well as the result.
    const BBOX box = store->viewProcessedBBox();
    const std::int64_t side = along_x ? box.viewWidth() : box.viewHeight();
    if (side == target) return nullptr;
    FAST_RASTER* fitted = FAST_RASTER::make(location);
    if (!fitted) return nullptr;
    if (along_x) {
        // The new raster is both the object called and the destination. It is returned even if the
        // scaling fails, so the caller owns it in either case and can free it.
        fitted->____scaleInX(static_cast<std::int32_t>(side), static_cast<std::int32_t>(target), store, fitted,
                             resolution);
    } else {
        fitted->____scaleInY(static_cast<std::int32_t>(side), static_cast<std::int32_t>(target), store, fitted,
                             resolution);
    }
    return fitted;
}

// Takes a snapshot of the members that really are of type T and skips the others. Callers then
// loop over the vector, so the list's cursor is not in use while they duplicate members or change
// lists. An error during the walk ends it early with a partial vector, so the status must be
// checked before the result is taken as complete.
template <class T>
std::vector<T*> listMembers(PERS_LINKED_LIST* list) {
    std::vector<T*> members;
    if (!list) return members;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    // The cursor position is saved and put back around the walk, so a caller that is itself
    // walking this list does not lose its place. The pop is reached after a failed walk too.
    list->pushCursor();
    if (statusFailed()) return members;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        if (auto* typed = dynamic_cast<T*>(member)) members.push_back(typed);
    }
    list->popCursor();
    return members;
}

}  // namespace

// The parameters of one copy, filled by the four entry points. angle belongs to ROTATED, crop to
// CROPPED, offset to CANVAS, resolution to SCALED, and width and height to SCALED and CANVAS;
// fields of other kinds keep their defaults. The struct is passed by reference and the scaled case
// writes its resolved resolution back into it.
struct PICTURE::COPY_RUN {
    COPY_KIND kind = COPY_KIND::ROTATED;
    VL_PATH* path = nullptr;
    const char* location = nullptr;
    float angle = 0.0f;
    long width = 0;
    long height = 0;
    float resolution = 0.0f;
    BBOX crop;
    LONG_POINT offset;
};

void PICTURE::createRotatedCopy(VL_PATH* path, float angle) {
    COPY_RUN run;
    run.kind = COPY_KIND::ROTATED;
    run.path = path;
    run.location = LOC_ROTATED;
    run.angle = angle;
    makeTransformedCopy(run);
}

void PICTURE::createScaledCopy(VL_PATH* path, long width, long height, float resolution) {
    // The size is checked here because the caller names it outright. A cropped copy's size is
    // known only after its box is clipped, so makeTransformedCopy checks that one, and a rotated
    // copy takes its size from the rotated pixels.
    if (!checkNewPictureSize(width, height, LOC_SCALED)) return;
    COPY_RUN run;
    run.kind = COPY_KIND::SCALED;
    run.path = path;
    run.location = LOC_SCALED;
    run.width = width;
    run.height = height;
    run.resolution = resolution;
    makeTransformedCopy(run);
}

void PICTURE::createCroppedCopy(VL_PATH* path, const BBOX& crop) {
    COPY_RUN run;
    run.kind = COPY_KIND::CROPPED;
    run.path = path;
    run.location = LOC_CROPPED;
    run.crop = crop;
    makeTransformedCopy(run);
}

void PICTURE::createCanvasCopy(VL_PATH* path, long width, long height, const LONG_POINT& offset) {
    if (!checkNewPictureSize(width, height, LOC_CANVAS)) return;
    COPY_RUN run;
    run.kind = COPY_KIND::CANVAS;
    run.path = path;
    run.location = LOC_CANVAS;
    run.width = width;
    run.height = height;
    run.offset = offset;
    makeTransformedCopy(run);
}

// Builds the new pixels in scratch stores, makes a picture file from them and opens it in a
// window. Errors are a pending status and not exceptions: once one is set, the guarded steps are
// skipped and control falls through to the clean-up at the end. A step added here needs the same
// guard, and whatever it acquires must be undone in that clean-up.
void PICTURE::makeTransformedCopy(COPY_RUN& run) {
    ENGINE_ROUTINE;
    // The pixels copied: the work store, or the display store of a picture
    // that keeps no stores of its own.
    PIX_STORE* work = nullptr;
    viewWorkPixStore(&work);
    if (!work) work = display_store_;
    if (!run.path || !theSession || !work || !work->isSet()) {
        reportInvalidInvocation(run.location);
        return;
    }
    const BBOX processed = work->viewProcessedBBox();
    // The crop box clipped to the pixels; nothing left is refused before
    // anything is written.
    BBOX kept;
    if (run.kind == COPY_KIND::CROPPED) {
        // BBOX takes top, left, right, bottom, and its edges are inclusive. With pixels 0 to 999
        // across, a crop from 900 to 1200 keeps 900 to 999, which is 100 columns. An empty result
        // is put to the size check as 0 by 0, so it is refused there under this run's location.
        kept = BBOX(std::max(run.crop.top, processed.top), std::max(run.crop.left, processed.left),
                    std::min(run.crop.right, processed.right), std::min(run.crop.bottom, processed.bottom));
        if (kept.isEmpty() && !checkNewPictureSize(0, 0, run.location)) return;
    }
    PICTURE_CACHE* cache = pictureCacheOfSession();
    SCRATCH_MANAGER* scratch = nullptr;
    if (cache) theSession->viewScratchManager(&scratch);
    if (statusFailed()) return;
    if (!cache || !scratch) {
        reportInvalidInvocation(run.location);
        return;
    }
    const bool rotated = run.kind == COPY_KIND::ROTATED;
    const bool scaled = run.kind == COPY_KIND::SCALED;
    const bool canvas = run.kind == COPY_KIND::CANVAS;
    // Kept so that a failure after the switch to the new picture can make the former one current
    // again.
    PICTURE* remembered = nullptr;
    theSession->viewCurrentPicture(&remembered);

    // 1, 2. Progress, and the source's offline factor.
    theSession->progressBegin();
    if (statusFailed()) return;
    const Boolean offline = offline_;
    std::int32_t factor = 0;
    if (offline) viewOfflineFactor(&factor);
    // 3. The source's regions brought up to date and its outlines hidden.
    if (!statusFailed() && region_layer_) region_layer_->refresh(FALSE);
    if (!statusFailed()) resetRootMark();
    bool hidden = false;
    if (!statusFailed()) {
        // Set before the call, so that outlines only partly hidden by a failing hideOverlays are
        // still shown again by the clean-up.
        hidden = true;
        hideOverlays(canvas ? FALSE : TRUE);
    }

    // 4 to 8. The new pixels.
    Otype type = work->pixelType();
    float resolution = 72.0f;
    if (!statusFailed()) work->viewResolution(&resolution);
    // Written as a negated test so that a NaN resolution, for which every comparison is false,
    // also becomes 72.
    if (!(resolution > 0.0f)) resolution = 72.0f;  // a store that names none
    // first and second come from the scratch manager and go back through the session's
    // deleteScratchStore, while the stores in fitted are made here and go through freeStore.
    // pixels is an alias for whichever of them holds the result and is not released by itself.
    PIX_STORE* first = nullptr;
    PIX_STORE* second = nullptr;
    std::vector<PIX_STORE*> fitted;  // the scaled copy's whole-ratio fits
    PIX_STORE* pixels = nullptr;
    bool first_open = false;
    if (!statusFailed()) {
        if (rotated || scaled) scratch->viewSimpleStore(&first);
        else scratch->viewTmpStore(&first, FALSE);
    }
    if (!statusFailed() && !first) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, run.location);
    if (!statusFailed()) {
        switch (run.kind) {
            case COPY_KIND::ROTATED: {
                progress(0.8f);
                if (!statusFailed()) work->rotate(run.angle, first, nullptr, TRUE);
                if (!statusFailed()) {
                    // The rotated store is opened before its boxes and pixels are read. first_open
                    // records that this succeeded, so that the matching close runs later on
                    // success and on failure.
                    first->open(FALSE);
                    first_open = !statusFailed();
                }
                BBOX box, effective;
                first->viewBBox(&box);
                first->viewEffectiveBBox(&effective);
                // An effective box of all zeros is taken to mean that the store names none, and
                // the full box stands in for it.
                if (effective.left == 0 && effective.top == 0 && effective.right == 0 && effective.bottom == 0)
                    effective = box;
                if (!statusFailed()) scratch->viewSimpleStore(&second);
                if (!statusFailed() && !second) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, run.location);
                FILL_COLOUR fill(type, true);
                if (!statusFailed()) {
                    const bool empty = effective.isEmpty();
                    // An empty box asks for 0 by 0 outright, so that an odd width or height is not
                    // cast to a huge unsigned number.
                    second->createWithColor(empty ? 0 : static_cast<std::uint32_t>(effective.viewWidth()),
                                            empty ? 0 : static_cast<std::uint32_t>(effective.viewHeight()), type,
                                            resolution, fill.colour, 0, 0, 1, 255);
                }
                progress(0.82f);
                // The same corner is given twice, as the start of the box to copy and as the
                // reference point, which places the effective area at the origin of the new store.
                // The corners the rotation leaves uncovered keep the fill colour.
                LONG_POINT at(effective.left, effective.top);
                if (!statusFailed()) second->copyFrom(first, effective, at, 1.0f, -1, -1, 0);
                progress(0.85f);
                pixels = second;
                break;
            }
            case COPY_KIND::SCALED: {
                // A resolution of zero or less means "keep the source's". It is settled before the
                // bits are taken, as the scale, the fits and the new store must agree on it.
                if (run.resolution <= 0.0f) run.resolution = resolution;
                // The scaling routines take the resolution as a 32-bit integer that holds the
                // float's bit pattern, not a rounded number: 72.0f travels as 0x42900000. A plain
                // cast to 72 would be read back as a tiny fraction.
                const std::int32_t bits = std::bit_cast<std::int32_t>(run.resolution);
                progress(0.6f);
                if (!statusFailed()) {
                    // Each axis has its own factor, divided in double before it is narrowed: 1000
                    // pixels brought to 1500 give 1.5. The proportions are therefore not kept
                    // unless the caller asked for a matching width and height.
                    work->scale(static_cast<float>(static_cast<double>(run.width) / processed.viewWidth()),
                                static_cast<float>(static_cast<double>(run.height) / processed.viewHeight()),
                                first, bits, nullptr);
                }
                PIX_STORE* result = first;
                // The width is fitted first and the height then works on that result, so up to two
                // extra stores arise. Each is recorded in fitted at once, because a later failure
                // must still free the earlier one.
                for (const bool along_x : {true, false}) {
                    if (statusFailed()) break;
                    PIX_STORE* fit = fitSide(result, along_x ? run.width : run.height, along_x, bits, run.location);
                    if (fit) {
                        fitted.push_back(fit);
                        result = fit;
                    }
                }
                if (!statusFailed()) result->setResolution(run.resolution);
                BBOX box, effective;
                result->viewBBox(&box);
                result->viewEffectiveBBox(&effective);
                const bool zero =
                    effective.left == 0 && effective.top == 0 && effective.right == 0 && effective.bottom == 0;
                progress(0.62f);
                // Trimming is needed when the store names an effective box smaller or otherwise
                // different from its full box. The new picture then takes the size of the
                // effective box, which can differ from the width and height asked.
                if (!statusFailed() && !zero && !(effective == box)) {
                    // Trimmed to the effective box over transparent black.
                    scratch->viewSimpleStore(&second);
                    if (!statusFailed() && !second)
                        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, run.location);
                    if (!statusFailed()) {
                        second->createWithColor(static_cast<std::uint32_t>(effective.viewWidth()),
                                                static_cast<std::uint32_t>(effective.viewHeight()), type,
                                                run.resolution, nullptr, 0, 0, 1, 0);
                    }
                    LONG_POINT at(effective.left, effective.top);
                    if (!statusFailed()) second->copyFrom(result, effective, at, -1.0f, -1, -1, 0);
                    result = second;
                }
                progress(0.65f);
                pixels = result;
                break;
            }
            case COPY_KIND::CROPPED: {
                progress(0.2f);
                // After the clip the kept box lies wholly inside the source pixels, so the copy
                // covers the whole new store and the session's background colour is not needed.
                FILL_COLOUR fill(type, false);
                if (!statusFailed()) {
                    first->createWithColor(static_cast<std::uint32_t>(kept.viewWidth()),
                                           static_cast<std::uint32_t>(kept.viewHeight()), type, resolution,
                                           fill.colour, 0, 0, 1, 255);
                }
                progress(0.3f);
                LONG_POINT at(kept.left, kept.top);
                if (!statusFailed()) first->copyFrom(work, kept, at, -1.0f, -1, -1, 0);
                progress(0.4f);
                pixels = first;
                break;
            }
            case COPY_KIND::CANVAS: {
                progress(0.1f);
                FILL_COLOUR fill(type, true);
                if (!statusFailed()) {
                    first->createWithColor(static_cast<std::uint32_t>(run.width),
                                           static_cast<std::uint32_t>(run.height), type, resolution, fill.colour,
                                           0, 0, 1, 255);
                }
                // The part of the pixels that lands on the new canvas.
                const BBOX target(run.offset.y, run.offset.x, run.offset.x + static_cast<std::int32_t>(run.width) - 1,
                                  run.offset.y + static_cast<std::int32_t>(run.height) - 1);
                BBOX moved;
                processed.intersect(target, moved);
                LONG_POINT at(run.offset.x, run.offset.y);
                // When the canvas misses the source completely, nothing is copied and the new
                // picture is plain fill colour.
                if (!statusFailed() && !moved.isEmpty()) first->copyFrom(work, moved, at, -1.0f, -1, -1, 0);
                progress(0.2f);
                pixels = first;
                break;
            }
        }
    }

    // 9. The new picture from the cache, its file made from the pixels.
    PICTURE* copy = nullptr;
    Boolean constructed = FALSE;
    bool created = false;
    bool switched = false;
    if (!statusFailed()) cache->getByPath(run.path->viewString(), &copy, &constructed);
    if (!statusFailed() && !constructed) {
        // A picture the cache holds already is somebody's: never made anew.
        const std::string message = std::string("The file ") + run.path->viewString() + " already exists";
        reportError(SM_FILE_EXISTS, message.c_str(), run.location);
        // Forgotten here so that no later step, the clean-up included, can touch or delete a
        // picture that somebody else holds.
        copy = nullptr;
    }
    if (!statusFailed() && canvas) {
        // The canvas copy is made current before its file is created; the other kinds become
        // current only after their commit. switched records this for the clean-up.
        theSession->setCurrentPicture(copy);
        switched = true;
    }
    progress(canvas ? 0.98f : 0.99f);
    if (!statusFailed()) {
        copy->create(pixels, 0);
        // Tells the clean-up that a file now exists for this picture, since remove is called only
        // when it was really made.
        created = !statusFailed();
    }
    // Only a rotated run opens first. It is closed after create has read the pixels and before
    // releaseStores hands it back.
    if (first_open) {
        if (statusFailed()) openLevel();
        first->close(FALSE);
        if (statusFailed()) clearError();
    }
    // 10. An offline source's work goes with the copy.
    if (!statusFailed() && offline) {
        // This has to follow create, because the call refuses a picture without a root, layer
        // lists and op list. The layers and ops are duplicated, so the source keeps its own.
        // Cropped and canvas copies get the lists but not the offline mark.
        copy->_updateListOfOpLayerList(layer_lists_, op_list_);
        if (!statusFailed() && (rotated || scaled)) markAsOffline(factor, copy);
    }
    // 11. Current, in a new window of its own.
    if (!statusFailed()) copy->commit();
    if (!statusFailed()) {
        theSession->setCurrentPicture(copy);
        switched = true;
    }
    progress(1.0f);
    if (!statusFailed()) theSession->openNewBred(copy);
    if (!statusFailed()) copy->discard_on_close_ = TRUE;
    // 12. The working stores go.
    auto releaseStores = [&] {
        for (PIX_STORE* fit : fitted) freeStore(fit);
        fitted.clear();
        theSession->deleteScratchStore(second);
        theSession->deleteScratchStore(first);
        first = second = nullptr;
    };
    if (!statusFailed()) releaseStores();
    // 13. The offline mark once more, committed.
    if (!statusFailed() && offline && rotated) markAsOffline(factor, copy);
    if (!statusFailed() && offline && rotated) copy->commit();
    // 14. The source's outlines back; the copy's canvases told, one undo
    // level begun.
    if (!statusFailed()) {
        // Cleared before the call, so that a failure from here on does not show the outlines a
        // second time.
        hidden = false;
        showOverlays();
    }
    if (!statusFailed()) copy->noteSizeChanged();
    if (!statusFailed()) copy->softCommit();
    if (!statusFailed()) copy->beginUndoLevel();
    if (!statusFailed()) {
        theSession->progressEnd();
        return;
    }

    // A failure: the source as it was, no new picture left behind.
    openLevel();
    if (hidden) showOverlays();
    clearError();
    releaseStores();
    clearError();
    // Only a picture this call constructed is taken down. Its file goes first, while the object
    // still exists, and the cache drops its entry before the delete, as it would otherwise keep a
    // dangling pointer.
    if (copy && constructed) {
        theSession->releaseSrcPicture(copy);
        clearError();
        if (created) copy->remove();
        clearError();
        cache->remove(copy);
        delete copy;
        clearError();
    }
    if (switched) theSession->setCurrentPicture(remembered);
    clearError();
    theSession->progressEnd();
    clearError();
}

// ---------------------------------------------------------------------------
// The colour-mode conversion

void PICTURE::convertColorMode(VL_PATH* path, const Otype pix_type) {
    // Unlike the transformed copies, this one takes the active store and not the work store, and
    // it carries the op lists through an exported file instead of duplicating layers. The new
    // picture is created in the type asked, with the size and resolution of the active pixels, and
    // then imports that file.
    ENGINE_ROUTINE;
    PIX_STORE* active = activePixStore();
    PICTURE_CACHE* cache = theSession ? pictureCacheOfSession() : nullptr;
    if (statusFailed()) return;
    if (!path || !active || !cache) {
        reportInvalidInvocation(LOC_CONVERT);
        return;
    }
    PICTURE* remembered = nullptr;
    theSession->viewCurrentPicture(&remembered);
    // 1, 2. Progress, and the operation lists exported to a scratch file.
    theSession->beginProgressDisplay(1, nullptr);
    if (statusFailed()) return;
    theSession->progressBegin();
    const bool begun = !statusFailed();
    progress(0.1f);
    VL_PATH* scratch_name = nullptr;
    std::string exported;
    if (!statusFailed()) theSession->genScratchPathName(&scratch_name);
    if (!statusFailed() && scratch_name) {
        exported = scratch_name->viewString();
        // The name is held by an empty file; the export makes the file anew.
        scratch_name->removeFile();
        clearError();
    }
    // If no scratch name was obtained the string is empty; the export, the import and the final
    // removal then test for that and are skipped.
    VL_PATH export_path(exported.c_str());
    if (!statusFailed() && !exported.empty()) exportOpListFile(&export_path);
    // 3, 4. The new picture, of the type asked, from the active pixels.
    std::uint32_t width = 0, height = 0;
    float resolution = 72.0f;
    if (!statusFailed()) active->viewSize(&width, &height);
    if (!statusFailed()) active->viewResolution(&resolution);
    PICTURE* copy = nullptr;
    Boolean constructed = FALSE;
    if (!statusFailed()) cache->getByPath(path->viewString(), &copy, &constructed);
    if (!statusFailed() && !constructed) {
        const std::string message = std::string("The file ") + path->viewString() + " already exists";
        reportError(SM_FILE_EXISTS, message.c_str(), LOC_CONVERT);
        copy = nullptr;
    }
    progress(0.6f);
    bool created = false;
    if (!statusFailed()) {
        // The size and resolution repeat those of the active store, so only the pixel type changes
        // between the two pictures.
        copy->_create(width, height, pix_type, resolution, nullptr, active, nullptr);
        created = !statusFailed();
    }
    progress(0.75f);
    // 5. Current, with every list imported at scale 1.
    bool switched = false;
    if (!statusFailed()) {
        theSession->setCurrentPicture(copy);
        switched = true;
    }
    OP_LIST_PLACEMENT placement;
    if (!statusFailed() && !exported.empty()) copy->importOpListFile(&export_path, &placement, nullptr, nullptr);
    progress(0.9f);
    // 6. Committed, in a window of its own.
    if (!statusFailed()) copy->commit();
    progress(0.95f);
    bool window = false;
    if (!statusFailed()) {
        theSession->openNewBred(copy);
        // Once the window has opened, it works on the copy. The clean-up below tests this flag and
        // leaves such a picture in place even if a later commit fails.
        window = !statusFailed();
    }
    progress(1.0f);
    if (!statusFailed()) {
        copy->discard_on_close_ = TRUE;
        copy->commit();
    }
    if (!statusFailed()) copy->softCommit();
    if (!statusFailed()) copy->beginUndoLevel();
    // 7. The progress and the scratch file go, whatever happened.
    const bool failed = statusFailed();
    if (failed) openLevel();
    // progressEnd pairs with progressBegin and runs only if that succeeded. endProgressDisplay
    // needs no such test, as a failed beginProgressDisplay has already returned.
    if (begun) theSession->progressEnd();
    clearError();
    theSession->endProgressDisplay();
    clearError();
    if (!exported.empty()) {
        export_path.removeFile();
        clearError();
    }
    if (!failed) return;
    if (!window && copy && constructed) {
        // The session is pointed back at the former picture before the copy is deleted, so it is
        // not left with a deleted picture as the current one.
        if (switched) theSession->setCurrentPicture(remembered);
        clearError();
        if (created) copy->remove();
        clearError();
        theSession->releaseSrcPicture(copy);
        clearError();
        cache->remove(copy);
        delete copy;
        clearError();
    }
}

// ---------------------------------------------------------------------------
// Offline pairs

void PICTURE::writeOfflineBlock(PICTURE* picture, const std::uint8_t head[4], const char* name) {
    ENGINE_ROUTINE;
    std::uint8_t block[OFFLINE_BLOCK_SIZE] = {};
    // The block is read, altered and written back whole, so bytes not set here survive. With a
    // null name the file keeps the name it already held, which is what markAsOffline relies on. A
    // failed read returns before anything is written.
    picture->readApplHeader(OFFLINE_BLOCK_OFFSET, OFFLINE_BLOCK_SIZE, block);
    if (statusFailed()) return;
    std::memcpy(block, head, 4);
    if (name) {
        // The caller has checked that the name fits with its NUL.
        std::memset(block + OFFLINE_NAME_AT, 0, OFFLINE_NAME_SIZE);
        std::memcpy(block + OFFLINE_NAME_AT, name, std::strlen(name));
    }
    picture->writeApplHeader(OFFLINE_BLOCK_OFFSET, OFFLINE_BLOCK_SIZE, block);
}

void PICTURE::markAsOffline(int factor, PICTURE* target) {
    ENGINE_ROUTINE;
    // The factor is stored in a single byte of the block, hence 1 to 255.
    if (!target || factor < 1 || factor > 255) {
        reportInvalidInvocation(LOC_MARK_OFFLINE);
        return;
    }
    // Byte 2 holds the factor and byte 3 is 1 on the offline side: factor 4 gives 0, 0, 4, 1. The
    // online side written by create has 1 in byte 0 and 0 in byte 3.
    const std::uint8_t head[4] = {0, 0, static_cast<std::uint8_t>(factor), 1};
    writeOfflineBlock(target, head, nullptr);
    if (statusFailed()) return;
    // The members change only after the block is written, so the object does not claim a mark its
    // file lacks. Nothing is committed here; that is left to the caller.
    target->offline_ = TRUE;
    target->reduction_factor_ = factor;
}

// Makes this picture the reduced partner of online. Its own file is written and committed before
// the online block is touched, so a failure up to that point leaves the online picture's block as
// it was.
void PICTURE::create(int factor, PICTURE* online) {
    ENGINE_ROUTINE;
    if (!online || online == this || factor < 1 || factor > 255 || !theSession || !viewStore() ||
        !online->viewStore()) {
        reportInvalidInvocation(LOC_CREATE_OFFLINE);
        return;
    }
    // Each file names the other in a 256-byte field: a name that cannot
    // fit with its NUL is refused before anything is written.
    const std::string own_name = lastComponent(viewStore()->viewPath()->viewString());
    const std::string online_name = lastComponent(online->viewStore()->viewPath()->viewString());
    // A name of 255 bytes plus its NUL fills the field exactly; 256 bytes are refused.
    if (own_name.size() >= OFFLINE_NAME_SIZE || online_name.size() >= OFFLINE_NAME_SIZE) {
        reportError(OFFLINE_NAME_TOO_LONG, MSG_OFFLINE_NAME_TOO_LONG, LOC_CREATE_OFFLINE);
        return;
    }
    SCRATCH_MANAGER* scratch = nullptr;
    theSession->viewScratchManager(&scratch);
    if (statusFailed()) return;
    if (!scratch) {
        reportInvalidInvocation(LOC_CREATE_OFFLINE);
        return;
    }
    // 1. The online picture, committed. One already open is used as it is:
    // closing it again would unload the tree its user works on.
    const bool opened_here = online->viewOpenCount() == 0;
    if (opened_here) online->open(FALSE, FALSE);
    if (statusFailed()) return;
    Boolean modified = FALSE;
    online->viewStore()->isModified(&modified);
    if (!statusFailed() && modified) reportError(PICTURE_MODIFIED, MSG_PICTURE_MODIFIED, LOC_CREATE_OFFLINE);
    // The reduction reads from the current store, so an online picture without one cannot be used.
    if (!statusFailed() && !online->curr_store_) reportInvalidInvocation(LOC_CREATE_OFFLINE);
    if (statusFailed()) {
        openLevel();
        if (opened_here) online->close(FALSE);
        clearError();
        return;
    }
    // 2, 3. The reduced pixels make this picture's file.
    bool created = false;
    PIX_STORE* reduced = nullptr;
    // The online pixels are committed before they are reduced, and the reduced store is opened
    // before create reads from it.
    online->curr_store_->commit();
    if (!statusFailed()) scratch->viewTmpStore(&reduced, FALSE);
    if (!statusFailed() && !reduced) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_OFFLINE);
    if (!statusFailed()) online->curr_store_->reduceInto(static_cast<std::uint32_t>(factor), reduced);
    if (!statusFailed()) reduced->open(FALSE);
    if (!statusFailed()) {
        // This is the overload that takes a pixel store, not a recursive call.
        create(reduced, 0);
        created = !statusFailed();
    }
    // 4. This picture's block: offline, naming the online file.
    const std::uint8_t own_head[4] = {0, 0, static_cast<std::uint8_t>(factor), 1};
    if (!statusFailed()) writeOfflineBlock(this, own_head, online_name.c_str());
    if (!statusFailed()) commit();
    // 5. The reduced store goes.
    if (reduced) {
        if (statusFailed()) openLevel();
        theSession->deleteScratchStore(reduced);
        if (statusFailed()) clearError();
        reduced = nullptr;
    }
    // 6. The online block names this file.
    const std::uint8_t online_head[4] = {1, 0, static_cast<std::uint8_t>(factor), 0};
    if (!statusFailed()) writeOfflineBlock(online, online_head, own_name.c_str());
    if (!statusFailed()) online->commit();
    if (!statusFailed() && opened_here) online->close(FALSE);
    if (statusFailed()) {
        openLevel();
        if (created) remove();
        clearError();
        // The normal close above may already have run when the failure came, so the open count is
        // asked again to avoid closing twice.
        if (opened_here && online->viewOpenCount() > 0) online->close(FALSE);
        clearError();
        return;
    }
    // 7. Offline, and the program's own.
    offline_ = TRUE;
    reduction_factor_ = factor;
    discard_on_close_ = TRUE;
}

// ---------------------------------------------------------------------------
// Op-layer lists carried from one picture into another

void PICTURE::_updateListOfOpLayerList(LIST_OF_OP_LAYER_LIST* lists, BRED_OP_LIST* ops) {
    ENGINE_ROUTINE;
    if (!root_ || !layer_lists_ || !op_list_) {
        reportInvalidInvocation(LOC_UPDATE_LISTS);
        return;
    }
    OP_RASTER_MGR* mgr = nullptr;
    viewOpRasterMgr(&mgr);
    // One duplication pass over the layers and the op list, so that an op
    // a lens and the op list share is copied once (a pass already running
    // is the caller's).
    const bool own_pass = ENTITY_TABLE::viewCurrent() == nullptr;
    if (own_pass) {
        ENTITY_TABLE::create(0);
        if (statusFailed()) return;
    }
    _updateListsInPass(lists, ops, mgr);
    // The copies written, each is known by its entity from now on.
    if (!statusFailed() && has_file_) PERS_OBJECT::updateEntityTable();
    if (own_pass) ENTITY_TABLE::destroy();
}

// Leaves layer_lists_ with a copy of each source list followed by one new empty list, and op_list_
// with the copied ops added at its end. If the source has no lists, the picture's own are kept and
// the empty one is added after them. A failure midway is not rolled back here; makeTransformedCopy
// then discards the whole copy.
void PICTURE::_updateListsInPass(LIST_OF_OP_LAYER_LIST* lists, BRED_OP_LIST* ops, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    // 1. The source's lists, every layer duplicated into this file.
    const std::vector<OP_LAYER_LIST*> source_lists = listMembers<OP_LAYER_LIST>(lists);
    if (!source_lists.empty()) {
        // Taken out, not deleted.
        layer_lists_->removeAll();
        for (OP_LAYER_LIST* source : source_lists) {
            if (statusFailed()) return;
            OP_LAYER_LIST* list = OP_LAYER_LIST::create(LOC_UPDATE_LISTS);
            if (!list) return;
            for (OP_LAYER* layer : listMembers<OP_LAYER>(source)) {
                GRAPHIC* made = nullptr;
                Boolean is_new = FALSE;
                layer->duplicate(mgr, &made, &is_new);
                // A null result without an error would otherwise be added to the list, so it is
                // turned into an out-of-memory failure.
                if (!statusFailed() && !made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE_LISTS);
                if (!statusFailed()) list->addAtEnd(made);
                if (statusFailed()) break;
            }
            if (!statusFailed()) layer_lists_->addAtEnd(list);
            if (statusFailed()) {
                // The list is emptied before it is deleted, so that its deletion finds no members
                // to deal with.
                list->removeAll();
                delete list;
                return;
            }
        }
    }
    // 2. A new, empty current list and layer.
    OP_LAYER_LIST* list = OP_LAYER_LIST::create(LOC_UPDATE_LISTS);
    if (!list) return;
    BBOX bounder;
    viewBBox(&bounder);
    auto* layer = new (std::nothrow)
        OP_LAYER(pixel_type_, bounder, ImplConstr::detached(OP_LAYER::CLASS_ID, OP_LAYER::BODY_SIZE, OP_LAYER::LINK_SIZE));
    if (!layer) {
        delete list;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE_LISTS);
        return;
    }
    if (!statusFailed()) list->addAtEnd(layer);
    if (!statusFailed()) layer_lists_->addAtEnd(list);
    if (statusFailed()) {
        list->removeAll();
        delete layer;
        delete list;
        return;
    }
    // The root's link and current_layer_ must name the same layer, since the link is what is
    // stored with the picture. The index is 0 because the layer is the sole member of its new
    // list.
    root_->setLinkAt(PICTURE_ROOT::CURRENT_OP_LAYER_LINK, layer);
    current_layer_ = layer;
    current_layer_index_ = 0;
    // 3. The source's ops onto this picture's op list.
    for (BRED_OP* op : listMembers<BRED_OP>(ops)) {
        BRED_OP* made = nullptr;
        Boolean is_new = FALSE;
        // is_new is not consulted: an op already copied for a layer in this pass is added here as
        // that same copy.
        op->duplicate(mgr, &made, &is_new);
        if (!statusFailed() && !made) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_UPDATE_LISTS);
        if (!statusFailed()) op_list_->addAtEnd(made);
        if (statusFailed()) return;
    }
    // Written after both lists are complete, and only when there is a file to write to. The caller
    // updates the entity table afterwards.
    if (has_file_) writeTree();
}

// ---------------------------------------------------------------------------
// The Compute dialog's result, file sizes and resolution

void PICTURE::computeFrom(std::int32_t mode, void* parameters, COLOR* settings, PIX_STORE* first,
                          PIX_STORE* second, PIX_STORE* third) {
    ENGINE_ROUTINE;
    PIX_STORE* work = nullptr;
    viewWorkPixStore(&work);
    PIX_STORE* active = activePixStore();
    if (!work || !active || !theSession) {
        reportInvalidInvocation(LOC_COMPUTE);
        return;
    }
    theSession->progressBegin();
    if (statusFailed()) return;
    progress(0.8f);
    // The mode and the parameters are passed on uninterpreted. The result lands in the work store
    // first, and the thumbnail and the active store are then both derived from it, so the order of
    // these steps matters.
    if (!statusFailed()) work->applyTileOperation(mode, parameters, settings, first, second, third);
    if (!statusFailed()) work->commit();
    progress(0.9f);
    PIX_STORE* thumbnail = root_ ? root_->viewThumbNail() : nullptr;
    if (!statusFailed() && thumbnail) thumbnail->resampleFrom(work);
    progress(1.0f);
    // The active store takes the result as it is (its alpha kept).
    if (!statusFailed() && active != work) {
        BBOX box;
        active->viewBBox(&box);
        LONG_POINT origin(0, 0);
        active->copyFrom(work, box, origin, -1.0f, -1, -1, 0);
    }
    if (statusFailed()) openLevel();
    // Reached after a failed operation too, so the progress begun above is closed in either case.
    theSession->progressEnd();
    if (statusFailed()) clearError();
}

void PICTURE::viewFileLength(std::int64_t* out) {
    *out = 0;
    // A picture without a file, a store or a container reports 0. Otherwise the base offset is
    // added to the container's own length: 1000 bytes at offset 128 give 1128.
    SM_FILE* store = has_file_ ? viewStore() : nullptr;
    Q418_FILE* container = store ? store->viewContainer() : nullptr;
    if (container) *out = container->viewFileLength() + container->viewBaseOffset();
}

void PICTURE::viewResolution(float* out) {
    *out = 72.0f;
    // The answer stays at 72 when there is no current store, when the store fails to answer, or
    // when it reports 0, so callers do not receive a zero to divide by.
    if (!curr_store_) return;
    float resolution = 0.0f;
    curr_store_->viewResolution(&resolution);
    if (!statusFailed() && resolution != 0.0f) *out = resolution;
}

void PICTURE::setResolution(float value) {
    ENGINE_ROUTINE;
    if (full_store_) full_store_->setResolution(value);
    // The two pointers may name one store, which is then set only once.
    if (!statusFailed() && curr_store_ && curr_store_ != full_store_) curr_store_->setResolution(value);
}
