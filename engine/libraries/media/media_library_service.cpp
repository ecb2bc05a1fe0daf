/*
 * Keeps at most one media library and one brush library for the session, each in a unique_ptr that
 * is empty when none is kept. A library object is built on a path with the session's cache
 * manager, then opened or created, and dropped again if that fails. Errors travel through the
 * status stack, not through return values, so the steps test statusFailed() as they go. Both close
 * methods run closeFully() before they delete the object.
 */
#include "engine/libraries/media/media_library_service.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/libraries/brushes/brush_library.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/media/media.h"
#include "engine/model/session/session.h"

namespace {
constexpr const char* LOC_CREATE_MEDIA = "SESSION::_createMedia()";
constexpr const char* LOC_INITIALIZE = "SESSION::initialize( )";
constexpr const char* TEXTURE_LIBRARY_OF_MEDIA = "Default";

CACHE_MANAGER* sessionCache() {
    CACHE_MANAGER* cache = nullptr;
    if (theSession) theSession->viewCacheManager(&cache);
    return cache;
}

// Closes a library as often as it was opened.
void closeFully(LIBRARY_FILE* library) {
    // A library may have been opened more than once, so one close need not be enough. The mode is
    // read anew on each turn, since close() takes FALSE for editing and TRUE for browsing. A
    // failed close ends the loop, which could otherwise spin on a library that stays open.
    while (library && library->isOpen()) {
        library->close(library->isOpenForEditing() ? FALSE : TRUE);
        if (statusFailed()) return;
    }
}
}  // namespace

SESSION_MEDIA_LIBRARIES::SESSION_MEDIA_LIBRARIES() = default;

SESSION_MEDIA_LIBRARIES::~SESSION_MEDIA_LIBRARIES() {
    ENGINE_ROUTINE;
    // An error already pending would make closeFully() stop after its first close, so the closing
    // runs on a new level.
    if (statusFailed()) openLevel();
    closeMediaLibrary();
    closeBrushLibrary();
    if (statusFailed()) clearError();
}

void SESSION_MEDIA_LIBRARIES::openMediaLibrary(const std::string& path_text) {
    ENGINE_ROUTINE;
    VL_PATH path(path_text.c_str());
    media_.reset(new (std::nothrow) MEDIUM_LIBRARY(&path, sessionCache()));
    if (!media_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_MEDIA);
        return;
    }
    media_->open(TRUE);
    if (statusFailed()) media_.reset();
}

void SESSION_MEDIA_LIBRARIES::createMediaLibrary(const std::string& path_text, const MEDIA_GROUP_SETTING* groups,
                                                 int count) {
    ENGINE_ROUTINE;
    VL_PATH path(path_text.c_str());
    media_.reset(new (std::nothrow) MEDIUM_LIBRARY(&path, sessionCache()));
    if (!media_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_MEDIA);
        return;
    }
    media_->create();
    if (statusFailed()) {
        // Here only the object is dropped; destroy() below is for failures after the file was
        // created.
        media_.reset();
        return;
    }
    for (int g = 0; g < count && !statusFailed(); ++g) {
        auto* group = new (std::nothrow) MEDIA(groups[g].name);
        if (!group) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_MEDIA);
            break;
        }
        if (statusFailed()) {
            delete group;
            break;
        }
        for (const MEDIUM_SETTING& setting : groups[g].media) {
            auto* medium = new (std::nothrow) MEDIUM;
            if (!medium) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CREATE_MEDIA);
                break;
            }
            if (!statusFailed()) medium->setParams(setting.name, groups[g].texture, TEXTURE_LIBRARY_OF_MEDIA, setting.values);
            // The medium is ours until addMedium() succeeds, then the group's, so it is deleted
            // here only after a failure. The group passes to media_ in the same way below.
            if (!statusFailed()) group->addMedium(medium);
            if (statusFailed()) {
                delete medium;
                break;
            }
        }
        if (!statusFailed()) media_->addMedia(group);
        if (statusFailed()) delete group;
    }
    if (!statusFailed()) media_->commit();
    if (!statusFailed()) media_->close(FALSE);
    if (!statusFailed()) return;
    // Nothing half made stays on disk.
    openLevel();
    // destroy() runs on a level of its own and its own failure is cleared, so it does not take the
    // place of the error that stopped the creation.
    media_->destroy();
    if (statusFailed()) clearError();
    media_.reset();
}

bool SESSION_MEDIA_LIBRARIES::isBrushLibrary(const std::string& path_text) {
    VL_PATH path(path_text.c_str());
    return BRUSH_LIBRARY::isBrushLibrary(&path) != FALSE;
}

void SESSION_MEDIA_LIBRARIES::openBrushLibrary(const std::string& path_text) {
    ENGINE_ROUTINE;
    VL_PATH path(path_text.c_str());
    brushes_.reset(new (std::nothrow) BRUSH_LIBRARY(&path, sessionCache()));
    if (!brushes_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INITIALIZE);
        return;
    }
    if (!statusFailed()) brushes_->openChecked(FALSE);
    // openChecked() can come back without an error and still not have opened the library, so
    // isOpen() is tested too.
    if (statusFailed() || !brushes_->isOpen()) brushes_.reset();
}

BRUSH_LIBRARY* SESSION_MEDIA_LIBRARIES::createBrushLibrary(const std::string& path_text) {
    ENGINE_ROUTINE;
    if (statusFailed()) return nullptr;
    closeBrushLibrary();
    if (statusFailed()) return nullptr;
    VL_PATH path(path_text.c_str());
    brushes_.reset(new (std::nothrow) BRUSH_LIBRARY(&path, sessionCache()));
    if (!brushes_) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INITIALIZE);
        return nullptr;
    }
    if (!statusFailed()) brushes_->create();
    if (statusFailed()) brushes_.reset();
    // The pointer stays owned by brushes_; it is null after a failed create().
    return brushes_.get();
}

void SESSION_MEDIA_LIBRARIES::commitBrushLibrary() {
    ENGINE_ROUTINE;
    if (brushes_ && brushes_->isOpenForEditing()) brushes_->commit();
}

void SESSION_MEDIA_LIBRARIES::closeMediaLibrary() {
    ENGINE_ROUTINE;
    if (!media_) return;
    closeFully(media_.get());
    // The object goes even when a close failed, so a later call finds nothing to close.
    media_.reset();
}

void SESSION_MEDIA_LIBRARIES::closeBrushLibrary() {
    ENGINE_ROUTINE;
    if (!brushes_) return;
    closeFully(brushes_.get());
    brushes_.reset();
}
