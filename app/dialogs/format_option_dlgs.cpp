// The BMP, bit-depth, Targa and TIFF option dialogs.
#include "app/dialogs/format_option_dlgs.h"

#include <QAbstractButton>
#include <QWidget>

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::ID_CANCEL;
using platform::ui::ID_OK;

// Lays out and runs four small option dialogs whose answers stay in public members until the
// caller reads them. Each constructor hands a fixed template to the base and wires the controls to
// lambdas that write the members. initDialog goes the other way, from members to controls, so a
// caller sets its values before running the dialog. The BMP, bit-depth and Targa dialogs save
// their opening values there and put them back in cancel. Apply reports to an optional host
// through notifyHost; the bit-depth and Targa dialogs do so only when a value differs from the
// last one applied.
const DialogTemplate& bmpTemplate() {
    using D = CBmpOptionDlg;
    // Built on the first call and shared by later dialogs. The group boxes carry -1 because no
    // code looks them up; a control that is read, checked or enabled needs its own ID.
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "BMP Option",
        214,
        120,
        {
            {-1, ControlKind::GroupBox, "File Format", {7, 4, 110, 70}, 0},
            {D::ID_WINDOWS, ControlKind::RadioButton, "&Windows (no compress)", {13, 16, 100, 10}, 0},
            {D::ID_WINDOWS_RLE, ControlKind::RadioButton, "Windows (&RLE compress)", {13, 30, 100, 10}, 0},
            {D::ID_OS2_1, ControlKind::RadioButton, "&OS2 version 1.x", {13, 44, 100, 10}, 0},
            {D::ID_OS2_2, ControlKind::RadioButton, "O&S2 version 2.x", {13, 58, 100, 10}, 0},
            {-1, ControlKind::GroupBox, "Bits Per Pixel", {122, 4, 84, 70}, 0},
            {D::ID_BITS_1, ControlKind::RadioButton, " &1 bit", {128, 16, 36, 10}, 0},
            {D::ID_BITS_4, ControlKind::RadioButton, " &4 bit", {128, 30, 36, 10}, 0},
            {D::ID_BITS_8, ControlKind::RadioButton, " &8 bit", {128, 44, 36, 10}, 0},
            {D::ID_BITS_16, ControlKind::RadioButton, "1&6 bit", {166, 16, 36, 10}, 0},
            {D::ID_BITS_24, ControlKind::RadioButton, "&24 bit", {166, 30, 36, 10}, 0},
            {D::ID_BITS_32, ControlKind::RadioButton, "&32 bit", {166, 44, 36, 10}, 0},
            {ID_OK, ControlKind::PushButton, "OK", {20, 96, 50, 14}, platform::ui::Default},
            {ID_CANCEL, ControlKind::PushButton, "Cancel", {82, 96, 50, 14}, 0},
            {ID_OPTION_APPLY, ControlKind::PushButton, "&Apply", {144, 96, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& bitDepthTemplate() {
    using D = CBitDepthDlg;
    // The radios must match DEPTH_BITS, which drives both their commands and their check marks: an
    // ID missing from that table gets neither.
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Dialog",
        160,
        84,
        {
            {-1, ControlKind::GroupBox, "BitsPerPixel", {7, 4, 90, 70}, 0},
            {D::ID_BITS_1, ControlKind::RadioButton, "&1", {15, 16, 60, 10}, 0},
            {D::ID_BITS_4, ControlKind::RadioButton, "&4", {15, 30, 60, 10}, 0},
            {D::ID_BITS_8, ControlKind::RadioButton, "&8", {15, 44, 60, 10}, 0},
            {D::ID_BITS_24, ControlKind::RadioButton, "&24", {15, 58, 60, 10}, 0},
            {ID_OK, ControlKind::PushButton, "OK", {104, 7, 50, 14}, platform::ui::Default},
            {ID_CANCEL, ControlKind::PushButton, "Cancel", {104, 25, 50, 14}, 0},
            {ID_OPTION_APPLY, ControlKind::PushButton, "&Apply", {104, 43, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& targaTemplate() {
    using D = CTargaOptionsDlg;
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Targa",
        180,
        96,
        {
            {-1, ControlKind::Text, "Save Targa RGB File Using:", {7, 6, 110, 9}, 0},
            {D::ID_BITS_16, ControlKind::RadioButton, "&16 bits", {15, 20, 60, 10}, 0},
            {D::ID_BITS_24, ControlKind::RadioButton, "&24 bits", {15, 34, 60, 10}, 0},
            {D::ID_BITS_32, ControlKind::RadioButton, "&32 bits", {15, 48, 60, 10}, 0},
            {-1, ControlKind::Frame, "", {7, 61, 110, 1}, 0},
            {D::ID_OVERLAY_ONLY, ControlKind::RadioButton, "&Overlay Only", {15, 64, 80, 10}, 0},
            {D::ID_WITH_BACKGROUND, ControlKind::RadioButton, "With &Background", {15, 78, 80, 10}, 0},
            {ID_OK, ControlKind::PushButton, "OK", {124, 7, 50, 14}, platform::ui::Default},
            {ID_CANCEL, ControlKind::PushButton, "Cancel", {124, 25, 50, 14}, 0},
            {ID_OPTION_APPLY, ControlKind::PushButton, "&Apply", {124, 43, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& tiffTemplate() {
    using D = CTiffOptionsDlg;
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "TIFF",
        214,
        120,
        {
            {-1, ControlKind::GroupBox, "Save as a TIFF file using:", {7, 4, 140, 110}, 0},
            {-1, ControlKind::Text, "Byte order:", {13, 16, 60, 9}, 0},
            {D::ID_MACINTOSH, ControlKind::RadioButton, "&Macintosh", {19, 28, 60, 10}, 0},
            {D::ID_PC, ControlKind::RadioButton, "&PC", {19, 40, 60, 10}, 0},
            {D::ID_LZW, ControlKind::CheckBox, "&LZW Compression", {13, 54, 90, 10}, 0},
            {-1, ControlKind::Text, "Save Lens as Path Data:", {13, 68, 120, 9}, 0},
            {D::ID_LENS_SELECTED, ControlKind::RadioButton, "&Save selected Lens/es", {19, 79, 120, 10}, 0},
            {D::ID_LENS_ALL, ControlKind::RadioButton, "Save all &Lenses", {19, 90, 120, 10}, 0},
            {D::ID_LENS_NONE, ControlKind::RadioButton, "Do &not save any Lenses", {19, 101, 120, 10}, 0},
            {ID_OK, ControlKind::PushButton, "OK", {156, 7, 50, 14}, platform::ui::Default},
            {ID_CANCEL, ControlKind::PushButton, "Cancel", {156, 25, 50, 14}, 0},
            {ID_OPTION_APPLY, ControlKind::PushButton, "&Apply", {156, 43, 50, 14}, 0},
        },
    };
    return t;
}

}  // namespace

// ----- the shared Apply rule

void CExportOptionDlg::initApply() {
    // The host is asked once, as the dialog opens, so playback that starts or stops later does not
    // change the button.
    enable(ID_OPTION_APPLY, hostPlaying());
    onCommand(ID_OPTION_APPLY, [this] { Apply(); });
}

void CExportOptionDlg::check(int id, bool on) {
    if (auto* button = controlAs<QAbstractButton>(id)) {
        // Radios of one group: unchecking needs the group's exclusivity off.
        const bool exclusive = button->autoExclusive();
        if (!on) button->setAutoExclusive(false);
        button->setChecked(on);
        // Put back from the saved value rather than set to true, because this helper also serves
        // the LZW check box, which must not become exclusive.
        button->setAutoExclusive(exclusive);
    }
}

// A missing control reads as false, the same as an unchecked one.
bool CExportOptionDlg::checked(int id) const {
    auto* button = controlAs<QAbstractButton>(id);
    return button && button->isChecked();
}

void CExportOptionDlg::enable(int id, bool on) {
    if (QWidget* widget = control(id)) widget->setEnabled(on);
}

// ----- BMP

namespace {

struct BmpBits {
    int id;
    std::int16_t bits;
};
// The order matters: applyDepthRule uses a row's position as the index into its allowed array, so
// row 3 is 16 bits and row 5 is 32. A new row also needs the array size and the loop bound of 6
// changed.
constexpr BmpBits BMP_BITS[] = {{CBmpOptionDlg::ID_BITS_1, 1},   {CBmpOptionDlg::ID_BITS_4, 4},
                                {CBmpOptionDlg::ID_BITS_8, 8},   {CBmpOptionDlg::ID_BITS_16, 16},
                                {CBmpOptionDlg::ID_BITS_24, 24}, {CBmpOptionDlg::ID_BITS_32, 32}};
struct BmpFormat {
    int id;
    std::int16_t code;
};
// The switch in applyDepthRule names these same codes. A code without a case there allows all six
// depths, as 6 does.
constexpr BmpFormat BMP_FORMATS[] = {{CBmpOptionDlg::ID_WINDOWS, 6},
                                     {CBmpOptionDlg::ID_WINDOWS_RLE, 84},
                                     {CBmpOptionDlg::ID_OS2_1, 14},
                                     {CBmpOptionDlg::ID_OS2_2, 74}};

}  // namespace

CBmpOptionDlg::CBmpOptionDlg(QWidget* parent) : CExportOptionDlg(bmpTemplate(), parent) {
    for (const BmpFormat& f : BMP_FORMATS) {
        // The code is copied into the lambda because the command comes long after the loop has
        // ended. A new format can rule out the present depth, so the depth rule runs at once.
        onCommand(f.id, [this, code = f.code] {
            m_nFormat = code;
            applyDepthRule();
        });
    }
    for (const BmpBits& b : BMP_BITS) onCommand(b.id, [this, bits = b.bits] { m_nBits = bits; });
}

// Brings the depth and the radios in line with m_nFormat. The depth is corrected before the radios
// are set, so the checked one is never a disabled one. The replaced depth is not remembered: 24
// bits becomes 8 under code 84 and stays 8 when code 6 is chosen again.
void CBmpOptionDlg::applyDepthRule() {
    bool allowed[6] = {true, true, true, true, true, true};
    switch (m_nFormat) {
    case 84:
        // Rows 0, 3, 4 and 5 are 1, 16, 24 and 32 bits, which leaves 4 and 8. A depth of 1 moves
        // up to 4, while 16, 24 and 32 move down to 8.
        for (int i : {0, 3, 4, 5}) allowed[i] = false;
        if (m_nBits != 4 && m_nBits != 8) m_nBits = m_nBits < 4 ? 4 : 8;
        break;
    case 14:
    case 74:
        allowed[3] = allowed[5] = false;
        // Only the two disabled depths are replaced: 32 passes the test for 24 or more and becomes
        // 24, while 16 fails it and becomes 8.
        if (m_nBits == 16 || m_nBits == 32) m_nBits = m_nBits >= 24 ? 24 : 8;
        break;
    default:
        break;
    }
    for (int i = 0; i < 6; ++i) {
        enable(BMP_BITS[i].id, allowed[i]);
        check(BMP_BITS[i].id, BMP_BITS[i].bits == m_nBits);
    }
    for (const BmpFormat& f : BMP_FORMATS) check(f.id, f.code == m_nFormat);
}

bool CBmpOptionDlg::initDialog() {
    // Runs before the values are saved, so cancel returns to a depth the format allows: opened
    // with code 84 and 24 bits, the saved depth is 8.
    applyDepthRule();
    saved_bits_ = m_nBits;
    saved_format_ = m_nFormat;
    initApply();
    return true;
}

// Notifies the host on each call, even when nothing has changed since the last one.
void CBmpOptionDlg::Apply() {
    if (!GetHost()) return;
    applyDepthRule();
    notifyHost();
}

// Restores the members before the base class ends the dialog, so GetOptions gives the opening
// values afterwards. OK needs no such step, because the radio commands keep the members current.
void CBmpOptionDlg::cancel() {
    m_nBits = saved_bits_;
    m_nFormat = saved_format_;
    CExportOptionDlg::cancel();
}

// ----- bit depth

namespace {

constexpr BmpBits DEPTH_BITS[] = {{CBitDepthDlg::ID_BITS_1, 1},
                                  {CBitDepthDlg::ID_BITS_4, 4},
                                  {CBitDepthDlg::ID_BITS_8, 8},
                                  {CBitDepthDlg::ID_BITS_24, 24}};

}  // namespace

CBitDepthDlg::CBitDepthDlg(QWidget* parent) : CExportOptionDlg(bitDepthTemplate(), parent) {
    for (const BmpBits& b : DEPTH_BITS) onCommand(b.id, [this, bits = b.bits] { m_nBits = bits; });
}

// Only the check mark falls back to 24: a depth of 16 shows "&24", but m_nBits stays 16 until a
// radio is chosen.
void CBitDepthDlg::showBits() {
    const std::int16_t shown = (m_nBits == 1 || m_nBits == 4 || m_nBits == 8) ? m_nBits : 24;
    for (const BmpBits& b : DEPTH_BITS) check(b.id, b.bits == shown);
}

bool CBitDepthDlg::initDialog() {
    showBits();
    // applied_bits_ starts at the opening depth, so Apply without a change tells the host nothing.
    saved_bits_ = applied_bits_ = m_nBits;
    initApply();
    return true;
}

void CBitDepthDlg::Apply() {
    showBits();
    if (GetHost() && m_nBits != applied_bits_) {
        notifyHost();
        applied_bits_ = m_nBits;
    }
}

void CBitDepthDlg::ok() {
    // Passes the last choice on while playback runs. If Apply was pressed just before, the depths
    // are equal and the host is not told twice.
    if (hostPlaying()) Apply();
    CExportOptionDlg::ok();
}

// Goes through Apply so that a host already told of another depth hears of the return. Opened at
// 24 and applied at 8, it notifies once more; with 8 chosen but not applied, 24 equals
// applied_bits_ and nothing is sent.
void CBitDepthDlg::cancel() {
    m_nBits = saved_bits_;
    Apply();
    CExportOptionDlg::cancel();
}

// ----- Targa

CTargaOptionsDlg::CTargaOptionsDlg(QWidget* parent) : CExportOptionDlg(targaTemplate(), parent) {
    onCommand(ID_BITS_16, [this] { m_nBits = 16; });
    onCommand(ID_BITS_24, [this] { m_nBits = 24; });
    onCommand(ID_BITS_32, [this] { m_nBits = 32; });
    // Forces 32 bits and disables the other two depths, so no later click can pair 16 or 24 bits
    // with an overlay-only save.
    onCommand(ID_OVERLAY_ONLY, [this] {
        check(ID_BITS_16, false);
        check(ID_BITS_24, false);
        check(ID_BITS_32, true);
        enable(ID_BITS_16, false);
        enable(ID_BITS_24, false);
        m_nBits = 32;
        m_bWithBackground = 0;
        readControls();
    });
    // Returning to the background starts again at 32 bits: a 16 chosen before "&Overlay Only" is
    // not brought back.
    onCommand(ID_WITH_BACKGROUND, [this] {
        enable(ID_BITS_16, true);
        enable(ID_BITS_24, true);
        check(ID_BITS_16, false);
        check(ID_BITS_24, false);
        check(ID_BITS_32, true);
        m_nBits = 32;
        m_bWithBackground = 1;
        readControls();
    });
}

// Sets the radios from the members. Any depth but 16 or 24 shows as 32, and ok, which reads the
// radios back, then stores 32.
void CTargaOptionsDlg::showValues() {
    check(ID_BITS_16, m_nBits == 16);
    check(ID_BITS_24, m_nBits == 24);
    check(ID_BITS_32, m_nBits != 16 && m_nBits != 24);
    if (m_bOverlayPresent) {
        enable(ID_OVERLAY_ONLY, true);
        enable(ID_WITH_BACKGROUND, true);
        check(ID_OVERLAY_ONLY, !m_bWithBackground);
        check(ID_WITH_BACKGROUND, m_bWithBackground != 0);
        // Follows the same rule as the two overlay commands, so a dialog opened on overlay only
        // leaves just 32 enabled.
        enable(ID_BITS_16, m_bWithBackground != 0);
        enable(ID_BITS_24, m_bWithBackground != 0);
    } else {
        enable(ID_OVERLAY_ONLY, false);
        enable(ID_WITH_BACKGROUND, false);
    }
}

void CTargaOptionsDlg::readControls() {
    if (checked(ID_BITS_16)) m_nBits = 16;
    else if (checked(ID_BITS_24)) m_nBits = 24;
    else if (checked(ID_BITS_32)) m_nBits = 32;
    // Without an overlay the two radios are disabled and may carry no check mark, so reading them
    // could change the caller's value; it is left alone.
    if (m_bOverlayPresent) m_bWithBackground = checked(ID_OVERLAY_ONLY) ? 0 : 1;
}

bool CTargaOptionsDlg::initDialog() {
    showValues();
    saved_bits_ = applied_bits_ = m_nBits;
    saved_background_ = applied_background_ = m_bWithBackground;
    saved_overlay_ = applied_overlay_ = m_bOverlayPresent;
    initApply();
    return true;
}

// Needs no host test, since notifyHost passes over a null host. The applied values move on either
// way.
void CTargaOptionsDlg::Apply() {
    if (m_nBits == applied_bits_ && m_bWithBackground == applied_background_ && m_bOverlayPresent == applied_overlay_)
        return;
    notifyHost();
    applied_bits_ = m_nBits;
    applied_background_ = m_bWithBackground;
    applied_overlay_ = m_bOverlayPresent;
}

void CTargaOptionsDlg::ok() {
    // Read before Apply, whose comparison must see the final values.
    readControls();
    if (hostPlaying()) Apply();
    CExportOptionDlg::ok();
}

// The overlay flag is restored before showValues, which decides by it which radios are enabled.
// Apply then notifies only if the opening values differ from the last applied ones.
void CTargaOptionsDlg::cancel() {
    m_nBits = saved_bits_;
    m_bWithBackground = saved_background_;
    m_bOverlayPresent = saved_overlay_;
    showValues();
    Apply();
    CExportOptionDlg::cancel();
}

// ----- TIFF

CTiffOptionsDlg::CTiffOptionsDlg(QWidget* parent) : CExportOptionDlg(tiffTemplate(), parent) {
    onCommand(ID_MACINTOSH, [this] { m_bMacintosh = 1; });
    onCommand(ID_PC, [this] { m_bMacintosh = 0; });
    onCommand(ID_LZW, [this] { m_bLZW = checked(ID_LZW) ? 1 : 0; });
    // The codes do not follow the radios' order: 1 keeps the selected lenses, 0 all of them and -1
    // none. showValues must use the same three.
    onCommand(ID_LENS_SELECTED, [this] { m_nLensSaving = 1; });
    onCommand(ID_LENS_ALL, [this] { m_nLensSaving = 0; });
    onCommand(ID_LENS_NONE, [this] { m_nLensSaving = -1; });
}

void CTiffOptionsDlg::showValues() {
    check(ID_MACINTOSH, m_bMacintosh != 0);
    check(ID_PC, m_bMacintosh == 0);
    check(ID_LZW, m_bLZW != 0);
    for (int id : {ID_LENS_SELECTED, ID_LENS_ALL, ID_LENS_NONE}) enable(id, m_bLensesAvailable != 0);
    if (m_bLensesAvailable) {
        check(ID_LENS_SELECTED, m_nLensSaving == 1);
        check(ID_LENS_ALL, m_nLensSaving == 0);
        // Any code besides 0 and 1 counts as none, so one of the three radios is always matched.
        check(ID_LENS_NONE, m_nLensSaving != 0 && m_nLensSaving != 1);
    } else {
        check(ID_LENS_NONE, true);
    }
}

bool CTiffOptionsDlg::initDialog() {
    showValues();
    initApply();
    return true;
}

void CTiffOptionsDlg::Apply() {
    if (!GetHost()) return;
    showValues();
    notifyHost();
}
