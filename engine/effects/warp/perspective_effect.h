// PERSPECTIVE_EFFECT (class id 266, body 76, links 8): maps the processed
// box onto a quadrilateral by a projective transform.
//
//   body 8   4 floats  reference box (top, left, right, bottom) of the
//                      corner space, (0, 0, 1, 1) when new
//   body 24  c0  int16 flag, 2 padding, float x, float y: where the box's
//                top-left corner goes ((0, 0) when new)
//   body 36  c1  top-right ((1, 0)); body 48 c2 bottom-right ((1, 1));
//   body 60  c3  bottom-left ((0, 1))
//   body 72  byte mode, 1 horizontal (dialog state); 73..75 padding
//
// setAttributes builds the forward matrix M: the reference box scaled onto
// the processed box B maps the corners to Q0..Q3, and M maps B onto that
// quadrilateral. The region read is B's outline mapped back, clamped to the
// effect's own source store, with 2 pixels more at the bottom when the top
// and bottom edges differ in length (else at the right). A reference box of
// no width or height, a box B of one column or row, or a matrix that is
// not finite prepares nothing (nothing is written, nothing reported).
// _perform writes nothing when M is within 0.001 of the identity; otherwise
// the work store is warped (bilinear, PIX_STORE::perspectiveFrom) and the
// moved region written back.
//
// Key frames (older to newer version; box and mode stay): the corners swing
// through the full box when the two keys shorten opposite edges (see
// interpolateObjects in the source); the background colour interpolates
// too.
//
// duplicate without memory: 1 at "PERSPECTIVE_EFFECT::duplicate( )".
#pragma once

#include <cstdint>

#include "engine/effects/warp/whole_transform_effect.h"

struct PERSPECTIVE_PARAMS : TRANSFORM_PARAMS {
    FLOAT_BBOX box;  // empty (0, 0, -1, -1) until read
    FLOAT_POINT corner[4];
    std::uint8_t mode = 0;
};

class PERSPECTIVE_EFFECT : public SPECIAL_TRANSFORM_EFFECT {
public:
    static constexpr Otype CLASS_ID = 266;
    static constexpr std::uint32_t BODY_SIZE = 76;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t BOX_OFFSET = 8;
    static constexpr std::size_t CORNER_OFFSET = 24;  // 12 bytes a corner
    static constexpr std::size_t MODE_OFFSET = 72;
    static constexpr const char* DUPLICATE_LOCATION = "PERSPECTIVE_EFFECT::duplicate( )";
    static constexpr const char* SET_ATTRIBUTES_LOCATION =
        "PERSPECTIVE_EFFECT::setAttributes( const BBOX&, Boolean, Boolean )";

    explicit PERSPECTIVE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;

    void setParams(const PERSPECTIVE_PARAMS& record);
    void viewParams(PERSPECTIVE_PARAMS& record) const;

    FLOAT_BBOX viewReferenceBox() const noexcept;
    void setReferenceBox(const FLOAT_BBOX& box) noexcept;
    FLOAT_POINT viewCorner(int i) const noexcept;
    void setCorner(int i, const FLOAT_POINT& p) noexcept;
    std::uint8_t viewMode() const noexcept { return viewBody()[MODE_OFFSET]; }
    void setMode(std::uint8_t mode) noexcept { viewBody()[MODE_OFFSET] = mode; }
    // The corners the Perspective dialog sets for an amount (-49..49
    // percent) in the horizontal or vertical mode.
    void setAmount(std::int32_t percent, bool horizontal) noexcept;
    // The matrix setAttributes built (the identity before).
    const float (*viewMatrix() const noexcept)[3] { return matrix_; }

private:
    float matrix_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

void registerPerspectiveEffectClass();
