/*
 * Turns the engine's progress calls into one shared job state that the GUI thread replays on the
 * dialog. CProgressService makes the decisions for a job (stop, first step, callback, busy cursor)
 * and calls the reporter's Post methods, which store the newest values under the mutex and then
 * notify the poster. ProgressPump applies the reporter at once or queues an event, and ApplyTo
 * reads the latest state rather than a list of changes, so values in between may be skipped. A
 * Stop comes back through the cancelled flag, which the service polls on its next calls.
 */
#include "app/shell/progress_service.h"

#include <new>

#include "engine/model/ops/bred_op.h"
#include "engine/model/session/session_messages.h"

namespace {

// The callback's answer that asks the engine to stop.
constexpr std::int32_t CALLBACK_STOP = 1;

}  // namespace

std::string ProgressHost::operationName(BRED_OP* op) {
    const char* name = op ? op->viewOpName() : nullptr;
    return name ? name : "";
}

// ===== CProgressReporter =====

CProgressReporter::~CProgressReporter() {
    // A queued event may still be on its way. With the pointer withdrawn,
    // ProgressPump::handleQueued finds null and applies nothing.
    if (poster_) poster_->forget(this);
}

void CProgressReporter::PostBegin(bool can_stop, const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        begin_pending_ = true;
        // Dropping an unapplied end loses nothing: shown_ is still true, so ApplyTo ends the
        // earlier job before it begins this one.
        end_pending_ = false;
        cancelled_ = false;
        cancelled_flag_.store(false, std::memory_order_release);
        job_text_ = text;
        can_stop_ = can_stop;
    }
    // Posted after the lock is released: on the GUI thread the pump may apply the reporter within
    // this very call, and ApplyTo takes the same non-recursive mutex.
    post(1);
}

void CProgressReporter::PostCount(std::int32_t current, std::int32_t total) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        count_total_ = total;
        // Zeroing the other kind's total is what selects the form of display: ApplyTo tests the
        // count total first and the fraction total second.
        fraction_total_ = 0.0f;
        count_current_ = current;
    }
    post(0);
}

void CProgressReporter::PostFraction(float done, float total) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        fraction_total_ = total;
        count_total_ = 0;
        fraction_done_ = done;
    }
    post(0);
}

void CProgressReporter::PostText(const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        job_text_ = text;
    }
    post(0);
}

void CProgressReporter::PostKeepAlive() {
    bool shown;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // ApplyTo sets shown_, not PostBegin, so a job whose begin has not been applied yet gets
        // no keep-alive post.
        shown = shown_;
    }
    if (shown) post(0);
}

void CProgressReporter::PostEnd() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The bar filled first (the dialog sees the whole job done).
        if (count_total_ > 0) {
            count_current_ = count_total_;
            fraction_total_ = 0.0f;
        } else if (fraction_total_ > 0.0f) {
            fraction_done_ = fraction_total_;
            count_total_ = 0;
        }
        // A job that ends before its begin was applied is not shown at all: with begin_pending_
        // cleared and shown_ still false, ApplyTo takes neither the begin nor the end branch.
        begin_pending_ = false;
        end_pending_ = true;
        // The service posts an end when it answers a Stop, so clearing the mark here makes one
        // Stop count once and keeps it from the next job.
        cancelled_ = false;
        cancelled_flag_.store(false, std::memory_order_release);
    }
    post(2);
}

void CProgressReporter::PostShowCommand(std::int32_t command) { poster_->postShowCommand(command); }

bool CProgressReporter::IsEndPending() {
    std::lock_guard<std::mutex> hold(lock_);
    return end_pending_;
}

// Chooses one action and copies what it needs under the lock, then calls the dialog with the lock
// released. A pending begin wins over an end, an end over a Stop, and a Stop over a plain update,
// so no update reaches the dialog while its cancel request stands.
void CProgressReporter::ApplyTo(CProgressDlg& dialog) {
    enum class Action { None, Begin, End, Update } action = Action::None;
    bool end_first = false;
    bool can_stop = false;
    std::string text;
    std::int32_t count_total = 0, count_current = 0;
    float fraction_total = 0.0f, fraction_done = 0.0f;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (begin_pending_) {
            // A job that began before the previous one's end was applied
            // ends that one first: the new job starts with its own clock.
            end_first = shown_;
            action = Action::Begin;
            can_stop = can_stop_;
            text = job_text_;
            begin_pending_ = false;
            shown_ = true;
        } else if (end_pending_ && shown_) {
            action = Action::End;
            end_pending_ = false;
            shown_ = false;
        } else if (dialog.IsCancelRequested()) {
            begin_pending_ = false;
            end_pending_ = false;
            cancelled_ = true;
            cancelled_flag_.store(true, std::memory_order_release);
        } else if (shown_) {
            action = Action::Update;
            text = job_text_;
            count_total = count_total_;
            count_current = count_current_;
            fraction_total = fraction_total_;
            fraction_done = fraction_done_;
        }
    }
    switch (action) {
        case Action::None: break;
        case Action::Begin:
            if (end_first) dialog.EndJob();
            dialog.BeginJob(can_stop, text);
            break;
        case Action::End: dialog.EndJob(); break;
        case Action::Update:
            dialog.SetJobText(text);
            if (count_total > 0) {
                dialog.SetCount(count_current, count_total);
            } else if (fraction_total > 0.0f) {
                dialog.SetFraction(fraction_done, fraction_total);
            }
            dialog.Refresh();
            break;
    }
}

