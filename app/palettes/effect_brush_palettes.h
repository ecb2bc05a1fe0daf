// The effect brush's two windows: the Brushes palette and the Effect Brush
// Options dialog.
//
// CEffectBrushOptionsDlg, "Effect Brush Options" (template 6355): the brush
// an effect is applied with (shape family, hardness or custom row, size
// slot, spacing), opened by an effect dialog's brush button.
//  1. Operation mode (the effect's operation has a brush of its own, the
//     operation of a picture file): a copy of that brush's settings is
//     edited; the opener applies GetSettings after OK when changed() is set.
//     An "Unknown" family (3) or row (5) stays until another choice.
//  2. Tool mode: each change goes at once to the Brushes palette while it
//     has a window (SetShapeKind, SetActiveRow, SelectBrushIndex,
//     SetSpacing); an "Unknown" family or row snaps to 0 or 2; Cancel gives
//     the palette back the slot, family, row and spacing of the opening.
//  3. Families 0 "Round", 1 "Elliptical", 2 "Custom", 3 "Unknown" (greyed);
//     rows the five hardness names and the greyed "Unknown", or for
//     "Custom" "Default #1".."#5" (the row then 0). A family chosen while
//     the row is "Unknown" takes row 2; a row chosen while the family is
//     "Unknown" takes family 0. The picker shows the twelve tips of (family,
//     row) ("Unknown" shows family 0, row 2; in operation mode the
//     operation's own brush).
//  4. OK checks the spacing (0..100; box 4023, the dialog stays) and sets
//     changed() when the slot, family, row or spacing differs from the
//     opening's.
//
// CBrushPaletteDlg, the Brushes palette (template 6003 "Brushes"): the one
// modeless window where the painting tools' brush is chosen. It keeps no
// brush of its own: every choice goes at once to the tool settings
// (engine/paint/tool_settings.h), which move the brush box.
//  1. One per program (theBrushPalette), made by the main frame's Brushes
//     command (33022) or hidden by an effect dialog that needs the brush;
//     its window is made by the first ShowPalette and lives until the
//     palette is deleted with the main frame.
//  2. Opening: opacity and spacing from the settings; the size picker 1155
//     holds the twelve tips of the brush box's current row, the path
//     picker 1167 the four path types; the sheet (a tab widget 7 pixels
//     left of and above placeholder 1165) holds Fade, Channels and Shape,
//     Fade shown; "Expand" 1 collapses it; the palette stands at
//     ("PositionX", "PositionY") of section "Brush", each beyond the
//     available virtual desktop replaced by its default (the main window's
//     right edge - 623, top edge + 74), a negative one kept; then the mode
//     of the current tool.
//  3. Refresh reloads every control from the settings: shape 242, the row
//     list 243 (the five hardness names, or "Default #1".."#5" for the
//     custom shape) and its row, the size faces and slot, the Shape page's
//     slots, opacity and spacing (edit and slider, stored here too).
//  4. Typing: opacity 1070 clamps silently into 1..100 and spacing 1116 into
//     0..100 (empty reads the minimum, opacity 0 reads 1) and goes to the
//     settings; the text stays as typed until Enter, which checks both
//     (box 4023 and the nearer bound; the palette then stays). SetOpacity
//     and SetSpacing from other windows show and store 0..100 and pass it
//     on (the settings refuse opacity 0).
//  5. SetToolMode(0..4) enables the controls of the mode (the table in the
//     source); the Shape and Fade pages follow while they have windows.
//  6. Keys: Shift, Ctrl, Alt and Esc go to the active picture view
//     (HandleToolKey; Esc is posted to the view once more) and are
//     consumed; without a view they reach the focused control. Ctrl gives
//     the main window the focus. Other key presses go to the view's tool
//     handling first. Esc never closes the palette.
//  7. The close box writes "Expand", "PositionX" and "PositionY" and hides
//     the palette; Enter and the Brushes command hide it without writing.
//
// GUI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/dialog.h"

class CDisableItemCombo;
class CValueSlider;
class CVLIntEdit;
class QTabWidget;
class QWidget;

