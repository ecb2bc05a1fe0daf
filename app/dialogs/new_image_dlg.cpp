// The New Image dialog.
#include "app/dialogs/new_image_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QRadioButton>

#include <algorithm>

#include "app/controls/color_swatches.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Builds the layout once, on the first call, and returns the same object afterwards. The size,
// unit and estimate controls carry the ids of CUnitsDlg, so the base class can find them in this
// template; the swatch frame is a placeholder that CColorSwatch attaches to in initDialog().
const DialogTemplate& newImageTemplate() {
    using U = CUnitsDlg;
    using N = CNewImageDlg;
    static const DialogTemplate t{
        N::TEMPLATE_ID,
        "New Image",
        236,
        168,
        {
            {-1, ControlKind::Text, "&Width:", {10, 10, 30, 8}, 0},
            {U::ID_WIDTH, ControlKind::Edit, "", {44, 8, 44, 12}, 0},
            {U::ID_WIDTH_SPIN, ControlKind::Text, "", {88, 8, 10, 12}, 0},
            {-1, ControlKind::Text, "&Height:", {10, 26, 30, 8}, 0},
            {U::ID_HEIGHT, ControlKind::Edit, "", {44, 24, 44, 12}, 0},
            {U::ID_HEIGHT_SPIN, ControlKind::Text, "", {88, 24, 10, 12}, 0},
            {-1, ControlKind::Text, "&Resolution:", {10, 42, 34, 8}, 0},
            {U::ID_RESOLUTION, ControlKind::Edit, "", {44, 40, 44, 12}, 0},
            {U::ID_RESOLUTION_SPIN, ControlKind::Text, "", {88, 40, 10, 12}, 0},
            {-1, ControlKind::Text, "Pixels/Inch", {102, 42, 44, 8}, 0},
            {-1, ControlKind::Text, "&Unit:", {102, 10, 22, 8}, 0},
            {U::ID_UNIT, ControlKind::ComboBox, "", {126, 8, 50, 80}, 0},
            {U::ID_CONSTRAIN, ControlKind::CheckBox, "Constrain &Proportions", {10, 58, 100, 10}, 0},
            {-1, ControlKind::Text, "Color &Mode:", {10, 75, 44, 8}, 0},
            {N::ID_COLOR_MODE, ControlKind::ComboBox, "", {56, 73, 70, 60}, 0},
            {N::ID_STILL, ControlKind::Icon, "", {10, 90, 12, 10}, 0},
            {U::ID_ESTIMATE_NEW_1, ControlKind::Text, "", {24, 91, 40, 8}, 0},
            {N::ID_MOVING, ControlKind::Icon, "", {68, 90, 12, 10}, 0},
            {U::ID_ESTIMATE_NEW_2, ControlKind::Text, "", {82, 91, 40, 8}, 0},
            {-1, ControlKind::Text, "KBytes", {126, 91, 30, 8}, 0},
            {-1, ControlKind::GroupBox, "Image Color:", {7, 104, 126, 40}, 0},
            {N::ID_WHITE, ControlKind::RadioButton, "&White", {14, 115, 50, 10}, 0},
            {N::ID_CUSTOM, ControlKind::RadioButton, "&Custom:", {14, 128, 50, 10}, 0},
            {N::ID_SWATCH, ControlKind::Frame, "", {70, 126, 24, 13}, platform::ui::Sunken},
            {N::ID_IMPORT, ControlKind::CheckBox, "&Import", {10, 150, 44, 10}, 0},
            {N::ID_OVERLAY, ControlKind::CheckBox, "&Overlay", {58, 150, 48, 10}, 0},
            {N::ID_CLIPBOARD, ControlKind::Text, "Clipboard", {110, 151, 44, 8}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "&New", {180, 8, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {180, 26, 50, 14}, 0},
        },
    };
    return t;
}

}  // namespace

// Sets the inherited size fields before the dialog opens, so a caller may still change the public
// members between construction and the run. The original size starts equal to the shown size,
// which gives the proportions a 640 to 480 base.
CNewImageDlg::CNewImageDlg(QWidget* parent)
    : CUnitsDlg(newImageTemplate(), parent), m_CustomColor(std::make_unique<RGB_COLOR>()) {
    m_fWidth = static_cast<float>(DEFAULT_WIDTH);
    m_fHeight = static_cast<float>(DEFAULT_HEIGHT);
    m_fResolution = DEFAULT_RESOLUTION;
    m_nOriginalWidth = DEFAULT_WIDTH;
    m_nOriginalHeight = DEFAULT_HEIGHT;
    m_nSizeMode = 0;
    m_nEstimateType = 1;
    // Full red, green and blue make the custom colour start as white.
    m_CustomColor->setRGB(1.0f, 1.0f, 1.0f);
    using platform::ui::Notification;
    onNotify(Notification::SelectionChanged, ID_COLOR_MODE, [this] { colorModeChanged(); });
    // Both radios share one reaction: the choice is read from the state of the custom radio, so it
    // does not matter which of the two sent the command.
    onCommand(ID_WHITE, [this] { readControls(); });
    onCommand(ID_CUSTOM, [this] { readControls(); });
}

