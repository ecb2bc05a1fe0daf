// The picture view's mouse tools: a press, the moves, the release and the
// double click turned into events for the window's edit controller, by the
// kind of the current tool's op. Around that hand-off the view refuses
// presses the op cannot take (messages 4041 and 4026), turns Control-clicks
// into zoom clicks, starts the selection's drag and drop for the move tool,
// finishes constructions clicked outside the picture, switches temporary
// tools while hovering and scrolls while dragging near an edge.
#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <string>

#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/layout_op.h"
#include "engine/model/ops/mask_move_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "app/document/picture_doc.h"
#include "platform/ui/virtual_keys.h"

namespace app::view {

namespace {

// Op kinds the mouse rules name.
constexpr std::int32_t KIND_MASK_OUT_REFUSED = 13;
constexpr std::int32_t KIND_PAINT = 39;
constexpr std::int32_t KIND_AREA = 57;
constexpr std::int32_t KIND_DEFINE_TEXT = 60;
constexpr std::int32_t KIND_MOVE = 65;
constexpr std::int32_t KIND_POLYCUR = 68;
constexpr std::int32_t KIND_POLYGON = 69;
constexpr std::int32_t KIND_POLYSTR = 70;
constexpr std::int32_t KIND_ROTATE = 71;
constexpr std::int32_t KIND_SCALE = 72;
constexpr std::int32_t KIND_SELECT = 73;
constexpr std::int32_t KIND_SHEAR = 74;
constexpr std::int32_t KIND_ZOOM_IN = 76;
constexpr std::int32_t KIND_ZOOM_OUT = 77;
constexpr std::int32_t KIND_PERSPECTIVE = 78;
constexpr std::int32_t KIND_SCALE_2 = 79;
constexpr std::int32_t KIND_PAN = 81;
constexpr std::int32_t KIND_LINE = 88;
constexpr std::int32_t KIND_MASK_MOVE = 90;
constexpr std::int32_t KIND_SCALE_3 = 91;
constexpr std::int32_t KIND_BEZIER = 98;
constexpr std::int32_t KIND_DRAG = 99;
constexpr std::int32_t KIND_LAYOUT = 101;

// No handle under the point.
constexpr int HANDLE_NONE = 9;

// The refusals' messages.
constexpr std::int32_t STR_MASK_OUT_REFUSED = 4041;
constexpr std::int32_t STR_NO_LENS_SELECTED = 4026;
constexpr std::uint32_t MB_OK_STYLE = 0;

// The largest auto-scroll step a side.
constexpr int AUTO_SCROLL_STEP = 10;

// Used while no surroundings are installed, so the mouse code can call its surroundings without
// testing for null.
ViewSurroundings plainSurroundings;
// Borrowed from whoever calls SetSurroundings; nothing here deletes it, so it must outlive its
// installation. Null brings the plain one back.
ViewSurroundings* installedSurroundings = nullptr;
// One instance shared by all views, not a field of each. Press, move, release and focus loss read
// and write it: dragging says a press was handed on, button_held that the button is still down,
// refused that a message turned the press away.
CVitrelView::ToolInteraction interaction;

// Without an op the kind is 0, which no rule here names, so a missing tool takes the default
// paths.
std::int32_t kindOf(BRED_OP* op) { return op ? op->viewKind() : 0; }

// Painting ops whose press may end a construction.
bool isBrushConstructionKind(std::int32_t k) {
    // Kinds 5, 10 and 11 are left out on purpose of the range: 4 and 6 to 9 construct, as do 12,
    // 52 and 53. Being in the list is not enough; the callers also ask for brush shape 1 or 2.
    return k == 1 || k == 3 || k == 4 || (k >= 6 && k <= 9) || k == 12 || k == 52 || k == 53;
}
bool isLateBrushKind(std::int32_t k) { return k == KIND_PAINT || k == 54 || k == 56 || k == KIND_AREA; }
// Kinds that construct over several clicks (the view keeps the mouse).
bool isMultiClickKind(std::int32_t k) {
    // The release of these kinds leaves m_bCaptured alone unless the tool is idle, because the
    // next click belongs to the same figure.
    return k == KIND_POLYCUR || k == KIND_POLYSTR || k == KIND_LINE || k == KIND_BEZIER;
}
// Painting ops of the double click's and the focus loss's test.
bool isPaintingKind(std::int32_t k) { return isBrushConstructionKind(k) || isLateBrushKind(k); }

// An engine failure shown once and cleared.
void showFailure() {
    // The status is cleared even when nothing is displayed (code 10000, or display suppressed).
    // That matters because sendToBred delivers no event while a failure is pending.
    if (!statusFailed()) return;
    if (theSession && statusCode() != 10000 && !theSession->isErrorDisplaySuppressed()) {
        const std::string text = std::string(statusLocation()) + "\n" + statusMessage();
        theSession->showMessage(text.c_str());
    }
    clearError();
}

TOOL_MANAGER* tools() { return theSession ? theSession->viewToolManager() : nullptr; }

// op made the temporary tool (the kept one put back first).
void setTemporaryTool(BRED_OP* op) {
    // Popping before pushing keeps at most one temporary tool on top of the kept one, however many
    // moves ask for it. If op is the kept tool itself, the pop is enough. A null op returns before
    // the pop, so a failed lookup leaves the present tool in place.
    TOOL_MANAGER* manager = tools();
    if (!manager || !op) return;
    manager->popTemporaryTool();
    if (manager->viewCurrentOp() != op) manager->pushTemporaryTool(op);
    showFailure();
}
void restoreKeptTool() {
    if (TOOL_MANAGER* manager = tools()) manager->popTemporaryTool();
}
// The result may be null without a session or after a failure; setTemporaryTool accepts that and
// does nothing.
BRED_OP* toolOp(TOOL_OP which) {
    TOOL_MANAGER* manager = tools();
    BRED_OP* op = manager ? manager->viewToolOp(which) : nullptr;
    showFailure();
    return op;
}

// Mode 0 also stands for a missing document, picture or selection, so callers need no null tests
// of their own.
std::int16_t selectionModeOf(app::document::CVitrelDoc* document) {
    PICTURE* picture = document ? document->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    return selection ? selection->viewMode() : 0;
}

// Space and Tab are not among the modifiers a Qt mouse event carries, so their state is asked for
// at the moment of the move.
bool isHeld(int vk) { return platform::ui::toolkitKeyState().isDown(vk); }

// The session's scale op of a kind (72, 79 or 91; null after a failure).
SCALE_OP* sessionScaleVariant(std::int32_t kind) {
    SCALE_OP* op = nullptr;
    if (!theSession) return op;
    // Any kind other than 79 and 91 gets the plain scale op.
    if (kind == KIND_SCALE_2)
        theSession->viewScaleHandleOp(&op);
    else if (kind == KIND_SCALE_3)
        theSession->viewMoveScaleHandleOp(&op);
    else
        theSession->viewScaleOp(&op);
    showFailure();
    return op;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared state and surroundings

void CVitrelView::SetSurroundings(ViewSurroundings* surroundings) noexcept { installedSurroundings = surroundings; }

ViewSurroundings& CVitrelView::Surroundings() noexcept {
    return installedSurroundings ? *installedSurroundings : plainSurroundings;
}

CVitrelView::ToolInteraction& CVitrelView::Interaction() noexcept { return interaction; }

// Hands one event to this view's controller and tells whether it went through without failure. The
// session's current controller is switched to this view's first, so that an op looking it up works
// on this window. A failure, even one pending from before, blocks the delivery and is then shown
// and cleared. Callers chain on the result: no up or multi-click event follows a down event that
// failed.
template <typename EVENT>
bool CVitrelView::sendToBred(EVENT& event) {
    if (!m_pBred) return false;
    if (theSession) {
        BRED* current = nullptr;
        theSession->viewCurrentBred(&current);
        if (current != m_pBred) theSession->setCurrentBred(m_pBred);
    }
    if (!statusFailed()) m_pBred->handleEvent(event);
    if (!statusFailed()) return true;
    showFailure();
    return false;
}

// The key handlers' Enter.
template bool CVitrelView::sendToBred<VL_KEY_EVENT>(VL_KEY_EVENT& event);

// The idle flag decides what a move does: idle, it hovers and may switch tools; otherwise it sends
// motion events. The shared interaction state is left alone, so a drag may go on while the tool is
// idle, as with the text tool.
void CVitrelView::goIdle() {
    m_bToolIdle = 1;
    m_bCaptured = false;
}

bool CVitrelView::isSourceEditing() { return Surroundings().SourceEditOp() != nullptr; }

// Gives the scroll step for a pointer outside the visible part, in scrolled coordinates, and zero
// where no picture is left on that side. With visible left 100, picture left 94 and the pointer at
// 90, dx is -6; with picture left 0 it is -10. The argument must not be clamped to the picture
// beforehand, or a pointer beyond its edge would be missed.
QSize CVitrelView::ComputeAutoScroll(QPoint scrolled) const {
    if (currentToolKind() == KIND_PAN) return QSize(0, 0);
    QPoint origin(0, 0);
    AddScrollOffset(&origin);
    const QRect visible(origin - GetCenterOffset(), viewport()->size());
    const QRect picture = PictureDisplayRect();
    int dx = 0, dy = 0;
    // Left plus width is one past the last pixel, whereas QRect::right() is the last pixel itself;
    // hence the >= in the tests below.
    const int vis_right = visible.left() + visible.width(), pic_right = picture.left() + picture.width();
    const int vis_bottom = visible.top() + visible.height(), pic_bottom = picture.top() + picture.height();
    if (scrolled.x() < visible.left() && picture.left() < visible.left())
        dx = -std::min(AUTO_SCROLL_STEP, visible.left() - picture.left());
    else if (scrolled.x() >= vis_right && pic_right > vis_right)
        dx = std::min(AUTO_SCROLL_STEP, pic_right - vis_right);
    if (scrolled.y() < visible.top() && picture.top() < visible.top())
        dy = -std::min(AUTO_SCROLL_STEP, visible.top() - picture.top());
    else if (scrolled.y() >= vis_bottom && pic_bottom > vis_bottom)
        dy = std::min(AUTO_SCROLL_STEP, pic_bottom - vis_bottom);
    return QSize(dx, dy);
}

// ---------------------------------------------------------------------------
// Qt's events

void CVitrelView::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class; a left press is handled here and not passed on.
    if (event->button() != Qt::LeftButton) return VLScrollView::mousePressEvent(event);
    OnLButtonDown(event->position().toPoint(), event->modifiers());
}

void CVitrelView::mouseMoveEvent(QMouseEvent* event) {
    // Unlike the button events, a move also reaches the base class, after the view's own handling.
    OnMouseMove(event->position().toPoint(), event->modifiers());
    VLScrollView::mouseMoveEvent(event);
}

void CVitrelView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return VLScrollView::mouseReleaseEvent(event);
    OnLButtonUp(event->position().toPoint(), event->modifiers());
}

void CVitrelView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return VLScrollView::mouseDoubleClickEvent(event);
    OnLButtonDblClk(event->position().toPoint(), event->modifiers());
}

