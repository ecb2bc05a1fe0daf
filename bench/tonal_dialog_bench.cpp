// The Tone Cast and Histogram dialogs as the user waits for them (offscreen
// Qt, one thread).
//
// 1. A knot drag on the Tone Cast curve editor over a 1 Mpx preview (the
//    dialog's before and after statics made 1000 x 1000): a knot added, then
//    each step one mouse move of the held knot (which writes the record into
//    the operation and re-renders the after preview) until the after static
//    has repainted. Beside it the floor: the effect's three colour tables
//    built from the same record (an initEffect of a copy) and handed to
//    libvips vips_maplut over the preview's RGB bytes (written to memory),
//    plus the result drawn with QPainter::drawImage into an image of the
//    static's size. The outputs are compared first ("differ", "max_diff").
//    Counters: step_ms, floor_ms, ratio = step / floor (target at most 1.3)
//    and the 16 ms of one 60 Hz frame (a target).
// 2. Opening the Histogram dialog on a 6000 x 4000 opaque photograph-like
//    picture on its own file: the command until the after preview has
//    painted, the picture's histograms gathered on the way. Beside it the
//    floor: libvips vips_hist_find of the picture's three colour bands, plus
//    the opening floor of the Gaussian Blur bench (vips_shrink of the
//    picture to the preview's size and a bare dialog of the same template,
//    6261, built, shown and painted). Counters: open_ms, hist_ms, shrink_ms,
//    bare_dialog_ms, floor_ms, ratio = open / floor (target at most 1.5).
// Medians of interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 7 and 15).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/effect_dialogs/histogram_dlg.h"
#include "app/effect_dialogs/tone_cast_dlg.h"
#include "bench_effect_dialog.h"
#include "bench_lens_grid.h"
#include "bench_vips_effects.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/effects/tonal/tone_cast.h"
#include "platform/ui/dialog.h"
#include "support/smooth_picture.h"

namespace {

using namespace benchpics;
using namespace benchdlg;
using app::effect_dialogs::CToneCastDlg;

constexpr int TC_SIDE = 1000;

void tcMouse(QWidget* widget, QEvent::Type type, const QPoint& at) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The effect's red, green and blue tables of a record, as a 256 x 1 image
// of three bands.
std::vector<u8> toneCastLut(const TONE_CAST_PARAMS& record) {
    TONE_CAST_EFFECT effect;
    effect.setParams(&record);
    effect.initEffect(nullptr, RGBA8);
    std::vector<u8> lut(256 * 3);
    for (int k = 0; k < 3; ++k) {
        const std::int32_t* table = effect.viewTable(k + 1);
        for (int i = 0; i < 256; ++i) lut[static_cast<std::size_t>(i) * 3 + k] = table ? u8(std::clamp(table[i], 0, 255)) : u8(i);
    }
    return lut;
}

void BM_ToneCastKnotDrag(benchmark::State& state) {
    benchQtApplication();
    VipsPinnedThreads pinned(1);
    DialogPicture window(benchFilesFolder() + "glimmora_tone_cast_drag.vtl", TC_SIDE, TC_SIDE,
                         opaqueSmoothPicture(TC_SIDE, TC_SIDE, 63));
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    TONE_CAST_OP op;
    auto dialog = std::make_unique<CToneCastDlg>(&op, window.view, true, nullptr);
    for (int id : {CEffectDlg::ID_BEFORE, CEffectDlg::ID_AFTER}) {
        if (QWidget* place = dialog->control(id)) place->resize(TC_SIDE, TC_SIDE);
    }
    dialog->resize(2 * TC_SIDE + 100, TC_SIDE + 400);
    dialog->showModeless();
    QApplication::processEvents();
    QWidget* after = dialog->previewPair().after().widget();
    PIX_STORE* copy = dialog->previewPair().copy();
    if (benchFailed("dialog") || !dialog->editor() || !after || !copy) {
        state.SkipWithError("no editor or preview");
        return;
    }
    BBOX box;
    copy->viewBBox(&box);
    const int cw = box.viewWidth(), ch = box.viewHeight();
    state.counters["preview_Mpx"] = double(cw) * ch / 1e6;
    // The preview's own pixels, as the peer's input (R, G, B).
    QImage before(cw, ch, QImage::Format_RGB32);
    copy->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(before.bits()), TRUE);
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

