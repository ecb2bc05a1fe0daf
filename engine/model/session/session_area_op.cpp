// The session's brush-trace selection tool.
#include "engine/model/ops/area_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"

// Fetches the session's cached object registered as "AreaOp", reporting failures under this
// method's name.
void SESSION::viewAreaOp(AREA_OP** out) { viewCachedObjectFor("AreaOp", out, "SESSION::viewAreaOp( AREA_OP ** )"); }
