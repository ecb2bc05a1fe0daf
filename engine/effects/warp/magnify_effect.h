// MAGNIFY_EFFECT (class id 79, the plain factor effect, body 12, links 4)
// and REDUCE_EFFECT (class id 80, body 12, links 4): enlarge or shrink the
// area about its centre by the integer factor f (body offset 4).
//
// Magnify: the destination at offset (dx, dy) from the centre shows the
// source at (dx / f, dy / f) (integer divisions toward zero: each source
// pixel repeated f times, the centre row and column 2f - 1 times). Reduce:
// the source at (dx f, dy f); a source outside the store leaves the
// destination as it is. A factor of 0 (only a stored body can hold one: the
// dialogs give 2..16) leaves the magnified area unchanged; a source beyond
// the 32-bit range leaves the pixel.
//
// The centre: the centre of the processed area's box in store pixels, as the
// sphere computes its centre: from the shape the operation hands over
// (setShape), else from the interpreter's box (setInterp).
#pragma once

#include <cstdint>

#include "engine/effects/warp/factor_effect.h"

class MAGNIFY_EFFECT : public FACTOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 79;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr const char* DUPLICATE_LOCATION = "MAGNIFY_EFFECT::duplicate( )";

    explicit MAGNIFY_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // The centre of the area (see the top).
    void setInterp(GEOM_INTERP* interp) override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    void mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) override;
    void mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x, std::int32_t* src_y) override;
};

class REDUCE_EFFECT : public FACTOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 80;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr const char* DUPLICATE_LOCATION = "REDUCE_EFFECT::duplicate( )";

    explicit REDUCE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void setInterp(GEOM_INTERP* interp) override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    void mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) override;
    void mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x, std::int32_t* src_y) override;
    // (f + 1)^2 source tiles a tile for the page budget.
    Boolean viewsSourceBoxes(std::int32_t* pages) override;
};

void registerMagnifyEffectClasses();
