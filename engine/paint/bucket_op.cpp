// BUCKET_OP: the bucket fill (the protocol is in the header).
#include "engine/paint/bucket_op.h"

#include <cmath>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/brushes/seed_brush.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/constrained_shape.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/color_dist_filt.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/pick_color_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_MAKE = "BUCKET_OP::BUCKET_OP()";
constexpr const char* LOC_GROW = "BUCKET_OP::Grow(  Boolean is_replayed  )";
constexpr const char* LOC_FILL = "BUCKET_OP::Fill(  Boolean is_replayed  )";
constexpr const char* LOC_DUPLICATE = "BUCKET_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

// A one-point seed stroke through the point (null with 1 reported).
CONSTRAINED_STR* seedStrokeAt(const LONG_POINT& point, const char* location) {
    auto* stroke = new (std::nothrow) CONSTRAINED_STR(
        FALSE, &point, 1, FALSE,
        ImplConstr::detached(CONSTRAINED_STR::CLASS_ID, 72, 16));
    if (!stroke) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    // The constructor reports through the status, so a stroke that exists may still have failed.
    // It is deleted, and the caller has only null to test for.
    if (stroke && statusFailed()) {
        delete stroke;
        stroke = nullptr;
    }
    return stroke;
}

// The picture the op works on: its own, else the session's current one.
PICTURE* pictureOf(PICTURE* own) {
    if (own) return own;
    PICTURE* current = nullptr;
    // The result stays null without a session or without a current picture.
    if (theSession) theSession->viewCurrentPicture(&current);
    return current;
}

}  // namespace

// Leaves the op either with its filter, seed brush and seed shape all made or with none of them,
// so Grow can test filter_ alone.
BUCKET_OP::BUCKET_OP(const ImplConstr& ic) : GRAPHIST_GI_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // Only an op without a file gets the defaults; for a stored one they would overwrite the
    // values read from it.
    if (!viewFile()) {
        setBodyInt32(MODEL_OFFSET, COLOR_MODEL_RGB);
        for (int i = 0; i < 4; ++i) setBodyFloat(TOLERANCE_OFFSET + 4 * std::size_t(i), DEFAULT_TOLERANCE);
        viewBody()[REGION_VALID_OFFSET] = 0;
        setLinkAt(COLOR_LINK, nullptr);
        setLinkAt(SEED_LINK, nullptr);
    }
    // Each helper is tried only when the one before it exists and no failure is pending, so the
    // test of the last one covers all three.
    filter_ = new (std::nothrow) COLOR_DIST_FILT(RGBA8);
    seed_brush_ = filter_ && !statusFailed() ? new (std::nothrow) SEED_BRUSH : nullptr;
    seed_shape_ = seed_brush_ && !statusFailed() ? RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(0, 0)) : nullptr;
    if (!seed_shape_ || statusFailed()) {
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_MAKE);
        delete seed_shape_;
        delete seed_brush_;
        delete filter_;
        seed_shape_ = nullptr;
        seed_brush_ = nullptr;
        filter_ = nullptr;
        return;
    }
    // Comes after the body is set, since the filter takes its model and tolerances from there.
    armFilter();
    // A stored op fills its stored region.
    region_ = dynamic_cast<PIX_MAP*>(viewStrokeShape());
}

