/*
 * Builds the modal preference sheet and carries the settings into it and back. OnFilePreference
 * creates a sheet, FillPreferenceSheet copies the stored values into the pages' fields and calls
 * Show on each page, and ApplyPreferenceSheet writes the fields back only after the dialog was
 * accepted. A page holds its state twice, in plain fields and in controls: Show copies fields to
 * controls, Validate copies controls to fields and may refuse, and OnDefault sets fields and then
 * calls Show. The sheet's accept runs Validate page by page and closes only when none refuses, so
 * the fields are current before they are applied.
 */
#include "moviemaker/preferences/preference_sheet.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/zephyra_module.h"
#include "moviemaker/preferences/zephyra_preferences.h"
#include "platform/profile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

namespace moviemaker {

namespace ui = platform::ui;
using ui::ControlKind;

namespace {

// Every page template uses this one size. The sheet relies on that when it measures only the
// General page to size its tab control.
constexpr int PAGE_WIDTH = 170;  // dialog units
constexpr int PAGE_HEIGHT = 124;
constexpr float FLOAT_MAX = 3.402823466e38f;

// Builds one control entry from loose numbers in dialog units. Captions, group boxes and unit
// texts get id -1 because no code here looks them up; a control that is read, written or connected
// needs its own id.
ui::ControlTemplate ctl(int id, ControlKind kind, const char* text, int x, int y, int w, int h,
                        std::uint32_t style = 0) {
    return ui::ControlTemplate{id, kind, text, ui::DialogRect{x, y, w, h}, style};
}
// Each page places this button at the same spot with the same id, which lets the CPreferencePage
// constructor connect it once for all pages.
ui::ControlTemplate defaultButton() {
    return ctl(IDC_PAGE_DEFAULT, ControlKind::PushButton, "&Default", 113, 104, 50, 14);
}

ui::DialogTemplate generalTemplate() {
    return {4242, "General", PAGE_WIDTH, PAGE_HEIGHT,
            {ctl(-1, ControlKind::GroupBox, "Help messages", 7, 7, 156, 30),
             ctl(4094, ControlKind::CheckBox, "&Show", 16, 19, 120, 10),
             ctl(-1, ControlKind::GroupBox, "Original video sound", 7, 44, 156, 30),
             ctl(4095, ControlKind::CheckBox, "&Mute", 16, 56, 120, 10), defaultButton()}};
}

// Shared by the ASF and e-mail pages, which differ only in template id, caption and choice names.
// Both use the ids 4051 to 4054; a lookup starts from the page itself, so the two sets do not mix.
ui::DialogTemplate bitrateTemplate(int id, const char* caption, const char* names[4]) {
    return {id, caption, PAGE_WIDTH, PAGE_HEIGHT,
            {ctl(-1, ControlKind::GroupBox, "Bit rate", 7, 7, 156, 78),
             ctl(4051, ControlKind::RadioButton, names[0], 16, 20, 92, 10),
             ctl(4052, ControlKind::RadioButton, names[1], 16, 36, 92, 10),
             ctl(4053, ControlKind::RadioButton, names[2], 16, 52, 92, 10),
             ctl(4054, ControlKind::RadioButton, names[3], 16, 68, 92, 10),
             ctl(-1, ControlKind::Text, "512 kbps", 112, 20, 45, 10),
             ctl(-1, ControlKind::Text, "256 kbps", 112, 36, 45, 10),
             ctl(-1, ControlKind::Text, "128 kbps", 112, 52, 45, 10),
             ctl(-1, ControlKind::Text, "56 kbps", 112, 68, 45, 10), defaultButton()}};
}

ui::DialogTemplate aviTemplate() {
    return {4238, "AVI", PAGE_WIDTH, PAGE_HEIGHT,
            {ctl(-1, ControlKind::GroupBox, "Compressor", 7, 7, 156, 70),
             ctl(4090, ControlKind::RadioButton, "Motion - JPEG", 16, 19, 170, 10),
             ctl(4088, ControlKind::RadioButton, "Cinepak Codec by Radius", 16, 33, 170, 10),
             ctl(4089, ControlKind::RadioButton, "Microsoft Video 1", 16, 47, 170, 10),
             ctl(4091, ControlKind::RadioButton, "Full Frames (Uncompressed)", 16, 61, 170, 10),
             ctl(-1, ControlKind::Text, "&Quality:", 16, 86, 40, 10),
             ctl(4092, ControlKind::Edit, "", 58, 84, 34, 12),
             ctl(4072, ControlKind::PushButton, "&Options...", 7, 104, 50, 14), defaultButton()}};
}

ui::DialogTemplate stillTemplate() {
    return {4223, "Photo", PAGE_WIDTH, PAGE_HEIGHT,
            {ctl(-1, ControlKind::Text, "D&uration of each photo:", 7, 12, 90, 10),
             ctl(4069, ControlKind::Edit, "", 96, 10, 28, 12),
             ctl(-1, ControlKind::Text, "seconds", 138, 12, 32, 10), defaultButton()}};
}

ui::DialogTemplate soundTemplate() {
    return {4239, "Sound", PAGE_WIDTH, PAGE_HEIGHT,
            {ctl(-1, ControlKind::GroupBox, "Sample rate", 7, 4, 76, 48),
             ctl(4074, ControlKind::RadioButton, "&8 kHz", 13, 14, 64, 10),
             ctl(4075, ControlKind::RadioButton, "&22.05 kHz", 13, 26, 64, 10),
             ctl(4076, ControlKind::RadioButton, "&44.1 kHz", 13, 38, 64, 10),
             ctl(-1, ControlKind::GroupBox, "Channels", 89, 4, 76, 48),
             ctl(4077, ControlKind::RadioButton, "&Mono", 95, 14, 64, 10),
             ctl(4078, ControlKind::RadioButton, "&Stereo", 95, 26, 64, 10),
             ctl(-1, ControlKind::GroupBox, "Effect sound", 7, 56, 76, 44),
             ctl(-1, ControlKind::Text, "Max:", 13, 70, 22, 10),
             ctl(4079, ControlKind::Edit, "", 36, 68, 30, 12),
             ctl(-1, ControlKind::Text, "Min:", 13, 85, 22, 10),
             ctl(4082, ControlKind::Edit, "", 36, 83, 30, 12),
             ctl(-1, ControlKind::GroupBox, "Music", 89, 56, 76, 44),
             ctl(-1, ControlKind::Text, "Max:", 95, 70, 22, 10),
             ctl(4084, ControlKind::Edit, "", 118, 68, 30, 12),
             ctl(-1, ControlKind::Text, "Min:", 95, 85, 22, 10),
             ctl(4086, ControlKind::Edit, "", 118, 83, 30, 12), defaultButton()}};
}

const char* ASF_NAMES[4] = {"&Best", "&High", "&Medium", "&Low (for e-mail)"};
const char* EMAIL_NAMES[4] = {"&Best quality", "&High quality", "&Medium quality", "&Low quality"};
// Parallel to ASF_IDS and to the rows of the bit rate template: index 0 is the top row. A page's
// choice is an index into these arrays, so their orders must change together.
constexpr int BITRATES[4] = {512000, 256000, 128000, 64000};
constexpr int ASF_IDS[4] = {4051, 4052, 4053, 4054};
// The position in this array is the compressor number kept in the preferences, and it also selects
// the text in OnOptions. The ids are not in ascending order, so sorting them would change what a
// stored number means.
constexpr int AVI_IDS[4] = {4090, 4088, 4089, 4091};
constexpr int RATE_IDS[3] = {4074, 4075, 4076};
constexpr int RATES[3] = {8000, 22050, 44100};

// Range ends as the framework's validation shows them: doubles with 15
// significant digits, floats with 6.
QString gText(double value) { return QString::number(value, 'g', 15); }
// Six digits hide the float's rounding error: 0.2f widened to double would show as
// 0.200000002980232 with 15 digits, but shows as 0.2 here.
QString gText(float value) { return QString::number(static_cast<double>(value), 'g', 6); }

// The framework's range message; false.
bool refuse(const QString& lower, const QString& upper, QLineEdit* edit, bool integer) {
    ui::messageBox((integer ? QStringLiteral("Please enter an integer between %1 and %2.")
                            : QStringLiteral("Please enter a number between %1 and %2."))
                       .arg(lower, upper));
    // Selecting the whole text lets the user type the replacement at once. The false result lets a
    // Validate end with a plain return of this call.
    if (edit != nullptr) {
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

// Accepts the text only if all of it is a number: " 15 " gives 15, while an empty text and "1.5x"
// fail. On "1.5x" the value has already been overwritten with 1.5, so callers must use it only
// when the result is true.
bool parseDouble(const QString& text, double* value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(s.c_str(), &end);
    while (end != nullptr && *end == ' ') ++end;
    return end != nullptr && *end == '\0';
}

// Volumes are shown with one decimal, so 0.33 appears as 0.3. The sound page reads its fields back
// from this text, which makes the shown value the one that counts.
QString volumeText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return QString::fromLatin1(text);
}

}  // namespace

// --- CUpDown ---

CUpDown::CUpDown(int id, QWidget* parent) : QWidget(parent) {
    ui::setControlId(this, id);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        // The arrows take no keyboard focus, so a click on them leaves the cursor in the edit
        // field being stepped.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    QObject::connect(up_, &QToolButton::clicked, this, [this]() { step(1); });
    QObject::connect(down_, &QToolButton::clicked, this, [this]() { step(-1); });
}

// Reduces any direction to 1 or -1 and does nothing while the widget is disabled or no handler is
// set. The owner's onStep does the arithmetic and the range check; this widget holds no value.
void CUpDown::step(int direction) {
    if (isEnabled() && onStep) onStep(direction > 0 ? 1 : -1);
}

// --- CPreferencePage ---

CPreferencePage::CPreferencePage(const ui::DialogTemplate& page_template)
    : template_id_(page_template.id), caption_(QString::fromStdString(page_template.caption)) {
    setFont(ui::dialogFont());
    setFixedSize(ui::unitsToPixelsX(page_template.width), ui::unitsToPixelsY(page_template.height));
    ui::buildControls(this, page_template);
    if (auto* button = controlAs<QAbstractButton>(IDC_PAGE_DEFAULT)) {
        // The virtual OnDefault is called on the click, long after construction, so it reaches the
        // derived page's version. Calling it directly in this constructor would not.
        QObject::connect(button, &QAbstractButton::clicked, this, [this]() { OnDefault(); });
    }
}

QWidget* CPreferencePage::control(int id) const { return ui::findControl(this, id); }

// Adds an arrow pair that the page owns as its parent. The rectangle is in dialog units like the
// templates, so it must be converted to pixels here; the pages place it against the right edge of
// its edit field.
CUpDown* CPreferencePage::addUpDown(int id, const ui::DialogRect& rect) {
    auto* up_down = new CUpDown(id, this);
    const ui::DialogRect px = ui::toPixels(rect);
    up_down->setGeometry(px.x, px.y, px.width, px.height);
    return up_down;
}

// A missing control, or one that is not a button, counts as not checked.
bool CPreferencePage::checked(int id) const {
    const auto* button = controlAs<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void CPreferencePage::setChecked(int id, bool on) {
    if (auto* button = controlAs<QAbstractButton>(id)) button->setChecked(on);
}

// Returns the position of the checked button, or the caller's fallback when none is checked. Pages
// pass their current field as the fallback, so an empty group leaves the setting as it was.
int CPreferencePage::checkedIndex(const int (&ids)[4], int otherwise) const {
    for (int i = 0; i < 4; ++i) {
        if (checked(ids[i])) otherwise = i;
    }
    return otherwise;
}

// Checks the button at index and clears the others. An index outside 0 to 3 would select nothing,
// so callers have to bring stored numbers into range first.
void CPreferencePage::checkIndex(const int (&ids)[4], int index) {
    for (int i = 0; i < 4; ++i) setChecked(ids[i], i == index);
}

// --- General ---

CSetupGeneralPage::CSetupGeneralPage() : CPreferencePage(generalTemplate()) {}

void CSetupGeneralPage::Show() {
    setChecked(4094, show != 0);
    setChecked(4095, mute != 0);
}

bool CSetupGeneralPage::Validate() {
    show = checked(4094) ? 1 : 0;
    mute = checked(4095) ? 1 : 0;
    return true;
}

// Changes only this page's fields and controls. The stored preferences follow when the sheet is
// accepted, so Cancel still undoes a press of Default.
void CSetupGeneralPage::OnDefault() {
    show = 1;
    mute = 0;
    Show();
}

// --- ASF (and Email) ---

CSetupASFPage::CSetupASFPage() : CPreferencePage(bitrateTemplate(4214, "ASF", ASF_NAMES)) {}

CSetupEmailPage::CSetupEmailPage() : CSetupASFPage(bitrateTemplate(4243, "Email", EMAIL_NAMES)) {}

// Compares in whole thousands, so 128400 matches 128000 and gives choice 2. A rate that matches no
// entry, such as 300000, falls back to choice 1, and GetBitrate then reports 256000.
void CSetupASFPage::SetBitrate(int bitrate) {
    choice = 1;
    for (int i = 0; i < 4; ++i) {
        if (bitrate / 1000 == BITRATES[i] / 1000) choice = i;
    }
}

// The clamp keeps the array access in bounds if choice was set from outside to something other
// than 0 to 3.
int CSetupASFPage::GetBitrate() const { return BITRATES[std::clamp(choice, 0, 3)]; }

void CSetupASFPage::Show() {
    checkIndex(ASF_IDS, choice);
}

bool CSetupASFPage::Validate() {
    choice = checkedIndex(ASF_IDS, choice);
    return true;
}

void CSetupASFPage::OnDefault() {
    choice = 1;
    Show();
}

// --- AVI ---

CSetupAVIPage::CSetupAVIPage() : CPreferencePage(aviTemplate()) {
    CUpDown* up_down = addUpDown(4093, {92, 84, 10, 12});
    up_down->onStep = [this](int direction) {
        auto* edit = controlAs<QLineEdit>(4092);
        // Text that is not a whole number counts as 0, so one step up from it gives 1. From 75 a
        // step gives 76 or 74, and the ends 0 and 100 hold.
        const int value = std::clamp(edit->text().trimmed().toInt() + direction, 0, 100);
        edit->setText(QString::number(value));
    };
    for (int id : AVI_IDS) {
        if (auto* button = controlAs<QAbstractButton>(id)) {
            // Changing the selection toggles two buttons, the old and the new one, so this runs
            // twice. RefreshQuality reads the current state instead of the signal's argument, so
            // the order of the two does not matter.
            QObject::connect(button, &QAbstractButton::toggled, this, [this]() { RefreshQuality(); });
        }
    }
    if (auto* options = controlAs<QAbstractButton>(4072)) {
        QObject::connect(options, &QAbstractButton::clicked, this, [this]() { OnOptions(); });
    }
}

// The quality field and its arrows are usable only while button 4089, compressor number 2, is
// checked. Show calls this as well, because setting a button to the state it already has sends no
// toggled signal.
void CSetupAVIPage::RefreshQuality() {
    const bool on = checked(4089);
    if (QWidget* edit = control(4092)) edit->setEnabled(on);
    if (QWidget* up_down = control(4093)) up_down->setEnabled(on);
}

void CSetupAVIPage::Show() {
    checkIndex(AVI_IDS, compressor);
    controlAs<QLineEdit>(4092)->setText(QString::number(quality));
    RefreshQuality();
}

bool CSetupAVIPage::Validate() {
    compressor = checkedIndex(AVI_IDS, compressor);
    auto* edit = controlAs<QLineEdit>(4092);
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    // Only whole numbers from 0 to 100 pass: "75" is taken, while "75.5", "101" and an empty field
    // bring up the range message. The old quality stays until the new one has passed.
    if (!ok || value < 0 || value > 100) return refuse(QStringLiteral("0"), QStringLiteral("100"), edit, true);
    quality = value;
    return true;
}

void CSetupAVIPage::OnDefault() {
    compressor = 0;
    quality = 75;
    Show();
}

void CSetupAVIPage::OnOptions() {
    static const char* const ENCODERS[4] = {
        "Motion JPEG: FFmpeg encoder mjpeg, quality scale 3",
        "Cinepak Codec by Radius: FFmpeg encoder cinepak (sides rounded down to multiples of 4)",
        "Microsoft Video 1: FFmpeg encoder msvideo1 (sides rounded down to multiples of 4; its quality is fixed)",
        "Full Frames (Uncompressed): FFmpeg encoder rawvideo, 24-bit BGR"};
    // Reads the buttons rather than the compressor field, which is updated only in Validate, so
    // the message describes what is selected at this moment.
    const int chosen = checkedIndex(AVI_IDS, compressor);
    ui::messageBox(QString::fromLatin1(ENCODERS[chosen]), ui::MessageButtons::Ok, QStringLiteral("AVI Setup"));
}

// --- Photo ---

CSetupStillPage::CSetupStillPage() : CPreferencePage(stillTemplate()) {
    CUpDown* up_down = addUpDown(4070, {124, 10, 10, 12});
    up_down->onStep = [this](int direction) {
        auto* edit = controlAs<QLineEdit>(4069);
        double value = 0.0;
        // If the text cannot be read, the step starts from the last stored duration instead of 0.
        // With 15 stored and the field emptied, one step up gives 16.
        if (!parseDouble(edit->text(), &value)) value = duration;
        value = std::clamp(value + direction, 0.0, static_cast<double>(FLOAT_MAX));
        duration = value;
        edit->setText(QString::number(static_cast<long long>(value)));
    };
}

void CSetupStillPage::Show() {
    controlAs<QLineEdit>(4069)->setText(QString::number(static_cast<long long>(duration)));
}

bool CSetupStillPage::Validate() {
    auto* edit = controlAs<QLineEdit>(4069);
    double value = 0.0;
    // The order matters: the range is tested only after the text was read as a number. Zero is
    // allowed, and duration is changed only when all three tests pass.
    if (!parseDouble(edit->text(), &value) || value < 0.0 || value > FLOAT_MAX) {
        return refuse(QStringLiteral("0"), gText(static_cast<double>(FLOAT_MAX)), edit, false);
    }
    duration = value;
    return true;
}

void CSetupStillPage::OnDefault() {
    duration = 15.0;
    Show();
}

// --- Sound ---

CSetupSoundPage::CSetupSoundPage() : CPreferencePage(soundTemplate()) {
    // Each row pairs an arrow control with its edit field and gives the arrows' left and top in
    // dialog units. The x of 66 is the edit's left, 36, plus its width, 30; likewise 118 + 30 =
    // 148.
    const struct {
        int up_down, edit, x, y;
    } arrows[] = {{4080, 4079, 66, 68}, {4083, 4082, 66, 83}, {4085, 4084, 148, 68}, {4087, 4086, 148, 83}};
    for (const auto& a : arrows) {
        // The lambda needs its own copy of the id, because the array and the loop variable are
        // gone when the constructor returns and the arrows are clicked later.
        const int edit = a.edit;
        addUpDown(a.up_down, {a.x, a.y, 10, 12})->onStep = [this, edit](int direction) { stepVolume(edit, direction); };
        if (auto* line = controlAs<QLineEdit>(edit)) {
            // textEdited is sent for typing but not for setText, so the texts written by Show and
            // stepVolume do not call readBack again from inside those methods.
            QObject::connect(line, &QLineEdit::textEdited, this, [this]() { readBack(); });
        }
    }
    Show();
}

// Copies every control of the page into its fields. An edit whose text is not a number keeps its
// old field value, which tolerates a field that is empty halfway through typing; Validate
// therefore has to check the texts again. No range is enforced here.
void CSetupSoundPage::readBack() {
    const struct {
        int id;
        float* value;
    } edits[] = {{4079, &effectMax}, {4082, &effectMin}, {4084, &musicMax}, {4086, &musicMin}};
    for (const auto& e : edits) {
        double value = 0.0;
        if (parseDouble(controlAs<QLineEdit>(e.id)->text(), &value)) *e.value = static_cast<float>(value);
    }
    for (int i = 0; i < 3; ++i) {
        if (checked(RATE_IDS[i])) sampleRate = RATES[i];
    }
    stereo = checked(4078) ? 1 : 0;
}

// Moves one volume by 0.1 and keeps each pair in order: a maximum cannot go below its minimum nor
// above 1.0, and a minimum cannot go below 0.2 nor above its maximum. With a maximum of 1.0 and a
// minimum of 0.3, one step down on the maximum gives 0.9, and a step up on it changes nothing.
void CSetupSoundPage::stepVolume(int edit, int direction) {
    // The limits come from the other field of the pair, so all typed values must be in the fields
    // before they are used.
    readBack();
    const float delta = 0.1f * static_cast<float>(direction);
    float* value = nullptr;
    float lower = 0.2f, upper = 1.0f;
    switch (edit) {
    case 4079: value = &effectMax; lower = effectMin; break;
    case 4082: value = &effectMin; upper = effectMax; break;
    case 4084: value = &musicMax; lower = musicMin; break;
    default: value = &musicMin; upper = musicMax; break;
    }
    *value = std::clamp(*value + delta, lower, upper);
    controlAs<QLineEdit>(edit)->setText(volumeText(*value));
}

void CSetupSoundPage::Show() {
    bool found = false;
    for (int i = 0; i < 3; ++i) {
        if (sampleRate == RATES[i]) found = true;
    }
    // A sample rate outside the table, such as 11025, selects the middle button, 22050.
    for (int i = 0; i < 3; ++i) setChecked(RATE_IDS[i], found ? sampleRate == RATES[i] : i == 1);
    setChecked(4077, stereo == 0);
    setChecked(4078, stereo != 0);
    controlAs<QLineEdit>(4079)->setText(volumeText(effectMax));
    controlAs<QLineEdit>(4082)->setText(volumeText(effectMin));
    controlAs<QLineEdit>(4084)->setText(volumeText(musicMax));
    controlAs<QLineEdit>(4086)->setText(volumeText(musicMin));
    // Brings the fields in line with what is now shown. A stored volume of 0.33 becomes 0.3 and an
    // unlisted sample rate becomes 22050, so accepting the untouched sheet saves those values.
    readBack();
}

bool CSetupSoundPage::Validate() {
    readBack();
    // readBack silently keeps the old value for an unreadable text, so this pass is what stops the
    // user from accepting a cleared or mistyped field.
    for (int id : {4079, 4082, 4084, 4086}) {
        double value = 0.0;
        if (!parseDouble(controlAs<QLineEdit>(id)->text(), &value)) {
            ui::messageBox(QStringLiteral("Please enter a number."));
            return false;
        }
    }
    // The limits depend on each other, and the first failing row is reported. With a maximum of
    // 0.3 and a minimum of 0.5 the maximum is refused first, with the range 0.5 to 1. The values
    // are floats, so a typed 0.2 equals the limit 0.2f exactly and passes.
    const struct {
        int id;
        float value, lower, upper;
    } checks[] = {{4079, effectMax, effectMin, 1.0f},
                  {4082, effectMin, 0.2f, effectMax},
                  {4084, musicMax, musicMin, 1.0f},
                  {4086, musicMin, 0.2f, musicMax}};
    for (const auto& c : checks) {
        if (c.value < c.lower || c.value > c.upper) {
            return refuse(gText(c.lower), gText(c.upper), controlAs<QLineEdit>(c.id), false);
        }
    }
    return true;
}

void CSetupSoundPage::OnDefault() {
    sampleRate = 22050;
    stereo = 0;
    effectMax = musicMax = 1.0f;
    effectMin = musicMin = 0.3f;
    Show();
}

// --- the sheet ---

CPreferenceSheet::CPreferenceSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(ZephyraString(IDS_PREFERENCE)));
    setFont(ui::dialogFont());
    setModal(true);
    tabs_ = new QTabWidget(this);
    ui::setControlId(tabs_, IDC_SHEET_TAB);
    // The five tabs stay in one row however narrow the sheet is made.
    tabs_->setUsesScrollButtons(false);
    tabs_->tabBar()->setElideMode(Qt::ElideNone);
    // The order here is the tab order, and accept validates in the same order. Each widget added
    // must be a CPreferencePage, or accept passes over it.
    for (CPreferencePage* page : std::initializer_list<CPreferencePage*>{&general, &asf, &avi, &still, &sound}) {
        tabs_->addTab(page, page->caption());
    }
    // The tab control holds the largest page; four buttons of 50 x 14 units
    // along the bottom, right aligned under it; the wider of the two makes
    // the sheet's width.
    const QSize page = general.size();
    const int w = ui::unitsToPixelsX(50), h = ui::unitsToPixelsY(14), gap = ui::unitsToPixelsX(4);
    tabs_->move(7, 7);
    tabs_->resize(std::max(page.width() + 4, 4 * w + 3 * gap), page.height() + tabs_->tabBar()->sizeHint().height() + 4);
    // Qt's bottom() and right() give the last pixel inside the rectangle, so 1 is added to get the
    // edge itself; the 7 is the same margin as at the top and left.
    const int top = tabs_->geometry().bottom() + 1 + 7;
    const int right = tabs_->geometry().right() + 1;
    const struct {
        QPushButton** button;
        int id;
        const char* text;
    } buttons[] = {{&ok_, ui::ID_OK, "OK"}, {&cancel_, ui::ID_CANCEL, "Cancel"}, {&apply_, ID_APPLY_NOW, "&Apply"},
                   {&help_, ID_HELP, "Help"}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(buttons[i].text), this);
        ui::setControlId(b, buttons[i].id);
        // Counts back from the right edge: button 3 starts at right - w, and button 0 at right -
        // 4w - 3gap, which is the tab control's left edge when the four buttons set its width.
        b->setGeometry(right - (4 - i) * w - (3 - i) * gap, top, w, h);
        *buttons[i].button = b;
    }
    ok_->setDefault(true);
    apply_->setEnabled(false);
    QObject::connect(ok_, &QPushButton::clicked, this, [this]() { accept(); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this]() { reject(); });
    setFixedSize(right + 7, top + h + 7);
}

