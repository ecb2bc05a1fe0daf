// PICTURE: the tool-paint protocol. A painting tool's raster op fills a
// Rend_Params record, begins once, paints once per dab or input event and
// ends once; the picture prepares the record for the interpreter's kind.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/effects/effect.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/rend_params.h"
#include "engine/model/picture/render_helpers.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source.h"

using namespace render_helpers;

namespace {
// Carries a tool's painting from begin through the paints to the end, with the state kept in the
// caller's record. beginToolPaint picks the shape and its box by interpreter kind, then
// prepareToolPaint or prepareFastFill fills in the rest and sets prepared. paintPrepared reads
// that number to choose between a pass through the interpreter and a direct fill of the box's
// tiles. endToolPaint works the box out again, notes it and frees the widened frame copy. Begin
// and end must therefore see the same shape, source and attenuator in the record.
constexpr const char* LOC_TOOL_PAINT = "PICTURE::toolPaint( Rend_Params &, Boolean )";
}  // namespace

void PICTURE::beginToolPaint(Rend_Params& p) {
    ENGINE_ROUTINE;
    GEOM_INTERP* interp = p.interp;
    if (!interp) {
        reportInvalidInvocation("PICTURE::beginToolPaint( Rend_Params & )");
        return;
    }
    if (region_layer_) region_layer_->refresh(TRUE);
    if (statusFailed()) return;
    // Sets the channel from the type the caller put in the record; prepareToolPaint later
    // overwrites that field with the type of the vector list.
    setViewChannel(p.pix_type);
    const Boolean regions = regionsShown();
    const Boolean whole = p.whole ? TRUE : FALSE;
    GEOM_COMP* area = paintArea(whole);
    if (p.attenuator && area) p.attenuator->setArea(shapeBox(area));
    if (statusFailed()) return;
    // Called only once the box has been noted and painting is to go ahead, so a begin that stops
    // early does not mark the record as begun.
    const auto setFlags = [&] {
        p.begun = 1;
        p.use_mask = regions ? 1 : 0;
        p.mask_flag = p.whole;
    };
    switch (interp->interpKind) {
    case GEOM_INTERP_KIND_FILL: {
        GEOM_COMP* shape = p.shape ? p.shape : area;
        // A fill of the frame rectangle covers its last column and row too:
        // a copy one pixel wider and higher (the frame itself stays as saved).
        if (!p.shape && (!regions || whole) && area && area->viewClassId() == RECTANGLE::CLASS_ID) {
            FLOAT_POINT ul, lr;
            static_cast<RECTANGLE*>(area)->viewCorners(ul, lr);
            // Corners are cut to whole numbers before one is added: a frame from (0, 0) to (99,
            // 49) gives a copy from (0, 0) to (100, 50).
            RECTANGLE* copy = RECTANGLE::create(LONG_POINT(static_cast<std::int32_t>(ul.x), static_cast<std::int32_t>(ul.y)),
                                                LONG_POINT(static_cast<std::int32_t>(lr.x) + 1,
                                                           static_cast<std::int32_t>(lr.y) + 1));
            if (!copy) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "PICTURE::beginToolPaint( Rend_Params & )");
                return;
            }
            // The picture owns the copy until endToolPaint, because the interpreter may hold it as
            // its shape through all the paints between.
            widened_frame_.reset(copy);
            shape = copy;
        }
        // As the render: only a plain colour without a shape of its own
        // fills its whole box; a shape is filled through the interpreter.
        if (!(p.source && p.source->isColor()) || p.attenuator || p.shape) {
            interp->setShape(shape);
            effect_box_ = clipToActiveBox(*this, interpreterBox(interp));
            if (statusFailed() || noteRenderBox(*this, effect_box_)) return;
            setFlags();
            prepareToolPaint(p);
        } else {
            // The interpreter is given no shape on this path; fastFillPaint works from the box
            // stored here.
            p.box = shapeBox(shape);
            effect_box_ = clipToActiveBox(*this, p.box);
            if (noteRenderBox(*this, effect_box_)) return;
            p.colour = reinterpret_cast<std::uintptr_t>(colourOf(p.source, render_pix_type_));
            if (statusFailed()) return;
            setFlags();
            prepareFastFill(p);
        }
        break;
    }
    case GEOM_INTERP_KIND_BORDER:
        // Driven by the shown regions: nothing to paint without them.
        if (!regions) return;
        interp->setRegionLayer(region_layer_);
        if (noteRenderBox(*this, clipToActiveBox(*this, interpreterBox(interp)), false)) return;
        setFlags();
        prepareToolPaint(p);
        break;
    default:
        interp->setShape(p.shape ? p.shape : area);
        // The interpreter is set up before its box is asked for in the next step.
        interp->initForInterpreting(1);
        if (noteRenderBox(*this, clipToActiveBox(*this, interpreterBox(interp)), false)) return;
        setFlags();
        prepareToolPaint(p);
        break;
    }
}

