/*
 * Paints the dialogs' pictures with QPainter and registers them under their numbers. The drawing
 * functions return a new pixmap made from their arguments and fixed constants;
 * RegisterZephyraDialogResources hands them over as functions, with the arguments bound in small
 * lambdas, not as finished pictures. Numbers and sizes are a contract with the dialogs, which load
 * by number and place their controls by pixel. A few message texts are added in the same call.
 */
#include "moviemaker/dialogs/drawn_bitmaps.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

#include "platform/ui/resources.h"

namespace {

// Shared by the bubble, the usher and the flag, so that the small pictures blend in when laid over
// the bubble.
const QColor BUBBLE_FILL(38, 56, 104);
const QColor OUTSIDE(255, 0, 255);

// Sized in pixels, not points, so the text keeps its fit in the fixed-size pictures whatever the
// screen's resolution.
QFont face(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The bubble's outline: a rounded body and a tail to the lower left.
QPainterPath bubblePath() {
    QPainterPath path;
    path.addRoundedRect(QRectF(30, 4, 216, 86), 16, 16);
    QPainterPath tail;
    tail.moveTo(40, 60);
    tail.lineTo(8, 92);
    tail.lineTo(64, 76);
    tail.closeSubpath();
    // United, the two shapes have one outline; merely added to one path, the tail's edges would be
    // stroked across the body and the overlap left unfilled.
    return path.united(tail);
}

QPixmap bubble(bool shape_only) {
    QPixmap pixmap(250, 96);
    pixmap.fill(OUTSIDE);
    QPainter painter(&pixmap);
    // Antialiasing stays off so that the shape keeps just two colours, with no blended edge
    // between black and OUTSIDE. Both forms use the same path and pen width, so they cover the
    // same pixels.
    painter.setPen(shape_only ? QPen(Qt::black) : QPen(QColor(150, 170, 220), 1));
    painter.setBrush(shape_only ? QBrush(Qt::black) : QBrush(BUBBLE_FILL));
    painter.drawPath(bubblePath());
    return pixmap;
}

// The usher waving: pose 0 to 3 raises the arm further.
QPixmap usher(int pose) {
    QPixmap pixmap(56, 56);
    pixmap.fill(BUBBLE_FILL);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 210, 90), 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(QColor(255, 210, 90));
    painter.drawEllipse(QPointF(28, 14), 7, 7);
    painter.drawLine(QPointF(28, 21), QPointF(28, 38));
    painter.drawLine(QPointF(28, 38), QPointF(20, 52));
    painter.drawLine(QPointF(28, 38), QPointF(36, 52));
    painter.drawLine(QPointF(28, 26), QPointF(18, 34));
    // The angles are -20, 15, 50 and 85 degrees. The sine is subtracted because y grows downwards:
    // pose 0 ends near (41, 31), below the shoulder at (28, 26), and pose 3 near (29, 12).
    const double angle = (-20.0 + 35.0 * pose) * 3.14159265358979 / 180.0;
    painter.drawLine(QPointF(28, 26), QPointF(28 + 14 * std::cos(angle), 26 - 14 * std::sin(angle)));
    return pixmap;
}

QPixmap flag(bool set) {
    QPixmap pixmap(130, 14);
    pixmap.fill(BUBBLE_FILL);
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    painter.drawRect(0, 1, 11, 11);
    if (set) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(2, 6, 5, 10);
        painter.drawLine(5, 10, 10, 3);
    }
    painter.setPen(Qt::white);
    painter.setFont(face(10));
    painter.drawText(QRect(16, 0, 114, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Do not show again"));
    return pixmap;
}

// A button face in state 0 normal, 1 hover, 2 pressed, 3 disabled.
QPixmap buttonFace(QSize size, const QString& caption, int state) {
    static const QColor fills[4] = {{58, 82, 146}, {84, 116, 190}, {36, 52, 98}, {92, 92, 92}};
    QPixmap pixmap(size);
    pixmap.fill(fills[state]);
    QPainter painter(&pixmap);
    painter.setPen(state == 3 ? QColor(150, 150, 150) : QColor(200, 215, 250));
    // The outline reaches one pixel beyond the size given, so one less keeps the right and bottom
    // edges inside the picture.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    painter.setPen(state == 3 ? QColor(150, 150, 150) : QColor(255, 255, 255));
    painter.setFont(face(12, true));
    painter.drawText(pixmap.rect().translated(state == 2 ? 1 : 0, state == 2 ? 1 : 0), Qt::AlignCenter, caption);
    return pixmap;
}

// The title takes 56 rows from title_y and the line under it the next 20: with 28 they end at row
// 103, just above the about box's credits picture at 109.
QPixmap background(QSize size, const QString& title, int title_y) {
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(24, 36, 78));
    sky.setColorAt(1, QColor(70, 46, 100));
    painter.fillRect(pixmap.rect(), sky);
    painter.setPen(QColor(255, 214, 110));
    painter.setFont(face(40, true));
    painter.drawText(QRect(0, title_y, size.width(), 56), Qt::AlignCenter, title);
    painter.setPen(QColor(190, 200, 235));
    painter.setFont(face(13));
    painter.drawText(QRect(0, title_y + 56, size.width(), 20), Qt::AlignCenter,
                     QStringLiteral("Make a movie of your pictures"));
    return pixmap;
}

QPixmap creditsBackground() {
    QPixmap pixmap(500, 245);
    pixmap.fill(QColor(16, 20, 44));
    QPainter painter(&pixmap);
    painter.setPen(QColor(40, 50, 96));
    for (int y = 0; y < 245; y += 16) painter.drawLine(0, y, 499, y);
    return pixmap;
}

// The index in ids is the state given to buttonFace, and the dialogs pass the numbers to SetUp in
// this same order, which is not ascending.
struct ButtonImages {
    int ids[4];  // normal, hover, pressed, disabled
    int width, height;
    const char* caption;
};

constexpr ButtonImages BUTTONS[] = {
    {{4109, 4112, 4111, 4110}, 140, 30, "New Project"},
    {{4105, 4108, 4107, 4106}, 140, 30, "Reopen Project"},
    {{4113, 4116, 4115, 4114}, 60, 22, "Quit"},
    {{4198, 4201, 4200, 4199}, 26, 20, "OK"},
    {{4220, 4219, 4217, 4218}, 80, 24, "Close"},
    {{4221, 4215, 4213, 4214}, 150, 24, "License Agreement"},
};

}  // namespace

