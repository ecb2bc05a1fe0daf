/*
 * Defines the bodies behind the typed picture lists and the records of where lenses show source
 * pictures. The header's typed steps run the base list's untyped step and convert its result,
 * while viewMemberArray flattens the nodes into a cached vector that is reused while the base's
 * edit count and member count stay the same. LENS_INFO_LIST works on a plain vector: records are
 * appended first, and frame and group numbers are filled in afterwards over what is there.
 */
#include "engine/model/graphics/graphic_lists.h"

#include <algorithm>
#include <new>

#include "engine/foundation/objects/class_factory.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"

template <Otype ID, class MEMBER>
PERS_OBJECT* PICTURE_TREE_LIST<ID, MEMBER>::asObject(MEMBER* member) {
    return member;
}

template <Otype ID, class MEMBER>
MEMBER* PICTURE_TREE_LIST<ID, MEMBER>::asMember(PERS_OBJECT* object) {
    // An object of another class comes back as null, so a typed step can answer found with a null
    // member.
    if constexpr (std::is_same_v<MEMBER, PERS_OBJECT>) return object;
    else return dynamic_cast<MEMBER*>(object);
}

template <Otype ID, class MEMBER>
const std::vector<PERS_OBJECT*>* PICTURE_TREE_LIST<ID, MEMBER>::viewMemberArray() {
    ENGINE_ROUTINE;
    if (statusFailed() || isAttached()) return nullptr;
    const std::size_t count = static_cast<std::size_t>(std::max(viewCount(), 0));
    if (members_valid_ && members_edit_count_ == viewEditCount() && members_.size() == count) return &members_;
    // Marked stale before the rebuild, so a return on failure cannot leave a partial copy marked
    // as taken.
    members_valid_ = false;
    members_.clear();
    // The walk moves the list's cursor, so the caller's place is pushed here and popped after the
    // try block, also when memory ran out.
    pushCursor();
    if (statusFailed()) return nullptr;
    try {
        members_.reserve(count);
        PERS_OBJECT* object = nullptr;
        Boolean found = FALSE;
        for (PERS_LINKED_LIST::viewFirst(&object, &found); found && !statusFailed();
             PERS_LINKED_LIST::viewNext(&object, &found))
            members_.push_back(object);
    } catch (const std::bad_alloc&) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE_TREE_LIST::viewMemberArray( )");
    }
    popCursor();
    if (statusFailed()) {
        members_.clear();
        return nullptr;
    }
    members_valid_ = true;
    members_edit_count_ = viewEditCount();
    return &members_;
}

// The member bodies are in this .cpp, so a list with a new class id needs its own line here or its
// users fail to link.
template class PICTURE_TREE_LIST<8, GRAPHIC>;
template class PICTURE_TREE_LIST<60, LENS>;
template class PICTURE_TREE_LIST<61, GROUP>;
template class PICTURE_TREE_LIST<146, RTOP>;
template class PICTURE_TREE_LIST<216, PERS_OBJECT>;
template class PICTURE_TREE_LIST<237, PERS_OBJECT>;
template class PICTURE_TREE_LIST<42, PERS_OBJECT>;
template class PICTURE_TREE_LIST<72, PERS_OBJECT>;
// The lens reference library's list (root_lists.h).
template class PICTURE_TREE_LIST<70, PERS_OBJECT>;

void LENS_INFO_LIST::addAtEnd(float top, float left, float right, float bottom, std::int16_t group,
                              std::int16_t frame, std::int32_t source) {
    try {
        records_.push_back(LENS_INFO{top, left, right, bottom, group, frame, source});
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "LENS_INFO_LIST::addAtEnd( )");
    }
}

void LENS_INFO_LIST::setFrame(std::int32_t first_index, std::int32_t count, std::int16_t frame) noexcept {
    if (first_index < 0 || count <= 0) return;
    // The sum is taken in size_t, so first_index + count cannot overflow a 32-bit int; index 2 and
    // count 3 set records 2, 3 and 4.
    for (std::size_t i = static_cast<std::size_t>(first_index);
         i < records_.size() && i < static_cast<std::size_t>(first_index) + static_cast<std::size_t>(count); ++i)
        records_[i].frame = frame;
}

void LENS_INFO_LIST::numberBySource() noexcept {
    std::int16_t next = 1;
    for (std::size_t p = 0; p < records_.size(); ++p) {
        if (records_[p].group > 0) continue;
        records_[p].group = next;
        for (std::size_t q = p + 1; q < records_.size(); ++q) {
            // Fresh records with sources 5, 7, 5 get groups 1, 2, 1: the third is numbered
            // together with the first and skipped when p reaches it.
            if (records_[q].source == records_[p].source) records_[q].group = next;
        }
        ++next;
    }
}

void registerPictureTreeClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<BRED_OP_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<GRAPHIC_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<LENS_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<GROUP_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<RTOP_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<PLAIN_PERS_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<LIST_OF_OP_LAYER_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<LENS>();
    PERS_CLASS_FACTORY::registerLoadOf<GROUP>();
}
