// The progress service under a real operation: an engine op performed while
// a job is shown names itself in the dialog through SetOperationText, and a
// Stop pressed before the op's text update ends that op with 10000 and no
// box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/progress_dlg.h"
#include "app/shell/progress_service.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/flip_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "progress_fakes.h"
#include "support/bred_drive.h"

namespace {

class ProgressOperationTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        session_->setProgressService(&service_);
        session_->setMessageDisplay([this](const std::string& text) { shown_.push_back(text); });
        // A selected lens for the flip.
        LENS* lens = nullptr;
        picture_->addLens(ownRegion(30, 40, 90, 70), &lens);
        ASSERT_NE(lens, nullptr);
        picture_->viewSelection()->addLens(lens, FALSE);
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        session_->setProgressService(nullptr);
        BredTest::TearDown();
    }
    void apply() {
        if (poster_.last) poster_.last->ApplyTo(dialog_);
    }
    // An outer job of the engine's bar, popped up: begun, 40 % after 5 s.
    void poppedUpBatch() {
        session_->beginProgressDisplay(1, "Batch");
        session_->progressBegin();
        for (float f : {0.1f, 0.2f, 0.3f}) session_->progressReport(f);
        apply();
        clock_.advanceSeconds(5);
        session_->progressReport(0.4f);
        apply();
        ASSERT_TRUE(window_.visible);
    }
    void endBatch() {
        session_->progressEnd();
        session_->endProgressDisplay();
        apply();
    }

    FakeProgressClock clock_;
    FakeProgressWindow window_;
    CProgressDlg dialog_{&window_, &clock_};
    KeptPoster poster_;
    FakeProgressHost host_{&poster_};
    CProgressService service_{&host_};
    std::vector<std::string> shown_;
};

TEST_F(ProgressOperationTest, APerformedOpNamesItselfInTheShownDialog) {
    poppedUpBatch();
    ASSERT_NE(window_.texts[PROGRESS_JOB], "");
    FLIP_OP flip;
    flip.setFlipAngle(-90);
    const std::string name = flip.viewOpName();
    ASSERT_EQ(name, "Flip");
    ASSERT_NE(window_.texts[PROGRESS_JOB], name);
    bred_->perform(&flip);
    ASSERT_NO_FAILURE();
    clock_.advanceSeconds(1);
    session_->progressReport(0.5f);
    apply();
    EXPECT_EQ(window_.texts[PROGRESS_JOB], name);
    endBatch();
    EXPECT_FALSE(window_.visible);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(ProgressOperationTest, AStopBeforeTheOpsTextEndsTheOpWith10000AndNoBox) {
    poppedUpBatch();
    dialog_.OnCancel();
    apply();
    FLIP_OP flip;
    flip.setFlipAngle(-90);
    bred_->perform(&flip);
    ASSERT_TRUE(statusFailed());
    EXPECT_EQ(statusCode(), 10000);
    EXPECT_STREQ(statusMessage(), "");
    EXPECT_TRUE(takeFailureForDisplay()) << "the command ends";
    EXPECT_TRUE(shown_.empty());
    endBatch();
    EXPECT_EQ(host_.cursor_depth, 0);
}

}  // namespace
