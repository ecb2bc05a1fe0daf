// PICTURE: applying an animation library (every frame copied into the
// picture and kept as a snapshot), and the small operations of animations
// and overlays.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/op_list_services.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"

namespace {

constexpr const char* LOC_IMPORT = "PICTURE::importAnimationFile( )";
constexpr const char* LOC_IMPORT_PICTURE = "PICTURE::importPicture()";
constexpr const char* LOC_SET_OVERLAY = "PICTURE::setOverlay( Boolean is_overlay )";
constexpr const char* LOC_ANY_LENSES =
    "PICTURE::areThereAnyLenses( VL_PATH *path_name_ptr,const char*, const char* )";

constexpr std::int32_t IMPORT_ANIMATION_TEXT = 6120;
constexpr std::int32_t IMPORT_PROGRESS_KIND = 1;
// importAnimationGraphic tests this bit in viewFlags() before it duplicates anything, so a graphic
// that carries it leaves no copy and adds nothing to anim_counts_.
constexpr std::uint32_t GRAPHIC_NOT_COPIED = 1u << 2;

// One animation import at a time in the program: the duplication table and
// the shift hooks it installs are shared by everything.
bool animation_import_running = false;

// The names of the snapshot records, in list order.
std::vector<std::string> recordNames(SNAPSHOT_LIST* list) {
    // The names are copied into strings of their own, so they stay usable after the records behind
    // them are unloaded or the list grows. The import depends on this, because it unloads the
    // library's objects and adds snapshots while it still walks the names.
    std::vector<std::string> names;
    for (SNAPSHOT* record : listEntries<SNAPSHOT>(list)) names.emplace_back(record->viewName());
    return names;
}

// The frames of a library: the records from first's up to and including
// last's (a last name before the first or missing: up to the last frame
// record), or every record but the trailing "Current". A first name no
// record has gives none.
std::vector<std::string> selectFrames(SNAPSHOT_LIST* list, const char* first, const char* last) {
    std::vector<std::string> names = recordNames(list);
    if (names.empty()) return {};
    // The last entry is dropped whatever its name is, so the list must end with the working
    // version's record.
    names.pop_back();  // the working version's record is no frame
    // Both names are needed to narrow the choice; if either one is null, every frame is taken.
    // With records "1", "2", "3", "Current", the pair "2" and "3" gives "2", "3", while "2" and
    // null gives all three.
    if (!first || !last) return names;
    const auto from = std::find(names.begin(), names.end(), std::string(first));
    if (from == names.end()) return {};
    // The search for the last name starts at the first one, so a last name that stands earlier is
    // not found and the range runs to the end. With "1", "2", "3", asking from "2" to "1" gives
    // "2", "3". Equal names give a single frame.
    auto to = std::find(from, names.end(), std::string(last));
    std::vector<std::string> frames(from, to == names.end() ? names.end() : to + 1);
    return frames;
}

void progress(float fraction) {
    if (theSession) theSession->progressReport(fraction);
}

void progressCount(std::int32_t done, std::int32_t total) {
    if (theSession) theSession->progressReportCount(done, total);
}

void widen(BBOX& a, const BBOX& b) { OP_LIST_FILE::addBox(a, b); }

}  // namespace

// The state of one import, handed from importAnimationFile through the copying of the frames to
// the deferred pass. The path, frame names, texts and sources are borrowed from the caller and
// must outlive the run; the library file is owned here. The flags record how far the run got, so
// that the end of importAnimationFile undoes just what was done.
struct PICTURE::ANIM_IMPORT {
    VL_PATH* path = nullptr;
    OP_LIST_PLACEMENT placement;
    bool default_placement = false;
    const char* first_frame = nullptr;
    const char* last_frame = nullptr;
    TEXT_RECORD_LIST* texts = nullptr;
    SOURCE_INFO_LIST* sources = nullptr;
    Boolean deferred = FALSE;
    // True when at least one text record has a nonzero replace byte. A list whose records all have
    // zero there counts as no text replacement at all.
    bool texts_wanted = false;
    bool sources_wanted = false;
    std::unique_ptr<ANIM_LIBRARY_FILE> file;
    // Set when acquire succeeded. Unloading, shifting back and releasing at the end depend on it.
    bool file_open = false;
    std::vector<std::string> frames;
    std::int32_t steps = 0;
    std::int32_t step = 0;
    // True while the suspension made by copyAnimationFrames is still this import's to undo. The
    // deferred pass clears it once updates run again.
    bool suspended = false;
    bool deferred_pass_ran = false;
    // How many frames have become snapshots. The deferred pass uses this number to find the new
    // records at the end of the picture's snapshot list.
    std::size_t copied = 0;
};

// ----- The packed form

void PICTURE::importAnimationFile(VL_PATH* path, OP_LIST_PLACEMENT* placement, const char* first_frame,
                                  const char* last_frame, std::uint32_t text_count, unsigned char* text_records,
                                  std::size_t text_area_length, std::uint32_t source_count,
                                  unsigned char* source_records, std::size_t source_area_length,
                                  Boolean deferred_replacement) {
    // Wraps the packed bytes in two local lists and hands these to the list form. The lists point
    // into the caller's memory, so that memory must stay valid until the call returns.
    ENGINE_ROUTINE;
    TEXT_RECORD_LIST texts;
    SOURCE_INFO_LIST sources;
    // A count without bytes, or bytes without a count, means no replacement: the list form then
    // receives null for that kind.
    const bool with_texts = text_count != 0 && text_records;
    const bool with_sources = source_count != 0 && source_records;
    if (with_texts) viewPackedTextRecords(text_records, text_area_length, text_count, &texts, LOC_IMPORT);
    if (!statusFailed() && with_sources)
        viewPackedSourceRecords(source_records, source_area_length, source_count, &sources, LOC_IMPORT);
    // Records that could not be unpacked stop the import before the library is opened, but the
    // lists are still emptied below.
    if (!statusFailed())
        importAnimationFile(path, placement, first_frame, last_frame, with_texts ? &texts : nullptr,
                            with_sources ? &sources : nullptr, deferred_replacement);
    // The lists only viewed the caller's bytes.
    texts.removeAll();
    sources.removeAll();
}

