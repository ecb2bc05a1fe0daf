// The owner-drawn controls of the animation preview (anim_preview_dlg.h),
// each in place of a static of template 30733, drawn from the pictures of
// anim_preview_bitmaps.h. They work on the current preview dialog
// (CAnimPreviewDlg::Current()) and steer the playback worker.
//
//  - CAnimFrameView (1297): shows the frame drawn last (the worker's or the
//    dial's; 1 at first) 1:1 at its top-left corner; its first paint makes
//    the dialog the worker's client.
//  - CFrameCounter (2076): the current frame as its digits each followed by
//    one blank ("1 2 3 " for 123), centred, RGB(255, 50, 50) on black.
//  - CJogDial (2077): a 50 x 50 face with a 24 x 24 Play/Stop button at
//    (13, 13) and a knob (box (20, 4)-(27, 11) at rest). A release inside
//    the button stops (passes 1 first) or plays From..To (999 passes when
//    looping). A drag of the knob (not while playing) turns it round a
//    circle of radius 21 about (25, 25) and shows frame From + (m mod N),
//    N = To - From + 1, m = To - trunc((a + pi) x (To - From) / (2 pi)),
//    a = atan2(25 - y, x - 25); the release stops a playback and puts the
//    knob back at rest.
//  - CStepButton (Rewind 2079, Forward 2078; 29 x 17): a release inside
//    while idle shows the From or the To frame once.
//  - CLoopButton (2082; 24 x 24): a release inside toggles the loop (passes
//    999 or 1); every release sends ANIM_LOOP_STATE (state) to the dialog.
//  - CRangeBar (2083): ticks every 5 pixels, the From and To thumbs (5 x 7
//    boxes (x - 2, 0)-(x + 3, 7)). Frame to position: x = left + (right -
//    left) x (frame - 1) / (total - 1); position to frame: trunc((x - left +
//    1) x (total - 1) / (right - left + 1)) + 1, the From thumb at most To -
//    1, the To thumb at least From + 1.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

namespace app::animation {

// Puts widget in the place of parent's control id (its geometry, id and
// visibility); the placeholder is deleted. False without it.
bool replaceControl(QWidget* parent, int id, QWidget* widget);

class CAnimFrameView : public QWidget {
public:
    explicit CAnimFrameView(QWidget* parent = nullptr);
    int shownFrame() const { return frame_; }
    // Frame becomes the one shown; painted now.
    void showFrame(int frame);
    bool initialised() const { return initialised_; }
    void forget() { initialised_ = false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int frame_ = 1;
    bool initialised_ = false;
};

class CFrameCounter : public QWidget {
public:
    explicit CFrameCounter(QWidget* parent = nullptr);
    // The text painted for frame.
    static QString textFor(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CJogDial : public QWidget {
public:
    explicit CJogDial(QWidget* parent = nullptr);
    static constexpr int CENTRE = 25;
    static constexpr int RADIUS = 21;
    static QRect restKnob() { return QRect(QPoint(20, 4), QPoint(26, 10)); }
    static QRect buttonRect() { return QRect(QPoint(13, 13), QPoint(36, 36)); }
    // The frame the dial shows with the mouse at point (dial coordinates).
    static int frameAt(QPoint point, int from, int to);
    // The knob's box with the mouse at point.
    static QRect knobAt(QPoint point);
    QRect knob() const { return knob_; }
    bool dragging() const { return dragging_; }
    // The tooltip's text at point.
    QString tipAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect knob_ = restKnob();
    bool pressed_ = false;
    bool inside_ = false;
    bool dragging_ = false;
    int last_frame_ = 0;
};

class CStepButton : public QWidget {
public:
    CStepButton(bool forward, QWidget* parent = nullptr);
    bool isForward() const { return forward_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool forward_;
    bool pressed_ = false;
    bool inside_ = false;
};

class CLoopButton : public QWidget {
public:
    explicit CLoopButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
    bool inside_ = false;
};

class CRangeBar : public QWidget {
public:
    explicit CRangeBar(QWidget* parent = nullptr);
    // The slider channel's ends (bar coordinates).
    void setChannel(int left, int right);
    int left() const { return left_; }
    int right() const { return right_; }
    int positionOf(int frame, int total, bool is_from) const;
    int frameAt(int x, int total) const;
    // Both thumbs placed from the dialog's From and To.
    void placeThumbs();
    QRect fromThumb() const { return from_thumb_; }
    QRect toThumb() const { return to_thumb_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static QRect thumbAt(int x) { return QRect(QPoint(x - 2, 0), QPoint(x + 2, 6)); }
    int left_ = 0;
    int right_ = 0;
    QRect from_thumb_, to_thumb_;
    int dragged_ = 0;  // 1 From, 2 To
};

}  // namespace app::animation
