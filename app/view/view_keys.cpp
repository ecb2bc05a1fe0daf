// The picture view's keys: Enter during a tool interaction, temporary
// tools while Tab, Space or Alt are held, the selected lens to the bottom or
// the top (Shift with the plus and slash keys), arrow-key nudges of the
// selection committed after a pause, Delete, and the tool shortcut keys
// forwarded to the main frame.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <new>

#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/structure_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "platform/ui/virtual_keys.h"

namespace app::view {

using namespace platform::ui;

namespace {

// While currentToolKind() returns this value, OnKeyDown takes only Enter and Escape and OnKeyUp
// does nothing at all; the Alt handlers still run.
constexpr std::int32_t KIND_LAYOUT = 101;
// The pause after the last arrow key before a nudge is committed.
constexpr int NUDGE_COMMIT_MS = 2000;

// Reads the key state at the moment of the call, not from the event, so several keys held together
// can be seen at once. nudge() and the Shift combinations depend on that.
bool isHeld(int vk) { return toolkitKeyState().isDown(vk); }
// The arrow codes are consecutive (left 37, up 38, right 39, down 40), so one range test covers
// all four.
bool isArrow(int vk) { return vk >= VK_LEFT && vk <= VK_DOWN; }

// Keys forwarded to the main frame as tool shortcuts (key-down codes).
bool isToolShortcutKey(int vk) {
    // Letter key codes equal their capital ASCII codes, so these ranges take A to Z except J (74),
    // O (79) and Q (81). The arrows and Delete must stay out of this set, because OnKeyDown tests
    // it before its own branches for them.
    return vk == VK_END || vk == VK_HOME || vk == VK_SNAPSHOT || (vk >= 64 && vk <= 73) || (vk >= 75 && vk <= 78) ||
           vk == 80 || (vk >= 82 && vk <= 90) || vk == 94 || (vk >= 97 && vk <= 105) || vk == 108 || vk == 110 ||
           vk == VK_F1 || vk == VK_F10;
}
// Characters forwarded to the main frame.
bool isToolShortcutChar(int c) {
    // These are character codes, not key codes: both cases of each letter except O (79) and o
    // (111), plus some punctuation. The value 46 is a full stop here, while as a key code it is
    // Delete.
    return c == 35 || c == 36 || (c >= 44 && c <= 47) || c == 61 || (c >= 64 && c <= 78) || (c >= 80 && c <= 91) ||
           c == 94 || (c >= 97 && c <= 110) || (c >= 112 && c <= 122);
}

void showFailure() {
    // Code 10000, a suppressed error display or a missing session skips the message but not the
    // clearing, so a handled failure is not left for the next status check.
    if (!statusFailed()) return;
    if (theSession && statusCode() != 10000 && !theSession->isErrorDisplaySuppressed())
        theSession->showMessage((std::string(statusLocation()) + "\n" + statusMessage()).c_str());
    clearError();
}

// Null when either the document or its picture is missing. OnKeyDown then works with mode 0.
SELECTION* selectionOf(app::document::CVitrelDoc* document) {
    PICTURE* picture = document ? document->viewPicture() : nullptr;
    return picture ? picture->viewSelection() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Qt's key events

bool CVitrelView::event(QEvent* e) {
    // Tab is a key of the view, not a move of the focus.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Qt reports Shift+Tab as Key_Backtab, so both codes are caught here; otherwise Tab with
        // Shift held would still reach the base class and its focus handling.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (e->type() == QEvent::KeyPress)
                keyPressEvent(key);
            else
                keyReleaseEvent(key);
            return true;
        }
    }
    return VLScrollView::event(e);
}

// Splits one Qt event into a key-down and, where the key produced text, a character. The event is
// accepted whatever the handlers did, so it does not travel on to the parent widget.
void CVitrelView::keyPressEvent(QKeyEvent* event) {
    const int vk = virtualKeyOf(*event);
    const Qt::KeyboardModifiers keys = event->modifiers();
    const bool alt = keys & Qt::AltModifier, control = keys & Qt::ControlModifier;
    // Alt counts as a system key only without Ctrl. Ctrl+Alt together, which is how AltGr can
    // arrive, takes the ordinary path, though the Alt test below still keeps its text from OnChar.
    if (vk == VK_MENU || (alt && !control))
        OnSysKeyDown(vk);
    else if (vk != 0)
        OnKeyDown(vk, 1, keys);
    const QString text = event->text();
    if (text.size() == 1 && !alt) OnChar(text.at(0).unicode(), keys);
    event->accept();
}

// Follows the same Alt and Ctrl split as keyPressEvent, so a press and its release reach matching
// handlers. If auto-repeat releases got through, OnKeyUp would zero m_nArrowRepeat each time and a
// held arrow would never speed up.
void CVitrelView::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat's releases: the key stays down.
    if (event->isAutoRepeat()) return event->accept();
    const int vk = virtualKeyOf(*event);
    const Qt::KeyboardModifiers keys = event->modifiers();
    const bool alt = keys & Qt::AltModifier, control = keys & Qt::ControlModifier;
    if (vk == VK_MENU || (alt && !control))
        OnSysKeyUp(vk);
    else if (vk != 0)
        OnKeyUp(vk, keys);
    event->accept();
}

