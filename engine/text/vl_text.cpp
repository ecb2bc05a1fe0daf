#include "engine/text/vl_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/curves/polyline.h"

namespace {

constexpr const char* LOC_CTOR = "VL_TEXT::VL_TEXT()";
constexpr const char* LOC_DUPLICATE = "VL_TEXT::duplicate( OP_RASTER_MGR*, VL_TEXT**, Boolean* )";
constexpr const char* LOC_SHAPE = "ATM_FONT_MGR::createTextShape()";
constexpr std::int16_t ANCHOR_FLAG = 21;

}  // namespace

// ---------------------------------------------------------------------------
// VL_TEXT

VL_TEXT::VL_TEXT(std::int32_t, const ImplConstr& ic) : OUTLINE_TEXT(ic) {
    ENGINE_ROUTINE;
    _askForSaveNotes();  // noteSaved follows each commit of its file
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    loadFont();
}

VL_TEXT::VL_TEXT(const char* text, const VL_FONT* font, const FLOAT_POINT* anchor, int orientation, int alignment,
                 int character_spacing, int line_spacing, Boolean fixed_pitch, const ImplConstr& ic)
    : VL_TEXT(-1, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    if (anchor) {
        setBodyInt16(ANCHOR_FLAG_OFFSET, ANCHOR_FLAG);
        setBodyFloat(ANCHOR_X_OFFSET, anchor->x);
        setBodyFloat(ANCHOR_Y_OFFSET, anchor->y);
    }
    setTextParams(font, orientation, alignment, character_spacing, line_spacing, fixed_pitch, text);
}

VL_TEXT::~VL_TEXT() {
    PERS_OBJECT* string = viewLinkSlot(STRING_LINK).object;
    if (string && (!isUnloaded() || (string_fresh_ && !string->viewFile() && !string->isUnloaded()))) delete string;
    setLinkAt(STRING_LINK, nullptr);
}

VL_TEXT* VL_TEXT::create(const char* text, const VL_FONT* font, const FLOAT_POINT* anchor, int orientation,
                         int alignment, int character_spacing, int line_spacing, Boolean fixed_pitch,
                         const char* location) {
    ENGINE_ROUTINE;
    auto* made = new (std::nothrow) VL_TEXT(text, font, anchor, orientation, alignment, character_spacing,
                                            line_spacing, fixed_pitch,
                                            ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return nullptr;
    }
    if (statusFailed()) {
        openLevel();
        delete made;
        return nullptr;
    }
    return made;
}

void VL_TEXT::noteSaved(PERS_OBJECT_FILE* file_ptr) {
    OUTLINE_TEXT::noteSaved(file_ptr);
    PERS_OBJECT* string = viewLinkSlot(STRING_LINK).object;
    if (string && string->viewFile()) string_fresh_ = false;
}

const char* VL_TEXT::viewString() const {
    if (const auto* array = dynamic_cast<const PERSD_ARRAY*>(viewLinkSlot(STRING_LINK).object);
        array && array->viewElementCount() > 0 && array->viewElementSize() == 1) {
        const auto* bytes = reinterpret_cast<const char*>(array->viewElements());
        // A stored string that lost its end is read only to its last byte.
        if (bytes[array->viewElementCount() - 1] == '\0') return bytes;
        return "";
    }
    const std::uint8_t* body = viewBody();
    if (!body) return "";
    const auto* inline_text = reinterpret_cast<const char*>(body + INLINE_STRING_OFFSET);
    return std::memchr(inline_text, 0, INLINE_STRING_SIZE) ? inline_text : "";
}

void VL_TEXT::setString(const char* text) {
    ENGINE_ROUTINE;
    if (!text) text = "";
    const std::size_t length = std::strlen(text);
    PERS_OBJECT* old = viewLinkSlot(STRING_LINK).object;
    if (length < INLINE_STRING_SIZE) {
        std::memset(viewBody() + INLINE_STRING_OFFSET, 0, INLINE_STRING_SIZE);
        std::memcpy(viewBody() + INLINE_STRING_OFFSET, text, length);
        setLinkAt(STRING_LINK, nullptr);
        string_fresh_ = false;
        delete old;
        return;
    }
    if (length + 1 > static_cast<std::size_t>(INT32_MAX)) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CTOR);
        return;
    }
    auto* array = new (std::nothrow)
        PERSD_ARRAY(1, static_cast<std::int32_t>(length + 1),
                    ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE, PERSD_ARRAY::LINK_SIZE));
    if (!array || statusFailed()) {
        if (statusFailed()) openLevel();
        delete array;
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CTOR);
        return;
    }
    std::memcpy(array->viewElements(), text, length + 1);
    std::memset(viewBody() + INLINE_STRING_OFFSET, 0, INLINE_STRING_SIZE);
    setLinkAt(STRING_LINK, array);
    string_fresh_ = true;
    if (old != array) delete old;
}

