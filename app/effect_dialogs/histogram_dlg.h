// CHistogramDlg: the levels dialog of the Histogram command (template 6261,
// "Histogram"), a CEffectDlg (effect_dlg.h) with the previews 1116 and 1115,
// over a CONTRAST_MAP_OP (engine/effects/tonal/contrast_map.h).
//
// Levels are integers 0..m, m the level maximum: 255, or 100 for pixel
// types 6..8 and 12 of the current picture (pixel type 1 and 255 with no
// picture). The record holds them as fractions of m; the gamma g as the
// integer v (-100..100): v = trunc((g - 1) x 10) for g >= 1, else
// trunc((g - 1) x 100); back g = 1 + 0.1 v for v > 0, else 1 + 0.01 v.
//  - Construction: an operation of no picture file (a new application)
//    counts the current picture's histograms; the histograms fetched; the
//    record read; the channel shown is the record's; the five values from
//    its level set (levels x m truncated).
//  - Controls: input levels on the horizontal two-thumb slider 1317 with
//    the edits 1234 / 1235; output levels on the vertical one 1118 with
//    1237 / 1236; the gamma slider 1315 with edit 1316; the channel picker
//    1125 ("All", "Red", "Green", "Blue"); the graph at placeholder 1313
//    (its top-left corner and width, made square).
//  - Edits: input low held to 0..input high, input high to input low..m,
//    likewise the outputs, gamma to -100..100 (its slider follows); then the
//    parameter hook, and the matching two-thumb slider moved to the values
//    unless it is being dragged. The parameter hook writes the shown
//    channel and its level set into the operation, re-renders the after
//    preview and repaints the graph.
//  - The graph (110 columns): the histogram, every second level from the
//    peak's level mod 2 (the peak the higher level of a tie), each column's
//    count scaled to 110 at the peak; the transfer curve row[x] = 110 - lo
//    up to column a = trunc(in_low / m x 109), 110 - lo - trunc(((x - a) /
//    (b - a))^(1/g) x (hi - lo)) up to b = trunc(in_high / m x 109), 110 -
//    hi after; a gamma of 0 (v = -100) draws the output-low row up to the
//    column before b and the output-high row from b on, the limit of the
//    curve; a bump edge around the graph grown by 2.
//  - OK checks input low, input high, output low, output high against their
//    ranges then gamma (range message 4023, nearer bound).
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QRect>

#include <array>
#include <memory>

#include "app/effect_dialogs/effect_dlg.h"

class CONTRAST_MAP_OP;
class CRangeSlider;
class HISTOGRAM_ARRAY;
class QPainter;

namespace app::controls {
class CBitmapPickerButton;
}

namespace app::effect_dialogs {

class CHistogramDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6261;
    static constexpr int ID_GRAPH = 1313;
    static constexpr int ID_INPUT = 1317;
    static constexpr int ID_IN_LOW = 1234;
    static constexpr int ID_IN_HIGH = 1235;
    static constexpr int ID_OUTPUT = 1118;
    static constexpr int ID_OUT_LOW = 1237;
    static constexpr int ID_OUT_HIGH = 1236;
    static constexpr int ID_CHANNEL = 1125;
    static constexpr int ID_GAMMA_SLIDER = 1315;
    static constexpr int ID_GAMMA = 1316;
    static constexpr int COLUMNS = 110;

    CHistogramDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CHistogramDlg() override;
    const char* GetClassName() const override { return "CHistogramDlg"; }

    int maximum() const { return maximum_; }
    int pixelType() const { return pixel_type_; }
    int channel() const { return channel_; }
    int inLow() const { return in_low_; }
    int inHigh() const { return in_high_; }
    int outLow() const { return out_low_; }
    int outHigh() const { return out_high_; }
    int gamma() const { return gamma_; }
    QRect graphRect() const { return graph_; }
    const std::array<int, COLUMNS>& curve() const { return curve_; }
    app::controls::CBitmapPickerButton* channelPicker() const { return picker_.get(); }
    const HISTOGRAM_ARRAY* histogram() const { return histogram_; }

    // The gamma integer of a stored gamma and back.
    static int gammaToInt(float g);
    static float intToGamma(int v);
    // The transfer curve's 110 rows for the values given.
    static std::array<int, COLUMNS> transferCurve(int in_low, int in_high, int out_low, int out_high, int v, int m);
    // The graph with its edge as painted (the graph rectangle grown by 2).
    QImage graphImage() const;

    void UpdateParams() override;
    void OnChannel(int channel);

protected:
    bool initDialog() override;
    bool CheckFields() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadChannel(int channel);
    void writeEdits();
    void OnEdit(int id);
    void drawGraph(QPainter& painter, QPoint origin) const;

    CONTRAST_MAP_OP* contrast_ = nullptr;
    const HISTOGRAM_ARRAY* histogram_ = nullptr;
    int pixel_type_ = 1;
    int maximum_ = 255;
    int channel_ = 0;
    int in_low_ = 0, in_high_ = 255, out_low_ = 0, out_high_ = 255, gamma_ = 0;
    std::array<int, COLUMNS> curve_{};
    QRect graph_;
    bool writing_ = false;
    std::unique_ptr<CVLIntEdit> edits_[5];
    CRangeSlider* input_ = nullptr;
    CRangeSlider* output_ = nullptr;
    CValueSlider* gamma_slider_ = nullptr;
    std::unique_ptr<app::controls::CBitmapPickerButton> picker_;
};

}  // namespace app::effect_dialogs
