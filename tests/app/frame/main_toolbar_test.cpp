// The main toolbar: its sixteen items, the zoom list's rows, docking at the
// left (the list hidden, button 33829 shown) and back at the top (the
// selection kept), a window at level 2 leaving the selection unchanged, a
// double-click on Magnify returning the active window to 100 %, and Fit
// without a picture window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QToolButton>

#include <memory>

#include "app/application/picture_view_host.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_toolbar.h"
#include "app/view/vitrel_view.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/control_ids.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

using namespace app::frame;

namespace {

class MainToolBarTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        frame_ = std::make_unique<CMainFrame>(session_);
        ASSERT_TRUE(frame_->create());
        frame_->setViewFactory([](platform::ui::Document& document) -> platform::ui::View* {
            return new app::application::PictureViewHost(dynamic_cast<app::document::CVitrelDoc*>(&document));
        });
        frame_->resize(900, 700);
        frame_->show();
        QApplication::processEvents();
        bar_ = dynamic_cast<CMainToolBar*>(frame_->mainToolBar());
        ASSERT_NE(bar_, nullptr);
    }
    void TearDown() override {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame_.reset();
        if (toolbarPicture_) toolbarPicture_->setDisplayStore(nullptr);
        toolbarPicture_.reset();
        toolbarStore_.reset();
        toolbarDocument_.reset();
        SessionScratchTest::TearDown();
    }
    app::view::CVitrelView* openPicture(int w, int h) {
        toolbarStore_ = std::make_unique<MEMORY_PIX_STORE>();
        toolbarStore_->_create(w, h, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        toolbarPicture_ = std::make_unique<PICTURE>(w, h);
        toolbarPicture_->setDisplayStore(toolbarStore_.get());
        toolbarDocument_ = std::make_unique<app::document::CVitrelDoc>();
        toolbarDocument_->m_pPicture = toolbarPicture_.get();
        CChildFrame* child = frame_->openChildFrame(*toolbarDocument_);
        app::view::CVitrelView* view = child ? child->rulers().imageView() : nullptr;
        if (view) {
            view->OnInitialUpdate();
            view->OnActivateView(true);
        }
        QApplication::processEvents();
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return view;
    }
    std::unique_ptr<CMainFrame> frame_;
    CMainToolBar* bar_ = nullptr;
    std::unique_ptr<MEMORY_PIX_STORE> toolbarStore_;
    std::unique_ptr<PICTURE> toolbarPicture_;
    std::unique_ptr<app::document::CVitrelDoc> toolbarDocument_;
};

TEST_F(MainToolBarTest, ItemsAndZoomRows) {
    const int commands[] = {34778, 0, 57635, 57634, 57637, 0, 33776, 33836, 0, 33827, 0, 33820, 33822, 33823, 0,
                            33829};
    const char* tips[] = {"Save Library", nullptr, "Cut", "Copy", "Paste", nullptr, "Find/Replace",
                          "Suspend/Update", nullptr, "Start Animation Preview", nullptr, "Rotate", "Magnify",
                          "Select/Scale", nullptr, nullptr};
    for (int i = 0; i < CMainToolBar::ITEM_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CMainToolBar::itemCommand(i), commands[i]);
        QAction* action = bar_->itemAction(i);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isSeparator(), commands[i] == 0);
        if (tips[i]) {
            EXPECT_EQ(action->toolTip().toStdString(), tips[i]);
            EXPECT_EQ(platform::ui::CommandRouter::commandIdOf(action), commands[i]);
        }
    }
    QComboBox* combo = bar_->zoomCombo();
    ASSERT_EQ(combo->count(), 10);
    const char* rows[] = {"6.25%", "12.5%", "25%", "50%", "100%", "200%", "400%", "800%", "1600%", "Fit"};
    for (int row = 0; row < 10; ++row) EXPECT_EQ(combo->itemText(row).toStdString(), rows[row]);
    EXPECT_EQ(combo->currentIndex(), 4);
    EXPECT_EQ(combo->width(), 70);
    bar_->SetSuspendImage(true);
    EXPECT_EQ(bar_->suspendImage(), 10);
    bar_->SetSuspendImage(false);
    EXPECT_EQ(bar_->suspendImage(), 5);
}

// Docked at the left the list hides and button 33829 shows; at the top
// again the list is back with its selection.
TEST_F(MainToolBarTest, DockingLeftSwapsTheListForAButton) {
    QComboBox* combo = bar_->zoomCombo();
    combo->setCurrentIndex(6);
    EXPECT_TRUE(combo->isVisibleTo(bar_));
    EXPECT_FALSE(bar_->zoomButton()->isVisible());
    frame_->addToolBar(Qt::LeftToolBarArea, bar_);
    QApplication::processEvents();
    EXPECT_TRUE(bar_->isVertical());
    EXPECT_FALSE(combo->isVisibleTo(bar_));
    EXPECT_TRUE(bar_->zoomButton()->isVisible());
    EXPECT_EQ(platform::ui::CommandRouter::commandIdOf(bar_->zoomButton()), 33829);
    // A query for the horizontal size leaves the layout vertical.
    const QSize horizontal = bar_->CalcDynamicLayout(-1, CMainToolBar::LAYOUT_HORIZONTAL);
    EXPECT_GT(horizontal.width(), horizontal.height());
    EXPECT_TRUE(bar_->isVertical());
    frame_->addToolBar(Qt::TopToolBarArea, bar_);
    QApplication::processEvents();
    EXPECT_FALSE(bar_->isVertical());
    EXPECT_TRUE(combo->isVisibleTo(bar_));
    EXPECT_EQ(combo->currentIndex(), 6);
}

