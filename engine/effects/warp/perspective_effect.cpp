// PERSPECTIVE_EFFECT (the rules are in the header).
#include "engine/effects/warp/perspective_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Added to the inclusive right and bottom edges of the source store, so that the last column and
// row count with nearly their whole width.
constexpr float GROW = 0.9999999f;

std::int32_t truncTo32(float v) noexcept {
    // Only NaN differs from itself; it becomes 0, as the clamp would let it through to an
    // undefined cast.
    if (!(v == v)) return 0;
    // The limit is the largest float below 2^31, so the cast is defined for huge and infinite
    // values too.
    return static_cast<std::int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

bool finite3x3(const float m[3][3]) noexcept {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(m[r][c])) return false;
    return true;
}

}  // namespace

PERSPECTIVE_EFFECT::PERSPECTIVE_EFFECT(const ImplConstr& ic) : SPECIAL_TRANSFORM_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // Only a detached object with a body gets the defaults; an attached one keeps the values its
    // body holds. The defaults put the four corners on the unit box itself, in the order top left,
    // top right, bottom right, bottom left.
    if (statusFailed() || !viewBody() || isAttached()) return;
    setReferenceBox(FLOAT_BBOX(0.0f, 0.0f, 1.0f, 1.0f));
    setCorner(0, FLOAT_POINT(0.0f, 0.0f));
    setCorner(1, FLOAT_POINT(1.0f, 0.0f));
    setCorner(2, FLOAT_POINT(1.0f, 1.0f));
    setCorner(3, FLOAT_POINT(0.0f, 1.0f));
    setMode(1);
}

// The body holds the edges as top, left, right, bottom, the order the constructor takes them in;
// setReferenceBox must keep to it.
FLOAT_BBOX PERSPECTIVE_EFFECT::viewReferenceBox() const noexcept {
    return FLOAT_BBOX(viewBodyFloat(BOX_OFFSET), viewBodyFloat(BOX_OFFSET + 4), viewBodyFloat(BOX_OFFSET + 8),
                      viewBodyFloat(BOX_OFFSET + 12));
}

void PERSPECTIVE_EFFECT::setReferenceBox(const FLOAT_BBOX& box) noexcept {
    setBodyFloat(BOX_OFFSET, box.top);
    setBodyFloat(BOX_OFFSET + 4, box.left);
    setBodyFloat(BOX_OFFSET + 8, box.right);
    setBodyFloat(BOX_OFFSET + 12, box.bottom);
}

// A corner takes 12 bytes: the 16-bit flag at 0, x at 4 and y at 8. The index must be 0 to 3, as
// it is not checked here or in setCorner.
FLOAT_POINT PERSPECTIVE_EFFECT::viewCorner(int i) const noexcept {
    const std::size_t at = CORNER_OFFSET + 12 * static_cast<std::size_t>(i);
    FLOAT_POINT p(viewBodyFloat(at + 4), viewBodyFloat(at + 8));
    p.flag = viewBodyInt16(at);
    return p;
}

void PERSPECTIVE_EFFECT::setCorner(int i, const FLOAT_POINT& p) noexcept {
    const std::size_t at = CORNER_OFFSET + 12 * static_cast<std::size_t>(i);
    setBodyInt16(at, p.flag);
    setBodyFloat(at + 4, p.x);
    setBodyFloat(at + 8, p.y);
}

