// What the shapes and the drawing tools use of the operation framework: the
// operation base BRED_OP and its virtual queries, the edit controller BRED of
// a window, the operation GEOM_OP that drives a shape from input events, the
// delete and template-shape operations and the temporary zoom and pan tools.
//
// This is a minimal interface until the operation framework lands. Real here:
// GEOM_OP's event routing (below), the press that starts an interaction, the
// template-shape operation's constrained copy, the delete operation on the
// selected lenses, and the shape tools (engine/model/ops/shape_op.h). The operations are not persistent yet; BRED records
// the operations it ends and counts them.
//
// GEOM_OP::_handleEvent (type, event, completed): clears the completion flag
// and the session's event-handled flag; types 1, 2, 3, 6 and 7 go to the
// working shape's handler with a completion flag (initialised FALSE), types
// 4, 5, 8 and 9 to the one without (drags and motion never complete); any
// other type reports -5910 "Unknown event type". A press without a working
// shape first remembers the window and its picture, the press's modifiers
// (Shift: either code 16; Alt: the first code -1) and has the operation
// prepare a working shape. When the shape answers complete, the operation's
// noteConstructionEnd runs, the session updates the cursors, and the
// operation forgets its shape, window and picture. When handling the event
// failed (preparing the shape, an unknown type, the shape's handler or the
// construction end), the operation's noteConstructionAbort runs and the
// failure stays for the caller. The session's event-handled flag is set on
// the way out.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/base/q418_event.h"
#include "engine/model/graphics/int_object.h"

class BRED;
class FILL_INTERP;
class GEOM_COMP;
class LENS;
class OP_RASTER_MGR;
class PICTURE;
class Q418_CANVAS;
class RBAND_REND_LAYER;
class REGION;
class REGION_LAYER;
class SELECTION;

inline constexpr Status_Code GEOM_OP_UNKNOWN_EVENT = -5910;
inline constexpr const char* MSG_GEOM_OP_UNKNOWN_EVENT = "Unknown event type";
inline constexpr Status_Code SHAPE_OP_BAD_SELECTION_MODE = -28702;
inline constexpr const char* MSG_SHAPE_OP_BAD_SELECTION_MODE = "Invalid selection mode";

// Kind codes of the operations met by the shape tools.
inline constexpr std::int16_t OP_KIND_FREEHAND_REGION = 62;
inline constexpr std::int16_t OP_KIND_TEMPLATE_SHAPE = 69;
inline constexpr std::int16_t OP_KIND_ZOOM_IN = 76;
inline constexpr std::int16_t OP_KIND_ZOOM_OUT = 77;
inline constexpr std::int16_t OP_KIND_PAN = 81;
inline constexpr std::int16_t OP_KIND_BEZIER_TOOL = 98;
// Kind codes the picture tree looks at.
inline constexpr std::int16_t OP_KIND_CLONE = 4;
inline constexpr std::int16_t OP_KIND_CLIP = 5;
inline constexpr std::int16_t OP_KIND_REVEAL = 8;
inline constexpr std::int16_t OP_KIND_PLUG_IN = 48;
inline constexpr std::int16_t OP_KIND_REVEAL_LOW_RES = 80;
inline constexpr std::int16_t OP_KIND_LENS_TRANSFORM = 99;
// The class id of the clip operation.
inline constexpr Otype CLIP_OP_CLASS_ID = 5;

// The base of every operation (abstract, class id 280): an INT_OBJECT whose
// parent is the graphic that holds it. The tool operations made by the
// session are new objects in no file; recorded operations live in their
// graphic's op list (BRED_OP_LIST) and are stored with it.
class BRED_OP : public INT_OBJECT {
public:
    static constexpr Otype CLASS_ID = 280;
    static constexpr std::uint32_t BODY_SIZE = 44;
    static constexpr std::uint32_t LINK_SIZE = 8;

    // A new operation in no file with the base layout.
    BRED_OP();
    // The constructor of every persistent operation, new or loaded.
    explicit BRED_OP(const ImplConstr& ic);
    ~BRED_OP() override = default;

    Boolean isOp() const override { return TRUE; }
    virtual std::int16_t viewKind() const { return 0; }

    // ----- What the picture tree asks of a recorded operation. The answers
    // here are those of a plain operation; each operation overrides its own.

