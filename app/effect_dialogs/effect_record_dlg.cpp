/*
 * Runs an effect operation on the current edit window under a dialog's control, with an opacity
 * and a way back. Preview and OK both go through apply, which first undoes what an earlier preview
 * left in the picture, so at most one application of this dialog stands. Cancel undoes that
 * application and copies the starting parameters back from a duplicate made at construction. The
 * flags for changed, touched and previewed decide which of these steps are needed.
 */
#include "app/effect_dialogs/effect_record_dlg.h"

#include <QString>

#include <cmath>
#include <utility>

#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

CEffectRecordDlg::ModalUser& modalUser() {
    static CEffectRecordDlg::ModalUser user;
    return user;
}

void deleteOp(BRED_OP* op) { delete op; }

// A new object of the operation's class holding its parameters: made by the
// maker of the session's getter that handed the operation out (null for an
// operation no getter holds, or out of memory).
BRED_OP* duplicateOf(BRED_OP* op) {
    if (!op) return nullptr;
    for (const CACHED_OBJECT_GETTER& entry : viewCachedObjectTable()) {
        if (entry.object != op || !entry.make) continue;
        PERS_OBJECT* made = entry.make();
        auto* copy = dynamic_cast<BRED_OP*>(made);
        if (!copy) {
            delete made;
            return nullptr;
        }
        op->copyTo(copy);
        // The copy's links are its own, as a recorded copy's are.
        copy->setLinksOwned(TRUE);
        return copy;
    }
    return nullptr;
}

// The stored fraction is rounded, not cut: 0.556 opens as 56. An operation of another class has no
// opacity to read and opens at 100.
int startingOpacity(BRED_OP* op) {
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op);
    if (!graphist) return 100;
    float opacity = 1.0f;
    graphist->viewOpacity(&opacity);
    return static_cast<int>(std::lround(opacity * 100.0f));
}

}  // namespace

CEffectRecordDlg::CEffectRecordDlg(BRED_OP* op, int template_id, QWidget* parent, int first, int second, int preview,
                       BRED_OP* edited, const char* caption)
    : m_pOp(op),
      m_nTemplate(template_id),
      m_pParent(parent),
      m_nPreview(preview),
      m_pEdited(edited),
      m_strCaption(caption ? caption : ""),
      m_pDuplicate(duplicateOf(op), deleteOp),
      m_nOpacity(startingOpacity(op)) {
    (void)first;
    (void)second;
}

CEffectRecordDlg::~CEffectRecordDlg() = default;

void CEffectRecordDlg::SetModalUser(ModalUser user) { modalUser() = std::move(user); }

// A result still 0 after the user's acts means that nothing ended the dialog, so it is cancelled
// and its changes are taken back.
int CEffectRecordDlg::DoModal() {
    m_nResult = 0;
    if (modalUser()) modalUser()(*this);
    if (m_nResult == 0) OnCancel();
    return m_nResult;
}

void CEffectRecordDlg::SetOpacity(int percent) {
    m_nOpacity = percent;
    m_bChanged = true;
    m_bTouched = true;
}

void CEffectRecordDlg::takeBackPreview() {
    if (!m_bPreviewApplied || !theSession) return;
    // Cleared before the undo runs, so one preview is never undone twice.
    m_bPreviewApplied = false;
    UNDO_OP undo;
    theSession->performOnCurrentBred(&undo);
}

void CEffectRecordDlg::apply() {
    if (!m_pOp || !theSession) return;
    const char* name = m_pOp->viewOpName();
    theSession->beginProgressDisplay(1, name ? name : "");
    takeBackPreview();
    if (!statusFailed()) {
        if (auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(m_pOp)) {
            graphist->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
        }
        theSession->performOnCurrentBred(m_pOp);
    }
    theSession->endProgressDisplay();
    m_bChanged = false;
    // Last, because it may leave by exception: the progress display must have ended by then.
    endCommandIfEngineFailed();
}

void CEffectRecordDlg::Preview() {
    if (m_nOpacity < 0 || m_nOpacity > 100) return;
    // Set before applying, so that Cancel still restores the parameters when the application
    // fails. The applied flag is set only once apply has returned.
    m_bTouched = true;
    apply();
    if (m_pOp && theSession) m_bPreviewApplied = true;
}

bool CEffectRecordDlg::OnOK() {
    if (m_nOpacity < 0 || m_nOpacity > 100) {
        const int closest = m_nOpacity < 0 ? 0 : 100;
        QString text = platform::ui::loadString(MSG_OUT_OF_RANGE);
        text.replace(QStringLiteral("%2"), QStringLiteral("0"))
            .replace(QStringLiteral("%3"), QStringLiteral("100"))
            .replace(QStringLiteral("%4"), QString::number(closest));
        if (theSession) theSession->showMessage(text.toUtf8().constData());
        return false;
    }
    // After a preview with no later change the picture already holds the result, and OK leaves it
    // there. A new dialog counts as changed, so an untouched one is applied.
    if (m_nPreview && m_bChanged) {
        // An engine failure ends the dialog (and the command) here.
        m_nResult = IDCANCEL;
        apply();
    }
    m_nResult = IDOK;
    return true;
}

void CEffectRecordDlg::OnCancel() {
    // An untouched dialog has nothing to restore. Otherwise the result is set before the undo,
    // since the error check after it may leave by exception.
    if (m_bTouched || m_bPreviewApplied) {
        if (m_pDuplicate && m_pOp) m_pDuplicate->copyTo(m_pOp);
        m_nResult = IDCANCEL;
        takeBackPreview();
        endCommandIfEngineFailed();
    }
    m_nResult = IDCANCEL;
}

}  // namespace app::effect_dialogs
