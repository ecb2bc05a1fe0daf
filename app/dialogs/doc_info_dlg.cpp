// The Document Information dialog.
#include "app/dialogs/doc_info_dlg.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/application/vitrel_app.h"
#include "app/frame/main_frame.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/units_dlg.h"
#include "app/document/picture_doc.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using D = CDocInfoDlg;

// The constructor reads the picture's resolution, pixel size and two memory estimates, initDialog
// fills the controls from them, and ok writes the result back to the picture and the settings. In
// between, typing and spinning both work on m_fResolution and the combo box on m_nUnit; showSize
// derives the displayed size from those two and the pixel counts. Nothing outside the dialog
// changes before ok, so Cancel has nothing to undo. writing_ marks the dialog's own writes to the
// edit, so that they are not taken for typing.
constexpr const char* MSG_SUSPENDED =
    "Suspended Image\nWhat you see is what you get.\nThe picture is currently suspended. Only the actual visible "
    "pixels will be used to perform this operation.\nPerform\tCancel\t";
constexpr const char* LOC_DOC_INFO = "CDocInfoDlg::CDocInfoDlg()";

// Built on the first call and shared afterwards. The boxes read as left, top, width and height:
// the edit starts at 24 and is 40 wide, so the spin button beside it starts at 64.
const DialogTemplate& docInfoTemplate() {
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Document Information",
        151,
        108,
        {
            {-1, ControlKind::GroupBox, "Resolution:", {6, 4, 139, 56}, 0},
            {-1, ControlKind::Icon, "6135", {12, 17, 8, 8}, 0},
            {D::ID_WIDTH, ControlKind::Text, "", {24, 17, 50, 8}, platform::ui::NoWrap},
            {-1, ControlKind::Icon, "6136", {78, 17, 8, 8}, 0},
            {D::ID_HEIGHT, ControlKind::Text, "", {90, 17, 50, 8}, platform::ui::NoWrap},
            {-1, ControlKind::Icon, "6131", {12, 30, 8, 8}, 0},
            {-1, ControlKind::Text, "&Unit :", {24, 30, 24, 8}, 0},
            {D::ID_UNIT, ControlKind::ComboBox, "", {50, 28, 50, 80}, 0},
            {D::ID_RESOLUTION, ControlKind::Edit, "", {24, 43, 40, 12}, 0},
            {D::ID_RESOLUTION_SPIN, ControlKind::Text, "", {64, 43, 10, 12}, 0},
            {-1, ControlKind::Text, "&Pixels/Inch", {78, 45, 60, 8}, 0},
            {-1, ControlKind::GroupBox, "", {6, 62, 139, 22}, 0},
            {-1, ControlKind::Icon, "6133", {12, 71, 8, 8}, 0},
            {D::ID_ESTIMATE_1, ControlKind::Text, "", {20, 71, 26, 8}, platform::ui::AlignRight},
            {-1, ControlKind::Text, "KBytes", {48, 71, 28, 8}, platform::ui::NoWrap},
            {-1, ControlKind::Icon, "6134", {80, 71, 8, 8}, 0},
            {D::ID_ESTIMATE_2, ControlKind::Text, "", {88, 71, 26, 8}, platform::ui::AlignRight},
            {-1, ControlKind::Text, "KBytes", {116, 71, 28, 8}, platform::ui::NoWrap},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {40, 88, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {95, 88, 50, 14}, 0},
        },
    };
    return t;
}

// Units 0 and 4 are the Pixels and Points entries of the combo box. Sizes shown in them are
// treated as equal and as independent of the resolution, which lets the handlers skip showSize.
bool pixelLike(int unit) { return unit == 0 || unit == 4; }

// A float has at most 39 digits before the point, so 64 bytes hold it with the few decimals used
// here; snprintf would cut a longer text, not overrun. 72 with 2 decimals gives 72.00.
std::string formatted(float value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

// Used when there is no application object. The object is static, so a unit stored by ok is still
// there for the next dialog of the same run.
app::application::AppSettings& fallbackSettings() {
    static app::application::AppSettings settings;
    return settings;
}

// Returns a reference and not a copy, because ok writes the new unit through it.
app::application::AppSettings& settings() {
    auto* app = app::application::theApp();
    return app ? app->settings() : fallbackSettings();
}

}  // namespace

