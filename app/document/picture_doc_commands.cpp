// The picture document's Edit menu, colour-mode and zoom commands, the
// operation-list mode and the hooks other windows call (see
// document_commands.h).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/document/document_commands.h"
#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "app/dialogs/replace_text_dlg.h"
#include "engine/text/search_text_op.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bezier_tool_op.h"
#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/paste_op.h"
#include "engine/model/ops/paste_op_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/ops/structure_ops.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/resources.h"

namespace app::document {

namespace {

constexpr const char* LOC_PREPARE_OP_LIST = "CVitrelDoc::PrepareOpListMode()";

// Stands in until setDocumentCommandSurroundings installs another object, and again after null is
// installed, so documentCommandSurroundings can return a reference without a null test.
DocumentCommandSurroundings plain_surroundings;
DocumentCommandSurroundings* installed_surroundings = nullptr;
SearchTextService* installed_search = nullptr;

// Shows a pending engine failure and may leave by platform::ui::UserException. The steps after a
// check() therefore count on the earlier ones having succeeded, and anything that must be restored
// has to be restored before it.
void check() { endCommandIfEngineFailed(); }

TOOL_MANAGER* toolManager() { return theSession ? theSession->viewToolManager() : nullptr; }

// A question of the string table answered through the session's message
// service (text: the text when the table has none); true for the first
// button.
bool ask(int id, const char* text) {
    // Without a session nobody can be asked and the answer counts as no, so OnEditDelete then
    // deletes nothing.
    if (!theSession) return false;
    const char* found = platform::ui::findString(id);
    return theSession->viewMessageService()->askMessage(found ? found : text);
}

PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

BRED* currentBred() {
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    return bred;
}

// The zoom factor of the session's current edit window (1 without one).
float currentZoomScale() {
    BRED* bred = currentBred();
    return bred ? bred->viewZoomScale() : 1.0f;
}

// The picture's file can step back or forward a level.
SM_FILE* storeOf(PICTURE* picture) { return picture && picture->hasObjectFile() ? picture->viewStore() : nullptr; }
// False for a null picture or one without an object file, because storeOf returns null for both.
bool canUndo(PICTURE* picture) {
    SM_FILE* store = storeOf(picture);
    return store && store->canUndo();
}
bool canRedo(PICTURE* picture) {
    SM_FILE* store = storeOf(picture);
    return store && store->canRedo();
}

// Looks at the selection's contents, not its mode. Lenses, Rtops or groups alone are enough.
bool selectionHoldsAnything(SELECTION* selection) {
    if (!selection) return false;
    return !selection->viewLenses().empty() || !selection->viewRtops().empty() || !selection->viewGroups().empty();
}

// The levels the zoom steps walk, the reductions first.
constexpr std::int32_t ZOOM_LADDER[] = {-15, -7, -3, -1, 0, 1, 3, 7, 15};

}  // namespace

// ---------------------------------------------------------------------------
// Services

void setSearchTextService(SearchTextService* service) { installed_search = service; }
SearchTextService* searchTextService() { return installed_search; }

// Returns one object with static lifetime: callers must not delete it. It is not installed here;
// that takes setSearchTextService.
SearchTextService* textSearchOverEngine() {
    class OVER_ENGINE : public SearchTextService {
    public:
        bool hasTexts(PICTURE* picture, bool in_selection) override {
            SEARCH_TEXT_OP* search = SEARCH_TEXT_OP::instance();
            PICTURE* current = nullptr;
            if (theSession) theSession->viewCurrentPicture(&current);
            // The search operation is given no picture, so an answer for one that is not the
            // session's current picture would be about the wrong one.
            if (!search || !picture || picture != current) return false;
            char* text = nullptr;
            LENS* lens = nullptr;
            const Boolean found =
                in_selection ? search->findFirstInSelection(&text, &lens) : search->findFirstInPicture(&text, &lens);
            // This is a query made while a menu is updated. Clearing the status keeps a failed
            // search from being reported by a later command's check().
            clearError();
            return found != FALSE;
        }
    };
    static OVER_ENGINE over_engine;
    return &over_engine;
}

void setDocumentCommandSurroundings(DocumentCommandSurroundings* surroundings) {
    installed_surroundings = surroundings;
}
DocumentCommandSurroundings& documentCommandSurroundings() {
    return installed_surroundings ? *installed_surroundings : plain_surroundings;
}

// The callback puts the lens question through the session's message service; without a session it
// answers no. The commands stop when this method returns false.
bool DocumentCommandSurroundings::CompleteLensInProgress(bool ask_first) {
    return completeLensForCommand(toolManager(), ask_first, [](const char* text) {
               return theSession && theSession->viewMessageService()->askMessage(text ? text : "");
           }) != FALSE;
}

PICTURE* DocumentCommandSurroundings::LinkedPicture() { return theSession ? theSession->viewLinkedPicture() : nullptr; }

// Moves to the nearest ladder level in the wanted direction, relying on ZOOM_LADDER being sorted
// upwards. From level 1, zooming in gives 3 and zooming out gives 0; a level of 2, which is not on
// the ladder, gives 3 or 1. At 15 or -15 no further level is found, next stays equal to level and
// the window is left alone.
void DocumentCommandSurroundings::ZoomStep(CVitrelDoc* document, int direction) {
    BRED* bred = document ? document->m_pBred : nullptr;
    Q418_CANVAS* canvas = bred ? bred->viewCanvas() : nullptr;
    if (!canvas) return;
    const std::int32_t level = canvas->viewZoomLevel();
    std::int32_t next = level;
    if (direction > 0) {
        for (std::int32_t step : ZOOM_LADDER)
            if (step > level) {
                next = step;
                break;
            }
    } else {
        for (auto it = std::rbegin(ZOOM_LADDER); it != std::rend(ZOOM_LADDER); ++it)
            if (*it < level) {
                next = *it;
                break;
            }
    }
    if (next != level) bred->setZoom(next);
}

void DocumentCommandSurroundings::ActualSize(CVitrelDoc* document) {
    BRED* bred = document ? document->m_pBred : nullptr;
    // Level 0 is factor 1. The test avoids setting a zoom the window already has.
    if (bred && bred->viewCanvas() && bred->viewCanvas()->viewZoomLevel() != 0) bred->setZoom(0);
}

// Levels count from 0 on both sides, factors from 1: level 3 gives 4 (four times larger), level -3
// gives -4 (four times smaller) and level 0 gives 1. The results 0 and -1 do not occur.
int zoomFactorOfLevel(std::int32_t level) noexcept { return level >= 0 ? level + 1 : level - 1; }

// Numbers the ladder's levels from -4 to 4 around level 0. A level off the ladder, such as 2,
// gives 8, which lies outside that range. A level added to ZOOM_LADDER needs a case here too.
std::int16_t zoomIndexOfLevel(std::int32_t level) noexcept {
    switch (level) {
    case 15: return 4;
    case 7: return 3;
    case 3: return 2;
    case 1: return 1;
    case 0: return 0;
    case -1: return -1;
    case -3: return -2;
    case -7: return -3;
    case -15: return -4;
    default: return 8;
    }
}

// ---------------------------------------------------------------------------
// Registration and rules

void CVitrelDoc::AddDocumentCommands() {
    using platform::ui::CommandState;
    // The handlers capture this, so they must not be run after the document is gone.
    addCommand(ID_EDIT_UNDO, [this] { OnEditUndo(); });
    addCommand(ID_EDIT_CUT, [this] { OnEditCut(); });
    addCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    addCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    addCommand(ID_EDIT_DUPLICATE, [this] { OnEditDuplicate(); });
    addCommand(ID_EDIT_DELETE, [this] { OnEditDelete(); });
    addCommand(ID_EDIT_SELECT_NONE, [this] { OnEditSelectNone(); });
    addCommand(ID_EDIT_SELECT_ALL, [this] { OnEditSelectAll(); });
    addCommand(ID_EDIT_CENTER, [this] { OnEditCenter(); });
    addCommand(ID_EDIT_FIND_REPLACE, [this] { OnEditFindReplace(); });
    addCommand(ID_MODE_RGB, [this] { OnColorMode(1); });
    addCommand(ID_MODE_CMYK, [this] { OnColorMode(12); });
    addCommand(ID_MODE_GRAYSCALE, [this] { OnColorMode(13); });
    addCommand(ID_ZOOM_IN, [this] { documentCommandSurroundings().ZoomStep(this, 1); });
    addCommand(ID_ZOOM_OUT, [this] { documentCommandSurroundings().ZoomStep(this, -1); });
    addCommand(ID_ACTUAL_SIZE, [this] { documentCommandSurroundings().ActualSize(this); });
    // Save and Save As leave an engine failure on the status stack; it is
    // shown here.
    addCommand(ID_FILE_SAVE, [this] {
        OnFileSave();
        check();
    });
    addCommand(ID_FILE_SAVE_AS, [this] {
        OnFileSaveAs();
        check();
    });

    addUpdate(ID_EDIT_UNDO, [this](CommandState& state) {
        // The Bezier tool's own step first.
        if (const char* bezier = bezierUndoMenuText(toolManager(), m_pPicture != nullptr)) {
            state.setText(bezier);
            state.enable(true);
            state.setCheck(std::string(bezier) == MENU_TEXT_REDO);
            return;
        }
        if (frameRuleDisables()) return state.enable(false);
        if (!m_pPicture) return;
        const char* text = MENU_TEXT_UNDO;
        bool enabled = false;
        // One command serves both directions, and undo wins: Redo is offered when the store can go
        // forward but not back. The check mark goes with the Redo text.
        if (canUndo(m_pPicture)) enabled = true;
        else if (canRedo(m_pPicture)) {
            text = MENU_TEXT_REDO;
            enabled = true;
        }
        state.setText(text);
        state.enable(enabled);
        state.setCheck(text == MENU_TEXT_REDO);
    });
    for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_DUPLICATE, ID_EDIT_SELECT_NONE})
        addUpdate(id, [this](CommandState& state) { state.enable(selectionRule()); });
    addUpdate(ID_EDIT_DELETE, [this](CommandState& state) {
        if (documentCommandSurroundings().SourceEditing() || frameRuleDisables()) return state.enable(false);
        if (!m_pPicture) return;
        SELECTION* selection = m_pPicture->viewSelection();
        const bool has_mode = selection && selection->viewMode() != 0;
        // Unlike Cut and Copy, Delete stays enabled with nothing selected; the text then announces
        // that everything would go, and OnEditDelete asks first.
        state.setText(has_mode ? MENU_TEXT_DELETE : MENU_TEXT_DELETE_ALL);
        state.enable(true);
    });
    addUpdate(ID_EDIT_PASTE, [this](CommandState& state) {
        if (documentCommandSurroundings().SourceEditing() || frameRuleDisables()) return state.enable(false);
        // Refreshes the operation-list members even though the enabling below does not read them.
        // A failure it leaves on the status stack is removed by the clearError at the end.
        PrepareOpListMode();
        const bool own = theSession && theSession->hasExportedImage();
        state.enable(PASTE_OP::hasSystemClipboardImage() || own);
        clearError();
    });
    addUpdate(ID_EDIT_SELECT_ALL, [this](CommandState& state) {
        if (frameRuleDisables() || !m_pPicture) return state.enable(false);
        bool lens = false;
        GRAPHIC_LIST* graphics = m_pPicture->_viewGraphicList();
        if (graphics) {
            // One lens is enough to enable the command, so the walk stops at the first. A picture
            // whose graphics include no lens leaves it disabled.
            for (GRAPHIC* graphic : listEntries<GRAPHIC>(graphics))
                if (graphic && graphic->isLens()) {
                    lens = true;
                    break;
                }
        }
        clearError();
        state.enable(lens);
    });
    addUpdate(ID_EDIT_CENTER, [this](CommandState& state) {
        SELECTION* selection = m_pPicture ? m_pPicture->viewSelection() : nullptr;
        const std::int16_t mode = selection ? selection->viewMode() : 0;
        // Selection modes other than 2, 3 and 4 disable centering, as does a missing picture or
        // selection, which counts as mode 0.
        state.enable(mode == 2 || mode == 3 || mode == 4);
    });
    addUpdate(ID_EDIT_FIND_REPLACE, [](CommandState& state) {
        // Disabled first, so each early return below leaves the item disabled. This update and the
        // colour-mode ones ask about the session's current picture, not about this document's.
        state.enable(false);
        if (documentCommandSurroundings().ActiveChildHidden()) return;
        PICTURE* picture = currentPicture();
        SELECTION* selection = picture ? picture->viewSelection() : nullptr;
        SearchTextService* search = searchTextService();
        if (!selection || !search) return;
        // A mode other than 0 limits the search to the selection; otherwise the whole picture is
        // searched.
        state.enable(search->hasTexts(picture, selection->viewMode() != 0));
    });
    addUpdate(ID_MODE_RGB, [](CommandState& state) {
        PICTURE* picture = currentPicture();
        state.enable(picture && picture->viewPixelType() != 1);
    });
    addUpdate(ID_MODE_GRAYSCALE, [](CommandState& state) {
        PICTURE* picture = currentPicture();
        state.enable(picture && picture->viewPixelType() != 13);
    });
    addUpdate(ID_ZOOM_IN, [this](CommandState& state) {
        // The limits 16 and 0.0625 (1/16) correspond to the ladder's ends, levels 15 and -15.
        // Without a current edit window the scale counts as 1, so both zoom items stay enabled and
        // Actual Size is disabled; ZoomStep does nothing when the document has no canvas.
        state.enable(!frameRuleDisables() && currentZoomScale() < 16.0f);
    });
    addUpdate(ID_ZOOM_OUT, [this](CommandState& state) {
        state.enable(!frameRuleDisables() && currentZoomScale() > 0.0625f);
    });
    addUpdate(ID_ACTUAL_SIZE, [this](CommandState& state) {
        state.enable(!frameRuleDisables() && currentZoomScale() != 1.0f);
    });
}

