// CImageClipDlg: the modal base of the Rasterize to Image Clip dialog
// (template 6185, mode 0 rasterize on the clip op, mode 1 reveal on the
// reveal op) and of the Fetch Image dialog (6468, mode 2). It holds the
// fill-condition controls (condition or colour range, combine, replace
// what, the three H/S/B rows, the two pixel ranges with their sliders, the
// previews and link lines of the three-row panel), the opacity, and loading
// them from the op, writing them back and applying the op.
//
//  1. Construction: with an op (the lens editor's, editing) that op and its
//     paint settings; without one the session's cached op of the mode. The
//     first use in a session prepares the cached ops (plain 1, mode 0,
//     condition 0, flags 0, ranges 0, 255, 0, 255). Mode 0 without an op
//     checks the selection: neither a region nor a lens shows 4049 and the
//     dialog is refused (refused()); a text region asks 3000, a suspended
//     picture 3009, and Cancel refuses it.
//  2. Condition kind 1 ("Color &Range:", condition byte 3) enables the
//     four range edits and both sliders and disables the condition list;
//     kind 0 the reverse. Combine "Blend" enables replace what, the swatch
//     and the nine radios; "Subtract" and "Add" disable them.
//  3. Replace what: presets 0..3 set the rows (All 1,1,1; Color Only
//     1,1,2; Hue Only 1,2,2; Brightness Only 2,2,1); "Custom" only records
//     the index. A row radio derives replace what from the three sources.
//  4. Ranges: a typed minimum is clamped into 0..min(maximum, 255), a
//     maximum into minimum..255; both thumbs follow. A slider's drag writes
//     the edits; its dragged flag tells those writes from typing.
//  5. "&Default": condition kind 0, lists 0, rows 1,1,1, ranges 0..255;
//     with an op also opacity 100.
//  6. OK checks the ranges (0..255) and the opacity (0..100) with the range
//     message; while editing only a modified dialog applies (fetch mode
//     always). Apply writes the panel's four bytes, condition 3 for a colour
//     range, the ranges (GRAPHIST_GI_OP::setColor) and the opacity; with an
//     op its colour and the lens editor's FitObjectInContainer; without one
//     the colour and the brush box's opacity lent for the perform on the
//     current bred, then given back.
//
// Engine failures are shown once and end the handler. GUI thread only.
#pragma once

#include <array>
#include <memory>

#include "app/controls/fill_condition_panel.h"
#include "platform/ui/dialog.h"

class COLOR;
class CDualRangeSlider;
class CPointerSlider;
class CVLIntEdit;
class PICTURE;
class RASTER_OP;
class SESSION;

namespace app::dialogs::libraries {

class CImageClipDlg : public platform::ui::Dialog {
public:
    enum Mode { RASTERIZE = 0, REVEAL = 1, FETCH = 2 };
    static constexpr int ID_CONDITION_KIND = 1196, ID_COLOR_RANGE = 1201;
    static constexpr int ID_CONDITION = 1195, ID_COMBINE = 1203, ID_REPLACE_WHAT = 1202;
    static constexpr int ID_SEL_MIN = 1197, ID_SEL_MAX = 1198, ID_BG_MIN = 1199, ID_BG_MAX = 1200;
    static constexpr int ID_SEL_SLIDER = 1217, ID_BG_SLIDER = 1216;
    static constexpr int ID_OPACITY = 1208, ID_OPACITY_SLIDER = 1215;
    static constexpr int ID_COLOR_ROW = 1204, ID_SELECTION_ROW = 1013, ID_BACKGROUND_ROW = 1016;
    static constexpr int ID_SWATCH = 1209, ID_SOURCE_PREVIEW = 1210, ID_ORIGINAL_PREVIEW = 1220;
    static constexpr int ID_RESULT_PREVIEW = 1225, ID_LINKS = 1212, ID_DEFAULT = 3;
    static constexpr int MSG_SELECTION = 4049, MSG_TEXT = 3000, MSG_SUSPENDED = 3009, STR_REVEAL_CAPTION = 4501;

