/*
 * Gives pixel sources their base behaviour: construction under the class's version record, a plain
 * no to isColor, and operations that do nothing but report an invalid invocation for sources that
 * do not override them.
 */
#include "engine/pixels/store/source.h"

#include "engine/foundation/core/status_stack.h"

SOURCE::SOURCE(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

SOURCE::~SOURCE() = default;

int SOURCE::sourceType() {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SOURCE::sourceType( )");
    return 0;
}

Boolean SOURCE::isColor() { return FALSE; }

// The out pointer is left unwritten, so a caller has to test the status before reading it.
void SOURCE::viewValue(Otype, std::uint8_t**) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SOURCE::viewValue( Otype , char ** )");
}

void SOURCE::duplicate(SOURCE**) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "SOURCE::duplicate( SOURCE **source_ptr_ptr )");
}

void SOURCE::loadPixelData(PIX_VEC_LIST*) {
    ENGINE_ROUTINE;
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION,
                "SOURCE::loadPixelData( PIX_VEC_LIST *pix_vec_list_ptr )");
}
