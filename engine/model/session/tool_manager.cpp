// TOOL_MANAGER: the tool table, the choice of a tool, temporary tools and
// the hand-over of the brush settings between the tools.
#include "engine/model/session/tool_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/regular_polygon.h"
#include "engine/model/ops/bezier_tool_op.h"
#include "engine/model/ops/knot_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/select_op.h"
#include "engine/model/ops/shape_op.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/brush_services.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/canvas_services.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"

namespace {

constexpr const char* LOC_SELECT_TOOL = "TOOL_MANAGER::selectTool( long )";
constexpr const char* LOC_VIEW_TOOL_OP = "TOOL_MANAGER::viewToolOp( )";

using T = TOOL_OP;

// Every operation a tool uses. A stand-in line names the getter the class
// will register; the issue that builds the class turns its flag off.
constexpr TOOL_OP_SOURCE OP_SOURCES[TOOL_OP_COUNT] = {
    {T::NONE, nullptr, 0, FALSE, FALSE},
    {T::SELECT, "SelectOp", 73, FALSE, FALSE},
    {T::CURVE, "PolycurOp", 68, FALSE, FALSE},
    {T::POLYSTR, "PolystrOp", 70, FALSE, FALSE},
    {T::KNOT, "KnotOp", 64, FALSE, FALSE},
    {T::BEZIER, "BezierToolOp", OP_KIND_BEZIER_TOOL, FALSE, FALSE},
    {T::AREA, "AreaOp", OP_KIND_AREA, FALSE, FALSE},
    {T::BUCKET, "BucketOp", 55, TRUE, FALSE},
    {T::CLONE, "CloneOp", OP_KIND_CLONE, TRUE, FALSE},
    {T::COLOR_BRUSH, "ColorBrushOp", 53, TRUE, TRUE},
    {T::COLOR_SPREAD, "ColorSpreadOp", 13, TRUE, FALSE},
    {T::BRIGHTEN, "BrightenOp", 6, TRUE, FALSE},
    {T::DARKEN, "DarkenOp", 7, TRUE, FALSE},
    {T::STROKE_EFFECT, "StrokeEffectOp", OP_KIND_STROKE_EFFECT, TRUE, FALSE},
    {T::STROKE_EFFECT_2, "StrokeEffectOp2", OP_KIND_STROKE_EFFECT, TRUE, FALSE},
    {T::STROKE_EFFECT_3, "StrokeEffectOp3", OP_KIND_STROKE_EFFECT, TRUE, FALSE},
    {T::TEMPLATE_SHAPE, "TemplateShapeOp", OP_KIND_TEMPLATE_SHAPE, FALSE, FALSE},
    {T::ERASE, "EraseOp", 1, TRUE, FALSE},
    {T::COLOR_PICK, "ColorPickOp", 67, FALSE, FALSE},
    {T::REVEAL, "RevealOp", OP_KIND_REVEAL, TRUE, FALSE},
    {T::FREESTR, "FreestrOp", OP_KIND_FREEHAND_REGION, FALSE, FALSE},
    {T::LINE_TOOL, "LineToolOp", 88, TRUE, FALSE},
    {T::GROW, "GrowOp", 63, FALSE, FALSE},
    {T::ZOOM_IN, "ZoomInOp", OP_KIND_ZOOM_IN, FALSE, FALSE},
    {T::ZOOM_OUT, "ZoomOutOp", OP_KIND_ZOOM_OUT, FALSE, FALSE},
    {T::NEON_BRUSH, "NeonBrushOp", 54, TRUE, FALSE},
    {T::OPACITY_SPREAD, "OpacitySpreadOp", 66, TRUE, FALSE},
    {T::PAN, "PanOp", OP_KIND_PAN, FALSE, FALSE},
    {T::PAINT, "ToolPaintOp", OP_KIND_PAINT, TRUE, FALSE},
    {T::PERSPECTIVE, "PerspectiveOp", 78, FALSE, FALSE},
    {T::POSTERIZE, "PosterizeOp", 9, TRUE, FALSE},
    {T::ROTATE, "RotateOp", 71, FALSE, FALSE},
    {T::SCALE, "ScaleOp", 72, FALSE, FALSE},
    {T::SHARPEN, "SharpenOp", 3, TRUE, FALSE},
    {T::BLUR, "BlurOp", 2, TRUE, FALSE},
    {T::SHEAR, "ShearOp", 74, FALSE, FALSE},
    // The text layer's op, its session part; the stand-in answers where the
    // part is not registered (below the text layer).
    {T::DEFINE_TEXT, "DefineTextOp", 60, FALSE, TRUE},
    {T::CONVERT_TO_BW, "ConvertToBwOp", 12, TRUE, FALSE},
    {T::MOVE, "MoveOp", 65, FALSE, FALSE},
    {T::WATER, "WaterOp", 52, TRUE, FALSE},
    {T::TWIRL, "TwirlOp", 42, FALSE, FALSE},
    {T::SMUDGE, "SmudgeOp", 31, TRUE, FALSE},
};

constexpr const char* NONE = NO_OPTION_PANE;

// viewToolRow indexes this table by code minus the first code and does not compare the code field,
// so the rows must run without gaps and unused codes need a row too. Code 156, for example, sits
// at index 25. The last column is the tool of a second mode; just 142, 156 and 172 have one.
constexpr std::array<TOOL_ROW, TOOL_CODE_LAST - TOOL_CODE_FIRST + 1> TOOL_TABLE = {{
    {131, "OptionPane_Water", T::STROKE_EFFECT_2, T::NONE},
    {132, NONE, T::NONE, T::NONE},
    {133, NONE, T::NONE, T::NONE},
    {134, NONE, T::NONE, T::NONE},
    {135, "OptionPane_BrushTrace", T::AREA, T::NONE},
    {136, "OptionPane_BucketFill", T::BUCKET, T::NONE},
    {137, "OptionPane_Clone", T::CLONE, T::NONE},
    {138, "OptionPane_ColorChg", T::COLOR_BRUSH, T::NONE},
    {139, NONE, T::NONE, T::NONE},
    {140, "OptionPane_ColorSpd", T::COLOR_SPREAD, T::NONE},
    {141, "OptionPane_Curve", T::CURVE, T::NONE},
    {142, "OptionPane_DodgeB", T::BRIGHTEN, T::DARKEN},
    {143, "OptionPane_EditKnot", T::KNOT, T::NONE},
    {144, "OptionPane_Effect", T::STROKE_EFFECT, T::NONE},
    {145, "OptionPane_Elipse", T::TEMPLATE_SHAPE, T::NONE},
    {146, "OptionPane_Erase", T::ERASE, T::NONE},
    {147, "OptionPane_PickC", T::COLOR_PICK, T::NONE},
    {148, NONE, T::NONE, T::NONE},
    {149, NONE, T::NONE, T::NONE},
    {150, NONE, T::NONE, T::NONE},
    {151, NONE, T::NONE, T::NONE},
    {152, "OptionPane_Reveal", T::REVEAL, T::NONE},
    {153, "OptionPane_Lasso", T::FREESTR, T::NONE},
    {154, "OptionPane_Line", T::LINE_TOOL, T::NONE},
    {155, "OptionPane_MagicWand", T::GROW, T::NONE},
    {156, "OptionPane_Magnify", T::ZOOM_IN, T::ZOOM_OUT},
    {157, "OptionPane_NeonBrush", T::NEON_BRUSH, T::NONE},
    {158, "OptionPane_Opacity", T::OPACITY_SPREAD, T::NONE},
    {159, "OptionPane_Grabber", T::PAN, T::NONE},
    {160, "OptionPane_Paint", T::PAINT, T::NONE},
    {161, "OptionPane_Perspective", T::PERSPECTIVE, T::NONE},
    {162, "OptionPane_Polygon", T::POLYSTR, T::NONE},
    {163, "OptionPane_Posterize", T::POSTERIZE, T::NONE},
    {164, NONE, T::NONE, T::NONE},
    {165, NONE, T::NONE, T::NONE},
    {166, "OptionPane_Rect", T::TEMPLATE_SHAPE, T::NONE},
    {167, NONE, T::NONE, T::NONE},
    {168, NONE, T::NONE, T::NONE},
    {169, "OptionPane_Rotate", T::ROTATE, T::NONE},
    {170, "OptionPane_Scale", T::SCALE, T::NONE},
    {171, "OptionPane_Select", T::SELECT, T::NONE},
    {172, "OptionPane_Blur", T::SHARPEN, T::BLUR},
    {173, "OptionPane_Shear", T::SHEAR, T::NONE},
    {174, "OptionPane_Smudge", T::STROKE_EFFECT_3, T::NONE},
    {175, NONE, T::NONE, T::NONE},
    {176, NONE, T::NONE, T::NONE},
    {177, NONE, T::NONE, T::NONE},
    {178, "OptionPane_Text", T::DEFINE_TEXT, T::NONE},
    {179, "OptionPane_Threshold", T::CONVERT_TO_BW, T::NONE},
    {180, NONE, T::NONE, T::NONE},
    {181, "OptionPane_EditBezier", T::BEZIER, T::NONE},
}};

// Null gives kind 0, which lets the callers compare kinds without testing the pointer first.
std::int16_t kindOf(BRED_OP* op) { return op ? op->viewKind() : 0; }

bool pansOrZooms(BRED_OP* op) {
    const std::int16_t kind = kindOf(op);
    return kind == OP_KIND_PAN || kind == OP_KIND_ZOOM_IN || kind == OP_KIND_ZOOM_OUT;
}

// Unlike pansOrZooms this needs a non-null op. The area kind is let in by its kind alone, whatever
// isBrushDriven answers.
bool exchangesSettings(BRED_OP* op) { return op->isBrushDriven() || op->viewKind() == OP_KIND_AREA; }

// The pointer is a local static handed out by reference, so the setter at the end and the reader
// in chooseRowTool share one variable that is null until it is set.
EFFECT_BRUSH_START& effectBrushStart() noexcept {
    static EFFECT_BRUSH_START start = nullptr;
    return start;
}

// A name listed with a null maker counts as unregistered. The table is searched on every call, so
// a getter registered later is noticed.
bool isRegistered(const char* getter) {
    for (const CACHED_OBJECT_GETTER& entry : viewCachedObjectTable())
        if (entry.name == getter) return entry.make != nullptr;
    return false;
}

// The picture and window the session has current (null without a session).
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

BRED* currentBred() {
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    return bred;
}


// The selection of the current picture is in a mode other than 0.
bool hasSelection(PICTURE* picture) {
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    return selection && selection->viewMode() != 0;
}

// The window's view draws its tool outline afresh.
void redrawToolOutline(BRED* bred) {
    bred->hideToolOutline();
    bred->showToolOutline();
}

// Every window of the list whose reveal layer is active switches it off
// (the list's cursor kept).
void deactivateRevealLayers(BRED_LIST* list) {
    if (!list) return;
    ENGINE_ROUTINE;
    // The loop moves the list's own cursor, so the position is saved first. If saving fails the
    // function leaves at once, as there is nothing to restore.
    list->pushCursor();
    if (statusFailed()) return;
    LL_Member member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found)) {
        auto* bred = static_cast<BRED*>(member);
        if (bred->isRevealLayerActive()) bred->deactivateRevealLayer();
    }
    // The pop has to balance the push even when the loop stopped on an error, so a new status
    // level is opened before it.
    if (statusFailed()) openLevel();
    list->popCursor();
    if (statusFailed()) clearError();
}

}  // namespace

