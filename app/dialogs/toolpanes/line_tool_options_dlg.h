// CLineToolOptionsDlg: the Line tool's option pane (template 178 "Line
// Tool Options") on a recorded LINE_TOOL_OP, in edit mode.
//
//  1. Opening shows the line brush's width (1..100, spin 1004), the shape's
//     anti-aliasing, the operation's colour on the swatch 1266 (the
//     session's foreground colour when the operation has none) and its
//     opacity as a percent (x 100 + 0.5, truncated; slider 1068).
//  2. Typing clamps silently (opacity 0..100, thickness 1..100); OK checks
//     both (message 4023 with the nearer bound; the pane stays open).
//  3. A click on the swatch opens the Colors dialog from the line's own
//     colour, the background colour second; its answer is the new colour.
//  4. OK writes only what changed (anti-aliasing, width, opacity, colour)
//     and has the lens editor perform the operation again when anything
//     did; Cancel writes nothing.
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/dialogs/toolpanes/tool_options_dlg.h"

class CColorSwatch;
class CNotifySpinButton;
class CValueSlider;
class CVLIntEdit;
class COLOR;
class LINE_BRUSH;
class LINE_TOOL_OP;

namespace app::dialogs::toolpanes {

class CLineToolOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 178;
    static constexpr int ID_THICKNESS = 1075;
    static constexpr int ID_SPIN = 1004;
    static constexpr int ID_ANTI_ALIASING = 1076;
    static constexpr int ID_SWATCH = 1266;
    static constexpr int ID_OPACITY = 1009;
    static constexpr int ID_OPACITY_SLIDER = 1068;

    static const platform::ui::DialogTemplate& paneTemplate();

    CLineToolOptionsDlg(int edit_flag, QWidget* parent);
    ~CLineToolOptionsDlg() override;

    void Apply(bool accept) override;
    void ok() override;

    int opacityPercent() const noexcept { return m_nOpacity; }
    int thickness() const noexcept { return m_nThickness; }
    int antiAliasing() const noexcept { return m_bAntiAliasing; }
    CColorSwatch* swatch() const noexcept { return swatch_.get(); }
    CValueSlider* slider() const noexcept { return slider_; }

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onNumbers(int id);
    void pickColor();

    LINE_TOOL_OP* op_ = nullptr;
    LINE_BRUSH* brush_ = nullptr;
    COLOR* colour_ = nullptr;
    std::unique_ptr<COLOR> colour_copy_;
    std::unique_ptr<CColorSwatch> swatch_;
    CValueSlider* slider_ = nullptr;
    std::unique_ptr<CVLIntEdit> opacity_edit_;
    std::unique_ptr<CVLIntEdit> thickness_edit_;
    CNotifySpinButton* spin_ = nullptr;
    int m_nOpacity = 0;
    int m_nThickness = 0;
    int m_bAntiAliasing = 0;
    bool loading_ = false;
};

}  // namespace app::dialogs::toolpanes
