// The dialogs of the Image commands of the File menu: Rotate Image (6129,
// command 32909), Resize Image (6115, 32910) and Canvas Size (6130, 32911).
// The Lens Transform dialogs are in app/dialogs/lens_transform_dlgs.h. Each
// changes the session's current picture as a whole: the engine makes a new
// picture file in the scratch folder and that picture becomes the view's.
//
//  1. Rotate Image: an angle in -180..180 (edit 1005, spin 1004, the dial
//     1222 in pie mode, its buddy the edit). A typed angle is clamped
//     quietly and turns the dial; OK refuses a value out of range with the
//     range message (the nearer bound put in, the dialog stays). OK with 0
//     does nothing; otherwise a negative angle gets 360 added and the
//     session's ROTATE_PIC_OP is performed with it on the current edit
//     window ("Rotating Operation..."). A suspended picture asks 3009 as the
//     dialog opens; Cancel ends the dialog without rotating.
//  2. Resize Image: CUnitsDlg's width, height and resolution, starting at the
//     picture's size (256 x 256 without one) and the document's resolution
//     (72 without one). OK: the sizes in pixels at the resolution typed; the
//     same truncated size and resolution as at the start does nothing (no
//     progress, no file, the unit not stored); otherwise a changed unit
//     becomes the program's ('UNIc'), the selection is dropped and
//     PICTURE_DIRECTORY::resizePicture makes the new picture from the
//     truncated width, height and resolution ("Resizing Operation...").
//  3. Canvas Size: CUnitsDlg's width and height (with the size mode 1068)
//     and a centre offset (1165, 1167, spins 1066, 1067): the new canvas's
//     centre less the picture's, in the unit or mode. The preview (the area
//     of the hidden static 1283 made square) draws the picture scaled by s
//     (at most 1) and the new canvas's outline. Mode 1, when the canvas is
//     cut in a direction: the picture is fixed and centred, the canvas is
//     dragged; mode 2, when it grows both ways: the canvas is fixed and
//     centred, the picture (the static 1284 "Shadow") is dragged against it
//     (a drag of the mouse right moves the picture left). The two never stop
//     touching. The part of the picture that stays on the canvas is tinted:
//     red v / 2 + 127, green v / 2 + 83, blue kept. "-> &Center <-" (1069)
//     zeroes the offsets. OK: the canvas's top-left corner in the picture's
//     pixels ((w - W) / 2, (h - H) / 2 when centred, else the rectangles'
//     difference / s, truncated) to PICTURE_DIRECTORY::resizeCanvas
//     ("Resizing New Canvas"). A suspended picture asks 3009 before the
//     dialog; Cancel shows none.
//  4. Resize and Canvas keep their own "Constrain &Proportions" choice while
//     the program runs (false at first), updated by OK.
//  5. An engine failure is shown once and ends the command (the dialog
//     closes first); the active frame keeps its maximised placement.
//
// GUI thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRectF>

#include <memory>

#include "app/dialogs/lens_transform_dlgs.h"
#include "app/dialogs/units_dlg.h"
#include "engine/foundation/core/points.h"

class CVLFloatEdit;
class CNotifySpinButton;
class PICTURE;
class QLabel;
class QWidget;

namespace app::document {
class CVitrelDoc;
}

