// CColorsDlg: the Colors dialog (template 6463, "Colors"), the program's
// colour chooser. One class, two uses:
//  - the Colors palette: one modeless instance (colorLinks().colorsPalette)
//    made by the program and turned into a tool window by CreatePalette; it
//    shows the session's foreground and background colours and changes them
//    live through its squares;
//  - the colour picker: a modal instance with preset colours (SetColors),
//    read back after OK (foregroundResult, backgroundResult).
//
// 1. Modes (the program's colour mode, colorMode()): 0 GRAY (one channel
//    "L", 0..255), 1 HSB ("H" 0..359, "S" and "B" 0..100), 2 RGB (0..255
//    each), 3 WEB (no edits: the field shows the 216 web colours, value 1
//    the cell's column, value 2 its row). Menu 6165 on button 1125 switches
//    them (commands 33772, 33773, 33775, 33818); the current item is
//    checked and greyed.
// 2. Values: three ints exchanged with edits 1118-1120 and the ramp
//    sliders at 1115-1117. Values from a colour truncate (grey x 255, hue,
//    saturation and brightness x 100, channels x 255; WEB: the nearest web
//    colour's cell). Applying them sets the edited colour (the foreground
//    or the background, whichever is edited).
// 3. The 256 x 256 field shows a slice of the mode with the locked channel
//    (0..2, lock buttons 1132-1134) fixed; a press or drag at x, y (0..255
//    from the field's top-left) sets the two free channels:
//    HSB: H = x x 359 / 255, S and B = coordinate x 100 / 255; RGB: the
//    coordinate itself; GRAY: L = x; WEB: column x / 16, row y / 16.
// 4. Squares: 46 x 46, background right and down of the foreground by the
//    size of swap button 1124. A click on one edits its colour. In the
//    palette use the squares hand a changed colour on to the session and
//    the Tools palette when they paint.
// 5. Picker tool 1139: a press starts picking; moving and releasing take
//    the colour of the pixel under the pointer (from the program's window
//    there) as the current colour (SetCurrentColor); the release ends.
// 6. Showing: the mode becomes the program's colour mode and the mode at
//    opening; the palette use also takes the session's two colours. Cancel
//    sets the program's colour mode back to the mode at opening. OK checks
//    each shown edit's range first.
// 7. Palette use: the profile section "ColorPalette" ("Expand" 1,
//    "PositionX", "PositionY" 70) is only read; a stored position beyond the
//    screen falls back to its default. Toggle 2000 makes the window 345
//    pixels shorter when on, taller again when off.
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <memory>

#include "app/controls/color_controls.h"
#include "app/controls/sliders.h"
#include "platform/ui/dialog.h"

class QMenu;
class QPushButton;
class QLabel;
class RGB_COLOR;
class INDEX_COLOR_TABLE;
class CVLIntEdit;
namespace platform {
class Profile;
}

class CColorsDlg : public platform::ui::Dialog, public ColorPickerOwner, public CColorRampOwner {
public:
    static constexpr int TEMPLATE_ID = 6463;
    static constexpr int ID_FIELD_AREA = 1114;
    static constexpr int ID_RAMP1 = 1115;
    static constexpr int ID_EDIT1 = 1118;
    static constexpr int ID_MARKER = 1121;
    static constexpr int ID_SWAP = 1124;
    static constexpr int ID_MODE_BUTTON = 1125;
    static constexpr int ID_FORE_SQUARE = 1126;
    static constexpr int ID_BACK_SQUARE = 1127;
    static constexpr int ID_LABEL1 = 1128;
    static constexpr int ID_LOCK1 = 1132;
    static constexpr int ID_PICKER = 1139;
    static constexpr int ID_EXPAND = 2000;
    static constexpr int CMD_GRAY = 33772;
    static constexpr int CMD_HSB = 33773;
    static constexpr int CMD_RGB = 33775;
    static constexpr int CMD_WEB = 33818;
    static constexpr int EXPAND_HEIGHT = 345;
    static constexpr int WEB_COLORS = 216;

    explicit CColorsDlg(QWidget* parent = nullptr);
    ~CColorsDlg() override;

    int DoModal() { return runModal(); }

    // The program's colour mode (RGB at start) that every Colors dialog
    // opens in and leaves behind.
    static int colorMode();
    static void setColorMode(int mode);

    // The palette use: a tool window child of parent, 40 pixels shorter,
    // squares live; once.
    void CreatePalette(QWidget* parent);
    bool isPalette() const { return palette_use_; }
    void setProfile(platform::Profile* profile) { profile_ = profile; }

