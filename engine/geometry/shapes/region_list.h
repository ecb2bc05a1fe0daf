// REGION_LIST (class id 9): the persistent list of regions. The shape
// calculus returns the regions it builds in one, the region layer keeps the
// regions whose outlines it shows in one, and the border fills and the path
// reader of foreign raster files walk or fill one. It adds only its class id
// to PERS_LINKED_LIST: adding, walking, finding and removing members and the
// saved cursors are the list's own.
//
// Stored body: the member count (32-bit, little-endian); links: first node,
// last node.
//
// Ownership: the list never deletes its regions; whoever owns a region (and
// its shape) deletes it.
//
// Failures: the constructor registers the layout only when no failure is
// pending; a failed construction leaves the failure and the caller deletes
// the object. create reports 1 "The process has run out of virtual memory"
// at the caller's own location.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_list.h"

class REGION_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 9;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;

    explicit REGION_LIST(const ImplConstr& ic);
    // A new, empty list in no file; null after reporting 1 at location.
    static REGION_LIST* create(const char* location);
};

// Registers the load constructor of class id 9 (called by
// registerGeometryClasses).
void registerRegionListClass();