// ===== CProgressService =====

CProgressService::~CProgressService() {
    // Balances the host's busy cursor even when the job was never ended.
    endBusyCursor();
    delete reporter_;
}

// Makes the reporter on first need. If the allocation fails the callers get null and carry on
// without a dialog, and the next call tries again.
CProgressReporter* CProgressService::uiReporter() {
    if (!host_ || !host_->isUiAvailable()) return nullptr;
    if (!reporter_ && host_->viewPoster()) reporter_ = new (std::nothrow) CProgressReporter(host_->viewPoster());
    return reporter_;
}

void CProgressService::endBusyCursor() {
    if (!busy_cursor_) return;
    busy_cursor_ = false;
    if (host_) host_->endBusyCursor();
}

void CProgressService::BeginJob(bool stoppable, const std::string& title) {
    continue_flag_ = 1;
    first_step_ = 0.0f;
    stopped_ = false;
    // With a callback installed the dialog offers no Stop of its own; the callback's answer
    // decides instead.
    if (CProgressReporter* reporter = uiReporter()) reporter->PostBegin(callback_ ? false : stoppable, title);
    if (callback_) (void)callback_->Progress(0.0f, 100.0f);
    // A second begin without an end between them does not start the busy cursor twice.
    if (!busy_cursor_ && host_) {
        host_->beginBusyCursor();
        busy_cursor_ = true;
    }
}

std::int32_t CProgressService::Report(float done, float total) {
    // A report without a range (total 0) counts as nothing done.
    const float ratio = total != 0.0f ? done / total : 0.0f;
    continue_flag_ = 1;
    if (first_step_ == 0.0f) {
        // Example: 0.5 of 100 leaves first_step_ at 0; 5 of 100 sets it to 0.05 and is itself not
        // shown; 3 of 100 is then passed over as smaller; 10 of 100 goes on to the callback and
        // the reporter.
        if (ratio > 0.01f && ratio < 1.0f) first_step_ = ratio;
        return 1;
    }
    if (ratio < first_step_) return 1;
    if (callback_ && callback_->Progress(done, total) == CALLBACK_STOP) {
        callback_ = nullptr;
        continue_flag_ = 0;
    }
    if (stopped_) continue_flag_ = 0;
    if (CProgressReporter* reporter = uiReporter()) {
        if (reporter->IsCancelled() || continue_flag_ == 0) {
            reporter->PostEnd();
            continue_flag_ = 0;
        } else if (total > 0.0f && ratio > 0.0f) {
            reporter->PostFraction(done, total);
        }
        // Asked again because PostFraction on the GUI thread may apply the reporter at once and so
        // pick up a new Stop.
        if (reporter->IsCancelled()) {
            reporter->PostEnd();
            continue_flag_ = 0;
        }
    }
    // A 0 answer closes the engine's display: no end follows.
    if (continue_flag_ == 0) {
        stopped_ = false;
        endBusyCursor();
    }
    return continue_flag_;
}

// Null has two meanings, told apart by *stop: no user interface, so the caller answers 1, or a
// Stop just handled, so it answers 0.
CProgressReporter* CProgressService::reporterOrStop(bool* stop) {
    *stop = false;
    continue_flag_ = 1;
    CProgressReporter* reporter = uiReporter();
    if (!reporter) return nullptr;
    if (!reporter->IsCancelled()) return reporter;
    reporter->PostEnd();
    if (callback_) {
        (void)callback_->Progress(0.0f, 100.0f);
        callback_ = nullptr;
    }
    continue_flag_ = 0;
    *stop = true;
    return nullptr;
}

std::int32_t CProgressService::ReportCount(std::int32_t current, std::int32_t total) {
    bool stop;
    CProgressReporter* reporter = reporterOrStop(&stop);
    if (stop) {
        stopped_ = true;
        return 0;
    }
    if (reporter) reporter->PostCount(current, total);
    return 1;
}

