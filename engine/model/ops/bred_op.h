// The operation framework: the operation base BRED_OP and its virtual
// queries, the edit controller BRED of a window (events, perform and
// recording), the operation GEOM_OP that drives a shape from input events,
// the template-shape operation and the temporary zoom and pan tools (the
// delete operations are in engine/model/ops/delete_ops.h).
//
// Real here: BRED, GEOM_OP's event routing (below), the press that starts an
// interaction, the template-shape operation's constrained copy and the shape
// tools (engine/model/ops/shape_op.h).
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
// construction end), the operation's noteConstructionFailure runs and the
// failure stays for the caller. The session's event-handled flag is set on
// the way out.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/base/q418_event.h"
#include "engine/model/graphics/int_object.h"
#include "engine/model/session/canvas_window.h"

class ATTENUATOR;
class BRED;
class CanvasDoc;
class CanvasPane;
class FILL_INTERP;
class GEOM_COMP;
class GRAPHIC;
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
// graphic's op list (BRED_OP_LIST) and are stored with it. An operation that
// is never stored (structure, selection, delete, undo history, size and
// refresh operations) is made with class id 0 and the base layout.
//
// Stored body (44 bytes with the in-memory header; every operation's body
// begins with these): 0-39 the INT_OBJECT body (name at 4, flags at 36, bit 1
// disabled: skipped on replay), 40 the links-owned flag (0 when made), 41-43
// unused. Links: those of INT_OBJECT (the parent graphic once recorded).
//
// Protocol with the framework:
//  - While a gesture runs, the controller hands each event to the handler of
//    its type with the address of its completed flag; the handler sets it.
//    Only the press handler also gets the controller. acquireData and
//    releaseData bracket the events of one gesture.
//  - performOn does the work of a non-interactive request (BRED::perform
//    brackets it with the progress display and the picture's checkpoint).
//  - replayOn reapplies a stored copy; it must not need a controller.
//  - duplicate makes a copy of the same class (raster files named through
//    the manager, which may be null) and takes part in duplication passes.
//  - The operations a concrete operation must provide report -3 here.
class BRED_OP : public INT_OBJECT {
public:
    static constexpr Otype CLASS_ID = 280;
    static constexpr std::uint32_t BODY_SIZE = 44;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t LINKS_OWNED_OFFSET = 40;

    // A new operation in no file with the base layout.
    BRED_OP();
    // The constructor of every persistent operation, new or loaded.
    explicit BRED_OP(const ImplConstr& ic);
    ~BRED_OP() override = default;

    Boolean isOp() const override { return TRUE; }
    // The kind code (0 here); the controller, the recording and the lens
    // editor branch on it.
    virtual std::int16_t viewKind() const { return 0; }
    // The display name of the kind code (opKindName below); an empty text
    // for kinds without one. Operations whose name comes from elsewhere (the
    // plug-in and stroke operations, the fills that follow their brush
    // interpreter) override it.
    virtual const char* viewOpName() const;

    // The links-owned flag (body byte 40); brush-driven operations test it.
    Boolean viewLinksOwned() const noexcept;
    void setLinksOwned(Boolean owned) noexcept;

    // The controller and picture the operation works for during a gesture or
    // a perform (not owned; null otherwise).
    BRED* viewController() const noexcept { return controller_; }
    PICTURE* viewPicture() const noexcept { return picture_; }
    void setController(BRED* controller) noexcept { controller_ = controller; }
    void setPicture(PICTURE* picture) noexcept { picture_ = picture; }

    // ----- Tools, as the tool manager and the controller see them

