// The cost of an engine progress report on its way to the progress dialog,
// printed beside a bare mutex lock and unlock (the floor of a report that is
// handed to the dialog's thread).
//
// Both runs go through the engine's progress bar into the program's progress
// service, its reporter and the pump with the system clock; the pump applies
// the reporter to the dialog logic (a window that draws nothing) at most
// every 50 ms, as on the GUI thread. Event processing is left out: it is the
// toolkit's and runs at most 20 times a second.
//   mixed: 10^6 fractions of one job, in order; the bar hands on only those
//          that move its 16-bit mark (one in 15) and the service drops the
//          first per cent.
//   every: 10^6 reports straight to the service, all but the first per cent
//          past the first step (each takes the reporter's lock and reads the
//          clock).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/shell/progress_dlg.h"
#include "app/shell/progress_service.h"
#include "engine/model/session/progress_bar.h"

namespace {

constexpr std::int32_t REPORTS = 1'000'000;

class BlankWindow : public ProgressWindow {
public:
    bool exists() override { return true; }
    bool create() override { return true; }
    void setCaption(const std::string&) override {}
    void show(std::int32_t) override {}
    void bringToFront() override {}
    void setControlText(std::int32_t, const std::string&) override {}
    void enableControl(std::int32_t, bool) override {}
    void setProgress(std::int32_t, std::int32_t, std::int32_t) override {}
    void rememberForeground() override {}
    void restoreForeground(bool) override {}
    bool hasRememberedForeground() override { return false; }
};

// The GUI thread's side without the toolkit: applies, never processes.
class ApplyingTarget : public ProgressPumpTarget {
public:
    explicit ApplyingTarget(CProgressDlg* dialog) : dialog_(dialog) {}
    void applyAndProcess(CProgressReporter* reporter) override { reporter->ApplyTo(*dialog_); }
    void apply(CProgressReporter* reporter) override { reporter->ApplyTo(*dialog_); }
    void queueEvent() override {}
    void showDialog(std::int32_t) override {}
    void queueShowEvent(std::int32_t) override {}

private:
    CProgressDlg* dialog_;
};

class BenchHost : public ProgressHost {
public:
    explicit BenchHost(ProgressPoster* poster) : poster_(poster) {}
    bool isUiAvailable() override { return true; }
    void beginBusyCursor() override {}
    void endBusyCursor() override {}
    ProgressPoster* viewPoster() override { return poster_; }

private:
    ProgressPoster* poster_;
};

struct Chain {
    SteadyProgressClock clock;
    BlankWindow window;
    CProgressDlg dialog{&window, &clock};
    ApplyingTarget target{&dialog};
    ProgressPump pump{&clock, &target};
    BenchHost host{&pump};
    CProgressService service{&host};
    PROGRESS_BAR bar{50};
    Chain() { bar.setService(&service); }
};

double nsPer(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count() / REPORTS;
}

double runMixed(Chain& chain) {
    chain.bar.beginDisplay(1, "Bench");
    chain.bar.progressBegin();
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t i = 1; i <= REPORTS; ++i) {
        chain.bar._progressReport(static_cast<float>(i) / REPORTS, TRUE);
    }
    const auto stop = std::chrono::steady_clock::now();
    chain.bar.progressEnd();
    chain.bar.endDisplay();
    return nsPer(stop - start);
}

double runEvery(Chain& chain) {
    chain.service.BeginJob(true, "Bench");
    std::int32_t go = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t i = 1; i <= REPORTS; ++i) {
        go += chain.service.Report(static_cast<float>(i), static_cast<float>(REPORTS));
    }
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(go);
    chain.service.EndJob();
    return nsPer(stop - start);
}

double runMutex() {
    std::mutex lock;
    std::int32_t counter = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t i = 0; i < REPORTS; ++i) {
        lock.lock();
        ++counter;
        lock.unlock();
    }
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(counter);
    return nsPer(stop - start);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Interleaved repeats of the reports and the bare lock; the medians are
// printed (ns per report, ns per lock and unlock, their ratio). The time
// Google Benchmark shows is that of the reports.
void progressReports(benchmark::State& state, bool every) {
    Chain chain;
    std::vector<double> reports, locks;
    for (auto _ : state) {
        const double ns = every ? runEvery(chain) : runMixed(chain);
        reports.push_back(ns);
        locks.push_back(runMutex());
        state.SetIterationTime(ns * REPORTS * 1e-9);
    }
    const double r = median(reports), m = median(locks);
    state.counters["report_ns"] = r;
    state.counters["mutex_ns"] = m;
    state.counters["ratio"] = r / m;
    state.counters["target_50ns"] = r < 50.0 ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * REPORTS);
}

void BM_ProgressReportsMixed(benchmark::State& state) { progressReports(state, false); }
void BM_ProgressReportsEveryShown(benchmark::State& state) { progressReports(state, true); }

BENCHMARK(BM_ProgressReportsMixed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ProgressReportsEveryShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
