// The session's making of mask scenes: the scene's file in the scratch
// folder, the progress display around it, the scene held until its last
// window closes.
#include <new>
#include <string>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/picture/mask_scene.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"

void SESSION::createMaskScene(LensEditorService* editor, LENS* lens, MASK_SCENE** out) {
    ENGINE_ROUTINE;
    constexpr const char* LOC_MAKE = "SESSION::createMaskScene( LENS_EDITOR *, LENS *, MASK_SCENE ** )";
    *out = nullptr;
    SCRATCH_MANAGER* scratch = nullptr;
    viewScratchManager(&scratch);
    if (statusFailed()) return;
    PICTURE_DIRECTORY* directory = scratch ? scratch->viewPictureDirectory() : nullptr;
    OP_RASTER_MGR* names = scratch ? scratch->viewRasterMgr() : nullptr;
    if (!directory || !names) {
        reportInvalidInvocation(LOC_MAKE);
        return;
    }
    char* text = nullptr;
    names->genRasterFileName(&text);
    if (statusFailed()) return;
    std::string name;
    try {
        name = text ? text : "";
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MAKE);
        return;
    }
    MASK_SCENE* scene = nullptr;
    // A scene made but not handed out goes with its file; the failure that
    // stopped it stays.
    const auto drop = [&scene] {
        openLevel();
        scene->remove();
        clearError();
        delete scene;
        scene = nullptr;
    };
    progressBegin();
    if (!statusFailed()) directory->createMaskScene(name.c_str(), &scene, editor, lens);
    const bool failed = statusFailed();
    if (failed) openLevel();
    progressEnd();
    if (failed) return;
    if (statusFailed()) {
        if (scene) drop();
        return;
    }
    adoptPicture(scene);
    if (statusFailed()) return drop();
    *out = scene;
}