    // Edits the foreground and makes color the session's foreground colour
    // (null: nothing).
    void SetCurrentColor(COLOR* color);
    // Makes color the session's and the dialog's background colour.
    void SetBackgroundColor(COLOR* color);
    // Both colours (either may be null: kept) and which one is edited.
    void SetColors(COLOR* foreground, COLOR* background, bool foregroundCurrent);
    // Copies without display update.
    void SetForeground(COLOR* color);
    void SetBackground(COLOR* color);
    // The foreground := the web colour at index (0..215), its cell the values.
    void SetWebColor(int index);
    // Limits the picker to the web colours (mode WEB) or lifts it (RGB).
    void SetWebOnly(bool webOnly);

    // Switches the controls to mode (0..3), as its menu item does.
    void setColorModel(int model);
    // The locked channel (0..2), as its lock button does.
    void setChannelPair(int pair);
    // Value channel (0..2) without display update (presets).
    void setRamp(int channel, int value);
    // Repaints the field, the marker and the sliders.
    void refreshReadouts();

    COLOR* foregroundColor() const;
    COLOR* backgroundColor() const;
    COLOR* foregroundResult() const { return foregroundColor(); }
    COLOR* backgroundResult() const { return backgroundColor(); }
    bool isForegroundCurrent() const { return foreground_current_; }
    int modeAtOpening() const { return mode_at_opening_; }
    int channelMaximum(int i) const { return i >= 0 && i < 3 ? maxima_[i] : 0; }
    bool isPicking() const { return drag_ == 3; }
    // The nearest web colour's index for the bytes.
    static int nearestWebIndex(int red, int green, int blue);

    CColorField* field() const { return field_; }
    CColorMarker* marker() const { return marker_; }
    CColorChip* foregroundChip() const { return fore_chip_; }
    CColorChip* backgroundChip() const { return back_chip_; }
    CVLIntEdit* edit(int i) const { return i >= 0 && i < 3 ? edits_[i] : nullptr; }
    CColorRampSlider* ramp(int i) const { return i >= 0 && i < 3 ? ramps_[i] : nullptr; }
    QMenu* modeMenu() const { return mode_menu_; }

    // ColorPickerOwner.
    int colorModel() const override { return mode_; }
    int channelPair() const override { return locked_; }
    int channelValue(int i) const override { return i >= 1 && i <= 3 ? values_[i - 1] : 0; }
    COLOR* currentColor() const override;
    int tableCount() const override { return mode_ == 3 ? WEB_COLORS : 0; }
    ColorRef tableEntry(int index) const override;

    // CColorRampOwner.
    int RampColorModel() const override { return mode_; }
    void RampColor(float* first, float* second, float* third) const override;
    void OnRampChanged(int channel) override;

protected:
    bool initDialog() override;
    void ok() override;
    void cancel() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void switchMode(int mode);
    void valuesFromColor();
    void applyValues();
    void refresh();
    void writeEdits();
    void moveSliders();
    void onEditChanged(int i);
    void onLock(int channel);
    void onSwap();
    void editSquare(bool foreground);
    void pickInField(const QPoint& at);
    void pickScreen(const QPoint& global);
    void onExpand(bool on);
    void placePalette();
    void updateMenu();

    int mode_ = 2;
    int mode_at_opening_ = 2;
    int locked_ = 0;
    int values_[3] = {0, 0, 0};
    int maxima_[3] = {255, 255, 255};
    int drag_ = 0;
    bool foreground_current_ = true;
    bool palette_use_ = false;
    bool web_only_ = false;
    bool skip_square_ = false;
    bool placed_ = false;
    bool expanded_ = false;
    int expand_taken_ = 0;
    std::unique_ptr<RGB_COLOR> fore_;
    std::unique_ptr<RGB_COLOR> back_;
    std::unique_ptr<INDEX_COLOR_TABLE> web_;  // the 216 web colours
    CColorField* field_ = nullptr;
    CColorMarker* marker_ = nullptr;
    CColorChip* fore_chip_ = nullptr;
    CColorChip* back_chip_ = nullptr;
    CVLIntEdit* edits_[3] = {nullptr, nullptr, nullptr};
    CColorRampSlider* ramps_[3] = {nullptr, nullptr, nullptr};
    QMenu* mode_menu_ = nullptr;
    platform::Profile* profile_ = nullptr;
};
