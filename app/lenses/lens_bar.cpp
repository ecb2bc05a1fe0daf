// The mask editing window's bars (see lens_bar.h).
#include "app/lenses/lens_bar.h"

#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>

#include <string>

#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/mask_scene.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

// Builds the two dock bars of the mask editing window and handles their clicks and drags. Each
// Create lays a control template out on a plain body widget, paints it and fixes the bar's height.
// Update runs the scene's engine calls under a progress display and then goes on into the Cancel
// path, which calls the closer the host installed. The open-bar pointer and the refusal flag are
// process-wide statics, while scene and closer belong to one bar and have to be set before its
// buttons can do their work.
constexpr platform::ui::StringEntry LENS_BAR_STRINGS[] = {
    {STR_MASK_CAPTION, "Mask"},
    {STR_UPDATE_MASK, "Update Mask"},
};

// Positions and sizes are in dialog units. Update spans 78 to 114 and Cancel 117 to 153, which
// leaves 3 units between them and 2 at the right edge of 155.
platform::ui::DialogTemplate lensBarTemplate() {
    using platform::ui::ControlKind;
    platform::ui::DialogTemplate t;
    t.id = LENS_BAR_TEMPLATE;
    t.width = 155;
    t.height = 12;
    t.controls = {
        {ID_LENS_BAR_UPDATE, ControlKind::PushButton, "Update", {78, 1, 36, 10}, platform::ui::Default},
        {ID_LENS_BAR_CANCEL, ControlKind::PushButton, "Cancel", {117, 1, 36, 10}, 0},
    };
    return t;
}

platform::ui::DialogTemplate maskCaptionTemplate() {
    using platform::ui::ControlKind;
    platform::ui::DialogTemplate t;
    t.id = MASK_CAPTION_TEMPLATE;
    t.width = 155;
    t.height = 8;
    t.controls = {
        {ID_MASK_CAPTION_STATIC, ControlKind::Text, "", {0, 0, 155, 8}, platform::ui::NoWrap},
    };
    return t;
}

// The button face ground both bars paint.
void paintButtonFace(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    widget->setPalette(palette);
    // A plain child widget does not paint its Window colour by itself, so the palette change shows
    // only with this fill switched on.
    widget->setAutoFillBackground(true);
}

bool& creationRefused() {
    static bool refused = false;
    return refused;
}

CLensBar*& openBarSlot() {
    static CLensBar* bar = nullptr;
    return bar;
}

}  // namespace

void registerLensBarResources() {
    // The initializer of a local static runs once, so the calls from both Create methods and from
    // OnUpdate add the strings a single time.
    static const bool registered = [] {
        platform::ui::addStrings(LENS_BAR_STRINGS);
        return true;
    }();
    (void)registered;
}

// ----- CLensBar

CLensBar::CLensBar() {
    platform::ui::setControlId(this, ID_LENS_BAR);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty title bar widget takes the place of the dock's own, so no caption is drawn.
    setTitleBarWidget(new QWidget(this));
}

void CLensBar::refuseCreation(bool refuse) { creationRefused() = refuse; }

