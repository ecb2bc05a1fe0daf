// The templates of the colour fill dialogs: Color Fill 6213, Border Fill
// 6220, 3D Bevel 6488, 3D Column 6514 and Alternative Source Fill 30737.
#include <vector>

#include "app/effect_dialogs/color_fill_dlgs.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;
using F = CColorFillDlg;
using B = CBorderFillDlg;

// Appends copies of the controls behind those already in t, so a template lists its controls in
// the order of the add calls. The helpers below use it for fixed rows, and the template functions
// use it for their own controls.
void add(DialogTemplate& t, std::initializer_list<ControlTemplate> controls) {
    t.controls.insert(t.controls.end(), controls.begin(), controls.end());
}

// The colour behaviour group at (x, y): combine, condition, replace what
// and the three channel boxes.
void addColorBehavior(DialogTemplate& t, int x, int y) {
    // Positions are x, y, width, height, offset from the group's corner. Captions and the group
    // box share the id -1, so they can't be told apart by id; the controls the dialog works with
    // have ids of their own. The rows are 16 units apart while the combo boxes are 60 or 70 high:
    // in Windows dialog templates that height includes the dropped list. The access letters taken
    // here are M, D, W, H, S and B, so captions around the group need other letters.
    add(t, {
               {-1, ControlKind::GroupBox, "Color Behavior", {x, y, 246, 62}, 0},
               {-1, ControlKind::Text, "Co&mbine:", {x + 7, y + 14, 56, 8}, 0},
               {F::ID_COMBINE, ControlKind::ComboBox, "", {x + 64, y + 12, 80, 60}, 0},
               {-1, ControlKind::Text, "Con&dition:", {x + 7, y + 30, 56, 8}, 0},
               {F::ID_CONDITION, ControlKind::ComboBox, "", {x + 64, y + 28, 80, 60}, 0},
               {-1, ControlKind::Text, "Replace &What?:", {x + 7, y + 46, 56, 8}, platform::ui::NoWrap},
               {F::ID_REPLACE_WHAT, ControlKind::ComboBox, "", {x + 64, y + 44, 80, 70}, 0},
               {F::ID_HUE, ControlKind::CheckBox, "&Hue", {x + 158, y + 14, 80, 10}, 0},
               {F::ID_SATURATION, ControlKind::CheckBox, "&Saturation", {x + 158, y + 30, 80, 10}, 0},
               {F::ID_BRIGHTNESS, ControlKind::CheckBox, "&Brightness", {x + 158, y + 46, 80, 10}, 0},
           });
}

// The opacity row and the buttons at y; the template's size.
void addTail(DialogTemplate& t, int y, const char* opacity_label) {
    // The opacity edit and slider and the three buttons use ids from CEffectDlg and platform::ui,
    // the same in each template built with this tail. The label is a parameter because the bevel
    // names it differently.
    add(t, {
               {-1, ControlKind::Text, opacity_label, {7, y + 2, 50, 8}, 0},
               {CEffectDlg::ID_OPACITY_EDIT, ControlKind::Edit, "", {58, y, 24, 12}, 0},
               {CEffectDlg::ID_OPACITY_SLIDER, ControlKind::Frame, "", {86, y + 1, 88, 9}, 0},
               {-1, ControlKind::Text, "%", {178, y + 2, 10, 8}, 0},
               {CEffectDlg::ID_APPLY, ControlKind::PushButton, "&Apply", {110, y + 20, 45, 14}, 0},
               {platform::ui::ID_OK, ControlKind::PushButton, "OK", {159, y + 20, 45, 14}, platform::ui::Default},
               {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {208, y + 20, 45, 14}, 0},
           });
    // Cancel ends at 208 + 45 = 253, as does a behaviour group placed at x = 7 (7 + 246), which
    // leaves a margin of 7 on both sides.
    t.width = 260;
    // The height follows from y, so this call fixes the template's size: the buttons end at y + 34
    // and 6 units stay free below. Color Fill passes 112 and becomes 152 high.
    t.height = y + 40;
}

