// The Lens Setup dialog.
#include "app/lenses/lens_setup_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <string>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/pix_store_static.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/angle_dial.h"
#include "app/effect_dialogs/drop_shadow_preview_dlg.h"
#include "app/lenses/shadow_offset_ctrl.h"
#include "app/shell/message_dlg.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

using platform::ui::ControlKind;
using D = CLensSetupDlg;

// These ids are needed only in this file, by the template, by the spread's enabling rule and by
// the small pictures; the ids other classes use are members of the dialog class.
constexpr int ID_TYPE_LABEL = 1036;
constexpr int ID_START_UNIT = 1030;
constexpr int ID_END_UNIT = 1031;
constexpr int ID_DISTANCE_PICTURE = 1041;
constexpr int ID_ANGLE_PICTURE = 1042;
constexpr int ID_SOFTNESS_PICTURE = 1043;

// Plain captions and one message box share the table. The box text has a heading line, the
// question, and button captions that each end in a tab.
constexpr platform::ui::StringEntry LENS_SETUP_STRINGS[] = {
    {D::STR_MASK_NONE, "Lens Mask:"},
    {D::STR_MASK_CLIP, "Lens Mask (Clip Region):"},
    {D::STR_MASK_GRAY, "Lens Mask (Grayscale Mask):"},
    {D::STR_DELETE_MASK,
     "Delete Mask\nDo you want to permanently remove this lens mask?  If you would like to use this mask again "
     "later, we suggest you temporarily \"Hide\" it instead.\nDelete\tCancel\t"},
    {D::STR_OPACITY, "Opacity"},
    {D::STR_START, "Start"},
};

// The order is a contract: the position in this list is m_nSpreadType, OnSpreadType tests the
// positions by number, and CLensPropsDlg adds the position to its first spread kind to get the
// engine's kind. Inserting or moving an entry changes all of these.
constexpr const char* SPREAD_TYPES[] = {"Uniform", "Linear", "Circular", "Elliptical",
                                        "Rectangular", "Square", "Contour Fitted"};

// The nine numeric fields: edit, spin, range (the shadow softness's lower
// bound is the edge softness at the time of the test), signed.
struct FieldInfo {
    int edit, spin, min, max;
    bool is_signed;
};
// The row number is the index into edits_ and spins_, and the position and value tables further
// down follow the same order. Several places use it as a literal: 4 is the distance, 5 the shadow
// angle, 6 the edge, 7 the shadow softness and 8 the opacity. The opacity comes last because it
// has a slider and no spin, which lets the spin loop stop at 8.
constexpr FieldInfo FIELDS[9] = {
    {D::ID_START, D::ID_START_SPIN, 0, 100, false},
    {D::ID_END, D::ID_END_SPIN, 0, 100, false},
    {D::ID_SPREAD_ANGLE, D::ID_SPREAD_ANGLE_SPIN, -180, 180, true},
    {D::ID_DEPTH, D::ID_DEPTH_SPIN, 0, 100, false},
    {D::ID_DISTANCE, D::ID_DISTANCE_SPIN, 0, 250, false},
    {D::ID_SHADOW_ANGLE, D::ID_SHADOW_ANGLE_SPIN, -180, 180, true},
    {D::ID_EDGE, D::ID_EDGE_SPIN, 0, 255, false},
    {D::ID_SOFTNESS, D::ID_SOFTNESS_SPIN, 0, 255, false},
    {D::ID_OPACITY, 0, 0, 100, false},
};
// Returns -1 for an id that is not one of the nine edits, such as a label or a check; callers use
// that to tell fields from other controls.
int fieldIndex(int edit_id) {
    for (int i = 0; i < 9; ++i) {
        if (FIELDS[i].edit == edit_id) return i;
    }
    return -1;
}