// The shared condition of Cut, Copy, Duplicate and Select None: no source editing in progress, and
// a selection whose mode is not 0.
bool CVitrelDoc::selectionRule() {
    if (documentCommandSurroundings().SourceEditing() || !m_pPicture) return false;
    SELECTION* selection = m_pPicture->viewSelection();
    return selection && selection->viewMode() != 0;
}

bool CVitrelDoc::frameRuleDisables() { return documentCommandSurroundings().ActiveChildHidden(); }

// Runs op on the session's current edit window, which need not be this document's m_pBred. The
// callers pass operations that live on their own stack. Because a failure may throw from check(),
// a second operation after this call does not start when the first one failed.
void CVitrelDoc::performPlain(BRED_OP* op) {
    if (!theSession) return;
    theSession->performOnCurrentBred(op);
    check();
}

void CVitrelDoc::releaseOpList() {
    delete m_pOpList;
    // Null again, so that a later PrepareOpListMode makes a new list and a second release does no
    // harm.
    m_pOpList = nullptr;
}

// ---------------------------------------------------------------------------
// The operation-list mode

void CVitrelDoc::PrepareOpListMode() {
    ENGINE_ROUTINE;
    // Cleared first, so that a target from an earlier selection cannot survive when no new one is
    // found.
    m_pOpTarget = nullptr;
    m_bOpListMode = m_pPicture && !m_pPicture->viewSelectedOps().empty() ? 1 : 0;
    SELECTION* selection = m_pPicture ? m_pPicture->viewSelection() : nullptr;
    if (selection) {
        const std::vector<LENS*> lenses = selection->viewLenses();
        // The first selected lens is the target even when no operations are selected; OnEditPaste
        // uses it in that case.
        if (!lenses.empty()) m_pOpTarget = lenses.front();
    }
    // With a group selected and no lens, the target is the member whose operation list holds the
    // first selected operation. If members A, B and C are searched and B's list has it, B becomes
    // the target and C is not looked at. If none has it, the target stays null.
    if (!m_pOpTarget && m_bOpListMode && selection) {
        const std::vector<GROUP*> groups = selection->viewGroups();
        if (!groups.empty() && groups.front()) {
            // There is a first element: m_bOpListMode is 1 only for a picture with at least one
            // selected operation.
            BRED_OP* first = m_pPicture->viewSelectedOps().front();
            for (GRAPHIC* member : groups.front()->viewMembers()) {
                BRED_OP_LIST* ops = member ? member->viewOpList() : nullptr;
                if (!ops) continue;
                Boolean found = FALSE;
                ops->find(first, &found);
                if (statusFailed()) return;
                if (found) {
                    m_pOpTarget = member;
                    break;
                }
            }
        }
    }
    if (!m_pOpList) m_pOpList = newDetachedList<PERS_LINKED_LIST>(LOC_PREPARE_OP_LIST);
    if (!m_pOpList) return;
    // The list object is reused between calls. Without emptying it, operations of an earlier
    // selection would be cut or deleted along with the present ones; outside operation-list mode
    // it stays empty.
    m_pOpList->removeAll();
    if (m_bOpListMode)
        for (BRED_OP* op : m_pPicture->viewSelectedOps()) {
            // Added at the end to keep the order of selection, so the first entry is also the one
            // the group search looked for and the one used as the paste anchor.
            m_pOpList->addAtEnd(op);
            if (statusFailed()) return;
        }
}

