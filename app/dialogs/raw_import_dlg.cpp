// The raw import and Save As RAW dialogs.
#include "app/dialogs/raw_import_dlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>

#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "engine/geometry/curves/vl_utilities.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::ID_CANCEL;
using platform::ui::ID_OK;

// Each number box is an Edit paired with a Frame beside it. For the header size, initDialog
// attaches the edit object to the first and creates the spin button on the second by these ids, so
// an id changed here must still match the class constant used there.
const DialogTemplate& rawImportTemplate() {
    using D = CRawImportDlg;
    // Built on the first call and kept for the program's run, so the returned reference stays
    // valid for the dialog's constructor.
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Raw",
        226,
        132,
        {
            {-1, ControlKind::Text, "&Width:", {7, 8, 50, 9}, 0},
            {D::ID_WIDTH, ControlKind::Edit, "", {60, 6, 50, 12}, 0},
            {D::ID_WIDTH_SPIN, ControlKind::Frame, "", {110, 6, 9, 12}, 0},
            {-1, ControlKind::Text, "H&eight:", {7, 24, 50, 9}, 0},
            {D::ID_HEIGHT, ControlKind::Edit, "", {60, 22, 50, 12}, 0},
            {D::ID_HEIGHT_SPIN, ControlKind::Frame, "", {110, 22, 9, 12}, 0},
            {-1, ControlKind::Text, "&Unit :", {7, 40, 50, 9}, 0},
            {D::ID_UNIT, ControlKind::ComboBox, "", {60, 38, 59, 60}, 0},
            {-1, ControlKind::Text, "&Resolution:", {7, 56, 50, 9}, 0},
            {D::ID_RESOLUTION, ControlKind::Edit, "", {60, 54, 50, 12}, 0},
            {D::ID_RESOLUTION_SPIN, ControlKind::Frame, "", {110, 54, 9, 12}, 0},
            {-1, ControlKind::Text, "Pixels/Inch", {122, 56, 40, 9}, 0},
            {-1, ControlKind::Text, "&Channels:", {7, 72, 50, 9}, 0},
            {D::ID_CHANNELS, ControlKind::ComboBox, "", {60, 70, 40, 60}, 0},
            {-1, ControlKind::Text, "&Header Size:", {7, 88, 50, 9}, 0},
            {D::ID_HEADER_SIZE, ControlKind::Edit, "", {60, 86, 40, 12}, 0},
            {D::ID_HEADER_SPIN, ControlKind::Frame, "", {100, 86, 9, 12}, 0},
            {D::ID_INTERLEAVED, ControlKind::CheckBox, "&Interleaved (Normal)", {7, 104, 100, 10}, 0},
            {ID_OK, ControlKind::PushButton, "OK", {170, 6, 50, 14}, platform::ui::Default},
            {ID_CANCEL, ControlKind::PushButton, "Cancel", {170, 24, 50, 14}, 0},
        },
    };
    return t;
}

