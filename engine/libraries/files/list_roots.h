// The roots of the colour, lens, image-clip and template library files:
// each a persistent object of body 4 (zero, stored and loaded as it is) and
// one link, link 1 its list.
//
//   root                    id  link 1 (list, id)
//   COLOR_LIBRARY_ROOT      66  COLOR_LIST 72 (engine/model/picture/root_lists.h)
//   LENS_LIBRARY_ROOT       65  LENS_REF_LIST 70 (root_lists.h)
//   IMAGE_CLIP_LIB_ROOT    230  IMAGE_CLIP_LIST 231 (of IMAGE_CLIPs)
//   TEMPLATE_LIBRARY_ROOT   75  SHAPE_LIST 77
// (The picture root's LENS_REF_LIB, 95, follows the same rules.)
//
//  1. A root made new (in no file) makes its empty list (body 8, links 12)
//     into link 1; out of memory: 1 at "<ROOT>::<ROOT>( )", link 1 null. A
//     root rebuilt from a file makes none: link 1 comes from the file.
//  2. Deleting a root (not through its file's unload) takes every member off
//     its list from the first and deletes it, then deletes the list and
//     clears link 1.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_object.h"
#include "engine/libraries/files/library_roots.h"

class PERS_LINKED_LIST;

using IMAGE_CLIP_LIST = LIBRARY_ELEMENT_LIST<231>;

class LIST_ROOT : public PERS_OBJECT {
public:
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 8;
    ~LIST_ROOT() override;
    // Link 1 (null: none).
    PERS_LINKED_LIST* viewList() const noexcept;

protected:
    LIST_ROOT(const ImplConstr& ic, Otype class_id);
    // Step 1 for a new root: made (null: out of memory at location).
    void adoptList(PERS_LINKED_LIST* made, const char* location);
};

class COLOR_LIBRARY_ROOT : public LIST_ROOT {
public:
    static constexpr Otype CLASS_ID = 66;
    explicit COLOR_LIBRARY_ROOT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

class LENS_LIBRARY_ROOT : public LIST_ROOT {
public:
    static constexpr Otype CLASS_ID = 65;
    explicit LENS_LIBRARY_ROOT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

class IMAGE_CLIP_LIB_ROOT : public LIST_ROOT {
public:
    static constexpr Otype CLASS_ID = 230;
    explicit IMAGE_CLIP_LIB_ROOT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

class TEMPLATE_LIBRARY_ROOT : public LIST_ROOT {
public:
    static constexpr Otype CLASS_ID = 75;
    explicit TEMPLATE_LIBRARY_ROOT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

// Registers the four roots and the image-clip list.
void registerListRootClasses();
