// BORDER_FILL_OP: the band along a lens outline (the rules are in the
// header).
#include "engine/paint/border_fill_op.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

namespace {

constexpr const char* LOC_TEMP_SHAPE = "BORDER_FILL_OP::_setTempShapeIfNeed( )";
constexpr const char* LOC_PERFORM = "BORDER_FILL_OP::_perform()";
constexpr const char* LOC_PAINT = "BORDER_FILL_OP::_paintBorder( LENS* lens_ptr )";
constexpr const char* LOC_DUPLICATE =
    "BORDER_FILL_OP::duplicate( OP_RASTER_MGR * dest_ras_mgr_ptr,BRED_OP **dup_op_ptr_ptr )";

// Frees a list together with its members, and can also be called while an error is pending: a new
// status level is opened first so that the deletion runs on a clean status. An error raised by the
// deletion itself is cleared, so the cleanup adds no failure of its own. Null is allowed.
void deleteList(SHAPE_LIST* list) noexcept {
    if (!list) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    list->deleteAllShapes();
    if (statusFailed()) clearError();
    delete list;
}

// The regions the region layer shows, taken off it (without redrawing)
// while a band paints, and shown again (redrawing each) afterwards.
class SHOWN_REGIONS {
public:
    // The layer's list is copied into regions_ before the loop because removeRegion changes the
    // list that would otherwise be walked.
    explicit SHOWN_REGIONS(REGION_LAYER* layer) : layer_(layer) {
        if (!layer_ || !layer_->viewRegionList()) return;
        regions_ = listEntries<REGION>(layer_->viewRegionList());
        if (statusFailed()) return;
        for (REGION* region : regions_) {
            layer_->removeRegion(region, FALSE);
            if (statusFailed()) return;
        }
    }
    // Runs also when painting failed, so a new status level is opened first; under a failed status
    // the regions might not be put back.
    ~SHOWN_REGIONS() {
        if (!layer_) return;
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        for (REGION* region : regions_) layer_->addRegion(region, TRUE);
    }

private:
    // Borrowed from the picture, so the layer has to outlive this object.
    REGION_LAYER* layer_ = nullptr;
    std::vector<REGION*> regions_;
};

}  // namespace

BORDER_FILL_OP::BORDER_FILL_OP(const ImplConstr& ic) : PAINT_OP(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // Only an op that does not come from a file gets the defaults; a loaded one keeps its stored
    // widths. The defaults put the inner edge at 0 - 0 = 0 and the outer edge at 0 + 3 = 3, a band
    // three pixels wide just outside the outline.
    if (!viewFile()) {
        setWidths(0.0f, 3.0f, 0.0f);
        setBodyUInt16(SOFT_EDGE_OFFSET, 0);
        setLinkAt(ANCHOR_LINK, nullptr);
    }
    // Set for loaded ops as well, whatever style was stored. _paintBorder builds the band itself
    // only with style 0.
    setFillStyleByte(0);
}

// A virtual call from here would not reach a derived override, so a derived op must free its
// additional lists in its own destructor. The anchors are unlinked before they are deleted, so the
// link never points to a freed list.
BORDER_FILL_OP::~BORDER_FILL_OP() {
    releaseBandOnly();
    if (isUnloaded() || !viewBody()) return;
    SHAPE_LIST* anchors = viewAnchors();
    setLinkAt(ANCHOR_LINK, nullptr);
    deleteList(anchors);
}

// Gives null both for an empty link and for a linked object of another type.
SHAPE_LIST* BORDER_FILL_OP::viewAnchors() const noexcept {
    return dynamic_cast<SHAPE_LIST*>(viewLinkSlot(ANCHOR_LINK).object);
}

void BORDER_FILL_OP::setWidths(float inner, float outer, float offset) noexcept {
    setBodyFloat(INNER_WIDTH_OFFSET, inner);
    setBodyFloat(OUTER_WIDTH_OFFSET, outer);
    setBodyFloat(CENTRE_OFFSET_OFFSET, offset);
}

