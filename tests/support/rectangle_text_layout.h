// A text layout for the composite tests: every character a rectangle half
// the font size wide and the font size high, one line after another (a
// character advances by half the size, the size for vertical text, plus the
// letter spacing; lines follow by the size plus the line spacing; line feed
// and carriage return end lines), lines aligned within the longest (centred,
// right). Along a frame each glyph stands at its distance along the frame's
// path. With a reference text the result is shrunk about the origin so that
// its longest line keeps to the frame width. It stands in for the glyph
// layout where a test is about the composite's own work (placeholders,
// matrices, reload) and needs outlines it can name exactly; install it with
// TextLayoutStandIn.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/text_outline.h"
#include "engine/text/vl_text.h"

class RECTANGLE_TEXT_LAYOUT : public TEXT_OUTLINE_SERVICE {
public:
    OUTLINE_TEXT* createText(const char* text, const VL_FONT* font, const FLOAT_POINT* origin, int angle,
                             int alignment, int letter_spacing, int line_spacing, Boolean vertical,
                             const char* location) override;
    void createTextShape(OUTLINE_TEXT* text, POLY_GC** out, OUTLINE_TEXT* fit_to, GEOM_COMP** frame,
                         int frame_start_arg, int reference_width) override;

    // The width of the longest line of the text as laid out.
    static std::int32_t measureWidth(OUTLINE_TEXT* text);
};

inline OUTLINE_TEXT* RECTANGLE_TEXT_LAYOUT::createText(const char* text, const VL_FONT* font, const FLOAT_POINT* origin, int angle,
                                   int alignment, int letter_spacing, int line_spacing, Boolean vertical,
                                   const char* location) {
    return VL_TEXT::create(text, font, origin, angle, alignment, letter_spacing, line_spacing, vertical, location);
}

namespace rectangle_text_layout {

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

inline LAYOUT layOut(OUTLINE_TEXT* text) {
    LAYOUT layout;
    char* string = nullptr;
    VL_FONT* font = nullptr;
    int angle = 0, alignment = 0, letter_spacing = 0, line_spacing = 0;
    Boolean vertical = FALSE;
    text->viewParams(&string, &font, &angle, &alignment, &letter_spacing, &line_spacing, &vertical);
    const float size = font ? static_cast<float>(std::max(font->viewSize(), 0)) : 0.0f;
    const float advance = (vertical ? size : size / 2.0f) + static_cast<float>(letter_spacing);
    layout.glyph_width = size / 2.0f;
    layout.glyph_height = size;
    std::vector<std::size_t> line_of;
    float x = 0.0f;
    std::size_t line = 0;
    auto endLine = [&] {
        layout.line_widths.push_back(x > 0.0f ? x - static_cast<float>(letter_spacing) : 0.0f);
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

}  // namespace rectangle_text_layout

inline std::int32_t RECTANGLE_TEXT_LAYOUT::measureWidth(OUTLINE_TEXT* text) {
    return text ? static_cast<std::int32_t>(std::ceil(rectangle_text_layout::layOut(text).width)) : 0;
}

inline void RECTANGLE_TEXT_LAYOUT::createTextShape(OUTLINE_TEXT* text, POLY_GC** out, OUTLINE_TEXT* fit_to, GEOM_COMP** frame,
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
    const rectangle_text_layout::LAYOUT layout = rectangle_text_layout::layOut(text);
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
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "RECTANGLE_TEXT_LAYOUT::createTextShape()");
        return;
    }
    if (statusFailed()) {
        openLevel();
        delete made;
        return;
    }
    FLOAT_POINT anchor;
    text->viewPoint(anchor);
    const bool along_frame = made->hasFrameShape();
    for (const rectangle_text_layout::LAYOUT::GLYPH& g : layout.glyphs) {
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
            if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "RECTANGLE_TEXT_LAYOUT::createTextShape()");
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


// The rectangle layout is the composites' text service while the guard lives.
class TextLayoutStandIn {
public:
    TextLayoutStandIn() : previous_(textOutlineService()) { setTextOutlineService(&layout_); }
    ~TextLayoutStandIn() { setTextOutlineService(previous_); }
    TextLayoutStandIn(const TextLayoutStandIn&) = delete;
    TextLayoutStandIn& operator=(const TextLayoutStandIn&) = delete;
    RECTANGLE_TEXT_LAYOUT& layout() { return layout_; }

private:
    RECTANGLE_TEXT_LAYOUT layout_;
    TEXT_OUTLINE_SERVICE* previous_;
};
