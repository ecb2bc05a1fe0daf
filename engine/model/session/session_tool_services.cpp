// The session's services to the magic wand and the layout op: the grow op,
// the cached object of the magic wand (the view and library services are
// set in session.h).
#include "engine/model/ops/grow_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"

void SESSION::viewGrowOp(GROW_OP** out) { viewCachedObjectFor("GrowOp", out, "SESSION::viewGrowOp( GROW_OP ** )"); }
