// The session's services to the magic wand and the layout op: the grow op,
// made on first request (the view and library services are set in
// session.h).
#include "engine/model/ops/grow_op.h"
#include "engine/model/session/lazy_instance.h"
#include "engine/model/session/session.h"

SESSION::GrowOpHolder::~GrowOpHolder() { delete op; }

void SESSION::viewGrowOp(GROW_OP** out) { viewLazyInstance(grow_op_.op, out, "SESSION::viewGrowOp( GROW_OP ** )"); }
