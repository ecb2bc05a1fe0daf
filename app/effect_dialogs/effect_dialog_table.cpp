// The table of the effect dialogs built on CEffectDlg.
#include "app/effect_dialogs/effect_dialog_table.h"

#include "app/effect_dialogs/color_change_dlg.h"
#include "app/effect_dialogs/effect_dlg.h"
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

// The shared dialog on the generic template: no preview, the caption given.
EffectDialogMaker generic(const char* caption) {
    // Only the pointer to the caption is captured, not the text, so the string must live as long
    // as the maker. The literals in the table do. The maker passes GENERIC_TEMPLATE itself, so
    // changing the template number in a row would not change the dialog that is built.
    return [caption](BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op) {
        return std::make_unique<CEffectDlg>(op, CEffectDlg::GENERIC_TEMPLATE, parent, 0, 0, apply_allowed, stroke_op,
                                            caption);
    };
}

// The maker for a dialog class of its own. DLG must derive from CEffectDlg and take exactly these
// four arguments, or be callable with them. Neither a template nor a caption is passed, so what
// the row says about them does not reach the dialog. The return type is spelled out so that the
// pointer to DLG is converted to one to the base class inside the lambda.
template <class DLG>
EffectDialogMaker own() {
    return [](BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op) -> std::unique_ptr<CEffectDlg> {
        return std::make_unique<DLG>(op, parent, apply_allowed, stroke_op);
    };
}

// Shortens the template column of the rows that share CEffectDlg.
constexpr int GENERIC = CEffectDlg::GENERIC_TEMPLATE;

}  // namespace

