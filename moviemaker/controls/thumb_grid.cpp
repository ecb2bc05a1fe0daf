/*
 * Shows pictures with captions in a scrolling grid that takes the place of a dialog control.
 * Orientation 1 fills line by line across and scrolls down; orientation 2 fills columns downward
 * and scrolls sideways. The scroll position first_ counts whole lines, and painting, hit testing
 * and the scroll bar all work from it. Items hold pointers to pictures that are counted in a pool
 * when one is set. Mouse events change the selection, run the selected item's animation and report
 * to the parent window as messages. Two timers, numbered on the first Attach, drive the animation
 * and the smooth slide through OnTimer.
 */
#include "moviemaker/controls/thumb_grid.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "moviemaker/media/kestrels_user.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace {

// Two consecutive timer numbers per attached grid, unique in the process.
int g_next_timer_id = 101;

// The largest size of width x height's proportions inside box, centred.
QRect fitted(const QSize& size, const QRect& box) {
    // An empty picture or box gives an empty rectangle, which also keeps the divisions below from
    // dividing by zero.
    if (size.isEmpty() || box.isEmpty()) return {};
    int w = box.width();
    int h = box.height();
    // Compares the proportions by cross-multiplying in 64 bits, so nothing is rounded or
    // overflows. For 400x300 in a 120x120 box, 48000 > 36000, so the width fills the box, the
    // height is 300 * 120 / 400 = 90 and 15 pixels stay free above and below.
    if (static_cast<long long>(size.width()) * box.height() > static_cast<long long>(size.height()) * box.width())
        h = static_cast<int>(static_cast<long long>(size.height()) * box.width() / size.width());
    else
        w = static_cast<int>(static_cast<long long>(size.width()) * box.height() / size.height());
    return {box.x() + (box.width() - w) / 2, box.y() + (box.height() - h) / 2, w, h};
}

}  // namespace

CThumbGrid::CThumbGrid(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves would arrive only with a button held, and the hand cursor over items
    // could not work.
    setMouseTracking(true);
    animation_timer_.setSingleShot(false);
    QObject::connect(&animation_timer_, &QTimer::timeout, this, [this] { OnTimer(timer_ids_[0]); });
    slide_timer_.setInterval(SMOOTH_STEP_MS);
    QObject::connect(&slide_timer_, &QTimer::timeout, this, [this] { OnTimer(timer_ids_[1]); });
}

// The pictures go back to the pool and are not deleted here, so a pool that was set must outlive
// the grid.
CThumbGrid::~CThumbGrid() {
    animation_timer_.stop();
    slide_timer_.stop();
    for (auto& item : items_)
        for (QImage* bitmap : item.pictures) Unreference(bitmap);
    items_.clear();
}

// --- set-up ---

void CThumbGrid::SetRowsColumns(int rows, int columns) {
    // At least 1 of each, since the line calculations divide by these numbers.
    rows_ = std::max(1, rows);
    columns_ = std::max(1, columns);
    UpdateScrollBar();
}

void CThumbGrid::SetCellSize(int width, int height) {
    // HitTest divides by the cell size, so it may not be zero.
    cell_width_ = std::max(1, width);
    cell_height_ = std::max(1, height);
}

void CThumbGrid::SetMargins(int left, int top, int right, int bottom) {
    margin_left_ = left;
    margin_top_ = top;
    margin_right_ = right;
    margin_bottom_ = bottom;
}

void CThumbGrid::SetFrameBox(int width, int height, int x, int y) {
    // The box is relative to the top left of a cell. Setting it drops the frame pictures, so they
    // have to be added afterwards.
    frame_box_ = QRect(x, y, width, height);
    frames_.clear();
}

// The order of adding matters: an item's kind is the index of its frame picture, so kind 0 gets
// the first one added.
void CThumbGrid::AddFramePicture(const QPixmap& picture) { frames_.push_back(picture); }

void CThumbGrid::SetBitmapBox(int width, int height, int x, int y) { bitmap_box_ = QRect(x, y, width, height); }