// ---------------------------------------------------------------------------
// Button down

void CVitrelView::OnLButtonDown(QPoint point, Qt::KeyboardModifiers keys) {
    // Kept in client coordinates for repeatMouseMove, which stays right even if the view has
    // scrolled meanwhile.
    m_ptLastClient = point;
    ViewSurroundings& around = Surroundings();
    const bool shift = keys & Qt::ShiftModifier, control = keys & Qt::ControlModifier, alt = keys & Qt::AltModifier;
    m_ptButtonDown = point;
    m_bZoomClick = 0;
    m_bEndsConstruction = 0;
    m_bDragged = false;
    interaction.button_held = true;
    // Control with Shift is no zoom click; there Shift becomes the first key and Control the
    // second.
    m_bZoomClick = control && !shift ? 1 : 0;
    BRED_OP* op = theSession ? theSession->viewCurrentTool() : nullptr;
    std::int32_t kind = kindOf(op);
    if (kind != KIND_BEZIER) m_bCaptured = true;
    std::int16_t first = shift ? MODIFIER_SHIFT : 0;
    std::int16_t second = control ? MODIFIER_CONTROL : 0;
    // Alt takes the op's alternative op.
    if (alt && op) {
        // An op with a different alternative gets the code of Alt as its first key. For kinds 4
        // and 8 the rest of the press also follows the alternative's kind, and button_held is
        // dropped so that the moves send no drag events.
        BRED_OP* other = op->viewAlternateOp();
        if (other && other != op) {
            first = MODIFIER_ALT;
            if (kind == 4 || kind == 8) {
                interaction.button_held = false;
                if (shift) second = MODIFIER_SHIFT;
                kind = kindOf(other);
            }
        }
    }
    QPoint p = ClientToScrolled(point);
    m_ptLastMouse = p;
    const QRect picture = PictureDisplayRect();
    // The zoom click outranks the tool. For the polygon tool the point is clamped before the test
    // for outside, so a press beside the picture counts as one on its edge. m_ptLastMouse has
    // already taken the unclamped point.
    if (m_bZoomClick)
        first = MODIFIER_CONTROL;
    else if (kind == KIND_POLYGON)
        p = ClampToRect(p, picture);
    const bool source_edit = isSourceEditing();
    bool outside = false;
    if (!picture.contains(p)) {
        // While the source is being edited, a selection press beside the picture is dropped
        // without an event.
        if (source_edit && kind == KIND_SELECT) {
            goIdle();
            return;
        }
        outside = true;
    }
    // From here on the moves count as part of a tool's work until goIdle. The key stored next is
    // sent again with the drags and the release.
    m_bToolIdle = 0;
    m_nDragKey = first;
    interaction.refused = false;
    // The preparation by op kind.
    const int brush_shape = around.BrushShapeIndex();
    // Alt and zoom clicks do not build figures. For the others, m_bEndsConstruction means a figure
    // made click by click: moves then send no drag events, and a press outside the picture is
    // accepted and finishes the figure.
    const bool plain = !alt && !m_bZoomClick;
    if (isBrushConstructionKind(kind)) {
        if (plain && (brush_shape == 1 || brush_shape == 2)) m_bEndsConstruction = 1;
    } else if (kind == KIND_MASK_OUT_REFUSED) {
        // Stays FALSE without a session, so the press is then not refused.
        Boolean mask_out = FALSE;
        if (theSession) theSession->viewRegionLayerFlag(&mask_out);
        if (mask_out) {
            // The refusal lasts until the next press, which keeps the moves from sending drags and
            // the release from sending its up event for a press the controller has not seen.
            interaction.refused = true;
            if (theSession) theSession->showMessageBox(STR_MASK_OUT_REFUSED, -1, MB_OK_STYLE);
            goIdle();
        }
    } else if (isLateBrushKind(kind)) {
        if (plain && (brush_shape == 1 || brush_shape == 2)) m_bEndsConstruction = 1;
    } else if (kind == KIND_POLYCUR || kind == KIND_POLYSTR) {
        if (plain) m_bEndsConstruction = 1;
    } else if (kind == 66 || kind == KIND_ROTATE || kind == KIND_SCALE || kind == KIND_SHEAR ||
               kind == KIND_PERSPECTIVE || kind == KIND_SCALE_2 || kind == KIND_SCALE_3) {
        const std::int16_t mode = selectionModeOf(m_pDocument);
        // A zoom click passes whatever the selection, since it does not transform anything.
        // Otherwise the mode must be 2, 3 or 4; mode 0, no selection, is refused.
        if (!m_bZoomClick && mode != 2 && mode != 3 && mode != 4) {
            interaction.refused = true;
            if (theSession) theSession->showMessageBox(STR_NO_LENS_SELECTED, -1, MB_OK_STYLE);
            goIdle();
        }
    } else if (kind == KIND_LINE) {
        if (plain) m_bEndsConstruction = 1;
    }
    if (interaction.refused) return;

    // The zoom click.
    if (m_bZoomClick) {
        // The layout tool takes no zoom clicks: the press ends here without zooming.
        if (kind == KIND_LAYOUT) {
            goIdle();
            return;
        }
        // Control zooms in, Control with Alt zooms out. The op belongs to this block and is
        // deleted once performed; an allocation that fails leaves null, which skips the zoom.
        ZOOM_OP* zoom = alt ? static_cast<ZOOM_OP*>(new (std::nothrow) ZOOM_OUT_OP())
                            : static_cast<ZOOM_OP*>(new (std::nothrow) ZOOM_IN_OP());
        if (zoom && theSession) {
            zoom->setParameters(2, TRUE, TRUE);
            // The op is performed directly and not through sendToBred, so the switch to this
            // view's controller has to be repeated here.
            BRED* current = nullptr;
            theSession->viewCurrentBred(&current);
            if (current != m_pBred) theSession->setCurrentBred(m_pBred);
            if (!statusFailed()) theSession->performOnCurrentBred(zoom);
            showFailure();
        }
        delete zoom;
        around.SyncZoomCombo();
        goIdle();
        return;
    }

    // The event.
    p = ClampToRect(p, picture);
    // Event positions are in zoomed view pixels. Code that compares with the picture's own boxes
    // divides by the zoom scale first.
    DOWN_EVENT down;
    down.position = FLOAT_POINT(static_cast<float>(p.x()), static_cast<float>(p.y()));
    down.picking_flag = source_edit ? 1 : 0;
    // These kinds get their own modifier codes. Shift alone gives MODIFIER_SHIFT; Alt gives
    // MODIFIER_WITH_ALT, with or without Shift, except for the text tool with an alternative op.
    // The select tool with Shift and Alt thus sends MODIFIER_WITH_ALT. m_nDragKey is updated too,
    // so that later events of the gesture agree with the press.
    if (kind == KIND_AREA || kind == KIND_DEFINE_TEXT || kind == 62 || kind == 63 || kind == 64 ||
        (kind >= 67 && kind <= KIND_POLYSTR) || kind == KIND_SELECT || kind == KIND_BEZIER) {
        // Alt with the text tool hands the press to its companion op (the
        // modify op drags the text): the code of Alt stays for the
        // controller.
        const bool to_companion = kind == KIND_DEFINE_TEXT && first == MODIFIER_ALT;
        first = shift && !alt ? MODIFIER_SHIFT : to_companion ? MODIFIER_ALT : alt ? MODIFIER_WITH_ALT : first;
        m_nDragKey = first;
    }
    down.first_key = first;
    down.second_key = second;
    // The move tool's press starts a drag and drop, which may end in another window, so the view
    // does not keep the mouse. With Shift the press goes to the controller instead and the moves
    // drag as for other tools.
    if (kind == KIND_MOVE) {
        m_bCaptured = false;
        if (shift) {
            sendToBred(down);
            interaction.dragging = true;
            return;
        }
        UP_EVENT up;
        up.first_key = first;
        up.picking_flag = down.picking_flag;
        // The drag runs before the controller hears of the press. What it gets is chosen
        // afterwards by the outcome, as a finished gesture played back at once.
        const SelectionDragOutcome outcome = around.DragSelection(this, point);
        // A down and an up at one point amount to a click that moves nothing.
        auto sendDownUpAt = [&](QPoint at) {
            down.position = up.position = FLOAT_POINT(static_cast<float>(at.x()), static_cast<float>(at.y()));
            if (sendToBred(down)) sendToBred(up);
        };
        switch (outcome.kind) {
        // The whole move is replayed: down at the press, drag to the drop point, up there. Each
        // event is sent if the one before succeeded. The drop point comes in client coordinates
        // and is converted and clamped like any other.
        case SelectionDragOutcome::MOVED_HERE: {
            const QPoint drop = ClampToRect(ClientToScrolled(outcome.drop_point), picture);
            if (sendToBred(down)) {
                DRAG_EVENT drag;
                drag.position = FLOAT_POINT(static_cast<float>(drop.x()), static_cast<float>(drop.y()));
                drag.first_key = first;
                up.position = drag.position;
                if (sendToBred(drag)) sendToBred(up);
            }
            goIdle();
            break;
        }
        // The controller gets a click without movement here; the flag true tells TransferSelection
        // that this was a move and not a copy.
        case SelectionDragOutcome::MOVED_ELSEWHERE:
            sendDownUpAt(p);
            around.TransferSelection(this, true);
            break;
        // A copy sends no down event, just the up at the press point, and then puts the kept tool
        // back.
        case SelectionDragOutcome::COPIED:
            up.position = down.position;
            sendToBred(up);
            around.TransferSelection(this, false);
            restoreKeptTool();
            break;
        case SelectionDragOutcome::NOT_LEFT:
        case SelectionDragOutcome::NO_DROP: sendDownUpAt(p); break;
        }
        // The gesture has already been played to its end, so moves arriving before the release
        // must not send drags.
        interaction.dragging = false;
        return;
    }
    // The tool is idle right after the press, but dragging is set after that. The drag test of
    // OnMouseMove does not look at the idle flag, so moves with the button held still reach the
    // controller.
    if (kind == KIND_DEFINE_TEXT) {
        // One-click placement.
        sendToBred(down);
        goIdle();
        interaction.dragging = true;
        return;
    }
    // Outside the picture a press is dropped unless its kind is listed or it may finish a figure.
    // Those go on with the point clamped to the picture.
    if (outside) {
        const bool sent_kind = kind == KIND_LINE || kind == KIND_POLYGON || kind == KIND_SELECT ||
                               kind == KIND_ZOOM_IN || kind == KIND_ZOOM_OUT;
        if (!sent_kind && !m_bEndsConstruction) {
            goIdle();
            return;
        }
        // The lens editor's updates are held back during the gesture; OnLButtonUp turns them on
        // again.
        if (kind != KIND_LINE) around.SetLensEditorUpdate(false);
        sendToBred(down);
    } else if (kind == KIND_SELECT && source_edit) {
        // Only presses inside the selection's box (in picture pixels).
        PICTURE* pic = m_pDocument ? m_pDocument->viewPicture() : nullptr;
        SELECTION* selection = pic ? pic->viewSelection() : nullptr;
        // The selection's box is in picture pixels, the point in zoomed ones: at a factor of 2, x
        // = 300 is compared as 150. The box's edges count as inside. Without a selection, or with
        // a factor that is not positive, the press is dropped.
        const float factor = m_pBred ? m_pBred->viewZoomScale() : 1.0f;
        bool inside = false;
        if (selection && factor > 0.0f) {
            const FLOAT_BBOX& box = selection->viewBox();
            const float x = static_cast<float>(p.x()) / factor, y = static_cast<float>(p.y()) / factor;
            inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
        }
        if (!inside) {
            goIdle();
            return;
        }
        interaction.dragging = true;
        sendToBred(down);
    } else {
        around.SetLensEditorUpdate(false);
        sendToBred(down);
    }
    // A zoom-out click is complete with the press, so the mouse is not kept for it.
    if (kind == KIND_ZOOM_OUT || (kind == KIND_ZOOM_IN && alt)) m_bCaptured = false;
    interaction.dragging = true;
    // A click outside ends the figure: the down event has placed its last point on the picture's
    // edge, and the multi-click at the same point closes it, as a double click would.
    if (outside && m_bEndsConstruction && !interaction.refused && !m_bToolIdle) {
        MULTI_CLICK_EVENT finish;
        finish.position = down.position;
        finish.first_key = down.first_key;
        finish.second_key = down.second_key;
        finish.picking_flag = down.picking_flag;
        sendToBred(finish);
        goIdle();
    }
}

