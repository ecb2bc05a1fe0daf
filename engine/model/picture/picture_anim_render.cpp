// The in-between images of a picture's keyframes: one pair at a time (whole
// run into the session's frame consumer, or one image per call), the whole
// animation, the frames of a Flash movie, and the movie a picture was made
// from.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_IMAGES = "PICTURE::generateIntermediaImages( )";
constexpr const char* LOC_SCRIPTS = "PICTURE::generateIntermediaScripts( )";

// The pair in progress, for the whole program: the step counter (0: idle),
// the two version views and the earlier keyframe's sound index.
struct INTERMEDIA_STATE {
    std::int32_t step = 0;
    PERS_OBJECT_FILE* from = nullptr;
    PERS_OBJECT_FILE* to = nullptr;
    std::int32_t sound_index = 0;
};
INTERMEDIA_STATE intermedia;

// A view sharing the picture's store and record ids, reading the named
// checkpoint's version; null after a failure.
PERS_OBJECT_FILE* newVersionView(PICTURE* picture, const char* name, const char* location) {
    ENGINE_ROUTINE;
    auto* view = new (std::nothrow) PERS_OBJECT_FILE(picture);
    if (!view) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    if (!statusFailed()) view->viewCkptVersion(name);
    if (statusFailed()) {
        openLevel();
        delete view;
        return nullptr;
    }
    return view;
}

void deleteViews(PERS_OBJECT_FILE*& from, PERS_OBJECT_FILE*& to) noexcept {
    delete from;
    delete to;
    from = nullptr;
    to = nullptr;
}

void endIntermedia() noexcept {
    deleteViews(intermedia.from, intermedia.to);
    intermedia.step = 0;
}

// The names of the snapshot records but the last, in list order.
std::vector<std::string> keyframeNames(PICTURE* picture) {
    ENGINE_ROUTINE;
    std::vector<std::string> names;
    PICTURE_ROOT* root = picture->viewPictureRoot();
    SNAPSHOT_LIST* list = root ? root->viewSnapshotList() : nullptr;
    if (!list) return names;
    list->pushCursor();
    if (statusFailed()) return names;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        if (auto* record = dynamic_cast<SNAPSHOT*>(member)) names.emplace_back(record->viewName());
    if (statusFailed()) openLevel();
    list->popCursor();
    if (!names.empty()) names.pop_back();
    return names;
}

// Moving between the keyframes writes the loaded objects and a render ends
// with a rollback: changes not yet committed at the newest version would be
// lost. They are refused with -5513 (FALSE answered).
bool acceptsUncommitted(PICTURE* picture, const char* location) {
    ENGINE_ROUTINE;
    SM_FILE* store = picture->viewStore();
    if (!store || !picture->isAtLatestCkpt()) return !statusFailed();
    Boolean modified = FALSE;
    store->isModified(&modified);
    if (statusFailed()) return false;
    if (!modified) return true;
    reportError(PICTURE_SNAPSHOT_MODIFIED, MSG_PICTURE_SNAPSHOT_MODIFIED, location);
    return false;
}

void progressCount(std::int32_t done, std::int32_t total) {
    if (theSession) theSession->progressReportCount(done, total);
}

}  // namespace

std::int32_t PICTURE::viewIntermediaStep() noexcept { return intermedia.step; }

void PICTURE::interpolateOpLayers(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    for (OP_LAYER* layer : layers) {
        Boolean changed = FALSE;
        for (GRAPHIC* graphic : graphicsOf(layer->viewGraphicList())) {
            if (graphic->interpolateObjects(from, to, t)) changed = TRUE;
            if (statusFailed()) return;
        }
        if (statusFailed()) return;
        // A layer whose graphics moved renders its whole box again: the
        // boxes the graphics had before are gone.
        if (changed) {
            layer->setRenderBBox(BBOX());
            layer->markContentChanged();
        }
    }
}

void PICTURE::replayForFrame() {
    ENGINE_ROUTINE;
    valid_level_count_ = 0;
    setCurrentOpLayer(current_layer_, TRUE);
}

PIX_STORE* PICTURE::intermediaImage(Boolean use_layer_store) {
    PIX_STORE* image = nullptr;
    if (use_layer_store) viewCurrentLayerStore(&image);
    else viewWorkPixStore(&image);
    return image;
}

