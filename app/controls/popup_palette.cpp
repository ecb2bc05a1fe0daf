/*
 * Shows a grid of bitmap cells in a popup and turns mouse movement over it into messages to an
 * owner widget or the main window. Show copies the entries, lays out the window and starts in
 * WAITING; from there the mouse handlers drive state_, and painting follows from state_ and
 * hot_index_. Dragging off the grid can end in pin, which turns the popup into a tool window that
 * stays open. Closing goes through hideEvent, which resets the state, so the same object can be
 * shown again.
 */
#include "app/controls/popup_palette.h"

#include <QApplication>
#include <QBitmap>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::controls {

namespace {

QObject* firstMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget)) return widget;
    }
    return nullptr;
}

// One finder serves all palettes. As a function-local static it is built on first use, so it can
// be replaced at any time, even during start-up.
CPopupPalette::MainWindowFinder& mainWindowFinder() {
    static CPopupPalette::MainWindowFinder finder = firstMainWindow;
    return finder;
}

// Black is the images' transparent colour.
QPixmap maskedImage(QPixmap image) {
    // The pixmap came by value, so the mask does not touch the caller's entry. A null image passes
    // through and later leaves a bare button.
    if (!image.isNull()) image.setMask(image.createMaskFromColor(Qt::black, Qt::MaskInColor));
    return image;
}

constexpr Qt::WindowFlags POPUP_FLAGS = Qt::Popup | Qt::FramelessWindowHint;
constexpr Qt::WindowFlags PINNED_FLAGS =
    Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

}  // namespace

CPopupPalette::CPopupPalette(QWidget* parent) : QWidget(parent, POPUP_FLAGS) {
    // Closing only hides the palette, so its creator still owns it and can call Show again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Without tracking Qt reports moves only while a button is held, and a cell could not become
    // hot under a free cursor.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    clock_.start();
}

CPopupPalette::~CPopupPalette() = default;

CPopupPalette::MainWindowFinder CPopupPalette::setMainWindowFinder(MainWindowFinder finder) {
    MainWindowFinder previous = std::move(mainWindowFinder());
    // An empty finder restores the default, so the stored one can always be called. A caller can
    // hand the returned finder back later to undo its change.
    mainWindowFinder() = finder ? std::move(finder) : MainWindowFinder(firstMainWindow);
    return previous;
}

bool CPopupPalette::Show(const QString& title, bool mayTearOff, int initialIndex, int groupId, int columns,
                         int cellWidth, int cellHeight, int x, int y, const std::vector<PaletteEntry>& entries,
                         QWidget* owner, bool idsMode) {
    int count = 0;
    while (count < static_cast<int>(entries.size()) &&
           (idsMode ? entries[count].id != 0 : !entries[count].bitmap.isNull())) {
        ++count;
    }
    // Refused before anything is changed, so a palette that is already open stays as it is.
    if (count == 0 || cellWidth <= 0 || cellHeight <= 0) return false;
    // Closing first lets hideEvent reset the old state before the new layout is written.
    if (isVisible()) closePalette();

    entries_.assign(entries.begin(), entries.begin() + count);
    count_ = count;
    // At least one column keeps the divisions here and in cellRect valid. Ten entries in 4 columns
    // give (10 + 3) / 4 = 3 rows, the last with two cells.
    columns_ = std::max(1, std::min(columns, count));
    rows_ = (count + columns_ - 1) / columns_;
    cell_width_ = cellWidth;
    cell_height_ = cellHeight;
    group_id_ = groupId;
    initial_index_ = initialIndex;
    may_tear_off_ = mayTearOff;
    owner_ = owner;

    // images_, disabled_ and entries_ run in parallel with count_ elements each, so one checked
    // index fits all three.
    images_.clear();
    disabled_.assign(count, false);
    for (int i = 0; i < count; ++i) {
        images_.push_back(maskedImage(idsMode ? platform::ui::loadBitmap(entries_[i].id) : entries_[i].bitmap));
        if (idsMode && entries_[i].id == PALETTE_EMPTY_ENTRY) disabled_[i] = true;
    }
    image_width_ = images_.front().width();
    image_height_ = images_.front().height();

    changing_window_ = true;
    // A palette that was pinned before still has the tool window's flags, so the popup flags are
    // set on every Show.
    setWindowFlags(POPUP_FLAGS);
    changing_window_ = false;
    setWindowTitle(title);
    setGeometry(x, y, cell_width_ * columns_ + 4, cell_height_ * rows_ + 4);

    state_ = WAITING;
    hot_index_ = -1;
    cell_pressed_ = 0;
    button_down_ = 0;
    last_down_time_ = -1;
    show();
    return true;
}

