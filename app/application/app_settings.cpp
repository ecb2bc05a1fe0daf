/*
 * Moves the program's settings and a window placement between memory and one profile section.
 * Loading and saving name the same keys, so a value saved by one run is found by the next. The
 * placement goes through a single table used in both directions, while the settings are listed by
 * hand in each function and have to be kept in step.
 */
#include "app/application/app_settings.h"

#include "platform/profile.h"

namespace app::application {

namespace {

// Pairs a profile key with a pointer to a member, so one loop can read or write any field of
// whichever placement it is given.
struct PlacementKey {
    const char* name;
    std::int32_t WindowPlacement::*member;
};
constexpr PlacementKey PLACEMENT_KEYS[] = {
    {"WPLength", &WindowPlacement::length},
    {"WPFlags", &WindowPlacement::flags},
    {"WPShowCmd", &WindowPlacement::show_command},
    {"WPptMinPositionX", &WindowPlacement::min_x},
    {"WPptMinPositionY", &WindowPlacement::min_y},
    {"WPptMaxPositionX", &WindowPlacement::max_x},
    {"WPptMaxPositionY", &WindowPlacement::max_y},
    {"WPrcNormalPositionL", &WindowPlacement::left},
    {"WPrcNormalPositionT", &WindowPlacement::top},
    {"WPrcNormalPositionR", &WindowPlacement::right},
    {"WPrcNormalPositionB", &WindowPlacement::bottom},
};

}  // namespace

std::int32_t loadAppSettings(platform::Profile& profile, AppSettings* s, WindowPlacement* placement) {
    auto read = [&profile](const char* key, std::int32_t fallback) {
        return profile.readInt(APPS_SECTION, key, fallback);
    };
    // The fallbacks are literals of their own and not taken from AppSettings, so a changed default
    // has to be considered in both places.
    s->version = static_cast<std::int16_t>(read("Version", 2));
    s->unit = static_cast<std::int16_t>(read("Unit", 0));
    s->ruler = static_cast<std::uint8_t>(read("Ruler", 0));
    s->ruler_id = static_cast<std::int16_t>(read("RulerID", 6150));
    s->progress_x = read("ProgressLocX", 1);
    s->progress_y = read("ProgressLocY", 0);
    s->effect_dialog_x = read("EffectDlgLocX", 0);
    s->effect_dialog_y = read("EffectDlgLocY", 0);
    s->sound = static_cast<std::uint8_t>(read("Sound", 0));
    s->rgb_profile = static_cast<std::int16_t>(read("RGBProf", 0));
    s->cmyk_profile = static_cast<std::int16_t>(read("CMYKProf", 0));
    s->rgb_intent = read("RGBIntent", 0);
    s->cmyk_intent = read("CMYKintent", 0);
    for (const PlacementKey& key : PLACEMENT_KEYS) {
        // The placement is input and output at once, so the caller fills it beforehand. If both
        // keys are missing, a left of 40 stays 40, but a show command of 1 becomes 3.
        const std::int32_t fallback =
            key.member == &WindowPlacement::show_command ? WindowPlacement::SHOW_MAXIMIZED : placement->*key.member;
        placement->*key.member = read(key.name, fallback);
    }
    s->palettes = read("Palettes", 3);
    return s->palettes;
}

void saveAppSettings(platform::Profile& profile, const AppSettings& s) {
    // The narrower fields widen to 32 bits without loss on the way out.
    auto write = [&profile](const char* key, std::int32_t value) { profile.writeInt(APPS_SECTION, key, value); };
    write("Version", s.version);
    write("Unit", s.unit);
    write("Ruler", s.ruler);
    write("RulerID", s.ruler_id);
    write("ProgressLocX", s.progress_x);
    write("ProgressLocY", s.progress_y);
    write("EffectDlgLocX", s.effect_dialog_x);
    write("EffectDlgLocY", s.effect_dialog_y);
    write("Sound", s.sound);
    write("RGBProf", s.rgb_profile);
    write("CMYKProf", s.cmyk_profile);
    write("RGBIntent", s.rgb_intent);
    write("CMYKintent", s.cmyk_intent);
    write("Palettes", s.palettes);
}

void savePlacement(platform::Profile& profile, const WindowPlacement& placement) {
    // Using the loading table here keeps each key bound to the same member in both directions.
    for (const PlacementKey& key : PLACEMENT_KEYS) profile.writeInt(APPS_SECTION, key.name, placement.*key.member);
}

}  // namespace app::application