// Ownership has three cases. An unloaded op leaves its links to the file; an op that owns its
// links deletes its colour, while its region is left to the base class; the tool's own op deletes
// its region and own_colour_ but not the borrowed foreground.
BUCKET_OP::~BUCKET_OP() {
    delete filter_;
    delete seed_shape_;
    delete seed_brush_;
    filter_ = nullptr;
    seed_shape_ = nullptr;
    seed_brush_ = nullptr;
    if (isUnloaded() || !viewBody()) {
        // An unload leaves the links to the file, all but a region grown
        // since the last write (a picture closed unsaved): the file does not
        // hold it.
        if (region_unfiled_ && viewBody() && region_ && viewLinkSlot(SHAPE_LINK).object == region_ &&
            viewLinkIdWritten(SHAPE_LINK) == LINK_SLOT::NOT_LOADED)
            delete region_;
        region_ = nullptr;
        return;
    }
    // The op owns its seed stroke in both remaining cases. The link is cleared after the delete so
    // that nothing later finds the old pointer.
    delete viewSeedStroke();
    setLinkAt(SEED_LINK, nullptr);
    // The tool's own op borrows the session's foreground colour.
    if (viewLinksOwned()) delete viewColorLink();
    setLinkAt(COLOR_LINK, nullptr);
    // Set by setColor for an op that does not own its links, which is why the test above does not
    // cover it.
    delete own_colour_;
    own_colour_ = nullptr;
    if (!viewLinksOwned()) {
        // The tool's own region is its own too: a copy owns it through
        // GRAPHIST_GI_OP (link 2).
        if (region_ == viewStrokeShape()) setStrokeShapeLink(nullptr);
        delete region_;
        region_ = nullptr;
        setBrushLink(nullptr);
    }
}

// The cached colour picker when there is one, else the op itself, so the result is not null.
BRED_OP* BUCKET_OP::viewAlternateOp() {
    auto* pick = static_cast<BRED_OP*>(viewCachedObjectAs<PICK_COLOR_OP>("ColorPickOp"));
    return pick ? pick : this;
}

// Null when the link is empty and also when it holds an object of another class.
COLOR* BUCKET_OP::viewColorLink() const noexcept { return dynamic_cast<COLOR*>(viewLinkSlot(COLOR_LINK).object); }

CONSTRAINED_STR* BUCKET_OP::viewSeedStroke() const noexcept {
    return dynamic_cast<CONSTRAINED_STR*>(viewLinkSlot(SEED_LINK).object);
}

// The filter keeps its own copy of these settings, so it has to be armed again after a change to
// the model or tolerances in the body. Four tolerances are stored, but only the first three are
// handed over.
void BUCKET_OP::armFilter() {
    if (filter_) filter_->setColorModelAndDistances(viewColorModel(), viewTolerance(0), viewTolerance(1), viewTolerance(2));
}

void BUCKET_OP::setColorModel(std::int32_t model) {
    setBodyInt32(MODEL_OFFSET, model);
    armFilter();
}

void BUCKET_OP::setTolerances(float t1, float t2, float t3, float t4) {
    const float t[4] = {t1, t2, t3, t4};
    // The four floats lie one after another: number 3 is at TOLERANCE_OFFSET + 12.
    for (int i = 0; i < 4; ++i) setBodyFloat(TOLERANCE_OFFSET + 4 * std::size_t(i), t[i]);
    armFilter();
}

// The given colour stays the caller's. A linked colour of the same model receives its values; with
// a different model, or with none linked, a duplicate is linked instead. Null removes the link.
void BUCKET_OP::setColor(COLOR* colour) {
    ENGINE_ROUTINE;
    COLOR* linked = viewColorLink();
    if (linked == colour) return;
    if (linked && (!colour || linked->viewModel() != colour->viewModel())) {
        // A borrowed foreground is only unlinked; deleting it would take it from the session.
        if (viewLinksOwned() || linked == own_colour_) delete linked;
        if (linked == own_colour_) own_colour_ = nullptr;
        setLinkAt(COLOR_LINK, nullptr);
        linked = nullptr;
    }
    if (!colour) return;
    if (linked) {
        colour->copyTo(linked);
        return;
    }
    COLOR* copy = nullptr;
    colour->duplicate(&copy);
    if (statusFailed()) return;
    setLinkAt(COLOR_LINK, copy);
    // An op that does not own its links has to remember the duplicate, or its destructor would
    // take it for a borrowed colour and leave it.
    if (!viewLinksOwned()) own_colour_ = copy;
}

void BUCKET_OP::viewPaintSettings(float* opacity, COLOR** colour) const {
    if (opacity) viewOpacity(opacity);
    if (colour) *colour = viewColorLink();
}

// Null outputs are skipped, so a caller can ask for just the values it needs.
void BUCKET_OP::viewColorSettings(std::int32_t* model, float* t1, float* t2, float* t3, float* t4) const {
    if (model) *model = viewColorModel();
    float* out[4] = {t1, t2, t3, t4};
    for (int i = 0; i < 4; ++i)
        if (out[i]) *out[i] = viewTolerance(i);
}