// Shortens one edge of the unit square evenly from both ends. Horizontal 20 moves the top corners
// to x = 0.2 and 0.8, and -20 does the same to the bottom edge. At 50 the two corners meet, and
// beyond that they cross.
void PERSPECTIVE_EFFECT::setAmount(std::int32_t percent, bool horizontal) noexcept {
    const float a = static_cast<float>(percent) / 100.0f;
    FLOAT_POINT c[4] = {FLOAT_POINT(0, 0), FLOAT_POINT(1, 0), FLOAT_POINT(1, 1), FLOAT_POINT(0, 1)};
    if (horizontal) {
        if (a >= 0.0f) {
            c[0].x = a;
            c[1].x = 1.0f - a;
        } else {
            c[2].x = 1.0f + a;
            c[3].x = -a;
        }
    } else if (a > 0.0f) {
        // Vertical amounts shorten the right edge when positive and the left edge when negative; 0
        // leaves the full square.
        c[1].y = a;
        c[2].y = 1.0f - a;
    } else if (a < 0.0f) {
        c[0].y = -a;
        c[3].y = 1.0f + a;
    }
    for (int i = 0; i < 4; ++i) setCorner(i, c[i]);
    setMode(horizontal ? 1 : 0);
}

void PERSPECTIVE_EFFECT::duplicate(EFFECT** copy) {
    duplicateEffectAs<PERSPECTIVE_EFFECT>(this, copy, DUPLICATE_LOCATION);
}

Boolean PERSPECTIVE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o =
        other && other->viewClassId() == CLASS_ID ? dynamic_cast<const PERSPECTIVE_EFFECT*>(other) : nullptr;
    if (!o) return FALSE;
    const FLOAT_BBOX a = viewReferenceBox(), b = o->viewReferenceBox();
    // Two empty reference boxes count as equal whatever numbers they hold. The corner flags are
    // not compared at all.
    if (!(a.isEmpty() && b.isEmpty()) &&
        (!sameFloat(a.top, b.top) || !sameFloat(a.left, b.left) || !sameFloat(a.right, b.right) ||
         !sameFloat(a.bottom, b.bottom)))
        return FALSE;
    for (int i = 0; i < 4; ++i) {
        const FLOAT_POINT p = viewCorner(i), q = o->viewCorner(i);
        if (!sameFloat(p.x, q.x) || !sameFloat(p.y, q.y)) return FALSE;
    }
    if (viewMode() != o->viewMode()) return FALSE;
    return SPECIAL_TRANSFORM_EFFECT::isEquivalent(other);
}

void PERSPECTIVE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<PERSPECTIVE_EFFECT*>(other) : nullptr;
    // A null effect, one of another class, or this effect itself is left alone.
    if (!o || o == this) return;
    o->setReferenceBox(viewReferenceBox());
    for (int i = 0; i < 4; ++i) o->setCorner(i, viewCorner(i));
    o->setMode(viewMode());
    copyTransformTo(o);
}

void PERSPECTIVE_EFFECT::setParams(const PERSPECTIVE_PARAMS& record) {
    setReferenceBox(record.box);
    for (int i = 0; i < 4; ++i) setCorner(i, record.corner[i]);
    setMode(record.mode);
    SPECIAL_TRANSFORM_EFFECT::setParams(record);
}

void PERSPECTIVE_EFFECT::viewParams(PERSPECTIVE_PARAMS& record) const {
    record.box = viewReferenceBox();
    for (int i = 0; i < 4; ++i) record.corner[i] = viewCorner(i);
    record.mode = viewMode();
}