// ----- The list form

void PICTURE::importAnimationFile(VL_PATH* path, OP_LIST_PLACEMENT* placement, const char* first_frame,
                                  const char* last_frame, TEXT_RECORD_LIST* texts, SOURCE_INFO_LIST* sources,
                                  Boolean deferred_replacement) {
    ENGINE_ROUTINE;
    if (!path || !root_) {
        reportInvalidInvocation(LOC_IMPORT);
        return;
    }
    // This test comes before any state is touched. The clean-up at the end destroys the entity
    // table and can clear the session's hooks, so a refused call must return here and not pass
    // through it.
    if (animation_import_running) {
        reportError(ANIMATION_IMPORT_BUSY, MSG_ANIMATION_IMPORT_BUSY, LOC_IMPORT);
        return;
    }
    // From here to the end of the method there is no return. Each step checks the status instead,
    // so that the clean-up runs after a failure too and the flag is cleared again.
    animation_import_running = true;
    ANIM_IMPORT run;
    run.path = path;
    run.first_frame = first_frame;
    run.last_frame = last_frame;
    run.texts = texts;
    run.sources = sources;
    run.deferred = deferred_replacement;
    // 1. What is wanted.
    if (texts)
        for (std::size_t i = 0; i < texts->viewCount(); ++i)
            if (texts->viewAt(i)[TEXT_RECORD::REPLACE_OFFSET] != 0) run.texts_wanted = true;
    run.sources_wanted = sources && !sources->isEmpty();
    // 2. The import state.
    importing_animation_ = TRUE;
    import_state_ = 1;
    bool progress_display = false;
    bool progress_begun = false;
    // 3. The file.
    VL_PATH copy(*path);
    // The file gets the address of a local copy of the path, not the caller's object. A failed
    // allocation gives null and is turned into an error, which also keeps the acquire below from
    // using the null pointer.
    run.file.reset(new (std::nothrow) ANIM_LIBRARY_FILE(&copy));
    if (!run.file && !statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT);
    if (!statusFailed()) run.file->acquire(TRUE);
    run.file_open = !statusFailed();
    // 4. The placement: a default one is fitted to the picture.
    if (!statusFailed()) {
        if (placement) {
            run.placement = *placement;
        } else {
            run.default_placement = true;
            run.placement = OP_LIST_PLACEMENT{};
            run.placement.bevel_value = -1;
            run.placement.column_value_1 = -1;
            run.placement.column_value_2 = -1;
            std::int32_t width = 0, height = 0, file_width = 0, file_height = 0;
            viewRefSize(&width, &height);
            if (!statusFailed()) run.file->viewStoredSize(&file_width, &file_height);
            // Each axis is fitted separately, so the proportions may change: a picture of 800 by
            // 600 and a library of 400 by 400 give scales of 2.0 and 1.5. If any of the four sizes
            // is zero, the scales of a fresh OP_LIST_PLACEMENT stay, which avoids a division by
            // zero.
            if (!statusFailed() && width != 0 && height != 0 && file_width != 0 && file_height != 0) {
                run.placement.x_scale = static_cast<float>(width) / static_cast<float>(file_width);
                run.placement.y_scale = static_cast<float>(height) / static_cast<float>(file_height);
            }
        }
    }
    // 5. The sources get the inverse placement.
    if (!statusFailed() && run.sources_wanted) {
        // A scale of 2.0 becomes 0.5 for the sources. A scale of zero or less has no usable
        // inverse here and becomes 1.0. The offsets are negated but not divided by the scale, so
        // an x offset of 10 is passed as -10.
        const float xs = run.placement.x_scale > 0.0f ? 1.0f / run.placement.x_scale : 1.0f;
        const float ys = run.placement.y_scale > 0.0f ? 1.0f / run.placement.y_scale : 1.0f;
        sources->setPlacementOfAll(xs, ys, -static_cast<float>(run.placement.x_offset),
                                   -static_cast<float>(run.placement.y_offset));
    }
    // 6. Progress.
    if (!statusFailed() && theSession) {
        const char* text = SESSION::viewString(IMPORT_ANIMATION_TEXT);
        theSession->beginProgressDisplay(IMPORT_PROGRESS_KIND, text ? text : "Import Animation");
        progress_display = !statusFailed();
        if (progress_display) theSession->progressBegin();
        // The display and the progress level inside it are tracked by separate flags, because the
        // second may fail after the first succeeded. The end closes each one by its own flag, the
        // inner one first.
        progress_begun = progress_display && !statusFailed();
        progress(0.05f);
    }
    if (!statusFailed()) runAnimationImport(run);

    // The end, on every path; the first failure stays.
    CLEANUP_STEPS steps;
    steps.after();
    // A table is still there when a frame failed, since runAnimationImport destroys it only after
    // all frames have been copied.
    if (ENTITY_TABLE::viewCurrent()) ENTITY_TABLE::destroy();
    emptyAnimationQueues();
    if (run.file_open) {
        // The frame loop leaves the library at the last checkpoint it read. Its objects are
        // unloaded first, then the file goes back to its latest checkpoint, and only then is it
        // released.
        run.file->unloadObjects();
        steps.after();
        run.file->shiftToLatestCkpt();
        steps.after();
        run.file->release(TRUE);
        steps.after();
    }
    // The file was built with the address of the local path copy, and that copy is destroyed
    // before run is. Resetting the pointer here ends the file while the path still exists.
    run.file.reset();
    steps.after();
    // A pass that failed at an older snapshot goes back to the newest one.
    if (run.deferred_pass_ran && steps.level_opened && !isAtLatestCkpt()) {
        shiftToLatestSnapshot(isFastMode());
        steps.after();
    }
    if (run.suspended && updates_suspended_ && steps.level_opened) {
        resumeUpdate(FALSE);
        steps.after();
    }
    if (theSession) {
        if (progress_begun) theSession->progressEnd();
        steps.after();
        if (progress_display) theSession->endProgressDisplay();
        steps.after();
        theSession->updateCursors();
        steps.after();
        // The hooks belong to the session, so one left behind by a failed pass would still be
        // installed when a snapshot is shifted later.
        if (run.deferred_pass_ran || steps.level_opened) theSession->viewSnapshotShiftHooks().clear();
    }
    // The picture lets go of the caller's lists here. In the packed form they are locals of the
    // calling method and are gone soon after this returns.
    setSourceReplaceList(nullptr);
    deleteTextReplaceInfo();
    import_state_ = 0;
    importing_animation_ = FALSE;
    // Cleared last, so that no other import can start while the shared table and hooks are still
    // being taken down.
    animation_import_running = false;
}

