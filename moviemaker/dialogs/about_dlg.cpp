/*
 * Builds the about box from a template, puts its controls at fixed pixel places and plays rolling
 * credits in a picture of its own. The template supplies the control ids and texts; initDialog
 * replaces or moves the controls afterwards. The credits run on state kept in the box, the y, the
 * tick count and the shown flag: the mouse release resets and starts them, the timer ticks advance
 * them, and the picture just reads them when it paints. The licence path is kept for the whole
 * process and is read when the licence button is pressed.
 */
#include "moviemaker/dialogs/about_dlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>

#include <filesystem>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/entry/zephyra_module.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_box.h"

namespace {

using platform::ui::ControlKind;

std::string the_licence_path;

const platform::ui::DialogTemplate& aboutTemplate() {
    static const platform::ui::DialogTemplate t{
        CAboutDlg::TEMPLATE_ID,
        "About ZEPHYRA!",
        336,
        326,
        {
            {CAboutDlg::ID_CLOSE, ControlKind::Icon, "", {270, 285, 1, 1}, 0},
            {CAboutDlg::ID_LICENCE, ControlKind::Icon, "", {219, 303, 1, 1}, 0},
            {4053, ControlKind::Text, "This copy is licensed to:", {203, 3, 127, 10}, 0},
            {CAboutDlg::ID_USER_NAME, ControlKind::Text, "", {232, 13, 100, 10}, 0},
            {4063, ControlKind::Text, "ZEPHYRA! Version 1.01", {27, 222, 280, 16}, 0},
            {4064, ControlKind::Text,
             "Copyright (C) Tallowin. All rights reserved. This program is protected by copyright law.",
             {27, 239, 280, 25}, 0},
            {4065, ControlKind::Text, "Unauthorised copying or distribution of this program, or of any part of it, "
                                      "is prohibited.",
             {57, 266, 210, 21}, 0},
            {4066, ControlKind::Text, "See the licence agreement for the terms of use.", {57, 298, 160, 25}, 0},
            {CAboutDlg::ID_CREDITS, ControlKind::Icon, "", {0, 67, 333, 151}, 0},
        },
    };
    return t;
}

struct Placed {
    int id, x, y;
};
// Pixel places in the window, used instead of the template's rectangles; 4053 for instance goes
// from (203, 3) to (305, 5).
constexpr Placed LABELS[] = {{4053, 305, 5},  {CAboutDlg::ID_USER_NAME, 348, 21}, {4063, 41, 361},
                             {4064, 41, 388}, {4065, 86, 432},                    {4066, 86, 484}};

}  // namespace

// An empty entry still takes its 13 pixels, so it works as a gap. With the last y of 60 the
// thirteenth line starts at 60 + 12 x 13 = 216, above the clip edge at 240 of the 245-pixel
// picture.
const char* const CAboutDlg::CREDIT_LINES[13] = {
    "ZEPHYRA! Movie Maker",
    "",
    "Programming",
    "  The Tallowin movie team",
    "Pictures and effects",
    "  The Glimmora imaging engine",
    "Design",
    "  The Tallowin studio",
    "Testing",
    "  Everyone who tried it first",
    "",
    "Thank you for making",
    "movies with ZEPHYRA!",
};

// The credits' picture: the background bitmap 4241 and, while the credits
// play and after, the lines at the box's y.
class CCreditsPicture : public QWidget {
public:
    CCreditsPicture(CAboutDlg* box, QWidget* parent) : QWidget(parent), box_(box) {
        setAttribute(Qt::WA_NoSystemBackground);
        // Presses on the picture go through to the box, so a drag can start there too.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ZephyraResources scope;
        QPainter painter(this);
        painter.drawPixmap(0, 0, platform::ui::loadBitmap(CAboutDlg::IDB_CREDITS));
        if (!box_->CreditsRunning() && !box_->CreditsShown()) return;
        // At the starting y of 240 the clip, 245 - 5 = 240 rows high, hides the lines altogether,
        // so they roll in from the bottom edge.
        painter.setClipRect(rect().adjusted(0, 0, 0, -5));
        QFont font(QStringLiteral("Comic Sans MS"));
        font.setPixelSize(18);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0, 128, 255));
        const int line_height = QFontMetrics(font).height();
        int y = box_->CreditsY();
        for (const char* line : CAboutDlg::CREDIT_LINES) {
            painter.drawText(QRect(7, y, width() - 7, line_height), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             QString::fromUtf8(line));
            y += 13;
        }
    }

