// CEndPointsDlg: the End Points effect's dialog (template 6252, "End
// Points"), a CEffectDlg (effect_dlg.h) with the previews 1116 and 1115,
// over an END_POINTS_OP (engine/effects/tonal/end_points.h).
//
// Channel rows by the current picture's pixel type (1 with none): 1 and
// 3..5 three rows red, green, blue with the maximum 255; 13 (grey) one row,
// 255; every other type four rows cyan, magenta, yellow, black in percent
// (maximum 100), whose pairs hold the white point first.
//  - Construction: the record read; brightness percents trunc((fraction +
//    0.005) x 100); each channel value trunc(maximum x fraction).
//  - The brightness range: the two-thumb slider 1117 (0..100) with the
//    readouts 1234 and 1235; its release runs the parameter hook.
//  - "&Black Point" 1309 / "&White Point" 1308: the point edited; only its
//    edits, spins and pipette (1140 black, 1312 white) are enabled.
//  - Black point edits 1310, 1169, 1173, 1177 (spins 1311, 1170, 1174,
//    1178), white point edits 1167, 1171, 1175, 1179 (spins 1168, 1172,
//    1176, 1180), rows 1..4: each change read clamped into 0..maximum, then
//    the parameter hook (the record built and handed to the operation, the
//    preview re-rendered).
//  - Picking: a press on the enabled pipette starts it; every move reads the
//    pixel under the pointer (from the program's own windows; a pixel that
//    cannot be read changes nothing) into the selected point's rows (RGB
//    bytes; grey trunc(grey x 255); CMYK trunc(ink x 100)) and runs the
//    parameter hook; the release ends it.
//  - OK checks black rows 3, 2, 1, 4, then white rows 3, 2, 1, 4 against
//    0..maximum (range message 4023, nearer bound).
//
// GUI thread only.
#pragma once

#include <QRect>

#include <array>
#include <memory>

#include "app/effect_dialogs/effect_dlg.h"

class CRangeSlider;
class END_POINTS_OP;

namespace app::effect_dialogs {

class CEndPointsDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6252;
    static constexpr int ID_BRIGHTNESS = 1117;
    static constexpr int ID_LOW_READOUT = 1234;
    static constexpr int ID_HIGH_READOUT = 1235;
    static constexpr int ID_BLACK = 1309;
    static constexpr int ID_WHITE = 1308;
    static constexpr int ID_BLACK_PIPETTE = 1140;
    static constexpr int ID_WHITE_PIPETTE = 1312;
    static constexpr int BLACK_EDITS[4] = {1310, 1169, 1173, 1177};
    static constexpr int WHITE_EDITS[4] = {1167, 1171, 1175, 1179};
    static constexpr int ROW_LABELS[4] = {1128, 1129, 1130, 1131};
    static constexpr int CURSOR_PICKING = PipetteDrag::CURSOR_PICKING;
    static constexpr int CURSOR_OVER_PIPETTE = PipetteDrag::CURSOR_OVER_PIPETTE;

    CEndPointsDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CEndPointsDlg() override;
    const char* GetClassName() const override { return "CEndPointsDlg"; }

    int maximum() const { return maximum_; }
    int rows() const { return rows_; }
    int selector() const { return selector_; }
    int black(int row) const { return black_[static_cast<std::size_t>(row)]; }
    int white(int row) const { return white_[static_cast<std::size_t>(row)]; }
    int lowPercent() const { return low_; }
    int highPercent() const { return high_; }
    bool isPicking() const { return pipette_.picking(); }
    // The visible pipette's rectangle in the dialog.
    QRect pipetteRect() const;
    // The colour picked (red, green, blue 0..255) into the selected point.
    void PickColor(int red, int green, int blue);

    void UpdateParams() override;

protected:
    bool initDialog() override;
    bool CheckFields() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void enableBySelector();
    void writeEdits();
    void OnEdit(bool white_point, int row);
    bool cmyk() const { return rows_ == 4; }

    END_POINTS_OP* end_points_ = nullptr;
    int pixel_type_ = 1;
    int maximum_ = 255;
    int rows_ = 3;
    int selector_ = 1;
    int low_ = 0, high_ = 100;
    std::array<int, 4> black_{};
    std::array<int, 4> white_{};
    PipetteDrag pipette_;
    bool writing_ = false;
    std::unique_ptr<CVLIntEdit> edits_[2][4];
    CRangeSlider* brightness_ = nullptr;
};

// Registers the pipette face (bitmap 6172) the picking dialogs show, and
// their cursors 220 (picking) and 221 (over the pipette).
inline constexpr int BITMAP_PIPETTE = 6172;
void registerPipetteBitmap();

}  // namespace app::effect_dialogs
