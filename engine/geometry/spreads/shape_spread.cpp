/*
 * Grades opacity between a shape's outline and its inside, in one of two ways. An ordinary shape
 * spread compares a pixel's distance from the stored centre with the distance to the outline along
 * the same ray; a border spread looks the pixel up in a map of contour layers built from the outer
 * shape. _initForSpread prepares whichever applies, _computeCoeffsFor then turns a pixel into ramp
 * indices, and _releaseSpread drops the preparation. For circles indexRun and applySpreadOnMask
 * replace the ray query by a table. The spread owns copies of its shapes, and changes to them must
 * be followed by _updateGeometry, which refreshes the centre and box.
 */
#include "engine/geometry/spreads/shape_spread.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pixels_host.h"

namespace {

constexpr const char* LOC_SET_SHAPES = "SHAPE_SPREAD::setShapes( GEOM_COMP *, GEOM_COMP *, Boolean )";
constexpr const char* LOC_SET_SHAPE = "SHAPE_SPREAD::setShape( GEOM_COMP *, Boolean )";
constexpr const char* LOC_INIT = "SHAPE_SPREAD::_initForSpread( int sc_fact )";
constexpr const char* LOC_DUPLICATE = "SHAPE_SPREAD::duplicate( SPREAD **dup_spread_ptr_ptr )";

// The whole part of a distance; 0 for one that is not a number or too large.
std::int64_t wholeOf(double v) noexcept {
    // The bound lies below the int64 limit of about 9.22e18, so the cast is always defined. It
    // truncates toward zero: 7.9 gives 7.
    return std::isfinite(v) && std::fabs(v) < 4.0e18 ? static_cast<std::int64_t>(v) : 0;
}

// The largest radius the mask walk of a ray-free shape takes (its index
// table holds one byte per whole distance).
constexpr std::int64_t MAX_RAY_FREE_RADIUS = std::int64_t{1} << 22;

// The store is taken off the host's scratch list before it is deleted, so the host does not keep a
// pointer to a dead object. Null is accepted.
void discardScratch(PIX_STORE* store) noexcept {
    if (!store) return;
    if (PIXELS_HOST* host = pixelsHost()) host->removeScratchStore(store);
    delete store;
}

}  // namespace

SHAPE_SPREAD::SHAPE_SPREAD(std::int16_t type_of_source)
    : SPREAD(type_of_source, ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE)) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // The two keys are the ends of the ramp.
    setKeyCount(2);
    viewBody()[BORDER_OFFSET] = 0;
}

SHAPE_SPREAD::SHAPE_SPREAD(const ImplConstr& ic) : SPREAD(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed()) return;
    // An object being read from a file keeps the key count of its own body; a new one gets two
    // keys.
    if (!ic.file) setKeyCount(2);
}

SHAPE_SPREAD::~SHAPE_SPREAD() {
    dropContours();
    // The contour buffer belongs to this object in memory and goes in either case, but the linked
    // shapes of an unloaded spread are left alone.
    if (isUnloaded()) return;
    deleteShape(INNER_LINK);
    deleteShape(OUTER_LINK);
}

LONG_POINT SHAPE_SPREAD::viewCentre() const noexcept {
    LONG_POINT p(viewBodyInt32(CENTRE_OFFSET + 4), viewBodyInt32(CENTRE_OFFSET + 8));
    p.flag = viewBodyInt16(CENTRE_OFFSET);
    return p;
}

GEOM_COMP* SHAPE_SPREAD::viewInner() const noexcept {
    return dynamic_cast<GEOM_COMP*>(viewLinkSlot(INNER_LINK).object);
}

GEOM_COMP* SHAPE_SPREAD::viewOuter() const noexcept {
    return dynamic_cast<GEOM_COMP*>(viewLinkSlot(OUTER_LINK).object);
}

void SHAPE_SPREAD::deleteShape(int slot) noexcept {
    PERS_OBJECT* shape = viewLinkSlot(slot).object;
    if (!shape) return;
    // The link is cleared first, so nothing reached from the shape's destructor can find the dying
    // shape through this spread.
    setLinkAt(slot, nullptr);
    delete shape;
}

