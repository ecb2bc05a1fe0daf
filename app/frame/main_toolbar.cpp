/*
 * Builds the frame's toolbar from a fixed table and keeps its zoom list in step with the active
 * picture. CreateBar must run first: it makes the actions, binds them to the frame's router and
 * remembers the frame, on which activeView and so the zoom commands depend. From there control
 * runs two ways: SelectZoom and SelectZoomLevel bring a view's zoom into the list, while
 * OnZoomSelChange carries the user's choice back to the view. The zoom item exists twice, as a
 * list and as a button, and the vertical flag records which of them is visible.
 */
#include "app/frame/main_toolbar.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/view/view_display_commands.h"
#include "app/view/vitrel_view.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/documents.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

constexpr int IMAGE_W = 16, IMAGE_H = 15;
constexpr int IMAGE_COUNT = 12;

struct Item {
    int command;  // 0: separator
    int image;
    const char* tooltip;
};

// The position in this table is the item index used elsewhere: SetSuspendImage takes item 7 and
// OnLButtonDblClk item 12 by number, so moving or inserting a row means changing those too. Image
// 10 has no row here; SetSuspendImage switches to it.
constexpr Item ITEMS[CMainToolBar::ITEM_COUNT] = {
    {34778, 0, "Save Library"},
    {0, -1, nullptr},
    {57635, 1, "Cut"},
    {57634, 2, "Copy"},
    {57637, 3, "Paste"},
    {0, -1, nullptr},
    {33776, 6, "Find/Replace"},
    {33836, 5, "Suspend/Update"},
    {0, -1, nullptr},
    {33827, 7, "Start Animation Preview"},
    {0, -1, nullptr},
    {33820, 8, "Rotate"},
    {33822, 9, "Magnify"},
    {33823, 11, "Select/Scale"},
    {0, -1, nullptr},
    {33829, 4, "Zoom Ratio"},
};

// Each text's position is its ladder row, which CreateBar stores as the item's data; the order
// must match the rows that zoomLevelOfRow and zoomListRowZoom take.
constexpr const char* ZOOM_TEXTS[CMainToolBar::ZOOM_ROWS] = {"6.25%", "12.5%", "25%",   "50%",   "100%",
                                                             "200%",  "400%",  "800%", "1600%", "Fit"};

// The strip of button images, 16 x 15 each, drawn in dark grey.
QPixmap drawStrip() {
    // Twelve cells side by side make 192 x 15 pixels; imageOf cuts cell n out at x = 16 n.
    QPixmap strip(IMAGE_W * IMAGE_COUNT, IMAGE_H);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(48, 48, 48), 1.2));
    // Resetting before translating places each image from the strip's origin; without it the
    // shifts would add up and later images would miss their cells.
    const auto at = [&](int image) { p.resetTransform(); p.translate(image * IMAGE_W, 0); };
    at(0);  // a disk
    p.drawRect(QRectF(2.5, 1.5, 11, 12));
    p.drawRect(QRectF(5.5, 1.5, 5, 4));
    at(1);  // scissors
    p.drawEllipse(QRectF(2.5, 9.5, 4, 4));
    p.drawEllipse(QRectF(9.5, 9.5, 4, 4));
    p.drawLine(QPointF(5.5, 9.5), QPointF(11, 1.5));
    p.drawLine(QPointF(10.5, 9.5), QPointF(5, 1.5));
    at(2);  // two sheets
    p.drawRect(QRectF(2.5, 1.5, 7, 8));
    p.drawRect(QRectF(6.5, 5.5, 7, 8));
    at(3);  // a clipboard
    p.drawRect(QRectF(3.5, 2.5, 9, 11));
    p.drawRect(QRectF(6, 1, 4, 3));
    at(4);  // a ratio: 1:1
    p.drawText(QRectF(0, 0, IMAGE_W, IMAGE_H), Qt::AlignCenter, QStringLiteral("%"));
    at(5);  // update: a turning arrow
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
    // starting at 30 and sweeping 300 leaves a gap of 60 degrees on the right.
    p.drawArc(QRectF(3, 3, 10, 9), 30 * 16, 300 * 16);
    at(6);  // a magnifier over a line
    p.drawEllipse(QRectF(2.5, 2.5, 7, 7));
    p.drawLine(QPointF(8.5, 8.5), QPointF(13.5, 13.5));
    at(7);  // a film frame
    p.drawRect(QRectF(2.5, 3.5, 11, 8));
    p.drawLine(QPointF(5.5, 3.5), QPointF(5.5, 11.5));
    p.drawLine(QPointF(10.5, 3.5), QPointF(10.5, 11.5));
    at(8);  // rotate: a circle with an arrow head
    // From twelve o'clock counter-clockwise round to three, so the upper right quarter stays open;
    // the next line starts at the arc's upper end (8, 2.5).
    p.drawArc(QRectF(2.5, 2.5, 11, 10), 90 * 16, 270 * 16);
    p.drawLine(QPointF(8, 2.5), QPointF(11, 0.5));
    at(9);  // magnify: a lens with a plus
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
    p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
    at(10);  // suspended: two bars
    p.fillRect(QRectF(4, 3, 3, 9), QColor(48, 48, 48));
    p.fillRect(QRectF(9, 3, 3, 9), QColor(48, 48, 48));
    at(11);  // select/scale: a box with handles
    p.drawRect(QRectF(3.5, 3.5, 9, 8));
    p.fillRect(QRectF(2, 2, 3, 3), QColor(48, 48, 48));
    p.fillRect(QRectF(11, 10, 3, 3), QColor(48, 48, 48));
    return strip;
}