const platform::ui::DialogTemplate& setupTemplate() {
    using platform::ui::Sunken;
    // Built on the first call and shared by later dialogs. Positions are left, top, width and
    // height. The spins, dial, slider, swatch, picker and mask picture appear here as plain Text
    // or Frame places, which initDialog or the mask panel later attaches the real controls to.
    // Entries with id -1 are never looked up.
    static const platform::ui::DialogTemplate t{
        D::TEMPLATE_ID,
        "Lens Setup",
        183,
        225,
        {
            {-1, ControlKind::GroupBox, "Opacity Spread:", {4, 2, 175, 62}, 0},
            {D::ID_SPREAD, ControlKind::CheckBox, "E&nabled", {10, 13, 50, 10}, 0},
            {ID_TYPE_LABEL, ControlKind::Text, "&Type:", {62, 14, 22, 8}, 0},
            {D::ID_TYPE, ControlKind::ComboBox, "", {84, 12, 60, 80}, 0},
            {D::ID_DIAL, ControlKind::Frame, "", {148, 12, 27, 27}, 0},
            {D::ID_START_LABEL, ControlKind::Text, "&Start:", {10, 30, 28, 8}, 0},
            {D::ID_START, ControlKind::Edit, "", {38, 28, 22, 12}, 0},
            {D::ID_START_SPIN, ControlKind::Text, "", {60, 28, 9, 12}, 0},
            {ID_START_UNIT, ControlKind::Text, "%", {71, 30, 8, 8}, 0},
            {D::ID_END_LABEL, ControlKind::Text, "&End:", {82, 30, 20, 8}, 0},
            {D::ID_END, ControlKind::Edit, "", {102, 28, 22, 12}, 0},
            {D::ID_END_SPIN, ControlKind::Text, "", {124, 28, 9, 12}, 0},
            {ID_END_UNIT, ControlKind::Text, "%", {135, 30, 8, 8}, 0},
            {D::ID_ANGLE_LABEL, ControlKind::Text, "An&gle:", {10, 47, 28, 8}, 0},
            {D::ID_SPREAD_ANGLE, ControlKind::Edit, "", {38, 45, 22, 12}, 0},
            {D::ID_SPREAD_ANGLE_SPIN, ControlKind::Text, "", {60, 45, 9, 12}, 0},
            {D::ID_DEPTH_LABEL, ControlKind::Text, "&Depth:", {82, 47, 20, 8}, 0},
            {D::ID_DEPTH, ControlKind::Edit, "", {102, 45, 22, 12}, 0},
            {D::ID_DEPTH_SPIN, ControlKind::Text, "", {124, 45, 9, 12}, 0},
            {D::ID_DEPTH_UNIT, ControlKind::Text, "Pixels", {135, 47, 26, 8}, 0},
            {-1, ControlKind::GroupBox, "Drop Shadow:", {4, 66, 175, 90}, 0},
            {D::ID_SHADOW, ControlKind::CheckBox, "Ena&bled", {10, 77, 50, 10}, 0},
            {ID_DISTANCE_PICTURE, ControlKind::Icon, "", {10, 92, 10, 10}, 0},
            {D::ID_DISTANCE, ControlKind::Edit, "", {22, 91, 22, 12}, 0},
            {D::ID_DISTANCE_SPIN, ControlKind::Text, "", {44, 91, 9, 12}, 0},
            {ID_ANGLE_PICTURE, ControlKind::Icon, "", {10, 107, 10, 10}, 0},
            {D::ID_SHADOW_ANGLE, ControlKind::Edit, "", {22, 106, 22, 12}, 0},
            {D::ID_SHADOW_ANGLE_SPIN, ControlKind::Text, "", {44, 106, 9, 12}, 0},
            {ID_SOFTNESS_PICTURE, ControlKind::Icon, "", {10, 122, 10, 10}, 0},
            {D::ID_SOFTNESS, ControlKind::Edit, "", {22, 121, 22, 12}, 0},
            {D::ID_SOFTNESS_SPIN, ControlKind::Text, "", {44, 121, 9, 12}, 0},
            {D::ID_INSIDE, ControlKind::CheckBox, "&Inside", {58, 92, 46, 10}, 0},
            {D::ID_COLORED, ControlKind::CheckBox, "&Color:", {58, 107, 34, 10}, 0},
            {D::ID_SWATCH, ControlKind::Frame, "", {92, 106, 16, 12}, Sunken},
            {D::ID_PREVIEW, ControlKind::Icon, "", {62, 120, 20, 14}, 0},
            {D::ID_PICKER, ControlKind::Frame, "", {112, 76, 65, 65}, Sunken},
            {D::ID_OPACITY_LABEL, ControlKind::Text, "&Opacity:", {10, 141, 32, 8}, 0},
            {D::ID_OPACITY, ControlKind::Edit, "", {42, 139, 22, 12}, 0},
            {D::ID_OPACITY_SLIDER, ControlKind::Frame, "", {66, 140, 34, 9}, 0},
            {D::ID_OPACITY_UNIT, ControlKind::Text, "%", {102, 141, 8, 8}, 0},
            {-1, ControlKind::GroupBox, "Edges:", {4, 158, 175, 22}, 0},
            {D::ID_ANTI_ALIASED, ControlKind::CheckBox, "&Anti-Aliased", {10, 167, 62, 10}, 0},
            {-1, ControlKind::Text, "So&ften:", {80, 168, 28, 8}, 0},
            {D::ID_EDGE, ControlKind::Edit, "", {108, 166, 22, 12}, 0},
            {D::ID_EDGE_SPIN, ControlKind::Text, "", {130, 166, 9, 12}, 0},
            {-1, ControlKind::Text, "Pixels", {141, 168, 26, 8}, 0},
            {D::ID_MASK_GROUP, ControlKind::GroupBox, "Lens Mask:", {4, 181, 118, 42}, 0},
            {D::ID_HIDE_MASK, ControlKind::CheckBox, "&Hide Mask", {10, 192, 52, 10}, 0},
            {D::ID_REMOVE_MASK, ControlKind::PushButton, "&Remove Mask", {10, 205, 52, 14}, 0},
            {D::ID_MASK_PICTURE, ControlKind::Frame, "", {68, 190, 50, 31}, Sunken},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {128, 187, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {128, 206, 50, 14}, 0},
        },
    };
    return t;
}

