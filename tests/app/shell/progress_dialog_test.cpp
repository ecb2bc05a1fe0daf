// The progress dialog in a real Qt (offscreen): template 6445 built with its
// ids, reports from another thread arriving as queued messages, Stop through
// the engine, Escape on a job that cannot be stopped, input blocked while
// the GUI thread processes events for the dialog, and a golden grab.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <thread>

#include "app/shell/message_services.h"
#include "app/shell/progress_qt.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "progress_fakes.h"
#include "support/engine_test.h"
#include "support/ui/ui_test.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

// Runs the real Qt progress UI on a clock the tests advance by hand, so delays of several seconds
// cost no waiting. Calls made on the test's own thread reach the dialog directly, while calls made
// through onWorker stay queued until settle() or another pass of the event loop delivers them.
class ProgressDialogTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        main_.resize(200, 100);
        main_.show();
        ui_ = std::make_unique<QtProgressUi>(&clock_);
        ui_->setMainWindow(&main_);
    }
    void TearDown() override {
        // The UI goes first, while the window and the clock it was given pointers to still exist.
        // The override cursor belongs to the whole application and each restore pops just one
        // level, so the loop empties the stack; a test that stopped at a failed ASSERT would
        // otherwise pass its busy cursor on to the next one.
        ui_.reset();
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        EngineTest::TearDown();
    }
    // Lets the GUI thread run its event loop for a moment.
    static void settle() {
        // Repeated passes give events posted by the handlers of one pass a chance to run in the
        // next.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Needs an existing dialog: viewDialog() is null until the begin of a job has been handled on
    // the GUI thread, and the pointer is not checked here. The same holds for stop().
    QString text(int id) { return ui_->viewDialog()->controlAs<QLabel>(id)->text(); }
    QAbstractButton* stop() { return ui_->viewDialog()->controlAs<QAbstractButton>(PROGRESS_BUTTON); }
    // On a worker thread.
    static void onWorker(const std::function<void()>& act) { std::thread(act).join(); }

    // Declared before ui_, which keeps its address, so that member destruction in reverse order
    // also ends the UI first.
    FakeProgressClock clock_;
    QWidget main_;
    std::unique_ptr<QtProgressUi> ui_;
};

TEST_F(ProgressDialogTest, TemplateKeepsItsIds) {
    CProgressService& service = ui_->service();
    service.BeginJob(true, "");
    ProgressDialogWidget* dialog = ui_->viewDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->templateId(), 6445);
    EXPECT_EQ(dialog->windowTitle(), "Task in progress...");
    EXPECT_NE(dialog->controlAs<QProgressBar>(PROGRESS_BAR_CONTROL), nullptr);
    for (int id : {PROGRESS_JOB, PROGRESS_TEXT, PROGRESS_REMAINING}) EXPECT_NE(dialog->controlAs<QLabel>(id), nullptr);
    EXPECT_EQ(stop()->text(), "STOP");
    // Beginning a job builds the dialog but leaves it hidden; until it appears the busy cursor is
    // the sole sign of work.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    service.EndJob();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_STREQ(platform::ui::findString(5085), "Stop");
    EXPECT_STREQ(platform::ui::findString(5499), "Task in progress...");
}

