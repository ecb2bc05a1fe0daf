// CLensSetupDlg: the "Lens Setup" dialog (template 5085, 183 x 225) in which
// one lens's opacity spread, drop shadow, edge and lens mask are set. The
// dialog never touches the engine: CLensPropsDlg (lens_props_dlg.h) fills
// its values before it opens and applies them after OK.
//
// Values (public, read and set by the subclass; the constructor's defaults):
//   spread: enabled 0, type 0 (combo index; kind 700 + index), start 100,
//   end 0 (percent), angle 0 (-180..180), depth 0 (0..100);
//   shadow: enabled 0, distance 250 (0..250), angle 0, softness 0 (the edge
//   softness..255; its spin stops at 255 too), opacity 50, inside 0,
//   coloured 0, colour RGB(255, 128, 0) (black while "&Color:" is off);
//   edge softness 0 (0..255), anti-aliased 1; hide mask 0, remove mask 0;
//   the preview angle 0 and distance 250 (handed to the preview dialog and
//   the two shadow spins).
//
// Enabling rules (each also run by initDialog, in this order: spread, shadow
// colour, anti-aliasing, spread type):
//  1. Spread check 1000: start, end, angle, depth (edits, spins, labels), the
//     combo and the dial follow it; the dial grey RGB(164, 164, 164) while
//     disabled; when on the type rule runs.
//  2. Type (only with the spread on): 0 start label "Opacity: ", end, angle
//     and depth off; 1, 3, 4, 5 "Start: ", end and angle on, depth off;
//     2 end on, angle and depth off; 6 end and depth on, angle off.
//  3. Shadow check 1005: its edits, spins, slider, labels, the two checks,
//     the picker and the preview follow it; then the colour rule with
//     coloured = shadow on and colour check on.
//  4. Colour rule: the swatch enabled when coloured; the shadow colour the
//     swatch's (shown) colour when coloured, else black; brush renewed,
//     picker repainted.
//  5. Edits clamp silently while typing; the spread angle turns the dial,
//     the shadow distance and angle move the picker, the opacity the slider,
//     a new edge softness raises the shadow softness to it.
//  6. The picker's MSG_ANGLE and MSG_DISTANCE set the shadow angle and
//     distance spins (the edits' handlers then leave the picker alone).
//  7. The preview picture 1040 (unless the click guard refuses) runs the
//     Drop Shadow Preview dialog; on OK its angle and distance become the
//     preview values and the two spins'.
//  8. "&Remove Mask" asks string 1154; Delete sets the remove flag and hides
//     the button, the mask picture and the hide check.
//  9. OK checks the nine values in order (box 4023, the nearer bound, the
//     dialog stays open); then reads them and ends with 1, accepted 1.
//
// GUI thread only.
#pragma once

#include <QBrush>
#include <QColor>

#include <memory>

#include "platform/ui/dialog.h"

class CColorSwatch;
class CNotifySpinButton;
class CValueSlider;
class CVLIntEdit;

namespace app::controls {
class CPixStoreStatic;
}
namespace app::dialogs {
class CAngleDial;
}

