// TOOL_MANAGER: which tool is current (the operation that mouse events in
// every edit window drive), the variant the user chose, a temporary tool
// standing in for it, the option pane that belongs to it, and the brush
// choice, opacity and spacing handed over between the painting tools.
//
// Protocol:
//  1. The session makes one when it starts (its registered part) and owns
//     it; the constructor publishes it on the session (viewToolManager) and
//     its destructor takes it back, so the session answers null after it.
//     The tool manager owns no operation of a built class: every tool is one
//     of the session's cached operations (or a process-wide tool instance).
//  2. Tool codes 131..181 choose a row of the tool table (viewToolRow); code
//     + 1000 chooses the same row with its extra "+1000" actions and without
//     recording the code. Any other code, and the rows without a tool,
//     request "OptionPane_None" and leave the current tool as it is.
//  3. selectTool, in order: (1) the code already current does nothing;
//     (2) the temporary tool is popped; (3) the current picture hides its
//     selected shapes (not for 143 and 1143); (4) the current window hides
//     its tool outline (not for 170, 171, 1170, 1171); (5) previous_tool
//     follows current_tool unless it is the Bezier tool and the current
//     tool pans or zooms; (6) the row's tool becomes current, its extra
//     actions run and its option pane is requested; (7) the Bezier tool
//     finishes a curve under construction unless the change is a detour
//     between it and the pan or zoom tools; (8) the code is recorded, the
//     settings exchanged (applyToolSettings) and the cursors refreshed.
//     (9) A failure stays for the caller; the cursors are refreshed and the
//     session's tool flag cleared on a level of their own.
//  4. applyToolSettings saves the brush settings into the tool being left
//     and loads the tool taken up's own values into them, as far as its kind
//     allows (viewSheetState); only tools that pass the painting test
//     (BRED_OP::isBrushDriven) or have kind 57 exchange values, and kind 57
//     never exchanges opacity. Any failure stops it; applied_tool then keeps
//     its old value.
//  5. Option panes and the brush settings are reached through the session's
//     tool UI (SESSION::viewToolUi, engine/model/session/brush_services.h).
//     A pane name goes out as bytes with a one-byte length prefix.
//  6. Rows whose operation class is not built yet are marked as stand-ins:
//     their getter's object is used when its maker is registered, else a
//     kind-only TOOL_STAND_IN_OP of the tool manager's own with the row's
//     kind code and painting-test answer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/foundation/core/engine_types.h"
#include "engine/model/ops/area_op.h"
#include "engine/model/ops/bred_op.h"

class BRED;
class BrushPaletteService;
class GEOM_COMP;

// Tool codes the tool manager and its callers name.
inline constexpr std::int32_t TOOL_CODE_FIRST = 131;
inline constexpr std::int32_t TOOL_CODE_LAST = 181;
inline constexpr std::int32_t TOOL_CODE_EXTRA = 1000;
inline constexpr const char* NO_OPTION_PANE = "OptionPane_None";
inline constexpr const char* PAINT_OPTION_PANE = "OptionPane_Paint";
// Kind codes the tool manager branches on.
inline constexpr std::int16_t OP_KIND_PAINT = 39;
inline constexpr std::int16_t OP_KIND_STROKE_EFFECT = 56;

// The operations the tools use. TOOL_OP_SOURCE names where each comes from.
enum class TOOL_OP : std::uint8_t {
    NONE,
    SELECT, CURVE, POLYSTR, KNOT, BEZIER,
    AREA, BUCKET, CLONE, COLOR_BRUSH, COLOR_SPREAD, BRIGHTEN, DARKEN, STROKE_EFFECT, STROKE_EFFECT_2,
    STROKE_EFFECT_3, TEMPLATE_SHAPE, ERASE, COLOR_PICK, REVEAL, FREESTR, LINE_TOOL, GROW, ZOOM_IN, ZOOM_OUT,
    NEON_BRUSH, OPACITY_SPREAD, PAN, PAINT, PERSPECTIVE, POSTERIZE, ROTATE, SCALE, SHARPEN, BLUR, SHEAR,
    DEFINE_TEXT, CONVERT_TO_BW, MOVE, WATER, TWIRL, SMUDGE,
    COUNT
};
inline constexpr std::size_t TOOL_OP_COUNT = static_cast<std::size_t>(TOOL_OP::COUNT);

// Where an operation comes from: the session's cached object of a getter
// (engine/model/session/cached_objects.h) or, for the shape tools, their
// process-wide instance; stand_in: the class is not built yet.
struct TOOL_OP_SOURCE {
    TOOL_OP op;
    const char* getter;    // the cached-object getter, or the instance's name
    std::int16_t kind;     // the kind code the operation reports
    Boolean painting;      // its painting-test answer
    Boolean stand_in;      // TRUE: not built yet (a stand-in answers)
};

