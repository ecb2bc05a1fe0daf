// The Brush Change dialog.
#include "app/dialogs/toolpanes/brush_change_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPixmap>

#include <string>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/disable_item_combo.h"
#include "app/controls/popup_palette.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

// Lets the user choose a brush-box tip, held as three small indices: slot, family and row.
// initDialog settles the starting indices, refresh turns them into combo entries and picker faces,
// and OnSize, OnFamily and OnRow change them from user input. While refresh rebuilds the combos,
// refreshing_ keeps its own selection changes from coming back through OnFamily and OnRow. The
// pane learns the outcome in ok or cancel, before the base class closes the dialog.
constexpr int STR_DEFAULT_ROW = 5003;
constexpr int CELL = 28;

const QString& unknownItem() {
    static const QString text = QString(QChar(CDisableItemCombo::MARKER)) + QStringLiteral("Unknown");
    return text;
}

QString defaultRowName() {
    // The static initialiser runs once, and a text already in the string table wins over the
    // "Default" added here.
    static const bool registered = [] {
        if (!platform::ui::findString(STR_DEFAULT_ROW)) {
            static const platform::ui::StringEntry entries[] = {{STR_DEFAULT_ROW, "Default"}};
            platform::ui::addStrings(entries);
        }
        return true;
    }();
    (void)registered;
    return platform::ui::loadString(STR_DEFAULT_ROW);
}

CBrushBox* brushBox() { return theToolSettings().viewBrushBox(); }

// A missing tip, store or size gives a plain white square, so the caller always has a face to put
// into its entry.
QPixmap faceOf(BRUSH* tip) {
    QPixmap face(CELL, CELL);
    face.fill(Qt::white);
    if (!tip) return face;
    std::int32_t w = 0, h = 0;
    PIX_STORE* store = nullptr;
    tip->viewAlphaStore(w, h, store);
    if (!store || w <= 0 || h <= 0) return face;
    app::controls::CThumbnailBitmap thumbnail(store, CELL - 4, CELL - 4, 0xFFFFFF, false, true);
    face = QPixmap::fromImage(thumbnail.image());
    return face;
}

// The twelve tips of (family, row); "Unknown" shows family 0, row 2.
std::vector<app::controls::PaletteEntry> facesOf(std::uint8_t family, std::uint8_t row) {
    // One unknown index is enough to replace both: family 1 with row 5 also shows the faces of
    // family 0, row 2.
    if (family == CBrushChangeDlg::UNKNOWN_FAMILY || row == CBrushChangeDlg::UNKNOWN_ROW) {
        family = 0;
        row = 2;
    }
    std::vector<app::controls::PaletteEntry> entries;
    CBrushBox* box = brushBox();
    for (int slot = 0; slot < CBrushBox::SIZES; ++slot) {
        const CBrushBox::CELL* cell = box ? box->viewCell(slot, family, row) : nullptr;
        // Entries are added in slot order, so an entry's position and its id are the same number,
        // and an empty cell keeps its place with a white face.
        entries.push_back({slot, faceOf(cell ? cell->tip : nullptr)});
    }
    return entries;
}

}  // namespace

const platform::ui::DialogTemplate& CBrushChangeDlg::dialogTemplate() {
    using platform::ui::ControlKind;
    static const platform::ui::DialogTemplate t{
        TEMPLATE_ID,
        "Brush Change",
        160,
        84,
        {
            {-1, ControlKind::Text, "&Shape:", {8, 10, 30, 8}, 0},
            {ID_FAMILY, ControlKind::ComboBox, "", {40, 8, 60, 60}, 0},
            {-1, ControlKind::Text, "&Hardness:", {8, 28, 32, 8}, 0},
            {ID_ROW, ControlKind::ComboBox, "", {40, 26, 60, 60}, 0},
            {-1, ControlKind::Text, "Si&ze:", {8, 46, 30, 8}, 0},
            {ID_PICKER, ControlKind::PushButton, "", {40, 44, 24, 22}, platform::ui::BitmapButton},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {106, 8, 48, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {106, 26, 48, 14}, 0},
        },
    };
    return t;
}

CBrushChangeDlg::CBrushChangeDlg(BRUSH* brush, CToolOptionsDlg* pane)
    : platform::ui::Dialog(dialogTemplate(), pane), brush_(brush), pane_(pane) {
    onCommand(ID_PICKER, [this] { OnSize(); });
    onNotify(platform::ui::Notification::SelectionChanged, ID_FAMILY, [this] { OnFamily(); });
    onNotify(platform::ui::Notification::SelectionChanged, ID_ROW, [this] { OnRow(); });
}

CBrushChangeDlg::~CBrushChangeDlg() = default;