void PICTURE::runAnimationImport(ANIM_IMPORT& run) {
    // Carries out the steps between opening the library and cleaning up. It may return at any
    // failure without undoing anything, because importAnimationFile closes the file, the table and
    // the progress display afterwards.
    ENGINE_ROUTINE;
    // 7. The picture's state made permanent.
    revertToCurrent(FALSE);
    if (statusFailed()) return;
    // 9. The frames.
    SNAPSHOT_LIST* list = nullptr;
    run.file->viewSnapshots(&list);
    if (statusFailed()) return;
    // Building the name strings can throw. The exception is turned into an error status here, so
    // that it does not leave the method and skip the caller's clean-up.
    try {
        run.frames = selectFrames(list, run.first_frame, run.last_frame);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT);
        return;
    }
    if (statusFailed()) return;
    // 10. Progress steps.
    const bool replacing = run.texts_wanted || run.sources_wanted;
    // The deferred pass visits each new snapshot once more, so it doubles the count: five frames
    // make ten steps with a deferred replacement and five without one.
    run.steps = static_cast<std::int32_t>(run.frames.size()) * (run.deferred && replacing ? 2 : 1);
    // 11. The text-replacement record.
    if (run.texts_wanted) setTextReplaceInfo(0, run.texts, 0);
    // An empty choice of frames, for example when no record has the first name, ends the import
    // without an error and without a new snapshot.
    if (statusFailed() || run.frames.empty()) return;
    copyAnimationFrames(run);
    if (statusFailed()) return;
    // 13. The file is done with (closed by the caller's end).
    ENTITY_TABLE::destroy();
    if (theSession) theSession->notifyApp();
    if (statusFailed()) return;
    // 14. The deferred replacement pass.
    if (run.deferred && run.copied > 0 && replacing) runDeferredReplacement(run);
}

void PICTURE::copyAnimationFrames(ANIM_IMPORT& run) {
    // Brings each frame into the working version, takes a snapshot of it, and lets the next frame
    // push out the graphics of the one before. Graphics that were in the picture before the import
    // are not counted in the queues, so they stay and appear in every new snapshot. After the last
    // frame its graphics remain in the working version.
    ENGINE_ROUTINE;
    const bool replacing = run.texts_wanted || run.sources_wanted;
    // 12.1 Updates suspended for the replacements.
    if (replacing) {
        suspendUpdate();
        if (statusFailed()) return;
        // Set only once suspendUpdate has succeeded, so that the end never resumes updates that
        // this import did not suspend.
        run.suspended = true;
    }
    // 12.2 The replacement set.
    REPLACEMENT_SET set;
    // The set lives outside the frame loop, so its text index runs on from frame to frame: if the
    // first frame uses two text records, the second frame starts with the third. With a deferred
    // replacement the set stays unfilled and importPicture gets null instead.
    if (!run.deferred) {
        set.texts = run.texts_wanted ? run.texts : nullptr;
        if (run.placement.replace_bevels) {
            set.replace_bevels = TRUE;
            set.bevel_value = run.placement.bevel_value;
        }
        if (run.placement.replace_columns) {
            set.replace_columns = TRUE;
            set.column_values[0] = run.placement.column_value_1;
            set.column_values[1] = run.placement.column_value_2;
            set.column_values[2] = run.placement.column_value_3;
        }
    }
    // 12.3 The queues.
    emptyAnimationQueues();
    // The number shown is that of the step being worked on. Three frames report 1, 2 and 3, each
    // later number being sent when the frame before it is finished; a deferred pass then goes on
    // with 4.
    progressCount(1, run.steps);
    // 12.4 Every frame.
    SM_FILE* file_store = run.file->viewStore();
    for (std::size_t k = 0; k < run.frames.size() && !statusFailed(); ++k) {
        const char* frame = run.frames[k].c_str();
        // A duplication table for this frame: the file's entities are those
        // of this checkpoint, never the copies another frame made.
        ENTITY_TABLE::create(0);
        // Objects of the checkpoint read before are unloaded ahead of the shift, so that the
        // layers and graphics copied next are those of this frame.
        if (!statusFailed()) run.file->unloadObjects();
        if (!statusFailed()) run.file->shiftToCkpt(frame);
        if (!statusFailed()) importPicture(run.file.get(), &run.placement, run.deferred ? nullptr : &set);
        if (!statusFailed() && !run.deferred && run.sources_wanted) replaceSourcesThroughout(run.sources);
        // The replaced sources are made permanent before the snapshot below is taken, in the same
        // way as the state before the import.
        if (!statusFailed() && !run.deferred && run.sources_wanted) revertToCurrent(FALSE);
        char name[16] = {};
        if (!statusFailed()) makeSnapshotName(name);
        if (!statusFailed()) snapshot(name);
        if (statusFailed()) break;
        // Counted as soon as the snapshot exists. If copying its value or sound fails afterwards,
        // the snapshot is still there and has to be included.
        ++run.copied;
        std::int32_t value = -1, sound = 0;
        // The value and the sound are read under the library's frame name and written under the
        // new snapshot's name. The two can differ: frame "3" of the library may have become
        // snapshot "9" of the picture.
        file_store->viewCkptValue(frame, &value);
        if (!statusFailed()) file_store->viewSoundIndex(frame, &sound);
        if (!statusFailed()) setCkptValue(name, value);
        if (!statusFailed()) setSoundIndex(name, sound);
        if (!statusFailed() && k + 1 < run.frames.size()) progressCount(static_cast<std::int32_t>(k + 2), run.steps);
    }
    // 12.5 The queues emptied again.
    emptyAnimationQueues();
}

