// GRID_LAYER: the rectangular grid drawn over a picture window. It is never
// part of the canvas's pixels: its lines go to the window as inverting
// lines after every paint, and drawing the same lines again erases them.
//
// Spacing is kept in a unit (0 pixels, 1 inches, 2 millimetres, 3
// centimetres, at 300 dots per inch) and turned into steps in zoomed pixels
// at the canvas's level; a step is doubled until lines are at least 6.5
// pixels apart. Lines run from the zoomed picture's top-left corner: columns
// from (x, top - 1) to (x, bottom + 1) of the box drawn, rows likewise.
//
// A spacing of 0 or less would be doubled for ever: setSpacing refuses it
// (GRID_BAD_SPACING), and a grid that has such a spacing (from the
// preferences) draws nothing.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/status_stack.h"

class Q418_CANVAS;

inline constexpr Status_Code GRID_BAD_SPACING = -48402;
inline constexpr const char* MSG_GRID_BAD_SPACING = "Grid spacing must be greater than 0";

inline constexpr std::int32_t GRID_UNIT_PIXELS = 0;
inline constexpr std::int32_t GRID_UNIT_INCHES = 1;
inline constexpr std::int32_t GRID_UNIT_MILLIMETRES = 2;
inline constexpr std::int32_t GRID_UNIT_CENTIMETRES = 3;

class GRID_LAYER {
public:
    // Hidden, pixels, 300 dpi, level 0, the session's grid spacing (64 x 64
    // without a session).
    GRID_LAYER();

    void detach() noexcept { canvas_ = nullptr; }
    void attach(Q418_CANVAS* canvas, const BBOX& picture_box);
    void setZoom(std::int32_t level);
    void setPictureBox(const BBOX& box);
    void setSpacing(float width, float height, std::int32_t unit);
    void setShown(Boolean on);
    void isShown(Boolean* shown) const noexcept { *shown = shown_; }
    // After the window painted a zoomed box: the grid inside it.
    void paint(const BBOX& zoomed_damage);

    float viewColumnStep() const noexcept { return column_step_; }
    float viewRowStep() const noexcept { return row_step_; }
    const BBOX& viewZoomedBBox() const noexcept { return zoomed_box_; }
    std::int32_t viewUnit() const noexcept { return unit_; }

private:
    void recomputeZoomedBox();
    void recomputeSteps();
    void draw(const BBOX& box);

    Boolean shown_ = FALSE;
    Q418_CANVAS* canvas_ = nullptr;
    BBOX picture_box_;
    BBOX zoomed_box_;
    float grid_width_ = 64.0f;
    float grid_height_ = 64.0f;
    float column_step_ = 64.0f;
    float row_step_ = 64.0f;
    std::int16_t line_style_ = 0;
    std::int32_t unit_ = GRID_UNIT_PIXELS;
    std::int32_t resolution_ = 300;
    std::int32_t zoom_level_ = 0;
};
