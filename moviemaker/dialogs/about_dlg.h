// The about box (CAboutDlg, template 4217).
//
//  1. Set-up: a 504 x 530 client area centred on the screen; the background
//     (RGB 102, 102, 102, bitmap 4216 at the top-left corner); bitmap
//     buttons 4058 close at (405, 463) and 4057 licence text at (329, 492);
//     white word-wrapped "Tahoma" 13 labels 4053 (the caption) at (305, 5),
//     4052 (the user name) at (348, 21), 4063 at (41, 361), 4064 at
//     (41, 388), 4065 at (86, 432) and 4066 at (86, 484); the credits
//     picture 4083 at (0, 109).
//  2. A left press anywhere else on the box drags it. When that drag ends
//     the first time, the credits play: 13 lines in bold "Comic Sans MS" 18,
//     RGB 0, 128, 255, at x 7, one line every 13 pixels from y, over the
//     background bitmap 4241, clipped 5 pixels above the picture's bottom;
//     y starts at 240 and rises by 3 on each of 60 ticks of a 100 ms timer
//     (the GUI thread stays free), the lines staying at the last y (60).
//     Later drags only move the box.
//  3. Button 4058 ends the box with OK. Button 4057 opens the licence text
//     (SetLicencePath) with xdg-open; a missing file shows message 1007.
//
// GUI thread only.
#pragma once

#include <QString>
#include <QTimer>

#include <string>

#include "moviemaker/dialogs/window_drag.h"
#include "platform/ui/dialog.h"

class CCreditsPicture;

class CAboutDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 4217;
    static constexpr int ID_CLOSE = 4058;
    static constexpr int ID_LICENCE = 4057;
    static constexpr int ID_USER_NAME = 4052;
    static constexpr int ID_CREDITS = 4083;
    static constexpr int IDB_BACKGROUND = 4216;
    static constexpr int IDB_CREDITS = 4241;
    static constexpr int CREDITS_START_Y = 240;
    static constexpr int CREDITS_STEPS = 60;
    static constexpr int CREDITS_STEP_MS = 100;
    static constexpr int IDS_NO_LICENCE = 1007;

    explicit CAboutDlg(const QString& user_name, QWidget* parent = nullptr);

    // The licence text the box opens (the frame sets the help folder's
    // "License.txt"; empty: none).
    static void SetLicencePath(const std::string& path);

    bool CreditsShown() const noexcept { return credits_shown_; }
    bool CreditsRunning() const { return credits_timer_.isActive(); }
    int CreditsY() const noexcept { return credits_y_; }
    const QTimer& CreditsTimer() const noexcept { return credits_timer_; }
    // A tick of the credits' timer.
    void OnCreditsTimer();
    // The credit lines.
    static const char* const CREDIT_LINES[13];

protected:
    bool initDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class CCreditsPicture;
    void openLicence();
    QString user_name_;
    CCreditsPicture* credits_ = nullptr;
    QTimer credits_timer_;
    int credits_y_ = CREDITS_START_Y;
    int credits_ticks_ = 0;
    bool credits_shown_ = false;
    CWindowDrag drag_;
};