void VL_TEXT::loadFont() noexcept {
    const std::uint8_t* body = viewBody();
    if (!body) return;
    font_ = VL_FONT();
    font_.attribute = viewBodyInt32(FONT_OFFSET);
    font_.size = viewBodyInt32(FONT_OFFSET + 4);
    std::size_t at = FONT_OFFSET + 8;
    auto field = [&](char* out, std::size_t size) {
        std::memcpy(out, body + at, size);
        out[size - 1] = '\0';
        at += size;
    };
    field(font_.name, sizeof font_.name);
    field(font_.face_name, sizeof font_.face_name);
    field(font_.style, sizeof font_.style);
    field(font_.script, sizeof font_.script);
}

void VL_TEXT::setFont(const VL_FONT& font) noexcept {
    std::uint8_t* body = viewBody();
    if (!body) return;
    setBodyInt32(FONT_OFFSET, font.attribute);
    setBodyInt32(FONT_OFFSET + 4, font.size);
    std::size_t at = FONT_OFFSET + 8;
    auto field = [&](const char* in, std::size_t size) {
        std::memset(body + at, 0, size);
        std::memcpy(body + at, in, strnlen(in, size - 1));
        at += size;
    };
    field(font.name, sizeof font.name);
    field(font.face_name, sizeof font.face_name);
    field(font.style, sizeof font.style);
    field(font.script, sizeof font.script);
    loadFont();
}

VL_FONT VL_TEXT::viewFont() const noexcept { return font_; }

void VL_TEXT::viewTextParams(char** text, VL_FONT** font, int* orientation, int* alignment, int* character_spacing,
                             int* line_spacing, Boolean* fixed_pitch) {
    if (text) *text = const_cast<char*>(viewString());
    if (font) *font = &font_;
    if (orientation) *orientation = viewOrientation();
    if (alignment) *alignment = viewAlignment();
    if (character_spacing) *character_spacing = viewCharacterSpacing();
    if (line_spacing) *line_spacing = viewLineSpacing();
    if (fixed_pitch) *fixed_pitch = isFixedPitch();
}

void VL_TEXT::viewAnchor(FLOAT_POINT& anchor) const {
    anchor.x = viewBodyFloat(ANCHOR_X_OFFSET);
    anchor.y = viewBodyFloat(ANCHOR_Y_OFFSET);
    anchor.flag = viewBodyInt16(ANCHOR_FLAG_OFFSET);
}

Boolean VL_TEXT::setAnchor(const FLOAT_POINT& anchor) {
    setBodyInt16(ANCHOR_FLAG_OFFSET, ANCHOR_FLAG);
    if (viewBodyFloat(ANCHOR_X_OFFSET) == anchor.x && viewBodyFloat(ANCHOR_Y_OFFSET) == anchor.y) return FALSE;
    setBodyFloat(ANCHOR_X_OFFSET, anchor.x);
    setBodyFloat(ANCHOR_Y_OFFSET, anchor.y);
    return TRUE;
}

void VL_TEXT::setTextParams(const VL_FONT* font, int orientation, int alignment, int character_spacing,
                            int line_spacing, Boolean fixed_pitch, const char* text) {
    ENGINE_ROUTINE;
    // The string first: a string that cannot be held changes nothing.
    if (text != viewString()) {
        const std::string kept(text ? text : "");
        setString(kept.c_str());
        if (statusFailed()) return;
    }
    if (font && font != &font_) setFont(*font);
    setBodyInt32(ORIENTATION_OFFSET, orientation);
    setBodyInt32(ALIGNMENT_OFFSET, alignment);
    setBodyInt32(CHARACTER_SPACING_OFFSET, character_spacing);
    setBodyInt32(LINE_SPACING_OFFSET, line_spacing);
    viewBody()[FIXED_PITCH_OFFSET] = fixed_pitch ? 1 : 0;
}