// One row of the tool table: a code, its option pane and its tool (the
// second tool of rows with a mode: 142, 156 and 172).
struct TOOL_ROW {
    std::int32_t code;
    const char* pane;
    TOOL_OP tool;
    TOOL_OP mode_tool;
};

// The rows 131..181 in order, and the source of every operation.
const std::array<TOOL_ROW, TOOL_CODE_LAST - TOOL_CODE_FIRST + 1>& viewToolTable() noexcept;
const TOOL_OP_SOURCE& viewToolOpSource(TOOL_OP op) noexcept;
// The row of a code (code or code - 1000 in 131..181); null for any other.
const TOOL_ROW* viewToolRow(std::int32_t tool_code) noexcept;
// The brush-sheet state of a kind and what it hands over (the tool's
// painting-test answer decides only the state of kinds without a line).
struct SHEET_STATE {
    std::int16_t state;  // 0 brush, opacity, spacing; 1 none; 2 brush, spacing; 3 opacity; 4 opacity, spacing
    Boolean brush;
    Boolean opacity;
    Boolean spacing;
};
SHEET_STATE viewSheetState(std::int16_t kind, Boolean painting) noexcept;

// The kind-only operation of a tool whose class is not built yet: it
// reports the row's kind and painting-test answer and keeps the brush,
// opacity and spacing handed to it ((4, 0, 2), 1.0 and 25 when made).
class TOOL_STAND_IN_OP : public BRED_OP {
public:
    TOOL_STAND_IN_OP(std::int16_t kind, Boolean painting) noexcept : kind_(kind), painting_(painting) {}
    std::int16_t viewKind() const override { return kind_; }
    Boolean isBrushDriven() override { return painting_; }
    void viewUserBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) override;
    void setUserBrush(std::int16_t a, std::int16_t b, std::int16_t c) override;
    void viewUserOpacity(float* opacity) override { *opacity = opacity_; }
    void setUserOpacity(float opacity) override { opacity_ = opacity; }
    void viewUserSpacing(std::int32_t* spacing) override { *spacing = spacing_; }
    void setUserSpacing(std::int32_t spacing) override { spacing_ = spacing; }
    BRED_OP* viewEffectOp() override { return effect_op_; }
    void setEffectOp(BRED_OP* op, Boolean own_settings) override {
        effect_op_ = op;
        (void)own_settings;
    }

private:
    std::int16_t kind_;
    Boolean painting_;
    std::int16_t brush_[3] = {4, 0, 2};
    float opacity_ = 1.0f;
    std::int32_t spacing_ = 25;
    BRED_OP* effect_op_ = nullptr;
};

class TOOL_MANAGER {
public:
    // The Select tool current, every other pointer null; published on the
    // session (when there is one).
    TOOL_MANAGER();
    // Releases nothing but its stand-ins; the session forgets it.
    virtual ~TOOL_MANAGER();
    TOOL_MANAGER(const TOOL_MANAGER&) = delete;
    TOOL_MANAGER& operator=(const TOOL_MANAGER&) = delete;

    // Makes the tool of a code current (protocol 3). Leaves the failures of
    // the operations it calls; 1 when a tool cannot be made.
    void selectTool(std::int32_t tool_code);
    // Makes op current under a code of the caller's own (no row): only the
    // Bezier hand-over of selectTool runs, then the code is recorded.
    void selectTool(std::int32_t tool_code, BRED_OP* op);
    // current_tool := op; "OptionPane_Paint" requested for kind 39,
    // "OptionPane_Select" otherwise. Nothing else of selectTool.
    void setCurrentTool(BRED_OP* op);
    // Exchanges the brush settings between the tool last applied and the
    // current tool (protocol 4).
    void applyToolSettings();
    // A window closes: the clone and then the reveal operation drop what
    // they keep for it (the first failure stops). Null: nothing.
    void noteBredClosed(BRED* bred);
    // The current picture changed: a current clone tool (kind 4, the
    // low-resolution variant too) gives way to the session's CLONE_OP.
    void noteCurrentPicture();
    // A temporary tool: op (not the current tool, not null) made current,
    // the current one kept (a tool kept before is forgotten); the pop puts
    // the kept tool back. Without a kept tool the pop changes nothing.
    void pushTemporaryTool(BRED_OP* op);
    void popTemporaryTool();

    // Mode setters: each stores its mode and makes the matching tool
    // current at once (no pane, no exchange, no cursors); the ellipse mode
    // only sets the template shape (the circle for 1, else the ellipse).
    void setDarkenMode(std::int16_t mode);
    void setBlurMode(std::int16_t mode);
    void setZoomOutMode(std::int16_t mode);
    void setEllipseMode(std::int16_t mode);

