// CUnitsDlg: the dialog base of the dialogs that edit a width and a height
// (and often a resolution) in a choosable unit. It owns the unit combo
// (1051), the width, height and resolution edits (1056, 1057, 1058) with
// their spins (1064, 1065, 1050), "Constrain &Proportions" (1052), the
// optional size-mode combo (1068: "Unit", "Percent", "Ratio"), the range
// notice (2132) and the memory estimates (2133..2136). A template that lacks
// one of the optional controls skips it.
//
// Protocol:
//  1. Before running, the subclass sets width and height (pixels),
//     resolution, the original sizes (pixels), the size mode and the
//     estimate pixel type; the unit starts at the program's unit
//     (SetProgramUnit, 0 at first).
//  2. Units 0..5 ("Pixels", "Inches", "cm", "mm", "Points", "Pica") show
//     0, 3, 2, 1, 0, 2 decimals; 0 and 4 are pixel-like (no conversion
//     between them). Percent shows 1 decimal, ratio 2.
//  3. Ranges: 1 to 30001 pixels expressed in the unit at the resolution;
//     ratio 1 / smaller to 30001 / larger original; percent those x 100;
//     the resolution 30 to 4800 (2 decimals).
//  4. A spin click steps one pixel in the unit (percent: 100 / original,
//     ratio: 1 / original, at least 0.01), clamped. With proportions
//     constrained the other field follows; a partner that would leave the
//     range stops the step, changes nothing and shows the notice 2132.
//  5. A typed value is clamped quietly; constrained, it goes through the
//     range message (the nearer bound put in) and the partner follows,
//     itself held in range with the notice.
//  6. OK checks width, height and resolution against their ranges (the
//     range message, the nearer bound put in); the first refusal keeps the
//     dialog open. After OK the fields hold the values shown, in the
//     current unit or mode (GetSizeInPixels converts them).
//  7. Hooks for a subclass with its own fields: SizeChanged after a typed
//     width or height or a spin click on them has been handled (not while
//     the base writes), UnitChanged after the unit changed (the old unit
//     given), ModeChanged after the size mode changed (the old mode given);
//     ConstrainClicked runs the click on 1052 (a subclass may replace it).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/dialog.h"

class CVLFloatEdit;
class CUnitCombo;
namespace app::application {
struct AppSettings;
}
class CNotifySpinButton;

class CUnitsDlg : public platform::ui::Dialog {
public:
    static constexpr int ID_UNIT = 1051, ID_CONSTRAIN = 1052, ID_ORIGINAL_WIDTH = 1053, ID_ORIGINAL_HEIGHT = 1054,
                         ID_ORIGINAL_RESOLUTION = 1055, ID_WIDTH = 1056, ID_HEIGHT = 1057, ID_RESOLUTION = 1058,
                         ID_WIDTH_SPIN = 1064, ID_HEIGHT_SPIN = 1065, ID_RESOLUTION_SPIN = 1050,
                         ID_SIZE_MODE = 1068, ID_RANGE_NOTICE = 2132;
    static constexpr int ID_ESTIMATE_OLD_1 = 2133, ID_ESTIMATE_OLD_2 = 2134, ID_ESTIMATE_NEW_1 = 2135,
                         ID_ESTIMATE_NEW_2 = 2136;
    static constexpr float MIN_PIXELS = 1.0f, MAX_PIXELS = 30001.0f;
    static constexpr float MIN_RESOLUTION = 30.0f, MAX_RESOLUTION = 4800.0f;
    static constexpr const char* RANGE_NOTICE =
        "Dimensions are out of range, therefore the proportions are incorrect.";

    CUnitsDlg(const platform::ui::DialogTemplate& dialog_template, QWidget* parent = nullptr);
    ~CUnitsDlg() override;

    int DoModal() { return runModal(); }
    // The program's measurement unit new dialogs start in.
    static void SetProgramUnit(int unit);
    static int ProgramUnit();
    static int UnitDecimals(int unit);
    static bool PixelLike(int unit) { return unit == 0 || unit == 4; }
    // The program's settings (its unit among them); without an application
    // (a dialog made on its own) a set of defaults kept for these dialogs.
    static app::application::AppSettings& ProgramSettings();

    // Adds one spin step to the edit's value (clamped) and writes it.
    virtual void StepValue(CVLFloatEdit* edit, int delta, float minimum, float maximum, float* value,
                           unsigned original);
    void GetSizeInPixels(int size_mode, int unit, float* width, float* height) const;
    void UpdateMemoryEstimates(int first_id, int second_id);
    void ShowOriginalSize(int unit);
    // Runs a spin click (delta +1 up, -1 down) on 1064, 1065 or 1050.
    void SpinClick(int spin_id, int delta);

    void ok() override;

    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    float m_fResolution = 0.0f;
    int m_bConstrain = 0;
    int m_nUnit = 0;
    int m_nSizeMode = 0;
    unsigned m_nOriginalWidth = 0;
    unsigned m_nOriginalHeight = 0;
    float m_fMin[8] = {};
    float m_fMax[8] = {};
    short m_nLastEdited = 0;
    short m_nEstimateType = 1;
    int m_bUnitChangeRunning = 0;
    int m_bValidationFailed = 0;

protected:
    bool initDialog() override;
    virtual void SizeChanged() {}
    virtual void UnitChanged(int /*old_unit*/) {}
    virtual void ModeChanged(int /*old_mode*/) {}
    // "Constrain &Proportions" clicked: the flag flips; set after an edit,
    // the partner of the field last edited follows it.
    virtual void ConstrainClicked();
    int rangeIndex() const { return m_nSizeMode == 0 ? m_nUnit : 5 + m_nSizeMode; }
    int decimals() const { return m_nSizeMode == 0 ? UnitDecimals(m_nUnit) : m_nSizeMode == 1 ? 1 : 2; }
    CVLFloatEdit* widthEdit() const { return width_edit_.get(); }
    CVLFloatEdit* heightEdit() const { return height_edit_.get(); }

private:
    float stepSize(int delta, unsigned original) const;
    void write(CVLFloatEdit* edit, float value) const;
    void spinSize(bool width, int delta);
    void typedSize(bool width);
    void proportionalUpdate(bool from_width);
    float partnerOf(bool from_width, float value) const;
    void unitChanged();
    void modeChanged();
    void showNotice(bool shown);
    void setEditRanges();

    std::unique_ptr<CUnitCombo> unit_combo_;
    std::unique_ptr<CVLFloatEdit> width_edit_, height_edit_, resolution_edit_;
    std::unique_ptr<CNotifySpinButton> width_spin_, height_spin_, resolution_spin_;
    bool writing_ = false;
};
