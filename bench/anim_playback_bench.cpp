// The animation preview's playback, offscreen: a frame's paint (the frame
// chosen, copied 1:1 into the preview's frame view) against the floor, a
// plain widget whose paint is QPainter::drawImage of the same image at the
// same size; and 300 frames of 1280 x 720 played at speed 30 through the
// playback worker, which must never lower the speed. The frames are smooth
// photograph-like colour and random bytes (12 distinct images among the 300,
// shared, so that 300 frames fit in memory; every paint copies a whole
// frame). Outputs are compared first. Counters: glimmora_ms and
// drawImage_ms (medians of interleaved rounds), ratio (drawImage / ours:
// the goal is at least 1 / 1.2), differ (pixels that differ).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "app/animation/anim_playback.h"
#include "app/animation/anim_preview_controls.h"
#include "app/animation/anim_preview_dlg.h"
#include "bench_pictures.h"
#include "bench_qt.h"

namespace {

constexpr int FW = 1280, FH = 720;
constexpr int DISTINCT = 12;
constexpr int FRAMES = 300;

QImage smoothFrame(int k) {
    QImage image(FW, FH, QImage::Format_RGB32);
    for (int y = 0; y < FH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < FW; ++x) {
            const double u = x / double(FW), v = y / double(FH);
            const int r = int(127 + 120 * std::sin(6.0 * u + k * 0.4));
            const int g = int(127 + 120 * std::sin(5.0 * v + 2.0 * u + k * 0.3));
            const int b = int(127 + 120 * std::cos(4.0 * (u + v) - k * 0.2));
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

QImage randomFrame(unsigned seed) {
    QImage image(FW, FH, QImage::Format_RGB32);
    std::mt19937 gen(seed);
    for (int y = 0; y < FH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < FW; ++x) row[x] = 0xFF000000u | (gen() & 0xFFFFFFu);
    }
    return image;
}

std::vector<QImage> frames(bool random) {
    std::vector<QImage> distinct;
    for (int k = 0; k < DISTINCT; ++k) distinct.push_back(random ? randomFrame(100u + unsigned(k)) : smoothFrame(k));
    std::vector<QImage> all;
    for (int i = 0; i < FRAMES; ++i) all.push_back(distinct[std::size_t(i % DISTINCT)]);
    return all;
}

// The floor: a widget that paints one image with QPainter::drawImage.
class DrawImageWidget : public QWidget {
public:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (image) p.drawImage(0, 0, *image);
    }
    const QImage* image = nullptr;
};

// The preview with its frame view at the frames' size.
struct Preview {
    explicit Preview(const std::vector<QImage>* frames) {
        benchQtApplication();
        dlg = std::make_unique<app::animation::CAnimPreviewDlg>();
        dlg->SetFrames(frames, 1);
        dlg->showModeless();
        dlg->frameView()->resize(FW, FH);
        dlg->resize(FW + 20, FH + 200);
        QApplication::processEvents();
        dlg->frameView()->repaint();
    }
    ~Preview() {
        dlg->hide();
        dlg.reset();
    }
    std::unique_ptr<app::animation::CAnimPreviewDlg> dlg;
};

void BM_AnimFramePaint_vs_DrawImage(benchmark::State& state) {
    const std::vector<QImage> all = frames(state.range(0) != 0);
    Preview preview(&all);
    DrawImageWidget floor;
    floor.image = &all[0];
    floor.resize(FW, FH);
    floor.show();
    QApplication::processEvents();
    // Outputs first: the same frame painted both ways.
    preview.dlg->DrawFrame(5);
    floor.image = &all[4];
    const QImage ours = preview.dlg->frameView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage theirs = floor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    double differ = 0;
    for (int y = 0; y < FH; ++y)
        for (int x = 0; x < FW; ++x) differ += ours.pixel(x, y) != theirs.pixel(x, y);
    int frame = 0;
    const int per_round = 30;
    for (auto _ : state) {
        const benchpics::SideBySide t = benchpics::interleave(
            benchpics::rounds(15), [](bool) {},
            [&] {
                for (int i = 0; i < per_round; ++i) preview.dlg->DrawFrame(1 + (frame++ % FRAMES));
            },
            [&] {
                for (int i = 0; i < per_round; ++i) {
                    floor.image = &all[std::size_t(frame++ % FRAMES)];
                    floor.repaint();
                }
            });
        benchpics::SideBySide per_frame = t;
        for (double& s : per_frame.ours) s /= per_round;
        for (double& s : per_frame.peer) s /= per_round;
        benchpics::report(state, per_frame, "drawImage", double(FW) * FH);
    }
    state.counters["differ"] = differ;
}
BENCHMARK(BM_AnimFramePaint_vs_DrawImage)
    ->ArgNames({"random"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 300 frames at speed 30 through the worker: about 10 seconds; the speed
// after the run (30 when no frame was late) and the run's time.
void BM_AnimPlayback300FramesAtSpeed30(benchmark::State& state) {
    const std::vector<QImage> all = frames(state.range(0) != 0);
    Preview preview(&all);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        app::animation::StartAnimPlayback(1, FRAMES + 1, 1, 30, app::animation::ANIM_DIRECTION_FORWARD);
        while (app::animation::IsAnimPlaying()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        app::animation::StopAnimPlayback();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["speed_after"] = app::animation::animPlayback().speed.load();
        state.counters["run_s"] = seconds;
        state.counters["frames_per_s"] = FRAMES / seconds;
        state.SetIterationTime(seconds);
    }
    app::animation::ResetAnimPlayback();
}
BENCHMARK(BM_AnimPlayback300FramesAtSpeed30)
    ->ArgNames({"random"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
