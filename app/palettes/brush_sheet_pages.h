// The three pages of the Brushes palette's sheet (app/palettes/
// effect_brush_palettes.h): Fade (template 6005), Channels (6004) and Shape
// (6006). Each page is a Dialog shown as a child of the sheet; its window is
// made (initDialog) the first time the sheet shows it. Every choice goes at
// once to the tool settings (engine/paint/tool_settings.h).
//
// CChannelsPage:
//  1. Opens on "&All Channels" (310) whatever the settings hold; the ten
//     channel radios keep their template state (disabled; the CMYK four
//     hidden as well, and never shown).
//  2. 310 disables the channel radios (their checks kept) and stores 1;
//     311 enables them and stores the value of the first checked one in
//     table order (Red 3, Green 4, Blue 5, Hue 9, Saturation 10,
//     Brightness 11, Cyan 6, Magenta 7, Yellow 8, Black 0). With none
//     checked Red is checked and 3 stored: the channel shown.
//  3. A channel radio stores its value.
//
// CFadePage:
//  1. Opens with the fade off and the rate 30 (edit 323, 1..100, with the
//     up-down 2177); the settings are not read.
//  2. "&Enabled" (322) on stores the rate, off stores 0; the edit is
//     enabled and the up-down shown only while 322 is checked.
//  3. Typing clamps silently into 1..100 (empty or 0 reads 1) and stores
//     the rate while the fade is on. Leaving the page checks 1..100: out of
//     range, box 4023, the nearer bound written, the page stays.
//  4. EnableForTool(enable) enables 322 only; the edit and the up-down
//     follow the check box whatever enable is. UpdateForTool derives it
//     from the current tool (57, 2, 3, 6, 7, 9, 12, 53 on; 13, 54, 55, 88
//     off; others: brush-driven).
//
// CShapePage:
//  1. Slots 332..343 show the twelve tips of the brush box's current row;
//     a click selects the slot (SetBrushIndex) and tells the palette
//     (OnBrushIndexChanged(slot, 0)).
//  2. The editor: size 324 (1..256), softness 325, roundness 326 (0..100),
//     angle 327 (-180..180, typed with its sign), each with a slider
//     (328..331), loaded from the
//     current tip at opening. The preview 1170 draws a new ELLIPSE_BRUSH
//     (class 206, body 96, in no file) of the preview values on white,
//     shrunk to fit when larger than the preview, the size field written
//     over it in (0, 255, 255) when shrunk or when the preview size is
//     below the field's. A roundness change and a slider drag lower the
//     preview size to the preview's smaller side; a drag draws softness 0
//     until the release, which draws the exact tip.
//  3. Extract (315) loads the editor from the current tip when it is an
//     elliptic one (the editor's values are kept otherwise); Apply (316,
//     shown only for the custom shape) replaces the current slot of the
//     current row with a copy of the preview tip (CBrushBox::
//     replaceCurrentBrush) and tells the palette (OnBrushIndexChanged(slot,
//     1)).
//  4. Leaving the page checks the four fields in order (box 4023 and the
//     nearer bound at the first out of range; the page stays).
//  5. A failure while drawing the preview draws nothing and is shown after
//     the paint.
//
// GUI thread only.
#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/ui/dialog.h"

class CValueSlider;
class CVLIntEdit;
class CNotifySpinButton;
class ELLIPSE_BRUSH;

namespace app::palettes {

class CBrushPaletteDlg;

// What a page does when the sheet turns away from it.
class CBrushSheetPage : public platform::ui::Dialog {
public:
    using platform::ui::Dialog::Dialog;
    // True when the page may be left (its fields checked).
    virtual bool OnKillActive() { return true; }
    // Makes the page's window (its first showing).
    bool makeWindow();
    bool hasWindow() const noexcept { return made_; }

protected:
    bool made_ = false;
};

class CChannelsPage : public CBrushSheetPage {
public:
    static constexpr int TEMPLATE_ID = 6004;
    static constexpr int ID_ALL = 310;
    static constexpr int ID_SINGLE = 311;
    static constexpr int CHANNELS = 10;
    // The channel radios in search order, and the value each stores.
    static constexpr int RADIO_IDS[CHANNELS] = {312, 313, 314, 1005, 1006, 1007, 318, 319, 320, 321};
    static constexpr int CHANNEL_VALUES[CHANNELS] = {3, 4, 5, 9, 10, 11, 6, 7, 8, 0};

