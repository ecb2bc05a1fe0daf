/*
 * Builds a session and finds or sets up its default media and brush libraries through the
 * MediaLibraryService handed in. createSession registers the tool manager part and the default
 * cursor manager before it constructs the SESSION, then lets the status stack decide whether the
 * session is handed out or deleted. Both library functions make their folder through one helper,
 * which needs session.data_dir to be set beforehand. A missing media library is created from the
 * table below, while a missing brush library is simply left absent. Failures travel on the status
 * stack, not as return values, except for the code createSession returns.
 */
#include "engine/model/session/session_startup.h"

#include <cerrno>
#include <new>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "engine/model/session/cursor_manager.h"
#include "engine/model/session/tool_manager.h"
#include "platform/file_io.h"
#include "platform/folders.h"

// Group, texture, then per medium: "Empty Container", "Default", "Bold",
// "Fine", "Single Pixel".
const MEDIA_GROUP_SETTING defaultMediaTable[DEFAULT_MEDIA_GROUP_COUNT] = {
    {"Default",
     nullptr,
     {{"Empty Container", {4, 0, 0, 25, 0, 0, 0, 0, 39, 0, 0, 2, 0, 1}},
      {"Default", {4, 0, 0, 25, 0, 0, 0, 0, 39, 0, 0, 2, 0, 1}},
      {"Bold", {6, 0, 0, 25, 0, 0, 0, 0, 39, 0, 0, 2, 0, 1}},
      {"Fine", {2, 0, 0, 25, 0, 0, 0, 0, 39, 0, 0, 2, 0, 1}},
      {"Single Pixel", {0, 0, 0, 0, 0, 0, 0, 0, 39, 0, 0, 0, 0, 1}}}},
    {"Pencil",
     "Default",
     {{"Empty Container", {2, 0, 40, 25, 1, 0, 0, 0, 39, 0, 0, 2, 0, 0}},
      {"Default", {2, 0, 40, 25, 1, 0, 0, 0, 39, 0, 0, 2, 0, 0}},
      {"Bold", {4, 0, 40, 25, 1, 0, 0, 0, 39, 0, 0, 2, 0, 0}},
      {"Fine", {2, 0, 40, 25, 1, 0, 0, 0, 39, 0, 0, 1, 0, 0}},
      {"Single Pixel", {0, 0, 40, 25, 1, 0, 0, 0, 39, 0, 0, 0, 0, 0}}}},
    {"Chalk",
     "Default",
     {{"Empty Container", {5, 0, 60, 25, 1, 0, 0, 0, 39, 0, 0, 3, 0, 0}},
      {"Default", {5, 0, 60, 25, 1, 0, 0, 0, 39, 0, 0, 3, 0, 0}},
      {"Bold", {7, 0, 60, 25, 1, 0, 0, 0, 39, 0, 0, 3, 0, 0}},
      {"Fine", {3, 0, 60, 25, 1, 0, 0, 0, 39, 0, 0, 3, 0, 0}},
      {"Single Pixel", {0, 0, 60, 25, 1, 0, 0, 0, 39, 0, 0, 0, 0, 0}}}},
    {"Pen",
     nullptr,
     {{"Empty Container", {2, 0, 0, 25, 0, 0, 0, 0, 39, 0, 0, 1, 0, 1}},
      {"Default", {2, 0, 0, 25, 0, 0, 0, 0, 39, 0, 0, 1, 0, 1}},
      {"Bold", {3, 0, 0, 25, 0, 0, 0, 0, 39, 0, 0, 1, 0, 1}},
      {"Fine", {1, 0, 0, 25, 0, 0, 0, 0, 39, 0, 0, 1, 0, 1}},
      {"Single Pixel", {0, 0, 0, 25, 0, 0, 0, 0, 39, 0, 0, 0, 0, 1}}}},
    {"Paint",
     nullptr,
     {{"Empty Container", {5, 0, 15, 25, 0, 0, 0, 0, 39, 0, 0, 2, 0, 1}},
      {"Default", {5, 0, 15, 25, 0, 0, 0, 0, 39, 0, 0, 2, 0, 1}},
      {"Bold", {7, 0, 15, 25, 0, 0, 0, 0, 39, 0, 0, 2, 0, 1}},
      {"Fine", {3, 0, 15, 25, 0, 0, 0, 0, 39, 0, 0, 2, 0, 1}},
      {"Single Pixel", {0, 0, 15, 25, 0, 0, 0, 0, 39, 0, 0, 0, 0, 1}}}},
    {"Crayon",
     "Default",
     {{"Empty Container", {6, 0, 5, 25, 1, 0, 0, 0, 39, 0, 0, 1, 0, 0}},
      {"Default", {6, 0, 5, 25, 1, 0, 0, 0, 39, 0, 0, 1, 0, 0}},
      {"Bold", {8, 0, 5, 25, 1, 0, 0, 0, 39, 0, 0, 1, 0, 0}},
      {"Fine", {4, 0, 5, 25, 1, 0, 0, 0, 39, 0, 0, 1, 0, 0}},
      {"Single Pixel", {0, 0, 5, 25, 1, 0, 0, 0, 39, 0, 0, 0, 0, 0}}}},
    {"Felt Marker",
     nullptr,
     {{"Empty Container", {5, 0, 20, 25, 0, 1, 0, 0, 39, 0, 0, 1, 1, 1}},
      {"Default", {5, 0, 20, 25, 0, 1, 0, 0, 39, 0, 0, 1, 1, 1}},
      {"Bold", {6, 0, 20, 25, 0, 1, 0, 0, 39, 0, 0, 1, 1, 1}},
      {"Fine", {4, 0, 20, 25, 0, 1, 0, 0, 39, 0, 0, 1, 1, 1}},
      {"Single Pixel", {0, 0, 20, 25, 0, 1, 0, 0, 39, 0, 0, 0, 1, 1}}}},
    {"Air Brush",
     nullptr,
     {{"Empty Container", {9, 0, 20, 25, 0, 0, 0, 0, 39, 0, 0, 4, 1, 0}},
      {"Default", {9, 0, 20, 25, 0, 0, 0, 0, 39, 0, 0, 4, 1, 0}},
      {"Bold", {11, 0, 20, 25, 0, 0, 0, 0, 39, 0, 0, 4, 1, 0}},
      {"Fine", {8, 0, 20, 25, 0, 0, 0, 0, 39, 0, 0, 4, 1, 0}},
      {"Single Pixel", {0, 0, 20, 25, 0, 0, 0, 0, 39, 0, 0, 0, 1, 0}}}},
};