void RegisterZephyraDialogResources() {
    using platform::ui::registerBitmap;
    registerBitmap(4196, [] { return bubble(false); });
    registerBitmap(4202, [] { return bubble(true); });
    const int poses[4] = {4193, 4194, 4195, 4203};
    for (int i = 0; i < 4; ++i) registerBitmap(poses[i], [i] { return usher(i); });
    registerBitmap(4192, [] { return flag(false); });
    registerBitmap(4197, [] { return flag(true); });
    // The lambda keeps a reference into BUTTONS, which stays valid because the table has static
    // storage; state is a loop variable and has to be copied.
    for (const ButtonImages& button : BUTTONS)
        for (int state = 0; state < 4; ++state)
            registerBitmap(button.ids[state], [&button, state] {
                return buttonFace(QSize(button.width, button.height), QString::fromUtf8(button.caption), state);
            });
    registerBitmap(4070, [] { return background(QSize(500, 430), QStringLiteral("ZEPHYRA!"), 70); });
    registerBitmap(4216, [] { return background(QSize(500, 526), QStringLiteral("ZEPHYRA!"), 28); });
    registerBitmap(4241, creditsBackground);
    static constexpr platform::ui::StringEntry STRINGS[] = {
        {57668, "Please select an effect from below."},
        {57669, "Click the Play Preview button to see this effect applied to your movie."},
        {1007, "The licence text cannot be found."},
    };
    platform::ui::addStrings(STRINGS);
}
