// POINT_SPREAD: keys sitting at points of the plane. Every pixel blends all
// keys, key i weighted by the product of the pixel's distances to the other
// key points (a pixel on a key point takes that key); the weights are divided
// by their total, raised to 1.0 when below it. No ramp table: the base
// blends the keys per pixel with these coefficients. On a mask the blended
// first component scales each byte.
//
// Body (108 bytes): the spread base (60), then the points of keys 0 to 3 at
// 60, 72, 84, 96 (int16 leading word, 2 padding, float32 x, float32 y). Only
// the first key-count points take part.
#pragma once

#include "engine/geometry/spreads/spread.h"

class POINT_SPREAD : public SPREAD {
public:
    static constexpr Otype CLASS_ID = 32;
    static constexpr std::uint32_t BODY_SIZE = 108;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t POINTS_OFFSET = 60;

    explicit POINT_SPREAD(std::int16_t type_of_source);
    explicit POINT_SPREAD(const ImplConstr& ic);

    FLOAT_POINT viewKeyPoint(int k) const noexcept;
    void setKeyPoint(int k, const FLOAT_POINT& point) noexcept;

    void applySpreadOnMask(Otype ignored, std::uint8_t* mask, const BBOX& box, unsigned* step) override;
    void duplicate(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;
    void _copyTo(SPREAD* other) override;
    void moveBy(const FLOAT_POINT& offset) override;
    void rotate(float angle, const FLOAT_POINT& centre) override;
    void flip(float angle, const FLOAT_POINT& centre) override;
    void shear(float shx, float shy, const FLOAT_POINT& centre, float* angle_out) override;
    void scale(float sx, float sy, const FLOAT_POINT& centre) override;
    void bilinear(const LONG_POINT& a, const LONG_POINT& b, const LONG_POINT& c, const LONG_POINT& d) override;
    void perspective(const float matrix[9], float* angle_out) override;
    void _computeCoeffsFor(long x, long y) override;

private:
    // Reads the first count points, applies f to them and writes them back.
    template <class F>
    void mapPoints(F f);
};

// UNIFORM_SPREAD: one opacity everywhere. A mask byte m becomes v x m / 255
// with v = trunc(start opacity x 255); the end opacity has no effect. Body
// 60 (the base's). It computes no per-pixel value: applySpreadOn reports -3.
class UNIFORM_SPREAD : public SPREAD {
public:
    static constexpr Otype CLASS_ID = 277;
    static constexpr std::uint32_t BODY_SIZE = 60;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit UNIFORM_SPREAD(std::int16_t type_of_source);
    explicit UNIFORM_SPREAD(const ImplConstr& ic);

    void applySpreadOnMask(Otype ignored, std::uint8_t* mask, const BBOX& box, unsigned* step) override;
    void duplicate(SPREAD** out, OP_RASTER_MGR* mgr, Boolean* is_new) override;
};
