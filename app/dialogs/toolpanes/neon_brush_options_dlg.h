// CNeonBrushOptionsDlg: the Neon brush's option pane (template 6305 "Neon
// Brush Options") on a recorded NEON_BRUSH_OP, in edit mode.
//
//  1. Tube: brush 2113 and colour 2114; glow: brush 1061 and colour 1100.
//     Either swatch opens the two-colour Colors dialog with the tube
//     colour first and the glow colour second; both answers reach the
//     operation at once and both swatches show them. A brush chosen in
//     the Brush Change dialog reaches the operation at once too.
//  2. Opacity 1009 and spacing 1071 as percents, truncated (0.999 opens as
//     99); they reach the operation only on OK (spacing in the brushes'
//     stored form 100 - percent).
//  3. OK checks both numbers against 0..100 (message 4023, the nearer
//     bound written, the pane stays open); with something changed it
//     writes them and has the lens editor perform the stroke again unless
//     the operation equals its opening copy with the same numbers and
//     colours. Cancel, and OK with nothing changed, put the opening colours
//     and brush choices back and perform nothing.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/dialogs/toolpanes/tool_options_dlg.h"

class BRED_OP;
class BRUSH;
class COLOR;
class CColorSwatch;
class CValueSlider;
class CVLIntEdit;
class NEON_BRUSH_OP;

namespace app::dialogs::toolpanes {

class CNeonBrushOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 6305;
    static constexpr int ID_TUBE_BRUSH = 2113;
    static constexpr int ID_TUBE_SWATCH = 2114;
    static constexpr int ID_GLOW_BRUSH = 1061;
    static constexpr int ID_GLOW_SWATCH = 1100;
    static constexpr int ID_OPACITY = 1009;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_SPACING = 1071;
    static constexpr int ID_SPACING_SLIDER = 1069;

    static const platform::ui::DialogTemplate& paneTemplate();

    CNeonBrushOptionsDlg(int edit_flag, QWidget* parent);
    ~CNeonBrushOptionsDlg() override;

    void Apply(bool accept) override;
    void ok() override;
    void cancel() override;
    void SetBrushChoice(bool chosen, std::uint8_t slot, std::uint8_t family, std::uint8_t row) override;
    void SetBrushThumbnail(int width, int height, PIX_STORE* store) override;
    // Shows the colour on the tube swatch (the second, when given, on the
    // glow swatch).
    void SetFillColor(COLOR* colour) override;

    int opacityPercent() const noexcept { return m_nOpacity; }
    int spacingPercent() const noexcept { return m_nSpacing; }
    bool modified() const noexcept { return modified_; }
    CColorSwatch* tubeSwatch() const noexcept { return tube_swatch_.get(); }
    CColorSwatch* glowSwatch() const noexcept { return glow_swatch_.get(); }
    // The swatch pickers and the brush buttons, as their clicks run them.
    void OnPickColor(bool tube);
    void OnBrush(bool tube);

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onNumbers();
    void restoreOpening();

    NEON_BRUSH_OP* op_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    std::unique_ptr<COLOR> tube_copy_, glow_copy_;
    std::unique_ptr<CColorSwatch> tube_swatch_, glow_swatch_;
    std::unique_ptr<CVLIntEdit> opacity_edit_, spacing_edit_;
    CValueSlider* opacity_slider_ = nullptr;
    CValueSlider* spacing_slider_ = nullptr;
    std::uint8_t opening_[6] = {};
    int brush_being_changed_ = 0;  // 0 glow, 1 tube
    struct Choice {
        bool chosen = false;
        std::uint8_t slot = 0, family = 0, row = 0;
        PIX_STORE* preview = nullptr;
        int width = 0, height = 0;
    } glow_choice_, tube_choice_;
    int m_nOpacity = 0, m_nSpacing = 0;
    int opening_opacity_ = 0, opening_spacing_ = 0;
    bool modified_ = false;
    bool loading_ = false;
    bool opened_ = false;
};

}  // namespace app::dialogs::toolpanes
