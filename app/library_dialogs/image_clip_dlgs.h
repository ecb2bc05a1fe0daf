// The Fetch Image dialog (CFetchImageDlg) the picture view's command and
// the lens editor open (Rasterize to Image Clip is
// app/dialogs/libraries/image_clip_dlg.h).
//
// This is the form the commands work against until the library dialogs
// arrive: a modal run shows nothing and answers Cancel, unless a user is
// installed (SetModalUser), whose answer it gives.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>

class BRED_OP;
class QWidget;

namespace app::library_dialogs {

class CImageClipDlg {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    virtual ~CImageClipDlg() = default;
    int DoModal();

    virtual const char* GetClassName() const = 0;
    int GetTemplateId() const noexcept { return m_nTemplate; }
    BRED_OP* GetEditedOp() const noexcept { return m_pEdited; }
    int GetMode() const noexcept { return m_nMode; }
    QWidget* GetParent() const noexcept { return m_pParent; }
    const std::string& GetCaption() const noexcept { return m_strCaption; }

    // The user of every modal run; answers the dialog's result (null: each
    // run answers Cancel).
    using ModalUser = std::function<int(CImageClipDlg& dialog)>;
    static void SetModalUser(ModalUser user);

protected:
    CImageClipDlg(int template_id, BRED_OP* edited, int mode, QWidget* parent, std::string caption)
        : m_nTemplate(template_id), m_pEdited(edited), m_nMode(mode), m_pParent(parent),
          m_strCaption(std::move(caption)) {}

private:
    int m_nTemplate;
    BRED_OP* m_pEdited;
    int m_nMode;
    QWidget* m_pParent;
    std::string m_strCaption;
};

// Fetches an image into the selection: (edited operation, mode, parent).
// A run may ask to stay alive (its clip edited in a separate window): the
// dialog is then put aside with its operation (PutAsideFetchImage) and the
// window, when it closes, brings it back with the way it was closed, which
// the dialog resumes with.
class CFetchImageDlg : public CImageClipDlg {
public:
    static constexpr int TEMPLATE_ID = 6468;
    CFetchImageDlg(BRED_OP* edited, int mode, QWidget* parent)
        : CImageClipDlg(TEMPLATE_ID, edited, mode, parent, "Fetch Image") {}
    const char* GetClassName() const override { return "CFetchImageDlg"; }
    bool StaysAlive() const noexcept { return m_bStayAlive; }
    void SetStaysAlive(bool stay) noexcept { m_bStayAlive = stay; }
    // The way the clip window was closed (IDOK, IDCANCEL; 0: not resumed).
    void Resume(int closed_with) noexcept { m_nResumedWith = closed_with; }
    int ResumedWith() const noexcept { return m_nResumedWith; }

private:
    bool m_bStayAlive = false;
    int m_nResumedWith = 0;
};

// The Fetch Image dialog put aside while its clip is edited in a separate
// window, its operation and the way that window was closed (the main
// frame's slot; empty: none). Whoever takes the dialog owns it.
struct PutAsideFetchImage {
    CFetchImageDlg* dialog = nullptr;
    BRED_OP* operation = nullptr;
    int closed_with = 0;
};
PutAsideFetchImage& putAsideFetchImage();

}  // namespace app::library_dialogs
