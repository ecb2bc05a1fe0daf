// The picture view's drag and drop: the move tool drags the selected lenses
// or region out of one picture window and drops them into the same or
// another one, as a move or a copy. The dragged data is empty (only its
// type is ours); what the drag is about (the box, the grab point, the
// source's scale, the outline to show, the drop point and the view that
// took the drop) is kept in one process-wide state. After the drag the
// source pastes its selection into the target and, for a move, deletes it
// from its own picture.
//
// The same drop target takes files dragged from the desktop
// (text/uri-list): they go to the main frame's dropped-files handling,
// which opens them as documents; they never show the outline. Data of other
// programs shows the outline of the current selection and its drop only
// records the drop point.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <string>

#include "app/document/picture_doc.h"
#include "app/frame/main_frame.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/paste_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/control_drag.h"

namespace app::view {

namespace {

// The type of the (empty) data of a selection's drag.
constexpr const char* VIEW_DRAG_MIME_TYPE = "application/x-glimmora-picture-selection";

constexpr int DROP_NONE = 0;
constexpr int DROP_COPY = 1;
constexpr int DROP_MOVE = 2;
constexpr int DROP_LINK = 4;

// A point no event carries.
const QPoint NO_POINT(-32768, -32768);

// Points a walk of the outline asks for at a time.
constexpr std::int32_t OUTLINE_BATCH = 1024;

void showDragFailure() {
    if (!statusFailed()) return;
    if (theSession && statusCode() != 10000 && !theSession->isErrorDisplaySuppressed())
        theSession->showMessage((std::string(statusLocation()) + "\n" + statusMessage()).c_str());
    clearError();
}

// The local files a drag offers (the desktop's file lists).
std::vector<std::string> draggedFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}
bool offersFiles(const QMimeData* data) { return !draggedFiles(data).empty(); }

Qt::DropAction actionOf(int effect) {
    switch (effect) {
    case DROP_COPY: return Qt::CopyAction;
    case DROP_MOVE: return Qt::MoveAction;
    case DROP_LINK: return Qt::LinkAction;
    default: return Qt::IgnoreAction;
    }
}

int effectOf(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction: return DROP_COPY;
    case Qt::MoveAction: return DROP_MOVE;
    case Qt::LinkAction: return DROP_LINK;
    default: return DROP_NONE;
    }
}

// The display scale of a zoom level.
double scaleOfLevel(std::int32_t level) {
    return level >= 0 ? static_cast<double>(level + 1) : 1.0 / static_cast<double>(1 - level);
}

// The current tool as the session's move op (null: another tool).
MOVE_OP* currentMoveOp() {
    BRED_OP* tool = theSession ? theSession->viewCurrentTool() : nullptr;
    if (!tool || tool->viewKind() != OP_KIND_MOVE) return nullptr;
    return dynamic_cast<MOVE_OP*>(tool);
}

// The union of the mask shapes' boxes of the selected lenses.
FLOAT_BBOX lensMaskBox(SELECTION* selection) {
    FLOAT_BBOX total;
    for (LENS* lens : selection->viewLenses()) {
        REGION* region = lens ? lens->viewRegion() : nullptr;
        GEOM_COMP* shape = nullptr;
        if (region) region->viewMaskShape(&shape);
        if (statusFailed()) return total;
        if (!shape) continue;
        FLOAT_BBOX box;
        shape->viewBBox(box);
        if (statusFailed()) return total;
        total.expandToInclude(box);
    }
    return total;
}

// The box a drag of the selection carries, by the move op's target: the
// selection's box, the lens masks' (target 2) or both (target 0).
FLOAT_BBOX draggedBox(SELECTION* selection, std::int32_t target) {
    FLOAT_BBOX box = target == MOVE_TARGET_MASKS ? FLOAT_BBOX() : selection->viewBox();
    if (target != MOVE_TARGET_LENSES) box.expandToInclude(lensMaskBox(selection));
    if (box.isEmpty()) box = selection->viewBox();
    return box;
}

// The move op's target (a lens move without it).
std::int32_t moveTarget() {
    MOVE_OP* move = currentMoveOp();
    return move ? move->viewMoveTarget() : MOVE_TARGET_LENSES;
}

