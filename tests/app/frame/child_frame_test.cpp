// The child frame: the minimum size of a dragged border, what closing does in
// each editing mode, Cancel, and the caption of full screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMdiArea>
#include <QDropEvent>
#include <QMimeData>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/documents.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"

using app::frame::CChildFrame;
using app::frame::CMainFrame;
using Edge = CChildFrame::Edge;

namespace {

class PlainDocument : public platform::ui::Document {
public:
    bool onOpenDocument(const std::string&) override { return true; }
    bool onSaveDocument(const std::string&) override { return true; }
};

// A document whose close question answers what the test sets, counted.
class AnsweringDocument : public PlainDocument {
public:
    bool may_close = false;
    int asked = 0;
    bool saveModified() override {
        ++asked;
        return may_close;
    }
};

// Rect helper: left, top, right, bottom (right and bottom exclusive).
QRect ltrb(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

TEST(ChildFrameSizing, DraggedBordersSnapTo105By38) {
    const struct {
        Edge edge;
        QRect in;
        QRect out;
    } cases[] = {
        // Too narrow: the dragged side moves; the other stays.
        {Edge::Left, ltrb(150, 10, 200, 300), ltrb(95, 10, 200, 300)},
        {Edge::Right, ltrb(150, 10, 200, 300), ltrb(150, 10, 255, 300)},
        {Edge::TopLeft, ltrb(150, 10, 200, 300), ltrb(95, 10, 200, 300)},
        {Edge::BottomRight, ltrb(150, 10, 200, 300), ltrb(150, 10, 255, 300)},
        // Exactly 105 wide counts as too narrow (stays 105).
        {Edge::Right, ltrb(0, 0, 105, 100), ltrb(0, 0, 105, 100)},
        // Too low: the dragged top or bottom moves.
        {Edge::Top, ltrb(0, 100, 300, 120), ltrb(0, 82, 300, 120)},
        {Edge::Bottom, ltrb(0, 100, 300, 120), ltrb(0, 100, 300, 138)},
        {Edge::TopRight, ltrb(0, 100, 300, 120), ltrb(0, 82, 300, 120)},
        {Edge::BottomLeft, ltrb(0, 100, 300, 120), ltrb(0, 100, 300, 138)},
        // Both at once from a corner.
        {Edge::BottomRight, ltrb(5, 5, 10, 10), ltrb(5, 5, 110, 43)},
        {Edge::TopLeft, ltrb(5, 5, 10, 10), ltrb(-95, -28, 10, 10)},
        // A side edge leaves the height alone, a top edge the width.
        {Edge::Left, ltrb(0, 0, 50, 20), ltrb(-55, 0, 50, 20)},
        {Edge::Top, ltrb(0, 0, 50, 20), ltrb(0, -18, 50, 20)},
        // Large enough: unchanged.
        {Edge::BottomRight, ltrb(0, 0, 106, 39), ltrb(0, 0, 106, 39)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CChildFrame::sizingRect(c.edge, c.in), c.out) << static_cast<int>(c.edge);
    }
}

class ChildFrameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        frame_ = std::make_unique<CMainFrame>(nullptr);
        ASSERT_TRUE(frame_->create());
        frame_->setViewFactory([](platform::ui::Document&) { return new platform::ui::View; });
        frame_->show();
    }
    void TearDown() override {
        frame_.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<CMainFrame> frame_;
    PlainDocument document_;
};

TEST_F(ChildFrameTest, WindowKeepsItsMinimumSize) {
    CChildFrame* child = frame_->openChildFrame(document_);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->barHost(), nullptr);
    child->resize(40, 10);
    EXPECT_EQ(child->size(), QSize(105, 38));
    child->resize(200, 120);
    EXPECT_EQ(child->size(), QSize(200, 120));
}

// Lens-library mode: the document decides (a refusal keeps the window as it
// was, a consent closes it); animation-library mode: the export hears of it
// and the window hides, the document not asked; source editing: it closes,
// the document not asked.
TEST_F(ChildFrameTest, CloseFollowsTheEditingMode) {
    AnsweringDocument document;
    QPointer<CChildFrame> child = frame_->openChildFrame(document);
    ASSERT_TRUE(child);
    int heard = 0;
    child->setCloseRequested([&heard](CChildFrame*) { ++heard; });

    EXPECT_FALSE(child->requestClose());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(document.asked, 1);

    frame_->setAnimationLibraryMode(true);
    EXPECT_FALSE(child->requestClose());
    QApplication::processEvents();
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(document.asked, 1);

    child->show();
    child->setEditingSource(true);
    EXPECT_TRUE(child->requestClose());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(child);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(document.asked, 1);
    EXPECT_EQ(frame_->activeChildFrame(), nullptr);

    frame_->setAnimationLibraryMode(false);
    child = frame_->openChildFrame(document);
    document.may_close = true;
    EXPECT_TRUE(child->requestClose());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(child);
    EXPECT_EQ(document.asked, 2);
}

// Of two windows on one document the first closes without asking; the last
// asks.
TEST_F(ChildFrameTest, OnlyTheDocumentsLastWindowAsks) {
    AnsweringDocument document;
    document.may_close = true;
    QPointer<CChildFrame> first = frame_->openChildFrame(document);
    QPointer<CChildFrame> second = frame_->openChildFrame(document);
    EXPECT_TRUE(first->requestClose());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(document.asked, 0);
    EXPECT_TRUE(second->requestClose());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    EXPECT_EQ(document.asked, 1);
}

