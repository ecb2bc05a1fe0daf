// POLY_GC: the transform family, bilinear and perspective maps, and keyframe
// interpolation.
#include <cmath>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/shape_list.h"
#include "engine/geometry/base/transform_object.h"

namespace {

constexpr const char* LOC_BILINEAR =
    "POLY_GC::bilinear( const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT& )";

// Midpoint of the shape's current box, the default centre for the overloads that take none.
// viewBBox can fail, so those callers check the status before using the point.
FLOAT_POINT boxCentre(GEOM_COMP* shape) {
    FLOAT_BBOX b;
    shape->viewBBox(b);
    return FLOAT_POINT((b.left + b.right) / 2.0f, (b.top + b.bottom) / 2.0f);
}

}  // namespace

// Does nothing without a host or a rendering layer, or while the composite is highlighted. The
// transforms call it both before and after they change the members.
void POLY_GC::redrawUnhighlighted() {
    ENGINE_ROUTINE;
    GEOMETRY_HOST* host = geometryState().host;
    if (!host || !viewRbandRendLayer() || highlight_) return;
    host->redrawShape(viewRbandRendLayer(), this, TRUE);
}

// Shared path of the moves, scale, shear, rotate, flip and perspective. It applies the same map to
// the working list, the other stored list and the frame, then brings the composite's own matrix,
// records, box and index up to date. The status is tested between steps, and a failure returns at
// once, leaving the steps already done in place. A null m skips the matrix and an empty record
// skips the recording.
void POLY_GC::transformMembers(const std::function<void(SHAPE_LIST*, int, int)>& list_op,
                               const std::function<void(GEOM_COMP*)>& frame_op, const float (*m)[3],
                               const std::function<void()>& record) {
    ENGINE_ROUTINE;
    redrawUnhighlighted();
    if (statusFailed()) return;
    normaliseRange();
    const int first = range_start_;
    // The list operations get an inclusive last index, while the range keeps one past the end: a
    // start of 2 and an end-plus-one of 5 give items 2 to 4.
    const int last = range_end_plus_one_ - 1;
    SHAPE_LIST* working = viewWorkingList();
    if (statusFailed()) return;
    if (working) list_op(working, first, last);
    if (statusFailed()) return;
    // The placeholders of a text composite carry the glyphs' matrices.
    if (SHAPE_LIST* stored = otherStoredList()) list_op(stored, first, last);
    if (statusFailed()) return;
    if (GEOM_COMP* frame = viewFrameShape()) frame_op(frame);
    if (statusFailed()) return;
    // The cached loops were built from the old geometry, so they go before the redraw and the box
    // update below.
    GEOM_COMP::dropCachedLoops(TRUE);
    // The matrix and the records describe the composite as a whole, so a map applied to part of
    // the range leaves both untouched. A frozen matrix blocks only the composing; the record is
    // still written.
    if (isWholeRange()) {
        if (m && !isMatrixFrozen()) composeTransformMatrix(m);
        if (statusFailed()) return;
        if (record) record();
        if (statusFailed()) return;
    }
    redrawUnhighlighted();
    if (statusFailed()) return;
    _updateBBox();
    if (statusFailed()) return;
    setGCIdx(range_start_, range_end_);
}

// ----- Moves

void POLY_GC::moveBy(const FLOAT_POINT& d) {
    ENGINE_ROUTINE;
    // Only an exact zero move is skipped, and it then causes no redraw and leaves the cached loops
    // in place.
    if (d.x == 0.0f && d.y == 0.0f) return;
    // The offset sits in the third column, so the matrix acts on column vectors: (x, y, 1) becomes
    // (x + d.x, y + d.y, 1). No record function is passed, so a move shows up in the matrix but
    // not as a record made here.
    const float m[3][3] = {{1, 0, d.x}, {0, 1, d.y}, {0, 0, 1}};
    transformMembers([&](SHAPE_LIST* list, int first, int last) { list->moveBy(d.x, d.y, first, last); },
                     [&](GEOM_COMP* frame) { frame->moveBy(d); }, m, nullptr);
}

