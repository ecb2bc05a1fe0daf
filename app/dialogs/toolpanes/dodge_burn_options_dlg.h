// CDodgeBurnOptionsDlg: the Dodge & Burn brush's option pane (template 189
// "Dodge & Burn Brush Options") on a recorded dodge (BRIGHTEN_OP, kind 6)
// or burn (DARKEN_OP, kind 7) stroke, in edit mode only.
//
//  1. Three tonal zones of 0..255: the shadows below the lower bound
//     (1234), the midtones between the bounds, the highlights above the
//     upper bound (1235), set on the zone control (a CShadeRangeSlider on
//     1116 with its bar 1117) or typed. One amount 0..100 per zone (1111
//     highlight, 1112 midtone, 1113 shadow), stored by a dodge as 100 +
//     amount, by a burn as 100 - amount.
//  2. The preset combo 1103 follows the amounts: "Highlight" 40, 20, 20,
//     "Midtone" 20, 40, 20, "Shadow" 20, 20, 40, anything else the greyed
//     "Custom    ". Choosing a preset sets the three amounts. "&Default"
//     (1115): bounds 80 and 180, "Highlight".
//  3. The kind is fixed: the other kind's radio is disabled.
//  4. One column behind two tabs "Page1" (zones) and "Page2" (opacity,
//     spacing, brush). Typing clamps silently; OK checks every edit
//     (message 4023, the nearer bound written, the pane stays open), then
//     writes everything and has the lens editor perform the stroke again
//     unless it equals its opening copy with the same opacity and spacing
//     and no brush chosen. Cancel writes nothing.
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/dialogs/toolpanes/tool_options_dlg.h"

class BRUSH;
class BRED_OP;
class CDisableItemCombo;
class CValueSlider;
class CVLIntEdit;
class QTabBar;

namespace app::dialogs {
class CShadeRangeSlider;
}

namespace app::dialogs::toolpanes {

class CDodgeBurnOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 189;
    static constexpr int ID_DODGE = 1100;
    static constexpr int ID_BURN = 1101;
    static constexpr int ID_PRESET = 1103;
    static constexpr int ID_ZONES = 1116;
    static constexpr int ID_BAR = 1117;
    static constexpr int ID_LOW = 1234;
    static constexpr int ID_HIGH = 1235;
    static constexpr int ID_DEFAULT = 1115;
    static constexpr int ID_HIGHLIGHT = 1111;
    static constexpr int ID_MIDTONE = 1112;
    static constexpr int ID_SHADOW = 1113;
    static constexpr int ID_HIGHLIGHT_SLIDER = 1108;
    static constexpr int ID_MIDTONE_SLIDER = 1109;
    static constexpr int ID_SHADOW_SLIDER = 1110;
    static constexpr int ID_OPACITY = 1009;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_SPACING = 1071;
    static constexpr int ID_SPACING_SLIDER = 1069;
    static constexpr int ID_BRUSH = 1060;
    static constexpr int KIND_DODGE = 6;
    static constexpr int KIND_BURN = 7;
    static constexpr int PRESET_CUSTOM = 3;

    static const platform::ui::DialogTemplate& paneTemplate();
    // The preset of three amounts (3: none of the three).
    static int presetOf(int highlight, int midtone, int shadow);

    CDodgeBurnOptionsDlg(int edit_flag, QWidget* parent);
    ~CDodgeBurnOptionsDlg() override;

    void Apply(bool accept) override;
    void ok() override;
    void cancel() override;

    int lowBound() const noexcept { return m_nLow; }
    int highBound() const noexcept { return m_nHigh; }
    int highlight() const noexcept { return m_nHighlight; }
    int midtone() const noexcept { return m_nMidtone; }
    int shadow() const noexcept { return m_nShadow; }
    int presetIndex() const noexcept { return m_nPreset; }
    int opacityPercent() const noexcept { return m_nOpacity; }
    int spacingPercent() const noexcept { return m_nSpacing; }
    app::dialogs::CShadeRangeSlider* zoneControl() const noexcept { return zones_; }
    CValueSlider* amountSlider(int id) const noexcept;
    QTabBar* tabs() const noexcept { return tabs_; }
    CDisableItemCombo* presetCombo() const noexcept { return preset_.get(); }
    // Runs the Brush Change dialog on the stroke's brush (1060).
    void OnBrush();

protected:
    bool initDialog() override;

private:
    void readData();
    void writeData();
    void onAmount(int id);
    void onBound(int id);
    void onZonesMoved();
    void onNumbers(int id);
    void onPreset();
    void onDefault();
    void onTab(int index);
    void moveAmountSliders();
    void viewBrushOf(BRUSH** brush) const;

    BRED_OP* op_ = nullptr;
    int kind_ = 0;
    std::unique_ptr<BRED_OP> backup_;
    BRUSH* brush_ = nullptr;
    app::dialogs::CShadeRangeSlider* zones_ = nullptr;
    CValueSlider* highlight_slider_ = nullptr;
    CValueSlider* midtone_slider_ = nullptr;
    CValueSlider* shadow_slider_ = nullptr;
    CValueSlider* opacity_slider_ = nullptr;
    CValueSlider* spacing_slider_ = nullptr;
    std::unique_ptr<CDisableItemCombo> preset_;
    std::unique_ptr<CVLIntEdit> low_edit_, high_edit_, highlight_edit_, midtone_edit_, shadow_edit_;
    std::unique_ptr<CVLIntEdit> opacity_edit_, spacing_edit_;
    QTabBar* tabs_ = nullptr;
    float opening_opacity_ = 0.0f;
    float opening_spacing_ = 0.0f;
    int m_nLow = 0, m_nHigh = 0;
    int m_nHighlight = 0, m_nMidtone = 0, m_nShadow = 0;
    int m_nSpacing = 0, m_nOpacity = 0;
    int m_nPreset = -1;
    int m_nKind = -1;
    bool loading_ = false;
    bool opened_ = false;
};

}  // namespace app::dialogs::toolpanes
