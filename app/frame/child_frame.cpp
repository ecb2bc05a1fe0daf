// CChildFrame: the window of one picture.
#include "app/frame/child_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include "app/document/picture_doc.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/documents.h"

namespace app::frame {

namespace {

// Shows one view of a document in an MDI sub-window, with a nested main window carrying the ruler
// bars, and decides what a close does. A close reaches closeEvent whether it comes from the user,
// requestClose or the Cancel command; flags set beforehand choose between refusing it, closing at
// once, hiding and asking the document. An accepted close leads to the destructor, which unhooks
// the view from routing and the rulers, deletes it, then tells the main frame.
constexpr int CMD_CANCEL = 2;
constexpr int CMD_SHOW_RULER = 33033;
constexpr int ID_VERTICAL_RULER = 352;
constexpr int ID_HORIZONTAL_RULER = 350;
// Commands of the frame's bars, taken and ignored here.
constexpr int BAR_COMMANDS[] = {2126, 2192, 2194};

}  // namespace

CChildFrame::CChildFrame(CMainFrame* main, platform::ui::Document* document, platform::ui::View* view)
    : main_(main), document_(document), view_(view), bar_host_(new QMainWindow) {
    setAttribute(Qt::WA_DeleteOnClose);
    // A main window is top-level by default; plain widget flags let it sit inside the sub-window.
    bar_host_->setWindowFlags(Qt::Widget);
    if (view_) {
        bar_host_->setCentralWidget(view_);
    } else {
        bar_host_->setCentralWidget(new QWidget);
    }
    setWidget(bar_host_);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    if (document_) setWindowTitle(QString::fromStdString(document_->title()));
    rulers_.Create(this);

    addCommand(CMD_CANCEL, [this] { endSourceEdit(); });
    addCommand(CMD_SHOW_RULER, [this] {
        for (const int id : {ID_VERTICAL_RULER, ID_HORIZONTAL_RULER}) {
            // Each bar flips by its own state, so one shown and one hidden swap. Asking relative
            // to the host works even while the frame itself is hidden.
            if (QWidget* bar = platform::ui::findControl(bar_host_, id)) bar->setVisible(!bar->isVisibleTo(bar_host_));
        }
    });
    addUpdate(CMD_SHOW_RULER, [](platform::ui::CommandState& state) { state.enable(true); });
    for (const int id : BAR_COMMANDS) addCommand(id, [] {});
}

CChildFrame::~CChildFrame() {
    // The view goes first: it lets go of its document's picture, which the
    // document's close in childFrameGone would take away from under it.
    if (main_) {
        for (platform::ui::CommandTarget* target : main_->router().chain()) {
            if (view_ && target == view_) main_->router().setActiveView(nullptr);
        }
    }
    rulers_.DetachView();
    delete view_;
    view_ = nullptr;
    if (main_) main_->childFrameGone(this);
}

// The edge opposite the dragged one stays put. Dragging Left with left 100 and width 50 gives
// right 150, so left becomes 45 and the width 105.
QRect CChildFrame::sizingRect(Edge edge, QRect rect) {
    // rect's right and bottom are exclusive: width = right - left.
    int left = rect.left();
    int top = rect.top();
    int right = rect.left() + rect.width();
    int bottom = rect.top() + rect.height();
    if (right - left <= MIN_WIDTH) {
        if (edge == Edge::Left || edge == Edge::TopLeft || edge == Edge::BottomLeft) left = right - MIN_WIDTH;
        if (edge == Edge::Right || edge == Edge::TopRight || edge == Edge::BottomRight) right = left + MIN_WIDTH;
    }
    if (bottom - top <= MIN_HEIGHT) {
        if (edge == Edge::Top || edge == Edge::TopLeft || edge == Edge::TopRight) top = bottom - MIN_HEIGHT;
        if (edge == Edge::Bottom || edge == Edge::BottomLeft || edge == Edge::BottomRight) bottom = top + MIN_HEIGHT;
    }
    return QRect(left, top, right - left, bottom - top);
}

void CChildFrame::toggleCaptionForFullScreen() {
    if (caption_removed_) {
        setWindowFlags(saved_flags_ | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
        caption_removed_ = false;
    } else {
        saved_flags_ = windowFlags();
        setWindowFlags(Qt::FramelessWindowHint);
        caption_removed_ = true;
    }
    // Qt hides a widget when its window flags change, so it has to be shown again.
    show();
}

void CChildFrame::enableClose(bool grey) {
    QMenu* menu = systemMenu();
    if (!menu) return;
    for (QAction* action : menu->actions()) {
        if (action->shortcut() == QKeySequence(QKeySequence::Close) || action->text().contains(QLatin1String("Close"))) {
            action->setEnabled(!grey);
        }
    }
}

bool CChildFrame::requestClose() { return close(); }

// A picture document is asked at each close and told whether this is its last frame; another kind
// is asked only for its last. Without a main frame to list others, this frame counts as the last.
bool CChildFrame::mayCloseForGood() {
    if (!document_) return true;
    bool last = true;
    if (main_) {
        for (CChildFrame* other : main_->childFrames()) {
            if (other != this && other->document() == document_) last = false;
        }
    }
    if (auto* picture_document = dynamic_cast<app::document::CVitrelDoc*>(document_)) {
        return picture_document->CanCloseFrame(last) != FALSE;
    }
    return !last || document_->saveModified();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // The order of these tests is the priority: a refusal beats the rest, and source editing
    // closes without asking the document, even in library mode.
    if (close_refused_) {
        event->ignore();
        return;
    }
    if (editing_source_) {
        QMdiSubWindow::closeEvent(event);
        return;
    }
    if (main_ && main_->animationLibraryMode()) {
        // Ignoring the event keeps the frame alive for later use, so requestClose answers false
        // although the window disappears.
        event->ignore();
        if (close_requested_) close_requested_(this);
        hide();
        return;
    }
    // The document decides (it asks whether to save changes when this is its
    // last window); the window then closes for good and the document with it.
    if (!mayCloseForGood()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

void CChildFrame::endSourceEdit() {
    // The hook runs after the close, which may delete this frame.
    auto ended = source_edit_ended_;
    // The hook and main are copied to locals because members are out of reach once the frame is
    // gone. The hook also runs after a refused close and then receives the frame.
    QPointer<CChildFrame> self(this);
    CMainFrame* main = main_;
    requestClose();
    if (ended) ended(self ? self.data() : nullptr);
    // Every window follows the picture the editing changed.
    if (SESSION* session = main ? main->session() : nullptr) {
        session->broadcastChange(CHANGE_PICTURE);
        endCommandIfEngineFailed();
    }
}

}  // namespace app::frame
