/*
 * Draws evenly spaced grid lines over the zoomed picture on a canvas. Drawing the same lines a
 * second time erases them, so a change to a shown grid draws with the old geometry, updates the
 * state and draws again. The zoomed box and the two steps must therefore always match what is on
 * the canvas.
 */
#include "engine/model/session/grid_layer.h"

#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"

namespace {
constexpr float MIN_LINE_DISTANCE = 6.5f;
}

GRID_LAYER::GRID_LAYER() {
    if (theSession) {
        grid_width_ = theSession->grid_width;
        grid_height_ = theSession->grid_height;
    }
    column_step_ = grid_width_;
    row_step_ = grid_height_;
}

void GRID_LAYER::attach(Q418_CANVAS* canvas, const BBOX& picture_box) {
    canvas_ = canvas;
    picture_box_ = picture_box;
    zoomed_box_ = picture_box;
}

void GRID_LAYER::recomputeZoomedBox() { zoomed_box_ = zoomedFromPicture(picture_box_, zoom_level_); }

void GRID_LAYER::setZoom(std::int32_t level) {
    if (level == zoom_level_) return;
    draw(zoomed_box_);  // erased where it is shown
    zoom_level_ = level;
    recomputeZoomedBox();
    recomputeSteps();
    draw(zoomed_box_);
}

void GRID_LAYER::setPictureBox(const BBOX& box) {
    if (box == picture_box_) return;
    draw(zoomed_box_);
    picture_box_ = box;
    recomputeZoomedBox();
    recomputeSteps();
    draw(zoomed_box_);
}

void GRID_LAYER::setSpacing(float width, float height, std::int32_t unit) {
    ENGINE_ROUTINE;
    // Written as negated comparisons so that NaN is refused too. The test precedes the first draw,
    // so a refused spacing leaves the shown grid untouched.
    if (!(width > 0.0f) || !(height > 0.0f)) {
        reportError(GRID_BAD_SPACING, MSG_GRID_BAD_SPACING, "GRID_LAYER::setSpacing( float, float, long )");
        return;
    }
    draw(zoomed_box_);
    grid_width_ = width;
    grid_height_ = height;
    unit_ = unit;
    recomputeSteps();
    draw(zoomed_box_);
}

void GRID_LAYER::recomputeSteps() {
    float w = grid_width_, h = grid_height_;
    // Level 0 keeps the spacing, level 3 multiplies it by 4 and level -3 divides it by 4.
    if (zoom_level_ < 0) {
        w /= static_cast<float>(1 - zoom_level_);
        h /= static_cast<float>(1 - zoom_level_);
    } else {
        w *= static_cast<float>(zoom_level_ + 1);
        h *= static_cast<float>(zoom_level_ + 1);
    }
    const auto dpi = static_cast<float>(resolution_);
    // Physical units go through the resolution: 10 mm at 254 dpi and level 0 gives a step of about
    // 100 pixels. An unknown unit keeps the previous steps.
    switch (unit_) {
        case GRID_UNIT_PIXELS: column_step_ = w, row_step_ = h; break;
        case GRID_UNIT_INCHES: column_step_ = w * dpi, row_step_ = h * dpi; break;
        case GRID_UNIT_MILLIMETRES: column_step_ = w * dpi * 0.039370079f, row_step_ = h * dpi * 0.039370079f; break;
        case GRID_UNIT_CENTIMETRES: column_step_ = w * dpi * 0.39370079f, row_step_ = h * dpi * 0.39370079f; break;
        default: break;
    }
}

void GRID_LAYER::setShown(Boolean on) {
    if ((on != FALSE) == (shown_ != FALSE)) return;
    if (!on) {
        // The erasing draw has to come before the flag is cleared, because draw does nothing while
        // the grid is hidden.
        draw(zoomed_box_);
        shown_ = FALSE;
    } else {
        shown_ = TRUE;
        draw(zoomed_box_);
    }
}

void GRID_LAYER::paint(const BBOX& zoomed_damage) {
    BBOX box;
    zoomed_damage.intersect(zoomed_box_, box);
    draw(box);
}

void GRID_LAYER::draw(const BBOX& b) {
    if (!shown_ || !canvas_ || b.isEmpty() || zoomed_box_.isEmpty()) return;
    float column = column_step_, row = row_step_;
    // A zero, negative or NaN step would keep the doubling loops below from ending. Doubling thins
    // a dense grid while staying on its positions: a step of 2 becomes 8, so every fourth line is
    // drawn.
    if (!(column > 0.0f) || !(row > 0.0f)) return;
    while (column < MIN_LINE_DISTANCE) column *= 2.0f;
    while (row < MIN_LINE_DISTANCE) row *= 2.0f;
    LONG_POINT line[2];
    bool any = false;
    std::int32_t previous = 0;
    for (std::int64_t k = 0;; ++k) {
        // Counted from the zoomed box's edge and not from b, so a partial repaint hits the same
        // columns as a full one. Multiplying by k avoids adding up rounding errors: from left 10
        // with step 6.5 the lines fall at 10, 16 and 23.
        const float x = static_cast<float>(zoomed_box_.left) + static_cast<float>(k) * column;
        if (x > static_cast<float>(zoomed_box_.right) || x > static_cast<float>(b.right)) break;
        const auto xi = static_cast<std::int32_t>(x);
        // A column repeated after truncation is skipped, as drawing it twice would erase it.
        if (xi < b.left || (any && xi == previous)) continue;
        line[0] = LONG_POINT(xi, b.top - 1);
        line[1] = LONG_POINT(xi, b.bottom + 1);
        canvas_->drawLines(line, 2, 1, line_style_);
        any = true;
        previous = xi;
    }
    // Reset so that the first row is not compared with the last column's position.
    any = false;
    for (std::int64_t k = 0;; ++k) {
        const float y = static_cast<float>(zoomed_box_.top) + static_cast<float>(k) * row;
        if (y > static_cast<float>(zoomed_box_.bottom) || y > static_cast<float>(b.bottom)) break;
        const auto yi = static_cast<std::int32_t>(y);
        if (yi < b.top || (any && yi == previous)) continue;
        line[0] = LONG_POINT(b.left - 1, yi);
        line[1] = LONG_POINT(b.right + 1, yi);
        canvas_->drawLines(line, 2, 1, line_style_);
        any = true;
        previous = yi;
    }
}
