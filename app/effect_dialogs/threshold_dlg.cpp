#include "app/effect_dialogs/threshold_dlg.h"

#include <QPainter>
#include <QPaintEvent>

#include "app/controls/numeric_edits.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/effects/tonal/threshold.h"

namespace app::effect_dialogs {

CThresholdDlg::CThresholdDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      threshold_(dynamic_cast<CONVERT_TO_BW_OP*>(op)) {
    std::int32_t level = 125;
    if (threshold_) {
        histogram_ = threshold_->viewHistogram();
        threshold_->viewThreshold(nullptr, &level);
    }
    addField(ID_LEVEL, ID_LEVEL_SLIDER, true, 0, 255, level, [this](int value) {
        if (threshold_) threshold_->setThreshold(value);
    });
}

CThresholdDlg::~CThresholdDlg() = default;

bool CThresholdDlg::initDialog() {
    if (!CIntFieldsDlg::initDialog()) return false;
    if (QWidget* place = control(ID_HISTOGRAM_PLACE)) {
        box_ = QRect(place->geometry().topLeft(), QSize(128, 128));
        place->hide();
    }
    return true;
}

void CThresholdDlg::DrawHistogram(QPainter& painter, const QRect& box, const HISTOGRAM_ARRAY* histogram) {
    if (!histogram) return;
    long peak_level = 0;
    const long peak = histogram->viewMaxCombinedCount(&peak_level);
    if (peak <= 0) return;
    const double scale = 128.0 / static_cast<double>(peak);
    const long first = peak_level % 2;
    const int bottom = box.top() + 129;
    for (int i = 0; i <= 254; i += 2) {
        const int x = box.left() + 2 + i / 2;
        long count = 0;
        histogram->viewCombinedCount(first + i, count);
        if (count == 0) continue;
        const int height = static_cast<int>(static_cast<double>(count) * scale);
        // The end point is not drawn: height pixels upward from the bottom.
        if (height > 0) painter.drawLine(x, bottom, x, bottom - height + 1);
    }
}

void CThresholdDlg::paintEvent(QPaintEvent* event) {
    CIntFieldsDlg::paintEvent(event);
    if (box_.isNull()) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    DrawHistogram(painter, box_, histogram_);
    // A bump edge around the box grown by 2 pixels: raised outside, sunken
    // inside.
    const QRect edge = box_.adjusted(-2, -2, 2, 2);
    const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
    painter.setPen(light);
    painter.drawRect(edge.adjusted(0, 0, -1, -1));
    painter.setPen(dark);
    painter.drawRect(edge.adjusted(1, 1, 0, 0));
}

}  // namespace app::effect_dialogs
