// The templates of the effect dialogs built on CEffectDlg.
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "app/effect_dialogs/color_change_dlg.h"
#include "app/effect_dialogs/color_fill_dlgs.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/highlighted_texture_dlg.h"
#include "app/effect_dialogs/pattern_fill_dlg.h"
#include "app/effect_dialogs/spread_erase_dlgs.h"
#include "app/effect_dialogs/end_points_dlg.h"
#include "app/effect_dialogs/histogram_dlg.h"
#include "app/effect_dialogs/numeric_effect_dlgs.h"
#include "app/effect_dialogs/selective_color_dlg.h"
#include "app/effect_dialogs/tone_cast_dlg.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/effect_dialogs/threshold_dlg.h"
#include "app/effect_dialogs/transform_dlgs.h"
#include "app/effect_dialogs/warp_dlgs.h"
#include "app/effect_dialogs/wave_dlg.h"
#include "app/effect_dialogs/cwave_dlg.h"
#include "app/effect_dialogs/unsharp_mask_dlg.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using D = CEffectDlg;

// The preview, opacity and button rows every parameter dialog ends with,
// below its own controls (which end at y units).
void addCommonRows(DialogTemplate& t, int y) {
    // The positions hang on y: previews from y + 14 to y + 98, the opacity edit from y + 104 and
    // the buttons from y + 124 to y + 138. With y at 20 the button row starts at 144. The brush
    // button starts hidden, but its place at the left is kept free for it.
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
    // Appending keeps the dialog's own controls ahead of the shared ones in the list. A control
    // pushed after this call lands behind Cancel, as the scale marks of Contrast do.
    t.controls.insert(t.controls.end(), rows.begin(), rows.end());
    // The widest rows end at 253 (133 + 120 for the right preview, 208 + 45 for Cancel), so 260
    // leaves a margin of 7. This overwrites any width set earlier: a wider dialog has to set its
    // own after this call, as Wave and CWave do.
    t.width = 260;
    // The buttons end at y + 138, which leaves 6 units below them. The callers can therefore start
    // with a height of 0, as it is derived here from y alone: y of 44 gives 188.
    t.height = y + 144;
}