// ---------------------------------------------------------------------------
// Key down and up

int CVitrelView::HandleToolKey(int key_code) {
    // Returns 0 when a library page or the mask bar took the key, and the caller must then stop; 1
    // means the key is still free and the cursor was refreshed. The release handlers pass 0 as the
    // key, which skips both offers and only updates the cursor.
    if (key_code == VK_RETURN || key_code == VK_ESCAPE) {
        ViewSurroundings& around = Surroundings();
        if (currentToolKind() == KIND_LAYOUT && around.LibraryPageKey(key_code)) return 0;
        if (m_bMaskBar == 1 && around.MaskBarKey(key_code)) return 0;
    }
    UpdateCursor(ScrolledToClient(m_ptLastMouse));
    return 1;
}

void CVitrelView::OnKeyDown(int key_code, int repeat, Qt::KeyboardModifiers keys) {
    // With the layout tool only Enter and Escape count: the library page
    // whose size preview runs takes them.
    if (currentToolKind() == KIND_LAYOUT) {
        if (key_code == VK_RETURN || key_code == VK_ESCAPE) HandleToolKey(key_code);
        return;
    }
    // F1 and F10 are missing from this test on purpose of the flow below: they go on to the main
    // frame as tool shortcuts.
    if ((key_code >= VK_F2 && key_code <= VK_F9) || key_code == VK_F11 || key_code == VK_F12) return;
    if (HandleToolKey(key_code) == 0) return;
    const bool shift = keys & Qt::ShiftModifier, control = keys & Qt::ControlModifier;
    // During a tool interaction only Enter and Shift have an effect; the return below keeps
    // arrows, Delete and shortcuts from touching the selection meanwhile.
    if (!m_bToolIdle) {
        if (key_code == VK_RETURN) {
            // Enter goes to the tool as a key event at the last mouse position, with Shift carried
            // in first_key.
            VL_KEY_EVENT enter(VK_RETURN, static_cast<std::uint32_t>(repeat), 0);
            enter.position = FLOAT_POINT(static_cast<float>(m_ptLastMouse.x()), static_cast<float>(m_ptLastMouse.y()));
            enter.first_key = shift ? MODIFIER_SHIFT : 0;
            sendToBred(enter);
            m_bCaptured = false;
        } else if (key_code == VK_SHIFT && m_nDragKey != MODIFIER_SHIFT) {
            repeatMouseMove();
        }
        return;
    }
    SELECTION* selection = selectionOf(m_pDocument);
    const std::int16_t mode = selection ? selection->viewMode() : 0;
    if (key_code == VK_TAB || key_code == VK_SPACE) {
        repeatMouseMove();
    } else if (key_code == VK_SHIFT || key_code == VK_PLUS_KEY || key_code == VK_SLASH_KEY) {
        // Tests the held keys, not the one just pressed, so Shift and plus or slash work in either
        // order. Mode 2 is a selected lens; plus takes precedence if both keys are down.
        if (shift && mode == 2 && theSession && (isHeld(VK_PLUS_KEY) || isHeld(VK_SLASH_KEY))) {
            BRED_OP* op = isHeld(VK_PLUS_KEY) ? static_cast<BRED_OP*>(new (std::nothrow) PUSH_OP())
                                              : static_cast<BRED_OP*>(new (std::nothrow) POP_OP());
            // The operation stays owned here and is deleted after use. If allocation failed, op is
            // null and the key does nothing.
            if (op) theSession->performOnCurrentBred(op);
            showFailure();
            delete op;
        }
        // Shift pressed while an arrow is already down nudges at once by the Shift factor, without
        // waiting for the arrow's next repeat.
        if (mode != 0 && (isHeld(VK_LEFT) || isHeld(VK_UP) || isHeld(VK_RIGHT) || isHeld(VK_DOWN))) nudge(20);
    } else if (isToolShortcutKey(key_code)) {
        if (!control) Surroundings().PostKeyToMainFrame(key_code, repeat);
    } else if (isArrow(key_code)) {
        // A pending commit is held back while arrows are still being pressed; OnKeyUp starts the
        // pause again.
        if (m_pNudgeTimer) m_pNudgeTimer->Stop();
        if (!selection || mode != 0) {
            // Counts key-downs, auto-repeats included, until a key is released. The 19th moves by
            // 1, the 20th by 2, the 30th by 4 and the 40th by 8; Shift gives 20 whatever the
            // count.
            ++m_nArrowRepeat;
            int factor = 1;
            if (shift)
                factor = 20;
            else if (m_nArrowRepeat >= 40)
                factor = 8;
            else if (m_nArrowRepeat >= 30)
                factor = 4;
            else if (m_nArrowRepeat >= 20)
                factor = 2;
            nudge(factor);
        }
    } else if (key_code == VK_DELETE && mode != 0 && selection) {
        GRAPHIC* graphic = nullptr;
        Boolean found = FALSE;
        selection->viewFirstGraphic(&graphic, &found);
        if (found && graphic) Surroundings().DeleteSelection(graphic);
        Surroundings().PrepareOpListMode(this);
    }
}