bool CBrushChangeDlg::initDialog() {
    // The first pass sets family_combo_, so a repeated call leaves the controls and the current
    // choice alone.
    if (family_combo_) return true;
    family_combo_ = std::make_unique<CDisableItemCombo>();
    row_combo_ = std::make_unique<CDisableItemCombo>();
    family_combo_->SubclassDlgItem(ID_FAMILY, this);
    row_combo_->SubclassDlgItem(ID_ROW, this);
    if (pane_ && pane_->m_bBrushChosen) {
        slot_ = pane_->m_nChosenSlot;
        family_ = pane_->m_nChosenFamily;
        row_ = pane_->m_nChosenRow;
    } else if (dynamic_cast<ELLIPSE_BRUSH*>(brush_)) {
        CBrushBox* box = brushBox();
        // findBrush fills the three indices through its pointers; when it fails, family and row
        // are overwritten here and the slot just below.
        if (!box || !box->findBrush(brush_, &slot_, &family_, &row_)) {
            family_ = UNKNOWN_FAMILY;
            row_ = UNKNOWN_ROW;
        }
    } else {
        slot_ = family_ = row_ = 0;
    }
    if (family_ == UNKNOWN_FAMILY) slot_ = 6;
    picker_ = std::make_unique<app::controls::CBitmapPickerButton>();
    picker_->Attach(ID_PICKER, this, facesOf(family_, row_), slot_, false, 6);
    // The picker has to be attached before this call, because refresh gives it its list.
    refresh();
    // This has to follow refresh, which puts table faces on the picker and clears shows_tip_.
    if (family_ == UNKNOWN_FAMILY) {
        if (auto* button = controlAs<QAbstractButton>(ID_PICKER)) {
            const QPixmap face = faceOf(brush_);
            button->setIcon(QIcon(face));
            button->setIconSize(face.size());
            shows_tip_ = true;
        }
    }
    return true;
}

// Rebuilds both combos and the picker from slot_, family_ and row_. These must already agree with
// each other, since nothing is corrected here.
void CBrushChangeDlg::refresh() {
    refreshing_ = true;
    if (QComboBox* combo = family_combo_ ? family_combo_->combo() : nullptr) {
        combo->clear();
        // The order is the numbering: "Unknown" lands at index 3, which is UNKNOWN_FAMILY, and at
        // index 5 in the row list below, which is UNKNOWN_ROW.
        combo->addItems({QStringLiteral("Round"), QStringLiteral("Elliptical"), QStringLiteral("Custom"), unknownItem()});
        combo->setCurrentIndex(family_);
    }
    if (QComboBox* combo = row_combo_ ? row_combo_->combo() : nullptr) {
        combo->clear();
        if (family_ == 2) {
            // Rows 0 to 4 read "#1" to "#5", and there is no entry for UNKNOWN_ROW; OnFamily moves
            // such a row to 2 before it refreshes.
            for (int i = 1; i <= 5; ++i) combo->addItem(defaultRowName() + QStringLiteral(" #%1").arg(i));
        } else {
            combo->addItems({QStringLiteral("Very Hard"), QStringLiteral("Hard"), QStringLiteral("Medium"),
                             QStringLiteral("Soft"), QStringLiteral("Very Soft"), unknownItem()});
        }
        combo->setCurrentIndex(row_);
    }
    if (picker_) picker_->SetList(facesOf(family_, row_), slot_, false);
    shows_tip_ = false;
    refreshing_ = false;
}

// The picked slot is kept while family and row leave "Unknown": picking slot 3 there gives slot 3,
// family 0, row 2. With a known family the combos and faces still fit, so no refresh is needed.
void CBrushChangeDlg::OnSize() {
    if (!picker_) return;
    slot_ = static_cast<std::uint8_t>(picker_->GetCurSel());
    if (family_ == UNKNOWN_FAMILY) {
        family_ = 0;
        row_ = 2;
        refresh();
    }
}

// The slot is not touched: "Elliptical" chosen from slot 6, family 3, row 5 gives slot 6, family
// 1, row 2.
void CBrushChangeDlg::OnFamily() {
    if (refreshing_ || !family_combo_ || !family_combo_->combo()) return;
    family_ = static_cast<std::uint8_t>(family_combo_->combo()->currentIndex());
    if (family_ != UNKNOWN_FAMILY && row_ == UNKNOWN_ROW) row_ = 2;
    refresh();
}

// Mirrors OnFamily: row 3 chosen while the family is unknown gives family 0, row 3.
void CBrushChangeDlg::OnRow() {
    if (refreshing_ || !row_combo_ || !row_combo_->combo()) return;
    row_ = static_cast<std::uint8_t>(row_combo_->combo()->currentIndex());
    if (row_ != UNKNOWN_ROW && family_ == UNKNOWN_FAMILY) family_ = 0;
    refresh();
}

// The pane is told before the base class ends the dialog, because OnBrush looks at m_bBrushChanged
// as soon as runModal returns. The choice is reported even when its cell holds no tip; the
// thumbnail then stays unreported.
void CBrushChangeDlg::ok() {
    if (pane_ && family_ != UNKNOWN_FAMILY) {
        pane_->m_bBrushChanged = true;
        pane_->SetBrushChoice(true, slot_, family_, row_);
        CBrushBox* box = brushBox();
        const CBrushBox::CELL* cell = box ? box->viewCell(slot_, family_, row_) : nullptr;
        if (cell && cell->tip) {
            std::int32_t w = 0, h = 0;
            PIX_STORE* store = nullptr;
            cell->tip->viewAlphaStore(w, h, store);
            pane_->SetBrushThumbnail(w, h, store);
        }
    }
    platform::ui::Dialog::ok();
}

// With the flag cleared, OnBrush leaves the pane's thumbnail as it was.
void CBrushChangeDlg::cancel() {
    if (pane_) pane_->m_bBrushChanged = false;
    platform::ui::Dialog::cancel();
}

}  // namespace app::dialogs::toolpanes
