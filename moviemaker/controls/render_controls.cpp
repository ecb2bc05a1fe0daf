/*
 * Draws the pictures for a busy animation and a progress bar, and implements the two widgets that
 * show them. RegisterRenderControlBitmaps supplies the bitmaps that each Create loads once, so it
 * has to come first; painting then uses the loaded copies. The preview switches between busy
 * pictures stepped by a timer and a frame it holds, while the bar keeps a fill width in pixels
 * that SetPos can only raise until Reset.
 */
#include "moviemaker/controls/render_controls.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "moviemaker/controls/state_bitmap_button.h"
#include "platform/ui/resources.h"

namespace {

constexpr int BUSY_FIRST = 4143;
constexpr int BAR_BACKGROUND = 4162;
constexpr int BAR_FILL = 4163;
constexpr int BAR_WIDTH = 404;
constexpr int BAR_HEIGHT = 27;

// A reel turning: picture n has its bright spoke n fifths of a turn on.
QPixmap busyPicture(int n) {
    QPixmap pixmap(CRenderPreviewCtrl::BUSY_WIDTH, CRenderPreviewCtrl::BUSY_HEIGHT);
    pixmap.fill(QColor(0, 0, 0));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(80, 60);
    painter.setPen(QPen(QColor(90, 110, 170), 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), 40, 40);
    for (int i = 0; i < 5; ++i) {
        painter.save();
        // The bright disc, i = 0, stands at 72 x n degrees: 144 for picture 2. Picture 4 has it at
        // 288, so going back to picture 0 is one more even step.
        painter.rotate(72.0 * (i + n));
        painter.setBrush(i == 0 ? QColor(255, 210, 90) : QColor(60, 80, 140));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(0, -24), 9, 9);
        painter.restore();
    }
    return pixmap;
}

QPixmap barBackground() {
    QPixmap pixmap(BAR_WIDTH, BAR_HEIGHT);
    pixmap.fill(QColor(38, 56, 104));
    QPainter painter(&pixmap);
    painter.setPen(QColor(150, 170, 220));
    painter.setBrush(QColor(20, 28, 52));
    // The pen adds a pixel to the width, so the outline runs from x = 44 to 44 + 315 = 359, one
    // pixel clear of the fill's 46 to 357.
    painter.drawRect(CRenderProgressBar::FILL_X - 2, CRenderProgressBar::FILL_Y - 2,
                     CRenderProgressBar::FULL_WIDTH + 3, CRenderProgressBar::FILL_HEIGHT + 3);
    return pixmap;
}

QPixmap barFill() {
    QPixmap pixmap(5, CRenderProgressBar::FILL_HEIGHT);
    QPainter painter(&pixmap);
    for (int y = 0; y < CRenderProgressBar::FILL_HEIGHT; ++y) {
        // The middle row is brightest: 255 at y = 5, falling to 165 at rows 0 and 10.
        const int shade = 255 - std::abs(y - 5) * 18;
        painter.setPen(QColor(shade, shade * 4 / 5, 60));
        painter.drawLine(0, y, 4, y);
    }
    return pixmap;
}

}  // namespace

void RegisterRenderControlBitmaps() {
    using platform::ui::registerBitmap;
    for (int i = 0; i < 5; ++i) registerBitmap(BUSY_FIRST + i, [i] { return busyPicture(i); });
    registerBitmap(BAR_BACKGROUND, barBackground);
    registerBitmap(BAR_FILL, barFill);
}

// --- CRenderPreviewCtrl ---

CRenderPreviewCtrl::CRenderPreviewCtrl(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(TIMER_MS);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

bool CRenderPreviewCtrl::Create(int id, QWidget* parent, int x, int y, int width, int height) {
    if (!ReplaceControl(parent, id, this)) return false;
    setGeometry(x, y, width, height);
    for (int i = 0; i < 5; ++i) busy_images_[static_cast<std::size_t>(i)] = platform::ui::loadBitmap(BUSY_FIRST + i);
    return true;
}

void CRenderPreviewCtrl::SetBusy(bool busy) {
    if (busy && !busy_) {
        busy_ = true;
        // -1 means no busy picture is due yet: paintEvent draws nothing until the first tick, 150
        // ms later, makes it 0. A repeated SetBusy(true) does not come here, so the animation runs
        // on.
        busy_picture_ = -1;
        timer_.start();
    } else if (!busy && busy_) {
        busy_ = false;
        timer_.stop();
    }
    update();
}

void CRenderPreviewCtrl::OnTimer() {
    if (!busy_) return;
    busy_picture_ = busy_picture_ >= 4 ? 0 : busy_picture_ + 1;
    update();
}

void CRenderPreviewCtrl::SetFrame(QImage* frame) {
    // reset deletes the frame held before, so the caller must hand over a heap object of its own
    // and not the one already held.
    frame_.reset(frame);
    update();
}

QRect CRenderPreviewCtrl::viewFrameRect() const {
    if (!frame_ || frame_->isNull()) return {};
    int w = frame_->width(), h = frame_->height();
    if (w > 320 || h > 240) {
        // A 640 x 360 frame gives min(0.5, 0.667) = 0.5 and is drawn at 320 x 180.
        const double f = std::min(320.0 / w, 240.0 / h);
        w = static_cast<int>(w * f);
        h = static_cast<int>(h * f);
    }
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void CRenderPreviewCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (busy_) {
        if (busy_picture_ < 0) return;
        painter.drawPixmap((width() - BUSY_WIDTH) / 2, (height() - BUSY_HEIGHT) / 2,
                           busy_images_[static_cast<std::size_t>(busy_picture_)]);
        return;
    }
    const QRect target = viewFrameRect();
    if (target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != frame_->size());
    painter.drawImage(target, *frame_);
}

// --- CRenderProgressBar ---

CRenderProgressBar::CRenderProgressBar(QWidget* parent) : QWidget(parent) {}

bool CRenderProgressBar::Create(int id, QWidget* parent, int x, int y) {
    if (!ReplaceControl(parent, id, this)) return false;
    background_ = platform::ui::loadBitmap(BAR_BACKGROUND);
    fill_ = platform::ui::loadBitmap(BAR_FILL);
    setGeometry(x, y, background_.width(), background_.height());
    return true;
}

void CRenderProgressBar::Reset(int steps) {
    fill_width_ = 0;
    steps_ = steps;
    update();
}

int CRenderProgressBar::SetPos(int done, double fraction) {
    if (steps_ <= 0) return 0;
    // With 4 steps, done 1 and fraction 0.5 give 1.5 x 312 / 4 = 117 pixels. A result not beyond
    // the present fill changes nothing and returns 0.
    const int pos = static_cast<int>((done + fraction) * FULL_WIDTH / steps_);
    if (pos <= fill_width_) return 0;
    // The strip starts at the old width, so this must come before fill_width_ takes the new one.
    update(QRect(QPoint(fill_width_ + FILL_X, FILL_Y), QPoint(pos + FILL_X, FILL_Y + FILL_HEIGHT)));
    fill_width_ = pos;
    return 1;
}

void CRenderProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
    if (fill_width_ > 0) painter.drawPixmap(QRect(FILL_X, FILL_Y, fill_width_, FILL_HEIGHT), fill_);
}
