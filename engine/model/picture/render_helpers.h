// What the rendering and tool-paint routines of the picture share: the
// active clip box, a colour source's prepared colour and shape boxes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/source.h"

namespace render_helpers {

// The session's progress calls, nothing without a session.
inline void progressBegin() {
    if (theSession) theSession->progressBegin();
}
inline void progressEnd() {
    if (theSession) theSession->progressEnd();
}
inline void progressReport(float fraction) {
    if (theSession) theSession->progressReport(fraction);
}
inline void progressCount(std::int32_t done, std::int32_t total) {
    if (theSession) theSession->progressReportCount(done, total);
}

// The box clipped to the active replay box; a picture that has none yet
// (never reset) renders over its whole box.
inline BBOX clipToActiveBox(const PICTURE& picture, const BBOX& box) {
    BBOX replay;
    picture.viewReplayBBox(&replay);
    if (replay.isEmpty()) {
        picture.viewBBox(&replay);
        BBOX out;
        box.intersect(replay, out);
        return out;
    }
    return picture.clipToReplayBox(box);
}

// A colour source's colour as one pixel of the type (null otherwise).
inline const std::uint8_t* colourOf(SOURCE* source, Otype type) {
    if (!source || !source->isColor()) return nullptr;
    std::uint8_t* value = nullptr;
    source->viewValue(type, &value);
    return statusFailed() ? nullptr : value;
}

// The box of the interpreter's shape (empty after a failure).
inline BBOX interpreterBox(GEOM_INTERP* interp) {
    BBOX box;
    interp->viewOpBBox(box);
    return statusFailed() ? BBOX() : box;
}

// The subsampling of the vectors: in fast mode the reduction of the store
// written (the fast-mode factor for the reduced store a fast replay writes;
// a full-size store keeps every pixel), else 1.
inline std::int32_t renderScale(PICTURE& picture) {
    if (picture.viewFastModeFactor() < 2) return 1;
    PIX_STORE* target = nullptr;
    picture.viewCurrentLayerStore(&target);
    const std::int32_t stored = target ? static_cast<std::int32_t>(target->scaleFactor()) : 1;
    return std::max(std::min(stored, picture.viewFastModeFactor()), std::int32_t{1});
}

// The box a render paints joins the root's changed box (with changed) and,
// while updates are suspended, the current op layer's pending box. TRUE
// while suspended: the render stops there.
inline bool noteRenderBox(PICTURE& picture, const BBOX& box, bool changed = true) {
    if (changed) picture.addToChangedBBox(box);
    if (!picture.isUpdatesSuspended()) return false;
    OP_LAYER* layer = nullptr;
    picture.viewCurrentOpLayer(&layer);
    if (layer) layer->addToChangedBBox(box);
    return true;
}

inline BBOX shapeBox(GEOM_COMP* shape) {
    BBOX box;
    if (shape) shape->viewBBox(box);
    return box;
}

}  // namespace render_helpers
