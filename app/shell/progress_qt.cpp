/*
 * Carries progress reports to the dialog on the GUI thread and keeps the program responsive while
 * the engine is busy there. The pump calls back into apply or applyAndProcess, which let the
 * reporter update the dialog logic, and that logic drives the Qt window. Changes from other
 * threads come in as a posted message instead. While applyAndProcess pumps events, an
 * application-wide filter drops input meant for other windows and holds back the paints of marked
 * widgets. A timer keeps a visible dialog counting down between reports.
 */
#include "app/shell/progress_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QWidget>

#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;

// The labels carry no id of their own.
constexpr int NO_ID = -1;

// Rectangles read as x, y, width, height, with a margin of 7 on both sides: the right column ends
// at 121 + 82 = 203, as the bar does at 7 + 196, in a width of 210. The ids must be those the
// logic writes to, since controls are looked up by them.
DialogTemplate makeProgressTemplate() {
    DialogTemplate t;
    t.id = PROGRESS_DIALOG_TEMPLATE;
    t.caption = "Progress Dialog";
    t.width = 210;
    t.height = 84;
    const std::uint32_t line = platform::ui::NoWrap;
    t.controls = {
        {NO_ID, ControlKind::Text, "Current Operation: ", {7, 8, 112, 9}, line},
        {PROGRESS_JOB, ControlKind::Text, "", {121, 8, 82, 9}, line},
        {NO_ID, ControlKind::Text, "Processed :", {7, 20, 112, 9}, line},
        {PROGRESS_TEXT, ControlKind::Text, "", {121, 20, 82, 9}, line},
        {NO_ID, ControlKind::Text, "Estimated Time Remaining: ", {7, 32, 112, 9}, line},
        {PROGRESS_REMAINING, ControlKind::Text, "", {121, 32, 82, 9}, line},
        {PROGRESS_BAR_CONTROL, ControlKind::Progress, "", {7, 46, 196, 10}, 0},
        {PROGRESS_BUTTON, ControlKind::PushButton, "STOP", {80, 63, 50, 14}, platform::ui::Default},
    };
    return t;
}

// Close counts as input, so that no other window can be closed while events are pumped from inside
// the engine.
bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::Drop:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

bool onGuiThread() { return QThread::currentThread() == qApp->thread(); }

}  // namespace

const DialogTemplate& progressDialogTemplate() {
    static const DialogTemplate t = makeProgressTemplate();
    return t;
}

// ===== ProgressDialogWidget =====

ProgressDialogWidget::ProgressDialogWidget(QWidget* parent, std::function<void()> on_cancel)
    : platform::ui::Dialog(progressDialogTemplate(), parent), on_cancel_(std::move(on_cancel)) {}

// Does not hide the dialog itself: the logic behind the callback decides, and a job that cannot be
// stopped keeps it open.
void ProgressDialogWidget::cancel() {
    if (on_cancel_) on_cancel_();
}

// ===== QtProgressWindow =====

QtProgressWindow::~QtProgressWindow() { delete dialog_.data(); }

// Parent and callback are handed over here, so both have to be set before; a later setParent or
// setOnCancel does not reach a dialog already made. The QPointer turns null if Qt deletes the
// dialog, and the next call then makes a new one.
bool QtProgressWindow::create() {
    if (dialog_) return true;
    dialog_ = new ProgressDialogWidget(parent_, on_cancel_);
    dialog_->setModal(false);
    return !dialog_.isNull();
}

void QtProgressWindow::setCaption(const std::string& text) {
    if (dialog_) dialog_->setWindowTitle(QString::fromStdString(text));
}

void QtProgressWindow::show(std::int32_t command) {
    if (!dialog_) return;
    if (command == PROGRESS_HIDE) {
        dialog_->hide();
    } else {
        dialog_->showModeless();
    }
}

void QtProgressWindow::bringToFront() {
    if (!dialog_) return;
    dialog_->raise();
    dialog_->activateWindow();
}

// Controls other than labels and buttons are left alone, as is an id that is not found.
void QtProgressWindow::setControlText(std::int32_t id, const std::string& text) {
    QWidget* control = dialog_ ? dialog_->control(id) : nullptr;
    const QString value = QString::fromStdString(text);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(value);
    }
}

void QtProgressWindow::enableControl(std::int32_t id, bool enabled) {
    if (QWidget* control = dialog_ ? dialog_->control(id) : nullptr) control->setEnabled(enabled);
}

