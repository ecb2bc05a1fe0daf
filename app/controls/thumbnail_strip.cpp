/*
 * Shows a row of thumbnails with a horizontal scroll bar inside a borrowed widget, acting as that
 * widget's event filter. Input changes the items' selected flags or first_visible_, a repaint is
 * scheduled, and the widget's parent is told of clicks, scrolling, hovering and drops by message.
 * first_visible_ counts from 0 and ties painting, hit testing and the bar together, while the
 * bar's own values count from 1. Attach has to succeed before pictures are added, because it sets
 * the cell size they are rendered for. button_down_ and dragging_ carry the state from a press
 * through the moves to the release and tell a click from a drag.
 */
#include "app/controls/thumbnail_strip.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::controls {

namespace {

QColor stripButtonFace(const QWidget* widget) { return widget->palette().color(QPalette::Button); }

}  // namespace

CThumbnailStrip::CThumbnailStrip() = default;

QScrollBar* CThumbnailStrip::scrollBar() const { return scroll_bar_.data(); }

CThumbnailStrip::~CThumbnailStrip() {
    for (CThumbnailBitmap* item : items_) deleteItem(item);
    items_.clear();
    // The bar is a child of the widget, so it needs deleting here just when the widget still
    // exists; otherwise it went with its parent.
    if (widget_) {
        widget_->removeEventFilter(this);
        delete scroll_bar_.data();
    }
}

// Ownership is one flag for the whole strip, not a property of each item.
void CThumbnailStrip::deleteItem(CThumbnailBitmap* item) {
    if (owns_items_) delete item;
}

// Fails when the parent is null, the control is not found or visibleCount is below 1, which would
// also break the division for the cell width. It may be called again: the filter leaves a previous
// widget and the old bar is deleted.
bool CThumbnailStrip::Attach(int id, QWidget* parent, int visibleCount, int ownerValue, bool acceptDrops,
                             bool acceptOwnDrops, bool ownsItems, bool multiSelect, int secondOwnerValue,
                             int overlayBitmapId, int overlayMaskId, bool named, bool hoverNotify) {
    hover_notify_ = hoverNotify;
    named_ = named;
    if (!parent) return false;
    QWidget* widget = platform::ui::findControl(parent, id);
    if (!widget || visibleCount < 1) return false;
    if (widget_ && widget_ != widget) widget_->removeEventFilter(this);
    widget_ = widget;
    control_id_ = id;

    // The scroll bar: inside the client less 1 pixel, along its bottom.
    delete scroll_bar_.data();
    auto* bar = new QScrollBar(Qt::Horizontal, widget);
    platform::ui::setControlId(bar, STRIP_SCROLL_BAR_ID);
    const int bar_height = bar->sizeHint().height();
    const QRect client = widget->rect();
    bar->setGeometry(client.left() + 1, client.bottom() - bar_height, std::max(0, client.width() - 2), bar_height);
    // Bar values are first_visible_ + 1, so a strip without items has the single position 1.
    bar->setRange(1, 1);
    bar->setSingleStep(1);
    bar->setPageStep(visibleCount);
    bar->show();
    scroll_bar_ = bar;
    QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // QAbstractSlider::setSliderPosition raises actionTriggered itself, so the strip's own
        // updates of the bar would come back here as user scrolling without this flag.
        if (updating_bar_ || !scroll_bar_) return;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: Scroll(LineLeft); break;
        case QAbstractSlider::SliderSingleStepAdd: Scroll(LineRight); break;
        case QAbstractSlider::SliderPageStepSub: Scroll(PageLeft); break;
        case QAbstractSlider::SliderPageStepAdd: Scroll(PageRight); break;
        case QAbstractSlider::SliderMove: Scroll(ThumbPosition, scroll_bar_->sliderPosition()); break;
        // Jumps to either end land here; Scroll leaves first_visible_ alone for them and sets the
        // bar back to it.
        default: Scroll(Other); break;
        }
    });

    visible_count_ = visibleCount;
    // The client loses a 1-pixel border on each side. A client of 402 x 100 with 5 cells and a bar
    // 17 high gives cells of 80 x 81: they take rows 1 to 81 and the bar rows 82 to 98.
    cell_width_ = (client.width() - 2) / visibleCount;
    cell_height_ = client.height() - 2 - bar_height;
    first_visible_ = 0;

    owner_value_ = ownerValue;
    accept_drops_ = acceptDrops;
    accept_own_drops_ = acceptOwnDrops;
    owns_items_ = ownsItems;
    multi_select_ = multiSelect;
    second_owner_value_ = secondOwnerValue;
    button_down_ = dragging_ = false;

    if (overlayBitmapId != 0 && overlayMaskId != 0) LoadOverlay(overlayBitmapId, overlayMaskId);
    // The widget accepts drags when either kind is allowed; dragEvent then tells the strip's own
    // drags from those of others.
    widget->setAcceptDrops(acceptDrops || acceptOwnDrops);
    // Without tracking, Qt sends moves just while a button is down, and the hover message needs
    // the others.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    widget->update();
    return true;
}

