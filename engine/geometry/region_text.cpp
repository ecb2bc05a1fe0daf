// The region's text operations: what a region answers about its text and
// how the text travels with a copy. A region is a text region when its shape
// is a text outline composite holding a text, or when link 5 holds a text
// object.
//
// The work itself belongs to the text outline composite (its text query,
// text parameters and text setter) and to the text object (its parameters
// and its copy). Until those land, every operation that needs them reports
// -3 "Invalid invocation of the method" at its own location; the answers that
// need neither (no text at all) are given here.
#include "engine/geometry/region.h"

#include "engine/foundation/status_stack.h"

namespace {

constexpr const char* LOC_IS_TEXT = "REGION::isText( )";
constexpr const char* LOC_VIEW_TEXT = "REGION::viewText( char ** )";
constexpr const char* LOC_VIEW_TEXT_PARAMS =
    "REGION::viewTextParams( char **, VL_FONT **, int *, int *, int *, int *, Boolean * )";
constexpr const char* LOC_SET_TEXT = "REGION::setText( VL_TEXT * )";
constexpr const char* LOC_DUPLICATE_TEXT = "REGION::duplicate(OP_RASTER_MGR*, REGION**)";

bool isComposite(const GEOM_COMP* shape) { return shape && shape->viewKind() == GEOM_KIND_COMPOSITE; }

}  // namespace

Boolean REGION::isText() {
    ENGINE_ROUTINE;
    PERS_OBJECT* text = viewTextObject();
    if (text && text->viewClassId() == TEXT_CLASS_ID) return TRUE;
    if (isComposite(viewShape())) {
        // Needs the composite's text query.
        reportInvalidInvocation(LOC_IS_TEXT);
    }
    return FALSE;
}

void REGION::viewText(char** text) {
    ENGINE_ROUTINE;
    if (!viewTextObject() && !isComposite(viewShape())) {
        *text = nullptr;
        return;
    }
    // Needs the composite's text, or the text object's parameters.
    reportInvalidInvocation(LOC_VIEW_TEXT);
}

void REGION::viewTextParams(char**, VL_FONT**, int*, int*, int*, int*, Boolean*) {
    ENGINE_ROUTINE;
    // A region that is not a text region has no parameters; the others need
    // the composite's or the text object's parameters.
    reportInvalidInvocation(LOC_VIEW_TEXT_PARAMS);
}

void REGION::setText(VL_TEXT*) {
    ENGINE_ROUTINE;
    // Only a text outline composite takes a text, through its text setter.
    reportInvalidInvocation(LOC_SET_TEXT);
}

void REGION::_duplicateText(OP_RASTER_MGR*, REGION*) {
    ENGINE_ROUTINE;
    if (!viewTextObject()) return;
    // Needs the text object's copy (made with the graph copy suspended),
    // kept in the copy's link 5.
    reportInvalidInvocation(LOC_DUPLICATE_TEXT);
}
