// What the brush box asks of a preview strip, the palette control that shows
// the tips of one row (12 cells): emptied, then given each cell's index, the
// window it is shown in, the cell's alpha store and the tip's size in whole
// pixels. A cell given again replaces the one at its index. The application
// makes the shown strip (app/controls); a session without one keeps the
// recording strip below.
#pragma once

#include <cstdint>
#include <vector>

class PIX_STORE;

class BRUSH_PREVIEW_STRIP {
public:
    virtual ~BRUSH_PREVIEW_STRIP() = default;
    virtual void reset() = 0;
    virtual void addCell(std::int32_t index, void* window, PIX_STORE* alphas, std::int32_t size) = 0;
};

// The strip of a session without a user interface: the cells as given.
class RECORDING_PREVIEW_STRIP : public BRUSH_PREVIEW_STRIP {
public:
    struct CELL {
        std::int32_t index;
        void* window;
        PIX_STORE* alphas;
        std::int32_t size;
    };
    void reset() override { cells.clear(); }
    void addCell(std::int32_t index, void* window, PIX_STORE* alphas, std::int32_t size) override;

    std::vector<CELL> cells;  // in index order
};

// Makes a strip for a window (null: the maker could not). The application
// installs its own; the default makes a recording strip.
using BRUSH_PREVIEW_STRIP_MAKER = BRUSH_PREVIEW_STRIP* (*)(void* window);
void setBrushPreviewStripMaker(BRUSH_PREVIEW_STRIP_MAKER maker) noexcept;
BRUSH_PREVIEW_STRIP* makeBrushPreviewStrip(void* window);