std::int32_t CProgressService::SetJobText(const std::string& text) {
    bool stop;
    CProgressReporter* reporter = reporterOrStop(&stop);
    if (stop) {
        stopped_ = true;
        return 0;
    }
    if (reporter) reporter->PostText(text);
    return 1;
}

std::int32_t CProgressService::SetOperationText(BRED_OP* op) {
    bool stop;
    CProgressReporter* reporter = reporterOrStop(&stop);
    // Unlike ReportCount and SetJobText, this call uses up a remembered Stop: it clears stopped_
    // and releases the busy cursor, as Report does when it answers 0.
    if (stop || stopped_) {
        stopped_ = false;
        continue_flag_ = 0;
        endBusyCursor();
        return 0;
    }
    // A non-null reporter implies a non-null host_, since uiReporter checks it.
    if (reporter && op) reporter->PostText(host_->operationName(op));
    return 1;
}

std::int32_t CProgressService::KeepAlive() {
    bool stop;
    CProgressReporter* reporter = reporterOrStop(&stop);
    if (stop || stopped_) {
        stopped_ = false;
        continue_flag_ = 0;
        endBusyCursor();
        return 0;
    }
    if (reporter) reporter->PostKeepAlive();
    return 1;
}

void CProgressService::EndJob() {
    continue_flag_ = 0;
    first_step_ = 0.0f;
    stopped_ = false;
    if (CProgressReporter* reporter = uiReporter()) reporter->PostEnd();
    if (callback_) {
        (void)callback_->Progress(0.0f, 100.0f);
        callback_ = nullptr;
    }
    endBusyCursor();
}

void CProgressService::SetCallback(IRenderCallback* callback) {
    continue_flag_ = 1;
    first_step_ = 0.0f;
    callback_ = callback;
    if (callback_) (void)callback_->Progress(0.0f, 100.0f);
}

void CProgressService::begin(std::int32_t kind, const char* title) { BeginJob(kind != 0, title ? title : ""); }

bool CProgressService::report(double done, double total) {
    return Report(static_cast<float>(done), static_cast<float>(total)) != 0;
}

void CProgressService::end() { EndJob(); }

bool CProgressService::busyTick() { return KeepAlive() != 0; }

bool CProgressService::setCount(std::int32_t current, std::int32_t total) { return ReportCount(current, total) != 0; }

bool CProgressService::setText(const char* text) { return SetJobText(text ? text : "") != 0; }

bool CProgressService::setTextFromOp(BRED_OP* op) { return SetOperationText(op) != 0; }

// ===== ProgressPump =====

void ProgressPump::queue(CProgressReporter* reporter) {
    // The pointer is stored before the flag is tested, so an event already on its way picks up the
    // newest reporter.
    reporter_.store(reporter, std::memory_order_release);
    if (queued_.load(std::memory_order_relaxed) || queued_.exchange(true, std::memory_order_acq_rel)) return;
    target_->queueEvent();
}

void ProgressPump::post(CProgressReporter* reporter, std::int32_t change) {
    if (!onGuiThread()) {
        queue(reporter);
        return;
    }
    const std::int64_t now = clock_->viewMilliseconds();
    // Example: after an apply at 1000 ms, a post at 1030 is held back and one at 1050 is applied.
    // A held change of kind 0 needs no event, because the next apply reads the whole state anyway.
    if (!applied_once_ || now - last_apply_ms_ >= INTERVAL_MS) {
        applied_once_ = true;
        // Set before the apply, which processes events: a post made from inside it then counts as
        // too early and does not nest another apply.
        last_apply_ms_ = now;
        reporter_.store(reporter, std::memory_order_release);
        target_->applyAndProcess(reporter);
        return;
    }
    // A begin or an end held back reaches the dialog as soon as the GUI
    // thread is back in its event loop (or at the next apply).
    if (change != 0) queue(reporter);
}

void ProgressPump::postShowCommand(std::int32_t command) {
    if (onGuiThread()) {
        target_->showDialog(command);
    } else {
        target_->queueShowEvent(command);
    }
}

void ProgressPump::forget(CProgressReporter* reporter) {
    CProgressReporter* expected = reporter;
    // Clears the pointer only if it still names this reporter; one stored since by another
    // reporter stays.
    reporter_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void ProgressPump::handleQueued() {
    // Cleared before the apply, so a change posted while the apply runs queues a new event instead
    // of relying on the one being handled.
    queued_.store(false, std::memory_order_release);
    if (CProgressReporter* reporter = reporter_.load(std::memory_order_acquire)) target_->apply(reporter);
}
