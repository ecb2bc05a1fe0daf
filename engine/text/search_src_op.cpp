/*
 * Gathers which areas of numbered source images the lens-transform ops show, and applies edited
 * areas back to those ops. Collecting runs from a file or picture through its frames to one
 * op-layer list, where mergeSourceOf folds each accepted op into a list sorted by source number.
 * Applying goes the other way: buildTransforms turns the records into a table indexed by source
 * number, and applyToOp uses it op by op. The member kind must be 1 or 2 before frames are walked,
 * or nothing is collected. Failures travel through the status stack, so loops test statusFailed
 * between steps.
 */
#include "engine/text/search_src_op.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/session.h"
#include "engine/text/library_frames.h"

namespace {

// Also the location reported for frame walks over a picture or an already open file, since
// getSrcInfoFromSnapshots passes it for every caller.
constexpr const char* LOC_FROM_ANIMATION = "SEARCH_SRC_OP::getSrcInfoFromAnimationFile()";
constexpr const char* LOC_FROM_LAYERS = "SEARCH_SRC_OP::getSrcInfoFromOpLayerList()";
constexpr const char* LOC_FROM_OP_LIST = "SEARCH_SRC_OP::getSrcInfoFromOpListFile()";
constexpr const char* UPDATING_SOURCES = "Updating source images...";

using S = SOURCE_INFO_LIST;

// Exact float comparison works here because mergeSourceOf stores these same constants when an op
// yields no shape. Another box without area, such as 5 5 5 5, does not count as empty.
bool isEmptyBox(const float b[4]) noexcept { return b[0] == 0.0f && b[1] == 0.0f && b[2] == -1.0f && b[3] == -1.0f; }

// The examined layers of a list: all, or the last with an overlay.
std::vector<OP_LAYER*> layersOf(OP_LAYER_LIST* layers, Boolean overlay) {
    std::vector<OP_LAYER*> out = listEntries<OP_LAYER>(layers);
    // The emptiness test must come first, because end() - 1 is not valid on an empty vector.
    if (overlay && !out.empty()) out.erase(out.begin(), out.end() - 1);
    return out;
}

// Re-rendering over one op layer: the lenses marked, their rendered boxes
// gathered, reported to the picture once per layer.
struct LAYER_DAMAGE {
    // Stays null unless re-rendering was asked for and the session has a current picture; report
    // then does nothing. It survives report, so one instance serves layer after layer.
    PICTURE* picture = nullptr;
    LENS* first = nullptr;
    BBOX box;
    // Called once for each op taken, so a lens with two such ops arrives twice; that is harmless
    // because the union does not grow from the same box. The lens is remembered even when its
    // rendered box is empty.
    void add(LENS* lens) {
        lens->invalidateBoxes();
        if (!first) first = lens;
        BBOX rendered;
        lens->viewRenderedBox(picture, &rendered);
        if (statusFailed() || rendered.isEmpty()) return;
        // The first box is copied rather than united, so the default box does not pull the damage
        // towards its own coordinates.
        if (box.isEmpty()) {
            box = rendered;
        } else {
            box = BBOX(std::min(box.top, rendered.top), std::min(box.left, rendered.left),
                       std::max(box.right, rendered.right), std::max(box.bottom, rendered.bottom));
        }
    }
    void report() {
        if (picture && first && !box.isEmpty() && !statusFailed()) {
            BBOX changed, replay;
            // The typed null selects the BRED_OP overload. The call fills both boxes, which
            // updateArea then needs, so the order is fixed.
            picture->noteGraphicChange(first, static_cast<BRED_OP*>(nullptr), box, &changed, &replay, 0);
            if (!statusFailed()) picture->updateArea(&changed, &replay);
        }
        // Cleared even when nothing was reported, so the damage of one layer never leaks into the
        // next.
        first = nullptr;
        box = BBOX();
    }
};


}  // namespace

bool SEARCH_SRC_OP::passes(std::int16_t number, const std::int16_t* filter) noexcept {
    // Without a filter, number 0 is refused; with one, there is no lower limit, so an entry of 0
    // lets number 0 through.
    if (!filter) return number >= 1;
    // All ten entries are read, with no end marker, so a shorter array must be padded.
    for (std::int32_t i = 0; i < FILTER_COUNT; ++i)
        if (filter[i] == number) return true;
    return false;
}

