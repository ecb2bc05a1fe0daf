// CBucketFillOptionsDlg: the Bucket Fill's option pane (template 211
// "Bucket Fill Tool Options") on a BUCKET_OP.
//
//  1. Colour modes (radio 1019 "&RGB" index 0, 1020 "&HSB" index 1; no
//     button for CMYK): model codes 901, 903, 902. Tolerances 1118, 1119,
//     1120 run 0..255 each in RGB, 0..360, 0..100, 0..100 in HSB, 0..100 in
//     CMYK; K 1092 0..100. The operation keeps fractions: a value is the
//     maximum times the fraction, truncated; it is written back as t1..tK:
//     RGB 1/255 each, HSB 1/360 then 0.01, CMYK 0.01. A mode change lowers
//     values above the new maxima. The K row stands in the first column
//     only in CMYK on the first tab.
//  2. The fill conditions are the panel's (two-row mode): H, S, B radio
//     pairs (Color 1130..1132, Original 1133..1135), Replace What 1124,
//     Combine 1123, Condition 1125, swatch 1140 and previews 1141
//     (original) and 1142 (result). While Combine is not Replace the
//     replace group is disabled. "&Default" (1115) resets the conditions
//     and the opacity.
//  3. Three tabs "Page1".."Page3": tolerances; replace group; combine group
//     with opacity (the opacity only in edit mode).
//  4. Edit mode: one column; nothing reaches the operation before OK, which
//     checks every edit (message 4023, the nearer bound written, the pane
//     stays open), then, when anything changed, writes every value, asks
//     the operation to grow its area again when the model or a tolerance
//     changed, and has the lens editor perform it again. Cancel writes
//     nothing.
//  5. Tool mode (the tool manager's bucket operation): collapsed, every
//     change written at once, the opacity through the Brushes palette (or
//     the tool settings without one). OK and Cancel close the pane.
//
// GUI thread only.
#pragma once

#include <QComboBox>

#include <memory>

#include "app/controls/color_swatches.h"
#include "app/controls/disable_item_combo.h"
#include "app/controls/fill_condition_panel.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"

class BRED_OP;
class BUCKET_OP;
class COLOR;
class CValueSlider;
class CVLIntEdit;
class QTabBar;

namespace app::dialogs::toolpanes {

class CBucketFillOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 211;
    static constexpr int ID_RGB = 1019;
    static constexpr int ID_HSB = 1020;
    static constexpr int ID_EDIT[3] = {1118, 1119, 1120};
    static constexpr int ID_K = 1092;
    static constexpr int ID_SLIDER[3] = {1079, 1081, 1083};
    static constexpr int ID_K_SLIDER = 1091;
    static constexpr int ID_NAME[3] = {1034, 1032, 1031};
    static constexpr int ID_K_NAME = 1033;
    static constexpr int ID_UNIT[3] = {1041, 1039, 1040};
    static constexpr int ID_K_UNIT = 1044;
    static constexpr int ID_COMBINE = 1123;
    static constexpr int ID_CONDITION = 1125;
    static constexpr int ID_DEFAULT = 1115;
    static constexpr int ID_OPACITY = 1009;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int MODEL_RGB = 901, MODEL_CMYK = 902, MODEL_HSB = 903;

    static const platform::ui::DialogTemplate& paneTemplate();

    CBucketFillOptionsDlg(int edit_flag, QWidget* parent);
    ~CBucketFillOptionsDlg() override;

    void CreatePane(QWidget* parent, const PanePlacement* placement) override;
    void Apply(bool accept) override;
    void OnPictureChanged() override;
    void SetFillColor(COLOR* colour) override;
    void ok() override;
    void cancel() override;

    int modeIndex() const noexcept { return m_nMode; }
    int colorModel() const noexcept { return m_nModel; }
    int tolerance(int channel) const noexcept { return m_nValue[channel]; }
    int kTolerance() const noexcept { return m_nK; }
    int maximum(int channel) const noexcept { return m_nMax[channel]; }
    int opacityPercent() const noexcept { return m_nOpacity; }
    int combine() const noexcept { return m_nCombine; }
    int condition() const noexcept { return m_nCondition; }
    int replaceWhat() const noexcept { return m_nReplaceWhat; }
    bool modified() const noexcept { return modified_; }
    CValueSlider* slider(int channel) const noexcept { return sliders_[channel]; }
    CValueSlider* kSlider() const noexcept { return k_slider_; }
    QTabBar* tabs() const noexcept { return tabs_; }
    CFillConditionPanel& panel() noexcept { return panel_; }
    BUCKET_OP* operation() const noexcept { return op_; }
    // The swatch's colour pick, as its click runs it.
    void OnPickColor();

protected:
    bool initDialog() override;

private:
    void readData();
    void writeData();
    void onColorMode();
    void onTolerance(int channel);
    void onK();
    void onOpacity();
    void onTab(int index);
    void onRows();
    void onReplaceWhat();
    void onCombine();
    void onCondition();
    void onDefault();
    void placeKRow();
    void writeToleranceFractions(int changed, int changed_value);
    void attachPanel();
    bool editMode() const noexcept { return m_nEditFlag != 0; }

    BUCKET_OP* op_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    COLOR* backup_colour_ = nullptr;
    COLOR* fill_colour_ = nullptr;
    CFillConditionPanel panel_;
    CDisableItemCombo replace_combo_;
    CValueSlider* sliders_[3] = {};
    CValueSlider* k_slider_ = nullptr;
    CValueSlider* opacity_slider_ = nullptr;
    std::unique_ptr<CVLIntEdit> edits_[3];
    std::unique_ptr<CVLIntEdit> k_edit_;
    std::unique_ptr<CVLIntEdit> opacity_edit_;
    QTabBar* tabs_ = nullptr;
    int m_nModel = MODEL_RGB;
    int m_nMax[3] = {255, 255, 255};
    int m_nValue[3] = {};
    int m_nK = 0;
    int m_nOpacity = 0;
    int m_nRows[3] = {-1, -1, -1};  // H, S, B
    int m_nCombine = -1, m_nCondition = -1, m_nReplaceWhat = -1;
    int m_nMode = -1;
    int opening_value_[3] = {};
    int opening_k_ = 0, opening_model_ = 0, opening_opacity_ = 0;
    bool modified_ = false;
    bool loading_ = false;
    bool opened_ = false;
};

}  // namespace app::dialogs::toolpanes
