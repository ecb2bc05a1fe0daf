// The layout dialog: the picture placed on a sketch of the printable page.
#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/dialogs/print_dlgs.h"
#include "app/view/vitrel_view.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "platform/ui/resources.h"

namespace app::dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Shared by two paths: the constructor registers it in the string table under MSG_OUT_OF_RANGE,
// and initDialog passes it straight to the message box. Both must show the same words.
constexpr const char* OUT_OF_RANGE_TEXT =
    "Some values are out of range. They will be\nreplaced with the closest allowable values.";
constexpr int LAYOUT_BUTTON_HEIGHT = 30;
constexpr int LAYOUT_BUTTON_WIDTH = 70;

const DialogTemplate& layoutTemplate() {
    static const DialogTemplate t{
        CPrintLayoutDlg::TEMPLATE_ID,
        "Preview",
        176,
        214,
        {
            {CPrintLayoutDlg::ID_FRAME, ControlKind::Frame, "", {6, 6, 164, 176}, platform::ui::Sunken},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {34, 190, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {92, 190, 50, 14}, 0},
        },
    };
    return t;
}

// a * b / c in 64 bits (c > 0), truncated as an int.
int mulDivTrunc(std::int64_t a, std::int64_t b, std::int64_t c) { return static_cast<int>(a * b / c); }

}  // namespace

CPrintLayoutDlg::CPrintLayoutDlg(QWidget* parent) : platform::ui::Dialog(layoutTemplate(), parent) {
    platform::ui::StringEntry entry{MSG_OUT_OF_RANGE, OUT_OF_RANGE_TEXT};
    platform::ui::addStrings(&entry, 1);
    // Without tracking, Qt sends moves only while a button is held, and mouseMoveEvent could not
    // change the cursor on hovering.
    setMouseTracking(true);
}

CPrintLayoutDlg::~CPrintLayoutDlg() = default;

// Reads m_nScale, so it has to run again after each change of the scale. 300 pixels at 72 dots per
// inch, printed at 100 % on a 600 dpi printer, give 300 x 600 / 72 = 2500 dots.
void CPrintLayoutDlg::computePrintedSize(int picture_w, int picture_h, float resolution) {
    printed_width_ = printedDots(m_nScale, picture_w, m_nResX, resolution);
    printed_height_ = printedDots(m_nScale, picture_h, m_nResY, resolution);
}

