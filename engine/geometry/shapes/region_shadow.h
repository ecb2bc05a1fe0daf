// REGION_SHADOW: what a region, its lens and the operations that edit them
// ask of the shadow operation a region carries in its shadow link (link 3).
// The operation itself (SHADOW_OP, class id 145, a paint operation) stands
// in the effects layer; it implements this interface, and the region keeps
// it as the persistent object viewShadowObject answers.
//
// The stored layout (body 240, links 28), read here and by the operation
// (body offsets):
//   36   int32    flags of an interactive object: bit 1 disabled
//   196  float32  opacity
//   204  float32  distance: the length of the shadow vector in pixels
//   208  float32  angle in radians: dx = cos(angle + pi) x distance,
//                 dy = sin(angle) x distance (0 puts the shadow to the left,
//                 pi/2 below), computed in extended precision
//   212  int32    the softness of older layouts
//   216  BBOX     shadow box (top, left, right, bottom; int32 each): the box
//                 the shadow covers, kept by the operation
//   232  byte     the colour was chosen by the user
//   233  byte     inner: 0 a drop shadow, else an inner shadow
//   236  float32  softness: the width of the soft edge in pixels
// Link 1 is the region the shadow belongs to.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/objects/pers_object.h"

class GEOM_COMP;
class PICTURE;
class REGION;

class REGION_SHADOW {
public:
    static constexpr Otype CLASS_ID = 145;
    static constexpr std::uint32_t BODY_SIZE = 240;
    static constexpr std::uint32_t LINK_SIZE = 28;
    static constexpr std::size_t FLAGS_OFFSET = 36;
    static constexpr std::uint32_t FLAG_DISABLED = 1u << 1;
    static constexpr std::size_t OPACITY_OFFSET = 196;
    static constexpr std::size_t DISTANCE_OFFSET = 204;
    static constexpr std::size_t ANGLE_OFFSET = 208;
    static constexpr std::size_t OLD_SOFTNESS_OFFSET = 212;
    static constexpr std::size_t SHADOW_BOX_OFFSET = 216;
    static constexpr std::size_t COLOUR_SET_OFFSET = 232;
    static constexpr std::size_t INNER_OFFSET = 233;
    static constexpr std::size_t SOFTNESS_OFFSET = 236;
    // pi as the double the shadow vector is computed with.
    static constexpr long double PI = 3.141592653589793;

    virtual ~REGION_SHADOW() = default;

    // The persistent object the region links (the operation itself).
    virtual PERS_OBJECT* viewShadowObject() noexcept = 0;
    const PERS_OBJECT* viewShadowObject() const noexcept {
        return const_cast<REGION_SHADOW*>(this)->viewShadowObject();
    }
    // A copy for a copy of the region (the duplicate protocol of the
    // operations: a copy a duplication pass already holds is answered with
    // *created FALSE). Out of memory: 1 at the operation's location.
    virtual void duplicateShadow(OP_RASTER_MGR* mgr, REGION_SHADOW** out, Boolean* created) = 0;
    // The region's shape was moved or transformed (the operation rescales
    // its parameters while an animation file is imported).
    virtual void noteShapeScale(GEOM_COMP* shape) = 0;
    // The shadow set to the interpolation at t of its versions in the files.
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) = 0;
    // The shadow box (brought up to date from its region, link 1), the
    // border 0 and the margin it reaches beyond the region.
    virtual void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) = 0;
    // A shadow never covers the whole picture and redraws only what changed.
    virtual Boolean isUnbounded() = 0;
    virtual Boolean dependsOnWholeRegion() = 0;
    virtual Boolean rendersWholeArea() = 0;
    // Draws the shadow into the picture (its region is the one the picture's
    // region layer shows first).
    virtual void replayOn(PICTURE* picture) = 0;

    // ----- Read from the stored layout

    // A disabled shadow is neither drawn nor counted in its lens's boxes.
    Boolean isShadowDisabled() const noexcept;
    void setShadowDisabled(Boolean on) noexcept;
    Boolean isInner() const noexcept;
    float viewDistance() const noexcept;
    float viewAngle() const noexcept;
    float viewSoftness() const noexcept;
    BBOX viewStoredShadowBox() const noexcept;
    // The shadow vector of the stored distance and angle, in extended
    // precision.
    void viewShadowVector(long double* dx, long double* dy) const noexcept;
    // The box of the shadow drawn for the region's shape: the shape's float
    // box, for a drop shadow moved by (dx, dy) and grown by (softness + 1) /
    // 2 when softness > 0, each side truncated toward zero. An inner shadow's
    // box is the shape's. An empty shape box gives the empty box.
    void viewShadowBBox(REGION* region, BBOX* out) const;
    // How far a drop shadow reaches beyond its region:
    // trunc((softness + 1) / 2 + trunc(max(ceil |dy|, ceil |dx|))); 0 for an
    // inner shadow.
    std::int32_t viewMargin() const noexcept;
    // The stored shadow box := viewShadowBBox of the region in link 1 (when
    // there is one).
    void refreshShadowBox();
};
