// A recorded line opened in its option pane as the user waits for it
// (offscreen Qt, one thread): a lens over a 6000 x 4000 opaque
// photograph-like picture on its own file holds a Line operation; the lens
// editor's edit of that operation (the double click's road after the
// Operation List) until the Line Tool Options pane has painted (then
// cancelled, outside the timed region). Beside it the floor of opening a
// window: a bare dialog of the same template (178) built, shown and
// painted, once shown modeless (bare_dialog_ms) and once run modally until
// its loop runs and it has painted, as the pane is (bare_modal_ms).
// Counters: pane_ms, both floors, ratio = pane / bare_dialog, modal_ratio =
// pane / bare_modal (target at most 2) and the 100 ms target. Medians of interleaved rounds
// (GLIMMORA_BENCH_ROUNDS, default 7). BM_RecordedThresholdOpensInItsPane
// does the same for a threshold stroke, its two-page pane and template
// 20488.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/dialogs/toolpanes/level_brush_options_dlgs.h"
#include "app/dialogs/toolpanes/line_tool_options_dlg.h"
#include "app/lenses/lens_editor.h"
#include "bench_effect_dialog.h"
#include "bench_files.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/brushes/line_brush.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/paint/line_tool_op.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_map.h"
#include "support/smooth_picture.h"

namespace {

using namespace benchpics;
using namespace benchdlg;
using app::dialogs::toolpanes::CLineToolOptionsDlg;

// A line operation holding its own line brush.
class BenchLineOp : public LINE_TOOL_OP {
public:
    BenchLineOp() {
        auto* brush = new LINE_BRUSH;
        brush->setLineWidth(3);
        setBrushLink(brush);
        setLinksOwned(TRUE);
        setOpacity(0.8f);
    }
};

// A threshold stroke holding its own round brush.
class BenchThresholdOp : public CONVERT_TO_BW_OP {
public:
    BenchThresholdOp() {
        setBrushLink(new ELLIPSE_BRUSH);
        setLinksOwned(TRUE);
        setOpacity(0.8f);
        setThreshold(100);
    }
};

// Runs work; once the Line pane's loop runs and it has painted, opened is
// called; then the pane is cancelled.
template <class Shown = CLineToolOptionsDlg>
bool whenPaneOpens(const std::function<void()>& work, const std::function<void()>& opened) {
    bool came = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* pane = dynamic_cast<Shown*>(QApplication::activeModalWidget());
        if (!pane || !pane->isVisible() || came) return;
        came = true;
        pane->repaint();
        opened();
        pane->command(platform::ui::ID_CANCEL);
    });
    watch.start();
    platform::ui::runAbsorbingUserException(work);
    clearError();
    return came;
}

