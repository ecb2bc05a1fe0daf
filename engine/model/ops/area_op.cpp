// AREA_OP: the brush-trace selection tool (the protocol is at the top of
// area_op.h).
#include "engine/model/ops/area_op.h"

#include <cstdlib>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/seed_brush.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/text_outline.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// These texts name the place an error is reported from, and helpers borrow their caller's:
// growStep passes LOC_PERFORM, makeNewLens passes LOC_END. The tabs inside LOC_BEGIN are part of
// the text.
constexpr const char* LOC_CTOR = "AREA_OP::AREA_OP( )";
constexpr const char* LOC_ACQUIRE = "AREA_OP::acquireData( )";
constexpr const char* LOC_BEGIN = "AREA_OP::noteConstructionBegin( LONG_POINT& position, \t\t\t\t\tGEOM_COMP **shape_ptr_ptr )";
constexpr const char* LOC_PERFORM = "AREA_OP::_perform( )";
constexpr const char* LOC_END = "AREA_OP::noteConstructionEnd( )";
// The combine mode that takes the painted area out.
constexpr std::int32_t COMBINE_REMOVE = 3;
constexpr std::int32_t START_COLOR_MODEL = 901;
constexpr float START_DISTANCE = 0.09f;

}  // namespace

Boolean AREA_OP::restore_dashed = FALSE;

AREA_OP::AREA_OP() {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    filter_ = new (std::nothrow) COLOR_DIST_FILT(RGBA8);
    // Each object is made only when the one before it exists and no error is pending, so testing
    // fill_interp_ alone tells whether all four were made.
    dab_rect_ = filter_ && !statusFailed() ? RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(0, 0)) : nullptr;
    dab_brush_ = dab_rect_ && !statusFailed() ? new (std::nothrow) SEED_BRUSH : nullptr;
    fill_interp_ = dab_brush_ && !statusFailed() ? new (std::nothrow) FILL_INTERP : nullptr;
    if (!fill_interp_ || statusFailed()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CTOR);
        delete fill_interp_;
        delete dab_brush_;
        delete dab_rect_;
        delete filter_;
        // The pointers are cleared after the deletes because the object lives on: the destructor
        // deletes them again, and noteConstructionBegin refuses a press when filter_ is null.
        fill_interp_ = nullptr;
        dab_brush_ = nullptr;
        dab_rect_ = nullptr;
        filter_ = nullptr;
        return;
    }
    filter_->setColorModelAndDistances(START_COLOR_MODEL, START_DISTANCE, START_DISTANCE, START_DISTANCE);
}

AREA_OP::~AREA_OP() {
    // The stroke shape is the session's, never GEOM_OP's to delete.
    if (shape_ == stroke_shape_) shape_ = nullptr;
    delete filter_;
    delete dab_rect_;
    delete dab_brush_;
    delete fill_interp_;
}

// ---------------------------------------------------------------------------
// The brush

void AREA_OP::acquireData() {
    ENGINE_ROUTINE;
    if (!theSession) return;
    theSession->viewCurrentStrokeShape(&stroke_shape_);
    // The stroke shape is fetched afresh at each call, but a brush already held is kept until
    // releaseData or a failure below clears it.
    if (!brush_) theSession->viewCurrentBrush(&brush_);
    if (!brush_) {
        theSession->showMessageBox(STR_INVALID_BRUSH, -1, 0);
        stroke_shape_ = nullptr;
        reportError(STATUS_SILENT, "", LOC_ACQUIRE);
        return;
    }
    std::int32_t spacing = 0;
    theSession->viewInverseToolPercent(&spacing);
    brush_->setOverlap(spacing);
    brush_->setShape(stroke_shape_);
    // Both pointers go on failure, so noteConstructionBegin finds its precondition unmet instead
    // of starting with a half-prepared brush.
    if (statusFailed()) {
        stroke_shape_ = nullptr;
        brush_ = nullptr;
    }
}

void AREA_OP::releaseData() {
    stroke_shape_ = nullptr;
    brush_ = nullptr;
}

void AREA_OP::viewDefaultBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) {
    *a = default_brush_[0];
    *b = default_brush_[1];
    *c = default_brush_[2];
}