    // Replays the operation onto the picture's pixels: nothing here.
    virtual void replayOn(PICTURE* picture);
    // Performs the operation in a window (BRED::perform calls it): nothing
    // here.
    virtual void performOn(BRED* bred) { (void)bred; }
    // A copy of the operation; inside a duplication pass an operation already
    // copied is answered with *is_new FALSE. -3 here.
    virtual void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new);
    // TRUE when the operation erases (the eraser answers its flag).
    virtual Boolean isErasing() { return FALSE; }
    // FALSE for the operations that take pixels from elsewhere (clip, clone,
    // reveal, lens transform and their low-resolution forms).
    virtual Boolean isCacheable() { return TRUE; }
    // TRUE when the operation covers the whole picture when it has no box.
    virtual Boolean isUnbounded() { return FALSE; }
    // TRUE when any change inside the operation's area changes all of it.
    virtual Boolean dependsOnWholeRegion() { return FALSE; }
    // TRUE when an unbounded operation of this kind draws over the whole area
    // being replayed.
    virtual Boolean rendersWholeArea() { return FALSE; }
    // The operation's box (empty when it has none), how far it reaches beyond
    // it (border) and the margin that stands for a box when it has none.
    virtual void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra);
    // Lets an operation that keeps a source shape follow a new region.
    virtual void updateSrcShape(GEOM_COMP* shape, BBOX* box) { (void)shape, (void)box; }
    // The operation's shape (null when it has none).
    virtual void viewOpShape(GEOM_COMP** out) { *out = nullptr; }
    // Drops prepared pixels; nothing here.
    virtual void invalidate() {}
    virtual void resetTransformCenter() {}
    // A plug-in operation whose plug-in is missing answers FALSE.
    virtual Boolean isPlugInAvailable() { return TRUE; }
    // The name of the plug-in a plug-in operation runs (empty for others).
    virtual std::string viewPlugInName() const { return {}; }
    // Asks the user through the current prompt whether the missing plug-in
    // is skipped: message 3044 (OK, Cancel) with %1 = "Plug-in \"" + the
    // plug-in's name + "\"". TRUE for OK.
    Boolean askSkipMissingPlugIn();
    // A clip operation that removed the lens's earlier operations answers
    // TRUE until the flag is cleared.
    virtual Boolean hasRemovedOps() { return FALSE; }
    virtual void clearRemovedOps() {}
    // The operation that serves a tool when the window asks: this one.
    virtual BRED_OP* viewServingOp() { return this; }
    // 0 unless a lens is being designed (the Bezier tool).
    virtual std::int32_t isLensUnderDesign() { return 0; }
    virtual void completeLensDesign() {}
    // A Boolean query of the framework: FALSE here and in the shape tools;
    // the freehand region tool answers TRUE.
    virtual Boolean isRegionTool() { return FALSE; }
    // Whether performing the operation edits the picture (a browse-only
    // window refuses such operations), and whether it modifies the picture's
    // content: FALSE here; the shape tools answer TRUE to both.
    virtual Boolean isEditing() { return FALSE; }
    virtual Boolean modifiesPicture() { return FALSE; }
    // Called by GEOM_OP when the working shape reports completion.
    virtual void noteConstructionEnd() {}
    // Called by GEOM_OP after an event whose handling failed (the failure
    // stays on the status stack): nothing here.
    virtual void noteConstructionAbort() {}
    // The press, drag and release handlers through which events are passed
    // on to another operation (the pan tool): -3 in the base.
    virtual void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed);
    virtual void handleEvent(DRAG_EVENT& event, BRED* bred, Boolean* is_op_completed);
    virtual void handleEvent(UP_EVENT& event, BRED* bred, Boolean* is_op_completed);
};

// The edit controller of a picture window.
class BRED {
public:
    explicit BRED(PICTURE* picture = nullptr) noexcept : picture_(picture) {}

    PICTURE* viewPicture() const noexcept { return picture_; }
    // The window's canvas (not owned; null: none).
    Q418_CANVAS* viewCanvas() const noexcept { return canvas_; }
    void setCanvas(Q418_CANVAS* canvas) noexcept { canvas_ = canvas; }
    // Ends the operation in progress: when it reported completion it is
    // recorded like any performed operation; the in-progress flag is cleared.
    void endOperation() noexcept;
    // Performs an operation (performOn; counted, delete operations counted
    // apart).
    void perform(BRED_OP* op);

