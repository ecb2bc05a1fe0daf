/*
 * Lets the user pick an encoding preset and a way of sending, and leaves both in public members.
 * m_TempFileName and m_Duration have to be set before initDialog runs, because the labels are
 * first filled from them there. A preset change stores m_Preset, refreshes the size and time
 * labels, then copies that preset's row into the encoding members. The two sending buttons end the
 * dialog through choose().
 */
#include "deliver/dialogs/deliver_method_dlg.h"

#include <QPainter>
#include <QRadioButton>

#include <cstdio>

#include "deliver/entry/zpdeliver_module.h"
#include "moviemaker/controls/state_bitmap_button.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

const DialogTemplate& methodTemplate() {
    static const DialogTemplate t{
        CDeliverMethodDlg::TEMPLATE_ID,
        "Select Email Method",
        280,
        280,
        {
            {CDeliverMethodDlg::ID_PRESET0, ControlKind::RadioButton, "Small (modem)", {32, 67, 100, 10}, 0},
            {CDeliverMethodDlg::ID_PRESET0 + 1, ControlKind::RadioButton, "Medium", {32, 78, 100, 10}, 0},
            {CDeliverMethodDlg::ID_PRESET0 + 2, ControlKind::RadioButton, "Large (broadband)", {32, 89, 100, 10}, 0},
            {CDeliverMethodDlg::ID_NAME, ControlKind::Text, "", {171, 60, 105, 14}, 0},
            {CDeliverMethodDlg::ID_SIZE, ControlKind::Text, "", {155, 75, 110, 10}, 0},
            {CDeliverMethodDlg::ID_TIME, ControlKind::Text, "", {188, 91, 90, 16}, 0},
            {CDeliverMethodDlg::ID_SERVER, ControlKind::Icon, "", {22, 244, 60, 17}, 0},
            {CDeliverMethodDlg::ID_EMAIL, ControlKind::Icon, "", {196, 244, 60, 17}, 0},
            {CDeliverMethodDlg::ID_CLOSE, ControlKind::Icon, "", {150, 239, 60, 17}, 0},
        },
    };
    return t;
}

struct Preset {
    int width, height, bit_rate;
    double frame_rate;
    int sample_rate, channels;
    std::int64_t estimate_bits;
};

// In each row the last figure equals bit_rate plus sample_rate, as in 16000 + 10200 = 26200. It is
// stored, not computed, so changing either rate leaves the estimate as it was.
constexpr Preset PRESETS[3] = {
    {176, 144, 16000, 15.0, 10200, 1, 26200},
    {320, 240, 80000, 15.0, 16000, 1, 96000},
    {320, 240, 189000, 30.0, 32000, 1, 221000},
};

// Gives null when SetUp fails, after deleting the label, so callers test the result before using
// it.
CLabelStatic* whiteLabel(QWidget* dialog, int id) {
    auto* label = new CLabelStatic;
    if (!label->SetUp(id, dialog)) {
        delete label;
        return nullptr;
    }
    label->m_TextColor = QColor(255, 255, 255);
    label->m_bWordWrap = true;
    label->SetFont(13, "Tahoma");
    return label;
}

}  // namespace

CDeliverMethodDlg::CDeliverMethodDlg(QWidget* parent) : platform::ui::Dialog(methodTemplate(), parent) {
    for (int i = 0; i < 3; ++i)
        onCommand(ID_PRESET0 + i, [this, i] {
            // Both calls below read m_Preset, so it has to be set first.
            m_Preset = i;
            UpdateEstimate();
            ApplyPreset();
        });
    onCommand(ID_EMAIL, [this] { choose(0); });
    onCommand(ID_SERVER, [this] { choose(1); });
    onCommand(ID_CLOSE, [this] { cancel(); });
}