const std::array<TOOL_ROW, TOOL_CODE_LAST - TOOL_CODE_FIRST + 1>& viewToolTable() noexcept { return TOOL_TABLE; }

// The op's enum value is the index, so the rows of OP_SOURCES must stay in the order of the enum;
// the op named in the row is not checked.
const TOOL_OP_SOURCE& viewToolOpSource(TOOL_OP op) noexcept { return OP_SOURCES[static_cast<std::size_t>(op)]; }

const TOOL_ROW* viewToolRow(std::int32_t tool_code) noexcept {
    std::int32_t code = tool_code;
    // A code in the extra range shares the row of its plain code, so 1156 finds the row of 156.
    // The caller still holds the original code and can tell the two apart. Any code outside both
    // ranges gives null.
    if (code >= TOOL_CODE_FIRST + TOOL_CODE_EXTRA && code <= TOOL_CODE_LAST + TOOL_CODE_EXTRA) code -= TOOL_CODE_EXTRA;
    if (code < TOOL_CODE_FIRST || code > TOOL_CODE_LAST) return nullptr;
    return &TOOL_TABLE[static_cast<std::size_t>(code - TOOL_CODE_FIRST)];
}

// The listed kinds are decided before the painting flag is looked at: kind 13 gives state 3
// whether or not it paints. For the rest the flag decides, with state 0 and all three settings
// when painting, and state 1 with none of them otherwise.
SHEET_STATE viewSheetState(std::int16_t kind, Boolean painting) noexcept {
    switch (kind) {
        case 2: case 3: case 6: case 7: case 9: case 12: case 53:
            return {0, TRUE, FALSE, TRUE};
        case 13: case 55: case 88:
            return {3, FALSE, TRUE, FALSE};
        case 54:
            return {4, FALSE, TRUE, TRUE};
        case OP_KIND_AREA:
            return {2, TRUE, FALSE, TRUE};
        default:
            break;
    }
    if (painting) return {0, TRUE, TRUE, TRUE};
    return {1, FALSE, FALSE, FALSE};
}