void AREA_OP::viewUserBrush(std::int16_t* a, std::int16_t* b, std::int16_t* c) {
    *a = user_brush_[0];
    *b = user_brush_[1];
    *c = user_brush_[2];
}

void AREA_OP::setUserBrush(std::int16_t a, std::int16_t b, std::int16_t c) {
    user_brush_[0] = a;
    user_brush_[1] = b;
    user_brush_[2] = c;
}

void AREA_OP::setDefaultBrush(std::int16_t a, std::int16_t b, std::int16_t c) {
    default_brush_[0] = a;
    default_brush_[1] = b;
    default_brush_[2] = c;
}

// ---------------------------------------------------------------------------
// The press

void AREA_OP::noteConstructionBegin(const LONG_POINT& position, GEOM_COMP** shape_ptr) {
    ENGINE_ROUTINE;
    *shape_ptr = nullptr;
    if (!filter_ || !picture_ || !stroke_shape_ || !brush_) {
        reportInvalidInvocation(LOC_BEGIN);
        return;
    }
    // State left by the previous stroke is cleared before anything can fail, so that the failure
    // path does not act on old pointers.
    mask_ = nullptr;
    region_ = nullptr;
    old_shape_ = nullptr;
    lens_ = nullptr;
    text_old_shape_ = FALSE;
    damage_box_ = BBOX();
    new_mask_ = FALSE;
    restore_dashed = FALSE;
    first_step_ = TRUE;
    stroke_shape_->initForConstruction();
    if (statusFailed()) return;

    // From here on a failure must go through noteConstructionFailure, which ends the stroke
    // shape's construction and, by way of closeStroke, forgets the parts borrowed here.
    borrowPictureParts();
    // The pixels the window shows: the store a replay paints into when the
    // picture was given one, else the picture's display store.
    store_ = picture_->viewDisplayStore();
    if (!store_) picture_->viewDisplayPixStore(&store_);
    if (!store_ || !selection_) {
        reportInvalidInvocation(LOC_BEGIN);
        return noteConstructionFailure();
    }
    BBOX store_box;
    store_->viewBBox(&store_box);
    // The box's right and bottom edges are inclusive: a store from 0 to 639 gives a width of 640,
    // and growStep then accepts x from 0 to 639.
    picture_width_ = store_box.right + 1;
    picture_height_ = store_box.bottom + 1;
    OP_RASTER_MGR* mgr = nullptr;
    picture_->viewOpRasterMgr(&mgr);

    if (press_shift || press_alt || selection_mode != 1) {
        const std::int16_t mode = selection_->viewMode();
        if (mode == SELECTION_REGION) {
            region_ = selection_->viewRegion();
        } else if (mode == SELECTION_LENSES) {
            lens_ = selection_->viewFirstLens();
            region_ = lens_ ? lens_->viewRegion() : nullptr;
        }
        // A region without a shape counts as no region. After this block a null region_ is what
        // decides that a new mask is started, whatever modifier was held, so Alt on an empty
        // selection still begins a new mask.
        if (!region_ || !region_->viewShape()) {
            region_ = nullptr;
            lens_ = nullptr;
            if (rband_layer_) rband_layer_->removeAllShapes(RBAND_KIND_SELECTION);
            if (!statusFailed() && region_layer_) region_layer_->removeAllRegions(TRUE);
            if (!statusFailed()) selection_->clear(TRUE);
        }
    } else {
        clearSelection();
    }
    if (statusFailed()) return noteConstructionFailure();

    if (region_) {
        GEOM_COMP* shape = region_->viewShape();
        if (auto* pix = dynamic_cast<PIX_MAP*>(shape)) {
            mask_ = pix;
            const Boolean is_text = region_->isText();
            if (!statusFailed() && is_text) {
                // This pixel map is the region's own and the stroke paints straight into it, so
                // the earlier pixels survive only in this copy. text_old_shape_ marks old_shape_
                // as a copy that the region never held, which the release and the failure path
                // must treat differently from a converted original.
                GEOM_COMP* copy = nullptr;
                Boolean is_new = FALSE;
                pix->duplicate(&copy, nullptr, &is_new);
                old_shape_ = copy;
                text_old_shape_ = TRUE;
            }
        } else {
            region_->ensurePixMap(&mask_, TRUE, mgr);
            if (!statusFailed() && mask_) {
                // The original shape is now held by the stroke alone until it is either deleted at
                // the release or handed back to the region. The rubber-band layer is switched to
                // the mask at once so that it does not keep pointing at a shape that may be
                // deleted.
                old_shape_ = shape;
                if (rband_layer_) rband_layer_->replaceShape(shape, mask_, RBAND_KIND_SELECTION);
            }
        }
        // A conversion that yields no mask without raising an error is turned into an error here,
        // since the code below uses mask_ unchecked.
        if (!statusFailed() && !mask_) reportInvalidInvocation(LOC_BEGIN);
        if (statusFailed()) return noteConstructionFailure();
        if (mask_->isDashedOutline()) {
            mask_->setSolidOutline(FALSE);
            restore_dashed = TRUE;
        }
    } else {
        mask_ = PIX_MAP::create(mgr, LOC_BEGIN);
        if (!mask_) return noteConstructionFailure();
        new_mask_ = TRUE;
    }

    mask_->show(FALSE);
    // Only a new mask is added; a converted one has already taken its original's place on the
    // layer through replaceShape.
    if (new_mask_ && rband_layer_) rband_layer_->addShape(mask_, RBAND_KIND_SELECTION, 0);
    if (!statusFailed() && rband_layer_) rband_layer_->addShape(stroke_shape_, RBAND_KIND_SELECTION, 0);
    if (statusFailed()) return noteConstructionFailure();

    // The filter follows the store's pixel type, keeping its settings.
    Otype type = 0;
    store_->viewPixelType(&type);
    // The filter pointer is passed by address and may be replaced, so a pointer taken earlier from
    // viewColorFilter should not be kept across a press.
    matchPixelType(&filter_, type, LOC_BEGIN);
    if (statusFailed()) return noteConstructionFailure();

    *shape_ptr = stroke_shape_;
    // The seed: the colour under the press (in paint mode too, as the
    // tool always did; a press off the store leaves the filter empty).
    filter_->addSeed(store_, position);
    // Painting never consults the filter, so a press without a seed is forgiven there. In grow
    // mode the error stands and the stroke is abandoned.
    if (statusCode() == COLOR_DIST_FILT_NO_SEEDS && grow_mode_ == PAINT_MODE) clearError();
    if (statusFailed()) {
        *shape_ptr = nullptr;
        return noteConstructionFailure();
    }
    BBOX tip;
    brush_->viewAffectedBBox(LONG_POINT(0, 0), tip);
    float width = static_cast<float>(tip.viewWidth());
    // Half the brush width, rounded down: a tip 25 wide gives 12. A tip 1 wide gives 0, and then
    // growStep skips no point for being too near.
    min_step_ = static_cast<std::int16_t>(width / 2.0f);
    last_x_ = -1;
    last_y_ = -1;
}

