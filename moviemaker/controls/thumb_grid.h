// CThumbGrid: the owner-drawn grid of captioned thumbnails the gallery and
// the effect page list their media, clips and effects in.
//
//  1. Orientation 1 scrolls by rows (vertical bar along the right edge),
//     2 by columns (horizontal bar along the bottom). The bar is child 100,
//     its range 0 to (count - 1) / columns (1) or / rows (2), its page the
//     visible rows (columns); the first visible row (column) stays in that
//     range.
//  2. A cell (100 x 120 by default) shows the frame picture of the item's
//     kind in the frame box, the item's current bitmap fitted into the
//     bitmap box (an exact size copied, else stretched keeping proportions,
//     centred), the one-based number (when on) and the caption centred on
//     line 110, cut to the caption limit with "..." (CutCaption). The
//     selected cell gets a frame of nested one-pixel rectangles (red, 3).
//  3. Hit test: column (x - left) / cell width, row (y - top) / cell
//     height, inside the visible grid and the frame box; index rows x
//     (column + first) + row (2) or (row + first) x columns + column (1).
//  4. Mouse: a press on an item other than the selection sends
//     WM_USER+202 (the old selection) before selecting it; while the press
//     is armed, leaving the item clears the selection and coming back
//     selects it again. A release on the selected item sends WM_USER+200
//     then WM_USER+203 (its index); a release elsewhere leaves nothing
//     selected. wParam is the grid's id. Sent to the parent widget through
//     platform::ui::sendMessage.
//  5. Animation (when on): selecting an item of two or more bitmaps shows
//     bitmap 0 for 300 ms, each next one for 300 ms and the last for
//     2000 ms, then bitmap 0 again. OnTimer (timer ids from 101, two per
//     grid) is what the timers call; AnimationInterval reads the armed
//     interval (0: stopped).
//  6. Bitmaps are referenced in the image pool (when set): adding,
//     inserting, replacing and adding bitmaps Add them; replacing, keeping
//     one, releasing and removing Release them. Replacing an item of more
//     than 128 bitmaps is refused.
//  7. Removing any item moves a selection above 0 back by one.
//  8. Smooth scrolling (when on): scrolling to the last item by exactly one
//     row (column) slides the page in over ten steps of 20 ms, drawn from
//     an off-screen picture; otherwise the page jumps.
// Operations on an index without an item answer 0 and change nothing.
// GUI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class QScrollBar;

namespace moviemaker {
class CImagePool;
}

inline constexpr int WM_USER = 0x400;
inline constexpr int THUMB_RELEASED = WM_USER + 200;   // lParam: index
inline constexpr int THUMB_PRESSED = WM_USER + 202;    // lParam: the old selection
inline constexpr int THUMB_CLICKED = WM_USER + 203;    // lParam: index

// An item as the grid holds it: its bitmaps (handles shared through the
// pool), the current one, its caption, kind and file.
struct CThumbItem {
    std::vector<QImage*> pictures;
    int current = 0;
    std::string fileName;  // the caption
    int isStill = 0;       // the kind (the owner's meaning; picks the frame picture)
    std::string path;
    QImage* CurrentPicture() const {
        return current >= 0 && current < static_cast<int>(pictures.size()) ? pictures[current] : nullptr;
    }
};

class CThumbGrid : public QWidget {
public:
    static constexpr int SCROLL_BAR_ID = 100;
    static constexpr int MAX_BITMAPS = 128;
    static constexpr int ANIMATION_DELAY_MS = 300;
    static constexpr int ANIMATION_HOLD_MS = 2000;
    static constexpr int SMOOTH_STEPS = 10;
    static constexpr int SMOOTH_STEP_MS = 20;
    static constexpr int STATUS_FILLED = 2;

    explicit CThumbGrid(QWidget* parent = nullptr);
    ~CThumbGrid() override;

    // Set-up.
    void SetRowsColumns(int rows, int columns);
    void SetCellSize(int width, int height);
    void SetMargins(int left, int top, int right, int bottom);
    // The frame box (and a new, empty list of frame pictures).
    void SetFrameBox(int width, int height, int x, int y);
    // The next kind's frame picture.
    void AddFramePicture(const QPixmap& picture);
    void SetBitmapBox(int width, int height, int x, int y);
    void SetCaptionOffset(int y) { caption_y_ = y; }
    void SetNumberOffset(int y) { number_y_ = y; }
    void ShowNumbers(bool on) { numbers_ = on; }
    void SetBackgroundColor(const QColor& colour) { background_ = colour; }
    void SetFillBackground(bool on) { fill_background_ = on; }
    void SetCaptionColor(const QColor& colour) { caption_colour_ = colour; }
    void SetNumberColor(const QColor& colour) { number_colour_ = colour; }
    void SetSelectionFrame(bool on, const QColor& colour = QColor(255, 0, 0), int thickness = 3);
    void EnableAnimation(bool on) { animate_ = on; }
    void EnableSmoothScroll(bool on) { smooth_ = on; }
    void SetImagePool(moviemaker::CImagePool* pool) { pool_ = pool; }
    // Characters kept of a caption (-1: no limit).
    void SetCaptionLimit(int limit) { caption_limit_ = limit; }
    void SetCaptionFont(const QFont& font) { font_ = font; has_font_ = true; }

