// The stacking order of the current layer: moving a lens up or down, moving
// what the selection holds to the top or the bottom, and a drop of the
// selection next to another graphic (see picture.h).
//
// Every move inserts the new list nodes first and only then deletes the old
// ones: a failure in between leaves a graphic listed twice, never unlisted.
// The old nodes are told from the new ones by position: the new ones form
// one run of known place and length.
#include <algorithm>
#include <cstddef>
#include <new>
#include <unordered_set>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/picture/picture.h"

namespace {

constexpr const char* LOC_MOVE_UPWARD = "PICTURE::moveSelectionUpward( long )";
constexpr const char* LOC_MOVE_DOWNWARD = "PICTURE::moveSelectionDownward( long )";
constexpr const char* LOC_MOVE_TO = "PICTURE::moveSelectionTo( INT_OBJECT*, GRAPHIC*, Boolean )";

using MemberSet = std::unordered_set<const PERS_OBJECT*>;

// Deletes every node of the list that holds a member of moved, except the
// run of keep_count nodes from position keep_from (the new nodes).
void dropOldNodes(PERS_LINKED_LIST* list, const MemberSet& moved, std::int32_t keep_from, std::int32_t keep_count) {
    ENGINE_ROUTINE;
    list->pushCursor();
    if (statusFailed()) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    std::int32_t at = 0;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found), ++at) {
        if (at >= keep_from && at < keep_from + keep_count) continue;
        if (moved.count(member) != 0) list->remove();
    }
    list->popCursor();
}

// Inserts the members as one run: after (before) the member at position
// anchor, or at the end (the beginning) when anchor is negative. The run
// keeps the members' order. Answers the run's first position, -1 after a
// failure.
std::int32_t insertRun(PERS_LINKED_LIST* list, const std::vector<PERS_OBJECT*>& members, std::int32_t anchor,
                       bool after) {
    ENGINE_ROUTINE;
    const std::int32_t count = list->viewCount();
    if (anchor < 0) {
        if (after) {
            for (PERS_OBJECT* member : members) {
                list->addAtEnd(member);
                if (statusFailed()) return -1;
            }
            return count;
        }
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            list->addAtBeginning(*it);
            if (statusFailed()) return -1;
        }
        return 0;
    }
    PERS_OBJECT* at = nullptr;
    list->viewAt(anchor, &at);
    if (statusFailed()) return -1;
    if (after) {
        // Each goes right after the anchor, so the last goes in first.
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            list->addAfter(*it);
            if (statusFailed()) return -1;
        }
        return anchor + 1;
    }
    // Each goes right before the anchor, after those put in before it.
    for (PERS_OBJECT* member : members) {
        list->addBefore(member);
        if (statusFailed()) return -1;
    }
    return anchor;
}

// One lens moved within a list: to after (before) the member at anchor, or
// to the end (beginning) for a negative anchor.
void moveMember(PERS_LINKED_LIST* list, PERS_OBJECT* member, std::int32_t anchor, bool after) {
    const std::int32_t run = insertRun(list, {member}, anchor, after);
    if (run >= 0) dropOldNodes(list, MemberSet{member}, run, 1);
}

std::vector<PERS_OBJECT*> asObjects(const std::vector<LENS*>& lenses) {
    return {lenses.begin(), lenses.end()};
}

}  // namespace

// ---------------------------------------------------------------------------
// One lens

void PICTURE::moveLensUp(LENS* lens, std::int32_t count) {
    ENGINE_ROUTINE;
    moveLensBy(lens, count, true);
}

void PICTURE::moveLensDown(LENS* lens, std::int32_t count) {
    ENGINE_ROUTINE;
    moveLensBy(lens, count, false);
}

