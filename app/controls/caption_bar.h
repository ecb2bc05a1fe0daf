// CCaptionBar: the thin title bar at the top of floating palettes and panel
// windows. It shows a caption centred in "Times Roman" as high as the bar
// (through fontconfig), moves its target window by exactly the mouse's
// movement while dragged, and carries a small "=" button (control id 100)
// that hides the target (close mode 0) or closes it (close mode 1: a dialog
// is rejected, as a cancel command would; any other window closed).
// The target is the bar's parent unless SetTarget names another.
//
// CCursorDragStatic: a static that frames a rectangle in black and lets the
// user drag it inside a limit rectangle; the total offset accumulates, and
// after every move and release its parent gets CURSOR_DRAG_NOTICE (514:
// the static's control id, 0). Its cursor: drag cursor (resource 260) while
// dragging, hover cursor (261) over the static.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QPushButton;

namespace app::controls {

inline constexpr int CAPTION_CLOSE_BUTTON_ID = 100;
inline constexpr int CURSOR_DRAG_NOTICE = 514;

// A bar inside a window that a caption bar closes (close mode 1): while the
// bar is in an editing mode of its own, CloseFromCaption ends that mode (the
// window goes with it) and answers true; false lets the window close.
class CaptionCloseHandler {
public:
    virtual ~CaptionCloseHandler() = default;
    virtual bool CloseFromCaption() = 0;
};

class CCaptionBar : public QWidget {
public:
    explicit CCaptionBar(QWidget* parent = nullptr);

    void SetTarget(QWidget* target) { target_ = target; }
    void SetCloseMode(int mode) { close_mode_ = mode; }
    // Recreates the font and lays the bar out again.
    void SetHeight(int pixels);
    void SetBackColor(QColor colour);
    void SetTextColor(QColor colour);
    void SetCaption(const QString& text);
    // The bar across the target's client width at (0, 0); the button at its
    // right end.
    void Layout();

    QPushButton* closeButton() const { return button_; }
    QWidget* target() const;
    int barHeight() const { return height_; }
    bool dragging() const { return dragging_; }
    // What the close button does.
    void closeTarget();
    // The bar as painted (without its button).
    QImage paintImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void makeFont();

    bool dragging_ = false;
    QPoint last_;
    QColor text_colour_{255, 255, 255};
    QColor back_colour_{0, 0, 0};
    QPushButton* button_ = nullptr;
    int height_ = 10;
    int close_mode_ = 0;
    QPointer<QWidget> target_;
    QFont font_;
};

class CCursorDragStatic : public QWidget {
public:
    explicit CCursorDragStatic(QWidget* parent = nullptr);

    // The framed rectangle and the limit it stays in (client coordinates).
    void SetRects(const QRect& frame, const QRect& limit);
    QRect frameRect() const { return frame_; }
    QPoint totalOffset() const { return total_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void notify();

    QRect frame_, limit_;
    QPoint total_;
    QPoint last_;
    bool dragging_ = false;
};

}  // namespace app::controls