// The small pictures: a grey disc (distance), an angle, a blurred disc
// (softness) and a pair of glasses (the preview).
QPixmap fieldPicture(int which) {
    // Picture 3, the glasses, is 30 by 22 pixels; the other three are 15 by 16. The transparent
    // fill lets the dialog's background show around the drawing.
    QPixmap pixmap(which == 3 ? 30 : 15, which == 3 ? 22 : 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (which) {
        case 0:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(128, 128, 128));
            painter.drawEllipse(1, 2, 12, 12);
            break;
        case 1:
            painter.setPen(QPen(Qt::black, 1.2));
            painter.drawLine(1, 14, 14, 14);
            painter.drawLine(1, 14, 11, 3);
            break;
        case 2: {
            // The grey keeps its tone and only its opacity falls, from solid at the centre to
            // nothing at radius 7, which gives the disc its soft rim.
            QRadialGradient gradient(7.5, 8, 7);
            gradient.setColorAt(0.0, QColor(96, 96, 96));
            gradient.setColorAt(1.0, QColor(96, 96, 96, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawEllipse(0, 1, 15, 15);
            break;
        }
        default:
            painter.setPen(QPen(Qt::black, 1.5));
            painter.setBrush(QColor(180, 220, 255));
            painter.drawEllipse(2, 8, 11, 9);
            painter.drawEllipse(17, 8, 11, 9);
            painter.drawLine(13, 11, 17, 11);
            painter.drawLine(2, 11, 0, 5);
            painter.drawLine(28, 11, 30, 5);
            break;
    }
    return pixmap;
}

// Turns the string for an id into a label such as "Start: ". An id without a string still gives
// the colon.
QString labelWithColon(int id) {
    const char* text = platform::ui::findString(id);
    return QString::fromUtf8(text ? text : "") + QStringLiteral(": ");
}

}  // namespace

void CLensSetupDlg::installStrings() { platform::ui::addStrings(LENS_SETUP_STRINGS); }

// The combo is filled here, before initDialog connects its change signal, so the index change that
// comes with the first item runs no handler. The picker does not exist yet, so renewBrush only
// prepares the brush.
CLensSetupDlg::CLensSetupDlg(QWidget* parent) : platform::ui::Dialog(setupTemplate(), parent) {
    installStrings();
    CVLEdit::installStrings();
    renewBrush();
    if (auto* combo = controlAs<QComboBox>(ID_TYPE)) {
        for (const char* item : SPREAD_TYPES) combo->addItem(QString::fromUtf8(item));
    }
}

CLensSetupDlg::~CLensSetupDlg() = default;

// Gives null for an id outside the nine fields, and also for a field whose edit initDialog has not
// made yet.
CVLIntEdit* CLensSetupDlg::edit(int id) const {
    const int i = fieldIndex(id);
    return i >= 0 ? edits_[i].get() : nullptr;
}

// Accepts either the spin's own id or the id of the edit beside it, so callers that know only the
// field can reach its spin.
CNotifySpinButton* CLensSetupDlg::spin(int id) const {
    for (int i = 0; i < 9; ++i) {
        if (FIELDS[i].spin == id || FIELDS[i].edit == id) return spins_[i];
    }
    return nullptr;
}

app::controls::CPixStoreStatic* CLensSetupDlg::maskPicture() {
    // Made on first use, so a lens without a gray mask never needs the control.
    if (!mask_picture_) mask_picture_ = std::make_unique<app::controls::CPixStoreStatic>();
    return mask_picture_.get();
}

// Call this after each change of m_shadowColor. The picker receives the address of the brush_
// member rather than a colour, so setting it again is what tells the picker of the new colour.
void CLensSetupDlg::renewBrush() {
    brush_ = QBrush(m_shadowColor);
    if (picker_) picker_->SetBrush(&brush_);
}

// Builds the controls from the m_ members, so a derived class must set those before calling it.
// The controls come first, then their values, then the signals and commands, and at the end the
// enabling rules run once. A second call finds the edits in place and does nothing.
bool CLensSetupDlg::initDialog() {
    if (edits_[0]) return true;
    // While this is set, onEditChange ignores text changes, so half-filled fields cannot overwrite
    // the m_ members. It is cleared on the failure path as well.
    loading_ = true;
    // 1. The nine edits.
    for (int i = 0; i < 9; ++i) {
        edits_[i] = std::make_unique<CVLIntEdit>();
        const FieldInfo& f = FIELDS[i];
        if (!edits_[i]->Attach(f.edit, this, f.min, f.max, f.is_signed, false)) {
            loading_ = false;
            return false;
        }
    }
    // 2. The picker and the swatch.
    picker_ = new CShadowOffsetCtrl(this);
    picker_->Attach(this, ID_PICKER);
    picker_->SetShadow(m_nPreviewAngle, m_nPreviewDistance, &brush_);
    swatch_ = std::make_unique<CColorSwatch>();
    if (swatch_->Attach(this, ID_SWATCH, false, false)) {
        // Presses on the swatch are handled in eventFilter, which opens the colour choice.
        swatch_->installEventFilter(this);
        RGB_COLOR colour;
        colour.setRGB(m_shadowColor.red() / 255.0f, m_shadowColor.green() / 255.0f, m_shadowColor.blue() / 255.0f);
        swatch_->SetColor(&colour);
    }
    // 3. Spins: the shadow softness raised to the edge softness first.
    if (m_nShadowSoftness < m_nEdgeSoftness) m_nShadowSoftness = m_nEdgeSoftness;
    // In the order of FIELDS. Distance and shadow angle come from the preview pair, which also
    // placed the picker above, so both start out showing the same shadow.
    const int positions[8] = {m_nStart,        m_nEnd,           m_nSpreadAngle,  m_nDepth,
                              m_nPreviewDistance, m_nPreviewAngle, m_nEdgeSoftness, m_nShadowSoftness};
    for (int i = 0; i < 8; ++i) {
        spins_[i] = new CNotifySpinButton(this);
        if (!spins_[i]->Create(FIELDS[i].spin, this)) continue;
        // The buddy and the range come before the position, because SetPos is what fills the edit
        // and must work within the field's limits. No other line here gives the first eight edits
        // their starting text.
        spins_[i]->SetBuddy(edits_[i].get());
        spins_[i]->SetRange(FIELDS[i].min, FIELDS[i].max);
        spins_[i]->SetPos(positions[i]);
    }
    // 4. The combo, the slider and the dial.
    if (auto* combo = controlAs<QComboBox>(ID_TYPE)) {
        // The index is set before the signal is connected, so OnSpreadType does not run while the
        // dialog is half built. The clamp keeps a bad type on an existing item.
        combo->setCurrentIndex(std::clamp(m_nSpreadType, 0, 6));
        QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
            m_nSpreadType = index;
            OnSpreadType();
        });
    }
    slider_ = new CValueSlider(this);
    if (slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, m_nShadowOpacity, 0, false, true)) {
        slider_->SetBuddyEdit(ID_OPACITY, 0);
    }
    // The opacity has no spin to write its starting text, so it is written directly.
    edits_[8]->SetValueText(std::to_string(m_nShadowOpacity).c_str());
    dial_ = std::make_unique<app::dialogs::CAngleDial>();
    if (dial_->Attach(this, ID_DIAL)) {
        // Names the spread angle's edit as the dial's partner; in the other direction,
        // onEditChange turns the dial when that edit changes.
        dial_->m_nBuddyId = ID_SPREAD_ANGLE;
        dial_->SetAngle(static_cast<float>(m_nSpreadAngle));
    }
    if (auto* label = controlAs<QLabel>(ID_DISTANCE_PICTURE)) label->setPixmap(fieldPicture(0));
    if (auto* label = controlAs<QLabel>(ID_ANGLE_PICTURE)) label->setPixmap(fieldPicture(1));
    if (auto* label = controlAs<QLabel>(ID_SOFTNESS_PICTURE)) label->setPixmap(fieldPicture(2));
    if (auto* label = controlAs<QLabel>(ID_PREVIEW)) {
        label->setPixmap(fieldPicture(3));
        label->installEventFilter(this);
    }
    for (int i = 0; i < 9; ++i) {
        const int id = FIELDS[i].edit;
        // The id is captured by value, so each edit reports its own id although all nine share one
        // handler.
        QObject::connect(edits_[i].get(), &QLineEdit::textChanged, this, [this, id] { onEditChange(id); });
    }
    // The picker's messages.
    onMessage(CShadowOffsetCtrl::MSG_ANGLE, [this](std::intptr_t value, std::intptr_t) {
        picker_guard_ = 1;
        if (spins_[5]) spins_[5]->SetPos(static_cast<int>(value));
        picker_guard_ = 0;
        return std::intptr_t{0};
    });
    onMessage(CShadowOffsetCtrl::MSG_DISTANCE, [this](std::intptr_t value, std::intptr_t) {
        picker_guard_ = 1;
        if (spins_[4]) spins_[4]->SetPos(static_cast<int>(value));
        picker_guard_ = 0;
        return std::intptr_t{0};
    });
    // 5. The checks, then the enabling rules.
    const auto set_check = [this](int id, int value) {
        if (auto* box = controlAs<QAbstractButton>(id)) box->setChecked(value != 0);
    };
    set_check(ID_SPREAD, m_bSpread);
    set_check(ID_SHADOW, m_bShadow);
    set_check(ID_COLORED, m_bColored);
    set_check(ID_INSIDE, m_bInside);
    set_check(ID_ANTI_ALIASED, m_bAntiAliased);
    onCommand(ID_SPREAD, [this] { OnSpreadEnabled(); });
    onCommand(ID_SHADOW, [this] { OnShadowEnabled(); });
    // The swatch is usable only when the shadow and its colour are both switched on, so both
    // checks are read here.
    onCommand(ID_COLORED, [this] {
        auto* colored = controlAs<QAbstractButton>(ID_COLORED);
        auto* shadow = controlAs<QAbstractButton>(ID_SHADOW);
        OnShadowColor(shadow && shadow->isChecked() && colored && colored->isChecked());
    });
    onCommand(ID_ANTI_ALIASED, [this] { OnAntiAliased(); });
    onCommand(ID_INSIDE, [this] {
        auto* box = controlAs<QAbstractButton>(ID_INSIDE);
        m_bInside = box && box->isChecked() ? 1 : 0;
    });
    // The member is flipped instead of being read from the check, so the two must start out equal;
    // the set_check near the end of this method sees to that. ok() does not read this check again
    // and relies on the member.
    onCommand(ID_HIDE_MASK, [this] { m_bHideMask = m_bHideMask ? 0 : 1; });
    onCommand(ID_REMOVE_MASK, [this] { removeMask(); });
    loading_ = false;
    // Run once by hand so that the enabled state of the fields matches the checks just loaded.
    // They also read the checks back into the m_ members.
    OnSpreadEnabled();
    OnShadowEnabled();
    OnAntiAliased();
    set_check(ID_HIDE_MASK, m_bHideMask);
    return true;
}