// Builds the overlay in the form CThumbnailBitmap blends: colour already multiplied by the mask,
// then the weight left for the image. The size is stored last, so a bitmap that fails to load or a
// lack of memory leaves an empty overlay of size 0, which AddPicture passes on as none.
void CThumbnailStrip::LoadOverlay(int bitmapId, int maskId) {
    overlay_.clear();
    overlay_width_ = overlay_height_ = 0;
    const QImage colour = platform::ui::loadBitmap(bitmapId).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage mask = platform::ui::loadBitmap(maskId).toImage().convertToFormat(QImage::Format_RGB32);
    if (colour.isNull() || mask.isNull()) return;
    const int w = std::max(colour.width(), mask.width()), h = std::max(colour.height(), mask.height());
    try {
        overlay_.assign(static_cast<std::size_t>(w) * h * 4, 0);
    } catch (const std::bad_alloc&) {
        overlay_.clear();
        return;
    }
    // Both images are read top-down here; pixels outside either image count
    // as black.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb c = colour.valid(x, y) ? colour.pixel(x, y) : 0;
            // The mask's blue byte serves as its strength. A pixel outside the mask gets 0, hence
            // weight 255, and leaves the image as it is.
            const int m = mask.valid(x, y) ? qBlue(mask.pixel(x, y)) : 0;
            std::uint8_t* out = &overlay_[(static_cast<std::size_t>(y) * w + x) * 4];
            // With c's blue 200 and m = 51 this stores 40 and weight 204, so an image byte of 100
            // becomes 80 + 40 = 120. At m = 255 the overlay colour replaces the image.
            out[0] = static_cast<std::uint8_t>(qBlue(c) * m / 255);
            out[1] = static_cast<std::uint8_t>(qGreen(c) * m / 255);
            out[2] = static_cast<std::uint8_t>(qRed(c) * m / 255);
            out[3] = static_cast<std::uint8_t>(255 - m);
        }
    }
    overlay_width_ = w;
    overlay_height_ = h;
}

