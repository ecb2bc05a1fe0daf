// The picture view over a real session and canvas: coordinate spaces at
// zoom levels, centring and the margin clamp, the lowest canvas, the paint
// (A, R, G, B converted; an empty clip paints nothing; grabs at levels -3, 0
// and 3 against the picture), inverting lines, the handle layout and the
// cursor table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/key_state.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

using namespace app::view;
using app::document::CVitrelDoc;

namespace {

// A session, a picture of w x h smooth opaque pixels in memory, its
// document and a view of it inside a host window of the given client size.
class ViewTest : public SessionScratchTest {
protected:
    void TearDown() override {
        session_->setCurrentTool(nullptr);
        platform::setKeyState(nullptr);
        closeView();
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        SessionScratchTest::TearDown();
    }
    void open(int w, int h, int client_w, int client_h) {
        width_ = w;
        height_ = h;
        store_ = std::make_unique<MEMORY_PIX_STORE>();
        store_->_create(w, h, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        ASSERT_NO_FAILURE();
        pixels_ = smoothPicture(w, h, RGBA8, 5);
        for (std::size_t i = 0; i < pixels_.size(); i += 4) pixels_[i] = 255;
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(pixels_.data()), FALSE);
        picture_ = std::make_unique<PICTURE>(w, h);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
        document_ = std::make_unique<CVitrelDoc>();
        document_->m_pPicture = picture_.get();
        host_ = std::make_unique<QWidget>();
        host_->resize(client_w, client_h);
        view_ = new CVitrelView(document_.get(), host_.get());
        view_->setGeometry(0, 0, client_w, client_h);
        host_->show();
        QApplication::processEvents();
        ASSERT_TRUE(view_->OnInitialUpdate());
        ASSERT_NO_FAILURE();
        ASSERT_NE(view_->GetCanvas(), nullptr);
        QApplication::processEvents();
    }
    void closeView() {
        if (view_) view_->OnDestroy();
        host_.reset();
        view_ = nullptr;
        document_.reset();
    }
    void zoom(std::int32_t level) {
        view_->GetBred()->setZoom(level);
        ASSERT_NO_FAILURE();
        QApplication::processEvents();
    }
    // Scrolls to (x, y) the way the bars do.
    void scrollTo(int x, int y) {
        const QPoint at(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());
        view_->OnScrollBy(QSize(x - at.x(), y - at.y()));
        ASSERT_NO_FAILURE();
    }
    // The picture's pixel (x, y) as the screen shows it.
    QRgb pictureRgb(int x, int y) const {
        const std::uint8_t* p = pixels_.data() + 4 * (static_cast<std::size_t>(y) * width_ + x);
        return qRgb(p[1], p[2], p[3]);
    }
    QImage grab() {
        view_->viewport()->repaint();
        return view_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::unique_ptr<MEMORY_PIX_STORE> store_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<CVitrelDoc> document_;
    std::unique_ptr<QWidget> host_;
    CVitrelView* view_ = nullptr;
};

// Level 1 (200 %): the client point (100, 60) of an uncentred window
// scrolled to (400, 0) is the picture point (250, 30); at level -3 (25 %)
// it is (2000, 240). The canvas scrolled with the bars.
TEST_F(ViewTest, ClientToPictureAtZoomLevels) {
    open(4000, 1000, 300, 200);
    struct CASE {
        std::int32_t level;
        QPoint expected;
    };
    for (const CASE& c : {CASE{1, {250, 30}}, CASE{-3, {2000, 240}}, CASE{0, {500, 60}}}) {
        SCOPED_TRACE(c.level);
        zoom(c.level);
        scrollTo(0, 0);
        scrollTo(400, 0);
        EXPECT_EQ(view_->GetCenterOffset(), QPoint(0, 0));
        EXPECT_EQ(view_->horizontalScrollBar()->value(), 400);
        EXPECT_EQ(view_->GetCanvas()->viewZoomedViewBBox().left, 400);
        EXPECT_EQ(view_->ClientToPicture(QPoint(100, 60), false), c.expected);
        EXPECT_EQ(CVitrelView::ScrolledToPicture(QPoint(500, 60), c.level), c.expected);
    }
}

// A picture smaller than the window is centred at (client - extent) / 2;
// a click in the grey margin is clamped to the nearest picture pixel; a
// window smaller than the picture has no offsets again, and the canvas is
// never lower than 84 pixels.
TEST_F(ViewTest, CentringMarginClampAndLowestCanvas) {
    open(100, 50, 301, 200);
    const QSize client = view_->viewport()->size();
    EXPECT_EQ(view_->GetExtent(), QSize(100, 50));
    EXPECT_EQ(view_->GetCenterOffset(), QPoint((client.width() - 100) / 2, (client.height() - 50) / 2));
    EXPECT_EQ(view_->ClientToPicture(QPoint(0, 0), true), QPoint(0, 0));
    EXPECT_EQ(view_->ClientToPicture(QPoint(client.width() - 1, client.height() - 1), true), QPoint(99, 49));
    EXPECT_EQ(view_->ClientToPicture(view_->GetCenterOffset() + QPoint(7, 9), true), QPoint(7, 9));
    // Centred by the canvas the same way: the picture's first pixel lies at
    // the offsets in the display buffer.
    const QImage shown = grab();
    EXPECT_EQ(shown.pixel(view_->GetCenterOffset()), pictureRgb(0, 0));

    host_->resize(90, 30);
    view_->setGeometry(0, 0, 90, 30);
    QApplication::processEvents();
    EXPECT_EQ(view_->GetCenterOffset().x(), 0);
    EXPECT_GE(view_->GetDisplayHeight(), MIN_CANVAS_HEIGHT);
    EXPECT_EQ(view_->GetCanvas()->viewZoomedViewBBox().viewHeight(), view_->GetDisplayHeight());
    EXPECT_EQ(view_->GetDisplayHeight(), MIN_CANVAS_HEIGHT);
}

// A client lower than the lowest canvas (a window whose bars took its room):
// the canvas centres the picture in its own height, and the client point the
// view maps to a picture pixel is the point that pixel is drawn at, on a
// picture lower than the client and on one between the two heights.
TEST_F(ViewTest, ALowClientMapsToThePixelDrawnThere) {
    struct LOW_CASE {
        int picture_h, client_h;
    };
    for (const LOW_CASE& c : {LOW_CASE{32, 80}, LOW_CASE{30, 40}, LOW_CASE{50, 85}, LOW_CASE{80, 62},
                              LOW_CASE{30, 86}, LOW_CASE{30, 123}}) {
        SCOPED_TRACE("picture " + std::to_string(c.picture_h) + " rows, client " + std::to_string(c.client_h));
        ASSERT_NO_FATAL_FAILURE(open(60, c.picture_h, 150, c.client_h));
        const int port = view_->viewport()->height(), canvas = std::max(port, 84);
        const int centre_y = c.picture_h < canvas ? (canvas - c.picture_h) / 2 : 0;
        EXPECT_EQ(view_->GetDisplayHeight(), canvas);
        EXPECT_EQ(-view_->GetCanvas()->viewZoomedViewBBox().top, centre_y);
        EXPECT_EQ(view_->GetCenterOffset().y(), centre_y);
        const QImage shown = grab();
        for (const QPoint pixel : {QPoint(7, 9), QPoint(59, 0), QPoint(0, std::min(port - centre_y, c.picture_h) - 1)}) {
            const QPoint at = view_->ScrolledToClient(pixel);
            ASSERT_TRUE(shown.rect().contains(at));
            EXPECT_EQ(view_->ClientToPicture(at, false), pixel);
            EXPECT_EQ(shown.pixel(at), pictureRgb(pixel.x(), pixel.y())) << pixel.x() << "," << pixel.y();
        }
        closeView();
    }
}

// Paint copies the buffer's A, R, G, B pixels as R, G, B; an empty clip
// paints nothing at all.
TEST_F(ViewTest, PaintConvertsAndEmptyClipPaintsNothing) {
    open(40, 30, 120, 100);
    QImage converted;
    view_->ConvertDisplayPixels(QRect(0, 0, view_->GetDisplayWidth(), view_->GetDisplayHeight()), &converted);
    const std::uint8_t* bits = view_->GetDisplayBits();
    for (int y = 0; y < view_->GetDisplayHeight(); y += 7)
        for (int x = 0; x < view_->GetDisplayWidth(); x += 5) {
            const std::uint8_t* p = bits + 4 * (static_cast<std::size_t>(y) * view_->GetDisplayWidth() + x);
            ASSERT_EQ(converted.pixel(x, y), qRgb(p[1], p[2], p[3])) << x << "," << y;
        }

    QImage target(50, 40, QImage::Format_RGB32);
    target.fill(Qt::magenta);
    const QImage before = target;
    const int paints = view_->GetPaintCount();
    {
        QPainter painter(&target);
        view_->OnDraw(&painter, QRect());
    }
    EXPECT_EQ(view_->GetPaintCount(), paints);
    EXPECT_EQ(target, before);
}

// A paint straight into a raster image (32-bit formats, a painter moved by
// whole pixels) gives what the banded copy gives (a painter with a clip of
// its own), inverted lines, handles and the background beyond the buffer
// included, over bands of several rows; nothing outside the clip changes.
TEST_F(ViewTest, PaintIntoImageMatchesBandedCopy) {
    open(300, 200, 300, 220);
    TestOpSettings layout;
    layout.kind = 101;
    TestOp tool(layout);
    session_->setCurrentTool(&tool);
    view_->setHandleBox(BBOX(20, 10, 60, 50), FALSE);
    view_->showHandles();
    const LONG_POINT line[3] = {{10, 10}, {120, 90}, {120, 190}};
    view_->drawLines(line, 3, 1, 0);
    ASSERT_TRUE(view_->AreHandlesInverted());
    // The clip reaches past the display buffer's right and bottom.
    const QRect clip(5, 3, view_->GetDisplayWidth() + 10, view_->GetDisplayHeight() + 6);
    const QPoint shift(7, 4);
    auto paint = [&](QImage::Format format, bool own_clip) {
        QImage target(clip.right() + 1 + shift.x() + 3, clip.bottom() + 1 + shift.y() + 2, format);
        target.fill(Qt::magenta);
        QPainter painter(&target);
        painter.translate(shift);
        if (own_clip) painter.setClipRect(QRect(QPoint(0, 0), target.size()));
        view_->OnDraw(&painter, clip);
        painter.end();
        return target.convertToFormat(QImage::Format_RGB32);
    };
    const QImage banded = paint(QImage::Format_RGB32, true);
    EXPECT_EQ(banded.pixel(shift + QPoint(view_->GetDisplayWidth() + 2, 20)), qRgb(192, 192, 192));
    EXPECT_EQ(banded.pixel(shift + clip.topLeft() - QPoint(1, 1)), QColor(Qt::magenta).rgb());
    for (QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(paint(format, false), banded);
    }
    view_->hideHandles();
    session_->setCurrentTool(nullptr);
}

// A zoom out from the far corner: the canvas keeps the view it placed (on
// the picture, at the zoom's centre as far as the picture allows) rather
// than follow the bars clamping their old position to the smaller range;
// the bars show its position and the screen the picture there.
TEST_F(ViewTest, ZoomOutFromTheFarCornerStaysOnThePicture) {
    open(400, 300, 200, 150);
    zoom(1);
    const QSize client = view_->viewport()->size();
    scrollTo(800 - client.width(), 600 - client.height());
    ASSERT_EQ(view_->GetCanvas()->viewZoomedViewBBox().right, 799);
    zoom(0);
    const BBOX view = view_->GetCanvas()->viewZoomedViewBBox();
    EXPECT_EQ(view.right, 398);
    EXPECT_EQ(view.bottom, 298);
    EXPECT_EQ(view_->horizontalScrollBar()->value(), view.left);
    EXPECT_EQ(view_->verticalScrollBar()->value(), view.top);
    const QImage shown = grab();
    for (int y = 0; y < client.height(); y += 7)
        for (int x = 0; x < client.width(); x += 5)
            ASSERT_EQ(shown.pixel(x, y), pictureRgb(view.left + x, view.top + y)) << x << "," << y;
}

// Grabs of the view at levels -3, 0 and 3 against the picture: at 0 and 3
// each display pixel is the picture pixel under it (a 4 x 4 block at 3); at
// -3 each is one of the 4 x 4 picture pixels it stands for. Outside the
// picture the background grey.
TEST_F(ViewTest, GoldenGrabsAtLevels) {
    open(96, 64, 200, 150);
    for (std::int32_t level : {0, 3, -3}) {
        SCOPED_TRACE(level);
        zoom(level);
        scrollTo(0, 0);
        const QImage shown = grab();
        const QPoint centre = view_->GetCenterOffset();
        const QSize extent = view_->GetExtent();
        QImage expected(shown.size(), QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QPoint s(x - centre.x(), y - centre.y());
                if (s.x() < 0 || s.y() < 0 || s.x() >= extent.width() || s.y() >= extent.height()) {
                    expected.setPixel(x, y, qRgb(192, 192, 192));
                    continue;
                }
                const QPoint p = CVitrelView::ScrolledToPicture(s + QPoint(view_->horizontalScrollBar()->value(),
                                                                           view_->verticalScrollBar()->value()),
                                                                level);
                expected.setPixel(x, y, pictureRgb(std::min(p.x(), width_ - 1), std::min(p.y(), height_ - 1)));
            }
        }
        if (level == -3) {
            // Reduced pictures are filtered: each pixel within the range of
            // the 4 x 4 block it stands for.
            for (int y = centre.y(); y < centre.y() + extent.height(); ++y)
                for (int x = centre.x(); x < centre.x() + extent.width(); ++x) {
                    const QRgb got = shown.pixel(x, y);
                    const int px = (x - centre.x()) * 4, py = (y - centre.y()) * 4;
                    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
                    for (int dy = 0; dy < 4; ++dy)
                        for (int dx = 0; dx < 4; ++dx) {
                            const QRgb c = pictureRgb(std::min(px + dx, width_ - 1), std::min(py + dy, height_ - 1));
                            const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
                            for (int k = 0; k < 3; ++k) {
                                low[k] = std::min(low[k], v[k]);
                                high[k] = std::max(high[k], v[k]);
                            }
                        }
                    const int g[3] = {qRed(got), qGreen(got), qBlue(got)};
                    for (int k = 0; k < 3; ++k) {
                        ASSERT_GE(g[k], low[k] - 1) << x << "," << y;
                        ASSERT_LE(g[k], high[k] + 1) << x << "," << y;
                    }
                    expected.setPixel(x, y, got);
                }
        }
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(shown.constBits(), shown.width(), shown.height(), 4,
                                                shown.bytesPerLine()),
                                GOLDEN_VIEW::of(expected.constBits(), expected.width(), expected.height(), 4,
                                                expected.bytesPerLine()),
                                0, "level" + std::to_string(level)));
    }
}

