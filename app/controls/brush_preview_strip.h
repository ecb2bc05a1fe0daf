// CBrushPreviewStrip: the palette control that shows one row of the brush
// box (12 cells side by side), each cell the tip's dab (its alpha store, dark
// where the tip covers) shrunk to fit the cell when larger and centred, with
// the tip's size in whole pixels beneath it: reset empties it, addCell fills
// or replaces the cell at an index. The chosen cell is framed red, the
// others grey. The brush box holds it through a link (its preview strip,
// engine/paint/brush_preview_strip.h) that forwards to the widget while the
// widget lives: the window it sits in may delete it first, and the link
// deletes a widget still alive. GUI thread only.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/paint/brush_preview_strip.h"

class CBrushPreviewStrip : public QWidget {
public:
    static constexpr int CELLS = 12;
    static constexpr int CELL_SIZE = 34;  // the dab's square; the size text below
    static constexpr int TEXT_HEIGHT = 12;

    explicit CBrushPreviewStrip(QWidget* parent = nullptr);

    void reset();
    void addCell(std::int32_t index, PIX_STORE* alphas, std::int32_t size);
    // The framed cell (-1: none).
    void setSelectedCell(int index);
    int viewSelectedCell() const noexcept { return selected_; }
    // The strip as it paints.
    QImage paintStrip() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct CELL {
        bool filled = false;
        std::int32_t size = 0;
        int width = 0, height = 0;
        std::vector<std::uint8_t> alphas;  // width x height, one byte a pixel
    };
    std::array<CELL, CELLS> cells_{};
    int selected_ = -1;
};

// Installs the strip maker the brush box uses in the program: a link to a
// new strip over the window it is asked for (a QWidget; null: a top-level
// one).
void installBrushPreviewStripMaker();
// The widget of a strip the program's maker made (null: none, or gone).
CBrushPreviewStrip* viewStripWidget(BRUSH_PREVIEW_STRIP* strip);
