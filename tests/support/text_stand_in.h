// A text object for the geometry tests (the real one lives in the text
// layer): class id 142 with the text object's body and link sizes, a string
// held in memory, and a copy that can be made to fail.
#pragma once

#include <new>
#include <string>

#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/text_outline.h"

class STAND_IN_TEXT : public OUTLINE_TEXT {
public:
    explicit STAND_IN_TEXT(const char* string = "",
                           const ImplConstr& ic = ImplConstr::detached(REGION::TEXT_CLASS_ID, 244, 8))
        : OUTLINE_TEXT(ic), string_(string) {}

    const char* viewString() const override { return string_.c_str(); }
    void viewParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                    int* line_spacing, Boolean* vertical) override {
        if (text) *text = string_.data();
        if (font) *font = &font_;
        if (angle) *angle = 0;
        if (alignment) *alignment = 0;
        if (letter_spacing) *letter_spacing = 0;
        if (line_spacing) *line_spacing = 0;
        if (vertical) *vertical = FALSE;
    }
    void viewPoint(FLOAT_POINT& origin) const override { origin = FLOAT_POINT(0, 0); }
    Boolean setPoint(const FLOAT_POINT&) override { return FALSE; }
    void setParams(const VL_FONT*, int, int, int, int, Boolean, const char* text) override { string_ = text; }
    void setFontSize(std::int32_t size) override { font_.setSize(size); }
    void copyParamsTo(OUTLINE_TEXT* other) override { other->setParams(nullptr, 0, 0, 0, 0, FALSE, string_.c_str()); }
    // A new text with the same string and body; with fail_copies 1 is
    // reported instead.
    void duplicateText(OP_RASTER_MGR*, OUTLINE_TEXT** out, Boolean* created) override {
        if (fail_copies) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "STAND_IN_TEXT::duplicateText");
            return;
        }
        auto* copy = new STAND_IN_TEXT(string_.c_str());
        for (std::uint32_t i = 4; i < 244; ++i) copy->viewBody()[i] = viewBody()[i];
        *out = copy;
        *created = TRUE;
    }
    Boolean interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) override { return FALSE; }

    bool fail_copies = false;

private:
    std::string string_;
    VL_FONT font_;
};

// Class 142 loads as a stand-in text while the guard lives.
class TextClassStandIn {
public:
    TextClassStandIn() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            REGION::TEXT_CLASS_ID, [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                return new (std::nothrow) STAND_IN_TEXT("", ic);
            });
    }
    ~TextClassStandIn() { PERS_CLASS_FACTORY::registerClass(REGION::TEXT_CLASS_ID, previous_); }
    TextClassStandIn(const TextClassStandIn&) = delete;
    TextClassStandIn& operator=(const TextClassStandIn&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};
