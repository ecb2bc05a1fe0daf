// The save road of the picture document: SaveDocument (the disk check, the
// format options, the temporary file and its move over the target), Save,
// Save As and the animation export.
#include "app/document/picture_doc.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <new>

#include "app/document/document_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/file_system_service.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "platform/file_io.h"

namespace app::document {

namespace {

constexpr const char* LOC_SAVE_DOCUMENT = "CVitrelDoc::SaveDocument( )";
constexpr Status_Code UNSUPPORTED_EXPORT = -5800;
constexpr Status_Code RENAME_FAILED = -1519;
constexpr std::uint32_t STYLE_QUESTION = 0x0020;
constexpr std::uint32_t STYLE_OK = 0x0000;

// The folder of a path ("." for a bare name).
std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// Paths compared after making them absolute and normal.
bool samePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    const auto pa = std::filesystem::absolute(a, ec).lexically_normal();
    const auto pb = std::filesystem::absolute(b, ec).lexically_normal();
    return pa == pb;
}

// A name in the target's folder nothing holds yet, keeping the target's
// extension (writers that read it see the same kind).
std::string temporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path path(target);
    const std::string folder = path.parent_path().string();
    for (;;) {
        char middle[64];
        std::snprintf(middle, sizeof middle, ".saving-%ld-%u", static_cast<long>(::getpid()), counter++);
        std::string name(1, '.');
        name += path.stem().string();
        name += middle;
        name += path.extension().string();
        std::string candidate = folder.empty() ? name : folder + "/" + name;
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
}

MessageService* messages() { return theSession ? theSession->viewMessageService() : nullptr; }

// Runs a clean-up step: after a failure on a level of its own, so that the
// failure pending stays the one reported.
template <typename Step>
void cleanUp(Step step) {
    if (!statusFailed()) {
        step();
        return;
    }
    ENGINE_ROUTINE;
    openLevel();
    step();
}

}  // namespace

bool CVitrelDoc::atLatestCheckpoint() const {
    if (!m_pPicture) return true;
    SNAPSHOT* shown = nullptr;
    m_pPicture->viewCurrentSnapshot(&shown);
    if (statusFailed()) {
        clearError();
        return true;
    }
    const char* current = SESSION::viewString(SESSION::STR_CURRENT_SNAPSHOT);
    return !shown || shown->viewName() == std::string_view(current ? current : "");
}

bool CVitrelDoc::checkDiskSpace(const std::string& target, std::int64_t need) {
    std::uint64_t free_bytes = 0;
    FileSystemService* file_system = theSession ? theSession->viewFileSystemService() : nullptr;
    if (!file_system || !file_system->viewFreeBytes(folderOf(target), &free_bytes)) {
        if (MessageService* service = messages())
            (void)service->showSystemBox("", formatDocumentString(STR_CANNOT_FIND_DISK, target), STYLE_OK);
        return false;
    }
    if (need >= 0 && static_cast<std::uint64_t>(need) < free_bytes) return true;
    // need at least free: the kilobytes to throw away (64 bits).
    const std::int64_t missing =
        (need - static_cast<std::int64_t>(std::min<std::uint64_t>(free_bytes, INT64_MAX)) + 1024) / 1024;
    char count[32];
    std::snprintf(count, sizeof count, "%" PRId64, missing);
    // Whatever the answer, the save is abandoned.
    if (MessageService* service = messages())
        (void)service->showSystemBox("", formatDocumentString(STR_NO_ROOM, count, target), STYLE_QUESTION | STYLE_OK);
    return false;
}

