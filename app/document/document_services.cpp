/*
 * Keeps the global state the documents share with the rest of the program: installed interfaces,
 * application flags, the untitled counter and the string table. The setters store plain pointers
 * and the getters hand the same ones back, so whoever installs an object still owns it and must
 * keep it alive until it is replaced or set to null. Save As goes through saveFileChooser, which
 * falls back to the Qt dialog built here when no chooser is installed. Document texts are looked
 * up by id and, where they hold %1 or %2, filled in by formatDocumentString.
 */
#include "app/document/document_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <utility>

namespace app::document {

namespace {

PictureFileRoad* the_road = nullptr;
MainFrameCalls* the_main_frame = nullptr;
SaveFileChooser the_chooser;
ApplicationFlags the_flags;
int untitled_counter = 0;

struct DOC_STRING {
    int id;
    const char* text;
};

// Dialog texts put a title on the first line and button labels on the last, each label ended by a
// tab. Plain texts such as STR_UNTITLED have neither. Keep the newlines and tabs when changing a
// wording.
constexpr DOC_STRING DOC_STRINGS[] = {
    {STR_NO_ROOM,
     "Save\nThere may not be enough room on \"%2\" to copy this document.\nTo be safe, an additional %1 KB should "
     "be thrown away.\nProceed\tAbort\t"},
    {STR_CANNOT_FIND_DISK, "Can't find the disk %1."},
    {STR_FILE_IN_USE,
     "Error\nThis file is already open.\nWrite permission has not been granted. Meridel or another application is "
     "currently working on this file.\nOK\t"},
    {STR_UNSUPPORTED_FILE,
     "Error\nCouldn't open the File.\nUnsupported file format for loading or the file is corrupted.\nOK\t"},
    {STR_SUSPENDED_SAVE,
     "Save File Error\nThe file can not be saved on suspend mode.\n Please turn \"Suspend\" off or turn  \"Resume\" "
     "on,  then save the file again !\nOK\t"},
    {STR_REVEAL_LOST,
     "Reveal\nReveal Source Point has set\nReveal Source Point has been set for this new (or newly imported) image. "
     "The Reveal source point will be lost.\nClose\tCancel\t"},
    {STR_REVERT_TO_FRAME,
     "Revert to Frame\nThis operation will discard all frames after this frame.\nDo you really want do "
     "this?\nOK\tCancel\t"},
    {STR_UNTITLED, "untitled %1"},
    {STR_SAVE_DOCUMENT, "Save Document"},
    {STR_CREATE_DOCUMENT, "Create Document"},
    {STR_SUFFIX_OF_OTHER_FORMAT,
     "Save As\n\"%1\" ends in \".%2\" (%3); the type chosen is %4.\nSave as %3, or as %4 with \".%5\" "
     "added?\nSave as %3\tSave as %4\tCancel\t"},
    {STR_REPLACE_EXISTING, "Save As\n\"%1\" already exists.\nDo you want to replace it?\nReplace\tCancel\t"},
};

// A Save As filter ("Name|*.a;*.b|") as a Qt filter ("Name (*.a *.b)").
QString qtFilter(const std::string& filter) {
    // value() gives an empty string for a part that is not there, so a filter without '|' still
    // yields a name.
    const QStringList parts = QString::fromStdString(filter).split('|');
    const QString name = parts.value(0);
    QString patterns = parts.value(1);
    patterns.replace(';', ' ');
    // The name's own parenthesis is cut off so that the patterns are not listed twice: "JPEG
    // (*.jpg)|*.jpg;*.jpe|" becomes "JPEG (*.jpg *.jpe)". Without a parenthesis indexOf gives -1,
    // and left(-1) keeps the whole name.
    return QStringLiteral("%1 (%2)").arg(name.left(name.indexOf('(')).trimmed(), patterns);
}

bool qtChooser(const std::vector<std::string>& filters, const std::string& proposed,
               const std::string& default_extension, std::string* path, int* filter_index) {
    QStringList list;
    for (const std::string& filter : filters) list << qtFilter(filter);
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Save As"), QString::fromStdString(proposed));
    // The program's own dialog, so that it behaves alike everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(list);
    if (!list.isEmpty()) dialog.selectNameFilter(list.front());
    // A name typed without a suffix takes the chosen filter's (the default
    // extension until a filter is chosen), so that the question before
    // replacing a file names the file that will be written.
    dialog.setDefaultSuffix(QString::fromStdString(default_extension).toLower());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        // Takes the first pattern of the filter: "JPEG (*.jpg *.jpe)" gives "*.jpg" and the suffix
        // "jpg". With a single pattern the closing parenthesis comes along, as in "bmp)", and is
        // chopped off below. A pattern that does not begin with "*." leaves no default suffix.
        const QString pattern = filter.mid(filter.indexOf('(') + 1).section(' ', 0, 0);
        const QString suffix = pattern.startsWith(QStringLiteral("*.")) ? pattern.mid(2) : QString();
        dialog.setDefaultSuffix(suffix.endsWith(')') ? suffix.chopped(1) : suffix);
    });
    // On a cancel neither path nor filter_index is written, so the caller's values stay as they
    // were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    *filter_index = static_cast<int>(list.indexOf(dialog.selectedNameFilter()));
    // indexOf gives -1 when the dialog's filter is not in the list; the first position then stands
    // in, so the caller gets no negative index.
    if (*filter_index < 0) *filter_index = 0;
    return true;
}

}  // namespace