void PICTURE::runDeferredReplacement(ANIM_IMPORT& run) {
    // Goes through the new snapshots in order and has the session's shift hooks replace their
    // texts and sources, then does the same to the working version directly. It runs after all
    // frames are copied and needs run.copied to match the records that were added.
    ENGINE_ROUTINE;
    // 14.1 The names of the new snapshots.
    SNAPSHOT_LIST* list = root_ ? root_->viewSnapshotList() : nullptr;
    std::vector<std::string> names;
    try {
        names = recordNames(list);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT);
        return;
    }
    // The list must hold the new snapshots and the working version's record. With fewer records
    // the range below would begin before the start of the list, so the pass is left out.
    if (statusFailed() || names.size() < run.copied + 1) return;
    // Takes the last run.copied names before the working version's. With "1", "2", "3", "4",
    // "Current" and two frames copied, this gives "3" and "4".
    std::vector<std::string> made(names.end() - 1 - static_cast<std::ptrdiff_t>(run.copied), names.end() - 1);
    // 14.2 The hooks.
    SNAPSHOT_SHIFT_HOOKS* hooks = theSession ? &theSession->viewSnapshotShiftHooks() : nullptr;
    if (hooks) {
        if (run.texts_wanted) hooks->add(&PICTURE::replaceTextsHook);
        if (run.sources_wanted) hooks->add(&PICTURE::replaceSourcesHook);
    }
    // Set before the first shift, so that a failure at an older snapshot makes the caller return
    // to the newest one and clear the hooks.
    run.deferred_pass_ran = true;
    // 14.3 Every new snapshot in order.
    std::int32_t index = 0;
    // The text index at which the last new snapshot began. The working version shows that same
    // frame, so it must use the same records again. If three snapshots take two records each, they
    // begin at 0, 2 and 4, and the working version starts at 4, not at 6 where the index ends.
    std::int32_t final_index = -1;
    for (std::size_t k = 0; k < made.size() && !statusFailed(); ++k) {
        progressCount(static_cast<std::int32_t>(run.copied + k + 1), run.steps);
        if (k + 1 == made.size()) final_index = index;
        // The record and the source list are put in place before the shift, because the hooks have
        // no other way to learn where in the texts to begin and which sources to use.
        if (run.texts_wanted) setTextReplaceInfo(index, run.texts, 0);
        if (run.sources_wanted) setSourceReplaceList(run.sources);
        if (!statusFailed()) shiftToSnapshot(made[k].c_str(), TRUE);
        if (!statusFailed() && run.texts_wanted) {
            // Reads how far the replacement got, which is where the next snapshot goes on. The
            // list is then taken out of the record again, so that it is attached only around the
            // shift.
            viewTextReplaceIndex(&index);
            setTextReplaceInfo(0, nullptr, 0);
        }
        setSourceReplaceList(nullptr);
        if (statusFailed()) break;
        // Updates were suspended since the frames were copied. The first shift that succeeds ends
        // this, and clearing run.suspended tells the caller that nothing is left to resume.
        if (updates_suspended_) resumeUpdate(FALSE);
        run.suspended = false;
    }
    if (statusFailed()) return;
    // 14.4 Back to the newest version.
    shiftToLatestSnapshot(isFastMode());
    if (statusFailed()) return;
    // 14.5 The texts of the working version.
    if (run.texts_wanted && final_index >= 0 && text_replace_) {
        // The loop left the record without its list, so a copy is made and the list put back into
        // it. The other fields come along, among them any reference text found while the frames
        // were copied.
        TEXT_REPLACE_INFO info = *text_replace_;
        info.texts = run.texts;
        replaceTextsByLayer(info, &final_index);
        if (statusFailed()) return;
        setTextReplaceInfo(0, nullptr, 0);
    }
    // 14.6 The sources of the working version.
    if (run.sources_wanted) replaceSourcesThroughout(run.sources);
    if (statusFailed()) return;
    // The working version's lenses were changed in place (their texts and
    // source areas), which draws nothing: every op layer is replayed over
    // the picture, so that the working version shows what its lenses now
    // hold (the shift to an older snapshot renders that version afresh).
    replayWholeWorkingVersion();
    if (statusFailed()) return;
    // 14.7 What changed written.
    if (has_file_) writeTree();
    if (statusFailed()) return;
    // 14.8 The hooks and the record go.
    if (hooks) hooks->clear();
    deleteTextReplaceInfo();
    // 14.9 The current layer's box and the display.
    if (current_layer_) {
        current_layer_->updateBBox(this);
        if (!statusFailed()) setCurrentOpLayer(current_layer_, FALSE);
    }
    if (statusFailed()) return;
    BBOX whole;
    viewBBox(&whole);
    if (!statusFailed()) updateDisplay(whole, FALSE);
}

