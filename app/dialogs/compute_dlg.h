// CComputeDlg: "Compute" (template 6162), a new picture made by combining up
// to three source pictures pixel by pixel with one of ten formulas.
//
// 1. Modes (list 1108, index = mode): 0 Add, 1 Subtract, 2 Intensity, 3
//    Multiply, 4 Difference, 5 Blend, 6 Composite, 7 Lighter, 8 Darker, 9
//    Extract. The formula static 1111 shows string 5040 + mode. Sources
//    needed: 1 for modes 2 and 9, 3 for mode 6, else 2 (sourcesNeeded).
// 2. Construction: names "Select a picture", mode 0, scale 1.0, intensity
//    0, amount 50, the Extract colour the session's foreground colour; with
//    a current picture window all three sources are its picture and all
//    three names its document's path.
// 3. ShowSourceName: an empty name shows the default string (5039, 5054,
//    5055); under 40 characters the name as it is; otherwise its first
//    c + 2 characters, "...", and its last 34 - c, c the index of the first
//    ':' when that index is below 31, else -1 (so both parts stay inside
//    the name: a colon further on would ask for more characters than the
//    name has).
// 4. UpdateModeControls: Source2 enabled and shown unless modes 2 and 9,
//    Source3 only in mode 6; scale edit and spin in modes 0 and 1,
//    intensity in 2, amount in 5 and 9, the colour swatch in 9.
//    UpdateOkButton: OK enabled exactly when the chosen sources that count
//    equal the sources needed.
// 5. SelectSource(n): the source cleared; the image-file dialog titled
//    "Select" (FileDialogWithPreview); cancelled: the default name, OK
//    disabled. Otherwise the file opened as a picture (CUSTOM_FILE_SELECT);
//    none: "Invalid Name" shown and the source stays null.
// 6. OK: the range checks of 1008 (0..100), 1006 (0..255), 1116 (0.5..10),
//    the dialog stays on the first failure; then it ends and Compute runs.
// 7. Compute: parameter record (scale, 0) for modes 0 and 1, (0.0,
//    intensity) for 2, (amount x 2.5, 0) for 5 and 9; the used sources
//    opened; a blank picture of the smallest common size, source 1's
//    resolution (72 for 0) and pixel type, filled with the Extract colour,
//    in the session's picture folder; PICTURE::computeFrom; committed,
//    reverted to current, closed, shown in a new window. On a failure the
//    error is shown, the new picture closed and its directory entry
//    removed, the sources this call opened closed; no window opens.
//
// GUI thread only.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "engine/pixels/kernels/pix_modify.h"
#include "platform/ui/dialog.h"

class CColorSwatch;
class CNotifySpinButton;
class CVLFloatEdit;
class CVLIntEdit;
class PICTURE;
class PIX_STORE;
class RGB_COLOR;
class COLOR;

class CComputeDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6162;
    static constexpr int COMMAND_ID = 32913;
    static constexpr int ID_MODE_LIST = 1108;
    static constexpr int ID_SOURCE1 = 1109;
    static constexpr int ID_SOURCE2 = 1112;
    static constexpr int ID_SOURCE3 = 1113;
    static constexpr int ID_NAME1 = 1110;
    static constexpr int ID_NAME2 = 1114;
    static constexpr int ID_NAME3 = 1115;
    static constexpr int ID_FORMULA = 1111;
    static constexpr int ID_INTENSITY_EDIT = 1006;
    static constexpr int ID_INTENSITY_SPIN = 1007;
    static constexpr int ID_AMOUNT_EDIT = 1008;
    static constexpr int ID_AMOUNT_SPIN = 1118;
    static constexpr int ID_SWATCH = 1119;
    static constexpr int ID_SCALE_EDIT = 1116;
    static constexpr int ID_SCALE_SPIN = 1117;
    static constexpr int STR_FORMULA_FIRST = 5040;
    static constexpr int STR_SOURCE1 = 5039;
    static constexpr int STR_SOURCE2 = 5054;
    static constexpr int STR_SOURCE3 = 5055;
    static constexpr int STR_TITLE = 10014;
    static constexpr int MODES = 10;

    explicit CComputeDlg(QWidget* parent = nullptr);
    ~CComputeDlg() override;

    int DoModal() { return runModal(); }

    static int sourcesNeeded(int mode);
    // The text ShowSourceName shows for a name (rule 3; empty: "").
    static std::string shortenedName(const std::string& name);
    // The parameter record Compute hands on for a mode (rule 7).
    MODIFY_PARAMETERS parameters() const;

    void ShowSourceName(const std::string& name, int static_id, int default_id);
    void UpdateModeControls();
    void UpdateOkButton();
    void SelectSource(int which);
    void ok() override;
    void Compute();

    int mode() const { return mode_; }
    float scale() const { return scale_; }
    unsigned intensity() const { return intensity_; }
    unsigned amount() const { return amount_; }
    PICTURE* source(int which) const { return which >= 1 && which <= 3 ? sources_[which - 1] : nullptr; }
    COLOR* extractColor() const;
    // The chosen name of a source (empty when cancelled).
    const std::string& sourceName(int which) const { return names_[std::clamp(which, 1, 3) - 1]; }
    // The text a name static shows.
    std::string shownName(int which) const;

    // The step that fills the new picture (PICTURE::computeFrom by
    // default); a test replaces it to make the computation fail.
    using ComputeStep = std::function<void(PICTURE* made, std::int32_t mode, MODIFY_PARAMETERS* parameters,
                                           COLOR* colour, PIX_STORE* first, PIX_STORE* second, PIX_STORE* third)>;
    static void setComputeStep(ComputeStep step);
    // The picture the last Compute made (null after a failure).
    static PICTURE* lastComputed();

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onModeChange();
    void onScaleDelta(int delta);
    bool sourceUsed(int which) const;

    std::string names_[3];
    unsigned amount_ = 50;
    unsigned intensity_ = 0;
    float scale_ = 1.0f;
    int mode_ = 0;
    PICTURE* sources_[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<CColorSwatch> swatch_holder_;
    CColorSwatch* swatch_ = nullptr;
    std::unique_ptr<CVLIntEdit> intensity_edit_;
    std::unique_ptr<CVLIntEdit> amount_edit_;
    std::unique_ptr<CVLFloatEdit> scale_edit_;
    CNotifySpinButton* scale_spin_ = nullptr;
    CNotifySpinButton* intensity_spin_ = nullptr;
    CNotifySpinButton* amount_spin_ = nullptr;
    bool loading_ = false;
};