    // The operation used when the modifier is held: this one here; a tool
    // with an opposite answers the session's instance of it.
    virtual BRED_OP* viewAlternateOp() { return this; }
    // The tool was just chosen: a recordable operation refreshes the current
    // picture's region-layer opacity and the cursors.
    virtual void refreshRegionLayer();
    // Another tool was chosen instead of this one.
    virtual void releaseTool() {}
    // The data an operation derives from its lens is stale (LENS calls it
    // when the lens's shape or contents changed).
    virtual void toolHook() {}
    // The tool is released or its gesture reset.
    virtual void releaseHook() {}
    // A window became current with the given picture.
    virtual void refreshPictureRegionLayer(PICTURE* picture);
    // The stroke flag a painting tool's option dialog sets (FALSE here); the
    // tool manager hands it to the session's tool flag.
    virtual Boolean viewStrokeFlag() { return FALSE; }
    // A window closes: a tool that keeps something for it (a source marker)
    // drops it. Nothing here.
    virtual void noteBredClosing(BRED* bred) { (void)bred; }
    // The effect a stroke-effect tool paints with (null here: none), and
    // its setter (own_settings: the effect keeps its own brush, opacity and
    // spacing; otherwise it takes the stroke's). Nothing here.
    virtual BRED_OP* viewEffectOp() { return nullptr; }
    virtual void setEffectOp(BRED_OP* op, Boolean own_settings) { (void)op, (void)own_settings; }

    // ----- Predicates the framework reads at each use (constant per class)
    virtual Boolean isBrushDriven() { return FALSE; }
    virtual Boolean isAreaWide() { return FALSE; }
    virtual Boolean isEffectOp() { return FALSE; }
    // Recorded into the picture's own op list.
    virtual Boolean isWholePicture() { return FALSE; }
    virtual Boolean isShapeTool() { return FALSE; }
    // Whether the operation changes stored objects: the controller takes an
    // undo checkpoint first and a browse-only window refuses it.
    virtual Boolean modifiesPicture() { return FALSE; }
    // A copy is recorded when the operation has been performed.
    virtual Boolean isRecordable() { return FALSE; }
    virtual Boolean isEraser() { return FALSE; }
    virtual Boolean isReserved() { return FALSE; }
    virtual Boolean viewRegionLayerFlag() { return FALSE; }
    virtual Boolean needsWholeArea() { return FALSE; }
    // 0 unless a construction is open (the Bezier tool: 1 or 2 while its
    // curve has points).
    virtual std::int32_t hasPendingConstruction() { return 0; }
    // Ends an open construction (the Bezier tool).
    virtual void completeConstruction() {}

    // ----- Gesture and perform
    virtual void acquireData() {}
    virtual void releaseData() {}
    // -3 here.
    virtual void performOn(BRED* bred);
    virtual void replayOn(PICTURE* picture);

    // ----- Geometric edits of a graphic reaching its operations
    // scale (float anchor form), then moveBy with the offset.
    virtual void scaleAndMove(float x_factor, float y_factor, const FLOAT_POINT& anchor, const FLOAT_POINT& offset);
    // scale (LONG_POINT form); *replacement := null (a non-null replacement
    // takes the operation's place in its list).
    virtual void scaleAbout(PICTURE* picture, OP_RASTER_MGR* mgr, float x_factor, float y_factor,
                            const LONG_POINT& anchor, BRED_OP** replacement);
    // As scaleAbout (the box is for effects that scale their sizes too).
    virtual void scaleBy(PICTURE* picture, OP_RASTER_MGR* mgr, const BBOX& box, float x_factor, float y_factor,
                         const LONG_POINT& anchor, BRED_OP** replacement);
    virtual void moveBy(float x_disp, float y_disp);
    virtual void moveMaskBy(std::int32_t x_disp, std::int32_t y_disp);
    // The float-anchor forms truncate the anchor toward zero (leading word
    // kept) and call the LONG_POINT forms, which report -3 here.
    virtual void scale(float x_factor, float y_factor, const FLOAT_POINT& anchor);
    virtual void scale(float x_factor, float y_factor, const LONG_POINT& anchor_point);
    virtual void shear(float x_factor, float y_factor, const FLOAT_POINT& anchor);
    virtual void shear(float x_factor, float y_factor, const LONG_POINT& anchor_point);
    virtual void rotate(float rotate_angle, const FLOAT_POINT& anchor);
    virtual void rotate(float rotate_angle, const LONG_POINT& anchor_point);
    virtual void flip(float flip_angle, const FLOAT_POINT& anchor);
    virtual void flip(float flip_angle, const LONG_POINT& anchor_point);
    virtual void bilinear(const LONG_POINT& ul_pt, const LONG_POINT& ur_pt, const LONG_POINT& ll_pt,
                          const LONG_POINT& lr_pt);
    virtual void perspective(const float matrix[3][3]);
    virtual void perspective(const float a, const float b, const float c);
    virtual void perspective(const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3, const LONG_POINT& p4);

