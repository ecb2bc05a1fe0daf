// CChildFrame: the window of one picture inside the main frame's MDI area.
//
// The frame is a sub-window of the main frame's QMdiArea holding a nested
// QMainWindow: the view is its central widget and its dock and tool areas
// carry the frame's bars (the ruler pair, made with the frame; the lens bars
// and the lower control bar, added by their owners).
// It is a command target (routed after the document, before the main frame).
//
// 1. Minimum size: a frame is never narrower than 105 nor lower than 38
//    (sizingRect shows the rule for a border drag: the dragged edge moves
//    so the size is exactly the minimum).
// 2. Closing depends on the editing mode: while a source image is edited the
//    frame closes; otherwise, in animation-library mode of the main frame,
//    the animation export is told (closeRequested hook), the frame hides and
//    the Operation List is refreshed; otherwise the document decides: a
//    picture document's CanCloseFrame (its last frame asks whether to save
//    changes), another document's saveModified for its last frame. A frame
//    that may close closes for good, and its document with its last frame;
//    one refused stays as it was.
// 3. Cancel (command 2) ends source-image editing: the frame closes as in 2,
//    the windows of the other documents are enabled again, the window to
//    return to is activated (the sourceEditEnded hook) and the session
//    broadcasts 'PICc'.
// 4. Full screen: toggleCaptionForFullScreen removes the frame's caption
//    (remembering its window flags) and puts it back.
//
// GUI thread only.
#pragma once

#include <QMdiSubWindow>

#include <functional>

#include "app/frame/rulers.h"
#include "platform/ui/command_routing.h"

class QMainWindow;

namespace platform::ui {
class Document;
class View;
}  // namespace platform::ui

namespace app::frame {

class CMainFrame;

class CChildFrame : public QMdiSubWindow, public platform::ui::CommandTarget {
public:
    static constexpr int MIN_WIDTH = 105;
    static constexpr int MIN_HEIGHT = 38;

    // The border being dragged (the window system's sizing edges).
    enum class Edge { Left = 1, Right, Top, TopLeft, TopRight, Bottom, BottomLeft, BottomRight };

    // A frame in main's MDI area (main may be null for a lone frame in
    // tests) showing view (owned from now on; may be null) of document.
    CChildFrame(CMainFrame* main, platform::ui::Document* document, platform::ui::View* view);
    ~CChildFrame() override;

    CMainFrame* mainFrame() const { return main_; }
    platform::ui::Document* document() const { return document_; }
    platform::ui::View* view() const { return view_; }
    // The nested window whose areas hold the frame's bars.
    QMainWindow* barHost() const { return bar_host_; }
    // The ruler pair: the horizontal ruler (bar 350) and the vertical one
    // (bar 352). "Show Ruler" (33033) toggles the bars with those ids.
    CRulers& rulers() { return rulers_; }

    // Rule 1 on a dragged rectangle (left, top, right, bottom; right and
    // bottom exclusive) for the dragged edge.
    static QRect sizingRect(Edge edge, QRect rect);

    // Rule 2's source-image editing state (set by the source-edit commands).
    void setEditingSource(bool editing) { editing_source_ = editing; }
    bool editingSource() const { return editing_source_; }
    // The animation export's close handling, run by a close in animation-
    // library mode before the frame hides (null: none).
    void setCloseRequested(std::function<void(CChildFrame*)> hook) { close_requested_ = std::move(hook); }
    // Rule 3's further steps, run by Cancel after the close (null: none).
    void setSourceEditEnded(std::function<void(CChildFrame*)> hook) { source_edit_ended_ = std::move(hook); }

    // Rule 4.
    void toggleCaptionForFullScreen();
    bool captionRemoved() const { return caption_removed_; }
    // Greys (grey true) or enables the Close item of the frame's system menu.
    void enableClose(bool grey);
    // While refused, a close asked of the frame (its Close item, the close
    // box, the window system) is ignored.
    void setCloseRefused(bool refused) { close_refused_ = refused; }
    bool closeRefused() const { return close_refused_; }

    // Rule 2 as the close box or the window system asks; true when the
    // frame closed.
    bool requestClose();
    // Command 2 (rule 3).
    void endSourceEdit();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Rule 2's question to the document (see the top).
    bool mayCloseForGood();

    CMainFrame* main_;
    platform::ui::Document* document_;
    platform::ui::View* view_;
    QMainWindow* bar_host_;
    CRulers rulers_;
    bool editing_source_ = false;
    bool caption_removed_ = false;
    Qt::WindowFlags saved_flags_;
    std::function<void(CChildFrame*)> close_requested_;
    bool close_refused_ = false;
    std::function<void(CChildFrame*)> source_edit_ended_;
};

}  // namespace app::frame