namespace app::lenses {

class CShadowOffsetCtrl;

class CLensSetupDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 5085;
    static constexpr int ID_SPREAD = 1000;
    static constexpr int ID_START_LABEL = 1001;
    static constexpr int ID_END_LABEL = 1002;
    static constexpr int ID_ANGLE_LABEL = 1003;
    static constexpr int ID_DEPTH_LABEL = 1004;
    static constexpr int ID_SHADOW = 1005;
    static constexpr int ID_COLORED = 1006;
    static constexpr int ID_START = 1007;
    static constexpr int ID_START_SPIN = 1008;
    static constexpr int ID_END = 1009;
    static constexpr int ID_END_SPIN = 1010;
    static constexpr int ID_TYPE = 1011;
    static constexpr int ID_SPREAD_ANGLE = 1012;
    static constexpr int ID_SPREAD_ANGLE_SPIN = 1013;
    static constexpr int ID_DEPTH = 1014;
    static constexpr int ID_DEPTH_SPIN = 1015;
    static constexpr int ID_DISTANCE = 1016;
    static constexpr int ID_DISTANCE_SPIN = 1017;
    static constexpr int ID_SHADOW_ANGLE = 1018;
    static constexpr int ID_SHADOW_ANGLE_SPIN = 1019;
    static constexpr int ID_OPACITY = 1020;
    static constexpr int ID_EDGE = 1022;
    static constexpr int ID_EDGE_SPIN = 1023;
    static constexpr int ID_OPACITY_SLIDER = 1024;
    static constexpr int ID_SWATCH = 1026;
    static constexpr int ID_ANTI_ALIASED = 1027;
    static constexpr int ID_DEPTH_UNIT = 1028;
    static constexpr int ID_PICKER = 1029;
    static constexpr int ID_OPACITY_LABEL = 1033;
    static constexpr int ID_OPACITY_UNIT = 1034;
    static constexpr int ID_DIAL = 1035;
    static constexpr int ID_SOFTNESS = 1038;
    static constexpr int ID_SOFTNESS_SPIN = 1039;
    static constexpr int ID_PREVIEW = 1040;
    static constexpr int ID_MASK_GROUP = 2179;
    static constexpr int ID_HIDE_MASK = 2180;
    static constexpr int ID_REMOVE_MASK = 2181;
    static constexpr int ID_MASK_PICTURE = 2182;
    static constexpr int ID_INSIDE = 2202;
    static constexpr int STR_OPACITY = 5278;
    static constexpr int STR_START = 5279;
    static constexpr int STR_DELETE_MASK = 1154;
    static constexpr int STR_MASK_NONE = 1151;
    static constexpr int STR_MASK_CLIP = 1152;
    static constexpr int STR_MASK_GRAY = 1153;
    static constexpr unsigned DIAL_GREY = 0xA4A4A4;  // RGB(164, 164, 164)

    explicit CLensSetupDlg(QWidget* parent = nullptr);
    ~CLensSetupDlg() override;

    void ok() override;

    // The enabling handlers (rules 1 to 4); the subclass runs them after
    // filling the controls.
    void OnSpreadEnabled();
    void OnSpreadType();
    void OnShadowEnabled();
    void OnShadowColor(bool colored);
    void OnAntiAliased();

    // Installs the dialog's strings (harmless twice).
    static void installStrings();

    // The controls (null before initDialog).
    CShadowOffsetCtrl* picker() const { return picker_; }
    app::dialogs::CAngleDial* dial() const { return dial_.get(); }
    CColorSwatch* swatch() const { return swatch_.get(); }
    CValueSlider* opacitySlider() const { return slider_; }
    CVLIntEdit* edit(int id) const;
    CNotifySpinButton* spin(int id) const;
    const QBrush& shadowBrush() const { return brush_; }

    int m_bSpread = 0;
    int m_nSpreadType = 0;
    int m_nStart = 100;
    int m_nEnd = 0;
    int m_nSpreadAngle = 0;
    int m_nDepth = 0;
    int m_bShadow = 0;
    int m_nDistance = 250;
    int m_nShadowAngle = 0;
    int m_nShadowSoftness = 0;
    int m_nShadowOpacity = 50;
    int m_bInside = 0;
    int m_bColored = 0;
    QColor m_shadowColor{255, 128, 0};
    int m_nEdgeSoftness = 0;
    int m_bAntiAliased = 1;
    int m_bHideMask = 0;
    int m_bRemoveMask = 0;
    int m_nPreviewAngle = 0;
    int m_nPreviewDistance = 250;
    int m_bAccepted = 0;

    // The mask picture (for the subclass's gray mask).
    app::controls::CPixStoreStatic* maskPicture();

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEditChange(int id);
    void setEnabled(int id, bool enabled);
    void renewBrush();
    void openPreview();
    void removeMask();
    bool checkField(int id, int min, int max, int* value);

    std::unique_ptr<CVLIntEdit> edits_[9];
    CNotifySpinButton* spins_[9] = {};
    CValueSlider* slider_ = nullptr;
    std::unique_ptr<app::dialogs::CAngleDial> dial_;
    std::unique_ptr<CColorSwatch> swatch_;
    std::unique_ptr<app::controls::CPixStoreStatic> mask_picture_;
    CShadowOffsetCtrl* picker_ = nullptr;
    QBrush brush_;
    int picker_guard_ = 0;  // 1 while a picker message sets a spin
    bool loading_ = false;
};

}  // namespace app::lenses
