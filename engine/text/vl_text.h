// The text objects and the font manager that turns a text into glyph
// outlines (what text composites and text regions use; the interfaces they
// call are declared in engine/geometry/shapes/text_outline.h).
//
// VL_TEXT (class id 142, registered body 244, one link): a text and its
// typographic parameters. Stored body (body offsets; the first 4 bytes are
// the base's in-memory header, the stored bytes begin at offset 4):
//     4   4  angle in degrees (0..359), the font's orientation
//     8   4  letter spacing: pixels added to every advance
//    12   4  line spacing: pixels added between lines (columns)
//    16   4  alignment: 0 Left, 1 Centered, 2 Right, 3 Word, 4 Letter and
//            5 Stretch Justify
//    20   2  origin form marker: 21 when the origin below is floats
//    24   4  origin x (float)       28   4  origin y (float)
//    32 204  the font record (VL_FONT, text_outline.h)
//   236   4  vertical: 1 when the text runs in vertical columns
//   240 n+1  the text, NUL-terminated, in the program's code page
// The registered size ends 4 bytes into the text: an object is made with a
// body of 244 + n + 1 bytes, element size n + 1 and element count 1.
//
// Link 1: the working copy of the text, a byte array (PERSD_ARRAY, one
// element of n + 1 bytes) that the object owns; made transient, it is
// written with the object. The text that counts is the array's when the
// link is set, else the inline text at 240. A text made with an owning file
// keeps its text inline; one made without keeps its inline text empty.
//
// Widening on load (VERSION_CONTROL): a body stored shorter than 244 bytes
// (registered size h) has its text moved from h - 4 to 240, the bytes
// between zeroed and vertical 0; a file of schema 2.1 or older whose origin
// is not marked 21 stores the origin as two integers, which become floats;
// a text without its link gets a transient array of its inline text. A
// stored text without its NUL is read up to the end of its storage.
//
// Failures: 1 "The process has run out of virtual memory" (a text of 32767
// bytes or more cannot be held); the object is then left as it was.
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
    static constexpr std::size_t ANGLE_OFFSET = 4;
    static constexpr std::size_t LETTER_SPACING_OFFSET = 8;
    static constexpr std::size_t LINE_SPACING_OFFSET = 12;
    static constexpr std::size_t ALIGNMENT_OFFSET = 16;
    static constexpr std::size_t MARKER_OFFSET = 20;
    static constexpr std::size_t ORIGIN_X_OFFSET = 24;
    static constexpr std::size_t ORIGIN_Y_OFFSET = 28;
    static constexpr std::size_t FONT_OFFSET = 32;
    static constexpr std::size_t VERTICAL_OFFSET = 236;
    static constexpr std::size_t TEXT_OFFSET = 240;
    static constexpr std::int16_t FLOAT_ORIGIN_MARKER = 21;
    static constexpr int TEXT_LINK = 1;

    // A text with its parameters. With an owning file the text is written
    // inline and the body widened as for a load; without one the inline text
    // stays empty and the text goes into a new transient array in the link.
    // The marker becomes 21. 1 at "VL_TEXT::VL_TEXT()" when the text cannot
    // be held.
    VL_TEXT(const char* text, const VL_FONT* font, const FLOAT_POINT* origin, int angle, int alignment,
            int letter_spacing, int line_spacing, Boolean vertical, const ImplConstr& ic);
    // The factory's form: the stored element size is the text length + 1.
    VL_TEXT(const ImplConstr& ic, std::int32_t element_count, std::int16_t element_size);
    ~VL_TEXT() override;
    // A new transient text (no file); null after reporting 1 at location.
    static VL_TEXT* create(const char* text, const VL_FONT* font, const FLOAT_POINT* origin, int angle,
                           int alignment, int letter_spacing, int line_spacing, Boolean vertical,
                           const char* location);

    void VERSION_CONTROL(Otype object_type, std::uint32_t nPdataSize, std::uint32_t nPptrsSize) override;

    const char* viewString() const override;
    // The font as a pointer into the object; vertical TRUE when stored 1.
    void viewParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                    int* line_spacing, Boolean* vertical) override;
    void viewPoint(FLOAT_POINT& origin) const override;
    Boolean setPoint(const FLOAT_POINT& origin) override;
    // Stores the font and the numbers. A text that is not the array's own
    // goes into the array (a new one only when there is none or the lengths
    // differ) and the inline text is emptied.
    void setParams(const VL_FONT* font, int angle, int alignment, int letter_spacing, int line_spacing,
                   Boolean vertical, const char* text) override;
    void setFontSize(std::int32_t size) override;
    void copyParamsTo(OUTLINE_TEXT* other) override;
    void copyTo(OUTLINE_TEXT* other) { copyParamsTo(other); }
    void duplicateText(OP_RASTER_MGR* mgr, OUTLINE_TEXT** out, Boolean* created) override;
    // The same, typed: inside a graph copy an entity already copied gives its
    // copy (created FALSE); otherwise a new transient copy (created TRUE),
    // bound to the manager, with every parameter and the origin.
    void duplicate(OP_RASTER_MGR* mgr, VL_TEXT** out, Boolean* created);
    // Only when the object's entity is in both files and from holds it at an
    // earlier version than to: size, letter spacing and line spacing become
    // trunc(a + (b - a) t) where they differ. TRUE when the origins differ
    // or any of the three does.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void noteSaved(PERS_OBJECT_FILE* file_ptr) override;

    std::int32_t viewAngle() const noexcept { return viewBodyInt32(ANGLE_OFFSET); }
    std::int32_t viewAlignment() const noexcept { return viewBodyInt32(ALIGNMENT_OFFSET); }
    std::int32_t viewLetterSpacing() const noexcept { return viewBodyInt32(LETTER_SPACING_OFFSET); }
    std::int32_t viewLineSpacing() const noexcept { return viewBodyInt32(LINE_SPACING_OFFSET); }
    Boolean isVertical() const noexcept { return viewBodyInt32(VERTICAL_OFFSET) == 1 ? TRUE : FALSE; }
    VL_FONT viewFont() const noexcept;

private:
    // The array of the link (null when none or not a byte array).
    PERSD_ARRAY* viewArray() const noexcept;
    // The text into the array (made or replaced as needed); FALSE after 1.
    Boolean putInArray(const char* text, std::size_t length);
    // The inline text emptied (the body's bytes from 240 zeroed).
    void emptyInlineText() noexcept;
    // A bounded text: at most room bytes from bytes, up to its NUL.
    const char* boundedText(const std::uint8_t* bytes, std::size_t room) const;
    void setFont(const VL_FONT& font) noexcept;
    void loadFont() noexcept;

    VL_FONT font_;
    bool array_fresh_ = false;  // the array was made here and never written
    mutable std::string bounded_;  // a stored text that lacked its NUL
};

// Registers the load constructor of class id 142 and installs the font
// manager (ATM_FONT_MGR) as the composites' text service (the text family of
// engine/engine_classes.cpp).
void registerTextClasses();
