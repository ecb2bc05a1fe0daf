// GRAPHIC: where the ops draw, the stored boxes and the spreading of damage.
#include <algorithm>
#include <cmath>

#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_shadow.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_walks.h"
#include "engine/model/picture/picture.h"

namespace {

// The lens-transform op: while updates are suspended its box includes the
// region's box.
constexpr Otype LENS_TRANSFORM_OP_CLASS_ID = 269;

BBOX intersection(const BBOX& a, const BBOX& b) {
    BBOX out;
    a.intersect(b, out);
    return out;
}

BBOX grown(BBOX box, std::int32_t n) {
    box.inflate(n);
    return box;
}

// Without a picture the box is empty, so an unbounded op then yields an empty box in the callers.
BBOX displayBox(PICTURE* picture) {
    BBOX box;
    if (picture) picture->viewDisplayBBox(&box);
    return box;
}

// Cuts toward zero, not down: 12.9 becomes 12 and -3.7 becomes -3.
std::int32_t truncated(float v) { return static_cast<std::int32_t>(std::trunc(v)); }

}  // namespace

BBOX GRAPHIC::viewRegionBox() const {
    REGION* region = viewRegion();
    if (!region) return BBOX();
    const FLOAT_BBOX& f = region->viewBBox();
    if (f.isEmpty()) return BBOX();
    return BBOX(truncated(f.top), truncated(f.left), truncated(f.right), truncated(f.bottom));
}

// The shadow that takes part in drawing: null without a region, without a shadow, or when the
// shadow is disabled. Code that needs a disabled shadow as well asks the region directly.
REGION_SHADOW* GRAPHIC::viewLiveShadowOp() const noexcept {
    REGION* region = viewRegion();
    REGION_SHADOW* shadow = region ? region->viewShadowOp() : nullptr;
    return shadow && !shadow->isShadowDisabled() ? shadow : nullptr;
}

void GRAPHIC::viewOpExtent(PICTURE* picture, BRED_OP* op, const BBOX& region_box, BBOX* out, std::int16_t* border,
                           Boolean* is_unbounded) {
    viewWalkedOpExtent(picture, WALKED_OP::of(op), region_box, out, border, is_unbounded);
}

void GRAPHIC::viewWalkedOpExtent(PICTURE* picture, const WALKED_OP& op, const BBOX& region_box, BBOX* out,
                                 std::int16_t* border, Boolean* is_unbounded) {
    // Finds where one op draws, in falling order of preference: the op's own box, the region box
    // grown by the op's margin, "unbounded", or the plain region box. An empty *out is therefore a
    // real answer when *is_unbounded is TRUE, and callers have to test that flag first.
    ENGINE_ROUTINE;
    *out = BBOX();
    *border = 0;
    *is_unbounded = FALSE;
    std::int32_t margin = 0;
    // A disabled op is not asked for its box, yet it still falls through to the region box or to
    // unbounded below. The walks over all ops filter disabled ones out beforehand for that reason.
    if (!op.isDisabled()) {
        std::int32_t extra = 0;
        op.viewRenderedBBox(*out, border, &margin, &extra);
        if (statusFailed()) return;
        if (op.viewClassId() == LENS_TRANSFORM_OP_CLASS_ID && picture && picture->isUpdatesSuspended())
            out->expandToInclude(region_box);
    }
    // Example: an op with no box of its own and a margin of 5, over a region of x 10 to 50, gets x
    // 5 to 55. The later test asks for the region itself, not for its box, so a region with an
    // empty box gives an empty extent and not an unbounded one.
    if (!out->isEmpty()) return;
    // An empty region box grown by a margin would be a box of nothing.
    if (margin > 0 && !region_box.isEmpty()) {
        *out = grown(region_box, margin);
    } else if (!viewRegion() || op.isUnbounded()) {
        *is_unbounded = TRUE;
    } else {
        *out = region_box;
    }
}

