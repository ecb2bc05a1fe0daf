#include "engine/model/session/session.h"
#include "engine/geometry/base/geom_interp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/base/point_array.h"
#include "engine/model/session/class_families.h"
#include "engine/model/effects/effect.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/layers/spot_color_layer.h"
#include "engine/model/ops/picture_ops.h"
#include "engine/model/ops/source_define_ops.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/tiles/bit_array.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/raster.h"
#include "engine/pixels/store/raster_file.h"
#include "platform/file_io.h"

SESSION* theSession = nullptr;

namespace {

constexpr const char* LOC_CONSTRUCTOR = "SESSION::SESSION( )";

}  // namespace

SESSION::SESSION() {
    ENGINE_ROUTINE;
    theSession = this;
    setEngineHost(this);
    makeServices();
}

SESSION::SESSION(int argc, const char* const* argv) {
    ENGINE_ROUTINE;
    theSession = this;
    setEngineHost(this);
    for (int i = 1; argv && i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg || std::strncmp(arg, "-u", 2) != 0) continue;
        if (arg[2] != '\0') {
            setUndoLevelsFromOption(arg + 2);
        } else if (i + 1 < argc) {
            setUndoLevelsFromOption(argv[++i]);
        }
    }
    makeServices();
}

void SESSION::makeServices() {
    ENGINE_ROUTINE;
    registerColorClasses();
    registerGeometryClasses();
    registerPixStoreClasses();
    registerRasterFileClass();
    registerBitArrayClasses();
    registerPictureTreeClasses();
    registerRtopClasses();
    registerOpLayerClasses();
    registerSpotColorClasses();
    registerPictureOpClasses();
    registerBuildUpEffectClass();
    for (std::size_t i = 0; i < upperClassFamilyCount; ++i) upperClassFamilies[i].registerClasses();
    setPixelsHost(this);
    geometryState().host = this;
    cache_manager_ = new (std::nothrow) CACHE_MANAGER;
    if (!cache_manager_ || statusFailed()) {
        if (statusFailed()) clearError();
        delete cache_manager_;
        cache_manager_ = nullptr;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
        return;
    }
    page_memory_list_ = new (std::nothrow) PAGE_MEMORY_LIST(SESSION_PAGE_MEMORY_BUDGET);
    if (!page_memory_list_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
}

SESSION::~SESSION() {
    ENGINE_ROUTINE;
    if (geometryState().host == this) geometryState().host = nullptr;
    if (statusFailed()) openLevel();
    // The stores still listed go while the cache manager and the hosts are
    // there; then the folder is emptied.
    releaseSrcPictures();
    releasePictures();
    releaseClipOp();
    releaseClipboards();
    delete scratch_manager_;
    scratch_manager_ = nullptr;
    delete shared_pix_vec_list_;
    shared_pix_vec_list_ = nullptr;
    delete fill_interp_;
    fill_interp_ = nullptr;
    delete rotate_pic_op_;
    rotate_pic_op_ = nullptr;
    if (pixelsHost() == this) setPixelsHost(nullptr);
    delete page_memory_list_;
    page_memory_list_ = nullptr;
    delete cache_manager_;
    cache_manager_ = nullptr;
    if (scratch_path_) {
        // The folder is this process's own: it goes with everything in it.
        OS_FILE::removeDirContent(scratch_path_);
        if (statusFailed()) clearError();
        (void)platform::removeEmptyDirectory(scratch_path_->viewString(), nullptr);
        delete scratch_path_;
        scratch_path_ = nullptr;
    }
    if (engineHost() == this) setEngineHost(nullptr);
    if (theSession == this) theSession = nullptr;
}

PERS_OBJECT_FILE* SESSION::viewObjectFileOf(OP_RASTER_MGR* manager) {
    return manager ? manager->viewObjectFile() : nullptr;
}

void SESSION::setUndoLevelsFromOption(const char* number) {
    if (!number) return;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(number, &end, 10);
    if (end == number || *end != '\0' || errno == ERANGE) return;
    if (value > SESSION_MAX_UNDO_LEVELS) {
        std::printf("error: undo levels: %d provided exceeds the undo level limit: %d\nUsing default.",
                    value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(value), SESSION_MAX_UNDO_LEVELS);
        std::fflush(stdout);
        return;
    }
    if (value >= 1) undo_levels = static_cast<std::int32_t>(value);
}

void SESSION::updateBeachBall() {
    ENGINE_ROUTINE;
    if (beach_ball_display_ && !beach_ball_display_()) {
        reportError(STATUS_SILENT, "", "SESSION::updateBeachBall( )");
    }
}

void SESSION::viewScratchPath(VL_PATH** out) {
    ENGINE_ROUTINE;
    if (!scratch_path_) {
        std::string base = scratch_parent_;
        if (base.empty()) {
            const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            if (runtime && runtime[0] == '/' && platform::pathKind(runtime) == platform::EntryKind::Directory) {
                base = runtime;
            } else {
                std::error_code ec;
                base = std::filesystem::temp_directory_path(ec).string();
                if (ec || base.empty()) base = "/tmp";
            }
        }
        const std::string folder = SCRATCH_MANAGER::makePrivateFolder(base);
        if (!folder.empty()) {
            scratch_path_ = new (std::nothrow) VL_PATH(folder.c_str());
            if (scratch_path_) scratch_path_->setCompressionMode(0);
            if (!scratch_path_) (void)platform::removeEmptyDirectory(folder.c_str(), nullptr);
        }
    }
    *out = scratch_path_;
}

void SESSION::viewScratchManager(SCRATCH_MANAGER** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!scratch_manager_) {
        VL_PATH* folder = nullptr;
        viewScratchPath(&folder);
        if (!folder) return;
        auto* made = new (std::nothrow) SCRATCH_MANAGER(folder);
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SESSION::viewScratchManager( SCRATCH_MANAGER** )");
            return;
        }
        if (statusFailed()) {
            openLevel();
            delete made;
            return;
        }
        scratch_manager_ = made;
        scratch_manager_->cleanFolder();
        if (statusFailed()) return;
    }
    *out = scratch_manager_;
}

