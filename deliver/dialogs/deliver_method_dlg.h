// CDeliverMethodDlg (template 1002 "Select Email Method"): the encoding
// preset of the movie to send and the way it goes.
//
//  1. Presets (radios 1013 to 1015, preset 1 at start), each applied when
//     chosen: 0 176 x 144, 16000, 15.0, 10200 Hz (as given, not 11025), 1
//     channel; 1 320 x 240, 80000, 15.0, 16000, 1; 2 320 x 240, 189000, 30.0,
//     32000, 1. Another index leaves the values.
//  2. Estimate: bits = integer part of (26200, 96000, 221000, else 128000
//     bits per second) x duration, in 64 bits; label 1018 "%.3fMB" of bits
//     / 8,388,608, label 1019 "%d:%02d:%02d (at 56Kbps modem)" of hours =
//     bits / 201,600,000, minutes = (bits / 56,000) mod 3,600 / 60, seconds
//     = (bits / 56,000) mod 60. Label 1017 shows the temporary file name.
//  3. E-mail (button 1010) sets method 0, server (1011) method 1, and the
//     dialog ends with OK; close (1016) is Cancel.
//  4. Radios stand at (48, 109 + 18 i) pixels; the buttons and labels at
//     their given pixel places; the background is bitmap 1004.
//
// GUI thread; the library's module current while it is built and runs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

class CStateBitmapButton;
class CLabelStatic;

class CDeliverMethodDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 1002;
    static constexpr int ID_EMAIL = 1010;
    static constexpr int ID_SERVER = 1011;
    static constexpr int ID_PRESET0 = 1013;
    static constexpr int ID_CLOSE = 1016;
    static constexpr int ID_NAME = 1017;
    static constexpr int ID_SIZE = 1018;
    static constexpr int ID_TIME = 1019;

    explicit CDeliverMethodDlg(QWidget* parent = nullptr);

    std::string m_TempFileName;
    double m_Duration = 0.0;
    int m_Preset = 1;
    int m_Method = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_BitRate = 0;
    double m_FrameRate = 0.0;
    int m_SampleRate = 0;
    int m_Channels = 0;

    // 2's bits for a preset and a duration.
    static std::int64_t EstimateBits(int preset, double seconds);
    static std::string SizeText(std::int64_t bits);
    static std::string TimeText(std::int64_t bits);

protected:
    bool initDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyPreset();
    void UpdateEstimate();
    void choose(int method);
    CLabelStatic* size_label_ = nullptr;
    CLabelStatic* time_label_ = nullptr;
};
