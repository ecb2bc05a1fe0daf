// CDensitometerDlg: the Densitometer info box (template 214), a modeless box
// that follows the mouse over a picture view: the pointer's position in a
// unit and the colour the view shows there as RGB, HSB, CMYK and grey.
//
// 1. Settings, profile section "InfoBox", in this order: Expand (default
//    1), PositionX (main window right - 448), PositionY (main window top +
//    298), Unit, RGB, HSB, CMYK, Gray (0). A PositionX beyond the screen's
//    available width, or a PositionY beyond its height, falls back to its
//    default. The unit shown is the program's measurement unit, not the
//    stored one. Closing (Escape, the close box) writes all eight keys.
// 2. Opening: the position held to (main right - 10, main bottom) with a
//    negative value going to the main window's left or top; the box is
//    made 120 pixels shorter than its template; with Expand on the compact
//    form (3) is taken once.
// 3. Expand toggle 2000, the state after the click deciding. On (compact):
//    the check boxes hidden, height - 180; a checked section moved up and
//    the height grown (RGB up 20, + 47; HSB up 37, + 55 more without RGB,
//    + 47 and + 7 more with RGB; Gray up 55 + 55 for each of RGB and HSB
//    unchecked, + 15 + 7 for each checked), an unchecked one hidden. Off:
//    everything shown and the same moves and heights taken back. The CMYK
//    section stays where it is laid out.
// 4. Update (each mouse position over a view, while the box is shown): the
//    position in picture pixels (view pixels x the canvas's picture pixels
//    per view pixel) in the unit: Pixels and Points " %d" of the pixels,
//    Inches " %.3f", cm " %.2f", mm " %.1f", Pica " %.2f" at the document's
//    resolution (whole dpi). The colour is the view's display buffer at the
//    pointer, shown in the In patch (the Out patch grey); the checked
//    sections show it: RGB " %d" of trunc(channel x 255), HSB hue degrees,
//    trunc(saturation x 100), trunc(brightness x 100), Gray " %d" of
//    trunc(grey x 255), in both columns; CMYK the four inks in percent and
//    their sum, the total ink density.
//
// GUI thread only.
#pragma once

#include <QPoint>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/color_controls.h"
#include "platform/ui/dialog.h"

class Q418_CANVAS;
class QLabel;

namespace platform {
class Profile;
}
namespace app::view {
class CVitrelView;
}
namespace app::controls {
class CBitmapToggleButton;
}

// The colour patch static (1198, 1199): one colour with a sunken edge.
class CColorPatch : public QWidget {
public:
    CColorPatch() = default;
    bool Attach(QWidget* parent, int id);
    void SetColor(ColorRef colour);
    ColorRef color() const { return colour_; }

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    ColorRef colour_ = makeColorRef(128, 128, 128);
};

class CDensitometerDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 214;
    static constexpr int COMMAND_ID = 33023;
    static constexpr int ID_EXPAND = 2000;
    static constexpr int ID_IN_PATCH = 1198, ID_OUT_PATCH = 1199;
    static constexpr int ID_RGB = 1166, ID_HSB = 1168, ID_CMYK = 1170, ID_GRAY = 1172;
    static constexpr int ID_X = 1174, ID_Y = 1175;
    static constexpr int ID_UNIT = 1102;
    static constexpr int ID_TOTAL_INK = 1232;
    static constexpr int OPEN_SHORTER = 120;
    static constexpr int COMPACT_SHORTER = 180;

    // The settings block, in the profile's key order.
    struct Settings {
        std::int32_t expand = 0, position_x = 0, position_y = 0, unit = 0, rgb = 0, hsb = 0, cmyk = 0, gray = 0;
    };

    explicit CDensitometerDlg(QWidget* parent = nullptr);
    ~CDensitometerDlg() override;

    // Creates (first time) and shows the box; settings, when given, are
    // copied in first. False when the window cannot be made.
    virtual bool Show(QWidget* parent, const Settings* settings = nullptr);
    void LoadSettings();
    void SaveSettings();
    void SetUnit(int unit);
    void Update(QPoint scrolled, QPoint device, Q418_CANVAS* canvas, app::view::CVitrelView* view);

    const Settings& settings() const { return settings_; }
    int unit() const { return unit_; }
    ColorRef pickedColor() const { return picked_; }
    CColorPatch* inPatch() const { return in_patch_; }
    CColorPatch* outPatch() const { return out_patch_; }
    app::controls::CBitmapToggleButton* expandToggle() const { return expand_.get(); }
    // A readout's text (empty for none).
    std::string readout(int id) const;

    void setProfile(platform::Profile* profile) { profile_ = profile; }
    void cancel() override;

    // The program's box (null while none is open).
    static CDensitometerDlg* instance();
    // Window > Densitometer: opens the box beside the main window, or
    // closes it (its settings saved) when it is shown.
    static void toggle(QWidget* main_window, platform::Profile* profile);

protected:
    bool initDialog() override;

private:
    struct Section {
        int flag_id;
        std::array<int, 20> ids;
        int count;
        int moved = 0;  // the move of the compact form now applied
    };
    void onExpand();
    void onSectionCheck();
    void showPlaceholders();
    void showSectionTexts();
    void moveSection(Section& section, int dy);
    void showSection(const Section& section, bool shown);
    bool checked(int id) const;
    void setReadout(int id, const std::string& text);

    Settings settings_;
    int unit_ = 0;
    ColorRef picked_ = makeColorRef(128, 128, 128);
    float resolution_ = 72.0f;
    CColorPatch* in_patch_ = nullptr;
    CColorPatch* out_patch_ = nullptr;
    std::unique_ptr<app::controls::CBitmapToggleButton> expand_;
    Section rgb_, hsb_, cmyk_, gray_;
    int height_grown_ = 0;  // the compact form's net height change
    bool compact_ = false;
    platform::Profile* profile_ = nullptr;
    QPointer<QWidget> main_;
};