// The lens passes up to count graphics up (or down) the graphic list, or to
// the end when count is 0 or less; in the lens list it goes past the last
// lens it passed (or past every lens).
void PICTURE::moveLensBy(LENS* lens, std::int32_t count, bool up) {
    GRAPHIC_LIST* graphics = _viewGraphicList();
    LENS_LIST* lenses = _viewLensList();
    if (!lens || !graphics || !lenses) return;
    const std::vector<GRAPHIC*> order = listEntries<GRAPHIC>(graphics);
    if (statusFailed()) return;
    const auto found = std::find(order.begin(), order.end(), static_cast<GRAPHIC*>(lens));
    if (found == order.end() || (up ? found + 1 == order.end() : found == order.begin())) return;
    const auto from = static_cast<std::int32_t>(found - order.begin());
    const auto last = static_cast<std::int32_t>(order.size()) - 1;
    const std::int32_t step = up ? 1 : -1;
    std::int32_t to = up ? last : 0;
    LENS* target = nullptr;
    if (count <= 0) {
        const std::vector<LENS*> listed = listEntries<LENS>(lenses);
        if (statusFailed()) return;
        if (!listed.empty()) target = up ? listed.back() : listed.front();
    } else {
        to = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{from} + std::int64_t{step} * count, 0, last));
        for (std::int32_t i = from + step; up ? i <= to : i >= to; i += step)
            if (order[static_cast<std::size_t>(i)]->isLens()) target = static_cast<LENS*>(order[static_cast<std::size_t>(i)]);
    }
    moveMember(graphics, lens, up || count > 0 ? to : -1, up);
    if (statusFailed()) return;
    if (target && target != lens) {
        const std::int32_t anchor = lenses->viewPositionOf(target);
        if (statusFailed()) return;
        if (anchor >= 0) moveMember(lenses, lens, anchor, up);
        if (statusFailed()) return;
    }
    if (has_file_) writeTree();
}

// ---------------------------------------------------------------------------
// The selected lenses to the top or the bottom

bool PICTURE::collectSelectedLenses(std::vector<LENS*>* out, const char* location) {
    ENGINE_ROUTINE;
    SELECTION* selection = viewSelection();
    GRAPHIC_LIST* graphics = _viewGraphicList();
    if (!selection || !graphics || !_viewLensList()) return true;
    const std::int16_t mode = selection->viewMode();
    if (mode != SELECTION_GROUPS && mode != SELECTION_MIXED) return true;
    const std::vector<GRAPHIC*> order = listEntries<GRAPHIC>(graphics);
    if (statusFailed()) return false;
    try {
        out->reserve(order.size());
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return false;
    }
    for (GRAPHIC* graphic : order)
        if (graphic->isLens() && selection->isSelected(graphic)) out->push_back(static_cast<LENS*>(graphic));
    return true;
}

void PICTURE::noteRestacked(GRAPHIC* graphic, const BBOX& area) {
    ENGINE_ROUTINE;
    if (has_file_) writeTree();
    if (statusFailed() || area.isEmpty() || !graphic) return;
    BBOX changed, replay;
    noteGraphicChange(graphic, static_cast<BRED_OP*>(nullptr), area, &changed, &replay, FALSE);
    if (!statusFailed()) updateArea(&changed, &replay);
}

void PICTURE::moveSelectionUpward(std::int32_t count) {
    ENGINE_ROUTINE;
    std::vector<LENS*> moved;
    if (!collectSelectedLenses(&moved, LOC_MOVE_UPWARD) || moved.empty()) return;
    SELECTION* selection = viewSelection();
    GRAPHIC_LIST* graphics = _viewGraphicList();
    LENS_LIST* lenses = _viewLensList();
    // The area the graphics above covered, and the first unselected lens
    // standing above a selected one.
    BBOX area;
    LENS* first_passed = nullptr;
    bool seen_selected = false;
    for (GRAPHIC* graphic : listEntries<GRAPHIC>(graphics)) {
        if (statusFailed()) return;
        if (!graphic->isLens()) continue;
        if (selection->isSelected(graphic)) {
            seen_selected = true;
            BBOX overlap;
            viewOverlapBBox(graphic, nullptr, count, &overlap);
            if (statusFailed()) return;
            if (!overlap.isEmpty()) {
                if (area.isEmpty()) area = overlap;
                else area.expandToInclude(overlap);
            }
        } else if (seen_selected && !first_passed) {
            first_passed = static_cast<LENS*>(graphic);
        }
    }
    if (statusFailed() || !first_passed) return;
    const MemberSet members(moved.begin(), moved.end());
    const std::vector<PERS_OBJECT*> run = asObjects(moved);
    for (PERS_LINKED_LIST* list : {static_cast<PERS_LINKED_LIST*>(graphics), static_cast<PERS_LINKED_LIST*>(lenses)}) {
        const std::int32_t at = insertRun(list, run, -1, true);
        if (statusFailed()) return;
        dropOldNodes(list, members, at, static_cast<std::int32_t>(run.size()));
        if (statusFailed()) return;
    }
    noteRestacked(first_passed, area);
}

