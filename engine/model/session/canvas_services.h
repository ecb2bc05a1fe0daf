// What the engine asks of the application's picture windows and tables,
// as interfaces the application implements. Each is optional: where the
// session or a controller has none, the engine keeps its own state and
// names (nothing is called through a null pointer).
//  - CanvasPane: the pane of a picture window. It keeps a back pointer to
//    the window's controller and the op-completed flag that the window reads
//    to decide when to release the mouse capture, and serves the window's
//    canvas: the window buffer, repaints, scroll range and position, inverting
//    lines, the tool outline and the cursor. Boxes and points it is given are
//    in window coordinates ((0, 0) is the top-left pixel of the buffer).
//  - CanvasDoc: the document shown in a window: its picture, and a back
//    pointer to the controller.
//  - OpNameTable: the display names of operations (the progress display
//    shows the name of the op being performed).
//  - CursorService: the cursor of each picture window, chosen after the op
//    that the window's controller would run.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/points.h"

class BRED;
class BRED_OP;
class CanvasDoc;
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

    // ----- Window services of the canvas

    // The size of the canvas area in pixels.
    virtual void viewCanvasSize(std::int32_t* width, std::int32_t* height) {
        *width = 0;
        *height = 0;
    }
    // The window shows this canvas from now on (null: it has none).
    virtual void setCanvas(Q418_CANVAS* canvas) { (void)canvas; }
    // The pixel buffer of the canvas area (canvas width x height pixels of
    // 4 bytes A, R, G, B, rows top-down); null: the canvas keeps its own.
    virtual std::uint8_t* viewWindowBuffer() { return nullptr; }
    // A new buffer for a new size, the old one still in use (null: none).
    virtual std::uint8_t* newWindowBuffer(std::int32_t width, std::int32_t height) {
        (void)width;
        (void)height;
        return nullptr;
    }
    // The buffer from newWindowBuffer replaces the old one, which the pane
    // frees.
    virtual void useWindowBuffer(std::uint8_t* buffer) { (void)buffer; }
    // Repaint a box of the buffer.
    virtual void invalidate(const BBOX& box) { (void)box; }
    virtual void setScrollRange(std::int32_t width, std::int32_t height) {
        (void)width;
        (void)height;
    }
    virtual void setScrollPosition(const LONG_POINT& position) { (void)position; }
    // The zoom changed: rulers, scroll bars and title follow.
    virtual void updateAfterZoom() {}
    // Inverting lines joining count points; drawing them again erases them.
    virtual void drawLines(const LONG_POINT* points, std::int32_t count, std::int32_t pen_width,
                           std::int16_t style) {
        (void)points;
        (void)count;
        (void)pen_width;
        (void)style;
    }
    // polylines inverting polylines, counts[i] points each, one after the
    // other in points.
    virtual void drawPolylines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines,
                               std::int32_t pen_width, std::int16_t style) {
        (void)points;
        (void)counts;
        (void)polylines;
        (void)pen_width;
        (void)style;
    }
    virtual void drawToolOutline() {}
    virtual void eraseToolOutline() {}
    virtual void setCursor(const char* name) { (void)name; }
    // The document the pane shows (null: none).
    virtual CanvasDoc* viewDocument() { return nullptr; }
};

class CanvasDoc {
public:
    virtual ~CanvasDoc() = default;
    virtual PICTURE* viewPicture() = 0;
    // The controller showing the document (null once it is gone).
    virtual void setBred(BRED* bred) = 0;
    // Whether the document was opened for browsing only.
    virtual Boolean isBrowseOnly() { return FALSE; }
    // The document's title follows its picture (failures stay on the
    // status stack).
    virtual void refreshTitle() {}
    // The document's first view zooms so that the picture fits the main
    // window (the grabber tool's double click). Nothing here.
    virtual void zoomFirstViewToFit() {}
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
