// Change codes: what the session announces to the tool windows and palettes
// when something they follow changed. A code is four ASCII letters, the first
// in the most significant byte ('PICc' is 0x50494363).
#pragma once

#include <cstdint>

using CHANGE_CODE = std::uint32_t;

constexpr CHANGE_CODE change_code(const char (&letters)[5]) noexcept {
    return (static_cast<CHANGE_CODE>(static_cast<unsigned char>(letters[0])) << 24) |
           (static_cast<CHANGE_CODE>(static_cast<unsigned char>(letters[1])) << 16) |
           (static_cast<CHANGE_CODE>(static_cast<unsigned char>(letters[2])) << 8) |
           static_cast<CHANGE_CODE>(static_cast<unsigned char>(letters[3]));
}

// The current picture or window changed, or the picture's lens and layer
// structure changed.
inline constexpr CHANGE_CODE CHANGE_PICTURE = change_code("PICc");
// The selection changed.
inline constexpr CHANGE_CODE CHANGE_SELECTION = change_code("SELc");
// A clone or reveal source was defined, or the session recovered from an error.
inline constexpr CHANGE_CODE CHANGE_NOTICE = change_code("NOTc");
// The picture's update mode changed (suspended, resumed, fast mode).
inline constexpr CHANGE_CODE CHANGE_SUSPENDED = change_code("SUSc");
// The picture's content was replaced as a whole, or the texture page must
// be refreshed.
inline constexpr CHANGE_CODE CHANGE_FORCE_REFRESH = change_code("FRCc");
// The measurement unit changed.
inline constexpr CHANGE_CODE CHANGE_UNIT = change_code("UNIc");
// The ruler and grid settings changed.
inline constexpr CHANGE_CODE CHANGE_RULERS = change_code("RULc");
// A main-frame request was carried out.
inline constexpr CHANGE_CODE CHANGE_FRAME_REQUEST = change_code("INOc");
// The picture's resolution changed.
inline constexpr CHANGE_CODE CHANGE_RESOLUTION = change_code("RESc");
// The ruler choice changed.
inline constexpr CHANGE_CODE CHANGE_RULER_CHOICE = change_code("PATc");

static_assert(CHANGE_PICTURE == 0x50494363u);
static_assert(CHANGE_SELECTION == 0x53454C63u);
