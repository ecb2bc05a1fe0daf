// The roots and element lists of the library files (persistent; the factory
// rebuilds them by class id). Every root has a body of 4 zero bytes and
// links, at link 1, its element list; the pattern root also links, at link
// 2, a raster file made empty with the root and not used otherwise.
//
//   root                     id  links   link 1 (list, id)
//   TEXTURE_LIB_ROOT        185  8       TEXTURE_LIST 184
//   PATTERN_LIBRARY_ROOT    131  12      PATTERN_ELMT_LIST 130 (+ RASTER_FILE 196)
//   BRUSH_LIBRARY_ROOT       74  8       BRUSH_LIST 76
//   MEDIA_LIB_ROOT          189  8       MEDIA_LIST 191
//   (each MEDIA holds a MEDIUM_LIST 190)
//
// The lists are PERS_LINKED_LISTs (body 8, links 12) that add only their
// class id; members stay in insertion order and are appended.
//
// A root made new (not read) makes its list (out of memory: 1 at the root's
// constructor location, the root left without it). A root that never went
// into a file deletes its list (and raster file) with itself; the objects
// of a file are deleted by the file when it unloads them.
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object.h"

class PERS_OBJECT_FILE;

template <Otype ID>
class LIBRARY_ELEMENT_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = ID;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;
    explicit LIBRARY_ELEMENT_LIST(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

using TEXTURE_LIST = LIBRARY_ELEMENT_LIST<184>;
using PATTERN_ELMT_LIST = LIBRARY_ELEMENT_LIST<130>;
using BRUSH_LIST = LIBRARY_ELEMENT_LIST<76>;
using MEDIA_LIST = LIBRARY_ELEMENT_LIST<191>;
using MEDIUM_LIST = LIBRARY_ELEMENT_LIST<190>;

// A root with one list at link 1 (and, with LINKS 12, a second link).
class LIBRARY_ROOT : public PERS_OBJECT {
public:
    static constexpr std::uint32_t BODY_SIZE = 4;
    LIBRARY_ROOT(const ImplConstr& ic, Otype class_id, std::uint32_t link_size);
    ~LIBRARY_ROOT() override;
    PERS_LINKED_LIST* viewList() const noexcept;

protected:
    // For a new root: list becomes link 1 (null: out of memory at location).
    void adoptList(PERS_LINKED_LIST* list, const char* location);
};

class TEXTURE_LIB_ROOT : public LIBRARY_ROOT {
public:
    static constexpr Otype CLASS_ID = 185;
    static constexpr std::uint32_t LINK_SIZE = 8;
    explicit TEXTURE_LIB_ROOT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

class BRUSH_LIBRARY_ROOT : public LIBRARY_ROOT {
public:
    static constexpr Otype CLASS_ID = 74;
    static constexpr std::uint32_t LINK_SIZE = 8;
    explicit BRUSH_LIBRARY_ROOT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

class MEDIA_LIB_ROOT : public LIBRARY_ROOT {
public:
    static constexpr Otype CLASS_ID = 189;
    static constexpr std::uint32_t LINK_SIZE = 8;
    explicit MEDIA_LIB_ROOT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
};

class PATTERN_LIBRARY_ROOT : public LIBRARY_ROOT {
public:
    static constexpr Otype CLASS_ID = 131;
    static constexpr std::uint32_t LINK_SIZE = 12;
    // The factory's form.
    explicit PATTERN_LIBRARY_ROOT(const ImplConstr& ic);
    // A new root: its list and an empty raster file whose pages would go
    // into page_file.
    explicit PATTERN_LIBRARY_ROOT(PERS_OBJECT_FILE* page_file);
};

// Registers the roots' and the lists' load constructors.
void registerLibraryRootClasses();
