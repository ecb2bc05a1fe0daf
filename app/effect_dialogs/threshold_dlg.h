// CThresholdDlg: the Threshold dialog (template 6322 "Threshold") over a
// CONVERT_TO_BW_OP: the level 0..255 in 1071 with its slider at 1069 (the
// thumb follows the typed level), and above the slider the picture's
// brightness histogram the caller counted before opening the dialog (the
// operation's histogram; the dialog only reads it).
//
// The histogram box is the 128 x 128 square whose top-left corner is that
// of static 2130 (hidden). Painting: the histogram (DrawHistogram), then the
// box grown by 2 pixels on each side framed with a bump edge. The histogram:
// peak and its level (the last level of the largest sum over the four
// channels); scale 128 / peak; from the first level peak level mod 2 (so the
// peak's column is drawn) every second level, 128 columns at box left + 2 +
// i / 2, each count drawn upward from box top + 129 over trunc(count x
// scale) pixels. No histogram, or an empty one, draws no columns.
//
// GUI thread only.
#pragma once

#include <QRect>

#include "app/effect_dialogs/simple_effect_dlgs.h"

class CONVERT_TO_BW_OP;
class HISTOGRAM_ARRAY;
class QPainter;

namespace app::effect_dialogs {

class CThresholdDlg : public CIntFieldsDlg {
public:
    static constexpr int TEMPLATE_ID = 6322;
    static constexpr int ID_LEVEL = 1071;
    static constexpr int ID_LEVEL_SLIDER = 1069;
    static constexpr int ID_HISTOGRAM_PLACE = 2130;

    CThresholdDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CThresholdDlg() override;
    const char* GetClassName() const override { return "CThresholdDlg"; }
    QRect histogramBox() const { return box_; }

    static void DrawHistogram(QPainter& painter, const QRect& box, const HISTOGRAM_ARRAY* histogram);

protected:
    bool initDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    CONVERT_TO_BW_OP* threshold_ = nullptr;
    const HISTOGRAM_ARRAY* histogram_ = nullptr;
    QRect box_;
};

}  // namespace app::effect_dialogs