// Enables a control and, when the id belongs to one of the nine edits, the spin beside it, so
// callers list only the edit. The index test keeps a spin's own id from being handled twice.
void CLensSetupDlg::setEnabled(int id, bool enabled) {
    if (QWidget* widget = control(id)) widget->setEnabled(enabled);
    if (CNotifySpinButton* s = spin(id); s && fieldIndex(id) >= 0) s->setEnabled(enabled);
}

// Switches all the spread's controls together, then lets OnSpreadType turn off those the chosen
// type has no use for. m_bSpread must be stored first, because OnSpreadType returns at once while
// it is 0.
void CLensSetupDlg::OnSpreadEnabled() {
    auto* check = controlAs<QAbstractButton>(ID_SPREAD);
    m_bSpread = check && check->isChecked() ? 1 : 0;
    const bool on = m_bSpread != 0;
    for (int id : {ID_START, ID_END, ID_SPREAD_ANGLE, ID_DEPTH, ID_START_LABEL, ID_END_LABEL, ID_ANGLE_LABEL,
                   ID_DEPTH_LABEL, ID_DEPTH_UNIT, ID_TYPE, ID_TYPE_LABEL, ID_START_UNIT, ID_END_UNIT}) {
        setEnabled(id, on);
    }
    if (dial_ && dial_->widget()) dial_->widget()->setEnabled(on);
    if (on) {
        OnSpreadType();
    } else if (dial_) {
        // With the spread off, OnSpreadType is not run, so the dial is greyed and redrawn here.
        dial_->m_outline = dial_->m_face = dial_->m_radius = QColor(164, 164, 164);
        if (dial_->widget()) dial_->widget()->update();
    }
}

