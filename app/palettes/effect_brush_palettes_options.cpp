// The Effect Brush Options dialog.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/disable_item_combo.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/popup_palette.h"
#include "app/controls/sliders.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/palettes/effect_brush_palettes.h"
#include "app/shell/message_services.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "platform/ui/resources.h"

namespace app::palettes {

namespace {

// Edits a brush choice of size slot, shape family, row and spacing, starting from the values the
// opener reports. The constructor keeps them twice, as originals and as current values, and
// initDialog builds the controls from the current ones. Each combo handler corrects the family and
// row pair, passes its choice to the Brushes palette in tool mode, and ends in refresh, which
// rebuilds both lists and the picker faces. The slot has no field of its own and is read back from
// the picker. On OK the current values are compared with the originals; on Cancel in tool mode the
// originals go back to the palette.
constexpr int STR_DEFAULT_ROW = 5003;
// Rows 0..4 map to this id plus the row, so the five hardness strings must keep consecutive ids in
// row order; row 2 reads 5482, "Medium".
constexpr int STR_FIRST_HARDNESS = 5480;
constexpr int STR_UNKNOWN = 5099;
constexpr int FACE = 26;

// The static initializer runs the lambda once per process, however many dialogs are opened.
void installOptionStrings() {
    static const bool installed = [] {
        static const platform::ui::StringEntry entries[] = {
            {STR_DEFAULT_ROW, "Default"}, {5480, "Very Hard"}, {5481, "Hard"},    {5482, "Medium"},
            {5483, "Soft"},               {5484, "Very Soft"}, {STR_UNKNOWN, "Unknown"},
        };
        // An id that already has a string keeps it; these texts only fill gaps.
        for (const platform::ui::StringEntry& entry : entries)
            if (!platform::ui::findString(entry.id)) platform::ui::addStrings(&entry, 1);
        return true;
    }();
    (void)installed;
}

// The marker character in front is how an entry is handed to CDisableItemCombo as one to grey.
QString marked(const QString& text) { return QString(QChar(CDisableItemCombo::MARKER)) + text; }

// A null tip, a failed read or an empty store gives a plain white face, so the result is FACE by
// FACE in those cases and a slot without a picture still has an entry. Callers follow with
// endCommandIfEngineFailed, since a failure is not reported here.
QPixmap faceOf(BRUSH* tip) {
    QPixmap face(FACE, FACE);
    face.fill(Qt::white);
    if (!tip) return face;
    std::int32_t w = 0, h = 0;
    PIX_STORE* store = nullptr;
    tip->viewAlphaStore(w, h, store);
    if (statusFailed() || !store || w <= 0 || h <= 0) return face;
    // The last argument is true only for a tip larger than the face in some direction: 40 by 20
    // sets it, 26 by 26 does not.
    app::controls::CThumbnailBitmap thumbnail(store, FACE, FACE, 0xFFFFFF, true, w > FACE || h > FACE);
    return QPixmap::fromImage(thumbnail.image());
}

// The twelve tips of (family, row); "Unknown" shows family 0, row 2.
std::vector<app::controls::PaletteEntry> facesOf(int family, int row) {
    // One unknown half is enough to replace both, so viewCell is never asked for family 3 or row
    // 5.
    if (family == CEffectBrushOptionsDlg::UNKNOWN_FAMILY || row == CEffectBrushOptionsDlg::UNKNOWN_ROW) {
        family = 0;
        row = 2;
    }
    CBrushBox* box = theToolSettings().viewBrushBox();
    std::vector<app::controls::PaletteEntry> faces;
    for (int slot = 0; slot < CBrushBox::SIZES; ++slot) {
        // A missing box or cell still adds an entry, which keeps the position in the list equal to
        // the slot number.
        const CBrushBox::CELL* cell = box ? box->viewCell(slot, family, row) : nullptr;
        faces.push_back({slot, faceOf(cell ? cell->tip : nullptr)});
    }
    endCommandIfEngineFailed();
    return faces;
}

// The brush of an operation of a picture file, found in the brush box's
// table (family 3 and slot 6 when the table has no such tip), and its
// spacing; false for an effect brush (the palette answers).
bool operationBrush(BRED_OP* op, bool in_picture_file, int* slot, int* family, int* row, int* spacing) {
    // Each false return comes before the first write, so the caller's values stay as they were.
    if (!in_picture_file) return false;
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op);
    auto* brush = graphist ? dynamic_cast<BRUSH*>(graphist->viewBrush()) : nullptr;
    if (!brush) return false;
    std::uint8_t index = 0, shape = 0, table_row = 0;
    CBrushBox* box = theToolSettings().viewBrushBox();
    if (box && box->findBrush(brush, &index, &shape, &table_row)) {
        *slot = index;
        *family = shape;
        *row = table_row;
    } else {
        *slot = 6;
        *family = CEffectBrushOptionsDlg::UNKNOWN_FAMILY;
        *row = CEffectBrushOptionsDlg::UNKNOWN_ROW;
    }
    // The spacing is read from the brush itself whether or not the table knew it. The fraction is
    // cut, not rounded: 0.259 gives 25.
    float fraction = 0.0f;
    brush->viewSpacing(fraction);
    *spacing = static_cast<int>(std::trunc(fraction * 100.0f));
    return true;
}

}  // namespace

