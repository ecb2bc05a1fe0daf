// The program's own profile section "Apps": its settings and the editor
// frame's placement, with the values they hold before the profile is read
// and the defaults a missing value takes.
#pragma once

#include <cstdint>

namespace platform {
class Profile;
}

namespace app::application {

inline constexpr const char* APPS_SECTION = "Apps";

// The settings of "Apps" (the comment: the profile's default where it
// differs from the value before reading).
struct AppSettings {
    std::int16_t version = 2;
    std::int16_t unit = 0;
    std::uint8_t ruler = 0;
    std::int16_t ruler_id = 6150;
    std::int32_t progress_x = 1, progress_y = 0;
    std::int32_t effect_dialog_x = 0, effect_dialog_y = 0;
    std::uint8_t sound = 1;  // default 0
    std::int16_t rgb_profile = 0, cmyk_profile = 0;
    std::int32_t rgb_intent = 0, cmyk_intent = 0;
    std::int32_t palettes = 3;
};

// A window's placement as the profile keeps it (eleven integers).
struct WindowPlacement {
    static constexpr std::int32_t SHOW_HIDDEN = 0;
    static constexpr std::int32_t SHOW_NORMAL = 1;
    static constexpr std::int32_t SHOW_MAXIMIZED = 3;
    std::int32_t length = 44;
    std::int32_t flags = 0;
    std::int32_t show_command = SHOW_NORMAL;
    std::int32_t min_x = -1, min_y = -1;
    std::int32_t max_x = -1, max_y = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Reads every setting and the placement; a missing value takes the
// profile's default, a missing placement value the member of *placement as
// given (the window's current placement), except the show command, whose
// default is maximized. Answers the "Palettes" value.
std::int32_t loadAppSettings(platform::Profile& profile, AppSettings* settings, WindowPlacement* placement);
// Writes the fourteen settings, in the order "Version", "Unit", "Ruler",
// "RulerID", "ProgressLocX", "ProgressLocY", "EffectDlgLocX",
// "EffectDlgLocY", "Sound", "RGBProf", "CMYKProf", "RGBIntent",
// "CMYKintent", "Palettes".
void saveAppSettings(platform::Profile& profile, const AppSettings& settings);
// Writes the eleven placement values (the main frame, when it closes).
void savePlacement(platform::Profile& profile, const WindowPlacement& placement);

}  // namespace app::application
