// GRAPHIC and LENS: the walks over the op list that carry a graphic's
// transforms, copies between pictures, mask refreshes, display reduction
// and key-frame interpolation to its region and every op.
#include <cstdint>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_walks.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

namespace {

// The class id of the lens-transform op, which takes a transform record
// through its own step.
constexpr Otype LENS_TRANSFORM_OP_CLASS_ID = 269;
// A quarter turn as the flips take it (float pi / 2).
constexpr float QUARTER_TURN = 1.5707964f;
constexpr double PI = 3.141592653589793;
constexpr double PER_DEGREE = 0.005555555555555556;  // 1 / 180

// Worked out in double and narrowed once at the end; 90 degrees gives about 1.5707964, the same
// size as QUARTER_TURN.
float radiansOf(std::int32_t degrees) { return static_cast<float>(degrees * PI * PER_DEGREE); }

OP_RASTER_MGR* rasterMgrOf(PICTURE* picture) {
    OP_RASTER_MGR* mgr = nullptr;
    if (picture) picture->viewOpRasterMgr(&mgr);
    return mgr;
}

// Before each op of a lens walk: the progress display names the op and is
// asked again without moving on, so that a cancel there stops the walk
// (10000 on the status stack).
void keepProgressAlive(BRED_OP* op) {
    if (!theSession) return;
    theSession->updateProgressBarText(op);
    theSession->progressReportCount(0, 1);
}

// A lens walk: step on every op, disabled ones included, the display kept
// alive before each; the boxes are stale at the end, a failure or not. The
// display's op is put back as it was, so that it never names an op of the
// walk after the walk (the op may be deleted later).
template <class STEP>
void walkLensOps(LENS* lens, STEP step) {
    ENGINE_ROUTINE;
    // Remembered before the first op is shown, because each keepProgressAlive call overwrites it.
    BRED_OP* shown = theSession ? theSession->progress_text_op : nullptr;
    for (BRED_OP* op : lens->viewOps()) {
        keepProgressAlive(op);
        // Tested between the display and the step, so that a cancel leaves this op and those after
        // it untouched; the ops before it stay changed.
        if (statusFailed()) break;
        step(op);
        if (statusFailed()) break;
    }
    if (theSession) theSession->updateProgressBarText(shown);
    lens->invalidateBoxes();
}

// The rescaling walk of a copy or a transfer: scale (one op's call, giving
// a replacement or null) on every op; a replacement takes its op's place in
// the list and the op is deleted.
template <class SCALE>
void rescaleOps(GRAPHIC* graphic, SCALE scale) {
    ENGINE_ROUTINE;
    BRED_OP_LIST* list = graphic->viewOpList();
    if (!list) return;
    CURSOR_KEEPER keeper(list);
    if (statusFailed()) return;
    Boolean replaced = FALSE;
    for (BRED_OP* op : graphic->viewOps()) {
        BRED_OP* replacement = nullptr;
        scale(op, &replacement);
        if (statusFailed()) break;
        // Null or the op itself means that it was scaled in place. It must not reach the swap,
        // which would end by deleting an op still in the list.
        if (!replacement || replacement == op) continue;
        Boolean found = FALSE;
        list->replace(op, replacement, &found);
        if (statusFailed() || !found) {
            // The replacement did not get into the list, so nothing else holds it and it is freed
            // here, while the old op stays in its place.
            delete replacement;
            if (!statusFailed()) reportInvalidInvocation("GRAPHIC::rescaleOps( )");
            break;
        }
        replacement->setParent(graphic);
        // The list does not delete its members, so the op taken out is freed here, after the swap
        // has succeeded.
        delete op;
        replaced = TRUE;
    }
    // Runs after a failure as well, since ops replaced before it stay in the list.
    if (replaced) graphic->updateErasingFlag();
    graphic->invalidateBoxes();
}

}  // namespace

// ---------------------------------------------------------------------------
// GRAPHIC

