// What the picture view's mouse tools and keys need of the windows around
// it: the main frame (its source-edit context, its active view, the tool
// shortcut keys it takes, its zoom combo), the child frame's rulers, the
// lens editor, the brush box, the selection's drag and drop, the Replace
// Text dialog, the mask bar and the library sheet. The application installs
// one for the process (CVitrelView::SetSurroundings); each answer below is
// what the view does without one.
//
// NudgeTimer is the single-shot timer after whose pause an arrow-key nudge
// is committed: each arrow key restarts or stops it; tests give the view a
// timer of their own that they advance by hand.
//
// GUI thread only.
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>

class GRAPHIC;
class LENS_TRANSFORM_EFFECT_OP;
class PICTURE;
class BRED;
class REGION;

namespace app::view {

class CVitrelView;

// How the selection's drag and drop ended (the view then sends its
// events, see CVitrelView::OnLButtonDown).
struct SelectionDragOutcome {
    enum Kind {
        NOT_LEFT,        // the mouse never left the press point
        MOVED_HERE,      // moved within this view, dropped at drop_point
        MOVED_ELSEWHERE, // moved into another picture window
        COPIED,          // copied (into this or another window)
        NO_DROP,         // let go outside any window
    };
    Kind kind = NOT_LEFT;
    // The drop point in client coordinates of this view (MOVED_HERE).
    QPoint drop_point;
};

class ViewSurroundings {
public:
    virtual ~ViewSurroundings() = default;

    // ----- Main frame
    // The source-edit op while a source image is edited in its own window
    // (null: none).
    virtual LENS_TRANSFORM_EFFECT_OP* SourceEditOp() { return nullptr; }
    // The picture that holds the source-edit op and the edit controller of
    // the main frame's active view (SyncSourceEdit makes them current).
    virtual PICTURE* SourceEditPicture() { return nullptr; }
    virtual BRED* ActiveBred() { return nullptr; }
    // Whether view is the main frame's active view (without a frame: yes).
    virtual bool IsActiveView(const CVitrelView* view) {
        (void)view;
        return true;
    }
    // A key-down message posted to the main frame (tool shortcuts).
    virtual void PostKeyToMainFrame(int key_code, int repeat) {
        (void)key_code;
        (void)repeat;
    }
    // The zoom combo follows the edit controller.
    virtual void SyncZoomCombo() {}
    // Revert in animation-library mode: the main window takes message (the
    // picture back to the effect as first applied) and the answer is TRUE;
    // FALSE outside that mode (the document's own revert step runs).
    virtual bool RevertToOriginalEffect(int message) {
        (void)message;
        return false;
    }
    // The Operation List's Mask In/Out toggle is pressed (every effect and
    // fill command is then disabled).
    virtual bool MaskToggleOn() { return false; }
    // After a text placement: the main frame repainted when it asked for it.
    virtual void RepaintMainFrameIfAsked() {}

    // ----- Child frame and palettes
    virtual void ShowRulerPoint(CVitrelView* view, QPoint device) {
        (void)view;
        (void)device;
    }
    // The densitometer's readings at a point (when its box is shown).
    virtual void ShowDensitometer(CVitrelView* view, QPoint scrolled, QPoint device) {
        (void)view;
        (void)scrolled;
        (void)device;
    }
    // A numeric edit control holding the focus validates; nonzero ends the
    // mouse move's handling.
    virtual int ValidateFocusedEdit() { return 0; }
    // The brush box's current brush shape index (CBrushBox::viewCurrentGC).
    virtual int BrushShapeIndex() { return 0; }

    // ----- Lens editor
    virtual void SetLensEditorUpdate(bool on) { (void)on; }
    virtual void WakeLensEditor() {}
    // Deletes the selected objects of graphic.
    virtual void DeleteSelection(GRAPHIC* graphic) { (void)graphic; }
    // The document prepares its operation-list mode again.
    virtual void PrepareOpListMode(CVitrelView* view) { (void)view; }

    // ----- Tools
    // The drag and drop of the selection started by a press of the move
    // tool at press (client coordinates).
    // Plain: the view's own drag and drop (CVitrelView::DragSelection).
    virtual SelectionDragOutcome DragSelection(CVitrelView* view, QPoint press);
    // The selection transferred to target after a drop elsewhere (with or
    // without removal from this view's picture).
    // Plain: CVitrelView::TransferSelection to the view that took the drop.
    virtual void TransferSelection(CVitrelView* view, bool remove);
    // The selected text of the picture edited (lens mode).
    // Plain: the session's modify-text op edits it through the text dialog.
    virtual void ModifySelectedText(CVitrelView* view);
    // The Replace Text dialog for a text region.
    // Plain: the dialog built and, when it can be prepared, shown.
    virtual void ReplaceText(CVitrelView* view, REGION* text);

    // ----- Enter and Escape with the layout tool or the mask bar: TRUE
    // when they were taken.
    virtual bool LibraryPageKey(int key_code) {
        (void)key_code;
        return false;
    }
    virtual bool MaskBarKey(int key_code) {
        (void)key_code;
        return false;
    }

    // ----- Arrow-key nudges: the session's move op moves its outline by
    // (dx, dy) display pixels (told whether a source image is edited), and
    // the nudge committed (the op performed on the current window).
    virtual void NudgeBy(int dx, int dy, bool source_edit);
    virtual void CommitNudge();

    // ----- Locator: the main frame's active view (null: none).
    virtual CVitrelView* ActiveView() { return nullptr; }
    // The selected row of the main frame's dialog-bar zoom list (control
    // 1011; -1: no list or no selection).
    virtual int ZoomListRow() { return -1; }
};

class NudgeTimer {
public:
    virtual ~NudgeTimer() = default;
    // fire runs once when the timer runs out.
    virtual void SetCallback(std::function<void()> fire) = 0;
    // Starts the timer again for ms milliseconds.
    virtual void Restart(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

// The toolkit's single-shot timer.
std::unique_ptr<NudgeTimer> makeNudgeTimer();

}  // namespace app::view
