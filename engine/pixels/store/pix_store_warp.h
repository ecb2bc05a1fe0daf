// The projective warp of a box of a store read where it lies: the same bytes
// as PIX_STORE::perspectiveFrom gives for a new store holding a copy of
// those pixels alone, without the copy.
#pragma once

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/core/points.h"
#include "engine/pixels/store/source_raster.h"

#include <cstdint>
#include <memory>
#include <vector>

class PIX_STORE;
class WARP_SAMPLER;

// As copying `box` of `source` (store scale 1; its current pixels) into a new
// store at (0, 0) of the box's size, the source's pixel type, no fill colour
// (a new store's background) and the resolution given, then calling
// perspectiveFrom on that store with the other arguments. The source is read, never changed. A source kept at
// another scale: PIX_STORE_IMPROPER_SCALE at perspectiveFrom's location, the
// target untouched; other failures as perspectiveFrom's.
void perspectiveFromBox(PIX_STORE* source, const BBOX& box, float resolution, const float matrix[3][3],
                        PIX_STORE* target, const LONG_POINT& origin, LONG_POINT& mapped_origin,
                        const FLOAT_BBOX& target_region, Boolean fade_edges);

// The pixels perspectiveFromBox would put into its target, made a box of
// rows at a time for the picture's renderer instead: the same bytes, without
// the target store. Sources of type RGBA8 at store scale 1 only. The source
// is held open from begin to the destructor.
class WARP_BANDS : public SOURCE_RASTER::BAND_SOURCE {
public:
    WARP_BANDS();
    ~WARP_BANDS() override;
    WARP_BANDS(const WARP_BANDS&) = delete;
    WARP_BANDS& operator=(const WARP_BANDS&) = delete;
    // Sets up the warp of `box` of the source (the arguments as
    // perspectiveFromBox's, without the target); false after a failure (a
    // source of another type or scale: PIX_STORE_IMPROPER_SCALE).
    bool begin(PIX_STORE* source, const BBOX& box, const float matrix[3][3], const LONG_POINT& origin,
               LONG_POINT& mapped_origin, const FLOAT_BBOX& target_region, Boolean fade_edges);
    BBOX viewBox() override;
    bool readRGBA(const BBOX& box, std::uint8_t* out) override;

private:
    std::unique_ptr<WARP_SAMPLER> warp_;
    PIX_STORE* source_ = nullptr;
    // Target rows rows_top_ .. rows_top_ + rows_count_ - 1, whole.
    std::vector<std::uint8_t> rows_;
    std::int64_t rows_top_ = 0, rows_count_ = 0;
};