bool CVitrelDoc::exportReplacing(const std::string& target, std::int16_t kind, EXPORT_OPTIONS* settings) {
    PictureFileRoad* road = pictureFileRoad();
    if (!road) {
        reportError(UNSUPPORTED_EXPORT, "Unsupported export format.", LOC_SAVE_DOCUMENT);
        return false;
    }
    std::string temporary;
    try {
        temporary = temporaryNameFor(target);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SAVE_DOCUMENT);
        return false;
    }
    road->exportFile(temporary, kind, m_pPicture, settings);
    int error = 0;
    std::error_code ec;
    if (statusFailed()) {
        platform::removeFile(temporary.c_str(), &error);
        return false;
    }
    // A writer that writes nothing leaves the target as it was.
    if (!std::filesystem::exists(temporary, ec)) return true;
    const int fd = platform::openFile(temporary.c_str(), platform::OpenMode::Read, &error);
    bool synced = fd >= 0 && platform::syncFile(fd, &error);
    if (fd >= 0) platform::closeFile(fd, nullptr);
    if (!synced || !platform::movePathOver(temporary.c_str(), target.c_str(), &error)) {
        platform::removeFile(temporary.c_str(), nullptr);
        reportError(RENAME_FAILED, "Rename file error", LOC_SAVE_DOCUMENT);
        return false;
    }
    return true;
}

bool CVitrelDoc::savePictureFile(const std::string& target, bool over_own_file, std::uint8_t kept_source) {
    if (!over_own_file) {
        // The picture's Save As writes beside the target and moves the file
        // over it only when whole.
        VL_PATH path(target.c_str());
        m_pPicture->saveAs(&path, kept_source ? TRUE : FALSE);
        return !statusFailed();
    }
    // Over its own file: the open file moves to a scratch path, the picture
    // keeps working from there while the new file is written at the path.
    std::string scratch;
    if (!moveToScratch(&scratch)) return false;
    VL_PATH path(target.c_str());
    m_pPicture->saveAs(&path, kept_source ? TRUE : FALSE);
    if (statusFailed()) {
        // The file goes back to its path; the failure stays reported.
        cleanUp([&] {
            VL_PATH back(target.c_str());
            m_pPicture->moveFile(&back);
        });
        return false;
    }
    platform::removeFile(scratch.c_str(), nullptr);
    return true;
}

bool CVitrelDoc::exportOverOwnFile(const std::string& target, std::int16_t kind, EXPORT_OPTIONS* settings) {
    // The picture's open file moves to a scratch path first and the picture
    // keeps working from there; a failed export moves it back.
    std::string scratch;
    if (!moveToScratch(&scratch)) return false;
    if (exportReplacing(target, kind, settings)) return true;
    cleanUp([&] {
        VL_PATH back(target.c_str());
        m_pPicture->moveFile(&back);
    });
    return false;
}

bool CVitrelDoc::moveToScratch(std::string* scratch) {
    VL_PATH* scratch_made = nullptr;
    if (theSession) theSession->genScratchPathName(&scratch_made);
    if (statusFailed()) return false;
    if (!scratch_made) {
        reportError(UNSUPPORTED_EXPORT, "Unsupported export format.", LOC_SAVE_DOCUMENT);
        return false;
    }
    try {
        *scratch = scratch_made->viewString();
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SAVE_DOCUMENT);
        return false;
    }
    // The name is held by an empty file: the move takes its place.
    platform::removeFile(scratch->c_str(), nullptr);
    VL_PATH scratch_path(scratch->c_str());
    m_pPicture->moveFile(&scratch_path);
    if (statusFailed()) {
        platform::removeFile(scratch->c_str(), nullptr);
        return false;
    }
    return true;
}

