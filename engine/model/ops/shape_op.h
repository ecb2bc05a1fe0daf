// The operations of the shape tools (declared after the operation framework,
// engine/model/ops/bred_op.h, which includes this header).
#pragma once

#include <cstdint>

#include "engine/model/ops/bred_op.h"

class CONTROLLED_CUR;
class CONTROLLED_STR;

// Kind codes of the shape tools.
inline constexpr std::int16_t OP_KIND_POLYCUR = 68;
inline constexpr std::int16_t OP_KIND_POLYGON = 69;
inline constexpr std::int16_t OP_KIND_POLYSTR = 70;

// Tool codes and option panes of the polygon and curve tools (1000 added
// opens the pane).
inline constexpr std::int32_t TOOL_CURVE = 141;
inline constexpr std::int32_t TOOL_POLYGON = 162;
inline constexpr const char* CURVE_OPTION_PANE = "OptionPane_Curve";
inline constexpr const char* POLYGON_OPTION_PANE = "OptionPane_Polygon";

// The shape tools: SHAPE_OP with the picture's selection and layers and its
// selection mode, POLYGON_OP building a working shape from a prototype and
// making the finished shape the picture's selection, and the polygon tool
// POLYSTR_OP (kind 70, a closed CONTROLLED_STR) and the curve tool
// POLYCUR_OP (kind 68, a closed CONTROLLED_CUR). The tools are transient
// operations (class id 0, body 44, links 8); the tool manager keeps one of
// each (codes 162 and 1162 the polygon tool with "OptionPane_Polygon", 141
// and 1141 the curve tool with "OptionPane_Curve").
//
// Modifiers are those of the press that started the drawing, read from the
// event's two codes only (GEOM_OP): Shift is a code 16, Alt a first code -1.
// At the press (POLYGON_OP::noteConstructionBegin) the selection is cleared
// unless exactly one of them was held over a selected region (mode 1) or
// lenses (mode 2); groups, mixtures and RTOPs (modes 3 to 5) are always
// cleared first, so that the drawing makes a new lens.
//
// The selection step (POLYGON_OP::_selectFinishedShape, bred_op_selection.cpp)
// takes the finished shape F, registered on the picture's rubber-band layer
// under the selection kind, and works by the selection's mode:
//   0, nothing selected: F becomes a new lens. When F's integer box is empty
//      or neither wider nor higher than one pixel, or F is a polyline of
//      fewer than three vertices, F is discarded (a click or a line selects
//      nothing; two knots of a curve may enclose an area). Otherwise a REGION around F is added to the region
//      layer, takes the session's anti-aliasing, is made into a lens of the
//      picture, the lens is selected (mode 2) and F's knots are hidden; F
//      stays on the rubber-band layer as the selection's outline. A failure
//      there clears the selection and the region layer and deletes the
//      region and F (unless the picture already made the lens, which then
//      keeps both).
//   1 (a region) and 2 (the first selected lens's region): F is added to the
//      region when Shift was held at the press, or Alt was not held and the
//      selection mode is not 3; otherwise it is cut out. A text region first
//      asks message 3000 (Cancel: F is discarded, nothing changes; Proceed:
//      the text is dropped). A mask shape gets F painted in or out through
//      the tool's fill interpreter and is condensed. A vertex shape (a lens,
//      or in mode 1 a region drawn as a shape: combined through its shape in
//      the same way) is combined with F through the loop calculus: shapes of
//      fewer than three vertices (composites aside) change nothing; nothing
//      left deletes the selection (a DELETE_OP through the session's current
//      window, one edit: the lens keeps its old shape and the picture keeps
//      the lens for an undo); otherwise the new shape replaces the old one
//      in the region and on the rubber-band layer and the old shape is
//      deleted. The damage
//      (F's box, for a vertex cut its overlap with the lens's box) widened by
//      the region goes to the region layer, and for a lens to the lens and
//      the picture. A region left without area deletes the selection. F is
//      discarded.
//   any other mode: -28702 "Invalid selection mode"; F is discarded.
// Whatever happens, F is this step's: after a failure (which stays on the
// status stack) it is taken off the rubber-band layer and deleted too, and
// the operation forgets its working shape and the picture's selection and
// layers.
class SHAPE_OP : public GEOM_OP {
public:
    // A transient operation: class id 0, body 44, links 8.
    SHAPE_OP();
    // The shape tools edit the picture.
    Boolean isEditing() override { return TRUE; }
    Boolean modifiesPicture() override { return TRUE; }
    // 1 as built; 3: a drawn shape is cut out unless Shift was held.
    std::int32_t selection_mode = 1;
    // Empties the picture's selection before a new shape replaces it. Mode
    // 0: nothing. Otherwise the rubber-band layer drops its selection
    // shapes, the region layer its regions and the selection is cleared
    // (notified); in mode 1 the selection's region and its shape are then
    // deleted. In mode 2 the first selection shape of the rubber-band layer
    // (the selected lens's outline) first has its knots hidden, so that the
    // lens's shape shows no knots when it is drawn again.
    void clearSelection();
    // Asks message 3000 (Proceed, Cancel) through the user prompt
    // (IUserPrompt: Ok is Proceed); *proceed := TRUE for Proceed. A run
    // with nobody to ask answers Cancel.
    void askTextLensConversion(Boolean* proceed);

protected:
    // Performs a DELETE_OP on the session's current window (the session
    // recovers from its failure): a selection left without area goes.
    static void deleteSelection();
    // The notes after a lens's region changed over the affected box: the
    // lens and its ops, then the picture's change bookkeeping and update.
    void noteLensRegionChanged(LENS* lens, BBOX& affected);
    // The picture's selection and layers, borrowed while a shape is drawn.
    void borrowPictureParts() noexcept;
    void forgetPictureParts() noexcept;

