// VLScrollView: the scrolling base of the picture view. A Qt scroll area
// whose two bars hold 32-bit scroll positions over a total size of any
// extent (beyond the 32,767 display pixels a 16-bit thumb can reach).
//
//  1. The bars get the total size itself as their range: a bar's maximum is
//     total - 1 and its page the client extent; positions run 0 .. the bar's
//     scroll limit (maximum - page + 1).
//  2. A 16-bit thumb value of a drag is read back as the position nearest
//     to the present one (ThumbToPosition). Qt's own bars report 32-bit
//     positions; their drags arrive as the request SCROLL_THUMB_TRACK_32 and
//     are taken as they are.
//  3. Scrolling never moves what the view draws: everything is drawn in
//     client coordinates, and points move between client and scrolled
//     coordinates through AddScrollOffset and SubtractScrollOffset.
//
// Scroll requests come as a code word: its low byte is the horizontal
// request, its high byte the vertical one, 0xFF for "none" (scrollCode).
// GUI thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

class QScrollBar;

namespace app::view {

// The requests of one bar.
enum ScrollRequest : unsigned {
    SCROLL_LINE_UP = 0,
    SCROLL_LINE_DOWN = 1,
    SCROLL_PAGE_UP = 2,
    SCROLL_PAGE_DOWN = 3,
    SCROLL_THUMB_POSITION = 4,
    SCROLL_THUMB_TRACK = 5,
    SCROLL_TOP = 6,
    SCROLL_BOTTOM = 7,
    SCROLL_END = 8,
    // A drag of a bar whose thumb reports the whole 32-bit position.
    SCROLL_THUMB_TRACK_32 = 9,
    SCROLL_NONE = 0xFF,
};

// The code word of a horizontal and a vertical request.
constexpr unsigned scrollCode(unsigned horizontal, unsigned vertical) noexcept {
    return (horizontal & 0xFFu) | ((vertical & 0xFFu) << 8);
}

// Map modes of SetScrollSizes.
inline constexpr int MAP_MODE_NONE = 0;
inline constexpr int MAP_MODE_PIXELS = 1;
inline constexpr int MAP_MODE_SCALE_TO_FIT = -1;

// The period of a 16-bit thumb.
inline constexpr std::int32_t THUMB_PERIOD = 32767;

class VLScrollView : public QAbstractScrollArea {
public:
    // What a bar holds, as a 32-bit scroll-information record.
    struct BarInfo {
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        std::int32_t page = 0;
        std::int32_t position = 0;
    };

    explicit VLScrollView(QWidget* parent = nullptr);
    ~VLScrollView() override;
    VLScrollView(const VLScrollView&) = delete;
    VLScrollView& operator=(const VLScrollView&) = delete;

    // ----- Sizes
    // The image view passes map mode 1 and page and line sizes (0, 0): the
    // page step then is a tenth of the total, the line step a tenth of the
    // page step.
    void SetScrollSizes(int map_mode, QSize total, QSize page = QSize(0, 0), QSize line = QSize(0, 0));
    void SetScaleToFitSize(QSize size);
    int GetMapMode() const noexcept { return m_nMapMode; }
    QSize GetTotalSize() const noexcept { return m_totalLog; }
    QSize GetTotalDeviceSize() const noexcept { return m_totalDev; }
    QSize GetPageStep() const noexcept { return m_pageDev; }
    QSize GetLineStep() const noexcept { return m_lineDev; }
    void SetCenter(bool center) noexcept { m_bCenter = center; }

    // ----- Positions
    void ScrollToPosition(QPoint point);
    void ScrollToDevicePosition(QPoint point);
    QPoint GetDeviceScrollPosition() const;
    // The bar of an axis as a scroll-information record.
    BarInfo GetBarInfo(Qt::Orientation axis) const;
    // maximum - page + 1 (0 when the bar has no range).
    std::int32_t GetScrollLimit(Qt::Orientation axis) const;
    // Whether the axis has a bar shown.
    bool HasBar(Qt::Orientation axis) const noexcept {
        return axis == Qt::Horizontal ? m_bHorzBar : m_bVertBar;
    }

    // ----- Bars
    void UpdateBars();
    // The client size with the room of every shown bar added; *bar_sizes:
    // (vertical bar width, horizontal bar height). FALSE when that leaves no
    // room for bars.
    bool GetTrueClientSize(QSize* client, QSize* bar_sizes) const;
    void GetScrollBarSizes(QSize* bar_sizes) const;
    void GetScrollBarState(QSize client, QSize* need_bars, QSize* range, QPoint* move_to, bool inside_client) const;
    // The parent window resized so that the client area fits the total
    // device size (shrink_only: never grown).
    void ResizeParentToFit(bool shrink_only);

    // ----- Scrolling
    // A request code word (scrollCode); pos is the thumb value of a thumb
    // request. TRUE when anything moved.
    virtual bool OnScroll(unsigned code, std::int32_t pos, bool do_scroll = true);
    virtual bool OnScrollBy(QSize delta, bool do_scroll = true);
    // The position a 16-bit thumb value stands for near the current one.
    static std::int32_t ThumbToPosition(std::int32_t thumb, std::int32_t current) noexcept;
    // A wheel turn of delta (120 a notch) with the modifiers held: FALSE
    // when not handled.
    bool OnMouseWheel(Qt::KeyboardModifiers modifiers, int delta);
    // The lines a wheel notch scrolls (-1: a page), read once per process.
    static int WheelScrollLines();

    // ----- Offsets: client to scrolled (Add) and back (Subtract)
    void AddScrollOffset(QPoint* point) const;
    void AddScrollOffset(QPoint* points, int count) const;
    void AddScrollOffset(QRect* rect) const;
    void SubtractScrollOffset(QPoint* points, int count) const;
    void SubtractScrollOffset(QRect* rect) const;

protected:
    // The window contents move by (dx, dy) after a scroll; here a repaint.
    virtual void ScrollWindowContents(int dx, int dy);
    // A resize of the client area (cx, cy).
    virtual void OnSize(int cx, int cy);

    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QScrollBar* barOf(Qt::Orientation axis) const;
    void showBar(Qt::Orientation axis, bool shown);
    void onBarAction(Qt::Orientation axis, int action);
    void onBarReleased(Qt::Orientation axis);
    // Sets both bar positions and scrolls the contents by from - to.
    void moveBarsTo(QPoint from, QPoint to);

    int m_nMapMode = 0;
    QSize m_totalLog{0, 0};
    QSize m_totalDev{0, 0};
    QSize m_pageDev{0, 0};
    QSize m_lineDev{0, 0};
    bool m_bCenter = false;
    bool m_bInsideUpdate = false;
    bool m_bHorzBar = false;
    bool m_bVertBar = false;
    // The 32-bit ranges given to each bar (horizontal, vertical).
    BarInfo m_bar[2];
    // Set while the view itself sets a bar's value.
    bool m_bSettingBars = false;
};

}  // namespace app::view