// Inverting lines drawn twice leave the screen as it was.
TEST_F(ViewTest, InvertingLinesDrawnTwiceRestore) {
    open(64, 64, 160, 120);
    const QImage before = grab();
    const LONG_POINT line[3] = {{10, 10}, {60, 40}, {60, 80}};
    view_->drawLines(line, 3, 1, 0);
    EXPECT_TRUE(view_->IsOverlaySet(10, 10));
    EXPECT_TRUE(view_->IsOverlaySet(60, 60));
    const QImage drawn = grab();
    EXPECT_EQ(drawn.pixel(60, 60), before.pixel(60, 60) ^ 0x00FFFFFFu);
    view_->drawLines(line, 3, 1, 0);
    EXPECT_EQ(grab(), before);
}

// A request from the bars puts the canvas in scrolling mode and the end of
// the scroll takes it out; a click on a bar ends its scroll at once.
TEST_F(ViewTest, ScrollingModeOfTheCanvas) {
    open(400, 300, 160, 120);
    zoom(0);
    view_->OnScroll(scrollCode(SCROLL_LINE_DOWN, SCROLL_NONE), 0);
    EXPECT_FALSE(view_->GetCanvas()->viewLastScrollEnd());
    view_->OnScroll(scrollCode(SCROLL_END, SCROLL_NONE), 0);
    EXPECT_TRUE(view_->GetCanvas()->viewLastScrollEnd());
    view_->OnScroll(scrollCode(SCROLL_NONE, SCROLL_PAGE_DOWN), 0);
    EXPECT_FALSE(view_->GetCanvas()->viewLastScrollEnd());
    view_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(view_->GetCanvas()->viewLastScrollEnd());
    ASSERT_NO_FAILURE();
}

