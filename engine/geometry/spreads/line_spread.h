// LINE_SPREAD: the linear spread. A baseline runs from a start point to an
// end point; the start line and the end line pass through them across the
// baseline. A pixel between the two lines takes the ramp index
// 255 x (distance to the end line) / length, truncated; before the start
// line 255, beyond the end line 0. The baseline is a straight line owned by
// the spread (link 1), so every transform of the picture is applied to the
// line and the spread derives its geometry again from the line's ends.
//
// Body (68 bytes): the spread base (60), 60 baseline flag (1 once a
// baseline is set), 64 float32 length. Key count 2. A spread without a
// baseline gives index 0 (the end value) everywhere.
//
// Codes: 1 when the line cannot be made (the spread then keeps no line);
// the line's own failures pass through, and a failed transform leaves the
// derived geometry as it was.
#pragma once

#include "engine/geometry/spreads/spread.h"

class ANALYTIC_SHAPE;

class LINE_SPREAD : public SPREAD {
public:
    static constexpr Otype CLASS_ID = 33;
    static constexpr std::uint32_t BODY_SIZE = 68;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t BASELINE_FLAG_OFFSET = 60;
    static constexpr std::size_t LENGTH_OFFSET = 64;
    static constexpr int LINE_LINK = 1;

    explicit LINE_SPREAD(std::int16_t type_of_source);
    explicit LINE_SPREAD(const ImplConstr& ic);
    ~LINE_SPREAD() override;

    void setBaseline(const FLOAT_POINT& start_pt, const FLOAT_POINT& end_pt);
    Boolean hasBaseline() const noexcept { return viewBody()[BASELINE_FLAG_OFFSET] == 1 ? TRUE : FALSE; }
    float viewLength() const noexcept { return viewBodyFloat(LENGTH_OFFSET); }
    // The baseline (a straight line, or the two-vertex line read back from a
    // file); null before setBaseline.
    ANALYTIC_SHAPE* viewLine() const noexcept;
    // The corners of the start line (P1, P2) and the end line (P3, P4).
    FLOAT_POINT viewCorner(int i) const noexcept { return corners_[i]; }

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
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void _computeCoeffsFor(long x, long y) override;
    // The row walk of the mask (the same index for every pixel).
    void indexRun(long x, long y, long step, std::int32_t n, std::uint8_t* out) override;
    // The row's terms of y vanish when both edges run straight down.
    Boolean rowsAlike() const noexcept override;
    void _initForSpread(int sc_fact) override;

private:
    // The geometry of the evaluation, from the corners and the length.
    struct FRAME {
        float p1x = 0, p1y = 0, p3x = 0, p3y = 0;
        float dx12 = 0, dy12 = 0, dx34 = 0, dy34 = 0;
        float d12 = 0, d34 = 0;
        float length = 0, scale = 0;
        bool baseline = false;
        int indexAt(float x, float y) const noexcept;
        // The indices of n pixels of row y from x = left on by s, as indexAt
        // gives them (four at a time where the processor has 16-byte
        // vectors).
        void indexRow(float y, std::int32_t left, std::int32_t s, std::uint32_t n, std::uint8_t* out) const noexcept;
    };
    void _updateFromLine();
    void deriveFrame() noexcept;
    // The line's direction in [0, 2 pi) from its whole degrees.
    float lineAngle();
    template <class F>
    void transformLine(F f);

    FLOAT_POINT corners_[4];
    FRAME frame_;
};