TEST_F(ProgressDialogTest, JobBegunAndEndedOnAWorkerBeforeTheEventLoopRanShowsNothing) {
    CProgressService& service = ui_->service();
    // onWorker joins its thread, so begin, both reports and end are all queued before the GUI
    // thread handles the first of them.
    onWorker([&] {
        service.BeginJob(true, "Quick");
        service.Report(6553.5f, 65535.0f);
        service.Report(13107.0f, 65535.0f);
        service.EndJob();
    });
    // Enough time for a running job to bring up its dialog, which shows that it is the finished
    // job, not a short wait, that keeps it away.
    clock_.advanceSeconds(5);
    settle();
    EXPECT_EQ(ui_->viewDialog(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(service.viewReporter()->IsCancelled());
}

TEST_F(ProgressDialogTest, ReportsFromAnotherThreadArriveQueued) {
    CProgressService& service = ui_->service();
    onWorker([&] {
        service.BeginJob(true, "Render");
        service.Report(6553.5f, 65535.0f);
    });
    EXPECT_EQ(ui_->viewDialog(), nullptr) << "nothing reaches the dialog before the event loop runs";
    settle();
    ASSERT_NE(ui_->viewDialog(), nullptr);
    EXPECT_EQ(ui_->viewDialog()->windowTitle(), "Render");
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    // The dialog appears on a report that comes after enough time has passed, so the clock moves
    // first and a second report follows.
    clock_.advanceSeconds(5);
    onWorker([&] { service.Report(13107.0f, 65535.0f); });
    settle();
    ASSERT_TRUE(ui_->viewDialog()->isVisible());
    // 13107 of 65535 is a fifth, yet the expected reading is 19, not 20; label and bar must agree
    // on it.
    EXPECT_EQ(text(PROGRESS_TEXT), "19 Percent");
    EXPECT_EQ(text(PROGRESS_JOB), "Render");
    EXPECT_EQ(ui_->viewDialog()->controlAs<QProgressBar>(PROGRESS_BAR_CONTROL)->value(), 19);
    onWorker([&] { service.EndJob(); });
    settle();
    EXPECT_FALSE(ui_->viewDialog()->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ProgressDialogTest, StopClickedEndsTheEngineOpWith10000) {
    SESSION session;
    std::vector<std::string> shown;
    session.setMessageDisplay([&](const std::string& t) { shown.push_back(t); });
    session.setProgressService(&ui_->service());
    session.beginProgressDisplay(1, "Blur");
    session.progressBegin();
    // Three reports two seconds apart put six seconds on the clock, by which time the dialog must
    // be up.
    for (float f : {0.1f, 0.2f, 0.3f}) {
        clock_.advanceSeconds(2);
        session.progressReport(f);
    }
    ASSERT_TRUE(ui_->viewDialog() && ui_->viewDialog()->isVisible());
    EXPECT_TRUE(stop()->isEnabled());
    EXPECT_EQ(stop()->text(), "Stop");
    // The click hides the dialog at once, but the engine learns of it only from its next report,
    // which fails with code 10000 and an empty message.
    QTest::mouseClick(stop(), Qt::LeftButton);
    EXPECT_FALSE(ui_->viewDialog()->isVisible());
    EXPECT_EQ(stop()->text(), "OK");
    // 100 ms gets past the 50 ms within which reports are held back, so the next one is applied.
    clock_.advanceSeconds(0.1);
    session.progressReport(0.4f);
    ASSERT_TRUE(statusFailed());
    EXPECT_EQ(statusCode(), 10000);
    EXPECT_STREQ(statusMessage(), "");
    // The error display rule ends the command without a box.
    EXPECT_FALSE(platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); }));
    EXPECT_FALSE(statusFailed());
    // The begin and end calls stay paired even though the operation was stopped.
    session.progressEnd();
    session.endProgressDisplay();
    settle();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    session.setProgressService(nullptr);
}

TEST_F(ProgressDialogTest, JobThatCannotBeStoppedIgnoresEscape) {
    CProgressService& service = ui_->service();
    service.BeginJob(false, "Render");
    service.Report(6553.5f, 65535.0f);
    clock_.advanceSeconds(5);
    service.Report(13107.0f, 65535.0f);
    ASSERT_TRUE(ui_->viewDialog()->isVisible());
    EXPECT_FALSE(stop()->isEnabled());
    QTest::keyClick(ui_->viewDialog(), Qt::Key_Escape);
    EXPECT_TRUE(ui_->viewDialog()->isVisible());
    EXPECT_FALSE(ui_->dialogLogic().IsCancelRequested());
    clock_.advanceSeconds(0.1);
    // Report answers 1 for carry on and 0 once a Stop was taken; Escape must not have turned this
    // into 0.
    EXPECT_EQ(service.Report(20000.0f, 65535.0f), 1);
    service.EndJob();
    settle();
    EXPECT_FALSE(ui_->viewDialog()->isVisible());
}