void GRAPHIC::transformBy(OP_RASTER_MGR* mgr, const TRANSFORM_RECORD& t, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    // The remainder keeps its sign: 450 becomes 90, -450 becomes -90, and 720 becomes 0, which
    // skips the rotation.
    const std::int32_t angle = t.angle % 360;
    const float radians = radiansOf(angle);
    const FLOAT_POINT offset(static_cast<float>(t.dx), static_cast<float>(t.dy));
    if (REGION* region = viewRegion()) {
        region->scale(t.x_factor, t.y_factor, anchor, mgr);
        if (!statusFailed() && t.flip_horizontal) region->flip(0.0f, anchor, mgr);
        // Regions and ops take angles of opposite sign: the region gets -QUARTER_TURN and -radians
        // where the ops get the positive values. Changing one side alone would turn the outline
        // away from its contents.
        if (!statusFailed() && t.flip_vertical) region->flip(-QUARTER_TURN, anchor, mgr);
        if (!statusFailed() && angle != 0) region->rotate(-radians, anchor, mgr);
        if (!statusFailed()) region->moveBy(offset);
        if (statusFailed()) {
            invalidateBoxes();
            return;
        }
    }
    const BRED_OP::LENS_TRANSFORM_STEP step{t.flip_horizontal, t.flip_vertical, t.x_factor, t.y_factor, radians};
    const FLOAT_POINT source_offset(static_cast<float>(t.source_dx), static_cast<float>(t.source_dy));
    for (BRED_OP* op : viewOps()) {
        // This op gets the whole transform in one call, together with the source offset that the
        // other ops have no use for.
        if (op->viewClassId() == LENS_TRANSFORM_OP_CLASS_ID) {
            op->scaleAndOffset(mgr, step, anchor, offset, source_offset);
        } else {
            // Scales with a zero offset; the real offset is added by the second scaleAndMove, with
            // factors of 1, once the flips and the rotation are done.
            op->scaleAndMove(t.x_factor, t.y_factor, anchor, FLOAT_POINT(0.0f, 0.0f));
            if (!statusFailed() && t.flip_horizontal) op->flip(0.0f, anchor);
            if (!statusFailed() && t.flip_vertical) op->flip(QUARTER_TURN, anchor);
            if (!statusFailed() && angle != 0) op->rotate(radians, anchor);
            if (!statusFailed()) op->scaleAndMove(1.0f, 1.0f, anchor, offset);
        }
        if (statusFailed()) break;
    }
    invalidateBoxes();
}

void GRAPHIC::scaleOps(PICTURE*, float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    PROGRESS_RANGE range;
    range.begin();
    if (statusFailed()) return;
    const std::vector<BRED_OP*> ops = viewOps();
    const auto n = static_cast<std::int32_t>(ops.size());
    for (std::int32_t i = 0; i < n && !statusFailed(); ++i) {
        // Reports before the op is scaled: four ops report 0, 1, 2 and 3 of 4. If the report
        // leaves a failure on the status stack, the op is skipped and the loop ends.
        range.report(i, n);
        if (!statusFailed()) ops[static_cast<std::size_t>(i)]->scale(x_factor, y_factor, anchor);
    }
    invalidateBoxes();
    // The range is closed on success alone, while the boxes are marked stale either way because
    // some ops may already be scaled.
    if (!statusFailed()) range.end();
}

void GRAPHIC::moveOpsBy(const FLOAT_POINT& d) {
    ENGINE_ROUTINE;
    for (BRED_OP* op : viewOps()) {
        op->moveBy(d.x, d.y);
        if (statusFailed()) break;
    }
    invalidateBoxes();
}

void GRAPHIC::scaleForCopy(float factor, PERS_OBJECT_FILE* file, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    // A raster manager given by the caller is used first; the file's own is asked for when there
    // is none.
    if (!mgr && file) file->viewOpRasterMgr(&mgr);
    const FLOAT_POINT origin(0.0f, 0.0f);
    if (REGION* region = viewRegion()) {
        region->scale(factor, factor, origin, mgr);
        if (statusFailed()) return;
    }
    // Null when the file is not a picture, and the ops are then scaled with a null picture.
    auto* picture = dynamic_cast<PICTURE*>(file);
    rescaleOps(this, [&](BRED_OP* op, BRED_OP** replacement) {
        op->scaleAbout(picture, mgr, factor, factor, LONG_POINT(0, 0), replacement);
    });
}

void GRAPHIC::scaleForTransfer(float factor, PICTURE* picture, const BBOX& area, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    const FLOAT_POINT origin(0.0f, 0.0f);
    if (REGION* region = viewRegion()) {
        if (GEOM_COMP* shape = region->viewShape()) {
            shape->scale(factor, factor, origin);
            if (statusFailed()) return;
            // The shape was scaled directly and not through REGION::scale as in scaleForCopy, so
            // the region has to be told of the factors afterwards.
            region->noteShapeScale(factor, factor, origin);
            if (statusFailed()) return;
        }
    }
    rescaleOps(this, [&](BRED_OP* op, BRED_OP** replacement) {
        op->scaleBy(picture, mgr, area, factor, factor, LONG_POINT(0, 0), replacement);
    });
}

// The ops go first and the region last; a failing op returns at once, so the region's mask is then
// not refreshed.
void GRAPHIC::refreshMasks() {
    ENGINE_ROUTINE;
    for (BRED_OP* op : viewOps()) {
        op->refreshMask();
        if (statusFailed()) return;
    }
    if (REGION* region = viewRegion()) region->refreshMask();
}