// Finds the op's box, then either widens the record of the same number or inserts a new one at its
// sorted place. On return *made tells the caller that the list was created here and is its to
// delete on failure; the flag is left alone when the list already existed.
void SEARCH_SRC_OP::mergeSourceOf(LENS_TRANSFORM_EFFECT_OP* op, SOURCE_INFO_LIST** list, std::int32_t frame,
                                  bool* made, const char* location) {
    ENGINE_ROUTINE;
    const std::int16_t number = op->viewSrcSlot();
    // Read only: an op without a source shape is measured by its lens's
    // outline, never by building the shape, which would open (or clear)
    // the session's slot and change the library's op.
    std::unique_ptr<GEOM_COMP> outline;
    // The smart pointer owns an outline built for this call, so it has to outlive the use of shape
    // below.
    GEOM_COMP* shape = op->readSrcShape(&outline);
    if (statusFailed()) return;
    FLOAT_BBOX fbox;
    // Preset to the empty box that isEmptyBox recognises, in case there is no shape to measure.
    fbox.top = 0.0f;
    fbox.left = 0.0f;
    fbox.right = -1.0f;
    fbox.bottom = -1.0f;
    if (shape) shape->viewBBox(fbox);
    if (statusFailed()) return;
    const float box[4] = {fbox.top, fbox.left, fbox.right, fbox.bottom};
    if (!*list) {
        *list = new (std::nothrow) SOURCE_INFO_LIST;
        if (!*list) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return;
        }
        *made = true;
    }
    SOURCE_INFO_LIST* sources = *list;
    std::size_t at = 0;
    // Stops on the matching record or on the insertion point. With records 2 and 5 and number 3,
    // record 2 is skipped, 5 ends the loop, and at is 1, so the new record lands between them.
    for (; at < sources->viewCount(); ++at) {
        std::uint8_t* r = sources->viewAt(at);
        const std::int16_t own = S::viewInt16(r, S::SLOT_FOUND_OFFSET);
        if (own < number) continue;
        if (own > number) break;
        float merged[4];
        S::viewBox(r, S::WANTED_BOX_OFFSET, merged);
        if (isEmptyBox(merged)) {
            std::copy(box, box + 4, merged);
        } else {
            merged[0] = std::min(merged[0], box[0]);
            merged[1] = std::min(merged[1], box[1]);
            merged[2] = std::max(merged[2], box[2]);
            merged[3] = std::max(merged[3], box[3]);
        }
        S::setBox(r, S::WANTED_BOX_OFFSET, merged);
        // Only the frame form has room for a last frame. The first frame keeps its value from the
        // insertion: a source met on frames 4, 7 and 9 ends with 4 and 9.
        if (frame >= 0 && sources->isFrameForm(at)) S::setInt32(r, S::LAST_FRAME_OFFSET, frame);
        // Both boxes are kept equal while collecting, so a record nobody edits is later recognised
        // by buildTransforms as unchanged.
        S::setBox(r, S::FOUND_BOX_OFFSET, merged);
        return;
    }
    if (frame >= 0) sources->addBefore(at, box[0], box[1], box[2], box[3], number, frame, frame);
    else sources->addBefore(at, box[0], box[1], box[2], box[3], number);
    if (statusFailed()) return;
    // Tags are looked up by a zero-based index while source numbers start at 1, so number 3 reads
    // tag index 2.
    const std::int16_t tag =
        number < 1 ? std::int16_t{1} : static_cast<std::int16_t>(SRC_PICTURE::viewSlotTag(static_cast<std::int16_t>(number - 1)));
    S::setInt16(sources->viewAt(at), S::TAG_OFFSET, tag);
}