// ---------------------------------------------------------------------------
// The steps

void AREA_OP::handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* done) {
    GEOM_OP::handleEvent(event, bred, done);
    if (!*done) stepAfterEvent();
}

void AREA_OP::handleEvent(DRAG_EVENT& event, Boolean* done) {
    GEOM_OP::handleEvent(event, done);
    if (!*done) stepAfterEvent();
}

void AREA_OP::handleEvent(ENTER_EVENT& event, Boolean* done) {
    GEOM_OP::handleEvent(event, done);
    if (!*done) stepAfterEvent();
}

void AREA_OP::stepAfterEvent() {
    ENGINE_ROUTINE;
    // The release clears shape_, so an event arriving after it fails this test and paints nothing.
    // The same test keeps out any shape that is not the session's stroke.
    if (statusFailed() || !shape_ || shape_ != stroke_shape_ || isLiveUpdate()) return;
    noteConstructionStep();
    if (!statusFailed()) return;
    // The cleanup runs on a fresh status level, because many of its steps are skipped or misjudged
    // while an error is pending.
    openLevel();
    noteConstructionFailure();
    forgetShape();
}

void AREA_OP::noteConstructionStep() {
    ENGINE_ROUTINE;
    _perform();
}

void AREA_OP::_perform() {
    ENGINE_ROUTINE;
    if (!brush_ || !mask_ || !stroke_shape_) return;
    // Shift outranks both Alt and the remove mode, so Shift with Alt adds. A new mask adds in
    // every case, as it has nothing to take away from.
    const Boolean add =
        (press_shift || (!press_alt && selection_mode != COMBINE_REMOVE) || new_mask_) ? TRUE : FALSE;
    BBOX box;
    if (grow_mode_ == PAINT_MODE) {
        if (add) {
            mask_->add(brush_, stroke_shape_, box);
        } else {
            brush_->setShape(stroke_shape_);
            if (!statusFailed()) mask_->remove(brush_, stroke_shape_, box);
        }
    } else {
        growStep(add, box);
    }
    if (statusFailed() || box.isEmpty()) return;
    // The first box is copied rather than merged, so the coordinates of the empty starting box do
    // not stretch the damage area that the release reports.
    if (damage_box_.isEmpty()) damage_box_ = box;
    else damage_box_.expandToInclude(box);
}