// ---------------------------------------------------------------------------
// Mouse move

void CVitrelView::OnMouseMove(QPoint point, Qt::KeyboardModifiers keys) {
    m_ptLastClient = point;
    ViewSurroundings& around = Surroundings();
    // A nonzero result from the focused edit field's check stops the move before any tool or
    // cursor changes.
    if (around.ValidateFocusedEdit() != 0) return;
    if (!around.IsActiveView(this)) {
        m_nCursor = CURSOR_DEFAULT;
        viewport()->setCursor(cursorOfResource(CURSOR_DEFAULT));
        return;
    }
    around.ShowRulerPoint(this, point);
    QPoint p = ClientToScrolled(point);
    around.ShowDensitometer(this, p, point);
    // Computed before the clamp below, as it needs the pointer's true position beyond the edge.
    const QSize step = ComputeAutoScroll(p);
    m_ptLastMouse = p;
    p = ClampToRect(p, PictureDisplayRect());
    const bool shift = keys & Qt::ShiftModifier, control = keys & Qt::ControlModifier, alt = keys & Qt::AltModifier;
    const FLOAT_POINT at(static_cast<float>(p.x()), static_cast<float>(p.y()));
    const std::uint8_t picking = isSourceEditing() ? 1 : 0;
    // A drag needs an accepted press and a held button, and must not belong to a figure built by
    // clicks; those follow the pointer through motion events.
    if (interaction.dragging && interaction.button_held && !interaction.refused && !m_bEndsConstruction) {
        DRAG_EVENT drag;
        drag.position = at;
        // Keys held now outrank those of the press: Alt first, then Shift, else the key stored at
        // the press.
        drag.first_key = shift ? MODIFIER_SHIFT : m_nDragKey;
        if (alt) drag.first_key = MODIFIER_WITH_ALT;
        drag.second_key = control ? MODIFIER_CONTROL : 0;
        drag.picking_flag = picking;
        // Set after a drag was really delivered; the release uses it to decide whether the source
        // edit needs syncing.
        if (sendToBred(drag)) m_bDragged = true;
        OnScrollBy(step);
    }
    if (m_bToolIdle) {
        hoverTools(m_ptLastMouse, keys);
    } else {
        // During a drag (after its drag event) and between the clicks of a
        // construction.
        MOTION_EVENT motion;
        motion.position = at;
        // The stored key follows the keyboard and is what the release will send. Alt with Shift
        // has its own code; Alt or Shift alone may carry Control as the second key. With no
        // modifier the key falls to 0 between clicks, but during a drag the last one is kept, so
        // letting go of Shift does not change the gesture.
        if (alt && shift) {
            m_nDragKey = MODIFIER_WITH_ALT;
        } else if (alt) {
            m_nDragKey = MODIFIER_ALT;
            motion.second_key = control ? MODIFIER_CONTROL : 0;
        } else if (control && !shift) {
            m_nDragKey = MODIFIER_CONTROL;
        } else if (shift) {
            m_nDragKey = MODIFIER_SHIFT;
            motion.second_key = control ? MODIFIER_CONTROL : 0;
        } else if (!interaction.dragging) {
            m_nDragKey = 0;
        }
        motion.first_key = m_nDragKey;
        motion.picking_flag = picking;
        if (!m_bToolIdle) sendToBred(motion);
        if (!m_bToolIdle) OnScrollBy(step);
    }
    UpdateCursor(ScrolledToClient(m_ptLastMouse));
}

