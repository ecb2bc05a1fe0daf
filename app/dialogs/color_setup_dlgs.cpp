// The Monitor Setup and Printer Setup dialogs.
#include "app/dialogs/color_setup_dlgs.h"

#include <QAbstractButton>
#include <QComboBox>

#include "app/application/vitrel_app.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/model/session/session.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The radios' ids in the order OK reads them.
void radioIds(const CColorSetupDlg::Layout& layout, int out[4]) {
    // makeTemplate labels the radios by position in this array, so both branches must keep the
    // order perceptual, relative, saturation, absolute.
    if (layout.printer) {
        out[0] = CPrinterSetupDlg::ID_PERCEPTUAL, out[1] = CPrinterSetupDlg::ID_RELATIVE;
        out[2] = CPrinterSetupDlg::ID_SATURATION, out[3] = CPrinterSetupDlg::ID_ABSOLUTE;
    } else {
        out[0] = CMonitorSetupDlg::ID_PERCEPTUAL, out[1] = CMonitorSetupDlg::ID_RELATIVE;
        out[2] = CMonitorSetupDlg::ID_SATURATION, out[3] = CMonitorSetupDlg::ID_ABSOLUTE;
    }
}

// Both dialogs share one geometry and differ only in the texts and ids taken from the layout, so a
// change of position here moves the controls in both.
DialogTemplate makeTemplate(const CColorSetupDlg::Layout& layout) {
    int ids[4];
    radioIds(layout, ids);
    return DialogTemplate{
        layout.template_id,
        layout.caption,
        186,
        92,
        {
            {-1, ControlKind::Text, layout.label, {7, 9, 62, 8}, 0},
            {layout.combo_id, ControlKind::ComboBox, "", {72, 7, 50, 60}, 0},
            {-1, ControlKind::GroupBox, "Rendering:", {7, 24, 115, 62}, 0},
            {ids[0], ControlKind::RadioButton, "&Perceptual", {14, 36, 104, 10}, 0},
            {ids[1], ControlKind::RadioButton, "&Relative Colormetric", {14, 48, 104, 10}, 0},
            {ids[2], ControlKind::RadioButton, "&Saturation", {14, 60, 104, 10}, 0},
            {ids[3], ControlKind::RadioButton, "&Absolute Colormetric", {14, 72, 104, 10}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {129, 7, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {129, 24, 50, 14}, 0},
        },
    };
}

// The fifth value is the radio checked for a stored intent of 0, and the final flag selects the
// printer's ids and settings throughout the class.
const CColorSetupDlg::Layout MONITOR = {CMonitorSetupDlg::TEMPLATE_ID, "Monitor Setup", "&Monitor Profile :",
                                        CMonitorSetupDlg::ID_PROFILE, CMonitorSetupDlg::ID_PERCEPTUAL, false};
const CColorSetupDlg::Layout PRINTER = {CPrinterSetupDlg::TEMPLATE_ID, "Printer Setup", "Printer Pro&file :",
                                        CPrinterSetupDlg::ID_PROFILE, CPrinterSetupDlg::ID_PERCEPTUAL, true};

const DialogTemplate& monitorTemplate() {
    static const DialogTemplate t = makeTemplate(MONITOR);
    return t;
}
const DialogTemplate& printerTemplate() {
    static const DialogTemplate t = makeTemplate(PRINTER);
    return t;
}

// The settings when there is no application (a dialog made on its own).
app::application::AppSettings& fallbackSettings() {
    // One object for the whole process, so values confirmed in one such dialog are still there
    // when the next one opens.
    static app::application::AppSettings settings;
    return settings;
}

// Looked up on every call, so nothing holds on to the settings of an application that has gone.
app::application::AppSettings& settings() {
    auto* app = app::application::theApp();
    return app ? app->settings() : fallbackSettings();
}

}  // namespace

// The base class is built before layout_, so the template has to be chosen from the parameter. The
// combo is filled here because initDialog selects one of its items by index.
CColorSetupDlg::CColorSetupDlg(const Layout& layout, QWidget* parent)
    : platform::ui::Dialog(layout.printer ? printerTemplate() : monitorTemplate(), parent), layout_(layout) {
    if (auto* combo = controlAs<QComboBox>(layout_.combo_id)) {
        for (const char* item : {"#1", "#2", "#3", "#4"}) combo->addItem(QString::fromLatin1(item));
    }
}

CMonitorSetupDlg::CMonitorSetupDlg(QWidget* parent) : CColorSetupDlg(MONITOR, parent) {}
CPrinterSetupDlg::CPrinterSetupDlg(QWidget* parent) : CColorSetupDlg(PRINTER, parent) {}

// Returns a reference into the settings, used both to read at opening and to write on OK.
std::int16_t& CColorSetupDlg::storedProfile() const {
    return layout_.printer ? settings().cmyk_profile : settings().rgb_profile;
}

std::int32_t& CColorSetupDlg::storedIntent() const {
    return layout_.printer ? settings().cmyk_intent : settings().rgb_intent;
}

bool CColorSetupDlg::initDialog() {
    m_nProfile = storedProfile();
    m_nIntent = storedIntent();
    // A negative value is kept for the monitor but replaced for the printer: -1 becomes 1046
    // there, while the monitor dialog opens with no radio checked.
    if (m_nIntent == 0 || (layout_.printer && m_nIntent < 0)) m_nIntent = layout_.first_radio;
    if (auto* combo = controlAs<QComboBox>(layout_.combo_id)) combo->setCurrentIndex(m_nProfile);
    // Recorded after the replacement above. A stored 0 shown as 1040 is then compared with 1040 on
    // OK and does not count as a change.
    opened_profile_ = m_nProfile;
    opened_intent_ = m_nIntent;
    int ids[4];
    radioIds(layout_, ids);
    for (int id : ids) {
        if (auto* radio = controlAs<QAbstractButton>(id)) {
            // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is
            // lifted while each state is set and restored afterwards.
            radio->setAutoExclusive(false);
            radio->setChecked(id == m_nIntent);
            radio->setAutoExclusive(true);
        }
    }
    return true;
}

void CColorSetupDlg::ok() {
    auto* combo = controlAs<QComboBox>(layout_.combo_id);
    m_nProfile = combo ? combo->currentIndex() : m_nProfile;
    int ids[4];
    radioIds(layout_, ids);
    // Stays 0 when no radio is checked. A stored monitor intent of -1, confirmed without a choice,
    // is therefore saved as 0, and the next opening shows the first radio.
    m_nIntent = 0;
    for (int id : ids) {
        auto* radio = controlAs<QAbstractButton>(id);
        if (radio && radio->isChecked()) {
            m_nIntent = id;
            break;
        }
    }
    // Unchanged is what the dialog showed: a stored default intent of 0
    // shown as "&Perceptual" and confirmed is no change.
    if (m_nProfile != opened_profile_ || m_nIntent != opened_intent_) {
        // The settings are changed before savePreferences, which would otherwise write the old
        // values. Without a session the change stays in memory only.
        storedProfile() = static_cast<std::int16_t>(m_nProfile);
        storedIntent() = m_nIntent;
        if (theSession) {
            theSession->savePreferences();
            endCommandIfEngineFailed();
        }
    }
    platform::ui::Dialog::ok();
}
