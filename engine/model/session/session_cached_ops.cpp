// The cached objects of the classes the model and the layers below it hold:
// the tools' transform, shape and view ops, the lens tools' shape
// prototypes, the line tool's curve and the image-clip dialogs' ops. The session registers them
// with its own classes; the layers above register theirs (the effects, the
// fills and the source brushes) next to their persistent classes.
#include <new>

#include "engine/geometry/brushes/line_brush.h"
#include "engine/geometry/curves/controlled_str.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/regular_polygon.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/freehand_region_op.h"
#include "engine/model/ops/area_op.h"
#include "engine/model/ops/grow_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/ops/low_res_ops.h"
#include "engine/model/ops/low_res_reveal_op.h"
#include "engine/model/ops/move_op.h"
#include "engine/model/ops/perspective_op.h"
#include "engine/model/ops/rotate_op.h"
#include "engine/model/ops/scale_op.h"
#include "engine/model/ops/shear_op.h"
#include "engine/model/ops/shape_op.h"
#include "engine/model/ops/zoom_ops.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/session.h"

namespace {

// The magic wand's colour filter starts in the RGB model with a distance
// of 0.09 on each channel.
constexpr std::int32_t GROW_START_COLOR_MODEL = 901;
constexpr float GROW_START_DISTANCE = 0.09f;

void startGrowOp(PERS_OBJECT* object) {
    if (COLOR_DIST_FILT* filter = static_cast<GROW_OP*>(object)->viewColorFilter()) {
        filter->setColorModelAndDistances(GROW_START_COLOR_MODEL, GROW_START_DISTANCE, GROW_START_DISTANCE,
                                          GROW_START_DISTANCE);
    }
}

// The Square lens tool's prototype: a regular polygon of four sides.
PERS_OBJECT* makeSquare() { return new (std::nothrow) REGULAR_POLYGON(4, FALSE, 0.0f); }

// The line tool's curve: an open controlled curve.
PERS_OBJECT* makeLineToolCurve() {
    return new (std::nothrow) CONTROLLED_STR(
        FALSE, ImplConstr::detached(CONTROLLED_STR::CLASS_ID, CONTROLLED_STR::BODY_SIZE, CONTROLLED_STR::LINK_SIZE));
}

}  // namespace

void registerModelCachedObjects() {
    // The Line tool's line brush (SESSION::viewLineBrush).
    registerCachedObject("LineBrush", makeCachedObject<LINE_BRUSH>);
    registerCachedObject("MoveOp", makeCachedObject<MOVE_OP>);
    registerCachedObject("ZoomOutOp", makeCachedObject<ZOOM_OUT_OP>);
    registerCachedObject("ZoomInOp", makeCachedObject<ZOOM_IN_OP>);
    registerCachedObject("PanOp", makeCachedObject<PAN_OP>);
    registerCachedObject("PerspectiveOp", makeCachedObject<PERSPECTIVE_OP>);
    registerCachedObject("ShearOp", makeCachedObject<SHEAR_OP>);
    registerCachedObject("GrowOp", makeCachedObject<GROW_OP>, startGrowOp);
    registerCachedObject("AreaOp", makeCachedObject<AREA_OP>);
    registerCachedObject("RotateOp", makeCachedObject<ROTATE_OP>);
    registerCachedObject("ScaleOp", makeCachedObject<SCALE_OP>);
    registerCachedObject("TemplateShapeOp", makeCachedObject<TEMPLATE_SHAPE_OP>);
    registerCachedObject("FreestrOp", makeCachedObject<FREESTR_OP>);
    registerCachedObject("Circle", makeCachedObject<CIRCLE>);
    registerCachedObject("Ellipse", makeCachedObject<ELLIPSE>);
    registerCachedObject("Square", makeSquare);
    registerCachedObject("LineToolCurve", makeLineToolCurve);
    registerCachedObject("ClipOp", makeCachedObject<CLIP_OP>);
    registerCachedObject("LowResClipOp", makeCachedObject<LOW_RES_CLIP_OP>);
    registerCachedObject("LowResRevealOp", makeCachedObject<LOW_RES_REVEAL_OP>);
    registerCachedObject("LensTransformEffectOp", makeCachedObject<LENS_TRANSFORM_EFFECT_OP>);
}
