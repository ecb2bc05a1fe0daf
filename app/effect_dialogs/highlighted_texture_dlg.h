// CHighlightedTextureDlg (template 6231, "Highlighted Texture"): a
// TEXTURE_PAPER_OP set up on the effect dialog, without previews and
// without the base's opacity controls (its "Total" sets the opacity).
//
//  1. Emboss: angle 1200 (-180..180, dial 1191; stored 0..359: 200 shows
//     -160, -90 is written 270), depth 1202 (1..5), intensity 1204
//     (0..1000), style always 1; written at every change.
//  2. Colours: foreground swatch 1199, background swatch 1274 shown only
//     while "Background &Color:" (1279) is checked; the flag and colours
//     are written at once. A session operation opens with its own
//     background flag; a lens operation with its stored colours, a session
//     one with the session's.
//  3. Opacities in percent: highlight 2270 (slider 2271), background 2272
//     (0..total) and total 1071 (background..100) on the range slider
//     2273; a stored fraction outside 0..1 opens as 100, the background
//     never above the total. Each marks the dialog changed alone and goes
//     straight to the operation.
//  4. "&Texture...." (1280) runs the texture choice dialog; a lens
//     operation whose texture its library lacks shows message 3037 first
//     (anything but OK ends the command). The chosen texture becomes the
//     operation's.
//  5. The session's current texture is the chosen one for each Apply and
//     OK and the one of the opening again after OK or Cancel; Cancel also
//     gives a lens operation back the texture it had.
//  6. After OK the Operation Mask dialog's pick buttons are reset (when
//     the dialog exists).
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/pix_store_static.h"
#include "app/dialogs/angle_dial.h"
#include "app/effect_dialogs/effect_dlg.h"

class ATTENUATOR;
class COLOR;
class CRangeSlider;
class TEXTURE;
class TEXTURE_LIBRARY;
class TEXTURE_PAPER_OP;

namespace app::effect_dialogs {

class CHighlightedTextureDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6231;
    static constexpr int ID_TEXTURE_VIEW = 1198;
    static constexpr int ID_TEXTURE_BUTTON = 1280;
    static constexpr int ID_FOREGROUND = 1199;
    static constexpr int ID_BACKGROUND_FLAG = 1279;
    static constexpr int ID_BACKGROUND = 1274;
    static constexpr int ID_ANGLE = 1200;
    static constexpr int ID_ANGLE_SPIN = 1201;
    static constexpr int ID_DIAL = 1191;
    static constexpr int ID_DEPTH = 1202;
    static constexpr int ID_DEPTH_SPIN = 1203;
    static constexpr int ID_INTENSITY = 1204;
    static constexpr int ID_INTENSITY_SPIN = 1205;
    static constexpr int ID_HIGHLIGHT = 2270;
    static constexpr int ID_HIGHLIGHT_SLIDER = 2271;
    static constexpr int ID_BACKGROUND_OPACITY = 2272;
    static constexpr int ID_TOTAL = 1071;
    static constexpr int ID_RANGE_SLIDER = 2273;
    static constexpr int MSG_TEXTURE_MISSING = 3037;

    CHighlightedTextureDlg(BRED_OP* op, QWidget* parent, bool apply_allowed);
    ~CHighlightedTextureDlg() override;

    const char* GetClassName() const override { return "CHighlightedTextureDlg"; }
    void UpdateParams() override;
    void OnApply() override;
    void ok() override;
    void cancel() override;
    // The "&Texture...." button.
    void OnTexture();

    TEXTURE_PAPER_OP* paperOp() const { return paper_; }
    int angle() const { return angle_; }
    int highlight() const { return highlight_; }
    int total() const { return total_; }
    int background() const { return background_; }
    bool backgroundOn() const { return background_on_ != 0; }
    TEXTURE* currentTexture() const { return current_; }
    ATTENUATOR* savedSessionTexture() const { return saved_texture_; }
    CRangeSlider* rangeSlider() const { return range_; }
    // The library the texture choice starts from next (tests set it).
    void setChoiceLibrary(TEXTURE_LIBRARY* library) { choice_library_ = library; }

protected:
    bool initDialog() override;

private:
    // Steps 1 to 4 of the parameter hook (no change step).
    void writeParams();
    void OnPickColor(bool background);
    void OnHighlight();
    void OnTotal();
    void OnBackgroundOpacity();
    void syncRange();
    CVLIntEdit* edit(int id) const;
    void showTexture();

    TEXTURE_PAPER_OP* paper_ = nullptr;
    std::unique_ptr<COLOR> foreground_;
    std::unique_ptr<COLOR> background_colour_;
    TEXTURE* current_ = nullptr;
    ATTENUATOR* texture_copy_ = nullptr;  // owned until Cancel uses it
    ATTENUATOR* saved_texture_ = nullptr;
    TEXTURE_LIBRARY* choice_library_ = nullptr;
    int background_on_ = 0;
    int intensity_ = 300, angle_ = 135, depth_ = 3;
    int highlight_ = 100, total_ = 75, background_ = 25;
    bool loading_ = false;
    QPointer<CColorSwatch> fore_swatch_, back_swatch_;
    std::unique_ptr<app::dialogs::CAngleDial> dial_;
    app::controls::CPixStoreStatic texture_view_;
    CValueSlider* highlight_slider_ = nullptr;
    CRangeSlider* range_ = nullptr;
    std::map<int, std::unique_ptr<CVLIntEdit>> edits_;
};

// Adds the Highlighted Texture template to the effect dialogs'.
void addHighlightedTextureTemplate(std::map<int, platform::ui::DialogTemplate>& templates);

}  // namespace app::effect_dialogs