// Defined here, where the swatch and colour headers are included, because the class header has
// just forward declarations and unique_ptr needs the complete types to delete them.
CNewImageDlg::~CNewImageDlg() = default;

bool CNewImageDlg::initDialog() {
    // The entries are added just to an empty list, so a second run does not double them. Their
    // order is the meaning of m_nColorMode: index 0 is RGB, index 1 is grey.
    if (auto* mode = controlAs<QComboBox>(ID_COLOR_MODE); mode && mode->count() == 0)
        mode->addItems({QStringLiteral("RGB color"), QStringLiteral("Grayscale")});
    // Derived again from the mode, since a caller may have changed m_nColorMode after
    // construction, and done before the base class initialises with it.
    m_nEstimateType = m_nColorMode == 1 ? 13 : 1;
    if (!CUnitsDlg::initDialog()) return false;
    if (!swatch_) {
        swatch_ = std::make_unique<CColorSwatch>();
        // The event filter is what makes the swatch clickable; it is installed only when the
        // swatch found its frame.
        if (swatch_->Attach(this, ID_SWATCH, true, false)) swatch_->installEventFilter(this);
    }
    if (swatch_) swatch_->SetColor(m_CustomColor.get());
    writeControls();
    return true;
}

void CNewImageDlg::writeControls() {
    if (auto* mode = controlAs<QComboBox>(ID_COLOR_MODE)) {
        // Setting the index would otherwise send a selection change and run colorModeChanged() in
        // the middle of the writing.
        const QSignalBlocker quiet(mode);
        mode->setCurrentIndex(m_nColorMode);
    }
    if (auto* radio = controlAs<QRadioButton>(m_nImageColor == 1 ? ID_CUSTOM : ID_WHITE)) radio->setChecked(true);
    if (auto* box = controlAs<QCheckBox>(ID_IMPORT)) box->setChecked(m_bImport != 0);
    if (auto* box = controlAs<QCheckBox>(ID_OVERLAY)) box->setChecked(m_bOverlay != 0);
    if (swatch_) swatch_->SetColor(m_CustomColor.get());
}

void CNewImageDlg::readControls() {
    // Qt answers -1 when nothing is selected; that is raised to 0, the RGB entry.
    if (auto* mode = controlAs<QComboBox>(ID_COLOR_MODE)) m_nColorMode = std::max(0, mode->currentIndex());
    if (auto* custom = controlAs<QRadioButton>(ID_CUSTOM)) m_nImageColor = custom->isChecked() ? 1 : 0;
    if (auto* box = controlAs<QCheckBox>(ID_IMPORT)) m_bImport = box->isChecked() ? 1 : 0;
    if (auto* box = controlAs<QCheckBox>(ID_OVERLAY)) m_bOverlay = box->isChecked() ? 1 : 0;
}

// Switching the flag off leaves the original size alone. Switching it on takes the size now shown
// as the new base, so a width of 640.9 pixels becomes 640.
void CNewImageDlg::ConstrainClicked() {
    m_bConstrain = m_bConstrain ? 0 : 1;
    if (!m_bConstrain) return;
    float width = 0.0f, height = 0.0f;
    GetSizeInPixels(m_nSizeMode, m_nUnit, &width, &height);
    // The test keeps negative values away from the cast to unsigned, where the result would be
    // undefined; they become 0.
    m_nOriginalWidth = width > 0.0f ? static_cast<unsigned>(width) : 0u;
    m_nOriginalHeight = height > 0.0f ? static_cast<unsigned>(height) : 0u;
}

void CNewImageDlg::colorModeChanged() {
    auto* mode = controlAs<QComboBox>(ID_COLOR_MODE);
    if (!mode) return;
    m_nColorMode = std::max(0, mode->currentIndex());
    m_nEstimateType = m_nColorMode == 1 ? 13 : 1;
    UpdateMemoryEstimates(ID_ESTIMATE_NEW_1, ID_ESTIMATE_NEW_2);
}

void CNewImageDlg::PickCustomColor() {
    if (!swatch_) return;
    // Import and Overlay have no handlers of their own, so their boxes must be read before
    // writeControls() below, or it would put back the old states.
    readControls();
    COLOR* picked = swatch_->PickColor(m_CustomColor.get(), nullptr);
    endCommandIfEngineFailed();
    // A null answer leaves the custom colour as it was. Otherwise the colour is copied into the
    // existing object, so the pointer given to the swatch stays valid.
    if (picked) m_CustomColor->setColor(picked);
    m_bCustomColorChosen = 1;
    writeControls();
}

bool CNewImageDlg::eventFilter(QObject* watched, QEvent* event) {
    if (swatch_ && watched == swatch_.get() && event->type() == QEvent::MouseButtonPress && swatch_->isEnabled()) {
        // The wrapper keeps a UserException from travelling out through Qt's event delivery.
        // Returning true then ends the handling of the press, while a disabled swatch falls
        // through to the base class.
        platform::ui::runAbsorbingUserException([this] { PickCustomColor(); });
        return true;
    }
    return CUnitsDlg::eventFilter(watched, event);
}

void CNewImageDlg::ok() {
    // The controls are read before the base class handles OK, so the members are current by the
    // time the dialog can close.
    readControls();
    CUnitsDlg::ok();
}
