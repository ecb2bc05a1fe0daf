// CThumbnailStrip: a horizontal strip of equally wide cells, each showing one
// thumbnail (CThumbnailBitmap) with an optional caption, scrolled by whole
// cells with its own scroll bar (control id 2000). It keeps a selection
// (single, or a shift-click range), tells its parent about clicks, double
// clicks, scrolling, hovering and drops with private messages, and moves
// items between strips by dragging (platform/ui/control_drag.h: the payload
// carries the source strip's id, the selected range and the address of the
// first selected item; data from another process is refused).
//
// Messages to the parent (platform::ui::sendMessage):
//   STRIP_SELECTED (1162)  first, last selected: click released without a
//                          drag, drag ended without a drop, SelectItem
//   STRIP_SCROLLED (1163)  0, 0: the strip scrolled
//   STRIP_DROPPED  (1164)  address of the ControlDragPayload, cell index under
//                          the drop point or -1: another strip's items dropped
//   STRIP_DOUBLE   (1165)  first, last selected: double click
//   STRIP_HOVER    (1194)  cell under the mouse counted from the first
//                          visible one, -1: a move without a button
//
// Geometry: cell width = (client width - 2) / visible count, cell height =
// client height - 2 - scroll bar height. Cell n (visible) starts at
// (1 + (n - first visible) x cell width, 1), cell width - 1 by cell height -
// 1. The picture area is the cell less 8 by 24 (named) or 8 by 8.
//
// Painting goes into an image (paint()), which the widget's paint event
// copies; so grabs and benchmarks see the same pixels.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/thumbnail_bitmap.h"

class PIX_STORE;
class QPainter;
class QScrollBar;
class QWidget;

namespace app::controls {

inline constexpr int STRIP_SELECTED = 1162;
inline constexpr int STRIP_SCROLLED = 1163;
inline constexpr int STRIP_DROPPED = 1164;
inline constexpr int STRIP_DOUBLE = 1165;
inline constexpr int STRIP_HOVER = 1194;
inline constexpr int STRIP_SCROLL_BAR_ID = 2000;

class CThumbnailStrip : public QObject {
public:
    CThumbnailStrip();
    ~CThumbnailStrip() override;

    // Attaches to parent's control id. False without a parent or the control.
    // Overlay ids name bitmap resources (both given: LoadOverlay).
    bool Attach(int id, QWidget* parent, int visibleCount, int ownerValue, bool acceptDrops, bool acceptOwnDrops,
                bool ownsItems, bool multiSelect, int secondOwnerValue, int overlayBitmapId = 0, int overlayMaskId = 0,
                bool named = false, bool hoverNotify = false);

    // A thumbnail of the store (shrunk to the picture area when asked, or when
    // the store is larger than it) added at index. False when the thumbnail
    // could not be made (the failure was shown).
    bool AddPicture(PIX_STORE* store, const char* name, int value1, int index, bool shrink, int value2);
    // Takes the item; a negative index appends, else inserts before the item
    // at index (appends when there is none); scrolls it into view.
    bool AddItem(CThumbnailBitmap* item, int index);

    CThumbnailBitmap* GetItem(int index) const;
    // The n-th selected item (1 = first), or null.
    CThumbnailBitmap* GetSelectedItem(int n) const;
    int FindItem(const char* name) const;
    int GetCount() const { return static_cast<int>(items_.size()); }

    bool RemoveItem(int index);
    bool RemoveItemByName(const char* name);
    void RemoveAll();

    bool GetSelectedRange(int* first, int* last) const;
    void SelectAll(bool select);
    void SelectItem(int index);
    void DeselectItem(int index);

    void SetFirstVisible(int index);
    void ScrollTo(int index);
    void ScrollToStart();
    void SetCaptionPrefix(const char* text);
    // Colour bitmap and mask (resource ids): the overlay's pixels are the
    // colour weighted by the mask, the mask's complement as weight.
    void LoadOverlay(int bitmapId, int maskId);

    // The hit cell's index for a client point, or -1 outside the client area.
    int HitTest(QPoint point) const;
    // Scroll bar codes of the strip's own scrolling.
    enum ScrollCode { LineLeft, LineRight, PageLeft, PageRight, ThumbPosition, Other };
    void Scroll(ScrollCode code, int position = 0);

    // The strip as painted.
    QImage paint() const;

    QWidget* widget() const { return widget_; }
    QScrollBar* scrollBar() const;
    int controlId() const { return control_id_; }
    int cellWidth() const { return cell_width_; }
    int cellHeight() const { return cell_height_; }
    int firstVisible() const { return first_visible_; }
    int visibleCount() const { return visible_count_; }
    int ownerValue() const { return owner_value_; }
    int secondOwnerValue() const { return second_owner_value_; }
    bool hasOverlay() const { return !overlay_.empty(); }
    QSize overlaySize() const { return QSize(overlay_width_, overlay_height_); }
    const std::vector<std::uint8_t>& overlayPixels() const { return overlay_; }

    QRgb background = 0xFFFFFF;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateScrollRange();
    void repaint();
    void setScrollPosition();
    void buttonDown(QPoint point, bool shift);
    void startDrag();
    bool dragEvent(QEvent* event);
    void deleteItem(CThumbnailBitmap* item);

    QPointer<QWidget> widget_;
    QPointer<QScrollBar> scroll_bar_;
    bool hover_notify_ = false;
    bool named_ = false;
    int owner_value_ = 0;
    bool accept_drops_ = false;
    bool accept_own_drops_ = false;
    int control_id_ = 0;
    bool owns_items_ = false;
    int cell_width_ = 0, cell_height_ = 0;
    std::vector<CThumbnailBitmap*> items_;
    int first_visible_ = 0;
    int visible_count_ = 0;
    bool button_down_ = false, dragging_ = false;
    QPoint down_point_;
    int first_selected_ = -1, last_selected_ = -1;
    bool multi_select_ = false;
    int second_owner_value_ = 0;
    std::vector<std::uint8_t> overlay_;
    int overlay_width_ = 0, overlay_height_ = 0;
    QString caption_prefix_;
    bool updating_bar_ = false;
};

}  // namespace app::controls
