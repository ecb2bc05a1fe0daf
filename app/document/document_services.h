// What the picture documents ask of the rest of the program, each behind a
// small interface that the application installs (null-safe until then):
//  - PictureFileRoad: the file-kind dispatcher (open a file of any kind,
//    set the export target, write a kind, the open dialog's preview).
//  - MainFrameCalls: the main window's part (renames, closes, keyframes,
//    recent files, its geometry).
//  - SaveFileChooser: the Save As file dialog (a Qt dialog by default).
// Beside them the application's flags the documents read, the untitled
// counter the document titles share and the documents' string table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class EXPORT_OPTIONS;
class PICTURE;

namespace app::document {

class CVitrelDoc;

class PictureFileRoad {
public:
    virtual ~PictureFileRoad() = default;
    // The picture of the file at path, its pixels read whole (null: none;
    // the reason is reported or was shown).
    virtual void open(const std::string& path, PICTURE** picture) = 0;
    // The export target: path, kind and the open-mode option.
    virtual void setFile(const std::string& path, std::int16_t kind, std::uint8_t open_mode_option) = 0;
    // Writes the picture as a file of the kind at path; a failure stays on
    // the status stack.
    virtual void exportFile(const std::string& path, std::int16_t kind, PICTURE* picture,
                            EXPORT_OPTIONS* settings) = 0;
    // The picture the open dialog's preview opened (null: none).
    virtual PICTURE* previewPicture() = 0;
};
// The installed road (not owned; null: none, every open finds nothing and
// every export fails with -5800).
void setPictureFileRoad(PictureFileRoad* road);
PictureFileRoad* pictureFileRoad();
// The road over the program's file-kind dispatcher (dispatch_file_road.cpp).
PictureFileRoad* dispatchFileRoad();

struct MainWindowGeometry {
    int client_width = 0, client_height = 0;
    int window_height = 0;
    // The height of a caption button.
    int caption_button = 0;
};

class MainFrameCalls {
public:
    virtual ~MainFrameCalls() = default;
    virtual void documentRenamed(CVitrelDoc* document, const std::string& path) = 0;
    virtual void documentClosed(const std::string& picture_name) = 0;
    virtual void refreshKeyframes(bool update) = 0;
    virtual void addRecentFile(const std::string& path) = 0;
    // False: no main window.
    virtual bool viewGeometry(MainWindowGeometry* geometry) = 0;
    // False while the main window shows no menu.
    virtual bool hasMenu() = 0;
};
void setMainFrameCalls(MainFrameCalls* calls);
MainFrameCalls* mainFrameCalls();

// The Save As dialog: the filters (each "Name (*.ext)|*.ext|"), the name
// proposed and the default extension; true with the chosen path and the
// chosen filter's position (0 first), false when cancelled.
using SaveFileChooser = std::function<bool(const std::vector<std::string>& filters, const std::string& proposed,
                                           const std::string& default_extension, std::string* path,
                                           int* filter_index)>;
// Null: the Qt file dialog.
void setSaveFileChooser(SaveFileChooser chooser);
const SaveFileChooser& saveFileChooser();

// The format option dialogs of the document's save: BMP (kind 10), JPEG
// (14), GIF (15) and the bit depth of PNG (19), run after the save-options
// dispatcher; prepared answers the TIFF options (kind 2) from a dialog the
// caller filled in. Null (the default): the defaults answer, nothing shows.
struct ExportRequest;
class SaveOptionDialogs {
public:
    virtual ~SaveOptionDialogs() = default;
    // The options of the kind into options (whole_picture 0: the Web
    // Saver); false when the user cancelled. With the request's prepared
    // options nothing shows: the prepared dialog's values, or a fresh
    // dialog's defaults without one.
    virtual bool askSaveOptions(std::int16_t kind, bool whole_picture, EXPORT_OPTIONS* options,
                                const ExportRequest* request) = 0;
    // True when the request holds a prepared dialog for the kind (TIFF),
    // whose values are then in options.
    virtual bool takePrepared(std::int16_t kind, EXPORT_OPTIONS* options, const ExportRequest* request) = 0;
};
void setSaveOptionDialogs(SaveOptionDialogs* dialogs);
SaveOptionDialogs* saveOptionDialogs();

// The application's flags the documents read.
struct ApplicationFlags {
    // The main window is still to show maximized.
    bool show_maximized = false;
    // A file named to the program is being opened (recent files, drops).
    bool opening_named_file = false;
    // The program opens documents on its own behalf: no recent-file entries.
    bool no_recent_files = false;
    bool activated_from_presentation = false;
};
ApplicationFlags& applicationFlags();

// The untitled counter: the next number (the counter steps first).
int nextUntitledNumber();
void resetUntitledNumbers();

// The documents' strings.
inline constexpr int STR_NO_ROOM = 3032;
inline constexpr int STR_CANNOT_FIND_DISK = 4500;
inline constexpr int STR_FILE_IN_USE = 4014;
inline constexpr int STR_UNSUPPORTED_FILE = 4044;
inline constexpr int STR_SUSPENDED_SAVE = 4077;
inline constexpr int STR_REVEAL_LOST = 3028;
inline constexpr int STR_REVERT_TO_FRAME = 3035;
inline constexpr int STR_UNTITLED = 5015;
inline constexpr int STR_SAVE_DOCUMENT = 10012;
inline constexpr int STR_CREATE_DOCUMENT = 10009;
// Save As: a typed suffix that names another filter's format (%1 the name,
// %2 its suffix, %3 that format, %4 the chosen one, %5 the chosen suffix),
// and a name made by adding the suffix that names an existing file (%1).
inline constexpr int STR_SUFFIX_OF_OTHER_FORMAT = 5340;
inline constexpr int STR_REPLACE_EXISTING = 5341;
// The text of a document string ("" when none).
const char* documentString(int id);
// The text with %1 and %2 replaced.
std::string formatDocumentString(int id, const std::string& first, const std::string& second = std::string());

}  // namespace app::document