void POLY_GC::moveBy(const LONG_POINT& delta) {
    moveBy(FLOAT_POINT(static_cast<float>(delta.x), static_cast<float>(delta.y)));
}

void POLY_GC::moveBy(std::int32_t delta_x, std::int32_t delta_y) {
    moveBy(FLOAT_POINT(static_cast<float>(delta_x), static_cast<float>(delta_y)));
}

void POLY_GC::moveTo(const LONG_POINT& new_position) { moveTo(new_position.x, new_position.y); }

// Moves the box's left top corner to the given point by turning the position into an offset.
void POLY_GC::moveTo(std::int32_t new_x, std::int32_t new_y) {
    ENGINE_ROUTINE;
    BBOX b;
    viewBBox(b);
    if (statusFailed()) return;
    // The difference is taken in 64 bits because it can exceed 32: going from -2000000000 to
    // 2000000000 is an offset of 4000000000. Only the result is turned into a float.
    moveBy(FLOAT_POINT(static_cast<float>(std::int64_t{new_x} - b.left),
                       static_cast<float>(std::int64_t{new_y} - b.top)));
}

// ----- Scale, shear, rotate, flip

void POLY_GC::scale(float sx, float sy, const FLOAT_POINT& c) {
    ENGINE_ROUTINE;
    // Factors of exactly 1 leave the geometry as it is, so no record is added for them.
    if (sx == 1.0f && sy == 1.0f) return;
    float m[3][3];
    _scaleMatrix(sx, sy, c, m);
    // The lists and the frame scale themselves about c, while m, built from the same arguments,
    // goes into the composite's matrix. Both must describe the same map or the matrix drifts from
    // the geometry.
    transformMembers([&](SHAPE_LIST* list, int first, int last) { list->scale(sx, sy, c, first, last); },
                     [&](GEOM_COMP* frame) { frame->scale(sx, sy, c); }, m, [&] { recordScaleObj(sx, sy); });
}

void POLY_GC::scale(float sx, float sy, const LONG_POINT& c) { scale(sx, sy, FLOAT_POINT(c)); }

void POLY_GC::scale(float sx, float sy) {
    ENGINE_ROUTINE;
    const FLOAT_POINT c = boxCentre(this);
    if (!statusFailed()) scale(sx, sy, c);
}

void POLY_GC::shear(float shx, float shy, const FLOAT_POINT& c) {
    ENGINE_ROUTINE;
    if (shx == 0.0f && shy == 0.0f) return;
    float m[3][3];
    _shearMatrix(shx, shy, c, m);
    transformMembers([&](SHAPE_LIST* list, int first, int last) { list->shear(shx, shy, c, first, last); },
                     [&](GEOM_COMP* frame) { frame->shear(shx, shy, c); }, m, [&] { recordShearObj(shx, shy); });
}

void POLY_GC::shear(float shx, float shy, const LONG_POINT& c) { shear(shx, shy, FLOAT_POINT(c)); }

void POLY_GC::shear(float shx, float shy) {
    ENGINE_ROUTINE;
    const FLOAT_POINT c = boxCentre(this);
    if (!statusFailed()) shear(shx, shy, c);
}

void POLY_GC::rotate(float angle, const FLOAT_POINT& c) {
    ENGINE_ROUTINE;
    // Only an exact zero is skipped; a full turn still runs through the members and is recorded.
    if (angle == 0.0f) return;
    float m[3][3];
    _rotateMatrix(angle, c, m);
    transformMembers([&](SHAPE_LIST* list, int first, int last) { list->rotate(angle, c, first, last); },
                     [&](GEOM_COMP* frame) { frame->rotate(angle, c); }, m, [&] { recordRotateObj(angle); });
}

void POLY_GC::rotate(float angle, const LONG_POINT& c) { rotate(angle, FLOAT_POINT(c)); }