const platform::ui::DialogTemplate& CEffectBrushOptionsDlg::dialogTemplate() {
    using platform::ui::ControlKind;
    using namespace platform::ui;
    static const DialogTemplate t{
        TEMPLATE_ID,
        "Effect Brush Options",
        220,
        96,
        {
            {-1, ControlKind::Text, "S&hape:", {8, 10, 30, 8}, 0},
            {ID_FAMILY, ControlKind::ComboBox, "", {42, 8, 70, 60}, 0},
            {-1, ControlKind::Text, "&Hardness:", {8, 28, 32, 8}, 0},
            {ID_ROW, ControlKind::ComboBox, "", {42, 26, 70, 60}, 0},
            {-1, ControlKind::Text, "Si&ze:", {8, 48, 30, 8}, 0},
            {ID_PICKER, ControlKind::PushButton, "", {42, 44, 26, 22}, BitmapButton},
            {-1, ControlKind::Text, "&Spacing:", {8, 76, 32, 8}, 0},
            {ID_SPACING, ControlKind::Edit, "", {42, 74, 24, 12}, 0},
            {-1, ControlKind::Text, "%", {68, 76, 8, 8}, 0},
            {ID_SPACING_SLIDER, ControlKind::Text, "", {78, 74, 80, 12}, 0},
            {ID_OK, ControlKind::PushButton, "OK", {166, 8, 48, 14}, Default},
            {ID_CANCEL, ControlKind::PushButton, "Cancel", {166, 26, 48, 14}, 0},
        },
    };
    return t;
}

CEffectBrushOptionsDlg::CEffectBrushOptionsDlg(bool operationMode, app::effect_dialogs::CEffectDlg* opener)
    : platform::ui::Dialog(dialogTemplate(), opener), operation_mode_(operationMode), opener_(opener) {
    installOptionStrings();
    // Registered before GetBrushSettings is called, so the lookup is in place for this first read.
    app::effect_dialogs::installEffectBrushSettings(&operationBrush);
    int slot = 0, family = 0, row = 0, spacing = 100;
    if (opener_) opener_->GetBrushSettings(&slot, &family, &row, &spacing);
    original_slot_ = slot;
    original_family_ = family_ = family;
    original_row_ = row_ = row;
    // The original is clamped as well, so a brush with spacing 150 opens as 100 against 100 and
    // does not count as changed by itself.
    original_spacing_ = spacing_ = std::clamp(spacing, 0, 100);
    using platform::ui::Notification;
    onCommand(ID_PICKER, [this] { OnSize(); });
    onNotify(Notification::SelectionChanged, ID_FAMILY, [this] { OnFamily(); });
    onNotify(Notification::SelectionChanged, ID_ROW, [this] { OnRow(); });
}

CEffectBrushOptionsDlg::~CEffectBrushOptionsDlg() = default;

