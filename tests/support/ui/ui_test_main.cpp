// The main of the user-interface test programs: one QApplication for the
// whole run, on the offscreen platform unless the environment names another,
// in the Fusion style with the dialog font, so grabs are the same on every
// machine. Listing the tests makes no application.
//
// Two guards turn a stuck test into a failure that says where it stood
// instead of a silent wait for the test runner's timeout:
// - a modal window nobody answers for a minute fails the running test with
//   its class, title and texts, and is closed, so the test goes on;
// - a test still running after GLIMMORA_TEST_STALL seconds (300 unless set)
//   has its main thread's stack printed and the program ends.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QStyleFactory>
#include <QTimer>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/dialog.h"

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

// What a modal window shows: class, title, then its labels' and buttons' texts.
std::string describeModal(QWidget* modal) {
    std::string text = modal->metaObject()->className();
    text += " \"" + modal->windowTitle().toStdString() + "\"";
    for (const QLabel* label : modal->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) text += " | " + label->text().toStdString();
    }
    for (const QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty()) text += " [" + button->text().toStdString() + "]";
    }
    return text;
}

// Watches the active modal window once a second; one left unanswered for a
// minute fails the test and is closed.
class UnansweredModalGuard {
public:
    UnansweredModalGuard() {
        timer_.setObjectName(QStringLiteral("ui-test-guard"));  // the loop watches leave it out
        timer_.setInterval(1000);
        QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
        timer_.start();
    }

private:
    static constexpr int LIMIT_SECONDS = 60;
    void check() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            watched_ = nullptr;
            return;
        }
        if (modal != watched_) {
            watched_ = modal;
            seconds_ = 0;
            return;
        }
        if (++seconds_ < LIMIT_SECONDS) return;
        ADD_FAILURE() << "A modal window was left unanswered for " << LIMIT_SECONDS
                      << " s and is closed: " << describeModal(modal);
        watched_ = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
    }
    QTimer timer_;
    QPointer<QWidget> watched_;
    int seconds_ = 0;
};

pthread_t main_thread;
std::atomic<bool> stack_printed{false};

void printMainStack(int) {
    static const char heading[] = "\nThe main thread stood here:\n";
    ssize_t written = write(STDERR_FILENO, heading, sizeof(heading) - 1);
    (void)written;
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    }
    stack_printed = true;
}

// Times each test from a thread of its own; past the limit it prints the
// test's name and the main thread's stack, then ends the program.
class StalledTestGuard : public ::testing::EmptyTestEventListener {
public:
    explicit StalledTestGuard(int limit_seconds) : limit_(limit_seconds) {
        main_thread = pthread_self();
        struct sigaction action {};
        action.sa_handler = printMainStack;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, nullptr);
        watcher_ = std::thread([this] { watch(); });
    }
    ~StalledTestGuard() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::lock_guard<std::mutex> lock(mutex_);
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        started_ = std::chrono::steady_clock::now();
        running_ = true;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ended_) {
            wake_.wait_for(lock, std::chrono::seconds(1));
            if (ended_ || !running_) continue;
            if (std::chrono::steady_clock::now() - started_ < std::chrono::seconds(limit_)) continue;
            std::fprintf(stderr, "\n%s is still running after %d s: stopped.\n", name_.c_str(), limit_);
            std::fflush(stderr);
            pthread_kill(main_thread, SIGUSR2);
            for (int i = 0; i < 50 && !stack_printed; ++i) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                lock.lock();
            }
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    const int limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread watcher_;
    std::string name_;
    std::chrono::steady_clock::time_point started_;
    bool running_ = false;
    bool ended_ = false;
};

int stallLimitSeconds() {
    const QByteArray set = qgetenv("GLIMMORA_TEST_STALL");
    bool ok = false;
    const int seconds = set.toInt(&ok);
    return ok && seconds > 0 ? seconds : 300;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test reaches the user's session bus: a test that wants one starts
    // its own and names it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // The program's tests start the editor on its own road unless a test
    // takes the movie maker's (GLIMMORA_START_ANSWER set to 0, 1 or 2, or
    // removed, for that test).
    if (!qEnvironmentVariableIsSet("GLIMMORA_START_ANSWER")) qputenv("GLIMMORA_START_ANSWER", "editor");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setFont(platform::ui::dialogFont());
    auto* stalled = new StalledTestGuard(stallLimitSeconds());
    ::testing::UnitTest::GetInstance()->listeners().Append(stalled);
    int result = 0;
    {
        UnansweredModalGuard modals;
        result = RUN_ALL_TESTS();
    }
    delete ::testing::UnitTest::GetInstance()->listeners().Release(stalled);
    app.reset();
    return result;
}