// The program's main frame above a widget, else the first one of the
// application (null: none).
app::frame::CMainFrame* mainFrameOf(QWidget* widget) {
    for (QWidget* up = widget; up; up = up->parentWidget())
        if (auto* frame = dynamic_cast<app::frame::CMainFrame*>(up)) return frame;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* frame = dynamic_cast<app::frame::CMainFrame*>(top)) return frame;
    return nullptr;
}

// The view's window made the active one and its edit controller the
// session's current one.
void activateWindowOf(CVitrelView* view) {
    if (!view) return;
    for (QWidget* up = view->parentWidget(); up; up = up->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(up)) {
            if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
            break;
        }
    }
    if (theSession && view->GetBred()) {
        BRED* current = nullptr;
        theSession->viewCurrentBred(&current);
        if (current != view->GetBred()) theSession->setCurrentBred(view->GetBred());
    }
}

}  // namespace

CVitrelView::ObjectDragState& CVitrelView::DragState() noexcept {
    static ObjectDragState state;
    return state;
}

double CVitrelView::DisplayScale() const { return scaleOfLevel(m_pCanvas ? m_pCanvas->viewZoomLevel() : 0); }

// ---------------------------------------------------------------------------
// The source

int CVitrelView::StartObjectDrag(SELECTION* selection, QPoint press) {
    ObjectDragState& state = DragState();
    // The next drag-over builds the outline anew.
    if (state.outline_total > 0) {
        state.outline_x.clear();
        state.outline_y.clear();
        state.outline_counts.clear();
        state.outline_closed.clear();
        state.outline_total = 0;
    }
    if (!selection) return DROP_NONE;
    if (theSession && m_pBred) {
        BRED* current = nullptr;
        theSession->viewCurrentBred(&current);
        if (current != m_pBred) theSession->setCurrentBred(m_pBred);
    }
    const FLOAT_BBOX box = draggedBox(selection, moveTarget());
    if (statusFailed()) {
        showDragFailure();
        return DROP_NONE;
    }
    const int left = static_cast<int>(box.left), top = static_cast<int>(box.top);
    state.box_width = static_cast<int>(box.right) - left;
    state.box_height = static_cast<int>(box.bottom) - top;
    state.source_scale = DisplayScale();
    const QPoint at = ClientToScrolled(press);
    state.grab = QPoint(static_cast<int>(at.x() / state.source_scale - left),
                        static_cast<int>(at.y() / state.source_scale - top));
    // Only a drop taken by one of this process's views counts.
    state.target = nullptr;
    m_ptDragLast = NO_POINT;
    viewport()->update();
    m_bDragSource = true;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(VIEW_DRAG_MIME_TYPE), QByteArray());
    // Link is offered too: the toolkit narrows a target's answer to the
    // actions offered, and a link (Shift with Control) must come back as
    // such, to be taken as no drop.
    const Qt::DropAction done = platform::ui::runDrag(viewport(), data,
                                                      Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    int effect = effectOf(done);
    if (m_bDragSource) {
        m_bDragSource = false;
        effect = effect == DROP_MOVE || effect == DROP_COPY ? effect : DROP_NONE;
    }
    // A drop outside this process's views leaves the selection where it is.
    if (!state.target) effect = DROP_NONE;
    return effect == DROP_MOVE || effect == DROP_COPY ? effect : DROP_NONE;
}

SelectionDragOutcome CVitrelView::DragSelection(QPoint press) {
    PICTURE* picture = m_pDocument ? m_pDocument->viewPicture() : nullptr;
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    const int effect = StartObjectDrag(selection, press);
    SelectionDragOutcome outcome;
    const ObjectDragState& state = DragState();
    if (m_ptDragLast == press) {
        outcome.kind = SelectionDragOutcome::NOT_LEFT;
    } else if (effect == DROP_MOVE) {
        outcome.kind = state.target == this ? SelectionDragOutcome::MOVED_HERE : SelectionDragOutcome::MOVED_ELSEWHERE;
        outcome.drop_point = m_ptDragLast;
    } else if (effect == DROP_COPY) {
        outcome.kind = SelectionDragOutcome::COPIED;
    } else {
        outcome.kind = SelectionDragOutcome::NO_DROP;
    }
    return outcome;
}