namespace app::controls {
class CBitmapPickerButton;
class CBitmapToggleButton;
struct PaletteEntry;
}  // namespace app::controls

namespace app::effect_dialogs {
class CEffectDlg;
}

namespace app::palettes {

class CEffectBrushOptionsDlg : public platform::ui::Dialog {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr int TEMPLATE_ID = 6355;
    static constexpr int ID_SPACING = 1116;
    static constexpr int ID_SPACING_SLIDER = 1069;
    static constexpr int ID_PICKER = 1155;
    static constexpr int ID_FAMILY = 242;
    static constexpr int ID_ROW = 243;
    static constexpr int UNKNOWN_FAMILY = 3;
    static constexpr int UNKNOWN_ROW = 5;

    static const platform::ui::DialogTemplate& dialogTemplate();

    // Reads the opener's brush (CEffectDlg::GetBrushSettings) as the
    // originals and the current values.
    CEffectBrushOptionsDlg(bool operationMode, app::effect_dialogs::CEffectDlg* opener);
    ~CEffectBrushOptionsDlg() override;

    int DoModal() { return runModal(); }
    bool changed() const noexcept { return changed_; }
    void GetSettings(std::int16_t* slot, std::int16_t* family, std::int16_t* row, int* spacing) const;
    bool operationMode() const noexcept { return operation_mode_; }
    int family() const noexcept { return family_; }
    int row() const noexcept { return row_; }
    int spacing() const noexcept { return spacing_; }
    int slot() const;
    app::controls::CBitmapPickerButton* picker() const noexcept { return picker_.get(); }
    // The picker's face is the operation's own brush (family 3).
    bool showsOwnBrush() const noexcept { return shows_own_brush_; }

    // The handlers of 1116, 1155, 242 and 243.
    void OnSpacing();
    void OnSize();
    void OnFamily();
    void OnRow();
    void ok() override;
    void cancel() override;

protected:
    bool initDialog() override;

private:
    void refresh();

    bool operation_mode_;
    app::effect_dialogs::CEffectDlg* opener_;
    int original_slot_ = 0, original_family_ = 0, original_row_ = 0, original_spacing_ = 0;
    int family_ = 0, row_ = 0, spacing_ = 0;
    bool changed_ = false;
    bool refreshing_ = false;
    bool shows_own_brush_ = false;
    std::unique_ptr<CVLIntEdit> spacing_edit_;
    CValueSlider* spacing_slider_ = nullptr;
    std::unique_ptr<app::controls::CBitmapPickerButton> picker_;
    std::unique_ptr<CDisableItemCombo> family_combo_;
    std::unique_ptr<CDisableItemCombo> row_combo_;
};

class CFadePage;
class CChannelsPage;
class CShapePage;

class CBrushPaletteDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6003;
    static constexpr int ID_SIZE_PICKER = 1155;
    static constexpr int ID_SHAPE = 242;
    static constexpr int ID_ROW = 243;
    static constexpr int ID_PATH_PICKER = 1167;
    static constexpr int ID_DEFAULT = 244;
    static constexpr int ID_OPACITY = 1070;
    static constexpr int ID_OPACITY_SLIDER = 245;
    static constexpr int ID_SPACING = 1116;
    static constexpr int ID_SPACING_SLIDER = 246;
    static constexpr int ID_COLLAPSE = 2000;
    static constexpr int ID_GROUP = 1168;
    static constexpr int ID_SHEET = 1165;
    static constexpr int BITMAP_EXPAND_OFF = 6037;
    static constexpr int BITMAP_EXPAND_ON = 6045;
    // The path pictures of path types 0..3.
    static constexpr int PATH_BITMAPS[4] = {6224, 6225, 6226, 6223};
    static constexpr int MSG_BRUSH_INDEX_CHANGED = 1024 + 115;
    static constexpr const char* SECTION = "Brush";
    // The default place, from the main window's right and top edges.
    static constexpr int DEFAULT_LEFT_OF_RIGHT = 623;
    static constexpr int DEFAULT_BELOW_TOP = 74;

    static const platform::ui::DialogTemplate& dialogTemplate();