void VL_TEXT::setFontSize(std::int32_t size) {
    setBodyInt32(FONT_OFFSET + 4, size);
    font_.size = size;
}

void VL_TEXT::copyText(const OUTLINE_TEXT& other) {
    ENGINE_ROUTINE;
    if (&other == this) return;
    auto& source = const_cast<OUTLINE_TEXT&>(other);
    char* string = nullptr;
    VL_FONT* font = nullptr;
    int orientation = 0, alignment = 0, character_spacing = 0, line_spacing = 0;
    Boolean fixed_pitch = FALSE;
    source.viewTextParams(&string, &font, &orientation, &alignment, &character_spacing, &line_spacing, &fixed_pitch);
    setTextParams(font, orientation, alignment, character_spacing, line_spacing, fixed_pitch, string);
    if (statusFailed()) return;
    FLOAT_POINT anchor;
    source.viewAnchor(anchor);
    setAnchor(anchor);
}

void VL_TEXT::duplicateText(OP_RASTER_MGR* mgr, OUTLINE_TEXT** out, Boolean* created) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    VL_TEXT* copy = _duplicateWith<VL_TEXT>(mgr, &made, LOC_DUPLICATE, [] {
        return new (std::nothrow) VL_TEXT(-1, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    });
    if (!copy) return;
    if (copy != this) copy->copyText(*this);
    if (statusFailed()) {
        if (made && !ENTITY_TABLE::viewCurrent()) {
            openLevel();
            delete copy;
        }
        return;
    }
    if (created) *created = made;
    *out = copy;
}

void VL_TEXT::duplicate(OP_RASTER_MGR* mgr, VL_TEXT** out, Boolean* created) {
    ENGINE_ROUTINE;
    OUTLINE_TEXT* copy = nullptr;
    duplicateText(mgr, &copy, created);
    if (copy) *out = static_cast<VL_TEXT*>(copy);
}

Boolean VL_TEXT::interpolate(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) { return FALSE; }

// ---------------------------------------------------------------------------
// FONT_MGR

OUTLINE_TEXT* FONT_MGR::createText(const char* text, const VL_FONT* font, const FLOAT_POINT* anchor,
                                   int orientation, int alignment, int character_spacing, int line_spacing,
                                   Boolean fixed_pitch, const char* location) {
    return VL_TEXT::create(text, font, anchor, orientation, alignment, character_spacing, line_spacing, fixed_pitch,
                           location);
}

namespace {

struct LAYOUT {
    struct GLYPH {
        float x, y;  // top-left, relative to the anchor
    };
    std::vector<GLYPH> glyphs;
    std::vector<float> line_widths;
    float width = 0.0f;   // the longest line
    float glyph_width = 0.0f;
    float glyph_height = 0.0f;
};

LAYOUT layOut(OUTLINE_TEXT* text) {
    LAYOUT layout;
    char* string = nullptr;
    VL_FONT* font = nullptr;
    int orientation = 0, alignment = 0, character_spacing = 0, line_spacing = 0;
    Boolean fixed_pitch = FALSE;
    text->viewTextParams(&string, &font, &orientation, &alignment, &character_spacing, &line_spacing, &fixed_pitch);
    const float size = font ? static_cast<float>(std::max(font->viewSize(), 0)) : 0.0f;
    const float advance = (fixed_pitch ? size : size / 2.0f) + static_cast<float>(character_spacing);
    layout.glyph_width = size / 2.0f;
    layout.glyph_height = size;
    std::vector<std::size_t> line_of;
    float x = 0.0f;
    std::size_t line = 0;
    auto endLine = [&] {
        layout.line_widths.push_back(x > 0.0f ? x - static_cast<float>(character_spacing) : 0.0f);
        x = 0.0f;
        ++line;
    };
    for (const char* p = string ? string : ""; *p; ++p) {
        if (*p == '\n' || *p == '\r') {
            endLine();
            continue;
        }
        layout.glyphs.push_back({x, static_cast<float>(line) * (size + static_cast<float>(line_spacing))});
        line_of.push_back(line);
        x += advance;
    }
    endLine();
    for (float w : layout.line_widths) layout.width = std::max(layout.width, w);
    // Alignment of each line within the longest one.
    for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
        const float spare = layout.width - layout.line_widths[line_of[i]];
        if (alignment == 1) layout.glyphs[i].x += spare / 2.0f;
        if (alignment == 2) layout.glyphs[i].x += spare;
    }
    return layout;
}

}  // namespace