void CThumbGrid::SetSelectionFrame(bool on, const QColor& colour, int thickness) {
    selection_frame_ = on;
    selection_colour_ = colour;
    selection_thickness_ = thickness;
}

// --- attaching ---

bool CThumbGrid::Attach(int id, QWidget* parent, int orientation) {
    // Any value other than 2 counts as 1. The bar, timer numbers and default font below are made
    // once and kept when the grid is attached again.
    orientation_ = orientation == 2 ? 2 : 1;
    if (!Reattach(id, parent)) return false;
    if (!bar_) {
        bar_ = new QScrollBar(orientation_ == 1 ? Qt::Vertical : Qt::Horizontal, this);
        platform::ui::setControlId(bar_, SCROLL_BAR_ID);
        bar_->setRange(0, 0);
        QObject::connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
            // Reacts to the user's scrolling; UpdateScrollBar blocks this signal when it writes
            // the bar itself.
            const int limited = std::clamp(value, 0, ScrollLimit());
            if (limited == first_) return;
            first_ = limited;
            update();
        });
        bar_->show();
    }
    if (timer_ids_[0] == 0) {
        timer_ids_[0] = g_next_timer_id++;
        timer_ids_[1] = g_next_timer_id++;
    }
    if (!has_font_) {
        font_ = QFont();
        font_.setPixelSize(12);
        font_.setWeight(QFont::Normal);
        has_font_ = true;
    }
    PlaceScrollBar();
    UpdateScrollBar();
    return true;
}

// Takes over the place and id of the control now carrying id, which stays alive but hidden so that
// Detach can give the id back.
bool CThumbGrid::Reattach(int id, QWidget* parent) {
    QWidget* holder = platform::ui::findControl(parent, id);
    if (!holder) return false;
    if (holder == this) {
        show();
        return true;
    }
    if (auto* grid = dynamic_cast<CThumbGrid*>(holder)) {
        // When another grid sits there, its Detach returns the id to the control it had covered,
        // and the second lookup finds that control.
        grid->Detach();
        holder = platform::ui::findControl(parent, id);
        if (!holder) return false;
    }
    item_ = holder;
    QWidget* place = holder->parentWidget() ? holder->parentWidget() : parent;
    // id_ stays set after Detach, so zero means never attached. The first time the grid takes the
    // control's full geometry; later only its position, keeping its own size.
    const bool first_attach = id_ == 0;
    setParent(place);
    if (first_attach)
        setGeometry(holder->geometry());
    else
        move(holder->pos());
    holder->hide();
    // The covered control loses the id before the grid takes it, so a lookup by id finds the grid.
    platform::ui::setControlId(holder, 0);
    id_ = id;
    platform::ui::setControlId(this, id);
    if (bar_) {
        bar_->setEnabled(true);
        bar_->show();
    }
    show();
    return true;
}

// Gives the id back to the covered control, which must still exist. That control is not shown
// again, and id_ is kept for messages and a later Reattach.
void CThumbGrid::Detach() {
    hide();
    if (bar_) {
        bar_->hide();
        bar_->setEnabled(false);
    }
    if (item_) platform::ui::setControlId(item_, id_);
    platform::ui::setControlId(this, 0);
}

// Sizes the widget to exactly one page plus the bar. Three columns of 100 with margins of 5 and 5
// and a bar 16 wide give 300 + 10 + 16 = 326.
void CThumbGrid::Layout(int x, int y) {
    const int thickness = bar_ ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar_) : 0;
    int w = columns_ * cell_width_ + margin_left_ + margin_right_;
    int h = rows_ * cell_height_ + margin_top_ + margin_bottom_;
    if (orientation_ == 1)
        w += thickness;
    else
        h += thickness;
    setGeometry(x, y, w, h);
    // Called directly because setGeometry with an unchanged size sends no resize event.
    PlaceScrollBar();
}

void CThumbGrid::PlaceScrollBar() {
    if (!bar_) return;
    // Leaves one pixel free around the edge. QRect::right() is the last pixel inside, hence the +
    // 1 below: a width of 100 gives right() 98, and a bar of 16 starts at 83 and ends at 98.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar_);
    if (orientation_ == 1)
        bar_->setGeometry(inner.right() + 1 - thickness, inner.top(), thickness, inner.height());
    else
        bar_->setGeometry(inner.left(), inner.bottom() + 1 - thickness, inner.width(), thickness);
}

void CThumbGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceScrollBar();
}

// The index of the last line, so that line may stand at the top of the page. Ten items in three
// columns give (10 - 1) / 3 = 3. KeepInRange applies a tighter limit.
int CThumbGrid::ScrollLimit() const {
    const int per_line = orientation_ == 1 ? columns_ : rows_;
    return items_.empty() ? 0 : (GetItemCount() - 1) / per_line;
}

void CThumbGrid::UpdateScrollBar() {
    if (!bar_) return;
    // Without the blocker, a shrinking range or the new value would come back through valueChanged
    // and alter first_ halfway.
    const QSignalBlocker blocker(bar_);
    bar_->setRange(0, ScrollLimit());
    bar_->setPageStep(orientation_ == 1 ? rows_ : columns_);
    bar_->setSingleStep(1);
    bar_->setValue(first_);
}

// --- items ---

void CThumbGrid::Reference(QImage* bitmap) {
    if (pool_ && bitmap) pool_->Add(bitmap);
}

void CThumbGrid::Unreference(QImage* bitmap) {
    if (pool_ && bitmap) pool_->Release(bitmap);
}

int CThumbGrid::AddItem(QImage* bitmap, const std::string& caption, int kind, const std::string& path) {
    return InsertItem(GetItemCount(), bitmap, caption, kind, path);
}

// Index may equal the item count, which appends. Returns 0 and takes no reference for an index
// outside that.
int CThumbGrid::InsertItem(int index, QImage* bitmap, const std::string& caption, int kind,
                           const std::string& path) {
    if (index < 0 || index > GetItemCount()) return 0;
    CThumbItem item;
    if (bitmap) item.pictures.push_back(bitmap);
    item.fileName = caption;
    item.isStill = kind;
    item.path = path;
    Reference(bitmap);
    items_.insert(items_.begin() + index, std::move(item));
    // True only when the item was not appended. Later items moved up by one, so the stored indexes
    // follow: inserting at 2 turns a selection of 4 into 5.
    if (index < GetItemCount() - 1) {
        if (selected_ >= index) ++selected_;
        if (animating_ >= index) ++animating_;
    }
    UpdateScrollBar();
    update();
    return 1;
}

int CThumbGrid::ReplaceItem(int index, QImage* bitmap, const std::string& caption, int kind,
                            const std::string& path) {
    if (index < 0 || index >= GetItemCount()) return 0;
    CThumbItem& item = items_[index];
    if (static_cast<int>(item.pictures.size()) > MAX_BITMAPS) return 0;
    if (animating_ == index) StopAnimation(index);
    // The new picture is referenced before the old ones are released, so passing the same picture
    // again cannot drop its count to nothing in between.
    Reference(bitmap);
    for (QImage* old : item.pictures) Unreference(old);
    item.pictures.clear();
    if (bitmap) item.pictures.push_back(bitmap);
    item.current = 0;
    item.fileName = caption;
    item.isStill = kind;
    item.path = path;
    update();
    return 1;
}

// Null entries are skipped and not counted. Animation does not begin here, even if the item now
// has two pictures; that takes a later StartAnimation.
int CThumbGrid::AddBitmaps(int index, QImage* const* bitmaps, int count) {
    if (index < 0 || index >= GetItemCount() || count < 0 || (count > 0 && !bitmaps)) return 0;
    for (int i = 0; i < count; ++i) {
        if (!bitmaps[i]) continue;
        items_[index].pictures.push_back(bitmaps[i]);
        Reference(bitmaps[i]);
    }
    update();
    return 1;
}

int CThumbGrid::RemoveItem(int index) {
    if (index < 0 || index >= GetItemCount()) return 0;
    // Stopped before the erase, while index still names this item.
    if (animating_ == index) StopAnimation(index);
    for (QImage* bitmap : items_[index].pictures) Unreference(bitmap);
    items_.erase(items_.begin() + index);
    if (animating_ > index) --animating_;
    if (selected_ > 0) --selected_;
    if (selected_ >= GetItemCount()) selected_ = -1;
    UpdateScrollBar();
    KeepInRange();
    update();
    return 1;
}