void SEARCH_SRC_OP::getSrcInfoFromOpLayerList(PERS_OBJECT_FILE* file, OP_LAYER_LIST* layers,
                                              const std::int16_t* filter, SOURCE_INFO_LIST** out,
                                              std::int32_t frame) {
    ENGINE_ROUTINE;
    if (!layers) return;
    bool made = false;
    try {
        // For a file with an overlay only its last layer is examined. Failures leave the three
        // loops by break rather than return, so that the cleanup after them is reached.
        for (OP_LAYER* layer : layersOf(layers, file ? file->hasOverlay() : FALSE)) {
            for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
                if (statusFailed()) break;
                if (lens->isDisabled()) continue;
                for (BRED_OP* op : listEntries<BRED_OP>(lens->viewOpList())) {
                    if (statusFailed()) break;
                    if (op->isDisabled() || op->viewKind() != LENS_TRANSFORM_EFFECT_OP::KIND) continue;
                    auto* transform = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op);
                    if (!transform || !passes(transform->viewSrcSlot(), filter)) continue;
                    mergeSourceOf(transform, out, frame, &made, LOC_FROM_LAYERS);
                }
            }
            if (statusFailed()) break;
        }
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_LAYERS);
    }
    // Only a list created during this call is deleted. One handed in by the caller, perhaps
    // holding earlier frames, is left for the caller to deal with.
    if (statusFailed() && made) {
        delete *out;
        *out = nullptr;
    }
}

void SEARCH_SRC_OP::getSrcInfoFromCurrentVersion(PERS_OBJECT_FILE* file, const std::int16_t* filter,
                                                 SOURCE_INFO_LIST** out, std::int32_t frame) {
    ENGINE_ROUTINE;
    // A fresh object has kind 0 and collects nothing here, so the public entry points set kind
    // before they start the walk.
    if (!file || (kind != 1 && kind != 2)) return;
    PERS_OBJECT* layers = nullptr;
    file->viewCurrentOpLayerList(&layers);
    if (statusFailed()) return;
    getSrcInfoFromOpLayerList(file, dynamic_cast<OP_LAYER_LIST*>(layers), filter, out, frame);
}

void SEARCH_SRC_OP::getSrcInfoFromSnapshots(PERS_OBJECT_FILE* file, const char* start, const char* end,
                                            const std::int16_t* filter, SOURCE_INFO_LIST** out,
                                            Boolean mark_frames) {
    ENGINE_ROUTINE;
    LIBRARY_FRAMES::walkFrames(
        file, start, end,
        [&](std::int32_t j) { getSrcInfoFromCurrentVersion(file, filter, out, mark_frames ? j : -1); },
        LOC_FROM_ANIMATION);
}

void SEARCH_SRC_OP::getSrcInfo(PERS_OBJECT_FILE* file, std::int16_t walk_kind, const char* start, const char* end,
                               const std::int16_t* filter, SOURCE_INFO_LIST** out, Boolean mark_frames) {
    ENGINE_ROUTINE;
    kind = walk_kind;
    *out = nullptr;
    getSrcInfoFromSnapshots(file, start, end, filter, out, mark_frames);
}

// Opens the library itself, collects without a filter, and releases it again on success and
// failure alike once it has been acquired. The caller owns the list left in *out, which is null
// after a failure.
void SEARCH_SRC_OP::getSrcInfoFromAnimationFile(VL_PATH* path, const char* start, const char* end,
                                                SOURCE_INFO_LIST** out, Boolean mark_frames) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!path) return;
    std::unique_ptr<ANIM_LIBRARY_FILE> file(new (std::nothrow) ANIM_LIBRARY_FILE(path));
    if (!file) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FROM_ANIMATION);
        return;
    }
    if (statusFailed()) return;
    file->acquire(TRUE);
    if (statusFailed()) return;
    kind = 2;
    getSrcInfoFromSnapshots(file.get(), start, end, nullptr, out, mark_frames);
    const bool failed = statusFailed();
    if (failed) {
        // The layer-level cleanup covers only a list made in the failing call, so one built by
        // earlier frames is deleted here.
        delete *out;
        *out = nullptr;
        // The pending failure is set aside on its own level so that the release can still run. A
        // second failure from the release is cleared afterwards, leaving the first one to be
        // reported.
        openLevel();
    }
    file->release(TRUE);
    if (failed && statusFailed()) clearError();
}