// ---------------------------------------------------------------------------
// Undo

void CVitrelDoc::OnEditUndo() {
    DocumentCommandSurroundings& around = documentCommandSurroundings();
    // 1. The Bezier tool takes back (or again) its own step.
    if (m_pPicture && performBezierUndo(toolManager(), true)) {
        check();
        return;
    }
    check();
    // 2. The picture the last cross-window move changed too.
    PICTURE* linked = around.LinkedPicture();
    // A link to this same picture is skipped, since it would otherwise be stepped twice by one
    // command.
    if (linked && linked != m_pPicture) {
        Boolean done = FALSE;
        // The direction is chosen for the linked picture by itself: it goes back if it can,
        // otherwise forward. A failure ends the command at the check() below, before this
        // document's picture is touched.
        if (canUndo(linked)) linked->undo(&done);
        else if (canRedo(linked)) linked->redo(&done);
        check();
    }
    // 3. This document's picture.
    if (!m_pPicture) return;
    if (canUndo(m_pPicture)) {
        // The tree is cleared just when a step follows; with nothing to undo or redo it is left as
        // it is.
        around.ClearOpListTree();
        UNDO_OP undo;
        performPlain(&undo);
    } else if (canRedo(m_pPicture)) {
        around.ClearOpListTree();
        REDO_OP redo;
        performPlain(&redo);
    }
}