// Prepares what _perform uses: the matrix from the processed box to the quadrilateral, the source
// region that lands in that box, and a work store over that region.
void PERSPECTIVE_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    dropWork();
    // _perform takes an identity matrix as nothing to do, so an early return below leaves the
    // effect idle instead of running with the matrix of the last pass.
    setIdentity3x3(matrix_);
    PIX_STORE* source = viewSourceStore();
    const BBOX b = processedBoxOf(box, whole);
    noteProcessed(b);
    if (!source || b.isEmpty()) return;
    // A reference box of no width or height (only a damaged file holds
    // one), or a box of one column or row, maps nothing.
    const FLOAT_BBOX r0 = viewReferenceBox();
    const float rw = r0.right - r0.left, rh = r0.bottom - r0.top;
    // The negated comparisons also catch NaN, which a plain test for <= 0 would let through.
    if (!(rw > 0.0f) || !(rh > 0.0f) || !std::isfinite(rw) || !std::isfinite(rh)) return;
    if (b.right <= b.left || b.bottom <= b.top) return;
    // The edges are inclusive, hence the + 1, and the difference is taken in 64 bits so that a
    // very wide box cannot overflow.
    const float w = static_cast<float>(std::int64_t{b.right} - b.left + 1);
    const float h = static_cast<float>(std::int64_t{b.bottom} - b.top + 1);
    float scale[3][3];
    setIdentity3x3(scale);
    // The corners are placed on pixel positions, not on pixel counts: for left 10 and right 109, w
    // is 100 and the factor 99, so a corner at x = 1 in a unit box lands on 109.
    scale[0][0] = (w - 1.0f) / rw;
    scale[1][1] = (h - 1.0f) / rh;
    scale[0][2] = static_cast<float>(b.left);
    scale[1][2] = static_cast<float>(b.top);
    FLOAT_POINT q[4];
    for (int i = 0; i < 4; ++i) q[i] = perspectiveMapPoint(scale, viewCorner(i));
    for (const FLOAT_POINT& p : q)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    float m[3][3];
    setIdentity3x3(m);
    const FLOAT_BBOX fbox(static_cast<float>(b.top), static_cast<float>(b.left), static_cast<float>(b.right),
                          static_cast<float>(b.bottom));
    // The last two corners are swapped on purpose: the call gets top left, top right, bottom left,
    // bottom right, while q runs round the quadrilateral.
    rectToQuad3x3(q[0], q[1], q[3], q[2], fbox, m);
    if (statusFailed()) {
        // A degenerate quadrilateral maps nothing.
        if (statusCode() == MATRIX_DEGENERATE_QUAD) clearError();
        return;
    }
    if (!finite3x3(m)) return;
    // True when the top and bottom edges differ in width, as after a horizontal amount. A vertical
    // amount keeps both widths equal and gives false. It decides below whether extra rows or extra
    // columns are read.
    const bool widened = !(std::fabs((q[0].x - q[1].x) - (q[3].x - q[2].x)) < 0.002f);
    float a[3][3];
    // The adjoint is the inverse up to a common factor, which the perspective division cancels, so
    // it serves to map the box back to its source without dividing by the determinant.
    adjoint3x3(m, a);
    auto& region = regionShape();
    region.reset(new (std::nothrow) TRANSFORM_QUAD);
    if (!region) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, SET_ATTRIBUTES_LOCATION);
        return;
    }
    const float l = fbox.left, t = fbox.top, rr = fbox.right + 0.001f, bb = fbox.bottom + 0.001f;
    region->corner[0] = FLOAT_POINT(l, t);
    region->corner[1] = FLOAT_POINT(rr, t);
    region->corner[2] = FLOAT_POINT(rr, bb);
    region->corner[3] = FLOAT_POINT(l, bb);
    // The corners go from the processed box to the source area that fills it. Where the
    // quadrilateral is narrower than the box, this area reaches beyond the box.
    region->map(a);
    if (!region->isFinite()) {
        region.reset();
        return;
    }
    // The matrix is stored only once the region is known to be finite; until then _perform would
    // see the identity.
    copy3x3(matrix_, m);
    FLOAT_BBOX fb = region->floatBox();
    // Clamped to the effect's own source store (the picture it replays on).
    BBOX sb;
    source->viewBBox(&sb);
    fb.top = std::max(fb.top, static_cast<float>(sb.top));
    fb.left = std::max(fb.left, static_cast<float>(sb.left));
    fb.right = std::min(fb.right, static_cast<float>(sb.right) + GROW);
    fb.bottom = std::min(fb.bottom, static_cast<float>(sb.bottom) + GROW);
    // Two spare rows or columns are added after the clamp, so the box may reach up to two pixels
    // past the store's edge.
    if (widened) {
        fb.bottom += 2.0f;
    } else {
        fb.right += 2.0f;
    }
    // The furthest the processed box reaches past the given box on one side: left edges 10 and 5
    // with the other edges equal give 5. An empty box has no meaningful edges and gives 0, and the
    // result is held to 16 bits.
    std::int32_t margin = std::max({box.left - b.left, box.top - b.top, b.right - box.right, b.bottom - box.bottom});
    if (box.isEmpty()) margin = 0;
    setMarginValue(static_cast<std::int16_t>(std::clamp<std::int32_t>(margin, INT16_MIN, INT16_MAX)));
    // The clamp can leave nothing when the source area lies outside the store.
    if (fb.isEmpty()) {
        region.reset();
        return;
    }
    // Rounds to the nearest whole size but never below 1: 12.6 gives 13 and 0.3 gives 1.
    const auto side = [](float v) {
        const std::int32_t n = truncTo32(v + 0.5f);
        return static_cast<std::uint32_t>(std::max(n, 1));
    };
    if (!makeWorkStore(fb, side(fb.right - fb.left), side(fb.bottom - fb.top), SET_ATTRIBUTES_LOCATION)) dropWork();
}

