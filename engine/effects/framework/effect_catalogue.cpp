// The catalogue of the effect operations (the rows are in the header's
// terms).
#include "engine/effects/framework/effect_catalogue.h"

#include <array>

namespace {

using F = EFFECT_OP_FLAGS;
using P = EFFECT_PERFORM_FORM;

// Holds the fixed table of effect operations and, beside it, the functions that create each pair.
// A lookup goes from an operation's class id through rowIndex to a row position, and the same
// position selects the slot in makers(), so the two tables are tied by index alone. Registration
// fills the slots, and builtEffectPairs later reports the rows whose slots are filled. The rows
// are set up during static initialisation, so registering from another file's static initialiser
// could run before there are any rows to find. Nothing here locks, so registration must be
// finished before other threads read.
const std::vector<EFFECT_PAIR_ROW> PAIRS = {
    {"Add &Noise...", "AddNoiseOp", "ADD_NOISE_OP", 99, 16, 204, 24, F::ONE, P::STANDARD, "ADD_NOISE_EFFECT", 100, 16, 4},
    {"&Average...", "AverageOp", "AVERAGE_OP", 107, 21, 204, 24, F::TWO, P::NO_SHAPE, "AVERAGE_EFFECT", 93, 8, 4},
    {"&Blur...", "BlurOp", "BLUR_OP", 81, 2, 208, 24, F::ONE, P::TILE_BUFFER, "BLUR_3X3_EFFECT", 147, 8, 4},
    {"&Brighten...", "BrightenOp", "BRIGHTEN_OP", 84, 6, 204, 24, F::ONE, P::ADAPTIVE, "BRIGHTEN_EFFECT", 25, 28, 4},
    {"Co&lor Change...", "ColorBrushOp", "COLOR_BRUSH_OP", 213, 53, 204, 24, F::ONE, P::STANDARD,
     "COLOR_BRUSH_EFFECT", 214, 28, 4},
    {nullptr, nullptr, "COLOR_CORR_OP", 45, 17, 204, 24, F::ONE, P::STANDARD, "COLOR_CORR_EFFECT", 44, 4148, 12},
    {"&Histogram...", "ContrastMapOp", "CONTRAST_MAP_OP", 124, 29, 204, 24, F::ONE, P::STANDARD,
     "CONTRAST_MAP_EFFECT", 125, 4232, 4},
    {"C&ontrast...", "ContrastOp", "CONTRAST_OP", 119, 23, 204, 24, F::ONE, P::STANDARD, "CONTRAST_EFFECT", 118, 12, 4},
    {"&Threshold...", "ConvertToBwOp", "CONVERT_TO_BW_OP", 86, 12, 204, 24, F::ONE, P::STANDARD,
     "CONVERT_TO_BW_EFFECT", 87, 4132, 4},
    {"&Grayscale...", "ConvertToGrayOp", "CONVERT_TO_GRAY_OP", 140, 32, 204, 24, F::ONE, P::STANDARD,
     "CONVERT_TO_GRAY_EFFECT", 139, 12, 4},
    // The crystallize body carries the generator state its last pass
    // started from at offset 12 (a recorded crystallize replays its facets).
    {"&Crystallize...", "CrystalizeOp", "CRYSTALIZE_OP", 177, 46, 204, 24, F::ONE, P::STANDARD, "CRYSTALIZE_EFFECT",
     176, 16, 4},
    {"&Darken...", "DarkenOp", "DARKEN_OP", 85, 7, 204, 24, F::ONE, P::ADAPTIVE, "BRIGHTEN_EFFECT", 25, 28, 4},
    {"&De-interlace...", "DeInterlaceOp", "DE_INTERLACE_OP", 207, 50, 204, 24, F::TWO, P::NO_SHAPE,
     "DE_INTERLACE_EFFECT", 208, 8, 4},
    {"&Despeckle...", "DespeckleOp", "DESPECKLE_OP", 112, 24, 204, 24, F::ONE, P::STANDARD, "DESPECKLE_EFFECT", 113,
     12, 4},
    // The diffuse body carries the seed its last pass started from at
    // offset 16 (a recorded diffuse replays its blocks).
    {"Di&ffuse...", "DiffuseOp", "DIFFUSE_OP", 174, 45, 204, 24, F::TWO, P::NO_SHAPE, "DIFFUSE_EFFECT", 173, 20, 4},
    {"&Find Edges...", "EdgeOp", "EDGE_OP", 120, 27, 208, 24, F::ONE, P::STANDARD, "GRADIENT_EFFECT", 251, 12, 4},
    {"&Emboss...", "EmbossOp", "EMBOSS_OP", 114, 25, 204, 24, F::ONE, P::STANDARD, "EMBOSS_EFFECT", 90, 36, 4},
    {"&End Points...", "EndPointsOp", "END_POINTS_OP", 245, 85, 204, 24, F::TWO, P::NO_SHAPE, "END_POINTS_EFFECT", 240,
     56, 4},
    {"&Enhance Edges...", "EnhanceEdgeOp", "ENHANCE_EDGE_OP", 141, 36, 204, 24, F::ONE, P::STANDARD,
     "QD_EDGE_EFFECT", 167, 36, 4},
    {"E&qualize...", "EqualizeOp", "EQUALIZE_OP", 126, 30, 204, 24, F::TWO, P::NO_SHAPE, "EQUALIZE_EFFECT", 117, 12,
     4},
    {"&Flip...", "FlipEffectOp", "FLIP_EFFECT_OP", 265, 96, 204, 24, F::ONE, P::STANDARD, "FLIP_EFFECT", 264, 24, 8},
    {"&Gaussian Blur...", "GaussianBlurOp", "GAUSSIAN_BLUR_OP", 116, 26, 204, 24, F::ONE, P::BUSY_STEP,
     "GAUSSIAN_BLUR_EFFECT", 115, 12, 4},
    {nullptr, nullptr, "HISTOGRAM_OP", 244, 84, 204, 24, F::TWO, P::NO_SHAPE, "HISTOGRAM_EFFECT", 239, 4120, 4},
    {nullptr, "MagnifyOp", "MAGNIFY_OP", 6, 10, 204, 24, F::TWO, P::NO_SHAPE, "MAGNIFY_EFFECT", 79, 12, 4},
    {"Ma&ximum...", "MaximumOp", "MAXIMUM_OP", 103, 18, 204, 24, F::TWO, P::NO_SHAPE, "MAXIMUM_EFFECT", 91, 8, 4},
    {"Me&dian...", "MedianOp", "MEDIAN_OP", 108, 20, 204, 24, F::TWO, P::NO_SHAPE, "MEDIAN_EFFECT", 106, 8, 4},
    {"M&inimum...", "MinimumOp", "MINIMUM_OP", 104, 19, 204, 24, F::TWO, P::NO_SHAPE, "MINIMUM_EFFECT", 92, 8, 4},
    {"&Mosaic...", "MosaicOp", "MOSAIC_OP", 98, 15, 204, 24, F::TWO, P::NO_SHAPE, "MOSAIC_EFFECT", 97, 8, 4},
    {"Motion &Blur...", "MotionBlurOp", "MOTION_BLUR_OP", 96, 14, 204, 24, F::TWO, P::NO_SHAPE, "MOTION_BLUR_EFFECT",
     123, 12, 4},
    {"&Negative...", "NegativeOp", "NEGATIVE_OP", 110, 22, 204, 24, F::ONE, P::STANDARD, "NEGATIVE_EFFECT", 109, 12,
     4},
    // The photo grain body carries the generator state its last pass
    // started from at offset 12 (a recorded grain replays its pixels).
    {"Photo &Grain...", "PhotograinOp", "PHOTOGRAIN_OP", 168, 44, 204, 24, F::TWO, P::NO_SHAPE, "PHOTOGRAIN_EFFECT",
     172, 16, 4},
    // The pointillize body carries the generator state its last pass
    // started from at offset 20 (a recorded pointillize replays its dots).
    {"&Pointillize...", "PointillizeOp", "POINTILLIZE_OP", 178, 47, 204, 24, F::TWO, P::NO_SHAPE,
     "POINTILLIZE_EFFECT", 179, 24, 8},
    {"&Perspective...", "PerspectiveEffectOp", "PERSPECTIVE_EFFECT_OP", 267, 97, 204, 24, F::ONE, P::STANDARD,
     "PERSPECTIVE_EFFECT", 266, 76, 8},
    {"&Posterize...", "PosterizeOp", "POSTERIZE_OP", 83, 9, 204, 24, F::ONE, P::STANDARD, "POSTERIZE_EFFECT", 56, 28,
     4},
    {nullptr, "ReduceOp", "REDUCE_OP", 88, 11, 204, 24, F::TWO, P::NO_SHAPE, "REDUCE_EFFECT", 80, 12, 4},
    {"&Rotate...", "RotateEffectOp", "ROTATE_EFFECT_OP", 263, 94, 204, 24, F::ONE, P::STANDARD, "ROTATE_EFFECT", 262,
     24, 8},
    {nullptr, "SccOp", "SCC_OP", 243, 83, 204, 24, F::TWO, P::NO_SHAPE, "SCC_EFFECT", 238, 1296, 4},
    {"&Scale...", "ScaleEffectOp", "SCALE_EFFECT_OP", 261, 95, 204, 24, F::ONE, P::STANDARD, "SCALE_EFFECT", 260, 36,
     8},
    {"She&ar...", "ShearEffectOp", "SHEAR_EFFECT_OP", 257, 92, 204, 24, F::ONE, P::STANDARD, "SHEAR_EFFECT", 256, 32,
     8},
    {"&Sharpen...", "SharpenOp", "SHARPEN_OP", 82, 3, 208, 24, F::ONE, P::TILE_BUFFER, "SHARP_3X3_EFFECT", 151, 8, 4},
    {"S&hift...", "ShiftEffectOp", "SHIFT_EFFECT_OP", 259, 93, 204, 24, F::ONE, P::STANDARD, "SHIFT_EFFECT", 258, 16,
     8},
    {"&Tone Cast...", "ToneCastOp", "TONE_CAST_OP", 246, 86, 204, 24, F::TWO, P::NO_SHAPE, "TONE_CAST_EFFECT", 241,
     696, 4},
    {"&Trace Contours...", "TraceContoursOp", "TRACE_CONTOURS_OP", 144, 37, 204, 24, F::TWO, P::NO_SHAPE,
     "TRACE_CONTOURS_EFFECT", 143, 16, 4},
    {"&Twirl...", "TwirlOp", "TWIRL_OP", 161, 42, 204, 24, F::TWO, P::NO_SHAPE, "TWIRL_EFFECT", 158, 20, 4},
    {"&Unsharp Mask...", "UsmOp", "USM_OP", 247, 87, 204, 24, F::TWO, P::NO_SHAPE, "USM_EFFECT", 242, 24, 4},
    {"Video &Color...", "VideoColorOp", "VIDEO_COLOR_OP", 209, 51, 204, 24, F::ONE, P::STANDARD, "VIDEO_COLOR_EFFECT",
     210, 12, 4},
};

// These rows are outside the lookup: rowIndex searches PAIRS only, so findEffectPair(200) answers
// null and registerEffectPair refuses that id. Six of the eight rows hold 0 for both sizes and -1
// for the kind, so a reader must test for those before using them as real values.
const std::vector<EFFECT_RELATED_ROW> RELATED = {
    {"PLUG_IN_EFFECT_OP", 200, 208, 32, 48, "an effect op whose effect is the session's plug-in effect manager"},
    {"STROKE_EFFECT_OP", 222, 204, 24, 56, "applies another effect op along a stroke"},
    {"SHADOW_OP", 145, 0, 0, -1, "a paint op that draws a region's shadow"},
    {"BUILD_UP_EFFECT", 170, 0, 0, -1, "made by the session for painting's build-up; no op"},
    {"BLUR_5X5_EFFECT", 148, 0, 0, -1, "made by the factory and its own duplicate only"},
    {"SHARP_5X5_EFFECT", 152, 0, 0, -1, "made by the factory and its own duplicate only"},
    {"EDGE_EFFECT", 149, 0, 0, -1, "made by the factory and its own duplicate only"},
    {"ENHANCE_EDGE_EFFECT", 150, 0, 0, -1, "made by the factory and its own duplicate only"},
};

// The makers, by row.
std::array<EFFECT_PAIR_MAKERS, 64>& makers() {
    // Created on the first call with every maker null, which is what marks a pair as not built.
    // The array has 64 slots for the 46 rows of PAIRS, and the index is not checked, so a table of
    // more than 64 rows needs a larger array here and in the return type.
    static std::array<EFFECT_PAIR_MAKERS, 64> table{};
    return table;
}

// Searches by operation id because effect ids repeat: BRIGHTEN_OP (84) and DARKEN_OP (85) both own
// effect class 25, yet have rows 3 and 11. The first match wins, so a new row needs an operation
// id of its own. The result is signed to allow -1 for no row; callers must test it before the cast
// to size_t, which would turn -1 into a huge index.
std::ptrdiff_t rowIndex(Otype op_class) {
    for (std::size_t i = 0; i < PAIRS.size(); ++i)
        if (PAIRS[i].op_class == op_class) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace

// Hands out the table itself, not a copy. It is constant and lasts as long as the program, so
// callers may keep pointers to its rows.
const std::vector<EFFECT_PAIR_ROW>& effectPairRows() { return PAIRS; }

// Also a reference to the constant table, valid for the whole run.
const std::vector<EFFECT_RELATED_ROW>& effectRelatedRows() { return RELATED; }

// Both makers are stored in one step, and a second registration for the same id replaces the
// first. Null makers are accepted with TRUE, but such a pair is still left out of
// builtEffectPairs. For USM_OP, id 247 leads to row 44, so its makers go into slot 44.
Boolean registerEffectPair(Otype op_class, EFFECT_OP_MAKER make_op, EFFECT_MAKER make_effect) {
    const std::ptrdiff_t i = rowIndex(op_class);
    if (i < 0) return FALSE;
    makers()[static_cast<std::size_t>(i)] = EFFECT_PAIR_MAKERS{make_op, make_effect};
    return TRUE;
}

// Answers for a row whether or not its makers are registered. The pointer leads into the constant
// table, so the caller must not delete it, and it stays valid after later registrations.
const EFFECT_PAIR_ROW* findEffectPair(Otype op_class) {
    const std::ptrdiff_t i = rowIndex(op_class);
    return i < 0 ? nullptr : &PAIRS[static_cast<std::size_t>(i)];
}

// Returns a copy of the slot, so a later registration does not change what the caller holds. Null
// makers come back both for an unknown id and for a row not yet registered; findEffectPair tells
// the two apart. Test a maker before calling it.
EFFECT_PAIR_MAKERS viewEffectPairMakers(Otype op_class) {
    const std::ptrdiff_t i = rowIndex(op_class);
    return i < 0 ? EFFECT_PAIR_MAKERS{} : makers()[static_cast<std::size_t>(i)];
}

// Makes a new list on each call, showing the state at that moment; pairs registered later appear
// only in a later call. The order is that of the table, not of registration: with just USM_OP and
// then TRACE_CONTOURS_OP registered, the list holds row 42 (trace contours) before row 44 (unsharp
// mask). With nothing registered it is empty.
std::vector<const EFFECT_PAIR_ROW*> builtEffectPairs() {
    std::vector<const EFFECT_PAIR_ROW*> built;
    for (std::size_t i = 0; i < PAIRS.size(); ++i)
        if (makers()[i].make_op && makers()[i].make_effect) built.push_back(&PAIRS[i]);
    return built;
}
