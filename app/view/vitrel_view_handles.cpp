// The picture view's transform handles: eight 6 x 6 squares round the
// selection's box, in scrolled coordinates, shown inverted.
#include <algorithm>
#include <cmath>

#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"

namespace app::view {

namespace {

// Op kinds whose handles are drawn.
bool isHandleKind(std::int32_t kind) {
    // Kind 81 is absent because ToggleHandles decides it from the previous op, and kind 101 is
    // present although UpdateHandles leaves the handles alone under it.
    return kind == 65 || kind == 72 || kind == 73 || kind == 79 || kind == 91 || kind == 101;
}

constexpr std::int32_t KIND_PAN = 81;
constexpr std::int32_t KIND_SELECTION = 73;
constexpr std::int32_t KIND_LAYOUT = 101;

// A handle square as left, top, right and bottom (exclusive) while the
// handles are laid out.
struct Edges {
    int left, top, right, bottom;
};

}  // namespace

// The squares run clockwise from the top left corner: even indexes are corners, odd ones the
// middles of the sides, and handles[8] keeps the box itself. SetHandleBox passes handles[8] as
// box, so the geometry is copied into locals before any handle is written.
void layoutHandles(const QRect& box, QRect handles[9]) noexcept {
    const int left = box.left(), top = box.top();
    const int right = box.left() + box.width(), bottom = box.top() + box.height();
    const int w = box.width(), h = box.height();
    const int mx = left + (right - left) / 2, my = top + (bottom - top) / 2;
    const QPoint at[8] = {{left, top},     {mx, top},       {right, top},  {right, my},
                          {right, bottom}, {mx, bottom},    {left, bottom}, {left, my}};
    Edges e[8];
    // Each square reaches 3 pixels either way from its point: a corner at x = 100 covers 97 up to,
    // but not including, 103.
    for (int i = 0; i < 8; ++i) e[i] = Edges{at[i].x() - 3, at[i].y() - 3, at[i].x() + 3, at[i].y() + 3};
    // Small boxes pull the handles apart, horizontally ...
    if (w < 9) {
        // Only the inner edges give way. With w = 8, d is 1: the left corners end at left + 2 and
        // the right ones start at left + 6, which leaves 4 pixels between them.
        const int d = (10 - w) / 2;
        e[0].right -= d;
        e[6].right -= d;
        e[2].left += d;
        e[4].left += d;
    }
    if (w < 11) {
        // The left edge moves further than the right, so the square narrows to 4 pixels. With w =
        // 10 it spans left + 4 to left + 8, and the cut against the right corners below ends it at
        // left + 7.
        const int move = (w % 2) + 2;
        for (int i : {1, 5}) {
            e[i].left += move;
            e[i].right += move - 2;
        }
    } else if (w < 14) {
        const int move = (15 - w) / 2, shrink = (14 - w) / 2;
        for (int i : {1, 5}) {
            e[i].left += move;
            e[i].right += move - shrink;
        }
    }
    if (w < 7) {
        const int d = (8 - w) / 2;
        e[7].right -= d;
        e[3].left += d;
    }
    // ... and vertically.
    if (h < 9) {
        const int d = (10 - h) / 2;
        e[0].bottom -= d;
        e[2].bottom -= d;
        e[4].top += d;
        e[6].top += d;
    }
    if (h < 11) {
        const int move = (h % 2) + 2;
        for (int i : {3, 7}) {
            e[i].top += move;
            e[i].bottom += move - 2;
        }
    } else if (h < 14) {
        const int move = (15 - h) / 2, shrink = (14 - h) / 2;
        for (int i : {3, 7}) {
            e[i].top += move;
            e[i].bottom += move - shrink;
        }
    }
    if (h < 7) {
        const int d = (8 - h) / 2;
        e[1].bottom -= d;
        e[5].top += d;
    }
    // The rules above let the middle handles of boxes under 14 pixels run
    // into the corner handles and into each other: each middle handle is cut
    // back to the room between its corners, the side handles also to the
    // room between the top and bottom handles.
    for (int i : {1, 5}) {
        const int low = i == 1 ? 0 : 6, high = i == 1 ? 2 : 4;
        e[i].left = std::max(e[i].left, e[low].right);
        e[i].right = std::min(e[i].right, e[high].left);
    }
    // This runs after the top and bottom handles have their final heights. With h = 6 a side
    // handle spans top + 2 to top + 6, and the bottom handle, starting at top + 4, cuts it to 2
    // pixels.
    for (int i : {3, 7}) {
        const int low = i == 3 ? 2 : 0, high = i == 3 ? 4 : 6;
        e[i].top = std::max({e[i].top, e[low].bottom, e[1].bottom});
        e[i].bottom = std::min({e[i].bottom, e[high].top, e[5].top});
    }
    // Parts at negative coordinates are cut off, so a corner at x = 0 keeps 3 of its 6 columns.
    // Edges that have crossed give a size of zero, not a negative one.
    for (int i = 0; i < 8; ++i) {
        Edges& s = e[i];
        s.left = std::max(s.left, 0);
        s.top = std::max(s.top, 0);
        s.right = std::max(s.right, 0);
        s.bottom = std::max(s.bottom, 0);
        handles[i] = QRect(s.left, s.top, std::max(s.right - s.left, 0), std::max(s.bottom - s.top, 0));
    }
    handles[8] = box;
}

// A null or empty box keeps the stored one and just lays the squares out again. Nothing is
// repainted here, so callers erase drawn handles first, while the old squares are still known.
void CVitrelView::SetHandleBox(const BBOX* box) {
    if (box && !box->isEmpty()) {
        BBOX b = *box;
        if (b.right == b.left) b.right += 1;
        if (b.bottom == b.top) b.bottom += 1;
        m_rectHandles[8] = QRect(b.left, b.top, b.right - b.left, b.bottom - b.top);
    }
    layoutHandles(m_rectHandles[8], m_rectHandles);
}

void CVitrelView::ToggleHandles() {
    const std::int32_t kind = currentToolKind();
    bool handle_tool = isHandleKind(kind);
    // While panning, the handles stay only if the op used before was the selection tool.
    if (kind == KIND_PAN && theSession) {
        TOOL_MANAGER* tools = theSession->viewToolManager();
        BRED_OP* kept = tools ? tools->viewPreviousOp() : nullptr;
        handle_tool = kept && kept->viewKind() == KIND_SELECTION;
    }
    // This return leaves m_bHandlesInverted as it was, so callers can't assume that a toggle has
    // flipped it.
    if (!handle_tool) {
        m_bHandlesShown = kind == 90 ? 1 : 0;
        return;
    }
    if (!m_bHandlesShown) return;
    // The flag flips before the repaints, so a paint that runs during them sees the new state. The
    // same call thus draws or erases.
    m_bHandlesInverted = !m_bHandlesInverted;
    for (int i = 0; i < 8; ++i) {
        QRect square = m_rectHandles[i];
        square.moveTopLeft(ScrolledToClient(square.topLeft()));
        repaintClient(square);
    }
}

void CVitrelView::UpdateHandles() {
    if (currentToolKind() == KIND_LAYOUT) return;
    if (m_bHandlesInverted && !m_bNoHandles) ToggleHandles();
    // Cleared by hand because ToggleHandles may have returned early; otherwise the last call below
    // could erase instead of draw.
    m_bHandlesInverted = false;
    PICTURE* picture = m_pDocument ? m_pDocument->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!selection || selection->viewMode() == 0) {
        m_bNoHandles = 1;
        m_bHandlesShown = 0;
        return;
    }
    m_bHandlesShown = 1;
    m_bNoHandles = 0;
    const std::int32_t level = m_pCanvas ? m_pCanvas->viewZoomLevel() : 0;
    // Level 0 is 1:1, level 2 enlarges 3 times and level -3 reduces to a quarter.
    const double s = level >= 0 ? level + 1.0 : 1.0 / (1.0 - level);
    const FLOAT_BBOX& f = selection->viewBox();
    BBOX box(static_cast<std::int32_t>(f.top * s + 1), static_cast<std::int32_t>(f.left * s),
             static_cast<std::int32_t>(f.right * s), static_cast<std::int32_t>(f.bottom * s + 1));
    // An empty result keeps the previous box, and the squares are laid out round that.
    if (!box.isEmpty()) m_rectHandles[8] = QRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
    SetHandleBox(nullptr);
    ToggleHandles();
}

