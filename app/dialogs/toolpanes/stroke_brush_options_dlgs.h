// The three small panes of brushed strokes: Sharpen & Blur (template 177)
// on a brushed BLUR_OP or SHARPEN_OP, Smudge (174) and Water (176) on a
// STROKE_EFFECT_OP carrying a SMUDGE_OP or a WATER_OP. Each has the brush
// group of CBrushOptionsPane (opacity 1009, spacing 1071 with slider 1069,
// brush 1060) and at most one setting of its own.
//
//  1. Edit mode (the lens editor's): the collapse button out of sight, the
//     operation's brush, opacity and spacing shown, a duplicate kept as the
//     backup. OK checks the edits (Sharpen & Blur the spacing only; typing
//     150 as opacity was clamped to 100 already), writes the values and
//     has the lens editor perform the operation again unless nothing
//     changed (the operation or its effect operation equivalent to the
//     backup, opacity and spacing as opened, no tip reported).
//  2. Sharpen & Blur: the kind shows on "Sh&arpen" 248 / "&Blur" 199, the
//     other kind disabled; "&1 Pixel" 1064 and "&2 Pixels" 1065 write the
//     radius into the operation at once; Cancel puts the opening radius
//     back. OK re-applies only after a change (the modified flag).
//  3. Smudge: nothing of its own; "No options." 1072 shows in tool mode
//     only. A typed value that differs from the opening one sets the
//     modified flag for good (typed back, OK still re-applies).
//  4. Water: "&Mixture:" 1074 with slider 1070, 0..100 %.
//  5. Tool mode: the pane collapses (its brush group not attached, except
//     the Water pane's); the radius and kind, and the mixture, go to the
//     tool manager's operations at once.
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/dialogs/toolpanes/brush_options_pane.h"

class BRED_OP;
class SMUDGE_OP;
class STROKE_EFFECT_OP;
class WATER_OP;

namespace app::dialogs::toolpanes {

class CSharpenBlurOptionsDlg : public CBrushOptionsPane {
public:
    static constexpr int TEMPLATE_ID = 177;
    static constexpr int ID_SHARPEN = 248;
    static constexpr int ID_BLUR = 199;
    static constexpr int ID_ONE_PIXEL = 1064;
    static constexpr int ID_TWO_PIXELS = 1065;
    static constexpr int ID_SPACING_SLIDER = 1069;

    static const platform::ui::DialogTemplate& paneTemplate();

    CSharpenBlurOptionsDlg(int edit_flag, QWidget* parent);
    ~CSharpenBlurOptionsDlg() override;

    void Apply(bool accept) override;
    void ok() override;
    int radiusIndex() const noexcept { return m_nRadiusIndex; }
    int kindIndex() const noexcept { return m_nKindIndex; }
    bool modified() const noexcept { return m_bModified; }
    void OnBrush() override;

protected:
    bool initDialog() override;
    void OnPercentTyped(int id) override;

private:
    void onRadiusOrKind();
    void writeRadius(BRED_OP* op, int radius);
    void showRadios();

    BRED_OP* op_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    int opening_radius_index_ = 0;
    int opening_radius_ = 1;
    bool m_bModified = false;
    int m_nRadiusIndex = -1;
    int m_nKindIndex = -1;
};

class CSmudgeOptionsDlg : public CBrushOptionsPane {
public:
    static constexpr int TEMPLATE_ID = 174;
    static constexpr int ID_NO_OPTIONS = 1072;
    static constexpr int ID_SPACING_SLIDER = 1069;

    static const platform::ui::DialogTemplate& paneTemplate();

    CSmudgeOptionsDlg(int edit_flag, QWidget* parent);
    ~CSmudgeOptionsDlg() override;

    void Apply(bool accept) override;
    void ok() override;
    bool modified() const noexcept { return m_bModified; }
    void OnBrush() override;

protected:
    bool initDialog() override;
    void OnPercentTyped(int id) override;

private:
    STROKE_EFFECT_OP* op_ = nullptr;
    BRED_OP* effect_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    bool m_bModified = false;
};

class CWaterBrushOptionsDlg : public CBrushOptionsPane {
public:
    static constexpr int TEMPLATE_ID = 176;
    static constexpr int ID_MIXTURE = 1074;
    static constexpr int ID_MIXTURE_SLIDER = 1070;
    static constexpr int ID_SPACING_SLIDER = 1069;

    static const platform::ui::DialogTemplate& paneTemplate();

    CWaterBrushOptionsDlg(int edit_flag, QWidget* parent);
    ~CWaterBrushOptionsDlg() override;

    void Apply(bool accept) override;
    void ok() override;
    int mixturePercent() const noexcept { return m_nMixture; }

protected:
    bool initDialog() override;

private:
    void onMixtureTyped();

    STROKE_EFFECT_OP* op_ = nullptr;
    WATER_OP* effect_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    CValueSlider* mixture_slider_ = nullptr;
    std::unique_ptr<CVLIntEdit> mixture_edit_;
    int m_nMixture = 0;
};

// The operation a Smudge or Water pane edits carries its effect operation
// (a stroke carrying strokes: the innermost one's).
BRED_OP* carriedEffectOf(BRED_OP* stroke);

}  // namespace app::dialogs::toolpanes
