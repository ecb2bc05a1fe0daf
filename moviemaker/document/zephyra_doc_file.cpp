// The project document's file roads: opening with its check, saving,
// the close question and the interrupted project written at close.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QString>

#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/zephyra_module.h"
#include "moviemaker/media/kestrels_user.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/ui/message_box.h"

namespace moviemaker {

namespace {

// The text with "%1" replaced by argument (the framework's one-argument form).
QString formatOne(int string_id, const std::string& argument) {
    QString text = QString::fromUtf8(ZephyraString(string_id));
    return text.replace(QStringLiteral("%1"), QString::fromStdString(argument));
}

// "/a/b.zqy" gives "b.zqy"; a path without a slash is returned whole, and one ending in a slash
// gives an empty name.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char may hold for bytes
        // above 127, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

// Empty when there is no data folder, so a caller that appends a file name gets a path at the
// root. A folder that cannot be made is not reported here.
std::string zephyraWorkFolder() {
    const std::string data = platform::xdgDataHome();
    if (data.empty()) return std::string();
    const std::string folder = data + "/" + platform::PROGRAM_FOLDER_NAME;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// The old contents go first, so a false answer does not bring the earlier project back. Loading
// fills project_, then ValidateProject checks the files it names and may ask the user.
bool CZephyraDoc::onOpenDocument(const std::string& path) {
    DeleteContents();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!project_.Load(bytes.data(), bytes.size())) return false;
    // Cleared before the check, so a modified mark set during validation is not wiped.
    SetModifiedFlag(false);
    switch (ValidateProject()) {
    case 0:
        return true;
    // The user agreed to start anew: opening still succeeds, with no clips, and listeners are told
    // once the clips are gone.
    case 1:
        DeleteAllClips();
        notify(PROJECT_EMPTIED, nullptr);
        return true;
    default:
        return false;
    }
}

// The modified flag is cleared only once the file has been replaced, so a failed save still counts
// as unsaved. The document's path name is not touched; CZephyraFrame::saveAs sets it after a save
// under a new name.
bool CZephyraDoc::onSaveDocument(const std::string& path) {
    const std::vector<std::uint8_t> bytes = project_.Store();
    int error = 0;
    if (!platform::replaceFile(path.c_str(), bytes.data(), bytes.size(), nullptr, 0, &error)) {
        // The two-argument arg fills both places in one pass, so a "%2" inside the path is not
        // taken for a placeholder.
        const QString text = QStringLiteral("The project cannot be saved as %1:\n%2")
                                 .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(error)));
        platform::ui::messageBox(text);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

// True lets the caller go on, which includes the answer No. False comes only from a save that was
// asked for and failed.
bool CZephyraDoc::saveModified() {
    const std::string interrupted = ZephyraString(IDS_INTERRUPTED_FILE_NAME);
    // A project without a name, or one held in the interrupted file, raises no question unless it
    // was opened through the menu; onCloseDocument writes it anyway. Case is ignored, so
    // "mymovieproject.zqy" matches too.
    if ((pathName().empty() || sameNoCase(fileNameOf(pathName()), interrupted)) && openedViaMenu == 0) {
        SetModifiedFlag(false);
    }
    if (!IsModified()) return true;
    const std::string name = title().empty() ? std::string("Untitled") : title();
    const QString text = QStringLiteral("Save changes to %1?").arg(QString::fromStdString(name));
    if (platform::ui::messageBox(text, platform::ui::MessageButtons::YesNo) != platform::ui::MESSAGE_ANSWER_YES) {
        return true;
    }
    return onSaveDocument(pathName().empty() ? (frame_ != nullptr ? frame_->GetCurrentWorkDirectory()
                                                                   : zephyraWorkFolder()) +
                                                   "/" + interrupted
                                             : pathName());
}

// Writes the interrupted project whatever the modified flag or the path name says. The result is
// not used: onSaveDocument has already told the user of a failure.
void CZephyraDoc::onCloseDocument() {
    const std::string folder = frame_ != nullptr ? frame_->GetCurrentWorkDirectory() : zephyraWorkFolder();
    onSaveDocument(folder + "/" + ZephyraString(IDS_INTERRUPTED_FILE_NAME));
}

// Answers 0 when the project can be used, 1 when the user wants a new one after a missing clip,
// and 2 when opening must stop. Clips are announced one by one, so listeners may already hold
// earlier clips when a later one ends the check.
int CZephyraDoc::ValidateProject() {
    CKestrelsUser kestrels;
    for (int index = 0; index < GetClipCount(); ++index) {
        CMovieRecord* clip = GetClip(index);
        std::int32_t width = 100, height = 75;
        QImage* thumbnail = kestrels.GetStillBitmap(clip->path, &width, &height);
        // A clip counts as missing when no still comes back for it; whether the file exists is not
        // tested.
        if (thumbnail == nullptr) {
            const int answer = platform::ui::messageBox(formatOne(IDS_CLIP_MISSING, clip->path),
                                                        platform::ui::MessageButtons::YesNo, QStringLiteral("Warning"));
            return answer == platform::ui::MESSAGE_ANSWER_YES ? 1 : 2;
        }
        CMediaItem item(thumbnail, IsMovieFile(clip->path) ? 0 : 1, clip->path);
        CProjectHint hint;
        hint.index = -1;
        // item and hint last for one turn of the loop, so a listener must not keep their addresses
        // after notify returns.
        hint.item = &item;
        for (int slot = 0; slot < 3; ++slot) {
            CEffectRecord& effect = clip->effects[static_cast<std::size_t>(slot)];
            if (effect.path.empty()) continue;
            std::error_code ignored;
            if (std::filesystem::exists(effect.path, ignored)) {
                // Slots that are empty, or cleared below, keep the hint's initial value.
                hint.slots[slot] = 1;
                continue;
            }
            const int answer = platform::ui::messageBox(formatOne(IDS_EFFECT_MISSING, effect.path),
                                                        platform::ui::MessageButtons::YesNo, QStringLiteral("Warning"));
            // No refuses the whole project. Yes drops this one effect and goes on with the next
            // slot.
            if (answer != platform::ui::MESSAGE_ANSWER_YES) return 2;
            effect.Clear();  // the still's length stays as it was
        }
        notify(PROJECT_CLIP_SET, &hint);
    }
    return 0;
}

void CZephyraDoc::ShowNoRoomMessage(int clip, int type) {
    const CMovieRecord* record = GetClip(clip);
    if (record == nullptr) return;
    // The names of types 0 to 3 follow the unknown one in the string table: type 2 takes the third
    // string after it, and a type outside the range takes the unknown one.
    const int kind = type >= 0 && type <= 3 ? IDS_UNKNOWN_EFFECT + 1 + type : IDS_UNKNOWN_EFFECT;
    QString text = QString::fromUtf8(ZephyraString(IDS_NO_ROOM));
    text.replace(QStringLiteral("%1"), QString::fromUtf8(ZephyraString(kind)));
    // The file name goes in last, so a "%1" inside it stays as it is.
    text.replace(QStringLiteral("%2"), QString::fromStdString(fileNameOf(record->path)));
    platform::ui::messageBox(text, platform::ui::MessageButtons::Ok, QStringLiteral("Warning"));
}

}  // namespace moviemaker
