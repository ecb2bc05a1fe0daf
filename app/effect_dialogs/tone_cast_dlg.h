// CToneCastDlg: the Tone Cast effect's dialog (template 6266, "Tone Cast"),
// a CEffectDlg (effect_dlg.h) with the previews 1116 and 1115, and its curve
// editor CToneCurveCtrl (id 1114) over placeholder 1198, a square as wide as
// the placeholder.
//
// The record (TONE_CAST_PARAMS, engine/effects/tonal/tone_cast.h): the
// channel shown (0 all, 1 red, 2 green, 3 blue) and five curves of 2..16
// knots, x strictly rising. Construction reads it from the operation; the
// parameter hook (UpdateParams) hands the editor's record with the current
// channel back to the operation whole and re-renders the after preview.
//
// The editor (square of width w and height h; a knot (x, y) sits at column
// trunc(x w), row trunc(h - y h)):
//  1. Painting: the button face; the area under the rendered curve filled
//     column by column in the channel's colour (grey, red, green, blue); a
//     circle of radius 4 per knot; a sunken edge around the square grown by
//     2 pixels (the drawing rectangle).
//  2. Delete mode is on when exactly one of these holds: the delete-mode
//     button 1329 is down, or SHIFT, CTRL or ALT is held.
//  3. A press inside the drawing rectangle: on a knot (its 8 x 8 box, the
//     first in order) starts dragging it, or in delete mode removes it
//     unless it is the first or the last; elsewhere, not in delete mode, a
//     knot is added at the point (held inside the square) and dragged, while
//     the curve has fewer than 16 and no knot has that x.
//  4. A drag keeps the knot's x at least 1 / w from its neighbours' and
//     the pointer inside the square. Every press and move that changes the
//     curve runs the parameter hook (the preview follows the drag).
// Buttons: 1329 delete mode; 1328 the smooth toggle of the shown curve
// (faces 6267 smooth, 6268 straight); the channel picker 1125 ("All",
// "Red", "Green", "Blue"); 244 "&Default" (identity curves, channel 0,
// delete mode and smooth off).
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

#include "app/controls/popup_palette.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "engine/effects/tonal/tone_cast.h"

class QPushButton;

namespace app::controls {
class CBitmapPickerButton;
}

namespace app::effect_dialogs {

class CToneCastDlg;

class CToneCurveCtrl : public QWidget {
public:
    static constexpr int ID = 1114;
    static constexpr int MARGIN = 2;
    // The square at top_left (dialog coordinates), side pixels wide.
    CToneCurveCtrl(CToneCastDlg* owner, QPoint top_left, int side);

    TONE_CAST_PARAMS& record() { return record_; }
    const TONE_CAST_PARAMS& record() const { return record_; }
    // The curve edited: the record's curve of the channel (null outside 0..4).
    ToneCastChannelSpec* curve();
    void setChannel(int channel) { channel_ = channel; }
    int channel() const { return channel_; }
    float width() const { return width_; }
    float height() const { return height_; }
    bool isDragging() const { return dragging_; }
    int dragIndex() const { return drag_index_; }
    // The knot's centre (column, row) in square coordinates.
    QPoint knotPoint(int i) const;
    // The first knot whose 8 x 8 box holds the point (-1: none).
    int hitKnot(QPoint p) const;
    // The drawing rectangle in square coordinates.
    QRect drawingRect() const;

    // The mouse in square coordinates; true when the curve changed.
    bool press(QPoint p, bool delete_mode);
    bool move(QPoint p);
    void release() { dragging_ = false; }

    // The editor as painted (the drawing rectangle).
    QImage render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CToneCastDlg* owner_;
    TONE_CAST_PARAMS record_;
    int channel_ = 0;
    float width_ = 0.0f;
    float height_ = 0.0f;
    bool dragging_ = false;
    int drag_index_ = -1;
};

class CToneCastDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6266;
    static constexpr int ID_SQUARE = 1198;
    static constexpr int ID_CHANNEL = 1125;
    static constexpr int ID_DELETE = 1329;
    static constexpr int ID_SMOOTH = 1328;
    static constexpr int ID_DEFAULT = 244;
    static constexpr int BITMAP_DELETE_OFF = 6072;
    static constexpr int BITMAP_DELETE_ON = 6073;

    CToneCastDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CToneCastDlg() override;
    const char* GetClassName() const override { return "CToneCastDlg"; }

    CToneCurveCtrl* editor() const { return editor_; }
    QRect squareRect() const { return square_; }
    int channel() const { return channel_; }
    bool smooth() const { return smooth_; }
    bool deleteMode() const { return delete_mode_ != 0; }
    app::controls::CBitmapPickerButton* channelPicker() const { return picker_.get(); }
    // Delete mode for a press or cursor test with the keys held.
    bool isDeleteMode(Qt::KeyboardModifiers keys) const;

    void UpdateParams() override;
    void OnChannel(int channel);
    void OnSmooth();
    void OnDeleteMode();
    void OnDefault();

protected:
    bool initDialog() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showFaces();
    void setCursorFor(QPoint p, Qt::KeyboardModifiers keys);

    TONE_CAST_OP* tone_ = nullptr;
    TONE_CAST_PARAMS opening_;
    int channel_ = 0;
    bool smooth_ = false;
    std::int16_t delete_mode_ = 0;
    QRect square_;
    CToneCurveCtrl* editor_ = nullptr;
    std::unique_ptr<app::controls::CBitmapPickerButton> picker_;
};

// The channel picker's faces ("All", "Red", "Green", "Blue") by bitmap id,
// shared with the Histogram dialog; the picker's selection is the channel.
std::vector<app::controls::PaletteEntry> channelPickerEntries();
// Their alternative faces (the larger cells of the open list).
std::vector<app::controls::PaletteEntry> channelPickerAltEntries();

}  // namespace app::effect_dialogs