void POLY_GC::rotate(float angle) {
    ENGINE_ROUTINE;
    const FLOAT_POINT c = boxCentre(this);
    if (!statusFailed()) rotate(angle, c);
}

// There is no early return as in rotate, because a mirror is never the identity, whatever the
// angle.
void POLY_GC::flip(float angle, const FLOAT_POINT& c) {
    ENGINE_ROUTINE;
    float m[3][3];
    // The record takes the angle returned by _flipMatrix, while the lists and the frame receive
    // the caller's angle.
    const float used = _flipMatrix(angle, c, m);
    transformMembers([&](SHAPE_LIST* list, int first, int last) { list->flip(angle, c, first, last); },
                     [&](GEOM_COMP* frame) { frame->flip(angle, c); }, m, [&] { recordFlipObj(used); });
}

void POLY_GC::flip(float angle, const LONG_POINT& c) { flip(angle, FLOAT_POINT(c)); }

void POLY_GC::flip(float angle) {
    ENGINE_ROUTINE;
    const FLOAT_POINT c = boxCentre(this);
    if (!statusFailed()) flip(angle, c);
}

// ----- Quadrilateral and projective maps

void POLY_GC::bilinear(const LONG_POINT& p1, const LONG_POINT& p2, const LONG_POINT& p3, const LONG_POINT& p4) {
    ENGINE_ROUTINE;
    redrawUnhighlighted();
    if (statusFailed()) return;
    FLOAT_BBOX box;
    viewBBox(box);
    if (statusFailed()) return;
    const float T = box.top, L = box.left, R = box.right, B = box.bottom;
    const float q1x = static_cast<float>(p1.x), q1y = static_cast<float>(p1.y);
    const float q2x = static_cast<float>(p2.x), q2y = static_cast<float>(p2.y);
    const float q3x = static_cast<float>(p3.x), q3y = static_cast<float>(p3.y);
    const float q4x = static_cast<float>(p4.x), q4y = static_cast<float>(p4.y);
    float k[6] = {0, 0, 0, 0, 0, 0};
    Boolean vertical = FALSE;
    // The coefficients divide by the box's width and height, so an empty or flat box is refused
    // before either branch computes them.
    bool valid = !box.isEmpty() && L != R && T != B;
    if (valid && p1.x == p3.x && p2.x == p4.x && p4.y != p3.y) {
        // Sides stay vertical: x' = k0*x + k1 and y' = k2*y + k3 + k4*x*y + k5*x. With a box from
        // (0, 0) to (10, 10) and targets (0, 0), (20, 5), (0, 10), (20, 25), k is 2, 0, 1, 0, 0.1,
        // 0.5. The corner (10, 10) then goes to x = 20 and y = 10 + 10 + 5 = 25, which is p4.
        vertical = TRUE;
        const float D = (L - R) * (T - B);
        k[0] = (q4x - q3x) / (R - L);
        k[1] = (R * q3x - L * q4x) / (R - L);
        k[2] = ((q2y - q4y) * L + (q3y - q1y) * R) / D;
        k[3] = ((T * q4y - B * q2y) * L + (B * q1y - T * q3y) * R) / D;
        k[4] = (q1y - q2y - q3y + q4y) / D;
        k[5] = ((q3y - q4y) * T + (q2y - q1y) * B) / D;
    } else if (valid && p1.y == p2.y && p3.y == p4.y && p3.x != p1.x) {
        // The same fit with the axes exchanged: y' = k0*y + k1 and x' = k2*x + k3 + k4*x*y + k5*y.
        // The flag stays FALSE to tell the lists which form k has.
        const float E = (T - B) * (R - L);
        k[0] = (q3y - q1y) / (B - T);
        k[1] = (B * q1y - T * q3y) / (B - T);
        k[2] = ((q4x - q3x) * T + (q1x - q2x) * B) / E;
        k[3] = ((R * q3x - L * q4x) * T + (L * q2x - R * q1x) * B) / E;
        k[4] = (q2x - q4x - q1x + q3x) / E;
        k[5] = ((q1x - q3x) * R + (q4x - q2x) * L) / E;
    } else {
        valid = false;
    }
    // Nothing has been changed yet at this point, so a refused quadrilateral leaves the members,
    // the cached loops and the box as they were.
    if (!valid) {
        if (ENGINE_HOST* host = engineHost()) host->showMessageBox(STR_INVALID_TRANSFORM, -1, 0);
        reportError(STATUS_SILENT, "", LOC_BILINEAR);
        openLevel();
        redrawUnhighlighted();
        return;
    }
    normaliseRange();
    const int first = range_start_;
    const int last = range_end_plus_one_ - 1;
    if (SHAPE_LIST* working = viewWorkingList()) working->bilinear(vertical, k, first, last);
    if (statusFailed()) return;
    if (SHAPE_LIST* stored = otherStoredList()) stored->bilinear(vertical, k, first, last);
    if (statusFailed()) return;
    GEOM_COMP::dropCachedLoops(TRUE);
    redrawUnhighlighted();
    if (statusFailed()) return;
    _updateBBox();
    if (statusFailed()) return;
    setGCIdx(range_start_, range_end_);
}

