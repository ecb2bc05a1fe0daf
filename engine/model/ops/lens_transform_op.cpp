// LENS_TRANSFORM_EFFECT_OP: the data, the matrix and its changes, copies and
// the source shape (the protocol is in the header; rendering is in
// lens_transform_render.cpp).
#include "engine/model/ops/lens_transform_op.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/shapes/polypoint.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// These location strings go to reportError, either directly or through ensureCarrier, so a failure
// names the public method that was asked rather than the helper in which it arose.
constexpr const char* LOC_MOVE = "LENS_TRANSFORM_EFFECT_OP::moveBy( long x_disp, long y_disp )";
constexpr const char* LOC_SCALE = "LENS_TRANSFORM_EFFECT_OP::scale( float, float, const FLOAT_POINT& )";
constexpr const char* LOC_SCALE_OFFSET = "LENS_TRANSFORM_EFFECT_OP::scaleAndOffset( float, float, const FLOAT_POINT& )";
constexpr const char* LOC_SHEAR =
    "LENS_TRANSFORM_EFFECT_OP::shear( float x_factor, float y_factor, const LONG_POINT& anchor_point )";
constexpr const char* LOC_ROTATE = "LENS_TRANSFORM_EFFECT_OP::rotate( float rotate_angle, const FLOAT_POINT& anchor_point )";
constexpr const char* LOC_FLIP = "LENS_TRANSFORM_EFFECT_OP::flip( float flip_angle, const LONG_POINT& anchor_point )";
constexpr const char* LOC_PERSPECTIVE = "LENS_TRANSFORM_EFFECT_OP::perspective( const float[3][3] )";
constexpr const char* LOC_SOURCE_TRANSFORM = "LENS_TRANSFORM_EFFECT_OP::sourceTransform( )";
constexpr const char* LOC_SOURCE_MOVED = "LENS_TRANSFORM_EFFECT_OP::sourceMovedBy( )";
constexpr const char* LOC_DUPLICATE = "LENS_TRANSFORM_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";
constexpr const char* LOC_SRC_SHAPE = "LENS_TRANSFORM_EFFECT_OP::viewSrcShape( )";
constexpr const char* LOC_CONSTRUCTOR = "LENS_TRANSFORM_EFFECT_OP::LENS_TRANSFORM_EFFECT_OP( )";

// The shape kind of a point set (the placeholder's).
constexpr std::int16_t POINT_SET_KIND = 902;

void identity(float m[3][3]) noexcept {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
    }
}

}  // namespace

// One tolerance serves all nine entries, so a translation counts as none only when it is as small
// as a negligible scale or shear term.
bool LENS_TRANSFORM_EFFECT_OP::isNearIdentity(const float m[3][3]) noexcept {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(m[r][c] - (r == c ? 1.0f : 0.0f)) > MATRIX_TOLERANCE) return false;
        }
    }
    return true;
}

// Inverts by the adjugate: entry (r, c) is the cofactor of m[c][r] divided by the determinant. For
// diag(2, 4, 1), a[0][0] = 4 x 1 = 4 and det = 8, so out[0][0] = 0.5. On FALSE out is left
// unwritten, so callers must test the answer before using it.
bool LENS_TRANSFORM_EFFECT_OP::invertMatrix(const float m[3][3], float out[3][3]) noexcept {
    double a[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The indices run cyclically modulo 3, which gives each cofactor its sign without a
            // separate (-1)^(r+c) factor. For r = 0, c = 1 the product is m[2][1] m[0][2] -
            // m[2][2] m[0][1], already negated.
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            // The products are taken in double, since the two terms can nearly cancel and floats
            // would lose the difference.
            a[r][c] = static_cast<double>(m[r0][c0]) * m[r1][c1] - static_cast<double>(m[r0][c1]) * m[r1][c0];
        }
    }
    // Expansion along the first row of m: the needed cofactors already stand in the first column
    // of the adjugate.
    const double det = m[0][0] * a[0][0] + m[0][1] * a[1][0] + m[0][2] * a[2][0];
    double size = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) size = std::fmax(size, std::fabs(static_cast<double>(m[r][c])));
    }
    if (!std::isfinite(det) || !(std::fabs(det) > 1e-9 * size * size * size)) return false;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[r][c] = static_cast<float>(a[r][c] / det);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Construction

