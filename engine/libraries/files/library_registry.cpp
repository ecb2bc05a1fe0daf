/*
 * Connects the library code to the rest of the engine through registration tables. One function
 * registers the persistent classes, the openers that turn an element's path into an object, and a
 * hook for the current texture; the other registers makers for the session's caches and
 * directories. The openers go through the session's caches, so repeated requests for one path
 * share one object. Makers and openers look at theSession when they run, not when they are
 * registered.
 */
#include "engine/libraries/files/library_registry.h"

#include <new>
#include <string>

#include "engine/foundation/core/element.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/libraries/files/library_caches.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/files/library_roots.h"
#include "engine/libraries/files/list_roots.h"
#include "engine/libraries/media/media.h"
#include "engine/libraries/patterns/pattern_elmt.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "platform/folders.h"

namespace {

template <class DIRECTORY>
SESSION_PART_MAKER directoryMaker(const char* folder_name) {
    // The maker's lambda captures nothing, so the folder name reaches it through this static. Each
    // directory class has its own copy, because each instantiation of the template has its own
    // static.
    static const char* name = nullptr;
    name = folder_name;
    return SESSION_PART_MAKER{
        []() -> void* {
            // data_dir is joined without a separator, so it must end with one. With no session or
            // no data folder, nothing is made on disk and the directory gets an empty path. A
            // failure to make the folder is not reported here; a scan of a missing folder just
            // lists nothing.
            std::string folder;
            if (theSession && !theSession->data_dir.empty()) {
                folder = theSession->data_dir + name;
                platform::makeDirectories(folder, nullptr);
            }
            const VL_PATH path(folder.c_str());
            auto* directory = new (std::nothrow) DIRECTORY(&path);
            return directory;
        },
        [](void* part) noexcept { delete static_cast<DIRECTORY*>(part); }, nullptr};
}

// The cache accessor is a template argument, so each instantiation is a plain function with the
// signature an opener needs.
template <class LIBRARY, class CACHE, CACHE* (SESSION::*VIEW)()>
void openFromCache(VL_PATH* path, void** file) {
    CACHE* cache = theSession ? (theSession->*VIEW)() : nullptr;
    if (!cache) return;
    LIBRARY* library = nullptr;
    Boolean is_new = FALSE;
    cache->get(path, &library, &is_new);
    // *file is written only on success, so the caller must set it beforehand. The pointer is
    // stored as the exact LIBRARY type and has to be cast back to that same type. The library is
    // handed over as the cache gave it; nothing here opens it.
    if (!statusFailed() && library) *file = static_cast<void*>(library);
}

// Pictures need their own opener because their cache is reached through an out parameter and
// searched by path string.
void openPicture(VL_PATH* path, void** file) {
    PICTURE_CACHE* cache = nullptr;
    if (theSession) theSession->viewPictureCache(&cache);
    if (statusFailed() || !cache) return;
    PICTURE* picture = nullptr;
    Boolean created = FALSE;
    cache->getByPath(path->viewString(), &picture, &created);
    if (!statusFailed() && picture) *file = static_cast<void*>(picture);
}

void offlineStoreOf(ATTENUATOR* attenuator) {
    // A null attenuator or one that is not a TEXTURE is passed over.
    auto* texture = dynamic_cast<TEXTURE*>(attenuator);
    if (texture) texture->createOfflinePixStore(texture->viewPixStore());
}

}  // namespace

void registerLibraryFiles() {
    registerLibraryRootClasses();
    registerListRootClasses();
    registerTextureClasses();
    registerPatternClasses();
    registerMediaClasses();
    registerImageClipClasses();
    registerElementOpener(ELEMENT_PICTURE, openPicture);
    registerElementOpener(ELEMENT_TEXTURE_LIBRARY,
                          openFromCache<TEXTURE_LIBRARY, TEXTURE_LIB_CACHE, &SESSION::viewTextureLibCache>);
    registerElementOpener(ELEMENT_PATTERN_LIBRARY,
                          openFromCache<PATTERN_LIBRARY, PATTERN_LIB_CACHE, &SESSION::viewPatternLibCache>);
    registerElementOpener(ELEMENT_BRUSH_LIBRARY, openFromCache<BRUSH_LIBRARY, BRUSH_LIB_CACHE, &SESSION::viewBrushLibCache>);
    SESSION::registerCurrentTextureHook(offlineStoreOf);
}

void registerLibraryParts() {
    // A part that already has a maker keeps it, so an earlier registration wins and calling this
    // twice changes nothing.
    const auto once = [](SessionPart part, const SESSION_PART_MAKER& maker) {
        if (!viewSessionPartMaker(part).make) registerSessionPart(part, maker);
    };
    once(SessionPart::TEXTURE_LIB_CACHE, sessionPartMakerOf<TEXTURE_LIB_CACHE>());
    once(SessionPart::PATTERN_LIB_CACHE, sessionPartMakerOf<PATTERN_LIB_CACHE>());
    once(SessionPart::BRUSH_LIB_CACHE, sessionPartMakerOf<BRUSH_LIB_CACHE>());
    // Only the makers are stored now; the folder on disk is made when the session builds the part.
    once(SessionPart::TEXTURE_LIB_DIRECTORY, directoryMaker<TEXTURE_LIB_DIRECTORY>(TEXTURE_LIBRARY_FOLDER));
    once(SessionPart::PATTERN_LIB_DIRECTORY, directoryMaker<PATTERN_LIB_DIRECTORY>(PATTERN_LIBRARY_FOLDER));
    once(SessionPart::BRUSH_LIB_DIRECTORY, directoryMaker<BRUSH_LIB_DIRECTORY>(BRUSH_LIBRARY_FOLDER));
}
