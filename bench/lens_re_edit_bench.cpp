// A recorded Gaussian Blur opened again as the user waits for it (offscreen
// Qt, one thread): a lens over a 6000 x 4000 opaque photograph-like picture
// on its own file carries a Gaussian Blur applied through its dialog; the
// lens editor's edit of that operation (the double click's road) until the
// dialog's after preview has painted (then cancelled, outside the timed
// region). Beside it the opening floor of the effect dialogs: libvips
// vips_shrink of the same picture to the preview's size (written to memory)
// plus a bare dialog of the same template (20499) built, shown and painted.
// Counters: reedit_ms, floor_ms (vips_ms + bare_dialog_ms), ratio = reedit /
// floor (target at most 2) and the 100 ms target. Medians of interleaved
// rounds (GLIMMORA_BENCH_ROUNDS, default 7).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/lenses/lens_editor.h"
#include "bench_effect_dialog.h"
#include "bench_files.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_map.h"
#include "support/smooth_picture.h"

namespace {

using namespace benchpics;
using namespace benchdlg;
using app::effect_dialogs::CEffectDlg;

void BM_RecordedGaussianBlurReopens(benchmark::State& state) {
    benchQtApplication();
    OpeningPicture bench("glimmora_lens_re_edit.vtl", 61);
    DialogPicture& window = bench.window;
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    // A selected lens, the Gaussian Blur applied to it through its dialog.
    PICTURE* picture = window.picture.get();
    LENS* lens = nullptr;
    picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(400, 300), LONG_POINT(5600, 3700)), "bench"), &lens);
    if (!lens || benchFailed("lens")) {
        state.SkipWithError("no lens");
        return;
    }
    picture->viewSelection()->addLens(lens, TRUE);
    constexpr int GAUSSIAN_BLUR_COMMAND = 32980;
    const bool applied = whenDialogOpens([&] { window.target.runCommand(GAUSSIAN_BLUR_COMMAND); },
                                         [](CEffectDlg&) {}, platform::ui::ID_OK);
    picture->dropSelection(FALSE);
    PERS_OBJECT* member = nullptr;
    if (lens->viewOpList()->viewCount() > 0) lens->viewOpList()->viewAt(0, &member);
    auto* op = dynamic_cast<BRED_OP*>(member);
    if (!applied || !op || op->viewKind() != 26) {
        state.SkipWithError("no Gaussian Blur recorded on the lens");
        return;
    }
    app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
    const auto reedit = [&] { editor.EditOperation(op, lens); };
    QSize preview;
    const bool came =
        whenDialogOpens(reedit, [&](CEffectDlg& dialog) { preview = previewSize(dialog); }, platform::ui::ID_CANCEL);
    if (!came || preview.width() <= 0) {
        state.SkipWithError("the re-edit opened no dialog with a preview");
        return;
    }
    timeOpening(state, "reedit_ms", bench, reedit, app::effect_dialogs::CGaussianBlurDlg::TEMPLATE_ID, preview);
    for (auto _ : state) {
    }
}
BENCHMARK(BM_RecordedGaussianBlurReopens)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