void CVitrelView::TransferSelection(CVitrelView* source, CVitrelView* target, int drop_x, int drop_y, bool move,
                                    bool activate) {
    if (!source || !target || !theSession) return;
    PICTURE* picture = source->m_pDocument ? source->m_pDocument->viewPicture() : nullptr;
    if (!picture || !target->m_pBred) return;
    // The drop point in the target's picture: its scroll position and its
    // centring margin (display pixels) taken at its scale.
    const double scale = target->DisplayScale();
    QPoint scroll(0, 0);
    target->AddScrollOffset(&scroll);
    const QPoint centre = target->GetCenterOffset();
    const LONG_POINT where(static_cast<std::int32_t>((scroll.x() - centre.x()) / scale + drop_x),
                           static_cast<std::int32_t>((scroll.y() - centre.y()) / scale + drop_y));
    const bool other = source != target;
    // Only a move between two pictures leaves a second picture for Undo to
    // take back with the target's paste.
    PICTURE* target_picture = target->m_pDocument ? target->m_pDocument->viewPicture() : nullptr;
    theSession->setLinkedPicture(nullptr);
    if (activate && other) activateWindowOf(target);
    else if (target->m_pBred) theSession->setCurrentBred(target->m_pBred);
    if (statusFailed()) return showDragFailure();
    {
        auto paste = std::make_unique<PASTE_OP>();
        paste->setDragSource(picture, where);
        theSession->performOnCurrentBred(paste.get());
    }
    if (statusFailed()) return showDragFailure();
    if (!move) return;
    if (other) activateWindowOf(source);
    if (TOOL_MANAGER* tools = theSession->viewToolManager()) tools->popTemporaryTool();
    if (!statusFailed()) {
        DELETE_OP remove;
        theSession->performOnCurrentBred(&remove);
    }
    const bool removed = !statusFailed();
    showDragFailure();
    if (removed && picture != target_picture) theSession->setLinkedPicture(picture);
    if (other) activateWindowOf(target);
    showDragFailure();
}

// ---------------------------------------------------------------------------
// The outline

void CVitrelView::BuildDragOutline() {
    ObjectDragState& state = DragState();
    if (!theSession) return;
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    BRED_OP* tool = theSession->viewCurrentTool();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!picture || !tool || !selection) return;
    const FLOAT_BBOX box = draggedBox(selection, moveTarget());
    if (statusFailed()) return showDragFailure();
    state.outline_x.clear();
    state.outline_y.clear();
    state.outline_counts.clear();
    state.outline_closed.clear();
    state.outline_total = 0;
    std::unique_ptr<POINT_ARRAY> points(POINT_ARRAY::create(OUTLINE_BATCH));
    if (!points) return showDragFailure();
    Boolean complete = FALSE;
    while (!complete) {
        Boolean interconnected = FALSE;
        unsigned long loops = 0;
        unsigned long* lengths = nullptr;
        LONG_POINT origin(0, 0);
        selection->loadRubberBand(points.get(), &interconnected, &complete, loops, lengths, nullptr, &origin);
        if (statusFailed()) break;
        const std::int32_t delivered = std::min(points->viewPointCount(), points->viewMemberCount());
        std::int32_t taken = 0;
        for (unsigned long l = 0; l < loops && lengths && taken < delivered; ++l) {
            const auto count = static_cast<std::int32_t>(std::min<unsigned long>(lengths[l], delivered - taken));
            if (count <= 0) continue;
            state.outline_closed.push_back(interconnected ? 1u : 0u);
            state.outline_counts.push_back(static_cast<unsigned>(count));
            for (std::int32_t i = 0; i < count; ++i) {
                LONG_POINT p;
                points->viewPointAt(taken + i, p);
                state.outline_x.push_back(static_cast<std::int16_t>(p.x + origin.x));
                state.outline_y.push_back(static_cast<std::int16_t>(p.y + origin.y));
            }
            taken += count;
            state.outline_total += count;
        }
    }
    if (statusFailed()) return showDragFailure();
    // Relative to the box's top-left corner in display units of the window
    // the walk scaled for (the current one).
    BRED* bred = nullptr;
    Q418_CANVAS* canvas = nullptr;
    theSession->viewCurrentEditWindow(&bred, &canvas);
    const double scale = scaleOfLevel(canvas ? canvas->viewZoomLevel() : 0);
    const auto dx = static_cast<std::int16_t>(static_cast<int>(box.left) * scale);
    const auto dy = static_cast<std::int16_t>(static_cast<int>(box.top) * scale);
    for (std::int16_t& x : state.outline_x) x = static_cast<std::int16_t>(x - dx);
    for (std::int16_t& y : state.outline_y) y = static_cast<std::int16_t>(y - dy);
}