namespace app::dialogs {

// The dialogs' templates.
inline constexpr int IDD_ROTATE_IMAGE = 6129;
inline constexpr int IDD_RESIZE_IMAGE = 6115;
inline constexpr int IDD_CANVAS_SIZE = 6130;

inline constexpr int STR_IMAGE_SUSPENDED = 3009;
inline constexpr const char* MSG_IMAGE_SUSPENDED =
    "Suspended Image\nWhat you see is what you get.\nThe picture is currently suspended. Only the actual visible "
    "pixels will be used to perform this operation.\nPerform\tCancel\t";
inline constexpr const char* RESIZING_TEXT = "Resizing Operation...";
inline constexpr const char* NEW_CANVAS_TEXT = "Resizing New Canvas";

class CRotateImageDlg : public CLensAngleDlg {
public:
    static constexpr int ID_ANGLE = 1005, ID_ANGLE_SPIN = 1004, ID_DIAL = 1222;
    explicit CRotateImageDlg(QWidget* parent = nullptr);
    void ok() override;
    CAngleDial* angleDial() const { return dial(); }

protected:
    bool initDialog() override;
};

class CResizeImageDlg : public CUnitsDlg {
public:
    explicit CResizeImageDlg(app::document::CVitrelDoc* document, QWidget* parent = nullptr);
    ~CResizeImageDlg() override;
    // Cancel without showing anything when the suspended question was
    // answered Cancel.
    int DoModal();
    void ok() override;
    // The program-wide constrain choice.
    static bool ConstrainChoice();
    static void SetConstrainChoice(bool constrain);

private:
    app::document::CVitrelDoc* document_;
    PICTURE* picture_ = nullptr;
    float old_resolution_ = 72.0f;
    bool abandoned_ = false;
};

class CCanvasSizeDlg : public CUnitsDlg {
public:
    static constexpr int ID_OFFSET_X = 1165, ID_OFFSET_Y = 1167, ID_OFFSET_X_SPIN = 1066, ID_OFFSET_Y_SPIN = 1067,
                         ID_CENTER = 1069, ID_GROW_AREA = 1283, ID_SHADOW = 1284;

    explicit CCanvasSizeDlg(app::document::CVitrelDoc* document, QWidget* parent = nullptr);
    ~CCanvasSizeDlg() override;
    int DoModal();
    void ok() override;
    static bool ConstrainChoice();
    static void SetConstrainChoice(bool constrain);

    // The preview's state (dialog client coordinates).
    int previewMode() const { return mode_; }
    double previewScale() const { return scale_; }
    QRectF previewArea() const { return area_; }
    QRectF canvasRect() const { return canvas_; }
    QRectF imageRect() const { return image_; }
    const QImage& previewImage() const { return preview_; }
    bool centred() const { return centred_ != 0; }
    // The canvas's top-left corner in the picture's pixels OK would pass.
    LONG_POINT position() const;

protected:
    bool initDialog() override;
    void SizeChanged() override;
    void UnitChanged(int old_unit) override;
    void ModeChanged(int old_mode) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Overlay;
    float offsetToPixels(float value, unsigned original, int mode, int unit) const;
    float pixelsToOffset(float pixels, unsigned original, int mode, int unit) const;
    void attachOffsetRanges();
    void writeOffset(CVLFloatEdit* edit, float value);
    void readNewSize();
    int modeRule() const;
    void layout();
    void buildScaled();
    void compose();
    void sizeOrOffsetChanged();
    void stepOffset(bool x, int delta);
    void typedOffset(bool x);
    void center();
    void keepTouching(QRectF& moving, const QRectF& fixed) const;

    app::document::CVitrelDoc* document_;
    PICTURE* picture_ = nullptr;
    bool abandoned_ = false;
    float new_width_ = 0.0f, new_height_ = 0.0f;
    float offset_x_ = 0.0f, offset_y_ = 0.0f;
    double scale_ = 1.0;
    int mode_ = 1;
    QRectF area_, canvas_, image_;
    QImage scaled_, preview_;
    int centred_ = 0;
    bool dragging_ = false;
    QPoint last_;
    bool initialising_ = true;
    bool armed_x_ = false, armed_y_ = false;
    std::unique_ptr<CVLFloatEdit> offset_x_edit_, offset_y_edit_;
    std::unique_ptr<CNotifySpinButton> offset_x_spin_, offset_y_spin_;
    QLabel* shadow_ = nullptr;
    QWidget* overlay_ = nullptr;
};

}  // namespace app::dialogs