LENS_TRANSFORM_EFFECT_OP::LENS_TRANSFORM_EFFECT_OP(const ImplConstr& ic) : RASTER_OP(FALSE, ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    if (statusFailed() || !viewBody()) return;
    // An op without a file is a new one and gets its starting values here: identity matrix, empty
    // last box, source slot 0. One read from a file keeps the body it came with, and these writes
    // would wipe it.
    if (!viewFile()) {
        float m[3][3];
        identity(m);
        setMatrix(m);
        setBodyInt16(MARGIN_OFFSET, 0);
        setReadFullStore(FALSE);
        viewBody()[READ_FULL_OFFSET + 1] = 0;
        const BBOX empty;
        setBodyBBox(LAST_BOX_OFFSET, empty);
        setSrcPicture(0);
        setBodyInt16(SLOT_OFFSET + 2, 0);
        return;
    }
    // Read without a source shape: a one-point placeholder stands there.
    if (viewLinkSlot(SOURCE_SHAPE_LINK).isEmpty()) {
        const FLOAT_POINT point(0.0f, 0.0f);
        placeholder_ = POLYPOINT::create(&point, 1);
        if (!placeholder_) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_CONSTRUCTOR);
            return;
        }
        setClipShapeLink(placeholder_);
    }
}

// The destructor may run while a failure is pending, so it then opens a status level of its own
// before the clean-up, and a failure still standing at the end is cleared instead of leaving the
// destructor.
LENS_TRANSFORM_EFFECT_OP::~LENS_TRANSFORM_EFFECT_OP() {
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    takeDownCarrier();
    releaseScratch();
    dropPlaceholder();
    // A recorded copy's source shape goes with RASTER_OP's clip shape.
    if (statusFailed()) clearError();
}

// The link is emptied before the delete, so the base class is not left holding a deleted shape,
// and only if it still points at the placeholder, since another shape may have taken its place.
// The body is tested because the constructor can return without one.
void LENS_TRANSFORM_EFFECT_OP::dropPlaceholder() noexcept {
    if (!placeholder_) return;
    if (viewBody() && viewClipShape() == placeholder_) setClipShapeLink(nullptr);
    delete placeholder_;
    placeholder_ = nullptr;
}

// The scratch store is given back through the session; without a session the op merely forgets its
// pointer.
void LENS_TRANSFORM_EFFECT_OP::releaseScratch() noexcept {
    if (theSession) theSession->deleteScratchStore(scratch_);
    scratch_ = nullptr;
}

// The carrier must leave its rubber-band layer before it is deleted, or the layer would keep a
// pointer to a dead shape. As in the destructor, a pending failure must not stop the removal,
// hence the level of its own.
void LENS_TRANSFORM_EFFECT_OP::takeDownCarrier() noexcept {
    if (!carrier_) return;
    ENGINE_ROUTINE;
    if (statusFailed()) openLevel();
    // The layer the carrier was put on, whatever the pictures are now.
    if (RBAND_REND_LAYER* layer = carrier_->viewRbandRendLayer()) layer->removeShape(carrier_, RBAND_KIND_SELECTION);
    if (statusFailed()) clearError();
    delete carrier_;
    carrier_ = nullptr;
}

// ---------------------------------------------------------------------------
// Fields

void LENS_TRANSFORM_EFFECT_OP::viewMatrix(float out[3][3]) const noexcept {
    for (int r = 0; r < 3; ++r) {
        // The nine floats lie row by row in the body: entry (1, 2) is number 1 x 3 + 2 = 5 and so
        // stands 20 bytes past MATRIX_OFFSET. setMatrix uses the same layout.
        for (int c = 0; c < 3; ++c) out[r][c] = viewBodyFloat(MATRIX_OFFSET + 4 * static_cast<std::size_t>(r * 3 + c));
    }
}

// Changes to M go through here so that needs_update_ is raised with them; _copyParams, which
// copies the body bytes directly, has to raise the flag itself.
void LENS_TRANSFORM_EFFECT_OP::setMatrix(const float m[3][3]) noexcept {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) setBodyFloat(MATRIX_OFFSET + 4 * static_cast<std::size_t>(r * 3 + c), m[r][c]);
    }
    needs_update_ = TRUE;
}

BBOX LENS_TRANSFORM_EFFECT_OP::viewLastBox() const noexcept {
    return viewBodyBBox(LAST_BOX_OFFSET);
}

// ---------------------------------------------------------------------------
// The matrix

RECTANGLE* LENS_TRANSFORM_EFFECT_OP::ensureCarrier(const char* location) {
    // The rectangle is made on first use and kept until takeDownCarrier. Its size plays no part in
    // the matrix work, because composeThroughCarrier and scaleAndOffset load a matrix onto it
    // before each use.
    if (carrier_) return carrier_;
    carrier_ = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(20, 10));
    if (!carrier_) {
        // A failure left by the creation is replaced, so the caller sees out of memory at its own
        // location.
        if (statusFailed()) clearError();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    }
    return carrier_;
}

