// SESSION: the current edit window and picture, the change broadcasts, the
// open windows, the Save command, the clone and reveal sources, the colours
// and the small services around them (see session.h).
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/cursor_manager.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"

#include "engine/model/layers/rband_rend_layer.h"
#include "engine/pixels/color/color.h"
#include "platform/free_space.h"

namespace {

// Keeps the current edit window and picture, tells listeners of changes, and runs the save, clone,
// reveal and colour services around them. Opening a window and closing the current one both pass
// through setCurrentBred, which gives the window's picture to setCurrentPicture, which in turn
// tells the tool manager. Failures travel in the status stack: steps check statusFailed before
// going on, and clean-up opens a level first so that the original failure is kept for the caller.
// Clone and reveal definitions live in the shared brush sources, the two painting colours in the
// session's pair.
constexpr const char* LOC_OPEN_BRED =
    "SESSION::openBredByDocument( ICanvasPane* the_pane_ptr,CCanvasClassDoc* theDocument, for_browsing_only)";

// Every window of the list, in order (the list's cursor kept).
template <class VISIT>
void forEachBred(BRED_LIST* list, VISIT visit) {
    if (!list) return;
    ENGINE_ROUTINE;
    // The cursor belongs to the list, so a caller may be in the middle of a walk of its own: push
    // and pop bracket this one. After a failed push there is nothing to pop.
    list->pushCursor();
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        visit(static_cast<BRED*>(member));
        if (statusFailed()) break;
    }
    // A failure of the walk is set aside so that popCursor starts with a clear status. A failure
    // of popCursor itself is dropped.
    if (statusFailed()) openLevel();
    list->popCursor();
    if (statusFailed()) clearError();
}

// The current window's canvas redrawn (nothing without one).
void redrawWindow(BRED* bred) {
    Q418_CANVAS* canvas = bred ? bred->viewCanvas() : nullptr;
    if (canvas) canvas->refreshDisplay();
}

// The process-wide colour a palette colour is read back into.
COLOR* processColor(std::size_t which) {
    static RGB_COLOR* colors[2] = {};
    // Made at the first request and kept from then on. After a failed allocation the place stays
    // null and the next call tries again. The index must be 0 or 1.
    if (!colors[which]) colors[which] = new (std::nothrow) RGB_COLOR;
    return colors[which];
}

}  // namespace

// ---------------------------------------------------------------------------
// Change broadcasts

void SESSION::broadcastChange(CHANGE_CODE code) {
    ENGINE_ROUTINE;
    // Without memory the code is missing from the record, but the listeners are still told.
    try {
        broadcast_changes.push_back(code);
    } catch (const std::bad_alloc&) {
    }
    for (ChangeListener* listener : change_listeners_) {
        if (!listener || !listener->isListening()) continue;
        listener->noteChange(code);
        // The first listener to fail ends the round: those after it do not hear of the change.
        if (statusFailed()) return;
    }
}

// ---------------------------------------------------------------------------
// The current window and picture

void SESSION::setCurrentBred(BRED* bred) {
    ENGINE_ROUTINE;
    if (bred == current_bred_) return;
    // The old picture's replay ends before anything is changed, so a failure here leaves the old
    // window current. With a null bred the old window is not called at all; closeBred relies on
    // this, as the list has closed that window by then.
    if (current_bred_ && bred) {
        PICTURE* old = current_bred_->viewPicture();
        if (old && old->viewOpenCount() > 0) {
            old->endPartialReplay();
            if (statusFailed()) return;
        }
        current_bred_->clearCurrent();
    }
    current_bred_ = bred;
    if (!bred) {
        setCurrentPicture(nullptr);
        return;
    }
    bred->makeCurrent();
    setCurrentPicture(bred->viewPicture());
    if (statusFailed()) return;
    // Comes after setCurrentPicture, or the tool would be given the picture of the window just
    // left.
    if (BRED_OP* tool = viewCurrentTool()) tool->refreshPictureRegionLayer(current_picture_);
}

