// The owner-drawn controls the movie maker's pages and dialogs share, and
// the delivery library compiles in too: the four-state bitmap button and
// the label.
//
// Bitmap button (CStateBitmapButton):
//  1. Four images: state 0 normal, 1 hover, 2 pressed, 3 disabled; the
//     normal image's size is the button's, and only that rectangle of the
//     widget reacts to the mouse and is drawn. State 0 at creation.
//  2. While the state is not 3: a move inside gives state 1 (outside 0); a
//     press inside 2; a release inside 0 and the button's command, sent to
//     the dialog that holds it (platform/ui Dialog::command) or to the
//     click handler when one is set. In state 3 the mouse is ignored.
//  3. Enable(0) gives state 3 and disables the widget; Enable(1) state 0.
//     Show(1) shows it in state 0, Show(0) hides it in state 3.
//
// Label (CLabelStatic): the window text drawn on a transparent background in
// the text colour (black at creation) and the owned font when set; with
// word-wrap on (off at creation) the text breaks at words from the top
// left, otherwise it is centred on one line. The background is never
// erased.
//
// SetUp replaces the template's control of that id with the owner-drawn one
// at the same place, carrying the same id. The images are loaded from the
// current resource module (platform/ui resources.h). GUI thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

class CStateBitmapButton : public QWidget {
public:
    explicit CStateBitmapButton(QWidget* parent = nullptr);

    // Replaces parent's control id by this button with the four images
    // (normal, hover, pressed, disabled) of the current module; false when
    // parent has no such control.
    bool SetUp(QWidget* parent, int id, int normal, int hover, int pressed, int disabled);
    // The same, moved to (x, y) pixels of the parent (its size unchanged).
    bool SetUp(QWidget* parent, int id, int normal, int hover, int pressed, int disabled, int x, int y);
    void Enable(bool enable);
    void Show(bool show);
    int viewState() const noexcept { return state_; }
    // Runs instead of the dialog's command when set.
    void setClickHandler(std::function<void()> handler) { click_ = std::move(handler); }
    // Presses and releases the button in its middle as the mouse would.
    void click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool inside(const QPoint& point) const;
    void setState(int state);
    void sendCommand();
    std::array<QPixmap, 4> images_;
    int width_ = 0;
    int height_ = 0;
    int state_ = 0;
    bool captured_ = false;
    std::function<void()> click_;
};

class CLabelStatic : public QWidget {
public:
    explicit CLabelStatic(QWidget* parent = nullptr);

    // Replaces parent's control id by this label, keeping its text.
    bool SetUp(int id, QWidget* parent);
    // A font of that pixel height, light weight, of face.
    void SetFont(int height, const char* face);
    void setText(const QString& text);
    QString text() const { return text_; }

    QColor m_TextColor{0, 0, 0};
    bool m_bWordWrap = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool has_font_ = false;
};

// Makes widget take the place of parent's control id (geometry, id), the
// old control deleted; false when there is none.
bool ReplaceControl(QWidget* parent, int id, QWidget* widget);