Boolean CVitrelDoc::SaveDocument(const std::string& path, std::int16_t kind, Boolean interactive,
                                 ExportRequest* request) {
    ENGINE_ROUTINE;
    EXPORT_OPTIONS settings;
    settings.interactive = interactive;
    settings.export_request = request;
    if (!m_pPicture) return FALSE;
    const std::uint8_t kept_source = m_pPicture->viewImportOption();
    if (PictureFileRoad* road = pictureFileRoad()) road->setFile(path, kind, kept_source);

    bool saved = false;
    EXPORT_ANIMATION_SETTINGS animation;
    std::int64_t need = 0;
    EXPORT_OPTIONS::estimateSaveSize(kind, m_pPicture, &need);
    if (!statusFailed() && checkDiskSpace(path, need)) {
        bool options = true;
        if (request && request->frame_store) {
            animation.replacement_store = request->frame_store;
            settings.animation = &animation;
        }
        SaveOptionDialogs* dialogs = saveOptionDialogs();
        // A TIFF dialog the caller prepared answers without showing.
        const bool prepared = dialogs && request && dialogs->takePrepared(kind, &settings, request);
        if (!prepared && !(request && request->has_options))
            options = settings.askFormatOptions(path.c_str(), m_pPicture, kind);
        if (options && !statusFailed()) {
            // The format dialogs answer their defaults.
            switch (kind) {
            case 14:  // JPEG: the best factor
                settings.option_value_1 = 2;
                break;
            case 15:  // GIF: 256 colours, no background, no transparency
            case 20:  // AVI
                settings.colour_count = 256;
                if (m_pFrameNames) settings.keyframe_names = *m_pFrameNames;
                if (m_pFrameDelays) settings.in_between_counts = *m_pFrameDelays;
                settings.segment_count = m_nFrameCount;
                if (m_nFrameCount != 0) settings.keyframe_picture = m_pPicture;
                break;
            case 19:  // PNG
                settings.option_value_1 = 24;
                break;
            case 10:  // BMP: Windows, 24 bits
                settings.option_value_1 = 24;
                settings.option_value_2 = 6;
                break;
            default:
                break;
            }
            // The format's own dialog (BMP, JPEG, GIF, PNG bits) after the
            // defaults; Cancel stops the save before anything is written.
            if (dialogs && (kind == 10 || kind == 14 || kind == 15 || kind == 19) &&
                !dialogs->askSaveOptions(kind, interactive != 0, &settings, request)) {
                settings.flag = 0;
                if (theSession) theSession->updateCursors();
                return FALSE;
            }
            const bool own_file = samePath(path, PICTURE_CACHE::filePathOf(m_pPicture));
            if (atLatestCheckpoint()) {
                saved = kind != 1 ? (own_file ? exportOverOwnFile(path, kind, &settings)
                                              : exportReplacing(path, kind, &settings))
                                  : savePictureFile(path, own_file, kept_source);
                if (saved) setTitle(GetPictureName());
            } else if (kind != 1) {
                saved = exportReplacing(path, kind, &settings);
            } else {
                saved = saveSnapshotAsPicture(path);
            }
        }
    }
    if (saved) clearImportedMark();
    if (theSession) theSession->updateCursors();
    return saved ? TRUE : FALSE;
}

bool CVitrelDoc::saveSnapshotAsPicture(const std::string& target) {
    SNAPSHOT* shown = nullptr;
    m_pPicture->viewCurrentSnapshot(&shown);
    if (statusFailed() || !shown || !theSession) return false;
    const std::string name(shown->viewName());
    PICTURE_DIRECTORY* folder = nullptr;
    theSession->viewCurrentPicDir(&folder);
    if (statusFailed() || !folder) return false;
    // The new file is made under a free name beside the target and moved
    // over it only when whole.
    const std::string temporary = temporaryNameFor(target);
    theSession->beginProgressDisplay(0, documentString(STR_SAVE_DOCUMENT));
    theSession->progressBegin();
    theSession->progressReport(0.3f);
    m_pPicture->shiftToLatestSnapshot(FALSE);
    if (!statusFailed()) m_pPicture->revertToCurrent(FALSE);
    if (!statusFailed()) theSession->progressReport(1.0f);
    PICTURE* made = nullptr;
    VL_PATH made_path(temporary.c_str());
    if (!statusFailed()) folder->convertSnapshotToPicture(&made_path, m_pPicture, name.c_str(), &made);
    if (!statusFailed()) m_pPicture->shiftToSnapshot(name.c_str(), FALSE);
    bool saved = !statusFailed();
    if (saved) {
        int error = 0;
        saved = platform::movePathOver(temporary.c_str(), target.c_str(), &error);
        if (!saved) reportError(RENAME_FAILED, "Rename file error", LOC_SAVE_DOCUMENT);
        cleanUp([&] {
            PICTURE_CACHE* cache = nullptr;
            theSession->viewPictureCache(&cache);
            if (cache) (void)cache->dropClosedAt(temporary.c_str(), nullptr);
        });
    }
    if (!saved) platform::removeFile(temporary.c_str(), nullptr);
    cleanUp([&] {
        theSession->progressEnd();
        theSession->endProgressDisplay();
    });
    return saved;
}