void TOOL_STAND_IN_OP::viewUserBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) {
    *a = brush_[0];
    *b = brush_[1];
    *c = brush_[2];
}

void TOOL_STAND_IN_OP::setUserBrush(std::int16_t a, std::int16_t b, std::int16_t c) {
    brush_[0] = a;
    brush_[1] = b;
    brush_[2] = c;
}

// ---------------------------------------------------------------------------
// TOOL_MANAGER

TOOL_MANAGER::TOOL_MANAGER() {
    if (theSession) theSession->setToolManager(this);
    BRED_OP* select = viewSelectOp();
    // The first tool goes in through setCurrentTool, not selectTool, so its settings are not
    // applied and no tool code is recorded.
    if (select) setCurrentTool(select);
}

TOOL_MANAGER::~TOOL_MANAGER() {
    // The session is cleared only if it still points at this manager; another one registered in
    // the meantime stays in place.
    if (theSession && theSession->viewToolManager() == this) theSession->setToolManager(nullptr);
}

BrushPaletteService* TOOL_MANAGER::viewToolUi() { return theSession ? theSession->viewToolUi() : nullptr; }

BRED_OP* TOOL_MANAGER::viewToolOp(TOOL_OP op) {
    ENGINE_ROUTINE;
    BRED_OP* found = nullptr;
    switch (op) {
        case TOOL_OP::NONE: return nullptr;
        case TOOL_OP::SELECT: found = SELECT_OP::viewInstance(); break;
        case TOOL_OP::CURVE: found = POLYCUR_OP::viewInstance(); break;
        case TOOL_OP::POLYSTR: found = POLYSTR_OP::viewInstance(); break;
        case TOOL_OP::KNOT: found = KNOT_OP::viewInstance(); break;
        case TOOL_OP::BEZIER: found = BEZIER_TOOL_OP::viewInstance(); break;
        case TOOL_OP::DEFINE_TEXT:
            // The text layer's op, a session part.
            if (theSession) theSession->viewDefineTextOp(&found);
            if (found || statusFailed()) return found;
            [[fallthrough]];
        default: {
            const TOOL_OP_SOURCE& source = viewToolOpSource(op);
            if (isRegistered(source.getter)) {
                PERS_OBJECT* object = nullptr;
                viewCachedObjectFor(source.getter, &object, LOC_VIEW_TOOL_OP);
                return static_cast<BRED_OP*>(object);
            }
            // A getter nobody registered: the stand-in answers.
            std::unique_ptr<TOOL_STAND_IN_OP>& stand_in = stand_ins_[static_cast<std::size_t>(op)];
            if (!stand_in) stand_in.reset(new (std::nothrow) TOOL_STAND_IN_OP(source.kind, source.painting));
            found = stand_in.get();
            break;
        }
    }
    // An error already pending is kept; out of memory is reported only when nothing else was.
    if (!found && !statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_VIEW_TOOL_OP);
    return found;
}