void PERSPECTIVE_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* work = viewWorkStore();
    auto& region = regionShape();
    // Needs the matrix, work store and region of a setAttributes call that went through. The
    // region is changed and then dropped here, so each pass needs its own setAttributes.
    if (isIdentity3x3(matrix_) || !work || !region) return;
    PIX_STORE* result = newScratch(SET_ATTRIBUTES_LOCATION);
    if (!result) return dropWork();
    const FLOAT_POINT origin = viewWorkOrigin();
    LONG_POINT o(truncTo32(origin.x), truncTo32(origin.y));
    o.flag = origin.flag;
    // Takes the source region forward again, so from here on it describes the destination.
    region->map(matrix_);
    if (!region->isFinite()) {
        freeScratch(result);
        return dropWork();
    }
    const FLOAT_BBOX t = region->floatBox();
    LONG_POINT mapped;
    // Warps the work store into result and gives back in mapped where the result lies. Until
    // result is adopted below, each failing path has to free it.
    work->perspectiveFrom(matrix_, result, o, mapped, t, FALSE);
    if (statusFailed()) {
        freeScratch(result);
        return dropWork();
    }
    // The work store's origin is sent through the same matrix, since limiting the result to the
    // shape's box needs it beside the mapped position.
    const FLOAT_POINT so = perspectiveMapPoint(matrix_, o);
    LONG_POINT s(truncTo32(so.x), truncTo32(so.y));
    s.flag = o.flag;
    const BBOX shape_box = region->box();
    limitStoreToShapeBox(result, shape_box, s, mapped);
    if (statusFailed()) {
        freeScratch(result);
        return dropWork();
    }
    const LONG_POINT land(shape_box.left, shape_box.top);
    region.reset();
    // From here the result is no longer freed through its own pointer; what is left to write and
    // free is reached through viewWorkStore.
    _adoptResultStore(result);
    if (statusFailed()) return dropWork();
    if (viewWorkStore()) {
        _updateByStore(land);
        PIX_STORE* done = viewWorkStore();
        // The effect lets go of the pointer before the store is freed, so it never holds a freed
        // store.
        setWorkStore(nullptr);
        freeScratch(done);
    }
}