bool CThumbnailStrip::AddPicture(PIX_STORE* store, const char* name, int value1, int index, bool shrink, int value2) {
    // The picture area leaves room for the frame and, when named, 16 more rows for the caption: a
    // named cell of 80 x 81 renders at 72 x 57.
    const int area_w = cell_width_ - 8, area_h = cell_height_ - (named_ ? 24 : 8);
    std::unique_ptr<CThumbnailBitmap> item;
    try {
        // When the caller does not ask for shrinking, the store is measured first and shrunk
        // anyway if it exceeds the area in either direction.
        if (!shrink && store) {
            ENGINE_ROUTINE;
            std::uint32_t w = 0, h = 0;
            store->open(TRUE);
            if (!statusFailed()) store->viewSize(&w, &h);
            if (statusFailed()) {
                // The close runs on its own error level, so that the failure from open or viewSize
                // is still there for endCommandIfEngineFailed, whose exception turns into false
                // below.
                openLevel();
                store->close(TRUE);
                clearError();
            } else {
                store->close(TRUE);
            }
            endCommandIfEngineFailed();
            shrink = static_cast<int>(w) > area_w || static_cast<int>(h) > area_h;
        }
        const bool overlay = !overlay_.empty();
        // The area is raised to 1 pixel for very small cells. An unnamed strip stores an empty
        // name, so its captions consist of the prefix alone.
        item = std::make_unique<CThumbnailBitmap>(store, std::max(1, area_w), std::max(1, area_h),
                                                  background | 0xFF000000u, false, shrink, named_ ? name : "",
                                                  overlay ? overlay_.data() : nullptr, overlay_width_, overlay_height_);
    } catch (const platform::ui::UserException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    item->value1 = value1;
    item->value2 = value2;
    owns_items_ = true;
    // The list takes over the pointer; from here deleteItem is what frees it.
    return AddItem(item.release(), index);
}

// An index below 0 or past the end appends. The new item starts unselected and is brought into
// view by the smallest move: with 5 cells visible from 0, an insertion at 7 sets first_visible_ to
// 3, which shows 3 to 7.
bool CThumbnailStrip::AddItem(CThumbnailBitmap* item, int index) {
    if (!item) return false;
    item->selected = 0;
    const int count = GetCount();
    if (index < 0 || index >= count) index = count;
    items_.insert(items_.begin() + index, item);
    if (index < first_visible_) {
        first_visible_ = index;
    } else if (index > first_visible_ + visible_count_ - 1) {
        first_visible_ = index - visible_count_ + 1;
    }
    updateScrollRange();
    repaint();
    return true;
}

CThumbnailBitmap* CThumbnailStrip::GetItem(int index) const {
    return index >= 0 && index < GetCount() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

CThumbnailBitmap* CThumbnailStrip::GetSelectedItem(int n) const {
    for (CThumbnailBitmap* item : items_) {
        // n counts from 1 over the selected items in list order; the && keeps unselected ones from
        // using up the count. An n below 1 or above the number selected gives null.
        if (item->selected && --n == 0) return item;
    }
    return nullptr;
}

// The match is exact, case included, and the first of several equal names wins. Null or no match
// gives -1, which RemoveItem refuses, so RemoveItemByName can pass the result straight on.
int CThumbnailStrip::FindItem(const char* name) const {
    if (!name) return -1;
    const QByteArray wanted(name);
    for (int i = 0; i < GetCount(); ++i) {
        if (items_[static_cast<std::size_t>(i)]->name.toLocal8Bit() == wanted) return i;
    }
    return -1;
}

bool CThumbnailStrip::RemoveItem(int index) {
    if (index < 0 || index >= GetCount()) return false;
    CThumbnailBitmap* item = items_[static_cast<std::size_t>(index)];
    // The item leaves the list before it is deleted, so the list holds no dangling pointer.
    items_.erase(items_.begin() + index);
    deleteItem(item);
    updateScrollRange();
    repaint();
    return true;
}

bool CThumbnailStrip::RemoveItemByName(const char* name) { return RemoveItem(FindItem(name)); }

void CThumbnailStrip::RemoveAll() {
    for (CThumbnailBitmap* item : items_) deleteItem(item);
    items_.clear();
    updating_bar_ = true;
    if (scroll_bar_) {
        scroll_bar_->setRange(1, 1);
        scroll_bar_->setValue(1);
    }
    updating_bar_ = false;
    repaint();
}

// Gives the outermost selected indices; items between them may be unselected. Both are -1 when
// nothing is selected, and either pointer may be null.
bool CThumbnailStrip::GetSelectedRange(int* first, int* last) const {
    int f = -1, l = -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (!items_[static_cast<std::size_t>(i)]->selected) continue;
        if (f < 0) f = i;
        l = i;
    }
    if (first) *first = f;
    if (last) *last = l;
    return f >= 0;
}

void CThumbnailStrip::SelectAll(bool select) {
    for (CThumbnailBitmap* item : items_) item->selected = select ? 1 : 0;
    repaint();
}

// Adds to the selection without clearing other items, and tells the parent as a click would.
// SelectAll and DeselectItem send no message.
void CThumbnailStrip::SelectItem(int index) {
    CThumbnailBitmap* item = GetItem(index);
    if (!item) return;
    item->selected = 1;
    repaint();
    if (widget_ && widget_->parentWidget()) platform::ui::sendMessage(widget_->parentWidget(), STRIP_SELECTED, index, index);
}

void CThumbnailStrip::DeselectItem(int index) {
    if (CThumbnailBitmap* item = GetItem(index)) item->selected = 0;
    repaint();
}

void CThumbnailStrip::SetFirstVisible(int index) {
    first_visible_ = index;
    updateScrollRange();
    repaint();
}

void CThumbnailStrip::ScrollTo(int index) {
    if (index < 0) return;
    first_visible_ = index;
    setScrollPosition();
    if (widget_ && widget_->parentWidget()) platform::ui::sendMessage(widget_->parentWidget(), STRIP_SCROLLED, 0, 0);
}

// The parent is told even when the strip already stood at its start.
void CThumbnailStrip::ScrollToStart() {
    if (first_visible_ > 0) {
        first_visible_ = 0;
        setScrollPosition();
    }
    if (widget_ && widget_->parentWidget()) platform::ui::sendMessage(widget_->parentWidget(), STRIP_SCROLLED, 0, 0);
}

void CThumbnailStrip::SetCaptionPrefix(const char* text) {
    caption_prefix_ = QString::fromLocal8Bit(text ? text : "");
    repaint();
}

// Each code moves first_visible_, after which the bar is brought into line and the parent told,
// even when nothing moved. An empty strip just resets the bar and sends nothing.
void CThumbnailStrip::Scroll(ScrollCode code, int position) {
    const int count = GetCount();
    if (count == 0) {
        setScrollPosition();
        return;
    }
    const int before = first_visible_;
    switch (code) {
    case LineLeft:
        first_visible_ = std::max(0, first_visible_ - 1);
        break;
    case LineRight:
        // Stops once the last item is in the last cell: with 12 items and 5 cells the final step
        // leads from 6 to 7.
        if (first_visible_ + visible_count_ < count) ++first_visible_;
        break;
    case PageLeft:
        first_visible_ = std::max(0, first_visible_ - visible_count_);
        break;
    case PageRight:
        if (first_visible_ + visible_count_ < count) {
            // Takes a full page as long as an item lies beyond the visible cells, so the last page
            // may be partly empty: 12 items in 5 cells go from 0 to 5 to 10.
            first_visible_ += visible_count_;
        } else {
            const int last_page = std::max(0, count - visible_count_);
            if (last_page > first_visible_) first_visible_ = last_page;
        }
        break;
    case ThumbPosition:
        // The slider counts from 1, so position 4 puts item 3 first.
        first_visible_ = std::max(0, position - 1);
        break;
    case Other:
        break;
    }
    if (first_visible_ != before) repaint();
    setScrollPosition();
    if (widget_ && widget_->parentWidget()) platform::ui::sendMessage(widget_->parentWidget(), STRIP_SCROLLED, 0, 0);
}

void CThumbnailStrip::updateScrollRange() {
    if (!scroll_bar_) return;
    updating_bar_ = true;
    const int count = GetCount();
    // The top value is the one that shows the last item in the last cell: 12 items in 5 cells give
    // 1 to 8, and 8 stands for items 7 to 11. With no more items than cells the range shrinks to
    // 1.
    scroll_bar_->setRange(1, count < visible_count_ ? 1 : count - visible_count_ + 1);
    // Cleared before setScrollPosition, which sets and clears the same flag itself; it is a plain
    // bool and does not nest.
    updating_bar_ = false;
    setScrollPosition();
}

void CThumbnailStrip::setScrollPosition() {
    if (!scroll_bar_) return;
    updating_bar_ = true;
    // Inside an action the slider position is what the bar takes next.
    scroll_bar_->setSliderPosition(first_visible_ + 1);
    scroll_bar_->setValue(first_visible_ + 1);
    updating_bar_ = false;
}

void CThumbnailStrip::repaint() {
    // update() merely schedules the painting, so several changes in a row can share one paint
    // event.
    if (widget_) widget_->update();
}

// Turns a point into an item index: with cells 80 wide and item 3 first, x = 170 gives 3 + 2 = 5.
// The result can lie past the last item, so callers that index the list have to check it against
// GetCount(). A point outside the widget gives -1.
int CThumbnailStrip::HitTest(QPoint point) const {
    if (!widget_ || !widget_->rect().contains(point) || cell_width_ <= 0) return -1;
    return first_visible_ + point.x() / cell_width_;
}

// Draws the whole strip into an image that the paint event copies in one go, which avoids flicker.
// Without items it is plain button face.
QImage CThumbnailStrip::paint() const {
    if (!widget_) return QImage();
    const QRect client = widget_->rect();
    QImage image(client.size(), QImage::Format_RGB32);
    const QColor face = stripButtonFace(widget_);
    image.fill(face);
    QPainter painter(&image);
    const int count = GetCount();
    if (count == 0) return image;
    QFont font(QStringLiteral("Tahoma"));
    // A size in pixels keeps the caption within the rows AddPicture reserved, whatever the
    // screen's resolution.
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int last = std::min(count - 1, first_visible_ + visible_count_ - 1);
    for (int index = first_visible_; index <= last; ++index) {
        const CThumbnailBitmap* item = items_[static_cast<std::size_t>(index)];
        const QRect cell(client.left() + 1 + (index - first_visible_) * cell_width_, client.top() + 1, cell_width_ - 1,
                         cell_height_ - 1);
        const QRect framed = cell.adjusted(1, 1, -1, -1);
        painter.fillRect(framed, face);
        painter.setPen(item->selected ? QColor(255, 0, 0) : QColor(0, 0, 0));
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so
        // it is made 1 smaller to stay inside framed.
        painter.drawRect(framed.adjusted(0, 0, -1, -1));
        const QRect inner = framed.adjusted(1, 1, -1, -1);
        item->Draw(painter, inner.left() + (inner.width() - item->GetSize().width()) / 2, inner.top() + 1);
        const QString caption = caption_prefix_ + item->name;
        if (!caption.isEmpty()) {
            const int width = metrics.horizontalAdvance(caption);
            // A caption wider than the cell starts at the left edge, so its beginning stays
            // readable.
            const int x = std::max(inner.left(), inner.left() + (inner.width() - width) / 2);
            const int bottom = inner.bottom() - 1;  // one pixel above the cell's last row
            painter.setPen(Qt::black);
            // drawText takes the baseline; subtracting the descent makes the lowest strokes end at
            // bottom.
            painter.drawText(x, bottom - metrics.descent(), caption);
        }
    }
    for (int k = last - first_visible_ + 1; k < visible_count_; ++k) {
        const int left = client.left() + 1 + k * cell_width_;
        if (left + cell_width_ > client.width()) break;
        painter.fillRect(QRect(left, client.top() + 1, cell_width_ - 1, cell_height_ - 1), face);
    }
    return image;
}

// Changes the selection at once, while the parent hears of it on release, on a double click or
// after a drag. Both flags are cleared first, so a press on an empty cell can start no drag and
// its release sends nothing.
void CThumbnailStrip::buttonDown(QPoint point, bool shift) {
    dragging_ = false;
    button_down_ = false;
    const int hit = HitTest(point);
    if (GetCount() == 0 || hit < 0 || hit >= GetCount()) return;
    if (shift && multi_select_) {
        // The run starts at the first selected item or at the clicked one,
        // whichever comes first; it stops at the clicked item when it started
        // earlier, else at the next selected item (or the end).
        int start = hit;
        for (int i = 0; i < hit; ++i) {
            if (items_[static_cast<std::size_t>(i)]->selected) {
                start = i;
                break;
            }
        }
        int stop = hit;
        // With item 2 selected, a shift click on 5 selects 2 to 5. With just 6 selected, a click
        // on 3 selects 3 to 6, and with nothing selected it runs from 3 to the end.
        if (start == hit) {
            stop = GetCount() - 1;
            for (int i = hit + 1; i < GetCount(); ++i) {
                if (items_[static_cast<std::size_t>(i)]->selected) {
                    stop = i;
                    break;
                }
            }
        }
        for (int i = 0; i < start; ++i) items_[static_cast<std::size_t>(i)]->selected = 0;
        for (int i = start; i <= stop; ++i) items_[static_cast<std::size_t>(i)]->selected = 1;
        first_selected_ = start;
        last_selected_ = stop;
    } else {
        for (int i = 0; i < GetCount(); ++i) items_[static_cast<std::size_t>(i)]->selected = 0;
        first_selected_ = last_selected_ = hit;
    }
    items_[static_cast<std::size_t>(hit)]->selected = 1;
    down_point_ = point;
    button_down_ = true;
    repaint();
}

// Drags the selected run; the payload carries its first and last index and the address of its
// first item. dragging_ is set while runDrag works, which is how dragEvent recognises the strip's
// own drag.
void CThumbnailStrip::startDrag() {
    platform::ui::ControlDragPayload payload;
    payload.controlId = control_id_;
    payload.first = first_selected_;
    payload.second = last_selected_;
    payload.handle = reinterpret_cast<std::uintptr_t>(GetItem(first_selected_));
    QMimeData* data = platform::ui::makeDragData(payload);
    if (!data) return;
    dragging_ = true;
    // A QPointer, because the widget may be destroyed while the drag runs.
    QPointer<QWidget> source = widget_;
    const Qt::DropAction result = platform::ui::runDrag(source, data, Qt::MoveAction, Qt::MoveAction);
    dragging_ = false;
    // The drag ends the press, so a later release must not report it as a click.
    button_down_ = false;
    // A drag that nobody took counts as a plain click, and the parent gets the selection message
    // the release would have sent.
    if (result == Qt::IgnoreAction && source && source->parentWidget()) {
        platform::ui::sendMessage(source->parentWidget(), STRIP_SELECTED, first_selected_, last_selected_);
    }
}

bool CThumbnailStrip::dragEvent(QEvent* event) {
    const bool own = dragging_;
    const bool possible = own ? accept_own_drops_ : accept_drops_;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        platform::ui::answerControlDrag(enter, possible && platform::ui::offersControlDrag(enter->mimeData()));
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        platform::ui::answerControlDrag(move, possible);
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // An own drop is answered but sends the parent no STRIP_DROPPED.
        if (own) {
            platform::ui::answerControlDrag(drop, accept_own_drops_);
            return true;
        }
        std::optional<platform::ui::ControlDragPayload> payload =
            accept_drops_ ? platform::ui::readDragData(drop->mimeData()) : std::nullopt;
        if (!payload) {
            drop->ignore();
            return true;
        }
        platform::ui::answerControlDrag(drop, true);
        // The cell may be -1 or past the last item, so the parent has to check it before using it
        // as an index.
        const int cell = HitTest(drop->position().toPoint());
        if (QWidget* parent = widget_->parentWidget()) {
            // The message carries the address of a local payload, valid just for the duration of
            // the call; a receiver that needs it later has to copy it.
            platform::ui::sendMessage(parent, STRIP_DROPPED, reinterpret_cast<std::intptr_t>(&*payload), cell);
        }
        return true;
    }
    default:
        return false;
    }
}

