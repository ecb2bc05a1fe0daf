// A 64-pixel scroll of the picture view at 100 %: the canvas moves its rows
// and renders the uncovered strips, the view paints them (the buffer's A, R,
// G, B pixels converted for the screen); a second measure paints the whole
// client area after the scroll. The peer paints the same client region of
// the picture with QPainter::drawImage. Two more peers take the same
// window path as the view: a bare widget that scrolls and paints its
// uncovered strips with drawImage, and the same inside a scroll area whose
// two bars move (most of a window scroll's time is Qt repainting the bars
// and flushing). Pictures:
// a smooth one that looks like a photograph and random bytes. Offscreen Qt,
// one thread.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QPaintEvent>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/view/vitrel_view.h"
#include "bench_qt.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/random_bytes.h"
#include "support/smooth_picture.h"

namespace {

constexpr int PICTURE_W = 3000, PICTURE_H = 2000;
constexpr int CLIENT_W = 1024, CLIENT_H = 768;
constexpr int STEP = 64;

std::vector<std::uint8_t> pictureBytes(bool smooth) {
    std::vector<std::uint8_t> bytes = smooth ? smoothPicture(PICTURE_W, PICTURE_H, RGBA8, 11)
                                             : randomBytes(std::size_t(PICTURE_W) * PICTURE_H * 4, 11);
    for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255;
    return bytes;
}

// A picture window of the view on a picture in memory, at 100 %, scrolled
// into the picture.
struct ViewWindow : BenchViewWindow {
    explicit ViewWindow(bool smooth) : BenchViewWindow(PICTURE_W, PICTURE_H, pictureBytes(smooth), CLIENT_W, CLIENT_H) {
        view->GetBred()->setZoom(0);
        QApplication::processEvents();
        view->OnScrollBy(QSize(512, 512));
        QApplication::processEvents();
    }
};

// The scroll as the window does it: the bars move, the screen's pixels and
// the canvas's rows move, the canvas renders the uncovered strips and the
// view paints them (the event loop's paint and flush).
void BM_ViewScroll64(benchmark::State& state) {
    benchQtApplication();
    ViewWindow window(state.range(0) != 0);
    int direction = 1;
    for (auto _ : state) {
        // Down and right, then back: every step uncovers 64-pixel strips.
        window.view->OnScrollBy(QSize(STEP * direction, STEP * direction));
        direction = -direction;
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * CLIENT_W * CLIENT_H);
    state.SetLabel(state.range(0) ? "smooth" : "random");
}
BENCHMARK(BM_ViewScroll64)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same scroll with the whole client area painted afterwards (the view's
// conversion of every buffer pixel), as the peer paints it.
void BM_ViewScroll64WholePaint(benchmark::State& state) {
    benchQtApplication();
    ViewWindow window(state.range(0) != 0);
    QImage screen(CLIENT_W, CLIENT_H, QImage::Format_RGB32);
    const QRect client(0, 0, CLIENT_W, CLIENT_H);
    int direction = 1;
    for (auto _ : state) {
        window.view->OnScrollBy(QSize(STEP * direction, STEP * direction));
        direction = -direction;
        QPainter painter(&screen);
        window.view->OnDraw(&painter, client);
        benchmark::DoNotOptimize(screen.constBits());
    }
    QApplication::processEvents();
    state.SetItemsProcessed(state.iterations() * CLIENT_W * CLIENT_H);
    state.SetLabel(state.range(0) ? "smooth" : "random");
}
BENCHMARK(BM_ViewScroll64WholePaint)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The view's own part of the scroll, without Qt's bars, backing store and
// event loop: the canvas scrolls its buffer and renders the uncovered
// strips, and the view paints those strips.
void BM_ViewScroll64CanvasAndStrips(benchmark::State& state) {
    benchQtApplication();
    ViewWindow window(state.range(0) != 0);
    QImage screen(CLIENT_W, CLIENT_H, QImage::Format_RGB32);
    const int w = window.view->GetDisplayWidth(), h = window.view->GetDisplayHeight();
    int direction = 1;
    for (auto _ : state) {
        window.view->GetCanvas()->scrollBy(STEP * direction, STEP * direction);
        const QRect across = direction > 0 ? QRect(0, h - STEP, w, STEP) : QRect(0, 0, w, STEP);
        const QRect down = direction > 0 ? QRect(w - STEP, 0, STEP, h - STEP) : QRect(0, STEP, STEP, h - STEP);
        direction = -direction;
        QPainter painter(&screen);
        window.view->OnDraw(&painter, across);
        window.view->OnDraw(&painter, down);
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.SetItemsProcessed(state.iterations() * CLIENT_W * CLIENT_H);
    state.SetLabel(state.range(0) ? "smooth" : "random");
}
BENCHMARK(BM_ViewScroll64CanvasAndStrips)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The peer: the same client region of the picture painted with drawImage,
// at the offset of the scroll.
void BM_QPainterDrawImage64(benchmark::State& state) {
    benchQtApplication();
    QImage source = benchScreenImage(pictureBytes(state.range(0) != 0), PICTURE_W, PICTURE_H);
    QImage screen(CLIENT_W, CLIENT_H, QImage::Format_RGB32);
    int offset = 0;
    for (auto _ : state) {
        offset = offset == 0 ? STEP : 0;
        QPainter painter(&screen);
        painter.drawImage(QPoint(0, 0), source, QRect(offset, offset, CLIENT_W, CLIENT_H));
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.SetItemsProcessed(state.iterations() * CLIENT_W * CLIENT_H);
    state.SetLabel(state.range(0) ? "smooth" : "random");
}
BENCHMARK(BM_QPainterDrawImage64)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The peer through the same window path: a bare widget that keeps the
// picture as a QImage and paints the exposed region with drawImage, scrolled
// 64 pixels each step with QWidget::scroll (Qt moves the backing store's
// pixels and repaints the uncovered strips), the event loop painting and
// flushing as for the view.
class ScrollPeerWidget : public QWidget {
public:
    explicit ScrollPeerWidget(QImage source) : source_(std::move(source)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void scrollStep(int d) {
        offset_ += QPoint(d, d);
        scroll(-d, -d);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        for (const QRect& rect : event->region())
            painter.drawImage(rect.topLeft(), source_, rect.translated(offset_));
    }

private:
    QImage source_;
    QPoint offset_{512, 512};
};

void BM_QtWidgetScroll64(benchmark::State& state) {
    benchQtApplication();
    QImage source = benchScreenImage(pictureBytes(state.range(0) != 0), PICTURE_W, PICTURE_H);
    ScrollPeerWidget widget(std::move(source));
    widget.resize(CLIENT_W, CLIENT_H);
    widget.show();
    QApplication::processEvents();
    int direction = 1;
    for (auto _ : state) {
        widget.scrollStep(STEP * direction);
        direction = -direction;
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * CLIENT_W * CLIENT_H);
    state.SetLabel(state.range(0) ? "smooth" : "random");
}
BENCHMARK(BM_QtWidgetScroll64)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same peer inside a scroll area with the view's bars: each step moves
// both bars by 64 (Qt repaints them in the window's style) and the area's
// viewport scrolls its pixels and paints the uncovered strips.
class ScrollAreaPeer : public QAbstractScrollArea {
public:
    explicit ScrollAreaPeer(QImage source) : source_(std::move(source)) {
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setAttribute(Qt::WA_NoSystemBackground);
        horizontalScrollBar()->setRange(0, source_.width() - CLIENT_W);
        verticalScrollBar()->setRange(0, source_.height() - CLIENT_H);
        horizontalScrollBar()->setValue(512);
        verticalScrollBar()->setValue(512);
    }
    void scrollStep(int d) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + d);
        verticalScrollBar()->setValue(verticalScrollBar()->value() + d);
    }

protected:
    void scrollContentsBy(int dx, int dy) override { viewport()->scroll(dx, dy); }
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(viewport());
        const QPoint at(horizontalScrollBar()->value(), verticalScrollBar()->value());
        for (const QRect& rect : event->region()) painter.drawImage(rect.topLeft(), source_, rect.translated(at));
    }

private:
    QImage source_;
};

void BM_QtScrollAreaScroll64(benchmark::State& state) {
    benchQtApplication();
    QImage source = benchScreenImage(pictureBytes(state.range(0) != 0), PICTURE_W, PICTURE_H);
    ScrollAreaPeer area(std::move(source));
    area.resize(CLIENT_W, CLIENT_H);
    area.show();
    QApplication::processEvents();
    int direction = 1;
    for (auto _ : state) {
        area.scrollStep(STEP * direction);
        direction = -direction;
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * CLIENT_W * CLIENT_H);
    state.SetLabel(state.range(0) ? "smooth" : "random");
}
BENCHMARK(BM_QtScrollAreaScroll64)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