TEST_F(ProgressDialogTest, OnlyTheDialogTakesInputWhileTheEngineReports) {
    auto* button = new QPushButton("Other", &main_);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->show();
    CProgressService& service = ui_->service();
    service.BeginJob(true, "Blur");
    service.Report(6553.5f, 65535.0f);
    clock_.advanceSeconds(5);
    service.Report(13107.0f, 65535.0f);
    ASSERT_TRUE(ui_->viewDialog()->isVisible());
    // Input queued while the engine works: a click on the main window and
    // Escape on the dialog. The next report processes both.
    const QPointF at(5, 5);
    // Posted, not sent, so that the events wait in the queue until Report pumps it. Qt takes
    // ownership of posted events and deletes them, hence the plain new.
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(ui_->viewDialog(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    clock_.advanceSeconds(0.1);
    EXPECT_EQ(service.Report(14000.0f, 65535.0f), 0) << "the report that took the Stop answers it";
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(ui_->viewDialog()->isVisible());
    settle();
    // The blocked click was dropped, not postponed: running the event loop afterwards does not
    // deliver it.
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "input flows again after the job";
}

// A widget that paints through the engine (a picture view) paints nothing
// while a report pumps events from inside the engine, which would re-enter
// the drawing under way; it repaints once the report returns. Other widgets
// paint meanwhile.
TEST_F(ProgressDialogTest, AViewPaintingThroughTheEngineWaitsForTheReportToReturn) {
    class CountedPaints : public QWidget {
    public:
        explicit CountedPaints(QWidget* parent) : QWidget(parent) {}
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    auto* view = new CountedPaints(&main_);
    auto* other = new CountedPaints(&main_);
    // Placed side by side without overlap, so repainting one does not make the other dirty.
    view->setGeometry(0, 0, 50, 50);
    other->setGeometry(60, 0, 50, 50);
    // Only this view is held; the other widget is the control that shows whether paints were
    // delivered at all.
    QtProgressUi::holdPaintsWhileBusy(view);
    view->show();
    other->show();
    // Delivers the first paints now, so that they do not count towards the comparison below.
    settle();
    CProgressService& service = ui_->service();
    service.BeginJob(true, "Blur");
    service.Report(6553.5f, 65535.0f);
    clock_.advanceSeconds(5);
    service.Report(13107.0f, 65535.0f);
    ASSERT_TRUE(ui_->viewDialog()->isVisible());
    const int view_before = view->paints;
    const int other_before = other->paints;
    // update() merely schedules a paint, which then waits for the event pass inside the next
    // report.
    view->update();
    other->update();
    clock_.advanceSeconds(0.1);
    service.Report(20000.0f, 65535.0f);
    EXPECT_EQ(view->paints, view_before) << "no paint inside the engine's report";
    // Without this the check on the view would also pass if the report had pumped no paints.
    EXPECT_GT(other->paints, other_before);
    service.EndJob();
    settle();
    EXPECT_GT(view->paints, view_before) << "the held paint comes after the report";
}

TEST_F(ProgressDialogTest, ReportsCloserThan50MsAreAppliedTogether) {
    CProgressService& service = ui_->service();
    service.BeginJob(true, "Blur");
    service.Report(6553.5f, 65535.0f);
    clock_.advanceSeconds(5);
    service.Report(13107.0f, 65535.0f);
    ASSERT_TRUE(ui_->viewDialog()->isVisible());
    // 30 ms after the last applied report the new value is held. Another 20 ms make exactly 50,
    // which is enough, and the display goes straight from 19 to 49; the 30000 in between, about 45
    // percent, is never seen.
    clock_.ms += 30;
    service.Report(30000.0f, 65535.0f);
    EXPECT_EQ(text(PROGRESS_TEXT), "19 Percent") << "held back";
    clock_.ms += 20;
    service.Report(32767.5f, 65535.0f);
    EXPECT_EQ(text(PROGRESS_TEXT), "49 Percent");
    service.EndJob();
    EXPECT_TRUE(ui_->viewDialog()->isVisible()) << "the end waits for the event loop";
    settle();
    EXPECT_FALSE(ui_->viewDialog()->isVisible());
}

TEST_F(ProgressDialogTest, GoldenGrab) {
    CProgressService& service = ui_->service();
    service.BeginJob(true, "Gaussian Blur");
    service.ReportCount(1, 4);
    clock_.advanceSeconds(10);
    service.ReportCount(1, 4);
    clock_.advanceSeconds(0.1);
    // Refreshes the display without a new count, so the text still reads 1 of 4.
    service.KeepAlive();
    ASSERT_TRUE(ui_->viewDialog()->isVisible());
    EXPECT_EQ(text(PROGRESS_TEXT), "1 of 4");
    EXPECT_EQ(text(PROGRESS_REMAINING), "00 : 00: 40");
    // Tolerance 0 allows no pixel to differ, which works because the times shown come from the
    // fake clock.
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(ui_->viewDialog()), "progress_dialog", 0));
    // The event loop is not run after this, so TearDown has to cope with a dialog that is still
    // up.
    service.EndJob();
}

}  // namespace
