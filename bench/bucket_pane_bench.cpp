// A recorded bucket fill opened in its option pane as the user waits for it
// (offscreen Qt, one thread): a lens over a 6000 x 4000 opaque
// photograph-like picture on its own file holds a Bucket Fill operation;
// the lens editor's edit of it (the double click's road after the
// Operation List) until Bucket Fill Tool Options has painted with its
// original and result previews (then cancelled, outside the timed region).
// Beside it the floor: libvips vips_shrink of the picture to each of the two
// preview sizes plus a bare dialog of the same template (211) built, shown
// and painted. Counters: pane_ms, vips_ms (both shrinks), bare_dialog_ms,
// floor_ms, ratio = pane / floor (target at most 2) and the 100 ms target.
// Medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 7).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

#include "app/dialogs/toolpanes/bucket_fill_options_dlg.h"
#include "app/lenses/lens_editor.h"
#include "bench_effect_dialog.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_tool_pane.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/paint/bucket_op.h"
#include "engine/pixels/color/color.h"

namespace {

using namespace benchpics;
using namespace benchdlg;
using app::dialogs::toolpanes::CBucketFillOptionsDlg;

double bppSecondsToPane(const std::function<void()>& work) {
    return benchpane::secondsToPane<CBucketFillOptionsDlg>(work);
}

void BM_RecordedBucketFillOpensInItsPane(benchmark::State& state) {
    benchQtApplication();
    OpeningPicture picture("glimmora_bucket_pane.vtl", 71);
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
    BUCKET_OP bucket;
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    bucket.setColor(&red);
    app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
    const auto open = [&] { editor.EditBrushOperation(BUCKET_OP::KIND, &bucket, lens); };
    if (bppSecondsToPane(open) < 0) {
        state.SkipWithError("the edit opened no Bucket Fill Tool Options pane");
        return;
    }
    QSize original, result;
    benchpane::previewSizesOf<CBucketFillOptionsDlg>(original, result);
    benchpane::timePaneOpening(state, "pane_ms", picture, [&] { return bppSecondsToPane(open); },
                               CBucketFillOptionsDlg::paneTemplate(), original, result);
    for (auto _ : state) {
    }
}
BENCHMARK(BM_RecordedBucketFillOpensInItsPane)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
