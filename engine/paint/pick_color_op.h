// PICK_COLOR_OP: the colour picker. A press on the canvas, and every drag
// after it, takes the colour the window shows under the pointer and makes
// it the foreground colour. It is the op of the pick-colour tool and the
// alternate op of the Paint tool (an Alt-press with the Paint tool picks,
// never paints); the session keeps one, made on first use ("ColorPickOp").
// Never recorded nor stored: class id 0 with BRED_OP's layout, kind 67.
//
// 1. Press: the window's controller and canvas are held, the stop flag is
//    cleared, and the point is picked; type-5 events clear the stop flag
//    and pick too. Drags pick unless the stop flag is set; an exit event
//    sets it, so after an exit the drags pick nothing until the next press
//    or type-5 event. The release lets go of the window and completes.
// 2. pickAt: the sample point is the event's position truncated (its flag
//    word kept). With sample size 1 the picked colour is the canvas's
//    displayed colour there (a point outside the view leaves it as it
//    was); with size n the mean of the n x n colours from (x - n/2,
//    y - n/2). The picked colour becomes the session's foreground colour;
//    then the palettes are told through the session's palette-colour
//    service: the Tools palette's swatch gets the foreground and the
//    background (each red | green << 8 | blue << 16 of its components x
//    255 truncated), and the Colors palette the picked colour.
// 3. Without a canvas (no press yet, or a window without one) a pick does
//    nothing. Failures of the session stay on the status stack.
#pragma once

#include <cstdint>

#include "engine/foundation/core/points.h"
#include "engine/model/ops/bred_op.h"
#include "engine/pixels/color/color.h"

class PICK_COLOR_OP : public BRED_OP {
public:
    static constexpr std::int16_t KIND = 67;
    static constexpr std::uint32_t BODY_SIZE = 44;
    static constexpr std::uint32_t LINK_SIZE = 8;

    PICK_COLOR_OP();

    std::int16_t viewKind() const override { return KIND; }
    void handleEvent(ENTER_EVENT& event, Boolean* done) override;
    void handleEvent(DRAG_EVENT& event, Boolean* done) override;
    void handleEvent(EXIT_EVENT& event, Boolean* done) override;
    void handleEvent(UP_EVENT& event, Boolean* done) override;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* done) override;
    using BRED_OP::handleEvent;

    // Protocol 2.
    void pickAt(const Q418_EVENT& event);

    std::int16_t viewSampleSize() const noexcept { return sample_size_; }
    void setSampleSize(std::int16_t n) noexcept { sample_size_ = n > 0 ? n : 1; }
    RGB_COLOR& viewPickedColor() noexcept { return picked_; }
    const LONG_POINT& viewSamplePoint() const noexcept { return sample_; }
    Boolean isStopped() const noexcept { return stopped_; }
    BRED* viewHeldBred() const noexcept { return held_; }

private:
    std::int16_t sample_size_ = 1;
    BRED* held_ = nullptr;              // from the press to the release
    Q418_CANVAS* canvas_ = nullptr;     // the held window's canvas
    RGB_COLOR picked_;
    LONG_POINT sample_;
    Boolean stopped_ = FALSE;
};

// Registers the session's colour pick ("ColorPickOp").
void registerPickColorOp();