void PICTURE::generateIntermediaImages(const char* from_name, const char* to_name, std::int32_t inter_frame_count,
                                       const char*, Boolean fast, Boolean use_layer_store, PIX_STORE** image_out,
                                       char* step_flag) {
    ENGINE_ROUTINE;
    const bool whole_run = step_flag == nullptr;
    if (!from_name || !to_name || (!whole_run && !image_out)) {
        reportInvalidInvocation(LOC_IMAGES);
        return;
    }
    const bool flag_on_entry = !whole_run && *step_flag != 0;
    auto fail = [&] {
        openLevel();
        endIntermedia();
        if (whole_run) {
            rollback();
            if (theSession) {
                theSession->progressEnd();
                theSession->endProgressDisplay();
            }
        } else {
            *step_flag = 1;
            *image_out = nullptr;
        }
    };

    // Changes not committed are refused before anything moves (a rollback
    // here would drop them).
    if (intermedia.step == 0 && !acceptsUncommitted(this, LOC_IMAGES)) {
        if (!whole_run) {
            *step_flag = 1;
            *image_out = nullptr;
        }
        return;
    }
    // A whole run shows its progress.
    if (whole_run && theSession) {
        theSession->beginProgressDisplay(1, nullptr);
        theSession->progressBegin();
        if (statusFailed()) return fail();
    }
    // A new pair: the sound index, the two views, the earlier keyframe.
    if (intermedia.step == 0) {
        intermedia.sound_index = 0;
        viewSoundIndex(from_name, &intermedia.sound_index);
        if (statusFailed()) return fail();
        deleteViews(intermedia.from, intermedia.to);
        intermedia.from = newVersionView(this, from_name, LOC_IMAGES);
        if (statusFailed()) return fail();
        intermedia.to = newVersionView(this, to_name, LOC_IMAGES);
        if (statusFailed()) return fail();
        shiftToSnapshot(from_name, fast);
        if (statusFailed()) return fail();
    }
    // One step per call in step mode, every step in a whole run.
    const std::int32_t steps = inter_frame_count + 1;
    while (intermedia.step < steps) {
        const std::int32_t c = intermedia.step;
        if (whole_run) {
            progressCount(c + 1, steps);
            if (statusFailed()) return fail();
        } else if (*step_flag) {
            *image_out = nullptr;
            ++intermedia.step;
            *step_flag = 0;
            return;
        }
        if (c > 0) {
            const float t = static_cast<float>(c) / static_cast<float>(steps);
            interpolateOpLayers(intermedia.from, intermedia.to, t);
            if (!statusFailed()) replayForFrame();
            if (statusFailed()) return fail();
        }
        PIX_STORE* image = intermediaImage(use_layer_store);
        if (!whole_run) {
            *image_out = image;
            *step_flag = 0;
            ++intermedia.step;
            return;
        }
        if (theSession && image) theSession->renderFrameToHost(image, c == 0 ? intermedia.sound_index : -1);
        if (statusFailed()) return fail();
        ++intermedia.step;
    }
    // The end of a whole run: the picture stays on the earlier keyframe
    // with the last interpolation.
    if (whole_run) {
        endIntermedia();
        if (theSession) {
            theSession->progressEnd();
            theSession->endProgressDisplay();
        }
        return;
    }
    // The call after the last step: the later keyframe. The in-between
    // state is dropped first: moving writes the loaded objects at the
    // version viewed, which would leave the earlier keyframe changed.
    endIntermedia();
    *image_out = nullptr;
    if (steps > 1) rollback();
    if (statusFailed()) return fail();
    shiftToSnapshot(to_name, fast);
    if (statusFailed()) return fail();
    if (!fast) {
        BBOX box;
        viewOpLayersBBox(&box);
        OP_LAYER* first = nullptr;
        if (!statusFailed()) viewOpLayerAt(0, &first);
        if (statusFailed()) return fail();
        std::vector<GRAPHIC*> graphics;
        if (first) graphics = graphicsOf(first->viewGraphicList());
        if (statusFailed()) return fail();
        if (!graphics.empty() && !box.isEmpty()) {
            BBOX changed, replay;
            noteGraphicChange(graphics.front(), static_cast<BRED_OP*>(nullptr), box, &changed, &replay, TRUE);
            if (statusFailed()) return fail();
        }
        replayForFrame();
        if (statusFailed()) return fail();
    }
    if (flag_on_entry) {
        *image_out = intermediaImage(use_layer_store);
    } else {
        *step_flag = 1;
    }
}