void PICTURE::replayWholeWorkingVersion() {
    // Redraws each op layer that has graphics by reporting a change of the whole picture box,
    // starting from the layer's first graphic. On success the layer that was current before
    // becomes current again.
    ENGINE_ROUTINE;
    OP_LAYER* remembered = current_layer_;
    BBOX whole;
    viewBBox(&whole);
    if (whole.isEmpty()) return;
    for (OP_LAYER* layer : currentOpLayers()) {
        if (statusFailed()) return;
        const std::vector<GRAPHIC*> graphics = graphicsOf(layer->viewGraphicList());
        if (statusFailed()) return;
        if (graphics.empty()) continue;
        // noteGraphicChange and updateArea are given no layer, so the layer to be redrawn has to
        // be made current first.
        if (layer != current_layer_) setCurrentOpLayer(layer, FALSE);
        if (statusFailed()) return;
        // The boxes kept by the graphics may date from before their texts and sources were changed
        // in place, so they are dropped before the change is noted.
        for (GRAPHIC* graphic : graphics) graphic->invalidateBoxes();
        BBOX changed, replay;
        noteGraphicChange(graphics.front(), static_cast<BRED_OP*>(nullptr), whole, &changed, &replay, 0);
        if (!statusFailed()) updateArea(&changed, &replay);
    }
    if (!statusFailed() && remembered && remembered != current_layer_) setCurrentOpLayer(remembered, FALSE);
}

void PICTURE::emptyAnimationQueues() noexcept {
    // The three lists are indexed by op layer position and grow together, except that only entry 0
    // of the group counts is used. Clearing them removes no graphics. It just ends the link to the
    // last frame, whose graphics are then ordinary parts of the picture.
    anim_boxes_.clear();
    anim_counts_.clear();
    anim_group_counts_.clear();
}

// ----- One frame

