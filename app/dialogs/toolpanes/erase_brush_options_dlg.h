// CEraseBrushOptionsDlg: the Erase brush's option pane (template 175 "Erase
// Brush Options") on a recorded ERASE_OP, in edit mode.
//
//  1. The target shows twice, as bitmap radios (1059 "O&riginal", 1050
//     "&Lens") and as text radios (1057, 1000), always in step: 0 the
//     original, 1 the picture before the selected lens (body 204), 2 the
//     third target (body 205), for which the template has no button (no
//     radio checked). "&Lens" is offered only while the current picture's
//     selection holds lenses.
//  2. A target picked is written into the operation at once: "&Lens" puts
//     the picture into its before-the-lens replay, "O&riginal" ends it.
//  3. Opacity (1009, slider 1068) and spacing (1071, slider 1069) as
//     percents 0..100, clamped silently while typed and checked on OK
//     (message 4023). The brush button 1060 shows the tip and opens the
//     Brush Change dialog; a tip reported there is set on OK.
//  4. OK writes target, tip, opacity and spacing and has the lens editor
//     perform the operation again unless nothing changed. Cancel puts
//     bodies 204 and 205 back as they opened (the restore mode follows)
//     and ends the replay: the recorded stroke replays to the target the
//     picture shows.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/dialogs/toolpanes/tool_options_dlg.h"

class BRUSH;
class BRED_OP;
class CValueSlider;
class CVLIntEdit;
class ERASE_OP;

namespace app::dialogs::toolpanes {

class CEraseBrushOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 175;
    static constexpr int ID_ORIGINAL_BITMAP = 1059;
    static constexpr int ID_LENS_BITMAP = 1050;
    static constexpr int ID_THIRD_BITMAP = 1051;
    static constexpr int ID_ORIGINAL = 1057;
    static constexpr int ID_LENS = 1000;
    static constexpr int ID_THIRD = 1058;
    static constexpr int ID_OPACITY = 1009;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_SPACING = 1071;
    static constexpr int ID_SPACING_SLIDER = 1069;
    static constexpr int ID_BRUSH = 1060;
    static constexpr int BITMAP_ORIGINAL = 183;
    static constexpr int BITMAP_LENS = 6180;
    static constexpr int BITMAP_THIRD = 6181;

    static const platform::ui::DialogTemplate& paneTemplate();

    CEraseBrushOptionsDlg(int edit_flag, QWidget* parent);
    ~CEraseBrushOptionsDlg() override;

    void Apply(bool accept) override;
    void ok() override;

    // The two groups' targets (-1: no button checked).
    int bitmapTarget() const noexcept { return m_nBitmapTarget; }
    int textTarget() const noexcept { return m_nTextTarget; }
    int opacityPercent() const noexcept { return m_nOpacity; }
    int spacingPercent() const noexcept { return m_nSpacing; }
    // Runs the Brush Change dialog on the operation's tip (1060).
    void OnBrush();

protected:
    bool initDialog() override;

private:
    void onTarget(int clicked);
    void writeTarget(int target);
    void readGroups();
    void showGroups();
    void onNumbers(int id);

    ERASE_OP* op_ = nullptr;
    std::unique_ptr<BRED_OP> backup_;
    BRUSH* brush_ = nullptr;
    std::uint8_t opened_204_ = 0, opened_205_ = 0;
    int opening_spacing_ = 0, opening_opacity_ = 0;
    CValueSlider* opacity_slider_ = nullptr;
    CValueSlider* spacing_slider_ = nullptr;
    std::unique_ptr<CVLIntEdit> opacity_edit_;
    std::unique_ptr<CVLIntEdit> spacing_edit_;
    int m_nBitmapTarget = -1;
    int m_nTextTarget = -1;
    int m_nOpacity = 0;
    int m_nSpacing = 0;
    bool loading_ = false;
};

}  // namespace app::dialogs::toolpanes
