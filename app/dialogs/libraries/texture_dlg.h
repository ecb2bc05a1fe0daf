// CTextureDlg: the modal "Texture" dialog (template 6347), a texture picked
// from the texture libraries of the session's folder.
//
// 1. Ways, by the two construction flags (operation mode, with Apply):
//    tool (0, 0): OK makes the chosen library and texture the session's
//    current ones; operation (1, 0): as tool, on the operation's texture,
//    PrepareForOperation before each opening; operation with Apply (1, 1):
//    Apply and OK set a copy of the chosen texture as the operation's
//    attenuator (re-rendered through CLensEditor::FitObjectInContainer),
//    Cancel after an Apply puts a fresh copy of the original back (or
//    removes the texture when the operation had none).
// 2. Controls: "&Enabled" 1195 (with Apply; hidden otherwise), the library
//    combo 1246 (the non-empty libraries, sorted), label 2186 ("Original
//    texture:" 5293 in operation mode, "Current texture:" 5294 in tool
//    mode), preview 2286 ("No Texture" when there is none), the strip 1247
//    of six named cells, OK, Cancel, "&Apply" 1000 (with Apply; hidden
//    otherwise). With Apply the strip, combo, Apply and OK are enabled
//    exactly when Enabled is checked.
// 3. PrepareForOperation settles the library shown and the chosen texture,
//    and makes that library the session's current one; FALSE (message 4116
//    shown) when no library of the folder holds a texture.
// 4. The first Apply soft-commits the picture first, so one undo step takes
//    back what the dialog did. A failed Apply keeps the saved original, so
//    a later Cancel still restores it.
// 5. Libraries: the dialog never owns one; it opens those it shows and
//    closes them unless they are the session's current library. The chosen
//    texture is forgotten when its library is closed.
//
// GUI thread only. Engine failures are shown (endCommandIfEngineFailed) and
// end the handler.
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

class CTextureDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6347;
    static constexpr int ID_ENABLED = 1195;
    static constexpr int ID_LIBRARY = 1246;
    static constexpr int ID_LABEL = 2186;
    static constexpr int ID_PREVIEW = 2286;
    static constexpr int ID_STRIP = 1247;
    static constexpr int ID_APPLY = 1000;
    static constexpr int STR_ORIGINAL = 5293;
    static constexpr int STR_CURRENT = 5294;
    static constexpr int MSG_NO_LIBRARIES = 4116;
    static constexpr int STR_PERFORMING = 10018;

    CTextureDlg(BRED_OP* operation, bool operation_mode, bool with_apply, QWidget* parent = nullptr);
    ~CTextureDlg() override;

    int DoModal() { return runModal(); }
    void SetOperation(BRED_OP* operation) { m_pOperation = operation; }
    bool PrepareForOperation();

    TEXTURE_LIBRARY* library() const { return m_pLibrary; }
    TEXTURE* texture() const { return m_pTexture; }
    const std::string& textureName() const { return m_strTextureName; }
    bool dirty() const { return m_bDirty != 0; }
    bool applied() const { return m_bApplied != 0; }
    app::controls::CThumbnailStrip& strip() { return m_strip; }

    // Test hook: the next ApplyTexture fails after its commit (as an engine
    // failure would), once.
    static void failNextApply() { fail_next_apply_ = true; }

protected:
    bool initDialog() override;
    void ok() override;
    void cancel() override;

private:
    bool InitSelection();
    void FillLibraryCombo();
    void FillThumbnails(const char* name);
    void OnThumbnailSelected();
    void OnEnabled();
    void OnSelchangeLibrary();
    void OnApply();
    void ApplyTexture(ATTENUATOR* texture, int reason);
    TEXTURE* selectedTexture() const;
    TEXTURE* textureAt(int index) const;
    void enableChoice(bool on);
    void enableOkApply(bool on);
    void closeUnlessCurrent(TEXTURE_LIBRARY* library);
    void scrollToShow(int index);

    int m_bEnabled = 0;
    std::string m_strLibrary;
    app::controls::CThumbnailStrip m_strip;
    app::controls::CPixStoreStatic m_preview;
    QWidget* m_pEnabledButton = nullptr;
    TEXTURE_LIB_DIRECTORY* m_pDirectory = nullptr;
    TEXTURE_LIBRARY* m_pOriginalLibrary = nullptr;
    TEXTURE_LIBRARY* m_pLibrary = nullptr;
    TEXTURE* m_pTexture = nullptr;
    ATTENUATOR* m_pSavedTexture = nullptr;
    std::string m_strOriginalName;
    std::string m_strTextureName;
    int m_bDirty = 0;
    int m_bApplied = 0;
    BRED_OP* m_pOperation = nullptr;
    int m_bOperationMode = 0;
    int m_bWithApply = 0;

    static inline bool fail_next_apply_ = false;
};

// Template 6347 ("Texture", 392 x 109), also the apply dialog's.
const platform::ui::DialogTemplate& textureDialogTemplate();

// Library helpers shared by the texture dialogs.
// The folder's first texture library whose name equals name ignoring case
// (not opened); null when none.
TEXTURE_LIBRARY* findTextureLibraryIgnoringCase(const std::string& name);
// The library holds at least one texture (opened when closed).
bool libraryHasTextures(TEXTURE_LIBRARY* library);
// The texture at index of the library's list (null past the end).
TEXTURE* textureOfLibraryAt(TEXTURE_LIBRARY* library, int index);
// The library's name cut to what a texture's library-name field keeps:
// empty when it does not fit.
std::string libraryNameForField(TEXTURE_LIBRARY* library);
// A copy of texture for the picture's operations (a library's texture
// without a library name gets library's); copied, when given, is the copy
// as a TEXTURE (null for another attenuator). Ends the command on an engine
// failure.
ATTENUATOR* copyTextureForPicture(ATTENUATOR* texture, PICTURE* picture, TEXTURE_LIBRARY* library,
                                  TEXTURE** copied = nullptr);
// After an Apply that failed with its progress display open: the display
// ends (the failure was shown; the saved original stays for Cancel).
void endProgressAfterFailedApply();

}  // namespace app::dialogs::libraries
