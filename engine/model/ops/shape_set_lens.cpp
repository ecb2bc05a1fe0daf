/*
 * Turns the shape of a loop set into a new lens of a picture, and fills a loop set from a lens's
 * shape. makeBorderLens derives a band set from the given one and hands it to makeIntoALens, which
 * builds the shape, puts a region round it and has the picture make the lens. Shape and region
 * stay in local owners until the picture has succeeded, so an earlier return frees them.
 */
#include "engine/model/ops/shape_set_lens.h"

#include <memory>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_LENS = "SHAPE_SET_CAL::makeIntoALens (PICTURE *picture_ptr)";
constexpr const char* LOC_BY_LENS = "SHAPE_SET_CAL::setShapeByALens (const LENS* lens_ptr)";
constexpr const char* LOC_BORDER_LENS =
    "SHAPE_SET_CAL::makeBorderLens (PICTURE *picture_ptr, float iner_width, float outer_width)";

}  // namespace

SHAPE_SET_CAL::SHAPE_SET_CAL(const LENS* lens_ptr) { setShapeByALens(lens_ptr); }

void SHAPE_SET_CAL::setShapeByALens(const LENS* lens_ptr) {
    ENGINE_ROUTINE;
    // A set that already holds loops is refused rather than replaced or added to.
    if (!lens_ptr || loops_) {
        reportInvalidInvocation(LOC_BY_LENS);
        return;
    }
    setShapeByAShape(lens_ptr->viewShape(), TRUE, LOC_BY_LENS);
}

void makeIntoALens(SHAPE_SET_CAL* set, PICTURE* picture_ptr, LENS** made) {
    ENGINE_ROUTINE;
    if (made) *made = nullptr;
    if (!set || !picture_ptr) {
        reportInvalidInvocation(LOC_LENS);
        return;
    }
    std::unique_ptr<GEOM_COMP> shape(set->_buildShape(LOC_LENS));
    if (!shape || statusFailed()) return;
    // Declared after the shape, so on an early return the region is destroyed before the shape it
    // was created over.
    std::unique_ptr<REGION> region(REGION::create(shape.get(), LOC_LENS));
    if (!region || statusFailed()) return;
    region->setAntiAliased(theSession && theSession->isAntialiasOn() ? TRUE : FALSE);
    // The picture takes the region first: a lens that cannot be made leaves
    // nothing shown by the region layer.
    LENS* lens = nullptr;
    picture_ptr->addLens(region.get(), &lens);
    if (statusFailed() || !lens) return;
    // Both owners let go only once the lens exists; releasing earlier would leak the pieces when
    // addLens fails.
    region.release();
    shape.release();
    if (REGION_LAYER* layer = picture_ptr->viewRegionLayer()) layer->addRegion(lens->viewRegion(), TRUE);
    if (made) *made = lens;
}

void makeBorderLens(SHAPE_SET_CAL* set, PICTURE* picture_ptr, float iner_width, float outer_width, LENS** made) {
    ENGINE_ROUTINE;
    if (made) *made = nullptr;
    if (!set || !picture_ptr) {
        reportInvalidInvocation(LOC_BORDER_LENS);
        return;
    }
    SHAPE_SET_CAL* band = nullptr;
    set->viewBorderShapeSetCal(&band, iner_width, outer_width);
    // Takes the band before the status is checked, so that each return below deletes it.
    const std::unique_ptr<SHAPE_SET_CAL> owned(band);
    if (statusFailed() || !band) return;
    makeIntoALens(band, picture_ptr, made);
}
