// The movie maker's preferences: the frame's values, loaded from the
// profile's "ZephyraPref" section (ReadPreference) and written back when the
// frame closes (WritePreference); the four extension lists of "VerInfo".
//
//  1. Numbers kept as strings ("StillRenderTime", the four volumes) are
//     read with the default formatted by "%f" as the profile's default and
//     converted with strtod; they are written with "%e".
//  2. Machine-wide values come from the system files only
//     ($XDG_CONFIG_DIRS/Tallowin/ZEPHYRA!.conf, section "ZephyraPref"):
//     "StartFolderPath" (else the user's home folder) and the group keys.
//     A group key without a machine-wide value takes the last one found
//     among the keys before it (GroupOpen, GroupScene, GroupTrans,
//     GroupEnd), else string 505.
//  3. "WebHost" has no built-in value (empty: no upload server set).
//  4. An extension list (SetExtensions) is split at its commas; a comma at
//     the list's first character ends the splitting (the list is then one
//     item); an empty item between two commas stays; an empty value is
//     replaced by the default list, which is written to the profile.
//  5. Help-tip keys: "Usher" followed by the tip's decimal id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Profile;
}

namespace moviemaker {

inline constexpr const char* PREFERENCE_SECTION = "ZephyraPref";
inline constexpr const char* EXTENSION_SECTION = "VerInfo";
inline constexpr int IDS_DEFAULT_GROUP = 505;
inline constexpr int USHER_TIP_GALLERY = 57668;
inline constexpr int USHER_TIP_EFFECT = 57669;

struct ZephyraPreferences {
    std::string startFolderPath;
    std::int32_t bitrate = 256000;
    std::int32_t format = 0;
    std::int32_t framerate = 10;
    std::int32_t emailBitrate = 256000;
    double stillRenderTime = 15.0;
    std::int32_t soundBandWidth = 22050;
    std::int32_t soundIsStereo = 0;
    float soundMinVolume = 0.3f;
    float soundMaxVolume = 1.0f;
    float musicMinVolume = 0.3f;
    float musicMaxVolume = 1.0f;
    std::int32_t showUsher = 1;
    std::int32_t muteOriginal = 0;
    std::string groupOpen, groupScene, groupTrans, groupEnd;
    std::int32_t aviComp = 0;
    std::int32_t aviQuality = 75;
    std::string webHost;
    std::string webPageUri = "servlet/ZPUpLoad";
    std::int32_t webPort = 80;

    // The extension lists (counts are the vectors' sizes).
    std::vector<std::string> movieFormats, stillFormats, soundFormats, outputFormats;
};

// The system files of 2, in the order they are asked.
std::vector<std::string> machinePreferenceFiles();

// Loads every value and the four lists (1 to 4); machine_files: the files
// of 2 (tests give their own). Nothing without a profile.
void ReadPreference(platform::Profile* profile, ZephyraPreferences& values,
                    const std::vector<std::string>& machine_files = machinePreferenceFiles());
// Writes every "ZephyraPref" value (not the lists, not the tip keys).
void WritePreference(platform::Profile& profile, const ZephyraPreferences& values);
// Rebuilds list from the profile's key of "VerInfo" (4).
void SetExtensions(platform::Profile& profile, std::vector<std::string>& list, const char* key,
                   const char* default_list);
// The items of text split as 4 says (no default, nothing written).
std::vector<std::string> splitExtensions(const std::string& text);
// "Usher" + id.
std::string usherKey(int tip_id);

}  // namespace moviemaker