const DialogTemplate& saveRawTemplate() {
    using D = CSaveAsRawDlg;
    // Width, height and resolution are plain texts here, filled in by showSize and initDialog; the
    // user can change only the unit they are shown in.
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Save As RAW",
        250,
        184,
        {
            {-1, ControlKind::Icon, "", {7, 6, 20, 20}, 0},
            {-1, ControlKind::Text,
             "The \"Raw File Format\" does not fully encode\nthe image mode and size.\nThe following information "
             "will NOT be stored\nwith the document, but will be requested upon opening.",
             {32, 6, 212, 42}, 0},
            {-1, ControlKind::Text, "Width:", {7, 56, 46, 9}, 0},
            {D::ID_WIDTH, ControlKind::Text, "", {56, 56, 50, 9}, 0},
            {-1, ControlKind::Text, "Height:", {7, 68, 46, 9}, 0},
            {D::ID_HEIGHT, ControlKind::Text, "", {56, 68, 50, 9}, 0},
            {-1, ControlKind::Text, "Resolution:", {7, 80, 46, 9}, 0},
            {D::ID_RESOLUTION, ControlKind::Text, "", {56, 80, 40, 9}, 0},
            {-1, ControlKind::Text, "Pixels/Inch", {98, 80, 44, 9}, 0},
            {-1, ControlKind::Text, "&Unit :", {140, 56, 30, 9}, 0},
            {D::ID_UNIT, ControlKind::ComboBox, "", {172, 54, 64, 60}, 0},
            {-1, ControlKind::Text, "File &Type:", {7, 96, 46, 9}, 0},
            {D::ID_FILE_TYPE, ControlKind::Edit, "", {56, 94, 40, 12}, 0},
            {-1, ControlKind::Text, "&Creator:", {104, 96, 36, 9}, 0},
            {D::ID_CREATOR, ControlKind::Edit, "", {142, 94, 40, 12}, 0},
            {-1, ControlKind::Text, "&Header Size:", {7, 114, 48, 9}, 0},
            {D::ID_HEADER_SIZE, ControlKind::Edit, "", {56, 112, 40, 12}, 0},
            {D::ID_HEADER_SPIN, ControlKind::Frame, "", {96, 112, 9, 12}, 0},
            {-1, ControlKind::GroupBox, "Order:", {7, 130, 130, 44}, 0},
            {D::ID_INTERLEAVED, ControlKind::RadioButton, "&Interleaved (Normal)", {13, 142, 110, 10}, 0},
            {D::ID_NON_INTERLEAVED, ControlKind::RadioButton, "&Non-Interleaved", {13, 156, 110, 10}, 0},
            {ID_OK, ControlKind::PushButton, "OK", {192, 130, 50, 14}, platform::ui::Default},
            {ID_CANCEL, ControlKind::PushButton, "Cancel", {192, 148, 50, 14}, 0},
        },
    };
    return t;
}

// The position in the list is the unit number: 0 pixels, 1 inches, 2 cm, 3 mm, 4 points, 5 pica.
// The switch in showSize and the call of convertUnits rely on this order, so a new unit belongs at
// the end. A list that already has entries is left alone, which avoids doubles.
void fillUnits(QComboBox* combo) {
    if (combo && combo->count() == 0)
        combo->addItems({QStringLiteral("Pixels"), QStringLiteral("Inches"), QStringLiteral("cm"), QStringLiteral("mm"),
                         QStringLiteral("Points"), QStringLiteral("Pica")});
}

}  // namespace

// ----- import

CRawImportDlg::CRawImportDlg(QWidget* parent) : CUnitsDlg(rawImportTemplate(), parent) {
    // The start size and the original size are the same 256 x 256, stated in unit 0 (pixels), so
    // the two pairs agree before anything is typed. Change them together.
    m_fWidth = 256.0f;
    m_fHeight = 256.0f;
    m_fResolution = 72.0f;
    m_nOriginalWidth = 256;
    m_nOriginalHeight = 256;
    m_nUnit = 0;
    m_bConstrain = 0;
    // Flips the field instead of reading the box, which works because initDialog sets the box from
    // the field first; ok() reads the box once more, and that value is final.
    onCommand(ID_INTERLEAVED, [this] { m_bInterleaved = m_bInterleaved ? 0 : 1; });
    onNotify(platform::ui::Notification::TextChanged, ID_HEADER_SIZE, [this] {
        // The edit object exists only from initDialog on, while this handler is registered in the
        // constructor, so a text change before then has to be passed over.
        if (header_edit_ && header_edit_->hasWindow())
            header_edit_->ClampToRange(0, MAX_HEADER, &m_nHeaderSize, false, nullptr);
    });
    onNotify(platform::ui::Notification::SelectionChanged, ID_CHANNELS, [this] {
        // A list without a selection answers -1; it is taken as entry 0, one channel.
        if (auto* list = controlAs<QComboBox>(ID_CHANNELS)) m_nChannelsIndex = std::max(0, list->currentIndex());
    });
}

CRawImportDlg::~CRawImportDlg() = default;