bool CLensBar::Create(QWidget* parent) {
    if (creationRefused()) return false;
    registerLensBarResources();
    if (parent) setParent(parent);
    body_ = new QWidget(this);
    const platform::ui::DialogTemplate t = lensBarTemplate();
    platform::ui::buildControls(body_, t);
    paintButtonFace(body_);
    const int height = platform::ui::unitsToPixelsY(t.height);
    body_->setMinimumSize(platform::ui::unitsToPixelsX(t.width), height);
    setWidget(body_);
    setFixedHeight(height);
    QPushButton* update = button(ID_LENS_BAR_UPDATE);
    QPushButton* cancel = button(ID_LENS_BAR_CANCEL);
    if (!update || !cancel) return false;
    QObject::connect(update, &QPushButton::clicked, this, [this] { OnUpdate(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    return true;
}

QPushButton* CLensBar::button(int id) const {
    return body_ ? qobject_cast<QPushButton*>(platform::ui::findControl(body_, id)) : nullptr;
}

void CLensBar::OnUpdate() {
    registerLensBarResources();
    if (!scene_ || !theSession) {
        OnCancel();
        return;
    }
    // Set only by the last line of the lambda, so a command that an engine failure ends early
    // leaves the window open.
    bool written = false;
    platform::ui::runAbsorbingUserException([&] {
        const std::string title = platform::ui::loadString(STR_UPDATE_MASK).toStdString();
        theSession->beginProgressDisplay(1, title.c_str());
        endCommandIfEngineFailed();
        scene_->updateMask();
        if (!statusFailed()) scene_->redisplay();
        // The display ends also after a failure, which is shown after it.
        const Status_Code code = statusCode();
        // The texts are copied before the error is cleared, so that endProgressDisplay runs with
        // no error pending. Whatever that call reports is dropped, and the earlier failure is put
        // back for endCommandIfEngineFailed to act on.
        const std::string message = statusMessage();
        const std::string location = statusLocation();
        clearError();
        theSession->endProgressDisplay();
        clearError();
        if (code != 0) reportError(code, message.c_str(), location.c_str());
        endCommandIfEngineFailed();
        written = true;
    });
    if (!written) return;
    if (QWidget* frame = window()) frame->setFocus();
    OnCancel();
}

void CLensBar::OnCancel() {
    // The closer deletes the window and this bar with it.
    const std::function<void()> closer = closer_;
    // The local copy keeps the function alive while it runs, since the member goes away with the
    // bar. Nothing may touch the bar's members after this call.
    if (closer) closer();
}

CLensBar* CLensBar::openBar() { return openBarSlot(); }
void CLensBar::setOpenBar(CLensBar* bar) { openBarSlot() = bar; }

// ----- CCaptionStatic

CCaptionStatic::CCaptionStatic(QWidget* parent) : QLabel(parent) {
    QFont font = this->font();
    font.setPointSize(CAPTION_STATIC_POINTS);
    setFont(font);
    setAlignment(Qt::AlignCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::WindowText,
                     QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
    setPalette(palette);
    setAutoFillBackground(true);
}

void CCaptionStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    // Global coordinates are needed because the caption travels with its window during the drag,
    // so a position local to it would shift under the mouse.
    last_ = event->globalPosition().toPoint();
    event->accept();
}

void CCaptionStatic::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    const QPoint now = event->globalPosition().toPoint();
    // Moves by the step since the last event: from last_ (100, 100) to now (103, 98) the target
    // goes 3 right and 2 up. A target destroyed meanwhile reads as null through the QPointer.
    if (target_) target_->move(target_->pos() + (now - last_));
    last_ = now;
    event->accept();
}

void CCaptionStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

// ----- CMaskCaptionBar

CMaskCaptionBar::CMaskCaptionBar() {
    platform::ui::setControlId(this, ID_MASK_CAPTION_BAR);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setTitleBarWidget(new QWidget(this));
}

bool CMaskCaptionBar::Create(QWidget* parent, QWidget* target) {
    registerLensBarResources();
    if (parent) setParent(parent);
    body_ = new QWidget(this);
    const platform::ui::DialogTemplate t = maskCaptionTemplate();
    platform::ui::buildControls(body_, t);
    paintButtonFace(body_);
    QWidget* placeholder = platform::ui::findControl(body_, ID_MASK_CAPTION_STATIC);
    if (!placeholder) return false;
    // The caption control takes the static's place and id.
    caption_ = new CCaptionStatic(body_);
    // The geometry has to be read before the placeholder is deleted, and the id is handed over
    // afterwards so that two controls never carry it at once.
    caption_->setGeometry(placeholder->geometry());
    delete placeholder;
    platform::ui::setControlId(caption_, ID_MASK_CAPTION_STATIC);
    caption_->setText(platform::ui::loadString(STR_MASK_CAPTION));
    caption_->setTarget(target);
    const QFontMetrics metrics(caption_->font());
    // The template's 8 units can be lower than a line of the caption's font, so the larger height
    // wins and the text is not cut.
    const int height = std::max(platform::ui::unitsToPixelsY(t.height), metrics.height());
    caption_->setFixedHeight(height);
    body_->setMinimumHeight(height);
    setWidget(body_);
    setFixedHeight(height);
    return true;
}

}  // namespace app::lenses