PIX_VEC_LIST* SESSION::viewSharedPixVecList() {
    ENGINE_ROUTINE;
    if (shared_pix_vec_list_) return shared_pix_vec_list_;
    auto* made = new (std::nothrow) PIX_VEC_LIST(SESSION_SHARED_LIST_BUCKET, GRAY8);
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SESSION::viewSharedPixVecList( )");
        return nullptr;
    }
    if (statusFailed()) {
        openLevel();
        delete made;
        return nullptr;
    }
    shared_pix_vec_list_ = made;
    return shared_pix_vec_list_;
}

void SESSION::genScratchPathName(VL_PATH** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    SCRATCH_MANAGER* manager = nullptr;
    viewScratchManager(&manager);
    if (statusFailed() || !manager || !manager->viewRasterMgr()) return;
    manager->viewRasterMgr()->genScratchPathName(out);
}

void SESSION::newScratchStore(PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    *store_ptr = nullptr;
    SCRATCH_MANAGER* manager = nullptr;
    viewScratchManager(&manager);
    if (statusFailed() || !manager) return;
    manager->viewSimpleStore(store_ptr);
}

void SESSION::newTmpStore(PIX_STORE** store_ptr) {
    ENGINE_ROUTINE;
    *store_ptr = nullptr;
    SCRATCH_MANAGER* manager = nullptr;
    viewScratchManager(&manager);
    if (statusFailed() || !manager) return;
    manager->viewTmpStore(store_ptr, FALSE);
}

void SESSION::removeScratchStore(PIX_STORE* store_ptr) {
    ENGINE_ROUTINE;
    if (!scratch_manager_) return;
    scratch_manager_->removeSimpleStore(store_ptr);
    if (statusFailed()) return;
    scratch_manager_->removeTmpStore(store_ptr);
}

void SESSION::updateDisplay(PICTURE* picture, TILE* tile) {
    if (picture) picture->updateDisplay(tile, nullptr);
}

void SESSION::invalidateDisplay(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture) return;
    BBOX box;
    picture->viewBBox(&box);
    picture->updateDisplay(box, FALSE);
}

bool SESSION::isErrorDisplaySuppressed() const { return !progress_display_; }

