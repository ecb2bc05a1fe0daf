// CWaveDlg: the Wave effect's dialog (template 6478, "Wave"), a CEffectDlg
// (effect_dlg.h) with the previews 1116 and 1115, and its editing square
// CWaveShapeCtrl (228 x 228 pixels, id 2371).
//
// Two profiles of seven knots 38 pixels apart: the first laid along the
// horizontal axis, its knots moved up and down (value h, row 114 - h), the
// second along the vertical axis, moved left and right (value v, column
// v + 114); values -114..114; y = (114 - h) / 228 and (v + 114) / 228, and
// back rounded half away from zero. A record never set (no points) opens as
// seven knots at 0.5 with its base line at 114.
//  - Construction: (operation, parent, apply allowed, stroke operation or
//    null, seamless override: 1 on, 0 off, any other value the operation's).
//  - Knots are dragged on the square (hand cursor 291 over a knot): plain,
//    the knot follows the pointer (pinned at -114..114); SHIFT, the whole
//    profile moves, stopping when a knot reaches a bound, its base line with
//    it; CTRL, the profile scales about its base line (nothing for a knot on
//    it). The operation is written on the release.
//  - Edits 2376 + 2i (first) and 2390 + 2i (second) with spins: a value
//    typed is clamped silently (the text stays); OK checks -114..114.
//  - Combo 2408 "Offset", "Compress", "Compress/Stretch"; "Symmetric"
//    2372; "Seamless Edges" 2373 zeroes and locks knots 0 and 6 of both
//    profiles; smooth toggle 1328 (bitmaps 6267 smooth, 6268 straight); the
//    pad 2197 "L", 2194 "R", 2195 "U", 2196 "D" (arrows 6501, 6502, 6500,
//    6499) turns the editable values one knot; "Reset &H." 2193 and
//    "Reset &V." 2191.
// The square draws into an off-screen image and copies it in one paint.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "app/effect_dialogs/effect_dlg.h"
#include "engine/geometry/curves/tone_curve.h"

class QPainter;

class CNotifySpinButton;
class WAVE_OP;

namespace app::effect_dialogs {

class CWaveDlg;

// The face both knot editors (this square and the CWave's dial) draw on: an
// off-screen image of side x side pixels that each paint renders afresh and
// copies in one go; the mouse work is the owning dialog's.
class CKnotFace : public QWidget {
public:
    // The off-screen image as last drawn.
    const QImage& image() const { return image_; }
    // Draws the face into the off-screen image.
    virtual void render() = 0;

protected:
    CKnotFace(QWidget* owner, int side);
    // Fills the face with the button colour and draws its sunken edge.
    void drawSunkenFace(QPainter& painter) const;
    void paintEvent(QPaintEvent* event) override;

    QImage image_;
};

class CWaveShapeCtrl : public CKnotFace {
public:
    static constexpr int SIDE = 228;
    explicit CWaveShapeCtrl(CWaveDlg* owner);
    // Draws the square into the off-screen image (the hit rectangles into
    // the owner).
    void render() override;

private:
    CWaveDlg* owner_;
};

class CWaveDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6478;
    static constexpr int ID_SQUARE = 2371;
    static constexpr int ID_SMOOTH = 1328;
    static constexpr int ID_MODE = 2408;
    static constexpr int ID_SYMMETRIC = 2372;
    static constexpr int ID_SEAMLESS = 2373;
    static constexpr int ID_FIRST_EDIT = 2376;
    static constexpr int ID_SECOND_EDIT = 2390;
    static constexpr int ID_LEFT = 2197;
    static constexpr int ID_RIGHT = 2194;
    static constexpr int ID_UP = 2195;
    static constexpr int ID_DOWN = 2196;
    static constexpr int ID_RESET_H = 2193;
    static constexpr int ID_RESET_V = 2191;
    static constexpr int CURSOR_HAND = 291;
    static constexpr int KNOTS = 7;
    static constexpr int SPACING = 38;
    static constexpr int LIMIT = 114;

    CWaveDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op, int seamless_override);
    ~CWaveDlg() override;
    const char* GetClassName() const override { return "CWaveDlg"; }

    // ----- State (first profile: 0, second: 1)
    int value(int profile, int knot) const { return values_[profile][knot]; }
    int baseLine(int profile) const { return base_[profile]; }
    const ToneCastChannelSpec& record(int profile) const { return records_[profile]; }
    bool seamless() const { return seamless_ != 0; }
    bool smooth() const { return smooth_ != 0; }
    int firstEditable() const { return first_; }
    int endEditable() const { return end_; }
    // The knot's centre on the square.
    QPoint knotCentre(int profile, int knot) const;
    // Hit rectangles in dialog client coordinates, written at each paint.
    QRect hitRect(int profile, int knot) const { return hits_[profile][knot]; }
    QRect squareRect() const { return square_rect_; }
    CWaveShapeCtrl* square() const { return square_; }
    bool isDragging() const { return dragging_ != 0; }

    void setHitRect(int profile, int knot, const QRect& rect) { hits_[profile][knot] = rect; }

protected:
    bool initDialog() override;
    bool CheckFields() override;
    void UpdateParams() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setKnot(int profile, int knot, int value);
    void writeEdit(int profile, int knot);
    void enableEnds(bool enable);
    void OnEdit(int profile, int knot);
    void OnRotate(int profile, int step);
    void OnReset(int profile);
    void OnSmooth();
    // The smooth toggle's face for the smooth flag (6267 smooth, 6268 straight).
    void showSmooth();
    void OnSymmetric();
    void OnSeamless();
    void OnMode();
    void repaintSquare();
    void dragTo(QPoint point, Qt::KeyboardModifiers keys);

    WAVE_OP* wave_ = nullptr;
    int dragged_knot_ = 0;
    std::array<int, 2> base_{LIMIT, LIMIT};
    int first_ = 0;
    int end_ = KNOTS;
    std::int32_t mode_ = 2;
    std::int32_t smooth_ = 1;
    std::int32_t symmetric_ = 0;
    std::int32_t seamless_ = 0;
    int guard_ = 1;  // 0 while the dialog writes the knot edits
    int dragging_ = 0;
    int dragged_profile_ = 0;
    float ratios_[2][KNOTS] = {};
    int last_distance_ = -1;  // of the pointer from the base line, in a scaling drag
    QRect square_rect_;
    QRect hits_[2][KNOTS];
    CWaveShapeCtrl* square_ = nullptr;
    std::array<ToneCastChannelSpec, 2> records_;
    std::unique_ptr<CVLIntEdit> edits_[2][KNOTS];
    CNotifySpinButton* spins_[2][KNOTS] = {};
    int values_[2][KNOTS] = {};
    bool attached_ = false;
};

}  // namespace app::effect_dialogs
