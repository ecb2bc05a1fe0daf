/*
 * Keeps a row of effect marks and one selected place in step with the clips of a thumbnail grid,
 * and turns mouse presses into messages. Insert, replace and remove call the grid first and touch
 * marks_ only when it accepts the change, so the two stay aligned. HitPlace maps a point to a raw
 * place, the press handler stores and reports it, and PaintOver draws bars, marks and highlight
 * over the cells. RegisterMarkStripBitmaps has to run before Create, which loads those pictures by
 * id.
 */
#include "moviemaker/controls/effect_mark_strip.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

#include "moviemaker/entry/zephyra_module.h"
#include "platform/ui/resources.h"

namespace {

constexpr int MARK_EMPTY = 4040;
constexpr int MARK_HOLDING = 4041;
constexpr int BAR_NORMAL = 4051;
constexpr int BAR_SELECTED = 4052;
// Opening, scene, transition, ending.
constexpr int HIGHLIGHTS[4] = {4046, 4043, 4044, 4045};

QPixmap markPicture(bool holding) {
    QPixmap pixmap(CEffectMarkStrip::MARK_WIDTH, CEffectMarkStrip::MARK_HEIGHT);
    pixmap.fill(QColor(40, 40, 48));
    QPainter painter(&pixmap);
    painter.setPen(QColor(200, 200, 210));
    painter.setBrush(holding ? QColor(255, 196, 40) : QColor(70, 70, 80));
    painter.drawEllipse(1, 0, 8, 8);
    return pixmap;
}

QPixmap barPicture(bool selected) {
    QPixmap pixmap(CEffectMarkStrip::BAR_WIDTH, CEffectMarkStrip::BAR_HEIGHT);
    pixmap.fill(selected ? QColor(250, 210, 60) : QColor(90, 96, 120));
    QPainter painter(&pixmap);
    painter.setPen(selected ? QColor(170, 120, 0) : QColor(50, 54, 70));
    // A one-pixel outline reaches x + width, hence the minus one that keeps the right and bottom
    // edges inside the pixmap.
    painter.drawRect(0, 0, CEffectMarkStrip::BAR_WIDTH - 1, CEffectMarkStrip::BAR_HEIGHT - 1);
    return pixmap;
}

// A tinted frame around a clear (pure blue) middle.
QPixmap highlightPicture(const QColor& tint) {
    QPixmap pixmap(CEffectMarkStrip::HIGHLIGHT_WIDTH, CEffectMarkStrip::HIGHLIGHT_HEIGHT);
    // Create turns this exact colour transparent, so a tint must never be pure blue.
    pixmap.fill(QColor(0, 0, 255));
    QPainter painter(&pixmap);
    // Without a pen the rectangles cover exactly the sizes given, with no outline added.
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRect(0, 0, CEffectMarkStrip::HIGHLIGHT_WIDTH, 6);
    painter.drawRect(0, CEffectMarkStrip::HIGHLIGHT_HEIGHT - 6, CEffectMarkStrip::HIGHLIGHT_WIDTH, 6);
    painter.drawRect(0, 0, 4, CEffectMarkStrip::HIGHLIGHT_HEIGHT);
    painter.drawRect(CEffectMarkStrip::HIGHLIGHT_WIDTH - 4, 0, 4, CEffectMarkStrip::HIGHLIGHT_HEIGHT);
    return pixmap;
}

}  // namespace

void RegisterMarkStripBitmaps() {
    using platform::ui::registerBitmap;
    registerBitmap(MARK_EMPTY, [] { return markPicture(false); });
    registerBitmap(MARK_HOLDING, [] { return markPicture(true); });
    registerBitmap(BAR_NORMAL, [] { return barPicture(false); });
    registerBitmap(BAR_SELECTED, [] { return barPicture(true); });
    const QColor tints[4] = {QColor(80, 200, 90), QColor(230, 120, 40), QColor(60, 150, 240), QColor(200, 70, 200)};
    for (int i = 0; i < 4; ++i) {
        // Copied for the capture by value, so the callback does not depend on the local array.
        const QColor tint = tints[i];
        registerBitmap(HIGHLIGHTS[i], [tint] { return highlightPicture(tint); });
    }
}