// The pane name is passed as a length byte followed by the text, with no closing zero.
// "OptionPane_Paint" gives 16 and then its 16 characters. Names are cut at 255, the most the
// length byte can hold, and the buffer lives only until this function returns.
void TOOL_MANAGER::requestPane(const char* name, BRED_OP* op) {
    BrushPaletteService* ui = viewToolUi();
    if (!ui) return;
    std::uint8_t bytes[256];
    const std::size_t length = std::min<std::size_t>(std::strlen(name), 255);
    bytes[0] = static_cast<std::uint8_t>(length);
    std::memcpy(bytes + 1, name, length);
    (void)ui->requestOptionPane(bytes, op);
}

// Replaces the tool and its pane only: the previous tool, the code and the applied settings stay
// as they are. A null op gets the select pane, since its kind is 0.
void TOOL_MANAGER::setCurrentTool(BRED_OP* op) {
    current_tool_ = op;
    requestPane(kindOf(op) == OP_KIND_PAINT ? PAINT_OPTION_PANE : SELECT_OPTION_PANE, nullptr);
}

// The common way out of a failed selectTool. A new status level is opened first so that the cursor
// update and the flag reset are not run under the pending error. Members that were already changed
// are not put back.
void TOOL_MANAGER::failSelection() {
    openLevel();
    if (theSession) {
        theSession->updateCursors();
        theSession->setToolFlag(FALSE);
    }
}

