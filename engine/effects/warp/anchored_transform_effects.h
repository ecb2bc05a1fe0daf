// The anchored transform effects: each moves the processed region about its
// anchor (ANCHORED_TRANSFORM_EFFECT) with one of the pixel store's
// transforms.
//
//   FLIP_EFFECT    264, body 24: 20 float, the mirror line's angle (radians)
//   ROTATE_EFFECT  262, body 24: 20 float, the angle (radians; positive
//                  turns counter-clockwise on screen)
//   SCALE_EFFECT   260, body 36: 20 float x factor (1.0), 24 float y factor
//                  (1.0), 28 int32 constrain proportions (1), 32 byte reduce
//                  chosen (0); both dialog states stored, compared, copied
//   SHEAR_EFFECT   256, body 32: 20 float x factor (0.0), 24 float y factor
//                  (0.0), 28 byte horizontal direction chosen (1)
// All: links 8 (the background colour of the base).
//
// The forward matrices (buildMatrix; (ax, ay) the absolute anchor, y down):
//   flip    b := -angle (the angle brought into [-pi, pi] first, so that a
//           stored angle beyond a half turn mirrors in the same sense),
//           c := cos 2b, s := sin 2b: m00 c, m01 s, m02 ax - (s ay + c ax),
//           m10 s, m11 -c, m12 ay - (s ax - c ay)
//   rotate  only when |angle| > 0.002: c := cos(-angle), s := sin(-angle):
//           m00 c, m01 -s, m02 (1 - c) ax + s ay, m10 s, m11 c,
//           m12 (1 - c) ay - s ax
//   scale   m00 x, m02 ax - ax x, m11 y, m12 ay - ay y
//   shear   |x| > 0.002: m01 x, m02 -x ay; otherwise m10 y, m12 -y ax (the x
//           factor wins: the region read follows it alone, while the pixels
//           and the region's landing take both factors)
// Nothing is written by a rotate within 0.002 of 0, a scale with both
// factors within 0.002 of 1, or a shear with both factors within 0.002 of 0.
//
// Key frames: between an older and a newer version the angle (flip,
// rotate) or both factors (scale, shear) and the anchor move linearly (the
// anchor's flag 0); dialog states stay; the background colour interpolates
// whenever both files hold the effect.
//
// duplicate without memory: 1 at "FLIP_EFFECT::duplicate( )" (and ROTATE_,
// SCALE_, SHEAR_).
#pragma once

#include <cstdint>

#include "engine/effects/warp/whole_transform_effect.h"
#include "engine/foundation/core/status_stack.h"

class FLIP_EFFECT : public ANCHORED_TRANSFORM_EFFECT {
public:
    static constexpr Otype CLASS_ID = 264;
    static constexpr std::uint32_t BODY_SIZE = 24;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t ANGLE_OFFSET = 20;
    static constexpr const char* DUPLICATE_LOCATION = "FLIP_EFFECT::duplicate( )";

    explicit FLIP_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;
    void buildMatrix(float m[3][3]) override;

    // Angle and anchor from the record, then the colour.
    void setParams(const ANGLE_TRANSFORM_PARAMS& record);
    // Angle and anchor into the record (its colour untouched).
    void viewParams(ANGLE_TRANSFORM_PARAMS& record) const;
    float viewAngle() const noexcept { return viewBodyFloat(ANGLE_OFFSET); }
    void setAngle(float angle) noexcept { setBodyFloat(ANGLE_OFFSET, angle); }

protected:
    void transformWork(PIX_STORE* work, PIX_STORE* result, LONG_POINT* point) override;
    bool mayTransformSource() const override { return true; }
    bool transformSource(PIX_STORE* source, const BBOX& part, PIX_STORE* like, PIX_STORE* result,
                         LONG_POINT* point) override;
};

class ROTATE_EFFECT : public ANCHORED_TRANSFORM_EFFECT {
public:
    static constexpr Otype CLASS_ID = 262;
    static constexpr std::uint32_t BODY_SIZE = 24;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t ANGLE_OFFSET = 20;
    static constexpr const char* DUPLICATE_LOCATION = "ROTATE_EFFECT::duplicate( )";

    explicit ROTATE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;
    void buildMatrix(float m[3][3]) override;

    void setParams(const ANGLE_TRANSFORM_PARAMS& record);
    void viewParams(ANGLE_TRANSFORM_PARAMS& record) const;
    float viewAngle() const noexcept { return viewBodyFloat(ANGLE_OFFSET); }
    void setAngle(float angle) noexcept { setBodyFloat(ANGLE_OFFSET, angle); }

protected:
    void transformWork(PIX_STORE* work, PIX_STORE* result, LONG_POINT* point) override;
    bool mayTransformSource() const override { return true; }
    bool transformSource(PIX_STORE* source, const BBOX& part, PIX_STORE* like, PIX_STORE* result,
                         LONG_POINT* point) override;
};

