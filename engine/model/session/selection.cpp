#include "engine/model/session/selection.h"

#include <new>
#include <type_traits>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/graphics/lens.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/ops/knot_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

// Every member's selected word := value (the cursor saved and restored).
template <class MEMBER>
void markAll(LINKED_LIST& list, std::int16_t value) {
    ENGINE_ROUTINE;
    list.pushCursor();
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list.viewFirst(&member, &found); found && !statusFailed(); list.viewNext(&member, &found)) {
        if constexpr (std::is_same_v<MEMBER, GROUP>) static_cast<GROUP*>(member)->setMembersSelected(value != 0);
        else static_cast<MEMBER*>(member)->selected = value;
    }
    list.popCursor();
}

}  // namespace

bool SELECTION::enter(LINKED_LIST& list, const void* member) {
    ENGINE_ROUTINE;
    try {
        members_.insert(member);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "SELECTION::add( )");
        return false;
    }
    list.addAtEnd(const_cast<void*>(member));
    if (!statusFailed()) return true;
    members_.erase(member);
    return false;
}

bool SELECTION::leave(LINKED_LIST& list, const void* member) {
    ENGINE_ROUTINE;
    if (members_.find(member) == members_.end()) return false;
    list.removeMember(const_cast<void*>(member));
    if (statusFailed()) return false;
    members_.erase(member);
    return true;
}

void SELECTION::addLens(LENS* lens, Boolean notify) {
    ENGINE_ROUTINE;
    if (!enter(lenses_, lens)) return;
    mode_ = mode_ == SELECTION_NONE || mode_ == SELECTION_REGION ? SELECTION_LENSES : SELECTION_MIXED;
    region_ = nullptr;
    lens->selected = 1;
    noteChange(notify);
}

void SELECTION::add(GROUP* group, Boolean notify) {
    ENGINE_ROUTINE;
    if (group->viewMembers().empty()) {
        if (!statusFailed()) reportError(STATUS_SILENT, "", LOC_SELECTION_ADD_GROUP);
        return;
    }
    if (!enter(groups_, group)) return;
    group->setMembersSelected(TRUE);
    mode_ = mode_ == SELECTION_NONE || mode_ == SELECTION_REGION ? SELECTION_GROUPS : SELECTION_MIXED;
    region_ = nullptr;
    noteChange(notify);
}

void SELECTION::addRtop(RTOP* rtop, Boolean notify) {
    ENGINE_ROUTINE;
    if (!enter(rtops_, rtop)) return;
    mode_ = SELECTION_RTOPS;
    rtop->selected = 1;
    noteChange(notify);
}

void SELECTION::recomputeMode() noexcept {
    const std::int32_t lenses = lenses_.viewCount();
    const std::int32_t groups = groups_.viewCount();
    if (lenses == 0 && groups == 0) mode_ = SELECTION_NONE;
    else if (groups == 1 && lenses == 0) mode_ = SELECTION_GROUPS;
    else if (groups == 0 && lenses == 1) mode_ = SELECTION_LENSES;
}

void SELECTION::removeLens(LENS* lens, Boolean notify) {
    ENGINE_ROUTINE;
    if (mode_ != SELECTION_LENSES && mode_ != SELECTION_MIXED) return;
    if (leave(lenses_, lens)) lens->selected = 0;
    if (statusFailed()) return;
    recomputeMode();
    noteChange(notify);
}

void SELECTION::removeGroup(GROUP* group, Boolean notify) {
    ENGINE_ROUTINE;
    if (mode_ != SELECTION_GROUPS && mode_ != SELECTION_MIXED) return;
    if (leave(groups_, group)) group->setMembersSelected(FALSE);
    if (statusFailed()) return;
    recomputeMode();
    noteChange(notify);
}

void SELECTION::removeRtop(RTOP* rtop, Boolean notify) {
    ENGINE_ROUTINE;
    if (mode_ != SELECTION_RTOPS) return;
    if (leave(rtops_, rtop)) rtop->selected = 0;
    if (statusFailed()) return;
    if (rtops_.viewCount() == 0) mode_ = SELECTION_NONE;
    noteChange(notify);
}

// The three lists hold different objects: one member set answers for all.
Boolean SELECTION::isLensSelected(LENS* lens) { return members_.count(lens) ? TRUE : FALSE; }
Boolean SELECTION::isGroupSelected(GROUP* group) { return members_.count(group) ? TRUE : FALSE; }
Boolean SELECTION::isRtopSelected(RTOP* rtop) { return members_.count(rtop) ? TRUE : FALSE; }

Boolean SELECTION::isSelected(GRAPHIC* graphic) {
    if (!graphic) return FALSE;
    if (graphic->isLens() && isLensSelected(static_cast<LENS*>(graphic))) return TRUE;
    if (graphic->isRtop() && isRtopSelected(static_cast<RTOP*>(graphic))) return TRUE;
    GRAPHIC* group = graphic->viewGroup();
    return group && group->isGroup() && isGroupSelected(static_cast<GROUP*>(group)) ? TRUE : FALSE;
}

void SELECTION::clear(Boolean notify) {
    ENGINE_ROUTINE;
    markAll<GROUP>(groups_, 0);
    markAll<LENS>(lenses_, 0);
    markAll<RTOP>(rtops_, 0);
    groups_.removeAll();
    lenses_.removeAll();
    rtops_.removeAll();
    graphics_.removeAll();
    members_.clear();
    region_ = nullptr;
    mode_ = SELECTION_NONE;
    noteChange(notify);
}