// UpdateHandles first draws round the selection. When the move tool moves the masks of selected
// lenses, the handles are then moved to the box round all those masks; every early return keeps
// what UpdateHandles left.
void CVitrelView::UpdateSelectionFrame() {
    ++m_nSelectionFrameUpdates;
    UpdateHandles();
    TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
    auto* move = tools ? dynamic_cast<MOVE_OP*>(tools->viewToolOp(TOOL_OP::MOVE)) : nullptr;
    PICTURE* picture = m_pDocument ? m_pDocument->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!move || move->viewMoveTarget() != MOVE_TARGET_MASKS || !selection ||
        selection->viewMode() != SELECTION_LENSES || m_bNoHandles)
        return;
    // The masks' box at the zoom.
    FLOAT_BBOX frame;
    bool any = false;
    for (LENS* lens : selection->viewLenses()) {
        GEOM_COMP* mask = nullptr;
        if (lens) lens->viewMaskShape(&mask);
        if (!mask) continue;
        FLOAT_BBOX box;
        mask->viewBBox(box);
        // The first mask seeds the union, so the result doesn't depend on how a new FLOAT_BBOX
        // starts out.
        if (!any) frame = box;
        frame.top = std::min(frame.top, box.top);
        frame.left = std::min(frame.left, box.left);
        frame.right = std::max(frame.right, box.right);
        frame.bottom = std::max(frame.bottom, box.bottom);
        any = true;
    }
    if (!any) return;
    const std::int32_t level = m_pCanvas ? m_pCanvas->viewZoomLevel() : 0;
    const double s = level >= 0 ? level + 1.0 : 1.0 / (1.0 - level);
    const BBOX box(static_cast<std::int32_t>(frame.top * s + 1), static_cast<std::int32_t>(frame.left * s),
                   static_cast<std::int32_t>(frame.right * s), static_cast<std::int32_t>(frame.bottom * s + 1));
    if (box.isEmpty()) return;
    // Erase before the box changes, since ToggleHandles repaints the squares at their stored
    // places.
    if (m_bHandlesInverted) ToggleHandles();
    m_rectHandles[8] = QRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
    SetHandleBox(nullptr);
    ToggleHandles();
}

void CVitrelView::setHandleBox(const BBOX& box, Boolean draw) {
    // The state is read once, before the first toggle flips it, so that erasing and redrawing stay
    // paired. With draw set, the squares move without a repaint.
    const bool shown = m_bHandlesInverted;
    if (shown && !draw) ToggleHandles();
    SetHandleBox(&box);
    if (shown && !draw) ToggleHandles();
}

void CVitrelView::showHandles() {
    // Set first, because ToggleHandles does nothing for a handle tool while this is clear. The
    // test below keeps a second call from erasing the handles.
    m_bHandlesShown = 1;
    if (!m_bHandlesInverted) ToggleHandles();
}

void CVitrelView::hideHandles() {
    // The reverse order of showHandles: the erasing toggle needs m_bHandlesShown still set.
    if (m_bHandlesInverted) ToggleHandles();
    m_bHandlesShown = 0;
}

}  // namespace app::view