void PICTURE::importPicture(ANIM_LIBRARY_FILE* file, OP_LIST_PLACEMENT* placement, REPLACEMENT_SET* replacements) {
    // Copies the layers, graphics and groups of the library's current checkpoint into the working
    // version, in place of what the previous call brought in. The caller must already have shifted
    // the file to the wanted frame; the anim_ queues carry the boxes and counts from one call to
    // the next.
    ENGINE_ROUTINE;
    if (!file || !root_) {
        reportInvalidInvocation(LOC_IMPORT_PICTURE);
        return;
    }
    OP_LIST_PLACEMENT place = placement ? *placement : OP_LIST_PLACEMENT{};
    OP_RASTER_MGR* mgr = nullptr;
    viewOpRasterMgr(&mgr);
    if (!mgr) {
        reportInvalidInvocation(LOC_IMPORT_PICTURE);
        return;
    }
    // 1. What the copy needs.
    BBOX picture_box;
    viewBBox(&picture_box);
    std::vector<OP_LAYER*> layers = currentOpLayers();
    // The last layer is remembered before any are added, so that it, and not an added one, is
    // current at the end. It is null when the picture had no op layers.
    OP_LAYER* last_layer = layers.empty() ? nullptr : layers.back();
    GROUP_LIST* file_groups = nullptr;
    OP_LAYER_LIST* file_list = nullptr;
    if (!statusFailed()) file->viewRootList(&file_groups);
    if (!statusFailed()) file->viewCurrentLayers(&file_list);
    if (statusFailed()) return;
    const std::vector<OP_LAYER*> file_layers = listEntries<OP_LAYER>(file_list);
    bool begun = false;
    if (theSession) {
        theSession->progressBegin();
        begun = !statusFailed();
    }
    progress(0.5f);
    // 2. Layers up to the file's count.
    while (!statusFailed() && layers.size() < file_layers.size()) {
        OP_LAYER* added = nullptr;
        // A new layer takes its pixel type from the library layer at the same position, but its
        // box from the picture. With one layer here and three in the library, layers at positions
        // 1 and 2 are added.
        addOpLayer(&added, file_layers[layers.size()]->viewPixelType(), nullptr, &picture_box);
        if (statusFailed()) break;
        if (!added) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT_PICTURE);
            break;
        }
        // The list is read again after each addition, since its size both ends the loop and picks
        // the next library layer.
        layers = currentOpLayers();
    }
    // 3. Every layer.
    for (std::size_t i = 0; i < file_layers.size() && !statusFailed(); ++i) {
        OP_LAYER* into = layers[i];
        setCurrentOpLayer(into, FALSE);
        if (statusFailed()) break;
        try {
            while (anim_boxes_.size() <= i) {
                anim_boxes_.push_back(BBOX());
                anim_counts_.push_back(0);
                anim_group_counts_.push_back(0);
            }
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT_PICTURE);
            break;
        }
        // 3.2 The previous frame's graphics go.
        while (anim_counts_[i] > 0 && !statusFailed()) {
            // Copies are appended to the layer, so the previous frame's graphics are its last ones
            // and can be taken off from the end. With three older graphics and a count of two, two
            // removals leave the three. The list is read again each time because a removal changes
            // it.
            std::vector<GRAPHIC*> graphics = listEntries<GRAPHIC>(into->viewGraphicList());
            if (graphics.empty()) {
                // The layer can hold fewer graphics than the count says. The count is then dropped
                // to zero, which also protects back() from an empty list.
                anim_counts_[i] = 0;
                break;
            }
            GRAPHIC* last = graphics.back();
            // Lenses and other graphics leave the layer through different methods, so the kind is
            // checked before each removal.
            if (last->isLens()) removeLens(static_cast<LENS*>(last), into);
            else removeGraphic(last, into);
            --anim_counts_[i];
        }
        if (statusFailed()) break;
        // 3.3 The frame's graphics.
        BBOX frame_box;
        // The first graphic copied into this layer. It marks where the change begins, and it stays
        // null when the library layer has nothing to copy.
        GRAPHIC* first_copy = nullptr;
        for (GRAPHIC* graphic : listEntries<GRAPHIC>(file_layers[i]->viewGraphicList())) {
            if (statusFailed()) break;
            importAnimationGraphic(graphic, into, i, place, replacements, mgr, &first_copy, frame_box);
        }
        if (!statusFailed() && has_file_) writeTree();
        if (!statusFailed() && replacements && (replacements->replace_bevels || replacements->replace_columns) &&
            op_list_services_) {
            OP_LIST_REPLACEMENTS settings;
            if (replacements->replace_bevels) {
                settings.flags |= OP_LIST_REPLACEMENTS::BEVEL_FLAG;
                settings.bevel_value = replacements->bevel_value;
            }
            if (replacements->replace_columns) {
                settings.flags |= OP_LIST_REPLACEMENTS::COLUMN_FLAG;
                for (int c = 0; c < 3; ++c) settings.column_values[c] = replacements->column_values[c];
            }
            OP_LAYER_LIST* current = nullptr;
            root_->viewCurrentOpLayerList(&current);
            op_list_services_->replaceSettings(this, current, settings, hasOverlayLayer());
        }
        if (statusFailed()) break;
        // 3.4 The change noted over this frame's box and the previous one's.
        progress(0.9f);
        // Starts as the area of the previous frame's graphics. If this frame copies nothing into
        // the layer, that is still the area to be noted as pending, since those graphics have just
        // been removed.
        BBOX changed = anim_boxes_[i];
        if (first_copy) {
            if (valid_level_count_ < current_layer_index_) viewOpLayersBBox(&frame_box);
            if (statusFailed()) break;
            BBOX area = anim_boxes_[i];
            // Old and new areas are joined so that one update both clears the old frame and draws
            // the new one. If the old box spans 0 to 100 and the new one 50 to 150, the area
            // covers 0 to 150.
            widen(area, frame_box);
            BBOX replay;
            noteGraphicChange(first_copy, static_cast<BRED_OP*>(nullptr), area, &changed, &replay, 0);
            if (statusFailed()) break;
            // While updates are suspended nothing is drawn here; the changed area is added to the
            // layer's pending box below instead.
            if (!updates_suspended_) updateArea(&changed, &replay);
            if (statusFailed()) break;
        }
        // 3.5 This frame's box kept for the next frame.
        anim_boxes_[i] = frame_box;
        if (updates_suspended_) addToLayerPendingBBox(changed);
    }
    // 4. Groups: the previous frame's go, the file's are copied.
    if (!statusFailed() && groups_) {
        // Groups belong to the picture and not to a layer, so their count sits in entry 0. A
        // library without op layers never reaches the loop that grows the queues, so the entry is
        // made here, in all three lists to keep them equally long.
        if (anim_group_counts_.empty()) {
            try {
                anim_boxes_.push_back(BBOX());
                anim_counts_.push_back(0);
                anim_group_counts_.push_back(0);
            } catch (const std::bad_alloc&) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT_PICTURE);
            }
        }
        while (!statusFailed() && anim_group_counts_[0] > 0) {
            PERS_OBJECT* last = nullptr;
            Boolean found = FALSE;
            // As with the graphics, the copied groups were appended and are taken off from the
            // end. When no last group is found, the count is reset so that the loop ends.
            groups_->viewLast(&last, &found);
            if (!found || statusFailed()) {
                anim_group_counts_[0] = 0;
                break;
            }
            groups_->removeMember(last);
            --anim_group_counts_[0];
        }
        for (GROUP* group : listEntries<GROUP>(file_groups)) {
            if (statusFailed()) break;
            GROUP* copy = nullptr;
            Boolean is_new = FALSE;
            group->duplicate(mgr, &copy, &is_new);
            // A group that yields no copy is passed over and not counted, so that the next frame
            // will not remove a group that was there before.
            if (statusFailed() || !copy) continue;
            appendGroup(copy);
            if (statusFailed()) break;
            ++anim_group_counts_[0];
        }
    }
    // 5. The remembered layer current, the state permanent, the table's
    // copies turned into entity ids.
    if (!statusFailed() && last_layer) setCurrentOpLayer(last_layer, TRUE);
    progress(1.0f);
    if (!statusFailed()) revertToCurrent(FALSE);
    // Copies in a picture without a file have no entities to stand for them.
    if (!statusFailed() && has_file_ && ENTITY_TABLE::viewCurrent()) PERS_OBJECT::updateEntityTable();
    // The progress level is closed after a failure as well. theSession is not tested again,
    // because begun can be true only if there was a session.
    if (begun) {
        CLEANUP_STEPS steps;
        steps.after();
        theSession->progressEnd();
        steps.after();
    }
}