CEffectMarkStrip::CEffectMarkStrip(QWidget* parent) : CThumbGrid(parent) {}

bool CEffectMarkStrip::Create(int id, QWidget* parent, int orientation) {
    SetRowsColumns(1, columns_);
    if (!Attach(id, parent, orientation)) return false;
    ZephyraResources scope;
    mark_pictures_[0] = platform::ui::loadBitmap(MARK_EMPTY);
    mark_pictures_[1] = platform::ui::loadBitmap(MARK_HOLDING);
    // The order is the reverse of the marks: index 0 is the selected bar, index 1 the normal one.
    bars_[0] = platform::ui::loadBitmap(BAR_SELECTED);
    bars_[1] = platform::ui::loadBitmap(BAR_NORMAL);
    for (int i = 0; i < 4; ++i) {
        QPixmap picture = platform::ui::loadBitmap(HIGHLIGHTS[i]);
        // Pixels of the given colour become transparent, which lets the thumbnail show through the
        // frame.
        if (!picture.isNull()) picture.setMask(picture.createMaskFromColor(QColor(0, 0, 255)));
        highlights_[i] = picture;
    }
    return true;
}

// --- marks following the clips ---

int CEffectMarkStrip::InsertItem(int index, QImage* bitmap, const std::string& caption, int kind,
                                 const std::string& path) {
    // Taken before the grid grows, because the branches below compare index with the old count.
    const int count = GetItemCount();
    if (!CThumbGrid::InsertItem(index, bitmap, caption, kind, path)) return 0;
    if (count == 0) {
        marks_.assign(3, 0);
    } else if (index == count) {
        marks_[2 * count] = 0;
        marks_.push_back(0);
        marks_.push_back(0);
    } else {
        // A clip put between two: neither side's effect stands there now.
        marks_.insert(marks_.begin() + 2 * index, {0, 0});
        // The entry that stood before the old clip has moved up by two. Inserting at 1 among two
        // clips turns 5 entries into 7 and moves old entry 2 to 4, which is cleared here.
        marks_[2 * index + 2] = 0;
    }
    // The selection stays with its clip: with clip 2 selected, inserting at 1 makes it 3. No
    // selection is -1 and fails the test.
    if (selected_clip_ >= index && index < count) ++selected_clip_;
    return 1;
}

int CEffectMarkStrip::ReplaceItem(int index, QImage* bitmap, const std::string& caption, int kind,
                                  const std::string& path) {
    if (!CThumbGrid::ReplaceItem(index, bitmap, caption, kind, path)) return 0;
    // Entry 2 x index + 2 is also the place before the next clip, so the transitions on both sides
    // go with the old clip.
    for (int entry = 2 * index; entry <= 2 * index + 2; ++entry)
        if (entry < static_cast<int>(marks_.size())) marks_[entry] = 0;
    update();
    return 1;
}

int CEffectMarkStrip::RemoveItem(int index) {
    if (!CThumbGrid::RemoveItem(index)) return 0;
    if (marks_.size() < 4) {
        marks_.clear();
    } else {
        // With three clips, removing clip 1 erases entries 2 and 3; old entry 4 slides down to 2
        // and is cleared below, leaving 5 entries for two clips.
        marks_.erase(marks_.begin() + 2 * index, marks_.begin() + 2 * index + 2);
        marks_[2 * index] = 0;
    }
    // A slot 0 selection may stand one past the last clip, since it still names the place after
    // that clip. With two clips left, (2, 0) stays and reads as (1, 2), while (2, 1) is dropped.
    if (GetItemCount() == 0 || selected_clip_ > GetItemCount() - 1 + (selected_slot_ == 0 ? 1 : 0)) {
        selected_clip_ = -1;
        selected_slot_ = -1;
    }
    update();
    return 1;
}

void CEffectMarkStrip::RemoveAll() {
    CThumbGrid::RemoveAll();
    marks_.clear();
    selected_clip_ = -1;
    selected_slot_ = -1;
}