// A shape that cannot be fetched leaves the tool with the shape it had. Nothing is returned, so
// callers look at statusFailed afterwards.
void TOOL_MANAGER::setTemplateShape(const char* shape_getter) {
    ENGINE_ROUTINE;
    auto* tool = static_cast<TEMPLATE_SHAPE_OP*>(viewToolOp(TOOL_OP::TEMPLATE_SHAPE));
    if (!tool || kindOf(tool) != OP_KIND_TEMPLATE_SHAPE) return;
    GEOM_COMP* shape = nullptr;
    viewCachedObjectFor(shape_getter, &shape, LOC_SELECT_TOOL);
    if (!shape) return;
    tool->setTemplateShape(shape);
}

// The order of the steps matters. A temporary tool is undone first, so that the tool recorded as
// previous is the one it was covering. The new tool is then chosen, the Bezier hand-over compares
// the two, and the settings are exchanged last, when current_tool_ is final.
void TOOL_MANAGER::selectTool(std::int32_t tool_code) {
    ENGINE_ROUTINE;
    // 1. The code already current.
    if (tool_code >= TOOL_CODE_FIRST && tool_code <= TOOL_CODE_LAST && tool_code == current_code_) return;
    // 2.-4. The temporary tool, the selection shapes and the tool outline.
    popTemporaryTool();
    PICTURE* picture = currentPicture();
    // The knot codes are left out because chooseRowTool shows the selection shapes for them.
    if (picture && tool_code != 143 && tool_code != 1143) picture->hideSelectionShapes();
    if (statusFailed()) return failSelection();
    BRED* bred = currentBred();
    // Scale and select keep their outline here; chooseRowTool draws it afresh when there is a
    // selection.
    if (bred && tool_code != 170 && tool_code != 171 && tool_code != 1170 && tool_code != 1171) bred->hideToolOutline();
    // 5. The tool before this choice (the Bezier tool stays through a
    // detour by the pan and zoom tools).
    if (!previous_tool_ || !(kindOf(previous_tool_) == OP_KIND_BEZIER_TOOL && pansOrZooms(current_tool_)))
        previous_tool_ = current_tool_;
    // 6. The row's tool.
    const TOOL_ROW* row = viewToolRow(tool_code);
    // A code without a tool, such as 132, leaves current_tool_ alone. It asks for the empty pane,
    // and the code and the settings are not touched.
    const bool has_tool = row && row->tool != TOOL_OP::NONE;
    if (has_tool) {
        if (!chooseRowTool(*row, tool_code)) return failSelection();
    } else {
        requestPane(NO_OPTION_PANE, nullptr);
    }
    // 7. The Bezier hand-over.
    handOverBezier();
    if (statusFailed()) return failSelection();
    // 8. The code, the settings and the cursors.
    if (has_tool) {
        // An extra code is not recorded. The early return at the top tests plain codes only, so
        // 1156 can be chosen repeatedly and acts each time.
        if (tool_code >= TOOL_CODE_FIRST && tool_code <= TOOL_CODE_LAST) current_code_ = tool_code;
        applyToolSettings();
        if (statusFailed()) return failSelection();
    }
    if (theSession) theSession->updateCursors();
}