// Recomputes both stored boxes in one walk. The early returns leave the boxes and their valid mark
// as they were, so a caller that needs fresh ones has to ask areBoxesValid() again.
void GRAPHIC::updateBoxes(PICTURE* picture) {
    ENGINE_ROUTINE;
    if (!isValid() || isDisabled() || isMarked()) return;
    BBOX extent, rendered;
    const BBOX region_box = viewRegionBox();
    const std::vector<BRED_OP*> ops = viewOps();
    if (statusFailed()) return;
    // The shadow first, then the enabled ops; the first unbounded one covers
    // the display store and ends the walk.
    std::vector<WALKED_OP> walked;
    if (REGION_SHADOW* shadow = viewLiveShadowOp()) walked.push_back(WALKED_OP::of(shadow));
    for (BRED_OP* op : ops) {
        if (!op->isDisabled()) walked.push_back(WALKED_OP::of(op));
    }
    for (const WALKED_OP& op : walked) {
        BBOX box;
        std::int16_t border = 0;
        Boolean unbounded = FALSE;
        viewWalkedOpExtent(picture, op, region_box, &box, &border, &unbounded);
        if (statusFailed()) return;
        if (unbounded) {
            // Replaces what was gathered so far, in both boxes, and the border of this op is not
            // added.
            extent = rendered = displayBox(picture);
            break;
        }
        // The rendered box takes the op's box as it is, the extent adds the border: a box of x 10
        // to 20 with border 3 gives rendered 10 to 20 and extent 7 to 23.
        rendered.expandToInclude(box);
        extent.expandToInclude(grown(box, border));
    }
    // Stored after the whole walk, so a failure halfway does not leave boxes that cover some of
    // the ops.
    setBoxAt(RENDERED_BOX_OFFSET, rendered);
    setBoxAt(EXTENT_BOX_OFFSET, extent);
    viewBody()[BOXES_VALID_OFFSET] = 1;
}

void GRAPHIC::viewExtentBox(PICTURE* picture, BBOX* out) {
    ENGINE_ROUTINE;
    // If updateBoxes() declines, for instance for a disabled graphic, the answer is the box stored
    // earlier.
    if (!areBoxesValid()) updateBoxes(picture);
    *out = viewStoredExtentBox();
}

void GRAPHIC::viewRenderedBox(PICTURE* picture, BBOX* out) {
    ENGINE_ROUTINE;
    *out = viewStoredRenderedBox();
    if (areBoxesValid()) return;
    // Kept before the update overwrites it. A graphic that moved from x 0 to 10 to x 30 to 40
    // answers x 0 to 40 this once; the next call finds valid boxes and answers 30 to 40.
    const BBOX old_box = *out;
    updateBoxes(picture);
    if (statusFailed() || !areBoxesValid()) return;
    *out = viewStoredRenderedBox();
    // Outside a suspension the caller repaints where the graphic was too.
    if (!(picture && picture->isUpdatesSuspended())) out->expandToInclude(old_box);
}

namespace {

// The region box united with the extents of the shadow and the enabled ops
// (without borders); with stop_at_unbounded the walk ends at the first
// unbounded one, which is not added.
template <class EXTENT>
void walkExtents(REGION_SHADOW* shadow, const std::vector<BRED_OP*>& ops, const BBOX& region_box, BBOX* out,
                 Boolean* is_unbounded, bool stop_at_unbounded, EXTENT&& extent) {
    *out = region_box;
    *is_unbounded = FALSE;
    // The shadow is put in front because it is drawn before the ops. WALKED_OP lets the loop treat
    // both kinds alike.
    std::vector<WALKED_OP> walked;
    if (shadow) walked.push_back(WALKED_OP::of(shadow));
    for (BRED_OP* op : ops) {
        if (!op->isDisabled()) walked.push_back(WALKED_OP::of(op));
    }
    for (const WALKED_OP& op : walked) {
        BBOX box;
        std::int16_t border = 0;
        Boolean unbounded = FALSE;
        extent(op, &box, &border, &unbounded);
        if (statusFailed()) return;
        if (unbounded) {
            *is_unbounded = TRUE;
            // Stopping leaves *out covering the ops seen so far. That is enough for
            // viewCacheExtent(), whose callers discard the box when the flag is set:
            // updateGraphicCache() drops the cache and viewCachedAreaBBox() takes the display box.
            if (stop_at_unbounded) return;
        } else {
            out->expandToInclude(box);
        }
    }
}

}  // namespace