    // The session's operation of each tool (null with 1 reported when it
    // cannot be made).
    BRED_OP* viewToolOp(TOOL_OP op);
    BRED_OP* viewAreaOp() { return viewToolOp(TOOL_OP::AREA); }
    BRED_OP* viewBlurOp() { return viewToolOp(TOOL_OP::BLUR); }
    BRED_OP* viewBrightenOp() { return viewToolOp(TOOL_OP::BRIGHTEN); }
    BRED_OP* viewBucketOp() { return viewToolOp(TOOL_OP::BUCKET); }
    BRED_OP* viewConvertToBwOp() { return viewToolOp(TOOL_OP::CONVERT_TO_BW); }
    BRED_OP* viewColorBrushOp() { return viewToolOp(TOOL_OP::COLOR_BRUSH); }
    BRED_OP* viewCloneOp() { return viewToolOp(TOOL_OP::CLONE); }
    BRED_OP* viewDarkenOp() { return viewToolOp(TOOL_OP::DARKEN); }
    BRED_OP* viewGrowOp() { return viewToolOp(TOOL_OP::GROW); }
    BRED_OP* viewBezierToolOp() { return viewToolOp(TOOL_OP::BEZIER); }
    BRED_OP* viewMoveOp() { return viewToolOp(TOOL_OP::MOVE); }
    BRED_OP* viewOpacitySpreadOp() { return viewToolOp(TOOL_OP::OPACITY_SPREAD); }
    BRED_OP* viewPaintOp() { return viewToolOp(TOOL_OP::PAINT); }
    BRED_OP* viewPosterizeOp() { return viewToolOp(TOOL_OP::POSTERIZE); }
    BRED_OP* viewRevealOp() { return viewToolOp(TOOL_OP::REVEAL); }
    BRED_OP* viewRotateOp() { return viewToolOp(TOOL_OP::ROTATE); }
    BRED_OP* viewScaleOp() { return viewToolOp(TOOL_OP::SCALE); }
    BRED_OP* viewSelectOp() { return viewToolOp(TOOL_OP::SELECT); }
    BRED_OP* viewSharpenOp() { return viewToolOp(TOOL_OP::SHARPEN); }
    BRED_OP* viewWaterOp() { return viewToolOp(TOOL_OP::WATER); }
    BRED_OP* viewZoomInOp() { return viewToolOp(TOOL_OP::ZOOM_IN); }
    // The knot-editing operation that serves the shape tools: the one set
    // here, or the knot tool once code 143 has chosen it (null before).
    BRED_OP* viewKnotOp() const noexcept { return knot_op_; }
    void setKnotOp(BRED_OP* op) noexcept { knot_op_ = op; }

    // The members.
    BRED_OP* viewPreviousOp() const noexcept { return previous_tool_; }
    BRED_OP* viewCurrentOp() const noexcept { return current_tool_; }
    BRED_OP* viewAppliedOp() const noexcept { return applied_tool_; }
    BRED_OP* viewKeptOp() const noexcept { return kept_tool_; }
    std::int32_t viewCurrentCode() const noexcept { return current_code_; }
    std::int16_t viewDarkenMode() const noexcept { return darken_mode_; }
    std::int16_t viewBlurMode() const noexcept { return blur_mode_; }
    std::int16_t viewEllipseMode() const noexcept { return ellipse_mode_; }
    std::int16_t viewZoomOutMode() const noexcept { return zoom_out_mode_; }
    // Written directly by the rectangle option pane.
    std::int16_t polygon_sides = 4;
    Boolean polygon_star = FALSE;
    float polygon_star_depth = 0.0f;

private:
    // Step 6 of selectTool for a row with a tool; FALSE when it failed.
    bool chooseRowTool(const TOOL_ROW& row, std::int32_t tool_code);
    // Steps 5 and 7: the Bezier hand-over.
    void handOverBezier();
    void requestPane(const char* name, BRED_OP* op);
    // The failure path of selectTool.
    void failSelection();
    // The template-shape tool given a template shape (getter of the shape).
    void setTemplateShape(const char* shape_getter);
    BrushPaletteService* viewToolUi();

    BRED_OP* previous_tool_ = nullptr;
    BRED_OP* current_tool_ = nullptr;
    BRED_OP* applied_tool_ = nullptr;
    BRED_OP* kept_tool_ = nullptr;
    std::int32_t current_code_ = 0;
    std::int16_t darken_mode_ = 0;
    std::int16_t blur_mode_ = 0;
    std::int16_t ellipse_mode_ = 0;
    std::int16_t zoom_out_mode_ = 0;
    BRED_OP* knot_op_ = nullptr;
    // The stand-ins of the operations not built yet, made on first use.
    std::array<std::unique_ptr<TOOL_STAND_IN_OP>, TOOL_OP_COUNT> stand_ins_;
};

// Registers the session's maker of the tool manager (a part made by the
// session's second stage) unless a maker is registered already.
void registerToolManagerPart() noexcept;

// What the Effect Brush's first carried operation (the session's twirl) is
// set to before the stroke operation takes it: the effects layer, which
// builds the twirl, registers the setter (nothing happens without one).
using EFFECT_BRUSH_START = void (*)(BRED_OP* twirl);
void setEffectBrushStart(EFFECT_BRUSH_START start) noexcept;
