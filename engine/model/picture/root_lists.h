// The objects of a picture file's root that no subsystem fills yet: the lens
// reference library (LENS_REF_LIB, class id 95, root link 7), the graph-line
// list (GRAPH_LINE_LIST, 42, root link 12) and the colour list (COLOR_LIST,
// 72, root link 13).
//
// Each is made empty with its root, stored, loaded and deleted; the colours
// of the picture's libraries later fill the colour list.
//
// LENS_REF_LIB: stored body 0 bytes, one link: a library made new (in no
// file) makes its empty LENS_REF_LIST into it (out of memory: 1 at
// "LENS_REF_LIB::LENS_REF_LIB( ImplConstr )", the link null); one rebuilt
// from a file makes none. Deleting a library (not through its file's
// unload) deletes every entry, then the list. The lists are typed lists as
// the picture tree's (graphic_lists.h: stored body 4 bytes, the member count;
// links: first and last node); the colour list never deletes its members.
//
// GRAPH_LINE_LIST holds and owns tone-curve lines (GRAPH_LINE,
// engine/geometry/curves/graph_line.h): the colour correction keeps its
// channel lines and its master line in two of them. Deleting a list (other
// than through its file's unload) removes and deletes its lines; duplicate
// makes a new list of duplicates of every line in order, the copy a graph
// copy already made of the list when there is one (then as it is).
// Failures: 1 "The process has run out of virtual memory" at
// "GRAPH_LINE_LIST::duplicate( GRAPH_LINE_LIST ** )"; the lines' own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/objects/pers_object.h"
#include "engine/model/graphics/graphic_lists.h"

// LENS_REF (class id 68, body 20 bytes kept as loaded, links 12): one
// reference entry of the library; link 1 the referenced object (a lens),
// link 2 its container (a group) or none. LENS_REF_LIST (70) is the
// library's list of them (link 1 of LENS_REF_LIB); it never deletes its
// members. Entries come from files; the picture only removes them
// (lens_ref_lib.cpp).
class LENS_REF : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 68;
    static constexpr std::uint32_t BODY_SIZE = 20;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr int REFERENCED_LINK = 1;
    static constexpr int CONTAINER_LINK = 2;

    explicit LENS_REF(const ImplConstr& ic);
    // A new entry for the object in the container (may be null).
    LENS_REF(PERS_OBJECT* referenced, PERS_OBJECT* container, const ImplConstr& ic);
    PERS_OBJECT* viewReferenced() const noexcept { return viewLinkSlot(REFERENCED_LINK).object; }
    PERS_OBJECT* viewContainer() const noexcept { return viewLinkSlot(CONTAINER_LINK).object; }
};

class LENS_REF_LIST : public PICTURE_TREE_LIST<70, PERS_OBJECT> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
    static LENS_REF_LIST* create(const char* location) { return newDetachedList<LENS_REF_LIST>(location); }
};

class LENS_REF_LIB : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 95;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr int LIST_LINK = 1;

    explicit LENS_REF_LIB(const ImplConstr& ic);
    ~LENS_REF_LIB() override;
    // The list of entries; null while the library has none.
    LENS_REF_LIST* viewRefList() const noexcept;
    // The list := list; the empty list the library made new, when replaced,
    // goes.
    void setRefList(LENS_REF_LIST* list) noexcept;
    // The first entry, from the front, that has no container and references
    // object is removed from the list and deleted (one entry only; nothing
    // when none matches or the library has no list).
    void removeRef(PERS_OBJECT* object);
    // The first entry whose container is object is removed and deleted (a
    // null object never matches; nothing when none matches).
    void removeContainerRef(PERS_OBJECT* object);
    // Every entry that references object or has it as its container is
    // removed and deleted (an object that goes for good leaves no entry
    // pointing at it).
    void removeRefsTo(PERS_OBJECT* object);

private:
    LENS_REF_LIST* made_list_ = nullptr;  // the list made with a new library
};

class GRAPH_LINE;

class GRAPH_LINE_LIST : public PICTURE_TREE_LIST<42, PERS_OBJECT> {
public:
    explicit GRAPH_LINE_LIST(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : PICTURE_TREE_LIST(ic) {}
    ~GRAPH_LINE_LIST() override;
    static GRAPH_LINE_LIST* create(const char* location) { return newDetachedList<GRAPH_LINE_LIST>(location); }

    // The lines in order (the entries that are lines).
    std::vector<GRAPH_LINE*> viewLines();
    // The k-th line (from 0), null past the end.
    GRAPH_LINE* viewLineAt(std::int32_t k);
    // A new list holding a duplicate of every line in order (see the top);
    // on a failure the new list goes and *out is untouched.
    void duplicate(GRAPH_LINE_LIST** out);
    // A duplicate of each line appended to other in order; on a failure the
    // lines appended so far are removed and deleted again.
    void _copyTo(GRAPH_LINE_LIST* other);
    // Every line removed from the list and deleted.
    void removeAll();
};

class COLOR_LIST : public PICTURE_TREE_LIST<72, PERS_OBJECT> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
    // Takes the first member off and deletes it until the list is empty
    // (stops at a failed list call).
    void removeAll();
};

// Registers the load constructors of the classes above.
void registerRootListClasses();