// Runs while the tool is idle and picks the tool the next press will use. It looks at the current
// tool, which may be a temporary one set by an earlier move. Such a tool therefore has to find its
// own way back: a pan tool brought by Space comes to the default case, which restores the kept
// tool once Space is up.
void CVitrelView::hoverTools(QPoint scrolled, Qt::KeyboardModifiers keys) {
    BRED_OP* op = theSession ? theSession->viewCurrentTool() : nullptr;
    const std::int32_t kind = kindOf(op);
    const bool alt = keys & Qt::AltModifier;
    const bool space = isHeld(platform::ui::VK_SPACE), tab = isHeld(platform::ui::VK_TAB);
    TOOL_MANAGER* manager = tools();
    const std::int16_t mode = selectionModeOf(m_pDocument);
    switch (kind) {
    case KIND_MOVE:
    case KIND_SELECT:
    case KIND_MASK_MOVE:
    case KIND_SCALE_3: {
        if (space) {
            setTemporaryTool(toolOp(TOOL_OP::PAN));
            break;
        }
        if (mode != 0) {
            // With a selection the place under the pointer picks the tool. Starting from the
            // select tool, entering the box brings the move tool, reaching a handle the scale op,
            // and leaving the box the select tool again.
            const int handle = handleUnder(scrolled, mode);
            SCALE_OP* variant = sessionScaleVariant(KIND_SCALE_3);
            if (variant) {
                PICTURE* picture = m_pDocument ? m_pDocument->viewPicture() : nullptr;
                SELECTION* selection = picture ? picture->viewSelection() : nullptr;
                const FLOAT_BBOX box = selection ? selection->viewBox() : FLOAT_BBOX();
                // The op belongs to the session and may still hold the handle of an earlier hover,
                // so that one is cleared before the new one is set.
                variant->setHandle(HANDLE_NONE, box);
                if (handle != HANDLE_NONE) variant->setHandle(handle, box);
            }
            // The ninth rectangle is the selection's whole box; handleUnder looks at the eight
            // handles alone. Handles are tested first below, since they can overlap the box.
            const bool in_box = m_rectHandles[8].contains(scrolled);
            if (kind != KIND_DRAG) {
                if (alt) {
                    // The mask move op when it can take the point, else the
                    // move op.
                    MASK_MOVE_OP* mask_move = nullptr;
                    if (theSession) theSession->viewMaskMoveOp(&mask_move);
                    showFailure();
                    if (mask_move && mask_move->canMove())
                        setTemporaryTool(mask_move);
                    else
                        setTemporaryTool(toolOp(TOOL_OP::MOVE));
                } else if (handle != HANDLE_NONE && kind != KIND_SCALE) {
                    setTemporaryTool(variant);
                } else if (in_box && kind != KIND_MOVE) {
                    setTemporaryTool(toolOp(TOOL_OP::MOVE));
                } else if (!in_box) {
                    setTemporaryTool(toolOp(TOOL_OP::SELECT));
                }
            }
        } else if (kind != KIND_SELECT) {
            restoreKeptTool();
        }
        // Tab had lent the select tool to a transform tool (see hoverTransformTool). Once it is
        // released, the kept tool comes back, and for all but kind 79 the handles shown for it are
        // hidden.
        if (!tab && manager) {
            const std::int32_t kept = kindOf(manager->viewKeptOp());
            if (kept == KIND_SCALE_2) restoreKeptTool();
            if (kept == KIND_ROTATE || kept == KIND_SCALE || kept == KIND_SHEAR || kept == KIND_PERSPECTIVE) {
                hideHandles();
                restoreKeptTool();
            }
        }
        break;
    }
    case KIND_SCALE:
    case KIND_SCALE_2: {
        // The handle under the point goes to the scale op (Alt picks the
        // centre); over a handle the op becomes the temporary tool.
        const int handle = handleUnder(scrolled, mode);
        SCALE_OP* scale = dynamic_cast<SCALE_OP*>(op);
        // The current op may not be a SCALE_OP object; the session's op of the same kind then
        // stands in, and may be null after a failure.
        if (!scale) scale = sessionScaleVariant(kind);
        if (scale) {
            PICTURE* picture = m_pDocument ? m_pDocument->viewPicture() : nullptr;
            SELECTION* selection = picture ? picture->viewSelection() : nullptr;
            scale->setPickCenter(alt ? TRUE : FALSE);
            scale->setHandle(handle, selection ? selection->viewBox() : FLOAT_BBOX());
        }
        if (kind == KIND_SCALE) {
            if (handle != HANDLE_NONE) setTemporaryTool(scale);
            break;
        }
        // Over a handle the op found above is used, off the handles the session's plain scale op.
        // The Space and Tab test comes after it because its choice replaces the temporary tool set
        // here.
        setTemporaryTool(handle != HANDLE_NONE ? static_cast<BRED_OP*>(scale) : sessionScaleVariant(KIND_SCALE));
        hoverTransformTool(space, tab);
        break;
    }
    case KIND_ROTATE:
    case KIND_SHEAR:
        if (auto* transform = dynamic_cast<TRANSFORM_OP*>(op)) transform->setPickCenter(alt ? TRUE : FALSE);
        hoverTransformTool(space, tab);
        break;
    case KIND_PERSPECTIVE: hoverTransformTool(space, tab); break;
    case KIND_LAYOUT: {
        // The layout op's hover, in picture coordinates.
        auto* layout = dynamic_cast<LAYOUT_OP*>(op);
        // The division needs a positive scale; otherwise the hover is skipped. The op is told
        // directly, not through the controller, and its point is divided by the scale, unlike
        // those sent by sendToBred.
        const float factor = m_pBred ? m_pBred->viewZoomScale() : 1.0f;
        if (layout && factor > 0.0f) {
            MOTION_EVENT motion;
            motion.position = FLOAT_POINT(static_cast<float>(scrolled.x()) / factor,
                                          static_cast<float>(scrolled.y()) / factor);
            layout->noteMouseMove(&motion);
            showFailure();
        }
        break;
    }
    default:
        // Without Space any temporary tool ends here, except the drag kind. Space brings the pan
        // tool, Space with Alt the zoom-in tool.
        if (!space) {
            if (kind != KIND_DRAG) restoreKeptTool();
        } else if (alt) {
            setTemporaryTool(toolOp(TOOL_OP::ZOOM_IN));
        } else {
            setTemporaryTool(toolOp(TOOL_OP::PAN));
        }
        break;
    }
}