void SEARCH_SRC_OP::getSrcInfoFromOpListFile(VL_PATH* path, SOURCE_INFO_LIST** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!path) return;
    LIBRARY_FRAMES::walkOpListFile(
        path,
        [&](OP_LIST_FILE* file, OP_LAYER_LIST* layers) { getSrcInfoFromOpLayerList(file, layers, nullptr, out, -1); },
        LOC_FROM_OP_LIST);
}

void SEARCH_SRC_OP::getSrcInfoFromPicture(PICTURE* picture, const std::int16_t* filter, SOURCE_INFO_LIST** out) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!picture) return;
    kind = 1;
    getSrcInfoFromSnapshots(picture, nullptr, nullptr, filter, out, FALSE);
    if (!statusFailed()) getSrcInfoFromCurrentVersion(picture, filter, out, -1);
}

// ---------------------------------------------------------------------------
// Application

void SEARCH_SRC_OP::buildTransforms(SOURCE_INFO_LIST* list, SRC_TRANSFORM out[TRANSFORM_COUNT]) {
    // Clears leftovers in the caller's array. A default entry has source -1, which applyToOp takes
    // as no record for that number.
    for (std::int32_t i = 0; i < TRANSFORM_COUNT; ++i) out[i] = SRC_TRANSFORM();
    if (!list) return;
    for (std::size_t i = 0; i < list->viewCount(); ++i) {
        const std::uint8_t* r = list->viewAt(i);
        const std::int16_t number = S::viewInt16(r, S::SLOT_FOUND_OFFSET);
        if (number < 0 || number >= TRANSFORM_COUNT) continue;
        SRC_TRANSFORM& t = out[number];
        float o[4], n[4];
        S::viewBox(r, S::FOUND_BOX_OFFSET, o);
        S::viewBox(r, S::WANTED_BOX_OFFSET, n);
        t.x_factor = S::viewFloat(r, S::X_SCALE_OFFSET);
        t.y_factor = S::viewFloat(r, S::Y_SCALE_OFFSET);
        t.x_offset = S::viewFloat(r, S::X_OFFSET_OFFSET);
        t.y_offset = S::viewFloat(r, S::Y_OFFSET_OFFSET);
        t.old_top = o[0];
        t.old_left = o[1];
        t.entity_id = S::viewInt32(r, S::OP_ID_OFFSET);
        // Boxes are stored top, left, right, bottom, so index 1 gives x and index 0 gives y.
        t.shift_x = n[1] - o[1];
        t.shift_y = n[0] - o[0];
        const float ow = o[2] - o[1], oh = o[3] - o[0];
        const float nw = n[2] - n[1], nh = n[3] - n[0];
        // Guards the divisions below. If either box lacks width or height, both scales stay 1 and
        // applyToOp ignores the factors too, leaving a pure move.
        t.scalable = ow > 0.0f && oh > 0.0f && nw > 0.0f && nh > 0.0f;
        bool near = true;
        for (int k = 0; k < 4; ++k) near = near && std::fabs(n[k] - o[k]) <= 0.01f;
        t.unchanged = near && t.x_factor == 1.0f && t.y_factor == 1.0f && std::fabs(t.x_offset) <= 0.001f &&
                      std::fabs(t.y_offset) <= 0.001f;
        t.scale_x = t.scalable ? nw / ow : 1.0f;
        t.scale_y = t.scalable ? nh / oh : 1.0f;
        t.source = number;
        const std::int16_t wanted = S::viewInt16(r, S::SLOT_WANTED_OFFSET);
        // -1 means that the source stays as it is; a differing number restricts the record to the
        // single op with its entity id.
        t.new_source = wanted != number ? wanted : std::int16_t{-1};
    }
}

