// The plain surroundings of the picture view: the session's move op nudged
// and committed, the Replace Text dialog, and the toolkit's nudge timer.
#include "app/view/view_surroundings.h"

#include <QTimer>

#include <string>

#include "app/dialogs/replace_text_dlg.h"
#include "engine/text/text_ops.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/session/session.h"

namespace app::view {

namespace {

void showSurroundingsFailure() {
    if (!statusFailed()) return;
    if (theSession && statusCode() != 10000 && !theSession->isErrorDisplaySuppressed())
        theSession->showMessage((std::string(statusLocation()) + "\n" + statusMessage()).c_str());
    clearError();
}

class QtNudgeTimer : public NudgeTimer {
public:
    QtNudgeTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fire_) fire_();
        });
    }
    void SetCallback(std::function<void()> fire) override { fire_ = std::move(fire); }
    void Restart(int ms) override { timer_.start(ms); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace

std::unique_ptr<NudgeTimer> makeNudgeTimer() { return std::make_unique<QtNudgeTimer>(); }

void ViewSurroundings::ModifySelectedText(CVitrelView*) {
    if (MODIFY_TEXT_OP* op = viewSessionModifyTextOp()) op->editSelectedText();
    showSurroundingsFailure();
}

void ViewSurroundings::ReplaceText(CVitrelView* view, REGION*) {
    // The dialog finds the double-clicked text as the selected one.
    app::dialogs::CReplaceTextDlg dialog(view);
    if (dialog.CanOpen()) dialog.DoModal();
}

// ---------------------------------------------------------------------------
// The session's move op as the nudge's target

void ViewSurroundings::NudgeBy(int dx, int dy, bool source_edit) {
    if (!theSession) return;
    MOVE_OP* op = nullptr;
    theSession->viewMoveOp(&op);
    if (op && !statusFailed()) {
        // The op learns whether a source image is edited.
        VL_KEY_EVENT told;
        told.picking_flag = source_edit ? 1 : 0;
        Boolean done = FALSE;
        op->handleEvent(told, &done);
        op->moveRbandBy(dx, dy);
    }
    showSurroundingsFailure();
}

void ViewSurroundings::CommitNudge() {
    if (!theSession) return;
    MOVE_OP* op = nullptr;
    theSession->viewMoveOp(&op);
    if (op && !statusFailed()) theSession->performOnCurrentBred(op);
    showSurroundingsFailure();
}

}  // namespace app::view
