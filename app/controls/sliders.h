// The program's own sliders: CValueSlider, CRangeSlider, CColorRampSlider,
// CHorzRangeSlider, CLevelSlider, and CLevelEdit (the edit of a level slider).
//
// Protocol:
//  1. Builders: a dialog template holds a placeholder control with the
//     slider's id. Create takes its rectangle, destroys it and makes the
//     slider in its place (window grown around it for the thumbs, same id).
//     Create answers false when the parent or the item is missing or the
//     thumb bitmap (platform::ui::loadBitmap; id 0: a thumb drawn here)
//     cannot be had; the placeholder is gone in the last case.
//  2. Positions are pixel offsets along the track (0 = left or top end,
//     length = the other end); values are integers of min..max:
//     horizontal value = min + (max - min) x position / length, vertical
//     value = max - (max - min) x position / length (truncating); a level
//     slider rounds to the nearest. A range with max = min maps every
//     position to min and min to position 0; a track of no length likewise.
//  3. Dragging: a press (unless CVLEdit::ClickRefused) starts a drag under
//     the mouse; moves send MSG_CONTROL_NOTIFY with code NOTIFY_DRAG (276) to
//     the parent (per class: see each); the release posts
//     MSG_CONTROL_COMMAND (control_messages.h).
//  4. Buddy edits are items of the same parent, addressed by id (0: none);
//     values are written "%ld". CValueSlider and CRangeSlider write only
//     while dragging or when a write is pending (set by a release).
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QLineEdit;
class QPainter;

// A slider's notification code while it is dragged.
inline constexpr int NOTIFY_DRAG = 276;

// What the slider family shares: the placeholder's place and the thumb.
class CSliderWindow : public QWidget {
public:
    int controlId() const { return id_; }
    int trackLength() const { return length_; }
    QRect trackRect() const { return track_; }
    // Values written into buddies so far (for owners that tell their own edit
    // notifications from the user's).
    int buddyWrites() const { return writes_; }

protected:
    explicit CSliderWindow(QWidget* parent) : QWidget(parent) {}
    // Takes the placeholder id of parent: its rectangle in parent's
    // coordinates, its visibility and enabled state; deletes it. False when
    // missing.
    static bool takePlaceholder(QWidget* parent, int id, QRect* place, bool* visible, bool* enabled);
    // Places this window (the grown rectangle) with id.
    void placeWindow(const QRect& window, int id, bool visible, bool enabled);
    // The bitmap of bitmapId, or the drawn one (w x h) for 0; null when a
    // bitmap id has none.
    static QPixmap thumbBitmap(int bitmapId, int w, int h, void (*draw)(QPainter&, int w, int h));
    // Writes value "%ld" into the parent's item id; false when there is none.
    bool writeBuddy(int id, long value, bool focus);

    int id_ = 0;
    QRect track_;       // x from left to left + length (width), as drawn
    int length_ = 0;
    int min_ = 0;
    int max_ = 0;
    QPixmap thumb_;
    int writes_ = 0;
};

class CValueSlider : public CSliderWindow {
public:
    explicit CValueSlider(QWidget* parent = nullptr) : CSliderWindow(parent) {}

    bool Create(unsigned id, QWidget* parent, int max, int min, int pos, unsigned bitmapId, bool bar,
                bool horizontal, const QRect* place = nullptr);
    // The buddy edit; value (0: the value at the thumb) is written only
    // while a write is pending.
    void SetBuddyEdit(unsigned editId, int value);
    int GetPos() const;
    // Moves the thumb to value (clamped); no notification. Answers the
    // previous position.
    int SetPos(int value);
    int SetRange(int max, int min, int value);
    void GetRange(int* max, int* min) const;
    void EnableSlider(bool enable);

    int thumbPosition() const { return pos_; }
    bool dragging() const { return dragging_; }
    unsigned m_nFillColor = 0;  // 0x00BBGGRR of the bar

protected:
    virtual void DrawTrack(QPainter& painter, int position);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    int valueAt(int position) const;
    int coordinate(const QPoint& point) const { return horizontal_ ? point.x() : point.y(); }
    int trackStart() const { return horizontal_ ? track_.left() : track_.top(); }
    QRect thumbRect() const;
    void writePendingBuddy(int value);

    bool bar_ = false;
    bool horizontal_ = true;
    QRect strip_;
    int thumb_w_ = 14;
    int thumb_h_ = 7;
    bool dragging_ = false;
    bool pending_ = false;
    int offset_ = 0;
    int pos_ = 0;
    int buddy_ = 0;
    bool enabled_ = true;
};

// The owner of a colour ramp (the Colors dialog): its colour model (0 grey,
// 1 HSV, 2 RGB), its current colour in that model (HSV: hue in degrees,
// saturation and value 0..1; RGB: 0..1 each) and the ramp's news.
class CColorRampOwner {
public:
    virtual ~CColorRampOwner() = default;
    virtual int RampColorModel() const = 0;
    virtual void RampColor(float* first, float* second, float* third) const = 0;
    virtual void OnRampChanged(int channel) = 0;
};

class CColorRampSlider : public CSliderWindow {
public:
    explicit CColorRampSlider(QWidget* parent = nullptr) : CSliderWindow(parent) {}