// Sets current_tool_, does the work special to the row and asks for its pane. False means that the
// tool was not found or a step failed, and selectTool then ends through failSelection.
bool TOOL_MANAGER::chooseRowTool(const TOOL_ROW& row, std::int32_t tool_code) {
    ENGINE_ROUTINE;
    const bool extra = tool_code > TOOL_CODE_LAST;
    bool mode = false;
    // The stored modes pick between the two tools of a row: code 142 gives BRIGHTEN while
    // darken_mode_ is 0 and DARKEN otherwise. Mode must stay false for other rows, because their
    // mode_tool is NONE, which viewToolOp answers with null.
    if (row.code == 142) mode = darken_mode_ != 0;
    if (row.code == 156) mode = zoom_out_mode_ != 0;
    if (row.code == 172) mode = blur_mode_ != 0;
    BRED_OP* tool = viewToolOp(mode ? row.mode_tool : row.tool);
    if (!tool) return false;
    current_tool_ = tool;
    BRED_OP* pane_op = row.code == 144 || row.code == 154 ? tool : nullptr;
    // These panes are requested before the row's own work, so the request is made even if that
    // work fails. The other panes are requested after it, and only when it succeeded.
    const bool early_pane =
        row.code == 143 || row.code == 144 || row.code == 156 || row.code == 159 || row.code == 170 || row.code == 171;
    if (early_pane) requestPane(row.pane, pane_op);
    PICTURE* picture = currentPicture();
    BRED* bred = currentBred();
    switch (row.code) {
        case 131:
        case 174:
            // The water and smudge strokes paint with their effect's own
            // brush, opacity and spacing.
            if (BRED_OP* effect = viewToolOp(row.code == 131 ? TOOL_OP::WATER : TOOL_OP::SMUDGE)) {
                tool->setEffectOp(effect, TRUE);
            }
            break;
        case 143:
            knot_op_ = tool;
            if (picture) picture->showSelectionShapes();
            break;
        case 144:
            // The Effect Brush starts with the session's twirl, set to the
            // centre and 90 degrees, which takes over the stroke's brush,
            // opacity and spacing; while the twirl is not built it starts
            // with nothing carried.
            if (!tool->viewEffectOp() && isRegistered(viewToolOpSource(TOOL_OP::TWIRL).getter)) {
                if (BRED_OP* twirl = viewToolOp(TOOL_OP::TWIRL)) {
                    // This runs only while the tool has no effect, so an effect set earlier
                    // survives later choices. Without a start function the twirl is handed over as
                    // it is.
                    if (effectBrushStart()) effectBrushStart()(twirl);
                    if (statusFailed()) return false;
                    tool->setEffectOp(twirl, FALSE);
                }
            }
            break;
        case 145:
            // Any mode other than 0 and 1 leaves the template shape unchanged here, whereas
            // setEllipseMode takes every value but 1 as the ellipse.
            if (ellipse_mode_ == 1) setTemplateShape("Circle");
            if (ellipse_mode_ == 0) setTemplateShape("Ellipse");
            if (statusFailed()) return false;
            break;
        case 156:
            // Choosing 156 only selects the zoom tool; 1156 also resets the zoom.
            if (extra) ZOOM_OP::resetZoom();
            break;
        case 159:
            // Only 1159 fits the view, and only when there is a window with a pane and a document.
            // Plain 159 just selects the tool.
            if (extra && bred && bred->viewPane()) {
                if (CanvasDoc* document = bred->viewPane()->viewDocument()) document->zoomFirstViewToFit();
            }
            break;
        case 166: {
            REGULAR_POLYGON* square = nullptr;
            viewCachedObjectFor("Square", &square, LOC_SELECT_TOOL);
            if (!square) return false;
            // The shape is generated again from the polygon settings on each choice, before the
            // tool receives it, so despite its name it has as many sides as polygon_sides asks
            // for.
            square->genRegularPolygon(polygon_sides, polygon_star, polygon_star_depth, 0, nullptr);
            if (statusFailed()) return false;
            setTemplateShape("Square");
            if (statusFailed()) return false;
            break;
        }
        case 170:
        case 171:
            if (hasSelection(picture) && bred) {
                if (row.code == 170) {
                    auto* move = static_cast<MOVE_OP*>(viewToolOp(TOOL_OP::MOVE));
                    if (!move) return false;
                    // For scale the move target is set before the outline is redrawn below.
                    // Without a selection or a window neither step is done.
                    move->setMoveTarget(MOVE_TARGET_LENSES_AND_MASKS);
                    if (statusFailed()) return false;
                }
                redrawToolOutline(bred);
            }
            if (statusFailed()) return false;
            break;
        default:
            break;
    }
    if (statusFailed()) return false;
    if (!early_pane) requestPane(row.pane, pane_op);
    return !statusFailed();
}

// Finishes a pending Bezier curve when the user really moves to another tool, but not during a pan
// or zoom detour. Going from Bezier to zoom returns early. Going on from zoom to paint finds
// previous_tool_ still at Bezier, because selectTool kept it, and completes the curve. Going back
// to Bezier instead makes both tools equal, and nothing happens.
void TOOL_MANAGER::handOverBezier() {
    ENGINE_ROUTINE;
    if (previous_tool_ == current_tool_) return;
    const std::int16_t previous = kindOf(previous_tool_);
    const std::int16_t current = kindOf(current_tool_);
    if (previous == OP_KIND_BEZIER_TOOL && pansOrZooms(current_tool_)) return;
    if (current == OP_KIND_BEZIER_TOOL && pansOrZooms(previous_tool_)) return;
    BRED_OP* bezier = viewToolOp(TOOL_OP::BEZIER);
    if (!bezier) return;
    // Only states 1 and 2 have a curve to complete; any other value leaves the op alone.
    const std::int32_t state = bezier->hasPendingConstruction();
    if (state != 1 && state != 2) return;
    bezier->completeConstruction();
    if (statusFailed()) return;
    PICTURE* picture = currentPicture();
    // For the knot tool, chooseRowTool showed the shapes before the curve was completed, so they
    // are shown once more afterwards.
    if (current == OP_KIND_KNOT_EDIT && picture) picture->showSelectionShapes();
}

