// The program's string table and resources (bitmaps, icons and cursors drawn
// by the program itself) under their numbers.
//
// Strings: entries added by the program's parts (add), then a fallback
// lookup (the engine's compiled-in table, installed by the program). A
// number without a text answers an empty string (loadString) or null
// (findString).
//
// Bitmaps and cursors: each is registered with a function that draws it;
// the first request draws it and keeps the result.
//
// Modules: every resource belongs to a module, the program's
// (PROGRAM_MODULE) or that of a library loaded with it (addModule). One
// module is current, the program's unless a ModuleScope makes another
// current for its lifetime. What is added goes to the current module; a
// lookup reads the current module first, then the program's (then the
// string fallback), so a library's string and a program string of the
// same number each keep their own text. Menus and accelerator tables
// (menus.h) follow the same rule.
//
// GUI thread only.
#pragma once

#include <QCursor>
#include <QPixmap>
#include <QString>

#include <functional>
#include <map>

namespace platform::ui {

// The two message icons (a warning triangle and an information sign), drawn
// here; negative ids, which no resource of the program uses.
inline constexpr int ICON_EXCLAMATION = -1;
inline constexpr int ICON_INFORMATION = -2;

inline constexpr int PROGRAM_MODULE = 0;

// A new module with tables of its own (name for messages only); its number.
int addModule(const char* name);
// Drops a module's resources (the program's stay); the module of a scope
// still open must not be dropped.
void removeModule(int module);
// The current module.
int currentModule() noexcept;

// Makes module current while it lives, then puts back the module that was
// current before (scopes nest).
class ModuleScope {
public:
    explicit ModuleScope(int module) noexcept;
    ~ModuleScope();
    ModuleScope(const ModuleScope&) = delete;
    ModuleScope& operator=(const ModuleScope&) = delete;

private:
    int previous_;
};

// Resolving through modules (menus.h uses it): the entry of the current
// module's table, else the program's; null when neither holds id.
template <typename Map>
const typename Map::mapped_type* findInModules(const std::map<int, Map>& tables, int id) {
    for (int module : {currentModule(), PROGRAM_MODULE}) {
        const auto table = tables.find(module);
        if (table == tables.end()) continue;
        const auto it = table->second.find(id);
        if (it != table->second.end()) return &it->second;
    }
    return nullptr;
}

struct StringEntry {
    int id;
    const char* text;
};

// Adds string-table entries to the current module (a later entry with the
// same number wins).
void addStrings(const StringEntry* entries, int count);
template <int N>
void addStrings(const StringEntry (&entries)[N]) {
    addStrings(entries, N);
}
// The lookup asked for numbers the added entries do not hold (null: none).
void setStringFallback(std::function<const char*(int id)> fallback);
// The text of id (the current module's, else the program's, else the
// fallback's); null when none holds it.
const char* findString(int id);
// The text of id as a QString (UTF-8); empty when there is none.
QString loadString(int id);

// Bitmaps (icons included) and cursors drawn by the program.
void registerBitmap(int id, std::function<QPixmap()> draw);
void registerCursor(int id, std::function<QCursor()> draw);
// The bitmap of id (a null pixmap when none is registered).
QPixmap loadBitmap(int id);
// The cursor of id (the arrow when none is registered).
QCursor loadCursor(int id);

}  // namespace platform::ui