// The cached band is invalidated only when one of its edges moves, not whenever a width changes.
// Inner 2, outer 4, offset 1 and inner 1, outer 5, offset 0 both give the edges -1 and 5, so going
// from one to the other keeps the band. The old edges must be read before setWidths overwrites
// them. A new soft edge needs no new band because it is applied to the region at paint time.
void BORDER_FILL_OP::setParameters(float inner, float outer, float offset, std::uint16_t soft_edge,
                                   std::uint8_t fill_style) {
    const float old_outer = viewCenterOffset() + viewOuterWidth();
    const float old_inner = viewCenterOffset() - viewInnerWidth();
    if (offset + outer != old_outer || offset - inner != old_inner) _invalidateTempShape();
    setWidths(inner, outer, offset);
    setBodyUInt16(SOFT_EDGE_OFFSET, soft_edge);
    setFillStyleByte(fill_style);
}

// The soft edge follows a scale only when both axes grow or both shrink, and then by the factor
// nearer to 1. A soft edge of 10 scaled by 2 and 3 becomes 20, and scaled by 0.5 and 0.8 it
// becomes 8; with 2 and 0.5 it stays 10.
void BORDER_FILL_OP::scaleSoftEdge(float sx, float sy) noexcept {
    const std::uint16_t soft = viewSoftEdge();
    if (soft == 0) return;
    float f = 1.0f;
    if (sx > 1.0f && sy > 1.0f) f = std::min(sx, sy);
    else if (sx < 1.0f && sy < 1.0f) f = std::max(sx, sy);
    if (f == 1.0f) return;
    // With 0.4 added and the fraction cut off below, a half goes down: 5 at a factor of 1.5 gives
    // 7.9 and is stored as 7.
    const float scaled = static_cast<float>(soft) * f + 0.4f;
    // Held to the field's range (a factor from a file may be anything).
    const float held = std::isfinite(scaled) ? std::clamp(scaled, 0.0f, 65535.0f) : 0.0f;
    setBodyUInt16(SOFT_EDGE_OFFSET, static_cast<std::uint16_t>(held));
}

// The cast rests on the exact class id, so a parent of any other class counts as no lens. For a
// selected lens _perform makes it the parent for the duration of the paint.
LENS* BORDER_FILL_OP::parentLens() const noexcept {
    INT_OBJECT* parent = viewParent();
    return parent && parent->viewClassId() == LENS::CLASS_ID ? static_cast<LENS*>(parent) : nullptr;
}

GEOM_COMP* BORDER_FILL_OP::lensShape(LENS* lens) noexcept {
    REGION* region = lens ? lens->viewRegion() : nullptr;
    return region ? region->viewShape() : nullptr;
}

// ----- The band

void BORDER_FILL_OP::releaseBandOnly() noexcept {
    // Leaves the anchors alone: they carry the transforms made so far, and the next build hands
    // them on to the new band.
    for (SHAPE_LIST* list : per_shape_) deleteList(list);
    per_shape_.clear();
    deleteList(band_);
    band_ = nullptr;
    band_count_ = 0;
}

// The overridable way to drop the cached shapes. Code that finds the band stale calls this one, so
// that a derived op can free its own lists along with it.
void BORDER_FILL_OP::_freeTempShape() { releaseBandOnly(); }

// Unlike _freeTempShape this gives up the anchors too, so the next build makes new ones from the
// centroids of the new band.
void BORDER_FILL_OP::_releaseShapes() {
    _freeTempShape();
    SHAPE_LIST* anchors = viewAnchors();
    setLinkAt(ANCHOR_LINK, nullptr);
    deleteList(anchors);
}