std::int64_t CDeliverMethodDlg::EstimateBits(int preset, double seconds) {
    // The range test keeps the index inside PRESETS. Preset 1 for 60 seconds gives 96000 x 60 =
    // 5,760,000 bits.
    const std::int64_t rate = preset >= 0 && preset < 3 ? PRESETS[preset].estimate_bits : 128000;
    return static_cast<std::int64_t>(static_cast<double>(rate) * seconds);
}

std::string CDeliverMethodDlg::SizeText(std::int64_t bits) {
    char text[64];
    // The divisor is 8 x 1024 x 1024, so 5,760,000 bits print as 0.687MB.
    std::snprintf(text, sizeof text, "%.3fMB", static_cast<double>(bits) / 8388608.0);
    return text;
}

std::string CDeliverMethodDlg::TimeText(std::int64_t bits) {
    char text[96];
    // Whole seconds, the fraction dropped; 201,600,000 below is 56,000 x 3,600, one hour's bits.
    // 5,760,000 bits give 102 seconds, printed as 0:01:42.
    const std::int64_t seconds = bits / 56000;
    std::snprintf(text, sizeof text, "%d:%02d:%02d (at 56Kbps modem)", static_cast<int>(bits / 201600000),
                  static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
    return text;
}

bool CDeliverMethodDlg::initDialog() {
    DeliverResources scope;
    (new CStateBitmapButton)->SetUp(this, ID_SERVER, 1018, 1017, 1016, 1015, 33, 397);
    (new CStateBitmapButton)->SetUp(this, ID_EMAIL, 1008, 1007, 1006, 1005, 294, 397);
    (new CStateBitmapButton)->SetUp(this, ID_CLOSE, 1013, 1012, 1011, 1019, 225, 388);
    if (CLabelStatic* name = whiteLabel(this, ID_NAME)) {
        name->move(257, 98);
        name->setText(QString::fromStdString(m_TempFileName));
    }
    size_label_ = whiteLabel(this, ID_SIZE);
    if (size_label_) size_label_->move(233, 122);
    time_label_ = whiteLabel(this, ID_TIME);
    if (time_label_) time_label_->move(282, 148);
    // Replaces any preset stored before the dialog opened. The labels are created above because
    // UpdateEstimate skips null ones, which would leave them without text at the start.
    m_Preset = 1;
    UpdateEstimate();
    ApplyPreset();
    for (int i = 0; i < 3; ++i) {
        if (auto* radio = controlAs<QRadioButton>(ID_PRESET0 + i)) {
            radio->move(48, 109 + 18 * i);
            radio->setChecked(i == m_Preset);
        }
    }
    return true;
}

void CDeliverMethodDlg::ApplyPreset() {
    // Keeps the index inside PRESETS. UpdateEstimate still shows a figure for such a preset, from
    // the fallback rate.
    if (m_Preset < 0 || m_Preset >= 3) return;
    const Preset& p = PRESETS[m_Preset];
    m_Width = p.width;
    m_Height = p.height;
    m_BitRate = p.bit_rate;
    m_FrameRate = p.frame_rate;
    m_SampleRate = p.sample_rate;
    m_Channels = p.channels;
}

void CDeliverMethodDlg::UpdateEstimate() {
    const std::int64_t bits = EstimateBits(m_Preset, m_Duration);
    if (size_label_) size_label_->setText(QString::fromStdString(SizeText(bits)));
    if (time_label_) time_label_->setText(QString::fromStdString(TimeText(bits)));
}

void CDeliverMethodDlg::choose(int method) {
    // Stored before the dialog ends, so the method is in place once the caller regains control.
    m_Method = method;
    endDialog(platform::ui::ID_OK);
}

void CDeliverMethodDlg::paintEvent(QPaintEvent*) {
    DeliverResources scope;
    QPainter painter(this);
    // Filled first, so any part the bitmap does not cover stays grey.
    painter.fillRect(rect(), QColor(102, 102, 102));
    painter.drawPixmap(0, 0, platform::ui::loadBitmap(IDB_METHOD_BACKGROUND));
}
