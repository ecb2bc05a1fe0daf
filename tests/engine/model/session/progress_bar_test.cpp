/*
 * Drives a session's progress calls and compares what a recording fake service was told with logs
 * worked out by hand. A call goes from the session to its bar, which maps a fraction of the
 * current range onto a scale ending at 65535, moves its mark and tells the service. A table covers
 * plain sequences and cancels; separate tests cover ranges deeper than 50, the display switch, and
 * the bar's own service with installed functions. The log and the bar's counters carry over
 * between steps, so a test clears the log before a phase it wants to see alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/progress_bar.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"
#include "support/session_service_fakes.h"

namespace {

using Log = std::vector<std::string>;

// The session is built anew for each test and reports to a fake held by value in the fixture, so a
// test can read or replace the fake's state without telling the session again.
class ProgressBarTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        session_->setProgressService(&service_);
    }
    void TearDown() override {
        // The session holds a pointer to service_ and is destroyed first, while the fake and the
        // base fixture's set-up still stand.
        session_.reset();
        EngineTest::TearDown();
    }
    PROGRESS_BAR& bar() { return *session_->viewProgressBar(); }

    // Declared before session_, so it is also destroyed after it.
    FakeProgressService service_;
    std::unique_ptr<SESSION> session_;
};

// One step of a caller: the session's progress calls.
enum class Call { Display, EndDisplay, EndAll, Begin, Report, End };
// The fraction matters to Report alone; its default lets the other calls be written with just
// their name.
struct STEP {
    Call call;
    float fraction = 0.0f;
};

// The edge cases of the display scale 0 .. 65535: what the service is told
// (the mark as it stood before each report), the mark reached, and how a
// cancel travels.
TEST_F(ProgressBarTest, CallersSequencesAgainstWhatTheServiceIsTold) {
    const STEP display{Call::Display}, end_display{Call::EndDisplay}, end_all{Call::EndAll}, begin{Call::Begin},
        end{Call::End};
    auto report = [](float f) { return STEP{Call::Report, f}; };
    struct CASE {
        const char* name;
        std::vector<STEP> steps;
        // Counts the reports that pass before one is refused: with 1, the begin's report passes
        // and the next one cancels.
        std::int32_t cancel_after;  // -1: never
        Log told;                   // the service's whole log
        std::uint16_t mark;
        std::int32_t display_depth;
        Status_Code code;
        const char* location;
    };
    const char* const REPORT_LOC = "PROGRESS_BAR::_progressReport( float percentile, Boolean absolute )";
    // The nested case traced: the begin tells 0 and moves the mark to 655 (1 % of 65535); the half
    // tells 655 and moves it to 32767. The inner begin takes 655 .. 32767 as its range, so it
    // tells 655 again and goes to 655 + 321 = 976, and its half to 655 + 16056 = 16711. Each end
    // then tells twice, first the mark before its own 99 %, then the range's end: 16711 and 32767
    // for the inner one, 32767 and 65535 for the outer.
    const CASE cases[] = {
        {"the begin's 1 %, then 0.25 and 0.5",
         {display, begin, report(0.25f), report(0.5f)},
         -1,
         {"begin 1 Work", "report 0 65535", "report 655 65535", "report 16383 65535"},
         32767, 1, 0, ""},
        {"a smaller fraction does not move the mark back and calls nothing",
         {display, begin, report(0.5f), report(0.25f), report(0.5f)},
         -1,
         {"begin 1 Work", "report 0 65535", "report 655 65535"},
         32767, 1, 0, ""},
        {"a nested range fills the outer step, and each end reports the range's end",
         {display, begin, report(0.5f), begin, report(0.5f), end, end, end_display},
         -1,
         {"begin 1 Work", "report 0 65535", "report 655 65535", "report 655 65535", "report 976 65535",
          "report 16711 65535", "report 32767 65535", "report 32767 65535", "report 65535 65535", "end"},
         65535, 0, 0, ""},
        {"reports outside a display and outside a range",
         {report(0.5f), begin, display, report(0.5f)},
         -1,
         {"begin 1 Work", "report 0 0"},
         65535, 1, 0, ""},
        {"two begins and one end leave the display open",
         {display, display, end_display},
         -1,
         {"begin 1 Work"},
         65535, 1, 0, ""},
        {"the second end ends it; a third ends nothing",
         {display, display, end_display, end_display, end_display},
         -1,
         {"begin 1 Work", "end"},
         65535, 0, 0, ""},
        {"end-all ends three levels, and a new display starts afresh",
         {display, begin, report(0.5f), display, display, end_all, display, begin},
         -1,
         {"begin 1 Work", "report 0 65535", "report 655 65535", "end", "end", "end", "begin 1 Work",
          "report 0 65535"},
         655, 1, 0, ""},
        {"a cancel in a report is 10000; the later ends call nothing",
         {display, begin, report(0.25f), report(0.5f), end, end_display},
         1,
         {"begin 1 Work", "report 0 65535", "report 655 65535"},
         16383, 0, STATUS_SILENT, REPORT_LOC},
        {"a cancel at a range's end",
         {display, begin, end, end_display},
         2,
         {"begin 1 Work", "report 0 65535", "report 655 65535", "report 65535 65535"},
         65535, 0, STATUS_SILENT, "PROGRESS_BAR::progressEnd( )"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Displays left open by the previous case are closed before the fake is replaced, so their
        // "end" entries stay out of the new log.
        session_->endAllProgress();
        // Assigning in place keeps the address the session was given; it also resets cancel_after,
        // which is therefore set afterwards.
        service_ = FakeProgressService{};
        service_.cancel_after = c.cancel_after;
        for (const STEP& step : c.steps) {
            switch (step.call) {
                case Call::Display: session_->beginProgressDisplay(1, "Work"); break;
                case Call::EndDisplay: session_->endProgressDisplay(); break;
                case Call::EndAll: session_->endAllProgress(); break;
                case Call::Begin: session_->progressBegin(); break;
                case Call::Report: session_->progressReport(step.fraction); break;
                case Call::End: session_->progressEnd(); break;
            }
        }
        EXPECT_EQ(service_.log, c.told);
        EXPECT_EQ(bar().viewMark(), c.mark);
        EXPECT_EQ(bar().viewDisplayDepth(), c.display_depth);
        EXPECT_EQ(statusCode(), c.code);
        // A cancel carries a code and a location but an empty message, and the location tells a
        // cancel in a report from one at a range's end.
        if (c.code != 0) {
            EXPECT_STREQ(statusMessage(), "");
            EXPECT_STREQ(statusLocation(), c.location);
        }
        // The status outlives the case, so a cancel left standing would be read as the next case's
        // code.
        clearError();
    }
}

// Ranges deeper than 50 are counted, not saved: their reports ask the
// service with (0, 0), their ends pop nothing, and the 50th range is whole
// again once the 51st is closed.
TEST_F(ProgressBarTest, TheFiftyFirstRangeSavesNothing) {
    session_->beginProgressDisplay(1, "Deep");
    for (int i = 0; i < 50; ++i) session_->progressBegin();
    EXPECT_EQ(bar().viewSavedRanges(), 50);
    // Taken before the 51st begin, because the reports of that range must leave the mark where it
    // is.
    const std::uint16_t mark = bar().viewMark();
    service_.log.clear();
    session_->progressBegin();
    EXPECT_EQ(bar().viewRangeDepth(), 51);
    EXPECT_EQ(bar().viewSavedRanges(), 50);
    session_->progressReport(0.5f);
    EXPECT_EQ(service_.log, (Log{"report 0 0", "report 0 0"})) << "the begin's 1 % and the half";
    EXPECT_EQ(bar().viewMark(), mark);
    service_.log.clear();
    session_->progressEnd();
    EXPECT_EQ(service_.log, Log{"report 0 0"}) << "the end's 99 %; nothing popped, nothing more told";
    EXPECT_EQ(bar().viewSavedRanges(), 50);
    // These ends match the 50 saved ranges; the last one closes the outermost range, which brings
    // the mark to the end of the scale.
    for (int i = 0; i < 50; ++i) session_->progressEnd();
    EXPECT_EQ(bar().viewSavedRanges(), 0);
    EXPECT_EQ(bar().viewMark(), 65535);
    EXPECT_EQ(service_.log.back(), "report 65535 65535");
    session_->endProgressDisplay();
    EXPECT_NO_FAILURE();
}

// The progress switch gates every call but the display's begin, end and
// end-all and the busy tick; texts, counts and the op's name pass through;
// a cancel at the busy tick is 10000 there and closes the display.
TEST_F(ProgressBarTest, TheSwitchTextsCountsAndBusyTicks) {
    session_->setProgressDisplayOn(FALSE);
    session_->beginProgressDisplay(2, "Quiet");
    session_->progressBegin();
    session_->progressReportCount(1, 2);
    session_->setProgressCount(1, 3);
    session_->setProgressText("hidden");
    session_->progressEnd();
    session_->updateBeachBall();
    session_->endProgressDisplay();
    EXPECT_EQ(service_.log, (Log{"begin 2 Quiet", "busy", "end"}));
    session_->setProgressDisplayOn(TRUE);

    service_.log.clear();
    session_->beginProgressDisplay(1, "Loud");
    session_->setProgressCount(2, 7);
    session_->setProgressText("Reading");
    // A null text is accepted and leaves no entry in the log below.
    session_->updateProgressBarText(nullptr);
    session_->progressBegin();
    // 1 of 4 counts as the fraction 0.25; the log shows 655 for it, the mark before the move.
    session_->progressReportCount(1, 4);
    EXPECT_EQ(service_.log, (Log{"begin 1 Loud", "count 2 7", "text Reading", "report 0 65535", "report 655 65535"}));
    EXPECT_NO_FAILURE();

    // From here the fake answers that the user has cancelled, and the next busy tick picks that
    // up.
    service_.cancelled = true;
    session_->updateBeachBall();
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusLocation(), "PROGRESS_BAR::updateBeachBall( )");
    EXPECT_EQ(bar().viewDisplayDepth(), 0);
    clearError();
    EXPECT_FALSE(session_->isErrorDisplaySuppressed()) << "the session has its bar";
}

// The headless service: nothing is shown and nothing stops, unless a
// display function is installed; that function is told the fraction of the
// scale and stops the work by answering false.
TEST_F(ProgressBarTest, TheHeadlessServiceAndItsDisplayFunction) {
    // Null does not leave the bar without a service: it falls back to the headless one it owns.
    session_->setProgressService(nullptr);
    EXPECT_EQ(bar().viewService(), &bar().viewHeadlessService());
    session_->beginProgressDisplay(1, "Headless");
    session_->progressBegin();
    session_->progressReport(0.5f);
    session_->progressEnd();
    session_->updateBeachBall();
    session_->endProgressDisplay();
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(service_.log.empty());

    std::vector<double> told;
    // The size is tested after the push, so the first two calls answer true and the third answers
    // false.
    session_->setProgressDisplay([&](double f) {
        told.push_back(f);
        return told.size() < 3;
    });
    EXPECT_EQ(bar().viewDisplayDepth(), 1) << "a display function opens a display";
    session_->progressBegin();
    session_->progressReport(0.5f);
    EXPECT_NO_FAILURE();
    // The third report, hence the one that is refused; it is told 32767, where the half left the
    // mark.
    session_->progressReport(0.75f);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_EQ(told, (std::vector<double>{0.0, 655.0 / 65535, 32767.0 / 65535}));
    EXPECT_EQ(session_->viewProgressDepth(), 0) << "the cancelled display holds no range";
    // The function refers to the local vector, and the session lives on until TearDown, so it is
    // taken out before the test returns.
    session_->setProgressDisplay(nullptr);
    EXPECT_EQ(bar().viewDisplayDepth(), 0);

    int ticks = 0;
    // The first tick makes 1 and goes on; the second makes 2, answers false and stops the work
    // with the silent code.
    session_->setBeachBallDisplay([&] { return ++ticks < 2; });
    session_->updateBeachBall();
    EXPECT_NO_FAILURE();
    session_->updateBeachBall();
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    session_->setBeachBallDisplay(nullptr);
}

}  // namespace
