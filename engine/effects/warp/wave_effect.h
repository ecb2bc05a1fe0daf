// WAVE_EFFECT (class id 322, body 304, links 4): bends the area by two
// profiles, the first read along x moving every column up or down, the
// second read along y moving every row left or right; a profile value of
// 0.5 moves nothing.
//
// Body (little-endian, offsets in the body; 0 to 11 the factor effect's):
// 12 the first profile and 148 the second (136 bytes each: kind byte, 1
// smooth, anything else straight segments; 3 zero bytes; the point count
// (uint32, 2 to 16); x[16] and y[16] floats; when new: smooth, seven points
// at x = i / 6, y = 0.5); 284 symmetric, 288 seamless edges (kept for the
// dialog), 292 mode (0 "Offset", 1 "Compress", 2 "Compress/Stretch"; 2),
// 296 and 300 the profiles' display ranges (114), all int32.
//
// Per application: setAttributes takes the area's size W x H in store
// pixels (the shape's box, else the area's, divided by the scale),
// recomputes identity (every point's y within 0.001 of 0.5; the smoothing
// flag is its opposite) and, when not identity and the size changed or the
// parameters were set since, renders the tables: a smooth profile through
// VL_UTILITIES::handleAllCurve with W (H) samples asked for, any other as
// 256 straight samples. The curve renderer's refusals (-38003, -38002) end
// the call. mapPixelF: the table of modes (Offset, Compress's quadratic,
// Compress/Stretch's two straight lines, each plain or symmetric), in
// single precision; _warpStore samples the work store bilinearly where the
// four neighbours are opaque. The per-tile road keeps every position (the
// base's mapPixel). A stored point count above 16 is read as 16.
#pragma once

#include <cstdint>

#include "engine/effects/warp/factor_effect.h"
#include "engine/geometry/curves/tone_curve.h"

// The record's bytes at 136 bytes from p (read and written field by field).
inline constexpr std::size_t WAVE_PROFILE_BYTES = 136;
ToneCastChannelSpec readWaveProfile(const std::uint8_t* p) noexcept;
void writeWaveProfile(const ToneCastChannelSpec& record, std::uint8_t* p) noexcept;

// The settings of a wave effect (and of its operation's dialog).
struct WAVE_SETTINGS {
    ToneCastChannelSpec first, second;
    std::int32_t symmetric = 0, seamless = 0, mode = 2;
    std::int32_t first_range = 114, second_range = 114;
};

class WAVE_EFFECT : public FACTOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 322;
    static constexpr std::uint32_t BODY_SIZE = 304;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t FIRST_OFFSET = 12;
    static constexpr std::size_t SECOND_OFFSET_PROFILE = 148;
    static constexpr std::size_t SYMMETRIC_OFFSET = 284;
    static constexpr std::size_t SEAMLESS_OFFSET = 288;
    static constexpr std::size_t MODE_OFFSET = 292;
    static constexpr std::size_t FIRST_RANGE_OFFSET = 296;
    static constexpr std::size_t SECOND_RANGE_OFFSET = 300;
    static constexpr const char* DUPLICATE_LOCATION = "WAVE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
    static constexpr const char* WARP_LOCATION = "WAVE_EFFECT::_warpStore( PIX_STORE* )";

    explicit WAVE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // Everything stored, the tables marked dirty, identity recomputed.
    void setParameters(const WAVE_SETTINGS& settings);
    WAVE_SETTINGS viewParameters() const;
    // The profile every new wave has: smooth, seven points at 0.5.
    static ToneCastChannelSpec flatProfile() noexcept;

    void setAttributes(const BBOX& area, const BBOX& shape_box, Boolean use_alpha, Boolean invert_alpha) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean performsByTiles() override { return FALSE; }
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void mapPixelF(std::int32_t x, std::int32_t y, float* src_x, float* src_y) override;
    void _warpStore(PIX_STORE* work) override;
    bool readsSourceStraight() const noexcept override { return true; }

    bool isIdentity() const noexcept { return identity_; }
    std::int32_t viewAreaWidth() const noexcept { return width_; }
    std::int32_t viewAreaHeight() const noexcept { return height_; }
    const RenderedCurveArr& viewFirstTable() const noexcept { return first_table_; }
    const RenderedCurveArr& viewSecondTable() const noexcept { return second_table_; }

    // One axis of the table of modes: the source coordinate of c on an
    // axis of length n for the profile value v (vertical: the y rules,
    // horizontal: the x rules).
    static float axisSource(std::int32_t c, std::int32_t n, float v, std::int32_t mode, bool symmetric,
                            bool horizontal) noexcept;

private:
    void computeIdentity();

    std::int32_t width_ = 0, height_ = 0;
    bool dirty_ = true;
    bool identity_ = true;
    RenderedCurveArr first_table_, second_table_;
};

void registerWaveEffectClass();
