/*
 * Shared colour handling for dialogs that show a pair of swatches. Colours are read from the
 * session or an operation, duplicated so that the dialog owns them, shown in swatches and replaced
 * as a pair when the user picks. A release filter on each swatch turns a left click into the pick
 * callback. The failure argument decides whether an engine error ends the command or is cleared
 * and replaced by a fallback.
 */
#include "app/effect_dialogs/swatch_support.h"

#include <QMouseEvent>
#include <QWidget>

#include <utility>

#include "app/controls/color_swatches.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

std::unique_ptr<COLOR> copyColour(COLOR* colour, ColourFailure failure) {
    // The result is never null: a missing colour or a missing copy gives a default RGB_COLOR, so
    // callers can use the pointer untested.
    if (!colour) return std::make_unique<RGB_COLOR>();
    ENGINE_ROUTINE;
    COLOR* copy = nullptr;
    colour->duplicate(&copy);
    if (failure == ColourFailure::EndCommand) {
        endCommandIfEngineFailed();
        return copy ? std::unique_ptr<COLOR>(copy) : std::make_unique<RGB_COLOR>();
    }
    if (statusFailed() || !copy) {
        // The error is cleared here so that it does not reach the caller, who just gets the
        // default colour.
        openLevel();
        clearError();
        return std::make_unique<RGB_COLOR>();
    }
    return std::unique_ptr<COLOR>(copy);
}

COLOR* sessionColour(bool background, ColourFailure failure) {
    // The returned pointer is not owned by the caller; copyColour makes a copy that can be kept.
    // Null means no session or, in the clearing mode, a failed read.
    if (!theSession) return nullptr;
    ENGINE_ROUTINE;
    COLOR* colour = nullptr;
    if (background) {
        theSession->viewBackgroundColor(&colour);
    } else {
        theSession->viewForegroundColor(&colour);
    }
    if (failure == ColourFailure::EndCommand) {
        endCommandIfEngineFailed();
    } else if (statusFailed()) {
        openLevel();
        clearError();
        return nullptr;
    }
    return colour;
}

CColorSwatch* attachPairSwatch(platform::ui::Dialog& dialog, int id, bool second, bool linked, COLOR* colour,
                               std::function<void()> on_pick) {
    if (!dialog.control(id)) return nullptr;
    auto* swatch = new CColorSwatch;
    if (!swatch->Attach(&dialog, id, second, linked)) {
        // Until Attach succeeds nothing else owns the swatch, so it is deleted here.
        delete swatch;
        return nullptr;
    }
    swatch->SetColor(colour);
    // The filter makes the swatch its parent, so it is destroyed with it and needs no owner here.
    new ReleaseFilter(swatch, std::move(on_pick));
    return swatch;
}

void pickPairColour(CColorSwatch* first_swatch, CColorSwatch* second_swatch, std::unique_ptr<COLOR>& first,
                    std::unique_ptr<COLOR>& second, bool second_side, const std::function<void()>& then) {
    CColorSwatch* swatch = second_side ? second_swatch : first_swatch;
    if (!swatch) return;
    COLOR* own = second_side ? second.get() : first.get();
    COLOR* other = second_side ? first.get() : second.get();
    COLOR* chosen = swatch->PickColor(own, other);
    // A null choice leaves both colours untouched and does not call then.
    if (!chosen) return;
    // Both copies are made before either owner changes, so an exception while copying leaves the
    // old pair intact. The partner is read back from the swatch because the pick may have changed
    // it too.
    std::unique_ptr<COLOR> picked = copyColour(chosen, ColourFailure::EndCommand);
    std::unique_ptr<COLOR> paired = copyColour(swatch->otherColor(), ColourFailure::EndCommand);
    // The old colours live until this function returns, so swatches and the operation can still
    // refer to them while the new ones are handed over.
    std::unique_ptr<COLOR> old_first = std::move(first);
    std::unique_ptr<COLOR> old_second = std::move(second);
    // With second_side true, the picked colour goes to second and its partner to first.
    first = std::move(second_side ? paired : picked);
    second = std::move(second_side ? picked : paired);
    if (first_swatch) first_swatch->SetColor(first.get());
    if (second_swatch) second_swatch->SetColor(second.get());
    then();
}

ReleaseFilter::ReleaseFilter(QWidget* watched, std::function<void()> handler, bool enabled_only)
    : QObject(watched), handler_(std::move(handler)), enabled_only_(enabled_only) {
    watched->installEventFilter(this);
}

bool ReleaseFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (!enabled_only_ || widget->isEnabled()) && event->type() == QEvent::MouseButtonRelease) {
        auto* release = static_cast<QMouseEvent*>(event);
        // The release must fall inside the widget, so dragging off before letting go cancels the
        // click. A handled release is consumed; other events go on to the base class.
        if (release->button() == Qt::LeftButton && widget->rect().contains(release->position().toPoint())) {
            platform::ui::runAbsorbingUserException(handler_);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app::effect_dialogs
