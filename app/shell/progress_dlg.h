// The progress dialog's logic ("Progress Dialog", template 6445): what it
// shows of the current job, when it pops up, the remaining-time estimate and
// the user's Stop. It runs on the GUI thread only and reaches its window
// through ProgressWindow (the Qt dialog in progress_qt.h, a fake in tests);
// time comes from an injected ProgressClock.
//
// Protocol (one job at a time):
//  1. BeginJob creates the window when it does not exist yet, hides it and
//     resets the display; nothing is shown during the job's first two
//     seconds, nor while less than 7 seconds are estimated to remain.
//  2. SetCount / SetFraction / SetJobText store the job's state; Refresh
//     computes the estimate, pops the dialog up once the table of
//     popUpThreshold allows, and rewrites a control only when its text
//     changed (case-insensitively).
//  3. EndJob or OnCancel (button 2, Escape) hide it again; a dialog that
//     popped up once does not pop up again for the same job.
//  4. The estimate shown only falls, except that it is corrected at most
//     every 10 seconds. Count mode shows "n of m" (m of m as m-1 of m);
//     fraction mode "p Percent" with p at most 99.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Milliseconds from any fixed origin; never goes back.
class ProgressClock {
public:
    virtual ~ProgressClock() = default;
    virtual std::int64_t viewMilliseconds() = 0;
};

// The system's monotonic clock.
class SteadyProgressClock : public ProgressClock {
public:
    std::int64_t viewMilliseconds() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// Ids of template 6445 and the texts it uses.
enum ProgressControl : std::int32_t {
    PROGRESS_BUTTON = 2,        // IDCANCEL: "Stop" / "OK"
    PROGRESS_TEXT = 2201,       // "Processed :" n of m, p Percent
    PROGRESS_BAR_CONTROL = 2331,
    PROGRESS_JOB = 2333,        // "Current Operation: "
    PROGRESS_REMAINING = 2334,  // "Estimated Time Remaining: "
};
inline constexpr std::int32_t PROGRESS_DIALOG_TEMPLATE = 6445;
inline constexpr std::int32_t TEXT_TASK_IN_PROGRESS = 5499;
inline constexpr std::int32_t TEXT_STOP = 5085;
inline constexpr std::int32_t TEXT_EMPTY = 5059;
inline constexpr std::int32_t TEXT_OK = 5501;
// The texts of those ids.
const char* progressText(std::int32_t id);

// Show commands of ShowDialog (the values the shell posts).
enum ProgressShowCommand : std::int32_t { PROGRESS_HIDE = 0, PROGRESS_SHOW_NORMAL = 1 };

// The dialog's window as the logic drives it.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual bool exists() = 0;
    // Makes the window from template 6445 (hidden); false when it failed.
    virtual bool create() = 0;
    virtual void setCaption(const std::string& text) = 0;
    virtual void show(std::int32_t command) = 0;  // a ProgressShowCommand
    virtual void bringToFront() = 0;
    virtual void setControlText(std::int32_t id, const std::string& text) = 0;
    virtual void enableControl(std::int32_t id, bool enabled) = 0;
    virtual void setProgress(std::int32_t low, std::int32_t high, std::int32_t position) = 0;
    // The window active when a job began (kept unless it is the dialog).
    virtual void rememberForeground() = 0;
    // Activates the remembered window when activate (and it still exists);
    // forgets it either way.
    virtual void restoreForeground(bool activate) = 0;
    virtual bool hasRememberedForeground() = 0;
};

// The estimate rounded as shown: from 120 s down to a whole minute, above
// 30 s down to a multiple of 5, above 10 s down to an even number, 10 s or
// less one second more.
std::int32_t roundEstimate(std::int32_t seconds);
// Seconds as "%H : %M: %S" (hours within a day).
std::string formatRemaining(std::int32_t seconds);
// The estimate (seconds) a job must exceed to pop up at fraction done f;
// -1 where it never pops up (f < 0.01, f = 0.5 exactly).
std::int32_t popUpThreshold(double f);

class CProgressDlg {
public:
    // The estimate of no job (12 hours).
    static constexpr std::int32_t NO_ESTIMATE = 43200;

    CProgressDlg(ProgressWindow* window, ProgressClock* clock) : window_(window), clock_(clock) {}

    void BeginJob(bool can_stop, const std::string& text);
    void SetCount(std::int32_t current, std::int32_t total);
    void SetFraction(float done, float total);
    void SetJobText(const std::string& text);
    // Updates the display; 0 when the window does not exist.
    std::int32_t Refresh();
    void EndJob();
    // Applies a ProgressShowCommand when the window exists.
    void ShowDialog(std::int32_t command);
    bool IsCancelRequested() const noexcept { return cancel_requested_; }
    // Button 2 or Escape: stops a stoppable job; nothing for another.
    void OnCancel();

    bool isShown() const noexcept { return shown_; }
    bool canStop() const noexcept { return can_stop_; }
    const std::string& viewProgressText() const noexcept { return progress_text_; }
    const std::string& viewRemainingText() const noexcept { return remaining_text_; }
    std::int32_t viewLastEstimate() const noexcept { return last_estimate_; }

private:
    std::int32_t elapsedSeconds();
    void writeText(std::int32_t id, std::string& last, const std::string& text);
    // Button 2 "OK", statics off, the bar at 0, hidden (end and Stop).
    void showIdle();

    ProgressWindow* window_;
    ProgressClock* clock_;
    bool created_ = false;
    bool can_stop_ = true;
    bool shown_ = false;
    bool may_show_ = false;
    bool cancel_requested_ = false;
    std::int32_t count_total_ = -1;
    std::int32_t count_current_ = -1;
    float fraction_total_ = -1.0f;
    float fraction_done_ = -1.0f;
    std::string progress_text_;
    std::string job_text_;
    std::string remaining_text_;
    std::int64_t start_ms_ = 0;
    std::int32_t last_time_update_ = 0;
    // One dialog serves the whole program: these stand for the process.
    std::int32_t last_estimate_ = NO_ESTIMATE;
    std::string last_remaining_;
    std::string last_job_;
    std::string last_progress_;
};
