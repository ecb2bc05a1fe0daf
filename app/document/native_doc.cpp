/*
 * Opens native picture files and creates the pictures of File New. An open asks the session's
 * picture cache for the path, checks that the file is a picture, and only then fills in the
 * document. A new document takes the pending source picture if one is set, and otherwise creates a
 * blank one of the set size under a scratch name. Engine calls leave failures on the status stack,
 * which showAndClear reports and empties before FALSE is returned.
 */
#include "app/document/native_doc.h"

#include <new>

#include "app/document/document_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"

namespace app::document {

namespace {

int new_width = 128, new_height = 128;
PICTURE* pending_source_picture = nullptr;

// The UI's side of an engine failure: shown once ("location\nmessage")
// unless suppressed or a cancel, then cleared.
void showAndClear() {
    // OnOpenDocument also comes here when the cache gave no picture but left no error; nothing is
    // shown then.
    if (!statusFailed()) return;
    if (theSession && statusCode() != 10000 && !theSession->isErrorDisplaySuppressed()) {
        std::string text = std::string(statusLocation()) + "\n" + statusMessage();
        theSession->showMessage(text.c_str());
    }
    // Also runs when the message was held back, since a failure left pending would make later
    // statusFailed() checks skip their work.
    clearError();
}

}  // namespace

void setNewPictureSize(int width, int height) {
    new_width = width;
    new_height = height;
}

void setPendingSourcePicture(PICTURE* picture) { pending_source_picture = picture; }
PICTURE* pendingSourcePicture() { return pending_source_picture; }

void viewNewPictureSize(int* width, int* height) {
    *width = new_width;
    *height = new_height;
}

CVtlDoc::CVtlDoc() {
    m_nFileKind = 1;
    // The flag is read once, at construction; changing it later does not affect this document.
    if (applicationFlags().activated_from_presentation) m_bPowerPointClient = 1;
}

Boolean CVtlDoc::OnOpenDocument(const std::string& path) {
    if (!theSession) return FALSE;
    PICTURE* picture = nullptr;
    Boolean created = FALSE;
    {
        ENGINE_ROUTINE;
        PICTURE_CACHE* cache = nullptr;
        theSession->viewPictureCache(&cache);
        // created tells whether this call made the picture or found it in the cache, which decides
        // below who may delete it.
        if (!statusFailed() && cache) cache->getByPath(path.c_str(), &picture, &created);
        if (statusFailed() || !picture) {
            showAndClear();
            return FALSE;
        }
        // Only a picture file is taken.
        PICTURE_DIRECTORY* folder = nullptr;
        theSession->viewCurrentPicDir(&folder);
        std::int32_t type = 0;
        VL_PATH file(path.c_str());
        const Boolean is_picture = !statusFailed() && folder ? folder->isValidElement(&file, &type) : FALSE;
        // A failure of the check itself is dropped here, because the unsupported-file message
        // below takes its place.
        clearError();
        if (!is_picture || type != 101) {
            // Only a picture made by this call is thrown away; one found in the cache may be in
            // use by another document. It leaves the cache before the delete, so the cache keeps
            // no pointer to freed memory.
            if (created) {
                cache->remove(picture);
                delete picture;
            }
            theSession->viewMessageService()->showMessage(documentString(STR_UNSUPPORTED_FILE));
            return FALSE;
        }
        // A shared picture that already has an open count is not opened again.
        if (created || picture->viewOpenCount() == 0) picture->open(FALSE, FALSE);
        if (statusFailed()) {
            showAndClear();
            return FALSE;
        }
    }
    // Set only after all checks have passed, so a failed open leaves the document's picture and
    // path unchanged.
    m_pPicture = picture;
    m_szPath = path;
    ComputeInitialFrameSize();
    if (m_pBred) theSession->broadcastChange(change_code("PICc"));
    return TRUE;
}

// Asks for no name while a failure is pending, so the first error stays the one reported. Callers
// take "" as a reason not to create a picture.
std::string scratchPictureName() {
    std::string name;
    if (statusFailed() || !theSession) return name;
    OP_RASTER_MGR* manager = nullptr;
    theSession->viewScratchRasterMgr(&manager);
    char* made = nullptr;
    if (!statusFailed() && manager) manager->genRasterFileName(&made);
    if (made) name = made;
    return name;
}

Boolean CVtlDoc::OnNewDocument() {
    if (!theSession) return FALSE;
    // A source image opened for editing: its own picture, not a blank one.
    if (pending_source_picture) {
        // The pending pointer is not cleared here: each new document takes this same picture until
        // setPendingSourcePicture is given null.
        m_pPicture = pending_source_picture;
        return TRUE;
    }
    ENGINE_ROUTINE;
    COLOR* background = nullptr;
    theSession->viewBackgroundColor(&background);
    PICTURE_DIRECTORY* folder = nullptr;
    if (!statusFailed()) theSession->viewCurrentPicDir(&folder);
    const std::string name = scratchPictureName();
    PICTURE* picture = nullptr;
    // Each lookup above is skipped or ignored once a failure is pending, so any of them failing
    // ends in the single report below.
    if (!statusFailed() && folder && !name.empty()) {
        folder->createPicture(name.c_str(), static_cast<std::uint32_t>(new_width),
                              static_cast<std::uint32_t>(new_height), 72, background, &picture, RGBA8, TRUE);
    }
    if (statusFailed() || !picture) {
        showAndClear();
        return FALSE;
    }
    m_pPicture = picture;
    return TRUE;
}

// Each call uses up a number of the shared counter, even for the same document. The first title is
// "untitled " followed by one more blank, the second "untitled 2"; after resetUntitledNumbers the
// blank form comes again.
std::string CVtlDoc::SetUntitledTitle() {
    const int n = nextUntitledNumber();
    const std::string number = n < 2 ? std::string(" ") : std::to_string(n);
    std::string text = formatDocumentString(STR_UNTITLED, number);
    setTitle(text);
    return text;
}

}  // namespace app::document
