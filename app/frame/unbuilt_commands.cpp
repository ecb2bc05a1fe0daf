// The table of the commands that are not built yet.
#include "app/frame/unbuilt_commands.h"

#include <algorithm>

#include "platform/ui/command_routing.h"

namespace app::frame {

const std::vector<UnbuiltCommand>& unbuiltCommands() {
    static const std::vector<UnbuiltCommand> table = {
        // Effects: every effect and fill dialog but the shared effect
        // dialog's (app/effect_dialogs/effect_dialog_table.cpp): the generic
        // Negative, Equalize, Find Edges, Enhance Edges, Grayscale and Video
        // Color, and the dialogs of Add Noise, Average, Blur, Brighten,
        // Contrast, Crystallize, Darken, De-interlace, Despeckle, Diffuse,
        // Emboss, Gaussian Blur, Trace Contours, Unsharp Mask, Threshold,
        // Cylinder and Sphere, Posterize, Sharpen, Maximum, Minimum and
        // Median, Photo Grain, Mosaic, Pointillize, Motion Blur, Magnify,
        // End Points, Histogram, Tone Cast, Reduce, Ripple, Wave and CWave,
        // and the Transform menu's Twirl, Shift, Shear, Rotate, Scale,
        // Perspective and Flip, Selective Color (no menu item) and Color
        // Change; Color Fill, Border Fill, 3D Bevel, 3D Column, Pattern Fill,
        // Highlighted Texture, Erase, Color Spread and Alt Source Fill.
        {32996, "Effects > Transform > Fetch Image..."},
        // Window: palettes and library pages without a window of their own.
        {33025, "Window > Locator"},
        {33804, "Window > Animation Library"},
        {33803, "Window > Lens Library"},
        {33026, "Window > Textures"},
        // Help: no help pages are shipped.
        {57667, "Help > Help Topics"},
        {57670, "Help (Ctrl+F1)"},
    };
    return table;
}

bool isUnbuiltCommand(int id) {
    const auto& table = unbuiltCommands();
    return std::any_of(table.begin(), table.end(), [id](const UnbuiltCommand& c) { return c.id == id; });
}

void greyUnbuiltCommands(platform::ui::CommandTarget& target) {
    for (const UnbuiltCommand& command : unbuiltCommands()) {
        target.addUpdate(command.id, [](platform::ui::CommandState& state) { state.enable(false); });
    }
}

}  // namespace app::frame
