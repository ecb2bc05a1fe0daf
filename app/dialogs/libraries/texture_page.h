// CTexturePage: the "Texture" page (template 6208, 355 x 111), where the
// user picks the session's current texture from a texture library, switches
// the pick mode ("Use Texture": the next operation that takes a texture uses
// the current one), defines a texture from the selected lens, makes a new
// library and removes a texture by dropping its thumbnail on the bin.
// CTexturePageState holds the choices; the page turns control events into
// calls on it.
//
// 1. One page at a time, reached through theTexturePage (null: none). The
//    main frame makes one while it is created and destroys it at once: the
//    state's constructor makes the default texture current when the
//    session has no current texture library yet.
// 2. The page sends its parent frame (SetFrame; else its parent widget)
//    1167 (prepare the next texture store), 1169 (first, last selected:
//    make the clicked texture current), 1170 (first, last dragged: remove
//    that texture), 1171 (another strip's item: ignored) and 1172 (destroy
//    the page). CMainFrame takes 1167, 1169, 1170, 1172 and 33777 ("New
//    Texture Library") through theTexturePage.
// 3. While it has a window the page hears the session's change codes
//    ('FRCc', 'PICc', 'SUSc'), and answers the session's texture pick
//    service: isTextureOn is IsPickMode, resetPick is ResetPickButton.
// 4. Controls: 1243 pick toggle (bitmaps 6308 off, 6209 on), 1246 library
//    combo (sorted), 1244 new library (bitmap 6357), 1247 strip of six
//    cells with captions, taking other strips' items, 1249 bin (bitmap
//    6395), 1245 "&Define" (bitmap 6246). Tooltips 6140 to 6144.
// 5. Decisions where the behaviour was open: with no library (the default
//    texture could not be made) the combo shows "No Texture Library", the
//    strip is empty, pick and Define are disabled; Define asks for no name
//    when no store was prepared; no thumbnail is added when adding the
//    texture failed; a library name holding '/' or equal to "." or ".." is
//    refused (the file would leave its folder).
//
// Engine failures are shown and end the handler (endCommandIfEngineFailed).
// GUI thread only.
#pragma once

#include <memory>
#include <string>

#include <QPointer>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/thumb_controls.h"
#include "app/controls/thumbnail_strip.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/change_listeners.h"
#include "platform/ui/dialog.h"

class PIX_STORE;
class TEXTURE;
class TEXTURE_LIBRARY;
class TEXTURE_LIB_DIRECTORY;

namespace app::dialogs::libraries {

class CTexturePage;

// The process-wide page (null: none).
extern CTexturePage* theTexturePage;

inline constexpr int MSG_PREPARE_TEXTURE = 1167;
inline constexpr int MSG_SELECT_TEXTURE = 1169;
inline constexpr int MSG_REMOVE_TEXTURE = 1170;
inline constexpr int MSG_FOREIGN_DROP = 1171;
inline constexpr int MSG_DESTROY_TEXTURE_PAGE = 1172;
inline constexpr int CMD_NEW_TEXTURE_LIBRARY = 33777;

class CTexturePageState {
public:
    static constexpr int MSG_NOT_A_LENS = 4021;
    static constexpr int MSG_LIBRARY_EXISTS = 4035;
    static constexpr int MSG_TEXTURE_EXISTS = 4043;
    static constexpr int MSG_DEFAULT_KEPT = 4109;
    static constexpr int MSG_NAME_EMPTY = 4110;
    static constexpr int STR_NO_LIBRARY = 1006;

    // The start-up work (see the top of the file).
    CTexturePageState();
    virtual ~CTexturePageState();
    CTexturePageState(const CTexturePageState&) = delete;
    CTexturePageState& operator=(const CTexturePageState&) = delete;

    // The library list and strip filled (the page's opening).
    void Init();
    // The default texture made current (the folder's libraries asked).
    void EnsureDefaultTexture();
    void FillLibraryCombo(const char* extraName);
    // The library of that file name (ignoring case) made current; the
    // texture at index (0 for a negative one) shown and current.
    void OpenLibrary(const char* name, short index, bool notify);
    // A negative index: the strip's first selected item.
    TEXTURE* SelectTextureAt(int index);
    // FALSE after 4021 (a selection that is not a lens selection).
    bool PrepareNewTexture();
    // The Name dialog (kind 1); on OK the texture added and *store the
    // pending store.
    void CreateTexture(PIX_STORE** store, std::string* name);
    // TRUE: refused (4110, 4043 shown).
    bool CheckTextureName(const char* name);
    void AddTexture(PIX_STORE* store, const char* name);
    void NewLibrary();
    // TRUE: refused (4110, 4035, an unsafe name shown).
    bool CreateLibrary(const char* name);
    // Whether the thumbnail was removed (FALSE after 4109).
    bool RemoveTexture(int index);
    void SyncTexture(TEXTURE_LIBRARY* library, TEXTURE* texture);
    void OnChange(CHANGE_CODE code);
    void SetPickMode(bool on);
    void NotifyOptionPane();