// Makes both copies before touching the links, so a failed duplicate leaves the old shapes in
// place. The same order lets a caller pass a shape this spread already owns, because it is copied
// before the old one is deleted. The caller keeps ownership of the shapes it passes; a null inner
// removes the stored inner shape.
void SHAPE_SPREAD::_setShapes(GEOM_COMP* inner, GEOM_COMP* outer, Boolean whole) {
    ENGINE_ROUTINE;
    GEOM_COMP* outer_copy = nullptr;
    GEOM_COMP* inner_copy = nullptr;
    {
        // The copies are new objects even inside a graph copy.
        ENTITY_TABLE_SUSPENSION suspended;
        OP_RASTER_MGR* mgr = nullptr;
        viewOpRasterMgr(&mgr);
        // Clears an earlier status, so that the checks below see just the failures of the two
        // duplicates.
        clearError();
        outer->duplicate(&outer_copy, mgr, nullptr);
        if (!statusFailed() && inner) inner->duplicate(&inner_copy, mgr, nullptr);
        if (statusFailed()) {
            delete outer_copy;
            delete inner_copy;
            return;
        }
    }
    deleteShape(INNER_LINK);
    deleteShape(OUTER_LINK);
    viewBody()[WHOLE_OFFSET] = whole ? 1 : 0;
    setLinkAt(OUTER_LINK, outer_copy);
    setLinkAt(INNER_LINK, inner_copy);
    _updateGeometry();
}

// Turns the spread into the ray kind: depth and border byte are reset once the shapes are in
// place. The outer shape is required and the inner one optional; the inner merely decides the
// error text when the outer is missing.
void SHAPE_SPREAD::setShapes(GEOM_COMP* inner, GEOM_COMP* outer, Boolean whole) {
    ENGINE_ROUTINE;
    if (!outer) {
        reportError(SHAPE_SPREAD_NO_SHAPE, inner ? "No outer shape." : "Both source shapes are absent.",
                    LOC_SET_SHAPES);
        return;
    }
    _setShapes(inner, outer, whole);
    if (statusFailed()) return;
    setBodyInt32(DEPTH_OFFSET, 0);
    viewBody()[BORDER_OFFSET] = 0;
}

void SHAPE_SPREAD::setShape(GEOM_COMP* outer, Boolean whole) {
    ENGINE_ROUTINE;
    if (!outer) {
        reportError(SHAPE_SPREAD_NO_SHAPE, "No outer shape.", LOC_SET_SHAPE);
        return;
    }
    _setShapes(nullptr, outer, whole);
    if (statusFailed()) return;
    setBodyInt32(DEPTH_OFFSET, 0);
    viewBody()[BORDER_OFFSET] = 0;
}

// A null outer keeps the present shapes and whole flag and changes just the border numbers. A
// given outer also drops the inner shape, which a border does not use. The depth is stored as
// passed.
void SHAPE_SPREAD::setBorder(GEOM_COMP* outer, int depth, int width, Boolean whole) {
    ENGINE_ROUTINE;
    if (outer) {
        _setShapes(nullptr, outer, whole);
        if (statusFailed()) return;
    }
    setBodyInt32(DEPTH_OFFSET, depth);
    viewBody()[BORDER_OFFSET] = 1;
    // The half-width is at least 1 for widths from 0 up: width 0 gives 1, width 5 gives 5 / 2 + 1
    // = 3. setBorderWidth must use the same formula.
    setBodyInt32(HALF_WIDTH_OFFSET, width / 2 + 1);
}

void SHAPE_SPREAD::setBorderWidth(int width) { setBodyInt32(HALF_WIDTH_OFFSET, width / 2 + 1); }

Boolean SHAPE_SPREAD::isBorderSpread() { return viewBody()[BORDER_OFFSET] ? TRUE : FALSE; }

// Recomputes what derives from the shapes: the centre, taken from the inner shape's centroid when
// there is one and otherwise from the outer's, and the outer box. Both queries finish before
// anything is stored, so a failure keeps the old values together. cx_, cy_ and outer_box_ are the
// copies that the per-pixel code reads. Without an outer shape nothing changes.
void SHAPE_SPREAD::_updateGeometry() {
    ENGINE_ROUTINE;
    GEOM_COMP* outer = viewOuter();
    if (!outer) return;
    GEOM_COMP* inner = viewInner();
    LONG_POINT c;
    (inner ? inner : outer)->viewCentroid(c);
    if (statusFailed()) return;
    BBOX box;
    outer->viewBBox(box);
    if (statusFailed()) return;
    outer_box_ = box;
    setBodyInt16(CENTRE_OFFSET, c.flag);
    setBodyInt32(CENTRE_OFFSET + 4, c.x);
    setBodyInt32(CENTRE_OFFSET + 8, c.y);
    cx_ = c.x;
    cy_ = c.y;
}

// A border spread covers its whole outer shape, so the answer is that shape's box joined with the
// incoming one. Other spreads, and an outer shape with an empty box, pass the incoming box
// through.
void SHAPE_SPREAD::viewSpreadBBox(const BBOX& in, BBOX* out) {
    ENGINE_ROUTINE;
    GEOM_COMP* outer = viewOuter();
    if (!isBorderSpread() || !outer) {
        *out = in;
        return;
    }
    BBOX box;
    outer->viewBBox(box);
    if (statusFailed()) return;
    if (box.isEmpty()) {
        *out = in;
        return;
    }
    if (!in.isEmpty()) box.expandToInclude(in);
    *out = box;
}