// A number row: label, edit, spin placeholder, unit.
void addNumber(DialogTemplate& t, int x, int y, const char* label, int edit, int spin, const char* unit,
               std::uint32_t style = 0) {
    // The spin starts where the edit ends, at x + 60 + 28 = x + 88, so the two touch. The style
    // goes to all four parts, so passing Hidden removes the whole row from view, label and unit
    // included.
    add(t, {
               {-1, ControlKind::Text, label, {x, y + 2, 58, 8}, style},
               {edit, ControlKind::Edit, "", {x + 60, y, 28, 12}, style},
               {spin, ControlKind::Text, "", {x + 88, y, 10, 12}, style},
               {-1, ControlKind::Text, unit, {x + 100, y + 2, 30, 8}, style},
           });
}

// A percent row with a slider placeholder.
void addPercent(DialogTemplate& t, int y, const char* label, int edit, int slider) {
    // The x positions are fixed, so a percent row takes the dialog's full width and can't share
    // its line with a second column. Callers choose y alone, 16 units apart.
    add(t, {
               {-1, ControlKind::Text, label, {7, y + 2, 70, 8}, 0},
               {edit, ControlKind::Edit, "", {80, y, 24, 12}, 0},
               {slider, ControlKind::Frame, "", {108, y + 1, 100, 9}, 0},
               {-1, ControlKind::Text, "%", {212, y + 2, 10, 8}, 0},
           });
}

// Builds from the top down: swatch, behaviour group, check boxes, tail. The swatch is a sunken
// Frame under ID_COLOR, the id shared by the other templates here for the fill colour.
DialogTemplate colorFillTemplate() {
    DialogTemplate t{F::TEMPLATE_ID, "Color Fill", 0, 0, {}};
    add(t, {
               {-1, ControlKind::Text, "&Color:", {7, 10, 30, 8}, 0},
               {F::ID_COLOR, ControlKind::Frame, "", {40, 6, 30, 16}, platform::ui::Sunken},
           });
    // The group covers 28 to 90, which puts the check boxes at 96 and the tail at 112; a taller
    // group would have to push both down.
    addColorBehavior(t, 7, 28);
    add(t, {
               {F::ID_PRESERVE, ControlKind::CheckBox, "&Preserve Transparency", {7, 96, 110, 10}, 0},
               {F::ID_HOST_BACKGROUND, ControlKind::CheckBox, "Replaced by host background", {125, 96, 128, 10}, 0},
           });
    addTail(t, 112, "&Opacity:");
    return t;
}

// The plain fill's controls with four band rows set between the swatch and the behaviour group.
// The access letters C, U, I, T, F, M, D, W, H, S, B, P, O and A occur once each, so a new caption
// needs a letter outside this set.
DialogTemplate borderFillTemplate() {
    DialogTemplate t{B::TEMPLATE_ID, "Border Fill", 0, 0, {}};
    add(t, {
               {-1, ControlKind::Text, "&Color:", {7, 10, 30, 8}, 0},
               {F::ID_COLOR, ControlKind::Frame, "", {40, 6, 30, 16}, platform::ui::Sunken},
           });
    // Two columns at x = 7 and x = 135, with rows at 28 and 44. The ids decide which value an edit
    // feeds: ID_OUTER is the outside width and ID_INNER the inside one, so captions and ids must
    // be moved together.
    addNumber(t, 7, 28, "O&utside Lens:", B::ID_OUTER, B::ID_OUTER_SPIN, "Pixels");
    addNumber(t, 7, 44, "&Inside Lens:", B::ID_INNER, B::ID_INNER_SPIN, "Pixels");
    addNumber(t, 135, 28, "Cen&ter Offset:", B::ID_OFFSET, B::ID_OFFSET_SPIN, "Pixels");
    addNumber(t, 135, 44, "So&ften:", B::ID_SOFTEN, B::ID_SOFTEN_SPIN, "Pixels");
    // These hidden controls stand at y = 60 to 72 and so overlap the behaviour group that starts
    // at 62. Showing them would need the group and all below it moved down.
    add(t, {
               {-1, ControlKind::Text, "Light Angle", {7, 60, 50, 8}, platform::ui::Hidden},
               {C3DBevelDlg::ID_LIGHT, ControlKind::Edit, "", {60, 60, 28, 12}, platform::ui::Hidden},
               {C3DBevelDlg::ID_LIGHT_SPIN, ControlKind::Text, "", {88, 60, 10, 12}, platform::ui::Hidden},
               {C3DBevelDlg::ID_FILL_INSIDE, ControlKind::CheckBox, "Fill Center", {135, 60, 80, 10},
                platform::ui::Hidden},
           });
    addColorBehavior(t, 7, 62);
    add(t, {
               {F::ID_PRESERVE, ControlKind::CheckBox, "&Preserve Transparency", {7, 130, 110, 10}, 0},
               {F::ID_HOST_BACKGROUND, ControlKind::CheckBox, "fix bug#8668", {125, 130, 80, 10},
                platform::ui::Hidden},
           });
    // The check boxes end at 140, so the tail at 146 keeps the 6 unit gap used in Color Fill; the
    // height becomes 186.
    addTail(t, 146, "&Opacity:");
    return t;
}

