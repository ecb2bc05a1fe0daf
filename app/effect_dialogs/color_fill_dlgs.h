// The colour fill dialogs: CColorFillDlg (template 6213, "Color Fill") on a
// PAINT_OP, and the band fills derived from it, CBorderFillDlg (6220,
// "Border Fill"), C3DBevelDlg (6488, "3D Bevel ") and C3DColumnDlg (6514,
// "3D Column"). None has a before/after preview.
//
// The fill settings live in the operation's four mode bytes: 0 plain fill
// (1: replace everything, the other three not consulted), 1 combine (0
// Replace, 1 Subtract, 2 Add, 3 Replace on the chosen channels), 2
// condition (0 Always, 1 If Lighter, 2 If Darker), 3 the channel mask
// (bits 0..2 hue, saturation, brightness, repeated in bits 3..5); and in
// the flags word, bit 2 preserve transparency (check box 2316), bit 3 the
// colour replaced by the host's background colour (2340).
//
// CColorFillDlg:
//  1. Opening: a plain fill shows Replace, Always, "All" and the three
//     channels on; combine 3 shows Replace with the channels of mask bits
//     0..2 and the preset they match; anything else its combine and
//     condition with "All". The fill colour: the session's foreground
//     colour when the caller asks for it (the view's command), else the
//     operation's own (the lens editor's), else the foreground colour.
//  2. Every change is written into the operation at once (WriteFillSettings,
//     then NoteChange without a preview); OK, Apply and Cancel are
//     CEffectDlg's.
//  3. Replace What (1004, greyed "Custom" never chosen) sets the channel
//     boxes for its presets; a box clicked picks the preset the channels
//     match ("Custom" when none). Subtract and Add disable both; the mask
//     is still written from the flags.
//  4. 2316 is enabled only while the current picture works above its base
//     layer; a hidden 2340 carries the stored bit 3 through.
//
// CBorderFillDlg adds the band: inner 1268 and outer 1267 widths (0..64),
// centre offset 1169 (-64..64) and soften 1171 (0..64), with their spins.
// Typing does not mark the dialog changed; the band reaches the operation
// only at OK and Apply, and only when it differs: (offset - inner) or
// (outer + offset) changed, or the soften or the fill style byte (equal band
// edges are the same band). OK checks the four ranges first (message 4023,
// the nearer bound written, the dialog stays). Cancel drops the band so it
// is built again.
//
// C3DBevelDlg: widths 0..16, light angle 2390 (-179..180) checked at OK,
// highlight 1071, shadow 1072 and bevel opacity 1073 (0..100) with sliders
// 2393, 2395, 2396; "Fill Inside" 2391; the hidden "Use Color" 2394 keeps
// the stored mode (0 no colour fill: the colour controls disabled and the
// swatch hidden; 2 the bevel; 3 the bevel and inside). Light angle, the
// three percents and the mode reach the operation with the band at OK and
// Apply when any differs.
//
// C3DColumnDlg: light angle 1267 and column angle 1268 (-179..180),
// distance 1169 (0..10), kept in the band's outer, inner and offset
// fields; each is compared by itself at OK and Apply (two changes that
// cancel out in the band's sums are still written). Side colour 1199 (the
// session's background colour when the operation has none, handed to the
// operation at opening) and side opacity 1071 with slider 2414 reach the
// operation at once.
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "app/controls/color_swatches.h"
#include "app/controls/disable_item_combo.h"
#include "app/controls/numeric_edits.h"
#include "app/effect_dialogs/effect_dlg.h"

class BEVEL_FILL_OP;
class BORDER_FILL_OP;
class COLOR;
class COLUMN_FILL_OP;
class CNotifySpinButton;
class PAINT_OP;

namespace app::effect_dialogs {

class CColorFillDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6213;
    static constexpr int ID_COLOR = 1198;
    static constexpr int ID_COMBINE = 1002;
    static constexpr int ID_CONDITION = 1003;
    static constexpr int ID_REPLACE_WHAT = 1004;
    static constexpr int ID_HUE = 1005;
    static constexpr int ID_SATURATION = 1006;
    static constexpr int ID_BRIGHTNESS = 1007;
    static constexpr int ID_PRESERVE = 2316;
    static constexpr int ID_HOST_BACKGROUND = 2340;
    // Replace What's entries.
    enum { ALL, COLOR_ONLY, HUE_ONLY, BRIGHTNESS_ONLY, CUSTOM };

    CColorFillDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, int template_id = TEMPLATE_ID,
                  bool use_session_color = false);
    ~CColorFillDlg() override;

    const char* GetClassName() const override { return "CColorFillDlg"; }
    // WriteFillSettings, then NoteChange without a preview.
    void UpdateParams() override;
    // The dialog's settings into the operation (protocol 2); an engine
    // failure is shown and ends the handling.
    void WriteFillSettings();
    // The preset the channel flags match; with apply, also shown in the
    // controls and written (UpdateParams).
    int MatchReplaceWhat(bool apply);

    PAINT_OP* paintOp() const { return paint_; }
    COLOR* fillColor() const { return fill_color_.get(); }
    int combine() const { return combine_; }
    int condition() const { return condition_; }
    int replaceWhat() const { return replace_what_; }
    bool channel(int i) const { return channels_[static_cast<std::size_t>(i)] != 0; }
    CDisableItemCombo& replaceCombo() { return replace_combo_; }

protected:
    bool initDialog() override;
    // Control values into the members (save) or the members into the
    // controls.
    virtual void DoDataExchange(bool save);
    // The colour controls enabled by the combine (Replace only).
    void enableChannelControls();
    // The fill colour's swatch (null when the template has none).
    CColorSwatch* fillSwatch() const { return swatch_.data(); }
    // Runs handler on a left release inside widget.
    void onRelease(QWidget* widget, std::function<void()> handler);

private:
    void OnReplaceWhat();
    void OnChannel(int i);
    void OnPickFillColor();

    PAINT_OP* paint_ = nullptr;
    std::unique_ptr<COLOR> fill_color_;
    std::array<int, 3> channels_{1, 1, 1};  // hue, saturation, brightness
    int combine_ = 0;
    int condition_ = 0;
    int replace_what_ = ALL;
    CDisableItemCombo replace_combo_;
    QPointer<CColorSwatch> swatch_;
};

class CBorderFillDlg : public CColorFillDlg {
public:
    static constexpr int TEMPLATE_ID = 6220;
    static constexpr int ID_OUTER = 1267;
    static constexpr int ID_OUTER_SPIN = 1269;
    static constexpr int ID_INNER = 1268;
    static constexpr int ID_INNER_SPIN = 1270;
    static constexpr int ID_OFFSET = 1169;
    static constexpr int ID_OFFSET_SPIN = 1170;
    static constexpr int ID_SOFTEN = 1171;
    static constexpr int ID_SOFTEN_SPIN = 1172;

    CBorderFillDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, int template_id = TEMPLATE_ID,
                   bool use_session_color = false);
    ~CBorderFillDlg() override;

    const char* GetClassName() const override { return "CBorderFillDlg"; }
    // The Apply button: the band write rule, then CEffectDlg's Apply.
    virtual void ApplyBand();
    void OnApply() override { ApplyBand(); }
    void ok() override;
    void cancel() override;

    int inner() const { return inner_; }
    int outer() const { return outer_; }
    int offset() const { return offset_; }
    int soften() const { return soften_; }

protected:
    bool initDialog() override;
    // The range checks of OK (false: the dialog stays).
    virtual bool CheckBand();
    // Writes the band when it differs from the operation's (see the top).
    virtual void WriteBand();
    // Each typed value read; the changed flag kept as it was.
    void OnBandEdit(int id);
    CVLIntEdit* bandEdit(int id) const;

    BORDER_FILL_OP* border_ = nullptr;
    int width_min_ = 0, width_max_ = 64;
    int offset_min_ = -64, offset_max_ = 64;
    int inner_ = 0, outer_ = 0, offset_ = 0, soften_ = 0;
    std::uint8_t fill_style_ = 0;
    bool loading_ = false;

private:
    struct Edit {
        int id;
        std::unique_ptr<CVLIntEdit> edit;
    };
    std::array<Edit, 4> edits_{{{ID_INNER, nullptr}, {ID_OFFSET, nullptr}, {ID_OUTER, nullptr}, {ID_SOFTEN, nullptr}}};
};

class C3DBevelDlg : public CBorderFillDlg {
public:
    static constexpr int TEMPLATE_ID = 6488;
    static constexpr int ID_LIGHT = 2390;
    static constexpr int ID_LIGHT_SPIN = 2389;
    static constexpr int ID_FILL_INSIDE = 2391;
    static constexpr int ID_USE_COLOR = 2394;
    static constexpr int ID_HIGHLIGHT = 1071;
    static constexpr int ID_HIGHLIGHT_SLIDER = 2393;
    static constexpr int ID_SHADOW = 1072;
    static constexpr int ID_SHADOW_SLIDER = 2395;
    static constexpr int ID_BEVEL_OPACITY = 1073;
    static constexpr int ID_BEVEL_OPACITY_SLIDER = 2396;
    static constexpr int WIDTH_MAX = 16;