// Gives the index 0 to 7 of the handle under the point, or 9. The loop does not stop at a hit, so
// where handles overlap on a small selection the highest index wins: of 2 and 5 it gives 5.
int CVitrelView::handleUnder(QPoint scrolled, std::int16_t mode) const {
    int handle = HANDLE_NONE;
    if (mode == 0 || mode == 5 || !m_bHandlesShown) return handle;
    for (int i = 0; i < 8; ++i)
        if (m_rectHandles[i].contains(scrolled)) handle = i;
    return handle;
}

// The transform tools' hover: Space the pan tool, Tab the selection op with
// the handles of a marked lens of the current operation layer shown.
void CVitrelView::hoverTransformTool(bool space, bool tab) {
    // Space outranks Tab when both are held.
    if (space) {
        setTemporaryTool(toolOp(TOOL_OP::PAN));
        return;
    }
    if (!tab) return;
    setTemporaryTool(toolOp(TOOL_OP::SELECT));
    PICTURE* picture = m_pDocument ? m_pDocument->viewPicture() : nullptr;
    LENS_LIST* lenses = picture ? picture->_viewLensList() : nullptr;
    bool marked = false;
    if (lenses) {
        LENS* lens = nullptr;
        Boolean found = FALSE;
        // Stops at the first marked lens, as one is enough. A failure during the walk is cleared
        // without a message, so that mere hovering does not raise one.
        for (lenses->viewFirst(&lens, &found); found && !marked; lenses->viewNext(&lens, &found))
            marked = lens && lens->selected != 0;
    }
    clearError();
    if (marked) showHandles();
}