// Builds the band on first need and keeps it until it is freed. Anchors and band depend on each
// other: existing anchors go into the build and are then matched in number to the band shapes,
// while missing ones are derived from the finished band. Without a lens or a lens shape it returns
// without an error and without a new band, so callers have to check band_.
void BORDER_FILL_OP::_setTempShapeIfNeed() {
    ENGINE_ROUTINE;
    LENS* lens = parentLens();
    if (!lens) return;
    const float inner_edge = viewCenterOffset() - viewInnerWidth();
    const float outer_edge = viewCenterOffset() + viewOuterWidth();
    // Written as a negation so that a width that is not a number is refused too. Equal edges pass;
    // an inner width of -3 with outer 2 and offset 0 gives the edges 3 and 2 and is refused.
    if (!(outer_edge >= inner_edge)) {
        reportError(STATUS_SILENT, "", LOC_TEMP_SHAPE);
        return;
    }
    if (!viewBrush()) {
        if (theSession) theSession->showMessageBox(STR_INVALID_BRUSH, -1, 0);
        reportError(STATUS_SILENT, "", LOC_TEMP_SHAPE);
        return;
    }
    GEOM_COMP* shape = lensShape(lens);
    if (!shape) return;
    SHAPE_LIST* anchors = viewAnchors();
    // A cached band must go when the anchors are missing, since the early return below would
    // otherwise be taken and no anchors would ever be made.
    if (!anchors || rebuild_) {
        _freeTempShape();
        rebuild_ = FALSE;
    }
    // The anchors are never shown: their stored display settings stay as
    // they were made, so a replay leaves the stored op as it was.
    if (band_) {
        band_->copyDisplaySettings(shape);
        if (!statusFailed()) band_count_ = band_->viewCount();
        return;
    }
    SHAPE_LIST* band = SHAPE_LIST::create(LOC_TEMP_SHAPE);
    if (!band) return;
    // Both edges signed, outside positive: the band is the shape grown by
    // the outer edge less the shape grown by the inner one.
    shape->viewBorderShape(band, inner_edge, outer_edge, anchors, 1.0f);
    if (statusFailed()) {
        openLevel();
        deleteList(band);
        return;
    }
    // Stored only after the build succeeded, so a failed build leaves band_ null and the next call
    // tries again.
    band_ = band;
    const Boolean vertex = shape->isVertexBased();
    if (anchors) {
        const std::int32_t n = anchors->viewCount();
        // The band was just computed from the lens shape; the anchors' matrices bring back the
        // transforms applied to the op earlier.
        if (vertex && anchor_transform_ && n > 0) band_->copyMatrices(anchors, 0, n - 1);
        // As many anchors as band shapes.
        while (!statusFailed() && anchors->viewCount() < band_->viewCount() && anchors->viewCount() > 0) {
            // The last anchor is copied until the numbers agree: three band shapes and one anchor
            // lead to two copies. An empty anchor list ends the loop, as there is nothing to copy.
            GEOM_COMP* last = nullptr;
            anchors->viewAt(anchors->viewCount() - 1, &last);
            GEOM_COMP* copy = nullptr;
            if (!statusFailed() && last) last->duplicate(&copy, viewCopyRasterMgr(), nullptr);
            if (!statusFailed() && copy) anchors->addAtEnd(copy);
        }
        // Surplus anchors go from the end. Each is taken off the list before it is deleted, so the
        // list never holds a freed member.
        while (!statusFailed() && anchors->viewCount() > band_->viewCount()) {
            GEOM_COMP* last = nullptr;
            anchors->viewAt(anchors->viewCount() - 1, &last);
            if (statusFailed() || !last) break;
            anchors->removeMember(last);
            delete last;
        }
    } else {
        SHAPE_LIST* made = SHAPE_LIST::create(LOC_TEMP_SHAPE);
        if (!made) return;
        // Each anchor is a single point at the centroid of its band shape, in the order of the
        // band, so that index i means the same shape in both lists.
        for (GEOM_COMP* member : listEntries<GEOM_COMP>(band_)) {
            FLOAT_POINT centroid;
            member->viewCentroid(centroid);
            POLYPOINT* anchor = statusFailed() ? nullptr : POLYPOINT::create(&centroid, 1);
            if (!anchor) {
                if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_TEMP_SHAPE);
                break;
            }
            made->addAtEnd(anchor);
            if (statusFailed()) {
                // An anchor that could not be added belongs to no list and must be deleted here;
                // those already added go with the list below.
                delete anchor;
                break;
            }
        }
        // The new anchors start with the matrices of the band, ready to be handed back when the
        // band is next rebuilt.
        if (!statusFailed() && vertex) made->copyMatrices(band_, 0, -1);
        if (statusFailed()) {
            openLevel();
            deleteList(made);
            return;
        }
        // From here on the op owns the anchors, and its destructor or _releaseShapes deletes them.
        setLinkAt(ANCHOR_LINK, made);
    }
    if (!statusFailed()) band_count_ = band_->viewCount();
}

