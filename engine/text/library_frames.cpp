/*
 * Walks a library file version by version, or opens an op-list file once, and runs a caller's step
 * on what is current at that moment. walkFrames reads the record names, lets choose narrow them,
 * shifts the file before each step and finally shifts back. The shared error status steers the
 * flow: a failure stops further steps, while the closing work runs in a level opened for it. A
 * step should not keep pointers to the file's objects, since the next turn may unload them.
 */
#include "engine/text/library_frames.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/session.h"

std::vector<std::string> LIBRARY_FRAMES::recordNames(PERS_OBJECT_FILE* file) {
    std::vector<std::string> names;
    if (!file) return names;
    PERS_OBJECT* list = nullptr;
    file->viewSnapshotList(&list);
    if (statusFailed() || !list) return names;
    for (SNAPSHOT* record : listEntries<SNAPSHOT>(dynamic_cast<PERS_LINKED_LIST*>(list)))
        if (record) names.emplace_back(record->viewName());
    return names;
}

// With records A, B, C, D: no names give A, B, C; start B alone gives B, C and the open version;
// start B with end C gives B, C.
std::vector<std::string> LIBRARY_FRAMES::choose(const std::vector<std::string>& records, const char* first,
                                                const char* last) {
    if (records.size() <= 1) return {};
    std::vector<std::string> chosen;
    if (!first && !last) {
        chosen.assign(records.begin(), records.end() - 1);
        return chosen;
    }
    const std::string start = first ? std::string(first) : records.front();
    const auto from = std::find(records.begin(), records.end(), start);
    if (from == records.end()) return {};
    // The search for the end begins at the start's position, so an end name that occurs earlier
    // counts as not found: C to A in A, B, C, D runs from C to the end of the list.
    auto to = last ? std::find(from, records.end(), std::string(last)) : records.end() - 1;
    // find returns the past-the-end position on a miss; stepping back onto the final record keeps
    // to + 1 within the vector.
    if (to == records.end()) --to;
    chosen.assign(from, to + 1);
    // The trailing record stands for the open version.
    if (to == records.end() - 1) chosen.back() = SM_OPEN_VERSION;
    return chosen;
}

std::vector<OP_LAYER*> LIBRARY_FRAMES::examinedLayers(PERS_OBJECT_FILE* file) {
    std::vector<OP_LAYER*> layers;
    if (!file) return layers;
    PERS_OBJECT* list = nullptr;
    file->viewCurrentOpLayerList(&list);
    if (statusFailed() || !list) return layers;
    layers = listEntries<OP_LAYER>(dynamic_cast<PERS_LINKED_LIST*>(list));
    // The emptiness test comes first because end() - 1 is not valid on an empty vector.
    if (!layers.empty() && file->hasOverlay()) layers.erase(layers.begin(), layers.end() - 1);
    return layers;
}

std::string LIBRARY_FRAMES::currentVersionName(PICTURE* picture) {
    if (!picture || !picture->viewStore()) return {};
    SNAPSHOT* record = nullptr;
    picture->viewCurrentSnapshot(&record);
    if (statusFailed()) return {};
    if (!record || record->viewName() == SNAPSHOT_CURRENT_NAME || record->viewName() == SM_OPEN_VERSION) return {};
    return std::string(record->viewName());
}

void LIBRARY_FRAMES::walkFrames(PERS_OBJECT_FILE* file, const char* first, const char* last,
                                const std::function<void(std::int32_t)>& step, const char* location) {
    ENGINE_ROUTINE;
    if (!file) return;
    PICTURE* current = nullptr;
    if (theSession) theSession->viewCurrentPicture(&current);
    std::vector<std::string> frames;
    std::string remembered;
    try {
        remembered = currentVersionName(current);
        // An empty name can also come from a failed read; the status separates that from a picture
        // at its newest version.
        if (statusFailed()) return;
        const std::vector<std::string> records = recordNames(file);
        if (statusFailed() || records.size() <= 1) return;
        frames = choose(records, first, last);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    auto* picture = dynamic_cast<PICTURE*>(file);
    for (std::size_t j = 0; j < frames.size() && !statusFailed(); ++j) {
        if (picture) {
            picture->shiftToSnapshot(frames[j].c_str(), picture->isFastMode());
        } else {
            file->unloadObjects();
            if (!statusFailed()) file->shiftToCkpt(frames[j].c_str());
        }
        if (!statusFailed()) step(static_cast<std::int32_t>(j));
    }
    // The outcome is noted before openLevel, after which statusFailed speaks for the fresh level.
    // The shift back needs that level because its last branch tests the status.
    const bool failed = statusFailed();
    if (failed) openLevel();
    if (current && !remembered.empty()) {
        current->shiftToSnapshot(remembered.c_str(), current->isFastMode());
    } else if (picture) {
        picture->shiftToSnapshot(SM_OPEN_VERSION, picture->isFastMode());
    } else {
        file->unloadObjects();
        if (!statusFailed()) file->shiftToLatestCkpt();
    }
    if (failed && statusFailed()) clearError();
}

void LIBRARY_FRAMES::walkOpListFile(VL_PATH* path, const std::function<void(OP_LIST_FILE*, OP_LAYER_LIST*)>& step,
                                    const char* location) {
    ENGINE_ROUTINE;
    std::unique_ptr<OP_LIST_FILE> file(new (std::nothrow) OP_LIST_FILE(path));
    if (!file) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    if (statusFailed()) return;
    file->openChecked(TRUE);
    // A failed open returns without a close; after this point the close is reached even when
    // reading the layers fails and the step is skipped.
    if (statusFailed()) return;
    OP_LAYER_LIST* layers = nullptr;
    file->viewCurrentLayers(&layers);
    if (!statusFailed()) step(file.get(), layers);
    const bool failed = statusFailed();
    if (failed) openLevel();
    file->close(TRUE);
    if (failed && statusFailed()) clearError();
}