    SELECTION* selection_ = nullptr;
    REGION_LAYER* region_layer_ = nullptr;
    RBAND_REND_LAYER* rband_layer_ = nullptr;
};

class POLYGON_OP : public SHAPE_OP {
public:
    // Makes the fill interpreter (1 when memory runs out: the operation then
    // cannot change masks).
    POLYGON_OP();
    ~POLYGON_OP() override;
    std::int16_t viewKind() const override { return OP_KIND_POLYGON; }
    GEOM_COMP* prototype = nullptr;  // not owned
    // The working shape's construction-end hook, then it is hidden and
    // becomes the selection (_selectFinishedShape, location
    // "POLYGON_OP::noteConstructionEnd( )").
    void noteConstructionEnd() override;
    // After a failed event: the working shape (when there is one) runs its
    // construction-end hook, is taken off the rubber-band layer and deleted;
    // the operation forgets it, its window and picture and the picture's
    // selection and layers, ready for the next press. The selection is not
    // touched.
    void noteConstructionFailure() override;
    FILL_INTERP* viewFillInterp() const noexcept { return fill_; }

protected:
    // A duplicate of the prototype made ready for construction
    // (initForConstruction), anti-aliased as the session's preference says,
    // registered with the picture's rubber-band layer under kind 1. Before
    // it is registered the selection is cleared unless exactly one of Shift
    // and Alt was held at the press over a selected region or lens. -3
    // without a prototype; on failure the duplicate is deleted.
    void noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape_ptr) override;
    // The selection step (the top of this section) for the finished shape,
    // which it takes over; location names the reporting operation.
    void _selectFinishedShape(GEOM_COMP* finished, const char* location);

private:
    GEOM_COMP* prepareWorkingShape();
    // Each answers the shape still to be discarded (null: handed over).
    GEOM_COMP* makeNewLens(GEOM_COMP* finished, const char* location);
    GEOM_COMP* changeRegion(GEOM_COMP* finished, std::int16_t mode, const char* location);
    // A vertex region shape combined with the finished shape (damage is set
    // when it changed).
    enum class COMBINED { CHANGED, UNCHANGED, NOTHING_LEFT };
    COMBINED combineShapes(REGION* region, LENS* lens, GEOM_COMP* finished, bool add, BBOX& damage,
                           const char* location);
    // Takes a shape off the rubber-band layer and deletes it.
    void discard(GEOM_COMP* shape) noexcept;

    FILL_INTERP* fill_ = nullptr;  // owned
};

// The polygon tool: each press places a vertex of a closed CONTROLLED_STR,
// a double click, Enter or leaving the window finishes it.
class POLYSTR_OP : public POLYGON_OP {
public:
    // Its prototype is the process-wide closed polygon.
    POLYSTR_OP();
    ~POLYSTR_OP() override;
    std::int16_t viewKind() const override { return OP_KIND_POLYSTR; }
    // The tool manager's knot-editing operation (this one without a tool
    // manager or knot operation).
    BRED_OP* viewServingOp() override;
    // The one instance the tool manager works with, made on first use.
    static POLYSTR_OP* viewInstance();
    // The process-wide prototype: a closed CONTROLLED_STR in no file (class
    // id 14, body 72, links 16), made on first use.
    static CONTROLLED_STR* viewPrototype();
};

// The curve tool: each press places a vertex of a closed interpolating
// CONTROLLED_CUR, a double click or Enter finishes it.
class POLYCUR_OP : public POLYGON_OP {
public:
    POLYCUR_OP();
    ~POLYCUR_OP() override;
    std::int16_t viewKind() const override { return OP_KIND_POLYCUR; }
    BRED_OP* viewServingOp() override;
    static POLYCUR_OP* viewInstance();
    // A closed CONTROLLED_CUR in no file (class id 17, body 80, links 36).
    static CONTROLLED_CUR* viewPrototype();
};

// The operation of the shape lens tools that draw a copy of a template shape
// (circle, ellipse or regular polygon; kind 69): a POLYGON_OP whose shape to
// draw is a constrained copy of the template it is given. Each press writes
// whether Alt (either code 18) is held into byte 67 of the template's body
// (the analytic shapes' from-centre flag) before the press is routed.
class TEMPLATE_SHAPE_OP : public POLYGON_OP {
public:
    ~TEMPLATE_SHAPE_OP() override;
    std::int16_t viewKind() const override { return OP_KIND_TEMPLATE_SHAPE; }
    // The previous template goes; the shape's getConstrainedCopy (with
    // knots) becomes the template and the shape to draw.
    void setTemplateShape(GEOM_COMP* shape);
    GEOM_COMP* viewTemplate() const noexcept { return template_; }
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    using POLYGON_OP::handleEvent;

    static constexpr std::size_t ALT_BYTE_OFFSET = 67;

private:
    GEOM_COMP* template_ = nullptr;  // owned
};
