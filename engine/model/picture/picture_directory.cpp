/*
 * Makes, checks and removes the picture files of one folder and keeps the folder's element list in
 * step. The copying methods turn a name into a path and let an existing picture write its changed
 * copy there, clearing away an empty file at that path before the copy and after a failure. The
 * creating methods share one route: the session's cache supplies a picture for the path, a
 * callable fills it, and an element is appended, with everything undone if a step fails or the
 * user cancels. Failures travel in the engine's status, not in return values, so callers must look
 * there.
 */
#include "engine/model/picture/picture_directory.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "engine/foundation/core/element.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_RESIZE =
    "PICTURE_DIRECTORY::resizePicture( PICTURE *, long, long, long, const char * )";
constexpr const char* LOC_ROTATE = "PICTURE_DIRECTORY::rotatePicture( PICTURE *, long, const char * )";
constexpr const char* LOC_CROP = "PICTURE_DIRECTORY::cropPicture( PICTURE *, const BBOX &, const char * )";
constexpr const char* LOC_CANVAS =
    "PICTURE_DIRECTORY::resizeCanvas( PICTURE *, long, long, LONG_POINT *, const char * )";
constexpr const char* LOC_CREATE = "PICTURE_DIRECTORY:createPicture( char *, u_int, u_int, u_int, COLOR* ,PICTURE ** )";
constexpr const char* LOC_CREATE_FROM_FILE =
    "PICTURE_DIRECTORY:createPicture( char *, RASTER_FILE *,PICTURE **, FOREIGN_RASTER_FILE * )";
constexpr const char* LOC_CREATE_PATTERN = "PICTURE_DIRECTORY::createPatternPicture( )";
constexpr const char* LOC_VALIDATE = "PICTURE_DIRECTORY::_validate( char *, int * )";
constexpr const char* LOC_REMOVE = "PICTURE_DIRECTORY::_remove( ELEMENT *elmt_ptr )";
constexpr char PICTURE_KIND[] = "PICTURE";

// The session's current picture (null without a session).
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

void makeCurrent(PICTURE* picture) {
    if (theSession) theSession->setCurrentPicture(picture);
}

}  // namespace

void PICTURE_DIRECTORY::dropEmptyFile(const VL_PATH& path) {
    ENGINE_ROUTINE;
    // A level of its own lets this run while a caller's failure stands, as it does after a failed
    // copy, without losing that failure.
    openLevel();
    if (!OS_FILE::isExisting(&path)) return;
    // Starts at -1 so that a size that was never filled in is not taken for an empty file.
    std::int64_t size = -1;
    OS_FILE::viewSize(&path, &size);
    if (statusFailed()) {
        clearError();
        return;
    }
    if (size == 0) path.removeFile();
}

// Both sides must be at least 1, so 0 x 100 is refused with a report; no upper limit is checked
// here.
Boolean checkNewPictureSize(long width, long height, const char* location) {
    if (width >= 1 && height >= 1) return TRUE;
    reportError(PICTURE_BAD_NEW_SIZE, MSG_PICTURE_BAD_NEW_SIZE, location);
    return FALSE;
}

PICTURE_DIRECTORY::PICTURE_DIRECTORY(const VL_PATH* folder) : OS_DIRECTORY(folder) {}

PICTURE_DIRECTORY::~PICTURE_DIRECTORY() = default;

// Takes only a single plain name, so the result is an entry directly in this folder: null, empty,
// ".", ".." and names holding either kind of slash are reported. *path is left as it was on a
// refusal.
Boolean PICTURE_DIRECTORY::buildPath(const char* name, VL_PATH* path, const char* location) const {
    const bool plain = name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
                       !std::strchr(name, '/') && !std::strchr(name, '\\');
    if (!plain) {
        reportError(PICTURE_DIRECTORY_BAD_NAME, MSG_PICTURE_DIRECTORY_BAD_NAME, location);
        return FALSE;
    }
    *path = path_;
    path->setCompressionMode(path_.viewCompressionMode());
    path->setName(name);
    return TRUE;
}