    static const platform::ui::DialogTemplate& dialogTemplate();
    explicit CChannelsPage(QWidget* parent = nullptr);

    void SelectChannelMode(bool allChannels);
    // The index of the first checked channel radio; CHANNELS when none.
    int FindCheckedChannel() const;

protected:
    bool initDialog() override;
};

class CFadePage : public CBrushSheetPage {
public:
    static constexpr int TEMPLATE_ID = 6005;
    static constexpr int ID_ENABLED = 322;
    static constexpr int ID_RATE = 323;
    static constexpr int ID_SPIN = 2177;
    static constexpr int INITIAL_RATE = 30;

    static const platform::ui::DialogTemplate& dialogTemplate();
    explicit CFadePage(QWidget* parent = nullptr);
    ~CFadePage() override;

    void SetRate(int value);
    int GetRate() const;
    void ShowFadeState(bool state);
    void OnEnabled();
    void OnRateChange();
    bool OnKillActive() override;
    void EnableForTool(bool enable);
    void UpdateForTool();
    bool enabledFlag() const noexcept { return enabled_ != 0; }
    CNotifySpinButton* spin() const noexcept { return spin_; }

protected:
    bool initDialog() override;

private:
    int enabled_ = 0;
    int rate_ = INITIAL_RATE;
    std::unique_ptr<CVLIntEdit> edit_;
    CNotifySpinButton* spin_ = nullptr;
    bool writing_ = false;
};

class CShapePage : public CBrushSheetPage {
public:
    static constexpr int TEMPLATE_ID = 6006;
    static constexpr int ID_FIRST_SLOT = 332;
    static constexpr int SLOTS = 12;
    static constexpr int ID_EXTRACT = 315;
    static constexpr int ID_APPLY = 316;
    static constexpr int ID_SIZE = 324;
    static constexpr int ID_SOFTNESS = 325;
    static constexpr int ID_ROUNDNESS = 326;
    static constexpr int ID_ANGLE = 327;
    static constexpr int ID_FIRST_SLIDER = 328;
    static constexpr int ID_PREVIEW = 1170;
    static constexpr int BITMAP_EXTRACT = 6229;
    static constexpr int BITMAP_APPLY = 6230;
    // The text colour of the size written over a shrunk preview.
    static constexpr QRgb SIZE_TEXT = 0xFF00FFFF;

    enum Field { SIZE = 0, SOFTNESS = 1, ROUNDNESS = 2, ANGLE = 3 };
    static constexpr int FIELD_MIN[4] = {1, 0, 0, -180};
    static constexpr int FIELD_MAX[4] = {256, 100, 100, 180};

    static const platform::ui::DialogTemplate& dialogTemplate();
    explicit CShapePage(QWidget* parent = nullptr);
    ~CShapePage() override;

    void RefreshSlotImages();
    void CheckSlot(int slot);
    void ShowApplyButton();
    void EnableControls(bool enable);
    void UpdateForTool();
    void OnSlotClicked(int id);
    void OnFieldChange(int field);
    void OnSliderDrag();
    void OnSliderDrop();
    virtual void DrawPreview();
    void OnExtract();
    void OnApply();
    bool OnKillActive() override;

    // The palette told of slot changes (the grandparent in the sheet).
    void setPalette(CBrushPaletteDlg* palette) noexcept { palette_ = palette; }
    int fieldValue(int field) const noexcept { return fields_[field]; }
    int previewValue(int field) const noexcept { return preview_[field]; }
    CValueSlider* slider(int field) const noexcept { return sliders_[field]; }
    ELLIPSE_BRUSH* previewTip() const noexcept { return tip_.get(); }
    // The preview as last drawn (the static's client size), and whether the
    // size was written over it.
    const QImage& previewImage() const noexcept { return image_; }
    bool sizeWritten() const noexcept { return size_written_; }

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFieldText(int field, int value);
    void lowerPreviewSize();
    int sliderPos(int field) const;

    std::array<int, 4> fields_ = {1, 0, 100, 0};
    std::array<int, 4> preview_ = {1, 0, 100, 0};
    std::array<std::unique_ptr<CVLIntEdit>, 4> edits_;
    std::array<CValueSlider*, 4> sliders_ = {};
    std::unique_ptr<ELLIPSE_BRUSH> tip_;
    CBrushPaletteDlg* palette_ = nullptr;
    QImage image_;
    bool size_written_ = false;
    bool initialised_ = false;
    bool writing_ = false;
    bool dragging_ = false;
};

}  // namespace app::palettes
