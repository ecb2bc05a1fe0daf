// The Drop Shadow Preview dialog.
#include "app/effect_dialogs/drop_shadow_preview_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <cstdint>

#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/lenses/shadow_offset_ctrl.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;

// These two ids are used only by the template and by initDialog, which puts the drawn pictures on
// them, so they stay out of the class.
constexpr int ID_DISTANCE_PICTURE = 1046;
constexpr int ID_ANGLE_PICTURE = 1047;

const platform::ui::DialogTemplate& previewTemplate() {
    static const platform::ui::DialogTemplate t{
        CDropShadowPreviewDlg::TEMPLATE_ID,
        "Drop Shadow Preview",
        196,
        126,
        {
            {CDropShadowPreviewDlg::ID_PICKER, ControlKind::Frame, "", {7, 7, 120, 111}, platform::ui::Sunken},
            {ID_DISTANCE_PICTURE, ControlKind::Icon, "", {135, 9, 12, 12}, 0},
            {CDropShadowPreviewDlg::ID_DISTANCE, ControlKind::Edit, "", {150, 8, 28, 12}, 0},
            {CDropShadowPreviewDlg::ID_DISTANCE_SPIN, ControlKind::Text, "", {178, 8, 10, 12}, 0},
            {ID_ANGLE_PICTURE, ControlKind::Icon, "", {135, 27, 12, 12}, 0},
            {CDropShadowPreviewDlg::ID_ANGLE, ControlKind::Edit, "", {150, 26, 28, 12}, 0},
            {CDropShadowPreviewDlg::ID_ANGLE_SPIN, ControlKind::Text, "", {178, 26, 10, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {135, 86, 54, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {135, 104, 54, 14}, 0},
        },
    };
    return t;
}

// The two label pictures: a grey disc for the distance, an opened angle for
// the angle.
QPixmap labelPicture(bool angle) {
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (angle) {
        painter.setPen(QPen(Qt::black, 1.5));
        painter.drawLine(2, 15, 16, 15);
        painter.drawLine(2, 15, 13, 3);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // 48 * 16 spans 48 degrees. The rectangle's centre is (-5 + 7, 8 + 7) = (2, 15), the
        // corner where both lines start. The slanted line rises 12 over 11, about 47.5 degrees, so
        // the arc ends on it.
        painter.drawArc(QRect(-5, 8, 14, 14), 0, 48 * 16);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(128, 128, 128));
        painter.drawEllipse(2, 2, 14, 14);
    }
    return pixmap;
}

}  // namespace

// The picker is made here, not in initDialog, so that picker() can be seeded before the dialog
// runs. As a child of the dialog it is deleted by Qt, which is why a plain pointer is enough.
CDropShadowPreviewDlg::CDropShadowPreviewDlg(QWidget* parent)
    : platform::ui::Dialog(previewTemplate(), parent), picker_(new app::lenses::CShadowOffsetCtrl(this)) {
    picker_->hide();
    // The spins do not exist until initDialog has run, while the picker can already be changed by
    // the caller, hence the null test in both handlers.
    onMessage(app::lenses::CShadowOffsetCtrl::MSG_ANGLE, [this](std::intptr_t value, std::intptr_t) {
        // The cast to 16 bits brings back the sign: a low word of 0xFFA6 (65446) becomes -90.
        if (angle_spin_) angle_spin_->SetPos(static_cast<std::int16_t>(value & 0xFFFF));
        return std::intptr_t{0};
    });
    onMessage(app::lenses::CShadowOffsetCtrl::MSG_DISTANCE, [this](std::intptr_t value, std::intptr_t) {
        if (distance_spin_) distance_spin_->SetPos(static_cast<std::int16_t>(value & 0xFFFF));
        return std::intptr_t{0};
    });
}

// Defined here because the header only declares CVLIntEdit, and the unique_ptr members need the
// complete type to delete it.
CDropShadowPreviewDlg::~CDropShadowPreviewDlg() = default;