// Decides which spread fields make sense for the type. Type 0 uses one opacity, types 1 to 6 also
// an end value, types 1, 3, 4 and 5 an angle, and type 6 a depth. Circular, type 2, therefore
// leaves only start and end open.
void CLensSetupDlg::OnSpreadType() {
    // Choosing a type while the spread is off must not enable any field. The type itself has
    // already been stored by the combo's handler and is used once the spread is switched on.
    if (!m_bSpread) return;
    const int type = m_nSpreadType;
    // The same field serves as the single opacity of a uniform spread and as the start of the
    // others, so its label changes with the type.
    if (auto* label = controlAs<QLabel>(ID_START_LABEL)) label->setText(labelWithColon(type == 0 ? STR_OPACITY : STR_START));
    const bool end = type != 0;
    const bool angle = type == 1 || type == 3 || type == 4 || type == 5;
    const bool depth = type == 6;
    for (int id : {ID_END, ID_END_LABEL, ID_END_UNIT}) setEnabled(id, end);
    for (int id : {ID_SPREAD_ANGLE, ID_ANGLE_LABEL}) setEnabled(id, angle);
    for (int id : {ID_DEPTH, ID_DEPTH_LABEL, ID_DEPTH_UNIT}) setEnabled(id, depth);
    if (dial_) {
        if (dial_->widget()) dial_->widget()->setEnabled(angle);
        if (angle) {
            // The colours are set in both cases because the dial paints with them and would
            // otherwise keep those of the previous type.
            dial_->m_outline = Qt::black;
            dial_->m_face = Qt::white;
            dial_->m_radius = Qt::black;
        } else {
            dial_->m_outline = dial_->m_face = dial_->m_radius = QColor(164, 164, 164);
        }
        if (dial_->widget()) dial_->widget()->update();
    }
}