int CEffectMarkStrip::SetMark(int clip, int slot, int value) {
    const int count = GetItemCount();
    // Slot 2 of one clip and slot 0 of the next share an entry: (1, 2) and (2, 0) both give 4. For
    // clip equal to the count the slot does not change the entry.
    const int entry = clip == count ? 2 * count : 2 * clip + slot;
    if (clip < 0 || slot < 0 || slot > 2 || entry < 0 || entry >= static_cast<int>(marks_.size())) return 0;
    marks_[entry] = value;
    // The position comes from the entry, not the slot: entry 4 is drawn at the left mark of cell
    // 2, as PaintOver does, and entry 5 at its middle mark.
    const int x = CellLeft(entry / 2) + MARK_X[entry % 2];
    update(QRect(x, margin_top_ + MARK_Y, MARK_WIDTH, MARK_HEIGHT));
    return 1;
}

// Either pointer may be null; both targets stay untouched when nothing is selected.
int CEffectMarkStrip::GetSelection(int* clip, int* slot) const {
    if (selected_clip_ < 0 || selected_slot_ < 0) return 0;
    int c = 0;
    int s = 0;
    Canonical(selected_clip_, selected_slot_, &c, &s);
    if (clip) *clip = c;
    if (slot) *slot = s;
    return 1;
}

// Writes through both pointers without a test, so neither may be null.
void CEffectMarkStrip::Canonical(int clip, int slot, int* out_clip, int* out_slot) {
    if (slot == 0 && clip > 0) {
        *out_clip = clip - 1;
        *out_slot = 2;
    } else {
        *out_clip = clip;
        *out_slot = slot;
    }
}

int CEffectMarkStrip::Category(int clip, int slot, int clips) {
    if (slot == 0) return clip == 0 ? 0 : 2;
    if (slot == 1) return 1;
    return clip + 1 == clips ? 3 : 2;
}

// Gives the same numbers as Category for slots 0 to 2, and PaintOver uses the result as an index
// into highlights_.
int CEffectMarkStrip::HighlightPicture(int clip, int slot, int clips) {
    if (slot == 0 && clip != 0) return 2;
    if (slot == 2 && clip + 1 == clips) return 3;
    return slot;
}

// Widget x of a cell's content. The result is negative for cells scrolled far enough to the left,
// and the cell after the last clip is a valid argument.
int CEffectMarkStrip::CellLeft(int cell) const {
    return margin_left_ + frame_box_.x() + (cell - first_) * cell_width_;
}

bool CEffectMarkStrip::HitPlace(const QPoint& point, int* clip, int* slot, bool* on_mark) const {
    const int count = GetItemCount();
    if (count == 0) return false;
    if (point.y() < 0 || point.y() >= margin_top_ + cell_height_ + margin_bottom_) return false;
    const int dx = point.x() - frame_box_.x() - margin_left_;
    // Refused before the division, which truncates towards zero and would count a point just left
    // of the first visible cell as inside it.
    if (dx < 0) return false;
    const int cell = dx / cell_width_ + first_;
    int x = dx % cell_width_;
    int c = cell;
    int s = 0;
    if (cell == count) {
        if (x >= ZONE_X[1]) return false;
        c = count - 1;
        s = 2;
        // Moves x into the last clip's coordinates, so the mark test below can compare it with the
        // slot 2 offset.
        x += cell_width_;
    } else if (cell > count) {
        return false;
    } else {
        s = x < ZONE_X[1] ? 0 : x < ZONE_X[2] ? 1 : 2;
    }
    const int y = point.y() - margin_top_ - frame_box_.y();
    *clip = c;
    *slot = s;
    *on_mark = y >= MARK_Y && y < MARK_Y + MARK_HEIGHT && x >= MARK_X[s] && x < MARK_X[s] + MARK_WIDTH;
    return true;
}

void CEffectMarkStrip::RepaintHighlight(int clip, int slot) {
    if (clip < 0 || slot < 0) return;
    // Starts at the widget's top to take in the bar as well as the highlight, and is wider than
    // either picture.
    const QRect area(CellLeft(clip) + ZONE_X[slot], 0, HIGHLIGHT_AREA,
                     margin_top_ + frame_box_.y() + HIGHLIGHT_HEIGHT);
    update(area);
    // Slot 0 begins 26 pixels left of its cell, so the area can leave the strip; the parent then
    // repaints the same area in its own coordinates.
    if (!rect().contains(area) && parentWidget())
        parentWidget()->update(QRect(mapToParent(area.topLeft()), area.size()));
}