// Gives the button for a control id, or null for an unknown id. Apply and Help are still returned
// after firstShow has hidden them.
QPushButton* CPreferenceSheet::button(int id) const {
    switch (id) {
    case ui::ID_OK: return ok_;
    case ui::ID_CANCEL: return cancel_;
    case ID_APPLY_NOW: return apply_;
    case ID_HELP: return help_;
    default: return nullptr;
    }
}

void CPreferenceSheet::showEvent(QShowEvent* event) {
    // A dialog can be shown more than once, but firstShow subtracts from the current sizes, so a
    // second run would shrink the sheet again.
    if (!shown_) {
        shown_ = true;
        firstShow();
    }
    QDialog::showEvent(event);
}

// Hides Apply and Help, then narrows the sheet and moves OK and Cancel right into the freed space.
// With buttons 75 pixels wide, a is 48: the sheet loses 48 pixels, the tab control 49, and both
// buttons move right by 75 + 48 - 10 = 113.
void CPreferenceSheet::firstShow() {
    apply_->hide();
    help_->hide();
    const int a = ok_->width() * 65 / 100;
    setFixedSize(width() - a, height());
    for (QPushButton* b : {ok_, cancel_}) b->move(b->geometry().right() + 1 + a - 10, b->y());
    tabs_->resize(tabs_->width() - (a + 1), tabs_->height());
    tabs_->setCurrentIndex(0);
}