// Walks on past an unbounded op, so *out still covers the bounded ones after it. An op without a
// picture to ask is never treated as suspended, so the lens-transform widening does not apply
// here.
void GRAPHIC::viewExtent(BBOX* out, Boolean* is_unbounded) {
    ENGINE_ROUTINE;
    const BBOX region_box = viewRegionBox();
    const std::vector<BRED_OP*> ops = viewOps();
    if (statusFailed()) return;
    walkExtents(viewLiveShadowOp(), ops, region_box, out, is_unbounded, false,
                [&](const WALKED_OP& op, BBOX* box, std::int16_t* border, Boolean* unbounded) {
                    viewWalkedOpExtent(nullptr, op, region_box, box, border, unbounded);
                });
}

void GRAPHIC::viewCacheExtent(BBOX* out, Boolean* is_unbounded) {
    ENGINE_ROUTINE;
    const BBOX region_box = viewRegionBox();
    const std::vector<BRED_OP*> ops = viewOps();
    if (statusFailed()) return;
    walkExtents(viewLiveShadowOp(), ops, region_box, out, is_unbounded, true,
                [&](const WALKED_OP& op, BBOX* box, std::int16_t* border, Boolean* unbounded) {
                    viewWalkedOpExtent(nullptr, op, region_box, box, border, unbounded);
                });
}

void GRAPHIC::viewOpBox(PICTURE* picture, BRED_OP* op, BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    BRED_OP_LIST* list = viewOpList();
    Boolean found = FALSE;
    // The op has to belong to this graphic. A null op, a missing list and an op of another graphic
    // all end in the same invalid-invocation report.
    if (list && op) list->find(op, &found);
    if (statusFailed()) return;
    if (!found) {
        reportInvalidInvocation("GRAPHIC::viewOpBox( PICTURE *, BRED_OP *, BBOX * )");
        return;
    }
    std::int16_t border = 0;
    Boolean unbounded = FALSE;
    // The border is fetched but not added, unlike in viewLastOpBox(), which inflates its box by
    // it.
    viewOpExtent(picture, op, viewRegionBox(), out, &border, &unbounded);
    if (unbounded) *out = displayBox(picture);
}

void GRAPHIC::viewLastOpBox(PICTURE* picture, BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    const std::vector<BRED_OP*> ops = viewOps();
    if (statusFailed()) return;
    if (ops.empty()) {
        reportInvalidInvocation("GRAPHIC::viewLastOpBox( PICTURE *, BBOX * )");
        return;
    }
    std::int16_t border = 0;
    Boolean unbounded = FALSE;
    // Takes the last op of the list whether or not it is disabled; an empty list has been reported
    // above.
    viewOpExtent(picture, ops.back(), viewRegionBox(), out, &border, &unbounded);
    if (unbounded) *out = displayBox(picture);
    else out->inflate(border);
}

// Disabled ops and a disabled shadow count here too, so the answer does not change when one is
// switched on or off.
Boolean GRAPHIC::hasUnboundedOp() {
    ENGINE_ROUTINE;
    const Boolean has_region = viewRegion() ? TRUE : FALSE;
    if (has_region) {
        if (REGION_SHADOW* shadow = viewRegion()->viewShadowOp(); shadow && shadow->isUnbounded()) return TRUE;
    }
    for (BRED_OP* op : viewOps()) {
        if (op->isUnbounded()) return TRUE;
        // Without a region an op is bounded by its own shape alone, so one that has no shape is
        // taken as unbounded.
        if (!has_region) {
            GEOM_COMP* shape = nullptr;
            op->viewOpShape(&shape);
            if (!shape) return TRUE;
        }
    }
    return FALSE;
}

