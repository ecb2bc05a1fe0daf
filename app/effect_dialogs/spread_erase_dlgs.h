// The Color Spread (template 6227) and Erase (6222) dialogs on the effect
// dialog, neither with a preview.
//
// CColorSpreadDlg on a COLOR_SPREAD_OP:
//  1. Type combo 1273: "Linear" 701, "Circular" 702, "Elliptical" 703,
//     "Rectangular" 704, "Square" 705, "Contour Fitted" 706; any other code
//     opens on "Linear". Linear and Square take the angle (edit 1200,
//     -180..180, spin 1201, dial 1191 shown), Contour Fitted the depth
//     (1202, 1..100, spin 1203; dial hidden), the others neither.
//  2. A type chosen that differs from the last one tells the operation
//     (setType, noteTypeChange); the same type again tells it nothing.
//  3. Start 1199 and end 1274 swatches: a lens operation's own colours,
//     else the session's foreground and background.
//  4. Every change is written at once (angle, depth, type, colours); OK
//     checks the angle and the depth first (range message, the dialog
//     stays).
//
// CEraseDlg on an ERASE_OP:
//  1. Modes: 0 erase to the original picture (radio 1272, button 1271), 1
//     inside the lens only (1273, 1274; disabled without a selected lens),
//     2 the third mode (only from an operation that has it; no radio).
//  2. The mode reaches the operation only at Apply and OK, once per choice
//     (the pending flag). Mode 1 starts the picture's partial replay; OK,
//     mode 2 and Cancel end the one this dialog started.
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/dialogs/angle_dial.h"
#include "app/effect_dialogs/effect_dlg.h"

class COLOR;
class COLOR_SPREAD_OP;
class ERASE_OP;

namespace app::effect_dialogs {

class CColorSpreadDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6227;
    static constexpr int ID_TYPE = 1273;
    static constexpr int ID_START = 1199;
    static constexpr int ID_END = 1274;
    static constexpr int ID_ANGLE = 1200;
    static constexpr int ID_ANGLE_SPIN = 1201;
    static constexpr int ID_DIAL = 1191;
    static constexpr int ID_DEPTH = 1202;
    static constexpr int ID_DEPTH_SPIN = 1203;
    static constexpr int FIRST_TYPE = 701;

    CColorSpreadDlg(BRED_OP* op, QWidget* parent, bool apply_allowed);
    ~CColorSpreadDlg() override;

    const char* GetClassName() const override { return "CColorSpreadDlg"; }
    void UpdateParams() override;
    void ok() override;

    int typeIndex() const { return type_index_; }
    int angle() const { return angle_; }
    int depth() const { return depth_; }
    // How often the type change was told to the operation (tests).
    int typeChangesTold() const { return type_changes_; }
    app::dialogs::CAngleDial* dial() const { return dial_.get(); }

protected:
    bool initDialog() override;

private:
    void writeParams();
    void enableByType();
    void OnType();
    void OnPickColor(bool end);

    COLOR_SPREAD_OP* spread_ = nullptr;
    std::unique_ptr<COLOR> start_, end_;
    int angle_ = 0, depth_ = 10, type_index_ = 0, previous_index_ = 0;
    int type_changes_ = 0;
    bool loading_ = false;
    std::unique_ptr<CVLIntEdit> angle_edit_, depth_edit_;
    std::unique_ptr<app::dialogs::CAngleDial> dial_;
    QPointer<CColorSwatch> start_swatch_, end_swatch_;
};

class CEraseDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6222;
    static constexpr int ID_ORIGINAL_BUTTON = 1271;
    static constexpr int ID_ORIGINAL = 1272;
    static constexpr int ID_INSIDE = 1273;
    static constexpr int ID_INSIDE_BUTTON = 1274;
    static constexpr int ID_THIRD = 1275;
    static constexpr int ID_THIRD_BUTTON = 1276;
    static constexpr int BITMAP_ORIGINAL = 183;
    static constexpr int BITMAP_INSIDE = 6180;

    CEraseDlg(BRED_OP* op, QWidget* parent, bool apply_allowed);
    ~CEraseDlg() override;

    const char* GetClassName() const override { return "CEraseDlg"; }
    void UpdateParams() override;
    void OnApply() override;
    void ok() override;
    void cancel() override;

    int mode() const { return mode_; }
    bool pending() const { return pending_ != 0; }
    bool lensSelected() const { return lens_selected_ != 0; }
    // True while the partial replay this dialog started runs.
    bool replaying() const { return replaying_; }
    // How often a mode was handed to the operation (tests).
    int handOvers() const { return hand_overs_; }

protected:
    bool initDialog() override;

private:
    void choose(int mode, bool from_button);
    void beginReplay();
    void endReplay();

    ERASE_OP* erase_ = nullptr;
    int lens_selected_ = 0;
    int mode_ = 0;
    int pending_ = 0;
    bool replaying_ = false;
    int hand_overs_ = 0;
};

// Adds the Color Spread and Erase templates to the effect dialogs'.
void addSpreadEraseTemplates(std::map<int, platform::ui::DialogTemplate>& templates);

}  // namespace app::effect_dialogs