// With 4 columns of 20 x 16 cells, index 5 is column 1 of row 1 and starts at (22, 18).
QRect CPopupPalette::cellRect(int index) const {
    return QRect(2 + cell_width_ * (index % columns_), 2 + cell_height_ * (index / columns_), cell_width_,
                 cell_height_);
}

int CPopupPalette::hitTest(QPoint client) const {
    // Negative points are refused first because integer division rounds towards zero: -1 / 20
    // would hit column 0. The count test also covers the time before the first Show, when the cell
    // size is 0.
    if (count_ == 0 || client.x() < 0 || client.y() < 0) return -1;
    // The 2-pixel border is not subtracted, so with 20-pixel cells x = 20 already hits column 1,
    // which is drawn from 22.
    const int column = client.x() / cell_width_;
    const int row = client.y() / cell_height_;
    if (column >= columns_) return -1;
    const int index = row * columns_ + column;
    if (index >= count_ || disabled_[index]) return -1;
    return index;
}

bool CPopupPalette::MarkIndex(int index) {
    if (index < 0 || index >= count_) return false;
    if (state_ != PINNED) return false;
    const int previous = hot_index_;
    hot_index_ = index;
    if (previous >= 0) repaintCell(previous);
    repaintCell(index);
    return true;
}

void CPopupPalette::ClearMark() {
    if (state_ != PINNED || hot_index_ < 0) return;
    const int previous = hot_index_;
    hot_index_ = -1;
    repaintCell(previous);
}

void CPopupPalette::drawCell(QPainter& painter, int index, bool pressed) {
    const QRect cell = cellRect(index);
    painter.fillRect(cell, palette().button());
    qDrawWinButton(&painter, cell, palette(), pressed);
    const QPixmap& image = images_[index];
    if (image.isNull()) return;
    QPoint at(cell.left() + (cell.width() - image.width()) / 2, cell.top() + (cell.height() - image.height()) / 2);
    if (pressed) at += QPoint(2, 2);
    painter.drawPixmap(at, image);
}

// Indexes outside the list are ignored, so callers may pass an earlier hot index of -1 unchecked.
void CPopupPalette::repaintCell(int index) {
    if (index >= 0 && index < count_) update(cellRect(index));
}

void CPopupPalette::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0));
    // The hot cell is drawn pressed in every state, except in a pinned palette while the cursor is
    // off the cell being pressed.
    for (int i = 0; i < count_; ++i) drawCell(painter, i, i == hot_index_ && !(state_ == PINNED && pressed_off_));
}

bool CPopupPalette::overOwner(QPoint global) const {
    if (!owner_) return false;
    return QRect(owner_->mapToGlobal(QPoint(0, 0)), owner_->size()).contains(global);
}

bool CPopupPalette::overlapsOwner() const {
    if (!owner_) return false;
    const QRect mine(mapToGlobal(QPoint(0, 0)), size());
    return mine.intersects(QRect(owner_->mapToGlobal(QPoint(0, 0)), owner_->size()));
}

void CPopupPalette::mouseMoveEvent(QMouseEvent* event) {
    const QPoint local = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    const bool inside = rect().contains(local);
    switch (state_) {
    case WAITING: {
        const int index = inside ? hitTest(local) : -1;
        if (index >= 0) {
            state_ = TRACKING;
            hot_index_ = index;
            repaintCell(index);
        }
        break;
    }
    case TRACKING:
        if (inside) {
            const int index = hitTest(local);
            // Over a disabled cell or a gap the last hot cell stays hot, and a release there still
            // chooses it.
            if (index >= 0 && index != hot_index_) {
                const int previous = hot_index_;
                hot_index_ = index;
                repaintCell(previous);
                repaintCell(index);
            }
        } else {
            // When the cursor is neither over the owner nor allowed to tear off, the state stays
            // TRACKING without a hot cell; coming back over a cell makes that one hot.
            const int previous = hot_index_;
            hot_index_ = -1;
            repaintCell(previous);
            last_point_ = global;
            if (overOwner(global)) {
                state_ = WAITING;
            } else if (may_tear_off_) {
                state_ = DRAGGING;
            }
        }
        break;
    case DRAGGING:
        // Moves by the step since the last event: from (100, 80) to (107, 78) shifts the window by
        // (7, -2).
        move(pos() + (global - last_point_));
        last_point_ = global;
        break;
    case PINNED:
        if (button_down_ && cell_pressed_ && hot_index_ >= 0) {
            // Both tests are needed because the drawn cell and its hit area lie 2 pixels apart.
            const bool on = cellRect(hot_index_).contains(local) || hitTest(local) == hot_index_;
            // pressed_off_ is the opposite of on, so equal values mean the cell is shown wrongly
            // and needs a repaint. Leaving the cell makes on false while pressed_off_ is still
            // false, and the cell is raised.
            if (on == pressed_off_) {
                pressed_off_ = !on;
                repaintCell(hot_index_);
            }
        }
        break;
    default:
        break;
    }
}

