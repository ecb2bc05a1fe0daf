// SHADOW_OP (class id 145): the drop shadow a region can carry (kept beside
// the shapes: regions own it, copy it and tell it their shape).
//
// A minimal stand-in until the shadow effect lands: persistent in the real
// layout (body 240, six links) with its body as made (zero) or as stored, and
// no behaviour. It counts the shapes it is told (`shape_updates`, the last in
// `shape`) so that the region's use of it can be checked. Its first link is
// the region it belongs to; deleting the operation deletes none of its links.
//
// Failures: 1 "The process has run out of virtual memory" from create and
// duplicate.
#pragma once

#include <cstdint>

#include "engine/foundation/pers_object.h"

class GEOM_COMP;

class SHADOW_OP : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 145;
    static constexpr std::uint32_t BODY_SIZE = 240;
    static constexpr std::uint32_t LINK_SIZE = 28;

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

    std::int32_t shape_updates = 0;
    GEOM_COMP* shape = nullptr;
};

// Registers the load constructor of class id 145.
void registerShadowOpClass();
