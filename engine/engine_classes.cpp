// The engine's top-level registration point: the table of the persistent
// class families above the session's layer (engine/model/session/class_families.h).
// It stands above every engine folder, so it may name them all.
#include "engine/effects/area/blur_sharpen.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/area/crystallize.h"
#include "engine/effects/area/de_interlace.h"
#include "engine/effects/area/despeckle.h"
#include "engine/effects/area/find_edges.h"
#include "engine/effects/area/emboss.h"
#include "engine/effects/area/enhance_edges.h"
#include "engine/effects/area/diffuse.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/effects/area/mosaic.h"
#include "engine/effects/area/motion_blur.h"
#include "engine/effects/area/pointillize.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/effects/area/shadow_op.h"
#include "engine/effects/area/trace_contours.h"
#include "engine/effects/area/unsharp_mask.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/effects/tonal/add_noise.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/effects/warp/transform_effect_ops.h"
#include "engine/effects/warp/warp_op_classes.h"
#include "engine/effects/tonal/color_change.h"
#include "engine/effects/tonal/color_correction.h"
#include "engine/effects/tonal/equalize.h"
#include "engine/effects/tonal/brighten_ops.h"
#include "engine/effects/tonal/build_up.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/effects/tonal/contrast_map.h"
#include "engine/effects/tonal/end_points.h"
#include "engine/effects/tonal/grayscale.h"
#include "engine/effects/tonal/histogram_effect.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/effects/tonal/selective_color.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/effects/tonal/tone_cast.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/effects/tonal/video_color.h"
#include "engine/formats/compressed_raster.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/ops/low_res_ops.h"
#include "engine/model/ops/low_res_reveal_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/class_families.h"
#include "engine/paint/border_interp.h"
#include "engine/paint/paint_ops.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/erase_op.h"
#include "engine/paint/line_tool_op.h"
#include "engine/paint/neon_brush_op.h"
#include "engine/paint/smudge_op.h"
#include "engine/paint/water_op.h"
#include "engine/paint/paint_source_op.h"
#include "engine/paint/pick_color_op.h"
#include "engine/paint/pix_array_gc.h"
#include "engine/paint/source_brush_ops.h"
#include "engine/paint/texture_paper_op.h"
#include "engine/paint/bucket_op.h"
#include "engine/paint/color_spread_op.h"
#include "engine/paint/opacity_spread_op.h"
#include "engine/paint/bevel_fill_op.h"
#include "engine/paint/border_fill_op.h"
#include "engine/paint/column_fill_op.h"
#include "engine/text/text_ops.h"
#include "engine/text/vl_text.h"

// Pairs a text label with a registration function for each class family, so adding a family means
// including its header and adding one row. An effect and its operation often have separate rows,
// as with "tonal effects" and "tonal effect ops", and one row does not bring in the other. The
// functions are only named here, not called; naming them also makes the linker keep their object
// files when these come from a static library. Being const at namespace scope, the array is
// visible to other sources only through an earlier extern declaration.
const CLASS_FAMILY upperClassFamilies[] = {
    {"clip op", registerClipOpClass},
    {"pixel-array shape", registerPixArrayClass},
    {"fill ops", registerPaintOpClasses},
    {"colour pick", registerPickColorOp},
    {"border interpreter", registerBorderInterpClass},
    {"lens transform op", registerLensTransformOpClass},
    {"low-resolution ops", registerLowResOpClasses},
    {"low-resolution reveal op", registerLowResRevealOpClass},
    {"clone and reveal ops", registerSourceBrushOpClasses},
    {"picture root", registerPictureRootClasses},
    {"compressed raster", registerCompressedRasterClass},
    {"text objects", registerTextClasses},
    {"text ops", registerTextOps},
    {"tonal effects", registerTonalEffectClasses},
    {"tonal effect ops", registerTonalEffectOpClasses},
    {"blur and sharpen effects", registerBlurSharpenClasses},
    {"blur and sharpen ops", registerBlurSharpenOpClasses},
    {"neighbourhood filters", registerNeighborFilterClasses},
    {"crystallize", registerCrystallizeClasses},
    {"gaussian blur", registerGaussianBlurClasses},
    {"unsharp mask", registerUnsharpMaskClasses},
    {"textures", registerTextureClasses},
    {"library files", registerLibraryFiles},
    {"transform ops", registerTransformOpClasses},
    {"plug-in effect op", registerPlugInEffectOpClass},
    {"stroke effect op", registerStrokeEffectOpClass},
    {"threshold", registerThresholdClasses},
    {"brighten effect", registerBrightenEffectClass},
    {"brighten and darken ops", registerBrightenOpClasses},
    {"end points", registerEndPointsClasses},
    {"tone cast", registerToneCastClasses},
    {"contrast", registerContrastClasses},
    {"contrast map", registerContrastMapClasses},
    {"grayscale", registerGrayscaleClasses},
    {"posterize", registerPosterizeClasses},
    {"video color", registerVideoColorClasses},
    {"selective colour correction", registerSelectiveColorClasses},
    {"histogram effect", registerHistogramEffectClasses},
    {"build-up effect", registerBuildUpEffectClass},
    {"shadow op", registerShadowOpClass},
    {"add noise", registerAddNoiseClasses},
    {"color correction", registerColorCorrectionClasses},
    {"equalize", registerEqualizeClasses},
    {"color change", registerColorChangeClasses},
    {"despeckle", registerDespeckleClasses},
    {"find edges", registerFindEdgesClasses},
    {"mosaic", registerMosaicClasses},
    {"pointillize", registerPointillizeClasses},
    {"emboss", registerEmbossClasses},
    {"enhance edges", registerEnhanceEdgeClasses},
    {"photo grain", registerPhotoGrainClasses},
    {"diffuse", registerDiffuseClasses},
    {"trace contours", registerTraceContoursClasses},
    {"motion blur", registerMotionBlurClasses},
    {"de-interlace", registerDeInterlaceClasses},
    {"warp effects", registerWarpClasses},
    {"transform effects", registerTransformEffectClasses},
    {"warp effect ops", registerWarpOpClasses},
    {"brush box and library", registerBrushBoxClasses},
    {"line tool op", registerLineToolOpClass},
    {"paint source op", registerPaintSourceOpClass},
    {"erase op", registerEraseOpClass},
    {"neon brush op", registerNeonBrushOpClass},
    {"texture paper op", registerTexturePaperOpClass},
    {"bucket op", registerBucketOpClass},
    {"colour spread op", registerColorSpreadOpClass},
    {"opacity spread op", registerOpacitySpreadOpClass},
    {"border fill op", registerBorderFillOpClass},
    {"bevel fill op", registerBevelFillOpClass},
    {"column fill op", registerColumnFillOpClass},
    {"smudge", registerSmudgeClasses},
    {"water", registerWaterClasses},
};

// The row count comes from the array's own size, so it follows the table when rows are added or
// removed: 72 rows give 72 * sizeof(row) / sizeof(row) = 72. It has to be computed here, after the
// initializer, because an extern declaration without a bound leaves the array's type incomplete
// and sizeof cannot be applied to it. The value is a compile-time constant, so it is already set
// before any dynamic initializer in the program runs.
const std::size_t upperClassFamilyCount = sizeof(upperClassFamilies) / sizeof(upperClassFamilies[0]);
