// A Color Change slider step as the user waits for it (offscreen Qt, one
// thread): the dialog's before and after statics made 1000 x 1000 (a 1 Mpx
// preview copy), RGB mode, each step the red channel's value written as
// its slider writes it (edit 1005), which hands the channels to the
// operation and renders the after preview again, until the after static
// has repainted. Beside it the floor: libvips vips_linear over the
// preview's RGB bytes with the same per-band factors (value x 0.01 + 1, 1
// for a channel left alone; uchar out, written to memory), plus the result
// drawn with QPainter::drawImage into an image of the static's size. The
// outputs are compared first ("differ", "max_diff": within one level, as
// libvips rounds where the effect truncates). Counters: step_ms, floor_ms,
// ratio = step / floor (target at most 1.5) and the 16 ms of one 60 Hz
// frame (a target). Medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS,
// default 15).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/effect_dialogs/color_change_dlg.h"
#include "bench_effect_dialog.h"
#include "bench_vips_effects.h"
#include "engine/effects/tonal/color_change.h"
#include "support/smooth_picture.h"

namespace {

using namespace benchpics;
using namespace benchdlg;
using app::effect_dialogs::CColorChangeDlg;

constexpr int CC_SIDE = 1000;

void BM_ColorChangeSliderStep(benchmark::State& state) {
    benchQtApplication();
    VipsPinnedThreads pinned(1);
    DialogPicture window(benchFilesFolder() + "glimmora_color_change_step.vtl", CC_SIDE, CC_SIDE,
                         opaqueSmoothPicture(CC_SIDE, CC_SIDE, 71));
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    COLOR_BRUSH_OP op;
    op.setColorModel(CColorChangeDlg::MODE_RGB);
    op.setChannel1(20, TRUE);
    op.setChannel2(0, FALSE);
    op.setChannel3(-30, TRUE);
    auto dialog = std::make_unique<CColorChangeDlg>(&op, window.view, true, nullptr);
    for (int id : {CEffectDlg::ID_BEFORE, CEffectDlg::ID_AFTER}) {
        if (QWidget* place = dialog->control(id)) place->resize(CC_SIDE, CC_SIDE);
    }
    dialog->resize(2 * CC_SIDE + 100, CC_SIDE + 400);
    dialog->showModeless();
    QApplication::processEvents();
    QWidget* after = dialog->previewPair().after().widget();
    PIX_STORE* copy = dialog->previewPair().copy();
    auto* red = dialog->controlAs<QLineEdit>(CColorChangeDlg::ID_VALUES[0]);
    if (benchFailed("dialog") || !after || !copy || !red) {
        state.SkipWithError("no preview");
        return;
    }
    BBOX box;
    copy->viewBBox(&box);
    const int cw = box.viewWidth(), ch = box.viewHeight();
    state.counters["preview_Mpx"] = double(cw) * ch / 1e6;
    // The preview's pixels before the effect (the before static's image), as
    // the peer's input (R, G, B).
    const QImage before = dialog->previewPair().before().image().convertToFormat(QImage::Format_RGB32);
    if (before.size() != QSize(cw, ch)) {
        state.SkipWithError("before preview of another size");
        return;
    }
    std::vector<u8> rgb(static_cast<std::size_t>(cw) * ch * 3);
    for (int y = 0; y < ch; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        for (int x = 0; x < cw; ++x) {
            u8* p = &rgb[(static_cast<std::size_t>(y) * cw + x) * 3];
            p[0] = u8(qRed(row[x]));
            p[1] = u8(qGreen(row[x]));
            p[2] = u8(qBlue(row[x]));
        }
    }
    VipsImage* source = vips_image_new_from_memory(rgb.data(), rgb.size(), cw, ch, 3, VIPS_FORMAT_UCHAR);
    vipsEffectCheck(source != nullptr, "vips image");

    QImage drawn(after->size(), QImage::Format_RGB32);
    QImage looked(cw, ch, QImage::Format_RGB32);
    auto peer = [&] {
        double a[3];
        double b[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) a[k] = dialog->enabled(k) ? dialog->value(k) * 0.01 + 1.0 : 1.0;
        VipsImage* out = nullptr;
        vipsEffectCheck(!vips_linear(source, &out, a, b, 3, "uchar", TRUE, nullptr), "vips_linear");
        std::size_t size = 0;
        void* bytes = vips_image_write_to_memory(out, &size);
        const u8* p = static_cast<const u8*>(bytes);
        for (int y = 0; y < ch; ++y) {
            auto* row = reinterpret_cast<QRgb*>(looked.scanLine(y));
            for (int x = 0; x < cw; ++x, p += 3) row[x] = qRgb(p[0], p[1], p[2]);
        }
        {
            QPainter painter(&drawn);
            painter.drawImage(QRect(QPoint(0, 0), drawn.size()), looked);
        }
        g_free(bytes);
        g_object_unref(out);
    };
    int value = 20;
    auto step = [&] {
        value = value == 20 ? 25 : 20;
        red->setText(QString::number(value));
        after->repaint();
    };

    step();
    peer();
    {
        const QImage shown = dialog->previewPair().after().image().convertToFormat(QImage::Format_RGB32);
        long differ = 0;
        int max_diff = 0;
        if (shown.size() == looked.size()) {
            for (int y = 0; y < ch; ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(looked.constScanLine(y));
                for (int x = 0; x < cw; ++x) {
                    const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                            std::abs(qBlue(a[x]) - qBlue(b[x]))});
                    differ += d > 1;
                    max_diff = std::max(max_diff, d);
                }
            }
        } else {
            max_diff = 256;
        }
        state.counters["differ_over_one"] = double(differ);
        state.counters["max_diff"] = max_diff;
    }
    const SideBySide times = interleave(rounds(15), [](bool) {}, step, peer);
    const std::vector<double>& ours_t = times.ours;
    const std::vector<double>& floor_t = times.peer;
    dialog->endDialog(CEffectDlg::IDCANCEL);
    g_object_unref(source);
    const double step_ms = median(ours_t) * 1e3, floor_ms = median(floor_t) * 1e3;
    state.counters["step_ms"] = step_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = step_ms / floor_ms;
    state.counters["target_ratio"] = 1.5;
    state.counters["frame_ms"] = 16;
    for (auto _ : state) {
    }
}
BENCHMARK(BM_ColorChangeSliderStep)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