void SESSION::showMessage(const char* text) {
    if (!text) return;
    if (message_display_) {
        message_display_(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}

namespace {

struct STRING_ENTRY {
    std::int32_t id;
    const char* text;
};

// The texts shown by string id; the first line is the caption, the last the
// buttons of the message dialog.
constexpr STRING_ENTRY STRING_TABLE[] = {
    {STR_FILE_ALREADY_OPEN,
     "Error\nThis file is already open.\nWrite permission has not been granted. Meridel or another "
     "application is currently working on this file.\nOK\t"},
    {STR_VOLUME_FULL, "Operating System Error\nThe volume is full.\nOK\t"},
    {STR_FILE_NOT_CLOSED,
     "Operating System Error\nThe file could not be closed.\nIt appears that the former operations have "
     "been performed properly, but the file could not be closed.\nOK\t"},
    {STR_FILE_NOT_READ, "Operating System Error\nThe file could not be read.\nOK\t"},
    {STR_FILE_NOT_CREATED, "Operating System Error\nThe file has not been created.\nOK\t"},
    {STR_UNSUPPORTED_FILE,
     "Error\nCouldn't open the File.\nUnsupported file format for loading or the file is corrupted.\nOK\t"},
    {STR_TEXT_LENS_CONVERSION,
     "Text\nThis lens will be converted.\nThe appearance of this lens will not change, but its text will no "
     "longer be editable after this operation.\nProceed\tCancel\t"},
    {STR_MISSING_PLUG_IN,
     "Plug-In\n%1 does not exist in current plug-in folder.\nClick \"OK\" to skip it. Click \"Cancel\" to abort "
     "current operation.\nOK\tCancel\t"},
    {STR_INVALID_BRUSH, "Brush\nInvalid Brush.\nPlease select a brush from brush palette.\nOK\t"},
    {SESSION::STR_GROW_FAST_MODE,
     "Magic Wand\nMagic Wand can not be use while in Fast Mode.\nThis operation can only be performed in Real "
     "mode.\nOK\t"},
    {STR_CLONE_SOURCE_FAST_MODE, "Clone\nSource point can not be set while in Fast Mode.\nOK\t"},
    {STR_INVALID_TRANSFORM,
     "Transform\nThis is not a valid Transformation.\nSelect the object and try again.\nOK\t"},
    {STR_VOLUME_GETTING_FULL,
     "Caution\nThe volume is getting full.\nThe operation might not complete. Please save your current "
     "documents.\nOK\t"},
};

}  // namespace

const char* SESSION::viewString(std::int32_t text_id) {
    for (const STRING_ENTRY& entry : STRING_TABLE) {
        if (entry.id == text_id) return entry.text;
    }
    return nullptr;
}

namespace {

// The text of a message box: with a caption id above 0 and a style, the
// caption text, a newline and the text.
std::string messageBoxText(const char* text, std::int32_t caption_id, std::uint32_t style) {
    if (caption_id > 0 && style != 0) {
        const char* caption = SESSION::viewString(caption_id);
        return std::string(caption ? caption : "") + "\n" + text;
    }
    return text;
}

}  // namespace

void SESSION::showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style) {
    const char* text = viewString(text_id);
    if (!text) return;
    showMessage(messageBoxText(text, caption_id, style).c_str());
}

void SESSION::showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style, Boolean* answer) {
    *answer = FALSE;
    const char* text = viewString(text_id);
    if (!text) return;
    const std::string shown = messageBoxText(text, caption_id, style);
    if (prompt_display_) {
        *answer = prompt_display_(shown) ? TRUE : FALSE;
        return;
    }
    showMessage(shown.c_str());
}

// ---------------------------------------------------------------------------
// Progress

void SESSION::setProgressDisplay(ProgressDisplay display) {
    progress_display_ = std::move(display);
    progress_stretches_.clear();
    progress_position_ = 0.0;
}

bool SESSION::reportProgressAt(double part, const char* location) {
    ENGINE_ROUTINE;
    const auto [start, end] = progress_stretches_.empty() ? std::pair{0.0, 1.0} : progress_stretches_.back();
    progress_position_ = std::max(progress_position_, start + (end - start) * std::clamp(part, 0.0, 1.0));
    if (progress_display_(progress_position_)) return true;
    reportError(STATUS_SILENT, "", location);
    return false;
}

void SESSION::progressBegin() {
    ENGINE_ROUTINE;
    if (!progress_display_on_ || !progress_display_) return;
    const double end = progress_stretches_.empty() ? 1.0 : progress_stretches_.back().second;
    progress_stretches_.emplace_back(progress_position_, end);
    if (!reportProgressAt(0.01, "SESSION::progressBegin( )")) progress_stretches_.pop_back();
}

void SESSION::progressEnd() {
    ENGINE_ROUTINE;
    if (!progress_display_on_ || !progress_display_ || progress_stretches_.empty()) return;
    reportProgressAt(0.99, "SESSION::progressEnd( )");
    progress_stretches_.pop_back();
}

void SESSION::progressReportCount(std::int32_t done, std::int32_t total) {
    ENGINE_ROUTINE;
    if (!progress_display_on_ || !progress_display_) return;
    const double part = total > 0 ? static_cast<double>(done) / total : 0.0;
    reportProgressAt(part, "SESSION::progressReportCount( int, int )");
}
