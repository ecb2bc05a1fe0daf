// CColorsDlg: the Colors dialog (template 6463), a small stand-in until the
// full dialog with its ramps, readouts and swatch table arrives. It is made
// of the colour picker controls: the colour field with its marker, one chip
// for each of the two colours, a corner swatch that confirms, OK and
// Cancel.
//
// 1. One modeless instance is the Colors palette (colorLinks().colorsPalette):
//    SetCurrentColor and SetBackgroundColor make a colour the session's
//    foreground or background colour, keep it as the palette's and repaint.
// 2. Controls run a second, modal instance with no parent: SetColors gives
//    it both colours and which is current; DoModal answers 1 for OK; then
//    foregroundResult and backgroundResult are the two colours.
// 3. The field and marker read the current colour (the foreground or the
//    background, whichever is current) in the colour model (2, RGB, at
//    start) and channel pair (0 at start); the ramps are the three channel
//    values. OnRampChanged reads the ramps into the current colour in models
//    1 and 2 and repaints; in model 3 it does nothing.
// 4. In model 2 a press or drag on the field picks the colour it shows under
//    the mouse: the two channels of the pair (pair 0: green across and blue
//    down; 1: red and blue; 2: red and green) take the values of the
//    column and the row (i x 255 / 256 for i from 0 inside the field's
//    edge), the third is kept.
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/controls/color_controls.h"
#include "platform/ui/dialog.h"

class RGB_COLOR;

class CColorsDlg : public platform::ui::Dialog, public ColorPickerOwner {
public:
    static constexpr int TEMPLATE_ID = 6463;

    explicit CColorsDlg(QWidget* parent = nullptr);
    ~CColorsDlg() override;

    int DoModal() { return runModal(); }

    // Protocol 1 (null: nothing).
    void SetCurrentColor(COLOR* color);
    void SetBackgroundColor(COLOR* color);
    // Protocol 2 (either may be null: that colour is kept).
    void SetColors(COLOR* foreground, COLOR* background, bool foregroundCurrent);
    // Protocol 3.
    void OnRampChanged(int channel);
    // A ramp slider's value (channel 0..2), as its drag would leave it.
    void setRamp(int channel, int value);
    // Refreshes the readouts and repaints the controls.
    void refreshReadouts();

    void setColorModel(int model);
    void setChannelPair(int pair);

    COLOR* foregroundColor() const;
    COLOR* backgroundColor() const;
    COLOR* foregroundResult() const { return foregroundColor(); }
    COLOR* backgroundResult() const { return backgroundColor(); }
    bool isForegroundCurrent() const { return foreground_current_; }

    CColorField* field() const { return field_; }
    CColorMarker* marker() const { return marker_; }
    CColorChip* foregroundChip() const { return fore_chip_; }
    CColorChip* backgroundChip() const { return back_chip_; }

    // ColorPickerOwner.
    int colorModel() const override { return model_; }
    int channelPair() const override { return pair_; }
    int channelValue(int i) const override { return i >= 1 && i <= 3 ? ramps_[i - 1] : 0; }
    COLOR* currentColor() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The ramps from the current colour.
    void rampsFromColor();
    // Protocol 4 at a point of the field.
    void pickInField(const QPoint& at);
    int model_ = 2;
    int pair_ = 0;
    int ramps_[3] = {0, 0, 0};
    bool foreground_current_ = true;
    std::unique_ptr<RGB_COLOR> fore_;
    std::unique_ptr<RGB_COLOR> back_;
    CColorField* field_ = nullptr;
    CColorMarker* marker_ = nullptr;
    CColorChip* fore_chip_ = nullptr;
    CColorChip* back_chip_ = nullptr;
    CCornerSwatch* corner_ = nullptr;
};
