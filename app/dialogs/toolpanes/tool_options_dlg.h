// CToolOptionsDlg: the base of the tool option panes (a Dialog on the
// pane's template, which holds the collapse button 2000 and the spare
// button 2001: paneButtons adds them to a template).
//
//  1. Two modes, fixed by the edit flag given at construction. Edit mode
//     (1): the lens editor builds the pane for a recorded operation, hands
//     it the operation and its graphic (SetEditedOperation), runs it
//     modally and deletes it; OK ends with Apply(TRUE), Cancel with
//     Apply(FALSE). Tool mode (0): CreatePane shows the modeless pane of
//     the current tool, which collapses; closing it (OnCancel) saves its
//     placement and hides it; the owner deletes it.
//  2. Opening (initDialog, once): 2000 becomes a toggle button (bitmaps
//     6037 off, 6045 on, state on: collapsed), 2001 shows bitmap 6071 and
//     does nothing; the brush-chosen and brush-changed flags are cleared
//     and the pane is open.
//  3. A click on 2000 makes the pane 215 pixels shorter when the button is
//     on, taller when off (width and place kept). Collapse does the same
//     without a click; with keepToggle false it also moves 2000 out of
//     sight (window width + 5, height + 5, 10 by 10).
//  4. Keys: an event filter of the pane hands Enter, Shift, Ctrl, Alt and
//     Escape (pressed or released) to the active picture view
//     (HandleToolKey) and consumes them; Ctrl also gives the main window
//     the focus. Without an active view they go to the focused control as
//     plain keys: Enter and Escape never press OK or Cancel of a pane.
//  5. A tool-mode pane opens at its stored place when that point lies on
//     the available desktop, else beside the main window; an edit-mode
//     pane is centred on the main window.
//  6. SavePlacement writes "Expand", "PositionX" and "PositionY" under
//     "Option" of the program's profile (nothing without a program).
//  7. Texture choice (the Clone, Paint and Reveal panes: check box 1122,
//     button 2185, thumbnail 2186). The chosen texture reaches the edited
//     operation (or the tool's) as its attenuator: a copy made for the
//     current picture's raster manager in texture edit mode, for the
//     session's otherwise. In edit mode the pane keeps a working copy of
//     the operation's texture as it opened (owned; deleted with
//     ReleaseTextures or given back by the pane's Cancel). Switching off
//     clears the operation's texture-on flag and deletes its texture
//     unless the operation marks it kept. Without a texture library or a
//     texture anywhere the texture stays off and 1122 unchecked.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/dialog.h"

class BRED_OP;
class GRAPHIC;
class COLOR;
class PIX_STORE;
class TEXTURE;
class TEXTURE_LIBRARY;

namespace app::controls {
class CBitmapToggleButton;
class CPixStoreStatic;
}

namespace app::dialogs::libraries {
class CTextureDlg;
}