void BM_RecordedLineOpensInItsPane(benchmark::State& state) {
    benchQtApplication();
    std::vector<u8> argb = opaqueSmoothPicture(PW, PH, 67);
    DialogPicture window(benchFilesFolder() + "glimmora_tool_pane.vtl", PW, PH, argb);
    argb.clear();
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    PICTURE* picture = window.picture.get();
    LENS* lens = nullptr;
    picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(400, 300), LONG_POINT(5600, 3700)), "bench"), &lens);
    if (!lens || benchFailed("lens")) {
        state.SkipWithError("no lens");
        return;
    }
    BenchLineOp line;
    app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
    if (!whenPaneOpens([&] { editor.EditBrushOperation(LINE_TOOL_OP::KIND, &line, lens); }, [] {})) {
        state.SkipWithError("the edit opened no Line Tool Options pane");
        return;
    }
    std::vector<double> pane, bare, bare_modal;
    const int count = rounds(7);
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < 3; ++k) {
            const int which = (k + r) % 3;
            if (which == 2) {
                const Clock::time_point t0 = Clock::now();
                double took = 0;
                platform::ui::Dialog dialog(CLineToolOptionsDlg::paneTemplate(), window.view);
                whenPaneOpens<platform::ui::Dialog>([&] { dialog.runModal(); }, [&] { took = secondsSince(t0); });
                bare_modal.push_back(took);
            } else if (which == 0) {
                const Clock::time_point t0 = Clock::now();
                double took = 0;
                whenPaneOpens([&] { editor.EditBrushOperation(LINE_TOOL_OP::KIND, &line, lens); },
                              [&] { took = secondsSince(t0); });
                pane.push_back(took);
            } else {
                const Clock::time_point t0 = Clock::now();
                platform::ui::Dialog dialog(CLineToolOptionsDlg::paneTemplate(), window.view);
                dialog.showModeless();
                dialog.repaint();
                bare.push_back(secondsSince(t0));
                dialog.endDialog(2);
            }
        }
        QApplication::processEvents();
    }
    const double pane_ms = median(pane) * 1e3, bare_ms = median(bare) * 1e3, modal_ms = median(bare_modal) * 1e3;
    state.counters["pane_ms"] = pane_ms;
    state.counters["bare_dialog_ms"] = bare_ms;
    state.counters["bare_modal_ms"] = modal_ms;
    state.counters["ratio"] = pane_ms / bare_ms;
    state.counters["modal_ratio"] = pane_ms / modal_ms;
    state.counters["target_ms"] = 100;
    for (auto _ : state) {
    }
}
BENCHMARK(BM_RecordedLineOpensInItsPane)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same road for a recorded threshold stroke and its two-page Threshold
// Brush Options pane (template 20488), beside a bare dialog of 20488.
void BM_RecordedThresholdOpensInItsPane(benchmark::State& state) {
    using app::dialogs::toolpanes::CThresholdBrushOptionsDlg;
    benchQtApplication();
    std::vector<u8> argb = opaqueSmoothPicture(PW, PH, 71);
    DialogPicture window(benchFilesFolder() + "glimmora_threshold_pane.vtl", PW, PH, argb);
    argb.clear();
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    PICTURE* picture = window.picture.get();
    LENS* lens = nullptr;
    picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(400, 300), LONG_POINT(5600, 3700)), "bench"), &lens);
    if (!lens || benchFailed("lens")) {
        state.SkipWithError("no lens");
        return;
    }
    BenchThresholdOp threshold;
    app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
    const auto edit = [&] { editor.EditBrushOperation(CONVERT_TO_BW_OP::KIND, &threshold, lens); };
    if (!whenPaneOpens<CThresholdBrushOptionsDlg>(edit, [] {})) {
        state.SkipWithError("the edit opened no Threshold Brush Options pane");
        return;
    }
    std::vector<double> pane, bare, bare_modal;
    const int count = rounds(7);
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < 3; ++k) {
            const int which = (k + r) % 3;
            const Clock::time_point t0 = Clock::now();
            if (which == 2) {
                double took = 0;
                platform::ui::Dialog dialog(CThresholdBrushOptionsDlg::paneTemplate(), window.view);
                whenPaneOpens<platform::ui::Dialog>([&] { dialog.runModal(); }, [&] { took = secondsSince(t0); });
                bare_modal.push_back(took);
            } else if (which == 0) {
                double took = 0;
                whenPaneOpens<CThresholdBrushOptionsDlg>(edit, [&] { took = secondsSince(t0); });
                pane.push_back(took);
            } else {
                platform::ui::Dialog dialog(CThresholdBrushOptionsDlg::paneTemplate(), window.view);
                dialog.showModeless();
                dialog.repaint();
                bare.push_back(secondsSince(t0));
                dialog.endDialog(2);
            }
        }
        QApplication::processEvents();
    }
    const double pane_ms = median(pane) * 1e3, bare_ms = median(bare) * 1e3, modal_ms = median(bare_modal) * 1e3;
    state.counters["pane_ms"] = pane_ms;
    state.counters["bare_dialog_ms"] = bare_ms;
    state.counters["bare_modal_ms"] = modal_ms;
    state.counters["ratio"] = pane_ms / bare_ms;
    state.counters["modal_ratio"] = pane_ms / modal_ms;
    state.counters["target_ms"] = 100;
    for (auto _ : state) {
    }
}
BENCHMARK(BM_RecordedThresholdOpensInItsPane)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
