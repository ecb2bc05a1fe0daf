// What the layout op asks of the application and of the media libraries,
// as interfaces they implement and hand to the session (null-safe: without
// one the op keeps its own state and reads no library).
//  - HandleBoxView: the image view of the current window, which draws the
//    eight resize handles around a box given in view pixels.
//  - LibraryAreaService: the area a library file was made on, read for the
//    layout of its effects: kind 1 an animation library file (the box (0,
//    0, width, height) of its picture size), kind 0 an operation-list (lens)
//    file (its stored box). The media libraries implement it.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"

inline constexpr std::int16_t LIBRARY_KIND_LENS_FILE = 0;
inline constexpr std::int16_t LIBRARY_KIND_ANIMATION = 1;

class HandleBoxView {
public:
    virtual ~HandleBoxView() = default;
    // The box the handles go round (view pixels, inclusive); draw: the
    // view is drawing (the box is taken without a repaint of its own).
    virtual void setHandleBox(const BBOX& box, Boolean draw) = 0;
    virtual void showHandles() = 0;
    virtual void hideHandles() = 0;
};

class LibraryAreaService {
public:
    virtual ~LibraryAreaService() = default;
    // *area := the library area of the file at the path (float box: left,
    // top, right, bottom as stored). A file that cannot be opened or read
    // leaves its failure on the status stack (the file layer's codes); the
    // file is closed again before the answer.
    virtual void viewLibraryArea(const char* path, std::int16_t kind, FLOAT_BBOX* area) = 0;
};
