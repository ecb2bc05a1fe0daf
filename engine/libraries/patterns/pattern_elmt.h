// PATTERN_ELMT (class id 129, body 68, links 12): one named pattern of a
// pattern library (library_kinds.h), kept as two ARGB8 raster files of the
// library file: the pattern at the size of the box it was made from (link
// 1) and its thumbnail (link 2).
//
// Body (offsets from the start of the body, little-endian):
//     0  4  zero
//     4 64  name, NUL-terminated (at most 63 characters kept; a longer
//           name is cut)
//
// createFrom (source, box, manager, name, thumbnail source, thumbnail box):
//  1. link 1 is forgotten (its old store is not deleted here);
//  2. a new RASTER_FILE on the manager's object file becomes link 1;
//  3. the box is clipped to the source's box (the larger top and left, the
//     smaller right and bottom);
//  4. the store is made blank, ARGB8, at the clipped box's size (0 wide or
//     high when the clipped box is empty) and the clipped box of the source
//     copied into it at full opacity;
//  5. the same for link 2 from the thumbnail source and box;
//  6. the name copied.
// A failure in step 5 leaves link 1 filled (addPattern then deletes the
// whole element). A raster file that cannot be had: 1 "The process has run
// out of virtual memory" at "PATTERN_ELMT::createFrom( PIX_STORE *, const
// BBOX&, \t\t\t\tOP_RASTER_MGR *, vchar * )".
//
// Deleting an element (not through its file's unload) resets the geometry
// of its pattern store and deletes it; the thumbnail is the file's, which
// deletes every loaded object when it unloads (a thumbnail in no file goes
// with the element).
#pragma once

#include <cstdint>

#include "engine/foundation/objects/pers_object.h"

struct BBOX;
class OP_RASTER_MGR;
class PIX_STORE;

class PATTERN_ELMT : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 129;
    static constexpr std::uint32_t BODY_SIZE = 68;
    static constexpr std::uint32_t LINK_SIZE = 12;
    static constexpr int PATTERN_LINK = 1;
    static constexpr int THUMBNAIL_LINK = 2;
    static constexpr std::size_t NAME_OFFSET = 4;
    static constexpr std::size_t NAME_FIELD = 64;

    explicit PATTERN_ELMT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~PATTERN_ELMT() override;

    void createFrom(PIX_STORE* source, const BBOX& box, OP_RASTER_MGR* mgr, const char* name, PIX_STORE* thumbnail,
                    const BBOX& thumbnail_box);
    // Link 1 and link 2 (null: none).
    void viewPixStore(PIX_STORE** store) const noexcept;
    void viewThumbnail(PIX_STORE** store) const noexcept;
    const char* viewName() const noexcept;
    void setName(const char* name) noexcept;

private:
    // Steps 2 to 4 of createFrom for one link.
    void makeStore(int link, PIX_STORE* source, const BBOX& box, OP_RASTER_MGR* mgr);
};

// Registers PATTERN_ELMT's load constructor.
void registerPatternClasses();
