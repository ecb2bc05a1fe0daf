// The Define Text dialog and the program's text dialog service.
#include "app/dialogs/define_text_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstring>

#include "engine/model/session/session.h"
#include "platform/ui/resources.h"

// Both radio buttons lead to one handler, which reads the buttons' state, so it does not matter
// which of them sent the command.
CDefineTextDlg::CDefineTextDlg(QWidget* parent) : CTextDlgBase(DefineTextTemplate(), parent) {
    onCommand(ID_HORIZONTAL, [this] { orientationChanged(); });
    onCommand(ID_VERTICAL, [this] { orientationChanged(); });
}

int& CDefineTextDlg::ExpandToFitSetting() {
    static int setting = 0;
    return setting;
}

// Only exactly 1 counts as on: 2 or -1 is stored as 0, so the options' initial -1 does not outlast
// the first call.
void CDefineTextDlg::SetOrientation(int vertical, int b, int c) {
    m_nVertical = vertical == 1 ? 1 : 0;
    m_nOptionB = b == 1 ? 1 : 0;
    m_nOptionC = c == 1 ? 1 : 0;
}

bool CDefineTextDlg::initDialog() {
    m_bExpandToFit = m_bEditing ? 0 : ExpandToFitSetting();
    if (!CTextDlgBase::initDialog()) return false;
    if (auto* radio = controlAs<QRadioButton>(m_nVertical ? ID_VERTICAL : ID_HORIZONTAL)) radio->setChecked(true);
    // A horizontal edit keeps the list as the base's opening left it.
    if (m_nVertical || !m_bEditing) FillAlignmentList(m_nVertical != 0, m_bEditing != 0);
    if (QWidget* fit = control(ID_FIT)) fit->setVisible(m_bEditing != 0);
    if (m_bEditing) {
        if (QPlainTextEdit* edit = textEdit()) edit->selectAll();
    } else if (auto* alignment = controlAs<QComboBox>(ID_ALIGNMENT)) {
        // The blocker keeps this preselection from emitting the list's signals as if the user had
        // chosen. The clamp handles an alignment beyond the list: 6 with four items selects index
        // 3.
        const QSignalBlocker quiet(alignment);
        alignment->setCurrentIndex(std::clamp(m_nAlignment, 0, alignment->count() - 1));
    }
    return true;
}

void CDefineTextDlg::orientationChanged() {
    auto* vertical = controlAs<QRadioButton>(ID_VERTICAL);
    const int now = vertical && vertical->isChecked() ? 1 : 0;
    // A command that leaves the orientation as it was ends here, so it does not set the flag that
    // makes runTextDialog apply an edit.
    if (now == m_nVertical) return;
    m_nVertical = now;
    m_bChanged = 1;
    FillAlignmentList(m_nVertical != 0, m_bEditing != 0);
}

void CDefineTextDlg::textChanged() {
    CTextDlgBase::textChanged();
    const int multi = holdsLineBreak(editText()) ? 1 : 0;
    // Typing within one line refills nothing; only gaining the first line break or losing the last
    // one gets past this test.
    if (multi == m_bMultiLine) return;
    m_bMultiLine = multi;
    FillAlignmentList(m_nVertical != 0, m_bEditing != 0);
}

void CDefineTextDlg::ok() {
    // The member is overwritten before the checks, so a refused OK followed by Cancel still leaves
    // the typed text in it; runTextDialog clears it before the next new text.
    m_strText = editText();
    if (m_strText.empty()) {
        platform::ui::StringEntry entry{STR_EMPTY_TEXT, EMPTY_TEXT};
        platform::ui::addStrings(&entry, 1);
        if (theSession) theSession->viewMessageService()->showMessage(EMPTY_TEXT);
        return;
    }
    if (!ValidateAndRead()) return;
    int index = 0;
    MatchFontName(controlAs<QComboBox>(ID_FONT), &index, &m_strFontName);
    if (m_nStyle < 0 || m_nStyle > 3) m_nStyle = 0;
    m_strStyleName = StyleName(m_nStyle);
    // Reached only after the checks pass, so a cancelled or refused dialog leaves the shared
    // setting alone.
    if (!m_bEditing) ExpandToFitSetting() = m_bExpandToFit;
    endDialog(platform::ui::ID_OK);
}

// ----- The text dialog service

DefineTextRunner::DefineTextRunner(QWidget* parent) : parent_(parent) {}

// If the parent window has already destroyed the dialog, the QPointer is null and the delete does
// nothing.
DefineTextRunner::~DefineTextRunner() { delete new_text_.data(); }

namespace {

void applyDialog(const CDefineTextDlg& dialog, TEXT_OP* op) {
    // Working on a copy of the operation's font keeps the fields not set below.
    VL_FONT font = op->viewFont();
    font.style = dialog.m_nStyle;
    font.setFaceName(dialog.m_strFontName.c_str());
    font.setStyleName(dialog.m_strStyleName.c_str());
    font.setSize(dialog.TextSize());
    const Boolean vertical = dialog.m_nVertical ? TRUE : FALSE;
    op->setParams(dialog.m_strText.c_str(), static_cast<int>(dialog.m_strText.size()), 0, dialog.m_nAlignment,
                  dialog.m_nLetterSpacing, theSession ? theSession->isAntialiasOn() : FALSE, &font,
                  dialog.m_nLineSpacing, &vertical, nullptr);
}

}  // namespace

// TRUE means the operation was given the dialog's values; a null operation, a cancel or an
// unchanged edit returns FALSE before applyDialog runs.
Boolean DefineTextRunner::runTextDialog(TEXT_OP* op) {
    if (!op) return FALSE;
    if (!op->isTracking()) {
        // A new text: the one dialog of new texts, emptied.
        if (!new_text_) {
            new_text_ = new CDefineTextDlg(parent_);
            new_text_->SetTextParams(new_text_->m_nStyle, "Times New Roman", 48, std::string(),
                                     new_text_->m_nAlignment, new_text_->m_nLetterSpacing,
                                     new_text_->m_nLineSpacing);
        } else {
            new_text_->m_strText.clear();
        }
        if (new_text_->DoModal() != platform::ui::ID_OK) return FALSE;
        applyDialog(*new_text_, op);
        return TRUE;
    }
    // An edit: a dialog of its own, from the operation.
    CDefineTextDlg dialog(parent_);
    const char* selected = op->viewCurrentText(nullptr, nullptr);
    // The fallbacks end in an empty literal because a std::string must not be built from a null
    // pointer.
    const std::string text = op->viewText() ? op->viewText() : selected ? selected : "";
    const VL_FONT& font = op->viewFont();
    // strnlen stops at the array's size, so a face name that fills it without a terminator is not
    // read past its end. A size of 0 or less becomes 48.
    dialog.SetTextParams(font.style, std::string(font.face_name, strnlen(font.face_name, VL_FONT::FACE_NAME_SIZE)),
                         font.size > 0 ? font.size : 48, text, op->viewAlignment(), op->viewLetterSpacing(),
                         op->viewLineSpacing());
    // Orientation and the editing flag must be set before DoModal, since initDialog picks the
    // radio button and the fit check's visibility from them.
    dialog.m_nVertical = op->isVertical() ? 1 : 0;
    dialog.m_bEditing = 1;
    if (dialog.DoModal() != platform::ui::ID_OK || !dialog.m_bChanged) return FALSE;
    applyDialog(dialog, op);
    // Other kinds of text operation make the cast null and get no fit choice.
    if (auto* modify = dynamic_cast<MODIFY_TEXT_OP*>(op)) modify->setFit(dialog.m_bExpandToFit ? TRUE : FALSE);
    return TRUE;
}
