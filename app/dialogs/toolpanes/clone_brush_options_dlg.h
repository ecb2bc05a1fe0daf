// CCloneBrushOptionsDlg: the Clone brush's option pane (template 205 "Clone
// Image Clip Brush Options") on a recorded CLONE_OP (edit mode) or on the
// tool manager's clone operation (tool mode).
//
//  1. Edit mode shows one column at a time with the tabs "Page1" to "Page3"
//     (fill, options, brush group); tool mode collapses and has the first
//     two tabs only.
//  2. The fill-condition panel in three-row mode (Color, Source, Original)
//     over the current picture, the clone source picture in the Source
//     preview 1151 (the current picture without a clone source).
//  3. The medium picker 1146 and its name 1119, the preset sizes 1077 (menu
//     204); a medium sets Texture by the media table, Darken by its
//     record's darken flag and Random Spots by its amount; the medium's
//     brush is set on OK. Random Spots checked after a medium change writes
//     the record's amount when above 1, else 50; unchecked 0.
//  4. Darken is the op's build-up byte, Random Spots its brush parameter
//     (the amount). The texture goes through the base (protocol 7).
//  5. Tool mode writes each change into the tool's operation at once (the
//     fill condition, darken, random spots, the texture, opacity and
//     spacing). Edit mode writes on OK and performs the stroke again unless
//     it equals the stroke as it opened (twice, opacity 0 first, for a
//     smaller brush); Cancel, and OK without a change, leave the op as it
//     opened (its attenuator or the working copy of it, the texture-on
//     flag, the build-up byte, the amount, the flags word and the names).
//
// GUI thread only.
#pragma once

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
class CLONE_OP;
class COLOR;
class CValueSlider;
class CVLIntEdit;
class PICTURE;
class QTabBar;

namespace app::controls {
class CBitmapPickerButton;
class CPopupMenuButton;
}

namespace app::dialogs::toolpanes {

class CCloneBrushOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 205;
    static constexpr int ID_MEDIUM = 1146;
    static constexpr int ID_MEDIUM_NAME = 1119;
    static constexpr int ID_PRESETS = 1077;
    static constexpr int ID_OPACITY = 1009;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_SPACING = 1071;
    static constexpr int ID_SPACING_SLIDER = 1069;
    static constexpr int ID_BRUSH = 1060;
    static constexpr int ID_DARKEN = 1129;
    static constexpr int ID_RANDOM_SPOTS = 1120;
    static constexpr int ID_DEFAULT = 1115;
    static constexpr int ID_COMBINE = CFillConditionPanel::ID_COMBINE;
    static constexpr int ID_CONDITION = CFillConditionPanel::ID_CONDITION;
    static constexpr int ID_REPLACE_WHAT = CFillConditionPanel::ID_REPLACE_WHAT;

    static const platform::ui::DialogTemplate& paneTemplate();

    CCloneBrushOptionsDlg(int edit_flag, QWidget* parent);
    ~CCloneBrushOptionsDlg() override;

    void Apply(bool accept) override;
    void OnPictureChanged() override;
    void OnTextureChosen(const char* name, void* library) override;
    void SetFillColor(COLOR* colour) override;
    void ok() override;
    void cancel() override;

    bool darken() const noexcept { return m_bDarken; }
    bool randomSpots() const noexcept { return m_bRandomSpots; }
    bool textureOn() const noexcept { return m_bTexture; }
    int opacityPercent() const noexcept { return m_nOpacity; }
    int spacingPercent() const noexcept { return m_nSpacing; }
    int reapplyCount() const noexcept { return reapplies_; }
    QTabBar* tabBar() const noexcept { return tab_; }
    app::controls::CBitmapPickerButton* mediumPicker() const noexcept { return picker_.get(); }
    const CFillConditionPanel& panel() const noexcept { return panel_; }
    CLONE_OP* operation() const noexcept { return op_; }
    // The picture shown in the Source preview (null: none attached).
    PICTURE* sourcePicture() const noexcept { return source_picture_; }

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
    void OnDarken();
    void OnRandomSpots();
    void OnTextureCheck();
    void onNumbers(int id);
    void attachPreviews();
    void readPanel();
    void restoreOpening();
    void reapply();
    bool hasPicture() const;
    bool previewOnly() const { return m_nEditFlag != 0; }
    PICTURE* cloneSource() const;

    CLONE_OP* op_ = nullptr;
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
    PICTURE* source_picture_ = nullptr;

    ATTENUATOR* opening_attenuator_ = nullptr;
    Boolean opening_texture_flag_ = FALSE;
    Boolean opening_build_up_ = FALSE;
    std::int32_t opening_amount_ = 0;
    std::int32_t opening_flags_ = 0;
    std::string opening_medium_, opening_preset_;

    bool m_bDarken = false, m_bRandomSpots = false, m_bTexture = false;
    int m_nCombine = 0, m_nCondition = 0, m_nReplaceWhat = 0;
    int m_nHue = -1, m_nSaturation = -1, m_nBrightness = -1;
    int m_nOpacity = 0, m_nSpacing = 0;
    bool m_bModified = false;
    bool m_bMediumChanged = false;
    bool loading_ = false;
    bool applied_ = false;
    int reapplies_ = 0;
};

}  // namespace app::dialogs::toolpanes