// Level 3 selects "400%"; a level off the list gets a row that reads it;
// the list's rows zoom the active window; a double-click on Magnify sets
// 100 %.
TEST_F(MainToolBarTest, ZoomListFollowsAndMagnifyDoubleClick) {
    app::view::CVitrelView* view = openPicture(400, 300);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(bar_->activeView(), view);
    Q418_CANVAS* canvas = view->GetCanvas();
    view->GetBred()->setZoom(3);
    bar_->SelectZoom(view->GetBred());
    EXPECT_EQ(bar_->zoomCombo()->currentIndex(), 6);
    // Level 2 is off the ladder: a row that reads it, between "200%" and
    // "400%", is selected; choosing it changes nothing; back on the ladder
    // the row goes.
    view->GetBred()->setZoom(2);
    bar_->SelectZoom(view->GetBred());
    EXPECT_EQ(bar_->zoomCombo()->currentText(), "300%");
    EXPECT_EQ(bar_->zoomCombo()->currentIndex(), 6);
    EXPECT_EQ(bar_->zoomCombo()->count(), CMainToolBar::ZOOM_ROWS + 1);
    EXPECT_EQ(bar_->ladderRowAt(6), CMainToolBar::ZOOM_ROW_SHOWN);
    EXPECT_EQ(bar_->zoomCombo()->itemText(7), "400%");
    bar_->OnZoomSelChange();
    EXPECT_EQ(canvas->viewZoomLevel(), 2);
    view->GetBred()->setZoom(-12);
    bar_->SelectZoom(view->GetBred());
    EXPECT_EQ(bar_->zoomCombo()->currentText(), "7.69%");
    EXPECT_EQ(bar_->zoomCombo()->currentIndex(), 1);
    EXPECT_EQ(bar_->zoomCombo()->count(), CMainToolBar::ZOOM_ROWS + 1);
    view->GetBred()->setZoom(3);
    bar_->SelectZoom(view->GetBred());
    EXPECT_EQ(bar_->zoomCombo()->count(), CMainToolBar::ZOOM_ROWS);
    EXPECT_EQ(bar_->zoomCombo()->currentIndex(), 6);

    bar_->zoomCombo()->setCurrentIndex(3);
    bar_->OnZoomSelChange();
    EXPECT_EQ(canvas->viewZoomLevel(), -1);
    bar_->zoomCombo()->setCurrentIndex(7);
    bar_->OnZoomSelChange();
    EXPECT_EQ(canvas->viewZoomLevel(), 7);

    // A double-click beside Magnify changes nothing; on it, 100 %.
    QWidget* rotate = bar_->widgetForAction(bar_->itemAction(11));
    QWidget* magnify = bar_->widgetForAction(bar_->itemAction(12));
    ASSERT_NE(magnify, nullptr);
    const auto doubleClick = [](QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    doubleClick(rotate);
    EXPECT_EQ(canvas->viewZoomLevel(), 7);
    doubleClick(magnify);
    EXPECT_EQ(canvas->viewZoomLevel(), 0);
}

// Fit with no picture window does nothing; Fit of a picture window fits it.
TEST_F(MainToolBarTest, FitRow) {
    bar_->zoomCombo()->setCurrentIndex(CMainToolBar::ZOOM_ROW_FIT);
    bar_->OnZoomSelChange();
    EXPECT_FALSE(statusFailed());
    app::view::CVitrelView* view = openPicture(4000, 3000);
    ASSERT_NE(view, nullptr);
    // The window opened at its own zoom, which the list reads: Fit chosen.
    bar_->zoomCombo()->setCurrentIndex(bar_->indexOfLadderRow(CMainToolBar::ZOOM_ROW_FIT));
    bar_->OnZoomSelChange();
    // The headless main client area is 1024 x 768: 3000 halves to 750.
    EXPECT_EQ(view->GetCanvas()->viewZoomLevel(), -3);
}

}  // namespace

namespace {

// Show Ruler through the route: the view's handler toggles the child
// frame's ruler bars and its ruler state; the entry is checked while the
// bar is visible.
TEST_F(MainToolBarTest, ShowRulerThroughTheRoute) {
    app::view::CVitrelView* view = openPicture(200, 100);
    ASSERT_NE(view, nullptr);
    CChildFrame* child = frame_->activeChildFrame();
    ASSERT_NE(child, nullptr);
    QWidget* bar = platform::ui::findControl(child->barHost(), 350);
    ASSERT_NE(bar, nullptr);
    const bool shown = bar->isVisibleTo(child->barHost());
    EXPECT_EQ(frame_->router().update(33033).checked, shown);
    EXPECT_TRUE(frame_->router().route(33033));
    EXPECT_NE(bar->isVisibleTo(child->barHost()), shown);
    EXPECT_EQ(view->m_nRulerState, 1);
    EXPECT_EQ(frame_->router().update(33033).checked, !shown);
    EXPECT_TRUE(frame_->router().route(1014));
    EXPECT_EQ(bar->isVisibleTo(child->barHost()), shown);
    EXPECT_EQ(view->m_nRulerState, 0);
}

}  // namespace
