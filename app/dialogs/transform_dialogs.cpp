// The Image dialogs: Rotate Image, Resize Image, Canvas Size.
#include "app/dialogs/transform_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/application/vitrel_app.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/dialogs/angle_dial.h"
#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/ops/picture_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/resources.h"

namespace app::dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Stands in when there is no document, and also when a document reports a resolution that is not
// above zero.
constexpr float NO_DOCUMENT_RESOLUTION = 72.0f;

// The last accepted state of each dialog's Constrain box, kept for the life of the process. The ok
// methods write it after validation, so a cancelled dialog leaves it as it was.
bool resize_constrain = false;
bool canvas_constrain = false;

// The number of decimals fills the star in the format: 1.693 with 2 decimals becomes "1.69". Text
// longer than the buffer would be cut, not overrun.
std::string formatted(float value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

// The application's setting wins over the dialog class's own unit when an application object
// exists. The clamp turns a stored value outside the range, such as 9, into the nearest end, 5.
int programUnit() {
    auto* app = app::application::theApp();
    return std::clamp<int>(app ? app->settings().unit : CUnitsDlg::ProgramUnit(), 0, 5);
}

float resolutionOf(app::document::CVitrelDoc* document) {
    const float r = document ? document->GetResolution() : NO_DOCUMENT_RESOLUTION;
    // The test is written as greater than zero, so zero, negative values and NaN all take the
    // default, and callers get a positive number.
    return r > 0.0f ? r : NO_DOCUMENT_RESOLUTION;
}

// A size typed in a unit, in whole pixels: truncated for pixels and points,
// rounded to the nearest pixel for the other units, whose two or three
// decimals hold a pixel only to within half a pixel (64 pixels shown at 96
// dots per inch as 1.69 cm come back as 63.88).
long wholePixels(float pixels, int unit, int size_mode) {
    // The unit matters in size mode 0 alone; the other modes truncate whatever the unit is. For
    // the 63.88 above, rounding gives back 64 where truncation would lose a pixel.
    if (size_mode == 0 && !CUnitsDlg::PixelLike(unit)) return std::lround(pixels);
    return static_cast<long>(pixels);
}

// Returns null without a session, and the callers test for that before they use the picture.
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (statusFailed()) endCommandIfEngineFailed();
    return picture;
}

// The suspended question; false: answered Cancel.
bool performSuspended(PICTURE* picture) {
    // True means go on. Without a picture, a session or suspended updates there is nothing to ask,
    // so no message appears.
    if (!picture || !picture->isUpdatesSuspended() || !theSession) return true;
    // The string resource is preferred, and the built-in text is used when it is not found.
    const char* text = platform::ui::findString(STR_IMAGE_SUSPENDED);
    return theSession->viewMessageService()->askMessage(text ? text : MSG_IMAGE_SUSPENDED);
}

// The active frame's placement noted before a whole-picture change and
// given back after it: maximised again, or the tool palette kept off the
// new frame.
class FramePlacement {
public:
    // Takes its note at construction, so an object of this class has to be created before the
    // change starts; afterwards the old frame's state could no longer be read.
    FramePlacement() {
        auto* app = app::application::theApp();
        main_ = app ? app->mainFrame() : nullptr;
        app::frame::CChildFrame* child = main_ ? main_->activeChildFrame() : nullptr;
        maximized_ = child && child->isMaximized();
    }
    void restore() const {
        if (!main_) return;
        // The active frame is asked for again because the change may have put another one in
        // front. If the old frame was maximised but none is active now, the palette branch runs
        // instead.
        app::frame::CChildFrame* now = main_->activeChildFrame();
        if (maximized_ && now) {
            if (!now->isMaximized()) now->showMaximized();
        } else {
            main_->avoidFloatingPalette(main_->paletteWindow(app::frame::PaletteKind::Tools));
        }
    }

private:
    // A QPointer turns null when the window is destroyed, so restore can tell if the main frame
    // went away during the operation.
    QPointer<app::frame::CMainFrame> main_;
    bool maximized_ = false;
};

// ----- Templates