void PICTURE::prepareToolPaint(Rend_Params& p) {
    ENGINE_ROUTINE;
    // Set only when both values are zero: 0 and 0 give 1, while 0 and 5 give 0.
    p.no_leading = p.value1 == 0 && p.value2 == 0 ? 1 : 0;
    p.second_data = reinterpret_cast<std::uintptr_t>(colourOf(p.second, render_pix_type_));
    if (statusFailed()) return;
    effect_box_ = clipToActiveBox(*this, interpreterBox(p.interp));
    if (statusFailed()) return;
    const bool colour = p.source && p.source->isColor();
    // GRAY8 is used only for a plain colour, rendered in the picture's own pixel type, without an
    // effect; if one of these fails, the render type stays. It has to be settled here, since the
    // vector list, the attenuator and the effect are all set up with it.
    p.pix_type = colour && render_pix_type_ == viewPixelType() && !p.effect ? GRAY8 : render_pix_type_;
    if (colour) p.colour = reinterpret_cast<std::uintptr_t>(colourOf(p.source, render_pix_type_));
    if (statusFailed()) return;
    PIX_VEC_LIST* list = renderVectors(p.pix_type);
    if (!list) return;
    if (p.attenuator) p.attenuator->initForLoad(p.pix_type);
    if (statusFailed()) return;
    if (p.effect) {
        PIX_STORE* target = nullptr;
        // Without a layer store the effect is not initialised, but it still gets the interpreter.
        viewCurrentLayerStore(&target);
        if (target) p.effect->initEffect(target, p.pix_type);
        if (!statusFailed()) p.effect->setInterp(p.interp);
        if (statusFailed()) return;
    }
    p.opacity_code = opacityCode(viewPixelType(), p.opacity);
    p.vectors = list;
    // Set last: a failure further up leaves prepared as it was, so it does not announce a
    // half-filled record.
    p.prepared = 1;
}

void PICTURE::prepareFastFill(Rend_Params& p) {
    ENGINE_ROUTINE;
    p.no_leading = p.value1 == 0 && p.value2 == 0 ? 1 : 0;
    p.second_data = reinterpret_cast<std::uintptr_t>(colourOf(p.second, render_pix_type_));
    if (statusFailed()) return;
    p.opacity_code = opacityCode(viewPixelType(), p.opacity);
    p.vectors = renderVectors(GRAY8);
    if (!p.vectors) return;
    p.prepared = 2;
}

void PICTURE::paintPrepared(Rend_Params& p) {
    // The prepare methods here set 1 or 2; 3 is the interpreter pass with the vector flag on.
    // Other values, such as 0, paint nothing and report nothing.
    switch (p.prepared) {
    case 1: toolPaint(p, FALSE); break;
    case 2: fastFillPaint(p); break;
    case 3: toolPaint(p, TRUE); break;
    default: break;
    }
}

void PICTURE::toolPaint(Rend_Params& p, Boolean vector_flag) {
    ENGINE_ROUTINE;
    if (!p.interp || !p.vectors) return;
    // A border walk starts from an empty list of its own type.
    if (p.interp->interpKind == GEOM_INTERP_KIND_BORDER) {
        p.vectors->clear();
        p.vectors->setPixelType(p.pix_type);
        if (statusFailed()) return;
    }
    renderPass(p, vector_flag, TRUE, LOC_TOOL_PAINT);
}

void PICTURE::fastFillPaint(Rend_Params& p) {
    ENGINE_ROUTINE;
    fillBoxTiles(p.box, p, TRUE);
}

void PICTURE::endToolPaint(Rend_Params& p) {
    ENGINE_ROUTINE;
    GEOM_INTERP* interp = p.interp;
    if (!interp) return;
    // Gives the interpreter the shape again and notes the box it yields for the whole paint, not
    // just for the last dab.
    const auto recordInterpreterBox = [&](GEOM_COMP* shape) {
        interp->setShape(shape);
        effect_box_ = clipToActiveBox(*this, interpreterBox(interp));
        if (!statusFailed()) noteRenderBox(*this, effect_box_);
    };
    switch (interp->interpKind) {
    case GEOM_INTERP_KIND_BRUSH:
        recordInterpreterBox(p.shape);
        if (p.effect) p.effect->releaseBuffers();
        break;
    case GEOM_INTERP_KIND_FILL: {
        // The same choice as in beginToolPaint, with the widened copy ahead of the paint area;
        // using the plain frame here would leave the extra column and row out of the noted box.
        GEOM_COMP* shape = p.shape ? p.shape : widened_frame_ ? widened_frame_.get() : paintArea(p.whole);
        // The exact opposite of the test in beginToolPaint that picks the interpreter, so both
        // ends take the same path.
        if (p.source && p.source->isColor() && !p.attenuator && !p.shape) {
            p.box = shapeBox(shape);
            noteRenderBox(*this, clipToActiveBox(*this, p.box), false);
        } else {
            recordInterpreterBox(shape);
        }
        if (p.effect) p.effect->releaseBuffers();
        break;
    }
    default: break;
    }
    // The interpreter lets go of the copy before it goes.
    if (widened_frame_ && interp->interpKind != GEOM_INTERP_KIND_BORDER) {
        GEOM_COMP* held = nullptr;
        interp->viewShape(&held);
        // Cleared only if the interpreter still holds the copy; a shape set since then stays.
        if (held == widened_frame_.get()) interp->setShape(nullptr);
    }
    widened_frame_.reset();
}