    // ----- Events: every handler but the press sets *done FALSE here; the
    // press sets it TRUE and reports -3, so that the gesture ends at once.
    virtual void handleEvent(AUX_EVENT& event, Boolean* is_op_completed);
    virtual void handleEvent(MOTION_EVENT& event, Boolean* is_op_completed);
    virtual void handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed);
    virtual void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_op_completed);
    virtual void handleEvent(ENTER_EVENT& event, Boolean* is_op_completed);
    virtual void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed);
    virtual void handleEvent(EXIT_EVENT& event, Boolean* is_op_completed);
    virtual void handleEvent(UP_EVENT& event, Boolean* is_op_completed);
    virtual void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed);

    // A copy is recorded through duplicate; inside a duplication pass an
    // operation already copied is answered with *is_new FALSE. -3 here.
    virtual void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new);

    // After a recorded perform: an op holding a mask attenuator of its own
    // lets go of it. Nothing here.
    virtual void releaseMaskAttenuator() {}
    // A picture rotation recorded right after another one: the earlier
    // record (this) takes the later one's angle in addition to its own.
    // Nothing here.
    virtual void addTurnOf(BRED_OP* later) { (void)later; }

    // ----- Brush settings (brush-driven operations); -3 here
    virtual ATTENUATOR* attenuatorPtr();
    virtual void setAttenuator(ATTENUATOR* attenuator);
    virtual Otype SCPixelType();
    virtual void setSCPixelType(Otype type);
    virtual void viewDefaultBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c);
    virtual void viewUserBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c);
    virtual void setUserBrush(std::int16_t a, std::int16_t b, std::int16_t c);
    virtual void viewDefaultOpacity(float* opacity_ptr);
    virtual void viewUserOpacity(float* opacity_ptr);
    virtual void setUserOpacity(float opacity);
    virtual void viewDefaultSpacing(std::int32_t* spacing_ptr);
    virtual void viewUserSpacing(std::int32_t* spacing_ptr);
    virtual void setUserSpacing(std::int32_t spacing);
    virtual Boolean viewPresetFlag() { return FALSE; }
    virtual Boolean isEquivalent(const BRED_OP* other) { (void)other; return TRUE; }
    // Copies the name and the flags word into other's body; operations with
    // parameters copy those too.
    virtual void copyTo(BRED_OP* other);
    virtual Boolean hasToolSettings() { return FALSE; }
    virtual void applyDeferredTransform() {}
    // The display reduction factor (brush-driven and raster operations).
    virtual void setScaleFactor(int factor) { (void)factor; }
    // Keyframe interpolation of animatable parameters: FALSE here.
    virtual Boolean interpolateObjects(PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b, float t);
    // TRUE when the operation's entity is in both files and b holds a later
    // version of it than a. Operations with animatable parameters also mark
    // what changed in the caller's record (nothing here).
    virtual Boolean isNewerIn(CHANGE_RECORD& record, PERS_OBJECT_FILE* a, PERS_OBJECT_FILE* b);

    // ----- What the picture tree asks of a recorded operation. The answers
    // here are those of a plain operation; each operation overrides its own.

    // TRUE when the operation erases (the eraser answers its flag).
    virtual Boolean isErasing() { return FALSE; }
    // FALSE for the operations that take pixels from elsewhere (clip, clone,
    // reveal, lens transform and their low-resolution forms): a lens given a
    // copy of the operation may keep its cached raster only when TRUE.
    virtual Boolean isCacheable() { return TRUE; }
    // TRUE when the operation covers the whole picture when it has no box.
    virtual Boolean isUnbounded() { return FALSE; }
    // TRUE when any change inside the operation's area changes all of it.
    virtual Boolean dependsOnWholeRegion() { return FALSE; }
    // TRUE when an unbounded operation of this kind draws over the whole area
    // being replayed.
    virtual Boolean rendersWholeArea() { return FALSE; }
    // The operation's box, how far it reaches beyond it (border) and the
    // margin that stands for a box when it has none: the empty box and 0s,
    // then -3 here.
    virtual void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra);
    // Lets an operation that keeps a source shape follow a new region.
    virtual void updateSrcShape(GEOM_COMP* shape, BBOX* box) { (void)shape, (void)box; }
    // The operation's shape (null when it has none).
    virtual void viewOpShape(GEOM_COMP** out) { *out = nullptr; }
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
    // A Boolean query of the framework: FALSE here and in the shape tools;
    // the freehand region tool answers TRUE.
    virtual Boolean isRegionTool() { return FALSE; }
    // Whether performing the operation edits the picture: FALSE here; the
    // shape tools answer TRUE.
    virtual Boolean isEditing() { return FALSE; }
    // Called by GEOM_OP when the working shape reports completion.
    virtual void noteConstructionEnd() {}
    // Called by GEOM_OP after an event whose handling failed (the failure
    // stays on the status stack): nothing here.
    virtual void noteConstructionFailure() {}
    // The drag and release handlers through which events are passed on to
    // another operation (the pan tool): -3 in the base.
    virtual void handleEvent(DRAG_EVENT& event, BRED* bred, Boolean* is_op_completed);
    virtual void handleEvent(UP_EVENT& event, BRED* bred, Boolean* is_op_completed);

    // ----- What the walks of a graphic ask of each op (the transforms,
    // masks and the Flash script of graphic_transforms.cpp and
    // graphic_script.cpp; the base answers are in op_walk_slots.cpp).

    // The op's mask brought up to date after a deferred change: nothing here.
    virtual void refreshMask() {}
    // Before the frames of a Flash export: an effect op sets FLAG_EFFECT of
    // its graphic's shape record, a raster op FLAG_RASTER (TRUE when a bit
    // was set); any other op changes nothing.
    virtual Boolean prepareScript(class FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to);
    // The op's part of a later frame of the export: nothing here.
    virtual void updateScriptFrame(class FLASH_SHAPE* shape, PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
        (void)shape, (void)from, (void)to, (void)t;
    }
    // What a graphic's transform record asks of a lens-transform op (class
    // id 269): its flips, factors and angle (radians, the op's sense), given
    // in this order.
    struct LENS_TRANSFORM_STEP {
        std::uint8_t flip_horizontal = 0;
        std::uint8_t flip_vertical = 0;
        float x_factor = 1.0f;
        float y_factor = 1.0f;
        float angle = 0.0f;
    };
    // The lens-transform op's own step of a transform record: scaled, flipped
    // and turned about the anchor, moved by offset, its source moved by
    // source_offset. -3 here: only that op provides it.
    virtual void scaleAndOffset(OP_RASTER_MGR* mgr, const LENS_TRANSFORM_STEP& step, const FLOAT_POINT& anchor,
                                const FLOAT_POINT& offset, const FLOAT_POINT& source_offset);
    // A paint or line-tool op's brush, opacity and fill colour (owned by the
    // op; either pointer may come back null). -3 here.
    virtual void viewPaintParams(class GEOM_INTERP** brush, float* opacity, class COLOR** colour);
    // A border fill's band widths inside and outside the lens edge. -3 here.
    virtual void viewBorderWidths(float* inner, float* outer);

