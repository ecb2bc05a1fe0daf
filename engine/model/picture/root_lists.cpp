/*
 * Makes, copies and takes down the small lists a picture's root keeps. Teardown follows one
 * pattern: nothing happens for an object that is unloaded or has no body, otherwise a fresh status
 * level is opened over a pending failure and entries leave the list before they are deleted.
 * Copying a line list goes from duplicate to _copyTo, which either appends a copy of each line or
 * takes back what it had appended.
 */
#include "engine/model/picture/root_lists.h"

#include <new>
#include <utility>

#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/curves/graph_line.h"

namespace {

constexpr const char* LOC_LIST_DUPLICATE = "GRAPH_LINE_LIST::duplicate( GRAPH_LINE_LIST ** )";

}  // namespace

LENS_REF_LIB::LENS_REF_LIB(const ImplConstr& ic) : PERS_OBJECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // A library rebuilt from a file stops here, so it gets no second list beside the stored one.
    if (statusFailed() || viewFile() || !std::as_const(*this).viewBody()) return;
    LENS_REF_LIST* list = LENS_REF_LIST::create("LENS_REF_LIB::LENS_REF_LIB( ImplConstr )");
    if (list) setRefList(list);
    made_list_ = list;
}

// A pending failure would end the loop after its first removal, so it is covered by a new level
// first. If a removal fails here, that entry and the ones after it are not deleted, but the list
// still is.
LENS_REF_LIB::~LENS_REF_LIB() {
    if (isUnloaded() || !std::as_const(*this).viewBody()) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    LENS_REF_LIST* list = viewRefList();
    if (!list) return;
    for (PERS_OBJECT* member : listEntries<PERS_OBJECT>(list)) {
        list->removeMember(member);
        if (statusFailed()) break;
        delete member;
    }
    if (statusFailed()) clearError();
    // The link is cleared before the list goes, so the library never points at a deleted list.
    setLinkAt(LIST_LINK, nullptr);
    delete list;
}

// The first member is looked up afresh each round because the previous one has been deleted.
void COLOR_LIST::removeAll() {
    ENGINE_ROUTINE;
    while (!statusFailed()) {
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        viewFirst(&member, &found);
        if (statusFailed() || !found || !member) return;
        removeMember(member);
        if (statusFailed()) return;
        delete member;
    }
}

GRAPH_LINE_LIST::~GRAPH_LINE_LIST() {
    ENGINE_ROUTINE;
    if (isUnloaded() || !std::as_const(*this).viewBody()) return;
    if (statusFailed()) openLevel();
    removeAll();
}

std::vector<GRAPH_LINE*> GRAPH_LINE_LIST::viewLines() {
    std::vector<GRAPH_LINE*> lines;
    for (PERS_OBJECT* member : listEntries<PERS_OBJECT>(this))
        if (auto* line = dynamic_cast<GRAPH_LINE*>(member)) lines.push_back(line);
    return lines;
}

// k counts only the entries that are lines, so it can differ from the position in the list. With
// two lines, 1 gives the second, while 2 and -1 give null. Each call walks the whole list.
GRAPH_LINE* GRAPH_LINE_LIST::viewLineAt(std::int32_t k) {
    const std::vector<GRAPH_LINE*> lines = viewLines();
    return k >= 0 && static_cast<std::size_t>(k) < lines.size() ? lines[static_cast<std::size_t>(k)] : nullptr;
}

void GRAPH_LINE_LIST::duplicate(GRAPH_LINE_LIST** out) {
    ENGINE_ROUTINE;
    Boolean made = FALSE;
    GRAPH_LINE_LIST* copy =
        _duplicateWith<GRAPH_LINE_LIST>(nullptr, &made, LOC_LIST_DUPLICATE, [] { return new (std::nothrow) GRAPH_LINE_LIST; });
    if (!copy) return;
    // Without made, the copy exists already and is handed out as it is; filling it again would
    // double its lines.
    if (made) {
        _copyTo(copy);
        if (statusFailed()) {
            // The half-made copy is deleted here only when no entity table is current.
            if (!ENTITY_TABLE::viewCurrent()) delete copy;
            return;
        }
    }
    if (out) *out = copy;
}

// All or nothing: if the second of three lines fails to duplicate, the first copy is removed and
// deleted and the third is not tried. A copy that could not be added is deleted at once and never
// enters appended.
void GRAPH_LINE_LIST::_copyTo(GRAPH_LINE_LIST* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    std::vector<GRAPH_LINE*> appended;
    for (GRAPH_LINE* line : viewLines()) {
        GRAPH_LINE* copy = nullptr;
        line->duplicate(&copy);
        if (!statusFailed() && copy) {
            other->addAtEnd(copy);
            if (statusFailed()) delete copy;
            else appended.push_back(copy);
        }
        if (statusFailed()) break;
    }
    if (!statusFailed()) return;
    // The copies go again on a level of their own: the failure stays the
    // one reported.
    {
        ENGINE_ROUTINE;
        openLevel();
        for (GRAPH_LINE* copy : appended) {
            other->removeMember(copy);
            delete copy;
        }
    }
}

// The lines are gathered before the base class empties the list, since afterwards they could not
// be found through it. Entries that are not lines are taken off but not deleted.
void GRAPH_LINE_LIST::removeAll() {
    ENGINE_ROUTINE;
    const std::vector<GRAPH_LINE*> lines = viewLines();
    PERS_LINKED_LIST::removeAll();
    for (GRAPH_LINE* line : lines) delete line;
}

void registerRootListClasses() {
    registerGraphLineClass();
    PERS_CLASS_FACTORY::registerLoadOf<LENS_REF_LIB>();
    PERS_CLASS_FACTORY::registerLoadOf<LENS_REF_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<LENS_REF>();
    PERS_CLASS_FACTORY::registerLoadOf<GRAPH_LINE_LIST>();
    PERS_CLASS_FACTORY::registerLoadOf<COLOR_LIST>();
}
