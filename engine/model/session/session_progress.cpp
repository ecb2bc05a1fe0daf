// SESSION: the progress calls, all through the session's PROGRESS_BAR.
#include <new>
#include <string>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/progress_bar.h"
#include "engine/model/session/session.h"

namespace {

// The depth of nested ranges the bar saves.
constexpr std::int32_t PROGRESS_DEPTH = 50;

}  // namespace

// The pointer is stored after the test, so a failed allocation leaves progress_bar_ as it was. The
// other calls here test progress_bar_ before using it, which lets a session run without a bar.
void SESSION::makeProgressBar() {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) PROGRESS_BAR(PROGRESS_DEPTH);
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PROGRESS_BAR::PROGRESS_BAR( int depth )");
        return;
    }
    progress_bar_ = made;
}

void SESSION::beginProgressDisplay(std::int32_t kind, const char* title) {
    ENGINE_ROUTINE;
    ++progress_displays_begun;
    ++progress_displays_open;
    // Copying the title may run out of memory. That is swallowed because the name is a side
    // record: both counts are already raised and the bar must still begin its display.
    try {
        progress_display_name = title ? title : "";
    } catch (const std::bad_alloc&) {
    }
    if (progress_bar_) progress_bar_->beginDisplay(kind, title);
}

void SESSION::endProgressDisplay() {
    ENGINE_ROUTINE;
    // The count stops at zero, so an end without a begin cannot drive it negative. The bar is told
    // of the end in either case.
    if (progress_displays_open > 0) --progress_displays_open;
    if (progress_bar_) progress_bar_->endDisplay();
}

void SESSION::endAllProgress() {
    ENGINE_ROUTINE;
    progress_displays_open = 0;
    if (progress_bar_) progress_bar_->endAll();
}

void SESSION::progressBegin() {
    ENGINE_THREAD_ONLY("SESSION::progressBegin");
    ENGINE_ROUTINE;
    if (!progress_display_on_ || !progress_bar_) return;
    progress_bar_->progressBegin();
    // Reported after the bar has opened the new range, so that the 0.01 counts within it and not
    // within the enclosing one.
    progressReport(0.01f);
}

void SESSION::progressReport(float fraction) {
    ENGINE_THREAD_ONLY("SESSION::progressReport");
    ENGINE_ROUTINE;
    if (progress_display_on_ && progress_bar_) progress_bar_->_progressReport(fraction, TRUE);
}

void SESSION::progressReportCount(std::int32_t done, std::int32_t total) {
    ENGINE_THREAD_ONLY("SESSION::progressReportCount");
    ENGINE_ROUTINE;
    if (progress_display_on_ && progress_bar_) progress_bar_->progressReportCount(done, total);
}

void SESSION::progressEnd() {
    ENGINE_THREAD_ONLY("SESSION::progressEnd");
    ENGINE_ROUTINE;
    if (!progress_display_on_ || !progress_bar_) return;
    // Must come before the bar closes the range: afterwards the 0.99 would be reported against the
    // enclosing range.
    progressReport(0.99f);
    progress_bar_->progressEnd();
}

void SESSION::setProgressCount(std::int32_t a, std::int32_t b) {
    if (progress_display_on_ && progress_bar_) progress_bar_->setCount(a, b);
}

void SESSION::setProgressText(const char* text) {
    if (progress_display_on_ && progress_bar_) progress_bar_->setText(text);
}

void SESSION::updateProgressBarText(BRED_OP* op) {
    ENGINE_ROUTINE;
    // Recorded even with the display off or without a bar. A null op clears the record but leaves
    // the bar's text alone.
    progress_text_op = op;
    if (progress_display_on_ && progress_bar_ && op) progress_bar_->updateProgressBarText(op);
}

void SESSION::updateBeachBall() {
    ENGINE_THREAD_ONLY("SESSION::updateBeachBall");
    ENGINE_ROUTINE;
    // Unlike the report calls, this one does not depend on progress_display_on_.
    if (progress_bar_) progress_bar_->updateBeachBall();
}

void SESSION::setProgressDisplay(ProgressDisplay display) {
    ENGINE_ROUTINE;
    if (!progress_bar_) return;
    // The callback is moved into the bar first, so the parameter can no longer be tested; the
    // stored one is read below instead. An empty callback ends what was open and begins nothing.
    // These calls go straight to the bar, so the session's own display counts stay unchanged.
    progress_bar_->viewHeadlessService().display = std::move(display);
    progress_bar_->endAll();
    if (progress_bar_->viewHeadlessService().display) progress_bar_->beginDisplay(0, "");
}

void SESSION::setBeachBallDisplay(BeachBallDisplay display) {
    if (progress_bar_) progress_bar_->viewHeadlessService().busy = std::move(display);
}