void CVitrelView::nudge(int factor) {
    // Directions come from the held keys, so two arrows move diagonally and opposite ones cancel
    // out. Right and Up held with factor 4 give (4, -4).
    const int dx = (isHeld(VK_RIGHT) ? 1 : 0) - (isHeld(VK_LEFT) ? 1 : 0);
    const int dy = (isHeld(VK_DOWN) ? 1 : 0) - (isHeld(VK_UP) ? 1 : 0);
    if (dx == 0 && dy == 0) return;
    Surroundings().NudgeBy(dx * factor, dy * factor, isSourceEditing());
}

void CVitrelView::OnKeyUp(int key_code, Qt::KeyboardModifiers keys) {
    (void)keys;
    if (currentToolKind() == KIND_LAYOUT) return;
    HandleToolKey(0);
    m_nArrowRepeat = 0;
    if (key_code == VK_TAB || key_code == VK_SPACE) {
        repeatMouseMove();
    } else if (key_code == VK_SHIFT) {
        m_nDragKey = 0;
        repeatMouseMove();
        // An arrow still held goes on without Shift.
        int arrow = 0;
        // The first held arrow only serves as the key code to replay; nudge() reads all held
        // arrows again, so a diagonal is kept.
        for (int vk : {VK_UP, VK_DOWN, VK_RIGHT, VK_LEFT})
            if (!arrow && isHeld(vk)) arrow = vk;
        if (arrow) {
            // Queued so that the key-down runs after this release has been handled, with the
            // modifiers read at that time. Having the view as context drops the call if the view
            // is destroyed first.
            QMetaObject::invokeMethod(
                this, [this, arrow] { OnKeyDown(arrow, 1, QApplication::keyboardModifiers()); },
                Qt::QueuedConnection);
            goIdle();
        }
    } else if (isArrow(key_code)) {
        SELECTION* selection = selectionOf(m_pDocument);
        if (selection && selection->viewMode() != 0) {
            // The timer is made at the first arrow release that needs it. Each further release
            // restarts the full pause, so a series of nudges is committed together.
            if (!m_pNudgeTimer) SetNudgeTimer(makeNudgeTimer());
            m_pNudgeTimer->Restart(NUDGE_COMMIT_MS);
        }
    }
}

// Takes ownership of the timer and points its callback at this view. Passing null removes it, and
// OnKeyUp makes a new one when next needed.
void CVitrelView::SetNudgeTimer(std::unique_ptr<NudgeTimer> timer) {
    m_pNudgeTimer = std::move(timer);
    if (m_pNudgeTimer) m_pNudgeTimer->SetCallback([this] { OnNudgeTimer(); });
}

void CVitrelView::OnNudgeTimer() {
    // The nudge is committed before the source edit is synchronised, so that step works from the
    // committed state.
    Surroundings().CommitNudge();
    SyncSourceEdit();
    goIdle();
}

// Alt itself repeats the last mouse move so that the temporary tool can change without the mouse
// moving. Other keys with Alt get no further than HandleToolKey, whose result is not needed here.
void CVitrelView::OnSysKeyDown(int key_code) {
    HandleToolKey(key_code);
    if (key_code == VK_MENU) repeatMouseMove();
}

void CVitrelView::OnSysKeyUp(int key_code) {
    (void)key_code;
    HandleToolKey(0);
    if (key_code == VK_MENU) repeatMouseMove();
}

void CVitrelView::OnChar(int character, Qt::KeyboardModifiers keys) {
    // Characters typed with Ctrl are dropped, as OnKeyDown does for shortcut keys.
    if ((keys & Qt::ControlModifier) || !isToolShortcutChar(character)) return;
    Surroundings().PostKeyToMainFrame(character, 1);
}

}  // namespace app::view
