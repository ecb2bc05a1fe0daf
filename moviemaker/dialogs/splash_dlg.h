// The start dialog (CSplashDlg, template 4069), which is also the splash
// that stays on screen while the first project loads.
//
//  1. Set-up: a 500 x 430 client area centred on the screen (halves rounded
//     down); the background bitmap 4070; the bitmap buttons 4019 new
//     project at (104, 297), 4020 reopen at (255, 297), 4018 quit at
//     (434, 405); white word-wrapped "Tahoma" labels 4063, 4064, 4065
//     (height 13) at (104, 333), (104, 379), (104, 411) and 4086 "Version
//     1.01" (height 14) at (416, 270).
//  2. Button 4020 is disabled when the interrupted project
//     (InterruptedProjectPath) does not exist.
//  3. The choice is -1 until a button is pressed: 4020 gives 1 and ends the
//     dialog with OK, 4019 gives 0 and 4018 2, both ending it with Cancel.
//
// GUI thread only.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

class CSplashDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 4069;
    static constexpr int ID_NEW = 4019;
    static constexpr int ID_REOPEN = 4020;
    static constexpr int ID_QUIT = 4018;
    static constexpr int ID_VERSION = 4086;
    static constexpr int IDB_BACKGROUND = 4070;
    static constexpr int CHOICE_NONE = -1;
    static constexpr int CHOICE_NEW = 0;
    static constexpr int CHOICE_REOPEN = 1;
    static constexpr int CHOICE_QUIT = 2;

    explicit CSplashDlg(QWidget* parent = nullptr);

    int Choice() const noexcept { return m_nChoice; }
    // Enables or disables the three buttons and repaints.
    void EnableButtons(bool enable);
    // The interrupted project: "MyMovieProject.zqy" in the work folder, the
    // program's data folder ($XDG_DATA_HOME/Tallowin).
    static std::string InterruptedProjectPath();

protected:
    bool initDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(int choice, int code);
    int m_nChoice = CHOICE_NONE;
};