// Installs an op the caller already has. No pane is requested, no settings are exchanged and no
// cursors are updated, and applied_tool_ stays with the tool whose settings were last applied. The
// code is stored without a range check, but only if completing the Bezier curve did not fail.
void TOOL_MANAGER::selectTool(std::int32_t tool_code, BRED_OP* op) {
    ENGINE_ROUTINE;
    if (!previous_tool_ || !(kindOf(previous_tool_) == OP_KIND_BEZIER_TOOL && pansOrZooms(current_tool_)))
        previous_tool_ = current_tool_;
    BRED_OP* left = current_tool_;
    current_tool_ = op;
    // The curve of the tool being left is finished unless the detour goes
    // through the pan or zoom tools.
    if (left && left != op && kindOf(left) == OP_KIND_BEZIER_TOOL && !pansOrZooms(op)) {
        const std::int32_t state = left->hasPendingConstruction();
        if (state == 1 || state == 2) left->completeConstruction();
        if (statusFailed()) return;
    }
    current_code_ = tool_code;
}

// Works in two halves: the settings shown in the UI are saved into applied_tool_, then those of
// current_tool_ are put there. The saving side uses applied_tool_ and not previous_tool_, because
// temporary tools and the mode setters change current_tool_ without coming through here.
void TOOL_MANAGER::applyToolSettings() {
    ENGINE_ROUTINE;
    BrushPaletteService* ui = viewToolUi();
    // The brush settings go to whoever answers brushes (the brush box, or
    // the application's palette); the sheet stays the tool UI's.
    BrushPaletteService* brushes = theSession ? theSession->viewBrushSettings() : ui;
    if (applied_tool_) {
        applied_tool_->releaseTool();
        if (statusFailed()) return;
        if (ui && exchangesSettings(applied_tool_)) {
            // The palette works in bytes and the ops in 16-bit numbers, so the brush passes
            // through a small array in both directions.
            std::uint8_t brush[3] = {0, 0, 0};
            brushes->viewCurrentBrush(&brush[0], &brush[1], &brush[2]);
            applied_tool_->setUserBrush(brush[0], brush[1], brush[2]);
            if (statusFailed()) return;
            applied_tool_->setUserSpacing(brushes->viewCurrentSpacing());
            if (statusFailed()) return;
            // The area op takes part with its brush and spacing but is not given an opacity.
            if (applied_tool_->viewKind() != OP_KIND_AREA) applied_tool_->setUserOpacity(brushes->viewCurrentOpacity());
            if (statusFailed()) return;
            // Leaving the reveal tool also switches off the reveal layers in the windows of the
            // session's list.
            if (applied_tool_ == viewRevealOp()) deactivateRevealLayers(theSession ? theSession->viewBredList() : nullptr);
            if (statusFailed()) return;
        }
    }
    if (current_tool_) {
        current_tool_->refreshRegionLayer();
        if (statusFailed()) return;
        const Boolean painting = current_tool_->isBrushDriven();
        const SHEET_STATE sheet = viewSheetState(current_tool_->viewKind(), painting);
        const Boolean sheet_shown = ui && ui->hasBrushSheet();
        // The sheet's state is set before the settings go in, and the sheet is refreshed only
        // after them.
        if (sheet_shown) ui->setBrushSheetState(sheet.state);
        if (ui && exchangesSettings(current_tool_)) {
            if (sheet.brush) {
                std::int16_t brush[3] = {0, 0, 0};
                current_tool_->viewUserBrush(&brush[0], &brush[1], &brush[2]);
                if (statusFailed()) return;
                // The casts keep the low 8 bits, so brush numbers must lie between 0 and 255; 300
                // would arrive as 44.
                brushes->selectBrush(static_cast<std::uint8_t>(brush[0]), static_cast<std::uint8_t>(brush[1]),
                                static_cast<std::uint8_t>(brush[2]));
            }
            if (sheet.opacity) {
                // Full opacity is the value used if the op leaves the variable unwritten; the
                // spacing of 25 below works the same way.
                float opacity = 1.0f;
                current_tool_->viewUserOpacity(&opacity);
                if (statusFailed()) return;
                brushes->setCurrentOpacity(opacity);
            }
            if (sheet.spacing) {
                std::int32_t spacing = 25;
                current_tool_->viewUserSpacing(&spacing);
                if (statusFailed()) return;
                brushes->setCurrentSpacing(spacing);
            }
            if (sheet_shown) ui->refreshBrushSheet();
            // The session's flag follows the new tool's stroke flag. A tool that exchanges no
            // settings clears it, so the flag of the tool before does not linger.
            if (theSession) theSession->setToolFlag(current_tool_->viewStrokeFlag() ? 1 : 0);
        } else if (theSession) {
            theSession->setToolFlag(FALSE);
        }
        if (statusFailed()) return;
    }
    // Recorded last, so after an early return the tool applied before still counts as applied and
    // is the one released next time.
    applied_tool_ = current_tool_;
}

