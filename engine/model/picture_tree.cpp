#include "engine/model/picture_tree.h"

#include "engine/geometry/geom_comp.h"

void LENS::viewBBox(BBOX& box) {
    if (shape_) {
        shape_->viewBBox(box);
    } else {
        box = BBOX();
    }
}