protected:
    BRED* controller_ = nullptr;  // not owned
    PICTURE* picture_ = nullptr;  // not owned
};

// The display name of an operation kind: the texts of kinds 0 to 109 (79 and
// 91 as 72; 6, 7 and 39 after whether the brush interpreter is a fill one);
// an empty text for any other kind and for 48 and 56, whose operations name
// themselves.
const char* opKindName(std::int32_t kind, Boolean fill_interp = FALSE) noexcept;

inline constexpr Status_Code BRED_BROWSE_ONLY = 6900;
inline constexpr const char* MSG_BRED_BROWSE_ONLY = "Sorry! Cannot edit through a browser.";
inline constexpr Status_Code BRED_BAD_SELECTION_MODE = -6900;
inline constexpr const char* MSG_BRED_BAD_SELECTION_MODE = "Invalid selection mode.";
inline constexpr std::int16_t OP_KIND_ROTATE_PICTURE = 49;

// The edit controller of a picture window: it receives the window's input
// events and hands them to the operation in progress, starts and ends that
// operation, refuses edits in a window opened for browsing only, and records
// each finished operation into the picture. Menu commands reach the same
// recording through perform.
//
// Events. A press, a motion or a key while idle starts an op: the session's
// current tool becomes the current op (a press with Alt held takes its
// alternate op); an op that modifies the picture is refused in a
// browse-only window (6900), else it acquires its data and the picture
// takes its undo checkpoint (softCommit). While active, every event is
// forwarded: its position is scaled from window to picture pixels (the
// canvas's zoom factor), the op's handler runs, and when the op reports
// completion _endOp records it. A failure anywhere in the forwarding
// releases the op's data, drops the op and leaves the controller idle and
// completed (for a release of a modifying op, the picture is rebuilt from
// its op layers first, so that partial pixels go).
class BRED : public CANVAS_WINDOW {
public:
    explicit BRED(PICTURE* picture = nullptr, Boolean browse_only = FALSE) noexcept
        : CANVAS_WINDOW(nullptr, nullptr), picture_(picture), browse_only_(browse_only) {}
    // The controller of a window's pane showing a document (its picture);
    // the pane and the document point back at it until it is deleted.
    // When the pane gives no canvas of its own but a canvas size, the
    // controller's window shows the picture on a canvas of its own
    // (setBaseRendLayer, centred).
    BRED(CanvasPane* pane, CanvasDoc* document, Boolean browse_only);
    ~BRED() override;
    BRED(const BRED&) = delete;
    BRED& operator=(const BRED&) = delete;

