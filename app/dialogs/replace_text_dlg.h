// CReplaceTextDlg: the Replace Text dialog for a text region of the
// picture. This form stands in for the dialog until it is built: it can
// always be prepared and, shown, shows nothing and ends at once with Cancel.
#pragma once

class REGION;
class QWidget;

namespace app::dialogs {

class CReplaceTextDlg {
public:
    explicit CReplaceTextDlg(REGION* text, QWidget* parent = nullptr) : m_pText(text), m_pParent(parent) {}
    // Reads the region's text into the dialog; FALSE when it cannot.
    bool Prepare() { return m_pText != nullptr; }
    // Shows the dialog modally; its answer (2: Cancel).
    int DoModal() {
        ++m_nShown;
        return 2;
    }
    REGION* GetText() const noexcept { return m_pText; }
    QWidget* GetParent() const noexcept { return m_pParent; }
    int GetShownCount() const noexcept { return m_nShown; }

private:
    REGION* m_pText;
    QWidget* m_pParent;
    int m_nShown = 0;
};

}  // namespace app::dialogs
