// What the text outline shapes (POLY_GC) and the regions ask of the text
// layer: the text object's interface, its font, the font manager's layout
// into glyph outlines, and the two parameter records of a text change.
//
// The text objects live above geometry (engine/text): VL_TEXT derives from
// OUTLINE_TEXT below, and the text layer installs its TEXT_OUTLINE_SERVICE
// when its class family registers (engine/engine_classes.cpp). Geometry
// calls only what is declared here. Without an installed service a text
// composite cannot make outlines: it keeps its placeholders and works on its
// stored list.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class GEOM_COMP;
class OP_RASTER_MGR;
class PERS_OBJECT_FILE;
class POLY_GC;

// A font: attribute and size, and four text fields (the second the face
// name). Two fonts are equal when both integers and the four strings are.
struct VL_FONT {
    static constexpr std::size_t NAME_SIZE = 71;
    static constexpr std::size_t FACE_NAME_SIZE = 71;
    static constexpr std::size_t STYLE_SIZE = 32;
    static constexpr std::size_t SCRIPT_SIZE = 22;

    std::int32_t attribute = 0;
    std::int32_t size = 0;
    char name[NAME_SIZE] = {};
    char face_name[FACE_NAME_SIZE] = {};
    char style[STYLE_SIZE] = {};
    char script[SCRIPT_SIZE] = {};

    void setSize(std::int32_t s) noexcept { size = s; }
    std::int32_t viewSize() const noexcept { return size; }
    // Copies at most the field's size less one byte; the field stays ended.
    void setFaceName(const char* text) noexcept { copyField(face_name, sizeof face_name, text); }
    void setStyleName(const char* text) noexcept { copyField(style, sizeof style, text); }

    bool operator==(const VL_FONT& other) const noexcept {
        return attribute == other.attribute && size == other.size && sameField(name, other.name, sizeof name) &&
               sameField(face_name, other.face_name, sizeof face_name) && sameField(style, other.style, sizeof style) &&
               sameField(script, other.script, sizeof script);
    }
    bool operator!=(const VL_FONT& other) const noexcept { return !(*this == other); }

private:
    static void copyField(char* field, std::size_t size, const char* text) noexcept {
        std::memset(field, 0, size);
        if (text) std::strncpy(field, text, size - 1);
    }
    // Compared as strings, each read no further than its field.
    static bool sameField(const char* a, const char* b, std::size_t size) noexcept {
        return std::strncmp(a, b, size) == 0;
    }
};

// The text object of a text composite (and of a text region): the string,
// the font, the four layout numbers, the fixed-pitch flag and the anchor.
// VL_TEXT (class id 142) is the one implementation.
class OUTLINE_TEXT : public PERS_OBJECT {
public:
    using PERS_OBJECT::PERS_OBJECT;

    // The string (never null; "" when empty).
    virtual const char* viewString() const = 0;
    // Pointers into the object (the font too); any out pointer may be null.
    virtual void viewTextParams(char** text, VL_FONT** font, int* orientation, int* alignment,
                                int* character_spacing, int* line_spacing, Boolean* fixed_pitch) = 0;
    virtual void viewAnchor(FLOAT_POINT& anchor) const = 0;
    // FALSE when both coordinates equal the current ones; else the anchor is
    // replaced and TRUE. The stored point's leading word becomes 21 either way.
    virtual Boolean setAnchor(const FLOAT_POINT& anchor) = 0;
    // Changes the object in place (1 when the string cannot be held).
    virtual void setTextParams(const VL_FONT* font, int orientation, int alignment, int character_spacing,
                               int line_spacing, Boolean fixed_pitch, const char* text) = 0;
    virtual void setFontSize(std::int32_t size) = 0;
    // This object takes the other's content (string, font, numbers, anchor).
    virtual void copyText(const OUTLINE_TEXT& other) = 0;
    // A copy under the graph-copy rule (the entity table is consulted only
    // while a graph copy runs); *out untouched on failure.
    virtual void duplicateText(OP_RASTER_MGR* mgr, OUTLINE_TEXT** out, Boolean* created) = 0;
    // Rebuilds the text as the in-between of its two keyframe versions; TRUE
    // when it changed.
    virtual Boolean interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) = 0;
};

// The parameter record of POLY_GC::changeVLTextParams.
struct VL_TEXT_PARAMS {
    VL_FONT* font = nullptr;  // with keep_size its size is replaced for the call and restored
    std::int32_t orientation = 0;
    std::int32_t alignment = 0;
    std::int32_t character_spacing = 0;
    std::int32_t line_spacing = 0;
    Boolean fixed_pitch = FALSE;
    const char* text = nullptr;
    FLOAT_POINT anchor;  // compared only; the text keeps its anchor
    FLOAT_BBOX* old_box = nullptr;
    FLOAT_BBOX* new_box = nullptr;
    Boolean keep_size = FALSE;
    Boolean force = FALSE;
    Boolean reselect = FALSE;
};

// The fields of a text-search record (a TEXTINFO_LIST element) that
// POLY_GC::replaceText reads.
struct TEXTINFO {
    Boolean replace = FALSE;
    std::int16_t fit = 0;  // 1: fit the replacement to the reference text width
    std::int32_t font_size = 0;
    const char* text = nullptr;
};

// What the text layer serves the composites.
class TEXT_OUTLINE_SERVICE {
public:
    virtual ~TEXT_OUTLINE_SERVICE() = default;
    // A new detached text object with these parameters; null after reporting
    // 1 at location.
    virtual OUTLINE_TEXT* createText(const char* text, const VL_FONT* font, const FLOAT_POINT* anchor,
                                     int orientation, int alignment, int character_spacing, int line_spacing,
                                     Boolean fixed_pitch, const char* location) = 0;
    // Lays text out and builds a new text composite (the text constructor of
    // POLY_GC receives frame, frame_start_arg and the reference width, which
    // is measured first when below 1), one outline per glyph in reading order
    // through addShape. With fit_to the result is shrunk so that its longest
    // line is no wider than the reference width. *out null when nothing was
    // made; *frame is taken over in every case.
    virtual void createTextShape(OUTLINE_TEXT* text, POLY_GC** out, OUTLINE_TEXT* fit_to, GEOM_COMP** frame,
                                 int frame_start_arg, int reference_width) = 0;
};

// The installed service (null until the text layer registers).
TEXT_OUTLINE_SERVICE* textOutlineService() noexcept;
void setTextOutlineService(TEXT_OUTLINE_SERVICE* service) noexcept;