namespace app::dialogs::toolpanes {

struct PanePlacement {
    std::int32_t expand = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class CToolOptionsDlg : public platform::ui::Dialog {
public:
    static constexpr int ID_COLLAPSE = 2000;
    static constexpr int ID_SPARE = 2001;
    static constexpr int ID_TAB = 239;
    static constexpr int BITMAP_EXPAND_OFF = 6037;
    static constexpr int BITMAP_EXPAND_ON = 6045;
    static constexpr int BITMAP_SPARE = 6071;
    static constexpr int COLLAPSE_PIXELS = 215;
    static constexpr int COLUMN_PIXELS = 232;
    static constexpr const char* SECTION = "Option";

    // The template's collapse and spare buttons appended (bottom right;
    // the spare button hidden and disabled).
    static platform::ui::DialogTemplate paneButtons(platform::ui::DialogTemplate pane_template);

    CToolOptionsDlg(const platform::ui::DialogTemplate& pane_template, int edit_flag, QWidget* parent);
    ~CToolOptionsDlg() override;

    // The operation under edit and the graphic that holds it.
    void SetEditedOperation(BRED_OP* operation, GRAPHIC* graphic) noexcept {
        m_pEditedOp = operation;
        m_pEditContext = graphic;
    }
    BRED_OP* GetEditedOp() const noexcept { return m_pEditedOp; }
    GRAPHIC* GetEditedGraphic() const noexcept { return m_pEditContext; }
    int GetEditFlag() const noexcept { return m_nEditFlag; }
    bool IsOpen() const noexcept { return m_bOpen; }

    // ----- What the program, the Brush Change dialog and the texture page
    // call (protocol 1).
    // Keeps the placement (when given) and shows the modeless pane.
    virtual void CreatePane(QWidget* parent, const PanePlacement* placement);
    virtual void Collapse(bool keepToggle);
    virtual void Apply(bool accept) { (void)accept; }
    virtual void OnPictureChanged() {}
    virtual void SetBrushChoice(bool chosen, std::uint8_t slot, std::uint8_t family, std::uint8_t row);
    virtual void SetBrushThumbnail(int width, int height, PIX_STORE* store);
    virtual void OnTextureChosen(const char* name, void* library) { (void)name, (void)library; }
    // The panes that paint in the foreground colour take the new one.
    virtual void SetFillColor(COLOR* colour) { (void)colour; }

    // The brush members the Brush Change dialog writes.
    bool m_bBrushChosen = false;
    bool m_bBrushChanged = false;
    std::uint8_t m_nChosenSlot = 0, m_nChosenFamily = 0, m_nChosenRow = 0;
    PIX_STORE* m_pBrushPreview = nullptr;
    int m_nBrushPreviewWidth = 0, m_nBrushPreviewHeight = 0;

    // Protocol 6 (the collapse state read from 2000, the place from the
    // window's frame).
    void SavePlacement();
    const PanePlacement& placement() const noexcept { return m_placement; }
    // Moves control id sideways by 232 pixels a column (232 for 0): out,
    // only a control left of the tab control's left + 232, to the right;
    // in, only one not there, to the left.
    void ShiftControl(int id, short columns, bool out);
    // The kind of the tool manager's current operation (-1 without one).
    static int GetCurrentToolKind();
    app::controls::CBitmapToggleButton* collapseButton() const noexcept { return collapse_.get(); }

    // Protocol 2 (also called by the subclasses' own opening first).
    bool initDialog() override;
    // Tool mode: the placement saved, the pane closed. Edit mode:
    // Apply(false), then the dialog's Cancel.
    void cancel() override;

    // ----- Texture choice (protocol 7; op: the operation under edit or the
    // tool's, enabled: the pane's Texture state)
    static constexpr int ID_TEXTURE_CHECK = 1122;
    static constexpr int ID_TEXTURE_BUTTON = 2185;
    static constexpr int ID_TEXTURE_THUMB = 2186;
    // From the pane's opening: the dialog handed op, the session's texture
    // library opened when closed (its first texture made current); in edit
    // mode enabled becomes the op's texture-on flag, the current texture
    // the op's own and the working texture its copy; then the thumbnail,
    // outside edit mode SetTextureEnabled, 2185 enabled and 1122 checked
    // with enabled and a current texture. Without a texture library (or
    // no texture with enabled) enabled becomes false.
    void InitTexture(bool* enabled, BRED_OP* op);
    // On: a copy of the current texture (else the session's) installed on
    // op, or op's attenuator cleared when there is none. Off: op's texture
    // switched off (SwitchTextureOff).
    void SetTextureEnabled(bool on, BRED_OP* op);
    // The handler of 1122.
    void SetTextureState(bool enabled, BRED_OP* op);
    // The named texture of library (opened when closed) made current and
    // installed as SetTextureEnabled does; the library remembered.
    void SelectTextureByName(const char* name, TEXTURE_LIBRARY* library, bool enabled, BRED_OP* op);
    // The handler of 2185: the pane's Texture dialog run modally; OK takes
    // its library and texture (the previous library closed unless it is the
    // session's current one), Cancel shows the texture shown before.
    void OnTextureButton(bool enabled, BRED_OP* op);
    // From the panes' destructors: the working texture deleted (edit mode),
    // the Texture dialog's library closed unless it is the session's.
    void ReleaseTextures();
    // Texture-on flag 0; the attenuator deleted unless op marks it kept.
    static void SwitchTextureOff(BRED_OP* op);
    TEXTURE* currentTexture() const noexcept { return m_pCurrentTexture; }
    TEXTURE* workingTexture() const noexcept { return m_pWorkingTexture; }
    TEXTURE_LIBRARY* textureLibrary() const noexcept { return m_pTextureLibrary; }
    const std::string& textureName() const noexcept { return m_strTextureName; }
    app::dialogs::libraries::CTextureDlg* textureDialog();
    const app::controls::CPixStoreStatic* textureThumbnail() const noexcept { return m_pTextureThumb.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The thumbnail of 2186 shows the texture (none: cleared).
    void ShowTextureThumbnail(TEXTURE* texture);
    // The working texture given to the caller (null: none).
    TEXTURE* TakeWorkingTexture() noexcept {
        TEXTURE* working = m_pWorkingTexture;
        m_pWorkingTexture = nullptr;
        return working;
    }
    bool m_bTextureEditMode = false;
    TEXTURE* m_pCurrentTexture = nullptr;
    TEXTURE* m_pWorkingTexture = nullptr;  // owned
    TEXTURE_LIBRARY* m_pTextureLibrary = nullptr;
    std::string m_strTextureName;
    std::unique_ptr<app::dialogs::libraries::CTextureDlg> m_pTextureDlg;
    std::unique_ptr<app::controls::CPixStoreStatic> m_pTextureThumb;
    void OnToggleCollapse();
    // The collapse button out of sight (edit mode; Collapse(false)).
    void HideCollapseButton();
    // Where the pane shows (protocol 5).
    void placePane();

    int m_nEditFlag;
    BRED_OP* m_pEditedOp = nullptr;
    GRAPHIC* m_pEditContext = nullptr;
    bool m_bOpen = false;
    PanePlacement m_placement;

private:
    std::unique_ptr<app::controls::CBitmapToggleButton> collapse_;
    bool base_initialised_ = false;
};

}  // namespace app::dialogs::toolpanes
