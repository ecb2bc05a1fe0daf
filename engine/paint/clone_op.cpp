// CLONE_OP: the clone brush's stored form and its replay.
#include "engine/paint/clone_op.h"

#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"

namespace {
constexpr const char* LOC_DUPLICATE = "CLONE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
}  // namespace

CLONE_OP::CLONE_OP() : CLONE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

// VERSION_CONTROL runs only when the base constructor has left no error on the status stack.
CLONE_OP::CLONE_OP(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void CLONE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    // The first callable allocates a bare op, null when memory runs out; the second fills it in.
    duplicateOp<CLONE_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) CLONE_OP; },
                          [this, mgr](CLONE_OP* copy, Boolean made) {
                              // With made FALSE the object handed in is left alone: neither its
                              // raster manager nor its content changes.
                              if (!made) return;
                              copy->setOwnRasterMgr(mgr);
                              _copyTo(copy);
                          });
}

void registerCloneOpClass() {
    PERS_CLASS_FACTORY::registerClass(CLONE_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          // The one-argument constructor takes the factory's ic,
                                          // where the default one would build a detached op.
                                          return new (std::nothrow) CLONE_OP(ic);
                                      });
}