// Finds which band shapes a transform applies to; a last of -1 means up to the end. A lens shape
// that is not a composite, or one with no member chosen, gives 0 and -1, hence all. With four band
// shapes, members 0 to 3 also give 0 and -1, while members 1 to 2 give 1 and 2.
void BORDER_FILL_OP::_viewGCRange(int* first, int* last) {
    *first = 0;
    *last = -1;
    LENS* lens = parentLens();
    GEOM_COMP* shape = lensShape(lens);
    if (!shape || shape->viewKind() != GEOM_KIND_COMPOSITE) return;
    std::int16_t a = 0, b = -1;
    shape->viewGCIdx(a, b);
    if (a < 0) return;
    *first = a;
    // The whole composite selected: up to the last.
    *last = (a == 0 && b >= band_count_ - 1) ? -1 : b;
}

// Paints a single shape by the same path as a whole band: a one-member list stands in for band_
// during the call. The real band is put back before any cleanup, so band_ does not keep pointing
// to the temporary list.
void BORDER_FILL_OP::paintOneShape(LENS* lens, GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    SHAPE_LIST* alone = SHAPE_LIST::create(LOC_PAINT);
    if (!alone) return;
    alone->addAtEnd(shape);
    SHAPE_LIST* saved = band_;
    band_ = alone;
    if (!statusFailed()) paintBandShapes(lens);
    band_ = saved;
    if (statusFailed()) openLevel();
    // The shape is only borrowed, so the list is emptied rather than its members deleted.
    alone->removeAll();
    delete alone;
}

void BORDER_FILL_OP::paintBandShapes(LENS* lens) {
    ENGINE_ROUTINE;
    if (!band_) return;
    std::vector<GEOM_COMP*> shapes;
    // Shapes that are not vertex based are all painted; of the vertex based ones only a POLYSTR
    // is.
    for (GEOM_COMP* shape : listEntries<GEOM_COMP>(band_)) {
        // A one-point stand-in of a member without a band paints nothing.
        if (shape->isVertexBased() && shape->viewKind() != GEOM_KIND_POLYSTR) continue;
        shapes.push_back(shape);
    }
    if (!statusFailed()) paintShapesThrough(lens, shapes, true, nullptr);
}