// Gives an empty icon, not a wrong one, when there is no image (-1) or the strip is too short:
// image 11 needs a width of at least 192.
QIcon imageOf(int image) {
    if (image < 0) return QIcon();
    const QPixmap strip = platform::ui::loadBitmap(CMainToolBar::BITMAP_STRIP);
    if (strip.isNull() || strip.width() < (image + 1) * IMAGE_W) return QIcon();
    return QIcon(strip.copy(image * IMAGE_W, 0, IMAGE_W, IMAGE_H));
}

}  // namespace

CMainToolBar::CMainToolBar(QWidget* parent) : QToolBar(parent) {}

int CMainToolBar::itemCommand(int index) { return index >= 0 && index < ITEM_COUNT ? ITEMS[index].command : 0; }

// items_ is empty until CreateBar has run, so the bound is its size and not ITEM_COUNT.
QAction* CMainToolBar::itemAction(int index) const {
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(index)] : nullptr;
}

bool CMainToolBar::CreateBar(CMainFrame* parent, bool withGripper) {
    if (!parent) return false;
    frame_ = parent;
    vertical = 0;
    setMovable(withGripper);
    setFloatable(withGripper);
    setIconSize(QSize(IMAGE_W, IMAGE_H));
    // The drawn strip is a fallback: a bitmap already registered under this id stays in use. This
    // has to precede the loop, where imageOf loads the strip for each button.
    if (platform::ui::loadBitmap(BITMAP_STRIP).isNull()) platform::ui::registerBitmap(BITMAP_STRIP, drawStrip);

    items_.clear();
    for (const Item& item : ITEMS) {
        if (item.command == 0) {
            // A separator takes a place in items_ too, which keeps its indexes equal to those of
            // ITEMS.
            items_.push_back(addSeparator());
            continue;
        }
        if (item.command == ID_ZOOM_RATIO) {
            // Item 15: the zoom list (horizontal) or a button (vertical).
            zoom_combo_ = new QComboBox(this);
            platform::ui::setControlId(zoom_combo_, ID_ZOOM_RATIO);
            zoom_combo_->setFixedWidth(70);
            zoom_combo_->setMaxVisibleItems(ZOOM_ROWS);
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            zoom_combo_->setFont(font);
            zoom_combo_->setToolTip(QString::fromLatin1(item.tooltip));
            for (int row = 0; row < ZOOM_ROWS; ++row) zoom_combo_->addItem(QString::fromLatin1(ZOOM_TEXTS[row]), row);
            zoom_combo_->setCurrentIndex(4);
            // activated is sent when the user picks a row, even the one already selected, but not
            // when code sets the index; SelectZoomLevel can therefore move the selection without
            // zooming the view.
            QObject::connect(zoom_combo_, QOverload<int>::of(&QComboBox::activated), this,
                             [this](int) { OnZoomSelChange(); });
            // Both forms of the zoom item are added now, and the two layouts only change which one
            // is visible. items_ keeps the list's action, so the button is reached through
            // zoomButton and not through itemAction(15).
            combo_action_ = addWidget(zoom_combo_);
            zoom_button_ = addAction(imageOf(item.image), QString::fromLatin1(item.tooltip));
            zoom_button_->setToolTip(QString::fromLatin1(item.tooltip));
            parent->router().bindAction(zoom_button_, ID_ZOOM_RATIO);
            parent->router().watchIdle(zoom_button_);
            items_.push_back(combo_action_);
            continue;
        }
        QAction* action = addAction(imageOf(item.image), QString::fromLatin1(item.tooltip));
        action->setToolTip(QString::fromLatin1(item.tooltip));
        parent->router().bindAction(action, item.command);
        parent->router().watchIdle(action);
        items_.push_back(action);
        if (item.command == ID_MAGNIFY) {
            // The button takes its own mouse events, so the bar's mouseDoubleClickEvent does not
            // see a double-click on it; the filter does.
            if (QWidget* button = widgetForAction(action)) button->installEventFilter(this);
        }
    }
    // The zoom list is usable while the active frame is visible.
    parent->addUpdate(ID_ZOOM_RATIO, [parent](platform::ui::CommandState& state) {
        CChildFrame* child = parent->activeChildFrame();
        state.enable(child && child->isVisible());
    });
    // Docking at another edge changes Qt's orientation; this carries the change over to the
    // vertical flag and the zoom item.
    QObject::connect(this, &QToolBar::orientationChanged, this, [this](Qt::Orientation orientation) {
        CalcDynamicLayout(-1, LAYOUT_COMMIT | (orientation == Qt::Vertical ? LAYOUT_VERTICAL_DOCK : 0u));
    });
    // Both zoom actions are visible once added; this hides the button.
    LayoutHorizontal();
    return true;
}

