// The Lens Transform dialogs.
#include "app/dialogs/lens_transform_dlgs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/application/vitrel_app.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/angle_dial.h"
#include "app/frame/main_frame.h"
#include "app/document/picture_doc.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/ops/flip_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"
#include "engine/model/ops/shrink_op.h"
#include "engine/model/ops/size_op.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"

namespace app::dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Stands in when there is no document, and also when a document reports a resolution that is not
// above zero.
constexpr float NO_DOCUMENT_RESOLUTION = 72.0f;
// The position in this list is the unit number used all through the dialogs: the combo box index
// is taken directly as the unit, and the limit arrays are indexed by it. Reordering the names
// would therefore change what a stored unit means.
constexpr const char* UNIT_NAMES[6] = {"Pixels", "Inches", "cm", "mm", "Points", "Pica"};

// Prints a fixed number of decimals, so 5.0 with 0 decimals becomes "5" and 2.0 with 2 decimals
// becomes "2.00". snprintf bounds the write to the buffer and always ends it with a zero.
std::string formatted(float value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

// Units 0 and 4, Pixels and Points, share the same numbers: a point counts as one pixel at any
// resolution. Switching between the two must therefore leave the typed number alone.
bool pixelLike(int unit) { return unit == 0 || unit == 4; }

// Pixels to the given unit, the inverse of toPixels(). Unit 0 is the engine's pixel side of the
// conversion, and pixel-like units skip the call altogether.
float toUnit(int unit, float resolution, float pixels) {
    return pixelLike(unit) ? pixels : VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(unit), resolution, pixels);
}

float toPixels(int unit, float resolution, float value) {
    return pixelLike(unit) ? value : VL_UTILITIES::convertUnits(static_cast<std::int16_t>(unit), 0, resolution, value);
}

// The program-wide op of a getter, registered on first use; null (1
// reported) when it cannot be made.
template <class OP>
OP* lensOp(const char* getter, const char* location) {
    // The flag belongs to one instance of the template, so each OP type is registered once, under
    // the getter of its first call. An op type must keep to a single getter, because a second name
    // for it would not be registered here.
    static bool registered = false;
    if (!registered) {
        registerCachedObject(getter, makeCachedObject<OP>);
        registered = true;
    }
    // The caller gets a borrowed pointer to a shared object and must not delete it. Since the op
    // outlives the dialog, its values have to be set again before each run.
    OP* op = nullptr;
    viewCachedObjectFor(getter, &op, location);
    return op;
}

// Performs op on the current picture; a failure is shown and ends the
// command.
void perform(BRED_OP* op) {
    // Without a session nothing happens at all. With a session but a null op the run is skipped,
    // yet the failure check still follows, so an error reported by lensOp() reaches the user
    // through this same call.
    if (!theSession) return;
    if (op) theSession->performOnCurrentBred(op);
    endCommandIfEngineFailed();
}

// Creates the spin button under the id that the template gives to an empty Text entry. The
// dialog's unique_ptr owns the button; on failure it is emptied and null is returned, so callers
// can hang their step handler on the result inside an if and go on without the button.
CNotifySpinButton* spinOf(QWidget* dialog, std::unique_ptr<CNotifySpinButton>& spin, int id, int low, int high,
                          int pos) {
    spin = std::make_unique<CNotifySpinButton>();
    if (!spin->Create(static_cast<unsigned>(id), dialog)) {
        spin.reset();
        return nullptr;
    }
    spin->SetRange(low, high);
    spin->SetPos(pos);
    return spin.get();
}

void fillUnits(QComboBox* combo, int unit) {
    if (!combo) return;
    // The names are added only to an empty combo box, so a repeated call changes just the
    // selection and does not double the list.
    if (combo->count() == 0)
        for (const char* name : UNIT_NAMES) combo->addItem(QString::fromLatin1(name));
    combo->setCurrentIndex(unit);
}

// Null is accepted here and in enableControl(), so callers can pass the result of a control lookup
// or an uncreated spin button unchecked.
void showControl(QWidget* widget, bool shown) {
    if (widget) widget->setVisible(shown);
}
void enableControl(QWidget* widget, bool enabled) {
    if (widget) widget->setEnabled(enabled);
}

float resolutionOf(app::document::CVitrelDoc* document) {
    const float r = document ? document->GetResolution() : NO_DOCUMENT_RESOLUTION;
    // Written as "above zero" so that zero, negative and not-a-number resolutions all fall back to
    // 72; the unit conversions need a usable resolution.
    return r > 0.0f ? r : NO_DOCUMENT_RESOLUTION;
}

// The selection's box in picture pixels (empty without a selection).
FLOAT_BBOX selectionBox() {
    FLOAT_BBOX box;
    VL_UTILITIES::viewSelectionFloatBBox(&box, FALSE);
    // A failed measurement only means that there is no box to show. The error is cleared so that a
    // later failure check does not report it, and the box is replaced in case the call had filled
    // part of it.
    if (statusFailed()) {
        clearError();
        box = FLOAT_BBOX();
    }
    return box;
}

// ----- Templates