// One region serves all the shapes. The first shape creates it with the lens's opacity spread and
// mask and the op's soft edge; later shapes are only swapped into it, with the spread fitted to
// each. Every shape is then painted by the base class through the region layer. The caller keeps
// ownership of the shapes.
void BORDER_FILL_OP::paintShapesThrough(LENS* lens, const std::vector<GEOM_COMP*>& shapes, bool with_spread,
                                        const std::function<void(GEOM_COMP*)>& before_each) {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    REGION_LAYER* layer = picture ? picture->viewRegionLayer() : nullptr;
    REGION* lens_region = lens ? lens->viewRegion() : nullptr;
    if (!layer || !lens_region || shapes.empty()) return;
    // The paint step fills the region layer's shape, not a shape of the op.
    GEOM_COMP* own_shape = viewStrokeShape();
    setStrokeShapeLink(nullptr);
    REGION* region = nullptr;
    for (GEOM_COMP* shape : shapes) {
        if (statusFailed()) break;
        if (!region) {
            region = REGION::create(shape, LOC_PAINT);
            if (!region) break;
            if (OPACITY_SPREAD* spread = with_spread ? lens_region->viewOpacitySpread() : nullptr) {
                region->setOpacitySpread(spread);
                if (!statusFailed() && region->viewOpacitySpread()) region->viewOpacitySpread()->updateShape(shape);
            }
            // The mask is shared with the lens's own region, which is why its link is cleared
            // again before the temporary region is deleted.
            if (!statusFailed())
                if (PERS_OBJECT* mask = lens_region->viewLinkSlot(REGION::LENS_MASK_LINK).object)
                    region->setLinkAt(REGION::LENS_MASK_LINK, mask);
            if (!statusFailed()) layer->addRegion(region, FALSE);
            if (!statusFailed() && viewSoftEdge() != 0) region->setCurrentSoftEdge(viewSoftEdge());
        } else {
            region->setShape(shape);
            if (!statusFailed() && region->viewOpacitySpread()) region->viewOpacitySpread()->updateShape(shape);
        }
        if (!statusFailed()) layer->updateRegion(region, FALSE);
        // Called once the region holds the shape but before it is painted, so a caller can change
        // the paint settings for each shape. If it fails, that shape is not painted and the loop
        // ends.
        if (!statusFailed() && before_each) before_each(shape);
        // The call must name the base class: a virtual call would enter this class's _perform
        // again and recurse.
        if (!statusFailed()) PAINT_OP::_perform();
    }
    // Noted before the new level is opened, since the status after that no longer tells of the
    // paint's failure.
    const bool failed = statusFailed();
    if (failed) openLevel();
    if (region) {
        layer->removeRegion(region, FALSE);
        region->setLinkAt(REGION::LENS_MASK_LINK, nullptr);
        delete region;
    }
    if (failed) {
        // Nothing of the band stays shown.
        for (REGION* shown : listEntries<REGION>(layer->viewRegionList())) {
            layer->removeRegion(shown, FALSE);
            shown->setLinkAt(REGION::LENS_MASK_LINK, nullptr);
        }
    }
    // Reached after success and failure alike, so the op gets its own shape link back either way.
    setStrokeShapeLink(own_shape);
}

// Only fill style 0 builds the band here; with another style it must already exist, or nothing is
// painted.
void BORDER_FILL_OP::_paintBorder(LENS* lens) {
    ENGINE_ROUTINE;
    if (viewFillStyle() == 0) _setTempShapeIfNeed();
    if (statusFailed() || !viewAnchors() || !band_) return;
    paintBandShapes(lens);
}

// Works in two ways. An op that owns its links paints the band of its parent lens; otherwise the
// op is applied to the current selection, and the first selected lens is used. Both take the shown
// regions off the layer while painting.
void BORDER_FILL_OP::_perform() {
    ENGINE_ROUTINE;
    PICTURE* picture = viewPicture();
    if (!picture) return;
    if (viewLinksOwned()) {
        LENS* lens = parentLens();
        if (!lens) return;
        // The band lies outside the lens: the replaying lens's own region
        // does not clip it.
        GRAPHIC* replaying = picture->viewReplayGraphic();
        picture->setReplayGraphic(nullptr);
        {
            // The inner block matters: the regions are shown again at its end, before the
            // replaying graphic is set back.
            SHOWN_REGIONS shown(picture->viewRegionLayer());
            if (!statusFailed()) _paintBorder(lens);
        }
        picture->setReplayGraphic(replaying);
        return;
    }
    SELECTION* selection = picture->viewSelection();
    // Lenses selected: one (mode 2) or several (mode 4).
    const std::int16_t mode = selection ? selection->viewMode() : SELECTION_NONE;
    if ((mode != SELECTION_LENSES && mode != SELECTION_MIXED) || !(selection->viewContentFlags() & SELECTION_HAS_LENS))
        return;
    if (viewInvertedFlag()) {
        if (theSession) theSession->showMessageBox(STR_BORDER_FILL_MASK_OUT, -1, 0);
        reportError(STATUS_SILENT, "", LOC_PERFORM);
        return;
    }
    SHOWN_REGIONS shown(picture->viewRegionLayer());
    if (statusFailed()) return;
    // Looking up the first lens may move the selection's cursors, so they are saved here and
    // restored after the paint.
    selection->pushCursors();
    if (LENS* lens = selection->viewFirstLens()) {
        INT_OBJECT* parent = viewParent();
        // The band code finds its shape through the parent, so the selected lens takes that place
        // for the paint. The real parent is put back even after a failure.
        setParent(lens);
        _paintBorder(lens);
        if (statusFailed()) openLevel();
        setParent(parent);
    }
    const bool failed = statusFailed();
    if (failed) openLevel();
    selection->popCursors();
    if (!failed && theSession) theSession->updateBeachBall();
}