    CImageClipDlg(const platform::ui::DialogTemplate& dialog_template, QWidget* parent, RASTER_OP* op, int mode,
                  bool editing);
    ~CImageClipDlg() override;

    // Runs the dialog (-1 without showing it when construction refused it).
    int DoModal();
    bool refused() const { return refused_; }
    // Writes the settings into the op and performs it (see the top).
    virtual void Apply();

    // The session's cached ops prepared once a session (its first-use flag
    // kept by the session).
    static void PrepareCachedOps();

    RASTER_OP* op() const { return op_; }
    int mode() const { return mode_; }
    bool modified() const { return modified_; }
    int conditionKind() const { return condition_kind_; }
    int condition() const { return condition_; }
    int combine() const { return combine_; }
    int replaceWhat() const { return replace_what_; }
    std::array<int, 3> sources() const { return {hue_, saturation_, brightness_}; }
    std::array<int, 4> ranges() const { return {sel_min_, sel_max_, bg_min_, bg_max_}; }
    int opacityPercent() const { return opacity_pct_; }
    CFillConditionPanel& panel() { return panel_; }

protected:
    bool initDialog() override;
    void ok() override;
    void setModified() {
        if (editing_) modified_ = true;
    }
    bool editing() const { return editing_; }
    bool opGiven() const { return op_given_; }
    // The radios of the three rows into the sources.
    void readRows();
    void showRows();
    void applyEnablingRules();
    void OnDefault();

    PICTURE* picture_ = nullptr;
    RASTER_OP* op_ = nullptr;
    int mode_ = 0;

private:
    void OnConditionKind(int kind);
    void OnConditionList();
    void OnCombineList();
    void OnReplaceWhatList();
    void OnRow();
    void OnSwatch();
    void OnRangeEdit(int id);
    void OnOpacityEdit();
    void settings(int* condition) const;

    bool editing_ = false;
    bool op_given_ = false;
    bool refused_ = false;
    bool modified_ = false;
    bool initialising_ = true;
    COLOR* colour_ = nullptr;
    std::unique_ptr<COLOR> own_colour_;
    float saved_rgb_[3] = {0.0f, 0.0f, 0.0f};
    float saved_opacity_ = 1.0f;
    int condition_kind_ = -1;
    int condition_ = 0, combine_ = 0, replace_what_ = 0;
    int hue_ = 1, saturation_ = 1, brightness_ = 1;
    int sel_min_ = 0, sel_max_ = 0, bg_min_ = 0, bg_max_ = 0;
    int opacity_pct_ = 100;
    bool writing_ = false;
    CFillConditionPanel panel_;
    std::array<CVLIntEdit*, 5> edits_{};
    CDualRangeSlider* sel_slider_ = nullptr;
    CDualRangeSlider* bg_slider_ = nullptr;
    CPointerSlider* opacity_slider_ = nullptr;
};

// Rasterize to Image Clip (mode 0) and Reveal Image Clip (mode 1, caption
// 4501): "&JPEG Compression" 2413 and "Image &Quality:" 1207 ("Best",
// "High", "Medium", "Low"). A new op opens with JPEG on "Best"; an edited
// op shows its quality (-1: both unchecked) with both controls disabled and
// keeps it; switching JPEG on selects "High". OK while editing always
// applies.
class CRasterizeClipDlg : public CImageClipDlg {
public:
    static constexpr int TEMPLATE_ID = 6185;
    static constexpr int ID_JPEG = 2413, ID_QUALITY = 1207;

    CRasterizeClipDlg(RASTER_OP* op, int mode, bool editing, QWidget* parent);
    void Apply() override;
    bool jpeg() const { return jpeg_; }
    int quality() const { return quality_; }

protected:
    bool initDialog() override;

private:
    void OnJpeg();
    void OnQuality();
    bool jpeg_ = true;
    int quality_ = 0;
};

}  // namespace app::dialogs::libraries
