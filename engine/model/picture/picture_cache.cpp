// PICTURE_CACHE: the pictures in use, by the path of their file.
#include "engine/model/picture/picture_cache.h"

#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/file_io.h"

namespace {

// Keeps the list of pictures in use and finds them by walking it and comparing file paths, read
// afresh from each picture's store, so there is no separate index to update when a path changes.
// New pictures come in through one append step that either lists the picture or deletes it again,
// and a picture taken out passes to the caller. The walks share the list's single cursor, so those
// that may run inside another walk save it first and restore it on the way out. Helpers derive the
// online path of an offline picture and probe a file's first bytes before it is opened.
constexpr const char* LOC_CONSTRUCTOR = "PICTURE_CACHE::PICTURE_CACHE( )";
constexpr const char* LOC_GET_BY_PATH = "PICTURE_CACHE::getByPath( )";
constexpr const char* LOC_GET = "PICTURE_CACHE::get( PICTURE *, PICTURE **, Boolean * )";

// The folder part of a path, with its final '/' ("" for a bare name).
std::string folderOf(const std::string& path) {
    // The slash stays in the result, so the folder's length is also the index where the bare name
    // starts: "/a/plan.pic" gives "/a/", and the name begins at 3.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Guards the join of folder and name in get: with no '/' and neither dot entry, the result stays a
// direct entry of the offline picture's folder.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The online file name an offline picture's file records ("" when none):
// read from the open picture, or with the picture opened for its objects
// only and closed again. A file that cannot be read records nothing.
std::string recordedOnlineName(PICTURE* offline) {
    ENGINE_ROUTINE;
    char field[PICTURE_ONLINE_NAME_SIZE] = {};
    // Remembered so that only an open made here is undone; a picture its user already has open
    // stays open.
    const bool opened_here = offline->viewOpenCount() == 0;
    if (opened_here && !startsAsContainerFile(PICTURE_CACHE::filePathOf(offline))) return {};
    if (opened_here) offline->open(TRUE, TRUE);
    if (!statusFailed()) offline->readApplHeader(PICTURE_ONLINE_NAME_OFFSET, PICTURE_ONLINE_NAME_SIZE, field);
    const bool read = !statusFailed();
    // Failures of the open and the read are dropped once their outcome is in read, which also lets
    // the close start with a clear status. The second clearError does the same for the close.
    clearError();
    if (opened_here && offline->viewOpenCount() > 0) offline->close(TRUE);
    clearError();
    // An unterminated field names nothing.
    if (!read || !std::memchr(field, '\0', sizeof field)) return {};
    return std::string(field);
}

}  // namespace

// ---------------------------------------------------------------------------
// The list

PICTURE_CACHE_LIST::~PICTURE_CACHE_LIST() { removeAll(); }

// Wraps the untyped base call; *picture_ptr is written only when a member was found, so callers
// must test the flag before using it.
void PICTURE_CACHE_LIST::viewFirst(PICTURE** picture_ptr, Boolean* is_found_ptr) {
    LL_Member member = nullptr;
    LINKED_LIST::viewFirst(&member, is_found_ptr);
    if (!statusFailed() && *is_found_ptr) *picture_ptr = static_cast<PICTURE*>(member);
}

void PICTURE_CACHE_LIST::viewNext(PICTURE** picture_ptr, Boolean* is_found_ptr) {
    LL_Member member = nullptr;
    LINKED_LIST::viewNext(&member, is_found_ptr);
    if (!statusFailed() && *is_found_ptr) *picture_ptr = static_cast<PICTURE*>(member);
}

// ---------------------------------------------------------------------------
// The cache

PICTURE_CACHE::PICTURE_CACHE() {
    ENGINE_ROUTINE;
    list_ = new (std::nothrow) PICTURE_CACHE_LIST;
    if (!list_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
}

PICTURE_CACHE::~PICTURE_CACHE() {
    ENGINE_ROUTINE;
    // The walk below stops on a failed status, so a failure pending from earlier would leave the
    // pictures undeleted without a fresh level.
    if (statusFailed()) openLevel();
    if (!list_) return;
    // Taken off the list first: a picture's destructor may look the cache up.
    std::vector<PICTURE*> pictures;
    PICTURE* picture = nullptr;
    Boolean found = FALSE;
    for (list_->viewFirst(&picture, &found); found && !statusFailed(); list_->viewNext(&picture, &found)) {
        try {
            pictures.push_back(picture);
        } catch (const std::bad_alloc&) {
            delete picture;  // out of memory: deleted at once, still in order
        }
    }
    // The nodes go before the pictures do, so a lookup made by a picture's destructor finds an
    // empty list and no half-deleted neighbour.
    list_->removeAll();
    for (PICTURE* each : pictures) {
        delete each;
        if (statusFailed()) clearError();
    }
    delete list_;
    list_ = nullptr;
}

// Tolerates a null picture, a missing store and a missing path, all answered with "". The string
// is a copy, so it outlives changes to the store.
std::string PICTURE_CACHE::filePathOf(const PICTURE* picture) {
    SM_FILE* store = picture ? const_cast<PICTURE*>(picture)->viewStore() : nullptr;
    const VL_PATH* path = store ? store->viewPath() : nullptr;
    return path ? std::string(path->viewString()) : std::string();
}

// Joins the words and reinterprets the bits without numeric conversion: a = 0 and b = 0x3FF00000
// give 0x3FF0000000000000, which is 1.0. The default words 0 and 0 give 0.0.
double PICTURE_CACHE::importParameterOf(std::uint32_t a, std::uint32_t b) noexcept {
    return std::bit_cast<double>((std::uint64_t{b} << 32) | a);
}

void PICTURE_CACHE::find(const char* path, PICTURE** out, Boolean* found) {
    ENGINE_ROUTINE;
    *found = FALSE;
    if (!list_ || !path) return;
    // Saved because a caller may be in the middle of its own walk of this list; the match leaves
    // by break, not return, so that popCursor still runs.
    list_->pushCursor();
    PICTURE* picture = nullptr;
    Boolean more = FALSE;
    for (list_->viewFirst(&picture, &more); more && !statusFailed(); list_->viewNext(&picture, &more)) {
        if (filePathOf(picture) != path) continue;
        *out = picture;
        *found = TRUE;
        break;
    }
    list_->popCursor();
}

// Either the new picture ends up in the list or nothing is left behind. The location names the
// public method on whose behalf a failure is reported.
PICTURE* PICTURE_CACHE::appendNew(const std::string& path, std::uint32_t a, std::uint32_t b, const char* location) {
    ENGINE_ROUTINE;
    if (!list_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    VL_PATH file(path.c_str());
    if (statusFailed()) return nullptr;
    auto* picture = new (std::nothrow) PICTURE(&file, importParameterOf(a, b));
    if (!picture) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    // The constructor can fail through the status as well as by a null result, so only a picture
    // built without failure is listed.
    if (!statusFailed()) list_->addAtEnd(picture);
    if (statusFailed()) {
        // A fresh level keeps the destructor from running under the failure that led here.
        openLevel();
        delete picture;
        return nullptr;
    }
    return picture;
}

void PICTURE_CACHE::getByPath(const char* path, PICTURE** out, Boolean* created, std::uint32_t a, std::uint32_t b) {
    ENGINE_ROUTINE;
    *created = FALSE;
    if (!path) {
        reportInvalidInvocation(LOC_GET_BY_PATH);
        return;
    }
    Boolean found = FALSE;
    find(path, out, &found);
    if (statusFailed() || found) return;
    PICTURE* picture = appendNew(path, a, b, LOC_GET_BY_PATH);
    if (!picture) return;
    *out = picture;
    *created = TRUE;
}

// Works in three steps: split the offline path, settle the online name, append the picture. A null
// offline picture has an empty path and is refused like one without a file.
void PICTURE_CACHE::get(PICTURE* offline, PICTURE** out, Boolean* created, std::uint32_t a, std::uint32_t b) {
    ENGINE_ROUTINE;
    *created = FALSE;
    const std::string path = filePathOf(offline);
    if (path.empty()) {
        reportInvalidInvocation(LOC_GET);
        return;
    }
    const std::string folder = folderOf(path);
    std::string name = path.substr(folder.size());
    // "/a/plan.offline.2" has the name "plan.offline.2", cut at 4 to "plan", so the new picture is
    // on "/a/plan". A name without the suffix is cleared, and ".offline" is cut to nothing; both
    // go on to the recorded name.
    if (const std::size_t cut = name.find(OFFLINE_SUFFIX); cut != std::string::npos) name.resize(cut);
    else name.clear();
    if (name.empty()) name = recordedOnlineName(offline);
    if (!isPlainName(name)) {
        reportError(PICTURE_CACHE_NO_ONLINE_NAME, MSG_PICTURE_CACHE_NO_ONLINE_NAME, LOC_GET);
        return;
    }
    PICTURE* picture = appendNew(folder + name, a, b, LOC_GET);
    if (!picture) return;
    *out = picture;
    *created = TRUE;
}

void PICTURE_CACHE::remove(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture || !list_) return;
    list_->pushCursor();
    list_->removeMember(picture);
    list_->popCursor();
}

void PICTURE_CACHE::extract(const char* path, PICTURE** out, Boolean* found) {
    ENGINE_ROUTINE;
    find(path, out, found);
    // *out is read only after a hit, since find leaves it as it was on a miss.
    if (!statusFailed() && *found) remove(*out);
}

std::string PICTURE_CACHE::viewPathOf(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!list_ || !picture) return {};
    list_->pushCursor();
    Boolean found = FALSE;
    // Compares pointers, so the picture itself is looked into only once it is known to be in the
    // list.
    list_->find(picture, &found);
    list_->popCursor();
    return found ? filePathOf(picture) : std::string();
}

Boolean PICTURE_CACHE::isOpenElsewhere(const char* path, const PICTURE* except) {
    ENGINE_ROUTINE;
    if (!list_ || !path) return FALSE;
    Boolean open = FALSE;
    list_->pushCursor();
    PICTURE* picture = nullptr;
    Boolean more = FALSE;
    for (list_->viewFirst(&picture, &more); more && !statusFailed() && !open; list_->viewNext(&picture, &more))
        if (picture != except && picture->viewOpenCount() > 0 && filePathOf(picture) == path) open = TRUE;
    list_->popCursor();
    return open;
}

Boolean PICTURE_CACHE::dropClosedAt(const char* path, const PICTURE* except) {
    ENGINE_ROUTINE;
    // The open check comes before anything is taken out, which makes the call all or nothing. With
    // no closed picture at the path it still answers TRUE.
    if (!list_ || !path || isOpenElsewhere(path, except) || statusFailed()) return FALSE;
    // Collected first and removed afterwards, so the list does not change under the walk. Running
    // out of memory here ends the walk with the list still whole.
    std::vector<PICTURE*> stale;
    list_->pushCursor();
    PICTURE* picture = nullptr;
    Boolean more = FALSE;
    for (list_->viewFirst(&picture, &more); more && !statusFailed(); list_->viewNext(&picture, &more)) {
        if (picture == except || filePathOf(picture) != path) continue;
        try {
            stale.push_back(picture);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE_CACHE::dropClosedAt( )");
        }
    }
    list_->popCursor();
    if (statusFailed()) return FALSE;
    PICTURE* current = nullptr;
    if (theSession) theSession->viewCurrentPicture(&current);
    for (PICTURE* each : stale) {
        remove(each);
        // The session must let go of its current picture before the object is deleted, or it would
        // keep a dangling pointer. A non-null current implies a session, so theSession needs no
        // second test.
        if (each == current) theSession->setCurrentPicture(nullptr);
        delete each;
    }
    return TRUE;
}

PICTURE_CACHE* pictureCacheOfSession() {
    ENGINE_ROUTINE;
    if (!theSession) return nullptr;
    PICTURE_CACHE* cache = nullptr;
    theSession->viewPictureCache(&cache);
    return cache;
}

bool startsAsContainerFile(const std::string& path) {
    int error = 0;
    const int fd = platform::openFile(path.c_str(), platform::OpenMode::Read, &error);
    if (fd < 0) return false;
    char head[8] = {};
    std::size_t got = 0;
    // A file of 5 bytes gives got = 5, not 8, and counts as unreadable. The descriptor is closed
    // before the result is looked at, so each way out releases it.
    const bool read = platform::readAt(fd, head, sizeof head, 0, &got, &error) && got == sizeof head;
    (void)platform::closeFile(fd, &error);
    if (!read) return false;
    // Each mark is exactly 8 characters long, and head has no terminating NUL, hence memcmp over 8
    // bytes instead of a string compare.
    for (const char* magic : {"Q418FILE", "LZ77V100", "MOSKAVEL"})
        if (std::memcmp(head, magic, sizeof head) == 0) return true;
    return false;
}

// Strips the suffix only at the very end: "/a/plan.offline" gives "/a/plan", while
// "/a/plan.offline.2" comes back unchanged, unlike in get, which cuts at the first suffix in the
// name. A path that is nothing but the suffix is also kept.
std::string fullPicturePath(const std::string& path) {
    const std::size_t n = std::strlen(OFFLINE_SUFFIX);
    if (path.size() > n && path.compare(path.size() - n, n, OFFLINE_SUFFIX) == 0) return path.substr(0, path.size() - n);
    return path;
}
