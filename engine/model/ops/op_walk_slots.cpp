// The base answers of the slots the graphic walks call on every op (the
// mask refresh, the Flash script, the lens-transform step and the paint and
// border read-outs); the ops that have something to say override them.
#include "engine/model/ops/bred_op.h"

#include "engine/model/ops/raster_op.h"
#include "engine/pixels/color/color.h"

Boolean BRED_OP::prepareScript(FLASH_SHAPE* shape, PERS_OBJECT_FILE*, PERS_OBJECT_FILE*) {
    if (!shape) return FALSE;
    // The raster ops keep pixels of their own: the movie needs a bitmap of
    // the graphic. An effect op's bitmap is its lens's cache.
    if (isEffectOp()) {
        shape->flags |= FLASH_SHAPE::FLAG_EFFECT;
        return TRUE;
    }
    if (dynamic_cast<RASTER_OP*>(this)) {
        shape->flags |= FLASH_SHAPE::FLAG_RASTER;
        return TRUE;
    }
    return FALSE;
}

void BRED_OP::scaleAndOffset(OP_RASTER_MGR*, const LENS_TRANSFORM_STEP&, const FLOAT_POINT&, const FLOAT_POINT&,
                             const FLOAT_POINT&) {
    reportInvalidInvocation("BRED_OP::scaleAndOffset( )");
}

void BRED_OP::viewPaintParams(GEOM_INTERP** brush, float* opacity, COLOR** colour) {
    if (brush) *brush = nullptr;
    if (opacity) *opacity = 0.0f;
    if (colour) *colour = nullptr;
    reportInvalidInvocation("BRED_OP::viewPaintParams( )");
}

void BRED_OP::viewBorderWidths(float* inner, float* outer) {
    if (inner) *inner = 0.0f;
    if (outer) *outer = 0.0f;
    reportInvalidInvocation("BRED_OP::viewBorderWidths( )");
}