// Before initDialog has made the picker, the opening slot is the answer.
int CEffectBrushOptionsDlg::slot() const { return picker_ ? picker_->GetCurSel() : original_slot_; }

// All four pointers are written without a check and must not be null.
void CEffectBrushOptionsDlg::GetSettings(std::int16_t* slot, std::int16_t* family, std::int16_t* row,
                                          int* spacing) const {
    *slot = static_cast<std::int16_t>(this->slot());
    *family = static_cast<std::int16_t>(family_);
    *row = static_cast<std::int16_t>(row_);
    *spacing = spacing_;
}

bool CEffectBrushOptionsDlg::initDialog() {
    // The family combo doubles as the mark that the controls are already built, so a second call
    // does nothing.
    if (family_combo_) return true;
    if (control(ID_SPACING_SLIDER)) {
        spacing_edit_ = std::make_unique<CVLIntEdit>();
        if (spacing_edit_->Attach(ID_SPACING, this, 0, 100, false, false)) {
            spacing_edit_->m_bNoValidate = 1;
            spacing_edit_->SetValueText(std::to_string(spacing_).c_str());
            spacing_slider_ = new CValueSlider(this);
            if (spacing_slider_->Create(ID_SPACING_SLIDER, this, 100, 0, spacing_, 0, false, true))
                spacing_slider_->SetBuddyEdit(ID_SPACING, 0);
            // Connected after the first SetValueText, so filling in the opening value does not run
            // OnSpacing and send it to the palette.
            QObject::connect(spacing_edit_.get(), &QLineEdit::textChanged, this, [this] {
                if (!refreshing_) platform::ui::runAbsorbingUserException([this] { OnSpacing(); });
            });
        }
    }
    if (control(ID_PICKER)) {
        picker_ = std::make_unique<app::controls::CBitmapPickerButton>();
        picker_->Attach(ID_PICKER, this, facesOf(family_, row_), original_slot_, false, 6);
    }
    family_combo_ = std::make_unique<CDisableItemCombo>();
    row_combo_ = std::make_unique<CDisableItemCombo>();
    family_combo_->SubclassDlgItem(ID_FAMILY, this);
    row_combo_->SubclassDlgItem(ID_ROW, this);
    // Comes last because it fills the combos and picker made above.
    refresh();
    return true;
}

void CEffectBrushOptionsDlg::refresh() {
    // Clearing, filling and selecting can raise selection changes; the flag makes OnFamily and
    // OnRow ignore them, otherwise a half-built list would overwrite family_ and row_.
    refreshing_ = true;
    if (QComboBox* combo = family_combo_ ? family_combo_->combo() : nullptr) {
        combo->clear();
        combo->addItems({QStringLiteral("Round"), QStringLiteral("Elliptical"), QStringLiteral("Custom"),
                         marked(platform::ui::loadString(STR_UNKNOWN))});
        combo->setCurrentIndex(family_);
    }
    if (QComboBox* combo = row_combo_ ? row_combo_->combo() : nullptr) {
        combo->clear();
        if (family_ == 2) {
            for (int i = 1; i <= 5; ++i)
                combo->addItem(platform::ui::loadString(STR_DEFAULT_ROW) + QStringLiteral(" #%1").arg(i));
        } else {
            for (int i = 0; i < 5; ++i) combo->addItem(platform::ui::loadString(STR_FIRST_HARDNESS + i));
            combo->addItem(marked(platform::ui::loadString(STR_UNKNOWN)));
        }
        // List positions equal row numbers, with "Unknown" at position 5, the value of
        // UNKNOWN_ROW; family_ indexes its combo the same way.
        combo->setCurrentIndex(row_);
    }
    refreshing_ = false;
    shows_own_brush_ = false;
    if (!picker_) return;
    auto* graphist = opener_ ? dynamic_cast<GRAPHIST_GI_OP*>(opener_->operation()) : nullptr;
    if (operation_mode_ && family_ == UNKNOWN_FAMILY && graphist) {
        BRUSH* own = dynamic_cast<BRUSH*>(graphist->viewBrush());
        endCommandIfEngineFailed();
        // The icon is set on the button directly, bypassing the picker's list, so its selection
        // stays. The return below keeps SetList from replacing this face.
        if (auto* button = controlAs<QAbstractButton>(ID_PICKER)) {
            const QPixmap face = faceOf(own);
            endCommandIfEngineFailed();
            button->setIcon(QIcon(face));
            button->setIconSize(face.size());
            shows_own_brush_ = true;
        }
        return;
    }
    // The current selection is passed back in, so changing family or row keeps the chosen size
    // slot.
    picker_->SetList(facesOf(family_, row_), picker_->GetCurSel(), false);
}