// Runs the last move again with the modifiers as they are now, for changes under a resting
// pointer.
void CVitrelView::repeatMouseMove() {
    OnMouseMove(m_ptLastClient, QApplication::keyboardModifiers());
}

// ---------------------------------------------------------------------------
// Button up

void CVitrelView::OnLButtonUp(QPoint point, Qt::KeyboardModifiers keys) {
    m_ptLastClient = point;
    QPoint p = ClientToScrolled(point);
    p = QPoint(std::max(p.x(), 0), std::max(p.y(), 0));
    p = ClampToRect(p, PictureDisplayRect());
    const std::int32_t kind = currentToolKind();
    // The figure of a multi-click kind goes on after this release. If the tool has gone idle
    // meanwhile, the mouse is let go further down all the same.
    if (!isMultiClickKind(kind)) m_bCaptured = false;
    ViewSurroundings& around = Surroundings();
    const bool was_dragged = m_bDragged;
    if (!interaction.refused) {
        UP_EVENT up;
        up.position = FLOAT_POINT(static_cast<float>(p.x()), static_cast<float>(p.y()));
        up.first_key = m_nDragKey;
        up.picking_flag = isSourceEditing() ? 1 : 0;
        // The zoom-in tool released with Alt: its zoom-in flag is off for
        // this release only.
        ZOOM_OP* zoom_in = nullptr;
        if (kind == KIND_ZOOM_IN && (keys & Qt::AltModifier) && theSession)
            zoom_in = dynamic_cast<ZOOM_OP*>(theSession->viewCurrentTool());
        // The flag is put back whether or not the event succeeded, because the op stays the
        // current tool and must zoom in at the next click.
        if (zoom_in) zoom_in->setZoomIn(FALSE);
        sendToBred(up);
        if (zoom_in) zoom_in->setZoomIn(TRUE);
        if (kind == KIND_DEFINE_TEXT) around.RepaintMainFrameIfAsked();
    }
    // Cleared for refused presses as well, so the next move starts without a drag.
    interaction.dragging = false;
    interaction.button_held = false;
    if (m_bToolIdle) m_bCaptured = false;
    around.SyncZoomCombo();
    around.SetLensEditorUpdate(true);
    if (was_dragged && isSourceEditing()) SyncSourceEdit();
    m_bDragged = false;
}

