// The session's preferences (the "General" section of the program's profile)
// and its working folders.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace {

constexpr const char* LOC_INITIALIZE_PREFERENCES = "SESSION::initializePreferences( )";
constexpr const char* LOC_SAVE_PREFERENCES = "SESSION::savePreferences( )";

// A float cut towards zero to an integer; NaN gives 0, values beyond the
// 32-bit range the nearest limit.
std::int32_t truncated(float value) {
    // Only NaN differs from itself; it has to go first because the range tests below are false for
    // it.
    if (!(value == value)) return 0;
    // The literal rounds to 2147483648.0f as a float, so this catches 2^31 itself. The next
    // smaller float, 2147483520, still fits the cast, which would be undefined beyond the range.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

bool pathExists(const std::string& path) {
    return !path.empty() && platform::pathKind(path.c_str()) != platform::EntryKind::None;
}

// The integer keys in the order they are read and written.
enum IntKey { ANTIALIAS, REVEAL, MASK, GRID_WIDTH, GRID_HEIGHT, PRESSURE, BRUSH_PREV, INT_KEYS };
// Listed in IntKey order, as is the values array in savePreferences; a key added to the enum needs
// its place in both.
constexpr const char* INT_KEY_NAMES[INT_KEYS] = {"Antialias", "RevealLayer", "MaskLayer", "GridWidth",
                                                 "GridHeight", "Pressure",    "BrushPrev"};

}  // namespace

// Works in a fixed order: the default folders are set from the root, then created, then
// loadPreferences replaces them with what the profile holds, using them as fallbacks. The scratch
// folder comes last because the profile may have moved it. A failure on the way is reported and
// ends the call, leaving the members already set and the folders already made.
void SESSION::initializePreferences(const std::string& data_folder) {
    ENGINE_ROUTINE;
    std::string root = data_folder;
    if (root.empty()) {
        const std::string data_home = platform::xdgDataHome();
        if (!data_home.empty()) root = data_home + "/" + platform::PROGRAM_FOLDER_NAME + "/";
    }
    if (root.empty()) {
        reportError(OS_FILE_DIRECTORY_ERROR, "Create directory error", LOC_INITIALIZE_PREFERENCES);
        return;
    }
    // The names below are appended directly, so "/data/x" must become "/data/x/" first.
    if (root.back() != '/') root += '/';
    data_dir = root;
    plug_in_dir = root;
    scratch_dir = root + "Temporary Items/QVX Cache Folder/";
    lens_lib_dir = root + "Still TW Library/";
    animation_lib_dir = root + "Animation TW Library/";
    sound_clip_dir = root + "Sound Clip Dir";
    sound_index_file = root + "SoundIndex";
    export_image_dir = root + "Export Image";
    const std::string temporary_items = root + "Temporary Items/";
    // scratch_dir is left out because its final value is not known until the profile is read;
    // plug_in_dir equals data_dir at this point, and sound_index_file names a file.
    for (const std::string* made : std::initializer_list<const std::string*>
         {&data_dir, &temporary_items, &lens_lib_dir, &animation_lib_dir, &sound_clip_dir, &export_image_dir}) {
        if (!platform::makeDirectories(*made, nullptr)) {
            reportError(OS_FILE_DIRECTORY_ERROR, "Create directory error", LOC_INITIALIZE_PREFERENCES);
            return;
        }
    }
    loadPreferences();
    // The private scratch folder is made under the preferred folder, once.
    if (!scratch_path_) {
        if (!platform::makeDirectories(scratch_dir, nullptr)) {
            reportError(OS_FILE_DIRECTORY_ERROR, "Create directory error", LOC_INITIALIZE_PREFERENCES);
            return;
        }
        setScratchParent(scratch_dir);
    }
}

// Without a profile the members keep their values. Each folder passes its present value as the
// fallback, so the defaults must be set before this runs.
void SESSION::loadPreferences() {
    if (!profile_) return;
    platform::Profile& profile = *profile_;
    const std::string section = PREFERENCES_SECTION;
    auto readInt = [&](IntKey key, std::int32_t fallback) {
        return profile.readInt(section, INT_KEY_NAMES[key], fallback);
    };
    antialias_ = static_cast<Boolean>(readInt(ANTIALIAS, 1));
    reveal_layer_percent = readInt(REVEAL, 80);
    mask_layer_percent = readInt(MASK, 60);
    grid_width = static_cast<float>(readInt(GRID_WIDTH, 64));
    grid_height = static_cast<float>(readInt(GRID_HEIGHT, 64));
    pressure = readInt(PRESSURE, 0);
    brush_preview = static_cast<std::uint8_t>(readInt(BRUSH_PREV, 0));
    const std::string plug_ins = profile.readString(section, "PlugInDir", plug_in_dir);
    // The plug-in and scratch folders are taken from the profile only when they exist; otherwise
    // the value set before stays. The other paths below are taken without that check.
    if (pathExists(plug_ins)) plug_in_dir = plug_ins;
    const std::string scratch = profile.readString(section, "ScratchDir", scratch_dir);
    if (pathExists(scratch)) scratch_dir = scratch;
    lens_lib_dir = profile.readString(section, "LensLibDir", lens_lib_dir);
    animation_lib_dir = profile.readString(section, "AnimationLibDir", animation_lib_dir);
    sound_clip_dir = profile.readString(section, "SoundClipDir", sound_clip_dir);
    sound_index_file = profile.readString(section, "SoundIndexFile", sound_index_file);
    export_image_dir = profile.readString(section, "ExportImageDir", export_image_dir);
    if (info_box_reloader_) info_box_reloader_(profile);
}

