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

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/foundation/core/byte_order.h"

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"

class GEOM_COMP;
class OP_RASTER_MGR;
class PERS_OBJECT_FILE;
class POLY_GC;

// The font record of a text (204 bytes when stored, in this order): the
// style (0 Regular, 1 Italic, 2 Bold, 3 Bold Italic), the size (character
// height in picture pixels), the style name as the style list shows it, the
// face name ("Times New Roman") and two further texts that are copied and
// compared with the record and never otherwise read. Two records are equal
// when both integers and the four texts (as strings) are equal.
struct VL_FONT {
    static constexpr std::size_t STYLE_NAME_SIZE = 71;
    static constexpr std::size_t FACE_NAME_SIZE = 71;
    static constexpr std::size_t FIELD_3_SIZE = 32;
    static constexpr std::size_t FIELD_4_SIZE = 22;
    // The longest text a setter keeps.
    static constexpr std::size_t MAX_SET_LENGTH = 70;
    // Stored: style 4, size 4, then the four texts.
    static constexpr std::size_t STORED_SIZE = 8 + STYLE_NAME_SIZE + FACE_NAME_SIZE + FIELD_3_SIZE + FIELD_4_SIZE;

    std::int32_t style = 0;
    std::int32_t size = 0;
    char style_name[STYLE_NAME_SIZE] = {};
    char face_name[FACE_NAME_SIZE] = {};
    char field_3[FIELD_3_SIZE] = {};
    char field_4[FIELD_4_SIZE] = {};

    void setSize(std::int32_t s) noexcept { size = s; }
    std::int32_t viewSize() const noexcept { return size; }
    // Copy a text into its field, cut at 70 characters (and at the field).
    void setFaceName(const char* text) noexcept { copyField(face_name, sizeof face_name, text); }
    void setStyleName(const char* text) noexcept { copyField(style_name, sizeof style_name, text); }

    // The record's stored bytes (STORED_SIZE, little-endian, field by
    // field), and back. A text read back always ends inside its field.
    void writeTo(std::uint8_t* out) const noexcept {
        putU32(out, static_cast<std::uint32_t>(style));
        putU32(out + 4, static_cast<std::uint32_t>(size));
        std::size_t at = 8;
        for (const auto& [field, width] : fields()) {
            std::memset(out + at, 0, width);
            std::memcpy(out + at, field, strnlen(field, width - 1));
            at += width;
        }
    }
    void readFrom(const std::uint8_t* in) noexcept {
        style = getI32(in);
        size = getI32(in + 4);
        std::size_t at = 8;
        for (const auto& [field, width] : fields()) {
            std::memcpy(field, in + at, width);
            field[width - 1] = '\0';
            at += width;
        }
    }

    bool operator==(const VL_FONT& other) const noexcept {
        return style == other.style && size == other.size &&
               sameField(style_name, other.style_name, sizeof style_name) &&
               sameField(face_name, other.face_name, sizeof face_name) &&
               sameField(field_3, other.field_3, sizeof field_3) && sameField(field_4, other.field_4, sizeof field_4);
    }
    bool operator!=(const VL_FONT& other) const noexcept { return !(*this == other); }

private:
    struct FIELD {
        char* text;
        std::size_t width;
    };
    std::array<FIELD, 4> fields() const noexcept {
        auto* self = const_cast<VL_FONT*>(this);
        return {FIELD{self->style_name, STYLE_NAME_SIZE}, FIELD{self->face_name, FACE_NAME_SIZE},
                FIELD{self->field_3, FIELD_3_SIZE}, FIELD{self->field_4, FIELD_4_SIZE}};
    }
    static void copyField(char* field, std::size_t size, const char* text) noexcept {
        std::memset(field, 0, size);
        if (!text) return;
        const std::size_t room = size - 1 < MAX_SET_LENGTH ? size - 1 : MAX_SET_LENGTH;
        std::strncpy(field, text, room);
    }
    // Compared as strings, each read no further than its field.
    static bool sameField(const char* a, const char* b, std::size_t size) noexcept {
        return std::strncmp(a, b, size) == 0;
    }
};

// The text object of a text composite (and of a text region): the string,
// the font, the angle, alignment, letter and line spacing, the vertical flag
// and the origin. VL_TEXT (class id 142, engine/text) is the one
// implementation.
class OUTLINE_TEXT : public PERS_OBJECT {
public:
    using PERS_OBJECT::PERS_OBJECT;