    bool IsPickMode() const noexcept { return m_bPickMode; }
    TEXTURE_LIBRARY* library() const noexcept { return m_pLibrary; }
    TEXTURE* texture() const noexcept { return m_pTexture; }
    const std::string& textureName() const noexcept { return m_strTextureName; }
    PIX_STORE* pendingStore() const noexcept { return m_pNewTextureStore; }

private:
    void readFolder();
    void setCurrent(TEXTURE* texture);
    void enablePick(bool on);

    bool m_bDirLoaded = false;
    bool m_bPickMode = false;
    TEXTURE_LIBRARY* m_pLibrary = nullptr;
    TEXTURE_LIB_DIRECTORY* m_pDirectory = nullptr;
    TEXTURE* m_pTexture = nullptr;
    PIX_STORE* m_pNewTextureStore = nullptr;
    std::string m_strTextureName;
};

class CTexturePage : public platform::ui::Dialog, public ChangeListener, public TexturePickService {
public:
    static constexpr int TEMPLATE_ID = 6208;
    static constexpr int ID_PICK = 1243;
    static constexpr int ID_NEW_LIBRARY = 1244;
    static constexpr int ID_DEFINE = 1245;
    static constexpr int ID_LIBRARY = 1246;
    static constexpr int ID_STRIP = 1247;
    static constexpr int ID_BIN = 1249;
    static constexpr int STR_CAPTION = 1158;

    explicit CTexturePage(QWidget* parent = nullptr);
    ~CTexturePage() override;

    // Where the page's messages go (null: the parent widget).
    void SetFrame(QObject* frame) { m_frame = frame; }
    CTexturePageState* state() const noexcept { return m_pState.get(); }
    // The window exists (the opening ran and succeeded).
    bool HasWindow() const noexcept { return m_bHasWindow; }

    // ----- For other parts
    bool IsPickMode() const { return m_pState->IsPickMode(); }
    // The toggle off and the pick mode off; FALSE without a window.
    bool ResetPickButton();
    void OnChange(CHANGE_CODE code) { m_pState->OnChange(code); }
    void SelectTexture(TEXTURE_LIBRARY* library, TEXTURE* texture);
    bool AddLibraryName(const char* name);

    // ----- For the state
    bool AddThumbnail(PIX_STORE* store, const char* name);
    // Negative: the last item.
    void HighlightThumbnail(int index);
    int GetThumbnailCount() const { return m_strip.GetCount(); }
    app::controls::CThumbnailBitmap* GetThumbnail(int index) const;
    bool RemoveThumbnail(const char* name);
    void RemoveAllThumbnails() { m_strip.RemoveAll(); }
    app::controls::CThumbnailStrip& strip() { return m_strip; }
    app::controls::CBitmapToggleButton& pickButton() { return m_pickButton; }

    // ----- Handlers (also driven by the tests)
    void OnPickTexture();
    void OnSelchangeLibrary();
    void OnNewLibrary();
    void OnDefine();
    void OnBinDrop(int source_id, int first, int last, bool has_item);

    // ChangeListener, TexturePickService
    Boolean isListening() override { return m_bHasWindow ? TRUE : FALSE; }
    void noteChange(CHANGE_CODE code) override;
    Boolean isTextureOn() override { return IsPickMode() ? TRUE : FALSE; }
    void resetPick() override { (void)ResetPickButton(); }

    void cancel() override;

    // What the main frame does with the page's messages and command 33777,
    // through theTexturePage (0 without a page or for another number).
    static std::intptr_t FrameMessage(int number, std::intptr_t first, std::intptr_t second);

protected:
    bool initDialog() override;
    void showEvent(QShowEvent* event) override;

private:
    std::intptr_t toFrame(int message, std::intptr_t first = 0, std::intptr_t second = 0);

    std::unique_ptr<CTexturePageState> m_pState;
    app::controls::CBitmapToggleButton m_pickButton;
    app::controls::CThumbnailStrip m_strip;
    app::controls::CDropBitmapStatic m_bin;
    QPointer<QObject> m_frame;
    bool m_bHasWindow = false;
};

}  // namespace app::dialogs::libraries