// Reuses the ids of the border's band rows, since C3DBevelDlg derives from CBorderFillDlg and
// shares its edits, then adds the light angle, three percent rows and the two mode boxes.
DialogTemplate bevelTemplate() {
    using V = C3DBevelDlg;
    DialogTemplate t{V::TEMPLATE_ID, "3D Bevel ", 0, 0, {}};
    add(t, {
               {-1, ControlKind::Text, "&Color:", {7, 10, 30, 8}, 0},
               {F::ID_COLOR, ControlKind::Frame, "", {40, 6, 30, 16}, platform::ui::Sunken},
           });
    addNumber(t, 7, 28, "Outter", B::ID_OUTER, B::ID_OUTER_SPIN, "Pixels");
    addNumber(t, 7, 44, "Inner", B::ID_INNER, B::ID_INNER_SPIN, "Pixels");
    addNumber(t, 135, 28, "Offset", B::ID_OFFSET, B::ID_OFFSET_SPIN, "Pixels");
    // Soften stays in the template, though hidden, because the base class keeps an edit for
    // ID_SOFTEN. It has the same place as the light angle row added next, so one of the two must
    // stay hidden.
    addNumber(t, 135, 44, "So&ften:", B::ID_SOFTEN, B::ID_SOFTEN_SPIN, "Pixels", platform::ui::Hidden);
    addNumber(t, 135, 44, "Light Angle ", V::ID_LIGHT, V::ID_LIGHT_SPIN, "Degrees");
    // Three rows at 62, 78 and 94, the last ending at 106, above the mode boxes at 112. Each edit
    // is paired here with the slider that C3DBevelDlg holds beside it in its Percent entry.
    addPercent(t, 62, "Hilight Brightness", V::ID_HIGHLIGHT, V::ID_HIGHLIGHT_SLIDER);
    addPercent(t, 78, "Shadow darkness", V::ID_SHADOW, V::ID_SHADOW_SLIDER);
    addPercent(t, 94, "Bevel Opacity", V::ID_BEVEL_OPACITY, V::ID_BEVEL_OPACITY_SLIDER);
    add(t, {
               {V::ID_FILL_INSIDE, ControlKind::CheckBox, "Fill Inside", {7, 112, 80, 10}, 0},
               {V::ID_USE_COLOR, ControlKind::CheckBox, "Use Color", {95, 112, 80, 10}, 0},
           });
    addColorBehavior(t, 7, 126);
    // Both boxes are hidden and take no space of their own: they lie at y = 194, the same line as
    // the opacity row of the tail.
    add(t, {
               {F::ID_PRESERVE, ControlKind::CheckBox, "&Preserve Transparency", {7, 194, 110, 10},
                platform::ui::Hidden},
               {F::ID_HOST_BACKGROUND, ControlKind::CheckBox, "fix bug#8668", {125, 194, 80, 10},
                platform::ui::Hidden},
           });
    // The label says whose opacity this is, as the bevel has a percent row of its own above. The
    // height becomes 194 + 40 = 234.
    addTail(t, 194, "Color Opacity:");
    return t;
}