// Tells each op about the region's shape and widens the caller's box to what may need repainting.
// The box grows as the loop runs, so later ops are handed what earlier ones added.
void GRAPHIC::noteRegionChanged(BBOX& box) {
    ENGINE_ROUTINE;
    REGION* region = viewRegion();
    GEOM_COMP* shape = region ? region->viewShape() : nullptr;
    const BBOX region_box = viewRegionBox();
    std::int32_t max_margin = 0;
    // A drop shadow reaches as far as its margin beyond the region.
    if (REGION_SHADOW* shadow = region ? region->viewShadowOp() : nullptr) {
        BBOX shadow_box;
        std::int16_t border = 0;
        std::int32_t margin = 0, extra = 0;
        shadow->viewRenderedBBox(shadow_box, &border, &margin, &extra);
        if (statusFailed()) return;
        max_margin = std::max(margin, 0);
    }
    for (BRED_OP* op : viewOps()) {
        // The op gets a copy that it may alter. A copy that comes back different means the op's
        // result depends on the changed region, and then the whole region box is added.
        BBOX copy = box;
        op->updateSrcShape(shape, &copy);
        BBOX op_box;
        std::int16_t border = 0;
        std::int32_t margin = 0, extra = 0;
        op->viewRenderedBBox(op_box, &border, &margin, &extra);
        if (statusFailed()) return;
        box.expandToInclude(op_box);
        if (!(box == copy)) box.expandToInclude(region_box);
        if (margin > max_margin) max_margin = margin;
    }
    // The largest margin is applied once after the loop: margins of 4 and 9 grow the box by 9, not
    // 13.
    box.inflate(max_margin);
    // The next viewExtentBox() or viewRenderedBox() will work the boxes out anew.
    invalidateBoxes();
}

// ---------------------------------------------------------------------------
// Spreading damage

void GRAPHIC::spreadOneOp(PICTURE* picture, const WALKED_OP& op, const BBOX& region_box, BBOX& damage, BBOX* last_box,
                          Boolean whole_region, Boolean fast, const BBOX* replay_box, Boolean after_walk) {
    // Passes damage through one op. With after_walk TRUE it follows a change forward to what later
    // ops draw from it; with FALSE it goes backward to the pixels an op needs as input. The damage
    // is widened in place, so the next op of the walk starts from the result.
    BBOX op_box;
    std::int16_t border = 0;
    Boolean unbounded = FALSE;
    viewWalkedOpExtent(picture, op, region_box, &op_box, &border, &unbounded);
    if (statusFailed()) return;
    BBOX box;
    if (after_walk) {
        if (fast && replay_box) op_box = intersection(op_box, *replay_box);
        // An op that draws over its whole area turns any damage into the full replay box; another
        // unbounded op passes the damage on unchanged.
        if (unbounded) box = op.rendersWholeArea() && replay_box ? *replay_box : damage;
        else box = intersection(damage, op_box);
    } else {
        box = unbounded ? damage : intersection(damage, op_box);
    }
    // An op with a border reads or writes beyond the pixel itself. Damage of x 10 to 20 inside the
    // op's box with border 3 becomes 7 to 23.
    if (border > 0) {
        box.inflate(border);
        damage.expandToInclude(box);
    }
    *last_box = box;
    // Damage that misses the op stops here, so the op neither marks the graphic as damaged nor
    // widens the area to its whole box.
    if (box.isEmpty()) return;
    // Going forward, the pixels in the cache are out of date. Going backward they are still good,
    // and the graphic needs a replay of its ops only if it has no valid cache.
    if (after_walk) {
        markCacheStale();
        damaged = TRUE;
    } else if (!cache_valid) {
        damaged = TRUE;
    }
    if (whole_region || op.dependsOnWholeRegion()) damage.expandToInclude(op_box);
    // Replaces the damage by the whole picture box, since an unbounded op that depends on its
    // whole region may need any pixel beneath it. Shadows have no op.op and are left out.
    if (!after_walk && op.op && unbounded && op.dependsOnWholeRegion() && picture) picture->viewBBox(&damage);
}