void CVitrelDoc::OnFileSave() {
    if (!m_pPicture) return;
    // A picture never saved asks for a name; so does a document that names a
    // file of another format (the picture's own file is not the one shown).
    if (m_pPicture->isDiscardOnClose() || m_nFileKind != 1) {
        OnFileSaveAs();
        return;
    }
    if (!atLatestCheckpoint()) {
        MessageService* service = messages();
        if (!service || !service->askMessage(documentString(STR_REVERT_TO_FRAME))) return;
        ENGINE_ROUTINE;
        theSession->beginProgressDisplay(0, documentString(STR_SAVE_DOCUMENT));
        theSession->progressBegin();
        theSession->progressReport(1.0f);
        m_pPicture->convertToOpenVersion();
        if (!statusFailed()) {
            m_pBred = nullptr;
            if (MainFrameCalls* frame = mainFrameCalls()) frame->refreshKeyframes(false);
            setTitle(GetPictureName());
            theSession->updateCursors();
        }
        cleanUp([&] {
            theSession->progressEnd();
            theSession->endProgressDisplay();
        });
    }
    if (theSession && !statusFailed()) theSession->savePicture(m_pPicture);
    // The session's save may refuse (no room) or be cancelled without a
    // failure: the document matches its file only when the file holds
    // nothing uncommitted.
    if (!statusFailed() && pictureFileCommitted()) MarkSaved();
    // The imported mark goes whether or not the save worked.
    clearImportedMark();
}

bool CVitrelDoc::pictureFileCommitted() const {
    SM_FILE* store = m_pPicture ? m_pPicture->viewStore() : nullptr;
    if (!store) return false;
    Boolean modified = TRUE;
    store->isModified(&modified);
    return !statusFailed() && !modified;
}

std::vector<std::string> CVitrelDoc::saveAsFilters(bool animation) {
    if (animation) return {"GIF Files (*.GIF)|*.gif|"};
    return {"Meridel Files (*.VTL)|*.vtl|",        "TIFF Files (*.TIF)|*.tif;*.tiff|",
            "BMP Files (*.BMP)|*.bmp|",            "EPS[Postscript] Files (*.EPS)|*.eps|",
            "GIF Files (*.GIF)|*.gif|",            "JPEG Files (*.JPG)|*.jpg|",
            "Mac PICT Files (*.PIC)|*.pic|",       "Adobe Photosho 3.0 Files (*PSD)|*.psd|",
            "PNG Files (*.PNG)|*.png|",            "Scitex CT Files (*.SCT)|*.sct|",
            "Targa Files (*.TGA)|*.tga|",          "Raw files (*.RAW)|*.raw|"};
}

std::int16_t CVitrelDoc::kindOfSaveAsFilter(int position, bool animation) {
    static constexpr std::int16_t KINDS[] = {1, 2, 10, 6, 15, 14, 3, 4, 19, 7, 12, 16};
    if (animation) return 15;
    if (position < 0 || position >= static_cast<int>(std::size(KINDS))) return 1;
    return KINDS[position];
}

std::string CVitrelDoc::proposedSaveName() const {
    std::string name = title();
    if (m_nFileKind != 1) {
        const std::size_t open = name.find('(');
        if (open != std::string::npos) {
            name = name.substr(open + 1);
            const std::size_t dot = name.find('.');
            if (dot != std::string::npos) name.resize(dot);
        }
    }
    // A picture read from another kind of file shows "?" as its title: the
    // file it came from names it, in its folder, without its suffix.
    if ((name.empty() || name == "?") && !opened_path_.empty()) {
        const std::filesystem::path opened(opened_path_);
        return (opened.parent_path() / opened.stem()).string();
    }
    // A picture with a file of the user's (not a new picture's scratch
    // file) is proposed in that file's folder.
    const std::filesystem::path own(m_szPath);
    if (!name.empty() && m_pPicture && !m_pPicture->isDiscardOnClose() && own.is_absolute() && own.has_parent_path() &&
        std::filesystem::path(name).filename() == std::filesystem::path(name))
        return (own.parent_path() / name).string();
    return name;
}