// Changes M by lending it to a shape: the carrier receives M, the step calls one of the shape's
// own transform routines, and the resulting matrix is read back as the new M. The op thus follows
// the same sign and anchor conventions as ordinary shapes. When the step fails, M keeps its old
// value.
template <class STEP>
void LENS_TRANSFORM_EFFECT_OP::composeThroughCarrier(const char* location, STEP step) {
    ENGINE_ROUTINE;
    RECTANGLE* carrier = ensureCarrier(location);
    if (!carrier) return;
    float m[3][3];
    viewMatrix(m);
    carrier->setTransformMatrix(m);
    // The freeze is lifted on the failing path too, before the status is tested, because the
    // carrier is reused by later calls.
    carrier->setVerticesFrozen(TRUE);
    if (!statusFailed()) step(carrier);
    carrier->setVerticesFrozen(FALSE);
    if (statusFailed()) return;
    const float(*result)[3] = carrier->viewTransformMatrix();
    setMatrix(result);
}

// Sets M := m x M x n. Points are columns, with translations in the third column, so n acts first,
// on the source side, and m last, on the result. Pass the identity for a side that should stay as
// it is.
void LENS_TRANSFORM_EFFECT_OP::composeAround(const float m[3][3], const float n[3][3]) {
    float current[3][3], mn[3][3], out[3][3];
    viewMatrix(current);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) mn[r][c] = current[r][0] * n[0][c] + current[r][1] * n[1][c] + current[r][2] * n[2][c];
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[r][c] = m[r][0] * mn[0][c] + m[r][1] * mn[1][c] + m[r][2] * mn[2][c];
    }
    setMatrix(out);
}

// moveBy, scale, shear, rotate, flip and perspective act on the result side of M; changes of the
// source go through sourceTransform and sourceMovedBy instead.
void LENS_TRANSFORM_EFFECT_OP::moveBy(float dx, float dy) {
    composeThroughCarrier(LOC_MOVE, [&](GEOM_COMP* carrier) { carrier->moveBy(FLOAT_POINT(dx, dy)); });
}

void LENS_TRANSFORM_EFFECT_OP::scale(float sx, float sy, const FLOAT_POINT& anchor) {
    composeThroughCarrier(LOC_SCALE, [&](GEOM_COMP* carrier) { carrier->scale(sx, sy, anchor); });
}

void LENS_TRANSFORM_EFFECT_OP::scale(float sx, float sy, const LONG_POINT& anchor) {
    scale(sx, sy, FLOAT_POINT(static_cast<float>(anchor.x), static_cast<float>(anchor.y)));
}

void LENS_TRANSFORM_EFFECT_OP::shear(float x_factor, float y_factor, const LONG_POINT& anchor_point) {
    composeThroughCarrier(LOC_SHEAR, [&](GEOM_COMP* carrier) { carrier->shear(x_factor, y_factor, anchor_point); });
}

// Asks the session's current picture, not the op's own, and answers FALSE when there is no session
// or no current picture.
Boolean LENS_TRANSFORM_EFFECT_OP::isImporting() const noexcept {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture && picture->isImportingAnimation() ? TRUE : FALSE;
}

void LENS_TRANSFORM_EFFECT_OP::rotate(float rotate_angle, const FLOAT_POINT& anchor_point) {
    // During an animation import a rotation is dropped silently, with M and needs_update_
    // untouched. The LONG_POINT overload ends here too, so it obeys the same rule.
    if (isImporting()) return;
    // The angle changes sign on its way to the shape; flip and scaleAndOffset's rotation do the
    // same, so the three must be kept in step.
    composeThroughCarrier(LOC_ROTATE, [&](GEOM_COMP* carrier) { carrier->rotate(-rotate_angle, anchor_point); });
}

void LENS_TRANSFORM_EFFECT_OP::rotate(float rotate_angle, const LONG_POINT& anchor_point) {
    rotate(rotate_angle, FLOAT_POINT(static_cast<float>(anchor_point.x), static_cast<float>(anchor_point.y)));
}

void LENS_TRANSFORM_EFFECT_OP::flip(float flip_angle, const LONG_POINT& anchor_point) {
    composeThroughCarrier(LOC_FLIP, [&](GEOM_COMP* carrier) { carrier->flip(-flip_angle, anchor_point); });
}

void LENS_TRANSFORM_EFFECT_OP::perspective(const float p[3][3]) {
    composeThroughCarrier(LOC_PERSPECTIVE, [&](GEOM_COMP* carrier) { carrier->composeTransformMatrix(p); });
}

void LENS_TRANSFORM_EFFECT_OP::resetTransform() noexcept {
    float m[3][3];
    identity(m);
    setMatrix(m);
}