void AREA_OP::growStep(Boolean add, BBOX& box) {
    ENGINE_ROUTINE;
    const std::int32_t x = viewEventX(), y = viewEventY();
    if (x < 0 || y < 0 || x >= picture_width_ || y >= picture_height_) return;
    // Both distances must be short for a point to be skipped. With min_step_ 12 and the last point
    // at (100, 100), (111, 108) is skipped while (112, 100) grows.
    if (!first_step_ && std::abs(x - last_x_) < min_step_ && std::abs(y - last_y_) < min_step_) return;
    // The point is recorded before growing, so a dab that is dropped further down still counts as
    // the last point for the distance test.
    last_x_ = x;
    last_y_ = y;

    OP_RASTER_MGR* mgr = nullptr;
    picture_->viewOpRasterMgr(&mgr);
    PIX_MAP* dab = PIX_MAP::create(mgr, LOC_PERFORM);
    if (!dab) return;
    PIX_MAP* limit = PIX_MAP::create(mgr, LOC_PERFORM);
    if (!limit) {
        delete dab;
        return;
    }
    // Equal corners make a rectangle of one pixel, so the dab starts as the pixel under the
    // pointer. growContig then enlarges that same dab in place, with limit holding the area the
    // brush has covered so far.
    dab_rect_->setCorners(LONG_POINT(x, y), LONG_POINT(x, y));
    dab->add(dab_brush_, dab_rect_);
    if (!statusFailed()) limit->add(brush_, stroke_shape_);
    if (!statusFailed()) dab->growContig(store_, filter_, limit);
    bool keep = !statusFailed();
    // A later dab that grew no pixel beyond its own is dropped. (Counted:
    // the float box of a mask of one pixel or none still spans a pixel.)
    if (keep && !first_step_) keep = dab->viewPixelCount() > 1;
    if (keep) {
        // Cleared only once a dab is kept. The first dab is accepted even if it stays at one
        // pixel, so a plain click in grow mode can still select that pixel.
        first_step_ = FALSE;
        if (add) mask_->add(fill_interp_, dab, box);
        else mask_->remove(fill_interp_, dab, box);
    }
    // Both maps are scratch for this step; mask_ has taken their pixels by now, and every path
    // that made them ends by deleting them.
    delete limit;
    delete dab;
}

// ---------------------------------------------------------------------------
// The release