    PICTURE* viewPicture() const noexcept { return picture_; }
    Boolean isBrowseOnly() const noexcept { return browse_only_; }
    // The window's canvas (not owned; null: none, zoom level 0).
    Q418_CANVAS* viewCanvas() const noexcept { return canvas_; }
    void setCanvas(Q418_CANVAS* canvas) noexcept { canvas_ = canvas; }
    // Integer display reduction (1 - n for zoom level n < 0, else 1) and
    // magnification (n + 1 for n >= 0, else 1 / (1 - n)).
    std::int32_t viewScaleFactor() const noexcept;
    float viewZoomScale() const noexcept;

    // The window's events (failures stay on the status stack).
    void handleEvent(AUX_EVENT& event) override;
    void handleEvent(MOTION_EVENT& event) override;
    void handleEvent(VL_KEY_EVENT& event) override;
    void handleEvent(MULTI_CLICK_EVENT& event) override;
    void handleEvent(ENTER_EVENT& event) override;
    void handleEvent(DRAG_EVENT& event) override;
    void handleEvent(EXIT_EVENT& event) override;
    void handleEvent(UP_EVENT& event) override;
    void handleEvent(DOWN_EVENT& event) override;

    // Performs a non-interactive op on the picture and records it (the op
    // stays the caller's). A modifying op takes the picture's undo
    // checkpoint first, unless the controller is already performing or
    // handling an op: a nested perform belongs to the same undo step. The
    // record goes into the picture current after the op, except for a
    // whole-picture op (whose result is a new picture): its record goes on
    // the own list of the controller's picture.
    void perform(BRED_OP* op);
    // Records an op into the picture after the selection's mode: nothing
    // selected, a copy on a new RTOP (a whole-picture op: on the picture's
    // own op list); a region, a copy on a new lens made from it, which
    // becomes the selection; lenses and groups, a copy on each. Another mode
    // reports -6900.
    void _record(BRED_OP* op);
    // Ends the op in progress (only while active): a recordable op is
    // recorded, the picture and the cursors are refreshed, the op releases
    // its data and the controller is idle.
    void _endOp();