// --- mouse ---

void CEffectMarkStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    int clip = 0;
    int slot = 0;
    bool on_mark = false;
    if (!HitPlace(event->position().toPoint(), &clip, &slot, &on_mark)) return;
    // Compared raw, so going from (1, 2) to (2, 0) counts as a change although both name one
    // transition: the highlight moves to the other cell.
    if (clip != selected_clip_ || slot != selected_slot_) {
        if (selected_clip_ >= 0) {
            int c = 0;
            int s = 0;
            Canonical(selected_clip_, selected_slot_, &c, &s);
            // Sent while the fields still hold the old place, so a receiver that asks for the
            // selection during the call gets the one being left.
            Send(STRIP_LEAVING, PlaceParam(c, s));
            StopAnimation(selected_clip_);
            RepaintHighlight(selected_clip_, selected_slot_);
        }
        selected_clip_ = clip;
        selected_slot_ = slot;
        RepaintHighlight(clip, slot);
        Send(STRIP_RELEASED, PlaceParam(clip, slot));
        Send(STRIP_CHOSEN, PlaceParam(clip, slot));
    }
    // Also reached when the place was already selected. The fields are read again because a
    // receiver of the messages above may have cleared the selection.
    if (on_mark && selected_clip_ >= 0) {
        int c = 0;
        int s = 0;
        Canonical(selected_clip_, selected_slot_, &c, &s);
        Send(STRIP_REMOVE, PlaceParam(c, s));
    }
}

void CEffectMarkStrip::mouseMoveEvent(QMouseEvent* event) {
    int clip = 0;
    int slot = 0;
    bool on_mark = false;
    if (HitPlace(event->position().toPoint(), &clip, &slot, &on_mark))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// Left empty to keep the grid's own release handling from running; a click is complete on the
// press.
void CEffectMarkStrip::mouseReleaseEvent(QMouseEvent* event) { (void)event; }

// --- painting ---

void CEffectMarkStrip::PaintOver(QPainter& painter, const QRect& clip) {
    (void)clip;
    if (marks_.empty()) return;
    const int count = GetItemCount();
    const int last = std::min(count, first_ + columns_) - 1;
    const int top = margin_top_;
    auto mark = [&](int entry, int x) {
        if (entry < 0 || entry >= static_cast<int>(marks_.size())) return;
        painter.drawPixmap(x, top + MARK_Y, mark_pictures_[marks_[entry] != 0 ? 1 : 0]);
    };
    // Draws slots 0 and 1 of each visible cell. Slot 2 is left to the next cell's pass, since both
    // share one entry.
    for (int i = first_; i <= last; ++i) {
        const int left = CellLeft(i);
        painter.drawPixmap(left + ZONE_X[0], top, bars_[1]);
        painter.drawPixmap(left + ZONE_X[1], top, bars_[1]);
        mark(2 * i, left + MARK_X[0]);
        mark(2 * i + 1, left + MARK_X[1]);
    }
    const int next = last + 1;
    // Closes the row with the place after the last visible cell. It holds for next up to the
    // count: with 5 clips, 3 columns and no scrolling, next is 3 and entry 6 of 11 is drawn.
    if (2 * next < static_cast<int>(marks_.size())) {
        const int left = CellLeft(next);
        painter.drawPixmap(left + ZONE_X[0], top, bars_[1]);
        mark(2 * next, left + MARK_X[0]);
    }
    // Drawn last so that the selected bar and highlight cover the normal bars of the neighbouring
    // places.
    if (selected_clip_ >= first_ && selected_clip_ <= last && selected_slot_ >= 0 && selected_slot_ <= 2) {
        const int x = CellLeft(selected_clip_) + ZONE_X[selected_slot_];
        painter.drawPixmap(x, top + frame_box_.y(), highlights_[HighlightPicture(selected_clip_, selected_slot_, count)]);
        painter.drawPixmap(x, top, bars_[0]);
    }
}
