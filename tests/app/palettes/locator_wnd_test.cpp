// The locator palette offscreen: the view rectangle of a 4000 x 3000 picture
// at 25 % in a 500 x 300 window, the empty rectangle of a zero extent or
// destination, a drag that stops at the thumbnail's edge (and the view at
// the picture's), the grey area without a view, each window's own area size,
// the painted area against a reference, and its registration with the
// session and the profile.
#include "app/palettes/locator_wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "app/view/view_surroundings.h"
#include "app/view/vitrel_view.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/message_map.h"
#include "support/memory_pix_store.h"
#include "support/profile_fake.h"
#include "support/session_test.h"
#include "support/ui/ui_test.h"

using app::palettes::CLocatorWnd;
using app::palettes::LocatorRect;
using app::view::CVitrelView;

namespace {

// The main frame as the locator sees it: the active view is the test's.
class LocatorSurroundings : public app::view::ViewSurroundings {
public:
    CVitrelView* active = nullptr;
    CVitrelView* ActiveView() override { return active; }
    bool IsActiveView(const CVitrelView* view) override { return view == active; }
};

// One picture window: its document, host and view.
struct LocatorWindow {
    std::unique_ptr<MEMORY_PIX_STORE> store;
    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<app::document::CVitrelDoc> document;
    std::unique_ptr<QWidget> host;
    CVitrelView* view = nullptr;
};

}  // namespace

class LocatorTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        CVitrelView::SetSurroundings(&around_);
    }
    void TearDown() override {
        locator_.reset();
        for (auto& w : windows_) {
            if (w->view) w->view->OnDestroy();
            w->host.reset();
            w->document.reset();
            if (w->picture) w->picture->setDisplayStore(nullptr);
            w->picture.reset();
            w->store.reset();
        }
        windows_.clear();
        CVitrelView::SetSurroundings(nullptr);
        SessionScratchTest::TearDown();
    }
    // A window on a picture of w x h kept in memory (no thumbnail).
    LocatorWindow& openMemoryWindow(int w, int h, int client_w, int client_h) {
        auto window = std::make_unique<LocatorWindow>();
        window->store = std::make_unique<MEMORY_PIX_STORE>();
        window->store->_create(w, h, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        window->picture = std::make_unique<PICTURE>(w, h);
        window->picture->setDisplayStore(window->store.get());
        auto document = std::make_unique<app::document::CVitrelDoc>();
        document->m_pPicture = window->picture.get();
        window->document = std::move(document);
        return show(std::move(window), client_w, client_h);
    }
    // A window on a new picture file of w x h (with its thumbnail).
    LocatorWindow& openFileWindow(int w, int h, int client_w, int client_h) {
        auto window = std::make_unique<LocatorWindow>();
        app::document::setNewPictureSize(w, h);
        auto document = std::make_unique<app::document::CVtlDoc>();
        EXPECT_TRUE(document->OnNewDocument());
        window->document = std::move(document);
        return show(std::move(window), client_w, client_h);
    }
    LocatorWindow& show(std::unique_ptr<LocatorWindow> window, int client_w, int client_h) {
        window->host = std::make_unique<QWidget>();
        window->host->resize(client_w + 40, client_h + 40);
        window->view = new CVitrelView(window->document.get(), window->host.get());
        window->view->setGeometry(0, 0, client_w, client_h);
        window->host->show();
        QApplication::processEvents();
        EXPECT_TRUE(window->view->OnInitialUpdate());
        windows_.push_back(std::move(window));
        return *windows_.back();
    }
    // The view's client area made exactly w x h (the bars take their room).
    void setClientSize(CVitrelView* view, int w, int h) {
        for (int i = 0; i < 3 && view->viewport()->size() != QSize(w, h); ++i) {
            const QSize bars = view->size() - view->viewport()->size();
            view->setGeometry(0, 0, w + bars.width(), h + bars.height());
            QApplication::processEvents();
        }
        ASSERT_EQ(view->viewport()->size(), QSize(w, h));
    }
    void activate(CVitrelView* view) {
        around_.active = view;
        view->OnActivateView(true);
        ASSERT_NO_FAILURE();
    }
    void makeLocator() {
        locator_ = std::make_unique<CLocatorWnd>(session_);
        locator_->show();
        QApplication::processEvents();
    }
    // The palette resized so that its thumbnail area is w x h.
    void resizeArea(int w, int h) {
        locator_->resize(w + 3, h + 30);
        QApplication::processEvents();
        ASSERT_EQ(locator_->thumbnailArea()->size(), QSize(w, h));
    }
    const LocatorRect& viewRect() { return locator_->image().m_rectView; }

    LocatorSurroundings around_;
    std::vector<std::unique_ptr<LocatorWindow>> windows_;
    std::unique_ptr<CLocatorWnd> locator_;
};