    bool Create(int channel, unsigned id, QWidget* parent, CColorRampOwner* owner, int max, int min, int pos,
                unsigned bitmapId);
    void SetBuddyEdit(unsigned editId) { buddy_ = static_cast<int>(editId); }
    void SetRange(int min, int max);
    int GetValue() const;
    int SetValue(int value);
    // The ramp as last painted (track width x height).
    const QImage& ramp() const { return ramp_; }
    // Renders the ramp from the owner's colour.
    void RenderRamp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void moveTo(int x);
    CColorRampOwner* owner_ = nullptr;
    int channel_ = 1;
    QImage ramp_;
    QRect strip_;
    bool dragging_ = false;
    int offset_ = 0;
    int pos_ = 0;
    int buddy_ = 0;
};

// Two thumbs over one track. Positions are kept along the values' direction
// (0 at the minimum's end).
class CRangeSlider : public CSliderWindow {
public:
    explicit CRangeSlider(QWidget* parent = nullptr) : CSliderWindow(parent) {}

    bool Create(unsigned id, QWidget* parent, int max, int min, int low, int high, unsigned bitmapId,
                bool horizontal);
    void SetBuddyEdits(unsigned lowId, unsigned highId, bool writeNow, int low, int high);
    // Clamps both into min..max, low not above high (written back); moves
    // the thumbs.
    virtual void SetValues(int* low, int* high);
    void SetRange(int max, int min, int low, int high);
    int GetLow() const;
    int GetHigh() const;

    // 0 none, 1 the low thumb, 2 the high thumb.
    int dragState() const { return drag_; }
    int lowPosition() const { return low_; }
    int highPosition() const { return high_; }

protected:
    virtual void DrawTrack(QPainter& painter, int from, int to);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    bool build(unsigned id, QWidget* parent, int max, int min, int low, int high, unsigned bitmapId,
               bool horizontal, bool evenLength);
    // The pointer's place along the values' direction.
    int along(const QPoint& point) const;
    int valueAt(int position) const;
    int positionOf(int value) const;
    QRect lowThumb() const;
    QRect highThumb() const;
    // The buddies' writes of a drag or a release.
    virtual void writeBuddies();
    // Told on press and on each move while dragging.
    virtual void dragged() {}

    bool horizontal_ = true;
    int drag_ = 0;
    int offset_ = 0;
    int low_ = 0;
    int high_ = 0;
    int low_buddy_ = 0;
    int high_buddy_ = 0;
    bool pending_ = false;
};

class CHorzRangeSlider : public CRangeSlider {
public:
    explicit CHorzRangeSlider(QWidget* parent = nullptr) : CRangeSlider(parent) {}

    bool Create(unsigned id, QWidget* parent, int max, int min, int low, int high, unsigned bitmapId);
    // Sets both ids and writes both values at once.
    void SetBuddyEdits(unsigned lowId, unsigned highId);
    // Moves the thumbs to the values; values outside the range or crossing
    // are replaced as the range message (4601, 4602) tells.
    void SetValues(int* low, int* high) override;

    static constexpr int STR_RANGE_BOUNDS = 4601;
    static constexpr int STR_RANGE_REPLACEMENT = 4602;

protected:
    void DrawTrack(QPainter& painter, int from, int to) override;
    void writeBuddies() override;
    void dragged() override;

private:
    // The range message; answers the replacement.
    int rangeMessage(int low, int high, int value);
};

// The image-clip dialogs' pixel ranges: a two-thumb slider (thumbs 8 x 16)
// whose window is the placeholder grown by 8 pixels each way. While a thumb
// is dragged both buddy edits are written and the dragged flag is set; the
// owner clears it when it reads the values back (so that it can tell the
// slider's writes from typing).
class CDualRangeSlider : public CRangeSlider {
public:
    explicit CDualRangeSlider(QWidget* parent = nullptr) : CRangeSlider(parent) {}

    // low and high clamped into the range (low not above high).
    bool Create(unsigned id, QWidget* parent, int max, int min, int low, int high, unsigned bitmapId);
    void SetBuddyEdits(unsigned lowId, unsigned highId);
    bool IsDragged() const { return m_bDragged; }
    void ClearDragged() { m_bDragged = false; }

protected:
    void writeBuddies() override;

private:
    bool m_bDragged = false;
};

// The image-clip dialogs' opacity: a one-thumb slider under a bar, its
// window 6 pixels wider on each side and 12 taller than the placeholder, the
// thumb a 12 x 12 triangle pointing up at the bar.
class CPointerSlider : public CValueSlider {
public:
    explicit CPointerSlider(QWidget* parent = nullptr) : CValueSlider(parent) {}

    // False when the parent or the placeholder is missing.
    bool Create(unsigned id, QWidget* parent, int max, int min, int value, unsigned bitmapId);
    // The edit that mirrors the thumb; with write, the value is written now.
    void SetBuddyEdit(unsigned editId, bool write);
};

class CLevelSlider : public CValueSlider {
public:
    explicit CLevelSlider(QWidget* parent = nullptr) : CValueSlider(parent) {}

    bool Create(unsigned id, QWidget* parent, int max, int min, int pos, unsigned bitmapId);
    // Writes at once (value 0: the value at the thumb), the buddy focused.
    void SetBuddyEdit(unsigned editId, int value);
    int GetValue() const;
    // Moves the thumb; posts the release command.
    void SetValue(int value);

protected:
    void DrawTrack(QPainter& painter, int position) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The edit of a level slider: letters and punctuation are dropped silently;
// other characters go in, then the slider moves to the text's value and the
// parent is sent MSG_EDIT_VALUE (id, value).
class CLevelEdit : public QObject {
public:
    bool Attach(unsigned id, QWidget* parent, CLevelSlider* slider);
    QLineEdit* window() const { return edit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> edit_;
    QPointer<QWidget> parent_;
    QPointer<CLevelSlider> slider_;
};
