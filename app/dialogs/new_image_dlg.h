// CNewImageDlg: "New Image" (template 20502), a units dialog for the size,
// resolution, colour mode and background colour of a new picture. No
// command of the program opens it.
//
// 1. It opens with 640 x 480 pixels at 72 pixels per inch (the original
//    size the same), "RGB color" and "&White"; "&Import", "&Overlay" and
//    "Clipboard" are shown and read back at OK, and act on nothing.
// 2. "Constrain &Proportions" (1052): the flag flips; when it becomes set,
//    the size shown, in pixels (GetSizeInPixels, truncated), becomes the
//    original size, so that the coupled fields keep the aspect shown.
// 3. "Color &Mode:" (1008): "RGB color" estimates pixel type 1, "Grayscale"
//    type 13; the estimates 2135 and 2136 are written again.
// 4. The swatch (6393): the Colors dialog on the custom colour; the colour
//    it answers becomes the custom colour, the custom-colour-chosen flag is
//    set and the controls are written from the members (the radios keep
//    their choice). "&White" and "&Custom:" read the controls.
// 5. All the rest is CUnitsDlg's.
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/dialogs/units_dlg.h"

class CColorSwatch;
class RGB_COLOR;

class CNewImageDlg : public CUnitsDlg {
public:
    static constexpr int TEMPLATE_ID = 20502;
    static constexpr int ID_COLOR_MODE = 1008, ID_IMPORT = 1005, ID_WHITE = 1006, ID_CUSTOM = 1007,
                         ID_OVERLAY = 2284, ID_CLIPBOARD = 2411, ID_STILL = 6133, ID_MOVING = 6134,
                         ID_SWATCH = 6393;
    static constexpr int DEFAULT_WIDTH = 640, DEFAULT_HEIGHT = 480;
    static constexpr float DEFAULT_RESOLUTION = 72.0f;

    explicit CNewImageDlg(QWidget* parent = nullptr);
    ~CNewImageDlg() override;

    void ok() override;
    CColorSwatch* swatch() const { return swatch_.get(); }
    // Rule 4, as a click on the swatch runs it.
    void PickCustomColor();

    int m_nColorMode = 0;        // 0 "RGB color", 1 "Grayscale"
    int m_nImageColor = 0;       // 0 "&White", 1 "&Custom:"
    int m_bImport = 0;
    int m_bOverlay = 0;
    int m_bCustomColorChosen = 0;
    std::unique_ptr<RGB_COLOR> m_CustomColor;

protected:
    bool initDialog() override;
    void ConstrainClicked() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void colorModeChanged();
    void readControls();
    void writeControls();

    std::unique_ptr<CColorSwatch> swatch_;
};
