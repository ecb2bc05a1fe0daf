/*
 * Draws the preview dialog's custom controls and turns mouse input on them into playback commands
 * and changes to the dialog's range and loop setting. The widgets keep little more than their own
 * press, drag and placement state; range, speed and loop are read from CAnimPreviewDlg::Current()
 * when an event needs them, and a missing dialog is tolerated. Playing goes through the shared
 * playback worker, while a drag of the jog knob draws its frames directly. A press that starts an
 * action grabs the mouse, so the matching release reaches the same widget even when the pointer
 * has left it.
 */
#include "app/animation/anim_preview_controls.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "app/animation/anim_playback.h"
#include "app/animation/anim_preview_bitmaps.h"
#include "app/animation/anim_preview_dlg.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace app::animation {

// On false the widget is left untouched and still belongs to the caller; on true the parent owns
// it and the old control is gone.
bool replaceControl(QWidget* parent, int id, QWidget* widget) {
    QWidget* item = parent ? platform::ui::findControl(parent, id) : nullptr;
    if (!item || item == parent || item == widget) return false;
    // Everything needed from the old control is read before it is deleted. mapTo gives the
    // position in the parent's coordinates even when the control sits inside a nested container.
    const QRect place(item->mapTo(parent, QPoint(0, 0)), item->size());
    // isHidden tells whether the control itself was hidden; isVisible would also be false merely
    // because the parent is not on screen yet.
    const bool hidden = item->isHidden();
    const bool enabled = item->isEnabled();
    delete item;
    widget->setParent(parent);
    widget->setGeometry(place);
    platform::ui::setControlId(widget, id);
    widget->setEnabled(enabled);
    // Comes after setParent, since changing the parent hides a widget.
    widget->setVisible(!hidden);
    return true;
}

// ----- CAnimFrameView

CAnimFrameView::CAnimFrameView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, true); }

// repaint paints before it returns, whereas update would leave the drawing to a later pass of the
// event loop.
void CAnimFrameView::showFrame(int frame) {
    frame_ = frame;
    repaint();
}

void CAnimFrameView::paintEvent(QPaintEvent*) {
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    if (!initialised_ && dlg) {
        // The first paint sets the playback up for this preview.
        initialised_ = true;
        // Without a client, a start finds no frames and plays nothing. The flag is raised before
        // this call because changing the client can stop a run, which serves GUI events, and a
        // nested paint must not come back here.
        SetAnimPlaybackClient(dlg);
    }
    QPainter p(this);
    const QImage* frame = dlg ? dlg->FrameBitmap(frame_) : nullptr;
    if (!frame) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // The widget is marked opaque, so Qt does not clear it first: whatever the frame leaves
    // uncovered has to be painted here. A larger frame is simply clipped.
    if (frame->width() < width() || frame->height() < height()) p.fillRect(rect(), Qt::black);
    p.drawImage(0, 0, *frame);
}

// ----- CFrameCounter

CFrameCounter::CFrameCounter(QWidget* parent) : QWidget(parent) {}

// Spaces the digits out for the counter, one space after each character: 120 becomes "1 2 0 ".
QString CFrameCounter::textFor(int frame) {
    QString text;
    for (const QChar c : QString::number(frame)) {
        text += c;
        text += QLatin1Char(' ');
    }
    return text;
}

void CFrameCounter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    p.setPen(QColor(255, 50, 50));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, textFor(dlg ? dlg->currentFrame() : 0));
}

// ----- CJogDial

CJogDial::CJogDial(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

// Maps the pointer's direction from the dial's centre to a frame, rising clockwise; the distance
// does not matter. The angle is scaled from a full turn to the length of the range, cut to a whole
// number and subtracted from to, then wrapped into the range. With 1 to 10, straight up gives 10 -
// 6 = 4, 4 % 10 = 4 and so frame 5; straight right gives 10 - 4 = 6 and frame 7.
int CJogDial::frameAt(QPoint point, int from, int to) {
    const double a = std::atan2(static_cast<double>(CENTRE - point.y()), static_cast<double>(point.x() - CENTRE));
    const int n = to - from + 1;
    // Guards the remainder below against a zero divisor, which a to of from - 1 would give.
    if (n <= 0) return from;
    const int m = to - static_cast<int>((a + 3.1415926535) * (to - from) * 0.15915494309644432);
    int r = m % n;
    // In C++ the remainder takes the sign of the dividend, so a negative m needs lifting back into
    // 0 to n - 1.
    if (r < 0) r += n;
    return std::clamp(from + r, from, std::max(from, to));
}

// Puts the knob on a circle of RADIUS in the pointer's direction, however far away the pointer is.
// The quarter turn added to the angle makes the sine the horizontal part and the cosine the
// vertical one, with y growing downwards.
QRect CJogDial::knobAt(QPoint point) {
    const double a = std::atan2(static_cast<double>(CENTRE - point.y()), static_cast<double>(point.x() - CENTRE));
    const double b = a + 1.57079632675;
    const int px = CENTRE - static_cast<int>(-RADIUS * std::sin(b));
    const int py = CENTRE - static_cast<int>(-RADIUS * std::cos(b));
    // Both corners of this QRect constructor are inclusive, so -4 to +3 makes 8 pixels, the size
    // of the knob picture.
    return QRect(QPoint(px - 4, py - 4), QPoint(px + 3, py + 3));
}

QString CJogDial::tipAt(QPoint point) const {
    return buttonRect().contains(point) ? QStringLiteral("Play/Stop") : QStringLiteral("Frame Jog Dial");
}

// The tip depends on the spot under the pointer, so it is chosen per request instead of being set
// once with setToolTip.
bool CJogDial::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), tipAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}

