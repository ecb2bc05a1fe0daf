// The help-tip bubble (CUsherDlg, template 4204) and the window shape made
// from a bitmap (RegionFromBitmap).
//
// Bubble:
//  1. Set-up: the close button 4044 is a bitmap button (4198, 4201, 4200,
//     4199) at (218, 57); the text 4042, 160 x 65 at (60, 15), a white
//     word-wrapped label in "Tahoma" 14; the window's shape is the region
//     of bitmap 4202; timer 5 starts at 400 ms; the animation picture 4041
//     goes to (0, 0), the flag picture 4043 to (59, 75).
//  2. The background is bitmap 4196 over the whole client area.
//  3. A left press anywhere else on the bubble drags it.
//  4. Each tick of timer 5 in phase p shows on 4041 picture 4193 (p 1, 5),
//     4194 (2, 6), 4195 (3, 7) or 4203 (4, 8), then the phase advances,
//     8 going back to 0. Phase 0 leaves the picture shown: 4203 after a
//     round, 4193 (the first) before the first. Other timer ids do nothing.
//  5. A click on 4041 restarts the timer; a click on 4043 toggles "do not
//     show again" (picture 4197 set, 4192 cleared); the close button stops
//     the timer and ends the bubble with OK.
//
// GUI thread only.
#pragma once

#include <QPixmap>
#include <QRegion>
#include <QTimer>

#include <cstdint>

#include "moviemaker/dialogs/window_drag.h"
#include "platform/ui/dialog.h"

// The region of bitmap's pixels that differ from transparent (a colour
// 0x00BBGGRR; TRANSPARENT_FIRST_PIXEL takes the bottom-left pixel's): one
// rectangle per run of such pixels in a row. An empty region for a null
// bitmap.
inline constexpr std::uint32_t TRANSPARENT_FIRST_PIXEL = 0xFFFFFFFFu;
QRegion RegionFromBitmap(const QPixmap& bitmap, std::uint32_t transparent = TRANSPARENT_FIRST_PIXEL);

class CUsherDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 4204;
    static constexpr int ID_PICTURE = 4041;
    static constexpr int ID_TEXT = 4042;
    static constexpr int ID_FLAG = 4043;
    static constexpr int ID_CLOSE = 4044;
    static constexpr int TIMER_ID = 5;
    static constexpr int TIMER_MS = 400;
    static constexpr int IDB_BACKGROUND = 4196;
    static constexpr int IDB_SHAPE = 4202;
    static constexpr int IDB_FLAG_CLEARED = 4192;
    static constexpr int IDB_FLAG_SET = 4197;

    CUsherDlg(const QString& text, QWidget* parent = nullptr);

    bool DontShowAgain() const noexcept { return dont_show_; }
    int Phase() const noexcept { return phase_; }
    // The bitmaps 4041 and 4043 show now.
    int ShownPicture() const noexcept { return picture_; }
    int ShownFlag() const noexcept { return dont_show_ ? IDB_FLAG_SET : IDB_FLAG_CLEARED; }
    const QTimer& Timer() const noexcept { return timer_; }
    // 4: a tick of timer id.
    void OnTimer(int id);

protected:
    bool initDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPicture(int bitmap);
    void showFlag();
    QString text_;
    int phase_ = 0;
    int picture_ = 0;
    bool dont_show_ = false;
    QTimer timer_;
    CWindowDrag drag_;
};