void GRAPHIC::spreadDamageAfter(PICTURE* picture, BBOX& damage, GRAPHIC*, BRED_OP* after_op) {
    ENGINE_ROUTINE;
    BBOX replay_box;
    if (picture) picture->viewReplayBBox(&replay_box);
    // Fixed before the walk, so that what spreadOneOp() does to the cache on the way does not
    // change the rule for later ops.
    const Boolean whole_region = cacheable && !cache_valid ? TRUE : FALSE;
    const Boolean fast = picture && picture->isFastMode() ? TRUE : FALSE;
    std::vector<BRED_OP*> ops = viewOps();
    if (statusFailed()) return;
    std::size_t start = 0;
    if (after_op) {
        std::size_t i = 0;
        while (i < ops.size() && ops[i] != after_op) ++i;
        // The op itself is skipped: with ops A, B, C and after_op B the walk starts at C. An op
        // not found sets the start to the end, so nothing is walked, though the cache is still
        // marked stale.
        start = i < ops.size() ? i + 1 : ops.size();
        markCacheStale();
    }
    const BBOX region_box = viewRegionBox();
    BBOX last_box;
    // A change below the graphic reaches its region's shadow first.
    if (REGION_SHADOW* shadow = after_op ? nullptr : viewLiveShadowOp()) {
        spreadOneOp(picture, WALKED_OP::of(shadow), region_box, damage, &last_box, whole_region, fast,
                    picture ? &replay_box : nullptr, TRUE);
        if (statusFailed()) return;
    }
    std::size_t visited = 0, disabled = 0;
    for (std::size_t i = start; i < ops.size(); ++i) {
        ++visited;
        if (ops[i]->isDisabled()) {
            ++disabled;
            continue;
        }
        spreadOneOp(picture, WALKED_OP::of(ops[i]), region_box, damage, &last_box, whole_region, fast,
                    picture ? &replay_box : nullptr, TRUE);
        if (statusFailed()) return;
    }
    // Had all the ops walked been disabled, spreadOneOp() would not have run for them and the
    // cache flag would have been missed. With no op to visit the flag stays as it is.
    if (visited > 0 && visited == disabled) cache_valid = FALSE;
}

// Goes from the last op to the first, the reverse of drawing order, because the input that a later
// op needs is what the earlier ones must deliver.
void GRAPHIC::spreadDamageBack(PICTURE* picture, BBOX& damage) {
    ENGINE_ROUTINE;
    if (isDisabled()) return;
    const Boolean whole_region =
        cacheable && !cache_valid && !(picture && picture->viewFastModeFactor() != 0) ? TRUE : FALSE;
    const std::vector<BRED_OP*> ops = viewOps();
    if (statusFailed()) return;
    Boolean some_cacheable = FALSE;
    // Disabled ops count as well, so switching off the one cacheable op does not end the graphic's
    // caching.
    for (BRED_OP* op : ops) {
        if (op->isCacheable()) some_cacheable = TRUE;
    }
    const BBOX region_box = viewRegionBox();
    BBOX last_box;
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
        if ((*it)->isDisabled()) continue;
        spreadOneOp(picture, WALKED_OP::of(*it), region_box, damage, &last_box, whole_region, FALSE, nullptr, FALSE);
        if (statusFailed()) return;
    }
    // The walk ends with the region's shadow (never widened to the picture).
    if (REGION_SHADOW* shadow = viewLiveShadowOp()) {
        spreadOneOp(picture, WALKED_OP::of(shadow), region_box, damage, &last_box, whole_region, FALSE, nullptr,
                    FALSE);
        if (statusFailed()) return;
    }
    // With no cacheable op the graphic gives up its cache for good here, and updateCache() will
    // return at once. last_box is that of the walk's final step, the shadow if there is a live
    // one.
    if (!some_cacheable) {
        cacheable = FALSE;
        deleteCache();
        cache_valid = FALSE;
        if (!last_box.isEmpty()) damaged = TRUE;
    }
}

void GRAPHIC::viewCachedAreaBBox(PICTURE* picture, BBOX* out) {
    ENGINE_ROUTINE;
    *out = BBOX();
    if (!cacheable) return;
    BBOX extent;
    Boolean unbounded = FALSE;
    viewCacheExtent(&extent, &unbounded);
    if (statusFailed()) return;
    // An unbounded extent is cut down to the display here, whereas updateGraphicCache() refuses to
    // make a cache for it.
    if (unbounded) extent = displayBox(picture);
    BBOX whole;
    // Without a picture the extent is intersected with itself, so it passes through unclipped.
    if (picture) picture->viewBBox(&whole);
    else whole = extent;
    extent.intersect(whole, *out);
    // Boxes that do not meet may leave odd edges; the result is set to the standard empty box.
    if (out->isEmpty()) *out = BBOX();
}