namespace {

std::string lowerText(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The suffix of a path's last component (after its last dot, not a leading
// one), lower case; empty when it has none.
std::string suffixOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::string();
    return lowerText(name.substr(dot + 1));
}

// The short name of each Save As filter's format, in the filters' order.
constexpr const char* SAVE_AS_FORMAT_NAMES[] = {"Meridel", "TIFF", "BMP",       "EPS",   "GIF", "JPEG",
                                                "PICT",    "Photoshop", "PNG", "Scitex CT", "Targa", "Raw"};

}  // namespace

std::vector<std::string> CVitrelDoc::saveAsSuffixes(int position, bool animation) {
    const std::vector<std::string> filters = saveAsFilters(animation);
    if (position < 0 || position >= static_cast<int>(filters.size())) return {};
    // The patterns stand between the first and the second '|': "*.tif;*.tiff".
    const std::string& filter = filters[static_cast<std::size_t>(position)];
    const std::size_t begin = filter.find('|');
    const std::size_t end = filter.find('|', begin + 1);
    std::vector<std::string> suffixes;
    std::string patterns = filter.substr(begin + 1, end - begin - 1);
    std::size_t at = 0;
    while (at <= patterns.size()) {
        const std::size_t next = std::min(patterns.find(';', at), patterns.size());
        const std::string pattern = patterns.substr(at, next - at);
        if (pattern.rfind("*.", 0) == 0 && pattern.size() > 2) suffixes.push_back(lowerText(pattern.substr(2)));
        at = next + 1;
    }
    if (!suffixes.empty() && suffixes.front() == "jpg") suffixes.emplace_back("jpeg");
    return suffixes;
}

int CVitrelDoc::saveAsFilterOfSuffix(const std::string& suffix, bool animation) {
    const std::string wanted = lowerText(suffix);
    if (wanted.empty()) return -1;
    const int count = static_cast<int>(saveAsFilters(animation).size());
    for (int position = 0; position < count; ++position) {
        const std::vector<std::string> suffixes = saveAsSuffixes(position, animation);
        if (std::find(suffixes.begin(), suffixes.end(), wanted) != suffixes.end()) return position;
    }
    return -1;
}

std::string CVitrelDoc::fitSaveAsName(const std::string& typed, int position, bool animation, int* other_position) {
    *other_position = -1;
    const std::vector<std::string> suffixes = saveAsSuffixes(position, animation);
    if (suffixes.empty()) return typed;
    const std::string suffix = suffixOf(typed);
    if (!suffix.empty() && std::find(suffixes.begin(), suffixes.end(), suffix) != suffixes.end()) return typed;
    const int other = saveAsFilterOfSuffix(suffix, animation);
    if (other >= 0) {
        *other_position = other;
        return typed;
    }
    return typed + "." + suffixes.front();
}

bool CVitrelDoc::chooseSaveAsTarget(std::string* path, int* position, bool animation) {
    int other = -1;
    const std::string typed = *path;
    std::string fitted = fitSaveAsName(typed, *position, animation, &other);
    if (other >= 0) {
        // The typed suffix names another format: the user says which one.
        const std::string chosen_suffix = saveAsSuffixes(*position, animation).front();
        const std::string typed_suffix = suffixOf(typed);
        const std::size_t slash = typed.find_last_of('/');
        const std::string name = slash == std::string::npos ? typed : typed.substr(slash + 1);
        const std::string text =
            fillMessageText(documentString(STR_SUFFIX_OF_OTHER_FORMAT),
                            {name, typed_suffix, SAVE_AS_FORMAT_NAMES[other],
                             animation ? "GIF" : SAVE_AS_FORMAT_NAMES[*position], chosen_suffix});
        switch (askUser(STR_SUFFIX_OF_OTHER_FORMAT, text, USER_PROMPT_BUTTONS::YesNoCancel)) {
        case USER_PROMPT_ANSWER::Yes:
            *position = other;
            break;
        case USER_PROMPT_ANSWER::No:
            fitted = typed + "." + chosen_suffix;
            break;
        default:
            return false;
        }
    }
    if (fitted != typed) {
        // The dialog asked about the name typed; the name written is another.
        std::error_code ec;
        if (std::filesystem::exists(fitted, ec)) {
            const std::string text = fillMessageText(documentString(STR_REPLACE_EXISTING), {fitted});
            if (askUser(STR_REPLACE_EXISTING, text, USER_PROMPT_BUTTONS::OkCancel) != USER_PROMPT_ANSWER::Ok)
                return false;
        }
    }
    *path = fitted;
    return true;
}

