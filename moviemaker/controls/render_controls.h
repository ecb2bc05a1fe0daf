// The two controls of the render page that show its progress.
//
// CRenderPreviewCtrl: while busy, one of five 160 x 120 busy pictures
// (bitmaps 4143 to 4147) centred, the next one every 150 ms (timer 20),
// 0 after 4; otherwise the frame it holds (owned, replaced by SetFrame),
// centred, and when larger than 320 x 240 scaled by the smaller of
// 320 / width and 240 / height, the sides truncated.
//
// CRenderProgressBar: the background bitmap 4162 at (0, 0) and the fill
// bitmap 4163 (5 x 11) stretched to (46, 8, fill width, 11). SetPos moves
// the fill to (done + fraction) x 312 / steps pixels, never back: only
// Reset (steps) empties it.
//
// Create replaces the page's control of that id (keeping the id) and
// places it. The bitmaps come from the current resource module
// (RegisterRenderControlBitmaps draws them). GUI thread only.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

// Draws bitmaps 4143 to 4147, 4162 and 4163 into the current module.
void RegisterRenderControlBitmaps();

class CRenderPreviewCtrl : public QWidget {
public:
    static constexpr int TIMER_ID = 20;
    static constexpr int TIMER_MS = 150;
    static constexpr int BUSY_WIDTH = 160;
    static constexpr int BUSY_HEIGHT = 120;

    explicit CRenderPreviewCtrl(QWidget* parent = nullptr);

    // Takes the place of parent's control id at (x, y), width x height;
    // false when parent has no such control.
    bool Create(int id, QWidget* parent, int x, int y, int width, int height);
    void SetBusy(bool busy);
    bool IsBusy() const noexcept { return busy_; }
    // Holds frame (owned; null lets go) and repaints.
    void SetFrame(QImage* frame);
    const QImage* GetFrame() const noexcept { return frame_.get(); }
    int viewBusyPicture() const noexcept { return busy_picture_; }
    // Where the held frame is drawn in the client area (empty without one).
    QRect viewFrameRect() const;
    // What timer 20 does.
    void OnTimer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QPixmap, 5> busy_images_;
    int busy_picture_ = -1;
    bool busy_ = false;
    std::unique_ptr<QImage> frame_;
    QTimer timer_;
};

class CRenderProgressBar : public QWidget {
public:
    static constexpr int FILL_X = 46;
    static constexpr int FILL_Y = 8;
    static constexpr int FULL_WIDTH = 312;
    static constexpr int FILL_HEIGHT = 11;

    explicit CRenderProgressBar(QWidget* parent = nullptr);

    // Takes the place of parent's control id at (x, y), sized to the
    // background; false when parent has no such control.
    bool Create(int id, QWidget* parent, int x, int y);
    void Reset(int steps);
    // 1 when the fill grew (its new strip repainted), else 0.
    int SetPos(int done, double fraction);
    int viewFillWidth() const noexcept { return fill_width_; }
    int viewSteps() const noexcept { return steps_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background_;
    QPixmap fill_;
    int fill_width_ = 0;
    int steps_ = 1;
};