void CVitrelView::DrawDragOutline() {
    const ObjectDragState& state = DragState();
    const double scale = DisplayScale();
    if (scale > 1.0 && theSession && theSession->isSnapToPixel()) {
        // Rounded down to the picture pixels' grid of the display.
        const int step = static_cast<int>(scale);
        auto down = [step](int v) { return v >= 0 ? v / step * step : -((-v + step - 1) / step * step); };
        m_ptFeedback = QPoint(down(m_ptFeedback.x()), down(m_ptFeedback.y()));
    }
    if (state.outline_total <= 0) return;
    const double factor = scale / (state.source_scale > 0.0 ? state.source_scale : 1.0);
    const double half = std::max(scale * 0.5, 1.0);
    std::vector<LONG_POINT> points;
    std::vector<std::int32_t> counts;
    std::size_t at = 0;
    for (std::size_t c = 0; c < state.outline_counts.size(); ++c) {
        const std::size_t n = state.outline_counts[c];
        const bool closed = state.outline_closed[c] != 0;
        if (closed) {
            for (std::size_t i = 0; i < n && at + i < state.outline_x.size(); ++i)
                points.emplace_back(static_cast<std::int32_t>(state.outline_x[at + i] * factor + m_ptFeedback.x()),
                                    static_cast<std::int32_t>(state.outline_y[at + i] * factor + m_ptFeedback.y()));
            counts.push_back(static_cast<std::int32_t>(std::min(n, state.outline_x.size() - at)));
        } else {
            for (std::size_t i = 0; i < n && at + i < state.outline_x.size(); ++i) {
                const double x = state.outline_x[at + i] * factor + m_ptFeedback.x();
                const double y = state.outline_y[at + i] * factor + m_ptFeedback.y();
                points.emplace_back(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
                points.emplace_back(static_cast<std::int32_t>(x + half), static_cast<std::int32_t>(y + half));
                std::int32_t count = 2;
                if (half > 2.0) {
                    points.emplace_back(static_cast<std::int32_t>(x + 2 * half), static_cast<std::int32_t>(y));
                    ++count;
                }
                counts.push_back(count);
            }
        }
        at += n;
    }
    if (!counts.empty())
        drawPolylines(points.data(), counts.data(), static_cast<std::int32_t>(counts.size()), 0, 0);
}

// ---------------------------------------------------------------------------
// The target

int CVitrelView::OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point) {
    if (offersFiles(data)) return DROP_COPY;
    m_ptButtonDown = point;
    // The rules of a drag-over decide from scratch.
    m_ptDragLast = NO_POINT;
    m_ptFeedback = NO_POINT;
    m_bFeedbackShown = 0;
    return OnDragOver(data, keys, point);
}