// Switches the shadow's controls with its check. The colour goes last, because the swatch depends
// on the colour check as well as on this one.
void CLensSetupDlg::OnShadowEnabled() {
    auto* check = controlAs<QAbstractButton>(ID_SHADOW);
    m_bShadow = check && check->isChecked() ? 1 : 0;
    const bool on = m_bShadow != 0;
    for (int id : {ID_DISTANCE, ID_SHADOW_ANGLE, ID_SOFTNESS, ID_OPACITY, ID_OPACITY_LABEL, ID_OPACITY_SLIDER,
                   ID_OPACITY_UNIT, ID_COLORED, ID_INSIDE, ID_PICKER, ID_PREVIEW}) {
        setEnabled(id, on);
    }
    if (slider_) slider_->EnableSlider(on);
    auto* colored = controlAs<QAbstractButton>(ID_COLORED);
    OnShadowColor(on && colored && colored->isChecked());
}

// The argument says whether the colour may be used now, while m_bColored follows the check alone.
// A colour that is ticked under a disabled shadow is therefore still remembered as ticked.
void CLensSetupDlg::OnShadowColor(bool colored) {
    if (auto* box = controlAs<QAbstractButton>(ID_COLORED)) m_bColored = box->isChecked() ? 1 : 0;
    if (swatch_) {
        swatch_->EnableSwatch(colored);
        swatch_->setEnabled(colored);
    }
    if (colored && swatch_) {
        // The colour is fetched from the swatch, which still shows it after m_shadowColor has gone
        // to black. Unticking and ticking the colour check brings the same colour back.
        const ColorRef shown = swatch_->shownColor();
        m_shadowColor = QColor(colorRefRed(shown), colorRefGreen(shown), colorRefBlue(shown));
    } else {
        m_shadowColor = QColor(0, 0, 0);
    }
    renewBrush();
}