bool CThumbnailStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) return false;
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(widget_);
        painter.drawImage(0, 0, paint());
        // True keeps the widget from painting over the strip; the bar is a child and paints
        // itself.
        return true;
    }
    case QEvent::Resize:
        if (scroll_bar_) {
            const QRect client = widget_->rect();
            const int h = scroll_bar_->height();
            // The bar keeps its height and follows the bottom edge; false lets the widget handle
            // the resize as well.
            scroll_bar_->setGeometry(1, client.bottom() - h, std::max(0, client.width() - 2), h);
        }
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        buttonDown(mouse->position().toPoint(), mouse->modifiers() & Qt::ShiftModifier);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        buttonDown(mouse->position().toPoint(), mouse->modifiers() & Qt::ShiftModifier);
        // Qt sends another release after a double click; clearing the flag keeps it from adding
        // STRIP_SELECTED to STRIP_DOUBLE.
        button_down_ = false;
        if (QWidget* parent = widget_->parentWidget()) {
            platform::ui::sendMessage(parent, STRIP_DOUBLE, first_selected_, last_selected_);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (button_down_ && (mouse->buttons() & Qt::LeftButton)) {
            if (dragging_) return true;
            const int dx = std::abs(at.x() - down_point_.x()), dy = std::abs(at.y() - down_point_.y());
            // Both tests mean 3 pixels or more, so a hand that shakes by 2 pixels still clicks.
            if (dx > 2 || dy >= 3) startDrag();
            return true;
        }
        if (mouse->buttons() == Qt::NoButton && hover_notify_ && widget_->rect().contains(at) && cell_width_ > 0) {
            if (QWidget* parent = widget_->parentWidget()) {
                // Sends the column, not the item: 0 is the leftmost visible cell, and the receiver
                // has to add the first visible index itself.
                platform::ui::sendMessage(parent, STRIP_HOVER, at.x() / cell_width_, -1);
            }
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release without an accepted press, or after a drag or double click, goes on to the
        // widget.
        if (mouse->button() != Qt::LeftButton || !button_down_) return false;
        button_down_ = false;
        if (QWidget* parent = widget_->parentWidget()) {
            platform::ui::sendMessage(parent, STRIP_SELECTED, first_selected_, last_selected_);
        }
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return dragEvent(event);
    default:
        return false;
    }
}

}  // namespace app::controls