// The corner pointers may be null. The map is then still applied and composed into the matrix, but
// no record is written, because recording needs all four corners.
void POLY_GC::perspective(const float m[3][3], LONG_POINT* c0, LONG_POINT* c1, LONG_POINT* c2, LONG_POINT* c3,
                          const BBOX& source) {
    ENGINE_ROUTINE;
    transformMembers(
        [&](SHAPE_LIST* list, int first, int last) { list->perspective(m, c0, c1, c2, c3, source, first, last); },
        [&](GEOM_COMP* frame) { frame->perspective(m, c0, c1, c2, c3, source); }, m, [&] {
            if (c0 && c1 && c2 && c3) recordPerspectiveObj(*c0, *c1, *c2, *c3, source);
        });
}

// Takes no map of its own: each list and the frame run their own transform. It keeps the order of
// transformMembers but neither composes the composite's matrix nor adds a record.
void POLY_GC::transform() {
    ENGINE_ROUTINE;
    redrawUnhighlighted();
    if (statusFailed()) return;
    normaliseRange();
    const int first = range_start_;
    const int last = range_end_plus_one_ - 1;
    if (SHAPE_LIST* working = viewWorkingList()) working->transform(first, last);
    if (statusFailed()) return;
    if (SHAPE_LIST* stored = otherStoredList()) stored->transform(first, last);
    if (statusFailed()) return;
    if (GEOM_COMP* frame = viewFrameShape()) frame->transform();
    if (statusFailed()) return;
    GEOM_COMP::dropCachedLoops(TRUE);
    redrawUnhighlighted();
    if (statusFailed()) return;
    _updateBBox();
    if (statusFailed()) return;
    setGCIdx(range_start_, range_end_);
}

// ----- Keyframes