void QtProgressWindow::setProgress(std::int32_t low, std::int32_t high, std::int32_t position) {
    if (auto* bar = dialog_ ? dialog_->controlAs<QProgressBar>(PROGRESS_BAR_CONTROL) : nullptr) {
        // The range goes first because QProgressBar ignores a value outside it: position 300 of
        // 500 would be lost while the idle range 0 to 100 still stood.
        bar->setRange(low, high);
        bar->setValue(position);
    }
}

void QtProgressWindow::rememberForeground() {
    QWidget* active = QApplication::activeWindow();
    previous_ = active && active != dialog_.data() ? active : nullptr;
}

void QtProgressWindow::restoreForeground(bool activate) {
    if (activate && previous_) {
        previous_->raise();
        previous_->activateWindow();
    }
    previous_ = nullptr;
}

// ===== QtProgressUi =====

QtProgressUi::QtProgressUi(ProgressClock* clock)
    : own_clock_(clock ? nullptr : new SteadyProgressClock),
      clock_(clock ? clock : own_clock_.get()),
      dialog_(&window_, clock_),
      pump_(clock_, this),
      service_(std::make_unique<CProgressService>(this)) {
    // Set before any job can create the dialog, because create() copies the callback into it.
    window_.setOnCancel([this] { dialog_.OnCancel(); });
    // The dialog's texts join the program's string table.
    static const platform::ui::StringEntry texts[] = {
        {TEXT_TASK_IN_PROGRESS, progressText(TEXT_TASK_IN_PROGRESS)},
        {TEXT_STOP, progressText(TEXT_STOP)},
        {TEXT_EMPTY, progressText(TEXT_EMPTY)},
        {TEXT_OK, progressText(TEXT_OK)},
    };
    platform::ui::addStrings(texts);
    auto* messages = new platform::ui::MessageTable(this);
    messages->add(PROGRESS_MESSAGE, [this](std::intptr_t first, std::intptr_t second) -> std::intptr_t {
        // Matches the two senders: queueEvent posts 1 in first, queueShowEvent posts 0 with the
        // command in second.
        if (first != 0) {
            pump_.handleQueued();
        } else {
            showDialog(static_cast<std::int32_t>(second));
        }
        return 0;
    });
    idle_timer_.setInterval(1000);
    QObject::connect(&idle_timer_, &QTimer::timeout, this, [this] { onIdle(); });
}

QtProgressUi::~QtProgressUi() {
    idle_timer_.stop();
    if (blocking_) qApp->removeEventFilter(this);
    // The service goes first: its reporter is forgotten by the pump.
    service_.reset();
    if (main_window_) main_window_->removeEventFilter(this);
}

void QtProgressUi::setMainWindow(QWidget* window) {
    if (main_window_) main_window_->removeEventFilter(this);
    main_window_ = window;
    window_.setParent(window);
    // Takes the present state, since the filter sees only later Show and Hide events. The flag is
    // atomic so that isUiAvailable can be asked from the engine's thread without touching the
    // widget.
    main_visible_.store(window && window->isVisible(), std::memory_order_release);
    if (window) {
        window->installEventFilter(this);
        QObject::connect(window, &QObject::destroyed, this,
                         [this] { main_visible_.store(false, std::memory_order_release); });
    }
}

// From another thread the call returns before act has run, so act must not refer to the caller's
// locals.
void QtProgressUi::onGui(std::function<void()> act) {
    if (onGuiThread()) {
        act();
    } else {
        QMetaObject::invokeMethod(this, std::move(act), Qt::QueuedConnection);
    }
}

void QtProgressUi::beginBusyCursor() {
    // Qt keeps override cursors on a stack, so each begin needs exactly one end.
    onGui([] { QApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); });
}

void QtProgressUi::endBusyCursor() {
    onGui([] { QApplication::restoreOverrideCursor(); });
}

std::string QtProgressUi::operationName(BRED_OP* op) {
    return names_ ? names_(op) : ProgressHost::operationName(op);
}

void QtProgressUi::apply(CProgressReporter* reporter) {
    reporter->ApplyTo(dialog_);
    ProgressDialogWidget* widget = window_.viewDialog();
    if (widget && widget->isVisible()) {
        // Starting a running timer would restart its second, and reports arriving faster than that
        // would put off the tick for good.
        if (!idle_timer_.isActive()) idle_timer_.start();
    } else {
        idle_timer_.stop();
    }
}