void AREA_OP::noteConstructionEnd() {
    ENGINE_ROUTINE;
    // The stroke shape stays the session's.
    if (shape_ == stroke_shape_) shape_ = nullptr;
    // Without a mask or a selection there is nothing to commit, so only the stroke shape is ended
    // and the borrowed parts are let go.
    if (!mask_ || !selection_) {
        if (stroke_shape_) stroke_shape_->endConstruction();
        return closeStroke();
    }

    // The release point is the stroke's last.
    if (!statusFailed()) _perform();
    if (statusFailed()) return noteConstructionFailure();

    // What goes once the picture has been told of the change.
    GEOM_COMP* discard = old_shape_;
    bool cancelled = false;
    if (!new_mask_ && region_) {
        const Boolean is_text = region_->isText();
        if (statusFailed()) return noteConstructionFailure();
        if (is_text) {
            Boolean proceed = FALSE;
            askTextLensConversion(&proceed);
            if (proceed) {
                // The region's shape is the stroke's mask: the text it kept
                // beside it goes, the outlines stay.
                if (OUTLINE_TEXT* text = region_->viewTextObject()) {
                    // The link is cleared before the text is deleted, so the region never holds a
                    // pointer to a deleted object.
                    region_->setLinkAt(REGION::TEXT_LINK, nullptr);
                    // A text of the picture's file stays the file's to
                    // unload; a detached one is the region's.
                    if (!text->viewFile()) delete text;
                } else {
                    region_->setText(nullptr);
                }
            } else if (old_shape_ && text_old_shape_) {
                // The region keeps its mask, which takes back the pixels it
                // had before the stroke.
                cancelled = true;
                BBOX restored;
                // The mask is emptied and refilled from the copy instead of being swapped for it,
                // so the region and layer keep a valid pointer to the same object. The copy
                // remains in discard and is deleted below.
                mask_->_setRows(nullptr, BBOX(), BBOX(), TRUE);
                if (!statusFailed()) mask_->add(fill_interp_, old_shape_, restored);
                if (!statusFailed()) mask_->condense();
            } else if (old_shape_) {
                cancelled = true;
                region_->setShape(old_shape_);
                if (!statusFailed() && lens_) picture_->noteLensShapeChanged(lens_, mask_, old_shape_);
                if (!statusFailed() && rband_layer_) rband_layer_->replaceShape(mask_, old_shape_, RBAND_KIND_SELECTION);
                // The roles are reversed here: the original shape is back in the region, so the
                // stroke's mask is the one to delete.
                discard = mask_;
            }
            if (statusFailed()) return noteConstructionFailure();
        }
    }

    stroke_shape_->endConstruction();
    if (!cancelled) {
        if (!statusFailed() && grow_mode_ == GROW_MODE && close_radius_ > 0) {
            // Expanding and then shrinking by the same radius closes narrow gaps: with radius 2, a
            // straight gap 4 pixels wide is filled from both sides and stays filled. It works on
            // the whole mask, including pixels selected before the stroke.
            mask_->expandBy(close_radius_);
            if (!statusFailed()) mask_->shrinkBy(close_radius_);
        }
        if (!statusFailed()) mask_->condense();
    }
    if (statusFailed()) return noteConstructionFailure();
    if (cancelled) {
        // The region has its old shape back: the stroke's mask or the copy
        // of the old pixels goes.
        delete discard;
        // The region is asked for its shape because mask_ may just have been deleted.
        if (restore_dashed && region_->viewShape()) region_->viewShape()->setDashedOutline(FALSE);
        restore_dashed = FALSE;
        mask_ = nullptr;
        return closeStroke();
    }
    mask_->hide(FALSE);

    if (new_mask_) {
        delete discard;
        old_shape_ = nullptr;
        // This must precede closeStroke, which clears mask_ and forgets the picture, selection and
        // layers that makeNewLens works with.
        makeNewLens();
        return closeStroke();
    }

    BBOX affected;
    if (!damage_box_.isEmpty()) region_->viewAffectedBBox(damage_box_, affected);
    if (!statusFailed() && region_layer_ && !affected.isEmpty()) region_layer_->addDamage(affected, TRUE);
    if (!statusFailed() && lens_) {
        // The lens hears of a changed shape only after a conversion. A text region kept the same
        // mask object throughout, and its copy was never the lens's shape.
        if (old_shape_ && !text_old_shape_) picture_->noteLensShapeChanged(lens_, old_shape_, mask_);
        if (!statusFailed()) noteLensRegionChanged(lens_, affected);
    }
    if (restore_dashed && !statusFailed()) {
        mask_->setDashedOutline(FALSE);
        restore_dashed = FALSE;
    }
    if (statusFailed()) return noteConstructionFailure();
    // The region holds the mask now; its old shape goes.
    delete discard;
    old_shape_ = nullptr;
    // A region left without a pixel: the selection goes. (The float box of
    // an empty mask still spans a pixel, so its pixels are counted.)
    const bool empty = mask_->viewPixelCount() == 0;
    closeStroke();
    if (!statusFailed() && empty) deleteSelection();
}

