// The text objects and the font manager that turns a text into glyph
// outlines (what text composites and text regions use; the interfaces they
// call are declared in engine/geometry/shapes/text_outline.h).
//
// VL_TEXT (class id 142, body 244, one link): the string, the font, the four
// layout numbers, the fixed-pitch flag and the anchor of a text.
// Stored body (body offsets; stored offset = body offset - 4):
//     4   4  font attribute          8   4  font size
//    12  71  font name              83  71  face name
//   154  32  style name            186  22  script name
//   208   2  anchor leading word   210   2  (not used)
//   212   4  anchor x (float)      216   4  anchor y (float)
//   220   4  orientation           224   4  alignment (0 left, 1 centred, 2 right, 3 justified)
//   228   4  character spacing     232   4  line spacing
//   236   1  fixed pitch           237   7  the string when it has at most 6 bytes (ended by 0)
// Link 1: a longer string, a PERSD_ARRAY of bytes ending in 0, owned.
//
// FONT_MGR (stand-in until real glyphs land): lays a text out one line after
// another, and makes each character a rectangle of half the font size wide
// and the font size high; a character advances by half the font size (the
// font size with fixed pitch) plus the character spacing, and lines follow
// one another by the font size plus the line spacing. Line feed and carriage
// return end lines. Line widths are aligned to the longest line (centred,
// right; justified lines stay at the left). Along a frame each glyph is
// placed at its distance along the frame path.
//
// TEXTINFO_LIST: the records of a text search, each with the four fields that
// POLY_GC::replaceText reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/shapes/text_outline.h"

class VL_TEXT : public OUTLINE_TEXT {
public:
    static constexpr Otype CLASS_ID = 142;
    static constexpr std::uint32_t BODY_SIZE = 244;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t FONT_OFFSET = 4;
    static constexpr std::size_t ANCHOR_FLAG_OFFSET = 208;
    static constexpr std::size_t ANCHOR_X_OFFSET = 212;
    static constexpr std::size_t ANCHOR_Y_OFFSET = 216;
    static constexpr std::size_t ORIENTATION_OFFSET = 220;
    static constexpr std::size_t ALIGNMENT_OFFSET = 224;
    static constexpr std::size_t CHARACTER_SPACING_OFFSET = 228;
    static constexpr std::size_t LINE_SPACING_OFFSET = 232;
    static constexpr std::size_t FIXED_PITCH_OFFSET = 236;
    static constexpr std::size_t INLINE_STRING_OFFSET = 237;
    static constexpr std::size_t INLINE_STRING_SIZE = 7;
    static constexpr int STRING_LINK = 1;

    // The load constructor (the element count is not used).
    VL_TEXT(std::int32_t element_count, const ImplConstr& ic);
    // A fresh text; 1 at "VL_TEXT::VL_TEXT()" when the string cannot be held.
    VL_TEXT(const char* text, const VL_FONT* font, const FLOAT_POINT* anchor, int orientation, int alignment,
            int character_spacing, int line_spacing, Boolean fixed_pitch, const ImplConstr& ic);
    ~VL_TEXT() override;
    // A new detached text; null after reporting 1 at location.
    static VL_TEXT* create(const char* text, const VL_FONT* font, const FLOAT_POINT* anchor, int orientation,
                           int alignment, int character_spacing, int line_spacing, Boolean fixed_pitch,
                           const char* location);

    const char* viewString() const override;
    void viewTextParams(char** text, VL_FONT** font, int* orientation, int* alignment, int* character_spacing,
                        int* line_spacing, Boolean* fixed_pitch) override;
    void viewAnchor(FLOAT_POINT& anchor) const override;
    Boolean setAnchor(const FLOAT_POINT& anchor) override;
    void setTextParams(const VL_FONT* font, int orientation, int alignment, int character_spacing, int line_spacing,
                       Boolean fixed_pitch, const char* text) override;
    void setFontSize(std::int32_t size) override;
    void copyText(const OUTLINE_TEXT& other) override;
    void duplicateText(OP_RASTER_MGR* mgr, OUTLINE_TEXT** out, Boolean* created) override;
    // The same, typed.
    void duplicate(OP_RASTER_MGR* mgr, VL_TEXT** out, Boolean* created);
    // The stand-in keeps the from version: nothing changes.
    Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void noteSaved(PERS_OBJECT_FILE* file_ptr) override;

    std::int32_t viewOrientation() const noexcept { return viewBodyInt32(ORIENTATION_OFFSET); }
    std::int32_t viewAlignment() const noexcept { return viewBodyInt32(ALIGNMENT_OFFSET); }
    std::int32_t viewCharacterSpacing() const noexcept { return viewBodyInt32(CHARACTER_SPACING_OFFSET); }
    std::int32_t viewLineSpacing() const noexcept { return viewBodyInt32(LINE_SPACING_OFFSET); }
    Boolean isFixedPitch() const noexcept { return viewBody()[FIXED_PITCH_OFFSET] ? TRUE : FALSE; }
    VL_FONT viewFont() const noexcept;

private:
    void setString(const char* text);
    void setFont(const VL_FONT& font) noexcept;
    // The font read from the body into font_ (viewTextParams hands it out).
    void loadFont() noexcept;

    VL_FONT font_;
    bool string_fresh_ = false;  // the string array was made here and never written
};

class FONT_MGR : public TEXT_OUTLINE_SERVICE {
public:
    OUTLINE_TEXT* createText(const char* text, const VL_FONT* font, const FLOAT_POINT* anchor, int orientation,
                             int alignment, int character_spacing, int line_spacing, Boolean fixed_pitch,
                             const char* location) override;
    void createTextShape(OUTLINE_TEXT* text, POLY_GC** out, OUTLINE_TEXT* fit_to, GEOM_COMP** frame,
                         int frame_start_arg, int reference_width) override;

    // The width of the longest line of the text as laid out.
    static std::int32_t measureWidth(OUTLINE_TEXT* text);
};

// One record of a text search.
struct TEXTINFO_RECORD {
    TEXTINFO info;
    std::string text;  // the replacement string (info.text points into it)
};

class TEXTINFO_LIST {
public:
    // A new record at the end; the list keeps it.
    TEXTINFO* createATextInfo(Boolean replace, std::int16_t fit, std::int32_t font_size, const char* text);
    std::size_t viewCount() const noexcept { return records_.size(); }
    TEXTINFO* viewAt(std::size_t i) noexcept { return i < records_.size() ? &records_[i]->info : nullptr; }

private:
    std::vector<std::unique_ptr<TEXTINFO_RECORD>> records_;
};

// Registers the load constructor of class id 142 and installs the font
// manager as the composites' text service (the text family of
// engine/engine_classes.cpp).
void registerTextClasses();
