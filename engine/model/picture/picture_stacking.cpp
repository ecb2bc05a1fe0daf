// The stacking order of the current layer: moving a lens, or what the
// selection holds, toward the end or the front of the graphic list.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/transfer_op.h"
#include "engine/model/picture/picture.h"

namespace {

// The place a graphic reaches from at, passing steps places toward the end
// (upward) or the front, kept inside [low, high].
std::ptrdiff_t destination(std::ptrdiff_t at, std::int32_t steps, bool upward, std::ptrdiff_t low,
                           std::ptrdiff_t high) {
    if (steps <= 0) return upward ? high : low;
    return upward ? std::min<std::ptrdiff_t>(at + steps, high) : std::max<std::ptrdiff_t>(at - steps, low);
}

// The entry at from moved to to, the entries between shifted by one.
void moveEntry(std::vector<GRAPHIC*>& order, std::ptrdiff_t from, std::ptrdiff_t to) {
    GRAPHIC* graphic = order[static_cast<std::size_t>(from)];
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, graphic);
}

// The lens moved within the order as the header says; false when it is not
// there or stays where it is.
bool moveLensIn(std::vector<GRAPHIC*>& order, LENS* lens, std::int32_t steps, bool upward) {
    const auto it = std::find(order.begin(), order.end(), static_cast<GRAPHIC*>(lens));
    if (it == order.end()) return false;
    const std::ptrdiff_t at = it - order.begin();
    const std::ptrdiff_t to = destination(at, steps, upward, 0, static_cast<std::ptrdiff_t>(order.size()) - 1);
    if (to == at) return false;
    moveEntry(order, at, to);
    return true;
}

}  // namespace

void PICTURE::restack(const std::vector<GRAPHIC*>& order) {
    ENGINE_ROUTINE;
    GRAPHIC_LIST* graphics = _viewGraphicList();
    LENS_LIST* lenses = _viewLensList();
    if (!graphics || !lenses) return;
    graphics->removeAll();
    lenses->removeAll();
    for (GRAPHIC* graphic : order) {
        if (statusFailed()) return;
        graphics->addAtEnd(graphic);
        if (!statusFailed() && graphic->isLens()) lenses->addAtEnd(static_cast<LENS*>(graphic));
    }
    if (!statusFailed() && has_file_) writeTree();
}

void PICTURE::moveLensUpward(LENS* lens, std::int32_t steps) {
    std::vector<GRAPHIC*> order = listEntries<GRAPHIC>(_viewGraphicList());
    if (!statusFailed() && moveLensIn(order, lens, steps, true)) restack(order);
}

void PICTURE::moveLensDownward(LENS* lens, std::int32_t steps) {
    std::vector<GRAPHIC*> order = listEntries<GRAPHIC>(_viewGraphicList());
    if (!statusFailed() && moveLensIn(order, lens, steps, false)) restack(order);
}

void PICTURE::moveSelectionUpward(std::int32_t steps) { moveSelection(steps, true); }

void PICTURE::moveSelectionDownward(std::int32_t steps) { moveSelection(steps, false); }

void PICTURE::moveSelection(std::int32_t steps, bool upward) {
    ENGINE_ROUTINE;
    const std::vector<GRAPHIC*> before = listEntries<GRAPHIC>(_viewGraphicList());
    if (statusFailed() || before.empty()) return;
    SELECTION* selection = viewSelection();
    std::vector<GRAPHIC*> order = before;
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    // From the side the graphics move to: each selected one stops short of
    // the one moved before it.
    std::ptrdiff_t bound = upward ? count : -1;
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        const std::ptrdiff_t at = upward ? count - 1 - k : k;
        if (!selection->isSelected(order[static_cast<std::size_t>(at)])) continue;
        const std::ptrdiff_t to = upward ? destination(at, steps, true, 0, bound - 1)
                                         : destination(at, steps, false, bound + 1, count - 1);
        moveEntry(order, at, to);
        bound = to;
    }
    if (order == before) return;
    BBOX area;
    GRAPHIC* lowest = nullptr;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == before[i]) continue;
        if (!lowest) lowest = order[i];
        if (!selection->isSelected(order[i])) continue;
        BBOX box;
        order[i]->viewRenderedBox(this, &box);
        if (statusFailed()) return;
        if (box.isEmpty()) continue;
        if (area.isEmpty()) area = box;
        else area.expandToInclude(box);
    }
    restack(order);
    if (statusFailed() || area.isEmpty()) return;
    BBOX render, display;
    noteGraphicChange(lowest, static_cast<BRED_OP*>(nullptr), area, &render, &display, FALSE);
    updateArea(&render, &display);
}