// 4000 x 3000 at 25 % in 500 x 300 with a 160 x 120 area: extent 1000 x 750,
// an 80 x 48 rectangle around the visible centre; the size text. An extent
// or a destination of 0 leaves the rectangle empty, and a scroll to it does
// nothing.
TEST_F(LocatorTest, ViewRectangleOfAQuarterSizedPicture) {
    makeLocator();
    LocatorWindow& window = openMemoryWindow(4000, 3000, 500, 300);
    window.view->GetBred()->setZoom(-3);
    ASSERT_NO_FAILURE();
    setClientSize(window.view, 500, 300);
    activate(window.view);
    EXPECT_TRUE(locator_->thumbnailSize().isEmpty()) << "a picture in memory has no thumbnail";
    EXPECT_FALSE(locator_->IsActive());
    resizeArea(160, 120);
    EXPECT_EQ(window.view->m_rectLocator, QRect(0, 0, 160, 120));

    window.view->CenterOn(500, 375);
    EXPECT_EQ(locator_->extent(), QSize(1000, 750));
    EXPECT_EQ(locator_->visibleSize(), QSize(500, 300));
    EXPECT_EQ(locator_->centre(), QPoint(500, 375));
    EXPECT_EQ(viewRect(), (LocatorRect{40, 36, 120, 84}));
    EXPECT_EQ(locator_->sizeText()->text(), "4000 x 3000");

    // Scrolled by the bars: the rectangle follows the visible centre.
    window.view->OnScroll(0x0801, 0);  // to the left end, one line down
    const QPoint scrolled(window.view->horizontalScrollBar()->value(), window.view->verticalScrollBar()->value());
    const int cx = scrolled.x() + 250, cy = scrolled.y() + 150;
    EXPECT_EQ(locator_->centre(), QPoint(cx, cy));
    const int x = cx * 160 / 1000, y = cy * 120 / 750;
    EXPECT_EQ(viewRect(), (LocatorRect{std::max(x - 40, 0), std::max(y - 24, 0), x + 40, y + 24}));

    // A zoom to 50 % is told too, and so is a zoom of the window's own
    // (a tool's) to 100 %.
    window.view->SetZoomFactor(-2);
    EXPECT_EQ(locator_->extent(), QSize(2000, 1500));
    EXPECT_LE(viewRect().width(), 40);
    window.view->GetBred()->setZoom(0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(locator_->extent(), QSize(4000, 3000));
    window.view->GetBred()->setZoom(-3);
    ASSERT_NO_FAILURE();

    // Zero extent, zero destination: empty, and nothing scrolls.
    locator_->SetExtent(0, 750);
    EXPECT_TRUE(viewRect().isEmpty());
    const int before = window.view->horizontalScrollBar()->value();
    locator_->ScrollViewToRect();
    locator_->SetExtent(1000, 750);
    EXPECT_FALSE(viewRect().isEmpty());
    locator_->resize(2, 20);
    QApplication::processEvents();
    EXPECT_TRUE(locator_->thumbnailArea()->size().isEmpty());
    EXPECT_TRUE(viewRect().isEmpty());
    locator_->image().m_rectView = LocatorRect{0, 0, 10, 10};
    locator_->ScrollViewToRect();
    EXPECT_EQ(window.view->horizontalScrollBar()->value(), before);
}

// A drag past the thumbnail's right and bottom edges stops there, the view
// at the picture's edge; past the top-left likewise. The painted area is the
// thumbnail with the rectangle's outline inverted, the dotted drag frame
// while dragging. Without an active view the area is grey, the text empty.
TEST_F(LocatorTest, DragStopsAtTheEdgeAndTheAreaPaintsTheThumbnail) {
    makeLocator();
    LocatorWindow& window = openFileWindow(800, 600, 200, 150);
    window.view->GetBred()->setZoom(0);
    ASSERT_NO_FAILURE();
    setClientSize(window.view, 200, 150);
    activate(window.view);
    ASSERT_TRUE(locator_->IsActive());
    const QSize thumb = locator_->thumbnailSize();
    ASSERT_FALSE(thumb.isEmpty());
    EXPECT_EQ(locator_->thumbnailArea()->size(), thumb) << "sized to the thumbnail";
    EXPECT_EQ(locator_->size(), thumb + QSize(12, 40));
    EXPECT_EQ(locator_->image().m_rectDest, QRect(QPoint(0, 0), thumb));
    window.view->CenterOn(100, 75);  // the top-left corner shown
    EXPECT_EQ(locator_->centre(), QPoint(100, 75));

    // The painted area: the thumbnail 1:1, the outline inverted.
    QImage expected(thumb, QImage::Format_RGB32);
    {
        PIX_STORE* store = nullptr;
        window.document->m_pPicture->viewThumbNail(&store);
        ASSERT_NE(store, nullptr);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(thumb.width()) * thumb.height() * 4);
        store->open(TRUE);
        store->copyToPixelBuffer(RGBA8, BBOX(0, 0, thumb.width() - 1, thumb.height() - 1),
                                 reinterpret_cast<char*>(bytes.data()), TRUE);
        store->close(TRUE);
        ASSERT_NO_FAILURE();
        for (int y = 0; y < thumb.height(); ++y)
            for (int x = 0; x < thumb.width(); ++x) {
                const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * thumb.width() + x) * 4];
                expected.setPixel(x, y, qRgb(p[1], p[2], p[3]));
            }
    }
    const int W = thumb.width(), H = thumb.height();
    const int cx = 100 * W / 800, cy = H * 75 / 600;
    const LocatorRect want{std::max(cx - 200 * W / 800 / 2, 0), std::max(cy - H * 150 / 600 / 2, 0),
                           cx + 200 * W / 800 / 2, cy + H * 150 / 600 / 2};
    ASSERT_EQ(viewRect(), want);
    for (int y = want.top; y < want.bottom; ++y)
        for (int x = want.left; x < want.right; ++x)
            if (x == want.left || x == want.right - 1 || y == want.top || y == want.bottom - 1)
                expected.setPixel(x, y, expected.pixel(x, y) ^ 0x00FFFFFFu);
    const QImage grabbed = uitest::grabRgba(locator_->thumbnailArea());
    EXPECT_TRUE(imagesMatch(uitest::viewOf(grabbed), uitest::viewOf(expected.convertToFormat(QImage::Format_RGBA8888)),
                            0, "locator_area"));

    // Drag from inside the rectangle far to the right and down.
    QWidget* area = locator_->thumbnailArea();
    const QPoint press((want.left + want.right) / 2, (want.top + want.bottom) / 2);
    // The pan cursor over the rectangle only.
    QTest::mouseMove(area, QPoint(W - 1, H - 1));
    EXPECT_FALSE(area->testAttribute(Qt::WA_SetCursor));
    QTest::mouseMove(area, press);
    EXPECT_TRUE(area->testAttribute(Qt::WA_SetCursor));
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_TRUE(locator_->image().m_bDragging);
    QTest::mouseMove(area, press + QPoint(1000, 1000));
    EXPECT_EQ(locator_->image().m_rectDrag.right, W);
    EXPECT_EQ(locator_->image().m_rectDrag.bottom, H);
    EXPECT_EQ(locator_->image().m_rectDrag.width(), want.width());
    const int right_end = 800 - window.view->viewport()->width();
    const int bottom_end = 600 - window.view->viewport()->height();
    EXPECT_EQ(window.view->horizontalScrollBar()->value(), right_end);
    EXPECT_EQ(window.view->verticalScrollBar()->value(), bottom_end);
    // While dragging the drag frame shows (dotted, two frames).
    const QImage during = uitest::grabRgba(area);
    EXPECT_NE(during, grabbed);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, press + QPoint(1000, 1000));
    EXPECT_FALSE(locator_->image().m_bDragging);
    EXPECT_GE(viewRect().right, W - 1) << "the rectangle follows the view at its edge";
    EXPECT_EQ(window.view->horizontalScrollBar()->value(), right_end);

    // Back past the top-left corner.
    const QPoint again((viewRect().left + viewRect().right) / 2, (viewRect().top + viewRect().bottom) / 2);
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, again);
    QTest::mouseMove(area, again - QPoint(1000, 1000));
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, again - QPoint(1000, 1000));
    EXPECT_LE(viewRect().left, 1);
    EXPECT_LE(viewRect().top, 1);
    EXPECT_EQ(window.view->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(window.view->verticalScrollBar()->value(), 0);

    // A press outside the rectangle starts nothing.
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(W - 1, H - 1));
    EXPECT_FALSE(locator_->image().m_bDragging);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(W - 1, H - 1));

    // No active view: grey, the size text emptied by the paint.
    EXPECT_FALSE(locator_->sizeText()->text().isEmpty());
    around_.active = nullptr;
    EXPECT_FALSE(locator_->IsActive());
    const QImage grey = uitest::grabRgba(area);
    bool all_grey = true;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) all_grey = all_grey && grey.pixel(x, y) == qRgb(192, 192, 192);
    EXPECT_TRUE(all_grey);
    EXPECT_TRUE(locator_->sizeText()->text().isEmpty());
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, again);
    EXPECT_FALSE(locator_->image().m_bDragging) << "an inactive locator takes no drag";
}

