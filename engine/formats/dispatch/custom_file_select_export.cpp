// The export of a picture to an image file of a kind, and the saving of an
// operation-list file.
#include <memory>
#include <new>
#include <string>

#include "engine/formats/avi/frame_list_avi.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/macpaint_pict_raster_files.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/formats/raster/mpeg_raster_file.h"
#include "engine/formats/raster/photoshop_raster_file.h"
#include "engine/formats/raster/eps_export.h"
#include "engine/formats/raster/png_raster_file.h"
#include "engine/formats/raster/raw_raster_file.h"
#include "engine/formats/raster/scitex_raster_file.h"
#include "engine/formats/raster/targa_raster_file.h"
#include "engine/formats/raster/small_raster_files.h"
#include "engine/formats/raster/tiff_raster_file.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/file_format_prompts.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_EXPORT = "CUSTOM_FILE_SELECT::export( VL_PATH *, int, PICTURE * )";

// The writer of a kind; null for a kind without one (kinds whose writers
// come later among them).
FOREIGN_RASTER_FILE* newWriter(VL_PATH* path, std::int32_t kind, bool* known) {
    *known = true;
    // The known flag separates two null results: a kind without a writer leaves it false, while a
    // null with known still true means the allocation failed. exportFile turns them into different
    // errors, so a new case must leave known set.
    switch (kind) {
        case 2:
            return new (std::nothrow) TIFF_RASTER_FILE(path);
        case 3:
            return new (std::nothrow) PICT_RASTER_FILE(path);
        case 4:
            return new (std::nothrow) PS30_RASTER_FILE(path);
        case 5:
            return new (std::nothrow) PS20_RASTER_FILE(path);
        case 6:
            return new (std::nothrow) ENCAP_POSTSCRIPT_FILE(path);
        case 7:
            return new (std::nothrow) SCITEX_CT_RASTER_FILE(path);
        case 10:
            return new (std::nothrow) BMP_RASTER_FILE(path);
        case 11:
            return new (std::nothrow) MACPAINT_RASTER_FILE(path);
        case 12:
            return new (std::nothrow) TGA_RASTER_FILE(path);
        case 14:
            return new (std::nothrow) JPEG_RASTER_FILE(path);
        case 15:
            return new (std::nothrow) GIF_RASTER_FILE(path);
        case 16:
            return new (std::nothrow) RAW_RASTER_FILE(path);
        case 19:
            return new (std::nothrow) PNG_RASTER_FILE(path);
        case 20:
            return new (std::nothrow) AVI_RASTER_FILE(path);
        case 21: case 22: case 23: case 24: case 25: case 26:
            // The movie writer: only the base's set-up, no pixels.
            return new (std::nothrow) MPEG_RASTER_FILE(path, 0.0);
        default:
            *known = false;
            return nullptr;
    }
}

// Kinds for which exportFile calls postCreate between create and finish. Kinds left out, such as
// 2, 4, 14 and 16, go from create straight to finish.
bool runsPostCreate(std::int32_t kind) {
    return kind == 3 || kind == 5 || kind == 7 || kind == 10 || kind == 11 || kind == 12 || kind == 15 || kind == 19;
}

}  // namespace