void AREA_OP::makeNewLens() {
    ENGINE_ROUTINE;
    PIX_MAP* mask = mask_;
    // Taking the mask out of the member makes this method solely responsible for it: each exit
    // either deletes it or leaves it with the region or lens.
    mask_ = nullptr;
    if (mask->viewPixelCount() == 0) {
        // A click that painted nothing selects nothing.
        if (rband_layer_) rband_layer_->removeShape(mask, RBAND_KIND_SELECTION);
        delete mask;
        return;
    }
    REGION* region = REGION::create(mask, LOC_END);
    if (!region) {
        openLevel();
        if (rband_layer_) rband_layer_->removeShape(mask, RBAND_KIND_SELECTION);
        delete mask;
        return;
    }
    LENS* lens = nullptr;
    if (region_layer_) region_layer_->addRegion(region, TRUE);
    if (!statusFailed()) picture_->addLens(region, &lens);
    if (!statusFailed() && lens) selection_->addLens(lens, TRUE);
    if (!statusFailed()) return;  // the lens owns the region and the mask

    // Emptying the selection and the region layer entirely loses nothing the user had, because a
    // new mask is started only after the previous selection was dropped.
    openLevel();
    selection_->clear(TRUE);
    if (region_layer_) region_layer_->removeAllRegions(TRUE);
    if (rband_layer_) rband_layer_->removeShape(mask, RBAND_KIND_SELECTION);
    if (lens) return;  // the picture deletes both with the lens
    delete region;
    delete mask;
}

// The common end of completed, cancelled and failed strokes. It clears pointers without deleting
// what they point to, so callers must first settle who owns mask_ and old_shape_. The stroke shape
// leaves the layer before forgetPictureParts forgets that layer. stroke_shape_ and brush_ stay set
// until releaseData.
void AREA_OP::closeStroke() noexcept {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (stroke_shape_ && rband_layer_) rband_layer_->removeShape(stroke_shape_, RBAND_KIND_SELECTION);
    mask_ = nullptr;
    region_ = nullptr;
    lens_ = nullptr;
    old_shape_ = nullptr;
    text_old_shape_ = FALSE;
    store_ = nullptr;
    new_mask_ = FALSE;
    first_step_ = FALSE;
    damage_box_ = BBOX();
    if (filter_) filter_->clearSeeds();
    forgetPictureParts();
}

// Undoes the stroke according to where its mask came from. Since closeStroke nulls the pointers at
// the end, a second call for the same failure finds no mask or old shape to delete again.
void AREA_OP::noteConstructionFailure() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    if (shape_ == stroke_shape_) shape_ = nullptr;
    // The release may already have ended the construction before a later step failed, hence the
    // check.
    if (stroke_shape_ && stroke_shape_->isUnderConstruction()) stroke_shape_->endConstruction();
    if (mask_ && new_mask_) {
        if (rband_layer_) rband_layer_->removeShape(mask_, RBAND_KIND_SELECTION);
        delete mask_;
    } else if (mask_) {
        // Region, layer and lens are all pointed back at the original shape before the mask they
        // were using is deleted.
        if (old_shape_ && !text_old_shape_ && region_) {
            // The converted region gets its old shape back.
            region_->setShape(old_shape_);
            if (rband_layer_) rband_layer_->replaceShape(mask_, old_shape_, RBAND_KIND_SELECTION);
            if (lens_ && picture_) picture_->noteLensShapeChanged(lens_, mask_, old_shape_);
            delete mask_;
        } else {
            delete old_shape_;
            // This mask is the region's own pixel map, so it stays and only the copy, if there is
            // one, is deleted.
            mask_->condense();
        }
        if (restore_dashed && region_) {
            if (GEOM_COMP* shape = region_->viewShape()) shape->setDashedOutline(FALSE);
        }
    } else {
        delete old_shape_;
    }
    restore_dashed = FALSE;
    closeStroke();
}
