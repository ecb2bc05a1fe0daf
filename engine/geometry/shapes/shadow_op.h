// SHADOW_OP (class id 145): the drop shadow a region can carry (kept beside
// the shapes: regions own it, copy it and tell it their shape).
//
// A stand-in until the shadow effect lands, persistent in the real layout
// (body 240, links 28), holding what a lens's replay, boxes and damage ask of
// its region's shadow. The effect's own class derives from this one and draws
// in replayOn; here a replay is only counted.
//
// Body fields read here (body offsets):
//   36   int32    flags of an interactive object: bit 1 disabled
//   204  float32  distance: the length of the shadow vector in pixels
//   208  float32  angle in radians: dx = cos(angle + pi) * distance,
//                 dy = sin(angle) * distance (0 puts the shadow to the left,
//                 pi/2 below), computed in extended precision
//   216  BBOX     shadow box (top, left, right, bottom; int32 each): the box
//                 the shadow covers, kept by viewRenderedBBox
//   233  byte     inner: 0 a drop shadow, else an inner shadow
//   236  float32  softness: the width of the soft edge in pixels
// Link 1 is the region the shadow belongs to; deleting the operation deletes
// none of its links.
//
// Failures: 1 "The process has run out of virtual memory" from create and
// duplicate.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_object.h"
#include "engine/foundation/core/bbox.h"

class GEOM_COMP;
class PICTURE;
class REGION;

class SHADOW_OP : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 145;
    static constexpr std::uint32_t BODY_SIZE = 240;
    static constexpr std::uint32_t LINK_SIZE = 28;
    static constexpr std::size_t FLAGS_OFFSET = 36;
    static constexpr std::uint32_t FLAG_DISABLED = 1u << 1;
    static constexpr std::size_t DISTANCE_OFFSET = 204;
    static constexpr std::size_t ANGLE_OFFSET = 208;
    static constexpr std::size_t SHADOW_BOX_OFFSET = 216;
    static constexpr std::size_t INNER_OFFSET = 233;
    static constexpr std::size_t SOFTNESS_OFFSET = 236;

    explicit SHADOW_OP(const ImplConstr& ic);
    ~SHADOW_OP() override;
    // A new detached operation; null with 1 reported at location.
    static SHADOW_OP* create(const char* location);

    // A new operation with this one's body; the created flag is written only
    // when its pointer is given.
    void duplicate(OP_RASTER_MGR* mgr, SHADOW_OP** out, Boolean* created);
    // The shadow adapts to the region's shape.
    virtual void setShape(GEOM_COMP* shape);
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t);

    // ----- What a lens asks of its region's shadow

    // A disabled shadow is neither drawn nor counted in the lens's boxes.
    Boolean isDisabled() const noexcept;
    void setDisabled(Boolean on) noexcept;
    Boolean isInner() const noexcept { return viewBody()[INNER_OFFSET] != 0 ? TRUE : FALSE; }
    // The box of the shadow drawn for the region's shape: the shape's float
    // box, for a drop shadow moved by (dx, dy) and grown by (softness + 1) / 2
    // when softness > 0, each side truncated toward zero. An empty shape box
    // gives the empty box.
    void viewShadowBBox(REGION* region, BBOX* out) const;
    // The shadow box (brought up to date from the region in link 1 when there
    // is one), border 0, and as margin for a drop shadow
    // trunc((softness + 1) / 2 + trunc(max(ceil |dy|, ceil |dx|))), else 0.
    virtual void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra);
    // A shadow never covers the whole picture, and redraws only what changed.
    virtual Boolean isUnbounded() { return FALSE; }
    virtual Boolean dependsOnWholeRegion() { return FALSE; }
    virtual Boolean rendersWholeArea() { return FALSE; }
    // Draws the shadow into the picture's pixels: counted here.
    virtual void replayOn(PICTURE* picture);

    std::int32_t shape_updates = 0;
    GEOM_COMP* shape = nullptr;
    std::int32_t replays = 0;
    PICTURE* replayed_on = nullptr;

private:
    BBOX viewStoredShadowBox() const noexcept;
};

// Registers the load constructor of class id 145.
void registerShadowOpClass();
