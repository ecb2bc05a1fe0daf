// The two-page panes of brushed tonal strokes: Posterize (template 185) on
// a POSTERIZE_OP and Threshold (template 20488) on a CONVERT_TO_BW_OP.
// Both have the brush group of CBrushOptionsPane on their second page
// (edit mode) and the effect's settings on the first.
//
// Posterize:
//  1. Colour modes: RGB (model 1, radio 1019, "R" "G" "B", 2..255 each,
//     red, green, blue sliders), HSB (model 14, radio 1020, "H" "S" "B",
//     3..359 then 2..100, black and two dark greys), CMYK (model 12, no
//     radio, "C" "M" "Y" with "%", 2..100, cyan, magenta, yellow). The
//     labels 1087 show "Color Levels"; the "%" labels are empty outside
//     CMYK.
//  2. The levels last shown in RGB and in HSB are remembered (2, 2, 2 and
//     3, 2, 2 to begin with); a mode picked brings its memory back and
//     writes model and levels into the operation at once. Cancel puts the
//     opening model and levels back.
//  3. A typed level is clamped silently into its range (empty: the
//     minimum; the text stays); OK checks opacity, spacing and the three
//     levels (message 4023), writes what changed and re-applies the
//     operation unless nothing did.
//
// Threshold:
//  4. Level 1096 with slider 1097 (0..255). "Sa&mple" 1095, enabled while
//     the operation's stored histogram holds counts, draws the histogram in
//     1098: 128 bars of the bins of the peak's parity, bar k the bin's total
//     over the four histograms divided by (peak / (height - 10)), grey
//     (128, 128, 128) on white in a sunken edge; a histogram whose peak is
//     0 draws the frame without bars.
//  5. Every change sets the modified flag; OK without it re-applies
//     nothing.
//  6. Tool mode (both): the pane collapses, no tabs; level and threshold
//     changes go to the tool manager's operation at once.
//
// GUI thread only.
#pragma once

#include <array>
#include <memory>

#include "app/dialogs/toolpanes/brush_options_pane.h"

class BRED_OP;
class CONVERT_TO_BW_OP;
class POSTERIZE_OP;

namespace app::dialogs::toolpanes {

class CPosterizeBrushOptionsDlg : public CBrushOptionsPane {
public:
    static constexpr int TEMPLATE_ID = 185;
    static constexpr int ID_RGB = 1019;
    static constexpr int ID_HSB = 1020;
    static constexpr int ID_CMYK = 1021;  // no such radio in the template
    static constexpr int ID_TOLERANCE = 1087;
    static constexpr int ID_LEVEL[3] = {1118, 1119, 1120};
    static constexpr int ID_LEVEL_SLIDER[3] = {1079, 1081, 1083};
    static constexpr int ID_CHANNEL[3] = {1034, 1032, 1031};
    static constexpr int ID_PERCENT[3] = {1041, 1039, 1040};
    static constexpr int ID_SPACING_SLIDER = 1069;
    static constexpr int STR_COLOR_LEVELS = 5496;
    static constexpr int MODEL_RGB = 1;
    static constexpr int MODEL_CMYK = 12;
    static constexpr int MODEL_HSB = 14;

    static const platform::ui::DialogTemplate& paneTemplate();

    CPosterizeBrushOptionsDlg(int edit_flag, QWidget* parent);
    ~CPosterizeBrushOptionsDlg() override;

    void Apply(bool accept) override;
    void ok() override;
    int model() const noexcept { return m_nModel; }
    int level(int k) const noexcept { return m_nLevels[k]; }
    int modeIndex() const noexcept { return m_nModeIndex; }
    // The fill colour of level slider k (0x00BBGGRR).
    unsigned sliderColour(int k) const;
    // The range of level k in the current model.
    void rangeOf(int k, int* lo, int* hi) const;

protected:
    bool initDialog() override;

private:
    void onColourMode(int clicked);
    void onLevelTyped(int k);
    void showMode();

    POSTERIZE_OP* op_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    std::array<std::unique_ptr<CVLIntEdit>, 3> level_edits_;
    std::array<CValueSlider*, 3> level_sliders_{};
    int m_nModel = MODEL_RGB;
    std::array<int, 3> m_nLevels{2, 2, 2};
    std::array<int, 3> rgb_memory_{2, 2, 2};
    std::array<int, 3> hsb_memory_{3, 2, 2};
    int opening_model_ = MODEL_RGB;
    std::array<int, 3> opening_levels_{2, 2, 2};
    int m_nModeIndex = -1;
};

class CThresholdBrushOptionsDlg : public CBrushOptionsPane {
public:
    static constexpr int TEMPLATE_ID = 20488;
    static constexpr int ID_LEVEL = 1096;
    static constexpr int ID_LEVEL_SLIDER = 1097;
    static constexpr int ID_SAMPLE = 1095;
    static constexpr int ID_HISTOGRAM = 1098;
    static constexpr int ID_SPACING_SLIDER = 1070;
    static constexpr int BAR_COUNT = 128;

    static const platform::ui::DialogTemplate& paneTemplate();

    CThresholdBrushOptionsDlg(int edit_flag, QWidget* parent);
    ~CThresholdBrushOptionsDlg() override;

    void Apply(bool accept) override;
    void ok() override;
    int threshold() const noexcept { return m_nThreshold; }
    bool modified() const noexcept { return m_bModified; }
    bool histogramShown() const noexcept { return histogram_shown_; }
    int barCount() const noexcept { return bar_count_; }
    int barHeight(int k) const noexcept { return bars_[static_cast<std::size_t>(k)]; }
    void OnSample();
    void OnBrush() override;

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnPercentTyped(int id) override;

private:
    void onLevelTyped();
    void paintHistogram(QWidget* place);

    CONVERT_TO_BW_OP* op_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    std::unique_ptr<CVLIntEdit> level_edit_;
    CValueSlider* level_slider_ = nullptr;
    int m_nThreshold = 0;
    bool m_bModified = false;
    bool histogram_shown_ = false;
    bool frame_only_ = false;
    int bar_count_ = 0;
    std::array<int, BAR_COUNT> bars_{};
};

}  // namespace app::dialogs::toolpanes