// The box must be taken before the band is freed, because it reports the area that the op covers.
void BORDER_FILL_OP::updateSrcShape(GEOM_COMP*, BBOX* box) {
    ENGINE_ROUTINE;
    if (box) {
        std::int16_t soft = 0;
        std::int32_t a = 0, b = 0;
        viewRenderedBBox(*box, &soft, &a, &b);
        if (statusFailed()) openLevel();
    }
    _freeTempShape();
}

// The results are cleared first, so a failure or an op without a band yields an empty box and
// zeros. The values a and b stay 0 on every path.
void BORDER_FILL_OP::viewRenderedBBox(BBOX& box, std::int16_t* soft_edge, std::int32_t* a, std::int32_t* b) {
    ENGINE_ROUTINE;
    box = BBOX();
    if (soft_edge) *soft_edge = 0;
    if (a) *a = 0;
    if (b) *b = 0;
    FLOAT_BBOX gathered;
    bool any = false;
    const auto gather = [&](SHAPE_LIST* list) {
        if (!list || statusFailed()) return;
        FLOAT_BBOX part;
        list->viewBBox(part, 0, -1);
        if (statusFailed() || part.isEmpty()) return;
        if (any) gathered.expandToInclude(part);
        else gathered = part;
        any = true;
    };
    // With a rebuild due, the old shapes are measured before the build frees them, so the box
    // covers both states: an old band from 10 to 20 and a new one from 15 to 30 give 10 to 30.
    if (rebuild_) {
        gather(band_);
        for (SHAPE_LIST* list : per_shape_) gather(list);
    }
    _setTempShapeIfNeed();
    if (statusFailed()) return;
    gather(band_);
    for (SHAPE_LIST* list : per_shape_) gather(list);
    if (statusFailed() || !any) return;
    const float soft = static_cast<float>(viewSoftEdge());
    if (soft != 0.0f) {
        if (soft_edge) *soft_edge = static_cast<std::int16_t>(viewSoftEdge());
        // The soft edge spreads by its full width on all four sides.
        gathered = FLOAT_BBOX(gathered.top - soft, gathered.left - soft, gathered.right + soft, gathered.bottom + soft);
    }
    // The casts cut towards zero, and the extra pixel makes up for what is lost: a top of 10.7
    // becomes 9, a top of -3.6 becomes -4 and a bottom of 20.3 becomes 21.
    box = BBOX(static_cast<std::int32_t>(gathered.top) - 1, static_cast<std::int32_t>(gathered.left) - 1,
               static_cast<std::int32_t>(gathered.right) + 1, static_cast<std::int32_t>(gathered.bottom) + 1);
}

// ----- Copies

void BORDER_FILL_OP::copyParametersTo(BORDER_FILL_OP* other) {
    ENGINE_ROUTINE;
    if (!other || other == this) return;
    const ENTITY_TABLE_SUSPENSION suspended;
    // The other op keeps its own fill style. Its anchors then follow one of three ways: dropped if
    // this op has none, given this op's matrices if it has a list already, or else replaced by a
    // duplicate, so that each op deletes its own list.
    other->setParameters(viewInnerWidth(), viewOuterWidth(), viewCenterOffset(), viewSoftEdge(), other->viewFillStyle());
    SHAPE_LIST* anchors = viewAnchors();
    if (!anchors) {
        other->_releaseShapes();
    } else if (SHAPE_LIST* theirs = other->viewAnchors()) {
        theirs->copyMatrices(anchors, 0, -1);
    } else {
        SHAPE_LIST* copy = nullptr;
        Boolean is_new = FALSE;
        anchors->duplicate(&copy, viewCopyRasterMgr(), &is_new);
        if (statusFailed()) {
            openLevel();
            other->_releaseShapes();
            return;
        }
        other->setLinkAt(ANCHOR_LINK, copy);
    }
    if (statusFailed()) return;
    PAINT_OP::_copyTo(other);
}