std::int32_t FONT_MGR::measureWidth(OUTLINE_TEXT* text) {
    return text ? static_cast<std::int32_t>(std::ceil(layOut(text).width)) : 0;
}

void FONT_MGR::createTextShape(OUTLINE_TEXT* text, POLY_GC** out, OUTLINE_TEXT* fit_to, GEOM_COMP** frame,
                               int frame_start_arg, int reference_width) {
    ENGINE_ROUTINE;
    *out = nullptr;
    if (!text) {
        if (frame) {
            delete *frame;
            *frame = nullptr;
        }
        return;
    }
    const LAYOUT layout = layOut(text);
    if (reference_width < 1) reference_width = measureWidth(fit_to ? fit_to : text);
    if (layout.glyphs.empty()) {
        if (frame) {
            delete *frame;
            *frame = nullptr;
        }
        return;
    }
    auto* made = new (std::nothrow) POLY_GC(text, frame, frame_start_arg, reference_width,
                                            ImplConstr::detached(POLY_GC::CLASS_ID, POLY_GC::BODY_SIZE,
                                                                 POLY_GC::LINK_SIZE));
    if (!made) {
        if (frame) {
            delete *frame;
            *frame = nullptr;
        }
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SHAPE);
        return;
    }
    if (statusFailed()) {
        openLevel();
        delete made;
        return;
    }
    FLOAT_POINT anchor;
    text->viewAnchor(anchor);
    const bool along_frame = made->hasFrameShape();
    for (const LAYOUT::GLYPH& g : layout.glyphs) {
        float left = anchor.x + g.x, top = anchor.y + g.y;
        if (along_frame) {
            FLOAT_POINT at, direction;
            float value = 0.0f;
            if (made->locateOnFrame(&at, &direction, &value, FLOAT_POINT(g.x, 0.0f))) {
                left = at.x;
                top = at.y - layout.glyph_height;
            }
            if (statusFailed()) break;
        }
        const float right = left + layout.glyph_width, bottom = top + layout.glyph_height;
        const FLOAT_POINT corners[4] = {FLOAT_POINT(left, top), FLOAT_POINT(right, top), FLOAT_POINT(right, bottom),
                                        FLOAT_POINT(left, bottom)};
        GEOM_COMP* glyph = POLYSTR::create(TRUE, corners, 4);
        if (!glyph) {
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SHAPE);
            break;
        }
        made->addShape(&glyph);
        if (glyph) {
            if (statusFailed()) openLevel();
            delete glyph;
        }
        if (statusFailed()) break;
    }
    // Fitted: shrunk about the anchor so the longest line keeps to the
    // reference width.
    if (!statusFailed() && fit_to && layout.width > 0.0f) {
        const float factor = std::min(1.0f, static_cast<float>(reference_width) / layout.width);
        if (factor < 1.0f) made->scale(factor, factor, anchor);
    }
    if (statusFailed()) {
        openLevel();
        delete made;
        return;
    }
    *out = made;
}

// ---------------------------------------------------------------------------
// TEXTINFO_LIST

TEXTINFO* TEXTINFO_LIST::createATextInfo(Boolean replace, std::int16_t fit, std::int32_t font_size,
                                         const char* text) {
    auto record = std::make_unique<TEXTINFO_RECORD>();
    record->text = text ? text : "";
    record->info.replace = replace;
    record->info.fit = fit;
    record->info.font_size = font_size;
    record->info.text = record->text.c_str();
    records_.push_back(std::move(record));
    return &records_.back()->info;
}

// ---------------------------------------------------------------------------
// Registration

void registerTextClasses() {
    static FONT_MGR font_manager;
    setTextOutlineService(&font_manager);
    PERS_CLASS_FACTORY::registerClass(VL_TEXT::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t count, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) VL_TEXT(count, ic);
                                      });
}
