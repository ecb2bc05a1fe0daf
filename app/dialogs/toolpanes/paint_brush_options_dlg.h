// CPaintBrushOptionsDlg: the Paint brush's option pane (template 167 "Paint
// Brush Options") on a recorded PAINT_OP, in edit mode.
//
//  1. One column shows at a time (the pane is cut to a third of its
//     template's width); the tabs "Page1" to "Page3" bring the fill group,
//     the options group or the brush group into it.
//  2. The medium picker 1146 (eight media) and its name 1119; the preset
//     sizes 1077 (menu 204: 32812..32815, presets 1..4 of the medium).
//     A medium chosen sets Darken, Consistent Opacity and Texture by the
//     media table and clears Random Spots; it and a preset size write the
//     medium and preset names and the consistent-opacity bit (flags bit
//     value 2) at once. The medium's brush is set on OK.
//  3. The fill-condition panel in two-row mode (Color, Original) with the
//     swatch 1140, the previews 1141 and 1142, replace what 1124, combine
//     1123 and condition 1125; nothing is written before OK.
//  4. Darken is the op's build-up byte, Random Spots its scatter amount
//     (written 50 for on, 0 for off), Consistent Opacity and Preserve
//     Transparency flags bit values 2 and 4 (2316 only off the first op
//     layer). The texture goes through the base (protocol 7).
//  5. OK with a change writes every value and has the lens editor perform
//     the stroke again unless the result equals the stroke as it opened;
//     a medium whose brush is smaller than the stroke's first re-applies it
//     at opacity 0. Cancel, and OK without a change, leave the op as it
//     opened: its own attenuator (or, when the pane replaced it, the
//     working copy of it), the texture-on flag, the build-up byte, the
//     scatter amount, the flags word and the two names.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/disable_item_combo.h"
#include "app/controls/fill_condition_panel.h"
#include "app/dialogs/toolpanes/medium_chooser.h"
#include "app/dialogs/toolpanes/medium_pane_parts.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"
#include "engine/foundation/core/engine_types.h"

class ATTENUATOR;
class BRUSH;
class COLOR;
class CValueSlider;
class CVLIntEdit;
class PAINT_OP;
class QTabBar;

namespace app::controls {
class CBitmapPickerButton;
class CPopupMenuButton;
}

namespace app::dialogs::toolpanes {

class CPaintBrushOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 167;
    static constexpr int ID_MEDIUM = 1146;
    static constexpr int ID_MEDIUM_NAME = 1119;
    static constexpr int ID_PRESETS = 1077;
    static constexpr int ID_PRESERVE = 2316;
    static constexpr int ID_OPACITY = 1009;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_SPACING = 1071;
    static constexpr int ID_SPACING_SLIDER = 1069;
    static constexpr int ID_BRUSH = 1060;
    static constexpr int ID_DARKEN = 1129;
    static constexpr int ID_RANDOM_SPOTS = 1120;
    static constexpr int ID_CONSISTENT = 1121;
    static constexpr int ID_DEFAULT = 1115;
    static constexpr int ID_COMBINE = CFillConditionPanel::ID_COMBINE;
    static constexpr int ID_CONDITION = CFillConditionPanel::ID_CONDITION;
    static constexpr int ID_REPLACE_WHAT = CFillConditionPanel::ID_REPLACE_WHAT;
    static constexpr int BITMAP_PRESETS = 194;
    static constexpr int MENU_PRESETS = 204;
    static constexpr int CMD_PRESET_FIRST = 32812;  // 32812..32815: presets 1..4
    static constexpr int STR_PAGE = 5497;

    static const platform::ui::DialogTemplate& paneTemplate();

    CPaintBrushOptionsDlg(int edit_flag, QWidget* parent);
    ~CPaintBrushOptionsDlg() override;

    void Apply(bool accept) override;
    void OnPictureChanged() override;
    void OnTextureChosen(const char* name, void* library) override;
    void SetFillColor(COLOR* colour) override;
    void ok() override;