private:
    CAboutDlg* box_;
};

void CAboutDlg::SetLicencePath(const std::string& path) { the_licence_path = path; }

CAboutDlg::CAboutDlg(const QString& user_name, QWidget* parent)
    : platform::ui::Dialog(aboutTemplate(), parent), user_name_(user_name) {
    setAttribute(Qt::WA_NoSystemBackground);
    credits_timer_.setInterval(CREDITS_STEP_MS);
    QObject::connect(&credits_timer_, &QTimer::timeout, this, [this] { OnCreditsTimer(); });
    onCommand(ID_CLOSE, [this] { endDialog(platform::ui::ID_OK); });
    onCommand(ID_LICENCE, [this] { openLicence(); });
}

bool CAboutDlg::initDialog() {
    ZephyraResources scope;
    setFixedSize(504, 530);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The larger of the frame and the client size is centred. On a 1920 x 1080 screen a window
        // of 504 x 530 lands at (708, 275).
        const QSize window = frameGeometry().size().expandedTo(size());
        move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
    }
    (new CStateBitmapButton)->SetUp(this, ID_CLOSE, 4220, 4219, 4217, 4218, 405, 463);
    (new CStateBitmapButton)->SetUp(this, ID_LICENCE, 4221, 4215, 4213, 4214, 329, 492);
    for (const Placed& placed : LABELS) {
        auto* label = new CLabelStatic;
        if (!label->SetUp(placed.id, this)) {
            delete label;
            continue;
        }
        if (placed.id == ID_USER_NAME) label->setText(user_name_);
        label->move(placed.x, placed.y);
        label->m_TextColor = QColor(255, 255, 255);
        label->m_bWordWrap = true;
        label->SetFont(13, "Tahoma");
    }
    // The window is the background bitmap with 4 pixels more each way.
    const QPixmap background = platform::ui::loadBitmap(IDB_BACKGROUND);
    if (!background.isNull()) setFixedSize(background.size() + QSize(4, 4));
    credits_ = new CCreditsPicture(this, this);
    if (!ReplaceControl(this, ID_CREDITS, credits_)) {
        // Left null on failure: the timer tick and the mouse release test credits_ before they
        // repaint it.
        delete credits_;
        credits_ = nullptr;
    } else {
        const QPixmap credits = platform::ui::loadBitmap(IDB_CREDITS);
        credits_->setGeometry(QRect(QPoint(0, 109), credits.isNull() ? credits_->size() : credits.size()));
    }
    return true;
}

void CAboutDlg::OnCreditsTimer() {
    // A call while the timer is stopped must not move the lines or count further.
    if (!credits_timer_.isActive()) return;
    credits_y_ -= 3;
    // The 60th tick brings y to 240 - 60 x 3 = 60 and stops the timer; the repaint below still
    // follows, so the last position is drawn.
    if (++credits_ticks_ >= CREDITS_STEPS) {
        credits_timer_.stop();
        credits_shown_ = true;
    }
    if (credits_) credits_->update();
}

void CAboutDlg::openLicence() {
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code error;
    if (the_licence_path.empty() || !std::filesystem::is_regular_file(the_licence_path, error)) {
        ZephyraResources scope;
        platform::ui::messageBox(IDS_NO_LICENCE, platform::ui::MessageButtons::Ok);
        return;
    }
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(the_licence_path)});
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    ZephyraResources scope;
    QPainter painter(this);
    // The grey shows in the 4 pixels to the right of and below the 500 x 526 bitmap.
    painter.fillRect(rect(), QColor(102, 102, 102));
    painter.drawPixmap(0, 0, platform::ui::loadBitmap(IDB_BACKGROUND));
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) { drag_.press(this, event); }
void CAboutDlg::mouseMoveEvent(QMouseEvent* event) { drag_.move(this, event); }

void CAboutDlg::mouseReleaseEvent(QMouseEvent* event) {
    // The release comes first in the test so that the drag is ended also when the credits have
    // played or are playing.
    if (!drag_.release(event) || credits_shown_ || credits_timer_.isActive()) return;
    credits_y_ = CREDITS_START_Y;
    credits_ticks_ = 0;
    credits_timer_.start();
    if (credits_) credits_->update();
}