LENS* SELECTION::viewFirstLens() {
    ENGINE_ROUTINE;
    lenses_.pushCursor();
    if (statusFailed()) return nullptr;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    lenses_.viewFirst(&member, &found);
    lenses_.popCursor();
    return found ? static_cast<LENS*>(member) : nullptr;
}

namespace {

// The members of a plain list in order, its cursor saved and put back.
template <typename T>
std::vector<T*> membersOf(LINKED_LIST& list) {
    std::vector<T*> out;
    list.pushCursor();
    if (statusFailed()) return out;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list.viewFirst(&member, &found); found; list.viewNext(&member, &found)) out.push_back(static_cast<T*>(member));
    list.popCursor();
    return out;
}

}  // namespace

void SELECTION::viewFloatBBox(FLOAT_BBOX* out) {
    ENGINE_ROUTINE;
    *out = FLOAT_BBOX();
    if (mode_ == SELECTION_REGION) {
        if (region_) *out = region_->viewBBox();
        return;
    }
    for (LENS* lens : viewLenses()) {
        FLOAT_BBOX box;
        lens->viewFloatBBox(&box);
        out->expandToInclude(box);
    }
    for (GROUP* group : viewGroups()) {
        FLOAT_BBOX box;
        group->viewFloatBBox(&box);
        if (statusFailed()) return;
        out->expandToInclude(box);
    }
}

std::vector<LENS*> SELECTION::viewLenses() { return membersOf<LENS>(lenses_); }
std::vector<GROUP*> SELECTION::viewGroups() { return membersOf<GROUP>(groups_); }

Boolean SELECTION::itemsOverlap() {
    ENGINE_ROUTINE;
    if (mode_ != SELECTION_GROUPS && mode_ != SELECTION_MIXED) return FALSE;
    std::vector<GRAPHIC*> items;
    for (LENS* lens : viewLenses()) items.push_back(lens);
    for (GROUP* group : viewGroups()) {
        for (GRAPHIC* member : group->viewMembers()) items.push_back(member);
        if (statusFailed()) return FALSE;
    }
    BBOX all;
    std::int64_t widths = 0;
    std::int64_t heights = 0;
    for (GRAPHIC* item : items) {
        const BBOX box = item->viewRegionBox();
        all.expandToInclude(box);
        widths += box.viewWidth();
        heights += box.viewHeight();
    }
    return all.viewWidth() < widths && all.viewHeight() < heights ? TRUE : FALSE;
}

void TOOL_MANAGER::selectTool(std::int32_t tool_code, BRED_OP* op) {
    ENGINE_ROUTINE;
    if (op_ && op_ != op && op_->viewKind() == OP_KIND_BEZIER_TOOL) {
        const std::int32_t designing = op_->hasPendingConstruction();
        const std::int16_t next = op ? op->viewKind() : 0;
        const bool temporary = next == OP_KIND_PAN || next == OP_KIND_ZOOM_IN || next == OP_KIND_ZOOM_OUT;
        if ((designing == 1 || designing == 2) && !temporary) {
            op_->completeConstruction();
            if (statusFailed()) return;
        }
    }
    tool_ = tool_code;
    op_ = op;
    opened_pane_ = nullptr;
}

void TOOL_MANAGER::selectTool(std::int32_t tool_code) {
    ENGINE_ROUTINE;
    const std::int32_t tool = tool_code % 1000;
    BRED_OP* op = nullptr;
    const char* pane = nullptr;
    if (tool == TOOL_SELECT) {
        op = SELECT_OP::viewInstance();
        pane = SELECT_OPTION_PANE;
    } else if (tool == TOOL_CURVE) {
        op = POLYCUR_OP::viewInstance();
        pane = CURVE_OPTION_PANE;
    } else if (tool == TOOL_POLYGON) {
        op = POLYSTR_OP::viewInstance();
        pane = POLYGON_OPTION_PANE;
    } else if (tool == TOOL_CODE_EDIT_KNOT) {
        if (!knot_op_) knot_op_ = KNOT_OP::viewInstance();
        op = knot_op_;
        pane = KNOT_OPTION_PANE;
    } else {
        reportInvalidInvocation("TOOL_MANAGER::selectTool( long )");
        return;
    }
    if (!op) return;
    selectTool(tool, op);
    if (statusFailed()) return;
    if (tool_code >= 1000) opened_pane_ = pane;
    if (tool != TOOL_CODE_EDIT_KNOT || !theSession) return;
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    if (picture) picture->showSelectionShapes();
}

// ---------------------------------------------------------------------------
// The graphic list of a selection that holds copies

void SELECTION::addGraphic(GRAPHIC* graphic, Boolean notify) {
    ENGINE_ROUTINE;
    if (!graphic) return;
    graphics_.addAtEnd(graphic);
    if (!statusFailed()) noteChange(notify);
}

std::vector<GRAPHIC*> SELECTION::viewGraphics() { return membersOf<GRAPHIC>(graphics_); }
std::vector<RTOP*> SELECTION::viewRtops() { return membersOf<RTOP>(rtops_); }

void SELECTION::pushCursors() {
    ENGINE_ROUTINE;
    for (LINKED_LIST* list : {&graphics_, &lenses_, &groups_, &rtops_}) {
        list->pushCursor();
        if (statusFailed()) return;
    }
}

void SELECTION::popCursors() {
    for (LINKED_LIST* list : {&graphics_, &lenses_, &groups_, &rtops_}) list->popCursor();
}

void SELECTION::viewBBox(BBOX* out) {
    ENGINE_ROUTINE;
    FLOAT_BBOX box;
    viewFloatBBox(&box);
    *out = BBOX();
    if (!statusFailed() && !box.isEmpty()) out->setFromFloatBBox(box);
}