// The whole turns go while the angle is still an integer, so large angles lose no precision, and
// the sign is kept: 450 becomes 90 and about 1.5708, -90 gives about -1.5708, 360 gives 0.
float PICTURE_DIRECTORY::rotationRadians(long degrees) noexcept {
    return static_cast<float>(static_cast<double>(degrees % 360) * 3.141592653589793 * (1.0 / 180.0));
}

void PICTURE_DIRECTORY::resizePicture(PICTURE* picture, long width, long height, long resolution,
                                      const char* name) {
    ENGINE_ROUTINE;
    VL_PATH path;
    if (!buildPath(name, &path, LOC_RESIZE)) return;
    if (!picture) {
        reportInvalidInvocation(LOC_RESIZE);
    } else if (checkNewPictureSize(width, height, LOC_RESIZE)) {
        dropEmptyFile(path);
        picture->createScaledCopy(&path, width, height, static_cast<float>(resolution));
    }
    // Reached after a refused picture or size too, so an empty file at the path goes in those
    // cases as well. A bad name returned earlier, before there was a path to clear.
    if (statusFailed()) dropEmptyFile(path);
}

void PICTURE_DIRECTORY::rotatePicture(PICTURE* picture, long degrees, const char* name) {
    ENGINE_ROUTINE;
    VL_PATH path;
    if (!buildPath(name, &path, LOC_ROTATE)) return;
    if (!picture) reportInvalidInvocation(LOC_ROTATE);
    else {
        dropEmptyFile(path);
        picture->createRotatedCopy(&path, rotationRadians(degrees));
    }
    if (statusFailed()) dropEmptyFile(path);
}

void PICTURE_DIRECTORY::cropPicture(PICTURE* picture, const BBOX& box, const char* name) {
    ENGINE_ROUTINE;
    VL_PATH path;
    if (!buildPath(name, &path, LOC_CROP)) return;
    if (!picture) reportInvalidInvocation(LOC_CROP);
    else {
        dropEmptyFile(path);
        picture->createCroppedCopy(&path, box);
    }
    if (statusFailed()) dropEmptyFile(path);
}

void PICTURE_DIRECTORY::resizeCanvas(PICTURE* picture, long width, long height, const LONG_POINT* position,
                                     const char* name) {
    ENGINE_ROUTINE;
    VL_PATH path;
    if (!buildPath(name, &path, LOC_CANVAS)) return;
    // The position is dereferenced below, so a null one is refused like a null picture.
    if (!picture || !position) {
        reportInvalidInvocation(LOC_CANVAS);
    } else if (checkNewPictureSize(width, height, LOC_CANVAS)) {
        dropEmptyFile(path);
        picture->createCanvasCopy(&path, width, height, *position);
    }
    if (statusFailed()) dropEmptyFile(path);
}

// ---------------------------------------------------------------------------
// Pictures made in the folder through the cache