// The order matters: the frame fixes the sketch's size, the printed size may lower the scale, the
// picture's rectangle follows from both, and the centre comes last because moveCentre limits it by
// half that rectangle.
bool CPrintLayoutDlg::initDialog() {
    const int page_w = m_rectPage.width(), page_h = m_rectPage.height();
    QWidget* frame = control(ID_FRAME);
    // Without a page (or its guide) there is nothing to place the picture on.
    if (!frame || page_w <= 0 || page_h <= 0) return false;

    // 1-4. The frame in the page's proportions, the dialog and the buttons
    // around it.
    const QRect guide = frame->geometry();
    // Right and bottom are exclusive (left + width), as Edges expects; QRect::right() would be one
    // pixel less.
    frame_ = Edges{guide.left(), guide.top(), guide.left() + guide.width(), guide.top() + guide.height()};
    QWidget* ok_button = control(platform::ui::ID_OK);
    QWidget* cancel_button = control(platform::ui::ID_CANCEL);
    if (m_nOrientation == ORIENTATION_PORTRAIT) {
        // A page of 4800 x 6600 dots on a frame 320 wide gives a height of 6600 x 320 / 4800 =
        // 440.
        frame_.bottom = frame_.top + mulDivTrunc(page_h, frame_.width(), page_w);
        const int client_width = width();
        move(0, 0);
        resize(client_width + frame_.left / 2, frame_.bottom + 7 * frame_.top);
        for (QWidget* button : {cancel_button, ok_button}) {
            if (button) {
                // The buttons keep their x and width and start one top margin below the frame's
                // lower edge.
                button->setGeometry(button->x(), frame_.top + frame_.bottom, button->width(), LAYOUT_BUTTON_HEIGHT);
            }
        }
    } else {
        frame_.right = frame_.left + mulDivTrunc(page_w, frame_.height(), page_h);
        move(frame_.left, frame_.top);
        resize(static_cast<int>(frame_.right + 1.5 * frame_.left), frame_.bottom + 7 * frame_.top);
        const int y = frame_.top + frame_.bottom;
        if (cancel_button) cancel_button->setGeometry(8 * frame_.left, y, LAYOUT_BUTTON_WIDTH, LAYOUT_BUTTON_HEIGHT);
        if (ok_button) {
            // With a left margin of 10 and a frame 400 wide, Cancel starts at 80 and OK at 200 +
            // 80 = 280.
            ok_button->setGeometry(frame_.width() / 2 + 8 * frame_.left, y, LAYOUT_BUTTON_WIDTH,
                                   LAYOUT_BUTTON_HEIGHT);
        }
    }
    // Hidden once its geometry is taken: a visible child would be painted over the sketch that
    // paintEvent draws in its place.
    frame->hide();

    // 5-6. The printed size, the scale lowered until the picture fits.
    PICTURE* picture = nullptr;
    // Without a session or picture the size stays 0 x 0, and paintEvent then draws only the empty
    // frame.
    if (theSession) theSession->viewCurrentPicture(&picture);
    std::int32_t picture_w = 0, picture_h = 0;
    if (picture) picture->viewSize(&picture_w, &picture_h);
    const float resolution = printResolutionOf(picture);
    computePrintedSize(picture_w, picture_h, resolution);
    if (printed_width_ > page_w || printed_height_ > page_h) {
        if (theSession) {
            (void)theSession->viewMessageService()->showSystemBox("", OUT_OF_RANGE_TEXT, MESSAGE_STYLE_INFORMATION);
        }
        // The tighter side decides. A page of 4800 x 6600 and a print of 6400 x 3300 give 0.75 and
        // 2, so 100 % becomes 75 %.
        const float fit = std::min(static_cast<float>(page_w) / static_cast<float>(printed_width_),
                                   static_cast<float>(page_h) / static_cast<float>(printed_height_));
        // The largest whole percentage that fits; 1 % when none does.
        m_nScale = std::max(1, static_cast<int>(static_cast<float>(m_nScale) * fit));
        // The rectangle below is derived from the printed size, which must match the lowered
        // scale.
        computePrintedSize(picture_w, picture_h, resolution);
    }

    // 7. The picture's rectangle on the sketch.
    picture_width_ = mulDivTrunc(frame_.width(), printed_width_, page_w);
    // 3300 printed dots on a page 6600 high, with a frame 440 high, give 220 pixels.
    picture_height_ = mulDivTrunc(printed_height_, frame_.height(), page_h);

    // 8. The reduced picture.
    reduced_ = QImage();
    if (picture) {
        const QImage full = printImageOfStore(printStoreOf(picture));
        if (!full.isNull()) {
            // The smaller ratio brings the longer side to 128: 640 x 320 gives 0.2 and so 128 x
            // 64. A picture of 64 x 32 is enlarged by 2 to the same size.
            const double factor =
                std::min(static_cast<double>(THUMB_SIDE) / full.height(), static_cast<double>(THUMB_SIDE) / full.width());
            // At least one pixel a side: the short side of a 2000 x 10 picture would come to 0,
            // and scaling to an empty size gives a null image.
            const int w = std::max(1, static_cast<int>(full.width() * factor));
            const int h = std::max(1, static_cast<int>(full.height() * factor));
            reduced_ = full.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }

    // 9. The centre.
    if (m_ptPosition == QPoint(CENTRED, CENTRED)) {
        centre_ = QPoint(frame_.left + frame_.width() / 2, frame_.top + frame_.height() / 2);
    } else {
        // Position 600 on a page 4800 wide and a frame 320 wide lies 40 pixels in; half the
        // picture is added because the centre is what is stored.
        moveCentre(QPoint(frame_.left + mulDivTrunc(frame_.width(), m_ptPosition.x(), page_w) + picture_width_ / 2,
                          frame_.top + mulDivTrunc(frame_.height(), m_ptPosition.y(), page_h) + picture_height_ / 2));
    }
    dragging_ = false;
    return true;
}

void CPrintLayoutDlg::moveCentre(QPoint point) {
    // The lower limit first, so that the upper one wins on a picture larger
    // than the frame.
    int x = std::max(point.x(), frame_.left + picture_width_ / 2);
    // For a frame from 10 to 330, a picture 160 wide keeps its centre within 90 to 250. One 400
    // wide has the limits 210 and 130 and ends at 130 wherever the point is.
    x = std::min(x, frame_.right - picture_width_ / 2);
    int y = std::max(point.y(), frame_.top + picture_height_ / 2);
    y = std::min(y, frame_.bottom - picture_height_ / 2);
    centre_ = QPoint(x, y);
}

void CPrintLayoutDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !frame_.contains(point)) {
        platform::ui::Dialog::mousePressEvent(event);
        return;
    }
    // The press keeps the mouse for the dialog until the release.
    dragging_ = true;
    moveCentre(point);
    // Only the frame's inside is repainted; the sunken edge lies outside it and does not change.
    update(QRect(frame_.left, frame_.top, frame_.width(), frame_.height()));
}

void CPrintLayoutDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    setCursor(frame_.contains(point) ? app::view::cursorOfResource(CURSOR_PLACE) : QCursor(Qt::ArrowCursor));
    // The cursor follows every move, the picture only a drag. A drag that leaves the frame goes
    // on, with moveCentre holding the picture at the edge.
    if (!dragging_) return;
    moveCentre(point);
    update(QRect(frame_.left, frame_.top, frame_.width(), frame_.height()));
}

void CPrintLayoutDlg::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag goes to the base class and leaves the drag running.
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        return;
    }
    platform::ui::Dialog::mouseReleaseEvent(event);
}

void CPrintLayoutDlg::paintEvent(QPaintEvent* event) {
    platform::ui::Dialog::paintEvent(event);
    QPainter painter(this);
    if (!reduced_.isNull() && picture_width_ > 0 && picture_height_ > 0) {
        // Uses the same whole-pixel halves as moveCentre, so the drawn rectangle agrees with the
        // limits set there.
        const QRect target(centre_.x() - picture_width_ / 2, centre_.y() - picture_height_ / 2, picture_width_,
                           picture_height_);
        painter.drawImage(target, reduced_);
    }
    // A sunken edge around the frame grown by 2.
    qDrawShadePanel(&painter, frame_.left - 2, frame_.top - 2, frame_.width() + 4, frame_.height() + 4, palette(),
                    true, 2);
}

// Turns the centre back into page dots; even an untouched centred picture gets a real position
// here instead of -100. With a frame 320 wide from 10, a picture 160 wide centred at 170 and a
// page of 4800, x is 80 x 4800 / 321 = 1196. For a picture 161 wide at its left limit 90 the
// offset is -0.5, which the lower bound turns into 0.
void CPrintLayoutDlg::ok() {
    const int page_w = m_rectPage.width(), page_h = m_rectPage.height();
    // A picture against the frame's top or left edge starts at the page's
    // corner (the centre is a whole pixel, the half size may not be).
    m_ptPosition = QPoint(
        std::max(0, static_cast<int>((centre_.x() - picture_width_ * 0.5 - frame_.left) * page_w /
                                     (frame_.width() + 1))),
        std::max(0, static_cast<int>((centre_.y() - picture_height_ * 0.5 - frame_.top) * page_h /
                                     (frame_.height() + 1))));
    platform::ui::Dialog::ok();
}

}  // namespace app::dialogs