// The generic template of the effects without parameters of their own:
// caption "Dialog" (replaced by the caption the dialog is given), the
// opacity, the brush button, Apply, OK and Cancel; no preview statics.
DialogTemplate genericTemplate() {
    // This template fixes its own size and does not go through addCommonRows, because that would
    // add the two preview frames. It reuses the same control ids for opacity, brush and Apply, so
    // code that looks controls up by id finds them in either layout.
    return DialogTemplate{
        D::GENERIC_TEMPLATE,
        "Dialog",
        186,
        62,
        {
            {-1, ControlKind::Text, "&Opacity:", {7, 10, 32, 8}, 0},
            {D::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, 8, 24, 12}, 0},
            {D::ID_OPACITY_SLIDER, ControlKind::Frame, "", {70, 9, 88, 9}, 0},
            {-1, ControlKind::Text, "%", {161, 10, 10, 8}, 0},
            {D::ID_BRUSH, ControlKind::PushButton, "Brush...", {7, 40, 45, 14}, platform::ui::Hidden},
            {D::ID_APPLY, ControlKind::PushButton, "&Apply", {36, 40, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {86, 40, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {135, 40, 45, 14}, 0},
        },
    };
}

// One row of a whole-number field: label, edit, spin or slider placeholder,
// unit label, at y units.
void addFieldRow(DialogTemplate& t, int y, const char* label, int edit, int control, bool slider, const char* unit) {
    // The label is 8 units high and the edit 12, so an offset of 2 centres the one on the other.
    // It ends at 69, one unit before the edit, which bounds how long a label may be.
    t.controls.push_back({-1, ControlKind::Text, label, {7, y + 2, 62, 8}, 0});
    // The edit starts empty; its id is how the dialog reaches it to fill in and read the value.
    t.controls.push_back({edit, ControlKind::Edit, "", {70, y, 30, 12}, 0});
    // The flag decides both the kind of the placeholder and where the unit goes. The same control
    // id parameter serves as the slider's id or as the spin's.
    if (slider) {
        // The slider's place runs from 104 to 204, and the unit after it has 44 units up to 252,
        // just inside the 253 where the common rows end.
        t.controls.push_back({control, ControlKind::Frame, "", {104, y + 1, 100, 9}, 0});
        t.controls.push_back({-1, ControlKind::Text, unit, {208, y + 2, 44, 8}, 0});
    } else {
        // The spin's place starts at 100, exactly where the edit ends (70 + 30), so the two touch.
        // Moving or widening the edit means moving this too.
        t.controls.push_back({control, ControlKind::Text, "", {100, y, 10, 12}, 0});
        // The unit ends at 174 here, which leaves the space from there to the right margin free.
        // Pointillize puts its colour and overlap controls into that space.
        t.controls.push_back({-1, ControlKind::Text, unit, {114, y + 2, 60, 8}, 0});
    }
}

// The arguments of one addFieldRow call without the y position, which fieldsTemplate works out
// from the row's place in its list.
struct FieldRow {
    const char* label;
    int edit;
    // Id of the spin's or the slider's placeholder, depending on the next field.
    int control;
    // True for a slider of 100 units with the unit to its right, false for a spin attached to the
    // edit.
    bool slider;
    // May be an empty string, as for Trace Contours; the row then still gets its unit static,
    // without text.
    const char* unit;
};

// Builds a whole dialog from number fields stacked one below the other, followed by the common
// rows. The id should equal the key the template is stored under, since it is written into the
// template itself.
DialogTemplate fieldsTemplate(int id, const char* caption, std::initializer_list<FieldRow> rows) {
    // The size stays 0 by 0 until addCommonRows fills it in, so a template must not be handed out
    // before that call.
    DialogTemplate t{id, caption, 0, 0, {}};
    int y = 7;
    for (const FieldRow& row : rows) {
        addFieldRow(t, y, row.label, row.edit, row.control, row.slider, row.unit);
        // A step of 18 gives each 12 unit edit a gap of 6 to the next one. Unsharp Mask and
        // Pointillize use the same step by hand, with rows at 7, 25 and 43.
        y += 18;
    }
    // After the loop y is one step past the last row, so 4 units of the gap are taken back. One
    // row leaves y at 25 and the common rows start at 21, 2 units below the edit's end at 19; the
    // height becomes 165. Two rows give 39 and 183.
    addCommonRows(t, y - 4);
    return t;
}

DialogTemplate gaussianBlurTemplate() {
    using G = CGaussianBlurDlg;
    // Laid out by hand and not with addFieldRow, since its edit is 40 units wide instead of 30.
    // The spin follows at 80, where the edit ends.
    DialogTemplate t{G::TEMPLATE_ID, "Gaussian Blur", 0, 0,
                     {
                         {-1, ControlKind::Text, "&Radius:", {7, 9, 30, 8}, 0},
                         {G::ID_RADIUS, ControlKind::Edit, "", {40, 7, 40, 12}, 0},
                         {G::ID_RADIUS_SPIN, ControlKind::Text, "", {80, 7, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {94, 9, 26, 8}, 0},
                     }};
    // The edit ends at 19, so the common rows can start at 20, for a height of 164.
    addCommonRows(t, 20);
    return t;
}

DialogTemplate blurTemplate() {
    // The group box comes first in the list and its two radio buttons lie within its area, which
    // spans 4 to 44 vertically. Sharpen uses the same arrangement with its own ids.
    DialogTemplate t{CBlurDlg::TEMPLATE_ID, "Blur", 0, 0,
                     {
                         {-1, ControlKind::GroupBox, "Apply:", {7, 4, 120, 40}, 0},
                         {CBlurDlg::ID_BLUR, ControlKind::RadioButton, "&Blur", {14, 14, 100, 10}, 0},
                         {CBlurDlg::ID_BLUR_MORE, ControlKind::RadioButton, "Blur &More", {14, 28, 100, 10}, 0},
                     }};
    // The start at 44 is the bottom edge of the group box (4 + 40). The label "Before:" is a
    // further 4 units down, so the two do not touch.
    addCommonRows(t, 44);
    return t;
}

DialogTemplate deinterlaceTemplate() {
    using D = CDeinterlaceDlg;
    // Inside this function D means CDeinterlaceDlg and hides the file's D for CEffectDlg. The two
    // group boxes hold separate choices, and each box is listed directly before its own pair of
    // radio buttons, so keep a new button beside the pair it belongs to.
    DialogTemplate t{D::TEMPLATE_ID, "De-interlace", 0, 0,
                     {
                         {-1, ControlKind::GroupBox, "Eliminate:", {7, 4, 120, 40}, 0},
                         {D::ID_ODD, ControlKind::RadioButton, "Odd &Fields", {14, 14, 100, 10}, 0},
                         {D::ID_EVEN, ControlKind::RadioButton, "&Even Fields", {14, 28, 100, 10}, 0},
                         {-1, ControlKind::GroupBox, "Create new fields by:", {133, 4, 120, 40}, 0},
                         {D::ID_DUPLICATION, ControlKind::RadioButton, "&Duplication", {140, 14, 100, 10}, 0},
                         {D::ID_INTERPOLATION, ControlKind::RadioButton, "&Interpolation", {140, 28, 100, 10}, 0},
                     }};
    addCommonRows(t, 44);
    return t;
}

DialogTemplate diffuseTemplate() {
    using D = CDiffuseDlg;
    // D is CDiffuseDlg here, not CEffectDlg. The ids 1007 and 2052 are written out as numbers;
    // they belong to the spin places, which start at 188, where the edits for distance and size
    // end (158 + 30).
    DialogTemplate t{D::TEMPLATE_ID, "Diffuse", 0, 0,
                     {
                         {-1, ControlKind::GroupBox, "Apply:", {7, 4, 100, 50}, 0},
                         {D::ID_NORMAL, ControlKind::RadioButton, "&Normal", {14, 14, 80, 10}, 0},
                         {D::ID_LIGHTER, ControlKind::RadioButton, "If &Lighter", {14, 26, 80, 10}, 0},
                         {D::ID_DARKER, ControlKind::RadioButton, "If &Darker", {14, 38, 80, 10}, 0},
                         {-1, ControlKind::Text, "Dis&tance:", {115, 10, 40, 8}, 0},
                         {D::ID_DISTANCE, ControlKind::Edit, "", {158, 8, 30, 12}, 0},
                         {1007, ControlKind::Text, "", {188, 8, 10, 12}, 0},
                         {-1, ControlKind::Text, "&Size:", {115, 30, 40, 8}, 0},
                         {D::ID_SIZE, ControlKind::Edit, "", {158, 28, 30, 12}, 0},
                         {2052, ControlKind::Text, "", {188, 28, 10, 12}, 0},
                     }};
    // The group box is the lowest control and ends at 54, so 56 leaves 2 units before the common
    // rows.
    addCommonRows(t, 56);
    return t;
}

DialogTemplate embossTemplate() {
    using E = CEmbossDlg;
    // The angle wheel takes up 100 to 130 across and 4 to 34 down. That is why the unit of the
    // depth row stands at 134, past the wheel, while the "%" one row lower can follow its spin at
    // 92. The small "o" is set 2 units above the angle label's line and serves as the degree sign.
    DialogTemplate t{E::TEMPLATE_ID, "Emboss", 0, 0,
                     {
                         {-1, ControlKind::Text, "An&gle:", {7, 9, 40, 8}, 0},
                         {E::ID_ANGLE, ControlKind::Edit, "", {50, 7, 30, 12}, 0},
                         {1004, ControlKind::Text, "", {80, 7, 10, 12}, 0},
                         {-1, ControlKind::Text, "o", {92, 7, 6, 8}, 0},
                         {E::ID_DIAL, ControlKind::Text, "Angle Wheel", {100, 4, 30, 30}, 0},
                         {-1, ControlKind::Text, "&Depth:", {7, 27, 40, 8}, 0},
                         {E::ID_DEPTH, ControlKind::Edit, "", {50, 25, 30, 12}, 0},
                         {1009, ControlKind::Text, "", {80, 25, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {134, 27, 30, 8}, 0},
                         {-1, ControlKind::Text, "&Intensity:", {7, 45, 40, 8}, 0},
                         {E::ID_INTENSITY, ControlKind::Edit, "", {50, 43, 30, 12}, 0},
                         {1012, ControlKind::Text, "", {80, 43, 10, 12}, 0},
                         {-1, ControlKind::Text, "%", {92, 45, 10, 8}, 0},
                         {-1, ControlKind::GroupBox, "Style:", {170, 4, 83, 54}, 0},
                         {E::ID_NORMAL, ControlKind::RadioButton, "&Normal", {176, 14, 70, 10}, 0},
                         {E::ID_GRAY, ControlKind::RadioButton, "Gra&y", {176, 28, 70, 10}, 0},
                         {E::ID_COLOR, ControlKind::RadioButton, "&Color", {176, 42, 70, 10}, 0},
                     }};
    // The style group sets the limit: it ends at 58 (4 + 54), lower than the intensity edit at 55.
    addCommonRows(t, 60);
    return t;
}

DialogTemplate unsharpMaskTemplate() {
    using U = CUnsharpMaskDlg;
    DialogTemplate t{U::TEMPLATE_ID, "Unsharp Mask", 0, 0, {}};
    // The three rows pass false, so their second id is a spin's and not a slider's. Their
    // positions are fixed by hand at the step fieldsTemplate uses.
    addFieldRow(t, 7, "&Sharpness:", U::ID_SHARPNESS, U::ID_SHARPNESS_SPIN, false, "%");
    addFieldRow(t, 25, "&Radius:", U::ID_RADIUS, U::ID_RADIUS_SPIN, false, "Pixels");
    addFieldRow(t, 43, "&Threshold:", U::ID_THRESHOLD, U::ID_THRESHOLD_SPIN, false, "Levels");
    // The last edit ends at 55 (43 + 12), so the common rows start 3 units below it and the dialog
    // becomes 202 high.
    addCommonRows(t, 58);
    return t;
}

DialogTemplate thresholdTemplate() {
    using T = CThresholdDlg;
    // The frame for the histogram is a mere 20 by 10 units and marks a position, not the size
    // needed. The room is kept by the next row, which starts at 90: anything drawn from the
    // frame's top at 6 has 84 units before it meets the level edit.
    DialogTemplate t{T::TEMPLATE_ID, "Threshold", 0, 0,
                     {
                         {T::ID_HISTOGRAM_PLACE, ControlKind::Frame, "", {70, 6, 20, 10}, 0},
                         {-1, ControlKind::Text, "&Threshold Level:", {7, 92, 60, 8}, 0},
                         {T::ID_LEVEL, ControlKind::Edit, "", {70, 90, 30, 12}, 0},
                         {T::ID_LEVEL_SLIDER, ControlKind::Frame, "", {104, 91, 100, 9}, 0},
                     }};
    // The level edit ends at 102. If the level row moves to make room for a taller histogram, this
    // value has to move with it, or the previews will cover the row.
    addCommonRows(t, 104);
    return t;
}

DialogTemplate sharpenTemplate() {
    using S = CSharpenDlg;
    // The same geometry as Blur, so a change to one layout that should show in both has to be made
    // twice.
    DialogTemplate t{S::TEMPLATE_ID, "Sharpen", 0, 0,
                     {
                         {-1, ControlKind::GroupBox, "Apply:", {7, 4, 120, 40}, 0},
                         {S::ID_SHARPEN, ControlKind::RadioButton, "&Sharpen", {14, 14, 100, 10}, 0},
                         {S::ID_SHARPEN_MORE, ControlKind::RadioButton, "Sharpen &More", {14, 28, 100, 10}, 0},
                     }};
    addCommonRows(t, 44);
    return t;
}

DialogTemplate pointillizeTemplate() {
    using P = CPointillizeDlg;
    DialogTemplate t{P::TEMPLATE_ID, "Pointillize", 0, 0, {}};
    // The spins get the plain ids 1004, 1009 and 1012, the same numbers Emboss uses. Ids repeat
    // from template to template, so a control is identified by its id together with its dialog.
    addFieldRow(t, 7, "&Density:", P::ID_DENSITY, 1004, false, "%");
    addFieldRow(t, 25, "&Color Variance:", P::ID_VARIANCE, 1009, false, "Color Levels");
    addFieldRow(t, 43, "Point Si&ze:", P::ID_SIZE, 1012, false, "Pixels");
    // The line break splits the caption over two lines, which is why it is 18 units high, as is
    // the colour frame to its right. The column starts at 180, clear of the units of the field
    // rows, which end at 174.
    t.controls.push_back({-1, ControlKind::Text, "&Background\nColor", {180, 7, 44, 18}, 0});
    t.controls.push_back({P::ID_BACKGROUND, ControlKind::Frame, "", {228, 7, 24, 18}, platform::ui::Sunken});
    t.controls.push_back({P::ID_OVERLAP, ControlKind::CheckBox, "&Point Overlap", {180, 43, 72, 10}, 0});
    // The third row and the check box both start at 43; the edit reaches lowest, to 55.
    addCommonRows(t, 58);
    return t;
}

DialogTemplate posterizeTemplate() {
    using P = CPosterizeDlg;
    // The combo box is 60 units high from 7, so on paper it reaches 67 and covers rows that start
    // at 25. As in Win32 dialog templates, such a height makes sense as room for the dropped list
    // and not as the size of the closed box.
    DialogTemplate t{P::TEMPLATE_ID, "Posterize", 0, 0,
                     {
                         {-1, ControlKind::Text, "Color &Mode:", {7, 9, 50, 8}, 0},
                         {P::ID_MODEL, ControlKind::ComboBox, "", {60, 7, 60, 60}, 0},
                     }};
    // These two arrays are read with the same index, so an edit and its slider have to stand at
    // the same place in both. The slider ids do not run on (1006, 1026, 1027), hence a table and
    // not a sum.
    const int edits[3] = {P::ID_FIRST, P::ID_SECOND, P::ID_THIRD};
    const int sliders[3] = {1006, 1026, 1027};
    for (int i = 0; i < 3; ++i) {
        const int y = 25 + 18 * i;
        // The labels are created empty but with ids 1276 to 1278, unlike fixed labels with -1, so
        // that their text can be set by id once the dialog exists.
        t.controls.push_back({1276 + i, ControlKind::Text, "", {7, y + 2, 20, 8}, 0});
        t.controls.push_back({edits[i], ControlKind::Edit, "", {30, y, 30, 12}, 0});
        t.controls.push_back({sliders[i], ControlKind::Frame, "", {64, y + 1, 140, 9}, 0});
    }
    // The loop puts its rows at 25, 43 and 61, so the last edit ends at 73 and 5 units remain.
    addCommonRows(t, 78);
    return t;
}

DialogTemplate motionBlurTemplate() {
    using M = CMotionBlurDlg;
    // The upper left follows Emboss: the wheel ends at 130, and the offset's unit is moved out to
    // 134 to clear it. Below it the two groups hold independent pairs of radio buttons, and their
    // boxes fill the left and the right half, 7 to 127 and 133 to 253.
    DialogTemplate t{M::TEMPLATE_ID, "Motion Blur", 0, 0,
                     {
                         {-1, ControlKind::Text, "An&gle:", {7, 9, 40, 8}, 0},
                         {M::ID_ANGLE, ControlKind::Edit, "", {50, 7, 30, 12}, 0},
                         {M::ID_ANGLE_SPIN, ControlKind::Text, "", {80, 7, 10, 12}, 0},
                         {-1, ControlKind::Text, "o", {92, 7, 6, 8}, 0},
                         {M::ID_DIAL, ControlKind::Text, "Angle Wheel", {100, 4, 30, 30}, 0},
                         {-1, ControlKind::Text, "O&ffset:", {7, 27, 40, 8}, 0},
                         {M::ID_OFFSET, ControlKind::Edit, "", {50, 25, 30, 12}, 0},
                         {1009, ControlKind::Text, "", {80, 25, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {134, 27, 30, 8}, 0},
                         {-1, ControlKind::GroupBox, "Blend:", {7, 42, 120, 40}, 0},
                         {M::ID_UNIFORM, ControlKind::RadioButton, "&Uniform", {14, 52, 100, 10}, 0},
                         {M::ID_DECREASING, ControlKind::RadioButton, "De&creasing", {14, 66, 100, 10}, 0},
                         {-1, ControlKind::GroupBox, "Direction:", {133, 42, 120, 40}, 0},
                         {M::ID_DIRECTIONAL, ControlKind::RadioButton, "&Directional ->", {140, 52, 110, 10}, 0},
                         {M::ID_NON_DIRECTIONAL, ControlKind::RadioButton, "&Non-Directional <->", {140, 66, 110, 10},
                          0},
                     }};
    // Both groups end at 82 (42 + 40), which is where the common rows begin.
    addCommonRows(t, 82);
    return t;
}

DialogTemplate endPointsTemplate() {
    using E = CEndPointsDlg;
    // The two readouts lie under the ends of the brightness slider, which runs from 52 to 202. The
    // radio buttons with their pipettes head the two columns of edits added below, with the white
    // column starting at 120 like its button.
    DialogTemplate t{E::TEMPLATE_ID, "End Points", 0, 0,
                     {
                         {-1, ControlKind::Text, "B&rightness:", {7, 8, 42, 8}, 0},
                         {E::ID_BRIGHTNESS, ControlKind::Frame, "", {52, 7, 150, 9}, 0},
                         {E::ID_LOW_READOUT, ControlKind::Text, "", {52, 19, 24, 8}, 0},
                         {E::ID_HIGH_READOUT, ControlKind::Text, "", {180, 19, 24, 8}, 0},
                         {E::ID_BLACK, ControlKind::RadioButton, "&Black Point", {7, 34, 62, 10}, 0},
                         {E::ID_BLACK_PIPETTE, ControlKind::Icon, "6172", {72, 32, 14, 14}, 0},
                         {E::ID_WHITE, ControlKind::RadioButton, "&White Point", {120, 34, 62, 10}, 0},
                         {E::ID_WHITE_PIPETTE, ControlKind::Icon, "6172", {185, 32, 14, 14}, 0},
                     }};
    // Each pass adds five controls: a label, a black edit with its spin and a white edit with its
    // spin. The rows come to 50, 66, 82 and 98.
    for (int row = 0; row < 4; ++row) {
        const int y = 50 + 16 * row;
        t.controls.push_back({E::ROW_LABELS[row], ControlKind::Text, "", {7, y + 2, 40, 8}, 0});
        t.controls.push_back({E::BLACK_EDITS[row], ControlKind::Edit, "", {52, y, 30, 12}, 0});
        // A spin has no constant of its own here: its id is the edit's plus 1. The id after every
        // entry of BLACK_EDITS and WHITE_EDITS therefore has to stay free within this dialog.
        t.controls.push_back({E::BLACK_EDITS[row] + 1, ControlKind::Text, "", {82, y, 10, 12}, 0});
        t.controls.push_back({E::WHITE_EDITS[row], ControlKind::Edit, "", {120, y, 30, 12}, 0});
        t.controls.push_back({E::WHITE_EDITS[row] + 1, ControlKind::Text, "", {150, y, 10, 12}, 0});
    }
    // The last row of edits ends at 110 (98 + 12), so 6 units remain above the common rows.
    addCommonRows(t, 116);
    return t;
}

DialogTemplate selectiveColorTemplate() {
    using S = CSelectiveColorDlg;
    // The tolerance label has an id where fixed labels have -1, so code can find it, for instance
    // to disable it with its edit. The "%" behind the spin has -1 and cannot be found that way.
    DialogTemplate t{S::TEMPLATE_ID, "Selective Color Correction", 0, 0,
                     {
                         {-1, ControlKind::Text, "Co&lors:", {7, 9, 30, 8}, 0},
                         {S::ID_GROUP, ControlKind::ComboBox, "", {40, 7, 70, 90}, 0},
                         {S::ID_SWATCH, ControlKind::Frame, "", {116, 6, 20, 14}, platform::ui::Sunken},
                         {S::ID_PIPETTE, ControlKind::Icon, "6172", {140, 6, 14, 14}, 0},
                         {S::ID_TOLERANCE_LABEL, ControlKind::Text, "&Tolerance:", {160, 9, 40, 8}, 0},
                         {S::ID_TOLERANCE, ControlKind::Edit, "", {202, 7, 26, 12}, 0},
                         {S::ID_TOLERANCE_SPIN, ControlKind::Text, "", {228, 7, 10, 12}, 0},
                         {-1, ControlKind::Text, "%", {240, 9, 10, 8}, 0},
                     }};
    // The order of the inks is the index into SLIDERS, EDITS and TOGGLES. Changing it here without
    // changing those arrays would put a label beside another ink's controls.
    const char* const inks[4] = {"&Cyan", "&Magenta", "&Yellow", "&Black"};
    for (int ink = 0; ink < 4; ++ink) {
        const int y = 28 + 18 * ink;
        t.controls.push_back({-1, ControlKind::Text, inks[ink], {7, y + 2, 36, 8}, 0});
        t.controls.push_back({S::SLIDERS[ink], ControlKind::Frame, "", {46, y + 1, 120, 9}, 0});
        t.controls.push_back({S::EDITS[ink], ControlKind::Edit, "", {172, y, 28, 12}, 0});
        t.controls.push_back({-1, ControlKind::Text, "%", {202, y + 2, 8, 8}, 0});
        // The button is 14 units high against the edit's 12, so it starts one unit higher to share
        // the edit's centre line. It has no text because it is flagged as a bitmap button.
        t.controls.push_back({S::TOGGLES[ink], ControlKind::PushButton, "", {214, y - 1, 22, 14},
                              platform::ui::BitmapButton});
    }
    // The last ink row starts at 82 and its toggle ends at 95, so the button at 102 is clear of
    // it. It ends at 116, and the common rows follow at 118.
    t.controls.push_back({S::ID_RESET, ControlKind::PushButton, "&Reset", {7, 102, 45, 14}, 0});
    addCommonRows(t, 118);
    return t;
}

// The graph is 74 dialog units (111 pixels) square, the output levels'
// slider at its left, the input levels' below it.
DialogTemplate histogramTemplate() {
    using H = CHistogramDlg;
    // The hidden graph frame gives the left, top and width; its height of 10 is not the graph's.
    // The input slider runs from 20 to 98 and so extends 2 units past the graph, which spans 22 to
    // 96, on both sides. The high output edit stands above the low one, while the input edits go
    // from low to high.
    DialogTemplate t{H::TEMPLATE_ID, "Histogram", 0, 0,
                     {
                         {H::ID_GRAPH, ControlKind::Frame, "", {22, 7, 74, 10}, platform::ui::Hidden},
                         {H::ID_OUTPUT, ControlKind::Frame, "", {7, 5, 9, 72}, 0},
                         {H::ID_INPUT, ControlKind::Frame, "", {20, 80, 78, 9}, 0},
                         {-1, ControlKind::Text, "&Input:", {7, 94, 24, 8}, 0},
                         {H::ID_IN_LOW, ControlKind::Edit, "", {34, 92, 26, 12}, 0},
                         {H::ID_IN_HIGH, ControlKind::Edit, "", {70, 92, 26, 12}, 0},
                         {-1, ControlKind::Text, "&Output:", {104, 7, 30, 8}, 0},
                         {H::ID_OUT_HIGH, ControlKind::Edit, "", {104, 18, 26, 12}, 0},
                         {H::ID_OUT_LOW, ControlKind::Edit, "", {104, 62, 26, 12}, 0},
                         {-1, ControlKind::Text, "&Channel:", {150, 7, 40, 8}, 0},
                         {H::ID_CHANNEL, ControlKind::PushButton, "", {150, 18, 60, 14}, 0},
                         {-1, ControlKind::Text, "&Gamma", {150, 44, 40, 8}, 0},
                         {H::ID_GAMMA_SLIDER, ControlKind::Frame, "", {150, 56, 100, 9}, 0},
                         {H::ID_GAMMA, ControlKind::Edit, "", {150, 70, 30, 12}, 0},
                     }};
    // The input edits at 92 are the lowest controls and end at 104, so a taller graph would push
    // them and this value down together.
    addCommonRows(t, 106);
    return t;
}

// The square is 100 dialog units (150 pixels) wide: the placeholder's width,
// its height made equal.
DialogTemplate toneCastTemplate() {
    using T = CToneCastDlg;
    // Between the square's top at 9 and the common rows at 104 lie 95 units, and that is the room
    // the square really has, not the 10 given in its frame. The buttons start at 180, well right
    // of the square's edge at 109.
    DialogTemplate t{T::TEMPLATE_ID, "Tone Cast", 0, 0,
                     {
                         {T::ID_SQUARE, ControlKind::Frame, "", {9, 9, 100, 10}, 0},
                         {-1, ControlKind::Text, "&Channel:", {180, 9, 40, 8}, 0},
                         {T::ID_CHANNEL, ControlKind::PushButton, "", {180, 20, 60, 14}, 0},
                         {T::ID_SMOOTH, ControlKind::PushButton, "", {180, 44, 28, 14}, platform::ui::BitmapButton},
                         {T::ID_DELETE, ControlKind::PushButton, "", {212, 44, 28, 14}, platform::ui::BitmapButton},
                         {T::ID_DEFAULT, ControlKind::PushButton, "&Default", {180, 68, 60, 14}, 0},
                     }};
    addCommonRows(t, 104);
    return t;
}

// The pivot group of the transform dialogs at y units: the pin (bitmap 6186,
// a push pin) and the two edits with their spins beside the axis icons 6135
// and 6136 (an icon static's text names its bitmap: effect_dialog_resources.h).
void addPivotRows(DialogTemplate& t, int y, const char* group) {
    using T = CTransformDlg;
    // The group fills the right half, 133 to 253, and is 48 units high. The ids come from
    // CTransformDlg and not from a single dialog, so Flip, Rotate, Scale and Shear share them. The
    // horizontal pair starts at y + 10 and the vertical one 18 units lower.
    const std::vector<platform::ui::ControlTemplate> rows = {
        {-1, ControlKind::GroupBox, group, {133, y, 120, 48}, 0},
        {T::ID_PIN, ControlKind::Icon, "6186", {140, y + 14, 20, 20}, 0},
        {-1, ControlKind::Icon, "6135", {166, y + 12, 8, 8}, 0},
        {T::ID_PIVOT_X, ControlKind::Edit, "", {176, y + 10, 36, 12}, 0},
        {T::ID_PIVOT_X_SPIN, ControlKind::Text, "", {212, y + 10, 10, 12}, 0},
        {-1, ControlKind::Text, "Pixels", {224, y + 12, 26, 8}, 0},
        {-1, ControlKind::Icon, "6136", {166, y + 30, 8, 8}, 0},
        {T::ID_PIVOT_Y, ControlKind::Edit, "", {176, y + 28, 36, 12}, 0},
        {T::ID_PIVOT_Y_SPIN, ControlKind::Text, "", {212, y + 28, 10, 12}, 0},
        {-1, ControlKind::Text, "Pixels", {224, y + 30, 26, 8}, 0},
    };
    // The rows go behind the controls already in the template, so a caller has to create its own
    // left half first to keep that order.
    t.controls.insert(t.controls.end(), rows.begin(), rows.end());
}

void addSwatchRow(DialogTemplate& t, int y) {
    // The box ends at y + 30. Under a pivot group at 4, which ends at 52, the callers pass 56;
    // Perspective has no pivot group and passes 4.
    t.controls.push_back({-1, ControlKind::GroupBox, "Background Color:", {133, y, 120, 30}, 0});
    // D is the file's alias again here, so the swatch id is the one of CEffectDlg and is the same
    // in each dialog that calls this.
    t.controls.push_back({D::ID_SWATCH, ControlKind::Frame, "", {140, y + 11, 30, 14}, 0});
}

// Flip and Rotate: the angle wheel, the angle, the pivot and the colour.
DialogTemplate angleTransformTemplate(int id, const char* caption, const char* group, const char* pivot_group) {
    using A = CAngleTransformDlg;
    // The two dialogs share this layout and differ in id, caption and the two group titles. The
    // wheel ends at 64, just above the angle row at 67.
    DialogTemplate t{id, caption, 0, 0,
                     {
                         {-1, ControlKind::GroupBox, group, {7, 4, 120, 82}, 0},
                         {A::ID_DIAL, ControlKind::Text, "Angle Wheel", {40, 14, 50, 50}, 0},
                         {-1, ControlKind::Text, "An&gle:", {14, 69, 30, 8}, 0},
                         {A::ID_ANGLE, ControlKind::Edit, "", {46, 67, 30, 12}, 0},
                         {A::ID_ANGLE_SPIN, ControlKind::Text, "", {76, 67, 10, 12}, 0},
                         {-1, ControlKind::Text, "o", {88, 66, 6, 8}, 0},
                     }};
    addPivotRows(t, 4, pivot_group);
    // The swatch box ends at 86 (56 + 30), level with the bottom of the left group (4 + 82), so
    // the common rows at 88 clear both.
    addSwatchRow(t, 56);
    addCommonRows(t, 88);
    return t;
}

DialogTemplate scaleTemplate() {
    using S = CScaleDlg;
    // The factors have no unit label; the axis icons stand in for captions. Enlarge and Reduce are
    // a pair of radio buttons next to the edits, so the direction of the change is a separate
    // control from the number.
    DialogTemplate t{S::TEMPLATE_ID, "Scale", 0, 0,
                     {
                         {-1, ControlKind::GroupBox, "Scale Selection:", {7, 4, 120, 82}, 0},
                         {-1, ControlKind::Icon, "6135", {14, 16, 8, 8}, 0},
                         {S::ID_HORIZONTAL, ControlKind::Edit, "", {26, 14, 30, 12}, 0},
                         {S::ID_HORIZONTAL_SPIN, ControlKind::Text, "", {56, 14, 10, 12}, 0},
                         {-1, ControlKind::Icon, "6136", {14, 34, 8, 8}, 0},
                         {S::ID_VERTICAL, ControlKind::Edit, "", {26, 32, 30, 12}, 0},
                         {S::ID_VERTICAL_SPIN, ControlKind::Text, "", {56, 32, 10, 12}, 0},
                         {S::ID_CONSTRAIN, ControlKind::CheckBox, "Constrain &Proportions", {14, 50, 108, 10}, 0},
                         {S::ID_ENLARGE, ControlKind::RadioButton, "&Enlarge", {14, 64, 50, 10}, 0},
                         {S::ID_REDUCE, ControlKind::RadioButton, "&Reduce", {66, 64, 50, 10}, 0},
                     }};
    addPivotRows(t, 4, "Scale Center Point:");
    // There is no colour swatch here, so the left group, which ends at 86, sets the start at 88.
    addCommonRows(t, 88);
    return t;
}

DialogTemplate shearTemplate() {
    using S = CShearDlg;
    // The sliders are lined up with the hidden preview square: the horizontal one lies under it
    // with the same span of 14 to 74, and the vertical one stands to its right over the same 14 to
    // 74. Moving or resizing the square means changing both. The mode buttons have no text, as the
    // axis icon beside each of them tells which it is.
    DialogTemplate t{S::TEMPLATE_ID, "Shear", 0, 0,
                     {
                         {-1, ControlKind::GroupBox, "Shear Selection:", {7, 4, 120, 118}, 0},
                         {S::ID_PREVIEW_PLACE, ControlKind::Frame, "", {14, 14, 60, 60}, platform::ui::Hidden},
                         {S::ID_HORIZONTAL_SLIDER, ControlKind::Frame, "", {14, 76, 60, 6}, 0},
                         {S::ID_VERTICAL_SLIDER, ControlKind::Frame, "", {76, 14, 6, 60}, 0},
                         {S::ID_HORIZONTAL_MODE, ControlKind::RadioButton, "", {14, 88, 10, 10}, 0},
                         {-1, ControlKind::Icon, "6135", {26, 89, 8, 8}, 0},
                         {S::ID_HORIZONTAL, ControlKind::Edit, "", {36, 87, 36, 12}, 0},
                         {S::ID_HORIZONTAL_SPIN, ControlKind::Text, "", {72, 87, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {86, 89, 26, 8}, 0},
                         {S::ID_VERTICAL_MODE, ControlKind::RadioButton, "", {14, 105, 10, 10}, 0},
                         {-1, ControlKind::Icon, "6136", {26, 106, 8, 8}, 0},
                         {S::ID_VERTICAL, ControlKind::Edit, "", {36, 104, 36, 12}, 0},
                         {S::ID_VERTICAL_SPIN, ControlKind::Text, "", {72, 104, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {86, 106, 26, 8}, 0},
                     }};
    addPivotRows(t, 4, "Shear Center Point:");
    addSwatchRow(t, 56);
    // The left group reaches down to 122 (4 + 118), far below the swatch box at 86, so it alone
    // decides this value and the height of 268.
    addCommonRows(t, 124);
    return t;
}

DialogTemplate shiftTemplate() {
    using S = CShiftDlg;
    // Both sliders lie flat, 56 units wide and 9 high, even the vertical one; its end labels say
    // that left means up and right means down. They fit between their labels, from 164 to 220.
    DialogTemplate t{S::TEMPLATE_ID, "Shift", 0, 0,
                     {
                         {-1, ControlKind::GroupBox, "Shift Selection:", {7, 4, 246, 70}, 0},
                         {-1, ControlKind::Text, "&Horizontal:", {14, 16, 40, 8}, 0},
                         {S::ID_HORIZONTAL, ControlKind::Edit, "", {56, 14, 40, 12}, 0},
                         {S::ID_HORIZONTAL_SPIN, ControlKind::Text, "", {96, 14, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {108, 16, 26, 8}, 0},
                         {-1, ControlKind::Text, "<- Left", {138, 16, 26, 8}, 0},
                         {S::ID_HORIZONTAL_SLIDER, ControlKind::Frame, "", {164, 15, 56, 9}, 0},
                         {-1, ControlKind::Text, "Right ->", {222, 16, 28, 8}, 0},
                         {-1, ControlKind::Text, "&Vertical:", {14, 44, 40, 8}, 0},
                         {S::ID_VERTICAL, ControlKind::Edit, "", {56, 42, 40, 12}, 0},
                         {S::ID_VERTICAL_SPIN, ControlKind::Text, "", {96, 42, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {108, 44, 26, 8}, 0},
                         {-1, ControlKind::Text, "<- Up", {138, 44, 26, 8}, 0},
                         {S::ID_VERTICAL_SLIDER, ControlKind::Frame, "", {164, 43, 56, 9}, 0},
                         {-1, ControlKind::Text, "Down ->", {222, 44, 28, 8}, 0},
                     }};
    addCommonRows(t, 76);
    return t;
}

DialogTemplate perspectiveTemplate() {
    using P = CPerspectiveDlg;
    // The left half repeats Shear's positions with this dialog's own ids, leaving out the two unit
    // labels. Without a pivot group, the swatch moves up to the top right.
    DialogTemplate t{P::TEMPLATE_ID, "Perspective", 0, 0,
                     {
                         {-1, ControlKind::GroupBox, "Transform Selection:", {7, 4, 120, 118}, 0},
                         {P::ID_PREVIEW_PLACE, ControlKind::Frame, "", {14, 14, 60, 60}, platform::ui::Hidden},
                         {P::ID_HORIZONTAL_SLIDER, ControlKind::Frame, "", {14, 76, 60, 6}, 0},
                         {P::ID_VERTICAL_SLIDER, ControlKind::Frame, "", {76, 14, 6, 60}, 0},
                         {P::ID_HORIZONTAL_MODE, ControlKind::RadioButton, "", {14, 88, 10, 10}, 0},
                         {-1, ControlKind::Icon, "6135", {26, 89, 8, 8}, 0},
                         {P::ID_HORIZONTAL, ControlKind::Edit, "", {36, 87, 36, 12}, 0},
                         {P::ID_HORIZONTAL_SPIN, ControlKind::Text, "", {72, 87, 10, 12}, 0},
                         {P::ID_VERTICAL_MODE, ControlKind::RadioButton, "", {14, 105, 10, 10}, 0},
                         {-1, ControlKind::Icon, "6136", {26, 106, 8, 8}, 0},
                         {P::ID_VERTICAL, ControlKind::Edit, "", {36, 104, 36, 12}, 0},
                         {P::ID_VERTICAL_SPIN, ControlKind::Text, "", {72, 104, 10, 12}, 0},
                     }};
    addSwatchRow(t, 4);
    addCommonRows(t, 124);
    return t;
}

DialogTemplate twirlTemplate() {
    using T = CTwirlDlg;
    // The slider has the width of the preview square, 14 to 74, and lies 2 units under its lower
    // edge at 68. It ends at 76, and the common rows start 6 units below.
    DialogTemplate t{T::TEMPLATE_ID, "Twirl", 0, 0,
                     {
                         {T::ID_PREVIEW_PLACE, ControlKind::Frame, "", {14, 8, 60, 60}, platform::ui::Hidden},
                         {T::ID_SLIDER, ControlKind::Frame, "", {14, 70, 60, 6}, 0},
                         {-1, ControlKind::Text, "An&gle:", {133, 12, 30, 8}, 0},
                         {T::ID_ANGLE, ControlKind::Edit, "", {164, 10, 30, 12}, 0},
                         {T::ID_ANGLE_SPIN, ControlKind::Text, "", {194, 10, 10, 12}, 0},
                         {-1, ControlKind::Text, "o", {206, 9, 6, 8}, 0},
                         {T::ID_RESET, ControlKind::PushButton, "&Reset", {164, 30, 45, 14}, 0},
                     }};
    addCommonRows(t, 82);
    return t;
}

DialogTemplate rippleTemplate() {
    using R = CRippleDlg;
    // The wheel fills the left up to 57, so the three fields start at 64. The spins carry the
    // plain ids 1199, 1202 and 1204. The two edge choices have no group box around them.
    DialogTemplate t{R::TEMPLATE_ID, "Ripple", 0, 0,
                     {
                         {R::ID_DIAL, ControlKind::Text, "Angle Wheel", {7, 4, 50, 50}, 0},
                         {-1, ControlKind::Text, "An&gle:", {64, 9, 40, 8}, 0},
                         {R::ID_ANGLE, ControlKind::Edit, "", {106, 7, 30, 12}, 0},
                         {1199, ControlKind::Text, "", {136, 7, 10, 12}, 0},
                         {-1, ControlKind::Text, "o", {148, 6, 6, 8}, 0},
                         {-1, ControlKind::Text, "A&mplitude:", {64, 27, 40, 8}, 0},
                         {R::ID_AMPLITUDE, ControlKind::Edit, "", {106, 25, 30, 12}, 0},
                         {1202, ControlKind::Text, "", {136, 25, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {148, 27, 26, 8}, 0},
                         {-1, ControlKind::Text, "&Spacing:", {64, 45, 40, 8}, 0},
                         {R::ID_SPACING, ControlKind::Edit, "", {106, 43, 30, 12}, 0},
                         {1204, ControlKind::Text, "", {136, 43, 10, 12}, 0},
                         {-1, ControlKind::Text, "Pixels", {148, 45, 26, 8}, 0},
                         {R::ID_WRAP, ControlKind::RadioButton, "&Wrap Around", {180, 14, 72, 10}, 0},
                         {R::ID_REPEAT, ControlKind::RadioButton, "&Repeat Edge Pixels", {180, 30, 72, 10}, 0},
                     }};
    addCommonRows(t, 60);
    return t;
}

DialogTemplate waveTemplate() {
    using W = CWaveDlg;
    // The four direction buttons form a cross: left and right at 86, up at 78 and down at 94 in
    // the column between them. This block stands at 238, right of the second column of edits added
    // below, and sets how wide the dialog must be.
    DialogTemplate t{W::TEMPLATE_ID, "Wave", 0, 0,
                     {
                         {W::ID_SQUARE, ControlKind::Frame, "", {7, 7, 152, 140}, platform::ui::Hidden},
                         {-1, ControlKind::Text, "Mode:", {238, 8, 40, 8}, 0},
                         {W::ID_MODE, ControlKind::ComboBox, "", {238, 18, 88, 60}, 0},
                         {W::ID_SYMMETRIC, ControlKind::CheckBox, "Symmetric", {238, 38, 80, 10}, 0},
                         {W::ID_SEAMLESS, ControlKind::CheckBox, "Seamless Edges", {238, 52, 80, 10}, 0},
                         {W::ID_SMOOTH, ControlKind::PushButton, "", {238, 66, 20, 14}, platform::ui::BitmapButton},
                         {W::ID_LEFT, ControlKind::PushButton, "L", {238, 86, 14, 14}, platform::ui::BitmapButton},
                         {W::ID_RIGHT, ControlKind::PushButton, "R", {270, 86, 14, 14}, platform::ui::BitmapButton},
                         {W::ID_UP, ControlKind::PushButton, "U", {254, 78, 14, 12}, platform::ui::BitmapButton},
                         {W::ID_DOWN, ControlKind::PushButton, "D", {254, 94, 14, 12}, platform::ui::BitmapButton},
                         {W::ID_RESET_H, ControlKind::PushButton, "Reset &H.", {238, 112, 40, 14}, 0},
                         {W::ID_RESET_V, ControlKind::PushButton, "Reset &V.", {280, 112, 40, 14}, 0},
                     }};
    // One pass adds a knot to both sets: the first runs along under the square at 152, the second
    // down its right side from 166. For i = 3 the first edit is at 100 with its spin at 122, and
    // the second at 67 down.
    for (int i = 0; i < W::KNOTS; ++i) {
        // Edits and spins alternate in the ids: edit at the base plus 2 * i, spin one higher, so i
        // = 3 gives plus 6 and plus 7. Each of the two bases needs 2 * KNOTS free ids after it.
        // The step of 31 is the edit's 22, the spin's 8 and a gap of 1.
        t.controls.push_back({W::ID_FIRST_EDIT + 2 * i, ControlKind::Edit, "", {7 + 31 * i, 152, 22, 12}, 0});
        t.controls.push_back({W::ID_FIRST_EDIT + 2 * i + 1, ControlKind::Text, "", {29 + 31 * i, 152, 8, 12}, 0});
        t.controls.push_back({W::ID_SECOND_EDIT + 2 * i, ControlKind::Edit, "", {166, 7 + 20 * i, 22, 12}, 0});
        t.controls.push_back({W::ID_SECOND_EDIT + 2 * i + 1, ControlKind::Text, "", {188, 7 + 20 * i, 8, 12}, 0});
    }
    addCommonRows(t, 166);
    // Has to come after addCommonRows, which sets 260. The combo box reaches furthest right, to
    // 326 (238 + 88), so 332 leaves 6 units.
    t.width = 332;
    return t;
}

DialogTemplate cwaveTemplate() {
    using C = CCWaveDlg;
    // The label "Counter Clockwise" must not wrap, as its place is 8 units high, enough for a
    // single line. The two direction buttons are bitmap buttons without text, so their captions
    // are separate statics beside them.
    DialogTemplate t{C::TEMPLATE_ID, "CWave", 0, 0,
                     {
                         {C::ID_DIAL, ControlKind::Frame, "", {7, 7, 109, 101}, platform::ui::Hidden},
                         {-1, ControlKind::Text, "Mode:", {190, 8, 40, 8}, 0},
                         {C::ID_MODE, ControlKind::ComboBox, "", {190, 18, 88, 60}, 0},
                         {C::ID_SMOOTH, ControlKind::PushButton, "", {190, 36, 20, 14}, platform::ui::BitmapButton},
                         {C::ID_CLOCKWISE, ControlKind::PushButton, "", {190, 56, 14, 14}, platform::ui::BitmapButton},
                         {-1, ControlKind::Text, "Clockwise", {206, 59, 48, 8}, 0},
                         {C::ID_COUNTER_CLOCKWISE, ControlKind::PushButton, "", {190, 74, 14, 14}, platform::ui::BitmapButton},
                         {-1, ControlKind::Text, "Counter Clockwise", {206, 77, 74, 8}, platform::ui::NoWrap},
                         {C::ID_RESET, ControlKind::PushButton, "&Reset", {190, 94, 40, 14}, 0},
                     }};
    // The knots fill columns of four from top to bottom: k / 4 is the column and k % 4 the row.
    // For k = 5 that is column 1, row 1, so the edit is at 156, 27 and its spin at 178. A third
    // column would start at 188 and run into the controls at 190, so more than eight knots need
    // another layout.
    for (int k = 0; k < C::KNOTS; ++k) {
        t.controls.push_back({C::EDIT_IDS[k], ControlKind::Edit, "", {124 + 32 * (k / 4), 7 + 20 * (k % 4), 22, 12}, 0});
        t.controls.push_back({C::SPIN_IDS[k], ControlKind::Text, "", {146 + 32 * (k / 4), 7 + 20 * (k % 4), 8, 12}, 0});
    }
    addCommonRows(t, 112);
    // Set after addCommonRows for the same reason as in Wave. The unwrapped label ends at 280 (206
    // + 74), just inside.
    t.width = 282;
    return t;
}

// Builds all templates on the first call and keeps them until the program ends. The map is const
// from then on, so references to its entries stay valid.
const std::map<int, DialogTemplate>& templates() {
    // A local static with a lambda: C++ runs the initialiser once, even if two threads arrive
    // together, and later calls return the finished map.
    static const std::map<int, DialogTemplate> all = [] {
        std::map<int, DialogTemplate> m;
        // Assigning through the key means that a second template with the same id would silently
        // replace the first, so the ids have to differ across all the dialogs entered here.
        m[CEffectDlg::GENERIC_TEMPLATE] = genericTemplate();
        m[CGaussianBlurDlg::TEMPLATE_ID] = gaussianBlurTemplate();
        m[CBlurDlg::TEMPLATE_ID] = blurTemplate();
        m[CDeinterlaceDlg::TEMPLATE_ID] = deinterlaceTemplate();
        m[CDiffuseDlg::TEMPLATE_ID] = diffuseTemplate();
        m[CEmbossDlg::TEMPLATE_ID] = embossTemplate();
        m[CUnsharpMaskDlg::TEMPLATE_ID] = unsharpMaskTemplate();
        m[CThresholdDlg::TEMPLATE_ID] = thresholdTemplate();
        // The id is given twice, as the key and as the argument stored in the template. The two
        // have to match, or a lookup would return a template that bears another id.
        m[CFlipDlg::TEMPLATE_ID] =
            angleTransformTemplate(CFlipDlg::TEMPLATE_ID, "Flip", "Flip Selection:", "Flip Center Point:");
        m[CRotateDlg::TEMPLATE_ID] =
            angleTransformTemplate(CRotateDlg::TEMPLATE_ID, "Rotate", "Rotate Selection:", "Rotate Center Point:");
        m[CScaleDlg::TEMPLATE_ID] = scaleTemplate();
        m[CShearDlg::TEMPLATE_ID] = shearTemplate();
        m[CShiftDlg::TEMPLATE_ID] = shiftTemplate();
        m[CPerspectiveDlg::TEMPLATE_ID] = perspectiveTemplate();
        m[CTwirlDlg::TEMPLATE_ID] = twirlTemplate();
        m[CWaveDlg::TEMPLATE_ID] = waveTemplate();
        m[CCWaveDlg::TEMPLATE_ID] = cwaveTemplate();
        m[CRippleDlg::TEMPLATE_ID] = rippleTemplate();
        // The number field templates share their ids: 1005 is the first edit, with 1004 for its
        // spin or 1006 for its slider, and 1010 with 1009 is the second field. A new entry has to
        // use the ids its dialog class looks for.
        m[CReduceDlg::TEMPLATE_ID] = fieldsTemplate(CReduceDlg::TEMPLATE_ID, "Reduce",
                                                    {{"&Reduction Factor:", 1005, 1004, false, "X"}});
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
            // Kept in a local variable because three marks are added to the finished template
            // before it is stored.
            DialogTemplate contrast = fieldsTemplate(CContrastDlg::TEMPLATE_ID, "Contrast",
                                                     {{"&Contrast Level:", 1005, 1006, true, "%"}});
            // The marks lie directly under the slider, which spans 104 to 204 and ends at 17, with
            // "0" near its middle and "+" at its right end. They end at 25, exactly where the
            // label "After:" of the common rows begins.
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
        m[CMagnifyDlg::TEMPLATE_ID] = fieldsTemplate(CMagnifyDlg::TEMPLATE_ID, "Magnify",
                                                     {{"&Magnification Factor:", 1005, 1004, false, "X"}});
        // The std::pair deduction takes its arguments by value, so the captions, though of
        // different lengths, all become const char* and the list has a single element type. These
        // three dialogs share one layout and differ in id and caption.
        for (auto [id, caption] : {std::pair{CMaximumDlg::TEMPLATE_ID, "Maximum"}, std::pair{CMedianDlg::TEMPLATE_ID, "Median"},
                                   std::pair{CMinimumDlg::TEMPLATE_ID, "Minimum"}})
            m[id] = fieldsTemplate(id, caption, {{"&Radius:", 1005, 1004, false, "Pixels"}});
        m[CMosaicDlg::TEMPLATE_ID] = fieldsTemplate(CMosaicDlg::TEMPLATE_ID, "Mosaic",
                                                    {{"&Tile Size:", 1005, 1004, false, "Pixels Square"}});
        m[CPhotoGrainDlg::TEMPLATE_ID] = fieldsTemplate(
            CPhotoGrainDlg::TEMPLATE_ID, "Photo Grain",
            {{"&Color Levels:", 1005, 1004, false, "Colors"}, {"&Grain Size:", 1010, 1009, false, "Pixels"}});
        m[CPointillizeDlg::TEMPLATE_ID] = pointillizeTemplate();
        m[CPosterizeDlg::TEMPLATE_ID] = posterizeTemplate();
        m[CMotionBlurDlg::TEMPLATE_ID] = motionBlurTemplate();
        m[CSharpenDlg::TEMPLATE_ID] = sharpenTemplate();
        m[CToneCastDlg::TEMPLATE_ID] = toneCastTemplate();
        m[CHistogramDlg::TEMPLATE_ID] = histogramTemplate();
        m[CEndPointsDlg::TEMPLATE_ID] = endPointsTemplate();
        m[CSelectiveColorDlg::TEMPLATE_ID] = selectiveColorTemplate();
        m[CTraceContoursDlg::TEMPLATE_ID] = fieldsTemplate(CTraceContoursDlg::TEMPLATE_ID, "Trace Contours",
                                                           {{"&Threshold Level:", 1005, 1006, true, ""}});
        // The remaining templates come from functions that take the same map. They have to run
        // before the return, because the map cannot be changed once the static is initialised.
        addColorFillTemplates(m);
        addPatternFillTemplate(m);
        addHighlightedTextureTemplate(m);
        addSpreadEraseTemplates(m);
        addColorChangeTemplate(m);
        return m;
    }();
    return all;
}

}  // namespace

// Looks a template up by id and always answers a reference, so callers need no null check. An
// unknown id shows itself as a template without controls.
const DialogTemplate& effectDialogTemplate(int id) {
    const auto& all = templates();
    if (auto found = all.find(id); found != all.end()) return found->second;
    // Unknown ids get their blank template from a separate map, so the real one stays unchanged.
    // Asking again for the same id finds the same entry, and std::map does not move its entries
    // when it grows, so references returned earlier stay valid.
    static std::map<int, DialogTemplate> empty;
    // This inserts on the first request for an id and so writes to shared data without a lock;
    // calls that may bring unknown ids belong on one thread.
    DialogTemplate& blank = empty[id];
    blank.id = id;
    return blank;
}

}  // namespace app::effect_dialogs