int CVitrelView::OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point) {
    if (offersFiles(data)) return DROP_COPY;
    if (point == m_ptDragLast) return m_nDropEffect;
    m_ptDragLast = point;
    const ObjectDragState& state = DragState();
    const double scale = DisplayScale();
    QPoint corner(static_cast<int>(point.x() - scale * state.grab.x()),
                  static_cast<int>(point.y() - scale * state.grab.y()));
    QRect feedback(corner, QSize(state.box_width, state.box_height));
    if (feedback.isEmpty()) feedback.adjust(-1, -1, 1, 1);
    // The picture in client coordinates.
    const QRect scrolled = PictureDisplayRect();
    const QRect area(ScrolledToClient(scrolled.topLeft()), scrolled.size());
    int effect = DROP_NONE;
    if (area.contains(m_ptDragLast)) {
        const bool shift = keys & Qt::ShiftModifier, control = keys & Qt::ControlModifier;
        effect = shift && control ? DROP_LINK : shift ? DROP_COPY : DROP_MOVE;
    }
    m_nDropEffect = effect;
    if (corner == m_ptFeedback) return effect;
    if (state.outline_total == 0) BuildDragOutline();
    if (m_bFeedbackShown) DrawDragOutline();
    m_bFeedbackShown = effect;
    if (m_bFeedbackShown) {
        if (isSourceEditing() && currentMoveOp()) {
            // The box stays inside the picture.
            const int right = area.left() + area.width(), bottom = area.top() + area.height();
            corner.setX(std::min(corner.x(), static_cast<int>(right - feedback.width() * scale - 0.5)));
            corner.setX(std::max(corner.x(), area.left()));
            corner.setY(std::max(corner.y(), area.top()));
            corner.setY(std::min(corner.y(), static_cast<int>(bottom - feedback.height() * scale - 0.5)));
        }
        m_ptFeedback = corner;
        DrawDragOutline();
    }
    return effect;
}

void CVitrelView::OnDragLeave() {
    if (m_bFeedbackShown) DrawDragOutline();
    m_bFeedbackShown = 0;
    m_ptFeedback = NO_POINT;
}

bool CVitrelView::OnDrop(const QMimeData* data, int effect, QPoint point) {
    ObjectDragState& state = DragState();
    const std::vector<std::string> files = draggedFiles(data);
    if (files.empty()) {
        const double scale = DisplayScale();
        state.target = this;
        const int x = static_cast<int>(point.x() - scale * state.grab.x());
        const int y = static_cast<int>(point.y() - scale * state.grab.y());
        state.drop = QPoint(static_cast<int>(x / scale), static_cast<int>(y / scale));
    }
    OnDragLeave();
    if (effect == DROP_MOVE && m_bDragSource) m_bDragSource = false;
    if (!files.empty()) {
        // The main frame's handling opens them.
        // Handed to the frame's own handler: the toolkit would route a drop
        // sent through it back to the drag's current target, this view.
        if (app::frame::CMainFrame* frame = mainFrameOf(this)) {
            QDropEvent drop(QPointF(0, 0), Qt::CopyAction, data, Qt::NoButton, Qt::NoModifier);
            static_cast<QObject*>(frame)->event(&drop);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The toolkit's drag events (over the viewport)

void CVitrelView::dragEnterEvent(QDragEnterEvent* event) {
    const int effect = OnDragEnter(event->mimeData(), event->modifiers(), event->position().toPoint());
    // Entering is taken even outside the picture: the moves decide.
    event->setDropAction(effect != DROP_NONE ? actionOf(effect) : Qt::IgnoreAction);
    event->accept();
}

void CVitrelView::dragMoveEvent(QDragMoveEvent* event) {
    const int effect = OnDragOver(event->mimeData(), event->modifiers(), event->position().toPoint());
    if (effect == DROP_NONE) {
        event->ignore();
        return;
    }
    event->setDropAction(actionOf(effect));
    event->accept();
}

void CVitrelView::dragLeaveEvent(QDragLeaveEvent* event) {
    OnDragLeave();
    event->accept();
}

void CVitrelView::dropEvent(QDropEvent* event) {
    const int effect = offersFiles(event->mimeData()) ? DROP_COPY : m_nDropEffect;
    OnDrop(event->mimeData(), effect, event->position().toPoint());
    event->setDropAction(actionOf(effect));
    event->accept();
}

// ---------------------------------------------------------------------------
// The plain surroundings' answers

SelectionDragOutcome ViewSurroundings::DragSelection(CVitrelView* view, QPoint press) {
    return view ? view->DragSelection(press) : SelectionDragOutcome{};
}

void ViewSurroundings::TransferSelection(CVitrelView* view, bool remove) {
    const CVitrelView::ObjectDragState& state = CVitrelView::DragState();
    if (!view || !state.target) return;
    CVitrelView::TransferSelection(view, state.target, state.drop.x(), state.drop.y(), remove, true);
}

}  // namespace app::view