// ---------------------------------------------------------------------------
// Cut, Copy, Duplicate, Delete

void CVitrelDoc::OnEditCut() {
    PrepareOpListMode();
    check();
    DocumentCommandSurroundings& around = documentCommandSurroundings();
    if (!around.CompleteLensInProgress(true)) return;
    around.ClearOpListTree();
    if (m_bOpListMode) {
        CUT_OP_OP cut;
        // The operation form needs its target and list handed over; CUT_OP gets neither and is
        // simply performed on the current edit window.
        cut.setTarget(m_pOpTarget, m_pOpList);
        performPlain(&cut);
    } else {
        CUT_OP cut;
        performPlain(&cut);
    }
}

void CVitrelDoc::OnEditCopy() {
    PrepareOpListMode();
    check();
    // The same road as Cut, but the operation-list tree is not cleared.
    if (!documentCommandSurroundings().CompleteLensInProgress(true)) return;
    if (m_bOpListMode) {
        COPY_OP_OP copy;
        copy.setTarget(m_pOpTarget, m_pOpList);
        performPlain(&copy);
    } else {
        COPY_OP copy;
        performPlain(&copy);
    }
}

void CVitrelDoc::OnEditDuplicate() {
    PrepareOpListMode();
    check();
    if (!documentCommandSurroundings().CompleteLensInProgress(true)) return;
    if (m_bOpListMode) {
        // The first selected op is the anchor the copies go after (taken
        // before the copy, which clears the list it is given).
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        m_pOpList->viewFirst(&first, &found);
        // Reports a failed look-up before copying. An empty list is no failure: found stays FALSE
        // and the paste gets a null anchor.
        check();
        COPY_OP_OP copy;
        copy.setTarget(m_pOpTarget, m_pOpList);
        performPlain(&copy);
        // Runs after the copy has succeeded and puts the operations back on the same target they
        // were taken from. Outside this mode DUPLICATE_OP does the whole job in one operation.
        PASTE_OP_OP paste;
        paste.setTarget(m_pOpTarget, TRUE, found ? static_cast<BRED_OP*>(first) : nullptr);
        performPlain(&paste);
    } else {
        DUPLICATE_OP duplicate;
        performPlain(&duplicate);
    }
}

