// One paint of a ruler strip: the horizontal strip of a picture window
// 1024 pixels wide (the style's tiles, the ticks, the labels and the unit's
// name drawn into the strip's image), in pixels and in inches, with the
// 8-pixel tiles of style 6150 and the 128-pixel ones of style 6151. The floor
// is a bare QPainter filling an image of the same size. Offscreen Qt, one
// thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "app/frame/child_frame.h"
#include "app/frame/rulers.h"
#include "bench_qt.h"

namespace {

constexpr int RULER_BENCH_LENGTH = 1024;
constexpr int RULER_BENCH_THICKNESS = 15;

void BM_RulerStripPaint(benchmark::State& state) {
    benchQtApplication();
    auto frame = std::make_unique<app::frame::CChildFrame>(nullptr, nullptr, nullptr);
    app::frame::CRulers& rulers = frame->rulers();
    rulers.SetStyle(static_cast<int>(state.range(0)));
    rulers.SetUnits(static_cast<int>(state.range(1)));
    rulers.SetOrigin(37, 21);
    app::frame::CRulerStrip* strip = rulers.horizontalStrip();
    QImage image;
    const QSize size(RULER_BENCH_LENGTH, RULER_BENCH_THICKNESS);
    for (auto _ : state) {
        strip->paintStrip(&image, size);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RulerStripPaint)
    ->ArgNames({"style", "unit"})
    ->Args({6150, app::frame::RULER_PIXELS})
    ->Args({6150, app::frame::RULER_INCHES})
    ->Args({6151, app::frame::RULER_PIXELS})
    ->Args({6151, app::frame::RULER_CM})
    ->Unit(benchmark::kMicrosecond);

// The floor: a QPainter filling the strip's image.
void BM_RulerStripPeerFill(benchmark::State& state) {
    benchQtApplication();
    QImage image(RULER_BENCH_LENGTH, RULER_BENCH_THICKNESS, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(192, 192, 192));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RulerStripPeerFill)->Unit(benchmark::kMicrosecond);

}  // namespace