// Follows a change of the shape that the border belongs to: the outer shape is replaced by a copy
// while depth, half-width and whole flag stay. The copy is made before the old shape goes, so a
// failed duplicate changes nothing. Ray spreads ignore the call.
void SHAPE_SPREAD::updateShape(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    if (!isBorderSpread() || !shape) return;
    GEOM_COMP* copy = nullptr;
    {
        ENTITY_TABLE_SUSPENSION suspended;
        OP_RASTER_MGR* mgr = nullptr;
        viewOpRasterMgr(&mgr);
        clearError();
        shape->duplicate(&copy, mgr, nullptr);
        if (statusFailed()) {
            delete copy;
            return;
        }
    }
    deleteShape(OUTER_LINK);
    setLinkAt(OUTER_LINK, copy);
    _updateGeometry();
}

void SHAPE_SPREAD::viewGCIdx(std::int16_t* a, std::int16_t* b) {
    // Without an outer shape both answers are -1. Either output pointer may be null.
    std::int16_t s = -1, e = -1;
    if (GEOM_COMP* outer = viewOuter()) outer->viewGCIdx(s, e);
    if (a) *a = s;
    if (b) *b = e;
}

void SHAPE_SPREAD::setGCIdx(std::int16_t a, std::int16_t b) {
    if (GEOM_COMP* outer = viewOuter()) outer->setGCIdx(a, b);
}

// ---------------------------------------------------------------------------
// Transforms

template <class F, class U>
void SHAPE_SPREAD::transformShapes(F f, U undo) {
    // Applies f to the inner shape and then to the outer one. When the outer fails, undo is run on
    // the already changed inner shape, so that the two do not drift apart. The centre and box are
    // refreshed after success only.
    ENGINE_ROUTINE;
    GEOM_COMP* inner = viewInner();
    GEOM_COMP* outer = viewOuter();
    if (inner) {
        f(inner);
        if (statusFailed()) return;
    }
    if (outer) {
        f(outer);
        if (statusFailed()) {
            if (inner) {
                openLevel();
                undo(inner);
            }
            return;
        }
    }
    _updateGeometry();
}

void SHAPE_SPREAD::moveBy(const FLOAT_POINT& offset) {
    FLOAT_POINT back(-offset.x, -offset.y);
    transformShapes([&](GEOM_COMP* s) { s->moveBy(offset); }, [&](GEOM_COMP* s) { s->moveBy(back); });
}

void SHAPE_SPREAD::rotate(float angle, const FLOAT_POINT& centre) {
    transformShapes([&](GEOM_COMP* s) { s->rotate(angle, centre); },
                    [&](GEOM_COMP* s) { s->rotate(-angle, centre); });
}

void SHAPE_SPREAD::flip(float angle, const FLOAT_POINT& centre) {
    transformShapes([&](GEOM_COMP* s) { s->flip(angle, centre); }, [&](GEOM_COMP* s) { s->flip(-angle, centre); });
}

void SHAPE_SPREAD::shear(float shx, float shy, const FLOAT_POINT& centre, float*) {
    transformShapes([&](GEOM_COMP* s) { s->shear(shx, shy, centre); },
                    [&](GEOM_COMP* s) { s->shear(-shx, -shy, centre); });
}

void SHAPE_SPREAD::bilinear(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& c, const LONG_POINT& d) {
    transformShapes([&](GEOM_COMP* s) { s->bilinear(a, b, c, d); }, [](GEOM_COMP*) {});
}

void SHAPE_SPREAD::perspective(const float matrix[9], float*) {
    // The nine values are taken row by row, so matrix[5] becomes m[1][2].
    const float m[3][3] = {{matrix[0], matrix[1], matrix[2]},
                           {matrix[3], matrix[4], matrix[5]},
                           {matrix[6], matrix[7], matrix[8]}};
    transformShapes([&](GEOM_COMP* s) { s->perspective(m, nullptr, nullptr, nullptr, nullptr, BBOX()); },
                    [](GEOM_COMP*) {});
}

