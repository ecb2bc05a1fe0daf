// The texture list dialogs: the textures of one library of the session's
// folder as a row of named thumbnails, a combo box to switch libraries.
//
// 1. CTextureListDlg works on the texture alone: after construction it never
//    touches an operation nor the session's current library or texture. The
//    library shown when the dialog opens is never closed by it; every other
//    library it shows is closed when the user switches away; the one shown
//    last stays open, so the chosen texture stays loaded for the caller.
// 2. Construction: the session's current library and texture (the library's
//    first texture when the current one is not in it); without a current
//    library the list form of the default texture, which then becomes the
//    session's current library and texture.
// 3. Opening: the combo lists the non-empty libraries (sorted ignoring
//    case); an empty library shown is replaced by the first non-empty one in
//    folder order; the library's first thumbnail is marked, or the texture
//    named m_strWantedName when the library holds it.
// 4. CSelectTextureDlg (template 6345, "Texture"): the Highlighted Texture
//    dialog's choice; OK and Cancel only end it, the owner takes m_pTexture
//    after OK.
// 5. CTextureApplyDlg (template 6347, "Texture"): the list dialog that sets
//    the chosen texture as one operation's attenuator, live, on a picture it
//    is given: "&Enabled" and "&Apply"; Apply does nothing until a change;
//    the picture is soft-committed before the first Apply only; OK applies
//    when dirty; Cancel after an Apply puts the saved copy of the original
//    back (or removes the texture when there was none). A failed Apply keeps
//    the saved copy for Cancel.
//
// GUI thread only; engine failures are shown and end the handler.
#pragma once

#include <string>

#include "app/controls/pix_store_static.h"
#include "app/controls/thumbnail_strip.h"
#include "platform/ui/dialog.h"

class ATTENUATOR;
class BRED_OP;
class PICTURE;
class TEXTURE;
class TEXTURE_LIBRARY;
class TEXTURE_LIB_DIRECTORY;

namespace app::dialogs::libraries {

class CTextureListDlg : public platform::ui::Dialog {
public:
    static constexpr int ID_LIBRARY = 1246;
    static constexpr int ID_STRIP = 1247;

    CTextureListDlg(const platform::ui::DialogTemplate& dialog_template, QWidget* parent);
    ~CTextureListDlg() override;

    int DoModal() { return runModal(); }
    app::controls::CThumbnailStrip& strip() { return m_strip; }

    // Set by the owner before DoModal; m_pTexture read after IDOK.
    TEXTURE_LIBRARY* m_pLibrary = nullptr;
    TEXTURE* m_pTexture = nullptr;
    std::string m_strWantedName;

    const std::string& textureName() const { return m_strTextureName; }
    TEXTURE_LIBRARY* initialLibrary() const { return m_pInitialLibrary; }

protected:
    bool initDialog() override;
    void OnSelchangeLibrary();
    void OnThumbnailSelected();

    void SelectLibrary(const std::string& name);
    bool FillThumbnails();
    void MarkSelected(int index);
    bool HasSingleSelection(int* index) const;
    TEXTURE* GetSelectedTexture();
    bool HasTexture(const char* name, TEXTURE_LIBRARY* library = nullptr);
    static TEXTURE* TextureAt(TEXTURE_LIBRARY* library, int index);
    int FillLibraryCombo();

    app::controls::CThumbnailStrip m_strip;
    TEXTURE_LIB_DIRECTORY* m_pDirectory = nullptr;
    TEXTURE_LIBRARY* m_pInitialLibrary = nullptr;
    std::string m_strTextureName;
};

class CSelectTextureDlg : public CTextureListDlg {
public:
    static constexpr int TEMPLATE_ID = 6345;
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    explicit CSelectTextureDlg(int owner_flag, QWidget* parent = nullptr);

protected:
    bool initDialog() override;

private:
    int owner_flag_;
    int unused_a_ = -1;
    int unused_b_ = -1;
};

class CTextureApplyDlg : public CTextureListDlg {
public:
    static constexpr int TEMPLATE_ID = 6347;
    static constexpr int ID_ENABLED = 1195;
    static constexpr int ID_APPLY = 1000;

    CTextureApplyDlg(BRED_OP* operation, PICTURE* picture, QWidget* parent = nullptr);
    ~CTextureApplyDlg() override;

    bool dirty() const { return m_bDirty != 0; }
    bool applied() const { return m_bApplied != 0; }

protected:
    bool initDialog() override;
    void ok() override;
    void cancel() override;

private:
    void OnApply();
    void OnEnabled();
    void OnApplyThumbnailSelected();
    void OnApplySelchangeLibrary();
    void ApplyTexture(ATTENUATOR* texture, int reason);
    void DeleteSavedTexture();
    void enableChoice(bool on);

    QWidget* m_pEnabledButton = nullptr;
    int m_bDirty = 0;
    int m_bApplied = 0;
    BRED_OP* m_pOperation = nullptr;
    PICTURE* m_pPicture = nullptr;
    ATTENUATOR* m_pSavedTexture = nullptr;
    app::controls::CPixStoreStatic m_preview;
};

}  // namespace app::dialogs::libraries