void SESSION::setCurrentPicture(PICTURE* picture) {
    current_picture_ = picture;
    if (tool_manager_) tool_manager_->noteCurrentPicture();
}

void SESSION::openBredByDocument(CanvasPane* pane, CanvasDoc* document, Boolean for_browsing_only) {
    ENGINE_ROUTINE;
    if (!bred_list_) {
        reportInvalidInvocation(LOC_OPEN_BRED);
        return;
    }
    // Kept for the way back, since setCurrentBred overwrites the member.
    BRED* old = current_bred_;
    auto* made = new (std::nothrow) BRED(pane, document, for_browsing_only);
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_OPEN_BRED);
        return;
    }
    // The constructor reports through the status, so made can be non-null and still have failed.
    // Each step runs only if the ones before it succeeded.
    if (!statusFailed()) setCurrentBred(made);
    if (!statusFailed()) bred_list_->addAtEnd(made);
    if (!statusFailed()) return;
    // The failure stays for the caller; the old window comes back first.
    openLevel();
    // If the constructor was what failed, the old window is still current and this returns at
    // once.
    setCurrentBred(old);
    if (statusFailed()) clearError();
    // The window may not have reached the list yet; what removeMember reports about that is
    // cleared. It has to be off the list before the delete.
    bred_list_->removeMember(made);
    if (statusFailed()) clearError();
    delete made;
}

void SESSION::attachView(CanvasPane* view) {
    ENGINE_ROUTINE;
    CanvasDoc* document = view ? view->viewDocument() : nullptr;
    openBredByDocument(view, document, document ? document->isBrowseOnly() : FALSE);
    if (statusFailed()) return;
    if (document) document->refreshTitle();
    // The window is already open, so a title that cannot be refreshed is recovered from here and
    // not returned to the caller. CHANGE_PICTURE is then not sent.
    if (statusFailed()) {
        recoverFromError();
        return;
    }
    broadcastChange(CHANGE_PICTURE);
}

void SESSION::closeBred(BRED* bred) {
    ENGINE_ROUTINE;
    if (bred) {
        if (BRED_OP* tool = viewCurrentTool()) {
            // Asked of the current tool whichever window is closing. In states 1 and 2 the
            // construction is completed while the window is still open.
            const std::int32_t state = tool->hasPendingConstruction();
            if (state == 1 || state == 2) tool->completeConstruction();
            if (statusFailed()) return;
        }
        PICTURE* picture = bred->viewPicture();
        if (picture && picture->viewOpenCount() > 0) {
            picture->endPartialReplay();
            if (statusFailed()) return;
            // Every selected operation deselected, without notice.
            while (!picture->viewSelectedOps().empty()) {
                // The list is read afresh on each turn, and the loop counts on deselectOp to
                // shorten it.
                picture->deselectOp(picture->viewSelectedOps().back());
                if (statusFailed()) return;
            }
        }
        if (tool_manager_) tool_manager_->noteBredClosed(bred);
        if (statusFailed()) return;
        if (bred_list_) bred_list_->closeBred(bred);
        if (statusFailed()) return;
    }
    // The pointer is compared but not followed, as the list has closed the window. Closing a
    // window that is not current leaves the current one in place, and a null bred leads just to
    // the broadcast.
    if (bred == current_bred_) setCurrentBred(nullptr);
    if (statusFailed()) return;
    broadcastChange(CHANGE_PICTURE);
}

void SESSION::refreshPicture(PICTURE* picture) {
    ENGINE_ROUTINE;
    ++picture_refreshes;
    if (!picture) return;
    // The selection display is rebuilt before the window shows it.
    picture->refreshRubberBand();
    // The redraw goes to the current window, whether or not it shows this picture. Without a
    // window the work ends with the rubber band.
    if (statusFailed() || !current_bred_) return;
    if (SELECTION* selection = picture->viewSelection()) selection->updateBBox();
    if (statusFailed()) return;
    redrawWindow(current_bred_);
}