// The argument is the reverse of what is stored: TRUE for stale writes 0, FALSE writes 1.
void BUCKET_OP::invalidateRegion(Boolean stale) noexcept { viewBody()[REGION_VALID_OFFSET] = stale ? 0 : 1; }

LENS* BUCKET_OP::findLensOfOp() const { return dynamic_cast<LENS*>(viewParent()); }

// ----- Interaction

void BUCKET_OP::handleEvent(DOWN_EVENT& event, BRED*, Boolean* done) {
    *done = FALSE;
    // Without a current picture the press is reported as done at once, before a seed is taken.
    if (!pictureOf(nullptr)) {
        *done = TRUE;
        return;
    }
    // The press only records the seed; growing and filling wait for the release.
    seed_ = toLongPoint(event.position);
    seed_.flag = event.position.flag;
}

void BUCKET_OP::handleEvent(UP_EVENT&, Boolean* done) {
    ENGINE_ROUTINE;
    if (theSession) theSession->beginProgressDisplay(1, viewOpName());
    growAndFill(FALSE);
    if (theSession) {
        // The progress display has to be ended after a failure too, so a new level is opened for
        // that call.
        if (statusFailed()) openLevel();
        theSession->endProgressDisplay();
    }
    *done = TRUE;
}

// Acts as a press and a release in one: it takes the seed, then runs the release handler, which
// does not read the event it is given.
void BUCKET_OP::handleEvent(MULTI_CLICK_EVENT& event, Boolean* done) {
    seed_ = toLongPoint(event.position);
    seed_.flag = event.position.flag;
    UP_EVENT up;
    handleEvent(up, done);
}

// ----- Grow and fill

void BUCKET_OP::dropRegion() noexcept {
    // The link is cleared before the delete, so that the op does not keep a stroke shape that is
    // gone.
    if (region_ && region_ == viewStrokeShape()) setStrokeShapeLink(nullptr);
    delete region_;
    region_ = nullptr;
}

