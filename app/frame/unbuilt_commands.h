// The menu commands that are not built yet: their dialogs, palettes or
// services are empty stand-ins that show nothing and change nothing (the
// effect and fill dialogs, the image transform dialogs, the image
// clip dialogs, Get Info, Find/Replace, Compute, Batch, the preference
// dialogs, the Brushes, Densitometer and Locator palettes, the library
// sheet's pages, Help). Until a command's dialog or service arrives it is
// greyed: a disabling update handler on the program's command targets (the
// picture windows' views, the main frame and the application) stands before
// whatever the target had, so its menu item is greyed and its shortcut does
// nothing. When a dialog is built, its commands leave this table.
//
// GUI thread only.
#pragma once

#include <vector>

namespace platform::ui {
class CommandTarget;
}

namespace app::frame {

struct UnbuiltCommand {
    int id;
    const char* what;  // the menu path a person reads
};

// Every unbuilt command, in menu order.
const std::vector<UnbuiltCommand>& unbuiltCommands();
bool isUnbuiltCommand(int id);
// Gives target a disabling update for every unbuilt command (replacing the
// target's own updates of them).
void greyUnbuiltCommands(platform::ui::CommandTarget& target);

}  // namespace app::frame
