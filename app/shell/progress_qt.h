// The progress display on the GUI thread: the Qt window of the progress
// dialog (template 6445) and QtProgressUi, which joins the program's progress
// service to it.
//
// How it runs (GUI thread unless said otherwise):
//  1. The engine's calls reach QtProgressUi::service() on whichever thread
//     runs the engine. The reporter's changes go to the pump: on the GUI
//     thread the dialog is brought up to date at most every 50 ms, and events
//     are processed then (the dialog paints, counts down and takes Stop and
//     Escape; every other window's input is dropped meanwhile; a Stop taken
//     then is answered by the report under way); from another thread a
//     change arrives as private message 1192 (coalesced).
//  2. While a job is applied and its dialog visible, a one-second timer
//     refreshes it once the GUI thread is idle (the remaining time counts
//     down) and hides it when the job's end is pending.
//  3. The busy cursor (Qt's) is set from a job's begin to its end; a call
//     from another thread sets or restores it through the event loop.
//  4. The user interface is available while the main window (setMainWindow)
//     is visible; before that nothing is posted, and the host's callback and
//     the cursor are still served.
//
// The program makes one QtProgressUi at start-up, on the GUI thread, hands
// service() to SESSION::setProgressService, names the main window and the
// session's operation names (SESSION::viewOpName), and deletes it after the
// session let go of the service.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/progress_dlg.h"
#include "app/shell/progress_service.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

class QWidget;

// The private message that brings the reporter's changes to the GUI thread
// (first: 1 apply the reporter, 0 a show command in second).
inline constexpr int PROGRESS_MESSAGE = 1192;

// Template 6445, "Progress Dialog".
const platform::ui::DialogTemplate& progressDialogTemplate();

// The dialog: Stop (button 2), Escape and the close box all ask the logic's
// OnCancel, which ignores them for a job that cannot be stopped.
class ProgressDialogWidget : public platform::ui::Dialog {
public:
    ProgressDialogWidget(QWidget* parent, std::function<void()> on_cancel);
    void cancel() override;

private:
    std::function<void()> on_cancel_;
};

// ProgressWindow over the Qt dialog, made on first use and kept.
class QtProgressWindow : public ProgressWindow {
public:
    QtProgressWindow() = default;
    ~QtProgressWindow() override;
    QtProgressWindow(const QtProgressWindow&) = delete;
    QtProgressWindow& operator=(const QtProgressWindow&) = delete;

    // The dialog's parent (may be null) and what its Stop calls.
    void setParent(QWidget* parent) { parent_ = parent; }
    void setOnCancel(std::function<void()> on_cancel) { on_cancel_ = std::move(on_cancel); }
    // The dialog; null until made.
    ProgressDialogWidget* viewDialog() const { return dialog_; }

    bool exists() override { return !dialog_.isNull(); }
    bool create() override;
    void setCaption(const std::string& text) override;
    void show(std::int32_t command) override;
    void bringToFront() override;
    void setControlText(std::int32_t id, const std::string& text) override;
    void enableControl(std::int32_t id, bool enabled) override;
    void setProgress(std::int32_t low, std::int32_t high, std::int32_t position) override;
    void rememberForeground() override;
    void restoreForeground(bool activate) override;
    bool hasRememberedForeground() override { return !previous_.isNull(); }

private:
    QPointer<QWidget> parent_;
    QPointer<ProgressDialogWidget> dialog_;
    QPointer<QWidget> previous_;
    std::function<void()> on_cancel_;
};

class QtProgressUi : public QObject, public ProgressHost, public ProgressPumpTarget {
public:
    // Made on the GUI thread. clock: the time source (null: the system's).
    explicit QtProgressUi(ProgressClock* clock = nullptr);
    ~QtProgressUi() override;

    // The service to hand to the session (SESSION::setProgressService).
    CProgressService& service() { return *service_; }
    CProgressDlg& dialogLogic() { return dialog_; }
    ProgressDialogWidget* viewDialog() const { return window_.viewDialog(); }
    ProgressPump& pump() { return pump_; }

    // The window whose visibility makes the user interface available (also
    // the dialog's parent); null: none.
    void setMainWindow(QWidget* window);
    // A widget that paints through the engine (a picture view) holds its
    // paints while an edit under way pumps events from inside the engine: a
    // paint then would re-enter the drawing the edit stands in (a shape's
    // outline half delivered). It repaints once the pumping returns.
    static void holdPaintsWhileBusy(QWidget* widget);
    // The display names of operations (default: the operation's own name).
    void setOperationNames(std::function<std::string(BRED_OP*)> names) { names_ = std::move(names); }

    // ProgressHost
    bool isUiAvailable() override { return main_visible_.load(std::memory_order_acquire); }
    void beginBusyCursor() override;
    void endBusyCursor() override;
    ProgressPoster* viewPoster() override { return &pump_; }
    std::string operationName(BRED_OP* op) override;

    // ProgressPumpTarget
    void applyAndProcess(CProgressReporter* reporter) override;
    void apply(CProgressReporter* reporter) override;
    void queueEvent() override;
    void showDialog(std::int32_t command) override;
    void queueShowEvent(std::int32_t command) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The idle refresh (the timer's tick).
    void onIdle();
    void onGui(std::function<void()> act);
    bool blocksInput(QObject* receiver, QEvent* event) const;
    bool holdsPaint(QObject* receiver, QEvent* event);

    std::unique_ptr<ProgressClock> own_clock_;
    ProgressClock* clock_;
    QtProgressWindow window_;
    CProgressDlg dialog_;
    ProgressPump pump_;
    std::unique_ptr<CProgressService> service_;
    std::function<std::string(BRED_OP*)> names_;
    QPointer<QWidget> main_window_;
    std::atomic<bool> main_visible_{false};
    QTimer idle_timer_;
    bool processing_ = false;
    bool blocking_ = false;
    std::vector<QPointer<QWidget>> held_paints_;
};