void PICTURE_DIRECTORY::appendPictureElement(const char* name, const char* location) {
    ENGINE_ROUTINE;
    auto* element = new (std::nothrow) ELEMENT(name, ELEMENT_PICTURE, this);
    // A missing element list is reported as out of memory too.
    if (!element || !elements_) {
        delete element;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (!statusFailed()) elements_->addAtEnd(element);
    // The list has the element only once addAtEnd succeeds; until then it is still this method's
    // to delete.
    if (statusFailed()) delete element;
}

// The shared route of the creating methods. `make` fills the picture and returns false for a
// cancel, which is no failure; *out is written on full success only and otherwise keeps the
// caller's value. `a` and `b` are just handed on to the cache.
template <class MAKE>
void PICTURE_DIRECTORY::createCached(const char* name, PICTURE** out, const char* location, MAKE&& make,
                                     std::uint32_t a, std::uint32_t b) {
    ENGINE_ROUTINE;
    VL_PATH path;
    if (!buildPath(name, &path, location)) return;
    PICTURE_CACHE* cache = pictureCacheOfSession();
    if (!cache) {
        if (!statusFailed()) reportInvalidInvocation(location);
        return;
    }
    PICTURE* picture = nullptr;
    Boolean constructed = FALSE;
    cache->getByPath(path.viewString(), &picture, &constructed, a, b);
    if (statusFailed()) return;
    // make runs before the status is read, so `made` is false after a failure as well as after a
    // cancel.
    const bool made = make(picture) && !statusFailed();
    if (made) appendPictureElement(name, location);
    if (made && !statusFailed()) {
        *out = picture;
        return;
    }
    // A picture the cache already had may be in use by others, so it is neither removed nor
    // deleted here.
    if (!constructed) return;
    // The picture this call constructed goes; its file too when this call
    // made it (a failed creation has removed what it wrote itself, and a
    // file that was there before is never touched).
    const bool failed = statusFailed();
    // The cleanup runs on a new level, so the failure that led here stays for the caller.
    if (failed) openLevel();
    // `made` is still true only when the picture was created but its element could not be added;
    // the finished file then has to go.
    if (made) picture->remove();
    clearError();
    // The cache and the session let go of the picture before it is deleted, or they would keep a
    // pointer to freed memory.
    cache->remove(picture);
    if (currentPicture() == picture) makeCurrent(nullptr);
    delete picture;
    // Without a failure this was a cancel, and errors from the cleanup must not turn it into one.
    if (!failed) clearError();
}

void PICTURE_DIRECTORY::createPicture(const char* name, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t resolution, COLOR* colour, PICTURE** out, Otype pix_type,
                                      Boolean in_file) {
    createCached(name, out, LOC_CREATE, [&](PICTURE* picture) {
        // Set before create, which plans the file's layout by where the current store lies.
        picture->setCurrentStoreInFile(in_file);
        picture->create(width, height, pix_type, static_cast<float>(resolution), colour);
        return true;
    });
}

// Makes a picture from a foreign file or, when none is given, from a pixel store; the foreign file
// wins if both are there. `mode` changes meaning with the source: for a pixel store it is the
// pixel type, 0 keeping the store's own, and for a foreign file any nonzero value defers reading
// the pixels.
void PICTURE_DIRECTORY::createPicture(const char* name, PIX_STORE* raster, PICTURE** out,
                                      FOREIGN_RASTER_FILE* foreign, std::uint8_t mode,
                                      PICTURE_IMPORT_STATE* state, std::uint32_t a, std::uint32_t b) {
    ENGINE_ROUTINE;
    if (!out || (!raster && !foreign)) {
        reportInvalidInvocation(LOC_CREATE_FROM_FILE);
        return;
    }
    *out = nullptr;
    PICTURE* remembered = currentPicture();
    createCached(
        name, out, LOC_CREATE_FROM_FILE,
        [&](PICTURE* picture) {
            picture->setImportOption(state ? state->import_option : 0);
            makeCurrent(picture);
            picture->setCurrentStoreInFile(state && state->deferred ? FALSE : TRUE);
            if (!foreign) {
                picture->create(raster, static_cast<Otype>(mode));
                return true;
            }
            Boolean go_on = TRUE;
            // With a state given, the cancel flag lives there, so the caller can tell a cancel
            // from a failure.
            Boolean* flag = state ? &state->go_on : &go_on;
            *flag = TRUE;
            picture->create(foreign, mode != 0 ? TRUE : FALSE, flag);
            return *flag == TRUE;
        },
        a, b);
    // Tests *out and not the status, because a cancel leaves no failure yet must also bring back
    // the earlier current picture.
    if (!*out) makeCurrent(remembered);
}

void PICTURE_DIRECTORY::createPatternPicture(const char* name, PIX_STORE* pattern, std::uint32_t width,
                                             std::uint32_t height, PICTURE** out) {
    ENGINE_ROUTINE;
    if (!pattern) {
        reportInvalidInvocation(LOC_CREATE_PATTERN);
        return;
    }
    PICTURE* remembered = currentPicture();
    createCached(name, out, LOC_CREATE_PATTERN, [&](PICTURE* picture) {
        makeCurrent(picture);
        picture->create(width, height, pattern);
        return true;
    });
    // This creation has no cancel, so the status alone tells whether the earlier current picture
    // comes back.
    if (statusFailed()) makeCurrent(remembered);
}

// ---------------------------------------------------------------------------
// Elements

Boolean PICTURE_DIRECTORY::isValidElement(const VL_PATH* path, std::int32_t* type) {
    ENGINE_ROUTINE;
    *type = ELEMENT_PICTURE;
    if (!path || !startsAsContainerFile(path->viewString())) return FALSE;
    VL_PATH file(*path);
    auto* picture = new (std::nothrow) PICTURE(&file, 0.0);
    if (!picture) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VALIDATE);
        return FALSE;
    }
    // A file that cannot be opened as a picture's object store is no
    // picture file: the question reports nothing.
    char kind[sizeof PICTURE_KIND] = {};
    if (!statusFailed()) picture->open(TRUE, TRUE);
    const bool opened = !statusFailed();
    if (opened) picture->readApplHeader(0, sizeof kind, kind);
    // Compares 8 bytes, the 7 letters and the closing zero, so a longer kind that merely begins
    // with PICTURE does not match.
    const bool valid = opened && !statusFailed() && std::memcmp(kind, PICTURE_KIND, sizeof kind) == 0;
    if (opened && picture->viewOpenCount() > 0) picture->close(TRUE);
    delete picture;
    // Comes after the close and the delete, so that their errors are dropped too.
    clearError();
    return valid ? TRUE : FALSE;
}

