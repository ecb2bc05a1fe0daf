// The Canvas Size dialog on a 4096 x 3072 photograph-like picture
// (offscreen): opening it until its preview is built and shown, beside
// libvips's vips_thumbnail_image to the same preview size (the floor: the
// picture's pixels scaled down once), and one drag step of the canvas in the
// preview (the move, the preview composed again and the dialog repainted).
// Medians of interleaved repeats; the ratio printed.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/dialogs/transform_dialogs.h"
#include "bench_effect_dialog.h"
#include "bench_files.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int CW = 4096, CH = 3072;

// Smooth colour with soft round shapes, opaque (A, R, G, B).
std::vector<std::uint8_t> canvasPhoto() {
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(CW) * CH * 4);
    for (int y = 0; y < CH; ++y)
        for (int x = 0; x < CW; ++x) {
            std::uint8_t* p = &argb[(static_cast<std::size_t>(y) * CW + x) * 4];
            const double d = std::hypot(x - 1800.0, y - 1300.0) / 40.0;
            p[0] = 255;
            p[1] = static_cast<std::uint8_t>(x * 255 / CW);
            p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin(d));
            p[3] = static_cast<std::uint8_t>(y * 255 / CH);
        }
    return argb;
}

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void BM_CanvasSizeOpen(benchmark::State& state) {
    benchdlg::DialogPicture window(benchFilesFolder() + "glimmora_canvas_size.vtl", CW, CH, canvasPhoto());
    if (!window.ok) {
        state.SkipWithError("no picture window");
        return;
    }
    // The peer's input: the same pixels in memory (R, G, B).
    static std::vector<std::uint8_t> rgb = [] {
        const std::vector<std::uint8_t> argb = canvasPhoto();
        std::vector<std::uint8_t> out(static_cast<std::size_t>(CW) * CH * 3);
        for (std::size_t p = 0; p < static_cast<std::size_t>(CW) * CH; ++p)
            for (int k = 0; k < 3; ++k) out[p * 3 + k] = argb[p * 4 + 1 + k];
        return out;
    }();
    std::vector<double> ours, peer, drag;
    int preview_w = 0, preview_h = 0;
    for (auto _ : state) {
        // Ours: the dialog made and shown with its preview.
        const Clock::time_point t0 = Clock::now();
        {
            app::dialogs::CCanvasSizeDlg dialog(window.document.get(), window.host.get());
            dialog.showModeless();
            QApplication::processEvents();
            ours.push_back(msSince(t0));
            preview_w = dialog.previewImage().width();
            preview_h = dialog.previewImage().height();
            // One drag step: shrink the canvas, then move it by a pixel.
            const QPoint from = dialog.canvasRect().center().toPoint();
            sendMouse(&dialog, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            const Clock::time_point t1 = Clock::now();
            sendMouse(&dialog, QEvent::MouseMove, from + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
            dialog.repaint();
            drag.push_back(msSince(t1));
            sendMouse(&dialog, QEvent::MouseButtonRelease, from + QPoint(1, 0), Qt::LeftButton, Qt::NoButton);
            dialog.command(platform::ui::ID_CANCEL);
        }
        // The floor: libvips's thumbnail of the same pixels to that size.
        const Clock::time_point t2 = Clock::now();
        VipsImage* in = vips_image_new_from_memory(rgb.data(), rgb.size(), CW, CH, 3, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (in && vips_thumbnail_image(in, &out, std::max(1, preview_w), "height", std::max(1, preview_h), "size",
                                       VIPS_SIZE_FORCE, nullptr) == 0) {
            std::size_t size = 0;
            void* bytes = vips_image_write_to_memory(out, &size);
            g_free(bytes);
        }
        peer.push_back(msSince(t2));
        if (out) g_object_unref(out);
        if (in) g_object_unref(in);
    }
    const double o = medianOf(ours), p = medianOf(peer), d = medianOf(drag);
    state.counters["ours_open_ms"] = o;
    state.counters["vips_thumbnail_ms"] = p;
    state.counters["ratio"] = p > 0 ? o / p : 0.0;
    state.counters["drag_step_ms"] = d;
    state.counters["preview_w"] = preview_w;
    state.counters["preview_h"] = preview_h;
}

}  // namespace

BENCHMARK(BM_CanvasSizeOpen)->Iterations(7)->Unit(benchmark::kMillisecond);
