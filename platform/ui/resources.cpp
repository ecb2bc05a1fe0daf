#include "platform/ui/resources.h"

#include <QPainter>
#include <QPainterPath>

#include <map>

namespace platform::ui {

namespace {

struct Tables {
    std::map<int, std::string> strings;
    std::function<const char*(int)> fallback;
    std::map<int, std::function<QPixmap()>> bitmap_drawers;
    std::map<int, QPixmap> bitmaps;
    std::map<int, std::function<QCursor()>> cursor_drawers;
    std::map<int, QCursor> cursors;
};

// The message icons, 32 x 32, drawn the same on every machine.
QPixmap drawExclamation() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30.5, 29);
    triangle.lineTo(1.5, 29);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(96, 72, 0), 1.5));
    p.setBrush(QColor(255, 204, 0));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(14.5, 10, 3, 11), 1.2, 1.2);
    p.drawEllipse(QRectF(14.3, 23, 3.4, 3.4));
    return pixmap;
}

QPixmap drawInformation() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(16, 48, 128), 1.5));
    p.setBrush(QColor(40, 100, 220));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14.2, 7, 3.6, 3.6));
    p.drawRoundedRect(QRectF(14.5, 13, 3, 12), 1.0, 1.0);
    return pixmap;
}

Tables& tables() {
    static Tables* t = [] {
        auto* made = new Tables;
        made->bitmap_drawers[ICON_EXCLAMATION] = drawExclamation;
        made->bitmap_drawers[ICON_INFORMATION] = drawInformation;
        return made;
    }();
    return *t;
}

}  // namespace

void addStrings(const StringEntry* entries, int count) {
    for (int i = 0; i < count; ++i) tables().strings[entries[i].id] = entries[i].text ? entries[i].text : "";
}

void setStringFallback(std::function<const char*(int id)> fallback) { tables().fallback = std::move(fallback); }

const char* findString(int id) {
    Tables& t = tables();
    auto it = t.strings.find(id);
    if (it != t.strings.end()) return it->second.c_str();
    return t.fallback ? t.fallback(id) : nullptr;
}

QString loadString(int id) {
    const char* text = findString(id);
    return text ? QString::fromUtf8(text) : QString();
}

void registerBitmap(int id, std::function<QPixmap()> draw) {
    tables().bitmap_drawers[id] = std::move(draw);
    tables().bitmaps.erase(id);
}

void registerCursor(int id, std::function<QCursor()> draw) {
    tables().cursor_drawers[id] = std::move(draw);
    tables().cursors.erase(id);
}

QPixmap loadBitmap(int id) {
    Tables& t = tables();
    auto kept = t.bitmaps.find(id);
    if (kept != t.bitmaps.end()) return kept->second;
    auto drawer = t.bitmap_drawers.find(id);
    if (drawer == t.bitmap_drawers.end()) return QPixmap();
    return t.bitmaps[id] = drawer->second();
}

QCursor loadCursor(int id) {
    Tables& t = tables();
    auto kept = t.cursors.find(id);
    if (kept != t.cursors.end()) return kept->second;
    auto drawer = t.cursor_drawers.find(id);
    if (drawer == t.cursor_drawers.end()) return QCursor(Qt::ArrowCursor);
    return t.cursors[id] = drawer->second();
}

}  // namespace platform::ui