    const QRect square = dialog->squareRect();
    const int side = square.width();
    // A knot added at a third and held.
    QPoint at = square.topLeft() + QPoint(side / 3, side / 2);
    tcMouse(dialog.get(), QEvent::MouseButtonPress, at);
    if (!dialog->editor()->isDragging()) {
        state.SkipWithError("no knot held");
        return;
    }
    QImage drawn(after->size(), QImage::Format_RGB32);
    QImage looked(cw, ch, QImage::Format_RGB32);
    std::size_t vips_size = 0;
    auto peer = [&] {
        const std::vector<u8> lut = toneCastLut(dialog->editor()->record());
        VipsImage* table = vips_image_new_from_memory(lut.data(), lut.size(), 256, 1, 3, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        vipsEffectCheck(!vips_maplut(source, &out, table, nullptr), "vips_maplut");
        void* bytes = vips_image_write_to_memory(out, &vips_size);
        // The result as the dialog's image and drawn at the static's size.
        const u8* b = static_cast<const u8*>(bytes);
        for (int y = 0; y < ch; ++y) {
            auto* row = reinterpret_cast<QRgb*>(looked.scanLine(y));
            for (int x = 0; x < cw; ++x, b += 3) row[x] = qRgb(b[0], b[1], b[2]);
        }
        {
            QPainter painter(&drawn);
            painter.drawImage(QRect(QPoint(0, 0), drawn.size()), looked);
        }
        g_free(bytes);
        g_object_unref(out);
        g_object_unref(table);
    };
    int direction = 1;
    auto step = [&] {
        direction = -direction;
        at.ry() += 8 * direction;
        tcMouse(dialog.get(), QEvent::MouseMove, at);
        after->repaint();
    };

    // The outputs first: the after preview's pixels against the peer's.
    step();
    peer();
    {
        QImage ours(cw, ch, QImage::Format_RGB32);
        copy->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(ours.bits()), TRUE);
        long differ = 0;
        int max_diff = 0;
        for (int y = 0; y < ch; ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(looked.constScanLine(y));
            for (int x = 0; x < cw; ++x) {
                const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x]))});
                differ += d != 0;
                max_diff = std::max(max_diff, d);
            }
        }
        state.counters["differ"] = double(differ);
        state.counters["max_diff"] = max_diff;
    }
    const SideBySide times = interleave(rounds(15), [](bool) {}, step, peer);
    const std::vector<double>& ours_t = times.ours;
    const std::vector<double>& floor_t = times.peer;
    tcMouse(dialog.get(), QEvent::MouseButtonRelease, at);
    dialog->endDialog(CEffectDlg::IDCANCEL);
    g_object_unref(source);
    const double step_ms = median(ours_t) * 1e3, floor_ms = median(floor_t) * 1e3;
    state.counters["step_ms"] = step_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = step_ms / floor_ms;
    state.counters["target_ratio"] = 1.3;
    state.counters["frame_ms"] = 16;
    for (auto _ : state) {
    }
}
BENCHMARK(BM_ToneCastKnotDrag)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HistogramDialogOpens(benchmark::State& state) {
    benchQtApplication();
    OpeningPicture bench("glimmora_histogram_open.vtl", 64);
    DialogPicture& window = bench.window;
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    constexpr int HISTOGRAM_COMMAND = 32974;
    QSize preview;
    long peak = 0;
    const bool came = runDialogCommand(window, HISTOGRAM_COMMAND, [&](CEffectDlg& dialog) {
        preview = previewSize(dialog);
        if (auto* h = dynamic_cast<app::effect_dialogs::CHistogramDlg&>(dialog).histogram()) {
            long level = 0;
            peak = h->viewMaxCombinedCount(&level);
        }
    });
    if (!came || preview.width() <= 0 || peak <= 0) {
        state.SkipWithError("the dialog did not open with its preview and histogram");
        return;
    }
    OpeningFloor peer(bench.argb, PW, PH, preview.width(), preview.height());
    const std::vector<std::vector<double>> seconds = interleavedRounds(
        rounds(7), {[&] { return secondsToOpen([&] { window.target.runCommand(HISTOGRAM_COMMAND); }); },
                    [&] {
                        const Clock::time_point t0 = Clock::now();
                        VipsImage* colour = nullptr;
                        VipsImage* counts = nullptr;
                        vipsEffectCheck(!vips_extract_band(peer.source(), &colour, 0, "n", 3, nullptr),
                                        "vips_extract_band");
                        vipsEffectCheck(!vips_hist_find(colour, &counts, nullptr), "vips_hist_find");
                        std::size_t size = 0;
                        void* bins = vips_image_write_to_memory(counts, &size);
                        const double took = secondsSince(t0);
                        g_free(bins);
                        g_object_unref(counts);
                        g_object_unref(colour);
                        return took;
                    },
                    [&] { return peer.shrinkSeconds(); },
                    [&] {
                        return OpeningFloor::bareDialogSeconds(app::effect_dialogs::CHistogramDlg::TEMPLATE_ID,
                                                               window.view);
                    }});
    const double open_ms = median(seconds[0]) * 1e3, hist_ms = median(seconds[1]) * 1e3,
                 shrink_ms = median(seconds[2]) * 1e3, bare_ms = median(seconds[3]) * 1e3;
    const double floor_ms = hist_ms + shrink_ms + bare_ms;
    state.counters["open_ms"] = open_ms;
    state.counters["hist_ms"] = hist_ms;
    state.counters["shrink_ms"] = shrink_ms;
    state.counters["bare_dialog_ms"] = bare_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = open_ms / floor_ms;
    state.counters["target_ratio"] = 1.5;
    state.counters["peak"] = double(peak);
    for (auto _ : state) {
    }
}
BENCHMARK(BM_HistogramDialogOpens)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
