// The Web Saver (command 33816): a copy of the document's picture written as
// JPEG, GIF or PNG, the three formats of web pages.
//
// 1. Formats, in the order of the dialog's filters (index from 1):
//      1 "JPEG (*.JPG)"  extension "JPG"  file kind 14  remembered 0
//      2 "GIF (*.GIF)"   extension "GIF"  file kind 15  remembered 1
//      3 "PNG (*.PNG)"   extension "PNG"  file kind 19  remembered 2
//    Each view remembers the last format chosen (CVitrelView::m_nWebFormat,
//    0 for a new view); the dialog opens on it. It changes only when the
//    file dialog ends with OK, and is never stored in the profile.
// 2. The file dialog: title "Save As" (string 5322), the name
//    "Untitled File", the remembered format's filter and extension
//    preselected. The default extension follows the filter the user picks: a
//    name without an extension gets the chosen filter's (lower case). The
//    dialog asks before an existing file is replaced; No goes back to the
//    dialog (the file stays as it was). The dialog is replaceable
//    (setWebSaveChooser); the question goes through the session's message
//    service (a system box, OK and Cancel).
// 3. On OK the document's save step writes the file
//    (CVitrelDoc::SaveDocument(path, kind, not interactive, no request)):
//    it checks the room, asks the format's options, and replaces the file
//    only when the writer succeeded. Its result is not tested; a failure
//    stays on the status stack, as with the document's Save. The document's
//    own path and file kind never change.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace app::view {

inline constexpr int CMD_WEB_SAVER_ID = 33816;
inline constexpr int STR_WEB_SAVER_TITLE = 5322;

// One format of protocol 1.
struct WebFormat {
    const char* filter;     // "JPEG (*.JPG)"
    const char* pattern;    // "*.JPG"
    const char* extension;  // "JPG"
    std::int16_t kind;
};
inline constexpr int WEB_FORMAT_COUNT = 3;
// The formats by remembered value (0 JPEG, 1 GIF, 2 PNG).
const WebFormat& webFormat(int remembered) noexcept;
// The remembered value of a filter index (1..3); -1 for any other index.
int webFormatOfFilter(int filter_index) noexcept;

// What the Web Saver asks of its file dialog.
struct WebSaveRequest {
    std::string title;
    std::string file_name;
    // The filters in order: (text, pattern).
    std::vector<std::pair<std::string, std::string>> filters;
    // The filter preselected (from 1) and its default extension.
    int filter_index = 1;
    std::string default_extension;
};
// Runs the dialog: true on OK with the chosen path and filter index (from
// 1); false on Cancel. It does not ask about existing files (protocol 2).
using WebSaveChooser = std::function<bool(const WebSaveRequest& request, std::string* path, int* filter_index)>;
// Null: the toolkit's file dialog (runWebSaveDialog).
void setWebSaveChooser(WebSaveChooser chooser);
// The toolkit's file dialog in save mode, as the request asks; its own
// question about existing files is off.
bool runWebSaveDialog(const WebSaveRequest& request, std::string* path, int* filter_index);

// The path a chosen name is written to: a name whose last component has no
// extension gets the chosen format's, in lower case.
std::string webSavePath(const std::string& chosen, int remembered);

}  // namespace app::view
