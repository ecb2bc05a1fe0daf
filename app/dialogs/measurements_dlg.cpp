// The Measurements dialog.
#include "app/dialogs/measurements_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QPixmap>

#include <cmath>
#include <cstdint>

#include "app/application/vitrel_app.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/grid_layer.h"
#include "engine/model/session/session.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using D = CMeasurementsDlg;

// The %1 is filled with the text of the unit combo in showGroupCaption(). The constructor
// registers the table, so findString() can reach it by the time the caption is first set.
constexpr platform::ui::StringEntry MEASUREMENT_STRINGS[] = {{D::STR_GRID_SIZE_IN, "Grid Size in %1:"}};
// Both the limits set in initDialog() and the conversion back to pixels in ok() use this
// resolution. They have to agree, or a size accepted at a limit could convert to a pixel count
// outside 8 to 2048.
constexpr float NO_DOCUMENT_RESOLUTION = 72.0f;

// The colour each texture's button shows (the ground of its ruler tiles).
constexpr QRgb TEXTURE_COLOURS[8] = {qRgb(192, 192, 192), qRgb(210, 160, 105), qRgb(70, 72, 96),
                                     qRgb(232, 218, 182), qRgb(128, 44, 24),   qRgb(184, 204, 172),
                                     qRgb(40, 62, 144),   qRgb(244, 244, 244)};

