// CBrushOptionsPane: what the option panes of brushed effect operations
// share (Sharpen & Blur, Smudge, Water, Posterize, Threshold): the brush
// group of opacity, spacing and brush button, and the two-page layout.
//
//  1. Opacity (edit 1009, slider 1068) and spacing (edit 1071, its slider
//     given by the pane) are percents 0..100: shown = value x 100 + 0.5,
//     truncated; written back as percent x 0.01. Typing clamps the value
//     silently into 0..100 (the text stays as typed) and moves the slider;
//     CheckPercent on OK shows message 4023, puts the nearer bound into
//     the value and the text and answers true.
//  2. The brush button 1060 shows the brush's alpha store on white, at the
//     store's size or shrunk to the button; a click runs the Brush Change
//     dialog on the brush; a tip reported there shows instead.
//  4. Writing back: an opacity or spacing still at its opening percent is
//     not written, so that the round trip through a percent (a spacing is
//     stored as a truncated integer) never moves a value nobody changed.
//  3. Two pages (edit mode of Posterize and Threshold): the collapse button
//     out of sight, the pane cut to (width + 6) / 2, a tab bar 239 with
//     "Page1" and "Page2" where the group box 1086 was (the box sent out of
//     sight); page 1 shows the effect group, page 2 the brush group, each
//     moved 232 pixels sideways (ShiftControl).
//
// GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "app/dialogs/toolpanes/tool_options_dlg.h"

class BRUSH;
class GRAPHIST_GI_OP;
class QTabBar;
class CValueSlider;
class CVLIntEdit;

namespace app::dialogs::toolpanes {

class CBrushOptionsPane : public CToolOptionsDlg {
public:
    static constexpr int ID_OPACITY = 1009;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_SPACING = 1071;
    static constexpr int ID_BRUSH = 1060;
    static constexpr int ID_GROUP = 1086;
    static constexpr int STR_PAGE = 5497;

    CBrushOptionsPane(const platform::ui::DialogTemplate& pane_template, int edit_flag, QWidget* parent);
    ~CBrushOptionsPane() override;

    int opacityPercent() const noexcept { return m_nOpacity; }
    int spacingPercent() const noexcept { return m_nSpacing; }
    // Runs the Brush Change dialog on the pane's brush (1060).
    virtual void OnBrush();
    QTabBar* tabBar() const noexcept { return tab_; }
    // Page 0 or 1 brought into the left column (protocol 3).
    void ShowPage(int page);

    static int PercentOf(float fraction) { return static_cast<int>(fraction * 100.0f + 0.5f); }
    // Protocol 4: the percent written back (x 0.01) only when it differs
    // from the opening one.
    void WriteOpacity(GRAPHIST_GI_OP* op) const;
    void WriteSpacing(BRUSH* brush) const;

protected:
    // Attaches 1009 and the spacing edit with 0..100 and makes their
    // sliders at the current percents; false when an edit is missing.
    bool AttachBrushGroup(int spacing_slider_id);
    // The percents written to the edits (sliders moved).
    void ShowPercents();
    // The opacity and spacing percents into their edits only (the sliders
    // stay where they are: a position read back may lie a unit below).
    void ShowPercentTexts();
    // Protocol 1 on OK: true when one of them was out of range (message
    // shown, value and text corrected).
    bool CheckOpacity();
    bool CheckSpacing();
    // The brush's alpha store (or the reported tip) on 1060.
    void ShowBrushThumbnail();
    // Protocol 3; the effect and brush groups by control id.
    void TwoPageLayout(std::vector<int> effect_group, std::vector<int> brush_group);
    // Called after a typed opacity or spacing (value already clamped).
    virtual void OnPercentTyped(int id) { (void)id; }
    // A number typed into an attached edit, clamped silently (empty: the
    // minimum) into lo..hi, its slider moved; the value answered.
    static int ClampTyped(CVLIntEdit* edit, int lo, int hi, int* value, CValueSlider* slider);

    BRUSH* m_pBrush = nullptr;
    int m_nOpacity = 0;
    int m_nSpacing = 0;
    int m_nOpeningOpacity = 0;
    int m_nOpeningSpacing = 0;
    bool m_bLoading = false;
    CValueSlider* m_pOpacitySlider = nullptr;
    CValueSlider* m_pSpacingSlider = nullptr;
    std::unique_ptr<CVLIntEdit> m_opacityEdit;
    std::unique_ptr<CVLIntEdit> m_spacingEdit;

private:
    QTabBar* tab_ = nullptr;
    std::vector<int> effect_group_, brush_group_;
};

}  // namespace app::dialogs::toolpanes