void SESSION::noteSelectionChange(Boolean notify) {
    ENGINE_ROUTINE;
    ++selection_change_notes;
    if (current_picture_) {
        // The tool options are told if the caller asks for it and no recordable operation is
        // current. The redraw does not depend on this.
        if (notify && (!current_op_ || !current_op_->isRecordable())) {
            if (ChangeListener* options = viewChangeListener(CHANGE_LISTENER_ROLE::TOOL_OPTIONS)) {
                options->noteChange(CHANGE_SELECTION);
                if (statusFailed()) return;
            }
        }
        redrawWindow(current_bred_);
    }
    // Reached without a current picture too, but not after a failure of the listener above.
    setTransformCenter(nullptr);
}

void SESSION::updateLocator(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture || picture != current_picture_ || !current_bred_) return;
    // Called directly, without the isListening test that broadcastChange makes.
    if (ChangeListener* locator = viewChangeListener(CHANGE_LISTENER_ROLE::LOCATOR))
        locator->noteChange(CHANGE_PICTURE);
}

void SESSION::toggleSelectionDisplay() {
    ENGINE_ROUTINE;
    if (!current_picture_) return;
    RBAND_REND_LAYER* rband = current_picture_->viewRbandRendLayer();
    if (rband->isHidden())
        rband->show();
    else
        rband->hide();
}

void SESSION::repaintMainWindow() {
    if (main_window_repaint_) main_window_repaint_();
}

void SESSION::updateCursors() {
    ++cursor_updates;
    if (VL_CURSOR_MANAGER* cursors = viewCursorManager()) cursors->updateCursors(bred_list_);
}

void SESSION::performOnCurrentBred(BRED_OP* op) {
    ENGINE_ROUTINE;
    if (current_bred_) current_bred_->perform(op);
    if (statusFailed()) {
        // The cursors are brought up to date after a failed operation as well. The level keeps the
        // operation's failure for the caller while updateCursors starts with a clear status.
        openLevel();
        updateCursors();
        return;
    }
    updateCursors();
}

// ---------------------------------------------------------------------------
// Saving the current picture

bool PlatformFileSystemService::viewFreeBytes(const std::string& folder, std::uint64_t* bytes) {
    return platform::viewFreeBytes(folder, bytes, nullptr);
}

void SESSION::showFilledMessage(std::int32_t text_id, const char* first, const char* second) {
    const char* text = viewString(text_id);
    if (!text) return;
    try {
        // A null first still takes its place as an empty text, so that second remains the second
        // insert.
        std::vector<std::string_view> inserts{first ? first : ""};
        if (second) inserts.emplace_back(second);
        viewMessageService()->showMessage(fillMessageText(text, inserts));
    } catch (const std::bad_alloc&) {
    }
}

Boolean SESSION::askOkCancel(std::int32_t text_id) {
    try {
        const std::string text = fillMessageText(viewString(text_id), {});
        // This is the global askUser, not the session's method of the same name.
        return ::askUser(text_id, text, USER_PROMPT_BUTTONS::OkCancel) == USER_PROMPT_ANSWER::Ok ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        // A question that cannot be put for lack of memory counts as Cancel.
        return FALSE;
    }
}