// Returning TRUE means the op was taken, even if its geometry did not move; *changed is set only
// when a new matrix was handed to it. FALSE covers both an op that is not concerned and a failure,
// so callers check statusFailed.
Boolean SEARCH_SRC_OP::applyToOp(LENS_TRANSFORM_EFFECT_OP* op, const SRC_TRANSFORM transforms[TRANSFORM_COUNT],
                                 Boolean* changed) {
    ENGINE_ROUTINE;
    *changed = FALSE;
    const std::int16_t e = op->viewSrcSlot();
    if (e < 0 || e >= TRANSFORM_COUNT) return FALSE;
    const SRC_TRANSFORM& t = transforms[e];
    if (t.source != e) return FALSE;
    // Number 0 is taken only when it is being switched to another source. From 1 upwards, a record
    // without a switch applies to every op of that number.
    const bool taken = t.new_source >= 0 ? t.entity_id == op->viewId() : e >= 1;
    if (!taken) return FALSE;
    // Comes before the unchanged test, so a pure switch of source takes effect without touching
    // the geometry.
    if (t.new_source >= 0) op->setSrcPicture(t.new_source);
    if (t.unchanged) return TRUE;
    GEOM_COMP* shape = nullptr;
    op->viewSrcShape(&shape, FALSE);
    if (statusFailed() || !shape) return statusFailed() ? FALSE : TRUE;
    // Starts from a clean matrix so that it holds just the steps below when it is passed to the
    // op.
    shape->resetTransformMatrix();
    bool done = false;
    if (!statusFailed() && (std::fabs(t.x_offset) > 0.001f || std::fabs(t.y_offset) > 0.001f)) {
        shape->moveBy(FLOAT_POINT(t.x_offset, t.y_offset));
        done = true;
    }
    const float sx = t.x_factor * t.scale_x, sy = t.y_factor * t.scale_y;
    const bool scales = t.scalable && (std::fabs(sx - 1.0f) > 0.00001f || std::fabs(sy - 1.0f) > 0.00001f);
    if (!statusFailed() && scales) {
        shape->scale(sx, sy, FLOAT_POINT(0.0f, 0.0f));
        done = true;
    }
    // Scaling about the origin also moves the left edge, and this corrects for it. An old box from
    // 20 to 120 and a new one from 50 to 250 give scale 2 and shift 30: scaling puts the edges at
    // 40 and 240, dx is 20 x (1 - 2) + 30 = 10, and they end at 50 and 250.
    const float dx = t.old_left * (1.0f - t.scale_x) + t.shift_x;
    const float dy = t.old_top * (1.0f - t.scale_y) + t.shift_y;
    if (!statusFailed() && (std::fabs(dx) > 0.001f || std::fabs(dy) > 0.001f)) {
        shape->moveBy(FLOAT_POINT(dx, dy));
        done = true;
    }
    if (statusFailed()) return FALSE;
    if (done) {
        op->sourceTransform(shape->viewTransformMatrix());
        if (statusFailed()) return FALSE;
        // Done regardless of re-rendering, because boxes kept by the lens no longer match the new
        // matrix.
        if (auto* lens = dynamic_cast<LENS*>(op->viewParent())) lens->invalidateBoxes();
        *changed = TRUE;
    }
    return TRUE;
}

void SEARCH_SRC_OP::applySrcInfoOnOpLayerList(OP_LAYER_LIST* layers, Boolean overlay, SOURCE_INFO_LIST* list,
                                              Boolean rerender) {
    ENGINE_ROUTINE;
    if (!layers || !list) return;
    SRC_TRANSFORM transforms[TRANSFORM_COUNT];
    buildTransforms(list, transforms);
    LAYER_DAMAGE damage;
    OP_LAYER* current = nullptr;
    if (rerender && theSession) {
        theSession->viewCurrentPicture(&damage.picture);
        // The current layer is noted before any damage is reported, so that it can be made current
        // again at the end.
        if (damage.picture) damage.picture->viewCurrentOpLayer(&current);
    }
    for (OP_LAYER* layer : layersOf(layers, overlay)) {
        for (LENS* lens : listEntries<LENS>(layer->viewLensList())) {
            if (statusFailed()) return;
            if (lens->isDisabled()) continue;
            for (BRED_OP* op : listEntries<BRED_OP>(lens->viewOpList())) {
                if (op->isDisabled() || op->viewKind() != LENS_TRANSFORM_EFFECT_OP::KIND) continue;
                auto* transform = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op);
                if (!transform) continue;
                Boolean changed = FALSE;
                const Boolean taken = applyToOp(transform, transforms, &changed);
                if (statusFailed()) return;
                // Tests taken rather than changed, because an op whose source was only switched
                // also needs drawing again.
                if (taken && rerender && damage.picture) damage.add(lens);
                if (statusFailed()) return;
            }
        }
        // Reported once per layer, after all its lenses, which also resets the damage for the next
        // layer.
        if (rerender) damage.report();
        if (statusFailed()) return;
    }
    if (rerender && damage.picture) {
        if (current) damage.picture->setCurrentOpLayer(current, FALSE);
        if (!statusFailed()) damage.picture->refreshRubberBand();
    }
}