void SHAPE_SPREAD::scale(float sx, float sy, const FLOAT_POINT& centre) {
    ENGINE_ROUTINE;
    if (sx == 1.0f && sy == 1.0f) return;
    GEOM_COMP* inner = viewInner();
    GEOM_COMP* outer = viewOuter();
    if (inner) {
        inner->scale(sx, sy, centre);
        if (statusFailed()) return;
    }
    if (outer) {
        outer->scale(sx, sy, centre);
        if (statusFailed()) {
            if (inner) {
                openLevel();
                inner->scale(1.0f / sx, 1.0f / sy, centre);
            }
            return;
        }
    }
    // The depth follows only when both factors grow or both shrink, and then by the one nearer to
    // 1: factors 2 and 3 give 2, while 0.5 and 0.8 give 0.8. Mixed factors such as 2 and 0.5 leave
    // the depth alone.
    float f = 1.0f;
    if (sx > 1.0f && sy > 1.0f)
        f = std::min(sx, sy);
    else if (sx < 1.0f && sy < 1.0f)
        f = std::max(sx, sy);
    const std::int32_t depth = viewDepth();
    if (f != 1.0f && depth != 0) {
        // Adding 0.51 before the truncating cast rounds to the nearest whole depth, halves going
        // up: 5 * 1.5 + 0.51 = 8.01 gives 8. The negated comparison sends NaN to 0, and the upper
        // bound is applied before the cast, which would be undefined for a value out of range.
        const float scaled = static_cast<float>(depth) * f + 0.51f;
        std::int32_t d = !(scaled > -1.0e9f) ? 0 : scaled > static_cast<float>(MAX_SCALED_DEPTH)
                                                       ? MAX_SCALED_DEPTH
                                                       : static_cast<std::int32_t>(scaled);
        setBodyInt32(DEPTH_OFFSET, d);
    }
    _updateGeometry();
}

// ---------------------------------------------------------------------------
// Copies and key frames

void SHAPE_SPREAD::duplicate(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) {
    duplicateAs<SHAPE_SPREAD>(out, mgr, is_new, LOC_DUPLICATE);
}

void SHAPE_SPREAD::_copyTo(SPREAD* other) {
    ENGINE_ROUTINE;
    SPREAD::_copyTo(other);
    auto* o = dynamic_cast<SHAPE_SPREAD*>(other);
    if (!o) return;
    OP_RASTER_MGR* mgr = nullptr;
    o->viewOpRasterMgr(&mgr);
    clearError();
    if (GEOM_COMP* inner = viewInner()) {
        GEOM_COMP* copy = nullptr;
        inner->duplicate(&copy, mgr, nullptr);
        if (statusFailed()) return;
        // The entity table is not suspended here, so inside a graph copy the duplicate may be an
        // object that the target already links. Deleting the old link unchecked would then destroy
        // the very shape being installed. The outer shape below needs the same check.
        if (o->viewInner() != copy) {
            o->deleteShape(INNER_LINK);
            o->setLinkAt(INNER_LINK, copy);
        }
    }
    if (GEOM_COMP* outer = viewOuter()) {
        GEOM_COMP* theirs = o->viewOuter();
        // When the target already has an outer shape of the same class and kind, its contents are
        // overwritten in place, which keeps that object and pointers to it valid. Otherwise it is
        // replaced by a duplicate.
        if (theirs && theirs->viewClassId() == outer->viewClassId() && theirs->viewKind() == outer->viewKind()) {
            outer->copyTo(theirs);
        } else {
            GEOM_COMP* copy = nullptr;
            outer->duplicate(&copy, mgr, nullptr);
            if (statusFailed()) return;
            if (theirs != copy) {
                o->deleteShape(OUTER_LINK);
                o->setLinkAt(OUTER_LINK, copy);
            }
        }
        if (statusFailed()) return;
    }
    o->viewBody()[WHOLE_OFFSET] = viewBody()[WHOLE_OFFSET];
    o->setBodyInt32(HALF_WIDTH_OFFSET, viewHalfWidth());
    const LONG_POINT c = viewCentre();
    o->setBodyInt16(CENTRE_OFFSET, c.flag);
    o->setBodyInt32(CENTRE_OFFSET + 4, c.x);
    o->setBodyInt32(CENTRE_OFFSET + 8, c.y);
    o->setBodyInt32(DEPTH_OFFSET, viewDepth());
    o->viewBody()[BORDER_OFFSET] = viewBody()[BORDER_OFFSET];
    // Refreshes the target's cached centre and box. With an outer shape this also recomputes the
    // centre copied above; without one the copied centre stands. The contour map is not copied
    // here, so the target needs its own initForSpread.
    o->_updateGeometry();
}

