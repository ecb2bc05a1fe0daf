// The region's text operations: what a region answers about its text and
// how the text travels with a copy. A region is a text region when its shape
// is a text outline composite (POLY_GC holding a text), or when link 5 holds
// a text object. The composite's text comes first.
#include <new>

#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/text_outline.h"

namespace {

constexpr const char* LOC_VIEW_TEXT_PARAMS =
    "REGION::viewTextParams( char **, VL_FONT **, int *, int *, int *, int *, Boolean * )";
constexpr const char* LOC_SET_TEXT = "REGION::setText( VL_TEXT * )";

// The shape as a composite (null for every other kind).
POLY_GC* compositeOf(GEOM_COMP* shape) {
    if (!shape || shape->viewKind() != GEOM_KIND_COMPOSITE) return nullptr;
    return dynamic_cast<POLY_GC*>(shape);
}

// The shape as a composite holding a text.
POLY_GC* textCompositeOf(GEOM_COMP* shape) {
    POLY_GC* composite = compositeOf(shape);
    return composite && composite->hasText() ? composite : nullptr;
}

}  // namespace

OUTLINE_TEXT* REGION::viewTextObject() const noexcept {
    return dynamic_cast<OUTLINE_TEXT*>(viewLinkSlot(TEXT_LINK).object);
}

Boolean REGION::isText() {
    return textCompositeOf(viewShape()) || viewTextObject() ? TRUE : FALSE;
}

void REGION::viewText(char** text) {
    if (POLY_GC* composite = textCompositeOf(viewShape())) {
        *text = const_cast<char*>(composite->viewText());
    } else if (OUTLINE_TEXT* own = viewTextObject()) {
        *text = const_cast<char*>(own->viewString());
    } else {
        *text = nullptr;
    }
}

void REGION::viewTextParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                            int* line_spacing, Boolean* vertical) {
    ENGINE_ROUTINE;
    if (POLY_GC* composite = textCompositeOf(viewShape())) {
        composite->viewTextParams(text, font, angle, alignment, letter_spacing, line_spacing, vertical);
    } else if (OUTLINE_TEXT* own = viewTextObject()) {
        own->viewParams(text, font, angle, alignment, letter_spacing, line_spacing, vertical);
    } else {
        reportInvalidInvocation(LOC_VIEW_TEXT_PARAMS);
    }
}

void REGION::setText(OUTLINE_TEXT* text) {
    ENGINE_ROUTINE;
    POLY_GC* composite = compositeOf(viewShape());
    if (!composite) {
        // Only a composite takes a text.
        reportInvalidInvocation(LOC_SET_TEXT);
        delete text;
        return;
    }
    OUTLINE_TEXT* given = text;
    composite->setText(&given);
    if (statusFailed()) {
        // Not taken over when the composite could not copy it.
        delete given;
        return;
    }
    _updateBBox();
}

void REGION::_duplicateText(OP_RASTER_MGR* mgr, REGION* copy) {
    ENGINE_ROUTINE;
    OUTLINE_TEXT* own = viewTextObject();
    if (!own) return;
    // The text belongs to this region alone: it is copied outside any graph
    // copy in progress, and the copy keeps it in its own link 5.
    OUTLINE_TEXT* text_copy = nullptr;
    {
        ENTITY_TABLE_SUSPENSION suspended;
        Boolean created = FALSE;
        own->duplicateText(mgr, &text_copy, &created);
    }
    if (statusFailed()) return;
    if (copy->viewLinkSlot(TEXT_LINK).object != text_copy) copy->deleteLink(TEXT_LINK);
    copy->setLinkAt(TEXT_LINK, text_copy);
}
