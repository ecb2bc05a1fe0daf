/*
 * Makes preview strips through the installed maker, or recording strips when none is installed,
 * and keeps a recording strip's cells sorted.
 */
#include "engine/paint/brush_preview_strip.h"

#include <algorithm>
#include <new>

namespace {
BRUSH_PREVIEW_STRIP_MAKER strip_maker = nullptr;
}

// The binary search needs cells in index order; inserting at the found place keeps it, and an
// equal index is overwritten.
void RECORDING_PREVIEW_STRIP::addCell(std::int32_t index, void* window, PIX_STORE* alphas, std::int32_t size) {
    auto at = std::lower_bound(cells.begin(), cells.end(), index,
                               [](const CELL& cell, std::int32_t i) { return cell.index < i; });
    if (at != cells.end() && at->index == index) *at = CELL{index, window, alphas, size};
    else cells.insert(at, CELL{index, window, alphas, size});
}

void setBrushPreviewStripMaker(BRUSH_PREVIEW_STRIP_MAKER maker) noexcept { strip_maker = maker; }

BRUSH_PREVIEW_STRIP* makeBrushPreviewStrip(void* window) {
    if (strip_maker) return strip_maker(window);
    return new (std::nothrow) RECORDING_PREVIEW_STRIP;
}
