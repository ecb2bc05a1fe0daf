/*
 * Turns a job's count or fraction into a remaining-time estimate, decides when the dialog pops up,
 * and writes texts and bar through the window interface. BeginJob resets the state, the setters
 * only store values, and Refresh computes and draws from them, so a stored value is not seen
 * before the next Refresh. Count and fraction exclude each other: setting one puts the other's
 * total at -1. The last_ strings mirror what Refresh wrote to the controls, so that unchanged
 * texts are skipped.
 */
#include "app/shell/progress_dlg.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <strings.h>

namespace {

// A floating estimate as whole seconds, held to the int range (a job that
// has hardly begun can give a huge estimate).
std::int32_t truncSeconds(double value) {
    // The negated test also catches NaN, which fails every comparison; casting NaN or an
    // out-of-range value to an integer would be undefined.
    if (!(value > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(value));
}

// Whole hundredths of a fraction as the bar and the text show them (0 .. 99).
std::int32_t percentOf(float done, float total) {
    // The factor 99 makes a finished job read 99: half done gives 49.5, cut to 49. Refresh calls
    // this only with total above 0.
    return truncSeconds(static_cast<double>(done) / static_cast<double>(total) * 99.0);
}

}  // namespace

const char* progressText(std::int32_t id) {
    switch (id) {
        case TEXT_TASK_IN_PROGRESS: return "Task in progress...";
        case TEXT_STOP: return "Stop";
        case TEXT_EMPTY: return "Empty";
        case TEXT_OK: return "OK";
        default: return "";
    }
}

// Remainders are cut off (119 becomes 115, 31 becomes 30), but the lowest band adds a second: 10
// becomes 11 and 0 becomes 1. An estimate of 0 or more therefore stays positive and passes
// Refresh's estimate > 0 test.
std::int32_t roundEstimate(std::int32_t e) {
    if (e >= 120) return e - e % 60;
    if (e > 30) return e - e % 5;
    if (e > 10) return e - e % 2;
    return e < std::numeric_limits<std::int32_t>::max() ? e + 1 : e;
}

std::string formatRemaining(std::int32_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02d : %02d: %02d", (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60);
    return text;
}

std::int32_t popUpThreshold(double f) {
    if (f > 0.5) return 6;
    if (f > 0.35 && f < 0.5) return 6;
    if (f > 0.25 && f <= 0.35) return 7;
    if (f > 0.15 && f <= 0.25) return 8;
    if (f > 0.1 && f <= 0.15) return 9;
    if (f > 0.05 && f <= 0.1) return 10;
    if (f >= 0.01 && f <= 0.05) return 15;
    return -1;
}

// Rounds down: 1999 ms count as 1, so Refresh's elapsed > 1 needs two full seconds.
std::int32_t CProgressDlg::elapsedSeconds() {
    const std::int64_t ms = clock_->viewMilliseconds() - start_ms_;
    if (ms <= 0) return 0;
    const std::int64_t s = ms / 1000;
    return s > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                          : static_cast<std::int32_t>(s);
}

void CProgressDlg::writeText(std::int32_t id, std::string& last, const std::string& text) {
    // last has to change together with the control, or a needed write would be skipped.
    if (strcasecmp(last.c_str(), text.c_str()) == 0) return;
    window_->setControlText(id, text);
    last = text;
}

void CProgressDlg::BeginJob(bool can_stop, const std::string& text) {
    can_stop_ = can_stop;
    job_text_ = text;
    start_ms_ = clock_->viewMilliseconds();
    if (!window_->exists()) created_ = window_->create();
    cancel_requested_ = false;
    may_show_ = true;
    shown_ = false;
    // Forgets an earlier job's window without activating it, then remembers the present one,
    // before the dialog can pop up and become active itself.
    window_->restoreForeground(false);
    window_->rememberForeground();
    if (job_text_.empty()) job_text_ = progressText(TEXT_TASK_IN_PROGRESS);
    if (window_->exists()) {
        window_->setCaption(job_text_);
        window_->show(PROGRESS_HIDE);
    }
    // 0 of 1 in both modes sends Refresh into its reset branch until a count or fraction above
    // zero arrives.
    count_current_ = 0;
    count_total_ = 1;
    fraction_done_ = 0.0f;
    fraction_total_ = 1.0f;
    last_time_update_ = 0;
    Refresh();
}

void CProgressDlg::SetCount(std::int32_t current, std::int32_t total) {
    count_total_ = total;
    count_current_ = current;
    // Otherwise the fraction of 0 of 1 left by BeginJob would keep Refresh in its reset branch.
    fraction_total_ = -1.0f;
}

void CProgressDlg::SetFraction(float done, float total) {
    fraction_total_ = total;
    fraction_done_ = done;
    count_total_ = -1;
}

void CProgressDlg::SetJobText(const std::string& text) { job_text_ = text; }

std::int32_t CProgressDlg::Refresh() {
    const std::int32_t elapsed = elapsedSeconds();
    if (!window_->exists()) {
        last_estimate_ = NO_ESTIMATE;
        return 0;
    }
    // Past this test the divisor of the mode in use is above zero. The copies are emptied because
    // showIdle writes to the controls without updating them.
    if ((count_current_ <= 0 && count_total_ > 0) || (fraction_done_ <= 0.0f && fraction_total_ > 0.0f)) {
        last_estimate_ = NO_ESTIMATE;
        last_remaining_.clear();
        last_job_.clear();
        last_progress_.clear();
        return 1;
    }

    std::int32_t estimate = 0;
    const bool count_mode = count_total_ > 0;
    const bool fraction_mode = !count_mode && fraction_total_ > 0.0f;
    double done = 0.0;
    if (count_mode) {
        // Time per unit so far times the units left, counting one extra unit: 5 of 20 after 10 s
        // gives (21 / 5 - 1) * 10 = 32, which is rounded to 30 below.
        estimate = truncSeconds((static_cast<double>(count_total_ + 1.0) / count_current_ - 1.0) * elapsed);
        char text[48];
        std::snprintf(text, sizeof text, "%d of %d", count_current_ == count_total_ ? count_current_ - 1 : count_current_,
                      count_total_);
        progress_text_ = text;
        done = static_cast<double>(count_current_) / count_total_;
    } else if (fraction_mode) {
        // A quarter done after 10 s gives about 3.00004 * 10.5 + 0.5, cut to 32.
        estimate = truncSeconds(((static_cast<double>(fraction_total_) + 0.00001) / fraction_done_ - 1.0) *
                                    (elapsed + 0.5) +
                                0.5);
        char text[48];
        std::snprintf(text, sizeof text, "%d Percent", percentOf(fraction_done_, fraction_total_));
        progress_text_ = text;
        done = static_cast<double>(fraction_done_) / fraction_total_;
    }
    estimate = roundEstimate(estimate);

    if (!shown_ && may_show_ && (count_mode || fraction_mode) && elapsed > 1 && estimate > 6) {
        const std::int32_t threshold = popUpThreshold(done);
        if (threshold >= 0 && estimate > threshold) {
            window_->show(PROGRESS_SHOW_NORMAL);
            window_->bringToFront();
            window_->enableControl(PROGRESS_TEXT, true);
            window_->enableControl(PROGRESS_REMAINING, true);
            window_->setControlText(PROGRESS_BUTTON, progressText(TEXT_STOP));
            window_->enableControl(PROGRESS_BUTTON, can_stop_);
            shown_ = true;
            may_show_ = false;
            // One above the estimate, so that the comparison below accepts it even if an earlier
            // pass had kept a lower one.
            last_estimate_ = estimate < std::numeric_limits<std::int32_t>::max() ? estimate + 1 : estimate;
        }
    }

    // A new text comes at most once a second, and a higher estimate has to wait: after 30 was
    // taken at 12 s, a 35 at 15 s is held back, and a rise is accepted from 23 s on.
    if (estimate > 0 && ((elapsed > last_time_update_ && last_estimate_ >= estimate) ||
                         static_cast<std::int64_t>(elapsed) > static_cast<std::int64_t>(last_time_update_) + 10)) {
        last_estimate_ = estimate;
        last_time_update_ = elapsed;
        remaining_text_ = formatRemaining(estimate);
    }

    if (shown_) {
        if (count_mode) {
            window_->setProgress(0, count_total_, count_current_);
        } else if (fraction_mode) {
            window_->setProgress(0, 100, percentOf(fraction_done_, fraction_total_));
        }
        writeText(PROGRESS_REMAINING, last_remaining_, remaining_text_);
        writeText(PROGRESS_JOB, last_job_, job_text_.empty() ? std::string(progressText(TEXT_TASK_IN_PROGRESS)) : job_text_);
        writeText(PROGRESS_TEXT, last_progress_, progress_text_);
    }
    if (last_time_update_ == 0) last_time_update_ = elapsed;
    return 1;
}

void CProgressDlg::showIdle() {
    window_->setProgress(0, 100, 0);
    window_->enableControl(PROGRESS_TEXT, false);
    window_->setControlText(PROGRESS_JOB, progressText(TEXT_EMPTY));
    window_->setControlText(PROGRESS_BUTTON, progressText(TEXT_OK));
    window_->enableControl(PROGRESS_REMAINING, false);
}

void CProgressDlg::EndJob() {
    if (window_->exists()) {
        showIdle();
        window_->enableControl(PROGRESS_BUTTON, true);
        can_stop_ = true;
        window_->show(PROGRESS_HIDE);
    }
    cancel_requested_ = false;
    // The earlier window is activated only if the dialog popped up; otherwise the focus was not
    // taken and is left alone.
    window_->restoreForeground(shown_);
}

void CProgressDlg::ShowDialog(std::int32_t command) {
    if (window_->exists()) window_->show(command);
}

void CProgressDlg::OnCancel() {
    if (!can_stop_) return;
    // Stays set until EndJob or the next BeginJob, so the job can still read it after the dialog
    // is hidden.
    cancel_requested_ = true;
    if (window_->exists()) {
        showIdle();
        window_->show(PROGRESS_HIDE);
    }
    window_->restoreForeground(true);
}
