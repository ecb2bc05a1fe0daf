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
//     always); a new rasterize of a lens holding ops first asks 3036
//     (Cancel applies nothing). Apply writes the panel's four bytes, condition 3 for a colour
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
#include "app/controls/pix_store_static.h"
#include "platform/ui/dialog.h"

class BRED_OP;
class COLOR;
class CDualRangeSlider;
class GEOM_COMP;
class LENS_TRANSFORM_EFFECT_OP;
class PIX_STORE;
class QScrollBar;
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
    static constexpr int MSG_FLATTEN = 3036;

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
    void forceModified() { modified_ = true; }
    void clearModified() { modified_ = false; }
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
    // Mode 0 without an op, the first selected lens holding ops: 3036
    // asked; OK clears the Operation List's tree. False: Cancel.
    bool askFlatten();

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

// Fetch Image (template 6468, mode 2): sets up a lens-transform op that
// fetches into the lens the original background image (kind 0, the op's
// original-background flag 1), the current image in progress (kind 1, flag
// 0) or the session's source slot 1..10 (kind 2, its index).
//
//  1. Construction: index := the op's slot; kind 2 with an index, else 1
//     when the flag is 0, else 0. With an op given its whole source setting
//     (M, margin, flag, last box, slot; the op's _copyParams) and its
//     source shape are kept for Cancel.
//  2. Source refresh: checks the kind's radio; kinds 0, 1 take index 0 and
//     clear the source preview 2165; kind 2 takes the last index (1 when
//     none) and shows the slot's 128 x 128 preview, or its colour's 4 x 4
//     checkerboard on white when the slot has none (in 2165 and in the
//     panel's Source preview 1210). "&Edit Source" 2370 only for kind 2
//     while editing an op whose slot names a file; 1005, 1006, 2165 only
//     for kind 2; "Reset &Source" 1243 shown only while editing a slot
//     that is not empty. With apply: M reset, the source shape dropped
//     (kept for Cancel) and the slot's rectangle lens attached.
//  3. A kind switch sets the modified flag; it re-applies the source only
//     to or from kind 2. The index edit is read clamped to 1..10 without
//     rewriting; OK checks it with the range message (4023).
//  4. Cancel puts back the op's whole source setting as it opened, even
//     after refreshes with apply and "Reset &Source" (the mend of a Cancel
//     that put back only the index and the flag).
//  5. "&Edit Source" ends the run, hands picture, op and dialog to the main
//     frame's source edit and opens its "Edit Source Image" window; that
//     window's OK edits the op again (CLensEditor::EditEffect 99), which
//     resumes the kept dialog (TakeKept; a dialog built anew takes its state,
//     ResumeFrom) with the modified flag set so that OK applies the moved
//     source; the window's Cancel ends the kept dialog as its Cancel.
//
// Engine failures are shown once and end the handler. GUI thread only.
class CFetchImageDlg : public CImageClipDlg {
public:
    static constexpr int TEMPLATE_ID = 6468;
    static constexpr int ID_ORIGINAL = 1002, ID_CURRENT = 1003, ID_ALTERNATIVE = 1004;
    static constexpr int ID_INDEX = 1006, ID_UPDOWN = 1005, ID_PREVIEW = 2165;
    static constexpr int ID_RESET_SOURCE = 1243, ID_EDIT_SOURCE = 2370;
    static constexpr int MSG_RANGE = 4023;

    CFetchImageDlg(RASTER_OP* op, bool editing, QWidget* parent);
    ~CFetchImageDlg() override;

    int sourceKind() const { return kind_; }
    int sourceIndex() const { return index_; }
    bool editingSource() const { return editing_source_; }
    const app::controls::CPixStoreStatic& sourcePreview() const { return preview_; }
    // Before the dialog runs again after a source edit: the modified flag
    // set (OK applies the edited source); with 2 only when the op's source
    // differs from the copy handed to the source edit.
    // This dialog takes kept's Cancel state and op copy (kept is then
    // deleted by the caller): the resumed run of the kept dialog.
    void ResumeFrom(CFetchImageDlg& kept, int how);
    bool resumed() const { return resumed_; }
    // The dialog kept by the main frame's source edit (null: none); taking
    // it hands its ownership to the caller.
    static CFetchImageDlg* keptDialog();
    static CFetchImageDlg* TakeKept();

protected:
    bool initDialog() override;
    void ok() override;
    void cancel() override;

public:
    // Template 6468 (a bare dialog of it is the bench's floor).
    static const platform::ui::DialogTemplate& fetchTemplate();

private:
    LENS_TRANSFORM_EFFECT_OP* fetchOp() const;
    void RefreshSource(bool apply, bool write_index = true);
    void UpdateSelectionPreview();
    // The slot's rectangle lens on its picture (fit: the selection's box
    // scaled into the source; else the op's source shape, built when
    // missing).
    void attachRectLens(bool fit);
    // The placeholder store of w x h (the scratch area's; made once).
    PIX_STORE* placeholder(PIX_STORE** store, int width, int height);
    void OnSourceRadio(int kind);
    void OnIndexEdit();
    void OnResetSource();
    void OnEditSource();
    // The op's source shape off its link, kept for Cancel the first time.
    void dropSourceShape();
    void restoreSource();
    void closingCleanUp();
    void enableFetchControls();

    int kind_ = 0;
    int index_ = 0;
    int last_index_ = 0;
    int initial_kind_ = 0;
    int initial_index_ = 0;
    bool editing_source_ = false;
    bool resumed_ = false;
    bool source_touched_ = false;
    bool applied_ = false;
    bool writing_index_ = false;
    std::unique_ptr<LENS_TRANSFORM_EFFECT_OP> kept_;   // the source setting as it opened
    GEOM_COMP* kept_shape_ = nullptr;                  // owned once off the op's link
    BRED_OP* edit_copy_ = nullptr;                     // owned: the copy handed to the source edit
    PIX_STORE* preview_store_ = nullptr;               // scratch placeholders, released at closing
    PIX_STORE* panel_store_ = nullptr;
    app::controls::CPixStoreStatic preview_;
    CVLIntEdit* index_edit_ = nullptr;
    QScrollBar* updown_ = nullptr;
};

}  // namespace app::dialogs::libraries