// Two windows: each gets back the area size it last had; a window that
// never had one gets its thumbnail's size.
TEST_F(LocatorTest, TwoWindowsRestoreTheirOwnAreaSizes) {
    makeLocator();
    LocatorWindow& first = openFileWindow(400, 300, 200, 150);
    LocatorWindow& second = openFileWindow(300, 400, 200, 150);
    activate(first.view);
    const QSize first_thumb = locator_->thumbnailSize();
    EXPECT_EQ(locator_->thumbnailArea()->size(), first_thumb);
    resizeArea(150, 100);
    EXPECT_EQ(first.view->m_rectLocator, QRect(0, 0, 150, 100));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(first.view, &out);

    activate(second.view);
    const QSize second_thumb = locator_->thumbnailSize();
    EXPECT_NE(second_thumb, first_thumb);
    EXPECT_EQ(locator_->thumbnailArea()->size(), second_thumb);
    EXPECT_EQ(locator_->shownPicture(), second.document->m_pPicture);
    resizeArea(90, 70);
    QApplication::sendEvent(second.view, &out);

    activate(first.view);
    EXPECT_EQ(locator_->thumbnailArea()->size(), QSize(150, 100));
    EXPECT_EQ(locator_->shownPicture(), first.document->m_pPicture);
    QApplication::sendEvent(first.view, &out);
    activate(second.view);
    EXPECT_EQ(locator_->thumbnailArea()->size(), QSize(90, 70));
    EXPECT_EQ(locator_->image().m_rectDest, QRect(0, 0, 90, 70));
}