void CThumbGrid::RemoveAll() {
    if (animating_ >= 0) StopAnimation(animating_);
    for (auto& item : items_)
        for (QImage* bitmap : item.pictures) Unreference(bitmap);
    items_.clear();
    // A press in progress is forgotten too, so the coming mouse release does nothing.
    selected_ = -1;
    pressed_ = -1;
    armed_ = false;
    first_ = 0;
    UpdateScrollBar();
    update();
}

// Reduces an animated item to a single picture; -1 picks the middle one, index 2 of five. An item
// with fewer than two pictures is left as it is and answers 1.
int CThumbGrid::KeepOneBitmap(int index, int which) {
    if (index < 0 || index >= GetItemCount()) return 0;
    CThumbItem& item = items_[index];
    const int count = static_cast<int>(item.pictures.size());
    if (count < 2) return 1;
    if (which == -1) which = count / 2;
    if (which < 0 || which >= count) return 0;
    if (animating_ == index) StopAnimation(index);
    // The pointer is copied out first because assign overwrites the list. The kept picture carries
    // on with the reference it already has.
    QImage* kept = item.pictures[which];
    for (int i = 0; i < std::min(count, MAX_BITMAPS); ++i)
        if (i != which) Unreference(item.pictures[i]);
    item.pictures.assign(1, kept);
    item.current = 0;
    update();
    return 1;
}

// The item itself stays with its caption and path and is drawn without a picture.
int CThumbGrid::ReleaseBitmaps(int index) {
    if (index < 0 || index >= GetItemCount()) return 0;
    if (animating_ == index) StopAnimation(index);
    for (QImage* bitmap : items_[index].pictures) Unreference(bitmap);
    items_[index].pictures.clear();
    items_[index].current = 0;
    update();
    return 1;
}

const CThumbItem* CThumbGrid::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? &items_[index] : nullptr;
}

// The pointer goes into the item's own string, so it holds only until the item is changed, moved
// or removed. Null for a bad index.
const char* CThumbGrid::GetItemPath(int index) const {
    const CThumbItem* item = GetItem(index);
    return item ? item->path.c_str() : nullptr;
}

int CThumbGrid::GetItemKind(int index) const {
    const CThumbItem* item = GetItem(index);
    return item ? item->isStill : -1;
}

int CThumbGrid::FindPath(const std::string& path) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (items_[i].path == path) return i;
    return -1;
}

// --- selection and scrolling ---

void CThumbGrid::Select(int index) {
    if (index == -1) {
        if (selected_ >= 0) StopAnimation(selected_);
        selected_ = -1;
        KeepInRange();
        update();
        return;
    }
    if (index < 0 || index >= GetItemCount()) return;
    if (index != selected_) {
        if (selected_ >= 0) StopAnimation(selected_);
        selected_ = index;
        StartAnimation(index);
    }
    const int per_line = orientation_ == 1 ? columns_ : rows_;
    const int page = orientation_ == 1 ? rows_ : columns_;
    const int line = index / per_line;
    if (line < first_ || line >= first_ + page) {
        first_ = line;
        KeepInRange();
        UpdateScrollBar();
    }
    update();
}

