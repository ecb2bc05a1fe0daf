// The session's second start-up stage and the end of its members, in their
// orders (see session.h).
#include <new>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/page.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/cross_hair.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/picture_ops.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "engine/model/session/session_startup.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "platform/file_io.h"

namespace {

constexpr const char* LOC_INITIALIZE = "SESSION::initialize( )";

}  // namespace

void SESSION::initialize() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    auto outOfMemory = [this]() {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INITIALIZE);
        undoInitialize();
    };
    if (!parts_) {
        outOfMemory();
        return;
    }
    cache_manager_ = new (std::nothrow) CACHE_MANAGER;
    if (!cache_manager_ || statusFailed()) return outOfMemory();
    page_memory_list_ = new (std::nothrow) PAGE_MEMORY_LIST(SESSION_PAGE_MEMORY_BUDGET);
    if (!page_memory_list_ || statusFailed()) return outOfMemory();
    if (!parts_->make(SessionPart::CURSOR_MANAGER)) return outOfMemory();
    // The default brush library, with the library folders of a start-up
    // with a configuration.
    if (media_service_ && !data_dir.empty()) {
        openSessionBrushLibrary(*this, media_service_);
        if (statusFailed()) return undoInitialize();
    }
    bred_list_ = new (std::nothrow) BRED_LIST;
    if (!bred_list_) return outOfMemory();
    if (!parts_->make(SessionPart::TOOL_MANAGER)) return outOfMemory();
    if (void* tools = parts_->view(SessionPart::TOOL_MANAGER)) {
        owned_tool_manager_ = static_cast<TOOL_MANAGER*>(tools);
        tool_manager_ = owned_tool_manager_;
    }
    // The cached objects' start values; an object that cannot be made now
    // gets them when it is first asked for.
    startCachedObjects();
    // The painting tools' settings, when they are built, reset themselves.
    if (parts_->make(SessionPart::BRUSH_SETTINGS)) parts_->start(SessionPart::BRUSH_SETTINGS);
    if (statusFailed()) undoInitialize();
}

void SESSION::undoInitialize() noexcept {
    // The cached objects given their start values keep their blocks in the
    // cache manager's pool: they go first.
    releaseCachedObjects();
    delete bred_list_;
    bred_list_ = nullptr;
    if (parts_) {
        if (tool_manager_ == owned_tool_manager_) tool_manager_ = nullptr;
        owned_tool_manager_ = nullptr;
        parts_->destroy(SessionPart::TOOL_MANAGER);
        parts_->destroy(SessionPart::CURSOR_MANAGER);
    }
    delete cache_manager_;
    cache_manager_ = nullptr;
    delete page_memory_list_;
    page_memory_list_ = nullptr;
}

void SESSION::releaseMembers(bool save) noexcept {
    ENGINE_ROUTINE;
    // A failed start-up's failure stays below for its caller.
    if (statusFailed()) openLevel();
    auto destroyPart = [this](SessionPart part) {
        if (parts_) parts_->destroy(part);
    };
    destroyPart(SessionPart::PATTERN_LIB_CACHE);
    // The stores still listed go while the cache manager and the hosts are
    // there.
    releaseSrcPictures();
    if (save) {
        // A profile that cannot be saved is told as any failure is.
        savePreferences();
        if (statusFailed()) (void)takeFailureForDisplay();
        if (media_service_) media_service_->commitBrushLibrary();
        if (statusFailed()) (void)takeFailureForDisplay();
    }
    delete bred_list_;
    bred_list_ = nullptr;
    if (tool_manager_ == owned_tool_manager_) tool_manager_ = nullptr;
    owned_tool_manager_ = nullptr;
    destroyPart(SessionPart::TOOL_MANAGER);
    if (media_service_) media_service_->closeMediaLibrary();
    if (statusFailed()) (void)takeFailureForDisplay();
    destroyPart(SessionPart::CURSOR_MANAGER);
    delete cross_hair_;
    cross_hair_ = nullptr;
    releasePictures();
    destroyPart(SessionPart::BRUSH_LIB_DIRECTORY);
    if (media_service_) media_service_->closeBrushLibrary();
    if (statusFailed()) (void)takeFailureForDisplay();
    // Closed once: a session left by a failed start-up is deleted later.
    media_service_ = nullptr;
    destroyPart(SessionPart::TEXTURE_LIB_DIRECTORY);
    destroyPart(SessionPart::PATTERN_LIB_DIRECTORY);
    // The op clipboard and the object selection with what it holds.
    releaseClipboards();
    destroyPart(SessionPart::BRUSH_LIB_CACHE);
    destroyPart(SessionPart::TEXTURE_LIB_CACHE);
    delete fill_interp_;
    fill_interp_ = nullptr;
    if (build_up_effect_ == own_build_up_effect_) build_up_effect_ = nullptr;
    delete own_build_up_effect_;
    own_build_up_effect_ = nullptr;
    releaseColors();
    destroyPart(SessionPart::BORDER_INTERP);
    destroyPart(SessionPart::TEXT_SEARCH_OP);
    destroyPart(SessionPart::MODIFY_TEXT_OP);
    destroyPart(SessionPart::DEFINE_TEXT_OP);
    // The objects that may hold scratch stores go while the scratch manager
    // is there: the cached objects (the clip op among them), the picture
    // rotation. The tool ops among them go before the brush settings, whose
    // stroke shapes and tips they borrow: a stroke left open (a curve of the
    // Paint Brush never finished) still links its shape when its op goes.
    releaseCachedObjects();
    destroyPart(SessionPart::BRUSH_SETTINGS);
    delete rotate_pic_op_;
    rotate_pic_op_ = nullptr;
    delete scratch_manager_;
    scratch_manager_ = nullptr;
    delete shared_pix_vec_list_;
    shared_pix_vec_list_ = nullptr;
    delete page_memory_list_;
    page_memory_list_ = nullptr;
    delete cache_manager_;
    cache_manager_ = nullptr;
    destroyPart(SessionPart::PLUG_IN_EFFECT_MANAGER);
    delete parts_;
    parts_ = nullptr;
    if (scratch_path_) {
        // The folder is this process's own: it goes with everything in it.
        OS_FILE::removeDirContent(scratch_path_);
        if (statusFailed()) clearError();
        (void)platform::removeEmptyDirectory(scratch_path_->viewString(), nullptr);
        delete scratch_path_;
        scratch_path_ = nullptr;
    }
}