// The template is built on the first call and then shared, so the returned reference stays valid
// for every later dialog.
const DialogTemplate& measurementsTemplate() {
    // Buttons: 1089 | 1090, 1093 | 1094, 1091 | 1092, 1095 | 1096 by rows.
    static const DialogTemplate t{
        D::TEMPLATE_ID,
        "Measurements",
        82,
        194,
        {
            {-1, ControlKind::GroupBox, "Measurement &Unit:", {5, 3, 72, 28}, 0},
            {CUnitsDlg::ID_UNIT, ControlKind::ComboBox, "", {11, 14, 60, 80}, 0},
            {D::ID_GROUP, ControlKind::GroupBox, "Grid Size In", {5, 34, 72, 46}, 0},
            {-1, ControlKind::Icon, "6135", {11, 48, 8, 8}, 0},
            {CUnitsDlg::ID_WIDTH, ControlKind::Edit, "", {22, 46, 38, 12}, 0},
            {CUnitsDlg::ID_WIDTH_SPIN, ControlKind::Text, "", {60, 46, 10, 12}, 0},
            {-1, ControlKind::Icon, "6136", {11, 64, 8, 8}, 0},
            {CUnitsDlg::ID_HEIGHT, ControlKind::Edit, "", {22, 62, 38, 12}, 0},
            {CUnitsDlg::ID_HEIGHT_SPIN, ControlKind::Text, "", {60, 62, 10, 12}, 0},
            {-1, ControlKind::GroupBox, "Ruler Texture:", {5, 83, 72, 74}, 0},
            {1089, ControlKind::PushButton, "", {11, 94, 30, 14}, 0},
            {1090, ControlKind::PushButton, "", {42, 94, 30, 14}, 0},
            {1093, ControlKind::PushButton, "", {11, 109, 30, 14}, 0},
            {1094, ControlKind::PushButton, "", {42, 109, 30, 14}, 0},
            {1091, ControlKind::PushButton, "", {11, 124, 30, 14}, 0},
            {1092, ControlKind::PushButton, "", {42, 124, 30, 14}, 0},
            {1095, ControlKind::PushButton, "", {11, 139, 30, 14}, 0},
            {1096, ControlKind::PushButton, "", {42, 139, 30, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "&Save Changes", {5, 161, 72, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {5, 177, 72, 14}, 0},
        },
    };
    return t;
}

}  // namespace

CMeasurementsDlg::CMeasurementsDlg(QWidget* parent) : CUnitsDlg(measurementsTemplate(), parent) {
    platform::ui::addStrings(MEASUREMENT_STRINGS, std::size(MEASUREMENT_STRINGS));
    // The unit indexes the six-entry limit arrays in initDialog(), so a stored value outside 0 to
    // 5 is clamped first. A stored 9 becomes 5, and ok() then sees a difference from the setting
    // and stores the unit chosen in the dialog.
    m_nUnit = std::clamp<int>(ProgramSettings().unit, 0, 5);
    m_nRulerTexture = ProgramSettings().ruler_id;
    m_fResolution = NO_DOCUMENT_RESOLUTION;
    if (SESSION* session = theSession) {
        BRED* bred = nullptr;
        session->viewCurrentBred(&bred);
        if (bred) {
            bred->viewGridLayer(&grid_);
            // A failure to get the grid is cleared without a message, and the dialog carries on
            // without one; every later use of grid_ tests for null.
            if (statusFailed()) {
                clearError();
                grid_ = nullptr;
            }
        }
        if (grid_) {
            // The visibility must be read before the grid is forced on, since RestoreGrid() has
            // only this remembered value to go by.
            Boolean shown = FALSE;
            grid_->isShown(&shown);
            grid_was_shown_ = shown != FALSE;
            grid_->setShown(TRUE);
            endCommandIfEngineFailed();
        }
        m_fWidth = session->grid_width;
        m_fHeight = session->grid_height;
    } else {
        // Without a session there is no stored grid size to start from, so both fields begin at 64
        // pixels.
        m_fWidth = m_fHeight = 64.0f;
    }
    onNotify(platform::ui::Notification::SelectionChanged, ID_UNIT, [this] { showGroupCaption(); });
    for (int id = ID_FIRST_TEXTURE_BUTTON; id <= ID_LAST_TEXTURE_BUTTON; ++id)
        onCommand(id, [this, id] { chooseTexture(id); });
}

CMeasurementsDlg::~CMeasurementsDlg() = default;

bool CMeasurementsDlg::initDialog() {
    // The base class goes first; if it fails, none of the controls are touched here.
    if (!CUnitsDlg::initDialog()) return false;
    // Every unit's range from 8 to 2048 pixels.
    VL_UTILITIES::convertToAllUnits(m_fResolution, MIN_GRID, MAX_GRID, m_fMin, m_fMax, 6);
    // The conversion fills one limit per unit, and each field takes the pair for the unit in force
    // when the dialog opens.
    for (CVLFloatEdit* edit : {widthEdit(), heightEdit()}) {
        edit->m_fMin = m_fMin[m_nUnit];
        edit->m_fMax = m_fMax[m_nUnit];
    }
    // The spin range is given in pixels, whichever unit is selected.
    for (int id : {ID_WIDTH_SPIN, ID_HEIGHT_SPIN}) {
        if (auto* spin = controlAs<CNotifySpinButton>(id)) {
            spin->SetRange(static_cast<int>(MIN_GRID), static_cast<int>(MAX_GRID));
            spin->SetPos(64);
        }
    }
    showGroupCaption();
    for (int i = 0; i < 8; ++i) {
        auto* button = controlAs<QAbstractButton>(ID_FIRST_TEXTURE_BUTTON + i);
        if (!button) continue;
        QPixmap swatch(24, 10);
        // Swatches are looked up by texture number, not by button position, because the last two
        // are swapped: button 1095 (i = 6) has texture 6157 and so takes colour 7, while 1096 has
        // 6156 and takes colour 6.
        swatch.fill(QColor(TEXTURE_COLOURS[TEXTURE_OF[i] - 6150]));
        button->setIcon(QIcon(swatch));
        // This has to precede setChecked(), which Qt ignores on a button that is not checkable.
        button->setCheckable(true);
        button->setChecked(TEXTURE_OF[i] == m_nRulerTexture);
    }
    return true;
}

void CMeasurementsDlg::showGroupCaption() {
    auto* group = controlAs<QGroupBox>(ID_GROUP);
    auto* combo = controlAs<QComboBox>(ID_UNIT);
    if (!group || !combo) return;
    // If the string is not found, the bare "%1" leaves just the unit name as the caption.
    const char* format = platform::ui::findString(STR_GRID_SIZE_IN);
    group->setTitle(QString::fromUtf8(format ? format : "%1").arg(combo->currentText()));
}

// Only the member changes here; the setting is written in ok(), so cancelling leaves the stored
// texture alone. Button 1095 gives index 6 and so texture 6157.
void CMeasurementsDlg::chooseTexture(int button_id) {
    const int index = button_id - ID_FIRST_TEXTURE_BUTTON;
    if (index < 0 || index >= 8) return;
    m_nRulerTexture = TEXTURE_OF[index];
    // The chosen button alone stays pressed.
    for (int id = ID_FIRST_TEXTURE_BUTTON; id <= ID_LAST_TEXTURE_BUTTON; ++id) {
        // Qt toggles a checkable button on each click, so clicking the chosen one again would
        // release it; setting every button's state presses it back in.
        if (auto* button = controlAs<QAbstractButton>(id)) button->setChecked(id == button_id);
    }
}

// Session listeners hear the code before the documents do, and an engine failure among them ends
// the handler before the documents are told. Either side may be absent.
void CMeasurementsDlg::broadcast(int code) {
    if (theSession) {
        theSession->broadcastChange(static_cast<CHANGE_CODE>(code));
        endCommandIfEngineFailed();
    }
    if (auto* app = app::application::theApp()) app->BroadcastToDocuments(code);
}

void CMeasurementsDlg::ok() {
    CUnitsDlg::ok();
    // The base class has validated the fields by now; on failure nothing below is stored or
    // broadcast.
    if (m_bValidationFailed) return;
    float width = m_fWidth, height = m_fHeight;
    // Sizes in a pixel-like unit are used as they are; others are converted to unit 0, pixels. One
    // inch becomes 72.
    if (!PixelLike(m_nUnit)) {
        width = VL_UTILITIES::convertUnits(static_cast<std::int16_t>(m_nUnit), 0, m_fResolution, width);
        height = VL_UTILITIES::convertUnits(static_cast<std::int16_t>(m_nUnit), 0, m_fResolution, height);
    }
    // The cast truncates, so adding a half rounds these positive sizes to the nearest pixel: 36.4
    // gives 36 and 36.5 gives 37.
    const auto pixels_wide = static_cast<std::int32_t>(width + 0.5f);
    const auto pixels_high = static_cast<std::int32_t>(height + 0.5f);
    if (theSession) {
        theSession->grid_width = static_cast<float>(pixels_wide);
        theSession->grid_height = static_cast<float>(pixels_high);
    }
    bool changed = false;
    app::application::AppSettings& stored = ProgramSettings();
    // Each setting is stored before its broadcast, so a listener that reads the settings finds the
    // new value.
    if (m_nUnit != stored.unit) {
        stored.unit = static_cast<std::int16_t>(m_nUnit);
        CUnitsDlg::SetProgramUnit(m_nUnit);
        broadcast(static_cast<int>(CHANGE_UNIT));
        changed = true;
    }
    if (m_nRulerTexture != stored.ruler_id) {
        stored.ruler_id = static_cast<std::int16_t>(m_nRulerTexture);
        broadcast(static_cast<int>(CHANGE_RULER_CHOICE));
        auto* app = app::application::theApp();
        app::frame::CMainFrame* frame = app ? app->mainFrame() : nullptr;
        // The Operation List palette, when the frame shows it (never made
        // here).
        app::lenses::COpListDlg* op_list = nullptr;
        if (frame) {
            for (QWidget* child : frame->findChildren<QWidget*>()) {
                if ((op_list = dynamic_cast<app::lenses::COpListDlg*>(child))) break;
            }
        }
        // A palette that exists but is hidden is left as it is.
        if (op_list && op_list->isVisible()) op_list->ApplyColorScheme(m_nRulerTexture);
        changed = true;
    }
    if (theSession) {
        theSession->savePreferences();
        endCommandIfEngineFailed();
    }
    // The spacing is applied even when neither unit nor texture changed, as the size alone may
    // have been edited.
    if (grid_) {
        grid_->setSpacing(static_cast<float>(pixels_wide), static_cast<float>(pixels_high), GRID_UNIT_PIXELS);
        endCommandIfEngineFailed();
    }
    // Sent once at the end even if both settings changed, when the settings and the grid already
    // hold their new values.
    if (changed) broadcast(static_cast<int>(CHANGE_RULERS));
}

// The caller must run this after the dialog ends, while the grid still exists, because the
// destructor does not do it. Saving does not keep the grid shown: one that was hidden before is
// hidden again.
void CMeasurementsDlg::RestoreGrid() {
    if (!grid_) return;
    grid_->setShown(grid_was_shown_ ? TRUE : FALSE);
    endCommandIfEngineFailed();
}
