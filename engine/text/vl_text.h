// What the text outline shapes and the regions use of the text objects, the
// fonts and the font manager that turns a text into glyph outlines.
//
// Declarations only, until the text objects land: a font's fields, the text
// object's interface, the font manager and the replace record. Nothing here
// is built yet.
#pragma once

#include <cstdint>

#include "engine/foundation/engine_types.h"
#include "engine/geometry/points.h"

class GEOM_COMP;
class OP_RASTER_MGR;
class PERS_OBJECT_FILE;
class POLY_GC;

// A font: attribute and size, and four text fields (the second the face name).
struct VL_FONT {
    std::int32_t attribute = 0;
    std::int32_t size = 0;
    char name[71] = {};
    char face_name[71] = {};
    char style[32] = {};
    char script[22] = {};

    void setSize(std::int32_t s) noexcept { size = s; }
    std::int32_t viewSize() const noexcept { return size; }
};

// The text object (class id 142, body 244 bytes, link area 8).
class VL_TEXT {
public:
    static constexpr std::int32_t CLASS_ID = 142;

    void viewTextParams(char** text, VL_FONT** font, int* orientation, int* alignment, int* character_spacing,
                        int* line_spacing, Boolean* fixed_pitch);
    // FALSE when both coordinates equal the current ones; else the anchor
    // is replaced. The stored point's leading word becomes 21 either way.
    Boolean setAnchor(const FLOAT_POINT& anchor);
    void viewAnchor(FLOAT_POINT& anchor);
    void duplicate(OP_RASTER_MGR* mgr, VL_TEXT** out, Boolean* created);
    Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);
};

// The font manager, made and destroyed as a local object.
class FONT_MGR {
public:
    // Lays the text out and builds a new text composite, one outline shape
    // per glyph in reading order; *out null when nothing was made.
    void createTextShape(VL_TEXT* text, POLY_GC** out, VL_TEXT* fit_to, GEOM_COMP** frame, int frame_start_arg,
                         int reference_width);
};

// The replace record of a text search.
struct TEXTINFO_ELEMENT {
    Boolean replace = FALSE;
    std::int16_t fit = 0;  // 1: fit the replacement to the old text
    std::int32_t font_size = 0;
    const char* replacement = nullptr;
};
