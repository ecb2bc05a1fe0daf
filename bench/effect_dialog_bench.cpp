// The effect dialogs as the user waits for them (offscreen Qt, one thread).
//
// 1. Opening: the "Gaussian Blur..." command of a picture window on a 6000 x
//    4000 opaque photograph-like picture on its own file, from the command
//    until the dialog's after preview has painted (the dialog is then
//    cancelled, outside the timed region). Beside it the floor: libvips
//    vips_shrink of the same picture to the preview's size (written to
//    memory) plus a bare dialog of the same template (20499) built, shown
//    and painted. Counters: open_ms, floor_ms (vips_ms + bare_dialog_ms),
//    ratio = open / floor (target at most 2) and the 100 ms target.
// 2. A slider step on a 1 Mpx preview (the dialog's before and after
//    statics made 1000 x 1000 before it opens), for Brighten, Contrast,
//    Despeckle and Trace Contours: a drag of the value slider by a few
//    pixels (which writes the edit, the operation and re-renders) until the
//    after static has repainted, against the same effect run on the same
//    preview store (rolled back outside the timed region) plus the result
//    read out and drawn with QPainter::drawImage into an image of the
//    static's size. Counters: step_ms, floor_ms, ratio = step / floor
//    (target at most 1.3), and the 16 ms of one 60 Hz frame (a target for
//    Brighten and Contrast, printed beside the others); render_ms, the step
//    until the after image is refreshed (before its repaint); restore_ms,
//    the rollback and soft commit that take the preview copy back to its
//    pixels as made before each render (in the step, not in the floor).
// Medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 7 and 15).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/sliders.h"
#include "app/document/picture_doc.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "bench_effect_dialog.h"
#include "bench_files.h"
#include "bench_lens_grid.h"
#include "bench_pictures.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/effects/area/despeckle.h"
#include "engine/effects/area/trace_contours.h"
#include "engine/effects/tonal/brighten_ops.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/ops/effect_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "support/smooth_picture.h"

