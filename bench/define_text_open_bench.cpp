// The Define Text dialog as the user waits for it (offscreen Qt): a new
// text's dialog made, its font list filled with the machine's scalable
// families and shown, until its first paint has run; beside it fontconfig
// listing the same families (platform/fonts) and the floor, a bare QDialog
// with a QComboBox filled with those families, shown and painted.
// Counters: ours_ms, fontconfig_ms, floor_ms, families, ratio = ours / floor
// and the goal of 100 ms printed beside them. Medians of interleaved rounds
// (GLIMMORA_BENCH_ROUNDS, default 15).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/dialogs/define_text_dlg.h"
#include "bench_qt.h"
#include "bench_session.h"
#include "engine/model/session/session.h"
#include "platform/fonts/font_outlines.h"

namespace {

using DtClock = std::chrono::steady_clock;

double dtMs(DtClock::time_point t) { return std::chrono::duration<double, std::milli>(DtClock::now() - t).count(); }

double dtMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int dtRounds() {
    const char* text = std::getenv("GLIMMORA_BENCH_ROUNDS");
    const int rounds = text ? std::atoi(text) : 15;
    return rounds > 0 ? rounds : 15;
}

void BM_DefineTextOpen(benchmark::State& state) {
    benchQtApplication();
    SESSION& session = benchSession();
    // The missing-face question of a first new text answered "No" quietly.
    session.setMessageDisplay([](const std::string&) {});
    session.setPromptDisplay([](const std::string&) { return false; });
    std::vector<double> ours, fontconfig, floor;
    std::size_t families = 0;
    for (auto _ : state) {
        for (int round = 0; round < dtRounds(); ++round) {
            {
                const auto t = DtClock::now();
                CDefineTextDlg dialog;
                dialog.SetTextParams(0, "Times New Roman", 48, std::string(), 1, 0, 0);
                dialog.showModeless();
                dialog.repaint();
                QApplication::processEvents();
                ours.push_back(dtMs(t));
                dialog.close();
            }
            {
                const auto t = DtClock::now();
                const std::vector<std::string> listed = platform::fonts::listFamilies();
                fontconfig.push_back(dtMs(t));
                families = listed.size();
            }
            {
                const auto t = DtClock::now();
                const std::vector<std::string> listed = platform::fonts::listFamilies();
                QDialog bare;
                auto* combo = new QComboBox(&bare);
                QStringList names;
                for (const std::string& name : listed) names << QString::fromStdString(name);
                combo->addItems(names);
                bare.resize(459, 335);
                bare.show();
                bare.repaint();
                QApplication::processEvents();
                floor.push_back(dtMs(t));
                bare.close();
            }
        }
    }
    const double o = dtMedian(ours), f = dtMedian(fontconfig), b = dtMedian(floor);
    state.counters["ours_ms"] = o;
    state.counters["fontconfig_ms"] = f;
    state.counters["floor_ms"] = b;
    state.counters["ratio"] = b > 0 ? o / b : 0.0;
    state.counters["goal_ms"] = 100.0;
    state.counters["families"] = static_cast<double>(families);
}

}  // namespace

BENCHMARK(BM_DefineTextOpen)->Iterations(1)->Unit(benchmark::kMillisecond);
