// CMainFrame: the child frames' lifetime, dropped files and the place of the
// active child beside a floating palette.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>

#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "platform/ui/documents.h"

namespace app::frame {

namespace {

// How far right of the MDI area's left edge a palette may reach before the
// active child moves beside it.
constexpr int PALETTE_REACH = 130;

std::vector<std::string> droppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

}  // namespace

void CMainFrame::setFilesDropped(std::function<void(const std::vector<std::string>& paths)> hook) {
    files_dropped_ = std::move(hook);
    setAcceptDrops(static_cast<bool>(files_dropped_));
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (files_dropped_ && !droppedPaths(event->mimeData()).empty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = droppedPaths(event->mimeData());
    if (!files_dropped_ || paths.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    files_dropped_(paths);
}

void CMainFrame::childFrameGone(CChildFrame* child) {
    // The router must not keep targets that are going.
    for (platform::ui::CommandTarget* target : router_.chain()) {
        if (target == child) router_.setActiveChildFrame(nullptr);
        if (child->view() && target == child->view()) router_.setActiveView(nullptr);
        if (child->document() && target == child->document()) router_.setActiveDocument(nullptr);
    }
    if (destroying_ || !child->document()) return;
    for (CChildFrame* other : childFrames()) {
        if (other != child && other->document() == child->document()) return;
    }
    // The document's last window: it leaves the Window menu's lists (by
    // itself, not by name: another document may share its name).
    document_lists_.close(child->document());
    if (documents_) documents_->closeDocument(child->document(), true);
}

void CMainFrame::avoidFloatingPalette(const QWidget* palette) {
    if (!palette || !palette->isVisible() || !mdi_area_) return;
    CChildFrame* child = activeChildFrame();
    if (!child) return;
    const QWidget* client = mdi_area_->viewport();
    const int palette_right = palette->frameGeometry().right() + 1;
    const int client_left = client->mapToGlobal(QPoint(0, 0)).x();
    const int d = palette_right - client_left;
    if (d >= PALETTE_REACH) return;
    child->move(d - 2, 0);
    child->update();
}

}  // namespace app::frame
