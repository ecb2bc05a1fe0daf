// The templates of the effect dialogs built on CEffectDlg.
#include <initializer_list>
#include <map>
#include <vector>

#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/generic_effect_window.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using D = CEffectDlg;

// The preview, opacity and button rows every parameter dialog ends with,
// below its own controls (which end at y units).
void addCommonRows(DialogTemplate& t, int y) {
    const std::vector<platform::ui::ControlTemplate> rows = {
        {-1, ControlKind::Text, "Before:", {7, y + 4, 60, 8}, 0},
        {D::ID_BEFORE, ControlKind::Frame, "", {7, y + 14, 120, 84}, platform::ui::Sunken},
        {-1, ControlKind::Text, "After:", {133, y + 4, 60, 8}, 0},
        {D::ID_AFTER, ControlKind::Frame, "", {133, y + 14, 120, 84}, platform::ui::Sunken},
        {-1, ControlKind::Text, "&Opacity:", {7, y + 106, 32, 8}, 0},
        {D::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, y + 104, 24, 12}, 0},
        {D::ID_OPACITY_SLIDER, ControlKind::Frame, "", {70, y + 105, 88, 9}, 0},
        {-1, ControlKind::Text, "%", {161, y + 106, 10, 8}, 0},
        {D::ID_BRUSH, ControlKind::PushButton, "Brush...", {7, y + 124, 45, 14}, platform::ui::Hidden},
        {D::ID_APPLY, ControlKind::PushButton, "&Apply", {110, y + 124, 45, 14}, 0},
        {platform::ui::ID_OK, ControlKind::PushButton, "OK", {159, y + 124, 45, 14}, platform::ui::Default},
        {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {208, y + 124, 45, 14}, 0},
    };
    t.controls.insert(t.controls.end(), rows.begin(), rows.end());
    t.width = 260;
    t.height = y + 144;
}

// One row of a whole-number field: label, edit, spin or slider placeholder,
// unit label, at y units.
void addFieldRow(DialogTemplate& t, int y, const char* label, int edit, int control, bool slider, const char* unit) {
    t.controls.push_back({-1, ControlKind::Text, label, {7, y + 2, 62, 8}, 0});
    t.controls.push_back({edit, ControlKind::Edit, "", {70, y, 30, 12}, 0});
    if (slider) {
        t.controls.push_back({control, ControlKind::Frame, "", {104, y + 1, 100, 9}, 0});
        t.controls.push_back({-1, ControlKind::Text, unit, {208, y + 2, 44, 8}, 0});
    } else {
        t.controls.push_back({control, ControlKind::Text, "", {100, y, 10, 12}, 0});
        t.controls.push_back({-1, ControlKind::Text, unit, {114, y + 2, 60, 8}, 0});
    }
}

struct FieldRow {
    const char* label;
    int edit;
    int control;
    bool slider;
    const char* unit;
};

DialogTemplate fieldsTemplate(int id, const char* caption, std::initializer_list<FieldRow> rows) {
    DialogTemplate t{id, caption, 0, 0, {}};
    int y = 7;
    for (const FieldRow& row : rows) {
        addFieldRow(t, y, row.label, row.edit, row.control, row.slider, row.unit);
        y += 18;
    }
    addCommonRows(t, y - 4);
    return t;
}

DialogTemplate gaussianBlurTemplate() {
    using G = CGaussianBlurDlg;
    DialogTemplate t{G::TEMPLATE_ID, "Gaussian Blur", 0, 0,
                     {
                         {-1, ControlKind::Text, "&Radius:", {7, 9, 30, 8}, 0},
                         {G::ID_RADIUS, ControlKind::Edit, "", {40, 7, 40, 12}, 0},
                         {G::ID_RADIUS_SPIN, ControlKind::Text, "", {80, 7, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {94, 9, 26, 8}, 0},
                     }};
    addCommonRows(t, 20);
    return t;
}

const std::map<int, DialogTemplate>& templates() {
    static const std::map<int, DialogTemplate> all = [] {
        std::map<int, DialogTemplate> m;
        m[CEffectDlg::GENERIC_TEMPLATE] = genericEffectTemplate();
        m[CGaussianBlurDlg::TEMPLATE_ID] = gaussianBlurTemplate();
        m[CAddNoiseDlg::TEMPLATE_ID] =
            fieldsTemplate(CAddNoiseDlg::TEMPLATE_ID, "Add Noise",
                           {{"&Color Variance :", 1005, 1004, false, "Color Levels"}});
        m[CAverageDlg::TEMPLATE_ID] =
            fieldsTemplate(CAverageDlg::TEMPLATE_ID, "Average", {{"&Radius:", 1005, 1004, false, "Pixels"}});
        m[CBrightenDlg::TEMPLATE_ID] =
            fieldsTemplate(CBrightenDlg::TEMPLATE_ID, "Brighten", {{"&Brightness:", 1005, 1006, true, "%"}});
        m[CDarkenDlg::TEMPLATE_ID] =
            fieldsTemplate(CDarkenDlg::TEMPLATE_ID, "Darken", {{"&Darkness:", 1005, 1006, true, "%"}});
        {
            DialogTemplate contrast = fieldsTemplate(CContrastDlg::TEMPLATE_ID, "Contrast",
                                                     {{"&Contrast Level:", 1005, 1006, true, "%"}});
            contrast.controls.push_back({-1, ControlKind::Text, "-", {104, 17, 8, 8}, 0});
            contrast.controls.push_back({-1, ControlKind::Text, "0", {151, 17, 8, 8}, 0});
            contrast.controls.push_back({-1, ControlKind::Text, "+", {198, 17, 8, 8}, 0});
            m[CContrastDlg::TEMPLATE_ID] = contrast;
        }
        m[CCrystallizeDlg::TEMPLATE_ID] = fieldsTemplate(
            CCrystallizeDlg::TEMPLATE_ID, "Crystallize",
            {{"&Crystal Size:", 1005, 1004, false, "Pixels"}, {"&Randomness:", 1010, 1009, false, "%"}});
        m[CDespeckleDlg::TEMPLATE_ID] =
            fieldsTemplate(CDespeckleDlg::TEMPLATE_ID, "Despeckle", {{"&Smoothness:", 1005, 1006, true, "%"}});
        m[CTraceContoursDlg::TEMPLATE_ID] = fieldsTemplate(CTraceContoursDlg::TEMPLATE_ID, "Trace Contours",
                                                           {{"&Threshold Level:", 1005, 1006, true, ""}});
        return m;
    }();
    return all;
}

}  // namespace

const DialogTemplate& effectDialogTemplate(int id) {
    const auto& all = templates();
    if (auto found = all.find(id); found != all.end()) return found->second;
    static std::map<int, DialogTemplate> empty;
    DialogTemplate& blank = empty[id];
    blank.id = id;
    return blank;
}

}  // namespace app::effect_dialogs
