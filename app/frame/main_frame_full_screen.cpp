// CMainFrame: the full-screen mode.
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "engine/model/session/session.h"
#include "platform/ui/documents.h"
#include "platform/ui/resources.h"

namespace app::frame {

// Switches the frame between its normal layout and a borderless one with the bars hidden and the
// active child maximized. Entering records in members which windows were maximized and which bars
// were showing; leaving reads those members to rebuild the layout. Both directions hide the frame
// while they change it and show it again only if it was visible at the start.
void CMainFrame::toggleFullScreen() {
    CChildFrame* child = activeChildFrame();
    if (!child || !child->view()) return;
    const int mode = view_mode_query_ ? view_mode_query_(child->view()) : 0;
    // Tested before full_screen_, so in this mode the toggle refuses to leave as well as to enter.
    if (mode == VIEW_MODE_MASK_EDIT) {
        // The session's message service shows the frame's string.
        if (session_) {
            const QString text = platform::ui::loadString(STR_FULL_SCREEN_MASK_EDIT);
            session_->viewMessageService()->showMessage(text.toStdString());
        }
        return;
    }
    if (full_screen_) {
        leaveFullScreen(nullptr);
        return;
    }
    const bool visible = isVisible();
    hide();
    frame_was_maximized_ = isMaximized();
    child_was_maximized_ = child->isMaximized();
    // The frame is already hidden, so isVisible() would be false here; isVisibleTo(this) tells
    // whether the bar would show with its frame.
    toolbar_hidden_by_full_screen_ = tool_bar_ && tool_bar_->isVisibleTo(this);
    status_hidden_by_full_screen_ = status_bar_ && status_bar_->isVisibleTo(this);
    if (toolbar_hidden_by_full_screen_) tool_bar_->hide();
    if (status_hidden_by_full_screen_) status_bar_->hide();
    setWindowFlag(Qt::FramelessWindowHint, true);
    if (QMenuBar* bar = menuBar()) bar->hide();
    menu_id_ = 0;
    full_screen_ = true;
    child->toggleCaptionForFullScreen();
    if (!child_was_maximized_) child->showMaximized();
    if (visible) {
        if (frame_was_maximized_) show();
        else showMaximized();
    }
}

void CMainFrame::leaveFullScreen(CChildFrame* other) {
    if (!full_screen_) return;
    CChildFrame* child = activeChildFrame();
    const bool visible = isVisible();
    hide();
    if (tool_bar_ && toolbar_hidden_by_full_screen_) tool_bar_->show();
    if (status_bar_ && status_hidden_by_full_screen_) status_bar_->show();
    toolbar_hidden_by_full_screen_ = status_hidden_by_full_screen_ = false;
    loadMenu(MENU_EDITOR);
    setWindowFlag(Qt::FramelessWindowHint, false);
    full_screen_ = false;
    if (child) {
        // The call is a toggle, so the test keeps a caption that is already there from being
        // removed.
        if (child->captionRemoved()) child->toggleCaptionForFullScreen();
        child->showNormal();
        if (child_was_maximized_) child->showMaximized();
    }
    // The other child takes the maximized state recorded from the child active on entry.
    if (other && other != child) {
        other->showNormal();
        if (child_was_maximized_) other->showMaximized();
        other->update();
    }
    if (visible) {
        showNormal();
        if (frame_was_maximized_) showMaximized();
    }
    // Done last, so the child stays active even after another was shown.
    if (child && mdi_area_) mdi_area_->setActiveSubWindow(child);
}

}  // namespace app::frame
