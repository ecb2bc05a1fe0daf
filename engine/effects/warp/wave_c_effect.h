// WAVE_C_EFFECT (class id 324, body 152, links 4): the circular wave. A
// closed shape of eight handles round the area's centre, one every 45
// degrees, is compared in every direction with a reference circle, and the
// pixels along that direction move accordingly.
//
// Body (little-endian, offsets in the body; 0 to 11 the factor effect's):
// 12 the shape (the 136-byte profile record of the wave effect: kind 1
// smooth, 8 points, the reference octagon when new), 148 the mode (int32:
// 0 "Offset", 1 "Compress", 2 "Compress/Stretch"; 2).
//
// Point i is the handle at 45 i degrees counter-clockwise from the right
// (y of the unit square pointing down); the reference octagon holds the
// points of the circle of radius 0.25 round (0.5, 0.5), with cos and sin
// of 0.7853975.
//
// Per application: setAttributes takes W x H as the wave effect does,
// recomputes identity (every point within 0.001 of the reference's; a count
// other than 8 is never identity; smoothing is its opposite) and, when not
// identity and the size changed or the parameters were set since, renders
// the polar table of 360 entries (one a degree): a smooth shape of eight
// points through VL_UTILITIES::createACloseShape, any other as straight
// samples, the 360 entries spread evenly over the shape's segments (45 a
// segment for eight points).
//
// The mapping (mapSource) with the centre (W / 2, H / 2): the polar angle A
// of the destination (degrees, the factor 57.29582790879778), held in [0,
// 360) so that angles past 359 blend entries 359 and 0; the shape's radius
// R there against the reference radius E, D = min(W, H); the source on the
// ray through the destination: Offset at l + E - R (held inside the area,
// with the compressed reflection across the centre), Compress by the
// quadratic through the knee R, Compress/Stretch by two straight lines,
// both inside the disc l <= D / 2 only. A non-finite source (R = 0 or R =
// 2E divide by zero) leaves the pixel in place. _warpStore samples as the
// wave effect's.
#pragma once

#include <cstdint>

#include "engine/effects/warp/factor_effect.h"
#include "engine/geometry/curves/tone_curve.h"

class WAVE_C_EFFECT : public FACTOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 324;
    static constexpr std::uint32_t BODY_SIZE = 152;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t SHAPE_OFFSET = 12;
    static constexpr std::size_t MODE_OFFSET = 148;
    static constexpr std::int32_t TABLE_ENTRIES = 360;
    static constexpr const char* DUPLICATE_LOCATION = "WAVE_C_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
    static constexpr const char* WARP_LOCATION = "WAVE_C_EFFECT::_warpStore( PIX_STORE* )";

    explicit WAVE_C_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void setParameters(const ToneCastChannelSpec& shape, std::int32_t mode);
    void viewParameters(ToneCastChannelSpec* shape, std::int32_t* mode) const;
    // The reference octagon (kind 1, eight points).
    static ToneCastChannelSpec referenceShape() noexcept;

    void setAttributes(const BBOX& area, const BBOX& shape_box, Boolean use_alpha, Boolean invert_alpha) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean performsByTiles() override { return FALSE; }
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _warpStore(PIX_STORE* work) override;
    bool readsSourceStraight() const noexcept override { return true; }

    // The source of (x, y) of the work store (see the top).
    void mapSource(std::int32_t x, std::int32_t y, float* src_x, float* src_y) const noexcept;
    // The polar angle A of (x, y) round (cx, cy), held in [0, 360).
    static double polarAngle(double x, double y, double cx, double cy) noexcept;

    bool isIdentity() const noexcept { return identity_; }
    const float* viewTableX() const noexcept { return table_x_; }
    const float* viewTableY() const noexcept { return table_y_; }

private:
    void computeIdentity();
    bool renderTable(const ToneCastChannelSpec& shape);

    std::int32_t width_ = 0, height_ = 0;
    bool dirty_ = true;
    bool identity_ = true;
    std::int32_t kind_ = 1;
    std::uint32_t points_ = 8;
    std::int32_t mode_ = 2;
    float table_x_[TABLE_ENTRIES] = {};
    float table_y_[TABLE_ENTRIES] = {};
};

void registerWaveCEffectClass();