// A scroll moves the screen, the inverting lines with it, and shows the
// picture scrolled: the grab after a scroll by (24, 16) is the picture at
// that position, the line 24 pixels further left and 16 higher.
TEST_F(ViewTest, ScrollMovesPictureAndLines) {
    open(400, 300, 160, 120);
    zoom(0);
    scrollTo(0, 0);
    QApplication::processEvents();
    const LONG_POINT line[2] = {{40, 30}, {40, 90}};
    view_->drawLines(line, 2, 1, 0);
    const QImage before = grab();
    ASSERT_TRUE(view_->OnScrollBy(QSize(24, 16)));
    QApplication::processEvents();
    EXPECT_TRUE(view_->IsOverlaySet(16, 50));
    EXPECT_FALSE(view_->IsOverlaySet(40, 50));
    const QImage after = grab();
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 130; x += 7) {
            const QRgb expected = pictureRgb(x + 24, y + 16) ^ (view_->IsOverlaySet(x, y) ? 0x00FFFFFFu : 0u);
            ASSERT_EQ(after.pixel(x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(after.pixel(16, 50), before.pixel(40, 66));
}

// The layout tool's handle box: shown, the eight squares appear inverted at
// the box's corners and edge middles (scrolled to client); hidden, the
// screen is as before; a paint in between keeps them drawn once.
TEST_F(ViewTest, HandleBoxShownAndHidden) {
    open(300, 200, 200, 150);
    TestOpSettings layout;
    layout.kind = 101;
    TestOp tool(layout);
    session_->setCurrentTool(&tool);
    const QImage before = grab();
    view_->setHandleBox(BBOX(20, 10, 60, 50), FALSE);
    view_->showHandles();
    ASSERT_TRUE(view_->AreHandlesInverted());
    QImage shown = grab();
    shown = grab();
    const QRect* handles = view_->GetHandleRects();
    EXPECT_EQ(handles[8], QRect(10, 20, 50, 30));
    EXPECT_EQ(handles[0], QRect(7, 17, 6, 6));
    for (int i = 0; i < 8; ++i) {
        const QPoint corner = view_->ScrolledToClient(handles[i].topLeft()) + QPoint(1, 1);
        EXPECT_EQ(shown.pixel(corner), before.pixel(corner) ^ 0x00FFFFFFu) << i;
    }
    EXPECT_EQ(shown.pixel(35, 35), before.pixel(35, 35));
    view_->hideHandles();
    EXPECT_EQ(grab(), before);
    session_->setCurrentTool(nullptr);
}

// The cursor through the view: the tool's kind and the keys the keyboard
// holds inside the picture, the arrow outside it.
TEST_F(ViewTest, CursorFollowsToolKeysAndPicture) {
    struct HELD : platform::KeyState {
        bool isControlDown() const override { return control; }
        bool control = false;
    } held;
    platform::setKeyState(&held);
    open(60, 40, 200, 150);
    TestOpSettings move;
    move.kind = 65;
    TestOp tool(move);
    session_->setCurrentTool(&tool);
    const QPoint inside = view_->GetCenterOffset() + QPoint(5, 5);
    view_->UpdateCursor(inside);
    EXPECT_EQ(view_->GetCursorResource(), 216);
    view_->UpdateCursor(QPoint(1, 1));
    EXPECT_EQ(view_->GetCursorResource(), CURSOR_DEFAULT);
    held.control = true;
    view_->UpdateCursor(QPoint(1, 1));
    EXPECT_EQ(view_->GetCursorResource(), CURSOR_ZOOM_IN) << "with Control the whole client area counts";
    platform::setKeyState(nullptr);
    session_->setCurrentTool(nullptr);
}

// Activating a view makes its edit window the session's current one and
// broadcasts 'PICc'; closing the view closes its window.
TEST_F(ViewTest, ActivationMakesTheWindowCurrent) {
    open(40, 30, 120, 100);
    BRED* first = view_->GetBred();
    PICTURE other_picture(20, 10);
    CVitrelDoc other_document;
    other_document.m_pPicture = &other_picture;
    auto* other = new CVitrelView(&other_document, host_.get());
    other->setGeometry(0, 0, 120, 100);
    other->show();
    ASSERT_TRUE(other->OnInitialUpdate());
    BRED* current = nullptr;
    session_->viewCurrentBred(&current);
    EXPECT_EQ(current, other->GetBred());
    const std::size_t told = session_->broadcast_changes.size();
    view_->OnActivateView(true);
    ASSERT_NO_FAILURE();
    session_->viewCurrentBred(&current);
    EXPECT_EQ(current, first);
    ASSERT_GT(session_->broadcast_changes.size(), told);
    EXPECT_EQ(session_->broadcast_changes.back(), CHANGE_PICTURE);
    other->OnDestroy();
    EXPECT_EQ(other->GetBred(), nullptr);
    EXPECT_EQ(session_->viewBredList()->viewCount(), 1);
    delete other;
}

// The handles of a 4 x 4 box (at the origin and inside) neither overlap nor
// have negative coordinates; neither do those of any box up to 20 x 20. A
// large box has 6 x 6 squares centred on its corners and edge middles.
TEST(HandleLayout, SmallBoxesDoNotOverlap) {
    for (int w = 1; w <= 20; ++w) {
        for (int h = 1; h <= 20; ++h) {
            for (QPoint at : {QPoint(0, 0), QPoint(10, 10)}) {
                QRect handles[9];
                layoutHandles(QRect(at, QSize(w, h)), handles);
                for (int i = 0; i < 8; ++i) {
                    EXPECT_GE(handles[i].left(), 0);
                    EXPECT_GE(handles[i].top(), 0);
                    for (int j = i + 1; j < 8; ++j)
                        EXPECT_FALSE(handles[i].intersects(handles[j]))
                            << w << "x" << h << " at " << at.x() << "," << at.y() << ": handles " << i << " and " << j;
                }
            }
        }
    }
    QRect handles[9];
    layoutHandles(QRect(100, 50, 40, 20), handles);
    const QRect expected[8] = {QRect(97, 47, 6, 6),  QRect(117, 47, 6, 6), QRect(137, 47, 6, 6),
                               QRect(137, 57, 6, 6), QRect(137, 67, 6, 6), QRect(117, 67, 6, 6),
                               QRect(97, 67, 6, 6),  QRect(97, 57, 6, 6)};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(handles[i], expected[i]) << i;
    EXPECT_EQ(handles[8], QRect(100, 50, 40, 20));
}

// The cursor by op kind and the modifier keys: Control alone zooms in,
// with Alt zooms out (not with Shift); Alt with Shift takes the plain one;
// 0 keeps the present cursor.
TEST(CursorTable, ByKindAndModifiers) {
    const CursorKeys none{}, alt{false, false, true, false}, shift{false, true, false, false},
        caps{false, false, false, true}, alt_shift{false, true, true, false}, control{true, false, false, false},
        control_alt{true, false, true, false}, control_shift{true, true, false, false};
    struct CASE {
        CursorOpState op;
        CursorKeys keys;
        std::int32_t expected;
    };
    auto kind = [](std::int32_t k) {
        CursorOpState s;
        s.kind = k;
        return s;
    };
    CursorOpState stroke = kind(56);
    stroke.tool_code = 172;
    stroke.stroke_kind = 2;
    CursorOpState brush = kind(56);
    brush.tool_code = 172;
    CursorOpState airbrush = kind(56);
    airbrush.tool_code = 174;
    CursorOpState scale = kind(72);
    scale.handle = 3;
    CursorOpState crop = kind(79);
    CursorOpState text = kind(60);
    text.over_text = true;
    CursorOpState layout = kind(101);
    CursorOpState layout_own = kind(101);
    layout_own.own_cursor = 230;
    const CASE cases[] = {
        {kind(1), none, 212},          {kind(1), caps, 195},         {kind(1), control, 244},
        {kind(1), control_alt, 254},   {kind(57), alt, 197},          {kind(57), shift, 198},
        {kind(57), alt_shift, 195},    {kind(57), control_shift, 198}, {kind(59), none, 243},
        {kind(59), caps, 242},         {kind(59), shift, 226},        {kind(62), alt, 223},
        {kind(10), caps, 104},         {kind(67), caps, 202},         {kind(71), alt, 194},
        {stroke, none, 199},           {brush, none, 248},            {airbrush, alt, 195},
        {kind(56), none, 0},           {scale, none, 235},            {scale, alt, 194},
        {scale, caps, 195},            {crop, alt, 253},              {text, none, 210},
        {kind(60), none, 207},         {kind(100), shift, 208},       {layout, none, 249},
        {layout_own, shift, 230},      {kind(81), none, 221},         {kind(90), caps, 234},
        {kind(999), none, 0},          {kind(77), none, 254},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.op.kind << " keys " << c.keys.control << c.keys.shift
                                        << c.keys.alt << c.keys.caps_lock);
        EXPECT_EQ(toolCursorResource(c.op, c.keys), c.expected);
    }
}

// The engine's named cursors are bound to the table: the arrow and the
// hourglass to their own, each other name to the plain cursor of an op kind
// the engine gives it (move 216, zoom in 244, zoom out 254).
TEST(CursorTable, EngineNamesBoundToTheTable) {
    EXPECT_EQ(resourceOfCursorName("arrow"), CURSOR_DEFAULT);
    EXPECT_EQ(resourceOfCursorName("hourglass"), CURSOR_BUSY);
    EXPECT_EQ(resourceOfCursorName("move"), 216);
    EXPECT_EQ(resourceOfCursorName("zoom_in"), CURSOR_ZOOM_IN);
    EXPECT_EQ(resourceOfCursorName("zoom_out"), CURSOR_ZOOM_OUT);
    EXPECT_EQ(resourceOfCursorName("erase"), 212);
    EXPECT_EQ(resourceOfCursorName("zoom"), 0);
}

}  // namespace
