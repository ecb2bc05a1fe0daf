// CMediumChooser: the painting medium a pane's medium picker chose and
// that medium's presets, from the session's medium library.
//
//  1. Preset 0 of the current medium is the working preset, which takes
//     the brush box's current brush, opacity and spacing (SyncFromBrushBox:
//     transparency = (1 - opacity) x 100, truncated); presets 1 to 4 are
//     the size commands' (32812..32815).
//  2. SelectPreset copies the chosen preset's user brush slot, row, path
//     setting, family, spacing and transparency into preset 0.
//  3. GetRecord fills the record handed to operations from the working
//     preset; without one it reports none.
// Failures stay on the status stack (the panes run the error rule).
//
// The medium picker's names (the eight media, strings 5060..5078) and its
// selection by name are here too.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class MEDIA;
class MEDIUM;
class MEDIUM_LIBRARY;

namespace app::controls {
class CBitmapPickerButton;
}

namespace app::dialogs::toolpanes {

// The eight media of the picker by index, and their string ids.
inline constexpr int MEDIUM_COUNT = 8;
inline constexpr int MEDIUM_STRING_IDS[MEDIUM_COUNT] = {5060, 5065, 5068, 5070, 5072, 5074, 5076, 5078};
// The picker's index of name (exact, letter case counting; 0 when none).
int mediumIndexOfName(const char* name);
// The name of picker index (empty outside 0..7).
std::string mediumNameOf(int index);
// SelectMediumByName: the picker's selection set to mediumIndexOfName.
void SelectMediumByName(app::controls::CBitmapPickerButton& picker, const char* name);

struct MediumRecord {
    std::int16_t default_brush[3] = {0, 0, 0};  // slot, family, row
    std::int16_t user_brush[3] = {0, 0, 0};
    std::int16_t default_transparency = 0, user_transparency = 0;
    std::int16_t default_spacing = 0, user_spacing = 0;
    std::int16_t user_path = 0;
    std::uint8_t flags[4] = {0, 0, 0, 0};  // texture, then the fourth, third and second flag bytes
    std::int16_t random_spots = 0;
    char medium_name[64] = {};
    char preset_name[64] = {};
};

class CMediumChooser {
public:
    static constexpr int PRESETS = 32;
    static constexpr int STR_DEFAULT = 5013;

    // Opens the session's medium library when closed; the name "Default";
    // the presets loaded; the working preset 0.
    void LoadDefault();
    void LoadPresets();
    void SelectMedium(const char* name, bool keepSlot);
    void SelectPreset(int index, bool* ok);
    void SyncFromBrushBox();
    void GetRecord(MediumRecord** out, bool* has);

    MEDIUM* workingPreset() const noexcept { return working_; }
    MEDIUM* preset(int index) const noexcept { return index >= 0 && index < PRESETS ? presets_[index] : nullptr; }
    const std::string& name() const noexcept { return name_; }

private:
    MEDIUM_LIBRARY* library_ = nullptr;
    MEDIUM* working_ = nullptr;
    MEDIA* medium_ = nullptr;
    MediumRecord record_;
    std::array<MEDIUM*, PRESETS> presets_{};
    std::string name_;
};

}  // namespace app::dialogs::toolpanes
