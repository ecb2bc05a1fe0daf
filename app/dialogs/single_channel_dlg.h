// CSingleChannelDlg: "Single Channel" (template 6326), where the user chooses
// whether an operation of a lens works on all channels or on one RGB or HSB
// channel. The main frame opens it for the operation selected in the
// Operation List (the palette's code 2002).
//
// Channel codes are pixel types: "&All Channels" (310) 1; "&Red" (312) 3,
// "&Green" (313) 4, "&Blue" (314) 5; "&Hue" (1005) 9, "&Saturation" (1006)
// 10, "Bright&ness" (1007) 11. "Single &Channel" (311) enables the six
// channel radios, "&All Channels" disables them.
//
// 1. Opening: "Single &Channel" checked and the six radios enabled; the
//    channel is the operation's; the radio of that code is checked. A code
//    none of the six checks "&All Channels" instead, "&Red" and disables the
//    six (the channel stays the operation's code).
// 2. "&All Channels": the six disabled, channel 1. "Single &Channel": the
//    first checked of 312, 313, 314, 1005, 1006, 1007 gives the channel (the
//    previous one stays when none is), the six enabled. Each channel radio
//    sets its code.
// 3. OK and Cancel end the dialog; the caller reads channel() after OK and
//    changes the operation itself.
//
// GUI thread only.
#pragma once

#include "platform/ui/dialog.h"

class BRED_OP;

class CSingleChannelDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6326;
    static constexpr int ID_ALL = 310, ID_SINGLE = 311, ID_RED = 312, ID_GREEN = 313, ID_BLUE = 314, ID_HUE = 1005,
                         ID_SATURATION = 1006, ID_BRIGHTNESS = 1007;
    static constexpr int CHANNEL_RADIOS[6] = {ID_RED, ID_GREEN, ID_BLUE, ID_HUE, ID_SATURATION, ID_BRIGHTNESS};
    static constexpr int CHANNEL_CODES[6] = {3, 4, 5, 9, 10, 11};

    // The operation answers its channel when the dialog opens (null: 1).
    explicit CSingleChannelDlg(BRED_OP* operation, QWidget* parent = nullptr);

    int DoModal() { return runModal(); }
    int channel() const { return m_nChannel; }

    BRED_OP* m_pOperation;
    int m_nChannel = 1;

protected:
    bool initDialog() override;

private:
    void check(int id, bool checked);
    void enableChannels(bool enable);
    void allChannels();
    void singleChannel();
};