// Records that the source shape was changed by S, setting M := M x S^-1 so that each source point
// still lands where it did. With M the identity and S a doubling about the origin, M becomes a
// halving: the source point that went from 10 to 20 still lands at 10.
void LENS_TRANSFORM_EFFECT_OP::sourceTransform(const float s[3][3]) {
    ENGINE_ROUTINE;
    // Raised before the early return, so a change too small to alter M still asks for an update.
    needs_update_ = TRUE;
    if (isNearIdentity(s)) return;
    // The adjugate of a singular S maps every point onto one line or one
    // point: M would be destroyed, so S is refused and M kept.
    float inverse[3][3];
    if (!invertMatrix(s, inverse)) {
        reportError(LENS_TRANSFORM_SINGULAR_SOURCE, MSG_LENS_TRANSFORM_SINGULAR_SOURCE, LOC_SOURCE_TRANSFORM);
        return;
    }
    if (!ensureCarrier(LOC_SOURCE_TRANSFORM)) return;
    float one[3][3];
    identity(one);
    composeAround(one, inverse);
}

// The translation case of sourceTransform, with the inverse written down directly. With M the
// identity and dx = 5, M becomes a shift by -5, and the source point now at 5 lands at 0 as
// before.
void LENS_TRANSFORM_EFFECT_OP::sourceMovedBy(float dx, float dy) {
    ENGINE_ROUTINE;
    needs_update_ = TRUE;
    // Moves of at most 0.01 on both axes leave M alone. When one axis exceeds the limit, both
    // displacements are applied in full.
    if (!(std::fabs(dx) > 0.01f) && !(std::fabs(dy) > 0.01f)) return;
    if (!ensureCarrier(LOC_SOURCE_MOVED)) return;
    const float back[3][3] = {{1.0f, 0.0f, -dx}, {0.0f, 1.0f, -dy}, {0.0f, 0.0f, 1.0f}};
    float one[3][3];
    identity(one);
    composeAround(one, back);
}

// Builds T, the whole step for the result, and S, the scale and shift of the source side, then
// sets M := T x M x S^-1. The scale stands in both: with no flip or angle and equal offsets T
// equals S, and an identity M stays the identity. Afterwards the source point and the held source
// shape follow.
void LENS_TRANSFORM_EFFECT_OP::scaleAndOffset(OP_RASTER_MGR*, const LENS_TRANSFORM_STEP& params,
                                              const FLOAT_POINT& anchor, const FLOAT_POINT& offset,
                                              const FLOAT_POINT& source_offset) {
    ENGINE_ROUTINE;
    RECTANGLE* carrier = ensureCarrier(LOC_SCALE_OFFSET);
    if (!carrier) return;
    float one[3][3];
    identity(one);
    // Builds a matrix on the carrier from the identity.
    const auto build = [&](auto steps, float out[3][3]) {
        // Each build starts from the identity, so whatever matrix the carrier held is lost. That
        // does no harm, because composeThroughCarrier loads M afresh every time.
        carrier->setTransformMatrix(one);
        carrier->setVerticesFrozen(TRUE);
        steps(carrier);
        carrier->setVerticesFrozen(FALSE);
        const float(*m)[3] = carrier->viewTransformMatrix();
        // The result is copied out because viewTransformMatrix answers a pointer to the carrier's
        // own matrix, which the next build overwrites.
        std::memcpy(out, m, sizeof(float) * 9);
        return !statusFailed();
    };
    float t[3][3];
    const bool built_t = build(
        [&](GEOM_COMP* c) {
            // The calls run in a fixed order: scale, flips, rotation, then the move. Exchanging
            // them gives another matrix, since the flips and the rotation work about the anchor as
            // it stands before the offset.
            c->scale(params.x_factor, params.y_factor, anchor);
            if (params.flip_horizontal && !statusFailed()) c->flip(0.0f, anchor);
            if (params.flip_vertical && !statusFailed()) c->flip(1.57079633f, anchor);
            if (params.angle != 0.0f && !statusFailed()) c->rotate(-params.angle, anchor);
            if (!statusFailed()) c->moveBy(offset);
        },
        t);
    if (!built_t) return;
    // While an animation is imported the full T, with its flips and angle, also serves as the
    // source side, giving T x M x T^-1; source_offset is not used then.
    if (isImporting()) {
        float t_inverse[3][3];
        if (!invertMatrix(t, t_inverse)) return;
        composeAround(t, t_inverse);
    } else {
        float s[3][3], s_inverse[3][3];
        const bool built_s = build(
            [&](GEOM_COMP* c) {
                c->scale(params.x_factor, params.y_factor, anchor);
                if (!statusFailed()) c->moveBy(source_offset);
            },
            s);
        if (!built_s) return;
        if (!invertMatrix(s, s_inverse)) return;
        composeAround(t, s_inverse);
    }
    const LONG_POINT point = viewSourcePoint();
    LONG_POINT moved = point;
    // The source point follows the scale and the offset but neither flips nor angle, and the cast
    // truncates toward zero. With anchor 0, factor 1.5 and offset 2, a point at 15 gives 24.5 and
    // becomes 24.
    moved.x = static_cast<std::int32_t>(anchor.x + (static_cast<float>(point.x) - anchor.x) * params.x_factor + offset.x);
    moved.y = static_cast<std::int32_t>(anchor.y + (static_cast<float>(point.y) - anchor.y) * params.y_factor + offset.y);
    setSourcePoint(moved);
    // The placeholder stands for no real source, so it is not scaled or moved.
    if (GEOM_COMP* source = viewClipShape(); source && source != placeholder_) {
        source->scale(params.x_factor, params.y_factor, anchor);
        if (!statusFailed()) source->moveBy(offset);
        if (statusFailed()) return;
    }
    updataDelta();
}