// The work runs in a fixed order: check the arguments, divert an AVI frame list, make the writer,
// choose the store, then create, postCreate, finish and close. Each early return leaves its error
// on the status stack, and the unique_ptr deletes the writer on these paths.
void CUSTOM_FILE_SELECT::exportFile(VL_PATH* file_path, std::int32_t file_kind, PICTURE* exported,
                                    EXPORT_OPTIONS* given) {
    ENGINE_ROUTINE;
    if (!file_path || !exported) {
        reportInvalidInvocation(LOC_EXPORT);
        return;
    }
    // An animation's frame list to AVI.
    if (file_kind == 20 && viewAviFrameListRequest()) {
        // With a frame list pending, the picture's own pixels are not read; exported only has to
        // be non-null to get here. Without one, kind 20 goes on to the ordinary writer.
        exportFrameListToAvi(file_path->viewString(), *viewAviFrameListRequest());
        return;
    }
    bool known = false;
    std::unique_ptr<FOREIGN_RASTER_FILE> writer(newWriter(file_path, file_kind, &known));
    // This test must come before the null test below, because an unsupported kind also returns a
    // null writer and would otherwise be reported as out of memory.
    if (!known) {
        reportError(CUSTOM_FILE_SELECT_UNSUPPORTED_EXPORT, MSG_CUSTOM_FILE_SELECT_UNSUPPORTED_EXPORT, LOC_EXPORT);
        return;
    }
    if (!writer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_EXPORT);
        return;
    }
    EXPORT_OPTIONS defaults;
    // A caller's settings object is used in place, not copied, so the picture assigned further
    // down stays in it after the call.
    EXPORT_OPTIONS* settings = given ? given : &defaults;
    // The store written: the animation's replacement; for a Targa written
    // "Overlay Only", what the picture shows (its display store; the current
    // store while nothing shows it); else the current store.
    PIX_STORE* store = nullptr;
    // The replacement store is tested first, so it also wins over the Targa overlay choice.
    if (settings->animation && settings->animation->replacement_store) {
        store = settings->animation->replacement_store;
    } else if (file_kind == 12 && settings->targa_background == 0) {
        exported->viewDisplayStore(&store);
        if (!store) exported->viewCurrPixStore(&store);
    } else {
        exported->viewCurrPixStore(&store);
    }
    // EPS has to pass this check too, although it is written from the picture and not from the
    // store.
    if (!store) {
        reportInvalidInvocation(LOC_EXPORT);
        return;
    }
    settings->picture = exported;
    // EPS is written from the picture itself, not through create.
    if (auto* eps = dynamic_cast<ENCAP_POSTSCRIPT_FILE*>(writer.get())) {
        eps->exportPicture(exported);
        return;
    }
    // The flag has to reach the PNG writer before create runs. The cast is null for the other
    // writers, which are left alone.
    if (auto* png = dynamic_cast<PNG_RASTER_FILE*>(writer.get())) png->setWholeImage(settings->whole_image);
    writer->create(store, settings);
    if (!statusFailed() && runsPostCreate(file_kind)) writer->postCreate();
    // finish, close and the deletion run after a failure too; the failure
    // stays.
    const bool failed = statusFailed();
    if (failed) openLevel();
    writer->finish();
    writer->close();
    writer.reset();
}

Boolean CUSTOM_FILE_SELECT::saveOpListFile(VL_PATH* chosen) {
    ENGINE_ROUTINE;
    std::string name = chosen ? chosen->viewString() : "";
    FileFormatPrompts* prompts = theSession ? theSession->viewFileFormatPrompts() : nullptr;
    // Without prompts the name stays the one passed in chosen. A cancelled prompt returns FALSE
    // before anything is touched.
    if (prompts && !prompts->askOpListFileName(&name)) return FALSE;
    if (name.empty()) return FALSE;
    PICTURE* current = nullptr;
    if (theSession) theSession->viewCurrentPicture(&current);
    // Without a current picture the whole block is skipped: no file is written, yet chosen is
    // still updated and the result is TRUE.
    if (current) {
        // The current picture's own file is refused before the removal below, which would
        // otherwise delete the file the open picture comes from.
        if (PICTURE_CACHE::filePathOf(current) == name) {
            if (theSession) theSession->showMessageBox(STR_CANNOT_OVERWRITE_CURRENT, -1, 0);
            return FALSE;
        }
        VL_PATH target(name.c_str());
        // An existing target is removed first, and a failure reported by the removal keeps the
        // export from running.
        if (OS_FILE::isExisting(&target)) {
            OS_FILE file(&target);
            file.remove();
        }
        if (!statusFailed()) current->exportOpListFile(&target);
        if (statusFailed()) {
            // The error is taken off the status stack here, so the caller learns of the failure
            // only from FALSE.
            clearError();
            return FALSE;
        }
    }
    // Reached only on success, so after a cancel or a failed export chosen still holds the
    // caller's path.
    if (chosen && name != chosen->viewString()) *chosen = VL_PATH(name.c_str());
    if (theSession) theSession->updateCursors();
    return TRUE;
}
