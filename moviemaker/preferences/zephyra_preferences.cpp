/*
 * Moves the preference values between a profile and a ZephyraPreferences. ReadPreference hands the
 * profile a default for each key, either built in or taken from the machine-wide files, so the
 * profile's own value comes first, then the machine's where one is looked up, then the built-in
 * one. WritePreference puts the same section's values back in a form the reader accepts. The
 * extension lists go through SetExtensions, which writes to the profile only when it has to put a
 * default list there.
 */
#include "moviemaker/preferences/zephyra_preferences.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "moviemaker/entry/zephyra_module.h"
#include "platform/profile.h"

namespace moviemaker {

namespace {

// The buffer holds 64 bytes and snprintf cuts longer output. The values formatted here are small:
// 15.0 gives "15.000000" with "%f" and "1.500000e+01" with "%e".
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double readNumber(platform::Profile& profile, const char* key, double fallback) {
    // The fallback travels as text too, so a missing key and a stored one go through the same
    // conversion: 0.3 becomes "0.300000" and then 0.3. Text that doesn't start with a number
    // converts to 0, not to the fallback.
    const std::string text = profile.readString(PREFERENCE_SECTION, key, formatted("%f", fallback));
    return std::strtod(text.c_str(), nullptr);
}

// The machine-wide value of key (2); false when no system file has it.
bool machineValue(const std::vector<std::string>& files, const char* key, std::string* value) {
    // The order of files is their precedence, since the first one holding the key ends the search.
    for (const std::string& file : files) {
        platform::IniDocument document;
        int error = 0;
        // An unreadable file counts as one without the key; its error code is dropped.
        if (!platform::readIniFile(file, &document, &error)) continue;
        // A key with an empty value still counts as found. Longer values are cut to 260 bytes.
        if (const std::string* found = document.find(PREFERENCE_SECTION, key)) {
            *value = found->substr(0, 260);
            return true;
        }
    }
    // *value is untouched here, so a default the caller put in it beforehand survives.
    return false;
}

}  // namespace

std::vector<std::string> machinePreferenceFiles() {
    std::vector<std::string> files;
    for (const std::string& folder : platform::xdgConfigDirs()) {
        files.push_back(folder + "/" + platform::PROGRAM_FOLDER_NAME + "/" + platform::PROFILE_FILE_NAME);
    }
    return files;
}

std::string usherKey(int tip_id) { return "Usher" + std::to_string(tip_id); }

std::vector<std::string> splitExtensions(const std::string& text) {
    std::vector<std::string> items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        // "asf,avi" gives "asf" at comma 3, then "avi" from position 4. A comma at 0 can only turn
        // up on the first pass, because from is at least 1 afterwards; ",asf" therefore stays
        // whole.
        if (comma == std::string::npos || comma == 0) break;
        items.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    // A trailing comma leaves from equal to the size, so "asf," yields one item and no empty one.
    if (from < text.size()) items.push_back(text.substr(from));
    return items;
}

void SetExtensions(platform::Profile& profile, std::vector<std::string>& list, const char* key,
                   const char* default_list) {
    list.clear();
    std::string value = profile.readString(EXTENSION_SECTION, key, "");
    // A missing key and an empty value look the same here, and both get the default list.
    if (value.empty()) {
        value = default_list;
        profile.writeString(EXTENSION_SECTION, key, value);
    }
    list = splitExtensions(value);
}

void ReadPreference(platform::Profile* profile, ZephyraPreferences& v, const std::vector<std::string>& machine_files) {
    if (profile == nullptr) return;
    platform::Profile& p = *profile;
    const char* S = PREFERENCE_SECTION;

    std::string start_folder;
    if (!machineValue(machine_files, "StartFolderPath", &start_folder)) {
        const char* home = std::getenv("HOME");
        // HOME is used only when it is an absolute path; unset, empty or relative, it gives way to
        // the root folder.
        start_folder = home != nullptr && home[0] == '/' ? home : "/";
    }
    v.startFolderPath = p.readString(S, "StartFolderPath", start_folder);
    v.bitrate = p.readInt(S, "Bitrate", 256000);
    v.format = p.readInt(S, "Format", 0);
    v.framerate = p.readInt(S, "Framerate", 10);
    v.emailBitrate = p.readInt(S, "EmailBitrate", 256000);
    v.stillRenderTime = readNumber(p, "StillRenderTime", 15.0);
    v.soundBandWidth = p.readInt(S, "SoundBandWidth", 22050);
    // Only a stored 1 means on; any other number reads as 0. The other two flags below follow the
    // same rule.
    v.soundIsStereo = p.readInt(S, "SoundIsStereo", 0) == 1 ? 1 : 0;
    v.soundMinVolume = static_cast<float>(readNumber(p, "SoundMinVolume", 0.3));
    v.soundMaxVolume = static_cast<float>(readNumber(p, "SoundMaxVolume", 1.0));
    v.musicMinVolume = static_cast<float>(readNumber(p, "MusicMinVolume", 0.3));
    v.musicMaxVolume = static_cast<float>(readNumber(p, "MusicMaxVolume", 1.0));
    v.showUsher = p.readInt(S, "ShowUsher", 1) == 1 ? 1 : 0;
    v.muteOriginal = p.readInt(S, "MuteOriginal", 0) == 1 ? 1 : 0;

    // The group keys' defaults cascade (2).
    std::string group_default = ZephyraString(IDS_DEFAULT_GROUP);
    struct Group {
        const char* key;
        std::string* value;
    };
    const Group groups[] = {{"GroupOpen", &v.groupOpen},
                            {"GroupScene", &v.groupScene},
                            {"GroupTrans", &v.groupTrans},
                            {"GroupEnd", &v.groupEnd}};
    // The array's order drives the cascade, and only machine-wide values carry forward, not the
    // user's own. With a machine value "X" for GroupScene alone, GroupOpen defaults to string 505
    // and the other three to "X".
    for (const Group& g : groups) {
        std::string machine;
        if (machineValue(machine_files, g.key, &machine)) group_default = machine;
        *g.value = p.readString(S, g.key, group_default);
    }

    v.aviComp = p.readInt(S, "AVIComp", 0);
    v.aviQuality = p.readInt(S, "AVIQuality", 75);
    v.webHost = p.readString(S, "WebHost", "");
    v.webPageUri = p.readString(S, "WebPageURI", "servlet/ZPUpLoad");
    v.webPort = p.readInt(S, "WebPort", 80);

    // Loading can write to the profile from here on, when a list is missing or empty.
    SetExtensions(p, v.movieFormats, "MovieFormats", "asf,avi,mpe,mpeg,mpg,mov,qt,wmv");
    SetExtensions(p, v.stillFormats, "StillFormats", "bmp,gif,jpe,jpeg,jpg");
    SetExtensions(p, v.soundFormats, "SoundFormats", "aiff,and,au,avi,mp3,wav");
    SetExtensions(p, v.outputFormats, "OutputFormats", "asf,avi");
}

// Values that came from defaults are written as well, so the profile then holds its own copy of
// them.
void WritePreference(platform::Profile& p, const ZephyraPreferences& v) {
    const char* S = PREFERENCE_SECTION;
    p.writeString(S, "StartFolderPath", v.startFolderPath);
    p.writeInt(S, "Bitrate", v.bitrate);
    p.writeInt(S, "Format", v.format);
    p.writeInt(S, "Framerate", v.framerate);
    p.writeInt(S, "EmailBitrate", v.emailBitrate);
    // "%e" keeps seven significant digits and strtod reads the form back, so 0.3 is stored as
    // "3.000000e-01".
    p.writeString(S, "StillRenderTime", formatted("%e", v.stillRenderTime));
    p.writeInt(S, "SoundBandWidth", v.soundBandWidth);
    // Any non-zero flag is stored as 1, because the reader would take a 2 for off.
    p.writeInt(S, "SoundIsStereo", v.soundIsStereo != 0 ? 1 : 0);
    p.writeString(S, "SoundMinVolume", formatted("%e", v.soundMinVolume));
    p.writeString(S, "SoundMaxVolume", formatted("%e", v.soundMaxVolume));
    p.writeString(S, "MusicMinVolume", formatted("%e", v.musicMinVolume));
    p.writeString(S, "MusicMaxVolume", formatted("%e", v.musicMaxVolume));
    p.writeInt(S, "ShowUsher", v.showUsher != 0 ? 1 : 0);
    p.writeInt(S, "MuteOriginal", v.muteOriginal != 0 ? 1 : 0);
    p.writeString(S, "GroupOpen", v.groupOpen);
    p.writeString(S, "GroupScene", v.groupScene);
    p.writeString(S, "GroupTrans", v.groupTrans);
    p.writeString(S, "GroupEnd", v.groupEnd);
    p.writeInt(S, "AVIComp", v.aviComp);
    p.writeInt(S, "AVIQuality", v.aviQuality);
    p.writeString(S, "WebHost", v.webHost);
    p.writeString(S, "WebPageURI", v.webPageUri);
    p.writeInt(S, "WebPort", v.webPort);
}

}  // namespace moviemaker