void CJogDial::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, animPreviewBitmap(BMP_JOG_FACE));
    const bool playing = IsAnimPlaying();
    const bool shown_pressed = pressed_ && inside_;
    int button = playing ? (shown_pressed ? BMP_STOP_PRESSED : BMP_STOP) : (shown_pressed ? BMP_PLAY_PRESSED : BMP_PLAY);
    p.drawImage(buttonRect().topLeft(), animPreviewBitmap(button));
    // The knob is left out during a run, matching the press handler, which refuses to grab it
    // then.
    if (!playing) p.drawImage(knob_.topLeft(), animPreviewBitmap(ICON_KNOB));
}

void CJogDial::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    if (buttonRect().contains(at)) {
        pressed_ = true;
        inside_ = true;
        grabMouse();
        repaint();
        return;
    }
    if (!IsAnimPlaying() && knob_.adjusted(-1, -1, 1, 1).contains(at)) {
        dragging_ = true;
        // Frames count from 1, so 0 matches none and the first move of a drag draws its frame.
        last_frame_ = 0;
        grabMouse();
    }
}

void CJogDial::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (pressed_) {
        const bool inside = buttonRect().contains(at);
        if (inside != inside_) {
            inside_ = inside;
            repaint();
        }
        return;
    }
    // Mouse tracking is on, so moves arrive with no button held as well; they end here.
    if (!dragging_) return;
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    if (!dlg) return;
    knob_ = knobAt(at);
    const int frame = frameAt(at, dlg->from(), dlg->to());
    repaint();
    // The knob follows every move, but a frame is drawn and reported once until the pointer
    // reaches another one.
    if (frame == last_frame_) return;
    last_frame_ = frame;
    dlg->DrawFrame(frame);
    // Reports the frame the way the worker does, as pass 1, though no run is active.
    platform::ui::sendMessage(dlg, ANIM_FRAME_SHOWN, frame, 1);
}

void CJogDial::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    releaseMouse();
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    if (pressed_) {
        // Cleared before the stop below, which can serve GUI events: a paint during that wait must
        // not show the button as held.
        pressed_ = false;
        const bool inside = buttonRect().contains(event->position().toPoint());
        inside_ = false;
        if (inside && dlg) {
            if (IsAnimPlaying()) {
                animPlayback().passes.store(1);
                StopAnimPlayback();
            } else {
                knob_ = restKnob();
                // The dialog's to is the last frame itself, while the run's end is exclusive: a
                // range of 1 to 10 starts as 1 and 11.
                StartAnimPlayback(dlg->from(), dlg->to() + 1, dlg->loop() ? ANIM_LOOP_PASSES : 1, dlg->speed(),
                                  ANIM_DIRECTION_FORWARD);
            }
        }
        // With frames to play, StartAnimPlayback marks the run as playing before its worker
        // begins, so this repaint need not wait for the thread to show Stop.
        repaint();
        return;
    }
    if (dragging_) {
        dragging_ = false;
        if (IsAnimPlaying()) StopAnimPlayback();
        knob_ = restKnob();
        repaint();
    }
}

// ----- CStepButton

CStepButton::CStepButton(bool forward, QWidget* parent) : QWidget(parent), forward_(forward) {
    setToolTip(forward ? QStringLiteral("Forward") : QStringLiteral("Rewind"));
}

void CStepButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool down = pressed_ && inside_;
    const int id = forward_ ? (down ? BMP_FORWARD_PRESSED : BMP_FORWARD) : (down ? BMP_REWIND_PRESSED : BMP_REWIND);
    p.drawImage(0, 0, animPreviewBitmap(id));
}

void CStepButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    inside_ = true;
    grabMouse();
    repaint();
}

void CStepButton::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != inside_) {
        inside_ = inside;
        repaint();
    }
}

void CStepButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    releaseMouse();
    pressed_ = false;
    const bool inside = rect().contains(event->position().toPoint());
    repaint();
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    if (!inside || !dlg || IsAnimPlaying()) return;
    // Jumps to an end of the chosen range, not by one frame: with 3 to 8, Forward shows frame 8
    // and Rewind frame 3. Each is a one-frame run through the worker, so the usual shown and ended
    // notifications follow.
    const int frame = forward_ ? dlg->to() : dlg->from();
    StartAnimPlayback(frame, frame + 1, 1, 30, ANIM_DIRECTION_FORWARD);
}

// ----- CLoopButton