// An item's line goes to the top of the page. Index -1 means the last item, which is brought in at
// the far end of the page, and only if it is not already visible.
void CThumbGrid::ScrollTo(int index) {
    const int per_line = orientation_ == 1 ? columns_ : rows_;
    const int page = orientation_ == 1 ? rows_ : columns_;
    int target = first_;
    if (index == -1) {
        if (items_.empty()) return;
        const int line = (GetItemCount() - 1) / per_line;
        if (line < first_ || line >= first_ + page) target = std::max(0, line - page + 1);
    } else {
        if (index < 0 || index >= GetItemCount()) return;
        target = index / per_line;
    }
    target = std::clamp(target, 0, ScrollLimit());
    // Slides only for a step of exactly one line on a visible grid; other jumps are shown at once.
    if (index == -1 && smooth_ && target == first_ + 1 && isVisible()) {
        // The page with one line more, slid in by tenths of a cell.
        const QRect area(0, 0, columns_ * cell_width_ + margin_left_ + margin_right_ + (orientation_ == 2 ? cell_width_ : 0),
                         rows_ * cell_height_ + margin_top_ + margin_bottom_ + (orientation_ == 1 ? cell_height_ : 0));
        slide_image_ = QImage(area.size(), QImage::Format_RGB32);
        slide_image_.fill(background_);
        QPainter painter(&slide_image_);
        // Drawn from the old first_, so this has to come before first_ changes below. From then on
        // hit tests use the new position, even while the picture still slides.
        PaintCells(painter, area, first_, 1);
        painter.end();
        slide_step_ = 0;
        slide_timer_.start();
    }
    first_ = target;
    UpdateScrollBar();
    update();
}

void CThumbGrid::KeepInRange() {
    const int page = orientation_ == 1 ? rows_ : columns_;
    const int last_first = std::max(0, ScrollLimit() - page + 1);
    if (first_ > last_first) first_ = last_first;
    if (first_ < 0) first_ = 0;
    UpdateScrollBar();
}

int CThumbGrid::HitTest(const QPoint& point) const {
    const int dx = point.x() - margin_left_;
    const int dy = point.y() - margin_top_;
    // Checked before dividing, because integer division rounds toward zero and would put a point
    // just left of the margin in column 0.
    if (dx < 0 || dy < 0) return -1;
    const int column = dx / cell_width_;
    const int row = dy / cell_height_;
    if (column >= columns_ || row >= rows_) return -1;
    // Only the frame box of a cell counts, so the gaps between frames hit nothing.
    if (!frame_box_.contains(dx - column * cell_width_, dy - row * cell_height_)) return -1;
    // With orientation 1, three columns and first_ 2, row 1 and column 0 give (1 + 2) * 3 + 0 = 9.
    // With orientation 2, two rows and first_ 2, column 1 and row 1 give 2 * 3 + 1 = 7.
    const int index = orientation_ == 2 ? rows_ * (column + first_) + row : (row + first_) * columns_ + column;
    return index < GetItemCount() ? index : -1;
}

// The reverse of HitTest: the item's frame box, not its whole cell. For an item scrolled away it
// lies off the page.
QRect CThumbGrid::CellRect(int index) const {
    int column = 0;
    int row = 0;
    if (orientation_ == 2) {
        column = index / rows_ - first_;
        row = index % rows_;
    } else {
        column = index % columns_;
        row = index / columns_ - first_;
    }
    return frame_box_.translated(margin_left_ + column * cell_width_, margin_top_ + row * cell_height_);
}

// --- animation ---

void CThumbGrid::StartAnimation(int index) {
    if (!animate_ || index < 0 || index >= GetItemCount()) return;
    if (items_[index].pictures.size() < 2) return;
    // One item animates at a time, since animating_ and the timer are shared.
    if (animating_ >= 0 && animating_ != index) StopAnimation(animating_);
    animating_ = index;
    items_[index].current = 0;
    animation_interval_ = ANIMATION_DELAY_MS;
    animation_timer_.start(animation_interval_);
    update(CellRect(index));
}

void CThumbGrid::StopAnimation(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    if (animating_ == index) {
        animation_timer_.stop();
        animation_interval_ = 0;
        animating_ = -1;
    }
    // Done for an item that was not animating as well, so it always goes back to its first
    // picture.
    items_[index].current = 0;
    update(CellRect(index));
}

