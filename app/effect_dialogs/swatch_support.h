// What the fill, pattern, texture, spread and erase dialogs share for their
// colour swatches: a colour copied for a swatch, the session's colour pair,
// and the filter that runs a swatch's picker on a left release.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "engine/pixels/color/color.h"

class CColorSwatch;
class QEvent;
class QWidget;

namespace platform::ui {
class Dialog;
}

namespace app::effect_dialogs {

// How a failed engine call is met: cleared, the dialog going on with its
// fallback, or shown, ending the command.
enum class ColourFailure { Clear, EndCommand };

// A copy of colour (black when null or when the copy fails).
std::unique_ptr<COLOR> copyColour(COLOR* colour, ColourFailure failure);

// The session's background or foreground colour (null without a session,
// or after a cleared failure).
COLOR* sessionColour(bool background, ColourFailure failure);

// A swatch of a pair (second: the pair's second) attached to control id of
// dialog, showing colour and running on_pick on a left release; null
// without the control or when it does not attach.
CColorSwatch* attachPairSwatch(platform::ui::Dialog& dialog, int id, bool second, bool linked, COLOR* colour,
                               std::function<void()> on_pick);

// Picks one colour of a swatch pair (the second when second_side) through
// its swatch's picker: the picked colour and the picker's other colour
// become the pair, both swatches show it, and then runs while the old pair
// is still held. Nothing happens without that swatch or a pick.
void pickPairColour(CColorSwatch* first_swatch, CColorSwatch* second_swatch, std::unique_ptr<COLOR>& first,
                    std::unique_ptr<COLOR>& second, bool second_side, const std::function<void()>& then);

// Runs a handler on a left release inside the watched widget; with
// enabled_only, only while the widget is enabled.
class ReleaseFilter : public QObject {
public:
    ReleaseFilter(QWidget* watched, std::function<void()> handler, bool enabled_only = false);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> handler_;
    bool enabled_only_;
};

}  // namespace app::effect_dialogs