Boolean PERSPECTIVE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    PERS_OBJECT* one = nullptr;
    PERS_OBJECT* two = nullptr;
    bool held = false;
    Boolean changed = FALSE;
    if (loadEffectVersions(first, second, viewId(), &one, &two, &held)) {
        const auto* k1 = dynamic_cast<const PERSPECTIVE_EFFECT*>(one);
        const auto* k2 = dynamic_cast<const PERSPECTIVE_EFFECT*>(two);
        if (!k1 || !k2) return FALSE;
        FLOAT_POINT p[4], q[4], c[4];
        for (int i = 0; i < 4; ++i) {
            p[i] = k1->viewCorner(i);
            q[i] = k2->viewCorner(i);
            // Starting from the present corners keeps the coordinates that the chosen branch below
            // does not set.
            c[i] = viewCorner(i);
        }
        bool xs = false, ys = false;
        for (int i = 0; i < 4; ++i) {
            if (!sameFloat(p[i].x, q[i].x)) xs = true;
            if (!sameFloat(p[i].y, q[i].y)) ys = true;
        }
        if (xs || ys) {
            // When corners differ in both x and y, only the x direction is interpolated.
            const bool h = xs;
            // Edge A: the top (horizontal) or left edge; edge B: the bottom
            // or right edge; each by its inset from the full side.
            const auto insetA = [h](const FLOAT_POINT* k) { return h ? k[0].x : k[0].y; };
            const auto insetB = [h](const FLOAT_POINT* k) { return h ? k[3].x : k[1].y; };
            const auto lengthA = [h](const FLOAT_POINT* k) { return h ? k[1].x - k[0].x : k[3].y - k[0].y; };
            const auto lengthB = [h](const FLOAT_POINT* k) { return h ? k[2].x - k[3].x : k[2].y - k[1].y; };
            const auto setA = [h, &c](float inset) {
                if (h) {
                    c[0].x = inset;
                    c[1].x = 1.0f - inset;
                } else {
                    c[0].y = inset;
                    c[3].y = 1.0f - inset;
                }
            };
            const auto setB = [h, &c](float inset) {
                if (h) {
                    c[3].x = inset;
                    c[2].x = 1.0f - inset;
                } else {
                    c[1].y = inset;
                    c[2].y = 1.0f - inset;
                }
            };
            float A1 = lengthA(p), B1 = lengthB(p), A2 = lengthA(q), B2 = lengthB(q);
            const float a1 = insetA(p), b1 = insetB(p), a2 = insetA(q), b2 = insetB(q);
            // A length of 1 means a full edge. If both edges are full in one version, the edge
            // that the other version shortens is marked as slightly short, so the same-edge
            // branches below pick it. From a full square to a top inset of 0.2, A1 becomes 0.998
            // and t = 0.5 sets an inset of 0.1. The insets are already taken, so the mark does not
            // shift them.
            if (A1 >= 1.0f && B1 >= 1.0f) {
                if (A2 >= 1.0f) {
                    B1 -= 0.002f;
                } else {
                    A1 -= 0.002f;
                }
            } else if (A2 >= 1.0f && B2 >= 1.0f) {
                if (A1 >= 1.0f) {
                    B2 -= 0.002f;
                } else {
                    A2 -= 0.002f;
                }
            }
            if (A1 < 1.0f && A2 < 1.0f) {
                setA(a1 + (a2 - a1) * t);
            } else if (B1 < 1.0f && B2 < 1.0f) {
                setB(b1 + (b2 - b1) * t);
            } else if (A1 >= 1.0f) {
                // The short edge changes from B to A: B is first let out to full, then A drawn in,
                // at one speed over the summed insets. With b1 = 0.2 and a2 = 0.3, t = 0.2 gives r
                // = 0.1 and leaves B at 0.1, while t = 0.6 gives r = 0.3 and sets A to 0.1.
                const float r = t * (b1 + a2);
                if (r <= b1) {
                    setB(b1 - r);
                } else {
                    setA(r - b1);
                    setB(0.0f);
                }
            } else {
                // The same movement the other way, from a short A to a short B.
                const float r = t * (a1 + b2);
                if (r <= a1) {
                    setA(a1 - r);
                } else {
                    setB(r - a1);
                    setA(0.0f);
                }
            }
            for (int i = 0; i < 4; ++i) setCorner(i, c[i]);
        }
        // Set once both versions are loaded, even when their corners are the same.
        changed = TRUE;
    }
    if (statusFailed() || !held) return FALSE;
    // The base interpolates its own fields from the same two versions, and a change in either part
    // counts.
    if (SPECIAL_TRANSFORM_EFFECT::interpolateObjects(first, second, t)) changed = TRUE;
    return statusFailed() ? FALSE : changed;
}

void registerPerspectiveEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<PERSPECTIVE_EFFECT>(); }