void BORDER_FILL_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<BORDER_FILL_OP>(mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) BORDER_FILL_OP; },
                                [this](BORDER_FILL_OP* copy, Boolean) { copyParametersTo(copy); });
}

void BORDER_FILL_OP::copyTo(BRED_OP* other) {
    auto* border = dynamic_cast<BORDER_FILL_OP*>(other);
    // The cast alone would also accept a derived op such as the bevel fill; comparing the class
    // ids keeps the copy between ops of the same class.
    if (border && border->viewClassId() == viewClassId()) copyParametersTo(border);
}

// The anchors are compared by identity, so two ops holding separate lists differ even if the
// contents match.
Boolean BORDER_FILL_OP::isEquivalent(const BRED_OP* other) {
    const auto* border = dynamic_cast<const BORDER_FILL_OP*>(other);
    if (!border) return FALSE;
    if (border->viewOuterWidth() != viewOuterWidth() || border->viewInnerWidth() != viewInnerWidth() ||
        border->viewCenterOffset() != viewCenterOffset() || border->viewSoftEdge() != viewSoftEdge() ||
        border->viewFillStyle() != viewFillStyle() || border->viewAnchors() != viewAnchors())
        return FALSE;
    return PAINT_OP::isEquivalent(other);
}

Boolean BORDER_FILL_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    const BORDER_FILL_OP* a = nullptr;
    const BORDER_FILL_OP* b = nullptr;
    // The widths are about to change, so the band is dropped up front; that is why setWidths can
    // be used below without a comparison of the edges.
    _freeTempShape();
    if (PERS_OBJECT_FILE::viewKeyFrames(from, to, viewId(), &a, &b)) {
        // At t = 0 this gives the first key frame and at t = 1 the second; widths of 2 and 6 at t
        // = 0.25 give 3.
        const auto mix = [t](float x, float y) { return x + (y - x) * t; };
        setWidths(mix(a->viewInnerWidth(), b->viewInnerWidth()), mix(a->viewOuterWidth(), b->viewOuterWidth()),
                  mix(a->viewCenterOffset(), b->viewCenterOffset()));
        const float soft = mix(a->viewSoftEdge(), b->viewSoftEdge());
        // The clamp is needed because converting a float outside the target's range is undefined.
        // The fraction is cut off: 3 and 6 at t = 0.5 give 4.5, stored as 4.
        setBodyUInt16(SOFT_EDGE_OFFSET,
                      static_cast<std::uint16_t>(std::isfinite(soft) ? std::clamp(soft, 0.0f, 65535.0f) : 0.0f));
        changed = TRUE;
    }
    if (statusFailed()) return FALSE;
    const Boolean base = PAINT_OP::interpolateObjects(from, to, t);
    if (statusFailed()) return FALSE;
    return changed || base ? TRUE : FALSE;
}

// ----- Transforms

template <class FN>
void BORDER_FILL_OP::forPerShapeLists(int first, int last, FN fn) {
    // A negative last means to the end, and a last beyond the end is cut back: with three lists, 1
    // to 7 visits lists 1 and 2. Without lists the end is -1 and the loop does not run.
    const int end = last < 0 ? static_cast<int>(per_shape_.size()) - 1 : std::min(last, int(per_shape_.size()) - 1);
    for (int i = std::max(0, first); i <= end && !statusFailed(); ++i)
        if (per_shape_[std::size_t(i)]) fn(per_shape_[std::size_t(i)]);
}

// Applies one call to the anchors, the band and the per-shape lists. The anchors always take part,
// since they carry the transform over to a later rebuild; the cached shapes are skipped when a
// rebuild is due, as they will be thrown away. CALL may use first and last, which the macro
// declares.
#define BORDER_TRANSFORM(CALL)                                       \
    ENGINE_ROUTINE;                                                  \
    int first = 0, last = -1;                                        \
    _viewGCRange(&first, &last);                                     \
    if (SHAPE_LIST* anchors = viewAnchors()) anchors->CALL;          \
    if (!statusFailed() && !rebuild_ && band_) band_->CALL;          \
    if (!statusFailed() && !rebuild_)                                \
        forPerShapeLists(first, last, [&](SHAPE_LIST* list) { list->CALL; })

