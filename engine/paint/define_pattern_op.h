// DEFINE_PATTERN_OP (transient: class id 0, body 44, links 8): turns what the
// picture shows inside the selected lens or the selection region into a
// pattern: the displayed store's pixels inside the bounding box of that
// region copied into a new temporary store of the session's scratch
// manager, made the session's source pixel store. The pattern fill and the
// pattern library take it from there. Made per Define, performed once
// (SESSION::performOnCurrentBred), never recorded; pointer events do
// nothing.
//
// performOn:
//  1. The selection picks the region: mode 1 the selection's region, mode 2
//     the selected lens's region; nothing selected shows message 4111; any
//     other mode (groups, several lenses and groups, RTOPs) makes nothing.
//  2. A region whose shape is not rectilinear (a poly-line shape of more
//     than 3 vertices whose every edge lies within 0.1 degree of horizontal
//     or vertical) asks message 3007; "Cancel" makes nothing.
//  3. The pattern is ceil(right - left) x ceil(bottom - top) pixels of the
//     display store's type, holding the store's pixels from the truncated
//     left and top of the region's box.
// viewDefined answers whether the last performOn made a pattern. Failures
// of the stores and the scratch manager stay on the status stack; a store
// made before a failure is released and taken off the temporary list.
#pragma once

#include "engine/model/ops/bred_op.h"

class GEOM_COMP;

inline constexpr std::int32_t STR_DEFINE_PATTERN_NO_SELECTION = 4111;
inline constexpr std::int32_t STR_DEFINE_PATTERN_NOT_RECTANGULAR = 3007;

class DEFINE_PATTERN_OP : public BRED_OP {
public:
    DEFINE_PATTERN_OP();

    void performOn(BRED* bred) override;
    Boolean viewDefined() const noexcept { return defined_; }

    void handleEvent(AUX_EVENT&, Boolean* done) override { *done = FALSE; }
    void handleEvent(MOTION_EVENT&, Boolean* done) override { *done = FALSE; }
    void handleEvent(VL_KEY_EVENT&, Boolean* done) override { *done = FALSE; }
    void handleEvent(MULTI_CLICK_EVENT&, Boolean* done) override { *done = FALSE; }
    void handleEvent(ENTER_EVENT&, Boolean* done) override { *done = FALSE; }
    void handleEvent(DRAG_EVENT&, Boolean* done) override { *done = FALSE; }
    void handleEvent(EXIT_EVENT&, Boolean* done) override { *done = FALSE; }
    void handleEvent(UP_EVENT&, Boolean* done) override { *done = FALSE; }
    void handleEvent(DOWN_EVENT&, BRED*, Boolean* done) override { *done = FALSE; }
    using BRED_OP::handleEvent;

    // A poly-line shape of more than 3 vertices whose every edge lies within
    // 0.1 degree of horizontal or vertical.
    static bool isRectilinear(GEOM_COMP* shape);

private:
    Boolean defined_ = FALSE;
};