    // Takes the place of parent's control id (the item hidden, kept); false
    // when there is none.
    bool Attach(int id, QWidget* parent, int orientation);
    // Takes the item's place again (a grid holding it is detached first).
    bool Reattach(int id, QWidget* parent);
    // Gives the place back: hidden, the bar hidden and disabled.
    void Detach();
    // Sizes the window to columns x cell + margins by rows x cell +
    // margins plus the bar's thickness, at (x, y) or where it stands.
    void Layout(int x, int y);
    void LayoutInPlace() { Layout(pos().x(), pos().y()); }

    // Items (index from 0).
    int AddItem(QImage* bitmap, const std::string& caption, int kind, const std::string& path);
    virtual int InsertItem(int index, QImage* bitmap, const std::string& caption, int kind, const std::string& path);
    virtual int ReplaceItem(int index, QImage* bitmap, const std::string& caption, int kind,
                            const std::string& path);
    int AddBitmaps(int index, QImage* const* bitmaps, int count);
    virtual int RemoveItem(int index);
    virtual void RemoveAll();
    // Keeps bitmap which (-1: count / 2) as the only one; items of fewer
    // than two bitmaps are left alone.
    int KeepOneBitmap(int index, int which = -1);
    int ReleaseBitmaps(int index);

    int GetItemCount() const { return static_cast<int>(items_.size()); }
    const CThumbItem* GetItem(int index) const;
    const char* GetItemPath(int index) const;
    int GetItemKind(int index) const;
    int GetLastItemKind() const { return GetItemKind(GetItemCount() - 1); }
    int FindPath(const std::string& path) const;

    int GetSelection() const { return selected_; }
    void Select(int index);
    void ScrollTo(int index);
    void KeepInRange();

    int HitTest(const QPoint& point) const;
    QRect CellRect(int index) const;
    int Orientation() const { return orientation_; }
    int FirstVisible() const { return first_; }
    int ScrollLimit() const;
    QScrollBar* ScrollBar() const { return bar_; }
    int AnimationTimerId() const { return timer_ids_[0]; }
    int SmoothTimerId() const { return timer_ids_[1]; }
    // The armed animation interval (0: stopped).
    int AnimationInterval() const { return animation_interval_; }
    bool IsSliding() const { return slide_step_ >= 0; }
    // What the grid's timers call.
    void OnTimer(int id);

    // The caption as drawn: cut to limit characters and "..." (limit -1:
    // whole), counted in characters of the UTF-8 text.
    static QString CutCaption(const std::string& caption, int limit);

    // The owner's fields.
    int category = -1;
    std::string folder;
    int status = 0;

protected:
    virtual void PaintOver(QPainter& painter, const QRect& clip);
    virtual void OnSelectionChanging(int old_index) { (void)old_index; }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    int Send(int message, std::intptr_t l_param);
    void StartAnimation(int index);
    void StopAnimation(int index);
    void Reference(QImage* bitmap);
    void Unreference(QImage* bitmap);
    void PlaceScrollBar();
    void UpdateScrollBar();
    void PaintCells(QPainter& painter, const QRect& clip, int first, int extra);

    int orientation_ = 1;
    int rows_ = 1;
    int columns_ = 1;
    int cell_width_ = 100;
    int cell_height_ = 120;
    int margin_left_ = 0;
    int margin_top_ = 0;
    int margin_right_ = 0;
    int margin_bottom_ = 0;
    QRect frame_box_{0, 0, 100, 100};
    QRect bitmap_box_{0, 0, 100, 100};
    std::vector<QPixmap> frames_;
    int caption_y_ = 110;
    int number_y_ = 2;
    QColor caption_colour_{0, 0, 0};
    QColor number_colour_{255, 255, 255};
    QColor background_{255, 255, 255};
    bool numbers_ = false;
    bool fill_background_ = true;
    int selected_ = -1;
    int pressed_ = -1;
    bool armed_ = false;
    bool selection_frame_ = true;
    QColor selection_colour_{255, 0, 0};
    int selection_thickness_ = 3;
    int first_ = 0;
    bool animate_ = false;
    bool smooth_ = false;
    QFont font_;
    bool has_font_ = false;
    int caption_limit_ = -1;
    int timer_ids_[2] = {0, 0};
    moviemaker::CImagePool* pool_ = nullptr;
    std::vector<CThumbItem> items_;
    QScrollBar* bar_ = nullptr;
    QPointer<QWidget> item_;  // the dialog item taken over
    int id_ = 0;
    QTimer animation_timer_;
    QTimer slide_timer_;
    int animation_interval_ = 0;
    int animating_ = -1;
    int slide_step_ = -1;
    QImage slide_image_;
};