// ---------------------------------------------------------------------------
// Double click

void CVitrelView::OnLButtonDblClk(QPoint point, Qt::KeyboardModifiers keys) {
    if (isSourceEditing()) return;
    // With Control the double click is a press: the toolkit has delivered
    // the second press as one already.
    if (keys & Qt::ControlModifier) return;
    const bool alt = keys & Qt::AltModifier, shift = keys & Qt::ShiftModifier;
    BRED_OP* op = theSession ? theSession->viewCurrentTool() : nullptr;
    const std::int32_t kind = kindOf(op);
    // With Alt these two kinds hand their press to the alternative op, which gets no multi-click
    // from here.
    if (alt && (kind == 4 || kind == 8) && op && op->viewAlternateOp() && op->viewAlternateOp() != op) return;
    QPoint p = ClientToScrolled(point);
    // Clicks beyond the view's extent are ignored; those within it but beside the picture are
    // clamped to its edge.
    if (p.x() < 0 || p.y() < 0 || p.x() > m_nLastExtentWidth || p.y() > m_nLastExtentHeight) return;
    m_ptLastMouse = p;
    p = ClampToRect(p, PictureDisplayRect());
    ViewSurroundings& around = Surroundings();
    const std::int16_t mode = selectionModeOf(m_pDocument);
    // With a selection, the move and text tools open text for editing. Any other tool, or an empty
    // selection, gets a down and a multi-click, which finish a figure under construction.
    if ((kind == KIND_MOVE || kind == KIND_DEFINE_TEXT) && mode != 0) {
        if (mode == 2) {
            around.ModifySelectedText(this);
        } else if (mode == 3 || mode == 4) {
            // The selected objects (a group's members) searched for a text
            // region whose box holds the point.
            PICTURE* picture = m_pDocument ? m_pDocument->viewPicture() : nullptr;
            SELECTION* selection = picture ? picture->viewSelection() : nullptr;
            const float factor = m_pBred ? m_pBred->viewZoomScale() : 1.0f;
            const float x = static_cast<float>(p.x()) / factor, y = static_cast<float>(p.y()) / factor;
            REGION* text = nullptr;
            GRAPHIC* graphic = nullptr;
            Boolean found = FALSE;
            if (selection) selection->viewFirstGraphic(&graphic, &found);
            // The first text region holding the point ends the search. Graphics without a region
            // or with other content are passed over, and continue still runs the step to the next
            // one.
            for (; found && graphic && !text; selection->viewNextGraphic(&graphic, &found)) {
                REGION* region = graphic->viewRegion();
                if (!region || !region->isText()) continue;
                const FLOAT_BBOX& box = region->viewBBox();
                if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) text = region;
            }
            clearError();
            if (text) around.ReplaceText(this, text);
        }
    } else {
        around.SetLensEditorUpdate(false);
        DOWN_EVENT down;
        down.position = FLOAT_POINT(static_cast<float>(p.x()), static_cast<float>(p.y()));
        // Alt outranks Shift in the first key, but Shift is also sent as the second. With both
        // held the controller gets MODIFIER_WITH_ALT and MODIFIER_SHIFT.
        down.first_key = alt ? MODIFIER_WITH_ALT : shift ? MODIFIER_SHIFT : 0;
        down.second_key = shift ? MODIFIER_SHIFT : 0;
        MULTI_CLICK_EVENT click;
        click.position = down.position;
        click.first_key = down.first_key;
        click.second_key = down.second_key;
        // Without a successful down event the closing click is left out, as it would have no last
        // point to finish on.
        if (sendToBred(down)) sendToBred(click);
    }
    goIdle();
    // The kinds whose figures are built by clicks wake the lens editor after the double click; the
    // painting kinds do so with brush shape 1 or 2.
    const int brush_shape = around.BrushShapeIndex();
    if ((isPaintingKind(kind) && (brush_shape == 1 || brush_shape == 2)) || kind == KIND_POLYCUR ||
        kind == KIND_POLYSTR || kind == KIND_LINE)
        around.WakeLensEditor();
}