// Builds a new region from the seed by letting the filter spread over neighbouring pixels of the
// store. The result is linked and marked valid or not; painting it is left to Fill. Without a
// picture, filter or store it returns without an error and keeps the region it had.
void BUCKET_OP::Grow(Boolean is_replayed) {
    ENGINE_ROUTINE;
    PICTURE* picture = pictureOf(viewPicture());
    if (!picture || !filter_) return;
    setPicture(picture);
    // The display store; a picture that no window has displayed yet grows
    // over its current store (the same pixels).
    PIX_STORE* store = picture->viewDisplayStore();
    if (!store) store = picture->viewCurrentStore();
    if (!store) return;
    BBOX box;
    store->viewBBox(&box);
    // A seed outside the store is moved to the centre, both coordinates together: in a box from 0
    // to 800 across, x becomes 400 even if only y was outside.
    if (seed_.x < box.left || seed_.x > box.right || seed_.y < box.top || seed_.y > box.bottom) {
        seed_.x = (box.left + box.right) / 2;
        seed_.y = (box.top + box.bottom) / 2;
    }
    // Kept at 1 or more because the seed is divided by it below.
    const std::int32_t sf = std::max<std::int32_t>(1, static_cast<std::int32_t>(store->scaleFactor()));
    // The tool's own region outlives the picture: its rows live with the
    // session; a replayed one's with the picture.
    OP_RASTER_MGR* mgr = nullptr;
    if (is_replayed) picture->viewOpRasterMgr(&mgr);
    else if (theSession) theSession->viewScratchRasterMgr(&mgr);
    if (!is_replayed) {
        // A bucket fill clears a selection that is neither a region nor lenses.
        SELECTION* selection = picture->viewSelection();
        const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
        if (selection && mode != SELECTION_REGION && mode != SELECTION_LENSES && mode != SELECTION_MIXED) {
            if (RBAND_REND_LAYER* rband = picture->viewRbandRendLayer()) rband->removeAllShapes(1);
            if (REGION_LAYER* regions = picture->viewRegionLayer(); regions && !statusFailed())
                regions->dropAllRegions();
            if (!statusFailed()) selection->clear(TRUE);
            // Returns before dropRegion, so a failure to clear the selection leaves the earlier
            // region in place.
            if (statusFailed()) return;
        }
    }
    dropRegion();
    const auto fail = [&] {
        // The clean-up makes further calls while a failure is pending, so it first opens a level.
        // It drops the partly grown region and empties the filter, whose seeds would otherwise be
        // carried into the next grow.
        openLevel();
        if (theSession) theSession->updateCursors();
        dropRegion();
        filter_->clearSeeds();
    };
    region_ = PIX_MAP::create(mgr, LOC_GROW);
    if (!region_) return;
    // The region starts as the single point under the seed, in coordinates divided by the scale
    // factor: with a factor of 4, seed (37, 18) gives (9, 4).
    seed_shape_->setCorners(LONG_POINT(seed_.x / sf, seed_.y / sf), LONG_POINT(seed_.x / sf, seed_.y / sf));
    if (!statusFailed()) region_->add(seed_brush_, seed_shape_);
    Otype type = 0;
    if (!statusFailed()) store->viewPixelType(&type);
    // Receives the address of filter_ and so may change the pointer; the filter has to be read
    // from the member afterwards, not from an earlier copy.
    if (!statusFailed()) matchPixelType(&filter_, type, LOC_GROW);
    // The filter gets the seed undivided, unlike the starting point of the region above.
    if (!statusFailed()) filter_->addSeed(store, seed_);
    Boolean valid = FALSE;
    if (!statusFailed()) region_->growContig(store, filter_, nullptr, &valid);
    if (!statusFailed()) region_->condense();
    if (statusFailed()) return fail();
    // This byte decides whether fillRegion draws and whether _perform grows again.
    viewBody()[REGION_VALID_OFFSET] = valid ? 1 : 0;
    // Linked only after the last step that can fail has been tested, so a half-made region does
    // not become the stroke shape.
    setStrokeShapeLink(region_);
    // A recorded copy's region grown again: no file holds it until the op's
    // next write (marked with an id no entity has, so that the write shows).
    region_unfiled_ = viewLinksOwned() && !region_->isAttached();
    if (region_unfiled_) _noteLinkRead(SHAPE_LINK, LINK_SLOT::NOT_LOADED);
    if (theSession) theSession->updateCursors();
    filter_->clearSeeds();
}

// A live fill first records opacity, foreground, brush and seed in the op, which gives a replay
// what it needs. A replay skips that and paints with the values the op already holds.
void BUCKET_OP::Fill(Boolean is_replayed) {
    ENGINE_ROUTINE;
    PICTURE* picture = pictureOf(viewPicture());
    if (!picture) return;
    if (!is_replayed && theSession) {
        setOpacity(theSession->viewPaletteOpacity());
        COLOR* foreground = nullptr;
        theSession->viewForegroundColor(&foreground);
        if (statusFailed()) return;
        // Freed before the link is overwritten below. If it is itself the foreground it must stay,
        // since it is about to be linked.
        if (own_colour_ && own_colour_ != foreground) {
            delete own_colour_;
            own_colour_ = nullptr;
        }
        // Linked without a copy, so for the tool's op the colour stays the session's.
        setLinkAt(COLOR_LINK, foreground);
        setBrushLink(viewDefaultFillInterp());
        // _perform takes the seed from this stroke when the region has to be grown again. The old
        // stroke is deleted only after the new one exists, so a failed allocation leaves the old
        // one linked.
        CONSTRAINED_STR* stroke = seedStrokeAt(seed_, LOC_FILL);
        if (!stroke) return;
        delete viewSeedStroke();
        setLinkAt(SEED_LINK, stroke);
    }
    fillRegion(picture, is_replayed);
}

