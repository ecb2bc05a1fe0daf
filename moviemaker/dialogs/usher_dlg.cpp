/*
 * Shows a frameless window cut to a bitmap's outline, holding a text, an animated picture and a
 * clickable flag. The constructor prepares the timer and the close command; initDialog then places
 * the controls, cuts the shape and starts the timer. Each tick steps the picture through a table,
 * eventFilter takes left presses on the two pictures, and presses that reach the window itself go
 * to the drag helper.
 */
#include "moviemaker/dialogs/usher_dlg.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <vector>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/entry/zephyra_module.h"
#include "platform/ui/control_ids.h"

namespace {

using platform::ui::ControlKind;

const platform::ui::DialogTemplate& usherTemplate() {
    // 250 x 96 pixels: the bubble bitmap's size.
    static const platform::ui::DialogTemplate t{
        CUsherDlg::TEMPLATE_ID,
        "",
        167,
        59,
        {
            {CUsherDlg::ID_PICTURE, ControlKind::Icon, "", {0, 0, 37, 34}, 0},
            {CUsherDlg::ID_TEXT, ControlKind::Text, "", {40, 9, 107, 40}, 0},
            {CUsherDlg::ID_FLAG, ControlKind::Icon, "", {39, 46, 8, 7}, 0},
            {CUsherDlg::ID_CLOSE, ControlKind::Icon, "", {145, 35, 16, 11}, 0},
        },
    };
    return t;
}

// Indexed by phase. Entry 0 is never shown because OnTimer skips phase 0; entries 1 to 4 and 5 to
// 8 are the same pictures, so a round plays the sequence twice.
constexpr int PHASE_PICTURES[9] = {0, 4193, 4194, 4195, 4203, 4193, 4194, 4195, 4203};

}  // namespace

QRegion RegionFromBitmap(const QPixmap& bitmap, std::uint32_t transparent) {
    if (bitmap.isNull()) return {};
    // Four bytes a pixel let value() read a pixel as one integer; its mask drops the top byte,
    // which is no part of the colour.
    const QImage section = bitmap.toImage().convertToFormat(QImage::Format_RGB32);
    if (section.isNull()) return {};
    const int width = section.width();
    const int height = section.height();
    // Compared as the screen holds them: 0x00RRGGBB.
    auto value = [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(section.constScanLine(y))[x] & 0x00FFFFFFu;
    };
    // A colour given as 0x00BBGGRR, turned to 0x00RRGGBB.
    const std::uint32_t given =
        ((transparent & 0xFFu) << 16) | (transparent & 0xFF00u) | ((transparent >> 16) & 0xFFu);
    // The marker has a non-zero top byte, so it cannot equal a 0x00BBGGRR colour. A given
    // 0x000000FF (red) is compared as 0x00FF0000.
    const std::uint32_t clear = transparent == TRANSPARENT_FIRST_PIXEL ? value(0, height - 1) : given;
    std::vector<QRect> runs;
    for (int y = height - 1; y >= 0; --y) {
        int x = 0;
        // In a row 6 wide with clear pixels at 0 and 3, this yields runs at x 1 and x 4, each 2
        // wide. Clear pixels at the row's end leave x equal to first and add nothing.
        while (x < width) {
            while (x < width && value(x, y) == clear) ++x;
            const int first = x;
            while (x < width && value(x, y) != clear) ++x;
            if (x > first) runs.emplace_back(first, y, x - first, 1);
        }
    }
    // Bands from the top, as the region keeps them.
    std::stable_sort(runs.begin(), runs.end(), [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
    QRegion region;
    // setRects needs rectangles ordered by y, then x, that neither overlap nor touch sideways. A
    // clear pixel parts neighbouring runs, and the stable sort keeps their left-to-right order.
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

CUsherDlg::CUsherDlg(const QString& text, QWidget* parent)
    : platform::ui::Dialog(usherTemplate(), parent), text_(text) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Qt no longer erases the background, so paintEvent has to cover the whole client area.
    setAttribute(Qt::WA_NoSystemBackground);
    timer_.setInterval(TIMER_MS);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(TIMER_ID); });
    onCommand(ID_CLOSE, [this] {
        timer_.stop();
        endDialog(platform::ui::ID_OK);
    });
}