const DialogTemplate& rotateTemplate() {
    using D = CRotateImageDlg;
    // Built at the first call and kept until the program ends, so the reference given to the base
    // class constructor stays valid. The same holds for the two templates below.
    static const DialogTemplate t{
        IDD_ROTATE_IMAGE,
        "Rotate Image",
        135,
        76,
        {
            {-1, ControlKind::Text, "&Angle:", {7, 12, 24, 8}, 0},
            {D::ID_ANGLE, ControlKind::Edit, "", {32, 10, 28, 12}, 0},
            {D::ID_ANGLE_SPIN, ControlKind::Text, "", {60, 10, 10, 12}, 0},
            {-1, ControlKind::Text, "o", {72, 8, 6, 8}, 0},
            {D::ID_DIAL, ControlKind::Text, "Angle Wheel", {88, 4, 40, 40}, 0},
            {-1, ControlKind::Text, "REMINDER:\nAll Op.'s will be rasterized after rotation.", {7, 26, 80, 30}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {24, 58, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {78, 58, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& resizeTemplate() {
    using U = CUnitsDlg;
    // There is no size mode box here, unlike in the canvas template. The constructor sets mode 0
    // and ok passes 0, so sizes in this dialog are read in the chosen unit and not as a share of
    // the original.
    static const DialogTemplate t{
        IDD_RESIZE_IMAGE,
        "Resize Image",
        184,
        140,
        {
            {-1, ControlKind::GroupBox, "Current", {7, 4, 170, 34}, 0},
            {6131, ControlKind::Text, "W:", {12, 14, 10, 8}, 0},
            {U::ID_ORIGINAL_WIDTH, ControlKind::Text, "", {24, 14, 34, 8}, 0},
            {6132, ControlKind::Text, "H:", {62, 14, 10, 8}, 0},
            {U::ID_ORIGINAL_HEIGHT, ControlKind::Text, "", {74, 14, 34, 8}, 0},
            {6133, ControlKind::Text, "DPI:", {112, 14, 16, 8}, 0},
            {U::ID_ORIGINAL_RESOLUTION, ControlKind::Text, "", {130, 14, 40, 8}, 0},
            {U::ID_ESTIMATE_OLD_1, ControlKind::Text, "", {24, 25, 34, 8}, 0},
            {U::ID_ESTIMATE_OLD_2, ControlKind::Text, "", {74, 25, 34, 8}, 0},
            {6134, ControlKind::Text, "KBytes", {112, 25, 30, 8}, 0},
            {-1, ControlKind::GroupBox, "New", {7, 40, 170, 82}, 0},
            {6135, ControlKind::Text, "Width:", {12, 52, 30, 8}, 0},
            {U::ID_WIDTH, ControlKind::Edit, "", {46, 50, 44, 12}, 0},
            {U::ID_WIDTH_SPIN, ControlKind::Text, "", {90, 50, 10, 12}, 0},
            {6136, ControlKind::Text, "Height:", {12, 68, 30, 8}, 0},
            {U::ID_HEIGHT, ControlKind::Edit, "", {46, 66, 44, 12}, 0},
            {U::ID_HEIGHT_SPIN, ControlKind::Text, "", {90, 66, 10, 12}, 0},
            {-1, ControlKind::Text, "Pixels/Inch", {104, 84, 40, 8}, 0},
            {U::ID_RESOLUTION, ControlKind::Edit, "", {46, 82, 44, 12}, 0},
            {U::ID_RESOLUTION_SPIN, ControlKind::Text, "", {90, 82, 10, 12}, 0},
            {-1, ControlKind::Text, "&Unit:", {104, 52, 20, 8}, 0},
            {U::ID_UNIT, ControlKind::ComboBox, "", {126, 50, 46, 80}, 0},
            {U::ID_CONSTRAIN, ControlKind::CheckBox, "Constrain &Proportions", {12, 97, 100, 10}, 0},
            {U::ID_ESTIMATE_NEW_1, ControlKind::Text, "", {24, 109, 34, 8}, 0},
            {U::ID_ESTIMATE_NEW_2, ControlKind::Text, "", {74, 109, 34, 8}, 0},
            {-1, ControlKind::Text, "KBytes", {112, 109, 30, 8}, 0},
            {U::ID_RANGE_NOTICE, ControlKind::Text, U::RANGE_NOTICE, {7, 124, 110, 16}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {118, 124, 28, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {148, 124, 30, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& canvasTemplate() {
    using U = CUnitsDlg;
    using D = CCanvasSizeDlg;
    // The grow area is hidden because its geometry is all that is used: initDialog takes the
    // preview's place from it. The shadow control shows the picture, and the empty Text controls
    // beside the offsets give their ids to the spin buttons created there.
    static const DialogTemplate t{
        IDD_CANVAS_SIZE,
        "Canvas Size",
        321,
        185,
        {
            {-1, ControlKind::GroupBox, "Original", {7, 4, 160, 34}, 0},
            {6135, ControlKind::Text, "W:", {12, 14, 10, 8}, 0},
            {U::ID_ORIGINAL_WIDTH, ControlKind::Text, "", {24, 14, 50, 8}, 0},
            {6136, ControlKind::Text, "H:", {80, 14, 10, 8}, 0},
            {U::ID_ORIGINAL_HEIGHT, ControlKind::Text, "", {92, 14, 50, 8}, 0},
            {6133, ControlKind::Text, "", {12, 25, 10, 8}, 0},
            {U::ID_ESTIMATE_OLD_1, ControlKind::Text, "", {24, 25, 34, 8}, 0},
            {U::ID_ESTIMATE_OLD_2, ControlKind::Text, "", {80, 25, 34, 8}, 0},
            {-1, ControlKind::Text, "KBytes", {120, 25, 30, 8}, 0},
            {-1, ControlKind::GroupBox, "New", {7, 40, 160, 138}, 0},
            {6135, ControlKind::Text, "Width:", {12, 52, 30, 8}, 0},
            {U::ID_WIDTH, ControlKind::Edit, "", {46, 50, 50, 12}, 0},
            {U::ID_WIDTH_SPIN, ControlKind::Text, "", {96, 50, 10, 12}, 0},
            {6136, ControlKind::Text, "Height:", {12, 68, 30, 8}, 0},
            {U::ID_HEIGHT, ControlKind::Edit, "", {46, 66, 50, 12}, 0},
            {U::ID_HEIGHT_SPIN, ControlKind::Text, "", {96, 66, 10, 12}, 0},
            {-1, ControlKind::Text, "&Unit:", {12, 84, 30, 8}, 0},
            {U::ID_UNIT, ControlKind::ComboBox, "", {46, 82, 50, 80}, 0},
            {U::ID_SIZE_MODE, ControlKind::ComboBox, "", {102, 82, 58, 60}, 0},
            {U::ID_CONSTRAIN, ControlKind::CheckBox, "Constrain &Proportions", {12, 98, 100, 10}, 0},
            {-1, ControlKind::Text, "Center Offset", {12, 112, 60, 8}, 0},
            {6135, ControlKind::Text, "X:", {12, 124, 30, 8}, 0},
            {D::ID_OFFSET_X, ControlKind::Edit, "", {46, 122, 50, 12}, 0},
            {D::ID_OFFSET_X_SPIN, ControlKind::Text, "", {96, 122, 10, 12}, 0},
            {6136, ControlKind::Text, "Y:", {12, 140, 30, 8}, 0},
            {D::ID_OFFSET_Y, ControlKind::Edit, "", {46, 138, 50, 12}, 0},
            {D::ID_OFFSET_Y_SPIN, ControlKind::Text, "", {96, 138, 10, 12}, 0},
            {D::ID_CENTER, ControlKind::PushButton, "-> &Center <-", {110, 129, 52, 14}, 0},
            {6134, ControlKind::Text, "", {12, 160, 10, 8}, 0},
            {U::ID_ESTIMATE_NEW_1, ControlKind::Text, "", {24, 160, 34, 8}, 0},
            {U::ID_ESTIMATE_NEW_2, ControlKind::Text, "", {80, 160, 34, 8}, 0},
            {-1, ControlKind::Text, "KBytes", {120, 160, 30, 8}, 0},
            {U::ID_RANGE_NOTICE, ControlKind::Text, "Dimensions are out of range, therefore the\nproportions are incorrect.",
             {174, 142, 140, 18}, 0},
            {D::ID_GROW_AREA, ControlKind::Text, "Canvas Grow", {174, 7, 140, 130}, platform::ui::Hidden},
            {D::ID_SHADOW, ControlKind::Icon, "Shadow", {174, 7, 10, 10}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {208, 164, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {264, 164, 50, 14}, 0},
        },
    };
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// CRotateImageDlg

CRotateImageDlg::CRotateImageDlg(QWidget* parent)
    : CLensAngleDlg(rotateTemplate(), parent, ID_ANGLE, ID_ANGLE_SPIN, ID_DIAL) {}

bool CRotateImageDlg::initDialog() {
    // The base class goes first, since the dial and the angle used below come from it.
    if (!CLensAngleDlg::initDialog()) return false;
    if (CAngleDial* d = dial()) {
        d->m_bPieMode = true;
        d->SetAngle(static_cast<float>(angle()));
    }
    // A suspended picture: Cancel ends the dialog without rotating.
    return performSuspended(currentPicture());
}

void CRotateImageDlg::ok() {
    // On a refused angle the dial is set back to the angle held by the dialog, and the return
    // before Dialog::ok leaves the dialog open for another try.
    if (!checkAngle()) {
        if (dial()) dial()->SetAngle(static_cast<float>(angle()));
        return;
    }
    platform::ui::Dialog::ok();
    const int degrees = angle();
    // A turn by zero degrees changes nothing, so the picture and its frame are left alone.
    if (degrees == 0) return;
    // Noted before the rotation and given back after a success alone; the status is tested before
    // endCommandIfEngineFailed deals with a failure.
    const FramePlacement placement;
    rotatePictureFromDialog(degrees);
    if (!statusFailed()) placement.restore();
    endCommandIfEngineFailed();
}

// ---------------------------------------------------------------------------
// CResizeImageDlg

bool CResizeImageDlg::ConstrainChoice() { return resize_constrain; }
void CResizeImageDlg::SetConstrainChoice(bool constrain) { resize_constrain = constrain; }

// Gathers the starting values while no window is shown yet. If the user answers Cancel to the
// suspended question, the constructor stops at once and marks the dialog abandoned; DoModal then
// returns the cancel id without running it, so the fields left unset are not used.
CResizeImageDlg::CResizeImageDlg(app::document::CVitrelDoc* document, QWidget* parent)
    : CUnitsDlg(resizeTemplate(), parent), document_(document) {
    picture_ = currentPicture();
    if (!performSuspended(picture_)) {
        abandoned_ = true;
        return;
    }
    // A size of 256 by 256 serves as the original when there is no pixel store to ask.
    m_nOriginalWidth = m_nOriginalHeight = 256;
    PIX_STORE* store = picture_ ? picture_->viewCurrentStore() : nullptr;
    if (store) {
        std::uint32_t w = 0, h = 0;
        store->viewSize(&w, &h);
        m_nOriginalWidth = w;
        m_nOriginalHeight = h;
        m_nEstimateType = static_cast<short>(store->pixelType());
    }
    endCommandIfEngineFailed();
    // The editable sizes are kept within the allowed range, while the originals stay exact,
    // because ok compares against them to find out if anything changed.
    m_fWidth = std::clamp(static_cast<float>(m_nOriginalWidth), MIN_PIXELS, MAX_PIXELS);
    m_fHeight = std::clamp(static_cast<float>(m_nOriginalHeight), MIN_PIXELS, MAX_PIXELS);
    // Kept apart from the editable m_fResolution so that ok can tell if the resolution was
    // changed.
    old_resolution_ = resolutionOf(document_);
    m_fResolution = old_resolution_;
    m_nUnit = programUnit();
    m_nSizeMode = 0;
    m_bConstrain = resize_constrain ? 1 : 0;
}

CResizeImageDlg::~CResizeImageDlg() = default;

int CResizeImageDlg::DoModal() { return abandoned_ ? platform::ui::ID_CANCEL : runModal(); }

void CResizeImageDlg::ok() {
    // The base class validates the fields and reports through m_bValidationFailed. Everything
    // after the test relies on accepted values, including the Constrain choice remembered next.
    CUnitsDlg::ok();
    if (m_bValidationFailed) return;
    resize_constrain = m_bConstrain != 0;
    float w = 0.0f, h = 0.0f;
    GetSizeInPixels(0, m_nUnit, &w, &h);
    const long width = wholePixels(w, m_nUnit, 0), height = wholePixels(h, m_nUnit, 0);
    // The resolution compared as the field shows it (two decimals): a file's
    // 96.0096 shown as 96.01 and left alone is no change.
    const bool same_resolution = std::lround(static_cast<double>(m_fResolution) * 100.0) ==
                                 std::lround(static_cast<double>(old_resolution_) * 100.0);
    // With equal size and resolution no engine work is done. The return lies before
    // takeProgramUnit, so a unit picked in such a run is not taken over, while the Constrain
    // choice already is.
    if (width == static_cast<long>(m_nOriginalWidth) && height == static_cast<long>(m_nOriginalHeight) &&
        same_resolution)
        return;
    if (!theSession || !picture_) return;
    ENGINE_ROUTINE;
    // Has to be created before resizePicture runs, which may change the active frame.
    const FramePlacement placement;
    const std::string name = app::document::scratchPictureName();
    PICTURE_DIRECTORY* folder = nullptr;
    theSession->viewCurrentPicDir(&folder);
    endCommandIfEngineFailed();
    takeProgramUnit(m_nUnit);
    // From here each path must reach endProgressDisplay, so failures are tested step by step
    // instead of returning early.
    theSession->beginProgressDisplay(1, RESIZING_TEXT);
    picture_->dropSelection(TRUE);
    // The resize is skipped if dropping the selection failed or there is no folder. The resolution
    // is passed as a whole number, so 96.01 goes over as 96.
    if (!statusFailed() && folder)
        folder->resizePicture(picture_, width, height, static_cast<long>(m_fResolution), name.c_str());
    if (!statusFailed()) placement.restore();
    // On failure a status level is opened before the progress display is ended, so that call is
    // made on both paths.
    if (statusFailed()) openLevel();
    theSession->endProgressDisplay();
    endCommandIfEngineFailed();
}

// ---------------------------------------------------------------------------
// CCanvasSizeDlg

// Draws the preview area's sunken edge and the new canvas's black frame
// over the shadow; the mouse passes through to the dialog.
class CCanvasSizeDlg::Overlay : public QWidget {
public:
    explicit Overlay(CCanvasSizeDlg* owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a system background the overlay does not erase itself, and the shadow picture
        // beneath shows through.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // area_ and canvas_ are in dialog coordinates, while painting starts at the overlay's own
        // corner. The overlay begins two pixels outside the area, so after the shift the area
        // starts near (2, 2).
        const QPointF origin = geometry().topLeft();
        const QRectF area = owner_->area_.translated(-origin);
        // Grey along the top and left with white along the bottom and right gives the sunken look.
        p.setPen(QPen(QColor(128, 128, 128), 1));
        p.drawLine(QPointF(area.left() - 1, area.top() - 1), QPointF(area.right(), area.top() - 1));
        p.drawLine(QPointF(area.left() - 1, area.top() - 1), QPointF(area.left() - 1, area.bottom()));
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(area.left() - 1, area.bottom() + 1), QPointF(area.right() + 1, area.bottom() + 1));
        p.drawLine(QPointF(area.right() + 1, area.top() - 1), QPointF(area.right() + 1, area.bottom() + 1));
        // Set after the edge is drawn, because the edge lies just outside the area and would be
        // clipped away. The canvas frame can reach far beyond it and must be cut.
        p.setClipRect(area);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        const QRectF canvas = owner_->canvas_.translated(-origin);
        // One is subtracted since a one-pixel pen adds a pixel to the width and height. The lower
        // limit of 1 keeps a canvas that shrinks below a pixel in the preview from getting a
        // negative size.
        p.drawRect(QRect(static_cast<int>(std::lround(canvas.left())), static_cast<int>(std::lround(canvas.top())),
                         std::max(1, static_cast<int>(canvas.width())) - 1,
                         std::max(1, static_cast<int>(canvas.height())) - 1));
    }

private:
    // Not owned. The owner is also the overlay's parent widget, so it outlives the overlay.
    CCanvasSizeDlg* owner_;
};

bool CCanvasSizeDlg::ConstrainChoice() { return canvas_constrain; }
void CCanvasSizeDlg::SetConstrainChoice(bool constrain) { canvas_constrain = constrain; }

CCanvasSizeDlg::CCanvasSizeDlg(app::document::CVitrelDoc* document, QWidget* parent)
    : CUnitsDlg(canvasTemplate(), parent), document_(document) {
    picture_ = currentPicture();
    m_nOriginalWidth = m_nOriginalHeight = 256;
    PIX_STORE* store = picture_ ? picture_->viewCurrentStore() : nullptr;
    if (store) {
        std::uint32_t w = 0, h = 0;
        store->viewSize(&w, &h);
        m_nOriginalWidth = w;
        m_nOriginalHeight = h;
        m_nEstimateType = static_cast<short>(store->pixelType());
    }
    endCommandIfEngineFailed();
    // As in the resize dialog, Cancel leaves the object abandoned. The command and notification
    // handlers below are then not connected, which does no harm as the dialog is not run.
    if (!performSuspended(picture_)) {
        abandoned_ = true;
        return;
    }
    m_nUnit = programUnit();
    m_nSizeMode = 0;
    m_fResolution = picture_ ? resolutionOf(document_) : NO_DOCUMENT_RESOLUTION;
    m_fWidth = std::clamp(static_cast<float>(m_nOriginalWidth), MIN_PIXELS, MAX_PIXELS);
    m_fHeight = std::clamp(static_cast<float>(m_nOriginalHeight), MIN_PIXELS, MAX_PIXELS);
    new_width_ = m_fWidth;
    new_height_ = m_fHeight;
    m_bConstrain = canvas_constrain ? 1 : 0;
    onCommand(ID_CENTER, [this] { center(); });
    // Changes of text arrive for writes by the program too; typedOffset tells them from typing by
    // the armed flags.
    onNotify(platform::ui::Notification::TextChanged, ID_OFFSET_X, [this] { typedOffset(true); });
    onNotify(platform::ui::Notification::TextChanged, ID_OFFSET_Y, [this] { typedOffset(false); });
    // Without tracking, Qt sends move events while a button is down and at no other time, and the
    // cursor could not change on hovering over the canvas.
    setMouseTracking(true);
}

CCanvasSizeDlg::~CCanvasSizeDlg() = default;

int CCanvasSizeDlg::DoModal() { return abandoned_ ? platform::ui::ID_CANCEL : runModal(); }

// Turns an offset as shown in the field into picture pixels. For an original of 200, mode 1 reads
// 25 as percent and gives 200 * 25 * 0.01 = 50; mode 2 reads 0.25 as a factor and also gives 50.
// Otherwise the unit decides, and units that are not pixel-like are converted at the current
// resolution.
float CCanvasSizeDlg::offsetToPixels(float value, unsigned original, int mode, int unit) const {
    switch (mode) {
    case 1: return static_cast<float>(original) * value * 0.01f;
    case 2: return static_cast<float>(original) * value;
    default:
        return PixelLike(unit) ? value
                               : VL_UTILITIES::convertUnits(static_cast<std::int16_t>(unit), 0, m_fResolution, value);
    }
}

float CCanvasSizeDlg::pixelsToOffset(float pixels, unsigned original, int mode, int unit) const {
    // The inverse of offsetToPixels: 50 pixels of 200 give 25 in mode 1 and 0.25 in mode 2. An
    // original size of zero is raised to 1 to avoid a division by zero.
    const float base = static_cast<float>(std::max(1u, original));
    switch (mode) {
    case 1: return pixels / base * 100.0f;
    case 2: return pixels / base;
    default:
        return PixelLike(unit) ? pixels
                               : VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(unit), m_fResolution, pixels);
    }
}

void CCanvasSizeDlg::attachOffsetRanges() {
    // An offset may go either way, so the range is the size limit with both signs. Limit and
    // decimals depend on the unit and mode, so this runs again after either changes. Both edits
    // must exist by then.
    const float maximum = m_fMax[rangeIndex()];
    for (CVLFloatEdit* edit : {offset_x_edit_.get(), offset_y_edit_.get()}) {
        edit->m_fMin = -maximum;
        edit->m_fMax = maximum;
        edit->m_nDecimals = static_cast<short>(decimals());
    }
}

void CCanvasSizeDlg::writeOffset(CVLFloatEdit* edit, float value) {
    if (!edit) return;
    bool& armed = edit == offset_x_edit_.get() ? armed_x_ : armed_y_;
    // Writing the text raises the same notification as typing, so the field is disarmed for the
    // moment. The former state is put back, not simply true, because initDialog and center use
    // this method in different states and the first must stay disarmed.
    const bool was = armed;
    armed = false;
    edit->setTextValue(formatted(value, decimals()));
    armed = was;
}

bool CCanvasSizeDlg::initDialog() {
    if (!CUnitsDlg::initDialog()) return false;
    const float maximum = m_fMax[rangeIndex()];
    // Sets up one offset field with its spin button. The edit is required and its failure ends the
    // initialisation; the spin button is a convenience, so if it cannot be created the dialog
    // works without it.
    const auto attach = [&](std::unique_ptr<CVLFloatEdit>& edit, int id, std::unique_ptr<CNotifySpinButton>& spin,
                            int spin_id, bool x) {
        edit = std::make_unique<CVLFloatEdit>();
        if (!edit->Attach(static_cast<unsigned>(id), this, -maximum, maximum, true, static_cast<short>(decimals())))
            return false;
        spin = std::make_unique<CNotifySpinButton>();
        if (spin->Create(static_cast<unsigned>(spin_id), this)) {
            spin->SetRange(1, 30001);
            spin->SetPos(static_cast<int>(x ? offset_x_ : offset_y_));
            // Captures by value, because the handler is called long after this lambda has
            // returned.
            spin->m_onDelta = [this, x](int delta) { stepOffset(x, delta); };
        } else {
            spin.reset();
        }
        return true;
    };
    // Both fields stay disarmed until the end, so filling them does not start a preview that has
    // not been laid out yet.
    armed_x_ = armed_y_ = false;
    if (!attach(offset_x_edit_, ID_OFFSET_X, offset_x_spin_, ID_OFFSET_X_SPIN, true)) return false;
    if (!attach(offset_y_edit_, ID_OFFSET_Y, offset_y_spin_, ID_OFFSET_Y_SPIN, false)) return false;
    writeOffset(offset_x_edit_.get(), offset_x_);
    writeOffset(offset_y_edit_.get(), offset_y_);
    // The preview: the area of 1283 made square by its smaller side.
    mode_ = 1;
    if (QWidget* grow = control(ID_GROW_AREA)) {
        const QRect r = grow->geometry();
        const int side = std::min(r.width(), r.height());
        // The smaller side is used for both directions from the top left corner, so a control of
        // 280 by 260 would give a square of 260.
        area_ = QRectF(r.left(), r.top(), side, side);
    }
    shadow_ = controlAs<QLabel>(ID_SHADOW);
    if (shadow_) {
        shadow_->setAttribute(Qt::WA_TransparentForMouseEvents);
        shadow_->setText(QString());
        // The label shows the picture pixel for pixel, since buildScaled has already brought it to
        // size.
        shadow_->setScaledContents(false);
    }
    overlay_ = new Overlay(this);
    // The margin of two pixels makes room for the sunken edge, which is drawn one pixel outside
    // the area.
    overlay_->setGeometry(area_.toAlignedRect().adjusted(-2, -2, 2, 2));
    overlay_->raise();
    overlay_->show();
    // Each step uses the one before: the new size decides the mode, the mode the layout, the
    // layout the size of the scaled picture, and compose needs them all.
    readNewSize();
    mode_ = modeRule();
    layout();
    buildScaled();
    compose();
    // Cleared last, together with arming the fields, so that change notifications take effect once
    // everything they touch exists.
    initialising_ = false;
    armed_x_ = armed_y_ = true;
    return true;
}

void CCanvasSizeDlg::readNewSize() {
    GetSizeInPixels(m_nSizeMode, m_nUnit, &new_width_, &new_height_);
}

int CCanvasSizeDlg::modeRule() const {
    const auto w = static_cast<float>(m_nOriginalWidth), h = static_cast<float>(m_nOriginalHeight);
    // Mode 2 needs a canvas larger than the original in both directions. From 200 by 100, a canvas
    // of 300 by 100 still gives 1, and 300 by 150 gives 2. Mode 1 keeps the image in the middle of
    // the preview and mode 2 the canvas.
    return (w >= new_width_ || h >= new_height_) ? 1 : 2;
}

void CCanvasSizeDlg::layout() {
    const double w = m_nOriginalWidth, h = m_nOriginalHeight;
    const double W = new_width_, H = new_height_;
    const double bw = mode_ == 1 ? w : W, bh = mode_ == 1 ? h : H;
    // The rectangle held in the middle is fitted with five pixels to spare on each side and not
    // enlarged beyond 1. For an area of 200 and an original of 380 by 190 in mode 1, the ratios
    // are 190 / 380 = 0.5 and 190 / 190 = 1, so the scale is 0.5.
    scale_ = std::min({(area_.width() - 10.0) / std::max(1.0, bw), (area_.height() - 10.0) / std::max(1.0, bh), 1.0});
    const QPointF c = area_.center();
    const double dx = offsetToPixels(offset_x_, m_nOriginalWidth, m_nSizeMode, m_nUnit);
    const double dy = offsetToPixels(offset_y_, m_nOriginalHeight, m_nSizeMode, m_nUnit);
    const double s = scale_;
    const auto centredOn = [](QPointF at, double width, double height) {
        return QRectF(at.x() - width / 2.0, at.y() - height / 2.0, width, height);
    };
    // In both branches the canvas centre minus the image centre equals the offset times the scale.
    // Mode 2 shifts the image the opposite way because the canvas stays put; position and
    // mouseReleaseEvent rely on this relation.
    if (mode_ == 1) {
        image_ = centredOn(c, w * s, h * s);
        canvas_ = centredOn(QPointF(c.x() + dx * s, c.y() + dy * s), W * s, H * s);
    } else {
        canvas_ = centredOn(c, W * s, H * s);
        image_ = centredOn(QPointF(c.x() - dx * s, c.y() - dy * s), w * s, h * s);
    }
}

void CCanvasSizeDlg::buildScaled() {
    // A narrow picture can shrink below one pixel in the preview, so each side is kept at 1 or
    // more.
    const int w = std::max(1, static_cast<int>(image_.width()));
    const int h = std::max(1, static_cast<int>(image_.height()));
    PIX_STORE* store = picture_ ? picture_->viewCurrentStore() : nullptr;
    // Without pixels to show, a white image takes the picture's place, and the rest of the preview
    // works as usual.
    if (!store) {
        scaled_ = QImage(w, h, QImage::Format_ARGB32);
        scaled_.fill(Qt::white);
        return;
    }
    const app::controls::CThumbnailBitmap made(store, w, h, 0xFFFFFFu, false, true);
    // compose reads the rows as 32-bit QRgb values, so the format has to be ARGB32 here, as it is
    // for the white image.
    scaled_ = made.image().convertToFormat(QImage::Format_ARGB32);
}

void CCanvasSizeDlg::compose() {
    QPointF origin = image_.topLeft();
    if (area_.contains(image_)) {
        // The tint is painted into a copy, so scaled_ stays clean for the next call; a drag calls
        // compose for each move without rebuilding it.
        preview_ = scaled_.copy();
    } else {
        // Only the visible part, at the top left of the smaller image.
        const QRectF visible = image_.intersected(area_);
        origin = visible.topLeft();
        // The visible part in the scaled picture's own coordinates: with the image starting at 90
        // and the area at 100, the first ten columns are dropped.
        const QRect part(static_cast<int>(std::lround(visible.left() - image_.left())),
                         static_cast<int>(std::lround(visible.top() - image_.top())),
                         std::max(0, static_cast<int>(visible.width())),
                         std::max(0, static_cast<int>(visible.height())));
        // QImage::copy takes the whole image for a null rectangle, so an empty part is turned into
        // a null preview here. The tint below is then skipped and the label cleared.
        preview_ = part.isEmpty() ? QImage() : scaled_.copy(part);
    }
    // The pixels that stay on the new canvas, tinted.
    const QRectF kept = image_.intersected(canvas_);
    if (!preview_.isNull() && !kept.isEmpty()) {
        // The kept part is measured from the preview's corner and limited to its bounds, because
        // rounding the edge and truncating the size separately can reach one pixel too far.
        const int x0 = std::max(0, static_cast<int>(std::lround(kept.left() - origin.x())));
        const int y0 = std::max(0, static_cast<int>(std::lround(kept.top() - origin.y())));
        const int x1 = std::min(preview_.width(), x0 + static_cast<int>(kept.width()));
        const int y1 = std::min(preview_.height(), y0 + static_cast<int>(kept.height()));
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(preview_.scanLine(y));
            for (int x = x0; x < x1; ++x) {
                const QRgb v = row[x];
                // Halving before adding keeps the sums within a byte: white becomes (254, 210,
                // 255), and a grey of 200 becomes (227, 183, 200). Blue is left as it is.
                row[x] = qRgba(qRed(v) / 2 + 127, qGreen(v) / 2 + 83, qBlue(v), 255);
            }
        }
    }
    if (shadow_) {
        shadow_->setGeometry(QRect(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y())),
                                   preview_.width(), preview_.height()));
        shadow_->setPixmap(preview_.isNull() ? QPixmap() : QPixmap::fromImage(preview_));
    }
    if (overlay_) {
        // The overlay must lie above the shadow for the canvas frame to be seen, and it is
        // repainted because canvas_ may have moved.
        overlay_->raise();
        overlay_->update();
    }
}

void CCanvasSizeDlg::sizeOrOffsetChanged() {
    // Ignores changes made while the dialog is being set up or the unit is being switched, when
    // size and offset do not yet belong together.
    if (initialising_ || m_bUnitChangeRunning || !offset_x_edit_) return;
    // Any change by hand ends the centred state, so position works from the preview rectangles
    // again.
    centred_ = 0;
    readNewSize();
    mode_ = modeRule();
    const double before = scale_;
    layout();
    // The size of the scaled picture is the original times the scale, so an unchanged scale lets
    // the costly scaling be skipped.
    if (scale_ != before || scaled_.isNull()) buildScaled();
    compose();
}

void CCanvasSizeDlg::SizeChanged() { sizeOrOffsetChanged(); }

void CCanvasSizeDlg::stepOffset(bool x, int delta) {
    CVLFloatEdit* edit = x ? offset_x_edit_.get() : offset_y_edit_.get();
    if (!edit || !edit->hasWindow()) return;
    const float maximum = m_fMax[rangeIndex()];
    // One step moves the last shown decimal: with two decimals, a delta of 3 adds 3 * 0.01 = 0.03.
    // The sum is held within the range of the field.
    const float v = std::clamp(edit->GetValue(false) + static_cast<float>(delta) *
                                                           static_cast<float>(std::pow(10.0, -decimals())),
                               -maximum, maximum);
    (x ? offset_x_ : offset_y_) = v;
    // This write is made with the field disarmed and so causes no update, which is why
    // sizeOrOffsetChanged is called at the end.
    writeOffset(edit, v);
    edit->setFocus();
    edit->selectWhole();
    sizeOrOffsetChanged();
}

void CCanvasSizeDlg::typedOffset(bool x) {
    CVLFloatEdit* edit = x ? offset_x_edit_.get() : offset_y_edit_.get();
    // Returns for text the program wrote itself, and for notifications that come before the edit
    // is attached.
    if (!edit || !edit->hasWindow() || !(x ? armed_x_ : armed_y_)) return;
    const float maximum = m_fMax[rangeIndex()];
    edit->ClampToRange(-maximum, maximum, x ? &offset_x_ : &offset_y_, static_cast<short>(decimals()), false);
    // During a unit change the stored offset still follows the text, but the preview is left
    // alone.
    if (!m_bUnitChangeRunning) sizeOrOffsetChanged();
}

void CCanvasSizeDlg::center() {
    offset_x_ = offset_y_ = 0.0f;
    writeOffset(offset_x_edit_.get(), 0.0f);
    writeOffset(offset_y_edit_.get(), 0.0f);
    // Repeats the steps of sizeOrOffsetChanged instead of calling it, because that method clears
    // centred_, which must end up set here.
    readNewSize();
    mode_ = modeRule();
    const double before = scale_;
    layout();
    if (scale_ != before) buildScaled();
    compose();
    centred_ = 1;
}

void CCanvasSizeDlg::UnitChanged(int old_unit) {
    if (!offset_x_edit_) return;
    // m_nUnit already holds the new unit, so the fields get its range and decimals before the
    // converted values are written.
    attachOffsetRanges();
    // Percentages and factors do not depend on the unit, and between two pixel-like units the
    // number stays the same, so neither case needs a conversion.
    if (m_nSizeMode == 0 && !(PixelLike(old_unit) && PixelLike(m_nUnit))) {
        const bool ax = armed_x_, ay = armed_y_;
        armed_x_ = armed_y_ = false;
        offset_x_edit_->ConvertUnits(old_unit, m_nUnit, m_fResolution, &offset_x_);
        offset_y_edit_->ConvertUnits(old_unit, m_nUnit, m_fResolution, &offset_y_);
        armed_x_ = ax;
        armed_y_ = ay;
    }
}

void CCanvasSizeDlg::ModeChanged(int old_mode) {
    if (!offset_x_edit_) return;
    // Goes through pixels: the field is read in the old mode and expressed in the new one. For an
    // original of 200, 25 percent becomes 50 pixels and then the factor 0.25.
    offset_x_ = pixelsToOffset(offsetToPixels(offset_x_edit_->GetValue(false), m_nOriginalWidth, old_mode, m_nUnit),
                               m_nOriginalWidth, m_nSizeMode, m_nUnit);
    offset_y_ = pixelsToOffset(offsetToPixels(offset_y_edit_->GetValue(false), m_nOriginalHeight, old_mode, m_nUnit),
                               m_nOriginalHeight, m_nSizeMode, m_nUnit);
    attachOffsetRanges();
    writeOffset(offset_x_edit_.get(), offset_x_);
    writeOffset(offset_y_edit_.get(), offset_y_);
}

void CCanvasSizeDlg::keepTouching(QRectF& moving, const QRectF& fixed) const {
    // A rectangle dragged past the other is moved back until their edges meet, its size unchanged:
    // with the fixed right edge at 100, a left edge at 120 returns to 100.
    if (moving.left() > fixed.right()) moving.moveLeft(fixed.right());
    if (moving.top() > fixed.bottom()) moving.moveTop(fixed.bottom());
    if (moving.bottom() < fixed.top()) moving.moveBottom(fixed.top());
    if (moving.right() < fixed.left()) moving.moveRight(fixed.left());
}

void CCanvasSizeDlg::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const QRectF moving = mode_ == 1 ? canvas_ : image_;
    // The hit test uses the part of the rectangle inside the area, so a press on a portion that is
    // not shown starts no drag.
    if (event->button() == Qt::LeftButton && area_.intersected(moving).contains(at)) {
        dragging_ = true;
        last_ = at.toPoint();
        // With the mouse grabbed, the release reaches this dialog even outside its window, so a
        // drag cannot be left hanging.
        grabMouse();
        return;
    }
    CUnitsDlg::mousePressEvent(event);
}

void CCanvasSizeDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!dragging_) {
        setCursor(canvas_.contains(event->position()) ? Qt::SizeAllCursor : Qt::ArrowCursor);
        return;
    }
    const QPoint d = at - last_;
    last_ = at;
    if (mode_ == 1) {
        canvas_.translate(d.x(), d.y());
        keepTouching(canvas_, image_);
    } else {
        // The image goes against the mouse, so the canvas centre minus the image centre grows in
        // the direction of the drag, just as it does in mode 1.
        image_.translate(-d.x(), -d.y());
        keepTouching(image_, canvas_);
    }
    centred_ = 0;
    // layout is not called here: it would place the rectangles by the stored offsets, which are
    // not updated until the button is released, and undo the drag.
    compose();
}

void CCanvasSizeDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        CUnitsDlg::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    releaseMouse();
    const double s = scale_ > 0.0 ? scale_ : 1.0;
    // The distance between the centres is brought back to picture pixels: 20 preview pixels at a
    // scale of 0.5 are an offset of 40.
    const double dx = (canvas_.center().x() - image_.center().x()) / s;
    const double dy = (canvas_.center().y() - image_.center().y()) / s;
    offset_x_ = pixelsToOffset(static_cast<float>(dx), m_nOriginalWidth, m_nSizeMode, m_nUnit);
    offset_y_ = pixelsToOffset(static_cast<float>(dy), m_nOriginalHeight, m_nSizeMode, m_nUnit);
    writeOffset(offset_x_edit_.get(), offset_x_);
    writeOffset(offset_y_edit_.get(), offset_y_);
    compose();
}

LONG_POINT CCanvasSizeDlg::position() const {
    // Gives the new canvas's top left corner in pixels of the original, negative when the canvas
    // begins outside it. Centred, it comes from the sizes alone: (200 - 300) * 0.5 = -50, free of
    // preview rounding.
    if (centred_) {
        return LONG_POINT(
            static_cast<std::int32_t>((static_cast<double>(m_nOriginalWidth) - new_width_) * 0.5),
            static_cast<std::int32_t>((static_cast<double>(m_nOriginalHeight) - new_height_) * 0.5));
    }
    const double s = scale_ > 0.0 ? scale_ : 1.0;
    // Otherwise the corner is read from the preview, so a canvas starting 40 pixels left of the
    // image at scale 0.5 gives -80. The cast drops fractions towards zero.
    return LONG_POINT(static_cast<std::int32_t>((canvas_.left() - image_.left()) / s),
                      static_cast<std::int32_t>((canvas_.top() - image_.top()) / s));
}

void CCanvasSizeDlg::ok() {
    CUnitsDlg::ok();
    if (m_bValidationFailed) return;
    // Unlike the resize dialog, there is no early return for an unchanged size: an accepted dialog
    // with a session and a picture goes on to the engine.
    canvas_constrain = m_bConstrain != 0;
    if (!theSession || !picture_) return;
    ENGINE_ROUTINE;
    const FramePlacement placement;
    takeProgramUnit(m_nUnit);
    // The size has to be read before position is called, because the centred case computes the
    // corner from it.
    readNewSize();
    const LONG_POINT at = position();
    const std::string name = app::document::scratchPictureName();
    PICTURE_DIRECTORY* folder = nullptr;
    theSession->viewCurrentPicDir(&folder);
    endCommandIfEngineFailed();
    theSession->beginProgressDisplay(1, NEW_CANVAS_TEXT);
    picture_->dropSelection(TRUE);
    // The canvas is changed if the selection was dropped without failure and a folder exists. The
    // corner is passed by address and lives until the call returns.
    if (!statusFailed() && folder)
        folder->resizeCanvas(picture_, wholePixels(new_width_, m_nUnit, m_nSizeMode),
                             wholePixels(new_height_, m_nUnit, m_nSizeMode), &at, name.c_str());
    if (!statusFailed()) placement.restore();
    // As in the resize dialog, the progress display is ended after a failure too.
    if (statusFailed()) openLevel();
    theSession->endProgressDisplay();
    if (statusFailed()) {
        openLevel();
        theSession->updateCursors();
    }
    endCommandIfEngineFailed();
}

}  // namespace app::dialogs
