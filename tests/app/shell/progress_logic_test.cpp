// The progress service's logic without widgets: the dialog over a fake window
// and a clock the test moves, the reporter's applies played by the test, and
// the service between the engine's progress bar and both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/progress_dlg.h"
#include "app/shell/progress_service.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"
#include "progress_fakes.h"

namespace {

// ===== The dialog =====

class ProgressDlgTest : public ::testing::Test {
protected:
    // A job begun now, then a count or a fraction after `seconds`.
    void countAfter(std::int32_t current, std::int32_t total, double seconds) {
        dialog_.BeginJob(true, "Blur");
        // The clock moves between the begin and the count, so `seconds` is exactly the elapsed
        // time that the estimate is built on.
        clock_.advanceSeconds(seconds);
        dialog_.SetCount(current, total);
        dialog_.Refresh();
    }
    void fractionAfter(float done, float total, double seconds) {
        dialog_.BeginJob(true, "Blur");
        clock_.advanceSeconds(seconds);
        dialog_.SetFraction(done, total);
        dialog_.Refresh();
    }

    // The dialog takes the addresses of the clock and the window, so both are declared before it
    // and outlive it.
    FakeProgressClock clock_;
    FakeProgressWindow window_;
    CProgressDlg dialog_{&window_, &clock_};
};

TEST_F(ProgressDlgTest, CountTextShowsTheLastOfACountAsOneLess) {
    countAfter(3, 10, 1);
    EXPECT_EQ(dialog_.viewProgressText(), "3 of 10");
    countAfter(10, 10, 1);
    EXPECT_EQ(dialog_.viewProgressText(), "9 of 10");
}

// The percentage is the fraction times 99, cut to a whole number: 0.25 gives 24.75 and shows 24,
// 0.999 gives 98.9 and shows 98, and a finished job shows 99.
TEST_F(ProgressDlgTest, PercentNeverReaches100) {
    for (float f : {0.001f, 0.25f, 0.5f, 0.989f, 0.999f, 1.0f}) {
        fractionAfter(f * 65535.0f, 65535.0f, 3);
        const std::string text = dialog_.viewProgressText();
        // atoi stops at the blank before "Percent", so the number and the unit are checked
        // separately.
        const std::int32_t percent = std::atoi(text.c_str());
        EXPECT_LE(percent, 99) << f;
        EXPECT_EQ(percent, static_cast<std::int32_t>(std::trunc(f * 99.0))) << f;
        EXPECT_EQ(text.substr(text.find(' ')), " Percent");
    }
}

TEST_F(ProgressDlgTest, RemainingTimeRoundedAndFormatted) {
    struct Case {
        std::int32_t current, total;
        double elapsed;
        const char* shown;
    };
    // Count mode: estimate = ((total + 1) / current - 1) x elapsed.
    const Case cases[] = {
        {1, 5, 25, "00 : 02: 00"},   // 125 s: down to whole minutes
        {1, 1, 47, "00 : 00: 45"},   // 47 s: down to a multiple of 5
        {1, 1, 23, "00 : 00: 22"},   // 23 s: down to an even number
        {1, 1, 8, "00 : 00: 09"},    // 8 s: one more
        {1, 29, 3661, "05 : 29: 00"},  // 29 h 29 min: hours within a day
    };
    // Each case begins a new job. For the last one (30 / 1 - 1) x 3661 = 106,169 s, cut to 1,769
    // minutes or 29 h 29 min; the hours are shown modulo 24, hence 05.
    for (const Case& c : cases) {
        countAfter(c.current, c.total, c.elapsed);
        EXPECT_EQ(dialog_.viewRemainingText(), c.shown) << c.elapsed;
    }
    EXPECT_EQ(roundEstimate(125), 120);
    EXPECT_EQ(roundEstimate(47), 45);
    EXPECT_EQ(roundEstimate(23), 22);
    EXPECT_EQ(roundEstimate(8), 9);
    // Formatting does not round by itself: 11,045 s keeps its 5 seconds here, whereas
    // roundEstimate would have cut them off.
    EXPECT_EQ(formatRemaining(3 * 3600 + 4 * 60 + 5), "03 : 04: 05");
}

// A dialog pops up once the job has run for two seconds and its estimate exceeds the threshold for
// the fraction done. Checked first is the table alone, then the dialog just below and just above
// its limits.
TEST_F(ProgressDlgTest, PopUpTableRowByRow) {
    struct Row {
        double f;
        std::int32_t threshold;  // -1: never
    };
    // Between 0.01 and 0.5 a boundary belongs to the band with the longer threshold: 0.36 needs 6
    // s but 0.35 already 7. Exactly one half and fractions below 0.01 give -1, so they are no
    // cause to pop up.
    const Row rows[] = {
        {0.9, 6},   {0.5000001, 6}, {0.5, -1},  {0.49, 6},  {0.36, 6},   {0.35, 7},  {0.26, 7},
        {0.25, 8},  {0.16, 8},      {0.15, 9},  {0.11, 9},  {0.1, 10},   {0.06, 10}, {0.05, 15},
        {0.01, 15}, {0.0099, -1},   {0.0, -1},
    };
    for (const Row& r : rows) EXPECT_EQ(popUpThreshold(r.f), r.threshold) << r.f;

    // Never within the first two seconds, however long the job looks.
    countAfter(1, 100, 1);  // 1 %, 100 s to go
    EXPECT_FALSE(window_.visible);
    // Two seconds are now reached and the estimate is (101 / 1 - 1) x 2 = 200 s, far above the 15
    // s needed at 1 %.
    clock_.advanceSeconds(1);
    dialog_.Refresh();
    EXPECT_TRUE(window_.visible);
    // At a quarter done the estimate must exceed 8 s.
    countAfter(2, 8, 2);  // (9 / 2 - 1) x 2 = 7, shown as 8
    // The window was still visible from the job before, so this also requires the new begin to
    // hide it. The shown 8 does not exceed the threshold of 8.
    EXPECT_FALSE(window_.visible);
    clock_.advanceSeconds(1);  // 10, shown as 11
    dialog_.Refresh();
    EXPECT_TRUE(window_.visible);
    EXPECT_EQ(window_.texts[PROGRESS_BUTTON], "Stop");
    EXPECT_TRUE(window_.enabled[PROGRESS_BUTTON]);
    EXPECT_EQ(window_.texts[PROGRESS_TEXT], "2 of 8");
    EXPECT_EQ(window_.texts[PROGRESS_JOB], "Blur");
    EXPECT_EQ(window_.texts[PROGRESS_REMAINING], "00 : 00: 11");
    EXPECT_EQ(window_.range, std::make_pair(0, 8));
    EXPECT_EQ(window_.position, 2);

    // A job expected to end soon never pops up.
    window_.visible = false;
    // At an even pace 0.9 done in 30 s leaves about 3 s, below the 6 s that the table asks for,
    // although the job has long passed its first two seconds.
    fractionAfter(0.9f, 1.0f, 30);
    EXPECT_FALSE(window_.visible);
}

TEST_F(ProgressDlgTest, ControlsRewrittenOnlyWhenTheirTextChanges) {
    fractionAfter(0.2f, 1.0f, 5);
    ASSERT_TRUE(window_.visible);
    // Popping up has already written the job text, so the later writes are counted from here.
    const std::int32_t job_writes = window_.writes[PROGRESS_JOB];
    dialog_.SetJobText("BLUR");  // differs only in case
    dialog_.Refresh();
    dialog_.SetJobText("");  // an empty job text shows the default text
    dialog_.Refresh();
    // Two changes of text make one write: "BLUR" equals "Blur" when case is ignored, and only the
    // default text is really new.
    EXPECT_EQ(window_.writes[PROGRESS_JOB], job_writes + 1);
    EXPECT_EQ(window_.texts[PROGRESS_JOB], "Task in progress...");
}

// An estimate that falls is shown at once, while one that rises is held back until the shown time
// is more than ten seconds old. This keeps the display from jumping up and down.
TEST_F(ProgressDlgTest, ShownTimeOnlyFallsButIsCorrectedEveryTenSeconds) {
    dialog_.BeginJob(true, "");
    EXPECT_EQ(window_.caption, "Task in progress...");
    clock_.advanceSeconds(10);
    // (5 / 1 - 1) x 10 = 40 s, which is already a multiple of 5 and stays as it is.
    dialog_.SetCount(1, 4);  // 40 s
    dialog_.Refresh();
    ASSERT_TRUE(window_.visible);
    EXPECT_EQ(dialog_.viewRemainingText(), "00 : 00: 40");
    clock_.advanceSeconds(5);
    dialog_.Refresh();  // 60 s: rising, held
    EXPECT_EQ(dialog_.viewRemainingText(), "00 : 00: 40");
    clock_.advanceSeconds(6);
    // 21 s have elapsed, so the estimate is 4 x 21 = 84 s, rounded down to 80 and shown as one
    // minute and twenty seconds.
    dialog_.Refresh();  // 84 s, 11 s after the last change: corrected
    EXPECT_EQ(dialog_.viewRemainingText(), "00 : 01: 20");
    // By the next Refresh 22 s have elapsed: (5 / 3 - 1) x 22 is about 14.7, cut to the even
    // number 14.
    dialog_.SetCount(3, 4);  // 14 s: falling, shown at once
    clock_.advanceSeconds(1);
    dialog_.Refresh();
    EXPECT_EQ(dialog_.viewRemainingText(), "00 : 00: 14");
}

TEST_F(ProgressDlgTest, StopHidesWithOkAndTheNextJobShowsStopAgain) {
    fractionAfter(0.2f, 1.0f, 5);
    ASSERT_TRUE(window_.visible);
    dialog_.OnCancel();
    EXPECT_TRUE(dialog_.IsCancelRequested());
    EXPECT_FALSE(window_.visible);
    EXPECT_EQ(window_.texts[PROGRESS_BUTTON], "OK");
    EXPECT_EQ(window_.texts[PROGRESS_JOB], "Empty");
    EXPECT_FALSE(window_.enabled[PROGRESS_TEXT]);
    // The fake counts a restore only if a foreground window was remembered and activation was
    // asked for, so the pop-up must have done the one and the Stop the other.
    EXPECT_EQ(window_.restores, 1);
    // The same job does not pop up again.
    clock_.advanceSeconds(5);
    // Time and estimate would still justify a pop-up here. The cancel request holds it back until
    // EndJob clears it.
    dialog_.Refresh();
    EXPECT_FALSE(window_.visible);
    dialog_.EndJob();
    EXPECT_FALSE(dialog_.IsCancelRequested());
    fractionAfter(0.2f, 1.0f, 5);
    EXPECT_TRUE(window_.visible);
    EXPECT_EQ(window_.texts[PROGRESS_BUTTON], "Stop");
    EXPECT_EQ(window_.creations, 1) << "the window is kept between jobs";
}

TEST_F(ProgressDlgTest, NonStoppableJobIgnoresStop) {
    dialog_.BeginJob(false, "Render");
    clock_.advanceSeconds(5);
    dialog_.SetFraction(0.2f, 1.0f);
    dialog_.Refresh();
    ASSERT_TRUE(window_.visible);
    EXPECT_FALSE(window_.enabled[PROGRESS_BUTTON]);
    // For a job begun as not stoppable the cancel must change nothing: no request is noted, and
    // the window stays up with its button disabled.
    dialog_.OnCancel();
    EXPECT_FALSE(dialog_.IsCancelRequested());
    EXPECT_TRUE(window_.visible);
    EXPECT_FALSE(window_.enabled[PROGRESS_BUTTON]);
}

// A failed creation leaves the dialog without a window. Refresh then answers 0 with no estimate
// kept, and ending or cancelling the job must still be possible.
TEST_F(ProgressDlgTest, WindowThatCannotBeMadeShowsNothing) {
    window_.can_create = false;
    fractionAfter(0.2f, 1.0f, 5);
    EXPECT_EQ(dialog_.Refresh(), 0);
    EXPECT_EQ(dialog_.viewLastEstimate(), CProgressDlg::NO_ESTIMATE);
    dialog_.EndJob();
    dialog_.OnCancel();
    EXPECT_FALSE(window_.visible);
}

// ===== The reporter and the service =====

class ProgressServiceTest : public EngineTest {
protected:
    // The GUI thread's part: the posted changes applied to the dialog.
    void apply() {
        // There is no reporter before the first post or after the poster was told to forget it;
        // applying then does nothing.
        if (poster_.last) poster_.last->ApplyTo(dialog_);
    }
    // A job that popped up: begun, applied, 20 % done after 5 seconds.
    void poppedUpJob(bool stoppable) {
        service_.BeginJob(stoppable, "Blur");
        // The dialog has to begin its job before the clock moves, or the five seconds below would
        // not count as elapsed time.
        apply();
        ASSERT_EQ(service_.Report(6553.5f, 65535.0f), 1);  // the first step
        clock_.advanceSeconds(5);
        // The report of 10 % above only set the first step and was not passed on. This one, 13107
        // / 65535 = 20 %, is the first that reaches the dialog. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_EQ(service_.Report(13107.0f, 65535.0f), 1);
        apply();
        ASSERT_TRUE(window_.visible);
    }