void CVitrelDoc::OnEditDelete() {
    PrepareOpListMode();
    check();
    DocumentCommandSurroundings& around = documentCommandSurroundings();
    if (!around.CompleteLensInProgress(true)) return;
    SELECTION* selection = m_pPicture ? m_pPicture->viewSelection() : nullptr;
    around.ClearOpListTree();
    // The contents decide here, so a selection object that holds nothing leads to the question
    // about deleting everything.
    if (selectionHoldsAnything(selection)) {
        if (m_bOpListMode) {
            DELETE_OPS_OP remove;
            remove.setTarget(m_pOpTarget, m_pOpList);
            performPlain(&remove);
        } else {
            DELETE_OP remove;
            performPlain(&remove);
        }
        // Keeps a finished deletion of the selection from falling through to the deletion of the
        // whole picture's contents.
        return;
    }
    // The last stop before DELETE_ALL_OP. The message constant is used when the string table has
    // no entry for the id.
    if (!ask(STR_DELETE_ALL_QUESTION, MSG_DELETE_ALL_QUESTION)) return;
    DELETE_ALL_OP remove_all;
    performPlain(&remove_all);
}

// ---------------------------------------------------------------------------
// Select None, Select All, Center Selection

void CVitrelDoc::OnEditSelectNone() {
    PrepareOpListMode();
    check();
    if (!documentCommandSurroundings().CompleteLensInProgress(true)) return;
    SELECT_OP select;
    // SELECT_OP takes 5 to select nothing and 4, in OnEditSelectAll, to select everything.
    select.setSelectMode(5);
    performPlain(&select);
}