// ---------------------------------------------------------------------------
// Key frames

Boolean LENS_TRANSFORM_EFFECT_OP::isChangedFrom(PERS_OBJECT_FILE* file) {
    ENGINE_ROUTINE;
    if (!file || viewId() < 0) return FALSE;
    PERS_OBJECT* object = nullptr;
    file->viewObject(viewId(), &object);
    auto* other = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(object);
    if (statusFailed() || !other) return FALSE;
    float mine[3][3], theirs[3][3];
    viewMatrix(mine);
    other->viewMatrix(theirs);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(mine[r][c] - theirs[r][c]) > MATRIX_TOLERANCE) return TRUE;
        }
    }
    return FALSE;
}

// Takes over the matrix alone from the same-id op in the file; the source shape stays. Where
// isChangedFrom would find nothing to compare, M is left as it is.
void LENS_TRANSFORM_EFFECT_OP::copyTransformFrom(PERS_OBJECT_FILE* file) {
    ENGINE_ROUTINE;
    if (!file || viewId() < 0) return;
    PERS_OBJECT* object = nullptr;
    file->viewObject(viewId(), &object);
    auto* other = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(object);
    if (statusFailed() || !other) return;
    float theirs[3][3];
    other->viewMatrix(theirs);
    setMatrix(theirs);
}

// M is not blended entry by entry between the two key frames. It starts from the first frame's
// matrix; the source shape's own in-between transform is then folded in through sourceTransform,
// and the lens shape's transform may be put in front. The answer is TRUE for a changed slot, for
// that last step, or when the base class reports a change.
Boolean LENS_TRANSFORM_EFFECT_OP::interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    // Another picture in the source slot repaints the lens whatever M does.
    const std::int16_t slot = viewSrcSlot();
    Boolean changed = slot > 0 && theSession ? theSession->isSlotChangedBetween(slot, from, to) : FALSE;
    const std::int32_t id = viewId();
    std::int32_t vf = 0, vt = 0;
    // M is touched only when the op has a positive id, versions are found for both files and the
    // first is not later than the second. Otherwise just the slot test and the base class decide.
    if (from && to && id > 0 && PERS_OBJECT_FILE::viewEntityVersions(from, to, id, &vf, &vt) && vf <= vt) {
        PERS_OBJECT* first = nullptr;
        PERS_OBJECT* second = nullptr;
        from->viewObject(id, &first);
        if (!statusFailed()) to->viewObject(id, &second);
        if (statusFailed()) return FALSE;
        auto* a = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(first);
        auto* b = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(second);
        if (a && b) {
            float ma[3][3], mb[3][3];
            a->viewMatrix(ma);
            b->viewMatrix(mb);
            setMatrix(ma);
            GEOM_COMP* sa = a->viewClipShape();
            GEOM_COMP* sb = b->viewClipShape();
            GEOM_COMP* mine = viewClipShape();
            // The source's motion counts only when both frames hold the same stored shape, shown
            // by equal positive ids. Two different shapes have no common transform to interpolate.
            if (mine && sa && sb && mine != placeholder_ && sa->viewId() > 0 && sa->viewId() == sb->viewId()) {
                // A local receiver that catches the interpolated matrix; it starts as the
                // identity, so if nothing is delivered sourceTransform finds nothing to do.
                struct TAKE : MATRIX_RECEIVER {
                    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
                    void takeMatrix(const float in[3][3]) override { std::memcpy(m, in, sizeof m); }
                } between;
                mine->interpolateMatrix(&between, from, to, t);
                if (!statusFailed()) sourceTransform(between.m);
                if (statusFailed()) return FALSE;
                // The shape's transform now lives in M through sourceTransform; leaving it on the
                // shape as well would let it be counted again.
                mine->resetTransformMatrix();
            }
            bool differ = false;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) differ = differ || std::fabs(ma[r][c] - mb[r][c]) > MATRIX_TOLERANCE;
            }
            auto* lens = dynamic_cast<LENS*>(viewParent());
            GEOM_COMP* lens_shape = lens ? lens->viewShape() : nullptr;
            // The lens shape's transform is brought in only when the frames' matrices differ and
            // that transform is more than the identity. It is multiplied on the result side, after
            // M.
            if (differ && lens_shape && !isNearIdentity(lens_shape->viewTransformMatrix())) {
                float one[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
                composeAround(lens_shape->viewTransformMatrix(), one);
                changed = TRUE;
            }
        }
    }
    // This overwrites the TRUE that setMatrix and sourceTransform left in the flag.
    needs_update_ = changed;
    const Boolean base = GRAPHIST_GI_OP::interpolateObjects(from, to, t);
    if (statusFailed()) return changed;
    return changed || base ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Copies