void CLensSetupDlg::OnAntiAliased() {
    auto* box = controlAs<QAbstractButton>(ID_ANTI_ALIASED);
    m_bAntiAliased = box && box->isChecked() ? 1 : 0;
}

// Runs at each text change of a field: it stores the value within the field's range, then passes
// it to the control that shows the same quantity, be it dial, picker or slider.
void CLensSetupDlg::onEditChange(int id) {
    if (loading_) return;
    const int i = fieldIndex(id);
    if (i < 0 || !edits_[i] || !edits_[i]->hasWindow()) return;
    const FieldInfo& f = FIELDS[i];
    // Must stay in the order of FIELDS, since the same index picks the range and the member to
    // store into.
    int* const values[9] = {&m_nStart,       &m_nEnd,           &m_nSpreadAngle,   &m_nDepth,      &m_nDistance,
                            &m_nShadowAngle, &m_nEdgeSoftness, &m_nShadowSoftness, &m_nShadowOpacity};
    // Starts from the stored value, so the member keeps it if the clamp writes nothing.
    int value = *values[i];
    edits_[i]->ClampToRange(f.min, f.max, &value, false, nullptr);
    *values[i] = value;
    switch (id) {
        case ID_SPREAD_ANGLE:
            if (dial_) dial_->SetAngle(static_cast<float>(value));
            break;
        case ID_DISTANCE:
            // Skipped while the change comes from the picker itself; see the guard in initDialog.
            if (!picker_guard_ && picker_) picker_->SetDistance(std::min(value, 250));
            break;
        case ID_SHADOW_ANGLE:
            if (!picker_guard_ && picker_) picker_->SetAngle(value);
            break;
        case ID_OPACITY:
            if (slider_) slider_->SetPos(value);
            break;
        case ID_EDGE:
            // Raising the edge takes the shadow softness with it: an edge of 12 over a softness of
            // 5 sets the softness spin to 12, and the text change that follows comes back through
            // this method and stores it. Lowering the edge leaves the softness as it is.
            if (spins_[7] && m_nShadowSoftness < value) spins_[7]->SetPos(value);
            break;
        default:
            break;
    }
}

// Handles presses on the two controls watched since initDialog, the swatch and the preview
// picture. Other events go on to the base class.
bool CLensSetupDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (swatch_ && watched == swatch_.get() && swatch_->isEnabled()) {
            // Qt does not support exceptions passing through its event delivery, so one raised
            // during the colour choice has to be stopped here.
            platform::ui::runAbsorbingUserException([this] {
                // A null answer means no colour was chosen, and the shadow colour stays.
                if (COLOR* picked = swatch_->PickColor(nullptr, nullptr)) {
                    // Red is in the lowest byte: 0xFF8040 gives red 64, green 128 and blue 255.
                    const std::uint32_t rgb = picked->viewRGBValue();
                    m_shadowColor = QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
                    renewBrush();
                    update();
                }
            });
            return true;
        }
        if (watched == control(ID_PREVIEW)) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isEnabled()) openPreview();
            // The press is consumed even when the picture is disabled; it just opens nothing.
            return true;
        }
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

