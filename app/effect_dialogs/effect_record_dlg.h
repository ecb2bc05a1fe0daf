// CEffectRecordDlg: the recorded parameter dialog of the effects whose dialogs
// are still small windows of their own (effect_windows.h), and the dialog
// classes of those effects (each a CEffectRecordDlg with its own template and
// caption); the effect dialog proper is CEffectDlg (effect_dlg.h).
//
// It shows nothing itself; what the user
// does in it comes through the acts below (SetOpacity, Preview, OnOK,
// OnCancel), which the modal run hands to the installed user (SetModalUser;
// without one a modal run ends at once with Cancel).
//
// What the dialog does with its operation:
//  - it is built on the operation the caller passes (the session's object of
//    the effect), keeps a duplicate of it made at construction and takes its
//    starting opacity from it (the stored opacity as a rounded percentage);
//  - OK checks the opacity field (an integer percentage): outside 0..100 the
//    numeric edit's range message 4023 is shown and the dialog stays open.
//    When the settings changed since the last application (a new dialog
//    counts as changed) the operation is applied: a progress display of kind
//    1 under the operation's name; an application the preview made is taken
//    back first (picture undo); the opacity set (percentage x 0.01); the
//    operation performed on the current edit window through the session; the
//    progress display ended; then the error display rule (an engine failure
//    is shown once and ends the command with the user exception);
//  - Preview applies the operation the same way and remembers that it did;
//  - Cancel, after any change or preview, copies the parameters back from
//    the duplicate and takes back an application the preview made.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BRED_OP;
class QWidget;

namespace app::effect_dialogs {

class CEffectRecordDlg {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    // The numeric edit's range message.
    static constexpr int MSG_OUT_OF_RANGE = 4023;

    // op: the operation shown and applied (null: a dialog that applies
    // nothing); preview: the preview flag; edited: the recorded operation
    // being edited (null: none); caption: the window's caption.
    CEffectRecordDlg(BRED_OP* op, int template_id, QWidget* parent, int first, int second, int preview, BRED_OP* edited,
               const char* caption);
    virtual ~CEffectRecordDlg();
    CEffectRecordDlg(const CEffectRecordDlg&) = delete;
    CEffectRecordDlg& operator=(const CEffectRecordDlg&) = delete;

    // Runs the dialog: the installed user acts on it; answers IDOK or
    // IDCANCEL (a user that leaves it open cancels it).
    int DoModal();

    // ----- The user's acts
    // The opacity field's value as typed (any integer).
    void SetOpacity(int percent);
    // The parameters changed through the operation's own controls: the next
    // OK applies them, Cancel puts the operation's parameters back.
    void NoteChange() {
        m_bChanged = true;
        m_bTouched = true;
    }
    void Preview();
    // True when the dialog ended (false: the value is out of range).
    bool OnOK();
    void OnCancel();

    // ----- What the dialog holds
    virtual const char* GetClassName() const { return "CEffectDlg"; }
    int GetTemplateId() const noexcept { return m_nTemplate; }
    const std::string& GetCaption() const noexcept { return m_strCaption; }
    BRED_OP* GetOp() const noexcept { return m_pOp; }
    BRED_OP* GetEditedOp() const noexcept { return m_pEdited; }
    QWidget* GetParent() const noexcept { return m_pParent; }
    int GetPreviewFlag() const noexcept { return m_nPreview; }
    int GetOpacity() const noexcept { return m_nOpacity; }
    bool IsPreviewApplied() const noexcept { return m_bPreviewApplied; }
    // IDOK or IDCANCEL once ended, 0 while open.
    int GetResult() const noexcept { return m_nResult; }

    // The user of every modal run (null: each run cancels at once).
    using ModalUser = std::function<void(CEffectRecordDlg& dialog)>;
    static void SetModalUser(ModalUser user);

private:
    // Applies the operation (see the top); false after an engine failure
    // when the error rule did not end the command.
    void apply();
    void takeBackPreview();

    BRED_OP* m_pOp;
    int m_nTemplate;
    QWidget* m_pParent;
    int m_nPreview;
    BRED_OP* m_pEdited;
    std::string m_strCaption;
    std::unique_ptr<BRED_OP, void (*)(BRED_OP*)> m_pDuplicate;
    int m_nOpacity = 100;
    bool m_bChanged = true;
    bool m_bTouched = false;
    bool m_bPreviewApplied = false;
    int m_nResult = 0;
};

}  // namespace app::effect_dialogs
