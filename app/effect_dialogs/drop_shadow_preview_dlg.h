// CDropShadowPreviewDlg: the "Drop Shadow Preview" dialog (template 1007), in
// which a drop shadow's offset is set as a distance (0..250) and an angle
// (-180..180 degrees), typed or dragged on a large shadow offset picker.
//
// Protocol:
//  1. The caller sets the picker's angle, distance and brush (picker())
//     before runModal and reads the picker's angle and distance after OK.
//  2. initDialog: edit 1044 (0..250) and edit 1042 (-180..180, signed) are
//     attached (a failed attach: not shown); the picker is set up; spin 1045
//     (0..250) and spin 1043 (-180..180) take the picker's values, which
//     writes them into the edits.
//  3. The picker's MSG_ANGLE (1025) sets spin 1043, MSG_DISTANCE (1026)
//     spin 1045, each to the low 16 bits of the value (signed); the spin
//     rewrites its edit.
//  4. A change of edit 1042 or 1044: with the guard at 0 the guard becomes 1
//     and nothing else happens; otherwise the text is clamped silently into
//     the range (the text kept), stored and the picker turned or moved to
//     it, the guard 0 meanwhile.
//  5. OK: the range test of 1044, then of 1042 (box 4023 and the nearer
//     bound); only when both pass the dialog ends with 1.
//
// GUI thread only.
#pragma once

#include <QBrush>

#include <memory>

#include "platform/ui/dialog.h"

class CNotifySpinButton;
class CVLIntEdit;

namespace app::lenses {
class CShadowOffsetCtrl;
}

namespace app::effect_dialogs {

class CDropShadowPreviewDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 1007;
    static constexpr int ID_PICKER = 1041;
    static constexpr int ID_ANGLE = 1042;
    static constexpr int ID_ANGLE_SPIN = 1043;
    static constexpr int ID_DISTANCE = 1044;
    static constexpr int ID_DISTANCE_SPIN = 1045;

    explicit CDropShadowPreviewDlg(QWidget* parent = nullptr);
    ~CDropShadowPreviewDlg() override;

    // The picker (set before the run, read after OK).
    app::lenses::CShadowOffsetCtrl& picker() { return *picker_; }
    unsigned distance() const { return distance_; }
    int angle() const { return angle_; }
    CVLIntEdit* distanceEdit() const { return distance_edit_.get(); }
    CVLIntEdit* angleEdit() const { return angle_edit_.get(); }
    CNotifySpinButton* distanceSpin() const { return distance_spin_; }
    CNotifySpinButton* angleSpin() const { return angle_spin_; }

    void ok() override;

protected:
    bool initDialog() override;

private:
    void onEditChange(bool angle);

    CNotifySpinButton* distance_spin_ = nullptr;
    CNotifySpinButton* angle_spin_ = nullptr;
    app::lenses::CShadowOffsetCtrl* picker_ = nullptr;
    unsigned distance_ = 0;
    int angle_ = 0;
    std::unique_ptr<CVLIntEdit> distance_edit_;
    std::unique_ptr<CVLIntEdit> angle_edit_;
    int guard_ = 1;
};

}  // namespace app::effect_dialogs
