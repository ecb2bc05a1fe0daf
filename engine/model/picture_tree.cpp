/*
 * Boxes a lens by its region's shape, using shape_ only when there is no region.
 */
#include "engine/model/picture_tree.h"

#include "engine/geometry/geom_comp.h"
#include "engine/geometry/region.h"

void LENS::viewBBox(BBOX& box) {
    GEOM_COMP* shape = region_ ? region_->viewShape() : shape_;
    if (shape) {
        shape->viewBBox(box);
    } else {
        box = BBOX();
    }
}