// Without a document or a picture the member defaults stay, with a size of 0 by 0, and ok then
// leaves the picture part out.
CDocInfoDlg::CDocInfoDlg(app::document::CVitrelDoc* document, QWidget* parent)
    : platform::ui::Dialog(docInfoTemplate(), parent), document_(document) {
    // The unit is used as an index into the six combo entries, so it must lie in 0..5. A stored 9
    // becomes 5, and ok, which compares with the stored value, then writes the 5 back.
    m_nUnit = std::clamp<int>(settings().unit, 0, 5);
    picture_ = document_ ? document_->m_pPicture : nullptr;
    if (!picture_) return;
    picture_->viewResolution(&m_fOldResolution);
    endCommandIfEngineFailed();
    m_fResolution = m_fOldResolution;
    if (picture_->isUpdatesSuspended() && theSession && theSession->viewMessageService()) {
        const char* text = platform::ui::findString(STR_SUSPENDED);
        // A refusal is reported as an engine error, so that endCommandIfEngineFailed ends the
        // command the same way as for a real failure. Without a session or a message service the
        // question is left out and the dialog goes on.
        if (!theSession->viewMessageService()->askMessage(text ? text : MSG_SUSPENDED)) {
            reportError(10000, "", LOC_DOC_INFO);
            endCommandIfEngineFailed();
        }
    }
    // Starts as null, so that a call which sets no store leaves the size and the estimates at 0.
    PIX_STORE* store = nullptr;
    picture_->viewWorkPixStore(&store);
    if (store) {
        store->viewSize(&m_nPixelWidth, &m_nPixelHeight);
        Otype type = 0;
        store->viewPixelType(&type);
        endCommandIfEngineFailed();
        const auto w = static_cast<std::int32_t>(m_nPixelWidth), h = static_cast<std::int32_t>(m_nPixelHeight);
        m_fKBytes1 = VL_UTILITIES::estimatePictureSizeKB(w, h, static_cast<std::int16_t>(type), FALSE);
        m_fKBytes2 = VL_UTILITIES::estimatePictureSizeKB(w, h, static_cast<std::int16_t>(type), TRUE);
    }
}

// Defined here because the header just forward-declares CVLFloatEdit, and unique_ptr needs the
// complete type to delete it.
CDocInfoDlg::~CDocInfoDlg() = default;

// Fills the controls first and connects the handlers last, so that the initial values do not run
// unitChanged or resolutionTyped. writing_ must be cleared on both ways out, or typing would be
// ignored from then on.
bool CDocInfoDlg::initDialog() {
    writing_ = true;
    resolution_edit_ = std::make_unique<CVLFloatEdit>();
    if (!resolution_edit_->Attach(ID_RESOLUTION, this, MIN_RESOLUTION, MAX_RESOLUTION, false, 2)) {
        writing_ = false;
        return false;
    }
    spin_ = new CNotifySpinButton(this);
    if (spin_->Create(ID_RESOLUTION_SPIN, this)) {
        spin_->SetRange(static_cast<int>(MIN_RESOLUTION), static_cast<int>(MAX_RESOLUTION));
        // The spin button holds whole numbers, so 72.5 puts it at 72. The fraction is not lost,
        // because resolutionSpun adds the step to m_fResolution and not to this position.
        spin_->SetPos(static_cast<int>(m_fResolution));
        spin_->m_onDelta = [this](int delta) { resolutionSpun(delta); };
    }
    if (auto* combo = controlAs<QComboBox>(ID_UNIT)) {
        // The order of the entries is the unit numbering: the index goes straight into m_nUnit and
        // on to convertUnits, and pixelLike relies on Pixels at 0 and Points at 4.
        combo->addItems({QStringLiteral("Pixels"), QStringLiteral("Inches"), QStringLiteral("cm"),
                         QStringLiteral("mm"), QStringLiteral("Points"), QStringLiteral("Pica")});
        combo->setCurrentIndex(m_nUnit);
    }
    resolution_edit_->setTextValue(formatted(m_fResolution, 2));
    showSize();
    if (auto* label = controlAs<QLabel>(ID_ESTIMATE_1))
        label->setText(QString::number(static_cast<std::int32_t>(m_fKBytes1)));
    if (auto* label = controlAs<QLabel>(ID_ESTIMATE_2))
        label->setText(QString::number(static_cast<std::int32_t>(m_fKBytes2)));
    onNotify(platform::ui::Notification::SelectionChanged, ID_UNIT, [this] { unitChanged(); });
    QObject::connect(resolution_edit_.get(), &QLineEdit::textChanged, this, [this] { resolutionTyped(); });
    writing_ = false;
    return true;
}