// Serves both press events, as Qt reports the second press of a quick pair as a double click.
// Outside PINNED only the button is noted, since there the release decides.
void CPopupPalette::press(QMouseEvent* event) {
    button_down_ = 1;
    if (state_ != PINNED) return;
    const int index = hitTest(event->position().toPoint());
    if (index < 0) return;
    const int previous = hot_index_;
    hot_index_ = index;
    cell_pressed_ = 1;
    pressed_off_ = false;
    repaintCell(previous);
    repaintCell(index);
    const std::int64_t now = clock_.elapsed();
    // Only the time between presses counts, not the cell: the pair may span two cells, and the
    // second one's id is sent. -1 stands for no earlier press, as 0 is a valid clock value.
    if (last_down_time_ >= 0 && now - last_down_time_ <= QApplication::doubleClickInterval()) {
        // Forgetting the time makes a third quick press start a new pair. Clearing cell_pressed_
        // keeps the coming release from sending a click too.
        last_down_time_ = -1;
        cell_pressed_ = 0;
        if (QObject* main = mainWindowFinder() ? mainWindowFinder()() : nullptr) {
            platform::ui::sendMessage(main, MESSAGE_TOOL_PICKED, entries_[index].id, 1);
        }
    } else {
        last_down_time_ = now;
    }
}

void CPopupPalette::mousePressEvent(QMouseEvent* event) { press(event); }

void CPopupPalette::mouseDoubleClickEvent(QMouseEvent* event) { press(event); }

void CPopupPalette::mouseReleaseEvent(QMouseEvent*) {
    button_down_ = 0;
    switch (state_) {
    case WAITING:
        closePalette();
        break;
    case TRACKING: {
        // The index, owner and group are copied first, because closePalette resets hot_index_
        // through hideEvent. The message goes out last, when the palette is already hidden, and
        // only if the owner still exists.
        const int index = hot_index_;
        if (index < 0) break;
        hot_index_ = -1;
        repaintCell(index);
        QPointer<QWidget> owner = owner_;
        const int group = group_id_;
        closePalette();
        if (owner) platform::ui::sendMessage(owner, MESSAGE_PALETTE_CHOICE, group, index);
        break;
    }
    case DRAGGING:
        if (overlapsOwner()) {
            closePalette();
        } else {
            pin();
        }
        break;
    case PINNED:
        // The cell stays hot after the release, so the clicked cell remains as the mark.
        if (cell_pressed_ && hot_index_ >= 0) {
            cell_pressed_ = 0;
            if (pressed_off_) {
                pressed_off_ = false;
                repaintCell(hot_index_);
            }
            if (owner_) platform::ui::sendMessage(owner_, MESSAGE_PALETTE_CLICK, group_id_, hot_index_);
        }
        break;
    default:
        break;
    }
}

void CPopupPalette::pin() {
    // Taken before the flags change, because that hides the window and may create a new native
    // one. setGeometry then places the client area without its frame, so the grid keeps its size.
    const QPoint at = pos();
    const QSize client = size();
    changing_window_ = true;
    setWindowFlags(PINNED_FLAGS);
    changing_window_ = false;
    setGeometry(QRect(at, client));
    hot_index_ = (initial_index_ >= 0 && initial_index_ < count_) ? initial_index_ : -1;
    state_ = PINNED;
    cell_pressed_ = 0;
    pressed_off_ = false;
    // A press from an earlier pinned spell must not pair with the first one here.
    last_down_time_ = -1;
    show();
    update();
}

void CPopupPalette::closePalette() { hide(); }

// Also reached when the user closes the pinned window by its close button, so that path needs no
// reset of its own.
void CPopupPalette::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (changing_window_) return;
    state_ = WAITING;
    hot_index_ = -1;
    button_down_ = 0;
    cell_pressed_ = 0;
}

void CPopupPalette::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }

}  // namespace app::controls