// Stops at the first page that refuses, brings its tab to the front and leaves the dialog open.
// Pages before it have already updated their fields, which is harmless to the stored preferences
// because these are written only after acceptance.
void CPreferenceSheet::accept() {
    for (int i = 0; i < tabs_->count(); ++i) {
        auto* page = dynamic_cast<CPreferencePage*>(tabs_->widget(i));
        if (page != nullptr && !page->Validate()) {
            tabs_->setCurrentIndex(i);
            return;
        }
    }
    QDialog::accept();
}

// Sets all fields first and calls Show afterwards, since Show is what puts them into the controls.
// On the sound page Show also reads the controls back, so calling it before the fields are set
// would overwrite nothing useful and leave old values on display.
void FillPreferenceSheet(CPreferenceSheet& sheet, const ZephyraPreferences& v) {
    sheet.general.show = v.showUsher;
    sheet.general.mute = v.muteOriginal;
    sheet.asf.SetBitrate(v.bitrate);
    // The number is used as an index into four buttons and four texts, so a stored value outside 0
    // to 3 is moved to the nearest end.
    sheet.avi.compressor = std::clamp(v.aviComp, 0, 3);
    sheet.avi.quality = v.aviQuality;
    sheet.still.duration = v.stillRenderTime;
    sheet.sound.sampleRate = v.soundBandWidth;
    sheet.sound.stereo = v.soundIsStereo;
    sheet.sound.effectMax = v.soundMaxVolume;
    sheet.sound.effectMin = v.soundMinVolume;
    sheet.sound.musicMax = v.musicMaxVolume;
    sheet.sound.musicMin = v.musicMinVolume;
    for (CPreferencePage* page : std::initializer_list<CPreferencePage*>{&sheet.general, &sheet.asf, &sheet.avi,
                                                                         &sheet.still, &sheet.sound}) {
        page->Show();
    }
}