    BRED_OP* current_op = nullptr;
    Boolean op_in_progress = FALSE;
    Boolean op_completed = FALSE;
    std::int32_t recorded = 0;
    std::int32_t performed = 0;
    std::int32_t deletes = 0;

private:
    PICTURE* picture_;
    Q418_CANVAS* canvas_ = nullptr;
};

class GEOM_OP : public BRED_OP {
public:
    GEOM_OP() = default;
    // The layout given (the tools: class id 0 of transient objects).
    explicit GEOM_OP(const ImplConstr& ic) : BRED_OP(ic) {}
    ~GEOM_OP() override;

    // Routes one input event of the given type to the working shape (an
    // event of type 7 must be a VL_KEY_EVENT record).
    void _handleEvent(Otype event_type, Q418_EVENT& event, BRED* bred, Boolean* is_op_completed_ptr);

    GEOM_COMP* viewShape() const noexcept { return shape_; }
    BRED* viewBred() const noexcept { return bred_; }
    PICTURE* viewPicture() const noexcept { return picture_; }

    // The modifiers of the press that started the current interaction.
    static Boolean press_shift;
    static Boolean press_alt;

protected:
    // Makes the working shape for a new interaction (null: none); -3 here.
    virtual GEOM_COMP* _prepareWorkingShape();
    // Forgets the working shape (deleted unless a subclass took it).
    void forgetShape() noexcept;

    GEOM_COMP* shape_ = nullptr;  // owned until construction ends
    BRED* bred_ = nullptr;
    PICTURE* picture_ = nullptr;
};

// The delete-selection operation (counted by the window that performs it).
// Performed on a window it deletes the selected lenses of the window's
// picture: their outlines leave the rubber-band layer, the region layer is
// emptied, the selection cleared (notified) and each lens is taken out of
// the picture (PICTURE::removeLens), which keeps it, its region and shape,
// so that the one edit can be undone (PICTURE::restoreLens). Other
// selections are left to their own operations.
class DELETE_OP : public BRED_OP {
public:
    void performOn(BRED* bred) override;
};

// The operation of the ellipse and rectangle lens tools (kind 69): it keeps a
// constrained copy of its prototype and builds a duplicate of it per
// construction, from the centre when Alt (18) is held at the press.
class TEMPLATE_SHAPE_OP : public GEOM_OP {
public:
    ~TEMPLATE_SHAPE_OP() override;
    std::int16_t viewKind() const override { return OP_KIND_TEMPLATE_SHAPE; }
    // The prototype's getConstrainedCopy (with knots) replaces the kept copy.
    void setShape(GEOM_COMP* prototype);
    GEOM_COMP* viewTemplate() const noexcept { return template_; }
    // Sets the kept copy's from-centre flag from the press, then routes it.
    void handlePress(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed);

protected:
    GEOM_COMP* _prepareWorkingShape() override;

private:
    GEOM_COMP* template_ = nullptr;  // owned
};

class ZOOM_IN_OP : public BRED_OP {
public:
    std::int16_t viewKind() const override { return OP_KIND_ZOOM_IN; }
};
class ZOOM_OUT_OP : public BRED_OP {
public:
    std::int16_t viewKind() const override { return OP_KIND_ZOOM_OUT; }
};
class PAN_OP : public BRED_OP {
public:
    std::int16_t viewKind() const override { return OP_KIND_PAN; }
    // Press, drag and release scroll the view (counted).
    void handleEvent(DOWN_EVENT&, BRED*, Boolean* done) override { scroll(done); }
    void handleEvent(DRAG_EVENT&, BRED*, Boolean* done) override { scroll(done); }
    void handleEvent(UP_EVENT&, BRED*, Boolean* done) override { scroll(done); }
    std::int32_t scrolls = 0;

private:
    void scroll(Boolean* done) noexcept {
        ++scrolls;
        *done = FALSE;
    }
};

// BRED_OP_LIST (class id 10): the persistent op list of every graphic, in
// replay order. It adds only its class id to PERS_LINKED_LIST; it never
// deletes its operations (the graphic does).
class BRED_OP_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 10;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 12;

    explicit BRED_OP_LIST(const ImplConstr& ic);
    // A new, empty list in no file; null after reporting 1 at location.
    static BRED_OP_LIST* create(const char* location) { return newDetachedList<BRED_OP_LIST>(location); }
};

// The shape tools (SHAPE_OP, POLYGON_OP and the polygon and curve tools).
#include "engine/model/ops/shape_op.h"
