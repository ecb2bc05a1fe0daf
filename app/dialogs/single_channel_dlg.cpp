// The Single Channel dialog.
#include "app/dialogs/single_channel_dlg.h"

#include <QRadioButton>

#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Lets the user choose all channels or one of six, and keeps the choice as a code in m_nChannel,
// where 1 stands for all. CHANNEL_RADIOS and CHANNEL_CODES are parallel tables, so one index links
// a radio to its code. initDialog turns the operation's code into checked radios; after that each
// click updates m_nChannel at once. The operation is only read here, never changed.
const DialogTemplate& singleChannelTemplate() {
    // The two group boxes stand between "Single &Channel" and the six
    // channel radios, which form one group of their own.
    static const DialogTemplate t{
        CSingleChannelDlg::TEMPLATE_ID,
        "Single Channel",
        222,
        112,
        {
            {-1, ControlKind::GroupBox, "Channel Selection:", {7, 5, 152, 100}, 0},
            {CSingleChannelDlg::ID_ALL, ControlKind::RadioButton, "&All Channels", {14, 18, 80, 10}, 0},
            {CSingleChannelDlg::ID_SINGLE, ControlKind::RadioButton, "Single &Channel", {14, 32, 80, 10}, 0},
            {-1, ControlKind::GroupBox, "RGB", {22, 45, 62, 54}, 0},
            {-1, ControlKind::GroupBox, "HSB", {89, 45, 64, 54}, 0},
            {CSingleChannelDlg::ID_RED, ControlKind::RadioButton, "&Red", {28, 57, 50, 10}, 0},
            {CSingleChannelDlg::ID_GREEN, ControlKind::RadioButton, "&Green", {28, 70, 50, 10}, 0},
            {CSingleChannelDlg::ID_BLUE, ControlKind::RadioButton, "&Blue", {28, 83, 50, 10}, 0},
            {CSingleChannelDlg::ID_HUE, ControlKind::RadioButton, "&Hue", {95, 57, 54, 10}, 0},
            {CSingleChannelDlg::ID_SATURATION, ControlKind::RadioButton, "&Saturation", {95, 70, 54, 10}, 0},
            {CSingleChannelDlg::ID_BRIGHTNESS, ControlKind::RadioButton, "Bright&ness", {95, 83, 54, 10}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {166, 9, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {166, 27, 50, 14}, 0},
        },
    };
    return t;
}

}  // namespace

CSingleChannelDlg::CSingleChannelDlg(BRED_OP* operation, QWidget* parent)
    : platform::ui::Dialog(singleChannelTemplate(), parent), m_pOperation(operation) {
    onCommand(ID_ALL, [this] { allChannels(); });
    onCommand(ID_SINGLE, [this] { singleChannel(); });
    for (int i = 0; i < 6; ++i) {
        // Copied per pass and captured by value, because the handler runs long after the loop has
        // ended.
        const int code = CHANNEL_CODES[i];
        onCommand(CHANNEL_RADIOS[i], [this, code] { m_nChannel = code; });
    }
}

void CSingleChannelDlg::check(int id, bool checked) {
    if (auto* radio = controlAs<QRadioButton>(id)) radio->setChecked(checked);
}

// Disabling leaves the check mark in place, so singleChannel can find the earlier channel again
// after a spell on all channels.
void CSingleChannelDlg::enableChannels(bool enable) {
    for (int id : CHANNEL_RADIOS) {
        if (QWidget* radio = control(id)) radio->setEnabled(enable);
    }
}

bool CSingleChannelDlg::initDialog() {
    check(ID_SINGLE, true);
    enableChannels(true);
    if (m_pOperation) {
        m_nChannel = m_pOperation->SCPixelType();
        if (statusFailed()) {
            // The failure is dealt with here by falling back to all channels; left on the stack,
            // it could be mistaken for a later call's failure.
            clearError();
            m_nChannel = 1;
        }
    }
    // Stays 0 when the code matches no table entry, which selects all channels below.
    int radio = 0;
    for (int i = 0; i < 6; ++i) {
        if (CHANNEL_CODES[i] == m_nChannel) radio = CHANNEL_RADIOS[i];
    }
    if (radio != 0) {
        check(radio, true);
    } else {
        check(ID_ALL, true);
        // Red belongs to the other radio group, so ID_ALL stays checked. It gives singleChannel a
        // checked radio to find on the first switch to a single channel.
        check(ID_RED, true);
        enableChannels(false);
    }
    return true;
}

void CSingleChannelDlg::allChannels() {
    check(ID_ALL, true);
    enableChannels(false);
    m_nChannel = 1;
}

// Takes the code from whichever channel radio is still checked: after Blue, then all channels,
// coming back here restores Blue's code. With none checked, m_nChannel keeps its value.
void CSingleChannelDlg::singleChannel() {
    for (int i = 0; i < 6; ++i) {
        auto* radio = controlAs<QRadioButton>(CHANNEL_RADIOS[i]);
        if (radio && radio->isChecked()) {
            m_nChannel = CHANNEL_CODES[i];
            break;
        }
    }
    check(ID_SINGLE, true);
    enableChannels(true);
}