void CEffectBrushOptionsDlg::OnFamily() {
    if (refreshing_ || !family_combo_ || !family_combo_->combo()) return;
    family_ = family_combo_->combo()->currentIndex();
    // This step must precede the one for "Custom": from row 5, choosing family 2 goes to row 2 and
    // then 0, while choosing family 1 stops at 2.
    if (family_ != UNKNOWN_FAMILY && row_ == UNKNOWN_ROW) row_ = 2;
    if (family_ == 2) row_ = 0;
    if (!operation_mode_) {
        if (family_ == UNKNOWN_FAMILY) family_ = 0;
        if (theBrushPalette && theBrushPalette->hasWindow()) theBrushPalette->SetShapeKind(family_);
    }
    // Both lists are rebuilt because the row names depend on the family.
    refresh();
}

void CEffectBrushOptionsDlg::OnRow() {
    if (refreshing_ || !row_combo_ || !row_combo_->combo()) return;
    row_ = row_combo_->combo()->currentIndex();
    // Picking "Soft" under an unknown family gives family 0, row 3, a pair the brush table can be
    // asked for.
    if (row_ != UNKNOWN_ROW && family_ == UNKNOWN_FAMILY) family_ = 0;
    if (!operation_mode_) {
        if (row_ == UNKNOWN_ROW) row_ = 2;
        if (theBrushPalette && theBrushPalette->hasWindow()) theBrushPalette->SetActiveRow(row_);
    }
    refresh();
}

void CEffectBrushOptionsDlg::OnSize() {
    // In operation mode nothing is sent; the slot stays in the picker until slot() reads it.
    if (!picker_ || operation_mode_) return;
    if (theBrushPalette && theBrushPalette->hasWindow()) theBrushPalette->SelectBrushIndex(picker_->GetCurSel());
}

void CEffectBrushOptionsDlg::OnSpacing() {
    if (!spacing_edit_ || !spacing_edit_->hasWindow()) return;
    // Runs on each text change and keeps spacing_ within 0..100 while typing; an entry of 150 is
    // stored and passed on as 100.
    spacing_edit_->ClampToRange(0, 100, &spacing_, false, spacing_slider_);
    if (!operation_mode_ && theBrushPalette && theBrushPalette->hasWindow()) theBrushPalette->SetSpacing(spacing_);
}

void CEffectBrushOptionsDlg::ok() {
    // The check writes to a local, so a refused entry leaves spacing_ alone.
    int spacing = spacing_;
    if (spacing_edit_ && spacing_edit_->hasWindow() &&
        spacing_edit_->CheckRange(0, 100, &spacing, true, spacing_slider_))
        return;
    spacing_ = spacing;
    platform::ui::Dialog::ok();
    // Values are compared, not edits: spacing 25 to 40 and back to 25 is no change. Going from
    // family 0, row 2 to "Custom" and back is one, because the row ends at 0.
    changed_ = slot() != original_slot_ || family_ != original_family_ || row_ != original_row_ ||
               spacing_ != original_spacing_;
}

void CEffectBrushOptionsDlg::cancel() {
    if (!operation_mode_ && theBrushPalette && theBrushPalette->hasWindow()) {
        theBrushPalette->SelectBrushIndex(original_slot_);
        theBrushPalette->SetShapeKind(original_family_);
        // The row follows the family because its number counts within the list that the family
        // selects.
        theBrushPalette->SetActiveRow(original_row_);
        theBrushPalette->SetSpacing(original_spacing_);
    }
    platform::ui::Dialog::cancel();
}

}  // namespace app::palettes