// Both numbers are 0 until Attach, and the checks on id ignore ticks before that.
void CThumbGrid::OnTimer(int id) {
    if (id == timer_ids_[0] && id != 0) {
        if (animating_ < 0 || animating_ >= GetItemCount()) {
            animation_timer_.stop();
            animation_interval_ = 0;
            return;
        }
        CThumbItem& item = items_[animating_];
        const int count = static_cast<int>(item.pictures.size());
        if (count < 2) {
            StopAnimation(animating_);
            return;
        }
        // The interval chosen is how long the picture now shown stays. With four pictures, 0, 1
        // and 2 get the normal delay, 3 the hold time, and then it starts over at 0.
        ++item.current;
        if (item.current >= count) {
            item.current = 0;
            animation_interval_ = ANIMATION_DELAY_MS;
        } else if (item.current == count - 1) {
            animation_interval_ = ANIMATION_HOLD_MS;
        } else {
            animation_interval_ = ANIMATION_DELAY_MS;
        }
        animation_timer_.start(animation_interval_);
        update(CellRect(animating_));
    } else if (id == timer_ids_[1] && id != 0) {
        if (slide_step_ < 0) {
            slide_timer_.stop();
            return;
        }
        // At the last step the strip is freed and the next paint draws the normal page, where
        // first_ already is.
        if (++slide_step_ >= SMOOTH_STEPS) {
            slide_step_ = -1;
            slide_image_ = QImage();
            slide_timer_.stop();
        }
        update();
    }
}

// --- mouse ---

int CThumbGrid::Send(int message, std::intptr_t l_param) {
    QWidget* parent = parentWidget();
    if (!parent) return 0;
    return static_cast<int>(platform::ui::sendMessage(parent, message, id_, l_param));
}

void CThumbGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int hit = HitTest(event->position().toPoint());
    if (hit < 0) return;
    if (hit != selected_) {
        const int old = selected_;
        // The parent hears of the old selection, -1 for none, before it changes. Selection happens
        // on the press; the click is reported on the release.
        Send(THUMB_PRESSED, old);
        OnSelectionChanging(old);
        if (old >= 0) StopAnimation(old);
        selected_ = hit;
        StartAnimation(hit);
        update();
    }
    pressed_ = hit;
    armed_ = true;
}

void CThumbGrid::mouseMoveEvent(QMouseEvent* event) {
    const int hit = HitTest(event->position().toPoint());
    if (!armed_) {
        if (hit >= 0)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        return;
    }
    // While the button is held, dragging off the item takes its selection away and coming back
    // restores it, as a push button does. The parent is not told.
    if (hit != pressed_ && selected_ == pressed_) {
        StopAnimation(selected_);
        selected_ = -1;
        update();
    } else if (hit == pressed_ && selected_ != pressed_) {
        selected_ = pressed_;
        StartAnimation(selected_);
        update();
    }
}

void CThumbGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool was_armed = armed_;
    // Cleared before any message goes out, so code run by the parent finds no press in progress.
    armed_ = false;
    const int pressed = pressed_;
    pressed_ = -1;
    if (!was_armed) return;
    const int hit = HitTest(event->position().toPoint());
    if (hit == pressed && hit >= 0) {
        if (selected_ != hit) {
            selected_ = hit;
            update();
        }
        Send(THUMB_RELEASED, hit);
        Send(THUMB_CLICKED, hit);
        // The parent may have changed the selection while handling the messages, so it is compared
        // again before animating.
        if (selected_ == hit) StartAnimation(hit);
    } else if (selected_ >= 0) {
        StopAnimation(selected_);
        selected_ = -1;
        update();
    }
}

// --- painting ---

QString CThumbGrid::CutCaption(const std::string& caption, int limit) {
    const QString text = QString::fromStdString(caption);
    if (limit < 0) return text;
    // Counts whole characters, not UTF-16 units, so an emoji is never cut in half. The dots come
    // on top of the limit: "holiday" with limit 5 becomes "holid...". A negative limit cuts
    // nothing.
    const QList<uint> characters = text.toUcs4();
    if (characters.size() <= limit) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), limit) +
           QStringLiteral("...");
}