Status_Code PICTURE::renderAnimation(Boolean fast) {
    ENGINE_ROUTINE;
    // Only the newest version is played.
    if (!has_file_ || !isAtLatestCkpt()) {
        if (statusFailed()) {
            const Status_Code code = statusCode();
            (void)takeFailureForDisplay();
            return code;
        }
        return 0;
    }
    // The keyframes and the fast-mode state to come back to.
    const Boolean was_fast = isFastMode();
    const std::vector<std::string> names = keyframeNames(this);
    const auto m = static_cast<std::int32_t>(names.size());
    bool displayed = false;
    bool undone = false;
    auto finish = [&] {
        if (undone) {
            if (PIX_STORE* active = activePixStore()) {
                PAGES* pages = nullptr;
                Boolean done = FALSE;
                active->redoAll(&pages, &done);
            }
        }
        if (displayed && theSession) {
            theSession->progressEnd();
            theSession->endProgressDisplay();
        }
    };
    // A failure is shown and cleared; the picture goes back to its newest
    // snapshot and the stores' levels are put back.
    auto abandon = [&]() -> Status_Code {
        const Status_Code code = statusCode();
        (void)takeFailureForDisplay();
        shiftToLatestSnapshot(was_fast);
        finish();
        if (statusFailed()) (void)takeFailureForDisplay();
        return code;
    };
    if (statusFailed()) return abandon();
    if (m == 0) return 0;
    if (!acceptsUncommitted(this, "PICTURE::renderAnimation( Boolean )")) {
        const Status_Code code = statusCode();
        (void)takeFailureForDisplay();
        return code;
    }
    // The progress display.
    if (theSession) {
        theSession->beginProgressDisplay(1, nullptr);
        theSession->progressBegin();
        displayed = true;
        if (statusFailed()) return abandon();
    }
    // Folded graphics: the active store without its frozen levels.
    if (hasFoldedGraphics()) {
        if (PIX_STORE* active = activePixStore()) {
            PAGES* pages = nullptr;
            Boolean done = FALSE;
            active->undoAll(&pages, &done);
            undone = true;
            if (statusFailed()) return abandon();
        }
    }
    // The movies of the source slots from their start, one frame step per pair.
    SRC_PICTURE::rewindAllSlots();
    if (statusFailed()) return abandon();
    for (std::int32_t i = 0; i + 1 < m; ++i) {
        progressCount(i + 1, m);
        std::int32_t count = 0;
        viewCkptValue(names[i].c_str(), &count);
        if (statusFailed()) return abandon();
        generateIntermediaImages(names[i].c_str(), names[i + 1].c_str(), count, names[i].c_str(), fast, FALSE,
                                 nullptr, nullptr);
        if (statusFailed()) return abandon();
        SRC_PICTURE::stepAllSlots();
        if (statusFailed()) return abandon();
    }
    // The last keyframe.
    shiftToSnapshot(names[m - 1].c_str(), fast);
    if (statusFailed()) return abandon();
    PIX_STORE* last = nullptr;
    viewSupplyPixStore(&last);
    if (statusFailed()) return abandon();
    if (last && theSession) theSession->renderFrameToHost(last, 0);
    if (statusFailed()) return abandon();
    // Back to the newest version, the frozen levels put back.
    rollback();
    if (statusFailed()) return abandon();
    shiftToLatestSnapshot(was_fast);
    if (statusFailed()) return abandon();
    // The rollback may already have brought the newest version back, with
    // the fast mode of the last keyframe: a picture that was not in fast
    // mode leaves it (its full stores were not written).
    if (!was_fast && fast_mode_factor_ != 0) dropFastModeAfterRender();
    if (statusFailed()) return abandon();
    finish();
    if (statusFailed()) {
        const Status_Code code = statusCode();
        (void)takeFailureForDisplay();
        return code;
    }
    return 0;
}

std::uint8_t PICTURE::prepareScript(FLASH_MOVIE* movie, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    std::uint8_t flags = 0;
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return 0;
    for (OP_LAYER* layer : layers) {
        for (GRAPHIC* graphic : graphicsOf(layer->viewGraphicList())) {
            flags |= graphic->prepareScript(movie, from, to);
            if (statusFailed()) return 0;
        }
        if (statusFailed()) return 0;
    }
    return flags;
}

