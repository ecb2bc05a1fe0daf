/*
 * Shows the start box with its three bitmap buttons and records which one ended it. The
 * constructor ties the buttons to choose, which stores the choice and ends the dialog; initDialog
 * puts buttons and labels at pixel places over the background and tests whether an interrupted
 * project exists. The caller needs m_nChoice, since the new and quit buttons end the dialog with
 * the same code.
 */
#include "moviemaker/dialogs/splash_dlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>

#include <filesystem>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/entry/zephyra_module.h"

namespace {

using platform::ui::ControlKind;

const platform::ui::DialogTemplate& splashTemplate() {
    static const platform::ui::DialogTemplate t{
        CSplashDlg::TEMPLATE_ID,
        "ZEPHYRA!",
        333,
        265,
        {
            {CSplashDlg::ID_NEW, ControlKind::Icon, "", {69, 183, 1, 1}, 0},
            {CSplashDlg::ID_REOPEN, ControlKind::Icon, "", {170, 183, 1, 1}, 0},
            {CSplashDlg::ID_QUIT, ControlKind::Icon, "", {289, 249, 1, 1}, 0},
            {4063, ControlKind::Text, "Start a new movie: choose your pictures and movies, then add effects and music.",
             {69, 205, 200, 25}, 0},
            {4064, ControlKind::Text, "Go on with the project you were making when ZEPHYRA! last closed.",
             {69, 233, 200, 25}, 0},
            {4065, ControlKind::Text, "Copyright (C) Tallowin. All rights reserved.", {69, 253, 213, 10}, 0},
            {CSplashDlg::ID_VERSION, ControlKind::Text, "Version 1.01", {277, 166, 56, 22}, 0},
        },
    };
    return t;
}

struct Placed {
    int id, height, x, y;
};
// Pixel places and font heights used instead of the template's rectangles; 4063 goes from (69,
// 205) to (104, 333).
constexpr Placed LABELS[] = {
    {4063, 13, 104, 333}, {4064, 13, 104, 379}, {4065, 13, 104, 411}, {CSplashDlg::ID_VERSION, 14, 416, 270}};

}  // namespace

// Builds the path without looking at the disk; initDialog tests for the file.
std::string CSplashDlg::InterruptedProjectPath() {
    // $XDG_DATA_HOME, else ~/.local/share (the profile's rule), without the
    // profile's code in the library.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.toStdString() + "/Tallowin/" + ZephyraString(IDS_INTERRUPTED_FILE_NAME);
}

CSplashDlg::CSplashDlg(QWidget* parent) : platform::ui::Dialog(splashTemplate(), parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    onCommand(ID_REOPEN, [this] { choose(CHOICE_REOPEN, platform::ui::ID_OK); });
    onCommand(ID_NEW, [this] { choose(CHOICE_NEW, platform::ui::ID_CANCEL); });
    onCommand(ID_QUIT, [this] { choose(CHOICE_QUIT, platform::ui::ID_CANCEL); });
}

bool CSplashDlg::initDialog() {
    ZephyraResources scope;
    setFixedSize(500, 430);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres the larger of the frame and the client size: 500 x 430 on a 1920 x 1080 screen
        // lands at (710, 325).
        const QSize window = frameGeometry().size().expandedTo(size());
        move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
    }
    (new CStateBitmapButton)->SetUp(this, ID_NEW, 4109, 4112, 4111, 4110, 104, 297);
    (new CStateBitmapButton)->SetUp(this, ID_REOPEN, 4105, 4108, 4107, 4106, 255, 297);
    (new CStateBitmapButton)->SetUp(this, ID_QUIT, 4113, 4116, 4115, 4114, 434, 405);
    for (const Placed& placed : LABELS) {
        auto* label = new CLabelStatic;
        if (!label->SetUp(placed.id, this)) {
            delete label;
            continue;
        }
        label->move(placed.x, placed.y);
        label->m_TextColor = QColor(255, 255, 255);
        label->m_bWordWrap = true;
        label->SetFont(placed.height, "Tahoma");
    }
    std::error_code error;
    // An error while testing counts as no file. This stands after the SetUp calls because the
    // button has to exist before it can be disabled.
    if (!std::filesystem::exists(InterruptedProjectPath(), error))
        if (auto* reopen = controlAs<CStateBitmapButton>(ID_REOPEN)) reopen->Enable(false);
    return true;
}

// A button that controlAs does not find is skipped.
void CSplashDlg::EnableButtons(bool enable) {
    for (int id : {ID_NEW, ID_REOPEN, ID_QUIT})
        if (auto* button = controlAs<CStateBitmapButton>(id)) button->Enable(enable);
    update();
}

void CSplashDlg::choose(int choice, int code) {
    // Stored before the dialog ends, so that it is set by the time the caller goes on.
    m_nChoice = choice;
    endDialog(code);
}

void CSplashDlg::paintEvent(QPaintEvent*) {
    ZephyraResources scope;
    QPainter painter(this);
    // Source and target are the same rectangle, so the bitmap is drawn pixel for pixel, without
    // scaling.
    painter.drawPixmap(rect(), platform::ui::loadBitmap(IDB_BACKGROUND), rect());
}
