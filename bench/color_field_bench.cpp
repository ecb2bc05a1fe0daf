// The colour field's repaint: 65,536 HSV to RGB conversions into the field's
// 256 x 256 pixels and their copy onto the client area, against the same
// conversions through QColor::fromHsv. Pair 0 varies saturation and
// brightness (hue fixed), pair 1 hue and brightness. The outputs are compared
// first (pixels differing by more than 1 in a channel are counted); the
// interleaved form prints the medians of both and their ratio.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/controls/color_controls.h"

namespace {

constexpr int FIELD = CColorField::SIZE;
// A saturated orange: hue byte 20 (28 degrees), saturation 200, value 230.
constexpr int HUE = 20, SAT = 200, VAL = 230;

void oursFill(QImage& field, int pair) { CColorField::fillHsv(field, pair, HUE, SAT, VAL); }

// The same field through QColor::fromHsv (hue in degrees through 359).
void peerFill(QImage& field, int pair) {
    int c[4] = {0, HUE, SAT, VAL};
    const int across = pair == 0 ? 2 : 1;
    const int down = pair == 2 ? 2 : 3;
    for (int y = 0; y < FIELD; ++y) {
        c[down] = (y * 255) >> 8;
        auto* row = reinterpret_cast<QRgb*>(field.scanLine(y));
        for (int x = 0; x < FIELD; ++x) {
            c[across] = (x * 255) >> 8;
            row[x] = QColor::fromHsv(c[1] * 359 / 255, c[2], c[3]).rgb();
        }
    }
}

void show(QImage& client, const QImage& field) {
    QPainter p(&client);
    p.drawImage(QRect(2, 2, FIELD, FIELD), field);
}

int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < FIELD; ++y) {
        for (int x = 0; x < FIELD; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
                std::abs(qBlue(p) - qBlue(q)) > 1) {
                ++n;
            }
        }
    }
    return n;
}

template <void (*FILL)(QImage&, int)>
void BM_ColorFieldRepaint(benchmark::State& state) {
    const int pair = static_cast<int>(state.range(0));
    QImage field(FIELD, FIELD, QImage::Format_RGB32);
    QImage client(FIELD + 4, FIELD + 4, QImage::Format_RGB32);
    client.fill(Qt::gray);
    for (auto _ : state) {
        FILL(field, pair);
        show(client, field);
        benchmark::DoNotOptimize(client.constBits());
    }
    state.SetItemsProcessed(state.iterations() * FIELD * FIELD);
}

void BM_ColorFieldRepaint_Interleaved(benchmark::State& state) {
    const int pair = static_cast<int>(state.range(0));
    QImage ours(FIELD, FIELD, QImage::Format_RGB32), peer(FIELD, FIELD, QImage::Format_RGB32);
    QImage client(FIELD + 4, FIELD + 4, QImage::Format_RGB32);
    oursFill(ours, pair);
    peerFill(peer, pair);
    const int differ = differing(ours, peer);
    std::vector<double> ours_ms, peer_ms;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            auto t0 = clock::now();
            oursFill(ours, pair);
            show(client, ours);
            auto t1 = clock::now();
            peerFill(peer, pair);
            show(client, peer);
            auto t2 = clock::now();
            ours_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            peer_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        benchmark::DoNotOptimize(client.constBits());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double o = median(ours_ms), p = median(peer_ms);
    state.counters["ours_ms"] = o;
    state.counters["peer_ms"] = p;
    state.counters["ratio"] = p > 0 ? o / p : 0;
    state.counters["differing_px"] = differ;
}

}  // namespace

BENCHMARK_TEMPLATE(BM_ColorFieldRepaint, oursFill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ColorFieldRepaint, peerFill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorFieldRepaint_Interleaved)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
