// The option dialogs of the brushes and tools (Sharpen & Blur, Clone,
// Reveal, Posterize, Threshold, Smudge, Paint, Water), in the form the lens
// editor reaches them until their panes arrive (the Erase, Line, Color
// Change, Dodge & Burn, Neon and Bucket Fill panes are
// app/dialogs/toolpanes'): built with (flag, parent), handed the recorded
// operation and its graphic (SetEditedOperation), run modally. A modal run
// shows nothing and answers Cancel, unless a user is installed
// (SetModalUser), whose answer it gives; on OK the real pane changes the
// operation and re-applies it itself.
//
// toolOptionsDialogOfKind makes the dialog of an operation kind code (null
// for a kind without one).
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>

class BRED_OP;
class GRAPHIC;
class QWidget;

namespace app::palettes {

class CToolOptionsDlg {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    CToolOptionsDlg(const char* class_name, int template_id, int flag, QWidget* parent)
        : m_szClass(class_name), m_nTemplate(template_id), m_nFlag(flag), m_pParent(parent) {}
    virtual ~CToolOptionsDlg() = default;

    // The operation and graphic edited (the dialog's two edit fields).
    void SetEditedOperation(BRED_OP* operation, GRAPHIC* graphic) noexcept {
        m_pEdited = operation;
        m_pGraphic = graphic;
    }
    int DoModal();

    const char* GetClassName() const noexcept { return m_szClass; }
    int GetTemplateId() const noexcept { return m_nTemplate; }
    int GetFlag() const noexcept { return m_nFlag; }
    QWidget* GetParent() const noexcept { return m_pParent; }
    BRED_OP* GetEditedOp() const noexcept { return m_pEdited; }
    GRAPHIC* GetEditedGraphic() const noexcept { return m_pGraphic; }

    // The user of every modal run; answers the dialog's result (null: each
    // run answers Cancel).
    using ModalUser = std::function<int(CToolOptionsDlg& dialog)>;
    static void SetModalUser(ModalUser user);

private:
    const char* m_szClass;
    int m_nTemplate;
    int m_nFlag;
    QWidget* m_pParent;
    BRED_OP* m_pEdited = nullptr;
    GRAPHIC* m_pGraphic = nullptr;
};

// The options dialog of an operation kind code, built with (flag, parent);
// null for a kind without one.
std::unique_ptr<CToolOptionsDlg> toolOptionsDialogOfKind(int kind, int flag, QWidget* parent);

}  // namespace app::palettes
