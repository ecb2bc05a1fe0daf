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
// GUI thread only.
#pragma once

#include <QCursor>
#include <QPixmap>
#include <QString>

#include <functional>

namespace platform::ui {

// The two message icons (a warning triangle and an information sign), drawn
// here; negative ids, which no resource of the program uses.
inline constexpr int ICON_EXCLAMATION = -1;
inline constexpr int ICON_INFORMATION = -2;

struct StringEntry {
    int id;
    const char* text;
};

// Adds string-table entries (a later entry with the same number wins).
void addStrings(const StringEntry* entries, int count);
template <int N>
void addStrings(const StringEntry (&entries)[N]) {
    addStrings(entries, N);
}
// The lookup asked for numbers the added entries do not hold (null: none).
void setStringFallback(std::function<const char*(int id)> fallback);
// The text of id; null when neither the entries nor the fallback hold it.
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