// Here the band's edits carry other meanings: C::ID_LIGHT is ID_OUTER, C::ID_COLUMN is ID_INNER
// and C::ID_DISTANCE is ID_OFFSET. The spins therefore keep the border's ids. C::ID_LIGHT (1267)
// is not the bevel's ID_LIGHT (2390).
DialogTemplate columnTemplate() {
    using C = C3DColumnDlg;
    DialogTemplate t{C::TEMPLATE_ID, "3D Column", 0, 0, {}};
    addNumber(t, 7, 7, "Light Angle", C::ID_LIGHT, B::ID_OUTER_SPIN, "Degrees");
    addNumber(t, 7, 23, "Column Angle", C::ID_COLUMN, B::ID_INNER_SPIN, "Degrees");
    addNumber(t, 135, 7, "Distance:", C::ID_DISTANCE, B::ID_OFFSET_SPIN, "Pixels");
    // Kept hidden for the base class's soften edit, as in the bevel.
    addNumber(t, 135, 23, "So&ften:", B::ID_SOFTEN, B::ID_SOFTEN_SPIN, "Pixels", platform::ui::Hidden);
    // Two boxes side by side: the side colour with its own opacity, and the surface colour, which
    // is the ordinary fill colour under ID_COLOR. The side opacity's id 1071 is also the bevel's
    // highlight, which does not clash because the two are in different templates.
    add(t, {
               {-1, ControlKind::GroupBox, "Side Color", {7, 40, 120, 46}, 0},
               {C::ID_SIDE_COLOR, ControlKind::Frame, "", {14, 52, 30, 16}, platform::ui::Sunken},
               {-1, ControlKind::Text, "&Opacity:", {14, 72, 30, 8}, 0},
               {C::ID_SIDE_OPACITY, ControlKind::Edit, "", {46, 70, 22, 12}, 0},
               {C::ID_SIDE_OPACITY_SLIDER, ControlKind::Frame, "", {70, 71, 44, 9}, 0},
               {-1, ControlKind::Text, "%", {116, 72, 8, 8}, 0},
               {-1, ControlKind::GroupBox, "Surface Color", {133, 40, 120, 46}, 0},
               {F::ID_COLOR, ControlKind::Frame, "", {140, 52, 30, 16}, platform::ui::Sunken},
           });
    // The colour boxes end at 40 + 46 = 86, so the group starts at 90 and ends at 152, just above
    // the check boxes at 156.
    addColorBehavior(t, 7, 90);
    add(t, {
               {F::ID_PRESERVE, ControlKind::CheckBox, "&Preserve Transparency", {7, 156, 110, 10}, 0},
               {F::ID_HOST_BACKGROUND, ControlKind::CheckBox, "fix bug#8668", {125, 156, 80, 10},
                platform::ui::Hidden},
           });
    addTail(t, 172, "&Opacity:");
    return t;
}