// Here only the anchors are transformed and the band is dropped, to be built again on next need.
// The order counts: a point at 10 scaled by 2 about 0 and then moved by 5 lands at 25, while
// moving first would give 30.
void BORDER_FILL_OP::scaleAndMove(float sx, float sy, const FLOAT_POINT& anchor, const FLOAT_POINT& offset) {
    ENGINE_ROUTINE;
    if (SHAPE_LIST* anchors = viewAnchors()) {
        anchors->scale(sx, sy, anchor, 0, -1);
        if (!statusFailed()) anchors->moveBy(offset.x, offset.y, 0, -1);
    }
    if (statusFailed()) return;
    _freeTempShape();
    scaleSoftEdge(sx, sy);
}

void BORDER_FILL_OP::moveBy(float dx, float dy) { BORDER_TRANSFORM(moveBy(dx, dy, first, last)); }

void BORDER_FILL_OP::scale(float sx, float sy, const FLOAT_POINT& anchor) {
    {
        // The macro declares locals and opens its own routine, so it sits in a block that ends
        // before the soft edge is scaled.
        BORDER_TRANSFORM(scale(sx, sy, anchor, first, last));
    }
    if (!statusFailed()) scaleSoftEdge(sx, sy);
}

void BORDER_FILL_OP::scale(float sx, float sy, const LONG_POINT& anchor) {
    // Goes through the virtual float version, so a derived override also serves whole-number
    // anchors.
    scale(sx, sy, FLOAT_POINT(static_cast<float>(anchor.x), static_cast<float>(anchor.y)));
}

void BORDER_FILL_OP::shear(float sx, float sy, const FLOAT_POINT& anchor) {
    BORDER_TRANSFORM(shear(sx, sy, anchor, first, last));
}

void BORDER_FILL_OP::shear(float sx, float sy, const LONG_POINT& anchor) {
    shear(sx, sy, FLOAT_POINT(static_cast<float>(anchor.x), static_cast<float>(anchor.y)));
}

void BORDER_FILL_OP::rotate(float angle, const FLOAT_POINT& anchor) {
    // The shape lists turn the other way round.
    BORDER_TRANSFORM(rotate(-angle, anchor, first, last));
}

void BORDER_FILL_OP::rotate(float angle, const LONG_POINT& anchor) {
    rotate(angle, FLOAT_POINT(static_cast<float>(anchor.x), static_cast<float>(anchor.y)));
}

void BORDER_FILL_OP::flip(float angle, const FLOAT_POINT& anchor) {
    BORDER_TRANSFORM(flip(angle, anchor, first, last));
}

void BORDER_FILL_OP::flip(float angle, const LONG_POINT& anchor) {
    flip(angle, FLOAT_POINT(static_cast<float>(anchor.x), static_cast<float>(anchor.y)));
}

void BORDER_FILL_OP::bilinear(const LONG_POINT& ul, const LONG_POINT& ur, const LONG_POINT& ll, const LONG_POINT& lr) {
    BORDER_TRANSFORM(bilinear(ul, ur, ll, lr, first, last));
}

void BORDER_FILL_OP::perspective(const float matrix[3][3]) {
    // This call takes no member range, so the anchors and the band are set as a whole even when
    // part of a composite is chosen; the range then only picks the per-shape lists.
    BORDER_TRANSFORM(setAllMatrices(matrix));
}

#undef BORDER_TRANSFORM

// Loading passes a file-backed ImplConstr to the constructor, which then keeps the stored widths.
// If memory runs out, the factory returns null instead of throwing.
void registerBorderFillOpClass() {
    PERS_CLASS_FACTORY::registerClass(BORDER_FILL_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) BORDER_FILL_OP(ic);
                                      });
    registerCachedObject("BorderFillOp", makeCachedObject<BORDER_FILL_OP>);
}