void PICTURE::importAnimationGraphic(GRAPHIC* graphic, OP_LAYER* into, std::size_t i,
                                     const OP_LIST_PLACEMENT& placement, REPLACEMENT_SET* replacements,
                                     OP_RASTER_MGR* mgr, GRAPHIC** first_copy, BBOX& frame_box) {
    // Copies one graphic in a fixed order: duplicate, replace the text, append, place, join the
    // group, measure. The text comes before the placement, so the transform acts on the copy with
    // its new text.
    ENGINE_ROUTINE;
    if (graphic->viewFlags() & GRAPHIC_NOT_COPIED) return;
    // Groups are copied by importPicture's own loop after the layers, so they are not duplicated
    // here as graphics.
    if (graphic->isGroup() || graphic->isOpLayer()) return;
    GRAPHIC* copy = nullptr;
    Boolean is_new = FALSE;
    graphic->duplicate(mgr, &copy, &is_new);
    if (statusFailed() || !copy) return;
    // The text of a copied text lens.
    if (copy->isLens() && replacements && replacements->texts && op_list_services_) {
        TEXT_RECORD current;
        // The original graphic is asked whether it is a text lens, and the copy receives the new
        // text. Once the records are used up, the remaining text lenses keep the text they came
        // with.
        if (op_list_services_->viewTextLens(static_cast<LENS*>(graphic), &current) && !statusFailed() &&
            replacements->text_index < replacements->texts->viewCount()) {
            // The index moves on for every text lens, even if its record asks for no replacement,
            // so that records and lenses stay matched by position. If the replace bytes of three
            // records are 1, 0 and 1, the second lens uses up its record and keeps its text, and
            // the third still gets the third record.
            const std::uint8_t* record = replacements->texts->viewAt(replacements->text_index++);
            if (record[TEXT_RECORD::REPLACE_OFFSET] != 0)
                op_list_services_->applyText(this, static_cast<LENS*>(copy), record);
        }
        if (statusFailed()) return;
    }
    ++anim_counts_[i];
    // The copy must not keep a group link taken over from the library's graphic. A lens is put
    // into the matching group further down.
    copy->clearGroup();
    into->appendGraphic(copy);
    if (!statusFailed() && !has_file_) keepGiven(copy, LOC_IMPORT_PICTURE);
    if (statusFailed()) return;
    if (!*first_copy) *first_copy = copy;
    // The placement, whatever its scales.
    GRAPHIC::TRANSFORM_RECORD t;
    t.dx = placement.x_offset;
    t.dy = placement.y_offset;
    t.x_factor = placement.x_scale;
    t.y_factor = placement.y_scale;
    t.angle = placement.angle;
    t.flip_horizontal = placement.flip_horizontal;
    t.flip_vertical = placement.flip_vertical;
    t.source_dx = placement.x_source_offset;
    t.source_dy = placement.y_source_offset;
    copy->transformBy(mgr, t, FLOAT_POINT{0.0f, 0.0f});
    if (statusFailed()) return;
    if (copy->isLens()) {
        auto* lens = static_cast<LENS*>(copy);
        GEOM_COMP* shape = lens->viewShape();
        if (shape && !shape->isVertexBased())
            if (auto* map = dynamic_cast<PIX_MAP*>(shape)) map->condense();
        if (statusFailed()) return;
        // The reference text of the same-text mode, from the first text lens.
        if (placement.sameTextMode() && text_replace_ && !text_replace_->has_reference && op_list_services_) {
            // Read from the copy after its text was replaced and its placement applied, so the
            // reference describes the lens as it stands in the picture. The has_reference flag
            // makes later text lenses skip this.
            TEXT_RECORD current;
            if (op_list_services_->viewTextLens(lens, &current) && !statusFailed()) {
                current.owner = -1;
                // The name is cut to one character less than FACE_NAME_SIZE before the record is
                // packed.
                if (current.face_name.size() > TEXT_RECORD::FACE_NAME_SIZE - 1)
                    current.face_name.resize(TEXT_RECORD::FACE_NAME_SIZE - 1);
                current.fit = 1;
                current.replace = 0;
                try {
                    text_replace_->reference = current.packed();
                    // Set only after packing has succeeded. If memory runs out, the flag stays
                    // unset and no half-made reference is used.
                    text_replace_->has_reference = TRUE;
                } catch (const std::bad_alloc&) {
                    reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_IMPORT_PICTURE);
                }
            }
            if (statusFailed()) return;
        }
        // The copy joins the counterpart of its graphic's group.
        if (GRAPHIC* group = graphic->viewGroup(); group && group->isGroup()) {
            // The membership is tested first because the copy may already be in the counterpart,
            // and adding it again would list it twice.
            if (GROUP* counterpart = static_cast<GROUP*>(group)->viewCounterpart()) {
                Boolean member = FALSE;
                counterpart->contains(copy, &member);
                if (!statusFailed() && !member) counterpart->addMember(copy);
                if (statusFailed()) return;
            }
        }
    }
    // The transform has moved the copy, so older boxes no longer fit. They are dropped before the
    // rendered box is asked for, because that box decides which area importPicture redraws.
    copy->invalidateBoxes();
    BBOX rendered;
    copy->viewRenderedBox(this, &rendered);
    if (statusFailed()) return;
    widen(frame_box, rendered);
}

// ----- Snapshot names and counts

void PICTURE::makeSnapshotName(char* buffer) {
    // Writes the name the next snapshot will get: the latest version number less one, so version 8
    // gives "7". The caller's buffer must hold at least 12 bytes.
    ENGINE_ROUTINE;
    // The open version is the store's newest: its number is the header's.
    SM_FILE* store = viewStore();
    if (!store) {
        reportInvalidInvocation("PICTURE::makeSnapshotName( char* )");
        return;
    }
    const std::int32_t version = store->viewLatestVersion();
    // Twelve bytes are enough for any 32-bit number, as the longest, "-2147483648", has eleven
    // characters and a terminating zero.
    std::snprintf(buffer, 12, "%d", version - 1);
}

void PICTURE::setInterFrameCounts(const std::int32_t* values, std::int32_t count) {
    ENGINE_ROUTINE;
    // Missing values, a count of zero or less, or a picture without a root are not errors here;
    // the call simply does nothing.
    if (!values || count <= 0 || !root_) return;
    std::vector<std::string> names = recordNames(root_->viewSnapshotList());
    // The working version's record names no checkpoint: it takes no count.
    if (!names.empty() && names.back() == SNAPSHOT_CURRENT_NAME) names.pop_back();
    // Values are matched to snapshots from the oldest on, and the shorter side ends the loop.
    // Three values for five snapshots leave the last two unchanged, and five values for three
    // snapshots leave two values unused.
    for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < names.size() && !statusFailed(); ++i)
        setCkptValue(names[static_cast<std::size_t>(i)].c_str(), values[i]);
}

