// CColorChangeDlg (template 30724, "Color Change"): a COLOR_BRUSH_OP set up
// on the effect dialog, with its before/after preview (1116, 1115).
//
//  1. A colour mode (combo 1012: "RGB" 1, "HSB" 14; an operation in CMYK,
//     12, opens with no list selection) and three channels, each changed
//     by -100..100 percent (edits 1005, 1010, 1029 with sliders in place of
//     1006, 1026, 1027) or left alone (check boxes 1276..1278, relabelled
//     "R", "G", "B" / "H", "S", "B" / "C", "M", "Y" by the mode).
//  2. A value triple is kept per mode for the life of the dialog (all 0 at
//     first: switching to HSB the first time shows 0, 0, 0; switching back
//     shows the RGB values again); the enabled flags belong to the channel
//     positions.
//  3. Every change is written at once (the mode, the flag word 1, the three
//     channels) and the after preview refreshed; a channel unchecked
//     disables its edit and slider.
//  4. OK checks the three values first (range message, the dialog stays).
//
// GUI thread only.
#pragma once

#include <array>
#include <map>
#include <memory>

#include "app/controls/numeric_edits.h"
#include "app/effect_dialogs/effect_dlg.h"

class COLOR_BRUSH_OP;

namespace app::effect_dialogs {

class CColorChangeDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 30724;
    static constexpr int ID_MODE = 1012;
    static constexpr int ID_ENABLED[3] = {1276, 1277, 1278};
    static constexpr int ID_VALUES[3] = {1005, 1010, 1029};
    static constexpr int ID_SLIDERS[3] = {1006, 1026, 1027};
    static constexpr int MODE_RGB = 1;
    static constexpr int MODE_HSB = 14;
    static constexpr int MODE_CMYK = 12;

    CColorChangeDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op = nullptr);
    ~CColorChangeDlg() override;

    const char* GetClassName() const override { return "CColorChangeDlg"; }
    void UpdateParams() override;
    void ok() override;
    // Protocol 2's switch; answers the combo index (2 CMYK, 1 HSB, 0 RGB).
    int SwitchMode(int mode);

    int mode() const { return mode_; }
    int value(int k) const { return values_[static_cast<std::size_t>(k)]; }
    bool enabled(int k) const { return enabled_[static_cast<std::size_t>(k)] != 0; }
    CValueSlider* slider(int k) const { return sliders_[static_cast<std::size_t>(k)]; }

protected:
    bool initDialog() override;

private:
    std::array<int, 3>& tripleOf(int mode);
    void OnValue(int k);
    void OnEnabled(int k);

    COLOR_BRUSH_OP* brush_ = nullptr;
    int mode_ = MODE_RGB;
    std::array<int, 3> rgb_{}, hsb_{}, cmyk_{};
    std::array<int, 3> values_{};
    std::array<int, 3> enabled_{};
    std::array<CValueSlider*, 3> sliders_{};
    std::array<std::unique_ptr<CVLIntEdit>, 3> edits_;
    bool loading_ = false;
};

// Adds the Color Change template to the effect dialogs'.
void addColorChangeTemplate(std::map<int, platform::ui::DialogTemplate>& templates);

}  // namespace app::effect_dialogs
