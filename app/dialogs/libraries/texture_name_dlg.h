// CTextureNameDlg: "Name" (template 30735), a picture added as a texture to
// a library of the session's folder under a typed name.
//
// 1. Opening: the combo 1246 lists the folder's texture libraries (sorted
//    ignoring case), the first selected; the store given shows in 2286.
// 2. The button 1244 asks a new library's name in the Name dialog (kind 5,
//    this dialog its owner, no parent); CreateLibrary checks it there: an
//    existing name (exact comparison) shows 4035 and keeps the Name dialog
//    open; a name holding '/' or equal to "." or ".." is refused (it could
//    place the file outside the folder); otherwise the library is made.
//    The new name joins the combo and is selected by name.
// 3. "&Add": the texture name (2345) is checked: empty 4110, more than 62
//    characters 4115, a texture of that name in the library 4043 (the
//    dialog stays open); otherwise the store becomes the library's last
//    texture, the library is committed and the dialog ends with 1.
//
// GUI thread only; engine failures are shown and end the handler.
#pragma once

#include <string>

#include "app/controls/pix_store_static.h"
#include "app/dialogs/name_dlg.h"
#include "platform/ui/dialog.h"

class PIX_STORE;
class TEXTURE_LIBRARY;
class QComboBox;

namespace app::dialogs::libraries {

class CTextureNameDlg : public platform::ui::Dialog, public NameCheckOwner {
public:
    static constexpr int TEMPLATE_ID = 30735;
    static constexpr int ID_LIBRARY = 1246;
    static constexpr int ID_NEW_LIBRARY = 1244;
    static constexpr int ID_TEXTURE_NAME = 2345;
    static constexpr int ID_PREVIEW = 2286;
    static constexpr int MSG_LIBRARY_EXISTS = 4035;
    static constexpr int MSG_TEXTURE_EXISTS = 4043;

    CTextureNameDlg(PIX_STORE* store, QWidget* parent = nullptr);

    int DoModal() { return runModal(); }
    // Non-zero: refused (the message shown).
    int CreateLibrary(const std::string& name);
    int CheckName(const std::string& name) override { return CreateLibrary(name); }
    bool FindLibrary(const std::string& name, TEXTURE_LIBRARY** library);
    void SelectLibraryName(const std::string& name);

    TEXTURE_LIBRARY* library() const { return m_pLibrary; }
    const std::string& libraryName() const { return m_strLibrary; }
    const std::string& newLibraryName() const { return m_strNewLibrary; }

protected:
    bool initDialog() override;
    void ok() override;

private:
    void OnSelchangeLibrary();
    void OnNewLibrary();

    PIX_STORE* store_;
    QComboBox* m_pLibraryCombo = nullptr;
    TEXTURE_LIBRARY* m_pLibrary = nullptr;
    std::string m_strLibrary;
    std::string m_strNewLibrary;
    app::controls::CPixStoreStatic m_preview;
};

}  // namespace app::dialogs::libraries