void BUCKET_OP::fillRegion(PICTURE* picture, Boolean) {
    ENGINE_ROUTINE;
    // Lives to the end of the method, so it covers both the scaled copy and the render.
    const ENTITY_TABLE_SUSPENSION suspended;
    GEOM_INTERP* interp = viewBrush();
    if (!region_ || !interp) return;
    GEOM_COMP* shape = region_;
    std::unique_ptr<GEOM_COMP> scaled;
    const std::int32_t f = picture->viewFastModeFactor();
    // In fast mode the region is drawn smaller: a factor of 2 scales a copy by 0.5 about the
    // origin. region_ itself is not changed, and scaled deletes the copy after the render.
    if (f > 1) {
        GEOM_COMP* copy = nullptr;
        region_->duplicate(&copy, viewCopyRasterMgr(), nullptr);
        if (statusFailed()) return;
        scaled.reset(copy);
        copy->scale(1.0f / static_cast<float>(f), 1.0f / static_cast<float>(f), FLOAT_POINT(0.0f, 0.0f));
        if (statusFailed()) return;
        shape = copy;
    }
    // A region marked not valid is passed over without an error, as is a picture whose updates are
    // suspended.
    if (isRegionValid() && !picture->isUpdatesSuspended()) {
        const std::uint8_t* body = viewBody();
        float opacity = 0.0f;
        viewOpacity(&opacity);
        picture->render(1, interp, shape, viewInvertedFlag(), viewBodyInt32(PIXEL_TYPE_OFFSET), viewColorLink(),
                        opacity, body[MODE_OFFSET + 2], body[MODE_OFFSET + 1], body[MODE_OFFSET + 3], 0, nullptr,
                        viewAttenuator(), nullptr, FALSE, FALSE, 0);
        if (!statusFailed() && theSession) theSession->updateCursors();
    }
}

void BUCKET_OP::growAndFill(Boolean is_replayed) {
    ENGINE_ROUTINE;
    Grow(is_replayed);
    // Grow can return without a failure and without a new region. Fill still runs then, and
    // fillRegion returns early if region_ is null.
    if (!statusFailed()) Fill(is_replayed);
}

// Replays the stored op. A region still marked valid is used as it is; otherwise it is grown again
// from the stored seed, except in fast mode, where a stale region is not grown and so not drawn.
void BUCKET_OP::_perform() {
    ENGINE_ROUTINE;
    PICTURE* picture = pictureOf(viewPicture());
    if (!picture) return;
    if (!isRegionValid() && !picture->isFastMode()) {
        if (CONSTRAINED_STR* stroke = viewSeedStroke()) {
            if (FLOAT_POINT_ARRAY* vertices = stroke->viewVertices(); vertices && vertices->viewCount() > 0) {
                FLOAT_POINT first;
                // The first vertex of the seed stroke is the point of the original click.
                vertices->viewPointAt(0, first);
                seed_ = toLongPoint(first);
                seed_.flag = first.flag;
                Grow(TRUE);
                if (statusFailed()) return;
            }
        }
    }
    Fill(TRUE);
}

// ----- Copies and queries

void BUCKET_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<BUCKET_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) BUCKET_OP; },
                           [this](BUCKET_OP* copy, Boolean) { copyTo(copy); });
}

// The copy gets its own colour and seed stroke, so either op can be deleted without harm to the
// other's. The base class part is copied after them, and region_ is settled last because it
// depends on the copied link.
void BUCKET_OP::copyTo(BRED_OP* other) {
    ENGINE_ROUTINE;
    auto* copy = dynamic_cast<BUCKET_OP*>(other);
    if (!copy || copy == this) return;
    if (COLOR* colour = viewColorLink()) {
        COLOR* made = nullptr;
        colour->duplicate(&made);
        if (statusFailed()) return;
        if (copy->viewLinksOwned()) delete copy->viewColorLink();
        copy->setLinkAt(COLOR_LINK, made);
    }
    if (CONSTRAINED_STR* stroke = viewSeedStroke()) {
        GEOM_COMP* made = nullptr;
        stroke->duplicate(&made, viewCopyRasterMgr(), nullptr);
        if (statusFailed()) return;
        delete copy->viewSeedStroke();
        copy->setLinkAt(SEED_LINK, made);
    }
    copy->setBodyInt32(MODEL_OFFSET, viewColorModel());
    for (int i = 0; i < 4; ++i) copy->setBodyFloat(TOLERANCE_OFFSET + 4 * std::size_t(i), viewTolerance(i));
    // The mark travels with the copy, so that a copy of a valid op does not have to grow its
    // region again.
    copy->viewBody()[REGION_VALID_OFFSET] = viewBody()[REGION_VALID_OFFSET];
    copy->seed_ = seed_;
    GRAPHIST_GI_OP::_copyTo(copy);
    if (statusFailed()) return;
    // The copy's region is its region link.
    auto* region = dynamic_cast<PIX_MAP*>(copy->viewStrokeShape());
    if (copy->region_ != region) {
        // An op that does not own its links owns region_ directly, so the old one is deleted
        // before the pointer moves on.
        if (!copy->viewLinksOwned()) delete copy->region_;
        copy->region_ = region;
    }
    // The filter is not copied; the copy's own filter is armed from the body values just written.
    copy->armFilter();
}