// Mixes the spread's own numbers first, then the inner and outer shapes, then the base part. The
// result is TRUE as soon as one of them changed, and FALSE on failure even if earlier parts were
// already mixed.
Boolean SHAPE_SPREAD::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    const SHAPE_SPREAD* a = nullptr;
    const SHAPE_SPREAD* b = nullptr;
    if (PERS_OBJECT_FILE::viewKeyFrames<SHAPE_SPREAD>(from, to, viewId(), &a, &b)) {
        // Depths and widths of a border and of a ray spread do not compare, so the numbers are
        // mixed only if both key frames agree on the whole and border flags. Otherwise the present
        // numbers stay, though the spread still counts as changed.
        if (a->viewBody()[WHOLE_OFFSET] == b->viewBody()[WHOLE_OFFSET] &&
            a->viewBody()[BORDER_OFFSET] == b->viewBody()[BORDER_OFFSET]) {
            auto mix = [t](std::int32_t x, std::int32_t y) {
                // The step is truncated toward the starting value: from 10 to 20 at t = 0.37 gives
                // 13, and from 20 to 10 gives 17. A step that is not finite or too large for the
                // cast leaves the starting value.
                const float v = static_cast<float>(y - x) * t;
                return x + (std::isfinite(v) && std::fabs(v) < 2.0e9f ? static_cast<std::int32_t>(v) : 0);
            };
            setBodyInt32(DEPTH_OFFSET, mix(a->viewDepth(), b->viewDepth()));
            setBodyInt32(HALF_WIDTH_OFFSET, mix(a->viewHalfWidth(), b->viewHalfWidth()));
            const LONG_POINT ca = a->viewCentre(), cb = b->viewCentre();
            setBodyInt32(CENTRE_OFFSET + 4, mix(ca.x, cb.x));
            setBodyInt32(CENTRE_OFFSET + 8, mix(ca.y, cb.y));
        }
        changed = TRUE;
    }
    if (statusFailed()) return FALSE;
    if (GEOM_COMP* inner = viewInner()) {
        if (inner->interpolate(from, to, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    if (GEOM_COMP* outer = viewOuter()) {
        if (outer->interpolate(from, to, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    if (SPREAD::interpolateObjects(from, to, t)) changed = TRUE;
    if (statusFailed()) return FALSE;
    return changed;
}

// ---------------------------------------------------------------------------
// Preparation and evaluation

void SHAPE_SPREAD::dropContours() noexcept {
    contours_.clear();
    // clear alone keeps the capacity; this asks for the memory of a possibly large map to be given
    // back.
    contours_.shrink_to_fit();
    contour_box_ = BBOX();
    // A depth of 0 makes _computeCoeffsFor answer index 0 for a border without contours.
    deepest_ = 0;
}

void SHAPE_SPREAD::_releaseSpread() {
    dropContours();
    ray_shape_ = nullptr;
    ray_index_.clear();
    // The flag pairs the release with a completed preparation, so a second call does not release
    // the shapes again.
    if (intersecting_) {
        if (GEOM_COMP* outer = viewOuter()) outer->releaseIntersection();
        if (GEOM_COMP* inner = viewInner()) inner->releaseIntersection();
        intersecting_ = false;
    }
}

// Starts by releasing, so it may be called again after a change without stacking preparations. A
// ray spread has its shapes prepared for rays from the stored centre; a border spread gets its
// contour map. Without an outer shape nothing is prepared and no error is reported.
void SHAPE_SPREAD::_initForSpread(int sc_fact) {
    ENGINE_ROUTINE;
    _releaseSpread();
    GEOM_COMP* outer = viewOuter();
    if (!outer) return;
    if (!isBorderSpread()) {
        const LONG_POINT centre = viewCentre();
        outer->initForIntersection(centre);
        if (statusFailed()) return;
        if (GEOM_COMP* inner = viewInner()) inner->initForIntersection(centre);
        if (statusFailed()) return;
        intersecting_ = true;
        _updateGeometry();
        if (statusFailed()) return;
        noteRayFreeRadius(outer, centre);
        return;
    }
    buildContours(sc_fact < 1 ? 1 : sc_fact);
    if (statusFailed()) return;
    _updateGeometry();
}

// Builds one byte per pixel telling how many contour layers deep it lies in the outer shape grown
// by the half-width. First a mask is obtained, then the box around it, then the layers are drawn
// into a scratch store and copied to contours_. Where it returns early, contours_ stays empty and
// deepest_ stays 0.
void SHAPE_SPREAD::buildContours(int sc_fact) {
    ENGINE_ROUTINE;
    GEOM_COMP* outer = viewOuter();
    const std::int32_t h = std::clamp(viewHalfWidth(), 0, PIX_MAP::MAX_MORPHOLOGY_COUNT);
    // The mask: the outer mask itself, or a copy grown by the half-width, or
    // the outer shape rendered.
    PIX_MAP* mask = dynamic_cast<PIX_MAP*>(outer);
    std::unique_ptr<PIX_MAP> made;
    if (mask && outer->viewKind() == GEOM_KIND_MASK) {
        // The growth must happen on a copy, since expandBy would otherwise alter the shape that
        // the spread stores.
        if (h >= 1) {
            GEOM_COMP* copy = nullptr;
            ENTITY_TABLE_SUSPENSION suspended;
            mask->duplicate(&copy, nullptr, nullptr);
            if (statusFailed()) return;
            made.reset(dynamic_cast<PIX_MAP*>(copy));
            if (!made) {
                delete copy;
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
                return;
            }
            made->expandBy(h);
            if (statusFailed()) return;
            mask = made.get();
        }
    } else {
        std::unique_ptr<FILL_INTERP> fill(new (std::nothrow) FILL_INTERP);
        // A fill object that exists but failed to construct is treated like a failed allocation:
        // it is dropped, and code 1 is reported in place of its own status.
        if (fill && statusFailed()) {
            fill.reset();
            clearError();
        }
        if (!fill) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
            return;
        }
        made.reset(PIX_MAP::create(nullptr, LOC_INIT));
        if (!made) return;
        made->add(fill.get(), outer);
        if (statusFailed()) return;
        if (h >= 1) made->expandBy(h);
        if (statusFailed()) return;
        mask = made.get();
    }
    BBOX box;
    outer->viewBBox(box);
    if (statusFailed()) return;
    if (box.isEmpty()) return;
    // The box grows by half-width plus sc_fact - 1 at the top and left, and by that much less at
    // the bottom and right. The two add up to twice the half-width, so sc_fact shifts the box
    // without changing its size: 100 to 199 with h = 3 and sc_fact = 4 becomes 94 to 199.
    const std::int64_t grow_out = std::int64_t{h} + sc_fact - 1;
    const std::int64_t grow_in = std::int64_t{h} - (sc_fact - 1);
    const std::int64_t top = box.top - grow_out, left = box.left - grow_out;
    const std::int64_t bottom = box.bottom + grow_in, right = box.right + grow_in;
    // Sides of 2^20 or more are refused without an error and leave the spread without contours.
    // The 64-bit sums above keep this test meaningful near the coordinate limits, and the casts
    // that follow rely on it.
    if (right < left || bottom < top || right - left >= (1 << 20) || bottom - top >= (1 << 20)) return;
    const BBOX cbox(static_cast<std::int32_t>(top), static_cast<std::int32_t>(left), static_cast<std::int32_t>(right),
                    static_cast<std::int32_t>(bottom));
    PIX_STORE* store = nullptr;
    if (PIXELS_HOST* host = pixelsHost()) host->newScratchStore(&store);
    if (statusFailed()) return;
    if (!store) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INIT);
        return;
    }
    store->createBlank(static_cast<std::uint32_t>(cbox.viewWidth()), static_cast<std::uint32_t>(cbox.viewHeight()),
                       GRAY8, 128, 128, 0);
    std::int32_t layers = 0;
    // Layers are counted from the grown outline, so the half-width is added to the depth: depth 11
    // with h = 3 asks for 14 layers. A limit of 0 is passed on only for a whole shape; a border
    // whose sum is not positive asks for one layer.
    const std::int64_t limit64 = isWhole() ? 0 : std::int64_t{viewDepth()} + h;
    const std::int32_t limit = static_cast<std::int32_t>(std::clamp<std::int64_t>(limit64, 0, 1 << 20));
    if (!statusFailed()) mask->loadContours(store, cbox, isWhole() || limit > 0 ? limit : 1, &layers);
    char* bytes = nullptr;
    if (!statusFailed()) {
        const BBOX all(0, 0, cbox.viewWidth() - 1, cbox.viewHeight() - 1);
        store->viewPixelBuffer(GRAY8, all, &bytes, TRUE, FALSE);
    }
    if (!statusFailed() && bytes) {
        const std::size_t n = static_cast<std::size_t>(cbox.viewWidth()) * static_cast<std::size_t>(cbox.viewHeight());
        // The buffer belongs to the store, so its bytes are copied out before it is freed and the
        // store discarded.
        contours_.assign(reinterpret_cast<std::uint8_t*>(bytes), reinterpret_cast<std::uint8_t*>(bytes) + n);
        store->freeBuffer(bytes);
        contour_box_ = cbox;
        // Takes off the layers added by the growth, leaving the number of bands inside the
        // original outline: 14 layers with h = 3 give 11.
        deepest_ = layers - h;
    }
    // Reached after success and failure alike once the store exists; the steps above skip
    // themselves on a failed status instead of returning, so the store is not leaked.
    discardScratch(store);
}

// Turns one pixel into ramp indices from 0 to 255. The border branch sets both ramp_index_ and
// second_index_; the ray branch sets only ramp_index_. initForSpread must have run, since the
// contours and the shapes' ray preparation are read here.
void SHAPE_SPREAD::_computeCoeffsFor(long x, long y) {
    ENGINE_ROUTINE;
    if (isBorderSpread()) {
        const std::int32_t m = deepest_;
        const std::int32_t h = viewHalfWidth();
        // With one band or none there is nothing to grade, and the divisions by m - 1 below would
        // divide by zero.
        if (m <= 1) {
            ramp_index_ = 0;
            second_index_ = m == 1 ? 255 : 0;
            return;
        }
        // Pixels outside the contour box lie outside the grown mask.
        const long xr = x - contour_box_.left;
        const long yr = y - contour_box_.top;
        int b = 0;
        if (xr >= 0 && yr >= 0 && xr < contour_box_.viewWidth() && yr < contour_box_.viewHeight() &&
            !contours_.empty())
            b = contours_[static_cast<std::size_t>(yr) * static_cast<std::size_t>(contour_box_.viewWidth()) +
                          static_cast<std::size_t>(xr)];
        if (b == 0) {
            ramp_index_ = 0;
            second_index_ = 0;
            return;
        }
        // Band 1 is the outermost inside the original outline; lower values lie in the margin
        // added by the half-width and get the same full ramp index.
        const std::int64_t band = std::int64_t{b} - h;
        if (band <= 0 || band == 1) {
            ramp_index_ = 255;
            second_index_ = 0;
            return;
        }
        const std::int64_t clamped = std::min<std::int64_t>(band, m);
        // With m = 11 and band 5 the indices are 6 * 255 / 10 = 153 and 4 * 255 / 10 = 102. Both
        // truncate, so their sum can be 254 rather than 255. Bands deeper than m are held at m,
        // giving 0 and 255.
        ramp_index_ = static_cast<int>((m - clamped) * 255 / (m - 1));
        second_index_ = static_cast<int>((clamped - 1) * 255 / (m - 1));
        return;
    }
    // Set first, so that the early returns below all leave index 0, the value at and beyond the
    // outline.
    ramp_index_ = 0;
    GEOM_COMP* outer = viewOuter();
    if (!outer || !(outer_box_.left < x && x < outer_box_.right && outer_box_.top < y && y < outer_box_.bottom))
        return;
    // The ray from the centre through the pixel. A ray the routine answers
    // without a crossing (an axis-parallel ray on a rectilinear shape) gives
    // its denominator in x; a ray that meets no outline gives 0.
    FLOAT_POINT hit(0.0f, 0.0f);
    Boolean found = FALSE;
    outer->viewIntersection(LONG_POINT(cx_, cy_), LONG_POINT(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)),
                            hit, found);
    if (statusFailed()) {
        // A ray that meets no outline is an ordinary outcome here: its status is cleared so that
        // the walk goes on. Other failures stay reported.
        if (statusCode() != POLYSTR_NO_INTERSECTING_LINE) return;
        clearError();
        return;
    }
    const auto whole = wholeOf;
    const double dx = static_cast<double>(x - cx_), dy = static_cast<double>(y - cy_);
    const std::int64_t d = whole(std::sqrt(dx * dx + dy * dy));
    std::int64_t r = 0;
    if (found) {
        // The crossing is cut to whole coordinates before its distance is taken, and the distance
        // is cut again.
        const std::int64_t hx = whole(hit.x), hy = whole(hit.y);
        const double rx = static_cast<double>(cx_ - hx), ry = static_cast<double>(cy_ - hy);
        r = whole(std::sqrt(rx * rx + ry * ry));
    } else {
        r = whole(hit.x);
    }
    // Guards the division below, and covers a crossing that falls on the centre itself.
    if (r <= 0) return;
    // The index falls from 255 at the centre to 0 at the outline: r = 100 and d = 25 give 75 * 255
    // / 100 = 191. noteRayFreeRadius fills its table with the same formula, and the two must stay
    // equal.
    ramp_index_ = d >= r ? 0 : static_cast<int>((r - d) * 255 / r);
}

void SHAPE_SPREAD::noteRayFreeRadius(GEOM_COMP* outer, const LONG_POINT& centre) {
    ENGINE_ROUTINE;
    ray_shape_ = nullptr;
    ray_index_.clear();
    // A curve recognised as a circle when it was prepared answers every ray
    // with the radius it took then, without a crossing: asked once here.
    if (!dynamic_cast<POLYCUR*>(outer) || !outer->isCircle()) return;
    FLOAT_POINT hit(0.0f, 0.0f);
    Boolean found = FALSE;
    // The centre serves as both ends of the ray, since the direction does not matter for a circle;
    // the radius comes back in hit.x with found FALSE.
    outer->viewIntersection(centre, centre, hit, found);
    if (statusFailed()) return;
    const std::int64_t r = wholeOf(hit.x);
    if (found || r <= 0 || r > MAX_RAY_FREE_RADIUS) return;
    ray_radius_ = r;
    ray_index_.resize(static_cast<std::size_t>(r));
    for (std::int64_t d = 0; d < r; ++d) ray_index_[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>((r - d) * 255 / r);
    // Set last: a non-null ray_shape_ tells the fast paths that radius and table are complete, so
    // each early return above leaves them switched off.
    ray_shape_ = outer;
}

// Writes the ramp indices of n pixels, step apart, from the circle's table. It falls back to the
// base when no circle is noted, when the outer shape was replaced since the preparation, or when
// the step is out of range. The step bound of 2^30 keeps i * step within 64 bits for any n.
void SHAPE_SPREAD::indexRun(long x, long y, long step, std::int32_t n, std::uint8_t* out) {
    if (!ray_shape_ || ray_shape_ != viewOuter() || isBorderSpread() || step < 0 || step > 0x40000000L) {
        SPREAD::indexRun(x, y, step, n, out);
        return;
    }
    const std::int64_t r = ray_radius_;
    const std::uint8_t* index = ray_index_.data();
    const std::int64_t inside_left = std::int64_t{outer_box_.left} + 1;
    const std::int64_t inside_right = std::int64_t{outer_box_.right} - 1;
    const std::int64_t dy = std::int64_t{y} - cy_;
    // When the row is at least the radius away from the centre, no pixel of it can be nearer than
    // that, so the whole run is 0.
    const bool row_inside = outer_box_.top < y && y < outer_box_.bottom && dy > -r && dy < r;
    const double ddy = static_cast<double>(dy);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int64_t px = std::int64_t{x} + std::int64_t{i} * step;
        std::uint8_t v = 0;
        if (row_inside && px >= inside_left && px <= inside_right) {
            const double dx = static_cast<double>(px - cx_);
            const std::int64_t d = wholeOf(std::sqrt(dx * dx + ddy * ddy));
            v = d < r ? index[d] : 0;
        }
        out[i] = v;
    }
}

// Scales the mask by the ramp for a prepared circle without asking for a ray per pixel. Each row
// is split into a middle run that may lie inside the radius and the two sides, which take the
// ramp's end value. The ramp table must already be filled; other shapes go through the base.
void SHAPE_SPREAD::applySpreadOnMask(Otype kind, std::uint8_t* mask, const BBOX& box, unsigned* step) {
    if (!ray_shape_ || ray_shape_ != viewOuter() || isBorderSpread()) {
        SPREAD::applySpreadOnMask(kind, mask, box, step);
        return;
    }
    if (!mask || box.isEmpty()) return;
    const unsigned s = step && *step > 0 ? *step : 1;
    step_ = s;
    const std::int64_t columns = (std::int64_t{box.right} - box.left + s) / s;
    const std::int64_t rows = (std::int64_t{box.bottom} - box.top + s) / s;
    std::uint16_t ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = table_[i][0];
    // Index 0 stands for pixels at or beyond the radius, so this factor serves both sides of each
    // row.
    const unsigned end_value = ramp[0];
    const std::int64_t r = ray_radius_;
    const std::uint8_t* index = ray_index_.data();
    // Columns whose x lies strictly inside the outer box.
    const std::int64_t inside_left = std::int64_t{outer_box_.left} + 1;
    const std::int64_t inside_right = std::int64_t{outer_box_.right} - 1;
    for (std::int64_t row_no = 0; row_no < rows; ++row_no) {
        std::uint8_t* row = mask + static_cast<std::size_t>(row_no) * static_cast<std::size_t>(columns);
        const std::int64_t y = box.top + row_no * s;
        const std::int64_t dy = y - cy_;
        // The run that may lie nearer the centre than the radius: outside
        // it the whole distance is at least the radius, and the index 0.
        std::int64_t first = 0, last = -1;
        if (outer_box_.top < y && y < outer_box_.bottom && dy > -r && dy < r) {
            // Half the chord of the circle in this row, plus 1 to make up for the truncation: r =
            // 100 and dy = 60 give 81. The run may therefore include a pixel too many, which the
            // test against r below sorts out.
            const std::int64_t reach = static_cast<std::int64_t>(std::sqrt(static_cast<double>(r * r - dy * dy))) + 1;
            const std::int64_t lo = std::max(inside_left, cx_ - reach) - box.left;
            const std::int64_t hi = std::min(inside_right, cx_ + reach) - box.left;
            // Converts pixel offsets to sample columns, rounding the start up and the end down:
            // with s = 4, offsets 10 to 30 become columns 3 to 7. A negative end is handled apart,
            // because division truncates toward zero and would turn -1 into column 0.
            first = lo <= 0 ? 0 : (lo + s - 1) / s;
            last = hi < 0 ? -1 : std::min(hi / s, columns - 1);
        }
        // For an empty run the bounds are set so that the first loop covers the row exactly once
        // and the other two do nothing. Without this, a run starting right of the box would send
        // the first loop past the end of the row.
        if (last < first) {
            first = columns;
            last = columns - 1;
        }
        for (std::int64_t c = 0; c < first; ++c) row[c] = static_cast<std::uint8_t>(end_value * row[c] / 255u);
        const double ddy = static_cast<double>(dy);
        for (std::int64_t c = first; c <= last; ++c) {
            const unsigned m = row[c];
            if (m == 0) continue;
            const double dx = static_cast<double>(box.left + c * s - cx_);
            const std::int64_t d = wholeOf(std::sqrt(dx * dx + ddy * ddy));
            row[c] = static_cast<std::uint8_t>(ramp[d < r ? index[d] : 0] * m / 255u);
        }
        for (std::int64_t c = last + 1; c < columns; ++c) row[c] = static_cast<std::uint8_t>(end_value * row[c] / 255u);
    }
}
