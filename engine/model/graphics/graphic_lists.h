// The typed persistent lists of the picture tree and the lens-info list.
//
// Each typed list is a PERS_LINKED_LIST that adds only its class id, so that
// an object file rebuilds it as the right type; stored body 8 bytes (the
// member count at stored offset 0), links 12 bytes (first and last node):
//   GRAPHIC_LIST (8): graphics (lenses, op holders, groups): a group's members
//   LENS_LIST (60): lenses;  GROUP_LIST (61): groups;  RTOP_LIST (146): RTOPs
//   PLAIN_PERS_LIST (216): made only by the object factory for a file that
//     holds one
//   LIST_OF_OP_LAYER_LIST (237): op-layer lists; its last entry is current
// A GRAPHIC_LIST and a LENS_LIST of the same members store the same body and
// links. Lists never delete their members. A list outside a file also keeps
// an in-memory copy of its members in order (never stored), which scans such
// as the selection tool's pick read instead of following the nodes.
//
// LENS_INFO_LIST (in memory only) holds one record per lens that shows a
// numbered source picture, so that the content search can report where each
// source is used. Group numbers are -1 until numberBySource runs; frame
// numbers -1 when the records do not come from an animation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/objects/pers_list.h"

class GRAPHIC;
class GROUP;
class LENS;
class RTOP;

// The typed wrappers shared by the lists below.
template <Otype ID, class MEMBER>
class PICTURE_TREE_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = ID;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;

    explicit PICTURE_TREE_LIST(const ImplConstr& ic) : PERS_LINKED_LIST(ic) {
        ENGINE_ROUTINE;
        if (statusFailed()) return;
        VERSION_CONTROL(ID, BODY_SIZE, LINK_SIZE);
    }

    void viewFirst(MEMBER** member, Boolean* is_found) { typed(&PERS_LINKED_LIST::viewFirst, member, is_found); }
    void viewNext(MEMBER** member, Boolean* is_found) { typed(&PERS_LINKED_LIST::viewNext, member, is_found); }
    void addAtEnd(MEMBER* member) { PERS_LINKED_LIST::addAtEnd(asObject(member)); }

    // The members in list order (first to last), from an in-memory copy that
    // is taken again after an edit, so that a scan over the list reads one
    // contiguous array instead of following the nodes. Null when the list
    // is in a file (the file may unload and reload members behind the list's
    // nodes: walk the list instead) or after a failure on the status stack
    // (out of memory, a damaged list). The copy is taken again whenever the
    // list's edit count has moved since, whichever call (of this list or of
    // its PERS_LINKED_LIST base) edited it; the array is valid until the
    // next edit.
    const std::vector<PERS_OBJECT*>* viewMemberArray();

private:
    static PERS_OBJECT* asObject(MEMBER* member);
    static MEMBER* asMember(PERS_OBJECT* object);
    void typed(void (PERS_LINKED_LIST::*step)(PERS_OBJECT**, Boolean*), MEMBER** member, Boolean* is_found) {
        PERS_OBJECT* object = nullptr;
        (this->*step)(&object, is_found);
        *member = *is_found ? asMember(object) : nullptr;
    }

    // The member copy, whether it was taken, and the edit count then.
    std::vector<PERS_OBJECT*> members_;
    bool members_valid_ = false;
    std::uint64_t members_edit_count_ = 0;
};

class GRAPHIC_LIST : public PICTURE_TREE_LIST<8, GRAPHIC> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
    static GRAPHIC_LIST* create(const char* location) { return newDetachedList<GRAPHIC_LIST>(location); }
};
class LENS_LIST : public PICTURE_TREE_LIST<60, LENS> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
    static LENS_LIST* create(const char* location) { return newDetachedList<LENS_LIST>(location); }
};
class GROUP_LIST : public PICTURE_TREE_LIST<61, GROUP> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
    static GROUP_LIST* create(const char* location) { return newDetachedList<GROUP_LIST>(location); }
};
class RTOP_LIST : public PICTURE_TREE_LIST<146, RTOP> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
    static RTOP_LIST* create(const char* location) { return newDetachedList<RTOP_LIST>(location); }
};
class PLAIN_PERS_LIST : public PICTURE_TREE_LIST<216, PERS_OBJECT> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
};
class LIST_OF_OP_LAYER_LIST : public PICTURE_TREE_LIST<237, PERS_OBJECT> {
public:
    using PICTURE_TREE_LIST::PICTURE_TREE_LIST;
    static LIST_OF_OP_LAYER_LIST* create(const char* location) {
        return newDetachedList<LIST_OF_OP_LAYER_LIST>(location);
    }
};

// One lens that shows a numbered source picture.
struct LENS_INFO {
    float top;
    float left;
    float right;
    float bottom;
    std::int16_t group;   // shared by the records of one source; -1 until numbered
    std::int16_t frame;   // 1-based animation frame; -1 outside an animation
    std::int32_t source;  // source picture number, 1 or more
};

class LENS_INFO_LIST {
public:
    // Appends a record. Out of memory: 1 at "LENS_INFO_LIST::addAtEnd( )".
    void addAtEnd(float top, float left, float right, float bottom, std::int16_t group, std::int16_t frame,
                  std::int32_t source);
    void deleteAll() noexcept { records_.clear(); }
    // Sets the frame number of count records from first_index (0-based),
    // stopping at the end of the list.
    void setFrame(std::int32_t first_index, std::int32_t count, std::int16_t frame) noexcept;
    // Numbers the records by source picture: 1, 2, 3 ... in order of first
    // appearance; records already numbered keep their number.
    void numberBySource() noexcept;

    std::int32_t viewCount() const noexcept { return static_cast<std::int32_t>(records_.size()); }
    const LENS_INFO& viewAt(std::int32_t i) const { return records_.at(static_cast<std::size_t>(i)); }

private:
    std::vector<LENS_INFO> records_;
};

// Registers the load constructors of the picture tree's classes: the op list
// (10), the typed lists (8, 60, 61, 146, 216, 237), LENS (57) and GROUP (59).
void registerPictureTreeClasses();