// Template 30737, 286 x 142: the colour behaviour, the source group (only
// its first radio shown) and the opacity row.
DialogTemplate altSourceFillTemplate() {
    using A = CAltSourceFillDlg;
    using platform::ui::Hidden;
    DialogTemplate t{A::TEMPLATE_ID, "Alternative Source Fill", 0, 0, {}};
    // Laid out by hand instead of through addColorBehavior and addTail: the behaviour box also
    // encloses the swatch, and the buttons share the line of the opacity row. The radio ids must
    // run on from ID_FIRST_SOURCE without a gap, because CAltSourceFillDlg takes the offset from
    // it as the source index. Sources 1 to 4 lie on the same rectangle, so showing more than one
    // needs new positions.
    add(t, {
               {-1, ControlKind::Text, "&Color:", {14, 20, 30, 8}, 0},
               {F::ID_COLOR, ControlKind::Frame, "", {46, 16, 30, 16}, platform::ui::Sunken},
               {-1, ControlKind::GroupBox, "Color Behavior", {7, 4, 272, 84}, 0},
               {-1, ControlKind::Text, "Co&mbine:", {14, 40, 56, 8}, 0},
               {F::ID_COMBINE, ControlKind::ComboBox, "", {72, 38, 80, 60}, 0},
               {-1, ControlKind::Text, "Con&dition:", {14, 56, 56, 8}, 0},
               {F::ID_CONDITION, ControlKind::ComboBox, "", {72, 54, 80, 60}, 0},
               {-1, ControlKind::Text, "Replace &What?:", {14, 72, 56, 8}, platform::ui::NoWrap},
               {F::ID_REPLACE_WHAT, ControlKind::ComboBox, "", {72, 70, 80, 70}, 0},
               {F::ID_HUE, ControlKind::CheckBox, "&Hue", {170, 40, 80, 10}, 0},
               {F::ID_SATURATION, ControlKind::CheckBox, "&Saturation", {170, 56, 80, 10}, 0},
               {F::ID_BRIGHTNESS, ControlKind::CheckBox, "&Brightness", {170, 72, 80, 10}, 0},
               {-1, ControlKind::GroupBox, "Alternative Source", {7, 90, 272, 22}, 0},
               {A::ID_FIRST_SOURCE, ControlKind::RadioButton, "Replaced by Host Background", {14, 100, 170, 10}, 0},
               {A::ID_FIRST_SOURCE + 1, ControlKind::RadioButton, "Replaced by Source 1", {190, 100, 86, 10}, Hidden},
               {A::ID_FIRST_SOURCE + 2, ControlKind::RadioButton, "Replaced by Source 2", {190, 100, 86, 10}, Hidden},
               {A::ID_FIRST_SOURCE + 3, ControlKind::RadioButton, "Replaced by Source 3", {190, 100, 86, 10}, Hidden},
               {A::ID_FIRST_SOURCE + 4, ControlKind::RadioButton, "Replaced by Source 4", {190, 100, 86, 10}, Hidden},
               {F::ID_PRESERVE, ControlKind::CheckBox, "&Preserve Transparency", {7, 114, 110, 10}, Hidden},
               {F::ID_HOST_BACKGROUND, ControlKind::CheckBox, "Replaced by host background", {125, 114, 128, 10},
                Hidden},
               {-1, ControlKind::Text, "&Opacity:", {7, 126, 30, 8}, 0},
               {CEffectDlg::ID_OPACITY_EDIT, ControlKind::Edit, "", {40, 124, 24, 12}, 0},
               {CEffectDlg::ID_OPACITY_SLIDER, ControlKind::Frame, "", {70, 125, 70, 9}, 0},
               {-1, ControlKind::Text, "%", {150, 126, 10, 8}, 0},
               {CEffectDlg::ID_APPLY, ControlKind::PushButton, "&Apply", {164, 122, 36, 14}, 0},
               {platform::ui::ID_OK, ControlKind::PushButton, "OK", {204, 122, 36, 14}, platform::ui::Default},
               {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {244, 122, 36, 14}, 0},
           });
    // Set here since addTail is not called; Cancel ends at 280 and the buttons at 136, which
    // leaves 6 units at the right and the bottom.
    t.width = 286;
    t.height = 142;
    return t;
}

}  // namespace

// The key is the id the dialog class passes to its base as template_id, so both must come from the
// same TEMPLATE_ID. Derived classes hide the inherited constant with their own, which keeps the
// five keys distinct. An entry already under one of these keys is replaced and the others are left
// alone, so a second call gives the same map.
void addColorFillTemplates(std::map<int, DialogTemplate>& templates) {
    templates[F::TEMPLATE_ID] = colorFillTemplate();
    templates[B::TEMPLATE_ID] = borderFillTemplate();
    templates[C3DBevelDlg::TEMPLATE_ID] = bevelTemplate();
    templates[C3DColumnDlg::TEMPLATE_ID] = columnTemplate();
    templates[CAltSourceFillDlg::TEMPLATE_ID] = altSourceFillTemplate();
}

}  // namespace app::effect_dialogs
