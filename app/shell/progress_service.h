// The program's progress service: the engine's begin, report and end calls
// (on whichever thread runs the engine) become the busy cursor, the host's
// progress callback and the progress dialog's state.
//
// Threads and ownership:
//  1. CProgressService runs on the engine's thread (one at a time) and is not
//     locked. It owns the CProgressReporter, made when the user interface is
//     first available.
//  2. The reporter's fields are shared with the GUI thread and read or
//     written only under its mutex; no lock is held while a change is posted
//     or while the dialog is updated, and neither thread waits for the other.
//  3. Every change is posted through a ProgressPoster (ProgressPump in the
//     program): on the GUI thread the pump applies the reporter to the
//     dialog at most every 50 ms; from another thread the change arrives as
//     one queued event (later changes coalesce into it).
//  4. A Stop travels back as the answer of the engine's next call: the GUI
//     thread's apply sets the reporter's cancelled mark, the next Report,
//     ReportCount, SetJobText, SetOperationText or KeepAlive posts the end
//     and answers 0, and the engine's progress bar records 10000, which
//     every caller takes as a silent cancel.
//  5. Reports of 1 % of the job or less, the first report above 1 % and
//     later ones below that first one are neither shown nor handed to the
//     callback; the callback hears (0, 100) at begin, at end and when it is
//     installed, and an answer of exactly 1 stops the job and drops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "app/shell/progress_dlg.h"
#include "engine/model/session/progress_bar.h"

class BRED_OP;
class CProgressReporter;
class IRenderCallback;

// What the reporter's changes are posted to.
class ProgressPoster {
public:
    virtual ~ProgressPoster() = default;
    // change: 1 a begin, 2 an end, 0 anything else.
    virtual void post(CProgressReporter* reporter, std::int32_t change) = 0;
    // Show or hide the dialog (a ProgressShowCommand).
    virtual void postShowCommand(std::int32_t command) = 0;
    // The reporter is going: nothing posted for it is applied any more.
    virtual void forget(CProgressReporter* reporter) = 0;
};

// What the service needs of the program around it.
class ProgressHost {
public:
    virtual ~ProgressHost() = default;
    // The main window exists and is visible (any thread may ask).
    virtual bool isUiAvailable() = 0;
    // The toolkit's busy cursor, from a job's begin to its end (balanced by
    // the service).
    virtual void beginBusyCursor() = 0;
    virtual void endBusyCursor() = 0;
    // Where the reporter posts (not owned).
    virtual ProgressPoster* viewPoster() = 0;
    // The display name of an operation (never null).
    virtual std::string operationName(BRED_OP* op);
};

class CProgressReporter {
public:
    explicit CProgressReporter(ProgressPoster* poster) : poster_(poster) {}
    ~CProgressReporter();
    CProgressReporter(const CProgressReporter&) = delete;
    CProgressReporter& operator=(const CProgressReporter&) = delete;

    // Engine's thread.
    void PostBegin(bool can_stop, const std::string& text);
    void PostCount(std::int32_t current, std::int32_t total);
    void PostFraction(float done, float total);
    void PostText(const std::string& text);
    // Posts only while the job is shown; changes nothing.
    void PostKeepAlive();
    // Fills the bar, then marks the end.
    void PostEnd();
    void PostShowCommand(std::int32_t command);
    // The user's Stop reached the reporter (written under the lock, read
    // without it: a report costs one lock).
    bool IsCancelled() const noexcept { return cancelled_flag_.load(std::memory_order_acquire); }

    // GUI thread: hands the job's state to the dialog.
    void ApplyTo(CProgressDlg& dialog);
    bool IsEndPending();

private:
    void post(std::int32_t change) { poster_->post(this, change); }

    ProgressPoster* poster_;
    std::mutex lock_;
    std::string job_text_;
    bool can_stop_ = false;
    std::int32_t count_total_ = 0;
    std::int32_t count_current_ = 0;
    float fraction_total_ = 0.0f;
    float fraction_done_ = 0.0f;
    bool cancelled_ = false;
    std::atomic<bool> cancelled_flag_{false};
    bool shown_ = false;
    bool begin_pending_ = false;
    bool end_pending_ = false;
};

