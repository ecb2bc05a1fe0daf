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
#include <QTimer>

#include <functional>
#include <vector>

#include "app/dialogs/toolpanes/bucket_fill_options_dlg.h"
#include "app/lenses/lens_editor.h"
#include "bench_effect_dialog.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/paint/bucket_op.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_map.h"

namespace {

using namespace benchpics;
using namespace benchdlg;
using app::dialogs::toolpanes::CBucketFillOptionsDlg;

// Seconds from work's start until the pane's loop runs and it has painted;
// the pane is then cancelled (negative: it never came).
double bppSecondsToPane(const std::function<void()>& work) {
    const Clock::time_point t0 = Clock::now();
    double took = -1.0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* pane = dynamic_cast<CBucketFillOptionsDlg*>(QApplication::activeModalWidget());
        if (!pane || !pane->isVisible() || took >= 0) return;
        pane->repaint();
        took = secondsSince(t0);
        pane->command(platform::ui::ID_CANCEL);
    });
    watch.start();
    platform::ui::runAbsorbingUserException(work);
    clearError();
    return took;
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
    // The two previews' sizes as the pane lays them out.
    QSize original, result;
    {
        CBucketFillOptionsDlg pane(1, nullptr);
        original = pane.control(CFillConditionPanel::ID_ORIGINAL_PREVIEW)->size();
        result = pane.control(CFillConditionPanel::ID_RESULT_PREVIEW)->size();
    }
    std::vector<u8> copy = picture.argb;
    OpeningFloor small(picture.argb, PW, PH, original.width(), original.height());
    OpeningFloor large(copy, PW, PH, result.width(), result.height());
    const std::vector<std::vector<double>> seconds = interleavedRounds(
        rounds(7), {[&] { return bppSecondsToPane(open); },
                    [&] { return small.shrinkSeconds() + large.shrinkSeconds(); },
                    [&] {
                        const Clock::time_point t0 = Clock::now();
                        platform::ui::Dialog dialog(CBucketFillOptionsDlg::paneTemplate(), picture.window.view);
                        dialog.showModeless();
                        dialog.repaint();
                        const double took = secondsSince(t0);
                        dialog.endDialog(2);
                        return took;
                    }});
    setOpeningCounters(state, "pane_ms", median(seconds[0]) * 1e3, median(seconds[1]) * 1e3,
                       median(seconds[2]) * 1e3, result.width(), result.height());
    for (auto _ : state) {
    }
}
BENCHMARK(BM_RecordedBucketFillOpensInItsPane)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