// ----- Overlays

void PICTURE::setOverlay(Boolean is_overlay) {
    ENGINE_ROUTINE;
    if (!root_) {
        reportInvalidInvocation(LOC_SET_OVERLAY);
        return;
    }
    const std::vector<OP_LAYER*> layers = currentOpLayers();
    if (statusFailed()) return;
    // The overlay state can be set only on a picture with exactly one op layer that holds no
    // graphics, and only while the root has no overlay yet. The list is fetched only when there is
    // one layer, so front() is never called on an empty vector.
    GRAPHIC_LIST* graphics = layers.size() == 1 ? layers.front()->viewGraphicList() : nullptr;
    if (root_->hasOverlay() || layers.size() != 1 || (graphics && graphics->viewCount() != 0)) {
        reportError(CANNOT_SET_OVERLAY, MSG_CANNOT_SET_OVERLAY, LOC_SET_OVERLAY);
        return;
    }
    OP_LAYER* added = nullptr;
    addOpLayer(&added, RGBA8, nullptr, nullptr);
    if (statusFailed()) return;
    // The flag in the root and the picture's own copy must agree. Both are set after the new layer
    // has been added, so a failed addition leaves neither changed.
    root_->setOverlay(is_overlay);
    overlay_layer_ = is_overlay;
    if (added) setCurrentOpLayer(added, FALSE);
}

// ----- Asking a library for lenses

Boolean PICTURE::areThereAnyLenses(VL_PATH* path_name_ptr, const char* first_frame, const char* last_frame) {
    // Opens the library by itself and looks through the chosen frames until something counts as a
    // lens, without changing the picture. Besides lenses, a group with members and any other
    // graphic that has a shape also give TRUE.
    ENGINE_ROUTINE;
    if (!path_name_ptr) {
        reportInvalidInvocation(LOC_ANY_LENSES);
        return FALSE;
    }
    VL_PATH copy(*path_name_ptr);
    std::unique_ptr<ANIM_LIBRARY_FILE> file(new (std::nothrow) ANIM_LIBRARY_FILE(&copy));
    if (!file) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ANY_LENSES);
        return FALSE;
    }
    if (statusFailed()) return FALSE;
    file->acquire(TRUE);
    // Up to here nothing has been acquired, so the early returns need no release. After this line
    // the method has no return before the clean-up.
    if (statusFailed()) return FALSE;
    Boolean answer = FALSE;
    SNAPSHOT_LIST* list = nullptr;
    file->viewSnapshots(&list);
    std::vector<std::string> frames;
    if (!statusFailed()) {
        try {
            frames = selectFrames(list, first_frame, last_frame);
        } catch (const std::bad_alloc&) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ANY_LENSES);
        }
    }
    for (const std::string& frame : frames) {
        if (statusFailed() || answer) break;
        file->unloadObjects();
        if (!statusFailed()) file->shiftToCkpt(frame.c_str());
        OP_LAYER_LIST* layers = nullptr;
        if (!statusFailed()) file->viewCurrentLayers(&layers);
        std::vector<OP_LAYER*> examined = listEntries<OP_LAYER>(layers);
        // In a library with an overlay only the last layer is examined; with two layers, the first
        // is ignored. The test for an empty list is needed because there is no last element to
        // step back to.
        if (!statusFailed() && file->hasOverlay() && !examined.empty()) examined.erase(examined.begin(), examined.end() - 1);
        for (OP_LAYER* layer : examined) {
            for (GRAPHIC* graphic : listEntries<GRAPHIC>(layer->viewGraphicList())) {
                if (statusFailed() || answer) break;
                if (graphic->isLens()) {
                    answer = TRUE;
                } else if (graphic->isGroup()) {
                    GRAPHIC_LIST* members = static_cast<GROUP*>(graphic)->viewMemberList();
                    answer = members && members->viewCount() > 0 ? TRUE : FALSE;
                } else {
                    GEOM_COMP* shape = nullptr;
                    graphic->viewShape(&shape);
                    // A graphic that keeps no shape answers so.
                    if (statusFailed()) clearError();
                    answer = shape ? TRUE : FALSE;
                }
            }
            if (answer || statusFailed()) break;
        }
    }
    CLEANUP_STEPS steps;
    steps.after();
    // Runs whether or not the search failed, in the same order as after an import: unload, return
    // to the latest checkpoint, release.
    file->unloadObjects();
    steps.after();
    file->shiftToLatestCkpt();
    steps.after();
    file->release(TRUE);
    steps.after();
    file.reset();
    steps.after();
    // A failure also gives FALSE, so the caller has to look at the status to tell it from a
    // library without lenses.
    return steps.level_opened ? FALSE : answer;
}

// ----- The first window

CANVAS_WINDOW* PICTURE::viewFirstWindow() {
    // Gives the window of the first canvas layer's canvas, or null if the list, its first member
    // or the canvas is missing.
    ENGINE_ROUTINE;
    CANVAS_LAYER_LIST* list = nullptr;
    viewCanvasLayerList(&list);
    if (statusFailed()) {
        // The failure is cleared and reported as null, so callers cannot tell it from a picture
        // that has no window.
        clearError();
        return nullptr;
    }
    if (!list) return nullptr;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    list->viewFirst(&member, &found);
    if (!found || !member) return nullptr;
    // The list hands out untyped members, so this cast relies on the list holding nothing but
    // CANVAS_LAYER objects.
    Q418_CANVAS* canvas = static_cast<CANVAS_LAYER*>(member)->viewCanvas();
    return canvas ? canvas->viewWindow() : nullptr;
}
