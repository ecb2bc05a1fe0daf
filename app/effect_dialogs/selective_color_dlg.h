// CSelectiveColorDlg: the Selective Color Correction dialog (template 6262,
// "Selective Color Correction"), a CEffectDlg (effect_dlg.h) with the
// previews 1116 and 1115, over a SCC_OP (engine/effects/tonal/selective_color.h).
//
// The record (SCC_PARAMS, 1,284 bytes): a count and up to 40 entries of 32
// bytes (group, custom red, green, blue, tolerance, ink, two-sided flag,
// amount); the dialog writes at most four, one per ink.
//  - Construction: Grays (7), tolerance 100, the custom colour black, every
//    ink two-sided at 0; a record of 1..4 entries gives the group, tolerance
//    and custom colour of its first entry and each entry its own ink's
//    amount and toggle (a group outside 0..9 shows as Grays; a longer record
//    is not loaded).
//  - Controls: the group list 1318 ("Reds" .. "Blacks", "Custom"); for
//    Custom only the tolerance 1087 (1..100, spin 1324, label 1327) is
//    enabled and the swatch 1199 and pipette 1323 shown; per ink a slider
//    (cyan 1080, magenta 1325, yellow 246, black 1091, each tinted in its
//    colour), an edit (1121, 1326, 1167, 1123, percent) and a toggle (1319
//    .. 1322: two-sided -100..100, face 6264, or one-sided 0..100, face
//    6265; made one-sided, a negative amount becomes 0); "&Reset" 1243.
//  - The parameter hook (UpdateParams) writes an entry for each ink, in the
//    order cyan, magenta, yellow, black, whose toggle is on or whose amount
//    is not 0, and hands the record to the operation. It runs after an ink
//    changes, and also after the group, the tolerance or the custom colour
//    changes, so that OK after changing only them applies them. "&Reset"
//    gives a fresh operation's values and runs it.
//  - Picking: a press on the pipette starts it; every move takes the pixel
//    under the pointer in the program's windows as the custom colour (a
//    pixel that cannot be read changes nothing); the release ends it.
//  - OK checks the inks (cyan, magenta, yellow, black) against their ranges,
//    then the tolerance (range message 4023, nearer bound).
//
// GUI thread only.
#pragma once

#include <QRect>

#include <array>
#include <memory>

#include "app/effect_dialogs/effect_dlg.h"

class SCC_OP;

namespace app::effect_dialogs {

class CSelectiveColorDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6262;
    static constexpr int ID_GROUP = 1318;
    static constexpr int ID_SWATCH = 1199;
    static constexpr int ID_PIPETTE = 1323;
    static constexpr int ID_TOLERANCE_LABEL = 1327;
    static constexpr int ID_TOLERANCE = 1087;
    static constexpr int ID_TOLERANCE_SPIN = 1324;
    static constexpr int ID_RESET = 1243;
    // Per ink: cyan, magenta, yellow, black.
    static constexpr int SLIDERS[4] = {1080, 1325, 246, 1091};
    static constexpr int EDITS[4] = {1121, 1326, 1167, 1123};
    static constexpr int TOGGLES[4] = {1319, 1320, 1321, 1322};
    static constexpr int BITMAP_TWO_SIDED = 6264;
    static constexpr int BITMAP_ONE_SIDED = 6265;
    static constexpr int CUSTOM = 9;
    static constexpr int GRAYS = 7;

    CSelectiveColorDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op);
    ~CSelectiveColorDlg() override;
    const char* GetClassName() const override { return "CSelectiveColorDlg"; }

    int group() const { return group_; }
    int tolerance() const { return tolerance_; }
    int amount(int ink) const { return amount_[static_cast<std::size_t>(ink)]; }
    bool twoSided(int ink) const { return two_sided_[static_cast<std::size_t>(ink)]; }
    int minimum(int ink) const { return two_sided_[static_cast<std::size_t>(ink)] ? -100 : 0; }
    const std::array<float, 3>& customColor() const { return custom_; }
    bool isPicking() const { return pipette_.picking(); }
    // The custom colour (0..1 each), as the chooser or the pipette give it.
    void SetCustomColor(float red, float green, float blue);
    void OnReset();

    void UpdateParams() override;

protected:
    bool initDialog() override;
    bool CheckFields() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct SwatchClicks : QObject {
        CSelectiveColorDlg* owner = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override;
    };
    void updateControls();
    void writeEdits();
    void OnInk(int ink);
    void OnToggle(int ink);
    void OnGroup(int index);
    void OnTolerance();
    void OnSwatch();
    QRect pipetteRect() const;

    SCC_OP* scc_ = nullptr;
    int group_ = GRAYS;
    int tolerance_ = 100;
    std::array<float, 3> custom_{0.0f, 0.0f, 0.0f};
    std::array<int, 4> amount_{};
    std::array<bool, 4> two_sided_{true, true, true, true};
    PipetteDrag pipette_;
    bool writing_ = false;
    std::unique_ptr<CVLIntEdit> edits_[4];
    std::unique_ptr<CVLIntEdit> tolerance_edit_;
    CValueSlider* sliders_[4] = {};
    CColorSwatch* swatch_ = nullptr;
    SwatchClicks clicks_;
};

}  // namespace app::effect_dialogs
