// The road the option pane benches share (offscreen Qt): a recorded
// operation opened in its pane until the pane's loop runs and it has
// painted with its previews, then cancelled; and that opening set beside
// its floor (libvips vips_shrink of the picture to the pane's two preview
// sizes plus a bare dialog of the pane's template built, shown and
// painted), timed in interleaved rounds.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSize>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/controls/fill_condition_panel.h"
#include "bench_effect_dialog.h"
#include "bench_pictures.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_map.h"

namespace benchpane {

using benchdlg::Clock;
using benchdlg::secondsSince;

// Seconds from work's start until a modal Pane shows and has painted;
// inside then runs on it (outside the time) and the pane is cancelled
// (negative: it never came).
template <class Pane>
double secondsToPane(const std::function<void()>& work, const std::function<void(Pane&)>& inside = {}) {
    const Clock::time_point t0 = Clock::now();
    double took = -1.0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* pane = dynamic_cast<Pane*>(QApplication::activeModalWidget());
        if (!pane || !pane->isVisible() || took >= 0) return;
        pane->repaint();
        took = secondsSince(t0);
        if (inside) inside(*pane);
        pane->command(platform::ui::ID_CANCEL);
    });
    watch.start();
    platform::ui::runAbsorbingUserException(work);
    clearError();
    return took;
}

// The two previews' sizes as a pane of the kind lays them out.
template <class Pane>
void previewSizesOf(QSize& original, QSize& result) {
    Pane pane(1, nullptr);
    original = pane.control(CFillConditionPanel::ID_ORIGINAL_PREVIEW)->size();
    result = pane.control(CFillConditionPanel::ID_RESULT_PREVIEW)->size();
}

// open (seconds to the painted pane) against the floor over the picture's
// bytes (emptied), in interleaved rounds (GLIMMORA_BENCH_ROUNDS, default 7);
// the counters as setOpeningCounters sets them under name.
inline void timePaneOpening(benchmark::State& state, const char* name, benchdlg::OpeningPicture& picture,
                            const std::function<double()>& open, const platform::ui::DialogTemplate& bare,
                            QSize original, QSize result) {
    std::vector<benchpics::u8> copy = picture.argb;
    benchdlg::OpeningFloor small(picture.argb, benchpics::PW, benchpics::PH, original.width(), original.height());
    benchdlg::OpeningFloor large(copy, benchpics::PW, benchpics::PH, result.width(), result.height());
    const std::vector<std::vector<double>> seconds = benchdlg::interleavedRounds(
        benchpics::rounds(7), {open, [&] { return small.shrinkSeconds() + large.shrinkSeconds(); },
                               [&] {
                                   const Clock::time_point t0 = Clock::now();
                                   platform::ui::Dialog dialog(bare, picture.window.view);
                                   dialog.showModeless();
                                   dialog.repaint();
                                   const double took = secondsSince(t0);
                                   dialog.endDialog(2);
                                   return took;
                               }});
    benchdlg::setOpeningCounters(state, name, benchpics::median(seconds[0]) * 1e3, benchpics::median(seconds[1]) * 1e3,
                                 benchpics::median(seconds[2]) * 1e3, result.width(), result.height());
}

}  // namespace benchpane