    // The string (never null; "" when empty).
    virtual const char* viewString() const = 0;
    // Pointers into the object (the font too); any out pointer may be null.
    virtual void viewParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                            int* line_spacing, Boolean* vertical) = 0;
    virtual void viewPoint(FLOAT_POINT& origin) const = 0;
    // FALSE when both coordinates equal the stored ones; else the origin is
    // replaced and TRUE. The origin's form marker becomes 21 either way.
    virtual Boolean setPoint(const FLOAT_POINT& origin) = 0;
    // Changes the object in place (1 when the string cannot be held; the
    // object is then unchanged).
    virtual void setParams(const VL_FONT* font, int angle, int alignment, int letter_spacing, int line_spacing,
                           Boolean vertical, const char* text) = 0;
    virtual void setFontSize(std::int32_t size) = 0;
    // The other object takes this one's parameters, string and origin.
    virtual void copyParamsTo(OUTLINE_TEXT* other) = 0;
    // A copy under the graph-copy rule (the entity table is consulted only
    // while a graph copy runs); *out untouched on failure.
    virtual void duplicateText(OP_RASTER_MGR* mgr, OUTLINE_TEXT** out, Boolean* created) = 0;
    // The in-between of the text's two key-frame versions (the entity of this
    // object in from and in to); TRUE when they differ.
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) = 0;
};

// The parameter record of POLY_GC::changeVLTextParams.
struct VL_TEXT_PARAMS {
    VL_FONT* font = nullptr;  // with keep_size its size is replaced for the call and restored
    std::int32_t angle = 0;
    std::int32_t alignment = 0;
    std::int32_t letter_spacing = 0;
    std::int32_t line_spacing = 0;
    Boolean vertical = FALSE;
    const char* text = nullptr;
    FLOAT_POINT origin;  // compared only; the text keeps its origin
    FLOAT_BBOX* old_box = nullptr;
    FLOAT_BBOX* new_box = nullptr;
    Boolean keep_size = FALSE;
    Boolean force = FALSE;
    Boolean reselect = FALSE;
};

// The text info record, the one layout of every replaceable-text record
// (the model's TEXT_RECORD, the text layer's TEXTINFO_LIST, the records other
// programs hand in): 104 bytes plus the text length, little-endian, packed.
//     0 int32 owner (entity id of the text lens)  4 face name, 64 bytes,
//    NUL-terminated (63 characters kept)  68 int32 style 0..3  72 int32 size
//    76 int32 angle  80 int32 alignment 0..5  84 int32 letter spacing
//    88 int32 line spacing  92 uint8 fit  93 uint8 antialias  94 uint8
//    vertical  95 uint8 replace  96 int32 text length L  100 the text, its
//    NUL and zeros up to L + 104.
struct TEXTINFO_LAYOUT {
    static constexpr std::size_t FIXED_SIZE = 100;
    static constexpr std::size_t PACKED_EXTRA = 4;
    static constexpr std::size_t OWNER_OFFSET = 0;
    static constexpr std::size_t FACE_NAME_OFFSET = 4;
    static constexpr std::size_t FACE_NAME_SIZE = 64;
    static constexpr std::size_t STYLE_OFFSET = 68;
    static constexpr std::size_t FONT_SIZE_OFFSET = 72;
    static constexpr std::size_t ANGLE_OFFSET = 76;
    static constexpr std::size_t ALIGNMENT_OFFSET = 80;
    static constexpr std::size_t LETTER_SPACING_OFFSET = 84;
    static constexpr std::size_t LINE_SPACING_OFFSET = 88;
    static constexpr std::size_t FIT_OFFSET = 92;
    static constexpr std::size_t ANTIALIAS_OFFSET = 93;
    static constexpr std::size_t VERTICAL_OFFSET = 94;
    static constexpr std::size_t REPLACE_OFFSET = 95;
    static constexpr std::size_t TEXT_LENGTH_OFFSET = 96;
    static constexpr std::size_t TEXT_OFFSET = 100;
};

// What the text layer serves the composites.
class TEXT_OUTLINE_SERVICE {
public:
    virtual ~TEXT_OUTLINE_SERVICE() = default;
    // A new detached text object with these parameters; null after reporting
    // 1 at location.
    virtual OUTLINE_TEXT* createText(const char* text, const VL_FONT* font, const FLOAT_POINT* origin, int angle,
                                     int alignment, int letter_spacing, int line_spacing, Boolean vertical,
                                     const char* location) = 0;
    // Lays text out in glyph outlines and builds a new text composite (the
    // text constructor of POLY_GC receives the frame, the kind code and the
    // frame width, which is measured first when 0 or less), one outline per
    // glyph in reading order through addShape. With a reference text the
    // result is fitted into the reference text's box. *out null when no
    // character gave an outline; *frame is taken over in every case.
    virtual void createTextShape(OUTLINE_TEXT* text, POLY_GC** out, OUTLINE_TEXT* reference, GEOM_COMP** frame,
                                 int kind_code, int frame_width) = 0;
};

// The installed service (null until the text layer registers).
TEXT_OUTLINE_SERVICE* textOutlineService() noexcept;
void setTextOutlineService(TEXT_OUTLINE_SERVICE* service) noexcept;