    // Each member is declared after those whose address it takes. The service is destroyed first,
    // while the host and the poster it reaches still exist.
    FakeProgressClock clock_;
    FakeProgressWindow window_;
    CProgressDlg dialog_{&window_, &clock_};
    KeptPoster poster_;
    FakeProgressHost host_{&poster_};
    CProgressService service_{&host_};
};

// Begin and end meet in the reporter before the GUI thread looks at it, so they cancel out and not
// even the window is created. The second apply shows that nothing was left pending by the first.
TEST_F(ProgressServiceTest, BeginAndEndBeforeTheApplyShowNothing) {
    service_.BeginJob(true, "Quick");
    service_.EndJob();
    apply();
    apply();
    EXPECT_EQ(window_.creations, 0);
    EXPECT_FALSE(window_.visible);
    EXPECT_FALSE(dialog_.isShown());
    // Nothing left that would show later, and the next job shows.
    EXPECT_FALSE(service_.viewReporter()->IsCancelled());
    poppedUpJob(true);
    EXPECT_EQ(window_.caption, "Blur");
}

TEST_F(ProgressServiceTest, StopAnswersTheNextReportAndHidesTheDialog) {
    poppedUpJob(true);
    window_.visible = true;
    // The Stop is noted in the dialog alone. It travels to the reporter with the next apply, and
    // from there to the engine as the answer 0 of the next report.
    dialog_.OnCancel();
    EXPECT_EQ(service_.Report(14000.0f, 65535.0f), 1) << "not applied yet";
    apply();  // the GUI thread hands the Stop to the reporter
    EXPECT_TRUE(service_.viewReporter()->IsCancelled());
    EXPECT_EQ(service_.Report(15000.0f, 65535.0f), 0);
    // Answering 0 uses up the cancel and ends the job in the same call, so an end is pending for
    // the dialog and the busy cursor is already released.
    EXPECT_FALSE(service_.viewReporter()->IsCancelled());
    EXPECT_TRUE(service_.viewReporter()->IsEndPending());
    apply();
    EXPECT_FALSE(window_.visible);
    EXPECT_FALSE(dialog_.IsCancelRequested());
    EXPECT_EQ(host_.cursor_depth, 0) << "the engine sends no end after a Stop";
}

TEST_F(ProgressServiceTest, StopThroughTheEngineEndsTheOpWith10000AndNoBox) {
    SESSION session;
    std::vector<std::string> shown;
    session.setMessageDisplay([&](const std::string& text) { shown.push_back(text); });
    session.setProgressService(&service_);
    session.beginProgressDisplay(1, "Blur");
    session.progressBegin();
    // The bar tells the service the mark reached before each report.
    for (float f : {0.1f, 0.2f, 0.3f}) session.progressReport(f);
    apply();
    clock_.advanceSeconds(5);
    session.progressReport(0.4f);
    apply();
    ASSERT_TRUE(window_.visible);
    EXPECT_EQ(host_.cursor_depth, 1);
    dialog_.OnCancel();
    // Without this apply the reporter would not know of the Stop, and the report below would go on
    // as usual.
    apply();
    // The service answers 0, which the session turns into status 10000 with an empty message. That
    // failure ends the command without any text being displayed.
    session.progressReport(0.5f);
    ASSERT_TRUE(statusFailed());
    EXPECT_EQ(statusCode(), 10000);
    EXPECT_STREQ(statusMessage(), "");
    EXPECT_TRUE(takeFailureForDisplay()) << "the command ends";
    // The Stop has already ended the service's job. The session still closes its own bar, and the
    // cursor depth must stay at 0 instead of dropping below it.
    session.progressEnd();
    session.endProgressDisplay();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(host_.cursor_depth, 0);
    session.setProgressService(nullptr);
}

TEST_F(ProgressServiceTest, StopSeenByACountStillStopsTheJob) {
    poppedUpJob(true);
    dialog_.OnCancel();
    apply();
    // The engine ignores the answers of counts and texts.
    EXPECT_EQ(service_.ReportCount(3, 10), 0);
    // The count above has already answered the Stop, but that answer goes unused. The service
    // therefore has to repeat the 0 on the next Report, where the engine does listen.
    EXPECT_EQ(service_.Report(20000.0f, 65535.0f), 0);
    EXPECT_EQ(host_.cursor_depth, 0);
}

TEST_F(ProgressServiceTest, OtherCallsAnswerTheStop) {
    using Call = std::int32_t (*)(CProgressService&);
    const Call calls[] = {
        [](CProgressService& s) { return s.ReportCount(1, 2); },
        [](CProgressService& s) { return s.SetJobText("x"); },
        [](CProgressService& s) { return s.SetOperationText(nullptr); },
        [](CProgressService& s) { return s.KeepAlive(); },
    };
    // Every round needs a job of its own because the Stop ends it. The leftover Stop must not
    // reach the next round either, since poppedUpJob expects its reports to be answered with 1.
    for (Call call : calls) {
        poppedUpJob(true);
        EXPECT_EQ(call(service_), 1);
        dialog_.OnCancel();
        apply();
        EXPECT_EQ(call(service_), 0);
        EXPECT_EQ(call(service_), 1) << "the cancel is handled once";
        service_.EndJob();
        apply();
        clock_.advanceSeconds(100);
    }
}

TEST_F(ProgressServiceTest, NonStoppableJobKeepsStopDisabled) {
    poppedUpJob(false);
    EXPECT_FALSE(window_.enabled[PROGRESS_BUTTON]);
    dialog_.OnCancel();
    apply();
    // The job goes on although cancel was pressed and applied, because the dialog noted no
    // request.
    EXPECT_EQ(service_.Report(20000.0f, 65535.0f), 1);
    EXPECT_TRUE(window_.visible);
}

// The callback hears (0, 100) when it is installed, at the begin and at the end, and the end also
// removes it. Only the answer 1 stops a job; 2 does not.
TEST_F(ProgressServiceTest, CallbackHearsBeginEndAndInstallAndStopsWithOne) {
    RecordingProgressCallback callback;
    using Calls = std::vector<std::pair<float, float>>;
    service_.SetCallback(&callback);
    EXPECT_EQ(callback.calls, (Calls{{0, 100}}));
    service_.BeginJob(true, "Render");
    EXPECT_EQ(callback.calls, (Calls{{0, 100}, {0, 100}}));
    service_.EndJob();
    EXPECT_EQ(callback.calls, (Calls{{0, 100}, {0, 100}, {0, 100}}));
    EXPECT_EQ(service_.viewCallback(), nullptr) << "a callback serves one job";

    // An answer of exactly 1 stops the job and drops the callback; the
    // dialog's Stop is disabled while a callback watches.
    callback.calls.clear();
    // Counted from the clear, calls 0 and 1 are the install and the begin, call 2 is the report of
    // 2000 and call 3 that of 3000, which gets the 1. The report of 1000 only sets the first step
    // and is not heard.
    callback.answer_at = 3;
    callback.answer = 1;
    service_.SetCallback(&callback);
    service_.BeginJob(true, "Render");
    apply();
    EXPECT_EQ(service_.Report(1000.0f, 65535.0f), 1);
    EXPECT_EQ(service_.Report(2000.0f, 65535.0f), 1);
    EXPECT_EQ(service_.Report(3000.0f, 65535.0f), 0);
    EXPECT_EQ(service_.viewCallback(), nullptr);
    EXPECT_EQ(callback.calls, (Calls{{0, 100}, {0, 100}, {2000, 65535}, {3000, 65535}}));
    apply();
    clock_.advanceSeconds(5);
    dialog_.Refresh();
    // Other answers go on.
    RecordingProgressCallback other;
    other.answer_at = 0;
    other.answer = 2;
    service_.SetCallback(&other);
    service_.BeginJob(true, "Render");
    EXPECT_EQ(service_.Report(1000.0f, 65535.0f), 1);
    EXPECT_EQ(service_.Report(2000.0f, 65535.0f), 1);
    // Ending the job drops the callback, which lives on this test's stack and is gone before the
    // service is.
    service_.EndJob();
}

TEST_F(ProgressServiceTest, StopDisabledWhileACallbackWatches) {
    RecordingProgressCallback callback;
    service_.SetCallback(&callback);
    service_.BeginJob(true, "Render");
    apply();
    service_.Report(6553.5f, 65535.0f);
    clock_.advanceSeconds(5);
    service_.Report(13107.0f, 65535.0f);
    apply();
    ASSERT_TRUE(window_.visible);
    // The job was begun as stoppable, so it is the installed callback alone that disables the
    // button.
    EXPECT_FALSE(window_.enabled[PROGRESS_BUTTON]);
    service_.EndJob();
}

// A report is held back until one has set the first step, and afterwards whenever it lies below
// that step. It is answered with 1 all the same, so the engine carries on.
TEST_F(ProgressServiceTest, EarlyReportsAreNeitherShownNorPassedOn) {
    RecordingProgressCallback callback;
    service_.SetCallback(&callback);
    service_.BeginJob(true, "Blur");
    const std::size_t posts = poster_.changes.size();
    struct Step {
        float done;
        bool passed;
    };
    const Step steps[] = {
        {65535.0f, false},  // the whole job before any first step
        {300.0f, false},    // 0.46 %
        {655.0f, false},    // just under 1 %
        {1000.0f, false},   // the first step above 1 %
        {900.0f, false},    // below the first step
        {1000.0f, true},    // the first step again
        {5000.0f, true},
        {999.0f, false},
    };
    for (const Step& s : steps) {
        // Both counts are taken afresh for each step, so the calls and posts made by the install,
        // the begin and earlier steps do not matter.
        const std::size_t heard = callback.calls.size();
        const std::size_t before = poster_.changes.size();
        EXPECT_EQ(service_.Report(s.done, 65535.0f), 1);
        EXPECT_EQ(callback.calls.size() - heard, s.passed ? 1u : 0u) << s.done;
        EXPECT_EQ(poster_.changes.size() - before, s.passed ? 1u : 0u) << s.done;
    }
    // The step stays at 1000 although 5000 and 999 followed; only the end of the job resets it to
    // 0, so that the next job finds its own.
    EXPECT_FLOAT_EQ(service_.viewFirstStep(), 1000.0f / 65535.0f);
    EXPECT_GT(poster_.changes.size(), posts);
    service_.EndJob();
    EXPECT_EQ(service_.viewFirstStep(), 0.0f);
}

TEST_F(ProgressServiceTest, WithoutTheUserInterfaceNothingIsPosted) {
    host_.ui = false;
    RecordingProgressCallback callback;
    service_.SetCallback(&callback);
    service_.BeginJob(true, "Open");
    EXPECT_EQ(host_.cursor_depth, 1);
    EXPECT_EQ(service_.Report(1000.0f, 65535.0f), 1);
    EXPECT_EQ(service_.Report(2000.0f, 65535.0f), 1);
    EXPECT_EQ(service_.ReportCount(1, 2), 1);
    EXPECT_EQ(service_.KeepAlive(), 1);
    service_.EndJob();
    EXPECT_EQ(poster_.changes.size(), 0u);
    EXPECT_EQ(service_.viewReporter(), nullptr);
    // The four calls are the install, the begin, the report of 2000 and the end. The first step,
    // the count and the keep-alive are not passed on.
    EXPECT_EQ(callback.calls.size(), 4u);
    EXPECT_EQ(host_.cursor_depth, 0);
}

TEST_F(ProgressServiceTest, BusyCursorFromBeginToEndAndBalanced) {
    SESSION session;
    session.setProgressService(&service_);
    session.beginProgressDisplay(1, "A");
    session.beginProgressDisplay(1, "B");
    // The nested display does not raise the cursor a second time, so ending both together must
    // lower it just once.
    EXPECT_EQ(host_.cursor_depth, 1);
    session.endAllProgress();  // ends each nested display
    EXPECT_EQ(host_.cursor_depth, 0);
    session.beginProgressDisplay(1, "C");
    session.endProgressDisplay();
    EXPECT_EQ(host_.cursor_depth, 0);
    session.setProgressService(nullptr);
}

TEST_F(ProgressServiceTest, CountsTextsAndKeepAliveReachTheDialog) {
    poppedUpJob(true);
    service_.ReportCount(3, 10);
    apply();
    EXPECT_EQ(window_.texts[PROGRESS_TEXT], "3 of 10");
    EXPECT_EQ(window_.range, std::make_pair(0, 10));
    service_.SetJobText("Sharpen");
    apply();
    EXPECT_EQ(window_.texts[PROGRESS_JOB], "Sharpen");
    const std::size_t posts = poster_.changes.size();
    service_.KeepAlive();
    EXPECT_EQ(poster_.changes.size(), posts + 1) << "posts while shown";
    service_.EndJob();
    // Until the end is applied the dialog still counts as shown, so this has to come before the
    // keep-alive that must not post.
    apply();
    EXPECT_FALSE(window_.visible);
    const std::size_t after = poster_.changes.size();
    service_.KeepAlive();
    EXPECT_EQ(poster_.changes.size(), after) << "no post once the end is applied";
}

TEST_F(ProgressServiceTest, NextJobBegunBeforeTheEndWasAppliedStartsAfresh) {
    poppedUpJob(true);
    service_.EndJob();
    service_.BeginJob(true, "Second");
    // One apply meets both the end of the first job and the begin of the second. The old display
    // must be closed first, or its window would stay up under the new caption.
    apply();
    EXPECT_FALSE(window_.visible) << "the first job's display ended";
    EXPECT_EQ(window_.caption, "Second");
    clock_.advanceSeconds(1);
    service_.Report(6553.5f, 65535.0f);
    service_.Report(13107.0f, 65535.0f);
    apply();
    // Only one second has passed since the second begin. On the first job's clock it would be six,
    // and 20 % done would then be enough to pop up.
    EXPECT_FALSE(window_.visible) << "the second job's clock starts at its begin";
    service_.EndJob();
    apply();
}

// ===== The pump =====

class FakePumpTarget : public ProgressPumpTarget {
public:
    // The pump applies directly through applyAndProcess and, when a queued event arrives, through
    // apply. Separate counters show which way a change took.
    void applyAndProcess(CProgressReporter*) override { ++processed; }
    void apply(CProgressReporter*) override { ++applied; }
    void queueEvent() override { ++queued; }
    void showDialog(std::int32_t command) override { shows.push_back(command); }
    void queueShowEvent(std::int32_t command) override { queued_shows.push_back(command); }
    std::int32_t processed = 0, applied = 0, queued = 0;
    std::vector<std::int32_t> shows, queued_shows;
};

TEST(ProgressPumpTest, AppliesAtMostEvery50MsAndQueuesHeldBackEnds) {
    FakeProgressClock clock;
    FakePumpTarget target;
    ProgressPump pump(&clock, &target);
    CProgressReporter reporter(&pump);
    reporter.PostBegin(true, "x");
    EXPECT_EQ(target.processed, 1);
    // Ten steps of 4 ms end 40 ms after the first apply. These fractions are dropped without an
    // event, since a later one replaces them.
    for (int i = 0; i < 10; ++i) {
        clock.ms += 4;
        reporter.PostFraction(static_cast<float>(i), 100.0f);
    }
    EXPECT_EQ(target.processed, 1);
    EXPECT_EQ(target.queued, 0);
    clock.ms += 10;  // 50 ms since the apply
    reporter.PostFraction(20.0f, 100.0f);
    EXPECT_EQ(target.processed, 2);
    clock.ms += 1;
    // Only 1 ms after the last apply this end is held back too, but it must not be lost, so an
    // event is queued for it. The begin that follows shares that event.
    reporter.PostEnd();
    reporter.PostBegin(true, "y");
    EXPECT_EQ(target.queued, 1) << "one queued event for both";
    pump.handleQueued();
    EXPECT_EQ(target.applied, 1);
    EXPECT_FALSE(pump.isQueued());
    reporter.PostShowCommand(PROGRESS_HIDE);
    EXPECT_EQ(target.shows, std::vector<std::int32_t>{PROGRESS_HIDE});
}

TEST(ProgressPumpTest, ReportsFromAnotherThreadArriveQueued) {
    FakeProgressClock clock;
    FakePumpTarget target;
    ProgressPump pump(&clock, &target);
    auto reporter = std::make_unique<CProgressReporter>(&pump);
    std::thread worker([&] {
        reporter->PostBegin(true, "x");
        for (int i = 0; i < 100; ++i) reporter->PostFraction(static_cast<float>(i), 100.0f);
        reporter->PostShowCommand(PROGRESS_SHOW_NORMAL);
    });
    // The join makes the worker's plain counter updates visible here before they are read. The
    // worker itself applied nothing; its 101 changes share one event, and the show command was
    // queued separately.
    worker.join();
    EXPECT_EQ(target.processed, 0);
    EXPECT_EQ(target.queued, 1);
    EXPECT_EQ(target.queued_shows, std::vector<std::int32_t>{PROGRESS_SHOW_NORMAL});
    pump.handleQueued();
    EXPECT_EQ(target.applied, 1);
    // A reporter gone before its event arrived is not applied.
    std::thread([&] { reporter->PostEnd(); }).join();
    // The reporter goes away while its end is still waiting. The pump has to drop its pointer, or
    // handling the event would touch a destroyed object.
    reporter.reset();
    pump.handleQueued();
    EXPECT_EQ(target.applied, 1);
}

}  // namespace