// FALSE has two meanings: with a failure in the status the room could not be worked out; without
// one the user has been told what is missing. savePicture checks the status to tell them apart.
Boolean SESSION::hasRoomToSave(PICTURE* picture) {
    ENGINE_ROUTINE;
    std::int64_t required = 0;
    picture->viewSpareFileBytes(&required);
    if (statusFailed()) return FALSE;
    std::string folder;
    try {
        SM_FILE* store = picture->viewStore();
        // The volume asked is that of the picture's own file, or that of the scratch folder when
        // the picture has no path yet.
        if (const VL_PATH* path = store ? store->viewPath() : nullptr) {
            folder = std::filesystem::path(path->viewString()).parent_path().string();
        } else {
            VL_PATH* scratch = nullptr;
            viewScratchPath(&scratch);
            if (scratch) folder = scratch->viewString();
        }
        // A bare file name has an empty parent path; the current folder is asked instead.
        if (folder.empty()) folder.push_back('.');
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SESSION::savePicture( PICTURE * )");
        return FALSE;
    }
    // A volume that cannot be asked has no room.
    std::uint64_t free_bytes = 0;
    if (!viewFileSystemService()->viewFreeBytes(folder, &free_bytes)) free_bytes = 0;
    // The free space must exceed the need, equality is not enough. A negative need counts as room,
    // which also keeps the casts here and below from wrapping.
    if (required < 0 || free_bytes > static_cast<std::uint64_t>(required)) return TRUE;
    // The megabytes to free so that the room exceeds what is needed.
    const std::uint64_t missing = static_cast<std::uint64_t>(required) - free_bytes + 1;
    const std::uint64_t megabytes = (missing + (1u << 20) - 1) >> 20;
    char count[32];
    std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(megabytes));
    showFilledMessage(STR_NO_ROOM_TO_SAVE, count, folder.c_str());
    return FALSE;
}

void SESSION::savePicture(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!picture) return;
    const Boolean room = hasRoomToSave(picture);
    if (statusFailed()) return;
    Boolean save = room;
    if (save) {
        SNAPSHOT* shown = nullptr;
        picture->viewCurrentSnapshot(&shown);
        if (statusFailed()) return;
        const char* current = viewString(STR_CURRENT_SNAPSHOT);
        // The snapshot is recognised by its name: one not called by the STR_CURRENT_SNAPSHOT text
        // is taken as older, and the user must agree to the switch.
        if (shown && shown->viewName() != std::string_view(current ? current : "")) {
            save = askOkCancel(STR_SAVE_OLDER_SNAPSHOT);
            if (save) picture->shiftToLatestSnapshot(FALSE);
            if (statusFailed()) return;
        }
    }
    // Tested after the switch of snapshots. If the user cancels, the picture stays suspended and
    // revertToCurrent is not called; otherwise both branches end in it.
    if (save && picture->isUpdatesSuspended()) {
        if (askOkCancel(STR_SAVE_SUSPENDED)) {
            picture->resumeUpdate(0, viewString(STR_SUSPEND_UPDATE), FALSE);
            if (statusFailed()) return;
            picture->revertToCurrent(FALSE);
            if (statusFailed()) return;
        }
    } else if (save) {
        picture->revertToCurrent(FALSE);
        if (statusFailed()) return;
    }
    // Reached after a refusal or a lack of room too, but not after a failure.
    updateCursors();
}

// ---------------------------------------------------------------------------
// Clone and reveal sources

void SESSION::setCloneSource(const LONG_POINT& point, PICTURE* picture, BRED* window) {
    BRUSH_SOURCES::CLONE_SOURCE& source = viewBrushSources()->clone_source;
    source.point = point;
    source.picture = picture;
    source.window = window;
}

// Null out pointers are skipped, so a caller can ask for just the parts it needs.
void SESSION::viewCloneSource(LONG_POINT* point, PICTURE** picture, BRED** window) const noexcept {
    const BRUSH_SOURCES::CLONE_SOURCE& source = viewBrushSources()->clone_source;
    if (point) *point = source.point;
    if (picture) *picture = source.picture;
    if (window) *window = source.window;
}

