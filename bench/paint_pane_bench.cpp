// A recorded paint stroke opened in its option pane as the user waits for
// it (offscreen Qt, one thread): a lens over a 6000 x 4000 opaque
// photograph-like picture on its own file holds a Paint operation (a soft
// round brush, a red colour); the lens editor's edit of it (the double
// click's road after the Operation List) until Paint Brush Options has
// painted with its original and result previews (then cancelled, outside
// the timed region). Beside it the floor: libvips vips_shrink of the
// picture to each of the two preview sizes plus a bare dialog of the same
// template (167) built, shown and painted. Counters: pane_ms, vips_ms (both
// shrinks), bare_dialog_ms, floor_ms, ratio = pane / floor (target at most
// 2) and the 100 ms target.
// Then, in the open pane, an H, S or B radio of the Color or Original row
// clicked until the Result preview has repainted: click_ms (median over
// the rounds' clicks, each changing the choice) against the 16 ms target.
// Medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 7).
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <functional>
#include <vector>

#include "app/controls/fill_condition_panel.h"
#include "app/dialogs/toolpanes/paint_brush_options_dlg.h"
#include "app/lenses/lens_editor.h"
#include "bench_effect_dialog.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_tool_pane.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"

namespace {

using namespace benchpics;
using namespace benchdlg;
using app::dialogs::toolpanes::CPaintBrushOptionsDlg;

// Seconds of one radio's click until the Result preview has repainted.
double pppClickSeconds(CPaintBrushOptionsDlg& pane, int id) {
    auto* radio = pane.controlAs<QAbstractButton>(id);
    QWidget* result = pane.control(CFillConditionPanel::ID_RESULT_PREVIEW);
    if (!radio || !result) return -1.0;
    const Clock::time_point t0 = Clock::now();
    radio->click();
    result->repaint();
    return secondsSince(t0);
}

void BM_RecordedPaintStrokeOpensInItsPane(benchmark::State& state) {
    benchQtApplication();
    OpeningPicture picture("glimmora_paint_pane.vtl", 73);
    if (!picture.window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    PICTURE* shown = picture.window.picture.get();
    LENS* lens = nullptr;
    shown->addLens(REGION::create(RECTANGLE::create(LONG_POINT(400, 300), LONG_POINT(5600, 3700)), "bench"), &lens);
    if (!lens || benchFailed("lens")) {
        state.SkipWithError("no lens");
        return;
    }
    ELLIPSE_BRUSH tip;
    tip.setTipSize(48.0f, 48.0f);
    tip.setSoftness(0.5f);
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    PAINT_OP paint;
    paint.setShapeAndBrush(nullptr, &tip);
    paint.setSource(&red);
    paint.setMediumName("Default");
    app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
    const auto open = [&] { editor.EditBrushOperation(PAINT_OP::KIND, &paint, lens); };
    // The clicks: H, S and B of the Color row, then of the Original row,
    // each a change of the choice before it.
    std::vector<double> clicks;
    const auto click = [&](CPaintBrushOptionsDlg& pane) {
        for (int row : {CFillConditionPanel::ID_COLOR_ROW, CFillConditionPanel::ID_ORIGINAL_ROW})
            for (int k = 0; k < 3; ++k) clicks.push_back(pppClickSeconds(pane, row + k));
    };
    if (benchpane::secondsToPane<CPaintBrushOptionsDlg>(open) < 0) {
        state.SkipWithError("the edit opened no Paint Brush Options pane");
        return;
    }
    QSize original, result;
    benchpane::previewSizesOf<CPaintBrushOptionsDlg>(original, result);
    benchpane::timePaneOpening(
        state, "pane_ms", picture, [&] { return benchpane::secondsToPane<CPaintBrushOptionsDlg>(open); },
        CPaintBrushOptionsDlg::paneTemplate(), original, result);
    for (int r = 0; r < rounds(7); ++r) benchpane::secondsToPane<CPaintBrushOptionsDlg>(open, click);
    bool all = !clicks.empty();
    for (double c : clicks) all = all && c >= 0;
    if (!all) {
        state.SkipWithError("a radio of the fill condition was missing");
    } else {
        state.counters["click_ms"] = median(clicks) * 1e3;
        state.counters["click_target_ms"] = 16;
    }
    for (auto _ : state) {
    }
}
BENCHMARK(BM_RecordedPaintStrokeOpensInItsPane)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
