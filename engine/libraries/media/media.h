// The medium library's elements: MEDIA (a named group of brush presets) and
// MEDIUM (one preset). The library file is MEDIUM_LIBRARY (kind
// "MEDIUM_LIBRARY", library_kinds.h) whose root's MEDIA_LIST holds the
// groups in order.
//
// MEDIA (class id 192, body 132, links 8): offsets 0..66 zero, 67 the name
// (65 bytes, NUL-terminated: at most 64 characters kept); link 1 its
// MEDIUM_LIST (class id 190) of mediums in insertion order. A new MEDIA
// makes its empty list (out of memory: 1 at "MEDIA::MEDIA( )"); one read
// from a file gets it through the link. Deleting a MEDIA (not through its
// file's unload) deletes every medium of its list (and a list in no file).
//
// MEDIUM (class id 188, body 168, links 12): each numeric brush setting is
// kept as a default and a current value (offsets from the start of the
// body; 16-bit fields take the low 16 bits of their number, byte fields the
// low 8):
//     4 63  preset name (62 characters kept)
//    67 21  texture library name, default (20 kept)
//    88 22  texture library name, current (21 kept)
//   110/112 brush index     114/116 transparency   118/120 spacing
//   122/124 geometry index  126/128 shape row      130/132 size row
//   134 setting (one value)
//   136/137 texture on      138/139 darken  140/141 flag  142/143 flag
//   150 7, set when a medium is made new
//   152/154 random-spots amount   164, 165 flags (one value each)
// Links 1 and 2 both hold one TEXTURE made by setParams from two names only
// (no store). Deleting a medium deletes that texture once and clears both
// links. setParams cannot make its texture: 1 at "MEDIUM::setParams( )",
// nothing stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/objects/pers_object.h"

class MEDIUM;
class PERS_LINKED_LIST;
class TEXTURE;

class MEDIA : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 192;
    static constexpr std::uint32_t BODY_SIZE = 132;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t NAME_OFFSET = 67;
    static constexpr std::size_t NAME_FIELD = 65;

    // The factory's form (a new one makes its list).
    explicit MEDIA(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // A new group named name.
    MEDIA(const char* name, const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~MEDIA() override;

    const char* viewName() const noexcept;
    // Link 1 (null: none).
    PERS_LINKED_LIST* viewMediumList() const noexcept;
    // The medium appended to the group's list.
    void addMedium(MEDIUM* medium);
};

class MEDIUM : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 188;
    static constexpr std::uint32_t BODY_SIZE = 168;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr std::size_t NAME_OFFSET = 4;
    static constexpr std::size_t NAME_FIELD = 63;
    static constexpr std::size_t TEXTURE_LIB_DEFAULT_OFFSET = 67;
    static constexpr std::size_t TEXTURE_LIB_DEFAULT_FIELD = 21;
    static constexpr std::size_t TEXTURE_LIB_CURRENT_OFFSET = 88;
    static constexpr std::size_t TEXTURE_LIB_CURRENT_FIELD = 22;
    static constexpr std::size_t BRUSH_INDEX_OFFSET = 110;
    static constexpr std::size_t CURRENT_BRUSH_OFFSET = 112;
    static constexpr std::size_t MARK_OFFSET = 150;
    static constexpr std::uint8_t MARK = 7;

    explicit MEDIUM(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~MEDIUM() override;

    // The names and the fourteen numbers in their order: brush index,
    // geometry index, transparency, spacing, texture flag, darken flag, flag
    // 140, flag 142, setting 134, random spots, shape row, size row, flag
    // 164, flag 165. texture_name may be null.
    void setParams(const char* name, const char* texture_name, const char* texture_library,
                   const std::int32_t values[14]);
    // The current brush index (offset 112); the name is not used.
    void setCurrentBrush(const char* unused_name, std::int32_t index);
    const char* viewName() const noexcept;
    // Link 2's texture (null: none).
    TEXTURE* viewTexture() const noexcept;
    // The 16-bit settings by offset (a default at its offset, the current
    // value 2 bytes on), and the flag bytes.
    static constexpr std::size_t BRUSH_INDEX = 110, TRANSPARENCY = 114, SPACING = 118, GEOMETRY_INDEX = 122,
                                 SHAPE_ROW = 126, SIZE_ROW = 130, SETTING = 134, TEXTURE_ON = 136, DARKEN = 138,
                                 FLAG_140 = 140, FLAG_142 = 142, RANDOM_SPOTS = 152;
    std::int16_t viewDefault(std::size_t setting) const noexcept { return viewBodyInt16(setting); }
    std::int16_t viewCurrent(std::size_t setting) const noexcept { return viewBodyInt16(setting + 2); }
    void setCurrent(std::size_t setting, std::int16_t value) noexcept { setBodyInt16(setting + 2, value); }
    std::uint8_t viewFlag(std::size_t offset) const noexcept { return viewBody()[offset]; }

private:
    void setText(std::size_t offset, std::size_t field, const char* text) noexcept;
};

// Registers the load constructors of MEDIA and MEDIUM.
void registerMediaClasses();