// Converts from unit 0, pixels, at the resolution being edited, so it has to run after m_nUnit or
// m_fResolution changes. 720 pixels at 72 pixels per inch show as 10.000 in inches.
void CDocInfoDlg::showSize() {
    const int decimals = CVLFloatEdit::UnitDecimals(m_nUnit);
    const auto in = [this](unsigned pixels) {
        return VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(m_nUnit), m_fResolution,
                                          static_cast<float>(pixels));
    };
    if (auto* label = controlAs<QLabel>(ID_WIDTH))
        label->setText(QString::fromStdString(formatted(in(m_nPixelWidth), decimals)));
    if (auto* label = controlAs<QLabel>(ID_HEIGHT))
        label->setText(QString::fromStdString(formatted(in(m_nPixelHeight), decimals)));
}

void CDocInfoDlg::unitChanged() {
    auto* combo = controlAs<QComboBox>(ID_UNIT);
    const int unit = combo ? combo->currentIndex() : -1;
    // A missing combo box and an empty selection both arrive as -1 and are ignored, as is picking
    // the current unit again.
    if (unit < 0 || unit > 5 || unit == m_nUnit) return;
    // Needs the old unit and the new one, so it is worked out before m_nUnit is overwritten.
    const bool both_pixel_like = pixelLike(m_nUnit) && pixelLike(unit);
    m_nUnit = unit;
    if (!both_pixel_like) showSize();
}

// Runs on every text change, thus also on half-typed numbers: the 3 on the way to 300 counts as
// 30, and the size is shown for 30 until more digits follow.
void CDocInfoDlg::resolutionTyped() {
    if (writing_ || !resolution_edit_ || !resolution_edit_->hasWindow()) return;
    resolution_edit_->ClampToRange(MIN_RESOLUTION, MAX_RESOLUTION, &m_fResolution, 2, false);
    if (!pixelLike(m_nUnit)) showSize();
}

// Steps from the exact value: 72.5 and a delta of 1 give 73.5, and a step up at 4800 stays at
// 4800.
void CDocInfoDlg::resolutionSpun(int delta) {
    m_fResolution = std::clamp(m_fResolution + static_cast<float>(delta), MIN_RESOLUTION, MAX_RESOLUTION);
    // setTextValue fires textChanged, and without the flag resolutionTyped would read the rounded
    // text back into m_fResolution.
    writing_ = true;
    resolution_edit_->setTextValue(formatted(m_fResolution, 2));
    writing_ = false;
    if (!pixelLike(m_nUnit)) showSize();
}

// Tells the engine session first and the open documents second; a failure in the session ends the
// command before the documents hear of it.
void CDocInfoDlg::broadcast(int code) {
    if (theSession) {
        theSession->broadcastChange(static_cast<CHANGE_CODE>(code));
        endCommandIfEngineFailed();
    }
    if (auto* app = app::application::theApp()) app->BroadcastToDocuments(code);
}

void CDocInfoDlg::ok() {
    // A true result means that the text was out of range and the user has been told, so returning
    // here keeps the dialog open.
    if (resolution_edit_ &&
        resolution_edit_->CheckRange(MIN_RESOLUTION, MAX_RESOLUTION, &m_fResolution, 2, true))
        return;
    if (resolution_edit_) m_fResolution = resolution_edit_->GetValue(false);
    platform::ui::Dialog::ok();
    // When the value equals the one read at construction, the picture is not touched and the
    // document is not marked as modified.
    if (picture_ && m_fResolution != m_fOldResolution) {
        picture_->setResolution(m_fResolution);
        endCommandIfEngineFailed();
        if (document_) document_->setModified(true);
        // Sent last, so that whoever reacts to it finds the new resolution already on the picture.
        broadcast(static_cast<int>(CHANGE_RESOLUTION));
    }
    app::application::AppSettings& stored = settings();
    if (m_nUnit != stored.unit) {
        // Stored before the broadcast, so that listeners which read the settings see the new unit.
        stored.unit = static_cast<std::int16_t>(m_nUnit);
        CUnitsDlg::SetProgramUnit(m_nUnit);
        broadcast(static_cast<int>(CHANGE_UNIT));
    }
}
