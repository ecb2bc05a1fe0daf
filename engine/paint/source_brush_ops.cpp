// The clone and reveal brushes: their stored forms and their replay.
#include "engine/paint/source_brush_ops.h"

#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/ops/low_res_raster_op.h"
#include "engine/model/session/cached_objects.h"

namespace {

constexpr const char* LOC_CLONE_DUPLICATE = "CLONE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_REVEAL_DUPLICATE = "REVEAL_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

template <class OP>
void registerBrush() {
    PERS_CLASS_FACTORY::registerClass(OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) OP(ic);
                                      });
}

}  // namespace

CLONE_OP::CLONE_OP() : CLONE_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

CLONE_OP::CLONE_OP(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void CLONE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<CLONE_OP>(mgr, out, is_new, LOC_CLONE_DUPLICATE, [] { return new (std::nothrow) CLONE_OP; },
                          [this, mgr](CLONE_OP* copy, Boolean made) {
                              if (!made) return;
                              copy->setOwnRasterMgr(mgr);
                              _copyTo(copy);
                          });
}

REVEAL_OP::REVEAL_OP() : REVEAL_OP(ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {}

REVEAL_OP::REVEAL_OP(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody() || viewFile()) return;
    setBodyInt32(SAMPLE_FREQUENCY_OFFSET, 100);
}

void REVEAL_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<REVEAL_OP>(mgr, out, is_new, LOC_REVEAL_DUPLICATE, [] { return new (std::nothrow) REVEAL_OP; },
                           [this, mgr](REVEAL_OP* copy, Boolean made) {
                               if (!made) return;
                               copy->setOwnRasterMgr(mgr);
                               _copyTo(copy);
                               if (statusFailed()) return;
                               std::memcpy(copy->viewBody() + SAMPLE_SOURCE_OFFSET,
                                           viewBody() + SAMPLE_SOURCE_OFFSET, BODY_SIZE - SAMPLE_SOURCE_OFFSET);
                           });
}

void REVEAL_OP::remap(OP_RASTER_MGR* mgr, float opacity, PIX_STORE* pixels, COLOR* colour, GEOM_COMP* shape,
                      GEOM_INTERP* brush) {
    initRemappedRasterOp(this, mgr, opacity, pixels, colour, shape, brush);
}

namespace {

// The clone and reveal tools' objects start painting the source's pixels
// through their tips.
void startSourceBrush(PERS_OBJECT* object) { static_cast<RASTER_OP*>(object)->setSourceBrushMode(TRUE); }

}  // namespace

void registerSourceBrushOpClasses() {
    registerBrush<CLONE_OP>();
    registerBrush<REVEAL_OP>();
    registerCachedObject("CloneOp", makeCachedObject<CLONE_OP>, startSourceBrush);
    registerCachedObject("RevealOp", makeCachedObject<REVEAL_OP>, startSourceBrush);
}