// One palette for the process, the session's locator listener while it
// lives; the change broadcast and message 1025 update it; SavePosition
// writes "Locator" "PositionX" and "PositionY".
TEST_F(LocatorTest, RegistersWithTheSessionAndKeepsItsPosition) {
    EXPECT_EQ(CLocatorWnd::Instance(), nullptr);
    makeLocator();
    EXPECT_EQ(CLocatorWnd::Instance(), locator_.get());
    EXPECT_EQ(session_->viewChangeListener(CHANGE_LISTENER_ROLE::LOCATOR), locator_.get());
    LocatorWindow& window = openMemoryWindow(640, 480, 200, 150);
    around_.active = window.view;
    locator_->sizeText()->clear();
    session_->broadcastChange(CHANGE_PICTURE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(locator_->sizeText()->text(), "640 x 480");
    locator_->sizeText()->clear();
    EXPECT_EQ(platform::ui::sendMessage(locator_.get(), CLocatorWnd::MSG_UPDATE_FROM_VIEW, 0,
                                        reinterpret_cast<std::intptr_t>(window.view)),
              1);
    EXPECT_EQ(locator_->sizeText()->text(), "640 x 480");

    FakeProfile profile;
    locator_->setProfile(&profile);
    locator_->move(37, 41);
    locator_->saveState();
    EXPECT_EQ(locator_->savedPosition(), locator_->frameGeometry().topLeft());
    EXPECT_EQ((profile.values[{"Locator", "PositionX"}]), std::to_string(locator_->frameGeometry().x()));
    EXPECT_EQ((profile.values[{"Locator", "PositionY"}]), std::to_string(locator_->frameGeometry().y()));

    locator_.reset();
    EXPECT_EQ(CLocatorWnd::Instance(), nullptr);
    EXPECT_EQ(session_->viewChangeListener(CHANGE_LISTENER_ROLE::LOCATOR), nullptr);
    window.view->CenterOn(10, 10);  // no locator: nothing to tell
}
