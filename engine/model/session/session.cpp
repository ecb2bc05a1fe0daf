/*
 * Starts and ends the engine's top object and makes its scratch resources on demand. The
 * constructors share one routine, construct, which registers classes and hosts, takes the injected
 * services and builds the members step by step; after each step the status stack is tested, and a
 * failure releases what was made. The scratch manager, its folder and the shared pixel-vector list
 * are made at first request and kept in members. Requests for scratch names and stores go through
 * viewScratchManager, which takes its folder from viewScratchPath. Callers test both the status
 * and the returned pointer.
 */
#include "engine/model/session/session.h"
#include "engine/foundation/core/engine_threads.h"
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

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/cross_hair.h"
#include "engine/geometry/base/point_array.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/class_families.h"
#include "engine/model/session/session_parts.h"
#include "engine/model/session/session_startup.h"
#include "engine/model/ops/transfer_op.h"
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

SESSION::SESSION() { construct(0, nullptr, nullptr, nullptr); }

SESSION::SESSION(int argc, const char* const* argv) { construct(argc, argv, nullptr, nullptr); }

SESSION::SESSION(const SessionConfig& config, const SessionServices& services) {
    construct(config.argc, config.argv, &config, &services);
}

// Runs before any member is built, because makeBuildUpEffect looks its class up in the factory by
// id and finds only what has been registered by then. The families named here go in first, then
// those of the upperClassFamilies table.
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
    registerModelCachedObjects();
    for (std::size_t i = 0; i < upperClassFamilyCount; ++i) upperClassFamilies[i].registerClasses();
    setPixelsHost(this);
    geometryState().host = this;
}

void SESSION::makeBuildUpEffect() {
    ENGINE_ROUTINE;
    // The class of the build-up effect stands above the session: it is made
    // by the factory's maker of its class id, when one is registered.
    const PERS_LOAD_CONSTRUCTOR make = PERS_CLASS_FACTORY::viewLoadConstructor(BUILD_UP_EFFECT_CLASS_ID);
    // Without a maker both effect pointers stay null and no failure is reported, so the start-up
    // goes on.
    if (!make) return;
    PERS_OBJECT* made = make(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, BUILD_UP_EFFECT_CLASS_ID), -1, -1);
    auto* effect = dynamic_cast<EFFECT*>(made);
    if (!effect || statusFailed()) {
        if (statusFailed()) openLevel();
        // Deletes through made, not effect: effect is null when the object turns out to be of
        // another class, and that object must go too.
        delete made;
        reportStartFailure();
        return;
    }
    // Two pointers because setBuildUpEffect may replace the one in use; this one still leads to
    // the session's own object.
    own_build_up_effect_ = effect;
    build_up_effect_ = effect;
}

// Turns a bare null result into a failure that construct can see. A step that has already reported
// a more exact cause keeps it.
void SESSION::reportStartFailure() noexcept {
    if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
}

void SESSION::construct(int argc, const char* const* argv, const SessionConfig* config,
                        const SessionServices* services) {
    ENGINE_ROUTINE;
    // A failure already pending: nothing is started.
    if (statusFailed()) return;
    theSession = this;
    setEngineHost(this);
    makeServices();
    // Only "-u" exactly, as the first argument, sets the undo level count.
    if (argv && argc >= 2 && argv[1] && std::strcmp(argv[1], "-u") == 0)
        setUndoLevelsFromOption(argc >= 3 ? argv[2] : nullptr);
    if (services) {
        // A null message service leaves the current setting alone; the other services are taken as
        // given, null included. The profile has to be in place before initializePreferences runs
        // below.
        if (services->messages) setMessageService(services->messages);
        setAppsWriter(services->apps_writer);
        setInfoBoxReloader(services->info_box_reloader);
        setProfile(services->profile);
        setMediaLibraryService(services->media);
    }
    // Each step stops the start-up when it fails; what it made goes again.
    auto failed = [this]() {
        // Releases with save off, so a start-up cut short does not write preferences. The progress
        // bar is left for the destructor.
        if (!statusFailed()) return false;
        releaseMembers(false);
        return true;
    };
    makeProgressBar();
    // Has to follow makeProgressBar: setProgressService drops the service when there is no bar.
    if (progress_bar_ && services && services->progress) setProgressService(services->progress);
    parts_ = new (std::nothrow) SessionParts;
    if (!parts_) reportStartFailure();
    if (failed()) return;
    fill_interp_ = new (std::nothrow) FILL_INTERP;
    if (!fill_interp_ || !parts_->make(SessionPart::BORDER_INTERP)) reportStartFailure();
    if (failed()) return;
    makeBuildUpEffect();
    if (failed()) return;
    if (config) {
        // Comes before the scratch manager because it settles the scratch parent, which
        // viewScratchPath reads only until its folder is made.
        initializePreferences(config->data_folder);
        if (failed()) return;
        SCRATCH_MANAGER* scratch = nullptr;
        viewScratchManager(&scratch);
        // viewScratchManager can give null without a report when the folder is missing; here that
        // becomes a start-up failure.
        if (!scratch) reportStartFailure();
        if (failed()) return;
    }
    if (!viewSelection()) reportStartFailure();
    if (failed()) return;
    OP_CLIPBOARD* clipboard = nullptr;
    viewOpClipboard(&clipboard);
    if (!clipboard) reportStartFailure();
    if (failed()) return;
    makeCrossHair();
    if (!cross_hair_) reportStartFailure();
    if (failed()) return;
    initialize();
    if (failed()) return;
    if (config) {
        createSessionMedia(*this, media_service_);
        if (failed()) return;
    }
    // Set last, since the destructor passes it to releaseMembers as the save switch.
    started_ = TRUE;
}