    // The op receiving this window's events (not owned), whether an op is in
    // progress, and whether the current op reported completion.
    BRED_OP* current_op = nullptr;
    Boolean op_in_progress = FALSE;
    Boolean op_completed = FALSE;
    // The alternate op was taken for the current press.
    Boolean alternate_taken = FALSE;
    // The pane's op-completed flag (the window releases the mouse capture),
    // handed to the pane when there is one.
    Boolean pane_op_completed = FALSE;
    void setPaneOpCompleted(Boolean completed);

    // Set by each successful recording: whether the op recorded was a
    // picture rotation.
    static Boolean last_recorded_was_rotation;

private:
    // Starts an op for a press (alternate allowed), a motion or a key (no
    // browse test); FALSE when the event must not be forwarded.
    Boolean startOp(Otype event_type, Q418_EVENT& event, const char* location);
    // A press, motion or key: starts an op while idle, then forwards.
    void startAndForward(Otype event_type, Q418_EVENT& event, const char* location);
    // While an op is in progress: forwards the event (TRUE), else FALSE.
    Boolean forwardWhileActive(Otype event_type, Q418_EVENT& event);
    // Scales and forwards one event to the current op's handler.
    void forwardEvent(Otype event_type, Q418_EVENT& event);
    // The abort shared by every failure path: the op's data released, the
    // controller idle and completed, the session's op cleared.
    void abortOp();
    void scaleEvent(Q418_EVENT& event) const noexcept;
    // The mode 0 recording of a whole-picture op on the picture's op list.
    void recordOnOpList(PICTURE* picture, BRED_OP* op);
    // ----- Recording on lenses and group members (bred_record.cpp).
    //
    // One selected lens (mode 2): the op is recorded on the lens (copy C).
    // With updates suspended the box C affects is noted over the lens.
    // Otherwise O is where the graphics above the lens cover it (over the
    // box C affects while the lens's cache is not usable, else over the
    // lens's rendered box); a disabled lens takes the box C affects for O.
    // When O is not empty the change is noted over O (over the area the
    // cache keeps while the cache is usable), the area is updated under the
    // progress display, and the lens's region box grown by the rendered
    // area goes to the region layer's damage. When O is empty the cache is
    // updated over the box C affects (after the fast-mode step in fast
    // mode).
    //
    // One group (mode 3), several lenses and groups (mode 4): every member
    // of the selected groups, then (mode 4) every selected lens, records the
    // op. An area-wide op notes the selection's float box (truncated) over
    // each item, except over group members in mode 4. With updates
    // suspended each item notes the box its copy affects. Otherwise O is the
    // item's region box when the selected items overlap one another
    // (SELECTION::viewMembersOverlap), else where the graphics above cover it as
    // in mode 2; the item's region box joins the damage box RB. O empty: the
    // cache is updated over the box the copy affects in fast mode (which
    // also grows the op layer's fast-mode box), else over nothing. O not
    // empty: the change is noted over O (the cached area while the cache is
    // usable). The areas noted (render and show boxes) are united and
    // updated once at the end under the progress display; RB grown by the
    // render box goes to the region layer's damage. The lists' cursors are
    // kept.
    void recordOnLens(PICTURE* picture, LENS* lens, BRED_OP* op, OP_RASTER_MGR* mgr);
    void recordOnItems(PICTURE* picture, SELECTION* selection, BRED_OP* op, OP_RASTER_MGR* mgr, std::int16_t mode);
    // Updates the area (render box r, show box s) under the progress
    // display and adds damage grown by r to the region layer's.
    void updateRecordedArea(PICTURE* picture, BRED_OP* op, BBOX& r, BBOX& s, BBOX damage);
    // ----- end of the recording on lenses and group members

    PICTURE* picture_;
    Boolean browse_only_;
    CanvasPane* pane_ = nullptr;     // not owned
    CanvasDoc* document_ = nullptr;  // not owned
    Q418_CANVAS* canvas_ = nullptr;
    Boolean cursor_refresh_pending_ = FALSE;