// Lets the user place the shadow in a separate dialog that begins with the current preview pair
// and brush. Anything but OK there leaves both unchanged.
void CLensSetupDlg::openPreview() {
    if (CVLEdit::ClickRefused(control(ID_PREVIEW))) return;
    app::effect_dialogs::CDropShadowPreviewDlg preview(this);
    preview.picker().SetShadow(m_nPreviewAngle, m_nPreviewDistance, &brush_);
    if (preview.runModal() != platform::ui::ID_OK) return;
    m_nPreviewAngle = preview.picker().angle();
    m_nPreviewDistance = preview.picker().distance();
    // Setting the spins carries the result into the edits, and from there onEditChange stores it
    // and moves this dialog's picker too. The picker guard is not set here, so that last step does
    // happen.
    if (spins_[5]) spins_[5]->SetPos(m_nPreviewAngle);
    if (spins_[4]) spins_[4]->SetPos(m_nPreviewDistance);
    update();
}

// Only notes the wish and hides the mask's controls. The mask itself is removed by
// CLensPropsDlg::ok, so cancelling the dialog keeps it. Nothing in this class takes the wish back
// once it is confirmed.
void CLensSetupDlg::removeMask() {
    CMessageDlg question(STR_DELETE_MASK, nullptr, this);
    if (question.DoModal() != 1) return;
    m_bRemoveMask = 1;
    for (int id : {ID_REMOVE_MASK, ID_MASK_PICTURE, ID_HIDE_MASK}) {
        if (QWidget* widget = control(id)) widget->hide();
    }
}

// True means the field was refused and OK must stop. A field without an edit does not block. The
// opacity check is also handed the slider that goes with it.
bool CLensSetupDlg::checkField(int id, int min, int max, int* value) {
    CVLIntEdit* e = edit(id);
    return e && e->CheckRange(min, max, value, true, id == ID_OPACITY ? slider_ : nullptr);
}

// Checks every field into local copies first and writes the m_ members only when all have passed,
// so a refused OK leaves them untouched by this method and the dialog open. The checks stop at the
// first refused field.
void CLensSetupDlg::ok() {
    int start = m_nStart, end = m_nEnd, angle = m_nSpreadAngle, depth = m_nDepth, distance = m_nDistance,
        shadow_angle = m_nShadowAngle, edge = m_nEdgeSoftness, softness = m_nShadowSoftness,
        opacity = m_nShadowOpacity;
    if (checkField(ID_START, 0, 100, &start) || checkField(ID_END, 0, 100, &end) ||
        checkField(ID_SPREAD_ANGLE, -180, 180, &angle) || checkField(ID_DEPTH, 0, 100, &depth) ||
        checkField(ID_DISTANCE, 0, 250, &distance) || checkField(ID_SHADOW_ANGLE, -180, 180, &shadow_angle) ||
        checkField(ID_EDGE, 0, 255, &edge)) {
        return;
    }
    // The shadow softness is checked after the edge, since its lower bound is the edge as it now
    // stands in the field: with an edge of 20 it must lie between 20 and 255.
    const int edge_now = edits_[6] ? edits_[6]->GetValue() : m_nEdgeSoftness;
    if (checkField(ID_SOFTNESS, edge_now, 255, &softness) || checkField(ID_OPACITY, 0, 100, &opacity)) return;
    m_nStart = edits_[0]->GetValue();
    m_nEnd = edits_[1]->GetValue();
    m_nSpreadAngle = edits_[2]->GetValue();
    m_nDepth = edits_[3]->GetValue();
    m_nDistance = edits_[4]->GetValue();
    m_nShadowAngle = edits_[5]->GetValue();
    m_nEdgeSoftness = edits_[6]->GetValue();
    m_nShadowSoftness = edits_[7]->GetValue();
    // The slider's position is preferred for the opacity; the edit is read only when there is no
    // slider.
    m_nShadowOpacity = slider_ ? slider_->GetPos() : edits_[8]->GetValue();
    if (auto* combo = controlAs<QComboBox>(ID_TYPE)) m_nSpreadType = combo->currentIndex();
    const auto checked = [this](int id) {
        auto* box = controlAs<QAbstractButton>(id);
        return box && box->isChecked() ? 1 : 0;
    };
    m_bSpread = checked(ID_SPREAD);
    m_bShadow = checked(ID_SHADOW);
    m_bInside = checked(ID_INSIDE);
    m_bColored = checked(ID_COLORED);
    m_bAntiAliased = checked(ID_ANTI_ALIASED);
    // Set once nothing can refuse any more. An overriding ok() tests it after this method returns
    // to learn whether to apply the values; endDialog does not keep that code from running.
    m_bAccepted = 1;
    endDialog(platform::ui::ID_OK);
}

}  // namespace app::lenses