// The rows are built on the first call and never change afterwards, so pointers to them stay valid
// until the program ends. Building the table creates no dialog; that happens only when a row's
// maker is called. A row with its own class names that class three times, as text, for TEMPLATE_ID
// and in own, and the compiler does not check that the text agrees. For the generic rows the
// caption is likewise written twice, once as the row's text and once for the maker, and both
// should be changed together.
const std::vector<EffectDialogRow>& effectDialogRows() {
    static const std::vector<EffectDialogRow> rows = {
        {22, 110, "CEffectDlg", GENERIC, 5421, "Negative", generic("Negative")},
        {27, 120, "CEffectDlg", GENERIC, 5426, "Find Edges", generic("Find Edges")},
        {36, 141, "CEffectDlg", GENERIC, 5435, "Enhance Edges", generic("Enhance Edges")},
        {30, 126, "CEffectDlg", GENERIC, 5429, "Equalize", generic("Equalize")},
        {32, 140, "CEffectDlg", GENERIC, 5258, "Grayscale", generic("Grayscale")},
        {33, 134, "CEffectDlg", GENERIC, 5432, "Cylinder", generic("Cylinder")},
        {34, 136, "CEffectDlg", GENERIC, 5433, "Sphere", generic("Sphere")},
        {51, 209, "CEffectDlg", GENERIC, 5449, "Video Color", generic("Video Color")},
        {16, 99, "CAddNoiseDlg", CAddNoiseDlg::TEMPLATE_ID, 0, "Add Noise", own<CAddNoiseDlg>()},
        {21, 107, "CAverageDlg", CAverageDlg::TEMPLATE_ID, 0, "Average", own<CAverageDlg>()},
        {2, 81, "CBlurDlg", CBlurDlg::TEMPLATE_ID, 0, "Blur", own<CBlurDlg>()},
        {6, 84, "CBrightenDlg", CBrightenDlg::TEMPLATE_ID, 0, "Brighten", own<CBrightenDlg>()},
        {23, 119, "CContrastDlg", CContrastDlg::TEMPLATE_ID, 0, "Contrast", own<CContrastDlg>()},
        {46, 177, "CCrystallizeDlg", CCrystallizeDlg::TEMPLATE_ID, 0, "Crystallize", own<CCrystallizeDlg>()},
        {7, 85, "CDarkenDlg", CDarkenDlg::TEMPLATE_ID, 0, "Darken", own<CDarkenDlg>()},
        {50, 207, "CDeinterlaceDlg", CDeinterlaceDlg::TEMPLATE_ID, 0, "De-interlace", own<CDeinterlaceDlg>()},
        {24, 112, "CDespeckleDlg", CDespeckleDlg::TEMPLATE_ID, 0, "Despeckle", own<CDespeckleDlg>()},
        {45, 174, "CDiffuseDlg", CDiffuseDlg::TEMPLATE_ID, 0, "Diffuse", own<CDiffuseDlg>()},
        {25, 114, "CEmbossDlg", CEmbossDlg::TEMPLATE_ID, 0, "Emboss", own<CEmbossDlg>()},
        {26, 116, "CGaussianBlurDlg", CGaussianBlurDlg::TEMPLATE_ID, 0, "Gaussian Blur", own<CGaussianBlurDlg>()},
        {37, 144, "CTraceContoursDlg", CTraceContoursDlg::TEMPLATE_ID, 0, "Trace Contours", own<CTraceContoursDlg>()},
        {87, 247, "CUnsharpMaskDlg", CUnsharpMaskDlg::TEMPLATE_ID, 0, "Unsharp Mask", own<CUnsharpMaskDlg>()},
        {12, 86, "CThresholdDlg", CThresholdDlg::TEMPLATE_ID, 0, "Threshold", own<CThresholdDlg>()},
        {96, 265, "CFlipDlg", CFlipDlg::TEMPLATE_ID, 0, "Flip", own<CFlipDlg>()},
        {94, 263, "CRotateDlg", CRotateDlg::TEMPLATE_ID, 0, "Rotate", own<CRotateDlg>()},
        {95, 261, "CScaleDlg", CScaleDlg::TEMPLATE_ID, 0, "Scale", own<CScaleDlg>()},
        {92, 257, "CShearDlg", CShearDlg::TEMPLATE_ID, 0, "Shear", own<CShearDlg>()},
        {93, 259, "CShiftDlg", CShiftDlg::TEMPLATE_ID, 0, "Shift", own<CShiftDlg>()},
        {97, 267, "CPerspectiveDlg", CPerspectiveDlg::TEMPLATE_ID, 0, "Perspective", own<CPerspectiveDlg>()},
        {42, 161, "CTwirlDlg", CTwirlDlg::TEMPLATE_ID, 0, "Twirl", own<CTwirlDlg>()},
        {11, 88, "CReduceDlg", CReduceDlg::TEMPLATE_ID, 0, "Reduce", own<CReduceDlg>()},
        {35, 138, "CRippleDlg", CRippleDlg::TEMPLATE_ID, 0, "Ripple", own<CRippleDlg>()},
        // The lens editor keeps the operation's Seamless Edges (override 2).
        {106, 323, "CWaveDlg", CWaveDlg::TEMPLATE_ID, 0, "Wave",
         [](BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op) -> std::unique_ptr<CEffectDlg> {
             // Written out by hand because own passes four arguments and this dialog is given a
             // fifth, the override 2. Using own here would drop that value.
             return std::make_unique<CWaveDlg>(op, parent, apply_allowed, stroke_op, 2);
         }},
        {10, 6, "CMagnifyDlg", CMagnifyDlg::TEMPLATE_ID, 0, "Magnify", own<CMagnifyDlg>()},
        {18, 103, "CMaximumDlg", CMaximumDlg::TEMPLATE_ID, 0, "Maximum", own<CMaximumDlg>()},
        {20, 108, "CMedianDlg", CMedianDlg::TEMPLATE_ID, 0, "Median", own<CMedianDlg>()},
        {19, 104, "CMinimumDlg", CMinimumDlg::TEMPLATE_ID, 0, "Minimum", own<CMinimumDlg>()},
        {15, 98, "CMosaicDlg", CMosaicDlg::TEMPLATE_ID, 0, "Mosaic", own<CMosaicDlg>()},
        {44, 168, "CPhotoGrainDlg", CPhotoGrainDlg::TEMPLATE_ID, 0, "Photo Grain", own<CPhotoGrainDlg>()},
        {47, 178, "CPointillizeDlg", CPointillizeDlg::TEMPLATE_ID, 0, "Pointillize", own<CPointillizeDlg>()},
        {9, 83, "CPosterizeDlg", CPosterizeDlg::TEMPLATE_ID, 0, "Posterize", own<CPosterizeDlg>()},
        {14, 96, "CMotionBlurDlg", CMotionBlurDlg::TEMPLATE_ID, 0, "Motion Blur", own<CMotionBlurDlg>()},
        {85, 245, "CEndPointsDlg", CEndPointsDlg::TEMPLATE_ID, 0, "End Points", own<CEndPointsDlg>()},
        {83, 243, "CSelectiveColorDlg", CSelectiveColorDlg::TEMPLATE_ID, 0, "Selective Color Correction",
         own<CSelectiveColorDlg>()},
        {29, 124, "CHistogramDlg", CHistogramDlg::TEMPLATE_ID, 0, "Histogram", own<CHistogramDlg>()},
        {86, 246, "CToneCastDlg", CToneCastDlg::TEMPLATE_ID, 0, "Tone Cast", own<CToneCastDlg>()},
        {3, 82, "CSharpenDlg", CSharpenDlg::TEMPLATE_ID, 0, "Sharpen", own<CSharpenDlg>()},
        {107, 325, "CCWaveDlg", CCWaveDlg::TEMPLATE_ID, 0, "CWave", own<CCWaveDlg>()},
        {53, 213, "CColorChangeDlg", CColorChangeDlg::TEMPLATE_ID, 0, "Color Change", own<CColorChangeDlg>()},
    };
    return rows;
}

// Looks through the rows in order and returns the first match. No number in either of the first
// two columns occurs twice at present, so the order of the rows does not affect the result; a new
// row that repeated a kind would never be found here. A kind without a row, such as -1, gives
// null, which the caller has to test for. The pointer refers to the shared table and must not be
// deleted.
const EffectDialogRow* effectDialogOfKind(int kind) {
    for (const EffectDialogRow& row : effectDialogRows())
        if (row.kind == kind) return &row;
    return nullptr;
}

// The same search by class_id. The class name could not serve as the key, since eight rows share
// "CEffectDlg". An id that is in no row gives null, and the row returned belongs to the table as
// above.
const EffectDialogRow* effectDialogOfClass(std::int32_t class_id) {
    for (const EffectDialogRow& row : effectDialogRows())
        if (row.class_id == class_id) return &row;
    return nullptr;
}

}  // namespace app::effect_dialogs