void PICTURE::generateIntermediaScripts(FLASH_MOVIE* movie, const char* from_name, const char* to_name,
                                        std::int32_t inter_frame_count, std::int32_t, Boolean include_last) {
    ENGINE_ROUTINE;
    if (!movie || !from_name || !to_name || !has_file_) {
        reportInvalidInvocation(LOC_SCRIPTS);
        return;
    }
    PERS_OBJECT_FILE* from = nullptr;
    PERS_OBJECT_FILE* to = nullptr;
    bool range = false;
    auto fail = [&] {
        openLevel();
        deleteViews(from, to);
        rollback();
        if (range && theSession) theSession->progressEnd();
    };
    // The two views.
    if (theSession) {
        theSession->progressBegin();
        range = true;
        if (statusFailed()) return fail();
    }
    from = newVersionView(this, from_name, LOC_SCRIPTS);
    if (statusFailed()) return fail();
    to = newVersionView(this, to_name, LOC_SCRIPTS);
    if (statusFailed()) return fail();
    // The file on the earlier version (not a move between snapshots:
    // no hooks, no snapshot store made).
    hideOverlays(TRUE);
    if (statusFailed()) return fail();
    const std::string version = std::strcmp(from_name, SNAPSHOT_CURRENT_NAME) == 0 ? SM_OPEN_VERSION : from_name;
    shiftLevel(
        [&] {
            flushAndUnload();
            if (!statusFailed()) PERS_OBJECT_FILE::shiftToCkpt(version.c_str());
        },
        true);
    if (statusFailed()) return fail();
    OP_LAYER* layer = current_layer_;
    // The script begins; what the graphics need of the frames.
    movie->beginKeyFrame();
    if (statusFailed()) return fail();
    const std::uint8_t flags = prepareScript(movie, from, to);
    if (statusFailed()) return fail();
    // A store to replay into.
    if (flags & 3) {
        if (!snapshot_store_) {
            if (PIX_STORE* active = activePixStore()) {
                PIX_STORE* copy = nullptr;
                active->duplicate(&copy);
                if (statusFailed()) return fail();
                snapshot_store_ = copy;
                copy->setPicture(this);
                if (statusFailed()) return fail();
            }
        }
        if (layer) setCurrentOpLayer(layer, FALSE);
        if (statusFailed()) return fail();
    }
    // The outlines back.
    showOverlays();
    if (statusFailed()) return fail();
    // The frames.
    const std::int32_t frames = include_last ? inter_frame_count + 2 : inter_frame_count + 1;
    const std::int32_t total = inter_frame_count + 1;
    for (std::int32_t i = 0; i < frames; ++i) {
        progressCount(std::min(i + 1, total), total);
        if (statusFailed()) return fail();
        const float t = static_cast<float>(i) / static_cast<float>(total);
        if (i > 0) {
            interpolateOpLayers(from, to, t);
            if (statusFailed()) return fail();
            if (flags & 1) replayForFrame();
            if (statusFailed()) return fail();
        }
        movie->beginFrame();
        if (statusFailed()) return fail();
        const std::vector<OP_LAYER*> layers = currentOpLayers();
        if (statusFailed()) return fail();
        for (OP_LAYER* op_layer : layers) {
            for (GRAPHIC* graphic : graphicsOf(op_layer->viewGraphicList())) {
                graphic->updateScript(this, movie, from, to, t, flags);
                if (statusFailed()) return fail();
            }
            if (statusFailed()) return fail();
        }
        movie->showFrame();
        if (statusFailed()) return fail();
    }
    // The file stays on the earlier version.
    if (range && theSession) theSession->progressEnd();
    deleteViews(from, to);
}

void PICTURE::setScriptBackground(FLASH_MOVIE* movie) {
    ENGINE_ROUTINE;
    if (!movie) {
        reportInvalidInvocation("PICTURE::setScriptBackground( )");
        return;
    }
    OP_LAYER* first = nullptr;
    viewOpLayerAt(0, &first);
    if (statusFailed()) return;
    PIX_STORE* active = activePixStore();
    // The colour link, else the layer's built-in colour.
    COLOR* colour = nullptr;
    if (first) first->viewColor(&colour);
    if (!colour) {
        movie->setBackgroundPicture(active);
        return;
    }
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    colour->getRGB(&red, &green, &blue);
    if (statusFailed()) return;
    if (red != 0.0f || green != 0.0f || blue != 0.0f) {
        movie->setBackgroundColor(colour);
        return;
    }
    // A black layer: the colour only while the whole store is black.
    PIX_STORE* full = full_store_ ? full_store_ : active;
    if (!full) {
        movie->setBackgroundColor(colour);
        return;
    }
    BBOX box;
    full->viewBBox(&box);
    if (statusFailed()) return;
    bool black = true;
    if (!box.isEmpty()) {
        char* buffer = nullptr;
        full->viewColorBuffer(RGBA8, box, &buffer, TRUE);
        if (statusFailed()) return;
        const std::size_t length = std::size_t(box.viewWidth()) * std::size_t(box.viewHeight()) * 3;
        if (buffer) black = std::all_of(buffer, buffer + length, [](char byte) { return byte == 0; });
        full->freeBuffer(buffer);
        if (statusFailed()) return;
    }
    if (black) movie->setBackgroundColor(colour);
    else movie->setBackgroundPicture(active);
}

double PICTURE::viewSourceDuration() {
    double duration = 0.0;
    viewMovieTiming(&duration, nullptr);
    return duration;
}

double PICTURE::viewSourceFrameRate() {
    double frame_rate = 0.0;
    viewMovieTiming(nullptr, &frame_rate);
    return frame_rate;
}