void TOOL_MANAGER::noteBredClosed(BRED* bred) {
    ENGINE_ROUTINE;
    if (!bred) return;
    if (BRED_OP* clone = viewCloneOp()) clone->noteBredClosing(bred);
    if (statusFailed()) return;
    if (BRED_OP* reveal = viewRevealOp()) reveal->noteBredClosing(bred);
}

// If a clone op is current, it is replaced by the one viewCloneOp returns now. applied_tool_ is
// not changed.
void TOOL_MANAGER::noteCurrentPicture() {
    ENGINE_ROUTINE;
    if (kindOf(current_tool_) != OP_KIND_CLONE) return;
    if (BRED_OP* clone = viewCloneOp()) current_tool_ = clone;
}

// There is room for one kept tool, so pushes do not nest. With paint current, pushing pan and then
// zoom keeps pan; a pop returns to pan and a second pop does nothing.
void TOOL_MANAGER::pushTemporaryTool(BRED_OP* op) {
    // No tool stands in for none: the current tool is never cleared.
    if (!op || op == current_tool_) return;
    kept_tool_ = current_tool_;
    current_tool_ = op;
}

// Does nothing when no tool is kept, which lets selectTool call it every time.
void TOOL_MANAGER::popTemporaryTool() {
    if (!kept_tool_) return;
    current_tool_ = kept_tool_;
    kept_tool_ = nullptr;
}

// The mode is remembered for the next choice of code 142, and the matching op becomes current at
// once, whichever tool was current before. The settings are not exchanged here. If the op cannot
// be had, the mode still changes but the tool stays.
void TOOL_MANAGER::setDarkenMode(std::int16_t mode) {
    darken_mode_ = mode;
    if (BRED_OP* tool = mode != 0 ? viewDarkenOp() : viewBrightenOp()) current_tool_ = tool;
}

void TOOL_MANAGER::setBlurMode(std::int16_t mode) {
    blur_mode_ = mode;
    if (BRED_OP* tool = mode != 0 ? viewBlurOp() : viewSharpenOp()) current_tool_ = tool;
}

// Works like setDarkenMode, for the two zoom tools of code 156.
void TOOL_MANAGER::setZoomOutMode(std::int16_t mode) {
    zoom_out_mode_ = mode;
    if (BRED_OP* tool = viewToolOp(mode != 0 ? TOOL_OP::ZOOM_OUT : TOOL_OP::ZOOM_IN)) current_tool_ = tool;
}

// Changes the shape held by the template tool without making that tool current.
void TOOL_MANAGER::setEllipseMode(std::int16_t mode) {
    ellipse_mode_ = mode;
    setTemplateShape(mode == 1 ? "Circle" : "Ellipse");
}

// ---------------------------------------------------------------------------
// The session's part

void registerToolManagerPart() noexcept {
    // A maker that is already registered is kept, so repeated calls change nothing.
    if (viewSessionPartMaker(SessionPart::TOOL_MANAGER).make) return;
    registerSessionPart(SessionPart::TOOL_MANAGER, sessionPartMakerOf<TOOL_MANAGER>());
}

// Takes effect when code 144 is next chosen while its tool has no effect; null removes the start
// function.
void setEffectBrushStart(EFFECT_BRUSH_START start) noexcept { effectBrushStart() = start; }