bool CUsherDlg::initDialog() {
    ZephyraResources scope;
    const QPixmap background = platform::ui::loadBitmap(IDB_BACKGROUND);
    if (!background.isNull()) setFixedSize(background.size());
    (new CStateBitmapButton)->SetUp(this, ID_CLOSE, 4198, 4201, 4200, 4199, 218, 57);
    auto* label = new CLabelStatic;
    if (label->SetUp(ID_TEXT, this)) {
        label->setGeometry(60, 15, 160, 65);
        label->setText(text_);
        label->m_TextColor = QColor(255, 255, 255);
        label->m_bWordWrap = true;
        label->SetFont(14, "Tahoma");
    } else {
        // Deleted here because a label whose SetUp failed is used no further.
        delete label;
    }
    const QRegion shape = RegionFromBitmap(platform::ui::loadBitmap(IDB_SHAPE));
    // A missing or wholly clear shape bitmap gives an empty region, and the window stays
    // rectangular.
    if (!shape.isEmpty()) setMask(shape);
    timer_.start();
    for (int id : {ID_PICTURE, ID_FLAG}) {
        if (QWidget* picture = control(id)) {
            picture->installEventFilter(this);
            picture->move(id == ID_PICTURE ? QPoint(0, 0) : QPoint(59, 75));
        }
    }
    // Shown now because the first tick, in phase 0, draws nothing. The second tick shows 4193
    // again, so 4194 first appears at the third, after 1200 ms.
    showPicture(PHASE_PICTURES[1]);
    showFlag();
    return true;
}

void CUsherDlg::showPicture(int bitmap) {
    // Recorded even when the control or the bitmap is missing, so ShownPicture tells what was last
    // asked for.
    picture_ = bitmap;
    if (auto* picture = controlAs<QLabel>(ID_PICTURE)) {
        ZephyraResources scope;
        const QPixmap image = platform::ui::loadBitmap(bitmap);
        picture->setPixmap(image);
        if (!image.isNull()) picture->resize(image.size());
    }
}

void CUsherDlg::showFlag() {
    if (auto* flag = controlAs<QLabel>(ID_FLAG)) {
        ZephyraResources scope;
        const QPixmap image = platform::ui::loadBitmap(ShownFlag());
        flag->setPixmap(image);
        if (!image.isNull()) flag->resize(image.size());
    }
}

void CUsherDlg::OnTimer(int id) {
    if (id != TIMER_ID) return;
    if (phase_ != 0) showPicture(PHASE_PICTURES[phase_]);
    phase_ = phase_ == 8 ? 0 : phase_ + 1;
}

void CUsherDlg::paintEvent(QPaintEvent*) {
    ZephyraResources scope;
    QPainter painter(this);
    const QPixmap background = platform::ui::loadBitmap(IDB_BACKGROUND);
    // Source and target rectangles are equal, so the bitmap is drawn unscaled.
    painter.drawPixmap(QRect(QPoint(0, 0), size()), background, QRect(QPoint(0, 0), size()));
}

void CUsherDlg::mousePressEvent(QMouseEvent* event) { drag_.press(this, event); }
void CUsherDlg::mouseMoveEvent(QMouseEvent* event) { drag_.move(this, event); }
void CUsherDlg::mouseReleaseEvent(QMouseEvent* event) { drag_.release(event); }

bool CUsherDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const int id = platform::ui::controlId(static_cast<QWidget*>(watched));
        if (id == ID_PICTURE) {
            // Restarting delays the next tick by a full 400 ms; the phase is kept.
            timer_.start(TIMER_MS);
            // Consuming the press keeps it from reaching the window and starting a drag.
            return true;
        }
        if (id == ID_FLAG) {
            // Toggled before showFlag, which picks its bitmap from this value.
            dont_show_ = !dont_show_;
            showFlag();
            return true;
        }
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}