void QtProgressUi::applyAndProcess(CProgressReporter* reporter) {
    apply(reporter);
    // Events processed below can lead back here; the nested call then only applies the reporter
    // and does not pump again.
    if (processing_) return;
    processing_ = true;
    blocking_ = true;
    qApp->installEventFilter(this);
    {
        // The edit under way is not idle time: the passes wait for its end.
        const platform::ui::IdleHold hold;
        // User input is included so that Stop and Escape get through; the filter discards what is
        // meant for other windows, so it does not arrive later either.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    qApp->removeEventFilter(this);
    blocking_ = false;
    processing_ = false;
    // The paints held meanwhile come once the engine is back in its caller.
    std::vector<QPointer<QWidget>> held;
    // Emptied before the updates, so the next pumping starts with a fresh list. update() only
    // schedules a paint, and it covers the whole widget because the region of the swallowed paint
    // is gone.
    held.swap(held_paints_);
    for (const QPointer<QWidget>& widget : held) {
        if (widget) widget->update();
    }
    // A Stop taken just now reaches the reporter at once: the report under
    // way answers it.
    if (dialog_.IsCancelRequested()) reporter->ApplyTo(dialog_);
}

void QtProgressUi::queueEvent() { platform::ui::postMessage(this, PROGRESS_MESSAGE, 1, 0); }

void QtProgressUi::showDialog(std::int32_t command) { dialog_.ShowDialog(command); }

void QtProgressUi::queueShowEvent(std::int32_t command) {
    platform::ui::postMessage(this, PROGRESS_MESSAGE, 0, command);
}

void QtProgressUi::onIdle() {
    ProgressDialogWidget* widget = window_.viewDialog();
    CProgressReporter* reporter = service_ ? service_->viewReporter() : nullptr;
    // The tick ends the timer itself when there is nothing to refresh; apply() starts it again
    // once a dialog is visible.
    if (!reporter || !widget || !widget->isVisible()) {
        idle_timer_.stop();
        return;
    }
    if (!reporter->IsEndPending()) {
        reporter->ApplyTo(dialog_);
    } else {
        // Hides the window only; the logic keeps its job state, as EndJob is not called here.
        widget->hide();
        idle_timer_.stop();
    }
}

bool QtProgressUi::blocksInput(QObject* receiver, QEvent* event) const {
    // Objects that are not widgets pass, and the event is stopped when it reaches a widget.
    // window() gives the top-level window, so the Stop button inside the dialog counts as the
    // dialog; with no dialog made, input to every widget is blocked.
    if (!isInput(event->type()) || !receiver->isWidgetType()) return false;
    const QWidget* target = static_cast<QWidget*>(receiver);
    const ProgressDialogWidget* widget = window_.viewDialog();
    return !widget || target->window() != widget;
}

bool QtProgressUi::eventFilter(QObject* watched, QEvent* event) {
    // The visibility is noted before any blocking, so it stays right during pumping as well.
    if (watched == main_window_.data()) {
        if (event->type() == QEvent::Show) main_visible_.store(true, std::memory_order_release);
        if (event->type() == QEvent::Hide) main_visible_.store(false, std::memory_order_release);
    }
    if (blocking_ && blocksInput(watched, event)) return true;
    if (blocking_ && holdsPaint(watched, event)) return true;
    return QObject::eventFilter(watched, event);
}

namespace {
constexpr const char* HOLDS_PAINTS_WHILE_BUSY = "holdsPaintsWhileBusy";
}  // namespace

void QtProgressUi::holdPaintsWhileBusy(QWidget* widget) {
    if (widget) widget->setProperty(HOLDS_PAINTS_WHILE_BUSY, true);
}

bool QtProgressUi::holdsPaint(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::Paint || !receiver->isWidgetType()) return false;
    if (!receiver->property(HOLDS_PAINTS_WHILE_BUSY).toBool()) return false;
    auto* widget = static_cast<QWidget*>(receiver);
    // One entry per widget is enough: three paints swallowed for one view lead to a single
    // update(). The mark is read from the receiver alone, so a child widget needs its own.
    for (const QPointer<QWidget>& held : held_paints_) {
        if (held == widget) return true;
    }
    held_paints_.emplace_back(widget);
    return true;
}
