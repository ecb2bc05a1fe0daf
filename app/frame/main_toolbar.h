// CMainToolBar: the main frame's toolbar. It carries the editor's most used
// commands and a drop-down list of zoom ratios for the active picture
// window.
//
// Items, in order (16; index: command): 0 Save Library 34778, 1 separator,
// 2 Cut 57635, 3 Copy 57634, 4 Paste 57637, 5 separator, 6 Find/Replace
// 33776, 7 Suspend/Update 33836, 8 separator, 9 Start Animation Preview
// 33827, 10 separator, 11 Rotate 33820, 12 Magnify 33822, 13 Select/Scale
// 33823, 14 separator, 15 Zoom Ratio 33829 (the zoom list, or a button).
// Buttons are 23 x 22 with images of 16 x 15 from the strip of bitmap 6344.
//
// Zoom list rows (text, zoom on selection, level that selects it): 0
// "6.25%" out by 16 (-15), 1 "12.5%" out by 8 (-7), 2 "25%" out by 4 (-3),
// 3 "50%" out by 2 (-1), 4 "100%" out by 1 (0), 5 "200%" in by 2 (1), 6
// "400%" in by 4 (3), 7 "800%" in by 8 (7), 8 "1600%" in by 16 (15), 9
// "Fit" (the current picture's first view fitted to the main window).
// A window shown at a level off the ladder (the first fit of a large
// picture shows it at 1 / 13, say) gets one more row, in its place by size,
// that reads its zoom ("7.69%") and is selected; it goes as soon as the
// window stands on a ladder level again. Choosing it changes nothing. Each
// row carries its ladder row (0 to 9; ZOOM_ROW_SHOWN for that row).
//
// Docked at the left or right edge the list does not fit: the bar is laid
// out vertically, the list hidden and item 15 becomes an ordinary button
// (image 4) that sends 33829 like any other button; docked at the top or
// bottom again the list comes back with its selection unchanged. Size
// queries for the other orientation switch the layout only for the time of
// the query.
//
// GUI thread only.
#pragma once

#include <QSize>
#include <QToolBar>

#include <cstdint>
#include <vector>

class QAction;
class QComboBox;
class BRED;

namespace app::view {
class CVitrelView;
}

namespace app::frame {

class CMainFrame;

class CMainToolBar : public QToolBar {
public:
    static constexpr int ID_ZOOM_RATIO = 33829;
    static constexpr int ID_MAGNIFY = 33822;
    static constexpr int ID_SUSPEND_UPDATE = 33836;
    static constexpr int BITMAP_STRIP = 6344;
    static constexpr int ITEM_COUNT = 16;
    static constexpr int ZOOM_ROWS = 10;
    static constexpr int ZOOM_ROW_FIT = 9;
    // The ladder row of the row that reads a zoom off the ladder.
    static constexpr int ZOOM_ROW_SHOWN = -2;

    // Layout request flags of CalcDynamicLayout.
    enum LayoutFlag : unsigned {
        LAYOUT_HORIZONTAL = 0x1,  // a query: the size laid out horizontally
        LAYOUT_VERTICAL_DOCK = 0x2,
        LAYOUT_COMMIT = 0x4,
    };

    explicit CMainToolBar(QWidget* parent = nullptr);

    // Fills the bar (buttons bound to the frame's command router, the zoom
    // list with "100%" selected) and lays it out horizontally. False when a
    // step fails (no frame).
    bool CreateBar(CMainFrame* parent, bool withGripper);
    void LayoutHorizontal();
    void LayoutVertical();
    bool isVertical() const { return vertical != 0; }

    // Item 7 shows image 10 while the picture's redraw is suspended, image
    // 5 otherwise.
    void SetSuspendImage(bool suspended);
    int suspendImage() const { return suspend_image_; }

    // Selects the row of the zoom level of bred's canvas (a level off the
    // ladder: the row that reads it); no canvas leaves the selection as it
    // is.
    void SelectZoom(BRED* bred);
    void SelectZoomLevel(std::int32_t level);
    // The ladder row of the list's row index (ZOOM_ROW_SHOWN for the row of
    // a zoom off the ladder, -1 for none) and the index of a ladder row.
    int ladderRowAt(int index) const;
    int indexOfLadderRow(int row) const;
    // The same for the main frame's active picture view (nothing without).
    void SelectZoomOfActiveView();

    // The bar's size laid out as flags ask (see LayoutFlag); with
    // LAYOUT_COMMIT the layout follows the dock.
    QSize CalcDynamicLayout(int length, unsigned flags);

    // The zoom list's selection changed (the selected row is read).
    void OnZoomSelChange();
    // A double-click at point (bar coordinates): on Magnify with an active
    // view, the view at actual size.
    void OnLButtonDblClk(QPoint point);

    QComboBox* zoomCombo() const { return zoom_combo_; }
    // The action of item index (null for a separator).
    QAction* itemAction(int index) const;
    // The command of item index (0 for a separator).
    static int itemCommand(int index);
    // The button shown for item 15 in the vertical layout.
    QAction* zoomButton() const { return zoom_button_; }
    // The main frame's active picture view (null when none).
    app::view::CVitrelView* activeView() const;

    int vertical = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CMainFrame* frame_ = nullptr;
    QComboBox* zoom_combo_ = nullptr;
    QAction* combo_action_ = nullptr;
    QAction* zoom_button_ = nullptr;
    std::vector<QAction*> items_;
    int suspend_image_ = 5;
};

}  // namespace app::frame