// ---------------------------------------------------------------------------
// Focus lost: a construction under way is finished.

void CVitrelView::focusOutEvent(QFocusEvent* event) {
    VLScrollView::focusOutEvent(event);
    keepLocatorArea();
    OnKillFocus();
}

void CVitrelView::OnKillFocus() {
    const std::int32_t kind = currentToolKind();
    const int brush_shape = Surroundings().BrushShapeIndex();
    const bool constructing = (isPaintingKind(kind) && (brush_shape == 1 || brush_shape == 2)) || kind == KIND_LINE;
    // Nothing is finished unless a figure is open between two clicks: an idle tool has none, and
    // during a drag the button is still at work.
    if (!constructing || !m_pBred || interaction.refused || m_bToolIdle || interaction.dragging) return;
    // A loss of focus carries no position, so the last known pointer position becomes the figure's
    // last point. It was stored unclamped and may lie outside the picture.
    const QPoint p = ClampToRect(m_ptLastMouse, PictureDisplayRect());
    DOWN_EVENT down;
    down.position = FLOAT_POINT(static_cast<float>(p.x()), static_cast<float>(p.y()));
    MULTI_CLICK_EVENT click;
    click.position = down.position;
    if (sendToBred(down)) sendToBred(click);
    goIdle();
}

}  // namespace app::view