void CMainToolBar::LayoutHorizontal() {
    vertical = 0;
    if (combo_action_) combo_action_->setVisible(true);
    if (zoom_button_) zoom_button_->setVisible(false);
}

void CMainToolBar::LayoutVertical() {
    vertical = 1;
    if (combo_action_) combo_action_->setVisible(false);
    if (zoom_button_) zoom_button_->setVisible(true);
}

// With LAYOUT_COMMIT the bar really changes; otherwise the call is a query that leaves the layout
// as it was. In a query a missing LAYOUT_HORIZONTAL means vertical, so flags of 0 on a horizontal
// bar measure the vertical form.
QSize CMainToolBar::CalcDynamicLayout(int length, unsigned flags) {
    (void)length;
    if (flags & LAYOUT_COMMIT) {
        const bool vertical_dock = (flags & LAYOUT_VERTICAL_DOCK) != 0;
        if (vertical_dock && vertical == 0) LayoutVertical();
        if (!vertical_dock && vertical != 0) LayoutHorizontal();
        return sizeHint();
    }
    const bool want_horizontal = (flags & LAYOUT_HORIZONTAL) != 0;
    const bool is_horizontal = vertical == 0;
    if (want_horizontal == is_horizontal) return sizeHint();
    // A query for the other orientation: switch, measure, switch back.
    const Qt::Orientation before = orientation();
    if (want_horizontal)
        LayoutHorizontal();
    else
        LayoutVertical();
    // setOrientation would send orientationChanged, whose handler commits a layout; with signals
    // blocked the two calls stay private to the measurement.
    const QSignalBlocker block(this);
    setOrientation(want_horizontal ? Qt::Horizontal : Qt::Vertical);
    const QSize size = sizeHint();
    setOrientation(before);
    if (want_horizontal)
        LayoutVertical();
    else
        LayoutHorizontal();
    return size;
}

void CMainToolBar::SetSuspendImage(bool suspended) {
    suspend_image_ = suspended ? 10 : 5;
    if (QAction* action = itemAction(7)) action->setIcon(imageOf(suspend_image_));
}

int CMainToolBar::ladderRowAt(int index) const {
    if (!zoom_combo_ || index < 0 || index >= zoom_combo_->count()) return -1;
    bool ok = false;
    // The data, not the index, names the row: while the extra row is in the list, the rows after
    // it stand one index further down.
    const int row = zoom_combo_->itemData(index).toInt(&ok);
    return ok ? row : -1;
}

int CMainToolBar::indexOfLadderRow(int row) const {
    return zoom_combo_ ? zoom_combo_->findData(row) : -1;
}