void LENS_TRANSFORM_EFFECT_OP::_copyParams(LENS_TRANSFORM_EFFECT_OP* target) {
    ENGINE_ROUTINE;
    if (!target || target == this) return;
    if (GEOM_COMP* theirs = target->viewClipShape()) {
        target->setClipShapeLink(nullptr);
        if (theirs == target->placeholder_) target->placeholder_ = nullptr;
        if (!theirs->isAttached()) delete theirs;
    }
    // Copies the body from the matrix to its end in one piece; the bytes before MATRIX_OFFSET are
    // left to RASTER_OP::_copyTo. A field placed before the matrix would therefore not be copied
    // here.
    std::memcpy(target->viewBody() + MATRIX_OFFSET, viewBody() + MATRIX_OFFSET, BODY_SIZE - MATRIX_OFFSET);
    target->needs_update_ = TRUE;
    RASTER_OP::_copyTo(target);
}

// A target of another class, or null, is passed over without a report.
void LENS_TRANSFORM_EFFECT_OP::copyTo(BRED_OP* other) {
    if (auto* target = dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(other)) _copyParams(target);
}

// duplicateOp is handed two callbacks, one that makes an op (null when memory is short) and one
// that fills it. The copy is given the raster manager only when newly made, while this op takes it
// in either case, before the parameters are copied.
void LENS_TRANSFORM_EFFECT_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateOp<LENS_TRANSFORM_EFFECT_OP>(
        mgr, out, is_new, LOC_DUPLICATE, [] { return new (std::nothrow) LENS_TRANSFORM_EFFECT_OP; },
        [&](LENS_TRANSFORM_EFFECT_OP* copy, Boolean made) {
            if (made) copy->setOwnRasterMgr(mgr);
            setOwnRasterMgr(mgr);
            _copyParams(copy);
        });
}

void LENS_TRANSFORM_EFFECT_OP::_acqData() {
    if (!theSession) return;
    COLOR* session_colour = theSession->viewForegroundColor();
    if (!session_colour) return;
    // An op with a colour object of its own has the session's values written into it. With none,
    // or when the link already is the session's object, the op is linked to that object itself,
    // and copying it onto itself is avoided.
    if (COLOR* own = viewColor(); own && own != session_colour) {
        session_colour->copyTo(own);
        return;
    }
    setColorLink(session_colour, FALSE);
}

// ---------------------------------------------------------------------------
// The source shape