bool CRawImportDlg::initDialog() {
    // The base class sets up its part first; if it fails, none of this dialog's own controls are
    // touched.
    if (!CUnitsDlg::initDialog()) return false;
    if (auto* box = controlAs<QCheckBox>(ID_INTERLEAVED)) box->setChecked(m_bInterleaved != 0);
    if (auto* list = controlAs<QComboBox>(ID_CHANNELS)) {
        if (list->count() == 0) list->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
        // The entries are the numbers 1 to 4, so the index is the channel count less one. An index
        // outside 0 to 3 is brought to the nearer end, so that an entry is selected.
        list->setCurrentIndex(std::clamp(m_nChannelsIndex, 0, 3));
    }
    header_edit_ = std::make_unique<CVLIntEdit>();
    // The edit must be attached to its control before a text can be set in it. Failure here ends
    // the initialisation, while a spin button that can't be created is merely left out.
    if (!header_edit_->Attach(ID_HEADER_SIZE, this, 0, MAX_HEADER, false, false)) return false;
    header_edit_->SetValueText(std::to_string(m_nHeaderSize).c_str());
    header_spin_ = std::make_unique<CNotifySpinButton>();
    if (header_spin_->Create(ID_HEADER_SPIN, this)) {
        header_spin_->SetRange(0, MAX_HEADER);
        header_spin_->SetPos(m_nHeaderSize);
        // The spin button gets a plain pointer; header_edit_ keeps the ownership, so the edit
        // object must not be replaced while the spin button still uses it.
        header_spin_->SetBuddy(header_edit_.get());
    }
    return true;
}

void CRawImportDlg::ok() {
    int header = 0;
    // A true answer from CheckRange means the value was refused. The field takes the number handed
    // back, the failure is flagged, and the return before CUnitsDlg::ok() keeps this OK from going
    // through.
    if (header_edit_ && header_edit_->CheckRange(0, MAX_HEADER, &header, true, nullptr)) {
        m_nHeaderSize = header;
        m_bValidationFailed = 1;
        return;
    }
    if (header_edit_) m_nHeaderSize = header_edit_->GetValue();
    // The box and the list are read again here, so the result does not depend on their handlers
    // having run. All the fields are set before the base class finishes the dialog.
    if (auto* box = controlAs<QCheckBox>(ID_INTERLEAVED)) m_bInterleaved = box->isChecked() ? 1 : 0;
    if (auto* list = controlAs<QComboBox>(ID_CHANNELS)) m_nChannelsIndex = std::max(0, list->currentIndex());
    CUnitsDlg::ok();
}

// All four pointers are written without a test and must not be null. The channel count is the list
// index plus one: index 2 gives 3 channels.
void CRawImportDlg::GetRawParams(std::int16_t* channels, std::int16_t* header_size, int* width, int* height) const {
    *channels = static_cast<std::int16_t>(m_nChannelsIndex + 1);
    *header_size = static_cast<std::int16_t>(m_nHeaderSize);
    float w = 0.0f, h = 0.0f;
    // Brings the size from the chosen unit to pixels as fractions. Adding 0.5 before the cast
    // rounds a positive size to the nearest pixel: 143.6 gives 144, 143.4 gives 143.
    GetSizeInPixels(m_nSizeMode, m_nUnit, &w, &h);
    // Rounded: 2 inches at 72 read back from "2.000" are 144 pixels.
    *width = static_cast<int>(w + 0.5f);
    *height = static_cast<int>(h + 0.5f);
}

// Packs the fields as they stand into one value for the caller, with the order flag reduced to 0
// or 1. The size is worked out anew on each call and not stored.
RAW_IMPORT_CHOICE CRawImportDlg::viewChoice() const {
    RAW_IMPORT_CHOICE choice;
    choice.interleaved = m_bInterleaved ? 1 : 0;
    GetRawParams(&choice.channels, &choice.header_size, &choice.width, &choice.height);
    return choice;
}

// ----- Save As RAW

