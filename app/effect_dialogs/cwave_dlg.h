// CCWaveDlg: the CWave effect's dialog (template 6487, "CWave"), a
// CEffectDlg (effect_dlg.h) with the previews 1116 and 1115, and its round
// editor CCWaveShapeCtrl (164 x 164 pixels, id 2371).
//
// One closed profile of eight knots on rays 45 degrees apart (knot k at
// k x 45 degrees counter-clockwise from the right; 45 degrees is taken as
// 0.7853975 radians), each knot's value its distance in pixels from the rest
// circle of radius 41 (0.25 of the dial): -36 (the inner circle, radius 5)
// to 41 (the outer circle, radius 82). A record never set opens as the rest
// circle.
//  - Construction: (operation, parent, apply allowed, stroke operation or
//    null).
//  - Knots are dragged along their rays (hand cursor 291 over a knot):
//    plain, the knot; CTRL, the knot and the opposite one (k + 4 mod 8);
//    SHIFT, all eight by the same amount, stopping when one reaches a bound.
//    The operation is written on the release.
//  - Edits 1005, 1010, 1029, 1030, 2225, 1015, 2227, 1017 (knots 0..7) with
//    spins; a value typed is clamped silently; OK checks -36..41.
//  - "Clockwise" 2410 and "Counter Clockwise" 2409 (arrows 6497, 6496) move
//    every value one knot back or on; "&Reset" 2193 (its text beside bitmap
//    6485) the rest circle; smooth toggle 1328 (6267 smooth, 6268 straight);
//    combo 2408 "Offset", "Compress", "Compress/Stretch".
// The dial draws into an off-screen image and copies it in one paint.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>

#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/wave_dlg.h"
#include "engine/geometry/curves/tone_curve.h"

class CNotifySpinButton;
class WAVE_C_OP;

namespace app::effect_dialogs {

class CCWaveDlg;

class CCWaveShapeCtrl : public CKnotFace {
public:
    static constexpr int SIDE = 164;
    explicit CCWaveShapeCtrl(CCWaveDlg* owner);
    void render() override;

private:
    CCWaveDlg* owner_;
};

class CCWaveDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6487;
    static constexpr int ID_DIAL = 2371;
    static constexpr int ID_SMOOTH = 1328;
    static constexpr int ID_MODE = 2408;
    static constexpr int ID_CLOCKWISE = 2410;
    static constexpr int ID_COUNTER_CLOCKWISE = 2409;
    static constexpr int ID_RESET = 2193;
    static constexpr int CURSOR_HAND = 291;
    static constexpr int KNOTS = 8;
    static constexpr int LOW = -36;
    static constexpr int HIGH = 41;
    static constexpr int EDIT_IDS[KNOTS] = {1005, 1010, 1029, 1030, 2225, 1015, 2227, 1017};
    static constexpr int SPIN_IDS[KNOTS] = {1004, 1009, 1012, 2184, 2228, 2229, 2230, 1018};

    CCWaveDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CCWaveDlg() override;
    const char* GetClassName() const override { return "CCWaveDlg"; }

    int value(int knot) const { return values_[knot]; }
    const ToneCastChannelSpec& record() const { return record_; }
    bool smooth() const { return smooth_ != 0; }
    QRect dialRect() const { return dial_rect_; }
    // The knot's centre on the dial (truncated).
    QPoint knotCentre(int knot) const;
    QRect hitRect(int knot) const { return hits_[knot]; }
    void setHitRect(int knot, const QRect& rect) { hits_[knot] = rect; }
    CCWaveShapeCtrl* dial() const { return dial_; }
    bool isDragging() const { return dragging_ != 0; }
    // The rest circle's record.
    static ToneCastChannelSpec restCircle();

protected:
    bool initDialog() override;
    bool CheckFields() override;
    void UpdateParams() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setKnot(int knot, int value);
    void writeEdit(int knot);
    void OnEdit(int knot);
    void OnTurn(int step);
    void OnReset();
    void OnSmooth();
    // The smooth toggle's face for the smooth flag (6267 smooth, 6268 straight).
    void showSmooth();
    void OnMode();
    void repaintDial();
    void dragTo(QPointF point, Qt::KeyboardModifiers keys);

    ToneCastChannelSpec record_;
    CCWaveShapeCtrl* dial_ = nullptr;
    int dragged_knot_ = 0;
    std::int32_t mode_ = 2;
    QRect dial_rect_;
    QRect hits_[KNOTS];
    std::int32_t smooth_ = 1;
    int guard_ = 1;
    int dragging_ = 0;
    WAVE_C_OP* wave_ = nullptr;
    std::unique_ptr<CVLIntEdit> edits_[KNOTS];
    CNotifySpinButton* spins_[KNOTS] = {};
    int values_[KNOTS] = {};
    bool attached_ = false;
};

}  // namespace app::effect_dialogs