template <class E>
Boolean ANCHORED_TRANSFORM_EFFECT::angleIsEquivalent(const EFFECT* other) {
    const auto* o = other && other->viewClassId() == E::CLASS_ID ? dynamic_cast<const E*>(other) : nullptr;
    if (!o || !sameFloat(static_cast<const E*>(this)->viewAngle(), o->viewAngle())) return FALSE;
    return ANCHORED_TRANSFORM_EFFECT::isEquivalent(other);
}

template <class E>
void ANCHORED_TRANSFORM_EFFECT::copyAngleTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == E::CLASS_ID ? dynamic_cast<E*>(other) : nullptr;
    if (!o || o == this) return;
    o->setAngle(static_cast<const E*>(this)->viewAngle());
    copyAnchoredTo(o);
}

template <class E>
Boolean ANCHORED_TRANSFORM_EFFECT::interpolateAngle(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const E* a = nullptr;
    const E* b = nullptr;
    bool held = false;
    Boolean changed = FALSE;
    if (loadVersions(first, second, &a, &b, &held)) {
        static_cast<E*>(this)->setAngle(a->viewAngle() + (b->viewAngle() - a->viewAngle()) * t);
        interpolateAnchor(a, b, t);
        changed = TRUE;
    }
    if (statusFailed() || !held) return FALSE;
    if (SPECIAL_TRANSFORM_EFFECT::interpolateObjects(first, second, t)) changed = TRUE;
    return statusFailed() ? FALSE : changed;
}

class SCALE_EFFECT : public ANCHORED_TRANSFORM_EFFECT {
public:
    static constexpr Otype CLASS_ID = 260;
    static constexpr std::uint32_t BODY_SIZE = 36;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t X_OFFSET = 20;
    static constexpr std::size_t Y_OFFSET = 24;
    static constexpr std::size_t CONSTRAIN_OFFSET = 28;
    static constexpr std::size_t REDUCE_OFFSET = 32;
    static constexpr const char* DUPLICATE_LOCATION = "SCALE_EFFECT::duplicate( )";

    explicit SCALE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;
    void buildMatrix(float m[3][3]) override;

    void setParams(const SCALE_TRANSFORM_PARAMS& record);
    void viewParams(SCALE_TRANSFORM_PARAMS& record) const;
    float viewXFactor() const noexcept { return viewBodyFloat(X_OFFSET); }
    float viewYFactor() const noexcept { return viewBodyFloat(Y_OFFSET); }
    void setFactors(float x, float y) noexcept {
        setBodyFloat(X_OFFSET, x);
        setBodyFloat(Y_OFFSET, y);
    }

protected:
    void transformWork(PIX_STORE* work, PIX_STORE* result, LONG_POINT* point) override;
    bool landsAtMovedOrigin() const override { return true; }
};

class SHEAR_EFFECT : public ANCHORED_TRANSFORM_EFFECT {
public:
    static constexpr Otype CLASS_ID = 256;
    static constexpr std::uint32_t BODY_SIZE = 32;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t X_OFFSET = 20;
    static constexpr std::size_t Y_OFFSET = 24;
    static constexpr std::size_t HORIZONTAL_OFFSET = 28;
    static constexpr const char* DUPLICATE_LOCATION = "SHEAR_EFFECT::duplicate( )";

    explicit SHEAR_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;
    void buildMatrix(float m[3][3]) override;

    void setParams(const SHEAR_TRANSFORM_PARAMS& record);
    void viewParams(SHEAR_TRANSFORM_PARAMS& record) const;
    float viewXFactor() const noexcept { return viewBodyFloat(X_OFFSET); }
    float viewYFactor() const noexcept { return viewBodyFloat(Y_OFFSET); }
    void setFactors(float x, float y) noexcept {
        setBodyFloat(X_OFFSET, x);
        setBodyFloat(Y_OFFSET, y);
    }

protected:
    void transformWork(PIX_STORE* work, PIX_STORE* result, LONG_POINT* point) override;
    // Sheared by the x factor, then by the y factor, about the anchor (the
    // order of the pixel store's shear).
    void moveRegion(TRANSFORM_QUAD& quad, const float m[3][3]) override;
};

// The load constructors of the four.
void registerAnchoredTransformClasses();