    // ----- The display side (bred_display.cpp): the canvas layers, the
    // window's cursor and the fast-mode recording step.
    //
    // Canvas layers. A controller made for a pane asks the pane to show its
    // picture (CanvasPane::attachPicture); when that gives a canvas, the
    // controller becomes its window's controller on that canvas and asks it
    // for a canvas layer of the picture's region, reveal and lens preview
    // layers, in that order (each only when the picture has it). The
    // destructor removes the reveal, region and lens preview canvas layers
    // from that canvas, each only when present. A controller made for a
    // picture alone (or given a canvas later through setCanvas) asks for no
    // canvas layer: its layers are absent, answer FALSE and ignore
    // activation.
    //
    // Cursor. An ENTER_EVENT while idle sets the window's cursor for the op
    // it chose; an EXIT_EVENT while idle, or one that ended the op, resets
    // it (no op). Both go to the session's cursor manager, which hands the
    // window its cursor (SESSION::viewCursorManager), and to the
    // application's cursor service when it has one
    // (SESSION::viewCursorService).
    //
    // Fast mode. While the picture is in fast mode (and its updates are not
    // suspended), recording an op on a new RTOP or on the one selected lens
    // with damage D runs the fast-mode step, with E the canvas's visible
    // box (empty without a canvas) and F its pending repaint box:
    //  1. the current op layer's fast-mode box grows to include D;
    //  2. an area-wide op: D is noted (not cut to the window) and updated;
    //  3. else a brush-driven op whose brush is a brush interpreter (801):
    //     F clipped to E, when not empty, is noted and updated; F is reset;
    //     on an RTOP the clipped F then stands for D;
    //  4. else, when D does not lie wholly inside E: D is clipped to E and
    //     the picture is marked partially updated.
    // The graphic's cache then keeps the display pixels of D (fast mode
    // limits a cache to the damage given). On the selected lens D is the
    // box the new copy affects, and the step is taken only when no graphic
    // above the lens covers that part (see the recording on lenses above).
public:
    Boolean isRegionLayerActive() const noexcept;
    Boolean isRevealLayerActive() const noexcept;
    Boolean isLensPreviewLayerActive() const noexcept;
    // Switch the canvas layer on (it asks its render layer for the visible
    // box's pixels) or off; nothing for an absent layer.
    void activateRegionLayer();
    void deactivateRegionLayer();
    void activateRevealLayer();
    void deactivateRevealLayer();
    void activateLensPreviewLayer();
    void deactivateLensPreviewLayer();
    // The canvas's visible picture box (empty without a canvas).
    void viewVisibleBBox(BBOX& box) const noexcept;
    // The canvas layers asked for at construction (null: absent).
    class CANVAS_LAYER* viewRegionCanvasLayer() const noexcept { return region_cv_layer_; }
    CANVAS_LAYER* viewRevealCanvasLayer() const noexcept { return reveal_cv_layer_; }
    CANVAS_LAYER* viewLensPreviewCanvasLayer() const noexcept { return lens_preview_cv_layer_; }

private:
    // Construction step 3 on the canvas given, and the destructor's removal.
    void addCanvasLayers(Q418_CANVAS* canvas);
    void removeCanvasLayers() noexcept;
    // The window's cursor for an op (null: reset).
    void setCursorFor(BRED_OP* op);
    // The fast-mode step above on damage d of graphic g, which recorded op
    // as copy (null: unknown; the brush is looked for on either); on_rtop:
    // mode 0. *handled: the step noted and updated the area itself (steps 2
    // and 3).
    void fastModeStep(PICTURE* picture, GRAPHIC* g, BRED_OP* op, BRED_OP* copy, BBOX& d, Boolean on_rtop,
                      Boolean* handled);

    Q418_CANVAS* layer_canvas_ = nullptr;  // the canvas holding the layers below
    CANVAS_LAYER* region_cv_layer_ = nullptr;
    CANVAS_LAYER* reveal_cv_layer_ = nullptr;
    CANVAS_LAYER* lens_preview_cv_layer_ = nullptr;
    // ----- end of the display side
};

