// The objects of a picture file's root that no subsystem fills yet: the lens
// reference library (LENS_REF_LIB, class id 95, root link 7), the graph-line
// list (GRAPH_LINE_LIST, 42, root link 12) and the colour list (COLOR_LIST,
// 72, root link 13).
//
// Each is the least a picture file needs: made empty with its root, stored,
// loaded and deleted. The libraries subsystem completes LENS_REF_LIB (its one
// link, the library's entries, stays empty here); the graph lines and the
// colours of the picture's libraries later fill the two lists.
//
// LENS_REF_LIB: stored body 0 bytes, one link. The lists are typed lists as
// the picture tree's (graphic_lists.h: stored body 4 bytes, the member count;
// links: first and last node) that never delete their members.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_object.h"
#include "engine/model/graphics/graphic_lists.h"

class LENS_REF_LIB : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 95;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 8;

    explicit LENS_REF_LIB(const ImplConstr& ic);
};

class GRAPH_LINE_LIST : public PICTURE_TREE_LIST<42, PERS_OBJECT> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
};

class COLOR_LIST : public PICTURE_TREE_LIST<72, PERS_OBJECT> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
};

// Registers the load constructors of the three classes.
void registerRootListClasses();
