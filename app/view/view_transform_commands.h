// The picture view's image and lens transform commands (see
// view_transform_commands.cpp): their ids, and their registration on the
// view's command target.
#pragma once

namespace platform::ui {
class CommandTarget;
}

namespace app::view {

class CVitrelView;

inline constexpr int ID_IMAGE_ROTATE = 32909;
inline constexpr int ID_IMAGE_RESIZE = 32910;
inline constexpr int ID_IMAGE_CANVAS = 32911;
inline constexpr int ID_IMAGE_CROP = 32912;
inline constexpr int ID_LENS_MOVE = 33005;
inline constexpr int ID_LENS_EXPAND = 33006;
inline constexpr int ID_LENS_SCALE = 33007;
inline constexpr int ID_LENS_FLIP = 33008;
inline constexpr int ID_LENS_ROTATE = 33009;
inline constexpr int ID_LENS_SKEW = 33010;

// The ten commands on target, run for view.
void addTransformCommands(CVitrelView* view, platform::ui::CommandTarget& target);

}  // namespace app::view
