// The copy step every operation's duplicate makes, for the test subclasses
// of the operation bases: the source's copy step into a new op of its class
// with the raster manager given, then the links-owned flag of a recorded
// copy. On failure the new op goes and the failure stays.
#pragma once

#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"

template <class OP>
void finishRecordedCopy(OP* source, OP* copy, OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    source->setOpRasterMgr(mgr);
    source->_copyTo(copy);
    if (statusFailed()) {
        openLevel();
        delete copy;
        return;
    }
    copy->setLinksOwned(TRUE);
    *out = copy;
    if (is_new) *is_new = TRUE;
}