void ApplyPreferenceSheet(const CPreferenceSheet& sheet, ZephyraPreferences& v, const PreferenceTargets& targets) {
    // 1
    v.showUsher = sheet.general.show;
    // Writing 0 makes the gallery and effect tips appear again even if the user had dismissed
    // them. This happens on each accepted sheet with the tips switched on, not only when the
    // setting changes.
    if (v.showUsher != 0 && targets.profile != nullptr) {
        targets.profile->writeInt(PREFERENCE_SECTION, usherKey(USHER_TIP_GALLERY), 0);
        targets.profile->writeInt(PREFERENCE_SECTION, usherKey(USHER_TIP_EFFECT), 0);
    }
    // 2, 3
    v.muteOriginal = sheet.general.mute;
    v.aviComp = sheet.avi.compressor;
    v.aviQuality = sheet.avi.quality;
    v.bitrate = sheet.asf.GetBitrate();
    // 4
    if (std::fabs(sheet.still.duration - v.stillRenderTime) > 0.001) {
        v.stillRenderTime = sheet.still.duration;
        if (targets.document != nullptr) targets.document->UpdateStillDurations(v.stillRenderTime);
    }
    // 5
    if (sheet.sound.sampleRate != v.soundBandWidth || sheet.sound.stereo != v.soundIsStereo) {
        v.soundBandWidth = sheet.sound.sampleRate;
        v.soundIsStereo = sheet.sound.stereo;
    }
    // 6
    auto moved = [](float a, float b) { return std::fabs(a - b) > 0.001f; };
    // One moved volume is enough to store all four and refresh once. The tolerance of 0.001
    // absorbs float rounding and is far below the 0.1 step of the arrows.
    if (moved(sheet.sound.effectMax, v.soundMaxVolume) || moved(sheet.sound.effectMin, v.soundMinVolume) ||
        moved(sheet.sound.musicMax, v.musicMaxVolume) || moved(sheet.sound.musicMin, v.musicMinVolume)) {
        v.soundMaxVolume = sheet.sound.effectMax;
        v.soundMinVolume = sheet.sound.effectMin;
        v.musicMaxVolume = sheet.sound.musicMax;
        v.musicMinVolume = sheet.sound.musicMin;
        if (targets.refreshVolumes) targets.refreshVolumes();
    }
}

// Blocks until the sheet closes and returns the dialog result. The pages work on their own copies,
// so on Cancel the values and targets stay untouched.
int OnFilePreference(ZephyraPreferences& values, const PreferenceTargets& targets) {
    CPreferenceSheet sheet;
    FillPreferenceSheet(sheet, values);
    const int result = sheet.exec();
    if (result == QDialog::Accepted) ApplyPreferenceSheet(sheet, values, targets);
    return result;
}

}  // namespace moviemaker