void PICTURE::moveSelectionDownward(std::int32_t) {
    ENGINE_ROUTINE;
    std::vector<LENS*> moved;
    if (!collectSelectedLenses(&moved, LOC_MOVE_DOWNWARD) || moved.empty()) return;
    GRAPHIC_LIST* graphics = _viewGraphicList();
    LENS_LIST* lenses = _viewLensList();
    // Already the first graphics: the last of them stands where their count
    // ends.
    const std::int32_t last_at = graphics->viewPositionOf(moved.back());
    if (statusFailed() || last_at == static_cast<std::int32_t>(moved.size()) - 1) return;
    const MemberSet members(moved.begin(), moved.end());
    const std::vector<PERS_OBJECT*> run = asObjects(moved);
    for (PERS_LINKED_LIST* list : {static_cast<PERS_LINKED_LIST*>(graphics), static_cast<PERS_LINKED_LIST*>(lenses)}) {
        insertRun(list, run, -1, false);
        if (statusFailed()) return;
        dropOldNodes(list, members, 0, static_cast<std::int32_t>(run.size()));
        if (statusFailed()) return;
    }
    FLOAT_BBOX box;
    viewSelection()->viewFloatBBox(&box);
    const BBOX area = box.isEmpty() ? BBOX()
                                    : BBOX(static_cast<std::int32_t>(box.top), static_cast<std::int32_t>(box.left),
                                           static_cast<std::int32_t>(box.right), static_cast<std::int32_t>(box.bottom));
    noteRestacked(moved.front(), area);
}

// ---------------------------------------------------------------------------
// A drop of the selection next to a graphic

OP_LAYER* PICTURE::opLayerHolding(INT_OBJECT* object) {
    ENGINE_ROUTINE;
    if (!object) return nullptr;
    if (object->isOpLayer()) return static_cast<OP_LAYER*>(object);
    if (object->isOp()) object = object->viewParent();
    if (!object) return nullptr;
    INT_OBJECT* parent = object->viewParent();
    if (parent && parent->isOpLayer()) return static_cast<OP_LAYER*>(parent);
    // A member of a group has the group as parent: the layer is the one
    // whose graphic list holds it.
    for (OP_LAYER* layer : currentOpLayers()) {
        if (statusFailed()) return nullptr;
        if (layer->viewGraphicList() && layer->viewGraphicList()->viewPositionOf(object) >= 0) return layer;
    }
    return nullptr;
}

