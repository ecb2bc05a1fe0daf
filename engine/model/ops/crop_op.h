// CROP_OP: crops the current picture to the box that encloses the selected
// region or the one selected lens. The document's Crop command drives one
// process-wide instance: locateShape, then crop into a new picture file of
// the session's picture folder, which becomes the current picture. The op
// is transient (class id 0, the base layout, kind 0), never performed
// through a controller and never recorded.
//
// State: between commands the op holds no shape, no outline and an empty
// crop box. locateShape fills them and shows the outline; crop uses and
// clears them; a locateShape that stops early leaves them empty.
//
// locateShape:
//  1. The region: the selection's own in mode 1, the first selected lens's
//     in mode 2. Any other mode: message 4020 and the silent 10000 at
//     "CROP_OP::locateShape()".
//  2. The crop shape is the region's shape. A shape that is not an upright
//     rectangle (four straight sides along the axes) asks question 3008;
//     refused, or without a shape: the silent 10000.
//  3. The crop box is the region's float box, each side truncated toward
//     zero ((10.9, 20.2, 99.7, 149.5) gives (10, 20, 99, 149)), clipped to
//     the picture.
//  4. When the box is not empty, a copy of the crop shape (the outline,
//     owned) takes the crop shape's place on the picture's rubber-band
//     layer.
// crop(name): the picture folder crops the picture to the box into its
// file name (PICTURE_DIRECTORY::cropPicture); the outline then gives its
// place on the rubber-band layer back to the crop shape and goes, also when
// the crop failed (the failure stays on the status stack).
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/bred_op.h"

class GEOM_COMP;
class RBAND_REND_LAYER;

// Message 4020: the selection is neither a region nor one lens (Ok).
inline constexpr std::int32_t STR_CROP_SELECTION = 4020;
inline constexpr const char* MSG_CROP_SELECTION =
    "Crop\nThis operation doesn't support current selection.\nCrop can only be performed on one single lens at a "
    "time. You can temporarily create a large lens to cover the desired area.\nOK\t";
// Question 3008: the shape is not a rectangle (Ok: crop to the enclosing
// rectangle; Cancel: stop).
inline constexpr std::int32_t STR_CROP_NOT_RECTANGLE = 3008;
inline constexpr const char* MSG_CROP_NOT_RECTANGLE =
    "Crop\nCrop can only be rendered over rectangular areas.\nThe shape of the selection will not be reflected in "
    "the operation. The invisible rectangle enclosing it will be used instead.\nRectangular Crop\tCancel\t";

class CROP_OP : public BRED_OP {
public:
    CROP_OP();
    // The outline goes (taken off the rubber-band layer first).
    ~CROP_OP() override;

    void locateShape();
    void crop(const char* name);
    // The outline off the rubber-band layer (the crop shape back in its
    // place) and deleted; the crop shape forgotten, the crop box emptied.
    void _clear();

    const BBOX& viewCropBox() const noexcept { return crop_box_; }
    GEOM_COMP* viewCropShape() const noexcept { return crop_shape_; }
    GEOM_COMP* viewOutline() const noexcept { return outline_; }

    // TRUE for an upright rectangle: a straight-sided shape of four
    // vertices whose sides run along the axes.
    static Boolean isUprightRectangle(GEOM_COMP* shape);

private:
    RBAND_REND_LAYER* rband_ = nullptr;  // the picture's, while the outline shows
    GEOM_COMP* crop_shape_ = nullptr;    // borrowed
    GEOM_COMP* outline_ = nullptr;       // owned
    BBOX crop_box_;
};
