// CColorChangeBrushOptionsDlg: the Color Change brush's option pane
// (template 186 "Color Change Brush Options") on a COLOR_BRUSH_OP.
//
//  1. Colour modes (radio 1019 "&RGB" index 0, 1020 "&HSB" index 1; no
//     button for CMYK, index 2 or -1): model codes 1, 14, 12. The three
//     channel names 1034, 1032, 1031 read "R" "G" "B", "H" "S" "B" or "C"
//     "M" "Y"; in HSB the first amount runs -180..180, every other amount
//     -100..100. A mode change clamps the amounts into the new ranges.
//  2. The K row (1033, 1044, 1093, slider 1091 and its three labels) is
//     hidden, its edit 1123 shown; it stands in the first column in CMYK,
//     in the second otherwise (moves of 232 pixels, a control already in
//     place left alone).
//  3. A channel unchecked greys its slider, edit and name. Typing clamps
//     silently and moves the slider; OK checks every edit (message 4023,
//     the nearer bound written, the pane stays open).
//  4. Edit mode: one column behind two tabs "Page1" (channels) and
//     "Page2" (opacity, spacing, brush 1060); nothing reaches the
//     operation before OK, which writes everything and has the lens editor
//     perform it again unless it equals its opening copy with the same
//     opacity and spacing and no brush chosen. Cancel writes nothing.
//  5. Tool mode (the tool manager's colour change operation): both
//     columns, collapsed; the model and every amount reach the operation
//     at once; opacity and spacing stay in the pane. OK and Cancel close it.
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/dialogs/toolpanes/tool_options_dlg.h"

class BRUSH;
class BRED_OP;
class COLOR_BRUSH_OP;
class CValueSlider;
class CVLIntEdit;
class QTabBar;

namespace app::dialogs::toolpanes {

class CColorChangeBrushOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 186;
    static constexpr int ID_RGB = 1019;
    static constexpr int ID_HSB = 1020;
    static constexpr int ID_GROUP = 1086;
    static constexpr int ID_HEADING = 1087;
    static constexpr int ID_CHECK[4] = {1088, 1089, 1090, 1093};
    static constexpr int ID_NAME[4] = {1034, 1032, 1031, 1033};
    static constexpr int ID_SLIDER[4] = {1079, 1081, 1083, 1091};
    static constexpr int ID_EDIT[4] = {1118, 1119, 1120, 1123};
    static constexpr int ID_UNIT[4] = {1041, 1039, 1040, 1044};
    static constexpr int ID_ENDS[4][3] = {{1048, 1035, 1042}, {1049, 1036, 1045}, {1050, 1037, 1046}, {1051, 1038, 1047}};
    static constexpr int ID_OPACITY = 1009;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_SPACING = 1071;
    static constexpr int ID_SPACING_SLIDER = 1069;
    static constexpr int ID_BRUSH = 1060;
    static constexpr short MODEL_RGB = 1, MODEL_HSB = 14, MODEL_CMYK = 12;

    static const platform::ui::DialogTemplate& paneTemplate();

    CColorChangeBrushOptionsDlg(int edit_flag, QWidget* parent);
    ~CColorChangeBrushOptionsDlg() override;

    void CreatePane(QWidget* parent, const PanePlacement* placement) override;
    void Apply(bool accept) override;
    void ok() override;
    void cancel() override;

    int modeIndex() const noexcept { return m_nMode; }
    short colorModel() const noexcept { return m_nModel; }
    int amount(int channel) const noexcept { return m_nAmount[channel]; }
    bool channelEnabled(int channel) const noexcept { return m_bEnabled[channel] != 0; }
    int opacityPercent() const noexcept { return m_nOpacity; }
    int spacingPercent() const noexcept { return m_nSpacing; }
    CValueSlider* channelSlider(int channel) const noexcept { return sliders_[channel]; }
    QTabBar* tabs() const noexcept { return tabs_; }
    COLOR_BRUSH_OP* operation() const noexcept { return op_; }
    // Runs the Brush Change dialog on the operation's brush (1060).
    void OnBrush();

protected:
    bool initDialog() override;

private:
    void readData();
    void writeData();
    void onColorMode();
    void onAmount(int channel);
    void onEnabled();
    void onNumbers(int id);
    void onTab(int index);
    void placeKRow();
    void enableChannels();
    int firstMin() const noexcept { return m_nMode == 1 ? -180 : -100; }
    int firstMax() const noexcept { return m_nMode == 1 ? 180 : 100; }

    COLOR_BRUSH_OP* op_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    BRUSH* brush_ = nullptr;
    CValueSlider* sliders_[4] = {};
    CValueSlider* opacity_slider_ = nullptr;
    CValueSlider* spacing_slider_ = nullptr;
    std::unique_ptr<CVLIntEdit> edits_[4];
    std::unique_ptr<CVLIntEdit> opacity_edit_;
    std::unique_ptr<CVLIntEdit> spacing_edit_;
    QTabBar* tabs_ = nullptr;
    short m_nModel = MODEL_RGB;
    int m_nAmount[4] = {};
    int m_bEnabled[4] = {};
    int m_nOpacity = 0;
    int m_nSpacing = 0;
    int m_nMode = -1;
    int opening_opacity_ = 0;
    int opening_spacing_ = 0;
    bool loading_ = false;
    bool opened_ = false;
};

}  // namespace app::dialogs::toolpanes
