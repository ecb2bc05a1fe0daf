// The Brushes palette as the user waits for it (offscreen Qt, one thread):
//  - ToolChange: the tool manager's change between the Paint Brush and the
//    Bucket Fill (tool modes 0 and 3) through the option-pane holder, once
//    with the palette shown (its SetToolMode and Refresh run) and once
//    without a palette; tool_change_with_ms, tool_change_without_ms and the
//    palette's share (their difference), against 16 ms.
//  - ShapeSliderStep: one step of a slider drag on the Shape page (the hard
//    tip of at most the preview's size made and drawn, the preview
//    repainted), beside QPainter filling the same ellipse into an image of
//    the preview's size; step_ms, qpainter_ms, ratio, against 16 ms.
// Medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 7).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/option_pane_holder.h"
#include "app/controls/sliders.h"
#include "app/palettes/brush_sheet_pages.h"
#include "app/palettes/effect_brush_palettes.h"
#include "bench_effect_dialog.h"
#include "bench_files.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"

namespace {

using app::palettes::CBrushPaletteDlg;
using app::palettes::CShapePage;
using benchdlg::Clock;
using benchdlg::secondsSince;
using benchpics::median;
using benchpics::rounds;

constexpr int BP_PAINT = 160;
constexpr int BP_BUCKET = 136;
constexpr int BP_CHANGES = 50;

// The session with its brush box over a library in the bench folder, the
// tool manager and the option-pane holder as its tool UI.
struct BpSession {
    BpSession() : session(benchSession()), holder(&session) {
        benchQtApplication();
        ENGINE_THREADS::setThreadCount(1);
        session.data_dir = benchFilesFolder() + "brush_palette_data/";
        if (!session.viewToolManager()) tools = std::make_unique<TOOL_MANAGER>();
        box = std::make_unique<CBrushBox>();
        box->initialize();
        previous = session.viewBrushPaletteService();
        session.setBrushPaletteService(&holder);
    }
    ~BpSession() {
        CBrushPaletteDlg::destroy();
        session.setBrushPaletteService(previous);
        box.reset();
        theToolSettings().reset();
        clearError();
    }
    bool ok() const { return box && box->viewLibrary() && !statusFailed(); }

    SESSION& session;
    COptionPaneHolder holder;
    std::unique_ptr<TOOL_MANAGER> tools;
    std::unique_ptr<CBrushBox> box;
    BrushPaletteService* previous = nullptr;
};

CBrushPaletteDlg* bpShownPalette() {
    auto* palette = new CBrushPaletteDlg;
    palette->ShowPalette(nullptr);
    QApplication::processEvents();
    return palette;
}

// The seconds of one tool change, the median of BP_CHANGES.
double bpToolChanges(TOOL_MANAGER& manager) {
    std::vector<double> took;
    for (int i = 0; i < BP_CHANGES; ++i) {
        const Clock::time_point t0 = Clock::now();
        manager.selectTool(i % 2 ? BP_BUCKET : BP_PAINT);
        took.push_back(secondsSince(t0));
    }
    clearError();
    return median(took);
}

void BM_BrushPaletteShareOfAToolChange(benchmark::State& state) {
    BpSession bench;
    if (!bench.ok()) {
        state.SkipWithError("no brush box");
        return;
    }
    TOOL_MANAGER& manager = *bench.session.viewToolManager();
    std::vector<double> with, without;
    const int count = rounds(7);
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < 2; ++k) {
            if ((k + r) % 2 == 0) {
                CBrushPaletteDlg* palette = bpShownPalette();
                if (!bench.holder.hasBrushSheet()) {
                    state.SkipWithError("the palette is no brush sheet");
                    return;
                }
                with.push_back(bpToolChanges(manager));
                (void)palette;
                CBrushPaletteDlg::destroy();
            } else {
                without.push_back(bpToolChanges(manager));
            }
            QApplication::processEvents();
        }
    }
    const double with_ms = median(with) * 1e3, without_ms = median(without) * 1e3;
    state.counters["tool_change_with_ms"] = with_ms;
    state.counters["tool_change_without_ms"] = without_ms;
    state.counters["palette_share_ms"] = with_ms - without_ms;
    state.counters["target_ms"] = 16;
    for (auto _ : state) {
    }
}
BENCHMARK(BM_BrushPaletteShareOfAToolChange)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ShapeSliderStep(benchmark::State& state) {
    BpSession bench;
    if (!bench.ok()) {
        state.SkipWithError("no brush box");
        return;
    }
    CBrushPaletteDlg* palette = bpShownPalette();
    palette->sheet()->setCurrentWidget(palette->shapePage());
    QApplication::processEvents();
    CShapePage* page = palette->shapePage();
    CValueSlider* size = page ? page->slider(CShapePage::SIZE) : nullptr;
    QWidget* preview = page ? page->control(CShapePage::ID_PREVIEW) : nullptr;
    if (!size || !preview) {
        state.SkipWithError("no Shape page");
        return;
    }
    const QRect client = preview->contentsRect();
    std::vector<double> ours, peer;
    const int count = rounds(7);
    int step = 0;
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < 2; ++k) {
            std::vector<double> took;
            for (int i = 0; i < 40; ++i, ++step) {
                const int value = 40 + (step * 37) % 216;  // 40..255, beyond the preview too
                if ((k + r) % 2 == 0) {
                    size->SetPos(value);
                    const Clock::time_point t0 = Clock::now();
                    page->OnSliderDrag();
                    preview->repaint();
                    took.push_back(secondsSince(t0));
                } else {
                    const int side = std::min({value, client.width(), client.height()});
                    const Clock::time_point t0 = Clock::now();
                    QImage image(client.size(), QImage::Format_RGB32);
                    image.fill(Qt::white);
                    QPainter painter(&image);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(Qt::black);
                    painter.drawEllipse(QRectF((client.width() - side) / 2.0, (client.height() - side) / 2.0, side, side));
                    painter.end();
                    preview->repaint();
                    took.push_back(secondsSince(t0));
                }
            }
            ((k + r) % 2 == 0 ? ours : peer).push_back(median(took));
        }
    }
    page->OnSliderDrop();
    clearError();
    const double ours_ms = median(ours) * 1e3, peer_ms = median(peer) * 1e3;
    state.counters["step_ms"] = ours_ms;
    state.counters["qpainter_ms"] = peer_ms;
    state.counters["ratio"] = ours_ms / peer_ms;
    state.counters["target_ms"] = 16;
    for (auto _ : state) {
    }
}
BENCHMARK(BM_ShapeSliderStep)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