// The members go while theSession, the engine host and the pixels host still point here, so code
// run by their release can reach the session. Each pointer is cleared only if it still names this
// session, which leaves another session's registration alone.
SESSION::~SESSION() {
    ENGINE_ROUTINE;
    if (geometryState().host == this) geometryState().host = nullptr;
    if (statusFailed()) openLevel();
    releaseMembers(started_);
    delete progress_bar_;
    progress_bar_ = nullptr;
    if (pixelsHost() == this) setPixelsHost(nullptr);
    if (engineHost() == this) setEngineHost(nullptr);
    if (theSession == this) theSession = nullptr;
}

PERS_OBJECT_FILE* SESSION::viewObjectFileOf(OP_RASTER_MGR* manager) {
    return manager ? manager->viewObjectFile() : nullptr;
}

// Examples: "12abc" gives 12, "30" prints the error and leaves 1, while "-5", "0" and a null text
// leave 1 without an error.
void SESSION::setUndoLevelsFromOption(const char* number) {
    undo_levels = 1;
    // As "%d" reads: spaces, a sign and the digits that follow; no digits,
    // no value. Values past 32 bits stay past the limit.
    long long value = 0;
    bool read = false;
    if (number) {
        const char* at = number;
        while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
        const bool negative = *at == '-';
        if (*at == '+' || *at == '-') ++at;
        for (; *at >= '0' && *at <= '9'; ++at) {
            read = true;
            // Once past 32 bits the value stops growing while the remaining digits are still read,
            // so it never exceeds 21474836479 and cannot overflow.
            if (value <= 0x7FFFFFFF) value = value * 10 + (*at - '0');
        }
        // Clamps so that the cast for printf fits 32 bits: "99999999999" stops at 9999999999,
        // becomes 2147483647 and is refused as above the limit.
        if (value > 0x7FFFFFFF) value = negative ? 0x80000000LL : 0x7FFFFFFF;
        if (negative) value = -value;
    }
    if (read && value > SESSION_MAX_UNDO_LEVELS) {
        std::printf("error: undo levels: %d provided exceeds the undo level limit: %d\nUsing default.",
                    static_cast<int>(value), SESSION_MAX_UNDO_LEVELS);
    } else if (read && value >= 1) {
        undo_levels = static_cast<std::int32_t>(value);
    }
    std::printf("\nUndo level set at: %d", undo_levels);
    std::fflush(stdout);
}

void SESSION::viewScratchPath(VL_PATH** out) {
    ENGINE_ROUTINE;
    if (!scratch_path_) {
        std::string base = scratch_parent_;
        if (base.empty()) {
            const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            // The variable counts only when it is an absolute path to an existing directory;
            // otherwise the system's temporary folder is used, and "/tmp" if that cannot be found.
            if (runtime && runtime[0] == '/' && platform::pathKind(runtime) == platform::EntryKind::Directory) {
                base = runtime;
            } else {
                std::error_code ec;
                base = std::filesystem::temp_directory_path(ec).string();
                if (ec || base.empty()) base = "/tmp";
            }
        }
        const std::string folder = SCRATCH_MANAGER::makePrivateFolder(base);
        // An empty name means the folder was not made. The member then stays null, and the next
        // call tries again.
        if (!folder.empty()) {
            scratch_path_ = new (std::nothrow) VL_PATH(folder.c_str());
            if (scratch_path_) scratch_path_->setCompressionMode(0);
            // No path object means nothing would remember the new folder, so it is removed at
            // once.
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
        // Returns without reporting anything itself, so a null result does not imply a failure on
        // the status stack.
        if (!folder) return;
        auto* made = new (std::nothrow) SCRATCH_MANAGER(folder);
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SESSION::viewScratchManager( SCRATCH_MANAGER** )");
            return;
        }
        // A constructor can fail through the status stack although the allocation worked; such an
        // object is discarded and a later call starts afresh.
        if (statusFailed()) {
            openLevel();
            delete made;
            return;
        }
        // Kept before the folder is cleaned. If cleaning fails, this call gives null, but the
        // manager stays and the next call hands it out without cleaning again.
        scratch_manager_ = made;
        scratch_manager_->cleanFolder();
        if (statusFailed()) return;
    }
    *out = scratch_manager_;
}

PIX_VEC_LIST* SESSION::viewSharedPixVecList() {
    ENGINE_THREAD_ONLY("SESSION::viewSharedPixVecList");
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
    // Stored only after both checks, so a failed attempt leaves the member null and can be
    // repeated.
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
    // Reads the member directly instead of calling viewScratchManager, so letting a store go never
    // creates a scratch folder.
    if (!scratch_manager_) return;
    // The caller does not say which kind of store it has, so it is offered to the simple stores
    // first and then, unless that failed, to the temporary ones.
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