    C3DBevelDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, int template_id = TEMPLATE_ID,
                bool use_session_color = false);
    ~C3DBevelDlg() override;

    const char* GetClassName() const override { return "C3DBevelDlg"; }
    void ApplyBand() override;

    int mode() const { return mode_; }
    int lightAngle() const { return light_; }

protected:
    bool initDialog() override;
    bool CheckBand() override;
    // The bevel settings with the band, when any differs.
    void WriteBevel();

private:
    void enableColorControls();
    void OnModeClick();

    BEVEL_FILL_OP* bevel_ = nullptr;
    int fill_inside_ = 0;
    int use_color_ = 1;
    int mode_ = 2;
    int light_ = 135;
    int highlight_ = 50;
    int shadow_ = 50;
    int bevel_opacity_ = 100;
    std::unique_ptr<CVLIntEdit> light_edit_;
    struct Percent {
        int edit_id;
        int slider_id;
        int* value;
        std::unique_ptr<CVLIntEdit> edit;
        CValueSlider* slider = nullptr;
        int guard = 1;
    };
    std::array<Percent, 3> percents_;
};

class C3DColumnDlg : public CBorderFillDlg {
public:
    static constexpr int TEMPLATE_ID = 6514;
    static constexpr int ID_LIGHT = ID_OUTER;
    static constexpr int ID_COLUMN = ID_INNER;
    static constexpr int ID_DISTANCE = ID_OFFSET;
    static constexpr int ID_SIDE_COLOR = 1199;
    static constexpr int ID_SIDE_OPACITY = 1071;
    static constexpr int ID_SIDE_OPACITY_SLIDER = 2414;

    C3DColumnDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, int template_id = TEMPLATE_ID,
                 bool use_session_color = false);
    ~C3DColumnDlg() override;

    const char* GetClassName() const override { return "C3DColumnDlg"; }
    int sideOpacityPercent() const { return side_percent_; }
    COLOR* sideColor() const { return side_color_.get(); }

protected:
    bool initDialog() override;
    // Light angle, column angle and distance compared one by one.
    void WriteBand() override;

private:
    void OnPickSideColor();
    void OnSideOpacity();

    COLUMN_FILL_OP* column_ = nullptr;
    int side_percent_ = 100;
    std::unique_ptr<COLOR> side_color_;
    QPointer<CColorSwatch> side_swatch_;
    std::unique_ptr<CVLIntEdit> side_edit_;
    CValueSlider* side_slider_ = nullptr;
    int side_guard_ = 1;
};

// CAltSourceFillDlg: "Alternative Source Fill" (template 30737) on the
// session's PAINT_SOURCE_OP, the colour fill dialog (the session's colour,
// Apply allowed) with the choice of what replaces the filled pixels: the
// radio group 2350..2354, 0 the host background, 1 to 4 sources 1 to 4.
//  1. Only 2350 is visible; 2351..2354 stay hidden, as do 2316 and 2340.
//  2. Opening checks the radio of the op's stored choice: a choice of 1 to
//     4 leaves no visible radio checked.
//  3. A click on any radio of the group reads the checked one's index and
//     stores it in the op at once; the op is not performed (OK and Apply
//     are the colour fill dialog's). The stored choice stays until then.
class CAltSourceFillDlg : public CColorFillDlg {
public:
    static constexpr int TEMPLATE_ID = 30737;
    static constexpr int ID_FIRST_SOURCE = 2350;
    static constexpr int SOURCE_COUNT = 5;

    CAltSourceFillDlg(BRED_OP* op, QWidget* parent, bool apply_allowed = true);
    const char* GetClassName() const override { return "CAltSourceFillDlg"; }
    // The source choice as the dialog holds it (-1: no radio checked).
    int sourceChoice() const { return source_; }

protected:
    void DoDataExchange(bool save) override;

private:
    void OnSource();
    int source_ = 0;
};

// Adds the templates of the colour fill dialogs to the effect dialogs'.
void addColorFillTemplates(std::map<int, platform::ui::DialogTemplate>& templates);

}  // namespace app::effect_dialogs
