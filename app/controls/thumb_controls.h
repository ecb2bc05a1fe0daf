// The thumbnail static, its drop-highlight kind and the guarded spin button.
// Each attaches to a widget (a dialog's control found by id, or one made in
// code) as its event filter; the object belongs to its caller, lets go of the
// widget when destroyed and does nothing once the widget is gone.
//
// CPictureThumbStatic shows one thumbnail (a black 1-pixel frame on the
// button face, the thumbnail at (1, 1)) and can be dragged onto another:
//  - a press remembers the point; a move with the button down, drag enabled,
//    no drag started and the pointer more than 2 pixels away horizontally or
//    vertically starts a drag (platform/ui/control_drag.h) whose payload is
//    (control id, 0, 0, the thumbnail's address), move action;
//  - as a target (drop enabled or not, once attached): entering with the
//    private type accepted with a blue frame drawn; moving over accepted
//    exactly when drop enabled; a drop reads the payload (refused from
//    another process) and sends CONTROL_NOTIFY_MESSAGE to the parent with a
//    ControlDropNotice (code THUMB_DROP_CODE).
// CDropBitmapStatic leaves painting to the widget itself except while an
// acceptable drag is over it: then its bitmap centred on the button face
// (white transparent), or a black frame without one.
// CEditSpinButton ignores a press while a validating edit other than its
// buddy has the focus and holds an invalid value.
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRgb>

#include <memory>

#include "app/controls/thumbnail_bitmap.h"

class QPainter;
class QWidget;

namespace app::controls {

class CPictureThumbStatic : public QObject {
public:
    CPictureThumbStatic();
    ~CPictureThumbStatic() override;

    // Attaches to parent's control id; false when there is none.
    bool Attach(int id, QWidget* parent, bool dragEnabled, bool dropEnabled);
    bool Attach(QWidget* widget, bool dragEnabled, bool dropEnabled);
    // A new thumbnail for the client size less 2 each way (background, no
    // invert, fitted, the name); value1 := value. False when it could not be
    // made (the failure was shown).
    bool SetPicture(PIX_STORE* store, const char* name, int value);
    void ClearPicture();

    QWidget* widget() const { return widget_; }
    int controlId() const { return control_id_; }
    CThumbnailBitmap* thumbnail() const { return thumbnail_.get(); }
    bool dragEnabled() const { return drag_enabled_; }
    bool dropEnabled() const { return drop_enabled_; }
    void setDropEnabled(bool enabled) { drop_enabled_ = enabled; }
    bool dragStarted() const { return started_; }
    bool dropHighlighted() const { return highlighted_; }
    QRgb background = 0xFFFFFFFF;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Paints the control (see above); answers false to leave painting to the
    // widget.
    virtual bool paint(QPainter& painter);
    // What an acceptable drag over the control shows (a blue frame).
    virtual void drawDropHighlight(QPainter& painter);

private:
    bool mouseEvent(QEvent* event);
    bool dragEvent(QEvent* event);

    QPointer<QWidget> widget_;
    int control_id_ = 0;
    bool pressed_ = false;
    bool started_ = false;
    bool drag_enabled_ = false;
    bool drop_enabled_ = false;
    bool highlighted_ = false;
    std::unique_ptr<CThumbnailBitmap> thumbnail_;
    QPoint press_point_;
};

class CDropBitmapStatic : public CPictureThumbStatic {
public:
    // Attaches as a drop target when dropTarget (never as a drag source).
    bool Create(int id, QWidget* parent, bool dropTarget);
    // The bitmap (resource id) shown while a drag is over the control.
    void SetBitmap(int id);
    int bitmapId() const { return bitmap_id_; }
    QSize bitmapSize() const { return QSize(bitmap_width_, bitmap_height_); }

protected:
    bool paint(QPainter& painter) override;
    void drawDropHighlight(QPainter& painter) override;

private:
    int bitmap_id_ = 0;
    int bitmap_width_ = 0, bitmap_height_ = 0;
};

class CEditSpinButton : public QObject {
public:
    // Attaches to parent's control id; false when there is none.
    bool Attach(int id, QWidget* parent);
    bool Attach(QWidget* widget);
    // The control id of the buddy edit.
    void SetBuddyId(int id) { buddy_id_ = id; }
    int buddyId() const { return buddy_id_; }
    QWidget* widget() const { return widget_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> widget_;
    int buddy_id_ = 0;
};

}  // namespace app::controls