void PICTURE::moveSelectionTo(INT_OBJECT* target, GRAPHIC* dragged, Boolean before) {
    ENGINE_ROUTINE;
    SELECTION* selection = viewSelection();
    GRAPHIC_LIST* graphics = _viewGraphicList();
    LENS_LIST* lenses = _viewLensList();
    if (!target || !dragged || !selection || !graphics || !lenses) {
        reportInvalidInvocation(LOC_MOVE_TO);
        return;
    }
    if (!selection->isSelected(dragged)) {
        dropSelection(FALSE);
        if (!statusFailed()) selectGraphic(dragged, TRUE);
        if (statusFailed()) return;
    }
    BBOX area;
    selection->viewRenderedBBox(this, &area);
    if (statusFailed()) return;
    const std::int16_t mode = selection->viewMode();
    if (mode < SELECTION_LENSES || mode > SELECTION_RTOPS) return;

    // The walk over the order before the move: caches dropped from the
    // first of target and dragged on, the selected graphics collected in
    // order, for a move above the lowest graphic whose place changes (the
    // target when it comes first, else the first unselected graphic after a
    // selected one).
    const std::vector<GRAPHIC*> order = listEntries<GRAPHIC>(graphics);
    if (statusFailed()) return;
    std::vector<GRAPHIC*> moved;
    std::vector<LENS*> moved_lenses;
    GRAPHIC* lowest = nullptr;
    bool dropping = false, seen_selected = false;
    for (GRAPHIC* graphic : order) {
        const bool is_target = graphic == static_cast<GRAPHIC*>(target) && !target->isOp();
        if (is_target || graphic == dragged) dropping = true;
        if (dropping && (is_target || graphic == dragged || graphic->isLens())) graphic->dropCache();
        if (selection->isSelected(graphic)) {
            // Next to one of the graphics that move there is no place to go.
            if (is_target) return;
            moved.push_back(graphic);
            if (graphic->isLens()) moved_lenses.push_back(static_cast<LENS*>(graphic));
            seen_selected = true;
        } else if (!before && !lowest && (is_target || seen_selected)) {
            lowest = graphic;
        }
    }
    if (moved.empty()) return;

    // The layer they go to.
    OP_LAYER* source = current_layer_;
    OP_LAYER* layer = opLayerHolding(target);
    if (statusFailed()) return;
    if (!layer) layer = source;
    const bool other_layer = layer != source;
    GRAPHIC_LIST* to_graphics = layer->viewGraphicList();
    LENS_LIST* to_lenses = layer->viewLensList();
    if (!to_graphics || !to_lenses) {
        reportInvalidInvocation(LOC_MOVE_TO);
        return;
    }

    // The places in the target layer's lists: next to the target (the end
    // when it is not there) and, for the lenses, after the last unselected
    // lens at or before the target (above) or before the target or the
    // first lens after it (below).
    const std::vector<GRAPHIC*> to_order = other_layer ? listEntries<GRAPHIC>(to_graphics) : order;
    if (statusFailed()) return;
    std::int32_t target_at = -1, anchor_lens = -1, lens_at = 0;
    for (std::size_t i = 0; i < to_order.size(); ++i) {
        GRAPHIC* graphic = to_order[i];
        if (graphic == static_cast<GRAPHIC*>(target) && !target->isOp()) target_at = static_cast<std::int32_t>(i);
        if (!graphic->isLens()) continue;
        const bool movable = !other_layer && selection->isSelected(graphic);
        if (!movable) {
            if (!before && target_at < 0) anchor_lens = lens_at;  // before or at the target
            if (!before && target_at == static_cast<std::int32_t>(i)) anchor_lens = lens_at;
            if (before && target_at >= 0 && anchor_lens < 0) anchor_lens = lens_at;
        }
        ++lens_at;
    }
    // Without the target in the list they all go to the end of both lists.
    const bool at_end = target_at < 0;
    // Positions are those of the order before the move: the selected
    // graphics are still listed.
    const std::vector<PERS_OBJECT*> run(moved.begin(), moved.end());
    const std::vector<PERS_OBJECT*> lens_run = asObjects(moved_lenses);
    const std::int32_t at = at_end ? insertRun(to_graphics, run, -1, true)
                                   : insertRun(to_graphics, run, target_at, !before);
    if (statusFailed()) return;
    std::int32_t lens_run_at = -1;
    if (!lens_run.empty()) {
        if (at_end) lens_run_at = insertRun(to_lenses, lens_run, -1, true);
        else if (anchor_lens >= 0) lens_run_at = insertRun(to_lenses, lens_run, anchor_lens, !before);
        else lens_run_at = insertRun(to_lenses, lens_run, -1, before != FALSE);  // above: the beginning
        if (statusFailed()) return;
    }
    const MemberSet members(moved.begin(), moved.end());
    if (other_layer) {
        dropOldNodes(graphics, members, 0, 0);
        if (!statusFailed() && !lens_run.empty()) dropOldNodes(lenses, members, 0, 0);
    } else {
        dropOldNodes(graphics, members, at, static_cast<std::int32_t>(run.size()));
        if (!statusFailed() && !lens_run.empty())
            dropOldNodes(lenses, members, lens_run_at, static_cast<std::int32_t>(lens_run.size()));
    }
    if (statusFailed()) return;

    if (other_layer) {
        // A member of a group keeps the group as its parent (the group link).
        for (GRAPHIC* graphic : moved)
            if (!graphic->viewGroup()) graphic->setParent(layer);
        moveAcrossLayers(source, order, layer, moved, area);
        return;
    }
    const std::vector<GRAPHIC*> after = listEntries<GRAPHIC>(graphics);
    if (statusFailed() || after == order) {
        if (!statusFailed() && has_file_) writeTree();
        return;
    }
    // Below the target the change is noted on the graphic that now stands
    // lowest among those whose place changed, not on the first moved one:
    // the graphics that went below the moved ones read them no more, and
    // what they render differently must be replayed as well.
    if (before) {
        std::size_t first = 0;
        while (first < after.size() && first < order.size() && after[first] == order[first]) ++first;
        if (first < after.size()) lowest = after[first];
    }
    noteRestacked(lowest, area);
}

