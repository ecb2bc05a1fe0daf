/*
 * Asks for a file name and a web format, then has the document save its picture there. OnWebSaver
 * fills a request, passes it to the installed chooser or else the Qt dialog, completes the answer
 * with an extension, and repeats the dialog while the user declines to replace an existing file.
 * Dialog filters count from one while the view's remembered format counts from zero;
 * webFormatOfFilter converts between them. The format is remembered only once a path is settled.
 */
#include "app/view/view_web_saver.h"

#include <QFileDialog>
#include <QStringList>

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/resources.h"

namespace app::view {

namespace {

// The row order is shared by the dialog's filters and the remembered index, so moving a row
// changes what a remembered number means. The last value is handed to SaveDocument as the kind.
constexpr WebFormat WEB_FORMATS[WEB_FORMAT_COUNT] = {
    {"JPEG (*.JPG)", "*.JPG", "JPG", 14},
    {"GIF (*.GIF)", "*.GIF", "GIF", 15},
    {"PNG (*.PNG)", "*.PNG", "PNG", 19},
};

constexpr const char* UNTITLED_FILE = "Untitled File";
// The dialog's name buffer holds 259 characters and its terminator.
constexpr std::size_t NAME_LIMIT = 259;
constexpr std::uint32_t BOX_ICON_WARNING = 0x30;

constexpr platform::ui::StringEntry WEB_SAVER_STRINGS[] = {
    {STR_WEB_SAVER_TITLE, "Save As"},
};

// Empty until setWebSaveChooser installs one; setting an empty chooser brings the Qt dialog back.
WebSaveChooser the_web_chooser;

QString lowerExtension(const std::string& extension) { return QString::fromStdString(extension).toLower(); }

}  // namespace

// On cancel it returns false and leaves both outputs untouched. A selected filter not found in the
// list yields index 0.
bool runWebSaveDialog(const WebSaveRequest& request, std::string* path, int* filter_index) {
    QStringList filters;
    QStringList extensions;
    // Both lists grow in step, so a filter's position also finds its extension: "*.GIF" gives
    // "gif".
    for (const auto& [text, pattern] : request.filters) {
        filters << QString::fromStdString(text);
        const std::size_t dot = pattern.rfind('.');
        extensions << lowerExtension(dot == std::string::npos ? std::string() : pattern.substr(dot + 1));
    }
    QFileDialog dialog(nullptr, QString::fromStdString(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own question is turned off because the caller asks after completing the path, which may
    // name another file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(filters);
    const int preselected = request.filter_index - 1;
    if (preselected >= 0 && preselected < filters.size()) dialog.selectNameFilter(filters[preselected]);
    dialog.setDefaultSuffix(lowerExtension(request.default_extension));
    // The default extension follows the filter the user picks.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters, extensions](const QString& f) {
        const qsizetype at = filters.indexOf(f);
        if (at >= 0) dialog.setDefaultSuffix(extensions[at]);
    });
    dialog.selectFile(QString::fromStdString(request.file_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    *filter_index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

namespace {

const WebSaveChooser& webChooser() {
    static const WebSaveChooser qt_chooser = runWebSaveDialog;
    return the_web_chooser ? the_web_chooser : qt_chooser;
}

// The question before an existing file is replaced: true to replace.
bool confirmReplace(const std::string& path, const std::string& title) {
    // With nobody to ask, the answer is no and the existing file stays.
    if (!theSession) return false;
    const std::string name = std::filesystem::path(path).filename().string();
    return theSession->viewMessageService()->showSystemBox(
        title, name + " already exists.\nDo you want to replace it?", MESSAGE_STYLE_OK_CANCEL | BOX_ICON_WARNING);
}

}  // namespace

const WebFormat& webFormat(int remembered) noexcept {
    return WEB_FORMATS[remembered >= 0 && remembered < WEB_FORMAT_COUNT ? remembered : 0];
}

// Returns -1 for an index outside the table: 2 gives 1 (GIF), 0 and 4 give -1.
int webFormatOfFilter(int filter_index) noexcept {
    return filter_index >= 1 && filter_index <= WEB_FORMAT_COUNT ? filter_index - 1 : -1;
}

void setWebSaveChooser(WebSaveChooser chooser) { the_web_chooser = std::move(chooser); }

// With remembered 1, "photo" becomes "photo.gif". A name that has an extension is kept, so
// "photo.v2" stays as it is even if the format differs.
std::string webSavePath(const std::string& chosen, int remembered) {
    const std::filesystem::path path(chosen);
    if (chosen.empty() || path.filename().empty() || path.has_extension()) return chosen;
    return chosen + "." + lowerExtension(webFormat(remembered).extension).toStdString();
}

void CVitrelView::OnWebSaver() {
    platform::ui::addStrings(WEB_SAVER_STRINGS);
    WebSaveRequest request;
    request.title = platform::ui::loadString(STR_WEB_SAVER_TITLE).toStdString();
    request.file_name = std::string(UNTITLED_FILE).substr(0, NAME_LIMIT);
    for (const WebFormat& format : WEB_FORMATS) request.filters.emplace_back(format.filter, format.pattern);
    // An out-of-range remembered value falls back to the first format: 5 is tested as filter 6,
    // which gives -1 and so 0.
    const int remembered = webFormatOfFilter(m_nWebFormat + 1) < 0 ? 0 : m_nWebFormat;
    request.filter_index = remembered + 1;
    request.default_extension = webFormat(remembered).extension;

    std::string path;
    int chosen = -1;
    for (;;) {
        std::string answer;
        int filter_index = 0;
        if (!webChooser()(request, &answer, &filter_index)) return;
        chosen = webFormatOfFilter(filter_index);
        if (chosen < 0) chosen = remembered;
        path = webSavePath(answer, chosen);
        std::error_code error;
        if (path.empty()) return;
        // The error-code form of exists() does not throw; a failed check counts as no existing
        // file, and no question is asked.
        if (!std::filesystem::exists(path, error) || confirmReplace(path, request.title)) break;
        // Not replaced: the dialog again, as the user left it.
        request.file_name = std::filesystem::path(path).filename().string().substr(0, NAME_LIMIT);
        request.filter_index = chosen + 1;
        request.default_extension = webFormat(chosen).extension;
    }
    // Reached only by leaving the loop with an accepted path, so a cancelled dialog keeps the
    // earlier format.
    m_nWebFormat = chosen;
    if (m_pDocument) m_pDocument->SaveDocument(path, webFormat(chosen).kind, FALSE, nullptr);
}

void CVitrelView::AddWebSaverCommand(platform::ui::CommandTarget& target) {
    target.addCommand(CMD_WEB_SAVER_ID, [this] { OnWebSaver(); });
}

}  // namespace app::view