void CVitrelDoc::OnEditSelectAll() {
    PrepareOpListMode();
    check();
    if (!documentCommandSurroundings().CompleteLensInProgress(true)) return;
    SELECT_OP select;
    select.setSelectMode(4);
    performPlain(&select);
}

void CVitrelDoc::OnEditCenter() {
    DocumentCommandSurroundings& around = documentCommandSurroundings();
    if (around.CompleteLensInProgress(true)) {
        MOVE_OP move;
        // The centering setting is kept and put back around the move. It is restored before
        // check(), which may throw and would then skip the restoring; that is why performPlain,
        // with its built-in check, is not used here.
        const Boolean was = move.isCenterSet();
        move.setCenterSet(TRUE);
        if (theSession) theSession->performOnCurrentBred(&move);
        move.setCenterSet(was);
        check();
    }
    // Also runs when the user refused to complete the lens, but not when the move failed and
    // check() threw.
    around.RefreshSourceEdit(this);
}

// ---------------------------------------------------------------------------
// Paste

void CVitrelDoc::OnEditPaste() {
    PrepareOpListMode();
    check();
    if (!documentCommandSurroundings().CompleteLensInProgress(true)) return;
    const bool external = PASTE_OP::hasSystemClipboardImage() != FALSE;
    check();
    // The engine clipboard's ops (what Copy took in the lens-editor form).
    bool engine_empty = true;
    OP_CLIPBOARD* clipboard = nullptr;
    if (theSession) theSession->viewOpClipboard(&clipboard);
    check();
    BRED_OP_LIST* ops = nullptr;
    if (clipboard) clipboard->viewOpList(&ops);
    if (ops && ops->viewCount() > 0) engine_empty = false;
    if (external || engine_empty) {
        PASTE_OP paste;
        // The same parameters as PasteFromClipboard; PasteAsNew differs in the last one, which
        // asks for a new picture.
        paste.setParams(1, 2, FALSE);
        performPlain(&paste);
    } else if (m_pOpTarget) {
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        m_pOpList->viewFirst(&first, &found);
        check();
        PASTE_OP_OP paste;
        // The first selected operation is the anchor, as in OnEditDuplicate. When a lens is the
        // target but no operation is selected, the list is empty and the anchor is null.
        paste.setTarget(m_pOpTarget, TRUE, found ? static_cast<BRED_OP*>(first) : nullptr);
        performPlain(&paste);
    }
}