// The session's controllers: the list owns those added to it.
//  - countBredsOnPicture: how many show the given controller's picture.
//  - closeBredsOfPicture: every controller of the picture leaves the list
//    and is deleted; after each, unless the application suppresses it, the
//    picture is closed once (for browsing when it is not open for
//    editing). At the end, a picture made in this session and no longer
//    open has its file removed.
//  - closeBred: with two or more controllers on its picture, this one
//    leaves and is deleted; otherwise every controller of the picture is
//    closed as above. Then a mask scene, or a picture made in this
//    session, leaves the session's source slots; a mask scene is deleted,
//    and its source picture too (files first) once no longer open; a
//    picture made in this session is deleted once no longer open. Only a
//    picture the session holds (adopted, or in its picture cache without
//    users) is ever deleted, the session giving it up first; any other
//    picture stays its owner's.
class BRED_LIST : public LINKED_LIST {
public:
    BRED_LIST() = default;
    ~BRED_LIST() override;
    std::int32_t countBredsOnPicture(BRED* bred);
    void closeBredsOfPicture(PICTURE* picture);
    void closeBred(BRED* bred);

    // Set by the application's main window while closing must not close
    // pictures (process-wide).
    static Boolean close_suppressed;
};

class GEOM_OP : public BRED_OP {
public:
    static constexpr Otype CLASS_ID = 281;

    // A new operation in no file with the GEOM_OP layout (281, 44, 8).
    GEOM_OP();
    // The layout given (the tools: class id 0 of transient objects).
    explicit GEOM_OP(const ImplConstr& ic);
    ~GEOM_OP() override;

    // The handlers of the nine event types route the event to the working
    // shape (_handleEvent); a press without a working shape first starts a
    // construction with the controller given.
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(EXIT_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(ENTER_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(VL_KEY_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(MOTION_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(AUX_EVENT& event, Boolean* is_op_completed) override;
    using BRED_OP::handleEvent;

    // Routes one input event of the given type to the working shape (an
    // event of type 7 must be a VL_KEY_EVENT record); bred is the controller
    // a press starts a construction for.
    void _handleEvent(Otype event_type, Q418_EVENT& event, BRED* bred, Boolean* is_op_completed_ptr);

    // ----- Construction hooks (nothing here)
    // The first press of a gesture: the subclass makes the working shape and
    // stores it through shape_ptr (null: nothing to construct, the gesture
    // ends).
    virtual void noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape_ptr);
    // After an event that did not complete the shape, when the shape asks
    // for live updates or the op paints the shape as it grows.
    virtual void noteConstructionStep() {}
    // TRUE when the op paints its shape while it is drawn (asked at the
    // press, once the shape is made); FALSE here.
    virtual Boolean paintsWhileConstructing() const { return FALSE; }

    GEOM_COMP* viewShape() const noexcept { return shape_; }
    BRED* viewBred() const noexcept { return controller_; }
    // The leading word and truncated position of the last event handled
    // (motion events are not kept).
    std::int16_t viewEventWord() const noexcept { return event_word_; }
    std::int32_t viewEventX() const noexcept { return event_x_; }
    std::int32_t viewEventY() const noexcept { return event_y_; }
    Boolean isLiveUpdate() const noexcept { return live_update_; }

    // The modifiers of the press that started the current interaction:
    // Shift when either code is 16, the marked event when the first code is
    // -1 (the shape tools' Alt).
    static Boolean press_shift;
    static Boolean press_alt;

protected:
    // Forgets the working shape (deleted unless a subclass took it), the
    // picture and the controller.
    void forgetShape() noexcept;

    GEOM_COMP* shape_ = nullptr;  // owned until construction ends

private:
    // The failure step: the subclass's failure hook on a level of its own,
    // the cursors when the construction had ended, then the op is idle.
    void failConstruction(Boolean ended);

    std::int16_t event_word_ = 0;
    std::int32_t event_x_ = 0;
    std::int32_t event_y_ = 0;
    Boolean live_update_ = FALSE;
};

// The view tools (ZOOM_IN_OP, ZOOM_OUT_OP, PAN_OP) are in
// engine/model/ops/zoom_ops.h.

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