void setPictureFileRoad(PictureFileRoad* road) { the_road = road; }
PictureFileRoad* pictureFileRoad() { return the_road; }

void setMainFrameCalls(MainFrameCalls* calls) { the_main_frame = calls; }
MainFrameCalls* mainFrameCalls() { return the_main_frame; }

void setSaveFileChooser(SaveFileChooser chooser) { the_chooser = std::move(chooser); }
// An empty std::function tests false, which is how a null chooser selects the Qt dialog. The
// result is a reference, so one kept by a caller follows a later setSaveFileChooser if it refers
// to the installed chooser.
const SaveFileChooser& saveFileChooser() {
    static const SaveFileChooser qt_chooser = qtChooser;
    return the_chooser ? the_chooser : qt_chooser;
}

namespace {
SaveOptionDialogs* the_option_dialogs = nullptr;
}  // namespace
void setSaveOptionDialogs(SaveOptionDialogs* dialogs) { the_option_dialogs = dialogs; }
SaveOptionDialogs* saveOptionDialogs() { return the_option_dialogs; }

// The reference is to the one shared object: a flag set through it is seen by every later reader
// until it is set back.
ApplicationFlags& applicationFlags() { return the_flags; }

int nextUntitledNumber() { return ++untitled_counter; }
void resetUntitledNumbers() { untitled_counter = 0; }

// Searches from the top, so the rows need no order, but an id entered twice would find only its
// first row. An unknown id gives "" and not null, which lets formatDocumentString build a
// std::string from the result directly.
const char* documentString(int id) {
    for (const DOC_STRING& entry : DOC_STRINGS) {
        if (entry.id == id) return entry.text;
    }
    return "";
}

// Goes over the format once and does not look again at inserted text, so a file name containing
// "%2" stays as it is. STR_CANNOT_FIND_DISK with "D:" gives "Can't find the disk D:.". Only %1 and
// %2 are replaced; the %3 to %5 of STR_SUFFIX_OF_OTHER_FORMAT pass through unchanged.
std::string formatDocumentString(int id, const std::string& first, const std::string& second) {
    const std::string format = documentString(id);
    std::string text;
    text.reserve(format.size() + first.size() + second.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '1' || format[i + 1] == '2')) {
            text += format[i + 1] == '1' ? first : second;
            ++i;
        } else {
            text.push_back(format[i]);
        }
    }
    return text;
}

}  // namespace app::document