void CVitrelDoc::OnFileSaveAs() {
    const bool animation = m_nFrameCount != 0;
    if (animation) m_nFileKind = 15;
    const std::vector<std::string> filters = saveAsFilters(animation);
    if (m_pPicture && m_pPicture->isUpdatesSuspended()) {
        if (MessageService* service = messages()) service->showMessage(documentString(STR_SUSPENDED_SAVE));
        return;
    }
    std::string path;
    int position = 0;
    if (!saveFileChooser()(filters, proposedSaveName(), animation ? "GIF" : "VTL", &path, &position)) return;
    // The chosen filter decides the suffix and the writer.
    if (!chooseSaveAsTarget(&path, &position, animation)) return;
    // The file must be writable: opened (made when missing, never cut) and
    // closed at once.
    bool existed = false;
    {
        std::error_code ec;
        existed = std::filesystem::exists(path, ec);
        int error = 0;
        const int fd = platform::openFile(path.c_str(), existed ? platform::OpenMode::Update
                                                                : platform::OpenMode::CreateNew, &error);
        if (fd < 0) {
            if (m_nFileKind == 1) {
                OnFileSave();
            } else if (MessageService* service = messages()) {
                service->showMessage(documentString(STR_FILE_IN_USE));
            }
            return;
        }
        platform::closeFile(fd, nullptr);
    }
    const std::int16_t kind = kindOfSaveAsFilter(position, animation);
    if (kind == 1) m_nFileKind = 1;
    // The test open made an empty file: it goes before the save, so that the
    // save sees the target as it was.
    if (!existed) platform::removeFile(path.c_str(), nullptr);
    if (SaveDocument(path, kind, TRUE, nullptr)) {
        MarkSaved();
        // The document now names the file written: its path, title and kind.
        m_szPath = path;
        m_nFileKind = kind;
        setPathName(path);
        clearImportedMark();
        if (MainFrameCalls* frame = mainFrameCalls()) frame->documentRenamed(this, path);
        if (!applicationFlags().no_recent_files) {
            if (MainFrameCalls* frame = mainFrameCalls()) frame->addRecentFile(path);
        }
    }
    // A failed save leaves an existing file as it was and makes none.
}

void CVitrelDoc::SaveAnimation(PICTURE* picture, const std::vector<std::string>* frame_names,
                               const std::vector<int>* frame_delays, int frame_count, ExportRequest* request) {
    if (!request || request->path.size() < 3) return;
    std::string ending = request->path.substr(request->path.size() - 3);
    for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr struct {
        const char* ending;
        std::int16_t kind;
    } ENDINGS[] = {{"GIF", 15}, {"PNG", 19}, {"TIF", 2}, {"BMP", 10}, {"JPG", 14}, {"AVI", 20}, {"TGA", 12}};
    std::int16_t kind = -1;
    for (const auto& entry : ENDINGS) {
        if (ending == entry.ending) kind = entry.kind;
    }
    if (kind < 0) return;
    CVitrelDoc export_document(picture, frame_names, frame_delays, frame_count);
    (void)export_document.SaveDocument(request->path, kind, TRUE, request);
    // The export document works on this document's picture.
    clearImportedMark();
    if (MainFrameCalls* frame = mainFrameCalls()) frame->documentRenamed(this, request->path);
    if (!applicationFlags().no_recent_files) {
        if (MainFrameCalls* frame = mainFrameCalls()) frame->addRecentFile(request->path);
    }
}

void CVitrelDoc::clearImportedMark() {
    if (m_pPicture) m_pPicture->setImported(FALSE);
}

}  // namespace app::document