namespace {

using namespace benchpics;
using app::effect_dialogs::CEffectDlg;
using namespace benchdlg;

// ----- 1. Opening the Gaussian Blur dialog

void BM_GaussianBlurDialogOpens(benchmark::State& state) {
    benchQtApplication();
    OpeningPicture bench("glimmora_effect_dialog_open.vtl", 61);
    DialogPicture& window = bench.window;
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    constexpr int GAUSSIAN_BLUR_COMMAND = 32980;
    // The preview's size, from a first opening (not timed).
    QSize preview;
    int static_w = 0, static_h = 0;
    const bool came = runDialogCommand(window, GAUSSIAN_BLUR_COMMAND, [&](CEffectDlg& dialog) {
        preview = previewSize(dialog);
        if (QWidget* before = dialog.control(CEffectDlg::ID_BEFORE)) {
            static_w = before->width();
            static_h = before->height();
        }
    });
    if (!came || preview.width() <= 0) {
        state.SkipWithError("the dialog did not open with a preview");
        return;
    }
    timeOpening(state, "open_ms", bench, [&] { window.target.runCommand(GAUSSIAN_BLUR_COMMAND); },
                app::effect_dialogs::CGaussianBlurDlg::TEMPLATE_ID, preview);
    state.counters["static_w"] = static_w;
    state.counters["static_h"] = static_h;
    for (auto _ : state) {
    }
}
BENCHMARK(BM_GaussianBlurDialogOpens)->Iterations(1)->Unit(benchmark::kMillisecond);

// ----- 2. A slider step on a 1 Mpx preview

constexpr int STEP_SIDE = 1000;  // the statics, so that the preview is 1 Mpx

// The dialog of each row over its own operation, set to a middle value.
struct StepRow {
    const char* name;
    std::function<std::unique_ptr<BRED_OP>()> op;
    std::function<std::unique_ptr<CEffectDlg>(BRED_OP*, QWidget*)> dialog;
};

template <class DLG>
std::unique_ptr<CEffectDlg> makeDialog(BRED_OP* op, QWidget* parent) {
    return std::make_unique<DLG>(op, parent, true, nullptr);
}

const StepRow STEP_ROWS[] = {
    {"brighten", [] { return std::unique_ptr<BRED_OP>(new BRIGHTEN_OP); }, makeDialog<app::effect_dialogs::CBrightenDlg>},
    {"contrast", [] { return std::unique_ptr<BRED_OP>(new CONTRAST_OP); }, makeDialog<app::effect_dialogs::CContrastDlg>},
    {"despeckle", [] { return std::unique_ptr<BRED_OP>(new DESPECKLE_OP); },
     makeDialog<app::effect_dialogs::CDespeckleDlg>},
    {"trace_contours", [] { return std::unique_ptr<BRED_OP>(new TRACE_CONTOURS_OP); },
     makeDialog<app::effect_dialogs::CTraceContoursDlg>},
};

void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& at) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseButtonRelease ? Qt::LeftButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void BM_EffectDialogSliderStep(benchmark::State& state, const StepRow* row) {
    benchQtApplication();
    VipsPinnedThreads pinned(1);
    // The picture at the preview's size, so that the copy is 1 Mpx.
    DialogPicture window(benchFilesFolder() + "glimmora_effect_dialog_step.vtl", STEP_SIDE, STEP_SIDE,
                         opaqueSmoothPicture(STEP_SIDE, STEP_SIDE, 62));
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    std::unique_ptr<BRED_OP> op = row->op();
    std::unique_ptr<CEffectDlg> dialog = row->dialog(op.get(), window.view);
    for (int id : {CEffectDlg::ID_BEFORE, CEffectDlg::ID_AFTER}) {
        if (QWidget* place = dialog->control(id)) place->resize(STEP_SIDE, STEP_SIDE);
    }
    dialog->resize(2 * STEP_SIDE + 100, STEP_SIDE + 300);
    dialog->showModeless();
    QApplication::processEvents();
    if (benchFailed("dialog")) {
        state.SkipWithError("the dialog failed");
        return;
    }
    auto* slider = dynamic_cast<CValueSlider*>(dialog->control(1006));
    QWidget* after = dialog->previewPair().after().widget();
    PIX_STORE* copy = dialog->previewPair().copy();
    auto* effect_op = dynamic_cast<EFFECT_OP*>(op.get());
    EFFECT* effect = effect_op ? effect_op->viewEffect() : nullptr;
    if (!slider || !after || !copy || !effect) {
        state.SkipWithError("no slider, preview or effect");
        return;
    }
    BBOX box;
    copy->viewBBox(&box);
    const int cw = box.viewWidth(), ch = box.viewHeight();
    state.counters["preview_Mpx"] = double(cw) * ch / 1e6;

    // A drag of the thumb: pressed at its place, moved back and forth by a
    // few pixels a step.
    const QRect track = slider->trackRect();
    QPoint at(track.left() + slider->thumbPosition(), track.center().y());
    sendMouse(slider, QEvent::MouseButtonPress, at);
    const int renders_before = dialog->previewPair().renderCount();
    int direction = 1;
    QImage drawn(after->size(), QImage::Format_RGB32);
    QImage result(cw, ch, QImage::Format_RGB32);
    std::vector<double> step, floor, restore, rendered;
    const int count = rounds(15);
    for (int r = 0; r < count; ++r) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0)) {
                direction = at.x() + 6 > track.right() ? -1 : (at.x() - 6 < track.left() ? 1 : direction);
                at.rx() += 6 * direction;
                const Clock::time_point t0 = Clock::now();
                sendMouse(slider, QEvent::MouseMove, at);
                rendered.push_back(secondsSince(t0));
                after->repaint();
                step.push_back(secondsSince(t0));
            } else {
                const Clock::time_point r0 = Clock::now();
                copy->rollback();
                copy->softCommit();
                restore.push_back(secondsSince(r0));
                clearError();
                const Clock::time_point t0 = Clock::now();
                copy->effect(box, effect, 255);
                copy->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(result.bits()), TRUE);
                {
                    QPainter painter(&drawn);
                    painter.drawImage(QRect(QPoint(0, 0), drawn.size()), result);
                }
                floor.push_back(secondsSince(t0));
                if (benchFailed("floor")) break;
            }
        }
    }
    sendMouse(slider, QEvent::MouseButtonRelease, at);
    const int renders = dialog->previewPair().renderCount() - renders_before;
    dialog->endDialog(CEffectDlg::IDCANCEL);
    const double step_ms = median(step) * 1e3, floor_ms = median(floor) * 1e3;
    state.counters["step_ms"] = step_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = step_ms / floor_ms;
    state.counters["restore_ms"] = median(restore) * 1e3;
    state.counters["render_ms"] = median(rendered) * 1e3;
    state.counters["frame_ms"] = 16;
    state.counters["renders"] = renders;
    state.counters["steps"] = double(step.size());
    for (auto _ : state) {
    }
}

[[maybe_unused]] const bool registered = [] {
    for (const StepRow& row : STEP_ROWS)
        benchmark::RegisterBenchmark((std::string("BM_EffectDialogSliderStep/") + row.name).c_str(),
                                     BM_EffectDialogSliderStep, &row)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
