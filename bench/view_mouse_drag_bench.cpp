// A 200-step drag of the rectangle lens tool over a 4096 x 3072 picture at
// 100 % in an 800 x 600 picture window: each step is the view's mouse-move
// handler (the drag and motion events to the edit controller, the tool's
// outline drawn as inverting lines) and the event loop's repaint of what
// changed. The peer is a bare QWidget that shows the same picture as a QImage
// and paints the same rectangle outline over it at each step (its update of
// the old and new outline, then the same event loop). Reported: the median
// time of one step (median_ms). Offscreen Qt, one thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/pix_types.h"
#include "support/memory_pix_store.h"
#include "support/smooth_picture.h"

namespace {

constexpr int DRAG_PICTURE_W = 4096, DRAG_PICTURE_H = 3072;
constexpr int DRAG_CLIENT_W = 800, DRAG_CLIENT_H = 600;
constexpr int DRAG_STEPS = 200;
constexpr int RECTANGLE_TOOL = 166;
const QPoint DRAG_START(60, 50);

void ensureDragApplication() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "glimmora_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

const std::vector<std::uint8_t>& dragPictureBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b = smoothPicture(DRAG_PICTURE_W, DRAG_PICTURE_H, RGBA8, 17);
        for (std::size_t i = 0; i < b.size(); i += 4) b[i] = 255;
        return b;
    }();
    return bytes;
}

// The point of step i: down and right across the window, within it.
QPoint dragPoint(int i) { return DRAG_START + QPoint(3 * i, 2 * i); }

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

struct DragWindow {
    DragWindow() {
        SESSION& session = benchSession();
        if (!session.viewToolManager()) tools = std::make_unique<TOOL_MANAGER>();
        store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(DRAG_PICTURE_W, DRAG_PICTURE_H, RGBA8, 256, 256, 72.0f, nullptr, 1, FALSE, 255);
        std::vector<std::uint8_t> bytes = dragPictureBytes();
        store->putPixelBuffer(RGBA8, BBOX(0, 0, DRAG_PICTURE_W - 1, DRAG_PICTURE_H - 1),
                              reinterpret_cast<char*>(bytes.data()), FALSE);
        picture = std::make_unique<PICTURE>(DRAG_PICTURE_W, DRAG_PICTURE_H);
        picture->setDisplayStore(store.get());
        document = std::make_unique<app::document::CVitrelDoc>();
        document->m_pPicture = picture.get();
        host = std::make_unique<QWidget>();
        host->resize(DRAG_CLIENT_W, DRAG_CLIENT_H);
        view = new app::view::CVitrelView(document.get(), host.get());
        view->setGeometry(0, 0, DRAG_CLIENT_W, DRAG_CLIENT_H);
        host->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        view->GetBred()->setZoom(0);
        session.setCurrentBred(view->GetBred());
        session.viewToolManager()->selectTool(RECTANGLE_TOOL);
        clearError();
        QApplication::processEvents();
    }
    ~DragWindow() {
        if (TOOL_MANAGER* manager = benchSession().viewToolManager()) manager->setCurrentTool(nullptr);
        view->OnDestroy();
        host.reset();
        document.reset();
        picture->setDisplayStore(nullptr);
        picture.reset();
        store.reset();
        tools.reset();
    }
    std::unique_ptr<TOOL_MANAGER> tools;
    std::unique_ptr<MEMORY_PIX_STORE> store;
    std::unique_ptr<PICTURE> picture;
    std::unique_ptr<app::document::CVitrelDoc> document;
    std::unique_ptr<QWidget> host;
    app::view::CVitrelView* view = nullptr;
};

void BM_ViewRectangleDrag(benchmark::State& state) {
    ensureDragApplication();
    DragWindow window;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(DRAG_STEPS) * 16);
    for (auto _ : state) {
        window.view->OnLButtonDown(DRAG_START, Qt::NoModifier);
        QApplication::processEvents();
        for (int i = 1; i <= DRAG_STEPS; ++i) {
            const auto start = std::chrono::steady_clock::now();
            window.view->OnMouseMove(dragPoint(i), Qt::NoModifier);
            QApplication::processEvents();
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        // The outline is shown: its edge passes near the last point.
        const QPoint last = dragPoint(DRAG_STEPS);
        bool seen = false;
        for (int d = -2; d <= 2 && !seen; ++d)
            seen = window.view->IsOverlaySet(last.x() + d, (DRAG_START.y() + last.y()) / 2) ||
                   window.view->IsOverlaySet((DRAG_START.x() + last.x()) / 2, last.y() + d);
        if (!seen) state.SkipWithError("no outline drawn");
        window.view->OnLButtonUp(dragPoint(DRAG_STEPS), Qt::NoModifier);
        QApplication::processEvents();
        clearError();
    }
    state.counters["median_ms"] = medianOf(times);
    state.counters["moves"] = static_cast<double>(times.size());
}
BENCHMARK(BM_ViewRectangleDrag)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the picture as a QImage in a bare widget, the outline painted
// over it.
class DragPeerWidget : public QWidget {
public:
    DragPeerWidget() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        const std::vector<std::uint8_t>& bytes = dragPictureBytes();
        image = QImage(DRAG_PICTURE_W, DRAG_PICTURE_H, QImage::Format_RGB32);
        for (int y = 0; y < DRAG_PICTURE_H; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            const std::uint8_t* p = bytes.data() + std::size_t(y) * DRAG_PICTURE_W * 4;
            for (int x = 0; x < DRAG_PICTURE_W; ++x) row[x] = qRgb(p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]);
        }
    }
    void setOutline(const QRect& r) {
        const QRect old = outline;
        outline = r;
        // The old and new outline's edges.
        update(old.adjusted(-1, -1, 1, 1));
        update(outline.adjusted(-1, -1, 1, 1));
    }
    QImage image;
    QRect outline;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        for (const QRect& r : event->region()) painter.drawImage(r.topLeft(), image, r);
        if (!outline.isEmpty()) {
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.setPen(QColor(255, 255, 255));
            painter.drawRect(outline);
        }
    }
};

void BM_QWidgetRectangleOutline(benchmark::State& state) {
    ensureDragApplication();
    DragPeerWidget peer;
    peer.resize(DRAG_CLIENT_W, DRAG_CLIENT_H);
    peer.show();
    QApplication::processEvents();
    std::vector<double> times;
    for (auto _ : state) {
        peer.setOutline(QRect());
        QApplication::processEvents();
        for (int i = 1; i <= DRAG_STEPS; ++i) {
            const auto start = std::chrono::steady_clock::now();
            peer.setOutline(QRect(DRAG_START, dragPoint(i)).normalized());
            QApplication::processEvents();
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }
    state.counters["median_ms"] = medianOf(times);
    state.counters["moves"] = static_cast<double>(times.size());
}
BENCHMARK(BM_QWidgetRectangleOutline)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
