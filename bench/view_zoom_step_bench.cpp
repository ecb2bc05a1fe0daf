// The zoom buttons' step through the ladder on a 4096 x 3072 picture in an
// 800 x 600 view: one step (the zoom op on the window, the canvas rendering
// its visible box at the new level) and the paint of the client area, per
// step, up from 6.25 % to 1600 % and down again. The peer scales the same
// region of the picture with pixman's nearest filter at the same scales.
// Counters: the median step of ours and of the peer and their ratio
// (pixman / ours; target within 2x, ratio above 0.5).
//
// Also: every update handler of the Effects menu evaluated once (the 54
// effect and fill commands' rules on a picture with one selected lens);
// target under 1 ms.
//
// Pictures: a smooth one that looks like a photograph and random bytes.
// Offscreen Qt, one thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/view/view_command_states.h"
#include "app/view/view_display_commands.h"
#include "app/view/vitrel_view.h"
#include "bench_qt.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/command_routing.h"
#include "support/random_bytes.h"
#include "support/smooth_picture.h"

namespace {

constexpr int ZOOM_PICTURE_W = 4096, ZOOM_PICTURE_H = 3072;
constexpr int ZOOM_CLIENT_W = 800, ZOOM_CLIENT_H = 600;
// The ladder's levels, up then down (16 steps a round).
constexpr std::int32_t ZOOM_LADDER[9] = {-15, -7, -3, -1, 0, 1, 3, 7, 15};

std::vector<std::uint8_t> zoomPictureBytes(bool smooth) {
    std::vector<std::uint8_t> bytes = smooth ? smoothPicture(ZOOM_PICTURE_W, ZOOM_PICTURE_H, RGBA8, 17)
                                             : randomBytes(std::size_t(ZOOM_PICTURE_W) * ZOOM_PICTURE_H * 4, 17);
    for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255;
    return bytes;
}

struct ZoomWindow : BenchViewWindow {
    explicit ZoomWindow(std::vector<std::uint8_t>& bytes)
        : BenchViewWindow(ZOOM_PICTURE_W, ZOOM_PICTURE_H, bytes, ZOOM_CLIENT_W, ZOOM_CLIENT_H) {
        view->OnActivateView(true);
        view->GetBred()->setZoom(-15);
        QApplication::processEvents();
    }
};

// The rung after level (up while in), and whether the walk turns there.
int zoomNextRung(int rung, bool* in) {
    if (*in && rung == 8) *in = false;
    if (!*in && rung == 0) *in = true;
    return *in ? rung + 1 : rung - 1;
}

void BM_ViewZoomStep_vs_Pixman(benchmark::State& state) {
    benchQtApplication();
    const bool smooth = state.range(0) != 0;
    std::vector<std::uint8_t> bytes = zoomPictureBytes(smooth);
    ZoomWindow window(bytes);
    QImage screen(ZOOM_CLIENT_W, ZOOM_CLIENT_H, QImage::Format_RGB32);
    const QRect client(0, 0, ZOOM_CLIENT_W, ZOOM_CLIENT_H);

    // The peer's picture as a8r8g8b8 words and its 800 x 600 target.
    std::vector<std::uint32_t> words(std::size_t(ZOOM_PICTURE_W) * ZOOM_PICTURE_H);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint8_t* p = bytes.data() + 4 * i;
        words[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }
    std::vector<std::uint32_t> target(std::size_t(ZOOM_CLIENT_W) * ZOOM_CLIENT_H);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, ZOOM_PICTURE_W, ZOOM_PICTURE_H,
                                                      words.data(), ZOOM_PICTURE_W * 4);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, ZOOM_CLIENT_W, ZOOM_CLIENT_H, target.data(),
                                                    ZOOM_CLIENT_W * 4);
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);

    std::vector<double> ours, theirs, zooms;
    int rung = 0;
    bool in = true;
    for (auto _ : state) {
        const int next = zoomNextRung(rung, &in);
        const auto t0 = std::chrono::steady_clock::now();
        window.view->ZoomStep(in);
        const auto tz = std::chrono::steady_clock::now();
        {
            QPainter painter(&screen);
            window.view->OnDraw(&painter, client);
        }
        benchmark::DoNotOptimize(screen.constBits());
        const auto t1 = std::chrono::steady_clock::now();
        // The peer: the same visible box scaled to the window.
        const std::int32_t level = ZOOM_LADDER[next];
        const double s = level >= 0 ? 1.0 / (level + 1) : double(1 - level);
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(s), pixman_double_to_fixed(s));
        pixman_image_set_transform(source, &t);
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dest, 0, 0, 0, 0, 0, 0, ZOOM_CLIENT_W,
                                 ZOOM_CLIENT_H);
        benchmark::DoNotOptimize(target.data());
        const auto t2 = std::chrono::steady_clock::now();
        ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        zooms.push_back(std::chrono::duration<double, std::micro>(tz - t0).count());
        theirs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        rung = next;
    }
    pixman_image_unref(source);
    pixman_image_unref(dest);
    const auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double m_ours = median(ours), m_theirs = median(theirs);
    state.counters["ours_us"] = m_ours;
    state.counters["pixman_us"] = m_theirs;
    // The zoom alone (the op and the canvas's render), without the paint.
    state.counters["zoom_us"] = median(zooms);
    state.counters["ratio"] = m_ours > 0 ? m_theirs / m_ours : 0.0;
    state.SetLabel(smooth ? "smooth" : "random");
}
BENCHMARK(BM_ViewZoomStep_vs_Pixman)->Arg(1)->Arg(0)->Iterations(32)->Unit(benchmark::kMillisecond);

void BM_EffectsMenuUpdates(benchmark::State& state) {
    benchQtApplication();
    std::vector<std::uint8_t> bytes = zoomPictureBytes(true);
    ZoomWindow window(bytes);
    platform::ui::CommandTarget target;
    window.view->AddCommandStates(target);
    std::vector<int> effects;
    for (const int id : app::view::viewStateCommandIds())
        if (app::view::isEffectOrFillCommand(id) || id == 32996) effects.push_back(id);
    for (auto _ : state) {
        int enabled = 0;
        for (const int id : effects) {
            platform::ui::CommandState command;
            command.id = id;
            target.runUpdate(command);
            enabled += command.enabled ? 1 : 0;
        }
        benchmark::DoNotOptimize(enabled);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(effects.size()));
}
BENCHMARK(BM_EffectsMenuUpdates)->Unit(benchmark::kMicrosecond);

}  // namespace
