// CMonitorSetupDlg and CPrinterSetupDlg: "Monitor Setup" (template 6111,
// command 32920) and "Printer Setup" (template 6113, command 32921), each a
// colour profile ("#1".."#4") and a rendering intent kept in the program's
// "Apps" settings. Nothing in the program reads them: it does no colour
// management. Neither command is in a menu.
//
// 1. Opening: the combo shows the stored profile index; the radio whose id
//    the stored intent is, is checked; a stored intent of 0 (printer: 0 or
//    less) checks the first radio ("&Perceptual"); any other value checks
//    none.
// 2. OK: index := the combo's choice; intent := the id of the first checked
//    radio (0 when none). When either differs from what the dialog opened
//    with, both are stored and the preferences (with "Apps") written at
//    once; otherwise nothing is written (a stored 0 shown as the first
//    radio and confirmed stays 0). Cancel changes nothing.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

class CColorSetupDlg : public platform::ui::Dialog {
public:
    struct Layout {
        int template_id;
        const char* caption;
        const char* label;
        int combo_id;
        int first_radio;
        bool printer;
    };

    int DoModal() { return runModal(); }
    void ok() override;

    int m_nProfile = 0;
    int m_nIntent = -1;

protected:
    explicit CColorSetupDlg(const Layout& layout, QWidget* parent);
    bool initDialog() override;

private:
    std::int16_t& storedProfile() const;
    std::int32_t& storedIntent() const;

    Layout layout_;
    int opened_profile_ = 0;
    int opened_intent_ = 0;
};

class CMonitorSetupDlg : public CColorSetupDlg {
public:
    static constexpr int TEMPLATE_ID = 6111, COMMAND_ID = 32920, ID_PROFILE = 1039, ID_PERCEPTUAL = 1040,
                         ID_RELATIVE = 1042, ID_SATURATION = 1043, ID_ABSOLUTE = 1044;
    explicit CMonitorSetupDlg(QWidget* parent = nullptr);
};

class CPrinterSetupDlg : public CColorSetupDlg {
public:
    static constexpr int TEMPLATE_ID = 6113, COMMAND_ID = 32921, ID_PROFILE = 1045, ID_PERCEPTUAL = 1046,
                         ID_RELATIVE = 1047, ID_SATURATION = 1048, ID_ABSOLUTE = 1049;
    explicit CPrinterSetupDlg(QWidget* parent = nullptr);
};