// Goes straight to the image paste: neither the operation list nor the engine's operation
// clipboard is consulted, unlike in OnEditPaste.
void CVitrelDoc::PasteFromClipboard() {
    if (!documentCommandSurroundings().CompleteLensInProgress(true)) return;
    PASTE_OP paste;
    paste.setParams(1, 2, FALSE);
    performPlain(&paste);
}

// Does not ask about a lens in progress, which the other paste commands do before they change the
// current picture.
void CVitrelDoc::PasteAsNew() {
    PrepareOpListMode();
    check();
    PASTE_OP paste;
    paste.setParams(1, 2, TRUE);
    performPlain(&paste);
}

// ---------------------------------------------------------------------------
// Find/Replace

void CVitrelDoc::OnEditFindReplace() {
    app::dialogs::CReplaceTextDlg dialog(nullptr);
    // The dialog decides for itself whether it can open; if not, the command ends silently.
    if (dialog.CanOpen()) dialog.DoModal();
}

// ---------------------------------------------------------------------------
// Colour modes

void CVitrelDoc::OnColorMode(std::int16_t pixel_type) {
    if (!m_pPicture || !theSession) return;
    ENGINE_ROUTINE;
    // The conversion is given a scratch name to work with. The check() after each preparing step
    // keeps it from starting on a failed one.
    const std::string name = scratchPictureName();
    check();
    PICTURE_DIRECTORY* folder = nullptr;
    theSession->viewCurrentPicDir(&folder);
    check();
    if (folder) folder->convertColorMode(m_pPicture, name.c_str(), static_cast<Otype>(pixel_type));
    // The cursors are updated after a successful conversion. The failure itself is reported by the
    // final check(), which has to come last because it may throw.
    if (!statusFailed()) theSession->updateCursors();
    check();
}

// ---------------------------------------------------------------------------
// Zoom, rulers, revert

int CVitrelDoc::GetZoom(std::int16_t* index) {
    Q418_CANVAS* canvas = m_pBred ? m_pBred->viewCanvas() : nullptr;
    if (!canvas) return NO_ZOOM_FACTOR;
    const std::int32_t level = canvas->viewZoomLevel();
    if (index) *index = zoomIndexOfLevel(level);
    return zoomFactorOfLevel(level);
}

void CVitrelDoc::OnChangeNotice(std::uint32_t code) {
    DocumentCommandSurroundings& around = documentCommandSurroundings();
    // A changed ruler needs both its kind and its unit taken again, a changed unit just the unit.
    // Other codes change nothing here but still lead to the new layout below.
    if (code == NOTICE_RESOLUTION) around.RulerRecomputeScale(this);
    else if (code == NOTICE_RULER) {
        around.RulerTakeKind(this);
        around.RulerTakeUnit(this);
    } else if (code == NOTICE_UNIT) around.RulerTakeUnit(this);
    // The bars are toggled off and on again, in that order, so that the
    // frame lays them out anew and they stay shown.
    if (around.RulersShown(this)) {
        // The number of passes must be even: the first hides both bars and the second shows them.
        // RulersShown is asked once, before the loop, because its answer may differ between the
        // passes.
        for (int pass = 0; pass < 2; ++pass) {
            around.ToggleBar(this, BAR_VERTICAL_RULER);
            around.ToggleBar(this, BAR_HORIZONTAL_RULER);
        }
    }
}

int CVitrelDoc::GetRulerOffset() { return documentCommandSurroundings().RulersShown(this) ? 19 : 0; }

void CVitrelDoc::GetRulerMargins(int out[2]) { out[0] = out[1] = GetRulerOffset(); }

// Runs at once, without a question and without settling a lens in progress; a caller that wants
// either must do it first.
void CVitrelDoc::RevertPicture() {
    REVERT_OP revert;
    performPlain(&revert);
}

}  // namespace app::document