void SEARCH_SRC_OP::applySrcInfoOnLens(LENS* lens, SOURCE_INFO_LIST* list, Boolean rerender) {
    ENGINE_ROUTINE;
    if (!lens || !list || lens->isDisabled()) return;
    SRC_TRANSFORM transforms[TRANSFORM_COUNT];
    buildTransforms(list, transforms);
    LAYER_DAMAGE damage;
    if (rerender && theSession) theSession->viewCurrentPicture(&damage.picture);
    for (BRED_OP* op : listEntries<BRED_OP>(lens->viewOpList())) {
        if (statusFailed()) return;
        if (op->isDisabled() || op->viewKind() != LENS_TRANSFORM_EFFECT_OP::KIND) continue;
        auto* transform = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(op);
        if (!transform) continue;
        Boolean changed = FALSE;
        const Boolean taken = applyToOp(transform, transforms, &changed);
        if (statusFailed()) return;
        if (taken && rerender && damage.picture) damage.add(lens);
    }
    if (rerender && damage.picture) {
        OP_LAYER* current = nullptr;
        damage.picture->viewCurrentOpLayer(&current);
        damage.report();
        if (!statusFailed() && current) damage.picture->setCurrentOpLayer(current, FALSE);
        if (!statusFailed()) damage.picture->refreshRubberBand();
    }
}

void SEARCH_SRC_OP::applySrcInfo(PICTURE* picture, SOURCE_INFO_LIST* list) {
    ENGINE_ROUTINE;
    if (!picture || !list || list->isEmpty()) return;
    PERS_OBJECT* layers = nullptr;
    picture->viewCurrentOpLayerList(&layers);
    if (statusFailed()) return;
    applySrcInfoOnOpLayerList(dynamic_cast<OP_LAYER_LIST*>(layers), picture->hasOverlay(), list, FALSE);
}

void SEARCH_SRC_OP::applySrcInfoOnAllSnapshots(SOURCE_INFO_LIST* list, Boolean* applied) {
    ENGINE_ROUTINE;
    if (applied) *applied = FALSE;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (!picture) return;
    std::vector<std::string> frames;
    std::string remembered;
    try {
        // Must be read before the shift to the open version, which replaces the current one.
        remembered = LIBRARY_FRAMES::currentVersionName(picture);
        if (statusFailed()) return;
        picture->shiftToSnapshot(SM_OPEN_VERSION, picture->isFastMode());
        if (statusFailed()) return;
        frames = LIBRARY_FRAMES::recordNames(picture);
        if (statusFailed()) return;
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SEARCH_SRC_OP::applySrcInfoOnAllSnapshots()");
        return;
    }
    if (frames.size() <= 1) return;
    // The last name is left out of the walk: four recorded names give three frames to visit.
    frames.pop_back();
    // From here on there is no early return, so the progress display is closed on every path.
    theSession->beginProgressDisplay(0, UPDATING_SOURCES);
    theSession->progressBegin();
    const std::int32_t n = static_cast<std::int32_t>(frames.size());
    if (list) {
        if (applied) *applied = TRUE;
        SNAPSHOT_SHIFT_HOOKS& hooks = theSession->viewSnapshotShiftHooks();
        // The edit happens inside the shift: the hook runs on the shifted picture and applies
        // whatever list is attached to it. It captures nothing and does nothing when no list is
        // attached.
        const std::int32_t handle = hooks.add([](PICTURE* shifted, std::int32_t) {
            SOURCE_INFO_LIST* pending = shifted ? shifted->viewSourceReplaceList() : nullptr;
            if (!pending) return;
            PERS_OBJECT* layers = nullptr;
            shifted->viewCurrentOpLayerList(&layers);
            if (statusFailed()) return;
            SEARCH_SRC_OP op;
            op.applySrcInfoOnOpLayerList(dynamic_cast<OP_LAYER_LIST*>(layers), shifted->hasOverlay(), pending,
                                         FALSE);
        });
        for (std::int32_t i = 0; i < n && !statusFailed(); ++i) {
            // Attached just for this one shift and detached straight after, so other shifts do not
            // apply the list.
            picture->setSourceReplaceList(list);
            picture->shiftToSnapshot(frames[static_cast<std::size_t>(i)].c_str(), picture->isFastMode());
            picture->setSourceReplaceList(nullptr);
            if (!statusFailed()) theSession->progressReportCount(i + 1, n);
        }
        const bool failed = statusFailed();
        // Sets a failure aside so that the picture can still return to its version. A further
        // failure on the way back is dropped in favour of the first.
        if (failed) openLevel();
        // Back to the remembered version; without one, to the latest (the
        // same as without a list).
        picture->shiftToSnapshot(remembered.empty() ? SM_OPEN_VERSION : remembered.c_str(), picture->isFastMode());
        if (failed && statusFailed()) clearError();
        picture->setSourceReplaceList(nullptr);
        hooks.remove(handle);
    } else {
        picture->shiftToSnapshot(remembered.empty() ? SM_OPEN_VERSION : remembered.c_str(), picture->isFastMode());
    }
    const bool failed = statusFailed();
    if (failed) openLevel();
    theSession->progressEnd();
    theSession->endProgressDisplay();
    if (failed && statusFailed()) clearError();
}