// Writes the members into the profile and flushes once at the end. The results of the single
// writes are ignored; a failed flush is what gets reported.
void SESSION::savePreferences() {
    ENGINE_ROUTINE;
    if (!profile_) return;
    platform::Profile& profile = *profile_;
    const std::string section = PREFERENCES_SECTION;
    const std::int32_t values[INT_KEYS] = {
        antialias_,
        reveal_layer_percent,
        mask_layer_percent,
        truncated(grid_width),
        truncated(grid_height),
        pressure,
        brush_preview,
    };
    // A value the profile cannot hold (a path with a line break) keeps what
    // the profile had.
    for (int key = 0; key < INT_KEYS; ++key) (void)profile.writeInt(section, INT_KEY_NAMES[key], values[key]);
    (void)profile.writeString(section, "PlugInDir", plug_in_dir);
    (void)profile.writeString(section, "ScratchDir", scratch_dir);
    (void)profile.writeString(section, "LensLibDir", lens_lib_dir);
    (void)profile.writeString(section, "AnimationLibDir", animation_lib_dir);
    (void)profile.writeString(section, "SoundClipDir", sound_clip_dir);
    (void)profile.writeString(section, "SoundIndexFile", sound_index_file);
    (void)profile.writeString(section, "ExportImageDir", export_image_dir);
    // Called before the flush, so that what it writes into the profile goes out with the rest.
    if (apps_writer_) apps_writer_(profile);
    int error = 0;
    if (!profile.flush(&error)) reportError(OS_FILE_ERROR, "File error", LOC_SAVE_PREFERENCES);
}

// Updates the visible layers first, then the members, then the profile. The layer step compares
// the new percents with the stored ones, so it has to come before they are overwritten.
void SESSION::setPreferences(float reveal_percent, float mask_percent, std::int32_t antialias,
                             std::uint32_t pressure_value, std::int32_t brush_preview_value, std::int32_t /*unused*/,
                             const char* plug_in_folder, const char* scratch_folder) {
    ENGINE_ROUTINE;
    // A changed percent goes to the current picture's layers that the
    // current window shows, as the opacity of what the layer lets through.
    if (current_bred_ && current_picture_) {
        // Compared before truncation: with 80 stored, 80.5 counts as a change, sets the opacity to
        // 0.195 and is stored as 80 again.
        if (reveal_percent != static_cast<float>(reveal_layer_percent)) {
            // The percent says how much is covered, the opacity how much is left: 80 percent gives
            // (100 - 80) * 0.01 = 0.2. The lens preview layer shares the reveal percent and has no
            // setting of its own.
            const float opacity = (100.0f - reveal_percent) * 0.01f;
            if (current_bred_->isRevealLayerActive()) current_picture_->setRevealLayerOpacity(opacity);
            if (!statusFailed() && current_bred_->isLensPreviewLayerActive())
                current_picture_->setLensPreviewLayerOpacity(opacity);
        }
        if (!statusFailed() && mask_percent != static_cast<float>(mask_layer_percent) &&
            current_bred_->isRegionLayerActive()) {
            current_picture_->setRegionLayerOpacity((100.0f - mask_percent) * 0.01f);
        }
        // A layer that failed to change ends the call here: no member is updated and nothing is
        // saved, though a layer set before the failure keeps its new opacity.
        if (statusFailed()) return;
    }
    // The values are kept with or without a window: the dialog's changes
    // are never dropped.
    antialias_ = static_cast<Boolean>(antialias);
    reveal_layer_percent = truncated(reveal_percent);
    mask_layer_percent = truncated(mask_percent);
    // Without pressure_capable the earlier setting stays and is saved again unchanged.
    if (pressure_capable) pressure = static_cast<std::uint8_t>(pressure_value);
    brush_preview = static_cast<std::uint8_t>(brush_preview_value);
    plug_in_dir = plug_in_folder ? plug_in_folder : "";
    scratch_dir = scratch_folder ? scratch_folder : "";
    // A failed save is reported from there; the new values remain in the members for this session.
    savePreferences();
}