CLoopButton::CLoopButton(QWidget* parent) : QWidget(parent) { setToolTip(QStringLiteral("Loop On/Off")); }

void CLoopButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    bool on = dlg && dlg->loop();
    // While held, the button previews the state a release here would bring; dragging off it
    // returns to the present one.
    if (pressed_ && inside_) on = !on;
    p.drawImage(0, 0, animPreviewBitmap(on ? BMP_LOOP_ON : BMP_LOOP_OFF));
}

void CLoopButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    inside_ = true;
    grabMouse();
    repaint();
}

void CLoopButton::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != inside_) {
        inside_ = inside;
        repaint();
    }
}

void CLoopButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    releaseMouse();
    pressed_ = false;
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    if (!dlg) return;
    if (rect().contains(event->position().toPoint())) {
        dlg->SetLoop(!dlg->loop());
        // The worker reads passes before each pass, so the change reaches a run under way:
        // switching off lets the current pass finish and then ends the run.
        animPlayback().passes.store(dlg->loop() ? ANIM_LOOP_PASSES : 1);
    }
    repaint();
    // Sent after a release outside the button too, carrying the unchanged state.
    platform::ui::sendMessage(dlg, ANIM_LOOP_STATE, dlg->loop() ? 1 : 0, 0);
}

// ----- CRangeBar

CRangeBar::CRangeBar(QWidget* parent) : QWidget(parent) { setToolTip(QStringLiteral("From/To Slider")); }

void CRangeBar::setChannel(int left, int right) {
    left_ = left;
    right_ = right;
    placeThumbs();
}

// Spreads the frames evenly from left_ to right_. With a channel of 10 to 110 and 11 frames, frame
// 6 lands at 10 + 100 * 5 / 10 = 60. Fewer than two frames would divide by zero or less, so the
// thumbs go to the two ends instead.
int CRangeBar::positionOf(int frame, int total, bool is_from) const {
    if (total < 2) return is_from ? left_ : right_;
    return left_ + (right_ - left_) * (frame - 1) / (total - 1);
}

// The way back from x to a frame. Counting both end pixels makes the right end give exactly the
// last frame: with 10 to 110 and 11 frames, 110 gives 101 * 10 / 101 + 1 = 11, and 60 gives 510 /
// 101 + 1 = 6.
int CRangeBar::frameAt(int x, int total) const {
    x = std::clamp(x, left_, std::max(left_, right_));
    const int span = right_ - left_ + 1;
    if (span <= 0) return 1;
    const int frame = (x - left_ + 1) * (total - 1) / span + 1;
    return std::clamp(frame, 1, std::max(1, total));
}

// Painting and hit testing use the rectangles stored here, so this has to run again whenever from,
// to, the total or the channel changes.
void CRangeBar::placeThumbs() {
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    const int total = dlg ? dlg->total() : 1;
    from_thumb_ = thumbAt(positionOf(dlg ? dlg->from() : 1, total, true));
    to_thumb_ = thumbAt(positionOf(dlg ? dlg->to() : 1, total, false));
    update();
}

void CRangeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(206, 206, 206));
    p.setPen(QColor(80, 80, 80));
    for (int x = left_; x <= right_; x += 5) p.drawLine(x, height() - 3, x, height() - 1);
    p.drawImage(from_thumb_.topLeft(), animPreviewBitmap(BMP_FROM_THUMB));
    p.drawImage(to_thumb_.topLeft(), animPreviewBitmap(BMP_TO_THUMB));
}

void CRangeBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // The To thumb first: at the bar's left end both overlap and only To
    // can move right.
    if (to_thumb_.contains(at)) dragged_ = 2;
    else if (from_thumb_.contains(at)) dragged_ = 1;
    if (dragged_) grabMouse();
}

// dragged_ is 0 for no drag, 1 for From and 2 for To.
void CRangeBar::mouseMoveEvent(QMouseEvent* event) {
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    if (!dragged_ || !dlg) return;
    int frame = frameAt(event->position().toPoint().x(), dlg->total());
    if (dragged_ == 1) {
        // Keeps From below To; the lower bound comes second so that it wins when To is 1.
        frame = std::min(frame, dlg->to() - 1);
        frame = std::max(frame, 1);
        if (frame != dlg->from()) dlg->SetFromValue(frame);
    } else {
        frame = std::max(frame, dlg->from() + 1);
        // The upper bound never falls below from + 1, so limiting to the total cannot push To back
        // onto From.
        frame = std::min(frame, std::max(dlg->total(), dlg->from() + 1));
        if (frame != dlg->to()) dlg->SetToValue(frame);
    }
}

void CRangeBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragged_ || event->button() != Qt::LeftButton) return;
    releaseMouse();
    CAnimPreviewDlg* dlg = CAnimPreviewDlg::Current();
    if (dlg) {
        // The moved value limits the opposite one, so a From drag refreshes To's range and a To
        // drag refreshes From's. This must precede clearing dragged_.
        if (dragged_ == 1) dlg->ResetToSpinRange();
        else dlg->ResetFromSpinRange();
    }
    dragged_ = 0;
}

}  // namespace app::animation