PICTURE* LENS_TRANSFORM_EFFECT_OP::opPicture() const noexcept {
    PICTURE* picture = viewPicture();
    if (!picture && theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// An op with a parent accepts that parent alone, and only if its class id is exactly LENS; the
// selection is searched just for an op without one. Finding no lens prompts the user and reports
// STATUS_SILENT, except for a parentless op with quiet_without_any, which gets null and no
// failure.
LENS* LENS_TRANSFORM_EFFECT_OP::findLens(const char* location, Boolean quiet_without_any) {
    ENGINE_ROUTINE;
    LENS* lens = nullptr;
    INT_OBJECT* parent = viewParent();
    if (parent) {
        lens = parent->viewClassId() == LENS::CLASS_ID ? dynamic_cast<LENS*>(parent) : nullptr;
    } else if (PICTURE* picture = opPicture()) {
        lens = picture->viewSelection()->viewFirstLens();
    }
    if (lens || statusFailed()) return lens;
    if (!parent && quiet_without_any) return nullptr;
    askUser(STR_SELECTION_NOT_SUPPORTED, MSG_SELECTION_NOT_SUPPORTED, USER_PROMPT_BUTTONS::Ok);
    reportError(STATUS_SILENT, "", location);
    return nullptr;
}

// Deletes the held shape, whether real or placeholder. placeholder_ is cleared along with it, or
// dropPlaceholder would delete the same object a second time.
void LENS_TRANSFORM_EFFECT_OP::clearSrcShape() noexcept {
    GEOM_COMP* shape = viewBody() ? viewClipShape() : nullptr;
    if (!shape) return;
    setClipShapeLink(nullptr);
    if (shape == placeholder_) placeholder_ = nullptr;
    delete shape;
}

// Hands the shape over to the caller, who must delete it or put it back; the op is left without a
// source shape.
GEOM_COMP* LENS_TRANSFORM_EFFECT_OP::takeSrcShape() noexcept {
    GEOM_COMP* shape = viewBody() ? viewClipShape() : nullptr;
    if (!shape) return nullptr;
    setClipShapeLink(nullptr);
    if (shape == placeholder_) placeholder_ = nullptr;
    needs_update_ = TRUE;
    return shape;
}

void LENS_TRANSFORM_EFFECT_OP::putSrcShape(GEOM_COMP* shape) noexcept {
    if (!viewBody()) return;
    // Putting back the shape already held must do nothing: clearSrcShape would delete it just
    // before it was linked again. A null shape is allowed and simply empties the link.
    if (shape == viewClipShape()) return;
    clearSrcShape();
    setClipShapeLink(shape);
    needs_update_ = TRUE;
}

// With keep the held shape is answered as it is, possibly null or a placeholder. Without keep, a
// point set is discarded and a missing shape is made from the lens, so the call can change the op,
// its file and M. On an early return *out is null.
void LENS_TRANSFORM_EFFECT_OP::viewSrcShape(GEOM_COMP** out, Boolean keep) {
    ENGINE_ROUTINE;
    if (out) *out = nullptr;
    if (!keep) {
        if (GEOM_COMP* shape = viewClipShape(); shape && shape->viewKind() == POINT_SET_KIND) clearSrcShape();
        if (!viewClipShape()) {
            LENS* lens = findLens(LOC_SRC_SHAPE, FALSE);
            if (!lens) return;
            GEOM_COMP* copy = copyLensShape(lens);
            if (!copy) return;
            setClipShapeLink(copy);
            // The op's file takes the new shape at once: it then goes with
            // the op's other objects when the file unloads them (a shape
            // never written would stay behind).
            if (PERS_OBJECT_FILE* file = viewFile()) file->addObject(copy);
            if (statusFailed()) return clearSrcShape();
            // With slot 0 the copy stays where the lens is; a positive slot means another picture,
            // into which it has to be fitted. If that fails, placeInSlot removes the shape and the
            // answer below is null.
            if (viewSrcSlot() > 0) placeInSlot(copy);
        }
    }
    if (out) *out = viewClipShape();
}

GEOM_COMP* LENS_TRANSFORM_EFFECT_OP::copyLensShape(LENS* lens) {
    ENGINE_ROUTINE;
    REGION* region = lens ? lens->viewRegion() : nullptr;
    GEOM_COMP* lens_shape = region ? region->viewShape() : nullptr;
    if (!lens_shape) return nullptr;
    GEOM_COMP* copy = nullptr;
    {
        // The inner block ends the suspension as soon as the duplicate is made, before the status
        // is tested.
        ENTITY_TABLE_SUSPENSION suspension;
        Boolean is_new = FALSE;
        OP_RASTER_MGR* mgr = nullptr;
        // Only a shape that is not vertex based brings its raster manager to the duplication; for
        // the others mgr stays null.
        if (!lens_shape->isVertexBased()) lens_shape->viewOpRasterMgr(&mgr);
        lens_shape->duplicate(&copy, mgr, &is_new);
    }
    if (statusFailed()) return nullptr;
    // The copy starts from an identity matrix, so a transform later found on it describes changes
    // to the source alone and not those the lens had been through.
    if (copy) copy->resetTransformMatrix();
    return copy;
}

// Answers a source shape without changing the op: the held one, or a temporary copy of the lens
// shape owned by *made. Callers must keep made alive while they use the pointer, and must not
// delete the result themselves. Without a lens as parent the answer is null.
GEOM_COMP* LENS_TRANSFORM_EFFECT_OP::readSrcShape(std::unique_ptr<GEOM_COMP>* made) {
    ENGINE_ROUTINE;
    made->reset();
    if (GEOM_COMP* held = viewClipShape(); held && held->viewKind() != POINT_SET_KIND) return held;
    // Only the op's own lens: a reader asks no one and looks at no
    // selection.
    INT_OBJECT* parent = viewParent();
    auto* lens = parent && parent->viewClassId() == LENS::CLASS_ID ? dynamic_cast<LENS*>(parent) : nullptr;
    made->reset(copyLensShape(lens));
    if (statusFailed()) made->reset();
    return made->get();
}

void LENS_TRANSFORM_EFFECT_OP::placeInSlot(GEOM_COMP* shape) {
    ENGINE_ROUTINE;
    // The slot's two steps: the shape scaled to the current selection in
    // the slot's picture, then placed there; each hands its matrix to M.
    const auto index = static_cast<std::int16_t>(viewSrcSlot() - 1);
    if (!theSession) reportInvalidInvocation(LOC_SRC_SHAPE);
    if (!statusFailed()) SRC_PICTURE::fitSourceToSelection(index, this, shape, TRUE);
    if (!statusFailed()) SRC_PICTURE::placeSource(index, this, shape);
    if (statusFailed()) clearSrcShape();
}

// Rebuilds the source shape from the lens when the op holds one; both arguments are ignored. M is
// reset first because placing the new shape in a slot writes into M, and a later reset would lose
// that.
void LENS_TRANSFORM_EFFECT_OP::updateSrcShape(GEOM_COMP*, BBOX*) {
    ENGINE_ROUTINE;
    if (!viewClipShape()) return;
    resetTransform();
    clearSrcShape();
    GEOM_COMP* shape = nullptr;
    viewSrcShape(&shape, FALSE);
}

// TRUE when the source is taken from the lens's own place: slot 0 and equal boxes. Two empty boxes
// are tested apart, since they count as equal whatever coordinates they carry. The quiet search
// spares a parentless op the prompt.
Boolean LENS_TRANSFORM_EFFECT_OP::isSourceAtLens() {
    ENGINE_ROUTINE;
    if (viewSrcSlot() != 0) return FALSE;
    LENS* lens = findLens(LOC_SRC_SHAPE, TRUE);
    if (statusFailed()) return FALSE;
    BBOX lens_box, source_box;
    if (lens) lens->viewRegionBBox(&lens_box);
    if (GEOM_COMP* source = viewClipShape()) source->viewBBox(source_box);
    if (lens_box.isEmpty() && source_box.isEmpty()) return TRUE;
    return lens_box == source_box ? TRUE : FALSE;
}

void LENS_TRANSFORM_EFFECT_OP::fitSourceChange(const SOURCE_FIT_RECORD& record) {
    ENGINE_ROUTINE;
    const std::int16_t slot = viewSrcSlot();
    if (record.slot != slot) return;
    // A record with negative flags addresses all ops using that positive slot; any other must name
    // this op by its id.
    if (!((record.flags < 0 && slot > 0) || record.entity_id == viewId())) return;
    GEOM_COMP* source = viewClipShape();
    if (!source || source == placeholder_) return;
    const FLOAT_BBOX& o = record.old_box;
    const FLOAT_BBOX& n = record.new_box;
    const float ow = o.right - o.left, oh = o.bottom - o.top;
    // A box without width or height gives no ratio, so that axis keeps scale 1 and is only
    // shifted.
    const float sx = ow != 0.0f ? (n.right - n.left) / ow : 1.0f;
    const float sy = oh != 0.0f ? (n.bottom - n.top) / oh : 1.0f;
    // The scale below is about the origin, and this shift brings the left edge to its new place.
    // An old box from 10 to 30 and a new one from 20 to 60 give sx = 2 and tx = (1 - 2) x 10 + 10
    // = 0: 10 goes to 20 and 30 to 60.
    const float tx = (1.0f - sx) * o.left + (n.left - o.left) + record.offset_x;
    const float ty = (1.0f - sy) * o.top + (n.top - o.top) + record.offset_y;
    // Cleared so that the shape's matrix collects just this change, which is what sourceTransform
    // needs below. A transform left from before would be taken out of M again.
    source->resetTransformMatrix();
    bool applied = false;
    if (std::fabs(sx - 1.0f) > 0.00001f || std::fabs(sy - 1.0f) > 0.00001f) {
        source->scale(sx, sy, FLOAT_POINT(0.0f, 0.0f));
        applied = true;
    }
    if (!statusFailed() && (std::fabs(tx) > 0.001f || std::fabs(ty) > 0.001f)) {
        source->moveBy(FLOAT_POINT(tx, ty));
        applied = true;
    }
    const float u = record.uniform_scale;
    if (!statusFailed() && std::fabs(u - 1.0f) > 0.00001f) {
        source->scale(u, u, FLOAT_POINT(0.0f, 0.0f));
        applied = true;
    }
    // When each step is below its threshold, M, needs_update_ and the lens's boxes stay as they
    // are.
    if (statusFailed() || !applied) return;
    sourceTransform(source->viewTransformMatrix());
    if (statusFailed()) return;
    if (auto* lens = dynamic_cast<LENS*>(viewParent())) lens->invalidateBoxes();
}

// Once this has run, the class factory can build the op from its class id, through the ImplConstr
// constructor that sorts new ops from read ones. The lambda returns null when memory is short.
void registerLensTransformOpClass() {
    PERS_CLASS_FACTORY::registerClass(LENS_TRANSFORM_EFFECT_OP::CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) LENS_TRANSFORM_EFFECT_OP(ic);
                                      });
}
