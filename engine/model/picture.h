// PICTURE: the picture document model, at once an object file and the layer
// that shows it.
//
// This is a minimal interface until the picture model lands: a picture with
// its raster manager, its size (32-bit values), the flag set while an
// animation file is imported, its selection, its rubber-band and region
// layers, and the bookkeeping calls made after a lens was added or its region
// changed, which it counts. Its objects are not kept in an entity store yet.
// A lens owns its region and the region's shape: the picture deletes them
// with itself.
#pragma once

#include <cstdint>

#include "engine/foundation/pers_object_file.h"
#include "engine/geometry/bbox.h"
#include "engine/model/picture_tree.h"
#include "engine/model/rband_rend_layer.h"
#include "engine/model/selection.h"

class GEOM_COMP;
class OP_RASTER_MGR;
class REGION;

class PICTURE : public PERS_OBJECT_FILE {
public:
    // A picture of the given size whose raster manager is mgr (not owned).
    PICTURE(std::int32_t width, std::int32_t height, OP_RASTER_MGR* mgr = nullptr);
    // Deletes the regions of its lenses and their shapes.
    ~PICTURE() override;

    void viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) override { *mgr_ptr = mgr_; }
    void viewSize(std::int32_t* width, std::int32_t* height) const noexcept {
        *width = width_;
        *height = height_;
    }
    // TRUE while an animation file is being imported; transforms are then not
    // recorded.
    Boolean isImportingAnimation() const noexcept { return importing_animation_; }
    void setImportingAnimation(Boolean importing) noexcept { importing_animation_ = importing; }

    SELECTION* viewSelection() noexcept { return &selection_; }
    RBAND_REND_LAYER* viewRbandRendLayer() noexcept { return &rband_layer_; }
    REGION_LAYER* viewRegionLayer() noexcept { return &region_layer_; }

    // Makes a lens of the picture from a region (the picture owns the lens,
    // the lens the region and its shape). 1 when memory runs out.
    void addLens(REGION* region, LENS** out);
    void noteLensAdded(LENS*) noexcept { ++lens_notes; }
    void noteLensShapeChanged(LENS*, GEOM_COMP*, GEOM_COMP*) noexcept { ++lens_shape_notes; }
    void noteGraphicChange(GRAPHIC*, int, const BBOX& area, BBOX* out1, BBOX* out2, int) noexcept;
    void updateArea(BBOX* a, BBOX* b) noexcept;

    std::int32_t lens_notes = 0;
    std::int32_t lens_shape_notes = 0;
    std::int32_t graphic_notes = 0;
    std::int32_t area_updates = 0;
    std::int32_t lens_count = 0;

private:
    static constexpr int MAX_LENSES = 64;

    std::int32_t width_;
    std::int32_t height_;
    OP_RASTER_MGR* mgr_;
    Boolean importing_animation_ = FALSE;
    SELECTION selection_;
    RBAND_REND_LAYER rband_layer_;
    REGION_LAYER region_layer_;
    LENS lenses_[MAX_LENSES];
};
