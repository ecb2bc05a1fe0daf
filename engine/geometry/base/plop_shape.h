// PLOP_SHAPE: what a stroke effect asks of the shape its dabs are laid into
// (painting's pixel-array shape, class id 224, made through the class
// factory): the interpreter lays the stroke one dab (plop) at a time into
// the shape's mask bytes, which the shape then yields as its interior.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class GEOM_COMP;
class GEOM_INTERP;
class PIX_VEC_LIST;

class PLOP_SHAPE {
public:
    static constexpr Otype CLASS_ID = 224;
    static constexpr std::uint32_t BODY_SIZE = 96;
    static constexpr std::uint32_t LINK_SIZE = 12;

    virtual ~PLOP_SHAPE() = default;
    // The list the dabs are laid into (not owned; null: the session's).
    virtual void setPixVecList(PIX_VEC_LIST* list) noexcept = 0;
    // The interpreter and the stroke at the reduction factor.
    virtual void initForPlops(GEOM_INTERP* interpreter, GEOM_COMP* shape, std::int32_t factor) = 0;
    // The next dab; *is_complete TRUE once the stroke is done.
    virtual void addForOnePlop(Boolean* is_complete_ptr) = 0;
    virtual void endPlops() = 0;
};
