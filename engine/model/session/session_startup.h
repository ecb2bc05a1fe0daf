// Starting the session in one call: the command line, the injected
// services, the preferences and working folders, and the default media and
// brush libraries, which are reached through an interface (the libraries
// live in a higher layer).
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"

// One medium of the default media library: its name and the fourteen
// integers its settings take, in their order. Each is set with the brush
// "Default".
struct MEDIUM_SETTING {
    const char* name;
    std::int32_t values[14];
};
// One group of the default media library: its name, the texture its media
// use (null: none) and its five media.
struct MEDIA_GROUP_SETTING {
    const char* name;
    const char* texture;
    MEDIUM_SETTING media[5];
};
inline constexpr int DEFAULT_MEDIA_GROUP_COUNT = 8;
inline constexpr int MEDIA_PER_GROUP = 5;
inline constexpr const char* DEFAULT_MEDIUM_BRUSH = "Default";
// The default media library's groups, in the order they are added.
extern const MEDIA_GROUP_SETTING defaultMediaTable[DEFAULT_MEDIA_GROUP_COUNT];

// The media and brush library files. Each call reports its own failures on
// the status stack.
class MediaLibraryService {
public:
    virtual ~MediaLibraryService() = default;
    // Opens the existing media library file and keeps it as the session's.
    virtual void openMediaLibrary(const std::string& path) = 0;
    // Creates the media library file with the groups in order, commits and
    // closes it, and keeps it as the session's.
    virtual void createMediaLibrary(const std::string& path, const MEDIA_GROUP_SETTING* groups, int count) = 0;
    // The file's kind header names a brush library.
    virtual bool isBrushLibrary(const std::string& path) = 0;
    // Opens the brush library file and keeps it as the session's.
    virtual void openBrushLibrary(const std::string& path) = 0;
    // At the session's end, in this order: the brush library kept is
    // committed, the media library kept is closed, the brush library kept
    // is closed. Nothing for a library not kept.
    virtual void commitBrushLibrary() {}
    virtual void closeMediaLibrary() {}
    virtual void closeBrushLibrary() {}
};

// The default media library: the session's data folder + "Media Library/"
// (made) + "Default". An existing file is opened; otherwise it is created
// with the default table. Without a service nothing is done. A folder that
// cannot be made: -1520 "Create directory error" at
// "SESSION::_createMedia()".
void createSessionMedia(SESSION& session, MediaLibraryService* service);

// The default brush library: the data folder + "Brush Library/" (made) +
// "Default". A brush library file is opened; a file of another kind is
// renamed beside itself ("Default.1", or the first free number after it)
// and none is opened; without a file, none. Without a service nothing is
// done. A failed rename: -1519 "Rename file error".
void openSessionBrushLibrary(SESSION& session, MediaLibraryService* service);

struct SessionConfig {
    int argc = 0;                       // the program's command line
    const char* const* argv = nullptr;
    std::string data_folder;            // empty: the XDG data folder + "Tallowin/"
};

// The services handed to the session (none owned; each may be null).
struct SessionServices {
    platform::Profile* profile = nullptr;
    MessageService* messages = nullptr;
    ProgressService* progress = nullptr;
    MediaLibraryService* media = nullptr;
    SESSION::AppsWriter apps_writer;
    // The densitometer palette's reload of its own profile section
    // ("InfoBox"), after the session's preferences are read.
    SESSION::InfoBoxReloader info_box_reloader;
};

// Makes the session with its services, in the start-up order of
// SESSION(config, services): its working folders and preferences, its
// scratch manager and its media and brush libraries included. STATUS_OK
// with *out the session; otherwise the failure's code, the failure shown
// (unless it is a cancel) and cleared, nothing written to the profile,
// nothing left of the session, and *out null.
Status_Code createSession(const SessionConfig& config, const SessionServices& services, SESSION** out);
