// What the engine asks of the application's picture windows and tables,
// as interfaces the application implements. Each is optional: where the
// session or a controller has none, the engine keeps its own state and
// names (nothing is called through a null pointer).
//  - CanvasPane: the pane of a picture window. It keeps a back pointer to
//    the window's controller and the op-completed flag that the window reads
//    to decide when to release the mouse capture.
//  - CanvasDoc: the document shown in a window: its picture, and a back
//    pointer to the controller.
//  - OpNameTable: the display names of operations (the progress display
//    shows the name of the op being performed).
//  - CursorService: the cursor of each picture window, chosen after the op
//    that the window's controller would run.
#pragma once

#include "engine/foundation/core/engine_types.h"

class BRED;
class BRED_OP;
class PICTURE;
class Q418_CANVAS;

class CanvasPane {
public:
    virtual ~CanvasPane() = default;
    // The window's controller (null once it is gone).
    virtual void setBred(BRED* bred) = 0;
    virtual void setOpCompleted(Boolean completed) = 0;
    // The window shows the picture (as its base render layer) and answers
    // the canvas it shows it on (not owned; it outlives the controller), or
    // null when the window has no canvas: the controller then asks no
    // canvas for layers.
    virtual Q418_CANVAS* attachPicture(PICTURE* picture) {
        (void)picture;
        return nullptr;
    }
};

class CanvasDoc {
public:
    virtual ~CanvasDoc() = default;
    virtual PICTURE* viewPicture() = 0;
    // The controller showing the document (null once it is gone).
    virtual void setBred(BRED* bred) = 0;
};

class OpNameTable {
public:
    virtual ~OpNameTable() = default;
    // The name shown for the op; null: the op's own name.
    virtual const char* viewOpName(BRED_OP* op) = 0;
};

class CursorService {
public:
    virtual ~CursorService() = default;
    // The cursor of the controller's window for the op (null: the plain
    // cursor of a window with no op).
    virtual void setCursorFor(BRED* bred, BRED_OP* op) = 0;
};