    // The palette, without a window until ShowPalette; it becomes
    // theBrushPalette when there is none.
    explicit CBrushPaletteDlg(QWidget* parent = nullptr);
    ~CBrushPaletteDlg() override;

    // theBrushPalette (null before it is made).
    static CBrushPaletteDlg* instance();
    // The effect dialogs' road: the palette made when missing, its window
    // made with owner as parent and hidden at once.
    static CBrushPaletteDlg* create(QWidget* owner);
    // theBrushPalette deleted (a palette without the main frame; tests).
    static void destroy();

    // Makes the window when missing (false when that fails), then shows it.
    bool ShowPalette(QWidget* parent);
    bool hasWindow() const noexcept { return made_; }

    void SelectBrushIndex(int slot);
    int GetBrushIndex() const;
    void SetShapeKind(int kind);
    int GetShapeKind() const;
    void SetActiveRow(int row);
    int GetActiveRow() const;
    // 0..100 shown and stored here; the tool settings refuse 0.
    void SetOpacity(int percent);
    // 1..100 (0 reads 1).
    int GetOpacity() const;
    void SetSpacing(int percent);
    int GetSpacing() const;
    void Refresh();
    // Modes 0..4 (see the table of the source); others change nothing.
    void SetToolMode(int mode);
    void UpdateToolMode();
    void OnBrushIndexChanged(int slot, int imagesChanged);

    // The handlers of the message map.
    void OnSizePicked();
    void OnPathPicked();
    void OnShapeKindChange();
    void OnRowChange();
    void OnOpacityChange();
    void OnSpacingChange();
    void OnDefault();
    void OnToggleExpand();
    // Enter: the two fields checked, then hidden without writing the
    // placement. The close box: placement written, hidden.
    void ok() override;
    void cancel() override;
    void SavePlacement();
    QString toolTipOf(int id) const;

    // ----- Parts.
    QTabWidget* sheet() const noexcept { return sheet_; }
    CFadePage* fadePage() const noexcept { return fade_.get(); }
    CChannelsPage* channelsPage() const noexcept { return channels_.get(); }
    CShapePage* shapePage() const noexcept { return shape_.get(); }
    app::controls::CBitmapPickerButton* sizePicker() const noexcept { return size_picker_.get(); }
    app::controls::CBitmapPickerButton* pathPicker() const noexcept { return path_picker_.get(); }
    app::controls::CBitmapToggleButton* collapseButton() const noexcept { return collapse_.get(); }
    int placementX() const noexcept { return x_; }
    int placementY() const noexcept { return y_; }
    int expandFlag() const noexcept { return expand_; }
    int opacityValue() const noexcept { return opacity_; }
    int spacingValue() const noexcept { return spacing_; }

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadPlacement();
    // The twelve tips of the brush box's current row, drawn for 1155.
    std::vector<app::controls::PaletteEntry> sizeFaces() const;
    void setSizeFaces();
    void onSheetTurned(int index);
    void enable(int id, bool on);

    std::unique_ptr<app::controls::CBitmapPickerButton> size_picker_;
    std::unique_ptr<app::controls::CBitmapPickerButton> path_picker_;
    std::unique_ptr<CDisableItemCombo> shape_combo_;
    std::unique_ptr<CVLIntEdit> opacity_edit_;
    std::unique_ptr<CVLIntEdit> spacing_edit_;
    CValueSlider* opacity_slider_ = nullptr;
    CValueSlider* spacing_slider_ = nullptr;
    std::unique_ptr<app::controls::CBitmapToggleButton> collapse_;
    std::unique_ptr<CFadePage> fade_;
    std::unique_ptr<CChannelsPage> channels_;
    std::unique_ptr<CShapePage> shape_;
    QTabWidget* sheet_ = nullptr;
    int sheet_index_ = 0;
    int opacity_ = 100;
    int spacing_ = 25;
    int expand_ = 0;
    int x_ = 0;
    int y_ = 0;
    bool made_ = false;
    bool refreshing_ = false;
    bool turning_ = false;
};

// The process's Brushes palette (null before it is made); the main frame's
// destruction deletes it.
extern CBrushPaletteDlg* theBrushPalette;

}  // namespace app::palettes