class CProgressService : public ProgressService {
public:
    explicit CProgressService(ProgressHost* host) : host_(host) {}
    ~CProgressService() override;
    CProgressService(const CProgressService&) = delete;
    CProgressService& operator=(const CProgressService&) = delete;

    void BeginJob(bool stoppable, const std::string& title);
    // 1 go on, 0 stop.
    std::int32_t Report(float done, float total);
    std::int32_t ReportCount(std::int32_t current, std::int32_t total);
    std::int32_t SetJobText(const std::string& text);
    std::int32_t SetOperationText(BRED_OP* op);
    std::int32_t KeepAlive();
    void EndJob();
    // The host's callback (not owned; null: none); it serves one job.
    void SetCallback(IRenderCallback* callback);

    IRenderCallback* viewCallback() const noexcept { return callback_; }
    float viewFirstStep() const noexcept { return first_step_; }
    // The reporter (null until the user interface was first available).
    CProgressReporter* viewReporter() const noexcept { return reporter_; }

    // The engine's progress bar.
    void begin(std::int32_t kind, const char* title) override;
    bool report(double done, double total) override;
    void end() override;
    bool busyTick() override;
    bool setCount(std::int32_t current, std::int32_t total) override;
    bool setText(const char* text) override;
    bool setTextFromOp(BRED_OP* op) override;

private:
    // The reporter when the user interface is available, else null.
    CProgressReporter* uiReporter();
    // The shared start of ReportCount, SetJobText, SetOperationText and
    // KeepAlive: null to answer 1 without posting; the reporter to post to;
    // stop_ set to answer 0 (the cancel is then handled).
    CProgressReporter* reporterOrStop(bool* stop);
    void endBusyCursor();

    ProgressHost* host_;
    IRenderCallback* callback_ = nullptr;
    CProgressReporter* reporter_ = nullptr;  // owned
    std::int32_t continue_flag_ = 1;
    float first_step_ = 0.0f;
    // A Stop answered to a call whose answer the engine ignores (a count or
    // a text): the job's next report answers 0.
    bool stopped_ = false;
    bool busy_cursor_ = false;
};

// What the pump drives on the GUI thread.
class ProgressPumpTarget {
public:
    virtual ~ProgressPumpTarget() = default;
    // Applies the reporter to the dialog and processes pending events with
    // input blocked but for the dialog's Stop and Escape.
    virtual void applyAndProcess(CProgressReporter* reporter) = 0;
    // Applies the reporter to the dialog.
    virtual void apply(CProgressReporter* reporter) = 0;
    // Has handleQueued called on the GUI thread soon (any thread).
    virtual void queueEvent() = 0;
    // Applies a show command to the dialog (GUI thread).
    virtual void showDialog(std::int32_t command) = 0;
    // Has showDialog(command) called on the GUI thread soon.
    virtual void queueShowEvent(std::int32_t command) = 0;
};

// The poster of the program: made on the GUI thread.
class ProgressPump : public ProgressPoster {
public:
    // The shortest time between two applies on the GUI thread.
    static constexpr std::int64_t INTERVAL_MS = 50;

    ProgressPump(ProgressClock* clock, ProgressPumpTarget* target)
        : clock_(clock), target_(target), gui_thread_(std::this_thread::get_id()) {}

    void post(CProgressReporter* reporter, std::int32_t change) override;
    void postShowCommand(std::int32_t command) override;
    void forget(CProgressReporter* reporter) override;
    // GUI thread: the queued event arrived.
    void handleQueued();
    bool isQueued() const noexcept { return queued_.load(std::memory_order_relaxed); }
    bool onGuiThread() const noexcept { return std::this_thread::get_id() == gui_thread_; }

private:
    void queue(CProgressReporter* reporter);

    ProgressClock* clock_;
    ProgressPumpTarget* target_;
    std::thread::id gui_thread_;
    std::int64_t last_apply_ms_ = 0;
    bool applied_once_ = false;
    std::atomic<CProgressReporter*> reporter_{nullptr};
    std::atomic<bool> queued_{false};
};
