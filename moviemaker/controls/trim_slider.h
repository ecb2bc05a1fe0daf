// CTrimSlider: the bitmap-drawn position slider of the gallery and the
// effect page, one thumb and two markers (in, out) over a track; and
// CBlinkBitmap, the picture that blinks to point at the next step.
//
//  1. The track runs from 14 pixels inside the left edge to 14 inside the
//     right; L is its length. Positions are pixels along it; a value at a
//     position is minimum + (maximum - minimum) x position / L; a value is
//     placed at L x value / maximum (kept on the track).
//  2. The minimum is never below 0. The in marker never passes the out
//     marker while dragged, nor the out marker the in marker.
//  3. The in marker is drawn in the 7 pixels left of its position, the out
//     marker in the 7 right of it, the thumb centred on its position.
//  4. SetThumb with now false keeps the value pending and posts
//     WM_USER+213 to the slider itself, whose handler places it: the form
//     for other threads.
//  5. A drag posts WM_USER+204 to the parent, wParam 0 each move, 1 at the
//     release (lParam the slider's id).
//  6. The buddy label (id, 0 none) shows "%.2f" of the value (the thumb's
//     when the value given is 0) while dragging or once moved, and takes
//     the focus.
// Pictures: thumb 4032 (pure blue clear), in 4031 and out 4034 (RGB 98,
// 96, 157 clear), track 4033, drag states 4035.
//
// CBlinkBitmap: Blink (n) shows the lit picture, then the normal one, in
// turn every 300 ms (timer 50), n times lit, ending on the normal picture;
// Blink (-1) blinks until Stop; Stop ends the timer and hides it. A blink
// asked while one runs starts the count again. OnTimer is what the timer
// calls. GUI thread only (except SetThumb with now false).
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

inline constexpr int TRIM_SLIDER_MOVED = 0x400 + 204;  // WM_USER+204
inline constexpr int TRIM_SLIDER_APPLY = 0x400 + 213;  // WM_USER+213

// Draws bitmaps 4031 to 4035 into the current module.
void RegisterTrimSliderBitmaps();

class CTrimSlider : public QWidget {
public:
    static constexpr int TRACK_INSET = 14;
    static constexpr int MARKER_OFFSET = 7;

    explicit CTrimSlider(QWidget* parent = nullptr);

    // Takes the place of parent's control id (moved left by half the
    // thumb, the track bitmap's size); false without the control or a
    // picture.
    bool Create(int id, QWidget* parent, double maximum, double minimum, double value, bool markers_draggable);
    void SetBuddy(int label_id, double value);
    // 0 thumb, 1 in, 2 out.
    double ValueAt(int which) const;
    void SetThumb(double value, bool now);
    void SetThumbWhole(int value, bool now);
    void SetIn(double value);
    void SetOut(double value);
    void SetRange(double maximum, double minimum, double value, bool reset_markers);
    void Enable(bool enabled);
    void SetMarkersDraggable(bool on) { markers_draggable_ = on; }
    bool MarkersDraggable() const { return markers_draggable_; }

    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }
    int TrackLength() const { return std::max(1, width() - 2 * TRACK_INSET); }
    // Positions in pixels along the track.
    int ThumbPosition() const { return thumb_; }
    int InPosition() const { return in_; }
    int OutPosition() const { return out_; }
    bool IsDragging() const { return drag_thumb_; }
    bool HasMoved() const { return moved_; }
    QRect ThumbRect() const;
    QRect InRect() const;
    QRect OutRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int PositionOf(double value) const;
    void Follow(int x);
    void ShowBuddy(double value);
    void Tell(int w_param);

    double minimum_ = 0;
    double maximum_ = 1;
    int thumb_ = 0;
    int in_ = 0;
    int out_ = 0;
    int grab_offset_ = 0;
    bool markers_draggable_ = false;
    bool enabled_ = true;
    bool drag_thumb_ = false;
    bool drag_in_ = false;
    bool drag_out_ = false;
    bool moved_ = false;
    double pending_ = 0;
    int buddy_ = 0;
    int id_ = 0;
    QPixmap thumb_picture_;
    QPixmap in_picture_;
    QPixmap out_picture_;
    QPixmap track_;
    QPixmap drag_states_;
};

class CBlinkBitmap : public QWidget {
public:
    static constexpr int TIMER_ID = 50;
    static constexpr int TIMER_MS = 300;

    explicit CBlinkBitmap(QWidget* parent = nullptr);

    // Takes the place of parent's control id with the normal and lit
    // pictures; false without the control.
    bool Create(int id, QWidget* parent, const QPixmap& normal, const QPixmap& lit);
    // n times lit (-1: until Stop).
    void Blink(int times);
    void Stop();
    bool IsLit() const { return lit_; }
    bool IsBlinking() const { return timer_.isActive(); }
    void OnTimer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap normal_;
    QPixmap lit_picture_;
    bool lit_ = false;
    int toggles_left_ = 0;  // -1: without end
    QTimer timer_;
};
