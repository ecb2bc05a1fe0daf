// REGION in an exported Flash movie: what changes between the two key
// files, and the in-between matrix and opacity of a frame.
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/geometry/shapes/region.h"
#include "engine/pixels/color/color.h"

void REGION::SCRIPT_MATRIX::takeMatrix(const float m[3][3]) {
    if (shape_) shape_->setMatrix(m);
}

namespace {

// Sets bit in the record when part (the shape or the spread; may be null)
// changes between the files; TRUE when it does.
template <class PART>
Boolean markChange(PART* part, FLASH_SHAPE* shape, std::uint32_t bit, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    INTERPOLATION_CHANGE change;
    if (!part || !part->needsInterpolation(&change, from, to) || statusFailed()) return FALSE;
    shape->flags |= bit;
    return TRUE;
}

}  // namespace

Boolean REGION::prepareScript(FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to) {
    ENGINE_ROUTINE;
    if (!shape) return FALSE;
    const Boolean moved = markChange(viewShape(), shape, FLASH_SHAPE::CHANGE_SHAPE, from, to);
    if (statusFailed()) return FALSE;
    Boolean faded = FALSE;
    if (OPACITY_SPREAD* spread = viewOpacitySpread()) {
        INTERPOLATION_CHANGE change;
        faded = spread->isOpacityChanged(&change, from, to);
        if (statusFailed()) return FALSE;
        if (faded) shape->flags |= FLASH_SHAPE::CHANGE_OPACITY;
    }
    if (statusFailed()) return FALSE;
    return moved || faded ? TRUE : FALSE;
}

void REGION::updateScriptFrame(FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (!shape) return;
    const Boolean first_frame = t == 0.0f ? TRUE : FALSE;
    if ((shape->flags & FLASH_SHAPE::CHANGE_SHAPE) ||
        (first_frame && (shape->previous_flags & FLASH_SHAPE::CHANGE_SHAPE))) {
        SCRIPT_MATRIX receiver(shape);
        interpolateMatrix(&receiver, from, to, t);
        if (statusFailed()) return;
    }
    OPACITY_SPREAD* spread = viewOpacitySpread();
    if ((shape->flags & FLASH_SHAPE::CHANGE_OPACITY) && spread) spread->interpolateOpacityInto(shape, from, to, t);
}