void SESSION::setRevealSrcTgt(const LONG_POINT& source, const LONG_POINT& target, PICTURE* source_picture,
                              std::int16_t mode, PICTURE* target_picture) {
    ENGINE_ROUTINE;
    BRUSH_SOURCES::REVEAL_DEFINITION& reveal = viewBrushSources()->reveal;
    reveal.source_point = source;
    reveal.target_point = target;
    // A new source puts out the active reveal layers in every window, whatever picture they show.
    // A failure returns with the points already new, but source, mode and target still the old
    // ones.
    if (reveal.source && reveal.source != source_picture) {
        forEachBred(bred_list_, [](BRED* bred) {
            if (bred->isRevealLayerActive()) bred->deactivateRevealLayer();
        });
        if (statusFailed()) return;
    }
    reveal.source = source_picture;
    reveal.mode = mode;
    // A null target leaves the layers as they are and merely clears the target below.
    if (target_picture && target_picture != reveal.target) {
        PICTURE* old_target = reveal.target;
        bool moved = false;
        forEachBred(bred_list_, [&](BRED* bred) {
            if (bred->viewPicture() != old_target || !bred->isRevealLayerActive()) return;
            bred->deactivateRevealLayer();
            moved = true;
        });
        if (statusFailed()) return;
        // The layer moves only if it was active on the old target. When the source changed in the
        // same call, the layers are already off, so moved stays false and nothing is switched on
        // for the new target.
        if (moved) {
            forEachBred(bred_list_, [&](BRED* bred) {
                if (bred->viewPicture() == target_picture) bred->activateRevealLayer();
            });
            if (statusFailed()) return;
        }
    }
    // Set last: the layers above are switched while the definition still names the old target.
    reveal.target = target_picture;
}

void SESSION::viewRevealSrcTgt(LONG_POINT* source, LONG_POINT* target, PICTURE** source_picture,
                               std::int16_t* mode, PICTURE** target_picture) const noexcept {
    const BRUSH_SOURCES::REVEAL_DEFINITION& reveal = viewBrushSources()->reveal;
    if (source) *source = reveal.source_point;
    if (target) *target = reveal.target_point;
    if (source_picture) *source_picture = reveal.source;
    if (mode) *mode = reveal.mode;
    if (target_picture) *target_picture = reveal.target;
}

// ---------------------------------------------------------------------------
// Colours, slots and stores

namespace {

// A duplicate of the colour into *slot (null: cleared), the old one deleted.
void replaceColor(COLOR** slot, COLOR* color, const char* location) {
    ENGINE_ROUTINE;
    COLOR* copy = nullptr;
    if (color) {
        // The copy is made before the old colour is deleted. A failure thus leaves the slot
        // untouched, and the slot's own colour may be passed in.
        color->duplicate(&copy);
        if (statusFailed()) return;
        if (!copy) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
            return;
        }
    }
    delete *slot;
    *slot = copy;
}

// The pair's colour copied into the process-wide colour of its place.
void readBack(COLOR* from, std::size_t which, COLOR** out, const char* location) {
    ENGINE_ROUTINE;
    *out = nullptr;
    COLOR* shown = processColor(which);
    if (!shown) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    // With no colour set, the shared one is handed out as it was last left.
    if (from) from->copyTo(shown);
    if (statusFailed()) return;
    *out = shown;
}

}  // namespace

void SESSION::setForegroundColor(COLOR* color) {
    replaceColor(&color_pair_[0], color, "SESSION::setForegroundColor( COLOR * )");
}

void SESSION::setBackgroundColor(COLOR* color) {
    replaceColor(&color_pair_[1], color, "SESSION::setBackgroundColor( COLOR * )");
}

// The caller gets the process-wide colour and must not delete it; the next read of the foreground
// overwrites it.
void SESSION::viewForegroundColor(COLOR** out) {
    readBack(color_pair_[0], 0, out, "SESSION::viewForegroundColor( COLOR ** )");
}

void SESSION::viewBackgroundColor(COLOR** out) {
    readBack(color_pair_[1], 1, out, "SESSION::viewBackgroundColor( COLOR ** )");
}

void SESSION::setHostBgColor(COLOR* color) {
    replaceColor(&host_bg_color_, color, "SESSION::setHostBgColor( COLOR ** )");
}

void SESSION::releaseColors() noexcept {
    delete host_bg_color_;
    host_bg_color_ = nullptr;
    // Taken by reference so that the members themselves become null and a second release does
    // nothing.
    for (COLOR*& color : color_pair_) {
        delete color;
        color = nullptr;
    }
}

void SESSION::releaseTmpStore(PIX_STORE** store) {
    if (!store || !*store) return;
    deleteScratchStore(*store);
    *store = nullptr;
}