void GRAPHIC::noteReductionFactor(std::int32_t factor) {
    ENGINE_ROUTINE;
    REGION* region = viewRegion();
    if (LENS_MASK* mask = region ? region->viewLensMask() : nullptr) {
        mask->makeLowResStore(factor);
        if (statusFailed()) return;
    }
    for (BRED_OP* op : viewOps()) {
        op->setScaleFactor(factor);
        if (statusFailed()) return;
    }
    // The cache goes once the mask and the ops have taken the new factor; a failure before this
    // point leaves it as it was.
    deleteCache();
    cache_valid = FALSE;
}

Boolean GRAPHIC::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    if (isDisabled()) return FALSE;
    std::int32_t in_from = 0;
    std::int32_t in_to = 0;
    // Without versions of this graphic to work between, nothing is touched and the answer is
    // FALSE.
    if (!PERS_OBJECT_FILE::viewEntityVersions(from, to, viewId(), &in_from, &in_to)) return FALSE;
    Boolean changed = FALSE;
    if (REGION* region = viewRegion()) {
        changed = region->interpolate(from, to, t);
        if (statusFailed()) return FALSE;
    }
    for (BRED_OP* op : viewOps()) {
        if (op->isDisabled()) continue;
        if (op->interpolateObjects(from, to, t)) changed = TRUE;
        // Breaks out and does not return, so that the boxes are still marked stale if the region
        // or an earlier op had changed. The answer after a failure is FALSE all the same.
        if (statusFailed()) break;
    }
    if (changed) invalidateBoxes();
    return statusFailed() ? FALSE : changed;
}

// ---------------------------------------------------------------------------
// LENS

void LENS::moveBy(const FLOAT_POINT& delta) {
    ENGINE_ROUTINE;
    if (REGION* region = viewRegion()) region->moveBy(delta);
    // The ops follow once the region has moved without a failure; the boxes are marked stale in
    // both cases.
    if (!statusFailed()) moveOpsBy(delta);
    invalidateBoxes();
}

void LENS::moveOpsBy(const FLOAT_POINT& d) {
    walkLensOps(this, [&](BRED_OP* op) { op->moveBy(d.x, d.y); });
}

// Scales the lens mask ahead of the ops and leaves the region's shape to the caller. The ops go
// through GRAPHIC::scaleOps, which reports over its own progress range in place of walkLensOps.
void LENS::scaleOps(PICTURE* picture, float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    ENGINE_ROUTINE;
    REGION* region = viewRegion();
    if (LENS_MASK* mask = region ? region->viewLensMask() : nullptr) {
        mask->scale(x_factor, y_factor, anchor, rasterMgrOf(picture));
        if (statusFailed()) return;
    }
    GRAPHIC::scaleOps(picture, x_factor, y_factor, anchor);
}

void LENS::shearOps(float x_factor, float y_factor, const FLOAT_POINT& anchor) {
    walkLensOps(this, [&](BRED_OP* op) { op->shear(x_factor, y_factor, anchor); });
}

void LENS::rotateOps(PICTURE* picture, float angle, const FLOAT_POINT& anchor, TRANSFORM_PROGRESS* progress) {
    ENGINE_ROUTINE;
    REGION* region = viewRegion();
    if (LENS_MASK* mask = region ? region->viewLensMask() : nullptr) {
        mask->rotate(angle, anchor, rasterMgrOf(picture));
        if (statusFailed()) return;
    }
    walkLensOps(this, [&](BRED_OP* op) {
        // The mask takes the angle as given and the ops its negative, the same opposite signs as
        // in GRAPHIC::transformBy.
        op->rotate(-angle, anchor);
        if (!statusFailed() && progress) progress->stepProgress();
    });
}

void LENS::flipOps(float angle, const FLOAT_POINT& anchor) {
    walkLensOps(this, [&](BRED_OP* op) { op->flip(-angle, anchor); });
}

void LENS::perspectiveOps(const float matrix[3][3]) {
    walkLensOps(this, [&](BRED_OP* op) { op->perspective(matrix); });
}

void LENS::moveSelectedMasksBy(const FLOAT_POINT& d) {
    // The cast cuts towards zero, so 2.9 moves a mask by 2 and -2.9 by -2; a move of less than one
    // pixel becomes 0.
    const auto dx = static_cast<std::int32_t>(d.x);
    const auto dy = static_cast<std::int32_t>(d.y);
    walkLensOps(this, [&](BRED_OP* op) {
        // This return leaves the step and not the walk, so the ops after a skipped one still get
        // their turn.
        if (!op->isBrushDriven() || op->selected == 0) return;
        ATTENUATOR* attenuator = op->attenuatorPtr();
        if (statusFailed() || !attenuator || attenuator->viewKind() != ATTENUATOR::KIND_MASK) return;
        op->moveMaskBy(dx, dy);
    });
}
