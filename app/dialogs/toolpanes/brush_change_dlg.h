// CBrushChangeDlg: "Brush Change" (template 6296), the choice of another
// tip of the brush box's table for a pane's operation.
//
//  1. Opening starts from the pane's reported choice when it has one, else
//     from the tip's place in the table (findBrush); a tip the table does
//     not hold is "Unknown": family 3, row 5 (slot 6), shown in both combos
//     and as itself on the picker 1155; a tip that is no elliptic tip is
//     slot 0, family 0, row 0.
//  2. The family combo 242: "Round", "Elliptical", "Custom" and the greyed
//     "Unknown"; the row combo 243: the five hardness names and the greyed
//     "Unknown", or for "Custom" "Default #1" to "Default #5". The picker
//     shows the twelve tips of (family, row) in six columns ("Unknown"
//     shows family 0, row 2).
//  3. A size picked while "Unknown" moves to "Round", "Medium"; a family
//     chosen while the row is "Unknown" takes row 2; a row chosen while the
//     family is "Unknown" takes family 0.
//  4. OK with a known family sets the pane's brush-changed flag and reports
//     the choice (SetBrushChoice) and the tip's alphas (SetBrushThumbnail);
//     with "Unknown" it reports nothing. Cancel clears brush-changed.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/dialog.h"

class BRUSH;
class CDisableItemCombo;

namespace app::controls {
class CBitmapPickerButton;
}

namespace app::dialogs::toolpanes {

class CToolOptionsDlg;

class CBrushChangeDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6296;
    static constexpr int ID_PICKER = 1155;
    static constexpr int ID_FAMILY = 242;
    static constexpr int ID_ROW = 243;
    static constexpr std::uint8_t UNKNOWN_FAMILY = 3;
    static constexpr std::uint8_t UNKNOWN_ROW = 5;

    static const platform::ui::DialogTemplate& dialogTemplate();

    CBrushChangeDlg(BRUSH* brush, CToolOptionsDlg* pane);
    ~CBrushChangeDlg() override;

    std::uint8_t slot() const noexcept { return slot_; }
    std::uint8_t family() const noexcept { return family_; }
    std::uint8_t row() const noexcept { return row_; }
    app::controls::CBitmapPickerButton* picker() const noexcept { return picker_.get(); }
    // The picker's face: the tip itself while "Unknown".
    bool showsTipItself() const noexcept { return shows_tip_; }

    void ok() override;
    void cancel() override;
    // The handlers of 1155, 242 and 243 (the message map's).
    void OnSize();
    void OnFamily();
    void OnRow();

protected:
    bool initDialog() override;

private:
    void refresh();

    BRUSH* brush_;
    CToolOptionsDlg* pane_;
    std::unique_ptr<app::controls::CBitmapPickerButton> picker_;
    std::unique_ptr<CDisableItemCombo> family_combo_;
    std::unique_ptr<CDisableItemCombo> row_combo_;
    std::uint8_t slot_ = 0, family_ = 0, row_ = 0;
    bool shows_tip_ = false;
    bool refreshing_ = false;
};

}  // namespace app::dialogs::toolpanes