// Cancel ends source editing: the frame closes, then the rest of the ending
// runs and the session broadcasts the picture change.
TEST_F(ChildFrameTest, CancelEndsSourceEditing) {
    SESSION session;
    CMainFrame frame(&session);
    ASSERT_TRUE(frame.create());
    frame.setViewFactory([](platform::ui::Document&) { return new platform::ui::View; });
    QPointer<CChildFrame> child = frame.openChildFrame(document_);
    ASSERT_TRUE(child);
    bool ended = false;
    child->setSourceEditEnded([&](CChildFrame* closing) {
        ended = true;
        EXPECT_TRUE(session.broadcast_changes.empty());
        EXPECT_FALSE(closing && closing->isVisible());
    });
    child->setEditingSource(true);
    EXPECT_TRUE(frame.router().route(2));
    EXPECT_TRUE(ended);
    EXPECT_EQ(session.broadcast_changes, std::vector<CHANGE_CODE>{CHANGE_PICTURE});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(child);
}

// "Show Ruler" shows and hides both rulers together.
TEST_F(ChildFrameTest, ShowRulerTogglesBothBars) {
    CChildFrame* child = frame_->openChildFrame(document_);
    QWidget* bars[2] = {child->rulers().horizontalBar(), child->rulers().verticalBar()};
    EXPECT_EQ(platform::ui::findControl(child->barHost(), 350), bars[0]);
    EXPECT_EQ(platform::ui::findControl(child->barHost(), 352), bars[1]);
    // Hidden at first.
    for (QWidget* bar : bars) EXPECT_FALSE(bar->isVisibleTo(child->barHost()));
    for (const bool shown : {true, false}) {
        EXPECT_TRUE(frame_->router().route(33033));
        for (QWidget* bar : bars) EXPECT_EQ(bar->isVisibleTo(child->barHost()), shown);
    }
    const platform::ui::CommandState state = frame_->router().update(33033);
    EXPECT_TRUE(state.enabled);
    EXPECT_FALSE(state.checkable);
}

TEST_F(ChildFrameTest, EnableCloseGreysTheSystemMenusClose) {
    CChildFrame* child = frame_->openChildFrame(document_);
    QAction* close = nullptr;
    for (QAction* action : child->systemMenu()->actions()) {
        if (action->shortcut() == QKeySequence(QKeySequence::Close) || action->text().contains(QLatin1String("Close"))) {
            close = action;
        }
    }
    ASSERT_NE(close, nullptr);
    child->enableClose(true);
    EXPECT_FALSE(close->isEnabled());
    child->enableClose(false);
    EXPECT_TRUE(close->isEnabled());
}

TEST_F(ChildFrameTest, CaptionToggleRestoresTheFlags) {
    CChildFrame* child = frame_->openChildFrame(document_);
    const Qt::WindowFlags before = child->windowFlags();
    child->toggleCaptionForFullScreen();
    EXPECT_TRUE(child->captionRemoved());
    EXPECT_TRUE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
    child->toggleCaptionForFullScreen();
    EXPECT_FALSE(child->captionRemoved());
    EXPECT_FALSE(child->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(child->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE((child->windowFlags() & before) == before);
}

// A frame that closes for good closes its document, unless another frame
// still shows it.
TEST_F(ChildFrameTest, DocumentClosesWithItsLastFrame) {
    platform::ui::DocumentManager documents;
    auto* kind = documents.addTemplate(std::make_unique<platform::ui::DocumentTemplate>(
        "Picture", std::vector<std::string>{"vtl"}, [] { return std::make_unique<PlainDocument>(); }));
    frame_->setDocumentManager(&documents);
    platform::ui::Document* document = documents.newDocument(kind);
    ASSERT_NE(document, nullptr);
    QPointer<CChildFrame> first = frame_->openChildFrame(*document);
    QPointer<CChildFrame> second = frame_->openChildFrame(*document);
    EXPECT_EQ(document->views().size(), 2u);
    for (CChildFrame* child : {first.data(), second.data()}) {
        child->setEditingSource(true);
        EXPECT_TRUE(child->requestClose());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (child == first.data()) {
            EXPECT_EQ(documents.documents().size(), 1u);
        }
    }
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(documents.documents().empty());
    frame_->setDocumentManager(nullptr);
}

// Dropped local files reach the application's hook in order.
TEST_F(ChildFrameTest, DroppedFilesGoToTheHook) {
    std::vector<std::string> dropped;
    frame_->setFilesDropped([&dropped](const std::vector<std::string>& paths) { dropped = paths; });
    EXPECT_TRUE(frame_->acceptDrops());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.vtl")), QUrl(QStringLiteral("https://example.org/b.png")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/c d.jpg"))});
    // A drop reaches the window the drag entered.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &drop);
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/a.vtl", "/tmp/c d.jpg"}));
}

// A palette reaching less than 130 pixels into the MDI area pushes the
// active child to its right; one farther right leaves it.
TEST_F(ChildFrameTest, ActiveChildMovesBesideAFloatingPalette) {
    frame_->setGeometry(200, 150, 800, 600);
    CChildFrame* child = frame_->openChildFrame(document_);
    child->setGeometry(10, 20, 300, 200);
    const int client_left = frame_->mdiArea()->viewport()->mapToGlobal(QPoint(0, 0)).x();
    QWidget palette(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    palette.setGeometry(client_left - 40, 160, 100, 300);  // right edge 60 into the area
    palette.show();
    frame_->avoidFloatingPalette(&palette);
    EXPECT_EQ(child->pos(), QPoint(58, 0));
    EXPECT_EQ(child->size(), QSize(300, 200));
    palette.move(client_left + 100, 160);  // 200 in: out of reach
    child->move(10, 20);
    frame_->avoidFloatingPalette(&palette);
    EXPECT_EQ(child->pos(), QPoint(10, 20));
    palette.hide();
    palette.move(client_left - 40, 160);
    frame_->avoidFloatingPalette(&palette);
    EXPECT_EQ(child->pos(), QPoint(10, 20));
}

}  // namespace