    // The dialog data (what the controls showed when last read).
    bool darken() const noexcept { return m_bDarken; }
    bool randomSpots() const noexcept { return m_bRandomSpots; }
    bool consistentOpacity() const noexcept { return m_bConsistent; }
    bool textureOn() const noexcept { return m_bTexture; }
    bool preserveTransparency() const noexcept { return m_bPreserve; }
    int opacityPercent() const noexcept { return m_nOpacity; }
    int spacingPercent() const noexcept { return m_nSpacing; }
    int replaceWhat() const noexcept { return m_nReplaceWhat; }
    bool modified() const noexcept { return m_bModified; }
    bool mediumChanged() const noexcept { return m_bMediumChanged; }
    int reapplyCount() const noexcept { return reapplies_; }
    float firstReapplyOpacity() const noexcept { return first_reapply_opacity_; }
    int currentTab() const noexcept { return tab_index_; }
    app::controls::CBitmapPickerButton* mediumPicker() const noexcept { return picker_.get(); }
    app::controls::CPopupMenuButton* presetButton() const noexcept { return presets_.get(); }
    const CFillConditionPanel& panel() const noexcept { return panel_; }
    COLOR* colour() const noexcept { return colour_.get(); }
    QTabBar* tabBar() const noexcept { return tab_; }

    // The handlers, as the controls call them.
    void OnMedium();
    void OnPresetSize(int preset);
    void OnDefault();
    void OnBrush();
    void OnPickColor();
    void OnTab(int index);

protected:
    bool initDialog() override;

private:
    void DoDataExchange(bool save);
    void ApplyMedium();
    void OnRows();
    void OnReplaceWhat();
    void OnCombine();
    void OnCondition();
    void OnCheck(int id);
    void OnTextureCheck();
    void OnTextureButtonClicked();
    void onNumbers(int id);
    void attachPreviews();
    void readPanel();
    void restoreOpening();
    void reapply();
    void repaintPane();
    bool hasPicture() const;

    PAINT_OP* op_ = nullptr;
    BRUSH* brush_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    BRUSH* backup_brush_ = nullptr;
    std::unique_ptr<COLOR> colour_;
    std::unique_ptr<COLOR> backup_colour_;
    CMediumChooser chooser_;
    MediumRecord* record_ = nullptr;
    CFillConditionPanel panel_;
    CDisableItemCombo replace_combo_;
    std::unique_ptr<app::controls::CBitmapPickerButton> picker_;
    std::unique_ptr<app::controls::CPopupMenuButton> presets_;
    CValueSlider* opacity_slider_ = nullptr;
    CValueSlider* spacing_slider_ = nullptr;
    std::unique_ptr<CVLIntEdit> opacity_edit_;
    std::unique_ptr<CVLIntEdit> spacing_edit_;
    QTabBar* tab_ = nullptr;
    int tab_index_ = 0;

    // What the op held as it opened (Cancel puts it back).
    ATTENUATOR* opening_attenuator_ = nullptr;
    Boolean opening_texture_flag_ = FALSE;
    Boolean opening_build_up_ = FALSE;
    std::int32_t opening_scatter_ = 0;
    std::int32_t opening_flags_ = 0;
    bool opening_consistent_ = false;
    std::string opening_medium_, opening_preset_;

    // Dialog data.
    bool m_bPreserve = false, m_bConsistent = false, m_bDarken = false, m_bRandomSpots = false, m_bTexture = false;
    int m_nCombine = -1, m_nCondition = -1, m_nReplaceWhat = -1;
    int m_nHue = -1, m_nSaturation = -1, m_nBrightness = -1;
    int m_nOpacity = 0, m_nSpacing = 0;
    bool m_bModified = false;
    bool m_bMediumChanged = false;
    bool loading_ = false;
    bool applied_ = false;
    int reapplies_ = 0;
    float first_reapply_opacity_ = -1.0f;
};

}  // namespace app::dialogs::toolpanes