void CMainToolBar::SelectZoomLevel(std::int32_t level) {
    if (!zoom_combo_) return;
    const QSignalBlocker quiet(zoom_combo_);
    const int shown = indexOfLadderRow(ZOOM_ROW_SHOWN);
    const int row = app::view::zoomRowOfLevel(level);
    if (row >= 0) {
        // The extra row goes before the index is looked up, because removing it moves the rows
        // after it up by one.
        if (shown >= 0) zoom_combo_->removeItem(shown);
        zoom_combo_->setCurrentIndex(indexOfLadderRow(row));
        return;
    }
    // Off the ladder: the row that reads the zoom, among the ladder's rows
    // by size (the ladder rows above it in scale come after it).
    const QString text = QString::fromStdString(app::view::zoomPercentText(level));
    if (shown >= 0) zoom_combo_->removeItem(shown);
    int at = 0;
    // Level -12 (1 / 13), traced: row 0 has level -15, not above -12, so at becomes 1; row 1 has
    // -7, which is above, so the loop stops and "7.69%" goes in at index 1. The test for ladder >
    // 8 stops at Fit, which keeps Fit last even for a level beyond the ladder, such as 20.
    while (at < zoom_combo_->count()) {
        const int ladder = ladderRowAt(at);
        if (ladder < 0 || ladder > 8 || app::view::zoomLevelOfRow(ladder) > level) break;
        ++at;
    }
    zoom_combo_->insertItem(at, text, ZOOM_ROW_SHOWN);
    zoom_combo_->setCurrentIndex(at);
}

void CMainToolBar::SelectZoom(BRED* bred) {
    Q418_CANVAS* canvas = bred ? bred->viewCanvas() : nullptr;
    if (canvas) SelectZoomLevel(canvas->viewZoomLevel());
}

// The frame's view may be the picture view itself or a widget around it, hence first the cast and
// then the search among its descendants. It is looked up at each call, so the bar keeps no pointer
// to a view that may close.
app::view::CVitrelView* CMainToolBar::activeView() const {
    CChildFrame* child = frame_ ? frame_->activeChildFrame() : nullptr;
    QWidget* view = child ? child->view() : nullptr;
    if (!view) return nullptr;
    if (auto* picture_view = dynamic_cast<app::view::CVitrelView*>(view)) return picture_view;
    return view->findChild<app::view::CVitrelView*>();
}

void CMainToolBar::SelectZoomOfActiveView() {
    if (app::view::CVitrelView* view = activeView()) SelectZoom(view->GetBred());
}

void CMainToolBar::OnZoomSelChange() {
    const int row = zoom_combo_ ? ladderRowAt(zoom_combo_->currentIndex()) : -1;
    app::view::CVitrelView* view = activeView();
    // This holds for Fit too, although Fit may act on another view than the active one.
    if (!view) return;
    // The row of the zoom shown: the window stays as it is.
    if (row == ZOOM_ROW_SHOWN) return;
    platform::ui::runAbsorbingUserException([&] {
        if (row == ZOOM_ROW_FIT) {
            // The current picture's first view: the view showing the
            // session's current edit window, else the active one.
            BRED* current = nullptr;
            if (theSession) theSession->viewCurrentBred(&current);
            app::view::CVitrelView* target = nullptr;
            if (frame_ && current) {
                for (CChildFrame* child : frame_->childFrames()) {
                    QWidget* widget = child->view();
                    auto* candidate = widget ? widget->findChild<app::view::CVitrelView*>() : nullptr;
                    if (candidate && candidate->GetBred() == current) {
                        target = candidate;
                        break;
                    }
                }
            }
            if (!target) return;
            target->FitToMainWindow();
            return;
        }
        // No selection zooms in by 1; rows 0 to 8 are the ladder.
        const int zoom = row < 0 ? 1 : app::view::zoomListRowZoom(row);
        // The sign picks the direction: row 5 ("200%") gives 2 and zooms in by 2, row 1 ("12.5%")
        // gives -8 and zooms out by 8.
        if (zoom > 0)
            view->ZoomIn(zoom);
        else
            view->ZoomOut(-zoom);
    });
}

void CMainToolBar::OnLButtonDblClk(QPoint point) {
    if (!frame_) return;
    QAction* magnify = itemAction(12);
    QWidget* button = magnify ? widgetForAction(magnify) : nullptr;
    // Both sides are in bar coordinates, as a widget's geometry is relative to its parent.
    if (!button || !button->geometry().contains(point)) return;
    app::view::CVitrelView* view = activeView();
    if (!view) return;
    platform::ui::runAbsorbingUserException([&] { view->SetZoomFactor(1); });
}

void CMainToolBar::mouseDoubleClickEvent(QMouseEvent* event) {
    OnLButtonDblClk(event->position().toPoint());
    QToolBar::mouseDoubleClickEvent(event);
}

bool CMainToolBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The event's position is relative to the button, while OnLButtonDblClk wants it relative
        // to the bar, the button's parent.
        if (widget) OnLButtonDblClk(widget->mapToParent(mouse->position().toPoint()));
    }
    // The event is not consumed here, so the button still handles the double-click itself.
    return QToolBar::eventFilter(watched, event);
}

}  // namespace app::frame
