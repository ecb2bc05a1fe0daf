// REVOLVE_EFFECT (abstract, class id 162, body 16, links 4) and TWIRL_EFFECT
// (class id 158, body 20, links 4): turn the pixels inside the ellipse
// inscribed in the processed box about its centre, by an angle largest at
// the centre and falling to zero at the ellipse.
//
//   body 4   float  centre x fraction of the preview (0.5 when new)
//   body 8   float  centre y fraction (0.5)
//   body 12  int32  margin (0; nothing sets it)
//   body 16  float  the twirl's angle at the centre, radians (0.0)
//
// Geometry (setAttributes, the first box only): V := the box clipped to
// the store, in store pixels; centre cx := (w - 1) / 2 + V.left, cy
// likewise; semi-axes a := w / 2, b := h / 2. The quarter box Q (V's
// top-left to the truncated centre) is cut into blocks of the tile size.
// An empty V does nothing (its block counts would wrap round).
//
// The source of a point at offset (x, y) from the centre: r2 := x^2/a^2 +
// y^2/b^2, f := sqrt(r2); outside the ellipse (f >= 1) and at the centre
// (f < 1.1920929e-7) the point is its own source; otherwise the point of
// the same normalised radius at polar angle phi + N, N := angle x (1 - f)^2,
// held within the store. Each block of Q gives four output blocks, the
// block and its mirrors across the centre lines (the mirrors' sources by
// the same rule at angle N - phi, mirrored); an odd width or height writes
// the centre column or row once. A source within 1.1920929e-7 of a whole
// pixel takes that pixel; otherwise the unweighted mean (fraction dropped)
// of the 2 x 2 pixels from the rounded position, of those within the store
// at its right and bottom edges, and of those alone that lie in the store
// when the 2 x 2 crosses a tile edge.
//
// The sources are read from the store's previous version (so the effect
// may write the store it reads), the processed box once, grown by a pixel.
// Blocks are computed in waves, one block a task on the engine's threads,
// and written in block order by the engine thread (the same bytes at every
// thread count); progress and cancel between waves.
//
// The preview geometry (setPreviewBox, mapPreviewPoint) is the dialog's:
// an integer centre at the fractions of a box, four quarter ellipses.
//
// Failures: 1 "The process has run out of virtual memory" at
// "REVOLVE_EFFECT::initEffect( PIX_STORE *, Otype )" (no pixel buffer),
// "TWIRL_EFFECT::initEffect( PIX_STORE *, Otype )" (no source arrays) and
// "TWIRL_EFFECT::duplicate( )".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/area/area_effect.h"

class REVOLVE_EFFECT : public AREA_EFFECT {
public:
    static constexpr Otype CLASS_ID = 162;
    static constexpr std::uint32_t BODY_SIZE = 16;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t FX_OFFSET = 4;
    static constexpr std::size_t FY_OFFSET = 8;
    static constexpr std::size_t MARGIN_OFFSET = 12;
    static constexpr const char* INIT_LOCATION = "REVOLVE_EFFECT::initEffect( PIX_STORE *, Otype )";

    explicit REVOLVE_EFFECT(const ImplConstr& ic);

    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // One run (a block writes its mirrors across the area).
    Boolean performsByTiles() override { return FALSE; }
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // Fractions and margin equal.
    Boolean isEquivalent(const EFFECT* other) override;

    void viewCentre(float* fx, float* fy) const noexcept {
        *fx = viewBodyFloat(FX_OFFSET);
        *fy = viewBodyFloat(FY_OFFSET);
    }
    void setCentre(float fx, float fy) noexcept {
        setBodyFloat(FX_OFFSET, fx);
        setBodyFloat(FY_OFFSET, fy);
    }
    void viewMarginValue(std::int32_t* margin) const noexcept { *margin = viewBodyInt32(MARGIN_OFFSET); }
    // Each fraction set unless it is -1, then the preview geometry of the
    // box.
    void setPreviewBox(const BBOX& box, float fx, float fy);
    // The preview mapping of (x, y) (see the top): the source position plus
    // 0.5, or (x, y) itself.
    void mapPreviewPoint(std::int32_t x, std::int32_t y, float* out_x, float* out_y) const;

    // The geometry of the last setAttributes.
    const BBOX& viewArea() const noexcept { return area_; }
    float viewCentreX() const noexcept { return cx_; }
    float viewCentreY() const noexcept { return cy_; }

protected:
    // The twirl's angle (0 here).
    virtual float viewTurn() const noexcept { return 0.0f; }
    // The source of offset (x, y) from a centre on the ellipse of the
    // squared semi-axes, at polar angle theta (FALSE: the point is its own).
    static bool pointAt(double theta, double r2, double a2, double b2, double* px, double* py) noexcept;

    BBOX area_;  // V, store pixels
    float cx_ = 0.0f, cy_ = 0.0f;
    std::int32_t cx2_ = 0, cy2_ = 0;
    float a_ = 0.0f, b_ = 0.0f, a2_ = 0.0f, b2_ = 0.0f;
    BBOX quarter_;
    std::int32_t block_rows_ = 0, block_columns_ = 0;
    std::unique_ptr<std::uint8_t[]> pixels_;

private:
    // The preview's centre, distances and their squares.
    std::int32_t pcx_ = 0, pcy_ = 0;
    float up_ = 0, down_ = 0, left_ = 0, right_ = 0;
};

class TWIRL_EFFECT : public REVOLVE_EFFECT {
public:
    static constexpr Otype CLASS_ID = 158;
    static constexpr std::uint32_t BODY_SIZE = 20;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t ANGLE_OFFSET = 16;
    static constexpr const char* INIT_LOCATION = "TWIRL_EFFECT::initEffect( PIX_STORE *, Otype )";
    static constexpr const char* DUPLICATE_LOCATION = "TWIRL_EFFECT::duplicate( )";

    explicit TWIRL_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    // Degrees interpolated between an older and a newer version.
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _perform() override;

    // Radians.
    float viewRadians() const noexcept { return viewBodyFloat(ANGLE_OFFSET); }
    void setRadians(float angle) noexcept { setBodyFloat(ANGLE_OFFSET, angle); }
    // Degrees (radians x 57.29577951308232).
    void viewAngle(float* degrees) const noexcept;

protected:
    float viewTurn() const noexcept override { return viewRadians(); }

private:
    struct BLOCK;
    // The four output blocks of block (row, column) of Q, from the source
    // pixels (a box of the store read whole).
    void computeBlock(std::int32_t row, std::int32_t column, const std::uint8_t* source, const BBOX& source_box,
                      BLOCK& out) const;
};

void registerTwirlEffectClass();
