// SHIFT_EFFECT (class id 258, body 16, links 8): moves the processed region
// by whole pixels, without resampling.
//
//   body 8   int32   dx, positive to the right (0 when new)
//   body 12  int32   dy, positive downward (0 when new)
//
// Its matrix is the translation (dx, dy), so the region read is the
// processed box moved by (-dx, -dy), clipped to the store; that region is copied out whole before
// anything is written, then written back at the work origin moved by
// (dx, dy). (0, 0) writes nothing; a shift that reads nothing of the store
// writes nothing.
//
// Key frames: dx := trunc((dx2 - dx1) t + dx1) in float, dy likewise,
// between an older and a newer version; the background colour does not
// interpolate.
//
// duplicate without memory: 1 at "SHIFT_EFFECT::duplicate( )".
#pragma once

#include <cstdint>

#include "engine/effects/warp/whole_transform_effect.h"

class SHIFT_EFFECT : public SPECIAL_TRANSFORM_EFFECT {
public:
    static constexpr Otype CLASS_ID = 258;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t DX_OFFSET = 8;
    static constexpr std::size_t DY_OFFSET = 12;
    static constexpr const char* DUPLICATE_LOCATION = "SHIFT_EFFECT::duplicate( )";

    explicit SHIFT_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;
    void buildMatrix(float m[3][3]) override;

    void setShift(std::int32_t dx, std::int32_t dy) noexcept {
        setBodyInt32(DX_OFFSET, dx);
        setBodyInt32(DY_OFFSET, dy);
    }
    void viewShift(std::int32_t* dx, std::int32_t* dy) const noexcept {
        *dx = viewBodyInt32(DX_OFFSET);
        *dy = viewBodyInt32(DY_OFFSET);
    }
};

void registerShiftEffectClass();