namespace {

// A layer above the base (at index) whose list changed: its own store
// rendered again from the start store over the whole picture, then the
// layer marked for compositing over the whole picture.
// The layer's own store rendered again over the area the move changed (the
// rest of the store holds what it held: nothing else of the layer moved);
// the replay reads the area grown backward by the layer's margins.
void rerenderLayerStore(PICTURE* picture, OP_LAYER* layer, std::int32_t index, PIX_STORE* own, const BBOX& area) {
    ENGINE_ROUTINE;
    if (!own || area.isEmpty()) return;
    PIX_STORE* start = nullptr;
    picture->viewOpLayerStartPixStore(&start);
    if (statusFailed() || !start) return;
    BBOX whole, changed;
    picture->viewBBox(&whole);
    area.intersect(whole, changed);
    if (changed.isEmpty()) return;
    BBOX replay = changed;
    layer->growBackward(picture, replay);
    if (statusFailed()) return;
    BBOX read;
    replay.intersect(whole, read);
    const std::int32_t saved_level = picture->viewLayerLevel();
    picture->setLayerLevel(index);
    picture->_replay(changed, read, layer->viewGraphicList(), start, own, FALSE);
    picture->setLayerLevel(saved_level);
    if (statusFailed()) return;
    layer->setRenderBBox(changed);
    layer->setRefreshBBox(changed);
    layer->markUnrendered();
}

}  // namespace

void PICTURE::moveAcrossLayers(OP_LAYER* source, const std::vector<GRAPHIC*>& source_before, OP_LAYER* target,
                               const std::vector<GRAPHIC*>& moved, const BBOX& area) {
    ENGINE_ROUTINE;
    if (has_file_) writeTree();
    if (statusFailed()) return;
    // The layers made current below belong to the move's own level: one
    // undo takes the lists, the current layer and the pixels back together
    // (the undo renders the layers again, picture_undo_layer_stores.cpp).
    const LAYER_LEVEL_HOLD hold(this);
    // Both layers render again over the area: the lower one of the two is
    // made current and the change noted there, which replays it and every
    // layer above it; the lowest graphic that changed place there starts
    // the note (in the source, the one now where the first moved graphic
    // was; in the target, the first moved graphic).
    const std::int32_t source_at = viewOpLayerIndex(source);
    const std::int32_t target_at = viewOpLayerIndex(target);
    if (statusFailed()) return;
    OP_LAYER* lower = source_at < target_at ? source : target;
    GRAPHIC* lowest = moved.front();
    if (lower == source) {
        const std::vector<GRAPHIC*> now = listEntries<GRAPHIC>(source->viewGraphicList());
        if (statusFailed()) return;
        std::size_t first = 0;
        while (first < now.size() && now[first] == source_before[first]) ++first;
        lowest = first < now.size() ? now[first] : nullptr;
    }
    if (lower != current_layer_) setCurrentOpLayer(lower, FALSE);
    if (statusFailed()) return;
    if (!area.isEmpty()) {
        BBOX changed, replay;
        noteGraphicChange(lowest, static_cast<BRED_OP*>(nullptr), area, &changed, &replay, FALSE);
        if (!statusFailed()) updateArea(&changed, &replay);
        if (statusFailed()) return;
    }
    // The target becomes current (its layer redisplayed) and the moved
    // graphics are selected again: a lens as a selected lens, any other
    // graphic in graphic-list order.
    // A layer above the base only composites its own store when it is made
    // current or a change is noted on it: each of the two renders its new
    // list into that store, and the target is composited over the picture.
    bool rerendered = false;
    for (OP_LAYER* layer : {source, target}) {
        const std::int32_t index = viewOpLayerIndex(layer);
        if (statusFailed()) return;
        if (index <= 0 || isUpdatesSuspended()) continue;
        PIX_STORE* own = nullptr;
        Boolean is_new = FALSE;
        viewLayerStore(layer, &own, &is_new);
        if (statusFailed()) return;
        rerenderLayerStore(this, layer, index, own, area);
        if (statusFailed()) return;
        rerendered = rerendered || layer == target;
    }
    if (current_layer_ != target) {
        setCurrentOpLayer(target, TRUE);
    } else if (rerendered && !area.isEmpty()) {
        BBOX shown = area;
        composeAreaForDisplay(&shown);
    }
    if (statusFailed() || current_layer_ != target) return;
    SELECTION* selection = viewSelection();
    for (GRAPHIC* graphic : moved) {
        if (graphic->isLens()) {
            if (!selection->isLensSelected(static_cast<LENS*>(graphic)))
                selection->addLens(static_cast<LENS*>(graphic), TRUE);
        } else if (graphic->isRtop() && !selection->isRtopSelected(static_cast<RTOP*>(graphic))) {
            selection->addRtopInOrder(static_cast<RTOP*>(graphic), TRUE);
        }
        if (statusFailed()) return;
    }
    selection->recomputeBBox();
}