bool CDropShadowPreviewDlg::initDialog() {
    // A second call stops here, so the edits are not attached, nor their signals connected, twice.
    if (distance_edit_) return true;
    distance_edit_ = std::make_unique<CVLIntEdit>();
    angle_edit_ = std::make_unique<CVLIntEdit>();
    if (!distance_edit_->Attach(ID_DISTANCE, this, 0, 250, false, false)) return false;
    if (!angle_edit_->Attach(ID_ANGLE, this, -180, 180, true, false)) return false;
    // Connected once both edits are attached but before the spins exist. The values the spins
    // write into the edits therefore pass through onEditChange, which fills distance_ and angle_.
    QObject::connect(distance_edit_.get(), &QLineEdit::textChanged, this, [this] { onEditChange(false); });
    QObject::connect(angle_edit_.get(), &QLineEdit::textChanged, this, [this] { onEditChange(true); });
    if (auto* label = controlAs<QLabel>(ID_DISTANCE_PICTURE)) label->setPixmap(labelPicture(false));
    if (auto* label = controlAs<QLabel>(ID_ANGLE_PICTURE)) label->setPixmap(labelPicture(true));
    picker_->Attach(this, ID_PICKER);
    // The seed read first: the edits' handlers move the picker as the spins
    // write their ranges' ends.
    const int seed_angle = picker_->angle(), seed_distance = picker_->distance();
    picker_->SetShadow(seed_angle, seed_distance, picker_->brush());
    distance_spin_ = new CNotifySpinButton(this);
    if (distance_spin_->Create(ID_DISTANCE_SPIN, this)) {
        distance_spin_->SetBuddy(distance_edit_.get());
        distance_spin_->SetRange(0, 250);
        distance_spin_->SetPos(seed_distance);
    }
    angle_spin_ = new CNotifySpinButton(this);
    if (angle_spin_->Create(ID_ANGLE_SPIN, this)) {
        angle_spin_->SetBuddy(angle_edit_.get());
        angle_spin_->SetRange(-180, 180);
        angle_spin_->SetPos(seed_angle);
    }
    return true;
}

// guard_ is 1 at rest and 0 while a change is being handled. Moving the picker can come back as a
// message that sets the spin, which rewrites the edit and enters here again. That nested call
// finds 0, puts the guard back to 1 and returns, which ends the loop. One nested change is
// absorbed this way; after it the guard is already 1.
void CDropShadowPreviewDlg::onEditChange(bool angle) {
    if (guard_ == 0) {
        guard_ = 1;
        return;
    }
    CVLIntEdit* edit = angle ? angle_edit_.get() : distance_edit_.get();
    // Leaves before the guard is lowered, so the next change is still handled.
    if (!edit || !edit->hasWindow()) return;
    guard_ = 0;
    if (angle) {
        // Starts from the last stored angle, so that value stays if the clamp writes nothing.
        int value = angle_;
        edit->ClampToRange(-180, 180, &value, false, nullptr);
        angle_ = value;
        picker_->SetAngle(angle_);
    } else {
        int value = static_cast<int>(distance_);
        edit->ClampToRange(0, 250, &value, false, nullptr);
        distance_ = static_cast<unsigned>(value);
        picker_->SetDistance(value);
    }
    guard_ = 1;
}

// A true result from CheckRange means the value was refused, and the dialog stays open. Both tests
// come before the first assignment to a member, so a refused OK leaves distance_, angle_ and the
// picker as they were.
void CDropShadowPreviewDlg::ok() {
    int distance = static_cast<int>(distance_);
    if (distance_edit_ && distance_edit_->CheckRange(0, 250, &distance, true, nullptr)) return;
    int angle = angle_;
    if (angle_edit_ && angle_edit_->CheckRange(-180, 180, &angle, true, nullptr)) return;
    distance_ = static_cast<unsigned>(distance_edit_ ? distance_edit_->GetValue() : distance);
    angle_ = angle_edit_ ? angle_edit_->GetValue() : angle;
    // The caller reads the result from the picker, so it must hold the final values before the
    // base class ends the dialog.
    picker_->SetShadow(angle_, static_cast<int>(distance_), picker_->brush());
    platform::ui::Dialog::ok();
}

}  // namespace app::effect_dialogs
