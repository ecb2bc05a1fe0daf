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
// LENS_REF_LIB: stored body 0 bytes, one link. The lists are PERS_LINKED_LISTs
// (stored body 4 bytes: the member count; links: first and last node) that
// never delete their members.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_list.h"

class LENS_REF_LIB : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 95;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 8;

    explicit LENS_REF_LIB(const ImplConstr& ic);
};

// A list that adds only its class id.
template <Otype ID>
class ROOT_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = ID;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;

    explicit ROOT_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(ID, BODY_SIZE, LINK_SIZE);
    }
};

class GRAPH_LINE_LIST : public ROOT_LIST<42> {
public:
    using ROOT_LIST::ROOT_LIST;
};

class COLOR_LIST : public ROOT_LIST<72> {
public:
    using ROOT_LIST::ROOT_LIST;
};

// Registers the load constructors of the three classes.
void registerRootListClasses();