// Looks only at the colour model and the four tolerances. Two fills with different colours, seeds
// or regions still count as equivalent.
Boolean BUCKET_OP::isEquivalent(const BRED_OP* other) {
    const auto* bucket = dynamic_cast<const BUCKET_OP*>(other);
    if (!bucket || bucket->viewClassId() != CLASS_ID) return FALSE;
    if (bucket->viewColorModel() != viewColorModel()) return FALSE;
    for (int i = 0; i < 4; ++i)
        if (bucket->viewTolerance(i) != viewTolerance(i)) return FALSE;
    return TRUE;
}

Boolean BUCKET_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    if (COLOR* colour = viewColorLink()) {
        changed = colour->interpolateObjects(from, to, t);
        if (statusFailed()) return FALSE;
    }
    // Called whether or not the colour changed, so the base class part is not skipped; the result
    // is TRUE when either of the two changed.
    const Boolean base = GRAPHIST_GI_OP::interpolateObjects(from, to, t);
    if (statusFailed()) return FALSE;
    return changed || base ? TRUE : FALSE;
}

// Without a region or a brush the box stays as freshly constructed and no error is reported. The
// border and both numbers are 0 in every case.
void BUCKET_OP::viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* a, std::int32_t* b) {
    ENGINE_ROUTINE;
    box = BBOX();
    if (a) *a = 0;
    if (b) *b = 0;
    if (border) *border = 0;
    GEOM_INTERP* interp = viewBrush();
    if (!region_ || !interp) return;
    // The brush is asked for the box of the shape it currently holds, so this query also changes
    // the brush's shape.
    interp->setShape(region_);
    interp->viewOpBBox(box);
    if (statusFailed()) return;
    // Inside a lens the fill shows only where the lens is: a fill from 0 to 100 and a lens from 40
    // to 200 give 40 to 100.
    if (LENS* lens = viewSeedStroke() ? findLensOfOp() : nullptr) {
        BBOX lens_box;
        if (REGION* region = lens->viewRegion()) {
            region->viewShape()->viewBBox(lens_box);
            if (!statusFailed()) box.intersect(lens_box, box);
        }
    }
}

void BUCKET_OP::moveBy(float dx, float dy) {
    ENGINE_ROUTINE;
    if (CONSTRAINED_STR* stroke = viewSeedStroke()) {
        stroke->moveBy(FLOAT_POINT(dx, dy));
        if (statusFailed()) return;
    }
    GRAPHIST_GI_OP::moveBy(dx, dy);
    if (statusFailed()) return;
    // The cast drops the fraction: a dx of 2.7 moves seed_.x by 2, while the stroke is given the
    // full 2.7. _perform reads the seed from the stroke again before it grows.
    seed_.x += static_cast<std::int32_t>(dx);
    seed_.y += static_cast<std::int32_t>(dy);
}

// Registers the op twice: by class id, so that the factory can make one from stored data, and
// under a name, as a cached object.
void registerBucketOpClass() {
    PERS_CLASS_FACTORY::registerClass(BUCKET_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) BUCKET_OP(ic);
                                      });
    registerCachedObject("BucketOp", makeCachedObject<BUCKET_OP>);
}
