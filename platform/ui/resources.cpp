/*
 * Holds, for each module number, a table of strings, draw functions and the pictures they have
 * drawn. Additions go to the current module's table, and lookups try that table before the
 * program's; ModuleScope switches which one is current. Pictures are drawn on first load and kept
 * beside their draw function, while strings have a fallback function as the last step.
 */
#include "platform/ui/resources.h"

#include <QPainter>
#include <QPainterPath>

#include <map>
#include <string>

namespace platform::ui {

namespace {

// The drawer maps decide whether a module has a picture; bitmaps and cursors only cache what was
// drawn, so an id missing there may still be registered.
struct ModuleTables {
    std::string name;
    std::map<int, std::string> strings;
    std::map<int, std::function<QPixmap()>> bitmap_drawers;
    std::map<int, QPixmap> bitmaps;
    std::map<int, std::function<QCursor()>> cursor_drawers;
    std::map<int, QCursor> cursors;
};

struct Tables {
    std::map<int, ModuleTables> modules;
    int current = PROGRAM_MODULE;
    // Only ever counts up, so the number of a removed module is not given out again.
    int next_module = PROGRAM_MODULE + 1;
    std::function<const char*(int)> fallback;
};

// The message icons, 32 x 32, drawn the same on every machine.
QPixmap drawExclamation() {
    QPixmap pixmap(32, 32);
    // A new QPixmap has undefined content, so it is cleared before painting.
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
    // Bar and dot sit on the triangle's axis: 14.5 + 3/2 and 14.3 + 3.4/2 both give 16.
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
    // The inset of 2 leaves room for the outline, which reaches 0.75 beyond the circle.
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14.2, 7, 3.6, 3.6));
    p.drawRoundedRect(QRectF(14.5, 13, 3, 12), 1.0, 1.0);
    return pixmap;
}

Tables& tables() {
    // Never deleted, so destructors of other static objects can still use it. The icons are
    // entered directly, because registerBitmap would call tables() again during its own
    // initialisation. Only their functions are stored, so no pixmap is made before it is asked
    // for.
    static Tables* t = [] {
        auto* made = new Tables;
        ModuleTables& program = made->modules[PROGRAM_MODULE];
        program.name = "program";
        program.bitmap_drawers[ICON_EXCLAMATION] = drawExclamation;
        program.bitmap_drawers[ICON_INFORMATION] = drawInformation;
        return made;
    }();
    return *t;
}

ModuleTables& currentTables() {
    Tables& t = tables();
    // Creates an empty table if the current number has none yet.
    return t.modules[t.current];
}

// The table of the current module holding id, else the program's (null:
// neither).
template <typename Member>
auto* lookup(Member member, int id) {
    Tables& t = tables();
    // With module 1 current and an id only the program holds, the first pass finds nothing and the
    // second answers the program's table. find is used throughout so that a lookup adds no
    // entries.
    for (int module : {t.current, PROGRAM_MODULE}) {
        auto table = t.modules.find(module);
        if (table == t.modules.end()) continue;
        auto& map = table->second.*member;
        if (map.find(id) != map.end()) return &table->second;
    }
    return static_cast<ModuleTables*>(nullptr);
}

}  // namespace

int addModule(const char* name) {
    Tables& t = tables();
    // The first library gets 1. The new module does not become current; that takes a ModuleScope.
    const int module = t.next_module++;
    t.modules[module].name = name ? name : "";
    return module;
}

void removeModule(int module) {
    if (module == PROGRAM_MODULE) return;
    // Text pointers that findString gave out from this module become invalid here.
    tables().modules.erase(module);
}

int currentModule() noexcept { return tables().current; }

// The old number is saved in the initialiser, before the body overwrites it.
ModuleScope::ModuleScope(int module) noexcept : previous_(tables().current) { tables().current = module; }

ModuleScope::~ModuleScope() { tables().current = previous_; }

void addStrings(const StringEntry* entries, int count) {
    ModuleTables& m = currentTables();
    // The text is copied, so the caller's array need not outlive the call.
    for (int i = 0; i < count; ++i) m.strings[entries[i].id] = entries[i].text ? entries[i].text : "";
}

void setStringFallback(std::function<const char*(int id)> fallback) { tables().fallback = std::move(fallback); }

const char* findString(int id) {
    // An entry with empty text counts as found and keeps the fallback from being asked. The
    // pointer lasts until the entry is changed or its module removed.
    if (ModuleTables* m = lookup(&ModuleTables::strings, id)) return m->strings[id].c_str();
    const Tables& t = tables();
    return t.fallback ? t.fallback(id) : nullptr;
}

QString loadString(int id) {
    const char* text = findString(id);
    return text ? QString::fromUtf8(text) : QString();
}

void registerBitmap(int id, std::function<QPixmap()> draw) {
    ModuleTables& m = currentTables();
    m.bitmap_drawers[id] = std::move(draw);
    // Drops the picture drawn by the previous function, so the next load calls the new one.
    m.bitmaps.erase(id);
}

void registerCursor(int id, std::function<QCursor()> draw) {
    ModuleTables& m = currentTables();
    m.cursor_drawers[id] = std::move(draw);
    m.cursors.erase(id);
}

QPixmap loadBitmap(int id) {
    ModuleTables* m = lookup(&ModuleTables::bitmap_drawers, id);
    if (!m) return QPixmap();
    auto kept = m->bitmaps.find(id);
    if (kept != m->bitmaps.end()) return kept->second;
    // Stored in the module that registered the function, so a program bitmap first loaded from a
    // library is drawn once for both.
    return m->bitmaps[id] = m->bitmap_drawers[id]();
}

QCursor loadCursor(int id) {
    ModuleTables* m = lookup(&ModuleTables::cursor_drawers, id);
    // The arrow is not cached under the id.
    if (!m) return QCursor(Qt::ArrowCursor);
    auto kept = m->cursors.find(id);
    if (kept != m->cursors.end()) return kept->second;
    return m->cursors[id] = m->cursor_drawers[id]();
}

}  // namespace platform::ui