Boolean POLY_GC::interpolate(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) {
    ENGINE_ROUTINE;
    Boolean changed = FALSE;
    auto finish = [&]() -> Boolean {
        // An unchanged composite ends with a reset matrix; after a failure the matrix is left
        // alone.
        if (!changed && !statusFailed()) resetTransformMatrix();
        return changed;
    };
    const std::int32_t id = viewId();
    // Both files must know this id. The tests stop at the first that fails, so a null file is
    // never asked for a version.
    std::int32_t v_from = 0, v_to = 0;
    if (id < 0 || !from || !to || !from->viewEntityVersion(id, &v_from) || !to->viewEntityVersion(id, &v_to))
        return finish();
    if (statusFailed()) return FALSE;
    GEOM_COMP* frame = viewFrameShape();
    // Without a frame there is work only if a stored list exists and the entity's version in the
    // later keyframe is higher than in the earlier one.
    if (!frame && !(viewStoredList() && v_from < v_to)) return finish();
    PERS_OBJECT* a_object = nullptr;
    PERS_OBJECT* z_object = nullptr;
    from->viewObject(id, &a_object);
    if (statusFailed()) return FALSE;
    to->viewObject(id, &z_object);
    if (statusFailed()) return FALSE;
    auto* A = dynamic_cast<POLY_GC*>(a_object);
    auto* Z = dynamic_cast<POLY_GC*>(z_object);
    if (!A || !Z) return finish();
    if (!frame) {
        FLOAT_POINT ca, cz;
        // Both centroids are read before the copy below, which would overwrite Z if Z is this
        // composite.
        A->viewCentroid(ca);
        if (statusFailed()) return FALSE;
        Z->viewCentroid(cz);
        if (statusFailed()) return FALSE;
        // Linear blend of the centroids: from x = 10 to x = 30 with t = 0.25 gives 15.
        const FLOAT_POINT target(ca.x + (cz.x - ca.x) * t, ca.y + (cz.y - ca.y) * t);
        std::int32_t v_own = 0;
        // Only the success of the lookup matters; v_own itself is not used afterwards.
        if (!viewFile() || !viewFile()->viewEntityVersion(id, &v_own)) return finish();
        // Z may be this very composite (its own file is the later keyframe):
        // its records are the ones detached here.
        TRANSFORM_OBJECT_LIST* records = viewTransformObjectList();
        TRANSFORM_OBJECT_LIST* z_records = Z == this ? records : Z->viewTransformObjectList();
        // The list is detached but kept alive, because z_records may point to it until the matrix
        // is composed. From here on this function owns it, and every way out must pass the delete
        // below.
        setTransformObjectList(nullptr);
        A->copyTo(this);
        if (!statusFailed()) {
            if (OUTLINE_TEXT* text = viewTextObject(); text && text->interpolateObjects(from, to, t)) {
                if (!statusFailed()) resetSelection();
                // The old box no longer fits the interpolated text; _updateBBox works it out again
                // after the matrix has been applied.
                setBBox(FLOAT_BBOX());
            }
        }
        if (!statusFailed()) {
            float m[3][3];
            composeInterpolatedMatrix(&t, A->viewTransformObjectList(), z_records, m);
            // Reset first, so that m replaces the matrix left after the copy instead of being
            // stacked on it.
            if (!statusFailed()) resetTransformMatrix();
            if (!statusFailed()) composeTransformMatrix(m);
            const BBOX no_box;
            if (!statusFailed() && viewWorkingList())
                viewWorkingList()->perspective(m, nullptr, nullptr, nullptr, nullptr, no_box, 0, -1);
            if (SHAPE_LIST* stored = otherStoredList(); stored && !statusFailed())
                stored->perspective(m, nullptr, nullptr, nullptr, nullptr, no_box, 0, -1);
            if (GEOM_COMP* f = viewFrameShape(); f && !statusFailed())
                f->perspective(m, nullptr, nullptr, nullptr, nullptr, no_box);
            _updateBBox();
        }
        if (!statusFailed()) {
            // The matrix alone need not bring the centroid to the blended place, so the rest is
            // made up by a move: a target x of 15 and an own x of 12 give a shift of 3. moveBy
            // also carries the shift into the matrix when the whole range is selected.
            FLOAT_POINT own;
            viewCentroid(own);
            if (!statusFailed()) moveBy(FLOAT_POINT(target.x - own.x, target.y - own.y));
        }
        if (statusFailed()) openLevel();
        if (records) delete records;
        if (statusFailed()) return FALSE;
        changed = TRUE;
        // Returns directly, since the matrix composed above must stay.
        return changed;
    }
    // Along a frame: the frame interpolates itself and the glyphs follow its
    // matrix; the text's anchor slides along the frame's path. The frame goes
    // first: the later keyframe may be this very frame, which the copy of the
    // earlier keyframe would overwrite; the copy then leaves the frame alone.
    TRANSFORM_OBJECT_LIST* records = viewTransformObjectList();
    setTransformObjectList(nullptr);
    auto* vertex_frame = dynamic_cast<ANALYTIC_SHAPE*>(frame);
    // The flag is raised only around the frame's own interpolation. No return lies between, so it
    // is lowered even when that call fails.
    if (vertex_frame) vertex_frame->composite_member = TRUE;
    if (frame->interpolate(from, to, t)) changed = TRUE;
    if (vertex_frame) vertex_frame->composite_member = FALSE;
    // Both keyframes' anchors, read before the copy changes this one.
    OUTLINE_TEXT* ta = A->viewTextObject();
    OUTLINE_TEXT* tz = Z->viewTextObject();
    GEOM_COMP* fa = A->viewFrameShape();
    GEOM_COMP* fz = Z->viewFrameShape();
    FLOAT_POINT anchor_a, anchor_z;
    if (ta) ta->viewPoint(anchor_a);
    if (tz) tz->viewPoint(anchor_z);
    if (!statusFailed()) {
        // The frame link is taken out of A for the copy and put back without a status test in
        // between, so the keyframe object keeps its frame even if the copy fails.
        PERS_OBJECT* a_frame = A->viewLinkSlot(FRAME_LINK).object;
        A->setLinkAt(FRAME_LINK, nullptr);
        A->copyTo(this);
        A->setLinkAt(FRAME_LINK, a_frame);
    }
    if (!statusFailed()) {
        OUTLINE_TEXT* text = viewTextObject();
        const Boolean text_changed = text ? text->interpolateObjects(from, to, t) : FALSE;
        if (!statusFailed() && text_changed) changed = TRUE;
        // The slide along the path is needed only when the anchor differs between the keyframes
        // and the text was interpolated; both frames and all three texts must exist.
        if (!statusFailed() && fa && frame && fz && ta && text && tz &&
            (anchor_a.x != anchor_z.x || anchor_a.y != anchor_z.y) && text_changed) {
            GEOM_COMP* copy = nullptr;
            // Works on a duplicate, because undoing the matrix would otherwise alter the frame
            // just interpolated.
            frame->duplicate(&copy, nullptr, nullptr);
            if (!statusFailed() && copy) {
                float inverse[3][3];
                // The adjoint serves as the inverse here: it differs only by the determinant, a
                // common factor that the perspective division cancels. For a matrix with diagonal
                // 2, 2, 1 it is 2, 2, 4, which takes (8, 6) to (16/4, 12/4) = (4, 3).
                adjoint3x3(frame->viewTransformMatrix(), inverse);
                copy->resetTransformMatrix();
                // The outline is now free of the frame's matrix, and so is the anchor found on it;
                // the glyphs receive that matrix further down.
                copy->perspective(inverse, nullptr, nullptr, nullptr, nullptr, BBOX());
                GEOM_COMP* polyline = nullptr;
                if (!statusFailed()) copy->generatePolyStr(&polyline, 1.0f);
                delete copy;
                // The cast gives null if no polyline was made or it has another type, and the
                // anchor then stays as interpolated. The polyline is deleted in either case.
                if (auto* path = dynamic_cast<POLYSTR*>(polyline); path && !statusFailed()) {
                    FLOAT_POINT at;
                    path->mapChordToPath(at, anchor_a, anchor_z, t);
                    if (!statusFailed() && text->setPoint(at)) changed = TRUE;
                }
                delete polyline;
            }
        }
    }
    if (!statusFailed() && changed && frame) {
        // The glyph placeholders and the composite both take the frame's matrix, so text and frame
        // stay aligned. This replaces their matrices rather than composing with them.
        float m[3][3];
        copy3x3(m, frame->viewTransformMatrix());
        if (SHAPE_LIST* stored = viewStoredList()) stored->setAllMatrices(m);
        if (!statusFailed()) setTransformMatrix(m);
        if (!statusFailed()) resetSelection();
        setBBox(FLOAT_BBOX());
    }
    if (statusFailed()) openLevel();
    // The detached records are not needed for the framed case, but they are owned here since the
    // detach, so they are freed on success and failure alike.
    delete records;
    if (statusFailed()) return FALSE;
    return finish();
}
