// The Colors dialog stand-in.
#include "app/dialogs/colors_dlg.h"

#include <QMouseEvent>

#include <algorithm>

#include "app/shell/message_services.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

const DialogTemplate& colorsTemplate() {
    static const DialogTemplate t{
        CColorsDlg::TEMPLATE_ID,
        "Colors",
        230,
        180,
        {
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {178, 8, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {178, 26, 45, 14}, 0},
        },
    };
    return t;
}

}  // namespace

CColorsDlg::CColorsDlg(QWidget* parent)
    : platform::ui::Dialog(colorsTemplate(), parent),
      fore_(std::make_unique<RGB_COLOR>()),
      back_(std::make_unique<RGB_COLOR>()) {
    registerColorControlBitmaps();
    back_->setRGB(1.0f, 1.0f, 1.0f);
    field_ = new CColorField(this);
    field_->Create(this, QRect(6, 6, CColorField::SIZE + 4, CColorField::SIZE + 4));
    marker_ = new CColorMarker(this, field_);
    marker_->Create(this, field_->geometry(), 0, 0);
    fore_chip_ = new CColorChip;
    fore_chip_->Create(this, QRect(270, 100, 50, 50), 1, 0);
    back_chip_ = new CColorChip;
    back_chip_->Create(this, QRect(290, 160, 50, 50), 0, 0);
    corner_ = new CCornerSwatch(this);
    corner_->setGeometry(270, 230, 20, 20);
    corner_->setCornerKind(1);
    field_->installEventFilter(this);
    rampsFromColor();
    refreshReadouts();
}

CColorsDlg::~CColorsDlg() = default;

bool CColorsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            pickInField(mouse->position().toPoint());
            return true;
        }
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

void CColorsDlg::pickInField(const QPoint& at) {
    if (model_ != 2) return;
    const QRect area = field_->pixelArea();
    const int x = std::clamp(at.x() - area.left(), 0, 255);
    const int y = std::clamp(at.y() - area.top(), 0, 255);
    const int pair = std::clamp(pair_, 0, 2);
    const int across = pair == 0 ? 1 : 0;
    const int down = pair == 2 ? 1 : 2;
    // The value the field shows there (column or row x 255 / 256).
    ramps_[across] = (x * 255) >> 8;
    ramps_[down] = (y * 255) >> 8;
    OnRampChanged(across);
}

COLOR* CColorsDlg::foregroundColor() const { return fore_.get(); }
COLOR* CColorsDlg::backgroundColor() const { return back_.get(); }
COLOR* CColorsDlg::currentColor() const { return foreground_current_ ? fore_.get() : back_.get(); }

void CColorsDlg::SetCurrentColor(COLOR* color) {
    if (!color) return;
    if (SESSION* session = colorLinks().session) {
        session->setForegroundColor(color);
        endCommandIfEngineFailed();
    }
    fore_->setColor(color);
    if (foreground_current_) rampsFromColor();
    refreshReadouts();
}

void CColorsDlg::SetBackgroundColor(COLOR* color) {
    if (!color) return;
    if (SESSION* session = colorLinks().session) {
        session->setBackgroundColor(color);
        endCommandIfEngineFailed();
    }
    back_->setColor(color);
    if (!foreground_current_) rampsFromColor();
    refreshReadouts();
}

void CColorsDlg::SetColors(COLOR* foreground, COLOR* background, bool foregroundCurrent) {
    if (foreground) fore_->setColor(foreground);
    if (background) back_->setColor(background);
    foreground_current_ = foregroundCurrent;
    rampsFromColor();
    refreshReadouts();
}

void CColorsDlg::setRamp(int channel, int value) {
    if (channel >= 0 && channel < 3) ramps_[channel] = value;
}

void CColorsDlg::OnRampChanged(int channel) {
    (void)channel;
    COLOR* current = currentColor();
    if (model_ == 2) {
        current->setRGB(static_cast<float>(ramps_[0]) / 255.0f, static_cast<float>(ramps_[1]) / 255.0f,
                        static_cast<float>(ramps_[2]) / 255.0f);
    } else if (model_ == 1) {
        current->setHSV(ramps_[0], static_cast<float>(ramps_[1]) / 100.0f, static_cast<float>(ramps_[2]) / 100.0f);
    } else {
        return;
    }
    refreshReadouts();
}

void CColorsDlg::setColorModel(int model) {
    model_ = model;
    rampsFromColor();
    refreshReadouts();
}

void CColorsDlg::setChannelPair(int pair) {
    pair_ = pair;
    refreshReadouts();
}

void CColorsDlg::rampsFromColor() {
    COLOR* current = currentColor();
    if (model_ == 1) {
        int hue = 0;
        float s = 0, v = 0;
        current->getHSV(&hue, &s, &v);
        ramps_[0] = hue;
        ramps_[1] = static_cast<int>(s * 100.0f + 0.5f);
        ramps_[2] = static_cast<int>(v * 100.0f + 0.5f);
    } else if (model_ == 0) {
        float g = 0;
        current->getGray(&g);
        ramps_[0] = static_cast<int>(g * 255.0f);
        ramps_[1] = ramps_[2] = 0;
    } else if (model_ == 2) {
        const ColorRef c = colorRefOf(current);
        ramps_[0] = colorRefRed(c);
        ramps_[1] = colorRefGreen(c);
        ramps_[2] = colorRefBlue(c);
    }
}

void CColorsDlg::refreshReadouts() {
    fore_chip_->SetColor(fore_.get());
    back_chip_->SetColor(back_.get());
    field_->renderField();
    field_->update();
    marker_->follow();
}