// Draws the lines from first on, plus extra lines beyond the page for the slide. With 3 columns, 2
// rows, first 1, extra 1 and 8 items, begin is 3 and end is min(8, 12) = 8.
void CThumbGrid::PaintCells(QPainter& painter, const QRect& clip, int first, int extra) {
    const int per_line = orientation_ == 1 ? columns_ : rows_;
    const int lines = (orientation_ == 1 ? rows_ : columns_) + extra;
    const int begin = first * per_line;
    const int end = std::min(GetItemCount(), begin + lines * per_line);
    painter.setFont(font_);
    const int line_height = painter.fontMetrics().height();
    for (int index = begin; index < end; ++index) {
        const int offset = index - begin;
        const int column = orientation_ == 2 ? offset / rows_ : offset % columns_;
        const int row = orientation_ == 2 ? offset % rows_ : offset / columns_;
        const QPoint cell(margin_left_ + column * cell_width_, margin_top_ + row * cell_height_);
        if (!QRect(cell, QSize(cell_width_, cell_height_)).intersects(clip)) continue;
        const CThumbItem& item = items_[index];
        // A kind without a frame picture, negative or too large, simply gets no frame.
        if (item.isStill >= 0 && item.isStill < static_cast<int>(frames_.size()))
            painter.drawPixmap(frame_box_.topLeft() + cell, frames_[item.isStill]);
        if (const QImage* bitmap = item.CurrentPicture(); bitmap && !bitmap->isNull()) {
            const QRect box = bitmap_box_.translated(cell);
            // A picture of exactly the box's size is drawn unscaled; others are fitted with their
            // proportions kept.
            if (bitmap->size() == box.size())
                painter.drawImage(box.topLeft(), *bitmap);
            else
                painter.drawImage(fitted(bitmap->size(), box), *bitmap);
        }
        if (numbers_ && !item.fileName.empty()) {
            painter.setPen(number_colour_);
            painter.drawText(QRect(cell.x(), cell.y() + number_y_, cell_width_, line_height),
                             Qt::AlignHCenter | Qt::AlignTop, QString::number(index + 1));
        }
        painter.setPen(caption_colour_);
        painter.drawText(QRect(cell.x(), cell.y() + caption_y_, cell_width_, line_height),
                         Qt::AlignHCenter | Qt::AlignTop, CutCaption(item.fileName, caption_limit_));
    }
}

void CThumbGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect clip = event->rect();
    if (clip.isEmpty()) return;
    if (fill_background_) painter.fillRect(rect(), background_);
    if (slide_step_ >= 0 && !slide_image_.isNull()) {
        // The strip moves back by a share of one cell per step. With ten steps and cells 100 high,
        // step 3 draws it at -30. Selection frame and PaintOver are left out until the slide ends.
        const QPoint offset = orientation_ == 1 ? QPoint(0, -slide_step_ * cell_height_ / SMOOTH_STEPS)
                                                : QPoint(-slide_step_ * cell_width_ / SMOOTH_STEPS, 0);
        // Clipped to one page, since the strip is one line longer.
        painter.setClipRect(QRect(0, 0, columns_ * cell_width_ + margin_left_ + margin_right_,
                                  rows_ * cell_height_ + margin_top_ + margin_bottom_));
        painter.drawImage(offset, slide_image_);
        return;
    }
    PaintCells(painter, clip, first_, 0);
    if (selection_frame_ && selected_ >= 0 && selected_ < GetItemCount()) {
        const int per_line = orientation_ == 1 ? columns_ : rows_;
        const int page = orientation_ == 1 ? rows_ : columns_;
        const int line = selected_ / per_line;
        if (line >= first_ && line < first_ + page) {
            const QRect cell = CellRect(selected_);
            painter.setPen(QPen(selection_colour_, 1));
            painter.setBrush(Qt::NoBrush);
            // A one-pixel pen draws a rectangle one pixel larger than its size, hence the extra -
            // 1. Each round lies one pixel further in, so the frame grows inward.
            for (int k = 0; k < selection_thickness_; ++k) painter.drawRect(cell.adjusted(k, k, -k - 1, -k - 1));
        }
    }
    PaintOver(painter, clip);
}

// Draws nothing here. paintEvent calls it last, so anything drawn at this point lies above the
// cells and the selection frame.
void CThumbGrid::PaintOver(QPainter& painter, const QRect& clip) {
    (void)painter;
    (void)clip;
}