// Rewrites only the wanted box. The found box keeps its old value, so a later buildTransforms sees
// the difference and derives scale and shift from it.
void SEARCH_SRC_OP::fitSrcBoxes(SOURCE_INFO_LIST* list, Boolean force) {
    ENGINE_ROUTINE;
    if (!list) return;
    for (std::size_t i = 0; i < list->viewCount(); ++i) {
        std::uint8_t* r = list->viewAt(i);
        const std::int16_t number = S::viewInt16(r, S::SLOT_FOUND_OFFSET);
        if (number < 1 || number > FILTER_COUNT) continue;
        if (!force && SRC_PICTURE::viewSlotTag(static_cast<std::int16_t>(number - 1)) == 1) continue;
        std::int32_t w = 0, h = 0;
        // Takes the source number itself, unlike the tag lookup above, because index 0 stands for
        // the current picture.
        SRC_PICTURE::viewSlotSize(number, &w, &h);
        if (statusFailed()) return;
        if (w <= 0 || h <= 0) {
            // No picture in the slot: the current picture's size.
            SRC_PICTURE::viewSlotSize(0, &w, &h);
            if (statusFailed()) return;
        }
        float b[4];
        S::viewBox(r, S::WANTED_BOX_OFFSET, b);
        // References into b, so the arithmetic below changes the array that is written back.
        float& t = b[0];
        float& l = b[1];
        float& rt = b[2];
        float& bt = b[3];
        if (rt - l <= 0.0f || bt - t <= 0.0f || w <= 0 || h <= 0) continue;
        const float W = static_cast<float>(w), H = static_cast<float>(h);
        // The smaller ratio keeps the proportions and fits both sides. For a 200 x 100 picture and
        // a box from 10 to 60 both ways, k is min(4, 2) = 2, giving 20 to 120; dx = 50 - 20 = 30
        // and dy = 0 - 20 = -20 then place it at left 50, right 150, top 0, bottom 100.
        const float k = std::min(W / (rt - l), H / (bt - t));
        t *= k;
        l *= k;
        rt *= k;
        bt *= k;
        const float dx = (W - (rt - l)) / 2.0f - l;
        const float dy = (H - (bt - t)) / 2.0f - t;
        l += dx;
        rt += dx;
        t += dy;
        bt += dy;
        // After scaling and centring the box already fits, so the clamping only trims rounding
        // errors at the edges.
        t = std::max(t, 0.0f);
        l = std::max(l, 0.0f);
        rt = std::min(rt, W);
        bt = std::min(bt, H);
        S::setBox(r, S::WANTED_BOX_OFFSET, b);
    }
}