CSaveAsRawDlg::CSaveAsRawDlg(int width, int height, float resolution, QWidget* parent)
    : platform::ui::Dialog(saveRawTemplate(), parent), m_fResolution(resolution), m_nHeight(height), m_nWidth(width) {
    // The two radio buttons are not read in ok(), so these handlers alone carry the user's choice
    // into the field.
    onCommand(ID_INTERLEAVED, [this] { m_bInterleaved = 1; });
    onCommand(ID_NON_INTERLEAVED, [this] { m_bInterleaved = 0; });
    onNotify(platform::ui::Notification::SelectionChanged, ID_UNIT, [this] {
        // The unit has to be stored before showSize runs, since the texts are made from m_nUnit.
        // The pixel size itself stays as the constructor got it.
        if (auto* combo = controlAs<QComboBox>(ID_UNIT)) m_nUnit = std::max(0, combo->currentIndex());
        showSize();
    });
    onNotify(platform::ui::Notification::TextChanged, ID_FILE_TYPE, [this] {
        // The file type is taken over at each change of the text; ok() does not read this edit or
        // the creator's, so without the two handlers the input would be lost.
        if (auto* edit = controlAs<QLineEdit>(ID_FILE_TYPE)) m_szFileType = edit->text().toStdString();
    });
    onNotify(platform::ui::Notification::TextChanged, ID_CREATOR, [this] {
        if (auto* edit = controlAs<QLineEdit>(ID_CREATOR)) m_szCreator = edit->text().toStdString();
    });
}

CSaveAsRawDlg::~CSaveAsRawDlg() = default;

// Starts from the pixel size each time and not from the text shown, so switching units back and
// forth adds no rounding error. 144 pixels at a resolution of 72 show as "2.000" in inches and as
// "144" again in pixels.
void CSaveAsRawDlg::showSize() {
    const auto text = [this](int pixels) {
        const float value = VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(m_nUnit), m_fResolution,
                                                       static_cast<float>(pixels));
        // Large enough for any float: the greatest has 39 digits before the point, and sign,
        // point, three decimals and the end mark still fit.
        char buffer[64];
        // The decimals follow the unit: three for inches, two for cm and pica, one for mm. Pixels
        // and points fall to the default and show a whole number with the fraction cut off, so
        // 24.9 gives "24".
        switch (m_nUnit) {
        case 1:
            std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(value));
            break;
        case 2:
        case 5:
            std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
            break;
        case 3:
            std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(value));
            break;
        default:
            std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
            break;
        }
        // The text is copied out of the local buffer, which is gone after the return.
        return QString::fromLatin1(buffer);
    };
    if (auto* label = controlAs<QLabel>(ID_WIDTH)) label->setText(text(m_nWidth));
    if (auto* label = controlAs<QLabel>(ID_HEIGHT)) label->setText(text(m_nHeight));
}

bool CSaveAsRawDlg::initDialog() {
    // The list must have its entries before an index can be set. showSize is then called directly,
    // because Qt reports no change when the index set is already the current one, and the labels
    // would stay empty.
    fillUnits(controlAs<QComboBox>(ID_UNIT));
    if (auto* combo = controlAs<QComboBox>(ID_UNIT)) combo->setCurrentIndex(m_nUnit);
    showSize();
    char resolution[64];
    // The resolution does not depend on the unit, so it is written once here and not in showSize.
    std::snprintf(resolution, sizeof resolution, "%.2f", static_cast<double>(m_fResolution));
    if (auto* label = controlAs<QLabel>(ID_RESOLUTION)) label->setText(QString::fromLatin1(resolution));
    header_edit_ = std::make_unique<CVLIntEdit>();
    if (!header_edit_->Attach(ID_HEADER_SIZE, this, 0, MAX_HEADER, false, false)) return false;
    header_edit_->SetValueText(std::to_string(m_nHeaderSize).c_str());
    header_spin_ = std::make_unique<CNotifySpinButton>();
    if (header_spin_->Create(ID_HEADER_SPIN, this)) {
        header_spin_->SetRange(0, MAX_HEADER);
        header_spin_->SetPos(m_nHeaderSize);
        header_spin_->SetBuddy(header_edit_.get());
    }
    // Checks the button that matches the field, so that the display and the value agree before the
    // first click.
    if (auto* b = controlAs<QAbstractButton>(m_bInterleaved ? ID_INTERLEAVED : ID_NON_INTERLEAVED)) b->setChecked(true);
    return true;
}

void CSaveAsRawDlg::ok() {
    int header = 0;
    // A refused header size keeps the dialog open, as the base class's ok() is not reached. Only
    // the header is read here; unit, order, file type and creator are already in their fields
    // through the handlers.
    if (header_edit_ && header_edit_->CheckRange(0, MAX_HEADER, &header, true, nullptr)) {
        m_nHeaderSize = header;
        return;
    }
    if (header_edit_) m_nHeaderSize = header_edit_->GetValue();
    platform::ui::Dialog::ok();
}
