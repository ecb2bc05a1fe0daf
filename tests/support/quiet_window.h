// A picture window whose event handlers do nothing: what the canvas tests
// and the canvas benchmark show a picture through when no controller is
// wanted. Free of the test framework, so that the benchmarks share it.
#pragma once

#include "engine/model/session/canvas_window.h"

class QuietWindow : public CANVAS_WINDOW {
public:
    using CANVAS_WINDOW::CANVAS_WINDOW;
    void handleEvent(AUX_EVENT&) override {}
    void handleEvent(MOTION_EVENT&) override {}
    void handleEvent(VL_KEY_EVENT&) override {}
    void handleEvent(MULTI_CLICK_EVENT&) override {}
    void handleEvent(ENTER_EVENT&) override {}
    void handleEvent(DRAG_EVENT&) override {}
    void handleEvent(EXIT_EVENT&) override {}
    void handleEvent(UP_EVENT&) override {}
    void handleEvent(DOWN_EVENT&) override {}
};