void PICTURE_DIRECTORY::_validate(char* text, std::int32_t* type) {
    ENGINE_ROUTINE;
    if (!text) {
        *type = 0;
        return;
    }
    VL_PATH path(text);
    if (statusFailed()) return;
    // When a failure stands, *type is no answer: it may still say ELEMENT_PICTURE, so the status
    // must be read first.
    if (!isValidElement(&path, type) && !statusFailed()) *type = 0;
}

// Plain files and folders go to _removeOthers. A picture's file is removed through a picture from
// the cache, and only if no open picture uses it.
void PICTURE_DIRECTORY::_remove(ELEMENT* elmt_ptr) {
    ENGINE_ROUTINE;
    if (!elmt_ptr) return;
    switch (elmt_ptr->viewType()) {
        case ELEMENT_PLAIN:
        case ELEMENT_FOLDER:
            _removeOthers(elmt_ptr);
            return;
        case ELEMENT_PICTURE:
            break;
        default:
            reportError(PICTURE_DIRECTORY_INVALID_TYPE, MSG_PICTURE_DIRECTORY_INVALID_TYPE, LOC_REMOVE);
            return;
    }
    VL_PATH path(path_);
    path.setCompressionMode(path_.viewCompressionMode());
    path.setName(elmt_ptr->viewName());
    PICTURE_CACHE* cache = pictureCacheOfSession();
    if (!cache) {
        if (!statusFailed()) reportInvalidInvocation(LOC_REMOVE);
        return;
    }
    // Any open picture of the file keeps it: nothing is touched.
    if (cache->isOpenElsewhere(path.viewString(), nullptr)) {
        reportError(PICTURE_DIRECTORY_CANNOT_REMOVE, MSG_PICTURE_DIRECTORY_CANNOT_REMOVE, LOC_REMOVE);
        return;
    }
    if (statusFailed()) return;
    PICTURE* picture = nullptr;
    Boolean constructed = FALSE;
    cache->getByPath(path.viewString(), &picture, &constructed, 0, 0);
    if (!statusFailed()) picture->remove();
    // The file is gone: every cached picture of it goes with it.
    if (!statusFailed()) cache->dropClosedAt(path.viewString(), nullptr);
    // Last, so that the element stays listed if any earlier step failed.
    if (!statusFailed() && elements_) elements_->removeMember(elmt_ptr);
}
