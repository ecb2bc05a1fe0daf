/*
 * Gives the delivery library its own resource module, with strings and drawn bitmaps, for as long
 * as the library is loaded. A load-time constructor creates the module and fills it, and the
 * matching destructor removes it. Both go through g_hDeliverResource, which DeliverResources reads
 * to make the module current.
 */
#include "deliver/entry/zpdeliver_module.h"

#include <QLinearGradient>
#include <QPainter>

#include "deliver/upload/movie_uploader.h"

// Holds the program's module before attachDeliver() and after detachDeliver(), so a
// DeliverResources scope made then selects that one.
int g_hDeliverResource = platform::ui::PROGRAM_MODULE;

namespace {

constexpr platform::ui::StringEntry DELIVER_STRINGS[] = {
    {IDS_SEND_MAIL_ERROR, "Send email error."},
    {IDS_HOST_NOT_SET, "Host is not set."},
    {IDS_PAGE_NOT_SET, "Page URL is not set."},
    {IDS_NO_RECIPIENT, "You need set recipient's address."},
    {IDS_NO_SENDER, "You need set sender's address."},
    {IDS_CANNOT_OPEN_MOVIE, "Can not open the movie file."},
    {IDS_NO_BOUNDARY, "Cannot determin boundary key."},
    {IDS_DEFAULT_SUBJECT, "My movie"},
    {IDS_DEFAULT_MESSAGE, "My message here."},
};

QPixmap background() {
    QPixmap pixmap(420, 455);
    QPainter painter(&pixmap);
    QLinearGradient fill(0, 0, 0, 455);
    fill.setColorAt(0, QColor(75, 74, 107));
    fill.setColorAt(1, QColor(40, 40, 64));
    // A new QPixmap has undefined contents, so the gradient has to cover all of it; its end point
    // 455 equals the pixmap's height.
    painter.fillRect(pixmap.rect(), fill);
    painter.setPen(Qt::white);
    painter.drawText(QRect(20, 20, 380, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Send your movie"));
    return pixmap;
}

// A button's image in one of its four states.
QPixmap buttonImage(const char* caption, int state) {
    // Indexed by state, which must be 0 to 3; state 3, disabled, also gets the grey pen below.
    static const QColor fills[4] = {QColor(90, 110, 170), QColor(120, 140, 200), QColor(60, 75, 130),
                                    QColor(110, 110, 110)};
    QPixmap pixmap(90, 28);
    pixmap.fill(fills[state]);
    QPainter painter(&pixmap);
    painter.setPen(state == 3 ? QColor(170, 170, 170) : QColor(255, 255, 255));
    // A one-pixel outline of width 89 and height 27 runs from pixel 0 to 89 and 0 to 27, the outer
    // edge of the 90 by 28 image.
    painter.drawRect(0, 0, 89, 27);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(caption));
    return pixmap;
}

// The position in ids is the state passed to buttonImage(), so the order matters: for "Server"
// 1018 is normal and 1015 disabled.
struct ButtonImages {
    int ids[4];
    const char* caption;
};

constexpr ButtonImages BUTTONS[] = {
    {{1018, 1017, 1016, 1015}, "Server"},
    {{1008, 1007, 1006, 1005}, "E-mail"},
    {{1013, 1012, 1011, 1019}, "Close"},
};

__attribute__((constructor)) void attachDeliver() {
    g_hDeliverResource = platform::ui::addModule("ZPDeliver");
    // The calls below name no module and fill the current one, so the module must be added and
    // made current first. The bitmaps are registered as functions that capture caption and state
    // by value, since the loop variables do not last.
    DeliverResources scope;
    platform::ui::addStrings(DELIVER_STRINGS);
    platform::ui::registerBitmap(IDB_METHOD_BACKGROUND, background);
    for (const ButtonImages& button : BUTTONS)
        for (int state = 0; state < 4; ++state)
            platform::ui::registerBitmap(button.ids[state],
                                         [caption = button.caption, state] { return buttonImage(caption, state); });
    // 1009, 1010 and 1014: the plain bars the other dialogs may show.
    for (int id : {1009, 1010, 1014}) platform::ui::registerBitmap(id, [] { return buttonImage("", 0); });
}

__attribute__((destructor)) void detachDeliver() {
    platform::ui::removeModule(g_hDeliverResource);
    g_hDeliverResource = platform::ui::PROGRAM_MODULE;
}

}  // namespace