namespace {

constexpr const char* LOC_CREATE_MEDIA = "SESSION::_createMedia()";
constexpr const char* LOC_INITIALIZE = "SESSION::initialize( )";

// The library folder under the data folder, made when missing; empty (with
// -1520 reported) when it cannot be.
std::string libraryFolder(const SESSION& session, const char* name, const char* location) {
    // Without this test the bare folder name would be a relative path, and the folder would be
    // made in whatever directory the program runs in.
    if (session.data_dir.empty()) {
        reportError(OS_FILE_DIRECTORY_ERROR, "Create directory error", location);
        return {};
    }
    // Plain joining with no separator added, so data_dir must end in a slash, as the names passed
    // in do: "data/" and "Media Library/" give "data/Media Library/", to which the callers add
    // "Default".
    const std::string folder = session.data_dir + name;
    if (!platform::makeDirectories(folder, nullptr)) {
        reportError(OS_FILE_DIRECTORY_ERROR, "Create directory error", location);
        return {};
    }
    return folder;
}

}  // namespace

void createSessionMedia(SESSION& session, MediaLibraryService* service) {
    ENGINE_ROUTINE;
    // Tested before the folder is made, so that a session without the service leaves no empty
    // folder behind.
    if (!service) return;
    const std::string folder = libraryFolder(session, "Media Library/", LOC_CREATE_MEDIA);
    // The helper has reported the failure already; a second report is not needed.
    if (folder.empty()) return;
    const std::string path = folder + "Default";
    // Any kind of entry at the path counts as existing, a directory included, and is passed to the
    // open call. Creation is thus tried on a vacant path alone.
    if (platform::pathKind(path.c_str()) != platform::EntryKind::None) {
        service->openMediaLibrary(path);
        return;
    }
    service->createMediaLibrary(path, defaultMediaTable, DEFAULT_MEDIA_GROUP_COUNT);
}

void openSessionBrushLibrary(SESSION& session, MediaLibraryService* service) {
    ENGINE_ROUTINE;
    if (!service) return;
    const std::string folder = libraryFolder(session, "Brush Library/", LOC_INITIALIZE);
    if (folder.empty()) return;
    const std::string path = folder + "Default";
    // A missing brush library is not a failure: nothing is reported and nothing is created.
    if (platform::pathKind(path.c_str()) == platform::EntryKind::None) return;
    if (service->isBrushLibrary(path)) {
        service->openBrushLibrary(path);
        return;
    }
    // A false answer may also mean that the file could not be examined. Without this test a good
    // brush library that failed to read would be renamed out of the way.
    if (statusFailed()) return;
    // Another kind of file under the library's name: kept beside it under
    // the first free numbered name, so that nothing of the user's is lost.
    for (int number = 1; number < 10000; ++number) {
        // "Default" becomes "Default.1"; if that name is taken, "Default.2" is tried, and so on up
        // to "Default.9999". This relies on movePath refusing with EEXIST instead of replacing the
        // file that is there.
        const std::string kept = path + "." + std::to_string(number);
        int error = 0;
        if (platform::movePath(path.c_str(), kept.c_str(), &error)) return;
        // Any error other than a taken name is not answered by trying another number, so the
        // search ends at once.
        if (error != EEXIST) break;
    }
    // Reached after such an error and also when all 9999 names are taken. The file then still has
    // its old name.
    reportError(OS_FILE_OPERATION_ERROR, "Rename file error", LOC_INITIALIZE);
}

// Runs as the program's start-up code does: at the base level, showing and
// clearing what failed.
Status_Code createSession(const SessionConfig& config, const SessionServices& services, SESSION** out) {
    *out = nullptr;
    // The tool manager is one of the parts the second stage makes.
    registerToolManagerPart();
    registerDefaultCursorManager();
    auto* session = new (std::nothrow) SESSION(config, services);
    if (!session) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SESSION::SESSION( )");
    // A constructor cannot return a failure, so the status is tested rather than the pointer. This
    // covers a failed allocation too, as that was reported just above.
    if (!statusFailed()) {
        *out = session;
        return STATUS_OK;
    }
    // Read before the failure is taken for display, because the status no longer holds it
    // afterwards.
    const Status_Code code = statusCode();
    // Shown through the session's services while it is there; a session
    // that did not start writes nothing to the profile.
    (void)takeFailureForDisplay();
    // Null when the allocation failed, which delete accepts.
    delete session;
    return code;
}