const DialogTemplate& moveTemplate() {
    using D = CMoveLensDlg;
    // Built on the first call and kept until the program ends, so the reference handed to the
    // dialog stays valid. The To pair carries the width and height ids of CUnitsDlg, which lets
    // the base class handle X and Y as if they were a size; the By pair has ids of its own.
    static const DialogTemplate t{
        IDD_MOVE_LENS,
        "Move Lens",
        170,
        104,
        {
            {D::ID_TO, ControlKind::RadioButton, "Move &To:", {7, 7, 70, 10}, 0},
            {D::ID_BY, ControlKind::RadioButton, "Move &By:", {88, 7, 70, 10}, 0},
            {-1, ControlKind::Text, "X:", {14, 22, 10, 8}, 0},
            {CUnitsDlg::ID_WIDTH, ControlKind::Edit, "", {26, 20, 40, 12}, 0},
            {CUnitsDlg::ID_WIDTH_SPIN, ControlKind::Text, "", {66, 20, 10, 12}, 0},
            {-1, ControlKind::Text, "Y:", {14, 38, 10, 8}, 0},
            {CUnitsDlg::ID_HEIGHT, ControlKind::Edit, "", {26, 36, 40, 12}, 0},
            {CUnitsDlg::ID_HEIGHT_SPIN, ControlKind::Text, "", {66, 36, 10, 12}, 0},
            {-1, ControlKind::Text, "X:", {95, 22, 10, 8}, 0},
            {D::ID_BY_X, ControlKind::Edit, "", {107, 20, 40, 12}, 0},
            {D::ID_BY_X_SPIN, ControlKind::Text, "", {147, 20, 10, 12}, 0},
            {-1, ControlKind::Text, "Y:", {95, 38, 10, 8}, 0},
            {D::ID_BY_Y, ControlKind::Edit, "", {107, 36, 40, 12}, 0},
            {D::ID_BY_Y_SPIN, ControlKind::Text, "", {147, 36, 10, 12}, 0},
            {-1, ControlKind::Text, "&Units:", {7, 58, 30, 8}, 0},
            {CUnitsDlg::ID_UNIT, ControlKind::ComboBox, "", {40, 56, 60, 80}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {60, 82, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {113, 82, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& expandTemplate() {
    using D = CExpandLensDlg;
    // This dialog is not a CUnitsDlg, so its unit box and edit have their own ids and are served
    // by the code of CExpandLensDlg alone.
    static const DialogTemplate t{
        IDD_EXPAND_LENS,
        "Expand/Contract Lens",
        160,
        84,
        {
            {D::ID_EXPAND, ControlKind::RadioButton, "<- &Expand ->", {7, 7, 70, 10}, 0},
            {D::ID_CONTRACT, ControlKind::RadioButton, "-> &Contract <-", {82, 7, 70, 10}, 0},
            {-1, ControlKind::Text, "&Distance:", {7, 26, 36, 8}, 0},
            {D::ID_DISTANCE, ControlKind::Edit, "", {46, 24, 40, 12}, 0},
            {D::ID_DISTANCE_SPIN, ControlKind::Text, "", {86, 24, 10, 12}, 0},
            {D::ID_UNIT, ControlKind::ComboBox, "", {46, 42, 60, 80}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {50, 64, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {103, 64, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& scaleTemplate() {
    using D = CScaleLensDlg;
    // The absolute half uses the ids of CUnitsDlg and is run by the base class, while the relative
    // half belongs to CScaleLensDlg. The Constrain check box serves both halves.
    static const DialogTemplate t{
        IDD_SCALE_LENS,
        "Scale Lens",
        196,
        120,
        {
            {D::ID_ABSOLUTE, ControlKind::RadioButton, "&Absolute:", {7, 7, 80, 10}, 0},
            {D::ID_RELATIVE, ControlKind::RadioButton, "&Relative:", {106, 7, 80, 10}, 0},
            {-1, ControlKind::Text, "Width:", {14, 22, 26, 8}, 0},
            {CUnitsDlg::ID_WIDTH, ControlKind::Edit, "", {42, 20, 40, 12}, 0},
            {CUnitsDlg::ID_WIDTH_SPIN, ControlKind::Text, "", {82, 20, 10, 12}, 0},
            {-1, ControlKind::Text, "Height:", {14, 38, 26, 8}, 0},
            {CUnitsDlg::ID_HEIGHT, ControlKind::Edit, "", {42, 36, 40, 12}, 0},
            {CUnitsDlg::ID_HEIGHT_SPIN, ControlKind::Text, "", {82, 36, 10, 12}, 0},
            {CUnitsDlg::ID_UNIT, ControlKind::ComboBox, "", {14, 54, 68, 80}, 0},
            {CUnitsDlg::ID_CONSTRAIN, ControlKind::CheckBox, "Constrain &Proportions", {14, 72, 100, 10}, 0},
            {D::ID_IN, ControlKind::RadioButton, "&In", {113, 20, 30, 10}, 0},
            {D::ID_OUT, ControlKind::RadioButton, "&Out", {148, 20, 30, 10}, 0},
            {-1, ControlKind::Text, "X:", {113, 38, 10, 8}, 0},
            {D::ID_X_FACTOR, ControlKind::Edit, "", {125, 36, 40, 12}, 0},
            {D::ID_X_SPIN, ControlKind::Text, "", {165, 36, 10, 12}, 0},
            {-1, ControlKind::Text, "Y:", {113, 54, 10, 8}, 0},
            {D::ID_Y_FACTOR, ControlKind::Edit, "", {125, 52, 40, 12}, 0},
            {D::ID_Y_SPIN, ControlKind::Text, "", {165, 52, 10, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {86, 98, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {139, 98, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& flipTemplate() {
    using D = CFlipLensDlg;
    // The edit, spin and dial ids are the three that the constructor passes to CLensAngleDlg,
    // which does all the work on the angle. The radio buttons only decide whether those controls
    // can be used.
    static const DialogTemplate t{
        IDD_FLIP_LENS,
        "Flip Lens",
        150,
        100,
        {
            {-1, ControlKind::GroupBox, "Angle:", {7, 4, 136, 68}, 0},
            {D::ID_HORIZONTAL, ControlKind::RadioButton, "&Horizontal", {14, 16, 60, 10}, 0},
            {D::ID_VERTICAL, ControlKind::RadioButton, "&Vertical", {14, 30, 60, 10}, 0},
            {D::ID_CUSTOM, ControlKind::RadioButton, "&Custom", {14, 44, 60, 10}, 0},
            {D::ID_ANGLE, ControlKind::Edit, "", {24, 56, 30, 12}, 0},
            {D::ID_ANGLE_SPIN, ControlKind::Text, "", {54, 56, 10, 12}, 0},
            {-1, ControlKind::Text, "o", {66, 56, 6, 8}, 0},
            {D::ID_DIAL, ControlKind::Text, "", {90, 20, 40, 40}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {40, 80, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {93, 80, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& rotateTemplate() {
    using D = CRotateLensDlg;
    static const DialogTemplate t{
        IDD_ROTATE_LENS,
        "Rotate Lens",
        150,
        76,
        {
            {-1, ControlKind::Text, "&Angle:", {7, 22, 26, 8}, 0},
            {D::ID_ANGLE, ControlKind::Edit, "", {34, 20, 30, 12}, 0},
            {D::ID_ANGLE_SPIN, ControlKind::Text, "", {64, 20, 10, 12}, 0},
            {-1, ControlKind::Text, "o", {76, 20, 6, 8}, 0},
            {D::ID_DIAL, ControlKind::Text, "", {96, 6, 40, 40}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {40, 56, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {93, 56, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& skewTemplate() {
    using D = CSkewLensDlg;
    // The four direction ids must be consecutive, with the last one equal to the first plus 3. The
    // loops over the buttons, skewPicture() and the switch in ok() all work from the distance to
    // the first id.
    constexpr std::uint32_t picture = platform::ui::BitmapButton;
    static const DialogTemplate t{
        IDD_SKEW_LENS,
        "Skew Lens",
        150,
        86,
        {
            {-1, ControlKind::GroupBox, "Direction:", {7, 4, 136, 38}, 0},
            {D::ID_FIRST_DIRECTION, ControlKind::PushButton, "", {14, 16, 28, 20}, picture},
            {D::ID_FIRST_DIRECTION + 1, ControlKind::PushButton, "", {46, 16, 28, 20}, picture},
            {D::ID_FIRST_DIRECTION + 2, ControlKind::PushButton, "", {78, 16, 28, 20}, picture},
            {D::ID_LAST_DIRECTION, ControlKind::PushButton, "", {110, 16, 28, 20}, picture},
            {-1, ControlKind::Text, "&Pixels:", {7, 50, 30, 8}, 0},
            {D::ID_PIXELS, ControlKind::Edit, "", {40, 48, 30, 12}, 0},
            {D::ID_PIXELS_SPIN, ControlKind::Text, "", {70, 48, 10, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {40, 66, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {93, 66, 50, 14}, 0},
        },
    };
    return t;
}

// A skew button's picture: a square slanted the button's way, its moving
// edge drawn thick.
QPixmap skewPicture(int index) {
    // The size matches the icon size set in initDialog(), so the picture is shown unscaled. A new
    // QPixmap has undefined contents, which is why it is filled before anything is drawn.
    QPixmap pixmap(28, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon shape;
    // In each case the corners run top left, top right, bottom right, bottom left. The thick line
    // drawn afterwards relies on this order. In the first case the top edge starts at x 10 and the
    // bottom one at x 4, a slant of 6 pixels.
    switch (index) {
    case 0:  // the top edge pushed right
        shape << QPoint(10, 3) << QPoint(24, 3) << QPoint(18, 16) << QPoint(4, 16);
        break;
    case 1:  // the top edge pushed left
        shape << QPoint(4, 3) << QPoint(18, 3) << QPoint(24, 16) << QPoint(10, 16);
        break;
    case 2:  // the right edge pushed down
        shape << QPoint(7, 2) << QPoint(21, 6) << QPoint(21, 18) << QPoint(7, 14);
        break;
    default:  // the right edge pushed up
        shape << QPoint(7, 6) << QPoint(21, 2) << QPoint(21, 14) << QPoint(7, 18);
        break;
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(160, 200, 240));
    p.drawPolygon(shape);
    p.setPen(QPen(Qt::black, 2));
    // Corners 0 and 1 are the ends of the top edge, corners 1 and 2 those of the right edge. The
    // first two directions move the top, the other two the right side.
    if (index < 2) p.drawLine(shape[0], shape[1]);
    else p.drawLine(shape[1], shape[2]);
    return pixmap;
}

// The Constrain Proportions choice, kept from one Scale dialog to the next while the program runs.
// The constructor reads it, and both OK and Cancel write it back.
bool scale_constrain = false;

}  // namespace

// Makes the unit chosen in a dialog the one for the whole program. Numbers outside 0 to 5 are
// pulled to the nearest end, and listeners are told only if the number differs from the stored
// setting.
void takeProgramUnit(int unit) {
    unit = std::clamp(unit, 0, 5);
    app::application::AppSettings& stored = CUnitsDlg::ProgramSettings();
    CUnitsDlg::SetProgramUnit(unit);
    if (unit == stored.unit) return;
    // Stored before the broadcasts, so that a listener which reads the setting in response finds
    // the new unit.
    stored.unit = static_cast<std::int16_t>(unit);
    if (theSession) {
        theSession->broadcastChange(CHANGE_UNIT);
        endCommandIfEngineFailed();
    }
    if (auto* app = app::application::theApp()) app->BroadcastToDocuments(static_cast<std::int32_t>(CHANGE_UNIT));
}

// ---------------------------------------------------------------------------
// CMoveLensDlg

CMoveLensDlg::CMoveLensDlg(app::document::CVitrelDoc* document, QWidget* parent)
    : CUnitsDlg(moveTemplate(), parent) {
    // The unit indexes limit arrays of six entries, so a stored number outside 0 to 5 must not get
    // through.
    m_nUnit = std::clamp<int>(ProgramSettings().unit, 0, 5);
    m_fResolution = resolutionOf(document);
    offset_ = document ? document->GetRulerOffset() : 0;
    const FLOAT_BBOX box = selectionBox();
    // Noise of less than a thousandth of a pixel around the picture's edge counts as exactly zero.
    const auto near0 = [](float v) { return std::fabs(v) < 0.001f ? 0.0f : v; };
    // The base class's width and height fields hold the box's left and top here, measured from the
    // ruler's origin. With a left edge at 120 and an offset of 20 the start value is 100; ok()
    // adds the 20 again.
    m_fWidth = near0(box.left) - static_cast<float>(offset_);
    m_fHeight = near0(box.top) - static_cast<float>(offset_);
    onCommand(ID_TO, [this] {
        by_ = false;
        showMode();
    });
    onCommand(ID_BY, [this] {
        by_ = true;
        showMode();
    });
    onNotify(platform::ui::Notification::SelectionChanged, ID_UNIT, [this] { byUnitChanged(); });
    // While the user types, the number is held to the limits of the current unit. The handler is
    // installed before the edit exists, hence the test for the edit and for its window.
    onNotify(platform::ui::Notification::TextChanged, ID_BY_X, [this] {
        if (by_x_edit_ && by_x_edit_->hasWindow())
            by_x_edit_->ClampToRange(m_fMin[m_nUnit], m_fMax[m_nUnit], &by_x_, UnitDecimals(m_nUnit), false);
    });
    onNotify(platform::ui::Notification::TextChanged, ID_BY_Y, [this] {
        if (by_y_edit_ && by_y_edit_->hasWindow())
            by_y_edit_->ClampToRange(m_fMin[m_nUnit], m_fMax[m_nUnit], &by_y_, UnitDecimals(m_nUnit), false);
    });
}

CMoveLensDlg::~CMoveLensDlg() = default;

bool CMoveLensDlg::initDialog() {
    // The base has to come first: the code below uses the width and height edits without a null
    // check and replaces the limits they were given.
    if (!CUnitsDlg::initDialog()) return false;
    // Both pairs within -30000..30000 pixels in every unit, signed.
    VL_UTILITIES::convertToAllUnits(m_fResolution, -LIMIT, LIMIT, m_fMin, m_fMax, 6);
    // A position can lie left of or above the origin, unlike a size, so these edits must take
    // negative numbers.
    for (CVLFloatEdit* edit : {widthEdit(), heightEdit()}) {
        edit->m_fMin = m_fMin[m_nUnit];
        edit->m_fMax = m_fMax[m_nUnit];
        edit->m_bSigned = 1;
    }
    for (int id : {ID_WIDTH_SPIN, ID_HEIGHT_SPIN})
        if (auto* spin = controlAs<CNotifySpinButton>(id)) spin->SetRange(-30000, 30000);
    // Remembers which unit the By numbers are written in. By the time a unit change arrives here,
    // m_nUnit already holds the new one, and the old one is needed for the conversion.
    by_unit_ = m_nUnit;
    by_x_ = by_y_ = 0.0f;
    const short d = static_cast<short>(UnitDecimals(m_nUnit));
    // A By edit that cannot be attached stops the dialog from opening, while a missing spin button
    // is tolerated. The step handler outlives this function, so it captures x by value.
    const auto attachBy = [&](std::unique_ptr<CVLFloatEdit>& edit, int id, std::unique_ptr<CNotifySpinButton>& spin,
                              int spin_id, bool x) {
        edit = std::make_unique<CVLFloatEdit>();
        if (!edit->Attach(static_cast<unsigned>(id), this, m_fMin[m_nUnit], m_fMax[m_nUnit], true, d)) return false;
        edit->setTextValue(formatted(0.0f, d));
        if (CNotifySpinButton* s = spinOf(this, spin, spin_id, -1000, 1000, 0))
            s->m_onDelta = [this, x](int delta) { stepBy(x, delta); };
        return true;
    };
    if (!attachBy(by_x_edit_, ID_BY_X, by_x_spin_, ID_BY_X_SPIN, true)) return false;
    if (!attachBy(by_y_edit_, ID_BY_Y, by_y_spin_, ID_BY_Y_SPIN, false)) return false;
    by_ = false;
    if (auto* to = controlAs<QRadioButton>(ID_TO)) to->setChecked(true);
    showMode();
    return true;
}

// The pair not in use stays visible but its edits are disabled, while its spin buttons are hidden.
// The numbers of both pairs survive a change of mode.
void CMoveLensDlg::showMode() {
    for (int id : {ID_WIDTH, ID_HEIGHT}) enableControl(control(id), !by_);
    for (int id : {ID_WIDTH_SPIN, ID_HEIGHT_SPIN}) showControl(control(id), !by_);
    for (int id : {ID_BY_X, ID_BY_Y}) enableControl(control(id), by_);
    showControl(by_x_spin_.get(), by_);
    showControl(by_y_spin_.get(), by_);
}

void CMoveLensDlg::byUnitChanged() {
    // The base has converted To; By follows (not between pixel-like units).
    const int unit = m_nUnit;
    if (unit == by_unit_) return;
    for (CVLFloatEdit* edit : {by_x_edit_.get(), by_y_edit_.get()}) {
        if (!edit) continue;
        // Limits and decimals are switched before the conversion, so the edit is already set up
        // for the new unit when ConvertUnits() runs. At 72 pixels per inch, for example, a limit
        // of 30000 pixels becomes about 416.67 inches.
        edit->m_fMin = m_fMin[unit];
        edit->m_fMax = m_fMax[unit];
        edit->m_nDecimals = static_cast<short>(UnitDecimals(unit));
    }
    if (!(PixelLike(by_unit_) && PixelLike(unit))) {
        if (by_x_edit_) by_x_edit_->ConvertUnits(by_unit_, unit, m_fResolution, &by_x_);
        if (by_y_edit_) by_y_edit_->ConvertUnits(by_unit_, unit, m_fResolution, &by_y_);
    }
    // Updated last, since the conversions above still need the old unit.
    by_unit_ = unit;
}

void CMoveLensDlg::stepBy(bool x, int delta) {
    CVLFloatEdit* edit = x ? by_x_edit_.get() : by_y_edit_.get();
    if (!edit || !edit->hasWindow()) return;
    StepValue(edit, delta, m_fMin[m_nUnit], m_fMax[m_nUnit], x ? &by_x_ : &by_y_, 0);
}

void CMoveLensDlg::ok() {
    // The By pair first: out of range it is refused like the To pair.
    const short d = static_cast<short>(UnitDecimals(m_nUnit));
    // CheckRange() returns true for a refused number, and the plain return then leaves the dialog
    // open. The By pair is checked only in By mode.
    if (by_ && (by_x_edit_->CheckRange(m_fMin[m_nUnit], m_fMax[m_nUnit], &by_x_, d, true) ||
                by_y_edit_->CheckRange(m_fMin[m_nUnit], m_fMax[m_nUnit], &by_y_, d, true)))
        return;
    CUnitsDlg::ok();
    // The base signals a refusal through this flag and not through a return value, so it must be
    // tested before anything is done to the picture.
    if (m_bValidationFailed) return;
    float x = 0.0f, y = 0.0f;
    if (by_) {
        // A By distance is a difference, so the ruler offset plays no part in it. Half an inch at
        // 72 pixels per inch gives 36 pixels.
        x = toPixels(m_nUnit, m_fResolution, by_x_edit_->GetValue(false));
        y = toPixels(m_nUnit, m_fResolution, by_y_edit_->GetValue(false));
    } else {
        GetSizeInPixels(0, m_nUnit, &x, &y);
        // Goes back from ruler coordinates to picture coordinates, undoing the subtraction in the
        // constructor.
        x += static_cast<float>(offset_);
        y += static_cast<float>(offset_);
    }
    takeProgramUnit(m_nUnit);
    MOVE_OP* op = lensOp<MOVE_OP>(MOVE_LENS_GETTER, "CMoveLensDlg::OnOK()");
    // The casts drop the fraction toward zero: 12.7 becomes 12 and -12.7 becomes -12. The last
    // argument tells the op whether the numbers are a distance or a position.
    if (op) op->setMoveValues(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), by_ ? TRUE : FALSE);
    perform(op);
}

// ---------------------------------------------------------------------------
// CExpandLensDlg

CExpandLensDlg::CExpandLensDlg(QWidget* parent) : platform::ui::Dialog(expandTemplate(), parent) {
    onNotify(platform::ui::Notification::SelectionChanged, ID_UNIT, [this] { unitChanged(); });
    // Typing is limited to 0 up to the maximum of the unit, which is looser than the lower limit
    // that step() applies.
    onNotify(platform::ui::Notification::TextChanged, ID_DISTANCE, [this] {
        if (edit_ && edit_->hasWindow())
            edit_->ClampToRange(0.0f, max_[unit_], &distance_, static_cast<short>(CUnitsDlg::UnitDecimals(unit_)),
                                false);
    });
}

CExpandLensDlg::~CExpandLensDlg() = default;

bool CExpandLensDlg::initDialog() {
    // Each opening starts at 5 pixels, whatever unit the program is set to. The dialog has no
    // document, so all its conversions use the fixed RESOLUTION.
    unit_ = 0;
    distance_ = 5.0f;
    // Fills both arrays with 1 and 1000 pixels expressed in each of the six units. It must precede
    // Attach(), which reads max_.
    VL_UTILITIES::convertToAllUnits(RESOLUTION, 1.0f, 1000.0f, min_, max_, 6);
    edit_ = std::make_unique<CVLFloatEdit>();
    if (!edit_->Attach(ID_DISTANCE, this, 0.0f, max_[unit_], false, 0)) return false;
    edit_->setTextValue(formatted(distance_, 0));
    if (CNotifySpinButton* spin = spinOf(this, spin_, ID_DISTANCE_SPIN, 1, 1000, 5))
        spin->m_onDelta = [this](int delta) { step(delta); };
    fillUnits(controlAs<QComboBox>(ID_UNIT), unit_);
    if (auto* expand = controlAs<QRadioButton>(ID_EXPAND)) expand->setChecked(true);
    return true;
}

void CExpandLensDlg::unitChanged() {
    auto* combo = controlAs<QComboBox>(ID_UNIT);
    if (!combo || !edit_) return;
    const int unit = combo->currentIndex();
    // A combo box without a selection reports -1, which must not be used as an index.
    if (unit < 0 || unit == unit_) return;
    edit_->m_fMax = max_[unit];
    edit_->m_nDecimals = static_cast<short>(CUnitsDlg::UnitDecimals(unit));
    // ConvertUnits() needs both the old and the new unit, so unit_ is changed only afterwards.
    if (!(pixelLike(unit_) && pixelLike(unit))) edit_->ConvertUnits(unit_, unit, RESOLUTION, &distance_);
    unit_ = unit;
}

// A step is measured in pixels whatever the unit, so one click in inches adds the width of one
// pixel. A step that would cross a limit is ignored and not shortened: from 1000 pixels, one more
// step leaves 1000.
void CExpandLensDlg::step(int delta) {
    if (!edit_ || !edit_->hasWindow()) return;
    const float value = edit_->GetValue(false) + toUnit(unit_, RESOLUTION, static_cast<float>(delta));
    if (value < min_[unit_] || value > max_[unit_]) return;
    distance_ = value;
    edit_->setTextValue(formatted(value, CUnitsDlg::UnitDecimals(unit_)));
}

void CExpandLensDlg::ok() {
    const short d = static_cast<short>(CUnitsDlg::UnitDecimals(unit_));
    float distance = edit_->GetValue(false);
    if (edit_->CheckRange(0.0f, 1000.0f, &distance, d, true)) return;
    distance_ = edit_->GetValue(false);
    // The distance and the chosen direction are both read from the controls before Dialog::ok()
    // ends the dialog.
    const float pixels = toPixels(unit_, RESOLUTION, distance_);
    auto* contract = controlAs<QRadioButton>(ID_CONTRACT);
    const bool shrink = contract && contract->isChecked();
    platform::ui::Dialog::ok();
    takeProgramUnit(unit_);
    // The op takes whole pixels, so a fraction is cut off: 5.9 becomes 5.
    pixels_ = static_cast<int>(pixels);
    // Unlike the other lens ops this one is made anew for each run and freed when the function
    // returns, so the session must be finished with it when perform() comes back. The nothrow form
    // yields null when memory runs out, which is then reported as an engine error.
    std::unique_ptr<SIZE_OP> op;
    if (shrink) op.reset(new (std::nothrow) SHRINK_OP);
    else op.reset(new (std::nothrow) EXPAND_OP);
    if (!op) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "CExpandLensDlg::OnOK()");
        endCommandIfEngineFailed();
        return;
    }
    op->setAmount(pixels_);
    perform(op.get());
}

// ---------------------------------------------------------------------------
// CScaleLensDlg

bool CScaleLensDlg::ConstrainChoice() { return scale_constrain; }
void CScaleLensDlg::SetConstrainChoice(bool constrain) { scale_constrain = constrain; }

// Reduces enlarging factors so that the scaled box keeps within SIDE_LIMIT. Supposing a limit of
// 30000, a constrained box of 400 by 100 with both factors at 100 would become 40000 wide; 30000 /
// 400 gives 75, and both factors become 75.
void CScaleLensDlg::LimitOutFactors(int width, int height, bool constrain, float* x, float* y) {
    // The sides are divisors below, so an empty box counts as one pixel.
    width = std::max(1, width);
    height = std::max(1, height);
    if (constrain) {
        // Each side's limit; both factors take the smaller so that they stay
        // equal.
        float limit = std::max(*x, *y);
        if (static_cast<float>(width) * *x > SIDE_LIMIT) limit = std::min(limit, static_cast<float>(SIDE_LIMIT / width));
        if (static_cast<float>(height) * *y > SIDE_LIMIT)
            limit = std::min(limit, static_cast<float>(SIDE_LIMIT / height));
        *x = std::min(*x, limit);
        *y = std::min(*y, limit);
    } else {
        const int larger = std::max(width, height);
        if (static_cast<float>(larger) * *x > SIDE_LIMIT) *x = *y = static_cast<float>(SIDE_LIMIT / larger);
    }
}

CScaleLensDlg::CScaleLensDlg(app::document::CVitrelDoc* document, QWidget* parent)
    : CUnitsDlg(scaleTemplate(), parent) {
    m_nUnit = std::clamp<int>(ProgramSettings().unit, 0, 5);
    m_fResolution = resolutionOf(document);
    const FLOAT_BBOX box = selectionBox();
    // Edges in the wrong order count as no extent, fractions are dropped, and the result is at
    // least 1: 10.8 gives 10 and 0.4 gives 1.
    const auto side = [](float a, float b) {
        const float s = b > a ? b - a : 0.0f;
        return std::max(1, static_cast<int>(s));
    };
    box_width_ = box.isEmpty() ? 1 : side(box.left, box.right);
    box_height_ = box.isEmpty() ? 1 : side(box.top, box.bottom);
    // The fields inherited from the base are filled in pixels before initDialog() runs. The
    // original size is kept as well, as the starting proportions of the box.
    m_fWidth = static_cast<float>(box_width_);
    m_fHeight = static_cast<float>(box_height_);
    m_nOriginalWidth = static_cast<unsigned>(box_width_);
    m_nOriginalHeight = static_cast<unsigned>(box_height_);
    m_bConstrain = scale_constrain ? 1 : 0;
    onCommand(ID_ABSOLUTE, [this] {
        relative_ = false;
        showMode();
    });
    onCommand(ID_RELATIVE, [this] {
        relative_ = true;
        showMode();
    });
    onCommand(ID_CONSTRAIN, [this] { constrainToggled(); });
    onNotify(platform::ui::Notification::TextChanged, ID_X_FACTOR, [this] { typedFactor(true); });
    onNotify(platform::ui::Notification::TextChanged, ID_Y_FACTOR, [this] { typedFactor(false); });
}

CScaleLensDlg::~CScaleLensDlg() = default;

bool CScaleLensDlg::initDialog() {
    if (!CUnitsDlg::initDialog()) return false;
    x_ = y_ = 2.0f;
    // Which factor the user changed last: 0 for neither yet, 1 for X, 2 for Y. constrainToggled()
    // uses it to decide which factor wins.
    last_factor_ = 0;
    const auto attach = [&](std::unique_ptr<CVLFloatEdit>& edit, int id, std::unique_ptr<CNotifySpinButton>& spin,
                            int spin_id, bool x) {
        edit = std::make_unique<CVLFloatEdit>();
        if (!edit->Attach(static_cast<unsigned>(id), this, FACTOR_MIN, FACTOR_MAX, false, 2)) return false;
        // Goes through writeFactor() so that the start value does not count as typed; otherwise
        // last_factor_ could leave 0 before the user has done anything.
        writeFactor(edit.get(), 2.0f);
        if (CNotifySpinButton* s = spinOf(this, spin, spin_id, 1, 100, 2))
            s->m_onDelta = [this, x](int delta) { stepFactor(x, delta); };
        return true;
    };
    if (!attach(x_edit_, ID_X_FACTOR, x_spin_, ID_X_SPIN, true)) return false;
    if (!attach(y_edit_, ID_Y_FACTOR, y_spin_, ID_Y_SPIN, false)) return false;
    relative_ = false;
    if (auto* absolute = controlAs<QRadioButton>(ID_ABSOLUTE)) absolute->setChecked(true);
    if (auto* in = controlAs<QRadioButton>(ID_IN)) in->setChecked(true);
    showMode();
    return true;
}

// The Constrain check box is left enabled in both modes, because it couples the two factors as
// well as width and height.
void CScaleLensDlg::showMode() {
    for (int id : {ID_WIDTH, ID_HEIGHT, ID_UNIT}) enableControl(control(id), !relative_);
    for (int id : {ID_WIDTH_SPIN, ID_HEIGHT_SPIN}) showControl(control(id), !relative_);
    for (int id : {ID_X_FACTOR, ID_Y_FACTOR, ID_IN, ID_OUT}) enableControl(control(id), relative_);
    showControl(x_spin_.get(), relative_);
    showControl(y_spin_.get(), relative_);
}

// Writes a factor with writing_ raised, so that typedFactor() ignores a text change caused by the
// program. Without the flag two constrained edits could keep updating each other.
void CScaleLensDlg::writeFactor(CVLFloatEdit* edit, float value) {
    if (!edit) return;
    writing_ = true;
    edit->setTextValue(formatted(value, 2));
    writing_ = false;
}

void CScaleLensDlg::typedFactor(bool x) {
    CVLFloatEdit* edit = x ? x_edit_.get() : y_edit_.get();
    if (writing_ || !edit || !edit->hasWindow()) return;
    float* value = x ? &x_ : &y_;
    // Puts the typed number into x_ or y_. With Constrain on it is then copied to the other
    // factor: typing 3 for X also shows "3.00" for Y.
    edit->ClampToRange(FACTOR_MIN, FACTOR_MAX, value, 2, false);
    last_factor_ = x ? 1 : 2;
    if (m_bConstrain) {
        (x ? y_ : x_) = *value;
        writeFactor(x ? y_edit_.get() : x_edit_.get(), *value);
    }
}

void CScaleLensDlg::stepFactor(bool x, int delta) {
    CVLFloatEdit* edit = x ? x_edit_.get() : y_edit_.get();
    if (!edit || !edit->hasWindow()) return;
    // Starts from the text in the edit and stops at the limits, so a step past the end lands on
    // the end. The members are set by hand because writeFactor() keeps typedFactor() from doing
    // it.
    const float value = std::clamp(edit->GetValue(false) + static_cast<float>(delta), FACTOR_MIN, FACTOR_MAX);
    (x ? x_ : y_) = value;
    writeFactor(edit, value);
    if (m_bConstrain) {
        (x ? y_ : x_) = value;
        writeFactor(x ? y_edit_.get() : x_edit_.get(), value);
    }
    last_factor_ = x ? 1 : 2;
    // The whole number is selected again so that the next key typed replaces it.
    edit->setFocus();
    edit->selectWhole();
}

void CScaleLensDlg::constrainToggled() {
    // The base has flipped the flag (and coupled width and height).
    if (!m_bConstrain || !relative_ || last_factor_ == 0) return;
    const bool from_x = last_factor_ == 1;
    const float value = from_x ? x_ : y_;
    (from_x ? y_ : x_) = value;
    writeFactor(from_x ? y_edit_.get() : x_edit_.get(), value);
}

void CScaleLensDlg::cancel() {
    // The Constrain choice is remembered even when the dialog is cancelled, whereas the unit is
    // stored only by ok().
    scale_constrain = m_bConstrain != 0;
    CUnitsDlg::cancel();
}

void CScaleLensDlg::ok() {
    // Both factors are checked in absolute mode too, before the base validates the size. A refusal
    // leaves the dialog open.
    if (x_edit_->CheckRange(FACTOR_MIN, FACTOR_MAX, &x_, 2, true) ||
        y_edit_->CheckRange(FACTOR_MIN, FACTOR_MAX, &y_, 2, true))
        return;
    x_ = x_edit_->GetValue(false);
    y_ = y_edit_->GetValue(false);
    CUnitsDlg::ok();
    if (m_bValidationFailed) return;
    scale_constrain = m_bConstrain != 0;
    SCALE_OP* op = lensOp<SCALE_OP>(SCALE_LENS_GETTER, "CScaleLensDlg::OnOK()");
    if (op) {
        auto* out = controlAs<QRadioButton>(ID_OUT);
        if (!relative_) {
            float w = 0.0f, h = 0.0f;
            GetSizeInPixels(0, m_nUnit, &w, &h);
            // Adding a half before the cast rounds a positive size to the nearest pixel: 99.6
            // becomes 100 and 99.4 becomes 99.
            op->setTargetSize(static_cast<std::int32_t>(w + 0.5f), static_cast<std::int32_t>(h + 0.5f));
        } else if (out && out->isChecked()) {
            // The limit is applied to copies, so x_ and y_ keep what the user entered. It is
            // needed only here, as the In branch passes on the reciprocals.
            float x = x_, y = y_;
            LimitOutFactors(box_width_, box_height_, m_bConstrain != 0, &x, &y);
            op->setFactors(x, y);
        } else {
            // In shrinks by the factor entered, so 2 becomes 0.5. The division relies on the range
            // check above and on FACTOR_MIN being greater than zero.
            op->setFactors(1.0f / x_, 1.0f / y_);
        }
    }
    takeProgramUnit(m_nUnit);
    perform(op);
}

// ---------------------------------------------------------------------------
// CLensAngleDlg

CLensAngleDlg::CLensAngleDlg(const DialogTemplate& dialog_template, QWidget* parent, int edit_id, int spin_id,
                             int dial_id)
    : platform::ui::Dialog(dialog_template, parent), edit_id_(edit_id), spin_id_(spin_id), dial_id_(dial_id) {
    // The handler is installed before the edit has been created; typed() checks for that.
    onNotify(platform::ui::Notification::TextChanged, edit_id_, [this] { typed(); });
}

CLensAngleDlg::~CLensAngleDlg() = default;

bool CLensAngleDlg::initDialog() {
    edit_ = std::make_unique<CVLIntEdit>();
    if (!edit_->Attach(static_cast<unsigned>(edit_id_), this, -180, 180, true, false)) return false;
    if (CNotifySpinButton* spin = spinOf(this, spin_, spin_id_, -180, 180, angle_)) {
        // Counts from the number in the edit, so a value typed since the last step is respected.
        // The angle stops at the ends and does not wrap: 179 plus 5 gives 180.
        spin->m_onDelta = [this](int delta) {
            setAngle(std::clamp(edit_->GetValue() + delta, -180, 180));
            edit_->setFocus();
            edit_->selectWhole();
        };
    }
    dial_ = std::make_unique<CAngleDial>();
    // The dial is given the id of the edit it is paired with. If it cannot be attached it is
    // dropped, and the dialog works with the edit alone.
    if (dial_->Attach(this, dial_id_)) dial_->m_nBuddyId = edit_id_;
    else dial_.reset();
    // Comes last so that the edit, the spin button and the dial all exist and start from the same
    // angle.
    setAngle(angle_);
    return true;
}

// The one place that sets the angle from the program and brings all three controls into line.
// writing_ keeps typed() from reacting to the new text.
void CLensAngleDlg::setAngle(int degrees) {
    angle_ = degrees;
    writing_ = true;
    edit_->SetValueText(std::to_string(degrees).c_str());
    writing_ = false;
    if (spin_) spin_->SetPos(degrees);
    if (dial_) dial_->SetAngle(static_cast<float>(degrees));
}

void CLensAngleDlg::typed() {
    if (writing_ || !edit_ || !edit_->hasWindow()) return;
    // Only angle_ and the dial follow the typing. The spin button's position may lag behind, which
    // does no harm because its handler starts from the edit.
    edit_->ClampToRange(-180, 180, &angle_, false, nullptr);
    if (dial_) dial_->SetAngle(static_cast<float>(angle_));
}

// Returns false when the angle is refused, and the callers then leave the dialog open. The edit is
// read once more after the check, so angle_ matches its final contents.
bool CLensAngleDlg::checkAngle() {
    angle_ = edit_->GetValue();
    if (edit_->CheckRange(-180, 180, &angle_, true, nullptr)) return false;
    angle_ = edit_->GetValue();
    return true;
}

// ---------------------------------------------------------------------------
// CFlipLensDlg

CFlipLensDlg::CFlipLensDlg(QWidget* parent)
    : CLensAngleDlg(flipTemplate(), parent, ID_ANGLE, ID_ANGLE_SPIN, ID_DIAL) {
    for (int id : {ID_HORIZONTAL, ID_VERTICAL, ID_CUSTOM}) onCommand(id, [this, id] { choose(id); });
}

bool CFlipLensDlg::initDialog() {
    if (!CLensAngleDlg::initDialog()) return false;
    if (auto* horizontal = controlAs<QRadioButton>(ID_HORIZONTAL)) horizontal->setChecked(true);
    choose(ID_HORIZONTAL);
    return true;
}

void CFlipLensDlg::choose(int id) {
    const bool custom = id == ID_CUSTOM;
    // The presets are written into the edit like any other angle, 90 for Horizontal and 0 for
    // Vertical. Custom keeps the current one, so going there from Horizontal starts at 90.
    if (!custom) setAngle(id == ID_HORIZONTAL ? 90 : 0);
    enableControl(control(ID_ANGLE), custom);
    enableControl(dial() ? dial()->widget() : nullptr, custom);
    showControl(angleSpin(), custom);
    if (custom && angleEdit()) angleEdit()->setFocus();
}

void CFlipLensDlg::ok() {
    if (!checkAngle()) return;
    platform::ui::Dialog::ok();
    FLIP_OP* op = lensOp<FLIP_OP>(FLIP_LENS_GETTER, "CFlipLensDlg::OnOK()");
    // The presets need no case of their own, because checkAngle() has just read from the edit what
    // choose() wrote there. EngineAngle() is applied to the dialog's angle before it reaches the
    // op.
    if (op) op->setFlipAngle(static_cast<std::int32_t>(EngineAngle(angle())));
    perform(op);
}

// ---------------------------------------------------------------------------
// CRotateLensDlg

CRotateLensDlg::CRotateLensDlg(QWidget* parent)
    : CLensAngleDlg(rotateTemplate(), parent, ID_ANGLE, ID_ANGLE_SPIN, ID_DIAL) {}

void CRotateLensDlg::ok() {
    if (!checkAngle()) return;
    platform::ui::Dialog::ok();
    ROTATE_OP* op = lensOp<ROTATE_OP>(ROTATE_LENS_GETTER, "CRotateLensDlg::OnOK()");
    // The angle passes through EngineAngle() as in the Flip dialog, then loses any fraction in the
    // cast.
    if (op) op->setAngleDegrees(static_cast<std::int32_t>(EngineAngle(angle())));
    perform(op);
}

// ---------------------------------------------------------------------------
// CSkewLensDlg

float CSkewLensDlg::Factor(int pixels) {
    // Turns 1 to 100 into a shear factor at a hundredth per pixel, plus a small surplus: 1 gives
    // 0.0101 and 50 gives 0.5001. For 100 the sum is 1.0001, which the clamp brings back to 1.
    return std::clamp(static_cast<float>(pixels) * 0.01f + 0.0001f, 0.01f, 1.0f);
}

CSkewLensDlg::CSkewLensDlg(QWidget* parent) : platform::ui::Dialog(skewTemplate(), parent) {
    for (int id = ID_FIRST_DIRECTION; id <= ID_LAST_DIRECTION; ++id) onCommand(id, [this, id] { choose(id); });
}

CSkewLensDlg::~CSkewLensDlg() = default;

bool CSkewLensDlg::initDialog() {
    edit_ = std::make_unique<CVLIntEdit>();
    if (!edit_->Attach(ID_PIXELS, this, 1, 100, false, false)) return false;
    edit_->SetValueText("1");
    if (CNotifySpinButton* spin = spinOf(this, spin_, ID_PIXELS_SPIN, 1, 100, 1)) {
        spin->m_onDelta = [this](int delta) {
            // The sum is clamped, so stepping down from 1 stays at 1 and stepping up from 100
            // stays at 100.
            const int value = std::clamp(edit_->GetValue() + delta, 1, 100);
            edit_->SetValueText(std::to_string(value).c_str());
            edit_->setFocus();
            edit_->selectWhole();
        };
    }
    for (int id = ID_FIRST_DIRECTION; id <= ID_LAST_DIRECTION; ++id) {
        auto* button = controlAs<QAbstractButton>(id);
        if (!button) continue;
        button->setIcon(QIcon(skewPicture(id - ID_FIRST_DIRECTION)));
        button->setIconSize(QSize(28, 20));
        // Qt ignores setChecked() on a button that is not checkable, so this has to be done before
        // choose() marks the first direction below.
        button->setCheckable(true);
    }
    choose(ID_FIRST_DIRECTION);
    return true;
}

// Keeps exactly one direction marked, since the buttons are not grouped. Setting every button also
// marks the chosen one again when a click on it has just released it.
void CSkewLensDlg::choose(int id) {
    direction_ = id;
    for (int other = ID_FIRST_DIRECTION; other <= ID_LAST_DIRECTION; ++other)
        if (auto* button = controlAs<QAbstractButton>(other)) button->setChecked(other == id);
}

void CSkewLensDlg::ok() {
    int pixels = edit_->GetValue();
    if (edit_->CheckRange(1, 100, &pixels, true, nullptr)) return;
    pixels = edit_->GetValue();
    // The factor is worked out while the dialog is still open, after the number has passed its
    // check.
    const float f = Factor(pixels);
    platform::ui::Dialog::ok();
    SHEAR_OP* op = lensOp<SHEAR_OP>(SKEW_LENS_GETTER, "CSkewLensDlg::OnOK()");
    if (op) {
        // The first factor slants the picture sideways, the second up or down, and only one is
        // ever nonzero. With 25 pixels, pushing the top edge right gives -0.2501 and 0, and
        // pushing the right edge down gives 0 and 0.2501.
        switch (direction_ - ID_FIRST_DIRECTION) {
        case 0: op->setShearFactors(-f, 0.0f); break;
        case 1: op->setShearFactors(f, 0.0f); break;
        case 2: op->setShearFactors(0.0f, f); break;
        default: op->setShearFactors(0.0f, -f); break;
        }
    }
    perform(op);
}

}  // namespace app::dialogs
